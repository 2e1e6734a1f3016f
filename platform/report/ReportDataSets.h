#pragma once
// The data slots of a report: 25 client datasets named "cdsMaster" (slot 0), "cdsDetail" (1) and
// "cdsDetail2" to "cdsDetail24" (2 to 24), with the data source over the master that linked
// details follow. Templates refer to the data only by these names. Each slot holds its own copy of
// the caller's data; a slot the caller gave nothing stays closed and its bands print nothing.
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class TClientDataSet;
class TDataSource;

class TReportDataSets {
public:
    static constexpr int SlotCount = 25;
    static QString SlotName(int slot);          // empty outside 0..24
    static int SlotIndex(const QString& name);  // case-insensitive; -1 when not a slot name

    TReportDataSets();
    ~TReportDataSets();
    TReportDataSets(const TReportDataSets&) = delete;
    TReportDataSets& operator=(const TReportDataSets&) = delete;

    TClientDataSet* Slot(int slot) const; // nullptr outside 0..24; the dataset's Tag is its slot
    TClientDataSet* Find(const QString& name) const;
    TDataSource* MasterSource() const;    // over slot 0

    // Slot i receives a copy (data and field properties) of dataSets[i]; the other slots, and
    // slots given a null or closed dataset, are closed. Earlier links are dropped.
    void Assign(const QList<TClientDataSet*>& dataSets);
    // Only when the dataset is open: it follows the master on masterFields, ordered by indexFieldNames.
    void LinkDetail(TClientDataSet* dataSet, const QString& indexFieldNames, const QString& masterFields);

private:
    std::vector<std::unique_ptr<TClientDataSet>> m_slots;
    std::unique_ptr<TDataSource> m_master;
};
