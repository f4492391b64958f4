#include "Operations/QMPicturePreparationPool.h"

#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/MainThread.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <utility>

struct QMPicturePreparationPool::Item
{
    enum class Phase {
        Queued,   // waiting in the queue
        Assigned, // handed to a worker that has not begun it
        Running,  // being made, by a worker or by the taker
        Done,     // made, waiting to be taken
        Taken,
        Discarded,
    };
    Phase phase = Phase::Queued;
    bool discardWhenDone = false;
    std::function<Prepared()> make;
    Prepared made;
};

struct QMPicturePreparationPool::State : std::enable_shared_from_this<QMPicturePreparationPool::State>
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Item>> queue;
    QThreadPool* pool = nullptr;
    int width = 1;
    int maximumReady = 1;
    // Items handed to workers (assigned or running), and items made and not yet taken.
    int running = 0;
    int ready = 0;

    // Hands queued items to workers while a worker is free and the copies made ahead stay within
    // their bound. With the lock held.
    void pump()
    {
        while (running < width && ready + running < maximumReady && !queue.empty()) {
            const std::shared_ptr<Item> item = queue.front();
            queue.pop_front();
            if (item->phase != Item::Phase::Queued)
                continue; // taken over by its upload, or discarded
            item->phase = Item::Phase::Assigned;
            ++running;
            dw::startInBackgroundPool(*pool, [self = shared_from_this(), item] { self->work(item); });
        }
    }

    void work(const std::shared_ptr<Item>& item)
    {
        std::function<Prepared()> make;
        {
            std::lock_guard lock(mutex);
            if (item->phase != Item::Phase::Assigned) {
                // Its upload came first and makes it itself.
                --running;
                pump();
                return;
            }
            item->phase = Item::Phase::Running;
            make = std::move(item->make);
        }
        Prepared prepared = made(make);
        QString unwanted;
        {
            std::lock_guard lock(mutex);
            --running;
            if (item->discardWhenDone) {
                item->phase = Item::Phase::Discarded;
                unwanted = prepared.copyPath;
            } else {
                item->made = std::move(prepared);
                item->phase = Item::Phase::Done;
                ++ready;
            }
            pump();
        }
        changed.notify_all();
        // An upload waiting for this copy (or, the pool now held back by its bound, for one in
        // line that it will make itself) can start.
        DWNSOperationQueue::operationStateChanged();
        if (!unwanted.isEmpty())
            QFile::remove(unwanted);
    }

    static Prepared made(const std::function<Prepared()>& make)
    {
        Prepared prepared;
        if (make)
            (void)dw::runCatching("A picture could not be prepared for upload", [&] { prepared = make(); });
        return prepared;
    }
};

QMPicturePreparationPool& QMPicturePreparationPool::shared()
{
    static QMPicturePreparationPool* pool = [] {
        dw::assertMainThread();
        const int cores = std::max(1, QThread::idealThreadCount());
        return new QMPicturePreparationPool(dw::newBackgroundPool(cores), cores, 4 * cores);
    }();
    return *pool;
}

QMPicturePreparationPool::QMPicturePreparationPool(QThreadPool* pool, int width, int maximumReady)
    : m_state(std::make_shared<State>())
{
    m_state->pool = pool;
    m_state->width = std::max(1, width);
    m_state->maximumReady = std::max(m_state->width, maximumReady);
}

QMPicturePreparationPool::~QMPicturePreparationPool() = default;

std::shared_ptr<QMPicturePreparationPool::Copy> QMPicturePreparationPool::prepare(std::function<Prepared()> make)
{
    auto item = std::make_shared<Item>();
    item->make = std::move(make);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(item);
        m_state->pump();
    }
    return std::make_shared<Copy>(m_state, std::move(item));
}

int QMPicturePreparationPool::readyCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->ready;
}

int QMPicturePreparationPool::runningCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

QMPicturePreparationPool::Copy::Copy(std::shared_ptr<State> state, std::shared_ptr<Item> item)
    : m_state(std::move(state)), m_item(std::move(item))
{}

QMPicturePreparationPool::Copy::~Copy()
{
    discard();
}

QMPicturePreparationPool::Prepared QMPicturePreparationPool::Copy::take()
{
    using Phase = Item::Phase;
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return m_item->phase != Phase::Running; });
    switch (m_item->phase) {
    case Phase::Queued:
    case Phase::Assigned: {
        // No worker has begun it: made here rather than waited for.
        m_item->phase = Phase::Running;
        const std::function<Prepared()> make = std::move(m_item->make);
        lock.unlock();
        Prepared prepared = State::made(make);
        lock.lock();
        m_item->phase = Phase::Taken;
        return prepared;
    }
    case Phase::Done:
        m_item->phase = Phase::Taken;
        --m_state->ready;
        m_state->pump();
        return std::exchange(m_item->made, Prepared());
    case Phase::Running:
    case Phase::Taken:
    case Phase::Discarded:
        break;
    }
    return {};
}

bool QMPicturePreparationPool::Copy::inTheMaking() const
{
    using Phase = Item::Phase;
    std::lock_guard lock(m_state->mutex);
    switch (m_item->phase) {
    case Phase::Assigned:
    case Phase::Running:
        return true;
    case Phase::Queued:
        // After pump(), an item stays in line only while every worker is busy or the copies made
        // ahead fill the bound; in the second case nothing frees a worker for it until an upload
        // takes a copy, so its upload makes it.
        return m_state->ready + m_state->running < m_state->maximumReady;
    case Phase::Done:
    case Phase::Taken:
    case Phase::Discarded:
        break;
    }
    return false;
}

void QMPicturePreparationPool::Copy::discard()
{
    using Phase = Item::Phase;
    QString unwanted;
    {
        std::lock_guard lock(m_state->mutex);
        switch (m_item->phase) {
        case Phase::Queued:
        case Phase::Assigned:
            m_item->phase = Phase::Discarded;
            m_item->make = nullptr;
            break;
        case Phase::Running:
            m_item->discardWhenDone = true;
            break;
        case Phase::Done:
            m_item->phase = Phase::Discarded;
            unwanted = std::exchange(m_item->made, Prepared()).copyPath;
            --m_state->ready;
            m_state->pump();
            break;
        case Phase::Taken:
        case Phase::Discarded:
            break;
        }
    }
    if (!unwanted.isEmpty())
        QFile::remove(unwanted);
}
