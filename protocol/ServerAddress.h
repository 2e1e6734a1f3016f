#pragma once
// The county server's addresses in the general settings: an intranet address is a dotted IPv4
// address, a domain address a host name, either with an optional port, or none. The dialog
// refuses another before saving and the server refuses it whoever sends it.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace protocol {

enum class AddressKind {
    Intranet, // 192.168.1.10 or 192.168.1.10:2120
    Domain,   // xj.example.cn or xj.example.cn:2120
};

// Empty when AValue is an address of its kind (or empty), else the refusal naming ACaption.
inline QString ServerAddressFault(const QString& ACaption, const QString& AValue, AddressKind AKind)
{
    const QString& value = AValue;
    if (value.isEmpty())
        return QString();
    QString host = value;
    bool portOk = true;
    if (const qsizetype colon = value.lastIndexOf(u':'); colon >= 0) {
        host = value.left(colon);
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        const QString port = value.mid(colon + 1);
        portOk = digits.match(port).hasMatch() && port.toInt() >= 1 && port.toInt() <= 65535;
    }
    bool hostOk = false;
    if (AKind == AddressKind::Intranet) {
        const QStringList parts = host.split(u'.');
        static const QRegularExpression octet(QStringLiteral("^[0-9]{1,3}$"));
        hostOk = parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](const QString& p) {
                     return octet.match(p).hasMatch() && p.toInt() <= 255;
                 });
    } else {
        // Labels of letters, digits and inner hyphens; the last one not all digits, so that a
        // mistyped IP address is not taken for a name.
        static const QRegularExpression name(
            QStringLiteral("^([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)*[A-Za-z0-9]*[A-Za-z]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
        hostOk = host.size() <= 100 && name.match(host).hasMatch();
    }
    if (hostOk && portOk)
        return QString();
    return AKind == AddressKind::Intranet
               ? QStringLiteral("%1\"%2\"不是有效的IP地址（应如 192.168.1.10 或 192.168.1.10:2120，每段0到255）").arg(ACaption, value)
               : QStringLiteral("%1\"%2\"不是有效的域名（应如 xj.example.cn 或 xj.example.cn:2120）").arg(ACaption, value);
}

// The settings that hold an address, with the caption the dialog gives them; empty for a value
// that is no address setting's or is one of its kind.
inline QString SettingAddressFault(const QString& AKey, const QString& AValue)
{
    static const struct {
        const char* Key;
        const char* Caption;
        AddressKind Kind;
    } kAddresses[] = {{"IP_LOCAL_1", "内网地址1", AddressKind::Intranet},
                      {"IP_LOCAL_2", "内网地址2", AddressKind::Intranet},
                      {"IP_DOMAIN_NAME", "域名地址", AddressKind::Domain}};
    for (const auto& a : kAddresses)
        if (AKey == QLatin1String(a.Key))
            return ServerAddressFault(QString::fromUtf8(a.Caption), AValue, a.Kind);
    return QString();
}

} // namespace protocol
