#include "Operations/QMPictureCopyMaker.h"

#include "platform/core/BackgroundWork.h"
#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace {

// How far the workers give way to the windows: a third of a window thread's share of a core
// where both compete. Not on a machine loaded with other programs: there it is a third of every
// busy program's share too (see dw::workersBesideOtherPrograms).
constexpr int kWorkerNiceness = 5;

} // namespace

QMPictureCopyMaker& QMPictureCopyMaker::shared()
{
    static QMPictureCopyMaker* maker = new QMPictureCopyMaker;
    return *maker;
}

QMPictureCopyMaker::QMPictureCopyMaker()
{
    dw::assertMainThread();
    // Decoding is all these workers do, and a window waits for every picture it shows.
    m_givingWayPool = dw::newBackgroundPool(std::max(2, QThread::idealThreadCount()));
    m_evenPool = dw::newBackgroundPool(std::max(2, QThread::idealThreadCount()));
}

QString QMPictureCopyMaker::stampOf(const QString& source)
{
    const QFileInfo file(source);
    return source + u'\n' + QString::number(file.size()) + u'\n' +
           QString::number(file.lastModified().toMSecsSinceEpoch());
}

void QMPictureCopyMaker::request(const Request& request, const QPointer<const QObject>& context,
                                 std::function<void(const Result&)> done)
{
    // A context is a main-thread object, looked at when the answer comes.
    if (!context.isNull())
        dw::assertMainThread();
    const QString key = stampOf(request.source);
    Waiter waiter{context, !context.isNull(), request.copySize.has_value(), std::move(done)};
    std::shared_ptr<Job> job;
    QThreadPool* pool = nullptr;
    {
        std::lock_guard lock(m_mutex);
        QList<std::shared_ptr<Job>>& jobs = m_jobs[key];
        const auto serves = [&request](const Job& candidate) {
            // Every job makes the thumbnail; a copy only of the size it was asked for.
            return !request.copySize || candidate.request.copySize == request.copySize;
        };
        auto found = std::find_if(jobs.begin(), jobs.end(), [&](const auto& candidate) { return serves(*candidate); });
        if (found == jobs.end() && request.copySize) {
            // A thumbnail job that has not begun makes the copy as well.
            found = std::find_if(jobs.begin(), jobs.end(), [](const auto& candidate) {
                return !candidate->started && !candidate->request.copySize;
            });
            if (found != jobs.end()) {
                (*found)->request.copySize = request.copySize;
                (*found)->request.title = request.title;
            }
        }
        if (found != jobs.end()) {
            if ((*found)->request.thumbnailFile.isEmpty())
                (*found)->request.thumbnailFile = request.thumbnailFile;
            (*found)->waiters << std::move(waiter);
            return;
        }
        job = std::make_shared<Job>();
        job->key = key;
        job->request = request;
        job->waiters << std::move(waiter);
        jobs << job;
        if (m_pending++ == 0) {
            // Each batch (the pictures of a document being opened) gets the workers the machine
            // has room for: beside a few busy programs, more only take turns with them and hold up
            // the window that waits for the pictures. A thread cannot take back a priority it
            // gave up, so the workers that give way to the window are a pool of their own.
            const dw::WorkerShare share = dw::workersBesideOtherPrograms();
            m_batchPool = share.givesWay ? m_givingWayPool : m_evenPool;
            m_batchPool->setMaxThreadCount(share.workers);
        }
        pool = m_batchPool;
    }
    const bool givesWay = pool == m_givingWayPool;
    dw::startInBackgroundPool(*pool, [this, job, givesWay] { run(job, givesWay); });
}

int QMPictureCopyMaker::pendingJobs() const
{
    std::lock_guard lock(m_mutex);
    return m_pending;
}

void QMPictureCopyMaker::run(const std::shared_ptr<Job>& job, bool givesWay)
{
    // Two dozen camera pictures keep every core busy for a while, and the window and its page
    // would wait their turn behind them.
    if (givesWay)
        dw::yieldToForegroundWork(kWorkerNiceness);
    Request request;
    {
        std::lock_guard lock(m_mutex);
        job->started = true;
        request = job->request;
    }
    Result result;
    // Whatever goes wrong, the waiters are answered (with nothing made): a window must not wait
    // for good.
    (void)dw::runCatching("A picture's preview copy failed", [&] {
        const QMEbayImageTransformer::PreviewPictures made =
            QMEbayImageTransformer::sharedInstance()->previewCopyAndThumbnail(request.source, request.copySize,
                                                                              request.title, request.thumbnailFile);
        result.copyPath = made.copyPath;
        result.thumbnail = made.thumbnail;
        // A request that joined while the job ran may want the thumbnail's file as well.
        QString joinedFile;
        {
            std::lock_guard lock(m_mutex);
            joinedFile = job->request.thumbnailFile;
        }
        if (request.thumbnailFile.isEmpty() && !joinedFile.isEmpty() && !made.thumbnail.isNull())
            QMEbayImageTransformer::writeThumbnailFile(made.thumbnail, joinedFile, request.source);
    });
    QList<Waiter> waiters;
    {
        std::lock_guard lock(m_mutex);
        waiters = std::move(job->waiters);
        job->waiters.clear();
        auto found = m_jobs.find(job->key);
        if (found != m_jobs.end()) {
            found->removeOne(job);
            if (found->isEmpty())
                m_jobs.erase(found);
        }
        --m_pending;
    }
    // A process ending without its event loop's orderly end (a test program) has nobody to answer.
    if (!QCoreApplication::instance())
        return;
    dw::postToMain([waiters = std::move(waiters), result = std::move(result)] {
        for (const Waiter& waiter : waiters) {
            if (!waiter.done || (waiter.hasContext && !waiter.context))
                continue;
            if (waiter.wantsCopy) {
                waiter.done(result);
            } else {
                Result thumbnailOnly;
                thumbnailOnly.thumbnail = result.thumbnail;
                waiter.done(thumbnailOnly);
            }
        }
    });
}
