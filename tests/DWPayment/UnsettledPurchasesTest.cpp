// The list of purchases whose outcome the gateway has not told yet: a read it could not make never
// shortens it, a purchase that cannot be kept says so, and two programs keeping purchases at once
// lose none of each other's.

#include "DWPayment/DWPUnsettledPurchases.h"
#include "DWPayment/DWPaymentController.h"
#include "platform/core/BackgroundWorkForTesting.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicFileForTesting.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/InterProcessLock.h"
#include "tests/support/EventGuard.h"
#include "tests/support/HeldCall.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TemporaryXdg.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Stage = DWPUnsettledPurchases::Stage;

QSet<QString> keptIds()
{
    QSet<QString> ids;
    for (const auto& record : DWPUnsettledPurchases::records())
        ids.insert(record.transactionID);
    return ids;
}

void writeList(const QByteArray& bytes)
{
    const QString path = DWPUnsettledPurchases::filePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList damagedCopies()
{
    const QFileInfo list(DWPUnsettledPurchases::filePath());
    return QDir(list.path()).entryList({list.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

TEST(UnsettledPurchases, AListThatCannotBeReadIsNeverWrittenOver)
{
    const struct
    {
        const char* name;
        QByteArray content; // the list before; empty: a folder stands in its place
        bool failWrites;
        bool remembered;                    // the new purchase is kept
        std::vector<const char*> keptAfter; // what the list holds afterwards
        bool setAside;                      // the damaged list is kept beside it
    } rows[] = {
        {"damaged: cut short",
         R"([{"transactionID":"T-1","stage":"paid"},{"transactionID":"T-3","st)",
         false,
         true,
         {"T-1", "T-3", "T-2"},
         true},
        {"damaged: no list", R"({"transactionID":"T-1","stage":"paymentPage"})", false, true, {"T-1", "T-2"}, true},
        {"damaged: nothing legible", "\x01\x02garbage", false, true, {"T-2"}, true},
        {"a folder in its place", {}, false, false, {}, false},
        {"a full disk", R"([{"transactionID":"T-1","stage":"paid"}])", true, false, {"T-1"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const dw::test::TemporaryXdg xdg;
        if (row.content.isEmpty())
            ASSERT_TRUE(QDir().mkpath(DWPUnsettledPurchases::filePath()));
        else
            writeList(row.content);
        {
            std::optional<dw::ScopedWriteFailure> fullDisk;
            if (row.failWrites)
                fullDisk.emplace();
            QString error;
            EXPECT_EQ(DWPUnsettledPurchases::remember(QStringLiteral("T-2"), Stage::PaymentPage, &error),
                      row.remembered);
            EXPECT_EQ(error.isEmpty(), row.remembered) << error.toStdString();
        }
        if (row.content.isEmpty()) {
            EXPECT_TRUE(QFileInfo(DWPUnsettledPurchases::filePath()).isDir());
        } else {
            QSet<QString> expected;
            for (const char* id : row.keptAfter)
                expected.insert(QString::fromLatin1(id));
            EXPECT_EQ(keptIds(), expected);
        }
        const QStringList copies = damagedCopies();
        ASSERT_EQ(copies.size(), row.setAside ? 1 : 0);
        if (row.setAside) {
            QFile copy(QFileInfo(DWPUnsettledPurchases::filePath()).path() + u'/' + copies[0]);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), row.content);
        }
    }
}

TEST(UnsettledPurchases, APurchaseWhosePayNowMayBeOutStaysSoAndGoesOnlyWhenForgotten)
{
    const dw::test::TemporaryXdg xdg;
    ASSERT_TRUE(DWPUnsettledPurchases::remember(QStringLiteral("T-1"), Stage::PaymentPage));
    ASSERT_TRUE(DWPUnsettledPurchases::remember(QStringLiteral("T-1"), Stage::PayNow));
    ASSERT_TRUE(DWPUnsettledPurchases::remember(QStringLiteral("T-1"), Stage::PaymentPage));
    const auto records = DWPUnsettledPurchases::records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].stage, Stage::PayNow);
    EXPECT_TRUE(DWPUnsettledPurchases::forget(QStringLiteral("T-1")));
    EXPECT_TRUE(DWPUnsettledPurchases::records().isEmpty());
}

// Another program keeping purchases: started by the test below, it keeps 20 under the data folder
// and the prefix it is given. Its main thread waits for the other program's hold a moment only,
// which a busy machine may outlast: a refused purchase is kept again, as a buyer presses again.
TEST(UnsettledPurchasesChild, DISABLED_Remembers20)
{
    const dw::test::ScopedEnv data("XDG_DATA_HOME", qgetenv("QV_UNSETTLED_DATA"));
    const QString prefix = QString::fromLocal8Bit(qgetenv("QV_UNSETTLED_PREFIX"));
    const QDeadlineTimer guard(dw::test::kEventGuardMilliseconds);
    for (int i = 0; i < 20; ++i) {
        QString error;
        bool kept = false;
        while (!(kept = DWPUnsettledPurchases::remember(prefix + QString::number(i), Stage::PaymentPage, &error)) &&
               !guard.hasExpired()) {
        }
        ASSERT_TRUE(kept) << error.toStdString();
    }
}

TEST(UnsettledPurchases, TwoProcessesRememberingAtOnceKeepEveryPurchase)
{
    const dw::test::TemporaryXdg xdg;
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    std::vector<std::unique_ptr<QProcess>> children;
    for (const char* prefix : {"A-", "B-"}) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QV_UNSETTLED_DATA"), QString::fromLocal8Bit(data));
        environment.insert(QStringLiteral("QV_UNSETTLED_PREFIX"), QString::fromLatin1(prefix));
        child->setProcessEnvironment(environment);
        child->setProgram(QCoreApplication::applicationFilePath());
        child->setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                             QStringLiteral("--gtest_filter=UnsettledPurchasesChild.DISABLED_Remembers20")});
        children.push_back(std::move(child));
    }
    for (auto& child : children)
        child->start();
    for (auto& child : children) {
        ASSERT_TRUE(child->waitForFinished(dw::test::kEventGuardMilliseconds));
        EXPECT_EQ(child->exitCode(), 0) << child->readAll().toStdString();
    }
    const QSet<QString> kept = keptIds();
    EXPECT_EQ(kept.size(), 40);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(kept.contains(QStringLiteral("A-%1").arg(i)));
        EXPECT_TRUE(kept.contains(QStringLiteral("B-%1").arg(i)));
    }
}

// A start asks only about purchases no running program keeps: a keeper runs while it holds the
// lock on its owner file. The owner files of keepers that ended go; a name that is not one the
// list writes never reaches a path.
TEST(UnsettledPurchases, AStartLeavesTheLivePurchasesOfAnotherProgramAlone)
{
    const dw::test::TemporaryXdg xdg;
    const QString folder = QFileInfo(DWPUnsettledPurchases::filePath()).path();
    const auto ownerFile = [&](const char* owner) -> QString {
        return folder + QStringLiteral("/.owner-%1.lock").arg(QLatin1String(owner));
    };
    const char* running = "0123456789abcdef0123456789abcdef";
    const char* ended = "fedcba9876543210fedcba9876543210";
    const char* endedUnnamed = "00000000000000000000000000000000";
    writeList(QByteArrayLiteral(
        R"([{"transactionID":"T-running","stage":"paymentPage","owner":"0123456789abcdef0123456789abcdef"},)"
        R"({"transactionID":"T-ended","stage":"paid","owner":"fedcba9876543210fedcba9876543210"},)"
        R"({"transactionID":"T-gone","stage":"paid","owner":"11111111111111111111111111111111"},)"
        R"({"transactionID":"T-older","stage":"paid"},)"
        R"({"transactionID":"T-odd","stage":"paid","owner":"../../UnsettledPurchases"}])"));
    // The running keeper holds its lock (an open of its own, as another process would).
    const int held = ::open(QFile::encodeName(ownerFile(running)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    for (const char* owner : {ended, endedUnnamed}) {
        QFile file(ownerFile(owner));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QStringList leftBehind;
    for (const auto& record : DWPUnsettledPurchases::recordsLeftBehind())
        leftBehind << record.transactionID;
    EXPECT_EQ(leftBehind, (QStringList{QStringLiteral("T-ended"), QStringLiteral("T-gone"), QStringLiteral("T-older"),
                                       QStringLiteral("T-odd")}));
    EXPECT_EQ(keptIds().size(), 5) << "asking about them is not settling them";
    EXPECT_TRUE(QFileInfo::exists(ownerFile(running)));
    EXPECT_FALSE(QFileInfo::exists(ownerFile(ended)));
    EXPECT_FALSE(QFileInfo::exists(ownerFile(endedUnnamed))) << "an ended keeper's file goes though nothing names it";

    // Once the keeper has ended, its purchase is left behind too.
    ::close(held);
    EXPECT_EQ(DWPUnsettledPurchases::recordsLeftBehind().size(), 5);

    // This program's own purchases are its own to ask about.
    ASSERT_TRUE(DWPUnsettledPurchases::remember(QStringLiteral("T-own"), Stage::PaymentPage));
    EXPECT_EQ(DWPUnsettledPurchases::recordsLeftBehind().size(), 6);
}

// Another program holds the list and does not let go (stopped with Ctrl+Z, stuck in a slow file
// system), or the file system gives no locks: a change fails after a moment on a worker, at once
// on the main thread, and says what holds it or why; what the list held stays, and once the holder
// has ended the change is made.
TEST(UnsettledPurchases, AListHeldElsewhereFailsAChangeNamingTheHolderAndLosesNothing)
{
    using dw::test::LockTrouble;
    const struct Row
    {
        const char* name;
        LockTrouble trouble;
        bool onWorker;
        const char* said; // %1: the holder's pid
    } rows[] = {
        {"stopped holder, a change on a worker", LockTrouble::StoppedHolder, true,
         "another program (dwp-cli, pid %1) holds"},
        {"stopped holder, a change on the main thread", LockTrouble::StoppedHolder, false,
         "another program (dwp-cli, pid %1) holds"},
        {"no locks on the file system", LockTrouble::NoLocks, true, "the file system gives no locks"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const dw::test::TemporaryXdg xdg;
        ASSERT_TRUE(DWPUnsettledPurchases::remember(QStringLiteral("T-kept"), Stage::PayNow));
        std::optional<dw::test::TroubledLock> trouble(
            std::in_place, dw::InterProcessLock::lockFilePath(DWPUnsettledPurchases::filePath()), row.trouble,
            "dwp-cli");
        ASSERT_TRUE(trouble->isInPlace());
        bool remembered = true;
        QString error;
        const auto remember = [&] {
            remembered = DWPUnsettledPurchases::remember(QStringLiteral("T-new"), Stage::PaymentPage, &error);
        };
        ASSERT_TRUE(dw::test::returnsByItself(
            [&] {
                if (!row.onWorker)
                    return remember();
                std::thread worker(remember);
                worker.join();
            },
            [&] { trouble->release(); }))
            << "the change waited for ever";
        EXPECT_FALSE(remembered);
        const QString said = row.trouble == LockTrouble::NoLocks
                                 ? QString::fromLatin1(row.said)
                                 : QString::fromLatin1(row.said).arg(trouble->holderPid());
        EXPECT_TRUE(error.contains(said)) << error.toStdString();

        trouble.reset();
        EXPECT_EQ(keptIds(), QSet<QString>{QStringLiteral("T-kept")});
        EXPECT_TRUE(DWPUnsettledPurchases::remember(QStringLiteral("T-new"), Stage::PaymentPage));
        EXPECT_EQ(keptIds().size(), 2);
    }
}

// The start asks about the purchases left behind: the list is read on a worker, so a program
// stopped while it holds the list never keeps the window from drawing.
TEST(UnsettledPurchases, TheStartReadsTheListOffTheMainThread)
{
    const dw::test::TemporaryXdg xdg;
    dw::test::LockHolder holder(dw::InterProcessLock::lockFilePath(DWPUnsettledPurchases::filePath()), "dwp-cli");
    ASSERT_TRUE(holder.holds());
    holder.stop();
    DWPaymentController controller;
    EXPECT_TRUE(dw::test::returnsByItself([&] { controller.settleUnfinishedPurchases(); }, [&] { holder.kill(); }))
        << "the start waited for the list on the main thread";
    EXPECT_TRUE(holder.holds());
    holder.kill();
    dw::waitForBackgroundWork();
}

} // namespace
