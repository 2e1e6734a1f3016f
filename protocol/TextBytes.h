#pragma once
// A text's length as the record server's GBK columns count it: one byte for an ASCII character,
// two for any other. Limits set in bytes (an announcement's publisher) are checked alike on both
// sides.
#include <QString>

namespace protocol {

inline int GbkBytes(const QString& text)
{
    int bytes = 0;
    for (const QChar c : text)
        bytes += c.unicode() < 0x80 ? 1 : 2;
    return bytes;
}

} // namespace protocol
