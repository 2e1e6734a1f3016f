/*
 * Refuses a missing or closed dataset, then writes its text columns through the shared delimited
 * writer.
 */
#include "platform/grid/KDatasetToText.h"

#include "platform/grid/ExportWriters.h"

#include <QFileInfo>

void TKDatasetToText::Write(const QString& fileName)
{
    const QString errorClass = QStringLiteral("TKDBToTextError");
    if (!Dataset) throw AppError(QStringLiteral("Dataset is not specified"), errorClass);
    if (!Dataset->Active()) throw AppError(QStringLiteral("Dataset is not active"), errorClass);
    // "list" becomes "list.txt", while "list.csv" or "list.dat" keeps its name.
    const QString name = QFileInfo(fileName).suffix().isEmpty() ? ChangeFileExt(fileName, QStringLiteral(".txt")) : fileName;
    WriteDelimitedText(DataSetTextColumns(*Dataset), name, Delimiter);
}
