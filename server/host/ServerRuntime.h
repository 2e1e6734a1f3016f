#pragma once
// A running record server: the store with its schema, the procedures, the file area, the login
// sessions and the two TLS listeners (direct and the one reached through an HTTP proxy), all
// sharing one dispatcher. teqa-server is this plus a command line; tests run it in-process.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace remoting {
class Dispatcher;
class SessionStore;
} // namespace remoting

namespace server {

class Store;
class FileArea;
class LoginThrottle;
class ProcedureRegistry;
class Schema;
class SigningKey;

struct ServerOptions {
    QString db;                 // SQLite file (created when missing) or postgresql://...
    bool demo = false;          // fill an empty database with the demo county
    QString demoCounty = QStringLiteral("470102"); // which one: 470102 or its neighbour 470103
    QString demoPassword;       // empty: one is generated and printed once
    QString bindAddress = QStringLiteral("0.0.0.0");
    int port = 212;             // 0 picks a free port
    int httpPort = 213;         // the proxy route; -1 leaves it out
    QString filesDir;           // empty: "<database name>_files" beside the database
    QString certFile;           // both or neither; neither: a self-signed pair in the data folder
    QString keyFile;
    QString dataDir;            // empty: the database's folder (for PostgreSQL the app data folder)
    int workerThreads = 0;      // procedures at once, for both listeners; 0: one per core
    int signInThreads = 4;      // sign-ins with a password at once, beside the workers
    int passwordChecks = 0;     // password hashes at once (19 MiB each); 0: one per core
    qint64 maxPayloadBytes = 64 * 1024 * 1024;  // larger requests are answered "message too large"
    int maxSaveRows = 10000;                   // rows of one change set; larger ones are refused
    qint64 maxNewsFileBytes = 20 * 1024 * 1024;  // largest news attachment
    int idleTimeoutSeconds = 15;                 // an idle keep-alive connection is closed after this
    int maxConnectionsPerAddress = 256;
    // Instead of serving: record (key given) or remove (key empty) the ticket key of a county.
    QString trustCounty;
    QString trustKey;
    bool untrust = false;
    // Serve as the demo province's upper exam server (its city and the province) instead of a
    // county: the counties' report tables, their procedures and, with --demo, the results.
    bool examUpper = false;
};

// A demo county's server in one folder (database, data and files), on address:port with one
// worker pair and no proxy route: the in-process servers of tests and benchmarks.
ServerOptions demoCountyOptions(const QString& folder, const QString& county, const QString& address, int port,
                                const QString& password);

// Carries out --trust-county / --untrust-county on the database of the options and returns the
// line to print. AppError when it cannot.
QString changeCountyTrust(const ServerOptions& options);

// Parses the program's arguments (without the program name). AppError with the reason on a
// wrong command line.
ServerOptions parseServerArguments(const QStringList& args);
QString serverUsage();

class ServerRuntime {
public:
    // print receives the lines the program shows on start (fingerprint, demo accounts, ports).
    explicit ServerRuntime(ServerOptions options, std::function<void(const QString&)> print = {});
    ~ServerRuntime();
    ServerRuntime(const ServerRuntime&) = delete;
    ServerRuntime& operator=(const ServerRuntime&) = delete;

    // Before start(): the tables to create (ServerSchema() when not set) and further
    // procedures to register.
    void setSchema(std::shared_ptr<const Schema> schema);
    void addProcedures(std::function<void(ProcedureRegistry&)> add);

    // Opens and prepares everything and starts listening; AppError when anything fails.
    void start();
    void stop();
    // Waits for what a demo start goes on doing while it serves (the accounts' hashes, the demo's
    // files), as a sign-in does.
    void settle();

    quint16 port() const;
    quint16 httpPort() const;
    QString fingerprint() const;       // of the served certificate
    QString ticketKey() const;         // the public half of the delegation-ticket key (hex)
    const SigningKey& ticketSigner() const;   // signs this county's tickets
    QString certificateFile() const;
    QString demoPassword() const;      // the one used when start() built the demo county

    // Periodic upkeep: expired sessions and idle uploads go.
    void purge();

    Store& db();
    FileArea& files();
    ProcedureRegistry& registry();
    remoting::SessionStore& sessions();
    remoting::Dispatcher& dispatcher();
    LoginThrottle& throttle();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace server
