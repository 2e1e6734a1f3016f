/*
 * Narrows a code table to the rows that fit the text typed into a code edit. InstallFilter puts a
 * callback in OnFilterRecord that hands the current row to the code rule or the region rule. The
 * rule is fixed when the callback is installed, so a new type needs a new install, while the
 * pinyin column, Tag and FilterText are read afresh for each row.
 */
#include "core/CcClientDataSet.h"

#include "core/StdGlbal.h"
#include "protocol/StudentRecordRules.h"

namespace {

const QString DefaultPinyinField = QStringLiteral("PY");
const QString RegionKindField = QStringLiteral("SXSM2");

// The first n characters of both texts are equal; a text shorter than n matches nothing.
bool SameHead(const QString& code, const QString& filter, int n)
{
    // Without the size checks left(n) would return a shorter text whole, and "33" would match "33"
    // at n = 4.
    return filter.size() >= n && code.size() >= n && QStringView(code).left(n) == QStringView(filter).left(n);
}

QString ProvincePrefix() { return HomeProvinceCode().left(2); }

} // namespace

TCcClientDataSet::TCcClientDataSet() { InstallFilter(); }

void TCcClientDataSet::SetFilterType(TFilterType filterType)
{
    m_filterType = filterType;
    InstallFilter();
}

void TCcClientDataSet::SetUsingDefaultFilter(bool value)
{
    // False only stores the flag; the installed callback goes on filtering.
    m_usingDefaultFilter = value;
    if (value)
        InstallFilter();
}

void TCcClientDataSet::SetUsingDefaultField(bool value)
{
    if (value == m_usingDefaultField)
        return;
    m_usingDefaultField = value;
    if (value)
        m_pyField.clear();
}

void TCcClientDataSet::SetPYField(const QString& value)
{
    if (value == m_pyField)
        return;
    // An empty name does not bring "PY" back; only SetUsingDefaultField(true) does.
    m_pyField = value;
    if (!value.isEmpty())
        m_usingDefaultField = false;
}

void TCcClientDataSet::InstallFilter()
{
    const bool region = m_filterType == ftSX;
    OnFilterRecord = [this, region](TClientDataSet& dataSet) {
        const QString pinyinField = PinyinFieldName(m_usingDefaultField, m_pyField);
        return region ? FilterRegionRecord(dataSet, pinyinField) : FilterCodeRecord(dataSet, pinyinField);
    };
}

QString PinyinFieldName(bool usingDefault, const QString& pyField)
{
    return usingDefault ? DefaultPinyinField : pyField;
}

QString GetDataSetFilterText(const TClientDataSet* dataSet)
{
    const auto* cc = dynamic_cast<const TCcClientDataSet*>(dataSet);
    return cc != nullptr ? cc->FilterText() : QString();
}

bool FilterCodeRecord(TClientDataSet& dataSet, const QString& pinyinField)
{
    QString value;
    switch (dataSet.Tag()) {
    case 0:
        value = dataSet.Fields(0)->AsString();
        break;
    case 1:
        value = dataSet.FieldByName(pinyinField)->AsString();
        break;
    default:
        return true;
    }
    // An empty filter passes every row, since every text starts with "". The comparison is
    // case-sensitive.
    return value.isEmpty() || value.startsWith(GetDataSetFilterText(&dataSet));
}

bool FilterRegionRecord(TClientDataSet& dataSet, const QString& pinyinField)
{
    const QString code = dataSet.Fields(0)->AsString();
    const TField* kindField = dataSet.FindField(RegionKindField);
    // In a table without the kind column the kind is empty, and Tags 2 and 3 then go by the code
    // alone.
    const QString kind = kindField != nullptr ? kindField->AsString() : QString();
    const QString filter = GetDataSetFilterText(&dataSet);
    switch (dataSet.Tag()) {
    case 0:
        return code.mid(2) == QLatin1String("0000");
    case 1:
        // Unlike in the code rule, a row with empty pinyin fails here once a filter is typed.
        return dataSet.FieldByName(pinyinField)->AsString().startsWith(filter);
    case 2:
        return SameHead(code, filter, 4) && (kind.isEmpty() || IsNativePlaceRegion(code, kind));
    case 3:
        return SameHead(code, filter, 2) && kind != QLatin1String("6");
    case 4:
        // With the filter "110000", "110100" passes and "110101" does not. The province's own row
        // also ends in "00", so it passes unless it is the home province's.
        return code.mid(4, 2) == QLatin1String("00") && SameHead(code, filter, 2) && code != HomeProvinceCode();
    case 6:
        return SameHead(code, filter, 6);
    default:
        return true;
    }
}

bool IsCountyLevelRegion(const QString& code, const QString& kind)
{
    return protocol::student::IsCountyLevelRegion(code, kind, ProvincePrefix());
}

bool IsNativePlaceRegion(const QString& code, const QString& kind)
{
    return protocol::student::IsNativePlaceRegion(code, kind, ProvincePrefix());
}
