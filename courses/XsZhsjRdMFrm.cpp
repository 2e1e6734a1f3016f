/*
 * Shows a class's students with their yearly credit, evaluation and review state for one practice
 * kind, lets the credits be typed or set in batch, and saves them. CloseForHandOver first fits
 * columns, pick list and credit menu to the kind; ReloadData then joins the class list, the stored
 * credits and the record counts into cdsZhsjXF, which the grid edits. SaveData carries changed
 * rows from there into StoredCredits and sends that dataset to the server. The review form reuses
 * all this and replaces the rule run before a row is posted. While m_building is set, the insert
 * and post handlers let the page's own bulk changes through.
 */
#include "courses/XsZhsjRdMFrm.h"
#include "core/StdUtils.h"
#include "core/widgets/StdCtrlUtils.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/TextLimit.h"
#include "exchange/XsInfoFrm.h"
#include "protocol/Modules.h"
#include "protocol/UserKind.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/GridEnter.h"
#include "shell/IndexHints.h"
#include "shell/PageDesc.h"
#include "shell/SelectOneFrm.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridPickList.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUuid>

namespace {

namespace zhsj = protocol::open_xs_zhsj;

// The flag is kept as this text in SFSH and compared by equality, so an empty flag is neither
// value; ReloadData turns an empty one into kNo.
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

// The fields of a row that a student's stored credit gives it.
const QStringList kStoredFields{QStringLiteral("XF"),     QStringLiteral("PJ"),   QStringLiteral("BZ"),   QStringLiteral("BS"),
                                QStringLiteral("RDRQ"),   QStringLiteral("RDUser"), QStringLiteral("XGR"), QStringLiteral("XGRQ"),
                                QStringLiteral("SFSH"),   QStringLiteral("SHUser"), QStringLiteral("SHRQ")};

void Set(TClientDataSet& ds, const char* field, const QString& value) { ds.FieldByName(QLatin1String(field))->SetAsString(value); }

// The tabs do not follow the order of the kinds: kind 2 opens 15, while kind 3, like any number
// but 1 and 2, opens 14.
int DetailPageOf(int AKindNo) { return AKindNo == 1 ? 13 : AKindNo == 2 ? 15 : 14; }

} // namespace

TXsZhsjRdManForm::TXsZhsjRdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TXsZhsjRdManForm(AControlForm, AIndex, ASheet, false)
{
}

// AReview decides the column order and the order of the batch buttons; the rest of what sets the
// review apart is added by the derived constructor and its BeforeRowPost.
TXsZhsjRdManForm::TXsZhsjRdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, bool AReview)
    : TManBase4Form(AControlForm, AIndex, ASheet)
{
    TakesHandOver(ZHSJData);
    // The class is chosen in the index; the page has rows only at a class.
    UsesIndex = true;
    DataLevels = nlClass;
    FilterStudent = false;
    TableName = QStringLiteral("XS_ZHSJ_XF");
    // The rows exist in memory alone and are put together by ReloadData. Every field is a string,
    // credits and dates too, so later comparisons are of text. The size of PJ also sets how much
    // the batch dialog's memo accepts.
    for (const auto& [name, size] : {std::pair{"XH", 21}, {"XM", 30}, {"SFZ", 18}, {"BNBH", 10}, {"XF", 10}, {"PJ", 400}, {"BZ", 400},
                                     {"BS", 1}, {"RDRQ", 20}, {"RDUser", 30}, {"XGR", 30}, {"XGRQ", 20}, {"SFSH", 2}, {"SHUser", 30},
                                     {"SHRQ", 20}, {"SJJL", 20}, {"ISSEND", 1}})
        cdsZhsjXF.FieldDefs().Add(QLatin1String(name), ftString, size);
    cdsZhsjXF.CreateDataSet();
    constexpr auto kFixed = teqa::ColumnKind::ReadOnly;
    // The review ticks its flag beside the credit; the recognition shows it among the stamps.
    if (AReview)
        teqa::buildColumns(dbgResult, {{"BNBH", "班内编号", -1, kFixed},
                                       {"XM", "姓名", -1, kFixed},
                                       {"XF", "学分"},
                                       {"PJ", "本学年总体评价"},
                                       {"SFSH", "是否审核"},
                                       {"BZ", "备注"},
                                       {"SJJL", "记录数", -1, kFixed},
                                       {"SHUser", "审核人", -1, kFixed},
                                       {"SHRQ", "审核日期", -1, kFixed},
                                       {"RDUser", "认定人", -1, kFixed},
                                       {"RDRQ", "认定日期", -1, kFixed}});
    else
        teqa::buildColumns(dbgResult, {{"BNBH", "班内编号", -1, kFixed},
                                       {"XM", "姓名", -1, kFixed},
                                       {"XF", "本学年获学分"},
                                       {"PJ", "本学年总体评价"},
                                       {"BZ", "备注"},
                                       {"SJJL", "记录数", -1, kFixed},
                                       {"SFSH", "是否审核", -1, kFixed},
                                       {"SHUser", "审核人", -1, kFixed},
                                       {"SHRQ", "审核日期", -1, kFixed},
                                       {"RDUser", "认定人", -1, kFixed},
                                       {"RDRQ", "认定日期", -1, kFixed}});
    // The number and the name stay in view while the credits scroll; a class is filled down.
    dbgResult->SetFrozenCols(2);
    // Unlike the base's lists, the credits are typed into the grid.
    dbgResult->SetReadOnly(false);
    EnterMovesToNextRow(dbgResult);
    dbgResult->SetDataSource(&dsZhsjXF);
    dbgResult->Loaded();
    teqa::buildColumns(dbgQuery, {{"BNBH", "班内编号"}, {"XM", "姓名"}, {"XF", "所获学分"}, {"PJ", "评价"}, {"SJJL", "记录数"},
                                  {"SFSH", "是否审核"}, {"RDUser", "任定人"}, {"RDRQ", "任定日期"}, {"SHUser", "审核人"},
                                  {"SHRQ", "审核日期"}, {"XN", "学年"}, {"BZ", "备注"}, {"LRXXMC", "录入学校"}});
    dbgQuery->SetDataSource(&dsXNQuery);
    dbgQuery->Loaded();
    // The query is of a year or of one student; the term goes with the year unseen.
    pgcMain->setTabText(1, QStringLiteral("按学年查询"));
    cobXQ->hide();
    // The two radio buttons share the parent pnlQuery, and that makes them exclude each other
    // without a button group.
    rbXN = new QRadioButton(QStringLiteral("按学年"), pnlQuery);
    rbXN->setObjectName(QStringLiteral("rbXN"));
    rbXS = new QRadioButton(QStringLiteral("按学生"), pnlQuery);
    rbXS->setObjectName(QStringLiteral("rbXS"));
    cobXS = new QComboBox(pnlQuery);
    cobXS->setObjectName(QStringLiteral("cobXS"));
    cobXS->setMinimumWidth(110);
    // The cast is unchecked: pnlQuery must keep a horizontal box layout.
    auto* queryLayout = static_cast<QHBoxLayout*>(pnlQuery->layout());
    queryLayout->insertWidget(0, rbXN);
    // The button's index is looked up anew for each insertion, so the radio button and then the
    // combo box end up just before it, in that order.
    queryLayout->insertWidget(queryLayout->indexOf(bbtnQuery), rbXS);
    queryLayout->insertWidget(queryLayout->indexOf(bbtnQuery), cobXS);
    // setChecked emits no clicked signal, so rbXNClick does not run here. The matching state is
    // set by hand: the student box is disabled below and dbgQuery already shows dsXNQuery.
    rbXN->setChecked(true);
    cobXS->setEnabled(false);
    connect(rbXN, &QRadioButton::clicked, this, [this] { UiSeams::Guard([this] { rbXNClick(); }); });
    connect(rbXS, &QRadioButton::clicked, this, [this] { UiSeams::Guard([this] { rbXSClick(); }); });
    // The rows are the class's students: the student panel of the base has nothing to show.
    pnlData->hide();
    pnlInfo = new QLabel(tabMain);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    tabMain->layout()->addWidget(pnlInfo);
    // Has no columns yet, as they depend on the kind. CloseForHandOver takes a grid without
    // columns as the fresh one and fills it instead of replacing it.
    dbgDetail = NewDetailGrid();
    lblInfo->setText(QStringLiteral("提示：综合实践活动学分每学年认定一次。"));
    // Each move to another student filters the detail grid anew and rewrites the line above it.
    cdsZhsjXF.AfterScroll = [this](TClientDataSet&) { ShowDataSetState(&cdsZhsjXF); };


    // The rows are the class's students: none is added or deleted here.
    for (QAction* a : {actInsert, actDelete})
        EnableWhen(a, [] { return false; });
    HideBaseActions({actInsert, actDelete});
    // The actions below work on the current row of the credit grid, so they need the main sheet in
    // front and at least one student in it.
    const auto entry = [this] { return !QuerySheetShown() && teqa::hasRows(cdsZhsjXF); };
    actXSInfo = AddPageAction(QStringLiteral("查看"), QStringLiteral("查看历史数据"), &TXsZhsjRdManForm::actXSInfoExecute, entry, OnFuncPanel);
    // The review form has the two batch buttons the other way round.
    const auto addCredits = [&] {
        actInit = AddPageAction(QStringLiteral("批量设学分"), QStringLiteral("全班统一设置学分"), &TXsZhsjRdManForm::actInitExecute,
                                entry, OnFuncPanel);
    };
    // Kept as a lambda, like addCredits, because the order of the calls below is the order in
    // which the actions are added.
    const auto addComments = [&] {
        actPJ = AddPageAction(QStringLiteral("批量设评价"), QStringLiteral("一次性设置多个学生评价"), &TXsZhsjRdManForm::actPJExecute,
                              entry, OnFuncPanel);
    };
    if (AReview) {
        addComments();
        addCredits();
    } else {
        addCredits();
        addComments();
    }
    // Stays empty until CloseForHandOver fills it, since the highest credit depends on the kind.
    MenuXF = new QMenu(this);
    AddReturnAction();
}

TXsZhsjRdManForm::~TXsZhsjRdManForm()
{
    // The handler calls back into this page and must not fire once destruction has begun.
    cdsZhsjXF.AfterScroll = nullptr;
    // The grids are child widgets and may be destroyed after the data sources they show, so they
    // let go of them here.
    for (TDBGridEhVorendEx* grid : {dbgResult, dbgQuery, dbgDetail})
        grid->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

// Used by the constructor and again when the kind changes. The grid goes to the end of the sheet's
// layout, so a replacement takes the old one's place below pnlInfo. tabMain owns it; columns and
// data source are left to the caller.
TDBGridEhVorendEx* TXsZhsjRdManForm::NewDetailGrid()
{
    auto* grid = new TDBGridEhVorendEx(tabMain);
    grid->setObjectName(QStringLiteral("dbgDetail"));
    grid->SetReadOnly(true);
    grid->setMaximumHeight(160);
    tabMain->layout()->addWidget(grid);
    return grid;
}

// Depends on the kind handed over, so whatever is built from it has to be rebuilt at each
// hand-over.
int TXsZhsjRdManForm::MaxCredits() const
{
    return protocol::practice::MostCredits(ZHSJData.KindCode);
}

// School, class and grade come from the current node, so a class must be chosen. Apart from the
// class list, AOp is a base plus the kind's number: 30 for the records, 40 for the stored credits,
// 50 for the query by year and 60 for the query by student. The records of kind 2 are thus 32, its
// credits 42. AXh matters to the query by student, the one call here that passes it.
QByteArray TXsZhsjRdManForm::OpenPractice(int AOp, const QString& ASchoolYear, const QString& ATerm, const QString& AXh)
{
    return teqa::openProc(zhsj::Proc, AOp, protocol::Values<zhsj::Proc>{
                                               {"school", CurNode.Level1Code}, {"class", CurNode.Level2Code},
                                               {"year", ASchoolYear}, {"term", ATerm}, {"grade", CurNode.GradeCode},
                                               {"XH", AXh}});
}

// Refits the page to the kind now in ZHSJData. The datasets are closed first because their rows
// belong to the kind shown before.
void TXsZhsjRdManForm::CloseForHandOver()
{
    for (TClientDataSet* ds : {&cdsZhsjXF, &cdsXNQuery, &cdsQuery, &cdsDetail})
        ds->Close();
    // The detail shows the kind's own columns of the student's records.
    std::vector<teqa::ColumnDesc> detail;
    switch (ZHSJData.KindNo) {
    // The long texts get a readable width of their own, so that the whole record fits in view.
    case 1:
        detail = {{"KTMC", "课题名称", 150}, {"KTCY", "课题成员", 120}, {"CDRW", "承担任务", 120}, {"CGXS", "成果形式", 100},
                  {"KTRQ", "开题日期"}, {"WCRQ", "完成时间"}};
        break;
    case 2:
        detail = {{"SJNR", "实践内容", 150}, {"SJDD", "实践地点", 120}, {"SJDW", "实践单位", 120}, {"SJRQ", "实践时间"},
                  {"SJSJ", "实践天数"}};
        break;
    default:
        detail = {{"FWNR", "服务内容", 150}, {"FWDD", "服务地点", 120}, {"JNDW", "接纳单位", 120}, {"FWRQ", "服务时间"},
                  {"FWSJ", "服务天数"}};
        break;
    }
    // The reviewer sees the whole record: its evaluation, period, who entered it and its remark.
    detail.insert(detail.end(),
                  {{"PJ", "评价", 150}, {"XN", "学年"}, {"XQ", "学期"}, {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"BZ", "备注", 120}});
    // The review form changes kinds: a grid of another kind's columns gives way to a new one.
    if (dbgDetail->ColumnCount() > 0) {
        // The old grid is detached from its data source before it is deleted, and deleted at once,
        // so that two grids never stand in the layout together.
        dbgDetail->SetDataSource(nullptr);
        delete dbgDetail;
        dbgDetail = NewDetailGrid();
    }
    teqa::buildColumns(dbgDetail, detail);
    dbgDetail->SetDataSource(&dsDetail);
    dbgDetail->Loaded();
    // Clearing deletes the actions the menu owns, so a second hand-over does not add its credits
    // below the former kind's.
    MenuXF->clear();
    QStringList credits;
    // Both ends are included: a highest credit of 3 offers 0, 1, 2 and 3. The menu below runs over
    // the same range, so a batch value is also one the grid offers.
    for (int v = 0; v <= MaxCredits(); ++v)
        credits << QString::number(v);
    SetPickList(dbgResult, QStringLiteral("XF"), credits);
    for (int v = 0; v <= MaxCredits(); ++v)
        MenuXF->addAction(QStringLiteral(" %1 分").arg(v), this, [this, v] {
            // v is captured by value, so each entry keeps its own credit after the loop has ended.
            UiSeams::Guard([this, v] {
                if (UiSeams::MessageDlg(QStringLiteral("确实要将所有学生的学分初始化为%1分吗?").arg(v), CcUi::mtWarning,
                                        QMessageBox::Yes | QMessageBox::No)
                    == QMessageBox::Yes)
                    SetAllCredits(v);
            });
        });
}

// At a class the caption carries the class's name in brackets; at other nodes it is the kind's
// caption alone.
QString TXsZhsjRdManForm::NodePanelCaption() const
{
    return CurNode.Level == 2 ? QStringLiteral("%1(%2)").arg(ZHSJData.Caption, CurNode.Level2Name) : ZHSJData.Caption;
}

void TXsZhsjRdManForm::ApplyNode()
{
    // Query results and detail belong to the class just left. The credits are closed only away
    // from a class, because at a class ReloadData rebuilds them.
    for (TClientDataSet* ds : {&cdsXNQuery, &cdsQuery, &cdsDetail})
        ds->Close();
    if (CurNode.Level != 2)
        cdsZhsjXF.Close();
    TManBase4Form::ApplyNode();
}

// With the query sheet in front it refreshes the student box and the query; otherwise it rebuilds
// the credit rows, one for each student of the class whether or not a credit is stored. The class
// list is fetched first, as both ways need it.
void TXsZhsjRdManForm::ReloadData()
{
    const int t = ZHSJData.KindNo;
    // Only a selector hands the page its kind.
    if (t == 0)
        return;
    ClassStudents.SetData(OpenPractice(zhsj::ClassStudents, SysInfo.XN, SysInfo.XQ));
    if (QuerySheetShown()) {
        // A class of one has its student chosen; of more, the user chooses.
        cobXS->clear();
        for (ClassStudents.First(); !ClassStudents.Eof(); ClassStudents.Next())
            cobXS->addItem(FieldText(ClassStudents, "XM"), FieldText(ClassStudents, "XH"));
        cobXS->setCurrentIndex(cobXS->count() == 1 ? 0 : -1);
        actQueryExecute();
        return;
    }
    // For kind 1 these two calls ask for 31, the records, and 41, the stored credits.
    cdsDetail.SetData(OpenPractice(30 + t, SysInfo.XN, SysInfo.XQ));
    StoredCredits.SetData(OpenPractice(40 + t, SysInfo.XN, SysInfo.XQ));
    QHash<QString, int> records;
    for (cdsDetail.First(); !cdsDetail.Eof(); cdsDetail.Next())
        ++records[FieldText(cdsDetail, "XH")];
    // Holds record numbers, which SetRecNo uses below, so StoredCredits must not be sorted or
    // filtered in between.
    QHash<QString, int> stored; // the first stored credit's row of each student
    QHash<QString, int> copies;
    for (StoredCredits.First(); !StoredCredits.Eof(); StoredCredits.Next()) {
        const QString xh = FieldText(StoredCredits, "XH");
        if (!stored.contains(xh))
            stored.insert(xh, StoredCredits.RecNo());
        // Counts the stored rows of each student: with three rows the first is shown, the count is
        // 3 and the hint about duplicates appears.
        ++copies[xh];
    }

    // Without this flag DataSetAfterInsert would cancel each appended row, whose XH is still empty
    // at that moment, and the posts would run the checks meant for typed input.
    m_building = true;
    UnhookDataSet(&cdsZhsjXF);
    RecreateClientDataSet(cdsZhsjXF);
    for (ClassStudents.First(); !ClassStudents.Eof(); ClassStudents.Next()) {
        const QString xh = FieldText(ClassStudents, "XH");
        cdsZhsjXF.Append();
        CopySelectedFields(ClassStudents, cdsZhsjXF, {QStringLiteral("XH"), QStringLiteral("XM"), QStringLiteral("SFZ"), QStringLiteral("BNBH")});
        // Flag and credit start with defaults for a student who has nothing stored; a stored
        // credit overwrites both.
        Set(cdsZhsjXF, "SFSH", kNo);
        Set(cdsZhsjXF, "XF", QStringLiteral("0"));
        if (stored.contains(xh)) {
            StoredCredits.SetRecNo(stored.value(xh));
            CopySelectedFields(StoredCredits, cdsZhsjXF, kStoredFields);
            if (FieldText(cdsZhsjXF, "SFSH").isEmpty())
                Set(cdsZhsjXF, "SFSH", kNo);
            if (copies.value(xh) > 1 && ShowDuplicateHint)
                ShowIndexEmpty(QStringLiteral("由于意外错误，本班学生%1的学分有重复数据，请与软件开发商技术支持QQ或电话联系解决!").arg(FieldText(ClassStudents, "XM")),
                               ShowDuplicateHint, QString(), true);
        }
        // A student without records is missing from the hash, for which value() returns 0, so his
        // row reads 0条.
        Set(cdsZhsjXF, "SJJL", QStringLiteral("%1条").arg(records.value(xh)));
        cdsZhsjXF.Post();
    }
    RehookDataSet(&cdsZhsjXF, true);
    m_building = false;
    SetDataSource(&dsZhsjXF);
    ShowDataSetState(&cdsZhsjXF);
}

// Runs on every scroll of the credit rows. The records of the whole class are already loaded, so
// following the student takes a local filter and no request to the server.
void TXsZhsjRdManForm::ShowDataSetState(TClientDataSet* DataSet)
{
    // The status line counts the rows shown, as on every page.
    TManBase4Form::ShowDataSetState(DataSet);
    // The detail follows the current student.
    if (!cdsDetail.Active())
        return;
    // The student is taken from the credit rows, whichever dataset was passed in.
    const QString xh = FieldText(cdsZhsjXF, "XH");
    cdsDetail.SetFilter(FilterEquals(QStringLiteral("XH"), xh));
    cdsDetail.SetFiltered(true);
    pnlInfo->setText(QStringLiteral("本学年%1记录共%2条(%3)").arg(ZHSJData.KindName).arg(cdsDetail.RecordCount()).arg(FieldText(cdsZhsjXF, "XM")));
}

// By year the whole class is asked for, kind 1 with 51; by student one XH, with 61. When no
// student is chosen in the box nothing is fetched and the last result stays. The year's text is
// sent in both cases, even while its box is disabled.
void TXsZhsjRdManForm::actQueryExecute()
{
    if (rbXN->isChecked()) {
        cdsXNQuery.SetData(OpenPractice(50 + ZHSJData.KindNo, cobXN->currentText(), cobXQ->currentText()));
    } else if (cobXS->currentIndex() >= 0) {
        cdsQuery.SetData(OpenPractice(60 + ZHSJData.KindNo, cobXN->currentText(), cobXQ->currentText(), cobXS->currentData().toString()));
    }
    UpdateActions();
}

// The two ways of asking keep separate datasets, so switching brings back the last result of that
// way without a new query. The grid and the page's own data source have to be switched together.
void TXsZhsjRdManForm::rbXNClick()
{
    SetComboEnabled(cobXS, false);
    SetComboEnabled(cobXN, true);
    dbgQuery->SetDataSource(&dsXNQuery);
    SetDataSource(&dsXNQuery);
}

void TXsZhsjRdManForm::rbXSClick()
{
    SetComboEnabled(cobXS, true);
    SetComboEnabled(cobXN, false);
    dbgQuery->SetDataSource(&dsQuery);
    SetDataSource(&dsQuery);
}

// A row begun in the grid has no XH yet and is cancelled on the spot; rows appended by ReloadData
// pass because m_building is set.
void TXsZhsjRdManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // Every row is a student of the class: no free rows.
    if (!m_building && FieldText(DataSet, "XH").isEmpty())
        DataSet.Cancel();
}

// The credit is checked first, then BeforeRowPost applies the form's own rule. A fault raised here
// leaves the row unposted, and bulk changes skip both steps.
void TXsZhsjRdManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    if (m_building)
        return;
    // A credit the kind does not give is refused at its cell as the row is left, naming the
    // student, before the server would refuse the whole save.
    const QString fault = protocol::practice::CreditFault(FieldText(DataSet, "XM"), ZHSJData.KindName, ZHSJData.KindCode, FieldText(DataSet, "XF"));
    if (!fault.isEmpty()) {
        // The cursor is put on the credit column before the fault is raised, so the user lands on
        // the cell to correct. Check raises when its condition is true.
        for (int i = 0; i < dbgResult->ColumnCount(); ++i)
            if (dbgResult->Column(i)->FieldName == QLatin1String("XF"))
                dbgResult->SetSelectedIndex(i);
        Check(true, fault, dbgResult);
    }
    BeforeRowPost(DataSet);
}

// The review form replaces this rule with its stamps, so the lock applies to the recognition page.
void TXsZhsjRdManForm::BeforeRowPost(TClientDataSet& DataSet)
{
    // This page reviews nothing: its lock is the user type's alone.
    if (FieldText(DataSet, "SFSH") == kYes && protocol::practice::ReviewedCreditLocked(SysInfo.UserType, false)) {
        // The name is read before Cancel, while the row is still the one being edited. Cancel
        // drops the refused edit; otherwise the row would stay in edit state and each attempt to
        // leave it would be refused again.
        const QString name = FieldText(DataSet, "XM");
        DataSet.Cancel();
        throw AppError(QStringLiteral("学生%1的学分已经审核,不能修改!").arg(name));
    }
}

// Sets one credit for the whole class except reviewed students: of 40 rows with 5 reviewed, 35
// change. The change stays on the page until SaveData sends it.
void TXsZhsjRdManForm::SetAllCredits(int AValue)
{
    bool skipped = false;
    const int position = cdsZhsjXF.RecNo();
    // With the handlers off, the posts below neither check the credit, which the menu already
    // keeps in range, nor put a reviewer's stamp on each row in the review form.
    m_building = true;
    UnhookDataSet(&cdsZhsjXF);
    for (cdsZhsjXF.First(); !cdsZhsjXF.Eof(); cdsZhsjXF.Next()) {
        // Whatever differs from kNo counts as reviewed, so a row with an unexpected flag is left
        // alone.
        if (FieldText(cdsZhsjXF, "SFSH") != kNo) {
            skipped = true;
            continue;
        }
        cdsZhsjXF.Edit();
        Set(cdsZhsjXF, "XF", QString::number(AValue));
        cdsZhsjXF.Post();
    }
    cdsZhsjXF.SetRecNo(position);
    RehookDataSet(&cdsZhsjXF, false);
    m_building = false;
    if (skipped && protocol::IsSchoolUser(SysInfo.UserType))
        UiSeams::MessageDlg(QStringLiteral("部分学生学分已经过审核，无法修改!"), CcUi::mtWarning, QMessageBox::Ok);
    UpdateActions();
}

// The action does not know its button, so the button is found by its caption and the menu opens
// beside it. If none matches, the menu opens at the mouse pointer.
void TXsZhsjRdManForm::actInitExecute()
{
    QWidget* button = nullptr;
    for (QPushButton* b : pnlFunc->findChildren<QPushButton*>())
        if (b->text() == actInit->text())
            button = b;
    MenuXF->popup(button ? button->mapToGlobal(QPoint(10, 20)) : QCursor::pos());
}

// The dialog writes straight into cdsZhsjXF and moves its cursor while locating students, so the
// page goes back to the first row afterwards. Nothing reaches the server before SaveData.
void TXsZhsjRdManForm::actPJExecute()
{
    ShowInitEdit2(ZHSJData.KindName + QStringLiteral("评价初始化"), &cdsZhsjXF, &ClassStudents);
    cdsZhsjXF.First();
}

// Takes the student from the current row, which the enabling condition of the action guarantees,
// and opens the tab of the page's kind.
void TXsZhsjRdManForm::actXSInfoExecute()
{
    ShowXsInfo(DetailPageOf(ZHSJData.KindNo), nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"),
               FieldText(cdsZhsjXF, "XM"), FieldText(cdsZhsjXF, "XH"), QString());
}

// Works in three steps: the row being edited is posted, all rows are checked for an empty credit,
// and then the changed rows are carried into StoredCredits, which is sent as a whole.
void TXsZhsjRdManForm::SaveData()
{
    // Done while the handlers are still hooked, so the last typed row passes the same checks as
    // the others; a fault there ends the save before anything is carried over.
    if (cdsZhsjXF.State() == dsEdit || cdsZhsjXF.State() == dsInsert)
        cdsZhsjXF.Post();
    if (!cdsZhsjXF.Active())
        return;
    const int position = cdsZhsjXF.RecNo();
    // Runs on every way out, by return or exception: it goes back to the user's row and enables
    // the grid again. The row is set only if there still is one.
    struct Restore {
        TXsZhsjRdManForm* Page;
        int Position;
        ~Restore()
        {
            if (Page->cdsZhsjXF.Active() && !Page->cdsZhsjXF.IsEmpty())
                Page->cdsZhsjXF.SetRecNo(Position);
            Page->SetGridEnabled(Page->dbgResult, true);
        }
    } restore{this, position};
    SetGridEnabled(dbgResult, false);
    // The whole class is checked before the first row is carried over, so an empty credit found in
    // the last row leaves StoredCredits untouched.
    for (cdsZhsjXF.First(); !cdsZhsjXF.Eof(); cdsZhsjXF.Next())
        Check(FieldText(cdsZhsjXF, "XF").trimmed().isEmpty(), QStringLiteral("学生%1学分不能为空！").arg(FieldText(cdsZhsjXF, "XM")), nullptr);

    // The loop below posts into cdsZhsjXF itself; with the handlers on, that post would run the
    // lock or stamp the reviewer again.
    m_building = true;
    UnhookDataSet(&cdsZhsjXF);
    // Declared after Restore and so destroyed before it: the handlers are back by the time Restore
    // moves the cursor. It also resets m_building when the server call fails with an exception.
    struct Hook {
        TXsZhsjRdManForm* Page;
        ~Hook()
        {
            Page->RehookDataSet(&Page->cdsZhsjXF, false);
            Page->m_building = false;
        }
    } hook{this};
    for (cdsZhsjXF.First(); !cdsZhsjXF.Eof(); cdsZhsjXF.Next()) {
        // Skips the rows the user has not touched. This relies on the change log being merged
        // after each successful save, as is done at the end.
        if (cdsZhsjXF.UpdateStatus() == usUnmodified)
            continue;
        const bool reviewed = FieldText(cdsZhsjXF, "SFSH") == kYes;
        if (StoredCredits.Locate(QStringLiteral("XH"), FieldText(cdsZhsjXF, "XH"))) {
            // A row edited back to what is stored changes nothing; a review stamped again does.
            bool same = true;
            for (const char* f : {"BZ", "XF", "PJ", "SFSH"})
                same = same && FieldText(StoredCredits, f) == FieldText(cdsZhsjXF, f);
            // The review form stamps a reviewer on each row it posts, also on one whose flag is 否.
            // Such a row is compared with an empty stamp, because that is what gets stored for it;
            // comparing the stamp itself would make an unchanged row look changed.
            for (const char* f : {"SHUser", "SHRQ"})
                same = same && FieldText(StoredCredits, f) == (reviewed ? FieldText(cdsZhsjXF, f) : QString());
            if (same)
                continue;
            StoredCredits.Edit();
            CopySelectedFields(cdsZhsjXF, StoredCredits,
                               {QStringLiteral("BZ"), QStringLiteral("XF"), QStringLiteral("PJ"), QStringLiteral("SFSH"), QStringLiteral("SHRQ"),
                                QStringLiteral("SHUser")});
            Set(StoredCredits, "XGR", SysInfo.UserName);
            Set(StoredCredits, "XGRQ", SysInfo.ServerDate);
            // Only a BS of 0 turns into 2. A row added here starts with 1 and keeps it through
            // later edits.
            if (FieldText(StoredCredits, "BS") == QLatin1String("0"))
                Set(StoredCredits, "BS", QStringLiteral("2"));
        } else {
            // A student with no stored credit gets a new row. What the grid does not hold is
            // filled in from the kind handed over, the current node and the session.
            StoredCredits.Append();
            CopySelectedFields(cdsZhsjXF, StoredCredits, {QStringLiteral("XH"), QStringLiteral("BZ"), QStringLiteral("XF"), QStringLiteral("PJ"),
                                                          QStringLiteral("SFSH")});
            Set(StoredCredits, "TJSJM", ZHSJData.KindCode);
            // Counted with the other practice credits by the graduation's criteria.
            Set(StoredCredits, "XFLXM", QStringLiteral("6"));
            Set(StoredCredits, "XFLXSM", QStringLiteral("综合实践"));
            Set(StoredCredits, "MKSM", ZHSJData.KindName);
            Set(StoredCredits, "NJM", CurNode.GradeCode);
            Set(StoredCredits, "XN", SysInfo.XN);
            Set(StoredCredits, "XQ", SysInfo.XQ);
            Set(StoredCredits, "RDUser", SysInfo.UserName);
            Set(StoredCredits, "RDRQ", SysInfo.ServerDate);
            Set(StoredCredits, "BS", QStringLiteral("1"));
            Set(StoredCredits, "SXM", SysInfo.SXM);
            Set(StoredCredits, "ISSEND", QStringLiteral("0"));
            Set(StoredCredits, "LRXXMC", CurNode.Level1Name);
            Set(StoredCredits, "GUID_ID", NewGuidString());
            // The grid's row gets the same recognition stamp as the stored one, so it shows
            // without a reload.
            cdsZhsjXF.Edit();
            Set(cdsZhsjXF, "RDUser", SysInfo.UserName);
            Set(cdsZhsjXF, "RDRQ", SysInfo.ServerDate);
            cdsZhsjXF.Post();
        }
        // Applies to new and edited rows alike: reviewer and date are stored only together with
        // the flag 是, and taking a review back clears both.
        if (reviewed) {
            CopySelectedFields(cdsZhsjXF, StoredCredits, {QStringLiteral("SHUser"), QStringLiteral("SHRQ")});
        } else {
            Set(StoredCredits, "SHUser", QString());
            Set(StoredCredits, "SHRQ", QString());
        }
        StoredCredits.Post();
    }
    // If each touched row turned out equal to what is stored, there is no change to send and the
    // server is not called.
    if (StoredCredits.ChangeCount() > 0)
        RemoteServerDataModule->SaveClientData(TableName, StoredCredits, SysInfo.AppId, true, QString());
    // Reached only when the save has not thrown. From here the rows count as unmodified and the
    // next save skips them; after a failed save they still count as changed.
    cdsZhsjXF.MergeChangeLog();
    ShowBrowseState(&cdsZhsjXF);
}

// ---- The review form

TXsZhsjShManForm::TXsZhsjShManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TXsZhsjRdManForm(AControlForm, AIndex, ASheet, true)
{
    for (int i = 0; i < dbgResult->ColumnCount(); ++i)
        if (dbgResult->Column(i)->FieldName == QLatin1String("SFSH")) {
            // The flag is typed by ticking: the first key is the value of a ticked box, the second
            // that of an empty one.
            dbgResult->Column(i)->ReadOnly = false;
            dbgResult->Column(i)->CheckKeys = {kYes, kNo};
        }
    dbgResult->ColumnsChanged();
    const auto open = [this] { return cdsZhsjXF.Active(); };
    // Builds the handler for one flag value. The inner lambda holds its own copy of the value,
    // because it runs long after this constructor has returned.
    const auto all = [this](const QString& value) {
        return [this, value] {
            SetFieldForAll(cdsZhsjXF, QStringLiteral("SFSH"), value);
        };
    };
    lblInfo->setText(QStringLiteral("提示：综合实践活动学分每学年认定和审核一次。"));
    actSelect = AddPageAction(QStringLiteral("全审核"), QStringLiteral("选择所有学生"), all(kYes), open, OnFuncPanel);
    actUnSelect = AddPageAction(QStringLiteral("全不审核"), QStringLiteral("取消全部选择"), all(kNo), open, OnFuncPanel);
}

// Takes the place of the base's lock, so a reviewed credit can be changed or taken back here. Rows
// posted with 否 are stamped too, and SaveData leaves those stamps out of what it stores.
void TXsZhsjShManForm::BeforeRowPost(TClientDataSet& DataSet)
{
    // Whoever reviews is stamped on every row he posts; a credit recognised here is his too.
    Set(DataSet, "SHUser", SysInfo.UserName);
    Set(DataSet, "SHRQ", SysInfo.ServerDate);
    // An existing recognition keeps its user and date; only a credit nobody has recognised yet
    // gets the reviewer's.
    if (FieldText(DataSet, "RDUser").isEmpty()) {
        Set(DataSet, "RDUser", SysInfo.UserName);
        Set(DataSet, "RDRQ", SysInfo.ServerDate);
    }
}

// ---- The batch evaluation

TInitEdit2Form::TInitEdit2Form(TClientDataSet* ATarget, TClientDataSet* AStudents, QWidget* parent) : TDialogForm(parent), m_target(ATarget)
{
    resize(520, 440);
    for (const auto& [name, size] : {std::pair{"XH", 21}, {"XM", 30}, {"BNBH", 10}})
        cdsStudent.FieldDefs().Add(QLatin1String(name), ftString, size);
    // The tick field has to be defined before CreateDataSet, which fixes the dataset's structure.
    AddTickField(cdsStudent.FieldDefs());
    cdsStudent.CreateDataSet();
    // The students are copied, so ticking them does not alter the page's own class list. All start
    // ticked: the usual use is to untick the few who should be left out.
    for (AStudents->First(); !AStudents->Eof(); AStudents->Next()) {
        cdsStudent.Append();
        CopySelectedFields(*AStudents, cdsStudent, {QStringLiteral("XH"), QStringLiteral("XM"), QStringLiteral("BNBH")});
        SetTicked(cdsStudent, true);
        cdsStudent.Post();
    }
    cdsStudent.MergeChangeLog();
    cdsStudent.First();

    auto* grid = new TDBGridEhVorendEx(Body());
    grid->setObjectName(QStringLiteral("dbgStudent"));
    teqa::buildColumns(grid, {teqa::tickColumn(), {"BNBH", "班内编号"}, {"XM", "姓名"}});
    grid->SetDataSource(&dsStudent);
    grid->Loaded();
    rbPY = new QRadioButton(QStringLiteral("评语方式(200字内)"), Body());
    rbDJ = new QRadioButton(QStringLiteral("等级方式"), Body());
    memoPY = new QPlainTextEdit(Body());
    memoPY->setMaximumHeight(70);
    // The memo takes no more than the evaluation holds: nothing typed is cut when it is stored.
    new TTextLimit(memoPY, ATarget->FieldByName(QStringLiteral("PJ"))->Size());
    cobInit = new QComboBox(Body());
    btnDJLX = new QPushButton(QStringLiteral("等级类型选择"), Body());
    btnDJLX->setToolTip(QStringLiteral("选择评价等级类型"));
    btnInit = new QPushButton(QStringLiteral("开始初始化"), Body());
    auto* all = new QPushButton(QStringLiteral("全选"), Body());
    auto* none = new QPushButton(QStringLiteral("全不选"), Body());
    auto* ticks = new QHBoxLayout;
    ticks->addWidget(all);
    ticks->addWidget(none);
    ticks->addStretch(1);
    auto* py = new QHBoxLayout;
    py->addWidget(rbPY);
    py->addWidget(memoPY, 1);
    auto* dj = new QHBoxLayout;
    dj->addWidget(rbDJ);
    dj->addWidget(cobInit, 1);
    dj->addWidget(btnDJLX);
    auto* hint = new QLabel(QStringLiteral("提示：在左边选择学生后，右边选择需要初始化的项目，输入或选择初始化值。"), Body());
    hint->setWordWrap(true);
    BodyLayout()->addWidget(grid, 1);
    BodyLayout()->addLayout(ticks);
    BodyLayout()->addWidget(hint);
    BodyLayout()->addLayout(py);
    BodyLayout()->addLayout(dj);
    BodyLayout()->addWidget(btnInit);
    // There is nothing to confirm at the end: each press of the start button writes into the page
    // at once and can be repeated with other students or values. The cancel button therefore just
    // closes and undoes nothing.
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));

    const auto guard = [](auto f) { return [f] { UiSeams::Guard(f); }; };
    connect(rbPY, &QRadioButton::clicked, this, guard([this] { rbPYClick(); }));
    connect(rbDJ, &QRadioButton::clicked, this, guard([this] { rbDJClick(); }));
    connect(all, &QPushButton::clicked, this, guard([this] { TickAll(cdsStudent, true); }));
    connect(none, &QPushButton::clicked, this, guard([this] { TickAll(cdsStudent, false); }));
    connect(btnDJLX, &QPushButton::clicked, this, guard([this] { SelectLevelType(); }));
    connect(btnInit, &QPushButton::clicked, this, guard([this] { Initialise(); }));
    // As setChecked emits no clicked signal, the matching state of the inputs is set by calling
    // the handler directly.
    rbPY->setChecked(true);
    rbPYClick();
}

void TInitEdit2Form::rbPYClick()
{
    cobInit->setEnabled(false);
    btnDJLX->setEnabled(false);
    memoPY->setReadOnly(false);
}

// The memo becomes read-only and is not cleared, so a text already typed is there again when the
// user switches back.
void TInitEdit2Form::rbDJClick()
{
    cobInit->setEnabled(true);
    btnDJLX->setEnabled(true);
    memoPY->setReadOnly(true);
}

// Two code tables are used: the type is picked from JFLX, then the levels of JFDJ whose JFLXM
// equals its code fill the box. Cancelling the choice leaves the former levels in place.
void TInitEdit2Form::SelectLevelType()
{
    TClientDataSet* types = MBDataModule->CodeTableSource(QStringLiteral("JFLX"))->DataSet();
    QString text, code;
    if (SelectOne(types, QStringLiteral("等级类型选择"), QStringLiteral("选中后按确定或双击返回"), false, text, code, QStringLiteral("JFLXSM"),
                  QStringLiteral("JFLXM"))
        != QDialog::Accepted)
        return;
    TClientDataSet* levels = MBDataModule->CodeTableSource(QStringLiteral("JFDJ"))->DataSet();
    cobInit->clear();
    for (levels->First(); !levels->Eof(); levels->Next())
        if (FieldText(*levels, "JFLXM") == code)
            cobInit->addItem(FieldText(*levels, "JFDJSM"));
    // If the type has no levels the box stays empty and its text with it, which Initialise treats
    // as clearing the evaluation.
    cobInit->setCurrentIndex(0);
}

// Writes one evaluation to the ticked students whose credit is not reviewed. The value comes from
// the memo or the level box, whichever radio button is on.
void TInitEdit2Form::Initialise()
{
    RequireSelection(cdsStudent, QStringLiteral("请先选中学生!"));
    QString value = rbPY->isChecked() ? memoPY->toPlainText() : cobInit->currentText();
    // An empty value is shown as 空 so that the question reads sensibly, and is turned back into an
    // empty text below. Typing 空 itself therefore clears the evaluation as well.
    if (value.isEmpty())
        value = QStringLiteral("空");
    if (UiSeams::MessageDlg(QStringLiteral("确实要将所选中的学生的评价设置为%1吗? 如果学分已经审核过，无法重新设置。").arg(value), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No, QString(), this)
        != QMessageBox::Yes)
        return;
    const QString stored = value == QStringLiteral("空") ? QString() : value;
    for (cdsStudent.First(); !cdsStudent.Eof(); cdsStudent.Next()) {
        // The order of the tests matters: Locate moves the target to the student's row, and only
        // then does SFSH belong to him. A student not found in the target is passed over.
        if (!Ticked(cdsStudent)
            || !m_target->Locate(QStringLiteral("XH"), FieldText(cdsStudent, "XH")) || FieldText(*m_target, "SFSH") == kYes)
            continue;
        m_target->Edit();
        Set(*m_target, "PJ", stored);
        // Posts through the page's hooked handlers, so the credit check and, in the review form,
        // the reviewer's stamp apply to these rows as they do to typed ones.
        m_target->Post();
    }
    cdsStudent.First();
}

// Returns when the dialog is closed. Both datasets must be open and stay alive until then; the
// target needs the fields XH, PJ and SFSH. No result is returned, since the changes are already in
// the target.
void ShowInitEdit2(const QString& ACaption, TClientDataSet* ATarget, TClientDataSet* AStudents)
{
    TInitEdit2Form form(ATarget, AStudents);
    form.setWindowTitle(ACaption);
    UiSeams::ExecModal(form);
}
