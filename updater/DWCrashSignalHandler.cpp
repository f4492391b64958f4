// The fatal-signal handler behind DWCrashReporter::installSignalHandler(). Everything the handler
// needs (folder, names, host, the local time offset) is prepared at installation into fixed
// buffers; the handler only formats into a stack buffer and calls open, write, close, rename, time,
// sigaction, backtrace, backtrace_symbols_fd, nanosleep and raise.
//
// What the signal's context holds is written first: the faulting address, the registers and the
// instruction that faulted. Only then is the stack walked, for the crashes a report is most needed
// for are those whose stack is damaged: a stack pointer in a guard page or somewhere wild makes
// the unwinder read where nothing is mapped. The report takes its own name before that walk (a
// hidden name until then, so an empty file is never offered), and the walk runs with a handler of
// its own for the faults it meets, which ends the walk there and lets the report be finished.
//
// A thread that overflows its stack can run the handler only on another stack: the kernel has
// nowhere to put the signal's frame otherwise, and the process dies without a word. Every thread
// therefore gets an alternate signal stack of its own as it starts: pthread_create, through which
// every thread of the process passes (ours, Qt's, the web engine's), is taken over here and hands
// the new thread its stack before its own work begins.

#include "updater/DWCrashReporter.h"

#include "DWKit/NSBundle+DWExtensions.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

char s_folder[2048];
char s_name[256];
char s_version[256];
char s_host[256];
long s_utcOffset = 0;
constexpr size_t kAlternateStackBytes = size_t(64) * 1024;
alignas(16) char s_alternateStack[kAlternateStackBytes];
std::atomic<bool> s_installed{false};

// The walk of a crashed thread's stack, and the thread that makes it: a fault met on the way
// returns there (see the top of the file).
sigjmp_buf s_walk;
std::atomic<long> s_walkingThread{0};

// The thread writing the report. Threads that fault meanwhile wait for it to end the process, so
// that one report is written whole; a handler that reset itself let the second fault end the
// process before the first thread's report was written.
std::atomic<long> s_reportingThread{0};

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

struct Writer
{
    char* p;
    char* end;
    void text(const char* s)
    {
        while (*s && p < end)
            *p++ = *s++;
    }
    void number(long value, int width)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0 && n < 20);
        while (n < width && n < 20)
            digits[n++] = '0';
        if (negative && p < end)
            *p++ = '-';
        while (n > 0 && p < end)
            *p++ = digits[--n];
    }
    void hex(unsigned long value)
    {
        text("0x");
        char digits[16];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % 16];
            value /= 16;
        } while (value != 0 && n < 16);
        while (n > 0 && p < end)
            *p++ = digits[--n];
    }
};

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without the C library.
void civilFromDays(long days, long& year, long& month, long& day)
{
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// The interrupted thread's registers, as the kernel saved them for the handler; the first is the
// instruction that faulted. Where the machine is not known, none.
struct Register
{
    const char* name;
    unsigned long value;
};

int registersOf(const void* context, Register* out, int room)
{
    int n = 0;
    const auto add = [&](const char* name, unsigned long value) {
        if (n < room)
            out[n++] = {name, value};
    };
#if defined(__x86_64__)
    const auto* gregs = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    const struct
    {
        const char* name;
        int index;
    } names[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP},   {"rax", REG_RAX}, {"rbx", REG_RBX},
                 {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},   {"rdi", REG_RDI}, {"r8", REG_R8},
                 {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11},   {"r12", REG_R12}, {"r13", REG_R13},
                 {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}};
    for (const auto& name : names)
        add(name.name, static_cast<unsigned long>(gregs[name.index]));
#elif defined(__aarch64__)
    const auto& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
    static const char* const names[] = {"x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",  "x8",  "x9",  "x10",
                                        "x11", "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20", "x21",
                                        "x22", "x23", "x24", "x25", "x26", "x27", "x28", "fp",  "lr"};
    add("pc", static_cast<unsigned long>(machine.pc));
    add("sp", static_cast<unsigned long>(machine.sp));
    for (int i = 0; i < 31; ++i)
        add(names[i], static_cast<unsigned long>(machine.regs[i]));
#else
    (void)context;
    (void)add;
#endif
    return n;
}

long currentThread()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

// Ends the process by the signal, as it would have ended without us.
void dieOf(int signal)
{
    struct sigaction fallback
    {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// Another thread is writing the report and ends the process when it is done. Should it never get
// there (it may wait on a lock this thread held when it faulted), this thread's own crash ends the
// process after a while.
void waitForTheReport(int signal)
{
    for (int tenth = 0; tenth < 100; ++tenth) {
        const timespec pause{0, 100L * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    dieOf(signal);
}

// A fault met while the crashed thread's stack is walked ends the walk. A fault of another thread
// meanwhile is that thread's own crash, which waits for the report.
void handleFaultDuringWalk(int signal, siginfo_t*, void*)
{
    if (s_walkingThread.load() == currentThread())
        siglongjmp(s_walk, 1);
    waitForTheReport(signal);
}

// A call through a bad code address (a destroyed object's function pointer, the commonest crash)
// faults on fetching its first instruction: no unwinder finds a frame there. The call left its
// return address at the stack pointer (in the link register on ARM), so the walk goes on from
// there, as if that call had returned. The signal's context is what the unwinder reads the
// interrupted registers from; it is put back after the walk. Kept outside the walk's frame, so
// that a jump out of the walk finds them as they were left.
ucontext_t* s_returnedContext = nullptr;
mcontext_t s_faultingMachine{};

void returnFromBadCodeAddress(void* context)
{
    auto* changed = static_cast<ucontext_t*>(context);
    s_faultingMachine = changed->uc_mcontext;
#if defined(__x86_64__)
    greg_t* gregs = changed->uc_mcontext.gregs;
    static_assert(sizeof(void*) == sizeof(greg_t));
    const void* stackTop = nullptr;
    std::memcpy(&stackTop, &gregs[REG_RSP], sizeof stackTop);
    greg_t returnAddress = 0;
    std::memcpy(&returnAddress, stackTop, sizeof returnAddress);
    gregs[REG_RIP] = returnAddress;
    gregs[REG_RSP] += static_cast<greg_t>(sizeof returnAddress);
#elif defined(__aarch64__)
    changed->uc_mcontext.pc = changed->uc_mcontext.regs[30];
#endif
    s_returnedContext = changed;
}

void restoreFaultingContext()
{
    if (!s_returnedContext)
        return;
    s_returnedContext->uc_mcontext = s_faultingMachine;
    s_returnedContext = nullptr;
}

// Whether the fault is the fetch of the instruction itself: the faulting address is the one the
// thread was to run.
bool faultedFetchingCode(int signal, const siginfo_t* info, const void* context)
{
    if (!info || !context || (signal != SIGSEGV && signal != SIGBUS) || info->si_code <= 0)
        return false;
    const auto& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return reinterpret_cast<unsigned long>(info->si_addr) == static_cast<unsigned long>(machine.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<unsigned long>(info->si_addr) == static_cast<unsigned long>(machine.pc);
#else
    (void)machine;
    return false;
#endif
}

// The frames of the crashed thread into the report, as far as they can be found.
void writeBacktrace(int fd, void* context, bool fromReturnAddress)
{
    constexpr int kWalkSignals[] = {SIGSEGV, SIGBUS};
    struct sigaction guard
    {};
    guard.sa_sigaction = handleFaultDuringWalk;
    guard.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&guard.sa_mask);
    struct sigaction previous[2]{};
    sigset_t faults;
    sigemptyset(&faults);
    for (int i = 0; i < 2; ++i) {
        ::sigaction(kWalkSignals[i], &guard, &previous[i]);
        sigaddset(&faults, kWalkSignals[i]);
    }
    // The signal being handled is blocked while its handler runs, and a fault the kernel cannot
    // deliver ends the process: the walk's faults must reach the guard.
    sigset_t before;
    ::pthread_sigmask(SIG_UNBLOCK, &faults, &before);
    s_walkingThread.store(currentThread());
    if (sigsetjmp(s_walk, 1) == 0) {
        // Reading the return address may fault too, on a wild stack pointer.
        if (fromReturnAddress)
            returnFromBadCodeAddress(context);
        void* frames[128];
        const int count = ::backtrace(frames, 128);
        ::backtrace_symbols_fd(frames, count, fd);
    } else {
        static const char kCut[] = "(the stack could not be walked further: it is damaged)\n";
        writeAll(fd, kCut, sizeof kCut - 1);
    }
    restoreFaultingContext();
    s_walkingThread.store(0);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    for (int i = 0; i < 2; ++i)
        ::sigaction(kWalkSignals[i], &previous[i], nullptr);
}

void handleFatalSignal(int signal, siginfo_t* info, void* context)
{
    long expected = 0;
    if (!s_reportingThread.compare_exchange_strong(expected, currentThread())) {
        // A fault of the handler's own work ends the process; another thread's fault waits.
        if (expected == currentThread())
            dieOf(signal);
        else
            waitForTheReport(signal);
        return;
    }
    const long seconds = static_cast<long>(::time(nullptr)) + s_utcOffset;
    long year = 0, month = 0, day = 0;
    civilFromDays(seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400, year, month, day);
    const long secondOfDay = ((seconds % 86400) + 86400) % 86400;

    char stamp[32];
    Writer date{stamp, stamp + sizeof stamp - 1};
    date.number(year, 4);
    date.text("-");
    date.number(month, 2);
    date.text("-");
    date.number(day, 2);
    date.text("-");
    date.number(secondOfDay / 3600, 2);
    date.number(secondOfDay / 60 % 60, 2);
    date.number(secondOfDay % 60, 2);
    *date.p = '\0';

    char path[sizeof s_folder + 600];
    char writing[sizeof path + 16];
    Writer name{path, path + sizeof path - 1};
    Writer hidden{writing, writing + sizeof writing - 1};
    name.text(s_folder);
    hidden.text(s_folder);
    name.text("/");
    hidden.text("/.writing-");
    for (Writer* w : {&name, &hidden}) {
        w->text(s_name);
        w->text("_");
        w->text(stamp);
        w->text("_");
        w->text(s_host);
        w->text(".crash");
        *w->p = '\0';
    }

    const int fd = ::open(writing, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char header[4096];
        Writer out{header, header + sizeof header};
        out.text("Process: ");
        out.text(s_name);
        out.text(" [");
        out.number(static_cast<long>(::getpid()), 1);
        out.text("]\nVersion: ");
        out.text(s_version);
        out.text("\nDate: ");
        out.text(stamp);
        out.text("\nSignal: ");
        out.number(signal, 1);
        out.text(" (");
        out.text(signalName(signal));
        out.text(")\n");
        // Only a fault the kernel raised has an address; one sent by kill() or raise() has none.
        if (info && info->si_code > 0 && signal != SIGABRT) {
            out.text("Fault address: ");
            out.hex(reinterpret_cast<unsigned long>(info->si_addr));
            out.text("\n");
        }
        Register registers[40];
        const int registerCount = context ? registersOf(context, registers, 40) : 0;
        if (registerCount > 0) {
            out.text("\nRegisters:\n");
            for (int i = 0; i < registerCount; ++i) {
                out.text(registers[i].name);
                out.text(" = ");
                out.hex(registers[i].value);
                out.text(i % 4 == 3 || i == registerCount - 1 ? "\n" : "  ");
            }
            out.text("\nCrashed at:\n");
        }
        writeAll(fd, header, static_cast<size_t>(out.p - header));
        if (registerCount > 0) {
            // The instruction that faulted, in the frames' own form, so that it is named as they are.
            static_assert(sizeof(void*) == sizeof registers[0].value);
            void* instruction = nullptr;
            std::memcpy(&instruction, &registers[0].value, sizeof instruction);
            ::backtrace_symbols_fd(&instruction, 1, fd);
        }
        static const char kBacktrace[] = "\nBacktrace:\n";
        writeAll(fd, kBacktrace, sizeof kBacktrace - 1);
        // From here on the report is worth offering, whatever the walk meets.
        (void)::rename(writing, path);
        const bool badCodeAddress = faultedFetchingCode(signal, info, context);
        if (badCodeAddress) {
            static const char kReturned[] = "(no code at the faulting address: walked from the return address)\n";
            writeAll(fd, kReturned, sizeof kReturned - 1);
        }
        writeBacktrace(fd, context, badCodeAddress);
        (void)::close(fd);
    }
    // The signal, pending until we return, ends the process as it would have without us.
    dieOf(signal);
}

void copyInto(char* buffer, size_t size, const QByteArray& text)
{
    const size_t length = std::min(size - 1, static_cast<size_t>(text.size()));
    std::memcpy(buffer, text.constData(), length);
    buffer[length] = '\0';
}

// Keeps a name usable as one part of a file name.
QByteArray fileNamePart(QString text)
{
    text.replace(u'/', u'-').replace(u'_', u'-');
    return text.isEmpty() ? QByteArrayLiteral("unknown") : text.toUtf8();
}

// A thread's own alternate signal stack, with a guard page below it: made as the thread starts,
// given back as it ends.
class ThreadAlternateStack
{
public:
    ThreadAlternateStack()
    {
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        void* memory = ::mmap(nullptr, kAlternateStackBytes + page, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        (void)::mprotect(memory, page, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(memory) + page;
        stack.ss_size = kAlternateStackBytes;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, kAlternateStackBytes + page);
            return;
        }
        m_memory = memory;
        m_size = kAlternateStackBytes + page;
    }
    ~ThreadAlternateStack()
    {
        if (!m_memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        if (::sigaltstack(&off, nullptr) == 0)
            ::munmap(m_memory, m_size);
    }
    ThreadAlternateStack(const ThreadAlternateStack&) = delete;
    ThreadAlternateStack& operator=(const ThreadAlternateStack&) = delete;

private:
    void* m_memory = nullptr;
    size_t m_size = 0;
};

struct ThreadStart
{
    void* (*routine)(void*);
    void* argument;
};

void* startWithAlternateStack(void* started)
{
    const ThreadStart start = *std::unique_ptr<ThreadStart>(static_cast<ThreadStart*>(started));
    // Held until the thread ends, by a return or by pthread_exit.
    [[maybe_unused]] static thread_local const ThreadAlternateStack stack;
    return start.routine(start.argument);
}

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

PthreadCreate systemPthreadCreate()
{
    static const auto create = reinterpret_cast<PthreadCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
    return create;
}

} // namespace

// Every thread of the process starts here (see the top of the file). Before the handler is
// installed, and where the stack cannot be handed over, a thread starts as it would without us.
extern "C" int pthread_create(pthread_t* __restrict thread, const pthread_attr_t* __restrict attributes,
                              void* (*routine)(void*), void* __restrict argument) noexcept
{
    const PthreadCreate create = systemPthreadCreate();
    if (!create)
        return EAGAIN;
    if (!s_installed.load(std::memory_order_acquire))
        return create(thread, attributes, routine, argument);
    auto start = std::make_unique<ThreadStart>(ThreadStart{routine, argument});
    const int result = create(thread, attributes, startWithAlternateStack, start.get());
    if (result == 0)
        (void)start.release();
    return result;
}

void DWCrashReporter::installSignalHandler(const QString& name, const QString& version)
{
    const QString folder = crashLogFolder();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    copyInto(s_folder, sizeof s_folder, QFile::encodeName(folder));
    copyInto(s_name, sizeof s_name, fileNamePart(name.isEmpty() ? dw::bundleDisplayName() : name));
    copyInto(s_version, sizeof s_version, (version.isEmpty() ? dw::versionInfo() : version).toUtf8());
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    copyInto(s_host, sizeof s_host, fileNamePart(QString::fromLocal8Bit(host)));
    const time_t now = ::time(nullptr);
    struct tm local
    {};
    ::localtime_r(&now, &local);
    s_utcOffset = local.tm_gmtoff;

    // The first backtrace() loads the unwinder, which allocates: do it here, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    stack_t stack{};
    stack.ss_sp = s_alternateStack;
    stack.ss_size = sizeof s_alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action
    {};
    action.sa_sigaction = handleFatalSignal;
    // Not reset on entry: a second thread faulting while the first writes its report must reach
    // the handler and wait there, not end the process with the report half written.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    // Threads started from now on get a stack of their own for the handler.
    (void)systemPthreadCreate();
    s_installed.store(true, std::memory_order_release);
}
