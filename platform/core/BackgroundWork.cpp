#include "platform/core/BackgroundWork.h"

#include "platform/core/BackgroundWorkForTesting.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace dw {

namespace {

struct Piece
{
    std::thread thread;
    BackgroundStopFlag stop;
    bool ended = false;
    bool stopped = false; // the application quit while it ran: its answer is dropped
};

class Registry
{
public:
    // The last resort, for a process that ends without aboutToQuit (a tool, a test): no thread is
    // left running into the destruction of what it uses.
    ~Registry() { stop(); }

    void start(QPointer<const QObject> context, std::function<void()> work, std::function<void()> done,
               BackgroundStopFlag stopFlag)
    {
        reap();
        hookQuit();
        auto piece = std::make_shared<Piece>();
        piece->stop = std::move(stopFlag);
        std::lock_guard lock(m_mutex);
        // Started by what the quit serves while it waits (a timer, a posted call): it is part of the
        // quit, and stopped from its start so that it cannot hold the quit in turn.
        if (m_stopping > 0)
            raise(*piece);
        // Made under the lock, so that the piece's end (which takes it) finds its thread in place.
        piece->thread = std::thread(&Registry::run, this, piece, std::move(context), std::move(work), std::move(done));
        m_pieces.push_back(std::move(piece));
    }

    void wait()
    {
        for (;;) {
            reap();
            std::unique_lock lock(m_mutex);
            if (m_pieces.empty())
                return;
            const auto someEnded = [this] {
                for (const auto& piece : m_pieces) {
                    if (piece->ended)
                        return true;
                }
                return false;
            };
            if (!isMainThread()) {
                m_changed.wait(lock, someEnded);
                continue;
            }
            // A piece may be waiting for the main thread (a blocking call, a log entry handed
            // over): serve it while waiting, or both would wait for ever.
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            lock.lock();
            m_changed.wait_for(lock, std::chrono::milliseconds(2), someEnded);
        }
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_stopping;
            for (const auto& piece : m_pieces) {
                if (!piece->ended)
                    raise(*piece);
            }
        }
        wait();
        std::lock_guard lock(m_mutex);
        --m_stopping;
    }

private:
    // Under the lock.
    static void raise(Piece& piece)
    {
        piece.stopped = true;
        if (piece.stop) {
            piece.stop->store(true);
            piece.stop->notify_all();
        }
    }

    void run(const std::shared_ptr<Piece>& piece, QPointer<const QObject> context, std::function<void()> work,
             std::function<void()> done)
    {
        // Work that threw has no answer to give: its `done` would read what it never finished.
        const bool returned = runCatching("Background work failed", work);
        work = nullptr; // what the work holds goes before the answer is handed over
        bool answer = returned && done != nullptr;
        {
            std::lock_guard lock(m_mutex);
            answer = answer && !piece->stopped;
        }
        if (answer && QCoreApplication::instance())
            postToMain(std::move(context), std::move(done));
        std::lock_guard lock(m_mutex);
        piece->ended = true;
        m_changed.notify_all();
    }

    // Joins the threads of the pieces that have ended; they are leaving, so this is quick.
    void reap()
    {
        std::vector<std::thread> ended;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_pieces.begin(); it != m_pieces.end();) {
                if ((*it)->ended) {
                    ended.push_back(std::move((*it)->thread));
                    it = m_pieces.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& thread : ended)
            thread.join();
    }

    // Each application object gets the quit hook once (tests make one per run, some programs more).
    void hookQuit()
    {
        auto* app = QCoreApplication::instance();
        if (!app)
            return;
        std::lock_guard lock(m_mutex);
        if (m_hooked == app)
            return;
        m_hooked = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { stop(); });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<std::shared_ptr<Piece>> m_pieces;
    QPointer<QCoreApplication> m_hooked;
    int m_stopping = 0; // stop() is waiting
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void runInBackground(QPointer<const QObject> context, std::function<void()> work, std::function<void()> done,
                     BackgroundStopFlag stop)
{
    registry().start(std::move(context), std::move(work), std::move(done), std::move(stop));
}

void runInBackground(std::function<void()> work, BackgroundStopFlag stop)
{
    registry().start(nullptr, std::move(work), nullptr, std::move(stop));
}

QThreadPool* newBackgroundPool(int width)
{
    assertMainThread();
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(width);
    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, pool, [pool] {
            pool->clear();
            while (!pool->waitForDone(2))
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    }
    return pool;
}

void startInBackgroundPool(QThreadPool& pool, std::function<void()> work)
{
    pool.start([work = std::move(work)] { (void)runCatching("Background work failed", work); });
}

void yieldToForegroundWork(int steps)
{
    thread_local bool lowered = false;
    if (std::exchange(lowered, true))
        return;
    // Linux keeps a niceness per thread; the process's other threads keep theirs.
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        (void)::setpriority(PRIO_PROCESS, thread, current + steps);
}

namespace {

// One process's processor seconds (user and system) from /proc/<pid>/stat. The command name is in
// parentheses and may hold spaces: the fields follow the last ')', utime and stime the 12th and
// 13th of them.
std::optional<double> processSecondsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    const qsizetype end = text.lastIndexOf(')');
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (end < 0 || ticks <= 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(ticks);
}

} // namespace

std::map<qint64, double> processTreeSeconds(qint64 root)
{
    std::map<qint64, double> tree;
    std::vector<qint64> pending{root};
    std::set<qint64> visited;
    while (!pending.empty()) {
        const qint64 pid = pending.back();
        pending.pop_back();
        if (!visited.insert(pid).second)
            continue;
        if (const std::optional<double> seconds = processSecondsOf(pid))
            tree[pid] = *seconds;
        // The children each of its threads started.
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task + QStringLiteral("/children")));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& field : children.readAll().split(' ')) {
                bool number = false;
                const qint64 child = field.trimmed().toLongLong(&number);
                if (number)
                    pending.push_back(child);
            }
        }
    }
    return tree;
}

ProcessorTimes ProcessorTimes::now()
{
    ProcessorTimes times;
    times.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const auto seconds = [](const timeval& value) { return double(value.tv_sec) + double(value.tv_usec) / 1e6; };
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) == 0)
        times.processSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // Those that ended and were waited for count with the process, the others as they run.
    if (::getrusage(RUSAGE_CHILDREN, &usage) == 0)
        times.processSeconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    const qint64 self = ::getpid();
    for (const auto& [pid, used] : processTreeSeconds(self)) {
        if (pid != self)
            times.processSeconds += used;
    }
    // "cpu  user nice system idle iowait irq softirq steal ...", in clock ticks.
    std::FILE* stat = std::fopen("/proc/stat", "re");
    if (!stat)
        return times;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    const int read = std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle,
                                 &iowait, &irq, &softirq, &steal);
    std::fclose(stat);
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (read == 8 && ticks > 0)
        times.machineBusySeconds = double(user + nice + system + irq + softirq + steal) / double(ticks);
    return times;
}

WorkerShare workersBesideOtherPrograms(int processors, const ProcessorTimes& from, const ProcessorTimes& to)
{
    processors = std::max(processors, 1);
    const double interval = to.wallSeconds - from.wallSeconds;
    if (!from.isValid() || !to.isValid() || interval < 0.1)
        return {processors, true};
    const double others =
        std::max(0.0, (to.machineBusySeconds - from.machineBusySeconds) - (to.processSeconds - from.processSeconds)) /
        interval;
    const int free = int(std::lround(std::max(0.0, double(processors) - others)));
    const int least = std::min(2, processors);
    if (2 * free >= processors)
        return {std::clamp(free - 1, least, processors), true};
    return {std::max(least, processors / 2), false};
}

namespace {

std::mutex s_timesMutex;
ProcessorTimes& previousTimes()
{
    static ProcessorTimes times;
    return times;
}

// Read as the library loads, so that the first judgement covers the process's start.
void notePreviousTimes()
{
    std::lock_guard lock(s_timesMutex);
    previousTimes() = ProcessorTimes::now();
}
Q_CONSTRUCTOR_FUNCTION(notePreviousTimes)

} // namespace

WorkerShare workersBesideOtherPrograms()
{
    const ProcessorTimes now = ProcessorTimes::now();
    std::lock_guard lock(s_timesMutex);
    const WorkerShare share = workersBesideOtherPrograms(QThread::idealThreadCount(), previousTimes(), now);
    previousTimes() = now;
    return share;
}

bool runCatching(const char* where, const std::function<void()>& work)
{
    QString failure;
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    consoleWrite(QLatin1String(where) + QStringLiteral(": ") + failure);
    return false;
}

void waitForBackgroundWork()
{
    registry().wait();
}

void stopBackgroundWork()
{
    registry().stop();
}

} // namespace dw
