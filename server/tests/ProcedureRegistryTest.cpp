// Dispatch of the procedure registry: identity positions, layouts, the right gate.
#include "server/tests/ServerTestSupport.h"

#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "protocol/UserKind.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace procedure_registry_tests {

using namespace server;
using namespace server::test;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = TestDatabase::Create(Engine::SQLite);
        m_registry.Add(QStringLiteral("open_test_echo"), [this](const ProcCall& call) {
            ++m_calls;
            return ProcResult::FromStrings({QString::number(call.OpCode), call.Text(4), call.Session.XXDM});
        });
        m_registry.Add(QStringLiteral("pub_open_xx_xx"), [](const ProcCall& call) {
            return ProcResult::FromStrings({call.Text(0)});
        }, ParamLayout::Free);
    }
    QVariantList StandardParams(const QVariant& op = 2) const
    {
        return {op, m_session.UserKind, m_session.UserId, m_session.SXM, QStringLiteral("值")};
    }
    ProcResult Call(const QString& name, const QVariantList& params)
    {
        return m_registry.Call(m_db->Db(), m_session, name, params);
    }

    std::unique_ptr<TestDatabase> m_db;
    ProcedureRegistry m_registry;
    SessionContext m_session = SchoolAdminSession();
    int m_calls = 0;
};

TEST_F(RegistryTest, StandardCallReachesTheHandlerWithOpCodeAndSession)
{
    const ProcResult r = Call(QStringLiteral("OPEN_Test_Echo"), StandardParams(QStringLiteral("2")));
    ASSERT_EQ(r.ResultKind, ProcResult::Strings);
    EXPECT_EQ(r.Values, (QStringList{QStringLiteral("2"), QStringLiteral("值"), m_session.XXDM}));
}

// Positions 1-3 must be the session's own user kind, user id and county code.
TEST_F(RegistryTest, SpoofedOrMissingIdentityIsRefused)
{
    QList<QVariantList> refused;
    for (int position = 1; position <= 3; ++position) {
        QVariantList p = StandardParams();
        p[position] = QStringLiteral("1");
        refused.append(p);
    }
    refused.append(StandardParams().mid(0, 3));                    // too short
    refused.append(StandardParams(QStringLiteral("abc")));         // op code not a number
    for (const QVariantList& params : refused)
        EXPECT_THROW(Call(QStringLiteral("open_test_echo"), params), AppError);
    EXPECT_EQ(m_calls, 0);
}

TEST_F(RegistryTest, FreeLayoutUnknownNamesDuplicatesAndGate)
{
    EXPECT_EQ(Call(QStringLiteral("pub_open_xx_xx"), {QStringLiteral("201001")}).Values, QStringList{QStringLiteral("201001")});
    EXPECT_THROW(Call(QStringLiteral("no_such_proc"), StandardParams()), AppError);
    EXPECT_THROW(m_registry.Add(QStringLiteral("Open_Test_Echo"), [](const ProcCall&) { return ProcResult(); }), AppError);

    m_registry.Add(ProcedureDef{QStringLiteral("open_test_guarded"), [](const ProcCall&) { return ProcResult(); },
                                ParamLayout::Standard, QStringLiteral("XS_EDIT")});
    QStringList seen;
    m_registry.SetGate([&seen](const ProcCall& call, const ProcedureDef& def) {
        seen.append(def.RequiredRight);
        if (!def.RequiredRight.isEmpty() && !protocol::IsBureauAdmin(call.Session.UserKind))
            throw AppError(QStringLiteral("没有权限"));
    });
    EXPECT_THROW(Call(QStringLiteral("open_test_guarded"), StandardParams()), AppError);
    EXPECT_NO_THROW(Call(QStringLiteral("open_test_echo"), StandardParams()));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("XS_EDIT"), QString()}));
}

// A declared procedure takes its name and value names from the declaration: the handler reads
// values by name, and a name the declaration lacks is an error, not an empty value.
TEST_F(RegistryTest, DeclaredProcedureReadsItsValuesByName)
{
    static constexpr protocol::Procedure decl{"open_test_declared", {"school", "grade"}, {1}};
    static_assert(decl.Position("grade") == 5 && decl.Position("class") == -1);
    m_registry.Add(Procedure(decl, QString()).Open(1, [](const ProcCall& call) {
        return ProcResult::FromStrings({call.Text("grade"), call.Text("school")});
    }));
    m_registry.Add(Procedure(QStringLiteral("open_test_misnamed"), QString()).Open(1, [](const ProcCall& call) {
        return ProcResult::FromStrings({call.Text("school")});
    }));
    QVariantList params = StandardParams(1);
    params << QStringLiteral("31");
    EXPECT_EQ(Call(QStringLiteral("open_test_declared"), params).Values, (QStringList{QStringLiteral("31"), QStringLiteral("值")}));
    EXPECT_THROW(Call(QStringLiteral("open_test_misnamed"), params), AppError);
}

// The op-code table: an op it lacks gets the one message, and a call through the other service
// operation than the op declares is refused before its handler runs.
TEST_F(RegistryTest, OpCodeTableRefusesUnknownOpsAndTheWrongOperationBeforeRunning)
{
    int runs = 0;
    const auto run = [&runs](ProcResult r) {
        return [&runs, r](const ProcCall&) {
            ++runs;
            return r;
        };
    };
    m_registry.Add(Procedure(QStringLiteral("open_test_ops"), QString())
                       .Open(1, run(ProcResult::FromPacket(QByteArray("p"))))
                       .Exec(11, run(ProcResult::FromStrings({QStringLiteral("ok")}))));
    try {
        Call(QStringLiteral("open_test_ops"), StandardParams(3));
        ADD_FAILURE() << "op 3 was served";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("过程open_test_ops不支持操作3"));
    }
    EXPECT_THROW(m_registry.Call(m_db->Db(), m_session, QStringLiteral("open_test_ops"), StandardParams(1), CallKind::Exec), AppError);
    EXPECT_THROW(m_registry.Call(m_db->Db(), m_session, QStringLiteral("open_test_ops"), StandardParams(11), CallKind::Open), AppError);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(m_registry.Call(m_db->Db(), m_session, QStringLiteral("open_test_ops"), StandardParams(1), CallKind::Open).ResultKind,
              ProcResult::Packet);
    EXPECT_EQ(m_registry.Call(m_db->Db(), m_session, QStringLiteral("open_test_ops"), StandardParams(11), CallKind::Exec).Values,
              QStringList{QStringLiteral("ok")});
    EXPECT_EQ(runs, 2);
}

// Whatever a procedure wrote is gone when it fails, or when it answers otherwise than the
// operation it was called through (a procedure without an op-code table is checked afterwards).
TEST_F(RegistryTest, AFailedProcedureKeepsNothingItWrote)
{
    Store& db = m_db->Db();
    db.Exec(QStringLiteral("CREATE TABLE T_WRITES (V TEXT)"));
    const auto writeThen = [](ProcResult answer) {
        return [answer](const ProcCall& call) {
            call.Db.Exec(QStringLiteral("INSERT INTO T_WRITES (V) VALUES (?)"), {call.Name});
            if (call.Text(4) == QLatin1String("fail"))
                throw AppError(QStringLiteral("失败"));
            return answer;
        };
    };
    const ProcResult strings = ProcResult::FromStrings({QStringLiteral("ok")});
    m_registry.Add(Procedure(QStringLiteral("open_test_write"), QString()).Exec(21, writeThen(strings)));
    m_registry.Add(QStringLiteral("open_test_legacy"), writeThen(ProcResult::FromPacket(QByteArray("p"))));

    const struct {
        const char* Name;
        const char* Value;
        CallKind Via;
        bool Kept;
    } cases[] = {
        {"open_test_write", "fail", CallKind::Exec, false},
        {"open_test_legacy", "ok", CallKind::Exec, false}, // a packet through "exec"
        {"open_test_legacy", "fail", CallKind::Open, false},
        {"open_test_write", "ok", CallKind::Exec, true},
        {"open_test_legacy", "ok", CallKind::Open, true},
    };
    for (const auto& c : cases) {
        const QString name = QLatin1String(c.Name);
        QVariantList params = StandardParams(21);
        params[4] = QLatin1String(c.Value);
        const int before = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM T_WRITES")).toInt();
        try {
            m_registry.Call(db, m_session, name, params, c.Via);
            EXPECT_TRUE(c.Kept) << c.Name << " " << c.Value;
        } catch (const AppError&) {
            EXPECT_FALSE(c.Kept) << c.Name << " " << c.Value;
        }
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM T_WRITES")).toInt(), before + (c.Kept ? 1 : 0))
            << c.Name << " " << c.Value;
    }
}

} // namespace

namespace {

// A user of another county (a delegation ticket's session) reaches only procedures marked
// callable from another county; the rights gate, which knows the county's own users, is not
// asked; a two-county record must have the caller's county as its other side.
TEST(RegistryDelegation, OtherCountyCallersReachOnlyMarkedProcedures)
{
    const std::unique_ptr<TestDatabase> db = TestDatabase::Create(Engine::SQLite);
    ProcedureRegistry registry;
    const ProcHandler echo = [](const ProcCall& call) {
        server::procs::RequireOtherSide(call, call.Text(0));
        return ProcResult::FromStrings({QStringLiteral("ran")});
    };
    registry.Add(Procedure(QStringLiteral("pub_marked"), QStringLiteral("LOGIN"), ParamLayout::Free).ExecReads(0, echo).FromOtherCounty());
    registry.Add(Procedure(QStringLiteral("pub_plain"), QStringLiteral("LOGIN"), ParamLayout::Free).ExecReads(0, echo));
    int gateAsked = 0;
    registry.SetGate([&gateAsked](const ProcCall&, const ProcedureDef&) { ++gateAsked; });

    SessionContext visitor = SchoolAdminSession();
    visitor.SXM = QStringLiteral("470102");
    visitor.DelegatedFrom = QStringLiteral("470102");
    EXPECT_EQ(registry.Call(db->Db(), visitor, QStringLiteral("pub_marked"), {QStringLiteral("470102")}).Values,
              QStringList{QStringLiteral("ran")});
    EXPECT_THROW(registry.Call(db->Db(), visitor, QStringLiteral("pub_marked"), {QStringLiteral("470104")}), AppError);
    EXPECT_THROW(registry.Call(db->Db(), visitor, QStringLiteral("pub_plain"), {QStringLiteral("470102")}), AppError);
    EXPECT_EQ(gateAsked, 0);

    // The county's own users call both and pass the gate, whatever the record's other side.
    const SessionContext own = SchoolAdminSession();
    EXPECT_NO_THROW(registry.Call(db->Db(), own, QStringLiteral("pub_plain"), {QStringLiteral("470104")}));
    EXPECT_NO_THROW(registry.Call(db->Db(), own, QStringLiteral("pub_marked"), {QStringLiteral("470104")}));
    EXPECT_EQ(gateAsked, 2);

    // An op marked with the functions it serves takes only a ticket for one of them; a ticket of
    // no function reaches nothing that needs one.
    registry.Add(Procedure(QStringLiteral("pub_served"), QStringLiteral("LOGIN"), ParamLayout::Free)
                     .ExecReads(0, echo)
                     .FromOtherCounty({0}, {33, 40}));
    for (const auto& [function, reached] : {std::pair{33, true}, std::pair{40, true}, std::pair{0, false}, std::pair{20, false}}) {
        visitor.DelegatedFunction = function;
        if (reached) {
            EXPECT_NO_THROW(registry.Call(db->Db(), visitor, QStringLiteral("pub_served"), {QStringLiteral("470102")})) << function;
        } else {
            try {
                registry.Call(db->Db(), visitor, QStringLiteral("pub_served"), {QStringLiteral("470102")});
                ADD_FAILURE() << function;
            } catch (const AppError& e) {
                EXPECT_EQ(e.message(), QString::fromUtf8(kNoFunctionRightText)) << function;
            }
        }
    }
}

// The write gate is asked inside the write's own transaction, for the county's users and for a
// caller of another county alike: no other writer (a rollover starting) gets in between what the
// gate read and the write. A refusal there leaves nothing written.
TEST(RegistryWriteGate, AskedInsideTheWritesTransactionForEveryCaller)
{
    const std::unique_ptr<TestDatabase> db = TestDatabase::Create(Engine::SQLite);
    db->Db().Exec(QStringLiteral("CREATE TABLE GATE_T (N INTEGER)"));
    ProcedureRegistry registry;
    const ProcHandler write = [](const ProcCall& call) {
        call.Db.Exec(QStringLiteral("INSERT INTO GATE_T (N) VALUES (1)"));
        return ProcResult::FromStrings({QStringLiteral("ran")});
    };
    registry.Add(Procedure(QStringLiteral("pub_write"), QStringLiteral("LOGIN"), ParamLayout::Free).Exec(0, write).FromOtherCounty());
    registry.Add(Procedure(QStringLiteral("pub_read"), QStringLiteral("LOGIN"), ParamLayout::Free)
                     .ExecReads(0, [](const ProcCall&) { return ProcResult::FromStrings({}); }));
    StoreOptions quick;
    quick.BusyTimeoutMs = 50;
    const std::unique_ptr<Store> other = Store::Open(db->Target(), nullptr, quick);
    QString refuse;
    int asked = 0;
    registry.SetWriteGate([&](const ProcCall&, const ProcedureDef&) {
        ++asked;
        EXPECT_THROW(other->Exec(QStringLiteral("INSERT INTO GATE_T (N) VALUES (2)")), AppError) << "another writer got in";
        if (!refuse.isEmpty())
            throw AppError(refuse);
    });

    SessionContext visitor = SchoolAdminSession();
    visitor.DelegatedFrom = QStringLiteral("470103");
    for (const SessionContext& caller : {SchoolAdminSession(), visitor})
        EXPECT_EQ(registry.Call(db->Db(), caller, QStringLiteral("pub_write"), {QString()}).Values, QStringList{QStringLiteral("ran")});
    EXPECT_EQ(asked, 2);
    registry.Call(db->Db(), SchoolAdminSession(), QStringLiteral("pub_read"), {QString()});
    EXPECT_EQ(asked, 2) << "a read is not a write";

    refuse = QStringLiteral("暂停");
    EXPECT_THROW(registry.Call(db->Db(), visitor, QStringLiteral("pub_write"), {QString()}), AppError);
    EXPECT_EQ(db->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM GATE_T WHERE N = 1")).toInt(), 2);
    EXPECT_EQ(db->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM GATE_T WHERE N = 2")).toInt(), 0);
}

} // namespace

} // namespace procedure_registry_tests
