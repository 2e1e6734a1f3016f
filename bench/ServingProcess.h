#pragma once
// A server run by the benchmark program itself in a process of its own ("<program> MODE ..."),
// so that the clients' and the floors' work does not count against it, nor its against them.
// The child prints its port on the first line and serves until its input closes.
#include "bench/ProcessCpu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <unistd.h>

#include <stdexcept>

namespace bench {

class ServingProcess {
public:
    // cores: "0,1" pins the child to those cores (taskset); empty leaves it where it runs.
    explicit ServingProcess(const QStringList& arguments, const QString& cores = {})
    {
        if (cores.isEmpty()) {
            process.setProgram(QCoreApplication::applicationFilePath());
            process.setArguments(arguments);
        } else {
            process.setProgram(QStringLiteral("taskset"));
            process.setArguments(QStringList{QStringLiteral("-c"), cores, QCoreApplication::applicationFilePath()} + arguments);
        }
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        QByteArray out;
        // A server that first fills a PostgreSQL database on a busy machine takes minutes.
        while (!out.contains('\n') && process.waitForReadyRead(600000))
            out += process.readAllStandardOutput();
        port = static_cast<quint16>(out.trimmed().toUInt());
        if (port == 0)
            throw std::runtime_error("the serving process did not start");
    }
    ~ServingProcess()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
    }
    ServingProcess(const ServingProcess&) = delete;
    ServingProcess& operator=(const ServingProcess&) = delete;

    // User and system CPU time of the process so far.
    double cpuSeconds() const { return ProcessCpuSeconds(process.processId()); }
    // Context switches of all its threads so far (voluntary and not).
    double contextSwitches() const
    {
        double n = 0;
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(process.processId()));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile status(tasks.filePath(task + QStringLiteral("/status")));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.contains("ctxt_switches:"))
                    n += line.split(':').last().trimmed().toDouble();
        }
        return n;
    }

    QProcess process;
    quint16 port = 0;
};

} // namespace bench
