// The memory a phone's largest picture takes where the program reads it whole: 200 megapixels
// (16320 x 12240, 4:2:0, as the largest phone cameras write it) turned a quarter and copied for
// eBay's picture service, stored progressive beside the same picture stored baseline (the
// reference), and stored in ink (CMYK, with a press profile) beside it too. Each case runs in a
// process of its own, started by this one in one run, so that no case finds the memory another
// gave back to the allocator; each prints how far its resident memory grew above what the process
// held before (its peak, VmHWM, less its VmRSS), with the program's allocator settings.
//
//     build/bench/Operations/operations_picture_memory_bench
//
// The pictures are made on the first run and kept in the temporary folder.
#include "DWKit/gui/NSImage+DWTurnedFiles.h"
#include "Operations/QMEbayImageTransformer.h"
#include "model/QMApplicationDefaults.h"
#include "platform/core/AllocatorTuning.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/pictures/PictureFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <cstring>

namespace {

const QSize kShown(16320, 12240);

qint64 statusField(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

QString pictureFolder()
{
    QString folder = QDir::temp().filePath(QStringLiteral("qv-bench-phone-pictures"));
    QDir().mkpath(folder);
    return folder;
}

struct Kind
{
    const char* name;
    const char* file;
    bool progressive;
    bool ink;
};
const Kind kKinds[] = {
    {"baseline", "phone-200mp-baseline.jpg", false, false},
    {"progressive", "phone-200mp-progressive.jpg", true, false},
    {"CMYK", "phone-200mp-cmyk.jpg", false, true},
};

bool makePicture(const Kind& kind, const QString& path)
{
    if (QFileInfo::exists(path))
        return true;
    dw::test::CameraJpeg phone;
    phone.shown = kShown;
    phone.progressive = kind.progressive;
    if (kind.ink) {
        phone.sampling = dw::test::CameraJpeg::Sampling::Cmyk;
        phone.profile = dw::test::inkProfile();
    }
    const QString partial = path + QStringLiteral(".partial");
    return dw::test::writeCameraJpeg(partial, phone) && QFile::rename(partial, path);
}

// One case in this process: prints the growth of its resident memory and its time.
int runCase(const QString& what, const QString& path)
{
    dw::test::TemporaryXdg xdg;
    (void)registerApplicationDefaults(dw::UserDefaults::standard());
    const qint64 before = statusField("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    if (what == QLatin1String("turn")) {
        done = bool(dw::writeTurnedPictureFile(path, 1, xdg.path(QStringLiteral("turned.jpg"))));
    } else {
        done = !QMEbayImageTransformer::sharedInstance()
                    ->pathToEPSImageFromImageAtPath(path, QStringLiteral("Lamp"))
                    .isEmpty();
    }
    const qint64 peak = statusField("VmHWM:");
    std::printf("%lld %lld %d\n", static_cast<long long>(peak - before), static_cast<long long>(clock.elapsed()),
                done ? 1 : 0);
    return done ? 0 : 1;
}

struct Measured
{
    double megabytes = -1;
    double seconds = 0;
};

Measured measure(const QString& program, const QString& what, const QString& path)
{
    QProcess child;
    child.start(program, {QStringLiteral("--case"), what, path});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3)
        return {};
    return {double(fields[0].toLongLong()) / (1 << 20), double(fields[1].toLongLong()) / 1000};
}

} // namespace

int main(int argc, char** argv)
{
    dw::tuneAllocatorForPictures();
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--case") == 0)
        return runCase(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const QString program = QCoreApplication::applicationFilePath();
    const double megapixels = double(kShown.width()) * kShown.height() / 1e6;
    std::printf("peak memory above the process's own, a %.0f-megapixel picture (%d x %d), each in a process of "
                "its own:\n",
                megapixels, kShown.width(), kShown.height());
    bool failed = false;
    for (const QString& what : {QStringLiteral("turn"), QStringLiteral("upload copy")}) {
        double reference = -1;
        for (const Kind& kind : kKinds) {
            const QString path = QDir(pictureFolder()).filePath(QString::fromLatin1(kind.file));
            if (!makePicture(kind, path)) {
                std::printf("  the %s picture could not be written\n", kind.name);
                return 1;
            }
            const Measured measured =
                measure(program, what == QLatin1String("turn") ? what : QStringLiteral("copy"), path);
            if (measured.megabytes < 0) {
                std::printf("  %-12s %-12s failed\n", qPrintable(what), kind.name);
                failed = true;
                continue;
            }
            if (reference < 0)
                reference = measured.megabytes;
            std::printf("  %-12s %-12s %7.0f MB  %5.2f bytes a pixel  %5.1f s", qPrintable(what), kind.name,
                        measured.megabytes, measured.megabytes * (1 << 20) / (megapixels * 1e6), measured.seconds);
            if (measured.megabytes == reference)
                std::printf("  (the reference)\n");
            else
                std::printf("  %.2f times the baseline picture's\n", measured.megabytes / reference);
        }
    }
    return failed ? 1 : 0;
}
