// Moves between the two demo counties, each on its own server (two SQLite files, in-process):
// every step goes to the other server first and the own second, as the forms and the approval
// page send it; a user of one county acts on the other's server as a delegated session. The
// states on both servers after each step, repeats that change nothing, the archive's migration
// in key-ordered batches, and the refusals of callers and change sets the move does not cover.
#include "server/tests/procs_fixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "server/core/DemoData.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"
#include "testdata/DemoCounty.h"

#include "platform/dataset/AppError.h"

#include <QDate>
#include <QFile>
#include <QUuid>

// Its own namespace: the test files of a binary are compiled together.
namespace province_transfers_tests {

using namespace server;
using namespace server::test;

namespace {

const QString A = QLatin1String(demo::kCounty);
const QString B = QLatin1String(demo::kNeighbourCounty);
const QString kSchoolA = QLatin1String(demo::kSchool1);
const QString kSchoolB = QLatin1String(demo::kNeighbourSchool1);
const QString kChanged = QStringLiteral("该学籍变更的审批状态已改变，请刷新后再审批!");

QVariantList Std(const SessionContext& s, int op, const QVariantList& values = {})
{
    QVariantList p{op, s.UserKind, s.UserId, s.SXM};
    return p + values;
}

constexpr int kRegistration = 33, kApproval = 40;
const QString kNoRight = QStringLiteral("您没有使用该功能的权限");

// A user of one county as the other county's server sees him after the sign-in with a ticket for
// the function (the schools' forms: registration; the approval page: approval).
SessionContext Delegated(SessionContext s, int function = kRegistration)
{
    return DelegatedAs(s, function);
}

struct Move {
    QString Guid, Xh, Xm, Njm, Ybjbh, Ybj, Xbjbh;
};

class ProvinceTransfers : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = std::make_unique<CountyServer>(A);
        b = std::make_unique<CountyServer>(B);
        schoolA = DemoSession(*a->Db, QLatin1String(demo::kSchool1Admin));
        schoolB = DemoSession(*b->Db, QLatin1String(demo::kSchool1Admin));
        centralA = DemoSession(*a->Db, QLatin1String(demo::kCentralSchoolAdmin));
        bureauA = DemoSession(*a->Db, QLatin1String(demo::kBureauAdmin));
        bureauB = DemoSession(*b->Db, QLatin1String(demo::kBureauAdmin));
    }

    CountyServer& Sending() { return *a; }
    CountyServer& Receiving() { return *b; }

    Move Student()
    {
        Move m;
        m.Guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const auto st = a->Db->Rows(QStringLiteral("SELECT XH, XM, NJM, BJBH, BJMC FROM XS_JBXX s WHERE XXDM = ? AND NJM = '13' AND XSZT = '01' "
                                                   "AND NOT EXISTS (SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH) ORDER BY XH LIMIT 1"),
                                    {kSchoolA});
        m.Xh = st[0][0].toString();
        m.Xm = st[0][1].toString();
        m.Njm = st[0][2].toString();
        m.Ybjbh = st[0][3].toString();
        m.Ybj = QString::fromUtf8(demo::kSchool1Name) + st[0][4].toString();
        m.Xbjbh = b->Text(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = ?"), {kSchoolB, m.Njm});
        return m;
    }

    // The 29 values of "open_xs_yd_zx_insert_sn" after its head.
    QVariantList RowValues(const Move& m, const QString& state)
    {
        return {QString::fromUtf8(demo::kSchool1Name), QString::fromUtf8(demo::kNeighbourSchool1Name), m.Xm, m.Xh, QLatin1String(demo::kSchoolYear),
                QString::fromUtf8(demo::kTerm), m.Njm, QStringLiteral("2024/10/09"), QString(), QString(), QString(), QString(), A, kSchoolA,
                m.Ybjbh, m.Ybj, B, kSchoolB, QString(), QString::fromUtf8(demo::kNeighbourSchool1Name), QStringLiteral("随父母搬迁"),
                QString(), state, QStringLiteral("73")};
    }
    QVariantList InsertParams(const SessionContext& s, int op, const Move& m, const QString& state)
    {
        return Std(s, op, RowValues(m, state) + QVariantList{m.Guid});
    }
    QVariantList InsertWithRecordParams(const SessionContext& s, int op, const Move& m, const QString& state)
    {
        QVariantList p = Std(s, op, RowValues(m, state));
        p[27] = QStringLiteral("43");
        for (int i = 28; i < 73; ++i)
            p.append(QString());
        p[45] = QStringLiteral("SFZ");
        p[46] = QStringLiteral("FH-OLD");
        p.append(m.Guid);
        return p;
    }
    QVariantList SchoolDecisionParams(const SessionContext& s, int op, bool agree, const Move& m, const QString& state)
    {
        // The agreement's date follows the request, which the servers date today.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
        QVariantList p = Std(s, op, {agree ? QStringLiteral("是") : QStringLiteral("否"), s.FullName, today, today, QString(), QString(), m.Xh, m.Xm, A, kSchoolA, QString(), m.Ybjbh, m.Ybj, B,
                                     kSchoolB, QString(), m.Xbjbh, QString(), QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm),
                                     m.Njm, QString(), state, m.Guid});
        return p;
    }
    QVariantList OtherDecisionParams(const SessionContext& s, int decision, const Move& m, const QString& state, const QString& county)
    {
        return Std(s, decision, {county, QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), m.Guid, QStringLiteral("22"), state, A,
                                 kSchoolA, B, kSchoolB, s.FullName, QStringLiteral("2024/10/10"), QString()});
    }
    QVariantList LocalDecisionParams(const SessionContext& s, int decision, const Move& m, const QString& state)
    {
        return Std(s, decision, {m.Guid, QStringLiteral("22"), state, A, kSchoolA, B, kSchoolB, s.FullName, QStringLiteral("2024/10/10"), QString()});
    }
    QVariantList CloseParams(const SessionContext& s, int op, const Move& m)
    {
        return Std(s, op, {QString(), s.FullName, QStringLiteral("2024/10/10"), QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm),
                           QStringLiteral("33333333"), m.Guid});
    }
    QVariantList MoveParams(const SessionContext& s, int op, const Move& m, const QString& table = {}, const QString& key = {},
                            const QString& last = {}, int batch = 10)
    {
        return Std(s, op, {A, B, m.Xh, table, key, last, batch});
    }
    static QString State(CountyServer& c, const Move& m)
    {
        return c.Text(QStringLiteral("SELECT SPLXM FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {m.Guid}) + QLatin1Char('/')
               + c.Text(QStringLiteral("SELECT SPLXM FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {m.Guid});
    }

    // The registration by the sending school: the receiving server first.
    QString Register(const Move& m)
    {
        const QString state = QStringLiteral("3113") + QStringLiteral("1313");
        b->Call(Delegated(schoolA), QStringLiteral("open_xs_yd_zx_insert_sn_jbxx"), InsertWithRecordParams(Delegated(schoolA), 1, m, state));
        return a->Call(schoolA, QStringLiteral("open_xs_yd_zx_insert_sn"), InsertParams(schoolA, 1, m, state)).Values.value(0);
    }

    Migration Migrate(CountyServer& source, const SessionContext& sourceUser, CountyServer& target, const SessionContext& targetUser,
                      const Move& m, int batch = 10)
    {
        return MigrateArchive(source, sourceUser, target, targetUser, A, B, m.Xh, batch);
    }

    std::unique_ptr<CountyServer> a, b;
    SessionContext schoolA, schoolB, centralA, bureauA, bureauB;
};

// The whole move from the sending school's registration to both servers closing their side,
// each step's state on both servers, and each step repeated.
TEST_F(ProvinceTransfers, AMoveOutGoesStepByStepOnBothServersAndEachStepRepeats)
{
    const Move m = Student();
    ASSERT_FALSE(m.Xbjbh.isEmpty());
    // The sending school may move him: no pending change.
    a->Call(schoolA, QStringLiteral("open_xs_yd_check_ydjs"), {m.Xh, m.Xm, QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm)});

    // Each side's levels come from its own server: the sending primary school's central school
    // and bureau, the receiving bureau.
    EXPECT_EQ(a->Open(schoolA, QStringLiteral("open_xs_yd"), Std(schoolA, 65, {kSchoolA, m.Njm, QString(), QString(), QString(), QString(), QStringLiteral("73")}))
                  .Value(0, QStringLiteral("SPLXM")),
              QStringLiteral("113"));
    EXPECT_EQ(b->Open(Delegated(schoolA), QStringLiteral("open_xs_yd"),
                      Std(schoolA, 65, {kSchoolB, m.Njm, QString(), QString(), QString(), QString(), QStringLiteral("43")}))
                  .Value(0, QStringLiteral("SPLXM")),
              QStringLiteral("313"));

    const struct Step {
        const char* What;
        std::function<void()> Run;
        const char* State;
    } steps[] = {
        {"registration", [&] { Register(m); }, "31131313"},
        {"receiving school agrees",
         [&] {
             a->Open(Delegated(schoolB), QStringLiteral("open_xs_yd_zx_xxsp_sn"), SchoolDecisionParams(Delegated(schoolB), 2, true, m, QStringLiteral("31131313")));
             b->Open(schoolB, QStringLiteral("open_xs_yd_zx_xxsp_sn"), SchoolDecisionParams(schoolB, 2, true, m, QStringLiteral("31131313")));
         },
         "31133313"},
        {"sending central school",
         [&] {
             EXPECT_EQ(b->Call(Delegated(centralA, kApproval), QStringLiteral("open_xs_yd_sp_tmp_upate_outxian"),
                               OtherDecisionParams(Delegated(centralA, kApproval), 3, m, QStringLiteral("31133313"), B))
                           .Values.value(0),
                       QStringLiteral("33133313"));
             a->Call(centralA, QStringLiteral("open_xs_yd_sp_tmp_upate_local"), LocalDecisionParams(centralA, 3, m, QStringLiteral("31133313")));
         },
         "33133313"},
        {"sending bureau",
         [&] {
             b->Call(Delegated(bureauA, kApproval), QStringLiteral("open_xs_yd_sp_tmp_upate_outxian"), OtherDecisionParams(Delegated(bureauA, kApproval), 3, m, QStringLiteral("33133313"), B));
             a->Call(bureauA, QStringLiteral("open_xs_yd_sp_tmp_upate_local"), LocalDecisionParams(bureauA, 3, m, QStringLiteral("33133313")));
         },
         "33333313"},
        {"receiving bureau",
         [&] {
             EXPECT_EQ(a->Call(Delegated(bureauB, kApproval), QStringLiteral("open_xs_yd_sp_tmp_upate_outxian"),
                               OtherDecisionParams(Delegated(bureauB, kApproval), 3, m, QStringLiteral("33333313"), A))
                           .Values.value(0),
                       QStringLiteral("33333333"));
             b->Call(bureauB, QStringLiteral("open_xs_yd_sp_tmp_upate_local"), LocalDecisionParams(bureauB, 3, m, QStringLiteral("33333313")));
         },
         "33333333"},
    };
    for (const Step& step : steps) {
        step.Run();
        const QString expected = QLatin1String(step.State) + QLatin1Char('/') + QLatin1String(step.State);
        EXPECT_EQ(State(*a, m), expected) << step.What;
        EXPECT_EQ(State(*b, m), expected) << step.What;
        // The same step again, as after a failure between the two servers: nothing changes.
        const int decisions = a->Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_RZ WHERE GUID_ID = ?"), {m.Guid});
        try {
            step.Run();
        } catch (const AppError& e) {
            // A decision whose state moved on is refused on the own server unless logged.
            EXPECT_EQ(e.message(), kChanged) << step.What;
        }
        EXPECT_EQ(State(*a, m), expected) << step.What << " repeated";
        EXPECT_EQ(State(*b, m), expected) << step.What << " repeated";
        EXPECT_EQ(a->Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_RZ WHERE GUID_ID = ?"), {m.Guid}), decisions) << step.What;
    }
    // Approved and not moved: the school still lists it (继续迁移), not yet among the completed.
    const auto listed = [&](CountyServer& c, const SessionContext& s, const QString& school, int op) {
        const Answer l = c.Open(s, QStringLiteral("open_xs_yd"), Std(s, op, {school, QString(), QString(), QString(), QLatin1String(demo::kSchoolYear),
                                                                              QString::fromUtf8(demo::kTerm), QString()}));
        for (int i = 0; i < l.Count(); ++i)
            if (l.Value(i, QStringLiteral("GUID_ID")).toString() == m.Guid)
                return true;
        return false;
    };
    EXPECT_TRUE(listed(*a, schoolA, kSchoolA, 62));
    EXPECT_TRUE(listed(*b, schoolB, kSchoolB, 72));
    EXPECT_FALSE(listed(*a, schoolA, kSchoolA, 63));

    // Closing before the archive arrived is refused on the receiving server.
    EXPECT_TRUE(b->Refusal(bureauB, QStringLiteral("open_xs_yd_zx_update_sn_move"), CloseParams(bureauB, 2, m)).contains(QStringLiteral("还没有迁移")));

    // The migration, twice (the second as after an interruption): nothing doubled.
    const int sourceRows = a->Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD WHERE XH = ?"), {m.Xh});
    for (int run = 0; run < 2; ++run) {
        const Migration done = Migrate(*a, bureauA, *b, Delegated(bureauA, kApproval), m);
        EXPECT_EQ(done.Saved.value(QStringLiteral("XS_JBXX")), 1);
        EXPECT_EQ(b->Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XH = ?"), {m.Xh}), 1);
        EXPECT_EQ(b->Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD WHERE XH = ?"), {m.Xh}), sourceRows);
    }

    // Both servers close their side, the sending one first, each once. Once it has, nothing is left
    // to move there, so a completion stopped before the receiving side closed resumes.
    for (int run = 0; run < 2; ++run) {
        a->Call(bureauA, QStringLiteral("open_xs_yd_zx_update_sn_move"), CloseParams(bureauA, 2, m));
        EXPECT_EQ(a->Open(bureauA, QStringLiteral("pub_open_move_stu"), MoveParams(bureauA, 1, m)).Count(), 0);
        b->Call(Delegated(bureauA, kApproval), QStringLiteral("open_xs_yd_zx_update_sn_move"), CloseParams(Delegated(bureauA, kApproval), 2, m));
    }
    EXPECT_EQ(a->Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {m.Xh}), QStringLiteral("05"));
    const auto moved = b->Db->Rows(QStringLiteral("SELECT XSZT, XXDM, BJBH, XJFH FROM XS_JBXX WHERE XH = ?"), {m.Xh});
    EXPECT_EQ(moved[0][0].toString(), QStringLiteral("01"));
    EXPECT_EQ(moved[0][1].toString(), kSchoolB);
    EXPECT_EQ(moved[0][2].toString(), m.Xbjbh);
    EXPECT_EQ(b->Text(QStringLiteral("SELECT XJFH2 FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {m.Guid}), moved[0][3].toString());
    EXPECT_EQ(b->Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD WHERE XH = ? AND GUID_ID = ?"), {m.Xh, m.Guid}), 1);
    EXPECT_EQ(a->Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD WHERE XH = ? AND GUID_ID = ?"), {m.Xh, m.Guid}), 1);
    EXPECT_TRUE(listed(*a, schoolA, kSchoolA, 63));
    EXPECT_TRUE(listed(*b, schoolB, kSchoolB, 73));
    EXPECT_FALSE(listed(*b, schoolB, kSchoolB, 72));
    // Moved: no more rows arrive for him.
    EXPECT_FALSE(b->Refusal(Delegated(bureauA, kApproval), QStringLiteral("pub_open_move_stu"), MoveParams(Delegated(bureauA, kApproval), 21, m, QStringLiteral("XS_YD"), QStringLiteral("ID")))
                     .isEmpty());
}

// Rows are read in key order in batches, the last key bound whether quoted or not.
TEST_F(ProvinceTransfers, TheArchiveMovesInKeyOrderedBatches)
{
    const Move m = Student();
    Register(m);
    // Approved on both servers as the decisions leave it.
    for (CountyServer* c : {a.get(), b.get()}) {
        c->Db->Exec(QStringLiteral("UPDATE XS_YD_ZX_TMP SET SPLXM = '33333333' WHERE GUID_ID = ?"), {m.Guid});
        c->Db->Exec(QStringLiteral("UPDATE XS_YD_SP_TMP SET SPLXM = '33333333' WHERE GUID_ID = ?"), {m.Guid});
    }
    a->Db->Exec(QStringLiteral("DELETE FROM XS_YD WHERE XH = ?"), {m.Xh});
    for (int i = 0; i < 25; ++i)
        a->Db->Exec(QStringLiteral("INSERT INTO XS_YD (XH, XN, XQ, YDM, NR, BS, ISSEND, GUID_ID) VALUES (?, '2024/2025', '上', '13', ?, '1', '1', ?)"),
                    {m.Xh, QStringLiteral("第%1条").arg(i), QUuid::createUuid().toString(QUuid::WithoutBraces)});
    const Migration done = Migrate(*a, schoolA, *b, Delegated(schoolA), m, 10);
    EXPECT_EQ(done.Reads.value(QStringLiteral("XS_YD")), (QList<int>{33, 34, 34, 34}));
    EXPECT_EQ(done.Saved.value(QStringLiteral("XS_YD")), 25);
    EXPECT_EQ(b->Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD WHERE XH = ?"), {m.Xh}), 25);
    // A quoted string key is bound without its quotes; a key that is no number for a numeric column is refused.
    const Answer afterXh = a->Open(schoolA, QStringLiteral("pub_open_move_stu"),
                                   MoveParams(schoolA, 34, m, QStringLiteral("XS_JBXX"), QStringLiteral("XH"), QStringLiteral("'%1'").arg(m.Xh)));
    EXPECT_EQ(afterXh.Count(), 0);
    const Answer beforeXh = a->Open(schoolA, QStringLiteral("pub_open_move_stu"),
                                    MoveParams(schoolA, 34, m, QStringLiteral("XS_JBXX"), QStringLiteral("XH"), QStringLiteral("'0'")));
    EXPECT_EQ(beforeXh.Count(), 1);
    EXPECT_FALSE(a->Refusal(schoolA, QStringLiteral("pub_open_move_stu"),
                            MoveParams(schoolA, 34, m, QStringLiteral("XS_YD"), QStringLiteral("ID"), QStringLiteral("1 OR 1=1")))
                     .isEmpty());
    // Tables and keys are the server's: another table or key is refused; a sub-table not on the server is "否".
    EXPECT_FALSE(a->Refusal(schoolA, QStringLiteral("pub_open_move_stu"), MoveParams(schoolA, 33, m, QStringLiteral("SYS_USER"), QStringLiteral("USER_ID"))).isEmpty());
    EXPECT_FALSE(a->Refusal(schoolA, QStringLiteral("pub_open_move_stu"), MoveParams(schoolA, 33, m, QStringLiteral("XS_YD"), QStringLiteral("XH"))).isEmpty());
    EXPECT_EQ(a->Open(schoolA, QStringLiteral("pub_open_move_stu"), MoveParams(schoolA, 11, m, QStringLiteral("XS_YD_2023"))).Value(0, QStringLiteral("SFCZ")),
              QStringLiteral("否"));
    EXPECT_EQ(b->Open(Delegated(schoolA), QStringLiteral("pub_open_move_stu"), MoveParams(Delegated(schoolA), 11, m, QStringLiteral("XS_YD")))
                  .Value(0, QStringLiteral("SFCZ")),
              QStringLiteral("是"));
}

// The list ops answer for every table what the single ops answer for it, and clear on the target
// what op 21 clears; a name outside the move's tables refuses the whole list before anything goes.
TEST_F(ProvinceTransfers, TheListOpsAnswerAsTheSingleOpsTableByTable)
{
    const Move m = Student();
    Register(m);
    for (CountyServer* c : {a.get(), b.get()})
        c->Db->Exec(QStringLiteral("UPDATE XS_YD_ZX_TMP SET SPLXM = '33333333' WHERE GUID_ID = ?"), {m.Guid});
    const SessionContext onB = Delegated(schoolA);
    const QString proc = QStringLiteral("pub_open_move_stu");
    // Rows left on the target from an earlier stay, in a table the source holds none of.
    a->Db->Exec(QStringLiteral("DELETE FROM XS_YD WHERE XH = ?"), {m.Xh});
    for (int i = 0; i < 2; ++i)
        b->Db->Exec(QStringLiteral("INSERT INTO XS_YD (XH, XN, XQ, YDM, NR, BS, ISSEND, GUID_ID) VALUES (?, '2020/2021', '上', '13', 'x', '1', '1', ?)"),
                    {m.Xh, QUuid::createUuid().toString(QUuid::WithoutBraces)});

    const Answer list = a->Open(schoolA, proc, MoveParams(schoolA, 1, m));
    QStringList names{QStringLiteral("XS_YD_2023")}, keys{QStringLiteral("ID")}; // a sub-table neither server has
    for (int i = 0; i < list.Count(); ++i) {
        names << list.Value(i, QStringLiteral("TableName")).toString();
        keys << list.Value(i, QStringLiteral("TableKey")).toString();
    }
    const auto single = [&](CountyServer& c, const SessionContext& s, int op, int i) {
        return c.Open(s, proc, MoveParams(s, op, m, names[i], keys[i])).Rows.value(0).value(0);
    };
    const auto countOn = [&](CountyServer& c, const QString& table) {
        return c.Db->GetSchema().Table(table) ? c.Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE XH = ?").arg(table), {m.Xh}) : 0;
    };

    const Answer counted = a->Open(schoolA, proc, MoveParams(schoolA, 35, m, names.join(u','), keys.join(u',')));
    ASSERT_EQ(counted.Count(), names.size());
    int holding = 0;
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(counted.Value(i, QStringLiteral("TableName")).toString(), names[i]);
        EXPECT_EQ(counted.Value(i, QStringLiteral("SFCZ")), single(*a, schoolA, 11, i)) << names[i].toStdString();
        if (i > 0) {
            EXPECT_EQ(counted.Value(i, QStringLiteral("SL")).toInt(), single(*a, schoolA, 31, i).toInt()) << names[i].toStdString();
        }
        EXPECT_EQ(counted.Value(i, QStringLiteral("ERROR")).toString(), QString()) << names[i].toStdString();
        holding += counted.Value(i, QStringLiteral("SL")).toInt() > 0;
    }
    EXPECT_GT(holding, 0);
    EXPECT_LT(holding, names.size() - 1);

    // A table outside the move's tables at the end of the list: nothing before it is cleared.
    EXPECT_FALSE(b->Refusal(onB, proc, MoveParams(onB, 22, m, (names + QStringList{QStringLiteral("SYS_USER")}).join(u','),
                                                  (keys + QStringList{QStringLiteral("USER_ID")}).join(u',')))
                     .isEmpty());
    EXPECT_EQ(countOn(*b, QStringLiteral("XS_YD")), 2);
    // Lists of tables and keys of different lengths are refused the same way.
    EXPECT_FALSE(b->Refusal(onB, proc, MoveParams(onB, 22, m, names.join(u','), keys.mid(1).join(u','))).isEmpty());

    // A wrong key refuses that table alone, as op 21 refuses it; the rest are cleared.
    QStringList wrongKeys = keys;
    const int yd = int(names.indexOf(QStringLiteral("XS_YD")));
    wrongKeys[yd] = QStringLiteral("XH");
    QList<int> before;
    for (const QString& name : names)
        before << countOn(*b, name);
    const Answer cleared = b->Open(onB, proc, MoveParams(onB, 22, m, names.join(u','), wrongKeys.join(u',')));
    ASSERT_EQ(cleared.Count(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(cleared.Value(i, QStringLiteral("SFCZ")), single(*b, onB, 11, i)) << names[i].toStdString();
        const bool refused = i == yd;
        EXPECT_EQ(cleared.Value(i, QStringLiteral("ERROR")).toString(), refused ? QStringLiteral("数据表XS_YD的关键字不正确") : QString());
        EXPECT_EQ(cleared.Value(i, QStringLiteral("SL")).toInt(), refused ? 0 : before[i]) << names[i].toStdString();
        EXPECT_EQ(countOn(*b, names[i]), refused ? 2 : 0) << names[i].toStdString();
    }
    b->Open(onB, proc, MoveParams(onB, 22, m, names.join(u','), keys.join(u',')));
    EXPECT_EQ(countOn(*b, QStringLiteral("XS_YD")), 0);

    // A student already in one of the target county's schools: every table answers op 21's
    // refusal and nothing of his is cleared.
    b->Db->Exec(QStringLiteral("INSERT INTO XS_YD (XH, XN, XQ, YDM, NR, BS, ISSEND, GUID_ID) VALUES (?, '2020/2021', '上', '13', 'x', '1', '1', ?)"),
                {m.Xh, QUuid::createUuid().toString(QUuid::WithoutBraces)});
    b->Db->Exec(QStringLiteral("UPDATE XS_JBXX SET XXDM = ? WHERE XH = ?"), {kSchoolB, m.Xh});
    if (countOn(*b, QStringLiteral("XS_JBXX")) == 0)
        b->Db->Exec(QStringLiteral("INSERT INTO XS_JBXX (XH, XM, XXDM, BS, ISSEND, GUID_ID) VALUES (?, ?, ?, '1', '1', ?)"),
                    {m.Xh, m.Xm, kSchoolB, QUuid::createUuid().toString(QUuid::WithoutBraces)});
    const QString inRoll = b->Refusal(onB, proc, MoveParams(onB, 21, m, QStringLiteral("XS_YD"), QStringLiteral("ID")));
    ASSERT_FALSE(inRoll.isEmpty());
    const Answer refused = b->Open(onB, proc, MoveParams(onB, 22, m, names.join(u','), keys.join(u',')));
    for (int i = 1; i < names.size(); ++i)
        EXPECT_EQ(refused.Value(i, QStringLiteral("ERROR")).toString(), inRoll) << names[i].toStdString();
    EXPECT_EQ(countOn(*b, QStringLiteral("XS_YD")), 1);

    // Callers the move does not name are refused the lists as the single ops refuse them.
    const SessionContext unrelatedB = Delegated(DemoSession(*b->Db, QLatin1String(demo::kSchool2User)));
    const SessionContext unrelatedA = Delegated(DemoSession(*a->Db, QLatin1String(demo::kSchool2User)));
    const struct {
        const char* What;
        CountyServer* Server;
        SessionContext Caller;
        int Op, Single;
    } callers[] = {
        {"an unrelated school of the receiving county counts", a.get(), unrelatedB, 35, 31},
        {"an unrelated school of the sending county clears", b.get(), unrelatedA, 22, 21},
        {"a function-0 ticket counts", a.get(), Delegated(schoolB, 0), 35, 31},
        {"the target counts", b.get(), onB, 35, 31},
        {"the source clears", a.get(), schoolA, 22, 21},
    };
    for (const auto& c : callers) {
        const QString expected = c.Server->Refusal(c.Caller, proc, MoveParams(c.Caller, c.Single, m, QStringLiteral("XS_YD"), QStringLiteral("ID")));
        EXPECT_FALSE(expected.isEmpty()) << c.What;
        EXPECT_EQ(c.Server->Refusal(c.Caller, proc, MoveParams(c.Caller, c.Op, m, QStringLiteral("XS_YD"), QStringLiteral("ID"))), expected) << c.What;
    }
    // Nor does the list reach a student whose own move is not approved.
    const Move other = Student();
    const QString notMoving = a->Refusal(schoolA, proc, MoveParams(schoolA, 31, other, QStringLiteral("XS_YD"), QStringLiteral("ID")));
    EXPECT_FALSE(notMoving.isEmpty());
    EXPECT_EQ(a->Refusal(schoolA, proc, MoveParams(schoolA, 35, other, QStringLiteral("XS_YD"), QStringLiteral("ID"))), notMoving);
}

// Who may act on the other county's server, and for which records.
TEST_F(ProvinceTransfers, CallersAndChangeSetsTheMoveDoesNotCoverAreRefused)
{
    const Move m = Student();
    const QString state = QStringLiteral("31131313");
    // A client-made state is not stored whole: the own side is the server's.
    const QString stored = b->Call(Delegated(schoolA), QStringLiteral("open_xs_yd_zx_insert_sn_jbxx"),
                                   InsertWithRecordParams(Delegated(schoolA), 1, m, QStringLiteral("33333333")))
                               .Values.value(0);
    EXPECT_EQ(stored, QStringLiteral("33331313"));
    b->Call(Delegated(schoolA), QStringLiteral("open_xs_yd_zx_delete"),
            Std(schoolA, 7, {kSchoolA, QString(), QString(), m.Xm, m.Xh, QString(), QString(), QString(), QString(), stored, m.Guid}));
    EXPECT_EQ(b->Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {m.Guid}), 0);
    EXPECT_EQ(Register(m), state);

    SessionContext third = Delegated(schoolA);
    third.SXM = third.DelegatedFrom = QStringLiteral("470104");
    SessionContext otherSchool = Delegated(DemoSession(*a->Db, QLatin1String(demo::kSchool2Admin)));
    const struct {
        const char* What;
        CountyServer* Server;
        SessionContext Caller;
        QString Proc;
        QVariantList Params;
    } cases[] = {
        {"a third county's user decides", a.get(), third, QStringLiteral("open_xs_yd_zx_xxsp_sn"), SchoolDecisionParams(third, 2, true, m, state)},
        {"another school of the sending county decides for the receiving one", a.get(), otherSchool, QStringLiteral("open_xs_yd_zx_xxsp_sn"),
         SchoolDecisionParams(otherSchool, 2, true, m, state)},
        {"the sending county's bureau decides the receiving side", b.get(), Delegated(bureauA, kApproval), QStringLiteral("open_xs_yd_sp_tmp_upate_outxian"),
         OtherDecisionParams(Delegated(bureauA, kApproval), 3, m, state, B)},
        {"an own user posts as the other county", a.get(), bureauA, QStringLiteral("open_xs_yd_sp_tmp_upate_outxian"),
         OtherDecisionParams(bureauA, 3, m, state, A)},
        {"a procedure not open to other counties", a.get(), Delegated(bureauB), QStringLiteral("open_xs_yd_sp_tmp_upate_local"),
         LocalDecisionParams(Delegated(bureauB), 3, m, state)},
        {"an op of open_xs_yd not open to other counties", a.get(), Delegated(schoolB), QStringLiteral("open_xs_yd"),
         Std(schoolB, 61, {kSchoolA, QString(), QString(), QString(), QString(), QString(), QString()})},
        {"a migration before the approval", a.get(), Delegated(schoolB), QStringLiteral("pub_open_move_stu"), Std(schoolB, 1, {A, B, m.Xh, QString(), QString(), QString(), 10})},
        {"the other county reads a student without a move there", a.get(), third, QStringLiteral("open_xs_yd"),
         Std(third, 64, {QString(), QString(), QString(), QString(), QString(), QString(), m.Xh})},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(c.Server->Refusal(c.Caller, c.Proc, c.Params).isEmpty()) << c.What;
    EXPECT_EQ(State(*a, m), state + QLatin1Char('/') + state);

    // The receiving server takes no archive rows from the other county before the approval.
    TClientDataSet row;
    row.SetData(a->Call(schoolA, QStringLiteral("open_xs_yd"), Std(schoolA, 64, {QString(), QString(), QString(), QString(), QString(), QString(), m.Xh})).Data);
    TClientDataSet container;
    container.SetData(row.Data());
    container.Append();
    for (int f = 0; f < row.FieldCount(); ++f)
        container.Fields(f)->SetValue(row.Fields(f)->Value());
    container.Post();
    EXPECT_FALSE(container.Reconcile(b->Resolver->Apply(Delegated(schoolA), QStringLiteral("XS_JBXX"), container.Delta(), true)));
    EXPECT_EQ(b->Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XH = ?"), {m.Xh}), 0);
}

// The transfer-in search on the sending county's server names the county it searches: that
// county's code stands in position 3 for ops 74 to 77, never a third one, and only there.
TEST_F(ProvinceTransfers, TheTransferInSearchNamesTheSearchedCounty)
{
    const Move m = Student();
    const QString sfz = a->Text(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {m.Xh});
    const SessionContext caller = Delegated(schoolB);
    const auto search = [&](int op, const QString& county, const QVariant& grade, const QString& text) {
        QVariantList p{op, caller.UserKind, caller.UserId, county, kSchoolA, grade, QString(), QString(), QString(), QString(), text};
        return p;
    };
    const Answer found = a->Open(caller, QStringLiteral("open_xs_yd"), search(74, A, QString(), sfz));
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found.Value(0, QStringLiteral("XH")).toString(), m.Xh);
    const Answer byName = a->Open(caller, QStringLiteral("open_xs_yd"), search(76, A, m.Njm, m.Xm));
    bool named = false;
    for (int i = 0; i < byName.Count(); ++i)
        named = named || byName.Value(i, QStringLiteral("XH")).toString() == m.Xh;
    EXPECT_TRUE(named);
    EXPECT_GT(a->Open(caller, QStringLiteral("open_xs_yd"), search(77, A, QString(), QStringLiteral("((SFXXB='是') or  (1<>1) )"))).Count(), 0);
    const QString refused = QStringLiteral("调用过程open_xs_yd的用户身份与当前登录用户不符，操作被拒绝");
    EXPECT_EQ(a->Refusal(caller, QStringLiteral("open_xs_yd"), search(74, QStringLiteral("470104"), QString(), sfz)), refused);
    EXPECT_EQ(a->Refusal(caller, QStringLiteral("open_xs_yd"), search(78, A, QString(), QString())), refused);
}

// The county list of 转往省内 offers the other counties only: the province and its cities
// (codes ending in "00") have no schools to move to, though the region list holds them.
// The receiving school's list names the school the student wants to move to before it picks his
// class.
TEST_F(ProvinceTransfers, TheReceivingSideKeepsTheSchoolWantedBeforeItsClassIsChosen)
{
    const Move m = Student();
    Register(m);
    EXPECT_EQ(b->Text(QStringLiteral("SELECT XBJ FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {m.Guid}),
              QString::fromUtf8(demo::kNeighbourSchool1Name));
}

TEST_F(ProvinceTransfers, TheCountyPickListHoldsOnlyTheOtherCounties)
{
    EXPECT_GT(a->Count(QStringLiteral("SELECT COUNT(*) FROM MB_KVSX WHERE SXM LIKE '%00'")), 0);
    const Answer counties = a->Open(schoolA, QStringLiteral("open_xs_yd"), Std(schoolA, 68, {kSchoolA, QStringLiteral("13"), QString(), QString(), QString(), QString(), QString()}));
    QStringList codes;
    for (int i = 0; i < counties.Count(); ++i)
        codes << counties.Value(i, QStringLiteral("SXM")).toString();
    EXPECT_TRUE(codes.contains(B)) << codes.join(u' ').toStdString();
    EXPECT_FALSE(codes.contains(A));
    for (const QString& code : codes)
        EXPECT_FALSE(code.endsWith(QLatin1String("00"))) << code.toStdString();
    // The other county's records keeper, as the province's list names him.
    const int b = int(codes.indexOf(B));
    ASSERT_GE(b, 0);
    EXPECT_EQ(counties.Value(b, QStringLiteral("XJGLY_XM")).toString(), a->Text(QStringLiteral("SELECT XJGLY_XM FROM MB_KVSX WHERE SXM = ?"), {B}));
    EXPECT_FALSE(counties.Value(b, QStringLiteral("XJGLY_XM")).toString().isEmpty());
    EXPECT_FALSE(counties.Value(b, QStringLiteral("XJGLY_LXFS")).toString().isEmpty());
    EXPECT_FALSE(counties.Value(b, QStringLiteral("XJGLY_DZYJ")).toString().isEmpty());
}

// A request of the receiving school without its class is refused by both servers: the completion
// would find no class to put the student in after his archive moved.
TEST_F(ProvinceTransfers, AReceivingSchoolsRequestWithoutItsClassIsRefusedOnBothServers)
{
    const Move m = Student();
    const QString state = QStringLiteral("13111313");
    const QString refusal = QStringLiteral("请先点击“选择”按钮选择要转入的班级！");
    EXPECT_EQ(a->Refusal(Delegated(schoolB), QStringLiteral("open_xs_yd_zx_insert_sn"), InsertParams(Delegated(schoolB), 2, m, state)), refusal);
    EXPECT_EQ(b->Refusal(schoolB, QStringLiteral("open_xs_yd_zx_insert_sn_jbxx"), InsertWithRecordParams(schoolB, 2, m, state)), refusal);
    for (CountyServer* c : {a.get(), b.get()})
        EXPECT_EQ(c->Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {m.Guid}), 0);
}

// A ticket reaches an operation only for the function that operation serves, and only a party
// of the move acts there: what a ticket of no function (which the home server signs for anyone)
// or of another function, or another school's user, tried at the sending server.
TEST_F(ProvinceTransfers, ATicketCarriesOnlyItsFunctionAndOnlyTheMovesPartiesAct)
{
    const Move m = Student();
    const QString state = QStringLiteral("31131313");
    const SessionContext noRight = Delegated(DemoSession(*b->Db, QLatin1String(demo::kSchool2User)), 0);
    const SessionContext otherSchoolB = Delegated(DemoSession(*b->Db, QLatin1String(demo::kSchool2Admin)));
    const auto read = [&](const SessionContext& s) { return Std(s, 64, {QString(), QString(), QString(), QString(), QString(), QString(), m.Xh}); };
    const struct {
        const char* What;
        SessionContext Caller;
        QString Proc;
        QVariantList Params;
        QString Refusal;
    } before[] = {
        {"a function-0 ticket registers a move of the county's pupil", noRight, QStringLiteral("open_xs_yd_zx_insert_sn"),
         InsertParams(noRight, 2, m, QStringLiteral("13111313")), kNoRight},
        {"an approval ticket registers", Delegated(schoolB, kApproval), QStringLiteral("open_xs_yd_zx_insert_sn"),
         InsertParams(Delegated(schoolB, kApproval), 2, m, QStringLiteral("13111313")), kNoRight},
        {"another school of the receiving county registers", otherSchoolB, QStringLiteral("open_xs_yd_zx_insert_sn"),
         InsertParams(otherSchoolB, 2, m, QStringLiteral("13111313")), QStringLiteral("您无权操作其它学校的数据")},
    };
    for (const auto& c : before)
        EXPECT_EQ(a->Refusal(c.Caller, c.Proc, c.Params), c.Refusal) << c.What;
    EXPECT_EQ(a->Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {m.Guid}), 0);

    EXPECT_EQ(Register(m), state);
    const struct {
        const char* What;
        SessionContext Caller;
        QString Proc;
        QVariantList Params;
        QString Refusal; // empty: answered
    } cases[] = {
        {"a function-0 ticket reads the moving pupil's record", noRight, QStringLiteral("open_xs_yd"), read(noRight), kNoRight},
        {"another school of the receiving county reads it", otherSchoolB, QStringLiteral("open_xs_yd"), read(otherSchoolB),
         QStringLiteral("您无权操作其它学校的数据")},
        {"a function-0 ticket agrees as the receiving school", noRight, QStringLiteral("open_xs_yd_zx_xxsp_sn"),
         SchoolDecisionParams(noRight, 2, true, m, state), kNoRight},
        {"an approval ticket agrees as the receiving school", Delegated(schoolB, kApproval), QStringLiteral("open_xs_yd_zx_xxsp_sn"),
         SchoolDecisionParams(Delegated(schoolB, kApproval), 2, true, m, state), kNoRight},
        {"a registration ticket decides for the receiving bureau", Delegated(bureauB), QStringLiteral("open_xs_yd_sp_tmp_upate_outxian"),
         OtherDecisionParams(Delegated(bureauB), 3, m, state, A), kNoRight},
        {"a school closes the move as the approval page", Delegated(schoolB, kApproval), QStringLiteral("open_xs_yd_zx_update_sn_move"),
         CloseParams(Delegated(schoolB, kApproval), 2, m), kNoRight},
        {"a function-0 ticket withdraws", noRight, QStringLiteral("open_xs_yd_zx_delete"),
         Std(noRight, 8, {kSchoolB, QString(), QString(), m.Xm, m.Xh, QString(), QString(), QString(), QString(), state, m.Guid}), kNoRight},
        // The rightful paths.
        {"the receiving school reads the record", Delegated(schoolB), QStringLiteral("open_xs_yd"), read(schoolB), QString()},
        {"the receiving bureau reads the record", Delegated(bureauB), QStringLiteral("open_xs_yd"), read(bureauB), QString()},
        {"the receiving school agrees", Delegated(schoolB), QStringLiteral("open_xs_yd_zx_xxsp_sn"),
         SchoolDecisionParams(Delegated(schoolB), 2, true, m, state), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(a->Refusal(c.Caller, c.Proc, c.Params), c.Refusal) << c.What;
    EXPECT_EQ(a->Text(QStringLiteral("SELECT SPLXM FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {m.Guid}), QStringLiteral("31133313"));
    // Once he moved, his record is no longer the other county's to read.
    a->Db->Exec(QStringLiteral("UPDATE XS_YD_ZX_TMP SET SPLXM = '33333333', SFQY = '是' WHERE GUID_ID = ?"), {m.Guid});
    EXPECT_FALSE(a->Refusal(Delegated(schoolB), QStringLiteral("open_xs_yd"), read(schoolB)).isEmpty());
}

// The archive of an approved move is read and cleared only by the parties of that move (the
// other side's school, bureau or central school, with a ticket of the schools' forms or the
// approval page) and only while it has not moved; its rows arrive through the same row checks
// as any change set of their table; a refusal's text arrives whole.
TEST_F(ProvinceTransfers, OnlyTheMovesPartiesMoveItsArchiveAndItsRowsAreChecked)
{
    const Move m = Student();
    Register(m);
    for (CountyServer* c : {a.get(), b.get()})
        c->Db->Exec(QStringLiteral("UPDATE XS_YD_ZX_TMP SET SPLXM = '33333333' WHERE GUID_ID = ?"), {m.Guid});
    const SessionContext unrelatedB = Delegated(DemoSession(*b->Db, QLatin1String(demo::kSchool2User)));
    const SessionContext unrelatedA = Delegated(DemoSession(*a->Db, QLatin1String(demo::kSchool2User)));
    const QString otherSchool = QStringLiteral("您无权操作其它学校的数据");
    const struct {
        const char* What;
        CountyServer* Server;
        SessionContext Caller;
        int Op;
        QString Refusal; // empty: answered
    } cases[] = {
        {"an unrelated school of the receiving county reads the archive", a.get(), unrelatedB, 33, otherSchool},
        {"an unrelated school of the sending county clears the rows", b.get(), unrelatedA, 21, otherSchool},
        {"a function-0 ticket reads", a.get(), Delegated(schoolB, 0), 33, kNoRight},
        {"a function-0 ticket clears", b.get(), Delegated(schoolA, 0), 21, kNoRight},
        {"the receiving school reads", a.get(), Delegated(schoolB), 33, QString()},
        {"the receiving bureau reads through the approval page", a.get(), Delegated(bureauB, kApproval), 33, QString()},
        {"the sending school clears", b.get(), Delegated(schoolA), 21, QString()},
        {"the sending bureau clears through the approval page", b.get(), Delegated(bureauA, kApproval), 21, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Server->Refusal(c.Caller, QStringLiteral("pub_open_move_stu"), MoveParams(c.Caller, c.Op, m, QStringLiteral("XS_YD"), QStringLiteral("ID"))),
                  c.Refusal)
            << c.What;

    // A photo row moves only as a whole JPEG, as any change set of the photo table takes it.
    Migrate(*a, schoolA, *b, Delegated(schoolA), m);
    const auto photo = [&](const QByteArray& picture) {
        TClientDataSet container;
        container.SetData(a->Call(schoolA, QStringLiteral("pub_open_move_stu"), MoveParams(schoolA, 32, m, QStringLiteral("XS_JBXX_ZP"), QStringLiteral("XH"))).Data);
        container.Append();
        container.FieldByName(QStringLiteral("XH"))->SetAsString(m.Xh);
        container.FieldByName(QStringLiteral("ZP"))->SetValue(picture);
        for (const char* flag : {"BS", "ISSEND"})
            if (TField* f = container.FindField(QLatin1String(flag)))
                f->SetAsString(QStringLiteral("1"));
        if (TField* g = container.FindField(QStringLiteral("GUID_ID")))
            g->SetAsString(QUuid::createUuid().toString(QUuid::WithoutBraces));
        container.Post();
        b->Call(Delegated(schoolA), QStringLiteral("pub_open_move_stu"), MoveParams(Delegated(schoolA), 21, m, QStringLiteral("XS_JBXX_ZP"), QStringLiteral("XH")));
        return container.Reconcile(b->Resolver->Apply(Delegated(schoolA), QStringLiteral("XS_JBXX_ZP"), container.Delta(), true));
    };
    EXPECT_FALSE(photo(QByteArray("GIF89a not a photo")));
    EXPECT_EQ(b->Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_ZP WHERE XH = ?"), {m.Xh}), 0);

    // The wrong server's refusal arrives as written.
    EXPECT_EQ(b->Refusal(schoolB, QStringLiteral("pub_open_move_stu"), MoveParams(schoolB, 31, m, QStringLiteral("XS_YD"), QStringLiteral("ID"))),
              QStringLiteral("本服务器不是该学生档案迁移的源服务器"));
    EXPECT_EQ(a->Refusal(schoolA, QStringLiteral("pub_open_move_stu"), MoveParams(schoolA, 21, m, QStringLiteral("XS_YD"), QStringLiteral("ID"))),
              QStringLiteral("本服务器不是该学生档案迁移的目标服务器"));

    // Moved: nobody reads or clears it any more.
    a->Db->Exec(QStringLiteral("UPDATE XS_YD_ZX_TMP SET SFQY = '是' WHERE GUID_ID = ?"), {m.Guid});
    EXPECT_FALSE(a->Refusal(Delegated(schoolB), QStringLiteral("pub_open_move_stu"), MoveParams(Delegated(schoolB), 33, m, QStringLiteral("XS_YD"), QStringLiteral("ID"))).isEmpty());
}

// Student numbers begin with the school code, and nothing stops a county from running a school
// of a code its neighbour has. A student moving in whose number a student of the receiving county
// holds is refused at each step, naming both, and nothing of his goes into the other's record nor
// over it; one whose number is free there moves. The receiving county on both engines.
TEST_F(ProvinceTransfers, AStudentWhoseNumberTheReceivingCountyHoldsIsRefusedNamingBoth)
{
    std::unique_ptr<CountyServer> onPostgres = CountyServer::OnPostgres(B);
    for (int engine = 0; engine < (onPostgres ? 2 : 1); ++engine) {
        if (engine == 1)
            std::swap(b, onPostgres);
        SCOPED_TRACE(engine == 0 ? "SQLite" : "PostgreSQL");
        const SessionContext onB = Delegated(schoolA);
        const QString proc = QStringLiteral("pub_open_move_stu");
        const QString holder = QStringLiteral("同号学生");
        // B's bureau has made a school of A's first school's code; a student of B there takes a number A gave.
        CopyRows(*b->Db, QStringLiteral("XX_XX"), QStringLiteral("XXDM = ?"), {kSchoolB}, {{"XXDM", kSchoolA}, {"XXMC", QStringLiteral("乙县同号小学")}});
        const auto hold = [&](const Move& m) {
            CopyRows(*b->Db, QStringLiteral("XS_JBXX"), QStringLiteral("XH = (SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01')"), {kSchoolB},
                    {{"XH", m.Xh}, {"XM", holder}, {"XXDM", kSchoolA}});
            b->Db->Exec(QStringLiteral("INSERT INTO XS_YD (XH, XN, XQ, YDM, NR, BS, ISSEND, GUID_ID) VALUES (?, '2024/2025', '上', '13', '本县区的记录', '1', '1', ?)"),
                        {m.Xh, QUuid::createUuid().toString(QUuid::WithoutBraces)});
        };
        const auto names = [&](const Move& m, const QString& refusal) {
            return refusal.contains(m.Xm) && refusal.contains(holder) && refusal.contains(m.Xh);
        };
        const auto holdersRecord = [&](const Move& m) {
            QList<QVariantList> rows = b->Db->Rows(QStringLiteral("SELECT XM, XXDM, BJBH, XSZT, XJFH FROM XS_JBXX WHERE XH = ?"), {m.Xh});
            rows += b->Db->Rows(QStringLiteral("SELECT NR, BS FROM XS_YD WHERE XH = ? ORDER BY NR"), {m.Xh});
            return rows;
        };

        // The registration: one whose number B does not hold goes; one whose number it holds is
        // refused on B, so that A, asked second, never registers it.
        const Move m = Student();
        EXPECT_EQ(Register(m), QStringLiteral("31131313"));
        const Move taken = Student();
        hold(taken);
        const QString refused =
            b->Refusal(onB, QStringLiteral("open_xs_yd_zx_insert_sn_jbxx"), InsertWithRecordParams(onB, 1, taken, QStringLiteral("31131313")));
        EXPECT_TRUE(names(taken, refused)) << refused.toStdString();
        EXPECT_EQ(b->Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_TMP WHERE XH = ?"), {taken.Xh}), 0);

        // The archive: m's number went to a student of B after his move was registered and approved.
        for (CountyServer* c : {a.get(), b.get()}) {
            c->Db->Exec(QStringLiteral("UPDATE XS_YD_ZX_TMP SET SPLXM = '33333333' WHERE GUID_ID = ?"), {m.Guid});
            c->Db->Exec(QStringLiteral("UPDATE XS_YD_SP_TMP SET SPLXM = '33333333' WHERE GUID_ID = ?"), {m.Guid});
        }
        hold(m);
        const QList<QVariantList> before = holdersRecord(m);
        const Answer cleared = b->Open(onB, proc, MoveParams(onB, 22, m, QStringLiteral("XS_JBXX,XS_YD"), QStringLiteral("XH,ID")));
        ASSERT_EQ(cleared.Count(), 2);
        for (int i = 0; i < cleared.Count(); ++i) {
            EXPECT_EQ(cleared.Value(i, QStringLiteral("SL")).toInt(), 0);
            EXPECT_TRUE(names(m, cleared.Value(i, QStringLiteral("ERROR")).toString())) << cleared.Value(i, QStringLiteral("ERROR")).toString().toStdString();
        }
        const QString one = b->Refusal(onB, proc, MoveParams(onB, 21, m, QStringLiteral("XS_YD"), QStringLiteral("ID")));
        EXPECT_TRUE(names(m, one)) << one.toStdString();
        // His rows as the migration sends them: his record, and a row of another table beside the holder's record.
        const auto send = [&](const QString& table, const QVariantMap& values) {
            try {
                return b->Resolver->Apply(onB, table, ChangeSet({{ukInsert, {}, values}}), true).Rows.value(0).Message;
            } catch (const AppError& e) {
                return e.message();
            }
        };
        for (const auto& [table, values] :
             {std::pair{QStringLiteral("XS_JBXX"), QVariantMap{{"XH", m.Xh}, {"XM", m.Xm}, {"XXDM", kSchoolA}, {"BS", "1"}, {"ISSEND", "1"}}},
              std::pair{QStringLiteral("XS_YD"), QVariantMap{{"XH", m.Xh}, {"XN", "2024/2025"}, {"XQ", QStringLiteral("上")}, {"YDM", "13"},
                                                            {"NR", QStringLiteral("迁来的记录")}, {"BS", "1"}, {"ISSEND", "1"},
                                                            {"GUID_ID", QUuid::createUuid().toString(QUuid::WithoutBraces)}}}}) {
            const QString refusal = send(table, values);
            EXPECT_TRUE(names(m, refusal)) << table.toStdString() << ": " << refusal.toStdString();
        }
        // Nor does closing B's side put the holder into the move's class.
        const QString closing = b->Refusal(onB, QStringLiteral("open_xs_yd_zx_update_sn_move"), CloseParams(onB, 1, m));
        EXPECT_TRUE(names(m, closing)) << closing.toStdString();
        EXPECT_EQ(holdersRecord(m), before);

        // Once the number is free in B again, his archive moves.
        b->Db->Exec(QStringLiteral("DELETE FROM XS_YD WHERE XH = ?"), {m.Xh});
        b->Db->Exec(QStringLiteral("DELETE FROM XS_JBXX WHERE XH = ?"), {m.Xh});
        const Migration done = Migrate(*a, schoolA, *b, onB, m);
        EXPECT_EQ(done.Saved.value(QStringLiteral("XS_JBXX")), 1);
        EXPECT_EQ(b->Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {m.Xh}), m.Xm);
    }
    if (onPostgres)
        std::swap(b, onPostgres);
}

// The receiving server holds no record of a student moving in until his archive arrives: its
// school's lists and the approval page show his numbers and household county as the sending
// county sent them with the registration, on both engines, and so do the demo's moves in.
TEST_F(ProvinceTransfers, AStudentMovingInShowsHisNumbersBeforeHisArchiveArrives)
{
    const QStringList fields{QStringLiteral("SFZ"), QStringLiteral("BNBH"), QStringLiteral("XJFH"), QStringLiteral("HKSXM")};
    const auto rowOf = [&](const Answer& l, const QString& guid, const QStringList& names) {
        QStringList values;
        for (int i = 0; i < l.Count(); ++i)
            if (l.Value(i, QStringLiteral("GUID_ID")).toString() == guid)
                for (const QString& f : names)
                    values.append(l.Value(i, f).toString());
        return values;
    };
    const auto approvals = [&](CountyServer& c, const SessionContext& bureau) {
        return c.Open(bureau, QStringLiteral("open_xs_yd_sp_tmp"), Std(bureau, 22, {QString(), QString(), QString()}));
    };
    // The demo's: its 7 waiting moves in, besides any completed, on each county's approval page.
    for (const auto& [c, bureau] : {std::pair{a.get(), bureauA}, std::pair{b.get(), bureauB}}) {
        const Answer l = approvals(*c, bureau);
        int movesIn = 0;
        for (int i = 0; i < l.Count(); ++i) {
            if (l.Value(i, QStringLiteral("YDM")).toString() != QLatin1String("04"))
                continue;
            ++movesIn;
            for (const QString& f : {QStringLiteral("SFZ"), QStringLiteral("XJFH"), QStringLiteral("HKSXM")})
                EXPECT_FALSE(l.Value(i, f).toString().isEmpty()) << f.toStdString() << " of " << l.Value(i, QStringLiteral("XM")).toString().toStdString();
        }
        EXPECT_GE(movesIn, 7);
    }

    std::unique_ptr<CountyServer> onPostgres = CountyServer::OnPostgres(B);
    for (int engine = 0; engine < (onPostgres ? 2 : 1); ++engine) {
        if (engine == 1)
            std::swap(b, onPostgres);
        SCOPED_TRACE(engine == 0 ? "SQLite" : "PostgreSQL");
        const Move m = Student();
        const QVariantList record =
            a->Db->Rows(QStringLiteral("SELECT SFZ, BNBH, XJFH, HKSXM FROM XS_JBXX WHERE XH = ?"), {m.Xh}).value(0);
        QStringList sent;
        for (const QVariant& v : record)
            sent.append(v.toString());
        ASSERT_EQ(sent.size(), 4);
        ASSERT_FALSE(sent.contains(QString()));
        const QString state = QStringLiteral("31131313");
        QVariantList p = InsertWithRecordParams(Delegated(schoolA), 1, m, state);
        p[45] = sent[0];
        p[39] = sent[1];
        p[46] = sent[2];
        p[41] = sent[3];
        b->Call(Delegated(schoolA), QStringLiteral("open_xs_yd_zx_insert_sn_jbxx"), p);
        a->Call(schoolA, QStringLiteral("open_xs_yd_zx_insert_sn"), InsertParams(schoolA, 1, m, state));
        ASSERT_EQ(b->Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XH = ?"), {m.Xh}), 0);

        const auto schoolList = [&](int op) {
            return b->Open(schoolB, QStringLiteral("open_xs_yd"), Std(schoolB, op, {kSchoolB, QString(), QString(), QString(),
                                                                                    QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), QString()}));
        };
        EXPECT_EQ(rowOf(schoolList(72), m.Guid, fields.mid(0, 3)), sent.mid(0, 3)) << "待本校审核转入学生";
        EXPECT_EQ(rowOf(approvals(*b, bureauB), m.Guid, {QStringLiteral("SFZ"), QStringLiteral("XJFH"), QStringLiteral("HKSXM")}),
                  (QStringList{sent[0], sent[2], sent[3]}))
            << "approval page";
        for (const char* table : {"XS_YD_ZX_TMP", "XS_YD_SP_TMP"})
            b->Db->Exec(QStringLiteral("UPDATE %1 SET SPLXM = '31132313' WHERE GUID_ID = ?").arg(QLatin1String(table)), {m.Guid});
        EXPECT_EQ(rowOf(schoolList(79), m.Guid, fields.mid(0, 3)), sent.mid(0, 3)) << "审核未通过";
    }
    if (onPostgres)
        std::swap(b, onPostgres);
}

} // namespace

// The demo's moves between the two counties: every one on both servers under one key and in one
// state, in each state but moved (a move is completed live). The moves the pupils' records hold
// from before, whose archives moved, are each county's own history.
TEST_F(ProvinceTransfers, TheDemoMovesAreTheSameOnBothServers)
{
    const QString rows = QStringLiteral("SELECT GUID_ID, SPLXM, COALESCE(SFQY, '') FROM XS_YD_ZX_TMP WHERE ZXLXM IN ('72', '73', '42', '43') "
                                        "AND COALESCE(SFQY, '') <> '是' ORDER BY GUID_ID");
    const auto onA = a->Db->Rows(rows), onB = b->Db->Rows(rows);
    ASSERT_EQ(onA.size(), 14);
    EXPECT_EQ(onB, onA);
    QMap<QString, int> states;
    for (const QVariantList& r : onA) {
        const QString state = r[1].toString();
        ++states[state == QLatin1String("33333333")               ? QStringLiteral("unmoved")
                 : state.contains(QLatin1Char('2'))                ? QStringLiteral("refused")
                 : state[0] == QLatin1Char('1') || state[4] == QLatin1Char('1') ? QStringLiteral("school")
                                                                              : QStringLiteral("levels")];
    }
    EXPECT_EQ(states, (QMap<QString, int>{{QStringLiteral("school"), 4}, {QStringLiteral("levels"), 4}, {QStringLiteral("refused"), 4},
                                          {QStringLiteral("unmoved"), 2}}));
}

} // namespace province_transfers_tests
