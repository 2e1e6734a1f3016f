// The evaluation's query and statistics pages against the demo county's server in-process: every
// item's level per student with the counts of items evaluated (a row of an item without a column
// counts for nothing), the four domain levels summed up, the counts per class with the grade's
// total, "终止" keeping what was loaded, and the spanned titles' tree.
#include "evaluation/tests/evaluation_fixture.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "evaluation/PjQueryFrms.h"
#include "evaluation/PjResultInfoFrm.h"
#include "evaluation/PjSelectFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/office/ExcelFiles.h"
#include "platform/office/tests/OfficeFixtures.h"
#include "platform/report/ReportUi.h"
#include "protocol/Evaluation.h"
#include "protocol/Values.h"

#include <QAbstractItemModelTester>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// Its own namespace: the test files of a binary are compiled together.
namespace pj_query_pages_tests {

using namespace managetest;

namespace {

// This code goes into the tree nodes, the inserted row and the direct procedure call alike; they
// have to agree, or the stored level would belong to a school the pages don't ask for.
const QString kSenior = QString::fromLatin1(server::demo::kSchool3);
const QString kSecond = QStringLiteral("20223302"); // 高三(2)班

class PjQueryPages : public EvaluationTest {
protected:
    // Reaches a page the way a user does: it opens the selection form, which is page 0, and clicks
    // the link with the given object name. The active page index is read after the click, because
    // the click is what changes it. The result is null when the link led to a form of another
    // type, so callers assert the pointer before using it.
    template <class T>
    T* Open(const char* link)
    {
        OpenFunction({"TPjQuerySelectForm", "TPjQueryListForm", "TPjTjListForm"}, QStringLiteral("评价查询与统计"), 1506);
        auto* selector = qobject_cast<TLinkSelectForm*>(Page<TNormalForm>(0));
        EXPECT_TRUE(selector && selector->Link(link));
        QTest::mouseClick(selector->Link(link), Qt::LeftButton);
        return qobject_cast<T*>(Page<TNormalForm>(panel->ActivePageIndex));
    }
    // Serves both for a class and for the whole grade: a class passes its own code, the statistics
    // tests pass "33" with the grade's name. School and display name are set on top of what
    // ClassNode fills in.
    TNaviNode Node(const QString& code, const QString& name)
    {
        TNaviNode n = ClassNode(code, QStringLiteral("33"));
        n.Level1Code = kSenior;
        n.Level1Name = QString::fromUtf8(server::demo::kSchool3Name);
        n.Level2Name = name;
        return n;
    }
    // Presses "终止" once the progress has passed that many steps.
    void CancelAfter(QTimer& timer, int steps)
    {
        // The step count is captured by value because the lambda runs long after this function has
        // returned. The visibility check keeps a value left over in the hidden progress form from
        // triggering a press.
        QObject::connect(&timer, &QTimer::timeout, [steps] {
            if (ProgressForm->isVisible() && ProgressForm->ProgressBar->value() >= steps)
                ProgressForm->bbtnCancel->click();
        });
        // With an interval of zero the timer fires whenever events are processed, so the press
        // falls into the running load. The caller must stop the timer after the load, or it would
        // cancel the next one too.
        timer.start(0);
    }
};

TEST(PjQueryCounts, LevelsAndTotalsAreWrittenAsTheListsShowThem)
{
    // The counts come out in the order A, P, E whatever the order given. Case and surrounding
    // blanks don't matter, so " A" counts as A and "E" with "e" gives 2E; "N" and empty levels add
    // nothing.
    const std::pair<QStringList, const char*> levels[] = {
        {{"A", "a", "P"}, "2A1P"}, {{}, ""}, {{"E", "P", " A", "e"}, "1A1P2E"}, {{"N", ""}, ""}};
    for (const auto& [given, text] : levels)
        EXPECT_EQ(PjQuery::LevelCounts(given), QString::fromUtf8(text)) << given.join(u',').toStdString();
    // The last argument is the number of decimals: 12 of 80 is 15.00%, and 1 of 3 is rounded to
    // 33%. A total of zero yields 0 percent instead of a division by zero.
    EXPECT_EQ(PjQuery::TotalText(12, 80, 2), QStringLiteral("12 (15.00%)"));
    EXPECT_EQ(PjQuery::TotalText(1, 3, 0), QStringLiteral("1 (33%)"));
    EXPECT_EQ(PjQuery::TotalText(0, 0, 2), QStringLiteral("0 (0.00%)"));
    EXPECT_EQ(PjQuery::TotalText(0, 0, 0), QStringLiteral("0 (0%)"));
}

TEST(PjQueryTitles, TitlesSplitIntoATreeOfSpannedParts)
{
    TTitleTreeModel model;
    // Created before the titles are set, so that it also watches the model's change; an
    // inconsistent index or parent aborts the test at once.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetTitles({"姓名", "审美与艺术|总评", "审美与艺术|音乐|鉴赏", "审美与艺术|音乐|选修", "运动与健康|总评", "总评", "总评"});
    EXPECT_EQ(model.Depth(), 3);
    // Equal leading parts of neighbouring columns share a node; a leaf never does.
    ASSERT_EQ(model.rowCount(), 5);
    const QModelIndex arts = model.index(1, 0);
    EXPECT_EQ(arts.data().toString(), QStringLiteral("审美与艺术"));
    // Qt::UserRole holds a node's first column, counted from 0, and the role after it the number
    // of columns spanned. The arts titles are columns 1 to 3, hence 1 and 3.
    EXPECT_EQ(std::pair(arts.data(Qt::UserRole).toInt(), arts.data(Qt::UserRole + 1).toInt()), std::pair(1, 3));
    ASSERT_EQ(model.rowCount(arts), 2);
    const QModelIndex music = model.index(1, 0, arts);
    EXPECT_EQ(model.rowCount(music), 2);
    EXPECT_EQ(model.index(1, 0, music).data(Qt::UserRole).toInt(), 3);
    EXPECT_EQ(model.index(2, 0).data().toString(), QStringLiteral("运动与健康"));
    // The two equal "总评" titles at the end stay separate leaves: top-level row 3 is column 5 and
    // row 4 is column 6.
    EXPECT_EQ(model.index(4, 0).data(Qt::UserRole).toInt(), 6);
    // A column's last part stays its own even beside an equal heading part.
    model.SetTitles({"a|b", "a|b|c"});
    ASSERT_EQ(model.rowCount(), 1);
    // Both children are called "b": one is the leaf of column 0, the other the heading above "c".
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 2);
}

TEST_F(PjQueryPages, EveryItemsLevelIsListedAndOnlyItemsWithAColumnCount)
{
    // An item no column shows (3510) is stored for the class's first student.
    const QString xh = gateway->Db()
                           .Scalar(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH"), {kSecond})
                           .toString();
    // Must be stored before the node is chosen, since choosing it is what loads the levels the
    // page shows.
    gateway->Db().Exec(QStringLiteral("INSERT INTO XS_PJ_DD (XH, XXDM, PJFLGZM, JFDJSM, SFSH, XN, XQ, NJM) VALUES (?, ?, '3510', 'A', '否', ?, ?, '33')"),
                       {xh, kSenior, kYear, kTerm});
    auto* page = Open<TPjQueryListForm>("lblAllQuery");
    ASSERT_TRUE(page);
    EXPECT_EQ(IndexLevels.NaviLevel3, 308);
    ChooseNode(Node(kSecond, QStringLiteral("高三(2)班")));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    TClientDataSet& ds = page->cdsAllPj;
    const int students =
        gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kSecond}).toInt();
    ASSERT_EQ(ds.RecordCount(), students);
    EXPECT_EQ(page->ResultData(), &ds);

    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), xh));
    TClientDataSet rows;
    // Fetches the same student's levels straight from the procedure, as a yardstick that doesn't
    // pass through the page's own pivoting into columns.
    rows.SetData(teqa::openProc(protocol::open_pj_query::Proc, protocol::open_pj_query::StudentLevels,
                                protocol::Values<protocol::open_pj_query::Proc>{
                                    {"year", kYear}, {"term", kTerm}, {"school", kSenior}, {"class", kSecond}, {"XH", xh},
                                    {"students", 0}}));
    int shown = 0;
    bool other = false;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString item = FieldText(rows, "PJFLGZM");
        // An item's column is named "X" plus its code, so "1110" is looked up as "X1110". Finding
        // no field is an expected outcome here, not an error.
        if (TField* f = ds.FindField(QLatin1Char('X') + item)) {
            ++shown;
            EXPECT_EQ(f->AsString(), FieldText(rows, "JFDJSM")) << item.toStdString();
        } else {
            other = other || item == QStringLiteral("3510");
        }
    }
    // Proves that the row without a column really was among the data; otherwise the counts below
    // would show nothing about leaving it out.
    EXPECT_TRUE(other);
    // YPXM counts the rows that have a column, and WPXM is the rest of 23. With 20 such rows the
    // fields must read 20 and 3; counting item 3510 as well would make them 21 and 2.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("YPXM"))->AsInteger(), shown);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("WPXM"))->AsInteger(), 23 - shown);

    // The titles the grid shows are spanned over three levels.
    page->hdrResult->Refresh();
    TTitleTreeModel* titles = page->hdrResult->Titles();
    QAbstractItemModelTester tester(titles, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(titles->Depth(), 3);
    EXPECT_EQ(titles->rowCount(), 4 + 4); // 班内编号, 姓名, the two counts, the four domains

    // The workbook is titled as the grid: the levels' parts spanned in three rows, no field names.
    QTemporaryDir dir;
    const QString asked = dir.filePath(QStringLiteral("评价.xlsx"));
    // Answers the file dialog with the temporary path. The hook refers to a local variable and is
    // therefore removed right after the export.
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return asked; });
    answers = {QMessageBox::Yes};
    page->actExport->trigger();
    UiSeams::SetFileDialogHook({});
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    const TExcelSheet sheet = ReadExcelSheet(asked);
    QStringList heads;
    for (int row = 1; row <= 3; ++row)
        for (int col = 1; col <= sheet.ColCount(); ++col)
            if (!sheet.Cell(row, col).isEmpty())
                heads << sheet.Cell(row, col);
    EXPECT_EQ(sheet.Cell(1, 1), QStringLiteral("班内编号"));
    for (const char* name : {"BNBH", "XH", "WPXM", "X1000", "X1110"})
        EXPECT_FALSE(heads.contains(QLatin1String(name))) << name;
    ASSERT_TRUE(heads.contains(QStringLiteral("审美与艺术"))) << heads.join(u',').toStdString();
    // Sheet columns count from 1, so 0 can stand for "not found yet" and ends the search at the
    // first match.
    int artsCol = 0;
    for (int col = 1; col <= sheet.ColCount() && !artsCol; ++col)
        if (sheet.Cell(1, col) == QStringLiteral("审美与艺术"))
            artsCol = col;
    // A range is first row, first column, last row, last column. The domain covers 1 + 3 + 3 = 7
    // columns, so it ends at artsCol + 6.
    EXPECT_TRUE(sheet.Merges.contains(TExcelRange{1, artsCol, 1, artsCol + 6})) << "总评, 音乐 ×3, 美术 ×3";
    EXPECT_TRUE(sheet.Merges.contains(TExcelRange{1, 1, 3, 1})) << "班内编号 reaches down to the rows";
    EXPECT_EQ(sheet.Cell(2, artsCol + 1), QStringLiteral("音乐"));
    // The column at artsCol itself holds the domain's "总评", so the music block begins one further
    // to the right.
    EXPECT_EQ(sheet.Cell(3, artsCol + 1), QStringLiteral("科目总评"));
    // The earlier Locate moved the cursor, so it is set back to compare the first record with
    // sheet row 4, the first one below the three title rows.
    ds.First();
    EXPECT_EQ(sheet.Cell(4, 1), FieldText(ds, "BNBH"));
    EXPECT_EQ(sheet.RowCount(), 3 + students);

    // "打印预览" previews the grid itself; no workbook is opened.
    QStringList previews;
    TReportUi preview = TReportUi::Defaults();
    // Stands in for running the dialog modally, which would block the test; it records the title
    // and closes the preview as rejected.
    preview.RunModal = [&previews](QDialog& d) {
        previews << d.windowTitle();
        return int(QDialog::Rejected);
    };
    TReportUi::Set(preview);
    {
        TOpenedDocuments documents;
        page->actDY->trigger();
        // The default behaviour is restored before the checks, so a failing one can't leave the
        // replacement, with its reference to a local list, behind for later tests.
        TReportUi::Set(TReportUi::Defaults());
        EXPECT_EQ(previews.size(), 1);
        EXPECT_TRUE(documents.Files.isEmpty());
    }

    // "终止" keeps the students loaded so far.
    QTimer timer;
    CancelAfter(timer, 3);
    ChooseNode(Node(kSecond, QStringLiteral("高三(2)班")));
    timer.stop();
    // The exact number depends on when the timer gets its turn, so bounds are checked: some
    // students were kept, but not the whole class.
    EXPECT_GE(ds.RecordCount(), 2);
    EXPECT_LT(ds.RecordCount(), students);
    EXPECT_TRUE(page->dbgResult->isEnabled());
}

TEST_F(PjQueryPages, TheDomainLevelsAreSummedUpPerStudent)
{
    auto* page = Open<TPjQueryListForm>("lblZpQuery");
    ASSERT_TRUE(page);
    ChooseNode(Node(kSecond, QStringLiteral("高三(2)班")));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    TClientDataSet& ds = page->cdsTotalPj;
    // Without this an empty list would pass the loop below without a single comparison.
    ASSERT_GT(ds.RecordCount(), 0);
    int empty = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const QStringList levels{FieldText(ds, "X1000"), FieldText(ds, "X2000"), FieldText(ds, "X3000"), FieldText(ds, "X4000")};
        EXPECT_EQ(FieldText(ds, "PJJG"), PjQuery::LevelCounts(levels));
        // Adds 1 for a student whose summary is empty, so the checks after the loop can require
        // both kinds of student to be present.
        empty += FieldText(ds, "PJJG").isEmpty();
    }
    // Five students of the class have no domain level yet.
    EXPECT_GT(empty, 0);
    EXPECT_LT(empty, ds.RecordCount());
}

TEST_F(PjQueryPages, AnItemsLevelsAreCountedPerClassWithTheGradesTotal)
{
    auto* page = Open<TPjTjListForm>("lblAllTj");
    ASSERT_TRUE(page);
    EXPECT_EQ(IndexLevels.NaviLevel3, 347);
    TNaviNode grade = Node(QStringLiteral("33"), QStringLiteral("高三"));
    ChooseNode(grade);
    // Without an item the list stays empty.
    EXPECT_FALSE(page->cdsPj.Active());
    // Brings the actions' enabled state up to date by hand before it is read.
    page->UpdateActions();
    ASSERT_TRUE(page->actSelectItem->isEnabled());

    QStringList top;
    // Called with the dialog the action opens. Any other dialog is rejected, which leaves the
    // top-level list empty and makes the check after the trigger fail.
    drive = [&](QDialog& d) {
        auto* items = qobject_cast<TPjTjItemForm*>(&d);
        if (!items)
            return int(QDialog::Rejected);
        for (int i = 0; i < items->tvPJFLGZ->topLevelItemCount(); ++i)
            top << items->tvPJFLGZ->topLevelItem(i)->data(0, Qt::UserRole).toString();
        // findItems compares displayed text, while the item code sits in the user data. So the
        // wildcard collects the items at every depth and the loop picks the one with the code.
        const QList<QTreeWidgetItem*> found = items->tvPJFLGZ->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
        for (QTreeWidgetItem* item : found)
            if (item->data(0, Qt::UserRole).toString() == QStringLiteral("1110"))
                items->tvPJFLGZ->setCurrentItem(item);
        EXPECT_TRUE(items->actOk->isEnabled());
        return int(QDialog::Accepted);
    };
    page->actSelectItem->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(top, (QStringList{"1000", "2000", "3000", "4000"}));
    EXPECT_EQ(page->ItemCode, QStringLiteral("1110"));
    TClientDataSet& ds = page->cdsPj;
    const int classes = 3;
    ASSERT_EQ(ds.RecordCount(), classes + 1);
    int students = 0, unrated = 0, a = 0;
    // Record numbers start at 1 and the total is the last record, so the loop stops before it;
    // adding it in would double the sums.
    for (ds.First(); ds.RecNo() <= classes; ds.Next()) {
        students += ds.FieldByName(QStringLiteral("XSS"))->AsInteger();
        unrated += ds.FieldByName(QStringLiteral("W_COUNT"))->AsInteger();
        a += PjResultInfo::CountOf(FieldText(ds, "A_BL"));
    }
    ds.Last();
    EXPECT_EQ(FieldText(ds, "BJMC"), QStringLiteral("全年级"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XSS"))->AsInteger(), students);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("W_COUNT"))->AsInteger(), unrated);
    // The total's percentage comes from the summed counts, not from averaging the classes. With 1
    // of 10 and 9 of 30 it would be 10 of 40, so 25.00%, where the average gives 20%.
    EXPECT_EQ(FieldText(ds, "A_BL"), PjQuery::TotalText(a, students, 2));
    EXPECT_GT(a, 0);

    // "终止" keeps the classes loaded so far and leaves the total out.
    QTimer timer;
    CancelAfter(timer, 2);
    ChooseNode(grade);
    timer.stop();
    // Checked first because a cancelled load must still leave an open data set for the count and
    // the search below.
    ASSERT_TRUE(ds.Active());
    EXPECT_LT(ds.RecordCount(), classes);
    EXPECT_FALSE(ds.Locate(QStringLiteral("BJMC"), QStringLiteral("全年级")));
}

TEST_F(PjQueryPages, TheDomainCountsTotalHasNoDecimals)
{
    auto* page = Open<TPjTjListForm>("lblZpTj");
    ASSERT_TRUE(page);
    // Asks whether the panel would show if the page did, so the answer doesn't depend on the page
    // being on screen. The item choice is hidden, and choosing the node alone loads the counts.
    EXPECT_FALSE(page->pnlSelXm->isVisibleTo(page));
    ChooseNode(Node(QStringLiteral("33"), QStringLiteral("高三")));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    TClientDataSet& ds = page->cdsZP;
    // Three classes and the grade's total.
    ASSERT_EQ(ds.RecordCount(), 4);
    int students = 0, evaluatedOnce = 0;
    for (ds.First(); ds.RecNo() <= 3; ds.Next()) {
        students += ds.FieldByName(QStringLiteral("XSS"))->AsInteger();
        evaluatedOnce += PjResultInfo::CountOf(FieldText(ds, "YP1_BL"));
    }
    ds.Last();
    EXPECT_EQ(FieldText(ds, "YP1_BL"), PjQuery::TotalText(evaluatedOnce, students, 0));
    // Checks the missing decimals directly, since the comparison above relies on TotalText for its
    // expected text.
    EXPECT_FALSE(FieldText(ds, "YP1_BL").contains(u'.'));
}

} // namespace
} // namespace pj_query_pages_tests
