#pragma once
// TKDataSetToHTML: writes a dataset as one HTML table (layout in ExportWriters.h). Header and
// Footer replace the document's opening and closing lines when not empty. OnFormatCell sees every
// title cell (row 1) and data cell (rows from 2; columns from 1) before it is written; the text
// is escaped afterwards, the attributes are written as given. Errors: AppError of class
// "TKDBToHtmlError".
#include "platform/dataset/ClientDataSet.h"

#include <QStringList>
#include <functional>

class TKDataSetToHTML {
public:
    TClientDataSet* DataSet = nullptr; // not owned
    QStringList Header;
    QStringList Footer;
    std::function<void(TKDataSetToHTML& sender, int row, QString& cellText, QString& cellAttributes,
                       const QString& fieldName, int column)>
        OnFormatCell;

    void Write(const QString& fileName);
};
