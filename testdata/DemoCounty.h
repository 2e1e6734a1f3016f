#pragma once
// The demo county as the tests use it: the file the build generated once (its accounts' password
// is DemoPassword()), copied per test. Generating a county takes seconds and hashing its
// passwords more; a copy takes milliseconds. A build that has not made the file yet (only a test
// binary was built) gets the county generated once for the process instead.
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/Procedures.h"

#include "platform/dataset/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QTemporaryDir>

namespace testdata {

// The demo accounts' password in the tests' county (teqa-demo-db writes it at build time).
inline QString DemoPassword()
{
    return QStringLiteral("demo-pass");
}

// The tests' demo county file of 470102 or 470103. Never write to it: copy it (CopyDemoCounty).
inline QString DemoCountyFile(const QString& county = QString::fromLatin1(server::demo::kCounty))
{
    const QString prepared = server::PreparedDemoFile(county);
    if (!prepared.isEmpty()) {
        const QString tests = QFileInfo(prepared).path() + QStringLiteral("/%1-tests.db").arg(county);
        if (QFileInfo(tests).isFile())
            return tests;
    }
    static QMutex mutex;
    static QTemporaryDir dir;
    static QMap<QString, QString> made;
    QMutexLocker lock(&mutex);
    if (!made.contains(county)) {
        const QString file = dir.filePath(county + QStringLiteral(".db"));
        {
            auto db = server::Store::Open(file, server::ServerSchema());
            if (!server::GenerateServerDemo(*db, DemoPassword(), county))
                throw AppError(QStringLiteral("demo county %1 not built").arg(county));
        }
        made.insert(county, file);
    }
    return made.value(county);
}

// A writable copy of the tests' demo county at target.
inline bool CopyDemoCounty(const QString& target, const QString& county = QString::fromLatin1(server::demo::kCounty))
{
    if (!QFile::copy(DemoCountyFile(county), target))
        return false;
    return QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

// The tests' demo county in an empty store of another engine: the file's rows copied, the accounts
// keeping the tests' password; generated when the file cannot be copied.
inline bool FillDemoCounty(server::Store& db, const QString& county = QString::fromLatin1(server::demo::kCounty))
{
    return server::CopyPreparedDemo(db, DemoCountyFile(county), county, DemoPassword(), server::DemoPasswords::Kept)
           || server::GenerateServerDemo(db, DemoPassword(), county);
}

} // namespace testdata
