#pragma once
// A gateway between the client and the in-process server that keeps what the client asks of it.
#include "localdb/AdoDm.h"
#include "platform/dataset/AppError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace navitest {

// Forwards to the in-process server; counts the procedure calls, lets a test answer a procedure
// itself and run something while a call is in progress.
class CountingGateway : public IServerGateway {
public:
    explicit CountingGateway(TInProcessGateway& inner) : m_inner(inner) {}
    QStringList Procs;
    QList<QPair<QString, QVariantList>> Opened;   // the procedures opened, with their values
    QList<QPair<QString, QVariantList>> Executed; // the procedures run for their effect, with their values
    std::function<QByteArray(const QString&, const QVariantList&)> Override;
    std::function<void(const QString&)> DuringCall;
    // The change sets sent, with the table each was sent for and the server's answer.
    struct TSave {
        QString Table;
        QByteArray Delta;
        QByteArray Answer;
    };
    QList<TSave> Saves;
    // The server's refusals of calls and whole change sets: the procedure or table, and its message.
    QList<QPair<QString, QString>> Refusals;

    QStringList ServerLogin(const TServerTarget& t, const QString& a, const QString& u, const QString& p,
                            const QString& c) override
    {
        return m_inner.ServerLogin(t, a, u, p, c);
    }
    qint32 ServerLogOut(const TServerTarget& t) override { return m_inner.ServerLogOut(t); }
    QByteArray OpenMidasProc(const TServerTarget& t, const QString& proc, const QVariantList& params) override
    {
        Procs.append(proc);
        Opened.append({proc, params});
        if (DuringCall)
            DuringCall(proc);
        if (Override) {
            const QByteArray answer = Override(proc, params);
            if (!answer.isEmpty())
                return answer;
        }
        return Kept(proc, [&] { return m_inner.OpenMidasProc(t, proc, params); });
    }
    std::optional<QStringList> ExecMidasProc(const TServerTarget& t, const QString& proc, const QVariantList& params) override
    {
        Executed.append({proc, params});
        return Kept(proc, [&] { return m_inner.ExecMidasProc(t, proc, params); });
    }
    QByteArray SaveMidasData(const TServerTarget& t, const QString& table, const QByteArray& d, bool r) override
    {
        Saves.append({table, d, Kept(table, [&] { return m_inner.SaveMidasData(t, table, d, r); })});
        return Saves.last().Answer;
    }
    QByteArray SaveMidasDataV(const TServerTarget& t, const QString& table, const QByteArray& d, bool r) override
    {
        Saves.append({table, d, Kept(table, [&] { return m_inner.SaveMidasDataV(t, table, d, r); })});
        return Saves.last().Answer;
    }
    qint32 DownloadChunk(const TServerTarget& t, const QString& s, const QString& f, qint64 n, qint64& size,
                         QByteArray& data) override
    {
        return m_inner.DownloadChunk(t, s, f, n, size, data);
    }
    qint32 UploadChunk(const TServerTarget& t, const QString& s, const QString& f, qint64 n, bool o,
                       const QByteArray& data) override
    {
        return m_inner.UploadChunk(t, s, f, n, o, data);
    }
    bool DelServerFile(const TServerTarget& t, const QString& s, const QString& f) override
    {
        return m_inner.DelServerFile(t, s, f);
    }

private:
    template <class Call>
    auto Kept(const QString& name, const Call& call) -> decltype(call())
    {
        try {
            return call();
        } catch (const AppError& e) {
            Refusals.append({name, e.message()});
            throw;
        }
    }

    TInProcessGateway& m_inner;
};

} // namespace navitest
