#include "Operations/QMPictureDigests.h"

#include "platform/archive/ArchiveSource.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SHA-1 through libcrypto, the bytes given a part at a time. A failure of the library (it is out
// of memory) leaves a null digest.
class Sha1
{
public:
    Sha1() : m_context(EVP_MD_CTX_new())
    {
        m_ok = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha1(), nullptr) == 1;
    }
    void add(const QByteArray& bytes)
    {
        m_ok = m_ok && EVP_DigestUpdate(m_context.get(), bytes.constData(), size_t(bytes.size())) == 1;
    }
    QString hexDigest()
    {
        unsigned char made[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!m_ok || EVP_DigestFinal_ex(m_context.get(), made, &length) != 1)
            return {};
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(made), int(length)).toHex());
    }

private:
    struct Free
    {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> m_context;
    bool m_ok = false;
};

// The check of a line: the start of the SHA-1 of its key and digest, so that a line cut short or
// changed is known as damaged.
QByteArray lineCheck(const QByteArray& key, const QByteArray& digest)
{
    const QByteArray line = key + '\t' + digest;
    return QCryptographicHash::hash(line, QCryptographicHash::Sha1).toHex().left(16);
}

QByteArray lineOf(const QString& key, const QString& digest)
{
    const QByteArray keyBytes = key.toUtf8();
    const QByteArray digestBytes = digest.toLatin1();
    return keyBytes + '\t' + digestBytes + '\t' + lineCheck(keyBytes, digestBytes) + '\n';
}

bool isDigest(const QByteArray& text)
{
    if (text.size() != 40)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Appends whole lines with one write each, so that programs appending at once do not mix lines.
bool appendLine(const QString& path, const QByteArray& line)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
    return written == line.size();
}

} // namespace

QMPictureDigests& QMPictureDigests::shared()
{
    static QMPictureDigests* digests = new QMPictureDigests;
    return *digests;
}

QString QMPictureDigests::tablePath() const
{
    const QString folder = dw::paths::cachesFolder();
    if (folder.isEmpty() || !dw::paths::ensurePrivateFolder(folder))
        return {};
    return QDir(folder).filePath(QStringLiteral("picture-digests"));
}

void QMPictureDigests::loadLocked()
{
    const QString path = tablePath();
    // Each test (and each user's folder) has a table of its own.
    if (m_loaded && path == m_loadedFrom)
        return;
    m_loaded = true;
    m_loadedFrom = path;
    m_digests.clear();
    m_order.clear();
    if (path.isNull())
        return;
    // Twice the entries may be there before the table is written anew; a longer file is damaged.
    constexpr qint64 kMaximumBytes = qint64(kMaximumEntries) * 2 * 1024;
    QString error;
    const std::optional<QByteArray> bytes = dw::readRegularFile(path, kMaximumBytes, &error);
    if (!bytes) {
        if (QFileInfo(path).size() > kMaximumBytes)
            QFile::remove(path); // damaged: begun anew
        return;
    }
    const QList<QByteArray> lines = bytes->split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3 || fields.at(0).isEmpty() || !isDigest(fields.at(1)) ||
            lineCheck(fields.at(0), fields.at(1)) != fields.at(2))
            continue;
        const QString key = QString::fromUtf8(fields.at(0));
        if (m_digests.contains(key))
            m_order.removeOne(key);
        m_digests.insert(key, QString::fromLatin1(fields.at(1)));
        m_order << key;
    }
    while (m_order.size() > kMaximumEntries)
        m_digests.remove(m_order.takeFirst());
    // Lines appended for keys recorded again (and damaged ones) are dropped now and then.
    if (lines.size() > 2 * m_order.size() + 64)
        saveLocked();
}

void QMPictureDigests::saveLocked()
{
    if (m_loadedFrom.isNull())
        return;
    QByteArray bytes;
    for (const QString& key : std::as_const(m_order))
        bytes += lineOf(key, m_digests.value(key));
    (void)dw::writeCopyAtomically(m_loadedFrom, bytes);
}

QString QMPictureDigests::digestFor(const QString& key)
{
    if (key.isEmpty())
        return {};
    std::lock_guard lock(m_mutex);
    loadLocked();
    return m_digests.value(key);
}

void QMPictureDigests::record(const QString& key, const QString& digest)
{
    if (key.isEmpty() || !isDigest(digest.toLatin1()) || key.contains(u'\t') || key.contains(u'\n'))
        return;
    std::lock_guard lock(m_mutex);
    loadLocked();
    if (m_digests.value(key) == digest)
        return;
    if (m_digests.contains(key))
        m_order.removeOne(key);
    m_digests.insert(key, digest);
    m_order << key;
    if (m_order.size() > kMaximumEntries) {
        // The oldest go, and the file is written anew with what is left.
        while (m_order.size() > kMaximumEntries)
            m_digests.remove(m_order.takeFirst());
        saveLocked();
        return;
    }
    if (!m_loadedFrom.isNull())
        (void)appendLine(m_loadedFrom, lineOf(key, digest));
}

QString QMPictureDigests::keyOfFile(const QString& path)
{
    struct stat info;
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return QStringLiteral("%1|%2:%3:%4:%5.%6")
        .arg(QDir::cleanPath(path))
        .arg(qulonglong(info.st_dev))
        .arg(qulonglong(info.st_ino))
        .arg(qlonglong(info.st_size))
        .arg(qlonglong(info.st_mtim.tv_sec))
        .arg(qlonglong(info.st_mtim.tv_nsec), 9, 10, QLatin1Char('0'));
}

QString QMPictureDigests::digestOfFile(const QString& path)
{
    const QString key = keyOfFile(path);
    if (key.isNull())
        return {};
    if (QString known = digestFor(key); !known.isNull())
        return known;
    // Read as a document's block is: an ordinary file only, a part at a time.
    const auto source = dw::ArchiveSource::openFile(path, std::numeric_limits<qint64>::max());
    if (!source)
        return {};
    QString digest = digestOfBlock(dw::ArchiveBytes(*source, 0, source->size()));
    if (digest.isNull())
        return {};
    // A file changed while it was read is not remembered under either key.
    if (keyOfFile(path) == key)
        record(key, digest);
    return digest;
}

QString QMPictureDigests::digestOfBytes(const QByteArray& bytes)
{
    Sha1 hash;
    hash.add(bytes);
    const QString digest = hash.hexDigest();
    return digest.isNull() ? QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex())
                           : digest;
}

QString QMPictureDigests::digestOfBlock(const dw::ArchiveBytes& block, QString* error)
{
    const auto whole = [&] {
        const std::optional<QByteArray> bytes = block.read(error);
        return bytes ? digestOfBytes(*bytes) : QString();
    };
    if (!block.isInSource())
        return whole();
    Sha1 hash;
    // A part stays in the processor's cache between its read and its hashing.
    constexpr qint64 kPart = 256 << 10;
    for (qint64 offset = 0; offset < block.size(); offset += kPart) {
        const std::optional<QByteArray> part = block.read(offset, std::min(kPart, block.size() - offset), error);
        if (!part)
            return {};
        hash.add(*part);
    }
    const QString digest = hash.hexDigest();
    return digest.isNull() ? whole() : digest;
}

void QMPictureDigests::clear()
{
    std::lock_guard lock(m_mutex);
    m_digests.clear();
    m_order.clear();
    if (!m_loadedFrom.isNull())
        QFile::remove(m_loadedFrom);
    m_loaded = false;
}
