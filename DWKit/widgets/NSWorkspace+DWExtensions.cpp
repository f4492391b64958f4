/*
 * Reads the Linux /proc table to list running processes and to tell whether another process of the
 * same user runs this program's executable. It also finds an application's icon through its
 * desktop entry. Both process queries take their IDs from processIds, which yields only numeric
 * entries. The icon lookup falls back to the theme's generic executable icon and then to the
 * style's desktop icon.
 */
#include "DWKit/widgets/NSWorkspace+DWExtensions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <algorithm>
#include <unistd.h>

namespace dw {

namespace {

const QString kProcFolder = QStringLiteral("/proc");

QStringList processIds()
{
    QDir proc(kProcFolder);
    if (!proc.exists())
        return {};
    QStringList ids;
    // NoSort is followed by a numeric sort, because text order would put "100" before "20".
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
        bool isNumber = false;
        entry.toUInt(&isNumber);
        if (isNumber)
            ids.append(entry);
    }
    // Table order: ascending process IDs.
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.toUInt() < b.toUInt(); });
    return ids;
}

QString commandName(const QString& pid)
{
    QFile file(kProcFolder + u'/' + pid + QStringLiteral("/comm"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

bool amIAlreadyRunning()
{
    const QString ownPid = QString::number(::getpid());
    // Processes are compared by the resolved target of their exe link. When this process's own
    // link cannot be read, the answer is false.
    const QString ownExecutable = QFileInfo(kProcFolder + QStringLiteral("/self/exe")).symLinkTarget();
    if (ownExecutable.isEmpty())
        return false;
    const uint ownUser = ::getuid();
    for (const QString& pid : processIds()) {
        if (pid == ownPid)
            continue;
        const QFileInfo process(kProcFolder + u'/' + pid);
        // The owner of /proc/<pid> is taken as the process's user, so other users' copies never
        // count.
        if (process.ownerId() != ownUser)
            continue;
        // A link that cannot be read gives an empty target, which never equals the non-empty own
        // path.
        if (QFileInfo(process.filePath() + QStringLiteral("/exe")).symLinkTarget() == ownExecutable)
            return true;
    }
    return false;
}

QVariantList launchedBSDProcessInformations()
{
    QVariantList processes;
    for (const QString& pid : processIds()) {
        const QString name = commandName(pid);
        if (name.isNull())
            continue; // the process ended while the table was read
        // Both the name and the id are stored as text.
        processes.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("id"), pid}});
    }
    return processes;
}

QIcon iconForAppWithBundleIdentifier(const QString& bundleIdentifier)
{
    const QString desktopFile =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, bundleIdentifier + QStringLiteral(".desktop"));
    // locate() also runs for an empty identifier, where it would look for a file named ".desktop";
    // the empty check rejects that match.
    if (!bundleIdentifier.isEmpty() && !desktopFile.isEmpty()) {
        QSettings entry(desktopFile, QSettings::IniFormat);
        const QString iconName = entry.value(QStringLiteral("Desktop Entry/Icon")).toString();
        if (!iconName.isEmpty()) {
            // An absolute Icon value is loaded as a file, while a bare name is looked up in the
            // icon theme.
            QIcon icon = QFileInfo(iconName).isAbsolute() ? QIcon(iconName) : QIcon::fromTheme(iconName);
            if (!icon.isNull())
                return icon;
        }
    }
    QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (!generic.isNull())
        return generic;
    return QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
}

} // namespace dw
