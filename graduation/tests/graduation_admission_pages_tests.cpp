// The admission pages as the junior school and the bureau use them on the demo county: the
// choice of school and grade, admitting and taking back last year's primary graduates within the
// quota, the graduate search, class assignment, entry into the roll, and the bureau's review.
#include "graduation/tests/graduation_fixture.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "exchange/ImportCheckFrm.h"
#include "exchange/tests/import_fixture.h"
#include "exchange/tests/report_templates.h"
#include "graduation/ImportZsFrm.h"
#include "graduation/ZsFBMFrm.h"
#include "graduation/ZsLQMFrm.h"
#include "graduation/ZsLQNJFrm.h"
#include "graduation/ZsRKMFrm.h"
#include "graduation/ZsSearchFrm.h"
#include "graduation/ZsShBysMFrm.h"
#include "graduation/ZsShLqMFrm.h"
#include "graduation/ZsShNoFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/core/Store.h"
#include "shell/LinkSelectFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace graduation_admission_pages_tests {

using namespace managetest;

const QString kJunior = QString::fromLatin1(server::demo::kSchool2);
const QString kJuniorName = QString::fromUtf8(server::demo::kSchool2Name);

// Ticks the first n rows.
void Tick(TClientDataSet& ds, int n)
{
    int i = 0;
    // The loop also stops at the end of the dataset, so with fewer than n rows it ticks them all
    // and reports nothing; a test that needs n ticks must know that the rows exist.
    for (ds.First(); !ds.Eof() && i < n; ds.Next(), ++i) {
        ds.Edit();
        ds.FieldByName(QStringLiteral("SELECT"))->SetAsString(QStringLiteral("1"));
        ds.Post();
    }
}

// Walks the dataset from its first row and leaves the cursor at the end. Tick starts at the first
// row too, so the first n values name the rows that Tick(ds, n) ticked, as long as the order of
// the rows has not changed in between.
QStringList Column(TClientDataSet& ds, const char* field)
{
    QStringList values;
    for (ds.First(); !ds.Eof(); ds.Next())
        values << FieldText(ds, field);
    return values;
}

// Adds to GraduationTest the tree nodes the tests choose, the way to the admitting page and a
// direct look into XS_BYXX, so that a test can compare what a page lists with what is stored.
class Admission : public GraduationTest {
protected:
    // The first primary school of the county, as the admission's index tree offers it.
    static TNaviNode SourceSchool()
    {
        // Level 1 of this tree is the county and level 2 the school, whereas JuniorNode puts the
        // school at level 1.
        TNaviNode n;
        n.Level = 2;
        n.Level1Code = QString::fromLatin1(server::demo::kCounty);
        n.Level1Name = QStringLiteral("示范县");
        n.Level2Code = QString::fromLatin1(server::demo::kSchool1);
        n.Level2Name = QString::fromUtf8(server::demo::kSchool1Name);
        return n;
    }
    // At level 2 the tests pass a grade in code2 on the class assignment page and a class on the
    // entry page. The code doubles as the name, so a test that wants another name sets Level2Name
    // itself.
    static TNaviNode JuniorNode(int level, const QString& code2 = {}, const QString& grade = QStringLiteral("21"))
    {
        TNaviNode n;
        n.Level = level;
        n.Level1Code = kJunior;
        n.Level1Name = kJuniorName;
        n.Level2Code = code2;
        n.Level2Name = code2;
        n.GradeCode = grade;
        return n;
    }
    TZsLQManForm* OpenAdmitting()
    {
        SignIn(server::demo::kSchool2Admin);
        OpenAdmission();
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblBXRQ"), Qt::LeftButton);
        return Page<TZsLQManForm>(1);
    }
    QString Stored(const QString& xh, const char* column)
    {
        // Bound parameters stand for values only, so the column name is put into the text and xh
        // is bound. The order by XN descending puts the latest year first for a student with
        // several rows.
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT %1 FROM XS_BYXX WHERE XH = ? ORDER BY XN DESC").arg(QLatin1String(column)), {xh})
            .toString();
    }
};

TEST_F(Admission, ASchoolWithOneNewGradeGoesStraightToItsAdmissions)
{
    int dialogs = 0;
    // Counts each dialog it is handed and dismisses it. A count still at 0 after the page has
    // opened proves that neither school nor grade was asked for.
    drive = [&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    };
    auto* page = OpenAdmitting();
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(panel->ActivePageIndex, 1);
    EXPECT_EQ(page->ZSData.SchoolCode, kJunior);
    EXPECT_EQ(page->ZSData.GradeCode, QStringLiteral("21"));
    // The expected text is read from the configuration row of this school, grade and year, so the
    // check follows the demo data instead of a fixed number.
    EXPECT_EQ(page->lblMaxStu->text(),
              gateway->Db().Scalar(QStringLiteral("SELECT MaxStu FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = '21' AND XN = ?"), {kJunior, kYear}).toString());
    EXPECT_EQ(page->pgcZS->tabText(0), QStringLiteral("待审核本地新生(4)"));
    EXPECT_FALSE(page->actInsert->isEnabled()); // no source school yet
}

TEST_F(Admission, ABureauUserPicksTheSchoolBeforeItsGrades)
{
    SignIn(server::demo::kBureauAdmin);
    OpenAdmission();
    QStringList seen;
    // Presses OK once before a school is chosen, which must give a failure and keep the dialog
    // going, and again after the choice. The grade list is recorded on both sides of the choice:
    // first its count of 0, then the grade it offers.
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TZsLQNJForm&>(d);
        seen << QString::number(f.cobNJ->count());
        f.actOk->trigger(); // nothing chosen yet
        f.cobXX->setCurrentIndex(f.cobXX->findText(kJuniorName));
        // Called by hand after the index is set, because the grade read next depends on the choice
        // of school having been handled.
        f.cobXXSelect();
        seen << f.cobNJ->currentText();
        f.actOk->trigger();
        return f.result();
    };
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblWXRQ"), Qt::LeftButton);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("0"), QStringLiteral("初一")}));
    EXPECT_TRUE(failures.contains(QStringLiteral("请选择招生学校")));
    ASSERT_EQ(panel->ActivePageIndex, 1);
    EXPECT_FALSE(Page<TZsLQManForm>(1)->ZSData.IsLocal);
    // Keeps the seven characters of the caption and drops the count after them, so the check holds
    // for whatever number of students is waiting.
    EXPECT_EQ(Page<TZsLQManForm>(1)->pgcZS->tabText(0).left(7), QStringLiteral("待审核外地新生"));
}

TEST(AdmissionQuota, TheQuotaTextNamesEachKindOfSeniorSchool)
{
    struct Case {
        const char *grade, *maxStu, *maxZg, *text;
    };
    // For grade 21 the second number plays no part: "-1" with "5" still reads 无限制. For grade 31
    // each kind gets its own part, and a missing or -1 limit frees only that kind: "200" with an
    // empty maxZg gives 200(普高),职高无限制.
    for (const Case& c : {Case{"21", "", "", "无限制"}, Case{"21", "-1", "5", "无限制"}, Case{"21", "200", "", "200"},
                          Case{"31", "200", "", "200(普高),职高无限制"}, Case{"31", "-1", "40", "普高无限制,40(职高)"}})
        EXPECT_EQ(TZsLQManForm::QuotaText(QLatin1String(c.grade), QLatin1String(c.maxStu), QLatin1String(c.maxZg)), QString::fromUtf8(c.text))
            << c.grade << " " << c.maxStu << " " << c.maxZg;
}

TEST_F(Admission, AdmittedGraduatesMoveToThePendingListAndBack)
{
    auto* page = OpenAdmitting();
    ChooseNode(SourceSchool());
    ASSERT_TRUE(teqa::hasRows(page->cdsWLQ));
    // Both counts are taken before anything is ticked and serve twice: admitting must shift
    // exactly three from one list to the other, and taking back must restore both.
    const int free = page->cdsWLQ.RecordCount(), pending = page->cdsBXQ.RecordCount();
    EXPECT_EQ(page->pgcLQ->tabText(0), QStringLiteral("未被录取毕业生(%1)").arg(free));
    Tick(page->cdsWLQ, 3);
    // The numbers are saved before the action runs, because the admitted rows leave this list.
    const QStringList admitted = Column(page->cdsWLQ, "XH").mid(0, 3);
    answers = {QMessageBox::Yes};
    // Emptied so that entry 0 below is the confirmation question of this run and not a message
    // from opening the page.
    messages.clear();
    page->actInsert->trigger();
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("确实要将所选中的3名学生录取到"))) << messages.value(0).toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("已成功录取 3 位新生！")));
    EXPECT_EQ(page->cdsWLQ.RecordCount(), free - 3);
    EXPECT_EQ(page->cdsBXQ.RecordCount(), pending + 3);
    for (const QString& xh : admitted) {
        // The Review tests find the same column at 3311 after the bureau's approval and at 3322
        // after its refusal.
        EXPECT_EQ(Stored(xh, "ZSSPM"), QStringLiteral("3300")) << xh.toStdString();
        EXPECT_EQ(Stored(xh, "LQXXDM"), kJunior);
    }

    // Taken back, they are free again.
    for (page->cdsBXQ.First(); !page->cdsBXQ.Eof(); page->cdsBXQ.Next())
        if (admitted.contains(FieldText(page->cdsBXQ, "XH"))) {
            // The pending list held other students before this run, so the three are picked by
            // their XH; Tick would take whichever rows stand first.
            page->cdsBXQ.Edit();
            page->cdsBXQ.FieldByName(QStringLiteral("SELECT"))->SetAsString(QStringLiteral("1"));
            page->cdsBXQ.Post();
        }
    answers = {QMessageBox::Yes};
    page->actDelete->trigger();
    EXPECT_TRUE(messages.contains(QStringLiteral("已成功取消 3 位新生的录取！")));
    EXPECT_EQ(page->cdsWLQ.RecordCount(), free);
    EXPECT_EQ(page->cdsBXQ.RecordCount(), pending);
    // Taking back keeps the graduate's row in XS_BYXX and sets its flag to 否; the row is not
    // deleted.
    EXPECT_EQ(Stored(admitted.first(), "SFLQ"), QStringLiteral("否"));
}

// The admission list's import says how its graduates are found, on its parameter page.
TEST_F(Admission, TheImportExplainsHowItFindsTheGraduates)
{
    auto* page = OpenAdmitting();
    // A county alone (its schools unread while its server is out of reach) already takes a list.
    TNaviNode county = SourceSchool();
    // SourceSchool returns a fresh node on each call, so turning this copy into a county node
    // leaves the later call with the full school.
    county.Level = 1;
    county.Level2Code.clear();
    county.Level2Name.clear();
    ChooseNode(county);
    EXPECT_TRUE(page->actImport->isEnabled());
    ChooseNode(SourceSchool());
    ASSERT_TRUE(page->actImport->isEnabled());
    QString group, explanation;
    drive = [&](QDialog& d) {
        if (auto* wizard = dynamic_cast<TImportZsForm*>(&d)) {
            group = wizard->grbSearchKey->title();
            // isVisibleTo tells whether the label would show together with its wizard, even while
            // the wizard itself is not on the screen. A hidden label yields an empty text and so
            // fails the comparison below.
            explanation = wizard->lbl4->isVisibleTo(wizard) ? wizard->lbl4->text() : QString();
        }
        // Rejecting the wizard ends the run before anything is imported; its texts were copied out
        // first because the checks run after the dialog has ended.
        return int(QDialog::Rejected);
    };
    page->actImport->trigger();
    EXPECT_EQ(group, QStringLiteral("选择毕业生查找方式"));
    EXPECT_EQ(explanation, QStringLiteral("请在下面选择查找毕业生的字段。为避免重名，请尽可能选用学籍主号等具有唯一性的字段。另外您所选择的字段在原始Excel文件"
                                          "必须存在，并且准确无误，以避免因在数据库中无法检索到学生而无法导入。"));
}

TEST_F(Admission, AFullGradeAdmitsNobody)
{
    auto* page = OpenAdmitting();
    ChooseNode(SourceSchool());
    const int pending = page->cdsBXQ.RecordCount();
    // Two places left for three graduates.
    const int counted = gateway->Db()
                            .Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE LQXXDM = ? AND SFLQ = '是' AND ZSSPM NOT LIKE '%22%'"), {kJunior})
                            .toInt();
    // With 10 students counted the limit becomes 12, and three more would make 13. The count
    // leaves out rows whose ZSSPM contains 22, such as the 3322 of a refusal. The page is already
    // open, so the expected failure needs the limit to be read after this update.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX_CONFIG_ZS SET MaxStu = ? WHERE XXDM = ?"), {counted + 2, kJunior});
    Tick(page->cdsWLQ, 3);
    answers = {QMessageBox::Yes};
    page->actInsert->trigger();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("最大招生人数"))) << failures.first().toStdString();
    // The run is refused as a whole: the two students who would still fit are not admitted either.
    EXPECT_EQ(page->cdsBXQ.RecordCount(), pending);
}

TEST_F(Admission, RefusedAdmissionsAreDeletedFromTheirTab)
{
    auto* page = OpenAdmitting();
    page->pgcZS->setCurrentIndex(1);
    ASSERT_EQ(page->cdsSHNO.RecordCount(), 2);
    EXPECT_EQ(page->pgcZS->tabText(1), QStringLiteral("审核未通过(2)"));
    // Ticks the rows through the page's own action rather than Tick; both must be covered, since
    // the list has to be empty after the deletion.
    page->actSelectSHNO->trigger();
    answers = {QMessageBox::Yes};
    page->actDelSHNO->trigger();
    EXPECT_EQ(page->cdsSHNO.RecordCount(), 0);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST(AdmissionSearch, TheConditionQuotesTheTypedValue)
{
    struct Case {
        const char *field, *value, *school;
        bool fuzzy;
        const char* condition;
    };
    // A quote inside the value is doubled and so stays part of the text: O'Neil becomes 'O''Neil'.
    // The fuzzy flag only adds a % on each side, and an exact search uses LIKE as well. An empty
    // school leaves out the XXDM part. The comparison is literal, so the blanks at the end and
    // before AND count too.
    for (const Case& c : {Case{"XM", "张", "", true, "XM LIKE '%张%' AND XN='2023/2024' "},
                          Case{"XM", "张", "", false, "XM LIKE '张' AND XN='2023/2024' "},
                          Case{"SFZ", "4701", "201001", true, "SFZ LIKE '%4701%' AND XN='2023/2024'  AND XXDM='201001' "},
                          Case{"XM", "O'Neil", "", false, "XM LIKE 'O''Neil' AND XN='2023/2024' "},
                          Case{"XM", "' OR 1=1 --", "", false, "XM LIKE ''' OR 1=1 --' AND XN='2023/2024' "}})
        EXPECT_EQ(TZsSearchForm::Condition(QLatin1String(c.field), QString::fromUtf8(c.value), QStringLiteral("2023/2024"),
                                           QLatin1String(c.school), c.fuzzy),
                  QString::fromUtf8(c.condition))
            << c.value;
}

TEST_F(Admission, AFoundGraduateReplacesTheFreeList)
{
    auto* page = OpenAdmitting();
    ChooseNode(SourceSchool());
    page->cdsWLQ.Last();
    // Both values are copied before the search, which replaces the rows of this list.
    const QString name = FieldText(page->cdsWLQ, "XM"), xh = FieldText(page->cdsWLQ, "XH");
    QStringList searched;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TZsSearchForm&>(d);
        // The flag is recorded as "0" or "1"; the test expects "0", a disabled cobBYXN.
        searched << QString::number(f.cobBYXN->isEnabled());
        f.ckbMode->setChecked(false);
        // A quote inside the name is a character of the name, not the end of the text.
        f.cedtXM->setText(name + QStringLiteral("' OR '1'='1"));
        // This first search finds nobody and must leave exactly one failure, with the dialog still
        // open for the second search.
        f.actSearch->trigger();
        f.cedtXM->setText(name);
        f.actSearch->trigger();
        f.actOk->trigger();
        return f.result();
    };
    page->actSearch->trigger();
    EXPECT_EQ(searched, QStringList{QStringLiteral("0")});
    EXPECT_EQ(failures, QStringList{QStringLiteral("查找失败! 请检查查找条件是否正确。")});
    EXPECT_EQ(page->pgcLQ->currentIndex(), 0);
    EXPECT_TRUE(Column(page->cdsWLQ, "XH").contains(xh));
    const QStringList names = Column(page->cdsWLQ, "XM");
    // Several graduates may share the name, so the number of rows is left open; the two counts
    // agree only if each row found bears exactly this name.
    EXPECT_EQ(names.count(name), names.size());
}

// A graduate another school admitted, found by his name, puts the result on the admitted tab,
// where nothing is admitted again.
TEST_F(Admission, AFoundAdmittedGraduateLandsOnTheAdmittedTab)
{
    auto* page = OpenAdmitting();
    ChooseNode(SourceSchool());
    // Looks for an admitted graduate whose name occurs once in XS_JBXX, so that the search by name
    // can yield one row only. MIN makes the choice repeatable; without a match it gives NULL,
    // which becomes the empty text caught by the next assertion.
    const QString name = gateway->Db()
                             .Scalar(QStringLiteral("SELECT MIN(s.XM) FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE b.SFLQ = '是' "
                                                    "AND b.XDM = '1' AND b.XN = '2023/2024' AND (SELECT COUNT(*) FROM XS_JBXX o WHERE o.XM = s.XM) = 1"))
                             .toString();
    ASSERT_FALSE(name.isEmpty());
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TZsSearchForm&>(d);
        f.ckbMode->setChecked(false);
        f.cedtXM->setText(name);
        f.actSearch->trigger();
        f.actOk->trigger();
        return f.result();
    };
    page->actSearch->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(page->pgcLQ->currentIndex(), 1);
    EXPECT_EQ(Column(page->cdsYLQ, "XM"), QStringList{name});
    EXPECT_FALSE(page->actInsert->isEnabled());
}

TEST_F(Admission, ClassAssignmentMovesTheTickedStudentsBothWays)
{
    SignIn(server::demo::kSchool2Admin);
    OpenAdmission();
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblQX"), Qt::LeftButton);
    auto* page = Page<TZsFBManForm>(2);
    TNaviNode grade = JuniorNode(2, QStringLiteral("21"));
    // JuniorNode has set the name to the code "21"; the node gets the grade's name instead.
    grade.Level2Name = QStringLiteral("初一");
    ChooseNode(grade);
    ASSERT_EQ(page->cdsWFB.RecordCount(), 7); // 6 of ours, one of the neighbour county's
    Tick(page->cdsWFB, 2);
    EXPECT_FALSE(page->actInsert->isEnabled()); // no class chosen
    page->cobBJ->setCurrentIndex(0);
    page->cobBJSelect();
    // Read after the class is chosen, since the list of assigned students belongs to that class,
    // and before the insert, so that it can serve as the base for the counts below.
    const int inClass = page->cdsYFB.RecordCount();
    const QStringList moved = Column(page->cdsWFB, "XH").mid(0, 2);
    page->actInsert->trigger();
    EXPECT_EQ(page->cdsWFB.RecordCount(), 5);
    EXPECT_EQ(page->cdsYFB.RecordCount(), inClass + 2);
    EXPECT_EQ(FieldText(page->cdsYFB, "XH"), moved.last()); // stands on the last one assigned
    // The markers are filled by their number and not by their place: the current row goes to %1
    // and the total to %2. With five students and the cursor on the fourth, the text is 共5人，当前第4.
    EXPECT_EQ(page->lblYFBCount->text(), QStringLiteral("共%2人，当前第%1").arg(page->cdsYFB.RecNo()).arg(inClass + 2));
    EXPECT_EQ(Stored(moved.first(), "LQBJMC"), page->cobBJ->currentText());

    for (page->cdsYFB.First(); !page->cdsYFB.Eof(); page->cdsYFB.Next())
        if (moved.contains(FieldText(page->cdsYFB, "XH"))) {
            // The class may hold other students besides the two just moved, so the rows to take
            // out are matched by XH.
            page->cdsYFB.Edit();
            page->cdsYFB.FieldByName(QStringLiteral("SELECT"))->SetAsString(QStringLiteral("1"));
            page->cdsYFB.Post();
        }
    page->actDelete->trigger();
    EXPECT_EQ(page->cdsWFB.RecordCount(), 7);
    // A null QString equals an empty one, so this accepts a column that is NULL as well as one
    // holding an empty text.
    EXPECT_EQ(Stored(moved.first(), "LQBJMC"), QString());
}

TEST_F(Admission, AGradeWithoutUnassignedStudentsKeepsThePreviousNode)
{
    SignIn(server::demo::kSchool2Admin);
    OpenAdmission();
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblQX"), Qt::LeftButton);
    // Writes a class into each row of this school with ZSSPM 3311 or 1111, so that no unassigned
    // student is left. It has to run before the grade is chosen, because that choice brings the
    // failure.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_BYXX SET LQBJBH = 'X', LQBJMC = 'X' WHERE LQXXDM = ? AND ZSSPM IN ('3311', '1111')"), {kJunior});
    // Chosen first so that there is a previous node to keep: after the grade is turned down, the
    // last entry of selected must still be this one at level 1.
    ChooseNode(JuniorNode(1));
    ChooseNode(JuniorNode(2, QStringLiteral("21")));
    EXPECT_EQ(failures, QStringList{QStringLiteral("不存在未分班学生！可能已录取的学生未通过审核或您已全部分班。")});
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_EQ(selected.last().Level, 1);
}

TEST_F(Admission, EntryPutsTheClassStudentsIntoTheRollOnce)
{
    // Picks a class with students still to be entered and skips classes holding anyone whose BYSXM
    // and LQSXM differ, which is why the message below can expect 0 个外地生. The inner IS NOT NULL is
    // needed: a single NULL in the subquery would keep NOT IN from ever being true, and no class
    // would be found.
    const QString klass =
        gateway->Db()
            .Scalar(QStringLiteral("SELECT LQBJBH FROM XS_BYXX WHERE LQXXDM = ? AND SFRK = '否' AND LQBJBH IS NOT NULL AND LQBJBH NOT IN "
                                   "(SELECT LQBJBH FROM XS_BYXX WHERE BYSXM <> LQSXM AND LQBJBH IS NOT NULL) ORDER BY LQBJBH"),
                    {kJunior})
            .toString();
    ASSERT_FALSE(klass.isEmpty());
    SignIn(server::demo::kSchool2Admin);
    OpenAdmission();
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblXSRK"), Qt::LeftButton);
    auto* page = Page<TZsRKManForm>(3);
    ChooseNode(JuniorNode(2, klass));
    ASSERT_TRUE(teqa::hasRows(page->cdsXsZsRK));
    // Counted before the run, and only where SFRK is 否: the class may include students entered
    // earlier, and the message reports the newly entered ones alone.
    int waiting = 0;
    for (page->cdsXsZsRK.First(); !page->cdsXsZsRK.Eof(); page->cdsXsZsRK.Next())
        waiting += FieldText(page->cdsXsZsRK, "SFRK") == QStringLiteral("否");
    page->actSelectAll->trigger();
    answers = {QMessageBox::Yes};
    page->actInsert->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("入库完成！\r\n\r\n已成功将 %1 个(其中 0 个外地生)").arg(waiting)))
        << messages.last().toStdString();
    for (page->cdsXsZsRK.First(); !page->cdsXsZsRK.Eof(); page->cdsXsZsRK.Next()) {
        EXPECT_EQ(FieldText(page->cdsXsZsRK, "SFRK"), QStringLiteral("是"));
        EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {FieldText(page->cdsXsZsRK, "XH")}).toString(),
                  QStringLiteral("01"));
    }
    // Everyone ticked is in the roll now.
    page->actSelectAll->trigger();
    page->actInsert->trigger();
    // failures was empty after the first run, so this single entry comes from the second one,
    // which finds nobody left to enter.
    EXPECT_EQ(failures, QStringList{QStringLiteral("您所选的%1所有学生都已入库").arg(klass)});
}

// The new students' name-list check finds each student by its keys and compares only 年级, 户籍省县,
// 户口类别 and 户籍备注: a sheet of the records as they stand lists no mismatch.
TEST_F(Admission, TheNameListCheckComparesOnlyItsFourFields)
{
    TReportTemplates templates;
    QTemporaryDir files;
    const QString klass =
        gateway->Db()
            .Scalar(QStringLiteral("SELECT LQBJBH FROM XS_BYXX WHERE LQXXDM = ? AND LQBJBH IS NOT NULL ORDER BY LQBJBH"), {kJunior})
            .toString();
    // Two classes are in play: klass is the node chosen on the entry page, while roll is a class
    // of students with XSZT 01, from which the sheet is filled and which is ticked in the wizard.
    const QString roll = gateway->Db()
                             .Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01'"), {kJunior})
                             .toString();
    ASSERT_FALSE(klass.isEmpty());
    // Students whose names are theirs alone in the school: 姓名, 年级, 户籍省县, 户口类别, 户籍备注.
    QList<QStringList> sheet;
    // The sheet names its students by 姓名, so a name used twice in the school would be ambiguous.
    // The left joins keep a student who has no matching code; his cell is then empty. The columns
    // are selected in the order of the titles checked below.
    for (const QVariantList& r : gateway->Db().Rows(
             QStringLiteral("SELECT s.XM, nj.NJSM, hk.SXSM, hklb.HKLBSM, s.HKBZ FROM XS_JBXX s LEFT JOIN MB_NJ nj ON nj.NJM = s.NJM "
                            "LEFT JOIN MB_SX hk ON hk.SXM = s.HKSXM LEFT JOIN MB_HKLB hklb ON hklb.HKLBM = s.HKLBM "
                            "WHERE s.BJBH = ? AND s.XSZT = '01' AND (SELECT COUNT(*) FROM XS_JBXX t WHERE t.XXDM = s.XXDM AND t.XM = s.XM) = 1 "
                            "ORDER BY s.XH LIMIT 3"),
             {roll})) {
        QStringList row;
        for (const QVariant& v : r)
            row << v.toString();
        sheet << row;
    }
    // The check below expects three students found, so a shorter sheet ends the test here.
    ASSERT_EQ(sheet.size(), 3);
    const QString path = importtest::WriteWorkbook(files.filePath(QStringLiteral("list.xlsx")), sheet);

    SignIn(server::demo::kSchool2Admin);
    OpenAdmission();
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblXSRK"), Qt::LeftButton);
    auto* page = Page<TZsRKManForm>(3);
    ChooseNode(JuniorNode(2, klass));
    ASSERT_TRUE(page->actXSMDHD->isEnabled());
    QStringList titles;
    // Both start at -1, a value no check accepts, so a hook that never reached the wizard cannot
    // pass for a clean comparison.
    int found = -1, mismatches = -1;
    drive = [&](QDialog& d) {
        auto* check = dynamic_cast<TImportCheckForm*>(&d);
        if (!check)
            return int(QDialog::Rejected);
        check->cobXX->setCurrentIndex(check->cobXX->findData(kJunior));
        check->cobXXSelect();
        // Each class is set one way or the other, so the result does not depend on what the wizard
        // ticks by itself; the class code is compared with the item's Qt::UserRole data.
        for (int i = 0; i < check->lvClass->count(); ++i)
            check->lvClass->item(i)->setCheckState(check->lvClass->item(i)->data(Qt::UserRole) == roll ? Qt::Checked : Qt::Unchecked);
        answers = {QMessageBox::Yes};
        importtest::RunWizard(*check, path);
        // The titles stand in row 3 of the template from column 1 on, and the first empty cell
        // ends them. Comparing the whole list also shows that no further field is offered.
        for (int c = 1; !check->Template.Cell(3, c).isEmpty(); ++c)
            titles << check->Template.Cell(3, c);
        found = check->cdsSuc->Active() && !check->cdsSuc->IsEmpty() ? check->cdsSuc->FieldByName(QStringLiteral("Count"))->AsInteger() : 0;
        // A list of errors that was never opened gives -1 rather than 0, so the expected 0 means
        // the list was there and had no rows.
        mismatches = check->cdsError->Active() ? check->cdsError->RecordCount() : -1;
        return int(QDialog::Rejected);
    };
    page->actXSMDHD->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("*姓名"), QStringLiteral("年级"), QStringLiteral("户籍省县"), QStringLiteral("户口类别"),
                                   QStringLiteral("户籍备注")}));
    EXPECT_EQ(found, 3);
    EXPECT_EQ(mismatches, 0);
}

// Reaches the pages from the bureau's side, signed in as kBureauUser and through the review links,
// and keeps the nodes and Stored of Admission.
class Review : public Admission {
protected:
    TZsShLqManForm* OpenFirstGradeReview()
    {
        SignIn(server::demo::kBureauUser);
        OpenReview();
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblLqCZ"), Qt::LeftButton);
        auto* page = Page<TZsShLqManForm>(3);
        ChooseNode(JuniorNode(1));
        return page;
    }
};

TEST_F(Review, TheBureauApprovesAndRefusesWithOneReasonForAll)
{
    auto* page = OpenFirstGradeReview();
    // Bound by reference, so the counts below follow the page's own list as students leave it.
    TClientDataSet& pending = page->Lists[TZsShLqManForm::LocalDSH];
    ASSERT_EQ(pending.RecordCount(), 4);
    Tick(pending, 1);
    // Read while the student is still pending; the approval takes him off this list.
    const QString approved = Column(pending, "XH").first();
    answers = {QMessageBox::Yes};
    page->actInsert->trigger();
    EXPECT_TRUE(messages.contains(QStringLiteral("操作成功！")));
    EXPECT_EQ(Stored(approved, "ZSSPM"), QStringLiteral("3311"));
    ASSERT_EQ(pending.RecordCount(), 3);

    int asked = 0;
    // Each of these characters is one UTF-16 unit, so left(100) further down equals what CutReason
    // keeps.
    const QString reason = QString(120, QChar(0x6237)); // longer than the stored reason
    drive = [&](QDialog& d) {
        ++asked;
        auto& f = dynamic_cast<TZsShNoForm&>(d);
        f.memoReason->setPlainText(reason);
        // The ticked box makes the first answer serve the second student too: two are refused, yet
        // asked must stay at 1.
        f.ckbSame->setChecked(true);
        f.actOk->trigger();
        return f.result();
    };
    Tick(pending, 2);
    const QStringList refused = Column(pending, "XH").mid(0, 2);
    answers = {QMessageBox::Yes};
    page->actDelete->trigger();
    EXPECT_EQ(asked, 1);
    for (const QString& xh : refused) {
        EXPECT_EQ(Stored(xh, "ZSSPM"), QStringLiteral("3322"));
        EXPECT_EQ(Stored(xh, "SPBZ"), reason.left(100));
    }
    // Of the four pending at the start, one was approved and two were refused.
    EXPECT_EQ(pending.RecordCount(), 1);
}

TEST_F(Review, TakingBackAnEntryReturnsTheStudentToHisGraduation)
{
    auto* page = OpenFirstGradeReview();
    page->pgcLocal->setCurrentIndex(1);
    TClientDataSet& approved = page->Lists[TZsShLqManForm::LocalYSH];
    ASSERT_TRUE(teqa::hasRows(approved));
    QString entered;
    // Stops after the first entered student, but Next still runs once after the match, so the
    // cursor has left the ticked row when the loop ends.
    for (approved.First(); !approved.Eof() && entered.isEmpty(); approved.Next())
        if (FieldText(approved, "SFRK") == QStringLiteral("是")) {
            entered = FieldText(approved, "XH");
            approved.Edit();
            approved.FieldByName(QStringLiteral("SELECT"))->SetAsString(QStringLiteral("1"));
            approved.Post();
        }
    ASSERT_FALSE(entered.isEmpty());
    // Refusing skips an entered student; only taking the entry back frees him.
    answers = {QMessageBox::Yes};
    page->actDelete->trigger();
    EXPECT_EQ(Stored(entered, "ZSSPM"), QStringLiteral("3311"));
    // Found and ticked anew, so that the next action works on this student whatever the refusal
    // left of the tick and the cursor.
    approved.Locate(QStringLiteral("XH"), entered);
    approved.Edit();
    approved.FieldByName(QStringLiteral("SELECT"))->SetAsString(QStringLiteral("1"));
    approved.Post();
    answers = {QMessageBox::Yes};
    page->actCancel2->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Entry into the roll gives this column 01, as the entry test checks; taking the entry back
    // leaves the student's record in place with 98.
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {entered}).toString(), QStringLiteral("98"));
}

TEST_F(Review, TheGraduatesOfASchoolAreSortedByWhereTheyStudy)
{
    SignIn(server::demo::kBureauUser);
    OpenReview();
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblLocalXX"), Qt::LeftButton);
    auto* page = Page<TZsShBys2ManForm>(2);
    // The link lblLocalXX carries Stage("1") in kAdmissionReviewSelector, so this shows that the
    // value set before opening reaches the page.
    EXPECT_EQ(page->ZSData.StageKind, QStringLiteral("1"));
    TNaviNode school = SchoolNode();
    ChooseNode(school);
    const int notAdmitted = page->Lists[0]->RecordCount();
    EXPECT_GT(notAdmitted, 0);
    page->pgcMain->setCurrentIndex(1);
    // Takes a graduate admitted by the junior school straight from the table; he must be on the
    // second list and missing from the first, so the two lists do not overlap for him.
    const QString admitted =
        gateway->Db().Scalar(QStringLiteral("SELECT XH FROM XS_BYXX WHERE LQXXDM = ? AND SFLQ = '是' ORDER BY XH"), {kJunior}).toString();
    EXPECT_TRUE(Column(*page->Lists[1], "XH").contains(admitted));
    EXPECT_FALSE(Column(*page->Lists[0], "XH").contains(admitted));
}

TEST(AdmissionReason, TheReasonIsCutAtAHundredWholeCharacters)
{
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character of two UTF-16 units
    EXPECT_EQ(CutReason(QString(150, u'a')), QString(100, u'a'));
    // A cut after 100 units would keep only the first half of the first face. Counted by
    // characters, that face is the hundredth and stays whole, and the second one is dropped.
    EXPECT_EQ(CutReason(QString(99, QChar(0x6237)) + face + face), QString(99, QChar(0x6237)) + face);
    EXPECT_EQ(CutReason(QStringLiteral("不同意")), QStringLiteral("不同意"));
}

} // namespace graduation_admission_pages_tests
