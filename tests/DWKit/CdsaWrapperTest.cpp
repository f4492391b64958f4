/*
 * Tests the crypto wrapper functions. Every call goes through a CSP handle that the Csp guard
 * attaches for one test and detaches at the end. Symmetric keys are derived from a pass phrase,
 * and RSA, DSA and Diffie-Hellman keys are generated. Each cipher is checked in one call and
 * through the staged helper, which feeds fixed-size pieces until the final step clears the
 * context. Further checks cover signing, digests, key loading from bytes, and the return code of
 * each refused request.
 */
#include "DWKit/crypto/DWCdsaWrapper.h"

#include "platform/core/DWAssert.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kPlain = QByteArrayLiteral("Brass lamp, 1920s");
// 303 bytes: more than one 128-byte RSA block, and not a multiple of any block size used here.
const QByteArray kLong = QByteArray(300, 'x') + QByteArrayLiteral("end");

// Attached for the test, detached at its end.
class Csp
{
public:
    // EXPECT, not ASSERT, because a constructor cannot return early on failure.
    Csp() { EXPECT_EQ(cdsaCspAttach(&m_handle), kDWCdsaOK); }
    ~Csp() { cdsaCspDetach(m_handle); }
    // The implicit conversion lets a Csp be passed wherever a handle is expected.
    operator DWCdsaCspHandle() const { return m_handle; }

private:
    DWCdsaCspHandle m_handle = 0;
};

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Encrypts in pieces of `piece` bytes through the staged calls.
QByteArray staged(DWCdsaCspHandle csp, const DWCdsaKey& key, int direction, const QByteArray& input, int piece)
{
    DWCdsaContextPtr context;
    // Direction 0 encrypts and any other value decrypts.
    EXPECT_EQ(cdsaStagedEncDecrInit(csp, key, direction, &context), kDWCdsaOK);
    QByteArray output;
    // The loop runs until the context is reset. For 303 bytes in pieces of 7, the last flag is set
    // at offset 301 (301 + 7 ≥ 303), so that call is the 44th and gets the final 2 bytes.
    for (qsizetype offset = 0; context; offset += piece) {
        const bool last = offset + piece >= input.size();
        QByteArray out;
        const DWCdsaReturn step = direction == 0 ? cdsaStagedEncrypt(context, last, input.mid(offset, piece), &out)
                                                 : cdsaStagedDecrypt(context, last, input.mid(offset, piece), &out);
        EXPECT_EQ(step, kDWCdsaOK);
        output += out;
        if (last) {
            EXPECT_FALSE(context) << "the final step deletes the context";
        }
    }
    return output;
}

} // namespace

TEST(CdsaWrapper, SymmetricKeysFromAPassPhraseRoundTripInOneCallAndInSteps)
{
    Csp csp;
    DWCdsaKey aes;
    // Derives a 128-bit AES key from the pass phrase; the same phrase always gives the same bytes.
    ASSERT_EQ(cdsaDeriveKey(csp, "open sesame", kDWCdsaAlgorithmAES, 128, &aes), kDWCdsaOK);
    // PBKDF2-HMAC-SHA1 over the salt "kelpMoor", 1000 rounds; then CBC with the fixed vector.
    EXPECT_EQ(aes.keyData, hex("6c37a1fcd9228d43a76bbe2b55af9573"));
    EXPECT_EQ(aes.label, QByteArray("tempKey"));
    EXPECT_EQ(aes.keyClass, quint32(kDWCdsaKeyClassSession));
    QByteArray cipher;
    ASSERT_EQ(cdsaEncrypt(csp, aes, kPlain, &cipher), kDWCdsaOK);
    // 17 bytes of plain text give 32 bytes of cipher text, which is two 16-byte blocks.
    EXPECT_EQ(cipher, hex("c2be83c1d9162d708951b2871f9c02c9b3e79b0499dedb99f77145fa380b2a93"));

    const struct
    {
        const char* name;
        quint32 algorithm;
        quint32 bits;
        bool mayBeMissing; // not every libcrypto carries it
    } rows[] = {
        {"AES-256", kDWCdsaAlgorithmAES, 256, false}, {"triple DES", kDWCdsaAlgorithm3DES3KeyEDE, 192, false},
        {"DES", kDWCdsaAlgorithmDES, 64, false},      {"RC2", kDWCdsaAlgorithmRC2, 128, false},
        {"RC4", kDWCdsaAlgorithmRC4, 128, false},     {"RC5", kDWCdsaAlgorithmRC5, 128, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DWCdsaKey key;
        ASSERT_EQ(cdsaDeriveKey(csp, "open sesame", row.algorithm, row.bits, &key), kDWCdsaOK);
        QByteArray encrypted;
        const DWCdsaReturn result = cdsaEncrypt(csp, key, kLong, &encrypted);
        // Only a row marked mayBeMissing may skip, and only when encryption reports the algorithm
        // as unavailable.
        if (row.mayBeMissing && result == kDWCdsaAlgorithmNotAvailable)
            continue;
        ASSERT_EQ(result, kDWCdsaOK);
        EXPECT_NE(encrypted, kLong);
        QByteArray decrypted;
        ASSERT_EQ(cdsaDecrypt(csp, key, encrypted, &decrypted), kDWCdsaOK);
        EXPECT_EQ(decrypted, kLong);
        // Piece sizes of 7 and 13 divide no block size, so the staged calls must buffer across
        // piece boundaries.
        EXPECT_EQ(staged(csp, key, 0, kLong, 7), encrypted) << "steps give the same as one call";
        EXPECT_EQ(staged(csp, key, 1, encrypted, 13), kLong);
        cdsaFreeKey(csp, key);
        // Freeing a key clears its bytes in the caller's struct.
        EXPECT_TRUE(key.keyData.isEmpty());
    }
}

TEST(CdsaWrapper, RsaKeysRoundTripBufferOfAnyLengthAndSign)
{
    Csp csp;
    DWCdsaKey publicKey, privateKey;
    ASSERT_EQ(cdsaGenerateKeyPair(csp, kDWCdsaAlgorithmRSA, 1024, &publicKey, &privateKey), kDWCdsaOK);
    EXPECT_EQ(publicKey.logicalKeySizeInBits, 1024u);
    EXPECT_EQ(publicKey.format, quint32(kDWCdsaKeyFormatPKCS1));
    EXPECT_EQ(privateKey.format, quint32(kDWCdsaKeyFormatPKCS8));

    // Loaded again from their bytes, as the decryptor loads its key.
    DWCdsaKey loadedPublic, loadedPrivate;
    // This loader returns 0 on success and 1 on failure, rather than a kDWCdsa code.
    ASSERT_EQ(DWCrypterLoadKey(csp, publicKey.keyData, true, kDWCdsaAlgorithmRSA, &loadedPublic), 0);
    ASSERT_EQ(DWCrypterLoadKey(csp, privateKey.keyData, false, kDWCdsaAlgorithmRSA, &loadedPrivate), 0);
    EXPECT_EQ(loadedPrivate.logicalKeySizeInBits, 1024u);
    EXPECT_EQ(loadedPrivate.keyUsage, kDWCdsaKeyUsageAny);

    QByteArray cipher;
    ASSERT_EQ(cdsaEncrypt(csp, loadedPublic, kLong, &cipher), kDWCdsaOK);
    // At 117 plain bytes per block, 303 bytes need 3 blocks, each 128 bytes for a 1024-bit key:
    // 384 bytes.
    EXPECT_EQ(cipher.size(), 3 * 128) << "three blocks of the key's size";
    QByteArray plain;
    ASSERT_EQ(cdsaDecrypt(csp, loadedPrivate, cipher, &plain), kDWCdsaOK);
    EXPECT_EQ(plain, kLong);
    EXPECT_EQ(staged(csp, loadedPrivate, 1, cipher, 50), kLong);
    QByteArray damaged = cipher;
    // Flipping one bit in the second block makes the whole decryption fail.
    damaged[200] = char(damaged[200] ^ 0x40);
    EXPECT_EQ(cdsaDecrypt(csp, loadedPrivate, damaged, &plain), kDWCdsaOperationFailed);

    // Hundreds of blocks (as the preview's page script has) are shared among threads: the text
    // comes back whole and in order, and a damaged block in the last share fails the whole.
    QByteArray book;
    // At least 300 × 117 bytes, so the cipher text has at least 300 blocks.
    for (int line = 0; book.size() < qsizetype(300) * 117; ++line)
        book += "line " + QByteArray::number(line) + '\n';
    ASSERT_EQ(cdsaEncrypt(csp, loadedPublic, book, &cipher), kDWCdsaOK);
    ASSERT_EQ(cdsaDecrypt(csp, loadedPrivate, cipher, &plain), kDWCdsaOK);
    EXPECT_EQ(plain, book);
    damaged = cipher;
    damaged[cipher.size() - 7] = char(damaged[cipher.size() - 7] ^ 0x40);
    plain = "untouched";
    EXPECT_EQ(cdsaDecrypt(csp, loadedPrivate, damaged, &plain), kDWCdsaOperationFailed);
    // A failed decryption leaves the output buffer as it was.
    EXPECT_EQ(plain, "untouched");

    QByteArray signature;
    ASSERT_EQ(cdsaSign(csp, kDWCdsaAlgorithmSHA1WithRSA, privateKey, kLong, &signature), kDWCdsaOK);
    EXPECT_EQ(cdsaVerify(csp, kDWCdsaAlgorithmSHA1WithRSA, publicKey, kLong, signature), kDWCdsaOK);
    EXPECT_EQ(cdsaVerify(csp, kDWCdsaAlgorithmSHA1WithRSA, publicKey, kPlain, signature), kDWCdsaVerifyFailed);
    DWCdsaContextPtr context;
    ASSERT_EQ(cdsaStagedSignVerifyInit(csp, publicKey, kDWCdsaAlgorithmSHA1WithRSA, 3, &context), kDWCdsaOK);
    // Intermediate verify steps pass an empty signature; only the final step checks it.
    EXPECT_EQ(cdsaStagedVerify(context, false, kLong.left(100), {}), kDWCdsaOK);
    EXPECT_EQ(cdsaStagedVerify(context, true, kLong.mid(100), signature), kDWCdsaOK);
    // The final staged step resets the context.
    EXPECT_FALSE(context);
}

TEST(CdsaWrapper, DsaSignaturesDigestsAndDiffieHellman)
{
    Csp csp;
    DWCdsaKey publicKey, privateKey;
    ASSERT_EQ(cdsaGenerateKeyPair(csp, kDWCdsaAlgorithmDSA, 1024, &publicKey, &privateKey), kDWCdsaOK);
    QByteArray signature;
    DWCdsaContextPtr context;
    ASSERT_EQ(cdsaStagedSignVerifyInit(csp, privateKey, kDWCdsaAlgorithmSHA1WithDSA, 2, &context), kDWCdsaOK);
    // Intermediate sign steps take a null output.
    EXPECT_EQ(cdsaStagedSign(context, false, kPlain.left(5), nullptr), kDWCdsaOK);
    ASSERT_EQ(cdsaStagedSign(context, true, kPlain.mid(5), &signature), kDWCdsaOK);
    EXPECT_EQ(cdsaVerify(csp, kDWCdsaAlgorithmSHA1WithDSA, publicKey, kPlain, signature), kDWCdsaOK);

    const struct
    {
        quint32 algorithm;
        const char* digest;
    } digests[] = {{kDWCdsaAlgorithmMD5, "900150983cd24fb0d6963f7d28e17f72"},
                   {kDWCdsaAlgorithmSHA1, "a9993e364706816aba3e25717850c26c9cd0d89d"}};
    for (const auto& row : digests) {
        SCOPED_TRACE(row.digest);
        QByteArray digest;
        // Each digest is computed once over "abc" in a single call, then again staged as "a"
        // followed by "bc", and both must match the expected value.
        ASSERT_EQ(cdsaDigest(csp, row.algorithm, "abc", &digest), kDWCdsaOK);
        EXPECT_EQ(digest, hex(row.digest));
        ASSERT_EQ(cdsaStagedDigestInit(csp, row.algorithm, &context), kDWCdsaOK);
        EXPECT_EQ(cdsaStagedDigest(context, false, "a", nullptr), kDWCdsaOK);
        EXPECT_EQ(cdsaStagedDigest(context, true, "bc", &digest), kDWCdsaOK);
        EXPECT_EQ(digest, hex(row.digest));
    }

    // Two sides on the parameters the first one made agree on one key.
    QByteArray parameters;
    DWCdsaKey ourPublic, ourPrivate, theirPublic, theirPrivate, ours, theirs;
    // The first side passes no parameters and receives new ones; the second side reuses them and
    // asks for none back.
    ASSERT_EQ(cdsaDhGenerateKeyPair(csp, 512, {}, &parameters, &ourPublic, &ourPrivate), kDWCdsaOK);
    ASSERT_EQ(cdsaDhGenerateKeyPair(csp, 512, parameters, nullptr, &theirPublic, &theirPrivate), kDWCdsaOK);
    ASSERT_EQ(cdsaDhKeyExchange(csp, ourPrivate, theirPublic.keyData, kDWCdsaAlgorithmAES, 128, &ours), kDWCdsaOK);
    ASSERT_EQ(cdsaDhKeyExchange(csp, theirPrivate, ourPublic.keyData, kDWCdsaAlgorithmAES, 128, &theirs), kDWCdsaOK);
    // A 128-bit derived key is 16 bytes.
    EXPECT_EQ(ours.keyData.size(), 16);
    EXPECT_EQ(ours.keyData, theirs.keyData);
    QByteArray cipher, plain;
    ASSERT_EQ(cdsaEncrypt(csp, ours, kPlain, &cipher), kDWCdsaOK);
    ASSERT_EQ(cdsaDecrypt(csp, theirs, cipher, &plain), kDWCdsaOK);
    EXPECT_EQ(plain, kPlain);
    // Passing parameters and also asking for new ones is refused, and so is passing neither.
    EXPECT_EQ(cdsaDhGenerateKeyPair(csp, 512, parameters, &parameters, &ourPublic, &ourPrivate),
              kDWCdsaInvalidParameters);
    EXPECT_EQ(cdsaDhGenerateKeyPair(csp, 512, {}, nullptr, &ourPublic, &ourPrivate), kDWCdsaInvalidParameters);
}

TEST(CdsaWrapper, RefusalsHaveTheirCodes)
{
    Csp csp;
    DWCdsaKey dsaPublic, dsaPrivate, aes;
    ASSERT_EQ(cdsaGenerateKeyPair(csp, kDWCdsaAlgorithmDSA, 1024, &dsaPublic, &dsaPrivate), kDWCdsaOK);
    ASSERT_EQ(cdsaDeriveKey(csp, "x", kDWCdsaAlgorithmAES, 128, &aes), kDWCdsaOK);
    DWCdsaContextPtr context;
    QByteArray out;
    // DSA keys cannot make a cipher context.
    EXPECT_EQ(genCryptHandle(csp, dsaPrivate, 0, &context), kDWCdsaInternalError) << "no cipher context for DSA";
    // Direction 2 is refused, as is the value 4 in the sign/verify init below.
    EXPECT_EQ(cdsaStagedEncDecrInit(csp, aes, 2, &context), kDWCdsaInvalidOperation);
    EXPECT_EQ(cdsaStagedSignVerifyInit(csp, dsaPrivate, kDWCdsaAlgorithmSHA1WithDSA, 4, &context),
              kDWCdsaInvalidOperation);
    // Failed inits leave the context null.
    EXPECT_FALSE(context);
    DWCdsaKey asc = aes;
    asc.algorithmID = kDWCdsaAlgorithmASC;
    EXPECT_EQ(cdsaEncrypt(csp, asc, kPlain, &out), kDWCdsaAlgorithmNotAvailable);
    DWCdsaKey shortAES = aes;
    shortAES.keyData.chop(1);
    // An AES key one byte short of 128 bits is refused as an invalid key.
    EXPECT_EQ(cdsaEncrypt(csp, shortAES, kPlain, &out), kDWCdsaInvalidKey);

    DWCdsaKey loaded;
    EXPECT_EQ(DWCrypterLoadKey(csp, "not a key", false, kDWCdsaAlgorithmRSA, &loaded), 1);
    EXPECT_EQ(DWCrypterLoadKey(csp, dsaPrivate.keyData, false, kDWCdsaAlgorithmRSA, &loaded), 1)
        << "a DSA key is no RSA key";
    // Asking the loader for an AES key throws instead of returning 1.
    EXPECT_THROW(DWCrypterLoadKey(csp, dsaPrivate.keyData, false, kDWCdsaAlgorithmAES, &loaded),
                 dw::InternalInconsistency);

    DWCdsaCspHandle detached = 0;
    ASSERT_EQ(cdsaCspAttach(&detached), kDWCdsaOK);
    EXPECT_NE(detached, DWCdsaCspHandle(csp)) << "each attach has its own handle";
    EXPECT_EQ(cdsaCspDetach(detached), kDWCdsaOK);
    // Detaching twice reports an invalid handle, and a detached handle cannot be used to encrypt.
    EXPECT_EQ(cdsaCspDetach(detached), kDWCdsaInvalidHandle);
    EXPECT_EQ(cdsaEncrypt(detached, aes, kPlain, &out), kDWCdsaInvalidHandle);
}
