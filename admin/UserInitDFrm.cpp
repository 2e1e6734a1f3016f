#include "admin/UserInitDFrm.h"

#include "platform/dataset/AppError.h"

#include <openssl/rand.h>

QString RandomPassword(int Length)
{
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr int kSize = 62;
    // 248 = 4 * 62: bytes from 248 up are drawn again, so that no character is likelier.
    constexpr int kAccepted = 256 - 256 % kSize;
    QString result;
    while (result.size() < Length) {
        unsigned char bytes[64];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            throw AppError(QStringLiteral("无法生成随机密码"));
        for (unsigned char b : bytes) {
            if (b < kAccepted && result.size() < Length)
                result.append(QLatin1Char(kAlphabet[b % kSize]));
        }
    }
    return result;
}
