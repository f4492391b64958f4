/*
 * Carries out the service's key, cipher, digest and signature calls on OpenSSL's EVP interface,
 * inside a library context of its own. A caller attaches to get a handle, every operation checks
 * that handle against the attached set, and the caller detaches when done. Key records hold DER
 * bytes that pkeyFromKey() turns into library keys by algorithm and class, and key generation
 * writes the same forms back. One-shot calls build a DWCdsaContext, run one final step and drop
 * it. Staged calls hand the context to the caller, and staged() deletes it after the final step or
 * after any failure. RSA works block by block, with PKCS#1 padding.
 */
#include "DWKit/crypto/DWCdsaWrapper.h"

#include "platform/core/BackgroundWork.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"

#include <QSet>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <openssl/crypto.h>
#include <openssl/dh.h>
#include <openssl/dsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The fixed initialisation vector of every symmetric context.
constexpr unsigned char kInitialisationVector[16] = {0x5c, 0x1e, 0x9a, 0x07, 0xd2, 0x3b, 0x48, 0xf6,
                                                     0xa0, 0xe7, 0xc2, 0x19, 0x3b, 0x6d, 0x8f, 0x40};
// Salt and iteration count are fixed, so the same passphrase and key size always derive the same
// key bytes.
constexpr char kDerivationSalt[] = "kelpMoor";
constexpr int kDerivationIterations = 1000;
// The label given to every key this file derives or generates.
const QByteArray kTemporaryKeyLabel = QByteArrayLiteral("tempKey");

// PKCS#1 padding takes 11 bytes of each RSA block.
constexpr int kPKCS1PaddingSize = 11;
// The fewest private-key blocks worth a thread of their own: about ten milliseconds of work, 320
// blocks of a 512-bit key (about 30 microseconds each). A block's work grows about with the square
// of the key's length, so a longer key is shared out sooner; never fewer than 32 blocks a thread.
qsizetype privateBlocksPerThread(qsizetype keyBytes)
{
    constexpr qsizetype kBlocksOf512BitKey = 320;
    // Worked for 64-byte (512-bit) keys: 320*64*64/4096 = 320 blocks. A 128-byte key gives 80, and
    // a 256-byte key gives 20, raised to the floor of 32. The inner max() keeps a zero key size
    // from dividing by zero.
    return std::max<qsizetype>(32, kBlocksOf512BitKey * 64 * 64 / std::max<qsizetype>(keyBytes * keyBytes, 1));
}

qsizetype maxCryptThreads()
{
    // hardware_concurrency() may answer 0 when the count is unknown, and the clamp turns that into
    // 1. More than four cores still gives four.
    return std::clamp<qsizetype>(qsizetype(std::thread::hardware_concurrency()), 1, 4);
}

// `attached` is read and changed only under `mutex`. `nextHandle` is atomic, so numbering handles
// needs no lock.
struct Library
{
    OSSL_LIB_CTX* context = nullptr;
    std::mutex mutex;
    QSet<DWCdsaCspHandle> attached;
    std::atomic<DWCdsaCspHandle> nextHandle{1};
};

// The library context of the service: the default algorithms and, where the system has them, the
// legacy ones (single DES, RC2, RC4, RC5), kept apart from the rest of the program's use of
// libcrypto. Made on the first attach; it lives as long as the process.
Library& library()
{
    // A function-local static is initialised once even when two threads attach at the same time.
    // It is made with new and never deleted, so it stays valid during static destruction.
    static Library* shared = [] {
        auto* made = new Library;
        made->context = OSSL_LIB_CTX_new();
        if (made->context) {
            OSSL_PROVIDER_load(made->context, "default");
            // Where no legacy provider exists, loading it fails and the error is cleared below.
            // Its ciphers then fail to fetch and answer kDWCdsaAlgorithmNotAvailable.
            OSSL_PROVIDER_load(made->context, "legacy");
            ERR_clear_error();
        }
        return made;
    }();
    return *shared;
}

OSSL_LIB_CTX* libraryContext()
{
    return library().context;
}

bool isAttached(DWCdsaCspHandle handle)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // Under the mutex, because attach and detach may run on other threads.
    return lib.attached.contains(handle);
}

DWCdsaReturn failed(DWCdsaReturn code = kDWCdsaOperationFailed)
{
    // Clears this thread's OpenSSL error queue, so a later call does not find this failure's
    // errors.
    ERR_clear_error();
    return code;
}

struct PKeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyDeleter>;
struct PKeyContextDeleter
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, PKeyContextDeleter>;

const unsigned char* bytesOf(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytesOf(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

// The library's key for a key record; null for bytes that are no such key.
PKey pkeyFromKey(const DWCdsaKey& key)
{
    const unsigned char* bytes = bytesOf(key.keyData);
    const long length = long(key.keyData.size());
    // Empty key bytes give null without reaching the parser.
    if (length <= 0)
        return nullptr;
    PKey made;
    const bool isPrivate = key.keyClass == kDWCdsaKeyClassPrivate;
    switch (key.algorithmID) {
    case kDWCdsaAlgorithmRSA:
        // An RSA public key is read as a PKCS#1 RSAPublicKey, and DSA and DH public keys as
        // SubjectPublicKeyInfo. Private keys are PKCS#8 or a traditional form the library detects
        // itself. These match the forms publicKeyBytes() and privateKeyBytes() write.
        made.reset(isPrivate ? d2i_AutoPrivateKey_ex(nullptr, &bytes, length, libraryContext(), nullptr)
                             : d2i_PublicKey(EVP_PKEY_RSA, nullptr, &bytes, length));
        break;
    case kDWCdsaAlgorithmDSA:
    case kDWCdsaAlgorithmDH:
        made.reset(isPrivate ? d2i_AutoPrivateKey_ex(nullptr, &bytes, length, libraryContext(), nullptr)
                             : d2i_PUBKEY_ex(nullptr, &bytes, length, libraryContext(), nullptr));
        break;
    default:
        return nullptr;
    }
    // A key of another algorithm in the bytes (PKCS#8 names its own) is not the key asked for.
    const int expected = key.algorithmID == kDWCdsaAlgorithmRSA   ? EVP_PKEY_RSA
                         : key.algorithmID == kDWCdsaAlgorithmDSA ? EVP_PKEY_DSA
                                                                  : EVP_PKEY_DH;
    // For example, an RSA record whose bytes hold a PKCS#8 DSA key parses but gives null here.
    if (made && EVP_PKEY_get_base_id(made.get()) != expected)
        made.reset();
    if (!made)
        ERR_clear_error();
    return made;
}

QByteArray privateKeyBytes(EVP_PKEY* key)
{
    // Every private key is written as PKCS#8, whatever its algorithm.
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    if (!info)
        return {};
    unsigned char* out = nullptr;
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &out);
    PKCS8_PRIV_KEY_INFO_free(info);
    if (length <= 0)
        return {};
    QByteArray bytes(reinterpret_cast<const char*>(out), length);
    // The DER buffer held the private key, so it is wiped before it is freed.
    OPENSSL_clear_free(out, size_t(length));
    return bytes;
}

QByteArray publicKeyBytes(EVP_PKEY* key, bool pkcs1)
{
    unsigned char* out = nullptr;
    // `pkcs1` is true for RSA key records and false for DSA and DH, which use
    // SubjectPublicKeyInfo.
    const int length = pkcs1 ? i2d_PublicKey(key, &out) : i2d_PUBKEY(key, &out);
    if (length <= 0)
        return {};
    QByteArray bytes(reinterpret_cast<const char*>(out), length);
    OPENSSL_free(out);
    return bytes;
}

// The cipher for a symmetric key; null for an algorithm that is not symmetric or not available.
EVP_CIPHER* fetchCipher(const DWCdsaKey& key)
{
    const char* name = nullptr;
    switch (key.algorithmID) {
    case kDWCdsaAlgorithmDES:
        name = "DES-CBC";
        break;
    case kDWCdsaAlgorithm3DES3KeyEDE:
        name = "DES-EDE3-CBC";
        break;
    case kDWCdsaAlgorithmRC2:
        name = "RC2-CBC";
        break;
    case kDWCdsaAlgorithmRC5:
        name = "RC5-CBC";
        break;
    case kDWCdsaAlgorithmRC4:
        name = "RC4";
        break;
    case kDWCdsaAlgorithmAES:
        // The AES variant follows the key's length. Any length other than 32 or 24 picks AES-128:
        // a 20-byte key does, and then fails the key-length check in makeSymmetricContext() with
        // kDWCdsaInvalidKey.
        name = key.keyData.size() == 32 ? "AES-256-CBC" : key.keyData.size() == 24 ? "AES-192-CBC" : "AES-128-CBC";
        break;
    default:
        return nullptr;
    }
    // Fetched from the service's library context, so the legacy ciphers come from its legacy
    // provider. The caller owns the result and frees it with EVP_CIPHER_free.
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(libraryContext(), name, nullptr);
    if (!cipher)
        ERR_clear_error();
    return cipher;
}

bool isSymmetric(quint32 algorithm)
{
    switch (algorithm) {
    case kDWCdsaAlgorithmDES:
    case kDWCdsaAlgorithm3DES3KeyEDE:
    case kDWCdsaAlgorithmRC2:
    case kDWCdsaAlgorithmRC5:
    case kDWCdsaAlgorithmRC4:
    case kDWCdsaAlgorithmAES:
    // ASC counts as symmetric, so genCryptHandle() sends it to makeSymmetricContext(), which
    // answers kDWCdsaAlgorithmNotAvailable.
    case kDWCdsaAlgorithmASC:
        return true;
    default:
        return false;
    }
}

const char* digestName(quint32 algorithm)
{
    switch (algorithm) {
    case kDWCdsaAlgorithmMD5:
        return "MD5";
    case kDWCdsaAlgorithmSHA1:
    // Both signature algorithms digest with SHA-1.
    case kDWCdsaAlgorithmSHA1WithRSA:
    case kDWCdsaAlgorithmSHA1WithDSA:
        return "SHA1";
    case kDWCdsaAlgorithmSHA256:
        return "SHA256";
    default:
        return nullptr;
    }
}

quint32 keyAlgorithmOfSignature(quint32 algorithm)
{
    // 0 stands for "no signature algorithm", and cdsaStagedSignVerifyInit() answers that with
    // kDWCdsaAlgorithmNotAvailable.
    switch (algorithm) {
    case kDWCdsaAlgorithmSHA1WithRSA:
        return kDWCdsaAlgorithmRSA;
    case kDWCdsaAlgorithmSHA1WithDSA:
        return kDWCdsaAlgorithmDSA;
    default:
        return 0;
    }
}

} // namespace

// The state of one operation. Its kind decides which members are used: the cipher context for
// Symmetric, the key and pending bytes for Asymmetric, the digest context for Digest, and the
// digest context with the key for SignVerify.
class DWCdsaContext
{
public:
    enum Kind { Symmetric, Asymmetric, Digest, SignVerify };

    explicit DWCdsaContext(Kind kind) : m_kind(kind) {}
    ~DWCdsaContext()
    {
        // The destructor body runs before the members are destroyed. The digest context is
        // therefore freed before m_key, the key it signs or verifies with. The pending bytes may
        // be plaintext, so they are wiped.
        EVP_CIPHER_CTX_free(m_cipher);
        EVP_MD_CTX_free(m_digest);
        OPENSSL_cleanse(m_pending.data(), size_t(m_pending.size()));
    }
    DWCdsaContext(const DWCdsaContext&) = delete;
    DWCdsaContext& operator=(const DWCdsaContext&) = delete;

    Kind m_kind;
    int m_direction = 0; // 0 encrypt, 1 decrypt; for signatures 2 sign, 3 verify
    EVP_CIPHER_CTX* m_cipher = nullptr;
    EVP_MD_CTX* m_digest = nullptr;
    // The parsed key, owned by the context, for Asymmetric and SignVerify.
    PKey m_key;
    // An RSA operation works on whole blocks: the staged input gathers here until the last step.
    QByteArray m_pending;
};

// Defined where DWCdsaContext is a complete type, so code that sees only the header can still own
// and delete a context.
void DWCdsaContextDeleter::operator()(DWCdsaContext* context) const
{
    delete context;
}

namespace {

// Blocks [first, last) of `input` through a context of their own, appended to `output`.
bool rsaCryptBlocks(EVP_PKEY* key, int direction, const QByteArray& input, qsizetype inputBlock, qsizetype first,
                    qsizetype last, QByteArray* output)
{
    // Each share makes a context of its own from the key, so shares running in parallel never use
    // one EVP_PKEY_CTX together.
    const PKeyContext context(EVP_PKEY_CTX_new_from_pkey(libraryContext(), key, nullptr));
    if (!context)
        return false;
    if ((direction == 0 ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_decrypt_init(context.get())) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0)
        return false;
    if (direction == 1) {
        // Newer libraries answer bad padding with random bytes instead of an error; a damaged
        // ciphertext must fail, so that is switched off where it exists.
        EVP_PKEY_CTX_ctrl_str(context.get(), "rsa_pkcs1_implicit_rejection", "0");
        // A library without this parameter fails the call and queues an error. The result is not
        // checked, and the error is cleared.
        ERR_clear_error();
    }
    // EVP_PKEY_get_size() is the modulus length in bytes, the most one encrypt or decrypt writes.
    QByteArray block(EVP_PKEY_get_size(key), Qt::Uninitialized);
    bool ok = true;
    for (qsizetype index = first; index < last && ok; ++index) {
        const qsizetype offset = index * inputBlock;
        // When encrypting, the last block may be short. For example, 1000 bytes in 245-byte blocks
        // leave 1000 - 980 = 20 bytes for block 4.
        const qsizetype chunk = std::min(inputBlock, input.size() - offset);
        // The call overwrites `length` with the bytes written, so it is reset to the buffer size
        // for every block.
        size_t length = size_t(block.size());
        ok = (direction == 0
                  ? EVP_PKEY_encrypt(context.get(), bytesOf(block), &length, bytesOf(input) + offset, size_t(chunk))
                  : EVP_PKEY_decrypt(context.get(), bytesOf(block), &length, bytesOf(input) + offset, size_t(chunk))) >
             0;
        if (ok)
            output->append(block.constData(), qsizetype(length));
    }
    // Wiped because after a decryption it holds plaintext.
    OPENSSL_cleanse(block.data(), size_t(block.size()));
    ERR_clear_error();
    return ok;
}

// RSA over a buffer of any length, block by block, with PKCS#1 padding.
DWCdsaReturn rsaCrypt(EVP_PKEY* key, int direction, const QByteArray& input, QByteArray* output)
{
    const qsizetype keySize = EVP_PKEY_get_size(key);
    // For a 2048-bit key (256 bytes), encryption takes 245 plaintext bytes per block, and
    // decryption takes whole 256-byte blocks.
    const qsizetype inputBlock = direction == 0 ? keySize - kPKCS1PaddingSize : keySize;
    // A key of 11 bytes or less would leave no room for data in a block, and the block size would
    // be zero or less. Ciphertext must be whole blocks.
    if (keySize <= kPKCS1PaddingSize || (direction == 1 && input.size() % keySize != 0))
        return failed();
    // Ceiling division: 1000 bytes at 245 per block give 5 blocks. Empty input gives 0 blocks, so
    // one share runs no blocks and the answer is empty output with kDWCdsaOK.
    const qsizetype blocks = (input.size() + inputBlock - 1) / inputBlock;
    // The preview's page template and script, which the first document window waits for, are
    // shared out among a few threads when they are many blocks. Public-key blocks are cheap and
    // stay on this one.
    const qsizetype runs =
        direction == 1 ? std::clamp<qsizetype>(blocks / privateBlocksPerThread(keySize), 1, maxCryptThreads()) : 1;
    std::vector<QByteArray> parts(static_cast<size_t>(runs));
    // char and not std::vector<bool>, whose packed bits would make writes to different slots from
    // different threads touch the same bytes. Each share writes only its own slot of `parts` and
    // `ok`.
    std::vector<char> ok(static_cast<size_t>(runs), 0);
    // A share that throws fails the decryption, never the program.
    const auto run = [&](qsizetype index) {
        dw::runCatching("RSA decryption", [&] {
            // Share i takes blocks [blocks*i/runs, blocks*(i+1)/runs). With 10 blocks and 3 shares
            // that gives [0,3), [3,6) and [6,10): every block once, and in order.
            const bool done = rsaCryptBlocks(key, direction, input, inputBlock, blocks * index / runs,
                                             blocks * (index + 1) / runs, &parts[size_t(index)]);
            ok[size_t(index)] = done ? 1 : 0;
        });
    };
    std::vector<std::thread> helpers;
    for (qsizetype index = 1; index < runs; ++index) {
        try {
            // The thread gets a copy of `run`, whose references to this frame stay valid because
            // every helper is joined before the function returns.
            helpers.emplace_back(run, index);
        } catch (const std::system_error&) {
            run(index); // no further thread to be had: this one does the share
        }
    }
    // This thread starts the helpers first, so share 0 runs alongside them.
    run(0);
    for (std::thread& helper : helpers)
        helper.join();
    const bool allDone = std::all_of(ok.begin(), ok.end(), [](char done) { return done != 0; });
    QByteArray result;
    if (allDone) {
        result.reserve(std::accumulate(parts.begin(), parts.end(), qsizetype(0),
                                       [](qsizetype sum, const QByteArray& part) { return sum + part.size(); }));
        // Appended in share order, which is block order, so the output follows the input.
        for (const QByteArray& part : parts)
            result.append(part);
    }
    // Every part is wiped whether or not all shares succeeded.
    for (QByteArray& part : parts)
        OPENSSL_cleanse(part.data(), size_t(part.size()));
    if (!allDone)
        return failed();
    *output = result;
    return kDWCdsaOK;
}

// One step of a symmetric context; `final` adds the padding or checks it.
DWCdsaReturn symmetricStep(DWCdsaContext& context, bool final, const QByteArray& input, QByteArray* output)
{
    QByteArray result(input.size() + EVP_CIPHER_CTX_get_block_size(context.m_cipher) + 1, Qt::Uninitialized);
    int written = 0;
    // Empty input skips the update. A final step still flushes what the context holds.
    if (!input.isEmpty() &&
        EVP_CipherUpdate(context.m_cipher, bytesOf(result), &written, bytesOf(input), int(input.size())) <= 0)
        return failed();
    int last = 0;
    // For decryption the final call checks the padding, and a damaged last block answers
    // kDWCdsaOperationFailed.
    if (final && EVP_CipherFinal_ex(context.m_cipher, bytesOf(result) + written, &last) <= 0)
        return failed();
    // Cut down to the bytes the update and final calls actually wrote.
    result.truncate(written + last);
    *output = result;
    return kDWCdsaOK;
}

// Runs a staged step and deletes the context after the final step or a failure.
template<class Step>
DWCdsaReturn staged(DWCdsaContextPtr& context, bool final, Step step)
{
    // A context that a final step or a failure already deleted is null here.
    if (!context)
        return kDWCdsaInvalidHandle;
    const DWCdsaReturn result = step(*context);
    // After the final step or any failure the caller's pointer is null, and a further step answers
    // kDWCdsaInvalidHandle.
    if (final || result != kDWCdsaOK)
        context.reset();
    return result;
}

DWCdsaReturn makeSymmetricContext(const DWCdsaKey& key, int direction, DWCdsaContextPtr* context)
{
    if (key.algorithmID == kDWCdsaAlgorithmASC)
        return failed(kDWCdsaAlgorithmNotAvailable);
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(fetchCipher(key), &EVP_CIPHER_free);
    if (!cipher)
        return failed(kDWCdsaAlgorithmNotAvailable);
    // `made` owns the new context, so every early return frees it and leaves *context untouched.
    DWCdsaContextPtr made(new DWCdsaContext(DWCdsaContext::Symmetric));
    made->m_direction = direction;
    made->m_cipher = EVP_CIPHER_CTX_new();
    // The first init sets only the cipher and the direction (1 encrypt, 0 decrypt), so the key
    // length can be changed before a key is given.
    if (!made->m_cipher ||
        EVP_CipherInit_ex2(made->m_cipher, cipher.get(), nullptr, nullptr, direction == 0 ? 1 : 0, nullptr) <= 0)
        return failed();
    // RC2 and RC4 take keys of any length; the others check theirs.
    if (EVP_CIPHER_CTX_get_key_length(made->m_cipher) != key.keyData.size() &&
        EVP_CIPHER_CTX_set_key_length(made->m_cipher, int(key.keyData.size())) <= 0)
        return failed(kDWCdsaInvalidKey);
    // A direction of -1 keeps the one set above. Every context gets the same fixed initialisation
    // vector.
    if (EVP_CipherInit_ex2(made->m_cipher, nullptr, bytesOf(key.keyData), kInitialisationVector, -1, nullptr) <= 0)
        return failed(kDWCdsaInvalidKey);
    *context = std::move(made);
    return kDWCdsaOK;
}

void fillKeyHeader(DWCdsaKey* key, quint32 algorithm, quint32 format, quint32 keyClass, quint32 usage,
                   quint32 attributes, quint32 bits)
{
    // Every record this file fills gets header version 2 and blob type 0.
    key->headerVersion = 2;
    key->blobType = 0;
    key->format = format;
    key->algorithmID = algorithm;
    key->keyClass = keyClass;
    key->keyUsage = usage;
    key->keyAttributes = attributes;
    key->logicalKeySizeInBits = bits;
}

} // namespace

DWCdsaReturn cdsaCspAttach(DWCdsaCspHandle* cspHandle)
{
    Library& lib = library();
    if (!lib.context)
        return failed(kDWCdsaOperationFailed);
    // Post-increment on the atomic counter: the first attach gets handle 1, and each later attach
    // gets the next number.
    const DWCdsaCspHandle handle = lib.nextHandle++;
    {
        std::lock_guard lock(lib.mutex);
        lib.attached.insert(handle);
    }
    *cspHandle = handle;
    return kDWCdsaOK;
}

DWCdsaReturn cdsaCspDetach(DWCdsaCspHandle cspHandle)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // Detaching a handle a second time, or one never given out, answers kDWCdsaInvalidHandle.
    return lib.attached.remove(cspHandle) ? kDWCdsaOK : kDWCdsaInvalidHandle;
}

DWCdsaReturn cdsaFreeKey(DWCdsaCspHandle cspHandle, DWCdsaKey& key)
{
    if (!isAttached(cspHandle))
        return kDWCdsaInvalidHandle;
    // The key bytes are wiped before the array is cleared. The header fields other than the size
    // are kept.
    OPENSSL_cleanse(key.keyData.data(), size_t(key.keyData.size()));
    key.keyData.clear();
    key.logicalKeySizeInBits = 0;
    return kDWCdsaOK;
}

// The handle is not used. The function answers 0 on success and 1 when the bytes are no key.
int DWCrypterLoadKey(DWCdsaCspHandle, const QByteArray& keyBytes, bool isPublic, quint32 algorithmID, DWCdsaKey* key)
{
    DW_ASSERT(algorithmID == kDWCdsaAlgorithmRSA || algorithmID == kDWCdsaAlgorithmDSA, "keyFromData needs work");
    // DSA keys are recorded as FIPS186. RSA public keys are recorded as PKCS1, and RSA private
    // keys as PKCS8.
    quint32 format = kDWCdsaKeyFormatFIPS186;
    if (algorithmID == kDWCdsaAlgorithmRSA)
        format = isPublic ? kDWCdsaKeyFormatPKCS1 : kDWCdsaKeyFormatPKCS8;
    *key = DWCdsaKey();
    fillKeyHeader(key, algorithmID, format, isPublic ? kDWCdsaKeyClassPublic : kDWCdsaKeyClassPrivate,
                  kDWCdsaKeyUsageAny, kDWCdsaKeyAttributeExtractable, 0);
    key->keyData = QByteArray(keyBytes.constData(), keyBytes.size());
    // Parsing checks that the bytes are a key of the named algorithm and measures it, for example
    // 2048 for a 2048-bit RSA key.
    const PKey parsed = pkeyFromKey(*key);
    const int bits = parsed ? EVP_PKEY_get_bits(parsed.get()) : 0;
    if (bits <= 0) {
        dw::consoleWrite(QStringLiteral("CSSM_QueryKeySizeInBits: the bytes are no such key"));
        // On failure the record keeps its header and bytes, with a size of 0.
        return 1;
    }
    key->logicalKeySizeInBits = quint32(bits);
    return 0;
}

DWCdsaReturn genCryptHandle(DWCdsaCspHandle cspHandle, const DWCdsaKey& key, int direction, DWCdsaContextPtr* context)
{
    if (!isAttached(cspHandle))
        return kDWCdsaInvalidHandle;
    if (isSymmetric(key.algorithmID))
        return makeSymmetricContext(key, direction, context);
    // Every asymmetric algorithm except RSA answers kDWCdsaInternalError here.
    if (key.algorithmID != kDWCdsaAlgorithmRSA)
        return kDWCdsaInternalError;
    PKey parsed = pkeyFromKey(key);
    if (!parsed || EVP_PKEY_get_base_id(parsed.get()) != EVP_PKEY_RSA)
        return failed(kDWCdsaInvalidKey);
    DWCdsaContextPtr made(new DWCdsaContext(DWCdsaContext::Asymmetric));
    made->m_direction = direction;
    // The context takes ownership of the parsed key.
    made->m_key = std::move(parsed);
    *context = std::move(made);
    return kDWCdsaOK;
}

DWCdsaReturn cdsaEncrypt(DWCdsaCspHandle cspHandle, const DWCdsaKey& key, const QByteArray& plainText,
                         QByteArray* cipherText)
{
    DWCdsaContextPtr context;
    // The context lives only in this call and is freed when it returns.
    if (const DWCdsaReturn made = genCryptHandle(cspHandle, key, 0, &context); made != kDWCdsaOK)
        return made;
    if (context->m_kind == DWCdsaContext::Asymmetric)
        return rsaCrypt(context->m_key.get(), 0, plainText, cipherText);
    return symmetricStep(*context, true, plainText, cipherText);
}

DWCdsaReturn cdsaDecrypt(DWCdsaCspHandle cspHandle, const DWCdsaKey& key, const QByteArray& cipherText,
                         QByteArray* plainText)
{
    DWCdsaContextPtr context;
    if (const DWCdsaReturn made = genCryptHandle(cspHandle, key, 1, &context); made != kDWCdsaOK)
        return made;
    if (context->m_kind == DWCdsaContext::Asymmetric)
        return rsaCrypt(context->m_key.get(), 1, cipherText, plainText);
    return symmetricStep(*context, true, cipherText, plainText);
}

DWCdsaReturn cdsaStagedEncDecrInit(DWCdsaCspHandle cspHandle, const DWCdsaKey& key, int direction,
                                   DWCdsaContextPtr* context)
{
    // The direction is checked before the handle.
    if (direction != 0 && direction != 1)
        return kDWCdsaInvalidOperation;
    return genCryptHandle(cspHandle, key, direction, context);
}

namespace {

DWCdsaReturn stagedCrypt(DWCdsaContextPtr& context, int direction, bool final, const QByteArray& input,
                         QByteArray* output)
{
    return staged(context, final, [&](DWCdsaContext& state) -> DWCdsaReturn {
        // A context of another kind, or one made for the other direction, answers
        // kDWCdsaInvalidOperation, and staged() deletes it.
        if ((state.m_kind != DWCdsaContext::Symmetric && state.m_kind != DWCdsaContext::Asymmetric) ||
            state.m_direction != direction)
            return kDWCdsaInvalidOperation;
        if (state.m_kind == DWCdsaContext::Symmetric)
            return symmetricStep(state, final, input, output);
        // RSA gathers all staged input and encrypts or decrypts it only at the final step.
        state.m_pending.append(input);
        // Cleared so that non-final RSA steps return no output.
        output->clear();
        return final ? rsaCrypt(state.m_key.get(), direction, state.m_pending, output) : kDWCdsaOK;
    });
}

} // namespace

DWCdsaReturn cdsaStagedEncrypt(DWCdsaContextPtr& context, bool final, const QByteArray& plainText,
                               QByteArray* cipherText)
{
    return stagedCrypt(context, 0, final, plainText, cipherText);
}

DWCdsaReturn cdsaStagedDecrypt(DWCdsaContextPtr& context, bool final, const QByteArray& cipherText,
                               QByteArray* plainText)
{
    return stagedCrypt(context, 1, final, cipherText, plainText);
}

DWCdsaReturn cdsaDeriveKey(DWCdsaCspHandle cspHandle, const QByteArray& passPhrase, quint32 keyAlgorithm,
                           quint32 keySizeInBits, DWCdsaKey* derivedKey)
{
    if (!isAttached(cspHandle))
        return kDWCdsaInvalidHandle;
    // The size must be whole bytes: 128 bits give 16 bytes, and 100 bits answer kDWCdsaInvalidKey.
    if (keySizeInBits == 0 || keySizeInBits % 8 != 0)
        return kDWCdsaInvalidKey;
    QByteArray bytes(qsizetype(keySizeInBits / 8), Qt::Uninitialized);
    // PBKDF2 with HMAC-SHA1. sizeof minus 1 leaves the salt's terminating NUL out.
    if (PKCS5_PBKDF2_HMAC(passPhrase.constData(), int(passPhrase.size()),
                          reinterpret_cast<const unsigned char*>(kDerivationSalt), int(sizeof kDerivationSalt - 1),
                          kDerivationIterations, EVP_sha1(), int(bytes.size()), bytesOf(bytes)) <= 0)
        return failed();
    *derivedKey = DWCdsaKey();
    // The key algorithm is recorded as given, without checking it against the size.
    fillKeyHeader(derivedKey, keyAlgorithm, kDWCdsaKeyFormatRaw, kDWCdsaKeyClassSession, kDWCdsaKeyUsageAny,
                  kDWCdsaKeyAttributeReturnData | kDWCdsaKeyAttributeExtractable, keySizeInBits);
    derivedKey->label = kTemporaryKeyLabel;
    derivedKey->keyData = bytes;
    return kDWCdsaOK;
}

DWCdsaReturn cdsaGenerateKeyPair(DWCdsaCspHandle cspHandle, quint32 algorithm, quint32 keySizeInBits,
                                 DWCdsaKey* publicKey, DWCdsaKey* privateKey)
{
    if (!isAttached(cspHandle))
        return kDWCdsaInvalidHandle;
    EVP_PKEY* generated = nullptr;
    if (algorithm == kDWCdsaAlgorithmRSA) {
        const PKeyContext context(EVP_PKEY_CTX_new_from_name(libraryContext(), "RSA", nullptr));
        if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 ||
            EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), int(keySizeInBits)) <= 0 ||
            EVP_PKEY_generate(context.get(), &generated) <= 0)
            return failed();
    } else if (algorithm == kDWCdsaAlgorithmDSA) {
        // The algorithm's parameters come first, the key on them second.
        EVP_PKEY* parameters = nullptr;
        // DSA parameters of the requested size are generated first, and the key pair below is
        // generated on them.
        const PKeyContext parameterContext(EVP_PKEY_CTX_new_from_name(libraryContext(), "DSA", nullptr));
        if (!parameterContext || EVP_PKEY_paramgen_init(parameterContext.get()) <= 0 ||
            EVP_PKEY_CTX_set_dsa_paramgen_bits(parameterContext.get(), int(keySizeInBits)) <= 0 ||
            EVP_PKEY_paramgen(parameterContext.get(), &parameters) <= 0)
            return failed();
        // Owns the parameters from here, so they are freed on every return.
        const PKey ownedParameters(parameters);
        const PKeyContext context(EVP_PKEY_CTX_new_from_pkey(libraryContext(), parameters, nullptr));
        if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 || EVP_PKEY_generate(context.get(), &generated) <= 0)
            return failed();
    } else {
        return kDWCdsaAlgorithmNotAvailable;
    }
    const PKey pair(generated);
    // The size is read back from the generated key and not copied from the request.
    const quint32 bits = quint32(EVP_PKEY_get_bits(pair.get()));
    const quint32 attributes = kDWCdsaKeyAttributeReturnData | kDWCdsaKeyAttributeExtractable;
    const bool rsa = algorithm == kDWCdsaAlgorithmRSA;
    *publicKey = DWCdsaKey();
    fillKeyHeader(publicKey, algorithm, rsa ? kDWCdsaKeyFormatPKCS1 : kDWCdsaKeyFormatFIPS186, kDWCdsaKeyClassPublic,
                  kDWCdsaKeyUsageEncrypt | kDWCdsaKeyUsageVerify, attributes, bits);
    publicKey->label = kTemporaryKeyLabel;
    // RSA public bytes are PKCS#1, and DSA public bytes are SubjectPublicKeyInfo, the forms
    // pkeyFromKey() reads.
    publicKey->keyData = publicKeyBytes(pair.get(), rsa);
    *privateKey = DWCdsaKey();
    fillKeyHeader(privateKey, algorithm, rsa ? kDWCdsaKeyFormatPKCS8 : kDWCdsaKeyFormatFIPS186, kDWCdsaKeyClassPrivate,
                  kDWCdsaKeyUsageDecrypt | kDWCdsaKeyUsageSign, attributes, bits);
    privateKey->label = kTemporaryKeyLabel;
    privateKey->keyData = privateKeyBytes(pair.get());
    // If either key could not be written out, the call fails.
    return publicKey->keyData.isEmpty() || privateKey->keyData.isEmpty() ? failed() : kDWCdsaOK;
}

DWCdsaReturn cdsaDhGenerateKeyPair(DWCdsaCspHandle cspHandle, quint32 keySizeInBits, const QByteArray& parameters,
                                   QByteArray* generatedParameters, DWCdsaKey* publicKey, DWCdsaKey* privateKey)
{
    if (!isAttached(cspHandle))
        return kDWCdsaInvalidHandle;
    // Exactly one must be given. Caller-supplied parameters need a null generatedParameters, and
    // empty parameters need somewhere to return the new ones. Both given, or neither, answers
    // kDWCdsaInvalidParameters.
    if (parameters.isEmpty() == (generatedParameters == nullptr))
        return kDWCdsaInvalidParameters;
    PKey domain;
    if (!parameters.isEmpty()) {
        const unsigned char* bytes = bytesOf(parameters);
        // The parameters are read as DER-encoded DH domain parameters.
        domain.reset(d2i_KeyParams(EVP_PKEY_DH, nullptr, &bytes, long(parameters.size())));
        if (!domain)
            return failed(kDWCdsaInvalidKey);
    } else {
        EVP_PKEY* made = nullptr;
        const PKeyContext context(EVP_PKEY_CTX_new_from_name(libraryContext(), "DH", nullptr));
        // New parameters use a prime of the requested length and generator 2.
        if (!context || EVP_PKEY_paramgen_init(context.get()) <= 0 ||
            EVP_PKEY_CTX_set_dh_paramgen_prime_len(context.get(), int(keySizeInBits)) <= 0 ||
            EVP_PKEY_CTX_set_dh_paramgen_generator(context.get(), 2) <= 0 ||
            EVP_PKEY_paramgen(context.get(), &made) <= 0)
            return failed();
        domain.reset(made);
        unsigned char* out = nullptr;
        // The new parameters are written out as DER, so the caller can hand them to the other
        // side.
        const int length = i2d_KeyParams(domain.get(), &out);
        if (length <= 0)
            return failed();
        *generatedParameters = QByteArray(reinterpret_cast<const char*>(out), length);
        OPENSSL_free(out);
    }
    EVP_PKEY* generated = nullptr;
    // Both sides make key pairs on the same domain, which key agreement needs.
    const PKeyContext context(EVP_PKEY_CTX_new_from_pkey(libraryContext(), domain.get(), nullptr));
    if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 || EVP_PKEY_generate(context.get(), &generated) <= 0)
        return failed();
    const PKey pair(generated);
    const quint32 bits = quint32(EVP_PKEY_get_bits(pair.get()));
    const quint32 attributes = kDWCdsaKeyAttributeReturnData | kDWCdsaKeyAttributeExtractable;
    *publicKey = DWCdsaKey();
    fillKeyHeader(publicKey, kDWCdsaAlgorithmDH, kDWCdsaKeyFormatDH, kDWCdsaKeyClassPublic, kDWCdsaKeyUsageAny,
                  attributes, bits);
    publicKey->label = kTemporaryKeyLabel;
    // The public key is written as SubjectPublicKeyInfo, which pkeyFromKey() reads as a DH public
    // key.
    publicKey->keyData = publicKeyBytes(pair.get(), false);
    *privateKey = DWCdsaKey();
    fillKeyHeader(privateKey, kDWCdsaAlgorithmDH, kDWCdsaKeyFormatDH, kDWCdsaKeyClassPrivate, kDWCdsaKeyUsageAny,
                  attributes, bits);
    privateKey->label = kTemporaryKeyLabel;
    privateKey->keyData = privateKeyBytes(pair.get());
    return publicKey->keyData.isEmpty() || privateKey->keyData.isEmpty() ? failed() : kDWCdsaOK;
}

DWCdsaReturn cdsaDhKeyExchange(DWCdsaCspHandle cspHandle, const DWCdsaKey& privateKey, const QByteArray& peerPublicKey,
                               quint32 derivedKeyAlgorithm, quint32 derivedKeySizeInBits, DWCdsaKey* derivedKey)
{
    if (!isAttached(cspHandle))
        return kDWCdsaInvalidHandle;
    const PKey own = pkeyFromKey(privateKey);
    // The peer's bare bytes are wrapped in a DH public record, so pkeyFromKey() parses them and
    // checks that they are a DH key.
    DWCdsaKey peerRecord;
    peerRecord.algorithmID = kDWCdsaAlgorithmDH;
    peerRecord.keyClass = kDWCdsaKeyClassPublic;
    peerRecord.keyData = peerPublicKey;
    const PKey peer = pkeyFromKey(peerRecord);
    if (!own || !peer || derivedKeySizeInBits == 0 || derivedKeySizeInBits % 8 != 0)
        return failed(kDWCdsaInvalidKey);
    const PKeyContext context(EVP_PKEY_CTX_new_from_pkey(libraryContext(), own.get(), nullptr));
    size_t length = 0;
    // The first derive, with no buffer, only reports the secret's size.
    if (!context || EVP_PKEY_derive_init(context.get()) <= 0 ||
        EVP_PKEY_derive_set_peer(context.get(), peer.get()) <= 0 ||
        EVP_PKEY_derive(context.get(), nullptr, &length) <= 0)
        return failed();
    QByteArray secret(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_derive(context.get(), bytesOf(secret), &length) <= 0)
        return failed();
    // Cut down to the length the second derive reports.
    secret.truncate(qsizetype(length));
    // For example, a 256-byte secret with 128 bits asked keeps its first 16 bytes. Asking for more
    // bytes than the secret holds answers kDWCdsaInvalidKey after the secret is wiped.
    const qsizetype wanted = qsizetype(derivedKeySizeInBits / 8);
    if (wanted > secret.size()) {
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
        return failed(kDWCdsaInvalidKey);
    }
    *derivedKey = DWCdsaKey();
    fillKeyHeader(derivedKey, derivedKeyAlgorithm, kDWCdsaKeyFormatRaw, kDWCdsaKeyClassSession, kDWCdsaKeyUsageAny,
                  kDWCdsaKeyAttributeReturnData | kDWCdsaKeyAttributeExtractable, derivedKeySizeInBits);
    // The derived key is the leading bytes of the secret, and the full secret is then wiped.
    derivedKey->keyData = secret.left(wanted);
    OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    return kDWCdsaOK;
}

DWCdsaReturn cdsaStagedDigestInit(DWCdsaCspHandle cspHandle, quint32 digestAlgorithm, DWCdsaContextPtr* context)
{
    if (!isAttached(cspHandle))
        return kDWCdsaInvalidHandle;
    const char* name = digestName(digestAlgorithm);
    // An unknown algorithm gives no name and so no digest, which answers
    // kDWCdsaAlgorithmNotAvailable.
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> digest(
        name ? EVP_MD_fetch(libraryContext(), name, nullptr) : nullptr, &EVP_MD_free);
    if (!digest)
        return failed(kDWCdsaAlgorithmNotAvailable);
    DWCdsaContextPtr made(new DWCdsaContext(DWCdsaContext::Digest));
    made->m_digest = EVP_MD_CTX_new();
    // A failing init leaves no context behind.
    if (!made->m_digest || EVP_DigestInit_ex2(made->m_digest, digest.get(), nullptr) <= 0)
        return failed();
    *context = std::move(made);
    return kDWCdsaOK;
}

DWCdsaReturn cdsaStagedDigest(DWCdsaContextPtr& context, bool final, const QByteArray& data, QByteArray* digest)
{
    return staged(context, final, [&](DWCdsaContext& state) -> DWCdsaReturn {
        if (state.m_kind != DWCdsaContext::Digest)
            return kDWCdsaInvalidOperation;
        if (!data.isEmpty() && EVP_DigestUpdate(state.m_digest, data.constData(), size_t(data.size())) <= 0)
            return failed();
        if (!final)
            return kDWCdsaOK;
        // Sized for the largest digest and then cut down: MD5 gives 16 bytes, SHA-1 20 and SHA-256
        // 32.
        QByteArray result(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(state.m_digest, bytesOf(result), &length) <= 0)
            return failed();
        result.truncate(qsizetype(length));
        *digest = result;
        return kDWCdsaOK;
    });
}

DWCdsaReturn cdsaDigest(DWCdsaCspHandle cspHandle, quint32 digestAlgorithm, const QByteArray& data, QByteArray* digest)
{
    DWCdsaContextPtr context;
    if (const DWCdsaReturn made = cdsaStagedDigestInit(cspHandle, digestAlgorithm, &context); made != kDWCdsaOK)
        return made;
    return cdsaStagedDigest(context, true, data, digest);
}

DWCdsaReturn cdsaStagedSignVerifyInit(DWCdsaCspHandle cspHandle, const DWCdsaKey& key, quint32 signatureAlgorithm,
                                      int operation, DWCdsaContextPtr* context)
{
    // Operation 2 signs and 3 verifies. It is checked before the handle.
    if (operation != 2 && operation != 3)
        return kDWCdsaInvalidOperation;
    if (!isAttached(cspHandle))
        return kDWCdsaInvalidHandle;
    const quint32 keyAlgorithm = keyAlgorithmOfSignature(signatureAlgorithm);
    if (keyAlgorithm == 0)
        return kDWCdsaAlgorithmNotAvailable;
    // For example, SHA1WithDSA with an RSA key answers kDWCdsaInvalidKey.
    if (key.algorithmID != keyAlgorithm)
        return kDWCdsaInvalidKey;
    PKey parsed = pkeyFromKey(key);
    if (!parsed)
        return failed(kDWCdsaInvalidKey);
    DWCdsaContextPtr made(new DWCdsaContext(DWCdsaContext::SignVerify));
    made->m_direction = operation;
    made->m_digest = EVP_MD_CTX_new();
    made->m_key = std::move(parsed);
    const char* digest = digestName(signatureAlgorithm);
    // The digest is named by string and the key comes from the context. RSA signatures use the
    // library's default padding.
    const int started = !made->m_digest  ? 0
                        : operation == 2 ? EVP_DigestSignInit_ex(made->m_digest, nullptr, digest, libraryContext(),
                                                                 nullptr, made->m_key.get(), nullptr)
                                         : EVP_DigestVerifyInit_ex(made->m_digest, nullptr, digest, libraryContext(),
                                                                   nullptr, made->m_key.get(), nullptr);
    if (started <= 0)
        return failed(kDWCdsaInvalidKey);
    *context = std::move(made);
    return kDWCdsaOK;
}

DWCdsaReturn cdsaStagedSign(DWCdsaContextPtr& context, bool final, const QByteArray& data, QByteArray* signature)
{
    return staged(context, final, [&](DWCdsaContext& state) -> DWCdsaReturn {
        if (state.m_kind != DWCdsaContext::SignVerify || state.m_direction != 2)
            return kDWCdsaInvalidOperation;
        if (!data.isEmpty() && EVP_DigestSignUpdate(state.m_digest, data.constData(), size_t(data.size())) <= 0)
            return failed();
        if (!final)
            return kDWCdsaOK;
        size_t length = 0;
        // The first call, with no buffer, reports the largest signature size.
        if (EVP_DigestSignFinal(state.m_digest, nullptr, &length) <= 0)
            return failed();
        QByteArray result(qsizetype(length), Qt::Uninitialized);
        if (EVP_DigestSignFinal(state.m_digest, bytesOf(result), &length) <= 0)
            return failed();
        // A DSA signature can be shorter than the reported size, so the result is cut to what was
        // written.
        result.truncate(qsizetype(length));
        *signature = result;
        return kDWCdsaOK;
    });
}

DWCdsaReturn cdsaStagedVerify(DWCdsaContextPtr& context, bool final, const QByteArray& data,
                              const QByteArray& signature)
{
    return staged(context, final, [&](DWCdsaContext& state) -> DWCdsaReturn {
        if (state.m_kind != DWCdsaContext::SignVerify || state.m_direction != 3)
            return kDWCdsaInvalidOperation;
        if (!data.isEmpty() && EVP_DigestVerifyUpdate(state.m_digest, data.constData(), size_t(data.size())) <= 0)
            return failed();
        if (!final)
            return kDWCdsaOK;
        const int verified = EVP_DigestVerifyFinal(state.m_digest, bytesOf(signature), size_t(signature.size()));
        if (verified == 1)
            return kDWCdsaOK;
        // 1 means the signature matches and 0 means it does not match (kDWCdsaVerifyFailed). Any
        // other answer, such as a signature that cannot be parsed, gives kDWCdsaOperationFailed.
        return failed(verified == 0 ? kDWCdsaVerifyFailed : kDWCdsaOperationFailed);
    });
}

DWCdsaReturn cdsaSign(DWCdsaCspHandle cspHandle, quint32 signatureAlgorithm, const DWCdsaKey& key,
                      const QByteArray& data, QByteArray* signature)
{
    DWCdsaContextPtr context;
    // If init fails, no context was made. Otherwise the final step below deletes it.
    if (const DWCdsaReturn made = cdsaStagedSignVerifyInit(cspHandle, key, signatureAlgorithm, 2, &context);
        made != kDWCdsaOK)
        return made;
    return cdsaStagedSign(context, true, data, signature);
}

DWCdsaReturn cdsaVerify(DWCdsaCspHandle cspHandle, quint32 signatureAlgorithm, const DWCdsaKey& key,
                        const QByteArray& data, const QByteArray& signature)
{
    DWCdsaContextPtr context;
    if (const DWCdsaReturn made = cdsaStagedSignVerifyInit(cspHandle, key, signatureAlgorithm, 3, &context);
        made != kDWCdsaOK)
        return made;
    return cdsaStagedVerify(context, true, data, signature);
}
