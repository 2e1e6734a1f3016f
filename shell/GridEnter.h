#pragma once
// Grade and register grids are filled down a class, student after student: Enter there goes to
// the next row instead of doing nothing.
class TDBGridEh;

// Enter posts the row's edit and moves to the next row; on the last row it stays, so the grid
// never gains a row from it.
void EnterMovesToNextRow(TDBGridEh* AGrid);
