/*
 * Fetches the update feed off the main thread, parses it there, and hands the result back to the
 * controller on the main thread, which then signals success or failure. sendToAllowedURL follows
 * redirects itself so that each address is checked by isAllowedURL, with the request's total limit
 * started once and shared by every hop. fetchReleasesFromURL shares its results between the
 * background lambda and the completion lambda through shared_ptr values, since both outlive the
 * call. The stop flag goes both to runInBackground and to the request as its cancel pointer.
 * sortedReleases and newestRelease read m_releases as the last finished fetch left it, and filter
 * betas by m_runningVersion.
 */
#include "updater/QMReleaseController.h"

#include "updater/QMReleaseControllerForTesting.h"

#include "DWKit/NSBundle+DWExtensions.h"
#include "DWKit/NSData+DWExtensions.h"
#include "DWKit/QMLogEntry.h"
#include "DWKit/QMLogManager.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/Localization.h"
#include "platform/network/HttpClient.h"
#include "updater/QMReleaseParser.h"

#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

// The running version is read once, here; the beta filter in sortedReleases compares against this
// value.
QMReleaseController::QMReleaseController(QObject* parent) : QObject(parent), m_runningVersion(dw::versionString()) {}

bool QMReleaseController::isAllowedURL(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http")
        return false;
    static const QRegularExpression loopbackV4(QStringLiteral("^127(\\.\\d{1,3}){3}$"));
    const QString host = url.host();
    return host == u"localhost" || host == u"::1" || loopbackV4.match(host).hasMatch();
}

dw::HttpResponse QMReleaseController::sendToAllowedURL(const QUrl& url, dw::HttpRequest request)
{
    QUrl current = url;
    // Every address on the way shares the request's one total limit.
    if (!request.totalLimitStart)
        request.totalLimitStart = std::chrono::steady_clock::now();
    // Hops 0 to 5 allow six requests: the first one plus up to five redirects. A sixth redirect
    // answer falls out of the loop as "too many".
    for (int hop = 0; hop <= 5; ++hop) {
        if (!isAllowedURL(current)) {
            dw::HttpResponse refused;
            refused.errorText = QStringLiteral("refused to fetch %1").arg(current.toString());
            return refused;
        }
        request.url = current.toString(QUrl::FullyEncoded);
        // The client must not follow redirects on its own, or the next address would be fetched
        // without passing the check above.
        request.followRedirects = false;
        dw::HttpResponse response = dw::HttpClient().send(request);
        const QByteArray location = response.headerValue("Location");
        // Anything but a 3xx answer carrying a Location is final. That includes a failed response
        // and a 3xx with no Location.
        if (!response.ok() || response.status < 300 || response.status >= 400 || location.isEmpty())
            return response;
        current = current.resolved(QUrl::fromEncoded(location));
    }
    dw::HttpResponse tooMany;
    tooMany.errorText = QStringLiteral("too many redirects from %1").arg(url.toString());
    return tooMany;
}

dw::HttpRequest QMReleaseController::feedRequest()
{
    dw::HttpRequest request;
    request.maximumBodyBytes = kMaximumFeedBytes;
    request.remoteName = dw::localized("the update server");
    return request;
}

void QMReleaseController::fetchReleasesFromURL(const QUrl& url)
{
    // Both pointers turn null when the controller is destroyed; the completion checks self and
    // does nothing then.
    const QPointer<const QObject> guard(this);
    QPointer<QMReleaseController> self(this);
    // The background lambda writes these and the completion on the main thread reads them, so they
    // are shared by pointer rather than copied into each lambda.
    auto parsed = std::make_shared<std::optional<QList<QMRelease>>>();
    auto found = std::make_shared<bool>(false);
    auto problem = std::make_shared<QString>();
    // Quitting cuts the fetch short: no update server, however slow, holds the program's end.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto fetch = [parsed, found, problem, url, stop] {
        const QMLogEntryPtr entry = QMLogEntry::getQuillmartVersionLogEntry();
        QMLogManager::sharedInstance()->addEntryFromThread(entry);
        // Whatever ends the fetch (a bound, a damaged feed, memory that runs out) ends it as a
        // failure that the updater hears of: an exception would drop the answer and leave the
        // update "in progress" for good.
        try {
            QByteArray data;
            dw::HttpRequest request = feedRequest();
            request.cancel = stop.get();
            const dw::HttpResponse response = sendToAllowedURL(url, request);
            // A bound or a refused certificate says what happened; other failures are the usual ones.
            if (!response.ok() &&
                (response.failure != dw::HttpResponse::Failure::Transport || response.certificateRefused))
                *problem = response.errorText;
            // A failed or non-200 answer leaves data empty, so nothing is parsed and found ends
            // false.
            QString inflateError;
            if (response.ok() && response.status == 200) {
                // On an inflate failure value_or leaves data empty, which skips parsing; the error
                // text becomes lastProblem.
                data = dw::inflateGzipWhilePossible(response.body, kMaximumInflatedFeedBytes, &inflateError)
                           .value_or(QByteArray());
                if (!inflateError.isEmpty())
                    *problem = dw::localized("The update information from the update server cannot be read: %1")
                                   .arg(inflateError);
            }
            if (!data.isEmpty()) {
                QMReleaseParser parser(data);
                parser.parse();
                *parsed = parser.parsedReleases();
                // A parser error means the feed was refused and parsedReleases() is empty. Damaged
                // XML without a refusal keeps the releases read before the damage.
                if (!parser.error().isEmpty())
                    *problem = dw::localized("The update information from the update server cannot be read: %1")
                                   .arg(parser.error());
            }
        } catch (const std::exception& exception) {
            // Resetting to nullopt stops the completion from replacing m_releases with a list cut
            // short by the exception.
            parsed->reset();
            dw::consoleWrite(
                QStringLiteral("ERROR: caught exception -- %1").arg(QString::fromLocal8Bit(exception.what())));
        } catch (...) {
            parsed->reset();
            dw::consoleWrite(QStringLiteral("ERROR: caught exception -- unknown exception"));
        }
        *found = *parsed && !(*parsed)->isEmpty();
        // Success needs at least one release. An empty but readable feed is logged and signalled
        // as a failure.
        entry->setState(QLatin1String(*found ? kQMLogEntryStateSuccess : kQMLogEntryStateFailure));
        QMLogManager::sharedInstance()->postEntitiesChangedNotificationFromThread();
    };
    dw::runInBackground(
        guard, fetch,
        [self, parsed, found, problem] {
            if (!self)
                return;
            // Only a fetch that produced a parse result replaces the list. A network failure keeps
            // the earlier releases, but a parsed empty list clears them.
            if (*parsed)
                self->m_releases = **parsed;
            // problem starts empty for each fetch, so a fetch without a problem clears the
            // previous one.
            self->m_lastProblem = *problem;
            if (*found)
                Q_EMIT self->didFinishLoading();
            else
                Q_EMIT self->didFailToLoad();
        },
        stop);
}

bool QMReleaseController::shouldCheckForBetaReleases(const QString& runningVersion)
{
    // Any "a" or "b" anywhere in the text counts, in either case: "2.0b3" and "1.0A" both do,
    // "1.0pre" matches through "pre", and "2.1.4" matches nothing.
    return runningVersion.contains(u'a', Qt::CaseInsensitive) || runningVersion.contains(u'b', Qt::CaseInsensitive) ||
           runningVersion.contains(QStringLiteral("pre"), Qt::CaseInsensitive);
}

QList<QMRelease> QMReleaseController::sortedReleases() const
{
    QList<QMRelease> sorted = m_releases;
    // With isNewerBuildThan as the ordering, the highest build comes first. stable_sort keeps
    // releases with equal builds in feed order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QMRelease& a, const QMRelease& b) { return a.isNewerBuildThan(b); });
    // Betas are removed after sorting, so the remaining releases keep their order.
    if (!shouldCheckForBetaReleases(m_runningVersion))
        sorted.removeIf([](const QMRelease& release) { return release.isBeta; });
    return sorted;
}

std::optional<QMRelease> QMReleaseController::newestRelease() const
{
    const QList<QMRelease> sorted = sortedReleases();
    if (sorted.isEmpty())
        return std::nullopt;
    // The first element is the highest build the beta rule permits.
    return sorted.first();
}

void QMReleaseControllerForTesting::setRunningVersion(QMReleaseController& controller, const QString& version)
{
    controller.m_runningVersion = version;
}
