#pragma once
// The software update: checks the release feed, offers a newer release, downloads it into a
// private folder, unpacks it, replaces the installed program folder (the old one goes to the
// trash) and relaunches once this process has ended.
//
// A release is a tar.gz holding the program folder (a folder named after the program with the
// program inside), or a single AppImage file that replaces the installed one. The updater manages
// only what it installed: the program's own folder (<prefix>/lib/quillmartvodar/, whose list of
// installed files names everything in it; see QMInstalledFiles) or the AppImage file, never a
// folder that holds anything else. A release must name its digest and carry the release key's
// signature of it (QMReleaseSignature): one that does not is refused when the feed is read, before
// anything is downloaded, and a download whose digest is not the signed one replaces nothing; nor
// does a failed or damaged one. Before anything is replaced the open documents are reviewed (the
// question about unsaved changes); a seller who keeps one open leaves the update ready to install.
// Background updates ("updaterDownloadInBackground") download, verify and unpack silently, then ask
// whether to relaunch; the installed program is replaced only when the seller agrees (after the
// documents are reviewed) or when the program quits, never while the seller works with it, since
// the running program still loads its libraries and resources from that folder.
// Checks started by the user ("verbose") report every outcome; launch checks report nothing until
// an offer. Main thread; the fetch, the download and the unpacking run on threads of their own and
// report back to the main thread.
//
//     QMUpdater::sharedUpdater().handleStartFromReadOnlyLocation();   // once while launching
//     QMUpdater::sharedUpdater().checkForUpdate();                    // after launching
//
// Updates: the feed ("updateURL") and the download go over https (plain http only on loopback, for
// the fake server); redirects are followed by the updater itself, each address checked the same
// way. The feed is read with QXmlStreamReader, which loads no external entity. A release is a
// tar.gz holding the program folder (a folder named after CFBundleName with the program inside; the
// first such folder, shallowest first, is taken), or an AppImage that replaces the installed one
// ($APPIMAGE). The updater manages only what it installed: the program's own folder (the
// executable's folder, PREFIX/lib/quillmartvodar/ when installed), and only while its
// "installed-files" list names everything in it (QMInstalledFiles; a build tree has no list), or
// the AppImage file; anything else is refused before the download and again before the replacement.
// The folder it unpacked gets its own list before it takes the old one's place. A release must
// carry the feed's "SHA256" and "Signature": Ed25519 by the release key over the 32 bytes of the
// download's SHA-256 digest (QMReleaseSignature; OpenSSL), checked when the feed is read and again
// on the download. The public half is the build's (the CMake setting QV_RELEASE_PUBLIC_KEY); the
// private half is in no repository (tests sign with a key of their own and install its public half
// with setTrustedPublicKey). The download streams
// into <temporaryFolder>/DunmerrowDownloads/<uuid> (private to the user;
// dw::HttpRequest::bodyReceiver), its digest taken on the way, and stops beyond the unpacking
// limit. Archives are unpacked with libarchive after our own check of every entry (no absolute
// path, no "..", nothing written through a link, only files, folders and links; every link's target
// resolved through the links unpacked before it and kept inside the folder, and no later link where
// an earlier target passed; hard links only to files of the archive); modes become 0755 or 0644,
// and the bytes written stop at 1 GiB and at 50 times the archive's size. One bad entry refuses the
// archive. Before anything is replaced the open documents are reviewed (setDocumentReview, the
// document controller's question about unsaved changes); Cancel leaves the update ready to install.
// The installed folder is replaced with dw::movePathWithAuthentication (the old one to the trash),
// by a background update only when it needs no administrator and only at the agreed relaunch or in
// aboutToQuit; a detached /bin/sh script waits for our process to end (at most 3000 × 0.2 s, kill -0) before
// starting the new program and removing the download folder.

#include "updater/QMRelease.h"
#include "updater/QMUpdateAlertController.h"
#include "updater/QMUpdateStatusController.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QMReleaseController;

inline constexpr const char* kQMUpdaterWillRestartNotification = "updaterWillRestartNotification";

class QMUpdater : public QObject
{
    Q_OBJECT
public:
    // What one release of the feed means for the check (highest build first).
    enum class Step {
        Next,  // pass it over, look at the next lower build
        Stop,  // end the check: nothing newer to offer, or the newest is skipped
        Offer, // offer this release
    };

    explicit QMUpdater(QObject* parent = nullptr);
    ~QMUpdater() override;
    static QMUpdater& sharedUpdater();

    static Step examineRelease(const QMRelease& candidate, const QMRelease& current, const QString& systemVersion,
                               const QString& skippedVersion, bool verbose);
    // The feed address with the query naming the program, its language and (when allowed) the
    // system and program versions.
    static QUrl urlByAddingParameters(const QString& base);
    // The version of the GNU C library in use: the system version releases name as their minimum.
    static QString runningSystemVersion();

    void checkForUpdate(); // the launch check, at most once in 12 hours
    void checkForUpdates() { checkForUpdatesAndNotify(true); }
    void checkForUpdatesInBackground() { checkForUpdatesAndNotify(false); }
    void checkForUpdatesAndNotify(bool verbose);

    void updateAlertFinishedWithChoice(int choice);
    void cancelDownload();
    void installAndRestart();
    bool isAutomaticallyUpdating() const;

    // Offers to copy the program to a writable place when it runs from a read-only mount.
    void handleStartFromReadOnlyLocation();

    bool updateInProgress() const { return m_updateInProgress; }
    bool verbose() const { return m_verbose; }
    const std::optional<QMRelease>& newestRelease() const { return m_newestRelease; }
    QString downloadPath() const { return m_downloadPath; }
    QMUpdateAlertController* updateAlertController() const { return m_alertController; }

    // The installed program: its folder, or the AppImage file. Default: $APPIMAGE, else the folder
    // of the running program.
    QString installedProgramPath() const;
    // Empty when the update may replace the installed program; otherwise why not.
    QString installationProblem() const;
    // Asked before anything is replaced: true when the program may end (every unsaved document was
    // saved or its changes dropped, and the documents are closed). Unset: nothing to ask.
    void setDocumentReview(std::function<bool()> review) { m_documentReview = std::move(review); }
    // Where a copy out of a read-only place goes ("/opt" unless set).
    void setCopyTargetFolder(const QString& folder) { m_copyTargetFolder = folder; }
    // How the program relaunches (the relaunch script, unless tests set another).
    using Relauncher = std::function<bool(const QString& launchPath, const QString& temporaryFolder)>;

    // Starts the detached script that waits (at most 600 s) for process `pid` to end, then starts
    // the program at `launchPath` (a folder: the program inside it) and removes `temporaryFolder`
    // (unless empty). False when it could not be started.
    static bool startRelaunchScript(qint64 pid, const QString& launchPath, const QString& temporaryFolder);

Q_SIGNALS:
    // The update ended: nothing newer, skipped, failed, abandoned or installed.
    void updateFinished();

private:
    friend class QMUpdaterForTesting;
    void releaseControllerDidFinishLoading();
    void decideOnReleases();
    void releaseControllerDidFailToLoad();
    void showUpdatePanel();
    void beginDownload();
    void downloadDidFinish(const QString& path, const QString& error, bool unverified,
                           const QString& problem = QString());
    void mountDownload();
    void mounterDidFinish(const QString& error);
    void abandonUpdate();
    void endCheck();
    void showUpdateErrorAlertWithInfo(const QString& message);
    // Reports and abandons the update when it may not replace the installed program.
    bool refuseForeignInstallation();
    bool documentsMayClose();
    // The new folder (or AppImage) checked and listed, ready to take the installed one's place;
    // empty when the update was abandoned.
    QString prepareInstallation();
    void offerRelaunch();
    bool installPendingUpdate();
    void installPendingUpdateAtQuit();
    void relaunch(const QString& launchPath, const QString& temporaryFolder);
    QString downloadFolder();

    QPointer<QMUpdateStatusController> m_statusController;
    QPointer<QMUpdateAlertController> m_alertController;
    QPointer<QMReleaseController> m_releaseController;
    std::optional<QMRelease> m_newestRelease;
    bool m_updateInProgress = false;
    bool m_verbose = false;
    std::shared_ptr<std::atomic<bool>> m_cancelDownload;
    QString m_downloadPath;
    QString m_unpackFolder;
    QString m_pendingInstallation; // an automatic update waiting for the relaunch or the quit
    QString m_downloadFolder;
    QString m_installedProgramPath;
    QString m_systemVersion;
    QString m_copyTargetFolder = QStringLiteral("/opt");
    Relauncher m_relauncher;
    std::function<void()> m_terminator;
    std::function<bool()> m_documentReview;
    QByteArray m_trustedPublicKey;
};
