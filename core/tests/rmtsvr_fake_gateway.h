/*
 * Stands in for a server by implementing the gateway interface in memory. An operation passes
 * through Record, which logs the call and then runs the failure registered under that name; only
 * if nothing is thrown does the method build its answer. ChannelBusy is the exception: it only
 * counts its polls. A test sets the answers, files and failures first, drives the data module, and
 * then reads the log and the file area. Uploads and downloads share the file area, so a file that
 * was uploaded can be fetched back in the same test.
 */
#pragma once
// A gateway that answers from memory: canned procedure answers, a file area, and a log of the
// calls that reached it. Failures are injected per operation.
#include "core/RmtSvrDm.h"

#include <QHash>
#include <QStringList>

#include <functional>

// Record fills this by position with a braced list, so the order of the fields must stay in step
// with the list there.
struct FakeCall {
    QString Operation; // "ServerLogin", "OpenMidasProc", ...
    TServerTarget Target;
    // The sign-in operations put other values here: the user name, the county or the ticket.
    QString Name;      // procedure, table or file name
    QVariantList Params;
    // Chunk numbers start at 1; 0 marks a call that moves no chunk.
    qint64 Sequence = 0;
    QByteArray Data;   // chunk or delta sent
};

class FakeGateway : public IServerGateway {
public:
    // In order of arrival. A call that fails by injection is in here too, because it is logged
    // before the failure runs.
    QList<FakeCall> Calls;

    QStringList LoginAnswer;
    // May stay unset: the open call then returns an empty array.
    std::function<QByteArray(const QString& proc, const QVariantList& params)> OpenAnswer;
    // May stay unset: the call then returns nullopt, which stands for a procedure that gave no
    // result array.
    std::function<std::optional<QStringList>(const QString& proc, const QVariantList& params)> ExecAnswer;
    // Must be set before a save arrives. Both save operations call it without testing it first,
    // and calling an empty std::function throws std::bad_function_call.
    std::function<QByteArray(const QString& table, const QByteArray& delta)> SaveAnswer;
    // Thrown by the named operation instead of answering.
    QHash<QString, std::function<void()>> Failures;

    // Published files by "subdir|name"; uploads collect in Pending until the empty chunk.
    QHash<QString, QByteArray> Files;
    QHash<QString, QByteArray> Pending;
    // Download answers: a total that differs from the file, a failing chunk number.
    qint64 AnnouncedTotal = -1;
    // 0 fails nothing, since the chunks that are asked for count from 1.
    qint64 FailingChunk = 0;
    int BusyPolls = 0;
    // Mutable because ChannelBusy is const in the interface but still has to count.
    mutable int BusyAsked = 0;

    QStringList Operations() const
    {
        QStringList names;
        for (const FakeCall& c : Calls)
            names << c.Operation;
        return names;
    }

    QStringList ServerLogin(const TServerTarget& target, const QString& appId, const QString& userName,
                            const QString& passwordDigest, const QString& computer) override
    {
        Record("ServerLogin", target, userName, {appId, userName, passwordDigest});
        return LoginAnswer;
    }
    QString IssueDelegationTicket(const TServerTarget& target, const QString& county, int function) override
    {
        Record("IssueDelegationTicket", target, county, {function});
        // The county is part of the ticket, so a test can tell from a later login which request
        // its ticket came from.
        return QStringLiteral("ticket-for-") + county;
    }
    QStringList ServerLoginTicket(const TServerTarget& target, const QString& appId, const QString& ticket,
                                  const QString& computer) override
    {
        Record("ServerLoginTicket", target, ticket, {appId});
        return LoginAnswer;
    }
    qint32 ServerLogOut(const TServerTarget& target) override
    {
        Record("ServerLogOut", target);
        return 0;
    }
    QByteArray OpenMidasProc(const TServerTarget& target, const QString& procName, const QVariantList& params) override
    {
        Record("OpenMidasProc", target, procName, params);
        return OpenAnswer ? OpenAnswer(procName, params) : QByteArray();
    }
    std::optional<QStringList> ExecMidasProc(const TServerTarget& target, const QString& procName,
                                             const QVariantList& params) override
    {
        Record("ExecMidasProc", target, procName, params);
        return ExecAnswer ? ExecAnswer(procName, params) : std::nullopt;
    }
    QByteArray SaveMidasData(const TServerTarget& target, const QString& table, const QByteArray& delta,
                             bool refreshId) override
    {
        Record("SaveMidasData", target, table, {refreshId}, 0, delta);
        return SaveAnswer(table, delta);
    }
    QByteArray SaveMidasDataV(const TServerTarget& target, const QString& table, const QByteArray& delta,
                              bool refreshId) override
    {
        Record("SaveMidasDataV", target, table, {refreshId}, 0, delta);
        return SaveAnswer(table, delta);
    }
    qint32 DownloadChunk(const TServerTarget& target, const QString& subDir, const QString& fileName,
                         qint64 sequence, qint64& fileSize, QByteArray& data) override
    {
        Record("DownloadChunk", target, fileName, {subDir}, sequence);
        const auto it = Files.constFind(subDir + QLatin1Char('|') + fileName);
        // A missing file and an injected chunk failure both give 1; the caller can only tell them
        // apart by the chunk number at which it happens.
        if (it == Files.constEnd())
            return 1;
        if (sequence == FailingChunk)
            return 1;
        // A negative AnnouncedTotal means the true size. Zero or more is announced as it stands,
        // so a test can make the total disagree with the bytes.
        fileSize = AnnouncedTotal >= 0 ? AnnouncedTotal : it->size();
        // Past the end this yields an empty chunk and still returns 0, which is how a download
        // sees the end.
        data = TRemoteServerDataModule::SliceChunk(*it, sequence);
        return 0;
    }
    qint32 UploadChunk(const TServerTarget& target, const QString& subDir, const QString& fileName,
                       qint64 sequence, bool canOverride, const QByteArray& data) override
    {
        Record("UploadChunk", target, fileName, {subDir, canOverride}, sequence, data);
        const QString key = subDir + QLatin1Char('|') + fileName;
        // Tested on each chunk and before anything is stored, so a refused upload leaves both the
        // published file and Pending as they were.
        if (!canOverride && Files.contains(key))
            return 3;
        if (data.isEmpty()) {
            // Publishing replaces the file in one step and clears its pending bytes. An end mark
            // without earlier chunks publishes an empty file.
            Files.insert(key, Pending.take(key));
            return 0;
        }
        // Chunks are joined in order of arrival; the sequence number is logged but does not decide
        // the position.
        Pending[key].append(data);
        return 0;
    }
    bool DelServerFile(const TServerTarget& target, const QString& subDir, const QString& fileName) override
    {
        Record("DelServerFile", target, fileName, {subDir});
        return Files.remove(subDir + QLatin1Char('|') + fileName) > 0;
    }
    // With BusyPolls at 3, polls 1 to 3 answer busy and poll 4 answers idle.
    bool ChannelBusy(const TServerTarget&) const override { return ++BusyAsked <= BusyPolls; }

private:
    void Record(const char* op, const TServerTarget& target, const QString& name = QString(),
                const QVariantList& params = {}, qint64 sequence = 0, const QByteArray& data = {})
    {
        Calls.append({QString::fromLatin1(op), target, name, params, sequence, data});
        // For an operation without an entry, value() returns an empty function, which tests as
        // false, so the call goes on to its answer.
        if (const auto f = Failures.value(QString::fromLatin1(op)))
            f();
    }
};
