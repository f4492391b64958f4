#pragma once
// Builders for the updater tests: gzip data, tar.gz archives with any entries, feeds, and
// release signatures made with the tests' own keys.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <vector>
#include <zlib.h>

namespace updater_test {

inline QByteArray gzip(const QByteArray& data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size())) + 32), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

struct Entry
{
    enum Kind { File, Folder, Symlink, Hardlink };
    QString path;
    QByteArray data{};
    Kind kind = File;
    QString target{};
    int mode = -1; // the kind's usual mode unless set
};

inline QByteArray tarGz(const std::vector<Entry>& entries)
{
    QByteArray out(qsizetype(4) * 1024 * 1024, '\0');
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    archive_write_open_memory(writer, out.data(), size_t(out.size()), &used);
    for (const Entry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.toUtf8().constData());
        switch (item.kind) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0755);
            archive_entry_set_size(entry, item.data.size());
            break;
        case Entry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case Entry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, item.target.toUtf8().constData());
            break;
        case Entry::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_hardlink(entry, item.target.toUtf8().constData());
            break;
        }
        if (item.mode >= 0)
            archive_entry_set_perm(entry, mode_t(item.mode));
        archive_write_header(writer, entry);
        if (item.kind == Entry::File && !item.data.isEmpty())
            archive_write_data(writer, item.data.constData(), size_t(item.data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    out.resize(qsizetype(used));
    return out;
}

// A tar.gz at `path` holding `count` files of `size` zero bytes each, written as it is made: a
// small archive that unpacks to much more.
inline bool writeZeroArchive(const QString& path, int count, qint64 size)
{
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    bool ok = archive_write_open_filename(writer, path.toUtf8().constData()) == ARCHIVE_OK;
    const QByteArray zeros(qsizetype(1024) * 1024, '\0');
    for (int i = 0; ok && i < count; ++i) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, QStringLiteral("QuillmartVodar/zeros%1").arg(i).toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, size);
        ok = archive_write_header(writer, entry) == ARCHIVE_OK;
        for (qint64 left = size; ok && left > 0; left -= zeros.size())
            ok = archive_write_data(writer, zeros.constData(), size_t(std::min<qint64>(left, zeros.size()))) > 0;
        archive_entry_free(entry);
    }
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

// The program folder of a release as the server hands it out.
inline QByteArray programArchive(const QByteArray& version)
{
    return tarGz({{QStringLiteral("QuillmartVodar"), {}, Entry::Folder},
                  {QStringLiteral("QuillmartVodar/QuillmartVodar"), "#!/bin/sh\n", Entry::File},
                  {QStringLiteral("QuillmartVodar/version"), version, Entry::File},
                  {QStringLiteral("QuillmartVodar/current"), {}, Entry::Symlink, QStringLiteral("version")}});
}

inline QString sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// The tests' release key, standing in for the project's (whose private half is in no repository),
// and a key of somebody else's.
inline const char kTestReleaseKey[] = "-----BEGIN PRIVATE KEY-----\n"
                                      "MC4CAQAwBQYDK2VwBCIEIDX9e1D1hzkjg7DnlAlmm5XHPGUDj67eYHPFALLQfXKB\n"
                                      "-----END PRIVATE KEY-----\n";
inline const char kOtherKey[] = "-----BEGIN PRIVATE KEY-----\n"
                                "MC4CAQAwBQYDK2VwBCIEIMlnjqe20fvLxge79SJCDq3N72V/VCtbEhPDul+GqRaS\n"
                                "-----END PRIVATE KEY-----\n";

inline std::shared_ptr<EVP_PKEY> privateKey(const char* pem)
{
    BIO* bio = BIO_new_mem_buf(pem, -1);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

// The public half of a key, as PEM text.
inline QByteArray publicKeyOf(const char* privatePem)
{
    const auto key = privateKey(privatePem);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key.get());
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(size));
    BIO_free(bio);
    return pem;
}

// The feed's "Signature" of a download: the key's Ed25519 signature of its SHA-256 digest.
inline QString signatureOf(const QByteArray& download, const char* privatePem = kTestReleaseKey)
{
    const QByteArray digest = QCryptographicHash::hash(download, QCryptographicHash::Sha256);
    const auto key = privateKey(privatePem);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t length = sizeof signature;
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key.get());
    EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(digest.constData()),
                   size_t(digest.size()));
    EVP_MD_CTX_free(context);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(signature), qsizetype(length)).toBase64());
}

struct FeedRelease
{
    QString version;
    QString build;
    QString downloadLink{};
    QString sha256{};
    QString minSystem{};
    bool beta = false;
    QString signature{};
};

inline QByteArray feed(const std::vector<FeedRelease>& releases)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Feed><AppName>QuillmartVodar</AppName><Releases>\n";
    for (const FeedRelease& release : releases) {
        text += "<Release><Version>" + release.version.toUtf8() + "</Version><BundleVersion>" + release.build.toUtf8() +
                "</BundleVersion><Date>2026-11-02</Date>";
        if (!release.downloadLink.isEmpty())
            text += "<DownloadLink>" + release.downloadLink.toUtf8() + "</DownloadLink>";
        if (!release.sha256.isEmpty())
            text += "<SHA256>" + release.sha256.toUtf8() + "</SHA256>";
        if (!release.signature.isEmpty())
            text += "<Signature>" + release.signature.toUtf8() + "</Signature>";
        if (!release.minSystem.isEmpty())
            text += "<MinSystemVersion>" + release.minSystem.toUtf8() + "</MinSystemVersion>";
        text += release.beta ? "<IsBeta>YES</IsBeta>" : "<IsBeta>NO</IsBeta>";
        text += "<Changes><![CDATA[<p>New in " + release.version.toUtf8() + "</p>]]></Changes></Release>\n";
    }
    return text + "</Releases></Feed>\n";
}

} // namespace updater_test
