// The administration on SQLite, against plain SQL floors measured in the same run.
//
// BM_GrantCatalogue: the bureau's administrator grants every function of the catalogue to a new
// group under 学校组 in one SYS_RIGHT_FUNC change set, as the function-rights page saves it: the
// gate, each row's target, known function, application and the caller's own functions, the
// INSERTs and their change-log rows, in one transaction. Floor BM_PlainSqlGrantCatalogue: the same
// INSERTs and log rows as plain prepared SQL in one transaction.
//
// BM_WebAccounts45: the 45 "open_sys_userinfo_xs" op-3 calls the bulk dialog sends for a class of
// 45, each its own transaction (scope, class, student, name checks, the hash of the login digest,
// the INSERT and its change-log row). Floor BM_PlainSqlWebAccounts45: 45 HashPasswordDigest calls
// with the same INSERTs and log rows as plain SQL in one transaction.
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"
#include "platform/dataset/Packet.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QUuid>

#include <memory>

namespace {

using namespace server;

constexpr int kStudents = 45;
const QString kClass = QStringLiteral("20191698");
const QString kGroup = QStringLiteral("BENCH-GROUP");

// The demo county with a new group under 学校组 and a class of 45 in the first school.
void Grow(Store& db)
{
    Transaction tx(db);
    const QString bureau = QLatin1String(core::kBureauSchoolCode);
    db.Exec(QStringLiteral("INSERT INTO SYS_GROUP (GROUP_ID, GROUP_NM, PARENT_ID, GROUP_ORDER, XXDM, CANDEL) VALUES (?, '测试组', ?, 9, ?, '1')"),
            {kGroup, rights::GroupId(db, bureau, {QStringLiteral("学校组")}), bureau});
    const QString school = QLatin1String(demo::kSchool1);
    db.Exec(QStringLiteral("INSERT INTO XX_BJ (GUID_ID, XXDM, BJBH, BJMC, NJM, BJLXM, XSS, XZ, SFBYB, SFBY, SFFSB, SFZYB, XN, XQ, BS, "
                           "ISSEND) VALUES ('BENCH-CLASS', ?, ?, '六年级(98)班', '16', '01', 45, 6, '是', '否', '否', '否', ?, ?, '0', '0')"),
            {school, kClass, QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm)});
    QSqlQuery student = db.Prepare(QStringLiteral(
        "INSERT INTO XS_JBXX (XH, XXDM, NJM, BJBH, BJMC, SFZ, XM, XBM, CSRQ, BNBH, XJFH, SXM, RXNF, JYJSXM, XSZT, SFZR, BS, ISSEND, "
        "GUID_ID) VALUES (?, ?, '16', ?, '六年级(98)班', ?, ?, '0', ?, ?, ?, ?, '2019', ?, '01', '否', '0', '0', ?)"));
    for (int i = 0; i < kStudents; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        db.Run(student, {school + QStringLiteral("20198") + n, school, kClass, QStringLiteral("BENCHSFZ") + n, QStringLiteral("学生") + n,
                         db.ToDb(ColumnType::Date, QDate(2013, 3, 1)), n, QStringLiteral("XB") + n, QLatin1String(demo::kCounty),
                         QLatin1String(demo::kCounty), QStringLiteral("BENCH-XS-") + n});
    }
    tx.Commit();
}

struct County : bench::DemoCounty {
    SessionContext admin; // the school's; the bureau's is the county's session
    QList<int> catalogue;
    QStringList students;
    County() : DemoCounty(Grow, demo::kBureauAdmin), admin(bench::DemoSession(*db, demo::kSchool1Admin))
    {
        for (const rights::FunctionNode& n : rights::FunctionCatalogue())
            catalogue << n.Id;
        for (const QVariantList& r : db->Rows(QStringLiteral("SELECT XH, SFZ FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH"), {kClass}))
            students << r[0].toString() << r[1].toString();
    }
};

std::unique_ptr<County> FreshCounty() { return std::make_unique<County>(); }

int Count(County& county, const QString& sql, const QVariantList& binds = {})
{
    return county.db->Scalar(sql, binds).toInt();
}

QString Digest(const QString& login)
{
    return LoginDigest(login, QStringLiteral("a1b2c3"));
}

// The whole catalogue granted to a group by one change set through the rights tables' guard.
void Grant(County& county)
{
    TDeltaPacket delta;
    for (const char* f : {"GUID_ID", "GROUP_USER_ID", "SFUSER", "CPN_ID", "APP_ID"})
        delta.Fields.append(TFieldDef{QLatin1String(f), ftString, 40});
    quint32 id = 0;
    for (int cpn : county.catalogue) {
        TDeltaRow row;
        row.ChangeId = ++id;
        row.UpdateKind = ukInsert;
        row.NewValues = {QUuid::createUuid().toString(QUuid::WithoutBraces), kGroup, QStringLiteral("否"), QString::number(cpn),
                         QStringLiteral("2")};
        delta.Rows.append(row);
    }
    benchmark::DoNotOptimize(county.resolver->Apply(county.session, QLatin1String(rights::kRightFuncTable), delta, true));
}

// The floor: the grants and their change-log rows as plain prepared SQL in one transaction.
void PlainGrant(County& county)
{
    Store& db = *county.db;
    const SessionContext& s = county.session;
    const QVariant today = db.ToDb(ColumnType::Date, QDate::currentDate());
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    Transaction tx(db);
    QSqlQuery grant = db.Prepare(QStringLiteral(
        "INSERT INTO SYS_RIGHT_FUNC (GUID_ID, GROUP_USER_ID, SFUSER, CPN_ID, APP_ID, LRR, LRRQ) VALUES (?, ?, '否', ?, '2', ?, ?)"));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO %1 (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) "
                                              "VALUES (?, ?, 'I', ?, NULL, ?, ?, ?, ?, ?)")
                                   .arg(QLatin1String(kChangeLogTable)));
    for (int cpn : county.catalogue) {
        const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        db.Run(grant, {guid, kGroup, cpn, s.FullName, today});
        for (const auto& [field, value] : QList<QPair<QString, QVariant>>{{QStringLiteral("GROUP_USER_ID"), kGroup},
                                                                          {QStringLiteral("SFUSER"), QStringLiteral("否")},
                                                                          {QStringLiteral("CPN_ID"), cpn},
                                                                          {QStringLiteral("APP_ID"), QStringLiteral("2")}})
            db.Run(log, {QStringLiteral("SYS_RIGHT_FUNC"), guid, field, value, s.UserId, s.LoginName, now, s.PeerAddress});
    }
    tx.Commit();
}

// The class's web accounts made one call each, as the page sends them.
void MakeAccounts(County& county)
{
    const SessionContext& s = county.admin;
    for (int i = 0; i < county.students.size(); i += 2) {
        const QString& login = county.students[i + 1];
        const QVariantList params{3, s.UserKind, s.UserId, s.SXM, QLatin1String(demo::kSchool1),
                                  QUuid::createUuid().toString(QUuid::WithoutBraces), kClass, county.students[i], QString(), login,
                                  QStringLiteral("学生"), Digest(login), QString(), QStringLiteral("是"), QString(), QString(),
                                  QString(), QString()};
        benchmark::DoNotOptimize(county.registry.Call(*county.db, s, QStringLiteral("open_sys_userinfo_xs"), params, CallKind::Open));
    }
}

// The floor: the accounts (each password hashed) and their log rows as plain SQL in one transaction.
void PlainAccounts(County& county)
{
    Store& db = *county.db;
    const SessionContext& s = county.admin;
    const QVariant today = db.ToDb(ColumnType::Date, QDate::currentDate());
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    Transaction tx(db);
    QSqlQuery account = db.Prepare(QStringLiteral(
        "INSERT INTO SYS_USERINFO_XS (USER_PWD_HASH, USER_ID, XXDM, BJBH, XH, USER_NM, USER_FULL_NM, SFUSE, LRR, LRRQ) "
        "VALUES (?, ?, ?, ?, ?, ?, '学生', '是', ?, ?)"));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO %1 (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) "
                                              "VALUES ('SYS_USERINFO_XS', ?, 'I', ?, NULL, ?, ?, ?, ?, ?)")
                                   .arg(QLatin1String(kChangeLogTable)));
    for (int i = 0; i < county.students.size(); i += 2) {
        const QString& login = county.students[i + 1];
        const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        db.Run(account, {HashPasswordDigest(Digest(login)), guid, QLatin1String(demo::kSchool1), kClass, county.students[i], login,
                         s.FullName, today});
        for (const auto& [field, value] : QList<QPair<QString, QVariant>>{
                 {QStringLiteral("USER_ID"), guid}, {QStringLiteral("XXDM"), QLatin1String(demo::kSchool1)},
                 {QStringLiteral("BJBH"), kClass}, {QStringLiteral("XH"), county.students[i]},
                 {QStringLiteral("USER_NM"), login}, {QStringLiteral("USER_FULL_NM"), QStringLiteral("学生")},
                 {QStringLiteral("SFUSE"), QStringLiteral("是")}, {QStringLiteral("LRR"), s.FullName}, {QStringLiteral("LRRQ"), today}})
            db.Run(log, {guid, field, value, s.UserId, s.LoginName, now, s.PeerAddress});
    }
    tx.Commit();
}

void BM_GrantCatalogue(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty,
        [](std::unique_ptr<County>& county) { Grant(*county); },
        [&](std::unique_ptr<County>& county) {
            if (Count(*county, QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_FUNC WHERE GROUP_USER_ID = ?"), {kGroup}) != county->catalogue.size())
                state.SkipWithError("the catalogue was not granted");
        });
}

void BM_PlainSqlGrantCatalogue(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty,
        [](std::unique_ptr<County>& county) { PlainGrant(*county); },
        [&](std::unique_ptr<County>& county) {
            if (Count(*county, QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_FUNC WHERE GROUP_USER_ID = ?"), {kGroup}) != county->catalogue.size())
                state.SkipWithError("the floor did not grant the catalogue");
        });
}

void BM_WebAccounts45(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty,
        [](std::unique_ptr<County>& county) { MakeAccounts(*county); },
        [&](std::unique_ptr<County>& county) {
            if (Count(*county, QStringLiteral("SELECT COUNT(*) FROM SYS_USERINFO_XS WHERE BJBH = ?"), {kClass}) != kStudents)
                state.SkipWithError("the accounts were not made");
        });
    state.counters["accounts"] = kStudents;
}

void BM_PlainSqlWebAccounts45(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty,
        [](std::unique_ptr<County>& county) { PlainAccounts(*county); },
        [&](std::unique_ptr<County>& county) {
            if (Count(*county, QStringLiteral("SELECT COUNT(*) FROM SYS_USERINFO_XS WHERE BJBH = ?"), {kClass}) != kStudents)
                state.SkipWithError("the floor did not make the accounts");
        });
    state.counters["accounts"] = kStudents;
}

// Each job and its floor in the same iterations, each on a fresh copy of its own: the ratio is the
// figure.
void BM_GrantAgainstFloorInTurn(benchmark::State& state)
{
    bench::RunInTurnOnFresh<County>(
        state, Grant, [](County&, County&) {}, PlainGrant,
        [&](County& measured, County& floor) {
            const QString granted = QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_FUNC WHERE GROUP_USER_ID = ?");
            if (Count(measured, granted, {kGroup}) != measured.catalogue.size() || Count(floor, granted, {kGroup}) != floor.catalogue.size())
                state.SkipWithError("the catalogue was not granted");
        });
}

void BM_WebAccountsAgainstFloorInTurn(benchmark::State& state)
{
    bench::RunInTurnOnFresh<County>(
        state, MakeAccounts, [](County&, County&) {}, PlainAccounts,
        [&](County& measured, County& floor) {
            const QString made = QStringLiteral("SELECT COUNT(*) FROM SYS_USERINFO_XS WHERE BJBH = ?");
            if (Count(measured, made, {kClass}) != kStudents || Count(floor, made, {kClass}) != kStudents)
                state.SkipWithError("the accounts were not made");
        });
    state.counters["accounts"] = kStudents;
}

BENCHMARK(BM_GrantCatalogue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainSqlGrantCatalogue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WebAccounts45)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainSqlWebAccounts45)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GrantAgainstFloorInTurn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_WebAccountsAgainstFloorInTurn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
