// Awards and punishments driven as a user would against the demo county's server in-process:
// the selector page's links, awards loaded at a class node, entered for a student with the
// required check, saved and loaded again, the query sheet; punishments' date checks, a
// cancellation with its question, deletion only in the punishment's own term, the reload only for
// another school; a head teacher's award that the school's administrator then sees; and both
// pages' "导入" (the wizard driven as a user would, the page loaded again) and "查看学生".
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcMaskEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/LinkSelectFrm.h"
#include "termrecords/TermRecordPages.h"
#include "termrecords/XSJLManFrm.h"
#include "termrecords/XsCFManFrm.h"

#include "exchange/ImportStuFrm.h"
#include "exchange/XsInfoFrm.h"
#include "exchange/tests/report_templates.h"
#include "platform/office/ExcelFiles.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace awards_punishments_tests {

using namespace managetest;

namespace {

const QStringList kFunction = {QStringLiteral("TXsJLCFSelectForm"), QStringLiteral("TXSJLManForm"),
                               QStringLiteral("TXsCFManForm")};

class TermRecords : public ManageTest {
protected:
    QStringList students; // XH of the class's first students
    QStringList names;

    void SetUp() override
    {
        ManageTest::SetUp();
        registerTermRecordPages(Pages());
        for (const QVariantList& row : gateway->Db().Rows(
                 QStringLiteral("SELECT XH, XM FROM XS_JBXX WHERE BJBH = ? ORDER BY XH"), {kClass})) {
            students << row.value(0).toString();
            names << row.value(1).toString();
        }
        ASSERT_GE(students.size(), 2);
        for (int i = 0; i < 2; ++i)
            CacheStudent({{"XH", students[i]}, {"XM", names[i]}});
    }
    // Opens function 21 and follows the selector page's link to page 1 or 2.
    template <class T>
    T* OpenPage(int page)
    {
        OpenFunction(kFunction, U("奖励和处分登记"));
        QLabel* link = Page<TLinkSelectForm>(0)->Link(page == 1 ? "lblJL" : "lblCF");
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(panel->ActivePageIndex, page);
        return Page<T>(page);
    }
    TNaviNode Student(int i) const { return StudentNode(students[i], names[i]); }
    static QStringList Column(TClientDataSet& ds, const char* field)
    {
        QStringList values;
        if (ds.Active())
            for (ds.First(); !ds.Eof(); ds.Next())
                values << ds.FieldByName(QLatin1String(field))->AsString();
        return values;
    }
    QVariant ServerValue(const char* table, const char* column, const QString& guid)
    {
        return gateway->Db().Scalar(
            QStringLiteral("SELECT %1 FROM %2 WHERE GUID_ID = ?").arg(QLatin1String(column), QLatin1String(table)), {guid});
    }
    // A punishment of the student as the server keeps it.
    void Punishment(const QString& guid, const QString& xh, const QString& year, const QString& term,
                    const QString& cfrq)
    {
        gateway->Db().Exec(QStringLiteral("INSERT INTO XS_CF (GUID_ID, NJM, XH, XN, XQ, XSCFSM, CFRQ, SFCX, BS, ISSEND) "
                                          "VALUES (?, '11', ?, ?, ?, ?, ?, ?, '0', '0')"),
                           {guid, xh, year, term, U("警告"), QDate::fromString(cfrq, QStringLiteral("yyyy/MM/dd")), U("否")});
    }
    void Set(TClientDataSet& ds, const char* field, const QString& value)
    {
        ds.FieldByName(QLatin1String(field))->SetAsString(value);
    }
};

// The hub opens under its own title: the pages opened behind it do not name the panel.
TEST_F(TermRecords, TheHubOpensUnderItsOwnTitle)
{
    OpenFunction(kFunction, U("学生奖励与处分登记"));
    EXPECT_EQ(panel->ActivePageIndex, 0);
    EXPECT_EQ(panel->windowTitle(), U("学生奖励与处分登记"));
}

TEST_F(TermRecords, SelectorLinksOpenTheAwardsAndPunishmentsPagesWithTheirIndexLevels)
{
    auto* awards = OpenPage<TXSJLManForm>(1);
    EXPECT_EQ(IndexLevels.NaviLevel1, 101);
    EXPECT_EQ(IndexLevels.NaviLevel4, 401);
    EXPECT_EQ(IndexLevels.NaviLevel5, 0);
    EXPECT_EQ(panel->windowTitle(), U("学生奖励登记"));
    EXPECT_TRUE(awards->UsesIndex);
    EXPECT_EQ(awards->TableName, QStringLiteral("XS_JL"));
    EXPECT_FALSE(awards->bbtnClose->isVisible());

    awards->actReturn->trigger();
    EXPECT_EQ(panel->ActivePageIndex, 0);
    EXPECT_EQ(panel->windowTitle(), U("奖励和处分登记"));
    IndexLevels.NaviLevel5 = 7;
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblCF"), Qt::LeftButton);
    EXPECT_EQ(panel->ActivePageIndex, 2);
    EXPECT_EQ(IndexLevels.NaviLevel5, 7); // the punishments leave the fifth level alone
    EXPECT_EQ(Page<TXsCFManForm>(2)->pgcMain->tabText(1), U("按学年查询"));
    EXPECT_FALSE(Page<TXsCFManForm>(2)->cobXQ->isVisible());
}

TEST_F(TermRecords, AnAwardIsEnteredForAStudentCheckedSavedAndLoadedAgain)
{
    // The school requires the award's content.
    gateway->Db().Exec(QStringLiteral("INSERT INTO MB_REQFIELD (REQFIELDM, REQFIELDSM) VALUES ('cdsXsJl', 'JLNRSM')"));
    auto* page = OpenPage<TXSJLManForm>(1);
    TClientDataSet& ds = page->cdsXsJl;
    ChooseNode(ClassNode());
    ASSERT_TRUE(ds.Active());
    const int before = ds.RecordCount();
    for (const QString& year : Column(ds, "XN"))
        EXPECT_EQ(year, kYear);
    EXPECT_EQ(panel->windowTitle(), U("奖励和处分登记(%1)").arg(kClass));
    page->UpdateActions();
    EXPECT_FALSE(page->actInsert->isEnabled()); // whose award would it be?

    ChooseNode(Student(0));
    EXPECT_EQ(Column(ds, "XH").count(students[0]), ds.RecordCount());
    ShortCut(Qt::Key_I);
    ASSERT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XH"))->AsString(), students[0]);
    EXPECT_EQ(page->cdbeXM->text(), names[0]);
    auto* content = page->findChild<TCcDBEdit*>(QStringLiteral("cdbeJLNR"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->EditLabel()->Caption(), U("*奖励内容"));

    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("奖励内容不能为空!")});
    EXPECT_EQ(ds.State(), dsInsert);

    failures.clear();
    TClientDataSet* levels = page->CodeTable(QStringLiteral("JLJB"));
    ASSERT_TRUE(levels && levels->Active() && !levels->IsEmpty());
    levels->First();
    const QString level = levels->FieldByName(QStringLiteral("JLJBM"))->AsString();
    const QString guid = ds.FieldByName(QStringLiteral("GUID_ID"))->AsString();
    Set(ds, "JLNRSM", U("三好学生"));
    Set(ds, "JLJBM", level);
    Set(ds, "JLRQ", QStringLiteral("2024/10/08"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("JLJBLook"))->AsString(), levels->FieldByName(QStringLiteral("JLJBSM"))->AsString());
    // The code edit shows the level's text, never its code.
    EXPECT_EQ(page->findChild<TCcDBEdit*>(QStringLiteral("cdbeJLJB"))->text(),
              levels->FieldByName(QStringLiteral("JLJBSM"))->AsString());
    // Beyond what the school requires nothing is: an award without a type is stored.
    EXPECT_EQ(page->findChild<TCcDBEdit*>(QStringLiteral("cdbeJLLX"))->EditLabel()->Caption(), U("奖励类型"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(ServerValue("XS_JL", "JLLXM", guid).toString(), QString());
    EXPECT_EQ(ServerValue("XS_JL", "JLNRSM", guid).toString(), U("三好学生"));
    EXPECT_EQ(ServerValue("XS_JL", "XH", guid).toString(), students[0]);
    EXPECT_EQ(ServerValue("XS_JL", "XN", guid).toString(), kYear);

    // Another class and back: the class's awards come again from the server, the new one among them.
    ChooseNode(ClassNode(QStringLiteral("20241102")));
    ChooseNode(ClassNode());
    EXPECT_EQ(ds.RecordCount(), before + 1);
    ASSERT_TRUE(ds.Locate(QStringLiteral("GUID_ID"), guid));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("JLJBM"))->AsString(), level);

    // The query sheet shows the term chosen there.
    page->pgcMain->setCurrentIndex(1);
    EXPECT_EQ(page->PageSource, page->dbgQuery->DataSource());
    EXPECT_TRUE(Column(*page->DescribedQuery(), "JLNRSM").contains(U("三好学生")));
}

TEST_F(TermRecords, AwardsCanBeDeletedWithUnsavedChangesButNotOnTheQuerySheet)
{
    auto* page = OpenPage<TXSJLManForm>(1);
    ChooseNode(Student(0));
    ShortCut(Qt::Key_I);
    Set(page->cdsXsJl, "JLNRSM", U("优秀少先队员"));
    Set(page->cdsXsJl, "JLJBM", QStringLiteral("05"));
    Set(page->cdsXsJl, "JLLXM", QStringLiteral("01"));
    page->cdsXsJl.Post();
    page->UpdateActions();
    EXPECT_TRUE(page->actDelete->isEnabled());
    EXPECT_TRUE(page->actInsert->isEnabled());
    ShortCut(Qt::Key_F);
    page->pgcMain->setCurrentIndex(1);
    ChooseNode(Student(0));
    page->UpdateActions();
    EXPECT_FALSE(page->actDelete->isEnabled());
}

// Punishment, expiry and cancellation dates of a new punishment and the save's answer.
struct TDateCase {
    const char* Name;
    const char* CFRQ;
    const char* DQRQ;
    const char* CXRQ;
    const char* Failure; // "" when the save goes through
};

class PunishmentDates : public TermRecords, public testing::WithParamInterface<TDateCase> {};

TEST_P(PunishmentDates, ExpiryAndCancellationAreNotBeforeThePunishment)
{
    const TDateCase& c = GetParam();
    auto* page = OpenPage<TXsCFManForm>(2);
    TClientDataSet& ds = page->cdsXsCF;
    ChooseNode(Student(1));
    ShortCut(Qt::Key_I);
    ASSERT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SFCX"))->AsString(), U("否"));
    EXPECT_FALSE(page->dbgResult->isEnabled());
    const QString guid = ds.FieldByName(QStringLiteral("GUID_ID"))->AsString();
    Set(ds, "XSCFSM", U("警告"));
    Set(ds, "CFRQ", QLatin1String(c.CFRQ));
    Set(ds, "DQRQ", QLatin1String(c.DQRQ));
    Set(ds, "CXRQ", QLatin1String(c.CXRQ));
    ShortCut(Qt::Key_S);
    if (*c.Failure) {
        EXPECT_EQ(failures, QStringList{U(c.Failure)});
        EXPECT_EQ(ds.State(), dsInsert);
        EXPECT_TRUE(ServerValue("XS_CF", "GUID_ID", guid).isNull());
    } else {
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages.isEmpty()); // a new punishment is not asked about
        // A new punishment keeps "否" even with a cancellation date.
        EXPECT_EQ(ServerValue("XS_CF", "SFCX", guid).toString(), U("否"));
        EXPECT_TRUE(page->dbgResult->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PunishmentDates,
    testing::Values(TDateCase{"ExpiryOnTheDay", "2024/10/08", "2024/10/08", "", ""},
                    TDateCase{"ExpiryADayEarly", "2024/10/08", "2024/10/07", "", "到期日期不能小于处分日期！"},
                    TDateCase{"ExpiryNextYear", "2024/10/08", "2025/10/08", "", ""},
                    TDateCase{"CancelledADayEarly", "2024/10/08", "", "2024/10/07", "撤消日期不能小于处分日期！"},
                    TDateCase{"CancelledOnANewPunishment", "2024/10/08", "", "2024/10/09", ""},
                    TDateCase{"NoPunishmentDate", "", "", "", "处分日期不能为空!"}),
    [](const testing::TestParamInfo<TDateCase>& info) { return std::string(info.param.Name); });

TEST_F(TermRecords, CancellingAnEarlierPunishmentAsksFirstAndItCannotBeDeleted)
{
    Punishment(QStringLiteral("cf-old"), students[0], QStringLiteral("2023/2024"), U("下"), QStringLiteral("2024/05/06"));
    auto* page = OpenPage<TXsCFManForm>(2);
    TClientDataSet& ds = page->cdsXsCF;
    ChooseNode(Student(0));
    // Earlier punishments still in force are listed on the entry sheet.
    ASSERT_TRUE(ds.Locate(QStringLiteral("GUID_ID"), QStringLiteral("cf-old")));
    EXPECT_EQ(page->cdbeXM->text(), names[0]);

    ShortCut(Qt::Key_D);
    EXPECT_EQ(failures, QStringList{U("操作失败！不能删除非当前学期的记录，如要撤消处分，请填写撤消日期。")});
    EXPECT_EQ(ServerValue("XS_CF", "GUID_ID", QStringLiteral("cf-old")).toString(), QStringLiteral("cf-old"));

    failures.clear();
    const QString ask = U("确实要撤消该生的处分吗？撤消后将不能再看到该学生的处分信息。");
    ds.Edit();
    EXPECT_FALSE(page->dbgResult->isEnabled());
    Set(ds, "CXRQ", QStringLiteral("2024/09/30"));
    answers = {QMessageBox::No};
    ShortCut(Qt::Key_S);
    EXPECT_EQ(messages, QStringList{ask});
    EXPECT_EQ(failures, QStringList{QString()}); // ended without a message
    EXPECT_EQ(ds.State(), dsEdit);               // nothing sent, still editing
    EXPECT_TRUE(ServerValue("XS_CF", "CXRQ", QStringLiteral("cf-old")).isNull());

    // The record's own checks come before the question.
    messages.clear();
    failures.clear();
    const QString cfrq = FieldText(ds, "CFRQ");
    Set(ds, "CFRQ", QString());
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(U("处分日期"))) << failures[0].toStdString();
    EXPECT_EQ(ds.State(), dsEdit);
    Set(ds, "CFRQ", cfrq);

    messages.clear();
    failures.clear();
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    EXPECT_EQ(messages, QStringList{ask});
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ServerValue("XS_CF", "SFCX", QStringLiteral("cf-old")).toString(), U("是"));
    EXPECT_TRUE(page->dbgResult->isEnabled());
    // A cancelled earlier punishment is no longer listed.
    EXPECT_FALSE(ds.Locate(QStringLiteral("GUID_ID"), QStringLiteral("cf-old")));
}

TEST_F(TermRecords, APunishmentOfTheCurrentTermIsDeleted)
{
    Punishment(QStringLiteral("cf-now"), students[1], kYear, kTerm, QStringLiteral("2024/10/01"));
    Punishment(QStringLiteral("cf-other-term"), students[1], kYear, U("下"), QStringLiteral("2024/10/02"));
    auto* page = OpenPage<TXsCFManForm>(2);
    TClientDataSet& ds = page->cdsXsCF;
    ChooseNode(Student(1));
    ASSERT_TRUE(ds.Locate(QStringLiteral("GUID_ID"), QStringLiteral("cf-now")));
    ShortCut(Qt::Key_D);
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ServerValue("XS_CF", "GUID_ID", QStringLiteral("cf-now")).isNull());
    if (ds.Locate(QStringLiteral("GUID_ID"), QStringLiteral("cf-other-term"))) {
        ShortCut(Qt::Key_D);
        EXPECT_EQ(failures, QStringList{U("操作失败！不能删除非当前学期的记录，如要撤消处分，请填写撤消日期。")});
    }
}

TEST_F(TermRecords, PunishmentsLoadAgainOnlyForAnotherSchool)
{
    auto* page = OpenPage<TXsCFManForm>(2);
    TClientDataSet& ds = page->cdsXsCF;
    ChooseNode(ClassNode());
    ASSERT_TRUE(ds.Active());
    EXPECT_TRUE(page->StudentList.Locate(QStringLiteral("XH"), students[0]));
    EXPECT_EQ(panel->windowTitle(), U("学生处分登记(%1%2)").arg(kSchoolName, kClass));
    ds.EmptyDataSet(); // marks the data: a reload would bring the rows back
    Punishment(QStringLiteral("cf-new"), students[0], kYear, kTerm, QStringLiteral("2024/10/01"));
    ChooseNode(ClassNode(QStringLiteral("20241102")));
    ChooseNode(SchoolNode());
    EXPECT_TRUE(ds.IsEmpty()); // the same school: kept
    EXPECT_EQ(panel->windowTitle(), U("学生处分登记(%1)").arg(kSchoolName));
    ds.Close();
    ChooseNode(ClassNode());
    EXPECT_TRUE(ds.Locate(QStringLiteral("GUID_ID"), QStringLiteral("cf-new")));
}

TEST_F(TermRecords, AHeadTeachersAwardIsSeenByTheSchoolsAdministrator)
{
    SignIn(server::demo::kSchool1User);
    auto* page = OpenPage<TXSJLManForm>(1);
    ChooseNode(Student(1));
    ShortCut(Qt::Key_I);
    const QString guid = page->cdsXsJl.FieldByName(QStringLiteral("GUID_ID"))->AsString();
    Set(page->cdsXsJl, "JLNRSM", U("文明学生"));
    Set(page->cdsXsJl, "JLJBM", QStringLiteral("05"));
    Set(page->cdsXsJl, "JLLXM", QStringLiteral("01"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ServerValue("XS_JL", "LRR", guid).toString(), SysInfo.UserName);

    // The administrator signs in and looks at the class (a school node first: the class loads anew).
    SignIn(server::demo::kSchool1Admin);
    ChooseNode(SchoolNode());
    ChooseNode(ClassNode());
    ASSERT_TRUE(page->cdsXsJl.Locate(QStringLiteral("GUID_ID"), guid));
    EXPECT_EQ(page->cdsXsJl.FieldByName(QStringLiteral("JLNRSM"))->AsString(), U("文明学生"));
}

// ---- "导入" and "查看学生"

class ImportAndView : public TermRecords {
protected:
    TReportTemplates templates;
    QTemporaryDir files;
    // Of the wizard's run: its caption and the template's title row.
    QString wizardTitle;
    QStringList titles;
    // Of the record view: the student, the tab shown first and the caption.
    QString viewedXh, viewedTab, viewedTitle;
    int views = 0;

    void SetUp() override
    {
        TermRecords::SetUp();
        UiSeams::SetModalHook([this](QDialog& d) {
            if (auto* view = qobject_cast<TXsInfoForm*>(&d)) {
                ++views;
                viewedXh = view->StudentNo;
                viewedTab = view->pgcInfo->tabText(view->pgcInfo->currentIndex());
                viewedTitle = view->windowTitle();
            }
            return int(QDialog::Rejected);
        });
    }
    QString Workbook(const QList<QStringList>& rows)
    {
        TXlsxBook book;
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                book.Sheet().SetCell(r + 1, c + 1, rows[r][c]);
        const QString path = files.filePath(QStringLiteral("records.xlsx"));
        book.SaveAs(path);
        return path;
    }
    // The page's "导入" with the sheet, keyed by name in the page's school, through "保存数据".
    void Import(TTermRecordForm& page, const QString& sheet)
    {
        page.SetNodeId(21);
        UiSeams::SetModalHook([this, sheet](QDialog& d) {
            auto* wizard = qobject_cast<TImportStuForm*>(&d);
            if (!wizard)
                return int(QDialog::Rejected);
            wizardTitle = wizard->windowTitle();
            wizard->cedtCount->setText(QStringLiteral("10"));
            answers = {QMessageBox::Yes};
            UiSeams::Guard([&] { wizard->actSecondNextExecute(); });
            UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return sheet; });
            UiSeams::Guard([&] { wizard->actOkExecute(); });
            UiSeams::SetFileDialogHook({});
            for (int c = 1; !wizard->Template.Cell(3, c).isEmpty(); ++c)
                titles << wizard->Template.Cell(3, c);
            UiSeams::Guard([&] { wizard->actSaveExecute(); });
            return int(QDialog::Rejected);
        });
        page.actImport->trigger();
    }
};

struct TImportCase {
    const char* Name;
    int Page;
    const char* Caption;        // the kind as the wizard's caption names it
    const char* Titles;         // the template's title row, "|" between the columns
    const char* Row;            // a sheet row after the name, "|" between the cells
    const char* Field;          // a column of the page that shows the imported text
};

class ImportedRows : public ImportAndView, public testing::WithParamInterface<TImportCase> {};

// Two students' rows go in at a class node: the page lists them at once, without a node change.
TEST_P(ImportedRows, AreListedOnThePageAfterTheImport)
{
    const TImportCase& c = GetParam();
    auto* page = c.Page == 1 ? static_cast<TTermRecordForm*>(OpenPage<TXSJLManForm>(1))
                             : static_cast<TTermRecordForm*>(OpenPage<TXsCFManForm>(2));
    ChooseNode(ClassNode());
    TClientDataSet& ds = *page->DescribedData();
    ASSERT_TRUE(ds.Active());
    const int before = ds.RecordCount();
    const QString content = U(c.Row).section(QLatin1Char('|'), 0, 0);
    ASSERT_EQ(Column(ds, c.Field).count(content), 0);

    const QStringList cells = U(c.Row).split(QLatin1Char('|'));
    Import(*page, Workbook({QStringList{names[0]} + cells, QStringList{names[1]} + cells}));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString() << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(wizardTitle, U("从Excel中导入%1(%2)").arg(U(c.Caption), kSchoolName));
    EXPECT_EQ(titles.join(QLatin1Char('|')), U(c.Titles));

    EXPECT_EQ(page->EditDataSet(), &ds);
    ASSERT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), before + 2);
    EXPECT_EQ(Column(ds, c.Field).count(content), 2);
    EXPECT_FALSE(page->IsModified());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ImportedRows,
    testing::Values(TImportCase{"Awards", 1, "学生奖励", "*姓名|奖励内容|奖励级别|获奖名次|奖励类型|奖励日期|颁奖单位|备注",
                                "科技创新奖|校级||学科竞赛|2024/10/09||", "JLNRSM"},
                    TImportCase{"Punishments", 2, "学生处分", "*姓名|处分类型|处分原因|处分日期|到期日期|备注",
                                "严重警告|考试作弊|2024/10/09||", "XSCFSM"}),
    [](const testing::TestParamInfo<TImportCase>& info) { return std::string(info.param.Name); });

TEST_F(ImportAndView, AwardsImportWithNothingUnsavedOnTheEntrySheetAndViewTheNodesStudent)
{
    auto* page = OpenPage<TXSJLManForm>(1);
    ChooseNode(ClassNode());
    page->UpdateActions();
    EXPECT_TRUE(page->actImport->isEnabled());
    EXPECT_FALSE(page->actHistory->isEnabled()); // whose record would it be?
    EXPECT_EQ(page->actHistory->toolTip(), U("查看历史数据"));

    ChooseNode(Student(0));
    ShortCut(Qt::Key_I);
    page->UpdateActions();
    EXPECT_FALSE(page->actImport->isEnabled()); // the reload after it would drop the new row
    EXPECT_TRUE(page->actHistory->isEnabled());
    ShortCut(Qt::Key_F);
    page->UpdateActions();
    EXPECT_TRUE(page->actImport->isEnabled());

    page->pgcMain->setCurrentIndex(1);
    ChooseNode(Student(0));
    page->UpdateActions();
    EXPECT_FALSE(page->actImport->isEnabled());
    ASSERT_TRUE(page->actHistory->isEnabled());
    page->actHistory->trigger();
    ASSERT_EQ(views, 1);
    EXPECT_EQ(viewedXh, students[0]);
    EXPECT_EQ(viewedTab, U("奖励"));
    EXPECT_EQ(viewedTitle, U("学生详细信息(%1)").arg(names[0]));
}

TEST_F(ImportAndView, PunishmentsViewTheStudentOfTheCurrentRowOnEitherSheet)
{
    Punishment(QStringLiteral("cf-view"), students[1], kYear, kTerm, QStringLiteral("2024/10/01"));
    auto* page = OpenPage<TXsCFManForm>(2);
    TClientDataSet& ds = page->cdsXsCF;
    ChooseNode(ClassNode());
    page->UpdateActions();
    EXPECT_TRUE(page->actImport->isEnabled());
    ASSERT_TRUE(page->actHistory->isEnabled()); // at a class node too
    ASSERT_TRUE(ds.Locate(QStringLiteral("GUID_ID"), QStringLiteral("cf-view")));
    page->actHistory->trigger();
    ASSERT_EQ(views, 1);
    EXPECT_EQ(viewedXh, students[1]);
    EXPECT_EQ(viewedTab, U("处分"));
    EXPECT_EQ(viewedTitle, U("学生详细信息(%1)").arg(names[1]));

    // The query sheet's rows carry the name themselves.
    page->pgcMain->setCurrentIndex(1);
    TClientDataSet& query = *page->DescribedQuery();
    ASSERT_TRUE(query.Locate(QStringLiteral("GUID_ID"), QStringLiteral("cf-view")));
    page->UpdateActions();
    EXPECT_FALSE(page->actImport->isEnabled());
    page->actHistory->trigger();
    ASSERT_EQ(views, 2);
    EXPECT_EQ(viewedXh, students[1]);
    EXPECT_EQ(viewedTitle, U("学生详细信息(%1)").arg(names[1]));

    // Above the schools nothing is loaded, so there is no row to view.
    page->pgcMain->setCurrentIndex(0);
    TNaviNode county;
    county.Level = 0;
    county.Level0Code = QString::fromLatin1(server::demo::kCounty);
    ChooseNode(county);
    page->UpdateActions();
    EXPECT_FALSE(page->actHistory->isEnabled());
    EXPECT_FALSE(page->actImport->isEnabled());
}

} // namespace

} // namespace awards_punishments_tests
