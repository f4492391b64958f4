#pragma once
// Makes what the windows show of a listing's pictures, the preview copies and the thumbnails, on
// workers of its own, so that no window decodes a picture on the main thread. One job per picture
// makes both from one decode: the preview asks for its copy, the pictures list for the thumbnail,
// and a request for a picture whose job is waiting or running joins that job instead of decoding
// the picture again. Thumbnail files already on disk are read rather than made anew.
//
//     QMPictureCopyMaker::shared().request({.source = path, .copySize = QSizeF(400, 300), .title = title},
//                                          this, [this](const QMPictureCopyMaker::Result& made) { show(made); });
//
// A job is known by its picture's path and the file's size and time of change, so a picture
// turned in place gets a job of its own; requests for another copy size make another job. The
// workers are as many as the processors other programs leave free less one, judged afresh when a
// batch begins (dw::workersBesideOtherPrograms), and give way to the windows' threads where they
// compete for the processor (dw::yieldToForegroundWork), unless the machine is loaded with more
// busy threads than processors; on quit the jobs still waiting are dropped (see
// dw::newBackgroundPool). Main thread: requests are made and answered there (a
// worker may make one without a context, see request()).

#include "Operations/QMEbayImageTransformer.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThreadPool;

class QMPictureCopyMaker
{
public:
    // Made on first use, on the main thread; lives as long as the process.
    static QMPictureCopyMaker& shared();

    struct Request
    {
        // The picture file (expanded, cleaned).
        QString source;
        // The preview copy's size (the zero size: the picture unscaled); none: the thumbnail only.
        std::optional<QSizeF> copySize;
        // The listing's title, which names the copy.
        QString title;
        // Where the picture's thumbnail file belongs; null: the thumbnail is kept in memory only,
        // so that nothing is written beside the seller's own picture files.
        QString thumbnailFile;
    };
    struct Result
    {
        // The copy (null when none was asked for or the picture cannot be read).
        QString copyPath;
        // The thumbnail; null when the picture cannot be read.
        QImage thumbnail;
    };

    // Queues the request, or joins a job for the same picture that serves it. `done` (when given)
    // follows on the main thread unless `context` is gone by then (a null context: always). A
    // worker may request too, with a null context: a picture's copy is begun the moment its file is
    // written, and what the windows ask for later joins that job or finds the copy in the cache.
    void request(const Request& request, const QPointer<const QObject>& context,
                 std::function<void(const Result&)> done);
    // Jobs waiting or running.
    int pendingJobs() const;
    // What a job is known by: the picture's path with its file's size and time of change, so that a
    // picture changed in place (turned) is another picture. A stat, nothing read.
    static QString stampOf(const QString& source);

private:
    QMPictureCopyMaker();

    struct Waiter
    {
        QPointer<const QObject> context;
        bool hasContext = false;
        bool wantsCopy = false;
        std::function<void(const Result&)> done;
    };
    struct Job
    {
        QString key;
        Request request;
        bool started = false;
        QList<Waiter> waiters;
    };
    void run(const std::shared_ptr<Job>& job, bool givesWay);

    mutable std::mutex m_mutex;
    // Per picture (path, size and time of its file), the jobs not yet answered.
    QHash<QString, QList<std::shared_ptr<Job>>> m_jobs;
    int m_pending = 0;
    // Workers that lower their priority below the window's, and workers that keep it; each batch
    // of jobs goes to one of them.
    QThreadPool* m_givingWayPool = nullptr;
    QThreadPool* m_evenPool = nullptr;
    QThreadPool* m_batchPool = nullptr;
};
