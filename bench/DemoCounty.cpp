/*
 * Builds SQLite demo county files and opens private copies of them for benchmarks. GrownFile keeps
 * one generated file per grow function for the life of the process. Each DemoCounty copies such a
 * file into its own temporary directory, so what one run writes doesn't reach the next.
 */
#include "bench/DemoCounty.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"

#include <QFile>

#include <map>

namespace bench {

using namespace server;

DemoCountyFile::DemoCountyFile(const std::function<void(Store&)>& grow)
{
    m_file = m_dir.filePath(QStringLiteral("county.db"));
    // The build's prepared county when there is one (a copy), else generated.
    auto db = Store::Open(m_file, ServerSchema());
    // The store is local to this constructor, so it is released before Path() can be used for
    // copying.
    BuildServerDemo(*db, QStringLiteral("bench-pass"));
    if (grow)
        grow(*db);
}

namespace {

const QString& GrownFile(Grow grow)
{
    // Keyed by function pointer, with null as a key of its own. If building throws, the slot stays
    // null and the next call tries again.
    static std::map<Grow, std::unique_ptr<DemoCountyFile>> files;
    std::unique_ptr<DemoCountyFile>& file = files[grow];
    if (!file)
        file = std::make_unique<DemoCountyFile>(grow ? std::function<void(Store&)>(grow) : std::function<void(Store&)>());
    return file->Path();
}

} // namespace

DemoCounty::DemoCounty(const QString& sourceFile, const char* login)
{
    const QString file = dir.filePath(QStringLiteral("run.db"));
    QFile::copy(sourceFile, file);
    db = Store::Open(file, ServerSchema());
    RegisterAllProcedures(registry);
    // The store must be open first, and InstallRights needs both the filled registry and the
    // resolver.
    resolver = std::make_unique<ChangeSetResolver>(*db);
    rights::InstallRights(*db, registry, *resolver);
    if (login)
        session = DemoSession(*db, login);
}

DemoCounty::DemoCounty(Grow grow, const char* login) : DemoCounty(GrownFile(grow), login) {}

SessionContext DemoSession(Store& db, const char* loginName)
{
    const QList<QVariantList> r = db.Rows(
        QStringLiteral("SELECT USER_ID, USER_FULL_NM, USERLXM, XXDM, SXM FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
        {QLatin1String(loginName)});
    SessionContext s;
    // value() answers an empty default when no user matches, so an unknown login gives a session
    // with blank user fields rather than an error.
    s.UserId = r.value(0).value(0).toString();
    s.LoginName = QLatin1String(loginName);
    s.FullName = r.value(0).value(1).toString();
    s.UserKind = r.value(0).value(2).toString();
    s.XXDM = r.value(0).value(3).toString();
    s.SXM = r.value(0).value(4).toString();
    s.PeerAddress = QStringLiteral("127.0.0.1");
    s.SessionToken = QStringLiteral("bench-") + QLatin1String(loginName);
    return s;
}

} // namespace bench
