#pragma once
// A picture file turned by quarter turns and written as a new JPEG file, as the seller sees the
// picture (a camera's orientation applied) and without an orientation of its own, whatever its
// size: a phone's 200-megapixel picture as well as a thumbnail.
//
// A JPEG is never decoded into pixels here: its stored samples (luminance and chrominance, or the
// four inks of a CMYK or YCCK picture, each at its own resolution) are read a band at a time, laid
// turned into one buffer and encoded again with the picture's own quantisation tables and colour
// profile, so that the turned picture keeps the camera's quality and colours and the memory it
// takes is that of its samples: about one and a half bytes a pixel for a camera's picture (an
// RGBA image would take four, its turned copy four more), four for ink. A picture of several
// scans (a progressive one) is first rewritten as one of a single scan from its coefficients,
// without decoding, into an unnamed temporary file: libjpeg holds all of its coefficients while
// it reads it, two bytes a sample (three a pixel of a camera's picture), and then the samples are
// read as above, so that such a picture takes the larger of the two, never both. Other pictures
// are decoded whole by Qt's readers, within their allocation limit, converted to sRGB and encoded
// turned a band at a time at quality 80, without a second image. The large buffers are counted
// by dw::PictureMemoryReservation, and the samples of one turn are bounded at 1 GB. Any thread;
// nothing here touches a window.
//
//     const dw::TurnedPictureFile turned = dw::writeTurnedPictureFile(source, 1, target); // clockwise
//     if (!turned)
//         tell(turned.problem, turned.size);

#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>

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
        // Its stop flag rose.
        Stopped,
    };
    Problem problem = Problem::None;
    // The picture's size as the seller sees it, before the turn, where its header tells it.
    QSize size;
    // With TooLarge: the most pixels a picture of its kind can have to be turned.
    qint64 largest = 0;
    QString reason;
    explicit operator bool() const { return problem == Problem::None; }
};

// How a turn is made and watched.
struct TurnOptions
{
    // Flushed to disk; off for a copy that is made again from its source (an upload copy).
    bool flushed = true;
    // A JPEG stored in ink (CMYK, YCCK) is written in sRGB, as a colour-managed viewer shows it:
    // for a copy that leaves the program (most pages and services show ink in other colours).
    // Otherwise it keeps its inks and profile, as a JPEG keeps its own colours.
    bool inkInSRGB = false;
    // Told the part done, 0 to 1, now and then, on the turning thread.
    std::function<void(double)> progress;
    // Raised, it ends the turn at its next band of rows (Stopped); nothing is left at the target.
    const std::atomic<bool>* stop = nullptr;
};

// Writes the picture in `source` turned by `clockwiseQuarterTurns` (negative: counter-clockwise;
// 0 writes it upright as it is seen) to the new file `target`, atomically. Nothing is left at
// `target` when it fails.
[[nodiscard]] TurnedPictureFile writeTurnedPictureFile(const QString& source, int clockwiseQuarterTurns,
                                                       const QString& target, const TurnOptions& options = {});
// The same for a picture in memory, taken as it is seen.
[[nodiscard]] TurnedPictureFile writeTurnedPicture(const QImage& picture, int clockwiseQuarterTurns,
                                                   const QString& target, bool flushed = true);

} // namespace dw
