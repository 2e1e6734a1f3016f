/*
 * Keeps the list of courses one class takes in a term and copies such lists between classes,
 * schools and years. Choosing a node runs LoadNode, which brings the school's course names in
 * cdsMbXK up to date before the rows of cdsKC load, since the XKLook column finds its names there.
 * The actions' own requests go through OpenCourses, which adds the node, term and user to what the
 * action passes. New rows are made in cdsKC and completed by DataSetAfterInsert, while deletions
 * and copies to other classes or schools are carried out by server requests.
 */
#include "courses/KcMFrm.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "exchange/SelectMoreFrm.h"
#include "protocol/Courses.h"
#include "protocol/UserKind.h"
#include "protocol/Values.h"
#include "shell/DescribedPages.h"
#include "shell/PageDesc.h"
#include "shell/SelectCodeFrm.h"
#include "shell/SelectOneFrm.h"
#include "shell/SelectUserOneFrm.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QUuid>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;
namespace bjkc = protocol::open_xx_bjkc;

const QString kUnified = QStringLiteral(
    "为保证成绩录入格式的一致性，教育局需要统一设置课程，学校课程设置必须在教育局初始化完成后才能进行，请联系教育局管理员先设置好各年级统一开设的课程!");

// XKLook is used by an edit and a column but is not among the fields: the constructor adds it as a
// lookup on cdsMbXK. LRR and LRRQ come from auditFields. Opening needs just the first five
// arguments; the ten empty ones hold the places of the class kind, user, date, course, values and
// number that OpenCourses sends.
const teqa::PageDesc kCourses = {
    .DataSet = "cdsKC",
    .TableName = "XX_BJKC",
    .Fields = teqa::auditFields({{"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
                                 {"BJBH", "", ftString, 8, ffHidden},
                                 {"NJM", "", ftString, 2, ffHidden},
                                 {"BJLXM", "", ftString, 2, ffHidden},
                                 {"XKM", "课程码", ftString, 3},
                                 {"JFLXM", "", ftString, 2, ffHidden},
                                 {"JFLXLook", "考试成绩评价方式", ftString, 20, ffLookup, -1, "JFLX"},
                                 {"JFLXM2", "", ftString, 2, ffHidden},
                                 {"JFLXM2Look", "平时成绩评价方式", ftString, 20, ffLookup, -1, "JFLX", "JFLXM2"},
                                 {"JFLXM3", "", ftString, 2, ffHidden},
                                 {"JFLXM3Look", "总评成绩评价方式", ftString, 20, ffLookup, -1, "JFLX", "JFLXM3"},
                                 {"RKJS", "任课教师", ftString, 30},
                                 {"GUID_RKJS", "", ftString, 36, ffHidden},
                                 {"XKPXH", "学科排序号", ftInteger},
                                 {"BZ", "备注", ftString, 200},
                                 {"SFJYJ", "是否教育局设置", ftString, 2},
                                 {"XN", "学年", ftString, 9},
                                 {"XQ", "学期", ftString, 2},
                                 {"BS", "", ftString, 1, ffHidden},
                                 {"ISSEND", "", ftString, 1, ffHidden},
                                 {"GUID_ID", "", ftString, 36, ffHidden}}),
    // The three evaluation types in the second column, whose labels have room for their eight
    // characters; the first column's label column is narrower.
    .Edits = {{"cdbeKC", "XKLook", "课程名称", EditKind::Text, "", 0, 0},
              {"cdbePJFS", "JFLXM", "考试成绩评价方式", EditKind::Code, "JFLX", 0, 1},
              {"cdbeRKJS", "RKJS", "任课教师", EditKind::Text, "", 1, 0},
              {"cdbePJFS2", "JFLXM2", "平时成绩评价方式", EditKind::Code, "JFLX", 1, 1},
              {"cdbeXKPXH", "XKPXH", "课程排序号", EditKind::Text, "", 2, 0},
              {"cdbePJFS3", "JFLXM3", "总评成绩评价方式", EditKind::Code, "JFLX", 2, 1},
              {"dmoBZ", "BZ", "备注", EditKind::Memo, "", 3, 0, 2}},
    .Columns = {{"XKM"}, {"XKLook", "课程名称"}, {"JFLXLook"}, {"JFLXM2Look"}, {"JFLXM3Look"}, {"RKJS"}, {"XKPXH"}, {"SFJYJ"},
                {"BZ"}, {"LRR"}, {"LRRQ"}},
    .Open = {&bjkc::Proc,
             {Arg::School, Arg::Class, Arg::SchoolYear, Arg::Term, Arg::Grade, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty,
              Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty}},
    // Set by the page from its selector's mode.
    .IndexLevels = {-1, -1, -1, -1, -1},
};
const teqa::DescribedPageEntry kCoursesPage("TKcManForm", kCourses, {bjkc::Courses});

// Gives a dataset its columns, without rows. The list is walked twice because the fields exist
// only once CreateDataSet has built them from the definitions, so labels and visibility have to
// wait for the second pass.
void MakeList(TClientDataSet& ds, const QList<std::tuple<const char*, TFieldType, int, const char*>>& fields)
{
    for (const auto& [name, type, size, label] : fields)
        ds.FieldDefs().Add(QLatin1String(name), type, size);
    ds.CreateDataSet();
    for (const auto& [name, type, size, label] : fields) {
        ds.FieldByName(QLatin1String(name))->SetDisplayLabel(QString::fromUtf8(label));
        // An empty label hides the column: "课程码" shows it, "" would not.
        ds.FieldByName(QLatin1String(name))->SetVisible(*label != 0);
    }
}

} // namespace

TKcManForm::TKcManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kCourses), cdsKC(*DescribedData())
{
    TakesHandOver(KcData);
    UsesIndex = true;
    DataLevels = nlClass;
    // The columns must exist before addLookup names XKM and XKSM; the rows arrive later, in
    // LoadNode.
    MakeList(cdsMbXK, {{"XKM", ftString, 3, "课程码"}, {"XKSM", ftString, 20, "课程名称"}});
    teqa::addLookup(cdsKC, "XKLook", "XKM", &cdsMbXK, "XKM", "XKSM", 20);

    // The course's order is a number.
    if (auto* order = findChild<TCcDBEdit*>(QStringLiteral("cdbeXKPXH")))
        order->SetKeySet(ksNumber);
    // Three conditions, each stricter than the one before: the dataset is open, no change is
    // pending, and there is a row. Adding and copying from last year need the second, deleting and
    // the other copies the third, so a pending change disables them all.
    const auto open = [this] { return cdsKC.Active(); };
    const auto editable = [this, open] { return open() && !IsModified(); };
    const auto filled = [this, editable] { return editable() && !cdsKC.IsEmpty(); };
    EnableWhen(actInsert, editable);
    EnableWhen(actDelete, filled);
    actCopy = AddPageAction(QStringLiteral("复制到班级"), QStringLiteral("将当前班级的课程复制到其他班级"), &TKcManForm::actCopyExecute,
                            filled, OnFuncPanel);
    actJYJCopy = AddPageAction(QStringLiteral("复制到学校"), QString(), &TKcManForm::actJYJCopyExecute,
                               [this, filled] { return filled() && Bureau(); });
    PlaceButton(actJYJCopy, OnFuncPanel)->setObjectName(QStringLiteral("btnJyjCopy"));
    actInit = AddPageAction(QStringLiteral("从上学年复制"), QStringLiteral("从上学年复制课程到本学年"), &TKcManForm::actInitExecute,
                            editable, OnFuncPanel);
    // Tests open() and not editable(), so that a teacher can still be picked for a course just
    // added or changed and not yet saved.
    actAddRkjs = AddPageAction(QStringLiteral("..."), QStringLiteral("设置任课教师"), &TKcManForm::actAddRkjsExecute,
                               [this, open] { return open() && !cdsKC.IsEmpty(); });
    actJYJCopy->setVisible(Bureau());
    teqa::placeBeside(Edit("cdbeRKJS"), ActionButton(actAddRkjs, pnlData));
    actReturn = AddReturnAction();
}

bool TKcManForm::Bureau() const { return protocol::IsBureau(SysInfo.UserType); }

bool TKcManForm::GeneralHigh() const { return IsGeneralHighClass(CurNode.GradeCode, CurNode.ClassKindCode); }

QByteArray TKcManForm::OpenCourses(int AOp, const QString& AXkm, const QStringList& AValues, int ANumber)
{
    // AValues fills value1 to value5 by position, and QStringList::value yields an empty string
    // past the end: the two entries of actCopyExecute become value1 and value2, and value3 to
    // value5 go out empty. What a position means depends on AOp, so callers must keep the order.
    // ANumber goes out as -1 unless given.
    return teqa::openProc(bjkc::Proc, AOp,
                          protocol::Values<bjkc::Proc>{{"school", CurNode.Level1Code}, {"class", CurNode.Level2Code},
                                                       {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"grade", CurNode.GradeCode},
                                                       {"classKind", CurNode.ClassKindCode}, {"name", SysInfo.UserName},
                                                       {"date", SysInfo.ServerDate}, {"XKM", AXkm}, {"value1", AValues.value(0)},
                                                       {"value2", AValues.value(1)}, {"value3", AValues.value(2)},
                                                       {"value4", AValues.value(3)}, {"value5", AValues.value(4)},
                                                       {"number", ANumber}});
}

std::array<int, 5> TKcManForm::IndexLevelsFor() const
{
    // kCourses leaves its levels at -1, so the page depends on this override. Mode "3" gives 127,
    // 235, 364, 0, 0; any other Mode, the empty one included, gives 104, 204, 309, 0, 0. KcData
    // must therefore be filled before the index levels are asked for.
    const bool vocational = KcData.Mode == QLatin1String("3");
    return {vocational ? 127 : 104, vocational ? 235 : 204, vocational ? 364 : 309, 0, 0};
}

QString TKcManForm::NodePanelCaption() const
{
    // Level 2 is a class, which the heading then names; at other levels the selector's caption
    // stands.
    return CurNode.Level == 2 ? QStringLiteral("课程设置-") + CurNode.Level2Name : KcData.Caption;
}

void TKcManForm::LoadNode()
{
    Setup.Load(CurNode.GradeCode, CurNode.ClassKindCode);
    // The names are fetched again only when the school changes, so moving between classes of one
    // school reuses them. The school is remembered after SetData: if the fetch throws, the next
    // node tries again.
    if (m_schoolOfCourses != CurNode.Level1Code) {
        cdsMbXK.SetData(OpenCourses(bjkc::Addable));
        m_schoolOfCourses = CurNode.Level1Code;
    }
    TManBase3Form::LoadNode();
}

void TKcManForm::UpdatePanelState()
{
    // Goes from the general to the particular: the whole panel is set first, then single fields on
    // top of it, so this call must stay first. Without rows everything is read-only and nothing
    // further applies.
    SetContainerReadOnly(pnlData, !teqa::hasRows(cdsKC), BtnFaceColor());
    if (!teqa::hasRows(cdsKC))
        return;
    const bool general = GeneralHigh();
    // The course of a row is fixed when actInsertExecute adds it, so its name is locked for all
    // classes. A general senior class uses JFLXM alone; the other two types are locked for it, and
    // the same call unlocks them for other classes.
    SetControlsReadOnly({Edit("cdbeKC")}, true);
    SetControlsReadOnly({Edit("cdbePJFS2"), Edit("cdbePJFS3")}, general);
    Edit("cdbePJFS")->EditLabel()->SetCaption(general ? QStringLiteral("模块成绩评价方式") : QStringLiteral("考试成绩评价方式"));
    if (general) {
        for (const char* name : {"cdbePJFS2", "cdbePJFS3"})
            Edit(name)->EditLabel()->SetCaption(StripLeadingStar(Edit(name)->EditLabel()->Caption()));
    }
}

void TKcManForm::CheckUnifiedSetup()
{
    // Check stops the action when its condition is true, so all three parts must hold for a
    // refusal; a class with even one course passes. Both callers run this before they ask the
    // server for a list.
    Check(protocol::BoundByUnifiedSetup(SysInfo.UserType) && cdsKC.IsEmpty() && Setup.Holds(CurNode.GradeCode, CurNode.ClassKindCode), kUnified,
          nullptr);
}

void TKcManForm::actInsertExecute()
{
    CheckUnifiedSetup();
    const bool general = GeneralHigh();
    // A cancelled dialog, an empty code or a course the class already has ends the action without
    // a message. In the last case Locate has moved the grid to the existing row.
    QString text, code;
    // The general senior classes take the province's courses: no codes are added there.
    if (SelectCode(OpenCourses(bjkc::Addable), &cdsMbXK, QStringLiteral("MB_XK"), text, code, !general, !general, true,
                   CurNode.Level1Code, QString(), QStringLiteral("XK"), QStringLiteral("课程"))
            != QDialog::Accepted
        || code.isEmpty() || cdsKC.Locate(QStringLiteral("XKM"), code))
        return;
    // DataSetAfterInsert fills in the class, term and identifier, so only what depends on the
    // chosen course is set here.
    cdsKC.Append();
    const auto set = [this](const char* f, const QString& v) { cdsKC.FieldByName(QLatin1String(f))->SetAsString(v); };
    set("XKM", code);
    if (general)
        set("JFLXM", QStringLiteral("01"));
    Edit("cdbePJFS")->setFocus();
}

void TKcManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // Completes the new rows of both actInsertExecute and actInitExecute. SFJYJ records whether
    // the bureau made the row, and actDeleteExecute later refuses a school user on the strength of
    // it.
    TManBase3Form::DataSetAfterInsert(DataSet);
    const auto set = [&DataSet](const char* f, const QString& v) { DataSet.FieldByName(QLatin1String(f))->SetAsString(v); };
    set("BJBH", CurNode.Level2Code);
    set("XXDM", CurNode.Level1Code);
    set("NJM", CurNode.GradeCode);
    set("BJLXM", CurNode.ClassKindCode);
    set("XN", SysInfo.XN);
    set("XQ", SysInfo.XQ);
    set("SFJYJ", protocol::FlagText(Bureau()));
    // An identifier already present after the base class's work is kept.
    if (DataSet.FieldByName(QStringLiteral("GUID_ID"))->AsString().isEmpty())
        set("GUID_ID", NewGuidString());
}

void TKcManForm::actDeleteExecute()
{
    // The order matters: ownership is tested locally, the server reports what depends on the
    // course, the user confirms, the server removes it, and only then does the row leave the grid.
    // An exception on the way leaves the row in place.
    const QString xkm = FieldText(cdsKC, "XKM");
    const QString course = FieldText(cdsKC, "XKLook");
    const QString className = CurNode.Level2Name;
    Check(!Bureau() && FieldText(cdsKC, "SFJYJ") == QStringLiteral("是"), QStringLiteral("该课程由教育局设置，无法删除!"), nullptr);
    TClientDataSet uses;
    uses.SetData(OpenCourses(bjkc::Dependants, xkm));
    const auto has = [&uses](const char* f) { return FieldText(uses, f) == QStringLiteral("是"); };
    // Grades and study records forbid the deletion outright; opened classes and students' choices
    // only change the question below.
    Check(has("HasCj"),
          QStringLiteral("删除失败！本学期%1已录入%2课程的成绩，\r\n如确要删除本课程，请先删除已录入的成绩。").arg(className, course), nullptr);
    Check(has("HasKCXX"),
          QStringLiteral("删除失败！本学期%1已录入%2课程的课程修习记录，\r\n如确要删除本课程，请先删除已录入的课程修习记录。").arg(className, course),
          nullptr);
    QString question = QStringLiteral("确实要删除%1课程吗? ").arg(course);
    // HasXXK comes first because its warning is the wider one: with both flags set, the user must
    // read that the students' choices go too.
    if (has("HasXXK"))
        question = QStringLiteral("本学期已有部分班级选用%1课程并有学生选课，\r\n删除本课程将同时删除班级开课和学生选课信息，确实要删除吗?").arg(course);
    else if (has("HasKK"))
        question = QStringLiteral("本学期已有部分班级选用%1课程，\r\n删除本课程将同时删除班级开课信息，确实要删除吗?").arg(course);
    if (UiSeams::MessageDlg(question, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    OpenCourses(bjkc::Remove, xkm);
    // Done on the server already: the row leaves the dataset without being sent again.
    UnhookDataSet(&cdsKC);
    cdsKC.Delete();
    RehookDataSet(&cdsKC, true);
    UpdatePanelState();
}

void TKcManForm::actCopyExecute()
{
    cdsCopyBJ.SetData(OpenCourses(bjkc::CopyClasses));
    cdsCopyBJ.FieldByName(QStringLiteral("SELECT"))->SetDisplayLabel(QStringLiteral("选择"));
    cdsCopyBJ.FieldByName(QStringLiteral("BJMC"))->SetDisplayLabel(QStringLiteral("班级名称"));
    cdsCopyBJ.FieldByName(QStringLiteral("BJBH"))->SetVisible(false);
    cdsCopyBJ.FieldByName(QStringLiteral("BJLXSM"))->SetDisplayLabel(QStringLiteral("班级类型"));
    if (ShowSelectMore(&cdsCopyBJ, 1, QStringLiteral("复制课程到本年级同类型班级"), QStringLiteral("请选中需要复制当前课程的班级后按确定返回。"),
                       QStringLiteral("请先选中班级!"))
        != QDialog::Accepted)
        return;
    // The courses themselves are not sent. Each request carries the node's class and, as value1,
    // the class in the current row of cdsCopyBJ, so the last lambda relies on CopyToTickedClasses
    // standing on the ticked row when it calls.
    CopyToTickedClasses(
        cdsCopyBJ, QStringLiteral("确实要把当前班级的课程复制到选中的班级吗? 复制时将先删除已有的记录再插入当前班级的课程。"),
        [](const QString& name) { return QStringLiteral("正在把当前课程复制到%1...").arg(name); },
        [this] { OpenCourses(bjkc::CopyToClass, QString(), {FieldText(cdsCopyBJ, "BJBH"), CurNode.Level1Code}); });
}

void TKcManForm::actJYJCopyExecute()
{
    Progress2Form->SetBarCaptions(QStringLiteral("课程"), QStringLiteral("学校"));
    cdsCopyXX.SetData(OpenCourses(bjkc::CopySchools));
    cdsCopyXX.FieldByName(QStringLiteral("SELECT"))->SetDisplayLabel(QStringLiteral("选择"));
    cdsCopyXX.FieldByName(QStringLiteral("XXDM"))->SetDisplayLabel(QStringLiteral("学校代码"));
    cdsCopyXX.FieldByName(QStringLiteral("XXMC"))->SetDisplayLabel(QStringLiteral("学校名称"));
    if (ShowSelectMore(&cdsCopyXX, 1, QStringLiteral("复制课程到其他学校"), QStringLiteral("请选中需要复制当前课程的学校后按确定返回。"),
                       QStringLiteral("请先选中学校!"))
        != QDialog::Accepted)
        return;
    // Each request carries one course from the current row of cdsKC and one school from that of
    // cdsCopyXX, so both datasets must stand on the pair in hand when the lambdas run.
    CopyToTickedSchools(
        *this, dbgResult, cdsKC, cdsCopyXX,
        QStringLiteral("确实要把当前班级的课程复制到其他学校的同类型班级吗? 复制时将先删除已有的记录再插入当前班级的课程。"),
        [this](const QString& school) { return QStringLiteral("正在把%1课程复制到%2...").arg(FieldText(cdsKC, "XKLook"), school); },
        [this] {
            // An order that is not a number goes out as 0, not as the default -1: "12" gives 12,
            // an empty field gives 0.
            bool number = false;
            const int xkpxh = FieldText(cdsKC, "XKPXH").toInt(&number);
            // The first value is left empty so that the school lands in value2 and the evaluation
            // types in value3 to value5.
            OpenCourses(bjkc::CopyToSchool, FieldText(cdsKC, "XKM"),
                        {QString(), FieldText(cdsCopyXX, "XXDM"), FieldText(cdsKC, "JFLXM"), FieldText(cdsKC, "JFLXM2"), FieldText(cdsKC, "JFLXM3")},
                        number ? xkpxh : 0);
        });
}

void TKcManForm::actInitExecute()
{
    CheckUnifiedSetup();
    cdsInit.SetData(OpenCourses(bjkc::LastYear));
    for (const auto& [field, label] : {std::pair{"XKM", "课程码"}, {"XKSM", "课程名称"}, {"XKPXH", "课程排序号"}})
        cdsInit.FieldByName(QLatin1String(field))->SetDisplayLabel(QString::fromUtf8(label));
    for (const char* hidden : {"JFLXM", "JFLXM2", "JFLXM3"})
        cdsInit.FieldByName(QLatin1String(hidden))->SetVisible(false);
    // The dialog only confirms: text and key are not read afterwards, and accepting it copies the
    // whole list.
    QString text, key;
    if (SelectOne(&cdsInit, QStringLiteral("从上学年复制"),
                  QStringLiteral("下列课程是同年级上学年开设的，点击确定后将把这些课程拷贝到本学期%1。").arg(CurNode.Level2Name), true, text, key,
                  QString(), QString())
        != QDialog::Accepted)
        return;
    for (cdsInit.First(); !cdsInit.Eof(); cdsInit.Next()) {
        // A course the class already has keeps its own evaluation types and order. Since each copy
        // is posted, a code repeated in last year's list is also found here the second time.
        if (cdsKC.Locate(QStringLiteral("XKM"), FieldText(cdsInit, "XKM")))
            continue;
        cdsKC.Append();
        // The teacher and the remarks are not carried over; class, year and term come from
        // DataSetAfterInsert.
        CopySelectedFields(cdsInit, cdsKC, {QStringLiteral("XKM"), QStringLiteral("JFLXM"), QStringLiteral("XKPXH"), QStringLiteral("JFLXM2"),
                                            QStringLiteral("JFLXM3")});
        cdsKC.Post();
    }
    UpdatePanelState();
}

void TKcManForm::actAddRkjsExecute()
{
    QString userId, fullName;
    if (SelectUserOne(CurNode.Level1Code, CurNode.Level1Name, userId, fullName) != QDialog::Accepted)
        return;
    // Fields can be set only in edit or insert state. A row still being inserted stays so, and any
    // other is put into edit first.
    if (cdsKC.State() != dsEdit && cdsKC.State() != dsInsert)
        cdsKC.Edit();
    // The name shown and the user's identifier are written together, so that both stand for the
    // same person.
    cdsKC.FieldByName(QStringLiteral("RKJS"))->SetAsString(fullName);
    cdsKC.FieldByName(QStringLiteral("GUID_RKJS"))->SetAsString(userId);
}
