#include "graduation/ZsShLqMFrm.h"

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
#include "shell/ShowRecordFrm.h"
#include "protocol/Values.h"

#include <QAction>
#include <QSignalBlocker>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

namespace sh = protocol::open_xs_byxx_zs_sh;
const QString kEnteredYes = QStringLiteral("是");

QWidget* ListSheet(QTabWidget* APages, const char* AName, const char* ACaption, QWidget* AContent)
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QLatin1String(AName));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(AContent, 1);
    APages->addTab(sheet, QString::fromUtf8(ACaption));
    return sheet;
}

} // namespace

TZsShLqManForm::TZsShLqManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TManBaseNormalForm(AControlForm, AIndex, ASheet)
{
    TakesHandOver(ZSData);
    const char* names[ListCount] = {"cdsLocalDSH", "cdsLocalYSH", "cdsLocalWSH", "cdsOutDSH", "cdsOutDshSHI", "cdsOutYSH", "cdsOutWSH", "cdsALL"};
    for (int i = 0; i < ListCount; ++i) {
        ZsLists::PrepareRows(Lists[i], names[i]);
        Sources[i] = std::make_unique<TDataSource>(&Lists[i]);
    }
    cdsTjBJ.SetName(QStringLiteral("cdsTjBJ"));
    cdsTjSX.SetName(QStringLiteral("cdsTjSX"));
    if (TClientDataSet* counties = ZsLists::CodeTable("KVSX"))
        teqa::addLookup(cdsTjSX, "BYSXLook", "SXM", counties, "SXM", "SXSM2", 60)->SetDisplayLabel(QStringLiteral("毕业省县"));
    HideBaseActions({actCancel, actSave, actClose}, TBaseKey::Off);

    const auto on = [this](std::initializer_list<TList> lists) {
        return [this, lists = std::vector<TList>(lists)] {
            const TList shown = Shown();
            return teqa::hasRows(Lists[shown]) && std::find(lists.begin(), lists.end(), shown) != lists.end()
                   && Grids[LocalDSH]->isEnabled() && Grids[LocalYSH]->isEnabled() && Grids[OutDSH]->isEnabled()
                   && Grids[OutYSH]->isEnabled();
        };
    };
    actInsert->setText(QStringLiteral("审批通过"));
    EnableWhen(actInsert, on({LocalDSH, OutDSH}));
    actDelete->setText(QStringLiteral("审批不通过"));
    EnableWhen(actDelete, on({LocalDSH, LocalYSH, OutDSH, OutYSH}));
    actCancel2 = AddPageAction(QStringLiteral("取消入库"), QStringLiteral("对已入库的新生取消入库"), &TZsShLqManForm::actCancelEntryExecute,
                               on({LocalYSH}), OnFuncPanel);
    actSelectAll = AddPageAction(QStringLiteral("全选"), QString(), [this] { TickAll(ShownList(), true); },
                                 on({LocalDSH, LocalYSH, OutDSH, OutYSH}), OnFuncPanel);
    actSelectAllNot = AddPageAction(QStringLiteral("全不选"), QString(), [this] { TickAll(ShownList(), false); },
                                    on({LocalDSH, LocalYSH, OutDSH, OutYSH}), OnFuncPanel);
    actReturn = AddPageAction(QStringLiteral("返回"), QStringLiteral("返回前一窗体"), &TZsShLqManForm::actReturnExecute, [this] {
        return std::all_of(Grids.begin(), Grids.end() - 1, [](TDBGridEhVorendEx* g) { return g->isEnabled(); });
    }, OnFuncPanel);
    const auto overall = [this] { return Shown() == ALL && teqa::hasRows(Lists[ALL]); };
    lblInfo->setText(QStringLiteral("提示: 操作前请先在左边索引栏里选择学生。外地生源只有在生源地审批完成后才可以录取审批。"));

    const std::vector<teqa::ColumnDesc> base = {{"XM", "姓名"},     {"XBLook", "性别"},   {"LQBJMC", "新生班级"},   {"BYXXMC", "毕业学校"},
                                                {"HKSXLOOK", "户籍省县"}, {"XZSM", "户籍镇街"}, {"JTDZ", "家庭地址"}, {"SFZ", "学籍主号"},
                                                {"LQR", "录取人"},       {"LQRQ", "录取日期"}};
    const auto with = [&base](std::initializer_list<teqa::ColumnDesc> extra, int at) {
        std::vector<teqa::ColumnDesc> columns = base;
        columns.insert(columns.begin() + at, extra);
        return columns;
    };
    Grids[LocalDSH] = ZsLists::NewGrid("dbgLocalDSH", Sources[LocalDSH].get(), base, true);
    Grids[LocalYSH] = ZsLists::NewGrid("dbgLocalYSH", Sources[LocalYSH].get(), with({{"SFRK", "是否入库"}}, 2), true);
    Grids[LocalWSH] = ZsLists::NewGrid("dbgLocalWSH", Sources[LocalWSH].get(), with({{"SPBZ", "未通过原因"}}, 2), false);
    Grids[OutDSH] = ZsLists::NewGrid("dbgOutDSH", Sources[OutDSH].get(), with({{"BYSXLook", "毕业省县"}}, 4), true);
    Grids[OutDshSHI] = ZsLists::NewGrid("dbgOutDshSHI", Sources[OutDshSHI].get(), with({{"BYSXLook", "毕业省县"}}, 4), false);
    Grids[OutYSH] = ZsLists::NewGrid("dbgOutYSH", Sources[OutYSH].get(), with({{"SFRK", "是否入库"}, {"BYSXLook", "毕业省县"}}, 2), true);
    Grids[OutWSH] = ZsLists::NewGrid("dbgOutWSH", Sources[OutWSH].get(), with({{"SPBZ", "未通过原因"}, {"BYSXLook", "毕业省县"}}, 2), false);
    Grids[ALL] = ZsLists::NewGrid("dbgAll", Sources[ALL].get(),
                                  {{"XM", "姓名"}, {"ZSSPLook", "审批情况"}, {"XBLook", "性别"}, {"LQBJMC", "新生班级"}, {"BYXXMC", "毕业学校"},
                                   {"BYSXLook", "毕业省县"}, {"SFRK", "是否入库"}, {"HKSXLOOK", "户籍省县"}, {"XZSM", "户籍镇街"},
                                   {"JTDZ", "家庭地址"}, {"SFZ", "学籍主号"}, {"LQRQ", "录取日期"}},
                                  false, 1);

    pgcMain = new QTabWidget(pnlMain);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    pgcLocal = new QTabWidget;
    pgcLocal->setObjectName(QStringLiteral("pgcLocal"));
    pgcOut = new QTabWidget;
    pgcOut->setObjectName(QStringLiteral("pgcOut"));
    ListSheet(pgcMain, "tabLocal", "本地生源", pgcLocal);
    ListSheet(pgcMain, "tabOut", "外地生源", pgcOut);
    auto* overallSheet = new QWidget;
    auto* overallColumn = new QVBoxLayout(overallSheet);
    overallColumn->setContentsMargins(0, 0, 0, 0);
    overallColumn->addWidget(Grids[ALL], 1);
    auto* statistics = new QHBoxLayout;
    statistics->addStretch(1);
    actTjBJ = AddPageAction(QStringLiteral("按新生班级统计"), QString(), &TZsShLqManForm::actTjBJExecute,
                            overall, InRow(statistics, overallSheet));
    actTjSX = AddPageAction(QStringLiteral("按毕业省县统计"), QString(), &TZsShLqManForm::actTjSXExecute,
                            overall, InRow(statistics, overallSheet));
    overallColumn->addLayout(statistics);
    ListSheet(pgcMain, "tabAll", "所有已录取新生查看", overallSheet);
    ListSheet(pgcLocal, "tabLocalDSH", "待审批本地生", Grids[LocalDSH]);
    ListSheet(pgcLocal, "tabLocalYSH", "审批已通过本地生", Grids[LocalYSH]);
    ListSheet(pgcLocal, "tabLocalWSH", "审批未通过本地生", Grids[LocalWSH]);
    ListSheet(pgcOut, "tabOutDSH", "待审批外地生", Grids[OutDSH]);
    ListSheet(pgcOut, "tabOutDshSHI", "待地市审批外地生", Grids[OutDshSHI]);
    ListSheet(pgcOut, "tabOutYSH", "审批已通过外地生", Grids[OutYSH]);
    ListSheet(pgcOut, "tabOutWSH", "审批未通过外地生", Grids[OutWSH]);
    pnlMain->layout()->addWidget(pgcMain);
    for (QTabWidget* pages : {pgcMain, pgcLocal, pgcOut})
        connect(pages, &QTabWidget::currentChanged, this, [this] { UiSeams::Guard([this] { pgcMainChange(); }); });
}

TZsShLqManForm::~TZsShLqManForm()
{
    for (TDBGridEhVorendEx* grid : Grids)
        grid->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

void TZsShLqManForm::AfterOpen()
{
    UsesIndex = true;
    TManBaseNormalForm::AfterOpen();
}

TZsShLqManForm::TList TZsShLqManForm::Shown() const
{
    switch (pgcMain->currentIndex()) {
    case 0: return TList(LocalDSH + std::max(pgcLocal->currentIndex(), 0));
    case 1: return TList(OutDSH + std::max(pgcOut->currentIndex(), 0));
    default: return ALL;
    }
}

QString TZsShLqManForm::PageCaption() const
{
    return (ZSData.StageKind == QLatin1String("1") ? QStringLiteral("初一") : QStringLiteral("高一")) + QStringLiteral("新生录取审核");
}

QByteArray TZsShLqManForm::Open(int AOp, TClientDataSet* ARow, const QString& AReason, const QString& AAddress) const
{
    const QString grade = QString::number(ZSData.StageKind.toInt() + 1) + QStringLiteral("1");
    return teqa::openProc(sh::Proc, AOp,
                          protocol::Values<sh::Proc>{{"XH", ARow ? FieldText(*ARow, "XH") : QString()}, {"loginCounty", SysInfo.SXM},
                                                     {"school", GetLevel1Code()}, {"schoolName", GetLevel1Name()}, {"grade", grade},
                                                     {"stage", ZSData.StageKind}, {"SXM", ARow ? FieldText(*ARow, "SXM") : QString()},
                                                     {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"name", SysInfo.UserName},
                                                     {"date", SysInfo.ServerDate}, {"reason", AReason},
                                                     {"ID", ARow && AOp != sh::CancelEntry ? ARow->FieldByName(QStringLiteral("ID"))->AsInteger() : 0}},
                          AAddress);
}

void TZsShLqManForm::HandedOver() { pgcMainChange(); }

std::array<int, 5> TZsShLqManForm::IndexLevelsFor() const
{
    const bool primary = ZSData.StageKind == QLatin1String("1");
    return {primary ? 134 : 135, primary ? 233 : 234, 0, -1, -1};
}

void TZsShLqManForm::CloseForHandOver() { CloseLists(); }

void TZsShLqManForm::IndexRebuilt()
{
    for (QTabWidget* pages : {pgcMain, pgcLocal, pgcOut}) {
        const QSignalBlocker block(pages);
        pages->setCurrentIndex(0);
    }
    setWindowTitle(PageCaption());
}

void TZsShLqManForm::NodeChanged(const TNaviNode*, int AParam)
{
    if (AParam == -1)
        return;
    CloseLists();
    pgcMainChange();
}

void TZsShLqManForm::CloseLists()
{
    for (TClientDataSet& list : Lists)
        ZsLists::CloseRows(list);
}

void TZsShLqManForm::pgcMainChange()
{
    static const int ops[ListCount] = {sh::LocalPending, sh::LocalApproved, sh::LocalRefused, sh::OutPending,
                                       sh::OutAwaiting,  sh::OutApproved,   sh::OutRefused,   sh::All};
    const TList shown = Shown();
    SetDataSource(Sources[shown].get());
    if (CurNode.Level == 1) {
        if (!Lists[shown].Active())
            ZsLists::LoadRows(Lists[shown], Open(ops[shown]));
        SetPanelCaption(QStringLiteral("%1(%2)").arg(PageCaption(), GetLevel1Name()));
    } else {
        ZsLists::CloseRows(Lists[shown]);
        SetPanelCaption(PageCaption());
    }
    SetLoadedNode(&CurNode);
    ShowDataSetState(&Lists[shown]);
    UpdateActions();
}

void TZsShLqManForm::SetGridsEnabled(bool AEnabled)
{
    for (TList list : {LocalDSH, LocalYSH, OutDSH, OutYSH})
        Grids[list]->setEnabled(AEnabled);
}

void TZsShLqManForm::Refresh()
{
    SetGridsEnabled(true);
    CloseLists();
    pgcMainChange();
}

void TZsShLqManForm::actInsertExecute()
{
    TClientDataSet& list = ShownList();
    RequireSelection(list, QStringLiteral("请先选择需要审核的学生!"));
    if (UiSeams::MessageDlg(QStringLiteral("确实要对选择的学生审核通过吗? "), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    bool complete = true;
    {
        SetGridsEnabled(false);
        ZsLists::TRun run(list.RecordCount(), true, [this] { Refresh(); });
        ZsLists::ForTicked(list, [&](int row) {
            const QString name = FieldText(list, "XM");
            if (!run.Step(row, QStringLiteral("正在审核学生(%1)").arg(name)))
                return complete = false;
            const QString county = FieldText(list, "SXM");
            if (county == SysInfo.SXM) {
                Open(sh::Approve, &list);
                return true;
            }
            // The graduate's county approves first, on its own server.
            return complete = ZsLists::StepOrAsk(run, name, [&] {
                Open(sh::ApproveAtSource, &list, {}, ZsLists::CheckedCountyAddress(county));
                Open(sh::ApproveOther, &list);
            });
        });
    }
    if (complete)
        UiSeams::MessageDlg(QStringLiteral("操作成功！"), CcUi::mtInformation, QMessageBox::Yes);
}

void TZsShLqManForm::actDeleteExecute()
{
    TClientDataSet& list = ShownList();
    RequireSelection(list, QStringLiteral("请先选择需要审核不通过的学生!"));
    if (UiSeams::MessageDlg(QStringLiteral("确实要不通过审核选中的学生吗? 执行该操作后，将取消已录取学生并恢复到初始招生状态。\r\n"
                                           "如果学生已经入库，则无法取消审核，需要使用取消入库功能。"),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    bool complete = true;
    {
        SetGridsEnabled(false);
        ZsLists::TRun run(list.RecordCount(), true, [this] { Refresh(); });
        bool same = false;
        QString reason;
        ZsLists::ForTicked(list, [&](int row) {
            if (FieldText(list, "SFRK") == kEnteredYes)
                return true;
            const QString name = FieldText(list, "XM");
            if (!run.Step(row, QStringLiteral("正在取消审核学生(%1)").arg(name)))
                return complete = false;
            if (!same && ShowZsShNoForm(QStringLiteral("不同意录取原因"), name, FieldText(list, "BYXXMC"), GetLevel1Name(), reason, same)
                             != QDialog::Accepted)
                return complete = false;
            const QString county = FieldText(list, "SXM");
            if (county == SysInfo.SXM) {
                Open(sh::Refuse, &list, reason);
                return true;
            }
            return complete = ZsLists::StepOrAsk(run, name, [&] {
                Open(sh::RefuseAtSource, &list, reason, ZsLists::CheckedCountyAddress(county));
                Open(sh::RefuseOther, &list, reason);
            });
        });
    }
    if (complete)
        UiSeams::MessageDlg(QStringLiteral("操作成功！\r\n\r\n已取消录取选中的学生并将之恢复到初始状态。"), CcUi::mtInformation, QMessageBox::Yes);
}

void TZsShLqManForm::actCancelEntryExecute()
{
    TClientDataSet& list = ShownList();
    RequireSelection(list, QStringLiteral("请先选择需要取消入库的学生!"));
    if (UiSeams::MessageDlg(QStringLiteral("确实要取消入库选中的学生吗? \r\n\r\n本功能只能在新学年开始后一段时间内对本县区学生使用，执行该操作后，"
                                           "将把已入库的\r\n学生恢复到初始招生状态。如果是外县区学生，已入库的学生只能通过省内转学的方法迁移档案。"),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    Open(sh::CancelEntryCheck);
    bool complete = true;
    {
        SetGridsEnabled(false);
        ZsLists::TRun run(list.RecordCount(), true, [this] { Refresh(); });
        ZsLists::ForTicked(list, [&](int row) {
            if (FieldText(list, "SFRK") != kEnteredYes)
                return true;
            if (!run.Step(row, QStringLiteral("正在取消学生入库(%1)").arg(FieldText(list, "XM"))))
                return complete = false;
            // Another county's student left his county's roll with the entry: only a transfer
            // moves him back.
            if (FieldText(list, "SXM") == SysInfo.SXM)
                Open(sh::CancelEntry, &list);
            return true;
        });
    }
    if (complete)
        UiSeams::MessageDlg(QStringLiteral("操作成功！\r\n\r\n已取消入库选中的本县区学生入库并将之恢复到初始状态。"), CcUi::mtInformation,
                            QMessageBox::Yes);
}

void TZsShLqManForm::actTjBJExecute()
{
    cdsTjBJ.SetData(Open(sh::ByClass));
    if (TField* f = cdsTjBJ.FindField(QStringLiteral("LQBJMC")))
        f->SetDisplayLabel(QStringLiteral("班级名称"));
    if (TField* f = cdsTjBJ.FindField(QStringLiteral("COUNTS")))
        f->SetDisplayLabel(QStringLiteral("已录取新生数"));
    ShowRecords(&dsTjBJ, &cdsTjBJ, QStringLiteral("按新生班级统计人数(%1)").arg(GetLevel1Name()), QStringLiteral("关闭"));
}

void TZsShLqManForm::actTjSXExecute()
{
    cdsTjSX.SetData(Open(sh::BySourceCounty));
    if (TField* f = cdsTjSX.FindField(QStringLiteral("COUNTS")))
        f->SetDisplayLabel(QStringLiteral("已录取新生数"));
    ShowRecords(&dsTjSX, &cdsTjSX, QStringLiteral("按毕业生来源统计人数(%1)").arg(GetLevel1Name()), QStringLiteral("关闭"));
}

void TZsShLqManForm::actReturnExecute()
{
    SetCurNode(nullptr);
    TargetPage = 0;
    SwitchPage();
}
