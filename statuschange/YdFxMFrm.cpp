/*
 * Loads a school's suspended, pending and completed resumptions and sends new or withdrawn
 * applications to the server. LoadData fills the lists through OpenFxRecords, and the sheet index
 * decides which: sheet 0 loads the suspended and pending lists together, sheet 1 the completed
 * one. The actions take their input from the current row of a list, make one server call and load
 * again, so the lists are never patched locally. The base form's data source has to follow the
 * visible sheet, which is why both LoadData and pgcMainChange set it.
 */
#include "statuschange/YdFxMFrm.h"

#include "core/CcClientDataSet.h"
#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "exchange/XsInfoFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"
#include "statuschange/YdListUtils.h"
#include "statuschange/YdSpViewFrm.h"
#include "statuschange/YdZrDlg2Frm.h"
#include "protocol/StatusChange.h"
#include "protocol/Transfers.h"
#include "protocol/Values.h"

#include <QAction>
#include <QEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("学生复学登记");

const std::vector<teqa::ColumnDesc> kSuspendedColumns = {
    {"ID", "序号"},          {"XM", "姓名"},         {"YDRQ", "休学日期"},   {"XN", "休学学年"},   {"XQ", "休学学期"},
    {"YBJ", "原班级"},       {"XXYYSM", "休学原因"}, {"XXSCSM", "休学时长"}, {"BXJYYY", "就医医院"}, {"BXBZ", "病休病种"},
    {"BXBS", "病休病史"},    {"SFFX", "是否复学"},   {"XJFH", "原学籍副号"}, {"SFZ", "学籍主号"},  {"LRR", "录入人"},
    {"LRRQ", "录入日期"},    {"SPBZ", "审核情况"},   {"XGR", "审核人"},      {"XGRQ", "审核日期"}, {"BZ", "备注"}};
// SPLXLook is not a field of the server's rows. The constructor adds it to cdsXsFX as a lookup, so
// the name here and the one given to addLookup must stay the same.
const std::vector<teqa::ColumnDesc> kPendingColumns = {{"ID", "序号"},     {"XM", "姓名"},     {"SPLXLook", "审核状态"}, {"YDRQ", "申请日期"},
                                {"XN", "学年"},     {"XQ", "学期"},     {"LRR", "录入人"},        {"LRRQ", "录入日期"},
                                {"BZ", "备注"},     {"SPBZ", "审核情况"}};
const std::vector<teqa::ColumnDesc> kCompletedColumns = {{"ID", "序号"},       {"XJFH", "原学籍辅号"}, {"XJFH2", "新学籍辅号"}, {"XM", "姓名"},
                                  {"YDRQ", "复学日期"}, {"XBJ", "复学后班级"},  {"XGR", "审核人"},       {"XGRQ", "审核日期"},
                                  {"XN", "学年"},       {"XQ", "学期"},         {"SFZ", "学籍主号"},     {"LRR", "录入人"},
                                  {"LRRQ", "录入日期"}, {"BZ", "备注"},         {"SPBZ", "审核情况"}};

} // namespace

// Each TDataSource is built from the raw pointer of its data set. Members are initialised in the
// order of their declaration, so the header must keep declaring the data sets before the sources.
TYdFxManForm::TYdFxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet), cdsSPLX(NewCodeTableDataSet(QStringLiteral("SPLX"))),
      cdsXsXX(std::make_unique<TClientDataSet>()), cdsXsFX(std::make_unique<TClientDataSet>()),
      cdsQuery(std::make_unique<TClientDataSet>()), cdsBJ(std::make_unique<TClientDataSet>()),
      dsXsXX(std::make_unique<TDataSource>(cdsXsXX.get())), dsXsFX(std::make_unique<TDataSource>(cdsXsFX.get())),
      dsQuery(std::make_unique<TDataSource>(cdsQuery.get()))
{
    TakesHandOver(YdData);
    setWindowTitle(kTitle);
    DataLevels = nlSchool;
    ReloadScope = rsSchool;
    cdsXsXX->SetName(QStringLiteral("cdsXsXX"));
    cdsXsFX->SetName(QStringLiteral("cdsXsFX"));
    cdsQuery->SetName(QStringLiteral("cdsQuery"));
    // The pending list carries only the code SPLXM; the text in SPLXLook is the SPLXSM of the row
    // in cdsSPLX with the same SPLXM. AfterOpen loads that table.
    teqa::addLookup(*cdsXsFX, "SPLXLook", "SPLXM", cdsSPLX.get(), "SPLXM", "SPLXSM");
    HideBaseActions({actInsert, actDelete, actCancel, actSave});

    auto* top = new QWidget(pnlMain);
    top->setObjectName(QStringLiteral("pnlXX"));
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(new QLabel(QStringLiteral("当前本校休学学生"), top));
    dbgXX = teqa::newListGrid("dbgXX", kSuspendedColumns, dsXsXX.get());
    topLayout->addWidget(dbgXX);
    pnlMain->layout()->addWidget(top);
    pgcMain = AddPageControl();
    QWidget* pending = AddSheet(pgcMain, "tabMain", QStringLiteral("待审核复学学生"));
    dbgResult = teqa::newListGrid("dbgResult", kPendingColumns, dsXsFX.get());
    dbgXX->installEventFilter(this);
    dbgResult->installEventFilter(this);
    pending->layout()->addWidget(dbgResult);
    QWidget* completed = AddSheet(pgcMain, "tabQuery", QStringLiteral("已复学查询"));
    // cobXN is still null when this condition is stored. It gets its value through NewYdYearBar
    // below, so the condition must not be evaluated before then.
    actQuery = AddPageAction("查询", "", &TYdFxManForm::actQueryExecute,
                             [this] { return CurNode.Level >= 1 && !cobXN->currentText().isEmpty(); });
    completed->layout()->addWidget(NewYdYearBar(completed, ActionButton(actQuery, completed), cobXN));
    dbgQuery = teqa::newListGrid("dbgQuery", kCompletedColumns, dsQuery.get());
    completed->layout()->addWidget(dbgQuery);

    AddReturnAction();
    // Registering and withdrawing both need a school node and sheet 0, where the two lists they
    // read are loaded. On sheet 1 they are disabled even if those lists still hold rows.
    const auto school = [this] { return CurNode.Level == 1 && pgcMain->currentIndex() == 0; };
    actFX = AddPageAction("复学", "提交休学学生的复学申请", &TYdFxManForm::actFXExecute,
                          [this, school] { return school() && teqa::hasRows(*cdsXsXX); }, OnFuncPanelNoFocus);
    actNoFx = AddPageAction("取消复学", "取消待复学学生的复学申请", &TYdFxManForm::actNoFxExecute,
                            [this, school] { return school() && teqa::hasRows(*cdsXsFX); }, OnFuncPanelNoFocus);
    actSPView = AddPageAction("审核设置查看", "", &TYdFxManForm::actSPViewExecute,
                              [this] { return CurNode.Level > 0; }, OnFuncPanelNoFocus);
    // Needs only a suspended row, not a certain sheet or node level. ApplyNode closes the list
    // away from a school, which also disables this action.
    actHistory = AddPageAction("查看休学学生", "查看休学学生详细信息", &TYdFxManForm::actHistoryExecute,
                               [this] { return teqa::hasRows(*cdsXsXX); }, OnFuncPanelNoFocus);
    lblInfo->setText(QStringLiteral("提示：复学时请先在上面选中在休学的学生。取消复学时选中下面的待审核学生。"));
    // Connected after the sheets were added, because QTabWidget already emits currentChanged for
    // its first page and pgcMainChange would then run on a half-built form.
    connect(pgcMain, &QTabWidget::currentChanged, this, [this] { UiSeams::Guard([this] { pgcMainChange(); }); });
}

TYdFxManForm::~TYdFxManForm()
{
    // The grids are child widgets, deleted by the QWidget destructor after the data sources held
    // by this class are gone. They are detached first so that none keeps a dangling source.
    for (TDBGridEhVorendEx* grid : {dbgXX, dbgResult, dbgQuery})
        grid->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

void TYdFxManForm::AfterOpen()
{
    if (MBDataModule)
        MBDataModule->LoadShownCodeTable(*cdsSPLX, QStringLiteral("SPLX"));
    TableName = QStringLiteral("XS_YD_FX_TMP");
    UsesIndex = true;
    SetDataSource(dsXsFX.get());
    TManBaseNormalForm::AfterOpen();
}

void TYdFxManForm::IndexRebuilt()
{
    // currentChanged comes only when the index really changes. With sheet 0 already in front there
    // is no signal, so the explicit call is what loads the lists.
    pgcMain->setCurrentIndex(0);
    pgcMainChange();
}

QString TYdFxManForm::CaptionFor() const { return kTitle; }

void TYdFxManForm::HandedOver() { FillSchoolYearCombo(SysInfo.XN, cobXN); }

// cdsBJ is left out: it is only a scratch list that actFXExecute fills anew before each use.
void TYdFxManForm::CloseLists()
{
    for (TClientDataSet* ds : {cdsXsXX.get(), cdsXsFX.get(), cdsQuery.get()})
        if (ds->Active())
            ds->Close();
}

// AOp picks the list: 31 the pending resumptions, 32 the completed ones, 33 the suspended
// students, 34 the classes of a grade. School and class come from the current node, whatever the
// arguments are.
QByteArray TYdFxManForm::OpenFxRecords(int AOp, const QString& ASchoolYear, const QString& AGradeCode, const QString& ATerm) const
{
    return teqa::openProc(protocol::open_xs_yd::Proc, AOp,
                          protocol::Values<protocol::open_xs_yd::Proc>{
                              {"school", GetLevel1Code()}, {"grade", AGradeCode}, {"class", CurNode.Level2Code},
                              {"classname", CurNode.Level2Name}, {"year", ASchoolYear}, {"term", ATerm}});
}

void TYdFxManForm::LoadData()
{
    if (pgcMain->currentIndex() == 0) {
        cdsXsXX->SetData(OpenFxRecords(33, SysInfo.XN, QString(), SysInfo.XQ));
        cdsXsFX->SetData(OpenFxRecords(31, SysInfo.XN, QString(), SysInfo.XQ));
    } else {
        // The completed list follows the year chosen in the combo and passes no term, whereas
        // sheet 0 is bound to the current year and term.
        cdsQuery->SetData(OpenFxRecords(32, cobXN->currentText(), QString(), QString()));
    }
    SetDataSource(pgcMain->currentIndex() == 0 ? dsXsFX.get() : dsQuery.get());
}

void TYdFxManForm::ApplyNode()
{
    // Without this the previous school's rows would stay on view after a move to another level.
    if (CurNode.Level != 1)
        CloseLists();
    TManBaseNormalForm::ApplyNode();
}

QString TYdFxManForm::NodePanelCaption() const
{
    return CurNode.Level == 1 ? QStringLiteral("%1(%2)").arg(kTitle, GetLevel1Name()) : kTitle;
}

void TYdFxManForm::pgcMainChange()
{
    // Set before ApplyNode, so the base already works on the list of the new sheet when it handles
    // the node.
    SetDataSource(pgcMain->currentIndex() == 0 ? dsXsFX.get() : dsQuery.get());
    ApplyNode();
}

// The button stands on sheet 1, so LoadData takes its second branch and only the completed list is
// fetched.
void TYdFxManForm::actQueryExecute() { LoadData(); }

// Only observes the focus change: the event goes on to the base in every case, so the grids still
// handle it themselves.
bool TYdFxManForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::FocusIn && (AWatched == dbgXX || AWatched == dbgResult))
        ShowDataSetState(AWatched == dbgXX ? cdsXsXX.get() : cdsXsFX.get());
    return TManBaseNormalForm::eventFilter(AWatched, AEvent);
}

// Registers the selected student's return: year check, class list, dialog, confirmation, server
// call, reload. Leaving at any step before the call changes nothing on the server.
void TYdFxManForm::actFXExecute()
{
    TClientDataSet& sus = *cdsXsXX;
    // Copied now because LoadData replaces the rows behind sus, and both values are needed after
    // it.
    const QString xm = FieldText(sus, "XM");
    const QString xh = FieldText(sus, "XH");
    // Check refuses when its condition is true. A suspension whose XN equals the current school
    // year is rejected, one from another year passes.
    Check(FieldText(sus, "XN") == SysInfo.XN, QStringLiteral("学生%1的休学时间未到，休学至少要一年，当前学年不能复学！").arg(xm), nullptr);
    // The classes are asked for the grade stored with the suspension (NJM), not for a grade of the
    // node. An empty answer means there is no class to return to, and the next check stops.
    cdsBJ->SetData(OpenFxRecords(34, SysInfo.XN, FieldText(sus, "NJM"), SysInfo.XQ));
    Check(cdsBJ->RecordCount() == 0,
          QStringLiteral("无法转入学生%1! 学生只能复学到休学时的年级，当前年级下班级不存在，请先创建班级。").arg(xm), nullptr);
    QString code, name, remark, date;
    if (ShowYdZrDialog2Form(*cdsBJ, false, xm, ImeName, code, name, remark, date) != QDialog::Accepted)
        return;
    if (UiSeams::MessageDlg(QStringLiteral("您确实同意%1同学复学吗? 执行该操作后有可能不能恢复.").arg(xm), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    namespace fx = protocol::open_xs_yd_fx_insert;
    // Two identifiers travel here: "suspension" is the GUID_ID of the suspended row being ended,
    // while GUID_ID is a fresh one for this application.
    teqa::execProc(fx::Proc, fx::Register,
                   protocol::Values<fx::Proc>{{"school", GetLevel1Code()}, {"schoolname", GetLevel1Name()}, {"XM", xm}, {"XH", xh},
                                              {"XN", SysInfo.XN}, {"XQ", SysInfo.XQ}, {"NJM", FieldText(sus, "NJM")}, {"YDRQ", date},
                                              {"LRRQ", SysInfo.ServerDate}, {"LRR", SysInfo.UserName}, {"XXXDM", GetLevel1Code()},
                                              {"XBJBH", code}, {"XBJ", name}, {"BZ", remark}, {"suspension", FieldText(sus, "GUID_ID")},
                                              {"GUID_ID", NewGuidString()}});
    LoadData();
    // The reloaded pending list tells the outcome. If the student's XH is in it, the application
    // waits for approval; if not, it is reported as completed at once.
    if (cdsXsFX->Locate(QStringLiteral("XH"), xh)) {
        UiSeams::MessageDlg(QStringLiteral("已保存%1登记, 本次学籍变更需要经过上级部门审核才能正式完成!").arg(YdData.KindName.isEmpty() ? QStringLiteral("复学") : YdData.KindName),
                            CcUi::mtInformation, QMessageBox::Yes);
        return;
    }
    // A completed list loaded earlier would lack this student. It is closed here and fetched again
    // when sheet 1 is opened.
    if (cdsQuery->Active())
        cdsQuery->Close();
    cdsXsFX->First();
    UiSeams::MessageDlg(QStringLiteral("学生%1复学登记成功并已生成新学籍辅号! \r\n请到\"已复学学生\"页面中查看。").arg(xm), CcUi::mtInformation,
                        QMessageBox::Yes);
}

void TYdFxManForm::actNoFxExecute()
{
    TClientDataSet& row = *cdsXsFX;
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除学生%1的%2申请吗?").arg(FieldText(row, "XM"), YdData.KindName.isEmpty() ? QStringLiteral("复学") : YdData.KindName),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The record is identified by the values of the pending row itself. YBJ is filled from the
    // row's XBJ, the class that was chosen when the return was registered.
    teqa::execProc(protocol::open_xs_yd_fx_delete::Proc, protocol::open_xs_yd_fx_delete::Withdraw,
                   protocol::Values<protocol::open_xs_yd_fx_delete::Proc>{
                       {"school", FieldText(row, "XXXDM")}, {"schoolname", GetLevel1Name()}, {"YBJ", FieldText(row, "XBJ")},
                       {"XM", FieldText(row, "XM")}, {"XH", FieldText(row, "XH")}, {"XN", FieldText(row, "XN")},
                       {"XQ", FieldText(row, "XQ")}, {"date", SysInfo.ServerDate}, {"user", SysInfo.UserName},
                       {"SPLXM", FieldText(row, "SPLXM")}, {"GUID_ID", FieldText(row, "GUID_ID")}});
    LoadData();
}

void TYdFxManForm::actSPViewExecute() { ShowYdSpViewForm(GetLevel1Code(), GetLevel1Name(), CurNode.GradeCode); }

// Reads the current row of the suspended list, whichever grid has the focus. The method makes no
// check of its own and relies on the action being disabled without rows.
void TYdFxManForm::actHistoryExecute()
{
    ShowXsInfo(16, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("89"), FieldText(*cdsXsXX, "XM"),
               FieldText(*cdsXsXX, "XH"), QString());
}

