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

} // namespace protocol
