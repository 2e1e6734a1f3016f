#pragma once
// TFieldDataLink: binds one control to one field of the current record of a data source.
// The control learns through three events when to show the field again (OnDataChange), when
// its editability changed (OnEditingChange) and when to write its pending text into the field
// before the record is posted (OnUpdateData; only when the control marked itself modified).
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QString>

#include <functional>

class QKeyEvent;
class QLineEdit;

class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink() = default;

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    // The bound field of the open dataset; nullptr when closed or when the name is unknown.
    TField* Field() const { return m_field; }

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    // The field may be changed: the link is not read-only and the field is a writable stored field.
    bool CanModify() const;
    // The dataset is in edit or insert state and the field may be changed.
    bool Editing() const { return m_editing; }
    // Puts the record into edit state when the field may be changed; gives Editing.
    bool Edit();

    // The control changed its text since the field was shown last.
    bool IsModified() const { return m_modified; }
    void Modified() { m_modified = true; }
    // Shows the field again and forgets the control's change.
    void Reset();
    // Writes a pending change of the control into the field now.
    void UpdateRecord();

    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnActiveChange;

protected:
    void ActiveChanged() override;
    void LayoutChanged() override;
    void DataSetChanged() override { RecordChanged(nullptr); }
    void DataSetScrolled() override { RecordChanged(nullptr); }
    void RecordChanged(TField* field) override;
    void StateChanged() override { UpdateEditing(); }
    void UpdateData() override;

private:
    void UpdateField();
    void UpdateEditing();

    QString m_fieldName;
    TField* m_field = nullptr;
    bool m_readOnly = false;
    bool m_editing = false;
    bool m_modified = false;
};

// True when the field accepts the character as typed input (digits and signs for numbers,
// digits and separators for dates; every character for text).
bool FieldAcceptsChar(const TField* field, QChar ch);

// The keys of the data-aware Cc edits (the code edit and the date edit), in the two steps each
// edit runs around its own key handling.
// Before: Delete, Backspace and Shift+Insert put the record into edit state; Space too when the
// edit repeats its last value.
void DataEditKeyDown(TFieldDataLink& link, const QKeyEvent& event, bool enableCopy);
// After: a printable character the field rejects beeps and is dropped; Esc resets the field
// from the record, selects all and is swallowed; Backspace, paste, cut, printable and non-ASCII
// characters put the record into edit state. True when the key was swallowed.
bool DataEditKeyPress(QLineEdit& edit, TFieldDataLink& link, const QKeyEvent& event);
