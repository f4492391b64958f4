/*
 * Checks how the preferences singleton reads its enciphered resources and stores passwords. The
 * cases cover keys chosen by the sandbox switch, tables that must decrypt to a dictionary, a
 * migration table read anew on each call, texts that a plain file named in the defaults may
 * override, and a keychain that cannot be reached. The EncipheredResources fixture copies every
 * fixture file into a temporary XDG folder and points the singleton at it, so a test may delete or
 * overwrite a file and watch the singleton react. TearDown points the singleton back at the
 * compiled-in resource prefix, so later tests read the shipped tables.
 */
#include "model/QMPreferencesManager.h"
#include "model/QMPreferencesManagerForTesting.h"
#include "model/QMReturnPolicyUpdater.h"
#include "platform/core/ConsoleLogForTesting.h"

#include "DWKit/QMLog.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A copy of the enciphered fixtures that a test may change, used as the resource folder.
class EncipheredResources : public ::testing::Test
{
protected:
    // Each copy is checked with ASSERT_TRUE, so a copy that fails stops the test before it runs
    // against a partly filled folder.
    void SetUp() override
    {
        const QDir fixtures(QStringLiteral(DW_ENCIPHERED_FIXTURES));
        for (const QString& name : fixtures.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(fixtures.filePath(name), folder(name)));
        // Uses the same m_xdg that folder() resolves names against, so the singleton reads exactly
        // the copies made above.
        QMPreferencesManagerForTesting::setEncipheredResourceFolder(m_xdg.path(QString()));
        // Level 2 lets error lines through to the console, where ScopedConsoleCapture can find
        // them.
        QMSetLogLevel(2);
    }
    void TearDown() override
    {
        // The singleton outlives each test, so without this it would go on reading from this
        // test's folder.
        QMPreferencesManagerForTesting::setEncipheredResourceFolder(QStringLiteral(":/enciphered/"));
        QMResetCachedLogLevel();
    }
    QString folder(const QString& name) const { return m_xdg.path(name); }
    // The instance is process-wide, so anything it caches carries over from one test to the next.
    QMPreferencesManager& preferences() { return QMPreferencesManager::sharedInstance(); }

    dw::test::TemporaryXdg m_xdg;
};

} // namespace

// Removing prodKey.enc before the sandbox certID is asked for proves the sandbox answers come
// without that file. After the switch to production, the file's absence, its return and its second
// removal show in turn that a failed read is not cached and a successful one is.
TEST_F(EncipheredResources, DeveloperKeysFollowTheSandboxSwitchAndAreDecryptedOnce)
{
    preferences().setIsRunningInSandbox(true);
    EXPECT_EQ(preferences().appID(), QStringLiteral("Torvelan-2b7e-41c9-9d03-5fa8e1c6b274"));
    EXPECT_EQ(preferences().devID(), QStringLiteral("K7RQ2M4XW9TB1NZ5HC8VJ3LP6DF0GY"));
    ASSERT_TRUE(QFile::remove(folder(QStringLiteral("prodKey.enc"))));
    EXPECT_EQ(preferences().certID(), QStringLiteral("6e2d9a41-7c30-4b8f-a5e6-13f0c9d87b52"))
        << "the sandbox never needs the resource";

    preferences().setIsRunningInSandbox(false);
    // Capture starts only after the sandbox calls, so the missing-resource line it checks can only
    // come from the production read below.
    dw::ScopedConsoleCapture console;
    EXPECT_TRUE(preferences().appID().isNull()) << "a missing resource is no abort";
    EXPECT_TRUE(console.contains(QStringLiteral("enciphered resource prodKey is missing")));
    // The file is copied from the original fixture folder, because this test's copy was removed
    // above.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(DW_ENCIPHERED_FIXTURES "/prodKey.enc"), folder(QStringLiteral("prodKey.enc"))));
    EXPECT_EQ(preferences().appID(), QStringLiteral("fixture-app")) << "a failure is not kept";
    // The earlier appID call decrypted the production table, so certID must come from that cached
    // result once the file is gone again.
    ASSERT_TRUE(QFile::remove(folder(QStringLiteral("prodKey.enc"))));
    EXPECT_EQ(preferences().certID(), QStringLiteral("fixture-cert")) << "what decrypted is kept";
}

// Two ways a table yields nothing: the twitter fixture decrypts but holds a list rather than a
// map, and the youtube file is overwritten with 256 'x' bytes so that decryption itself fails.
// Each failure gets its own log line.
TEST_F(EncipheredResources, TablesThatDoNotDecryptToADictionaryGiveNothing)
{
    dw::ScopedConsoleCapture console;
    EXPECT_TRUE(preferences().decryptedTwitterDictionary().isEmpty()) << "the fixture holds a list";
    EXPECT_TRUE(console.contains(QStringLiteral("Could not decrypt twitter: it holds no dictionary")));

    QFile damaged(folder(QStringLiteral("youtube.enc")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(256, 'x'));
    damaged.close();
    EXPECT_TRUE(preferences().decryptedYouTubeDictionary().isEmpty());
    EXPECT_TRUE(console.contains(QStringLiteral("enciphered resource youtube does not decrypt")));
    // "fixture-app" is a value decrypted from the production table, used as a marker: no captured
    // line may contain decrypted content.
    for (const QString& line : console.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("fixture-app")));
}

// The migration table is read from disk on every call, so removing the file turns the next result
// into an empty optional. An updater built while the table exists answers site 3; one built after
// the removal answers null even for site 77, which the table listed.
TEST_F(EncipheredResources, TheMigrationTableIsReadAnewAndMayBeMissing)
{
    const std::optional<QVariantMap> table = preferences().decryptedReturnPolicyMigration();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->value(QStringLiteral("77")).toMap().value(QStringLiteral("returnPolicySetID")),
              QStringLiteral("5004"));
    QMReturnPolicyUpdater updater;
    EXPECT_EQ(updater.returnPolicyAttributeSetIDForSiteID(3), QStringLiteral("3004"));

    ASSERT_TRUE(QFile::remove(folder(QStringLiteral("ReturnPolicyMigration.enc"))));
    EXPECT_FALSE(preferences().decryptedReturnPolicyMigration()) << "nothing cached";
    QMReturnPolicyUpdater withoutTable;
    EXPECT_TRUE(withoutTable.returnPolicyAttributeSetIDForSiteID(77).isNull()) << "nothing to migrate";
}

// The preview template comes from the enciphered resource unless the defaults key
// unencodedPreviewTemplatePath names a file that can be read.
TEST_F(EncipheredResources, TextsAndTheirOverridingFiles)
{
    EXPECT_EQ(preferences().previewTemplate(), QStringLiteral("<html><body>%@ – Vorschau</body></html>\n"));
    const QString plain = folder(QStringLiteral("plain-preview.html"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html>plain</html>");
    file.close();
    preferences().defaults().setObject(plain, QStringLiteral("unencodedPreviewTemplatePath"));
    EXPECT_EQ(preferences().previewTemplate(), QStringLiteral("<html>plain</html>"));
    // gone.html is never created, so this path exercises the fallback to the enciphered template.
    preferences().defaults().setObject(folder(QStringLiteral("gone.html")),
                                       QStringLiteral("unencodedPreviewTemplatePath"));
    EXPECT_EQ(preferences().previewTemplate(), QStringLiteral("<html><body>%@ – Vorschau</body></html>\n"));

    EXPECT_TRUE(preferences().googleMapsTemplate().isNull()) << "no such resource";
    // An empty path is reported by throwing dw::InternalInconsistency, not by returning a null
    // string.
    EXPECT_THROW(preferences().decryptedStringFromFileAtPath(QString()), dw::InternalInconsistency);
}

// Runs on the compiled-in resources and the program's own key. Each shipped table must decrypt to
// a dictionary holding its expected key, and the shipped migration table must exist and be empty.
TEST(ShippedResources, EveryTableDecryptsWithTheProgramsKey)
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    // Set explicitly: this test has no fixture, and must not depend on the folder an earlier test
    // left behind.
    QMPreferencesManagerForTesting::setEncipheredResourceFolder(QStringLiteral(":/enciphered/"));
    EXPECT_FALSE(preferences.decryptedIDDictionary().value(QStringLiteral("AppID")).toString().isEmpty());
    EXPECT_TRUE(preferences.decryptedImageserverDictionary().contains(QStringLiteral("serverInfoURLs")));
    EXPECT_TRUE(preferences.decryptedAffiliateDictionary().contains(QStringLiteral("trackingPartners")));
    EXPECT_TRUE(preferences.decryptedTwitterDictionary().contains(QStringLiteral("ConsumerKey")));
    const auto migration = preferences.decryptedReturnPolicyMigration();
    ASSERT_TRUE(migration);
    EXPECT_TRUE(migration->isEmpty());
}

TEST(Passwords, AKeychainThatCannotBeReachedIsReportedAsAFailure)
{
    dw::test::TemporaryXdg xdg;
    // Points the D-Bus session bus at a socket path in a fresh folder where nothing listens, so
    // every keychain call fails.
    dw::test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS",
                            QByteArray("unix:path=") + xdg.path(QStringLiteral("no-bus")).toUtf8());
    auto& preferences = QMPreferencesManager::sharedInstance();
    QString error;
    EXPECT_FALSE(preferences.setFTPPassword(QStringLiteral("secret-1"), QStringLiteral("ftp.example.org"),
                                            QStringLiteral("ann"), &error));
    // A failure returns false with an error message, and that message must never echo the
    // password.
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(QStringLiteral("secret-1")));
    EXPECT_FALSE(preferences.setWebDAVPassword(QStringLiteral("secret-2"), QStringLiteral("https://dav.example.org/p"),
                                               QStringLiteral("ann"), &error));
    // The WebDAV URL is stored even though storing its password failed. The password lookup then
    // answers an empty string, and the upload URL joins the stored URL with the file's name.
    EXPECT_EQ(preferences.webDAVURL(), QStringLiteral("https://dav.example.org/p"));
    EXPECT_EQ(preferences.webDAVPasswordForURL(QStringLiteral("https://dav.example.org/p"), QStringLiteral("ann")),
              QStringLiteral(""));
    EXPECT_EQ(preferences.HTTPURLStringForUploadedWebDAVFile(QStringLiteral("/tmp/lamp.jpg")),
              QStringLiteral("https://dav.example.org/p/lamp.jpg"));
}
