#pragma once
// A picture file turned by quarter turns and written as a new JPEG file, as the seller sees the
// picture (a camera's orientation applied) and without an orientation of its own, whatever its
// size: a phone's 200-megapixel picture as well as a thumbnail.
//
// A JPEG is never decoded into pixels here: its stored samples (luminance and chrominance, each
// at its own resolution) are read a band at a time, laid turned into one buffer and encoded again
// with the picture's own quantisation tables and colour profile, so that the memory it takes is
// about one and a half bytes a pixel for a camera's picture (an RGBA image would take four, its
// turned copy four more) and the turned picture keeps the camera's quality and colours. Other
// pictures are decoded whole by Qt's readers, within their allocation limit, converted to sRGB
// and encoded turned a band at a time at quality 80, without a second image. Any thread; nothing
// here touches a window.
//
//     const dw::TurnedPictureFile turned = dw::writeTurnedPictureFile(source, 1, target); // clockwise
//     if (!turned)
//         tell(turned.problem, turned.size);

#include <QImage>
#include <QSize>
#include <QString>

namespace dw {

struct TurnedPictureFile
{
    enum class Problem {
        None,
        // No picture that can be read.
        Unreadable,
        // More pixels than can be turned (`largest` says how many can): nothing was allocated.
        TooLarge,
        // The memory for it could not be had.
        NoMemory,
        // The new file could not be written (`reason` says why, for the console).
        NotWritten,
    };
    Problem problem = Problem::None;
    // The picture's size as the seller sees it, before the turn, where its header tells it.
    QSize size;
    // With TooLarge: the most pixels a picture of its kind can have to be turned.
    qint64 largest = 0;
    QString reason;
    explicit operator bool() const { return problem == Problem::None; }
};

// Writes the picture in `source` turned by `clockwiseQuarterTurns` (negative: counter-clockwise;
// 0 writes it upright as it is seen) to the new file `target`, atomically; flushed to disk unless
// it is a copy that is made again from its source (an upload copy). Nothing is left at `target`
// when it fails.
[[nodiscard]] TurnedPictureFile writeTurnedPictureFile(const QString& source, int clockwiseQuarterTurns,
                                                       const QString& target, bool flushed = true);
// The same for a picture in memory, taken as it is seen.
[[nodiscard]] TurnedPictureFile writeTurnedPicture(const QImage& picture, int clockwiseQuarterTurns,
                                                   const QString& target, bool flushed = true);

} // namespace dw
