// The window beside another program that writes site 77's category stores: choosing a category,
// editing the item specifics and leaving the preferences' General pane say the data is busy, never
// that it is missing (which would offer a download), and work once the program lets go.

#include "DWCoreDataEbayDataClasses/SQCategoryCacheManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryCacheManagerForTesting.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentPanels.h"
#include "shell/QMBPreferencesPanelController.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/StoreHolder.h"
#include "tests/support/TemporaryXdg.h"

#include "ShellTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

#ifdef DW_CATEGORY_TEST_STORES

namespace {

class DocumentCategoryDataBusy : public ::testing::Test
{
protected:
    DocumentCategoryDataBusy()
    {
        QMLogManagerForTesting::resetSharedInstance();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Hamburg"));
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
        dw::test::saveCompleteCategoryDataOfSite77();
        QMPreferencesManager::sharedInstance().setDefaultSiteID(77);
        m_document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
        m_document->item()->setSiteID(77);
        m_document->item()->setCategory(345);
        // The panels stand in for the real ones: that one opens is what the data being read shows.
        m_panels.showCategoryPanel = [this](qint64, qint64, QWidget*) {
            ++m_panelsOpened;
            return SQCategoryPtr();
        };
        m_panels.showAttributePanel = [this](auto&&...) {
            ++m_panelsOpened;
            return std::optional<QVariantMap>();
        };
    }
    ~DocumentCategoryDataBusy() override
    {
        delete m_document;
        SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
        QMLogManagerForTesting::resetSharedInstance();
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    QMBDocument* m_document = nullptr;
    QMBDocumentPanels m_panels;
    int m_panelsOpened = 0;
};

} // namespace

TEST_F(DocumentCategoryDataBusy, EveryCheckSaysBusyAndWorksOnceTheOtherProgramLetsGo)
{
    QMBDocumentPanels::ScopedInstall installed(m_panels);
    const auto leaveGeneralPane = [] {
        QMBPreferencesPanelController window;
        window.changeToViewAtIndex(QMBPreferencesPanelController::GeneralPane, false);
        window.changeToViewAtIndex(QMBPreferencesPanelController::ItemDefaultsPane, false);
        return window.currentPaneIndex() == QMBPreferencesPanelController::ItemDefaultsPane;
    };
    const struct
    {
        const char* name;
        QString store;
        // Runs the check; true when it went on to what the data is for.
        std::function<bool()> check;
    } rows[] = {
        {"choosing the category, its store held", SQCategoriesDatabase::storePathForSiteID(77),
         [this] {
             const int before = m_panelsOpened;
             m_document->perform(QMBDocumentCommand::choosePrimaryCategory);
             return m_panelsOpened > before;
         }},
        {"editing the item specifics, the attributes store held", SQAttributesDatabase::storePathForSiteID(77),
         [this] {
             const int before = m_panelsOpened;
             m_document->perform(QMBDocumentCommand::editItemAttributes);
             return m_panelsOpened > before;
         }},
        {"leaving the General pane, the categories store held", SQCategoriesDatabase::storePathForSiteID(77),
         leaveGeneralPane},
        {"leaving the General pane, the attributes store held", SQAttributesDatabase::storePathForSiteID(77),
         leaveGeneralPane},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row opens the stores afresh, as a window started beside the other program does.
        SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
        m_alerts.clear();
        {
            dw::test::StoreHolder holder(row.store);
            ASSERT_TRUE(holder.holds());
            m_alerts.answer(0);
            EXPECT_FALSE(row.check());
            ASSERT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Category Data Busy")});
            EXPECT_EQ(m_alerts.alerts().first().informativeText,
                      QStringLiteral("Another program is writing the category data; try again in a moment."));
        }
        m_alerts.clear();
        EXPECT_TRUE(row.check()) << "once the other program lets go";
        EXPECT_TRUE(m_alerts.titles().isEmpty()) << m_alerts.titles().join(u',').toStdString();
    }
}

#endif
