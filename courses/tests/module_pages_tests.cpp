// The senior course setting driven as its users would against the demo county's server
// in-process, page by page.
#include "courses/tests/courses_fixture.h"

#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcHntFrm.h"
#include "core/widgets/CodeAdd2Frm.h"
#include "courses/KcJxbMFrm.h"
#include "courses/KcKkMFrm.h"
#include "courses/KcKkSFrm.h"
#include "courses/KcMkMFrm.h"
#include "courses/KcXxkMFrm.h"
#include "courses/ShowErrorFrm.h"
#include "exchange/SelectMoreFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DataSetModel.h"
#include "shell/PageDesc.h"
#include "shell/LinkSelectFrm.h"
#include "shell/SelectCodeFrm.h"
#include "shell/SelectOneFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace module_pages_tests {

using namespace managetest;

namespace {

// The order matters: a page's position here is the index the tests pass to Page and compare with
// ActivePageIndex. The selector is 0, the modules 1, the class openings 2, the teaching classes 3
// and the elective registration 4.
const QString kPages = QStringLiteral("TKcGzSelectForm,TKcMkManForm,TKcKkManForm,TKcJxbManForm,TKcXxkManForm,TKcManForm");
const QString kSenior = QString::fromLatin1(server::demo::kSchool3);
const QString kSeniorName = QString::fromUtf8(server::demo::kSchool3Name);

// A test opens a page with OpenAs, chooses a node of the navigation tree and then works through
// shortcuts and actions. Dialogs are answered by the drive handler and questions by the answers
// list, so both are set before the action that needs them. Failures pile up over a test, which is
// why later checks count them instead of expecting none.
class ModulePages : public CoursesTest {
protected:
    // The function opened on its selector as account, and a link clicked.
    void OpenAs(const char* account, const char* link)
    {
        SignIn(account);
        OpenFunction(kPages.split(u','), QStringLiteral("课程设置(高中)"), 1299);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
    }
    // A node of level 2 under the county and the senior school. The other builders start from it,
    // and some tests use it for a grade, as the page decides what the second level stands for.
    static TNaviNode Course(const QString& xkm, const QString& name)
    {
        TNaviNode n;
        n.Level = 2;
        n.Level0Code = QString::fromLatin1(server::demo::kCounty);
        n.Level1Code = kSenior;
        n.Level1Name = kSeniorName;
        n.Level2Code = xkm;
        n.Level2Name = name;
        return n;
    }
    // The class takes the place of the course at level 2; the grade and the class kind are added
    // because CopyFromLastYear needs both to find its modules.
    static TNaviNode SeniorClass(const QString& bjbh, const QString& name, const QString& grade = QStringLiteral("32"))
    {
        TNaviNode n = Course(bjbh, name);
        n.GradeCode = grade;
        n.ClassKindCode = QStringLiteral("01");
        return n;
    }
    // A class of the demo's elective teaching class of 数学专题选修.
    static TNaviNode ElectiveClass(const QString& bjbh, const QString& jxb)
    {
        TNaviNode node = Course(QStringLiteral("030201332"), QStringLiteral("数学专题选修"));
        // Course has filled level 2 only, so the node is moved to level 4 and given the teaching
        // class at level 3 and the class at level 4.
        node.Level = 4;
        node.Level3Code = jxb;
        node.Level3Name = QStringLiteral("数学专题选修第一高级中学管理员班");
        node.Level4Code = bjbh;
        node.Level4Name = QStringLiteral("高二(2)班");
        return node;
    }
    // Counts in the database, for the current year and term, so an opening of last year doesn't
    // show up here.
    int Opened(const QString& bjbh, const QString& xkm, const QString& mkm)
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_BJKC_MK WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = ? AND MKM = ?"),
                    {bjbh, kYear, kTerm, xkm, mkm})
            .toInt();
    }
    // Asks the school's own module table, so it tells whether a save has reached the server
    // whatever the page shows.
    int StoredModules(const QString& xkm, const QString& mkm)
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? AND MKM = ?"), {kSenior, xkm, mkm})
            .toInt();
    }
    // The module picker answers with a module typed into its list through its "增加", whose
    // dialog takes a code of the module code's length.
    void PickNew(const QString& mkm, const QString& mksm)
    {
        // One handler serves two dialogs: the picker comes first, and its 增加 opens the second
        // dialog, which calls this handler again from inside. The codes are captured by value,
        // because the handler runs after PickNew has returned.
        drive = [mkm, mksm](QDialog& d) {
            if (auto* add = dynamic_cast<TCodeAdd2Form*>(&d)) {
                add->cedtCodeDM()->setText(mkm);
                add->cedtCodeSM()->setText(mksm);
                add->actOKExecute();
                return add->result();
            }
            // The cast by reference throws on a dialog of another kind, so an unexpected one can't
            // pass unnoticed.
            auto& f = dynamic_cast<TSelectCodeForm&>(d);
            f.actAddExecute();
            f.actOk->trigger();
            return f.result();
        };
    }
};

// Walks one course's modules through three rights: an ordinary user can't open the page, a
// province module can't change its type or credits, and a module of the school's own can be added
// and deleted.
TEST_F(ModulePages, ModuleCodesAreTheAdministratorsAndTheProvincesTypesAndCreditsStay)
{
    OpenAs(server::demo::kSchool3User, "lblGZMK");
    // The refused link leaves the selector as the active page.
    EXPECT_EQ(panel->ActivePageIndex, 0);
    ASSERT_EQ(failures, QStringList{QStringLiteral("普高新课程模块由管理员(教务处)设置，学校普通用户不能操作!")});
    // Cleared so that the counts of failures below start from this sign-in.
    failures.clear();

    OpenAs(server::demo::kSchool3Admin, "lblGZMK");
    auto* page = Page<TKcMkManForm>(1);
    ASSERT_EQ(panel->ActivePageIndex, 1);
    EXPECT_EQ(IndexLevels.NaviLevel3, 316);
    ChooseNode(Course(QStringLiteral("030"), QStringLiteral("数学")));
    TClientDataSet& mk = page->cdsMK;
    ASSERT_EQ(mk.RecordCount(), 6);
    EXPECT_EQ(page->cedtXKSM->text(), QStringLiteral("数学"));

    // The province's row: its credits are undone at once, the same value and the remark pass.
    ASSERT_TRUE(mk.Locate(QStringLiteral("MKM"), QStringLiteral("001")));
    mk.Edit();
    // Setting the value the row already has is no change, so the edit goes on and the remark can
    // still be typed.
    mk.FieldByName(QStringLiteral("XF"))->SetAsInteger(2);
    mk.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("省定"));
    EXPECT_EQ(mk.State(), dsEdit);
    // The refusal comes from setting the field itself, not from the save. ADD_FAILURE is reached
    // only if nothing is thrown, and then the test fails.
    try {
        mk.FieldByName(QStringLiteral("XF"))->SetAsInteger(3);
        ADD_FAILURE() << "the credits changed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("该模块的课程类型和学分全省统一设置，不能修改!"));
    }
    // The refused change also ends the edit: the row is back in browse state with its 2 credits.
    EXPECT_EQ(mk.State(), dsBrowse);
    EXPECT_EQ(mk.FieldByName(QStringLiteral("XF"))->AsInteger(), 2);

    // A module of its own: type 选修II and 2 credits, refused as a province type, stored as 选修IB;
    // its deletion goes at once.
    PickNew(QStringLiteral("301"), QStringLiteral("数学建模"));
    ShortCut(Qt::Key_I);
    ASSERT_EQ(mk.State(), dsInsert) << failures.join(u'\n').toStdString();
    // A new module starts as type 5 with 2 credits, before the user has chosen anything.
    EXPECT_EQ(FieldText(mk, "KCLXM"), QStringLiteral("5"));
    EXPECT_EQ(FieldText(mk, "XF"), QStringLiteral("2"));
    // Type 1 belongs to the province, so the save is refused and the row stays out of the
    // database. Type 3 is one the school may register, and the same pending row is then stored.
    mk.FieldByName(QStringLiteral("KCLXM"))->SetAsString(QStringLiteral("1"));
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures, QStringList{QStringLiteral("用户只能登记选修IB、IC和选修II模块，其他课程类型由省里设置")});
    EXPECT_EQ(StoredModules(QStringLiteral("030"), QStringLiteral("301")), 0);
    mk.FieldByName(QStringLiteral("KCLXM"))->SetAsString(QStringLiteral("3"));
    ShortCut(Qt::Key_S);
    // Still the one failure of the first save: the second save has added none.
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    EXPECT_EQ(StoredModules(QStringLiteral("030"), QStringLiteral("301")), 1);

    // The province's module is opened in classes: the server refuses before the question.
    ASSERT_TRUE(mk.Locate(QStringLiteral("MKM"), QStringLiteral("001")));
    ShortCut(Qt::Key_D);
    ASSERT_EQ(failures.size(), 2);
    // The last message, if there is one, isn't the delete question: the server's refusal comes
    // before the user is asked.
    EXPECT_TRUE(messages.isEmpty() || !messages.last().startsWith(QStringLiteral("确实要删除")));
    ASSERT_TRUE(mk.Locate(QStringLiteral("MKM"), QStringLiteral("301")));
    // The school's own module does ask, so the answer has to be queued before the shortcut.
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    EXPECT_EQ(messages.last(), QStringLiteral("确实要删除数学建模模块吗?，删除前请确认该模块不再被使用，删除后不可恢复 "));
    EXPECT_EQ(StoredModules(QStringLiteral("030"), QStringLiteral("301")), 0);
    EXPECT_FALSE(page->IsModified());
}

// The drop-down list of the course type must not cover the fields beside it, or the user couldn't
// go on to them while it is open.
TEST_F(ModulePages, TheCodeListOfTheCourseTypeLeavesTheCreditsFree)
{
    OpenAs(server::demo::kSchool3Admin, "lblGZMK");
    auto* page = Page<TKcMkManForm>(1);
    ChooseNode(Course(QStringLiteral("030"), QStringLiteral("数学")));
    ASSERT_FALSE(page->cdsMK.IsEmpty());
    TCcDBEdit* type = page->Edit("cdbeKCLX");
    ASSERT_TRUE(type && type->CcHintWnd());
    // Entering the field by Tab is what opens the list; the pending events are processed so that
    // its window is in place before it is measured.
    type->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(type->CcHintWnd()->Visible());
    const QRect list = type->CcHintWnd()->Form()->frameGeometry();
    // The list's frame is in screen coordinates, so each edit is mapped to the screen as well
    // before the two rectangles are compared.
    for (const char* name : {"cdbeXF", "cdbeMKSM", "cdbeMKM"}) {
        QWidget* w = page->Edit(name);
        EXPECT_FALSE(list.intersects(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()))) << name;
    }
    QTest::keyClick(type, Qt::Key_Escape);
    EXPECT_FALSE(type->CcHintWnd()->Visible());
}

// Course 210 is held to a narrower rule than 030: type 3, which the test of the module codes
// stores for 030, is refused here, and type 5 goes through.
TEST_F(ModulePages, TheLocalAndSchoolBasedCoursesTakeOnlyElectiveII)
{
    OpenAs(server::demo::kSchool3Admin, "lblGZMK");
    auto* page = Page<TKcMkManForm>(1);
    ChooseNode(Course(QStringLiteral("210"), QStringLiteral("校本课程")));
    PickNew(QStringLiteral("002"), QStringLiteral("校本课程模块2"));
    ShortCut(Qt::Key_I);
    page->cdsMK.FieldByName(QStringLiteral("KCLXM"))->SetAsString(QStringLiteral("3"));
    // The refused row stays pending, so the type can be corrected and the same row saved again.
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{QStringLiteral("地方课程和校本课程只能是选修II类型")});
    page->cdsMK.FieldByName(QStringLiteral("KCLXM"))->SetAsString(QStringLiteral("5"));
    ShortCut(Qt::Key_S);
    EXPECT_EQ(StoredModules(QStringLiteral("210"), QStringLiteral("002")), 1);
}

TEST_F(ModulePages, ASchoolWithoutGeneralSeniorClassesHasOnlyTheVocationalSteps)
{
    SignIn(server::demo::kSchool1Admin);
    // Set after the sign-in and before the function is opened, so the selector comes up for a
    // school without such classes.
    SchoolInfo.SFGZB = false;
    OpenFunction(kPages.split(u','), QStringLiteral("课程设置(高中)"), 1299);
    auto* selector = Page<TLinkSelectForm>(0);
    for (const char* link : {"lblGZMK", "lblGZKK", "lblRight", "lblXXB", "lblXKDJ"})
        EXPECT_FALSE(selector->Link(link)->isEnabled()) << link;
    EXPECT_TRUE(selector->Link("Label4")->isEnabled());
    // A click on a disabled link has to do nothing, so the selector is still page 0.
    QTest::mouseClick(selector->Link("lblGZKK"), Qt::LeftButton);
    EXPECT_EQ(panel->ActivePageIndex, 0);
    // The electives' two statistics stay shown, grey, for they open no page.
    for (const auto& [link, caption] : {std::pair{"lblTjjs", "按模块和教师统计选课"}, {"lblTjbj", "按班级统计选课"}}) {
        ASSERT_TRUE(selector->Link(link)) << link;
        EXPECT_EQ(selector->Link(link)->text(), QString::fromUtf8(caption));
        EXPECT_FALSE(selector->Link(link)->isEnabled()) << link;
        QTest::mouseClick(selector->Link(link), Qt::LeftButton);
        EXPECT_EQ(panel->ActivePageIndex, 0) << link;
    }
}


// Follows one class's list through additions and a deletion: 9 rows at first, still 9 after a
// refused elective, 11 after two modules are opened. Each step is saved by the server at once, so
// IsModified is false at the end though no save shortcut was pressed.
TEST_F(ModulePages, ClassOpeningsAreMadeOnTheServerAtOnce)
{
    OpenAs(server::demo::kSchool3Admin, "lblGZKK");
    auto* page = Page<TKcKkManForm>(2);
    ASSERT_EQ(panel->ActivePageIndex, 2);
    EXPECT_EQ(IndexLevels.NaviLevel3, 308);
    const QString own = QStringLiteral("20233201");
    ChooseNode(SeniorClass(own, QStringLiteral("高二(1)班")));
    TClientDataSet& kk = page->cdsKK;
    ASSERT_EQ(kk.RecordCount(), 9);
    ASSERT_TRUE(kk.Locate(QStringLiteral("XKM"), QStringLiteral("030")));
    EXPECT_EQ(FieldText(kk, "XKLook"), QStringLiteral("数学"));

    // The picker: modules of two courses, each opened with its own course; a student elective
    // stops the picker with the server's reason.
    const auto choose = [&](const QList<std::pair<QString, QString>>& modules) {
        // The list is captured by value, as the handler runs only when the shortcut opens the
        // picker, after the call to choose has ended.
        drive = [modules](QDialog& d) {
            auto& f = dynamic_cast<TKcKkSForm&>(d);
            for (const auto& [xkm, mkm] : modules) {
                // The course is chosen first, because the module is then looked up among that
                // course's rows.
                f.CourseClicked(xkm);
                EXPECT_TRUE(f.cdsUser.Locate(QStringLiteral("MKM"), mkm)) << mkm.toStdString();
                f.cdsUser.Edit();
                f.cdsUser.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
                f.cdsUser.Post();
                // Added twice on purpose: the second call must not list the module again, which
                // the count of 2 rows in cdsMK checks below.
                f.actAddExecute();
                f.actAddExecute();
            }
            f.actOk->trigger();
            return f.result();
        };
    };
    choose({{QStringLiteral("030"), QStringLiteral("201")}});
    ShortCut(Qt::Key_I);
    // The elective is refused by the server with its reason and the list keeps its 9 rows.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].endsWith(QStringLiteral("已登记为学生自选课，不能开设"))) << failures[0].toStdString();
    EXPECT_EQ(kk.RecordCount(), 9);
    // Both courses have a module 004, so opening them together shows that each module keeps its
    // own course code.
    choose({{QStringLiteral("020"), QStringLiteral("004")}, {QStringLiteral("041"), QStringLiteral("004")}});
    ShortCut(Qt::Key_I);
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    EXPECT_EQ(page->cdsMK.RecordCount(), 2) << "added twice, listed once";
    EXPECT_EQ(kk.RecordCount(), 11);
    EXPECT_EQ(Opened(own, QStringLiteral("020"), QStringLiteral("004")), 1);
    EXPECT_EQ(Opened(own, QStringLiteral("041"), QStringLiteral("004")), 1);

    // A module with the class's grades stays; another goes after the question.
    ASSERT_TRUE(kk.Locate(QStringLiteral("XKM;MKM"), QVariantList{QStringLiteral("030"), QStringLiteral("003")}));
    ShortCut(Qt::Key_D);
    // The refusal comes back without a question: no answer is queued for it, and the module keeps
    // its place in the list.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[1].endsWith(QStringLiteral("该班已有学生录入了该模块的成绩或修习记录，不能删除!"))) << failures[1].toStdString();
    // The module code 004 is in the list twice by now, so the course code has to be part of the
    // search.
    ASSERT_TRUE(kk.Locate(QStringLiteral("XKM;MKM"), QVariantList{QStringLiteral("020"), QStringLiteral("004")}));
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    EXPECT_EQ(messages.last(), QStringLiteral("确实要删除语文必修4模块吗? "));
    EXPECT_EQ(Opened(own, QStringLiteral("020"), QStringLiteral("004")), 0);
    EXPECT_FALSE(page->IsModified());

    // The module's teacher picker heads the names as the users' real names.
    QStringList shown;
    // Collects the captions of the visible columns and then rejects the dialog, so no teacher is
    // changed. Capturing shown by reference is sound because the dialog opens and closes within
    // this test.
    drive = [&shown](QDialog& d) {
        auto& f = dynamic_cast<TSelectOneForm&>(d);
        for (const int c : f.dbgResult->ShownColumns())
            shown << f.dbgResult->Model()->ColumnCaption(c);
        return int(QDialog::Rejected);
    };
    page->actAddRKJSExecute();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("序号"), QStringLiteral("真实姓名"), QStringLiteral("登录名")}));
}

TEST_F(ModulePages, CopyFromLastYearOpensOnlyTheTickedModules)
{
    // Last year's 高二 of the same kind opened two modules in this term.
    for (const char* xkm : {"020", "041"})
        gateway->Db().Exec(QStringLiteral("INSERT INTO XX_BJKC_MK (GUID_ID, XXDM, BJBH, NJM, BJLXM, XN, XQ, XKM, MKM, MKSM, KCLXM) "
                                          "SELECT ?, XXDM, '20223301', '32', '01', '2023/2024', ?, XKM, MKM, MKSM, KCLXM FROM XX_KC_MK "
                                          "WHERE XXDM = ? AND XKM = ? AND MKM = '004'"),
                           {QStringLiteral("LASTYEAR-%1").arg(QLatin1String(xkm)), kTerm, kSenior, QLatin1String(xkm)});
    OpenAs(server::demo::kSchool3Admin, "lblGZKK");
    auto* page = Page<TKcKkManForm>(2);
    // The rows above belong to another class, 20223301. They match this one by grade 32 and class
    // kind 01, which SeniorClass puts into the node, not by the class number.
    const QString own = QStringLiteral("20233202");
    ChooseNode(SeniorClass(own, QStringLiteral("高二(2)班")));
    QString hint;
    // The dialog shows the page's own cdsMK, so the ticks are changed there. The two modules come
    // ticked; 041 is unticked and 020 left as it is.
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        hint = f.lblHint->text();
        EXPECT_EQ(page->cdsMK.RecordCount(), 2);
        page->cdsMK.Locate(QStringLiteral("XKM"), QStringLiteral("041"));
        page->cdsMK.Edit();
        page->cdsMK.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(0);
        page->cdsMK.Post();
        f.actOk->trigger();
        return f.result();
    };
    page->actCopy2->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The hint names the year and the grade copied from, with the current term, since the copy
    // looks at the same term of the year before.
    EXPECT_TRUE(hint.startsWith(QStringLiteral("下列模块是2023/2024学年%1学期高二年级").arg(kTerm))) << hint.toStdString();
    // The ticked module is opened in this class and the unticked one isn't, though both were
    // offered.
    EXPECT_EQ(Opened(own, QStringLiteral("020"), QStringLiteral("004")), 1);
    EXPECT_EQ(Opened(own, QStringLiteral("041"), QStringLiteral("004")), 0);
    EXPECT_EQ(page->cdsKK.RecordCount(), 10);
}


// The list of teaching classes selects whole rows and takes no typing: a class is named in the
// panel while it is added, and its year and term are the server's.
TEST_F(ModulePages, TheTeachingClassListTakesNoTyping)
{
    OpenAs(server::demo::kSchool3Admin, "lblXXB");
    auto* page = Page<TKcJxbManForm>(3);
    // Course is used for the grade here, and the module goes to level 3 below it, as this page's
    // tree has grades above modules.
    TNaviNode module = Course(QStringLiteral("32"), QStringLiteral("高二"));
    module.Level = 3;
    module.Level3Code = QStringLiteral("030201");
    module.Level3Name = QStringLiteral("数学专题选修");
    ChooseNode(module);
    // The checks of the cells need a first row, so an empty list has to stop the test here.
    ASSERT_TRUE(teqa::hasRows(page->cdsJXB));
    EXPECT_EQ(page->dbgResult->selectionBehavior(), QAbstractItemView::SelectRows);
    TDataSetModel& m = *page->dbgResult->Model();
    for (const char* field : {"JXBMC", "USER_IDLook", "XN", "XQ", "LRR"}) {
        // The columns are found by field name, so the check holds even if the grid's order
        // changes.
        const QModelIndex cell = m.index(0, m.ColumnOfField(QLatin1String(field)));
        EXPECT_FALSE(m.flags(cell) & Qt::ItemIsEditable) << field;
    }
    // Kept before the keys are sent, to compare with the name afterwards.
    const QString name = FieldText(page->cdsJXB, "JXBMC");
    page->dbgResult->setFocus();
    page->dbgResult->setCurrentIndex(m.index(0, m.ColumnOfField(QStringLiteral("JXBMC"))));
    // A letter and Return on the name's cell would begin and finish an edit in a grid that took
    // typing; here the dataset stays in browse state and nothing is pending.
    QTest::keyClicks(page->dbgResult, QStringLiteral("x"));
    QTest::keyClick(page->dbgResult, Qt::Key_Return);
    EXPECT_EQ(page->cdsJXB.State(), dsBrowse);
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(FieldText(page->cdsJXB, "JXBMC"), name);
}

// Follows the module's teaching classes from 2 to 3 and back to 2, checking at each step what the
// server refuses and what the page keeps pending.
TEST_F(ModulePages, TeachingClassesAreNamedForModuleAndTeacherAndKeptWhileTheyHaveStudents)
{
    OpenAs(server::demo::kSchool3Admin, "lblXXB");
    auto* page = Page<TKcJxbManForm>(3);
    ASSERT_EQ(panel->ActivePageIndex, 3);
    EXPECT_EQ(IndexLevels.NaviLevel4, 438);
    TNaviNode grade = Course(QStringLiteral("32"), QStringLiteral("高二"));
    ChooseNode(grade);
    TClientDataSet& jxb = page->cdsJXB;
    EXPECT_EQ(jxb.RecordCount(), 2);
    // A teaching class belongs to a module, so adding is off until a node below the grade is
    // chosen.
    EXPECT_FALSE(page->actInsert->isEnabled()) << "a grade node";
    // The first column is the teaching class's 序号, its server id.
    ASSERT_GT(page->dbgResult->ColumnCount(), 0);
    EXPECT_EQ(page->dbgResult->Column(0)->FieldName, QStringLiteral("ID"));
    EXPECT_EQ(page->dbgResult->Column(0)->Title.Caption, QStringLiteral("序号"));
    TNaviNode module = grade;
    module.Level = 3;
    module.Level3Code = QStringLiteral("030201");
    module.Level3Name = QStringLiteral("数学专题选修");
    ChooseNode(module);
    ASSERT_EQ(jxb.RecordCount(), 2);
    ASSERT_TRUE(jxb.Locate(QStringLiteral("ID"), 1));
    EXPECT_EQ(FieldText(jxb, "USER_IDLook"), QStringLiteral("第一高级中学教务员"));

    // The teacher's name makes a name in use: refused and kept pending until renamed. The picker
    // shows the teachers by number, name and login, no ids.
    QStringList shown;
    // Notes the picker's captions, then moves to the teacher xx3user in the page's own dataset,
    // which the dialog shows, and accepts.
    drive = [page, &shown](QDialog& d) {
        auto& f = dynamic_cast<TSelectOneForm&>(d);
        for (const int c : f.dbgResult->ShownColumns())
            shown << f.dbgResult->Model()->ColumnCaption(c);
        page->cdsRkjs.Locate(QStringLiteral("USER_NM"), QStringLiteral("xx3user"));
        f.actOk->trigger();
        return f.result();
    };
    ShortCut(Qt::Key_I);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("序号"), QStringLiteral("教师姓名"), QStringLiteral("登录名")}));
    ASSERT_EQ(jxb.State(), dsInsert) << failures.join(u'\n').toStdString();
    // The proposed name is made of the module, the teacher and 班: 数学专题选修, 第一高级中学教务员 and 班. The
    // class with ID 1 has the same teacher, so the name is already in use.
    EXPECT_EQ(FieldText(jxb, "JXBMC"), QStringLiteral("数学专题选修第一高级中学教务员班"));
    EXPECT_EQ(FieldText(jxb, "NJM"), QStringLiteral("32"));
    // The list is locked while a class is being added, so the user can't move off the pending row.
    EXPECT_FALSE(page->dbgResult->isEnabled());
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1);
    // The refused save leaves the row in insert state, so a new name is all that is needed for the
    // next try.
    EXPECT_EQ(jxb.State(), dsInsert);
    jxb.FieldByName(QStringLiteral("JXBMC"))->SetAsString(QStringLiteral("数学专题选修二班"));
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    ASSERT_EQ(jxb.RecordCount(), 3);
    EXPECT_TRUE(page->dbgResult->isEnabled());
    ASSERT_TRUE(jxb.Locate(QStringLiteral("JXBMC"), QStringLiteral("数学专题选修二班")));
    // The demo data has the numbers 1 and 2, so a larger one must have been given by the server
    // during the save.
    EXPECT_GT(jxb.FieldByName(QStringLiteral("ID"))->AsInteger(), 2) << "numbered by the server";

    // Last year's classes only into a module without any.
    page->actCopy->trigger();
    // The module has three classes by now, so copying last year's is refused and tells the user to
    // delete them first.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[1], QStringLiteral("如要从上学年复制教学班，请先删除已有的教学班"));

    // A class with registered students stays; the empty one goes at once.
    ASSERT_TRUE(jxb.Locate(QStringLiteral("ID"), 1));
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    // The delete is confirmed and still refused, because students are registered in this class;
    // all three rows stay.
    ASSERT_EQ(failures.size(), 3);
    EXPECT_EQ(jxb.RecordCount(), 3);
    ASSERT_TRUE(jxb.Locate(QStringLiteral("JXBMC"), QStringLiteral("数学专题选修二班")));
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    EXPECT_EQ(messages.last(), QStringLiteral("确实要删除数学专题选修二班吗? 该操作执行后有可能不可恢复。"));
    EXPECT_EQ(jxb.RecordCount(), 2);
    // Counts the whole table, so the new class is gone from the server and not just from the list.
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_BJKC_JXB")).toInt(), 2);
}


TEST_F(ModulePages, ElectiveRegistrationMovesTheTickedAndKeepsStudentsWithRecords)
{
    const QString bjbh = QStringLiteral("20233202");
    // Taken from the registrations of this class, since the teaching class's key isn't a fixed
    // value in the test.
    const QString jxb = gateway->Db().Scalar(QStringLiteral("SELECT DISTINCT JXB_GUID FROM XS_XKC_XK WHERE BJBH = ?"), {bjbh}).toString();
    // Asks the database, so the figures can be set against the right-hand list after each move.
    const auto registered = [&] {
        return gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_XKC_XK WHERE JXB_GUID = ?"), {jxb}).toInt();
    };
    OpenAs(server::demo::kSchool3Admin, "lblXKDJ");
    auto* page = Page<TKcXxkManForm>(4);
    ASSERT_EQ(panel->ActivePageIndex, 4);
    EXPECT_EQ(IndexLevels.NaviLevel5, 518);
    ChooseNode(ElectiveClass(bjbh, jxb));
    TClientDataSet& left = page->cdsXxkSrc2;
    TClientDataSet& right = page->cdsXxkDst2;
    ASSERT_EQ(right.RecordCount(), 15) << failures.join(u'\n').toStdString();
    // Remembered because the left list's size depends on the demo data; after three moves it has
    // to be exactly three smaller.
    const int unregistered = left.RecordCount();
    // The tick check reads four rows and the move below takes three, so fewer would make both
    // meaningless.
    ASSERT_GE(unregistered, 4);
    EXPECT_EQ(page->lblDstMK->text(), QStringLiteral("数学专题选修"));

    // Shift with a release over the grid inverts the ticks of its selected rows, and only then.
    const auto ticks = [&] {
        // Gives the first four rows' ticks as digits, so 0100 means that only the second of them
        // is ticked. It walks the dataset and leaves the cursor at the end.
        QString t;
        for (left.First(); !left.Eof(); left.Next())
            t += QString::number(left.FieldByName(QStringLiteral("SELECT"))->AsInteger());
        return t.left(4);
    };
    left.SetRecNo(2);
    left.Edit();
    left.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
    left.Post();
    // Rows 0 to 2 are selected while only the second is ticked, so an inversion would change each
    // of the three in a way that shows.
    QItemSelectionModel* selection = page->dbgSrc->selectionModel();
    selection->select(QItemSelection(page->dbgSrc->model()->index(0, 0), page->dbgSrc->model()->index(2, 0)),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QPoint cell = page->dbgSrc->visualRect(page->dbgSrc->model()->index(1, 2)).center();
    QTest::mouseRelease(page->dbgSrc->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    // Without Shift a release changes no tick.
    EXPECT_EQ(ticks(), QStringLiteral("0100"));
    // The same three rows are selected anew, so that the release with Shift starts from a known
    // selection.
    selection->select(QItemSelection(page->dbgSrc->model()->index(0, 0), page->dbgSrc->model()->index(2, 0)),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::mouseRelease(page->dbgSrc->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell);
    // The three selected rows are inverted, 010 to 101, and the fourth, outside the selection,
    // keeps its 0.
    EXPECT_EQ(ticks(), QStringLiteral("1010"));
    // Unticks the whole list, since the next step needs an insert with nothing ticked.
    SetFieldForAll(left, QStringLiteral("SELECT"), QStringLiteral("0"));

    const auto tick = [](TClientDataSet& ds, int rows) {
        // Ticks the first rows of a list. It doesn't look for the end, so the caller has to ask
        // for no more rows than there are.
        for (ds.First(); rows-- > 0; ds.Next()) {
            ds.Edit();
            ds.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
            ds.Post();
        }
    };
    page->actInsert->trigger();
    EXPECT_EQ(failures, QStringList{QStringLiteral("请先选中左边学生！")});
    tick(left, 3);
    ASSERT_TRUE(page->actInsert->isEnabled());
    page->actInsert->trigger();
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    // The 15 registered and the 3 ticked make 18, and the right list, its counter and the database
    // have to agree.
    EXPECT_EQ(right.RecordCount(), 18);
    EXPECT_EQ(left.RecordCount(), unregistered - 3);
    EXPECT_EQ(page->lblDstCount->text(), QStringLiteral("18"));
    EXPECT_EQ(registered(), 18);

    // The first of two has a study record of the module: warned, kept; the second goes.
    right.First();
    const QString kept = FieldText(right, "XH");
    // The study record is for course 030 and module 201 in the current term, which is what keeps
    // this student from being withdrawn.
    gateway->Db().Exec(QStringLiteral("INSERT INTO XS_KCXX (XH, XXDM, XKM, MKM, XN, XQ, GUID_ID) VALUES (?, ?, '030', '201', ?, ?, 'KCXX-TEST')"),
                       {kept, kSenior, kYear, kTerm});
    int warnings = 0;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TShowErrorForm&>(d);
        ++warnings;
        EXPECT_TRUE(f.lblMessage->text().endsWith(QStringLiteral("已录入数学专题选修模块的成绩(修习记录)，无法取消选课！是否继续?")));
        // Ticking the box silences further warnings; the second delete below depends on it.
        f.chkNoMore->setChecked(true);
        f.actOk->trigger();
        return f.result();
    };
    // The first row is the student with the record and the second one has none, so a single delete
    // meets both cases.
    tick(right, 2);
    answers = {QMessageBox::Yes};
    page->actDelete->trigger();
    EXPECT_EQ(warnings, 1);
    // Of the two ticked, one is withdrawn and one kept: 18 becomes 17.
    EXPECT_EQ(right.RecordCount(), 17);
    EXPECT_TRUE(right.Locate(QStringLiteral("XH"), kept));
    EXPECT_EQ(registered(), 17);
    // Silenced until the selector opens the page again.
    answers = {QMessageBox::Yes};
    page->actDelete->trigger();
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(registered(), 17);
}

// Each list's "全选" and "全不选" are there for that list's rows only: none before a class is
// chosen, the left's gone once every student of the left list is registered.
TEST_F(ModulePages, EachListsTickButtonsFollowItsOwnRows)
{
    const QString bjbh = QStringLiteral("20233202");
    const QString jxb = gateway->Db().Scalar(QStringLiteral("SELECT DISTINCT JXB_GUID FROM XS_XKC_XK WHERE BJBH = ?"), {bjbh}).toString();
    OpenAs(server::demo::kSchool3Admin, "lblXKDJ");
    auto* page = Page<TKcXxkManForm>(4);
    // The states in a fixed order: the left list's two buttons first, then the right list's two.
    const auto enabled = [page] {
        QList<bool> on;
        for (QAction* a : {page->actSelectXS, page->actUnSelectXS, page->actSelectKC, page->actUnSelectKC})
            on << a->isEnabled();
        return on;
    };
    EXPECT_EQ(enabled(), (QList<bool>{false, false, false, false})) << "no class chosen";
    ChooseNode(ElectiveClass(bjbh, jxb));
    ASSERT_GT(page->cdsXxkSrc2.RecordCount(), 0);
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true, true}));
    // Ticks every row of the left list, so the insert empties it and only the right list has rows
    // left.
    page->actSelectXS->trigger();
    page->actInsert->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(page->cdsXxkSrc2.IsEmpty());
    EXPECT_EQ(enabled(), (QList<bool>{false, false, true, true})) << "an empty left list";
    // The ticks are cleared first, so that those counted below can only come from 全选.
    page->actUnSelectKC->trigger();
    page->actSelectKC->trigger();
    // SELECT is 1 for a ticked row and 0 for another, so the sum equals the number of rows only
    // when each one is ticked.
    int ticked = 0;
    for (page->cdsXxkDst2.First(); !page->cdsXxkDst2.Eof(); page->cdsXxkDst2.Next())
        ticked += page->cdsXxkDst2.FieldByName(QStringLiteral("SELECT"))->AsInteger();
    EXPECT_EQ(ticked, page->cdsXxkDst2.RecordCount());
}

} // namespace

} // namespace module_pages_tests
