// Local database mode: the procedure library and change sets in-process over a SQLite file,
// driven through a client dataset as the client drives it.
#include "server/tests/ServerTestSupport.h"

#include "platform/dataset/ClientDataSet.h"
#include "server/core/LocalProcedureHost.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// Its own namespace: the test files of a binary are compiled together.
namespace local_procedure_host_tests {

using namespace server;
using namespace server::test;

namespace {

TEST(LocalProcedureHost, OpenEditSaveWithIdentityRefresh)
{
    auto schema = std::make_shared<Schema>();
    AddCoreTables(*schema);
    schema->AddTable(QStringLiteral("XS_BZ")).Identity(QStringLiteral("BZID")).Text(QStringLiteral("BZNR"), 50).Audit().AllowChangeSets();
    ProcedureRegistry registry;
    registry.Add(QStringLiteral("open_xs_bz"), [](const ProcCall& call) {
        return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT BZID, BZNR, LRR FROM XS_BZ ORDER BY BZID")));
    });

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("local.db"));
    LocalProcedureHost host(file, schema, registry);
    const SessionContext session = SchoolAdminSession();
    host.SetSession(session);
    const QVariantList params{1, session.UserKind, session.UserId, session.SXM};

    TClientDataSet cds;
    cds.SetData(host.OpenProc(QStringLiteral("open_xs_bz"), params));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("BZID"))->DataType(), ftAutoInc);
    cds.Append();
    cds.FieldByName(QStringLiteral("BZNR"))->SetAsString(QStringLiteral("第一条"));
    cds.Post();

    const QByteArray answer = host.SaveDelta(QStringLiteral("XS_BZ"), cds.Delta(), true);
    EXPECT_TRUE(cds.Reconcile(answer));
    const qint64 id = host.Db().Scalar(QStringLiteral("SELECT BZID FROM XS_BZ")).toLongLong();
    EXPECT_GT(id, 0);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("BZID"))->AsLargeInt(), id);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("LRR"))->AsString(), session.FullName);

    // The saved row is visible through the procedure, also after reopening the file.
    cds.Edit();
    cds.FieldByName(QStringLiteral("BZNR"))->SetAsString(QStringLiteral("改过"));
    cds.Post();
    EXPECT_TRUE(cds.Reconcile(host.SaveDelta(QStringLiteral("XS_BZ"), cds.Delta(), false)));
    LocalProcedureHost reopened(file, schema, registry);
    reopened.SetSession(session);
    TClientDataSet again;
    again.SetData(reopened.OpenProc(QStringLiteral("open_xs_bz"), params));
    ASSERT_EQ(again.RecordCount(), 1);
    EXPECT_EQ(again.FieldByName(QStringLiteral("BZNR"))->AsString(), QStringLiteral("改过"));
    EXPECT_FALSE(reopened.ExecProc(QStringLiteral("open_xs_bz"), params).has_value());
}

} // namespace

} // namespace local_procedure_host_tests
