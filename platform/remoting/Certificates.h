#pragma once
// Server certificates: a self-signed certificate and key for a server that has none, and the
// SHA-256 fingerprint by which clients pin a server's certificate.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace remoting {

struct CertificateAndKey {
    QByteArray certificatePem;
    QByteArray privateKeyPem;
};

// An EC P-256 key and a self-signed certificate for commonName; altNames become subject
// alternative names (IP addresses as IP entries, anything else as DNS names). AppError on failure.
CertificateAndKey createSelfSignedCertificate(const QString& commonName, const QStringList& altNames = {},
                                              int validDays = 3650);

// Writes both files (the key readable by the owner only). AppError on failure.
void writeSelfSignedCertificate(const QString& certificatePath, const QString& privateKeyPath,
                                const QString& commonName, const QStringList& altNames = {},
                                int validDays = 3650);

// SHA-256 of the DER form as 64 lower-case hex digits; the input may be PEM or DER.
// Empty when it is not a certificate.
QString certificateFingerprint(const QByteArray& certificate);
QString certificateFileFingerprint(const QString& path);

// A fingerprint as the user may type it ("AB:CD:..." or with blanks) in the form above.
QString normalizeFingerprint(const QString& fingerprint);

} // namespace remoting
