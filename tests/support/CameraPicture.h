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
#include <QImage>
#include <QPainter>
#include <QString>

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

} // namespace dw::test
