#pragma once
// TWordDocument: a .docx file held in memory for filling. Placeholders ("#xm#") are found in the
// text of the main document as the reader sees it, so a placeholder that the word processor stored
// in several runs (a spelling mark or a format change in the middle) is still found; the value
// takes the place and the format of the placeholder's first character. A search never crosses a
// paragraph, a tab or a line break. Errors are AppError.
#include "platform/office/OfficeZip.h"

#include <QList>
#include <QString>

class TWordDocument {
public:
    // Reads the package; AppError "无法读取Word文档%1" when it is not a readable .docx.
    void Open(const QString& fileName);
    // Replaces the first occurrence of Placeholder by Value; false (and nothing changed) when the
    // document does not hold it.
    bool ReplaceFirst(const QString& placeholder, const QString& value);
    // Writes the document; the file appears only when complete ("文件写入失败：%1" otherwise).
    void SaveAs(const QString& fileName);
    // The main document's text: paragraphs end with "\n", tabs are "\t".
    QString Text() const;
    QString FileName() const { return m_fileName; }

private:
    QList<TZipEntry> m_entries;
    int m_body = -1; // index of word/document.xml
    QString m_fileName;
};
