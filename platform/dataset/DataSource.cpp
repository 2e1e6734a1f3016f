/*
 * Delivers dataset events to the links and handlers attached to a source, and keeps the pointers
 * between dataset, source and link consistent while they are rewired or destroyed. Each pointer is
 * mirrored by an entry in a list at the other end, so both are changed together, and before the
 * party concerned is told. Notify calls the links first and the source's own handlers afterwards.
 */
#include "platform/dataset/DataSetImpl.h"

#include <algorithm>

TDataLink::~TDataLink()
{
    if (m_source) {
        auto& links = m_source->m_links;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (m_source == source) return;
    if (m_source) {
        auto& links = m_source->m_links;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    m_source = source;
    if (source) source->m_links.push_back(this);
    ActiveChanged();
}

TClientDataSet* TDataLink::DataSet() const { return m_source ? m_source->DataSet() : nullptr; }

bool TDataLink::Active() const
{
    TClientDataSet* ds = DataSet();
    // A non-null dataset implies a non-null m_source, so the order of these tests is what protects
    // the last one.
    return ds && ds->Active() && m_source->Enabled();
}

TDataSource::TDataSource(TClientDataSet* dataSet) { SetDataSet(dataSet); }

TDataSource::~TDataSource()
{
    if (m_dataSet) {
        auto& sources = m_dataSet->d->sources;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
        m_dataSet = nullptr;
    }
    const std::vector<TDataLink*> links = m_links;
    m_links.clear();
    for (TDataLink* link : links) {
        link->m_source = nullptr;
        link->ActiveChanged();
    }
}

void TDataSource::SetDataSet(TClientDataSet* dataSet)
{
    if (m_dataSet == dataSet) return;
    if (m_dataSet) {
        auto& sources = m_dataSet->d->sources;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    }
    m_dataSet = dataSet;
    if (dataSet) dataSet->d->sources.push_back(this);
    Notify(Event::Active);
}

void TDataSource::SetEnabled(bool enabled)
{
    if (m_enabled == enabled) return;
    // Stored before the event goes out, so a link that asks Active() in its callback already gets
    // the new answer.
    m_enabled = enabled;
    Notify(Event::Active);
}

TDataSetState TDataSource::State() const
{
    return m_dataSet && m_enabled ? m_dataSet->State() : dsInactive;
}

void TDataSource::DataSetGone()
{
    m_dataSet = nullptr;
    Notify(Event::Active);
}

void TDataSource::Notify(Event event, TField* field)
{
    static_assert(int(Event::Active) == ev::Active && int(Event::Layout) == ev::Layout &&
                  int(Event::Changed) == ev::Changed && int(Event::Scrolled) == ev::Scrolled &&
                  int(Event::Record) == ev::Record && int(Event::State) == ev::State &&
                  int(Event::UpdateData) == ev::UpdateData);
    if (!m_enabled && event != Event::Active) return; // switching on and off is always told
    // Callbacks may attach or detach links, which would invalidate iteration over m_links itself.
    // The copy fixes who is considered, and the lookup below skips a link that left meanwhile,
    // without dereferencing it.
    const std::vector<TDataLink*> links = m_links;
    for (TDataLink* link : links) {
        if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) continue;
        switch (event) {
        case Event::Active: link->ActiveChanged(); break;
        case Event::Layout: link->LayoutChanged(); break;
        case Event::Changed: link->DataSetChanged(); break;
        case Event::Scrolled: link->DataSetScrolled(); break;
        case Event::Record: link->RecordChanged(field); break;
        case Event::State: link->StateChanged(); break;
        case Event::UpdateData: link->UpdateData(); break;
        }
    }
    switch (event) {
    case Event::Active: case Event::State:
        if (OnStateChange) OnStateChange(*this);
        // Opening or closing also changes what is shown, so it raises both handlers, state first;
        // a plain State event raises only the first.
        if (event == Event::Active && OnDataChange) OnDataChange(*this, nullptr);
        break;
    case Event::UpdateData:
        if (OnUpdateData) OnUpdateData(*this);
        break;
    default:
        if (OnDataChange) OnDataChange(*this, event == Event::Record ? field : nullptr);
        break;
    }
}
