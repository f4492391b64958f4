// Installs the crash handler as the program does (its own name and version), then dies of the
// signal named on the command line ("abort" or "segv"), as a crashing program would, a few calls
// deep in a class of its own, so that a report shows whether its frames can find a crash.
#include "updater/DWCrashReporter.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdlib>
#include <cstring>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DWCrashReporter::installSignalHandler();
    DeliberateCrash::saveListing(argc > 1 ? argv[1] : "abort");
    return 0;
}
