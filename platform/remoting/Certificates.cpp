/*
 * Creates a self-signed certificate with its key through OpenSSL, writes the pair to disk and
 * computes the fingerprint of a given certificate. Creation runs in a fixed order: key, serial
 * number, validity, public key, names, extensions and last the signature, which covers all that
 * was set before it. Each OpenSSL object with an owner here sits in a unique_ptr, so the
 * exceptions thrown by fail release it. The fingerprint functions do not throw for unusable input
 * but return an empty string.
 */
#include "platform/remoting/Certificates.h"

#include "platform/dataset/AppError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <memory>

namespace remoting {

namespace {

// The free function is a template argument and not a stored pointer, so the deleter has no state
// and each OpenSSL type gets its own.
template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// By the parser that reads the "IP:" entries below, so that a name is an address exactly when it
// can be written as one.
bool isIpAddress(const QString& name)
{
    ASN1_OCTET_STRING* address = a2i_IPADDRESS(name.toUtf8().constData());
    ASN1_OCTET_STRING_free(address);
    // Only tells whether parsing gave a result. The object is already freed and must not be read
    // here; freeing a null pointer does nothing.
    return address != nullptr;
}

[[noreturn]] void fail(const char* step)
{
    throw AppError(QStringLiteral("创建服务器证书失败（%1）").arg(QString::fromLatin1(step)));
}

QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    // BIO_get_mem_data gives a pointer into memory the BIO still owns, so the bytes are copied
    // before the caller releases it.
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(n));
}

// The certificate stands as both issuer and subject in the context. "hash" is computed from the
// subject's public key, so X509_set_pubkey must have run before. X509_add_ext stores a copy, and
// ext still frees its own object.
void addExtension(X509* cert, int nid, const QByteArray& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData()));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1)
        fail("extension");
}

void writeFile(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    // The permissions are set before the first byte is written, so the private key is at no time
    // in a file with wider rights. Until commit an existing file at the path stays as it is.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions) || file.write(data) != data.size()
        || !file.commit())
        throw AppError(QStringLiteral("无法写入文件：%1").arg(path));
}

} // namespace

CertificateAndKey createSelfSignedCertificate(const QString& commonName, const QStringList& altNames, int validDays)
{
    PKey key(EVP_EC_gen("P-256"));
    if (!key)
        fail("key");
    Cert cert(X509_new());
    if (!cert)
        fail("certificate");
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        fail("serial");
    serial[0] &= 0x7f;  // positive
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    // Writes into the serial number the certificate already owns, so asn must not be freed.
    ASN1_INTEGER* asn = bn ? BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) : nullptr;
    BN_free(bn);
    if (!asn)
        fail("serial");
    // Starts an hour in the past, so that a client whose clock is a little slow still accepts a
    // new certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // The cast comes before the multiplication, so the product is computed as long; the default
    // 3650 days make 315,360,000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(validDays) * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                                   -1, -1, 0) != 1)
        fail("name");
    // The subject name is copied, so this must follow the CN entry. Equal issuer and subject mark
    // the certificate as self-signed.
    X509_set_issuer_name(cert.get(), name);
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), NID_subject_key_identifier, "hash");
    if (!altNames.isEmpty()) {
        QStringList entries;
        for (const QString& n : altNames)
            entries.append((isIpAddress(n) ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + n);
        addExtension(cert.get(), NID_subject_alt_name, entries.join(QLatin1Char(',')).toUtf8());
    }
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        fail("signature");

    Bio certBio(BIO_new(BIO_s_mem()));
    Bio keyBio(BIO_new(BIO_s_mem()));
    if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1
        || PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        fail("PEM");
    return {bioBytes(certBio.get()), bioBytes(keyBio.get())};
}

void writeSelfSignedCertificate(const QString& certificatePath, const QString& privateKeyPath,
                                const QString& commonName, const QStringList& altNames, int validDays)
{
    const CertificateAndKey ck = createSelfSignedCertificate(commonName, altNames, validDays);
    // The key goes first, so a certificate is written only when its key is on disk.
    writeFile(privateKeyPath, ck.privateKeyPem, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeFile(certificatePath, ck.certificatePem,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

QString certificateFingerprint(const QByteArray& certificate)
{
    Bio bio(BIO_new_mem_buf(certificate.constData(), static_cast<int>(certificate.size())));
    Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) {
        // d2i_X509 moves the pointer it is given, so it gets a separate one.
        const auto* p = reinterpret_cast<const unsigned char*>(certificate.constData());
        cert.reset(d2i_X509(nullptr, &p, static_cast<long>(certificate.size())));
    }
    if (!cert)
        return {};
    unsigned char* der = nullptr;
    // The certificate is encoded again as DER, so a PEM file and its DER form give the same
    // fingerprint. With der null, OpenSSL allocates the buffer, which is freed below.
    const int len = i2d_X509(cert.get(), &der);
    if (len <= 0)
        return {};
    const QByteArray hash =
        QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(der), len), QCryptographicHash::Sha256);
    OPENSSL_free(der);
    return QString::fromLatin1(hash.toHex());
}

QString certificateFileFingerprint(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return certificateFingerprint(file.readAll());
}

QString normalizeFingerprint(const QString& fingerprint)
{
    // "AB:CD 01" becomes "abcd01". Neither the length nor the hex digits are checked.
    QString out;
    for (QChar c : fingerprint)
        if (c.isLetterOrNumber())
            out.append(c.toLower());
    return out;
}

} // namespace remoting
