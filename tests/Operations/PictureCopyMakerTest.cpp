#include "Operations/QMEbayImageTransformer.h"
#include "Operations/QMEbayImageTransformerTesting.h"
#include "Operations/QMPictureCopyMaker.h"
#include "tests/support/TemporaryXdg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>
#include <optional>

namespace {

QString writePicture(const QString& path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(path, "JPEG")) << path.toStdString();
    return path;
}

void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The answers of requests, as they come on the main thread.
struct Answers
{
    std::optional<QMPictureCopyMaker::Result> results[4];

    std::function<void(const QMPictureCopyMaker::Result&)> into(int index)
    {
        return [this, index](const QMPictureCopyMaker::Result& made) { results[index] = made; };
    }
    void waitFor(int index)
    {
        while (!results[index])
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

} // namespace

// Opening a document made the preview's copy and the pictures list's thumbnail of every picture
// separately, the copies on the main thread. The workers make both, answering every window that
// asked; a thumbnail file already made is read instead, until the picture changes.
TEST(PictureCopyMaker, OneDecodeServesEveryoneWhoAskedAndThumbnailFilesAreReused)
{
    dw::test::TemporaryXdg xdg;
    auto& maker = QMPictureCopyMaker::shared();
    const int decodedHere = QMEbayImageTransformerTesting::picturesDecodedOnMainThread();
    const QString source = writePicture(xdg.path(QStringLiteral("camera.jpg")), QSize(1600, 1200), Qt::darkGreen);
    const QString thumbnailFile = xdg.path(QStringLiteral("camera_thumb.jpg"));

    Answers answers;
    QMPictureCopyMaker::Request thumbnail;
    thumbnail.source = source;
    thumbnail.thumbnailFile = thumbnailFile;
    QMPictureCopyMaker::Request copy;
    copy.source = source;
    copy.copySize = QSizeF(400, 300);
    copy.title = QStringLiteral("Camera");
    maker.request(copy, nullptr, answers.into(0));
    maker.request(thumbnail, nullptr, answers.into(1));
    answers.waitFor(0);
    answers.waitFor(1);
    EXPECT_EQ(QImage(answers.results[0]->copyPath).size(), QSize(400, 300));
    EXPECT_EQ(answers.results[1]->thumbnail.size(), QSize(148, 111));
    EXPECT_EQ(answers.results[0]->thumbnail.size(), QSize(148, 111));
    EXPECT_TRUE(answers.results[1]->copyPath.isNull()) << "no copy was asked for by the list";
    EXPECT_EQ(QImage(thumbnailFile).size(), QSize(148, 111)) << "the thumbnail file is written from the same decode";

    // A thumbnail file at least as new as its picture is read, not made again.
    writePicture(thumbnailFile, QSize(20, 15), Qt::red);
    setModified(thumbnailFile, QDateTime::currentDateTime().addSecs(60));
    maker.request(thumbnail, nullptr, answers.into(2));
    answers.waitFor(2);
    EXPECT_EQ(answers.results[2]->thumbnail.size(), QSize(20, 15));

    // A picture changed after its thumbnail (turned in place) has it made anew.
    writePicture(source, QSize(1200, 1600), Qt::darkGreen);
    setModified(source, QDateTime::currentDateTime().addSecs(120));
    maker.request(thumbnail, nullptr, answers.into(3));
    answers.waitFor(3);
    EXPECT_EQ(answers.results[3]->thumbnail.size(), QSize(111, 148));
    EXPECT_EQ(QImage(thumbnailFile).size(), QSize(111, 148));
    EXPECT_EQ(maker.pendingJobs(), 0);
    EXPECT_EQ(QMEbayImageTransformerTesting::picturesDecodedOnMainThread(), decodedHere);
}

// A picture that cannot be read is answered all the same, with nothing made, so that no window
// waits for it for good.
TEST(PictureCopyMaker, AnUnreadablePictureIsAnsweredWithNothing)
{
    dw::test::TemporaryXdg xdg;
    QFile broken(xdg.path(QStringLiteral("broken.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\xFF\xD8 not a picture");
    broken.close();

    Answers answers;
    QMPictureCopyMaker::Request copy;
    copy.source = broken.fileName();
    copy.copySize = QSizeF(400, 300);
    QMPictureCopyMaker::shared().request(copy, nullptr, answers.into(0));
    answers.waitFor(0);
    EXPECT_TRUE(answers.results[0]->copyPath.isNull());
    EXPECT_TRUE(answers.results[0]->thumbnail.isNull());
}
