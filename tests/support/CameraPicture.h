#pragma once
// Pictures as a camera writes them, for tests of what shows a picture: four coloured quadrants
// (red, green / blue, yellow) that tell where each corner went, saved as a JPEG with an EXIF
// orientation tag. Header only; a test that includes it links Qt Gui.
//
//     const QByteArray jpeg = dw::test::jpegWithOrientation(dw::test::quadrantPicture({400, 300}), 6);
//     ... decode it ...
//     EXPECT_EQ(dw::test::quadrantColourAt(decoded, {0, 0}), QStringLiteral("blue"));  // turned upright

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <climits>
#include <cstdlib>

namespace dw::test {

// Red top left, green top right, blue bottom left, yellow bottom right.
inline QImage quadrantPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, size.width() - w, h, Qt::green);
    painter.fillRect(0, h, w, size.height() - h, Qt::blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::yellow);
    return image;
}

// A JPEG of `image` carrying an EXIF orientation tag (1 upright as stored, 6 turned a quarter
// clockwise to be shown upright, ...), right after the start-of-image marker as cameras put it.
inline QByteArray jpegWithOrientation(const QImage& image, quint16 orientation)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", 95);
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0*\0\0\0\x08", 8);          // big-endian TIFF header, first IFD at 8
    exif += QByteArray("\0\x01", 2);                   // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    exif += char(orientation >> 8) + QByteArray(1, char(orientation & 0xFF)) + QByteArray(2, '\0');
    exif += QByteArray(4, '\0'); // no next IFD
    const auto length = quint16(exif.size() + 2);
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += exif;
    QByteArray jpeg = buffer.data();
    jpeg.insert(2, segment);
    return jpeg;
}

// The pixels a camera stores for a picture shown as `shown` under the EXIF orientation tag (1 to
// 8), so that a viewer applying the tag shows `shown` again. Worked out pixel by pixel from the
// tag's meaning, not by the reader under test.
inline QImage storedForOrientation(const QImage& shown, quint16 orientation)
{
    const bool across = orientation >= 5 && orientation <= 8;
    const int w = across ? shown.height() : shown.width(); // the stored size
    const int h = across ? shown.width() : shown.height();
    QImage stored(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Where the stored pixel is shown.
            QPoint at(x, y);
            switch (orientation) {
            case 2:
                at = {w - 1 - x, y};
                break;
            case 3:
                at = {w - 1 - x, h - 1 - y};
                break;
            case 4:
                at = {x, h - 1 - y};
                break;
            case 5:
                at = {y, x};
                break;
            case 6:
                at = {h - 1 - y, x};
                break;
            case 7:
                at = {h - 1 - y, w - 1 - x};
                break;
            case 8:
                at = {y, w - 1 - x};
                break;
            default:
                break;
            }
            stored.setPixel(x, y, shown.pixel(at));
        }
    }
    return stored;
}

// A camera's JPEG of a picture the seller sees as `shown`: stored turned, with the tag that turns
// it back.
inline QByteArray cameraJpegShowing(const QImage& shown, quint16 orientation)
{
    return jpegWithOrientation(storedForOrientation(shown, orientation), orientation);
}

// Writes cameraJpegShowing() to the file; false when it cannot be written.
inline bool writeCameraPicture(const QString& path, const QImage& shown, quint16 orientation)
{
    QFile file(path);
    const QByteArray jpeg = cameraJpegShowing(shown, orientation);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(jpeg) == jpeg.size();
}

// The colour of the pixel, named by the nearest of the quadrants' colours, white and black (JPEG
// shifts them), or "transparent".
inline QString quadrantColourAt(const QImage& image, QPoint pixel)
{
    const QColor c = image.pixelColor(pixel);
    if (c.alpha() < 128)
        return QStringLiteral("transparent");
    const struct
    {
        const char* name;
        QColor colour;
    } known[] = {{"red", Qt::red},       {"green", Qt::green}, {"blue", Qt::blue},
                 {"yellow", Qt::yellow}, {"white", Qt::white}, {"black", Qt::black}};
    QString best;
    int bestDistance = INT_MAX;
    for (const auto& k : known) {
        const int d = std::abs(c.red() - k.colour.red()) + std::abs(c.green() - k.colour.green()) +
                      std::abs(c.blue() - k.colour.blue());
        if (d < bestDistance) {
            bestDistance = d;
            best = QString::fromLatin1(k.name);
        }
    }
    return best;
}

// The colours of a quadrant picture's four quadrants, read at their centres: top left, top right,
// bottom left, bottom right. A quadrant picture as drawn gives red, green, blue, yellow.
inline QStringList quadrantColours(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    return {quadrantColourAt(image, {w / 4, h / 4}), quadrantColourAt(image, {3 * w / 4, h / 4}),
            quadrantColourAt(image, {w / 4, 3 * h / 4}), quadrantColourAt(image, {3 * w / 4, 3 * h / 4})};
}

// quadrantColours() of a quadrant picture as drawn, then turned a quarter clockwise or
// counter-clockwise.
inline QStringList quadrantColoursTurned(bool clockwise)
{
    if (clockwise)
        return {QStringLiteral("blue"), QStringLiteral("red"), QStringLiteral("yellow"), QStringLiteral("green")};
    return {QStringLiteral("green"), QStringLiteral("yellow"), QStringLiteral("red"), QStringLiteral("blue")};
}

} // namespace dw::test
