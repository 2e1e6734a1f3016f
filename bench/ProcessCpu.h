#pragma once
// Processor time of other processes, read from /proc: a PostgreSQL cluster's processes do a call's
// database work, which SQLite does inside the server, so a call's cost on PostgreSQL counts theirs.
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

#include <vector>

namespace bench {

// The process's user and system time in seconds, its threads included; 0 once it has gone.
inline double ProcessCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The command's name may hold spaces: the fields are counted after its closing parenthesis.
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK)) : 0;
}

// The time a single-threaded process has run, in seconds, to the nanosecond (the scheduler's own
// count): fine enough for passes of a few milliseconds, which /proc/<pid>/stat counts in ticks.
inline double TaskRunSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    return stat.readAll().split(' ').first().toDouble() / 1e9;
}

inline qint64 ParentOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("PPid:"))
            return line.mid(5).trimmed().toLongLong();
    return 0;
}

// A PostgreSQL cluster's processes: its postmaster (the parent of any of its backends) and every
// process the postmaster started, as they are now.
inline std::vector<qint64> ClusterProcesses(qint64 anyBackend)
{
    const qint64 postmaster = ParentOf(anyBackend);
    std::vector<qint64> pids{postmaster};
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && pid != postmaster && ParentOf(pid) == postmaster)
            pids.push_back(pid);
    }
    return pids;
}

// The cluster's processor time: every process ClusterProcesses found, and the ones started since.
inline double ClusterCpuSeconds(qint64 anyBackend)
{
    double seconds = 0;
    for (const qint64 pid : ClusterProcesses(anyBackend))
        seconds += ProcessCpuSeconds(pid);
    return seconds;
}

} // namespace bench
