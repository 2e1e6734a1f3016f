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

} // namespace

QVariantList sessionParams(int op, const QVariantList& rest)
{
    QVariantList params{op, SysInfo.UserType, SysInfo.UserId, SysInfo.SXM};
    params.append(rest);
    return params;
}

QByteArray openProc(const QString& proc, int op, const QVariantList& rest, const QString& address)
{
    return Server().OpenServerProc(proc, sessionParams(op, rest), SysInfo.AppId, address);
}

QStringList execProc(const QString& proc, int op, const QVariantList& rest, const QString& address)
{
    QStringList result;
    Server().ExecServerProc(proc, sessionParams(op, rest), SysInfo.AppId, address, result);
    return result;
}

} // namespace teqa
