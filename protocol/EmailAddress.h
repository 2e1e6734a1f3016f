#pragma once
// An e-mail address of the records (a school's registrar, a user): a name, one "@" and a domain
// with a dot, without blanks, or none. The pages refuse another before saving and the server
// refuses it whoever sends it.
#include <QRegularExpression>
#include <QString>

namespace protocol {

inline QString EmailFault(const QString& address)
{
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    const QString a = address.trimmed();
    return a.isEmpty() || shape.match(a).hasMatch() ? QString()
                                                    : QStringLiteral("电子邮件\"%1\"不是有效的地址（应如 name@example.com）").arg(a);
}

} // namespace protocol
