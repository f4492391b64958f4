/*
 * Runs the whole update cycle on one shared updater: it fetches the release list through
 * QMReleaseController, picks a release with examineRelease, checks its signature, downloads it on
 * a background thread while hashing it, unpacks it with QMUpdateArchive and moves the new program
 * over the installed one, then quits while a detached shell script waits and starts the new
 * program. The steps hand over through members: m_newestRelease names the chosen release,
 * m_downloadPath and m_unpackFolder hold the files, and m_pendingInstallation holds an update
 * waiting for quit or relaunch. m_updateInProgress is set when a check starts and cleared only by
 * endCheck, which abandonUpdate also calls on every failure path. A silent check with background
 * downloading runs without windows and installs at quit or after asking to relaunch; any other
 * check shows the update panel and a status window. QMUpdaterForTesting writes private members
 * directly to replace the path, key, system version, relaunch and quit.
 */
#include "updater/QMUpdater.h"

#include "updater/QMUpdaterForTesting.h"

#include "DWKit/NSBundle+DWExtensions.h"
#include "DWKit/NSFileManager+DWSecurityExtensions.h"
#include "DWKit/NSString+DWExtensions.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/Clock.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/network/HttpClient.h"
#include "updater/DWReadOnlyInstallation.h"
#include "updater/DWUpdaterPreferencesManager.h"
#include "updater/QMInstalledFiles.h"
#include "updater/QMReleaseController.h"
#include "updater/QMReleaseSignature.h"
#include "updater/QMUpdateAlertController.h"
#include "updater/QMUpdateArchive.h"
#include "updater/QMUpdateStatusController.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <exception>
#include <gnu/libc-version.h>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

// Minimum age in seconds of the last check before checkForUpdate looks again at launch.
constexpr qint64 kLaunchCheckInterval = 43200; // 12 hours

// Shared by the refusal in decideOnReleases and by a digest or signature failure in
// downloadDidFinish; it goes through localized, so the text itself is the translation key.
constexpr const char* kUnverifiedMessage =
    "The update could not be verified: it does not carry a valid signature of the program's makers. "
    "Nothing was installed.";

// Every user-visible string here is looked up under the "QMUpdater" context.
QString localized(const char* text)
{
    return dw::localized(text, "QMUpdater");
}

// Written on the background thread and read by the completion handler; both lambdas hold the same
// object through a shared_ptr, so it outlives the download lambda.
struct DownloadFailure
{
    // Empty means the download succeeded; downloadDidFinish branches on it alone.
    QString error;
    bool unverified = false; // the download is not what the release key signed
    QString problem;         // for the user: a bound or a refused certificate stopped the download
};

// A release may be large and the seller's link slow: the download may take its time as long as it
// keeps the minimum rate, but not for ever.
constexpr int kDownloadTotalTimeoutSeconds = 2 * 60 * 60;

// Decided by the name alone, case-insensitively: an AppImage is one file that is made executable
// and moved whole, anything else is unpacked as an archive.
bool isAppImage(const QString& path)
{
    return path.endsWith(QStringLiteral(".AppImage"), Qt::CaseInsensitive);
}

// The first folder named `name` below `root`, shallowest first, in name order at each depth.
QString findProgramFolder(const QString& root, const QString& name)
{
    // Breadth-first: `level` holds the folders of one depth, and at most eight depths below root
    // are searched. Example: with root holding x/ and y/App, depth 0 finds no "App" and queues x
    // and y, depth 1 returns y/App.
    QStringList level{root};
    for (int depth = 0; depth < 8 && !level.isEmpty(); ++depth) {
        QStringList next;
        for (const QString& folder : level) {
            const QFileInfoList entries = QDir(folder).entryInfoList(
                QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
            for (const QFileInfo& entry : entries) {
                // The first match returns, so a shallower folder always wins over a deeper one,
                // and within a depth the earlier one in list order.
                if (entry.fileName() == name)
                    return entry.filePath();
                next.append(entry.filePath());
            }
        }
        level = next;
    }
    // Nothing within eight levels; prepareInstallation then falls back to the unpack folder joined
    // with the name.
    return QString();
}

// Waits up to 3000 × 0.2 s for the old process ($1) to end, then starts the program ($2) when it
// has, and removes the temporary folder ($3) in any case. Everything arrives as arguments.
const QString kRelaunchScript = QStringLiteral("i=0\n"
                                               "while [ \"$i\" -lt 3000 ] && kill -0 \"$1\" 2>/dev/null; do\n"
                                               "    sleep .2\n"
                                               "    i=$((i + 1))\n"
                                               "done\n"
                                               "if ! kill -0 \"$1\" 2>/dev/null; then\n"
                                               "    \"$2\" >/dev/null 2>&1 &\n"
                                               "fi\n"
                                               "if [ -n \"$3\" ]; then rm -rf -- \"$3\"; fi\n");

// Fetches the update into `path` through `request`, its digest taken into `hash` on the way. Returns
// why the download failed, or empty; `problem` names a cause worth telling the seller (anything but
// a plain transport failure).
QString downloadInto(const QString& path, const QUrl& url, dw::HttpRequest& request, QCryptographicHash& hash,
                     QString& problem)
{
    // The download goes straight into the private folder, its digest taken on the way.
    QFile file(path);
    // Counts every piece handed over, so a 200 answer with no body can be told apart below.
    qint64 received = 0;
    // A failed write or flush outranks any network error in the reason returned.
    bool writeFailed = false;
    // The client stops the body at the request's cap, before a piece past it reaches the file.
    request.bodyReceiver = [&](QByteArrayView piece) {
        received += piece.size();
        // A short write returns false, which stops the body; the caller then deletes the file
        // because the error is set.
        if (file.write(piece.data(), piece.size()) != piece.size()) {
            writeFailed = true;
            return false;
        }
        // The digest takes only pieces the file took in full, so on success it describes exactly
        // the file's bytes.
        hash.addData(piece);
        return true;
    };
    QString error;
    // Truncate: the download folder is reused within a run, so a file of the same name from an
    // earlier attempt must not leave its tail behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("cannot write %1").arg(path);
    } else {
        const dw::HttpResponse response = QMReleaseController::sendToAllowedURL(url, request);
        // Any failure that is not a transport one, or a transport one with a refused certificate,
        // puts its text in `problem` for the alert; a plain transport failure stays out of it.
        if (!response.ok() && (response.failure != dw::HttpResponse::Failure::Transport || response.certificateRefused))
            problem = response.errorText;
        // Flushing before close catches a write error on the last buffered bytes instead of losing
        // it in close.
        if (!file.flush())
            writeFailed = true;
        file.close();
        // The first reason that holds wins, in this order: write failure, failed response, status
        // other than 200, empty body.
        if (writeFailed)
            error = QStringLiteral("cannot write %1").arg(path);
        else if (!response.ok())
            error = response.errorText;
        else if (response.status != 200)
            error = QStringLiteral("the server answered %1").arg(response.status);
        else if (received == 0)
            error = QStringLiteral("the download is empty");
    }
    // The receiver holds this function's locals: it must not outlive them in the caller's request.
    request.bodyReceiver = {};
    // Empty means the file holds the whole body; the caller still compares its digest and
    // signature.
    return error;
}

} // namespace

// The system version is read once here and used for every later comparison; the key can be
// replaced only through QMUpdaterForTesting.
QMUpdater::QMUpdater(QObject* parent)
    : QObject(parent), m_systemVersion(runningSystemVersion()),
      m_trustedPublicKey(QMReleaseSignature::releasePublicKey())
{}

QMUpdater::~QMUpdater()
{
    // Raising the shared flag lets a running download stop; the download holds its own copy of the
    // shared_ptr, so the flag stays valid after the updater is gone.
    if (m_cancelDownload)
        m_cancelDownload->store(true);
    // The alert window deletes itself on close and is nulled when it answers, so only one still
    // open is deleted here.
    delete m_statusController;
    delete m_alertController;
}

QMUpdater& QMUpdater::sharedUpdater()
{
    // Constructed on first call, with thread-safe initialisation as C++ guarantees for
    // function-local statics; destroyed at program exit.
    static QMUpdater updater;
    return updater;
}

QString QMUpdater::runningSystemVersion()
{
    // The glibc version stands as the system version for minSystemVersion tests and for the
    // SYS_VERSION parameter.
    return QString::fromLatin1(gnu_get_libc_version());
}

// Next skips a candidate, Stop ends the search with no offer, Offer picks this one. The order of
// tests matters: a versionless release is skipped, a skipped version stops a silent check before
// the system requirement is looked at, a release needing a newer system is skipped so a later
// candidate may still fit, and the first one not newer than the installed build ends the search.
QMUpdater::Step QMUpdater::examineRelease(const QMRelease& candidate, const QMRelease& current,
                                          const QString& systemVersion, const QString& skippedVersion, bool verbose)
{
    if (candidate.versionString.isEmpty())
        return Step::Next;
    // An asked-for check ignores the skipped version, so a release skipped earlier can still be
    // offered on request.
    if (!verbose && candidate.versionString == skippedVersion)
        return Step::Stop;
    if (!candidate.minSystemVersion.isEmpty() &&
        QMRelease::compareVersions(systemVersion, candidate.minSystemVersion) < 0)
        return Step::Next;
    if (!candidate.isNewerBuildThan(current))
        return Step::Stop;
    return Step::Offer;
}

// Builds the query by plain concatenation, each pair ending in '&', then percent-escapes the whole
// text once. Example: base B with display name App gives
// "B?APPLICATION=App&APP_LANGUAGE=English&GZIP=1&" before escaping, plus SYS_VERSION and
// APP_VERSION when the preference allows.
QUrl QMUpdater::urlByAddingParameters(const QString& base)
{
    const QString name = dw::bundleDisplayName();
    const QString language = QStringLiteral("English");
    QString text = base + u'?';
    if (!name.isEmpty())
        text += QStringLiteral("APPLICATION=%1&").arg(name);
    if (!language.isEmpty())
        text += QStringLiteral("APP_LANGUAGE=%1&").arg(language);
    text += QStringLiteral("GZIP=1&");
    if (DWUpdaterPreferencesManager::shouldIncludeSystemInformationForUpdates()) {
        if (const QString system = runningSystemVersion(); !system.isEmpty())
            text += QStringLiteral("SYS_VERSION=%1&").arg(system);
        if (const QString version = dw::versionInfo(); !version.isEmpty())
            text += QStringLiteral("APP_VERSION=%1&").arg(version);
    }
    return QUrl::fromEncoded(dw::stringByAddingURLPercentEscapes(text).toUtf8());
}

// Order of choice: a path set through QMUpdaterForTesting, then the APPIMAGE variable that the
// AppImage runtime sets, then the program folder.
QString QMUpdater::installedProgramPath() const
{
    if (!m_installedProgramPath.isEmpty())
        return m_installedProgramPath;
    if (QString appImage = qEnvironmentVariable("APPIMAGE"); !appImage.isEmpty())
        return appImage;
    return dw::paths::programFolder();
}

QString QMUpdater::installationProblem() const
{
    const QString installed = installedProgramPath();
    // An AppImage is replaced as one file, so it only has to be a regular file; a folder is left
    // to QMInstalledFiles, whose non-empty answer is the reason.
    if (isAppImage(installed))
        return QFileInfo(installed).isFile() ? QString() : QStringLiteral("%1 is no file").arg(installed);
    return QMInstalledFiles::reasonNotToReplace(installed);
}

// True means the update was already abandoned and m_newestRelease reset, so every caller must
// return at once.
bool QMUpdater::refuseForeignInstallation()
{
    const QString problem = installationProblem();
    if (problem.isEmpty())
        return false;
    // The console line is written even in a silent check, where the alert below shows nothing.
    dw::consoleWrite(QStringLiteral("ERROR the update does not replace the installed program: %1").arg(problem));
    showUpdateErrorAlertWithInfo(
        localized("The folder of the installed program holds files that were not installed with it, so the update "
                  "leaves it as it is. Please install the new version yourself."));
    abandonUpdate();
    return true;
}

// Automatic only for a silent check with background downloading on; showUpdatePanel sets
// m_verbose, so an update offered in the panel never turns automatic.
bool QMUpdater::isAutomaticallyUpdating() const
{
    return DWUpdaterPreferencesManager::updaterDownloadInBackground() && !m_verbose;
}

void QMUpdater::checkForUpdate()
{
    const QDateTime last = DWUpdaterPreferencesManager::lastVersionCheckDate();
    if (last.isValid()) {
        // A date in the future (a clock set back) must not stop checks for good.
        const qint64 age = last.secsTo(dw::now());
        // Example: a check three hours ago gives age 10800, below 43200, so nothing happens; a
        // date an hour ahead gives age -3600 and the check goes on.
        if (age >= 0 && age < kLaunchCheckInterval)
            return;
    }
    // With no stored choice the question is asked once and the answer kept; button 0 is "Yes".
    if (!DWUpdaterPreferencesManager::checkForUpdates().has_value()) {
        dw::AlertRequest alert;
        alert.style = dw::AlertRequest::Style::Informational;
        alert.messageText = localized("Check for new versions on launch?");
        alert.informativeText =
            localized("Would you like %1 to check for new versions on launch?").arg(dw::bundleDisplayName());
        alert.buttons = {localized("Yes"), localized("No")};
        DWUpdaterPreferencesManager::setCheckForUpdates(dw::alertPresenter().runModal(alert).buttonIndex == 0);
    }
    // An unset preference counts as no.
    if (DWUpdaterPreferencesManager::checkForUpdates().value_or(false)) {
        // The date is stored before the check runs, so a failed check also waits a full interval
        // before the next launch check.
        DWUpdaterPreferencesManager::setLastVersionCheckDate(dw::now());
        checkForUpdatesInBackground();
    }
}

void QMUpdater::checkForUpdatesAndNotify(bool verbose)
{
    // While an update runs, a silent request is dropped; an asked-for one beeps and raises
    // whichever window of the running update is visible, or says one is running.
    if (m_updateInProgress) {
        if (!verbose)
            return;
        QApplication::beep();
        if (m_statusController && m_statusController->isVisible()) {
            m_statusController->raise();
            m_statusController->activateWindow();
        } else if (m_alertController && m_alertController->isVisible()) {
            m_alertController->raise();
            m_alertController->activateWindow();
        } else {
            showUpdateErrorAlertWithInfo(localized("An update is already running."));
        }
        return;
    }
    // Fixed for the whole update: it decides whether errors are shown and whether the update runs
    // automatically.
    m_verbose = verbose;
    m_updateInProgress = true;
    // Deleting the previous controller also drops its connections, so only the new one's signals
    // reach the slots below.
    delete m_releaseController;
    m_releaseController = new QMReleaseController(this);
    connect(m_releaseController, &QMReleaseController::didFinishLoading, this,
            &QMUpdater::releaseControllerDidFinishLoading);
    connect(m_releaseController, &QMReleaseController::didFailToLoad, this, &QMUpdater::releaseControllerDidFailToLoad);
    m_releaseController->fetchReleasesFromURL(urlByAddingParameters(DWUpdaterPreferencesManager::updateURL()));
}

void QMUpdater::releaseControllerDidFailToLoad()
{
    const QString problem = m_releaseController ? m_releaseController->lastProblem() : QString();
    const QString message =
        localized("An error occurred while downloading the update information. Please try again later.");
    // The controller's detail, when it has one, follows the general text after a blank line.
    showUpdateErrorAlertWithInfo(problem.isEmpty() ? message : message + QStringLiteral("\n\n") + problem);
    // Ends the check without touching a release or a status window, as none was chosen yet.
    endCheck();
}

void QMUpdater::releaseControllerDidFinishLoading()
{
    // Whatever goes wrong in the decision ends the check: the updater must not stay "in progress".
    try {
        // Only std::exception is caught here.
        decideOnReleases();
    } catch (const std::exception& exception) {
        dw::consoleWrite(QStringLiteral("ERROR: caught exception -- %1").arg(QString::fromLocal8Bit(exception.what())));
        showUpdateErrorAlertWithInfo(
            localized("An error occurred while downloading the update information. Please try again later."));
        abandonUpdate();
    }
}

void QMUpdater::decideOnReleases()
{
    QMRelease current = QMRelease::mainBundleRelease();
    current.minSystemVersion = m_systemVersion;
    const QString skipped = DWUpdaterPreferencesManager::updaterSkippedReleaseVersion();
    const QList<QMRelease> candidates =
        m_releaseController ? m_releaseController->sortedReleases() : QList<QMRelease>();
    for (const QMRelease& candidate : candidates) {
        // Set for each candidate looked at, so after a loop with no offer it holds the last one
        // examined; showUpdatePanel and beginDownload read it.
        m_newestRelease = candidate;
        const Step step = examineRelease(candidate, current, m_systemVersion, skipped, m_verbose);
        // A versionless release is only logged here; examineRelease has already turned it into
        // Next.
        if (candidate.versionString.isEmpty())
            dw::consoleWrite(QStringLiteral("ERROR could not extract a version string from release %1")
                                 .arg(candidate.description()));
        if (step == Step::Next)
            continue;
        if (step == Step::Stop)
            break;
        // Nothing is offered, let alone downloaded, that the release key has not signed.
        if (QString why;
            !QMReleaseSignature::verifyRelease(candidate.SHA256Sum, candidate.signature, m_trustedPublicKey, &why)) {
            // Refusing the chosen release ends the whole check: no older candidate is tried
            // instead.
            dw::consoleWrite(QStringLiteral("ERROR the release %1 is refused: %2").arg(candidate.description(), why));
            showUpdateErrorAlertWithInfo(localized(kUnverifiedMessage));
            abandonUpdate();
            return;
        }
        // An automatic update goes straight to the download without the panel.
        if (isAutomaticallyUpdating())
            beginDownload();
        else
            showUpdatePanel();
        return;
    }
    // With no offer, only an asked-for check tells the user the version is current.
    if (m_verbose) {
        dw::AlertRequest alert;
        alert.style = dw::AlertRequest::Style::Informational;
        alert.messageText = localized("Your Version of %1 is up to date.").arg(current.applicationName);
        alert.informativeText = localized("%1 is currently the newest version available.").arg(current.title);
        alert.buttons = {localized("OK")};
        dw::alertPresenter().runModal(alert);
    }
    endCheck();
}

void QMUpdater::showUpdatePanel()
{
    delete m_alertController;
    // Dereferences the release decideOnReleases has just set.
    m_alertController = new QMUpdateAlertController(*m_newestRelease);
    // The window deletes itself once closed; updateAlertFinishedWithChoice only forgets the
    // pointer.
    m_alertController->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_alertController, &QMUpdateAlertController::finishedWithChoice, this,
            &QMUpdater::updateAlertFinishedWithChoice);
    // From here the update counts as asked-for: errors show and isAutomaticallyUpdating stays
    // false.
    m_verbose = true;
    m_alertController->show();
}

void QMUpdater::updateAlertFinishedWithChoice(int choice)
{
    // Ignores an answer from an alert other than the current one; a direct call, with no sender,
    // passes.
    if (sender() && sender() != m_alertController)
        return;
    m_alertController = nullptr; // closed, and deleted once control returns to the event loop
    switch (choice) {
    case QMUpdateAlertController::InstallUpdate:
        // Installing or postponing clears any stored skipped version; only SkipThisVersion stores
        // one, which stops later silent checks at that release.
        DWUpdaterPreferencesManager::setUpdaterSkippedReleaseVersion(QString());
        beginDownload();
        break;
    case QMUpdateAlertController::RemindMeLater:
        DWUpdaterPreferencesManager::setUpdaterSkippedReleaseVersion(QString());
        endCheck();
        break;
    case QMUpdateAlertController::SkipThisVersion:
        DWUpdaterPreferencesManager::setUpdaterSkippedReleaseVersion(m_newestRelease->versionString);
        endCheck();
        break;
    // Any other value changes nothing.
    default:
        break;
    }
}

QString QMUpdater::downloadFolder()
{
    // The folder name is chosen once per updater and reused by later downloads in the same run;
    // the random UUID keeps runs apart under the temporary folder.
    if (m_downloadFolder.isEmpty()) {
        const QString temporary = dw::paths::temporaryFolder();
        if (temporary.isEmpty())
            return QString();
        m_downloadFolder = QDir::cleanPath(temporary + QStringLiteral("/DunmerrowDownloads/") +
                                           QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    // mkpath runs on each call, so a folder removed at quit or by the relaunch script is made
    // again.
    if (!QDir().mkpath(m_downloadFolder)) {
        dw::consoleWrite(
            QStringLiteral("ERROR could not create tmp directory for downloads (should be %1)").arg(m_downloadFolder));
        return QString();
    }
    // Owner-only read, write and search, so other accounts cannot read or swap the download before
    // it is checked.
    QFile::setPermissions(m_downloadFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return m_downloadFolder;
}

void QMUpdater::beginDownload()
{
    // Nothing is fetched for an installation the update could not replace.
    if (refuseForeignInstallation())
        return;
    // Only an interactive update shows the status window; its Cancel button calls cancelDownload.
    if (!isAutomaticallyUpdating()) {
        if (!m_statusController)
            m_statusController = new QMUpdateStatusController;
        m_statusController->beginActionWithTitle(localized("Downloading update..."), 0, QString());
        m_statusController->setButtonTitle(
            localized("Cancel"), [this] { cancelDownload(); }, false);
        m_statusController->setButtonEnabled(true);
        m_statusController->show();
    }
    const QUrl url = m_newestRelease->fileURL;
    const QString folder = downloadFolder();
    // A URL the release controller does not allow, or no folder, fails through downloadDidFinish
    // so the usual failure path runs.
    if (!QMReleaseController::isAllowedURL(url) || folder.isEmpty()) {
        downloadDidFinish(QString(), QStringLiteral("refused to download %1").arg(url.toString()), false);
        return;
    }
    // A ".txt" suffix is dropped and a name failing isSafeFileName is replaced. Example: a file
    // named App.AppImage.txt is saved as App.AppImage and then handled as an AppImage by
    // mountDownload.
    QString name = url.fileName();
    if (name.endsWith(QStringLiteral(".txt")))
        name.chop(4);
    if (!dw::paths::isSafeFileName(name))
        name = QStringLiteral("update.tar.gz");
    const QString path = folder + u'/' + name;
    // Copies for the background lambda, which must not read members the main thread can change or
    // destroy.
    const QString digest = m_newestRelease->SHA256Sum;
    const QString signature = m_newestRelease->signature;
    const QByteArray publicKey = m_trustedPublicKey;
    // The download cap is the archive's own total-bytes limit, so the file is never larger than
    // unpack could accept at most.
    constexpr qint64 limit = QMUpdateArchive::Limits().maximumTotalBytes;

    // A new flag for each download; the completion handler compares its own flag with this member,
    // so a cancelled or replaced download reports nothing.
    m_cancelDownload = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancelDownload;
    // guard goes to postToMain and runInBackground; self is tested before each use of the updater.
    const QPointer<const QObject> guard(this);
    QPointer<QMUpdater> self(this);
    auto failure = std::make_shared<DownloadFailure>();
    // The download's cancel is also its stop flag: quitting cuts it short.
    const auto download = [guard, self, cancel, failure, url, path, digest, signature, publicKey] {
        // Progress is posted to the main thread only when the per-mille value changes. Example:
        // total 2000000 and received 1234567 give 617; with an unknown total the value stays 0, so
        // only the first call posts.
        int lastPermille = -1;
        dw::HttpRequest request;
        request.cancel = cancel.get();
        request.remoteName = localized("the update server");
        request.maximumBodyBytes = limit;
        request.totalTimeoutSeconds = kDownloadTotalTimeoutSeconds;
        request.downloadProgress = [&](qint64 received, qint64 total) {
            const int permille = total > 0 ? int(received * 1000 / total) : 0;
            if (permille == lastPermille)
                return;
            lastPermille = permille;
            // Runs on the main thread later; the updater or its status window may be gone by then.
            dw::postToMain(guard, [self, received, total] {
                if (!self || !self->m_statusController)
                    return;
                self->m_statusController->setMaxProgressValue(double(total));
                self->m_statusController->setProgressValue(double(received));
                // The percentage text is shown only when the size is known.
                if (total > 0)
                    self->m_statusController->setStatusText(
                        QString::asprintf("%.2f %% ", double(received) / double(total) * 100.0) +
                        localized("downloaded."));
            });
        };
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QString problem;
        QString error = downloadInto(path, url, request, hash, problem);
        // The digest is taken even after a failure but compared only when there is none.
        const QByteArray sha256 = hash.result();
        bool unverified = false;
        // The file's digest must equal the release's, compared in lowercase hex with the expected
        // one trimmed and lowered; then the signature is checked over the digest of the bytes
        // actually received.
        if (error.isEmpty() && QString::fromLatin1(sha256.toHex()) != digest.trimmed().toLower()) {
            error = QStringLiteral("the download is not the signed one (its digest differs)");
            unverified = true;
        }
        // verifyDigest writes its reason into error.
        if (error.isEmpty() && !QMReleaseSignature::verifyDigest(sha256, signature, publicKey, &error))
            unverified = true;
        // Any failure deletes the file, so nothing refused or partial stays in the download
        // folder.
        if (!error.isEmpty())
            QFile::remove(path);
        *failure = {error, unverified, problem};
    };
    // Whatever ends the download (memory that runs out, a file system that fails) ends it as a
    // failure the updater hears of: an exception would drop the answer and leave the update "in
    // progress" for good.
    const auto downloadOrFail = [download, failure, path] {
        // A false answer from runCatching counts as a failed download, with the file removed and a
        // general reason set.
        if (!dw::runCatching("ERROR the update download failed", download)) {
            QFile::remove(path);
            *failure = {QStringLiteral("the download failed on the way"), false, QString()};
        }
    };
    dw::runInBackground(
        guard, downloadOrFail,
        [self, cancel, path, failure] {
            // A download that was cancelled (and perhaps followed by another) reports nothing.
            if (self && self->m_cancelDownload == cancel)
                self->downloadDidFinish(path, failure->error, failure->unverified, failure->problem);
        },
        cancel);
}

void QMUpdater::downloadDidFinish(const QString& path, const QString& error, bool unverified, const QString& problem)
{
    // The download is over either way, so its flag is dropped.
    m_cancelDownload.reset();
    if (!error.isEmpty()) {
        dw::consoleWrite(QStringLiteral("ERROR download:didFailWithError: %1").arg(error));
        const QString message = localized("An error occurred while downloading the update. Please try again later.");
        // An unverified download gets the fixed refusal text; other failures get the general text
        // with `problem` after a blank line when there is one.
        showUpdateErrorAlertWithInfo(unverified          ? localized(kUnverifiedMessage)
                                     : problem.isEmpty() ? message
                                                         : message + QStringLiteral("\n\n") + problem);
        abandonUpdate();
        return;
    }
    // Kept for unpacking, installation and removal of its folder.
    m_downloadPath = path;
    mountDownload();
}

void QMUpdater::cancelDownload()
{
    // Raising and then dropping the flag makes the completion handler's identity test fail, so the
    // stopped download reports nothing while abandonUpdate ends the check at once.
    if (m_cancelDownload)
        m_cancelDownload->store(true);
    m_cancelDownload.reset();
    abandonUpdate();
}

void QMUpdater::mountDownload()
{
    if (!isAutomaticallyUpdating() && m_statusController) {
        m_statusController->beginActionWithTitle(localized("Unpacking update..."), 0, QString());
        m_statusController->setProgressValue(1);
    }
    // An AppImage is not unpacked: it gets execute permission and goes straight on with no error.
    if (isAppImage(m_downloadPath)) {
        QFile::setPermissions(m_downloadPath, QFile::permissions(m_downloadPath) | QFileDevice::ExeOwner |
                                                  QFileDevice::ExeGroup | QFileDevice::ExeOther);
        mounterDidFinish(QString());
        return;
    }
    // Unpacked beside the download; removed first so entries of an earlier unpack in the same
    // folder do not mix with the new ones.
    m_unpackFolder = QFileInfo(m_downloadPath).absolutePath() + QStringLiteral("/unpacked");
    QDir(m_unpackFolder).removeRecursively();
    const QString archive = m_downloadPath;
    const QString destination = m_unpackFolder;
    const QPointer<const QObject> guard(this);
    QPointer<QMUpdater> self(this);
    auto error = std::make_shared<QString>();
    dw::runInBackground(
        guard,
        [archive, destination, error] {
            // Whatever ends the unpacking (memory that runs out included) ends it as a failure the
            // updater hears of, never as an update left "in progress" for good.
            const bool ran = dw::runCatching("ERROR the update could not be unpacked", [&] {
                // A false result without a reason still counts as a failure.
                if (!QMUpdateArchive::unpack(archive, destination, error.get()) && error->isEmpty())
                    *error = QStringLiteral("cannot unpack");
            });
            if (!ran) {
                // unpack clears the folder on its own refusals; this clears it when an exception
                // ended the unpacking.
                QDir(destination).removeRecursively();
                *error = QStringLiteral("the unpacking failed on the way");
            }
        },
        [self, error] {
            // Reads the reason only after the background work has ended.
            if (self)
                self->mounterDidFinish(*error);
        });
}

void QMUpdater::mounterDidFinish(const QString& error)
{
    // A cancel or abandon during unpacking reset the release, so a late result is ignored.
    if (!m_newestRelease)
        return;
    if (!error.isEmpty()) {
        dw::consoleWrite(QStringLiteral("ERROR could not unpack the update: %1").arg(error));
        showUpdateErrorAlertWithInfo(
            localized("An error occurred while unpacking the update. Please try again later."));
        abandonUpdate();
        return;
    }
    // An automatic update goes on to installAndRestart, which passes on to offerRelaunch.
    if (isAutomaticallyUpdating()) {
        installAndRestart();
        return;
    }
    if (!m_statusController)
        return;
    m_statusController->beginActionWithTitle(localized("Ready to install"), 1, QString());
    m_statusController->setProgressValue(1);
    // The status window's button now installs; pressing it calls installAndRestart.
    m_statusController->setButtonTitle(
        localized("Install and Relaunch"), [this] { installAndRestart(); }, true);
    m_statusController->setButtonEnabled(true);
    // Standard Qt attention request for the window, without raising it.
    QApplication::alert(m_statusController);
}

// Returns the new program: the AppImage itself, or the folder named after bundleName found in the
// unpack folder; an empty answer means the update was already abandoned.
QString QMUpdater::prepareInstallation()
{
    const QString name = dw::bundleName();
    if (name.isEmpty()) {
        dw::consoleWrite(QStringLiteral("ERROR: No CFBundleName found."));
        showUpdateErrorAlertWithInfo(localized("An error occurred while installing. Please try again later."));
        abandonUpdate();
        return QString();
    }
    QString newPath = m_downloadPath;
    if (!isAppImage(m_downloadPath)) {
        newPath = findProgramFolder(m_unpackFolder, name);
        if (newPath.isEmpty())
            newPath = m_unpackFolder + u'/' + name;
    }
    if (!QFileInfo::exists(newPath)) {
        dw::consoleWrite(QStringLiteral("ERROR the update holds no %1 (looked for %2)").arg(name, newPath));
        showUpdateErrorAlertWithInfo(localized("An error occurred while installing. Please try again later."));
        abandonUpdate();
        return QString();
    }
    // The installed folder may have gained files since the download began.
    if (refuseForeignInstallation())
        return QString();
    // The new folder is all the updater's own: the next update may replace it in turn.
    if (!isAppImage(newPath) && !QMInstalledFiles::writeList(newPath)) {
        dw::consoleWrite(QStringLiteral("ERROR cannot list the files of %1").arg(newPath));
        showUpdateErrorAlertWithInfo(localized("An error occurred while installing. Please try again later."));
        abandonUpdate();
        return QString();
    }
    return newPath;
}

void QMUpdater::installAndRestart()
{
    // Nothing is ready to install.
    if (!m_newestRelease || m_downloadPath.isEmpty())
        return;
    // An automatic update asks about relaunching instead of replacing the program at once.
    if (isAutomaticallyUpdating()) {
        offerRelaunch();
        return;
    }
    const QString currentPath = installedProgramPath();
    // Taken before the move so the relaunch script can remove the download folder once this
    // process has ended.
    const QString downloadFolderPath = QFileInfo(m_downloadPath).absolutePath();
    if (m_statusController) {
        m_statusController->beginActionWithTitle(localized("Installing update..."), 0, QString());
        m_statusController->setButtonEnabled(false);
        // Lets the status window repaint before the blocking work below.
        QCoreApplication::processEvents();
    }
    const QString newPath = prepareInstallation();
    if (newPath.isEmpty())
        return;
    // Documents are asked only after preparation and before anything is moved.
    if (!documentsMayClose()) {
        // The seller kept a document open: nothing was replaced, and the update stays ready.
        if (m_statusController) {
            m_statusController->beginActionWithTitle(localized("Ready to install"), 1, QString());
            m_statusController->setProgressValue(1);
            m_statusController->setButtonEnabled(true);
        }
        return;
    }
    if (!dw::movePathWithAuthentication(newPath, currentPath)) {
        showUpdateErrorAlertWithInfo(localized(
            "You do not have permission to write to the application's directory. Are you running off a disk image?"));
        abandonUpdate();
        return;
    }
    // relaunch quits this process.
    relaunch(currentPath, downloadFolderPath);
}

void QMUpdater::offerRelaunch()
{
    const QString newPath = prepareInstallation();
    if (newPath.isEmpty())
        return;
    const QFileInfo installed(installedProgramPath());
    // The installed entry and its parent folder must both be writable, as the move replaces the
    // entry inside that folder.
    if (!installed.isWritable() || !QFileInfo(installed.absolutePath()).isWritable()) {
        // A silent update never asks for the administrator's password.
        dw::consoleWrite(
            QStringLiteral("ERROR the update cannot replace %1 without the administrator").arg(installed.filePath()));
        abandonUpdate();
        return;
    }
    // Ready: the running program stays as it is until the seller relaunches or quits.
    m_pendingInstallation = newPath;
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &QMUpdater::installPendingUpdateAtQuit,
                Qt::UniqueConnection);
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Informational;
    alert.messageText = localized("A new version of %1 is ready to install").arg(dw::bundleDisplayName());
    alert.informativeText =
        localized("%1 has been downloaded and will be installed when you quit %2. Would you like to install it and "
                  "relaunch now?")
            .arg(m_newestRelease->title, dw::bundleDisplayName());
    alert.buttons = {localized("Relaunch Now"), localized("Relaunch Later")};
    // "Relaunch Later", or a document the seller keeps open: installed at quit; this process stays
    // "in progress".
    if (dw::alertPresenter().runModal(alert).buttonIndex != 0 || !documentsMayClose())
        return;
    const QString currentPath = installedProgramPath();
    const QString downloadFolderPath = QFileInfo(m_downloadPath).absolutePath();
    // installPendingUpdate clears the pending path first, so a later quit finds nothing left to
    // install.
    if (!installPendingUpdate())
        return;
    relaunch(currentPath, downloadFolderPath);
}

bool QMUpdater::installPendingUpdate()
{
    // Takes the path and clears the member in one step, so each prepared update is tried at most
    // once.
    const QString newPath = std::exchange(m_pendingInstallation, QString());
    // A prepared path that has vanished fails without abandoning the update.
    if (newPath.isEmpty() || !QFileInfo::exists(newPath))
        return false;
    // Whatever came into the installed folder while the program ran stays where it is.
    if (refuseForeignInstallation())
        return false;
    if (!dw::movePathWithAuthentication(newPath, installedProgramPath())) {
        dw::consoleWrite(QStringLiteral("ERROR could not put the update in place of %1").arg(installedProgramPath()));
        abandonUpdate();
        return false;
    }
    return true;
}

void QMUpdater::installPendingUpdateAtQuit()
{
    // Runs at quit only when an update waits.
    if (m_pendingInstallation.isEmpty())
        return;
    const QString downloadFolderPath = QFileInfo(m_downloadPath).absolutePath();
    // On success the release is dropped and the check ended before the process goes.
    if (installPendingUpdate()) {
        dw::consoleWrite(QStringLiteral("installed the update in %1 for the next start").arg(installedProgramPath()));
        m_newestRelease.reset();
        endCheck();
    }
    // Removed whatever the outcome, since no relaunch script runs to remove it.
    QDir(downloadFolderPath).removeRecursively();
}

bool QMUpdater::documentsMayClose()
{
    // With no review callback set, documents may always close.
    return !m_documentReview || m_documentReview();
}

void QMUpdater::relaunch(const QString& launchPath, const QString& temporaryFolder)
{
    // Only update relaunches, which carry a temporary folder, post the notification; the
    // copy-and-restart of handleStartFromReadOnlyLocation does not.
    if (!temporaryFolder.isEmpty())
        dw::NotificationCenter::defaultCenter().post(QLatin1String(kQMUpdaterWillRestartNotification),
                                                     dw::NotificationObject::of(this));
    // A relauncher set through QMUpdaterForTesting replaces the script.
    const bool started = m_relauncher
                             ? m_relauncher(launchPath, temporaryFolder)
                             : startRelaunchScript(QCoreApplication::applicationPid(), launchPath, temporaryFolder);
    // A relaunch that could not start is only logged; the program still quits.
    if (!started)
        dw::consoleWrite(QStringLiteral("ERROR could not start the relaunch of %1").arg(launchPath));
    if (m_statusController)
        m_statusController->close();
    // A terminator set for tests replaces quitting the event loop.
    if (m_terminator)
        m_terminator();
    else
        QCoreApplication::quit();
}

bool QMUpdater::startRelaunchScript(qint64 pid, const QString& launchPath, const QString& temporaryFolder)
{
    // Launching a folder runs the executable named after bundleName inside it.
    const QString program = QFileInfo(launchPath).isDir() ? QDir(launchPath).filePath(dw::bundleName()) : launchPath;
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    // With sh -c, "sh" becomes $0 and the pid, program and folder become $1, $2 and $3, so the
    // values reach the script as arguments and never as part of its text.
    process.setArguments(
        {QStringLiteral("-c"), kRelaunchScript, QStringLiteral("sh"), QString::number(pid), program, temporaryFolder});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so the script outlives this process and can wait for it to end.
    return process.startDetached();
}

void QMUpdater::abandonUpdate()
{
    m_newestRelease.reset();
    if (m_statusController) {
        m_statusController->close();
        // deleteLater, since abandonUpdate can run from the window's own Cancel button through
        // cancelDownload.
        m_statusController->deleteLater();
        m_statusController = nullptr;
    }
    endCheck();
}

void QMUpdater::endCheck()
{
    // The only place the flag is cleared; updateFinished follows every end, success included.
    m_updateInProgress = false;
    Q_EMIT updateFinished();
}

void QMUpdater::showUpdateErrorAlertWithInfo(const QString& message)
{
    // Silent checks never show error alerts; the console lines carry the detail.
    if (!m_verbose)
        return;
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Warning;
    alert.messageText = localized("Update Error");
    alert.informativeText = message;
    // The alert only tells: its one button closes it and says so.
    alert.buttons = {localized("OK")};
    dw::alertPresenter().runModal(alert);
}

void QMUpdater::handleStartFromReadOnlyLocation()
{
    const QString installed = installedProgramPath();
    // Only an installation found read-only offers the copy.
    if (!dw::isReadOnlyInstallationAtPath(installed))
        return;
    dw::consoleWrite(QStringLiteral("is running from a read-only location"));
    const QString name = dw::bundleDisplayName();
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Informational;
    alert.messageText = localized("Running from a Read-Only Location");
    alert.informativeText =
        localized("You are about to start %1 from a read-only location. If you intend to use it regularly, we "
                  "recommend that you copy the application to the folder %2.")
            .arg(name, m_copyTargetFolder);
    alert.buttons = {localized("Copy and Restart"), localized("Continue")};
    if (dw::alertPresenter().runModal(alert).buttonIndex != 0)
        return;
    // cleanPath drops a trailing '/', so a folder path ending in one still gives its last name for
    // the target.
    const QString target = QDir(m_copyTargetFolder).filePath(QFileInfo(QDir::cleanPath(installed)).fileName());
    dw::consoleWrite(QStringLiteral("will copy myself to %1").arg(target));
    if (dw::copyPathWithAuthentication(installed, target)) {
        dw::consoleWrite(QStringLiteral("will restart at %1").arg(target));
        // An empty temporary folder means no notification and nothing removed after the restart.
        relaunch(target, QString());
        return;
    }
    dw::AlertRequest failure;
    failure.messageText = localized("Update Error");
    failure.informativeText =
        localized("You do not have permission to write to the %1 directory.").arg(m_copyTargetFolder);
    failure.buttons = {localized("Continue")};
    dw::alertPresenter().runModal(failure);
    dw::consoleWrite(QStringLiteral("could not copy myself to %1").arg(target));
}

// The test hooks write private members directly, overriding what the constructor or the
// environment set.
void QMUpdaterForTesting::setInstalledProgramPath(QMUpdater& updater, const QString& path)
{
    updater.m_installedProgramPath = path;
}

void QMUpdaterForTesting::setTrustedPublicKey(QMUpdater& updater, const QByteArray& pem)
{
    updater.m_trustedPublicKey = pem;
}

void QMUpdaterForTesting::setSystemVersion(QMUpdater& updater, const QString& version)
{
    updater.m_systemVersion = version;
}

// Replaces startRelaunchScript in relaunch.
void QMUpdaterForTesting::setRelauncher(QMUpdater& updater, QMUpdater::Relauncher relauncher)
{
    updater.m_relauncher = std::move(relauncher);
}

// Replaces QCoreApplication::quit in relaunch.
void QMUpdaterForTesting::setTerminator(QMUpdater& updater, std::function<void()> terminator)
{
    updater.m_terminator = std::move(terminator);
}

QMUpdateStatusController* QMUpdaterForTesting::statusController(const QMUpdater& updater)
{
    // Null when no status window exists or after abandonUpdate.
    return updater.m_statusController;
}
