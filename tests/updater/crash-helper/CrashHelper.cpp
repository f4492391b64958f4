// Installs the crash handler as the program does (its own name and version), then dies of the
// signal named on the command line ("abort" or "segv"), as a crashing program would, a few calls
// deep in a class of its own, so that a report shows whether its frames can find a crash; or
// ("worker-overflow") of a worker thread that runs out of stack.
#include "updater/DWCrashReporter.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

class DeliberateCrash
{
public:
    [[gnu::noinline]] static void saveListing(const char* how)
    {
        writePictures(how);
        std::puts(""); // keeps the call above from becoming a jump
    }

private:
    [[gnu::noinline]] static void writePictures(const char* how)
    {
        if (std::strcmp(how, "segv") == 0)
            std::raise(SIGSEGV);
        std::abort();
    }
};

// Recurses until the thread's stack is gone; each frame holds a kilobyte the compiler cannot drop.
[[gnu::noinline]] int descendWithoutEnd(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    if (depth < 0)
        return 0;
    return descendWithoutEnd(depth + 1) + frame[0];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DWCrashReporter::installSignalHandler();
    const char* how = argc > 1 ? argv[1] : "abort";
    if (std::strcmp(how, "worker-overflow") == 0) {
        std::thread worker([] { std::printf("%d\n", descendWithoutEnd(0)); });
        worker.join();
    }
    DeliberateCrash::saveListing(how);
    return 0;
}
