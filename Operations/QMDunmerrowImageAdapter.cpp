/*
 * Finds the picture server by downloading a server-information property list, keeps its base URL
 * and folders under m_mutex for kServerInfoLifetimeSeconds, and uploads files through the WebDAV
 * base class. getServerInfoForUser() must have succeeded before uploadFile(), which asserts that
 * the three kept values are non-empty. serverConfiguration() takes the configuration set through
 * setServerConfiguration() if there is one, otherwise it reads the preferences. Each upload goes
 * to a date folder, a random subfolder and a fresh UUID name, and the address it hands back
 * mirrors that path under the download folder.
 */
#include "Operations/QMDunmerrowImageAdapter.h"

#include "Operations/QMDunmerrowImageAdapterForTesting.h"

#include "DWKit/NSData+DWExtensions.h"
#include "DWKit/NSString+DWExtensions.h"
#include "model/QMPreferencesManager.h"
#include "platform/archive/PropertyList.h"
#include "platform/core/Clock.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/network/HttpClient.h"
#include "platform/text/Sentences.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUrl>

namespace {

// Set only through setServerConfiguration(); while it is empty, every call to
// serverConfiguration() reads the preferences again.
std::mutex s_configurationMutex;
std::optional<QMDunmerrowServerConfiguration> s_configuration;

const QString kBaseURL = QStringLiteral("baseURL");
const QString kUploadFolder = QStringLiteral("uploadFolder");
const QString kDownloadFolder = QStringLiteral("downloadFolder");

// A key holding a number, an empty string or nothing at all makes the dictionary incomplete.
bool isComplete(const QVariantMap& info)
{
    for (const QString& key : {kBaseURL, kUploadFolder, kDownloadFolder}) {
        if (info.value(key).typeId() != QMetaType::QString || info.value(key).toString().isEmpty())
            return false;
    }
    return true;
}

// The bytes as the console shows data: "<48656c6c 6f>". A server could answer with megabytes;
// the console gets the first kilobyte and the size.
QString dataDescription(const QByteArray& data)
{
    constexpr qsizetype kShown = 1024;
    const QByteArray hex = data.left(kShown).toHex();
    QString text = QStringLiteral("<");
    // Groups of eight hex digits (four bytes) are joined by spaces: "Hello" gives hex "48656c6c6f"
    // and so "<48656c6c 6f>". A 2000-byte answer shows its first 1024 bytes followed by " ...
    // (2000 bytes)".
    for (qsizetype i = 0; i < hex.size(); i += 8) {
        if (i > 0)
            text += u' ';
        text += QString::fromLatin1(hex.mid(i, 8));
    }
    text += u'>';
    if (data.size() > kShown)
        text += dw::format(" ... (%ld bytes)", qlonglong(data.size()));
    return text;
}

} // namespace

std::shared_ptr<QMDunmerrowImageAdapter> QMDunmerrowImageAdapter::sharedAdapter()
{
    // Made once, on first use, whichever thread asks first. The random folders need no seeding:
    // the generator they use seeds itself.
    static const std::shared_ptr<QMDunmerrowImageAdapter> adapter = webDAVAdapter();
    return adapter;
}

std::shared_ptr<QMDunmerrowImageAdapter> QMDunmerrowImageAdapter::webDAVAdapter()
{
    return std::make_shared<QMDunmerrowImageAdapter>();
}

QMDunmerrowServerConfiguration QMDunmerrowImageAdapter::serverConfiguration()
{
    {
        // Only the copy of the override is made under the lock; the preferences are read after it
        // is released.
        std::lock_guard lock(s_configurationMutex);
        if (s_configuration)
            return *s_configuration;
    }
    const auto& preferences = QMPreferencesManager::sharedInstance();
    QMDunmerrowServerConfiguration configuration;
    for (const QVariant& address : preferences.dunmerrowFreeImageServerInfoURLs().toList())
        configuration.serverInfoURLs.append(address.toString());
    configuration.username = preferences.dunmerrowFreeImageServerUsername();
    configuration.password = preferences.dunmerrowFreeImageServerPassword();
    configuration.hostName = preferences.valueForDunmerrowFreeImageServerKey(QStringLiteral("hostname")).toString();
    return configuration;
}

void QMDunmerrowImageAdapterForTesting::setServerConfiguration(
    const std::optional<QMDunmerrowServerConfiguration>& configuration)
{
    std::lock_guard lock(s_configurationMutex);
    s_configuration = configuration;
}

bool QMDunmerrowImageAdapter::getServerInfoForUser(QString* user, QString* password, QString* error)
{
    // Held for the whole call, network downloads included, so the accessors and uploadFile() wait
    // while a refresh runs.
    std::lock_guard lock(m_mutex);
    if (error)
        error->clear();
    const QMDunmerrowServerConfiguration configuration = serverConfiguration();
    if (user)
        *user = configuration.username;
    if (password)
        *password = configuration.password;
    // Served from the cache while all three values are known and younger than the lifetime: last
    // updated at t, a call at t+599 s is answered from the cache, while at t+600 s secsTo() is
    // 600, which is not below the limit, so the information is fetched again.
    if (!m_baseURL.isEmpty() && !m_uploadFolder.isEmpty() && !m_downloadFolder.isEmpty() && m_lastUpdate.isValid() &&
        m_lastUpdate.secsTo(dw::now()) < kServerInfoLifetimeSeconds)
        return true;

    std::optional<QVariantMap> info;
    QString stopped; // what a bound or a refused certificate ended, naming the server
    dw::HttpClient client;
    for (const QString& text : configuration.serverInfoURLs) {
        const QUrl url(text);
        DW_ASSERT(url.isValid() && !url.isEmpty(),
                  "no baseurl given in +[QMDunmerrowImageAdapter getServerInfoIntoBaseURL:]");
        dw::HttpRequest request;
        request.url = text;
        request.connectTimeoutSeconds = kConnectTimeoutSeconds;
        request.inactivityTimeoutSeconds = kInactivityTimeoutSeconds;
        request.maximumBodyBytes = kMaximumAnswerBytes;
        request.remoteName = dw::localized("the picture server");
        request.headerFields.push_back({"Cache-Control", "no-cache"});
        const dw::HttpResponse response = client.send(request);
        // Only failures other than a plain transport failure, or a refused certificate, are kept.
        // A later address overwrites an earlier one, and the kept text is appended to the final
        // error.
        if (!response.ok() && (response.failure != dw::HttpResponse::Failure::Transport || response.certificateRefused))
            stopped = response.errorText;
        if (!response.ok() || response.status / 100 != 2) {
            dw::consoleWrite(dw::format("Error downloading image server infoDict from URL:%@, %@", text,
                                        response.ok() ? dw::format("HTTP status %ld", qlonglong(response.status))
                                                      : response.errorText));
            continue;
        }
        // Passed by pointer to the inflate and read steps; it is reported as it stands unless one
        // of them replaces it.
        QString readError = QStringLiteral("not gzip data");
        // The settings are a short list: one that unpacks to megabytes is none.
        const std::optional<QByteArray> data =
            dw::inflateGzipWhilePossible(response.body, kMaximumAnswerBytes, &readError);
        const std::optional<QVariant> list = data ? dw::plist::read(*data, &readError) : std::nullopt;
        if (!list || list->typeId() != QMetaType::QVariantMap) {
            dw::consoleWrite(dw::format("Error decoding server infoDict from URL:%@, %@", text,
                                        list ? QStringLiteral("not a dictionary") : readError) +
                             u' ' + dataDescription(data ? *data : response.body));
            // An answer that cannot be decoded drops any dictionary an earlier address gave.
            info.reset();
            continue;
        }
        info = list->toMap();
        // Only a complete dictionary stops the search; an incomplete one is kept while the next
        // address is tried.
        if (isComplete(*info))
            break;
    }
    // No address gave a decodable dictionary; the cached values are left as they were.
    if (!info) {
        if (error)
            *error = dw::joinSentences(dw::localized("Could not upload the image to the dunmerrow image server "
                                                     "because no server information could be downloaded."),
                                       stopped);
        return false;
    }
    // Clearing the cache, together with the invalid m_lastUpdate, makes the next call download
    // again instead of answering from old values.
    if (!isComplete(*info)) {
        m_lastUpdate = QDateTime();
        m_baseURL.clear();
        m_uploadFolder.clear();
        m_downloadFolder.clear();
        if (error)
            *error = dw::localized("Could not upload the image to the dunmerrow image server because of improper "
                                   "connection information.");
        return false;
    }
    m_lastUpdate = dw::now();
    m_baseURL = info->value(kBaseURL).toString();
    m_uploadFolder = info->value(kUploadFolder).toString();
    m_downloadFolder = info->value(kDownloadFolder).toString();
    return true;
}

QString QMDunmerrowImageAdapter::randomSubfolder()
{
    // bounded(256) yields 0 to 255, printed as two uppercase hex digits: 10 becomes "0A".
    return dw::format("%02X", qlonglong(QRandomGenerator::global()->bounded(256)));
}

QString QMDunmerrowImageAdapter::dateFolder()
{
    return dw::now().toTimeZone(QTimeZone("CET")).toString(QStringLiteral("yyyy/MM/dd"));
}

bool QMDunmerrowImageAdapter::uploadFile(const QString& localPath, QString* address, bool paidService, QString* error)
{
    // The values are copied under the lock so that a concurrent refresh cannot change them
    // halfway; the lock is not held during the upload itself.
    QString base, upload, download;
    {
        std::lock_guard lock(m_mutex);
        base = m_baseURL;
        upload = m_uploadFolder;
        download = m_downloadFolder;
    }
    DW_ASSERT(!base.isEmpty(), "no baseurl given in +[QMDunmerrowImageAdapter uploadFile:]");
    DW_ASSERT(!upload.isEmpty(), "no upload folder given in +[QMDunmerrowImageAdapter uploadFile:]");
    DW_ASSERT(!download.isEmpty(), "no download folder given in +[QMDunmerrowImageAdapter uploadFile:]");
    // With base "B", upload "U" and download "D", a paid upload goes to "BU/paid/yyyy/MM/dd/XX"
    // and is addressed as "BD/paid/yyyy/MM/dd/XX/<name>".
    const QString date = (paidService ? QStringLiteral("paid/") : QString()) + dateFolder();
    const QString random = randomSubfolder();
    const QString suffix = QFileInfo(localPath).suffix();
    // The UUID's dashes are removed and the local file's suffix is kept; a file without a suffix
    // yields a name ending in ".".
    const QString name = dw::UUID().remove(u'-') + u'.' + suffix;
    // The address is written before the upload runs, so it is filled in even when the upload
    // fails.
    if (address)
        *address = dw::format("%@%@/%@/%@/%@", base, download, date, random, name);
    return QMWebDAVAdapter::uploadFile(localPath, dw::format("%@%@/%@/%@", base, upload, date, random), name, error);
}

// These accessors take the same lock as the refresh, so each returns a value from one complete
// update.
QDateTime QMDunmerrowImageAdapter::lastUpdate() const
{
    std::lock_guard lock(m_mutex);
    return m_lastUpdate;
}

QString QMDunmerrowImageAdapter::baseURL() const
{
    std::lock_guard lock(m_mutex);
    return m_baseURL;
}

QString QMDunmerrowImageAdapter::downloadFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_downloadFolder;
}

QString QMDunmerrowImageAdapter::uploadFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_uploadFolder;
}
