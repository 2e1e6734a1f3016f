#pragma once
// TPrintDBGridEh: the grid print preview ("打印预览" of the result lists and statistics, "学生列表"
// of the class roster): the grid's shown columns in their on-screen order, with their titles
// ("a|b|c" as levels when the grid uses multi-line titles), widths and alignments, over the rows
// of the grid's dataset, through the report's grid print.
#include "platform/report/GridPrint.h"

#include <QString>
#include <vector>

class TDBGridEh;

class TPrintDBGridEh {
public:
    TDBGridEh* DBGridEh = nullptr;
    QString Title;
    QString Unit; // the line under the title (TGridPrintOptions)
    QString Date;

    std::vector<TGridPrintColumn> Columns() const;
    TGridPrintOptions Options() const;
    // Builds the report into out; false (out cleared) when the grid has no open dataset.
    bool Build(TPreparedReport& out) const;
    // Shows the preview modally; nothing when the grid has no open dataset.
    void Preview() const;
};
