// The classes of a grade and the majors driven as a school's administrator would against the demo
// county's server in-process: numbering with gaps and the last free number, the class types a
// school may have, the checks before a class is saved, and the school's list of majors.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "organisation/OrganisationPages.h"
#include "organisation/XxBJMFrm.h"
#include "organisation/XxZYDlg2Frm.h"
#include "organisation/XxZYDlg3Frm.h"
#include "organisation/XxZYDlgFrm.h"
#include "shell/LinkSelectFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace classes_majors_tests {

using namespace managetest;

namespace {

// A class number is the entry year, the grade code and a two-digit sequence. The entry year goes
// back from the first year of the school year by the grade's second digit less one: 2009/2010 with
// grade 13 gives 2009 - 2 = 2007, hence 200713 and the sequence.
TEST(ClassNumbers, SmallestFreeSequenceAfterTheEntryYear)
{
    // Builds 20111301 to 20111398, so that 99 is the one sequence left for grade 13 in 2013/2014.
    QStringList full;
    for (int i = 1; i <= 98; ++i)
        full << QStringLiteral("201113%1").arg(i, 2, 10, QLatin1Char('0'));
    struct Case {
        QStringList Used;
        const char* Year;
        const char* Grade;
        const char* Expected;
    };
    // The lowest gap wins over the next number after the highest: with 01, 02 and 04 used the
    // answer is 03, and with 03 alone it is 01. An empty entry in the list takes up no number.
    const Case cases[] = {
        {{}, "2009/2010", "21", "20092101"},
        {{"20071301", "20071302", "20071304"}, "2009/2010", "13", "20071303"},
        {{"20071301", "", "20071303"}, "2009/2010", "13", "20071302"},
        {{"20071303"}, "2009/2010", "13", "20071301"},
        {full, "2013/2014", "13", "20111399"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXxBjManForm::NextClassNumber(c.Used, QLatin1String(c.Year), QLatin1String(c.Grade)), QLatin1String(c.Expected))
            << c.Expected;
}

// 增班's name: the grade's name and the class number's two-digit sequence, or the first free one
// after it where another class of the grade took that name.
TEST(ClassNames, TheGradesNameAndTheTwoDigitSequenceOrTheNextFree)
{
    // The search starts at the class's own number and does not go back to lower free ones: 12
    // stays (12) though (02) is free. Two digits are a minimum width, so 99 with (99) taken runs
    // on to (100).
    const struct {
        QStringList Names;
        int Number;
        const char* Expected;
    } cases[] = {
        {{}, 1, "初一(01)班"},
        {{"初一(1)班", "初一(2)班", "初一(3)班", "初一(4)班"}, 5, "初一(05)班"},
        {{"初一(1)班", "初一(3)班"}, 2, "初一(02)班"},
        {{"初一(01)班", "初一(02)班"}, 2, "初一(03)班"}, // a sequence's name another class took
        {{"初一(01)班"}, 12, "初一(12)班"},
        {{"初一(99)班"}, 99, "初一(100)班"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TXxBjManForm::ProposedClassName(U("初一"), c.Number, c.Names), U(c.Expected)) << c.Expected;
}

TEST(ClassTypes, SchoolTypeAndAttachedClassesDecide)
{
    struct Case {
        const char* Stage;
        const char* Type;
        QStringList Flags;
        const char* Filter;
    };
    // The filters are compared as text, so their uneven spacing and the brackets of the first case
    // are part of the expectation. The flags add types to the ordinary ones, except for the school
    // types 72, 74 and 81, where they stand alone. In the stage 3 case SFMRB adds nothing.
    const Case cases[] = {
        {"2", "81", {"SFMRB"}, "(BJLXM= '31')"},
        {"1", "72", {"SFLYB"}, "BJLXM= '22'"},
        {"1", "74", {"SFMRB", "SFRZB"}, "BJLXM= '21' OR BJLXM= '23'"},
        // A special school without special classes offers every type.
        {"1", "72", {}, ""},
        {"1", "21", {"SFMRB"}, "BJLXM ='01' OR BJLXM= '21'"},
        {"2", "31", {"SFZCB", "SFLYB"}, "BJLXM ='01' OR BJLXM= '04' OR BJLXM= '22'"},
        {"3", "34", {"SFZGB", "SFMRB"}, "BJLXM ='01' OR BJLXM ='02' OR BJLXM ='03' OR BJLXM= '04'"},
        {"3", "34", {}, "BJLXM ='01' OR BJLXM ='02' OR BJLXM ='03'"},
        {"4", "21", {}, ""},
    };
    for (const Case& c : cases) {
        TSchoolInfoResult school;
        for (const QString& f : c.Flags) {
            // The last branch takes whatever name the others did not match, so a new flag needs
            // its own branch here or it would set SFZGB.
            bool* flag = f == QLatin1String("SFMRB")   ? &school.SFMRB
                         : f == QLatin1String("SFLYB") ? &school.SFLYB
                         : f == QLatin1String("SFRZB") ? &school.SFRZB
                         : f == QLatin1String("SFZCB") ? &school.SFZCB
                                                       : &school.SFZGB;
            *flag = true;
        }
        EXPECT_EQ(TXxBjManForm::ClassTypeFilter(QLatin1String(c.Stage), QLatin1String(c.Type), school), QLatin1String(c.Filter))
            << c.Stage << c.Type;
    }
}

// Drives the class pages through the fixture's panel and checks both sides: the page's dataset,
// and the database behind the gateway. Changes to the school's record are made in that database
// before the pages are opened, so that the pages load them.
class ClassPages : public ManageTest {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        registerOrganisationPages(Pages());
    }
    // Function 13 on its class step.
    TXxBjManForm* OpenClasses()
    {
        OpenFunction({QStringLiteral("TXxNJBJSelectForm"), QStringLiteral("TXxNjManForm"), QStringLiteral("TXxBjManForm")},
                     U("年级班级设置"));
        // The link on the first step leads to the class step, which is the third of the pages
        // named above and so has index 2.
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblBJ"), Qt::LeftButton);
        EXPECT_EQ(panel->ActivePageIndex, 2);
        return Page<TXxBjManForm>(2);
    }
    // A node of level 2 as the class page expects it: the school's code on level 1, the grade's
    // code and name on level 2, the rest taken from the fixture's school node.
    static TNaviNode Grade(const QString& school, const char* njm, const char* name)
    {
        TNaviNode n = SchoolNode();
        n.Level1Code = school;
        n.Level = 2;
        n.Level2Code = QLatin1String(njm);
        n.Level2Name = U(name);
        return n;
    }
    // Reads one value directly from the server's database, so a check through it does not depend
    // on what the page's dataset holds.
    QVariant Server(const QString& sql, const QVariantList& binds = {}) { return gateway->Db().Scalar(sql, binds); }
    // Returns the message of the AppError raised by saving, or an empty string if saving went
    // through. Exceptions of other types are not caught and fail the test.
    static QString SaveMessage(TManBaseNormalForm* page)
    {
        try {
            page->SaveData();
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    }
    // Starts an edit only if the row is not being edited or inserted already, and leaves it
    // unposted, so several fields can be set before one save.
    static void Set(TClientDataSet& ds, const char* field, const QString& value)
    {
        if (ds.State() != dsEdit && ds.State() != dsInsert)
            ds.Edit();
        ds.FieldByName(QLatin1String(field))->SetAsString(value);
    }
    static QString Get(TClientDataSet& ds, const char* field) { return ds.FieldByName(QLatin1String(field))->AsString(); }
};

TEST_F(ClassPages, ANewClassTakesTheFreeNumberAndGoesByItsProcedure)
{
    auto* page = OpenClasses();
    ChooseNode(Grade(kSchool, "11", "一年级"));
    TClientDataSet& ds = page->cdsXxBJ;
    ASSERT_EQ(ds.RecordCount(), 3) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->MultiGradeShown);
    EXPECT_FALSE(page->MajorShown);
    EXPECT_FALSE(page->actZY->isVisible());

    ShortCut(Qt::Key_I);
    ASSERT_EQ(ds.State(), dsInsert);
    // The three classes hold 01 to 03, so the sequence is 04, behind the entry year 2024 and grade
    // 11.
    EXPECT_EQ(Get(ds, "BJBH"), QStringLiteral("20241104"));
    EXPECT_EQ(Get(ds, "BJMC"), U("一年级(04)班"));
    EXPECT_EQ(Get(ds, "BJLXM"), QStringLiteral("01")); // the only type of a primary school without special classes
    // The list stays disabled while the new class is unsaved.
    EXPECT_FALSE(page->dbgResult->isEnabled());
    // Cancelled: the number is free again.
    page->actCancelExecute();
    // The number proposed for the cancelled class must not remain among the used ones, or the next
    // insert would skip to 05.
    EXPECT_EQ(page->cdsBJBH.size(), 3);
    ShortCut(Qt::Key_I);
    EXPECT_EQ(Get(ds, "BJBH"), QStringLiteral("20241104"));
    // A name the grade has already is refused on its edit: 减班's question could not tell the two apart.
    Set(ds, "BJMC", U("一年级(1)班"));
    EXPECT_EQ(SaveMessage(page), U("班级名称一年级(1)班已存在"));
    EXPECT_EQ(host->focusWidget(), page->findChild<QWidget*>(QStringLiteral("cdbeBJMC")));
    Set(ds, "BJMC", U("一年级（1）班")); // full-width brackets: the same name in every list
    EXPECT_EQ(SaveMessage(page), U("班级名称一年级（1）班已存在"));
    Set(ds, "BJMC", U("一年级(4)班"));
    EXPECT_EQ(SaveMessage(page), QString());
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(Get(ds, "BJBH"), QStringLiteral("20241104"));
    EXPECT_EQ(Get(ds, "XZ"), QStringLiteral("6")); // six primary years in the system "1"
    EXPECT_EQ(Server(QStringLiteral("SELECT BJMC FROM XX_BJ WHERE XXDM = ? AND BJBH = '20241104'"), {kSchool}).toString(),
              U("一年级(4)班"));

    // A class with students stays; the new one goes at once.
    ds.Locate(QStringLiteral("BJBH"), QStringLiteral("20241101"));
    // The confirmation is answered with yes, so it is the server that refuses. Clearing the
    // failures first makes the last one belong to this deletion.
    answers = {QMessageBox::Yes};
    failures.clear();
    ShortCut(Qt::Key_D);
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_TRUE(failures.last().endsWith(U("该班级已有学生，不能删除！"))) << failures.last().toStdString();
    EXPECT_EQ(ds.RecordCount(), 4);
    ds.Locate(QStringLiteral("BJBH"), QStringLiteral("20241104"));
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    EXPECT_EQ(ds.RecordCount(), 3);
    // After the deletion the page has nothing left to save, the row is gone on the server, and the
    // number is out of the used list.
    EXPECT_FALSE(page->IsModified());
    EXPECT_TRUE(Server(QStringLiteral("SELECT 1 FROM XX_BJ WHERE XXDM = ? AND BJBH = '20241104'"), {kSchool}).isNull());
    EXPECT_FALSE(page->cdsBJBH.contains(QStringLiteral("20241104")));
}

TEST_F(ClassPages, TheClassesShowTheStudentsTheyHoldAfterMoves)
{
    // Moves by class change leave the stored figure behind; the list counts.
    gateway->Db().Exec(QStringLiteral("UPDATE XX_BJ SET XSS = 30 WHERE XXDM = ?"), {kSchool});
    // Three students in state 01 are moved in the student table alone. The class table keeps the
    // 30 written above, so a page that showed the stored figure would differ from the count below.
    // The order by number makes the choice of students repeatable.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX SET BJBH = '20241101' WHERE XH IN (SELECT XH FROM XS_JBXX WHERE BJBH = '20241102' "
                                      "AND XSZT = '01' ORDER BY XH LIMIT 3)"));
    auto* page = OpenClasses();
    ChooseNode(Grade(kSchool, "11", "一年级"));
    TClientDataSet& ds = page->cdsXxBJ;
    ASSERT_EQ(ds.RecordCount(), 3);
    // The expected figure counts students in state 01 only, so others still assigned to the class
    // are left out.
    for (ds.First(); !ds.Eof(); ds.Next())
        EXPECT_EQ(ds.FieldByName(QStringLiteral("XSS"))->AsInteger(),
                  Server(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {Get(ds, "BJBH")}).toInt())
            << Get(ds, "BJMC").toStdString();
}

TEST_F(ClassPages, TheLastNumberIsGivenOnceTheServerRefusesItAgain)
{
    auto* page = OpenClasses();
    ChooseNode(Grade(kSchool, "12", "二年级"));
    TClientDataSet& ds = page->cdsXxBJ;
    ASSERT_EQ(ds.RecordCount(), 3);
    // The first round saves the class with the last number; the second is offered the same number
    // again, now held by a saved class, and must be refused by the server.
    for (int round = 0; round < 2; ++round) {
        // Fills 04 to 98 in the page's list of used numbers without creating classes. With the
        // three real classes that leaves 99, while the server still knows of three classes only.
        for (int i = 4; i <= 98; ++i)
            page->cdsBJBH << QStringLiteral("202312%1").arg(i, 2, 10, QLatin1Char('0'));
        ShortCut(Qt::Key_I);
        EXPECT_EQ(Get(ds, "BJBH"), QStringLiteral("20231299"));
        const QString message = SaveMessage(page);
        if (round == 0) {
            EXPECT_EQ(message, QString());
        } else {
            EXPECT_TRUE(message.endsWith(U("该年级的班级已满，不能再增加班级！"))) << message.toStdString();
            // The refused class stays in the list, unsaved, to be corrected or cancelled.
            EXPECT_EQ(ds.RecordCount(), 5);
            EXPECT_TRUE(page->IsModified());
            EXPECT_EQ(Get(ds, "BJMC"), U("二年级(100)班")); // the 99th's name is taken
            page->actCancelExecute();
        }
        // Four in both rounds: the first adds the 99th class to the three, and the second goes up
        // to five and back to four by the cancel.
        EXPECT_EQ(ds.RecordCount(), 4);
    }
}

TEST_F(ClassPages, ChecksBeforeAClassIsSaved)
{
    // A junior school with vocational junior classes in the system "1".
    SignIn(server::demo::kSchool2Admin);
    const QString school = QLatin1String(server::demo::kSchool2);
    // The two flags bring the types 04 and 21 into the choice, which the cases below need. They
    // are set before the pages open.
    gateway->Db().Exec(QStringLiteral("UPDATE XX_XX SET SFZCB = '是', SFMRB = '是' WHERE XXDM = ?"), {school});
    auto* page = OpenClasses();
    ChooseNode(Grade(school, "23", "初三"));
    TClientDataSet& ds = page->cdsXxBJ;
    ASSERT_TRUE(ds.Active()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(page->MajorShown);
    EXPECT_TRUE(page->VocationalShown);
    EXPECT_FALSE(page->MultiGradeShown);
    // The vocational strip stands on its own row before the major's, whose length is one digit.
    const auto y = [page](const char* name) { return page->pnlData->findChild<QWidget*>(QLatin1String(name))->y(); };
    // The row height is measured from two neighbouring strips, so the positions below do not
    // depend on a fixed pixel size.
    const int row = y("cdbeBZRM") - y("cdbeBJMC");
    EXPECT_EQ(y("dckSFZYB"), y("cdbeBZRM") + row);
    EXPECT_EQ(y("cdbeZY"), y("dckSFZYB") + row);
    EXPECT_EQ(page->findChild<TCcDBEdit*>(QStringLiteral("cdbeXZ"))->KeySet(), ksNumber);
    EXPECT_EQ(page->findChild<TCcDBEdit*>(QStringLiteral("cdbeXZ"))->MaxLength(), 1);
    ShortCut(Qt::Key_I);
    EXPECT_EQ(Get(ds, "BJLXM"), QStringLiteral("01")); // several types: the ordinary one
    struct Case {
        const char* Type;
        const char* Vocational;
        const char* Major;
        const char* Xz;
        const char* Message;
    };
    // The cases show the order of the checks: major, then an empty length of schooling, then its
    // single digit, then its match with the school's system. A class counts as vocational by type
    // 04 or by its mark 是, as the first two cases show. Length 4 fails against three junior years,
    // and 10 fails for having two digits. A null message means that the class is saved.
    const Case cases[] = {
        {"04", "否", "", "3", "职业班专业不能为空"},
        {"21", "是", "", "3", "职业班专业不能为空"},
        {"04", "否", "050201", "", "职业班学制不能为空"},
        {"04", "否", "050201", "4", "计算机应用专业的学制与该校的义务教育年制不符"},
        {"04", "否", "050201", "10", "学制只能填写一位数字"},
        {"01", "否", "050201", "9", nullptr},
    };
    // One inserted class goes through all cases: each refusal leaves it open for the next values,
    // and the last case saves it.
    for (const Case& c : cases) {
        Set(ds, "BJLXM", QLatin1String(c.Type));
        Set(ds, "SFZYB", U(c.Vocational));
        Set(ds, "ZYM", QLatin1String(c.Major));
        Set(ds, "ZYSM", *c.Major ? U("计算机应用") : QString());
        Set(ds, "XZ", QLatin1String(c.Xz));
        EXPECT_EQ(SaveMessage(page), c.Message ? U(c.Message) : QString()) << c.Type << c.Xz;
    }
    // The ordinary class: no major, three junior years, the graduating class of the stage.
    ASSERT_TRUE(ds.Locate(QStringLiteral("BJBH"), QStringLiteral("20222301"))); // 07 to 10 were taken
    // The major 050201 and the length 9 were entered in the last case; saving an ordinary class
    // clears the first and replaces the second with the system's three years.
    EXPECT_EQ(Get(ds, "ZYM"), QString());
    EXPECT_EQ(Get(ds, "XZ"), QStringLiteral("3"));
    EXPECT_EQ(Get(ds, "SFBYB"), U("是"));
}

TEST_F(ClassPages, ASchoolWithoutItsSchoolingSystemSavesNoClass)
{
    // The school's system is removed before the page loads the school.
    gateway->Db().Exec(QStringLiteral("UPDATE XX_XX SET YJNZM = NULL WHERE XXDM = ?"), {kSchool});
    auto* page = OpenClasses();
    ChooseNode(Grade(kSchool, "11", "一年级"));
    // Only the memo of an existing class is changed, so the refusal comes from the school's record
    // and not from a field of the class.
    Set(page->cdsXxBJ, "BZ", U("备注"));
    EXPECT_EQ(SaveMessage(page), U("学校信息不全(义务教育年制未设置)。\r\n\r\n请先在[学校信息管理]中登记相应信息"));
}

TEST_F(ClassPages, MultiGradeClassesNeedTheirKind)
{
    // The school's own flag brings up the multi-grade strip; without it the page hides these
    // fields, as the test of a new class checks.
    gateway->Db().Exec(QStringLiteral("UPDATE XX_XX SET SFFSB = '是' WHERE XXDM = ?"), {kSchool});
    auto* page = OpenClasses();
    ChooseNode(Grade(kSchool, "13", "三年级"));
    EXPECT_TRUE(page->MultiGradeShown);
    TClientDataSet& ds = page->cdsXxBJ;
    Set(ds, "SFFSB", U("是"));
    EXPECT_EQ(SaveMessage(page), U("复式班类型不能为空"));
    // Now the kind is filled but the mark is taken back. Saving passes and must empty the kind, so
    // that no ordinary class keeps one; COALESCE lets null and empty text both count as empty.
    Set(ds, "FSBLXM", QStringLiteral("1"));
    Set(ds, "SFFSB", U("否"));
    EXPECT_EQ(SaveMessage(page), QString());
    EXPECT_EQ(Server(QStringLiteral("SELECT COALESCE(FSBLXM, '') FROM XX_BJ WHERE XXDM = ? AND BJBH = ?"),
                     {kSchool, Get(ds, "BJBH")})
                  .toString(),
              QString());
}

// Hidden strips leave no gap: the memo, labelled "备注", stands right under the last strip shown.
TEST_F(ClassPages, TheMemoClosesUpUnderTheShownStrips)
{
    gateway->Db().Exec(QStringLiteral("UPDATE XX_XX SET SFFSB = '是' WHERE XXDM = ?"), {kSchool});
    auto* page = OpenClasses();
    const auto y = [page](const char* name) { return page->pnlData->findChild<QWidget*>(QLatin1String(name))->y(); };
    // No grade yet: every optional strip hidden.
    const int row = y("cdbeBZRM") - y("cdbeBJMC");
    // The memo stands one row below the last strip that is always shown.
    EXPECT_EQ(y("dmoBZ"), y("cdbeBZRM") + row);
    auto* label = page->pnlData->findChild<QLabel*>(QStringLiteral("dmoBZLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), U("备注"));
    EXPECT_TRUE(label->isVisibleTo(page->pnlData));
    EXPECT_LT(label->geometry().right(), page->pnlData->findChild<QWidget*>(QStringLiteral("dmoBZ"))->x());

    // Choosing the grade shows one optional strip, which takes the memo's former row and pushes
    // the memo, with its label, one row down.
    ChooseNode(Grade(kSchool, "13", "三年级"));
    ASSERT_TRUE(page->MultiGradeShown);
    EXPECT_EQ(y("dckSFFSB"), y("cdbeBZRM") + row);
    EXPECT_EQ(y("dmoBZ"), y("dckSFFSB") + row);
    EXPECT_EQ(label->y(), y("dmoBZ"));
}

// The school's majors: the picker adds the ticked ones, the new-major dialog checks its entry, and
// a school's user deletes only majors it entered.
TEST_F(ClassPages, SchoolMajorsPickedAddedAndDeleted)
{
    SignIn(server::demo::kSchool2Admin);
    const QString school = QLatin1String(server::demo::kSchool2);
    QStringList newMajorMessages;
    int schoolLists = 0;
    QString chosen;
    // The hook stands in for the user. The dialogs open inside one another, list, picker and
    // entry, and each one calls the hook again, so it picks its branch by the dialog's class. The
    // outer call is still waiting while the inner ones run.
    UiSeams::SetModalHook([&](QDialog& d) {
        if (auto* list = qobject_cast<TXxZYDlgForm*>(&d)) {
            ++schoolLists;
            EXPECT_EQ(list->cdsXxZY.RecordCount(), 0);
            EXPECT_FALSE(list->actOk->isEnabled());
            // Runs the picker branch below to its end before returning; the list has then been
            // loaded again with three majors, the two ticked and the new one.
            list->actInsertExecute();
            EXPECT_EQ(list->cdsXxZY.RecordCount(), 3);
            // OK returns the major on the current row, so the cursor is moved there first.
            list->cdsXxZY.Locate(QStringLiteral("ZYM"), QStringLiteral("060201"));
            chosen = list->cdsXxZY.FieldByName(QStringLiteral("ZYSM"))->AsString();
            list->actOkExecute();
            return list->result();
        }
        if (auto* picker = qobject_cast<TXxZYDlg2Form*>(&d)) {
            TClientDataSet& all = picker->cdsMbZY;
            EXPECT_EQ(all.RecordCount(), 10);
            for (const char* zym : {"050201", "070101"}) {
                all.Locate(QStringLiteral("ZYM"), QLatin1String(zym));
                all.Edit();
                all.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
                all.Post();
            }
            // A demo major was entered by nobody of this school.
            failures.clear();
            // The cursor is still on 070101, the last one ticked. The check on who entered it
            // comes before the question, so no answer has to be prepared. Triggering the action,
            // instead of calling the handler, sends the exception through the guard into the
            // failures.
            picker->actDelete->trigger();
            EXPECT_EQ(failures.value(0), U("学校用户只能删除自己录入的专业!"));
            picker->actInsertExecute(); // the new major comes ticked
            EXPECT_EQ(all.RecordCount(), 11);
            picker->actOkExecute();
            return picker->result();
        }
        if (auto* entry = qobject_cast<TXxZYDlg3Form*>(&d)) {
            // The class is found by the code kept with the item, not by the text shown.
            entry->cbZYKL->setCurrentIndex(entry->cbZYKL->findData(QStringLiteral("06")));
            entry->edtZYSM->setText(U("园艺技术"));
            // Four codes each fail a different check and leave the dialog open with its class and
            // name kept; the fifth passes and closes it.
            for (const char* code : {"06020", "070102", "060000", "060101", "060201"}) {
                entry->edtZYM->setText(QLatin1String(code));
                failures.clear();
                entry->actOk->trigger();
                // When nothing failed, value(0) gives an empty string, which is what the last code
                // is expected to add.
                newMajorMessages << failures.value(0);
            }
            return entry->result();
        }
        // The cast keeps the return type int, as in the other branches; a lambda's deduced return
        // types must agree.
        return int(QDialog::Rejected);
    });
    QString zym;
    QString zysm;
    ASSERT_EQ(ShowSchoolMajors(school, U(server::demo::kSchool2Name), QString(), zym, zysm), QDialog::Accepted);
    EXPECT_EQ(schoolLists, 1);
    EXPECT_EQ(zym, QStringLiteral("060201"));
    EXPECT_EQ(zysm, U("园艺技术"));
    EXPECT_EQ(chosen, zysm);
    EXPECT_EQ(newMajorMessages,
              QStringList({U("专业代码长度必须为6!"), U("专业代码的前2位必须与专业科类码相同"), U("专业代码的后4位不能是'0000'"),
                           U("已存在专业代码'060101'"), QString()}));
    EXPECT_EQ(Server(QStringLiteral("SELECT COUNT(*) FROM XX_ZY WHERE XXDM = ?"), {school}).toInt(), 3);

    // Ticking a major already on the list adds nothing; the major it entered the school may delete
    // from the province's list only once no school teaches it.
    UiSeams::SetModalHook([&](QDialog& d) {
        auto* picker = qobject_cast<TXxZYDlg2Form*>(&d);
        if (!picker)
            return int(QDialog::Rejected);
        TClientDataSet& all = picker->cdsMbZY;
        // 050201 was taken into the school's list above, so ticking it again must not add a second
        // row at OK.
        all.Locate(QStringLiteral("ZYM"), QStringLiteral("050201"));
        all.Edit();
        all.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        all.Post();
        // The school entered 060201 itself, so the check on the account passes and the question is
        // answered with yes; the refusal then comes from the server, because the school still
        // teaches the major.
        all.Locate(QStringLiteral("ZYM"), QStringLiteral("060201"));
        failures.clear();
        answers = {QMessageBox::Yes};
        picker->actDelete->trigger();
        EXPECT_TRUE(failures.value(0).contains(U("已被学校或班级使用"))) << failures.value(0).toStdString();
        picker->actOkExecute();
        return picker->result();
    });
    EXPECT_EQ(ShowMajorPicker(QString(), school), QDialog::Accepted);
    // Still three rows: the tick on 050201 was skipped, and the refused deletion left 060201 in
    // place.
    EXPECT_EQ(Server(QStringLiteral("SELECT COUNT(*) FROM XX_ZY WHERE XXDM = ?"), {school}).toInt(), 3);

    // Here the dialogs are not run modally; their methods are called directly. The major first
    // leaves the school's list, from three to two, and only then can it be deleted from the
    // province's list, which was refused before.
    TXxZYDlgForm list(school);
    list.LoadMajors();
    list.cdsXxZY.Locate(QStringLiteral("ZYM"), QStringLiteral("060201"));
    answers = {QMessageBox::Yes};
    list.actDeleteExecute();
    EXPECT_EQ(list.cdsXxZY.RecordCount(), 2);
    TXxZYDlg2Form picker(school);
    picker.LoadMajors();
    picker.cdsMbZY.Locate(QStringLiteral("ZYM"), QStringLiteral("060201"));
    answers = {QMessageBox::Yes};
    failures.clear();
    picker.actDelete->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(Server(QStringLiteral("SELECT 1 FROM MB_ZY WHERE ZYM = '060201'")).isNull());
}

} // namespace

} // namespace classes_majors_tests
