#pragma once
// TKDatasetToText: writes a dataset as delimited text (layout in ExportWriters.h): the display
// labels, then every row of the view; every visible field that is neither binary nor memo.
// A name without extension gets ".txt". Errors: AppError of class "TKDBToTextError".
#include "platform/dataset/ClientDataSet.h"

class TKDatasetToText {
public:
    TClientDataSet* Dataset = nullptr; // not owned
    QChar Delimiter = QLatin1Char('\t');

    void Write(const QString& fileName);
};
