#pragma once
// The report grids of the statistics: one layout per group of report numbers, each a list of
// count columns X1..Xn with their titles ("a|b|c" titles span header sections), and whether the
// row column is titled "学校".
#include <QString>
#include <QStringList>

struct TTjLayout {
    QString Name;          // the suffix of cdsKVJ<n>, dbgKVJ<n> and Tab<n>
    QString RowTitle;      // the title of BHNAME
    QStringList Titles;    // X1..Xn; an empty title leaves the column hidden
};

namespace TjLayouts {

// The layout of a report number; nullptr for a number without one.
const TTjLayout* ForReport(const QString& reportNo);
// Every layout, in the order of their tabs.
const QList<TTjLayout>& All();
// The titles of the origin layout (8) with its region columns: the names of the home province's
// cities (at most 11) and of the other province-level regions (at most 33), in code order. The
// server counts the same regions in the same order; columns without a region stay untitled.
QStringList OriginTitles(const QStringList& cities, const QStringList& provinces);

} // namespace TjLayouts
