/*
 * Owns the datasets a report reads and maps template names to them. Assign unlinks and empties the
 * slots before copying in the caller's open datasets; LinkDetail may follow only after that, as it
 * ignores closed slots and Assign would undo its links.
 */
#include "platform/report/ReportDataSets.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

QString TReportDataSets::SlotName(int slot)
{
    if (slot == 0) return QStringLiteral("cdsMaster");
    if (slot == 1) return QStringLiteral("cdsDetail");
    if (slot > 1 && slot < SlotCount) return QStringLiteral("cdsDetail%1").arg(slot);
    return QString();
}

// "cdsDetail" gives 1 and "cdsDetail7" gives 7, but "cdsDetail1" gives -1, because slot 1 goes by
// the bare name alone.
int TReportDataSets::SlotIndex(const QString& name)
{
    if (name.compare(QLatin1String("cdsMaster"), Qt::CaseInsensitive) == 0) return 0;
    if (!name.startsWith(QLatin1String("cdsDetail"), Qt::CaseInsensitive)) return -1;
    const QString rest = name.mid(9);
    if (rest.isEmpty()) return 1;
    if (rest.startsWith(QLatin1Char('0'))) return -1; // "cdsDetail02" is not a slot
    bool ok = false;
    const int n = rest.toInt(&ok);
    return ok && n >= 2 && n < SlotCount ? n : -1;
}

TReportDataSets::TReportDataSets()
{
    for (int i = 0; i < SlotCount; ++i) {
        auto ds = std::make_unique<TClientDataSet>();
        ds->SetName(SlotName(i));
        ds->SetTag(i);
        m_slots.push_back(std::move(ds));
    }
    m_master = std::make_unique<TDataSource>(m_slots[0].get());
}

TReportDataSets::~TReportDataSets()
{
    // Details first, so no detail hears of a master that is going away.
    for (int i = SlotCount - 1; i > 0; --i) m_slots[size_t(i)]->SetMasterSource(nullptr);
}

TClientDataSet* TReportDataSets::Slot(int slot) const
{
    return slot >= 0 && slot < SlotCount ? m_slots[size_t(slot)].get() : nullptr;
}

TClientDataSet* TReportDataSets::Find(const QString& name) const
{
    // An unknown name becomes -1, for which Slot returns nullptr.
    return Slot(SlotIndex(name));
}

TDataSource* TReportDataSets::MasterSource() const
{
    return m_master.get();
}

void TReportDataSets::Assign(const QList<TClientDataSet*>& dataSets)
{
    // Runs downwards so that the details are unlinked and closed before the master closes;
    // otherwise they would still be following it.
    for (int i = SlotCount - 1; i >= 0; --i) {
        TClientDataSet* slot = m_slots[size_t(i)].get();
        if (i > 0 && slot->MasterSource()) slot->SetMasterSource(nullptr);
        slot->Close();
        slot->SetMasterFields(QString());
        slot->SetIndexFieldNames(QString());
    }
    for (int i = 0; i < SlotCount && i < dataSets.size(); ++i) {
        // Null and closed sources are passed over, which leaves their slots closed from the loop
        // above.
        const TClientDataSet* source = dataSets[i];
        if (source && source->Active()) m_slots[size_t(i)]->CopyDataSet(*source);
    }
}

void TReportDataSets::LinkDetail(TClientDataSet* dataSet, const QString& indexFieldNames,
                                 const QString& masterFields)
{
    // The master is refused as well, since it cannot follow itself.
    if (!dataSet || !dataSet->Active() || dataSet == m_slots[0].get()) return;
    // The order first, so that the range is taken over the right index fields.
    dataSet->SetIndexFieldNames(indexFieldNames);
    dataSet->SetMasterFields(masterFields);
    dataSet->SetMasterSource(m_master.get());
}
