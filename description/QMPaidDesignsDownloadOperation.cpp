/*
 * Downloads bought designs, one per transaction ID, from the server's "paid/<ID>" folder and
 * installs each through QMDesignTemplateManager into the paid designs folder. internalMain walks
 * the IDs in order and hands each to downloadDesign. downloadDesign fetches Info.plist first,
 * because its CFBundleName names the installed folder, then fetches body.html and thumbnail.jpg.
 * m_succeeded is set true only when the list is non-empty and every design installs. fetch caps
 * each body at 16 MiB.
 */
#include "description/QMPaidDesignsDownloadOperation.h"

#include "description/QMDesignTemplateManager.h"

#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMLog.h"
#include "platform/archive/PropertyList.h"
#include "platform/core/Localization.h"
#include "platform/core/Paths.h"
#include "platform/network/HttpClient.h"

namespace {

// A bought design is its settings, its page and its thumbnail: none larger than a few megabytes.
constexpr qint64 kMaximumDesignFileBytes = qint64(16) << 20;

std::optional<QByteArray> fetch(const QString& address)
{
    dw::HttpRequest request;
    request.url = address;
    request.maximumBodyBytes = kMaximumDesignFileBytes;
    request.remoteName = dw::localized("the design shop");
    const dw::HttpResponse response = dw::HttpClient().send(request);
    if (!response.ok())
        QMLog("could not download %@: %@", address, response.errorText);
    // A transport success still fails, without a log line, when the status is outside 200–299 or
    // the body is empty.
    if (!response.ok() || response.status < 200 || response.status > 299 || response.body.isEmpty())
        return std::nullopt;
    return response.body;
}

bool isPlainComponent(const QString& name)
{
    // A leading dot is refused too, so neither a transaction ID nor a design name can be a hidden
    // or dot-relative name.
    return dw::paths::isSafeFileName(name) && !name.startsWith(u'.');
}

} // namespace

QMPaidDesignsDownloadOperation::QMPaidDesignsDownloadOperation(const QStringList& transactionIDs,
                                                               const QString& serverBaseURL,
                                                               const QString& paidDesignsFolder)
    : m_transactionIDs(transactionIDs), m_serverBaseURL(serverBaseURL), m_folder(paidDesignsFolder)
{}

void QMPaidDesignsDownloadOperation::internalMain()
{
    // An empty list leaves the result false: downloading nothing does not count as success.
    bool all = !m_transactionIDs.isEmpty();
    for (const QString& transactionID : m_transactionIDs) {
        // Returning here skips the write to m_succeeded, so it keeps its earlier value.
        if (isCancelled())
            return;
        if (!downloadDesign(transactionID)) {
            QMLog("could not download the design of transaction %@", transactionID);
            all = false;
        }
    }
    m_succeeded = all;
}

bool QMPaidDesignsDownloadOperation::downloadDesign(const QString& transactionID) const
{
    if (!isPlainComponent(transactionID))
        return false;
    // Reserved characters are escaped too, so an ID such as "ab 1" enters the path as "ab%201" and
    // cannot add path segments.
    const QString folder = dw::stringByAppendingURLComponent(
        dw::stringByAppendingURLComponent(m_serverBaseURL, QStringLiteral("paid")),
        dw::stringByAddingURLPercentEscapesIncludingReservedCharacters(transactionID));
    const std::optional<QByteArray> infoBytes =
        fetch(dw::stringByAppendingURLComponent(folder, QStringLiteral("Info.plist")));
    QString error;
    const std::optional<QVariant> info = infoBytes ? dw::plist::read(*infoBytes, &error) : std::nullopt;
    // A failed download, a parse error or a root that is not a dictionary all drop this design.
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return false;
    QVariantMap infoPlist = info->toMap();
    const QString name = infoPlist.value(QStringLiteral("CFBundleName")).toString();
    if (!isPlainComponent(name))
        return false;
    // The installed Info.plist is the rewritten dictionary carrying the transaction ID, not the
    // server's bytes.
    infoPlist.insert(QStringLiteral("designShopTransactionID"), transactionID);

    QList<std::pair<QString, QByteArray>> files{{QStringLiteral("Info.plist"), dw::plist::write(infoPlist)}};
    // Both files must arrive, or the design is dropped before anything is written.
    for (const QString& file : {QStringLiteral("body.html"), QStringLiteral("thumbnail.jpg")}) {
        const std::optional<QByteArray> data = fetch(dw::stringByAppendingURLComponent(folder, file));
        if (!data)
            return false;
        files.append({file, *data});
    }
    return QMDesignTemplateManager::installTemplateFolder(m_folder, name, files);
}
