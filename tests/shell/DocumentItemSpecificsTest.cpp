// The document's "Edit Item Specifics…" command opens the real item-specifics sheet on site 77's
// stores: Cancel leaves the listing as it was, OK writes the sheet's result into it.

#include "DWCoreDataEbayDataClasses/SQCategoryCacheManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryCacheManagerForTesting.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "panels/QMAttributePanelController.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentForTesting.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include "ShellTestSupport.h"

#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#ifdef DW_CATEGORY_TEST_STORES

namespace {

// Each test gets a fresh shared log, fresh application defaults, emptied category stores and
// cache, and site 77's data saved anew, then an untitled document set to site 77, category 345.
// The destructor deletes the document before it unloads the stores. m_xdg is declared first, so
// the temporary folders outlive everything else.
class DocumentItemSpecifics : public ::testing::Test
{
protected:
    DocumentItemSpecifics()
    {
        QMLogManagerForTesting::resetSharedInstance();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        // Stores and cache left over from an earlier test are dropped before the save, so the
        // sheet sees only the data saved next.
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
        dw::test::saveCompleteCategoryDataOfSite77();
        m_document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
        // The site is set before the category, so the category is looked up in site 77's stores.
        m_document->item()->setSiteID(77);
        m_document->item()->setCategory(345);
    }
    ~DocumentItemSpecifics() override
    {
        // The document goes first, while the stores it may still read are loaded.
        delete m_document;
        // The stores' files go with the temporary folders: no later test may find them open.
        SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
        QMLogManagerForTesting::resetSharedInstance();
    }

    // Runs the command; once the sheet's own loop turns, notes its tabs and presses the button.
    QStringList editPressing(const char* button)
    {
        QStringList tabs;
        // The zero-delay timer fires only once an event loop turns, which here is the sheet's own
        // loop inside perform(). With m_document as context, the call is dropped if the document
        // is destroyed.
        QTimer::singleShot(0, m_document, [this, button, &tabs] {
            auto* sheet = m_document->findChild<QMAttributePanelController*>();
            // A failed assertion returns from this lambda only: the test goes on, but no button is
            // pressed.
            ASSERT_TRUE(sheet && sheet->isVisible());
            for (int i = 0; i < sheet->tabView()->count(); ++i)
                tabs.append(sheet->tabView()->tabText(i));
            sheet->findChild<QPushButton*>(QLatin1String(button))->click();
            // If pressing the button leaves the sheet open (an alert may have stopped it),
            // reject() closes it so perform() returns, and the alerts' titles explain why.
            if (sheet->isVisible()) {
                ADD_FAILURE() << "the sheet stays open: " << m_alerts.titles().join(u',').toStdString();
                sheet->reject();
            }
        });
        m_document->perform(QMBDocumentCommand::editItemAttributes);
        return tabs;
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    QMBDocument* m_document = nullptr;
};

} // namespace

TEST_F(DocumentItemSpecifics, TheCommandOpensTheSheetAndTakesItsResultOnlyOnOK)
{
    // One set under key "100" at version "1". Cancel must leave it equal, and OK must replace it
    // with the sheet's result.
    const QVariantMap before{{QStringLiteral("100"), QVariantMap{{QStringLiteral("version"), QStringLiteral("1")}}}};
    m_document->item()->setAttributeSets(before);

    // The category's own set and the site-wide set it does not exclude.
    EXPECT_EQ(editPressing("cancelButton"), QStringList({QStringLiteral("Alpha site-wide"), QStringLiteral("Books")}));
    EXPECT_EQ(m_document->item()->attributeSets(), before);

    // After OK, the set under "100" carries version "8" and a "values" map with key "2". Neither
    // is in the set stored before, so both can only come from the sheet.
    editPressing("okButton");
    const QVariantMap books = m_document->item()->attributeSets().value(QStringLiteral("100")).toMap();
    EXPECT_EQ(books.value(QStringLiteral("version")), QVariant(QStringLiteral("8")));
    EXPECT_TRUE(books.value(QStringLiteral("values")).toMap().contains(QStringLiteral("2")));
    // Neither pass, Cancel or OK, may show an alert.
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

#endif

#ifdef DW_SHELL_TEST_STORES

// Without a fixture, this test sets up and tears down by hand, in the fixture's order, using site
// 3's category tree and attribute sets from the DW_SHELL_TEST_STORES folder.
TEST(DocumentItemSpecificsNames, NameTheCategoriesSetsAndCustomDetails)
{
    QMLogManagerForTesting::resetSharedInstance();
    dw::test::TemporaryXdg xdg;
    dw::test::ScriptedAlertPresenter alerts;
    ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
    SQCategoryCacheManagerForTesting::resetSharedCache();
    // A file that cannot be opened reads as empty bytes rather than failing here.
    const auto read = [](const char* name) {
        QFile file(QStringLiteral(DW_SHELL_TEST_STORES) + u'/' + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
    ASSERT_TRUE(categories->saveCategoryTreeFileData(read("Categories.site3.sqlite"), 3));
    ASSERT_TRUE(categories->saveCharacteristicSetsFileData(read("Attributes.site3.sqlite"), 3));
    // The model source is cleared again with nullptr at the end, before the stores are unloaded.
    QMCategoryDataManager::installAsModelSource(categories);
    auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
    document->item()->setSiteID(3);

    // Edit… follows what the pane says: where there is nothing to edit it would only tell so.
    const QPushButton* edit = QMBDocumentForTesting::settingsPane(*document)->editAttributesButton;
    // For each category: the pane's set names as joined text, and whether Edit… is enabled.
    // Category 0 expects no names and a disabled button.
    const struct Row
    {
        int category;
        const char* names;
        bool editable;
    } rows[] = {
        {50, "Custom Details", true}, // custom details and no attribute set: nothing "Not available"
        {51, "Timepieces", true},     {52, "Custom Details, Timepieces", true},
        {53, "Not available", false}, {0, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.category);
        document->item()->setCategory(row.category);
        // The names are recomputed after each category change, and the button is checked only
        // after that recompute.
        document->settingsPaneController()->computeAndUpdateAttributeSetNamesForItem(document->item());
        EXPECT_EQ(document->settingsPaneController()->currentItemAttributeSetNames().toStdString(), row.names);
        EXPECT_EQ(edit->isEnabled(), row.editable);
    }
    // Without the site's data Edit… stays: it offers the download.
    document->item()->setSiteID(77);
    document->item()->setCategory(53);
    document->settingsPaneController()->computeAndUpdateAttributeSetNamesForItem(document->item());
    EXPECT_TRUE(edit->isEnabled());

    // Teardown runs in reverse order of setup: the document, the model source, the stores, the
    // cache, then the log.
    delete document;
    QMCategoryDataManager::installAsModelSource(nullptr);
    SQCategoryDataManagerForTesting::unloadAll(*categories);
    SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
    SQCategoryCacheManagerForTesting::resetSharedCache();
    QMLogManagerForTesting::resetSharedInstance();
}

#endif
