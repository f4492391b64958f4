#pragma once
// Fetches the update feed on a thread of its own and keeps the releases it names.
//
// fetchReleasesFromURL() returns at once; didFinishLoading() (at least one release) or
// didFailToLoad() (nothing reachable, an empty or unreadable reply, no release, anything that went
// wrong on the way) follows on the main thread, and never once the controller is gone. The feed may come plain or gzip-compressed. Only
// https addresses are fetched (plain http on the loopback interface too, for local servers). Each
// fetch adds a "getQuillmartVersion" entry to the activity log. Main thread.
//
//     auto* controller = new QMReleaseController(this);
//     connect(controller, &QMReleaseController::didFinishLoading, this, &Updater::decide);
//     controller->fetchReleasesFromURL(feedURL);

#include "platform/network/HttpClient.h"
#include "updater/QMRelease.h"

#include <QList>
#include <QObject>
#include <QUrl>

class QMReleaseController : public QObject
{
    Q_OBJECT
public:
    explicit QMReleaseController(QObject* parent = nullptr);

    void fetchReleasesFromURL(const QUrl& url);
    QList<QMRelease> releases() const { return m_releases; }
    // Highest build first; without beta permission only the releases that are no betas.
    QList<QMRelease> sortedReleases() const;
    std::optional<QMRelease> newestRelease() const;
    // True when the running version is itself a test version ("a", "b" or "pre" in its version text).
    static bool shouldCheckForBetaReleases(const QString& runningVersion);

    // Why the last fetch failed, in words for the user, when a bound stopped it, the server's
    // certificate was refused or the feed would not unpack; empty otherwise.
    const QString& lastProblem() const { return m_lastProblem; }

    // The feed is a list of releases with their notes: a few hundred kilobytes at most, compressed
    // or not. Far larger answers are no feed and are not read.
    static constexpr qint64 kMaximumFeedBytes = qint64(4) << 20;
    static constexpr qint64 kMaximumInflatedFeedBytes = qint64(32) << 20;
    // The request of a feed fetch: the update server's bounds (its download has its own).
    static dw::HttpRequest feedRequest();

    // True for https addresses, and for http ones on the loopback interface.
    static bool isAllowedURL(const QUrl& url);
    // Sends the request to `url`, following up to 5 redirects itself so that every address on the
    // way must pass isAllowedURL(); a refused address is a failed response. The request's total
    // limit covers all of them together, as it would one exchange. Blocks; any thread.
    static dw::HttpResponse sendToAllowedURL(const QUrl& url, dw::HttpRequest request);

Q_SIGNALS:
    void didFinishLoading();
    void didFailToLoad();

private:
    friend class QMReleaseControllerForTesting;
    QList<QMRelease> m_releases;
    QString m_runningVersion;
    QString m_lastProblem;
};
