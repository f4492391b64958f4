/*
 * Checks an Ed25519 signature over a release's SHA-256 digest with OpenSSL. verifyRelease turns
 * the feed's 64 hex digits into 32 bytes and hands them to verifyDigest. verifyDigest decodes the
 * Base64 signature, reads the PEM public key through a memory BIO and verifies in one call. Each
 * OpenSSL object is held by a unique_ptr with its matching free function, so the early returns
 * release whatever was already made.
 */
#include "updater/QMReleaseSignature.h"

#include <QRegularExpression>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// The public half of the release key, as the build was given it. The private half is kept offline
// by whoever makes releases; it is in no repository and on no build machine.
const char kReleasePublicKey[] =
#include "QMReleasePublicKey.inc"
    ;

struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioDeleter
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextDeleter
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Always returns false, so callers can return it directly; the reason is written only when the
// caller asked for one.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QByteArray QMReleaseSignature::releasePublicKey()
{
    // Built from a char pointer, the text ends at the first NUL byte.
    return QByteArray(kReleasePublicKey);
}

bool QMReleaseSignature::verifyRelease(const QString& hexDigest, const QString& base64Signature,
                                       const QByteArray& publicKeyPem, QString* error)
{
    const QString hex = hexDigest.trimmed();
    static const QRegularExpression sha256Hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    // Exactly 64 hex digits are required after trimming, so fromHex below always yields the 32
    // bytes verifyDigest needs.
    if (!sha256Hex.match(hex).hasMatch())
        return fail(error, QStringLiteral("the release names no SHA-256 digest"));
    return verifyDigest(QByteArray::fromHex(hex.toLatin1()), base64Signature, publicKeyPem, error);
}

bool QMReleaseSignature::verifyDigest(const QByteArray& sha256Digest, const QString& base64Signature,
                                      const QByteArray& publicKeyPem, QString* error)
{
    if (sha256Digest.size() != 32)
        return fail(error, QStringLiteral("no digest of the download"));
    const auto decoded =
        QByteArray::fromBase64Encoding(base64Signature.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An Ed25519 signature is 64 bytes. Aborting on decoding errors makes malformed Base64 fail
    // instead of yielding partial bytes.
    if (!decoded || decoded.decoded.size() != 64)
        return fail(error, QStringLiteral("the release carries no signature"));
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())));
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr)
                                                        : nullptr);
    // A key that parses but is not Ed25519, such as an RSA key, is refused here.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return fail(error, QStringLiteral("no release key to check the signature with"));
    const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    const auto* signature = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    const auto* digest = reinterpret_cast<const unsigned char*>(sha256Digest.constData());
    // Ed25519 takes no digest type and is verified in one shot. The 32 digest bytes are the signed
    // message itself, as with pkeyutl -rawin.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestVerify(context.get(), signature, size_t(decoded.decoded.size()), digest,
                         size_t(sha256Digest.size())) != 1)
        return fail(error, QStringLiteral("the release's signature is not the release key's"));
    return true;
}
