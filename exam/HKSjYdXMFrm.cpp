/*
 * Shows the county's own reserve beside what its schools ordered and adds the two up. HandedOver
 * loads the schools' totals and then the county's rows, and DataSetCalcFields finds the matching
 * totals record for each row it calculates. The page has no index tree, so nothing waits for a
 * node. The procedure ops and the page description come in through the protected constructor,
 * which lets another order page reuse the same calculation.
 */
#include "exam/HKSjYdXMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "protocol/Exam.h"

#include <QAction>

namespace hksjyd {

std::vector<teqa::ColumnDesc> CountyOrderColumns()
{
    return {{"NJMCalc"},
            {"XKMCalc"},
            {"KSRSCalc"},
            {"SJZSCalc", "预定试卷总数"},
            {"SJXXCalc", "预定试卷(学校)"},
            {"SJ_DD", "试卷大袋(县)"},
            {"SJ_XD", "试卷小袋(县)"},
            {"SJ_BY", "试卷备用袋(县)"},
            {"SJCalc", "预定试卷(县)"},
            {"DTKZSCalc", "预定答题卡总数"},
            {"DTKXXCalc", "预定答题卡(学校)"},
            {"DTK_DD", "答题卡大袋(县)"},
            {"DTK_XD", "答题卡小袋(县)"},
            {"DTKCalc", "预定答题卡(县)"},
            {"TLZSCalc", "英语听力磁带总数"},
            {"TLXXCalc", "英语听力磁带(学校)"},
            {"TL", "英语听力磁带(县)"},
            {"BMGZSCalc", "信息技术保密狗总数"},
            {"BMGXXCalc", "信息技术保密狗(学校)"},
            {"BMG", "信息技术保密狗(县)"},
            {"GPZSCalc", "信息技术光盘总数"},
            {"GPXXCalc", "信息技术光盘(学校)"},
            {"GP", "信息技术光盘"}};
}

} // namespace hksjyd

namespace {

namespace xk = protocol::open_hk_xx_xk;

// The true flags add the schools' and total fields, their edits and their heading;
// DataSetCalcFields relies on these fields being described in pairs.
const teqa::PageDesc kCountyOrders = {
    .DataSet = "cdsHkSjyd",
    .TableName = "hk_xx_xk",
    .Fields = hksjyd::OrderFields(true),
    .Edits = hksjyd::OrderEdits(true),
    .Sections = hksjyd::OrderSections(true),
    .Columns = hksjyd::CountyOrderColumns(),
};

} // namespace

THKSjYdXManForm::THKSjYdXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKSjYdXManForm(AControlForm, AIndex, ASheet, &kCountyOrders, xk::SchoolTotals, xk::CountyRows)
{
}

THKSjYdXManForm::THKSjYdXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc, int ATotalsOp,
                                 int ARowsOp)
    : THKSjYdBaseForm(AControlForm, AIndex, ASheet, ADesc, false), m_totalsOp(ATotalsOp), m_rowsOp(ARowsOp)
{
    // The step form's constructor has set this to true, so it must be changed after the base is
    // built. UpdatePanelState then no longer asks for a level 1 node.
    UsesIndex = false;
    actReturn = AddReturnAction();
}

void THKSjYdXManForm::HandedOver()
{
    // The schools' totals must be open before the rows arrive, or the rows would be calculated
    // with 0 for every school quantity. The empty school code stands for the whole county.
    cdsYDSJS.SetData(OpenOrders(m_totalsOp, QString()));
    LoadOrders(m_rowsOp, QString());
    // LoadOrders applies only the subject's rule; this opens the panel itself now that the rows
    // are known.
    UpdatePanelState();
}

void THKSjYdXManForm::DataSetCalcFields(TClientDataSet& DataSet)
{
    THKSjYdBaseForm::DataSetCalcFields(DataSet);
    // The schools' totals are keyed by grade and subject; the make-up rows have no grade.
    const QString grade = DataSet.FindField(QStringLiteral("NJM")) ? FieldText(DataSet, "NJM") : QString();
    // For grade "G1" and display key "K" the key is "G1K"; for a row without a grade it is just
    // "K".
    const QString key = grade + HkDisplayKey(FieldText(DataSet, "XKM"), FieldText(DataSet, "ZXZHLB"));
    // Locate moves the totals' cursor, and the lambda below reads from the record it stops on.
    // Without a match, found keeps another subject's record from being read.
    const bool found = cdsYDSJS.Active() && cdsYDSJS.Locate(QStringLiteral("XKM"), key);
    const auto schools = [&](const char* field) {
        const TField* f = found ? cdsYDSJS.FindField(QLatin1String(field)) : nullptr;
        return f && !f->IsNull() ? f->AsInteger() : 0;
    };
    const auto own = [&](const char* field) {
        const TField* f = DataSet.FindField(QLatin1String(field));
        return f && !f->IsNull() ? f->AsInteger() : 0;
    };
    // In each group, Schools names a field of the totals data set, while Source and Total name
    // fields of the county's row. Own is the county's quantity: papers and cards in single pieces,
    // the rest as entered.
    const struct {
        const char* Schools;
        const char* Total;
        const char* Source;
        int Own;
    } groups[] = {{"SJXX", "SJZSCalc", "SJXXCalc", hksjyd::Papers(DataSet)},
                  {"DTKXX", "DTKZSCalc", "DTKXXCalc", hksjyd::Cards(DataSet)},
                  {"TLXX", "TLZSCalc", "TLXXCalc", own("TL")},
                  {"BMGXX", "BMGZSCalc", "BMGXXCalc", own("BMG")},
                  {"GPXX", "GPZSCalc", "GPXXCalc", own("GP")}};
    for (const auto& g : groups) {
        // The make-up reserve has no answer cards.
        TField* total = DataSet.FindField(QLatin1String(g.Total));
        // The total field decides whether a group applies. A row that has it must also have the
        // Source field, which is fetched by name without a check.
        if (!total)
            continue;
        DataSet.FieldByName(QLatin1String(g.Source))->SetAsInteger(schools(g.Schools));
        // If the schools ordered 120 papers and the county adds 1 large and 1 small pack, the
        // total is 120 + 45 = 165. Without a matching school record it is 45.
        total->SetAsInteger(schools(g.Schools) + g.Own);
    }
}
