// The registration check (step 4) as the first senior school's administrator uses it: the
// grade's candidates ticked per subject and written back as states, a subject sat before refused,
// special candidates of 高三 registered in a 高二 subject, 自选综合's two categories, and the
// sheet of 自选综合 written for 高三.
#include "exam/tests/exam_fixture.h"

#include "core/DataUtils.h"
#include "exam/HKBmHdMFrm.h"
#include "exam/HKBmUtils.h"
#include "exam/SelectTsKsFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/office/ExcelFiles.h"

#include <QAction>

namespace registration_check_tests {

using namespace examtest;

namespace {

// Open has to come first in each page test: it sets page and reads code, and Candidate builds its
// number prefix from code. Tick changes only the page's dataset, while State reads the stored
// table through the gateway, so comparing the two shows what a save wrote or refused.
class RegistrationCheck : public ExamPages {
protected:
    THKBmHdManForm* page = nullptr;
    // Candidate puts a two-digit entry year in front of it to match the first eight characters of
    // KH, so it has to be six characters long.
    QString code; // the exam school code

    // A failed assertion here leaves Open before code is set, but does not end the calling test,
    // as gtest assertions return only from the function they stand in.
    void Open(const QString& ANjm)
    {
        page = OpenStep<THKBmHdManForm>("lblBMXXHD", 4);
        ChooseNode(Grade(ANjm));
        ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        code = page->ExamSchoolCode;
    }
    // Names come in the grid's own column order, so comparing the list checks the order as well as
    // the visibility.
    QStringList ShownColumns() const
    {
        QStringList shown;
        for (int i = 0; i < page->dbgResult->ColumnCount(); ++i)
            if (page->dbgResult->Column(i)->Visible)
                shown << page->dbgResult->Column(i)->FieldName;
        return shown;
    }
    QVariant Scalar(const QString& ASql, const QVariantList& ABinds = {}) { return gateway->Db().Scalar(ASql, ABinds); }
    // The column name is pasted into the statement because an identifier cannot be bound; the
    // number is bound. An empty column adds nothing when two results are joined, so KSCS_999 of 0
    // beside an empty ZXZHLB compares as "0".
    QString State(const QString& AKh, const char* AColumn)
    {
        return Scalar(QStringLiteral("SELECT %1 FROM HK_KS_JBXX WHERE KH = ?").arg(QLatin1String(AColumn)), {AKh}).toString();
    }
    // The first candidate by number of an entry year meeting AWhere.
    QString Candidate(const QString& AEntry, const QString& AWhere)
    {
        // ORDER BY KH makes the choice repeatable, so a test that needs a second student has to
        // exclude the first in AWhere. AWhere goes into the statement as SQL text and may hold
        // several conditions.
        return Scalar(QStringLiteral("SELECT KH FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = ? AND SFKH = '否' AND %1 ORDER BY KH").arg(AWhere),
                      {AEntry + code})
            .toString();
    }
    void Tick(const QString& AKh, const char* AColumn, bool AOn)
    {
        // The field takes 是 or 否 as text although the table stores a number. No Post follows, so
        // the row is still being edited when the test saves, and it is the save that posts it.
        TClientDataSet& grid = page->cdsHkBmmd;
        ASSERT_TRUE(grid.Locate(QStringLiteral("KH"), AKh)) << AKh.toStdString();
        grid.Edit();
        grid.FieldByName(QLatin1String(AColumn))->SetAsString(AOn ? QStringLiteral("是") : QStringLiteral("否"));
    }
};

// Without Special the filter takes the whole grade plus those rows of other years that have the
// given state in one of the subjects. With Special it takes only earlier entry years, those below
// '08'. With no subjects the first form becomes an empty filter and the second keeps just the year
// condition.
TEST(CandidateFilter, ListsTheGradeOrTheEarlierYearsBySubjectState)
{
    const struct {
        QStringList Subjects;
        bool Special;
        // Compared with isnull(column,0) for each subject, so a candidate with no value counts as
        // state 0: matched when State is 0, not when it is 3.
        int State;
        // Compared character for character, so the uneven spacing, such as ")or (" and "and
        // left", is part of the expected result.
        const char* Filter;
    } cases[] = {
        {{"050", "060"}, false, 3, "(left(kh,2)='08' or ( (isnull(kscs_050,0)=3)or (isnull(kscs_060,0)=3)))"},
        {{"041"}, false, 3, "(left(kh,2)='08' or ( (isnull(kscs_041,0)=3)))"},
        {{}, false, 3, ""},
        {{"050", "060"}, true, 0, "( (isnull(kscs_050,0)=0)or (isnull(kscs_060,0)=0))and  left(kh,2)<'08'"},
        {{"041"}, true, 0, "( (isnull(kscs_041,0)=0))and  left(kh,2)<'08'"},
        {{}, true, 0, " left(kh,2)<'08'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hkbm::BuildCandidateFilter(c.Subjects, QStringLiteral("08"), c.Special, c.State), QString::fromUtf8(c.Filter));
}

// One candidate of the grade goes from 3 to 0 and back to 3 through two saves. Then a student of
// the year above, whose 物理 is stored as 1, is ticked for it; the save must fail and leave the 1 in
// place.
TEST_F(RegistrationCheck, TicksBecomeStatesAndASubjectSatBeforeIsRefused)
{
    Open(QStringLiteral("32"));
    EXPECT_EQ(IndexLevels.NaviLevel3, 349);
    // The subject columns follow the chosen grade: 32 shows 041, 073 and 074, while grade 33 shows
    // other ones.
    EXPECT_EQ(ShownColumns(), QStringList({"KH", "XMLook", "BJMCLook", "SFZR", "KSCS_041", "KSCS_073", "KSCS_074"}));
    TClientDataSet& grid = page->cdsHkBmmd;
    // The grade's candidates and the 高三 students registered in one of its subjects.
    const int own = Scalar(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = ?"), {QStringLiteral("23") + code}).toInt();
    // The 4 depends on how many 高三 students the test data registers in this grade's subjects; own
    // is counted from the table and follows the data by itself.
    EXPECT_EQ(grid.RecordCount(), own + 4);
    EXPECT_FALSE(page->IsModified());

    const QString kh = Candidate(QStringLiteral("23"), QStringLiteral("KSCS_041 = 3"));
    // FieldText below reads the row the cursor stands on, so the candidate has to be located
    // before the checks.
    ASSERT_TRUE(grid.Locate(QStringLiteral("KH"), kh));
    EXPECT_EQ(FieldText(grid, "KSCS_041"), QStringLiteral("是"));
    EXPECT_FALSE(FieldText(grid, "XMLook").isEmpty());
    Tick(kh, "KSCS_041", false);
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString() << dialogs.join(u'\n').toStdString();
    EXPECT_EQ(State(kh, "KSCS_041"), QStringLiteral("0"));
    EXPECT_FALSE(page->IsModified());
    Tick(kh, "KSCS_041", true);
    ShortCut(Qt::Key_S);
    EXPECT_EQ(State(kh, "KSCS_041"), QStringLiteral("3"));

    // A special candidate of 高三 sat 物理 in 高二: ticking it stops the post.
    const QString senior = Candidate(QStringLiteral("22"), QStringLiteral("KSCS_041 = 3"));
    Tick(senior, "KSCS_073", true);
    // Read while the cursor is still on the ticked row, because the refusal is expected to carry
    // this student's name.
    const QString name = FieldText(grid, "XMLook");
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0], QStringLiteral("%1同学的物理科目已参加过会考,不能再次报名！").arg(name));
    // The refused row stays in edit with its tick, so the user can correct it, while the table
    // below still holds the old 1.
    EXPECT_EQ(grid.State(), dsEdit);
    EXPECT_EQ(State(senior, "KSCS_073"), QStringLiteral("1"));
}

// The dialog offers subjects at state 0 as already ticked 是 and others as 否. Confirming turns a
// subject left ticked into state 3, and one the user unticks stays at 0. The test prepares a
// student for each outcome and compares the complete list first.
TEST_F(RegistrationCheck, SpecialCandidatesKeepUntickedSubjectsAtZero)
{
    // Two 高三 students who never sat 物理, one of them not 化学 either.
    Open(QStringLiteral("32"));
    const QString first = Candidate(QStringLiteral("22"), QStringLiteral("KSCS_041 = 1"));
    // Candidate returns the lowest matching number, so the KH condition is what makes this a
    // different student from first.
    const QString second = Candidate(QStringLiteral("22"), QStringLiteral("KSCS_041 = 1 AND KH > '%1'").arg(first));
    // The page is already open when these rows change, so the expected list holds only if the
    // dialog's rows are read after this point.
    gateway->Db().Exec(QStringLiteral("UPDATE HK_KS_JBXX SET KSCS_073 = 0 WHERE KH IN (?, ?)"), {first, second});
    gateway->Db().Exec(QStringLiteral("UPDATE HK_KS_JBXX SET KSCS_074 = 0 WHERE KH = ?"), {second});

    // Beside them, the demo's 高三 students who never sat 英语 and have not registered it.
    QStringList expected{first + QStringLiteral(":否是否"), second + QStringLiteral(":否是是")};
    for (const QVariantList& r : gateway->Db().Rows(QStringLiteral("SELECT KH FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = ? "
                                                                    "AND SFKH = '否' AND KSCS_041 = 0 ORDER BY KH"),
                                                     {QStringLiteral("22") + code}))
        expected << r.value(0).toString() + QStringLiteral(":是否否");
    // Two entries are the students prepared above, so at least two more must come from the demo
    // data, or the 英语 case would hardly be tested.
    EXPECT_GE(expected.size(), 4);
    QStringList listed;
    // Plays the user while the dialog is open: it notes the rows offered, unticks 化学 for second
    // and confirms. The cast to a reference throws if some other dialog appears.
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectTsKsForm&>(d);
        TClientDataSet& rows = page->cdsHkTSBmmd;
        for (rows.First(); !rows.Eof(); rows.Next())
            listed << FieldText(rows, "KH") + u':' + FieldText(rows, "KSCS_041") + FieldText(rows, "KSCS_073") + FieldText(rows, "KSCS_074");
        // The loop above has run the cursor to the end, so the row to edit must be located again.
        rows.Locate(QStringLiteral("KH"), second);
        rows.Edit();
        rows.FieldByName(QStringLiteral("KSCS_074"))->SetAsString(QStringLiteral("否"));
        f.actOk->trigger();
        // Hands back what the dialog's own OK action decided, so an OK the dialog did not accept
        // is not reported as accepted.
        return f.result();
    };
    page->actTSXSBM->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // expected begins with the two prepared students and not in number order, so both lists are
    // sorted; a missing or doubled row still shows.
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(State(first, "KSCS_073"), QStringLiteral("3"));
    EXPECT_EQ(State(second, "KSCS_073"), QStringLiteral("3"));
    EXPECT_EQ(State(second, "KSCS_074"), QStringLiteral("0"));
    // Both are now listed with the grade.
    EXPECT_TRUE(page->cdsHkBmmd.Locate(QStringLiteral("KH"), second));
    EXPECT_EQ(FieldText(page->cdsHkBmmd, "KSCS_073"), QStringLiteral("是"));
}

// 自选综合 appears as two tick columns, KSCS_997 and KSCS_998, but is stored as one state in KSCS_999
// and a category in ZXZHLB. The candidate starts in category 1, is refused both, moves to category
// 2 and ends with none.
TEST_F(RegistrationCheck, SeniorYearRegistersOneCategoryAndExportsItsSheetOutsideThePeriod)
{
    Open(QStringLiteral("33"));
    EXPECT_EQ(ShownColumns(), QStringList({"KH", "XMLook", "BJMCLook", "SFZR", "KSCS_020", "KSCS_030", "KSCS_997", "KSCS_998"}));
    EXPECT_FALSE(page->actTSXSBM->isEnabled());
    const QString kh = Candidate(QStringLiteral("22"), QStringLiteral("ZXZHLB = '1'"));
    Tick(kh, "KSCS_998", true);
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0], QStringLiteral("人文与社会领域和科学领域，最多只能选一门考！"));
    Tick(kh, "KSCS_997", false);
    ShortCut(Qt::Key_S);
    // failures still holds the earlier refusal, so a count that stays at 1 means this save added
    // none.
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    // State 3 joined with category 2 reads "32". After the last tick is removed the state is 0 and
    // the category empty, which reads "0".
    EXPECT_EQ(State(kh, "KSCS_999") + State(kh, "ZXZHLB"), QStringLiteral("32"));
    Tick(kh, "KSCS_998", false);
    ShortCut(Qt::Key_S);
    EXPECT_EQ(State(kh, "KSCS_999") + State(kh, "ZXZHLB"), QStringLiteral("0"));

    // The period is over: the sheet is still written, rows from 4, numbers as text.
    ClosePeriod();
    // Open asserts that failures is empty, so the refusal from the first half has to go first.
    failures.clear();
    // Open sets page anew, so the checks below look at the page as opened after the period closed.
    Open(QStringLiteral("33"));
    EXPECT_FALSE(page->InPeriod);
    EXPECT_FALSE(page->actSave->isEnabled());
    ASSERT_TRUE(page->actDCKSMD->isEnabled());
    // The dialog answers with an .xls name while the sheet is read back as .xlsx, so the export is
    // expected to change the extension.
    UiSeams::SetFileDialogHook([this](const UiSeams::TFileDialogRequest&) { return dir.filePath(QStringLiteral("zxzh.xls")); });
    page->actDCKSMD->trigger();
    // The hook captures this test object and is not a member of it, so it is removed before the
    // object is gone.
    UiSeams::SetFileDialogHook({});
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    const TExcelSheet sheet = ReadExcelSheet(dir.filePath(QStringLiteral("zxzh.xlsx")));
    TClientDataSet& grid = page->cdsHkBmmd;
    EXPECT_EQ(sheet.Name, QStringLiteral("自选综合信息报名表"));
    // The second range starts at row 3, column 4, the cell that holds the 备注 text checked below.
    EXPECT_EQ(sheet.Merges, QList<TExcelRange>({{1, 1, 2, 7}, {3, 4, 7, 7}}));
    EXPECT_EQ(sheet.Cell(1, 1), QStringLiteral("自选综合信息报名表"));
    EXPECT_EQ(QStringList({sheet.Cell(3, 1), sheet.Cell(3, 2), sheet.Cell(3, 3)}), QStringList({"姓  名", "学籍辅号", "自选综合"}));
    EXPECT_TRUE(sheet.Cell(3, 4).startsWith(QStringLiteral("备注：1、请勿修改姓名与学籍辅号")));
    // The title takes rows 1 and 2 and the headings row 3, so the nth candidate stands in row n +
    // 3 and the last one in RecordCount + 3.
    EXPECT_EQ(sheet.RowCount(), grid.RecordCount() + 3);
    grid.Last();
    EXPECT_EQ(sheet.Cell(grid.RecordCount() + 3, 1), FieldText(grid, "XMLook"));
    EXPECT_EQ(sheet.Cell(grid.RecordCount() + 3, 2), FieldText(grid, "KH"));
    EXPECT_TRUE(sheet.Cell(4, 3).isEmpty());
}

// 导入会考名单: the sheet 导出考生名单 wrote, its 自选综合 filled in, is read back into the ticks;
// a sheet with a bad cell names every bad cell and changes nothing.
TEST_F(RegistrationCheck, TheFilledSheetIsReadBackIntoTheTicksOrRefusedCellByCell)
{
    Open(QStringLiteral("33"));
    const auto file = [this](const char* name) { return dir.filePath(QLatin1String(name)); };
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return file("zxzh.xlsx"); });
    page->actDCKSMD->trigger();
    // Serves as the base for the changed sheets below and also maps a sheet row to its candidate
    // number, as ticks and stored do.
    const TExcelSheet written = ReadExcelSheet(file("zxzh.xlsx"));
    // The cases below change cells in rows 4 to 9, so the sheet must reach row 9.
    ASSERT_GE(written.RowCount(), 9);
    // The sheet as the school hands it back: A-C of every row, some cells changed.
    const auto fill = [&](const char* name, const QMap<std::pair<int, int>, QString>& cells) {
        TXlsxBook book;
        book.Sheet().Name = written.Name;
        for (int r = 1; r <= written.RowCount(); ++r)
            for (int c = 1; c <= 3; ++c)
                book.Sheet().SetCell(r, c, cells.value({r, c}, written.Cell(r, c)));
        book.SaveAs(file(name));
        return file(name);
    };
    // Clears failures and messages so that each import is judged by its own output, and takes the
    // hook away again afterwards.
    const auto import = [&](const QString& sheet) {
        UiSeams::SetFileDialogHook([sheet](const UiSeams::TFileDialogRequest&) { return sheet; });
        failures.clear();
        messages.clear();
        QCoreApplication::processEvents(); // the actions follow the export's progress window
        page->actDRHKMD->trigger();
        UiSeams::SetFileDialogHook({});
    };
    // Finds the row by candidate number, not by position. The result joins the two category
    // columns: 是否 is category 1, 否是 category 2 and 否否 none.
    const auto ticks = [&](int row) {
        // An EXPECT, since gtest's ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(page->cdsHkBmmd.Locate(QStringLiteral("KH"), written.Cell(row, 2)));
        return FieldText(page->cdsHkBmmd, "KSCS_997") + FieldText(page->cdsHkBmmd, "KSCS_998");
    };
    const QMap<std::pair<int, int>, QString> good{{{4, 3}, QStringLiteral("1")}, {{5, 3}, QStringLiteral("2")}, {{6, 3}, QStringLiteral("0")}};
    const struct {
        const char* Name;
        QMap<std::pair<int, int>, QString> Cells;
        QStringList Named; // the cells the refusal names
    } bad[] = {
        {"a category out of range and a name changed", {{{4, 3}, QStringLiteral("3")}, {{7, 1}, QStringLiteral("某某")}},
         {QStringLiteral("单元格(4,3)"), QStringLiteral("单元格(7,1)")}},
        {"a number not of the grade", {{{8, 2}, QStringLiteral("999999999999")}, {{8, 3}, QStringLiteral("1")}}, {QStringLiteral("单元格(8,2)")}},
        {"a number twice", {{{9, 2}, written.Cell(4, 2)}, {{9, 1}, written.Cell(4, 1)}}, {QStringLiteral("单元格(9,2)")}},
    };
    const QString before = ticks(4) + ticks(5) + ticks(6);
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Name);
        // Each bad sheet also carries the three good entries, so an import that applied the valid
        // rows and skipped the rest could be seen in the ticks. insert replaces an existing key:
        // the first case turns the 1 at {4, 3} into 3.
        QMap<std::pair<int, int>, QString> cells = good;
        for (auto it = c.Cells.begin(); it != c.Cells.end(); ++it)
            cells.insert(it.key(), it.value());
        import(fill("bad.xlsx", cells));
        ASSERT_EQ(failures.size(), 1);
        for (const QString& cell : c.Named)
            EXPECT_TRUE(failures[0].contains(cell)) << failures[0].toStdString();
        // Checks that no further cell is blamed. For the number used twice only the second place,
        // (9,2), is named, and row 4, which had it first, is not.
        EXPECT_EQ(failures[0].count(QStringLiteral("单元格(")), c.Named.size()) << failures[0].toStdString();
        // Nothing of the refused sheet may wait in the dataset, or the next save would write it.
        EXPECT_EQ(page->cdsHkBmmd.ChangeCount(), 0);
        EXPECT_EQ(ticks(4) + ticks(5) + ticks(6), before);
    }
    // Another sheet than the one written is not read.
    import(fill("other.xlsx", {{{3, 3}, QStringLiteral("成绩")}}));
    // Only the heading of column 3 differs from the exported sheet, so the headings are part of
    // how the sheet is recognised.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("所选文件不是“导出考生名单”导出的自选综合信息报名表"))) << failures[0].toStdString();

    import(fill("good.xlsx", good));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The 3 includes row 6, whose 0 is a valid entry that clears both ticks.
    EXPECT_EQ(messages.value(0), QStringLiteral("已从会考名单读入3名考生的自选综合，请核对后点“保存”。"));
    EXPECT_EQ(ticks(4), QStringLiteral("是否"));
    EXPECT_EQ(ticks(5), QStringLiteral("否是"));
    EXPECT_EQ(ticks(6), QStringLiteral("否否"));
    // The import fills only the grid; the table gets the values through this save.
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The slash keeps the two parts apart, so state 0 with an empty category shows as "0/".
    const auto stored = [&](int row) { return State(written.Cell(row, 2), "KSCS_999") + u'/' + State(written.Cell(row, 2), "ZXZHLB"); };
    EXPECT_EQ(stored(4), QStringLiteral("3/1"));
    EXPECT_EQ(stored(5), QStringLiteral("3/2"));
    EXPECT_EQ(stored(6), QStringLiteral("0/"));
}

} // namespace

} // namespace registration_check_tests
