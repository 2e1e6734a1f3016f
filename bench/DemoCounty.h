// The demo county as the server benchmarks use it: its SQLite file made once per process (a copy
// of the build's prepared county, grown by what the benchmark needs), and fresh copies of it with
// every procedure and the rights installed.
#pragma once

#include "server/core/ChangeSetResolver.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace bench {

// The demo county's file; `grow` adds what one benchmark needs before the file is shared.
class DemoCountyFile {
public:
    explicit DemoCountyFile(const std::function<void(server::Store&)>& grow = {});
    const QString& Path() const { return m_file; }

private:
    QTemporaryDir m_dir;
    QString m_file;
};

// What a benchmark adds to the demo county before the file is shared: a plain function, so that
// each benchmark finds the file it grew again by it.
using Grow = void (*)(server::Store&);

// A fresh copy of a county file (copying is the caller's untimed work), ready to be called, with
// `login`'s session when a login is named.
struct DemoCounty {
    explicit DemoCounty(const QString& sourceFile, const char* login = nullptr);
    // A copy of the demo county as `grow` grew it (once in the process, at the first copy); a null
    // `grow` copies it as the build prepared it.
    DemoCounty(Grow grow, const char* login);

    QTemporaryDir dir;
    std::unique_ptr<server::Store> db;
    server::ProcedureRegistry registry;
    std::unique_ptr<server::ChangeSetResolver> resolver;
    server::SessionContext session;
};

// The session a demo user's sign-in opens.
server::SessionContext DemoSession(server::Store& db, const char* loginName);

} // namespace bench
