// teqa-call: the record server from the command line. Signs in, runs one command, signs out, and
// prints what the server answered as JSON.
#include "server/call/CallClient.h"
#include "server/call/PacketJson.h"

#include "platform/dataset/AppError.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>
#include <memory>

using namespace teqacall;

namespace {

// Shown on stderr together with exit code 2. The options have to agree with the parsing loop in
// main, and the commands and @ names with runCommand and argumentValue.
const char* const kUsage =
    "usage: teqa-call --server HOST[:PORT] --user U --password P [--ca FILE | --fingerprint HEX]\n"
    "                 [--app-id ID] [--timeout SECONDS]\n"
    "                 [--remote HOST[:PORT] --remote-county CODE [--remote-fingerprint HEX] [--function N]]\n"
    "                 COMMAND ...\n"
    "  --remote     run the command at another county's server: signed in at --server, the user\n"
    "               asks it for a delegation ticket for that county (and function N, default 0)\n"
    "               and signs in at the other server with it\n"
    "commands:\n"
    "  login                        sign in and print the 35 login items\n"
    "  call [--open] PROC VALUE...  execute a procedure and print its strings; with --open open it\n"
    "                               and print its fields and rows\n"
    "  save TABLE FILE.json         send a change set, print each row's outcome\n"
    "  get SUBDIR NAME OUT          download a file of the server's file area\n"
    "  put [--overwrite] SUBDIR NAME IN   upload a file\n"
    "VALUE: a JSON number, true, false, null, \"quoted text\" or array; anything else is text.\n"
    "  @UserType, @UserId and @SXM stand for the signed-in session's values.\n";

// Marks a mistake in the command line as opposed to a failed command, so that main can add the
// usage text and return 2 instead of 1.
struct UsageError : AppError {
    using AppError::AppError;
};

void printJson(const QJsonDocument& doc)
{
    // Indented JSON already ends with a line break, so none is added here, unlike in printText.
    std::fputs(doc.toJson(QJsonDocument::Indented).constData(), stdout);
    std::fflush(stdout);
}

void printText(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Maps JSON onto the remoting value types, going into arrays recursively. JSON null becomes a
// default-constructed Value.
remoting::Value jsonToValue(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return remoting::Value(v.toBool());
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // JSON has a single number type, so the narrowest fitting type is chosen: 5 and 5.0 go as
        // qint32, 3000000000 as qint64 and 2.5 as double.
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return d >= INT32_MIN && d <= INT32_MAX ? remoting::Value(static_cast<qint32>(d))
                                                    : remoting::Value(static_cast<qint64>(d));
        return remoting::Value(d);
    }
    case QJsonValue::String: return remoting::Value(v.toString());
    case QJsonValue::Array: {
        remoting::ValueList items;
        for (const QJsonValue& item : v.toArray())
            items.append(jsonToValue(item));
        return remoting::Value(items);
    }
    default: return remoting::Value();
    }
}

// Turns one command line word into a parameter: first the @ names, then JSON, and plain text when
// neither fits.
remoting::Value argumentValue(const QString& text, const QStringList& loginItems)
{
    // The @ names match exactly, including case, and are tested before the JSON attempt. value()
    // gives an empty text when the login list is shorter than the index.
    if (text == QLatin1String("@UserType"))
        return remoting::Value(loginItems.value(2));
    if (text == QLatin1String("@UserId"))
        return remoting::Value(loginItems.value(0));
    if (text == QLatin1String("@SXM"))
        return remoting::Value(loginItems.value(7));
    QJsonParseError error;
    // The brackets let a bare scalar be parsed as a document. 12 becomes [12] and gives the number
    // 12, while "12" in quotes gives text. abc and 007 are not valid JSON and stay text.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    // The size test keeps a word such as 1,2 as text, since it parses as two items; an empty word
    // parses as none and stays an empty text.
    if (error.error == QJsonParseError::NoError && doc.array().size() == 1)
        return jsonToValue(doc.array().first());
    return remoting::Value(text);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取文件：%1").arg(path));
    return f.readAll();
}

// Returns the exit code.
int runCommand(CallClient& client, const QStringList& cmd)
{
    // The list is never empty here, because main refuses a command line without a command.
    const QString& name = cmd.first();
    if (name == QLatin1String("login")) {
        printJson(QJsonDocument(QJsonArray::fromStringList(client.loginItems())));
        return 0;
    }
    if (name == QLatin1String("call")) {
        QStringList rest = cmd.mid(1);
        // The flag counts only directly after "call". Main stops reading options at the first word
        // without "--", so it arrives here unread; further along it would be an ordinary VALUE.
        const bool open = !rest.isEmpty() && rest.first() == QLatin1String("--open");
        if (open)
            rest.removeFirst();
        if (rest.isEmpty())
            throw UsageError(QStringLiteral("call needs a procedure name"));
        remoting::ValueList params;
        // The @ names are filled from the session that runs the command, which with --remote is
        // the one at the other server.
        for (const QString& v : rest.mid(1))
            params.append(argumentValue(v, client.loginItems()));
        if (open) {
            printJson(QJsonDocument(dataPacketToJson(client.open(rest.first(), params))));
        } else {
            // The result may hold no list at all. That is printed as null, so it can be told apart
            // from an empty list, which prints as [].
            const auto strings = client.exec(rest.first(), params);
            if (strings)
                printJson(QJsonDocument(QJsonArray::fromStringList(*strings)));
            else
                printText(QStringLiteral("null"));
        }
        return 0;
    }
    if (name == QLatin1String("save")) {
        if (cmd.size() != 3)
            throw UsageError(QStringLiteral("save needs TABLE and FILE.json"));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(readFile(cmd[2]), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw AppError(QStringLiteral("%1 不是正确的JSON对象：%2").arg(cmd[2], error.errorString()));
        // The change set is converted before save is called, so a faulty one is reported without a
        // request being sent for it.
        const QJsonArray outcomes = applyAnswerToJson(client.save(cmd[1], deltaFromJson(doc.object())));
        printJson(QJsonDocument(outcomes));
        // All outcomes are printed first; a single row that was not applied then makes the exit
        // code 1, which lets a script notice it.
        for (const QJsonValue& o : outcomes)
            if (!o.toObject().value(QStringLiteral("applied")).toBool())
                return 1;
        return 0;
    }
    if (name == QLatin1String("get")) {
        if (cmd.size() != 4)
            throw UsageError(QStringLiteral("get needs SUBDIR, NAME and OUT"));
        const QByteArray data = client.download(cmd[1], cmd[2]);
        // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
        // short write leaves an existing OUT as it was. The tests run in order, and commit is
        // reached only after the full size was written.
        QSaveFile out(cmd[3]);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            throw AppError(QStringLiteral("无法写入文件：%1").arg(cmd[3]));
        printText(QStringLiteral("%1: %2 bytes").arg(cmd[3]).arg(data.size()));
        return 0;
    }
    if (name == QLatin1String("put")) {
        QStringList rest = cmd.mid(1);
        const bool overwrite = !rest.isEmpty() && rest.first() == QLatin1String("--overwrite");
        if (overwrite)
            rest.removeFirst();
        if (rest.size() != 3)
            throw UsageError(QStringLiteral("put needs SUBDIR, NAME and IN"));
        // Reads the whole local file before the upload starts, so an unreadable path fails before
        // the server is asked to store anything.
        const QByteArray data = readFile(rest[2]);
        client.upload(rest[0], rest[1], data, overwrite);
        printText(QStringLiteral("%1: %2 bytes").arg(rest[1]).arg(data.size()));
        return 0;
    }
    throw UsageError(QStringLiteral("unknown command \"%1\"").arg(name));
}

} // namespace

// Works in two stages. The first reads the options and makes no connection; an error there prints
// the usage and returns 2. The second signs in, runs the command and signs out, returning the
// command's own code, 1 for a failure or 2 for a command used wrongly.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();

    ClientOptions options;
    QString user;
    QString password;
    QStringList command;
    ClientOptions remote;
    QString remoteCounty;
    int function = 0;
    try {
        QString server;
        QString remoteServer;
        int i = 0;
        // Stops at the first word without a leading "--", which is the command. Whatever follows,
        // including words such as --open, belongs to runCommand.
        for (; i < args.size() && args[i].startsWith(QLatin1String("--")); ++i) {
            const QString& a = args[i];
            // Tested before the check for a value, since --help takes none. The empty message
            // makes the handler print the usage alone.
            if (a == QLatin1String("--help"))
                throw UsageError(QString());
            if (i + 1 >= args.size())
                throw UsageError(QStringLiteral("%1 needs a value").arg(a));
            // Takes the next word whatever it looks like and moves i past it, so the loop's own
            // step lands on the following option.
            const QString v = args[++i];
            if (a == QLatin1String("--server"))
                server = v;
            else if (a == QLatin1String("--user"))
                user = v;
            else if (a == QLatin1String("--password"))
                password = v;
            else if (a == QLatin1String("--ca"))
                options.caFile = v;
            else if (a == QLatin1String("--fingerprint"))
                options.fingerprint = v;
            else if (a == QLatin1String("--app-id"))
                options.appId = v;
            else if (a == QLatin1String("--timeout"))
                options.timeoutMs = v.toInt() * 1000;
            else if (a == QLatin1String("--remote"))
                remoteServer = v;
            else if (a == QLatin1String("--remote-county"))
                remoteCounty = v;
            else if (a == QLatin1String("--remote-fingerprint"))
                remote.fingerprint = v;
            else if (a == QLatin1String("--function"))
                function = v.toInt();
            else
                throw UsageError(QStringLiteral("unknown option \"%1\"").arg(a));
        }
        command = args.mid(i);
        if (server.isEmpty() || user.isEmpty() || command.isEmpty())
            throw UsageError(QStringLiteral("--server, --user and a command are required"));
        // toInt gives 0 for a text that is not a number, so "--timeout abc" is refused here just
        // like "--timeout 0".
        if (options.timeoutMs <= 0)
            throw UsageError(QStringLiteral("--timeout needs a number of seconds"));
        parseServerAddress(server, options.host, options.port);
        // The two are unequal exactly when one of them is given without the other.
        if (remoteServer.isEmpty() != remoteCounty.isEmpty())
            throw UsageError(QStringLiteral("--remote and --remote-county go together"));
        // The CA file, app id and timeout are shared by both connections. The fingerprint is not
        // copied, as it belongs to one server's certificate; the other server has its own option
        // for it.
        if (!remoteServer.isEmpty()) {
            parseServerAddress(remoteServer, remote.host, remote.port);
            remote.caFile = options.caFile;
            remote.appId = options.appId;
            remote.timeoutMs = options.timeoutMs;
        }
    } catch (const AppError& e) {
        if (!e.message().isEmpty())
            std::fprintf(stderr, "teqa-call: %s\n", e.message().toUtf8().constData());
        std::fputs(kUsage, stderr);
        return 2;
    }

    try {
        CallClient client(options);
        client.login(user, password);
        // Declared after client and so destroyed before it. It stays null when the command runs at
        // the first server.
        std::unique_ptr<CallClient> other;
        if (!remote.host.isEmpty()) {
            other = std::make_unique<CallClient>(remote);
            // The ticket is issued by the first session, so that login has to be complete before
            // the other server can be entered.
            other->loginWithTicket(client.issueTicket(remoteCounty, function));
        }
        const int code = runCommand(other ? *other : client, command);
        // Signs out at the other server first, then at the first one. Each logout has its own try,
        // so a failure at one does not keep the second from being attempted.
        for (CallClient* c : {other.get(), &client}) {
            try {
                if (c)
                    c->logout();
            } catch (const std::exception&) {
                // The command's outcome stands; the session expires on the server anyway.
            }
        }
        // The code was taken before the logouts, so nothing that happens in them changes it.
        return code;
    } catch (const UsageError& e) {
        // This handler has to stand before the one for AppError, its base class, which would
        // otherwise catch the error and return 1 without the usage.
        std::fprintf(stderr, "teqa-call: %s\n%s", e.message().toUtf8().constData(), kUsage);
        return 2;
    } catch (const remoting::ChannelError& e) {
        // An unknown certificate is reported with its fingerprint, the value --fingerprint
        // expects. Other channel errors are shown with their error class when they have one.
        if (e.kind() == remoting::ChannelError::Kind::UnknownCertificate)
            std::fprintf(stderr,
                         "teqa-call: the server's certificate is not trusted; its fingerprint is %s\n"
                         "(check it with the server's operator and pass --fingerprint, or pass --ca)\n",
                         e.fingerprint().toUtf8().constData());
        else if (!e.errorClass().isEmpty())
            std::fprintf(stderr, "teqa-call: %s: %s\n", e.errorClass().toUtf8().constData(),
                         e.message().toUtf8().constData());
        else
            std::fprintf(stderr, "teqa-call: %s\n", e.message().toUtf8().constData());
        return 1;
    } catch (const AppError& e) {
        std::fprintf(stderr, "teqa-call: %s\n", e.message().toUtf8().constData());
        return 1;
    }
}
