// The program started while another program of the seller's holds the settings and the kept
// purchases and was stopped with Ctrl+Z (or hangs in a slow file system): the window draws and
// shows the document's picture, and the settings the start writes still reach the file.
#include "platform/archive/PropertyList.h"
#include "platform/core/InterProcessLock.h"
#include "tests/support/EventGuard.h"
#include "tests/support/LampDocumentOpening.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ProgramOpening.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

TEST(StartWithHeldFiles, TheWindowDrawsWhileAStoppedProgramHoldsTheSettingsAndTheKeptPurchases)
{
    const dw::test::TemporaryXdg xdg;
    QString error;
    const auto lamp = dw::test::lampDocumentOpening(xdg, &error);
    ASSERT_TRUE(lamp) << error.toStdString();
    dw::test::ProgramOpening::Options options = *lamp;
    const QString settings = options.home + QStringLiteral("/config/QuillmartVodar/UserDefaults.plist");
    dw::test::LockHolder settingsHolder(dw::InterProcessLock::lockFilePath(settings));
    dw::test::LockHolder purchasesHolder(dw::InterProcessLock::lockFilePath(
        options.home + QStringLiteral("/data/QuillmartVodar/Store/UnsettledPurchases.json")));
    ASSERT_TRUE(settingsHolder.holds() && purchasesHolder.holds());
    settingsHolder.stop();
    purchasesHolder.stop();

    dw::test::ProgramOpening opening(options);
    ASSERT_TRUE(opening.start()) << opening.endDescription().toStdString();
    const auto log = [&] {
        QFile file(options.home + QStringLiteral("/state/QuillmartVodar/console.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return opening.isDone() || opening.hasEnded(); }, 2 * dw::test::kEventGuardMilliseconds));
    EXPECT_FALSE(opening.hasEnded()) << opening.endDescription().toStdString();
    EXPECT_TRUE(log().contains("shows all 1 pictures")) << log().toStdString();
    EXPECT_TRUE(settingsHolder.holds() && purchasesHolder.holds());
    opening.stop();
    // Nothing of the seller's settings was lost.
    const auto stored = dw::plist::readFile(settings, nullptr);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toMap().value(QStringLiteral("logLevel")).toInt(), 1) << "the seller's own setting stays";
}
