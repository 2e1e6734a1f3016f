// Dispatch of the procedure registry: identity positions, layouts, the right gate.
#include "ServerTestSupport.h"

#include <ProcedureRegistry.h>

#include <gtest/gtest.h>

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
    EXPECT_EQ(Call(QStringLiteral("pub_open_xx_xx"), {QStringLiteral("4701020001")}).Values,
              QStringList{QStringLiteral("4701020001")});
    EXPECT_THROW(Call(QStringLiteral("no_such_proc"), StandardParams()), AppError);
    EXPECT_THROW(m_registry.Add(QStringLiteral("Open_Test_Echo"), [](const ProcCall&) { return ProcResult(); }), AppError);

    m_registry.Add(ProcedureDef{QStringLiteral("open_test_guarded"), [](const ProcCall&) { return ProcResult(); },
                                ParamLayout::Standard, QStringLiteral("XS_EDIT")});
    QStringList seen;
    m_registry.SetGate([&seen](const ProcCall& call, const ProcedureDef& def) {
        seen.append(def.RequiredRight);
        if (!def.RequiredRight.isEmpty() && call.Session.UserKind != QLatin1String("1"))
            throw AppError(QStringLiteral("没有权限"));
    });
    EXPECT_THROW(Call(QStringLiteral("open_test_guarded"), StandardParams()), AppError);
    EXPECT_NO_THROW(Call(QStringLiteral("open_test_echo"), StandardParams()));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("XS_EDIT"), QString()}));
}

} // namespace
