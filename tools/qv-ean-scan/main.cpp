// qv-ean-scan [--frames N] [--size WxH] FILE...
//
// Reads each file as the camera path reads a frame and prints one line per file: "FILE: CODE", or
// "FILE: -" when nothing was read. A file is a picture in any format Qt reads, scaled into a
// 640 × 480 frame, or with --size a raw packed 4:2:2 frame (U Y V Y) of that size. By default the
// file is read once as a still picture: the whole frame is searched, and a code is printed only
// when two independent scan lines read it. With --frames N it is handed to the reader N times, as
// a camera holding the code in view would, and what the reader reports over those frames (its
// votes included) is printed. A file is read as the program reads files from outside: only an
// ordinary file of at most 256 MB (a device, a pipe or a larger file is refused at once). A file
// that cannot be read, or that is no picture Qt can read, prints "-" and its name with the reason
// on standard error. Exits 0 when every file was read, 1 when one could not be, 2 on a wrong
// command line. File names and codes are printed through the printable-text filter.
#include "productsearch/QMBarcodeReader.h"
#include "productsearch/QMPackedFrameConverter.h"

#include "platform/core/Clock.h"
#include "platform/core/ConsoleLog.h"
#include "platform/core/PrintableText.h"
#include "platform/core/RegularFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <optional>
#include <utility>

namespace {

// Far above any camera picture or frame, far below what would strain the memory.
constexpr qint64 kMaximumFileBytes = qint64(256) << 20;

int usage()
{
    dw::printLine(stderr, QStringLiteral("usage: qv-ean-scan [--frames N] [--size WxH] FILE..."));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // A tool reads "logLevel" from its environment, not from the program's settings.
    setIsNSApplication(false);
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int frames = 0; // a still picture
    QSize rawSize;
    QStringList files;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--frames") && i + 1 < arguments.size()) {
            bool ok = false;
            frames = arguments.at(++i).toInt(&ok);
            if (!ok || frames < 1)
                return usage();
        } else if (argument == QLatin1String("--size") && i + 1 < arguments.size()) {
            const auto match = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(arguments.at(++i));
            if (!match.hasMatch())
                return usage();
            rawSize = QSize(match.captured(1).toInt(), match.captured(2).toInt());
        } else if (argument.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            files << argument;
        }
    }
    if (files.isEmpty())
        return usage();

    const QSize cameraSize(QMBarcodeReader::kScanWidth, 480);
    int status = 0;
    const auto refuse = [&status](const QString& file, const QString& reason) {
        dw::printLine(stderr, QStringLiteral("qv-ean-scan: %1: %2").arg(file, reason));
        status = 1;
    };
    for (const QString& file : files) {
        QByteArray frame;
        QSize size = cameraSize;
        QString error;
        std::optional<QByteArray> bytes = dw::readRegularFile(file, kMaximumFileBytes, &error);
        if (!bytes) {
            refuse(file, error);
        } else if (rawSize.isValid()) {
            frame = std::move(*bytes);
            size = rawSize;
        } else {
            QBuffer buffer(&*bytes);
            (void)buffer.open(QIODevice::ReadOnly);
            // The name's extension is a hint, as it is when Qt reads the file by its name.
            QImageReader reader(&buffer, QFileInfo(file).suffix().toLower().toLatin1());
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            if (!image.isNull())
                frame = QMPackedFrameConverter::packedFrameFromImage(image, cameraSize);
            else
                refuse(file, QStringLiteral("no picture could be read from it (%1)").arg(reader.errorString()));
        }
        QString code;
        if (!frame.isEmpty()) {
            QMBarcodeReader reader;
            reader.setExpectedFrameSize(size);
            reader.setLastDateScan(dw::now().addDays(-1));
            reader.clearGlobalFrequency();
            // The view states the size the caller claims; the reader checks the bytes against it.
            const QMPackedFrame view{reinterpret_cast<const std::uint8_t*>(frame.constData()),
                                     std::size_t(frame.size()), size.width(), size.height(),
                                     std::size_t(size.width()) * 2};
            if (frames == 0) {
                code = reader.readStillFrame(view);
            } else {
                for (int i = 0; i < frames; ++i)
                    reader.processFrame(view);
                code = reader.lastBarcode();
            }
        }
        dw::printLine(stdout, QStringLiteral("%1: %2").arg(file, code.isEmpty() ? QStringLiteral("-") : code));
    }
    return status;
}
