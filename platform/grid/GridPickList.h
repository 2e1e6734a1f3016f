#pragma once
// The values a grid column offers in a drop-down, while any other text may still be typed there
// (a score column's grade levels). Kept on the grid by field name, so that they stay with the
// field when the grid's columns are made again.
#include <QString>
#include <QStringList>

class TDBGridEh;

// An empty list takes the drop-down away.
void SetPickList(TDBGridEh* grid, const QString& fieldName, const QStringList& values);
QStringList PickList(const TDBGridEh* grid, const QString& fieldName);
