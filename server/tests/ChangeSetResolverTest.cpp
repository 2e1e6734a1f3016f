// The change-set resolver on both engines: allow-list, all-or-nothing, optimistic concurrency,
// audit stamps, identity values and the change log.
#include "server/tests/ServerTestSupport.h"

#include "server/core/ChangeSetResolver.h"
#include "protocol/Reconcile.h"
#include "server/core/CoreTables.h"

#include "platform/dataset/DateTime.h"
#include "platform/dataset/MsgPack.h"

#include <gtest/gtest.h>

#include <QDate>

// Its own namespace: the test files of a binary are compiled together.
namespace change_set_resolver_tests {

using namespace server;
using namespace server::test;

namespace {

// Built once on first use and shared by every test and both engines, so no test may change it. The
// core tables come first because the tests read the change log SYS_XGRZ from them.
SchemaPtr ResolverSchema()
{
    static const SchemaPtr schema = [] {
        auto s = std::make_shared<Schema>();
        AddCoreTables(*s);
        // XS_TEST has one column of each kind the tests compare and a text key the client chooses.
        // XM carries the limits under test: required, 20 characters, one line.
        s->AddTable(QStringLiteral("XS_TEST"))
            .Text(QStringLiteral("GUID_ID"), 36, NotNull)
            .Text(QStringLiteral("XM"), 20, NotNull | SingleLine)
            .Text(QStringLiteral("XBM"), 1)
            .Date(QStringLiteral("CSRQ"))
            .Float(QStringLiteral("CJ"))
            .Integer(QStringLiteral("NL"))
            .Audit()
            .Key({QStringLiteral("GUID_ID")})
            .AllowChangeSets();
        // XS_BH covers what XS_TEST cannot: a key the database assigns, and a unique column apart
        // from that key, so a duplicate can be reported by a field the user typed.
        s->AddTable(QStringLiteral("XS_BH"))
            .Identity(QStringLiteral("ID"))
            .Text(QStringLiteral("MC"), 20, NotNull)
            .Audit()
            .Unique({QStringLiteral("MC")})
            .AllowChangeSets();
        return SchemaPtr(s);
    }();
    return schema;
}

// The delta fields of XS_TEST as a client dataset over the whole table sends them.
const QStringList kTestFields{"GUID_ID", "XM", "XBM", "CSRQ", "CJ", "NL", "LRR", "LRRQ", "XGR", "XGRQ"};

// The types run parallel to kTestFields, so a field added there needs a type here at the same
// position. Text fields declare 36 characters, more than XM's 20, so a name of 21 characters fits
// the delta's field and is left for the column's own limit to refuse.
TDeltaPacket TestDelta()
{
    TDeltaPacket d;
    const QList<TFieldType> types{ftString, ftString, ftString, ftDate, ftFloat, ftInteger, ftString, ftDate, ftString, ftDate};
    for (int i = 0; i < kTestFields.size(); ++i)
        d.Fields.append(TFieldDef{kTestFields[i], types[i], types[i] == ftString ? 36 : 0});
    return d;
}

// The values follow the order of the delta's fields, one for each field, NULL included. OldValues
// stays empty, since a new row has no originals.
TDeltaRow Insert(quint32 id, const QVariantList& values)
{
    TDeltaRow r;
    r.ChangeId = id;
    r.UpdateKind = ukInsert;
    r.NewValues = values;
    return r;
}

// The new values start as a copy of the originals, and only the named fields are replaced and
// marked. Positions come from kTestFields, so the row fits a delta with TestDelta's fields and no
// other, and a name outside that list has no valid position. The map is walked in key order:
// changes to XM, CJ and XGR give ChangedFields 4, 8, 1.
TDeltaRow Modify(quint32 id, const QVariantList& oldValues, const QVariantMap& changes)
{
    TDeltaRow r;
    r.ChangeId = id;
    r.UpdateKind = ukModify;
    r.OldValues = oldValues;
    r.NewValues = oldValues;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const int i = int(kTestFields.indexOf(it.key()));
        r.NewValues[i] = it.value();
        r.ChangedFields.append(i);
    }
    return r;
}

// A deletion carries originals alone. They serve both to find the row and to prove that nobody
// changed it since it was read.
TDeltaRow Delete(quint32 id, const QVariantList& oldValues)
{
    TDeltaRow r;
    r.ChangeId = id;
    r.UpdateKind = ukDelete;
    r.OldValues = oldValues;
    return r;
}

// Row A as stored before each test: every client column filled, creation stamps of an earlier
// writer, change stamps NULL. The tests send these same values as originals, so the two must stay
// equal for a write to find its row.
const QVariantList kRowA{QStringLiteral("A"), QStringLiteral("李四"), QStringLiteral("0"), QDate(2010, 5, 1), 90.3, 14,
                         QStringLiteral("旧人"), QDate(2020, 1, 1), QVariant(), QVariant()};
// Row B has values in its first three columns alone, which makes it the case for originals that
// are NULL and for the count of logged fields when it is deleted.
const QVariantList kRowB{QStringLiteral("B"), QStringLiteral("王五"), QStringLiteral("1"), QVariant(), QVariant(), QVariant(),
                         QVariant(), QVariant(), QVariant(), QVariant()};

// Gives each test its own database on the engine of its parameter, holding rows A and B and an
// empty change log. Tests may therefore count whole tables without regard to what other tests
// wrote.
class ResolverTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        m_db = TestDatabase::Create(GetParam(), ResolverSchema());
        // The skip returns from SetUp, so nothing below it touches the missing database, and the
        // test body does not run either.
        if (!m_db)
            GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
        CreateSchema(Db(), Db().GetSchema());
        // The rows go in by plain SQL and not through the resolver, so they get no stamps of the
        // session and leave no log entries. ToDb turns each value into the form the engine stores
        // for its column type, which matters for the dates. The statement has ten placeholders,
        // one for each name in kTestFields.
        for (const QVariantList& row : {kRowA, kRowB}) {
            QVariantList binds;
            const TableDef* t = Db().GetSchema().Table(QStringLiteral("XS_TEST"));
            for (int i = 0; i < kTestFields.size(); ++i)
                binds.append(Db().ToDb(t->Column(kTestFields[i])->Type, row[i]));
            Db().Exec(QStringLiteral("INSERT INTO XS_TEST (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                          .arg(kTestFields.join(QStringLiteral(", "))),
                      binds);
        }
    }
    Store& Db() { return m_db->Db(); }
    int Count(const QString& sql, const QVariantList& binds = {}) { return Db().Scalar(sql, binds).toInt(); }
    // Uses a fresh resolver without a row check for each call, so nothing is carried from one
    // change set to the next. Tests that need a check build their own resolver and call it
    // directly.
    TApplyAnswer Apply(const QString& table, const TDeltaPacket& delta, bool refreshId = false)
    {
        ChangeSetResolver resolver(Db());
        return resolver.Apply(m_session, table, delta, refreshId);
    }

    std::unique_ptr<TestDatabase> m_db;
    // The identity the server knows for the caller. Stamps and log entries are expected to carry
    // its names and address, whatever the delta claims.
    SessionContext m_session = SchoolAdminSession();
};

// One change set holds all three kinds of row. The client also forges stamps: the new row names
// another creator and a date in 2000, and the modification marks XGR as changed. The stored rows
// and the log must show the session and today instead.
TEST_P(ResolverTest, AppliesInsertModifyDeleteWithStampsAndLog)
{
    TDeltaPacket delta = TestDelta();
    delta.Rows = {
        Insert(1, {QStringLiteral("C"), QStringLiteral("赵六"), QStringLiteral("1"), QDate(2011, 2, 3), QVariant(), QVariant(),
                   QStringLiteral("伪造的人"), QDate(2000, 1, 1), QVariant(), QVariant()}),
        Modify(2, kRowA, {{QStringLiteral("XM"), QStringLiteral("李四四")}, {QStringLiteral("CJ"), 95.0},
                          {QStringLiteral("XGR"), QStringLiteral("伪造的人")}}),
        Delete(3, kRowB),
    };
    const TApplyAnswer answer = Apply(QStringLiteral("XS_TEST"), delta);
    ASSERT_EQ(answer.Rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(answer.Rows[i].Applied) << answer.Rows[i].Message.toStdString();
        EXPECT_EQ(answer.Rows[i].ChangeId, quint32(i + 1));
    }

    // The stamp columns hold a day without a time, so they can be compared with the current date.
    const QDate today = QDate::currentDate();
    const auto c = Db().Rows(QStringLiteral("SELECT XM, LRR, LRRQ, XGR FROM XS_TEST WHERE GUID_ID = ?"), {QStringLiteral("C")});
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0][0].toString(), QStringLiteral("赵六"));
    EXPECT_EQ(c[0][1].toString(), QStringLiteral("张老师")); // the session's name, not the client's
    // The engines may hand a date back in different forms; FromDb brings the raw value to a date
    // by the column's type before it is compared.
    EXPECT_EQ(Db().FromDb(ColumnType::Date, c[0][2]).toDate(), today);
    EXPECT_EQ(c[0][3].toString(), QStringLiteral("张老师")); // a new row's first post counts as a change

    const auto a = Db().Rows(QStringLiteral("SELECT XM, CJ, LRR, XGR, XGRQ FROM XS_TEST WHERE GUID_ID = ?"), {QStringLiteral("A")});
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0][0].toString(), QStringLiteral("李四四"));
    EXPECT_DOUBLE_EQ(a[0][1].toDouble(), 95.0);
    // A modification leaves the creation stamps alone: A keeps its first writer while XGR and XGRQ
    // move to the session and today.
    EXPECT_EQ(a[0][2].toString(), QStringLiteral("旧人"));
    EXPECT_EQ(a[0][3].toString(), QStringLiteral("张老师"));
    EXPECT_EQ(Db().FromDb(ColumnType::Date, a[0][4]).toDate(), today);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_TEST WHERE GUID_ID = ?"), {QStringLiteral("B")}), 0);

    // The log: one row per written field, with the session's identity and address.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE CZLX = 'I' AND JLZJ = 'C'")), 8);
    // The insert above logs its four given values and all four stamps, which makes eight. Here the
    // four are XM and CJ, which the client changed, and the stamps XGR and XGRQ; the forged XGR
    // adds no entry of its own.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE CZLX = 'U' AND JLZJ = 'A'")), 4);
    // A deletion logs the values the row loses. B has a key, a name and an XBM, and its seven NULL
    // columns leave no entries.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE CZLX = 'D' AND JLZJ = 'B'")), 3);
    const auto log = Db().Rows(QStringLiteral("SELECT BM, JZ, XZ, CZR, CZRID, CZIP FROM SYS_XGRZ WHERE CZLX = 'U' AND ZDM = 'XM'"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0], (QVariantList{QStringLiteral("XS_TEST"), QStringLiteral("李四"), QStringLiteral("李四四"),
                                    m_session.LoginName, m_session.UserId, QStringLiteral("127.0.0.1")}));
}

// A text past its column, or a line break in a one-line column, is refused with the limit named,
// never cut; a stored row that already breaks the rule can still be mended.
TEST_P(ResolverTest, RefusesOverLongAndMultiLineTextInsteadOfCuttingIt)
{
    // Twenty copies of one Chinese character take 60 bytes in UTF-8. That this text is accepted
    // shows the limit counts characters and not bytes; one more letter then passes it.
    const QString twenty(20, QChar(0x5B57));
    const struct {
        QString Name;
        bool Applied;
        // A part of the expected message in UTF-8, enough to show that the limit was named. It is
        // not looked at for the accepted case.
        const char* Message;
    } cases[] = {
        {twenty, true, ""},
        {twenty + QStringLiteral("x"), false, "最多20字"},
        {QStringLiteral("张三\n李四"), false, "只能填写一行"},
        {QStringLiteral("张三\r\n李四"), false, "只能填写一行"},
    };
    for (const auto& c : cases) {
        TDeltaPacket delta = TestDelta();
        delta.Rows = {Insert(1, {QStringLiteral("N"), c.Name, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                 QVariant(), QVariant(), QVariant()})};
        const TApplyAnswer answer = Apply(QStringLiteral("XS_TEST"), delta);
        ASSERT_EQ(answer.Rows.size(), 1);
        EXPECT_EQ(answer.Rows[0].Applied, c.Applied) << c.Name.toStdString();
        // Read back to show that the accepted name is stored whole and a refused one not at all.
        // With no row N the scalar is NULL, whose text equals the empty QString expected.
        EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT XM FROM XS_TEST WHERE GUID_ID = 'N'")).toString(), c.Applied ? c.Name : QString());
        if (!c.Applied) {
            EXPECT_EQ(answer.Rows[0].ErrorCode, kReconcileBadValue);
            EXPECT_TRUE(answer.Rows[0].Message.contains(QString::fromUtf8(c.Message))) << answer.Rows[0].Message.toStdString();
        }
        // Each case inserts the same key, so the accepted row must go before the next case;
        // otherwise that case would fail as a duplicate and hide the refusal it is meant to show.
        Db().Exec(QStringLiteral("DELETE FROM XS_TEST WHERE GUID_ID = 'N'"));
    }

    // Stored before the rule, as an older database holds it (the store refuses such a bound text).
    Db().Exec(QStringLiteral("UPDATE XS_TEST SET XM = '李\n四' WHERE GUID_ID = 'A'"));
    // The originals must carry the line break exactly as stored, or the row would count as changed
    // by someone else. Only the new value is held to the one-line rule, so this broken original
    // does not stop the correction.
    QVariantList stored = kRowA;
    stored[1] = QStringLiteral("李\n四");
    TDeltaPacket mend = TestDelta();
    mend.Rows = {Modify(1, stored, {{QStringLiteral("XM"), QStringLiteral("李四")}})};
    const TApplyAnswer answer = Apply(QStringLiteral("XS_TEST"), mend);
    ASSERT_EQ(answer.Rows.size(), 1);
    EXPECT_TRUE(answer.Rows[0].Applied) << answer.Rows[0].Message.toStdString();
}

// A row that no longer matches its original values fails with code 1; the whole change set is
// rolled back and every row is reported.
TEST_P(ResolverTest, StaleRowRollsBackTheWholeChangeSet)
{
    // The first stale case: the key is right, but the client's original name is not the stored
    // one, as after another user's change.
    QVariantList changedName = kRowA;
    changedName[1] = QStringLiteral("别人改过");
    // The second stale case: the client's original is a value where the database holds NULL. The
    // comparison must treat NULL as different from any text, and must not pass over the column.
    QVariantList nullNowSet = kRowA;
    nullNowSet[8] = QStringLiteral("有人"); // XGR is NULL in the database
    // The third stale case: the originals are B's, but no row has this key, as when another user
    // deleted it.
    QVariantList gone = kRowB;
    gone[0] = QStringLiteral("Z");

    const QList<TDeltaRow> staleRows{
        Modify(2, changedName, {{QStringLiteral("XM"), QStringLiteral("新名")}}),
        Modify(2, nullNowSet, {{QStringLiteral("XM"), QStringLiteral("新名")}}),
        Delete(2, gone),
    };
    for (const TDeltaRow& stale : staleRows) {
        // The stale row stands between an insert and a delete that would both succeed alone. This
        // shows that a failure takes back the row written before it and keeps the row after it
        // from being applied. Since nothing stays, each round starts from the same two rows.
        TDeltaPacket delta = TestDelta();
        delta.Rows = {
            Insert(1, {QStringLiteral("D"), QStringLiteral("新生"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                       QVariant(), QVariant(), QVariant()}),
            stale,
            Delete(3, kRowB),
        };
        const TApplyAnswer answer = Apply(QStringLiteral("XS_TEST"), delta);
        ASSERT_EQ(answer.Rows.size(), 3);
        EXPECT_FALSE(answer.Rows[0].Applied);
        // Code 0 with this message tells the client that the row itself is not at fault, so the
        // one row with code 1 is the one to reconcile.
        EXPECT_EQ(answer.Rows[0].ErrorCode, 0);
        EXPECT_EQ(answer.Rows[0].Message, QString::fromUtf8(kNotAppliedMessage));
        EXPECT_FALSE(answer.Rows[1].Applied);
        EXPECT_EQ(answer.Rows[1].ErrorCode, 1);
        EXPECT_EQ(answer.Rows[1].Message, QStringLiteral("记录没有找到或被其它用户更改了."));
        EXPECT_FALSE(answer.Rows[2].Applied);
        // The rows after the failing one are answered too, under their own ChangeId, so the client
        // can match every row it sent.
        EXPECT_EQ(answer.Rows[2].ChangeId, 3u);

        // Two rows means that D was taken back and B was not deleted. The empty log below shows
        // that log entries belong to the same transaction as the rows they describe.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_TEST")), 2);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_TEST WHERE XM = ?"), {QStringLiteral("李四")}), 1);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ")), 0);
    }
}

// A table or column that may not be written raises AppError for the whole call, unlike a failing
// row, which is reported in the answer. The delta's one row is a valid deletion of B, so were the
// table or column let through, the row count at the end would reveal it.
TEST_P(ResolverTest, RefusesTablesAndColumnsOutsideTheAllowList)
{
    TDeltaPacket delta = TestDelta();
    delta.Rows = {Delete(1, kRowB)};
    for (const char* table : {"NO_SUCH_TABLE", "SYS_USER", "SYS_XGRZ"})
        EXPECT_THROW(Apply(QLatin1String(table), delta), AppError) << table;

    TDeltaPacket extra = TestDelta();
    // The field is unknown to XS_TEST. A value is appended for it as well, so the row stays as
    // long as the field list and the column's name is the one thing left to refuse.
    extra.Fields.append(TFieldDef{QStringLiteral("XXMC"), ftString, 60});
    QVariantList values = kRowB;
    values.append(QStringLiteral("某学校"));
    extra.Rows = {Delete(1, values)};
    EXPECT_THROW(Apply(QStringLiteral("XS_TEST"), extra), AppError);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_TEST")), 2);
}

// The client keeps the answer's stamps as the new row's originals: the row saved a moment ago can
// be changed and then deleted without a reload.
TEST_P(ResolverTest, ARowInsertedWithRefreshCanBeChangedAgainFromTheAnswer)
{
    // The client fills all four stamps with its own false values. They must come back replaced,
    // because a client that kept them would fail its next save against the stored row.
    TDeltaPacket delta = TestDelta();
    QVariantList row{QStringLiteral("N"), QStringLiteral("新生"), QStringLiteral("0"), QVariant(), QVariant(), QVariant(),
                     QStringLiteral("客户端"), QDate(2000, 1, 1), QStringLiteral("客户端"), QDate(2000, 1, 1)};
    delta.Rows = {Insert(1, row)};
    TApplyAnswer answer = Apply(QStringLiteral("XS_TEST"), delta, true);
    // Rows.value(0) gives a default outcome when the answer is empty, so the assertion fails
    // cleanly where an index would go out of range.
    ASSERT_TRUE(answer.Rows.value(0).Applied);
    const QVariantMap refreshed = answer.Rows[0].RefreshedValues;
    // This does what a client does after a save: the stamps of the answer overwrite those it sent.
    // Each must equal the stored value exactly, since the next change sends them as originals.
    for (const char* field : {"LRR", "LRRQ", "XGR", "XGRQ"}) {
        ASSERT_TRUE(refreshed.contains(QLatin1String(field))) << field;
        row[int(kTestFields.indexOf(QLatin1String(field)))] = refreshed.value(QLatin1String(field));
    }

    delta.Rows = {Modify(2, row, {{QStringLiteral("XM"), QStringLiteral("新生甲")}})};
    answer = Apply(QStringLiteral("XS_TEST"), delta, true);
    ASSERT_TRUE(answer.Rows.value(0).Applied) << answer.Rows.value(0).Message.toStdString();
    row[1] = QStringLiteral("新生甲");
    // The modification renews the change stamps alone, so the creation stamps from the first
    // answer stay valid as originals for the deletion.
    for (const char* field : {"XGR", "XGRQ"})
        row[int(kTestFields.indexOf(QLatin1String(field)))] = answer.Rows[0].RefreshedValues.value(QLatin1String(field));

    delta.Rows = {Delete(3, row)};
    ASSERT_TRUE(Apply(QStringLiteral("XS_TEST"), delta, true).Rows.value(0).Applied);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_TEST WHERE GUID_ID = 'N'")), 0);
}

// Client datasets number new rows themselves until the server answers. The test sends -1 and -2 as
// such placeholders and expects the database's numbers in return, each tied to the right row.
TEST_P(ResolverTest, RefreshIdReturnsTheIdentityOfEachInsertedRow)
{
    TDeltaPacket delta;
    delta.Fields = {TFieldDef{QStringLiteral("ID"), ftAutoInc, 0, false, true}, TFieldDef{QStringLiteral("MC"), ftString, 20},
                    TFieldDef{QStringLiteral("LRR"), ftString, 30}};
    TDeltaRow first = Insert(1, {-1, QStringLiteral("甲"), QVariant()});
    TDeltaRow second = Insert(2, {-2, QStringLiteral("乙"), QVariant()});
    delta.Rows = {first, second};

    const TApplyAnswer answer = Apply(QStringLiteral("XS_BH"), delta, true);
    ASSERT_EQ(answer.Rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(answer.Rows[i].Applied);
        const QVariant id = answer.Rows[i].RefreshedValues.value(QStringLiteral("ID"));
        ASSERT_TRUE(id.isValid());
        // Looking the name up by the returned number proves that the number belongs to this very
        // row, and not merely that some number came back.
        EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT MC FROM XS_BH WHERE ID = ?"), {id}).toString(),
                  i == 0 ? QStringLiteral("甲") : QStringLiteral("乙"));
        EXPECT_EQ(answer.Rows[i].RefreshedValues.value(QStringLiteral("LRR")).toString(), QStringLiteral("张老师"));
    }
    EXPECT_NE(answer.Rows[0].RefreshedValues.value(QStringLiteral("ID")), answer.Rows[1].RefreshedValues.value(QStringLiteral("ID")));

    delta.Rows = {Insert(3, {-3, QStringLiteral("丙"), QVariant()})};
    // Without refreshId an applied row brings back no values at all, neither the new number nor
    // the stamps.
    EXPECT_TRUE(Apply(QStringLiteral("XS_BH"), delta, false).Rows[0].RefreshedValues.isEmpty());

    // A name another row holds names the unique key it breaks, so the client names its field.
    delta.Rows = {Insert(4, {-4, QStringLiteral("乙'二"), QVariant()}), Insert(5, {-5, QStringLiteral("乙'二"), QVariant()})};
    // The first of the two rows would be accepted alone. The second collides with it inside the
    // same change set, so the unique key is judged against rows written a moment earlier too.
    const TApplyAnswer taken = Apply(QStringLiteral("XS_BH"), delta, false);
    ASSERT_EQ(taken.Rows.size(), 2);
    EXPECT_EQ(taken.Rows[1].ErrorCode, kReconcileDuplicate);
    // The apostrophe in the value is doubled, as in an SQL literal, so the end of the value stays
    // recognisable. DuplicateRowKey must undo the doubling: the message's doubled mark reads back
    // as the single one in the name.
    EXPECT_EQ(taken.Rows[1].Message, QStringLiteral("数据表XS_BH中已存在相同的记录: MC='乙''二'"));
    EXPECT_EQ(protocol::DuplicateRowKey(taken.Rows[1].Message), (protocol::KeyValues{{QStringLiteral("MC"), QStringLiteral("乙'二")}}));
}

// Each case breaks exactly one rule: key A exists already, NL is an integer column given a word,
// and XM may not be NULL. The two engines refuse these in their own ways, and the client must get
// the same code from both.
TEST_P(ResolverTest, DatabaseRefusalsBecomeReconcileCodes)
{
    struct Case {
        const char* What;
        QVariantList Values;
        int Code;
    };
    const QList<Case> cases{
        {"duplicate key", {QStringLiteral("A"), QStringLiteral("重复"), QVariant(), QVariant(), QVariant(), QVariant(),
                           QVariant(), QVariant(), QVariant(), QVariant()}, kReconcileDuplicate},
        {"number column given text", {QStringLiteral("E"), QStringLiteral("某"), QVariant(), QVariant(), QVariant(),
                                      QStringLiteral("十四"), QVariant(), QVariant(), QVariant(), QVariant()}, kReconcileBadValue},
        {"required column missing", {QStringLiteral("F"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                     QVariant(), QVariant(), QVariant(), QVariant()}, kReconcileFailed},
    };
    // Each case is a change set of its own. In a shared one the first failure would roll back the
    // rest, and their codes would not be seen.
    for (const Case& c : cases) {
        TDeltaPacket delta = TestDelta();
        delta.Rows = {Insert(1, c.Values)};
        const TApplyAnswer answer = Apply(QStringLiteral("XS_TEST"), delta);
        ASSERT_EQ(answer.Rows.size(), 1) << c.What;
        EXPECT_FALSE(answer.Rows[0].Applied) << c.What;
        EXPECT_EQ(answer.Rows[0].ErrorCode, c.Code) << c.What << ": " << answer.Rows[0].Message.toStdString();
        // The duplicate's message is compared whole because clients take the key's field and value
        // out of it; for the other cases the code is enough.
        if (c.Code == kReconcileDuplicate) {
            EXPECT_EQ(answer.Rows[0].Message, QStringLiteral("数据表XS_TEST中已存在相同的记录: GUID_ID='A'"));
        }
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_TEST")), 2);
}

// The check lets A pass, whose XBM is 0, and refuses B, whose XBM is 1. The refusal comes after A
// was accepted, so it also shows that an earlier deletion does not survive it.
TEST_P(ResolverTest, RowCheckRefusalFailsTheChangeSet)
{
    ChangeSetResolver resolver(Db());
    // A check refuses by throwing AppError. The resolver turns that into the outcome of the row
    // being checked, with the error's own text as the message, and does not let it escape from
    // Apply.
    resolver.SetRowCheck([](const SessionContext& s, const TableDef&, const ChangeRow& row) {
        if (row.Kind == ukDelete && row.OldValues.value(QStringLiteral("XBM")) == QStringLiteral("1"))
            throw AppError(QStringLiteral("不能删除其它学校的学生"));
    });
    TDeltaPacket delta = TestDelta();
    delta.Rows = {Delete(1, kRowA), Delete(2, kRowB)};
    const TApplyAnswer answer = resolver.Apply(m_session, QStringLiteral("XS_TEST"), delta, false);
    ASSERT_EQ(answer.Rows.size(), 2);
    EXPECT_EQ(answer.Rows[0].ErrorCode, protocol::kReconcileNotApplied);
    EXPECT_EQ(answer.Rows[1].ErrorCode, protocol::kReconcileRefused);
    EXPECT_EQ(answer.Rows[1].Message, QStringLiteral("不能删除其它学校的学生"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_TEST")), 2);
}

// A check judges a modified or deleted row as stored: the originals a client sends (a false one,
// or a column left out of the delta) are not what it reads; a modified row's new values are the
// stored row with the marked changes only.
TEST_P(ResolverTest, ARowCheckSeesTheStoredRowNotTheClientsOriginals)
{
    ChangeSetResolver resolver(Db());
    QList<ChangeRow> seen;
    // One entry for each call of the check, in the order of the rows. The sizes therefore also
    // tell how often the check ran, and the lists are cleared before a later part counts again.
    QList<QVariantMap> olds, news;
    QList<ChangeSetMemo::RowTexts> sexes; // what a check reading all rows at once sees
    resolver.SetRowCheck([&](const SessionContext&, const TableDef&, const ChangeRow& row) {
        // The memo gives one column's old and new text for all rows of the change set. It is read
        // on the first call only, and tested for null first.
        if (row.Memo && sexes.isEmpty())
            sexes = row.Memo->ColumnTexts(QStringLiteral("XBM"));
        QVariantMap o, n;
        for (auto it = row.OldValues.constBegin(); it != row.OldValues.constEnd(); ++it)
            o.insert(it.key(), it.value());
        for (auto it = row.NewValues.constBegin(); it != row.NewValues.constEnd(); ++it)
            n.insert(it.key(), it.value());
        olds.append(o);
        news.append(n);
    });
    // Only the key and XM travel; the client claims XBM "1" and "changes" CJ without marking it.
    TDeltaPacket delta;
    delta.Fields = {TFieldDef{"GUID_ID", ftString, 36}, TFieldDef{"XBM", ftString, 1}, TFieldDef{"XM", ftString, 20},
                    TFieldDef{"CJ", ftFloat, 0}};
    TDeltaRow modify;
    modify.ChangeId = 1;
    modify.UpdateKind = ukModify;
    // Two originals are false: A is stored with XBM 0 and CJ 90.3, while the client claims 1 and
    // 1.0. A check that trusted the delta would see the client's values.
    modify.OldValues = {QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("李四"), 1.0};
    modify.NewValues = {QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("李四四"), 2.0};
    // Position 2 is XM in this delta's own field order. CJ differs between old and new, 1.0
    // against 2.0, but is not marked, so it must not count as a change.
    modify.ChangedFields = {2};
    TDeltaRow remove;
    remove.ChangeId = 2;
    remove.UpdateKind = ukDelete;
    // B is stored with XBM 1, so this claim of 0 is false as well. The check must be shown 1.
    remove.OldValues = {QStringLiteral("B"), QStringLiteral("0"), QStringLiteral("王五"), QVariant()};
    // One change set each: the modification's false originals fail its write afterwards.
    delta.Rows = {modify};
    // The check sees the stored row first; the write then compares the client's originals and
    // finds them different. The code shows that a passed check does not excuse false originals.
    EXPECT_EQ(resolver.Apply(m_session, QStringLiteral("XS_TEST"), delta, false).Rows.value(0).ErrorCode, kReconcileChanged);
    delta.Rows = {remove};
    // The outcome is not asserted here, but the part without a key further down still finds B, so
    // this deletion with its false original must not take effect.
    resolver.Apply(m_session, QStringLiteral("XS_TEST"), delta, false);
    ASSERT_EQ(olds.size(), 2);
    EXPECT_EQ(olds[0].value("XBM").toString(), QStringLiteral("0"));
    EXPECT_EQ(olds[0].value("CJ").toDouble(), 90.3);
    EXPECT_EQ(olds[0].value("NL").toInt(), 14) << "a column the delta left out";
    EXPECT_EQ(news[0].value("XM").toString(), QStringLiteral("李四四"));
    EXPECT_EQ(news[0].value("CJ").toDouble(), 90.3) << "an unmarked change is not written, so not judged";
    // One row in the change set gives one pair of texts. Old and New are both 0, the stored value,
    // since XBM was not marked as changed.
    ASSERT_EQ(sexes.size(), 1);
    EXPECT_EQ(sexes[0].Old, QStringLiteral("0"));
    EXPECT_EQ(sexes[0].New, QStringLiteral("0")) << "the client's unmarked new value is not what the write leaves";
    EXPECT_EQ(olds[1].value("XBM").toString(), QStringLiteral("1"));
    // A deletion leaves nothing behind, so the check gets no new values for it and must judge by
    // the old ones.
    EXPECT_TRUE(news[1].isEmpty());

    // A row that an earlier row of the same change set wrote is judged as that write left it.
    olds.clear();
    TDeltaPacket twice;
    twice.Fields = {TFieldDef{"GUID_ID", ftString, 36}, TFieldDef{"XM", ftString, 20}, TFieldDef{"NL", ftInteger, 0}};
    // UpdateKind keeps its default here, and the row is expected to be handled as a modification.
    TDeltaRow rename;
    rename.ChangeId = 5;
    rename.OldValues = {QStringLiteral("A"), QStringLiteral("李四"), 14};
    rename.NewValues = {QStringLiteral("A"), QStringLiteral("李四五"), 14};
    rename.ChangedFields = {1};
    TDeltaRow older = rename;
    older.ChangeId = 6;
    // The second row's originals are what the first row writes, so it matches the database only
    // after that write. A stored row read once before the first write would still show the old
    // name to the check.
    older.OldValues = rename.NewValues;
    older.NewValues = {QStringLiteral("A"), QStringLiteral("李四五"), 15};
    older.ChangedFields = {2};
    twice.Rows = {rename, older};
    const TApplyAnswer both = resolver.Apply(m_session, QStringLiteral("XS_TEST"), twice, false);
    ASSERT_TRUE(both.Rows.value(1).Applied) << both.Rows.value(1).Message.toStdString();
    ASSERT_EQ(olds.size(), 2);
    EXPECT_EQ(olds[1].value("XM").toString(), QStringLiteral("李四五"));

    // Without its key a row is found by the originals it carries, and judged as stored.
    olds.clear();
    TDeltaPacket keyless;
    // Neither field is the key. The name and a NULL NL together must find B, so the search has to
    // match a NULL original against a stored NULL; an SQL comparison with = would find nothing.
    keyless.Fields = {TFieldDef{"XM", ftString, 20}, TFieldDef{"NL", ftInteger, 0}};
    TDeltaRow byName;
    byName.ChangeId = 7;
    byName.OldValues = {QStringLiteral("王五"), QVariant()};
    byName.NewValues = {QStringLiteral("王五"), 16};
    byName.ChangedFields = {1};
    keyless.Rows = {byName};
    const TApplyAnswer found = resolver.Apply(m_session, QStringLiteral("XS_TEST"), keyless, false);
    ASSERT_TRUE(found.Rows.value(0).Applied) << found.Rows.value(0).Message.toStdString();
    ASSERT_EQ(olds.size(), 1);
    EXPECT_EQ(olds[0].value("GUID_ID").toString(), QStringLiteral("B"));
    EXPECT_EQ(olds[0].value("XBM").toString(), QStringLiteral("1"));

    // A key that is not stored is a changed row, before any check.
    olds.clear();
    delta.Rows = {Delete(3, QVariantList{QStringLiteral("Z"), QStringLiteral("王五"), QStringLiteral("1"), QVariant(), QVariant(), QVariant(),
                                         QVariant(), QVariant(), QVariant(), QVariant()})};
    // The row above has ten values, while this delta still has the four fields of the first part.
    // They must be replaced before Apply, or values and fields would not line up.
    delta.Fields = TestDelta().Fields;
    const TApplyAnswer gone = resolver.Apply(m_session, QStringLiteral("XS_TEST"), delta, false);
    EXPECT_EQ(gone.Rows.value(0).ErrorCode, kReconcileChanged);
    // The missing row is reported before any judgement, so a check can rely on being given a
    // stored row for a modification or deletion.
    EXPECT_TRUE(olds.isEmpty());
}

// Every stored value a check reads is what a plain read makes of it for its column: each kind
// (text in several scripts, an empty text apart from NULL, a date, a real, an integer, NULL), and
// the change log's old values are those stored values.
TEST_P(ResolverTest, ACheckSeesEachStoredValueAsAPlainReadMakesIt)
{
    // Row C adds the values that are easily lost: an accented letter beside Chinese text, an empty
    // XBM that is not NULL, and the number 0. Its unnamed columns stay NULL.
    Db().Exec(QStringLiteral("INSERT INTO XS_TEST (GUID_ID, XM, XBM, NL) VALUES ('C', 'Zoë 赵', '', 0)"));
    const TableDef* table = Db().GetSchema().Table(QStringLiteral("XS_TEST"));
    QList<QVariantMap> seen;
    ChangeSetResolver resolver(Db());
    resolver.SetRowCheck([&](const SessionContext&, const TableDef&, const ChangeRow& row) {
        QVariantMap o;
        // Keys and values are taken by position, so every column the check was given is collected,
        // under the name the resolver used for it.
        for (qsizetype i = 0; i < row.OldValues.size(); ++i)
            o.insert(row.OldValues.keyAt(i), row.OldValues.valueAt(i));
        seen.append(o);
    });
    TDeltaPacket delta = TestDelta();
    // The originals have to repeat the difference between the empty text and NULL, and between 0
    // and NULL, or row C would not be found and the change set would fail.
    const QVariantList rowC{QStringLiteral("C"), QStringLiteral("Zoë 赵"), QStringLiteral(""), QVariant(), QVariant(), 0,
                            QVariant(),         QVariant(),              QVariant(),         QVariant()};
    delta.Rows = {Modify(1, kRowA, {{"XM", QStringLiteral("李四四")}, {"CSRQ", QDate(2011, 6, 2)}}),
                  Modify(2, kRowB, {{"NL", 15}}), Modify(3, rowC, {{"XBM", QStringLiteral("1")}})};
    const QStringList keys{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    QList<QVariantList> before;
    const QStringList& columns = kTestFields;
    // Read before Apply, since the change set alters all three rows and the stored originals would
    // be gone afterwards.
    for (const QString& key : keys)
        before.append(Db().Rows(QStringLiteral("SELECT %1 FROM XS_TEST WHERE GUID_ID = ?").arg(columns.join(QStringLiteral(", "))), {key})
                          .value(0));

    const TApplyAnswer answer = resolver.Apply(m_session, QStringLiteral("XS_TEST"), delta, false);
    for (const TRowOutcome& o : answer.Rows)
        ASSERT_TRUE(o.Applied) << o.Message.toStdString();
    ASSERT_EQ(seen.size(), 3);
    for (qsizetype r = 0; r < keys.size(); ++r) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const ColumnDef* column = table->Column(columns[c]);
            ASSERT_NE(column, nullptr);
            // The reference value: the same column read by plain SQL and converted by its type.
            // The check's value must equal it whatever way the resolver read the row.
            const QVariant plain = Db().FromDb(column->Type, before[r][c]);
            const QVariant shown = seen[r].value(column->Name);
            EXPECT_EQ(shown, plain) << keys[r].toStdString() << " " << column->Name.toStdString();
            // Two variants of different number types can compare equal, such as an int 14 and a
            // long long 14. The type is compared as well, so a check may depend on it.
            EXPECT_EQ(shown.typeId(), plain.typeId()) << keys[r].toStdString() << " " << column->Name.toStdString();
        }
    }
    EXPECT_EQ(seen[2].value(QStringLiteral("XBM")), QVariant(QStringLiteral(""))) << "an empty text is not NULL";
    // The stamps are left out of the query because their values depend on the session and the day;
    // the four fields named are the ones the client changed.
    const QList<QVariantList> log = Db().Rows(QStringLiteral("SELECT JLZJ, ZDM, JZ, XZ FROM SYS_XGRZ WHERE ZDM IN ('XM', 'CSRQ', 'NL', 'XBM') "
                                                             "ORDER BY JLZJ, ZDM"));
    // Dates are logged as text with slashes and numbers as digits. The order is by key and then
    // field name, so CSRQ stands before XM for row A. A field that was not changed has no entry.
    const QList<QVariantList> expected{{QStringLiteral("A"), QStringLiteral("CSRQ"), QStringLiteral("2010/05/01"), QStringLiteral("2011/06/02")},
                                       {QStringLiteral("A"), QStringLiteral("XM"), QStringLiteral("李四"), QStringLiteral("李四四")},
                                       {QStringLiteral("B"), QStringLiteral("NL"), QVariant(), QStringLiteral("15")},
                                       {QStringLiteral("C"), QStringLiteral("XBM"), QStringLiteral(""), QStringLiteral("1")}};
    ASSERT_EQ(log.size(), expected.size());
    for (qsizetype i = 0; i < log.size(); ++i)
        for (qsizetype c = 0; c < 4; ++c)
            EXPECT_EQ(log[i][c].toString(), expected[i][c].toString()) << i << " " << c;
}

// The delta's packet as a client sends it; a QByteArray in a text field is written as the text's
// bytes as they are (bytes a client's own encoder never makes).
QByteArray PacketOf(const TDeltaPacket& d)
{
    msgpk::Writer w;
    // The packet is one array of five: a marker text, the version, the kind, the fields and the
    // rows. Each header states how many items follow, so an item added or dropped without changing
    // its header shifts everything behind it.
    w.ArrayHeader(5);
    w.Str("TQDS");
    w.Int(PacketVersion);
    w.Int(1); // a delta
    w.ArrayHeader(uint32_t(d.Fields.size()));
    for (const TFieldDef& f : d.Fields) {
        // Each field is an array of four: name, type, size, and a last number that is written as 0
        // for all of them.
        w.ArrayHeader(4);
        w.Str(f.Name.toStdString());
        w.Int(f.DataType);
        w.Int(f.Size);
        w.Int(0);
    }
    // An empty list is written as nil and not as an array of length 0; that is how an insert's
    // missing originals and a deletion's missing new values travel. A NULL inside a list is a nil
    // of its own and keeps its position.
    const auto values = [&](const QVariantList& v) {
        if (v.isEmpty())
            return w.Nil();
        w.ArrayHeader(uint32_t(v.size()));
        for (const QVariant& x : v) {
            switch (x.typeId()) {
            case QMetaType::UnknownType: w.Nil(); break;
            case QMetaType::QString: w.Str(x.toString().toStdString()); break;
            // The bytes go out unconverted with their full length, a NUL byte included. Going
            // through QString would already have replaced the invalid bytes the tests want to
            // send.
            case QMetaType::QByteArray: w.Str(x.toByteArray().toStdString()); break;
            // A date travels as a floating-point day number, the value TDateTime gives for it, and
            // not as text.
            case QMetaType::QDate: w.Double(TDateTime::FromDate(x.toDate()).Value()); break;
            case QMetaType::Double: w.Double(x.toDouble()); break;
            // Integers of every width end here. A type not named above is converted to a whole
            // number too, so a new kind of test value needs its own case.
            default: w.Int(x.toLongLong()); break;
            }
        }
    };
    w.ArrayHeader(uint32_t(d.Rows.size()));
    for (const TDeltaRow& r : d.Rows) {
        // A row is its ChangeId, its kind, the old values, the new values and the marked
        // positions. With no marked positions the last item is nil.
        w.ArrayHeader(5);
        w.Int(r.ChangeId);
        w.Int(r.UpdateKind);
        values(r.OldValues);
        values(r.NewValues);
        if (r.ChangedFields.isEmpty()) {
            w.Nil();
        } else {
            w.ArrayHeader(uint32_t(r.ChangedFields.size()));
            for (int f : r.ChangedFields)
                w.Int(f);
        }
    }
    return QByteArray(w.Buffer().data(), qsizetype(w.Buffer().size()));
}

// A change set's packet applies as its decoded values do: the originals' texts, bound as the
// packet holds them, find the same rows (several scripts, a character beyond the Basic
// Multilingual Plane, an empty text, NULL); bytes that are not UTF-8, or that open with a byte
// order mark, find what their decoded text finds; a NUL character is refused alike. Stored rows
// and change log compared with the same change set applied decoded on a second store.
TEST_P(ResolverTest, APacketAppliesAsItsDecodedValues)
{
    // The second store starts out the same and receives the decoded form of each change set. Any
    // difference at the end must then come from the way the packet was applied.
    std::unique_ptr<TestDatabase> second = TestDatabase::Create(GetParam(), ResolverSchema());
    ASSERT_TRUE(second);
    CreateSchema(second->Db(), second->Db().GetSchema());
    // Xm is what the database holds and Sent is what the client claims to have read. They are kept
    // apart because some of the sent bytes are not the UTF-8 form of the stored text.
    struct Stored {
        const char* Key;
        QString Xm;
        QByteArray Sent; // the original name as the packet carries it
    };
    // The byte 0xFF is not valid UTF-8 and decodes to the replacement character, which is what E
    // stores. In F the mark and abc are separate literals, because the letters would otherwise be
    // read as more digits of the last hex escape. In G the length 3 is given because the NUL would
    // end the text.
    const QList<Stored> stored{
        {"C", QStringLiteral("Zoë 赵"), QStringLiteral("Zoë 赵").toUtf8()},
        {"D", QString::fromUcs4(U"\U00020000字"), QString::fromUcs4(U"\U00020000字").toUtf8()},
        {"E", QString(QChar::ReplacementCharacter), QByteArray("\xFF")},
        {"F", QStringLiteral("\uFEFFabc"), QByteArray("\xEF\xBB\xBF" "abc")},
        {"G", QStringLiteral("a"), QByteArray("a\0b", 3)},
    };
    for (Store* db : {&Db(), &second->Db()})
        for (const Stored& r : stored)
            db->Exec(QStringLiteral("INSERT INTO XS_TEST (GUID_ID, XM, XBM, NL) VALUES (?, ?, '', 1)"), {QLatin1String(r.Key), r.Xm});
    // The name is sent as an original and not changed, so its bytes matter for finding the row
    // alone. The changes go to NL and XBM, which shows whether the row was found.
    const auto row = [&](int id, const Stored& r) {
        return Modify(quint32(id), {QLatin1String(r.Key), r.Sent, QStringLiteral(""), QVariant(), QVariant(), 1, QVariant(), QVariant(),
                                    QVariant(), QVariant()},
                      {{"NL", 2}, {"XBM", QStringLiteral("男")}});
    };
    // Turns either result into comparable text: one line for each row's outcome, or the message
    // when the call throws. A packet refused as a whole can then be compared with one whose rows
    // are refused.
    const auto outcome = [](const std::function<TApplyAnswer()>& apply) {
        QStringList out;
        try {
            const TApplyAnswer answer = apply();
            for (const TRowOutcome& o : answer.Rows)
                out.append(QStringLiteral("%1 %2 %3 %4").arg(o.ChangeId).arg(o.Applied ? "applied" : "refused").arg(o.ErrorCode).arg(o.Message));
        } catch (const AppError& e) {
            out.append(e.message());
        }
        return out.join(QLatin1Char('\n'));
    };
    // Joins the stored rows from C onward with the whole change log, and writes NULL as a word so
    // it differs from an empty text. A and B are not touched by this test and are left out.
    const auto written = [](Store& db) {
        QStringList lines;
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT GUID_ID, XM, XBM, NL, XGR FROM XS_TEST WHERE GUID_ID >= 'C' ORDER BY GUID_ID"))
                 + db.Rows(QStringLiteral("SELECT BM, JLZJ, CZLX, ZDM, JZ, XZ, CZR FROM SYS_XGRZ ORDER BY JLZJ, ZDM"))) {
            QStringList cells;
            for (const QVariant& v : r)
                cells.append(v.isNull() ? QStringLiteral("NULL") : v.toString());
            lines.append(cells.join(QLatin1Char('|')));
        }
        return lines.join(QLatin1Char('\n')).toStdString();
    };
    // The two valid names share a change set. Each odd one gets its own, since a refusal would
    // roll back the others and hide their result.
    const QList<QList<int>> sets{{0, 1}, {2}, {3}, {4}};
    for (const QList<int>& set : sets) {
        TDeltaPacket delta = TestDelta();
        for (int i : set)
            delta.Rows.append(row(i + 1, stored[i]));
        const QByteArray packet = PacketOf(delta);
        ChangeSetResolver bytes(Db()), decoded(second->Db());
        // Given a packet, Apply returns an encoded answer, which is decoded here so both sides
        // produce the same lines. On the other side DecodeDelta runs inside the lambda, so an
        // error while decoding is caught as an outcome too.
        const QString asBytes = outcome([&] { return DecodeApplyAnswer(bytes.Apply(m_session, QStringLiteral("XS_TEST"), packet, false)); });
        const QString asDecoded = outcome([&] { return decoded.Apply(m_session, QStringLiteral("XS_TEST"), DecodeDelta(packet), false); });
        EXPECT_EQ(asBytes.toStdString(), asDecoded.toStdString()) << stored[set[0]].Key;
        if (set.first() < 2) { // valid texts, and bytes decoded into the stored text, find their rows
            EXPECT_EQ(asBytes.count(QStringLiteral("applied")), set.size()) << asBytes.toStdString();
        }
    }
    // C and D are found by their valid bytes, and E by a byte that decodes to its stored text. F
    // and G are held only to the agreement of the two ways, by the comparison that follows.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_TEST WHERE GUID_ID IN ('C', 'D', 'E') AND NL = 2")), 3);
    EXPECT_EQ(written(Db()), written(second->Db()));
}

// A checked change set stores and logs each value as the decoded change set does, byte for byte,
// and the log's old values are what a plain read of the stored row makes of them, whatever the
// stored text holds: several scripts, a character beyond the Basic Multilingual Plane, an empty
// text apart from NULL, a byte order mark, on SQLite bytes that are not UTF-8. The stamps, which
// the sheet does not send, are logged from the stored row too. A change set with a refused row
// writes nothing and names that row.
TEST_P(ResolverTest, ACheckedChangeSetStoresAndLogsAsItsDecodedValues)
{
    std::unique_ptr<TestDatabase> second = TestDatabase::Create(GetParam(), ResolverSchema());
    ASSERT_TRUE(second);
    CreateSchema(second->Db(), second->Db().GetSchema());
    const bool sqlite = GetParam() == Engine::SQLite;
    struct Stored {
        const char* Key;
        QString Xm;
        // A variant, because the stamp can be NULL, an empty text or a name, and the log has to
        // keep the three apart.
        QVariant Xgr; // the stamps as stored
        QDate Xgrq;
        const char* RawXgr = nullptr; // SQLite: the stored stamp's bytes, in hex
    };
    // The stamps vary from row to row: both set, an empty name without a date, a date without a
    // name, and a name that opens with a byte order mark. The packets do not send them, so the log
    // can take their old values from the database alone.
    QList<Stored> stored{
        {"C", QStringLiteral("Zoë 赵"), QStringLiteral("旧人"), QDate(2020, 1, 2)},
        {"D", QString::fromUcs4(U"\U00020000字"), QStringLiteral(""), QDate()},
        {"E", QStringLiteral("李四"), QVariant(), QDate(2019, 12, 31)},
        {"F", QStringLiteral("abc"), QStringLiteral("\uFEFF旧"), QDate()},
    };
    // SQLite keeps whatever bytes a text is given, so this row exists there only; PostgreSQL
    // refuses text that is not valid in its encoding. Later counts use stored.size() and not a
    // fixed number for this reason.
    if (sqlite)
        stored.append({"G", QStringLiteral("王五"), QVariant(), QDate(), "FF41"});
    for (Store* db : {&Db(), &second->Db()}) {
        for (const Stored& r : stored) {
            db->Exec(QStringLiteral("INSERT INTO XS_TEST (GUID_ID, XM, XGR, XGRQ) VALUES (?, ?, ?, ?)"),
                     {QLatin1String(r.Key), r.Xm, r.Xgr, r.Xgrq.isValid() ? db->ToDb(ColumnType::Date, r.Xgrq) : QVariant()});
            // A bound QString could not carry these bytes, so they are put in as a hex literal.
            // The cast changes the value's type to text and leaves its bytes as they are.
            if (r.RawXgr)
                db->Exec(QStringLiteral("UPDATE XS_TEST SET XGR = CAST(X'%1' AS TEXT) WHERE GUID_ID = ?").arg(QLatin1String(r.RawXgr)),
                         {QLatin1String(r.Key)});
        }
    }
    // What the log must keep of each row, by key: the stamps and the name, "old>new" as UTF-8 in
    // hex, NULL apart from an empty text, the old values as a plain read makes them.
    const auto shown = [](const QVariant& v) {
        return v.isNull() ? QStringLiteral("NULL") : QLatin1Char('[') + QString::fromLatin1(v.toString().toUtf8().toHex().toUpper()) + u']';
    };
    const auto day = [](const QVariant& date) { return date.isNull() ? QVariant() : QVariant(DayText(date.toDate(), '/')); };
    QMap<QString, QStringList> expected;
    // Taken before any change set runs, while the old values are still stored. The three entries
    // stand in the order XGR, XGRQ, XM, because the log is later read sorted by field name.
    for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT GUID_ID, XM, XGR, XGRQ FROM XS_TEST WHERE GUID_ID >= 'C'"))) {
        expected[r[0].toString()] = {shown(Db().FromDb(ColumnType::Text, r[2])) + u'>' + shown(m_session.FullName),
                                     shown(day(Db().FromDb(ColumnType::Date, r[3]))) + u'>' + shown(day(QDate::currentDate())),
                                     shown(Db().FromDb(ColumnType::Text, r[1])) + u'>' + shown(QStringLiteral("新") + r[0].toString())};
    }
    ASSERT_EQ(expected.size(), stored.size());

    // Both resolvers get this same check, so both take the path on which stored rows are read for
    // a check. It refuses by the new name alone.
    const auto check = [](const SessionContext&, const TableDef&, const ChangeRow& row) {
        if (row.NewValues.value(QStringLiteral("XM")).toString() == QStringLiteral("拒绝"))
            throw AppError(QStringLiteral("此行被拒绝"));
    };
    const auto outcome = [](const TApplyAnswer& answer) {
        QStringList out;
        for (const TRowOutcome& o : answer.Rows)
            out.append(QStringLiteral("%1 %2 %3 %4").arg(o.ChangeId).arg(o.Applied).arg(o.ErrorCode).arg(o.Message));
        return out.join(u'\n').toStdString();
    };
    // A text column's bytes as the engine keeps them, in hex (NULL kept apart from an empty text).
    const auto hexOf = [&](const char* column) {
        // In SQLite, HEX of NULL is an empty text, which would make NULL and an empty text look
        // alike; the CASE keeps them apart. In PostgreSQL the functions pass NULL through, and
        // UPPER brings its lower-case digits to SQLite's form.
        return (sqlite ? QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE HEX(%1) END")
                       : QStringLiteral("UPPER(encode(convert_to(%1, 'UTF8'), 'hex'))"))
            .arg(QLatin1String(column));
    };
    // Every stored and logged byte.
    const auto written = [&](Store& db) {
        // The text columns are compared in hex, so that two texts which merely look alike when
        // read, such as invalid bytes and their replacement, count as different.
        QStringList lines;
        const QString students = QStringLiteral("SELECT GUID_ID, %1, %2, XGRQ FROM XS_TEST WHERE GUID_ID >= 'C' ORDER BY GUID_ID").arg(hexOf("XM"), hexOf("XGR"));
        const QString log = QStringLiteral("SELECT BM, JLZJ, CZLX, ZDM, %1, %2, CZRID, CZR, CZIP FROM SYS_XGRZ ORDER BY JLZJ, ZDM")
                                .arg(hexOf("JZ"), hexOf("XZ"));
        for (const QVariantList& r : db.Rows(students) + db.Rows(log)) {
            QStringList cells;
            for (const QVariant& v : r)
                cells.append(v.isNull() ? QStringLiteral("NULL") : v.toString());
            lines.append(cells.join(u'|'));
        }
        return lines.join(u'\n').toStdString();
    };
    // The sheet sends the key and the name only.
    const auto packet = [&](bool refused) {
        TDeltaPacket d;
        d.Fields = {TFieldDef{QStringLiteral("GUID_ID"), ftString, 36}, TFieldDef{QStringLiteral("XM"), ftString, 36}};
        for (qsizetype i = 0; i < stored.size(); ++i) {
            TDeltaRow r;
            r.ChangeId = quint32(i + 1);
            r.UpdateKind = ukModify;
            // The originals cover the key and the name, so a row is matched on these two. The
            // stamps, including those with invalid bytes, take no part in finding it.
            r.OldValues = {QLatin1String(stored[i].Key), stored[i].Xm};
            // In the refused form the second row alone gets the name the check rejects. One row
            // before it and others after it show how the rest of the set is treated. Otherwise
            // each name becomes the key with a prefix, so no two rows share a new value.
            r.NewValues = {r.OldValues[0], refused && i == 1 ? QStringLiteral("拒绝") : QStringLiteral("新") + QLatin1String(stored[i].Key)};
            r.ChangedFields = {1};
            d.Rows.append(r);
        }
        return PacketOf(d);
    };
    const std::string before = written(Db());
    ASSERT_EQ(before, written(second->Db()));
    // The refused set runs first. It must leave both stores as they were, and so the second set
    // with the same originals can still find every row.
    for (const bool refused : {true, false}) {
        ChangeSetResolver bytes(Db()), decoded(second->Db());
        bytes.SetRowCheck(check);
        decoded.SetRowCheck(check);
        // The packet is applied as bytes on one store and decoded on the other, and the answers
        // and the stores are compared after each round, so a difference shows in the round that
        // caused it.
        const TApplyAnswer asBytes = DecodeApplyAnswer(bytes.Apply(m_session, QStringLiteral("XS_TEST"), packet(refused), false));
        const TApplyAnswer asDecoded = decoded.Apply(m_session, QStringLiteral("XS_TEST"), DecodeDelta(packet(refused)), false);
        EXPECT_EQ(outcome(asBytes), outcome(asDecoded));
        EXPECT_EQ(written(Db()), written(second->Db()));
        ASSERT_EQ(asBytes.Rows.size(), stored.size());
        if (refused) {
            EXPECT_EQ(asBytes.Rows[1].ErrorCode, protocol::kReconcileRefused);
            EXPECT_EQ(asBytes.Rows[0].ErrorCode, protocol::kReconcileNotApplied);
            EXPECT_EQ(written(Db()), before) << "a refused change set writes nothing";
            continue;
        }
        for (const TRowOutcome& o : asBytes.Rows)
            EXPECT_TRUE(o.Applied) << o.Message.toStdString();
    }
    QMap<QString, QStringList> logged;
    const auto hexShown = [](const QVariant& v) { return v.isNull() ? QStringLiteral("NULL") : QLatin1Char('[') + v.toString() + u']'; };
    // The entries are read as hex straight from the log and joined in the form used for the
    // expected ones. Whole lists are compared for each key, so a missing entry fails the test as
    // well as an extra one or a wrong value.
    for (const QVariantList& r :
         Db().Rows(QStringLiteral("SELECT JLZJ, ZDM, %1, %2 FROM SYS_XGRZ ORDER BY JLZJ, ZDM").arg(hexOf("JZ"), hexOf("XZ"))))
        logged[r[0].toString()].append(hexShown(r[2]) + u'>' + hexShown(r[3]));
    EXPECT_EQ(logged, expected);
}

// A large change set logs every written field of every row, in the rows' order; a row that fails
// after many rows were logged takes all of it back.
TEST_P(ResolverTest, ManyRowsAreLoggedInOrderOrNotAtAll)
{
    // Forty inserts with keys from a prefix and a number, so one call gives N0 to N39 and a second
    // with another prefix cannot collide with them. Each row has three values of its own.
    const auto rows = [](const QString& prefix) {
        QList<TDeltaRow> inserts;
        for (int i = 0; i < 40; ++i)
            inserts.append(Insert(quint32(i + 1), {prefix + QString::number(i), QStringLiteral("学生"), QStringLiteral("1"), QVariant(),
                                                   QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}));
        return inserts;
    };
    TDeltaPacket delta = TestDelta();
    delta.Rows = rows(QStringLiteral("N"));
    delta.Rows.append(Modify(41, kRowA, {{QStringLiteral("XM"), QStringLiteral("李四四")}}));
    const TApplyAnswer answer = Apply(QStringLiteral("XS_TEST"), delta);
    ASSERT_EQ(answer.Rows.size(), 41);
    EXPECT_TRUE(answer.Rows[40].Applied) << answer.Rows[40].Message.toStdString();

    // Each new row: its three values and the four stamps; the changed row: the name and two stamps.
    QStringList expected;
    // Each key is repeated as often as its row has log entries: 40 times 7 and then 3, which is
    // 283 in all. A list of keys, compared in order, would also show entries of two rows mixed
    // together.
    for (int i = 0; i < 40; ++i)
        expected += QStringList(7, QStringLiteral("N") + QString::number(i));
    expected += QStringList(3, QStringLiteral("A"));
    QStringList logged;
    // RZID gives the order in which the entries were written, while the key would sort N10 before
    // N2.
    for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT JLZJ FROM SYS_XGRZ ORDER BY RZID")))
        logged.append(r[0].toString());
    EXPECT_EQ(logged, expected);

    delta.Rows = rows(QStringLiteral("M"));
    // The failing row is the last, after 40 good inserts, so log entries of many rows have already
    // been gathered when it fails. Its originals are A's first values, which the change set above
    // made stale.
    delta.Rows.append(Modify(41, kRowA, {{QStringLiteral("XM"), QStringLiteral("又改")}})); // A's name is no longer 李四
    const TApplyAnswer stale = Apply(QStringLiteral("XS_TEST"), delta);
    ASSERT_EQ(stale.Rows.size(), 41);
    EXPECT_EQ(stale.Rows[40].ErrorCode, kReconcileChanged);
    // The count is still that of the first change set. Nothing of the 40 inserts may stay in the
    // log, nor in the table, as the next line shows.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ")), int(expected.size()));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_TEST WHERE GUID_ID LIKE 'M%'")), 0);

    // Records whose log rows fill one statement exactly (four of seven rows, six of six), then one more.
    delta.Rows.clear();
    expected.clear();
    for (int i = 0; i < 11; ++i) {
        const QString key = QStringLiteral("F") + QString::number(i);
        // A row with XBM has seven entries and one without has six, because NULL is not logged.
        // Rows 0 to 3 give 28 and rows 4 to 9 give 36, together 64; row 10 adds the last seven.
        const bool full = i < 4 || i == 10;
        delta.Rows.append(Insert(quint32(i + 1), {key, QStringLiteral("学生"), full ? QVariant(QStringLiteral("1")) : QVariant(), QVariant(),
                                                  QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}));
        expected += QStringList(full ? 7 : 6, key);
    }
    // Guards the arithmetic of the test itself: a change to the rows or to the number of stamps
    // would move the boundary, and the test would then pass without reaching it.
    ASSERT_EQ(expected.size(), 64 + 7);
    // Change sets are applied whole or not at all, so the last row's outcome stands for all
    // eleven.
    ASSERT_TRUE(Apply(QStringLiteral("XS_TEST"), delta).Rows.value(10).Applied);
    logged.clear();
    for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT JLZJ FROM SYS_XGRZ WHERE JLZJ LIKE 'F%' ORDER BY RZID")))
        logged.append(r[0].toString());
    EXPECT_EQ(logged, expected);
}

// What a check remembers for the change set is asked again once a row wrote the tables it comes
// from, and only then.
TEST_P(ResolverTest, ACheckRemembersOnlyWhatTheRowsDoNotChange)
{
    ChangeSetResolver resolver(Db());
    int settingsRead = 0;
    QList<int> rowsSeen;
    // Two things are remembered under different names and with different source tables. The
    // setting depends on a table this change set does not write; the row count depends on the one
    // it does.
    resolver.SetRowCheck([&](const SessionContext&, const TableDef&, const ChangeRow& row) {
        Remembered<QString>(row, QStringLiteral("setting"), {QStringLiteral("SYS_CONFIG")}, [&] {
            ++settingsRead;
            return QString();
        });
        // The table is named in lower case on purpose of the comparison below: the count must be
        // asked again after writes to XS_TEST, so the names have to match without regard to case.
        rowsSeen.append(Remembered<int>(row, QStringLiteral("rows"), {QStringLiteral("xs_test")}, [&] {
            return Count(QStringLiteral("SELECT COUNT(*) FROM XS_TEST"));
        }));
    });
    TDeltaPacket delta = TestDelta();
    for (int i = 0; i < 3; ++i)
        delta.Rows.append(Insert(quint32(i + 1), {QStringLiteral("N") + QString::number(i), QStringLiteral("学生"), QVariant(),
                                                  QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}));
    ASSERT_TRUE(resolver.Apply(m_session, QStringLiteral("XS_TEST"), delta, false).Rows.value(2).Applied);
    // Three rows were checked and the setting was read once. Neither the writes to XS_TEST nor
    // their log entries make it stale.
    EXPECT_EQ(settingsRead, 1);
    // Each check runs before its own row is written: the first counts A and B, the second also N0,
    // the third also N1. A count kept over the writes would give 2 each time.
    EXPECT_EQ(rowsSeen, (QList<int>{2, 3, 4}));
}

// Each test runs once for each engine. Without a PostgreSQL address in the environment those runs
// are reported as skipped by SetUp, so a passing result may cover SQLite alone.
INSTANTIATE_TEST_SUITE_P(Engines, ResolverTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) {
                             // The name becomes part of the test's name, so one engine can be
                             // chosen by a filter. GoogleTest wants such names unique and made of
                             // letters, digits and underscores.
                             return info.param == Engine::SQLite ? std::string("SQLite") : std::string("PostgreSQL");
                         });

} // namespace

} // namespace change_set_resolver_tests
