/*
 * Loads two read-only lists for the selected school, the candidate counts per subject and the
 * paper orders, and shows them in turn in one grid. NodeChanged closes and refills both data sets
 * from the same procedure, then ShowList points the grid at one of them. The m_orders flag set
 * there also decides which title is printed and which set must have rows for printing to be
 * enabled.
 */
#include "exam/HKBKHDMFrm.h"

#include "exam/HKBKUtils.h"
#include "protocol/ExamMakeup.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QLabel>

namespace {

namespace sb = protocol::open_hk_bk_sb;

const teqa::PageDesc kCounts = {
    .DataSet = "cdsHkBMJK",
    .Fields = {{"XKSM", "学科", ftString, 20}, {"SKS", "实考人数", ftInteger}, {"xxmc", "", ftString, 60, teqa::ffHidden},
               {"XKM", "", ftString, 3, teqa::ffHidden}},
    .Info = "如要导出保存，请在选中一列数据后，点鼠标右健，再点“数据集导出”来导出数据",
};

const std::pair<const char*, const char*> kOrderColumns[] = {
    {"XKSM", "学科"},          {"SJ_DD", "试卷大袋(30份)"},        {"SJ_XD", "试卷小袋(15份)"}, {"SJ_BY", "试卷备用袋(5份)"},
    {"TL", "英语听力磁带(盒)"}, {"BMG", "信息技术保密狗(个)"}, {"GP", "信息技术光盘"}};

} // namespace

THKBKHDManForm::THKBKHDManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKStepForm(AControlForm, AIndex, ASheet, &kCounts, kHkSchoolLevels, false), cdsHkBMJK(*DescribedData())
{
    DataLevels = nlSchool;
    pnlData->hide();
    dbgResult->SetReadOnly(true);
    dsHkSJYD.SetDataSet(&cdsHkSJYD);
    HideBaseActions({actInsert, actDelete, actCancel, actSave, actClose}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete, actSave, actCancel}, [] { return false; });
    // Both list buttons need an open set and a known exam school code, so they stay disabled until
    // a school node has been loaded.
    const auto shown = [this](TClientDataSet& ds) { return ds.Active() && !ExamSchoolCode.isEmpty(); };
    actBMJK = AddPageAction(QStringLiteral("报名人数统计"), QStringLiteral("显示报名简况表"), std::function<void()>([this] { ShowList(false); }),
                            [this, shown] { return shown(cdsHkBMJK); }, OnFuncPanel);
    actSJYD = AddPageAction(QStringLiteral("试卷预定表"), QStringLiteral("显示试卷预定表"), std::function<void()>([this] { ShowList(true); }),
                            [this, shown] { return shown(cdsHkSJYD); }, OnFuncPanel);
    actDY = AddPageAction(QStringLiteral("打印"), QString(), std::function<void()>([this] {
                                       PrintGrid(dbgResult, m_orders ? QStringLiteral("补考试卷预定表") : QStringLiteral("补考报名人数统计表"),
                                                 SchoolUnit());
                                   }),
                                   [this] { return teqa::hasRows(m_orders ? cdsHkSJYD : cdsHkBMJK); }, OnFuncPanel);
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), std::function<void()>([this] { ReturnToSelector(); }),
                              {}, OnFuncPanel);
}

void THKBKHDManForm::ShowList(bool AOrders)
{
    m_orders = AOrders;
    dbgResult->SetDataSource(AOrders ? &dsHkSJYD : EditSource);
}

void THKBKHDManForm::NodeChanged(const TNaviNode*, int AParam)
{
    // A call with -1 returns before the sets are closed, so the lists and the chosen view stay as
    // they were.
    if (AParam == -1)
        return;
    // Closed for every node: one that is not at level 1 leaves both lists empty instead of showing
    // the previous school's rows.
    cdsHkBMJK.Close();
    cdsHkSJYD.Close();
    if (CurNode.Level == 1) {
        // Must precede the value list, which copies ExamSchoolCode when it is built.
        LookupExamSchool();
        const QVariantList values{CurNode.Level1Code, ExamSchoolCode, QString()};
        cdsHkBMJK.SetData(hkbk::Open(sb::Proc, sb::SchoolCounts, values));
        teqa::applyFieldDesc(*Desc(), cdsHkBMJK);
        cdsHkSJYD.SetData(hkbk::Open(sb::Proc, sb::SchoolOrders, values));
        // This set has no page description, so every column is hidden first and just those in
        // kOrderColumns are shown again with their captions. A listed column absent from the
        // result is skipped.
        for (int i = 0; i < cdsHkSJYD.FieldCount(); ++i)
            cdsHkSJYD.Fields(i)->SetVisible(false);
        for (const auto& [name, label] : kOrderColumns)
            if (TField* f = cdsHkSJYD.FindField(QLatin1String(name))) {
                f->SetVisible(true);
                f->SetDisplayLabel(QString::fromUtf8(label));
            }
        SetDataSource(EditSource);
    }
    ShowList(false);
    SetLoadedNode(&CurNode);
    ShowDataSetState(&cdsHkBMJK);
}
