// The files of the seller's own data that the operations write (the kept UUIDs of listings, the
// copies of pictures and their thumbnails, the records of uploads) are the seller's alone: 0600 in
// folders 0700, whatever the umask says.

#include "Operations/QMEbayImageTransformer.h"
#include "Operations/QMImageUploadInformation.h"
#include "Operations/QMImageUploadInformationManager.h"
#include "Operations/QMImageUploadInformationManagerForTesting.h"
#include "model/QMListingUUIDStore.h"
#include "platform/core/Paths.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Uses lstat, so a symlink is reported as itself and not its target. Masking with 07777 drops the
// file-type bits, and a failed lstat yields 0, which never matches the expected 0600 or 0700.
unsigned modeOf(const QString& path)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the process umask for its own lifetime and puts the previous mask back when destroyed.
// Declared first in the test, it is destroyed after every other local.
struct ScopedUmask
{
    explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old); }
    mode_t old;
};

TEST(PrivateFiles, TheSellersDataIsWrittenForTheSellerAlone)
{
    // Under umask 022 a plainly created file comes out 0644, as the picture check below confirms.
    // The 0600 results can therefore only come from the operations setting the modes themselves.
    const ScopedUmask usual(022);
    dw::test::TemporaryXdg xdg;
    // Starts from a fresh shared manager so none left from an earlier test is used; the matching
    // reset at the end keeps this one from leaking into later tests.
    QMImageUploadInformationManagerForTesting::resetSharedInstance();
    const QString picture = xdg.path(QStringLiteral("Pictures/lamp.jpg"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).path()));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    ASSERT_TRUE(image.save(picture, "JPEG"));
    ASSERT_EQ(modeOf(picture), 0644u);

    (void)QMListingUUIDStore::keepUUIDForListing(QStringLiteral("listing-1"), QStringLiteral("uuid-1"));
    const auto transformer = QMEbayImageTransformer::sharedInstance();
    const QString copy = transformer->backupFullSizeImageAtPath(picture);
    const QString thumbnail = transformer->generateAndBackupThumbnailFromFullSizeImageAtPath(copy);
    const QString cache = transformer->imagesCacheDirectoryPath();
    const QString preview =
        transformer->previewCopyAndThumbnail(picture, QSizeF(32, 24), QStringLiteral("Lamp"), QString()).copyPath;
    auto record = QMImageUploadInformation::imageUploadInformationWithImageInfo(
        {{QStringLiteral("imageFilePath"), picture}, {QStringLiteral("standardizedImageFilePath"), picture}});
    QMImageUploadInformationManager::sharedInstance().addAndSaveImageUploadInformation(record);
    // The wait makes sure the record's file exists before its folder is counted below.
    QMImageUploadInformationManager::sharedInstance().waitUntilRecordsAreSaved();

    const QString records = QMImageUploadInformationManager::recordsFolder();
    const struct
    {
        const char* name;
        QString folder;
        int files; // how many files the folder holds by now
    } rows[] = {
        {"kept UUIDs", QMListingUUIDStore::folderPath(), 1},
        {"picture copies and thumbnails", QFileInfo(copy).path(), 2},
        {"cached pictures", cache, 0},
        {"upload records", records, 1},
        {"preview copies with their digests", QFileInfo(preview).path(), 2},
        {"digests of pictures", dw::paths::cachesFolder(), 1},
    };
    // The thumbnail is written beside the full-size copy, which is why that row expects two files.
    EXPECT_EQ(QFileInfo(thumbnail).path(), QFileInfo(copy).path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(modeOf(row.folder), 0700u);
        const QFileInfoList files = QDir(row.folder).entryInfoList(QDir::Files);
        // Counting the files matters because an empty folder would pass the per-file mode loop
        // unnoticed.
        EXPECT_EQ(files.size(), row.files);
        for (const QFileInfo& file : files)
            EXPECT_EQ(modeOf(file.filePath()), 0600u) << file.fileName().toStdString();
    }
    QMImageUploadInformationManagerForTesting::resetSharedInstance();
}

} // namespace
