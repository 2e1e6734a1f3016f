// The evaluation's entry pages driven as their users would against the demo county's server
// in-process: a class loaded with its records and levels, the review lock, the batch dialog, the
// class's A limit and the save into the evaluation rows.
#include "evaluation/tests/evaluation_fixture.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "evaluation/PjSelectFrm.h"
#include "evaluation/PjLdjnFrms.h"
#include "evaluation/PjSmysFrms.h"
#include "evaluation/PjTjsjFrms.h"
#include "exchange/InitEditFrm.h"
#include "platform/dataset/AppError.h"
#include "protocol/Evaluation.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace evaluation_pages_tests {

using namespace managetest;

namespace {

const QString kSenior = QString::fromLatin1(server::demo::kSchool3);
const QString kFirst = QStringLiteral("20223301"); // 高三(1)班: 40 students, 35 evaluated

// Gives the tests their way to a page through its selector, the class node to load, and the stored
// value of a row. Stored reads the database directly, so a test can compare what is shown with
// what was saved.
class EvaluationPages : public EvaluationTest {
protected:
    // The function opened on its selector and one of its links clicked.
    template <class T>
    T* OpenLink(const QStringList& classes, const QString& caption, int node, const char* link)
    {
        // The selector opens as page 0, and the page behind the link then becomes the active one.
        OpenFunction(classes, caption, node);
        auto* selector = qobject_cast<TLinkSelectForm*>(Page<TNormalForm>(0));
        EXPECT_TRUE(selector && selector->Link(link));
        QTest::mouseClick(selector->Link(link), Qt::LeftButton);
        // The cast gives null when another kind of page has opened, so callers assert the pointer
        // before using it.
        return qobject_cast<T*>(Page<TNormalForm>(panel->ActivePageIndex));
    }
    static TNaviNode Class(const QString& bjbh = kFirst, const QString& name = QStringLiteral("高三(1)班"))
    {
        // The grade code belongs to the default class; a test that passes another class still gets
        // grade "33".
        TNaviNode n = ClassNode(bjbh, QStringLiteral("33"));
        n.Level1Code = kSenior;
        n.Level1Name = QString::fromUtf8(server::demo::kSchool3Name);
        n.Level2Name = name;
        return n;
    }
    QString Stored(const QString& xh, const QString& item, const char* column = "JFDJSM")
    {
        // A column name cannot be a bound parameter, so it is put into the text; the values are
        // bound.
        const QList<QVariantList> rows =
            gateway->Db().Rows(QStringLiteral("SELECT %1 FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = ? AND XN = ? AND XQ = ?").arg(QLatin1String(column)),
                               {xh, item, kYear, kTerm});
        return rows.isEmpty() ? QStringLiteral("<none>") : rows[0][0].toString();
    }
    // The batch dialog: the students whose rows pass are ticked, the item's value typed.
    void Batch(TClientDataSet& display, int item, const QString& value, const std::function<bool(int row)>& tick,
               QStringList* offered = nullptr)
    {
        // This only arms the drive; the dialog appears later, when the test triggers the action.
        // The item, value and tick are therefore copied into the lambda. The list behind offered
        // belongs to the test and must still exist at that time.
        drive = [&, item, value, tick, offered](QDialog& d) {
            // The cast to a reference throws if some other dialog comes up, so a wrong dialog
            // cannot be driven by mistake.
            auto& f = dynamic_cast<TInitEditForm&>(d);
            // The item is chosen before the levels are read from the box, so offered holds what is
            // offered for that item.
            f.SelectItem(item);
            if (offered)
                for (int i = 0; i < f.cobInit->count(); ++i)
                    *offered << f.cobInit->itemText(i);
            // Every row is written, 0 as well as 1, so ticks the dialog starts with do not matter.
            // The tick function gets the row number, which counts from 1.
            for (f.cdsStudent.First(); !f.cdsStudent.Eof(); f.cdsStudent.Next()) {
                f.cdsStudent.Edit();
                f.cdsStudent.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(tick(f.cdsStudent.RecNo()) ? 1 : 0);
                f.cdsStudent.Post();
            }
            f.cobInit->setEditText(value);
            // The reply has to be waiting before the action runs, because the question comes up
            // inside it.
            answers = {QMessageBox::Yes};
            f.actInitExecute();
            drive = nullptr;
            return int(QDialog::Accepted);
        };
        Q_UNUSED(display);
    }
    static QString Level(TClientDataSet& ds, int row)
    {
        // Moves the cursor of the display, so a test that goes on with another row must set its
        // place again.
        ds.SetRecNo(row);
        return FieldText(ds, "JFDJSM");
    }
};

const QStringList kMusic{"TPjYySelectForm", "TPjYyBxManForm", "TPjYyXxManForm", "TPjYymsZhManForm"};

// One story on one class, where later steps rest on what earlier ones saved. Rows 36 to 40 get a P
// and are stored, then row 40 is tried with an A and refused, and at last its level is cleared.
TEST_F(EvaluationPages, MusicAppreciationKeepsCriteriaTheReviewLockAndTheClassesALimit)
{
    auto* page = OpenLink<TPjYyBxManForm>(kMusic, QStringLiteral("音乐测评"), 1411, "lblBX");
    ASSERT_TRUE(page);
    EXPECT_EQ(IndexLevels.NaviLevel1, 108);
    EXPECT_EQ(page->PjData.ItemCode, QStringLiteral("1110"));
    ChooseNode(Class());
    TClientDataSet& ds = page->cdsDisplay;
    // The row count is asserted because the steps below go to fixed rows up to 40. The collected
    // failures are printed with it, so that a load that was refused shows its reason.
    ASSERT_EQ(ds.RecordCount(), 40) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("音乐鉴赏模块测评(高三(1)班)"));
    // The first ten are reviewed; the criteria show as stored; the last five have no level yet.
    ds.First();
    const QString reviewed = FieldText(ds, "XH");
    EXPECT_EQ(FieldText(ds, "SFSH"), QStringLiteral("是"));
    // The stored flags are one text, the first character for SELECT1 and the third for SELECT3.
    // "101" must show as "是" in both fields.
    const QString flags = gateway->Db().Scalar(QStringLiteral("SELECT SelectZ FROM XS_PJ_YY_RESULT WHERE XH = ?"), {reviewed}).toString();
    EXPECT_EQ(FieldText(ds, "SELECT1") + FieldText(ds, "SELECT3"),
              QString(flags[0] == u'1' ? QStringLiteral("是") : QStringLiteral("否")) + (flags[2] == u'1' ? QStringLiteral("是") : QStringLiteral("否")));
    EXPECT_EQ(Level(ds, 40), QString());
    // Enter goes down the class.
    ds.First();
    // The key goes to the grid and not to the data set, so the step tests the grid's own handling:
    // from row 1 to row 2.
    QTest::keyClick(page->dbgResult, Qt::Key_Return);
    EXPECT_EQ(ds.RecNo(), 2);

    // A school may not change a reviewed row: the edit stays unposted until cancelled.
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("改"));
    try {
        // Post has to throw here; reaching the next line means the lock did not work.
        ds.Post();
        ADD_FAILURE() << "a reviewed row was changed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("学生%1的数据已审核，学校无法修改！").arg(FieldText(ds, "XM")));
    }
    // Without this the next move of the cursor would try to post the same edit and be refused
    // again.
    ds.Cancel();

    // The batch dialog offers the item's levels from a copy of its own: the shared levels stay
    // unfiltered for the other pages.
    QStringList offered;
    // Rows 36 to 40 are the five without a level. The call arms the dialog and the trigger on the
    // next line opens it.
    Batch(ds, 0, QStringLiteral("P"), [](int row) { return row > 35; }, &offered);
    page->actInit->trigger();
    EXPECT_EQ(offered, (QStringList{"A", "P", "E"}));
    EXPECT_FALSE(MBDataModule->CodeTableSource(QStringLiteral("dsJFDJ"))->DataSet()->Filtered());
    // The two ends of the ticked range stand for all five rows.
    EXPECT_EQ(Level(ds, 36) + Level(ds, 40), QStringLiteral("PP"));
    ds.SetRecNo(36);
    const QString added = FieldText(ds, "XH");
    ds.Edit();
    // Ticking SELECT2 alone must come out as "010" in SelectZ, which is checked after the save.
    ds.FieldByName(QStringLiteral("SELECT2"))->SetAsString(QStringLiteral("是"));
    ds.Post();
    EXPECT_TRUE(page->IsModified());
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->IsModified());
    // The level was set in the display by the batch dialog, and this shows that the save carried
    // it into the evaluation row.
    EXPECT_EQ(Stored(added, QStringLiteral("1110")), QStringLiteral("P"));
    EXPECT_EQ(Stored(added, QStringLiteral("1110"), "SFSH"), QStringLiteral("否"));
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT SelectZ FROM XS_PJ_YY_RESULT WHERE XH = ?"), {added}).toString(),
              QStringLiteral("010"));
    // Every student of the class has his criteria row after a save.
    EXPECT_EQ(gateway->Db()
                  .Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_PJ_YY_RESULT r JOIN XS_JBXX s ON s.XH = r.XH WHERE s.BJBH = ? AND r.XN = ?"),
                          {kFirst, kYear})
                  .toInt(),
              40);
    // The save has moved through the rows, so the place is set again before the stamps are read.
    ds.SetRecNo(36);
    EXPECT_EQ(FieldText(ds, "LRR") + FieldText(ds, "SFSH"), SysInfo.UserName + QStringLiteral("否"));

    // The class is at its twelve A: one more is refused before anything is sent.
    Batch(ds, 0, QStringLiteral("A"), [](int row) { return row == 40; });
    page->actInit->trigger();
    ShortCut(Qt::Key_S);
    // The list of failures grows through the whole test, so its size is compared with the number
    // expected so far.
    ASSERT_EQ(failures.size(), 1);
    // The county's rule as the server data module shows it, naming the share and the class's most.
    EXPECT_TRUE(failures[0].endsWith(QStringLiteral("A等比例不能超过30%（本班最多12人，现为13人）"))) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("数据操作失败"))) << failures[0].toStdString();
    // A refused save must leave the page marked as changed, so that the user can correct the row
    // and save again.
    EXPECT_TRUE(page->IsModified());
    ds.SetRecNo(40);
    // The stored level is still the P of the first save, which shows that the limit was checked
    // before the row was written.
    EXPECT_EQ(Stored(FieldText(ds, "XH"), QStringLiteral("1110")), QStringLiteral("P"));

    // A cleared level deletes the student's row; his criteria row stays.
    ds.Edit();
    // Clearing this level also takes the thirteenth A away, so the limit no longer stops the save.
    ds.FieldByName(QStringLiteral("JFDJSM"))->Clear();
    ds.Post();
    const QString cleared = FieldText(ds, "XH");
    ShortCut(Qt::Key_S);
    // Still one failure, the earlier one: this save added none.
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored(cleared, QStringLiteral("1110")), QStringLiteral("<none>"));
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_PJ_YY_RESULT WHERE XH = ?"), {cleared}).toInt(), 1);
}

TEST_F(EvaluationPages, TheBureauChangesAReviewedRow)
{
    // The fixture has signed in as the school's administrator, so the bureau has to sign in before
    // the page is opened.
    SignIn(server::demo::kBureauAdmin);
    auto* page = OpenLink<TPjYyBxManForm>(kMusic, QStringLiteral("音乐测评"), 1411, "lblBX");
    ASSERT_TRUE(page);
    ChooseNode(Class());
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_GT(ds.RecordCount(), 0) << failures.join(u'\n').toStdString();
    // The first row is among the reviewed ones, the same kind of edit the school is refused in the
    // test above.
    ds.First();
    const QString xh = FieldText(ds, "XH");
    ds.Edit();
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("复核"));
    ds.Post();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored(xh, QStringLiteral("1110"), "BZ"), QStringLiteral("复核"));
}

// The course study of the appreciation page and the electives' detail show what the courses area
// keeps of the student's music modules: the study records and the module grades.
TEST_F(EvaluationPages, TheCourseStudyAndTheElectivesShowTheStudentsModuleRecords)
{
    auto& db = gateway->Db();
    // The first student in class order; the records below are written for this student before any
    // page is opened, so that the pages load them.
    const QString xh = db.Scalar(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH"), {kFirst}).toString();
    // Subject, attitude, homework and absence are the same in each record. Module, name and hours
    // differ, so the hours tell which record a page has picked.
    const auto study = [&](const char* mkm, const char* name, int hours) {
        db.Exec(QStringLiteral("INSERT INTO XS_KCXX (XH, XXDM, XKM, MKM, MKSM, XXTD, ZYQK, XXKS, QQKS, QQQK, XN, XQ, NJM) "
                               "VALUES (?, ?, '120', ?, ?, '认真', '按时完成', ?, 2, '病假2课时', ?, ?, '33')"),
                {xh, kSenior, QLatin1String(mkm), QString::fromUtf8(name), hours, kYear, kTerm});
    };
    // A compulsory module with 36 hours and an elective with 18: the appreciation page must show
    // 36, the electives page 18.
    study("001", "音乐必修1", 36);
    study("101", "音乐选修1-1", 18);
    db.Exec(QStringLiteral("INSERT INTO XS_ZHSJ_XF (XH, XN, XQ, NJM, XKM, MKM, MKSM, XFLXM, XF) VALUES (?, ?, ?, '33', '120', '101', "
                           "'音乐选修1-1', '2', '2')"),
            {xh, kYear, kTerm});
    // The grade is written for module 101 alone, so the 88 can only come from the elective.
    db.Exec(QStringLiteral("INSERT INTO XS_CJ (XH, XXDM, KSLXM, XN, XQ, NJM, XKM, FXM, FS) VALUES (?, ?, '24', ?, ?, '33', '120', '101', '88')"),
            {xh, kSenior, kYear, kTerm});
    // Reads the cells from the grid's model, so the test sees what the user sees and not just what
    // the data set holds. Model rows count from 0 and RecNo from 1, hence the 1 taken off. A field
    // without a column adds no cell, and the comparison then fails by length.
    const auto shown = [](TDBGridEhVorendEx* grid, TClientDataSet& ds, const QStringList& fields) {
        QStringList cells;
        for (const QString& field : fields)
            for (int c = 0; c < grid->ColumnCount(); ++c)
                if (grid->Column(c)->FieldName == field)
                    cells << grid->model()->index(ds.RecNo() - 1, c).data().toString();
        return cells;
    };

    auto* page = OpenLink<TPjYyBxManForm>(kMusic, QStringLiteral("音乐测评"), 1411, "lblBX");
    ASSERT_TRUE(page);
    ChooseNode(Class());
    // The row has to be current before its cells are read, because the lambda goes by RecNo.
    ASSERT_TRUE(page->cdsDisplay.Locate(QStringLiteral("XH"), xh)) << failures.join(u'\n').toStdString();
    EXPECT_EQ(shown(page->dbgResult, page->cdsDisplay, {"XXTD", "ZYQK", "XXKS", "QQKS", "QQQK"}),
              (QStringList{"认真", "按时完成", "36", "2", "病假2课时"}));

    // Going back to the selector lets the second page open from the same function, as a user would
    // do it.
    page->actReturn->trigger();
    auto* selector = qobject_cast<TLinkSelectForm*>(Page<TNormalForm>(0));
    ASSERT_TRUE(selector);
    QTest::mouseClick(selector->Link("lblXX"), Qt::LeftButton);
    auto* electives = qobject_cast<TPjYyXxManForm*>(Page<TNormalForm>(panel->ActivePageIndex));
    ASSERT_TRUE(electives);
    ChooseNode(Class());
    ASSERT_TRUE(electives->cdsDisplay.Locate(QStringLiteral("XH"), xh));
    // Two study records were written but one is an elective, so the count is 1.
    EXPECT_EQ(FieldText(electives->cdsDisplay, "XXCount"), QStringLiteral("1"));
    // The detail follows the current row of the display, so Locate above decides whose modules are
    // listed.
    ASSERT_EQ(electives->cdsDetail.RecordCount(), 1);
    electives->cdsDetail.First();
    EXPECT_EQ(shown(electives->dbgDetail, electives->cdsDetail, {"MKSM", "FS", "XXKS", "QQKS"}),
              (QStringList{"音乐选修1-1", "88", "18", "2"}));
}

const QStringList kArt{"TPjMsSelectForm", "TPjMsBxManForm", "TPjMsXxManForm", "TPjYymsZhManForm"};

// 美术鉴赏's "模块成绩" of a senior school, which keeps no term grades of the course: the latest grade
// of a compulsory 美术 module, whatever term grade or elective grade the student also has.
TEST_F(EvaluationPages, TheAppreciationModuleGradeIsTheLatestCompulsoryModuleGrade)
{
    auto& db = gateway->Db();
    // Tests the premise first: if the demo data held such term grades for the class, the
    // expectations below would not prove the rule.
    ASSERT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_CJ c JOIN XS_JBXX s ON s.XH = c.XH WHERE s.BJBH = ? AND c.KSLXM = '10' "
                                       "AND c.XKM IN ('110', '120') AND c.NJM LIKE '3%'"),
                        {kFirst})
                  .toInt(),
              0);
    const QList<QVariantList> students =
        db.Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH"), {kFirst});
    // Two students are needed, one with module grades and one with nothing but a term grade.
    ASSERT_GE(students.size(), 2);
    const QString xh = students[0][0].toString(), bare = students[1][0].toString();
    // For a kYear that begins with 2024 this gives "2023/2024".
    const QString lastYear = QStringLiteral("%1/%2").arg(kYear.left(4).toInt() - 1).arg(kYear.left(4));
    const auto grade = [&](const QString& who, const char* kind, const char* mkm, const QString& xn, const char* fs) {
        db.Exec(QStringLiteral("INSERT INTO XS_CJ (XH, XXDM, KSLXM, XN, XQ, NJM, XKM, FXM, FS) VALUES (?, ?, ?, ?, ?, '33', '110', ?, ?)"),
                {who, kSenior, QLatin1String(kind), xn, kTerm, QLatin1String(mkm), QLatin1String(fs)});
    };
    // Grades the demo keeps for these two students in the subject are removed, so that none of
    // them can be the latest.
    db.Exec(QStringLiteral("DELETE FROM XS_CJ WHERE XH IN (?, ?) AND XKM = '110'"), {xh, bare});
    // The first student gets four grades, 66, 91, 55 and 40, each different, so the value shown
    // names the rule that chose it. Just the 91 is both of a compulsory module and of the present
    // year.
    grade(xh, "24", "001", lastYear, "66");
    grade(xh, "24", "002", kYear, "91"); // the latest compulsory module
    grade(xh, "24", "101", kYear, "55"); // an elective
    grade(xh, "10", "*", kYear, "40");   // a course's term grade, which a senior class never enters
    // The second student has the term grade alone, so the field must stay empty and not show 40.
    grade(bare, "10", "*", kYear, "40");

    auto* page = OpenLink<TPjManBaseForm>(kArt, QStringLiteral("美术测评"), 1412, "lblBX");
    // The cast to the base class accepts any entry page, since this test needs nothing but the
    // display.
    ASSERT_TRUE(page);
    ChooseNode(Class());
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), xh)) << failures.join(u'\n').toStdString();
    EXPECT_EQ(FieldText(ds, "FS"), QStringLiteral("91"));
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), bare));
    EXPECT_EQ(FieldText(ds, "FS"), QString());
}

// A page of each kind opens on its link and loads the class: its rows, the level and the column
// the page fills besides it; the five students not yet evaluated have no level.
struct PageCase {
    QStringList Classes;
    int Node;
    const char* Link;
    // The item code the page must hold after its link was clicked.
    const char* Item;
    // A field that must hold text in the first row of the class.
    const char* Column;
    bool Evaluated = true; // the demo has the class's levels of the item
};
class EveryPage : public EvaluationPages, public ::testing::WithParamInterface<PageCase> {};

TEST_P(EveryPage, LoadsTheClassWithItsRecordsAndLevels)
{
    const PageCase& c = GetParam();
    auto* page = OpenLink<TPjManBaseForm>(c.Classes, QStringLiteral("综合素质评价"), c.Node, c.Link);
    ASSERT_TRUE(page);
    // Checked before a class is chosen, so the code comes from the way the page was opened and not
    // from the node.
    EXPECT_EQ(page->PjData.ItemCode, QLatin1String(c.Item));
    ChooseNode(Class());
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_EQ(ds.RecordCount(), 40) << failures.join(u'\n').toStdString();
    ds.First();
    // One line serves both kinds of case: the first student must have a level where Evaluated is
    // true and must have none where it is false.
    EXPECT_EQ(FieldText(ds, "JFDJSM").isEmpty(), !c.Evaluated);
    EXPECT_FALSE(FieldText(ds, c.Column).isEmpty());
    EXPECT_EQ(Level(ds, 40), QString());
    // Filling the display edits its rows, and that must not count as a change by the user.
    EXPECT_FALSE(page->IsModified());
}

// Two cases open "lblXX", for items 1120 and 1220, and both expect the count of elective modules.
INSTANTIATE_TEST_SUITE_P(Arts, EveryPage,
                         ::testing::Values(PageCase{kArt, 1412, "lblBX", "1210", "FS"}, PageCase{kMusic, 1411, "lblXX", "1120", "XXCount"},
                                           PageCase{kArt, 1412, "lblXX", "1220", "XXCount"}, PageCase{kArt, 1412, "lblZH", "1200", "DD_XX"},
                                           PageCase{{"TPjSmysZhSelectForm", "TPjSmysZhManForm"}, 1413, "lblZH", "1000", "DD_MS"}));

TEST_F(EvaluationPages, FineArtsLevelIsDerivedFromItsModulesAndAwards)
{
    auto* page = OpenLink<TPjYymsZhManForm>(kArt, QStringLiteral("美术测评"), 1412, "lblZH");
    ASSERT_TRUE(page);
    ChooseNode(Class());
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_EQ(ds.RecordCount(), 40) << failures.join(u'\n').toStdString();
    // Opened from fine art: its title and its modules.
    EXPECT_EQ(page->dbgResult->Column(page->dbgResult->Model()->ColumnOfField(QStringLiteral("JFDJSM")))->Title.Caption,
              QStringLiteral("美术等第"));
    ds.SetRecNo(4); // the fourth has an award
    const QString xh = FieldText(ds, "XH");
    // The two parts are compared as one text: a P for 1210 and an E for 1220 must read "PE". The
    // order matters, so swapped columns would be noticed whenever the levels differ.
    EXPECT_EQ(FieldText(ds, "DD_BX") + FieldText(ds, "DD_XX"), Stored(xh, QStringLiteral("1210")) + Stored(xh, QStringLiteral("1220")));
    const int awards = gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JL WHERE XH = ? AND JLLXM = '04'"), {xh}).toInt();
    // Makes sure there is something to count, or the checks of the detail would pass on an empty
    // list.
    ASSERT_GT(awards, 0);
    // The count is shown as a text, so two awards read "2次"; a student without any reads "无", as
    // the first row shows below.
    EXPECT_EQ(FieldText(ds, "HJQK"), QStringLiteral("%1次").arg(awards));
    EXPECT_EQ(page->cdsDetail.RecordCount(), awards);
    EXPECT_EQ(page->lblDetail->text(), QStringLiteral("获奖情况(%1)").arg(FieldText(ds, "XM")));
    ds.SetRecNo(1);
    EXPECT_EQ(FieldText(ds, "HJQK"), QStringLiteral("无"));

    // The levels as the rules make them: the stored ones were derived the same way; the five
    // without module levels stay empty.
    QStringList before;
    // The list counts from 0 and the rows from 1, so row 4 stands at before[3], which the last
    // check uses.
    for (int row = 1; row <= 40; ++row)
        before << Level(ds, row);
    // All levels are cleared first, so a level found afterwards must come from the derivation and
    // cannot be left over.
    for (int row = 1; row <= 40; ++row) {
        ds.SetRecNo(row);
        ds.Edit();
        ds.FieldByName(QStringLiteral("JFDJSM"))->Clear();
        ds.Post();
    }
    // The replies are queued before the trigger because the questions come up inside the action.
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    page->actZdsc->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(messages.last(), QStringLiteral("操作成功！"));
    QStringList after;
    for (int row = 1; row <= 40; ++row)
        after << Level(ds, row);
    // Comparing whole lists also covers the rows that must stay empty, and shows a level that
    // landed on the wrong row.
    EXPECT_EQ(after, before);
    // The derivation changes the display alone; the evaluation rows change with the save that
    // follows.
    EXPECT_TRUE(page->IsModified());
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored(xh, QStringLiteral("1200")), before[3]);
}

// The first three cases open the same form class and differ by their selector and link, so they
// show that the item follows the link: 4100, 4200 or 4300.
INSTANTIATE_TEST_SUITE_P(Inquiry, EveryPage,
                         ::testing::Values(PageCase{{"TPjTjYjxxxSelectForm", "TPjTjsjManForm"}, 1441, "lblYJ", "4100", "TJSJCount"},
                                           PageCase{{"TPjTjShsjSelectForm", "TPjTjsjManForm"}, 1442, "lblSJ", "4200", "TJSJCount"},
                                           PageCase{{"TPjTjSqfwSelectForm", "TPjTjsjManForm"}, 1443, "lblFW", "4300", "TJSJCount"},
                                           PageCase{{"TPjTjsjZhSelectForm", "TPjTjsjZhManForm"}, 1444, "lblZH", "4000", "DD_SHSJ"}));

const QStringList kPhysics{"TPjLjwlSelectForm", "TPjLdjnManForm", "TPjLjwlzpManForm"};
const QStringList kTechnology{"TPjLjtySelectForm", "TPjLjtycpManForm", "TPjLjtyManForm"};

// Item 3510 is the one case marked as not evaluated, so there the first student must come up
// without a level as well.
INSTANTIATE_TEST_SUITE_P(Labour, EveryPage,
                         ::testing::Values(PageCase{kPhysics, 1431, "lblJN", "3120", "BNBH"}, PageCase{kPhysics, 1431, "lblZP", "3100", "DD_GC"},
                                           PageCase{{"TPjLjhxSelectForm", "TPjLdjnManForm"}, 1432, "lblHX", "3200", "BNBH"},
                                           PageCase{{"TPjLjxxSelectForm", "TPjLjxxManForm"}, 1434, "lblXX", "3400", "HJQK"},
                                           PageCase{kTechnology, 1435, "lblCP", "3510", "BNBH", false},
                                           PageCase{kTechnology, 1435, "lblRD", "3500", "HJQK"},
                                           PageCase{{"TPjLdjnZhSelectForm", "TPjLdjnZhManForm"}, 1436, "lblZH", "3000", "DD_HX"}));

TEST_F(EvaluationPages, SocialPracticeShowsItsRecordsTakesOnlyPOrEAndSavesUnderItsItem)
{
    auto* page = OpenLink<TPjTjsjManForm>({"TPjTjShsjSelectForm", "TPjTjsjManForm"}, QStringLiteral("社会实践测评"), 1442, "lblSJ");
    ASSERT_TRUE(page);
    ChooseNode(Class());
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_EQ(ds.RecordCount(), 40) << failures.join(u'\n').toStdString();
    ds.SetRecNo(2);
    const QString xh = FieldText(ds, "XH");
    // Counted from the records themselves, so the text in the grid and the length of the detail
    // are both held to the database.
    const int records = gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_ZHSJ_SHSJ WHERE XH = ?"), {xh}).toInt();
    ASSERT_GT(records, 0);
    EXPECT_EQ(FieldText(ds, "TJSJCount"), QStringLiteral("%1条").arg(records));
    EXPECT_EQ(page->cdsDetail.RecordCount(), records);
    // The detail must hold the records of the current student and not of the whole class.
    EXPECT_EQ(FieldText(page->cdsDetail, "XH"), xh);
    EXPECT_EQ(page->lblDetail->text(), QStringLiteral("详细记录(%1)").arg(FieldText(ds, "XM")));

    // A is not a level of the item: refused at save with the item's message, nothing sent.
    const QString before = Stored(xh, QStringLiteral("4200"));
    ds.Edit();
    ds.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(QStringLiteral("A"));
    // Post accepts the wrong level: the item's set is tested at the save and not while typing.
    ds.Post();
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0], protocol::WrongLevelText(*protocol::FindEvaluationItem(QStringLiteral("4200")), FieldText(ds, "XM")));
    EXPECT_EQ(Stored(xh, QStringLiteral("4200")), before);
    // A new student's level goes under this item.
    ds.Edit();
    // The first row gets its old level back, or the next save would be refused on it before the
    // new student is reached.
    ds.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(before);
    ds.Post();
    ds.SetRecNo(40);
    const QString added = FieldText(ds, "XH");
    // Shows that the student has no row yet, so the save below must add one and cannot merely
    // change one.
    ASSERT_EQ(Stored(added, QStringLiteral("4200")), QStringLiteral("<none>"));
    ds.Edit();
    // The small letter is meant: Validate rewrites it in the set's spelling, and the database must
    // then hold "P".
    ds.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(QStringLiteral("p"));
    ds.Post();
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored(added, QStringLiteral("4200")), QStringLiteral("P"));
}

TEST_F(EvaluationPages, TheProjectKeepsAStudentsRowWhileAnyOfItsSixLevelsIsSet)
{
    // Opened from the same selector as item 3500, but its levels lie in a table of their own, with
    // five part levels beside the final one.
    auto* page = OpenLink<TPjLjtycpManForm>(kTechnology, QStringLiteral("通用技术技能测评"), 1435, "lblCP");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->actBL, nullptr); // the project has no counts
    ChooseNode(Class());
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_EQ(ds.RecordCount(), 40) << failures.join(u'\n').toStdString();
    const auto stored = [this](const QString& xh) {
        const QList<QVariantList> rows =
            gateway->Db().Rows(QStringLiteral("SELECT JFDJSM, NR_FXWT, NR_ZDFA FROM XS_PJ_LDJN_TYJSCP WHERE XH = ?"), {xh});
        return rows.isEmpty() ? QStringLiteral("<none>") : rows[0][0].toString() + u'|' + rows[0][1].toString() + u'|' + rows[0][2].toString();
    };
    const auto set = [&](const char* field, const QString& level) {
        ds.Edit();
        // An empty level is set by Clear, so the field becomes null and is not left with an empty
        // text.
        if (level.isEmpty())
            ds.FieldByName(QLatin1String(field))->Clear();
        else
            ds.FieldByName(QLatin1String(field))->SetAsString(level);
        ds.Post();
    };
    ds.SetRecNo(1);
    const QString xh = FieldText(ds, "XH");
    // A part level outside N, M, 未达M is refused.
    set("NR_ZDFA", QStringLiteral("A"));
    ShortCut(Qt::Key_S);
    // The first save is refused for the part level; the later checks for a size of 1 mean that no
    // further save failed.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0], protocol::WrongLevelText(*protocol::FindEvaluationItem(QStringLiteral("3510")), FieldText(ds, "XM")));
    // One part level keeps a row, without a final level.
    set("NR_ZDFA", QString());
    set("NR_FXWT", QStringLiteral("M"));
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    EXPECT_EQ(stored(xh), QStringLiteral("|M|"));
    // All six cleared: the row goes.
    set("NR_FXWT", QString());
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    EXPECT_EQ(stored(xh), QStringLiteral("<none>"));
}

TEST_F(EvaluationPages, PhysicsTotalIsDerivedFromProcessAndSkills)
{
    auto* page = OpenLink<TPjLjwlzpManForm>(kPhysics, QStringLiteral("物理实验技能测评"), 1431, "lblZP");
    ASSERT_TRUE(page);
    ChooseNode(Class());
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_EQ(ds.RecordCount(), 40) << failures.join(u'\n').toStdString();
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    page->actZdsc->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    for (int row = 1; row <= 40; ++row) {
        ds.SetRecNo(row);
        // Both parts are read from the display, which is what the derivation works on.
        const QString gc = FieldText(ds, "DD_GC"), jn = FieldText(ds, "DD_JN");
        // P and P give P; P with E, or E with E, gives E; if one part is empty the level stays
        // empty. The expected level is worked out here from the parts, so the test does not lean
        // on stored levels.
        const QString expected = gc.isEmpty() || jn.isEmpty() ? QString() : gc == u'P' && jn == u'P' ? QStringLiteral("P") : QStringLiteral("E");
        EXPECT_EQ(FieldText(ds, "JFDJSM"), expected) << row << gc.toStdString() << jn.toStdString();
    }
}

// A save sends the changed rows only; every row shown afterwards carries the review flag it is
// stored with, the reviewed ones untouched by the save included. A page of each kind.
struct ReviewCase {
    QStringList Classes;
    int Node;
    const char* Link;
    // The table that holds the page's evaluation rows; the pages of this suite save into three
    // different ones.
    const char* Table;
    const char* Item;               // the condition on the table's rows of the page's item
    const char* FitnessNode = nullptr; // the item node the fitness page loads
};
class ReviewedRows : public EvaluationPages, public ::testing::WithParamInterface<ReviewCase> {};

TEST_P(ReviewedRows, ShowAsStoredAfterASave)
{
    const ReviewCase& c = GetParam();
    // The end of the query is shared by the reading of each student's flag below. Table and
    // condition come from the case, while year and student are bound.
    const QString rows = QStringLiteral("FROM %1 WHERE %2 AND XN = ?").arg(QLatin1String(c.Table), QLatin1String(c.Item));
    // The class's first two students reviewed, where the demo reviews none of the item.
    gateway->Db().Exec(QStringLiteral("UPDATE %1 SET SFSH = '是' WHERE %2 AND XN = ? AND XH IN (SELECT XH FROM XS_JBXX WHERE BJBH = ? "
                                      "ORDER BY BNBH, XH LIMIT 2)")
                           .arg(QLatin1String(c.Table), QLatin1String(c.Item)),
                       {kYear, kFirst});
    // The page is opened after the flags were written, so the class is loaded with them.
    auto* page = OpenLink<TPjManBaseForm>(c.Classes, QStringLiteral("综合素质评价"), c.Node, c.Link);
    ASSERT_TRUE(page);
    TNaviNode node = Class();
    // The fitness page loads one test item, so its node goes a level deeper than the class.
    if (c.FitnessNode) {
        node.Level = 3;
        node.Level3Code = QLatin1String(c.FitnessNode);
        node.Level3Name = QStringLiteral("1000米跑(男)");
    }
    ChooseNode(node);
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_GT(ds.RecordCount(), 0) << failures.join(u'\n').toStdString();
    // Shows that a reviewed row has reached the display; without one the test would prove nothing
    // about such rows.
    ASSERT_TRUE(ds.Locate(QStringLiteral("SFSH"), QStringLiteral("是")));
    // Another student's remark changed and saved.
    for (ds.First(); !ds.Eof(); ds.Next())
        if (FieldText(ds, "SFSH") == QStringLiteral("否") && !FieldText(ds, "JFDJSM").isEmpty())
            break;
    // The loop stops on the row it was looking for and leaves the cursor there; reaching the end
    // would mean there is no row to change.
    ASSERT_FALSE(ds.Eof());
    ds.Edit();
    // A change of the remark leaves the level and the flags alone, so the reviewed rows have no
    // part in this edit.
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("复查"));
    ds.Post();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->IsModified());
    int reviewed = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const QList<QVariantList> stored = gateway->Db().Rows(QStringLiteral("SELECT SFSH ") + rows + QStringLiteral(" AND XH = ?"),
                                                              {kYear, FieldText(ds, "XH")});
        // A student without a stored row must show no flag: MergeEvaluationRows clears the stamps
        // of a row without a level. For the others the flag shown must be the one in the table.
        EXPECT_EQ(FieldText(ds, "SFSH"), stored.isEmpty() ? QString() : stored[0][0].toString()) << FieldText(ds, "XM").toStdString();
        reviewed += FieldText(ds, "SFSH") == QStringLiteral("是");
    }
    // At least one reviewed row must still show as reviewed, or equal but lost flags on both sides
    // would pass.
    EXPECT_GT(reviewed, 0);
}

// The cases cover the three tables, with three items of the first, one kind of the second and one
// test item of the third. The last case alone names an item node.
INSTANTIATE_TEST_SUITE_P(
    EachKind, ReviewedRows,
    ::testing::Values(ReviewCase{kMusic, 1411, "lblBX", "XS_PJ_DD", "PJFLGZM = '1110'"},
                      ReviewCase{{"TPjLjhxSelectForm", "TPjLdjnManForm"}, 1432, "lblHX", "XS_PJ_DD", "PJFLGZM = '3200'"},
                      ReviewCase{{"TPjTjShsjSelectForm", "TPjTjsjManForm"}, 1442, "lblSJ", "XS_PJ_DD", "PJFLGZM = '4200'"},
                      ReviewCase{{"TPjKwhdSelectForm", "TPjKwhdManForm"}, 1421, "lblKW", "XS_PJ_YDJK", "YDJKM = '1'"},
                      ReviewCase{{"TPjTncsSelectForm", "TPjTncsManForm", "TPjTncsZhManForm"}, 1422, "lblCS1", "XS_PJ_YDJK_TNCS",
                                 "TNCSM = '01'", "010"}));

} // namespace

} // namespace evaluation_pages_tests
