/*
 * Exports a dataset to CSV, TXT, HTML or DBF and returns the name really written, which can differ
 * from the one passed in. CSV and TXT share WriteText and differ only in delimiter and extension,
 * HTML goes through TKDataSetToHTML, and DBF calls its table writer directly.
 */
#include "platform/grid/UtilDbFile.h"

#include "platform/grid/ExportWriters.h"
#include "platform/grid/KDataSetToHTML.h"
#include "platform/grid/KDatasetToText.h"

#include <QApplication>
#include <QCursor>

namespace {
// The hourglass while a file is written, restored on every path.
struct TWaitCursor {
    // Qt keeps override cursors on a stack, so this call needs exactly one restore; the destructor
    // gives it even when a writer throws.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString WriteText(TClientDataSet& dataSet, const QString& fileName, QChar delimiter, const QString& extension)
{
    // "list.xls" becomes "list.csv" here, so the writer's own ".txt" default does not come into
    // play.
    const QString name = ChangeFileExt(fileName, extension);
    TWaitCursor wait;
    TKDatasetToText writer;
    writer.Dataset = &dataSet;
    writer.Delimiter = delimiter;
    writer.Write(name);
    return name;
}
} // namespace

QString ExportToCsv(TClientDataSet& dataSet, const QString& fileName)
{
    return WriteText(dataSet, fileName, QLatin1Char(','), QStringLiteral(".csv"));
}

QString ExportToTxt(TClientDataSet& dataSet, const QString& fileName)
{
    return WriteText(dataSet, fileName, QLatin1Char('\t'), QStringLiteral(".txt"));
}

QString ExportToHtml(TClientDataSet& dataSet, const QString& fileName)
{
    const QString name = ChangeFileExt(fileName, QStringLiteral(".htm"));
    TWaitCursor wait;
    TKDataSetToHTML writer;
    writer.DataSet = &dataSet;
    writer.Write(name);
    return name;
}

QString ExportToDbf(TClientDataSet& dataSet, const QString& fileName)
{
    const QString name = ChangeFileExt(fileName, QStringLiteral(".dbf"));
    // No writer class stands in between to check the dataset, so it is done here, without an error
    // class.
    if (!dataSet.Active()) throw AppError(QStringLiteral("Dataset is not active"));
    WriteDbfTable(dataSet, name);
    return name;
}
