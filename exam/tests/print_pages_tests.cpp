// A school's room labels, desk labels and tickets (function 930000) against the demo county: the
// rooms of 高三语文 at 一高中, the room labels with two seats a row (rooms of 3 and 10 candidates),
// and the desk-label dialog's choices as the prints receive them.
#include "exam/tests/exam_fixture.h"
#include "exam/tests/print_capture.h"

#include "core/DataUtils.h"
#include "exam/HKDYMFrm.h"
#include "exam/PrintHkztConfigFrm.h"
#include "exchange/PrintData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportDataSets.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportTemplate.h"

#include <QAction>
#include <QComboBox>
#include <QRadioButton>

namespace print_pages_tests {

using namespace examtest;

namespace {

// Opens the print page for each test and swaps the print hook for a recorder, so a test triggers
// an action on the page and then reads what the print received. The three lists grow together, one
// entry a run, so the same index means the same run in each and they must be cleared together.
class PrintPage : public ExamPages {
protected:
    THKDYManForm* page = nullptr;
    QList<TPrintRun> runs;
    QList<QStringList> printed; // per run: the rows of its datasets, fields joined by "|"
    QList<int> pages;           // per run: the pages its template laid out

    void SetUp() override
    {
        ExamPages::SetUp();
        OpenFunction({QStringLiteral("THKDYManForm")}, QStringLiteral("准考证与标贴打印"), 930000);
        page = Page<THKDYManForm>(0);
        SetPrintReportHook([this](const TPrintRun& run) {
            runs << run;
            QStringList rows;
            // The rows and pages are taken inside the hook because the stored run holds only
            // pointers to its datasets. The datasets follow one another in a single list, so the
            // rows of the first come before those of the second.
            for (TClientDataSet* ds : run.DataSets)
                for (ds->First(); !ds->Eof(); ds->Next()) {
                    QStringList values;
                    // A field the dataset lacks gives an empty string, which keeps the positions
                    // fixed: 0 is SCBH, 1 SCXH, 4 SCXH2, 5 KH2 and 6 SJLX.
                    for (const char* f : {"SCBH", "SCXH", "KH", "XM", "SCXH2", "KH2", "SJLX"})
                        values << (ds->FindField(QLatin1String(f)) ? FieldText(*ds, f) : QString());
                    rows << values.join(u'|');
                }
            printed << rows;
            pages << LaidOutPages(run);
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must be gone before the fixture is.
        SetPrintReportHook({});
        ExamPages::TearDown();
    }
    // Also makes record i, counted from 1, the page's current room.
    QString Room(int i)
    {
        page->cdsHkSCXX.SetRecNo(i);
        return FieldText(page->cdsHkSCXX, "SCBH");
    }
    // The room keeps only the first n of its candidates.
    void Shorten(const QString& scbh, int n)
    {
        // KSLB is a comma-separated list: "a,b,c,d" with n = 3 is stored as "a,b,c", and a list
        // shorter than n stays whole. Only the database row changes here, not the rows the page
        // has loaded.
        const QString kslb = gateway->Db()
                                 .Scalar(QStringLiteral("SELECT KSLB FROM HK_SC_ZKXX WHERE NJM = '33' AND XKM = '020' AND SCBH = ?"), {scbh})
                                 .toString();
        gateway->Db().Exec(QStringLiteral("UPDATE HK_SC_ZKXX SET KSLB = ? WHERE NJM = '33' AND XKM = '020' AND SCBH = ?"),
                           {kslb.split(u',').mid(0, n).join(u','), scbh});
    }
};

TEST_F(PrintPage, RoomLabelsSeatTwoCandidatesARow)
{
    ChooseNode(School());
    EXPECT_FALSE(page->cdsHkSCXX.Active());
    EXPECT_FALSE(page->actDYSCBT->isEnabled());
    ChooseNode(Grade(QStringLiteral("33020")));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_GE(page->cdsHkSCXX.RecordCount(), 2);
    EXPECT_EQ(FieldText(page->cdsHkSCXX, "NJMCalc"), QStringLiteral("高三"));
    EXPECT_EQ(FieldText(page->cdsHkSCXX, "XXMCCalc"), kFirstName);
    for (QAction* a : {page->actDYSCBT, page->actDYZT, page->actDYZKZ})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

    // Serves both as the expected page count and as the number of leading rows to skip in the
    // printed list.
    const int rooms = page->cdsHkSCXX.RecordCount();
    const QString three = Room(1), ten = Room(2);
    Shorten(three, 3);
    Shorten(ten, 10);
    page->actDYSCBT->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].Kind, 24);
    EXPECT_EQ(runs[0].TemplateName, QStringLiteral("hksc.fr3"));
    EXPECT_TRUE(runs[0].DesignAllowed);
    ASSERT_EQ(runs[0].DataSets.size(), 2);
    EXPECT_EQ(pages.value(0), rooms); // a page a room
    QStringList threeRows, tenSeats;
    // The first dataset gives one row a room; the seat pairs start after them, with the left seat
    // in v[1] and the right seat in v[4] and v[5].
    for (const QString& row : printed[0].mid(rooms)) {
        const QStringList v = row.split(u'|');
        if (v[0] == three)
            threeRows << v[1] + u'/' + v[4] + u'/' + v[5];
        if (v[0] == ten)
            tenSeats << v[1] << v[4];
    }
    // Three candidates need two rows, 01 beside 02 and then 03 with its right seat and number
    // empty.
    ASSERT_EQ(threeRows.size(), 2);
    EXPECT_TRUE(threeRows[0].startsWith(QStringLiteral("01/02/")));
    EXPECT_EQ(threeRows[1], QStringLiteral("03//"));
    // Reading left then right, row by row, must give 01 to 10, so the seats run across the rows
    // and not down the columns.
    EXPECT_EQ(tenSeats, (QStringList{"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"}));

    // A node of the school closes the rooms and the prints.
    ChooseNode(School());
    EXPECT_FALSE(page->cdsHkSCXX.Active());
    EXPECT_FALSE(page->actDYZT->isEnabled());
}

TEST_F(PrintPage, TheDeskLabelDialogPrintsTheChosenStudentsOfARoom)
{
    ChooseNode(School());
    ChooseNode(Grade(QStringLiteral("33020")));
    const QString room = Room(1);
    const struct {
        const char* Name;
        bool Photos;
        bool AB;
        int Kind;
        const char* FirstSide;
    } cases[] = {{"as shown", true, true, 25, "A"}, {"without photos or marks", false, false, 26, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        runs.clear();
        printed.clear();
        pages.clear();
        failures.clear();
        int students = 0;
        // Runs while the action below has the dialog open. It captures the loop's locals by
        // reference, so it is valid only within this pass.
        drive = [&](QDialog& d) {
            auto& form = dynamic_cast<TPrintHkztConfigForm&>(d);
            EXPECT_EQ(form.windowTitle(), QStringLiteral("会考桌贴打印选择"));
            EXPECT_GE(form.cobSC->count(), 2);
            form.cobSC->setCurrentIndex(0);
            form.cobSCSelect();
            students = form.cdsStudent.RecordCount();
            // With no student chosen, OK must be refused; the single run expected afterwards shows
            // that this attempt printed nothing.
            form.actNotAll->trigger();
            form.actOk->trigger();
            EXPECT_EQ(failures.value(0), QStringLiteral("请先选择学生!"));
            form.actAll->trigger();
            // Both buttons of a pair are set because Qt ignores unchecking the checked button of
            // an exclusive group; checking the other one moves the choice.
            form.rbNoPhoto->setChecked(!c.Photos);
            form.rbPhoto->setChecked(c.Photos);
            form.rbNoAB->setChecked(!c.AB);
            form.rbAB->setChecked(c.AB);
            form.actOk->trigger();
            return int(QDialog::Rejected);
        };
        page->actDYZT->trigger();
        QCoreApplication::processEvents(); // the page's actions follow the progress window's hiding
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].Kind, c.Kind);
        EXPECT_GT(pages.value(0), 0);
        // One row a student across all the run's datasets, unlike the room labels, where a row
        // holds two.
        ASSERT_EQ(printed[0].size(), students);
        EXPECT_GT(students, 2);
        const QStringList first = printed[0][0].split(u'|'), second = printed[0][1].split(u'|');
        EXPECT_EQ(first[0], room);
        EXPECT_EQ(first[1], QStringLiteral("01"));
        EXPECT_EQ(first[6], QLatin1String(c.FirstSide));
        EXPECT_EQ(second[6], c.AB ? QStringLiteral("B") : QString());
    }
    // The last handler refers to locals that no longer exist, so it must not stay installed.
    drive = {};
}

} // namespace

} // namespace print_pages_tests
