#pragma once
// An Ed25519 key pair kept in one file of the server's data folder: created on first use, the
// secret half readable by the owner only. The upgrade offer and the delegation tickets each have
// their own.
#include <QByteArray>
#include <QString>

namespace server {

class SigningKey {
public:
    // Loads the key of the file, creating it when missing. what names the key in failures.
    // AppError when it cannot.
    SigningKey(const QString& path, const QString& what);
    QString publicKeyHex() const;
    QByteArray sign(const QByteArray& message) const;

private:
    QByteArray m_secret; // 64 bytes
    QByteArray m_public; // 32 bytes
};

// True when signature is the Ed25519 signature of message by the key given as 64 hex digits.
bool VerifySignature(const QByteArray& message, const QByteArray& signature, const QString& publicKeyHex);

} // namespace server
