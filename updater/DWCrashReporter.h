#pragma once
// Crash reports: written by a signal handler when the program dies of a fatal signal, offered to
// the user at the next launch, and sent to the vendor when the user agrees.
//
// A report is "<Name>_<yyyy-MM-dd-HHmmss>_<host>.crash" (local time of the crash) in
// $XDG_STATE_HOME/QuillmartVodar/CrashReports/, with the process, a "Version:" line, the signal and
// the backtrace. The console lines of each run are kept in "console.log" beside that folder, so the
// next launch can send the last ones of the run that crashed. That file is bounded: past
// kConsoleLogMaximumBytes it becomes "console-previous.log" (the one predecessor kept) and a new one
// begins, and a burst of identical lines is written once and then summarised ("… repeated 812
// times"). Every report text passes through redactSecrets(): no token, password or key leaves the
// machine. The store's lines ("dw.payment") reach the file only as their length: they concern a
// buyer, whose data must not leave the machine with a report.
//
//     DWCrashReporter::installSignalHandler();   // first thing in main()
//     DWCrashReporter::startConsoleRecording();
//     ...
//     DWCrashReporter::checkForCrash();          // after launching; main thread, returns at once
//
// Crash reports: DWCrashReporter::installSignalHandler() prepares the folder
// ($XDG_STATE_HOME/QuillmartVodar/CrashReports/), names, host and local time offset in fixed
// buffers; the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT runs on its own stack and
// uses only async-signal-safe calls to write "<Name>_<yyyy-MM-dd-HHmmss>_<host>.crash" (process,
// "Version:", signal, the faulting address, the registers and the faulting instruction from the
// signal's context, then the backtrace_symbols_fd frames), then lets the signal end the process.
// Every thread has such a stack of its own, so a thread that overflows its stack leaves a report
// too; a report takes its name once what the context holds is written, before the stack is
// walked, and a fault met while walking a damaged stack ends the walk, not the report; one that is
// empty or unreadable is never offered. The console
// lines of each run are kept in console.log beside that folder (the previous run's in
// console-previous.log), which gives the report its last console lines; console.log that grows past
// its bound becomes console-previous.log in the middle of a run too, so the two hold at most twice
// the bound, and a line repeated at once is summarised instead of written again. Report texts pass
// DWCrashReporter::redactSecrets() (token, password and key elements, assignments, bearer values,
// private keys, values in an address's query, eBay's token shape) before they are shown or sent to
// "crashReportURL"; the report's frames are named by their functions, files and lines when it is
// read (on a worker, never the launch's main thread: only ordinary files, each once by its
// canonical path, within bounds of files and time), and the user's home folder in its paths is
// written "~".

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>

class DWCrashReporter
{
public:
    struct Report
    {
        QString path;
        QString crashLog;    // redacted
        QString consoleLogs; // redacted
        QString subject;
    };
    using Presenter = std::function<void(const Report&)>;

    static QString stateFolder();    // $XDG_STATE_HOME/QuillmartVodar
    static QString crashLogFolder(); // ... /CrashReports
    // The newest report of this program (by name); the folder itself when there is none.
    static QString crashLogFilePath();
    static QString versionFromCrashLog(const QString& log);
    // The console lines of the previous run: all of them when fewer than 21, else the last 10.
    static QString lastConsoleLogs();
    static QString cutConsoleLines(const QStringList& lines);
    // Takes out what has a secret's shape where a secret stands: the value of a token, password
    // or key (an element, an assignment, a bearer value, a private key, a value in an address's
    // query) and eBay's token shape ("**") anywhere. A symbol or a path is never taken, so every
    // frame of a backtrace stays.
    static QString redactSecrets(const QString& text);
    // The report with each backtrace frame followed by its source file and line, from the line
    // tables of the frame's file (elfutils' libdw), and its function, demangled: named by the frame
    // when its file exports it, else looked up in the file's symbol table (our own classes, which
    // the libraries do not export). Frames of files that cannot be read stay as they are.
    //
    // A report is data: a frame may name a pipe or a device (never opened: only ordinary files
    // are read) and one file under many spellings ("/a/./b.so"; each file is read once, known by
    // its canonical path). At most `bounds.files` files are read and the reading stops after
    // `bounds.time` or once `bounds.stop` rises; frames beyond that stay as they are. `filesRead`
    // tells how many were read.
    struct SymbolBounds
    {
        int files = 48;
        std::chrono::milliseconds time{15000};
        const std::atomic<bool>* stop = nullptr;
    };
    static QString symbolizedBacktrace(const QString& log, const SymbolBounds& bounds, int* filesRead = nullptr);
    // The text with the user's home folder written "~" wherever a path begins with it: a report
    // leaves the machine, and the folder's name is mostly the user's login name.
    static QString withHomeShortened(const QString& text);

    // The launch step: a report not seen before is offered once (through `presenter`, the report
    // window unless given); the first launch only remembers what is there. Main thread; returns at
    // once: the report is read and its frames named on a worker, and `presenter` follows on the
    // main thread (not when the program quits first).
    static void checkForCrash(const Presenter& presenter = {});

    // Writes a report when the process receives SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT, then
    // lets the signal end the process. The folder, names and version are taken now; the handler
    // itself allocates nothing and calls only async-signal-safe functions.
    static void installSignalHandler(const QString& name = QString(), const QString& version = QString());
    // The size console.log may reach before it becomes console-previous.log.
    static constexpr qint64 kConsoleLogMaximumBytes = qint64(2) << 20;
    // Keeps this run's console lines (the previous run's go to "console-previous.log"), in files of
    // at most `maximumBytes` each: a line longer than a quarter of that is cut. A line that repeats
    // the one before is counted, not written; the count follows as "… repeated N times" before the
    // next different line, and every 10 seconds while the burst lasts.
    static void startConsoleRecording(qint64 maximumBytes = kConsoleLogMaximumBytes);

    // Posts a report form ("subject", "content", "appName", "email") to `url` as multipart form
    // data; https only (http on loopback). Blocks; not on the main thread. False with a reason.
    // Raising `cancel` ends the exchange at once (it fails then).
    [[nodiscard]] static bool sendReport(const QString& url, const QString& subject, const QString& content,
                                         const QString& appName, const QString& email, QString* error,
                                         const std::atomic<bool>* cancel = nullptr);
};
