/*
 * Keeps one pointer to the code-table module, without owning it, and turns codes into text.
 * CodeToTextInCopy filters a private copy through FilterEquals and decides by the number of rows
 * left, while LookupField moves the cursor of the dataset it is given.
 */
#include "MBDataIntf.h"

#include "AppError.h"

namespace {
IMBDataModule* g_module = nullptr;
}

IMBDataModule* CodeTableModule() { return g_module; }

void SetCodeTableModule(IMBDataModule* module) { g_module = module; }

QString FilterEquals(const QString& fieldName, const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    // Both places are filled in one pass, so a value containing %1 stays as it is; O'Neil gives
    // FIELD= 'O''Neil'.
    return QStringLiteral("%1= '%2'").arg(fieldName, quoted);
}

void CodeToTextInCopy(TClientDataSet& copy, const QString& code, const QString& keyField, QString& text,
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

void LookupField(TClientDataSet* dataSet, const QString& keyField, QString& result, const QString& fieldName,
                 const QString& value)
{
    result.clear();
    if (dataSet == nullptr || !dataSet->Active())
        return;
    if (dataSet->Locate(keyField, value, loCaseInsensitive))
        result = dataSet->FieldByName(fieldName)->AsString();
}
