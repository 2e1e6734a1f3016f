/*
 * Lists, registers, decides and deletes student transfers, with one form body for both directions,
 * within a county or between counties; the Sending and Province flags choose columns, texts and
 * server operations. Four pages own a list each, with its data set, source and grid. Changes of
 * node, page or index end in ApplyNode, which loads or closes the shown list. The panel's edits
 * follow the main page's row and stay read-only until DataSetAfterInsert opens two of them.
 * Between counties, RegisterOnBoth and DecideTransfer write to the other county's server before
 * the own one.
 */
#include "statuschange/YdXqnBMFrm.h"

#include "core/CcClientDataSet.h"
#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcLabel.h"
#include "core/widgets/DBCtrls.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/widgets/InputMethodUtils.h"
#include "exchange/PrintData.h"
#include "exchange/XsInfoFrm.h"
#include "shell/NaviDm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/remoting/RemoteChannel.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"
#include "exchange/MoveStuFrm.h"
#include "statuschange/YdListUtils.h"
#include "statuschange/YdSpStateFrm.h"
#include "statuschange/YdSpViewFrm.h"
#include "protocol/StatusChange.h"
#include "protocol/Transfers.h"
#include "protocol/Values.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <tuple>

namespace {

using TCol = teqa::ColumnDesc;

// The columns of each page within the county, by side.
std::vector<TCol> CountyColumnsOf(bool sending, int page)
{
    switch (page) {
    case TYdXqnBaseManForm::pgMain:
        return sending ? std::vector<TCol>{{"ID", "序号"}, {"SFZ", "学籍主号"}, {"XJFH", "学籍辅号"}, {"BNBH", "班内编号"}, {"XM", "姓名"},
                                           {"SPLXLook", "转学状态"}, {"YBJ", "原所在班级"}, {"XXXDMLooK", "欲转往学校"}, {"ZXYY", "转学原因"},
                                           {"YDRQ", "申请日期"}, {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"SPBZ", "审核情况"},
                                           {"XGR", "审核人"}, {"XGRQ", "审核日期"}, {"BZ", "备注"}}
                       : std::vector<TCol>{{"ID", "序号"}, {"SFZ", "学籍主号"}, {"XJFH", "学籍辅号"}, {"BNBH", "班内编号"}, {"XM", "姓名"},
                                           {"SPLXLook", "转学状态"}, {"YDRQ", "申请日期"}, {"YBJ", "原学校班级"}, {"XBJ", "欲转往学校"},
                                           {"ZXYY", "转学原因"}, {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"SPBZ", "审核情况"},
                                           {"XGR", "审核人"}, {"XGRQ", "审核日期"}, {"BZ", "备注"}};
    case TYdXqnBaseManForm::pgSH: {
        // The receiving school sees how far the sending side's review went.
        std::vector<TCol> columns{{"ID", "序号"}, {"XM", "姓名"}, {"SPLXLook", "转学状态"}, {"YBJ", "原学校班级"},
                                  {sending ? "XBJ" : "XXXDMLooK", sending ? "转往学校班级" : "欲转入学校"}, {"ZXYY", "转学原因"},
                                  {"YDRQ", sending ? "申请日期" : "转学日期"}, {"BZ", "备注"}, {"XGR", "审核人"}, {"XGRQ", "审核日期"},
                                  {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"SFZ", "学籍主号"}};
        // Index 7 is the place of 备注, so the review column lands between the date and the remark.
        // A column added or removed before that place shifts it.
        if (!sending)
            columns.insert(columns.begin() + 7, {"SPBZ", "审核情况"});
        return columns;
    }
    case TYdXqnBaseManForm::pgShNo:
        return {{"ID", "序号"}, {"XM", "姓名"}, {"YBJ", "原学校班级"}, {"XXXDMLooK", sending ? "欲转往学校" : "欲转入学校"},
                {"SPBZ", "审核情况"}, {"ZXYY", "转学原因"}, {"BZ", "备注"}, {"XGR", "审核人"}, {"XGRQ", "审核日期"},
                {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"SFZ", "学籍主号"}};
    default:
        // The completed list can show an earlier year, chosen in the year bar, so its rows carry
        // their own year and term beside the old and new auxiliary numbers.
        return {{"ID", "序号"}, {"XM", "姓名"}, {"YBJ", "原学校班级"}, {"XBJ", sending ? "转往学校班级" : "现学校班级"},
                {"SPBZ", "审核情况"}, {"ZXYY", "转学原因"}, {"XN", "学年"}, {"XQ", "学期"}, {"BZ", "备注"}, {"XGR", "审核人"},
                {"XGRQ", "审核日期"}, {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"XJFH", "原学籍辅号"}, {"XJFH2", "新学籍辅号"},
                {"SFZ", "学籍主号"}};
    }
}

// The columns of each page between counties, by side: the other county beside the other school.
std::vector<TCol> ProvinceColumnsOf(bool sending, int page)
{
    // The county shown is the other side's: the target for a sending form, the origin for a
    // receiving one. The sending form's refused and completed pages name the same field with a
    // title of their own instead of using this value.
    const TCol county = sending ? TCol{"XSXMLook", "转往县区"} : TCol{"YSXMLook", "来源县区"};
    switch (page) {
    case TYdXqnBaseManForm::pgMain:
        return sending ? std::vector<TCol>{{"ID", "序号"}, {"SFZ", "学籍主号"}, {"XJFH", "学籍辅号"}, {"BNBH", "班内编号"}, {"XM", "姓名"},
                                           {"SPLXLook", "转学状态"}, {"YDRQ", "申请日期"}, {"YBJ", "原所在班级"}, county,
                                           {"XBJ", "转往学校"}, {"ZXYY", "转学原因"}, {"LRR", "录入人"}, {"LRRQ", "录入日期"},
                                           {"SPBZ", "审核情况"}, {"XGR", "审核人"}, {"XGRQ", "审核日期"}, {"BZ", "备注"}}
                       : std::vector<TCol>{{"ID", "序号"}, {"SFZ", "学籍主号"}, {"XJFH", "学籍辅号"}, {"BNBH", "班内编号"}, {"XM", "姓名"},
                                           {"SPLXLook", "审核状态"}, {"YDRQ", "申请日期"}, {"YBJ", "原所在班级"}, county,
                                           {"ZXYY", "转学原因"}, {"XBJ", "欲转入班级"}, {"LRRQ", "录入日期"}, {"LRR", "录入人"},
                                           {"SPBZ", "审核情况"}, {"XGR", "审核人"}, {"XGRQ", "审核日期"}, {"BZ", "备注"}};
    case TYdXqnBaseManForm::pgSH:
        return sending ? std::vector<TCol>{{"ID", "序号"}, {"XM", "姓名"}, {"SPLXLook", "转学状态"}, {"YBJ", "原学校班级"}, county,
                                           {"XBJ", "转往学校班级"}, {"ZXYY", "转学原因"}, {"YDRQ", "申请日期"}, {"BZ", "备注"},
                                           {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"SPBZ", "审核情况"}, {"XGR", "审核人"},
                                           {"XGRQ", "审核日期"}, {"SFZ", "学籍主号"}}
                       : std::vector<TCol>{{"ID", "序号"}, {"XM", "姓名"}, {"SPLXLook", "转学状态"}, {"YBJ", "原学校班级"}, county,
                                           {"XBJ", "欲转入学校"}, {"ZXYY", "转学原因"}, {"YDRQ", "申请日期"}, {"SPBZ", "审核情况"},
                                           {"BZ", "备注"}, {"XGR", "审核人"}, {"XGRQ", "审核日期"}, {"LRR", "录入人"},
                                           {"LRRQ", "录入日期"}, {"SFZ", "学籍主号"}};
    case TYdXqnBaseManForm::pgShNo:
        return sending ? std::vector<TCol>{{"ID", "序号"}, {"XM", "姓名"}, {"YBJ", "原学校班级"}, {"XBJ", "欲转往学校班级"},
                                           {"XSXMLook", "欲转往县区"}, {"SPBZ", "审核情况"}, {"ZXYY", "转学原因"}, {"YDRQ", "转学日期"},
                                           {"SPLXLook", "转学状态"}, {"BZ", "备注"}, {"XGR", "审核人"}, {"XGRQ", "审核日期"},
                                           {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"SFZ", "学籍主号"}}
                       : std::vector<TCol>{{"ID", "序号"}, {"XM", "姓名"}, {"YBJ", "原学校班级"}, county, {"XBJ", "欲转入学校班级"},
                                           {"SPBZ", "审核情况"}, {"ZXYY", "转学原因"}, {"SPLXLook", "转学状态"}, {"BZ", "备注"},
                                           {"XGR", "审核人"}, {"XGRQ", "审核日期"}, {"LRR", "录入人"}, {"LRRQ", "录入日期"},
                                           {"SFZ", "学籍主号"}};
    default:
        // The new auxiliary number is given on the receiving server only.
        return sending ? std::vector<TCol>{{"ID", "序号"}, {"XM", "姓名"}, {"YBJ", "原学校班级"}, {"XBJ", "现学校班级"},
                                           {"XSXMLook", "现所在县区"}, {"SPBZ", "审核情况"}, {"ZXYY", "转学原因"}, {"YDRQ", "转学日期"},
                                           {"XN", "学年"}, {"XQ", "学期"}, {"BZ", "备注"}, {"XGR", "审核人"}, {"XGRQ", "审核日期"},
                                           {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"XJFH", "原学籍辅号"}, {"SFZ", "学籍主号"}}
                       : std::vector<TCol>{{"ID", "序号"}, {"XM", "姓名"}, {"YBJ", "原学校班级"}, county, {"XBJ", "现学校班级"},
                                           {"SPBZ", "审核情况"}, {"ZXYY", "转学原因"}, {"XN", "学年"}, {"XQ", "学期"}, {"BZ", "备注"},
                                           {"XGR", "审核人"}, {"XGRQ", "审核日期"}, {"LRR", "录入人"}, {"LRRQ", "录入日期"},
                                           {"XJFH", "原学籍辅号"}, {"XJFH2", "新学籍辅号"}, {"SFZ", "学籍主号"}};
    }
}

// The state that counts as approved throughout: eight characters, all 3. DecideTransfer compares
// the server's answer with it, and CompleteTransfer writes it to both servers.
const QString kComplete = QStringLiteral("33333333");

// The first index is the side, 0 for sending and 1 for receiving; the second is the page number,
// in the same order as the sheet and grid names in the constructor.
const char* const kTabs[2][4] = {{"待对方和教育局审核转出学生", "待本校审核转出学生", "审核未通过", "已转出查询"},
                                 {"待对方和教育局审核转入学生", "待本校审核转入学生", "审核未通过", "已转入查询"}};

} // namespace

// The lookup tables are created before the lists, since the lookup fields of the lists are bound
// to them; they stay empty until AfterOpen loads them. The loop over the pages must run before the
// edits are made, because it creates the panel they sit on and the main list's source they read.
TYdXqnBaseManForm::TYdXqnBaseManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, bool ASending, bool AProvince)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet), Sending(ASending), Province(AProvince),
      cdsSPLX(NewCodeTableDataSet(QStringLiteral("SPLX"))), cdsLookXX(NewCodeTableDataSet(QStringLiteral("XX"))),
      cdsKVSX(NewCodeTableDataSet(QStringLiteral("KVSX"))), cdsAnswer(std::make_unique<TClientDataSet>())
{
    TakesHandOver(YdData);
    setWindowTitle(Caption());
    // A transfer out starts from an enrolled student, so the sending form also works on class and
    // student nodes. The receiving form knows just its school, which is why DataSetAfterInsert
    // fills in the school code alone on that side.
    DataLevels = ASending ? nlSchool | nlClass | nlStudent : nlSchool;
    // The lists between counties are asked for the node's class as well, so another class of the
    // same school loads them again.
    ReloadScope = AProvince ? rsClass : rsSchool;
    pgcMain = AddPageControl();
    const char* const dataNames[2][4] = {{"cdsXsZCXQN", "cdsZcSH", "cdsShNO", "cdsQuery"}, {"cdsXsZrXQN", "cdsZrSH", "cdsShNO", "cdsQuery"}};
    const char* const sheetNames[] = {"tabMain", "tabSH", "tabShNo", "tabQuery"};
    const char* const gridNames[] = {"dbgResult", "dbgSH", "dbgShNo", "dbgQuery"};
    for (int page = 0; page < 4; ++page) {
        auto list = std::make_unique<TList>();
        list->Data.SetName(QLatin1String(dataNames[Sending ? 0 : 1][page]));
        // The four lists get the same lookup fields, whether or not their page has a column for
        // them. YXXDMLook, for one, stands in no grid but is read by SendingName.
        teqa::addLookup(list->Data, "SPLXLook", "SPLXM", cdsSPLX.get(), "SPLXM", "SPLXSM");
        teqa::addLookup(list->Data, "XXXDMLooK", "XXXDM", cdsLookXX.get(), "XXDM", "XXMC");
        teqa::addLookup(list->Data, "YXXDMLook", "YXXDM", cdsLookXX.get(), "XXDM", "XXMC");
        teqa::addLookup(list->Data, "XSXMLook", "XSXM", cdsKVSX.get(), "SXM", "SXSM");
        // The moves waiting for this school name the sending county by the county list's second text.
        teqa::addLookup(list->Data, "YSXMLook", "YSXM", cdsKVSX.get(), "SXM", Province && !Sending && page == pgSH ? "SXSM2" : "SXSM");
        list->Grid = new TDBGridEhVorendEx;
        list->Grid->setObjectName(QLatin1String(gridNames[page]));
        list->Grid->SetShowRecNo(true);
        list->Grid->SetReadOnly(true);
        teqa::buildColumns(list->Grid, Province ? ProvinceColumnsOf(Sending, page) : CountyColumnsOf(Sending, page));
        list->Grid->SetDataSource(&list->Source);
        QWidget* sheet = AddSheet(pgcMain, sheetNames[page], U(kTabs[Sending ? 0 : 1][page]));
        auto* column = static_cast<QVBoxLayout*>(sheet->layout());
        if (page == pgMain) {
            pnlData = new QWidget(sheet);
            pnlData->setObjectName(QStringLiteral("pnlData"));
            pnlData->setMinimumHeight(150);
            column->addWidget(pnlData);
        } else if (page == pgSH) {
            auto* bar = new QWidget(sheet);
            auto* row = new QHBoxLayout(bar);
            // Between counties the requests come from the other counties' schools, and a move
            // approved on both sides stays here until its archive has moved.
            const QString hint = !Province ? QStringLiteral("注：下面是本县区其他学校提交的%1申请，选中学生后请点击同意或不同意。")
                                           : QStringLiteral("注：下面是省内其他县区学校提交的%1申请，选中学生后请点击同意或不同意；"
                                                            "审核状态为审批通过的学生，请点击同意%1完成档案迁移。");
            auto* note = new QLabel(hint.arg(Sending ? QStringLiteral("转出") : QStringLiteral("转入")), bar);
            note->setObjectName(QStringLiteral("lblSHHint"));
            note->setWordWrap(true);
            row->addWidget(note, 1);
            const auto rows = [this] { return teqa::hasRows(List(Page())); };
            // Only the county's own transfer-out explains its two decisions in a hint.
            const bool hinted = Sending && !Province;
            // Both decisions run the same handler; its argument tells agreement from refusal.
            actNo = AddPageAction(Sending ? QStringLiteral("不同意转出") : QStringLiteral("不同意转入"),
                                  hinted ? QStringLiteral("不同意所选学生转出") : QString(), [this] { actYesExecute(false); }, rows,
                                  InRow(row));
            actYes = AddPageAction(Sending ? QStringLiteral("同意转出") : QStringLiteral("同意转入"),
                                   hinted ? QStringLiteral("同意所选学生转出") : QString(),
                                   [this] { actYesExecute(true); }, rows, InRow(row));
            actNo->setObjectName(QStringLiteral("actNo"));
            actYes->setObjectName(QStringLiteral("actYes"));
            column->addWidget(bar);
        } else if (page == pgQuery) {
            // OpenRecords sends the year of the combo for this page, so the query waits until a
            // school and a year are there.
            actQuery = AddPageAction("查询", "", &TYdXqnBaseManForm::actQueryExecute,
                                     [this] { return !CurNode.Level1Code.isEmpty() && !cobXN->currentText().isEmpty(); });
            column->addWidget(NewYdYearBar(sheet, ActionButton(actQuery, sheet), cobXN));
        }
        column->addWidget(list->Grid, 1);
        // The array takes ownership here; the list is not to be used through the local pointer
        // afterwards.
        Lists[size_t(page)] = std::move(list);
    }

    TDataSource* main = &Lists[pgMain]->Source;
    cdbeXH = AddEdit("cdbeXH", "SFZ", "学籍主号", 0, 0);
    cdbeXM = AddEdit("cdbeXM", "XM", "姓名", 0, 1);
    cdbeSPM = AddEdit("cdbeSPM", "SPLXLook", "转学状态", 1, 1);
    cdbeZXYY = AddEdit("cdbeZXYY", "ZXYY", Province ? "*转学原因" : "转学原因", 2, 0);
    MarkEditInput(cdbeXH, eiCode);
    MarkEditInput(cdbeXM, eiChinese);
    MarkEditInput(cdbeZXYY, eiChinese);
    dmoMemo = new TDBMemo(pnlData);
    dmoMemo->setObjectName(QStringLiteral("dmoMemo"));
    dmoMemo->SetDataField(QStringLiteral("BZ"));
    // Between counties the panel has a fourth row of edits above the memos.
    const int memoTop = Province ? 126 : 96;
    // Edits stand 30 apart from 8 and are 22 high. Three rows end at 68 + 22 = 90, so memos start
    // at 96; a fourth ends at 98 + 22 = 120, so they start at 126. The panel then needs 50 for the
    // memo and 6 below it, 152 or 182 in all. A further row of edits must move this value too.
    pnlData->setMinimumHeight(memoTop + 56);
    dmoMemo->setGeometry(90, memoTop, 240, 50);
    dmoSPBZ = new TDBMemo(pnlData);
    dmoSPBZ->setObjectName(QStringLiteral("dmoSPBZ"));
    dmoSPBZ->SetDataField(QStringLiteral("SPBZ"));
    dmoSPBZ->setGeometry(420, memoTop, 240, 50);
    for (auto [memo, caption, x] : {std::tuple{dmoMemo, "备注", 16}, std::tuple{dmoSPBZ, "审核情况", 346}}) {
        memo->SetDataSource(main);
        auto* label = new QLabel(U(caption), pnlData);
        label->setGeometry(x, memoTop, 70, 20);
    }
    // The sending form shows the state only of its own registrations; the receiving form of any.
    actSPLX = AddPageAction("...", Sending ? "审批状态查看" : "审核状态查看", &TYdXqnBaseManForm::actSPLXExecute, [this] {
        TClientDataSet& ds = List(Page());
        const bool rows = teqa::hasRows(ds) && !HasUnsavedChanges();
        // Between counties a row is enough, on whichever page it stands. Within the county the
        // state is offered on the main and refused pages, and the sending form also compares the
        // row's type with its own.
        if (Province)
            return rows;
        return rows && (Page() == pgMain || Page() == pgShNo) && (!Sending || FieldText(ds, "ZXLXM") == OwnType());
    });
    EnableWhen(actInsert, [this] {
        // A transfer out is registered for the student chosen in the tree, level 3; a transfer in
        // is registered at the school, level 1, since the student is not in this school's tree
        // yet. The main list must be open and free of unsaved changes.
        return List(pgMain).Active() && CurNode.Level == (Sending ? 3 : 1) && Page() == pgMain && !HasUnsavedChanges();
    });
    EnableWhen(actDelete, [this] {
        TClientDataSet& ds = List(Page());
        // Between counties a pending row only when this county registered it.
        const auto own = [&] { return Province ? Page() == pgShNo || FieldText(ds, "SXM") == SysInfo.SXM : FieldText(ds, "ZXLXM") == OwnType(); };
        // Waiting rows of the second page and completed ones cannot be deleted here; the first are
        // answered through actYesExecute instead.
        return teqa::hasRows(ds) && !HasUnsavedChanges() && (Page() == pgMain || Page() == pgShNo) && own();
    });
    QPushButton* state = ActionButton(actSPLX, pnlData);
    state->setObjectName(QStringLiteral("bbtnXZ"));
    state->setGeometry(cdbeSPM->geometry().right() + 2, cdbeSPM->y(), 24, cdbeSPM->height());

    HideBaseActions({actClose}, TBaseKey::Off);
    // The other school's answer comes while the page is open: 刷新 reads the list again.
    actRefresh = AddPageAction("刷新", "重新读取当前列表", &TYdXqnBaseManForm::actRefreshExecute,
                               [this] { return List(Page()).Active(); }, OnFuncPanel);
    auto* bbtnReport = new QPushButton(QStringLiteral("表格打印"), pnlFunc);
    bbtnReport->setObjectName(QStringLiteral("bbtnReport"));
    ppmPrint = new QMenu(this);
    ppmPrint->setObjectName(QStringLiteral("ppmPrint"));
    // The menu opens on pressing, not on release. The actions are updated first so that the print
    // items show whether they apply to the current page and row.
    connect(bbtnReport, &QPushButton::pressed, this, [this, bbtnReport] {
        UpdateActions();
        ppmPrint->popup(bbtnReport->mapToGlobal(QPoint(0, 22)));
    });
    pnlFunc->layout()->addWidget(bbtnReport);
    actReturn = AddPageAction("返回", "返回前一窗体", &TYdXqnBaseManForm::actReturnExecute, {}, OnFuncPanel);
    actSPView = AddPageAction("查看审核设置", "", &TYdXqnBaseManForm::actSPViewExecute,
                              [this] { return CurNode.Level >= 0 && !CurNode.Level1Code.isEmpty(); }, OnFuncPanel);
    actHistory = AddPageAction(QStringLiteral("查看学生"),
                               Province && !Sending ? QStringLiteral("查看转入学生资料") : QStringLiteral("查看学生历史数据"),
                               &TYdXqnBaseManForm::actHistoryExecute,
                               [this] { return Sending && Page() == pgMain ? CurNode.Level == 3 : teqa::hasRows(List(Page())); },
                               OnFuncPanel);
    // ShowPage changes the tab from code and sets m_switching meanwhile; without this test such a
    // change would ask about saving again and start another page change from within the first.
    connect(pgcMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_switching)
            UiSeams::Guard([this, index] { PageRequested(index); });
    });
}

// The data sources live in Lists, a member, and are destroyed before the grids, which are child
// widgets deleted later by the QWidget destructor. The grids and the base form are therefore
// detached first, so that none keeps a pointer to a source that is gone.
TYdXqnBaseManForm::~TYdXqnBaseManForm()
{
    for (auto& list : Lists)
        if (list)
            list->Grid->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

// Places an edit by row and column of the panel and binds it to the main list. Row 1, column 1
// gives x = 90 + 330 = 420 and y = 8 + 30 = 38. The panel and the main list must exist already.
TCcDBEdit* TYdXqnBaseManForm::AddEdit(const char* AName, const char* AField, const char* ACaption, int ARow, int ACol)
{
    auto* edit = new TCcDBEdit(pnlData);
    edit->setObjectName(QLatin1String(AName));
    edit->setGeometry(90 + ACol * 330, 8 + ARow * 30, 200, 22);
    edit->EditLabel()->SetCaption(U(ACaption));
    edit->SetDataSource(&Lists[pgMain]->Source);
    edit->SetDataField(QLatin1String(AField));
    return edit;
}

// Resets the links of those panel edits that show a lookup field. The field is tested for null
// before its kind is read, since an edit has no field while its name is not found in the data.
void TYdXqnBaseManForm::ShowLookups()
{
    for (TCcDBEdit* edit : pnlData->findChildren<TCcDBEdit*>())
        if (edit->FieldLink().Field() && edit->FieldLink().Field()->FieldKind() == fkLookup)
            edit->FieldLink().Reset();
}

// Serves as window title and panel caption, and within the county also as the name in the question
// about unsaved changes.
QString TYdXqnBaseManForm::Caption() const
{
    if (Province)
        return Sending ? QStringLiteral("转往省内") : QStringLiteral("省内转入");
    return Sending ? QStringLiteral("转往县区内") : QStringLiteral("县区内转入");
}

// The word for the transfer in the question before deleting. A name handed over in YdData wins;
// without one it is the form's caption between counties and the plain direction within the county.
QString TYdXqnBaseManForm::KindWord() const
{
    if (!YdData.KindName.isEmpty())
        return YdData.KindName;
    if (Province)
        return Caption();
    return Sending ? QStringLiteral("转出") : QStringLiteral("转入");
}

// Maps a page to its list operation. Within the county the page number is added to the first
// operation of the side, so those four operations must stay consecutive and in page order. Between
// counties a table gives them, and their numbers are free.
int TYdXqnBaseManForm::OpOf(int APage) const
{
    using namespace protocol::open_xs_yd;
    if (!Province)
        return (Sending ? OutOthersTurn : InOthersTurn) + APage;
    static const int ops[2][4] = {{ProvinceOutOthersTurn, ProvinceOutOwnTurn, ProvinceOutRefused, ProvinceOutDone},
                                  {ProvinceInOthersTurn, ProvinceInOwnTurn, ProvinceInRefused, ProvinceInDone}};
    return ops[Sending ? 0 : 1][APage];
}

int TYdXqnBaseManForm::Page() const { return pgcMain->currentIndex(); }

// The base's AfterOpen runs last, when the code tables, the table name and the main list's source
// are in place. The county table is loaded between counties only; within the county no column
// shows a county.
void TYdXqnBaseManForm::AfterOpen()
{
    if (MBDataModule) {
        MBDataModule->LoadShownCodeTable(*cdsSPLX, QStringLiteral("SPLX"));
        MBDataModule->LoadShownCodeTable(*cdsLookXX, QStringLiteral("XX"));
        if (Province)
            MBDataModule->LoadShownCodeTable(*cdsKVSX, QStringLiteral("KVSX"));
    }
    TableName = QStringLiteral("XS_YD_ZX_TMP");
    UsesIndex = true;
    SetDataSource(&Lists[pgMain]->Source);
    TManBaseNormalForm::AfterOpen();
}

// A rebuilt index starts over on the main page. ShowPage keeps the tab signal quiet, so the work
// of a page change is called directly.
void TYdXqnBaseManForm::IndexRebuilt()
{
    ShowPage(pgMain);
    pgcMainChange();
}

void TYdXqnBaseManForm::HandedOver() { FillSchoolYearCombo(SysInfo.XN, cobXN); }

// Closes the open lists except the given page; a number outside 0 to 3 closes them all.
void TYdXqnBaseManForm::CloseLists(int AExcept)
{
    for (int page = 0; page < 4; ++page)
        if (page != AExcept && List(page).Active())
            List(page).Close();
}

// Loads the shown page's list from the server and makes it the form's current data; whatever that
// list held is replaced, so unsaved rows must be settled before. The query page takes its year
// from the combo, the others use the current one. The term is sent for the two waiting pages; the
// refused and completed pages send it empty.
void TYdXqnBaseManForm::OpenRecords()
{
    const int page = Page();
    TClientDataSet& ds = List(page);
    const int op = OpOf(page);
    const QString year = page == pgQuery ? cobXN->currentText() : SysInfo.XN;
    const QString term = page == pgMain || page == pgSH ? SysInfo.XQ : QString();
    ds.SetData(teqa::openProc(protocol::open_xs_yd::Proc, op,
                              protocol::Values<protocol::open_xs_yd::Proc>{
                                  {"school", GetLevel1Code()}, {"grade", CurNode.GradeCode}, {"class", CurNode.Level2Code},
                                  {"classname", CurNode.Level2Name}, {"year", year}, {"term", term}}));
    if (page == pgMain) {
        // The record number the grade's setting chooses.
        for (const char* name : {"SFZ", "XJFH", "BNBH"})
            if (TField* field = ds.FindField(QLatin1String(name)))
                field->SetVisible(false);
        QString caption, fieldName;
        if (RemoteServerDataModule)
            RemoteServerDataModule->GetShowCodeSetting(CurNode.GradeCode, caption, fieldName);
        // The setting may name a calculated field, while the list has the plain one: "XJFHCalc"
        // becomes "XJFH". A name without that ending is used as it is.
        if (fieldName.endsWith(QLatin1String("Calc")))
            fieldName.chop(4);
        // If the list has no such field, the three numbers stay hidden and the edit keeps the
        // field and caption it had.
        if (TField* field = ds.FindField(fieldName)) {
            field->SetVisible(true);
            cdbeXH->SetDataField(fieldName);
            cdbeXH->EditLabel()->SetCaption(caption);
        }
    }
    // Sized by what they show: the fields' widths (a name of 30, a looked-up text of 100) would
    // push the later columns off the page.
    Lists[size_t(page)]->Grid->FitColumnsToContents();
    SetDataSource(&Lists[size_t(page)]->Source);
}

// Reloads after a save and returns to the student's row, with the grid free and the panel
// read-only again. The load concerns the shown page but the search the main list, so the main page
// must be showing.
void TYdXqnBaseManForm::ReopenAt(const QString& AXh)
{
    OpenRecords();
    SetGridEnabled(Lists[pgMain]->Grid, true);
    UpdatePanelState();
    List(pgMain).Locate(QStringLiteral("XH"), AXh);
}

void TYdXqnBaseManForm::NodeChanged(const TNaviNode* ANode, int AParam)
{
    // A parameter of -1 asks for no reaction. When AskSaveOnNodeChange returns true the change
    // also ends here and the lists stay as they are.
    if (AParam == -1 || AskSaveOnNodeChange(true))
        return;
    // The hidden pages still hold rows of the node before and are closed now. The shown list stays
    // open, since ApplyNode decides through NeedsLoad whether the new node asks for other rows.
    CloseLists(Page());
    ApplyNode();
}

// Brings the shown page in line with the current node: loads or closes its list, then renews
// caption, panel and grid. NodeChanged and pgcMainChange both end here, so a page is loaded when
// it is first shown and not before.
void TYdXqnBaseManForm::ApplyNode()
{
    if (ShowsData()) {
        if (NeedsLoad(&List(Page())))
            OpenRecords();
    } else {
        CloseLists();
    }
    SetPanelCaption(NodePanelCaption());
    UpdatePanelState();
    SetGridEnabled(Lists[pgMain]->Grid, true);
    // DataSetAfterInsert fills a new row from LoadedNode, so the node is recorded once the lists
    // and the panel match it.
    SetLoadedNode(&CurNode);
    ShowDataSetState(&List(Page()));
    UpdateActions();
}

// Names the student only on the sending form's main page with a student node chosen, where a
// registration would concern that student; elsewhere the school is named, and without data the
// plain caption remains.
QString TYdXqnBaseManForm::NodePanelCaption() const
{
    if (!ShowsData())
        return Caption();
    if (Sending && CurNode.Level == 3 && Page() == pgMain)
        return QStringLiteral("%1(%2)").arg(Caption(), CurNode.Level3Name);
    return QStringLiteral("%1(%2)").arg(Caption(), GetLevel1Name());
}

// The tab widget has switched already when it tells: the page left is shown again while the
// question runs, so that its save posts the registration of its own list.
void TYdXqnBaseManForm::PageRequested(int AIndex)
{
    if (AIndex == m_page)
        return;
    ShowPage(m_page);
    bool allow = true;
    pgcMainChanging(allow);
    // The page left is showing again already, so a refused change needs no undoing.
    if (!allow)
        return;
    ShowPage(AIndex);
    pgcMainChange();
}

// Switches the tab without starting a page change: setCurrentIndex emits currentChanged before it
// returns, while the flag is still set.
void TYdXqnBaseManForm::ShowPage(int AIndex)
{
    m_switching = true;
    pgcMain->setCurrentIndex(AIndex);
    m_switching = false;
}

void TYdXqnBaseManForm::pgcMainChanging(bool& AllowChange)
{
    // Within the county the form's caption names what is unsaved, between counties the page's.
    QString message;
    // The result decides whether the page may change. A message is shown as an error whichever way
    // that went.
    AllowChange = AskSaveEx(Province ? pgcMain->tabText(Page()) : Caption(), message);
    if (!message.isEmpty())
        UiSeams::MessageDlg(message, CcUi::mtError, QMessageBox::Ok);
}

// m_page is the page PageRequested goes back to while it asks, so it must be set whenever a change
// has been accepted. The current source is moved before ApplyNode works on the new page.
void TYdXqnBaseManForm::pgcMainChange()
{
    m_page = Page();
    SetDataSource(&Lists[size_t(Page())]->Source);
    ApplyNode();
}

// Fills a new registration from the loaded node and switches the form to entry. The sending side
// knows the student, so old school, class, name and numbers are set; the receiving side knows only
// its own school as the target. The reason and the remark are the two fields opened here for
// typing.
void TYdXqnBaseManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBaseNormalForm::DataSetAfterInsert(DataSet);
    // Between counties only the own side's county is known before the other is chosen.
    if (!Province || Sending)
        DataSet.FieldByName(QStringLiteral("YSXM"))->SetAsString(SysInfo.SXM);
    if (!Province || !Sending)
        DataSet.FieldByName(QStringLiteral("XSXM"))->SetAsString(SysInfo.SXM);
    if (Sending) {
        DataSet.FieldByName(QStringLiteral("YXXDM"))->SetAsString(LoadedNode.Level1Code);
        DataSet.FieldByName(QStringLiteral("YBJBH"))->SetAsString(LoadedNode.Level2Code);
        DataSet.FieldByName(QStringLiteral("YBJ"))->SetAsString(LoadedNode.Level1Name + LoadedNode.Level2Name);
        DataSet.FieldByName(QStringLiteral("XM"))->SetAsString(LoadedNode.Level3Name);
        // The student's numbers, as the other registrations of a change show them at once in the
        // panel's number edit.
        if (NaviDataModule) {
            // The numbers are set through FindField, so one that the list does not carry is passed
            // over instead of raising an error.
            const QString xh = LoadedNode.Level3Code;
            const std::pair<const char*, QString> numbers[] = {{"SFZ", NaviDataModule->GetStudentSfz(xh)},
                                                               {"XJFH", NaviDataModule->GetStudentXjfh(xh)},
                                                               {"BNBH", NaviDataModule->GetStudentBnbh(xh)}};
            for (const auto& [name, value] : numbers)
                if (TField* field = DataSet.FindField(QLatin1String(name)))
                    field->SetAsString(value);
        }
    } else {
        DataSet.FieldByName(QStringLiteral("XXXDM"))->SetAsString(LoadedNode.Level1Code);
    }
    DataSet.FieldByName(QStringLiteral("YDRQ"))->SetAsString(SysInfo.ServerDate);
    // The grid stays locked while the row is entered, so that the user cannot leave it for
    // another. actCancelExecute and ReopenAt unlock it.
    SetGridEnabled(Lists[pgMain]->Grid, false);
    cdbeZXYY->SetReadOnly(false);
    dmoMemo->SetReadOnly(false);
    // In the editable colour, so that the two fields to fill stand out from the read-only panel.
    for (QWidget* edit : {static_cast<QWidget*>(cdbeZXYY), static_cast<QWidget*>(dmoMemo)})
        SetControlColor(edit, WindowColor());
}

void TYdXqnBaseManForm::DataSetBeforePost(TClientDataSet&) { CheckRequired(pnlData); }

// The third and fourth places are filled for the sending form alone, in line with DataLevels,
// where only that form takes class and student nodes.
std::array<int, 5> TYdXqnBaseManForm::IndexKinds() const
{
    return {101, 201, Sending ? 301 : 0, Sending ? 401 : 0, 0};
}

// Adds the filled and blank items for both documents to the print menu. A kind of 0 leaves out
// both items of its document: with AApproval 0 only items 3 and 4 appear.
void TYdXqnBaseManForm::AddPrintItems(int AApproval, const char* AApprovalHint, int ACertificate, const char* ACertificateHint)
{
    const struct {
        const char* Name;
        const char* Caption;
        const char* Hint;
        int Kind;
        bool Blank;
    } items[] = {{"actZXSP", "1 转学审批表", AApprovalHint, AApproval, false},
                 {"actZXSPKB", "2 转学审批表(空表)", "", AApproval, true},
                 {"actZXZS", "3 转学证书", ACertificateHint, ACertificate, false},
                 {"actZXZSKB", "4 转学证书(空表)", "", ACertificate, true}};
    for (const auto& item : items) {
        if (item.Kind == 0)
            continue;
        QAction* a = ppmPrint->addAction(U(item.Caption));
        a->setToolTip(U(item.Hint));
        a->setObjectName(QLatin1String(item.Name));
        // Kind and blank are copied into the handler, because the item table is gone by the time
        // the menu is used.
        connect(a, &QAction::triggered, this, [this, kind = item.Kind, blank = item.Blank] { UiSeams::Guard([=, this] { Print(kind, blank); }); });
        // A filled form prints the saved rows of its sheet: the approval the pending ones, the
        // certificate the completed ones.
        if (!item.Blank) {
            // The page is found by comparing the kind with AApproval, so the two kinds must
            // differ, or the certificate would be tied to the main page.
            const int sheet = item.Kind == AApproval ? pgMain : pgQuery;
            EnableWhen(a, [this, sheet] { return teqa::hasRows(List(Page())) && !HasUnsavedChanges() && Page() == sheet; });
        }
    }
}

// The resting state of the panel: all read-only in the button colour. It also takes back what
// DataSetAfterInsert opened, which is why it runs after a cancel and a reload.
void TYdXqnBaseManForm::UpdatePanelState() { SetContainerReadOnly(pnlData, true, BtnFaceColor()); }

void TYdXqnBaseManForm::actCancelExecute()
{
    TManBaseNormalForm::actCancelExecute();
    UpdatePanelState();
    SetGridEnabled(Lists[pgMain]->Grid, true);
}

void TYdXqnBaseManForm::actReturnExecute()
{
    // A false answer keeps the user on this form with the unsaved row untouched.
    if (!AskSave())
        return;
    SetCurNode(nullptr);
    TargetPage = 0;
    SwitchPage();
}

void TYdXqnBaseManForm::actQueryExecute() { OpenRecords(); }

void TYdXqnBaseManForm::actRefreshExecute()
{
    // Reloading replaces the list and would drop an unsaved registration, so the question comes
    // first.
    if (!AskSave())
        return;
    OpenRecords();
}

// ---- Server calls

QString TYdXqnBaseManForm::SendingName(TClientDataSet& DataSet) const
{
    return Sending ? GetLevel1Name() : FieldText(DataSet, "YXXDMLook");
}

// As in SendingName, the own school's name comes from the node and the other's from the school
// table by its code. DecideTransfer uses the pair within the county; between counties it asks the
// other server for the name.
QString TYdXqnBaseManForm::ReceivingName(TClientDataSet& DataSet) const
{
    return Sending ? FieldText(DataSet, "XXXDMLooK") : GetLevel1Name();
}

// Deletes one registration on the server at AAddress, or on the own one when no address is given.
// The operation and the school follow the form's own side even if the call goes to the other
// county. GUID_ID is the value RegisterOnBoth wrote to both servers, so the same row can be named
// on either.
void TYdXqnBaseManForm::DeleteTransfer(TClientDataSet& DataSet, const QString& AAddress)
{
    // Between counties the own school's text is the side's school and class.
    const QString ownText = !Province ? FieldText(DataSet, "YBJ") : Sending ? GetLevel1Name() + GetLevel2Name() : FieldText(DataSet, "XBJ");
    namespace zx = protocol::open_xs_yd_zx_delete;
    teqa::execProc(zx::Proc, Province ? (Sending ? zx::ProvinceOut : zx::ProvinceIn) : (Sending ? zx::CountyOut : zx::CountyIn),
                   protocol::Values<zx::Proc>{{"school", FieldText(DataSet, Sending ? "YXXDM" : "XXXDM")},
                                              {"schoolname", GetLevel1Name()}, {"YBJ", ownText}, {"XM", FieldText(DataSet, "XM")},
                                              {"XH", FieldText(DataSet, "XH")}, {"XN", FieldText(DataSet, "XN")},
                                              {"XQ", FieldText(DataSet, "XQ")}, {"date", SysInfo.ServerDate},
                                              {"user", SysInfo.UserName}, {"SPLXM", FieldText(DataSet, "SPLXM")},
                                              {"GUID_ID", FieldText(DataSet, "GUID_ID")}},
                   AAddress);
}

// Records this school's agreement or refusal, removes the row from the list and returns the new
// state. Within the county one call is enough. Between counties the other server is told first,
// then the own one, whose answer counts; a state of eight 3s also moves the archive. The
// confirmation shows last, after the list is settled.
QString TYdXqnBaseManForm::DecideTransfer(TClientDataSet& DataSet, bool AAgree)
{
    // The values are passed by position: three for the decision, seven fields, the sending
    // school's name, four fields, the receiving school's name and eight more, 24 in all. A field
    // moved or added here must change in the procedure's parameters as well.
    const auto values = [&](const QString& sendingName, const QString& receivingName) {
        QVariantList v{AAgree ? QStringLiteral("是") : QStringLiteral("否"), SysInfo.UserName, SysInfo.ServerDate};
        for (const char* name : {"YDRQ", "BZ", "ZXYY", "XH", "XM", "YSXM", "YXXDM"})
            v << FieldText(DataSet, name);
        v << sendingName;
        for (const char* name : {"YBJBH", "YBJ", "XSXM", "XXXDM"})
            v << FieldText(DataSet, name);
        v << receivingName;
        for (const char* name : {"XBJBH", "XBJ", "XN", "XQ", "NJM", "ZXLXM", "SPLXM", "GUID_ID"})
            v << FieldText(DataSet, name);
        return v;
    };
    // The province's decision takes the same codes.
    const int op = Sending ? protocol::open_xs_yd_zx_xxsp_xqn::BySender : protocol::open_xs_yd_zx_xxsp_xqn::ByReceiver;
    QString state;
    if (!Province) {
        cdsAnswer->SetData(teqa::openProc(protocol::open_xs_yd_zx_xxsp_xqn::Proc, op, values(SendingName(DataSet), ReceivingName(DataSet))));
        state = FieldText(*cdsAnswer, "SPLXM");
    } else {
        const QString other = OtherAddress(DataSet);
        if (FieldText(DataSet, "SPLXM") == kComplete) {
            // Approved on both sides and not yet moved: only the migration and the completion are
            // left ("继续迁移").
            state = kComplete;
        } else {
            TClientDataSet school;
            // The other school is looked up by its code on its own county's server. The sending
            // form adds the student's grade; the receiving form leaves it empty.
            school.SetData(teqa::openProc(protocol::open_xs_yd::Proc, protocol::open_xs_yd::SchoolName,
                                          protocol::Values<protocol::open_xs_yd::Proc>{
                                              {"school", FieldText(DataSet, Sending ? "XXXDM" : "YXXDM")},
                                              {"grade", Sending ? CurNode.GradeCode : QString()}},
                                          other));
            const QString otherName = FieldText(school, "XXMC");
            const QVariantList v = values(Sending ? GetLevel1Name() : otherName, Sending ? otherName : GetLevel1Name());
            // If this call throws, the own server has not been asked yet and the row stays in the
            // list.
            teqa::openProc(protocol::open_xs_yd_zx_xxsp_sn::Proc, op, v, other);
            cdsAnswer->SetData(teqa::openProc(protocol::open_xs_yd_zx_xxsp_sn::Proc, op, v));
            state = FieldText(*cdsAnswer, "SPLXM");
        }
    }
    // The decision may have moved the row to one of these lists, so they are closed and not shown
    // with old content. The shown list is corrected below by removing the row.
    for (int page : {pgMain, pgShNo, pgQuery})
        if (page != Page() && List(page).Active())
            List(page).Close();
    // This has to come before the row is deleted, because it reads the student and the counties
    // from it. If the archive does not move it throws, and the row stays in the list.
    if (Province && state == kComplete)
        CompleteTransfer(DataSet, OtherAddress(DataSet));
    // The decided row leaves the list without anything left to save.
    if (DataSet.State() == dsEdit || DataSet.State() == dsInsert)
        DataSet.Cancel();
    DataSet.Delete();
    // Without this the removal would remain in the change log as a pending delete, although the
    // server has already dealt with the transfer.
    DataSet.MergeChangeLog();
    ShowDataSetState(&DataSet); // nothing is left unsaved
    const bool out = Province && Sending;
    QString message;
    // The returned state picks the message: "33333333" is complete, a 2 anywhere, as in
    // "33213333", is a refusal, and anything else, such as "33113333", still waits for someone.
    if (state == kComplete)
        message = out ? QStringLiteral("转出成功！请到已转出查询页面中查看。") : QStringLiteral("转入成功！请到已转入查询页面中查看。");
    else if (state.contains(QLatin1Char('2')))
        message = QStringLiteral("操作成功！请到审核未通过页面查看。");
    else
        message = QStringLiteral("操作成功！本次转学还需要经过有关部门审核，请到待对方和教育局审核%1学生页面查看转学进度。")
                      .arg(out ? QStringLiteral("转出") : QStringLiteral("转入"));
    UiSeams::MessageDlg(message, CcUi::mtInformation, QMessageBox::Yes);
    return state;
}

// ---- Between counties

QString TYdXqnBaseManForm::OtherCounty(TClientDataSet& DataSet) const { return FieldText(DataSet, Sending ? "XSXM" : "YSXM"); }

// Finds the server address of the other county through its code in the row. MBDataModule must
// exist, and the row must already name that county.
QString TYdXqnBaseManForm::OtherAddress(TClientDataSet& DataSet) const
{
    QString address;
    MBDataModule->RemoteBureauAddress(OtherCounty(DataSet), address);
    return address;
}

// The first digit is the side, 7 for sending and 4 for receiving. The second is 2 if both county
// codes share their first four characters, otherwise 3. With "112233" and "112244" the sending row
// gets "72" and the receiving row "42"; with "112233" and "115566" they get "73" and "43".
QString TYdXqnBaseManForm::MakeTransferTypeCode(bool ASendingSide, const QString& AYsxm, const QString& AXsxm)
{
    return QString(QLatin1Char(ASendingSide ? '7' : '4')) + QLatin1Char(AYsxm.left(4) == AXsxm.left(4) ? '2' : '3');
}

// Builds one side's part of a new state from that side's own server. The first character is the
// school: 3 if it registers the transfer and so agrees, 1 if it still has to answer. The upper
// levels follow as the server gives them: with "131" the registering side gets "3131" and the
// other "1131".
QString TYdXqnBaseManForm::SideState(bool ARegisters, const QString& AAddress, const QString& ASchool, const QString& AGrade,
                                     const QString& AType)
{
    TClientDataSet levels;
    levels.SetData(teqa::openProc(protocol::open_xs_yd::Proc, protocol::open_xs_yd::Levels,
                                  protocol::Values<protocol::open_xs_yd::Proc>{
                                      {"school", ASchool}, {"grade", AGrade}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                      {"extra", AType}}, AAddress));
    return QString(QLatin1Char(ARegisters ? '3' : '1')) + FieldText(levels, "SPLXM");
}

// Asks the server at AAddress about the student for the current year and term. The answer is not
// passed on, so an objection can reach the caller only as an exception; call it before anything is
// written.
void TYdXqnBaseManForm::CheckTransferable(TClientDataSet& DataSet, const QString& AAddress)
{
    QStringList answer;
    RemoteServerDataModule->ExecServerProc(protocol::open_xs_yd_check_ydjs::Proc,
                                           {FieldText(DataSet, "XH"), FieldText(DataSet, "XM"), SysInfo.XN, SysInfo.XQ}, SysInfo.AppId, AAddress,
                                           answer);
}

// Reads the student's record from the given server and returns it as a list without names.
// RegisterOnBoth puts it between the type code and the GUID, so the order of the names must match
// the parameters of the inserting procedure.
QVariantList TYdXqnBaseManForm::StudentRecord(const QString& AAddress, const QString& ASchool, const QString& AGrade, const QString& AXh)
{
    TClientDataSet record;
    record.SetData(teqa::openProc(protocol::open_xs_yd::Proc, protocol::open_xs_yd::StudentRecord,
                                  protocol::Values<protocol::open_xs_yd::Proc>{
                                      {"school", ASchool}, {"grade", AGrade}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                      {"extra", AXh}}, AAddress));
    QVariantList values;
    for (const char* name : {"MZM",  "XBM",  "ZZMMM", "HKLBM", "CYM",   "CSRQ",   "JTDZ",     "JTDH",       "JHRSJ",  "JTYM",   "PY",   "BNBH",
                             "SFZS", "HKSXM", "JYJSXM", "HKBZ", "JHR",   "SFZ",    "XJFH",     "XSZT",       "TJM",    "SFXQJY", "YBYXX", "SXZF",
                             "GATQM", "TC",  "FQ",    "FQDW",  "MQ",    "MQDW",   "XNBH",     "XZSM",       "HKSZDSM", "JTXZSM", "JTHKSZDSM",
                             "RXFSSM", "BZ2", "RXNF", "JHRGXSM", "BZ",  "SXM",    "XXDM",     "BJBH",       "BJMC",   "NJM"})
        values << FieldText(record, name);
    return values;
}

// Writes a registration to both counties' servers, the other one first, so that a refusal there
// leaves the own server untouched. Both rows carry the same GUID_ID, by which later steps find
// them. If the own server refuses, the other row is deleted and the exception goes on to the
// caller.
void TYdXqnBaseManForm::RegisterOnBoth(TClientDataSet& DataSet, const QString& AState, const QString& ASendingName,
                                       const QString& AReceivingName)
{
    const QString ysxm = FieldText(DataSet, "YSXM"), xsxm = FieldText(DataSet, "XSXM");
    const QString other = OtherAddress(DataSet);
    // Both procedures begin with these 23 values by position: two school names, the student's
    // name, 19 fields and the state. The type code and the GUID are added at the end for each
    // side.
    QVariantList row{ASendingName, AReceivingName, FieldText(DataSet, "XM")};
    for (const char* name : {"XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR", "YSXM", "YXXDM", "YBJBH", "YBJ", "XSXM",
                             "XXXDM", "XBJBH", "XBJ", "ZXYY", "BZ"})
        row << FieldText(DataSet, name);
    row << AState;
    const QString guid = FieldText(DataSet, "GUID_ID");
    const int op = Sending ? protocol::open_xs_yd_zx_insert_sn::BySender : protocol::open_xs_yd_zx_insert_sn::ByReceiver;
    // The sending server's row with its type, and the receiving server's with the student's
    // record read where the student is enrolled.
    const QVariantList out = row + QVariantList{MakeTransferTypeCode(true, ysxm, xsxm), guid};
    // The record is read when this is called, not before. For the receiving form that happens
    // inside the try block, so an error while reading it can also take back the row already
    // written to the other server.
    const auto in = [&] {
        const QVariantList record = Sending ? StudentRecord(QString(), GetLevel1Code(), CurNode.GradeCode, FieldText(DataSet, "XH"))
                                            : StudentRecord(other, QString(), QString(), FieldText(DataSet, "XH"));
        return row + QVariantList{MakeTransferTypeCode(false, ysxm, xsxm)} + record + QVariantList{guid};
    };
    if (Sending)
        teqa::execProc(protocol::open_xs_yd_zx_insert_sn_jbxx::Proc, op, in(), other);
    else
        teqa::execProc(protocol::open_xs_yd_zx_insert_sn::Proc, op, out, other);
    try {
        if (Sending)
            teqa::execProc(protocol::open_xs_yd_zx_insert_sn::Proc, op, out);
        else
            teqa::execProc(protocol::open_xs_yd_zx_insert_sn_jbxx::Proc, op, in());
    } catch (const AppError& e) {
        // The own server refused: the other server's row goes again, then the refusal shows. A
        // server that did not answer may have written its row; repeating the save settles it.
        const auto* lost = dynamic_cast<const remoting::ChannelError*>(&e);
        // An error that is no channel error, or one raised by the server itself, means that the
        // server answered and the other row can go.
        if (!lost || lost->kind() == remoting::ChannelError::Kind::ServerException) {
            // A failure of this deletion is swallowed, so that the user sees the first refusal and
            // not the error of the clean-up.
            try {
                DeleteTransfer(DataSet, other);
            } catch (const std::exception&) {
            }
        }
        throw;
    }
}

// Moves the student's archive from the sending to the receiving server and then marks the transfer
// complete on both. An empty address stands for the own server, so source and target swap with the
// side.
void TYdXqnBaseManForm::CompleteTransfer(TClientDataSet& DataSet, const QString& AOtherAddress)
{
    const QString source = Sending ? QString() : AOtherAddress, target = Sending ? AOtherAddress : QString();
    int total = 0, saved = 0;
    bool notWait = false;
    // Anything but an accepted dialog throws before either side is closed, so the transfer can be
    // taken up again later.
    if (ShowMoveStuForm(QStringLiteral("正在进行学生档案迁移(%1)...").arg(FieldText(DataSet, "XM")), FieldText(DataSet, "XH"), source, target,
                        FieldText(DataSet, "YSXM"), FieldText(DataSet, "XSXM"), 1, 1, total, saved, notWait)
        != QDialog::Accepted)
        throw AppError(QStringLiteral("数据迁移未完成！"));
    // The sending side closes first: once it has, its archive went whole, so a completion stopped
    // between the two closes resumes without moving anything again.
    const protocol::Values<protocol::open_xs_yd_zx_update_sn_move::Proc> values{
        {"unitname", GetLevel1Name()}, {"user", SysInfo.UserName}, {"date", SysInfo.ServerDate}, {"XN", SysInfo.XN},
        {"XQ", SysInfo.XQ}, {"SPLXM", kComplete}, {"GUID_ID", FieldText(DataSet, "GUID_ID")}};
    // With the address chosen this way the first call reaches the sending server whichever side
    // runs it, and the second the receiving one.
    teqa::execProc(protocol::open_xs_yd_zx_update_sn_move::Proc, protocol::open_xs_yd_zx_update_sn_move::BySchool, values, Sending ? QString() : AOtherAddress);
    teqa::execProc(protocol::open_xs_yd_zx_update_sn_move::Proc, protocol::open_xs_yd_zx_update_sn_move::BySchool, values, Sending ? AOtherAddress : QString());
}

// ---- Actions

void TYdXqnBaseManForm::actDeleteExecute()
{
    TClientDataSet& ds = List(Page());
    // The question names the student and the kind of transfer; any answer but yes leaves both
    // servers as they are.
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除学生%1的%2申请吗?").arg(FieldText(ds, "XM"), KindWord()), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Between counties a pending registration goes on the other server first; a refused one
    // lives on only the own server's lists.
    if (Province && Page() == pgMain)
        DeleteTransfer(ds, OtherAddress(ds));
    // If the other server's deletion throws, this line is not reached and the own row remains, so
    // the user can delete it again. The list is then read anew and not edited locally.
    DeleteTransfer(ds);
    OpenRecords();
}

void TYdXqnBaseManForm::actSPLXExecute()
{
    TClientDataSet& ds = List(Page());
    // The state itself is decoded by the called form, which shows nothing unless it is eight
    // characters long.
    ShowYdSpStateForm(QStringLiteral("%1审核状态查看(%2)").arg(Caption(), FieldText(ds, "XM")), FieldText(ds, "SPLXM"));
}

void TYdXqnBaseManForm::actSPViewExecute() { ShowYdSpViewForm(GetLevel1Code(), GetLevel1Name(), CurNode.GradeCode); }

void TYdXqnBaseManForm::actHistoryExecute()
{
    TClientDataSet& ds = List(Page());
    // A student coming from another county is read where he is still enrolled.
    const QString address = Province && !Sending && Page() != pgQuery ? OtherAddress(ds) : SysInfo.ServerIP;
    const QString scope = Province && Sending && Page() == pgQuery ? QStringLiteral("89") : QStringLiteral("01");
    ShowXsInfo(16, nullptr, QString(), address, QStringLiteral("2"), QString(), scope, FieldText(ds, "XM"), FieldText(ds, "XH"), QString());
}

// Prints a filled document from the shown list or a blank one, for which no list is passed. The
// receiving form does not know the student's grade from its node, so it sends an empty grade and
// "%" in place of yes or no for the vocational class. A blank form of the sending side gets no
// extra text; the other cases take it from PrintExtra.
void TYdXqnBaseManForm::Print(int AKind, bool ABlank)
{
    const QString vocational =
        Sending ? BoolToYesNo(IsVocationalHighClass(CurNode.GradeCode, CurNode.ClassKindCode)) : QStringLiteral("%");
    PrintYdDocument(ABlank ? nullptr : &List(Page()), AKind, vocational, GetLevel1Code(), GetLevel1Name(),
                    Sending ? CurNode.GradeCode : QString(), SysInfo.XN, SysInfo.XQ, QStringLiteral("否"),
                    ABlank ? QStringLiteral("是") : QStringLiteral("否"), ABlank && Sending ? QString() : PrintExtra(AKind, ABlank));
}

