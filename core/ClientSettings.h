#pragma once
// The client's local settings, each declared once with its key, type and default. The section
// "Common" holds the login list, the saved login and the server data module's own keys; "Proxy"
// the proxy the client signs in through.
#include "core/CcRegIni.h"
#include "platform/remoting/RemoteChannel.h"

namespace ClientSetting {

// ---- Common
// The login dialog's server list, most recent first: IP1 .. IP5.
inline constexpr int kServerAddressCount = 5;
inline TStringSetting ServerAddress(int n) { return TStringSetting(QStringLiteral("IP%1").arg(n)); }
inline const TStringSetting IsSavePass{QStringLiteral("IsSavePass"), QStringLiteral("0")};
inline const TStringSetting LoginUser{QStringLiteral("LoginUser")};
inline const TStringSetting LoginPass{QStringLiteral("LoginPass")};
inline const TStringSetting Path{QStringLiteral("Path")};
inline const TStringSetting LastLoginIP{QStringLiteral("LastLoginIP")};
inline const TStringSetting LastLoginTime{QStringLiteral("LastLoginTime")};
// The county's server addresses a sign-in learnt, one a line in the order a client tries them
// (intranet addresses, domain name, external IP), and the server entry they were learnt through.
inline const TStringSetting CountyServers{QStringLiteral("CountyServers")};
inline const TStringSetting CountyServersOf{QStringLiteral("CountyServersOf")};
inline const TStringSetting ImeName{QStringLiteral("ImeName"), QStringLiteral("智能ABC输入法")};
// The student-number column lists show for stage 1..3 (the grade code's first digit).
inline TStringSetting ShowCode(QChar stage) { return TStringSetting(QStringLiteral("ShowCode") + stage, QStringLiteral("BNBH")); }
// The query pages' rows per page (0: the server's own size).
inline const TIntegerSetting PageSize{QStringLiteral("PageSize"), 0};
inline const TIntegerSetting ServerPort{QStringLiteral("ServerPort"), remoting::kDirectPort};
inline const TIntegerSetting HttpServerPort{QStringLiteral("HttpServerPort"), remoting::kProxyPort};
inline const TStringSetting CaFile{QStringLiteral("CaFile")};
inline const TBoolSetting AllowPlainHttp{QStringLiteral("AllowPlainHttp"), false};

// ---- Proxy
inline const TStringSetting UseProxy{QStringLiteral("UseProxy"), QStringLiteral("0")};
inline const TStringSetting ProxyHost{QStringLiteral("ProxyHost")};
inline const TIntegerSetting ProxyPort{QStringLiteral("ProxyPort")};
inline const TStringSetting UseAuth{QStringLiteral("UseAuth")};
inline const TStringSetting ProxyUser{QStringLiteral("ProxyUser")};
inline const TStringSetting ProxyPass{QStringLiteral("ProxyPass")};

// Declares the proxy section's keys on a component.
inline void DeclareProxy(TRegItems& items)
{
    for (const TStringSetting* s : {&UseProxy, &ProxyHost, &UseAuth, &ProxyUser, &ProxyPass})
        s->Declare(items);
    ProxyPort.Declare(items);
}

} // namespace ClientSetting
