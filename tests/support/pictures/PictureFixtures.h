#pragma once
// Pictures as phones and cameras write them, for the tests of what turns, copies and sends
// pictures: JPEGs of any size written a row at a time (a 200-megapixel picture is never held
// whole), with a camera's orientation tag and a colour profile; the profiles themselves, written
// by lcms2 from their published primaries, white points and curves; and what a colour-managed
// viewer shows of a picture (its profile applied by lcms2, not by the reader under test).
//
//     dw::test::CameraJpeg picture;
//     picture.shown = {8064, 6048};                 // a 48-megapixel phone's
//     picture.orientation = 6;                      // held upright: stored turned
//     picture.profile = dw::test::displayP3Profile();
//     ASSERT_TRUE(dw::test::writeCameraJpeg(path, picture));
//     const auto seen = dw::test::shownPictureFile(path);
//     EXPECT_LT(dw::test::colourDistance(seen.shownAt({0.25, 0.25}), picture.quadrants.topLeft), 6);

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <array>

namespace dw::test {

// The colours of the picture's quarters as the seller sees them, in sRGB.
struct Quadrants
{
    QColor topLeft = Qt::red;
    QColor topRight = Qt::green;
    QColor bottomLeft = Qt::blue;
    QColor bottomRight = Qt::yellow;
};

// A pixel's ink: cyan, magenta, yellow and black, 0 none and 255 full.
using Ink = std::array<quint8, 4>;

struct CameraJpeg
{
    // Ink is stored as CMYK, each at full resolution, or as YCCK (Adobe's), its chroma at a
    // quarter; either inverted with Adobe's marker when `adobe` (as Adobe's writers store it).
    enum class Sampling { YCbCr420, YCbCr422, YCbCr444, Gray, Cmyk, Ycck };
    // The picture as the seller sees it.
    QSize shown;
    // The EXIF orientation tag (1 to 8): the pixels are stored so that a viewer applying it shows
    // the quadrants where they belong. 1 writes no tag.
    quint16 orientation = 1;
    int quality = 90;
    Sampling sampling = Sampling::YCbCr420;
    bool progressive = false;
    // An ICC profile the picture carries; its pixels hold the quadrants' colours in it (ink:
    // `inks` in it).
    QByteArray profile;
    Quadrants quadrants;
    // The quarters' ink, top left, top right, bottom left, bottom right, for Cmyk and Ycck.
    std::array<Ink, 4> inks = {Ink{30, 160, 170, 20}, Ink{200, 20, 170, 10}, Ink{190, 150, 10, 5}, Ink{10, 40, 200, 0}};
    bool adobe = true;
};

// The JPEG's bytes; empty when libjpeg refused the description.
[[nodiscard]] QByteArray cameraJpegBytes(const CameraJpeg& picture);
// The same written to a file, a row at a time.
[[nodiscard]] bool writeCameraJpeg(const QString& path, const CameraJpeg& picture);
// A PNG of the quadrants' colours of any size, written a row at a time (an RGB picture beyond the
// image reader's limit is never held whole).
[[nodiscard]] bool writeQuadrantPng(const QString& path, QSize size, const Quadrants& quadrants = {});
// A small JPEG whose header claims the size: what a header may say that no file holds.
[[nodiscard]] QByteArray jpegClaiming(QSize size);
// A PNG that is little more than a header claiming the size (its checksums right).
[[nodiscard]] QByteArray pngClaiming(QSize size);

// Display P3 (a phone's camera) and ProPhoto RGB (a raw converter's), as ICC profiles.
[[nodiscard]] QByteArray displayP3Profile();
[[nodiscard]] QByteArray proPhotoProfile();
// A printer's CMYK profile, written by lcms2 from a model of inks that also take some of the light
// of each other's colours: its colours are far from those the plain formula gives (R = (1 - C) (1 -
// K) and so on), as a real printing profile's are.
[[nodiscard]] QByteArray inkProfile();
// The sRGB colour a colour-managed viewer shows for the ink, through the profile (lcms2, perceptual
// intent); by the plain formula without one.
[[nodiscard]] QColor shownFromInk(const QByteArray& profile, const Ink& ink);
// The values a picture in the profile stores for the sRGB colour, and the sRGB colour a
// colour-managed viewer shows for stored values (an empty profile is sRGB).
[[nodiscard]] QColor storedIn(const QByteArray& profile, const QColor& shown);
[[nodiscard]] QColor shownFrom(const QByteArray& profile, const QColor& stored);
// The ICC profile a JPEG carries; empty when none.
[[nodiscard]] QByteArray profileOfJpeg(const QByteArray& jpeg);
// The largest difference of the three channels.
[[nodiscard]] int colourDistance(const QColor& a, const QColor& b);

// A picture as a colour-managed viewer shows it: upright (the camera's tag applied), reduced to at
// most 512 pixels a side, its profile applied when a colour is asked for. A JPEG of ink is decoded
// by libjpeg and shown through its profile by lcms2 at once (its pixels in sRGB, `profile` empty).
struct ShownPicture
{
    QSize size;    // upright, whole
    QImage pixels; // upright and reduced, the stored values
    QByteArray profile;
    // The colour shown at a point given as a fraction of the width and height.
    QColor shownAt(QPointF relative) const;
    // The quadrants' colours as named by quadrantColours() (CameraPicture.h), read where they are
    // shown.
    QStringList quadrantNames() const;
};
[[nodiscard]] ShownPicture shownPicture(const QByteArray& bytes);
[[nodiscard]] ShownPicture shownPictureFile(const QString& path);

} // namespace dw::test
