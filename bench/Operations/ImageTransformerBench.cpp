// Making the upload copy for eBay's picture service (1000 x 750) and the thumbnail (148 x 111) of
// a 12-megapixel camera JPEG (4032 x 3024, quality 88, support/CameraPictures.h), beside libvips making the same sizes from the same file
// as vipsthumbnail does (vips_thumbnail, then a JPEG of quality 80), timed the same way on both
// sides:
// - in this process: our transformer, which works on the calling thread alone, beside libvips with
//   its thread pool pinned to one worker (like settings) and with its default pool (one worker per
//   core, as vipsthumbnail runs);
// - as processes: our own program (operations_bench_picture_copy, the transformer and nothing
//   else) beside the vipsthumbnail program, each started and waited for alike.
// ImageMagick's `convert -resize` runs as a process for comparison. The ratios are ours to
// libvips'. libvips is loaded at run time (libvips42, which libvips-tools brings), so that the
// benchmark needs no headers of it.
#include "Operations/QMEbayImageTransformer.h"
#include "platform/core/Paths.h"
#include "support/AllocatorSides.h"
#include "support/BenchRatios.h"
#include "support/CameraPictures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <optional>
#include <sys/resource.h>
#include <type_traits>
#include <utility>

namespace {

const QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& cameraPicture()
{
    static const QString path = [] {
        return dw::bench::writeCameraPictures(dw::bench::keptCameraPictureFolder(), 1, 12).value(0);
    }();
    return path;
}

void transformerEPSCopyOf12Megapixels(benchmark::State& state)
{
    const QString& source = cameraPicture();
    QMEbayImageTransformer transformer;
    for (auto _ : state) {
        const QString copy = transformer.pathToEPSImageFromImageAtPath(source, QStringLiteral("Camera"));
        if (copy.isNull()) {
            state.SkipWithError("no copy was made");
            break;
        }
        QFile::remove(copy);
    }
}

void transformerThumbnailOf12Megapixels(benchmark::State& state)
{
    const QString& source = cameraPicture();
    QMEbayImageTransformer transformer;
    for (auto _ : state) {
        const QString thumbnail = transformer.generateAndBackupThumbnailFromFullSizeImageAtPath(source);
        if (!QFileInfo::exists(thumbnail)) {
            state.SkipWithError("no thumbnail was made");
            break;
        }
        QFile::remove(thumbnail);
    }
}

// The few functions of libvips that vipsthumbnail uses, found at run time.
struct Vips
{
    int (*thumbnail)(const char* filename, void** out, int width, ...) = nullptr;
    void (*concurrencySet)(int workers) = nullptr; // 0: one per core
    int (*writeToFile)(void* image, const char* filename, ...) = nullptr;
    void (*unref)(void* object) = nullptr;
    const char* (*errorBuffer)() = nullptr;

    static const Vips* instance()
    {
        static const std::optional<Vips> vips = []() -> std::optional<Vips> {
            void* library = ::dlopen("libvips.so.42", RTLD_NOW);
            if (!library)
                return std::nullopt;
            const auto find = [library](auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
                return function != nullptr;
            };
            int (*init)(const char*) = nullptr;
            void (*cacheSetMax)(int) = nullptr;
            Vips loaded;
            if (!find(init, "vips_init") || !find(cacheSetMax, "vips_cache_set_max") ||
                !find(loaded.thumbnail, "vips_thumbnail") || !find(loaded.writeToFile, "vips_image_write_to_file") ||
                !find(loaded.unref, "g_object_unref") || !find(loaded.errorBuffer, "vips_error_buffer") ||
                !find(loaded.concurrencySet, "vips_concurrency_set") || init("bench") != 0)
                return std::nullopt;
            // Every iteration makes its picture anew, as ours does: no operation is answered from
            // libvips' cache.
            cacheSetMax(0);
            return loaded;
        }();
        return vips ? &*vips : nullptr;
    }
};

// vipsthumbnail reduces into a box: 1000 x 750 for the upload copy, 148 x 148 for the thumbnail.
// `workers` 0 leaves libvips its default pool.
void vipsThumbnail(benchmark::State& state, int width, int height, const char* name, int workers)
{
    const Vips* vips = Vips::instance();
    if (!vips) {
        state.SkipWithError("libvips (libvips42) cannot be loaded");
        return;
    }
    // Set on every run: the runs of the two pool sizes take turns.
    vips->concurrencySet(workers);
    const QByteArray source = QFile::encodeName(cameraPicture());
    const QByteArray target = QFile::encodeName(folder().filePath(QString::fromLatin1(name))) + "[Q=80]";
    for (auto _ : state) {
        void* image = nullptr;
        const bool made = vips->thumbnail(source.constData(), &image, width, "height", height, nullptr) == 0 &&
                          vips->writeToFile(image, target.constData(), nullptr) == 0;
        if (image)
            vips->unref(image);
        if (!made) {
            state.SkipWithError(vips->errorBuffer());
            break;
        }
    }
}

void vipsUploadCopyOf12Megapixels(benchmark::State& state)
{
    vipsThumbnail(state, 1000, 750, "vips-upload.jpg", 1);
}

void vipsUploadCopyOf12MegapixelsDefaultPool(benchmark::State& state)
{
    vipsThumbnail(state, 1000, 750, "vips-upload.jpg", 0);
}

void vipsThumbnailOf12Megapixels(benchmark::State& state)
{
    vipsThumbnail(state, 148, 148, "vips-thumb.jpg", 1);
}

void vipsThumbnailOf12MegapixelsDefaultPool(benchmark::State& state)
{
    vipsThumbnail(state, 148, 148, "vips-thumb.jpg", 0);
}

void processes(benchmark::State& state, const QString& program, const QStringList& arguments, const char* missing)
{
    if (program.isEmpty()) {
        state.SkipWithError(missing);
        return;
    }
    for (auto _ : state) {
        if (QProcess::execute(program, arguments) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
}

QString ourProgram()
{
    const QString path = dw::paths::programFolder() + QStringLiteral("/operations_bench_picture_copy");
    return QFileInfo(path).isExecutable() ? path : QString();
}

void transformerProcessEPSCopyOf12Megapixels(benchmark::State& state)
{
    processes(state, ourProgram(), {QStringLiteral("upload"), cameraPicture()},
              "operations_bench_picture_copy is not built");
}

void transformerProcessThumbnailOf12Megapixels(benchmark::State& state)
{
    processes(state, ourProgram(), {QStringLiteral("thumbnail"), cameraPicture()},
              "operations_bench_picture_copy is not built");
}

// Ten upload copies in one process of ours, with the allocator as the program sets it up and as
// glibc leaves it (support/AllocatorSides.h), in interleaved pairs: wall-clock and CPU time (user and
// system, as the kernel counts it for the finished process) of each side.
void uploadCopiesWithAndWithoutTheAllocatorTuning(benchmark::State& state)
{
    const QString program = ourProgram();
    if (program.isEmpty()) {
        state.SkipWithError("operations_bench_picture_copy is not built");
        return;
    }
    const auto childCPUSeconds = [] {
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    // Wall-clock and CPU seconds of one run; negative when it failed.
    const auto run = [&](bool tuned) -> std::pair<double, double> {
        QProcess process;
        const QProcessEnvironment environment = dw::bench::environmentWithAllocator(tuned);
        process.setProcessEnvironment(environment);
        const double cpuBefore = childCPUSeconds();
        QElapsedTimer clock;
        clock.start();
        process.start(program, {QStringLiteral("upload"), cameraPicture(), QStringLiteral("10")});
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return {-1, -1};
        return {double(clock.nsecsElapsed()) / 1e9, childCPUSeconds() - cpuBefore};
    };
    bool tunedFirst = true;
    for (auto _ : state) {
        std::pair<double, double> tuned;
        std::pair<double, double> plain;
        if (tunedFirst) {
            tuned = run(true);
            plain = run(false);
        } else {
            plain = run(false);
            tuned = run(true);
        }
        tunedFirst = !tunedFirst;
        if (tuned.first < 0 || plain.first < 0) {
            state.SkipWithError("the program failed");
            break;
        }
        state.SetIterationTime(tuned.first);
        dw::bench::recordPair("10 upload copies, allocator tuned (wall)", "allocator as glibc sets it (wall)", 1.0,
                              tuned.first, plain.first);
        dw::bench::recordPair("10 upload copies, allocator tuned (CPU)", "allocator as glibc sets it (CPU)", 1.0,
                              tuned.second, plain.second);
    }
}

void vipsthumbnailProcess(benchmark::State& state, const char* size, const char* name)
{
    processes(state, QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")),
              {cameraPicture(), QStringLiteral("-s"), QString::fromLatin1(size), QStringLiteral("-o"),
               folder().filePath(QString::fromLatin1(name)) + QStringLiteral("[Q=80]")},
              "vipsthumbnail (libvips-tools) is not installed");
}

void vipsthumbnailProcessUploadCopyOf12Megapixels(benchmark::State& state)
{
    vipsthumbnailProcess(state, "1000x750", "vips-process-upload.jpg");
}

void vipsthumbnailProcessThumbnailOf12Megapixels(benchmark::State& state)
{
    vipsthumbnailProcess(state, "148x148", "vips-process-thumb.jpg");
}

void imageMagickResizeOf12Megapixels(benchmark::State& state)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    const QString& source = cameraPicture();
    const QString target = folder().filePath(QStringLiteral("convert.jpg"));
    for (auto _ : state) {
        const int status = QProcess::execute(convert, {source, QStringLiteral("-resize"), QStringLiteral("1000x750"),
                                                       QStringLiteral("-quality"), QStringLiteral("80"), target});
        if (status != 0) {
            state.SkipWithError("convert failed");
            break;
        }
    }
}

} // namespace

BENCHMARK(transformerEPSCopyOf12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(vipsUploadCopyOf12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(vipsUploadCopyOf12MegapixelsDefaultPool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(transformerThumbnailOf12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(vipsThumbnailOf12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(vipsThumbnailOf12MegapixelsDefaultPool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(transformerProcessEPSCopyOf12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(vipsthumbnailProcessUploadCopyOf12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(transformerProcessThumbnailOf12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(vipsthumbnailProcessThumbnailOf12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(imageMagickResizeOf12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(uploadCopiesWithAndWithoutTheAllocatorTuning)->Iterations(6)->Unit(benchmark::kMillisecond)->UseManualTime();

// Both sides decode with libjpeg-turbo at a reduced scale, which is most of the work: its own
// decode of this picture at 1/8 (the thumbnail's) is about 70 % of libvips' whole thumbnail, and
// at 1/4 (the upload copy's) about a third of libvips' upload copy. The goals leave our own steps
// (the resize, the encode, the write) a small share beyond that floor.
constexpr double kUploadCopyGoal = 0.7;
constexpr double kThumbnailGoal = 0.9;

int main(int argc, char** argv)
{
    return dw::bench::runWithRatios(
        argc, argv,
        {{"transformerEPSCopyOf12Megapixels", "vipsUploadCopyOf12Megapixels", kUploadCopyGoal},
         {"transformerEPSCopyOf12Megapixels", "vipsUploadCopyOf12MegapixelsDefaultPool", kUploadCopyGoal},
         {"transformerThumbnailOf12Megapixels", "vipsThumbnailOf12Megapixels", kThumbnailGoal},
         {"transformerThumbnailOf12Megapixels", "vipsThumbnailOf12MegapixelsDefaultPool", kThumbnailGoal},
         {"transformerProcessEPSCopyOf12Megapixels", "vipsthumbnailProcessUploadCopyOf12Megapixels", kUploadCopyGoal},
         {"transformerProcessThumbnailOf12Megapixels", "vipsthumbnailProcessThumbnailOf12Megapixels", kThumbnailGoal}},
        5);
}
