/*
 * Tests the manager that keeps one record per uploaded picture, lets a later upload of the same
 * picture at the same size reuse an earlier record, and writes each record to its own file on a
 * background writer. The fixture gives every test a temporary XDG home, a fresh shared manager, a
 * picture file with fixed bytes and a manual clock, so ages come from advancing the clock rather
 * than from waiting. Tests add and look up records, wait for the writer or deliberately skip
 * waiting, and reset the shared instance to stand for a restart that must reload from disk.
 */
#include "Operations/QMImageUploadInformationManager.h"
#include "Operations/QMImageUploadInformationManagerForTesting.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/core/Clock.h"
#include "platform/core/ClockForTesting.h"
#include "platform/core/Paths.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

class UploadRecordsTest : public ::testing::Test
{
protected:
    UploadRecordsTest()
    {
        // The reset runs in the body, after m_xdg and the clocks are built, so no manager from an
        // earlier test is used.
        QMImageUploadInformationManagerForTesting::resetSharedInstance();
        QFile picture(m_xdg.path(QStringLiteral("lamp.jpg")));
        EXPECT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("pretend picture bytes");
    }
    ~UploadRecordsTest() override { QMImageUploadInformationManagerForTesting::resetSharedInstance(); }

    // Each call builds a new record for the same picture path; tests compare these to stored ones
    // to see whether the manager treats them as the same upload.
    QMImageUploadInformationPtr record(const char* method, const char* size = "Normal_1000")
    {
        const QString path = m_xdg.path(QStringLiteral("lamp.jpg"));
        auto made = QMImageUploadInformation::imageUploadInformationWithImageInfo(
            {{QStringLiteral("imageFilePath"), path}, {QStringLiteral("standardizedImageFilePath"), path}});
        made->setUploadMethod(QLatin1String(method));
        made->setImageSize(QLatin1String(size));
        made->setServerName(QStringLiteral("pictures.example"));
        made->setRemoteDirectoryPath(QStringLiteral("kQMEPSRemoteDirectoryPath"));
        made->setImageURL(QStringLiteral("https://pictures.example/lamp.jpg"));
        return made;
    }

    QMImageUploadInformationManager& cache() { return QMImageUploadInformationManager::sharedInstance(); }

    dw::test::TemporaryXdg m_xdg;
    dw::ManualClock m_clock;
    // Declared after m_clock, so that clock already exists when it is installed; it stays
    // installed until the fixture is torn down.
    dw::ScopedClock m_useClock{m_clock};
};

} // namespace

TEST_F(UploadRecordsTest, RecordsAreReusedFor59DaysAndDroppedAt60)
{
    struct Row
    {
        const char* method;
        qint64 days;
        bool reused;
    };
    const std::vector<Row> rows{
        {kQMUploadMethodEPS, 59, true},
        {kQMUploadMethodEPS, 60, false},
        {kQMUploadMethodFreeDunmerrowImageServer, 59, true},
        {kQMUploadMethodFreeDunmerrowImageServer, 60, false},
        {kQMUploadMethodOwnFTPServer, 400, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.method << " after " << row.days << " days");
        const QDateTime start = m_clock.now();
        auto stored = record(row.method);
        cache().addAndSaveImageUploadInformation(stored);
        cache().waitUntilRecordsAreSaved();
        const QString file =
            QMImageUploadInformationManager::recordsFolder() + u'/' + stored->uniqueID() + QStringLiteral(".data");
        ASSERT_TRUE(QFileInfo::exists(file));

        // The extra hour puts each row past the whole days: 59 days plus an hour is still reused,
        // 60 days plus an hour is not.
        m_clock.advance(double(row.days) * 86400 + 3600);
        // A match returns the stored pointer itself, so == compares identity.
        EXPECT_EQ(cache().uploadedImageInformationForNewImageInformation(*record(row.method)) == stored, row.reused);
        cache().waitUntilRecordsAreSaved();
        // An expired record leaves the disk as well as memory once the writer catches up, while
        // the FTP record is still reused after 400 days.
        EXPECT_EQ(QFileInfo::exists(file), row.reused);
        EXPECT_EQ(cache().allUploadedImageInformations().contains(stored), row.reused);
        cache().removeUploadInformation(stored);
        // Removing the record and rewinding the clock gives the next row the same starting point.
        m_clock.set(start);
    }
}

TEST_F(UploadRecordsTest, AnotherSizeOrAnotherPictureIsUploadedAgain)
{
    cache().addAndSaveImageUploadInformation(record(kQMUploadMethodEPS, "Normal_1000"));
    // Nothing was waited for, so the lookup works from the in-memory records; a different size
    // does not match.
    EXPECT_EQ(cache().uploadedImageInformationForNewImageInformation(*record(kQMUploadMethodEPS, "SuperSize_1000")),
              nullptr);
    ASSERT_NE(cache().uploadedImageInformationForNewImageInformation(*record(kQMUploadMethodEPS)), nullptr);

    QFile picture(m_xdg.path(QStringLiteral("lamp.jpg")));
    ASSERT_TRUE(picture.open(QIODevice::Append));
    picture.write("edited");
    picture.close();
    // Appending bytes to the picture is enough for the earlier record to stop counting as the same
    // upload.
    EXPECT_EQ(cache().uploadedImageInformationForNewImageInformation(*record(kQMUploadMethodEPS)), nullptr);
}

TEST_F(UploadRecordsTest, RecordsSurviveARestartAndTheOldSingleFileIsMigratedOnce)
{
    auto eps = record(kQMUploadMethodEPS);
    auto dotMac = record(kQMUploadMethodDotMac);
    ASSERT_TRUE(QDir().mkpath(dw::paths::fixedDataFolder()));
    // The old format is one archive holding a list of records, written here with one EPS and one
    // DotMac record.
    ASSERT_TRUE(dw::KeyedArchiver::archiveRootObject(QVariantList{dw::archiveValue(eps), dw::archiveValue(dotMac)},
                                                     QMImageUploadInformationManager::oldRecordsFilePath()));

    const auto migrated = cache().allUploadedImageInformations();
    // Only the EPS record survives the migration; it gets a new unique ID but keeps its URL and
    // first-upload time.
    ASSERT_EQ(migrated.size(), 1);
    EXPECT_NE(migrated.first()->uniqueID(), eps->uniqueID());
    EXPECT_EQ(migrated.first()->imageURL(), eps->imageURL());
    EXPECT_EQ(migrated.first()->firstUpload(), eps->firstUpload());
    EXPECT_FALSE(QFileInfo::exists(QMImageUploadInformationManager::oldRecordsFilePath()));
    // The old file is renamed with a .old suffix rather than deleted, and with the original path
    // gone the reload below does not migrate again.
    EXPECT_TRUE(QFileInfo::exists(QMImageUploadInformationManager::oldRecordsFilePath() + QStringLiteral(".old")));

    QMImageUploadInformationManagerForTesting::resetSharedInstance();
    // After the reset, the records come from the per-record files alone.
    const auto reloaded = cache().allUploadedImageInformations();
    ASSERT_EQ(reloaded.size(), 1);
    EXPECT_TRUE(reloaded.first()->isEqualToUploadInformation(*eps));
    EXPECT_EQ(reloaded.first()->uniqueID(), migrated.first()->uniqueID());
}

TEST_F(UploadRecordsTest, FilesAreWrittenOffTheCallersThreadAsTheLastRequestSays)
{
    // Uploads finishing at once on several threads: every record is in memory at once and on disk
    // once the writer is through.
    QList<QMImageUploadInformationPtr> records;
    for (int index = 0; index < 40; ++index)
        records << record(kQMUploadMethodEPS);
    std::vector<std::thread> uploads;
    uploads.reserve(4);
    for (int thread = 0; thread < 4; ++thread) {
        uploads.emplace_back([&, thread] {
            // Thread t adds records t, t+4, t+8 and so on, so each of the 40 records is added
            // exactly once across the four threads.
            for (qsizetype index = thread; index < records.size(); index += 4)
                cache().addAndSaveImageUploadInformation(records.at(index));
        });
    }
    for (auto& upload : uploads)
        upload.join();
    // Checked before any wait: every add is visible in memory as soon as it returns.
    EXPECT_EQ(cache().allUploadedImageInformations().size(), records.size());
    const auto saved = records.first();
    const auto removed = records.last();
    cache().removeUploadInformation(removed);
    cache().waitUntilRecordsAreSaved();
    const QDir folder(QMImageUploadInformationManager::recordsFolder());
    // The removal follows the adds, and after the wait the folder holds 39 files, so an earlier
    // pending write does not bring the removed record back.
    EXPECT_EQ(folder.entryList(QDir::Files).size(), records.size() - 1);
    EXPECT_FALSE(folder.exists(removed->uniqueID() + QStringLiteral(".data")));

    // A change saved just before the manager goes is on disk for the next one.
    saved->setImageURL(QStringLiteral("https://pictures.example/moved.jpg"));
    cache().saveFileForImageUploadInformation(saved);
    // The reset follows the save with no wait, so the manager's teardown must finish pending
    // writes for the reload to find the new URL.
    QMImageUploadInformationManagerForTesting::resetSharedInstance();
    const auto reloaded =
        cache().uploadedImageInformationForImageURL(QStringLiteral("https://pictures.example/moved.jpg"));
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->uniqueID(), saved->uniqueID());
}

TEST_F(UploadRecordsTest, TheDisplayCountsDaysLeftOfEBaysSixty)
{
    struct Row
    {
        qint64 days;
        const char* left;
        bool expired;
    };
    for (const Row& row : {Row{59, "1 Day", false}, Row{60, "0 Days", false}, Row{61, "Expired", true}}) {
        SCOPED_TRACE(row.days);
        auto made = record(kQMUploadMethodEPS);
        // Sixty seconds on top of whole days: 59 days shows one day left, 60 shows zero days yet
        // is not expired, and only 61 counts as expired, though reuse already stops at 60.
        made->setFirstUpload(m_clock.now().addSecs(-row.days * 86400 - 60));
        EXPECT_EQ(made->localizedExpirationInDays(), QLatin1String(row.left));
        EXPECT_EQ(made->expired(), row.expired);
    }
}
