#pragma once
// The county server's addresses in the general settings (intranet addresses, the domain name):
// free text, since a county may name its server by an IPv4 or IPv6 address or by an intranet host
// name; a sign-in that cannot reach one tries the next. Only what the column and a one-line
// address can hold is required, by the dialog and by the server.
#include <QString>

#include <algorithm>

namespace protocol {

inline constexpr int kAddressSettingWidth = 100;

// Whether AValue fits an address setting: at most its width, on one line.
inline bool AddressSettingFits(const QString& AValue)
{
    return AValue.size() <= kAddressSettingWidth
           && std::none_of(AValue.begin(), AValue.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// A written server address split into its host and the port written beside it.
struct HostAndPort {
    QString Host;
    QString Port;
    bool HasPort = false; // a colon names a port, even an empty one
};

// Takes "host", "host:port", a bare IPv6 address (its colons are no port) and "[IPv6]" or
// "[IPv6]:port"; the brackets are not part of the host.
inline HostAndPort SplitHostAndPort(const QString& AText)
{
    const QString text = AText.trimmed();
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close > 0) {
            const QString rest = text.mid(close + 1);
            const bool hasPort = rest.startsWith(QLatin1Char(':'));
            return {text.mid(1, close - 1), hasPort ? rest.mid(1) : QString(), hasPort};
        }
    }
    if (text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        return {text.left(colon), text.mid(colon + 1), true};
    }
    return {text, QString(), false};
}

} // namespace protocol
