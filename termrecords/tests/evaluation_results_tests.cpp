// Quality-evaluation results against the demo county's server in-process: a student's rows from
// his grade's items with the stored results merged without regard to case, a lower-case level
// stored as the level is written, an unknown or empty result stopping the save, a refused save
// leaving the rows unsaved, a letter key picking a level only when it is the only one, the item
// mode's class rows and "全部删除(D)", and "批量设置评价" (every row after the question, checked by
// the save).
#include "termrecords/tests/term_fixture.h"

#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Print.h"
#include "protocol/Shell.h"
#include "termrecords/XsSZManFrm.h"

#include <QAction>
#include <QInputDialog>
#include <QTest>

#include <memory>

// Its own namespace: the test files of a binary are compiled together.
namespace evaluation_results_tests {

using namespace managetest;

namespace {

class EvaluationResults : public termtest::TermPageTest {
protected:
    TXsSZManForm* Open()
    {
        OpenFunction({QStringLiteral("TXsSZManForm")}, U("学生素质评价登记"), 27);
        return Page<TXsSZManForm>(0);
    }
    QList<QVariantList> Stored(const QString& student)
    {
        return gateway->Db().Rows(QStringLiteral("SELECT PJNR, JFDJSM FROM XS_SZ WHERE XH = ? AND XN = ? AND XQ = ? ORDER BY PJNR"),
                                  {student, kYear, kTerm});
    }
    static void SetResult(TClientDataSet& ds, const QString& item, const QString& result)
    {
        ASSERT_TRUE(ds.Locate(QStringLiteral("PJNR"), item)) << item.toStdString();
        ds.Edit();
        ds.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(result);
        ds.Post();
    }
    // The item mode's node as the index gives it: the first category of the class's grade (its
    // code and name) and that category's first item (its scoring type and text).
    TNaviNode IndexedItemNode()
    {
        TNaviNode n = ClassNode();
        const QVariantList head{432, SysInfo.UserId, SysInfo.UserType, SysInfo.SXM, SchoolInfo.XXDM, 27, SysInfo.XN, SysInfo.XQ};
        TClientDataSet level;
        level.SetData(teqa::openWhole(protocol::pub_open_data_fourth::Proc, head + QVariantList{n.Level0Code, n.Level1Code, n.Level2Code, QString()}));
        n.Level = 4;
        n.Level3Code = level.Fields(0)->AsString();
        n.Level3Name = level.Fields(1)->AsString();
        QVariantList fifth = head;
        fifth[0] = 514;
        level.SetData(teqa::openWhole(protocol::pub_open_data_fifth::Proc,
                                      fifth + QVariantList{n.Level0Code, n.Level1Code, n.Level2Code, n.Level3Code, QString()}));
        n.Level4Code = level.Fields(0)->AsString();
        n.Level4Name = level.Fields(1)->AsString();
        return n;
    }
    // The report card's evaluation rows of the student this term.
    void PrintedResults(const QString& student, TClientDataSet& rows)
    {
        namespace cjd = protocol::pub_open_print_cjd;
        rows.SetData(teqa::openProc(cjd::Proc, cjd::Evaluations,
                                    {student, U("否"), QStringLiteral("11"), QString(), SysInfo.ServerDate, kSchool, QString(), QString(), kYear,
                                     kTerm, U("否")}));
    }
    TNaviNode ItemNode(const QString& category, const QString& type, const QString& item)
    {
        TNaviNode n = ClassNode();
        n.Level = 4;
        n.Level3Code = category;
        n.Level3Name = category;
        n.Level4Code = type;
        n.Level4Name = item;
        return n;
    }
};

TEST_F(EvaluationResults, AStudentsItemsTakeHisStoredResultsAndASaveChecksEachLevel)
{
    // A stored item text in another case still finds its item; one the grade lost goes at the save.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_SZ SET PJNR = ? WHERE XH = ? AND PJNR = ? AND XN = ? AND XQ = ?"),
                       {U("诚实守信"), xh, U("诚实守信"), kYear, kTerm});
    gateway->Db().Exec(QStringLiteral("INSERT INTO XS_SZ (XH, XN, XQ, NJM, PJNR, JFDJSM, BS, ISSEND, GUID_ID) "
                                      "VALUES (?, ?, ?, '11', 'Old item', ?, '0', '0', 'sz-old')"),
                       {xh, kYear, kTerm, U("优秀")});
    gateway->Db().Exec(QStringLiteral("UPDATE XS_SZ_ITEM SET JFLXM = '17' WHERE NJM = '11' AND PJNR = ?"), {U("运动健康")});
    auto* page = Open();
    EXPECT_EQ(IndexLevels.NaviLevel1, 138);
    EXPECT_EQ(IndexLevels.NaviLevel4, 401);
    ChooseNode(StudentNode(xh, name));
    TClientDataSet& ds = page->cdsXsSZ;
    ASSERT_EQ(ds.RecordCount(), 5);
    for (ds.First(); !ds.Eof(); ds.Next())
        EXPECT_FALSE(ds.FieldByName(QStringLiteral("JFDJSM"))->AsString().isEmpty()) << ds.FieldByName(QStringLiteral("PJNR"))->AsString().toStdString();
    EXPECT_FALSE(page->IsModified());

    // "运动健康" is now scored A/P/E: an empty result, then an unknown one, stop the save.
    SetResult(ds, U("运动健康"), QString());
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures.value(0), U("'运动健康'的评价结果不能为空, 请从下拉框中选择")) << failures.join(u'|').toStdString();
    failures.clear();
    SetResult(ds, U("运动健康"), QStringLiteral("x"));
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures.value(0), U("'运动健康'的评价结果'x'非法, 请从下拉框中选择"));
    failures.clear();
    // Typed into its cell, a text that is no level is refused as the cell is left.
    ASSERT_TRUE(ds.Locate(QStringLiteral("PJNR"), U("运动健康")));
    TDBGridEh* grid = page->dbgResult;
    int result = -1;
    for (int i = 0; i < grid->ColumnCount(); ++i)
        if (grid->Column(i)->FieldName == QStringLiteral("JFDJSM"))
            result = i;
    ASSERT_GE(result, 0);
    EXPECT_FALSE(grid->Model()->setData(grid->Model()->index(ds.RecNo() - 1, result), QStringLiteral("Z"), Qt::EditRole));
    EXPECT_EQ(failures.value(0), U("'运动健康'的评价结果'Z'非法, 请从下拉框中选择"));
    failures.clear();
    EXPECT_TRUE(page->IsModified());
    // Lower case is the level's.
    SetResult(ds, U("运动健康"), QStringLiteral("p"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(page->IsModified());
    const QList<QVariantList> rows = Stored(xh);
    ASSERT_EQ(rows.size(), 5); // the lost item's result went
    for (const QVariantList& r : rows)
        if (r[0].toString() == U("运动健康")) {
            EXPECT_EQ(r[1].toString(), QStringLiteral("P"));
        }
}

TEST_F(EvaluationResults, ARefusedSaveLeavesTheRowsUnsavedAndTheNextSaveStoresThemOnce)
{
    gateway->Db().Exec(QStringLiteral("DELETE FROM XS_SZ WHERE XH = ? AND XN = ? AND XQ = ?"), {xh, kYear, kTerm});
    gateway->Db().Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON XS_SZ BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    auto* page = Open();
    ChooseNode(StudentNode(xh, name));
    TClientDataSet& ds = page->cdsXsSZ;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.Edit();
        ds.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(U("良好"));
        ds.Post();
    }
    ShortCut(Qt::Key_S);
    EXPECT_FALSE(failures.isEmpty() && modals == 0);
    EXPECT_TRUE(Stored(xh).isEmpty());
    // Still unsaved: leaving asks, and the values typed stay.
    EXPECT_TRUE(page->IsModified());
    ASSERT_TRUE(ds.Locate(QStringLiteral("PJNR"), U("学习态度")));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("JFDJSM"))->AsString(), U("良好"));

    failures.clear();
    gateway->Db().Exec(QStringLiteral("DROP TRIGGER refuse"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Stored(xh).size(), 5);
    EXPECT_FALSE(page->IsModified());
}

TEST_F(EvaluationResults, ALetterPicksTheOneLevelItBegins)
{
    auto* page = Open();
    ChooseNode(StudentNode(xh, name));
    TClientDataSet& ds = page->cdsXsSZ;
    page->dbgResult->SetSelectedIndex(2); // 评价结果
    ds.First();
    // 优秀 (YX) is the only level of "02" beginning with Y; 良好 (LH) with L; none with Q.
    struct Case {
        char Letter;
        const char* Level; // "" : nothing changes
    };
    for (const Case& c : {Case{'Y', "优秀"}, Case{'L', "良好"}, Case{'Q', ""}}) {
        ds.First();
        const QString before = FieldText(ds, "JFDJSM");
        const bool picked = page->MatchLevel(QLatin1Char(c.Letter));
        ds.First();
        EXPECT_EQ(picked, *c.Level != 0) << c.Letter;
        EXPECT_EQ(FieldText(ds, "JFDJSM"), *c.Level ? U(c.Level) : before) << c.Letter;
    }
    // Two levels beginning with the same letter: nothing.
    EXPECT_EQ(LevelForLetter({U("合格"), U("好")}, QLatin1Char('H')), QString());
}

TEST_F(EvaluationResults, BatchSettingFillsEveryRowOnlyAfterTheQuestionAndTheSaveChecksIt)
{
    auto* page = Open();
    ChooseNode(StudentNode(xh, name));
    TClientDataSet& ds = page->cdsXsSZ;
    const auto results = [&] {
        QStringList r;
        for (ds.First(); !ds.Eof(); ds.Next())
            r << FieldText(ds, "JFDJSM");
        return r;
    };
    const QStringList before = results();
    ASSERT_EQ(before.size(), 5);
    ASSERT_NE(before.count(U("合格")), 5);
    // The input box's answer; shared with the hook, which outlives the test's body.
    struct Input {
        QString Typed, Title, Prompt;
        bool Accept = true;
    };
    const auto input = std::make_shared<Input>();
    QString& typed = input->Typed;
    bool& accept = input->Accept;
    UiSeams::SetModalHook([input](QDialog& d) {
        auto* box = qobject_cast<QInputDialog*>(&d);
        input->Title = d.windowTitle();
        input->Prompt = box ? box->labelText() : QString();
        if (box)
            box->setTextValue(input->Typed);
        return int(input->Accept ? QDialog::Accepted : QDialog::Rejected);
    });
    // Cancelled, left blank or not confirmed: nothing changes.
    struct Case {
        const char* Typed;
        bool Accept;
        QMessageBox::StandardButton Confirm;
        bool Asked;
    };
    for (const Case& c : {Case{"合格", false, QMessageBox::Yes, false}, Case{"  ", true, QMessageBox::Yes, false},
                          Case{"合格", true, QMessageBox::No, true}}) {
        messages.clear();
        typed = U(c.Typed);
        accept = c.Accept;
        answers = {c.Confirm};
        page->actInit->trigger();
        EXPECT_EQ(results(), before) << c.Typed << c.Accept;
        EXPECT_EQ(messages.size(), c.Asked ? 1 : 0) << c.Typed << c.Accept;
        EXPECT_FALSE(page->IsModified());
    }
    EXPECT_EQ(input->Title, U("批量设置素质评价"));
    EXPECT_EQ(input->Prompt, U("评价结果：   "));

    messages.clear();
    answers = {QMessageBox::Yes};
    accept = true;
    page->actInit->trigger();
    EXPECT_EQ(messages.value(0), U("确实要批量设置当前所有记录的素质评价结果为\"合格\"吗?"));
    const int at = ds.RecNo();
    EXPECT_EQ(results(), QStringList(5, U("合格")));
    EXPECT_EQ(at, 1);
    EXPECT_TRUE(page->IsModified());
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    for (const QVariantList& r : Stored(xh))
        EXPECT_EQ(r[1].toString(), U("合格")) << r[0].toString().toStdString();

    // The answer is not a level: it fills the rows, and the save refuses it.
    typed = QStringLiteral("x");
    answers = {QMessageBox::Yes};
    page->actInit->trigger();
    EXPECT_EQ(results(), QStringList(5, QStringLiteral("x")));
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.value(0).contains(U("的评价结果'x'非法, 请从下拉框中选择"))) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Stored(xh).value(0).value(1).toString(), U("合格"));
}

TEST_F(EvaluationResults, TheItemModeListsTheClassAndDeletesTheItemsResultsOfTheClassOnly)
{
    auto* page = Open();
    page->actItem->trigger();
    EXPECT_EQ(IndexLevels.NaviLevel4, 432);
    EXPECT_EQ(IndexLevels.NaviLevel5, 514);
    const QString item = U("学习态度");
    ChooseNode(ItemNode(QStringLiteral("3"), QStringLiteral("02"), item));
    TClientDataSet& ds = page->cdsXsSZ2;
    const int pupils = gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kClass}).toInt();
    EXPECT_EQ(ds.RecordCount(), pupils);
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), xh));
    EXPECT_FALSE(FieldText(ds, "JFDJSM").isEmpty());

    const auto count = [&](const QString& where) {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_SZ r JOIN XS_JBXX s ON s.XH = r.XH WHERE r.PJNR = ? AND %1").arg(where),
                    {item})
            .toInt();
    };
    const int otherClasses = count(QStringLiteral("s.BJBH <> '%1'").arg(kClass));
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    EXPECT_EQ(messages.value(0), U("确实要删除%1学生当前学期的当前评价(学习态度)吗?").arg(kClass));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(count(QStringLiteral("s.BJBH = '%1' AND r.XN = '%2' AND r.XQ = '%3'").arg(kClass, kYear, kTerm)), 0);
    EXPECT_EQ(count(QStringLiteral("s.BJBH <> '%1'").arg(kClass)), otherClasses);
    EXPECT_EQ(ds.RecordCount(), pupils); // reloaded: the class's rows, without results
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), xh));
    EXPECT_TRUE(FieldText(ds, "JFDJSM").isEmpty());
}

// Results saved from either mode carry their item's number, so that the report card prints
// them; by item the category is stored by its text, and a remark of 300 characters is kept.
TEST_F(EvaluationResults, ResultsSavedFromThePagePrintOnTheReportCard)
{
    server::Store& db = gateway->Db();
    auto* page = Open();
    page->actItem->trigger();
    const TNaviNode node = IndexedItemNode();
    ASSERT_FALSE(node.Level4Name.isEmpty());
    EXPECT_NE(node.Level3Name, node.Level3Code) << "the category is named by its text";
    db.Exec(QStringLiteral("DELETE FROM XS_SZ WHERE PJNR = ? AND XN = ? AND XQ = ?"), {node.Level4Name, kYear, kTerm});
    ChooseNode(node);
    TClientDataSet& rows = page->cdsXsSZ2;
    ASSERT_GT(rows.RecordCount(), 0);
    const QString remark(300, QChar(0x597d));
    for (rows.First(); !rows.Eof(); rows.Next()) {
        rows.Edit();
        rows.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(U("优秀"));
        rows.FieldByName(QStringLiteral("BZ"))->SetAsString(remark);
        rows.Post();
    }
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    const QString item = db.Scalar(QStringLiteral("SELECT ID FROM XS_SZ_ITEM WHERE NJM = '11' AND PJNR = ?"), {node.Level4Name}).toString();
    const QVariantList stored = db.Rows(QStringLiteral("SELECT PJSZID, PJFLSM, BZ FROM XS_SZ WHERE XH = ? AND XN = ? AND XQ = ? AND PJNR = ?"),
                                        {xh, kYear, kTerm, node.Level4Name})
                                    .value(0);
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].toString(), item);
    EXPECT_EQ(stored[1].toString(), node.Level3Name);
    EXPECT_EQ(stored[2].toString(), remark);
    TClientDataSet printed;
    PrintedResults(xh, printed);
    ASSERT_TRUE(printed.Locate(QStringLiteral("PJSZID"), item));
    EXPECT_EQ(FieldText(printed, "JFDJSM"), U("优秀"));

    // By student, a pupil without results: every item's result lands on its own line.
    page->actStudent->trigger();
    const QVariantList second = db.Rows(QStringLiteral("SELECT XH, XM FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH, XH"), {kClass}).value(1);
    db.Exec(QStringLiteral("DELETE FROM XS_SZ WHERE XH = ? AND XN = ? AND XQ = ?"), {second[0], kYear, kTerm});
    ChooseNode(StudentNode(second[0].toString(), second[1].toString()));
    TClientDataSet& items = page->cdsXsSZ;
    for (items.First(); !items.Eof(); items.Next()) {
        items.Edit();
        items.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(U("良好"));
        items.Post();
    }
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    PrintedResults(second[0].toString(), printed);
    EXPECT_EQ(printed.RecordCount(), items.RecordCount());
    for (printed.First(); !printed.Eof(); printed.Next())
        EXPECT_EQ(FieldText(printed, "PJSZID"),
                  db.Scalar(QStringLiteral("SELECT ID FROM XS_SZ_ITEM WHERE NJM = '11' AND PJNR = ?"), {FieldText(printed, "PJNR")}).toString())
            << FieldText(printed, "PJNR").toStdString();
}

// Both grids are filled down: Enter goes to the next row and stays on the last, adding none.
TEST_F(EvaluationResults, EnterGoesDownEitherGridAndStaysOnTheLastRow)
{
    auto* page = Open();
    const auto walk = [](TDBGridEh* grid, TClientDataSet& ds) {
        const int rows = ds.RecordCount();
        ASSERT_GE(rows, 2);
        ds.First();
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(ds.RecNo(), 2) << grid->objectName().toStdString();
        ds.Last();
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(ds.RecNo(), rows) << grid->objectName().toStdString();
        EXPECT_EQ(ds.RecordCount(), rows);
    };
    ChooseNode(StudentNode(xh, name));
    walk(page->dbgResult, page->cdsXsSZ);
    page->actItem->trigger();
    ChooseNode(ItemNode(QStringLiteral("3"), QStringLiteral("02"), U("学习态度")));
    walk(page->dbgResult2, page->cdsXsSZ2);
}

} // namespace

} // namespace evaluation_results_tests
