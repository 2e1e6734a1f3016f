#pragma once
// The stored form of every password: the digest the client sends at sign-in and with an account,
// and the server makes of a password it sets itself. Both sides make it here, so that a login
// name outside ASCII (the user dialog allows Chinese ones) gives one digest everywhere.
#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringEncoder>

namespace protocol {

// A text's bytes for the digest: GBK (code page 936), the accounts' own code page, for every
// character it has, so that no stored digest changes; a character GBK lacks (which it would write
// as "?", making passwords that differ only there one) in GB18030, which has them all. Where Qt
// offers no GBK converter the text is taken in UTF-8, which gives ASCII texts the same bytes.
inline QByteArray DigestBytes(const QString& text)
{
    QStringEncoder gbk("GBK");
    if (!gbk.isValid())
        return text.toUtf8();
    QByteArray whole = gbk.encode(text);
    if (!gbk.hasError())
        return whole;
    // Character by character: a surrogate pair is one character.
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QStringView c = QStringView(text).mid(i, n);
        QStringEncoder one("GBK");
        QByteArray b = one.encode(c);
        if (one.hasError()) {
            QStringEncoder wide("GB18030");
            if (wide.isValid())
                b = wide.encode(c);
        }
        bytes += b;
        i += n;
    }
    return bytes;
}

// The MD5 of the login name's bytes followed by the password's (DigestBytes), as 32 lower-case
// hex digits; every byte of the login name from 'A' to 'Z' is raised by 0x20, the second byte of
// a double-byte character too.
inline QString PasswordDigest(const QString& loginName, const QString& password)
{
    QByteArray input = DigestBytes(loginName);
    for (char& b : input)
        if (b >= 'A' && b <= 'Z')
            b = char(b + 0x20);
    input += DigestBytes(password);
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Md5).toHex());
}

} // namespace protocol
