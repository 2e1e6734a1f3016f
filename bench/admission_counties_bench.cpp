// Entering ten graduates of the neighbour county into the junior school's roll as the entry page
// sends them, between two record servers in this process over TLS (470102 on 127.0.0.1, 470103 on
// 127.0.0.2, which trusts 470102's tickets): per student the archive move of the migration
// dialog (its tables listed, checked and cleared, his rows read in batches on 470103 and saved on
// 470102), then "open_xs_byxx_zs_rk" op 21 on 470103 (his release) and op 22 on 470102 (his entry).
// The client is the server data module signed in at 470102 as the junior school's administrator;
// its calls to 470103 take a ticket and sign-in there as the client's calls there do (one serves
// the calls of the run's function while it is young).
//
// The floor, timed in the same iterations on fresh servers of its own: the same rows read and
// written by plain prepared SQL on the two stores (his rows read on 470103, cleared and inserted on
// 470102 with their log rows, the release with its log row, the entry's writes as the own-county
// floor has them) plus one empty call, on an open session, per step that goes between the servers:
// each batch read on 470103, each batch saved on 470102, the release and the entry.
//
// The data: both demo counties, ten of 470103's free graduates admitted by 470102's junior school,
// allowed, approved and put into a new empty class of its 初一 through the procedures (once per
// process); each iteration starts both servers on fresh copies of those files (untimed).
#include "bench/BenchMain.h"
#include "bench/InTurn.h"

#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "exchange/MoveStuFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/remoting/RemoteChannel.h"
#include "protocol/Graduation.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"
#include "server/host/DelegationTicket.h"
#include "server/host/ServerRuntime.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"
#include "shell/tests/server_process.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace server;

constexpr int kStudents = 10;
constexpr int kAdmission = 37, kReview = 38;
const QString kPassword = QStringLiteral("bench-Pass-43");
const QString kHome = QLatin1String(demo::kCounty), kOther = QLatin1String(demo::kNeighbourCounty);
const QString kOtherAddress = QStringLiteral("127.0.0.2");
const QString kJunior = QLatin1String(demo::kSchool2);
const QString kClass = QStringLiteral("20242199");
const QString kClassName = QStringLiteral("初一(99)班");

namespace zs = protocol::open_xs_byxx_zs_lq;
namespace sh = protocol::open_xs_byxx_zs_sh;
namespace rk = protocol::open_xs_byxx_zs_rk;
namespace fb = protocol::open_xs_byxx_zs_fb;

// A county's database with its procedures, as its server runs them, for preparing the files.
struct Library {
    std::unique_ptr<Store> db;
    ProcedureRegistry registry;
    std::unique_ptr<ChangeSetResolver> resolver;

    Library(const QString& file, const QString& county)
    {
        db = Store::Open(file, ServerSchema());
        BuildServerDemo(*db, kPassword, county);
        RegisterAllProcedures(registry);
        resolver = std::make_unique<ChangeSetResolver>(*db);
        rights::InstallRights(*db, registry, *resolver);
    }
    SessionContext User(const char* loginName)
    {
        const QVariantList r = db->Rows(QStringLiteral("SELECT USER_ID, USER_FULL_NM, USERLXM, XXDM, SXM FROM %1 WHERE USER_NM = ?")
                                            .arg(QLatin1String(core::kUserTable)),
                                        {QLatin1String(loginName)})
                                   .value(0);
        SessionContext s;
        s.UserId = r.value(0).toString();
        s.LoginName = QLatin1String(loginName);
        s.FullName = r.value(1).toString();
        s.UserKind = r.value(2).toString();
        s.XXDM = r.value(3).toString();
        s.SXM = r.value(4).toString();
        s.PeerAddress = QStringLiteral("127.0.0.1");
        s.SessionToken = QStringLiteral("bench-") + s.LoginName;
        return s;
    }
    QByteArray Call(const SessionContext& s, const char* proc, const QVariantList& params)
    {
        return registry.Call(*db, s, QLatin1String(proc), params).Data;
    }
};

SessionContext Delegated(SessionContext s, int function)
{
    s.DelegatedFrom = s.SXM;
    s.DelegatedFunction = function;
    return s;
}

QVariantList Head(const SessionContext& s, int op, const QVariantList& values)
{
    return QVariantList{op, s.UserKind, s.UserId, s.SXM} + values;
}

// The two counties' files, with the ten admissions made as the pages make them.
struct Files {
    QTemporaryDir dir;
    QString home = dir.filePath(QStringLiteral("home.db")), other = dir.filePath(QStringLiteral("other.db"));
    QStringList admitted;

    Files()
    {
        Library a(home, kHome), s(other, kOther);
        const QString year = QLatin1String(demo::kSchoolYear), term = QString::fromUtf8(demo::kTerm);
        a.db->Exec(QStringLiteral("INSERT INTO XX_BJ (GUID_ID, XXDM, BJBH, BJMC, NJM, BJLXM, XSS, XZ, SFBYB, SFBY, SFFSB, SFZYB, XN, XQ, BS, "
                                  "ISSEND) VALUES ('BENCH-ZS-CLASS', ?, ?, ?, '21', '01', 0, 3, '否', '否', '否', '否', ?, ?, '0', '0')"),
                   {kJunior, kClass, kClassName, year, term});
        const SessionContext school = a.User(demo::kSchool2Admin), bureauA = a.User(demo::kBureauUser), bureauS = s.User(demo::kBureauUser);
        const auto lq = [&](int op, const QString& xh) {
            return Head(school, op, {xh, QString(), kHome, kJunior, QString::fromUtf8(demo::kSchool2Name), QStringLiteral("21"), kOther,
                                     QLatin1String(demo::kNeighbourSchool1), QStringLiteral("否"), year, term, school.FullName,
                                     QStringLiteral("2024/09/01"), QString(), QString(), QStringLiteral("0000"), 1, 0});
        };
        const auto review = [&](const SessionContext& u, int op, const QString& xh, int id) {
            return Head(u, op, {xh, u.SXM, kJunior, QString(), QStringLiteral("21"), QString(), QStringLiteral("1"), kOther, year, term,
                                u.FullName, QStringLiteral("2024/09/01"), QString(), id});
        };
        const auto idOf = [&](const QString& xh) { return a.db->Scalar(QStringLiteral("SELECT ID FROM XS_BYXX WHERE XH = ?"), {xh}).toInt(); };
        for (const QVariantList& r :
             s.db->Rows(QStringLiteral("SELECT XH FROM XS_BYXX WHERE BYXXMC = ? AND COALESCE(SFLQ, '否') <> '是' ORDER BY XH LIMIT ?"),
                        {QString::fromUtf8(demo::kNeighbourSchool1Name), kStudents})) {
            const QString xh = r[0].toString();
            TClientDataSet record;
            record.SetData(s.Call(Delegated(school, kAdmission), zs::Proc.Name, lq(zs::SourceAdmit, xh)));
            a.Call(school, zs::Proc.Name, lq(zs::AdmitOther, xh));
            const auto f = [&record](const char* name) { return record.FieldByName(QLatin1String(name))->AsString(); };
            a.Call(school, protocol::open_xs_byxx_zs_lq_save::Proc.Name,
                   Head(school, 1, {f("XH"), f("XDM"), f("XN"), year, kHome, kJunior, QString::fromUtf8(demo::kSchool2Name), QStringLiteral("21"),
                                    school.FullName, QStringLiteral("2024/09/01"), f("XSZTM"), f("BYRQ"), f("JYRQ"), f("BYZSH"), f("BYXXMC"),
                                    f("BYBJMC"), school.FullName, QString(), school.FullName, QString(), f("ZSSPM"), f("BZ"), f("SXM"),
                                    f("GUID_ID"), f("XM"), f("XBM"), f("SFZ"), f("HKSXM"), f("XZSM"), f("JTDZ"), QStringLiteral("否")}));
            a.Call(Delegated(bureauS, kReview), sh::Proc.Name, review(bureauS, sh::AllowAtAdmitting, xh, 0));
            s.Call(bureauS, sh::Proc.Name, review(bureauS, sh::Allow, xh, 0));
            s.Call(Delegated(bureauA, kReview), sh::Proc.Name, review(bureauA, sh::ApproveAtSource, xh, 0));
            a.Call(bureauA, sh::Proc.Name, review(bureauA, sh::ApproveOther, xh, idOf(xh)));
            a.Call(school, fb::Proc.Name,
                   Head(school, fb::Assign, {xh, kHome, kJunior, QString(), kClass, kClassName, QStringLiteral("21"), QString(), year, term,
                                             school.FullName, QStringLiteral("2024/09/01"), QString(), idOf(xh)}));
            admitted << xh;
        }
        if (admitted.size() != kStudents
            || a.db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE LQBJBH = ? AND ZSSPM = '1111'"), {kClass}).toInt() != kStudents)
            throw AppError(QStringLiteral("the ten admissions were not prepared"));
        for (Library* l : {&a, &s})
            CheckpointDatabase(*l->db);
    }
};

const Files& Prepared()
{
    static const Files files;
    return files;
}

std::unique_ptr<ServerRuntime> StartCounty(const QString& folder, const QString& file, const QString& county, const QString& address, int port)
{
    QDir().mkpath(folder);
    QFile::copy(file, folder + QStringLiteral("/county.db"));
    auto runtime = std::make_unique<ServerRuntime>(demoCountyOptions(folder, county, address, port, kPassword), [](const QString&) {});
    runtime->start();
    return runtime;
}

// The two servers on fresh copies and the client signed in at 470102, every call it makes
// counted by the server it went to.
struct Counties {
    QTemporaryDir dir;
    std::unique_ptr<ServerRuntime> home, other;
    remoting::ClientContext context;
    managetest::FaultGateway::Hook starting, ending;
    int homeCalls = 0, otherCalls = 0;
    double homeSeconds = 0, otherSeconds = 0; // inside the calls themselves, without tickets and sign-ins
    // A call sent while another's answer is awaited starts and ends inside it.
    QList<std::chrono::steady_clock::time_point> callStarts;
    std::unique_ptr<TRemoteServerDataModule> module;
    // XH, XM, ID of the admissions in the class's order.
    QList<QVariantList> admissions;

    Counties()
    {
        const Files& files = Prepared();
        home = StartCounty(dir.filePath(kHome), files.home, kHome, QStringLiteral("127.0.0.1"), 0);
        other = StartCounty(dir.filePath(kOther), files.other, kOther, kOtherAddress, home->port());
        TrustCounty(other->db(), kHome, home->ticketKey());
        // A server that has served a while: its start's demo files written, as a sign-in there waits for.
        other->settle();
        admissions = home->db().Rows(
            QStringLiteral("SELECT b.XH, b.SYXM, b.ID FROM XS_BYXX b WHERE b.LQBJBH = ? ORDER BY b.XH"), {kClass});

        qputenv("TEQA_CLIENT_DIR", dir.filePath(QStringLiteral("client")).toUtf8());
        module = std::make_unique<TRemoteServerDataModule>();
        RemoteServerDataModule = module.get();
        module->ChannelConfig().DirectPort = home->port();
        starting = [this](const QString&, const QString&, const QVariantList&) { callStarts.append(std::chrono::steady_clock::now()); };
        ending = [this](const QString&, const QString& address, const QVariantList&) {
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - callStarts.takeLast()).count();
            ++(address == kOtherAddress ? otherCalls : homeCalls);
            (address == kOtherAddress ? otherSeconds : homeSeconds) += took;
        };
        module->SetGateway(std::make_unique<managetest::FaultGateway>(module->MakeRemoteGateway(&context), starting, ending));
        module->OnConfirmCertificate = [](const QString&, const QString&) { return true; };
        const QString user = QLatin1String(demo::kSchool2Admin);
        module->ServerLogin(user, LoginDigest(user, kPassword), int(home->port()), QStringLiteral("127.0.0.1"));
        module->NoteRemoteCounty(kOtherAddress, kOther, QStringLiteral("南湖区"));
        homeCalls = otherCalls = 0;
        homeSeconds = otherSeconds = 0;
    }
    ~Counties()
    {
        module.reset();
        RemoteServerDataModule = nullptr;
    }
};

// The rows of one student's tables that the move carried, as the dialog counted them.
struct Carried {
    QString Table;
    int Rows = 0;
};

QList<QList<Carried>> g_carried; // per student, learned by the untimed first pass

QVariantList EntryParams(const QVariantList& a)
{
    return {a[0], a[1], SysInfo.SXM, kJunior, QString::fromUtf8(demo::kSchool2Name), kClass, kClassName, QStringLiteral("21"),
            QStringLiteral("01"), QString(), SysInfo.XN, SysInfo.XQ, SysInfo.UserName, SysInfo.ServerDate, 0, a[2]};
}

// The page's run for every student: the archive's move, his release there, his entry here (his
// dialog let go and the next one made meanwhile, as the page does).
void EnterAll(Counties& c)
{
    const TRemoteServerDataModule::TFunctionScope function(*c.module, kAdmission);
    const bool learn = g_carried.isEmpty();
    TMoveStuFormSpare spare;
    for (const QVariantList& a : c.admissions) {
        std::unique_ptr<TMoveStuForm> made = spare.Take();
        TMoveStuForm& form = *made;
        form.StudentNo = a[0].toString();
        form.SourceSxm = kOther;
        form.TargetSxm = kHome;
        form.SourceAddress = kOtherAddress;
        form.Started = true;
        form.RunMigration();
        if (!form.Complete())
            throw AppError(QStringLiteral("the archive of %1 did not move whole").arg(a[0].toString()));
        if (learn) {
            QList<Carried> carried;
            for (form.cdsTable->First(); !form.cdsTable->Eof(); form.cdsTable->Next())
                if (const int rows = form.cdsTable->FieldByName(QStringLiteral("SucCount"))->AsInteger())
                    carried.append({form.cdsTable->FieldByName(QStringLiteral("TableName"))->AsString(), rows});
            g_carried.append(carried);
        }
        spare.Retire(std::move(made));
        c.module->Overlap([&] { teqa::openProc(rk::Proc, rk::Release, EntryParams(a), kOtherAddress); }, [&] { spare.Drop(); });
        c.module->Overlap([&] { teqa::openProc(rk::Proc, rk::EnterMoved, EntryParams(a)); }, [&] { spare.Make(); });
    }
}

bool Entered(Counties& c)
{
    return c.home->db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kClass}).toInt() == kStudents
           && c.home->db().Scalar(QStringLiteral("SELECT XSS FROM XX_BJ WHERE BJBH = ?"), {kClass}).toInt() == kStudents
           && c.other->db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE LQXXDM = ? AND SFSF = '是'"), {kJunior}).toInt() == kStudents;
}

// The floor's empty call: the admission's lightest call (op 16, a constant row), on the session
// already open at that server, one round trip.
struct EmptyCall {
    TServerTarget target;
    QVariantList params;
    EmptyCall(TRemoteServerDataModule& module, const QString& address)
    {
        params = teqa::sessionParams(zs::Proc, zs::InitialState,
                                     {QString(), QString(), SysInfo.SXM, kJunior, QString::fromUtf8(demo::kSchool2Name), QStringLiteral("21"),
                                      kOther, QLatin1String(demo::kNeighbourSchool1), QStringLiteral("否"), SysInfo.XN, SysInfo.XQ,
                                      SysInfo.UserName, SysInfo.ServerDate, QString(), QString(), QStringLiteral("0000"), 0, 0});
        // A first call through the module opens the session there (a ticket for 470103).
        const TRemoteServerDataModule::TFunctionScope function(module, kAdmission);
        module.OpenServerProc(QLatin1String(zs::Proc.Name), params, SysInfo.AppId, address);
        target = module.SelectChannel(SysInfo.AppId, address);
    }
    void operator()() const
    {
        const auto t0 = std::chrono::steady_clock::now();
        RemoteServerDataModule->Gateway().OpenMidasProc(target, QLatin1String(zs::Proc.Name), params);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    mutable double seconds = 0; // spent in these calls so far
};

// The same rows by plain SQL on the two stores, and one empty call per step between the servers.
int PlainEnterAll(Counties& c, const EmptyCall& atHome, const EmptyCall& atOther)
{
    Store &a = c.home->db(), &s = c.other->db();
    const QString year = QLatin1String(demo::kSchoolYear), term = QString::fromUtf8(demo::kTerm);
    const QString by = SysInfo.UserName, userId = SysInfo.UserId, login = QLatin1String(demo::kSchool2Admin);
    const QVariant todayA = a.ToDb(ColumnType::Date, QDate::currentDate()), nowA = a.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    const QVariant todayS = s.ToDb(ColumnType::Date, QDate::currentDate()), nowS = s.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    const QString logSql = QStringLiteral("INSERT INTO %1 (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                               .arg(QLatin1String(kChangeLogTable));
    QSqlQuery logA = a.Prepare(logSql), logS = s.Prepare(logSql);
    QSqlQuery release = s.Prepare(QStringLiteral("UPDATE XS_BYXX SET SFSF = '是', SFRK = '是', RKRQ = ?, XGR = ?, XGRQ = ? WHERE XH = ? AND LQXXDM = ?"));
    QSqlQuery student = a.Prepare(QStringLiteral("UPDATE XS_JBXX SET XXDM = ?, NJM = '21', BJBH = ?, BJMC = ?, XSZT = '01', XGR = ?, XGRQ = ? "
                                                 "WHERE XH = ? AND XSZT = '98'"));
    QSqlQuery count = a.Prepare(QStringLiteral("UPDATE XX_BJ SET XSS = COALESCE(XSS, 0) + 1 WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"));
    QSqlQuery marks = a.Prepare(QStringLiteral("UPDATE XS_BYXX SET SFRK = '是', RKRQ = ?, YXXDM = ?, YNJM = ?, YBJBH = ?, YBJMC = ?, XGR = ?, "
                                               "XGRQ = ? WHERE ID = ?"));
    int rows = 0;
    for (int i = 0; i < c.admissions.size(); ++i) {
        const QVariantList& adm = c.admissions[i];
        const QVariant xh = adm[0];
        for (const Carried& t : g_carried.value(i)) {
            // Every column but the identity, which the target numbers itself.
            const TableDef* def = a.GetSchema().Table(t.Table);
            const ColumnDef* identity = def ? def->IdentityColumn() : nullptr;
            QStringList copied;
            for (const QString& column : a.TableColumns(t.Table))
                if (!identity || identity->Name.compare(column, Qt::CaseInsensitive) != 0)
                    copied << column;
            const QList<QVariantList> read = s.Rows(QStringLiteral("SELECT %1 FROM %2 WHERE XH = ?").arg(copied.join(u','), t.Table), {xh});
            for (int b = 0; b < read.size(); b += 10)
                atOther(); // the batch read there
            Transaction tx(a);
            a.Exec(QStringLiteral("DELETE FROM %1 WHERE XH = ?").arg(t.Table), {xh});
            QSqlQuery insert = a.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                             .arg(t.Table, copied.join(u','), QStringLiteral("?, ").repeated(copied.size()).chopped(2)));
            for (QVariantList row : read) {
                for (int k = 0; k < copied.size(); ++k) {
                    const QString& column = copied[k];
                    if (column.compare(QLatin1String("BS"), Qt::CaseInsensitive) == 0 || column.compare(QLatin1String("ISSEND"), Qt::CaseInsensitive) == 0)
                        row[k] = QStringLiteral("1");
                    else if (column.compare(QLatin1String("GUID_ID"), Qt::CaseInsensitive) == 0)
                        row[k] = NewGuidString();
                }
                a.Run(insert, row);
                a.Run(logA, {t.Table, xh, QStringLiteral("I"), QString(), QString(), QString(), userId, login, nowA, QStringLiteral("127.0.0.1")});
                ++rows;
            }
            tx.Commit();
            for (int b = 0; b < read.size(); b += 10)
                atHome(); // the batch saved here
        }
        {
            Transaction tx(s);
            s.Run(release, {todayS, by, todayS, xh, kJunior});
            s.Run(logS, {QStringLiteral("XS_BYXX"), xh, QStringLiteral("U"), QStringLiteral("SFSF"), QString(), QStringLiteral("是"), userId,
                         login, nowS, QStringLiteral("127.0.0.1")});
            tx.Commit();
        }
        atOther(); // the release
        {
            const QVariantList before = a.Rows(QStringLiteral("SELECT XXDM, NJM, BJBH, BJMC FROM XS_JBXX WHERE XH = ?"), {xh}).value(0);
            Transaction tx(a);
            a.Run(student, {kJunior, kClass, kClassName, by, todayA, xh});
            a.Run(logA, {QStringLiteral("XS_JBXX"), xh, QStringLiteral("U"), QStringLiteral("XSZT"), QStringLiteral("98"), QStringLiteral("01"),
                         userId, login, nowA, QStringLiteral("127.0.0.1")});
            a.Run(count, {kJunior, kClass, year, term});
            a.Run(marks, {todayA, before.value(0), before.value(1), before.value(2), before.value(3), by, todayA, adm[2]});
            a.Run(logA, {QStringLiteral("XS_BYXX"), xh, QStringLiteral("U"), QStringLiteral("SFRK"), QStringLiteral("否"), QStringLiteral("是"),
                         userId, login, nowA, QStringLiteral("127.0.0.1")});
            tx.Commit();
        }
        atHome(); // the entry
    }
    return rows;
}

int LoginEvents(ServerRuntime& server)
{
    return server.db()
        .Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE EVENTSM = ?"), {QString::fromUtf8(rights::kEventLogin)})
        .toInt();
}

void BM_EnterTenOfTheOtherCounty(benchmark::State& state)
{
    double measuredSeconds = 0, floorSeconds = 0;
    int homeCalls = 0, otherCalls = 0, otherSignIns = 0, rows = 0, carried = 0;
    double homeSeconds = 0, otherSeconds = 0, clientCpuSeconds = 0, sqlSeconds = 0, everyCallSeconds = 0;
    {
        // One pass untimed first: the process's one-time start (fonts, styles, the first dialog)
        // belongs to the client's start, which the floor has none of, not to entering students.
        Counties warm;
        EnterAll(warm);
    }
    for (auto _ : state) {
        auto measured = std::make_unique<Counties>();
        const int signInsBefore = LoginEvents(*measured->other); // the prepared files' own
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = bench::ThreadCpuSeconds();
        EnterAll(*measured);
        clientCpuSeconds += bench::ThreadCpuSeconds() - cpu0;
        const auto t1 = std::chrono::steady_clock::now();
        if (!Entered(*measured)) {
            state.SkipWithError("the ten were not entered");
            return;
        }
        homeCalls = measured->homeCalls;
        otherCalls = measured->otherCalls;
        otherSignIns = LoginEvents(*measured->other) - signInsBefore;
        const int measuredHomeCalls = homeCalls, measuredOtherCalls = otherCalls;
        homeSeconds += measured->homeSeconds;
        otherSeconds += measured->otherSeconds;
        measured.reset();

        auto plain = std::make_unique<Counties>();
        const EmptyCall atHome(*plain->module, QString()), atOther(*plain->module, kOtherAddress);
        const auto t2 = std::chrono::steady_clock::now();
        rows = PlainEnterAll(*plain, atHome, atOther);
        const auto t3 = std::chrono::steady_clock::now();
        sqlSeconds += std::chrono::duration<double>(t3 - t2).count() - atHome.seconds - atOther.seconds;
        // For comparison: an empty call in place of every call the run sent, each at its server.
        const auto t4 = std::chrono::steady_clock::now();
        for (int i = 0; i < measuredHomeCalls; ++i)
            atHome();
        for (int i = 0; i < measuredOtherCalls; ++i)
            atOther();
        everyCallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t4).count();
        if (!Entered(*plain)) {
            state.SkipWithError("the floor did not enter the ten");
            return;
        }
        const double pass = std::chrono::duration<double>(t1 - t0).count();
        measuredSeconds += pass;
        floorSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(pass);
    }
    for (const QList<Carried>& student : g_carried)
        for (const Carried& t : student)
            carried += t.Rows;
    state.counters["floor_ms"] = floorSeconds * 1000 / double(state.iterations());
    state.counters["ratio"] = measuredSeconds / floorSeconds;
    state.counters["calls_470102"] = homeCalls;
    state.counters["calls_470103"] = otherCalls;
    state.counters["sign_ins_470103"] = otherSignIns;
    // Where a pass's time went: in the calls at each server; the rest is the tickets and sign-ins
    // at 470103 and the client's own work.
    state.counters["in_calls_470102_ms"] = homeSeconds * 1000 / double(state.iterations());
    state.counters["in_calls_470103_ms"] = otherSeconds * 1000 / double(state.iterations());
    state.counters["floor_sql_ms"] = sqlSeconds * 1000 / double(state.iterations());
    state.counters["every_call_empty_ms"] = everyCallSeconds * 1000 / double(state.iterations());
    state.counters["ratio_every_call"] = measuredSeconds / (sqlSeconds + everyCallSeconds);
    state.counters["client_cpu_ms"] = clientCpuSeconds * 1000 / double(state.iterations());
    state.counters["rows_moved"] = carried;
    state.counters["rows_floor"] = rows;
}

BENCHMARK(BM_EnterTenOfTheOtherCounty)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
