/*
 * Runs the dialog that checks the numbers of one class or one grade, looks for unused serials and
 * can renumber a grade. A check loops over classes and students and adds one row per student to
 * cdsResult; the statistics, the error filter, the gap search and the duplicate list all read
 * those rows, so a check has to come first. Picking another class or grade closes the results.
 * Renumbering shares StudentData and the two-bar progress window with the check but takes its
 * number base from the server's opening reply. Cancelling either run throws SilentAbort, and scope
 * guards tidy up the screen.
 */
#include "roll/XsJbxxXJFHFrm.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/ShowRecordFrm.h"
#include "protocol/Roll.h"
#include "protocol/UserKind.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

namespace x = protocol::open_xs_jbxx_xjfh;

namespace {

// The result texts by the code of the format checks (0 to 6) and of the county lookup (7, 8).
const char* const kErrors[] = {"号码为空",           "学校会考代码或排序号错", "号码错(长度不正确)", "号码错(有非法字符)",
                               "号码错(地区代码位错)", "号码错(入学年份位错)",   "号码错(学校代码位错)", "有重复号码",
                               "号码不存在"};

// AddResultRow fills these columns by name. ERROR stays empty for a number without a fault, and
// the filter, the statistics and the duplicate list all depend on that.
void OpenResult(TClientDataSet& ds)
{
    TXsJbxxCheckForm::MakeList(ds, {{"STU_NO", ftInteger, 0, "序号"}, {"XJFH", ftString, 20, "学籍辅号"}, {"XH", ftString, 21, ""},
                                    {"XM", ftString, 30, "姓名"}, {"BNBH", ftString, 10, "班内编号"}, {"BJMC", ftString, 20, "班级"},
                                    {"XXMC", ftString, 60, "学校"}, {"ERROR", ftString, 200, "出错信息"}});
}

// Built anew for each statistics run, so gaps from an earlier run never mix with the current ones.
// XM and XSQX stay blank when a number had no former holder.
void OpenGaps(TClientDataSet& ds)
{
    TXsJbxxCheckForm::MakeList(ds, {{"XJFH", ftString, 18, "学籍辅号"}, {"XM", ftString, 30, "姓名"}, {"XSQX", ftString, 200, "学生去向"}});
}

} // namespace

// Wires the buttons to their actions, each with a condition for being enabled, and moves the base
// class's result grid into the first tab beside the gap grid.
TXsJbxxXJFHForm::TXsJbxxXJFHForm(QWidget* parent)
    : TXsJbxxCheckForm(protocol::open_xs_jbxx_xjfh::Proc, U("学籍辅号检查"), parent)
{
    setObjectName(QStringLiteral("XsJbxxXJFHForm"));
    // Each of these conditions is false while the progress window shows, so no second action can
    // start from a button and replace StudentData or the results during a run.
    const auto idle = [this] { return !ProgressShowing(); };
    // Picking a whole grade and renumbering it are closed to school users.
    const auto gradeUser = [this] { return !ProgressShowing() && !protocol::IsSchoolUser(SysInfo.UserType); };
    const auto checked = [this] { return cdsResult.Active() && !ProgressShowing(); };
    AddButton("btnSelectBJ", "选择班级", [this] { actSelectBJExecute(); }, idle);
    AddButton("btnSelectNJ", "选择年级", [this] { actSelectNJExecute(); }, gradeUser);
    AddButton("btnCheck", "开始检查", [this] { actCheckExecute(); }, [this] { return !cedtCheckObject->text().isEmpty() && !ProgressShowing(); });
    AddButton("btnCheckResult", "检查结果统计并查看空缺", [this] { actCheckResultExecute(); }, checked);
    AddButton("btnMulti", "重复号码查看", [this] { actMultiExecute(); }, [this] { return actMultiUpdate(); });
    AddButton("btnRebuild", "全年级重编", [this] { actRebuildExecute(); }, gradeUser)
        ->setToolTip(U("2010年后入学后的，只有在一年级的上学期重编，且只能重编一次"));
    ckbShowError = AddCheck("ckbShowError", "只显示错误号码");
    connect(ckbShowError, &QCheckBox::clicked, this, [this] { UiSeams::Guard([this] { ckbShowErrorClick(); }); });

    pgcResult = new QTabWidget(Body());
    pgcResult->addTab(dbgResult, U("学籍辅号信息"));
    dbgKQ = new TDBGridEhVorendEx(pgcResult);
    dbgKQ->setObjectName(QStringLiteral("dbgKQ"));
    dbgKQ->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabKQ = dbgKQ;
    pgcResult->addTab(dbgKQ, U("中间空缺的学籍辅号"));
    BodyLayout()->addWidget(pgcResult, 1);
    dbgResult->SetDataSource(&dsResult);
    dbgKQ->SetDataSource(&dsResultKQ);
    // A double click bypasses the button's enabled state, so the same condition is tested again
    // here.
    connect(dbgResult, &QAbstractItemView::doubleClicked, this, [this] {
        UiSeams::Guard([this] {
            if (actMultiUpdate())
                actMultiExecute();
        });
    });
    // The statistics table gets its columns once; each statistics run only empties the rows.
    MakeList(cdsTJ, {{"ITEM", ftString, 30, "统计项目"}, {"ITEMRESULT", ftString, 200, "统计结果"}});
}

TXsJbxxXJFHForm::~TXsJbxxXJFHForm() = default;

void TXsJbxxXJFHForm::SetObjectText()
{
    // This text does more than label the dialog: the check button stays disabled while it is
    // empty, and the statistics window uses it in its title.
    cedtCheckObject->setText(SchoolName + (Mode == 0 ? ClassName : GradeName));
}

// Cancelling the choice leaves object and results untouched. After a choice the old rows are
// closed, because the statistics would otherwise combine them with the new object's GradeCode and
// school.
void TXsJbxxXJFHForm::actSelectBJExecute()
{
    if (!PickClass(U("请选择要检查学籍辅号的班级,选中后按确定或双击返回。")))
        return;
    SetObjectText();
    cdsResult.Close();
    cdsResultKQ.Close();
}

void TXsJbxxXJFHForm::actSelectNJExecute()
{
    if (!PickGrade(U("请选择要检查学籍辅号的年级,选中后按确定或双击返回。")))
        return;
    SetObjectText();
    cdsResult.Close();
    cdsResultKQ.Close();
}

// Fetches the school's parts of a number. Senior grades use QTDM, the others PXH and YJNZM. The
// reply overwrites ListData, so anything still needed from there must be read beforehand.
void TXsJbxxXJFHForm::GetNumberingBase()
{
    ListData.SetData(Proc(x::SchoolBase, {{QStringLiteral("school"), SchoolCode}}));
    QTDM = FieldText(ListData, "QTDM");
    PXH = FieldText(ListData, "PXH");
    YJNZM = FieldText(ListData, "YJNZM");
}

// Checks the chosen class, or each class of the grade in turn, and then reports the totals. A
// cancel or failure leaves the function by exception, so the closing message appears only after a
// full run.
void TXsJbxxXJFHForm::actCheckExecute()
{
    GetNumberingBase();
    // The gap tab would still show the findings of an earlier check, so it is hidden until the
    // statistics find gaps again.
    pgcResult->setTabVisible(1, false);
    OpenResult(cdsResult);
    m_running = 0;
    // A grade code starting with 3 selects the senior rules and four-digit serials; others use the
    // compulsory-school rules and three digits. CheckStudent and SerialOf both read this flag.
    m_senior = GradeCode.startsWith(QLatin1Char('3'));
    Progress2Form->SetBarCaptions(U("班级"), U("学生"));
    {
        // Also after a cancel or a failure: what was found stays shown.
        const auto done = qScopeGuard([this] {
            cdsResult.First();
            ckbShowErrorClick();
            // Columns as wide as what they hold, so that the fault beside the school is in sight.
            dbgResult->FitColumnsToContents();
            Progress2Form->ProgressHide();
        });
        if (Mode == 0) {
            Progress2Form->ProgressStart(1, true);
            CheckClass(ClassCode, ClassName, 0);
        } else {
            TClientDataSet classes;
            classes.SetData(Proc(x::GradeClasses, {{QStringLiteral("school"), SchoolCode}, {QStringLiteral("grade"), GradeCode}}));
            Progress2Form->ProgressStart(classes.RecordCount() + 1, true);
            for (classes.First(); !classes.Eof(); classes.Next())
                CheckClass(FieldText(classes, "BJBH"), FieldText(classes, "BJMC"), classes.RecNo());
        }
    }
    // How many were checked and how many need attention, not only that it ended.
    int faults = 0;
    // The error filter may already be on at this point, so the total in the message comes from
    // m_running, not from the record count, which would cover only the faulty rows.
    const int error = cdsResult.FieldByName(QStringLiteral("ERROR"))->Index();
    for (int row = 0; row < cdsResult.RowCount(); ++row)
        faults += cdsResult.ValueAt(row, error).toString().isEmpty() ? 0 : 1;
    UiSeams::MessageDlg(U("检查完毕! 共检查%1名学生，其中%2名的学籍辅号有问题。").arg(m_running).arg(faults),
                        CcUi::mtInformation, QMessageBox::Ok);
}

// Loads one class into StudentData, where CheckStudent and AddResultRow read the current student.
// APosition drives the class bar, the record number the student bar.
void TXsJbxxXJFHForm::CheckClass(const QString& ABJBH, const QString& ABJMC, int APosition)
{
    StudentData.SetData(Proc(x::ClassStudents, {{QStringLiteral("school"), SchoolCode}, {QStringLiteral("class"), ABJBH}}));
    Progress2Form->SetMax2(StudentData.RecordCount());
    for (StudentData.First(); !StudentData.Eof(); StudentData.Next()) {
        const QString hint = U("正在检查%1的学籍辅号(%2)...").arg(SchoolName + ABJMC, FieldText(StudentData, "XM"));
        if (Progress2Form->ProgressStep(APosition, StudentData.RecNo(), hint))
            throw SilentAbort();
        CheckStudent();
    }
}

// Tests the format first and asks the county only about numbers that pass. Example: a well-formed
// number with two holders gets code 7, with none code 8, and with exactly one it keeps -1, meaning
// no fault.
void TXsJbxxXJFHForm::CheckStudent()
{
    ++m_running;
    const QString xjfh = FieldText(StudentData, "XJFH");
    const QString xm = FieldText(StudentData, "XM");
    int code = -1;
    QString message;
    if (m_senior)
        CheckXjfhSenior(xjfh, xm, QTDM, code, message, GradeCode);
    else
        CheckXjfhCompulsory(xjfh, xm, PXH, code, message, YJNZM, GradeCode);
    if (code == -1) {
        TClientDataSet holders;
        holders.SetData(
            Proc(x::CountyHolders, {{QStringLiteral("student"), FieldText(StudentData, "XH")}, {QStringLiteral("number"), xjfh}}));
        if (holders.RecordCount() == 0)
            code = 8;
        else if (holders.RecordCount() > 1)
            code = 7;
    }
    AddResultRow(code);
}

// Adds a row for correct numbers too, since the statistics need them for the lowest and highest
// serial, the head count and the gap search. STU_NO runs on across the classes of a grade.
void TXsJbxxXJFHForm::AddResultRow(int ACode)
{
    cdsResult.Append();
    cdsResult.FieldByName(QStringLiteral("STU_NO"))->SetValue(m_running);
    for (const char* f : {"XJFH", "XH", "XM", "BNBH", "BJMC"})
        cdsResult.FieldByName(QLatin1String(f))->SetAsString(FieldText(StudentData, f));
    cdsResult.FieldByName(QStringLiteral("XXMC"))->SetAsString(SchoolName);
    // Code -1 falls outside the table and becomes an empty text; the range test also keeps the
    // array index within its nine entries.
    cdsResult.FieldByName(QStringLiteral("ERROR"))->SetAsString(ACode >= 0 && ACode <= 8 ? U(kErrors[ACode]) : QString());
    cdsResult.Post();
}

// Shows only faulty rows or all rows, following the check box. It also replaces whatever filter
// text the statistics left behind, and does nothing before the first check.
void TXsJbxxXJFHForm::ckbShowErrorClick()
{
    if (!cdsResult.Active())
        return;
    cdsResult.SetFilter(QStringLiteral("ERROR<>''"));
    cdsResult.SetFiltered(ckbShowError->isChecked());
}

// Builds the part of a number before its serial. For senior grades that is two digits of the entry
// year, 23 for 2023, followed by QTDM; otherwise X, four characters of SXM, the year part and PXH.
QString TXsJbxxXJFHForm::BuildNumberBase()
{
    GetNumberingBase();
    if (!GradeCode.startsWith(QLatin1Char('3')))
        return QLatin1Char('X') + SysInfo.SXM.mid(2, 4) + GetEntryYear2(GradeCode, YJNZM) + PXH;
    return GetEntryYear(GradeCode).mid(2, 2) + QTDM;
}

// Reads the serial back from a number: four digits after eight characters for senior grades, three
// after ten otherwise. A senior number ending in 0012 at that position gives 12. Empty or
// non-numeric text gives 0, which the gap search treats as no serial. The offsets must agree with
// the length of BuildNumberBase's result.
int TXsJbxxXJFHForm::SerialOf(const QString& AXJFH) const
{
    if (AXJFH.isEmpty())
        return 0;
    return m_senior ? AXJFH.mid(8, 4).toInt() : AXJFH.mid(10, 3).toInt();
}

void TXsJbxxXJFHForm::AddStatRow(const QString& AItem, const QString& AResult)
{
    cdsTJ.Append();
    cdsTJ.FieldByName(QStringLiteral("ITEM"))->SetAsString(AItem);
    cdsTJ.FieldByName(QStringLiteral("ITEMRESULT"))->SetAsString(AResult);
    cdsTJ.Post();
}

// Makes one server call per gap to find who held the number before, so a wide range with many gaps
// takes correspondingly many calls.
void TXsJbxxXJFHForm::AddGapRow(const QString& AXJFH)
{
    TClientDataSet former;
    former.SetData(Proc(x::FormerHolder, {{QStringLiteral("number"), AXJFH}}));
    cdsResultKQ.Append();
    cdsResultKQ.FieldByName(QStringLiteral("XJFH"))->SetAsString(AXJFH);
    if (!former.IsEmpty()) {
        cdsResultKQ.FieldByName(QStringLiteral("XM"))->SetAsString(FieldText(former, "XM"));
        cdsResultKQ.FieldByName(QStringLiteral("XSQX"))->SetAsString(FieldText(former, "XSQX"));
    }
    cdsResultKQ.Post();
}

// Derives the figures by filtering cdsResult repeatedly, then searches for gaps between the lowest
// and highest correct number. The grid is disabled meanwhile, and the guard restores the user's
// own filter on every way out.
void TXsJbxxXJFHForm::actCheckResultExecute()
{
    cdsTJ.EmptyDataSet();
    OpenGaps(cdsResultKQ);
    dbgResult->setEnabled(false);
    const auto restore = qScopeGuard([this] {
        dbgResult->setEnabled(true);
        cdsResult.SetFiltered(false);
        cdsTJ.First();
        cdsResultKQ.First();
        ckbShowErrorClick();
    });
    const QString base = BuildNumberBase();
    cdsResult.SetFiltered(false);
    // With rows sorted by number, First and Last of the filtered rows give the lowest and highest.
    // This works on text because serials are padded with zeros to a fixed width.
    cdsResult.SetIndexFieldNames(QStringLiteral("XJFH"));
    m_senior = GradeCode.startsWith(QLatin1Char('3'));
    const int digits = m_senior ? 4 : 3;
    // Leaves its filter switched on, which lets the code below walk the matching rows, but the
    // filter must be cleared before the whole list is used again.
    const auto countOf = [this](const QString& filter) {
        cdsResult.SetFilter(filter);
        cdsResult.SetFiltered(true);
        return cdsResult.RecordCount();
    };

    int lowest = 0;
    int highest = 0;
    // Only faultless rows set the limits, so a malformed or duplicate number cannot stretch the
    // range searched for gaps.
    if (countOf(QStringLiteral("ERROR=''")) > 0) {
        cdsResult.First();
        lowest = SerialOf(FieldText(cdsResult, "XJFH"));
        AddStatRow(U("最小学籍副号"), FieldText(cdsResult, "XJFH"));
        cdsResult.Last();
        highest = SerialOf(FieldText(cdsResult, "XJFH"));
        AddStatRow(U("最大学籍副号"), FieldText(cdsResult, "XJFH"));
    }
    AddStatRow(U("号码为空"), QString::number(countOf(QStringLiteral("ERROR='%1'").arg(U(kErrors[0])))));
    AddStatRow(U("有重复号码"), QString::number(countOf(QStringLiteral("ERROR='%1'").arg(U(kErrors[7])))));
    // Everything faulty that is neither empty nor duplicate, including numbers the county lookup
    // did not find.
    AddStatRow(U("其它错误号码"), QString::number(countOf(
                                       QStringLiteral("ERROR<>'' AND ERROR<>'%1' AND ERROR<>'%2'").arg(U(kErrors[0]), U(kErrors[7])))));
    // Locate has to search all rows: a number held by a faulty row, such as a duplicate, is in use
    // and must not be listed as a gap.
    cdsResult.SetFiltered(false);
    if (lowest > 0 && highest >= lowest) {
        // With serials 12, 13 and 15 present, only 14 is reported. Unused serials below the lowest
        // or above the highest are not looked for.
        for (int serial = lowest; serial <= highest; ++serial) {
            const QString number = base + QStringLiteral("%1").arg(serial, digits, 10, QLatin1Char('0'));
            if (!cdsResult.Locate(QStringLiteral("XJFH"), number))
                AddGapRow(number);
        }
    }
    AddStatRow(U("中间空缺号数"), QString::number(cdsResultKQ.RecordCount()));
    AddStatRow(U("总人数"), QString::number(cdsResult.RecordCount()));
    if (cdsResultKQ.RecordCount() > 0) {
        pgcResult->setTabVisible(1, true);
        pgcResult->setCurrentIndex(1);
    }
    ShowRecords(&dsTJ, &cdsTJ, U("%1学籍副号检查结果统计").arg(cedtCheckObject->text()), U("关闭"));
}

// Recognises a duplicate by its wording: of the texts in kErrors only entry 7 contains 重复, so
// rewording that entry would disable the button and the double click.
bool TXsJbxxXJFHForm::actMultiUpdate() const
{
    return cdsResult.Active() && !cdsResult.IsEmpty() && FieldText(cdsResult, "ERROR").contains(U("重复")) && !ProgressShowing();
}

void TXsJbxxXJFHForm::actMultiExecute()
{
    cdsMulti.SetData(Proc(x::HoldersInDetail, {{QStringLiteral("number"), FieldText(cdsResult, "XJFH")}}));
    LabelList(cdsMulti, {{"XJFH", "学籍副号"}, {"XM", "姓名"}, {"SFZ", "身份证"}, {"BJMC", "班级名称"}, {"XXMC", "学校名称"}, {"XSZTSM", "学生状态"}});
    ShowRecords(&dsMulti, &cdsMulti, U("重复学籍辅号查看"), U("关闭"));
}

// Asks twice, before and after the server's permission, then stages a number for each student and
// finally closes the job.
void TXsJbxxXJFHForm::actRebuildExecute()
{
    const QString warning = U("确实要重编%1的学籍辅号吗? 学籍辅号每个年级只能重编一次，重编后不可恢复。2010年后入学的学生，只能在一年级上学期重编。"
                              "\r\n\r\n重编时将按照现有的班内编号顺序生成流水号，重编前请设置好班内编号。")
                                .arg(GradeName);
    if (UiSeams::MessageDlg(warning, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    ListData.SetData(Proc(x::OpenRenumbering, {{QStringLiteral("school"), SchoolCode}, {QStringLiteral("grade"), GradeCode}}));
    // Any answer other than 是, an empty one included, counts as a refusal and carries the server's
    // own explanation.
    CheckAndRaise(FieldText(ListData, "CanCB") != U("是"), FieldText(ListData, "ERROR"), nullptr);
    if (UiSeams::MessageDlg(U("请再次确认是否要重编%1的学籍辅号，重编后不可恢复。").arg(GradeName), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const QString base = FieldText(ListData, "BASE");
    TClientDataSet classes;
    classes.SetData(Proc(x::GradeClasses, {{QStringLiteral("school"), SchoolCode}, {QStringLiteral("grade"), GradeCode}}));
    Progress2Form->SetBarCaptions(U("班级"), U("学生"));
    Progress2Form->ProgressStart(classes.RecordCount(), true);
    const auto hide = qScopeGuard([] { Progress2Form->ProgressHide(); });
    // The listed numbers are about to become outdated. Closing them also disables the statistics
    // and duplicate buttons until a new check has run.
    cdsResult.Close();
    cdsResultKQ.Close();
    m_senior = GradeCode.startsWith(QLatin1Char('3'));
    // One counter runs through the whole grade: if the first class has 30 students, the second
    // starts at 31.
    int counter = 1;
    for (classes.First(); !classes.Eof(); classes.Next())
        RenumberClass(FieldText(classes, "BJBH"), FieldText(classes, "BJMC"), classes.RecNo(), base, counter);
    // Reached only when every class has been staged. A cancel or an error in the loop skips both
    // this call and the Rebuilt flag, so the caller is not told of a renumbering that was never
    // committed.
    Proc(x::CloseRenumbering, {{QStringLiteral("school"), SchoolCode}, {QStringLiteral("grade"), GradeCode}});
    Rebuilt = true;
    Progress2Form->ProgressHide();
    UiSeams::MessageDlg(U("学籍辅号重编完毕！"), CcUi::mtInformation, QMessageBox::Ok);
}

// Numbers the students in the order the server delivers them, and advances the caller's counter so
// that the next class continues from there.
void TXsJbxxXJFHForm::RenumberClass(const QString& ABJBH, const QString& ABJMC, int APosition, const QString& ABase, int& ACounter)
{
    StudentData.SetData(Proc(x::ClassToNumber, {{QStringLiteral("school"), SchoolCode}, {QStringLiteral("class"), ABJBH}}));
    Progress2Form->SetMax2(StudentData.RecordCount());
    for (StudentData.First(); !StudentData.Eof(); StudentData.Next()) {
        if (Progress2Form->ProgressStep(APosition, StudentData.RecNo(),
                                        U("正在生成%1的学籍副号...").arg(SchoolName + ABJMC + FieldText(StudentData, "XM"))))
            throw SilentAbort();
        // Serial 31 becomes 0031 for senior grades and 031 otherwise, the same widths that
        // SerialOf and the gap search use.
        const QString number = ABase + QStringLiteral("%1").arg(ACounter, m_senior ? 4 : 3, 10, QLatin1Char('0'));
        Proc(x::StageNumber, {{QStringLiteral("student"), FieldText(StudentData, "XH")}, {QStringLiteral("school"), SchoolCode},
                              {QStringLiteral("class"), ABJBH}, {QStringLiteral("number"), number}});
        ++ACounter;
    }
}

// SetObject has to precede SetObjectText, which builds its text from those names. The buttons are
// then updated before the dialog opens, and the answer is read once it has closed.
bool ShowXsJbxxXJFHForm(int AMode, const QString& ASchoolCode, const QString& ASchoolName, const QString& AClassCode,
                        const QString& AClassName, const QString& AGradeCode, const QString& AGradeName)
{
    TXsJbxxXJFHForm form;
    form.SetObject(AMode, ASchoolCode, ASchoolName, AClassCode, AClassName, AGradeCode, AGradeName);
    form.SetObjectText();
    form.Rebuilt = false;
    form.pgcResult->setTabVisible(1, false);
    form.UpdateActions();
    UiSeams::ExecModal(form);
    return form.Rebuilt;
}
