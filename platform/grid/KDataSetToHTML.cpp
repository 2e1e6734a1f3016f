/*
 * Checks that the dataset is set and open, wraps the optional cell hook, and hands the text
 * columns, header and footer to the shared HTML table writer.
 */
#include "platform/grid/KDataSetToHTML.h"

#include "platform/grid/ExportWriters.h"

void TKDataSetToHTML::Write(const QString& fileName)
{
    const QString errorClass = QStringLiteral("TKDBToHtmlError");
    if (!DataSet) throw AppError(QStringLiteral("Dataset is not specified"), errorClass);
    if (!DataSet->Active()) throw AppError(QStringLiteral("Dataset is not active"), errorClass);
    THtmlCellFormatter format;
    // Calling an empty std::function throws, so the wrapper exists only when a handler is set.
    if (OnFormatCell)
        format = [this](int row, QString& text, QString& attributes, const QString& fieldName, int column) {
            OnFormatCell(*this, row, text, attributes, fieldName, column);
        };
    WriteHtmlTable(DataSetTextColumns(*DataSet), fileName, Header, Footer, format);
}
