/*
 * Edits the county's reserve of make-up papers by reusing the regular county orders page with
 * make-up fields, columns and server calls. InPeriod, set at hand-over, decides both whether
 * saving is enabled and whether leaving the page asks about unsaved input.
 */
#include "exam/HKBKSjXMFrm.h"

#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "exam/HKBKSJMFrm.h"
#include "exam/HKBKUtils.h"
#include "protocol/ExamMakeup.h"

#include <QAction>

namespace {

namespace yd = protocol::open_hk_bk_sjyd;

// Drops the columns whose field begins with DTK or NJM and keeps the rest in their order, so a
// column added to the regular page appears here too unless it has one of these prefixes.
std::vector<teqa::ColumnDesc> MakeupCountyColumns()
{
    std::vector<teqa::ColumnDesc> columns;
    for (const teqa::ColumnDesc& c : hksjyd::CountyOrderColumns())
        if (!QByteArray(c.Field).startsWith("DTK") && !QByteArray(c.Field).startsWith("NJM"))
            columns.push_back(c);
    return columns;
}

const teqa::PageDesc kMakeupCountyOrders = {
    .DataSet = "cdsHkSjyd",
    .TableName = "hk_bk_sjyd",
    .Fields = hkbk::MakeupOrderFields(true),
    .Edits = hkbk::MakeupOrderEdits(true),
    .Sections = {{"试卷", 1}, {"总数", 5}},
    .Columns = MakeupCountyColumns(),
    .Info = "如要导出保存，请在选中一列数据后，点鼠标右健，再点“数据集导出”来导出数据",
};

} // namespace

THKBKSjXManForm::THKBKSjXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKSjYdXManForm(AControlForm, AIndex, ASheet, &kMakeupCountyOrders, yd::SchoolTotals, yd::CountyOrders)
{
    EnableWhen(actSave, [this] { return cdsHkSjyd.Active() && IsModified() && InPeriod; });
    hkbk::FitOrderLabels(*this, true);
}

void THKBKSjXManForm::HandedOver()
{
    THKSjYdXManForm::HandedOver();
    InPeriod = InHkMakeupRegistrationPeriod();
}

void THKBKSjXManForm::SetOrderEditing()
{
    THKSjYdXManForm::SetOrderEditing();
    // The totals stay computed; they are open only where their extra applies.
    const QString xkm = teqa::hasRows(cdsHkSjyd) ? FieldText(cdsHkSjyd, "XKM") : QString();
    // Subject 041 opens cdbeTLZS alone and 101 opens the other two. Without rows xkm is empty and
    // all three are closed.
    const struct {
        const char* Edit;
        bool Open;
    } totals[] = {{"cdbeTLZS", xkm == QLatin1String("041")},
                  {"cdbeBMGZS", xkm == QLatin1String("101")},
                  {"cdbeGPZS", xkm == QLatin1String("101")}};
    for (const auto& t : totals)
        if (TCcDBEdit* e = Edit(t.Edit))
            e->setEnabled(t.Open);
}

// Outside the period this returns true at once, without calling the base.
bool THKBKSjXManForm::AskSave() { return !InPeriod || THKSjYdXManForm::AskSave(); }

int THKBKSjXManForm::CountsOp() const { return yd::CountyCounts; }

// The school is ignored; both values go out blank.
QByteArray THKBKSjXManForm::OpenOrders(int AOp, const QString&) { return hkbk::Open(yd::Proc, AOp, {QString(), QString()}); }
