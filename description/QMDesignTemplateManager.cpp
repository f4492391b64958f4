/*
 * Keeps the program's list of design templates, gathered from a built-in, a user and a
 * paid-designs folder, with a keyword list and the subset that preferences leave enabled.
 * registerDesignTemplates rebuilds all three and posts notifications. It runs once when the shared
 * instance is created and again after a remote template is installed or paid designs are updated.
 * Other methods find templates by identifier, keywords or short path, cache a template's remote
 * resources under the caches folder and point its body at them, and install a downloaded template
 * through a staging folder. Names taken from templates or servers enter file paths only when they
 * are plain, non-hidden components.
 */
#include "description/QMDesignTemplateManager.h"

#include "description/QMDesignResourceProgress.h"
#include "description/QMPaidDesignsDownloadOperation.h"

#include "DWEBay2/DWEbayConnector.h"
#include "Operations/QMOperationManager.h"

#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMLog.h"

#include "model/QMPreferencesManager.h"

#include "platform/archive/PropertyList.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Bundle.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/Localization.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClient.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <optional>

namespace {

// This localized word heads the keyword list, and designTemplatesForKeywords treats it as a
// request for every template.
QString allKeyword()
{
    return dw::localized("All");
}

QString builtInPrefix()
{
    return QStringLiteral("built-in");
}

// One plain path component that is also not a hidden name: nothing taken from a template or a
// server may climb out of, or hide inside, the folders it is written to.
bool isPlainComponent(const QString& name)
{
    return dw::paths::isSafeFileName(name) && !name.startsWith(u'.');
}

// A design's page, picture or stylesheet: the largest are pictures of a few megabytes.
constexpr qint64 kMaximumDesignFileBytes = qint64(16) << 20;
// The seller waits for the design while its files arrive: all the files one design waits for
// share this limit.
constexpr int kDesignFileTotalTimeoutSeconds = 120;

// Gives a body only for a completed request with a status from 200 to 300 and a non-empty body;
// anything else yields nullopt. Passing the same start time to several calls makes them share the
// 120-second limit, and without one each call gets its own.
std::optional<QByteArray> fetch(const QString& address,
                                std::optional<std::chrono::steady_clock::time_point> limitStart = std::nullopt)
{
    dw::HttpRequest request;
    request.url = address;
    request.maximumBodyBytes = kMaximumDesignFileBytes;
    request.totalTimeoutSeconds = kDesignFileTotalTimeoutSeconds;
    request.totalLimitStart = limitStart;
    request.remoteName = dw::localized("the design template server");
    const dw::HttpResponse response = dw::HttpClient().send(request);
    if (!response.ok())
        QMLog("could not download %@: %@", address, response.errorText);
    if (!response.ok() || response.status < 200 || response.status > 300 || response.body.isEmpty())
        return std::nullopt;
    return response.body;
}

} // namespace

QMDesignTemplateManager::QMDesignTemplateManager() = default;

QMDesignTemplateManager& QMDesignTemplateManager::sharedInstance()
{
    // Created once on first use and never destroyed. The app's own CFBundleVersion becomes the
    // version bound that templates are checked against, and the templates are registered before
    // the first caller gets the instance.
    static QMDesignTemplateManager* manager = [] {
        auto* shared = new QMDesignTemplateManager;
        shared->setMinimumQMTemplateVersion(dw::integerValue(
            dw::Bundle::mainBundle().infoDictionary().value(QStringLiteral("CFBundleVersion")).toString()));
        shared->registerDesignTemplates();
        return shared;
    }();
    return *manager;
}

QString QMDesignTemplateManager::builtInTemplatesDirectory()
{
    return QDir(dw::paths::resourcesFolder()).filePath(QStringLiteral("DesignTemplates"));
}

QString QMDesignTemplateManager::userTemplatesDirectory()
{
    return QDir(dw::paths::fixedDataFolder()).filePath(QStringLiteral("DesignTemplates"));
}

QString QMDesignTemplateManager::paidDesignsDirectory()
{
    return QDir(dw::paths::applicationSupportFolder()).filePath(QStringLiteral("PaidDesigns"));
}

// Entries are read in name order, and entries that are not templates are skipped. With
// checkIdentifier, a template whose identifier is already listed replaces the listed one only if
// its version is strictly higher. For example, a built-in 1.2 and a user copy 1.2 keep the
// built-in, while a user 1.3 replaces it and leaves the paid list too.
void QMDesignTemplateManager::addTemplatesFromFolder(const QString& folder, bool checkIdentifier, bool paid)
{
    const QDir directory(folder);
    for (const QString& entry : directory.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        TemplatePtr design = QMDesignTemplate::designTemplateWithPath(directory.filePath(entry));
        // A template without QMMinimumVersion reports 0.
        if (!design || design->minimumQuillmartVersion() > m_minimumVersion)
            continue;
        if (checkIdentifier) {
            const qsizetype index = indexOfTemplateWithIdentifier(design->identifier());
            if (index != NotFound) {
                if (!(design->version() > m_designTemplates.at(index)->version()))
                    continue;
                m_paidDesigns.removeOne(m_designTemplates.at(index));
                m_designTemplates.removeAt(index);
            }
        }
        m_designTemplates << design;
        if (paid)
            m_paidDesigns << design;
    }
}

void QMDesignTemplateManager::registerDesignTemplates()
{
    // Clearing first lets this run again after an install without listing templates twice.
    m_designTemplates.clear();
    m_paidDesigns.clear();
    // The folder order sets precedence: user templates can override built-in ones, and paid
    // designs can override both, under the version rule above.
    addTemplatesFromFolder(builtInTemplatesDirectory(), false, false);
    addTemplatesFromFolder(userTemplatesDirectory(), true, false);
    addTemplatesFromFolder(paidDesignsDirectory(), true, true);
    // The stable sort keeps folder order among names that differ only in case.
    std::stable_sort(m_designTemplates.begin(), m_designTemplates.end(),
                     [](const TemplatePtr& a, const TemplatePtr& b) { return a->caseInsensitiveNameLessThan(*b); });
    buildKeywordList();
    // The active list is built from the sorted full list, so it must come after the sort; the
    // notification below goes out only once everything is rebuilt.
    updateActiveDesignTemplates();
    dw::NotificationCenter::defaultCenter().post(QStringLiteral("QMDesignTemplateManagerLoadedTemplatesNotification"),
                                                 dw::NotificationObject::of(this));
}

void QMDesignTemplateManager::buildKeywordList()
{
    QStringList keywords;
    for (const TemplatePtr& design : m_designTemplates) {
        for (const QString& keyword : design->keywords()) {
            if (!keywords.contains(keyword))
                keywords << keyword;
        }
    }
    // Duplicates were dropped with an exact, case-sensitive match, the sort ignores case, and
    // "All" is prepended afterwards so that it always stays first.
    std::stable_sort(keywords.begin(), keywords.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    keywords.prepend(allKeyword());
    setKeywords(keywords);
}

void QMDesignTemplateManager::updateActiveDesignTemplates()
{
    const QStringList disabled = QMPreferencesManager::sharedInstance().disabledDesignTemplateIdentifiers();
    m_activeDesignTemplates.clear();
    for (const TemplatePtr& design : m_designTemplates) {
        if (!disabled.contains(design->identifier()))
            m_activeDesignTemplates << design;
    }
    dw::NotificationCenter::defaultCenter().post(QStringLiteral("QMDesignTemplateManagerActiveTemplatesChanged"),
                                                 dw::NotificationObject::of(this));
}

QMDesignTemplateManager::TemplatePtr
QMDesignTemplateManager::designTemplateWithIdentifier(const QString& identifier) const
{
    const qsizetype index = indexOfTemplateWithIdentifier(identifier);
    return index == NotFound ? nullptr : m_designTemplates.at(index);
}

qsizetype QMDesignTemplateManager::indexOfTemplateWithIdentifier(const QString& identifier) const
{
    // A null identifier never matches; otherwise the first template in sorted order with an equal
    // identifier wins.
    if (identifier.isNull())
        return NotFound;
    for (qsizetype index = 0; index < m_designTemplates.size(); ++index) {
        if (m_designTemplates.at(index)->identifier() == identifier)
            return index;
    }
    return NotFound;
}

qsizetype QMDesignTemplateManager::indexOfActiveTemplateWithIdentifier(const QString& identifier) const
{
    // The template is found by identifier in the full list, then by the same pointer in the active
    // list.
    const TemplatePtr design = designTemplateWithIdentifier(identifier);
    return design ? m_activeDesignTemplates.indexOf(design) : NotFound;
}

QList<QMDesignTemplateManager::TemplatePtr>
QMDesignTemplateManager::designTemplatesForKeywords(const QStringList& keywords) const
{
    // "All" anywhere in the request overrides the other keywords.
    if (keywords.contains(allKeyword()))
        return m_designTemplates;
    QList<TemplatePtr> result;
    for (const TemplatePtr& design : m_designTemplates) {
        const QStringList own = design->keywords();
        // A template must hold every requested keyword, and one with no keywords never matches. An
        // empty request therefore returns every template that has at least one keyword.
        if (!own.isEmpty() && std::all_of(keywords.begin(), keywords.end(),
                                          [&own](const QString& keyword) { return own.contains(keyword); }))
            result << design;
    }
    return result;
}

QStringList QMDesignTemplateManager::templateNames() const
{
    QStringList names;
    for (const TemplatePtr& design : m_designTemplates) {
        QString name = design->name();
        // Repeated names get a number: three templates named "Plain" list as "Plain", "Plain (1)"
        // and "Plain (2)", in the same order as the templates.
        for (long number = 1; names.contains(name); ++number)
            name = QStringLiteral("%1 (%2)").arg(design->name()).arg(number);
        names << name;
    }
    return names;
}

QStringList QMDesignTemplateManager::paidDesignIdentifiers() const
{
    QStringList identifiers;
    // Walking the full list, not the paid list, returns the identifiers in the sorted name order.
    for (const TemplatePtr& design : m_designTemplates) {
        if (m_paidDesigns.contains(design))
            identifiers << design->identifier();
    }
    return identifiers;
}

QString QMDesignTemplateManager::shortPathForTemplate(const QMDesignTemplate& design) const
{
    // A built-in template is stored relative to its folder, as "built-in/Plain.designTemplate";
    // any other template keeps its full path.
    const QString folder = builtInTemplatesDirectory() + u'/';
    if (design.path().startsWith(folder))
        return builtInPrefix() + u'/' + design.path().mid(folder.size());
    return design.path();
}

QString QMDesignTemplateManager::fullTemplatePathForShortPath(const QString& shortPath) const
{
    // Only the last component of a built-in short path is used, and a non-plain one yields an
    // empty path. A leading "~" becomes the home folder, and cleanPath removes ".." and doubled
    // separators.
    if (shortPath.startsWith(builtInPrefix())) {
        const QString last = QFileInfo(shortPath).fileName();
        if (!isPlainComponent(last))
            return QString();
        return QDir(builtInTemplatesDirectory()).filePath(last);
    }
    QString path = shortPath;
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        path = dw::paths::homeFolder() + path.mid(1);
    return QDir::cleanPath(path);
}

QMDesignTemplateManager::TemplatePtr QMDesignTemplateManager::designTemplateForShortPath(const QString& shortPath) const
{
    const QString full = fullTemplatePathForShortPath(shortPath);
    if (full.isEmpty())
        return nullptr;
    const QFileInfo info(full);
    // The exact path is tried first, then a ".designTemplate" folder with the same base name
    // beside it, so a stored "Plain.html" also finds "Plain.designTemplate".
    const QString successor = QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral(".designTemplate"));
    for (const QString& candidate : {full, successor}) {
        for (const TemplatePtr& design : m_designTemplates) {
            if (design->path() == candidate)
                return design;
        }
    }
    return nullptr;
}

QString QMDesignTemplateManager::localPathForCachedResource(const QString& address,
                                                            const QMDesignTemplate& design) const
{
    const QString fileName = QUrl(address).fileName();
    if (!isPlainComponent(design.identifier()) || !isPlainComponent(design.versionString()) ||
        !isPlainComponent(fileName))
        return QString();
    const QString folder =
        QDir(dw::paths::cachesFolder())
            .filePath(QStringLiteral("DesignTemplates/%1/%2").arg(design.identifier(), design.versionString()));
    if (!dw::paths::ensureFolder(folder))
        return QString();
    return QDir(folder).filePath(fileName);
}

bool QMDesignTemplateManager::downloadRemoteResourcesForTemplate(const QMDesignTemplate& design)
{
    QStringList missing;
    // Only resources with a usable cache path and no cached file yet count as missing.
    for (const QString& address : design.remoteResources()) {
        const QString path = localPathForCachedResource(address, design);
        if (!path.isEmpty() && !QFileInfo::exists(path))
            missing << address;
    }
    // Nothing is downloaded, and true is returned, when nothing is missing or the eBay API is
    // unreachable.
    if (!DWEbayConnector::ebayAPIReachable() || missing.isEmpty())
        return true;
    const auto panel = QMDesignResourceProgress::installed();
    if (panel)
        panel->showProgressPanelWithMessage(dw::localized("Caching Design Resources"));
    bool cached = true;
    // The main thread waits for these files: however many a design names, one limit for them all.
    const auto started = std::chrono::steady_clock::now();
    // The first failed download or write stops the loop, and files already written stay cached for
    // the next call.
    for (const QString& address : missing) {
        QMLog("trying to download contents for resource %@", address);
        const std::optional<QByteArray> data = fetch(address, started);
        if (!data) {
            QMLog("could not download contents for resource %@ (length == 0)", address);
            cached = false;
            break;
        }
        QMLog("did download %d bytes for resource %@", data->size(), address);
        if (!dw::writeFileAtomically(localPathForCachedResource(address, design), *data)) {
            cached = false;
            break;
        }
    }
    // The loop only breaks, never returns, so a panel that was shown is always hidden again.
    if (panel)
        panel->hideProgressPanel();
    return cached;
}

QString QMDesignTemplateManager::bodyForTemplateUsingCachedResources(const QMDesignTemplate& design)
{
    // If caching fails, the editing-preview body keeps its remote addresses. Otherwise each
    // address with a cache path is replaced by a percent-escaped file URL of that path.
    QString body = design.bodyPreparedForEditingPreview();
    if (!downloadRemoteResourcesForTemplate(design))
        return body;
    for (const QString& address : design.remoteResources()) {
        const QString path = localPathForCachedResource(address, design);
        if (!path.isEmpty())
            body.replace(address, dw::stringByAddingURLPercentEscapes(QStringLiteral("file://") + path));
    }
    return body;
}

// Writes the files into a hidden staging folder inside the destination folder, so the final rename
// stays within one folder. A bad name, an unsafe file name or a failed write returns false, and
// the QTemporaryDir then deletes the staging folder.
bool QMDesignTemplateManager::installTemplateFolder(const QString& folder, const QString& name,
                                                    const QList<std::pair<QString, QByteArray>>& files)
{
    if (!isPlainComponent(name) || !dw::paths::ensureFolder(folder))
        return false;
    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".install-XXXXXX")));
    if (!staging.isValid())
        return false;
    for (const auto& [file, data] : files) {
        if (!isPlainComponent(file) || !dw::writeFileAtomically(staging.filePath(file), data))
            return false;
    }
    const QString target = QDir(folder).filePath(name + QStringLiteral(".designTemplate"));
    // An earlier copy steps aside first and goes only once the new one is in its place.
    const QString previous = staging.path() + QStringLiteral(".previous");
    const bool hadPrevious = QFileInfo::exists(target);
    // An existing template that cannot be moved aside stops the install before anything is
    // replaced.
    if (hadPrevious && !QDir().rename(target, previous))
        return false;
    if (!QDir().rename(staging.path(), target)) {
        if (hadPrevious)
            QDir().rename(previous, target);
        return false;
    }
    // The staging folder is now the installed template and must not be removed when the
    // QTemporaryDir goes away.
    staging.setAutoRemove(false);
    if (hadPrevious)
        QDir(previous).removeRecursively();
    return true;
}

bool QMDesignTemplateManager::downloadAndInstallRemoteTemplate(const QMDesignTemplate& design, const QString& baseURL)
{
    const QString name = design.name();
    const QString remoteDirectory = design.remoteDirectory();
    // The name becomes the installed folder's name and the remote directory becomes part of the
    // download address, so both must be plain components.
    if (!design.infoPlist() || !isPlainComponent(name) || !isPlainComponent(remoteDirectory)) {
        QMLog("refusing to install design template %@: its name or folder is no plain file name", name);
        return false;
    }
    // Info.plist is written from the dictionary already held, and body.html and thumbnail.jpg are
    // fetched from baseURL/remoteDirectory. Any failed fetch returns before the disk is touched,
    // and each fetch has its own time limit.
    QList<std::pair<QString, QByteArray>> files{{QStringLiteral("Info.plist"), dw::plist::write(*design.infoPlist())}};
    for (const QString& file : {QStringLiteral("body.html"), QStringLiteral("thumbnail.jpg")}) {
        const std::optional<QByteArray> data =
            fetch(dw::stringByAppendingURLComponent(dw::stringByAppendingURLComponent(baseURL, remoteDirectory), file));
        if (!data)
            return false;
        files.append({file, *data});
    }
    if (!installTemplateFolder(userTemplatesDirectory(), name, files))
        return false;
    // Registering again picks the new folder up under the version rule, so it replaces an older
    // template with the same identifier.
    registerDesignTemplates();
    return true;
}

QString QMDesignTemplateManager::designServerBaseURL()
{
    // Read from user defaults, so it is empty when the key is unset.
    return dw::UserDefaults::standard().stringForKey(QStringLiteral("QMDesignTemplateServerURL"));
}

bool QMDesignTemplateManager::updatePaidDesignTemplates(const QList<TemplatePtr>& designs)
{
    QStringList transactionIDs;
    // Each given design must be registered with a non-empty designShopTransactionID, and a single
    // design without one makes the whole call fail before anything is downloaded. Designs sharing
    // a transaction are downloaded once.
    for (const TemplatePtr& given : designs) {
        const QString identifier = given ? given->identifier() : QString();
        const TemplatePtr registered = designTemplateWithIdentifier(identifier);
        const QString transactionID =
            registered && registered->infoPlist()
                ? dw::cleanString(registered->infoPlist()->value(QStringLiteral("designShopTransactionID")).toString())
                : QString();
        if (transactionID.isEmpty()) {
            QMLog("ERROR: not a paid design: %@", identifier);
            return false;
        }
        QMLog("re-downloading design: %@", identifier);
        if (!transactionIDs.contains(transactionID))
            transactionIDs << transactionID;
    }
    const auto download =
        std::make_shared<QMPaidDesignsDownloadOperation>(transactionIDs, designServerBaseURL(), paidDesignsDirectory());
    // The download blocks the caller. The templates are registered again whatever its outcome, and
    // the operation's own success is returned.
    QMOperationManager::sharedQMOperationManager()->runOperationSynchronously(download);
    registerDesignTemplates();
    return download->succeeded();
}
