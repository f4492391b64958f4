/*
 * Tests reading resources enciphered with an RSA key: a fixture enciphered at build time, files
 * enciphered during the test by the build's tool run as a child process, damaged or missing files
 * and keys that do not fit. Each test makes a DWCrypter from the throwaway private key of the
 * fixtures and hands it to the DWCCreateDecrypted functions, which give nullopt on failure and
 * write a console line that ScopedConsoleCapture catches. Files made here go in the fixture's
 * QTemporaryDir, which is removed with it. The last test covers whole-file reading and writing and
 * the mode a written file gets.
 */
#include "DWKit/crypto/DWCrypter.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/stat.h>

namespace {

// A missing or unreadable file gives an empty array, the same as an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns from the helper only, so the calling test goes on after a
// failed open.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs the build-time tool; its exit code.
int encipher(const QString& key, const QString& input, const QString& output)
{
    QProcess tool;
    // waitForFinished(-1) waits with no time limit.
    tool.start(QStringLiteral(DW_QM_ENCIPHER), {key, input, output});
    tool.waitForFinished(-1);
    // A crash gives -1 instead of an exit code, which could otherwise be 0.
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

class ResourceDecryptorTest : public ::testing::Test
{
protected:
    QString keyPath() const { return dw::test::fixturePath(QStringLiteral("DWKit/ThrowawayResourceKey.der")); }
    QString publicKeyPath() const
    {
        return dw::test::fixturePath(QStringLiteral("DWKit/ThrowawayResourceKey.pub.der"));
    }
    // Each call reads the key file again and returns a new crypter owned by the caller.
    std::unique_ptr<DWCrypter> crypter() const { return DWCrypterNewWithData(readAll(keyPath()), 0); }

    // `plaintext` enciphered with the throwaway key into a file of the test's folder.
    QString enciphered(const QString& name, const QByteArray& plaintext)
    {
        const QString input = m_dir.filePath(name + QStringLiteral(".txt"));
        QString output = m_dir.filePath(name + QStringLiteral(".enc"));
        writeAll(input, plaintext);
        // EXPECT rather than ASSERT: a failed tool run is recorded, but the output path is still
        // returned and the test reads on from it.
        EXPECT_EQ(encipher(publicKeyPath(), input, output), 0);
        return output;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ResourceDecryptorTest, ResourceEncipheredAtBuildTimeDecrypts)
{
    // The file comes from a path the build supplies, not from a tool run in this test.
    const std::optional<QVariant> table =
        DWCCreateDecryptedPropertyList(*crypter(), QStringLiteral(DW_ENCIPHERED_FIXTURES "/EncipheredTable.enc"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->typeId(), QMetaType::QVariantMap);
    const QVariantMap map = table->toMap();
    EXPECT_EQ(map.value(QStringLiteral("AppID")), QStringLiteral("Throwaway-App-ID-for-tests"));
    EXPECT_EQ(map.value(QStringLiteral("serverInfoURLs")), QVariantList{QStringLiteral("http://127.0.0.1/info")});
    // The ending is non-ASCII, so it only matches if the text came back as proper UTF-8.
    EXPECT_TRUE(map.value(QStringLiteral("note")).toString().endsWith(QStringLiteral("Grüße aus der Testumgebung.")));
}

TEST_F(ResourceDecryptorTest, KindsOfPlaintext)
{
    const auto decryptor = crypter();
    const std::optional<QVariant> array = DWCCreateDecryptedPropertyList(
        *decryptor,
        enciphered(QStringLiteral("array"), "<plist version=\"1.0\"><array><string>a</string></array></plist>"));
    ASSERT_TRUE(array);
    EXPECT_EQ(array->typeId(), QMetaType::QVariantList);

    // Twenty copies make a plaintext several hundred bytes long.
    const QByteArray script = QByteArray("function preview() { return 'h\xC3\xA9'; }\n").repeated(20);
    const QString scriptPath = enciphered(QStringLiteral("script"), script);
    EXPECT_EQ(DWCCreateDecryptedStringFromFileAtPath(*decryptor, scriptPath), QString::fromUtf8(script));
    EXPECT_EQ(DWCCreateDecryptedDataFromFileAtPath(*decryptor, scriptPath), std::optional<QByteArray>(script));
    // The same enciphered file reads as text and as bytes, but it is no property list, so this
    // gives nullopt.
    EXPECT_EQ(DWCCreateDecryptedPropertyListFromData(*decryptor, readAll(scriptPath)), std::nullopt);
}

TEST_F(ResourceDecryptorTest, BadResourcesGiveNothingAndALogLine)
{
    const auto decryptor = crypter();
    const QString good = enciphered(QStringLiteral("good"), "<plist version=\"1.0\"><dict/></plist>");
    const QByteArray goodBytes = readAll(good);
    QByteArray flipped = goodBytes;
    // Flipping the lowest bit of the middle byte keeps the length but spoils the block that byte
    // is in.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    writeAll(m_dir.filePath(QStringLiteral("empty.enc")), QByteArray());
    // One byte short, the file is no longer a whole number of blocks.
    writeAll(m_dir.filePath(QStringLiteral("truncated.enc")), goodBytes.chopped(1));
    writeAll(m_dir.filePath(QStringLiteral("flipped.enc")), flipped);

    // Each failure must leave its own line in the console, so the rows tell the failures apart by
    // their log, not only by nullopt.
    struct Row
    {
        const char* name;
        QString path;
        QString logged;
    } rows[] = {
        {"missing", m_dir.filePath(QStringLiteral("missing.enc")),
         QStringLiteral("cannot read the enciphered resource")},
        {"empty", m_dir.filePath(QStringLiteral("empty.enc")), QStringLiteral("is empty")},
        {"truncated", m_dir.filePath(QStringLiteral("truncated.enc")), QStringLiteral("not a whole number of blocks")},
        {"damaged", m_dir.filePath(QStringLiteral("flipped.enc")), QStringLiteral("does not decrypt with the key")},
        {"not a property list", enciphered(QStringLiteral("text"), "hello"), QStringLiteral("no property list")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::ScopedConsoleCapture console;
        EXPECT_EQ(DWCCreateDecryptedPropertyList(*decryptor, row.path), std::nullopt);
        EXPECT_TRUE(console.contains(row.logged)) << console.lines().join(u'\n').toStdString();
    }

    dw::ScopedConsoleCapture console;
    // The bytes FC and DF alone are not valid UTF-8, so although they decrypt, the string function
    // gives nullopt.
    EXPECT_EQ(DWCCreateDecryptedStringFromFileAtPath(*decryptor, enciphered(QStringLiteral("latin1"), "Gr\xFC\xDF")),
              std::nullopt);
    EXPECT_TRUE(console.contains(QStringLiteral("is not UTF-8 text")));
}

TEST_F(ResourceDecryptorTest, WrongKeys)
{
    const QString good = enciphered(QStringLiteral("good"), "<plist version=\"1.0\"><dict/></plist>");
    ASSERT_TRUE(DWCCreateDecryptedPropertyList(*crypter(), good));

    // Another RSA key of the same size: every block fails its padding check.
    EVP_PKEY* other = EVP_RSA_gen(1024);
    ASSERT_NE(other, nullptr);
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_PrivateKey allocates the DER buffer itself; it is copied into
    // otherKey before being freed.
    const int length = i2d_PrivateKey(other, &der);
    const QByteArray otherKey(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    EVP_PKEY_free(other);

    dw::ScopedConsoleCapture console;
    EXPECT_EQ(DWCCreateDecryptedPropertyList(*DWCrypterNewWithData(otherKey, 0), good), std::nullopt);
    // A public key alone cannot decrypt, and text that is no key fails too; the check below needs
    // only one of the three lines to name the missing private key.
    EXPECT_EQ(DWCCreateDecryptedPropertyList(*DWCrypterNewWithData(readAll(publicKeyPath()), 0), good), std::nullopt);
    EXPECT_EQ(DWCCreateDecryptedPropertyList(*DWCrypterNewWithData(QByteArray("not a key"), 0), good), std::nullopt);
    EXPECT_TRUE(console.contains(QStringLiteral("no RSA private key")));
    // Empty key data throws rather than giving a crypter.
    EXPECT_THROW(DWCrypterNewWithData(QByteArray(), 0), dw::InternalInconsistency);
}

TEST_F(ResourceDecryptorTest, ToolRefusesWhatItCannotEncipher)
{
    const QString input = m_dir.filePath(QStringLiteral("in.txt"));
    writeAll(input, "data");
    writeAll(m_dir.filePath(QStringLiteral("empty.txt")), QByteArray());
    EXPECT_EQ(encipher(keyPath(), input, m_dir.filePath(QStringLiteral("from-private.enc"))), 0)
        << "the private key's public half will do";
    // An empty input is refused, and no output file is left behind, as the last check confirms.
    EXPECT_NE(
        encipher(publicKeyPath(), m_dir.filePath(QStringLiteral("empty.txt")), m_dir.filePath(QStringLiteral("e.enc"))),
        0);
    // The text input is given as the key file.
    EXPECT_NE(encipher(input, input, m_dir.filePath(QStringLiteral("k.enc"))), 0) << "no key in the key file";
    EXPECT_NE(encipher(publicKeyPath(), m_dir.filePath(QStringLiteral("missing.txt")),
                       m_dir.filePath(QStringLiteral("m.enc"))),
              0);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("e.enc"))));
}

TEST(ResourceFiles, ReadAndWriteWholeFiles)
{
    dw::test::TemporaryXdg xdg;
    const QString path = xdg.path(QStringLiteral("secret.bin"));
    // writeFile and readFile return 0 on success and an errno value otherwise, as the ENOENT check
    // below shows.
    EXPECT_EQ(dw::writeFile(path, QByteArray("s\0cret", 6)), 0);
    struct stat info
    {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The permission bits are exactly 0600: only the owner may read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QByteArray bytes;
    EXPECT_EQ(dw::readFile(path, &bytes), 0);
    EXPECT_EQ(bytes, QByteArray("s\0cret", 6));
    EXPECT_EQ(dw::readFile(xdg.path(QStringLiteral("missing")), &bytes), ENOENT);
    // A missing parent folder is not created, so the write fails.
    EXPECT_NE(dw::writeFile(xdg.path(QStringLiteral("no/such/folder/x")), bytes), 0);
}
