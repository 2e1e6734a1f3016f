/*
 * Sets which approval levels a school grade needs, with change kinds on the first tab and transfer
 * kinds on the second. Both tabs share the base class's editing and saving, so a tab change has to
 * swap TableName and the data source before ApplyNode loads the rows. Transfers tells the other
 * methods which tab is current, and LoadNode keeps just that tab's set open. The user ticks single
 * cells or fills a whole column through SetLevel, and a copy works on the settings already saved.
 */
#include "admin/ConfigYdMFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "protocol/Admin.h"
#include "protocol/Values.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

using teqa::ffHidden;
using teqa::ffLookup;
using teqa::ffReadOnly;
namespace yd = protocol::open_sys_yd_sp_fzxzx;

const teqa::PageDesc kLevels = {
    .DataSet = "cdsSysYdSP_FZX",
    .TableName = "SYS_YD_SP_FZX",
    .Fields = {{"XXDM", "学校代码", ftString, protocol::kSchoolCodeWidth, ffHidden | ffReadOnly},
               {"YDM", "变更类型码", ftString, 2, ffHidden | ffReadOnly},
               {"YDLook", "学籍变更类型", ftString, 20, ffLookup, -1, "YD"},
               {"NJM", "年级码", ftString, 2, ffHidden},
               {"SFZXXX", "需要中心学校审核(批)", ftString, 2},
               {"SFJYJ", "需要县区教育局审核(批)", ftString, 2},
               {"SFDSJYJ", "需要地市教育局审核(批)", ftString, 2, ffReadOnly},
               {"LRR", "录入人", ftString, 30, ffReadOnly},
               {"LRRQ", "录入日期", ftDate, 10, ffReadOnly}},
    .Columns = {{"YDLook"}, {"SFZXXX"}, {"SFJYJ"}, {"SFDSJYJ"}, {"LRR"}, {"LRRQ"}},
    .IndexLevels = {101, 201, 318, 0, 0},
    .Info = "提示: 在设置前请先在左边索引栏选择需要设置审批权限的年级。",
};

const QStringList kLevelColumns{QStringLiteral("SFZXXX"), QStringLiteral("SFJYJ"), QStringLiteral("SFDSJYJ")};

// Used for both grids, so the two tabs tick and lock the same three columns alike. A tick stores
// 是, an empty box 否, and SFDSJYJ can be seen but not changed.
void ShowLevelsAsChecks(TDBGridEh* grid)
{
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        TColumnEh* c = grid->Column(i);
        if (kLevelColumns.contains(c->FieldName)) {
            c->CheckKeys = {QStringLiteral("是"), QStringLiteral("否")};
            c->ReadOnly = c->FieldName == QLatin1String("SFDSJYJ");
            c->Width = 150; // room for the caption
        }
    }
    grid->ColumnsChanged();
}

} // namespace

TConfigYdManForm::TConfigYdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kLevels), cdsSysYdSP_FZX(*DescribedData())
{
    UsesIndex = true;
    DataLevels = nlClass; // a grade under a school
    pnlData->hide();
    // The server supplies the rows, so adding and deleting are taken off the page and kept
    // disabled.
    HideBaseActions({actInsert, actDelete}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete}, [] { return false; });
    pgcMain->setTabText(0, QStringLiteral("非转学审批设置"));
    tabZX = AddSheet(pgcMain, "tabZX", QStringLiteral("转学审批设置"));
    dsSysYdSP_ZX.SetDataSet(&cdsSysYdSP_ZX);
    // The grid's ZXLXLook text is found by matching ZXLXM in cdsMbZXLX, which DatumTaken fills.
    teqa::addLookup(cdsSysYdSP_ZX, "ZXLXLook", "ZXLXM", &cdsMbZXLX, "ZXLXM", "ZXLXSM", 20);
    // The transfer kind is the row's key: only the levels the bureau decides take input.
    dbgZXResult = teqa::newListGrid("dbgZXResult", {{"ZXLXLook", "转学类型"},
                                                    {"SFZXXX", "需要中心学校审核(批)", -1, teqa::ColumnKind::Editable},
                                                    {"SFJYJ", "需要县区教育局审核(批)", -1, teqa::ColumnKind::Editable},
                                                    {"SFDSJYJ", "需要地市教育局审核(批)"},
                                                    {"LRR", "录入人"},
                                                    {"LRRQ", "录入日期"}},
                                    &dsSysYdSP_ZX);
    // The grid is created without a parent; tabZX takes ownership of it here.
    dbgZXResult->setParent(tabZX);
    tabZX->layout()->addWidget(dbgZXResult);
    ShowLevelsAsChecks(dbgResult);
    ShowLevelsAsChecks(dbgZXResult);

    const auto level2 = [this] { return CurNode.Level == 2; };
    // EditDataSet is tested before it is used, and SetLevel relies on this condition when it uses
    // the pointer without a test of its own.
    const auto filled = [this, level2] { return level2() && EditDataSet() && teqa::hasRows(*EditDataSet()); };
    actSetAll = AddPageAction(QStringLiteral("全选"), QString(), &TConfigYdManForm::actSetAllExecute, filled, OnFuncPanel);
    actSelNo = AddPageAction(QStringLiteral("全不选"), QString(), &TConfigYdManForm::actSelNoExecute, filled, OnFuncPanel);
    actCopy = AddPageAction(QStringLiteral("复制"), QStringLiteral("将当前年级设置复制到其他年级"), &TConfigYdManForm::actCopyExecute,
                            [this, level2] { return level2() && !IsModified() && yd::CopiesLevels(SysInfo.UserType); },
                            OnFuncPanel);
    AddReturnAction();

    // A tab is left only when its changes are saved or dropped; the other tab then loads.
    connect(pgcMain, &QTabWidget::currentChanged, this, [this](int index) {
        // Setting the tab back below raises this signal again; the flag makes that inner call
        // return at once, without a second question.
        if (m_switching)
            return;
        UiSeams::Guard([this, index] {
            QString error;
            // The signal arrives after the tab has changed, so the tab being left is known only
            // from m_tab, and its text goes into the question.
            if (!AskSaveEx(pgcMain->tabText(m_tab), error)) {
                // A refusal without an error text needs no message; the page just returns to the
                // old tab.
                if (!error.isEmpty())
                    UiSeams::MessageDlg(error, CcUi::mtError, QMessageBox::Ok);
                m_switching = true;
                pgcMain->setCurrentIndex(m_tab);
                m_switching = false;
                return;
            }
            // From here the switch is final. Table name and data source have to fit the new tab
            // before ApplyNode runs, or its rows would be tied to the other tab's table.
            m_tab = index;
            TableName = index == 0 ? QStringLiteral("SYS_YD_SP_FZX") : QStringLiteral("SYS_YD_SP_ZX");
            SetDataSource(index == 0 ? DescribedSource() : &dsSysYdSP_ZX);
            ApplyNode();
        });
    });
}

bool TConfigYdManForm::Transfers() const { return pgcMain->currentIndex() == 1; }

void TConfigYdManForm::DatumTaken()
{
    cdsSysYdSP_ZX.Close();
    // The transfer kinds are loaded on the first hand-over and then kept, while the transfer rows
    // are closed each time.
    if (!cdsMbZXLX.Active())
        MBDataModule->LoadCodeTable(cdsMbZXLX, QStringLiteral("ZXLX"));
}

QString TConfigYdManForm::NodePanelCaption() const
{
    // The function's caption, then the school and grade of a grade node.
    return CurNode.Level == 2 ? NodeCaption + QStringLiteral("-") + CurNode.Level1Name + CurNode.Level2Name : NodeCaption;
}

void TConfigYdManForm::LoadNode()
{
    // The tab not shown holds no other grade's rows.
    (Transfers() ? cdsSysYdSP_FZX : cdsSysYdSP_ZX).Close();
    TClientDataSet& ds = Transfers() ? cdsSysYdSP_ZX : cdsSysYdSP_FZX;
    ds.SetData(teqa::openProc(yd::Proc, Transfers() ? yd::Transfers : yd::Kinds,
                              protocol::Values<yd::Proc>{{"school", CurNode.Level1Code}, {"grade", CurNode.Level2Code}}));
    // kLevels describes the first tab's fields only; the transfer set got its lookup field in the
    // constructor.
    if (!Transfers())
        teqa::applyFieldDesc(kLevels, ds);
    SetDataSource(Transfers() ? &dsSysYdSP_ZX : DescribedSource());
}

void TConfigYdManForm::UpdatePanelState()
{
    TClientDataSet* ds = EditDataSet();
    // Input is open only for a grade node with loaded rows. The whole main panel is locked
    // otherwise, which covers both tabs.
    SetContainerReadOnly(pnlMain, !ds || !ds->Active() || ds->IsEmpty() || CurNode.Level != 2, BtnFaceColor());
}

void TConfigYdManForm::SetLevel(const QString& AValue)
{
    // Each call fills one column in all rows, then passes the turn to the other. Starting from
    // true, a first 全选 sets SFZXXX to 是, a second sets SFJYJ, and a third returns to SFZXXX. Both
    // buttons share the turn, so 全不选 after one 全选 clears SFJYJ.
    SetFieldForAll(*EditDataSet(), CentralNext ? QStringLiteral("SFZXXX") : QStringLiteral("SFJYJ"), AValue);
    CentralNext = !CentralNext;
}

void TConfigYdManForm::actSetAllExecute() { SetLevel(QStringLiteral("是")); }

void TConfigYdManForm::actSelNoExecute() { SetLevel(QStringLiteral("否")); }

void TConfigYdManForm::actCopyExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要将%1%2的设置复制到其他学校相同年级?").arg(CurNode.Level1Name, CurNode.Level2Name),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Only the current tab's settings are copied. The server is given just the school and grade
    // and works from what is stored, which is why the action is disabled while changes are
    // pending.
    teqa::execProc(yd::Proc, Transfers() ? yd::CopyTransfers : yd::CopyKinds,
                   protocol::Values<yd::Proc>{{"school", CurNode.Level1Code}, {"grade", CurNode.Level2Code}});
    UiSeams::MessageDlg(QStringLiteral("操作成功!"), CcUi::mtInformation, QMessageBox::Ok);
}
