// The term-data copy on the server: what a request may name (listed tables, their key, a bound
// last key, the caller's schools), the pages that cover a school's rows once, the per-term tables,
// the columns that never leave the server, and the local copy's own ops.
#include "server/tests/ServerTestSupport.h"
#include "server/tests/procs_fixture.h"

#include "protocol/AdminCopy.h"
#include "protocol/Exchange.h"
#include "server/core/DemoData.h"
#include "server/core/LocalProcedureHost.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/admin/Admin.h"
#include "server/procedures/admin/AdminCopy.h"

#include <QDir>
#include <QTemporaryDir>

// Its own namespace: the test files of a binary are compiled together.
namespace term_data_copy_tests {

using namespace server;
using namespace server::test;
using server::procs::No;
using server::procs::Yes;

namespace {

namespace cp = protocol::pub_open_copy_school;
// The tests send their requests to this one procedure; the op in the parameters decides what it
// does.
const QString kCopy = QLatin1String(cp::Proc.Name);
const QString kSchool1 = QLatin1String(demo::kSchool1);
const QString kSchool2 = QLatin1String(demo::kSchool2);

// Args builds a request, Keys reads the keys out of an answer, and PagedKeys chains the two, so
// that the last key of one page starts the next request.
class AdminCopyTest : public ProcsTest {
protected:
    SessionContext School1() { return Session(QLatin1String(demo::kSchool1Admin)); }
    // [op, kind, id, county, school, table, key, last, index, year, term, size]
    static QVariantList Args(const SessionContext& s, int op, const QString& school, const QString& table, const QString& key,
                             const QString& last = QString(), int size = 50)
    {
        // The list runs from the school on in the order given above, and Std supplies what stands
        // before it. The index is fixed at 1, and the year and term are the demo's.
        return Std(s, op, {school, table, key, last, 1, QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), size});
    }
    QStringList Keys(const Answer& a)
    {
        QStringList keys;
        // The key arrives in a _KEY column whatever the key field is called, so one reader serves
        // XH, ID and GUID_ID.
        for (int i = 0; i < a.Count(); ++i)
            keys.append(a.Value(i, QStringLiteral("_KEY")).toString());
        return keys;
    }
    // Every key of the school's rows, asked page by page as the copy tool does.
    QStringList PagedKeys(const SessionContext& s, const QString& table, const QString& key, int size, bool quoted)
    {
        QStringList all;
        // The first page is asked without a last key, each further one with NextPage and the key
        // the page before ended on. A skipped, repeated or misplaced row therefore shows up in the
        // collected list.
        Answer page = Open(s, kCopy, Args(s, cp::FirstPage, kSchool1, table, key, QString(), size));
        // Only an empty page ends the loop, a short one does not: 21 rows in pages of 7 take four
        // requests. An answer that did not move past the last key would keep it running.
        while (page.Count() > 0) {
            all += Keys(page);
            QString last = all.last();
            // A text key travels as a quoted literal with its inner quotes doubled, so 12'x is
            // sent as '12''x'. A numeric key is sent bare.
            if (quoted)
                last = QLatin1Char('\'') + last.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
            page = Open(s, kCopy, Args(s, cp::NextPage, kSchool1, table, key, last, size));
        }
        return all;
    }
};

TEST_F(AdminCopyTest, RequestsNameOnlyListedTablesTheirKeyAndTheCallersSchools)
{
    const SessionContext school = School1();
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    struct Refused {
        SessionContext Caller;
        int Op;
        QString School, Table, Key, Last, Message;
    };
    // XS_JBXX with four digits behind it is no per-term table, and XS_JL is refused even with
    // five, while XS_JBXX with five is accepted by the local copy further down.
    for (const Refused& r : QList<Refused>{
             {school, cp::FirstPage, kSchool1, "XS_JBXX; DROP TABLE XS_JBXX", "XH", "", "数据表不在迁移清单中"},
             {school, cp::Exists, kSchool1, "SYS_CONFIG", "", "", "数据表不在迁移清单中"},
             {school, cp::FirstPage, kSchool1, "XS_JBXX_2023", "XH", "", "数据表不在迁移清单中"},
             {school, cp::FirstPage, kSchool1, "XS_JL_20232", "GUID_ID", "", "数据表不在迁移清单中"},
             {school, cp::FirstPage, kSchool1, "XS_JBXX", "XM", "", "数据表XS_JBXX的关键字段不是XM"},
             {school, cp::FirstPage, kSchool1, "XS_JBXX", "XH); DROP TABLE XS_JBXX; --", "", "数据表XS_JBXX的关键字段不是"},
             {school, cp::FirstPage, kSchool2, "XS_JBXX", "XH", "", "您无权操作其它学校的数据"},
             {school, cp::FirstPage, QLatin1String(server::core::kBureauSchoolCode), "XS_JBXX", "XH", "", "请选择要备份的学校"},
             {user, cp::FirstPage, kSchool1, "XS_JBXX", "XH", "", ""},
             {user, cp::Schools, kSchool1, "", "", "", ""},
             {school, cp::NextPage, kSchool1, "SYS_COPY_TABLE", "ID", "1", "数据表不在迁移清单中"},
             // The local copy's ops do nothing on a record server.
             {school, cp::Prepare, kSchool1, "XS_JBXX", "", "", "这不是学期数据备份的本地数据库"},
             {school, cp::Copied, kSchool1, "XS_JBXX", "", "", "这不是学期数据备份的本地数据库"},
             {school, cp::CopyList, "", "", "", "", "这不是学期数据备份的本地数据库"}}) {
        const QString message = Refusal(r.Caller, kCopy, Args(r.Caller, r.Op, r.School, r.Table, r.Key, r.Last));
        // The message is matched by its beginning, so a row may stop early, as the one with the
        // malformed key does before the key's name.
        EXPECT_TRUE(message.startsWith(r.Message)) << r.Table.toStdString() << ": " << message.toStdString();
    }
    // The table named in the DROP TABLE texts must still have its rows after the refusals.
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")), 0);

    // A last key is a value, bound: quotes in it find the keys after that text, nothing more.
    const Answer after = Open(school, kCopy, Args(school, cp::NextPage, kSchool1, "XS_JBXX", "XH", "'0'' OR ''1''=''1'"));
    // Unquoted, the last key is the text 0' OR '1'='1. The school's student numbers sort after it,
    // so the next page has to equal the first.
    EXPECT_EQ(Keys(after), Keys(Open(school, kCopy, Args(school, cp::FirstPage, kSchool1, "XS_JBXX", "XH"))));
    // Here the text is 9' OR 1=1 --, which sorts behind the student numbers; run as a condition,
    // OR 1=1 would have brought rows back.
    EXPECT_EQ(Open(school, kCopy, Args(school, cp::NextPage, kSchool1, "XS_JBXX", "XH", "'9'' OR 1=1 --'")).Count(), 0);

    // The bureau's administrator copies any school; a school's administrator is offered his own.
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    EXPECT_GT(Open(bureau, kCopy, Args(bureau, cp::FirstPage, kSchool2, "XS_JBXX", "XH")).Count(), 0);
    const Answer offered = Open(school, kCopy, Args(school, cp::Schools, kSchool1, "", ""));
    ASSERT_EQ(offered.Count(), 1);
    EXPECT_EQ(offered.Value(0, QStringLiteral("XXDM")).toString(), kSchool1);
    EXPECT_GT(Open(bureau, kCopy, Args(bureau, cp::Schools, QLatin1String(server::core::kBureauSchoolCode), "", "")).Count(), 3);
}

TEST_F(AdminCopyTest, PagesCoverTheSchoolsRowsOnceInKeyOrder)
{
    const SessionContext school = School1();
    QStringList expected;
    // The expected order comes from one plain query with the same sort, against which the joined
    // pages are held.
    for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ? ORDER BY XH"), {kSchool1}))
        expected.append(r.value(0).toString());
    // With more than 20 rows, pages of 7 have to be continued at least twice.
    ASSERT_GT(expected.size(), 20);
    EXPECT_EQ(PagedKeys(school, QStringLiteral("XS_JBXX"), QStringLiteral("XH"), 7, true), expected);

    // A text key with a quote in it pages on past it.
    const QString quoted = expected[3] + QStringLiteral("'x");
    // The new key extends the fourth one, so it sorts directly behind it and belongs at index 4 of
    // the expected list.
    Db().Exec(QStringLiteral("INSERT INTO XS_JBXX (XH, XXDM, XM) VALUES (?, ?, ?)"), {quoted, kSchool1, QStringLiteral("测试")});
    expected.insert(4, quoted);
    EXPECT_EQ(PagedKeys(school, QStringLiteral("XS_JBXX"), QStringLiteral("XH"), 4, true), expected);

    // At most 1,000 rows a page, however many are asked for.
    const int asked = 5000;
    EXPECT_LE(Open(school, kCopy, Args(school, cp::FirstPage, kSchool1, "XS_JBXX", "XH", QString(), asked)).Count(), 1000);
    // A size of 0 still gives one row. An empty page means the end to a caller that pages like
    // PagedKeys, so a size of 0 must not produce one.
    EXPECT_EQ(Open(school, kCopy, Args(school, cp::FirstPage, kSchool1, "XS_JBXX", "XH", QString(), 0)).Count(), 1);
}

TEST_F(AdminCopyTest, NumericKeysPageByValueAndRefuseText)
{
    const SessionContext school = School1();
    // The awards are keyed by their number: 10 comes after 9, not after 1.
    QStringList expected;
    // An award is tied to its school through the student, so the expected ids need the join with
    // XS_JBXX.
    for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT j.ID FROM XS_JL j JOIN XS_JBXX s ON s.XH = j.XH "
                                                          "WHERE s.XXDM = ? ORDER BY j.ID"),
                                           {kSchool1}))
        expected.append(r.value(0).toString());
    ASSERT_GT(expected.size(), 10);
    EXPECT_EQ(PagedKeys(school, QStringLiteral("XS_JL"), QStringLiteral("ID"), 3, false), expected);
    // The whole last key has to be a number; a leading 1 is not enough.
    EXPECT_TRUE(Refusal(school, kCopy, Args(school, cp::NextPage, kSchool1, "XS_JL", "ID", "1 OR 1=1")).startsWith("上一页的关键字不是数字"));
}

TEST_F(AdminCopyTest, PerTermTablesOfListedTablesOnlyWhereTheyExist)
{
    const SessionContext school = School1();
    Db().Exec(QStringLiteral("CREATE TABLE XX_NJ_20212 AS SELECT * FROM XX_NJ"));
    EXPECT_EQ(Open(school, kCopy, Args(school, cp::Exists, kSchool1, "XX_NJ_20212", "")).Value(0, "SFCZ").toString(), Yes());
    // A missing table is an ordinary answer to Exists but a refusal when its rows are asked for,
    // so a caller can ask Exists first and pass over the table.
    EXPECT_EQ(Open(school, kCopy, Args(school, cp::Exists, kSchool1, "XX_NJ_20202", "")).Value(0, "SFCZ").toString(), No());
    EXPECT_TRUE(Refusal(school, kCopy, Args(school, cp::FirstPage, kSchool1, "XX_NJ_20202", "GUID_ID")).startsWith("远程数据库表不存在"));

    QStringList expected;
    for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT GUID_ID FROM XX_NJ_20212 WHERE XXDM = ? ORDER BY GUID_ID"), {kSchool1}))
        expected.append(r.value(0).toString());
    ASSERT_GT(expected.size(), 2);
    EXPECT_EQ(PagedKeys(school, QStringLiteral("XX_NJ_20212"), QStringLiteral("GUID_ID"), 2, true), expected);
}

TEST_F(AdminCopyTest, NoColumnOfASecretLeavesTheServer)
{
    const SessionContext school = School1();
    QTemporaryDir dir;
    // The list of tables comes from a local copy built here, schema first because FillCopyList
    // writes into SYS_COPY_TABLE. The layouts are then asked from the server.
    std::unique_ptr<Store> local = Store::Open(dir.filePath(QStringLiteral("copy.db")), ServerSchema());
    CreateSchema(*local, local->GetSchema());
    procs::admin::FillCopyList(*local);
    const QList<QVariantList> listed = local->Rows(QStringLiteral("SELECT TableName, TableKey FROM SYS_COPY_TABLE ORDER BY ID"));
    // A short or empty list would let the loop below pass without checking much.
    ASSERT_GT(listed.size(), 10);
    bool users = false;
    for (const QVariantList& t : listed) {
        const Answer layout = Open(school, kCopy, Args(school, cp::Layout, kSchool1, t[0].toString(), t[1].toString()));
        // Parts of names are matched, so USER_PWD_HASH would be caught by PWD as well as by HASH,
        // in whichever table it turned up.
        for (const QString& f : layout.Fields)
            EXPECT_FALSE(f.contains("PWD") || f.contains("HASH") || f.contains("TOKEN")) << t[0].toString().toStdString() << "." << f.toStdString();
        users = users || t[0].toString() == QLatin1String("SYS_USER");
    }
    EXPECT_TRUE(users) << "the school's accounts are copied, without their passwords";
    const Answer accounts = Open(school, kCopy, Args(school, cp::FirstPage, kSchool1, "SYS_USER", "USER_ID"));
    EXPECT_GT(accounts.Count(), 0);
    // Layout and rows are separate ops, so the page of rows is checked for the hash column too.
    EXPECT_FALSE(accounts.Fields.contains(QStringLiteral("USER_PWD_HASH")));
}

TEST_F(AdminCopyTest, TheLocalCopyListsPreparesAndMarksItsTables)
{
    QTemporaryDir dir;
    // The local database mode has no rights gate: its file is its user's own.
    ProcedureRegistry procedures;
    RegisterAllProcedures(procedures);
    // The host runs the registered procedures on a database file of its own, so requests made
    // through it work on that file and not on the test server's database.
    LocalProcedureHost local(dir.filePath(QStringLiteral("copy.db")), ServerSchema(), procedures);
    procs::admin::FillCopyList(local.Db());
    local.SetSession(School1());
    const auto args = [&](int op, const QString& table) { return Args(local.Session(), op, kSchool1, table, QString()); };

    const Answer list = Decode(local.OpenProc(kCopy, args(cp::CopyList, QString())));
    EXPECT_EQ(list.Fields, (QStringList{"ID", "TableName", "BZ", "SFOK", "CON_INDEX", "TableKey", "SFSUB"}));
    EXPECT_EQ(list.Value(0, "TableName").toString(), QStringLiteral("XX_XX"));
    // The copy keeps the term it holds and opens in it; a list asked without a term is refused.
    const auto setting = [&](const char* key) {
        // Reads the setting from the file itself. The CopyList request above carried the demo's
        // year and term, which must now be stored.
        return local.Db().Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QLatin1String(key)}).toString();
    };
    EXPECT_EQ(setting(server::core::kCfgSchoolYear), QLatin1String(demo::kSchoolYear));
    EXPECT_EQ(setting(server::core::kCfgTerm), QString::fromUtf8(demo::kTerm));
    EXPECT_THROW(local.OpenProc(kCopy, Std(local.Session(), cp::CopyList, {QString(), QString(), QString(), QString(), -1, QString(), QString(), 1})),
                 AppError);
    // The refused request carried an empty year, which must not have replaced the stored one.
    EXPECT_EQ(setting(server::core::kCfgSchoolYear), QLatin1String(demo::kSchoolYear));

    // A per-term table is made by its table's description and may then be written.
    EXPECT_EQ(Decode(local.OpenProc(kCopy, args(cp::Exists, "XS_JBXX_20232"))).Value(0, "SFCZ").toString(), Yes());
    local.OpenProc(kCopy, args(cp::Prepare, "XS_JBXX_20232"));
    EXPECT_TRUE(local.Db().TableExists(QStringLiteral("XS_JBXX_20232")));
    // One row goes in so that the count of 0 after Prepare shows an emptying and not a table that
    // was empty all along.
    local.Db().Exec(QStringLiteral("INSERT INTO XS_JBXX (XH, XXDM, XM) VALUES ('1', ?, 'a')"), {kSchool1});
    local.OpenProc(kCopy, args(cp::Prepare, "XS_JBXX"));
    EXPECT_EQ(local.Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")).toInt(), 0) << "a table is emptied before it is copied again";

    // The name is sent in lower case and must still find the row listed as XS_JBXX.
    local.OpenProc(kCopy, args(cp::Copied, "xs_jbxx"));
    EXPECT_EQ(local.Db().Scalar(QStringLiteral("SELECT SFOK FROM SYS_COPY_TABLE WHERE TableName = 'XS_JBXX'")).toString(), Yes());
    // Copied marks its own table and no other, and preparing the tables has marked none.
    EXPECT_EQ(local.Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_COPY_TABLE WHERE SFOK = ?"), {Yes()}).toInt(), 1);
}

TEST_F(AdminCopyTest, TheTemplateHoldsTheCopyListAndTheProgram)
{
    QTemporaryDir files;
    procs::admin::WriteCopyTemplate(files.path(), ServerSchema());
    EXPECT_TRUE(QFile::exists(files.filePath(QStringLiteral("Docs/psql.zip"))));
    // The .part name must be gone once writing has returned, which leaves the archive under its
    // final name alone.
    EXPECT_FALSE(QFile::exists(files.filePath(QStringLiteral("Docs/psql.zip.part"))));
}

} // namespace

} // namespace term_data_copy_tests
