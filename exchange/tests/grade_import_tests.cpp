// The grade import against the demo county's server in-process: the parameters refused in their
// order, and a sheet whose two grade kinds of one course make one stored row, whose quoted name
// stays a value, whose grade-type cell stores that type, and whose student of an unticked class
// is listed, not stored.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "exchange/ImportCJFrm.h"
#include "exchange/tests/import_fixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "server/procedures/ProcSupport.h"
#include "protocol/Roll.h"
#include "protocol/Values.h"
#include "protocol/TermRecords.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>

// Its own namespace: the test files of a binary are compiled together.
namespace grade_import_tests {

using namespace managetest;

namespace {

const QString kMath = QStringLiteral("030");

using TestCJForm = importtest::WithTemplate<TImportCJForm>;

class GradeImport : public ManageTest {
protected:
    TClientDataSet target;
    QTemporaryDir files;

    // A class's students: name and number.
    QList<QPair<QString, QString>> Students(const QString& bjbh)
    {
        TClientDataSet roster;
        roster.SetData(teqa::openProc(protocol::open_xs_jbxx::Proc, protocol::open_xs_jbxx::Roster,
                                      protocol::Values<protocol::open_xs_jbxx::Proc>{{"school", kSchool}, {"class", bjbh}}));
        QList<QPair<QString, QString>> out;
        for (roster.First(); !roster.Eof(); roster.Next())
            out << qMakePair(FieldText(roster, "XM"), FieldText(roster, "XH"));
        return out;
    }
    QString Workbook(const QList<QStringList>& rows) { return importtest::WriteWorkbook(files.filePath("grades.xlsx"), rows); }
    // FS, ZHPJ, CJLXM and BZ of the student's one stored mathematics row, joined by "|".
    QString Grade(const QString& xh)
    {
        const QList<QVariantList> rows = gateway->Db().Rows(
            "SELECT FS, ZHPJ, CJLXM, BZ FROM XS_CJ WHERE XH = ? AND XKM = ? AND KSLXM = '10' AND XN = ? AND XQ = ? AND FXM = '*'",
            {xh, kMath, kYear, kTerm});
        if (rows.size() != 1)
            return QStringLiteral("%1 rows").arg(rows.size());
        QStringList values;
        for (const QVariant& v : rows[0])
            values << v.toString();
        return values.join(u'|');
    }
    static void TickOnly(QListWidget* list, const QString& key)
    {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(list->item(i)->data(Qt::UserRole).toString() == key ? Qt::Checked : Qt::Unchecked);
    }
    // The wizard run over the sheet on the class's mathematics (考试分, 总评分).
    std::unique_ptr<TestCJForm> RunMath(const QList<QStringList>& rows)
    {
        auto form = std::make_unique<TestCJForm>(nullptr, "", U("一年级期末考试成绩"), "XS_CJ", "xsimport3.xls", &target, kSchool, -1);
        form->ExamTypeCode = "10";
        form->GradeCode = "11";
        form->TermExam = true;
        form->Prepare();
        TickOnly(form->lstClass, kClass);
        TickOnly(form->lstCourse, kMath);
        form->ckbZP->setChecked(true);
        answers = {QMessageBox::Yes};
        failures.clear();
        UiSeams::Guard([&] { form->actSecondNextExecute(); });
        const QString path = Workbook(rows);
        UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
        UiSeams::Guard([&] { form->actOkExecute(); });
        UiSeams::SetFileDialogHook({});
        UiSeams::Guard([&] { form->actSaveExecute(); });
        return form;
    }
};

TEST_F(GradeImport, TheParametersAreRefusedInTheirOrder)
{
    TestCJForm form(nullptr, "", U("一年级期末考试成绩"), "XS_CJ", "xsimport3.xls", &target, kSchool, -1);
    form.ExamTypeCode = "10";
    form.GradeCode = "11";
    form.TermExam = true;
    form.Prepare();
    EXPECT_EQ(form.lstClass->count(), 3);
    EXPECT_TRUE(form.ckbPS->isEnabled());
    const auto refusal = [&] {
        failures.clear();
        UiSeams::Guard([&] { form.actSecondNextExecute(); });
        return failures.value(0);
    };
    for (const char* size : {"", "0", "101"}) {
        form.cedtCount->setText(size);
        EXPECT_EQ(refusal(), U("班平均学生数不能为空或0且不能超过100")) << size;
        EXPECT_EQ(form.pgcParam->currentWidget(), form.tabCommon);
    }
    form.cedtCount->setText("100");
    // No search key: told over the page the keys stand on.
    for (QCheckBox* key : {form.ckbXM, form.ckbSFZ, form.ckbXJFH, form.ckbXNBH, form.ckbBNBH})
        key->setChecked(false);
    form.pgcParam->setCurrentWidget(form.tabClass);
    EXPECT_EQ(refusal(), U("请先设置导入学生查找方式!"));
    EXPECT_EQ(form.pgcParam->currentWidget(), form.tabCommon);
    form.ckbXM->setChecked(true);
    form.ckbKS->setChecked(false);
    EXPECT_EQ(refusal(), U("请选择要导入的成绩类型! 如果要导入分项成绩，请选中'导入分项成绩'"));
    form.ckbKS->setChecked(true);
    TickOnly(form.lstClass, QString());
    EXPECT_EQ(refusal(), U("请选择要导入的班级!"));
    EXPECT_EQ(form.pgcParam->currentWidget(), form.tabClass);
    TickOnly(form.lstClass, kClass);
    TickOnly(form.lstCourse, QString());
    EXPECT_EQ(refusal(), U("请选择要导入的课程!"));
    // The first course has no sub-items: it is not imported as sub-items.
    TickOnly(form.lstCourse, kMath);
    form.ckbFX->setChecked(true);
    EXPECT_FALSE(form.ckbKS->isEnabled());
    EXPECT_EQ(refusal(), U("您选择了导入分项成绩，但数学课程没有分项，请重新选择导入课程。"));
}

TEST_F(GradeImport, TwoKindsOfACourseMakeOneRowAndAQuotedNameStaysAValue)
{
    const auto students = Students(kClass), others = Students("20241102");
    ASSERT_GE(students.size(), 2);
    ASSERT_FALSE(others.isEmpty());
    const QString quoted = U("O'xm") + students[0].first;
    gateway->Db().Exec("UPDATE XS_JBXX SET XM = ? WHERE XH = ?", {quoted, students[0].second});
    // Not stored yet: the first cell makes the row, the second must find it.
    gateway->Db().Exec("DELETE FROM XS_CJ WHERE XH = ? AND XKM = ? AND XN = ? AND XQ = ?", {students[0].second, kMath, kYear, kTerm});
    const QString otherBefore = Grade(others[0].second);

    TestCJForm form(nullptr, "", U("一年级期末考试成绩"), "XS_CJ", "xsimport3.xls", &target, kSchool, -1);
    form.ExamTypeCode = "10";
    form.GradeCode = "11";
    form.TermExam = true;
    form.Prepare();
    TickOnly(form.lstClass, kClass);
    TickOnly(form.lstCourse, kMath);
    form.ckbZP->setChecked(true);
    answers = {QMessageBox::Yes};
    UiSeams::Guard([&] { form.actSecondNextExecute(); });
    ASSERT_EQ(form.pgcMain->currentWidget(), form.tabThird) << failures.join('|').toStdString();
    EXPECT_TRUE(messages.value(0).contains(U("最大记录数是60。\r\n导入班级：1 个。\r\n导入课程：1 门。"))) << messages.value(0).toStdString();
    EXPECT_EQ(target.FieldNames().join(u','), "030_KS,030_ZP,BZ");

    // Columns: *姓名, *数学考试分, *数学总评分, 备注.
    const QString path = Workbook({{quoted, "88", "92", U("期中")},
                                   {students[1].first, "80", U("缺考"), ""},
                                   {others[0].first, "60", "60", ""}});
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
    UiSeams::Guard([&] { form.actOkExecute(); });
    UiSeams::SetFileDialogHook({});
    ASSERT_TRUE(form.TemplateOpen) << failures.join('|').toStdString();
    EXPECT_EQ(form.Template.Cell(3, 2), U("*数学考试分"));
    failures.clear();
    UiSeams::Guard([&] { form.actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_TRUE(form.Imported);
    EXPECT_EQ(Grade(students[0].second), U("88|92|0|期中"));
    // A grade type's name stores the type, with the score 0.
    EXPECT_EQ(Grade(students[1].second), U("80|0|4|"));
    ASSERT_EQ(form.cdsNotFind->RecordCount(), 1);
    EXPECT_EQ(FieldText(*form.cdsNotFind, "BZ"), U("不在要导入的班级范围内!"));
    EXPECT_EQ(Grade(others[0].second), otherBefore);
    EXPECT_EQ(FieldText(*form.cdsSuc, "Count"), "2");
}

TEST_F(GradeImport, AScoreIsFreeTextItsColumnHoldsAndARepeatedStudentIsListed)
{
    const auto students = Students(kClass);
    ASSERT_GE(students.size(), 2);
    const QString before = Grade(students[1].second);
    // Runs the class's mathematics (考试分, 总评分) over the sheet; the failures it met.
    const auto run = [&](const QList<QStringList>& rows) {
        auto form = RunMath(rows);
        return std::pair{failures, std::move(form)};
    };
    // The second student's row 2 of the file, 考试分 in column B: a score wider than its column
    // stops the run, naming the cell where the user finds it in his file.
    {
        const auto [met, form] = run({{students[0].first, "70", "71"}, {students[1].first, "12345678901", "90"}});
        ASSERT_EQ(met.size(), 1);
        EXPECT_TRUE(met[0].contains(U("第2行B列")) && met[0].contains(U("最多10字"))) << met[0].toStdString();
        EXPECT_FALSE(form->Imported);
        EXPECT_EQ(Grade(students[1].second), before);
    }
    // Any other text is the teacher's: a mark over a hundred, a sign, a word, a level's name.
    const struct {
        QString Exam, Total;
    } stored[] = {{"150", "abc"}, {"-5", U("优")}};
    for (const auto& c : stored) {
        const auto [met, form] = run({{students[0].first, "70", "71"}, {students[1].first, c.Exam, c.Total}});
        EXPECT_TRUE(met.isEmpty()) << met.join('|').toStdString();
        EXPECT_EQ(Grade(students[1].second).section(u'|', 0, 1), c.Exam + u'|' + c.Total);
    }

    // The same student twice: the first row stays, the second is listed with the repeated names.
    const auto [met, form] = run({{students[0].first, "70", "71"}, {students[0].first, "50", "51"}});
    ASSERT_TRUE(met.isEmpty()) << met.join('|').toStdString();
    EXPECT_EQ(Grade(students[0].second).left(6), QStringLiteral("70|71|"));
    TClientDataSet& repeated = *form->cdsDup;
    ASSERT_EQ(repeated.RecordCount(), 1);
    EXPECT_EQ(FieldText(repeated, "XM"), students[0].first);
    EXPECT_EQ(FieldText(repeated, "Count"), "2");
}

// The shipped sample (resources/import/成绩单.xlsx: 姓名, 数学考试分, 数学总评分, 备注 from row 2)
// goes into the junior school's 初一(1)班 as the walkthrough runs it.
TEST_F(GradeImport, TheShippedSampleIsAccepted)
{
    SignIn(server::demo::kSchool2Admin);
    TestCJForm form(nullptr, "", U("初一期末考试成绩"), "XS_CJ", "xsimport3.xls", &target, QString::fromLatin1(server::demo::kSchool2), -1);
    form.ExamTypeCode = "10";
    form.GradeCode = "21";
    form.TermExam = true;
    form.Prepare();
    TickOnly(form.lstCourse, kMath);
    form.ckbZP->setChecked(true);
    form.cedtStartRow->setText(QStringLiteral("2"));
    answers = {QMessageBox::Yes};
    failures.clear();
    UiSeams::Guard([&] { form.actSecondNextExecute(); });
    const QString path = qEnvironmentVariable("TEQA_SOURCE_DIR") + U("/resources/import/成绩单.xlsx");
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
    UiSeams::Guard([&] { form.actOkExecute(); });
    UiSeams::SetFileDialogHook({});
    UiSeams::Guard([&] { form.actSaveExecute(); });
    EXPECT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_TRUE(form.Imported);
    ASSERT_TRUE(form.cdsSuc->Active());
    EXPECT_EQ(FieldText(*form.cdsSuc, "Count"), "2");
}

// The grades go to the server a few hundred at a time; a grade it refuses ends the run with its
// message, and the rows before it stay stored while the rows after it are not.
TEST_F(GradeImport, AGradeTheServerRefusesEndsTheRunAndKeepsTheRowsBeforeIt)
{
    const auto students = Students(kClass);
    ASSERT_GE(students.size(), 3);
    const QString after = Grade(students[2].second);
    // A graduate's records are frozen: the server refuses his grade.
    gateway->Db().Exec("UPDATE XS_JBXX SET XSZT = '98' WHERE XH = ?", {students[1].second});
    const auto form = RunMath({{students[0].first, "61", "62"}, {students[1].first, "63", "64"}, {students[2].first, "65", "66"}});
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QString::fromUtf8(server::procs::kGraduateFrozenText))) << failures[0].toStdString();
    EXPECT_TRUE(form->Imported);
    EXPECT_EQ(Grade(students[0].second).left(6), QStringLiteral("61|62|"));
    EXPECT_EQ(Grade(students[2].second), after);
}

} // namespace

} // namespace grade_import_tests
