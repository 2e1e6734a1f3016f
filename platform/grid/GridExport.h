#pragma once
// The export of a whole grid: every row of the dataset's view, the shown columns in their
// on-screen order under their titles, in one of the export dialog's formats. The layouts are
// those of ExportWriters.h; binary columns are left out, memo columns are written as text.
#include "platform/grid/ExportWriters.h"

class TDBGridEh;

enum class TGridExportFormat { Excel, Text, Csv, Html, Rtf };

TExportTable GridExportColumns(TDBGridEh& grid);
void ExportDBGridEhToFile(TDBGridEh& grid, TGridExportFormat format, const QString& fileName);
