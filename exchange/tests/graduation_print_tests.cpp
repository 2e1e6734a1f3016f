// The diploma and graduation-roll print selections against a gateway that answers from memory:
// what they ask the server for a given caller, whom they tick, and the option codes they hand
// to the prints.
#include "exchange/tests/print_fixture.h"

#include "exchange/PrintBymcConfigFrm.h"
#include "exchange/PrintByzsConfigFrm.h"
#include "core/MBDM.h"
#include "platform/dataset/AppError.h"
#include "platform/office/ExcelFiles.h"
#include "platform/office/OfficeUi.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/DataSetModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

namespace graduation_print_tests {

namespace {

using namespace printtest;

// A selection answer: SELECT (integer) and text columns.
QByteArray Rows(const QStringList& fields, const QList<QStringList>& rows)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("SELECT"), ftInteger);
    for (const QString& f : fields)
        ds.FieldDefs().Add(f, ftString, 20);
    ds.CreateDataSet();
    for (const QStringList& r : rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(0);
        for (int i = 0; i < fields.size(); ++i)
            ds.FieldByName(fields[i])->SetAsString(r.value(i));
        ds.Post();
    }
    ds.MergeChangeLog();
    return ds.Data();
}

QString Message(const std::function<void()>& run)
{
    try {
        run();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

class GraduationPrint : public PrintDataTest {
protected:
    QList<QStringList> graduates{{"S1", U("甲"), "21", "C1", "003"}, {"S2", U("乙"), "21", "C1", "001"},
                                 {"S3", U("丙"), "21", "C1", "002"}};
    // The roll's students: XH XM XJFH BJBH BNBH.
    QList<QStringList> roll{{"S1", U("甲"), "X1", "C1", "003"}, {"S2", U("乙"), "X3", "C1", "001"},
                            {"S3", U("丙"), "X2", "C1", "002"}};
    QList<QStringList> classes{{"C1", U("初三(1)班"), "23", "2023/2024", "X1", "01"}};

    void SetUp() override
    {
        PrintDataTest::SetUp();
        data = [this](const QString& proc, const QVariantList& p) {
            const int op = p.value(0).toInt();
            if (proc == QLatin1String("pub_open_print_select")) {
                if (op == 1)
                    return Packet({"XXDM", "XXMC", "XXLXM"}, {{"X1", U("一中"), "31"}});
                if (op == 2)
                    return Rows({"BJBH", "BJMC", "NJM", "XN", "XXDM", "BJLXM"}, classes);
                QList<QStringList> rows;
                for (const QStringList& g : graduates)
                    if (op != 15 || g.value(0) == p.value(12).toString())
                        rows << g;
                return Rows({"XH", "XM", "NJM", "BJBH", "XJFH"}, rows);
            }
            if (proc == QLatin1String("pub_open_print_bymc") && op == 1)
                return Rows({"XH", "XM", "XJFH", "BJBH", "BNBH"}, roll);
            return Packet({"XH", "XM"}, {{p.value(5).toString(), "n"}});
        };
    }
    QString LastSelect() const
    {
        const QStringList calls = CallsOf(QStringLiteral("pub_open_print_select"));
        return calls.isEmpty() ? QString() : calls.last();
    }
    static QStringList Ticked(TClientDataSet& ds)
    {
        QStringList xh;
        for (ds.First(); !ds.Eof(); ds.Next())
            if (ds.FieldByName(QStringLiteral("SELECT"))->AsInteger() == 1)
                xh << FieldText(ds, "XH");
        return xh;
    }
};

// From a graduation page: the class's graduates of the newest year, only the page's student
// ticked; the print takes the issue date, the household parts and the four flags in their order.
TEST_F(GraduationPrint, TheDiplomaOfAPagesStudentTicksHimAndPassesTheOptions)
{
    TPrintByzsConfigForm form(nullptr, 8, U("义务教育证书"), "X1", "2", "%", 35, "S2", "C1", U("初三(1)班"), QString());
    form.FormShow();
    EXPECT_EQ(LastSelect(), U("14|3|U1|470102|X1|C1|2023/2024|下|2|%|byzs|35|"));
    EXPECT_EQ(Ticked(form.cdsStudent), QStringList{"S2"});
    EXPECT_EQ(form.cedtBJ->text(), U("初三(1)班"));
    EXPECT_EQ(form.cedtXX->text(), U("一中"));
    EXPECT_FALSE(form.actSelectXX->isEnabled());
    EXPECT_EQ(form.cobXN->currentText(), QStringLiteral("2024"));
    EXPECT_EQ(form.cobXN->itemText(form.cobXN->count() - 1), QStringLiteral("2004"));
    EXPECT_EQ(form.dtpFZRQ->date(), QDate(2024, 7, 1));
    EXPECT_TRUE(form.ckbZZ->isHidden());
    form.actAll->trigger();
    EXPECT_EQ(Ticked(form.cdsStudent).size(), 3);

    form.ckbZ->setChecked(true);
    form.ckbIsJC->setChecked(true);
    form.ckbTD->setChecked(true);
    EXPECT_EQ(form.AddressParts(), QStringLiteral("1110"));
    gw->Calls.clear();
    form.actOkExecute();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].Overprint);
    EXPECT_EQ(CallsOf(QStringLiteral("pub_open_print_template")),
              QStringList{U("byzs|3|U1|470102|X1|21|2|2023/2024|下|%|%|%|否|否|%")});
    const QStringList prints = CallsOf(QStringLiteral("pub_open_print_byzs"));
    ASSERT_EQ(prints.size(), 3);
    EXPECT_EQ(prints[0], U("byzs|0|3|U1|470102|S1|X1|一中|21|C1|2023/2024|下|20240701|是|1110"));

    // Nobody ticked: nothing printed.
    form.actNotAll->trigger();
    EXPECT_EQ(Message([&] { form.actOkExecute(); }), U("请先选择学生!"));
}

// A reissue names the student's school year: op 15 finds him alone; a year before the list's
// first leaves no year chosen, and the print passes an empty range.
TEST_F(GraduationPrint, AReissueOpensOnItsStudentEvenBeforeTheListedYears)
{
    struct Case {
        const char* year;
        const char* shown;
        const char* range;
    };
    for (const Case& c : {Case{"2009/2010", "2010", "2009/2010"}, Case{"2002/2003", "", ""}}) {
        SCOPED_TRACE(c.year);
        gw->Calls.clear();
        shown.clear();
        TPrintByzsConfigForm form(nullptr, 8, U("补发毕业证书"), "X1", "2", U("否"), 35, "S2", "C1", U("初三(1)班"),
                                  QLatin1String(c.year));
        form.FormShow();
        EXPECT_EQ(LastSelect(), U("15|3|U1|470102|X1|C1|%1|下|2|否|byzs|35|S2").arg(QLatin1String(c.year)));
        EXPECT_EQ(form.cobXN->currentText(), QLatin1String(c.shown));
        EXPECT_EQ(Ticked(form.cdsStudent), QStringList{"S2"});
        form.actOkExecute();
        EXPECT_EQ(CallsOf(QStringLiteral("pub_open_print_byzs")).value(0).section(u'|', 10, 10), QLatin1String(c.range));
    }
    // A student the server does not list as graduated.
    graduates.clear();
    TPrintByzsConfigForm form(nullptr, 8, U("补发毕业证书"), "X1", "2", U("否"), 35, "S9", "C1", U("初三(1)班"),
                              QStringLiteral("2009/2010"));
    EXPECT_EQ(Message([&] { form.FormShow(); }), U("无法获得打印的学生信息，可能学生未毕业！"));
}

TEST_F(GraduationPrint, TheVocationalTemplateIsOfferedOnlyForVocationalSeniorDiplomas)
{
    struct Case {
        const char* stage;
        const char* vocational;
        bool offered;
    };
    for (const Case& c : {Case{"3", "是", true}, Case{"3", "否", false}, Case{"2", "%", false}, Case{"%", "是", false}}) {
        TPrintByzsConfigForm form(nullptr, 8, U("职高毕业证书"), "X1", QLatin1String(c.stage), U(c.vocational), 35,
                                  QString(), QString(), QString(), QString());
        form.FormShow();
        EXPECT_EQ(!form.ckbZZ->isHidden(), c.offered) << c.stage << c.vocational;
        // From the print centre nothing is listed until a class is chosen.
        EXPECT_FALSE(form.cdsStudent.Active());
    }
}

// From a graduation page the stage is fixed and the newest year's classes are listed; each option
// group's choice reaches the roll's requests as its code, and the order sorts the students.
TEST_F(GraduationPrint, TheRollPassesTheOptionCodesOfItsChoices)
{
    TPrintBymcConfigForm form(nullptr, 6, U("毕业名册"), "X1", "2", U("否"), 35, "2");
    form.FormShow();
    EXPECT_TRUE(form.rabCZ->isChecked());
    for (QRadioButton* r : {form.rabXX, form.rabCZ, form.rabGZ})
        EXPECT_FALSE(r->isEnabled());
    EXPECT_EQ(LastSelect(), U("2|3|U1|470102|X1||2023/2024|下|2|否|bymc|35|"));
    ASSERT_EQ(form.cdsBJ.RecordCount(), 1);
    EXPECT_EQ(form.cdsBJ.FieldByName(QStringLiteral("SELECT"))->AsInteger(), 1);

    struct Case {
        QRadioButton* choice;
        const char* codes; // grade source, grade type, scope of the class's request
        const char* order; // the students' requests
    };
    const Case cases[] = {
        {form.rabBYCJ, "23|FS|*", "S1,S3,S2"},  {form.rabQMCJ, "10|FS|*", "S1,S3,S2"},
        {form.rabHKCJ, "20|FS|*", "S1,S3,S2"},  {form.rabZKCJ, "21|FS|*", "S1,S3,S2"},
        {form.rabZP, "21|ZHPJ|*", "S1,S3,S2"},  {form.rabBY, "21|ZHPJ|是", "S1,S3,S2"},
        {form.rabJY, "21|ZHPJ|否", "S1,S3,S2"}, {form.RadioButton2, "21|ZHPJ|否", "S2,S3,S1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes);
        c.choice->setChecked(true);
        gw->Calls.clear();
        form.actOkExecute();
        const QStringList calls = CallsOf(QStringLiteral("pub_open_print_bymc"));
        ASSERT_EQ(calls.size(), 4);
        EXPECT_EQ(calls[0], U("1|3|U1|470102||X1|一中|C1|2023/2024|下|2|否|%1").arg(U(c.codes)));
        QStringList order;
        for (int i = 1; i < 4; ++i)
            order << calls[i].section(u'|', 4, 4);
        EXPECT_EQ(order.join(u','), QLatin1String(c.order));
    }
    form.actNotAll->trigger();
    EXPECT_EQ(Message([&] { form.actOkExecute(); }), U("请先选择班级!"));
}

// The roll's class list shows its last column, 毕业学年, without scrolling sideways.
TEST_F(GraduationPrint, TheRollsClassListShowsEveryColumn)
{
    TPrintBymcConfigForm form(nullptr, 6, U("毕业名册"), "X1", "2", U("否"), 35, "2");
    form.FormShow();
    form.show();
    QCoreApplication::processEvents();
    TDBGridEhVorendEx* grid = form.dbgBY;
    const int last = grid->Model()->ColumnOfField(QStringLiteral("XN"));
    ASSERT_GE(last, 0);
    EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width());
}

// "打印空表" opens the roster's blank spreadsheet from the server's "xs" folder for the school to
// fill in: no student is read and no report preview opens.
TEST_F(GraduationPrint, TheBlankRollOpensItsWorkbook)
{
    TMBDataModule mb(RemoteServerDataModule);
    MBDataModule = &mb;
    QStringList fetched, opened;
    TOfficeUi office;
    office.GetSystemFile = [&](const QString& serverPath, const QString& name, const QString& local) {
        fetched << serverPath + name;
        QDir().mkpath(QFileInfo(local).absolutePath());
        QFile::remove(local);
        QFile::copy(qEnvironmentVariable("TEQA_SOURCE_DIR") + QStringLiteral("/resources/report/xs/") + name, local);
    };
    office.OpenDocument = [&](const QString& file) {
        opened << file;
        return true;
    };
    TOfficeUi::Set(office);
    templateAnswer = {QStringLiteral("bymc.xlsx"), U("否"), U("否")};
    TPrintBymcConfigForm form(nullptr, 6, U("毕业名册"), "X1", "2", U("否"), 35, "2");
    form.FormShow();
    form.ckbKB->setChecked(true);
    gw->Calls.clear();
    form.actOkExecute();
    TOfficeUi::Set(TOfficeUi::Defaults());
    MBDataModule = nullptr;
    EXPECT_EQ(CallsOf(QStringLiteral("pub_open_print_template")).value(0).section(u'|', 13, 13), U("是"));
    EXPECT_TRUE(CallsOf(QStringLiteral("pub_open_print_bymc")).isEmpty());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(fetched, QStringList{QStringLiteral("Report/xs/bymc.xlsx")});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("bymc.xlsx")));
    // The school gets the real roster form: its title and column heads.
    const TExcelSheet sheet = ReadExcelSheet(opened[0]);
    EXPECT_EQ(sheet.Cell(1, 1), U("毕业生名册"));
    EXPECT_EQ(sheet.Cell(3, 2), U("姓名"));
}

// From the print centre's vocational roll: only 高中, no year chosen, no classes until one is.
TEST_F(GraduationPrint, AVocationalRollFromThePrintCentreOffersOnlySeniorClasses)
{
    TPrintBymcConfigForm form(nullptr, 6, U("职高毕业名册"), "X1", "3", U("是"), 35, QString());
    form.FormShow();
    EXPECT_FALSE(form.rabXX->isEnabled());
    EXPECT_FALSE(form.rabCZ->isEnabled());
    EXPECT_TRUE(form.rabGZ->isEnabled());
    EXPECT_TRUE(form.rabGZ->isChecked());
    EXPECT_EQ(form.cobXN->currentIndex(), -1);
    EXPECT_FALSE(form.cdsBJ.Active());
    EXPECT_EQ(Message([&] { form.actOkExecute(); }), U("请先选择班级!"));
    form.cobXN->setCurrentIndex(1);
    form.cobXNSelect();
    EXPECT_EQ(LastSelect(), U("2|3|U1|470102|X1||2022/2023|下|3|是|bymc|35|"));
    EXPECT_TRUE(form.cdsBJ.Active());
}

} // namespace

} // namespace graduation_print_tests
