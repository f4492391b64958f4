#include "panels/QMError+Help.h"

#include "description/QMDescriptionHTMLSanitizer.h"

#include "DWKit/QMLog.h"
#include "platform/archive/PropertyList.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/core/Paths.h"
#include "platform/widgets/DesktopServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace QMErrorHelp {

namespace {

const QVariantMap& loadedHelpTable()
{
    static const QVariantMap table = [] {
        const auto read = dw::plist::readFile(dw::paths::resourcesFolder() + QStringLiteral("EbayErrorHelp.plist"));
        DW_ASSERT(read && read->typeId() == QMetaType::QVariantMap, "Could not open EbayErrorHelp.plist");
        return read->toMap();
    }();
    return table;
}

} // namespace

QVariantMap helpInfo(const QMError& error)
{
    return loadedHelpTable().value(error.code()).toMap();
}

QString helpAnchor(const QMError& error)
{
    const QVariant anchor = helpInfo(error).value(QStringLiteral("anchor"));
    return anchor.isValid() ? anchor.toString() : QString();
}

QString helpPagePathForAnchor(const QString& anchor)
{
    const QString folder = dw::paths::safeChildPath(dw::paths::resourcesFolder(), QStringLiteral("help"));
    QString path = dw::paths::safeChildPath(folder, anchor + QStringLiteral(".html"));
    if (path.isEmpty() || !dw::paths::isSafeFileName(anchor) || !QFileInfo(path).isFile())
        return QString();
    return path;
}

void showHelpForAnchor(const QString& anchor, QWidget* window)
{
    // Silence would read as a button that does nothing: say why, and where the page is.
    const QString path = helpPagePathForAnchor(anchor);
    if (path.isNull()) {
        const QString folder = dw::paths::safeChildPath(dw::paths::resourcesFolder(), QStringLiteral("help"));
        dw::tellNotOpened({dw::localized("Help Not Available"), dw::localized("The help page “%1” is not installed.")},
                          QDir::toNativeSeparators(QDir(folder).filePath(anchor + QStringLiteral(".html"))), QString(),
                          window);
        return;
    }
    dw::openLocalFileOrSayWhyNot(path, window,
                                 {dw::localized("Help Not Available"),
                                  dw::localized("The help page “%1” could not be opened: no program on this computer "
                                                "answered to show it. You can open the file in your web browser "
                                                "yourself.")});
}

QString writeEBayMessageFile(const QString& eBayMessage)
{
    const QString folder = QDir::cleanPath(dw::paths::temporaryFolder());
    if (folder.isEmpty())
        return QString();
    QString path = dw::paths::safeChildPath(folder, QLatin1String(kEBayMessageFileName));
    // A link left in its place is replaced, never written through.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    // The message is a server's text opened in the seller's browser: its markup is kept as data
    // (scripts, handlers, meta refreshes and pictures dropped), so that opening it runs nothing,
    // reads no file and loads nothing from anywhere.
    const QString message =
        QMDescriptionHTMLSanitizer::sanitizedDescription(eBayMessage, QMDescriptionHTMLSanitizer::Pictures::Drop);
    const QByteArray text = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html><body>") +
                            message.toUtf8() + QByteArrayLiteral("</body></html>");
    QString error;
    if (!dw::writeFileAtomically(path, text, &error)) {
        QMLog("could not write %@: %@", path, error);
        return QString();
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

void showEBayMessage(const QString& eBayMessage, QWidget* window)
{
    // An earlier message file must not be shown in this one's place: when this one cannot be
    // written the seller is told so.
    const QString path = writeEBayMessageFile(eBayMessage);
    if (path.isNull()) {
        const QString folder = QDir::cleanPath(dw::paths::temporaryFolder());
        dw::tellNotOpened({dw::localized("eBay’s Message Not Available"),
                           dw::localized("eBay’s message could not be written to the folder “%1”.")},
                          QDir::toNativeSeparators(folder), QString(), window);
        return;
    }
    dw::openLocalFileOrSayWhyNot(path, window,
                                 {dw::localized("eBay’s Message Not Available"),
                                  dw::localized("The file “%1” could not be opened: no program on this computer "
                                                "answered to show it. You can open the file in your web browser "
                                                "yourself.")});
}

} // namespace QMErrorHelp
