#include "DWCoreDataEbayDataClasses/SQCategoriesDatabase.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "DWKit/gui/QMUndoManager.h"
#include "ShellTestSupport.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/widgets/QMCommonPrefsController.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentForTesting.h"
#include "shell/QMBPreferencesPanelController.h"
#include "shell/QMBPreferencesPanelControllerForTesting.h"
#include "shell/QMBSettingsPane.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kLastPane = QLatin1String(kQMLastSelectedPreferencesPaneKey);

// The window with the program's registered defaults, a location entered and no category data for
// any site; alerts answered by script.
class Preferences : public ::testing::Test
{
protected:
    Preferences()
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        preferences().setDefaultLocation(QStringLiteral("Hamburg"));
    }
    ~Preferences() override
    {
        for (auto* document : QMBDocumentController::sharedDocumentController().documents())
            delete document;
    }

    static QMPreferencesManager& preferences() { return QMPreferencesManager::sharedInstance(); }
    static dw::UserDefaults& defaults() { return dw::UserDefaults::standard(); }
    static QString checkedToolbarItem(const QMBPreferencesPanelController& window)
    {
        for (int index = 0; index < QMBPreferencesPanelController::PaneCount; ++index) {
            if (window.toolbarItemForPane(index)->isChecked())
                return window.toolbarItemForPane(index)->objectName();
        }
        return QString();
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
};

} // namespace

TEST_F(Preferences, OpensThePaneShownLast)
{
    struct Case
    {
        QVariant stored;
        int pane;
        const char* item;
    };
    const Case cases[] = {
        {5, QMBPreferencesPanelController::ImageServerPane, "ImageServer"},
        {3, QMBPreferencesPanelController::CategoriesPane, "Categories"},
        {6, QMBPreferencesPanelController::GeneralPane, "General"},
        {-1, QMBPreferencesPanelController::GeneralPane, "General"},
        {QVariant(), QMBPreferencesPanelController::GeneralPane, "General"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.stored.toString().toStdString());
        defaults().setObject(row.stored, kLastPane);
        QMBPreferencesPanelController window;
        EXPECT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window), row.pane);
        EXPECT_EQ(window.centralWidget(), QMBPreferencesPanelControllerForTesting::paneAtIndex(window, row.pane));
        EXPECT_EQ(checkedToolbarItem(window), QLatin1String(row.item));
    }
}

// Opened and closed again and again, the window stays where the seller put it: a desktop's title
// bar must not move it down at every opening.
TEST_F(Preferences, TheWindowOpensWhereItWasClosed)
{
    defaults().setObject(int(QMBPreferencesPanelController::UpdatePane), kLastPane);
    QList<QRect> frames;
    for (int cycle = 0; cycle < 4; ++cycle) {
        QMBPreferencesPanelController window;
        window.show();
        if (cycle == 0)
            window.move(300, 356);
        frames.append(window.frameGeometry());
        ASSERT_TRUE(window.close());
    }
    EXPECT_EQ(frames, QList<QRect>(4, frames[0]));
}

// The default prices are read as the seller types them, grouping as grouping and with a currency
// sign; text that is no amount, or has more decimals than the currency, is refused at the field
// with a word and the stored price kept. A stored price shown and left with Tab, nothing typed,
// stays as stored.
TEST_F(Preferences, DefaultPricesAreReadAsMeantOrRefusedWithAWord)
{
    const QLocale saved;
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    defaults().setObject(int(QMBPreferencesPanelController::ItemDefaultsPane), kLastPane);
    defaults().setObject(QStringLiteral("1.13"), QStringLiteral("defaultMinimumBid"));
    QMBPreferencesPanelController window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    {
        auto* shown = window.findChild<QLineEdit*>(QStringLiteral("minimumBidField"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text(), QStringLiteral("1,13"));
        shown->setEnabled(true);
        shown->setFocus();
        QTest::keyClick(shown, Qt::Key_Tab);
        EXPECT_EQ(defaults().stringForKey(QStringLiteral("defaultMinimumBid")), QStringLiteral("1.13"));
    }
    const struct
    {
        const char* field;
        const char* key;
        QString typed;
        const char* stored; // null: refused
    } rows[] = {
        {"minimumBidField", "defaultMinimumBid", QStringLiteral("1.000"), "1000.00"},
        {"buyItNowPriceField", "defaultBuyItNowPrice", QStringLiteral("1.234,56 €"), "1234.56"},
        {"reservedPriceTextField", "reservePrice", QStringLiteral("EUR 1,234.5"), "1234.50"},
        {"buyItNowPriceField", "defaultBuyItNowPrice", QStringLiteral("abc"), nullptr},
        {"minimumBidField", "defaultMinimumBid", QStringLiteral("1.23.4"), nullptr},
        {"reservedPriceTextField", "reservePrice", QStringLiteral("1,234"), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        auto* field = window.findChild<QLineEdit*>(QLatin1String(row.field));
        ASSERT_TRUE(field);
        const QString before = field->text();
        const QString stored = defaults().stringForKey(QLatin1String(row.key));
        field->setEnabled(true);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        for (const QChar character : row.typed)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
        QTest::keyClick(field, Qt::Key_Tab);
        auto* word = window.findChild<QLabel*>(QLatin1String(row.field) + QStringLiteral("Refusal"));
        if (row.stored) {
            EXPECT_EQ(defaults().stringForKey(QLatin1String(row.key)), QLatin1String(row.stored));
            EXPECT_FALSE(word && word->isVisible());
        } else {
            EXPECT_EQ(defaults().stringForKey(QLatin1String(row.key)), stored);
            EXPECT_EQ(field->text(), before);
            ASSERT_TRUE(word);
            EXPECT_TRUE(word->isVisible());
            EXPECT_TRUE(word->text().contains(row.typed)) << word->text().toStdString();
        }
    }
}

TEST_F(Preferences, AnEmptyLocationKeepsTheGeneralPaneAndChangesNothing)
{
    QMBPreferencesPanelController window;
    window.show();
    auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
    ASSERT_TRUE(document);
    // A new default site and a document still on the old one; then the location is cleared.
    window.findChild<QComboBox*>(QStringLiteral("sitePopup"))
        ->setCurrentIndex(window.findChild<QComboBox*>(QStringLiteral("sitePopup"))->findData(77));
    window.commonPrefsController()->sitePopupChanged(window.findChild<QComboBox*>(QStringLiteral("sitePopup")));
    window.findChild<QLineEdit*>(QStringLiteral("locationField"))->setText(QString());

    window.toolbarItemForPane(QMBPreferencesPanelController::UpdatePane)->trigger();
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Incomplete Configuration")});
    EXPECT_EQ(m_alerts.alerts().value(0).informativeText, QStringLiteral("Please enter your location."));
    EXPECT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window),
              QMBPreferencesPanelController::GeneralPane);
    EXPECT_EQ(checkedToolbarItem(window), QStringLiteral("General"));
    EXPECT_FALSE(defaults().hasKey(kLastPane));
    EXPECT_EQ(document->item()->siteID(), 0);
    EXPECT_EQ(preferences().defaultSiteID(), 77);

    // Closing the window is the same leave.
    m_alerts.clear();
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Incomplete Configuration")});

    // With a location the seller moves on (the missing category data is ignored).
    m_alerts.clear();
    window.findChild<QLineEdit*>(QStringLiteral("locationField"))->setText(QStringLiteral("Bremen"));
    m_alerts.answer(0); // Update Documents
    m_alerts.answer(0); // Prices Not Converted: OK
    m_alerts.answer(2); // Ignore
    window.changeToViewAtIndex(QMBPreferencesPanelController::UpdatePane, false);
    EXPECT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window),
              QMBPreferencesPanelController::UpdatePane);
    EXPECT_EQ(defaults().integerForKey(kLastPane), QMBPreferencesPanelController::UpdatePane);
}

TEST_F(Preferences, ANewDefaultSiteUpdatesOrRevertsTheOpenDocuments)
{
    struct Case
    {
        const char* name;
        int answer; // to "Change Default Site"
        qint64 documentSite;
        qint64 siteAfter;
        qint64 oldSiteAfter;
        QStringList alerts;
    };
    const Case cases[] = {
        // The listing's prices stay the numbers they were, in another currency: the seller is told.
        {"Update Documents converts the listing and says its prices were not converted",
         0,
         77,
         77,
         77,
         {QStringLiteral("Change Default Site"), QStringLiteral("Prices Not Converted"),
          QStringLiteral("Missing Category Data")}},
        {"Revert puts the old site back",
         1,
         0,
         0,
         0,
         {QStringLiteral("Change Default Site"), QStringLiteral("Missing Category Data")}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        dw::test::TemporaryXdg xdg;
        ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        preferences().setDefaultLocation(QStringLiteral("Hamburg"));
        m_alerts.clear();
        auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
        ASSERT_TRUE(document);
        document->item()->setLocation(QStringLiteral("Boston"));
        QMBPreferencesPanelController window;
        auto* sites = window.findChild<QComboBox*>(QStringLiteral("sitePopup"));
        sites->setCurrentIndex(sites->findData(77));
        window.commonPrefsController()->sitePopupChanged(sites);
        const qint64 euro = preferences().defaultCurrencyID();

        document->item()->setMinimumBid(QStringLiteral("120.00"));
        m_alerts.answer(row.answer);
        if (row.answer == 0)
            m_alerts.answer(0); // "Prices Not Converted": OK
        m_alerts.answer(2);     // "Missing Category Data": Ignore
        window.changeToViewAtIndex(QMBPreferencesPanelController::ItemDefaultsPane, false);
        EXPECT_EQ(m_alerts.titles(), row.alerts);
        EXPECT_EQ(document->item()->minimumBid(), QStringLiteral("120.00")) << "never converted unasked";
        if (row.answer == 0) {
            const QString told = m_alerts.alerts().value(1).informativeText;
            EXPECT_TRUE(told.contains(QStringLiteral("US Dollar before, Euro now"))) << told.toStdString();
        }
        EXPECT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window),
                  QMBPreferencesPanelController::ItemDefaultsPane);
        EXPECT_EQ(preferences().defaultSiteID(), row.siteAfter);
        EXPECT_EQ(window.oldSiteID(), row.oldSiteAfter);
        EXPECT_EQ(document->item()->siteID(), row.documentSite);
        if (row.answer == 0) {
            // The document took over the location defaults of the new site.
            EXPECT_EQ(document->item()->location(), QStringLiteral("Hamburg"));
            EXPECT_EQ(document->item()->currency(), euro);
        } else {
            EXPECT_EQ(document->item()->location(), QStringLiteral("Boston"));
            EXPECT_EQ(preferences().defaultCurrencyID(), 1);
            EXPECT_EQ(sites->currentData().toLongLong(), 0);
        }
        delete document;
    }
}

// The default site taken round the world (US, UK, Germany, Austria, US) with "Update Documents",
// and before each move the seller fills in the shipping of two open listings with services of the
// site they are on: the new site offers none of them, and the alert names every one, with its fee
// and its listing, whether the currency changed too ("Prices Not Converted") or not; no service the
// listings hold afterwards is one the new site does not offer. Each move is a step of its
// document's history: Undo there puts the listing back on its site with its services.
TEST_F(Preferences, ASiteChangeRoundTripNamesEveryShippingServiceItRemoves)
{
    auto& sites = QMSiteDescriptionManager::sharedInstance();
    QList<QMBDocument*> documents;
    for (const char* title : {"Brass lamp", "Oak chair"}) {
        auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
        ASSERT_TRUE(document);
        document->item()->setTitle(QString::fromUtf8(title));
        documents << document;
    }
    QMBPreferencesPanelController window;
    auto* sitePopup = window.findChild<QComboBox*>(QStringLiteral("sitePopup"));
    ASSERT_TRUE(sitePopup);
    const struct
    {
        const char* name;
        qint64 from;
        qint64 to;
        const char* title;
    } legs[] = {
        {"US to UK", 0, 3, "Prices Not Converted"},
        {"UK to Germany", 3, 77, "Prices Not Converted"},
        {"Germany to Austria, both in euros", 77, 16, "Shipping Services Removed"},
        {"Austria back to the US", 16, 0, "Prices Not Converted"},
    };
    for (const auto& leg : legs) {
        SCOPED_TRACE(leg.name);
        ASSERT_EQ(preferences().defaultSiteID(), leg.from);
        QStringList expected;
        for (QMBDocument* document : documents) {
            ASSERT_EQ(document->item()->siteID(), leg.from);
            const auto& options = document->item()->shippingOptions();
            options->removeAllDomesticServices();
            options->removeAllInternationalServices();
            const QString site = QString::number(leg.from);
            const QVariantList domestic = sites.domesticShippingServicesForSiteID(site);
            const QVariantList international = sites.internationalShippingServicesForSiteID(site);
            ASSERT_GE(domestic.size(), 2);
            ASSERT_GE(international.size(), 1);
            const struct
            {
                QVariantMap service;
                const char* fee;
                bool international;
            } chosen[] = {{domestic[0].toMap(), "4.90", false},
                          {domestic[1].toMap(), "12.50", false},
                          {international[0].toMap(), "31.00", true}};
            for (const auto& row : chosen) {
                const QString id = row.service.value(QStringLiteral("ServiceID")).toString();
                if (row.international)
                    options->addInternationalShippingServiceWithID(id, QString::fromUtf8(row.fee), false,
                                                                   QStringLiteral("0"));
                else
                    options->addDomesticShippingServiceWithID(id, QString::fromUtf8(row.fee), false,
                                                              QStringLiteral("0"));
                expected << QStringLiteral("“%1”: %2 at %3%4")
                                .arg(document->item()->title(),
                                     row.service.value(QStringLiteral("ServiceName")).toString(),
                                     QString::fromUtf8(row.fee),
                                     row.international ? QStringLiteral(" (international)") : QString());
            }
        }

        window.changeToViewAtIndex(QMBPreferencesPanelController::GeneralPane, false);
        sitePopup->setCurrentIndex(sitePopup->findData(leg.to));
        window.commonPrefsController()->sitePopupChanged(sitePopup);
        m_alerts.clear();
        m_alerts.answer(0); // "Change Default Site": Update Documents
        m_alerts.answer(0); // what was not kept: OK
        m_alerts.answer(2); // "Missing Category Data": Ignore
        window.changeToViewAtIndex(QMBPreferencesPanelController::ItemDefaultsPane, false);
        ASSERT_EQ(m_alerts.titles(), (QStringList{QStringLiteral("Change Default Site"), QString::fromUtf8(leg.title),
                                                  QStringLiteral("Missing Category Data")}));
        const QString told = m_alerts.alerts().value(1).informativeText;
        for (const QString& line : expected + QStringList{QStringLiteral("Edit ▸ Undo puts them back.")})
            EXPECT_TRUE(told.contains(line)) << line.toStdString() << " in " << told.toStdString();
        for (QMBDocument* document : documents) {
            SCOPED_TRACE(document->item()->title().toStdString());
            EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Change eBay Site"));
            EXPECT_TRUE(document->isDocumentEdited());
            EXPECT_EQ(document->item()->siteID(), leg.to);
            const auto& options = document->item()->shippingOptions();
            EXPECT_EQ(options->domesticShippingServiceCount() + options->internationalShippingServiceCount(), 0)
                << "none of them is offered on the new site";
        }
    }
    documents.first()->undoManager()->undo();
    const auto& listing = *documents.first()->item();
    EXPECT_EQ(listing.siteID(), 16);
    EXPECT_EQ(listing.shippingOptions()->domesticShippingServiceCount(), 2);
    EXPECT_EQ(listing.shippingOptions()->internationalShippingServiceCount(), 1);
    EXPECT_EQ(documents.last()->item()->siteID(), 0) << "the other document's history is its own";
}

// A site stored without a currency of its own (only the registered default, which the site does
// not use): new listings take the site's currency, the General pane shows that very currency and
// stores it, and a listing's currency is never replaced by one its site does not take.
TEST_F(Preferences, TheCurrencyShownIsTheOneStoredAndGivenToListings)
{
    preferences().setDefaultSiteID(77);
    ASSERT_FALSE(defaults().persistentValues().contains(QStringLiteral("currencyID")));
    auto* before = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->item()->currency(), 7);
    EXPECT_EQ(QMBDocumentForTesting::settingsPane(*before)->currencyField->text(), QStringLiteral("Euro"));
    // A listing of the site keeps its currency when the default is one the site does not use.
    before->copyDefaultLocationSettingsToItem(before->item());
    EXPECT_EQ(before->item()->currency(), 7);
    EXPECT_FALSE(before->isDocumentEdited()) << "nothing changed";

    QMBPreferencesPanelController window;
    auto* currencies = window.findChild<QComboBox*>(QStringLiteral("currencyPopup"));
    EXPECT_EQ(currencies->currentText(), QStringLiteral("Euro"));
    EXPECT_EQ(preferences().defaultCurrencyID(), currencies->currentData().toLongLong()) << "shown is stored";
    auto* after = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
    EXPECT_EQ(after->item()->currency(), 7);
}

TEST_F(Preferences, NoDocumentOnAnotherSiteAsksOnlyForTheCategoryData)
{
    QMBPreferencesPanelController window;
    preferences().setDefaultSiteID(77);
    m_alerts.answer(1); // "Missing Category Data": Cancel
    window.changeToViewAtIndex(QMBPreferencesPanelController::TokenPane, false);
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Missing Category Data")});
    EXPECT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window),
              QMBPreferencesPanelController::GeneralPane);
    EXPECT_EQ(checkedToolbarItem(window), QStringLiteral("General"));
    EXPECT_EQ(window.oldSiteID(), 0);

    // With the site's data complete nothing is asked.
    dw::test::saveCompleteCategoryDataOfSite77();
    m_alerts.clear();
    window.changeToViewAtIndex(QMBPreferencesPanelController::TokenPane, false);
    EXPECT_TRUE(m_alerts.titles().isEmpty());
    EXPECT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window),
              QMBPreferencesPanelController::TokenPane);
    EXPECT_EQ(checkedToolbarItem(window), QStringLiteral("Token"));

    // A damaged store is told damaged, not missing, and removed for a download to replace.
    SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
    window.changeToViewAtIndex(QMBPreferencesPanelController::GeneralPane, false);
    QFile damaged(SQCategoriesDatabase::storePathForSiteID(77));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    m_alerts.clear();
    m_alerts.answer(1); // "Damaged Category Data": Cancel
    window.changeToViewAtIndex(QMBPreferencesPanelController::TokenPane, false);
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Damaged Category Data")});
    EXPECT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window),
              QMBPreferencesPanelController::GeneralPane);
    EXPECT_FALSE(QFileInfo::exists(damaged.fileName())) << "removed for a download to replace";
    SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
}

TEST_F(Preferences, PictureServerPaneOffersWhatTheSystemAllows)
{
    defaults().setInteger(kQMImageUploadingSystemDotMac, QStringLiteral("ImageUploadingSystem"));
    defaults().setInteger(199, QStringLiteral("ImageSizePopupTag"));
    defaults().setInteger(QMBPreferencesPanelController::ImageServerPane, kLastPane);
    QMBPreferencesPanelController window;
    auto* systems = window.findChild<QComboBox*>(QStringLiteral("imageUploadSystemPopup"));
    auto* sizes = window.findChild<QComboBox*>(QStringLiteral("serverImageSizePopup"));
    auto tags = [](const QComboBox* popUp) {
        QList<int> list;
        for (int index = 0; index < popUp->count(); ++index)
            list << popUp->itemData(index).toInt();
        return list;
    };
    // MobileMe is there only while it is the stored choice, and leaving it so asks first.
    EXPECT_EQ(tags(systems), (QList<int>{300, 301, 304}));
    EXPECT_EQ(systems->currentData().toInt(), 301);
    m_alerts.answer(1); // Cancel
    window.changeToViewAtIndex(QMBPreferencesPanelController::UpdatePane, false);
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("MobileMe discontinued")});
    EXPECT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window),
              QMBPreferencesPanelController::ImageServerPane);

    // The maker's server takes no original-size pictures: the size becomes 800 × 600.
    systems->setCurrentIndex(systems->findData(304));
    Q_EMIT systems->activated(systems->currentIndex());
    EXPECT_EQ(preferences().defaultImageUploadingSystemTag(), 304);
    EXPECT_EQ(tags(systems), (QList<int>{300, 304}));
    EXPECT_TRUE(window.canSelectImageSize());
    EXPECT_EQ(tags(sizes), (QList<int>{201, 202, 203}));
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("ImageSizePopupTag")), 201);
    EXPECT_EQ(sizes->currentData().toInt(), 201);

    m_alerts.clear();
    window.changeToViewAtIndex(QMBPreferencesPanelController::UpdatePane, false);
    EXPECT_TRUE(m_alerts.titles().isEmpty());
    EXPECT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window),
              QMBPreferencesPanelController::UpdatePane);
}
