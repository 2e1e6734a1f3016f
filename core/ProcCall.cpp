/*
 * Builds parameter arrays for server procedures and sends them through the global server module.
 * The openProc and execProc calls put the session head before the caller's values, check the total
 * against the declaration, then hand over to openWhole or execWhole. The head comes from SysInfo
 * at the moment of each call, so the login must have filled it first.
 */
#include "core/ProcCall.h"

#include "platform/dataset/AppError.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"

namespace teqa {

namespace {

TRemoteServerDataModule& Server()
{
    if (!RemoteServerDataModule)
        throw AppError(QStringLiteral("没有连接服务器"));
    return *RemoteServerDataModule;
}

QString NameOf(const protocol::Procedure& proc) { return QString::fromLatin1(proc.Name); }

} // namespace

void checkParams(const protocol::Procedure& proc, const QVariantList& params)
{
    // With a HeadSize() of 4 and three declared values, seven parameters pass and six raise the
    // error. Only the count is compared, so swapped values go unnoticed.
    const qsizetype declared = proc.HeadSize() + qsizetype(proc.Values.size());
    if (params.size() != declared)
        throw AppError(QStringLiteral("过程%1需要%2个参数，调用给出了%3个").arg(NameOf(proc)).arg(declared).arg(params.size()));
}

QByteArray openWhole(const protocol::Procedure& proc, const QVariantList& params, const QString& address)
{
    return Server().OpenServerProc(proc, params, SysInfo.AppId, address);
}

QStringList execWhole(const protocol::Procedure& proc, const QVariantList& params, const QString& address)
{
    QStringList result;
    Server().ExecServerProc(proc, params, SysInfo.AppId, address, result);
    return result;
}

QVariantList sessionParams(const protocol::Procedure& proc, int op, const QVariantList& rest)
{
    // A free layout has no place for the four head values, so such procedures must go through
    // openWhole or execWhole.
    if (proc.FreeLayout)
        throw AppError(QStringLiteral("过程%1没有标准的参数头").arg(NameOf(proc)));
    QVariantList params = sessionParams(op, rest);
    checkParams(proc, params);
    return params;
}

QByteArray openProc(const protocol::Procedure& proc, int op, const QVariantList& rest, const QString& address)
{
    return openWhole(proc, sessionParams(proc, op, rest), address);
}

QStringList execProc(const protocol::Procedure& proc, int op, const QVariantList& rest, const QString& address)
{
    return execWhole(proc, sessionParams(proc, op, rest), address);
}

QVariantList sessionParams(int op, const QVariantList& rest)
{
    QVariantList params{op, SysInfo.UserType, SysInfo.UserId, SysInfo.SXM};
    params.append(rest);
    return params;
}

} // namespace teqa
