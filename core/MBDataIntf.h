#pragma once
// What the Cc controls need of the code-table cache: the shared data source of a code table by
// name ("ds" + code, optionally one digit), code to text, the list of code tables and the
// refresh after a table was changed on the server. The cache module implements IMBDataModule
// and registers itself with SetCodeTableModule when it is created after login.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QString>

class IMBDataModule {
public:
    virtual ~IMBDataModule() = default;
    // The data source of the given name, created and loaded on first use.
    virtual TDataSource* CodeTableSource(const QString& name) = 0;
    // Text := textField of the one row whose keyField equals value in code table code; empty
    // when no row matches; AppError when several do.
    virtual void CodeToText(const QString& code, const QString& keyField, QString& text, const QString& textField,
                            const QString& value) = 0;
    // The list of code tables (CODE, Name, CANMAN ...).
    virtual TClientDataSet* CodeTableList() = 0;
    // After a code table was changed on the server: version and local copy follow the server;
    // closeSource closes the table's data source so that its next use reloads it.
    virtual void RefreshCodeTable(const QString& code, bool closeSource) = 0;
};

namespace mbdata_detail {
inline IMBDataModule* g_module = nullptr;
}

// The module of the run; nullptr until the cache exists.
inline IMBDataModule* CodeTableModule() { return mbdata_detail::g_module; }
inline void SetCodeTableModule(IMBDataModule* module) { mbdata_detail::g_module = module; }

// The filter text "FIELD= 'value'" with every quote of the value doubled, so that data can
// never change the filter's meaning.
inline QString FilterEquals(const QString& fieldName, const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QStringLiteral("%1= '%2'").arg(fieldName, quoted);
}

// Code to text over a private copy of a code table (the shared dataset's filter and cursor stay
// untouched): the copy is filtered to keyField = value; no row gives an empty text, one row its
// textField, several the duplicate message naming "MB_" + code.
inline void CodeToTextInCopy(TClientDataSet& copy, const QString& code, const QString& keyField, QString& text,
                             const QString& textField, const QString& value)
{
    copy.SetFilter(FilterEquals(keyField, value));
    copy.SetFiltered(true);
    switch (copy.RecordCount()) {
    case 0:
        text.clear();
        return;
    case 1:
        copy.First();
        text = copy.FieldByName(textField)->AsString();
        return;
    default:
        throw AppError(QStringLiteral("代码表%1有重复数据：'%2'。 \r\n\r\n请联系教育局管理员在[代码维护]功能中修改!")
                           .arg(QStringLiteral("MB_") + code, value));
    }
}

// Result := fieldName of the row whose keyField equals value (ignoring case) when the dataset
// is open; the cursor stays on the found row. Empty when nothing is found.
inline void LookupField(TClientDataSet* dataSet, const QString& keyField, QString& result, const QString& fieldName,
                        const QString& value)
{
    result.clear();
    if (dataSet == nullptr || !dataSet->Active())
        return;
    if (dataSet->Locate(keyField, value, loCaseInsensitive))
        result = dataSet->FieldByName(fieldName)->AsString();
}
