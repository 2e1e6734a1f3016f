/*
 * Shows a school's incoming students on two sheets, pending registrations and completed ones by
 * year, for the kind described by a TIncreaseListKind. The front sheet decides nearly everything:
 * which list LoadData fills, which op, year and term it sends, and which data source the base form
 * sees. Nothing is edited here: adding or modifying fills YdData and switches to page 16, and
 * coming back from that page reads the list again. Deleting is done here, by a server call
 * followed by a reload.
 */
#include "statuschange/YdQtzjMFrm.h"
#include "statuschange/YdListUtils.h"

#include "core/CcClientDataSet.h"
#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DBCtrls.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/StdCtrlUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/DataSetModel.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"
#include "statuschange/YdSpStateFrm.h"
#include "statuschange/YdSpViewFrm.h"
#include "protocol/StatusChange.h"
#include "protocol/Values.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QUuid>

namespace {

// The zero stands for DeleteOp, which makes DeleteRegistration use its page number as the op. The
// 12 is the page's own number, handed to the entry page as the one to return to.
const TIncreaseListKind kOtherIncrease{"学生其他增加登记", "其他增加登记", "已增加查询", "XS_YD_QTZJ_TMP",
                                       protocol::open_xs_yd::OtherIncreasesPending, protocol::open_xs_yd::OtherIncreasesDone,
                                       &protocol::open_xs_yd_qtzj_delete::Proc, 0, true, 12, "修改学生档案", "QTZJSM", "增加日期", "增加原因"};

// The columns of the lists, each in its page's own order: the transfers in from outside the
// province put the source county and the reason after the classes.
std::vector<teqa::ColumnDesc> PendingColumns(const TIncreaseListKind& k)
{
    // BNBH, XJFH and SFZ are all listed although they serve the same purpose; LoadData later shows
    // the one that matches the grade's setting and hides the others.
    if (k.OtherIncrease)
        return {{"XM", "姓名"}, {"SFZ", "学籍主号"}, {"BNBH", "班内编号"}, {"XJFH", "原学籍副号"}, {"SPLXLook", "审核状态"},
                {"YDRQ", k.DateCaption}, {k.ReasonField, k.ReasonCaption}, {"XBJ", "待编入班级"}, {"YBJ", "原学校班级"},
                {"XGR", "审核人"}, {"XGRQ", "审核日期"}, {"XN", "学年"}, {"XQ", "学期"}, {"LRR", "录入人"},
                {"LRRQ", "录入日期"}, {"SPBZ", "审核情况"}, {"BZ", "备注"}};
    return {{"ID", "序号"}, {"XM", "姓名"}, {"BNBH", "班内编号"}, {"XJFH", "原学籍辅号"}, {"SFZ", "学籍主号"},
            {"SPLXLook", "审核状态"}, {"YDRQ", k.DateCaption}, {"YBJ", "原学校班级"}, {"YSXMLOOK", "来源省县"},
            {"XBJ", "编入班级"}, {k.ReasonField, k.ReasonCaption}, {"XN", "学年"}, {"XQ", "学期"}, {"LRRQ", "录入日期"},
            {"LRR", "录入人"}, {"SPBZ", "审核情况"}, {"XGR", "审核人"}, {"XGRQ", "审核日期"}, {"BZ", "备注"}};
}

std::vector<teqa::ColumnDesc> CompletedColumns(const TIncreaseListKind& k)
{
    // Here the numbers stay as listed, the old XJFH beside the new XJFH2, because LoadData adjusts
    // columns for the pending sheet only.
    if (k.OtherIncrease)
        return {{"ID", "序号"}, {"SFZ", "学籍主号"}, {"XJFH", "原学籍辅号"}, {"XJFH2", "新学籍辅号"}, {"XM", "姓名"},
                {"YDRQ", k.DateCaption}, {k.ReasonField, k.ReasonCaption}, {"XBJ", "编入班级"}, {"YBJ", "原学校班级"},
                {"LRRQ", "录入日期"}, {"LRR", "录入人"}, {"XGR", "审核人"}, {"XGRQ", "审核日期"}, {"SPBZ", "审核情况"},
                {"XN", "学年"}, {"XQ", "学期"}, {"BZ", "备注"}};
    return {{"ID", "序号"}, {"XM", "姓名"}, {"YBJ", "原学校班级"}, {"YSXMLOOK", "来源省县"}, {"XBJ", "编入班级"},
            {"SPBZ", "审核情况"}, {k.ReasonField, k.ReasonCaption}, {"YDRQ", k.DateCaption}, {"XN", "学年"}, {"XQ", "学期"},
            {"BZ", "备注"}, {"XGR", "审核人"}, {"XGRQ", "审核日期"}, {"LRR", "录入人"}, {"LRRQ", "录入日期"},
            {"XJFH", "原学籍辅号"}, {"XJFH2", "新学籍辅号"}, {"SFZ", "学籍主号"}};
}

} // namespace

TYdQTZJManForm::TYdQTZJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdQTZJManForm(AControlForm, AIndex, ASheet, kOtherIncrease)
{
}

TYdQTZJManForm::TYdQTZJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const TIncreaseListKind& AKind)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet), Kind(AKind), cdsSPLX(NewCodeTableDataSet(QStringLiteral("SPLX"))),
      cdsMbSx(NewCodeTableDataSet(QStringLiteral("SX"))), cdsPending(std::make_unique<TClientDataSet>()),
      cdsQuery(std::make_unique<TClientDataSet>()), dsPending(std::make_unique<TDataSource>(cdsPending.get())),
      dsQuery(std::make_unique<TDataSource>(cdsQuery.get()))
{
    setWindowTitle(U(Kind.Title));
    DataLevels = nlSchool;
    ReloadScope = rsSchool;
    TakesHandOver(YdData);
    YdData.KindName = OwnKindName();
    cdsPending->SetName(Kind.OtherIncrease ? QStringLiteral("cdsXsQTZJ") : QStringLiteral("cdsXsZrSXW"));
    cdsQuery->SetName(QStringLiteral("cdsQuery"));
    // Both lists get the approval lookup, as either may show it. The source county is added only
    // for transfers in, whose columns and detail are the ones that use it.
    for (TClientDataSet* ds : {cdsPending.get(), cdsQuery.get()}) {
        teqa::addLookup(*ds, "SPLXLook", "SPLXM", cdsSPLX.get(), "SPLXM", "SPLXSM");
        if (!Kind.OtherIncrease)
            teqa::addLookup(*ds, "YSXMLOOK", "YSXM", cdsMbSx.get(), "SXM", "SXSM");
    }
    HideBaseActions({actCancel, actSave});

    pgcMain = AddPageControl();
    QWidget* pending = AddSheet(pgcMain, "tabMain", U(Kind.PendingCaption));
    // The detail of the current registration, never edited here.
    pnlData = new QWidget(pending);
    pnlData->setObjectName(QStringLiteral("pnlData"));
    auto* detail = new QGridLayout(pnlData);
    // Each edit takes two grid columns, label then field, so column 1 lands in grid columns 2 and
    // 3. The label's name replaces the four-letter prefix: cdbeXH gives lblXH, the name LoadData
    // searches for, so the prefix must keep that length.
    auto dbEdit = [this, detail](const char* name, const char* field, const QString& caption, int row, int column) {
        auto* e = new TCcDBEdit(pnlData);
        e->setObjectName(QLatin1String(name));
        e->SetDataField(QLatin1String(field));
        // The grid's own label column carries the caption.
        e->EditLabel()->SetCaption(QString());
        auto* label = new QLabel(caption, pnlData);
        label->setObjectName(QStringLiteral("lbl") + QLatin1String(name).mid(4));
        detail->addWidget(label, row, column * 2);
        detail->addWidget(e, row, column * 2 + 1);
        return e;
    };
    cdbeXH = dbEdit("cdbeXH", "SFZ", QStringLiteral("学籍主号"), 0, 0);
    dbEdit("cdbeXM", "XM", QStringLiteral("姓名"), 0, 1);
    dbEdit("cdbeSPM", "SPLXLook", QStringLiteral("审核状态"), 0, 2);
    // The shared condition of the actions that work on a pending row. It also demands the pending
    // sheet in front, since cdsPending may still hold rows while the completed sheet is showing.
    const auto onRow = [this] { return teqa::hasRows(*cdsPending) && pgcMain->currentIndex() == 0; };
    actSPLX = AddPageAction(QStringLiteral("..."), QStringLiteral("查看审核情况"), &TYdQTZJManForm::actSPLXExecute, onRow);
    // Column 6 is the first one free after the three label and edit pairs of the row.
    detail->addWidget(ActionButton(actSPLX, pnlData), 0, 6);
    dbEdit("cdatYDRQ", "YDRQ", U(Kind.DateCaption), 1, 0);
    dbEdit("cdbeYY", Kind.ReasonField, U(Kind.ReasonCaption), 1, 1);
    dbEdit("cdbeYBJ", "YBJ", QStringLiteral("原学校班级"), 2, 0);
    dbEdit("cdbeXBJ", "XBJ", QStringLiteral("*编入班级"), 2, 1);
    // Fills the third place of the second row, which stays empty for other increases.
    if (!Kind.OtherIncrease)
        dbEdit("cdbeYSX", "YSXMLOOK", QStringLiteral("来源省县"), 1, 2);
    for (const auto& [name, field, caption, row] :
         {std::tuple{"dmoMemo", "BZ", "备注", 3}, std::tuple{"dmoSPBZ", "SPBZ", "审核情况", 4}}) {
        auto* memo = new TDBMemo(pnlData);
        memo->setObjectName(QLatin1String(name));
        memo->SetDataField(QLatin1String(field));
        memo->setMaximumHeight(48);
        detail->addWidget(new QLabel(U(caption), pnlData), row, 0);
        detail->addWidget(memo, row, 1, 1, 5);
    }
    pending->layout()->addWidget(pnlData);
    dbgResult = teqa::newListGrid("dbgResult", PendingColumns(Kind), dsPending.get());
    pending->layout()->addWidget(dbgResult);

    QWidget* completed = AddSheet(pgcMain, "tabQuery", U(Kind.CompletedCaption));
    // The condition reads cobXN, which is created by NewYdYearBar in the next statement, so it
    // must not be evaluated before then.
    actQuery = AddPageAction("查询", "", &TYdQTZJManForm::actQueryExecute,
                             [this] { return CurNode.Level >= 1 && !cobXN->currentText().isEmpty(); });
    completed->layout()->addWidget(NewYdYearBar(completed, ActionButton(actQuery, completed), cobXN));
    dbgQuery = teqa::newListGrid("dbgQuery", CompletedColumns(Kind), dsQuery.get());
    completed->layout()->addWidget(dbgQuery);

    bbtnClose->setEnabled(false);
    AddPageAction("返回", "返回前一窗体", &TYdQTZJManForm::actReturnExecute, {}, OnFuncPanelNoFocus);
    // A 2 anywhere in SPLXM blocks modifying: 12 disables the action, 11 leaves it enabled.
    actModify = AddPageAction(Kind.ModifyCaption, Kind.OtherIncrease ? "修改增加的学生档案" : "修改转入的学生资料",
                              &TYdQTZJManForm::actModifyExecute, [this, onRow] {
                                  return onRow() && CurNode.Level == 1 && !FieldText(*cdsPending, "SPLXM").contains(QLatin1Char('2'));
                              }, OnFuncPanelNoFocus);
    actSPView = AddPageAction("审核设置查看", "", &TYdQTZJManForm::actSPViewExecute,
                              [this] { return CurNode.Level > 0; }, OnFuncPanelNoFocus);
    // Adding needs an opened pending list as well as a school node, so it stays off until the
    // first load.
    EnableWhen(actInsert, [this] { return cdsPending->Active() && CurNode.Level == 1 && pgcMain->currentIndex() == 0 && !IsModified(); });
    EnableWhen(actDelete, onRow);
    // Connected last because QTabWidget also reports a change when its first sheet is added, when
    // the lists and grids were not yet in place.
    connect(pgcMain, &QTabWidget::currentChanged, this, [this] { UiSeams::Guard([this] { pgcMainChange(); }); });
}

// The data sources are members and go before the child widgets are deleted, so the detail panel,
// both grids and the base are detached first.
TYdQTZJManForm::~TYdQTZJManForm()
{
    BindDataSource(pnlData, nullptr);
    for (TDBGridEhVorendEx* grid : {dbgResult, dbgQuery})
        grid->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

// Index 0 is the pending sheet because it is added first; the same test recurs throughout this
// class, so the order of the sheets must not change.
TClientDataSet& TYdQTZJManForm::ActiveList() const { return pgcMain->currentIndex() == 0 ? *cdsPending : *cdsQuery; }

// The code tables, the detail's binding, the table name and the data source are set before the
// base's own opening, which comes last so that it finds them ready.
void TYdQTZJManForm::AfterOpen()
{
    if (MBDataModule) {
        MBDataModule->LoadShownCodeTable(*cdsSPLX, QStringLiteral("SPLX"));
        if (!Kind.OtherIncrease)
            MBDataModule->LoadShownCodeTable(*cdsMbSx, QStringLiteral("SX"));
    }
    BindDataSource(pnlData, dsPending.get());
    TableName = QLatin1String(Kind.TableName);
    UsesIndex = true;
    SetDataSource(dsPending.get());
    TManBaseNormalForm::AfterOpen();
}

// 16 is the page OpenEntry switches to. Returning from it keeps the current node, so rereading the
// list and refreshing the caption is enough and the base's handling is skipped.
void TYdQTZJManForm::PageActivated(const void* AParam, int APrevPage)
{
    // Back from the record's page: the lists read again.
    if (APrevPage == 16) {
        LoadData();
        SetPanelCaption(NodePanelCaption());
        return;
    }
    TManBaseNormalForm::PageActivated(AParam, APrevPage);
}

QString TYdQTZJManForm::OwnKindName() const
{
    return Kind.OtherIncrease ? QStringLiteral("学籍增加") : QStringLiteral("省外转入");
}

void TYdQTZJManForm::DatumTaken()
{
    // The hub names only the kinds of its own links.
    if (YdData.KindName.isEmpty())
        YdData.KindName = OwnKindName();
}

// setCurrentIndex signals only when the sheet really changes, so the explicit call covers the case
// where the pending sheet was already in front.
void TYdQTZJManForm::IndexRebuilt()
{
    pgcMain->setCurrentIndex(0);
    pgcMainChange();
    UpdatePanelState();
}

QString TYdQTZJManForm::CaptionFor() const { return U(Kind.Title); }

// The year choice is filled here, not in the constructor; until it holds a year, the query action
// stays disabled.
void TYdQTZJManForm::HandedOver() { FillSchoolYearCombo(SysInfo.XN, cobXN); }

void TYdQTZJManForm::CloseLists()
{
    for (TClientDataSet* ds : {cdsPending.get(), cdsQuery.get()})
        if (ds->Active())
            ds->Close();
}

void TYdQTZJManForm::ApplyNodeData() { ApplyNode(); }

// The pending sheet is read for the current year and term. The completed sheet takes the year from
// the combo box and sends an empty term.
void TYdQTZJManForm::LoadData()
{
    const bool pendingPage = pgcMain->currentIndex() == 0;
    const QString year = pendingPage ? SysInfo.XN : cobXN->currentText();
    const QString term = pendingPage ? SysInfo.XQ : QString();
    if (pendingPage) {
        // The number the county shows for the grade stands in the list and the detail.
        QString caption, field;
        // Without the remote module both strings stay empty, which leads to SFZ and an unchanged
        // label below.
        if (RemoteServerDataModule)
            RemoteServerDataModule->GetShowCodeSetting(CurNode.GradeCode, caption, field);
        // The setting may name a calculated field; XJFHCalc becomes XJFH, the name the list uses.
        if (field.endsWith(QStringLiteral("Calc"), Qt::CaseInsensitive))
            field.chop(4);
        if (field.isEmpty())
            field = QStringLiteral("SFZ");
        // Goes through the columns and touches just the three number columns. With the field XJFH,
        // that column is shown while SFZ and BNBH are hidden.
        for (int i = 0; i < dbgResult->ColumnCount(); ++i) {
            TColumnEh* column = dbgResult->Column(i);
            if (column->FieldName == QLatin1String("XJFH") || column->FieldName == QLatin1String("SFZ")
                || column->FieldName == QLatin1String("BNBH"))
                column->Visible = column->FieldName.compare(field, Qt::CaseInsensitive) == 0;
        }
        // Visible was written directly on the columns, so the grid has to be told.
        dbgResult->ColumnsChanged();
        // The comparison above ignores case; the detail gets the name in capitals, as the list's
        // fields are written.
        cdbeXH->SetDataField(field.toUpper());
        // An empty caption leaves the label's present text. The label is certain to exist because
        // dbEdit created it for cdbeXH.
        if (!caption.isEmpty())
            findChild<QLabel*>(QStringLiteral("lblXH"))->setText(caption);
    }
    ActiveList().SetData(teqa::openProc(protocol::open_xs_yd::Proc, pendingPage ? Kind.PendingOp : Kind.CompletedOp,
                                        protocol::Values<protocol::open_xs_yd::Proc>{
                                            {"school", GetLevel1Code()}, {"grade", CurNode.GradeCode},
                                            {"class", CurNode.Level2Code}, {"classname", CurNode.Level2Name}, {"year", year},
                                            {"term", term}}));
    SetDataSource(pendingPage ? dsPending.get() : dsQuery.get());
}

// With no node selected both lists are closed first, so neither sheet keeps showing the rows of a
// school that is no longer chosen.
void TYdQTZJManForm::ApplyNode()
{
    if (CurNode.Level <= 0)
        CloseLists();
    TManBaseNormalForm::ApplyNode();
}

QString TYdQTZJManForm::NodePanelCaption() const
{
    return CurNode.Level >= 1 ? QStringLiteral("%1(%2)").arg(U(Kind.Title), GetLevel1Name()) : U(Kind.Title);
}

void TYdQTZJManForm::NodeArriving()
{
    // Only another node makes the list not shown stale: a sheet switch keeps it as loaded.
    (pgcMain->currentIndex() == 0 ? cdsQuery : cdsPending)->Close();
}

// The base must point at the front sheet's list before the node is applied to it.
void TYdQTZJManForm::pgcMainChange()
{
    SetDataSource(pgcMain->currentIndex() == 0 ? dsPending.get() : dsQuery.get());
    ApplyNode();
}

// Read-only whatever the state, because the detail only mirrors the current row.
void TYdQTZJManForm::UpdatePanelState() { SetContainerReadOnly(pnlData, true, BtnFaceColor()); }

// Fills the hand-over record for the entry page. YdData is reused from one call to the next, so a
// new entry clears what an earlier modification left in it. The page receives a pointer to this
// member, not a local, so it stays valid after the method returns.
void TYdQTZJManForm::OpenEntry(bool AModify)
{
    YdData.SchoolCode = GetLevel1Code();
    YdData.SchoolName = GetLevel1Name();
    YdData.IsOtherIncrease = Kind.OtherIncrease;
    YdData.IsModify = AModify;
    YdData.ReturnPage = Kind.Page;
    TClientDataSet& row = *cdsPending;
    if (AModify) {
        // Modifying keeps the record's own GUID_ID, which ties the entry page's work to the
        // existing registration; a new entry gets a fresh one.
        YdData.RecordGuid = FieldText(row, "GUID_ID");
        YdData.Reason = FieldText(row, Kind.ReasonField);
        YdData.OrigClassName = FieldText(row, "YBJ");
        YdData.NewClassName = FieldText(row, "XBJ");
        YdData.NewClassCode = FieldText(row, "XBJBH");
        if (!Kind.OtherIncrease)
            YdData.OrigCountyCode = FieldText(row, "YSXM");
    } else {
        YdData.RecordGuid = NewGuidString();
        YdData.Reason.clear();
        YdData.OrigClassName.clear();
        YdData.NewClassName.clear();
        YdData.NewClassCode.clear();
        if (!Kind.OtherIncrease)
            YdData.OrigCountyCode.clear();
    }
    // The target and its parameter must be set before SwitchPage.
    TargetPage = 16;
    PageParam = &YdData;
    SwitchPage();
}

void TYdQTZJManForm::actInsertExecute() { OpenEntry(false); }

void TYdQTZJManForm::actModifyExecute() { OpenEntry(true); }

void TYdQTZJManForm::actDeleteExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除学生%1的%2申请吗?").arg(FieldText(*cdsPending, "XM"), YdData.KindName), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Passes 1 as the page number; for a kind whose DeleteOp is 0, such as kOtherIncrease, this
    // becomes the op sent.
    DeleteRegistration(1, *cdsPending);
    LoadData();
}

// A nonzero DeleteOp wins over the page number. The values are passed by position, so their order
// must follow the procedure's parameters. ADataSet must stand on the row to delete.
void TYdQTZJManForm::DeleteRegistration(int APageNo, TClientDataSet& ADataSet)
{
    teqa::execProc(*Kind.DeleteProc, Kind.DeleteOp ? Kind.DeleteOp : APageNo,
                   {FieldText(ADataSet, "XXXDM"), GetLevel1Name(), FieldText(ADataSet, "YBJ"), FieldText(ADataSet, "XM"), FieldText(ADataSet, "XH"),
                    FieldText(ADataSet, "XN"), FieldText(ADataSet, "XQ"), SysInfo.ServerDate, SysInfo.UserName, FieldText(ADataSet, "SPLXM"),
                    FieldText(ADataSet, "GUID_ID")});
}

void TYdQTZJManForm::actSPLXExecute()
{
    ShowYdSpStateForm(QStringLiteral("%1审核状态查看(%2)").arg(U(Kind.Title), FieldText(*cdsPending, "XM")), FieldText(*cdsPending, "SPLXM"));
}

void TYdQTZJManForm::actSPViewExecute() { ShowYdSpViewForm(GetLevel1Code(), GetLevel1Name(), CurNode.GradeCode); }

// The button sits on the completed sheet, so LoadData finds that sheet in front and reads it for
// the year in the combo box.
void TYdQTZJManForm::actQueryExecute() { LoadData(); }

// A refusal in AskSave leaves the page and its node as they are. Otherwise the node is dropped and
// PageParam cleared, so page 0 does not receive the YdData pointer set by an earlier OpenEntry.
void TYdQTZJManForm::actReturnExecute()
{
    if (!AskSave())
        return;
    SetCurNode(nullptr);
    TargetPage = 0;
    PageParam = nullptr;
    SwitchPage();
}

