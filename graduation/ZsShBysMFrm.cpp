/*
 * Holds two pages about graduates and the schools that admitted them, both built on a base of tabs
 * with one list each. A tab's list is fetched when it is first shown and kept until CloseLists
 * drops it. The first page decides on admissions by other counties, and after a run Refresh drops
 * its lists, because a decision can move a student from one tab to another. The second page only
 * shows lists and follows the school chosen in the index. Both depend on the stage handed over in
 * ZSData, which goes out with each request.
 */
#include "graduation/ZsShBysMFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/ProcCall.h"
#include "core/NaviNode.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "graduation/ZsLists.h"
#include "graduation/ZsShNoFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Graduation.h"
#include "shell/ControlFrm.h"
#include "protocol/Values.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
namespace sh = protocol::open_xs_byxx_zs_sh;
}

TZsShBysBaseForm::TZsShBysBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TManBaseNormalForm(AControlForm, AIndex, ASheet)
{
    // Takes actInsert away as well; the page that decides on admissions shows it again under
    // another caption.
    HideBaseActions({actInsert, actDelete, actCancel, actSave, actClose}, TBaseKey::Off);
    pgcMain = new QTabWidget(pnlMain);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    pnlMain->layout()->addWidget(pgcMain);
    connect(pgcMain, &QTabWidget::currentChanged, this, [this] { UiSeams::Guard([this] { ShowList(); }); });
}

// The grids are child widgets and outlive the lists and sources held as members, so each is
// detached before those are destroyed.
TZsShBysBaseForm::~TZsShBysBaseForm()
{
    for (TDBGridEhVorendEx* grid : Grids)
        grid->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

// Adds one tab. Lists, Sources, Grids and m_ops grow together, so the same number finds a tab and
// everything belonging to it; the order of the calls is therefore the order of the tabs.
void TZsShBysBaseForm::AddList(const char* ATab, const char* AName, const char* AGrid, int AOp, const std::vector<teqa::ColumnDesc>& AColumns,
                               bool ATick, QWidget* AExtra)
{
    Lists.push_back(std::make_unique<TClientDataSet>());
    ZsLists::PrepareRows(*Lists.back(), AName);
    // The source keeps a plain pointer to the list. Holding the lists through unique_ptr leaves
    // that pointer valid when the vector grows.
    Sources.push_back(std::make_unique<TDataSource>(Lists.back().get()));
    Grids.push_back(ZsLists::NewGrid(AGrid, Sources.back().get(), AColumns, ATick));
    m_ops.push_back(AOp);
    auto* sheet = new QWidget;
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Grids.back(), 1);
    if (AExtra)
        column->addWidget(AExtra);
    // Adding the first tab makes it current and emits currentChanged, which would fetch a list
    // while the page is still being built.
    const QSignalBlocker block(pgcMain);
    pgcMain->addTab(sheet, QString::fromUtf8(ATab));
}

// Any kind other than "1" counts as the second stage, an empty one included.
QString TZsShBysBaseForm::StageName() const
{
    return ZSData.StageKind == QLatin1String("1") ? QStringLiteral("小学") : QStringLiteral("初中");
}

// Without ARow the call asks for a whole list and sends no student; with it the call acts on that
// list's current row. AAddress is given when the admitting county's server is to be called.
QByteArray TZsShBysBaseForm::Open(int AOp, TClientDataSet* ARow, const QString& AReason, const QString& AAddress) const
{
    // A range test on the operation numbers: it covers the three lists of the school page, so
    // those operations must stay next to each other in the protocol, with no foreign one between
    // them.
    const bool byGraduatesSchool = AOp >= sh::NotAdmitted && AOp <= sh::StudyElsewhere;
    return teqa::openProc(sh::Proc, AOp,
                          protocol::Values<sh::Proc>{{"XH", ARow ? FieldText(*ARow, "XH") : QString()},
                                                     {"schoolName", ARow ? FieldText(*ARow, "LQXXMC") : QString()},
                                                     {"graduatesSchool", byGraduatesSchool ? GetLevel1Code() : QString()},
                                                     {"stage", ZSData.StageKind}, {"SXM", SysInfo.SXM}, {"year", SysInfo.XN},
                                                     {"term", SysInfo.XQ}, {"name", SysInfo.UserName}, {"date", SysInfo.ServerDate},
                                                     {"reason", AReason}, {"ID", 0}},
                          AAddress);
}

void TZsShBysBaseForm::CloseLists()
{
    for (const auto& list : Lists)
        ZsLists::CloseRows(*list);
}

void TZsShBysBaseForm::ShowList()
{
    // With no current tab the index is -1, which is taken as the first tab.
    const int shown = std::max(pgcMain->currentIndex(), 0);
    SetDataSource(Sources[shown].get());
    // Going back to a tab already loaded costs no request. Whoever makes the rows out of date has
    // to close the list first.
    if (!Lists[shown]->Active())
        ZsLists::LoadRows(*Lists[shown], Open(m_ops[shown]));
    ShowDataSetState(Lists[shown].get());
    UpdateActions();
}

void TZsShBysBaseForm::actReturnExecute()
{
    SetCurNode(nullptr);
    TargetPage = 0;
    SwitchPage();
}

// ---- The graduates admitted elsewhere

TZsShBysManForm::TZsShBysManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TZsShBysBaseForm(AControlForm, AIndex, ASheet)
{
    TakesHandOver(ZSData);
    // The numbers 0 and 3 here and in the runs below are the places of the first and the fourth
    // AddList call, so a tab put in between means changing them too. The grid's enabled state
    // again tells whether a run is under way.
    const auto firstTab = [this] { return pgcMain->currentIndex() == 0 && teqa::hasRows(ShownList()) && Grids[0]->isEnabled(); };
    const auto forbidden = [this] { return pgcMain->currentIndex() == 3 && teqa::hasRows(ShownList()) && Grids[3]->isEnabled(); };
    actInsert->setVisible(true);
    actInsert->setText(QStringLiteral("允许外招"));
    actInsert->setToolTip(QStringLiteral("允许其它县区招生"));
    EnableWhen(actInsert, firstTab);
    actCancelOut = AddPageAction(QStringLiteral("取消外招"), QStringLiteral("取消本次录取，但不禁止其他外县录取"), &TZsShBysManForm::actCancelOutExecute,
                                 firstTab, OnFuncPanel);
    actJZ = AddPageAction(QStringLiteral("禁止外招"), QStringLiteral("禁止所有外地县录取"), &TZsShBysManForm::actJZExecute,
                          firstTab, OnFuncPanel);
    actSelectAll = AddPageAction(QStringLiteral("全选"), QString(), [this] { TickAll(ShownList(), true); }, firstTab, OnFuncPanel);
    actSelectAllNot = AddPageAction(QStringLiteral("全不选"), QString(), [this] { TickAll(ShownList(), false); },
                                    firstTab, OnFuncPanel);
    actReturn = AddPageAction(QStringLiteral("返回"), QStringLiteral("返回前一窗体"), &TZsShBysBaseForm::actReturnExecute,
                              [this] { return Grids[0]->isEnabled(); }, OnFuncPanel);
    lblInfo->setText(QStringLiteral("提示: 点击\"允许外招\" ,则选中的这些学生允许其它县区来招生"));

    const std::vector<teqa::ColumnDesc> columns = {{"XM", "姓名"},       {"XBLook", "性别"},   {"LQXXMC", "录取学校"}, {"LQSXLook", "录取省县"},
                                                   {"BYXXMC", "毕业学校"}, {"HKSXLOOK", "户籍省县"}, {"XZSM", "户籍镇街"},   {"JTDZ", "家庭地址"},
                                                   {"SFZ", "学籍主号"}};
    std::vector<teqa::ColumnDesc> allowed = columns;
    // Place 5 comes right after BYXXMC, counting from 0, so SFRK stands before HKSXLOOK. A change
    // to the shared columns shifts it.
    allowed.insert(allowed.begin() + 5, {"SFRK", "是否入库"});
    AddList("待审批外招学生", "cdsSH", "dbgResult", sh::AwaitingOwn, columns, true);
    AddList("待地市审批外招学生", "cdsShShi", "dbgShShi", sh::AwaitingCity, columns, false);
    AddList("已审批允许外招学生", "cdsAllow", "dbgAllow", sh::Allowed, allowed, false);
    // The fourth list has buttons of its own beneath its grid. They are made first, because
    // AddList takes the finished strip.
    auto* foot = new QWidget;
    auto* row = new QHBoxLayout(foot);
    row->addStretch(1);
    actCancelJZ = AddPageAction(QStringLiteral("取消禁止外招"), QStringLiteral("取消禁止外招，允许学生可被外县区录取"), &TZsShBysManForm::actCancelJZExecute,
                                forbidden, InRow(row));
    actSelectAllJZ = AddPageAction(QStringLiteral("全选"), QString(), [this] { TickAll(ShownList(), true); },
                                   forbidden, InRow(row));
    actSelectAllNotJZ = AddPageAction(QStringLiteral("全不选"), QString(), [this] { TickAll(ShownList(), false); },
                                      forbidden, InRow(row));
    AddList("禁止外招学生", "cdsNotAllow", "dbgNotAllow", sh::Forbidden,
            {{"XM", "姓名"}, {"XBLook", "性别"}, {"SPBZ", "禁止外招原因"}, {"BYXXMC", "毕业学校"}, {"HKSXLOOK", "户籍省县"}, {"XZSM", "户籍镇街"},
             {"JTDZ", "家庭地址"}, {"SFZ", "学籍主号"}},
            true, foot);
}

void TZsShBysManForm::HandedOver()
{
    // The stage may differ from the last visit, so rows fetched for the old one are dropped before
    // anything is shown.
    CloseLists();
    SetCurNode(nullptr);
    {
        // If another tab was current, the signal would fetch the list once more; if the first one
        // was, there would be no signal at all. Blocking it and calling ShowList below covers both
        // cases.
        const QSignalBlocker block(pgcMain);
        pgcMain->setCurrentIndex(0);
    }
    setWindowTitle(CaptionFor());
    ShowList();
}

QString TZsShBysManForm::CaptionFor() const { return StageName() + QStringLiteral("毕业生外地就读审核"); }

// Handed to each run as its callback. Both grids are enabled because either may have been the
// disabled one, and all lists are closed, but just the visible one is fetched at once.
void TZsShBysManForm::Refresh()
{
    Grids[0]->setEnabled(true);
    Grids[3]->setEnabled(true);
    CloseLists();
    ShowList();
}

void TZsShBysManForm::actInsertExecute()
{
    TClientDataSet& list = ShownList();
    RequireSelection(list, QStringLiteral("请先选择允许外招的学生!"));
    if (UiSeams::MessageDlg(QStringLiteral("确实允许选择的学生外招吗? 该操作执行后不可恢复。"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Turns false when the user stops the run or a student's step ends it, and then no success
    // message follows.
    bool complete = true;
    {
        // Disabling the grid blocks the actions of this tab; Refresh enables it again.
        Grids[0]->setEnabled(false);
        ZsLists::TRun run(list.RecordCount(), true, [this] { Refresh(); });
        ZsLists::ForTicked(list, [&](int row) {
            const QString name = FieldText(list, "XM");
            if (!run.Step(row, QStringLiteral("正在审核学生%1...").arg(name)))
                return complete = false;
            // The admitting county's server records the consent first.
            return complete = ZsLists::StepOrAsk(run, name, [&] {
                // If the address or this call fails, the own server's call is not reached, and the
                // student still awaits a decision here and can be taken again.
                Open(sh::AllowAtAdmitting, &list, {}, ZsLists::CheckedCountyAddress(FieldText(list, "LQSXM")));
                Open(sh::Allow, &list);
            });
        });
    }
    if (complete)
        UiSeams::MessageDlg(QStringLiteral("操作成功!"), CcUi::mtInformation, QMessageBox::Yes);
}

// Serves both refusing one admission and forbidding all outside ones. AForbid chooses the texts
// and the last operation; the check, the run and the refusal at the admitting county are common to
// both.
void TZsShBysManForm::Decline(bool AForbid)
{
    TClientDataSet& list = ShownList();
    RequireSelection(list, AForbid ? QStringLiteral("请先选择需要禁止外招的学生!") : QStringLiteral("请先选择要取消录取的的学生!"));
    const QString question = AForbid ? QStringLiteral("确实要禁止选择的学生外招吗? 执行该操作后将取消本次录取，同时该学生以后将不能被所有外县学校招取。")
                                     : QStringLiteral("确实要取消录取选中的学生吗? 执行该操作后将取消该学生的录\r\n取并把该学生恢复到原始状态，"
                                                      "如果要禁止该学生被任何外县区学校录取，请使用\"禁止外招\"功能。");
    if (UiSeams::MessageDlg(question, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    bool complete = true;
    {
        Grids[0]->setEnabled(false);
        ZsLists::TRun run(list.RecordCount(), true, [this] { Refresh(); });
        // These two live outside the loop, so a reason can serve the whole run. With three
        // students and the reason kept for all at the first one, the dialog appears once and the
        // same text goes out three times.
        bool same = false;
        QString reason;
        ZsLists::ForTicked(list, [&](int row) {
            const QString name = FieldText(list, "XM");
            run.Step(row, (AForbid ? QStringLiteral("正在审核学生%1...") : QStringLiteral("正在取消录取学生%1...")).arg(name));
            // A cancelled reason dialog leaves the step by a plain return, which does not look
            // like a failure to StepOrAsk. This flag carries the cancellation out.
            bool asked = true;
            complete = ZsLists::StepOrAsk(run, name, [&] {
                // The address comes before the question, so nobody types a reason for a county
                // whose server cannot be found.
                const QString address = ZsLists::CheckedCountyAddress(FieldText(list, "LQSXM"));
                if (!same
                    && ShowZsShNoForm(AForbid ? QStringLiteral("禁止外招原因") : QStringLiteral("不同意外招原因"), name, FieldText(list, "BYXXMC"),
                                      FieldText(list, "LQXXMC"), reason, same)
                           != QDialog::Accepted) {
                    asked = false;
                    return;
                }
                // The admitting county is told first, with the same reason. If that fails, the own
                // record stays unchanged and the student can be declined again.
                Open(sh::RefuseAtAdmitting, &list, reason, address);
                Open(AForbid ? sh::Forbid : sh::RefuseOut, &list, reason);
            });
            // Cancelling ends the loop and suppresses the success message; students already
            // declined stay declined.
            complete = complete && asked;
            return complete;
        });
    }
    if (complete)
        UiSeams::MessageDlg(QStringLiteral("操作成功!"), CcUi::mtInformation, QMessageBox::Yes);
}

void TZsShBysManForm::actCancelOutExecute() { Decline(false); }

void TZsShBysManForm::actJZExecute() { Decline(true); }

void TZsShBysManForm::actCancelJZExecute()
{
    TClientDataSet& list = ShownList();
    RequireSelection(list, QStringLiteral("请先选择要取消禁止外招的的学生!"));
    if (UiSeams::MessageDlg(QStringLiteral("确实要取消禁止外招，允许选中的学生可被外县区录取吗？"), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    {
        Grids[3]->setEnabled(false);
        // Lifting a ban concerns the own server alone, so there is no second address and no asking
        // per student. An exception leaves the method, and the success message is not reached.
        ZsLists::TRun run(list.RecordCount(), false, [this] { Refresh(); });
        ZsLists::ForTicked(list, [&](int row) {
            run.Step(row, QStringLiteral("正在取消禁止外招学生%1").arg(FieldText(list, "XM")));
            Open(sh::TakeBackForbid, &list);
            return true;
        });
    }
    UiSeams::MessageDlg(QStringLiteral("操作成功!"), CcUi::mtInformation, QMessageBox::Yes);
}

// ---- A school's graduates and where they went

TZsShBys2ManForm::TZsShBys2ManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TZsShBysBaseForm(AControlForm, AIndex, ASheet)
{
    TakesHandOver(ZSData);
    AddPageAction(QStringLiteral("返回"), QStringLiteral("返回前一窗体"), &TZsShBysBaseForm::actReturnExecute, {}, OnFuncPanel);
    lblInfo->setText(QStringLiteral("提示: 操作前请先在左边索引栏里选择学校。"));
    const std::vector<teqa::ColumnDesc> place = {{"XM", "姓名"},       {"XBLook", "性别"},   {"BYBJMC", "毕业班级"},   {"LQXXMC", "录取学校"},
                                                 {"LQSXLook", "录取省县"}, {"LQRQ", "录取日期"}, {"SFRK", "入库"},         {"HKSXLOOK", "户籍省县"},
                                                 {"XZSM", "户籍镇街"},   {"JTDZ", "家庭地址"}, {"ZSSPLook", "审核情况"}, {"SFZ", "学籍主号"}};
    std::vector<teqa::ColumnDesc> elsewhere = place;
    // Place 10 is ZSSPLook, counting from 0, so the list of those studying elsewhere goes without
    // it. Inserting a column ahead of it in the shared set moves the number.
    elsewhere.erase(elsewhere.begin() + 10);
    AddList("未录取毕业生", "cdsBYS", "dbgBYS", sh::NotAdmitted,
            {{"XM", "姓名"}, {"XBLook", "性别"}, {"BYBJMC", "毕业班级"}, {"HKSXLOOK", "户籍省县"}, {"XZSM", "户籍镇街"}, {"JTDZ", "家庭地址"},
             {"SFZ", "学籍主号"}},
            false);
    AddList("本地就读毕业生", "cdsBysLocal", "dbgBysLocal", sh::StudyInCounty, place, false);
    AddList("外地就读毕业生", "cdsBysOut", "dbgBysOut", sh::StudyElsewhere, elsewhere, false);
}

void TZsShBys2ManForm::AfterOpen()
{
    // Set before the base call, so that the page already counts as one with an index while the
    // base opens it.
    UsesIndex = true;
    TZsShBysBaseForm::AfterOpen();
}

// The index depends on the stage held in ZSData at the moment of the call, split in the same way
// as in StageName.
std::array<int, 5> TZsShBys2ManForm::IndexLevelsFor() const
{
    const bool primary = ZSData.StageKind == QLatin1String("1");
    return {primary ? 132 : 133, primary ? 231 : 232, 0, 0, 0};
}

// Needed because m_loadedFor remembers the school but not the stage: an open list of the same
// school would otherwise be taken as current for the new stage.
void TZsShBys2ManForm::CloseForHandOver() { CloseLists(); }

void TZsShBys2ManForm::IndexRebuilt()
{
    {
        // Back to the first tab without fetching: the rows depend on a school chosen in the new
        // index, and NodeChanged loads them then.
        const QSignalBlocker block(pgcMain);
        pgcMain->setCurrentIndex(0);
    }
    // ShowList builds the panel caption from the window title, so the title has to carry the new
    // stage first.
    setWindowTitle(CaptionFor());
    SetDataSource(Sources[0].get());
}

QString TZsShBys2ManForm::CaptionFor() const { return StageName() + QStringLiteral("毕业生升学情况查看"); }

void TZsShBys2ManForm::NodeChanged(const TNaviNode*, int AParam)
{
    if (AParam == -1)
        return;
    // Closes the lists even if the same school is chosen again, so clicking it once more fetches
    // fresh rows.
    CloseLists();
    ShowList();
}

void TZsShBys2ManForm::ShowList()
{
    const int shown = std::max(pgcMain->currentIndex(), 0);
    SetDataSource(Sources[shown].get());
    TClientDataSet& list = *Lists[shown];
    if (CurNode.Level == 1) {
        // Each tab remembers the school it was loaded for. After a school's first tab is loaded,
        // the second makes its own request, and returning to the first makes none.
        if (!list.Active() || m_loadedFor[shown] != GetLevel1Code()) {
            ZsLists::LoadRows(list, Open(m_ops[shown]));
            m_loadedFor[shown] = GetLevel1Code();
        }
        SetPanelCaption(QStringLiteral("%1(%2)").arg(windowTitle(), GetLevel1Name()));
    } else {
        // Level 1 is a school. Without one there is nothing to ask for, so the shown list is
        // emptied and the caption names no school.
        ZsLists::CloseRows(list);
        SetPanelCaption(windowTitle());
    }
    SetLoadedNode(&CurNode);
    ShowDataSetState(&list);
    UpdateActions();
}
