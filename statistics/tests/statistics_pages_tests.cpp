// The statistics pages driven as a user would against the demo county's server in-process: the
// parameter page's reports, grades and checks; the report page built row by row (one call per
// school after the index) with the total first, with and without the zero cells; the by-year
// report from the backup; the explanation and the print preview; and the layouts agreeing with
// the server's answers.
#include "shell/tests/manage_fixture.h"

#include "core/forms/ProgressFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "core/ProcCall.h"
#include "platform/grid/DBGridEh.h"
#include "platform/office/ExcelFiles.h"
#include "platform/report/ReportUi.h"
#include "server/core/ProcedureRegistry.h"
#include "server/rights/Rights.h"
#include "statistics/StatisticsPages.h"
#include "statistics/TjInfoFrm.h"
#include "statistics/TjJJListFrm.h"
#include "statistics/TjJJSelectFrm.h"
#include "statistics/TjLayouts.h"
#include "protocol/Statistics.h"
#include "protocol/Values.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>

// Its own namespace: the test files of a binary are compiled together.
namespace statistics_pages_tests {

using namespace managetest;

namespace {

// In page order: Select() reads page 0 and List() page 1.
const QStringList kFunction = {QStringLiteral("TTjJJSelectForm"), QStringLiteral("TTjJJListForm")};

// Fixture that signs in a bureau administrator against an in-process server whose statistics
// handlers count their calls. A test opens a function with OpenStatistics, may pick a report with
// Choose, and runs it with Start; the results are read through List().
class Statistics : public ManageTest {
protected:
    // Emptied by Start, so it holds the calls made since then.
    QMap<QString, int> calls; // statistics procedures called, by name

    void SetUp() override
    {
        ManageTest::SetUp();
        // The progress window is global and survives a test, so it is created just once. BuildRows
        // uses it without a null test at its start.
        if (!ProgressForm)
            CreateProgressForms();
        registerStatisticsPages(Pages());
        // The same server, its statistics procedures counting their calls.
        TInProcessServerOptions options;
        options.DatabaseFile = dir.filePath(QStringLiteral("server.db"));
        options.Library = TProcedureLibrary{server::ServerSchema(), [this](server::ProcedureRegistry& registry) {
                                                // The full set goes into a temporary registry first,
                                                // so that each definition can be altered before it
                                                // is added to the one the server uses.
                                                server::ProcedureRegistry all;
                                                server::RegisterAllProcedures(all);
                                                for (const QString& name : all.Names()) {
                                                    // A copy, since its handlers are replaced below.
                                                    server::ProcedureDef def = *all.Find(name);
                                                    if (name.startsWith(QLatin1String("open_tj_")))
                                                        for (server::OpDef& op : def.Ops) {
                                                            // Keeps the real handler before op.Handler is
                                                            // overwritten; the wrapper calls it after counting,
                                                            // so the answers stay the server's own.
                                                            const server::ProcHandler run = op.Handler;
                                                            op.Handler = [this, name, run](const server::ProcCall& c) {
                                                                ++calls[name];
                                                                return run(c);
                                                            };
                                                        }
                                                    registry.Add(def);
                                                }
                                            }};
        auto counting = std::make_unique<TInProcessGateway>(options);
        // The raw pointer is taken before ownership moves to the data module, and tests use it to
        // reach the server's database.
        counted = counting.get();
        RemoteServerDataModule->SetGateway(std::move(counting));
        // Comes after the gateway is replaced, so that the session belongs to the counting server.
        SignIn(server::demo::kBureauAdmin);
    }
    void TearDown() override
    {
        // A test that stopped midway may leave the progress window up, and the report page refuses
        // to close while it shows.
        if (ProgressForm)
            ProgressForm->ProgressHide();
        ManageTest::TearDown();
    }

    TInProcessGateway* counted = nullptr;

    // Opens the statistics function with its navigation id.
    void OpenStatistics(int nodeId, const QString& caption = QStringLiteral("学生情况统计"))
    {
        opened = kFunction;
        TBaseTreeNode node;
        node.NodeId = nodeId;
        node.ParentId = 710;
        node.NodeCaption = caption;
        // The node lives on this stack frame, so the message has to be handled before the call
        // returns; the next line relies on that as well.
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 1, reinterpret_cast<qintptr>(&node));
        ASSERT_NE(Select(), nullptr);
    }
    TTjJJSelectForm* Select() const { return Page<TTjJJSelectForm>(0); }
    TTjJJListForm* List() const { return Page<TTjJJListForm>(1); }
    // The number must be among the offered reports, as the button is looked up by name and used at
    // once. Checking it also refilters the grades.
    void Choose(const QString& number) { Select()->findChild<QRadioButton*>(QStringLiteral("rbReport") + number)->setChecked(true); }
    void Start()
    {
        // Also drops the index calls that the parameter page makes for school users while it
        // opens.
        calls.clear();
        Select()->actNext->trigger();
    }
    // Returns one text per row, with the total first where the report has one. It moves the
    // dataset's cursor and leaves it at the end.
    QStringList Column(const QString& field) const
    {
        QStringList values;
        TClientDataSet& ds = *List()->Shown();
        for (ds.First(); !ds.Eof(); ds.Next())
            values << ds.FieldByName(field)->AsString();
        return values;
    }
    // Ten more primary schools of the county, so that the primary reports list twelve.
    void AddPrimarySchools()
    {
        for (int i = 11; i <= 20; ++i)
            counted->Db().Exec(QStringLiteral("INSERT INTO XX_XX (XXDM, XXMC, XXJC, XXLXM, JYJSXM, SZSXM, SFXXB) "
                                              "VALUES (?, ?, ?, '21', '470102', '470102', '是')"),
                               {server::demo::SchoolCode(QLatin1String(server::demo::kCounty), i), QStringLiteral("示范县第%1小学").arg(i), QStringLiteral("%1小").arg(i)});
    }
};

// One run through the page whose steps build on each other: the default choice, the grade filters,
// both refusals and finally a start that succeeds.
TEST_F(Statistics, TheParameterPageOffersTheFunctionsReportsAndTheGradesOfTheStage)
{
    OpenStatistics(714);
    QStringList numbers;
    for (const auto& r : Select()->Reports)
        numbers << r.Number;
    EXPECT_EQ(numbers, (QStringList{"31", "32", "33", "34"}));
    EXPECT_TRUE(Select()->Reports.first().Button->isChecked());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("学生情况统计-统计参数设置"));
    EXPECT_TRUE(Select()->cobNJ->isVisibleTo(Select()));

    const auto grades = [this] {
        QStringList codes;
        for (int i = 0; i < Select()->cobNJ->count(); ++i)
            codes << Select()->cobNJ->itemData(i).toString();
        return codes;
    };
    // The checked report is "31", and its second digit 1 selects the grade codes 1x.
    EXPECT_EQ(grades(), (QStringList{"11", "12", "13", "14", "15", "16"}));
    Choose(QStringLiteral("33"));
    // Second digit 3: the codes 3x without 34.
    EXPECT_EQ(grades(), (QStringList{"31", "32", "33"}));
    Choose(QStringLiteral("32"));
    EXPECT_EQ(grades(), (QStringList{"21", "22", "23"}));

    // The two checks keep the page.
    Select()->cobNJ->setCurrentIndex(-1);
    // No grade is selected, so the grade check throws before anything is sent.
    Start();
    EXPECT_EQ(failures.value(0), QStringLiteral("统计年级不能为空!"));
    // Index 1 of 21, 22, 23 is grade "22". It lets the next start pass the grade check and reach
    // the one for the year, and it is the code expected at the end.
    Select()->cobNJ->setCurrentIndex(1);
    Select()->rbByYear->setChecked(true);
    EXPECT_TRUE(Select()->cobXN->isEnabled());
    Select()->cobXN->setCurrentIndex(-1);
    Start();
    EXPECT_EQ(failures.value(1), QStringLiteral("学年不能为空!"));
    // Both refusals were thrown ahead of SwitchPage, so the parameter page is still active.
    EXPECT_EQ(panel->ActivePageIndex, 0);
    EXPECT_TRUE(calls.isEmpty());

    // The grade report sends the chosen grade and counts that grade only.
    Select()->rbLatest->setChecked(true);
    Start();
    ASSERT_EQ(panel->ActivePageIndex, 1);
    EXPECT_EQ(List()->Data().GradeCode, QStringLiteral("22"));
    // Report 32 has a layout of its own, so the dataset carries the report's number.
    EXPECT_EQ(List()->Shown()->Name(), QStringLiteral("cdsKVJ32"));
}

// A school or central school is offered the reports of its own stages only (a bureau every one,
// as above): the central school of primary schools no junior or senior report.
TEST_F(Statistics, TheReportTypesOfferedFollowTheSchoolsStages)
{
    // Replaces the sign-in of SetUp. It has to precede OpenStatistics, because the offered reports
    // are settled while the page opens.
    SignIn(server::demo::kCentralSchoolAdmin);
    OpenStatistics(712, QStringLiteral("班级情况统计"));
    QStringList numbers;
    for (const auto& r : Select()->Reports)
        numbers << r.Number;
    EXPECT_EQ(numbers, QStringList{"21"});
    EXPECT_TRUE(Select()->Reports.first().Button->isChecked());
    // Counts the widgets themselves, to show that rejected reports got no button, not just no
    // entry in Reports.
    EXPECT_EQ(Select()->findChildren<QRadioButton*>(QRegularExpression(QStringLiteral("^rbReport"))).size(), 1);
    EXPECT_TRUE(Select()->actNext->isEnabled());
}

// A school whose stages count none of the function's reports (a kindergarten) has nothing to start.
TEST_F(Statistics, WithoutAReportOfItsStagesNothingStarts)
{
    SignIn(server::demo::kKindergartenAdmin);
    OpenStatistics(712, QStringLiteral("班级情况统计"));
    QStringList numbers;
    for (const auto& r : Select()->Reports)
        numbers << r.Number;
    EXPECT_EQ(numbers, QStringList());
    // The action's condition is a non-empty Reports list.
    EXPECT_FALSE(Select()->actNext->isEnabled());
}

// A central school is offered the reports of the schools it oversees too: the server counts them.
TEST_F(Statistics, ACentralSchoolIsOfferedTheReportsOfTheSchoolsItOversees)
{
    SignIn(server::demo::kCentralSchoolAdmin);
    // Written straight into the server's database. It must happen before the page opens, as the
    // report index is asked for then and not again.
    server::rights::GrantSchool(counted->Db(), SysInfo.UserId, QLatin1String(server::demo::kSchool2));
    OpenStatistics(712, QStringLiteral("班级情况统计"));
    QStringList numbers;
    for (const auto& r : Select()->Reports)
        numbers << r.Number;
    // The granted school brings in "22" beside the central school's own "21".
    EXPECT_EQ(numbers, (QStringList{"21", "22"}));
}

// The exported workbook carries the report's title above its column titles, as the page shows it.
TEST_F(Statistics, TheExportedWorkbookKeepsTheReportsTitleRow)
{
    OpenStatistics(712, QStringLiteral("班级情况统计"));
    Choose(QStringLiteral("21"));
    Start();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Deletes the exported file when the test ends.
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("report.xlsx"));
    // Answers the file dialog with a fixed path. The hook refers to a local variable, so it is
    // removed right after the export.
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
    List()->actExport->trigger();
    UiSeams::SetFileDialogHook({});
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    const TExcelSheet sheet = ReadExcelSheet(path);
    EXPECT_EQ(sheet.Cell(1, 1), panel->windowTitle());
    EXPECT_TRUE(sheet.Cell(1, 1).contains(QStringLiteral("小学班级情况(截止到"))) << sheet.Cell(1, 1).toStdString();
    QStringList titles, first;
    // Row 1 holds the report's title, row 2 the column titles and row 3 the first data row, which
    // is the total.
    for (int c = 1; c <= sheet.ColCount(); ++c) {
        titles << sheet.Cell(2, c);
        first << sheet.Cell(3, c);
    }
    const QStringList bands{QStringLiteral("合计"), "25", "26_35", "36_45", "46_55", "56_65", "66"};
    // The count columns are located by their first title, since the row's own columns may come
    // before them.
    const int at = int(titles.indexOf(QStringLiteral("合计")));
    ASSERT_GE(at, 0) << titles.join(',').toStdString();
    EXPECT_EQ(titles.mid(at, bands.size()), bands);
    EXPECT_TRUE(first.contains(QStringLiteral("合计"))) << first.join(',').toStdString();
}

TEST_F(Statistics, TheOtherFunctionsHideTheGrade)
{
    OpenStatistics(713);
    // The combo is hidden for this function, so actNextExecute neither checks nor stores a grade.
    EXPECT_FALSE(Select()->cobNJ->isVisibleTo(Select()));
    Start();
    EXPECT_TRUE(List()->Data().GradeCode.isEmpty());
}

TEST_F(Statistics, ARowByRowReportCallsOncePerIndexRowAndPutsTheTotalFirst)
{
    // Has to run before Start, because the index of schools is read once at the beginning of the
    // build.
    AddPrimarySchools();
    OpenStatistics(713);
    Start();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(calls.value(QStringLiteral("open_tj_index")), 1);
    // Two demo schools and ten added ones make 12 calls, and with the total row 13 records.
    EXPECT_EQ(calls.value(QStringLiteral("open_tj_kvj")), 12);
    TClientDataSet& ds = *List()->Shown();
    ASSERT_EQ(ds.RecordCount(), 13);
    const QStringList names = Column(QStringLiteral("BHNAME"));
    EXPECT_EQ(names.first(), QStringLiteral("合计"));
    EXPECT_EQ(names.value(1), QString::fromUtf8(server::demo::kSchool1Name));
    // The total is number 1 and the schools follow from 2, the positions that BuildRows sends.
    EXPECT_EQ(Column(QStringLiteral("BH")).mid(0, 3), (QStringList{"1", "2", "3"}));
    // The total is the sum of the rows; the added schools have no students: their counts are "0".
    const QStringList total = Column(QStringLiteral("X1"));
    int sum = 0;
    // Starts at 1 to leave out the total itself, which is then compared with the sum.
    for (int i = 1; i < total.size(); ++i)
        sum += total[i].toInt();
    EXPECT_EQ(total.first().toInt(), sum);
    EXPECT_GT(sum, 0);
    EXPECT_EQ(total.last(), QStringLiteral("0"));
    EXPECT_FALSE(ProgressForm->isVisible());
    EXPECT_TRUE(List()->actPrint->isEnabled());
    // Zero because BuildRows merges the change log after adding the rows.
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_TRUE(panel->windowTitle().contains(QStringLiteral("小学学生情况(截止到")));
}

// Runs the same report twice, with and without zeros, and reads the total and two schools each
// time.
TEST_F(Statistics, WithoutZerosTheZeroCellsAndTheirTotalStayEmpty)
{
    OpenStatistics(711, QStringLiteral("学校情况统计"));
    Start();
    // X9: combined classes, none in the county.
    EXPECT_EQ(Column(QStringLiteral("X9")), (QStringList{"0", "0", "0"}));
    Select()->ckbHideZero->setChecked(true);
    // Started again while the report page is showing: a new parameter makes PageActivated rebuild
    // the report.
    Select()->actNext->trigger();
    ASSERT_EQ(panel->ActivePageIndex, 1);
    EXPECT_EQ(Column(QStringLiteral("X9")), (QStringList{"", "", ""}));
    const QStringList schools = Column(QStringLiteral("X1"));
    // Counts other than zero are untouched by the option: 1 + 1 gives the total 2.
    EXPECT_EQ(schools, (QStringList{"2", "1", "1"}));
}

TEST_F(Statistics, AByYearReportShowsTheBackupUnderTheChosenYearWithoutTotal)
{
    OpenStatistics(713);
    Select()->rbByYear->setChecked(true);
    Select()->cobXN->setCurrentIndex(Select()->cobXN->findText(kYear));
    Start();
    ASSERT_EQ(panel->ActivePageIndex, 1);
    // The year before the picked one is stored and sent, while the title checked next names the
    // picked year again.
    EXPECT_EQ(List()->Data().SchoolYear, QStringLiteral("2023/2024"));
    EXPECT_TRUE(panel->windowTitle().endsWith(QStringLiteral("小学学生情况(2024/2025学年初)"))) << panel->windowTitle().toStdString();
    // The backup answers with all rows in a single call, and the index is not needed.
    EXPECT_EQ(calls.value(QStringLiteral("open_tj_kvj")), 1);
    EXPECT_EQ(calls.value(QStringLiteral("open_tj_index")), 0);
    EXPECT_FALSE(Column(QStringLiteral("BHNAME")).contains(QStringLiteral("合计")));
    // The two schools alone, without a total row.
    EXPECT_EQ(List()->Shown()->RecordCount(), 2);

    // "返回" and a report counted now: the by-year choice's year stays in the record.
    List()->actReturn->trigger();
    EXPECT_EQ(panel->ActivePageIndex, 0);
    Select()->rbLatest->setChecked(true);
    Start();
    EXPECT_EQ(List()->Data().SchoolYear, QStringLiteral("2023/2024"));
    EXPECT_TRUE(List()->Data().Latest);
}

TEST_F(Statistics, TheExplanationAndThePrintPreview)
{
    OpenStatistics(717, QStringLiteral("残疾学生统计"));
    Start();
    QStringList shown;
    // Records four texts for the explanation dialog and just the window title for another one.
    // Returning Rejected stands for the user closing the dialog, so nothing waits for input.
    onModal = [&](QDialog& d) {
        if (auto* info = qobject_cast<TTjInfoForm*>(&d))
            shown << info->edtName->text() << info->edtNo->text() << info->edtUnit->text() << info->memSM->toPlainText();
        else
            shown << d.windowTitle();
        return int(QDialog::Rejected);
    };
    // The fixture's modal hook records the dialogs; drive them through it.
    UiSeams::SetModalHook([&](QDialog& d) { return onModal(d); });
    List()->actDetail->trigger();
    ASSERT_GE(shown.size(), 4);
    EXPECT_EQ(shown[0], QStringLiteral("小学残疾学生情况"));
    EXPECT_EQ(shown[1], QStringLiteral("KVJ51"));
    EXPECT_EQ(shown[2], QStringLiteral("泓屿省教育厅基教处"));
    EXPECT_FALSE(shown[3].isEmpty());
    TReportUi preview;
    // The preview opens through the report module's own modal hook, so the one set above doesn't
    // cover it.
    preview.RunModal = [&](QDialog& d) { return onModal(d); };
    TReportUi::Set(preview);
    List()->actPrint->trigger();
    // Restored before the checks, so a failing one can't leave the replacement, which refers to
    // locals, in place for later tests.
    TReportUi::Set(TReportUi::Defaults());
    // Four texts from the explanation and one window title from the preview.
    EXPECT_EQ(shown.size(), 5);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(Statistics, EveryReportOfTheListHasALayoutThatHoldsTheServersColumns)
{
    TClientDataSet list;
    MBDataModule->LoadCodeTable(list, QStringLiteral("JJFUNC"));
    QSet<QString> layouts;
    // Opens the report page, whose datasets are compared below and whose origin layout has its
    // region titles by then.
    OpenStatistics(719, QStringLiteral("学生来源统计"));
    Start();
    for (list.First(); !list.Eof(); list.Next()) {
        const QString number = list.FieldByName(QStringLiteral("FuncBH"))->AsString();
        const TTjLayout* layout = TjLayouts::ForReport(number);
        ASSERT_NE(layout, nullptr) << number.toStdString();
        layouts.insert(layout->Name);
        TClientDataSet answer;
        // One call for the whole report: position 0 and no school code, as Build does it.
        answer.SetData(teqa::openProc(protocol::open_tj_kvj::Proc, protocol::open_tj_kvj::CountNow,
                                      protocol::Values<protocol::open_tj_kvj::Proc>{
                                          {"report", number}, {"position", 0}, {"currentYear", kYear}, {"currentTerm", kTerm},
                                          {"previousYear", QStringLiteral("2023/2024")}, {"shortNames", QStringLiteral("否")}}));
        TClientDataSet* shown = List()->KVJ(layout->Name);
        // An equal number of fields, together with each answer field being found, means that the
        // two sets of names agree.
        EXPECT_EQ(answer.FieldCount(), shown->FieldCount()) << number.toStdString();
        for (int i = 0; i < answer.FieldCount(); ++i)
            EXPECT_NE(shown->FindField(answer.Fields(i)->FieldName()), nullptr) << number.toStdString();
    }
    // As many names as layouts, so no layout is left without a report that uses it.
    EXPECT_EQ(layouts.size(), 17);
    EXPECT_EQ(TjLayouts::All().size(), 17);
    // The origin layout names the province's cities and the other provinces from the region table.
    TClientDataSet& origin = *List()->KVJ(QStringLiteral("8"));
    // X3 is the first city place and X14 the first province place, whatever the number of cities.
    EXPECT_EQ(origin.FieldByName(QStringLiteral("X3"))->DisplayLabel(), QStringLiteral("泓屿省内分布情况|示范市|3"));
    EXPECT_EQ(origin.FieldByName(QStringLiteral("X14"))->DisplayLabel(), QStringLiteral("其   它   省   份、直   辖   市|北京市|14"));
    // X13 is the last of the 11 city places; the province has fewer cities, so it stays untitled
    // and hidden.
    EXPECT_FALSE(origin.FieldByName(QStringLiteral("X13"))->Visible());
    EXPECT_EQ(List()->KVJ(QStringLiteral("12"))->FieldByName(QStringLiteral("X3"))->DisplayLabel(),
              QStringLiteral("班数|一|3"));
    // Grade and measure, group and item are flat titles; the enrolment changes end with their number.
    EXPECT_EQ(List()->KVJ(QStringLiteral("31"))->FieldByName(QStringLiteral("X6"))->DisplayLabel(), QStringLiteral("一年级_女生人数"));
    // Third in the list, after the new pupils and the sum of the increases, and numbered to match.
    EXPECT_EQ(List()->KVJ(QStringLiteral("4"))->FieldByName(QStringLiteral("X3"))->DisplayLabel(), QStringLiteral("增加学生数_留级_3"));
    EXPECT_EQ(List()->KVJ(QStringLiteral("4"))->FieldByName(QStringLiteral("X1"))->DisplayLabel(), QStringLiteral("新生入学人数_1"));
}

} // namespace

} // namespace statistics_pages_tests
