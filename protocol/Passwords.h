#pragma once
// The password policy of the accounts: one rule for an account's creation, an administrator's
// change and the user's own change, checked by the dialogs before sending and by the server.
#include <QString>

namespace protocol {

inline constexpr int kMinPasswordLength = 8;
inline constexpr const char* kPasswordEmpty = "密码不能为空";
inline constexpr const char* kPasswordTooShort = "新密码至少需要8个字符!";
inline constexpr const char* kPasswordBlank = "密码不能全是空格";
inline constexpr const char* kPasswordIsLoginName = "密码不能与用户名相同";

// Why the password may not be set for the login name; empty when it may. Blanks alone and the
// login name itself (in any case) are the first guesses of anyone who tries.
inline QString PasswordRefusal(const QString& password, const QString& loginName)
{
    if (password.isEmpty())
        return QString::fromUtf8(kPasswordEmpty);
    if (password.trimmed().isEmpty())
        return QString::fromUtf8(kPasswordBlank);
    if (password.size() < kMinPasswordLength)
        return QString::fromUtf8(kPasswordTooShort);
    // A blank or tab around the name is no other guess.
    if (password.trimmed().compare(loginName.trimmed(), Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(kPasswordIsLoginName);
    return QString();
}

} // namespace protocol
