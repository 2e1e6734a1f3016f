// The system log as a property of the administration's writing procedures: every writing op they
// register names its entry, and the writes that used to leave none now leave theirs.
#include "server/tests/procs_fixture.h"

#include "protocol/Admin.h"
#include "protocol/Core.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"

// Its own namespace: the test files of a binary are compiled together.
namespace admin_log_tests {

using namespace server;
using namespace server::test;

namespace {

class AdminLogTest : public ProcsTest {
protected:
    // The entries of the event, with what each concerns.
    QStringList Entries(const QString& event)
    {
        QStringList records;
        for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT COMPUTER FROM SYS_USER_LOG WHERE EVENTSM = ? ORDER BY ID"), {event}))
            records << r.value(0).toString();
        return records;
    }
};

// The administration's procedures: its module's, the code editors' procedure and any other one
// whose right is an administrator's or one of the administration's functions.
bool Administrative(const ProcedureDef& def)
{
    if (def.File.startsWith(QLatin1String("server/procedures/admin/")) || def.Name == QLatin1String(protocol::pub_open_mb_data::Proc.Name))
        return true;
    QStringList rights{def.RequiredRight};
    for (const OpDef& op : def.Ops)
        rights << op.RequiredRight;
    for (const QString& right : rights) {
        if (right == QLatin1String(rights::kRightAdmin))
            return true;
        for (const QString& node : right.split(u',', Qt::SkipEmptyParts)) {
            const int id = node.trimmed().toInt();
            if (id == 85 || id == 86 || id == 821 || id == 822 || id == 845 || id == 846 || id == 851 || id == 852 || (id >= 880 && id <= 902))
                return true;
        }
    }
    return false;
}

// A new writing op of the administration cannot forget its entry: its registration must name it
// (or say that the op only fills in what a first open needs).
TEST_F(AdminLogTest, EveryWritingOpOfTheAdministrationNamesItsEntry)
{
    QStringList unlogged;
    int writing = 0;
    for (const QString& name : Registry().Names()) {
        const ProcedureDef* def = Registry().Find(name);
        if (!Administrative(*def))
            continue;
        if (def->Ops.isEmpty())
            unlogged << def->Name + QStringLiteral(" (no op table)");
        for (const OpDef& op : def->Ops) {
            if (!op.Writes)
                continue;
            ++writing;
            if (!op.Log)
                unlogged << QStringLiteral("%1 op %2").arg(def->Name).arg(op.Op);
        }
    }
    EXPECT_GT(writing, 30) << "the walk found the administration's procedures";
    EXPECT_TRUE(unlogged.isEmpty()) << unlogged.join(QStringLiteral(", ")).toStdString();
}

// The writes that left no entry, each called as its page calls it.
TEST_F(AdminLogTest, TheWritesThatLeftNoEntryLeaveTheirs)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString s3 = QLatin1String(demo::kSchool3);
    const auto xz = [&](int op, const QString& town, const QString& community = QString()) {
        return QVariantList{op, bureau.UserId, bureau.UserKind, bureau.SXM, town, community};
    };
    ASSERT_TRUE(SendRow(bureau, QStringLiteral("MB_XZ"), ukInsert, {{"XZM", "050"}, {"XZSM", "新设镇"}}).Applied);
    ASSERT_TRUE(SendRow(bureau, QStringLiteral("MB_HKSZD"), ukInsert, {{"HKSZDM", "050001"}, {"HKSZDSM", "新设村"}, {"XZM", "050"}}).Applied);
    ASSERT_TRUE(SendRow(bureau, QStringLiteral("MB_JFLX"), ukInsert, {{"JFLXM", "77"}, {"JFLXSM", "三级制"}}).Applied);
    ASSERT_TRUE(SendRow(bureau, QStringLiteral("MB_JFDJ"), ukInsert, {{"JFDJM", "71"}, {"JFDJSM", "上"}, {"JFLXM", "77"}, {"FS", "90"}}).Applied);
    const QString bjbh = QLatin1String(demo::kHeadTeacherClass);
    const QString xh = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {bjbh});
    const QString account = NewGuid();

    const struct {
        const char* Event;
        QString Record;
        std::function<void()> Write;
    } cases[] = {
        {"复制评价比例", s3 + QStringLiteral("/31"), [&] { Exec(bureau, QStringLiteral("open_sys_pj_bl"), Std(bureau, 11, {s3, "31"})); }},
        {"增加代码", QStringLiteral("MB_XZ/006"),
         [&] {
             Call(bureau, QStringLiteral("pub_open_mb_data"),
                  Std(bureau, 11, {bureau.XXDM, QString(), QString(), QStringLiteral("MB_XZ"), QStringLiteral("006"), QStringLiteral("新建镇"),
                                   QStringLiteral("py"), QString()}));
         }},
        {"增加网络用户", QStringLiteral("xs") + xh,
         [&] {
             Open(admin, QStringLiteral("open_sys_userinfo_xs"),
                  Std(admin, 3, {admin.XXDM, account, bjbh, xh, QString(), QStringLiteral("xs") + xh, QStringLiteral("学生"),
                                 QStringLiteral("0123456789abcdef0123456789abcdef"), QString(), QStringLiteral("是"), QString(), QString(),
                                 QString(), QString()}));
         }},
        {"删除社区", QStringLiteral("050/050001"), [&] { Open(bureau, QStringLiteral("open_mb_xz"), xz(4, "050", "050001")); }},
        {"删除乡镇", QStringLiteral("050"), [&] { Open(bureau, QStringLiteral("open_mb_xz"), xz(3, "050")); }},
        {"删除计分等级", QStringLiteral("77/71"), [&] { Open(bureau, QStringLiteral("open_mb_jf"), Std(bureau, 4, {"77", "71"})); }},
        {"删除计分类型", QStringLiteral("77"), [&] { Open(bureau, QStringLiteral("open_mb_jf"), Std(bureau, 3, {"77", QString()})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Event);
        const QString event = QString::fromUtf8(c.Event);
        const QStringList before = Entries(event);
        ASSERT_NO_THROW(c.Write());
        EXPECT_EQ(Entries(event), before + QStringList{c.Record});
    }

    // A list the same procedure serves, and a refused write, leave none.
    const int entries = Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG"));
    Open(bureau, QStringLiteral("open_mb_xz"), xz(1, QString()));
    Refusal(bureau, QStringLiteral("open_mb_xz"), xz(3, "997"));
    EXPECT_EQ(Open(admin, QStringLiteral("open_sys_userinfo_xs"),
                   Std(admin, 3, {admin.XXDM, NewGuid(), bjbh, xh, QString(), QStringLiteral("other"), QStringLiteral("学生"),
                                  QStringLiteral("0123456789abcdef0123456789abcdef"), QString(), QStringLiteral("是"), QString(), QString(),
                                  QString(), QString()}))
                  .Value(0, QStringLiteral("INIT_RESULT"))
                  .toString(),
              QStringLiteral("该学生已有帐号"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG")), entries);
}

} // namespace

} // namespace admin_log_tests
