#pragma once
// TDataSource connects a dataset to the controls that show it. Controls observe it either by
// subclassing TDataLink (the grid's model, a detail dataset's master link) or through the
// std::function events. While the dataset's controls are disabled nothing is delivered; enabling
// them again delivers one DataSetChanged (and StateChanged when the state changed meanwhile).
//
// Lifetime: a dataset, source or link may be destroyed first; the others forget it.
#include "platform/dataset/Fields.h"

#include <functional>
#include <vector>

class TClientDataSet;
class TDataSource;
enum TDataSetState : int;

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return m_source; }
    void SetDataSource(TDataSource* source);
    TClientDataSet* DataSet() const;
    bool Active() const; // the source has an open dataset

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}             // opened or closed
    virtual void LayoutChanged() {}             // field list or field visibility changed
    virtual void DataSetChanged() {}            // rows changed as a whole (load, filter, sort, delete, post ...)
    virtual void DataSetScrolled() {}           // the current row moved
    virtual void RecordChanged(TField* field) {} // a value of the current row changed (field) or the row was refreshed (nullptr)
    virtual void StateChanged() {}              // browse/edit/insert/set-key
    virtual void UpdateData() {}                // about to post: write pending control edits into the fields

private:
    TDataSource* m_source = nullptr;
};

class TDataSource {
public:
    explicit TDataSource(TClientDataSet* dataSet = nullptr);
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TClientDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TClientDataSet* dataSet);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    TDataSetState State() const; // dsInactive without an open dataset

    // OnDataChange: rows changed, scrolled, or a value changed (field, or nullptr for the row).
    std::function<void(TDataSource&, TField*)> OnDataChange;
    std::function<void(TDataSource&)> OnStateChange;
    std::function<void(TDataSource&)> OnUpdateData;

private:
    friend class TDataLink;
    friend class TClientDataSet;
    enum class Event { Active, Layout, Changed, Scrolled, Record, State, UpdateData };
    void Notify(Event event, TField* field = nullptr);
    void DataSetGone();

    TClientDataSet* m_dataSet = nullptr;
    bool m_enabled = true;
    std::vector<TDataLink*> m_links;
};
