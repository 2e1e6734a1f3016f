// The module import against the demo county's server in-process: its parameters refused in their
// order, and a sheet of 高二(1)班's 数学 module whose rows store the students' records, keep a
// reviewed student's and one of another term, and leave a student of an unticked class out.
#include "courses/tests/courses_fixture.h"

#include "core/DataUtils.h"
#include "courses/ImportMKFrm.h"
#include "exchange/tests/import_fixture.h"
#include "protocol/Modules.h"

#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

// Its own namespace: the test files of a binary are compiled together.
namespace module_import_tests {

using namespace managetest;

namespace {

using TestMKForm = importtest::WithTemplate<TImportMKForm>;

const QString kSchool3 = QString::fromLatin1(server::demo::kSchool3);
// The code of the class the sheets are filled from. The class list keeps the same code in each
// item's Qt::UserRole, and that is how the tests pick the one class to leave ticked.
const QString kMathsClass = QStringLiteral("20233201");

// Signs in as the school's administrator and builds the columns the import offers. A test then
// makes a form, passes its parameters with Next, opens a workbook and runs the save, in that
// order. Results are read from the server's database and from cdsNotFind, not from the form's
// grids.
class ModuleImport : public CoursesTest {
protected:
    // Each form is handed the address of this dataset, so it lives in the fixture and outlasts the
    // forms, which are locals of the tests.
    TClientDataSet columns;
    // Holds the workbooks the tests write; the directory goes with the fixture.
    QTemporaryDir files;

    navitest::CountingGateway* calls = nullptr; // what the import sends

    void SetUp() override
    {
        CoursesTest::SetUp();
        calls = KeepCalls();
        SignIn(server::demo::kSchool3Admin);
        // The entry page's import columns: the score, the credits, the study fields and the remark.
        const std::tuple<const char*, const char*, TFieldType, int> fields[] = {
            {"FS", "模块成绩", ftString, ImportItems::ikPercent},    {"XF", "学分", ftInteger, ImportItems::ikZeroOrValue},
            {"XXTD", "学习态度", ftString, ImportItems::ikNone},     {"ZYQK", "作业情况", ftString, ImportItems::ikNone},
            {"XXKS", "修习课时", ftInteger, ImportItems::ikInteger}, {"QQKS", "缺勤课时", ftInteger, ImportItems::ikInteger},
            {"QQQK", "缺勤情况", ftString, ImportItems::ikNone},     {"BZ", "备注", ftString, ImportItems::ikNone}};
        // Only text fields get a length: FS is kept as text though it is a score, so it takes 40,
        // while the integer XF takes 0.
        for (const auto& [name, caption, type, kind] : fields)
            columns.FieldDefs().Add(QLatin1String(name), type, type == ftString ? 40 : 0);
        // The fields exist only once the dataset is created from its definitions, so captions and
        // tags need a second pass over the same table.
        columns.CreateDataSet();
        for (const auto& [name, caption, type, kind] : fields) {
            columns.FieldByName(QLatin1String(name))->SetDisplayLabel(QString::fromUtf8(caption));
            // The tag carries the kind of check for the column: FS is tagged as a percentage and
            // XF as zero or a fixed value. The test of the sheet's credits and scores below relies
            // on both.
            columns.FieldByName(QLatin1String(name))->SetTag(kind);
        }
    }
    // Reads one value straight from the server's database as text. The tests take an empty text to
    // mean that there is no such row.
    QString Stored(const char* sql, const QVariantList& binds) { return gateway->Db().Scalar(QString::fromUtf8(sql), binds).toString(); }
    // The workbook chosen in the file dialog that 确定 opens.
    void OpenWorkbook(TestMKForm& form, const QString& path)
    {
        // The hook has to be in place before the action runs, because the action asks for the file
        // while it executes.
        UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
        UiSeams::Guard([&] { form.actOkExecute(); });
        // The hook refers to the caller's path, so it is taken out before that path can go out of
        // scope.
        UiSeams::SetFileDialogHook({});
    }
    // Makes a form whose parameters already pass, so that a test changes only what it is about.
    // With byClass the list offers the school's classes, without it the module's teaching classes.
    std::unique_ptr<TestMKForm> Form(bool byClass, const QString& xkm, const QString& mkm)
    {
        auto form = std::make_unique<TestMKForm>(nullptr, QString(), QStringLiteral("高二模块成绩"), &columns, kSchool3, byClass);
        form->Xkm = xkm;
        form->Mkm = mkm;
        // The name comes from the school's own module table, so the confirmation message can be
        // compared with it without a fixed text here.
        form->ModuleName = Stored("SELECT MKSM FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? AND MKM = ?", {kSchool3, xkm, mkm});
        form->GradeCode = QStringLiteral("32");
        form->ExamTypeCode = QStringLiteral("24");
        // The list is loaded for the module set above, so the codes have to be in place before
        // this call.
        form->LoadModuleClasses();
        // 60 lies within the accepted 1 to 2000, and the name as search key is enough to get past
        // the check of the keys.
        form->cedtCount->setText(QStringLiteral("60"));
        form->ckbXM->setChecked(true);
        return form;
    }
    // Runs the step that leaves the parameters and returns its first refusal. The list is cleared
    // first, so an older failure can't be taken for this one, and an empty text means that the
    // step went through.
    QString Next(TImportMKForm& form)
    {
        failures.clear();
        UiSeams::Guard([&] { form.actSecondNextExecute(); });
        return failures.value(0);
    }
    // The students of the class whose name no one else of the school bears: name and number.
    QList<QPair<QString, QString>> Students(const QString& bjbh)
    {
        QList<QPair<QString, QString>> out;
        // The sheets find students by name alone, so anyone sharing a name with another student of
        // the school is left out: such a row could mean either of them. The ordering by BNBH keeps
        // students[0], students[1] and so on the same from one query to the next.
        for (const QVariantList& r : gateway->Db().Rows(QStringLiteral("SELECT s.XM, s.XH FROM XS_JBXX s WHERE s.BJBH = ? AND s.XSZT = '01' AND NOT "
                                                                       "EXISTS (SELECT 1 FROM XS_JBXX o WHERE o.XXDM = s.XXDM AND o.XM = s.XM "
                                                                       "AND o.XH <> s.XH) ORDER BY s.BNBH"),
                                                        {bjbh}))
            out << qMakePair(r[0].toString(), r[1].toString());
        return out;
    }
};

// Each block mends the parameter refused before it and breaks the next one, which shows the order
// of the checks: the number of students, the search key, then the classes.
TEST_F(ModuleImport, TheParametersAreRefusedInTheirOrder)
{
    auto form = Form(true, QStringLiteral("030"), QStringLiteral("003"));
    EXPECT_EQ(form->ModuleCredit, QStringLiteral("2"));
    EXPECT_EQ(form->ModuleKind, QStringLiteral("1"));
    ASSERT_GT(form->lvClass->count(), 1);
    // Empty, zero and one past the limit. The limit itself, 2000, is set after the loop and
    // passes, since the next refusal is about the search key.
    for (const char* size : {"", "0", "2001"}) {
        form->cedtCount->setText(QLatin1String(size));
        EXPECT_EQ(Next(*form), QStringLiteral("最大学生数不能为空或0且不能超过2000")) << size;
        EXPECT_EQ(form->pgcParam->currentWidget(), form->tabCommon);
    }
    form->cedtCount->setText(QStringLiteral("2000"));
    // Leaves ckbBJ as the one ticked key, which doesn't count as a way to find a student.
    for (QCheckBox* key : form->KeyBoxes)
        key->setChecked(key == form->ckbBJ);
    EXPECT_EQ(Next(*form), QStringLiteral("请先设置导入学生查找方式!"));
    form->ckbXM->setChecked(true);
    // The name key is valid again, so the check of the classes is reached; with every item
    // unticked it has to refuse and turn to the class tab.
    for (int i = 0; i < form->lvClass->count(); ++i)
        form->lvClass->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(Next(*form), QStringLiteral("请选择要导入的班级!"));
    EXPECT_EQ(form->pgcParam->currentWidget(), form->tabClass);

    // By teaching class the list is the module's teaching classes, all counted and fixed.
    auto elective = Form(false, QStringLiteral("030"), QStringLiteral("201"));
    // The module's two teaching classes are shown in a disabled list, so the user can't narrow
    // them down.
    EXPECT_EQ(elective->lvClass->count(), 2);
    EXPECT_FALSE(elective->lvClass->isEnabled());
    EXPECT_EQ(elective->ModuleKind, QStringLiteral("3"));
}

// Five students take five paths through one save: records updated, credit reviewed, credit of
// another year, no records at all, and a class that isn't ticked. The three rows to be refused
// carry 50, and their scores are compared with those read before the import.
TEST_F(ModuleImport, RowsStoreTheRecordsAndKeepReviewedAndOtherTermsOnes)
{
    const auto students = Students(kMathsClass), others = Students(QStringLiteral("20233202"));
    // The rows below index up to students[3], so a smaller class has to stop the test here.
    ASSERT_GE(students.size(), 4);
    ASSERT_FALSE(others.isEmpty());
    // A module's score is the row of exam type 24 whose FXM is the module code.
    const auto score = [&](const QString& xh) {
        return Stored("SELECT FS FROM XS_CJ WHERE XH = ? AND KSLXM = '24' AND XKM = '030' AND FXM = '003'", {xh});
    };
    // The second student's credit reviewed, the third's of last year; the fourth has no records.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_ZHSJ_XF SET SFSH = '是' WHERE XH = ? AND XKM = '030' AND MKM = '003'"),
                       {students[1].second});
    gateway->Db().Exec(QStringLiteral("UPDATE XS_ZHSJ_XF SET XN = '2023/2024' WHERE XH = ? AND XKM = '030' AND MKM = '003'"),
                       {students[2].second});
    // Each entry brings the start of its own condition, so the grades can be limited to one exam
    // type. The last becomes DELETE FROM XS_CJ WHERE KSLXM = '24' AND XH = ? AND XKM = '030', the
    // second DELETE FROM XS_KCXX WHERE XH = ? AND XKM = '030'.
    for (const char* table : {"XS_ZHSJ_XF WHERE", "XS_KCXX WHERE", "XS_CJ WHERE KSLXM = '24' AND"})
        gateway->Db().Exec(QStringLiteral("DELETE FROM %1 XH = ? AND XKM = '030'").arg(QLatin1String(table)), {students[3].second});
    // Read after the records are prepared and before the import, as the values that have to
    // survive it.
    const QString reviewed = score(students[1].second), lastYear = score(students[2].second), other = score(others[0].second);

    auto form = Form(true, QStringLiteral("030"), QStringLiteral("003"));
    // Just the maths class stays ticked, which puts the student of 20233202 outside the import's
    // range.
    for (int i = 0; i < form->lvClass->count(); ++i)
        form->lvClass->item(i)->setCheckState(form->lvClass->item(i)->data(Qt::UserRole) == kMathsClass ? Qt::Checked : Qt::Unchecked);
    // Adds 修习课时 to the sheet as its fourth column. It has to be ticked before the next step, and
    // the rows written below have five cells because of it.
    form->ckbXXKS->setChecked(true);
    // Queued beforehand for the confirmation that the next step asks; its text is checked in
    // messages afterwards.
    answers = {QMessageBox::Yes};
    EXPECT_EQ(Next(*form), QString());
    ASSERT_EQ(form->pgcMain->currentWidget(), form->tabThird);
    EXPECT_TRUE(messages.value(0).contains(QStringLiteral("导入班级：1 个。\r\n导入模块：%1。").arg(form->ModuleName))) << messages.value(0).toStdString();

    // Columns: *姓名, *模块成绩, *学分, *修习课时, 备注.
    const QString path = importtest::WriteWorkbook(files.filePath("modules.xlsx"), {{students[0].first, "91", "2", "40", U("补记")},
                                                                                     {students[1].first, "50", "2", "40", ""},
                                                                                     {students[2].first, "50", "2", "40", ""},
                                                                                     {students[3].first, "77", "0", "30", ""},
                                                                                     {others[0].first, "50", "2", "40", ""}});
    OpenWorkbook(*form, path);
    ASSERT_TRUE(form->TemplateOpen) << failures.join('|').toStdString();
    // Dropped so that whatever is in the list afterwards comes from the save alone.
    failures.clear();
    UiSeams::Guard([&] { form->actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_TRUE(form->Imported);
    EXPECT_EQ(score(students[0].second), QStringLiteral("91"));
    // Each row's save names the course as the school does, and the school by its code.
    namespace save = protocol::open_xs_cj_gz_save;
    // Looks a parameter up by its name in the procedure's description, so the checks don't depend
    // on the parameters' order.
    const auto value = [](const QVariantList& params, const char* name) { return params.value(save::Proc.Position(name)).toString(); };
    const QString course = Stored("SELECT XKSM FROM MB_XK WHERE XXDM = ? AND XKM = '030'", {kSchool3});
    // Without this, an empty course name would match an empty parameter and the loop below would
    // prove nothing.
    ASSERT_FALSE(course.isEmpty());
    int saves = 0;
    // The recorder holds the other calls too; a save counts only if it names this procedure and
    // its first parameter asks for Store.
    for (const auto& [proc, params] : calls->Executed) {
        if (proc != QLatin1String(save::Proc.Name) || params.value(0).toInt() != save::Store)
            continue;
        ++saves;
        EXPECT_EQ(value(params, "XKSM"), course);
        EXPECT_EQ(value(params, "XXMC"), kSchool3);
    }
    // The rows of students[0] and students[3] are both stored. The lower bound also makes sure
    // that the checks in the loop have run.
    EXPECT_GE(saves, 2);
    EXPECT_EQ(Stored("SELECT XXKS FROM XS_KCXX WHERE XH = ? AND XKM = '030' AND MKM = '003'", {students[0].second}), QStringLiteral("40"));
    // A student without records gets all three, with the sheet's credits.
    EXPECT_EQ(score(students[3].second), QStringLiteral("77"));
    // The sheet's 0 is stored as it stands and isn't replaced by the module's 2 credits.
    EXPECT_EQ(Stored("SELECT XF FROM XS_ZHSJ_XF WHERE XH = ? AND XKM = '030' AND MKM = '003'", {students[3].second}), QStringLiteral("0"));
    EXPECT_EQ(score(students[1].second), reviewed);
    EXPECT_EQ(score(students[2].second), lastYear);
    EXPECT_EQ(score(others[0].second), other);
    QStringList refused;
    // Refused rows are gathered here with the reason in BZ, in the sheet's order: the second row
    // is reviewed, the third is of another year and the fifth is of an unticked class.
    for (form->cdsNotFind->First(); !form->cdsNotFind->Eof(); form->cdsNotFind->Next())
        refused << FieldText(*form->cdsNotFind, "BZ");
    EXPECT_EQ(refused, (QStringList{QStringLiteral("成绩已审核不能修改!"), QStringLiteral("不能修改非当前学期的数据!"),
                                    QStringLiteral("不在要导入的班级范围内!")}));
}

// A student with two credit records of the module, from an older database: the last row is
// updated and the other row's own credit is deleted, the grade and study record the two rows share
// kept.
TEST_F(ModuleImport, ASecondRecordOfTheModuleGoesAndTheSharedOnesStay)
{
    const auto students = Students(kMathsClass);
    ASSERT_FALSE(students.isEmpty());
    const QString xh = students[0].second;
    // The copy is marked as not reviewed, since a reviewed credit would refuse the row, and gets
    // an identifier of its own to stand beside the first.
    gateway->Db().Exec(QStringLiteral("INSERT INTO XS_ZHSJ_XF (XH, XKM, MKM, MKSM, XN, XQ, NJM, XF, SFSH, XFLXM, GUID_ID) "
                                      "SELECT XH, XKM, MKM, MKSM, XN, XQ, NJM, XF, '否', XFLXM, 'DUP-XF' FROM XS_ZHSJ_XF "
                                      "WHERE XH = ? AND XKM = '030' AND MKM = '003'"),
                       {xh});
    const auto count = [&](const char* table) {
        // Grades keep the module code in FXM and need the exam type as well; the credit and study
        // tables keep it in MKM.
        const QString module = QLatin1String(table) == QLatin1String("XS_CJ") ? QStringLiteral("KSLXM = '24' AND FXM = '003'")
                                                                              : QStringLiteral("MKM = '003'");
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE XH = ? AND XKM = '030' AND %2").arg(QLatin1String(table), module), {xh})
            .toInt();
    };
    // Proves the starting point: one record from the demo data and one copy. After the import the
    // same count has to be 1.
    ASSERT_EQ(count("XS_ZHSJ_XF"), 2);

    auto form = Form(true, QStringLiteral("030"), QStringLiteral("003"));
    for (int i = 0; i < form->lvClass->count(); ++i)
        form->lvClass->item(i)->setCheckState(form->lvClass->item(i)->data(Qt::UserRole) == kMathsClass ? Qt::Checked : Qt::Unchecked);
    form->ckbXXKS->setChecked(true);
    answers = {QMessageBox::Yes};
    EXPECT_EQ(Next(*form), QString());
    const QString path = importtest::WriteWorkbook(files.filePath("twice.xlsx"), {{students[0].first, "88", "2", "40", ""}});
    OpenWorkbook(*form, path);
    ASSERT_TRUE(form->TemplateOpen) << failures.join('|').toStdString();
    failures.clear();
    UiSeams::Guard([&] { form->actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    // The row isn't refused for being ambiguous: the student is found and the save settles the two
    // credits itself.
    EXPECT_EQ(form->cdsNotFind->RecordCount(), 0);
    EXPECT_EQ(count("XS_ZHSJ_XF"), 1);
    EXPECT_EQ(count("XS_CJ"), 1);
    EXPECT_EQ(count("XS_KCXX"), 1);
    EXPECT_EQ(Stored("SELECT FS FROM XS_CJ WHERE XH = ? AND KSLXM = '24' AND XKM = '030' AND FXM = '003'", {xh}), QStringLiteral("88"));
}

TEST_F(ModuleImport, TheSheetsCreditsAreZeroOrTheModulesAndItsScoresZeroToAHundred)
{
    const auto students = Students(kMathsClass);
    struct Case {
        const char* Score;
        const char* Credits;
        bool Refused;
    };
    // 120 is above a hundred, and 1 is neither zero nor the module's 2 credits, so both are
    // refused; 0 credits with a valid score goes in.
    const Case cases[] = {{"120", "2", true}, {"90", "1", true}, {"90", "0", false}};
    for (const Case& c : cases) {
        auto form = Form(true, QStringLiteral("030"), QStringLiteral("003"));
        // The first answer is for the step's confirmation, the second is there should the save ask
        // as well. No class is ticked by hand: the list comes with classes ticked, or the step
        // would refuse.
        answers = {QMessageBox::Yes, QMessageBox::Yes};
        ASSERT_EQ(Next(*form), QString());
        const QString path = importtest::WriteWorkbook(files.filePath(QStringLiteral("%1-%2.xlsx").arg(c.Score, c.Credits)),
                                                       {{students[0].first, QLatin1String(c.Score), QLatin1String(c.Credits), ""}});
        OpenWorkbook(*form, path);
        failures.clear();
        messages.clear();
        UiSeams::Guard([&] { form->actSaveExecute(); });
        EXPECT_EQ(form->Imported, !c.Refused) << c.Score << " " << c.Credits << " " << failures.join('|').toStdString()
                                              << messages.join('|').toStdString();
    }
}

// By teaching class only the module's registered students are found.
TEST_F(ModuleImport, ByTeachingClassOnlyTheRegisteredStudentsAreFound)
{
    // Each ends up with the last student of its group, as the loop overwrites them; one of either
    // kind is all the sheet needs.
    QPair<QString, QString> registered, unregistered;
    for (const auto& s : Students(kMathsClass)) {
        const bool chose = !Stored("SELECT XH FROM XS_XKC_XK WHERE XH = ? AND XKM = '030' AND MKM = '201'", {s.second}).isEmpty();
        (chose ? registered : unregistered) = s;
    }
    // Both kinds have to be present in the class, or the sheet couldn't tell a registered student
    // from another.
    ASSERT_FALSE(registered.second.isEmpty());
    ASSERT_FALSE(unregistered.second.isEmpty());
    auto form = Form(false, QStringLiteral("030"), QStringLiteral("201"));
    answers = {QMessageBox::Yes};
    ASSERT_EQ(Next(*form), QString());
    const QString path = importtest::WriteWorkbook(files.filePath("elective.xlsx"), {{registered.first, "88", "1", ""}, {unregistered.first, "88", "1", ""}});
    OpenWorkbook(*form, path);
    failures.clear();
    UiSeams::Guard([&] { form->actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_EQ(Stored("SELECT FS FROM XS_CJ WHERE XH = ? AND KSLXM = '24' AND XKM = '030' AND FXM = '201'", {registered.second}),
              QStringLiteral("88"));
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM XS_CJ WHERE XH = ? AND KSLXM = '24' AND XKM = '030' AND FXM = '201'", {unregistered.second}),
              QStringLiteral("0"));
    // The one row left over is the unregistered student's, in line with the count of 0 grades
    // above.
    EXPECT_EQ(form->cdsNotFind->RecordCount(), 1);
}

} // namespace

} // namespace module_import_tests
