/*
 * Lets bureau and central school users approve or refuse pending student status changes, and look
 * through, filter, search and sort the lists of them. Ten lists, each with its own dataset, source
 * and grid, sit behind seven tabs, the first tab holding one list per school stage. Switching tabs
 * sets m_page, points the form's data source at the matching list and loads it if it is closed;
 * the other methods reach the shown list through CurrentData. RunDecisions posts each ticked row,
 * to the other county first when two counties are involved, and MigrateRow moves the student's
 * archive once the transfer is approved. After a run the affected lists are closed, so that their
 * next visit loads them again.
 */
#include "statuschange/YdSpMFrm.h"

#include "core/CcClientDataSet.h"
#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/FormMessages.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "exchange/XsInfoFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"
#include "shell/SortFrm.h"
#include "exchange/MoveStuFrm.h"
#include "statuschange/YdListUtils.h"
#include "statuschange/YdSpNoFrm.h"
#include "statuschange/YdSpSearchFrm.h"
#include "core/SystemFlags.h"
#include "protocol/StatusChange.h"
#include "protocol/Transfers.h"
#include "protocol/Values.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Source is built from the address of Data, so Data must be declared before it. Grid is a plain
// pointer because the widget belongs to its tab.
struct TYdSpManForm::TSpList {
    TClientDataSet Data;
    TDataSource Source{&Data};
    TDBGridEhVorendEx* Grid = nullptr;
    int Op = 0;
};

namespace {

const QString kSchoolUserRefused = QStringLiteral("学籍变更审核(批)只能由教育局和中心校用户使用，学校用户不能使用");
const QString kNoSelection = QStringLiteral("请先选中学生操作");
const QString kDone = QStringLiteral("审核(批)操作成功!");

// The page tabs (caption = hint) and their list's operation; page 0 holds the four stages.
const char* const kPages[] = {"待本局审批", "待中心校审批", "待对方县转学审批", "待地市审批", "已批准", "未批准", "查找"};
// The stage's position is also its list number, 0 to 3, and its tab index in pgcXXLX.
const char* const kStages[] = {"小学", "初中", "普高", "职高"};
// Indexed by list number, as are kGridNames and kDataNames; a new list needs its entry at the same
// place in all three.
const int kOps[] = {1, 2, 3, 4, 11, 12, 13, 14, 15, 22};
const char* const kGridNames[] = {"dbgXX", "dbgCZ", "dbgPG", "dbgZG", "dbgResult2",
                                  "dbgResult3", "dbgResult4", "dbgResult5", "dbgResult6", "dbgResult7"};
const char* const kDataNames[] = {"cdsSPXX", "cdsSPCZ", "cdsSPPG", "cdsSPZG", "cdsSPD2",
                                  "cdsSPD3", "cdsSPD4", "cdsSPY", "cdsSPW", "cdsSPS"};

using TCol = teqa::ColumnDesc;
// The columns of each kind of list.
const std::vector<TCol> kDecideColumns = {
    teqa::tickColumn(), {"ID", "序号"}, {"YDLook", "变更类型"}, {"XM", "申请学生"}, {"XXMC", "申请学校"},
    {"BJMC", "所在班级"}, {"HKSXLook", "户籍省县"}, {"YDSM", "变更原因"}, {"SFZ", "学籍主号"},
    {"SPLXLook", "审批状态"}, {"SQRQ", "申请日期"}, {"SQR", "申请人"}, {"BZ", "备注"}, {"XJFH", "原学籍辅号"},
    {"SPBZ", "审批意见"}};
const std::vector<TCol> kRefusedColumns = {
    {"ID", "序号"}, {"YDLook", "变更类型"}, {"XM", "申请学生"}, {"XXMC", "申请学校"}, {"BJMC", "所在班级"},
    {"HKSXLook", "户籍省县"}, {"YDSM", "变更原因"}, {"SFZ", "学籍主号"}, {"SPLXLook", "审批状态"},
    {"SPBZ", "不同意原因"}, {"SHRQ", "审批日期"}, {"SHR", "审批人"}, {"SQRQ", "申请日期"}, {"SQR", "申请人"},
    {"BZ", "备注"}, {"XJFH", "原学籍辅号"}};

// Derives a list's columns from the deciding set. The approved list loses the tick column and
// gains the approval date and approver right after the state, so 15 columns become 16. The search
// list also loses the tick and gets year and term just before the last column. The refused list
// has a set of its own.
std::vector<TCol> ColumnsOf(int list)
{
    std::vector<TCol> columns = kDecideColumns;
    if (list == TYdSpManForm::lsW)
        return kRefusedColumns;
    if (list > TYdSpManForm::lsD2)
        columns.erase(columns.begin()); // no ticking on the lists only viewed, the search's included
    if (list == TYdSpManForm::lsY) {
        auto at = std::find_if(columns.begin(), columns.end(), [](const TCol& c) { return qstrcmp(c.Field, "SPLXLook") == 0; });
        columns.insert(at + 1, {{"SHRQ", "审批日期"}, {"SHR", "审批人"}});
    }
    if (list == TYdSpManForm::lsS)
        columns.insert(columns.end() - 1, {{"XN", "学年"}, {"XQ", "学期"}});
    return columns;
}

// The leading columns stay frozen and the looked-up texts would take their field's full width:
// narrower widths leave the rest of a list room to scroll into view.
int ColumnWidth(const char* field)
{
    static const std::pair<const char*, int> widths[] = {{"ID", 50},        {"YDLook", 80},     {"XM", 80},
                                                         {"XXMC", 150},     {"HKSXLook", 120},  {"SPLXLook", 140}};
    for (const auto& [name, width] : widths)
        if (qstrcmp(name, field) == 0)
            return width;
    // Fields without an entry get -1 instead of a width.
    return -1;
}

// The lists that carry the tick field; the search list's grid only views it.
bool Ticks(int list) { return list <= TYdSpManForm::lsD2 || list == TYdSpManForm::lsS; }
// Grids of lists outside this range are made read-only, so a tick cannot be set there by hand.
bool Decides(int list) { return list <= TYdSpManForm::lsD2; }

bool ByBureau() { return SysInfo.IsBureauUser; }

// The hourglass while a list loads.
struct TWaitCursor {
    // Override cursors stack, so the nested use, when pgcMainChange reaches pgcXXLXChange, stays
    // balanced. The destructor also restores the cursor when loading throws.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TYdSpManForm::TYdSpManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet), cdsSPLX(NewCodeTableDataSet(QStringLiteral("SPLX"))),
      cdsMbSX(NewCodeTableDataSet(QStringLiteral("SX"))), cdsMbYD(NewCodeTableDataSet(QStringLiteral("YD"))),
      cdsSchools(std::make_unique<TClientDataSet>())
{
    setWindowTitle(QStringLiteral("学籍变更审核(批)"));
    // The base form's insert and delete actions serve as approve and refuse here, which is why
    // their handlers start RunDecisions instead of editing records.
    actInsert->setText(QStringLiteral("同意"));
    actInsert->setToolTip(QStringLiteral("通过审批(Ctrl+ A)"));
    actDelete->setText(QStringLiteral("不同意"));
    actDelete->setToolTip(QStringLiteral("不同意(Ctrl + D)"));
    HideBaseActions({actSave, actCancel});
    lblInfo->setText(QString());
    pnlData->hide();
    dbgResult->hide();

    const auto rows = [this] { return CurrentData() && !CurrentData()->IsEmpty(); };
    // A decision on the shown list is the user's when his level decides on it.
    const auto decides = [this, rows] {
        // A bureau user decides on the stage lists, and on page 1 just when RightJyjSpZxx is "是";
        // a central school user decides on page 1. The right is read in AfterOpen, so this must be
        // evaluated at each update and not once during construction.
        const bool may = (ByBureau() && m_page == 0) || (ByBureau() && m_page == 1 && RightJyjSpZxx == QStringLiteral("是"))
                         || (SysInfo.IsCentralSchool && m_page == 1);
        return rows() && may;
    };
    EnableWhen({actInsert, actDelete}, decides);
    EnableWhen({actSave, actCancel}, [] { return false; });
    actOrder = AddPageAction("排序", "", &TYdSpManForm::actOrderExecute, rows, OnFuncPanelNoFocus);
    actSearch = AddPageAction("查找", "", &TYdSpManForm::actSearchExecute, {}, OnFuncPanelNoFocus);
    actDetail = AddPageAction("查看学生", "学生详细信息", &TYdSpManForm::dbgResultDblClick, rows, OnFuncPanelNoFocus);
    actSelAll = AddPageAction("全选", "全部选择", &TYdSpManForm::actSelAllExecute, decides, OnFuncPanelNoFocus);
    actSelNo = AddPageAction("全不选", "", &TYdSpManForm::actSelNoExecute, decides, OnFuncPanelNoFocus);
    actLook = AddPageAction("搜索", "", &TYdSpManForm::actLookExecute, [this] { return CurrentData() != nullptr; });
    actDeleteNO = AddPageAction("删除", "删除审批没通过的记录", &TYdSpManForm::actDeleteNOExecute,
                                [this, rows] { return rows() && m_page == 5; });
    // Offered on page 2 for a transfer between counties whose state is "33333333", the value
    // RunDecisions also waits for before it moves an archive. It takes up a row whose decisions
    // are posted but whose migration did not finish.
    actContinueMove = AddPageAction("继续迁移", "迁移审批已完成的转学学生的档案", &TYdSpManForm::actContinueMoveExecute, [this] {
        TClientDataSet& waiting = List(lsD3);
        return m_page == 2 && waiting.Active() && !waiting.IsEmpty() && IsCrossCounty(waiting)
               && FieldText(waiting, "SPLXM") == QStringLiteral("33333333");
    });

    for (int i = 0; i < lsCount; ++i) {
        // Allocated on the heap so that the addresses given to the grid and the source stay the
        // same when the pointer moves into Lists.
        auto list = std::make_unique<TSpList>();
        list->Op = kOps[i];
        list->Data.SetName(QLatin1String(kDataNames[i]));
        teqa::addLookup(list->Data, "YDLook", "YDM", cdsMbYD.get(), "YDM", "YDSM");
        teqa::addLookup(list->Data, "HKSXLook", "HKSXM", cdsMbSX.get(), "SXM", "SXSM");
        teqa::addLookup(list->Data, "SPLXLook", "SPLXM", cdsSPLX.get(), "SPLXM", "SPLXSM");
        if (Ticks(i))
            AddTickField(list->Data);
        list->Grid = new TDBGridEhVorendEx;
        list->Grid->setObjectName(QLatin1String(kGridNames[i]));
        list->Grid->SetShowRecNo(true);
        std::vector<TCol> columns = ColumnsOf(i);
        for (TCol& c : columns)
            c.Width = ColumnWidth(c.Field);
        teqa::buildColumns(list->Grid, columns);
        list->Grid->SetFrozenCols(4);
        if (!Decides(i))
            list->Grid->SetReadOnly(true);
        list->Grid->SetDataSource(&list->Source);
        connect(list->Grid, &QAbstractItemView::doubleClicked, this, [this] { UiSeams::Guard([this] { dbgResultDblClick(); }); });
        Lists[size_t(i)] = std::move(list);
    }

    // A page's top panel: the change-kind filter, the name search, and on "未批准" the deletion.
    auto topPanel = [this](QWidget* sheet, int page) {
        auto* panel = new QWidget(sheet);
        auto* row = new QHBoxLayout(panel);
        row->addWidget(new QLabel(QStringLiteral("变更类型"), panel));
        cobSPD[size_t(page)] = new QComboBox(panel);
        // Object names follow two schemes: the combo of page 0 is "cobSPD" and that of page 1
        // "cobSPD2", while the name boxes count from "cedtXM0".
        cobSPD[size_t(page)]->setObjectName(page == 0 ? QStringLiteral("cobSPD") : QStringLiteral("cobSPD%1").arg(page + 1));
        cobSPD[size_t(page)]->setMinimumWidth(140);
        row->addWidget(cobSPD[size_t(page)]);
        // The activated signal comes from the user's choice and not from code, so filling the
        // combos in AfterOpen does not start a filter.
        connect(cobSPD[size_t(page)], qOverload<int>(&QComboBox::activated), this,
                [this, page] { UiSeams::Guard([this, page] { cobSPDSelect(page); }); });
        row->addWidget(new QLabel(QStringLiteral("学生姓名"), panel));
        cedtXM[size_t(page)] = new QLineEdit(panel);
        cedtXM[size_t(page)]->setObjectName(QStringLiteral("cedtXM%1").arg(page));
        row->addWidget(cedtXM[size_t(page)]);
        // One shared action is placed on every panel; actLookExecute picks the name box by m_page.
        PlaceButton(actLook, InRow(row));
        if (page == 5)
            PlaceButton(actDeleteNO, InRow(row));
        if (page == 2)
            PlaceButton(actContinueMove, InRow(row));
        row->addStretch(1);
        sheet->layout()->addWidget(panel);
    };

    pgcMain->setTabText(0, U(kPages[0]));
    // The tooltip keeps the bare caption. ShowListCount rebuilds the tab text from it, so it must
    // stay free of counts.
    pgcMain->setTabToolTip(0, U(kPages[0]));
    topPanel(tabMain, 0);
    pgcXXLX = new QTabWidget(tabMain);
    pgcXXLX->setObjectName(QStringLiteral("pgcXXLX"));
    for (int stage = 0; stage < 4; ++stage) {
        pgcXXLX->addTab(Grid(stage), U(kStages[stage]));
        pgcXXLX->setTabToolTip(stage, U(kStages[stage]));
    }
    tabMain->layout()->addWidget(pgcXXLX);
    for (int page = 1; page < 7; ++page) {
        QWidget* sheet = AddSheet(pgcMain, "tabSP", U(kPages[page]));
        pgcMain->setTabToolTip(page, U(kPages[page]));
        // The search page gets no panel, hence no combo or name box. Code that indexes cobSPD or
        // cedtXM has to rule out page 6 first.
        if (page < 6)
            topPanel(sheet, page);
        static_cast<QVBoxLayout*>(sheet->layout())->addWidget(Grid(lsD2 + page - 1), 1);
    }
    // Connected after the tabs are added, because adding the first tab to an empty tab widget
    // already emits currentChanged and would start a load during construction.
    connect(pgcMain, &QTabWidget::currentChanged, this, [this] { UiSeams::Guard([this] { pgcMainChange(); }); });
    connect(pgcXXLX, &QTabWidget::currentChanged, this, [this] { UiSeams::Guard([this] { pgcXXLXChange(); }); });
}

// Members are destroyed before the base class deletes its child widgets, so without this the grids
// would outlive the sources they point to.
TYdSpManForm::~TYdSpManForm()
{
    // The grids let go of their sources before the lists go.
    for (auto& list : Lists)
        if (list)
            list->Grid->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

TClientDataSet& TYdSpManForm::List(int AList) const { return Lists[size_t(AList)]->Data; }

TDBGridEhVorendEx* TYdSpManForm::Grid(int AList) const { return Lists[size_t(AList)]->Grid; }

// Maps the tabs to a list number: on page 0 the stage tab itself, otherwise counted on from lsD2.
// Page 1 gives lsD2 and page 4 gives lsD2 + 3, the approved list.
int TYdSpManForm::CurrentList() const { return m_page == 0 ? pgcXXLX->currentIndex() : lsD2 + m_page - 1; }

// Gives the dataset behind the form's data source, or nullptr while it is closed. Callers have to
// test for that, since lists are closed after each run of decisions.
TClientDataSet* TYdSpManForm::CurrentData() const
{
    TClientDataSet* ds = EditDataSet();
    return ds && ds->Active() ? ds : nullptr;
}

QByteArray TYdSpManForm::OpenSpData(int AOp, const QString& ACondition)
{
    // The operation number selects what the procedure does, always for the session's year and
    // term. Besides the lists this also carries the schools for the search dialog (21) and the
    // removal of a refused record (31), where the condition is the record's ID.
    return teqa::openProc(protocol::open_xs_yd_sp_tmp::Proc, AOp, {SysInfo.XN, SysInfo.XQ, ACondition});
}

// ---- Opening and the lists

void TYdSpManForm::AfterOpen()
{
    TNormalForm::AfterOpen();
    if (MBDataModule) {
        MBDataModule->LoadShownCodeTable(*cdsSPLX, QStringLiteral("SPLX"));
        MBDataModule->LoadShownCodeTable(*cdsMbSX, QStringLiteral("SX"));
        MBDataModule->LoadShownCodeTable(*cdsMbYD, QStringLiteral("YD"));
    }
    if (cdsMbYD->Active()) {
        // Adds an "全部" entry to the client's copy of the change kinds. Code "00" sorts it to the
        // top under the YDM index, and merging the change log keeps it from counting as an unsaved
        // edit.
        cdsMbYD->Append();
        cdsMbYD->FieldByName(QStringLiteral("YDM"))->SetAsString(QStringLiteral("00"));
        cdsMbYD->FieldByName(QStringLiteral("YDSM"))->SetAsString(QStringLiteral("全部"));
        cdsMbYD->Post();
        cdsMbYD->MergeChangeLog();
        cdsMbYD->SetIndexFieldNames(QStringLiteral("YDM"));
        for (QComboBox* combo : cobSPD) {
            combo->clear();
            // The shown text is the kind's name and the item's data its code, which cobSPDSelect
            // later puts into the filter.
            for (cdsMbYD->First(); !cdsMbYD->Eof(); cdsMbYD->Next())
                combo->addItem(FieldText(*cdsMbYD, "YDSM"), FieldText(*cdsMbYD, "YDM"));
            combo->setCurrentIndex(combo->findText(QStringLiteral("全部")));
        }
    }
    // Must be known before the column hiding below and before the first UpdateActions, as both
    // depend on it.
    RightJyjSpZxx = protocol::FlagText(teqa::systemFlag(protocol::SystemSetting::BureauDecidesCentralSchools));
    // The ticking column only where the user may decide.
    auto hideSelect = [this](int list) {
        TDBGridEhVorendEx* grid = Grid(list);
        for (int c = 0; c < grid->ColumnCount(); ++c)
            if (grid->Column(c)->FieldName.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0) {
                grid->Column(c)->Visible = false;
                grid->ColumnsChanged();
                break;
            }
    };
    // A central school user does not decide on the stage lists, and a bureau user without the
    // right does not decide on page 1. The columns hidden here must agree with the conditions that
    // enable the decision actions in the constructor.
    if (SysInfo.IsCentralSchool)
        for (int stage = lsXX; stage <= lsZG; ++stage)
            hideSelect(stage);
    if (ByBureau() && RightJyjSpZxx != QStringLiteral("是"))
        hideSelect(lsD2);
    SetPanelCaption(NodeCaption);
    UsesIndex = false;
    SendToMainWindow(WM_FORM_READY);

    // Signals are blocked so that choosing the start page does not load by itself. The explicit
    // call below then loads exactly once, even if the index did not change and no signal would
    // have come.
    pgcMain->blockSignals(true);
    pgcXXLX->setCurrentIndex(lsXX);
    pgcMain->setTabVisible(6, false);
    pgcMain->setCurrentIndex(SysInfo.IsCentralSchool ? 1 : 0);
    pgcMain->blockSignals(false);
    UiSeams::Guard([this] { pgcMainChange(); });
}

// Makes the selected tab the current page. m_page is set first because CurrentList, the load and
// the action states all read it.
void TYdSpManForm::pgcMainChange()
{
    TWaitCursor wait;
    m_page = pgcMain->currentIndex();
    if (m_page > 0) {
        // The source must be switched before loading, since LoadData clears ticks and applies the
        // filter through CurrentData. A list that is still open is shown again without a new
        // request.
        SetDataSource(&Lists[size_t(CurrentList())]->Source);
        if (!List(CurrentList()).Active())
            LoadData(nullptr);
    } else {
        LoadData(nullptr);
    }
    ShowListCount();
    ShowDataSetState(CurrentData());
    UpdateActions();
}

void TYdSpManForm::pgcXXLXChange()
{
    // The stage tabs matter just while the first page is shown; the main tab change calls this
    // again on return.
    if (m_page != 0)
        return;
    TWaitCursor wait;
    const int stage = pgcXXLX->currentIndex();
    SetDataSource(&Lists[size_t(stage)]->Source);
    if (!List(stage).Active()) {
        List(stage).SetData(OpenSpData(kOps[stage]));
        ClearSelection();
    }
    ShowListCount();
    // The four stages share one combo, so the chosen kind has to be applied again to the list now
    // in view.
    cobSPDSelect(0);
    ShowDataSetState(CurrentData());
    UpdateActions();
}

// Loads the current page and refuses school users before any request is sent. Page 0 hands over to
// pgcXXLXChange, which keeps a stage list that is already open; pages 1 to 5 are fetched anew.
// Page 6 is left alone because actSearchExecute fills it.
void TYdSpManForm::LoadData(const TNaviNode*)
{
    if (SysInfo.IsSchoolUser)
        throw AppError(kSchoolUserRefused);
    if (m_page == 0) {
        pgcXXLXChange();
        return;
    }
    if (m_page == 6)
        return;
    const int list = CurrentList();
    List(list).SetData(OpenSpData(kOps[list]));
    // Of the lists on pages 1 to 5 this is the one with a tick field.
    if (list == lsD2)
        ClearSelection();
    cobSPDSelect(m_page);
}

// Unticks the rows, returns to the first one and merges the change log, so that the ticks do not
// remain as pending changes. Lists without a SELECT field are skipped.
void TYdSpManForm::ClearSelection()
{
    TClientDataSet* ds = CurrentData();
    if (!ds || !ds->FindField(QStringLiteral("SELECT")))
        return;
    TickAll(*ds, false);
    ds->First();
    ds->MergeChangeLog();
}

// Writes the count into the tab, such as "小学(12)", or 0 while the list is closed. Starting from
// the tooltip replaces the old count instead of adding another.
void TYdSpManForm::ShowListCount()
{
    TClientDataSet* ds = CurrentData();
    const int count = ds ? ds->RecordCount() : 0;
    if (m_page == 0) {
        const int stage = pgcXXLX->currentIndex();
        pgcXXLX->setTabText(stage, QStringLiteral("%1(%2)").arg(pgcXXLX->tabToolTip(stage)).arg(count));
    } else {
        pgcMain->setTabText(m_page, QStringLiteral("%1(%2)").arg(pgcMain->tabToolTip(m_page)).arg(count));
    }
}

// Closes the lists a decision on APage may have made stale, as a closed list is loaded again when
// its tab is opened. After page 0 the four stages stay open and lsD2 goes; after page 1 it is the
// reverse. The search list is left open.
void TYdSpManForm::CloseOtherLists(int APage)
{
    if (APage == 0)
        List(lsD2).Close();
    if (APage == 1)
        for (int stage = lsXX; stage <= lsZG; ++stage)
            List(stage).Close();
    for (int list = lsD3; list <= lsW; ++list)
        List(list).Close();
}

void TYdSpManForm::DataSetBeforePost(TClientDataSet&)
{
    // A tick is no record change: nothing to stamp or check.
}

void TYdSpManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // The lists never grow on the client.
    if (FieldText(DataSet, "GUID_ID").isEmpty())
        DataSet.Cancel();
}

// ---- Decisions

void TYdSpManForm::PostLocalDecision(int ADecision, TClientDataSet& ARow, const QString& AOpinion)
{
    // ADecision is passed as the procedure's operation, so approving and refusing send the same
    // set of values. AOpinion is empty for an approval.
    teqa::execProc(protocol::open_xs_yd_sp_tmp_upate_local::Proc, ADecision,
                   protocol::Values<protocol::open_xs_yd_sp_tmp_upate_local::Proc>{
                       {"GUID_ID", FieldText(ARow, "GUID_ID")}, {"YDM", FieldText(ARow, "YDM")},
                       {"SPLXM", FieldText(ARow, "SPLXM")}, {"YSXM", FieldText(ARow, "YSXM")},
                       {"YXXDM", FieldText(ARow, "YXXDM")}, {"XSXM", FieldText(ARow, "XSXM")},
                       {"XXXDM", FieldText(ARow, "XXXDM")}, {"user", SysInfo.UserName}, {"date", SysInfo.ServerDate},
                       {"opinion", AOpinion}});
}

// Kinds that need a decision in the other county as well as here. This is not the set
// dbgResultDblClick tests, which has "23" in place of "04".
bool TYdSpManForm::IsCrossCounty(TClientDataSet& ARow)
{
    const QString ydm = FieldText(ARow, "YDM");
    return ydm == QStringLiteral("22") || ydm == QStringLiteral("04");
}

QString TYdSpManForm::OtherCountyAddress(TClientDataSet& ARow) const
{
    const QString ysxm = FieldText(ARow, "YSXM");
    QString address;
    // The other county is whichever of YSXM and XSXM is not the signed-in one. Signed in as A, a
    // row from A to B gives B, and a row from C to A gives C.
    MBDataModule->RemoteBureauAddress(ysxm != SysInfo.SXM ? ysxm : FieldText(ARow, "XSXM"), address);
    return address;
}

// Sends the decision to the other county's server and returns the first value of its answer, the
// state that RunDecisions compares with "33333333". An empty answer yields an empty string, so no
// migration follows.
QString TYdSpManForm::PostOtherCountyDecision(int ADecision, TClientDataSet& ARow, const QString& AOpinion)
{
    const QString ysxm = FieldText(ARow, "YSXM");
    const QString other = ysxm != SysInfo.SXM ? ysxm : FieldText(ARow, "XSXM");
    return teqa::execProc(protocol::open_xs_yd_sp_tmp_upate_outxian::Proc, ADecision,
                          protocol::Values<protocol::open_xs_yd_sp_tmp_upate_outxian::Proc>{
                              {"servercounty", other}, {"XN", FieldText(ARow, "XN")}, {"XQ", FieldText(ARow, "XQ")},
                              {"GUID_ID", FieldText(ARow, "GUID_ID")}, {"YDM", FieldText(ARow, "YDM")},
                              {"SPLXM", FieldText(ARow, "SPLXM")}, {"YSXM", ysxm}, {"YXXDM", FieldText(ARow, "YXXDM")},
                              {"XSXM", FieldText(ARow, "XSXM")}, {"XXXDM", FieldText(ARow, "XXXDM")}, {"user", SysInfo.UserName},
                              {"date", SysInfo.ServerDate}, {"opinion", AOpinion}},
                          OtherCountyAddress(ARow))
        .value(0);
}

void TYdSpManForm::MarkArchiveMoved(TClientDataSet& ARow, const QString& AAddress)
{
    // Runs on the server at AAddress, with an empty address standing for the signed-in county.
    // MigrateRow calls it once for each side of the transfer.
    teqa::execProc(protocol::open_xs_yd_zx_update_sn_move::Proc, protocol::open_xs_yd_zx_update_sn_move::ByApproval,
                   protocol::Values<protocol::open_xs_yd_zx_update_sn_move::Proc>{
                       {"unitname", SchoolInfo.XXMC}, {"user", SysInfo.UserName}, {"date", SysInfo.ServerDate},
                       {"XN", SysInfo.XN}, {"XQ", SysInfo.XQ}, {"SPLXM", FieldText(ARow, "SPLXM")},
                       {"GUID_ID", FieldText(ARow, "GUID_ID")}},
                   AAddress);
}

// Moves one student's archive from the YSXM county to the XSXM county and then closes the transfer
// on both sides. ANotWait is passed by reference so that a choice made in the dialog carries over
// to the next row of the same run.
void TYdSpManForm::MigrateRow(TClientDataSet& ARow, bool& ANotWait)
{
    // The signed-in county is reached with an empty address.
    const auto address = [](const QString& county) {
        QString a;
        if (county != SysInfo.SXM)
            MBDataModule->RemoteBureauAddress(county, a);
        return a;
    };
    const QString source = address(FieldText(ARow, "YSXM")), target = address(FieldText(ARow, "XSXM"));
    // The run's own progress display gives way to the migration dialog and is started again
    // afterwards.
    if (ProgressForm)
        ProgressForm->ProgressHide();
    int total = 0, saved = 0;
    // Anything but acceptance throws, so neither side is marked as moved and the caller does not
    // delete the row.
    if (ShowMoveStuForm(QStringLiteral("正在进行学生档案迁移(%1)...").arg(FieldText(ARow, "XM")), FieldText(ARow, "XH"), source, target,
                        FieldText(ARow, "YSXM"), FieldText(ARow, "XSXM"), 1, 1, total, saved, ANotWait)
        != QDialog::Accepted)
        throw AppError(QStringLiteral("数据迁移未完成！"));
    if (ProgressForm)
        ProgressForm->ProgressStart(ARow.RecordCount(), false);
    // The sending side closes first: once it has, its archive went whole, so a completion stopped
    // between the two closes resumes without moving anything again.
    const bool sendingHere = FieldText(ARow, "YSXM") == SysInfo.SXM;
    // With the signed-in county sending, the first call goes to the own server and the second to
    // the other one; when receiving, the addresses swap. Either way the sender comes first.
    MarkArchiveMoved(ARow, sendingHere ? QString() : OtherCountyAddress(ARow));
    MarkArchiveMoved(ARow, sendingHere ? OtherCountyAddress(ARow) : QString());
}

void TYdSpManForm::actContinueMoveExecute()
{
    TClientDataSet& ds = List(lsD3);
    // The condition passed is the failing case, the opposite of what enables the action.
    Check(!ds.Active() || ds.IsEmpty() || !IsCrossCounty(ds) || FieldText(ds, "SPLXM") != QStringLiteral("33333333"),
          QStringLiteral("请选择审批已完成、尚未迁移档案的转学记录"), nullptr);
    bool notWait = false;
    MigrateRow(ds, notWait);
    // The row leaves the client's list just after the migration succeeded. Merging the log makes
    // the deletion final here instead of leaving it as a pending change.
    ds.Delete();
    ds.MergeChangeLog();
    CloseOtherLists(2);
    ShowListCount();
    UiSeams::MessageDlg(kDone, CcUi::mtInformation, QMessageBox::Yes);
}

// Approves or refuses the ticked rows one after another. Each row is posted and then removed from
// the list, so an error or a cancelled opinion dialog keeps the rows already decided and leaves
// the rest in place.
void TYdSpManForm::RunDecisions(bool AAgree)
{
    TClientDataSet* ds = CurrentData();
    if (!ds)
        return;
    RequireSelection(*ds, kNoSelection);
    // Refusing on page 1 skips this question; there the opinion dialog is the point at which the
    // user can still stop.
    if (AAgree || m_page == 0) {
        // The question names whom it decides for: the ticks may lie outside the rows in view.
        const int select = ds->FieldByName(QStringLiteral("SELECT"))->Index();
        const TField* xm = ds->FindField(QStringLiteral("XM"));
        QStringList names;
        // Reads the rows by number, so the cursor and the grid stay where they are while the names
        // are collected.
        for (int row = 0; row < ds->RowCount(); ++row)
            if (ds->ValueAt(row, select).toInt() == 1) names << (xm ? ds->TextAt(row, xm->Index()) : QString());
        constexpr int kNamesShown = 10;
        // With 12 students ticked the question lists ten names followed by "等", while the number
        // in it is still 12.
        QString who = names.mid(0, kNamesShown).join(QStringLiteral("、"));
        if (names.size() > kNamesShown) who += QStringLiteral("等");
        const QString question = QStringLiteral("您确实%1所选的%2名学生(%3)的学籍变更申请吗? 该操作执行以后不可恢复!")
                                     .arg(AAgree ? QStringLiteral("同意") : QStringLiteral("不同意"))
                                     .arg(names.size())
                                     .arg(who);
        if (UiSeams::MessageDlg(question, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    const int page = m_page;
    TDBGridEhVorendEx* grid = Grid(CurrentList());
    // Keeps the user from switching tabs or changing ticks while the loop walks the list.
    grid->setEnabled(false);
    pgcMain->setEnabled(false);
    if (ProgressForm)
        ProgressForm->ProgressStart(ds->RecordCount(), false);
    bool cancelled = false;
    {
        // Whatever ends the run, the page comes back usable and the other lists load again; the tabs
        // count what is left before the result is told.
        struct TFinally {
            // A destructor runs on break and on exceptions alike. For the same reason nothing
            // called from Run may let an exception escape, as that would end the program.
            std::function<void()> Run;
            ~TFinally() { Run(); }
        } finally{[this, page, grid] {
            if (TClientDataSet* current = CurrentData()) {
                current->MergeChangeLog();
                ShowDataSetState(current); // the ticks are gone with the decided rows
            }
            CloseOtherLists(page);
            ShowListCount();
            grid->setEnabled(true);
            pgcMain->setEnabled(true);
            if (ProgressForm)
                ProgressForm->ProgressHide();
            UpdateActions();
        }};
        // Once the dialog sets this, the following rows are refused with the same opinion without
        // asking again.
        bool sameForAll = false;
        bool notWait = false; // the migration dialog's automatic continuation, kept through the run
        QString opinion;
        // Counts the visited rows, ticked or not, to match the total given to ProgressStart.
        int position = 0;
        ds->First();
        while (!ds->Eof()) {
            ++position;
            // Next is called just for skipped rows, because Delete already moves the cursor to the
            // following one. With A and C ticked out of A, B, C, deleting A lands on B, Next goes
            // to C, and deleting C ends the loop.
            if (!Ticked(*ds)) {
                ds->Next();
                continue;
            }
            if (ProgressForm)
                ProgressForm->ProgressStep(position, QStringLiteral("正在处理%1同学(%2)%3申请,请等待...")
                                                         .arg(FieldText(*ds, "XM"), FieldText(*ds, "XXMC"), FieldText(*ds, "YDLook")));
            if (!AAgree && !sameForAll
                && ShowYdSpNoForm(FieldText(*ds, "XM"), FieldText(*ds, "XXMC"), FieldText(*ds, "YDLook"), opinion, sameForAll)
                       != QDialog::Accepted) {
                // Rows refused before the cancel stay refused; the flag merely suppresses the
                // success message.
                cancelled = true;
                break;
            }
            const bool cross = IsCrossCounty(*ds);
            namespace local = protocol::open_xs_yd_sp_tmp_upate_local; // the other county's decision takes the same codes
            const int decision = AAgree ? local::Approve : local::Refuse;
            // The other county is asked first. If that call throws, nothing has been posted
            // locally and the row remains in the list.
            const QString otherState = cross ? PostOtherCountyDecision(decision, *ds, AAgree ? QString() : opinion) : QString();
            PostLocalDecision(decision, *ds, AAgree ? QString() : opinion);
            // The archive moves just when the other county's answer says the approval is complete.
            // In any other state the row's decision is posted without a migration.
            if (AAgree && cross && otherState == QStringLiteral("33333333"))
                MigrateRow(*ds, notWait);
            ds->Delete();
        }
    }
    // Stands outside the block so that the clean-up has already run and the tabs show the new
    // counts when the message appears.
    if (!cancelled)
        UiSeams::MessageDlg(kDone, CcUi::mtInformation, QMessageBox::Yes);
}

void TYdSpManForm::actInsertExecute() { RunDecisions(true); }

void TYdSpManForm::actDeleteExecute() { RunDecisions(false); }

void TYdSpManForm::actSelAllExecute()
{
    if (TClientDataSet* ds = CurrentData())
        TickAll(*ds, true);
}

void TYdSpManForm::actSelNoExecute()
{
    if (TClientDataSet* ds = CurrentData())
        TickAll(*ds, false);
}

// ---- The tools around the lists

void TYdSpManForm::cobSPDSelect(int APage)
{
    // Page 6 has no combo, and a combo left empty because the code table did not load gives no
    // filter either.
    QComboBox* combo = APage >= 0 && APage < 6 ? cobSPD[size_t(APage)] : nullptr;
    TClientDataSet* ds = CurrentData();
    if (!combo || combo->currentText().isEmpty() || !ds)
        return;
    if (combo->currentText() == QStringLiteral("全部")) {
        ds->SetFiltered(false);
        ds->SetFilter(QString());
    } else {
        // Filters by the code stored with the item, for example (YDM='22'), and not by the name
        // shown. The text is set before filtering is turned on.
        ds->SetFilter(QStringLiteral("(YDM='%1')").arg(combo->currentData().toString()));
        ds->SetFiltered(true);
    }
    // The tab keeps the count of the list as loaded: a filter only narrows what the grid shows.
}

void TYdSpManForm::actLookExecute()
{
    if (m_page > 5)
        return;
    const QString name = cedtXM[size_t(m_page)]->text();
    TClientDataSet* ds = CurrentData();
    if (name.isEmpty() || !ds)
        return;
    // A hit moves the cursor to the student, and the grid shows the result without a message.
    if (ds->Locate(QStringLiteral("XM"), name))
        return;
    QApplication::beep();
    UiSeams::MessageDlg(QStringLiteral("查无记录！"), CcUi::mtInformation, QMessageBox::Yes);
}

void TYdSpManForm::actSearchExecute()
{
    cdsSchools->SetData(OpenSpData(21));
    QString condition;
    // Cancelling leaves the search tab and any earlier result as they were.
    if (ShowYdSpSearchForm(QStringLiteral("查找"), ImeName, SysInfo.XN, SysInfo.XQ, cdsSchools.get(), condition)
        != QDialog::Accepted)
        return;
    // Blocked so that pgcMainChange does not run before the result is loaded. It is called by hand
    // afterwards and then finds the list open.
    pgcMain->blockSignals(true);
    pgcMain->setTabVisible(6, true);
    pgcMain->setCurrentIndex(6);
    pgcMain->blockSignals(false);
    List(lsS).SetData(OpenSpData(22, condition));
    pgcMainChange();
    // Thrown after the page switch, so the user sees the empty result page together with the
    // message.
    if (List(lsS).IsEmpty())
        throw AppError(QStringLiteral("找不到记录! 请正确设置查找条件."));
}

void TYdSpManForm::actDeleteNOExecute()
{
    TClientDataSet* ds = CurrentData();
    if (m_page != 5 || !ds || ds->IsEmpty())
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除学生%1的审核未通过记录吗?删除后不可恢复。").arg(FieldText(*ds, "XM")),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The server's record goes first; if the call throws, the row stays in the list.
    OpenSpData(31, FieldText(*ds, "ID"));
    ds->Delete();
    ds->MergeChangeLog();
}

void TYdSpManForm::actOrderExecute()
{
    if (TClientDataSet* ds = CurrentData())
        ShowSortForm(ds);
}

void TYdSpManForm::dbgResultDblClick()
{
    TClientDataSet* ds = CurrentData();
    if (!ds || ds->IsEmpty())
        return;
    // The kind decides how much the student window shows: code 2 for the short view, 1 otherwise.
    // A row of kind "22" gives 2.
    const QString ydm = FieldText(*ds, "YDM");
    // A transfer to another county of the province ("22", "23"), and a student the register does
    // not hold yet, are shown by the change record and the basic tab alone.
    const bool changeAndBasic = ydm == QLatin1String("22") || ydm == QLatin1String("23") || protocol::change_kind::JoinsOnApproval(ydm);
    const int code = changeAndBasic ? 2 : 1;
    ShowXsInfo(code, EditSource, ydm, SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"),
               FieldText(*ds, "XM"), FieldText(*ds, "XH"), FieldText(*ds, "GUID_ID"));
}

