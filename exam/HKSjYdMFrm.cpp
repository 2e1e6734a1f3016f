/*
 * Runs the school's order page: it loads the orders of the selected school, checks an entry before
 * it is posted, and prints or empties orders. Saving and emptying both need a known exam school
 * code and an open registration period, so LoadData looks the code up before it loads anything.
 * DataSetBeforePost rejects a wrong single quantity first and then a total below the candidates.
 * Emptying a row goes round that check by taking the handler off for the duration of the save.
 */
#include "exam/HKSjYdMFrm.h"

#include "core/DataUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "protocol/Exam.h"
#include "protocol/ExamRules.h"

#include <QAction>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

#include <optional>
#include <utility>

namespace {

const teqa::PageDesc kSchoolOrders = {
    .DataSet = "cdsHkSjyd",
    .TableName = "hk_xx_xk",
    .Fields = hksjyd::OrderFields(false),
    .Edits = hksjyd::OrderEdits(false),
    .Sections = hksjyd::OrderSections(false),
    .Columns = {{"NJMCalc"}, {"XKMCalc"}, {"KSRSCalc"}, {"SJ_DD", "试卷大袋(30份)"}, {"SJ_XD", "试卷小袋(15份)"},
                {"SJ_BY", "试卷备用袋(5份)"}, {"SJCalc"}, {"DTK_DD", "答题卡大袋(30份)"}, {"DTK_XD", "答题卡小袋(15份)"},
                {"DTKCalc"}, {"TL", "英语听力磁带(盒)"}, {"GP", "信息技术光盘(张)"}, {"BMG", "信息技术保密狗(个)"}},
};

} // namespace

THKSjYdManForm::THKSjYdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKSjYdManForm(AControlForm, AIndex, ASheet, &kSchoolOrders)
{
}

THKSjYdManForm::THKSjYdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc)
    : THKSjYdBaseForm(AControlForm, AIndex, ASheet, ADesc, true)
{
    // These helpers are locals of the constructor, so the action conditions below capture them by
    // copy; a reference would dangle once the constructor returns.
    const auto open = [this] { return cdsHkSjyd.Active(); };
    const auto known = [this] { return !ExamSchoolCode.isEmpty(); };
    EnableWhen(actSave, [=, this] { return open() && IsModified() && known() && InPeriod; });
    actPrint = AddPageAction(QStringLiteral("打印"), QString(), std::function<void()>([this] { PrintGrid(dbgResult, PrintTitle(), SchoolUnit()); }),
                             [=, this] { return teqa::hasRows(cdsHkSjyd) && known(); }, OnFuncPanel);
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), std::function<void()>([this] {
                                  // Outside the period actSave is disabled, so the page is left
                                  // without asking to save.
                                  if (!InPeriod || AskSave())
                                      ReturnToSelector();
                              }), {}, OnFuncPanel);
    // Emptying saves at once, so it is closed while other changes are unsaved; otherwise it would
    // store them too.
    actQKSJXX = AddPageAction(QStringLiteral("清空"), QStringLiteral("清空试卷预定信息"), &THKSjYdManForm::actQKSJXXExecute,
                              [=, this] { return open() && !IsModified() && known() && InPeriod; }, OnFuncPanel);
}

void THKSjYdManForm::PageActivated(const void* AParam, int APrevPage)
{
    THKSjYdBaseForm::PageActivated(AParam, APrevPage);
    SetOrderEditing();
}

void THKSjYdManForm::LoadData(const TNaviNode*)
{
    // On every school node: a failed lookup leaves the page unable to save or clear.
    LookupExamSchool();
    // OpenOrders sends ExamSchoolCode along with this node code, which is why the lookup has to
    // come first.
    LoadOrders(protocol::open_hk_xx_xk::Choices, CurNode.Level1Code);
}

void THKSjYdManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    THKSjYdBaseForm::DataSetBeforePost(DataSet);
    // The server holds every saved order to the same rule: papers for every candidate, more
    // allowed.
    const QString xkm = FieldText(DataSet, "XKM");
    // The count comes from the same lookup that fills KSRSCalc, so the check uses the number the
    // user sees.
    const int candidates = Candidates(DataSet);
    // Each pack field the row has is checked on its own first, so the user gets a message about
    // one entry before any about the sum.
    for (const protocol::hkrules::OrderPack& p : protocol::hkrules::kOrderPacks)
        if (const TField* f = DataSet.FindField(QLatin1String(p.Field)))
            if (const auto refusal = protocol::hkrules::OrderQuantityRefusal(xkm, f->FieldName(), f->AsString()))
                Check(true, *refusal, nullptr);
    // The sum is taken from the pack fields, not from SJCalc. For 62 candidates in a subject that
    // orders papers, 2 large packs make 60 and fall short; one spare pack brings it to 65.
    const int papers = hksjyd::Papers(DataSet);
    // Rows without card fields pass no card count at all. Cards would return 0 for them, which
    // would read as cards being short.
    const auto shortfall = DataSet.FindField(QStringLiteral("DTK_DD"))
                               ? protocol::hkrules::OrderShortfall(xkm, papers, hksjyd::Cards(DataSet), candidates)
                               : protocol::hkrules::OrderShortfall(xkm, papers, std::nullopt, candidates);
    if (shortfall)
        Check(true, *shortfall, nullptr);
}

void THKSjYdManForm::actQKSJXXExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要清空%1的试卷预定吗？").arg(FieldText(cdsHkSjyd, "XKMCalc")), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Emptying is no entry: neither the candidates' check nor the stamps run on it. The handler
    // comes back however the save ends.
    struct TRehook {
        TClientDataSet& Data;
        std::function<void(TClientDataSet&)> BeforePost;
        ~TRehook() { Data.BeforePost = BeforePost; }
    } rehook{cdsHkSjyd, std::exchange(cdsHkSjyd.BeforePost, nullptr)};
    // The handler must already be off here and stay off until SaveData returns, because an emptied
    // row would not cover its candidates.
    cdsHkSjyd.Edit();
    // Clear leaves the fields null, which the sums read as 0. With ClearsDiscs false, a row with 3
    // discs keeps the 3 while its other quantities go.
    for (const char* f : {"SJ_DD", "SJ_XD", "SJ_BY", "DTK_DD", "DTK_XD", "TL", "BMG", "GP"})
        if (TField* field = cdsHkSjyd.FindField(QLatin1String(f)); field && (ClearsDiscs || field->FieldName() != QLatin1String("GP")))
            field->Clear();
    SaveData();
}
