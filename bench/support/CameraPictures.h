#pragma once
// Pictures as a seller's camera takes them, made when the benchmark runs: 4032 x 3024 pixels (12
// megapixels) written as JPEG of quality 88, about 3.7 MB each. Light falls smoothly across the
// frame and every pixel carries grain of its own in each channel, which compresses about as badly
// as the fine detail of a photograph does; a picture of flat colour would decode several times
// faster than a real one and flatter every path that reads pictures.
//
//     const QStringList files = dw::bench::writeCameraPictures(dw::bench::keptCameraPictureFolder(), 24);
//
// Each seed gives a picture of its own (other bytes, another digest), so pictures never match an
// earlier upload or a stored copy by content. Many are written at once, one per core.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace dw::bench {

inline constexpr int kCameraWidth = 4032;
inline constexpr int kCameraHeight = 3024;
inline constexpr int kCameraQuality = 88;

// A camera picture of its own for every seed.
inline QImage cameraImage(std::uint32_t seed)
{
    QImage image(kCameraWidth, kCameraHeight, QImage::Format_RGB32);
    // xorshift32: the grain needs no better randomness, and 36 million draws must be quick.
    std::uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    if (state == 0)
        state = 1;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const int shift = int(seed % 97);
    for (int y = 0; y < kCameraHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kCameraWidth; ++x) {
            const std::uint32_t grain = next();
            const int base = (x + y + shift * 16) / 32;
            const int r = std::clamp(40 + (base % 160) + int((grain & 63) * 5 / 8) - 20, 0, 255);
            const int g = std::clamp(60 + ((y / 24 + shift) % 140) + int(((grain >> 8) & 63) * 5 / 8) - 20, 0, 255);
            const int b = std::clamp(80 + ((x / 20) % 120) + int(((grain >> 16) & 63) * 5 / 8) - 20, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

inline bool writeCameraPicture(const QString& path, std::uint32_t seed)
{
    return cameraImage(seed).save(path, "JPEG", kCameraQuality);
}

// The folder where pictures are kept between runs (the same seed gives the same bytes, so a picture
// written by an earlier run is taken as it is): the build folder's where the program runs in one, as
// the tests do (their temporary folder lasts one test, and making a dozen pictures takes longer than
// most tests), else the temporary folder's.
inline QString keptCameraPictureFolder()
{
    const QString build = qEnvironmentVariable("QV_BUILD_DIR");
    QString folder = build.isEmpty() ? QDir::temp().filePath(QStringLiteral("qv-bench-camera-pictures"))
                                     : build + QStringLiteral("/tests/camera-pictures");
    QDir().mkpath(folder);
    return folder;
}

// `count` pictures "<prefix><seed>.jpg" in the folder, seeds firstSeed on, made on every core; the
// paths in order, or an empty list when one could not be written. A picture already there (a
// whole one: each is written under a name of this process's own and then renamed over it, so that
// programs making the same picture at once never read or replace a part of one) is kept.
inline QStringList writeCameraPictures(const QString& folder, int count, std::uint32_t firstSeed = 1,
                                       const QString& prefix = QStringLiteral("camera"))
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << QDir(folder).filePath(prefix + QString::number(firstSeed + std::uint32_t(i)) + QStringLiteral(".jpg"));
    std::atomic<int> nextIndex = 0;
    std::atomic<bool> failed = false;
    std::vector<std::thread> threads;
    const int workers = std::max(1, std::min(count, QThread::idealThreadCount()));
    threads.reserve(size_t(workers));
    for (int t = 0; t < workers; ++t) {
        threads.emplace_back([&] {
            for (int i = nextIndex++; i < count; i = nextIndex++) {
                if (QFileInfo(paths.at(i)).size() > 0)
                    continue;
                const QString partial =
                    paths.at(i) + QStringLiteral(".%1.partial.jpg").arg(QCoreApplication::applicationPid());
                // rename() replaces a picture another program finished meanwhile: the same bytes.
                const bool written = writeCameraPicture(partial, firstSeed + std::uint32_t(i));
                if (!written || std::rename(QFile::encodeName(partial).constData(),
                                            QFile::encodeName(paths.at(i)).constData()) != 0)
                    failed = true;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return failed ? QStringList() : paths;
}

} // namespace dw::bench
