#include "shell/QMBAppController.h"

#include "shell/QMBDesignResourceProgressPanel.h"

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/QMAlertPanels.h"
#include "DWKit/QMLog.h"
#include "DWKit/widgets/QMProgressPanelController.h"
#include "Operations/QMAccountManager.h"
#include "description/DesignChooser/QMAbstractOpenGLView.h"
#include "description/QMDesignResourceProgress.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "modelservices/QMModelServices.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/Clock.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/core/RegularFile.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/ApplicationImage.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBMediaBrowserPanel.h"
#include "shell/QMBPreferencesPanelController.h"
#include "shell/QMBSettingsPaneController.h"
#include "shell/QMBSingleInstance.h"
#include "shell/QMIntroPanelController.h"
#include "updater/DWCrashReporter.h"
#include "updater/QMUpdater.h"

#include <QApplication>
#include <QFileInfo>
#include <QQuickWindow>
#include <QUrl>
#include <memory>

namespace {

// Whether "the missing data" of a site includes a store in this state: one that is not there or is
// damaged is fetched; one another program holds, or a newer release wrote, is there.
bool storeToFetch(QMCategoryDataState state)
{
    return state == QMCategoryDataState::Missing || state == QMCategoryDataState::Damaged;
}

std::weak_ptr<QMBAppController>& current()
{
    static std::weak_ptr<QMBAppController> controller;
    return controller;
}

// The API version every connector of the application speaks.
constexpr qint64 kEbayAPIVersion = 747;

} // namespace

QMBAppController::QMBAppController()
{
    m_services.handleStartFromReadOnlyLocation = [] { QMUpdater::sharedUpdater().handleStartFromReadOnlyLocation(); };
    m_services.migrateCategories = [] {
        (void)QMCategoryDataManager::sharedQMCategoryDataManager()->migrateToCoreDataCategories();
    };
    m_services.checkForCrash = [] { DWCrashReporter::checkForCrash(); };
    m_services.checkForUpdate = [] { QMUpdater::sharedUpdater().checkForUpdate(); };
    m_services.ebayAPIReachable = [] { return DWEbayConnector::ebayAPIReachable(); };
    m_services.showIntroPanel = [](QMBAppController& delegate) {
        QMIntroPanelController::showForApplication(delegate);
    };
    m_services.showPreferencesPanel = [] {
        QMBPreferencesPanelController::sharedPreferencesPanelController().showWindow();
    };
    m_services.openUntitledDocument = [] {
        QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    };
    m_services.updateAttributeSetNames = [] {
        for (QMBDocument* document : QMBDocumentController::sharedDocumentController().documents()) {
            if (document->item()) {
                document->settingsPaneController()->updateCategoryPathFieldsForItem(document->item());
                document->settingsPaneController()->updateAttributeSetNamesForItem(document->item());
            }
        }
    };
    m_services.openDocument = [](const QString& path, QString* error) {
        return QMBDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, error) !=
               nullptr;
    };
}

QMBAppController::~QMBAppController()
{
    delete m_mediaBrowser.data();
}

std::shared_ptr<QMBAppController> QMBAppController::shared()
{
    return current().lock();
}

std::shared_ptr<QMBAppController> QMBAppController::create()
{
    std::shared_ptr<QMBAppController> controller(new QMBAppController);
    current() = controller;
    // From the start, not only once something asked through defaultOperationManager(): a sheet
    // or panel that starts eBay work as the first thing after launch reaches the shared manager,
    // which makes every operation's connector through its delegate.
    QMOperationManager::sharedQMOperationManager()->setDelegate(controller);
    return controller;
}

// Defaults and the services of the layers below

void QMBAppController::registerDefaults()
{
    QString error;
    const bool registered = QMModelServices::registerDefaults(&error);
    DW_ASSERT(registered, "%@", error);
}

void QMBAppController::terminate()
{
    if (!QMBDocumentController::sharedDocumentController().reviewUnsavedDocumentsAndQuit())
        return;
    // Every window the quit closes must let it: a window that refused would leave the program
    // running with its documents already gone.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* preferences = qobject_cast<QMBPreferencesPanelController*>(window))
            preferences->closeForQuit();
    }
    QApplication::quit();
}

void QMBAppController::installApplicationServices()
{
    // The same services every tool installs, so that a listing goes to eBay alike from both.
    QMModelServices::installServices(QMModelServices::Accounts::Keychain);
    QMCategoryDataManager::setDownloadQueuer([](qint64 siteID, bool tree, bool sets, bool silent) {
        const auto controller = shared();
        const auto manager =
            controller ? controller->defaultOperationManager() : QMOperationManager::sharedQMOperationManager();
        manager->addGetCurrenteBayDataOperationForSiteID(siteID, tree, sets, silent);
    });
    QMDesignResourceProgress::install(std::make_shared<QMBDesignResourceProgressPanel>());

    // An update replaces the program only after the seller has decided about unsaved documents.
    QMUpdater::sharedUpdater().setDocumentReview(
        [] { return QMBDocumentController::sharedDocumentController().reviewUnsavedDocumentsAndQuit(); });

    const auto manager = QMOperationManager::sharedQMOperationManager();
    manager->setOpenListings([] { return QMBDocumentController::sharedDocumentController().openListings(); });
    QMModelServices::configureOperationManager(*manager);

    // Every document window needs the preview's page template and editing script, which are
    // enciphered (RSA, about 50 ms of processor time, shared among a few threads): deciphered
    // once, on a worker, while the documents named at the start are read, rather than on the main
    // thread as the first window is built (which finds them ready, or waits for the worker rather
    // than deciphering them again).
    const QMPreferencesManager& preferences = QMPreferencesManager::sharedInstance();
    dw::runInBackground([&preferences] { preferences.cachePreviewTemplate(); });
    // So is the table of eBay's sites, which every new listing reads for its site's currency.
    dw::runInBackground([] { QMSiteDescriptionManager::sharedInstance().allSiteIDs(); });
    // And the design chooser's choice of an OpenGL format: at once where the context the windows
    // share tells it, else with contexts of its own on a worker.
    QMAbstractOpenGLView::chooseDefaultPixelFormatAhead();
    // Where that renderer draws on the processor, the web views draw their pages without OpenGL:
    // they are pictures the web engine has drawn already, and passing each one through a renderer
    // on the processor (as a texture, drawn and read back) only adds work, about a tenth of a
    // second before the first page of a document shows. Where the choice waits for a worker, the renderer is not known yet
    // and the view keeps OpenGL. Before any window: the choice holds for the whole process.
    if (const std::optional<QMPixelFormat> chosen = QMAbstractOpenGLView::defaultPixelFormatIfChosen();
        chosen && chosen->drawsOnProcessor)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // And the toolkit's picture format plugins, which the first window's toolbar would otherwise
    // load on the main thread.
    dw::runInBackground([] { dw::loadImagePluginsAhead(); });
}

// Launch

void QMBAppController::awakeFromNib(QMBSingleInstance* instance)
{
    if (m_awake)
        return;
    m_awake = true;
    registerForAuthenticationUrlProtocol(instance);
    // The accounts are read on a worker from the launch on; a keyring that does not answer is
    // told, never waited for.
    auto& center = dw::NotificationCenter::defaultCenter();
    m_keyringObservation = dw::ScopedObservation(
        center, center.addObserver(QLatin1String(kQMKeyringDidNotAnswerNotification), nullptr,
                                   [this](const dw::Notification& note) {
                                       keyringDidNotAnswer(note.userInfo.value(QStringLiteral("error")).toString(),
                                                           note.userInfo.value(QStringLiteral("noAnswer")).toBool());
                                   }));
    // So is every other keyring call that waits on for a slow keyring (a token stored after
    // sign-in, a picture server's password, the proxy's account).
    QMAccountManager::installAsSlowKeyringListener(QMAccountManager::sharedQMAccountManager());
    // Each window's bar gets the Debug menu only in debug mode.
    m_debugMenuItemKept = QMPreferencesManager::sharedInstance().debugModeEnabled();
    QMModelServices::registerDesignTemplates();
}

void QMBAppController::keyringDidNotAnswer(const QString& error, bool noAnswer)
{
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Warning;
    if (noAnswer) {
        alert.messageText = dw::localized("The keyring does not answer");
        alert.informativeText =
            dw::localized("Your eBay accounts and passwords are kept in the desktop’s keyring, which has not answered "
                          "yet. %1\n\n"
                          "Quillmart goes on waiting and takes its answers as soon as the keyring gives them. Until "
                          "then Quillmart cannot verify or list items on eBay, and Preferences cannot show your eBay "
                          "accounts.")
                .arg(error);
    } else {
        alert.messageText = dw::localized("The keyring could not be read");
        alert.informativeText =
            dw::localized("Your eBay accounts are kept in the desktop’s keyring, which could not be read. %1\n\n"
                          "Your accounts are not lost, but until the keyring can be read Quillmart cannot verify or "
                          "list items on eBay, and Preferences cannot show your eBay accounts. Quillmart asks it "
                          "again whenever an account is needed.")
                .arg(error);
    }
    QMLog("%@: %@", alert.messageText, alert.informativeText);
    dw::queueAlert(alert);
}

void QMBAppController::openFilesAndURLs(const QStringList& arguments, std::function<void(int opened)> done)
{
    QStringList paths;
    for (const QString& argument : arguments) {
        if (!QMBSingleInstance::isAddress(argument))
            paths << argument;
        else if (const QUrl url(argument); url.isLocalFile())
            paths << url.toLocalFile();
        else
            (void)openUrl(argument);
    }
    if (paths.isEmpty()) {
        if (done)
            done(0);
        return;
    }
    // Whatever a start names is looked at on a worker: an ordinary file of a sane size only, so that
    // a pipe, a device or a slow disk never holds the windows that are open. The document is then
    // opened as the Open dialog opens it: the archive read in place, its pictures' bytes left in
    // the file until their copies are written after the window shows, and never held in memory
    // a second time.
    const QPointer<const QObject> guard(this);
    auto files = std::make_shared<QList<DocumentFile>>();
    const auto read = [files, paths] {
        for (const QString& path : paths) {
            DocumentFile file{path, false, {}};
            // Each document opens a window: a start that names thousands is no seller's.
            if (files->size() >= kMaximumDocumentsAtOnce) {
                file.error = dw::localized("At most %1 documents are opened at once.").arg(kMaximumDocumentsAtOnce);
            } else {
                file.readable = dw::isReadableRegularFile(path, QMBDocumentFile::kMaximumDocumentBytes, &file.error);
                if (file.readable)
                    QMBDocumentFile::prepareToReadFile(path);
            }
            files->append(std::move(file));
        }
    };
    dw::runInBackground(guard, read, [this, files, done = std::move(done)] {
        const int opened = openDocumentFiles(*files);
        // The documents of the start itself: the assistant does not come up over them.
        if (opened > 0 && !m_launched)
            m_documentOpenedAtLaunch = true;
        if (done)
            done(opened);
    });
}

int QMBAppController::openDocumentFiles(const QList<DocumentFile>& files)
{
    int opened = 0;
    QList<std::pair<QString, QString>> failures;
    for (const DocumentFile& file : files) {
        QString error = file.error;
        if (file.readable && m_services.openDocument && m_services.openDocument(file.path, &error))
            ++opened;
        else if (!error.isEmpty())
            failures.append({file.path, error});
    }
    // A document the seller asked for and did not get must not pass in silence: the window that
    // opens instead would look like the listing is lost.
    // One alert for what one start asked for, however many documents it named.
    for (const auto& [path, error] : failures)
        dw::consoleWrite(QStringLiteral("Could not open %1: %2").arg(path, error));
    if (failures.isEmpty())
        return opened;
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Critical;
    if (failures.size() == 1) {
        alert.messageText =
            dw::localized("The document “%1” could not be opened.").arg(QFileInfo(failures.first().first).fileName());
        alert.informativeText = failures.first().second;
    } else {
        constexpr qsizetype kListed = 10;
        alert.messageText = dw::localized("%1 documents could not be opened.").arg(failures.size());
        QStringList lines;
        for (qsizetype i = 0; i < failures.size() && i < kListed; ++i)
            lines << QStringLiteral("“%1”: %2").arg(QFileInfo(failures.at(i).first).fileName(), failures.at(i).second);
        if (failures.size() > kListed)
            lines << dw::localized("and %1 more.").arg(failures.size() - kListed);
        alert.informativeText = lines.join(u'\n');
    }
    dw::runAlertPanel(alert, dw::localized("OK"), QString(), QString());
    return opened;
}

void QMBAppController::applicationDidFinishLaunching()
{
    m_launched = true;
    registerForOperationNotifications();
    // A store purchase whose outcome was not known when the program last ended is told now.
    if (!m_paymentController)
        m_paymentController = std::make_unique<DWPaymentController>(nullptr, this);
    m_paymentController->settleUnfinishedPurchases();
    if (m_services.handleStartFromReadOnlyLocation)
        m_services.handleStartFromReadOnlyLocation();
    if (shouldOpenIntroWindow()) {
        showIntroWindow();
        return;
    }
    if (m_services.migrateCategories)
        m_services.migrateCategories();
    if (m_services.checkForCrash)
        m_services.checkForCrash();
    if (m_services.checkForUpdate)
        m_services.checkForUpdate();
    if (categoryCheckIsDue())
        (void)checkCategoryTreeVersionSilent(true);
}

bool QMBAppController::categoryCheckIsDue()
{
    // A date in the future (a clock set back) waits until it has passed. The interval is reckoned
    // in 64 bits: a long interval must not wrap round into a check at every start.
    const QDateTime lastCheck = QMPreferencesManager::sharedInstance().categoriesLastCheckDate();
    const qint64 elapsed = lastCheck.isValid() ? lastCheck.secsTo(dw::now()) : 0;
    const qint64 interval = QMPreferencesManager::sharedInstance().categoriesCheckInterval() * 86400;
    return elapsed == 0 || elapsed > interval;
}

bool QMBAppController::shouldOpenIntroWindow() const
{
    // The seller opened a document (from the file manager, the command line): it is what they came
    // for, and the assistant would stand over it.
    if (m_documentOpenedAtLaunch)
        return false;
    if (dw::UserDefaults::standard().boolForKey(QStringLiteral("alwaysShowIntro")))
        return true;
    const qint64 site = QMPreferencesManager::sharedInstance().defaultSiteID();
    const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
    if (categories->categoryFileExistsForSite(site) || categories->deprecatedCategoryFileExistsForSite(site))
        return false;
    // Finished once without the category data (the download failed): the document says where a
    // category is chosen that the data is missing and offers it; the assistant does not come back
    // at every start.
    if (dw::UserDefaults::standard().boolForKey(QLatin1String(kQMIntroPanelFinishedKey)))
        return false;
    return !m_processingOpenFile;
}

bool QMBAppController::applicationShouldOpenUntitledFile() const
{
    if (m_processingOpenFile)
        return false;
    return !shouldOpenIntroWindow();
}

// The first-run assistant

void QMBAppController::showIntroWindow()
{
    m_introWindowIsShown = true;
    if (m_services.showIntroPanel) {
        m_services.showIntroPanel(*this);
        return;
    }
    // Without an assistant in this build the seller starts with an empty listing.
    dw::consoleWrite(QStringLiteral("The first-run assistant is not available; opening an untitled document"));
    introPanelDidFinish();
}

void QMBAppController::introPanelDidFinish()
{
    dw::UserDefaults::standard().setBool(true, QLatin1String(kQMIntroPanelFinishedKey));
    if (m_services.openUntitledDocument)
        m_services.openUntitledDocument();
    m_introWindowIsShown = false;
}

void QMBAppController::introPanelDownloadMissingeBayDataForSiteID(qint64 siteID)
{
    const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
    const bool tree = storeToFetch(categories->categoriesDatabaseForForSiteID(siteID).state());
    const bool sets = storeToFetch(categories->attributesDatabaseForForSiteID(siteID).state());
    if (tree || sets)
        defaultOperationManager()->addGetCurrenteBayDataOperationForSiteID(siteID, tree, sets, true);
}

// Operations and connectors

std::shared_ptr<QMOperationManager> QMBAppController::defaultOperationManager()
{
    auto manager = QMOperationManager::sharedQMOperationManager();
    manager->setDelegate(weak_from_this());
    return manager;
}

std::unique_ptr<DWEbayConnector> QMBAppController::standardEbayConnector()
{
    const auto& preferences = QMPreferencesManager::sharedInstance();
    auto connector =
        std::make_unique<DWEbayConnector>(preferences.APIURL(), preferences.defaultSiteID(), kEbayAPIVersion);
    connector->setEbayDeveloperID(preferences.devID());
    connector->setEbayApplicationID(preferences.appID());
    connector->setEbayCertificateID(preferences.certID());
    connector->setLoggingEnabled(preferences.shouldLogXMLRequests());
    return connector;
}

void QMBAppController::downloadMissingeBayDataForSiteID(qint64 siteID)
{
    const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
    downloadeBayDataIncludingCategoryTree(storeToFetch(categories->categoriesDatabaseForForSiteID(siteID).state()),
                                          storeToFetch(categories->attributesDatabaseForForSiteID(siteID).state()),
                                          siteID);
}

void QMBAppController::downloadeBayDataIncludingCategoryTree(bool categoryTree, bool characteristicSets, qint64 siteID)
{
    if (!categoryTree && !characteristicSets)
        return;
    defaultOperationManager()->addGetCurrenteBayDataOperationForSiteID(siteID, categoryTree, characteristicSets);
}

bool QMBAppController::checkCategoryTreeVersionSilent(bool silent)
{
    if (!m_services.ebayAPIReachable || !m_services.ebayAPIReachable())
        return false;
    defaultOperationManager()->addGetCurrenteBayDataVersionsOperationSilent(silent);
    return true;
}

// The media browser

QMBMediaBrowserPanel* QMBAppController::mediaBrowser() const
{
    return m_mediaBrowser;
}

void QMBAppController::toggleMediaBrowser()
{
    if (!m_mediaBrowser) {
        m_mediaBrowser = new QMBMediaBrowserPanel;
        m_mediaBrowser->setAttribute(Qt::WA_DeleteOnClose, false);
        // The chosen pictures go to the front document, in the order chosen; without a document
        // nothing happens.
        m_mediaBrowser->setAddImagesHandler([](const QStringList& fileURLs) {
            // The pictures added together are one step, as those chosen with Add… are.
            QMBDocument* document = QMBDocumentController::sharedDocumentController().mainDocument();
            if (!document)
                return;
            QStringList paths;
            for (const QString& url : fileURLs) {
                if (const QUrl address(url); address.isLocalFile())
                    paths.append(address.toLocalFile());
            }
            document->pictures().addPictureFiles(paths);
        });
    }
    m_mediaBrowser->toggle();
}
