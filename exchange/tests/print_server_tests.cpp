// The print flows and the record view over the demo county's server in-process: what the server
// answers to the client's own requests, as a user of each kind sends them.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "exchange/ExchangePages.h"
#include "exchange/PrintData.h"
#include "exchange/PrintCjdConfigFrm.h"
#include "exchange/PrintTjConfigFrm.h"
#include "exchange/PrintXxkConfigFrm.h"
#include "exchange/RecordTabs.h"
#include "exchange/XsZHQueryDm.h"
#include "exchange/XsZHQueryFrm.h"
#include "core/widgets/CcDBImage.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/office/OfficeUi.h"
#include "platform/office/WordDocument.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportDataSets.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportTemplate.h"
#include "protocol/Exchange.h"
#include "server/core/Store.h"
#include "server/host/ShippedTemplates.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace print_server_tests {

using namespace managetest;

namespace {

class PrintServer : public ManageTest {
protected:
    QList<TPrintRun> runs;
    QList<int> rows; // rows of the first dataset of each run

    void SetUp() override
    {
        ManageTest::SetUp();
        registerExchangePages(Pages());
        SetPrintReportHook([this](const TPrintRun& run) {
            runs << run;
            TClientDataSet* first = run.DataSets.value(0);
            rows << (first && first->Active() ? first->RecordCount() : -1);
        });
    }
    void TearDown() override
    {
        SetPrintReportHook({});
        ManageTest::TearDown();
    }
    // A student of a class, as the index tree gives him.
    TNaviNode Student(const QString& school, const QString& classKind, const QString& gradePrefix)
    {
        const QList<QVariantList> r = gateway->Db().Rows(
            QStringLiteral("SELECT s.XH, s.XM, s.BJBH, s.NJM, b.BJLXM FROM XS_JBXX s JOIN XX_BJ b ON b.BJBH = s.BJBH "
                           "WHERE s.XXDM = ? AND b.BJLXM LIKE ? AND s.NJM LIKE ? AND s.XSZT = '01' ORDER BY s.XH LIMIT 1"),
            {school, classKind, gradePrefix + QLatin1Char('%')});
        TNaviNode n = SchoolNode();
        n.Level1Code = school;
        n.Level = 3;
        n.Level2Code = r.value(0).value(2).toString();
        n.Level2Name = n.Level2Code;
        n.Level3Code = r.value(0).value(0).toString();
        n.Level3Name = r.value(0).value(1).toString();
        n.GradeCode = r.value(0).value(3).toString();
        n.ClassKindCode = r.value(0).value(4).toString();
        return n;
    }
};

// The record view over the server: a general senior student shows the six senior tabs and no
// compulsory-education card; a primary student neither tab; every tab loads without a failure.
TEST_F(PrintServer, RecordViewTabsByClass)
{
    SignIn(server::demo::kBureauAdmin);
    OpenFunction({QStringLiteral("TXsZHQueryForm")}, U("学生综合查询"));
    auto* page = Page<TXsZHQueryForm>(0);
    const TNaviNode senior = Student(QString::fromLatin1(server::demo::kSchool3), QStringLiteral("0%"), QStringLiteral("3"));
    ASSERT_FALSE(senior.Level3Code.isEmpty());
    ChooseNode(senior);
    for (int i = TXsZHQueryForm::SeniorTabFirst; i < TXsZHQueryDataModule::TabCount; ++i) {
        EXPECT_TRUE(page->pgcInfo->isTabVisible(i)) << i;
        page->pgcInfo->setCurrentIndex(i);
        EXPECT_TRUE(page->DataModule()->TabData(i).Active()) << i;
    }
    for (int i = 0; i < TXsZHQueryForm::SeniorTabFirst; ++i) {
        page->pgcInfo->setCurrentIndex(i);
        EXPECT_TRUE(page->DataModule()->TabData(i).Active()) << i;
    }
    EXPECT_TRUE(page->actXJK->isEnabled());
    EXPECT_FALSE(page->actYJK->isEnabled());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();

    const TNaviNode primary = Student(QString::fromLatin1(server::demo::kSchool1), QStringLiteral("%"), QStringLiteral("1"));
    ChooseNode(primary);
    EXPECT_FALSE(page->pgcInfo->isTabVisible(TXsZHQueryForm::SeniorTabFirst));
    EXPECT_TRUE(page->actYJK->isEnabled());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// The basic tab shows a student's record in its edits, codes as their texts, with his photo; a
// class node leaves them empty; the edits take no typing.
TEST_F(PrintServer, RecordViewBasicTabEdits)
{
    SignIn(server::demo::kBureauAdmin);
    OpenFunction({QStringLiteral("TXsZHQueryForm")}, U("学生综合查询"));
    auto* page = Page<TXsZHQueryForm>(0);
    // The school's first student, who has a photo.
    const TNaviNode student = Student(QString::fromLatin1(server::demo::kSchool1), QStringLiteral("%"), QStringLiteral("1"));
    ChooseNode(student);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    const QVariantList r = gateway->Db().Rows(QStringLiteral("SELECT s.SFZ, s.XBM, s.MZM, s.JTDZ, s.BJMC, x.XXMC FROM XS_JBXX s "
                                                             "JOIN XX_XX x ON x.XXDM = s.XXDM WHERE s.XH = ?"),
                                              {student.Level3Code})
                               .value(0);
    ASSERT_EQ(r.size(), 6);
    auto text = [page](const char* name) {
        auto* edit = page->RecordTabs.pnlJbxx->findChild<QLineEdit*>(QLatin1String(name));
        return edit ? edit->text() : QStringLiteral("<none>");
    };
    EXPECT_EQ(text("cdbeXM"), student.Level3Name);
    EXPECT_EQ(text("cdbeSFZ"), r[0].toString());
    EXPECT_EQ(text("cdbeXB"), r[1].toString() == QLatin1String("1") ? U("女") : U("男"));
    EXPECT_FALSE(text("cdbeMZ").isEmpty());
    EXPECT_NE(text("cdbeMZ"), r[2].toString());
    EXPECT_EQ(text("cdbeJTDZ"), r[3].toString());
    EXPECT_EQ(text("cdbeBJ"), r[4].toString());
    EXPECT_EQ(text("cdbeXX"), r[5].toString());
    EXPECT_EQ(text("cdbeXSZT"), U("在校"));
    EXPECT_TRUE(text("cdbeCSRQ").contains(QLatin1Char('/')));
    EXPECT_FALSE(page->RecordTabs.dbiZP->Picture().isNull());

    // Typing changes nothing, and every edit has the read-only colour.
    auto* xm = page->RecordTabs.pnlJbxx->findChild<TCcDBEdit*>(QStringLiteral("cdbeXM"));
    QTest::keyClicks(xm, QStringLiteral("x"));
    TClientDataSet& basic = page->DataModule()->TabData(TRecordTabs::TabMain);
    EXPECT_EQ(basic.State(), dsBrowse);
    EXPECT_EQ(basic.FieldByName(QStringLiteral("XM"))->AsString(), student.Level3Name);
    EXPECT_EQ(xm->text(), student.Level3Name);
    for (TCcDBEdit* e : page->RecordTabs.pnlJbxx->findChildren<TCcDBEdit*>()) {
        EXPECT_TRUE(e->ReadOnly()) << e->objectName().toStdString();
        EXPECT_EQ(e->palette().color(QPalette::Base), BtnFaceColor()) << e->objectName().toStdString();
    }

    TNaviNode classNode = student;
    classNode.Level = 2;
    ChooseNode(classNode);
    EXPECT_EQ(text("cdbeXM"), QString());
    EXPECT_EQ(text("cdbeXB"), QString());
    EXPECT_TRUE(page->RecordTabs.dbiZP->Picture().isNull());
}

// Each tab's grid (the basic tab has edits) shows the server's columns with every code lookup in
// its place beside the code it resolves ("^" the first column), titled in words.
TEST_F(PrintServer, RecordViewLookupsInPlace)
{
    SignIn(server::demo::kBureauAdmin);
    OpenFunction({QStringLiteral("TXsZHQueryForm")}, U("学生综合查询"));
    auto* page = Page<TXsZHQueryForm>(0);
    ChooseNode(Student(QString::fromLatin1(server::demo::kSchool3), QStringLiteral("0%"), QStringLiteral("3")));
    const int history = -1;
    const struct {
        int Tab;
        const char* Run;
    } runs[] = {
        {history, "^ NJLook NJM XN"},
        {1, "^ NJLook NJM XN"},
        {1, "YDM YDLook NR"},
        {2, "^ NJLook NJM"},
        {2, "JLNRSM JLJBLook JLJBM JSMCSM JLLXLook JLLXM JLRQ"},
        {3, "^ NJLook NJM"},
        {3, "KSLXM KSLXLook XKSM"},
        {3, "QTPJ CJLXLook CJLXM BZ"},
        {4, "^ NJLook NJM"},
        {5, "^ XDM XDLook XN XSZTM XSZTLook BYZSH"},
        {6, "^ NJLook NJM"},
        {7, "^ NJM NJLook XN"},
        {8, "^ NJLook NJM"},
        {9, "XH NJM NJLook XN"},
        {10, "BS NJM NJLook XNDF"},
        {11, "^ NJLook NJM"},
        {12, "^ NJLook NJM"},
        {13, "^ NJM NJLook XN"},
        {14, "^ NJM NJLook XN XQ PJFLGZM PJFLGZLook JFDJSM"},
        {15, "^ NJM NJLook XN"},
        {16, "^ NJM NJLook XH"},
        {17, "^ NJLook NJM"},
        {18, "^ XH KH"},
    };
    auto columns = [](TDBGridEh* grid) {
        QStringList names{QStringLiteral("^")};
        for (int c = 0; c < grid->ColumnCount(); ++c)
            names << grid->Column(c)->FieldName;
        return names.join(QLatin1Char(' ')) + QLatin1Char(' ');
    };
    for (int i = 0; i < TXsZHQueryDataModule::TabCount; ++i)
        page->pgcInfo->setCurrentIndex(i);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    for (const auto& r : runs) {
        TDBGridEh* grid = r.Tab == history ? page->RecordTabs.dbgXXJL : page->RecordTabs.Grids[r.Tab];
        EXPECT_TRUE(columns(grid).contains(QLatin1String(r.Run) + QLatin1Char(' ')))
            << r.Tab << ": " << columns(grid).toStdString();
    }
    const struct {
        int Tab;
        const char* Field;
        const char* Caption;
    } captions[] = {
        {1, "NJLook", "年级"},       {1, "YDLook", "变更类型"},    {2, "JLJBLook", "奖励级别"},
        {3, "CJLXLook", "成绩类型"}, {5, "XDLook", "学段"},        {14, "PJFLGZLook", "评价项目"},
        // The data columns carry titles too.
        {2, "JLNRSM", "奖励内容"},   {10, "M50_FZ", "50米跑分值"}, {11, "SJ", "事假"},
    };
    for (const auto& c : captions) {
        TDBGridEh* grid = page->RecordTabs.Grids[c.Tab];
        EXPECT_EQ(grid->Model()->ColumnCaption(grid->Model()->ColumnOfField(QLatin1String(c.Field))), U(c.Caption)) << c.Field;
    }
}

// "学籍卡打印" of the record view, as its user prints a student's card: the laid-out card's 户籍地址
// is the whole household address, county, township and community, not the community alone.
TEST_F(PrintServer, TheRecordCardPrintsTheWholeHouseholdAddress)
{
    OpenFunction({QStringLiteral("TXsZHQueryForm")}, U("学生综合查询"));
    auto* page = Page<TXsZHQueryForm>(0);
    const TNaviNode student = Student(kSchool, QStringLiteral("%"), QStringLiteral("1"));
    gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX SET HKSXM = ?, XZSM = ?, HKSZDSM = ? WHERE XH = ?"),
                       {QString::fromLatin1(server::demo::kCounty), U("南湖街道"), U("湖滨社区"), student.Level3Code});
    const QString county =
        gateway->Db().Scalar(QStringLiteral("SELECT SXSM FROM MB_SX WHERE SXM = ?"), {QString::fromLatin1(server::demo::kCounty)}).toString();
    ASSERT_FALSE(county.isEmpty());
    ChooseNode(student);
    ASSERT_TRUE(page->actXJK->isEnabled());

    UiSeams::SetModalHook([](QDialog& d) {
        if (auto* dialog = dynamic_cast<TPrintTjConfigForm*>(&d)) {
            d.show();
            dialog->actOkExecute();
            d.hide();
        }
        return int(QDialog::Rejected);
    });
    QStringList texts;
    SetPrintReportHook([&texts](const TPrintRun& run) {
        TReportDataSets data;
        data.Assign(run.DataSets);
        const TReportTemplate card =
            TReportTemplate::LoadFromFile(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../resources/report/fr3/") + run.TemplateName);
        TReportEngine engine(card, data);
        TPreparedReport prepared;
        engine.Prepare(prepared);
        for (const TPreparedPage& p : prepared.Pages)
            for (const TPreparedObject& o : p.Objects)
                texts << o.Text;
    });
    page->actXJK->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    const qsizetype label = texts.indexOf(U("户籍地址"));
    ASSERT_GE(label, 0) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.value(label + 1).toStdString(), (county + U("南湖街道湖滨社区")).toStdString());
}

// The print procedures accept the client's arrays as a school administrator sends them: every
// kind of the school's student prints rows.
TEST_F(PrintServer, EveryPrintOfAStudentPrintsHisRows)
{
    const TNaviNode s = Student(kSchool, QStringLiteral("%"), QStringLiteral("1"));
    TClientDataSet sel;
    sel.FieldDefs().Add(QStringLiteral("SELECT"), ftInteger);
    for (const char* f : {"XH", "XM", "BJBH", "NJM"})
        sel.FieldDefs().Add(QLatin1String(f), ftString, 30);
    sel.CreateDataSet();
    sel.Append();
    sel.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
    sel.FieldByName(QStringLiteral("XH"))->SetAsString(s.Level3Code);
    sel.FieldByName(QStringLiteral("XM"))->SetAsString(s.Level3Name);
    sel.FieldByName(QStringLiteral("BJBH"))->SetAsString(s.Level2Code);
    sel.FieldByName(QStringLiteral("NJM"))->SetAsString(s.GradeCode);
    sel.Post();
    const QString no = U("否");
    for (int kind : {0, 1, 7}) {
        PrintStudentCard(sel, kind, QStringLiteral("%"), no, kSchool, kSchoolName, s.GradeCode, kYear, kTerm, no, no, no);
        EXPECT_EQ(rows.last(), 1) << kind;
    }
    PrintStudentDocument(sel, 2, no, no, kSchool, kSchoolName, s.GradeCode, kYear, kTerm, no, no, no, QStringLiteral("1"));
    EXPECT_EQ(rows.last(), 1);
    PrintTztjDocument(sel, 3, no, no, kSchool, kSchoolName, s.GradeCode, kYear, kTerm, no, no, no, QStringLiteral("1"));
    EXPECT_EQ(rows.last(), 1);
    PrintClassRoster(23, no, kSchool, s.GradeCode, kYear, kTerm, s.Level2Code, s.Level2Name, no);
    EXPECT_GT(rows.last(), 1);
    for (const TPrintRun& r : runs)
        EXPECT_TRUE(r.TemplateName.endsWith(QLatin1String(".fr3"))) << r.TemplateName.toStdString();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// Search texts reach the server as values: a quote finds nobody instead of failing, and the
// text that would widen a spliced condition matches nobody either; another school's class is
// refused to a school user.
TEST_F(PrintServer, PrintSelectTextsAndScope)
{
    for (const char* text : {"O'Brien", "x' OR '1'='1"}) {
        SCOPED_TRACE(text);
        TPrintXxkConfigForm form(nullptr, 0, U("学生信息卡"), kSchool, QStringLiteral("%"), QStringLiteral("%"), 20,
                                 QString(), QString(), QString(), QString(), QString());
        form.FormShow();
        form.pgcConfig->setCurrentWidget(form.tabLX);
        form.rabXM->click();
        form.edtXM->setText(U(text));
        try {
            form.actQueryExecute();
            ADD_FAILURE() << "found someone";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), U("无法获得要打印的学生信息，可能学生不存在或您没有权限！"));
        }
    }
    TPrintXxkConfigForm form(nullptr, 0, U("学生信息卡"), kSchool, QStringLiteral("%"), QStringLiteral("%"), 20,
                             QString(), QString(), QString(), QString(), QString());
    TClientDataSet answer;
    EXPECT_THROW(form.OpenPrintSelect(11, QString::fromLatin1(server::demo::kSchool2), QString(), answer), AppError);
}

// Opened for no school, the dialog offers a central-school administrator his schools only; the
// school and class picks show their columns by title and the school type as its text.
TEST_F(PrintServer, SchoolAndClassPicksOfACentralSchool)
{
    SignIn(server::demo::kCentralSchoolAdmin);
    TPrintXxkConfigForm form(nullptr, 1, U("学生基本信息"), QString(), QStringLiteral("%"), QStringLiteral("%"), 20,
                             QString(), QString(), QString(), QString(), QString());
    form.FormShow();
    QStringList schools, shown;
    for (form.cdsXX.First(); !form.cdsXX.Eof(); form.cdsXX.Next())
        schools << form.cdsXX.FieldByName(QStringLiteral("XXDM"))->AsString();
    const QStringList own = {QString::fromLatin1(server::demo::kSchool1), QString::fromLatin1(server::demo::kSchool4),
                             QString::fromLatin1(server::demo::kSchool5)};
    EXPECT_EQ(schools, own);
    EXPECT_TRUE(form.actSelectXX->isEnabled());
    for (int i = 0; i < form.cdsXX.FieldCount(); ++i)
        if (form.cdsXX.Fields(i)->Visible())
            shown << form.cdsXX.Fields(i)->DisplayLabel();
    EXPECT_EQ(shown, (QStringList{U("学校代码"), U("学校名称"), U("学校类型")}));
    form.cdsXX.First();
    EXPECT_FALSE(form.cdsXX.FieldByName(QStringLiteral("XXLXLook"))->AsString().isEmpty());

    form.OpenPrintSelect(2, QString::fromLatin1(server::demo::kSchool1), QString(), form.cdsBJ);
    EXPECT_EQ(form.cdsBJ.FieldByName(QStringLiteral("BJMC"))->DisplayLabel(), U("班级名称"));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// The server names the template; the client brings it from the server's folder into its cache.
TEST_F(PrintServer, TemplatesComeFromTheServersFolder)
{
    // The templates the demo server carries, in this server's file area.
    server::WriteShippedTemplates(dir.filePath(QStringLiteral("server_files")));
    bool design = false, pivot = false;
    QString name;
    GetPrintTemplate(1, {kSchool, QStringLiteral("11"), QStringLiteral("1"), kYear, kTerm, QStringLiteral("%"),
                         QStringLiteral("%"), QStringLiteral("%"), QStringLiteral("%"), U("否"), U("否")},
                     design, pivot, name);
    const QString file = FetchReportTemplate(name);
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(file.startsWith(ClientFolder(SysInfo.AppId))) << file.toStdString();
}

// Every status-change document prints on the demo server, blank and for a student: the blank form
// has lines to write on where the markers stand and a file of its own, the filled one holds the
// student's name and identity number in each copy, a certificate its number in both, and no
// placeholder is left in either.
TEST_F(PrintServer, EveryStatusChangeDocumentPrintsBlankAndFilled)
{
    server::WriteShippedTemplates(dir.filePath(QStringLiteral("server_files")));
    QStringList opened;
    TOfficeUi office;
    office.GetSystemFile = [](const QString& serverPath, const QString& name, const QString& local) {
        MBDataModule->GetSystemFile(serverPath, name, local);
    };
    office.OpenServerProc = [](const QString&, const QVariantList& params) {
        return RemoteServerDataModule->OpenServerProc(protocol::pub_open_print_yd::Proc, params, SysInfo.AppId, QString());
    };
    office.SessionValues = [] { return QStringList{SysInfo.UserType, SysInfo.UserId, SysInfo.SXM, SysInfo.XN}; };
    office.CodeToText = [](const QString& code, const QString& key, const QString& value, const QString& textField) {
        QString text;
        MBDataModule->CodeToText(code, key, text, textField, value);
        return text;
    };
    office.OpenDocument = [&opened](const QString& file) {
        opened << file;
        return true;
    };
    TOfficeUi::Set(office);
    struct Restore {
        ~Restore() { TOfficeUi::Set(TOfficeUi::Defaults()); }
    } restore;

    const TNaviNode s = Student(kSchool, QStringLiteral("%"), QStringLiteral("1"));
    const QString sfz = gateway->Db().Scalar(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {s.Level3Code}).toString();
    ASSERT_FALSE(sfz.isEmpty());
    TClientDataSet row;
    for (const char* f : {"XH", "XM", "YBJ", "ZXYY", "GUID_ID", "LRRQ", "SFZ", "NJM", "XQ", "XN", "ID", "TXYYSM", "XXYYSM"})
        row.FieldDefs().Add(QLatin1String(f), ftString, 40);
    row.CreateDataSet();
    row.Append();
    const QStringList values{s.Level3Code, s.Level3Name, s.Level2Name, U("随父母迁居"), QStringLiteral("G-1"),
                             QStringLiteral("2024/03/05"), sfz, s.GradeCode, kTerm, kYear, QStringLiteral("15"),
                             U("家庭原因"), U("患病")};
    for (int i = 0; i < values.size(); ++i)
        row.Fields(i)->SetAsString(values[i]);
    row.Post();

    const struct {
        int Kind;
        const char* Title;
        const char* Number; // a certificate's number, in both copies
    } cases[] = {{9, "学生休学审批表", ""}, {10, "学生退学审批表", ""}, {11, "学生转学审批表（县内）", ""}, {12, "学生转学审批表（县区外）", ""}, {13, "肄业证书", "T-2024-15"}, {14, "休学证书", "X-2024-15"}, {15, "转学证书", "Z-2024-15"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        opened.clear();
        PrintYdDocument(nullptr, c.Kind, QStringLiteral("%"), kSchool, kSchoolName, s.GradeCode, kYear, kTerm, U("否"),
                        U("是"), QString());
        ASSERT_EQ(opened.size(), 1);
        TWordDocument blank;
        blank.Open(opened[0]);
        const QString blankFile = opened[0];
        EXPECT_TRUE(blank.Text().startsWith(U(c.Title))) << blank.Text().left(40).toStdString();
        // Lines to write on where the data would stand, never the markers themselves.
        EXPECT_FALSE(blank.Text().contains(QRegularExpression(QStringLiteral("#[a-z0-9]+#")))) << blank.Text().toStdString();
        EXPECT_TRUE(blank.Text().contains(U("姓名")) || blank.Text().contains(U("学生____"))) << blank.Text().toStdString();
        if (c.Kind >= 13) {
            EXPECT_TRUE(blank.Text().contains(U("于______年____月在我校____________________就读"))) << blank.Text().toStdString();
        }

        opened.clear();
        PrintYdDocument(&row, c.Kind, U("否"), kSchool, kSchoolName, s.GradeCode, kYear, kTerm, U("否"), U("否"),
                        U("第二中学"));
        ASSERT_EQ(opened.size(), 1);
        // Both stay, open side by side: the filled print does not replace the blank one.
        EXPECT_NE(opened[0], blankFile);
        EXPECT_TRUE(QFileInfo(blankFile).fileName().contains(U("空表"))) << blankFile.toStdString();
        TWordDocument blankAgain;
        blankAgain.Open(blankFile);
        EXPECT_EQ(blankAgain.Text(), blank.Text());
        TWordDocument filled;
        filled.Open(opened[0]);
        // TEQA_OFFICE_OUT keeps the filled documents for a look in a word processor.
        if (!qEnvironmentVariableIsEmpty("TEQA_OFFICE_OUT"))
            QFile::copy(opened[0], qEnvironmentVariable("TEQA_OFFICE_OUT") + QLatin1Char('/') + QFileInfo(opened[0]).fileName());
        const QString text = filled.Text();
        const QString number = QString::fromUtf8(c.Number);
        const int copies = number.isEmpty() ? 1 : 2;
        EXPECT_GE(text.count(s.Level3Name), copies) << text.toStdString();
        EXPECT_GE(text.count(sfz), copies);
        if (!number.isEmpty()) {
            EXPECT_EQ(text.count(number), 2);
        }
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("#[a-z0-9]+#")))) << text.toStdString();
        if (c.Kind == 11 || c.Kind == 12 || c.Kind == 15) {
            EXPECT_TRUE(text.contains(U("第二中学")));
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// The report card's term list runs from the last grade of the code table back to the first,
// each grade's second term before its first; nothing is chosen at start.
TEST_F(PrintServer, ReportCardTermListRunsFromTheLastGradeBack)
{
    TPrintCjdConfigForm form(nullptr, 4, U("成绩单"), kSchool, QStringLiteral("%"), U("否"), 20, QString(),
                             QString(), QString(), QString(), QString());
    form.FillGradeTermCombo(form.cobXN);
    const QList<QVariantList> grades = gateway->Db().Rows(QStringLiteral("SELECT NJM, NJSM FROM MB_NJ ORDER BY NJM"));
    ASSERT_FALSE(grades.isEmpty());
    ASSERT_EQ(form.cobXN->count(), 2 * grades.size());
    const QString lastCode = grades.last().value(0).toString(), lastName = grades.last().value(1).toString();
    EXPECT_EQ(form.cobXN->itemText(0), lastName + U("下"));
    EXPECT_EQ(form.cobXN->itemData(0).toString(), lastCode + U("下"));
    EXPECT_EQ(form.cobXN->itemText(1), lastName + U("上"));
    EXPECT_EQ(form.cobXN->itemText(form.cobXN->count() - 1), grades.first().value(1).toString() + U("上"));
    EXPECT_EQ(form.cobXN->currentIndex(), -1);
}

} // namespace

} // namespace print_server_tests
