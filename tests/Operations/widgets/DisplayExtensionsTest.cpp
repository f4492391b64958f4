/*
 * Tests two display helpers: the account manager filling a combo box from tokens kept in the
 * keychain, and an upload record loading its local picture or a bundled fallback. The account test
 * clears the token entries before and after it runs. It then waits until a worker has cached the
 * account descriptions, because the popup is filled from that cache. The picture test writes a
 * small PNG to a temporary folder, then points the record at a file that was never written.
 */
#include "Operations/QMAccountManager.h"
#include "Operations/QMImageUploadInformation.h"
#include "Operations/QMKeychainAccess.h"
#include "platform/widgets/ApplicationImage.h"
#include "tests/support/EventGuard.h"
#include "tests/support/TemporaryXdg.h"

#include <QComboBox>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Deletes each keychain item carrying the token description, then clears the keychain's cache as
// well; when the lookup yields nothing, only the cache is cleared.
void clearTokens()
{
    auto& keychain = QMKeychainAccess::sharedQMKeychainAccess();
    if (const auto items = keychain.itemsWithDescription(QLatin1String(kQMKeychainTokenDescription), nullptr))
        (void)keychain.removeItems(*items, nullptr);
    keychain.clearCache();
}

} // namespace

TEST(DisplayExtensions, TheAccountsPopupOffersDefaultThenEveryAccount)
{
    dw::test::TemporaryXdg xdg;
    clearTokens();
    QMAccountManager accounts;
    QString error;
    ASSERT_TRUE(accounts.insertToken(QStringLiteral("t1"), QStringLiteral("id-ann"), QStringLiteral("ann"), &error));
    ASSERT_TRUE(accounts.insertToken(QStringLiteral("t2"), QStringLiteral("id-bob"), QStringLiteral("bob"), &error));
    // A window's thread sees the list a worker read last: the popup is filled once that read is done.
    (void)accounts.accountDescriptions();
    // The wait ends once cachedAccountDescriptions is non-null, or fails after the event guard's
    // time limit.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QMKeychainAccess::sharedQMKeychainAccess().cachedAccountDescriptions() != nullptr; },
        dw::test::kEventGuardMilliseconds));

    QComboBox popup;
    popup.addItem(QStringLiteral("left over"));
    // The "left over" entry must not survive: the four rows expected are Default, a separator and
    // the two accounts.
    accounts.updateAccountsPopup(&popup);
    ASSERT_EQ(popup.count(), 4);
    EXPECT_EQ(popup.itemText(0), QStringLiteral("Default"));
    EXPECT_EQ(popup.itemData(0).toString(), QStringLiteral("EventsDefaultAccountID"));
    // A separator row reads back as empty text.
    EXPECT_TRUE(popup.itemText(1).isEmpty()) << "a separator";
    EXPECT_EQ((QStringList{popup.itemText(2), popup.itemText(3)}),
              (QStringList{QStringLiteral("ann"), QStringLiteral("bob")}));
    EXPECT_EQ(popup.itemData(3).toString(), QStringLiteral("id-bob"));
    // After filling, the Default row is the selected one.
    EXPECT_EQ(popup.currentIndex(), 0);
    // Removing the tokens again keeps these two accounts out of later tests.
    clearTokens();
}

TEST(DisplayExtensions, AnUploadRecordShowsItsPictureOrNotFound)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lamp.png"));
    // An 8 by 6 picture, so the loaded image can be told apart by its size alone.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));

    QMImageUploadInformation record;
    record.setLocalImagePath(path);
    // With only a path set, the title is the full file path.
    EXPECT_EQ(record.title(), path);
    EXPECT_EQ(record.localImage().size(), QSize(8, 6));

    // Nothing is written at this path, so localImage gives the bundled "NotFound" picture.
    record.setLocalImagePath(folder.filePath(QStringLiteral("gone.png")));
    const QImage notFound = dw::applicationImage(QStringLiteral("NotFound"));
    // Without this check, two null images would compare equal and the expectation below would pass
    // for the wrong reason.
    ASSERT_FALSE(notFound.isNull()) << "the program ships the picture";
    EXPECT_EQ(record.localImage(), notFound);
}
