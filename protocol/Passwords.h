#pragma once
// The password policy of the accounts: one rule for an account's creation, an administrator's
// change and the user's own change, checked by the dialogs before sending and by the server.
#include <QString>

namespace protocol {

inline constexpr int kMinPasswordLength = 8;
inline constexpr const char* kPasswordEmpty = "密码不能为空";
inline constexpr const char* kPasswordTooShort = "新密码至少需要8个字符!";

// Why the password may not be set; empty when it may.
inline QString PasswordRefusal(const QString& password)
{
    if (password.isEmpty())
        return QString::fromUtf8(kPasswordEmpty);
    if (password.size() < kMinPasswordLength)
        return QString::fromUtf8(kPasswordTooShort);
    return QString();
}

} // namespace protocol
