// The two programs as a user runs them: teqa-server as a process on free ports, and teqa-call
// against it (and against an in-process server whose schema has a change-set table).
#include "server/host/ServerRuntime.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace host_programs_tests {

using namespace server;

namespace {

// Default password of teqaCall. The second and third tests start their servers with it; the first
// passes the password its server generated.
const QString kPassword = QStringLiteral("demo-Pass-2");

// The programs are built beside this test binary's folder.
QString program(const char* folder, const char* name)
{
    // Resolved from the test binary's folder rather than the working directory, so the tests can
    // be started from anywhere. program("call", "teqa-call") ends in /../call/teqa-call. arg()
    // applies to the literal alone, so a percent sign in the folder's own path is left untouched.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../%1/%2")
                    .arg(QLatin1String(folder), QLatin1String(name)))
        .absolutePath();
}

quint16 freePort()
{
    // Listening on port 0 lets the system pick an unused port. The probe closes when the function
    // returns, which frees the number for the server process to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// What one run of teqa-call leaves behind. The two streams are kept apart because a change set
// refused row by row prints its outcomes on out, while other refusals are read from err.
struct CallResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // Parses out anew at each call. Output that is not JSON gives a null document, whose array()
    // and object() are empty, so the size checks in the tests fail instead of crashing.
    QJsonDocument json() const { return QJsonDocument::fromJson(out); }
};

// Address as host:port, and the fingerprint expected there. Both must be set before teqaCall:
// ServerProcess::start fills in the fingerprint, the test the address.
struct Target {
    QString address;
    QString fingerprint;
};

// Runs teqa-call once and blocks until it ends. The fixed options stand before the command, so a
// command list may itself begin with more options, as the ticket test does with --remote.
// Arguments go over as a list without a shell, so backslashes and quotes in them need no shell
// escaping.
CallResult teqaCall(const Target& t, const char* user, const QStringList& command, const QString& password = kPassword)
{
    QProcess p;
    p.start(program("call", "teqa-call"), QStringList{QStringLiteral("--server"), t.address,
                                                      QStringLiteral("--user"), QLatin1String(user),
                                                      QStringLiteral("--password"), password,
                                                      QStringLiteral("--fingerprint"), t.fingerprint}
                                              + command);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. The
    // failure is recorded and a result is still returned.
    EXPECT_TRUE(p.waitForFinished(60000)) << command.join(QLatin1Char(' ')).toStdString();
    CallResult r{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    return r;
}

// A teqa-server process; stopped with SIGTERM at the end.
struct ServerProcess {
    QProcess process;
    // The trimmed output up to and including the ready line. The tests look up the password, the
    // accounts and the ticket key here.
    QStringList lines;
    Target target;

    // Returns true once the server has printed ready, and false if it cannot be started, ends
    // early or stays silent too long. On failure the lines read so far remain in lines for the
    // test's message. target.address is left to the caller.
    bool start(const QStringList& args)
    {
        process.start(program("app", "teqa-server"), args);
        if (!process.waitForStarted(10000))
            return false;
        // The 120 seconds count anew for each wait, so they bound the silence between outputs and
        // not the whole start. The wait also fails when the process ends, which leaves the loop.
        while (process.waitForReadyRead(120000)) {
            // One wait may deliver several lines or only part of one. An unfinished line stays in
            // the buffer until its newline arrives.
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                lines.append(line);
                // The prefix is 13 characters long with its blank, so mid(13) leaves the bare
                // value.
                if (line.startsWith(QLatin1String("fingerprint: ")))
                    target.fingerprint = line.mid(13);
                // Reading stops here: whatever the server prints after ready does not reach lines,
                // so the values the tests need must come before it.
                if (line == QLatin1String("ready"))
                    return true;
            }
        }
        return false;
    }
    // Stops the server even when an assertion leaves the test early. A server that never started
    // or was already stopped by the test is passed over; one that does not end within 10 seconds
    // is killed.
    ~ServerProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
        }
    }
};

// Follows one database through two server runs. The calls build on one another: the generated
// password signs in every user, the news list supplies the attachment's name, and the second run
// is compared with what the first one printed.
TEST(HostPrograms, TeqaCallDrivesARealServerProcess)
{
    // Declared before the servers, so it is destroyed after them: the folder is removed only when
    // the processes using it have been stopped.
    QTemporaryDir dir;
    const quint16 port = freePort();
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--db"), dir.filePath(QStringLiteral("teqa.db")), QStringLiteral("--demo"),
                              QStringLiteral("--port"), QString::number(port), QStringLiteral("--http-port"),
                              QStringLiteral("-1"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1")}))
        << server.lines.join(QLatin1Char('\n')).toStdString() << server.process.readAllStandardError().toStdString();
    // Put together from the port chosen above, since start() takes only the fingerprint from the
    // output.
    server.target.address = QStringLiteral("127.0.0.1:%1").arg(port);

    // The generated password is printed once, with each demo account on a line of its own.
    QString password;
    int accounts = 0;
    for (const QString& line : server.lines) {
        // The prefix has 15 characters with its blank, hence mid(15).
        if (line.startsWith(QLatin1String("demo password: ")))
            password = line.mid(15);
        if (line.startsWith(QLatin1String("demo account: ")))
            ++accounts;
    }
    // Fatal, because all sign-ins below use this password.
    ASSERT_FALSE(password.isEmpty());
    EXPECT_EQ(accounts, 16); // the 14 of before, system and jyjuser2; the teachers' accounts have no password yet
    EXPECT_EQ(server.target.fingerprint.size(), 64);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("teqa.db-server.crt"))));
    // Masks out the owner's bits and compares with no permissions at all: the private key may be
    // readable by neither the group nor others.
    EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("teqa.db-server.key"))) &
                  (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());

    const CallResult login = teqaCall(server.target, "xxuser", {QStringLiteral("login")}, password);
    ASSERT_EQ(login.exitCode, 0) << login.err.toStdString();
    ASSERT_EQ(login.json().array().size(), 36);
    // The login answer is a plain array read by position, so an entry added or moved before index
    // 10 breaks this check.
    EXPECT_EQ(login.json().array()[10].toString(), QLatin1String(demo::kSchool1));

    const CallResult call = teqaCall(server.target, "xxuser",
                                     {QStringLiteral("call"), QStringLiteral("pub_return_sys_config"), QStringLiteral("1"),
                                      QStringLiteral("@UserType"), QStringLiteral("@UserId"), QStringLiteral("@SXM"),
                                      QStringLiteral("DQXN")},
                                     password);
    ASSERT_EQ(call.exitCode, 0) << call.err.toStdString();
    // Compares the whole array, so a second value in the answer would fail as well as a wrong one.
    EXPECT_EQ(call.json().array(), QJsonArray{QString::fromUtf8(demo::kSchoolYear)});

    // put, get: a two-chunk file goes up and comes back whole.
    QByteArray data(131072, 'a');
    // The two chunks are 65536 bytes each, so byte 70000 lies in the second one, at offset 4464.
    // With all bytes equal, swapped chunks or a first chunk sent twice would go unnoticed in the
    // comparison after get.
    data[70000] = 'b';
    QFile in(dir.filePath(QStringLiteral("in.bin")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(data);
    // Closing flushes the data to disk before teqa-call, a separate process, reads the file.
    in.close();
    // A news attachment is named after an announcement of its author: one of the bureau
    // administrator's of this term; a name of his own making is refused.
    const CallResult news = teqaCall(server.target, "jyjadmin",
                                     {QStringLiteral("call"), QStringLiteral("--open"), QStringLiteral("open_sys_news"), QStringLiteral("1"),
                                      QStringLiteral("@UserType"), QStringLiteral("@UserId"), QStringLiteral("@SXM"),
                                      QStringLiteral("\"999990\""), QString::fromUtf8(demo::kSchoolYear), QString::fromUtf8(demo::kTerm),
                                      QStringLiteral("2")},
                                     password);
    ASSERT_EQ(news.exitCode, 0) << news.err.toStdString();
    const QJsonArray items = news.json().object().value(QStringLiteral("rows")).toArray();
    // Guards the first() below, which needs a non-empty array.
    ASSERT_FALSE(items.isEmpty());
    // The accepted name is the announcement's GUID_ID plus an extension, here the id followed by
    // .bin.
    const QString att = items.first().toObject().value(QStringLiteral("GUID_ID")).toString() + QStringLiteral(".bin");
    // Same user, folder and file as the put that succeeds next, so the refusal can only come from
    // the name.
    const CallResult madeUp = teqaCall(server.target, "jyjadmin",
                                       {QStringLiteral("put"), QStringLiteral("News"), QStringLiteral("att.bin"), in.fileName()}, password);
    EXPECT_EQ(madeUp.exitCode, 1);
    // The folder is given with a trailing backslash here and without one in the get below; both
    // reach the same file.
    const CallResult put = teqaCall(server.target, "jyjadmin",
                                    {QStringLiteral("put"), QStringLiteral("News\\"), att, in.fileName()},
                                    password);
    ASSERT_EQ(put.exitCode, 0) << put.err.toStdString();
    const QString outPath = dir.filePath(QStringLiteral("out.bin"));
    // Fetched by a different user than the one who stored it.
    const CallResult get = teqaCall(server.target, "xx2user",
                                    {QStringLiteral("get"), QStringLiteral("News"), att, outPath},
                                    password);
    ASSERT_EQ(get.exitCode, 0) << get.err.toStdString();
    QFile out(outPath);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), data);
    // The stored files live beside the database, in a folder named after the database file with
    // _files appended.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("teqa.db_files/News/") + att)));

    // Refusals come back as messages with a failing exit code.
    const CallResult again = teqaCall(server.target, "jyjadmin",
                                      {QStringLiteral("put"), QStringLiteral("News"), att, in.fileName()},
                                      password);
    // The same name is now taken, so the second put must not replace the file, although its
    // content is identical.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(again.err).contains(QStringLiteral("服务器上已存在相同的文件：News\\") + att));
    const CallResult escape = teqaCall(server.target, "xxuser",
                                       {QStringLiteral("get"), QStringLiteral("..\\x"), QStringLiteral("teqa.db"), outPath},
                                       password);
    EXPECT_EQ(escape.exitCode, 1);
    // A folder that climbs upwards is answered like a missing file, with no text of its own.
    EXPECT_TRUE(QString::fromUtf8(escape.err).contains(QStringLiteral("服务器上找不到文件")));

    // A change set for a table that takes none is refused as a whole.
    QFile changes(dir.filePath(QStringLiteral("users.json")));
    ASSERT_TRUE(changes.open(QIODevice::WriteOnly));
    changes.write(R"({"rows": [{"kind": "insert", "new": {"USER_NM": "x", "USERLXM": "1"}}]})");
    changes.close();
    const CallResult save = teqaCall(server.target, "jyjadmin",
                                     {QStringLiteral("save"), QStringLiteral("SYS_USER"), changes.fileName()}, password);
    EXPECT_EQ(save.exitCode, 1);
    // Nothing on standard output means there are no outcomes per row. A set refused for one of its
    // rows exits with 1 too, but does print them, as the next test shows.
    EXPECT_TRUE(save.out.isEmpty());

    // Without the fingerprint nothing is sent and the fingerprint is shown.
    QProcess untrusted;
    // Started by hand, because teqaCall always passes --fingerprint.
    untrusted.start(program("call", "teqa-call"),
                    {QStringLiteral("--server"), server.target.address, QStringLiteral("--user"), QStringLiteral("xxuser"),
                     QStringLiteral("--password"), password, QStringLiteral("login")});
    ASSERT_TRUE(untrusted.waitForFinished(60000));
    EXPECT_EQ(untrusted.exitCode(), 1);
    EXPECT_TRUE(untrusted.readAllStandardError().contains(server.target.fingerprint.toLatin1()));

    // A second start on the same database keeps the accounts and the certificate.
    server.process.terminate();
    // The first process must be gone before the second starts, since both use the same port and
    // database file.
    ASSERT_TRUE(server.process.waitForFinished(10000));
    ServerProcess second;
    ASSERT_TRUE(second.start({QStringLiteral("--db"), dir.filePath(QStringLiteral("teqa.db")), QStringLiteral("--demo"),
                              QStringLiteral("--port"), QString::number(port), QStringLiteral("--http-port"),
                              QStringLiteral("-1"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1")}));
    // A newly made certificate would have another fingerprint, so equality shows that the stored
    // one was used again.
    EXPECT_EQ(second.target.fingerprint, server.target.fingerprint);
    EXPECT_FALSE(second.lines.join(QLatin1Char('\n')).contains(QLatin1String("demo password")));
    second.target.address = server.target.address;
    // Signing in with the first run's password shows that the accounts were kept and not created
    // anew.
    EXPECT_EQ(teqaCall(second.target, "xxuser", {QStringLiteral("login")}, password).exitCode, 0);
}

// Runs the server inside the test process, because the table HOST_KC and the procedure
// open_host_kc exist only here. This also lets the test read the stored rows through runtime.db()
// instead of relying on teqa-call's answers alone.
TEST(HostPrograms, TeqaCallSavesAChangeSetAndOpensProcedures)
{
    QTemporaryDir dir;
    auto schema = std::make_shared<Schema>();
    AddCoreTables(*schema);
    schema->AddTable(QStringLiteral("HOST_KC"))
        .Identity(QStringLiteral("KCID"))
        .Text(QStringLiteral("KCMC"), 20, NotNull)
        .Integer(QStringLiteral("XS"))
        .Date(QStringLiteral("KSRQ"))
        .Audit()
        .AllowChangeSets();
    ServerOptions o;
    o.db = dir.filePath(QStringLiteral("teqa.db"));
    o.demo = true;
    o.demoPassword = kPassword;
    o.bindAddress = QStringLiteral("127.0.0.1");
    // Port 0 leaves the choice to the system. The real number is read with runtime.port() after
    // start(), so freePort() is not needed.
    o.port = 0;
    o.httpPort = -1;
    ServerRuntime runtime(o);
    // The schema and the procedures are handed over before start().
    runtime.setSchema(schema);
    runtime.addProcedures([](ProcedureRegistry& r) {
        r.Add(QStringLiteral("open_host_kc"), [](const ProcCall& call) {
            // Text(4) counts from zero over the arguments after the procedure name: 0, @UserType,
            // @UserId, @SXM, then the search text. For 语 the bound pattern is 语%, a prefix search;
            // an empty text would match every KCMC.
            return ProcResult::FromPacket(call.Db.QueryPacket(
                QStringLiteral("SELECT KCID, KCMC, XS, KSRQ FROM HOST_KC WHERE KCMC LIKE ? ORDER BY KCID"),
                {call.Text(4) + QLatin1Char('%')}));
        });
    });
    runtime.start();
    const Target t{QStringLiteral("127.0.0.1:%1").arg(runtime.port()), runtime.fingerprint()};

    // Writes the change set to a file and has xxadmin save it to HOST_KC. The same file can be
    // reused because teqaCall returns only after the tool has ended.
    const auto save = [&](const QByteArray& json) {
        QFile f(dir.filePath(QStringLiteral("changes.json")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
        f.close();
        return teqaCall(t, "xxadmin", {QStringLiteral("save"), QStringLiteral("HOST_KC"), f.fileName()});
    };
    // Neither row gives KCID, which the table assigns itself, and the second leaves out KSRQ,
    // which may be null. Only KCMC is declared NotNull.
    const CallResult inserted = save(R"({"fields": [{"name": "KCID", "type": "Largeint"},
                                                    {"name": "KCMC", "type": "String", "size": 20},
                                                    {"name": "XS", "type": "Integer"},
                                                    {"name": "KSRQ", "type": "Date"}],
                                         "rows": [{"kind": "insert", "new": {"KCMC": "语文", "XS": 4, "KSRQ": "2024/09/01"}},
                                                  {"kind": "insert", "new": {"KCMC": "数学", "XS": 5}}]})");
    ASSERT_EQ(inserted.exitCode, 0) << inserted.err.toStdString() << inserted.out.toStdString();
    const QJsonArray outcomes = inserted.json().array();
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_TRUE(outcomes[0].toObject().value(QStringLiteral("applied")).toBool());
    // The outcome brings back the assigned KCID, which the modifications below need to address the
    // row. A missing value would read as 0 and fail the next check.
    const qint64 id = outcomes[0].toObject().value(QStringLiteral("refreshed")).toObject().value(QStringLiteral("KCID")).toInteger();
    EXPECT_GT(id, 0);

    const CallResult opened = teqaCall(t, "xxuser",
                                       {QStringLiteral("call"), QStringLiteral("--open"), QStringLiteral("open_host_kc"),
                                        QStringLiteral("0"), QStringLiteral("@UserType"), QStringLiteral("@UserId"),
                                        QStringLiteral("@SXM"), QStringLiteral("语")});
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    const QJsonObject packet = opened.json().object();
    EXPECT_EQ(packet.value(QStringLiteral("fields")).toArray().size(), 4);
    const QJsonArray rows = packet.value(QStringLiteral("rows")).toArray();
    // Two rows are stored, but the prefix 语 matches only 语文 and not 数学.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("KCMC")).toString(), QStringLiteral("语文"));
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("XS")).toInt(), 4);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("KSRQ")).toString(), QStringLiteral("2024/09/01"));

    // A modification against stale old values is refused with code 1 and changes nothing.
    const QByteArray stale = QStringLiteral(R"({"rows": [{"kind": "modify",
        "old": {"KCID": %1, "KCMC": "语文", "XS": 3}, "new": {"XS": 6}}]})").arg(id).toUtf8();
    // The old values claim XS 3 while 4 is stored.
    const CallResult refused = save(stale);
    EXPECT_EQ(refused.exitCode, 1);
    ASSERT_EQ(refused.json().array().size(), 1);
    EXPECT_EQ(refused.json().array()[0].toObject().value(QStringLiteral("code")).toInt(), 1);
    // Read from the database directly: XS is still 4, not the requested 6.
    EXPECT_EQ(runtime.db().Scalar(QStringLiteral("SELECT XS FROM HOST_KC WHERE KCID = ?"), {id}).toInt(), 4);

    const QByteArray current = QStringLiteral(R"({"rows": [{"kind": "modify",
        "old": {"KCID": %1, "KCMC": "语文", "XS": 4}, "new": {"XS": 6}}]})").arg(id).toUtf8();
    // The old values now match. KSRQ is left out of them although the row holds a date, and new
    // names only the column that changes.
    EXPECT_EQ(save(current).exitCode, 0);
    EXPECT_EQ(runtime.db().Scalar(QStringLiteral("SELECT XS FROM HOST_KC WHERE KCID = ?"), {id}).toInt(), 6);

    // A malformed change set fails before anything is sent.
    const CallResult bad = save(R"({"rows": [{"kind": "upsert", "new": {"KCMC": "x"}}]})");
    EXPECT_EQ(bad.exitCode, 1);
    // Still the two rows of the first save.
    EXPECT_EQ(runtime.db().Scalar(QStringLiteral("SELECT COUNT(*) FROM HOST_KC")).toInt(), 2);
}

} // namespace

namespace {

// The two demo counties as the README starts them: one teqa-server each, on 127.0.0.1 and
// 127.0.0.2 with the same port, each trusting the other's ticket key.
TEST(HostPrograms, TeqaCallReadsTheNeighbourCountysSchoolsThroughATicket)
{
    // Holds one folder per county, and outlives both server processes.
    QTemporaryDir dir;
    // One number serves both servers, because a listening socket is bound to address and port
    // together.
    const quint16 port = freePort();
    // Each county gets its own database under a folder named after it. The folder is not created
    // here. The fixed demo password lets teqaCall's default work at both servers.
    const auto start = [&](ServerProcess& server, const char* county, const char* address) {
        const QString folder = dir.filePath(QLatin1String(county));
        return server.start({QStringLiteral("--db"), folder + QStringLiteral("/county.db"), QStringLiteral("--demo"),
                             QStringLiteral("--demo-county"), QLatin1String(county), QStringLiteral("--demo-password"), kPassword,
                             QStringLiteral("--bind"), QLatin1String(address), QStringLiteral("--port"), QString::number(port),
                             QStringLiteral("--http-port"), QStringLiteral("-1")});
    };
    // Finds the key among the start-up lines; the prefix has 12 characters with its blank. Without
    // such a line the result is empty, which the size check below catches before the key is used.
    const auto ticketKey = [](const ServerProcess& server) {
        for (const QString& line : server.lines)
            if (line.startsWith(QLatin1String("ticket-key: ")))
                return line.mid(12);
        return QString();
    };
    // Runs teqa-server a second time on a county's database, with a change of trust instead of a
    // port to serve. This process ends by itself while the county's server keeps running, and that
    // server applies the change without a restart.
    const auto trust = [&](const char* county, const QStringList& change) {
        QProcess p;
        p.start(program("app", "teqa-server"),
                QStringList{QStringLiteral("--db"), dir.filePath(QLatin1String(county)) + QStringLiteral("/county.db")} + change);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };

    ServerProcess home;
    ServerProcess neighbour;
    ASSERT_TRUE(start(home, demo::kCounty, "127.0.0.1")) << home.lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(start(neighbour, demo::kNeighbourCounty, "127.0.0.2"))
        << neighbour.lines.join(QLatin1Char('\n')).toStdString() << neighbour.process.readAllStandardError().toStdString();
    home.target.address = QStringLiteral("127.0.0.1:%1").arg(port);
    neighbour.target.address = QStringLiteral("127.0.0.2:%1").arg(port);
    ASSERT_EQ(ticketKey(home).size(), 64);
    // Trust is needed in one direction only for this test: the neighbour learns the home county's
    // key.
    trust(demo::kNeighbourCounty, {QStringLiteral("--trust-county"), QLatin1String(demo::kCounty), ticketKey(home)});

    // A function the bureau user holds at home: the first node of the function tree.
    const CallResult tree = teqaCall(home.target, demo::kBureauUser,
                                     {QStringLiteral("call"), QStringLiteral("--open"), QStringLiteral("login_open_main_node"),
                                      QStringLiteral("@UserId"), QStringLiteral("@UserType"), QStringLiteral("\"2\""),
                                      QStringLiteral("@SXM"), QStringLiteral("1")});
    ASSERT_EQ(tree.exitCode, 0) << tree.err.toStdString();
    // Kept as text because it is passed on twice below, as the --function option and as an
    // argument of the procedure.
    const QString function = QString::number(
        tree.json().object().value(QStringLiteral("rows")).toArray().first().toObject().value(QStringLiteral("CPN_ID")).toInt());

    // Options for the remote server followed by the call itself. teqaCall puts the home server and
    // the user in front, so the user signs in at home and the call is answered by the neighbour.
    // Each server has its own fingerprint, so both are given.
    const QStringList schools{QStringLiteral("--remote"), neighbour.target.address, QStringLiteral("--remote-county"),
                              QLatin1String(demo::kNeighbourCounty), QStringLiteral("--remote-fingerprint"),
                              neighbour.target.fingerprint, QStringLiteral("--function"), function, QStringLiteral("call"),
                              QStringLiteral("--open"), QStringLiteral("pub_open_data_third"), QStringLiteral("355"),
                              QStringLiteral("@UserId"), QStringLiteral("@UserType"), QStringLiteral("@SXM"),
                              QStringLiteral("\"999990\""), function, QString::fromUtf8(demo::kSchoolYear),
                              QString::fromUtf8(demo::kTerm), QStringLiteral("\"470103\""), QStringLiteral("\"470103\""),
                              QStringLiteral("\"\"")};
    const CallResult read = teqaCall(home.target, demo::kBureauUser, schools);
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    const QJsonArray rows = read.json().object().value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("NAME")).toString(), QString::fromUtf8(demo::kNeighbourSchool1Name));

    // Without the neighbour's trust the same call is refused.
    trust(demo::kNeighbourCounty, {QStringLiteral("--untrust-county"), QLatin1String(demo::kCounty)});
    // The very same arguments as before, so only the withdrawn trust can make the difference.
    const CallResult refused = teqaCall(home.target, demo::kBureauUser, schools);
    EXPECT_EQ(refused.exitCode, 1);
    // The message names the county that asked, not the one that refused.
    EXPECT_TRUE(QString::fromUtf8(refused.err).contains(QStringLiteral("不信任县区470102"))) << refused.err.toStdString();
}

} // namespace

} // namespace host_programs_tests
