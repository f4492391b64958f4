#pragma once
// What tests steer and observe of an updater: where it installs, whose signature it trusts, the
// system it reports, how it relaunches and ends. The program and the tools never include this
// header; the program's updater keeps what it finds itself.

#include "updater/QMUpdater.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QMUpdaterForTesting
{
public:
    // The installed program: its folder, or the AppImage file.
    static void setInstalledProgramPath(QMUpdater& updater, const QString& path);
    // The public key (PEM) whose signature a release must carry, in place of the release key.
    static void setTrustedPublicKey(QMUpdater& updater, const QByteArray& pem);
    static void setSystemVersion(QMUpdater& updater, const QString& version);
    // In place of the relaunch script and quitting.
    static void setRelauncher(QMUpdater& updater, QMUpdater::Relauncher relauncher);
    static void setTerminator(QMUpdater& updater, std::function<void()> terminator);
    // The status window of a download, while one is shown.
    static QMUpdateStatusController* statusController(const QMUpdater& updater);
};
