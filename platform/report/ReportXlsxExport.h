#pragma once
// Excel export of a prepared report: one worksheet that holds the pages one below the other.
// The edges of the page's texts and pictures make the sheet's grid; a text spanning several grid
// cells becomes a merged range, its frame the range's borders, its font, alignment, turn and fill
// the cell format. Pictures are placed over their cells.
#include "platform/report/PreparedReport.h"

#include <QString>

class TReportXlsxExport {
public:
    bool PageBreaks = true; // a page break in the sheet where each page begins
    bool Pictures = true;
    bool EmptyLines = true; // keep the gaps between texts as rows
    QString SheetName = QStringLiteral("Sheet1");

    // The file appears only when completely written; AppError otherwise.
    void Export(const TPreparedReport& report, const QString& fileName) const;
};
