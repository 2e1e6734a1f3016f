/*
 * Lets the office tests run without a user interface or a server and builds the documents they
 * work on. Both hook structs fill a TOfficeUi with lambdas that capture this, install it through
 * TOfficeUi::Set in the constructor and put TOfficeUi::Defaults() back in the destructor. They set
 * the same hooks, so the one built last is in force, and the first one destroyed brings the
 * defaults back for both. For documents, Paragraph makes the markup of one paragraph, DocumentXml
 * wraps a list of them in a body, and WriteDocx packs that body with the parts a word processor
 * needs to find it.
 */
#pragma once
// What the office tests share: hooks that record what the documents ask for, and small
// .docx files built from paragraphs of runs.
#include "platform/office/OfficeUi.h"
#include "platform/office/OfficeZip.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The documents the client opens for the user, kept instead of shown while it lives.
struct TOpenedDocuments {
    QStringList Files;
    TOpenedDocuments()
    {
        TOfficeUi ui;
        ui.OpenDocument = [this](const QString& file) {
            Files << file;
            return true;
        };
        TOfficeUi::Set(ui);
    }
    ~TOpenedDocuments() { TOfficeUi::Set(TOfficeUi::Defaults()); }
    // The installed hook holds this object's address, so a copy would not receive the files, yet
    // its destructor would take the hook away from the original.
    TOpenedDocuments(const TOpenedDocuments&) = delete;
    TOpenedDocuments& operator=(const TOpenedDocuments&) = delete;
};

// Records the seams' calls; the server procedure answers Answer.
struct TOfficeRecorder {
    QStringList systemFiles; // "serverDir|name|local"
    QString procName;
    QVariantList procParams;
    QByteArray answer;
    QStringList opened;
    bool canOpen = true;
    QStringList messages;
    QList<int> steps;
    // The positions the tests see start at 0, so -1 cancels nothing.
    int stopAt = -1; // ProgressStep returns true at this position
    int progressMax = -1;

    TOfficeRecorder()
    {
        TOfficeUi ui;
        ui.GetSystemFile = [this](const QString& dir, const QString& name, const QString& local) {
            systemFiles << dir + QLatin1Char('|') + name + QLatin1Char('|') + local;
        };
        ui.OpenServerProc = [this](const QString& name, const QVariantList& params) {
            procName = name;
            procParams = params;
            return answer;
        };
        ui.SessionValues = [] { return QStringList{"2", "u01", "410101", "2024/2025"}; };
        // Knows a single pair: "NJ" with "13" gives the grade's text, and anything else gives an
        // empty string. The row of the filler tests carries 13 in NJM for this.
        ui.CodeToText = [](const QString& code, const QString&, const QString& value, const QString&) {
            return code == QLatin1String("NJ") && value == QLatin1String("13") ? QStringLiteral("三年级") : QString();
        };
        ui.OpenDocument = [this](const QString& file) {
            opened << file;
            return canOpen;
        };
        ui.Information = [this](const QString& text) { messages << text; };
        ui.ProgressStart = [this](int max, bool) { progressMax = max; };
        ui.ProgressStep = [this](int position, const QString&) {
            // Recorded before the comparison, so a cancelled position is also in steps.
            steps << position;
            return position == stopAt;
        };
        ui.ProgressHide = [] {};
        ui.ProcessMessages = [] {};
        TOfficeUi::Set(ui);
    }
    ~TOfficeRecorder() { TOfficeUi::Set(TOfficeUi::Defaults()); }
};

// A paragraph of runs; a run "*text" is bold.
inline QString Paragraph(const QStringList& runs)
{
    QString p = QStringLiteral("<w:p>");
    for (const QString& r : runs) {
        const bool bold = r.startsWith(QLatin1Char('*'));
        // The star is cut off before escaping: "*#x" becomes a bold run with the text "#x". Markup
        // characters in a run's text arrive as entities.
        p += QStringLiteral("<w:r>") + (bold ? QStringLiteral("<w:rPr><w:b/></w:rPr>") : QString()) +
             QStringLiteral("<w:t>") + (bold ? r.mid(1) : r).toHtmlEscaped() + QStringLiteral("</w:t></w:r>");
    }
    return p + QStringLiteral("</w:p>");
}

inline QByteArray DocumentXml(const QStringList& paragraphs)
{
    // The paragraphs go in unescaped, so they must already be markup as Paragraph returns it.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                           "<w:body>") +
            paragraphs.join(QString()) + QStringLiteral("<w:sectPr/></w:body></w:document>"))
        .toUtf8();
}

inline bool WriteDocx(const QString& fileName, const QStringList& paragraphs)
{
    // The first part gives the content types, the second points to word/document.xml as the main
    // document, and the third is that document. The part name must agree in all three.
    const QList<TZipEntry> entries{
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/></Relationships>"},
        {QStringLiteral("word/document.xml"), DocumentXml(paragraphs)},
    };
    return WriteZipPackage(fileName, entries);
}
