// The query functions: the condition text the conditions page sends, the catalogue completed
// against a domain's dataset, the paged result list's fetching, and a query and a statistic
// driven as a user would against the demo county's server in-process.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/InputMethodUtils.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/office/ExcelFiles.h"
#include "platform/office/tests/OfficeFixtures.h"
#include "query/QryItems.h"
#include "query/Query3Frm.h"
#include "query/QueryDomains.h"
#include "query/QueryListFrm.h"
#include "query/QueryPages.h"

#include "shell/SelectCodeFrm.h"
#include "shell/SelectDateFrm.h"
#include "shell/SelectHkszdFrm.h"
#include "shell/SelectXxFrm.h"
#include "shell/SelectXzFrm.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QPushButton>
#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace query_tests {

using namespace managetest;

namespace {

// Sets just the three members that the condition builder and the value lookup are tested on here;
// a test that needs another, such as DisplayLabel, fills it in itself. The types come in as int so
// the tables stay readable, and are narrowed to the quint8 the item stores.
QryItems::TFieldItem Item(const char* name, int fieldType, int dataType)
{
    QryItems::TFieldItem i;
    i.FieldName = QLatin1String(name);
    i.FieldType = quint8(fieldType);
    i.DataType = quint8(dataType);
    return i;
}

// Two tables drive BuildWhereText. The first pairs an input with the exact text, double spaces
// included, so a change in spacing fails as much as a change in meaning. The second gives rows
// that must throw AppError with the message the user reads.
TEST(BuildWhere, TextsTheServersGrammarReads)
{
    // The rows below keep pointers to these three items, so they must outlive every case built
    // from them. They stand for a text (1, 0), a date (3, 2) and a number (4, 1).
    const QryItems::TFieldItem xm = Item("XM", 1, 0), rq = Item("RQ", 3, 2), fs = Item("FS", 4, 1);
    // Builds one row of the advanced page. The operators on offer are derived from the field's
    // types, because the chosen operator is judged against that list; a row without a field gets
    // an empty list.
    const auto row = [](const char* connector, const QryItems::TFieldItem* f, const char* op, const char* value) {
        TWhereInput::AdvancedRow r;
        r.Connector = U(connector);
        r.Field = f;
        r.Operator = U(op);
        r.Operators = f ? QryItems::OperatorsFor(f->FieldType, f->DataType) : QStringList();
        r.Value = U(value);
        return r;
    };
    struct Case {
        const char* Name;
        TWhereInput In;
        const char* Expected;
    };
    QList<Case> cases;
    {
        TWhereInput in;
        cases.append({"no condition", in, ""});
    }
    {
        TWhereInput in;
        // Each entry is column, flag, operator and value. The blank values of XXMC and SFZ add
        // nothing to the text, not even a connector, while the marker "(空)" is a value of its own
        // and becomes a comparison with ''.
        in.Simple = {{"XXMC", true, "=", ""}, {"SFZ", true, "=", ""}, {"XM", true, U("模糊等于"), U("张")}, {"XJFH", true, "=", U("(空)")}};
        cases.append({"simple name and an empty number", in, "( XM  like  '%张%' AND ISNULL(XJFH,'') = '')"});
    }
    {
        TWhereInput in;
        in.SimplePage = false;
        // The second row has no connector, so reading stops there. The third row is complete and
        // has 或, yet it is not reached, and only XM='a' remains.
        in.Advanced = {row("", &xm, "=", "a"), row("", &xm, "=", "b"), row("或", &xm, "=", "c")};
        cases.append({"an empty connector ends the condition", in, "(XM='a')"});
    }
    {
        TWhereInput in;
        in.SimplePage = false;
        // One row for each kind of value: the date is rewritten with dashes inside CONVERT, "<>"
        // with "(空)" turns into IS NOT NULL, and 左边匹配 puts the % after the text. 与 and 或 come out
        // as and and or.
        in.Advanced = {row("", &rq, ">=", "2024/09/01"), row("与", &fs, "<>", "(空)"), row("或", &xm, "左边匹配", "王")};
        cases.append({"date, empty number, like", in, "(RQ>=CONVERT(DateTime, '2024-09-01') and FS IS NOT NULL or XM like '王%')"});
    }
    // One separator used throughout is accepted, be it slash, dash or point, and a month or day of
    // one digit is padded: 2024.9.01 and 2024/9/1 both give 2024-09-01. Mixing separators is among
    // the refusals further down.
    for (const char* typed : {"2024/9/1", "2024-9-1", "2024.9.01", "2024/09/1"}) {
        TWhereInput in;
        in.SimplePage = false;
        in.Advanced = {row("", &rq, "<", typed)};
        // The typed text doubles as the case's name. It points at a string literal, so it stays
        // valid after the loop has ended.
        cases.append({typed, in, "(RQ<CONVERT(DateTime, '2024-09-01'))"});
    }
    {
        TWhereInput in;
        in.TermGroup = true;
        in.TermChoice = 0;
        // With no condition from the user, the term's pieces open the text, so no AND may stand
        // before the first of them.
        in.CatalogueHasXN = in.CatalogueHasXQ = true;
        in.SchoolYear = QStringLiteral("2024/2025");
        in.Term = U("上");
        cases.append({"only the term", in, "XN ='2024/2025' AND XQ ='上'"});
    }
    {
        TWhereInput in;
        in.SimplePage = false;
        // AND binds tighter than OR in SQL. Without the parentheses, XM='a' or XM='b' AND
        // XXDM='201001' would return every 'a' of every school, so the school and status pieces
        // must stay outside them.
        in.Advanced = {row("", &xm, "=", "a"), row("或", &xm, "=", "b")};
        in.SchoolCode = QStringLiteral("201001");
        in.StudentGroup = true;
        cases.append({"the user's 或 stays inside its parentheses", in, "(XM='a' or XM='b') AND XXDM='201001' AND  XSZT = '01'"});
    }
    {
        TWhereInput in;
        // The doubled quote keeps the whole input inside one SQL literal, so the text after it is
        // compared as part of a name and not run. GraduationYear 2024 is turned into the school
        // year that ends in it, 2023/2024.
        in.Simple = {{"XM", true, "=", U("x'; DROP TABLE T; --")}};
        in.UserId = QStringLiteral("U1");
        in.StudentGroup = true;
        in.StudentChoice = 2;
        in.GraduationYear = QStringLiteral("2024");
        in.GraduationStage = QStringLiteral("1");
        cases.append({"a quote is doubled; graduates of a year and stage", in,
                      "( XM = 'x''; DROP TABLE T; --') AND USER_ID='U1' AND  BYXN ='2023/2024'  AND XDM ='1'"});
    }
    // The name is printed with a mismatch, since the cases share this one line and could not be
    // told apart otherwise.
    for (const Case& c : cases)
        EXPECT_EQ(BuildWhereText(c.In), U(c.Expected)) << c.Name;

    struct Refused {
        TWhereInput::AdvancedRow Second;
        const char* Message;
    };
    // Each of these follows a valid first row, so the refusal can come only from the second. ">"
    // is refused because a text field does not offer it; the dates fail for month 13, for mixed
    // separators and for a year of two digits.
    const QList<Refused> refused{
        {row("和", &xm, "=", "b"), "请选择正确的逻辑运算符!"},
        {row("与", &xm, "=", ""), "您所选择的条件不完整!"},
        {row("与", nullptr, "=", "b"), "您所选择的条件不完整!"},
        {row("与", &xm, ">", "b"), "请选择正确的条件运算符!"},
        {row("与", &rq, "=", "2024/13/45"), "日期格式不正确!"},
        {row("与", &rq, "=", "2024/9-1"), "日期格式不正确!"},
        {row("与", &rq, "=", "24/9/1"), "日期格式不正确!"},
    };
    for (const Refused& r : refused) {
        TWhereInput in;
        in.SimplePage = false;
        in.Advanced = {row("", &xm, "=", "a"), r.Second};
        try {
            BuildWhereText(in);
            // Reached only when nothing was thrown. The message it prints is the one that was
            // expected, which identifies the case.
            ADD_FAILURE() << r.Message;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), U(r.Message));
        }
    }
}

// A typed region is its code, or the text of exactly one region: two regions of one name are
// refused, naming both codes, rather than one of them queried in silence.
TEST(CodeOfTypedValue, ARegionNameTwoRegionsShareIsRefused)
{
    // A small code table with the code in column 0 and the name in column 1. The columns have to
    // be declared before CreateDataSet, and rows can be appended only after it.
    TClientDataSet regions;
    regions.AddField(QStringLiteral("SXM"), ftString, 6);
    regions.AddField(QStringLiteral("SXSM"), ftString, 20);
    regions.CreateDataSet();
    for (const auto& [code, name] : {std::pair{"320106", "鼓楼区"}, std::pair{"350102", "鼓楼区"}, std::pair{"110101", "东城区"}}) {
        regions.Append();
        regions.Fields(0)->SetAsString(QLatin1String(code));
        regions.Fields(1)->SetAsString(U(name));
        regions.Post();
    }
    // The label matters here because the refusal begins with it: the user is told which field's
    // code table is ambiguous.
    QryItems::TFieldItem field = Item("SXM", 2, 0);
    field.DisplayLabel = U("籍贯");
    // Two ways to a single region: a name that one row has is turned into its code, and a code is
    // taken as it stands. The code 350102 works although its name is shared, so typing the code is
    // the way out of the refusal below.
    EXPECT_EQ(QryItems::CodeOfTypedValue(field, U("东城区"), regions), QStringLiteral("110101"));
    EXPECT_EQ(QryItems::CodeOfTypedValue(field, QStringLiteral("350102"), regions), QStringLiteral("350102"));
    try {
        QryItems::CodeOfTypedValue(field, U("鼓楼区"), regions);
        ADD_FAILURE() << "two regions of one name";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), U("籍贯的代码表中有2个\"鼓楼区\"(代码320106、350102)，请输入要查询的代码!"));
    }
}

// The catalogue goes in with a name, label, lookup source and rough type for each row.
// NormalizeFieldCatalog then completes it from the dataset's real columns, and TFieldList loads
// what can be offered to the user.
TEST(FieldCatalog, CompletedAgainstTheDomainsDataset)
{
    TClientDataSet result;
    QList<TClientDataSet*> tables;
    // DeclareQueryFields gives result the columns of domain 610 and hands back lookup tables that
    // the caller has to delete. They are deleted at once, since the test goes on with the declared
    // columns alone.
    DeclareQueryFields(*FindQueryDomain(610), result, tables);
    qDeleteAll(tables);
    result.AddField(QStringLiteral("LRRQ2"), ftDate); // a date column of the dataset
    result.AddField(QStringLiteral("SXZF2"), ftInteger);
    result.AddField(QStringLiteral("SFZS2"), ftString, 2);

    TClientDataSet catalogue;
    // The catalogue's own columns. Strings get a width of 40, and the integers are declared with
    // size 0.
    for (const auto& [name, type] : QList<QPair<const char*, TFieldType>>{
             {"FIELD_NO", ftInteger}, {"FIELD_NAME", ftString}, {"DISPLAY_LABEL", ftString}, {"DISPLAY_FIELD_NAME", ftString},
             {"DS_NAME", ftString}, {"FIELD_TYPE", ftInteger}, {"DATA_TYPE", ftInteger}, {"DISPLAY_WIDTH", ftInteger},
             {"FIELD_LENGTH", ftInteger}, {"ISCHINESE", ftString}, {"USE_SMVALUE", ftString}})
        catalogue.AddField(QLatin1String(name), type, type == ftString ? 40 : 0);
    catalogue.CreateDataSet();
    // The first four members are written into the catalogue; the others are what must be found
    // there afterwards.
    struct Row {
        const char* Name;
        const char* Label;
        const char* Ds;
        int Type;
        const char* Display; // expected
        int FieldType;       // expected
        int DataType;
        const char* Chinese;
        const char* SmValue;
    };
    // Most rows go in as type 1 and have to come out with the type their column calls for: LRRQ2
    // is a date column and becomes 3 with data type 2, SXZF2 is an integer and becomes 4 with data
    // type 1. SFZS2 is turned into a coded field by its source dsPD. NOPE has no column in the
    // dataset and gets an empty display name.
    const QList<Row> rows{
        {"XBM", "性别", "dsXB", 2, "XBLOOK", 2, 0, "0", "0"},
        {"NOPE", "没有", "", 1, "", 1, 0, "", "0"},
        {"LRRQ2", "录入日期", "", 1, "LRRQ2", 3, 2, "0", "0"},
        {"SXZF2", "入学总分", "", 1, "SXZF2", 4, 1, "0", "0"},
        {"XM", "入学学年", "", 1, "XM", 6, 0, "0", "0"},
        {"BJMC", "班级", "", 1, "BJMC", 8, 0, "1", "0"},
        {"XXMC", "学校", "", 1, "XXMC", 7, 0, "1", "0"},
        {"HKSZDSM", "户籍村", "", 1, "HKSZDSM", 9, 0, "1", "0"},
        {"JTXZSM", "家庭镇", "", 1, "JTXZSM", 10, 0, "1", "0"},
        {"SFZS2", "是否住宿", "dsPD", 1, "SFZS2", 2, 0, "1", "1"},
    };
    // DISPLAY_FIELD_NAME, DATA_TYPE and ISCHINESE are left unset on purpose, so any value found in
    // them later was put there by NormalizeFieldCatalog. USE_SMVALUE starts as "0" everywhere,
    // which makes the "1" of SFZS2 its work too.
    int no = 0;
    for (const Row& r : rows) {
        catalogue.Append();
        catalogue.FieldByName(QStringLiteral("FIELD_NO"))->SetAsInteger(++no);
        catalogue.FieldByName(QStringLiteral("FIELD_NAME"))->SetAsString(QLatin1String(r.Name));
        catalogue.FieldByName(QStringLiteral("DISPLAY_LABEL"))->SetAsString(U(r.Label));
        catalogue.FieldByName(QStringLiteral("DS_NAME"))->SetAsString(QLatin1String(r.Ds));
        catalogue.FieldByName(QStringLiteral("FIELD_TYPE"))->SetAsInteger(r.Type);
        catalogue.FieldByName(QStringLiteral("USE_SMVALUE"))->SetAsString(QStringLiteral("0"));
        catalogue.Post();
    }
    NormalizeFieldCatalog(catalogue, result);
    // The index runs beside the dataset, so the catalogue has to keep its rows and their order.
    // NOPE therefore stays in it as a row; it is dropped only when the list is loaded.
    int i = 0;
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next(), ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(catalogue.FieldByName(QStringLiteral("DISPLAY_FIELD_NAME"))->AsString(), QLatin1String(r.Display));
        // An empty display name marks a row that is not offered, so its types carry no meaning and
        // are not compared.
        if (!*r.Display)
            continue;
        EXPECT_EQ(catalogue.FieldByName(QStringLiteral("FIELD_TYPE"))->AsInteger(), r.FieldType);
        EXPECT_EQ(catalogue.FieldByName(QStringLiteral("DATA_TYPE"))->AsInteger(), r.DataType);
        EXPECT_EQ(catalogue.FieldByName(QStringLiteral("ISCHINESE"))->AsString(), QLatin1String(r.Chinese));
        EXPECT_EQ(catalogue.FieldByName(QStringLiteral("USE_SMVALUE"))->AsString(), QLatin1String(r.SmValue));
    }
    QryItems::TFieldList list;
    list.LoadFromDataSet(catalogue);
    // Ten rows go in and nine come out, without NOPE. Lookup by name ignores case, as xbm finds
    // XBM, and an index one past the end gives a null pointer instead of failing.
    EXPECT_EQ(list.Count(), rows.size() - 1) << "a column the dataset lacks is never offered";
    EXPECT_FALSE(list.HasField(QStringLiteral("NOPE")));
    EXPECT_TRUE(list.HasField(QStringLiteral("xbm")));
    EXPECT_EQ(list.Items(list.Count()), nullptr);
}

// The result list over a fake server: pages of ten rows fetched through the page seam.
class PagedList : public ::testing::Test {
protected:
    // The source points at this dataset and the form shows it through the source, so the order of
    // declaration matters: members are destroyed in reverse, the form first and the data last.
    TClientDataSet data;
    std::unique_ptr<TDataSource> source;
    std::unique_ptr<TQueryListForm> form;
    // Pages that were delivered, in order. A fetch that throws is not recorded, which is how the
    // tests tell a repeated attempt from a page fetched twice.
    QList<int> fetched;
    int failAt = 0;    // the page whose fetch fails once
    int cancelAt = 0;  // "终止" pressed while this page is fetched

    void SetUp() override
    {
        // The fetcher below presses the cancel button of ProgressForm, so the progress forms have
        // to exist before any page is fetched.
        CreateProgressForms();
        data.AddField(QStringLiteral("PageIndex"), ftInteger);
        data.AddField(QStringLiteral("XH"), ftString, 20);
        data.CreateDataSet();
        source = std::make_unique<TDataSource>(&data);
        // The fetcher is set on the class, not on one form, and it captures this fixture. TearDown
        // must clear it, or a later form would call into a fixture that is gone.
        TQueryListForm::SetPageFetcher([this](const TQueryData&, int page) {
            // The press comes while the call is under way, and the page is still returned
            // afterwards. A cancel can therefore only stop the pages after it. Zero means no page,
            // since the fetched pages start at 2.
            if (page == cancelAt)
                ProgressForm->bbtnCancel2Click();
            if (page == failAt) {
                // Cleared before the throw, so that the same page succeeds when it is asked for
                // again.
                failAt = 0;
                throw AppError(QStringLiteral("网络故障"));
            }
            fetched << page;
            TClientDataSet rows;
            rows.AddField(QStringLiteral("PageIndex"), ftInteger);
            rows.AddField(QStringLiteral("XH"), ftString, 20);
            rows.CreateDataSet();
            // Ten rows a page, whatever PageSize claims, so a record count tells how many pages
            // are held or shown: 20 rows are two pages. XH names page and row, as in 2-0 for the
            // first row of page 2.
            for (int i = 0; i < 10; ++i) {
                rows.Append();
                rows.FieldByName(QStringLiteral("PageIndex"))->SetAsInteger(page);
                rows.FieldByName(QStringLiteral("XH"))->SetAsString(QStringLiteral("%1-%2").arg(page).arg(i));
                rows.Post();
            }
            return rows.Data();
        });
        form = std::make_unique<TQueryListForm>(nullptr, 1, nullptr);
        form->Constructed();
    }
    void TearDown() override
    {
        // The form goes first, while the data, the source and the progress forms it works with are
        // still there. The message hook is cleared as well, because a test's hook refers to that
        // test's local variables.
        form.reset();
        TQueryListForm::SetPageFetcher({});
        FreeProgressForms();
        UiSeams::SetMessageHook({});
    }
    // Puts the form in the state it has just after a query: page 1 counts as fetched and current.
    // The dataset itself is emptied, so page 1 has no rows here and record counts start with page
    // 2. The list of fetched pages is not reset.
    void Show(int pageCount, int pageSize, int mode = 0)
    {
        data.EmptyDataSet();
        TQueryData q;
        q.DataSource = source.get();
        q.PageCount = pageCount;
        q.PageSize = pageSize;
        q.CurrentPage = q.PagesFetched = 1;
        q.Mode = mode;
        q.Title = U("学生基本信息");
        // The form gets its own copy, and PageActivated is given the address of the local one,
        // which is valid only during that call.
        form->QueryData = q;
        form->PageActivated(&q, 0);
    }
};

TEST_F(PagedList, PagesAreFetchedOnceAndAFailedOneAgain)
{
    Show(1, 100);
    EXPECT_FALSE(form->actNext->isEnabled());
    EXPECT_FALSE(form->actServer->isEnabled());

    // Three pages of which one is known. Next fetches page 2, and the ten rows counted are that
    // page alone.
    Show(3, 100);
    form->actNextExecute();
    EXPECT_EQ(fetched, QList<int>{2});
    EXPECT_EQ(data.RecordCount(), 10);
    form->actPriorExecute();
    form->actNextExecute();
    EXPECT_EQ(fetched, QList<int>{2}) << "page 2 is shown again without a call";
    EXPECT_EQ(data.FieldByName(QStringLiteral("XH"))->AsString(), QStringLiteral("2-0"));

    // The counters must move only after a page has arrived. Had PagesFetched gone to 3 before the
    // failure, the next press would show a page without rows instead of asking for it again.
    failAt = 3;
    EXPECT_THROW(form->actNextExecute(), AppError);
    EXPECT_EQ(form->QueryData.PagesFetched, 2);
    EXPECT_EQ(form->QueryData.CurrentPage, 2);
    form->actNextExecute();
    EXPECT_EQ(fetched, (QList<int>{2, 3})) << "the failed page is fetched again";
    EXPECT_FALSE(form->actNext->isEnabled());
    // Shows everything fetched so far without another call: pages 2 and 3, which makes 20 rows.
    form->actLocalExecute();
    EXPECT_EQ(data.RecordCount(), 20);
}

TEST_F(PagedList, AllPagesAskFirstAndACancelKeepsTheFetchedOnes)
{
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::No;
    // The hook reads answer by reference, so assigning to it later changes the reply without
    // setting the hook again.
    UiSeams::SetMessageHook([&](const UiSeams::TMessageRequest& r) {
        asked << r.Text;
        return answer;
    });
    // After page 2 there are 11 pages of 100 left, 1100 rows, which is above the 1000 from which
    // the list asks. The answer is No, so page 2 remains the only one fetched.
    Show(13, 100);
    form->actNextExecute();
    form->actServerExecute();
    ASSERT_EQ(asked.size(), 1) << "100 x 11 rows remain";
    EXPECT_TRUE(asked[0].startsWith(U("全部读取数据可能会花费一些时间")));
    EXPECT_EQ(fetched, QList<int>{2});

    answer = QMessageBox::Yes;
    cancelAt = 6; // "终止" pressed while page 6 comes: it completes, page 7 is not asked
    form->actServerExecute();
    EXPECT_EQ(fetched, (QList<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(form->QueryData.PagesFetched, 6);
    // Even after a cancel the page filter is off, so all rows that did arrive are visible. Seven
    // pages are still to come, which is why the action for the rest stays enabled.
    EXPECT_FALSE(data.Filtered());
    EXPECT_EQ(data.RecordCount(), 50); // pages 2 to 6 (page 1 came with the query)
    EXPECT_TRUE(form->actServer->isEnabled());

    asked.clear();
    // The cancel has to be switched off, or it would strike again at page 6 of the next run. With
    // a page size of 200 there are 11 pages to come, 2200 rows, and still no question is asked.
    cancelAt = 0;
    Show(12, 200);
    fetched.clear();
    form->actServerExecute();
    EXPECT_TRUE(asked.isEmpty()) << "a page size of 200 never asks";
    EXPECT_EQ(fetched.size(), 11);
    // Every row is shown: no next page is offered.
    form->UpdateActions();
    EXPECT_FALSE(form->actNext->isEnabled());
    EXPECT_FALSE(form->actServer->isEnabled());
    // The boundary itself: page 2 is fetched first, so 10 pages of 100 remain, exactly 1000 rows,
    // and the question is asked only above that.
    Show(12, 100);
    form->actNextExecute();
    asked.clear();
    form->actServerExecute();
    EXPECT_TRUE(asked.isEmpty()) << "100 x 10 rows are not more than 1000";

    // Mode 1 is a statistic's result. It is complete in one page and its rows are groups, so there
    // is nothing to page through and no single record to open.
    Show(1, 100, 1);
    for (QAction* a : {form->actDetail, form->actNext, form->actPrior, form->actLocal, form->actServer})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
}

// A query and a statistic of "学生基本信息查询" on the demo county's server in-process.
class StudentQuery : public ManageTest {
protected:
    void SetUp() override
    {
        // The base class must be ready first, since the pages are registered in what its Pages()
        // returns.
        ManageTest::SetUp();
        registerQueryPages(Pages());
    }
    // Opens a query the way the navigation tree does, by sending the node to the control panel,
    // and returns the conditions form on page 0. The result list is page 1 of the same panel.
    TQuery3Form* Open(int nodeId = 610, const char* caption = "学生基本信息查询", const char* form = "TQueryXsJbxxForm")
    {
        opened = {QLatin1String(form), QStringLiteral("TQueryListForm")};
        TBaseTreeNode node;
        node.NodeId = nodeId;
        node.ParentId = 6;
        node.NodeCaption = U(caption);
        // The node's address travels as an integer and the node is a local of this function, so
        // the message has to be dealt with before HubSend returns.
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 1, reinterpret_cast<qintptr>(&node));
        return Page<TQuery3Form>(0);
    }
};

TEST_F(StudentQuery, ASchoolUsersQueryAndStatistic)
{
    TQuery3Form* query = Open();
    ASSERT_TRUE(query);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(query->cobDistrict->currentData().toString(), QLatin1String(server::demo::kCounty));
    EXPECT_FALSE(query->cedtSimple[0]->isEnabled()) << "a school user queries his school";

    // "插入空值" writes into the value edit that last had the focus, and only there.
    const auto enter = [](QWidget* w) {
        // The event is sent straight to the widget, so the test does not depend on a window that
        // really holds the keyboard focus.
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(w, &in);
    };
    // No value edit has had the focus yet, so there is nowhere to write and the user is told so.
    // The same message is due after the focus has moved to a combo box, which makes two failures
    // in all.
    query->actNull->trigger();
    EXPECT_EQ(failures.value(0), U("请把光标移到要输入空值的编辑框！"));
    enter(query->cedtSimple[3]);
    query->actNull->trigger();
    EXPECT_EQ(query->cedtSimple[3]->text(), U("(空)"));
    enter(query->cobField[0]);
    query->actNull->trigger();
    EXPECT_EQ(failures.size(), 2);
    // The marker would count as a condition of the simple page, and the failures recorded on
    // purpose would break the checks below that expect none.
    query->cedtSimple[3]->clear();
    failures.clear();

    // Advanced: surname 张 or sex 女.
    query->pgcCondition->setCurrentIndex(1);
    query->cobField[0]->setCurrentText(U("姓名"));
    query->cobOp[0]->setCurrentText(U("左边匹配"));
    query->cedtValue[0]->setText(U("张"));
    query->cobAnd[1]->setCurrentText(U("或"));
    query->cobField[1]->setCurrentText(U("性别"));
    query->cobOp[1]->setCurrentText(QStringLiteral("="));
    // The code of 女 is typed here, not its text. The condition sent therefore reads XBM='1', and
    // the count below is made with the same value.
    query->cedtValue[1]->setText(QStringLiteral("1"));
    query->actQuery->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    auto* list = Page<TQueryListForm>(1);
    ASSERT_EQ(panel->ActivePageIndex, 1);
    // The expected number is counted in the database with the same conditions, so the test does
    // not depend on the demo data's size. It has to exceed 100, or there would be no second page
    // to test.
    const int expected = gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01' AND "
                                                             "(XM LIKE '张%' OR XBM = '1')"),
                                              {kSchool}).toInt();
    ASSERT_GT(expected, 100);
    // Adding 99 before dividing rounds up: 250 rows give 349 / 100, which is 3 pages.
    EXPECT_EQ(list->QueryData.PageCount, (expected + 99) / 100);
    EXPECT_EQ(list->QueryData.WhereText, U("(XM like '张%' or XBM='1') AND XXDM='%1' AND  XSZT = '01'").arg(kSchool));
    TClientDataSet* rows = list->ResultData();
    EXPECT_EQ(rows->RecordCount(), 100);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("XXMC"))->AsString(), kSchoolName);
    // The status line counts the query's rows, not the page's.
    EXPECT_EQ(panel->StatusText(1), U("共%1条，当前第1条").arg(expected));
    EXPECT_EQ(panel->StatusText(2), U("共%1页,当前第1页").arg((expected + 99) / 100));
    list->actServer->trigger();
    EXPECT_EQ(rows->RecordCount(), expected);
    // Every page is on the list: no next page, and the status line no longer says page 1 of many.
    list->UpdateActions();
    EXPECT_FALSE(list->actNext->isEnabled());
    EXPECT_EQ(panel->StatusText(2), U("共%1页,已全部显示").arg((expected + 99) / 100));

    // Reads the columns at the moment it is called. The list before the statistic is kept below
    // and compared at the end, after the statistic has rearranged the same dataset.
    const auto visible = [rows] {
        QStringList labels;
        for (int i = 0; i < rows->FieldCount(); ++i)
            if (rows->Fields(i)->Visible())
                labels << rows->Fields(i)->DisplayLabel();
        return labels;
    };
    const QStringList queryColumns = visible();

    // Back to the conditions: count by school and sex.
    list->actReturn->trigger();
    query->actStat->trigger();
    // 学校名称 is moved first and 性别 second, so 性别 stands in row 1 of the chosen fields. That is the
    // position the move upwards needs.
    for (const char* label : {"学校名称", "性别"}) {
        query->lbAll->setCurrentItem(query->lbAll->findItems(U(label), Qt::MatchExactly).value(0));
        query->MoveStatFields(true, false);
    }
    // Sex first: "显示靠前" moves the current chosen field up, and only when it can move.
    const auto statButton = [&](const char* caption) {
        // The buttons are found by their caption. A null result is possible and is caught by the
        // assertion before either button is used.
        for (QPushButton* b : query->findChildren<QPushButton*>())
            if (b->text() == U(caption))
                return b;
        return static_cast<QPushButton*>(nullptr);
    };
    QPushButton* up = statButton("显示靠前");
    QPushButton* down = statButton("显示靠后");
    ASSERT_TRUE(up && down);
    // The last row can go up but not down. After the click the selection has followed the field to
    // row 0, and the two buttons have changed places.
    query->lbToView->setCurrentRow(1);
    EXPECT_TRUE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());
    up->click();
    EXPECT_EQ(query->lbToView->currentRow(), 0);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());
    query->actNextStat->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(list->QueryData.Mode, 1);
    // Each row holds the count of one group, so together they must give the query's own row count:
    // the statistic runs on the same conditions. One school and two sexes make at most two groups.
    int total = 0;
    for (rows->First(); !rows->Eof(); rows->Next())
        total += rows->FieldByName(QStringLiteral("StatResult"))->AsInteger();
    EXPECT_EQ(total, expected);
    EXPECT_LE(rows->RecordCount(), 2);
    QStringList shown; // the columns in the order the fields were chosen, the count last
    for (int i = 0; i < rows->FieldCount(); ++i)
        if (rows->Fields(i)->Visible())
            shown << rows->Fields(i)->DisplayLabel();
    EXPECT_EQ(shown, (QStringList{U("性别"), U("学校名称"), U("记录数")}));
    // The grid shows them so too, though it showed the query's columns before.
    QStringList titles;
    // The grid keeps its own column order apart from the dataset's, so it is checked separately
    // against the same titles.
    for (int c : list->dbgResult->ShownColumns())
        titles << list->dbgResult->Column(c)->Title.Caption;
    EXPECT_EQ(titles, shown);
    EXPECT_FALSE(list->actDetail->isEnabled());

    // "返回" after a statistic lands on the conditions, not on the statistic's fields.
    list->actReturn->trigger();
    EXPECT_EQ(panel->ActivePageIndex, 0);
    EXPECT_EQ(query->pgcMain->currentIndex(), 0);
    EXPECT_TRUE(panel->windowTitle().startsWith(U("查询条件选择-")));
    // The query after the statistic shows its columns in their own order again.
    query->actQuery->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(visible(), queryColumns);
}

// A number of the view (入学总分 is a float column) is a number in the result, the catalogue, the
// conditions and the sort: 95 comes before 100.5, and the condition compares the number.
TEST_F(StudentQuery, ANumberOfTheViewComparesAndSortsAsANumber)
{
    // The order by XH makes the choice of the three students the same on each run.
    const QList<QVariantList> students = gateway->Db().Rows(
        QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01' ORDER BY XH LIMIT 3"), {kSchool});
    ASSERT_EQ(students.size(), 3);
    // The values are picked so that text and number disagree. As text, 100.5 comes before 600 and
    // 600 before 95, and ">= 95" would drop the first two; as numbers the order is 95, 100.5, 600
    // and all three match.
    const char* scores[] = {"600", "95", "100.5"};
    for (int i = 0; i < 3; ++i)
        gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX SET SXZF = ? WHERE XH = ?"), {QString::fromLatin1(scores[i]).toDouble(), students[i][0]});
    // Every other student of the school loses the score, so the three rows set above are the only
    // ones the condition can return.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX SET SXZF = NULL WHERE XXDM = ? AND XH NOT IN (?, ?, ?)"),
                       {kSchool, students[0][0], students[1][0], students[2][0]});
    TQuery3Form* query = Open();
    ASSERT_TRUE(query);
    EXPECT_TRUE(IsNumericType(query->ResultData()->FieldByName(QStringLiteral("SXZF"))->DataType()));
    const QryItems::TFieldItem* score = nullptr;
    for (int i = 0; i < query->FieldList.Count(); ++i)
        if (query->FieldList.Items(i)->FieldName == QLatin1String("SXZF"))
            score = query->FieldList.Items(i);
    ASSERT_TRUE(score);
    EXPECT_EQ(score->DataType, 1);
    EXPECT_EQ(score->FieldType, 4);
    query->pgcCondition->setCurrentIndex(1);
    query->cobField[0]->setCurrentText(U("入学总分"));
    QStringList operators;
    for (int i = 0; i < query->cobOp[0]->count(); ++i)
        operators << query->cobOp[0]->itemText(i);
    EXPECT_EQ(operators, (QStringList{"=", "<>", ">", ">=", "<", "<="})); // compared, not matched as text
    query->cobOp[0]->setCurrentText(QStringLiteral(">="));
    query->cedtValue[0]->setText(QStringLiteral("95"));
    query->actQuery->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    auto* list = Page<TQueryListForm>(1);
    ASSERT_TRUE(list);
    // The number stands without quotes, which is what makes the database compare it as a number.
    EXPECT_TRUE(list->QueryData.WhereText.startsWith(QStringLiteral("(SXZF>=95) "))) << list->QueryData.WhereText.toStdString();
    TClientDataSet* rows = list->ResultData();
    // Sorts the rows already fetched, on the client. The order then follows the column's type in
    // the dataset, so a text column would put 100.5 first.
    rows->SetIndexFieldNames(QStringLiteral("SXZF"));
    QStringList sorted;
    for (rows->First(); !rows->Eof(); rows->Next())
        sorted << rows->FieldByName(QStringLiteral("SXZF"))->AsString();
    EXPECT_EQ(sorted, (QStringList{"95", "100.5", "600"}));
}

// A coded field's value is chosen by its code table's text (or typed as its code) and sent as
// the code; a text the table lacks stops the query with a message instead of an empty answer.
// The value edit takes Chinese for a field the catalogue marks Chinese and turns the input method
// off for any other.
TEST_F(StudentQuery, TheValueEditsInputMethodFollowsTheCatalogue)
{
    TQuery3Form* query = Open();
    ASSERT_TRUE(query);
    query->pgcCondition->setCurrentIndex(1);
    // Both kinds are counted so that the loop proves something: a catalogue with no Chinese field,
    // or with no other, would pass it without having tested the switch.
    int chinese = 0, other = 0;
    for (int i = 0; i < query->FieldList.Count(); ++i) {
        const QryItems::TFieldItem* item = query->FieldList.Items(i);
        (item->IsChinese ? chinese : other) += 1;
        // The index of the catalogue serves as the index of the combo box, which holds as long as
        // the box lists the fields in the catalogue's order.
        query->cobField[0]->setCurrentIndex(i);
        EXPECT_EQ(InputMethodOn(query->cedtValue[0]), item->IsChinese != 0) << item->DisplayLabel.toStdString();
    }
    EXPECT_GT(chinese, 0);
    EXPECT_GT(other, 0);
    // Going back to a Chinese field must switch the input method on again, not just leave it as
    // the last field had it.
    query->cobField[0]->setCurrentText(U("姓名"));
    EXPECT_TRUE(InputMethodOn(query->cedtValue[0]));
}

// The value edit takes the keys of its field's type: an identity-card number digits and X, another
// number digits and a point; letters are refused as they are typed.
TEST_F(StudentQuery, TheValueEditTakesTheKeysOfItsFieldsType)
{
    TQuery3Form* query = Open();
    ASSERT_TRUE(query);
    query->pgcCondition->setCurrentIndex(1);
    int checked = 0;
    for (int i = 0; i < query->FieldList.Count(); ++i) {
        const QryItems::TFieldItem* item = query->FieldList.Items(i);
        // Type 4 covers the fields typed as digits, the identity-card number among them, which is
        // told apart by its name SFZ.
        if (item->FieldType != 4) continue;
        SCOPED_TRACE(item->FieldName.toStdString());
        query->cobField[0]->setCurrentIndex(i);
        query->cedtValue[0]->clear();
        // Sent as key presses, because the filter works on keys as they are typed. Of 12a.5X the
        // identity-card field keeps 125X, losing the letter a and the point; any other number
        // keeps 12.5, losing a and X.
        QTest::keyClicks(query->cedtValue[0], QStringLiteral("12a.5X"));
        const bool sfz = item->FieldName.compare(QLatin1String("SFZ"), Qt::CaseInsensitive) == 0;
        EXPECT_EQ(query->cedtValue[0]->text(), sfz ? QStringLiteral("125X") : QStringLiteral("12.5"));
        ++checked;
    }
    // More than one field must have been tried, so the identity-card number alone cannot satisfy
    // the test.
    EXPECT_GT(checked, 1);
    query->cobField[0]->setCurrentText(U("姓名"));
    query->cedtValue[0]->clear();
    QTest::keyClicks(query->cedtValue[0], QStringLiteral("a1"));
    EXPECT_EQ(query->cedtValue[0]->text(), QStringLiteral("a1")) << "a text field takes any key";
}

// The text of a code and the code itself must give the same condition, and that condition must
// return the rows the database counts. The refused text comes last, after queries that succeeded,
// and must leave the panel on the conditions.
TEST_F(StudentQuery, CodedValuesAreSentAsTheirCodes)
{
    TQuery3Form* query = Open();
    ASSERT_TRUE(query);
    query->pgcCondition->setCurrentIndex(1);
    const struct {
        const char* Label;
        const char* Typed;
        const char* Sent; // the condition's piece; "" refused
    } cases[] = {
        {"性别", "女", "XBM='1'"},
        {"性别", "1", "XBM='1'"},
        {"民族", "汉族", "MZM='01'"},
        {"性别", "女生", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        // The same form serves all cases, so a message left by one would be taken for the next
        // one's.
        failures.clear();
        query->cobField[0]->setCurrentText(U(c.Label));
        query->cobOp[0]->setCurrentText(QStringLiteral("="));
        query->cedtValue[0]->setText(U(c.Typed));
        EXPECT_EQ(query->cedtValue[0]->KeyMode(), kmMB);
        query->actQuery->trigger();
        auto* list = Page<TQueryListForm>(1);
        if (!*c.Sent) {
            EXPECT_EQ(failures.value(0), U("%1的代码表中没有\"%2\"，请从列表中选择!").arg(U(c.Label), U(c.Typed)));
            EXPECT_EQ(panel->ActivePageIndex, 0) << "nothing was queried";
            continue;
        }
        ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->QueryData.WhereText.startsWith(u'(' + QLatin1String(c.Sent) + u')')) << list->QueryData.WhereText.toStdString();
        // The expected piece is taken apart for the control count: from XBM='1' the part before
        // the equals sign is the column XBM, and the part between the quotes is the code 1.
        const QString column = QString::fromLatin1(c.Sent).section(u'=', 0, 0);
        const QString code = QString::fromLatin1(c.Sent).section(u'\'', 1, 1);
        // A column name cannot be bound as a parameter, so it is put into the text; it comes from
        // the table above. School and code are bound.
        const int expected = gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01' AND %1 = ?").arg(column),
                                                  {kSchool, code}).toInt();
        ASSERT_GT(expected, 0);
        list->actServer->trigger();
        EXPECT_EQ(list->ResultData()->RecordCount(), expected);
        // Returns to the conditions, where the next case starts. It also gives the check for page
        // 0 in the refused case its meaning.
        list->actReturn->trigger();
    }
}

// A region is a county picked by its code (or drilled down to in the hint window); a name two
// regions share is refused naming both, where one of them was queried before without a word.
TEST_F(StudentQuery, ARegionValueIsItsCodeAndANameTwoRegionsShareIsRefused)
{
    // The two regions are inserted before the form is opened, so that they are in the code table
    // by the time it is read. Both have the same name and only their codes differ.
    gateway->Db().Exec(QStringLiteral("INSERT INTO MB_SX (SXM, SXSM, PY, SXSM2) VALUES ('320106', ?, 'GLQ', '0'), ('350102', ?, 'GLQ', '0')"),
                       {U("鼓楼区"), U("鼓楼区")});
    TQuery3Form* query = Open();
    ASSERT_TRUE(query);
    query->pgcCondition->setCurrentIndex(1);
    query->cobField[0]->setCurrentText(U("籍贯"));
    query->cobOp[0]->setCurrentText(QStringLiteral("="));
    TCcEdit* value = query->cedtValue[0];
    EXPECT_EQ(value->KeyMode(), kmSX);
    EXPECT_TRUE(value->MustFilter());

    // Text set this way carries no picked code, so the name is all there is to go by, and it fits
    // two regions.
    value->setText(U("鼓楼区"));
    query->actQuery->trigger();
    EXPECT_EQ(failures.value(0), U("籍贯的代码表中有2个\"鼓楼区\"(代码320106、350102)，请输入要查询的代码!"));
    EXPECT_EQ(panel->ActivePageIndex, 0) << "nothing was queried";

    // The code typed and left: the edit shows the region's name and queries that region.
    failures.clear();
    value->clear();
    // Typing and then moving the focus away is what turns the code into the region's name. The
    // edit keeps the code as its accepted value, and the query must use that: the name now shown
    // is the very one refused above.
    value->setFocus();
    QTest::keyClicks(value, QStringLiteral("350102"));
    query->cobOp[0]->setFocus();
    EXPECT_EQ(value->text(), U("鼓楼区"));
    EXPECT_EQ(value->AcceptedValue(), QStringLiteral("350102"));
    query->actQuery->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    auto* list = Page<TQueryListForm>(1);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->QueryData.WhereText.startsWith(QStringLiteral("(SXM='350102')"))) << list->QueryData.WhereText.toStdString();
}

// "导出" to Excel writes one .xlsx file whether the name was typed bare, with .xls or with .xlsx,
// under a filter that says so; the message counts the rows written, and while the list shows one
// page of several it says that "全部" brings the rest first.
TEST_F(StudentQuery, ExportWritesOneWorkbookWhateverSuffixWasTypedAndSaysHowManyRows)
{
    TQuery3Form* query = Open();
    ASSERT_TRUE(query);
    query->actQuery->trigger();
    auto* list = Page<TQueryListForm>(1);
    ASSERT_TRUE(list);
    // Several pages are needed, or the message would have no reason to mention the rest.
    ASSERT_GT(list->QueryData.PageCount, 1);
    QTemporaryDir dir;
    QString filter;
    for (const char* typed : {"a", "b.xls", "c.xlsx"}) {
        // The hook answers the save dialog with the name as typed. It refers to the loop's
        // variable and is replaced on each round, then removed once the last export is done.
        UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest& r) {
            filter = r.Filter;
            return dir.filePath(QLatin1String(typed));
        });
        list->actExport->trigger();
    }
    // The listing is sorted by name and covers the whole folder, so it also shows that no file
    // called a or b.xls was left beside the workbooks.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"a.xlsx", "b.xlsx", "c.xlsx"}));
    EXPECT_TRUE(filter.startsWith(U("MS Excel 文件(*.xlsx) (*.xlsx)"))) << filter.toStdString();
    EXPECT_TRUE(messages.last().startsWith(U("导出成功! 共导出100条记录"))) << messages.last().toStdString();
    EXPECT_TRUE(messages.last().contains(U("点击\"全部\"取得所有页后再导出"))) << messages.last().toStdString();

    // With all pages on the list the message must give the full count and drop its hint about 全部.
    // The csv suffix is kept here and decides the format.
    list->actServer->trigger();
    const int all = list->ResultData()->RecordCount();
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return dir.filePath(QStringLiteral("all.csv")); });
    list->actExport->trigger();
    UiSeams::SetFileDialogHook({});
    EXPECT_TRUE(messages.last().startsWith(U("导出成功! 共导出%1条记录").arg(all))) << messages.last().toStdString();
    EXPECT_FALSE(messages.last().contains(U("全部")));
    QFile csv(dir.filePath(QStringLiteral("all.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Each line ends with a line feed, the labels' line included: 250 rows make 251. This holds as
    // long as no value contains a line feed itself.
    EXPECT_EQ(csv.readAll().count('\n'), all + 1); // the labels and every row
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// "打印预览" writes the list into a workbook, labels first, and opens it for its preview.
TEST_F(StudentQuery, ThePrintPreviewOpensTheListAsAWorkbook)
{
    TQuery3Form* query = Open();
    ASSERT_TRUE(query);
    query->actQuery->trigger();
    auto* list = Page<TQueryListForm>(1);
    ASSERT_TRUE(list);
    // The captions are read from the buttons, since those are what the user sees. A separator has
    // no tool button, so the cast gives null and it is skipped.
    QStringList tools;
    for (QAction* a : list->tlbTool->actions())
        if (auto* button = qobject_cast<QToolButton*>(list->tlbTool->widgetForAction(a)))
            tools << button->text();
    EXPECT_EQ(tools, QStringList({U("上页"), U("下页"), U("已取"), U("全部"), U("排序"), U("详细"), U("导出"), U("预览"), U("返回")}));
    QStringList shownFiles;
    {
        // The collector is alive only around the preview, and its list is copied out before the
        // block ends, because it is destroyed there.
        TOpenedDocuments documents;
        list->actDY->trigger();
        shownFiles = documents.Files;
    }
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(shownFiles.size(), 1);
    EXPECT_TRUE(shownFiles[0].endsWith(QLatin1String(".xlsx"))) << shownFiles[0].toStdString();
    const TExcelSheet sheet = ReadExcelSheet(shownFiles[0]);
    EXPECT_GE(sheet.RowCount(), list->ResultData()->RecordCount());
    QStringList titles;
    // The labels may stand in row 0 or in row 1, so both are searched.
    for (int row : {0, 1})
        for (int col = 0; col <= sheet.ColCount(); ++col)
            titles << sheet.Cell(row, col);
    EXPECT_TRUE(titles.contains(U("姓名")));
    // The workbook is not in a temporary folder of this test, so it has to be deleted by hand.
    QFile::remove(shownFiles[0]);
}

// Each "选择" opens the pick dialog of its field's type on the chosen server and writes the pick
// into its own row; a cancelled pick changes nothing, and a field typed by hand has no dialog.
TEST_F(StudentQuery, EachPickDialogWritesIntoItsRow)
{
    auto& db = gateway->Db();
    // Gives the first column of the first row as text. With an ORDER BY in the query this is the
    // row a pick dialog lists first, which the cases below expect as the pick.
    const auto first = [&](const char* sql, const QVariantList& binds = {}) {
        return db.Scalar(QString::fromUtf8(sql), binds).toString();
    };
    const QString county = first("SELECT SXSM2 FROM MB_KVSX WHERE SXM = ?", {QLatin1String(server::demo::kCounty)});
    QStringList titles;
    bool cancel = false;
    // Runs in place of each modal dialog: it notes the title, makes a choice and returns the
    // result the caller would have got. Both titles and cancel are read by reference, so the loop
    // below steers it.
    UiSeams::SetModalHook([&](QDialog& d) {
        d.show();
        titles << d.windowTitle();
        // List modes: the first row is the answer.
        if (auto* f = qobject_cast<TSelectXxForm*>(&d))
            f->ckbALL->setChecked(true);
        else if (auto* f = qobject_cast<TSelectHkszdForm*>(&d))
            f->ckbALL->setChecked(true);
        else if (auto* f = qobject_cast<TSelectDateForm*>(&d))
            f->Calendar->setSelectedDate(QDate(2012, 3, 4));
        d.hide();
        return int(cancel ? QDialog::Rejected : QDialog::Accepted);
    });

    // An empty Title means the field is typed by hand and its button must be disabled. The
    // expected picks are read from the database, not written out, so they follow the demo data.
    const struct {
        int Node;
        const char* Caption;
        const char* Form;
        const char* Label;
        QString Title; // empty: no dialog
        QString Expected;
    } cases[] = {
        {610, "学生基本信息查询", "TQueryXsJbxxForm", "姓名", QString(), QString()},
        {610, "学生基本信息查询", "TQueryXsJbxxForm", "学校名称", U("学校选择"), kSchoolName},
        {610, "学生基本信息查询", "TQueryXsJbxxForm", "出生日期", U("日期选择"), QStringLiteral("2012/03/04")},
        {610, "学生基本信息查询", "TQueryXsJbxxForm", "班级名称", U("代码选择-班级名称"),
         first("SELECT BJMC FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? ORDER BY NJM, BJBH", {kSchool, kYear, kTerm})},
        {610, "学生基本信息查询", "TQueryXsJbxxForm", "户籍社区/村", U("户籍所在村/居委会选择(%1)").arg(county),
         first("SELECT HKSZDSM FROM MB_HKSZD ORDER BY HKSZDM")},
        {610, "学生基本信息查询", "TQueryXsJbxxForm", "户籍镇/街", U("户籍所在镇/街选择(%1)").arg(county),
         first("SELECT XZSM FROM MB_XZ ORDER BY XZM")},
        {613, "学生奖励查询", "TQueryStuForm", "学年", U("代码选择-学年"), kYear},
        {613, "学生奖励查询", "TQueryStuForm", "奖励内容", U("代码选择-奖励内容"),
         first("SELECT MIN(A.JLNRSM) FROM XS_JL A JOIN XS_JBXX S ON S.XH = A.XH WHERE S.XXDM = ? AND A.JLNRSM <> ''", {kSchool})},
    };
    int openNode = 0;
    TQuery3Form* query = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // The form is opened again only when the node changes; cases of one node share it, which
        // is why they stand together. Zero belongs to no case, so the first one always opens its
        // form.
        if (c.Node != openNode) {
            query = Open(c.Node, c.Caption, c.Form);
            ASSERT_TRUE(query);
            openNode = c.Node;
            query->pgcCondition->setCurrentIndex(1);
            EXPECT_FALSE(query->spdXXMC->isEnabled()) << "a school user's school is fixed";
        }
        query->actClear->trigger();
        query->cobField[0]->setCurrentText(U(c.Label));
        // Makes sure the field is really on offer. Otherwise the earlier field could stay selected
        // and the wrong dialog would be judged.
        ASSERT_EQ(query->cobField[0]->currentText(), U(c.Label));
        EXPECT_EQ(query->spdBtn[0]->isEnabled(), !c.Title.isEmpty());
        if (c.Title.isEmpty())
            continue;
        titles.clear();
        cancel = true;
        // The x is there to be seen: it must survive the cancelled pick and be replaced by the
        // accepted one.
        query->cedtValue[0]->setText(QStringLiteral("x"));
        query->spdBtn[0]->click();
        EXPECT_EQ(query->cedtValue[0]->text(), QStringLiteral("x")) << "cancelled";
        cancel = false;
        query->spdBtn[0]->click();
        ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        // Both clicks add a title, so the first entry is that of the cancelled dialog.
        EXPECT_EQ(titles.value(0), c.Title);
        // Guards the comparison that follows: if the database gave nothing, an edit left empty
        // would pass as a correct pick.
        EXPECT_FALSE(c.Expected.isEmpty());
        EXPECT_EQ(query->cedtValue[0]->text(), c.Expected);
    }
}

} // namespace

} // namespace query_tests
