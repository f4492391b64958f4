#include "modelservices/QMModelServices.h"

#include "DWCoreDataEbayDataClasses/SQAttributesDatabase.h"
#include "DWCoreDataEbayDataClasses/SQCategoriesDatabase.h"
#include "DWCoreDataEbayDataClasses/SQCategoryCacheManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQEbayDataSource.h"
#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/NSBundle+DWExtensions.h"
#include "Operations/QMAccountManager.h"
#include "Operations/QMEbayImageTransformer.h"
#include "Operations/QMImageUploadInformationManager.h"
#include "Operations/QMOperationManager.h"
#include "description/QMAttributedStringToHTMLConverter.h"
#include "description/QMDescriptionGenerator.h"
#include "description/QMDesignTemplateManager.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMListingUUIDStore.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Design templates older than this were made for another description engine.
constexpr qint64 kMinimumTemplateVersion = 214;

} // namespace

namespace QMModelServices {

bool registerDefaults(QString* error)
{
    const bool registered = registerApplicationDefaultsAndTransformers(dw::UserDefaults::standard(), error);
    (void)QMCategoryDataManager::sharedQMCategoryDataManager();
    return registered;
}

void narrowPrivateFolders()
{
    const QStringList folders = {QMListingUUIDStore::folderPath(), QMListingUUIDStore::olderFolderPath(),
                                 QMImageUploadInformationManager::recordsFolder(),
                                 QDir(dw::paths::fixedDataFolder()).filePath(QStringLiteral("AuctionImages")),
                                 QDir(dw::applicationCachesDirectory()).filePath(QStringLiteral("images"))};
    for (const QString& folder : folders) {
        if (QFileInfo(folder).isDir())
            (void)dw::paths::ensurePrivateFolder(folder);
    }
}

void installServices(Accounts accounts)
{
    narrowPrivateFolders();
    if (accounts == Accounts::Keychain)
        QMAccountManager::installAsModelSource(QMAccountManager::sharedQMAccountManager());
    QMCategoryDataManager::installAsModelSource(QMCategoryDataManager::sharedQMCategoryDataManager());
    SQEbayDataSource::install();
    QMEbayImageTransformer::installAsModelHooks();
    QMAttributedStringToHTMLConverter::installAsDescriptionConverter();
    QMDescriptionGenerator::installAsItemDescriptionSource();
}

void registerDesignTemplates()
{
    auto& templates = QMDesignTemplateManager::sharedInstance();
    templates.setMinimumQMTemplateVersion(kMinimumTemplateVersion);
    templates.registerDesignTemplates();
}

bool install(Accounts accounts, QString* error)
{
    const bool registered = registerDefaults(error);
    installServices(accounts);
    registerDesignTemplates();
    return registered;
}

QStringList missingCategoryStoreModels()
{
    QStringList missing;
    for (const QString& path : {SQCategoriesDatabase::modelPathForSchemaVersion(kSQCategoriesDatabaseSchemaVersion),
                                SQAttributesDatabase::modelPath(), SQCategoryCacheManager::modelPath()}) {
        if (!QFileInfo(path).isFile())
            missing << path;
    }
    return missing;
}

void configureOperationManager(QMOperationManager& manager)
{
    const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
    manager.setSearchCharacteristicSets([categories](const QList<qint64>& categoryIDs, qint64 siteID) {
        return categories->searchCharacteristicSetsForCategoryIDs(categoryIDs, siteID)
            .transform([](const QList<qint64>& found) {
                QStringList sets;
                for (const qint64 set : found)
                    sets << QString::number(set);
                return sets;
            });
    });
}

} // namespace QMModelServices
