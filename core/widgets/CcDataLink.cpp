/*
 * Translates dataset notifications into the control's events and keeps three things in step: the
 * bound field, whether it is being edited, and whether the control holds unsaved text. Opening,
 * closing, layout and name changes go through UpdateField, which looks the field up again, then
 * refreshes the editing state and the display. The key helpers at the end use the same link to
 * filter typing and start an edit.
 */
#include "core/widgets/CcDataLink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

void TFieldDataLink::SetFieldName(const QString& name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    UpdateField();
}

void TFieldDataLink::SetReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    UpdateEditing();
}

bool TFieldDataLink::CanModify() const
{
    if (m_readOnly || m_field == nullptr || m_field->ReadOnly())
        return false;
    const TFieldKind kind = m_field->FieldKind();
    return kind == fkData || kind == fkInternalCalc;
}

bool TFieldDataLink::Edit()
{
    if (CanModify() && Active()) {
        TClientDataSet* dataSet = DataSet();
        // A record already in edit or insert state is left as it is. m_editing is not set here; it
        // follows from the state change reported to UpdateEditing.
        if (dataSet->State() == dsBrowse)
            dataSet->Edit();
    }
    return m_editing;
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::UpdateRecord()
{
    UpdateData();
}

void TFieldDataLink::ActiveChanged()
{
    UpdateField();
    if (OnActiveChange)
        OnActiveChange();
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field)
{
    // A null field means the whole record changed; a change to some other field is ignored.
    if (field != nullptr && field != m_field)
        return;
    if (OnDataChange)
        OnDataChange();
    // Cleared after the event, because a handler that sets the control's text may mark the link
    // modified again.
    m_modified = false;
}

void TFieldDataLink::UpdateData()
{
    if (!m_modified)
        return;
    // If the handler throws, m_modified stays set and the text remains pending.
    if (m_field != nullptr && OnUpdateData)
        OnUpdateData();
    m_modified = false;
}

void TFieldDataLink::UpdateField()
{
    TField* field = nullptr;
    if (Active() && !m_fieldName.isEmpty())
        field = DataSet()->FindField(m_fieldName);
    // Must be assigned before UpdateEditing, whose CanModify call reads it.
    m_field = field;
    UpdateEditing();
    RecordChanged(nullptr);
}

void TFieldDataLink::UpdateEditing()
{
    const TDataSetState state = DataSource() != nullptr ? DataSource()->State() : dsInactive;
    const bool editing = (state == dsEdit || state == dsInsert) && CanModify();
    // The event fires only on a real change, not on each state notification.
    if (editing == m_editing)
        return;
    m_editing = editing;
    if (OnEditingChange)
        OnEditingChange();
}

// Tests one character, not its position: "1-+" passes an integer field character by character.
bool FieldAcceptsChar(const TField* field, QChar ch)
{
    if (field == nullptr)
        return true;
    const TFieldType type = field->DataType();
    const bool digit = ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc:
        return digit || ch == QLatin1Char('+') || ch == QLatin1Char('-');
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
        return digit || ch == QLatin1Char('+') || ch == QLatin1Char('-') || ch == QLatin1Char('.')
            || ch == QLatin1Char('e') || ch == QLatin1Char('E');
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return digit || ch == QLatin1Char('/') || ch == QLatin1Char('-') || ch == QLatin1Char('.')
            || ch == QLatin1Char(':') || ch == QLatin1Char(' ');
    case ftBoolean:
        return true;
    default:
        // Of the blob fields, only text types take typing.
        return !field->IsBlob() || IsTextType(type);
    }
}

void DataEditKeyDown(TFieldDataLink& link, const QKeyEvent& event, bool enableCopy)
{
    const int key = event.key();
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace || (key == Qt::Key_Insert && shift)
        || (key == Qt::Key_Space && enableCopy))
        link.Edit();
}

bool DataEditKeyPress(QLineEdit& edit, TFieldDataLink& link, const QKeyEvent& event)
{
    const QString typed = event.text();
    // Keys that give no text or several characters leave ch null and skip the character test.
    const QChar ch = typed.size() == 1 ? typed.at(0) : QChar();
    if (!ch.isNull() && ch.isPrint() && !FieldAcceptsChar(link.Field(), ch)) {
        QApplication::beep();
        return true;
    }
    if (event.key() == Qt::Key_Escape) {
        link.Reset();
        edit.selectAll();
        return true;
    }
    // Returning false afterwards leaves the key itself for the caller to handle.
    if (event.key() == Qt::Key_Backspace || event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Cut)
        || (!ch.isNull() && (ch.isPrint() || ch.unicode() > 127)))
        link.Edit();
    return false;
}
