/*
 * Checks identity-card numbers of a class, grade, school or whole county, or one number typed in,
 * and lists each problem as a row in cdsResult. A choice sets Mode and the matching codes; the
 * check then walks down to classes and students, and CheckOneIdCard applies the number rules, the
 * county count and, if ticked, the count in the other counties. The statistics and the duplicate
 * view work on the texts in that result list. The province count is also offered on its own for a
 * single number.
 */
#include "roll/XsJbxxSFZFrm.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/SelectXxFrm.h"
#include "shell/ShowRecordFrm.h"
#include "protocol/Core.h"
#include "protocol/Roll.h"
#include "protocol/UserKind.h"

#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace z = protocol::open_xs_jbxx_sfz;

namespace {

// The result texts by kind: the codes of the number rules (0 to 6, 10), the county's count (7,
// 8) and the province's (9).
const char* const kKinds[] = {"空号码",           "号码错(长度不正确)", "号码错(有非法字符)", "号码错(性别信息错)",
                              "号码错(生日信息错)", "号码错(校验位错)",   "与性别或生日不符",   "县区内有重复",
                              "本县区服务器上不存在", "省内有重复",       "港澳台侨外"};

// An empty result stands for "no date" further on. The format must match the one AddResultRow
// parses.
QString DateText(const TClientDataSet& ds, const char* field)
{
    const QVariant v = ds.FieldByName(QLatin1String(field))->Value();
    return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
}

} // namespace

// Asks the server of each other county how many students hold the number. A county that fails does
// not end the count but goes to Unchecked, so a Holders of 0 means "unique" only when Unchecked is
// empty as well.
TProvinceSfzCount CountSfzInProvince(const QString& ASfz, QStringList* ASkip)
{
    TProvinceSfzCount result;
    TClientDataSet* counties = MBDataModule->CodeTableSource(QStringLiteral("dsKVSX"))->DataSet();
    // A filter left on this shared code table would hide counties and so leave them out of the
    // count.
    counties->SetFiltered(false);
    // The walk below moves the shared cursor; the rows are read first.
    QList<QPair<QString, QString>> others;
    for (counties->First(); !counties->Eof(); counties->Next()) {
        const QString code = FieldText(*counties, "SXM");
        if (code != SysInfo.SXM)
            others.append({code, FieldText(*counties, "SXSM2").isEmpty() ? FieldText(*counties, "SXSM") : FieldText(*counties, "SXSM2")});
    }
    for (const auto& [code, name] : others) {
        // ASkip carries the codes of failed counties from one number to the next. With 1000
        // numbers and one dead server, the call is tried once instead of 1000 times; afterwards
        // the county is just reported as unchecked.
        if (ASkip && ASkip->contains(code)) {
            result.Unchecked << name;
            continue;
        }
        try {
            QString address;
            MBDataModule->RemoteBureauAddress(code, address);
            QStringList answer;
            RemoteServerDataModule->ExecServerProc(protocol::pub_return_sfz_count::Proc,
                                                   {QString(), ASfz}, SysInfo.AppId,
                                                   address, answer);
            // Thrown into the catch below, so that a short answer makes the county unchecked
            // instead of counting as no holders.
            if (answer.size() < 2)
                throw AppError(U("回答不完整"));
            const int holders = answer.value(1).toInt();
            if (holders > 0) {
                result.Holders += holders;
                result.HeldIn << name;
            }
        } catch (const AppError& e) {
            result.Unchecked << U("%1(%2)").arg(name, e.message());
            if (ASkip)
                ASkip->append(code);
        }
    }
    return result;
}

// Returns normally only if every other county answered and none has the number. A holder found is
// reported first, since it settles the matter even when some counties could not be asked.
void CheckSfzInProvince(const QString& ASfz)
{
    const TProvinceSfzCount count = CountSfzInProvince(ASfz);
    if (count.Holders > 0)
        throw AppError(U("经检查，当前身份证号码(%1)在省内其它县区(%2)已有%3个学生登记！")
                           .arg(ASfz, count.HeldIn.join(U("、")))
                           .arg(count.Holders));
    if (!count.Unchecked.isEmpty())
        throw AppError(U("当前身份证号码(%1)在以下县区无法检查，不能确定在全省范围内唯一：\r\n%2")
                           .arg(ASfz, count.Unchecked.join(QStringLiteral("\r\n"))));
    UiSeams::MessageDlg(U("经检查，当前身份证号码(%1)在全省范围内唯一!").arg(ASfz), CcUi::mtInformation, QMessageBox::Ok);
}

// Each button comes with a condition that decides when it is enabled; all of them are off while
// progress is showing. Grade and school choice are closed to school users, and the whole county is
// open to the bureau administrator only.
TXsJbxxSFZForm::TXsJbxxSFZForm(QWidget* parent) : TXsJbxxCheckForm(protocol::open_xs_jbxx_sfz::Proc, U("身份证检查"), parent)
{
    setObjectName(QStringLiteral("XsJbxxSFZForm"));
    const auto idle = [this] { return !ProgressShowing(); };
    const auto notUser = [this] { return !ProgressShowing() && !protocol::IsSchoolUser(SysInfo.UserType); };
    AddButton("btnSelectBJ", "选班级", [this] { actSelectBJExecute(); }, idle);
    AddButton("btnSelectNJ", "选年级", [this] { actSelectNJExecute(); }, notUser);
    AddButton("btnSelectXX", "选学校", [this] { actSelectXXExecute(); }, notUser);
    AddButton("btnAll", "选全县区在校生", [this] { actAllExecute(); },
              [this] { return !ProgressShowing() && protocol::IsBureauAdmin(SysInfo.UserType); });
    AddButton("btnInput", "输入身份证", [this] { actInputExecute(); }, idle);
    AddButton("btnCheck", "开始检查", [this] { actCheckExecute(); }, [this] { return !cedtCheckObject->text().isEmpty() && !ProgressShowing(); });
    AddButton("btnCheckResult", "检查结果统计", [this] { actCheckResultExecute(); },
              [this] { return cdsResult.Active() && Mode != 4 && !ProgressShowing(); });
    AddButton("btnMulti", "重复号码查看", [this] { actMultiExecute(); }, [this] { return actMultiUpdate(); });
    ckbCheckXBRQ = AddCheck("ckbCheckXBRQ", "检查与性别、生日一致性");
    ckbSN = AddCheck("ckbSN", "同时检查省内唯一性");
    BodyLayout()->addWidget(dbgResult, 1);
    dbgResult->SetDataSource(&dsResult);
    connect(dbgResult, &QAbstractItemView::doubleClicked, this, [this] {
        UiSeams::Guard([this] {
            // A double click does not pass through the button, so its condition is tested again
            // here.
            if (actMultiUpdate())
                actMultiExecute();
        });
    });
}

TXsJbxxSFZForm::~TXsJbxxSFZForm() = default;

// Mode decides the text: 0 class, 1 grade, 2 school, 3 whole county, and an empty field for a
// typed number. Closing the results keeps rows of the former object from standing under the new
// name.
void TXsJbxxSFZForm::SetObjectText()
{
    cedtCheckObject->setReadOnly(true);
    cedtCheckObject->setText(Mode == 0   ? SchoolName + ClassName
                             : Mode == 1 ? SchoolName + GradeName
                             : Mode == 2 ? SchoolName
                             : Mode == 3 ? U("全部在校生")
                                         : QString());
    cdsResult.Close();
}

void TXsJbxxSFZForm::actSelectBJExecute()
{
    if (PickClass(U("请选择要检查身份证的班级,选中后按确定或双击返回。")))
        SetObjectText();
}

void TXsJbxxSFZForm::actSelectNJExecute()
{
    if (PickGrade(U("请选择要检查身份证的年级,选中后按确定或双击返回。")))
        SetObjectText();
}

void TXsJbxxSFZForm::actSelectXXExecute()
{
    if (!SysInfo.IsSchoolUser) {
        QString code, name;
        // The choice goes into local variables first, so cancelling leaves the former object and
        // its results as they were.
        if (SelectXx(QString(), SysInfo.AppId, code, false, name) != QDialog::Accepted)
            return;
        SchoolCode = code;
        SchoolName = name;
    }
    Mode = 2;
    SetObjectText();
}

void TXsJbxxSFZForm::actAllExecute()
{
    Mode = 3;
    SetObjectText();
}

void TXsJbxxSFZForm::actInputExecute()
{
    Mode = 4;
    SetObjectText();
    // Must follow SetObjectText, which makes the field read-only and clears it.
    cedtCheckObject->setReadOnly(false);
    cedtCheckObject->setFocus();
}

// AKind is used as an index into kKinds without a check, so it must be 0 to 10. The text stored in
// ERROR is what the statistics and the duplicate view compare with later; a changed wording has to
// stay consistent with them.
void TXsJbxxSFZForm::AddResultRow(int AKind, const QString& ASFZ, const QString& AXM, const QString& ABNBH,
                                  const QString& AXXMC, const QString& ABJMC, const QString& AXBM, const QString& ACSRQ)
{
    QString sex;
    if (!AXBM.isEmpty() && MBDataModule)
        MBDataModule->CodeToText(QStringLiteral("XB"), QStringLiteral("XBM"), sex, QStringLiteral("XBSM"), AXBM);
    cdsResult.Append();
    const QList<QPair<const char*, QString>> values{{"SFZ", ASFZ},   {"XM", AXM},     {"BNBH", ABNBH}, {"BJMC", ABJMC},
                                                    {"XXMC", AXXMC}, {"XBSM", sex},   {"XBM", AXBM},   {"ERROR", U(kKinds[AKind])}};
    for (const auto& [field, value] : values)
        cdsResult.FieldByName(QLatin1String(field))->SetAsString(value);
    // Without a birthday the field stays null.
    if (!ACSRQ.isEmpty())
        cdsResult.FieldByName(QStringLiteral("CSRQ"))->SetValue(QDate::fromString(ACSRQ, QStringLiteral("yyyy/MM/dd")));
    cdsResult.Post();
}

// Can add several rows for one number: a wrong check digit on a number held twice in the county
// gives kind 5 and kind 7, and kind 9 too if another county has it. An empty number gives kind 0
// and stops, as there is nothing to count.
void TXsJbxxSFZForm::CheckOneIdCard(const QString& AGATQM, const QString& ASFZ, const QString& AXM, const QString& ABNBH,
                                    const QString& AXXMC, const QString& ABJMC, const QString& AXBM, const QString& ACSRQ)
{
    const auto add = [&](int kind) { AddResultRow(kind, ASFZ, AXM, ABNBH, AXXMC, ABJMC, AXBM, ACSRQ); };
    // -1 means that the number rules found nothing to report.
    int code = -1;
    QString message;
    CheckIdCardNo(AGATQM, ASFZ, AXM, code, message, ACSRQ, AXBM);
    if (code == 0) {
        add(0);
        return;
    }
    if (code != -1)
        add(code);
    QString text;
    const int holders = RemoteServerDataModule->GetSfzCount(QString(), ASFZ, text);
    // The county count includes the student being checked, so 1 is the normal answer; 0 means the
    // number is not on the server and 2 or more that it is shared.
    if (holders == 0)
        add(8);
    else if (holders > 1)
        add(7);
    // The tick is tested first, so the calls to the other counties are made only on request.
    // Numbers of kind 10 are left out of this count.
    if (ckbSN->isChecked() && code != 10 && CountSfzInProvince(ASFZ, &m_unreachable).Holders > 0)
        add(9);
}

// Reads the school from the SchoolCode member, not from a parameter, so the caller must set it
// before each class of another school.
void TXsJbxxSFZForm::CheckClassIdCards(const QString& ABJBH, const QString& ABJMC, const QString& ASchoolName, int APosition)
{
    StudentData.SetData(Proc(z::ClassStudents, {{QStringLiteral("school"), SchoolCode}, {QStringLiteral("class"), ABJBH}}));
    Progress2Form->SetMax2(StudentData.RecordCount());
    const bool compare = ckbCheckXBRQ->isChecked();
    for (StudentData.First(); !StudentData.Eof(); StudentData.Next()) {
        // Cancelling throws, which leaves the nested school, class and student loops in one step;
        // the guards in actCheckExecute still tidy up, and the closing message is skipped.
        if (Progress2Form->ProgressStep(APosition, StudentData.RecNo(),
                                        U("正在检查%1的身份证(%2)...").arg(ASchoolName + ABJMC, FieldText(StudentData, "XM"))))
            throw SilentAbort();
        // With the consistency check off, sex and birthday are passed empty, so they are missing
        // from the result rows too.
        CheckOneIdCard(FieldText(StudentData, "GATQM"), FieldText(StudentData, "SFZ"), FieldText(StudentData, "XM"), FieldText(StudentData, "BNBH"),
                       FieldText(StudentData, "XXMC"), FieldText(StudentData, "BJMC"), compare ? FieldText(StudentData, "XBM") : QString(),
                       compare ? DateText(StudentData, "CSRQ") : QString());
    }
}

void TXsJbxxSFZForm::actCheckExecute()
{
    MakeList(cdsResult, {{"SFZ", ftString, 18, "身份证"}, {"XM", ftString, 30, "姓名"}, {"BNBH", ftString, 10, "班内编号"},
                         {"BJMC", ftString, 20, "班级"}, {"XXMC", ftString, 60, "学校"}, {"XBSM", ftString, 2, "性别"},
                         {"CSRQ", ftDate, 0, "出生日期"}, {"ERROR", ftString, 200, "出错信息"}, {"XBM", ftString, 1, ""},
                         {"XXDM", ftString, 6, ""}, {"GATQM", ftString, 1, ""}});
    // Cleared for each run, so that counties which failed last time are asked again.
    m_unreachable.clear();
    const QString school = SchoolName;
    {
        // The inner block ends before the closing message, so the progress window is gone by then.
        // After a cancel or an error the guard still shows the rows found so far.
        const auto done = qScopeGuard([this] {
            cdsResult.First();
            // Columns as wide as what they hold, so that the fault beside the school is in sight.
            dbgResult->FitColumnsToContents();
            Progress2Form->ProgressHide();
        });
        if (Mode == 0) {
            Progress2Form->SetBarCaptions(U("班级"), U("学生"));
            Progress2Form->ProgressStart(1, true);
            CheckClassIdCards(ClassCode, ClassName, school, 0);
        } else if (Mode == 1 || Mode == 2) {
            TClientDataSet classes;
            classes.SetData(Mode == 1 ? Proc(z::GradeClasses, {{QStringLiteral("school"), SchoolCode}, {QStringLiteral("grade"), GradeCode}})
                                        : Proc(z::AllClasses, {{QStringLiteral("school"), SchoolCode}}));
            Progress2Form->SetBarCaptions(U("班级"), U("学生"));
            // One step more than there are classes: with 10 classes the maximum is 11, so the bar
            // is not yet full while the tenth is being checked.
            Progress2Form->ProgressStart(classes.RecordCount() + 1, true);
            for (classes.First(); !classes.Eof(); classes.Next())
                CheckClassIdCards(FieldText(classes, "BJBH"), FieldText(classes, "BJMC"), school, classes.RecNo());
        } else if (Mode == 3) {
            TClientDataSet schools;
            schools.SetData(Proc(z::CountySchools, {}));
            Progress2Form->SetBarCaptions(U("学校"), U("学生"));
            Progress2Form->ProgressStart(schools.RecordCount() + 1, true);
            const QString own = SchoolCode;
            // The loop borrows SchoolCode for each school in turn; the guard puts the user's own
            // value back even when the run is cancelled.
            const auto back = qScopeGuard([this, own] { SchoolCode = own; });
            for (schools.First(); !schools.Eof(); schools.Next()) {
                SchoolCode = FieldText(schools, "XXDM");
                TClientDataSet classes;
                classes.SetData(Proc(z::AllClasses, {{QStringLiteral("school"), SchoolCode}}));
                for (classes.First(); !classes.Eof(); classes.Next())
                    CheckClassIdCards(FieldText(classes, "BJBH"), FieldText(classes, "BJMC"), FieldText(schools, "XXMC"), schools.RecNo());
            }
        } else {
            const QString number = cedtCheckObject->text();
            CheckOneIdCard(QString(), number, QString(), QString(), QString(), QString(), QString(), QString());
            // No row for a typed number means it passed the rules and the county count raised
            // nothing. If a county could not be asked, the closing message below is used instead,
            // since it mentions the gap.
            if (cdsResult.IsEmpty() && m_unreachable.isEmpty()) {
                UiSeams::MessageDlg(U("在本县区服务器上已存在一个身份证号: %1").arg(number), CcUi::mtInformation, QMessageBox::Ok);
                return;
            }
        }
    }
    // Counts rows, not students: one student with two faults counts as 2.
    QString closing = U("检查完毕! 发现%1个问题。").arg(cdsResult.RowCount());
    if (!m_unreachable.isEmpty())
        closing += U("\r\n\r\n以下县区服务器无法连接，省内唯一性在这些县区没有检查：%1").arg(m_unreachable.join(U("、")));
    UiSeams::MessageDlg(closing, CcUi::mtInformation, QMessageBox::Ok);
}

// Counts by setting a filter on cdsResult for each category and reading the record count. The grid
// shows the same data set, so it is disabled until the guard has removed the filter.
void TXsJbxxSFZForm::actCheckResultExecute()
{
    MakeList(cdsTJ, {{"ERROR", ftString, 30, "错误信息"}, {"COUNT", ftInteger, 0, "错误数"}});
    dbgResult->setEnabled(false);
    const auto restore = qScopeGuard([this] {
        cdsResult.SetFiltered(false);
        dbgResult->setEnabled(true);
    });
    const auto add = [this](const QString& label, const QString& filter) {
        cdsResult.SetFilter(filter);
        cdsResult.SetFiltered(true);
        cdsTJ.Append();
        cdsTJ.FieldByName(QStringLiteral("ERROR"))->SetAsString(label);
        cdsTJ.FieldByName(QStringLiteral("COUNT"))->SetValue(cdsResult.RecordCount());
        cdsTJ.Post();
    };
    add(U(kKinds[0]), QStringLiteral("ERROR='%1'").arg(U(kKinds[0])));
    // "号码错" gathers what none of the other categories takes, which leaves kinds 1 to 5. Three rows
    // of kind 2 and two of kind 5 therefore appear as one line with 5.
    QStringList others;
    for (int kind : {0, 6, 7, 8, 9, 10})
        others << QStringLiteral("ERROR<>'%1'").arg(U(kKinds[kind]));
    add(U("号码错"), others.join(QStringLiteral(" AND ")));
    for (int kind : {6, 7, 8, 9, 10})
        add(U(kKinds[kind]), QStringLiteral("ERROR='%1'").arg(U(kKinds[kind])));
    // Needed besides the guard, which runs only after ShowRecords has returned.
    cdsResult.SetFiltered(false);
    ShowRecords(&dsTJ, &cdsTJ, U("%1身份证检查结果统计").arg(cedtCheckObject->text()), U("关闭"));
}

// Looks for "重复" in the current row's text, which matches kinds 7 and 9. The open and non-empty
// tests come first, because the row is read only after them.
bool TXsJbxxSFZForm::actMultiUpdate() const
{
    return cdsResult.Active() && !cdsResult.IsEmpty() && FieldText(cdsResult, "ERROR").contains(U("重复")) && !ProgressShowing();
}

void TXsJbxxSFZForm::actMultiExecute()
{
    cdsMulti.SetData(Proc(z::Holders, {{QStringLiteral("number"), FieldText(cdsResult, "SFZ")}}));
    LabelList(cdsMulti, {{"SFZ", "身份证"},
                         {"XM", "姓名"},
                         {"XXMC", "学校名称"},
                         {"BJMC", "班级名称"},
                         {"SXSM2", "来源省县"},
                         {"XJGLY_XM", "学校管理员姓名"},
                         {"XJGLY_DZYJ", "电子邮件"},
                         {"XJGLY_LXFS", "联系电话"},
                         {"JYJSXM", ""},
                         {"XXDM", ""}});
    ShowRecords(&dsMulti, &cdsMulti, U("重复身份证号码查看"), U("关闭"));
}

// SetObject has to come before SetObjectText, which builds the shown text from the mode and names
// just stored.
int ShowXsJbxxSFZForm(int AMode, const QString& ASchoolCode, const QString& ASchoolName, const QString& AClassCode,
                      const QString& AClassName, const QString& AGradeCode, const QString& AGradeName)
{
    TXsJbxxSFZForm form;
    form.SetObject(AMode, ASchoolCode, ASchoolName, AClassCode, AClassName, AGradeCode, AGradeName);
    form.SetObjectText();
    form.UpdateActions();
    return UiSeams::ExecModal(form);
}
