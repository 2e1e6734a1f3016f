#pragma once
// The stored form of every password: the digest the client sends at sign-in and with an account,
// and the server makes of a password it sets itself. Both sides make it here, so that a login
// name outside ASCII (the user dialog allows Chinese ones) gives one digest everywhere.
#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringEncoder>

namespace protocol {

// The MD5 of the login name's bytes followed by the password's, as 32 lower-case hex digits. The
// texts are taken in GBK (code page 936), the accounts' own code page; every byte of the login
// name from 'A' to 'Z' is raised by 0x20, the second byte of a double-byte character too. Where
// Qt offers no GBK converter the texts are taken in UTF-8, which gives ASCII names the same
// digest.
inline QString PasswordDigest(const QString& loginName, const QString& password)
{
    QStringEncoder gbk("GBK");
    const auto bytes = [&gbk](const QString& text) { return gbk.isValid() ? QByteArray(gbk.encode(text)) : text.toUtf8(); };
    QByteArray input = bytes(loginName);
    for (char& b : input)
        if (b >= 'A' && b <= 'Z')
            b = char(b + 0x20);
    input += bytes(password);
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Md5).toHex());
}

} // namespace protocol
