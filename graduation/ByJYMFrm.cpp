/*
 * Lists a school's students who completed without graduating, and turns one of them into a
 * graduate. Two tabs share the page: the completed students, and those already converted. OnQuery
 * tells which is in front, and loading, data source and actions follow it. Both lists and the
 * conversion go through OpenByxxBf, which differs only by operation code and values. The school
 * comes from the index node and the school year from ByData, so a change of either closes rows
 * that no longer apply.
 */
#include "graduation/ByJYMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exchange/PrintByzsConfigFrm.h"
#include "graduation/ByCfgFrm.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Graduation.h"
#include "shell/DescribedPages.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

using teqa::Arg;
using teqa::ffHidden;
using teqa::ffLookup;
using teqa::ffReadOnly;
namespace bf = protocol::open_xs_byxx_bf;

// A former student of the school, as both lists show him; the dates and number under the
// list's own captions.
std::vector<teqa::FieldDesc> formerStudentFields(std::vector<teqa::FieldDesc> dates)
{
    // The code fields XBM, XDM and XSZTM are hidden, and the Look fields beside them show the
    // texts, taken from the code tables XB, XD and XSZT.
    std::vector<teqa::FieldDesc> fields = {{"SFZ", "身份证", ftString, 18, ffReadOnly},
                                           {"XH", "学籍主号", ftString, 21, ffHidden | ffReadOnly},
                                           {"XM", "姓名", ftString, 30, ffReadOnly},
                                           {"XBM", "", ftString, 1, ffHidden},
                                           {"XBLook", "性别", ftString, 4, ffLookup | ffReadOnly, -1, "XB"},
                                           {"XDM", "", ftString, 1, ffHidden},
                                           {"XDLook", "学段", ftString, 10, ffLookup | ffReadOnly, -1, "XD"},
                                           {"BYBJMC", "原班级", ftString, 60, ffReadOnly},
                                           {"XSZTM", "", ftString, 2, ffHidden},
                                           {"XSZTLook", "毕(结)业", ftString, 10, ffLookup | ffReadOnly, -1, "XSZT"}};
    // The caller's date and number fields go in the middle because their captions differ by list:
    // BYRQ is the completion date among the completed students and the graduation date among the
    // converted ones.
    fields.insert(fields.end(), dates.begin(), dates.end());
    for (teqa::FieldDesc f : std::vector<teqa::FieldDesc>{{"BZ", "备注", ftString, 200, ffReadOnly},
                                                          {"LRR", "录入人", ftString, 30, ffReadOnly},
                                                          {"LRRQ", "录入日期", ftDateTime, 0, ffReadOnly},
                                                          {"XGR", "修改人", ftString, 30, ffReadOnly},
                                                          {"XGRQ", "修改日期", ftDateTime, 0, ffReadOnly},
                                                          {"BS", "", ftString, 1, ffHidden},
                                                          {"ISSEND", "", ftString, 1, ffHidden}})
        fields.push_back(f);
    return fields;
}

// Open's ten arguments stand in the same order as the values OpenByxxBf builds: school, school
// year, then eight that a read leaves empty. A change to one has to be made in the other.
const teqa::PageDesc kCompleted = {
    .DataSet = "cdsXsJY",
    .TableName = "XS_BYXX",
    .Fields = formerStudentFields({{"BYRQ", "结业日期", ftDateTime, 0, ffReadOnly},
                                   {"XN", "结业学年", ftString, 9, ffReadOnly},
                                   {"BYZSH", "结业证书号", ftString, 21, ffReadOnly}}),
    .Columns = {{"SFZ"}, {"XM"}, {"XBLook"}, {"XDLook"}, {"BYBJMC"}, {"XSZTLook"}, {"BYRQ"}, {"XN"}, {"BYZSH"}, {"BZ"}, {"LRR"}, {"LRRQ"}},
    .Open = {&bf::Proc, {Arg::School, Arg::SchoolYear, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty,
                         Arg::Empty, Arg::Empty}},
    .IndexLevels = {101, 201, 0, 0, 0},
    .Info = "提示: 操作前请先在左边索引栏里选择学校。",
};
const teqa::DescribedPageEntry kCompletedPage("TByJYManForm", kCompleted, {bf::Completed});

const teqa::PageDesc kConverted = {
    .DataSet = "cdsXsBY",
    .Fields = formerStudentFields({{"XN", "结业学年", ftString, 9, ffReadOnly},
                                   {"BYRQ", "毕业日期", ftDateTime, 0, ffReadOnly},
                                   {"JYRQ", "结业日期", ftDateTime, 0, ffReadOnly},
                                   {"BYZSH", "毕业证书号", ftString, 21, ffReadOnly}}),
    .Columns = {{"SFZ"}, {"XM"}, {"XBLook"}, {"XDLook"}, {"BYBJMC"}, {"XSZTLook"}, {"XN"}, {"BYRQ"}, {"JYRQ"}, {"BYZSH"}, {"BZ"},
                {"LRRQ"}, {"LRR"}, {"XGR"}, {"XGRQ"}},
};

} // namespace

TByJYManForm::TByJYManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kCompleted), cdsXsJY(*DescribedData())
{
    TakesHandOver(ByData);
    UsesIndex = true;
    DataLevels = nlSchool;
    ReloadScope = rsSchool;
    pnlData->hide();
    pgcMain->setTabText(0, QStringLiteral("结业学生"));
    dbgResult->SetReadOnly(true);
    dsXsJY.SetDataSet(&cdsXsJY);
    dsXsBy.SetDataSet(&cdsXsBY);
    cdsXsBY.SetName(QStringLiteral("cdsXsBY"));
    // Only the completed list is the page's described dataset, so the converted list's fields and
    // code tables are attached by hand here.
    teqa::addDescribedFields(kConverted, cdsXsBY, [this](const QString& code) { return CodeTable(code); });
    tabQuery = AddSheet(pgcMain, "tabQuery", QStringLiteral("结业转毕业学生"));
    dbgQuery = teqa::newListGrid("dbgQuery", kConverted.Columns, &dsXsBy);
    dbgQuery->setParent(tabQuery);
    tabQuery->layout()->addWidget(dbgQuery);
    connect(pgcMain, &QTabWidget::currentChanged, this, [this] { UiSeams::Guard([this] { pgcMainChange(); }); });
    // Nothing is inserted, deleted or saved here: the conversion is one call of its own.
    HideBaseActions({actInsert, actDelete, actCancel, actSave}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete, actCancel, actSave}, [] { return false; });
    actReturn = AddReturnAction();
    // The two actions exclude each other by tab, and each needs rows in its own list. Their
    // handlers rely on this and read the current row without testing for one.
    actBy = AddPageAction(QStringLiteral("毕业处理"), QStringLiteral("将结业学生转成毕业"), &TByJYManForm::actByExecute,
                          [this] { return !OnQuery() && teqa::hasRows(cdsXsJY); }, OnFuncPanel);
    actPrint = AddPageAction(QStringLiteral("补发证书"), QStringLiteral("补发毕业证书"), &TByJYManForm::actPrintExecute,
                             [this] { return OnQuery() && teqa::hasRows(cdsXsBY); }, OnFuncPanel);
}

bool TByJYManForm::OnQuery() const { return pgcMain->currentWidget() == tabQuery; }

void TByJYManForm::CloseForHandOver()
{
    cdsXsJY.Close();
    cdsXsBY.Close();
    // The cohort's graduation year: 2008/2009 completed in 2009.
    m_caption = QStringLiteral("学生结业转毕业处理(%1届)").arg(ByData.SchoolYear.mid(5, 4));
    pgcMain->setCurrentWidget(tabMain);
    // Qt signals no change when the first tab is already in front, so the data source is set here
    // as well and not left to pgcMainChange.
    SetDataSource(&dsXsJY);
    TManBase3Form::CloseForHandOver();
}

void TByJYManForm::UpdatePanelState() {}

QString TByJYManForm::NodePanelCaption() const
{
    // At level 1 the school's name is appended to the caption that CloseForHandOver composed; at
    // other levels the caption stands alone.
    return CurNode.Level == 1 ? m_caption + QStringLiteral("-") + GetLevel1Name() : m_caption;
}

// The list behind is closed at every node change. pgcMainChange then finds it inactive and reads
// it for the new school when its tab is opened.
void TByJYManForm::NodeArriving()
{
    (OnQuery() ? cdsXsJY : cdsXsBY).Close();
    // The list in front is closed only where there is no school to read for; at level 1
    // OpenRecords replaces its rows.
    if (CurNode.Level != 1)
        (OnQuery() ? cdsXsBY : cdsXsJY).Close();
}

QByteArray TByJYManForm::OpenByxxBf(int AOp, const QVariantMap& AValues) const
{
    QVariantList values{GetLevel1Code(), ByData.SchoolYear};
    // The order of the names is the order of the procedure's parameters. A name missing from
    // AValues is sent as an empty string, so a misspelt key raises no error here.
    for (const char* name : {"XM", "XDM", "XSZTM", "BYZSH", "JYRQ", "BYRQ", "BZ", "XH"})
        values << AValues.value(QLatin1String(name), QString());
    return teqa::openProc(bf::Proc, AOp, values);
}

void TByJYManForm::LoadData(const TNaviNode*) { OpenRecords(); }

void TByJYManForm::OpenRecords()
{
    TClientDataSet& ds = OnQuery() ? cdsXsBY : cdsXsJY;
    ds.SetData(OpenByxxBf(OnQuery() ? bf::Converted : bf::Completed));
    // SetData comes first, since the captions, flags and lookups are applied to the fields of the
    // new packet. The data source is then set again so that the grid follows those fields.
    teqa::applyFieldDesc(OnQuery() ? kConverted : kCompleted, ds);
    if (EditSource)
        SetDataSource(EditSource);
}

void TByJYManForm::pgcMainChange()
{
    // The source is switched before the test below, which asks EditDataSet() for the list now in
    // front. A list that is still open isn't read again, so going back and forth between the tabs
    // costs no further request.
    SetDataSource(OnQuery() ? &dsXsBy : &dsXsJY);
    if (CurNode.Level == 1 && EditDataSet() && !EditDataSet()->Active())
        OpenRecords();
    ShowDataSetState(EditDataSet());
    UpdateActions();
}

void TByJYManForm::actByExecute()
{
    const QString name = FieldText(cdsXsJY, "XM");
    // Remark and number start from the student's row, while the date starts empty. The conversion
    // below sends these variables, not the row's fields.
    QString date, remark = FieldText(cdsXsJY, "BZ"), number = FieldText(cdsXsJY, "BYZSH");
    if (ShowByConfigForm(ImeName, name, date, remark, number) != QDialog::Accepted)
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确实要将%1设置为毕业吗? 该操作执行后不能恢复。").arg(name), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The row's BYRQ is the completion date, so it travels as JYRQ, and the date from the dialog
    // becomes the new BYRQ. XH identifies the student; XM isn't given and goes out empty. The call
    // stands before the local deletion, so an exception from it leaves him in the list.
    OpenByxxBf(bf::Convert, {{"XDM", FieldText(cdsXsJY, "XDM")},
                             {"XSZTM", QStringLiteral("98")},
                             {"BYZSH", number},
                             {"JYRQ", cdsXsJY.FieldByName(QStringLiteral("BYRQ"))->AsDateTime().ToDate().toString(QStringLiteral("yyyy/MM/dd"))},
                             {"BYRQ", date},
                             {"BZ", ReissueRemark(remark, SysInfo.ServerDate)},
                             {"XH", FieldText(cdsXsJY, "XH")}});
    UiSeams::MessageDlg(QStringLiteral("学生%1已经设置为毕业!\r\n\r\n您可以在\"结业转毕业学生\"页面点击[打印证书]为该生打印一张毕业证书！").arg(name),
                        CcUi::mtInformation, QMessageBox::Ok);
    cdsXsJY.Delete();
    // The server has already made the change. Merging the log makes the deletion part of the
    // loaded data, so it doesn't remain as a pending edit.
    cdsXsJY.MergeChangeLog();
    // The converted list is read again with him the next time it is shown.
    cdsXsBY.Close();
    ShowDataSetState(&cdsXsJY);
}

// The school year is taken from the student's row and not from ByData, and XH narrows the print to
// him.
void TByJYManForm::actPrintExecute()
{
    // The diploma of exactly this student, of his own school year.
    ShowPrintByzsConfig(8, QStringLiteral("补发毕业证书"), GetLevel1Code(), FieldText(cdsXsBY, "XDM"), QStringLiteral("%"), 35, ImeName,
                        FieldText(cdsXsBY, "XH"), QString(), FieldText(cdsXsBY, "BYBJMC"), FieldText(cdsXsBY, "XN"));
}
