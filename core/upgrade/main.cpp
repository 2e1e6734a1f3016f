// VoDezedOre: the upgrade program. Started by the client with
//   VoDezedOre ADDRESS APPID LOCALBUILD USERNAME PORT
// and, on its standard input, "key=value" lines: token (one-time sign-in token), pid (the client
// to wait for), client (the client program to replace), sha256 and size (of the new client
// program, from the server's signed offer). It waits for the client to end, signs in with the
// token, installs the new client program and starts the client again; when the upgrade fails it
// says why and starts the client as it was.
#include "platform/dataset/AppError.h"
#include "core/CcRegIni.h"
#include "core/ClientSettings.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/Upgrade.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

void Say(const QString& text)
{
    std::fputs(("VoDezedOre: " + text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

// True once the process is gone (or after the time allowed).
bool WaitForExit(qint64 pid, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            return true;
        QThread::msleep(100);
    }
    return false;
}

// The proxy the client signs in through, from the same settings file.
void ApplyProxy(TRemoteServerDataModule& module)
{
    using namespace ClientSetting;
    TCcRegIni proxy;
    DeclareProxy(proxy.RegItems());
    proxy.Section = ClientRegistryKey(SysInfo.AppId) + QStringLiteral("\\Proxy");
    proxy.FileName = ClientIniFile(SysInfo.AppId);
    proxy.LoadItems();
    module.SetProxy(UseProxy.Get(proxy) == QLatin1String("1"), UseAuth.Get(proxy) == QLatin1String("1"),
                    ProxyPort.Get(proxy), ProxyHost.Get(proxy), ProxyUser.Get(proxy), ProxyPass.Get(proxy));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        Say(QStringLiteral("no input"));
        return 2;
    }
    TUpgradeHandOver handOver;
    try {
        handOver = ReadUpgradeHandOver(QCoreApplication::arguments().mid(1), in.read(16384));
    } catch (const AppError& e) {
        Say(e.message());
        return 2;
    }
    in.close();

    if (!WaitForExit(handOver.ClientPid, 120)) {
        Say(QStringLiteral("客户端程序没有退出，升级已取消。"));
        return 1;
    }
    int code = 0;
    try {
        SysInfo.AppId = handOver.AppId;
        TRemoteServerDataModule module;
        ApplyProxy(module);
        InstallClientUpgrade(module, handOver);
        Say(QStringLiteral("升级完成。"));
    } catch (const AppError& e) {
        Say(e.message());
        code = 1;
    } catch (const std::exception& e) {
        Say(QString::fromLocal8Bit(e.what()));
        code = 1;
    }
    if (!QProcess::startDetached(handOver.ClientProgram, {})) {
        Say(QStringLiteral("应用程序运行失败，请确认文件%1是否存在或有效!").arg(handOver.ClientProgram));
        return 1;
    }
    return code;
}
