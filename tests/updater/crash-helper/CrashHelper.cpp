// Installs the crash handler as the program does (its own name and version), then dies of the
// signal named on the command line ("abort" or "segv"), as a crashing program would, a few calls
// deep in a class of its own, so that a report shows whether its frames can find a crash; or
// ("worker-overflow") of a worker thread that runs out of stack; or ("damaged-stack") of a worker
// whose stack pointer lies in its stack's guard page, where no unwinder can read a frame; or
// ("two-threads") of two threads that fault at the same instant; or ("bad-code-address") of a call
// through a function pointer that leads nowhere, as a destroyed object's would.
#include "updater/DWCrashReporter.h"

#include <QCoreApplication>
#include <barrier>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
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

// Points the stack and frame pointers into the guard page below the thread's stack and pushes:
// the fault comes from a frame whose stack cannot be walked.
[[gnu::noinline]] void pushIntoTheGuardPage()
{
    pthread_attr_t attributes;
    void* stack = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0 || pthread_attr_getstack(&attributes, &stack, &size) != 0)
        std::abort();
    char* guard = static_cast<char*>(stack) - 256;
#if defined(__x86_64__)
    asm volatile("mov %0, %%rsp\n\tmov %0, %%rbp\n\tpushq $0\n\t" : : "r"(guard) : "memory");
#elif defined(__aarch64__)
    asm volatile("mov sp, %0\n\tmov x29, %0\n\tstr xzr, [sp, #-16]!\n\t" : : "r"(guard) : "memory");
#else
    (void)guard;
#endif
    std::abort();
}

// Both threads fault together once both are here.
[[gnu::noinline]] void faultTogetherWith(std::barrier<>& start)
{
    start.arrive_and_wait();
    *static_cast<volatile int*>(nullptr) = 1;
}

class DestroyedListing
{
public:
    // Calls through a pointer into memory that holds no code.
    [[gnu::noinline]] static void notifyObserver()
    {
        using Callback = void (*)();
        const uintptr_t nowhere = 0x10;
        Callback callback = nullptr;
        std::memcpy(&callback, &nowhere, sizeof callback);
        volatile Callback observer = callback;
        observer();
        std::puts(""); // keeps the call above from becoming a jump
    }
};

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
    if (std::strcmp(how, "damaged-stack") == 0) {
        std::thread worker(pushIntoTheGuardPage);
        worker.join();
    }
    if (std::strcmp(how, "two-threads") == 0) {
        std::barrier<> start(2);
        std::thread first([&] { faultTogetherWith(start); });
        std::thread second([&] { faultTogetherWith(start); });
        first.join();
        second.join();
    }
    if (std::strcmp(how, "bad-code-address") == 0)
        DestroyedListing::notifyObserver();
    DeliberateCrash::saveListing(how);
    return 0;
}
