// teqa-demo-db: the build's step that generates a demo county once, so that teqa-server --demo and
// the tests copy a file instead of generating it again.
//
//   teqa-demo-db COUNTY SERVER_FILE TESTS_FILE
//
// SERVER_FILE carries no password (teqa-server --demo sets one per run); TESTS_FILE is the same
// county whose accounts have the tests' password (testdata/DemoCounty.h). Both are written beside and renamed into place,
// so that an interrupted build leaves no half file.
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/Procedures.h"
#include "testdata/DemoCounty.h"

#include "platform/dataset/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

using namespace server;

void Publish(const QString& made, const QString& target)
{
    QFile::remove(target);
    if (!QFile::rename(made, target))
        throw AppError(QStringLiteral("cannot write %1").arg(target));
}

QString Fresh(const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString made = target + QStringLiteral(".part");
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(made + suffix);
    return made;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 3 || !IsDemoCounty(args[0])) {
        std::fputs("usage: teqa-demo-db COUNTY SERVER_FILE TESTS_FILE\n", stderr);
        return 2;
    }
    const QString county = args[0];
    try {
        QElapsedTimer timer;
        timer.start();
        const QString tests = Fresh(args[2]);
        {
            auto db = Store::Open(tests, ServerSchema());
            CreateSchema(*db, db->GetSchema());
            if (!GenerateServerDemo(*db, testdata::DemoPassword(), county))
                throw AppError(QStringLiteral("the demo county was not generated"));
            SealPreparedDemo(*db, county);
        }
        const qint64 generated = timer.elapsed();
        const QString bare = Fresh(args[1]);
        if (!QFile::copy(tests, bare))
            throw AppError(QStringLiteral("cannot write %1").arg(bare));
        {
            auto db = Store::Open(bare, ServerSchema());
            db->Exec(QStringLiteral("UPDATE %1 SET USER_PWD_HASH = ''").arg(QLatin1String(core::kUserTable)));
            db->Exec(QStringLiteral("VACUUM"));
            SealPreparedDemo(*db, county);
        }
        Publish(tests, args[2]);
        Publish(bare, args[1]);
        std::printf("demo county %s: generated in %lld ms, prepared in %lld ms\n", qPrintable(county),
                    static_cast<long long>(generated), static_cast<long long>(timer.elapsed()));
    } catch (const AppError& e) {
        std::fprintf(stderr, "teqa-demo-db: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
