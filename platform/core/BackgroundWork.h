#pragma once
// Work that leaves the main thread for a while: a download, a file read, a request whose answer a
// window waits for. Each piece runs on a thread of its own, started at once (pieces never wait for
// each other), and `done` follows on the main thread through dw::postToMain(context, ...), so it
// is dropped when the context is gone. Work that needs dependencies, priorities or cancellation
// belongs on the operation queues (DWKit/DWOperation) instead.
//
// Nothing runs past the application's end: the threads are counted, and the application's
// aboutToQuit stops them; a process without that signal stops them when
// it ends. Stopping raises the stop flag of each piece still running, drops the `done` of the
// pieces that end after it (nobody waits for answers while the program quits) and waits for
// them all, serving what they hand to the main thread meanwhile (a worker waiting there is
// released, as the operation queues do on quit). Work that may take long takes a stop flag and
// hands it to its requests as their cancel flag (dw::HttpRequest::cancel) or waits on it (the
// flag is notified), so that quitting does not wait for it.
//
//     const QPointer<const QObject> guard(this);
//     auto result = std::make_shared<Result>();
//     dw::runInBackground(guard, [result, path] { *result = readSlowly(path); },
//                         [this, result] { show(*result); });   // dropped if the window is gone
//
// Work that throws (a broken assertion, an allocation that failed) ends there: what it threw is
// written to the console, its `done` is dropped and the program goes on. The same guard serves the
// pools (startInBackgroundPool) and any thread of our own (runCatching).
//
// Any thread may start work. Starting throws std::system_error when no thread can be made.
//
// Work that needs none of that (a download, a file read, a request one window waits for) goes
// through dw::runInBackground(context, work, done) (platform/core/BackgroundWork.h): a thread per
// piece, done through postToMain(context, …); no thread is detached. The threads are counted, and
// aboutToQuit ends them as it ends the queues: it raises each piece's stop flag (a long download
// hands it to its requests as their cancel, and so do the store's gateway calls, the crash report
// and the reachability lookup, so that no server or resolver that never answers holds the quit),
// drops the answers still to come and waits, serving the main thread meanwhile; work started while
// it waits is stopped from its start. Many pieces that must not all run at once (the windows'
// picture copies and thumbnails, as many workers as the processors other programs leave free; the
// upload copies, a worker per core; the media browser's
// thumbnails, two at a time) go to a pool of the same helper
// (dw::newBackgroundPool(width)), whose waiting pieces the quit drops before it waits for the
// running ones. Threads that one object owns and joins stay apart (the carousel's texture loader,
// the barcode decoder, the upload-record writer).

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

class QThreadPool;

namespace dw {

using BackgroundStopFlag = std::shared_ptr<std::atomic<bool>>;

// Runs `work` on a thread of its own, then `done` (when given) on the main thread unless `context`
// is gone by then. `stop`, when given, is raised when the application quits while `work` runs.
void runInBackground(QPointer<const QObject> context, std::function<void()> work, std::function<void()> done,
                     BackgroundStopFlag stop = {});
// Work whose end nobody waits for (a report sent, a transaction cancelled).
void runInBackground(std::function<void()> work, BackgroundStopFlag stop = {});

// A pool of `width` threads for many pieces that must not all run at once (thumbnails decoded two
// at a time): they wait in its queue. It ends with the application like the rest of the background
// work: aboutToQuit drops the pieces still waiting and waits for those running, serving the main
// thread meanwhile. Made on the main thread, once per use (a function-local static); it lives
// until the process ends.
QThreadPool* newBackgroundPool(int width);
// Queues `work` on the pool, guarded as runInBackground's work is: a pool's thread that lets an
// exception out ends the process.
void startInBackgroundPool(QThreadPool& pool, std::function<void()> work);

// Lets the calling thread give way to the process's other threads when they compete for the
// processor: its niceness rises by `steps` (at most once per thread; later calls change nothing).
// For long work whose results come one by one while a window waits for the main thread and the
// web engine (the pictures' copies): on a busy machine the window comes first.
void yieldToForegroundWork(int steps);

// The processor seconds (user and system) so far of the process `root` and of every process below
// it (the children each of its threads started, theirs, ...), by process ID, from /proc. A process
// that ended is missing.
std::map<qint64, double> processTreeSeconds(qint64 root);

// The processor time of the machine and of this process at one moment, for
// workersBesideOtherPrograms(): the machine's busy time from /proc/stat, that of the process (from
// getrusage) and of the processes it started (the web engine's, from /proc), and a monotonic
// clock. Invalid where /proc/stat cannot be read.
struct ProcessorTimes
{
    double machineBusySeconds = -1;
    double processSeconds = 0;
    double wallSeconds = 0;

    bool isValid() const { return machineBusySeconds >= 0; }
    static ProcessorTimes now();
};

// How long processor-bound work of this process (the pictures' copies) shares the machine.
struct WorkerShare
{
    // How many threads it may keep busy.
    int workers = 1;
    // Whether they give way to the window's threads (yieldToForegroundWork()).
    bool givesWay = true;
};
// The share of `processors`, judged by what the machine did between `from` and `to`. Where other
// programs left at least half of them free: as many workers as they left free less one for the
// main thread and the web engine (at least 2), giving way to the window's threads; more would only
// take turns with the other programs and with the window. Where they left fewer (more busy threads
// than processors), half of them (at least 2) at the window's priority: the scheduler then shares
// the processors among threads or sessions, and fewer or lowered workers got a fraction of each
// busy program's share while the window waited for its pictures. All of them, giving way, where the
// interval is too short to judge (under a tenth of a second) or a reading is invalid.
WorkerShare workersBesideOtherPrograms(int processors, const ProcessorTimes& from, const ProcessorTimes& to);
// The same over the time since the previous call (the first call: since the process started) and
// QThread::idealThreadCount() processors.
WorkerShare workersBesideOtherPrograms();

// Runs `work` on the calling thread and answers whether it returned; what it threw instead is
// written to the console as "<where>: <what>". For the body of a thread of our own.
bool runCatching(const char* where, const std::function<void()>& work);

} // namespace dw
