/*
 * Builds a synthetic photographed EAN-13 code and runs the built scanner on it as a separate
 * process. The scanner prints one "path: code" line, or "path: -" when nothing is found, for each
 * input, in the order given. Inputs that cannot be read or hold no picture make the run exit with
 * 1 and are named on standard error. Raw frames are read with --frames and --size, and a frame
 * shorter than its size is skipped without failing. No arguments exits with 2.
 */
#include "tests/support/ProcessRunner.h"
#include "tests/support/barcode/SyntheticBarcode.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(QvEanScan, ReadsPicturesAndRawFramesOneLineEach)
{
    QTemporaryDir dir;
    const QImage photo =
        dw::test::photographBarcode(dw::test::renderEan13(QStringLiteral("4006381333931"), 4, 300),
                                    {.seed = 3, .blur = 1, .noise = 2, .tilt = 0, .rotation = 0, .lightFalloff = 0.1});
    const QString png = dir.filePath(QStringLiteral("code.png"));
    const QString webp = dir.filePath(QStringLiteral("code.webp"));
    const QString blank = dir.filePath(QStringLiteral("blank.png"));
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    ASSERT_TRUE(photo.save(png));
    // The same photo saved as WebP at quality 100, so a second image format has to decode to the
    // same code.
    ASSERT_TRUE(photo.save(webp, "WEBP", 100));
    // A readable picture with no code in it prints "-" but does not fail the run, so the exit code
    // stays 0.
    QImage white(320, 240, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(blank));

    const auto pictures = dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-ean-scan")), {png, webp, blank});
    ASSERT_EQ(pictures.exitCode, 0) << pictures.errors.toStdString();
    EXPECT_EQ(QString::fromUtf8(pictures.output), png + QStringLiteral(": 4006381333931\n") + webp +
                                                      QStringLiteral(": 4006381333931\n") + blank +
                                                      QStringLiteral(": -\n"));

    // A file that cannot be read, or holds no picture, fails the run and is named; the others
    // are still read.
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    QFile textFile(text);
    ASSERT_TRUE(textFile.open(QIODevice::WriteOnly));
    textFile.write("not a picture");
    textFile.close();
    const auto unreadable =
        dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-ean-scan")), {missing, png, text, dir.path()});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(unreadable.output), missing + QStringLiteral(": -\n") + png +
                                                        QStringLiteral(": 4006381333931\n") + text +
                                                        QStringLiteral(": -\n") + dir.path() + QStringLiteral(": -\n"));
    for (const QString& named : {missing, text, dir.path()})
        EXPECT_TRUE(
            unreadable.errors.contains((QStringLiteral("qv-ean-scan: ") + named + QStringLiteral(": ")).toUtf8()))
            << named.toStdString() << "\n"
            << unreadable.errors.toStdString();

    // A raw frame: the luma in every second byte. One of the claimed size reads; a frame shorter
    // than its claimed size is skipped.
    QByteArray raw(qsizetype(640) * 480 * 2, char(128));
    const QImage grey = photo.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            raw[(y * 640 + x) * 2 + 1] = char(grey.constScanLine(y)[x]);
    const QString frame = dir.filePath(QStringLiteral("frame.uyvy"));
    const QString cut = dir.filePath(QStringLiteral("cut.uyvy"));
    QFile frameFile(frame);
    ASSERT_TRUE(frameFile.open(QIODevice::WriteOnly));
    frameFile.write(raw);
    frameFile.close();
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    // Only 200 rows are written, which is 640*2*200 = 256000 bytes against the 614400 claimed by
    // 640x480.
    cutFile.write(raw.left(qsizetype(640) * 2 * 200));
    cutFile.close();
    const auto frames = dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-ean-scan")),
                                             {QStringLiteral("--frames"), QStringLiteral("4"), QStringLiteral("--size"),
                                              QStringLiteral("640x480"), frame, cut});
    ASSERT_EQ(frames.exitCode, 0) << frames.errors.toStdString();
    // The short frame prints "-" yet leaves the exit code at 0, unlike an unreadable file.
    EXPECT_EQ(QString::fromUtf8(frames.output),
              frame + QStringLiteral(": 4006381333931\n") + cut + QStringLiteral(": -\n"));

    // No arguments is a usage error and exits with 2.
    EXPECT_EQ(dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-ean-scan")), {}).exitCode, 2);
}
