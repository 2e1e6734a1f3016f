#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <string_view>

// UTF-8 as the packet, the store and the change log take texts, without Qt's encoder for each of
// a change set's thousands of short texts.

// bytes where making a text of them and encoding it again gives them back (valid UTF-8, no byte
// order mark, no NUL, not empty); else a view with no data. Most texts are codes and numbers:
// ASCII without a NUL is found in one pass.
inline std::string_view RoundTripUtf8(std::string_view bytes)
{
    if (bytes.empty() || !bytes.data())
        return {};
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) - 1u < 0x7Fu; }))
        return bytes;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return {};
    if (std::memchr(bytes.data(), 0, bytes.size()) || !QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8())
        return {};
    return bytes;
}

// Writes text's UTF-8 at out (room for 3 bytes a UTF-16 unit) and returns its end. Texts of the
// Basic Multilingual Plane (nearly all) are written here, since the encoder's own setup cost more
// than the writing; a text with a surrogate goes to the encoder whole, so that it is written
// exactly as the encoder writes it.
inline char* WriteUtf8(char* out, const QString& text)
{
    char* at = out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            *at++ = char(u);
        } else if (u < 0x800) {
            *at++ = char(0xC0 | (u >> 6));
            *at++ = char(0x80 | (u & 0x3F));
        } else if (!QChar::isSurrogate(u)) {
            *at++ = char(0xE0 | (u >> 12));
            *at++ = char(0x80 | ((u >> 6) & 0x3F));
            *at++ = char(0x80 | (u & 0x3F));
        } else {
            QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
            return encoder.appendToBuffer(out, text);
        }
    }
    return at;
}
