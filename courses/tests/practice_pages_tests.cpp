// The comprehensive practice driven as its users would against the demo county's server
// in-process: a reviewed student's records locked, a record copied to classmates, the year's
// credits recognised by the teacher and reviewed by the academic office.
#include "courses/tests/courses_fixture.h"

#include "core/DataUtils.h"
#include "courses/XsZhsjMFrm.h"
#include "courses/XsZhsjRdMFrm.h"
#include "courses/XsZhsjSFrm.h"
#include "exchange/SelectMoreFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridPickList.h"
#include "core/widgets/CcEdit.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace practice_pages_tests {

using namespace managetest;

namespace {

const QString kSenior = QString::fromLatin1(server::demo::kSchool3);
const QString kMaths = QStringLiteral("20233201"); // the demo teacher's class
// Page<T>(n) in the tests picks a form by its place in the list given to OpenFunction, so the
// order here is part of the tests: 0 is the selector, 1 the records page, 2 the recognition page.
const QStringList kResearchPages{"TXsZhsjSelectForm", "TXsYjxxxManForm", "TXsZhsjRdManForm"};

// Fixture for the tests below. Each signs in through Open, picks a class or student with
// ChooseNode, acts on the page and then compares the page's datasets with rows read straight from
// the gateway's database. Rows a test puts into the database itself go in before ChooseNode, so
// that the page finds them when it loads the class.
class PracticePages : public CoursesTest {
protected:
    // Signs in, opens the function and clicks a link on its selector, which brings up one of the
    // other pages. A missing link ends only this helper, not the calling test, so several tests
    // check ActivePageIndex afterwards.
    void Open(const char* account, const QStringList& pages, const QString& caption, int node, const char* link)
    {
        SignIn(account);
        OpenFunction(pages, caption, node);
        QLabel* label = Page<TLinkSelectForm>(0)->Link(link);
        ASSERT_TRUE(label) << link;
        QTest::mouseClick(label, Qt::LeftButton);
    }
    // Builds the tree node of a class in the demo senior school. Only the class code varies; grade
    // and class names are fixed. For a single student the caller sets Level to 3 and puts the
    // student's number in Level3Code.
    static TNaviNode ClassOf(const QString& bjbh)
    {
        TNaviNode n = ClassNode(bjbh, QStringLiteral("32"));
        n.Level1Code = kSenior;
        n.Level1Name = QString::fromUtf8(server::demo::kSchool3Name);
        n.ClassKindCode = QStringLiteral("01");
        n.Level2Name = QStringLiteral("高二(1)班");
        return n;
    }
    // Numbers of the class's students with status '01', by number in class and then by student
    // number. The tests speak of pupils[0], pupils[1] and so on by this order, and one compares
    // the whole list with the order of a dialog, so the sorting matters.
    QStringList Students(const QString& bjbh)
    {
        QStringList xh;
        for (const QVariantList& r : gateway->Db().Rows(
                 QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH"), {bjbh}))
            xh << r[0].toString();
        return xh;
    }
    // Stores a credit of 3 for the current year and term that already counts as reviewed (SFSH is
    // 是), with no recogniser or reviewer named. The row's id is made from the student number
    // alone, whatever the kind, so call it once per student.
    void Review(const QString& xh, const char* kind)
    {
        gateway->Db().Exec(QStringLiteral("INSERT INTO XS_ZHSJ_XF (XH, TJSJM, XFLXM, XF, SFSH, XN, XQ, GUID_ID) VALUES (?, ?, '6', '3', '是', ?, ?, ?)"),
                           {xh, QLatin1String(kind), kYear, kTerm, QStringLiteral("XF-") + xh});
    }
    // The student's credits of kind '1' for the current year, whatever the term; the list is empty
    // when nothing has been stored. Callers read the columns by position: 0 credit, 1 recogniser,
    // 2 reviewed or not, 3 reviewer.
    QList<QVariantList> Stored(const QString& xh)
    {
        return gateway->Db().Rows(QStringLiteral("SELECT XF, RDUser, SFSH, SHUser FROM XS_ZHSJ_XF WHERE XH = ? AND TJSJM = '1' AND XN = ?"),
                                  {xh, kYear});
    }
    int Count(const QString& sql, const QVariantList& binds) { return gateway->Db().Scalar(sql, binds).toInt(); }
    void ExpectDaysTakeDigitsOnly(const char* AForm, const char* ACaption, int ANode, const char* AEdit);
};

// One way to reach a credit grid, as Open needs it, together with the highest credit that grid may
// offer.
struct CreditCase {
    const char* Caption;
    int Node;
    const char* Link;
    // Inclusive: 15 stands for the sixteen choices 0 to 15.
    int Highest;
};

// Checks the grid's pick list and the batch menu against the same range, so the two cannot drift
// apart. With Highest 2 the list must read 0, 1, 2 and the menu hold three actions. The review
// page is passed in as this form type too.
void ExpectCreditChoices(TXsZhsjRdManForm* page, const CreditCase& c)
{
    QStringList credits;
    for (int v = 0; v <= c.Highest; ++v)
        credits << QString::number(v);
    EXPECT_EQ(PickList(page->dbgResult, QStringLiteral("XF")), credits) << c.Caption << " " << c.Link;
    EXPECT_EQ(page->MenuXF->actions().size(), c.Highest + 1) << c.Link;
    // The frozen count says how many columns stay put but not which, so the first two are checked
    // by field name as well.
    EXPECT_EQ(page->dbgResult->FrozenCols(), 2);
    EXPECT_EQ(page->dbgResult->Column(0)->FieldName, QStringLiteral("BNBH"));
    EXPECT_EQ(page->dbgResult->Column(1)->FieldName, QStringLiteral("XM"));
}

// Enter goes down the grid and stays on the last row, adding none.
void ExpectEnterGoesDown(TDBGridEh* grid, TClientDataSet& rows)
{
    const int count = rows.RecordCount();
    // With a single row the first step down would have nowhere to go and the check on row 2 would
    // mean nothing.
    ASSERT_GE(count, 2);
    rows.First();
    QTest::keyClick(grid, Qt::Key_Return);
    // RecNo counts from 1, so one step from the first row gives 2.
    EXPECT_EQ(rows.RecNo(), 2);
    rows.Last();
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(rows.RecNo(), count);
    // Staying on the last row number is not enough: the count shows that Enter did not append an
    // empty row.
    EXPECT_EQ(rows.RecordCount(), count);
}

// Community service stands for the kinds here: the selector's texts must name it, and the
// recognition page opened from there must have taken over its number, caption and range of
// credits.
TEST_F(PracticePages, EachKindsSelectorNamesItsKindAndHandsItOn)
{
    SignIn(server::demo::kSchool3User);
    OpenFunction({"TXsZhsjSelectForm", "TXsSqfwManForm", "TXsZhsjRdManForm"}, QStringLiteral("社区服务"), 202);
    auto* selector = Page<TLinkSelectForm>(0);
    EXPECT_EQ(selector->Link("lblDJ")->text(), QStringLiteral("社区服务登记"));
    EXPECT_EQ(selector->Link("lblRD")->text(), QStringLiteral("社区服务学分认定"));
    // Only the opening words are compared, so the conditions that follow may be reworded without
    // breaking the test.
    EXPECT_TRUE(selector->findChild<QLabel*>(QStringLiteral("lblRDExplain"))->text().startsWith(QStringLiteral("社区服务学分认定条件")));
    QTest::mouseClick(selector->Link("lblRD"), Qt::LeftButton);
    auto* page = Page<TXsZhsjRdManForm>(2);
    EXPECT_EQ(page->ZHSJData.KindNo, 3);
    EXPECT_EQ(page->ZHSJData.Caption, kYear + QStringLiteral("学年社区服务学分认定"));
    EXPECT_EQ(page->MenuXF->actions().size(), 3) << "0 to 2";
    EXPECT_TRUE(page->UsesIndex) << "its classes are chosen in the index";
}

// Three steps on one page: a refused change, a copy to classmates and a new record. The failures
// list is never emptied in between, so its size runs on: 1 after the refused save, 2 after the
// empty selection, and still 2 at the end.
TEST_F(PracticePages, AReviewedStudentsRecordsAreLockedAndARecordIsCopiedToClassmates)
{
    const QStringList pupils = Students(kMaths);
    ASSERT_GE(pupils.size(), 4);
    // Done before the page is opened, so that the lock is already in the database when the class
    // is loaded.
    Review(pupils[0], "1");
    Open(server::demo::kSchool3User, kResearchPages, QStringLiteral("研究性学习"), 201, "lblDJ");
    auto* page = Page<TXsYjxxxManForm>(1);
    ASSERT_EQ(panel->ActivePageIndex, 1);
    ChooseNode(ClassOf(kMaths));
    TClientDataSet& ds = *page->EditDataSet();
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), pupils[0]));
    EXPECT_EQ(FieldText(ds, "SFSHLooK"), QStringLiteral("是"));
    // Read before the edit, as the refusal is expected to name the student.
    const QString name = FieldText(ds, "XMCalc");
    ds.Edit();
    ds.FieldByName(QStringLiteral("KTMC"))->SetAsString(QStringLiteral("改过的课题"));
    ds.FieldByName(QStringLiteral("KTRQ"))->SetAsString(QStringLiteral("2024-10-08"));
    ShortCut(Qt::Key_S);
    // The whole list is compared, so the refusal must also be the only failure reported.
    ASSERT_EQ(failures, QStringList{QStringLiteral("%1同学本学年研究性学习已经认定并审核通过,不可以修改").arg(name)});
    // Drops the refused change, so that it is not carried into the steps that follow.
    page->actCancel->trigger();

    // Another student's record goes to two classmates, never offered to himself.
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), pupils[1]));
    const QString topic = FieldText(ds, "KTMC");
    // Starts with the wrong answer on purpose: if the dialog never opens, the check after the copy
    // fails instead of passing by accident. The count below starts at 0 for the same reason.
    bool offeredSelf = true;
    int empty = 0;
    // Plays the user while actCopyTo has its dialog open, so it must be set before the action is
    // triggered. The cast to a reference throws if another kind of dialog appears.
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        // The dialog's choices are the page's own cdsStudent, so a failed Locate means the student
        // is not offered.
        offeredSelf = page->cdsStudent.Locate(QStringLiteral("XH"), pupils[1]);
        f.actOk->trigger();
        // Holds 2 when OK was refused: the earlier locked record and now the missing selection.
        empty = int(failures.size());
        for (const QString& xh : {pupils[2], pupils[3]}) {
            page->cdsStudent.Locate(QStringLiteral("XH"), xh);
            page->cdsStudent.Edit();
            // A 1 in SELECT is the tick beside a student; Post puts it into the row before the
            // cursor moves to the next one.
            page->cdsStudent.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
            page->cdsStudent.Post();
        }
        f.actOk->trigger();
        return f.result();
    };
    const auto copies = [&] {
        // Counted before and after the copy, because the classmates may already have records on
        // the same topic; only the difference of 2 belongs to the copy.
        return Count(QStringLiteral("SELECT COUNT(*) FROM XS_ZHSJ_YJXXX WHERE KTMC = ? AND XH IN (?, ?)"), {topic, pupils[2], pupils[3]});
    };
    const int before = copies();
    // The answer to the question asked during the copy, laid ready before the action is triggered.
    answers = {QMessageBox::Yes};
    page->actCopyTo->trigger();
    EXPECT_FALSE(offeredSelf);
    EXPECT_EQ(empty, 2) << "nothing marked: the dialog stays";
    EXPECT_EQ(failures.last(), QStringLiteral("请先选择学生"));
    EXPECT_EQ(messages.last(), QStringLiteral("已成功复制2位学生!"));
    EXPECT_EQ(copies(), before + 2);

    // A new record of a student not reviewed is stored as the term's, its long texts whole.
    TNaviNode student = ClassOf(kMaths);
    // Turns the class node into one for a single student, so that the record inserted next belongs
    // to him.
    student.Level = 3;
    student.Level3Code = pupils[1];
    ChooseNode(student);
    ShortCut(Qt::Key_I);
    // Each text repeats a different character, so fields stored in each other's columns would be
    // noticed as well as texts cut short.
    const QString members(300, QChar(0x5458)), tasks(300, QChar(0x4efb)), evaluation(400, QChar(0x597d)), remark(400, QChar(0x6ce8));
    ds.FieldByName(QStringLiteral("KTMC"))->SetAsString(QStringLiteral("校园植物分布"));
    ds.FieldByName(QStringLiteral("KTRQ"))->SetAsString(QStringLiteral("2024-10-08"));
    ds.FieldByName(QStringLiteral("KTCY"))->SetAsString(members);
    ds.FieldByName(QStringLiteral("CDRW"))->SetAsString(tasks);
    ds.FieldByName(QStringLiteral("PJ"))->SetAsString(evaluation);
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(remark);
    ShortCut(Qt::Key_S);
    // Still the two failures from before: this save added none.
    EXPECT_EQ(failures.size(), 2) << failures.join(u'\n').toStdString();
    // The full texts are part of the condition, so a text shortened by even one character finds no
    // row and the count is 0.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_ZHSJ_YJXXX WHERE XH = ? AND KTMC = ? AND XN = ? AND XQ = ? AND KTCY = ? AND CDRW = ? "
                                   "AND PJ = ? AND BZ = ?"),
                    {pupils[1], QStringLiteral("校园植物分布"), kYear, kTerm, members, tasks, evaluation, remark}),
              1);
}

// A record of an earlier term, found on the query sheet, is copied to a classmate from there: the
// copy is his record of that term.
TEST_F(PracticePages, ARecordOfAnEarlierTermIsCopiedFromTheQuerySheet)
{
    // The second student owns the record and the copy goes to the third or a later one, hence at
    // least three.
    const QStringList pupils = Students(kMaths);
    ASSERT_GE(pupils.size(), 3);
    const QString earlier = QStringLiteral("2023/2024");
    // A classmate whose credit of that year is not reviewed yet takes the copy.
    QString classmate;
    // Takes the first student from the third on whose credit of that year is not reviewed, since a
    // reviewed one locks his records. The second is left out as the owner of the original.
    for (int i = 2; i < pupils.size() && classmate.isEmpty(); ++i)
        if (Count(QStringLiteral("SELECT COUNT(*) FROM XS_ZHSJ_XF WHERE XH = ? AND TJSJM = '1' AND XN = ? AND SFSH = '是'"), {pupils[i], earlier}) == 0)
            classmate = pupils[i];
    ASSERT_FALSE(classmate.isEmpty());
    // The record differs from the current ones in year, term and grade code (31, where ClassOf
    // gives 32), so a copy stamped with the current year would not be found by the last check.
    gateway->Db().Exec(QStringLiteral("INSERT INTO XS_ZHSJ_YJXXX (XH, XN, XQ, NJM, KTMC, KTRQ, GUID_ID) VALUES (?, ?, '下', '31', '旧城街巷', ?, ?)"),
                       {pupils[1], earlier, QStringLiteral("2024-04-08"), QStringLiteral("YJ-EARLIER")});
    Open(server::demo::kSchool3User, kResearchPages, QStringLiteral("研究性学习"), 201, "lblDJ");
    auto* page = Page<TXsYjxxxManForm>(1);
    ChooseNode(ClassOf(kMaths));
    page->pgcMain->setCurrentIndex(1);
    page->cobXN->setCurrentText(earlier);
    // The second entry of the term list has to take in the row stored with term 下.
    page->cobXQ->setCurrentIndex(1);
    page->actQuery->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Asked for only after the sheet is changed and the query has run, as the earlier year's
    // record is expected among these rows.
    TClientDataSet& rows = *page->EditDataSet();
    ASSERT_TRUE(rows.Locate(QStringLiteral("KTMC"), QStringLiteral("旧城街巷")));
    EXPECT_TRUE(page->actCopyTo->isEnabled());
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        // No check on the result here: if the classmate were not found, the counts after the copy
        // would fail.
        page->cdsStudent.Locate(QStringLiteral("XH"), classmate);
        page->cdsStudent.Edit();
        page->cdsStudent.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        page->cdsStudent.Post();
        f.actOk->trigger();
        return f.result();
    };
    answers = {QMessageBox::Yes};
    page->actCopyTo->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString() << messages.join(u'\n').toStdString();
    EXPECT_EQ(messages.last(), QStringLiteral("已成功复制1位学生!"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_ZHSJ_YJXXX WHERE XH = ? AND KTMC = '旧城街巷' AND XN = ? AND XQ = '下'"),
                    {classmate, earlier}),
              1);
}

// The records' query names each student by his numbers and tells whether his credit of the kind
// and year is reviewed.
TEST_F(PracticePages, TheRecordsQueryShowsTheStudentsNumbersAndTheirReview)
{
    const QStringList pupils = Students(kMaths);
    // Only the first of the two students gets a reviewed credit, so the query has one of each
    // state to show.
    Review(pupils[0], "1");
    // Both need a record of the current term, as the query lists records and would otherwise miss
    // a student.
    for (const QString& xh : {pupils[0], pupils[1]})
        gateway->Db().Exec(QStringLiteral("INSERT INTO XS_ZHSJ_YJXXX (XH, XN, XQ, NJM, KTMC) VALUES (?, ?, ?, '32', '河水浊度')"),
                           {xh, kYear, kTerm});
    Open(server::demo::kSchool3User, kResearchPages, QStringLiteral("研究性学习"), 201, "lblDJ");
    auto* page = Page<TXsYjxxxManForm>(1);
    ChooseNode(ClassOf(kMaths));
    // Changing to the sheet is enough to fill it; the test does not trigger actQuery.
    page->pgcMain->setCurrentIndex(1);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Captions by field name, so the order of the columns does not matter. A missing column yields
    // an empty caption and fails the comparison.
    QMap<QString, QString> captions;
    for (int c = 0; c < page->dbgQuery->ColumnCount(); ++c)
        captions.insert(page->dbgQuery->Column(c)->FieldName, page->dbgQuery->Column(c)->Title.Caption);
    EXPECT_EQ(captions.value(QStringLiteral("SFZ")), QStringLiteral("学籍主号"));
    EXPECT_EQ(captions.value(QStringLiteral("XJFH")), QStringLiteral("学籍辅号"));
    EXPECT_EQ(captions.value(QStringLiteral("SFSH")), QStringLiteral("审核状态"));
    TClientDataSet& rows = *page->DescribedQuery();
    for (int i : {0, 1}) {
        ASSERT_TRUE(rows.Locate(QStringLiteral("XH"), pupils[i])) << i;
        // The second student was given no credit at all, and that must read as 否, not as an empty
        // field.
        EXPECT_EQ(FieldText(rows, "SFSH"), i == 0 ? QStringLiteral("是") : QStringLiteral("否"));
        // The expected numbers are read from the student table, so the test does not depend on
        // particular demo values.
        EXPECT_EQ(FieldText(rows, "SFZ"), gateway->Db().Scalar(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {pupils[i]}).toString());
        EXPECT_EQ(FieldText(rows, "XJFH"), gateway->Db().Scalar(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {pupils[i]}).toString());
    }
}

// Follows one class from loading to saving. Every student has a row on screen, but after the save
// only the one changed row may exist in the database.
TEST_F(PracticePages, TheTeacherRecognisesOnlyTheRowsHeChanges)
{
    const QStringList pupils = Students(kMaths);
    Open(server::demo::kSchool3User, kResearchPages, QStringLiteral("研究性学习"), 201, "lblRD");
    auto* rd = Page<TXsZhsjRdManForm>(2);
    ASSERT_EQ(panel->ActivePageIndex, 2);
    EXPECT_EQ(rd->MenuXF->actions().size(), 16) << "0 to 15";
    // The page is already open, but the class is chosen only afterwards, so this record is still
    // loaded with it.
    gateway->Db().Exec(QStringLiteral("INSERT INTO XS_ZHSJ_YJXXX (XH, XN, XQ, NJM, KTMC, CDRW) VALUES (?, ?, ?, '32', ?, ?)"),
                       {pupils[0], kYear, kTerm, QStringLiteral("河水浊度"), QStringLiteral("采样与记录")});
    ChooseNode(ClassOf(kMaths));
    TClientDataSet& rows = rd->cdsZhsjXF;
    // One row for each student, with or without a stored credit.
    ASSERT_EQ(rows.RecordCount(), pupils.size());
    // The status line counts the class's rows, as the grid shows them.
    EXPECT_EQ(panel->StatusText(1), QStringLiteral("共%1条，当前第%2条").arg(pupils.size()).arg(rows.RecNo()));
    // Walks over rows without changing them, which must not make them count as changed for the
    // save further down.
    ExpectEnterGoesDown(rd->dbgResult, rows);
    ASSERT_TRUE(rows.Locate(QStringLiteral("XH"), pupils[0]));
    // The records under the grid show each of their columns from the server's rows.
    int task = -1;
    for (int c = 0; c < rd->dbgDetail->ColumnCount(); ++c) {
        const QString field = rd->dbgDetail->Column(c)->FieldName;
        // A column whose field is not in the dataset would stay blank on screen without any error,
        // so each one is looked up.
        EXPECT_TRUE(rd->cdsDetail.FindField(field)) << field.toStdString();
        if (field == QLatin1String("CDRW"))
            task = c;
    }
    ASSERT_GE(task, 0) << "承担任务 is shown";
    ASSERT_TRUE(rd->cdsDetail.Locate(QStringLiteral("KTMC"), QStringLiteral("河水浊度")));
    EXPECT_EQ(FieldText(rd->cdsDetail, "CDRW"), QStringLiteral("采样与记录"));
    // A student with no stored credit is shown with 0 and 否.
    EXPECT_EQ(FieldText(rows, "XF"), QStringLiteral("0"));
    EXPECT_EQ(FieldText(rows, "SFSH"), QStringLiteral("否"));
    EXPECT_TRUE(FieldText(rows, "SJJL").endsWith(QStringLiteral("条")));

    // A credit the kind does not give is refused as the row is left, naming the student, the
    // cursor kept on his credit.
    const int at = rows.RecNo();
    rows.Edit();
    // The first value above the range 0 to 15.
    rows.FieldByName(QStringLiteral("XF"))->SetAsString(QStringLiteral("16"));
    rd->dbgResult->setFocus();
    // Leaving the row is what sends the edit off, so the refusal is met here and not at the save.
    QTest::keyClick(rd->dbgResult, Qt::Key_Down);
    ASSERT_EQ(failures.size(), 1);
    // Taken out of the list, so that the check after the save can ask for no failures at all.
    EXPECT_EQ(failures.takeFirst(), QStringLiteral("学生%1的研究性学习本学年获学分须是0到15的整数").arg(FieldText(rows, "XM")));
    EXPECT_EQ(rows.RecNo(), at);
    // Ensures a column is selected before its index is used on the next line.
    ASSERT_GE(rd->dbgResult->SelectedIndex(), 0);
    EXPECT_EQ(rd->dbgResult->Column(rd->dbgResult->SelectedIndex())->FieldName, QStringLiteral("XF"));

    rows.Edit();
    rows.FieldByName(QStringLiteral("XF"))->SetAsString(QStringLiteral("5"));
    rows.Post();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Not limited to one student: a single row for the whole kind and year shows that the
    // untouched rows were not stored.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_ZHSJ_XF WHERE TJSJM = '1' AND XN = ?"), {kYear}), 1);
    const auto mine = Stored(pupils[0]);
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0][0].toString(), QStringLiteral("5"));
    EXPECT_EQ(mine[0][1].toString(), QStringLiteral("第一高级中学教务员"));
    // The row on screen carries the recogniser's name too, not only the stored one.
    EXPECT_EQ(FieldText(rows, "RDUser"), QStringLiteral("第一高级中学教务员"));
}

TEST_F(PracticePages, TheOfficeReviewsTheWholeClassStampedAsTheReviewer)
{
    // The students are counted against the stored rows at the end. For a class of four, 4 credits
    // must carry the administrator as reviewer but only 3 as recogniser.
    const QStringList pupils = Students(kMaths);
    Open(server::demo::kSchool3Admin, {"TXsZhsjShSelectForm", "TXsZhsjShManForm"}, QStringLiteral("综合实践活动学分审核"), 204, "lblYJXXX");
    auto* sh = Page<TXsZhsjShManForm>(1);
    ASSERT_EQ(panel->ActivePageIndex, 1);
    // One credit reviewed earlier by another user, recognised by him too.
    gateway->Db().Exec(QStringLiteral("INSERT INTO XS_ZHSJ_XF (XH, TJSJM, XFLXM, XF, SFSH, SHUser, SHRQ, RDUser, RDRQ, XN, XQ, GUID_ID) "
                                      "VALUES (?, '1', '6', '3', '是', '某教师', '2024-01-05', '某教师', '2024-01-05', ?, ?, 'XF-EARLIER')"),
                       {pupils[0], kYear, kTerm});
    ChooseNode(ClassOf(kMaths));
    // Ticks the whole class as reviewed, including the credit that another user had reviewed
    // before.
    sh->actSelect->trigger();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The earlier review is stamped anew with the administrator, so all the students are counted
    // here.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_ZHSJ_XF WHERE TJSJM = '1' AND XN = ? AND SFSH = '是' AND SHUser = ?"),
                    {kYear, QStringLiteral("第一高级中学管理员")}),
              pupils.size());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_ZHSJ_XF WHERE TJSJM = '1' AND XN = ? AND RDUser = ?"),
                    {kYear, QStringLiteral("第一高级中学管理员")}),
              pupils.size() - 1)
        << "the earlier recognition keeps its recogniser";
}

// A school administrator corrects a reviewed credit on the recognition page; the review stays.
TEST_F(PracticePages, TheAdministratorChangesAReviewedCreditWithTheReviewKept)
{
    const QStringList pupils = Students(kMaths);
    Review(pupils[0], "1");
    Open(server::demo::kSchool3Admin, kResearchPages, QStringLiteral("研究性学习"), 201, "lblRD");
    auto* rd = Page<TXsZhsjRdManForm>(2);
    ChooseNode(ClassOf(kMaths));
    TClientDataSet& rows = rd->cdsZhsjXF;
    ASSERT_TRUE(rows.Locate(QStringLiteral("XH"), pupils[0]));
    rows.Edit();
    // Review stored a 3; the same change is refused when the teacher makes it, as the next test
    // shows.
    rows.FieldByName(QStringLiteral("XF"))->SetAsString(QStringLiteral("6"));
    rows.Post();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    const auto stored = Stored(pupils[0]);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), QStringLiteral("6"));
    // The changed credit must still count as reviewed.
    EXPECT_EQ(stored[0][2].toString(), QStringLiteral("是"));
}

TEST_F(PracticePages, AReviewedCreditStaysAsReviewedForTheTeacher)
{
    const QStringList pupils = Students(kMaths);
    Review(pupils[0], "1");
    Open(server::demo::kSchool3User, kResearchPages, QStringLiteral("研究性学习"), 201, "lblRD");
    auto* rd = Page<TXsZhsjRdManForm>(2);
    ChooseNode(ClassOf(kMaths));
    TClientDataSet& rows = rd->cdsZhsjXF;
    ASSERT_TRUE(rows.Locate(QStringLiteral("XH"), pupils[0]));
    EXPECT_EQ(FieldText(rows, "SFSH"), QStringLiteral("是"));
    rows.Edit();
    rows.FieldByName(QStringLiteral("XF"))->SetAsString(QStringLiteral("6"));
    // Refused as the row is posted, before any save.
    EXPECT_THROW(rows.Post(), AppError);
    // The refused edit is given up, not left open, so the batch that follows starts from a row at
    // rest.
    EXPECT_EQ(rows.State(), dsBrowse);
    // The batch credit leaves him and tells the teacher; the others take it.
    answers = {QMessageBox::Yes};
    rd->SetAllCredits(2);
    EXPECT_EQ(messages.last(), QStringLiteral("部分学生学分已经过审核，无法修改!"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Still the 3 that Review stored: neither the single edit nor the batch of 2 reached it.
    EXPECT_EQ(Stored(pupils[0])[0][0].toString(), QStringLiteral("3"));
    EXPECT_EQ(Stored(pupils[1])[0][0].toString(), QStringLiteral("2"));
}

TEST_F(PracticePages, TheQueryShowsTheClassesCreditsOfTheYearOrOneStudents)
{
    // Two credits are stored for a larger class, which tells the two lists apart: the query shows
    // stored credits only, the student box everybody.
    const QStringList pupils = Students(kMaths);
    Review(pupils[0], "1");
    Review(pupils[1], "1");
    Open(server::demo::kSchool3User, kResearchPages, QStringLiteral("研究性学习"), 201, "lblRD");
    auto* rd = Page<TXsZhsjRdManForm>(2);
    ChooseNode(ClassOf(kMaths));
    // The query by year runs as the sheet is shown, without actQuery.
    rd->pgcMain->setCurrentIndex(1);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(rd->cobXN->currentText(), kYear);
    EXPECT_EQ(rd->cdsXNQuery.RecordCount(), 2) << "by year: the stored credits of the class";
    EXPECT_FALSE(rd->cobXS->isEnabled());
    ASSERT_EQ(rd->cobXS->count(), pupils.size());
    EXPECT_EQ(rd->cobXS->currentIndex(), -1) << "nobody is chosen for the user";

    rd->rbXS->click();
    EXPECT_TRUE(rd->cobXS->isEnabled());
    EXPECT_FALSE(rd->cobXN->isEnabled());
    // The one grid serves both queries and is switched between their data sources by the radio
    // buttons.
    EXPECT_EQ(rd->dbgQuery->DataSource(), &rd->dsQuery);
    rd->actQuery->trigger();
    EXPECT_FALSE(rd->cdsQuery.Active()) << "no student chosen: nothing asked";
    // The box keeps each student's number as the item's data, so he is found by number and not by
    // the text shown.
    rd->cobXS->setCurrentIndex(rd->cobXS->findData(pupils[1]));
    rd->actQuery->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(rd->cdsQuery.RecordCount(), 1);
    EXPECT_EQ(FieldText(rd->cdsQuery, "XH"), pupils[1]);
    EXPECT_EQ(FieldText(rd->cdsQuery, "XF"), QStringLiteral("3"));

    rd->rbXN->click();
    EXPECT_EQ(rd->dbgQuery->DataSource(), &rd->dsXNQuery);
    EXPECT_FALSE(rd->cobXS->isEnabled());
}

TEST_F(PracticePages, TheBatchEvaluationSetsTheMarkedStudentsNotReviewed)
{
    const QStringList pupils = Students(kMaths);
    ASSERT_GE(pupils.size(), 4);
    Review(pupils[0], "1");
    // Gives the reviewed student an evaluation of his own, so that one left alone can be told from
    // one never set.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_ZHSJ_XF SET PJ = '优秀' WHERE XH = ?"), {pupils[0]});
    Open(server::demo::kSchool3User, kResearchPages, QStringLiteral("研究性学习"), 201, "lblRD");
    auto* rd = Page<TXsZhsjRdManForm>(2);
    ChooseNode(ClassOf(kMaths));
    TClientDataSet& rows = rd->cdsZhsjXF;
    // Moves the cursor to the student before reading, so the check on the current row below has to
    // come before the first call.
    const auto pj = [&](const QString& xh) {
        rows.Locate(QStringLiteral("XH"), xh);
        return FieldText(rows, "PJ");
    };
    QString caption;
    QStringList marked, confirmations;
    // Sets the evaluation twice and tries once with nobody marked, all in one opening of the
    // dialog. Findings are kept in variables outside and compared after it closes.
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TInitEdit2Form&>(d);
        caption = f.windowTitle();
        const auto button = [&](const QString& text) {
            for (QPushButton* b : f.findChildren<QPushButton*>())
                if (b->text() == text)
                    return b;
            // The cast gives this return the same type as the one in the loop, which the lambda
            // needs as it names no return type.
            return static_cast<QPushButton*>(nullptr);
        };
        const auto mark = [&](const QString& xh, int v) {
            f.cdsStudent.Locate(QStringLiteral("XH"), xh);
            f.cdsStudent.Edit();
            f.cdsStudent.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(v);
            f.cdsStudent.Post();
        };
        // Collects the marks as the dialog opens, before the steps below change any.
        for (f.cdsStudent.First(); !f.cdsStudent.Eof(); f.cdsStudent.Next())
            if (f.cdsStudent.FieldByName(QStringLiteral("SELECT"))->AsInteger() == 1)
                marked << FieldText(f.cdsStudent, "XH");
        // Everyone but the third: the reviewed first keeps his evaluation.
        mark(pupils[2], 0);
        f.memoPY->setPlainText(QStringLiteral("认真"));
        answers = {QMessageBox::Yes};
        f.btnInit->click();
        // The last message is the question just answered, which quotes the evaluation about to be
        // set.
        confirmations << messages.last();
        // Nobody marked: refused; only the second marked with nothing typed: his is cleared.
        button(QStringLiteral("全不选"))->click();
        // Refused before any question is asked, so no answer is laid ready for it.
        f.btnInit->click();
        mark(pupils[1], 1);
        f.memoPY->clear();
        answers = {QMessageBox::Yes};
        f.btnInit->click();
        confirmations << messages.last();
        // The button has already changed the page's rows each time, so closing without OK does not
        // take the evaluations back.
        return int(QDialog::Rejected);
    };
    rd->actPJ->trigger();
    EXPECT_EQ(caption, QStringLiteral("研究性学习评价初始化"));
    EXPECT_EQ(marked, pupils) << "every student marked at first";
    EXPECT_EQ(failures, QStringList{QStringLiteral("请先选中学生!")});
    EXPECT_EQ(confirmations, (QStringList{QStringLiteral("确实要将所选中的学生的评价设置为认真吗? 如果学分已经审核过，无法重新设置。"),
                                          QStringLiteral("确实要将所选中的学生的评价设置为空吗? 如果学分已经审核过，无法重新设置。")}));
    EXPECT_EQ(rows.RecNo(), 1) << "back on the first row";
    EXPECT_EQ(pj(pupils[0]), QStringLiteral("优秀"));
    // He was given 认真 in the first round and cleared in the second, whereas the third student was
    // never marked in either.
    EXPECT_EQ(pj(pupils[1]), QString());
    EXPECT_EQ(pj(pupils[2]), QString());
    EXPECT_EQ(pj(pupils[3]), QStringLiteral("认真"));
    ShortCut(Qt::Key_S);
    // The one failure is the empty selection from the dialog; the save added none.
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT PJ FROM XS_ZHSJ_XF WHERE XH = ? AND TJSJM = '1' AND XN = ?"), {pupils[3], kYear}).toString(),
              QStringLiteral("认真"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_ZHSJ_XF WHERE XH = ? AND TJSJM = '1' AND XN = ?"), {pupils[2], kYear}), 0) << "an untouched row creates nothing";
}

// The days of a social practice or a community service are typed as a number: letters never
// reach the record.
void PracticePages::ExpectDaysTakeDigitsOnly(const char* AForm, const char* ACaption, int ANode, const char* AEdit)
{
    Open(server::demo::kSchool3Admin, {"TXsZhsjSelectForm", QLatin1String(AForm), "TXsZhsjRdManForm"}, QString::fromUtf8(ACaption), ANode,
         "lblDJ");
    // Both records pages are reached through this common type, so one helper serves the two tests.
    auto* page = Page<TXsZhsjManForm>(1);
    TNaviNode student = ClassOf(kMaths);
    student.Level = 3;
    // value(0) gives an empty number for an empty class, where indexing would go out of bounds.
    student.Level3Code = Students(kMaths).value(0);
    ChooseNode(student);
    ShortCut(Qt::Key_I);
    auto* days = page->findChild<TCcDBEdit*>(QLatin1String(AEdit));
    ASSERT_TRUE(days) << AEdit;
    days->setFocus();
    // Typed key by key, so each letter is turned away on its own while 3 and 2 stay: the text must
    // end as 32, not stop at the first letter.
    QTest::keyClicks(days, QStringLiteral("abc3x2"));
    EXPECT_EQ(days->text(), QStringLiteral("32")) << AEdit;
}

TEST_F(PracticePages, ThePracticeDaysTakeDigitsOnly) { ExpectDaysTakeDigitsOnly("TXsShsjManForm", "社会实践", 203, "cdbeSJSJ"); }

TEST_F(PracticePages, TheServiceDaysTakeDigitsOnly) { ExpectDaysTakeDigitsOnly("TXsSqfwManForm", "社区服务", 202, "cdbeFWSJ"); }

// The credit of each kind is picked from its own values, on the recognition and the review grid
// alike, where the number and the name stay in view.
TEST_F(PracticePages, EachKindsCreditIsPickedFromItsValuesWhenRecognised)
{
    const CreditCase cases[] = {{"研究性学习", 201, "lblRD", 15}, {"社会实践", 203, "lblRD", 6}, {"社区服务", 202, "lblRD", 2}};
    // Runs parallel to the cases above: the form at an index belongs to the kind at the same
    // index.
    const char* forms[] = {"TXsYjxxxManForm", "TXsShsjManForm", "TXsSqfwManForm"};
    for (int i = 0; i < 3; ++i) {
        // Signs in and opens the function afresh for each kind within the one test.
        Open(server::demo::kSchool3Admin, {"TXsZhsjSelectForm", QLatin1String(forms[i]), "TXsZhsjRdManForm"}, QString::fromUtf8(cases[i].Caption),
             cases[i].Node, cases[i].Link);
        ASSERT_EQ(panel->ActivePageIndex, 2) << cases[i].Caption;
        ExpectCreditChoices(Page<TXsZhsjRdManForm>(2), cases[i]);
    }
}

TEST_F(PracticePages, EachKindsCreditIsPickedFromItsValuesWhenReviewed)
{
    // All three kinds share node 204 here; the link clicked on the selector alone decides the kind
    // and so the highest credit.
    for (const CreditCase& c : {CreditCase{"研究性学习", 204, "lblYJXXX", 15}, CreditCase{"社会实践", 204, "lblSHSJ", 6},
                                CreditCase{"社区服务", 204, "lblSQFW", 2}}) {
        Open(server::demo::kSchool3Admin, {"TXsZhsjShSelectForm", "TXsZhsjShManForm"}, QStringLiteral("综合实践活动学分审核"), c.Node, c.Link);
        ASSERT_EQ(panel->ActivePageIndex, 1) << c.Link;
        // The review function lists only two forms, so its grid is on page 1, where recognition
        // has page 2.
        ExpectCreditChoices(Page<TXsZhsjRdManForm>(1), c);
    }
}

// The review grid: the credit, the evaluation and the tick beside it, then the read-only counts
// and stamps; Enter goes down it.
TEST_F(PracticePages, TheReviewGridsColumnsInTheirOrderAndEnterGoesDown)
{
    Open(server::demo::kSchool3Admin, {"TXsZhsjShSelectForm", "TXsZhsjShManForm"}, QStringLiteral("综合实践活动学分审核"), 204, "lblYJXXX");
    auto* sh = Page<TXsZhsjShManForm>(1);
    QStringList shown;
    // Goes through the visible columns only, in the order shown, so a hidden or moved column
    // changes the list.
    for (int c : sh->dbgResult->ShownColumns())
        shown << sh->dbgResult->Column(c)->Title.Caption;
    EXPECT_EQ(shown, (QStringList{"班内编号", "姓名", "学分", "本学年总体评价", "是否审核", "备注", "记录数", "审核人", "审核日期", "认定人",
                                  "认定日期"}));
    // The columns are there without a class, but Enter needs rows to go down.
    ChooseNode(ClassOf(kMaths));
    ExpectEnterGoesDown(sh->dbgResult, sh->cdsZhsjXF);
}

// Neither form adds or deletes rows, so neither shows those buttons; the review form has its two
// batch buttons the other way round.
void ExpectBatchButtons(TXsZhsjRdManForm* page, const QStringList& order)
{
    // QMap iterates by ascending key, so the x position as key gives the buttons from left to
    // right, whatever order findChildren returns them in.
    QMap<int, QString> shown; // by position from the left
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->isVisibleTo(page))
            shown.insert(b->mapTo(page, QPoint()).x(), b->text().remove(u'&'));
    QStringList batch;
    for (const QString& text : shown)
        if (text.startsWith(QStringLiteral("批量")))
            batch << text;
    EXPECT_EQ(batch, order);
    // Looks at every visible button, not just the batch ones.
    for (const QString& text : shown)
        EXPECT_FALSE(text.startsWith(QStringLiteral("增加")) || text.startsWith(QStringLiteral("删除"))) << text.toStdString();
}

TEST_F(PracticePages, TheRecognitionShowsTheBatchCreditFirstAndNoAddOrDelete)
{
    Open(server::demo::kSchool3Admin, kResearchPages, QStringLiteral("研究性学习"), 201, "lblRD");
    ExpectBatchButtons(Page<TXsZhsjRdManForm>(2), {QStringLiteral("批量设学分"), QStringLiteral("批量设评价")});
}

TEST_F(PracticePages, TheReviewShowsTheBatchEvaluationFirstAndNoAddOrDelete)
{
    Open(server::demo::kSchool3Admin, {"TXsZhsjShSelectForm", "TXsZhsjShManForm"}, QStringLiteral("综合实践活动学分审核"), 204, "lblYJXXX");
    // The same two captions as on the recognition page, in reverse order.
    ExpectBatchButtons(Page<TXsZhsjRdManForm>(1), {QStringLiteral("批量设评价"), QStringLiteral("批量设学分")});
}

// An evaluation set for the class or typed into the grid is stored whole, far beyond twenty
// characters, and the remark as well.
TEST_F(PracticePages, LongEvaluationsAndRemarksAreStoredWhole)
{
    const QStringList pupils = Students(kMaths);
    Open(server::demo::kSchool3User, kResearchPages, QStringLiteral("研究性学习"), 201, "lblRD");
    auto* rd = Page<TXsZhsjRdManForm>(2);
    ChooseNode(ClassOf(kMaths));
    // Different characters and lengths, so the batch text, the typed one and the remark cannot be
    // taken for each other.
    const QString batch(300, QChar(0x4f18)), typed(400, QChar(0x826f)), remark(400, QChar(0x6ce8));
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TInitEdit2Form&>(d);
        f.memoPY->setPlainText(batch);
        answers = {QMessageBox::Yes};
        f.btnInit->click();
        // The evaluations are already in the page's rows once the button is clicked, so the dialog
        // can be left without OK.
        return int(QDialog::Rejected);
    };
    rd->actPJ->trigger();
    TClientDataSet& rows = rd->cdsZhsjXF;
    ASSERT_TRUE(rows.Locate(QStringLiteral("XH"), pupils[1]));
    rows.Edit();
    // Overwrites the batch text for the second student, while the first keeps it; both ways of
    // entering are then checked after one save.
    rows.FieldByName(QStringLiteral("PJ"))->SetAsString(typed);
    rows.FieldByName(QStringLiteral("BZ"))->SetAsString(remark);
    rows.Post();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    const auto stored = [&](const QString& xh, const char* field) {
        // A column name cannot be bound as a parameter, so it is put into the statement text; the
        // values are bound.
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT %1 FROM XS_ZHSJ_XF WHERE XH = ? AND TJSJM = '1' AND XN = ?").arg(QLatin1String(field)), {xh, kYear})
            .toString();
    };
    EXPECT_EQ(stored(pupils[0], "PJ"), batch);
    EXPECT_EQ(stored(pupils[1], "PJ"), typed);
    EXPECT_EQ(stored(pupils[1], "BZ"), remark);
}

} // namespace

} // namespace practice_pages_tests
