#pragma once
// Release signatures: a release is offered, downloaded and installed only when the feed's
// "Signature" for it was made with the release key.
//
// The signature is Ed25519 over the 32 bytes of the download's SHA-256 digest, Base64 in the feed,
// and the feed names that digest too ("SHA256", hex). So the feed itself tells, before anything is
// downloaded, whether a release is signed (verifyRelease); the download is then taken only when its
// own digest is the signed one. The digest is taken while the file is read, so a download of any
// size is never held whole.
//
// The program trusts the public half of the release key, which the build is given (the CMake
// setting QV_RELEASE_PUBLIC_KEY, a PEM file; the default is a placeholder whose private half nobody
// holds). The private half never leaves the release maker. tools/qv-sign-release makes a key pair
// and prints a release's "SHA256" and "Signature" elements; by hand a release is signed so:
//
//     openssl dgst -sha256 -binary QuillmartVodar.tar.gz > digest
//     openssl pkeyutl -sign -rawin -inkey release-signing-key.pem -in digest | base64 -w0
//
// Any thread.

#include <QByteArray>
#include <QString>

class QMReleaseSignature
{
public:
    // The public key the build trusts, as PEM text.
    static QByteArray releasePublicKey();

    // True when `base64Signature` signs the digest `hexDigest` (64 hex digits, the feed's "SHA256")
    // under `publicKeyPem`. False with a reason otherwise: no digest, no signature, another key's.
    static bool verifyRelease(const QString& hexDigest, const QString& base64Signature, const QByteArray& publicKeyPem,
                              QString* error);

    // True when `base64Signature` signs `sha256Digest` (32 bytes) under `publicKeyPem` (an Ed25519
    // public key in PEM form). False with a reason otherwise.
    static bool verifyDigest(const QByteArray& sha256Digest, const QString& base64Signature,
                             const QByteArray& publicKeyPem, QString* error);
};
