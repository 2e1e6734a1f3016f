// teqa-server: the record server. Serves until SIGINT or SIGTERM.
#include "server/host/ServerRuntime.h"

#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/procedures/Procedures.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"

#include <QCoreApplication>

#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <ctime>

namespace {

// Flushes after each line because stdout is block-buffered when it is a pipe or a file. Without
// the flush, a process waiting for "ready" would see nothing until the buffer filled.
// ServerRuntime also gets this function as its output callback.
void printLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Block the stop signals before any thread starts, so that every thread inherits the mask and
    // only sigtimedwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("teqa-server"));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        printLine(server::serverUsage());
        return 0;
    }
    // Compares the whole list, so the listing runs only when this is the sole argument. Combined
    // with others, it goes on to parseServerArguments.
    if (args == QStringList{QStringLiteral("--list-procedures")}) {
        try {
            server::ProcedureRegistry registry;
            server::RegisterAllProcedures(registry);
            for (const QString& line : server::ProcedureListing(registry))
                printLine(line);
            return 0;
        } catch (const AppError& e) {
            std::fprintf(stderr, "teqa-server: %s\n", e.message().toUtf8().constData());
            return 1;
        }
    }

    server::ServerOptions options;
    try {
        options = server::parseServerArguments(args);
    } catch (const AppError& e) {
        // A bad command line exits with 2 and prints the usage; failures after parsing exit with
        // 1.
        std::fprintf(stderr, "teqa-server: %s\n%s", e.message().toUtf8().constData(),
                     server::serverUsage().toUtf8().constData());
        return 2;
    }

    // A trust change is a one-shot command: it prints its result and exits before a runtime is
    // created.
    if (!options.trustCounty.isEmpty()) {
        try {
            printLine(server::changeCountyTrust(options));
            return 0;
        } catch (const AppError& e) {
            std::fprintf(stderr, "teqa-server: %s\n", e.message().toUtf8().constData());
            return 1;
        }
    }

    try {
        server::ServerRuntime runtime(options, printLine);
        runtime.start();
        // Printed only once start() has returned; if it throws AppError, the process exits with 1
        // and never reports ready.
        printLine(QStringLiteral("ready"));
        const timespec upkeep{60, 0};
        for (;;) {
            // With no stop signal within 60 seconds the call returns -1, which matches neither
            // signal, so the loop purges and waits again. Purging therefore runs on this thread,
            // between waits.
            const int sig = sigtimedwait(&stopSignals, nullptr, &upkeep);
            if (sig == SIGINT || sig == SIGTERM)
                break;
            runtime.purge();
        }
        runtime.stop();
        // What the WAL still holds goes into the database file, so that a stopped server leaves
        // one file to copy or back up.
        if (!options.db.startsWith(QLatin1String("postgres"))) {
            // Opened only after runtime.stop() has returned. A db option starting with "postgres"
            // skips this step.
            const auto db = server::Store::Open(options.db);
            server::CheckpointDatabase(*db);
        }
        printLine(QStringLiteral("stopped"));
    } catch (const AppError& e) {
        std::fprintf(stderr, "teqa-server: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
