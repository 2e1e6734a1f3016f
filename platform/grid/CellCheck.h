#pragma once
// A check of the text typed or pasted into a cell of a grid before it goes into the row (a score
// out of its range, a level the scoring lacks): the reason it is refused, or "" when it is taken.
// A refusal is shown at once and the cell keeps what it had, instead of waiting for the save.
#include <QString>

#include <functional>

class TDataSetModel;

using TCellCheck = std::function<QString(int row, int column, const QString& text)>;

// Sets the check of the model's cells (an empty function removes it); it goes with the model.
void SetCellCheck(TDataSetModel* model, TCellCheck check);
// The check's refusal of the text for the cell; "" when the model has no check.
QString CellCheckRefusal(const TDataSetModel* model, int row, int column, const QString& text);
