#pragma once
// The client dataset that holds a code table and narrows it to the rows matching what the user
// types into a bound code edit. Two rules: the code rule (by code or pinyin-initials prefix) and
// the region rule (province, city, county drill-down over the region table). The dataset's Tag
// selects the variant of the rule; the edit sets FilterText and Tag and toggles Filtered.
#include "platform/dataset/ClientDataSet.h"

#include <QString>

enum TFilterType { ftMB, ftSX };

class TCcClientDataSet : public TClientDataSet {
public:
    TCcClientDataSet();

    TFilterType FilterType() const { return m_filterType; }
    // Installs the record filter of the type, replacing any set before.
    void SetFilterType(TFilterType filterType);
    bool UsingDefaultFilter() const { return m_usingDefaultFilter; }
    // True installs the record filter of the current type again.
    void SetUsingDefaultFilter(bool value);
    // True: the pinyin column is "PY"; False: it is PYField.
    bool UsingDefaultField() const { return m_usingDefaultField; }
    void SetUsingDefaultField(bool value); // True clears PYField
    QString PYField() const { return m_pyField; }
    void SetPYField(const QString& value); // a non-empty name turns UsingDefaultField off

    // The text typed into the bound code edit (upper-cased by the edit).
    QString FilterText() const { return m_filterText; }
    void SetFilterText(const QString& text) { m_filterText = text; }

private:
    void InstallFilter();

    TFilterType m_filterType = ftMB;
    bool m_usingDefaultFilter = true;
    bool m_usingDefaultField = true;
    QString m_pyField;
    QString m_filterText;
};

// "PY" when usingDefault, else pyField.
QString PinyinFieldName(bool usingDefault, const QString& pyField);
// The FilterText of a TCcClientDataSet; "" for any other dataset.
QString GetDataSetFilterText(const TClientDataSet* dataSet);
// The code rule for the dataset's current row: Tag 0 by the code (column 0), Tag 1 by the pinyin
// column; a row with an empty value or one starting with FilterText passes; any other Tag passes.
bool FilterCodeRecord(TClientDataSet& dataSet, const QString& pinyinField);
// The region rule for the current row of the region table (column 0 the six-digit code, SXSM2 the
// region kind when present): Tag 0 provinces, 1 pinyin prefix, 2 counties of a city, 3 counties
// of a municipality, 4 cities of a province except the home province itself, 6 one county;
// 5 and above 6 pass every row.
bool FilterRegionRecord(TClientDataSet& dataSet, const QString& pinyinField);
// Home-province codes count at kind "0"; other provinces' codes at the kinds "0" to "4".
bool IsCountyLevelRegion(const QString& code, const QString& kind);
// Home-province codes count at kind "0" or "4"; other provinces' codes at the kinds "0" to "4".
bool IsNativePlaceRegion(const QString& code, const QString& kind);
