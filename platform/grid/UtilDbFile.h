#pragma once
// The dataset export routines of the result lists. Each replaces the file name's extension, writes
// the whole view of the dataset (the cursor does not move) and returns the name written; the file
// appears only when complete. Errors are AppError (see ExportWriters.h for layouts and texts).
#include "platform/dataset/ClientDataSet.h"

QString ExportToCsv(TClientDataSet& dataSet, const QString& fileName);  // ".csv", comma
QString ExportToTxt(TClientDataSet& dataSet, const QString& fileName);  // ".txt", TAB
QString ExportToHtml(TClientDataSet& dataSet, const QString& fileName); // ".htm"
QString ExportToDbf(TClientDataSet& dataSet, const QString& fileName);  // ".dbf", FoxPro table
