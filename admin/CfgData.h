#pragma once
// TCfgData: what a settings hub hands the page it opens: the caption the page shows and whether
// it was chosen on the bureau's hub (the page then edits the administrators' column, else the
// ordinary users').
#include <QString>

struct TCfgData {
    QString Caption;
    bool IsBureau = false;
};
