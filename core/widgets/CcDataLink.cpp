#include "CcDataLink.h"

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
    if (field != nullptr && field != m_field)
        return;
    if (OnDataChange)
        OnDataChange();
    m_modified = false;
}

void TFieldDataLink::UpdateData()
{
    if (!m_modified)
        return;
    if (m_field != nullptr && OnUpdateData)
        OnUpdateData();
    m_modified = false;
}

void TFieldDataLink::UpdateField()
{
    TField* field = nullptr;
    if (Active() && !m_fieldName.isEmpty())
        field = DataSet()->FindField(m_fieldName);
    m_field = field;
    UpdateEditing();
    RecordChanged(nullptr);
}

void TFieldDataLink::UpdateEditing()
{
    const TDataSetState state = DataSource() != nullptr ? DataSource()->State() : dsInactive;
    const bool editing = (state == dsEdit || state == dsInsert) && CanModify();
    if (editing == m_editing)
        return;
    m_editing = editing;
    if (OnEditingChange)
        OnEditingChange();
}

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
        return !field->IsBlob() || IsTextType(type);
    }
}
