/*
 * Moves students between a list of those not registered in a teaching class and a list of those
 * registered, on the server first and then on the screen. ApplyNode takes the module codes from
 * the index node and calls Load, which fills both lists through OpenStudents. The user ticks rows,
 * and actInsertExecute or actDeleteExecute walks them, calling Update and then MoveStudent for a
 * row that may move. OpenStudents and Update read CurNode, so both work on the node chosen last.
 * ShowCounts ends a load or a run of moves and brings labels, read-only state and change logs in
 * line with the lists.
 */
#include "courses/KcXxkMFrm.h"

#include "core/CcClientDataSet.h"
#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/WaitCursor.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "courses/ShowErrorFrm.h"
#include "protocol/Modules.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/IndexHints.h"
#include "shell/PageDesc.h"
#include "shell/ShowRecordFrm.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

namespace xk = protocol::open_xs_xkc_xk;
namespace xku = protocol::open_xs_xkc_xk_update;

const QString kChooseModule = QStringLiteral("请先选择模块");

TDBGridEhVorendEx* StudentGrid(const char* name, TDataSource* source, QWidget* parent)
{
    auto* grid = new TDBGridEhVorendEx(parent);
    grid->setObjectName(QLatin1String(name));
    teqa::buildColumns(grid, {teqa::tickColumn(), {"BNBH", "编号"}, {"XM", "姓名"}, {"XBLook", "性别"}});
    grid->ColumnsChanged();
    grid->SetDataSource(source);
    grid->Loaded();
    // Rows are selected whole and several at once: Shift with a release inverts their ticks.
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->OnGetCellParams = [](TDBGridEh& g, int row, int, TCellParamsEh& params) {
        if (g.selectionModel()->isRowSelected(row, QModelIndex()))
            params.Background = g.palette().color(QPalette::Highlight).lighter(170);
    };
    return grid;
}

// Calls AOnRelease when the mouse is released over the grid's cells with Shift held.
class ShiftReleaseFilter : public QObject {
public:
    // The grid is the filter's parent and deletes it, so the caller keeps no pointer. Mouse events
    // over the cells go to the viewport, not to the grid itself, which is why the filter is
    // installed there.
    ShiftReleaseFilter(TDBGridEhVorendEx* AGrid, std::function<void()> AOnRelease)
        : QObject(AGrid), m_onRelease(std::move(AOnRelease))
    {
        AGrid->viewport()->installEventFilter(this);
    }
    // The type is tested before the cast, since other events are no QMouseEvent. False is returned
    // in every case, so the grid still handles the release itself.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ShiftModifier))
            UiSeams::Guard(m_onRelease);
        return false;
    }

private:
    std::function<void()> m_onRelease;
};

} // namespace

// cdsXB is created in the initialiser list because the body already hands it to addLookup. It is
// declared ahead of both lists, so it is also destroyed after the datasets that look things up in
// it.
TKcXxkManForm::TKcXxkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet), cdsXB(NewCodeTableDataSet(QStringLiteral("XB")))
{
    TakesHandOver(KcData);
    UsesIndex = true;
    // Every node reaches ApplyNode, which loads at an administrative class (level 4).
    DataLevels = nlSchool;
    TableName = QStringLiteral("XS_XKC_XK");
    for (TClientDataSet* ds : {&cdsXxkSrc2, &cdsXxkDst2})
        teqa::addLookup(*ds, "XBLook", "XBM", cdsXB.get(), "XBM", "XBSM", 10);
    // Every move is the server's at once: nothing is left to save or cancel.
    for (QAction* a : {actSave, actCancel, actClose})
        EnableWhen(a, [] { return false; });
    HideBaseActions({actSave, actCancel, actClose});
    actInsert->setText(QStringLiteral("选课->"));
    actDelete->setText(QStringLiteral("<-取消选课"));
    lblInfo->setText(QStringLiteral("提示: 操作前请先在左边索引栏里选择班级。"));

    const auto lists = [this] { return cdsXxkSrc2.Active() && cdsXxkDst2.Active(); };
    EnableWhen(actInsert, [this, lists] { return lists() && !cdsXxkSrc2.IsEmpty(); });
    EnableWhen(actDelete, [this, lists] { return lists() && !cdsXxkDst2.IsEmpty(); });
    actShowAll = AddPageAction(QStringLiteral("查看所有已选"), QStringLiteral("查看所有已选课的学生"), &TKcXxkManForm::actShowAllExecute,
                               [this] { return CurNode.Level == 4; });
    QAction* actReturn = AddReturnAction();

    // Builds one side of the page and hands its widgets and actions back through the reference
    // parameters. The lambdas inside capture ds by value, as they are run after side has returned.
    const auto side = [this](const char* caption, QLabel*& count, QLabel*& module, TDBGridEhVorendEx*& grid, const char* gridName,
                             TDataSource* source, TClientDataSet* ds, QAction*& select, QAction*& unselect) {
        auto* box = new QVBoxLayout;
        auto* header = new QHBoxLayout;
        auto* title = new QLabel(U(caption), pnlMain);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        count = new QLabel(QStringLiteral("0"), pnlMain);
        module = new QLabel(kChooseModule, pnlMain);
        header->addWidget(title);
        header->addSpacing(12);
        header->addWidget(new QLabel(QStringLiteral("人数:"), pnlMain));
        header->addWidget(count);
        header->addSpacing(12);
        header->addWidget(new QLabel(QStringLiteral("模块:"), pnlMain));
        header->addWidget(module, 1);
        box->addLayout(header);
        grid = StudentGrid(gridName, source, pnlMain);
        box->addWidget(grid, 1);
        // Each list's ticks are set while that list has rows.
        auto* ticks = new QHBoxLayout;
        const auto filled = [ds] { return teqa::hasRows(*ds); };
        select = AddPageAction(QStringLiteral("全选"), QString(), [ds] { TickAll(*ds, true); }, filled, InRow(ticks, pnlMain));
        unselect = AddPageAction(QStringLiteral("全不选"), QString(), [ds] { TickAll(*ds, false); }, filled, InRow(ticks, pnlMain));
        ticks->addStretch(1);
        box->addLayout(ticks);
        return box;
    };
    auto* row = new QHBoxLayout;
    row->addLayout(side("未选课学生", lblSrcCount, lblSrcMK, dbgSrc, "dbgSrc", &dsXxkSrc2, &cdsXxkSrc2, actSelectXS, actUnSelectXS), 1);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    // The moves' buttons stand between the lists; the button bar's own no longer follow them.
    for (QAction* a : {actInsert, actDelete, actReturn, actShowAll})
        middle->addWidget(ActionButton(a, pnlMain));
    for (const auto& [action, button] : {std::pair{actInsert, bbtnInsert}, {actDelete, bbtnDelete}}) {
        QObject::disconnect(action, nullptr, button, nullptr);
        button->hide();
    }
    middle->addStretch(1);
    row->addLayout(middle);
    row->addLayout(side("已选课学生", lblDstCount, lblDstMK, dbgDst, "dbgDst", &dsXxkDst2, &cdsXxkDst2, actSelectKC, actUnSelectKC), 1);
    pnlMain->layout()->addItem(row);
    for (TDBGridEhVorendEx* grid : {dbgSrc, dbgDst})
        new ShiftReleaseFilter(grid, [this, grid] { InvertSelectedTicks(grid); });
}

void TKcXxkManForm::InvertSelectedTicks(TDBGridEhVorendEx* AGrid)
{
    TClientDataSet* ds = AGrid->DataSet();
    if (!ds || !teqa::hasRows(*ds))
        return;
    // The row numbers are collected before the loop, since moving the current record and posting
    // may change the selection that is being read.
    QList<int> rows;
    for (const QModelIndex& index : AGrid->selectionModel()->selectedRows())
        rows << index.row();
    // Grid rows count from 0 and record numbers from 1, so row 0 is record 1. The current record
    // is kept here and put back at the end, because the loop moves it.
    const int position = ds->RecNo();
    for (int row : rows) {
        ds->SetRecNo(row + 1);
        ds->Edit();
        SetTicked(*ds, !Ticked(*ds));
        ds->Post();
    }
    ds->SetRecNo(position);
}

// The grids are children of pnlMain and the datasets are members here, so the datasets are
// destroyed first. Taking the data sources away beforehand keeps the grids and the base class from
// holding pointers to destroyed objects.
TKcXxkManForm::~TKcXxkManForm()
{
    for (TDBGridEhVorendEx* grid : {dbgSrc, dbgDst})
        grid->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

// The code table is loaded before the base class opens the page, so XBLook can find its texts from
// the first list on. Without MBDataModule the page opens all the same, with the table not loaded.
void TKcXxkManForm::AfterOpen()
{
    if (MBDataModule)
        MBDataModule->LoadCodeTable(*cdsXB, QStringLiteral("XB"));
    TManBaseNormalForm::AfterOpen();
}

// AOp chooses the question: one of the lists, or with HasRecords the state of the one student AXh.
// The module codes come from ApplyNode; the year and term are those of SysInfo.
QByteArray TKcXxkManForm::OpenStudents(int AOp, const QString& AXh)
{
    return teqa::openProc(xk::Proc, AOp,
                          protocol::Values<xk::Proc>{{"school", CurNode.Level1Code}, {"class", CurNode.Level4Code},
                                                     {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"part", Part}, {"XKM", Xkm},
                                                     {"MKM", Mkm}, {"XH", AXh}, {"jxb", CurNode.Level3Code}});
}

// SuppressWarning lives on from one run of actDeleteExecute to the next; this is where the warning
// is allowed again.
void TKcXxkManForm::CloseForHandOver()
{
    SetDataSource(&dsXxkDst2);
    cdsXxkSrc2.Close();
    cdsXxkDst2.Close();
    lblSrcMK->setText(kChooseModule);
    lblDstMK->setText(kChooseModule);
    SuppressWarning = false;
}

void TKcXxkManForm::ApplyNode()
{
    if (CurNode.Level == 4) {
        // The code is cut at fixed places: "ABCDEF-01" gives Xkm "ABC", Mkm "DEF" and Part "01",
        // and the character at index 6 is dropped. A shorter code gives shorter or empty parts,
        // not an error. All three are set before Load, whose queries send them.
        Xkm = CurNode.Level2Code.left(3);
        Mkm = CurNode.Level2Code.mid(3, 3);
        Part = CurNode.Level2Code.mid(7, 2);
        Load();
        SetPanelCaption(QStringLiteral("%1(%2 -> %3)").arg(KcData.Caption, CurNode.Level3Name, CurNode.Level4Name));
    } else {
        cdsXxkSrc2.Close();
        cdsXxkDst2.Close();
        SetPanelCaption(KcData.Caption);
        ShowCounts();
    }
    const QString module = CurNode.Level >= 3 ? CurNode.Level2Name : QStringLiteral("请先选择班级");
    lblSrcMK->setText(module);
    lblDstMK->setText(module);
    HintNoElectiveModules(CurNode.Level, CurNode.Level1Name, ShowModuleHint);
    SetLoadedNode(&CurNode);
    ShowDataSetState(&cdsXxkDst2);
}

void TKcXxkManForm::Load()
{
    // The grids are switched on again and the counts refreshed in a destructor, so this also
    // happens when a query throws; otherwise the lists would stay disabled.
    struct Enable {
        TKcXxkManForm* Page;
        ~Enable()
        {
            Page->dbgSrc->setEnabled(true);
            Page->dbgDst->setEnabled(true);
            Page->ShowCounts();
        }
    } enable{this};
    dbgSrc->setEnabled(false);
    dbgDst->setEnabled(false);
    cdsXxkSrc2.SetData(OpenStudents(xk::Unregistered));
    cdsXxkDst2.SetData(OpenStudents(xk::Registered));
    SetDataSource(&dsXxkDst2);
}

void TKcXxkManForm::ShowCounts()
{
    lblSrcCount->setText(QString::number(cdsXxkSrc2.Active() ? cdsXxkSrc2.RecordCount() : 0));
    lblDstCount->setText(QString::number(cdsXxkDst2.Active() ? cdsXxkDst2.RecordCount() : 0));
    dbgSrc->SetReadOnly(!teqa::hasRows(cdsXxkSrc2));
    dbgDst->SetReadOnly(!teqa::hasRows(cdsXxkDst2));
    // The moves are the server's already: nothing is left to save.
    for (TClientDataSet* ds : {&cdsXxkSrc2, &cdsXxkDst2})
        if (ds->Active())
            ds->MergeChangeLog();
    if (cdsXxkDst2.Active())
        ShowBrowseState(&cdsXxkDst2);
}

// The copy is posted before the original is deleted, since its values are read from AFrom's
// current row. XBLook is not copied: it follows from XBM. Deleting makes the next row current, and
// the callers' loops rely on that.
void TKcXxkManForm::MoveStudent(TClientDataSet& AFrom, TClientDataSet& ATo)
{
    ATo.Append();
    CopySelectedFields(AFrom, ATo, {QStringLiteral("XH"), QStringLiteral("XM"), QStringLiteral("BNBH"), QStringLiteral("XBM")});
    SetTicked(ATo, false);
    ATo.Post();
    AFrom.Delete();
}

// The callers run this before MoveStudent, so an exception here leaves the student in the list he
// was in.
void TKcXxkManForm::Update(int AOp, const QString& AXh)
{
    teqa::execProc(xku::Proc, AOp, protocol::Values<xku::Proc>{{"XH", AXh}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                               {"jxb", CurNode.Level3Code}, {"jxbName", CurNode.Level3Name},
                                                               {"name", SysInfo.UserName}, {"date", SysInfo.ServerDate}});
}

void TKcXxkManForm::actInsertExecute()
{
    RequireSelection(cdsXxkSrc2, QStringLiteral("请先选中左边学生！"));
    // However the loop ends, what moved so far stays moved and the lists show it.
    TProgressRun run(cdsXxkSrc2.RecordCount(), false, [this] {
        cdsXxkSrc2.First();
        cdsXxkDst2.Last();
        ShowCounts();
        UpdateActions();
    });
    teqa::WaitCursor busy;
    cdsXxkSrc2.First();
    // Next is called for unticked rows only. A moved row is deleted, which brings the following
    // one up: with A and B ticked and C not, A goes, B is current and goes, then C is passed over
    // and the end is reached. A Next after a move would skip B.
    while (!cdsXxkSrc2.Eof()) {
        if (!Ticked(cdsXxkSrc2)) {
            cdsXxkSrc2.Next();
            continue;
        }
        ProgressForm->ProgressStep(cdsXxkSrc2.RecNo(), QStringLiteral("正在设置%1同学的教师选择...").arg(FieldText(cdsXxkSrc2, "XM")));
        Update(xku::Register, FieldText(cdsXxkSrc2, "XH"));
        MoveStudent(cdsXxkSrc2, cdsXxkDst2);
    }
}

void TKcXxkManForm::actDeleteExecute()
{
    RequireSelection(cdsXxkDst2, QStringLiteral("请先选中右边学生！"));
    if (UiSeams::MessageDlg(QStringLiteral("确实要取消所选中学生的任课教师设置吗? 取消任课教师设置后将同时取消教学班设置。如果学生已录入成绩，则无法取消选择。"),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    TProgressRun run(cdsXxkDst2.RecordCount(), false, [this] {
        ShowCounts();
        UpdateActions();
    });
    teqa::WaitCursor busy;
    cdsXxkDst2.First();
    while (!cdsXxkDst2.Eof()) {
        if (!Ticked(cdsXxkDst2)) {
            cdsXxkDst2.Next();
            continue;
        }
        const QString xh = FieldText(cdsXxkDst2, "XH"), name = FieldText(cdsXxkDst2, "XM");
        TClientDataSet records;
        // Asked afresh for each ticked student right before cancelling. The first field of the
        // answer is compared with "是", and any other text lets the cancellation go on.
        records.SetData(OpenStudents(xk::HasRecords, xh));
        if (records.Fields(0)->AsString() == QStringLiteral("是")) {
            // He keeps his registration; the others go on.
            ShowWarningOnce(QStringLiteral("学生%1已录入%2模块的成绩(修习记录)，无法取消选课！是否继续?").arg(name, CurNode.Level2Name), SuppressWarning);
            // This row stays, so the loop has to step on by itself; without Next it would meet the
            // same student forever.
            cdsXxkDst2.Next();
            continue;
        }
        ProgressForm->ProgressStep(cdsXxkDst2.RecNo(), QStringLiteral("正在取消学生%1的选课...").arg(name));
        Update(xku::Cancel, xh);
        MoveStudent(cdsXxkDst2, cdsXxkSrc2);
    }
}

void TKcXxkManForm::actShowAllExecute()
{
    cdsXKXS.SetData(OpenStudents(xk::AllRegistered));
    for (const auto& [field, label] : {std::pair{"BJMC", "班级名称"}, {"BNBH", "班内编号"}, {"XM", "姓名"}, {"XBSM", "性别"}, {"SFZ", "学籍主号"},
                                        {"XJFH", "学籍辅号"}})
        cdsXKXS.FieldByName(QLatin1String(field))->SetDisplayLabel(U(label));
    ShowRecords(&dsXKXS, &cdsXKXS, QStringLiteral("'%1'教学班的所有学生").arg(CurNode.Level3Name), QStringLiteral("关闭"));
}
