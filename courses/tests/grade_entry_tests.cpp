// The grade entry driven as its users would against the demo county's server in-process: the
// selector's entries per account, a teacher's grades of a course stored, read again and refused
// in a class he does not teach, and the entry by student.
#include "courses/tests/courses_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "courses/CjMXcFrm.h"
#include "courses/CjSFrm.h"
#include "courses/CoursesPages.h"
#include "exchange/CjDelAllFrm.h"
#include "exchange/InitEditFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridPickList.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <QClipboard>
#include <QGuiApplication>
#include <QApplication>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace grade_entry_tests {

using namespace managetest;

namespace {

const QString kPages = QStringLiteral("TCjSelectForm,TCjManXcForm");
const QString kMath = QStringLiteral("030");

class GradeEntry : public CoursesTest {
protected:
    TLinkSelectForm* Open()
    {
        OpenFunction(kPages.split(u','), QStringLiteral("成绩录入"), 1302);
        return Page<TLinkSelectForm>(0);
    }
    void Click(const char* link) { QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton); }
    static TNaviNode Course(const QString& bjbh, const QString& xkm, const QString& name, const QString& grade = QStringLiteral("11"))
    {
        TNaviNode n = ClassNode(bjbh, grade);
        n.ClassKindCode = QStringLiteral("01");
        n.Level2Name = bjbh;
        n.Level = 3;
        n.Level3Code = xkm;
        n.Level3Name = name;
        return n;
    }
    QString Stored(const QString& xh, const QString& xkm, const char* column, const QString& fxm = QStringLiteral("*"))
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT %1 FROM XS_CJ WHERE XH = ? AND XKM = ? AND KSLXM = '10' AND XN = ? AND XQ = ? AND FXM = ?")
                        .arg(QLatin1String(column)),
                    {xh, xkm, kYear, kTerm, fxm})
            .toString();
    }
    static int ColumnOf(TDBGridEh* grid, const QString& field)
    {
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->Column(i)->FieldName == field)
                return i;
        return -1;
    }
    static bool Shown(TDBGridEh* grid, const char* field)
    {
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->Column(i)->FieldName == QLatin1String(field))
                return grid->Model()->ColumnShown(i);
        return false;
    }
};

TEST_F(GradeEntry, TheSelectorOpensTheEntriesTheSchoolRunsAndSetsTheExamType)
{
    // A primary school's administrator: the primary entries with the senior-entrance exam and the
    // make-ups, none of the senior ones.
    Open();
    for (const auto& [link, enabled] : {std::pair{"lblQMXXCZ", true}, {"lblZK", true}, {"lblBYKS", true}, {"lblQMGZ", false},
                                        {"lblMK", false}, {"lblHK", false}, {"lblGK", false}, {"lblBK", true}})
        EXPECT_EQ(Page<TLinkSelectForm>(0)->Link(link)->isEnabled(), enabled) << link;

    // The bureau: every entry; the vocational term entry's stage stays for the senior-entrance one.
    SignIn(server::demo::kBureauAdmin);
    auto* select = Open();
    for (const char* link : {"lblQMGZ", "lblMK", "lblHK", "lblGK"})
        EXPECT_TRUE(select->Link(link)->isEnabled()) << link;
    Click("lblQMGZ");
    auto* page = Page<TCjManXcForm>(1);
    EXPECT_EQ(page->XSCJData.StageCode, QStringLiteral("3"));
    EXPECT_EQ(IndexLevels.NaviLevel3, 357);
    page->actReturn->trigger();
    Click("lblZK");
    EXPECT_EQ(page->XSCJData.ExamTypeCode, QStringLiteral("21"));
    EXPECT_EQ(page->XSCJData.StageCode, QStringLiteral("3"));
    EXPECT_EQ(IndexLevels.NaviLevel4, 405);
    // The college-entrance exam: the ticket number, no usual or overall score.
    page->actReturn->trigger();
    Click("lblGK");
    EXPECT_EQ(page->EntryMode, int(TCjManXcForm::emCourse));
    EXPECT_TRUE(Shown(page->dbgResult2, "KSXH"));
    EXPECT_FALSE(Shown(page->dbgResult2, "ZHPJ"));
    EXPECT_FALSE(Shown(page->dbgResult2, "QTPJ"));
    page->actReturn->trigger();
    Click("lblQMXXCZ");
    EXPECT_TRUE(page->XSCJData.StageCode.isEmpty());
    EXPECT_FALSE(Shown(page->dbgResult2, "KSXH"));
    EXPECT_TRUE(Shown(page->dbgResult2, "QTPJ"));

    // A teacher sees the make-up entry and is told on the click that the office enters them.
    SignIn(server::demo::kSchool3User);
    Open();
    ASSERT_TRUE(Page<TLinkSelectForm>(0)->Link("lblBK")->isEnabled());
    EXPECT_TRUE(Page<TLinkSelectForm>(0)->Link("lblMK")->isEnabled());
    failures.clear();
    Click("lblBK");
    EXPECT_EQ(failures, QStringList{QStringLiteral("补(缓、缺)考只能由管理员(教务处)录入，学校普通用户不能操作!")});
    EXPECT_EQ(panel->ActivePageIndex, 0);
}

TEST_F(GradeEntry, ATeacherEntersHisCourseByCourseAndNotAnotherClasses)
{
    SignIn(server::demo::kSchool1User);
    Open();
    Click("lblQMXXCZ");
    auto* page = Page<TCjManXcForm>(1);
    EXPECT_EQ(IndexLevels.NaviLevel3, 309);
    EXPECT_EQ(IndexLevels.NaviLevel4, 414);
    ChooseNode(Course(kClass, kMath, QStringLiteral("数学")));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    TClientDataSet& rows = page->cdsXsCJ2;
    ASSERT_EQ(rows.RecordCount(), 30);
    EXPECT_EQ(page->EditDataSet(), &rows);
    EXPECT_EQ(page->ModeGrid()->model()->rowCount(), 30);
    rows.First();
    const QString first = FieldText(rows, "XH");
    ASSERT_FALSE(FieldText(rows, "ID").isEmpty()); // the demo's stored grade
    EXPECT_EQ(FieldText(rows, "XKSM"), QStringLiteral("数学"));

    // One score typed, one grade cleared: the cleared one is stored empty, not deleted.
    rows.Edit();
    rows.FieldByName(QStringLiteral("FS"))->SetAsString(QStringLiteral("96"));
    // Enter posts the score and goes to the next student.
    QTest::keyClick(page->ModeGrid(), Qt::Key_Return);
    EXPECT_EQ(rows.State(), dsBrowse);
    EXPECT_EQ(rows.RecNo(), 2);
    const QString second = FieldText(rows, "XH");
    ShortCut(Qt::Key_D);
    EXPECT_TRUE(page->IsModified());
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(Stored(first, kMath, "FS"), QStringLiteral("96"));
    EXPECT_EQ(Stored(first, kMath, "XGR"), QStringLiteral("王晓梅"));
    EXPECT_EQ(Stored(second, kMath, "FS"), QString());
    EXPECT_EQ(Stored(second, kMath, "CJLXM"), QStringLiteral("0"));

    // Read again, the grid shows what the server holds.
    ChooseNode(Course(kClass, QStringLiteral("014"), QStringLiteral("语文")));
    ChooseNode(Course(kClass, kMath, QStringLiteral("数学")));
    ASSERT_TRUE(rows.Locate(QStringLiteral("XH"), first));
    EXPECT_EQ(FieldText(rows, "FS"), QStringLiteral("96"));

    // The third class is not his: the server answers none of its grades (nor stores any).
    QString refusal;
    try {
        ChooseNode(Course(QStringLiteral("20241103"), kMath, QStringLiteral("数学")));
    } catch (const AppError& e) {
        refusal = e.message();
    }
    EXPECT_TRUE(refusal.endsWith(QStringLiteral("您无权操作该班级的数据"))) << refusal.toStdString();
    EXPECT_FALSE(teqa::hasRows(rows));

    // The graduation grades are entered by hand this first term, not imported (a primary school
    // has no senior-entrance grades at all).
    answers = {QMessageBox::No};
    page->actReturn->trigger();
    Click("lblBYKS");
    ChooseNode(Course(kClass, kMath, QStringLiteral("数学")));
    ASSERT_EQ(rows.RecordCount(), 30);
    failures.clear();
    page->actImport->trigger();
    EXPECT_EQ(failures, QStringList{QStringLiteral("只能在下学期登记毕业考试成绩！")});
}

TEST_F(GradeEntry, AScoreIsFreeTextOfOneLineAtEntryAndInTheBatchSetting)
{
    Open();
    Click("lblQMXXCZ");
    auto* page = Page<TCjManXcForm>(1);
    // Before a class is chosen the columns are headed in Chinese, not by their fields.
    for (TDBGridEh* g : {static_cast<TDBGridEh*>(page->dbgResult), static_cast<TDBGridEh*>(page->dbgResult2)})
        for (int i = 0; i < g->ColumnCount(); ++i)
            EXPECT_NE(g->Model()->ColumnCaption(i), g->Column(i)->FieldName) << g->objectName().toStdString();
    ChooseNode(Course(kClass, kMath, QStringLiteral("数学")));
    TClientDataSet& rows = page->cdsXsCJ2;
    ASSERT_EQ(rows.RecordCount(), 30);
    rows.First();
    const QString xh = FieldText(rows, "XH"), name = FieldText(rows, "XM");
    TDBGridEh* grid = page->ModeGrid();
    // Two lines are refused as Enter posts them, the cell selected; the save stores nothing.
    const QString before = Stored(xh, kMath, "FS");
    failures.clear();
    rows.Edit();
    rows.FieldByName(QStringLiteral("ZHPJ"))->SetAsString(QStringLiteral("8\n1"));
    grid->clearFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(failures, QStringList{QStringLiteral("学生%1的总评成绩只能填写一行，不能含有换行").arg(name)});
    EXPECT_EQ(grid->Column(grid->SelectedIndex())->FieldName, QLatin1String("ZHPJ"));
    rows.Cancel();
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(Stored(xh, kMath, "FS"), before);

    // A mark over a hundred, a level's name of a hundred-mark course and a mark with its unit are
    // the teacher's to write: each is taken and stored.
    const struct {
        const char* Field;
        QString Value;
    } cases[] = {{"FS", "115"}, {"ZHPJ", QStringLiteral("优")}, {"QTPJ", QStringLiteral("95分")}};
    for (const auto& c : cases) {
        rows.First();
        rows.Edit();
        rows.FieldByName(QLatin1String(c.Field))->SetAsString(c.Value);
        rows.Post();
    }
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    for (const auto& c : cases)
        EXPECT_EQ(Stored(xh, kMath, c.Field), c.Value) << c.Field;

    // A column of scores pasted fills the rows down from the current cell, 170 as any other.
    const int fs = ColumnOf(grid, QStringLiteral("FS"));
    ASSERT_GE(fs, 0);
    failures.clear();
    grid->setCurrentIndex(grid->Model()->index(0, fs));
    QGuiApplication::clipboard()->setText(QStringLiteral("81\r\n170\r\n83\r\n"));
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
    EXPECT_EQ(rows.TextAt(1, rows.FieldByName(QStringLiteral("FS"))->Index()), QStringLiteral("170"));
    page->CancelData();

    // The batch setting sets 200 as typed.
    drive = [](QDialog& d) {
        auto& f = dynamic_cast<TInitEditForm&>(d);
        f.Radios[1]->click();
        EXPECT_EQ(f.Radios[1]->text(), QStringLiteral("总评成绩"));
        f.cobInit->setEditText(QStringLiteral("200"));
        f.btnInit->click();
        return int(QDialog::Rejected);
    };
    failures.clear();
    answers = {QMessageBox::Yes};
    page->actInit->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(page->IsModified());
    rows.First();
    EXPECT_EQ(FieldText(rows, "ZHPJ"), QStringLiteral("200"));
}

// The batch setting offers one type's levels through the shared grade levels; once the function
// closes, the grade import and the other pages see every type's levels again.
TEST_F(GradeEntry, TheSharedGradeLevelsAreWholeAgainOnceThePageCloses)
{
    SignIn(server::demo::kSchool1User);
    Open();
    Click("lblQMXXCZ");
    auto* page = Page<TCjManXcForm>(1);
    ChooseNode(Course(kClass, kMath, QStringLiteral("数学")));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    drive = [](QDialog& d) {
        dynamic_cast<TInitEditForm&>(d).Radios[1]->click();
        return int(QDialog::Rejected);
    };
    page->actInit->trigger();
    TClientDataSet* levels = MBDataModule->CodeTableSource(QStringLiteral("dsJFDJ"))->DataSet();
    ASSERT_TRUE(levels->Filtered());
    const int offered = levels->RecordCount();
    HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
    panel->ClearPages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(levels->Filtered());
    EXPECT_TRUE(levels->Filter().isEmpty());
    EXPECT_GT(levels->RecordCount(), offered);
}

TEST_F(GradeEntry, ByStudentTheCoursesATeacherMayNotEnterAreGreyedAndSayWhy)
{
    // xxuser teaches 数学 in 一年级(2)班 and holds no other grant there.
    SignIn(server::demo::kSchool1User);
    Open();
    Click("lblQMXXCZ");
    auto* page = Page<TCjManXcForm>(1);
    page->actXS->trigger();
    const QString other = QStringLiteral("20241102");
    const QString xh =
        gateway->Db().Scalar(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH LIMIT 1"), {other}).toString();
    ChooseNode(StudentNode(xh, QStringLiteral("学生"), other));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    TClientDataSet& rows = page->cdsXsCJ;
    ASSERT_GT(rows.RecordCount(), 1);
    TDBGridEh* grid = page->dbgResult;
    TDataSetModel& model = *grid->Model();
    const QString refusal = QStringLiteral("您没有录入该班级该课程成绩的权限");
    const int xkm = rows.FieldByName(QStringLiteral("XKM"))->Index();
    for (const char* field : {"FS", "ZHPJ", "BZ"}) {
        const int column = ColumnOf(grid, QLatin1String(field));
        ASSERT_GE(column, 0) << field;
        for (int row = 0; row < rows.RowCount(); ++row) {
            const bool own = rows.TextAt(row, xkm) == kMath;
            const QModelIndex cell = model.index(row, column);
            EXPECT_EQ(bool(model.flags(cell) & Qt::ItemIsEditable), own) << field << " " << row;
            EXPECT_EQ(model.data(cell, Qt::ToolTipRole).toString(), own ? QString() : refusal) << field << " " << row;
        }
    }
    // Neither a level's letter nor "删除(D)" changes a locked row.
    ASSERT_TRUE(rows.Locate(QStringLiteral("XKM"), QStringLiteral("090")));
    const QString before = FieldText(rows, "FS");
    grid->setFocus();
    grid->SetSelectedIndex(ColumnOf(grid, QStringLiteral("FS")));
    QTest::keyClick(grid, Qt::Key_Y);
    ShortCut(Qt::Key_D);
    EXPECT_EQ(failures, QStringList{refusal});
    EXPECT_EQ(FieldText(rows, "FS"), before);
    EXPECT_FALSE(page->IsModified());
}

TEST_F(GradeEntry, ByStudentOnlyRowsWithAGradeOrAGradeTypeAreStored)
{
    Open();
    Click("lblQMXXCZ");
    auto* page = Page<TCjManXcForm>(1);
    page->actXS->trigger();
    EXPECT_EQ(IndexLevels.NaviLevel4, 401);
    EXPECT_FALSE(page->actXS->isEnabled());
    const QString xh = gateway->Db()
                           .Scalar(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH LIMIT 1"), {kClass})
                           .toString();
    // Two courses without grades this term: one given only a remark, one only a grade type.
    for (const char* xkm : {"110", "090"})
        gateway->Db().Exec(QStringLiteral("DELETE FROM XS_CJ WHERE XH = ? AND XKM = ? AND XN = ? AND XQ = ?"),
                           {xh, QLatin1String(xkm), kYear, kTerm});
    TNaviNode student = StudentNode(xh, QStringLiteral("学生"));
    ChooseNode(student);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    TClientDataSet& rows = page->cdsXsCJ;
    ASSERT_EQ(rows.RecordCount(), 7);
    EXPECT_EQ(page->EditDataSet(), &rows);
    const auto edit = [&rows](const char* xkm, const char* field, const char* value) {
        ASSERT_TRUE(rows.Locate(QStringLiteral("XKM"), QLatin1String(xkm)));
        EXPECT_TRUE(FieldText(rows, "ID").isEmpty());
        rows.Edit();
        rows.FieldByName(QLatin1String(field))->SetAsString(QLatin1String(value));
        rows.Post();
    };
    edit("110", "BZ", "remark");
    edit("090", "CJLXM", "4");
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored(xh, QStringLiteral("110"), "COUNT(*)"), QStringLiteral("0"));
    EXPECT_EQ(Stored(xh, QStringLiteral("090"), "CJLXM"), QStringLiteral("4"));
    ASSERT_TRUE(rows.Locate(QStringLiteral("XKM"), QStringLiteral("090")));
    EXPECT_FALSE(FieldText(rows, "ID").isEmpty());
    EXPECT_EQ(FieldText(rows, "CJLXLook"), QStringLiteral("缺考"));
}

TEST_F(GradeEntry, EnglishSubItemsTakeLevelsByLetterAndCheckTheirGradeType)
{
    SignIn(server::demo::kSchool2Admin);
    Open();
    Click("lblQMXXCZ");
    auto* page = Page<TCjManXcForm>(1);
    TNaviNode english = Course(QStringLiteral("20242101"), QStringLiteral("041"), QStringLiteral("英语"), QStringLiteral("21"));
    english.Level1Code = QString::fromLatin1(server::demo::kSchool2);
    english.Level2Name = QStringLiteral("初一(1)班");
    ChooseNode(english);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(page->EntryMode, int(TCjManXcForm::emSubItem));
    EXPECT_FALSE(page->actXK->isEnabled());
    TDBGridEh* grid = page->dbgResult3;
    TClientDataSet& rows = page->cdsXsCJ3;
    ASSERT_EQ(rows.RecordCount(), 40);
    EXPECT_EQ(page->EditDataSet(), &rows);
    // 听力 and 口语 are graded in levels, 笔试 in marks.
    const int listening = ColumnOf(grid, QStringLiteral("1")), written = ColumnOf(grid, QStringLiteral("3"));
    ASSERT_GE(listening, 0);
    ASSERT_GE(written, 0);
    EXPECT_EQ(grid->Column(listening)->Title.Caption, QStringLiteral("听力"));
    // The name is twice as wide as the number and each sub-item.
    const int name = ColumnOf(grid, QStringLiteral("XM")), number = ColumnOf(grid, QStringLiteral("BNBH"));
    EXPECT_EQ(grid->Column(name)->Width, 2 * grid->Column(number)->Width);
    EXPECT_EQ(grid->Column(listening)->Width, grid->Column(number)->Width);
    EXPECT_EQ(PickList(grid, QStringLiteral("1")).value(0), QStringLiteral("优秀"));
    EXPECT_TRUE(PickList(grid, QStringLiteral("3")).isEmpty());

    // A letter picks its level and moves on; a keypad digit or a letter over marks picks nothing.
    grid->setFocus();
    rows.First();
    const QString first = FieldText(rows, "XH");
    grid->SetSelectedIndex(listening);
    QTest::keyClick(grid, Qt::Key_L);
    EXPECT_EQ(rows.RecNo(), 2);
    rows.First();
    EXPECT_EQ(FieldText(rows, "1"), QStringLiteral("良好"));
    const QString markBefore = FieldText(rows, "3");
    grid->SetSelectedIndex(written);
    QTest::keyClick(grid, Qt::Key_Y);
    QTest::keyClick(grid, Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(rows.RecNo(), 1);
    EXPECT_EQ(FieldText(rows, "3"), markBefore);
    // What the letter typed into the marks is the teacher's text: Enter leaves the cell with it.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    rows.First();
    EXPECT_TRUE(FieldText(rows, "3").startsWith(u'y')) << FieldText(rows, "3").toStdString();
    rows.Edit();
    rows.FieldByName(QStringLiteral("3"))->SetAsString(markBefore);
    rows.Post();

    // A grade type not in the list stops the save before anything is stored.
    rows.Last();
    rows.Edit();
    rows.FieldByName(QStringLiteral("CJLXSM"))->SetAsString(QStringLiteral("病假"));
    rows.Post();
    const QString last = FieldText(rows, "XM");
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0], QStringLiteral("学生%1的成绩类型不正确，请从下拉框中选择!").arg(last));
    EXPECT_NE(Stored(first, QStringLiteral("041"), "ZHPJ", QStringLiteral("1")), QStringLiteral("良好"));
    rows.Edit();
    rows.FieldByName(QStringLiteral("CJLXSM"))->SetAsString(QStringLiteral("缓考"));
    rows.Post();
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored(first, QStringLiteral("041"), "ZHPJ", QStringLiteral("1")), QStringLiteral("良好"));
    EXPECT_EQ(Stored(first, QStringLiteral("041"), "FXSM", QStringLiteral("1")), QStringLiteral("听力"));
    EXPECT_FALSE(page->IsModified());

    // The whole class's English goes after both confirmations.
    drive = [](QDialog& d) {
        auto& f = dynamic_cast<TCjDelAllForm&>(d);
        f.actOk->trigger();
        return f.result();
    };
    answers = {QMessageBox::Yes};
    page->actDelAll->trigger();
    EXPECT_EQ(messages.last(), QStringLiteral("确实要删除初一(1)班的英语成绩吗? 删除后将不可恢复。"));
    EXPECT_EQ(Stored(first, QStringLiteral("041"), "COUNT(*)", QStringLiteral("1")), QStringLiteral("0"));
    ASSERT_EQ(rows.RecordCount(), 40);
    EXPECT_TRUE(FieldText(rows, "1").isEmpty());
}

} // namespace

} // namespace grade_entry_tests
