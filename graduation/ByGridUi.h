#pragma once
// The graduation pages' grids. Their pages have more actions than a row of buttons holds beside
// the index pane: the buttons stand in a column at the grid's right and the hint above the grid.
// Enter in their grids goes down the class, row by row, as the user types in each student's values.
#include "shell/GridEnter.h"

#include <QByteArray>

class QWidget;
class TClientDataSet;
class TDBGridEh;
class TManBaseNormalForm;
namespace teqa {
struct PageDesc;
}

void PutButtonsBesideGrid(TManBaseNormalForm& APage, QWidget* AGrid);
// A class's rows as the server answered them, counting as unchanged; an empty answer closes the
// dataset.
void ShowClassRows(TManBaseNormalForm& APage, TClientDataSet& ADataSet, const teqa::PageDesc& ADesc, const QByteArray& APacket);
