/*
 * Checks an imported sheet one column at a time, choosing the check from the kind of the field the
 * column is matched to. Code columns are compared with cached code tables found by a built name
 * such as "dsXB"; region columns use one shared dataset that is filtered afresh for each check. A
 * column whose table or class list is not available is left unchecked.
 */
#include "exchange/StudentSheetChecks.h"

#include "core/MBDM.h"
#include "core/StdGlbal.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

namespace ImportItems {

TClientDataSet* CodeSourceData(const QString& name)
{
    // Gives null both before the code-table module exists and for an unknown name, so callers have
    // to test the result.
    TDataSource* source = MBDataModule ? MBDataModule->CodeTableSource(name) : nullptr;
    return source ? source->DataSet() : nullptr;
}

void CheckStudentColumns(TImportRun& run, const QString& xzSelect, const QString& hkszdSelect, TClientDataSet* classes,
                         bool phones)
{
    TExcelList& excel = run.Excel;
    run.ProgressStart(excel.ColCount(), true);
    const QString yes = QStringLiteral("是");
    for (int c = 0; c < excel.ColCount(); ++c) {
        run.Step(c + 1, QStringLiteral("正在检查数据准确性..."));
        const TFieldItem* item = excel.ColItem(c);
        // A column matched to no field has no kind to check by.
        if (!item) continue;
        // storeCode decides what the column holds afterwards: true leaves codes, false leaves
        // texts.
        const auto codes = [&](const QString& source, bool storeCode) {
            if (excel.ColumnEmpty(c)) return;
            if (TClientDataSet* ds = CodeSourceData(source)) excel.CheckCodeColumn(c, *ds, storeCode);
        };
        const auto region = [&](bool level0Only) {
            if (excel.ColumnEmpty(c)) return;
            TDataSource* source = MBDataModule ? MBDataModule->HouseholdRegionSource() : nullptr;
            if (!source || !source->DataSet()) return;
            // County and region columns share this dataset but need different levels, so the
            // filter is set right before each check. Only the first two characters of SXM count:
            // 123456 would give 12.
            MBDataModule->FilterRegionLevels(*source->DataSet(), SysInfo.SXM.left(2), level0Only);
            excel.CheckCodeColumn(c, *source->DataSet(), true);
        };
        switch (item->Kind) {
        case ikYesNo: codes(QStringLiteral("dsPD"), false); break;
        case ikCode: codes(QStringLiteral("ds") + FieldToCodeTable(item->FieldName), true); break;
        case ikDate: excel.CheckDate(c); break;
        case ikNumber: excel.CheckNumber1(c); break;
        case ikDigits: excel.CheckDigits(c); break;
        case ikPhone:
            if (phones) excel.CheckPhone(c);
            break;
        case ikClass:
            if (classes) excel.CheckCodeColumn(c, *classes, true);
            break;
        case ikHkCounty: region(true); break;
        case ikRegion: region(false); break;
        case ikCodeText: codes(QStringLiteral("ds") + TextFieldToCodeTable(item->FieldName), false); break;
        case ikTownship:
            // Any setting other than exactly yes leaves the township text as typed; the community
            // column below follows its own setting.
            if (xzSelect == yes) codes(QStringLiteral("ds") + TextFieldToCodeTable(item->FieldName), false);
            break;
        case ikCommunity:
            if (hkszdSelect == yes) codes(QStringLiteral("ds") + TextFieldToCodeTable(item->FieldName), false);
            break;
        default: break;
        }
    }
}

} // namespace ImportItems
