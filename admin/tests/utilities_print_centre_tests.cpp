// The utilities' term-data copy and the print centre on the client: the terms they name, the copy
// of a school into a local file that opens without the server (again after an interruption, each
// row once), and the print centre's links with the roster's choice of a grade and a term.
#include "admin/tests/admin_fixture.h"

#include "shell/LinkSelectFrm.h"
#include "admin/PrtXsmcFrm.h"
#include "admin/SysCopyMFrm.h"
#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "core/widgets/CcUi.h"
#include "exchange/PrintData.h"
#include "exchange/PrtYdFrm.h"
#include "localdb/AdoDm.h"
#include "platform/dataset/AppError.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/admin/Admin.h"
#include "server/procedures/admin/AdminCopy.h"
#include "server/procedures/Procedures.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

namespace utilities_print_centre_tests {

using namespace managetest;

namespace {

TEST(CopyTerms, PerTermTablesAndPastTermsRunDownToTheFirstTerms)
{
    // From the current term back: each earlier term's table, none before 2004/2005 上.
    const struct {
        const char* XN;
        const char* XQ;
        QStringList Tables;
    } cases[] = {{"2008/2009", "下", {"XS_JBXX_20081", "XS_JBXX_20072", "XS_JBXX_20071", "XS_JBXX_20062", "XS_JBXX_20061",
                                      "XS_JBXX_20052", "XS_JBXX_20051", "XS_JBXX_20042", "XS_JBXX_20041"}},
                 {"2005/2006", "上", {"XS_JBXX_20042", "XS_JBXX_20041"}},
                 {"2004/2005", "下", {"XS_JBXX_20041"}},
                 {"2004/2005", "上", {}}};
    for (const auto& c : cases) {
        // These are copies that each call moves back by one term; the loop relies on that to
        // advance. From 2005/2006 上 the first call gives 2004/2005 下, table XS_JBXX_20042, the
        // second gives XS_JBXX_20041, and the third an empty name that ends the loop. The suffix
        // is the year's first half followed by 1 for 上 or 2 for 下.
        QString xn = QString::fromUtf8(c.XN), xq = QString::fromUtf8(c.XQ);
        QStringList tables;
        for (QString t = PreviousTermTableName(QStringLiteral("XS_JBXX"), xn, xq); !t.isEmpty();
             t = PreviousTermTableName(QStringLiteral("XS_JBXX"), xn, xq))
            tables << t;
        EXPECT_EQ(tables, c.Tables) << c.XN << c.XQ;
    }

    const auto shown = [](const char* xn, const char* xq) {
        QStringList texts;
        // Joins the text shown and the value behind it, so one comparison covers both.
        for (const auto& [text, value] : PastTerms(QString::fromUtf8(xn), QString::fromUtf8(xq)))
            texts << text + QLatin1Char('=') + value;
        return texts;
    };
    const QStringList fromFirst = shown("2008/2009", "上");
    // Five school years, 2007/2008 down to 2003/2004, with two terms each. Unlike the tables
    // above, the list goes back past 2004/2005.
    ASSERT_EQ(fromFirst.size(), 10);
    EXPECT_EQ(fromFirst.first(), QStringLiteral("2007/2008学年下=2007/2008下"));
    EXPECT_EQ(fromFirst[1], QStringLiteral("2007/2008学年上=2007/2008上"));
    EXPECT_EQ(fromFirst.last(), QStringLiteral("2003/2004学年上=2003/2004上"));
    const QStringList fromSecond = shown("2008/2009", "下");
    // In the second term the year's own first term comes before the same ten. Its text is worded
    // differently, but its value keeps the common form of year plus term.
    EXPECT_EQ(fromSecond.first(), QStringLiteral("2008/2009年上学期=2008/2009上"));
    EXPECT_EQ(fromSecond.mid(1), fromFirst);

    // 50 is the lower bound and also the fallback for text that is no number: 20 is raised to 50,
    // while 51 and 200 stay.
    for (const auto& [setting, size] : QList<std::pair<QString, int>>{{"20", 50}, {"200", 200}, {"abc", 50}, {"", 50}, {"51", 51}})
        EXPECT_EQ(PageSizeOf(setting), size) << setting.toStdString();
    // The slash in the school year becomes a hyphen, since it would otherwise split the folder
    // name into two path levels.
    EXPECT_EQ(BackupFolderName(QStringLiteral("/bak"), QStringLiteral("2008/2009"), QStringLiteral("下"), QStringLiteral("实验小学")),
              QStringLiteral("/bak/2008-2009下实验小学学籍备份"));
    // The lower-case name shows that the match does not depend on upper case.
    EXPECT_TRUE(IsPhotoTable(QStringLiteral("xs_jbxx_zp")));
    EXPECT_FALSE(IsPhotoTable(QStringLiteral("XS_JBXX")));
}

class CopyTest : public AdminTest {
protected:
    // The copy goes into a directory of its own, apart from the one that holds the server's files,
    // and is removed with the fixture.
    QTemporaryDir target;

    void SetUp() override
    {
        AdminTest::SetUp();
        AdoDataModule = new TAdoDataModule();
        // Puts the template on the server's side, where the form's download step finds it. Without
        // it a copy could not get past the check for the local program.
        server::procs::admin::WriteCopyTemplate(dir.filePath(QStringLiteral("server_files")), server::ServerSchema());
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp. The global pointer is cleared so that no later
        // test finds a deleted module.
        delete AdoDataModule;
        AdoDataModule = nullptr;
        AdminTest::TearDown();
    }
    // The query must have exactly one placeholder, which receives the school's code.
    int ServerCount(const QString& sql) { return gateway->Db().Scalar(sql, {SchoolInfo.XXDM}).toInt(); }
};

TEST_F(CopyTest, ASchoolIsCopiedOnceAndOpensWithoutTheServer)
{
    TSysCopyManForm form;
    // Called by hand because the form is never shown here; the school's code is expected to be set
    // afterwards.
    form.FormShow();
    EXPECT_EQ(form.SchoolCode, QLatin1String(server::demo::kSchool1)) << "the school's own administrator copies only his school";
    EXPECT_FALSE(form.actSelectXX->isEnabled());
    form.ChoosePath(target.path());
    ASSERT_FALSE(QFile::exists(form.LocalProgram()));
    try {
        form.actOkExecute();
        // Reached only if the copy did not throw; the catch below then checks the wording of the
        // refusal too.
        ADD_FAILURE() << "copied without the template";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("模版文件不存在！请确认已从服务器上下载模版文件到指定路径"));
    }
    form.actDownExecute();
    ASSERT_TRUE(QFile::exists(form.LocalProgram()));
    EXPECT_TRUE(QFileInfo(form.LocalProgram()).isExecutable());

    answers = {QMessageBox::Yes};
    form.actOkExecute();
    const QString file = TAdoDataModule::LocalDatabaseFile(form.BackupFolder);
    // Opens the file for one query and closes it on return, so the test holds no connection to it
    // while the form copies again.
    const auto localCount = [&](const QString& sql) {
        std::unique_ptr<server::Store> local = server::Store::Open(file, server::ServerSchema());
        return local->Scalar(sql, {SchoolInfo.XXDM}).toInt();
    };
    const QString students = QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ?");
    ASSERT_GT(ServerCount(students), 0);
    EXPECT_EQ(localCount(students), ServerCount(students));
    // Awards are assigned to the school through their students' numbers, so this also shows that
    // rows tied to it indirectly came along.
    const QString awards = QStringLiteral("SELECT COUNT(*) FROM XS_JL j WHERE j.XH IN (SELECT XH FROM XS_JBXX WHERE XXDM = ?)");
    EXPECT_EQ(localCount(awards), ServerCount(awards));
    // Finds users who carry a password hash or belong to another school; the copy may contain
    // neither. COALESCE makes a null hash count as empty.
    EXPECT_EQ(localCount(QStringLiteral("SELECT COUNT(*) FROM SYS_USER WHERE COALESCE(USER_PWD_HASH, '') <> '' OR XXDM <> ?")), 0);
    for (form.cdsError.First(); !form.cdsError.Eof(); form.cdsError.Next())
        EXPECT_EQ(FieldText(form.cdsError, "MoveError"), QStringLiteral("已完成")) << FieldText(form.cdsError, "TableName").toStdString();

    // Stopped within the students: the run after it copies them again from the start, each once,
    // and passes over the tables already done.
    {
        // Recreates an interruption: the table is marked as unfinished and loses its five highest
        // student numbers, while the others stay. A run that merely added rows would meet those
        // again. The block closes the store before the form uses the file.
        std::unique_ptr<server::Store> local = server::Store::Open(file, server::ServerSchema());
        local->Exec(QStringLiteral("UPDATE SYS_COPY_TABLE SET SFOK = '否' WHERE TableName = 'XS_JBXX'"));
        local->Exec(QStringLiteral("DELETE FROM XS_JBXX WHERE XH IN (SELECT XH FROM XS_JBXX ORDER BY XH DESC LIMIT 5)"));
    }
    answers = {QMessageBox::Yes};
    form.actOkExecute();
    // Equal counts mean that the five missing students are back and the ones left over were not
    // doubled.
    EXPECT_EQ(localCount(students), ServerCount(students));
    form.cdsError.Locate(QStringLiteral("TableName"), QStringLiteral("XS_JBXX"));
    // The count goes on through the table's earlier terms.
    EXPECT_GE(form.cdsError.FieldByName(QStringLiteral("SucCount"))->AsInteger(), ServerCount(students));
    form.cdsError.Locate(QStringLiteral("TableName"), QStringLiteral("XX_XX"));
    EXPECT_TRUE(form.cdsError.FieldByName(QStringLiteral("SucCount"))->IsNull()) << "a table done before is not copied again";

    // The copy opens as the school's administrator, without a password, and lists its students.
    TLocalCopyLogin copy = OpenLocalCopy(form.BackupFolder);
    TServerTarget where;
    const QStringList items = copy.Gateway->ServerLogin(where, QStringLiteral("2"), copy.UserName, copy.PasswordDigest, QString());
    EXPECT_TRUE(items.contains(QLatin1String(server::demo::kSchool1))) << items.join(',').toStdString();
    EXPECT_EQ(copy.Gateway->Db().Scalar(students, {SchoolInfo.XXDM}).toInt(), ServerCount(students));
    // ... under its county's bureau, the root of its index trees, in the term it holds.
    const QString bureau = QStringLiteral("SELECT JYJMC FROM JYJ_JBXX WHERE SXM = ?");
    // With an empty code both lookups could find nothing and still compare as equal. This check
    // and the one for null below keep the comparison from passing that way.
    ASSERT_FALSE(SysInfo.SXM.isEmpty());
    EXPECT_EQ(copy.Gateway->Db().Scalar(bureau, {SysInfo.SXM}).toString(), gateway->Db().Scalar(bureau, {SysInfo.SXM}).toString());
    EXPECT_FALSE(copy.Gateway->Db().Scalar(bureau, {SysInfo.SXM}).isNull());
    const QString term = QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?");
    EXPECT_EQ(copy.Gateway->Db().Scalar(term, {QStringLiteral("DQXN")}).toString(), SysInfo.XN);
    EXPECT_EQ(copy.Gateway->Db().Scalar(term, {QStringLiteral("DQXQ")}).toString(), SysInfo.XQ);
}

TEST_F(CopyTest, TheUtilitiesOpenTheCopyAndTheToolsOfTheSchool)
{
    OpenFunction({QStringLiteral("TSysUtilSelectForm")}, QStringLiteral("系统实用工具"), 882);
    auto* page = Page<TLinkSelectForm>(0);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->Link("lblSJLR")->isEnabled());
    ASSERT_TRUE(page->Link("lblBack")->isVisible());
    QStringList shown;
    // Notes the title of whatever dialog opens and cancels it, so no copy is started.
    drive = [&](QDialog& d) {
        shown << d.windowTitle();
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(page->Link("lblBack"), Qt::LeftButton);
    // This link is disabled, so the click must open nothing; the list of titles then holds just
    // the dialog of the first link.
    QTest::mouseClick(page->Link("lblSJLR"), Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{QStringLiteral("学校当前学期数据备份")});
}

class PrintCentreTest : public AdminTest {
protected:
    QList<TPrintRun> runs;
    void SetUp() override
    {
        AdminTest::SetUp();
        // Collects the print runs for the tests to count. The hook refers to the fixture, so
        // TearDown removes it before the fixture goes.
        SetPrintReportHook([this](const TPrintRun& r) { runs << r; });
    }
    void TearDown() override
    {
        SetPrintReportHook({});
        AdminTest::TearDown();
    }
};

TEST_F(PrintCentreTest, TheRosterPrintsOneGradeOfTheCurrentOrAnEarlierTerm)
{
    // The rollover keeps an earlier term's grades and roll in tables of their own.
    gateway->Db().Exec(QStringLiteral("CREATE TABLE XX_NJ_20222 AS SELECT * FROM XX_NJ"));
    // The suffix 20222 stands for 2022/2023 下. No tables are made for 2021/2022 上, and the last
    // choice in the dialog depends on their absence.
    gateway->Db().Exec(QStringLiteral("CREATE TABLE XS_JBXX_20222 AS SELECT * FROM XS_JBXX"));

    QStringList refusals;
    // Refusals raised inside the dialog's actions arrive here in order. The hook refers to a local
    // list and is therefore cleared at the end of the test.
    CcUi::SetExceptionHook([&](const QString& message, bool) { refusals << message; });
    OpenFunction({QStringLiteral("TPrintSelectForm")}, QStringLiteral("打印中心"), 902);
    auto* page = Page<TLinkSelectForm>(0);
    drive = [&](QDialog& d) {
        // The driver serves any dialog the page opens; one that is not the roster's is simply
        // cancelled.
        auto* roster = qobject_cast<TPrintXsmcConfigForm*>(&d);
        if (!roster)
            return int(QDialog::Rejected);
        EXPECT_EQ(roster->windowTitle(), QStringLiteral("新生名册打印选择"));
        EXPECT_TRUE(roster->rabCurr->isChecked());
        EXPECT_FALSE(roster->cobXNXQ->isEnabled());
        EXPECT_GT(roster->cdsNJ.RecordCount(), 1);
        // The first attempt has no grade marked and the second has all of them, so both are
        // refused. The second needs more than one grade in the list, which is checked just above.
        roster->actOk->trigger();
        roster->actAll->trigger();
        roster->actOk->trigger();

        roster->rabHis->setChecked(true);
        EXPECT_FALSE(roster->cdsNJ.Active()) << "no earlier term chosen yet";
        EXPECT_FALSE(roster->actOk->isEnabled());
        roster->cobXNXQ->setCurrentIndex(roster->cobXNXQ->findData(QStringLiteral("2022/2023下")));
        // Qt emits activated only for a user's choice and not for setCurrentIndex, so the signal
        // is sent by hand to make the form load the term's grades.
        emit roster->cobXNXQ->activated(roster->cobXNXQ->currentIndex());
        // The value 2022/2023下 is split into the year and the term, its final character.
        EXPECT_EQ(roster->ChosenXN(), QStringLiteral("2022/2023"));
        EXPECT_EQ(roster->ChosenXQ(), QStringLiteral("下"));
        EXPECT_FALSE(roster->cdsNJ.IsEmpty()) << "the term's grades";
        // Marks exactly one grade, which makes the next confirmation the only one that prints.
        roster->cdsNJ.First();
        roster->cdsNJ.Edit();
        roster->cdsNJ.FieldByName(QStringLiteral("SELECT"))->SetAsString(QStringLiteral("1"));
        roster->cdsNJ.Post();
        roster->actOk->trigger();

        // This term has no grade table, which brings the third refusal.
        roster->cobXNXQ->setCurrentIndex(roster->cobXNXQ->findData(QStringLiteral("2021/2022上")));
        emit roster->cobXNXQ->activated(roster->cobXNXQ->currentIndex());
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(page->Link("lblxsmc"), Qt::LeftButton);
    EXPECT_EQ(refusals, (QStringList{QStringLiteral("请先选择年级!"), QStringLiteral("只能选择一个年级进行打印!"),
                                      QStringLiteral("无法获得要打印的年级信息！")}));
    // Three refusals and one accepted choice: just a single run may have reached the hook.
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].Kind, 20);

    // The blank status-change forms: nothing when the choice is cancelled.
    runs.clear();
    drive = [](QDialog& d) {
        EXPECT_NE(qobject_cast<TPrintYdConfigForm*>(&d), nullptr);
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(page->Link("lblXJBD"), Qt::LeftButton);
    EXPECT_TRUE(runs.isEmpty());
    CcUi::SetExceptionHook({});
}

TEST(PrintYdKinds, EachFormChoosesItsPrintKind)
{
    TPrintYdConfigForm form;
    // The first button gives 9 and the seventh 15, in step with their positions. The number
    // depends on the button's place in the list, so a changed order would print another form.
    ASSERT_EQ(form.rbKinds.size(), 7);
    EXPECT_EQ(form.ChosenKind(), 9) << "休学审批表 is chosen first";
    form.rbKinds[6]->setChecked(true);
    EXPECT_EQ(form.ChosenKind(), 15);
    EXPECT_EQ(form.rbKinds[6]->text(), QStringLiteral("转学证书"));
}

} // namespace

} // namespace utilities_print_centre_tests
