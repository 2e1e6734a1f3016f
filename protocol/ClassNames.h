#pragma once
// Class names as lists and questions read them: "一年级（1）班" and "一年级(1)班" are one name. The
// pages that check a class's name against its neighbours and the server that keeps classes both
// compare through ClassNameKey.
#include <QString>

namespace protocol {

// The name with every full-width form of a printable ASCII character and the ideographic space
// made its half-width form, and the spaces around it dropped.
inline QString ClassNameKey(const QString& name)
{
    QString key = name;
    for (QChar& c : key) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            c = QChar(u' ');
    }
    return key.trimmed();
}

inline bool SameClassName(const QString& a, const QString& b)
{
    return ClassNameKey(a) == ClassNameKey(b);
}

} // namespace protocol
