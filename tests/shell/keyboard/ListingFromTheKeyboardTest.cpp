// A seller's listing road from the keyboard on a desktop with a window manager, against the fake
// Trading API: the Listing menu opened with its Alt key, its commands chosen with the arrow keys
// and Return, the start sheet confirmed with Return, Quit pressed. What the window tells at each
// step is read: the currency, the item number, the state the listing keeps, and whether quitting
// asks about changes.
#include "../../model/FakeCategoryData.h"
#include "../DocumentTestFakes.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "platform/core/AlertPresenterForTesting.h"

#include "DWEBay2/types/EBayAddItemRequestType.h"
#include "DWEBay2/types/EBayAmountType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayPictureDetailsType.h"
#include "DWEBay2/types/EBayUploadSiteHostedPicturesRequestType.h"
#include "DWEBay2/types/EBayVerifyAddItemRequestType.h"
#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/gui/PictureMemoryReservation.h"
#include "DWKit/gui/PictureMemoryReservationForTesting.h"
#include "DWKit/gui/QMUndoManager.h"
#include "Operations/QMAddItemOperation.h"
#include "Operations/QMAddItemOperationEnvelope.h"
#include "Operations/QMOperationManager.h"
#include "description/widgets/QMPreviewWebView.h"
#include "description/widgets/QMWebEditor.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMItemDescriptionSource.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMListingTextLimits.h"
#include "model/QMListingUUIDStore.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "panels/QMAddItemProgressPanelController.h"
#include "panels/QMSimpleStartAuctionPanelController.h"
#include "panels/QMSimpleStartAuctionPanelControllerForTesting.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/BackgroundWorkForTesting.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClientForTesting.h"
#include "platform/text/CharacterSet.h"
#include "platform/text/StyledText.h"
#include "platform/widgets/MessageBoxAlertPresenter.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentForTesting.h"
#include "shell/QMBDocumentOperationFeedback.h"
#include "shell/QMBDocumentPanels.h"
#include "shell/QMBDocumentPanelsForTesting.h"
#include "shell/QMBDocumentPictures.h"
#include "shell/QMBDocumentPicturesForTesting.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"
#include "tests/support/AmountCases.h"
#include "tests/support/CameraPicture.h"
#include "tests/support/EventGuard.h"
#include "tests/support/FailingRemotes.h"
#include "tests/support/KeyboardFocus.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/QuitFromTheKeyboard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/WordProcessorClipboard.h"
#include "tests/support/ebay/FakeTradingApi.h"
#include "tests/support/pictures/PictureFixtures.h"
#include "tests/support/preview/PreviewPageDriver.h"
#include "tests/support/preview/RealKeyboard.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

QByteArray reply(const char* call, const QByteArray& inner)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><)") + call +
           R"(Response xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack>)" + inner + "</" + call + "Response>";
}

const QByteArray kFees = "<Fees><Fee><Name>InsertionFee</Name><Fee currencyID=\"EUR\">0.35</Fee></Fee>"
                         "<Fee><Name>ListingFee</Name><Fee currencyID=\"EUR\">0.35</Fee></Fee></Fees>";

// The titles of the message boxes on the screen.
QStringList shownBoxes()
{
    QStringList titles;
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(shown); box && box->isVisible())
            titles << box->text();
    }
    return titles;
}

// A listing as an older release wrote it: the prices under `typed` kept as its seller typed them.
class OlderReleaseAmounts : public QMEbayItem
{
public:
    explicit OlderReleaseAmounts(QMap<QString, QString> typed) : m_typed(std::move(typed)) {}

protected:
    void encodeWithCoderAdditions(dw::KeyedArchiver& coder) const override
    {
        QMEbayItem::encodeWithCoderAdditions(coder);
        for (auto it = m_typed.cbegin(); it != m_typed.cend(); ++it)
            coder.encodeObject(QVariant(it.value()), it.key());
    }

private:
    QMap<QString, QString> m_typed;
};

// The preferences of a seller on the German site who never chose a currency (only the registered
// default stands), the category data of that site, an account with a token, and the fake Trading
// API behind the operation manager; the fee and error sheets are noted instead of run.
class ListingFromTheKeyboard : public ::testing::Test
{
protected:
    ListingFromTheKeyboard()
    {
        QMLogManagerForTesting::resetSharedInstance();
        // As the program starts: the amounts the listing's setters are handed are normalised.
        EXPECT_TRUE(registerApplicationDefaultsAndTransformers(dw::UserDefaults::standard()));
        auto& preferences = QMPreferencesManager::sharedInstance();
        preferences.setDefaultSiteID(77);
        preferences.setDefaultLocation(QStringLiteral("Hamburg"));
        preferences.setDefaultAccountID(QStringLiteral("seller"));
        EXPECT_FALSE(dw::UserDefaults::standard().persistentValues().contains(QStringLiteral("currencyID")));
        QMAccountDataSource::install(m_accounts);
        m_categories->addCategory(77, categoryWithConditions(100, std::nullopt));
        m_ebay.setReply(QStringLiteral("VerifyAddItem"), reply("VerifyAddItem", kFees));
        m_ebay.setReply(QStringLiteral("AddItem"), reply("AddItem", "<ItemID>200000000001</ItemID>" + kFees));
        connectTheOperationManager(m_connectors);
        m_panels.showFeePanel = [this](const QVariantMap& fees, const QString& total, QWidget*) {
            m_feeTotals << total;
            m_fees << fees;
        };
        m_panels.displayErrorPanel = [this](const std::shared_ptr<QMErrorEnvelope>&, const QString&, QWidget*) {
            ++m_errorPanels;
        };
        m_finished = countFinishedEnvelopes(m_finishedCount);
    }
    ~ListingFromTheKeyboard() override
    {
        closeTheListingRoad();
        QMLogManagerForTesting::resetSharedInstance();
    }

    static QMBDocumentController& documents() { return QMBDocumentController::sharedDocumentController(); }

    // A listing on the German site that passes the local checks, verified once (it holds the
    // account's PayPal address) and saved, then opened again: a document the seller has not
    // touched since.
    QMBDocument* openSavedListing(int pictures = 0, const QString& description = QStringLiteral("Solid brass."))
    {
        QStringList files;
        for (int index = 0; index < pictures; ++index) {
            const QString picture = m_xdg.path(QStringLiteral("picture%1.jpg").arg(index));
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(index * 30, 255, 200));
            EXPECT_TRUE(image.save(picture, "JPEG"));
            files << picture;
        }
        return openSavedListing(files, description);
    }
    // The same with the picture files given, saved as `name` in the test's folder.
    QMBDocument* openSavedListing(const QStringList& pictureFiles,
                                  const QString& description = QStringLiteral("Solid brass."),
                                  const QString& name = QStringLiteral("lamp.qvlisting"))
    {
        QMBDocument* made = documents().openUntitledDocumentAndDisplay(false);
        EXPECT_EQ(made->item()->currency(), 7) << "a new listing on the site takes the site's currency";
        EXPECT_EQ(QMBDocumentForTesting::settingsPane(*made)->currencyField->text(), QStringLiteral("Euro"))
            << "and shows it";
        auto& item = *made->item();
        item.setTitle(QStringLiteral("Brass lamp"));
        item.setCategory(100);
        item.setItemDescriptionString(dw::StyledText(description));
        shipWithTheSitesFirstService(item, QStringLiteral("77"));
        item.setPayPalAddress(m_accounts->payPalAddress);
        QList<std::shared_ptr<QMEbayImage>> images;
        for (const QString& picture : pictureFiles)
            images << std::make_shared<QMEbayImage>(picture, QString());
        if (!images.isEmpty())
            item.setImages(images);
        const QString path = m_xdg.path(name);
        QString error;
        EXPECT_TRUE(made->file().writeToFile(path, &error)) << error.toStdString();
        delete made;
        QMBDocument* document = documents().openDocumentWithContentsOfFile(path, true, &error);
        EXPECT_TRUE(document) << error.toStdString();
        if (!document)
            return nullptr;
        document->activateWindow();
        EXPECT_TRUE(dw::test::waitForTheKeyboard(document))
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none")
            << " is active; shown: " << shownBoxes().join(u'|').toStdString();
        EXPECT_FALSE(document->isDocumentEdited());
        return document;
    }

    // Opens the Listing menu with Alt+L and chooses the command with the arrow keys and Return.
    static void chooseFromListingMenu(QMBDocument* document, const char* command)
    {
        auto* menu = document->menuBar()->findChild<QMenu*>(QStringLiteral("listingMenu"));
        ASSERT_TRUE(menu);
        QAction* wanted = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String(command))
                wanted = action;
        }
        ASSERT_TRUE(wanted) << command;
        // The seller is back in the document's window (a progress panel had the keys meanwhile).
        document->activateWindow();
        ASSERT_TRUE(dw::test::waitForTheKeyboard(document));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : document;
        QTest::keyClick(focus, Qt::Key_L, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, dw::test::kEventGuardMilliseconds))
            << "Alt+L opens the Listing menu";
        for (qsizetype step = 0; step <= menu->actions().size() && menu->activeAction() != wanted; ++step)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), wanted);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    void waitForFinishedEnvelopes(int count) { ::waitForFinishedEnvelopes(m_finishedCount, count); }

    // Start Auction from the Listing menu, confirmed with Return once the sheet's own verification
    // (the `finished`-th envelope) has ended; "Auction Started" is answered with button `answer`.
    void startAuctionConfirmed(QMBDocument* document, int finished, int answer)
    {
        chooseFromListingMenu(document, "startAuctionAction");
        const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
        ASSERT_EQ(sheets.size(), 1);
        waitForFinishedEnvelopes(finished);
        ASSERT_TRUE(dw::test::waitForTheKeyboard(sheets.first()->window()));
        m_alerts.answer(answer);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        waitForFinishedEnvelopes(finished + 1);
    }

    // Start Auction, confirmed, "Auction Started" answered "not now": the one AddItem request eBay
    // received, or null (with the failure noted).
    std::shared_ptr<EBayAddItemRequestType> startAuctionAndReadTheRequest(QMBDocument* document)
    {
        startAuctionConfirmed(document, 1, 1);
        if (!QTest::qWaitFor([&] { return m_alerts.titles().contains(QStringLiteral("Auction Started")); },
                             dw::test::kEventGuardMilliseconds)) {
            ADD_FAILURE() << m_alerts.titles().join(u',').toStdString();
            return nullptr;
        }
        const auto added = m_ebay.requests(QStringLiteral("AddItem"));
        if (added.size() != 1u) {
            ADD_FAILURE() << added.size() << " AddItem requests";
            return nullptr;
        }
        return added.front().documentAs<EBayAddItemRequestType>();
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    dw::test::FakeTradingApi m_ebay;
    std::shared_ptr<dw::test::FakeConnectors> m_connectors = std::make_shared<dw::test::FakeConnectors>(m_ebay.url());
    std::shared_ptr<FakeAccounts> m_accounts = std::make_shared<FakeAccounts>();
    ScopedCategoryData m_categories;
    QMBDocumentPanels m_panels;
    QMBDocumentPanelsForTesting::ScopedInstall m_panelsInstalled{m_panels};
    QStringList m_feeTotals;
    QList<QVariantMap> m_fees;
    int m_errorPanels = 0;
    dw::ScopedObservation m_finished;
    int m_finishedCount = 0;
};

} // namespace

// Start Auction, confirmed with Return: "Auction Started" names the item eBay made, the listing keeps
// it and reads as uploaded before, which the next start sheet says.
TEST_F(ListingFromTheKeyboard, AStartedAuctionNamesItsItemAndTheNextStartSaysItWasUploaded)
{
    QMBDocument* document = openSavedListing();
    ASSERT_TRUE(document);

    chooseFromListingMenu(document, "startAuctionAction");
    auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
    ASSERT_EQ(sheets.size(), 1);
    QPointer<QMSimpleStartAuctionPanelController> sheet = sheets.first();
    EXPECT_FALSE(sheet->window()->findChild<QLabel*>(QStringLiteral("secondaryMessageField"))->isVisible());
    waitForFinishedEnvelopes(1); // the sheet's own verification
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(dw::test::waitForTheKeyboard(sheet->window()));
    m_alerts.answer(1); // "Auction Started": not now
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    waitForFinishedEnvelopes(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_alerts.titles().contains(QStringLiteral("Auction Started")); },
                                dw::test::kEventGuardMilliseconds))
        << m_alerts.titles().join(u',').toStdString();
    const QString told = m_alerts.alerts().last().informativeText;
    EXPECT_TRUE(told.startsWith(QStringLiteral("Quillmart Vodar successfully started your auction. Do you want to "
                                               "view the auction page now?")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("“Brass lamp” is item 200000000001 on eBay."))) << told.toStdString();
    EXPECT_EQ(document->item()->startedAuctionItemIDs(), QStringList{QStringLiteral("200000000001")});
    EXPECT_EQ(document->item()->itemState(), QMEbayItemStateAddedTemplate);
    EXPECT_TRUE(document->isDocumentEdited()) << "the listing keeps the item it made";

    chooseFromListingMenu(document, "startAuctionAction");
    sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
    ASSERT_EQ(sheets.size(), 1);
    sheet = sheets.first();
    auto* uploaded = sheet->window()->findChild<QLabel*>(QStringLiteral("secondaryMessageField"));
    EXPECT_TRUE(uploaded->isVisible());
    EXPECT_EQ(uploaded->text(),
              QStringLiteral("The selected template has been uploaded to eBay at least once before."));
    waitForFinishedEnvelopes(3);
    ASSERT_TRUE(dw::test::waitForTheKeyboard(sheet->window()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet; }, dw::test::kEventGuardMilliseconds))
        << "Escape cancels the sheet";
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);
}

// What the seller types reaches eBay as typed: the joiners of an emoji sequence, a Persian word's
// non-joiner, a variation selector and the other format characters, typed one key at a time into
// the title, are in the AddItem request and in the saved document.
TEST_F(ListingFromTheKeyboard, TheTitleTypedWithJoinersReachesEBayAsTyped)
{
    const struct
    {
        const char* name;
        QString text;
    } rows[] = {
        {"cook (zero-width joiner)", QStringLiteral("\U0001F469\u200D\U0001F373")},
        {"family", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")},
        {"Persian word (zero-width non-joiner)", QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645")},
        {"heart (variation selector)", QStringLiteral("\u2764\uFE0F")},
        {"soft hyphen, word joiner, zero-width space", QStringLiteral("Brass\u00ADlamp\u2060s\u200Bx")},
    };
    QString title = QStringLiteral("Lamp");
    for (const auto& row : rows)
        title += u' ' + row.text;

    QMBDocument* document = openSavedListing();
    ASSERT_TRUE(document);
    QLineEdit* field = QMBDocumentForTesting::settingsPane(*document)->titleLineEdit;
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, dw::test::kEventGuardMilliseconds));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // One key per character, as a keyboard layout or an input method gives them (a character
    // beyond the Basic Multilingual Plane comes whole).
    dw::forEachCodePoint(title, [&](char32_t, QStringView character) {
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, character.toString(), Qt::NoModifier);
    });
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(field->text(), title);
    ASSERT_EQ(document->item()->title(), title);

    const auto request = startAuctionAndReadTheRequest(document);
    ASSERT_TRUE(request && request->item());
    const QString sent = request->item()->title();
    EXPECT_EQ(sent, title);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(sent.contains(row.text));
    }

    const QString path = m_xdg.path(QStringLiteral("typed.qvlisting"));
    QString error;
    ASSERT_TRUE(document->file().writeToFile(path, &error)) << error.toStdString();
    delete document;
    QMBDocument* reopened = documents().openDocumentWithContentsOfFile(path, false, &error);
    ASSERT_TRUE(reopened) << error.toStdString();
    EXPECT_EQ(reopened->item()->title(), title);
    delete reopened;
}

// The settings pane counts as eBay counts, in characters: a title of 76 letters and four emoji is
// full, and the fifth emoji is refused with a word that names the limit, as is the 56th character
// of a subtitle. What the fields keep reaches eBay whole.
TEST_F(ListingFromTheKeyboard, TitleAndSubtitleStopAtEBaysLimitsWithAWordAndReachEBayWhole)
{
    const QString bulb = QStringLiteral("\U0001F4A1");
    QMBDocument* document = openSavedListing();
    ASSERT_TRUE(document);
    const struct
    {
        const char* name;
        QLineEdit* field;
        QString key;
        QString typed;
        QString kept;
    } rows[] = {
        {"title", QMBDocumentForTesting::settingsPane(*document)->titleLineEdit, QStringLiteral("title"),
         QString(76, u'x') + bulb.repeated(5), QString(76, u'x') + bulb.repeated(4)},
        {"subtitle", QMBDocumentForTesting::settingsPane(*document)->subTitleLineEdit, QStringLiteral("subTitle"),
         QString(54, u'x') + bulb + QStringLiteral("yz"), QString(54, u'x') + bulb},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseClick(row.field, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return row.field->hasFocus(); }, dw::test::kEventGuardMilliseconds));
        QTest::keyClick(row.field, Qt::Key_A, Qt::ControlModifier);
        dw::forEachCodePoint(row.typed, [&](char32_t, QStringView character) {
            QTest::sendKeyEvent(QTest::Click, row.field, Qt::Key_unknown, character.toString(), Qt::NoModifier);
        });
        EXPECT_EQ(QToolTip::text(), QMListingTextLimits::refusalText(row.key)) << "the refusal says why";
        QTest::keyClick(row.field, Qt::Key_Tab);
        EXPECT_EQ(row.field->text(), row.kept);
        EXPECT_EQ(document->item()->valueForKey(row.key).toString(), row.kept);
    }

    const auto request = startAuctionAndReadTheRequest(document);
    ASSERT_TRUE(request && request->item());
    EXPECT_EQ(request->item()->title(), rows[0].kept);
    EXPECT_EQ(request->item()->subTitle(), rows[1].kept);
}

// Amounts typed key by key, or pasted, into the window's money fields, in the seller's locale, reach
// eBay as the seller meant them: grouping read as grouping (US, German, French, Swiss, Indian), with
// currency signs and codes. Text that is no amount, or has more decimals than the currency, is
// refused with a word at its field, which shows the amount from before again, and that amount is
// what eBay gets: never a shrunk part, never a cent rounded away, never 0.
TEST_F(ListingFromTheKeyboard, TypedAmountsReachEBayAsMeantOrAreRefusedWithAWord)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const struct
    {
        const char* name;
        QLocale locale;
        QString start;
        QString buyItNow;
        QString fee;
        const char* sentStart;
        const char* sentBuyItNow;
        const char* sentFee;
        bool refused;
        bool pasted = false;
    } rows[] = {
        {"C", QLocale::c(), QStringLiteral("1,000"), QStringLiteral("1,234.56"), QStringLiteral("4.90"), "1000",
         "1234.56", "4.9", false},
        {"US", us, QStringLiteral("1,000"), QStringLiteral("$1,234.56"), QStringLiteral("1,234.50"), "1000", "1234.56",
         "1234.5", false},
        {"German", german, QStringLiteral("1.000"), QStringLiteral("1.234,56 €"), QStringLiteral("EUR 1.234,5"), "1000",
         "1234.56", "1234.5", false},
        {"French", QLocale(QLocale::French, QLocale::France), QStringLiteral("1\u202F000"),
         QStringLiteral("1\u00A0234,56\u00A0€"), QStringLiteral("1 234,50"), "1000", "1234.56", "1234.5", false},
        {"Swiss", QLocale(QLocale::German, QLocale::Switzerland), QStringLiteral("1'000"),
         QStringLiteral("CHF 1\u2019234.56"), QStringLiteral("Fr. 1'234.50"), "1000", "1234.56", "1234.5", false},
        {"Indian", QLocale(QLocale::English, QLocale::India), QStringLiteral("1,00,000"),
         QStringLiteral("\u20B91,23,456.78"), QStringLiteral("1,234.5"), "100000", "123456.78", "1234.5", false},
        {"pasted in German", german, QStringLiteral("1.000"), QStringLiteral("1.234,56 €"), QStringLiteral("4,90"),
         "1000", "1234.56", "4.9", false, true},
        {"no amounts", us, QStringLiteral("abc"), QStringLiteral("1,23,4"), QStringLiteral("1.2.3,4"), "2", "20", "4.9",
         true},
        {"a German's third decimals", german, QStringLiteral("1,234"), QStringLiteral("0,125 €"),
         QStringLiteral("4,905"), "2", "20", "4.9", true},
        {"a third decimal pasted in the US", us, QStringLiteral("1.234"), QStringLiteral("$0.125"),
         QStringLiteral("4.905"), "2", "20", "4.9", true, true},
        {"a zero's third decimals pasted in French", QLocale(QLocale::French, QLocale::France), QStringLiteral("0,125"),
         QStringLiteral("0.125\u00A0€"), QStringLiteral("0.125"), "2", "20", "4.9", true, true},
    };
    const QLocale saved;
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    const QRegularExpression sentAmount(
        QStringLiteral("<(StartPrice|BuyItNowPrice|ShippingServiceCost)[^>]*>([^<]*)<"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QLocale::setDefault(row.locale);
        QMBDocument* document = openSavedListing();
        ASSERT_TRUE(document);
        QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
        document->item()->setMinimumBid(QStringLiteral("2"));
        document->item()->setBuyItNowPrice(QStringLiteral("20"));
        QTest::mouseClick(pane->buyItNowCheckBox, Qt::LeftButton);
        ASSERT_TRUE(document->item()->buyItNow());
        for (const auto& entry :
             {std::pair{pane->startingBidLineEdit, row.start}, std::pair{pane->buyItNowLineEdit, row.buyItNow},
              std::pair{pane->domesticShippingFeeLineEdit, row.fee}}) {
            QLineEdit* field = entry.first;
            const QString& typed = entry.second;
            SCOPED_TRACE(field->objectName().toStdString());
            const QString before = field->text();
            QTest::mouseClick(field, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, dw::test::kEventGuardMilliseconds));
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            if (row.pasted) {
                QApplication::clipboard()->setText(typed);
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                ASSERT_EQ(field->text(), typed) << "the paste arrives whole";
            } else {
                dw::forEachCodePoint(typed, [&](char32_t, QStringView character) {
                    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, character.toString(), Qt::NoModifier);
                });
            }
            QTest::keyClick(field, Qt::Key_Tab);
            auto* word = document->findChild<QLabel*>(field->objectName() + QStringLiteral("Refusal"));
            if (row.refused) {
                EXPECT_EQ(field->text(), before) << "the amount from before is shown again";
                ASSERT_TRUE(word);
                EXPECT_TRUE(word->isVisible());
                EXPECT_TRUE(word->text().contains(typed)) << word->text().toStdString();
            } else {
                EXPECT_FALSE(word && word->isVisible());
            }
        }

        const std::size_t sent = m_ebay.requests(QStringLiteral("AddItem")).size();
        startAuctionConfirmed(document, m_finishedCount + 1, 1);
        const auto added = m_ebay.requests(QStringLiteral("AddItem"));
        ASSERT_EQ(added.size(), sent + 1);
        std::map<QString, QString> amounts;
        for (const auto& match : sentAmount.globalMatch(QString::fromUtf8(added.back().xml)))
            amounts[match.captured(1)] = match.captured(2);
        EXPECT_EQ(amounts[QStringLiteral("StartPrice")], QLatin1String(row.sentStart));
        EXPECT_EQ(amounts[QStringLiteral("BuyItNowPrice")], QLatin1String(row.sentBuyItNow));
        EXPECT_EQ(amounts[QStringLiteral("ShippingServiceCost")], QLatin1String(row.sentFee));
        delete document;
    }
}

// A document's amounts keep their value in every locale through the window: this release's stored
// form is read as stored (what the program hands its setters too), never as typed, and a field
// that shows it and is left with Tab, nothing typed, changes nothing; an older release's typed
// shapes are read as typed, named at open, and kept so. Saved, the file holds what eBay gets.
TEST_F(ListingFromTheKeyboard, StoredAndOlderAmountsKeepTheirValueThroughTheFieldsAndReachEBay)
{
    const struct
    {
        const char* name;
        QLocale locale;
        const char* thousand; // "1,000" typed there
    } locales[] = {
        {"C", QLocale::c(), "1000"},
        {"US", QLocale(QLocale::English, QLocale::UnitedStates), "1000"},
        {"German", QLocale(QLocale::German, QLocale::Germany), "1"},
        {"French", QLocale(QLocale::French, QLocale::France), "1"},
        {"Swiss", QLocale(QLocale::German, QLocale::Switzerland), "1000"},
    };
    const QLocale saved;
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    const QRegularExpression sentAmount(
        QStringLiteral("<(StartPrice|BuyItNowPrice|ShippingServiceCost)[^>]*>([^<]*)<"));
    int file = 0;
    for (const auto& locale : locales) {
        SCOPED_TRACE(locale.name);
        QLocale::setDefault(locale.locale);
        QMBDocument* made = openSavedListing();
        ASSERT_TRUE(made);
        auto& item = *made->item();
        // What the program hands its own setters is stored text, the same in every locale.
        item.setMinimumBid(QStringLiteral("1.13"));
        EXPECT_EQ(item.minimumBid(), QStringLiteral("1.13"));
        item.setBuyItNow(true);
        item.setBuyItNowPrice(QStringLiteral("2500"));
        EXPECT_EQ(item.buyItNowPrice(), QStringLiteral("2500.00"));
        item.shippingOptions()->setFee(QStringLiteral("1.1"), 0);
        const QString stored = m_xdg.path(QStringLiteral("stored%1.qvlisting").arg(++file));
        QString error;
        ASSERT_TRUE(made->file().writeToFile(stored, &error)) << error.toStdString();

        auto older = std::make_shared<OlderReleaseAmounts>(
            QMap<QString, QString>{{QStringLiteral("minimumBid"), QStringLiteral("1.234,56")},
                                   {QStringLiteral("buyItNowPrice"), QStringLiteral("1,000")}});
        older->takeValuesFromItem(item);
        older->setUniqueID(dw::UUID());
        older->setShippingOptions(item.shippingOptions()->copy());
        QVariantMap row = older->shippingOptions()->domesticShippingServices().constFirst().toMap();
        row.insert(QString::fromLatin1(kQMShippingOptions_serviceFee), QStringLiteral("4,90"));
        older->shippingOptions()->setDomesticShippingServices({row});
        const QString olderPath = m_xdg.path(QStringLiteral("older%1.qvlisting").arg(file));
        QFile olderFile(olderPath);
        ASSERT_TRUE(olderFile.open(QIODevice::WriteOnly));
        olderFile.write(QMEbayItemContainer::documentDataWithItem(older, QStringLiteral("2")));
        olderFile.close();
        delete made;

        const struct
        {
            QString path;
            bool olderRelease;
            const char* start;
            const char* buyItNow;
            const char* fee;
            const char* sentStart;
            const char* sentBuyItNow;
            const char* sentFee;
        } documentsToList[] = {
            {stored, false, "1.13", "2500.00", "1.1", "1.13", "2500", "1.1"},
            {olderPath, true, "1234.56", nullptr, "4.90", "1234.56", locale.thousand, "4.9"},
        };
        for (const auto& listed : documentsToList) {
            SCOPED_TRACE(listed.olderRelease ? "older release" : "this release");
            m_alerts.clear();
            QMBDocument* document = documents().openDocumentWithContentsOfFile(listed.path, true, &error);
            ASSERT_TRUE(document) << error.toStdString();
            const QString buyItNow =
                listed.buyItNow ? QString::fromLatin1(listed.buyItNow) : QLatin1String(locale.thousand) + u".00";
            if (listed.olderRelease) {
                ASSERT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Amounts Read as Typed")});
                const QString told = m_alerts.alerts().first().informativeText;
                for (const QString& line :
                     {QStringLiteral("“Brass lamp”: starting bid “1.234,56”, now 1234.56"),
                      QStringLiteral("“Brass lamp”: Buy It Now price “1,000”, now %1").arg(buyItNow),
                      QStringLiteral("“4,90”, now 4.90")})
                    EXPECT_TRUE(told.contains(line)) << line.toStdString() << " in " << told.toStdString();
                EXPECT_FALSE(told.contains(QStringLiteral("Undo"))) << "the amount read is the one Undo would bring";
                EXPECT_TRUE(document->isDocumentEdited());
            } else {
                EXPECT_TRUE(m_alerts.titles().isEmpty()) << m_alerts.titles().join(u',').toStdString();
                EXPECT_FALSE(document->isDocumentEdited());
            }
            document->activateWindow();
            ASSERT_TRUE(dw::test::waitForTheKeyboard(document));
            QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
            for (QLineEdit* field :
                 {pane->startingBidLineEdit, pane->buyItNowLineEdit, pane->domesticShippingFeeLineEdit}) {
                SCOPED_TRACE(field->objectName().toStdString());
                const QString shown = field->text();
                QTest::mouseClick(field, Qt::LeftButton);
                ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, dw::test::kEventGuardMilliseconds));
                QTest::keyClick(field, Qt::Key_Tab);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !field->hasFocus(); }, dw::test::kEventGuardMilliseconds));
                EXPECT_EQ(field->text(), shown) << "a field left as it was stands for what it showed";
                const auto* word = document->findChild<QLabel*>(field->objectName() + QStringLiteral("Refusal"));
                EXPECT_FALSE(word && word->isVisible());
            }
            const auto holds = [&](const QMEbayItem& held) {
                EXPECT_EQ(held.minimumBid(), QLatin1String(listed.start));
                EXPECT_EQ(held.buyItNowPrice(), buyItNow);
                EXPECT_EQ(held.shippingOptions()->feeForDomesticShippingServiceAtIndex(0), QLatin1String(listed.fee));
            };
            holds(*document->item());
            ASSERT_TRUE(documents().saveDocument(document));
            QFile savedFile(listed.path);
            ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
            const auto containers = QMEbayItemContainer::containersFromDocumentData(savedFile.readAll());
            ASSERT_TRUE(containers && !containers->isEmpty());
            holds(*containers->first()->item());

            const std::size_t sent = m_ebay.requests(QStringLiteral("AddItem")).size();
            startAuctionConfirmed(document, m_finishedCount + 1, 1);
            const auto added = m_ebay.requests(QStringLiteral("AddItem"));
            ASSERT_EQ(added.size(), sent + 1);
            std::map<QString, QString> amounts;
            for (const auto& match : sentAmount.globalMatch(QString::fromUtf8(added.back().xml)))
                amounts[match.captured(1)] = match.captured(2);
            EXPECT_EQ(amounts[QStringLiteral("StartPrice")], QLatin1String(listed.sentStart));
            EXPECT_EQ(amounts[QStringLiteral("BuyItNowPrice")], QLatin1String(listed.sentBuyItNow));
            EXPECT_EQ(amounts[QStringLiteral("ShippingServiceCost")], QLatin1String(listed.sentFee));
            delete document;
        }
    }
}

// The amounts table in each locale of eBay's sites, through the window from the keyboard. An older
// release's document holding the table's texts opens naming each as it reads ("1.125" and "1.500"
// are no stored form of this release: a thousand and more where "," is the decimal separator;
// "0,125" is 0.13, never 125). Every text of the table typed key by key, and pasted, into the
// Buy It Now field and left with Tab: the listing holds what the seller meant, or the word says why
// and the price from before stays. Every amount the program stores, shown in the pane, left with
// Tab and typed again as shown, stays itself. Saved with Ctrl+S and listed, the file and eBay hold
// what the seller was told.
namespace {

class AmountsFromTheKeyboard : public ListingFromTheKeyboard,
                               public ::testing::WithParamInterface<dw::test::AmountLocale>
{};

const dw::test::TypedAmountCase& amountCase(const char* text)
{
    for (const dw::test::TypedAmountCase& row : dw::test::kTypedAmounts) {
        if (qstrcmp(row.text, text) == 0)
            return row;
    }
    ADD_FAILURE() << text << " is in the amounts table";
    return dw::test::kTypedAmounts[0];
}

} // namespace

TEST_P(AmountsFromTheKeyboard, TheAmountsTableReachesEBayAsTheSellerMeantIt)
{
    const dw::test::AmountLocale& site = GetParam();
    const bool comma = dw::test::commaDecimal(site);
    const QLocale saved;
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    QLocale::setDefault(site.locale());
    const dw::test::TypedAmountCase& startKept = amountCase("1.125");
    const dw::test::TypedAmountCase& buyItNowKept = amountCase("0,125");
    const dw::test::TypedAmountCase& feeKept = amountCase("1.500");
    const dw::test::TypedAmountCase& buyItNowTyped = amountCase("1.234.567,89");

    QMBDocument* made = openSavedListing();
    ASSERT_TRUE(made);
    auto older = std::make_shared<OlderReleaseAmounts>(QMap<QString, QString>{
        {QStringLiteral("minimumBid"), startKept.typed()}, {QStringLiteral("buyItNowPrice"), buyItNowKept.typed()}});
    older->takeValuesFromItem(*made->item());
    older->setUniqueID(dw::UUID());
    older->setShippingOptions(made->item()->shippingOptions()->copy());
    QVariantMap row = older->shippingOptions()->domesticShippingServices().constFirst().toMap();
    row.insert(QString::fromLatin1(kQMShippingOptions_serviceFee), feeKept.typed());
    older->shippingOptions()->setDomesticShippingServices({row});
    const QString path = m_xdg.path(QStringLiteral("older-%1.qvlisting").arg(QLatin1String(site.name)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QMEbayItemContainer::documentDataWithItem(older, QStringLiteral("2")));
    file.close();
    delete made;

    m_alerts.clear();
    QString error;
    QMBDocument* document = documents().openDocumentWithContentsOfFile(path, true, &error);
    ASSERT_TRUE(document) << error.toStdString();
    ASSERT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Amounts Read as Typed")});
    const QString told = m_alerts.alerts().first().informativeText;
    for (const QString& line :
         {QStringLiteral("“Brass lamp”: starting bid “%1”, now %2").arg(startKept.typed(), startKept.kept(comma)),
          QStringLiteral("“Brass lamp”: Buy It Now price “%1”, now %2")
              .arg(buyItNowKept.typed(), buyItNowKept.kept(comma)),
          QStringLiteral("“%1”, now %2").arg(feeKept.typed(), feeKept.kept(comma))})
        EXPECT_TRUE(told.contains(line)) << line.toStdString() << " in " << told.toStdString();
    auto& item = *document->item();
    EXPECT_EQ(item.minimumBid(), startKept.kept(comma));
    EXPECT_EQ(item.buyItNowPrice(), buyItNowKept.kept(comma));
    EXPECT_EQ(item.shippingOptions()->feeForDomesticShippingServiceAtIndex(0), feeKept.kept(comma));

    document->activateWindow();
    ASSERT_TRUE(dw::test::waitForTheKeyboard(document));
    QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
    QLineEdit* field = pane->buyItNowLineEdit;
    QTest::mouseClick(pane->buyItNowCheckBox, Qt::LeftButton);
    ASSERT_TRUE(item.buyItNow());
    const auto leaveWithTab = [&] {
        QTest::keyClick(field, Qt::Key_Tab);
        return QTest::qWaitFor([&] { return !field->hasFocus(); }, dw::test::kEventGuardMilliseconds);
    };
    const auto enter = [&] {
        QTest::mouseClick(field, Qt::LeftButton);
        return QTest::qWaitFor([&] { return field->hasFocus(); }, dw::test::kEventGuardMilliseconds);
    };
    const auto word = [&] { return document->findChild<QLabel*>(field->objectName() + QStringLiteral("Refusal")); };
    for (const dw::test::TypedAmountCase& amount : dw::test::kTypedAmounts) {
        for (const bool paste : {false, true}) {
            SCOPED_TRACE(std::string(amount.name) + (paste ? ", pasted" : ", typed"));
            item.setBuyItNowPrice(QStringLiteral("20.00"));
            ASSERT_TRUE(enter());
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            if (paste) {
                QApplication::clipboard()->setText(amount.typed());
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            } else {
                dw::forEachCodePoint(amount.typed(), [&](char32_t, QStringView character) {
                    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, character.toString(), Qt::NoModifier);
                });
            }
            ASSERT_EQ(field->text(), amount.typed());
            ASSERT_TRUE(leaveWithTab());
            if (const QString meant = amount.read(comma); meant.isNull()) {
                EXPECT_EQ(item.buyItNowPrice(), QStringLiteral("20.00"));
                EXPECT_EQ(field->text(), QStringLiteral("20.00")) << "the price from before is shown again";
                ASSERT_TRUE(word());
                EXPECT_TRUE(word()->isVisible());
                EXPECT_TRUE(word()->text().contains(amount.typed())) << word()->text().toStdString();
            } else {
                EXPECT_EQ(item.buyItNowPrice(), meant);
                EXPECT_FALSE(word() && word()->isVisible());
            }
        }
    }
    for (const char* stored : dw::test::kStoredAmounts) {
        SCOPED_TRACE(stored);
        const QString amount = QString::fromLatin1(stored);
        item.setBuyItNowPrice(amount);
        const QString shown = field->text();
        // Typed again first: the word of the table's last refusal stays until the seller types.
        for (const bool typedAgain : {true, false}) {
            ASSERT_TRUE(enter());
            if (typedAgain) {
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                dw::forEachCodePoint(shown, [&](char32_t, QStringView character) {
                    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, character.toString(), Qt::NoModifier);
                });
            }
            ASSERT_TRUE(leaveWithTab());
            EXPECT_EQ(item.buyItNowPrice(), amount) << shown.toStdString();
            EXPECT_EQ(field->text(), shown);
            EXPECT_FALSE(word() && word()->isVisible());
        }
    }

    // The price eBay gets typed last; the starting bid and the shipping cost as the open read them.
    item.setBuyItNowPrice(QStringLiteral("20.00"));
    ASSERT_TRUE(enter());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    dw::forEachCodePoint(buyItNowTyped.typed(), [&](char32_t, QStringView character) {
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, character.toString(), Qt::NoModifier);
    });
    ASSERT_TRUE(leaveWithTab());
    ASSERT_EQ(item.buyItNowPrice(), buyItNowTyped.read(comma));
    const auto holds = [&](const QMEbayItem& held) {
        EXPECT_EQ(held.minimumBid(), startKept.kept(comma));
        EXPECT_EQ(held.buyItNowPrice(), buyItNowTyped.read(comma));
        EXPECT_EQ(held.shippingOptions()->feeForDomesticShippingServiceAtIndex(0), feeKept.kept(comma));
    };
    const auto inTheFile = [&path]() -> std::shared_ptr<QMEbayItem> {
        const auto containers =
            QMEbayItemContainer::containersFromDocumentFile(path, QMEbayItemContainer::kMaximumDocumentBytes);
        return containers && !containers->isEmpty() ? containers->first()->item() : nullptr;
    };
    QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : document, QKeySequence::Save);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !document->isDocumentEdited(); }, dw::test::kEventGuardMilliseconds));
    const auto written = inTheFile();
    ASSERT_TRUE(written);
    holds(*written);

    const std::size_t sent = m_ebay.requests(QStringLiteral("AddItem")).size();
    startAuctionConfirmed(document, m_finishedCount + 1, 1);
    const auto added = m_ebay.requests(QStringLiteral("AddItem"));
    ASSERT_EQ(added.size(), sent + 1);
    const auto request = added.back().documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(request && request->item() && request->item()->startPrice() && request->item()->buyItNowPrice());
    EXPECT_EQ(request->item()->startPrice()->contents(), QLocale::c().toDouble(startKept.kept(comma)));
    EXPECT_EQ(request->item()->buyItNowPrice()->contents(), QLocale::c().toDouble(buyItNowTyped.read(comma)));
    const QRegularExpression cost(QStringLiteral("<ShippingServiceCost[^>]*>([^<]*)<"));
    EXPECT_EQ(QLocale::c().toDouble(cost.match(QString::fromUtf8(added.back().xml)).captured(1)),
              QLocale::c().toDouble(feeKept.kept(comma)));
    delete document;
}

INSTANTIATE_TEST_SUITE_P(Locales, AmountsFromTheKeyboard, ::testing::ValuesIn(dw::test::kSiteLocales),
                         [](const ::testing::TestParamInfo<dw::test::AmountLocale>& row) {
                             return std::string(row.param.name);
                         });

// On a desktop where no program shows pages (no browser, no desktop session, a fresh home), the
// real xdg-open finds no handler: Help and More Info of the error sheet and "View auction" each say
// that the page could not be opened, and what the desktop answered, instead of doing nothing.
TEST_F(ListingFromTheKeyboard, WithoutABrowserHelpMoreInfoAndViewAuctionSayTheyCannotOpen)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) << "xdg-utils is missing";
    const dw::test::DesktopWithoutBrowser noDesktop;
    const auto notAvailable = [this](const char* title) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_alerts.titles().contains(QString::fromUtf8(title)); },
                                    dw::test::kEventGuardMilliseconds))
            << title << " among " << m_alerts.titles().join(u',').toStdString();
        for (const auto& alert : m_alerts.alerts()) {
            if (alert.messageText != QString::fromUtf8(title))
                continue;
            EXPECT_TRUE(alert.informativeText.contains(QLatin1String("no method available")))
                << alert.informativeText.toStdString();
        }
    };
    m_ebay.setReply(
        QStringLiteral("VerifyAddItem"),
        R"(<?xml version="1.0" encoding="UTF-8"?><VerifyAddItemResponse xmlns="urn:ebay:apis:eBLBaseComponents">)"
        "<Ack>Failure</Ack><Errors><ShortMessage>No leaf category.</ShortMessage><LongMessage>The category "
        "is not a leaf category.</LongMessage><ErrorCode>87</ErrorCode><SeverityCode>Error</SeverityCode>"
        "</Errors><Message><![CDATA[<p>Choose a leaf category.</p>]]></Message></VerifyAddItemResponse>");
    m_panels.displayErrorPanel = [this, notAvailable](const std::shared_ptr<QMErrorEnvelope>& errors,
                                                      const QString& outcome, QWidget* window) {
        ++m_errorPanels;
        // The sheet runs its own loop: the seller's clicks come from inside it.
        QTimer::singleShot(0, [notAvailable] {
            QWidget* pane = nullptr;
            for (QWidget* shown : QApplication::topLevelWidgets()) {
                if (shown->objectName() == QLatin1String("addItemProgressPanel") && shown->isVisible())
                    pane = shown;
            }
            ASSERT_TRUE(pane);
            for (const char* button : {"helpButton", "moreInfoButton"}) {
                auto* pressed = pane->findChild<QPushButton*>(QLatin1String(button));
                ASSERT_TRUE(pressed && pressed->isEnabled()) << button;
                QTest::mouseClick(pressed, Qt::LeftButton);
            }
            notAvailable("Help Not Available");
            notAvailable("eBay’s Message Not Available");
            QTest::mouseClick(pane->findChild<QPushButton*>(QStringLiteral("abortButton")), Qt::LeftButton);
        });
        QMAddItemProgressPanelController::displayPanelForError(errors, window, outcome);
    };
    QMBDocument* document = openSavedListing();
    ASSERT_TRUE(document);
    chooseFromListingMenu(document, "verifyAuctionAction");
    waitForFinishedEnvelopes(1);
    ASSERT_EQ(m_errorPanels, 1);

    m_ebay.setReply(QStringLiteral("VerifyAddItem"), reply("VerifyAddItem", kFees));
    startAuctionConfirmed(document, 2, 0); // "Auction Started": View auction
    notAvailable("Auction Page Not Available");
    const QString told = m_alerts.alerts().last().informativeText;
    EXPECT_TRUE(told.contains(QLatin1String("200000000001"))) << "the page is named: " << told.toStdString();
}

namespace {

// The upload sheet shown on the document window, if any.
QWidget* uploadSheet()
{
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown->objectName() == QLatin1String("addItemProgressPanel") && shown->isVisible())
            return shown;
    }
    return nullptr;
}

// Presses a key on the display once the message box titled `title` is the window the keys go to.
// Such a box may run a modal loop of its own inside the key that opened it, so the key is pressed
// from the event loop, not after it. A quoted name in the title is shown with no-break spaces, so
// the title is compared as the seller reads it. `before` runs just before the key.
class KeyOnAlert
{
public:
    KeyOnAlert(const dw::test::RealKeyboard& keyboard, QString title, QString key, std::function<void()> before)
        : m_title(std::move(title))
    {
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this, &keyboard, key = std::move(key), before = std::move(before)] {
                             auto* box = qobject_cast<QMessageBox*>(QApplication::activeWindow());
                             if (!box || QString(box->text()).replace(QChar::Nbsp, u' ') != m_title)
                                 return;
                             m_timer.stop();
                             before();
                             m_pressed = keyboard.press({key});
                         });
        m_timer.start(10);
    }
    bool pressed() const { return m_pressed; }

private:
    QString m_title;
    QTimer m_timer;
    bool m_pressed = false;
};

// A seller's description of many paragraphs, at least `length` characters long, in the form the
// sanitizer writes.
QString manyParagraphs(qsizetype length)
{
    QString text;
    for (int index = 1; text.size() < length; ++index)
        text += QStringLiteral("<p>Paragraph %1 of the description.</p>").arg(index);
    return text;
}

} // namespace

// However an AddItem's answer fails to arrive once its request may have left (closed before any
// answer, cut off, reset, an empty or foreign answer, silence past the deadline, the seller's
// Cancel All), the window says the item may already be listed, and so does the next start sheet.
// Each attempt carries the UUID of the first, and that UUID was on disk before it reached eBay.
TEST_F(ListingFromTheKeyboard, EveryLostAnswerOfAStartSaysItMayAlreadyBeListed)
{
    QMBDocument* document = openSavedListing();
    ASSERT_TRUE(document);
    const QByteArray listed = reply("AddItem", "<ItemID>200000000001</ItemID>");
    const struct
    {
        const char* name;
        dw::test::FakeHttpReply reply;
        bool cancelled;
        int millisecondsPerSecond; // a shortened deadline; 0: the real one
    } rows[] = {
        {"closed before any answer", {.cutAfterBytes = 0}, false, 0},
        {"cut off within the answer", {.body = listed, .cutAfterBytes = 150}, false, 0},
        {"reset", {.reset = true}, false, 0},
        {"an empty answer", {.body = QByteArray()}, false, 0},
        {"a proxy's error page", {.status = 502, .body = "<html><body>Bad gateway</body></html>"}, false, 0},
        {"silent past the deadline", {.stall = true}, false, 5},
        {"cancelled while eBay lists it", {.stall = true}, true, 0},
    };
    QStringList uuids;
    int finished = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_alerts.clear();
        const std::size_t sent = m_ebay.requests(QStringLiteral("AddItem")).size();
        const QString identity = document->item()->listingIdentity();
        m_ebay.setResponder(QStringLiteral("AddItem"), [identity,
                                                        reply = row.reply](const dw::test::TradingApiRequest& request) {
            const auto add = request.documentAs<EBayAddItemRequestType>();
            EXPECT_TRUE(add && add->item() && QMListingUUIDStore::keptUUIDForListing(identity) == add->item()->uUID())
                << "kept on disk before it went out";
            return reply;
        });
        std::optional<dw::ScopedHttpTimeScale> shortened;
        if (row.millisecondsPerSecond > 0)
            shortened.emplace(row.millisecondsPerSecond);

        chooseFromListingMenu(document, "startAuctionAction");
        const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
        ASSERT_EQ(sheets.size(), 1);
        const QLabel* told = sheets.first()->window()->findChild<QLabel*>(QStringLiteral("secondaryMessageField"));
        EXPECT_EQ(told->isVisible(), finished > 0);
        EXPECT_EQ(told->text().contains(QLatin1String("may already be listed")), finished > 0)
            << told->text().toStdString();
        waitForFinishedEnvelopes(++finished);
        ASSERT_TRUE(dw::test::waitForTheKeyboard(sheets.first()->window()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_ebay.requests(QStringLiteral("AddItem")).size() > sent; },
                                    dw::test::kEventGuardMilliseconds));
        if (row.cancelled) {
            QWidget* sheet = uploadSheet();
            ASSERT_TRUE(sheet);
            QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("cancelAllButton")), Qt::LeftButton);
        }
        // The sheet shows what became of the listing and waits for the seller's OK.
        const auto envelope = document->operationFeedback().currentAddItemEnvelope();
        ASSERT_TRUE(envelope);
        ASSERT_TRUE(QTest::qWaitFor([&] { return envelope->suspended() || m_finishedCount > finished; },
                                    dw::test::kEventGuardMilliseconds));
        if (envelope->suspended()) {
            QWidget* sheet = uploadSheet();
            ASSERT_TRUE(sheet);
            const auto* outcome = sheet->findChild<QLabel*>(QStringLiteral("informationTextField"));
            ASSERT_TRUE(outcome);
            EXPECT_TRUE(outcome->text().contains(QLatin1String("may already be listed")))
                << outcome->text().toStdString();
            QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("cancelOrOKButton")), Qt::LeftButton);
        }
        waitForFinishedEnvelopes(++finished);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_alerts.titles().contains(QStringLiteral("“Brass lamp” may already be listed")); },
            dw::test::kEventGuardMilliseconds))
            << m_alerts.titles().join(u'|').toStdString() << "; finished " << m_finishedCount << " of " << finished
            << ", suspended " << envelope->suspended() << ", queued " << (envelope->queue() != nullptr)
            << ", outcome unknown "
            << (envelope->auctionItemOperation() && envelope->auctionItemOperation()->outcomeUnknown())
            << ", upload sheet " << (uploadSheet() != nullptr) << ", an alert open " << dw::isAlertOpen();
        EXPECT_FALSE(m_alerts.titles().contains(QStringLiteral("Auction Started")));
        const auto requests = m_ebay.requests(QStringLiteral("AddItem"));
        const auto request = requests.back().documentAs<EBayAddItemRequestType>();
        ASSERT_TRUE(request && request->item());
        uuids << request->item()->uUID();
    }
    EXPECT_EQ(uuids.count(uuids.first()), uuids.size()) << uuids.join(u' ').toStdString();
}

// Return (and the keypad's Enter) pressed in the upload sheet while eBay is listing the item
// cancels nothing: the sheet has no default button that stops the work, and the listing goes on
// to "Auction Started" with the item eBay made.
TEST_F(ListingFromTheKeyboard, ReturnInTheUploadSheetWhileListingCancelsNothing)
{
    // Holds eBay's answer to AddItem until the test has pressed its keys (opened on every way out,
    // so that a failure never leaves the server's thread waiting).
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool isOpen = false;
        void open()
        {
            {
                const std::lock_guard lock(mutex);
                isOpen = true;
            }
            opened.notify_all();
        }
    };
    const auto gate = std::make_shared<Gate>();
    const auto openGate = qScopeGuard([gate] { gate->open(); });
    const QByteArray listed = reply("AddItem", "<ItemID>200000000001</ItemID>" + kFees);
    m_ebay.setResponder(QStringLiteral("AddItem"), [gate, listed](const dw::test::TradingApiRequest&) {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return gate->isOpen; });
        return dw::test::FakeHttpReply{.body = listed};
    });
    QMBDocument* document = openSavedListing();
    ASSERT_TRUE(document);

    chooseFromListingMenu(document, "startAuctionAction");
    const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
    ASSERT_EQ(sheets.size(), 1);
    waitForFinishedEnvelopes(1);
    ASSERT_TRUE(dw::test::waitForTheKeyboard(sheets.first()->window()));
    m_alerts.answer(1); // "Auction Started": not now
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ebay.requests(QStringLiteral("AddItem")).size() == 1u; },
                                dw::test::kEventGuardMilliseconds))
        << "the AddItem is held at eBay";
    const auto envelope = document->operationFeedback().currentAddItemEnvelope();
    ASSERT_TRUE(envelope);

    QWidget* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = uploadSheet()) != nullptr; }, dw::test::kEventGuardMilliseconds));
    ASSERT_TRUE(dw::test::waitForTheKeyboard(sheet));
    const auto* cancelAll = sheet->findChild<QPushButton*>(QStringLiteral("cancelAllButton"));
    ASSERT_TRUE(cancelAll && cancelAll->isVisible());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : sheet;
        QTest::keyClick(focus, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        EXPECT_TRUE(uploadSheet()) << "the sheet stays while eBay lists the item";
        EXPECT_FALSE(envelope->allOperationsFinishedOrCanceled());
    }
    EXPECT_FALSE(cancelAll->isDefault());

    gate->open();
    waitForFinishedEnvelopes(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_alerts.titles().contains(QStringLiteral("Auction Started")); },
                                dw::test::kEventGuardMilliseconds))
        << m_alerts.titles().join(u',').toStdString();
    EXPECT_EQ(document->item()->startedAuctionItemIDs(), QStringList{QStringLiteral("200000000001")});
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);
}

// A word processor's copy pasted with Ctrl+V into the description in the window's page reaches eBay
// as its text, paragraphs and inline formatting: the seller's earlier text stays as it was, the
// line feeds of the copy's markup add no line breaks, and nothing of the copy's style sheet,
// classes, ids or private declarations is in the AddItem request.
TEST_F(ListingFromTheKeyboard, AWordProcessorsPasteReachesEBayWithoutItsStyleSheet)
{
    const QString description = QStringLiteral("qm_htmlediting_description_identifier");
    QMBDocument* document = openSavedListing();
    ASSERT_TRUE(document);
    QMPreviewWebView* view = document->auctionWebView();
    ASSERT_TRUE(view) << "a display shows web pages";
    const dw::test::PreviewPageDriver page(view);
    ASSERT_TRUE(page.waitForConnection());
    ASSERT_TRUE(page.waitFor(QStringLiteral("qmEditor.settings.enabled")));
    page.click(QStringLiteral("#") + description);
    ASSERT_TRUE(
        dw::test::waitUntil([&] { return document->webEditor()->webviewEditingCurrentNodeID() == description; }));
    ASSERT_TRUE(page.waitFor(QStringLiteral("!qmEditor.descriptionCheckPending")));
    page.placeCaretAtEnd(QStringLiteral("#") + description + QStringLiteral(" > div"));

    auto* copied = new QMimeData;
    copied->setHtml(dw::test::wordProcessorClipboardHTML());
    copied->setText(QStringLiteral("Solid brass lamp\nRewired in 2024, with a new switch."));
    QApplication::clipboard()->setMimeData(copied);
    page.key(Qt::Key_V, Qt::ControlModifier);
    const auto stored = [&] { return document->item()->itemDescriptionString().text(); };
    ASSERT_TRUE(dw::test::waitUntil([&] { return stored().contains(QLatin1String("new switch")); }))
        << stored().toStdString();
    // The seller goes on in the title: the page's edit ends as a step of the listing.
    QTest::mouseClick(QMBDocumentForTesting::settingsPane(*document)->titleLineEdit, Qt::LeftButton);

    const auto request = startAuctionAndReadTheRequest(document);
    ASSERT_TRUE(request && request->item());
    const QString sent = request->item()->description();
    for (const char* kept :
         {"Solid brass.", dw::test::kWordProcessorFirstLine, dw::test::kWordProcessorSecondLine, "with a new switch."})
        EXPECT_TRUE(sent.contains(QLatin1String(kept))) << kept << " in " << sent.toStdString();
    const QRegularExpression bold(QStringLiteral("<b>(<span[^>]*font-size: ?14(\\.0)?pt[^>]*>)?Solid brass lamp"));
    EXPECT_TRUE(bold.match(sent).hasMatch()) << "its inline formatting stays: " << sent.toStdString();
    EXPECT_TRUE(sent.contains(QLatin1String("<i>Rewired in 2024</i>"))) << sent.toStdString();
    // Its two paragraphs stay two paragraphs, and the line feeds of the copy's markup add no blank
    // lines around them.
    const QRegularExpression paragraphs(
        QStringLiteral("Solid brass\\.\\s*<p>(?:(?!</?p>).)*Solid brass lamp(?:(?!</?p>).)*</p>\\s*"
                       "<p>(?:(?!</?p>).)*Rewired in 2024(?:(?!</?p>).)*with a new switch\\.</p>"),
        QRegularExpression::DotMatchesEverythingOption);
    EXPECT_TRUE(paragraphs.match(sent).hasMatch()) << sent.toStdString();
    EXPECT_FALSE(sent.contains(QLatin1String("<br"))) << sent.toStdString();
    // The design has sheets and classes of its own: what must not be there is the copy's.
    for (const char* gone : {"MsoNormal", "mso-", "C00000", "28.0pt", "_Hlk1", "clip_filelist", "Calibri"})
        EXPECT_FALSE(sent.contains(QLatin1String(gone), Qt::CaseInsensitive)) << gone << " in " << sent.toStdString();
}

// eBay listed the item and the program ended before the document was saved (here: closed without
// saving): the document opened again takes the item in from the listing's record and says so, its
// start sheet says it was uploaded before, and once saved the record goes.
TEST_F(ListingFromTheKeyboard, AnItemListedBeforeTheSaveIsTakenInWhenTheDocumentOpens)
{
    QMBDocument* document = openSavedListing();
    ASSERT_TRUE(document);
    const QString path = document->fileName();
    const QString identity = document->item()->listingIdentity();
    startAuctionConfirmed(document, 1, 1); // "Auction Started": not now
    ASSERT_TRUE(document->isDocumentEdited());
    document->setItemWasChanged(false); // what a crash leaves: the file as it was before the start
    delete document;
    QCoreApplication::processEvents();
    ASSERT_TRUE(QMListingUUIDStore::keptRecordForListing(identity)) << "the outcome outlives the window";
    EXPECT_TRUE(QMListingUUIDStore::keptUUIDForListing(identity).isNull()) << "settled: no attempt waits";

    m_alerts.clear();
    QString error;
    document = documents().openDocumentWithContentsOfFile(path, true, &error);
    ASSERT_TRUE(document) << error.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_alerts.titles().isEmpty(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(m_alerts.titles().first(), QStringLiteral("“Brass lamp” was listed on eBay as item 200000000001"));
    EXPECT_EQ(document->item()->startedAuctionItemIDs(), QStringList{QStringLiteral("200000000001")});
    EXPECT_EQ(document->item()->itemState(), QMEbayItemStateAddedTemplate);
    EXPECT_TRUE(document->isDocumentEdited()) << "to be saved";
    const auto* label = document->findChild<QLabel*>(QStringLiteral("listedItemLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Listed on eBay as item 200000000001."));

    chooseFromListingMenu(document, "startAuctionAction");
    const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
    ASSERT_EQ(sheets.size(), 1);
    QPointer<QMSimpleStartAuctionPanelController> sheet = sheets.first();
    EXPECT_EQ(sheet->window()->findChild<QLabel*>(QStringLiteral("secondaryMessageField"))->text(),
              QStringLiteral("The selected template has been uploaded to eBay at least once before."));
    waitForFinishedEnvelopes(3);
    ASSERT_TRUE(dw::test::waitForTheKeyboard(sheet->window()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, dw::test::kEventGuardMilliseconds));

    document->activateWindow();
    ASSERT_TRUE(dw::test::waitForTheKeyboard(document));
    QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : document, QKeySequence::Save);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !document->isDocumentEdited(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_FALSE(QMListingUUIDStore::keptRecordForListing(identity)) << "the file holds the outcome now";
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);
}

// A start that eBay listed is told the same way whether warnings came with it or not: the message
// box "Auction Started", on the window the seller works in, names the item.
TEST_F(ListingFromTheKeyboard, EveryListedStartIsToldInTheAuctionStartedAlert)
{
    const QByteArray warning = "<Errors><ShortMessage>Check the shipping.</ShortMessage><LongMessage>Check the "
                               "shipping costs.</LongMessage><ErrorCode>21915</ErrorCode><SeverityCode>Warning"
                               "</SeverityCode></Errors>";
    const auto answer = [](const char* call, const char* ack, const QByteArray& inner) -> QByteArray {
        return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><)") + call +
               R"(Response xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>)" + ack + "</Ack>" + inner + "</" + call +
               "Response>";
    };
    const struct
    {
        const char* name;
        QByteArray verified;
        QByteArray listed;
        const char* itemID;
    } rows[] = {
        {"without warnings", answer("VerifyAddItem", "Success", kFees),
         answer("AddItem", "Success", "<ItemID>200000000001</ItemID>" + kFees), "200000000001"},
        {"warnings of the verification, continued", answer("VerifyAddItem", "Warning", warning + kFees),
         answer("AddItem", "Success", "<ItemID>200000000002</ItemID>" + kFees), "200000000002"},
        {"warnings with the listing", answer("VerifyAddItem", "Success", kFees),
         answer("AddItem", "Warning", warning + "<ItemID>200000000003</ItemID>" + kFees), "200000000003"},
    };
    dw::MessageBoxAlertPresenter boxes;
    dw::AlertPresenter* previous = dw::setAlertPresenter(&boxes);
    QMBDocument* document = openSavedListing();
    ASSERT_TRUE(document);
    int finished = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_ebay.setReply(QStringLiteral("VerifyAddItem"), row.verified);
        m_ebay.setReply(QStringLiteral("AddItem"), row.listed);
        chooseFromListingMenu(document, "startAuctionAction");
        const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
        ASSERT_EQ(sheets.size(), 1);
        waitForFinishedEnvelopes(++finished);
        ASSERT_TRUE(dw::test::waitForTheKeyboard(sheets.first()->window()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        const auto envelope = document->operationFeedback().currentAddItemEnvelope();
        ASSERT_TRUE(envelope);
        ASSERT_TRUE(QTest::qWaitFor([&] { return envelope->suspended() || m_finishedCount > finished; },
                                    dw::test::kEventGuardMilliseconds));
        if (envelope->suspended()) {
            QWidget* sheet = uploadSheet();
            ASSERT_TRUE(sheet);
            auto* proceed = sheet->findChild<QPushButton*>(QStringLiteral("continueButton"));
            ASSERT_TRUE(proceed && proceed->isVisible() && proceed->isEnabled());
            QTest::mouseClick(proceed, Qt::LeftButton);
        }
        waitForFinishedEnvelopes(++finished);
        QMessageBox* told = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget* shown : QApplication::topLevelWidgets()) {
                    auto* box = qobject_cast<QMessageBox*>(shown);
                    if (box && box->isVisible() && box->text() == QStringLiteral("Auction Started"))
                        told = box;
                }
                return told != nullptr;
            },
            dw::test::kEventGuardMilliseconds));
        EXPECT_EQ(told->parentWidget(), document) << "on the document's window";
        EXPECT_TRUE(told->informativeText().contains(QLatin1String(row.itemID)))
            << told->informativeText().toStdString();
        for (QAbstractButton* button : told->buttons()) {
            if (button->text() == QStringLiteral("Cancel"))
                button->click();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dw::isAlertOpen(); }, dw::test::kEventGuardMilliseconds));
    }
    dw::setAlertPresenter(previous);
}

// However eBay fails to answer a verification, the window's error pane names the cause (a name that
// does not resolve, a refused connection, a silence, a refused certificate, an HTTP status) and
// never says that anything was cancelled: the seller cancelled nothing.
TEST_F(ListingFromTheKeyboard, AVerificationWithoutAnAnswerNamesItsCauseInTheWindow)
{
    QMBDocument* document = openSavedListing();
    ASSERT_TRUE(document);
    QString shown;
    m_panels.displayErrorPanel = [this, &shown](const std::shared_ptr<QMErrorEnvelope>& errors, const QString& outcome,
                                                QWidget* window) {
        ++m_errorPanels;
        // The pane runs its own loop: it is read, and closed, from inside it.
        QTimer::singleShot(0, [&shown] {
            QWidget* pane = uploadSheet();
            ASSERT_TRUE(pane);
            for (const char* field : {"errorMessageField", "errorQuestionField"}) {
                if (const auto* label = pane->findChild<QLabel*>(QLatin1String(field)); label && label->isVisible())
                    shown += label->text() + u'\n';
            }
            const auto* table = pane->findChild<QAbstractItemView*>(QStringLiteral("errorsTable"));
            ASSERT_TRUE(table && table->model());
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                for (int column = 0; column < table->model()->columnCount(); ++column)
                    shown += table->model()->index(row, column).data().toString() + u'\n';
            }
            QTest::mouseClick(pane->findChild<QPushButton*>(QStringLiteral("abortButton")), Qt::LeftButton);
        });
        QMAddItemProgressPanelController::displayPanelForError(errors, window, outcome);
    };
    int finished = 0;
    for (const auto& row : dw::test::failingRemotes()) {
        SCOPED_TRACE(row.name);
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        const dw::test::FailingRemote remote = row.start();
        const auto connectors = std::make_shared<dw::test::FakeConnectors>(remote.url(QStringLiteral("/ws/api.dll")));
        connectTheOperationManager(connectors);
        shown.clear();
        const int panels = m_errorPanels;
        chooseFromListingMenu(document, "verifyAuctionAction");
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_errorPanels > panels && !shown.isEmpty(); },
                                    dw::test::kEventGuardMilliseconds));
        waitForFinishedEnvelopes(++finished);
        EXPECT_TRUE(row.words.match(shown).hasMatch()) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1String("cancel"), Qt::CaseInsensitive)) << shown.toStdString();
    }
    connectTheOperationManager(m_connectors);
}

// eBay's picture service out for about half a minute while a listing of twelve pictures goes up (it
// closes every connection at once): each picture is sent again after pauses that grow, the listing
// is started with all twelve, and no picture went up twice.
TEST_F(ListingFromTheKeyboard, TwelvePicturesRideOutAShortOutageOfThePictureService)
{
    // The pauses of 1, 2, 4, 8 and 16 seconds before the sixth send, 40 ms each second.
    const dw::ScopedHttpTimeScale fast(40);
    constexpr int kSendsLost = 5;
    std::mutex mutex;
    std::map<QString, int> sends;
    std::map<QString, int> answered;
    m_ebay.setResponder(QStringLiteral("UploadSiteHostedPictures"), [&](const dw::test::TradingApiRequest& request) {
        const auto sent = request.documentAs<EBayUploadSiteHostedPicturesRequestType>();
        const QString name = sent ? sent->pictureName() : QString();
        std::lock_guard lock(mutex);
        if (++sends[name] <= kSendsLost)
            return dw::test::FakeHttpReply{.cutAfterBytes = 0};
        ++answered[name];
        return dw::test::FakeHttpReply{.body = reply("UploadSiteHostedPictures",
                                                     "<SiteHostedPictureDetails><FullURL>" +
                                                         m_ebay.server().url(QStringLiteral("/pics/") + name).toUtf8() +
                                                         "</FullURL></SiteHostedPictureDetails>")};
    });
    QMBDocument* document = openSavedListing(12);
    ASSERT_TRUE(document);
    chooseFromListingMenu(document, "startAuctionAction");
    const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
    ASSERT_EQ(sheets.size(), 1);
    waitForFinishedEnvelopes(1);
    ASSERT_TRUE(dw::test::waitForTheKeyboard(sheets.first()->window()));
    m_alerts.answer(1); // "Auction Started": not now
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Meanwhile the upload sheet says why its bar stands still, and that the upload goes on.
    QString told;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto* panel = document->operationFeedback().addItemProgressPanelController();
            told = panel && panel->messageField()->isVisible() ? panel->messageField()->text() : QString();
            return told.contains(QLatin1String("image server does not answer"));
        },
        dw::test::kEventGuardMilliseconds))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QLatin1String("tries again")) || told.contains(QLatin1String("trying again")))
        << told.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_finishedCount >= 2; }, dw::test::kEventGuardMilliseconds));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_alerts.titles().contains(QStringLiteral("Auction Started")); },
                                dw::test::kEventGuardMilliseconds))
        << m_alerts.titles().join(u'|').toStdString();
    EXPECT_EQ(m_errorPanels, 0);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(answered.size(), 12u);
        for (const auto& [name, count] : answered) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(count, 1) << "uploaded once";
            EXPECT_EQ(sends[name], kSendsLost + 1);
        }
    }
    const auto added = m_ebay.requests(QStringLiteral("AddItem"));
    ASSERT_EQ(added.size(), 1u);
    const auto listed = added.front().documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(listed && listed->item() && listed->item()->pictureDetails());
    EXPECT_EQ(listed->item()->pictureDetails()->pictureURLs()->size(), 12);
}

// Camera pictures of every orientation, one of them turned with the pane's ↻, reach eBay's picture
// service upright (turned as the seller sees them and written without a tag, so that a service
// that ignores it shows them the same) and the saved document holds the turn upright.
TEST_F(ListingFromTheKeyboard, CameraPicturesReachEBayAndTheDocumentUpright)
{
    const QImage seen = dw::test::quadrantPicture({320, 240});
    const QStringList asSeen = dw::test::quadrantColours(seen);
    const QStringList clockwise = dw::test::quadrantColoursTurned(true);
    QStringList files;
    for (quint16 orientation = 1; orientation <= 8; ++orientation) {
        files << m_xdg.path(QStringLiteral("camera%1.jpg").arg(orientation));
        ASSERT_TRUE(dw::test::writeCameraPicture(files.last(), seen, orientation));
    }
    std::mutex mutex;
    std::map<QString, QByteArray> uploaded; // by the address eBay answered
    m_ebay.setResponder(QStringLiteral("UploadSiteHostedPictures"), [&](const dw::test::TradingApiRequest& request) {
        const auto sent = request.documentAs<EBayUploadSiteHostedPicturesRequestType>();
        const QString address =
            m_ebay.server().url(QStringLiteral("/pics/") + (sent ? sent->pictureName() : QString()));
        // The picture: the file part's bytes, after its headers, up to the closing delimiter.
        const QByteArray& body = request.http.body;
        const QByteArray contentType = request.headerValue("Content-Type");
        const QByteArray closing = "--" + contentType.sliced(contentType.indexOf("boundary=") + 9) + "--\r\n";
        const qsizetype start = body.indexOf("\r\n\r\n", body.indexOf("filename=")) + 4;
        if (body.endsWith(closing) && start >= 4) {
            std::lock_guard lock(mutex);
            uploaded[address] = body.sliced(start, body.size() - closing.size() - start);
        }
        return dw::test::FakeHttpReply{
            .body = reply("UploadSiteHostedPictures", "<SiteHostedPictureDetails><FullURL>" + address.toUtf8() +
                                                          "</FullURL></SiteHostedPictureDetails>")};
    });
    QMBDocument* document = openSavedListing(files);
    ASSERT_TRUE(document);
    // The seller turns the camera's sixth picture (held upright, tag 6) a quarter clockwise.
    auto* list = QMBDocumentForTesting::settingsPane(*document)->picturesListView;
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 8; }, dw::test::kEventGuardMilliseconds));
    list->scrollToItem(list->item(5));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(5)).center());
    ASSERT_TRUE(QMBDocumentForTesting::settingsPane(*document)->rotateClockwiseButton->isEnabled());
    QTest::mouseClick(QMBDocumentForTesting::settingsPane(*document)->rotateClockwiseButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QMBDocumentPicturesForTesting::isTurningPictures(document->pictures()); },
                                dw::test::kEventGuardMilliseconds));
    ASSERT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Rotate Picture"));
    QList<QStringList> expected(8, asSeen);
    expected[5] = clockwise;
    // As a viewer that ignores a camera's tag shows the bytes.
    const auto shownWithoutTag = [](const QByteArray& bytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(false);
        return dw::test::quadrantColours(reader.read());
    };

    const QString saved = m_xdg.path(QStringLiteral("turned.qvlisting"));
    QString error;
    ASSERT_TRUE(document->file().writeToFile(saved, &error)) << error.toStdString();
    const auto containers = QMEbayItemContainer::containersFromDocumentFile(saved, 1 << 26, &error);
    ASSERT_TRUE(containers && !containers->isEmpty()) << error.toStdString();
    const QList<QByteArray> embedded = containers->first()->importedImageFileDatas();
    ASSERT_EQ(embedded.size(), 8);
    EXPECT_EQ(shownWithoutTag(embedded.at(5)), clockwise) << "the saved turn is upright";

    const auto listed = startAuctionAndReadTheRequest(document);
    ASSERT_TRUE(listed && listed->item() && listed->item()->pictureDetails());
    const QStringList addresses = *listed->item()->pictureDetails()->pictureURLs();
    ASSERT_EQ(addresses.size(), 8);
    std::lock_guard lock(mutex);
    for (qsizetype index = 0; index < addresses.size(); ++index) {
        SCOPED_TRACE(index + 1);
        ASSERT_TRUE(uploaded.count(addresses.at(index))) << addresses.at(index).toStdString();
        EXPECT_EQ(shownWithoutTag(uploaded.at(addresses.at(index))), expected.at(index));
    }
}

namespace {

// The peak of the process's resident memory since the last reset (or its present size), in bytes.
qint64 residentMemory(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

bool resetResidentPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

// Pictures of the sizes phones and cameras take (12, 48, 108 and 200 megapixels, some held
// upright), in the wide colours of a phone (Display P3) and of a raw converter (ProPhoto), and in a
// printer's inks (CMYK and Adobe's YCCK, with a press profile, one of 48 megapixels), each turned a
// quarter clockwise with the pane's ↻ and then listed: eBay's picture service receives every one
// turned as the seller saw it and in the colours a colour-managed viewer shows, read as sRGB (as a
// service that ignores colour profiles reads them). The memory each turn took at its peak is
// printed beside its size.
TEST_F(ListingFromTheKeyboard, PhonePicturesOfEverySizeAndColourReachEBayTurned)
{
    dw::test::Quadrants colours;
    colours.topLeft = QColor(200, 60, 49);
    colours.topRight = QColor(40, 160, 90);
    colours.bottomLeft = QColor(60, 80, 190);
    colours.bottomRight = QColor(230, 200, 70);
    using Sampling = dw::test::CameraJpeg::Sampling;
    const QByteArray press = dw::test::inkProfile();
    ASSERT_FALSE(press.isEmpty());
    struct Picture
    {
        const char* name;
        QSize shown;
        quint16 orientation;
        QByteArray profile;
        Sampling sampling = Sampling::YCbCr420;
        // What the turn may hold besides the window, in bytes a pixel: the samples once.
        double bytesAPixel = 1.5;
    };
    const Picture pictures[] = {
        {"12 megapixels", {4032, 3024}, 1, {}},
        {"48 megapixels, held upright", {6048, 8064}, 6, {}},
        {"108 megapixels", {12000, 9000}, 1, {}},
        {"200 megapixels, held upright", {12240, 16320}, 8, {}},
        {"Display P3", {4032, 3024}, 1, dw::test::displayP3Profile()},
        {"ProPhoto RGB", {3000, 2000}, 1, dw::test::proPhotoProfile()},
        {"CMYK with a press profile", {3000, 2000}, 1, press, Sampling::Cmyk, 4},
        {"YCCK with a press profile, held upright", {2000, 3000}, 6, press, Sampling::Ycck, 4},
        {"CMYK of 48 megapixels with a press profile", {8064, 6048}, 1, press, Sampling::Cmyk, 4},
    };
    // The colours of each picture's quarters as a colour-managed viewer shows them.
    const auto shownQuarters = [&colours](const Picture& picture) {
        if (picture.sampling != Sampling::Cmyk && picture.sampling != Sampling::Ycck)
            return colours;
        const dw::test::CameraJpeg ink;
        dw::test::Quadrants shown;
        shown.topLeft = dw::test::shownFromInk(picture.profile, ink.inks[0]);
        shown.topRight = dw::test::shownFromInk(picture.profile, ink.inks[1]);
        shown.bottomLeft = dw::test::shownFromInk(picture.profile, ink.inks[2]);
        shown.bottomRight = dw::test::shownFromInk(picture.profile, ink.inks[3]);
        return shown;
    };
    QStringList files;
    for (const Picture& picture : pictures) {
        dw::test::CameraJpeg camera;
        camera.shown = picture.shown;
        camera.orientation = picture.orientation;
        camera.profile = picture.profile;
        camera.sampling = picture.sampling;
        camera.quadrants = colours;
        files << m_xdg.path(QStringLiteral("IMG_%1.jpg").arg(files.size() + 1));
        ASSERT_TRUE(dw::test::writeCameraJpeg(files.last(), camera)) << picture.name;
    }
    std::mutex mutex;
    std::map<QString, QByteArray> uploaded; // by the address eBay answered
    m_ebay.setResponder(QStringLiteral("UploadSiteHostedPictures"), [&](const dw::test::TradingApiRequest& request) {
        const auto sent = request.documentAs<EBayUploadSiteHostedPicturesRequestType>();
        const QString address =
            m_ebay.server().url(QStringLiteral("/pics/") + (sent ? sent->pictureName() : QString()));
        const QByteArray& body = request.http.body;
        const QByteArray contentType = request.headerValue("Content-Type");
        const QByteArray closing = "--" + contentType.sliced(contentType.indexOf("boundary=") + 9) + "--\r\n";
        const qsizetype start = body.indexOf("\r\n\r\n", body.indexOf("filename=")) + 4;
        if (body.endsWith(closing) && start >= 4) {
            std::lock_guard lock(mutex);
            uploaded[address] = body.sliced(start, body.size() - closing.size() - start);
        }
        return dw::test::FakeHttpReply{
            .body = reply("UploadSiteHostedPictures", "<SiteHostedPictureDetails><FullURL>" + address.toUtf8() +
                                                          "</FullURL></SiteHostedPictureDetails>")};
    });
    QMBDocument* document = openSavedListing(files);
    ASSERT_TRUE(document);
    auto* list = QMBDocumentForTesting::settingsPane(*document)->picturesListView;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list->count() == int(std::size(pictures)); }, dw::test::kEventGuardMilliseconds));
    for (int index = 0; index < list->count(); ++index) {
        const Picture& picture = pictures[index];
        SCOPED_TRACE(picture.name);
        list->scrollToItem(list->item(index));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(index)).center());
        ASSERT_TRUE(QMBDocumentForTesting::settingsPane(*document)->rotateClockwiseButton->isEnabled());
        const QString before = document->item()->images().at(index)->imageFilePath();
        const bool measured = resetResidentPeak();
        const qint64 resident = residentMemory("VmRSS:");
        QTest::mouseClick(QMBDocumentForTesting::settingsPane(*document)->rotateClockwiseButton, Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !QMBDocumentPicturesForTesting::isTurningPictures(document->pictures()); },
                            dw::test::kEventGuardMilliseconds));
        const qint64 peak = residentMemory("VmHWM:");
        EXPECT_TRUE(m_alerts.alerts().isEmpty()) << m_alerts.titles().join(u'|').toStdString();
        EXPECT_NE(document->item()->images().at(index)->imageFilePath(), before) << "turned";
        EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Rotate Picture"));
        if (measured) {
            const QString figure = QStringLiteral("%1 MB at its peak beside %2 MB of the window's")
                                       .arg((peak - resident) >> 20)
                                       .arg(resident >> 20);
            RecordProperty(picture.name, figure.toStdString());
            std::printf("turning %s: %s\n", picture.name, qPrintable(figure));
            // Its samples held once, not the picture decoded and its turned copy beside it (eight
            // bytes a pixel).
            const qint64 pixels = qint64(picture.shown.width()) * picture.shown.height();
            EXPECT_LT(peak - resident, qint64(double(pixels) * picture.bytesAPixel) + (qint64(64) << 20))
                << qPrintable(figure);
        }
    }

    const auto listed = startAuctionAndReadTheRequest(document);
    ASSERT_TRUE(listed && listed->item() && listed->item()->pictureDetails());
    const QStringList addresses = *listed->item()->pictureDetails()->pictureURLs();
    ASSERT_EQ(addresses.size(), qsizetype(std::size(pictures)));
    std::lock_guard lock(mutex);
    for (qsizetype index = 0; index < addresses.size(); ++index) {
        const Picture& picture = pictures[index];
        SCOPED_TRACE(picture.name);
        ASSERT_TRUE(uploaded.count(addresses.at(index))) << addresses.at(index).toStdString();
        const QByteArray& bytes = uploaded.at(addresses.at(index));
        EXPECT_TRUE(dw::test::profileOfJpeg(bytes).isEmpty()) << "sRGB, as a service that ignores profiles reads it";
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader stored(&buffer);
        stored.setAutoTransform(false);
        const QImage sent = stored.read();
        // Turned clockwise from the picture as it was seen, and reduced for eBay.
        const QSize turned = picture.shown.transposed();
        ASSERT_FALSE(sent.isNull());
        EXPECT_NEAR(double(sent.width()) / sent.height(), double(turned.width()) / turned.height(), 0.01);
        const dw::test::Quadrants seen = shownQuarters(picture);
        const std::pair<QPointF, QColor> expected[] = {{{0.25, 0.25}, seen.bottomLeft},
                                                       {{0.75, 0.25}, seen.topLeft},
                                                       {{0.25, 0.75}, seen.bottomRight},
                                                       {{0.75, 0.75}, seen.topRight}};
        for (const auto& [at, colour] : expected) {
            const QColor received = sent.pixelColor(int(at.x() * sent.width()), int(at.y() * sent.height()));
            EXPECT_LE(dw::test::colourDistance(received, colour), 6)
                << received.name().toStdString() << " for " << colour.name().toStdString();
        }
    }
}

// A turn waiting for the memory it needs (held here, as other pictures' work would hold it) while
// the seller closes the window with Ctrl+W: the window closes at once, the turn stops where it
// waits, and no turned file stays behind; the seller's file is as it was.
TEST_F(ListingFromTheKeyboard, TurnsStopWhenTheirWindowClosesWhileTheyWait)
{
    dw::test::CameraJpeg shelf;
    shelf.shown = {4000, 3000};
    // Each colour's samples at full size: more than a turn holds without counting them.
    shelf.sampling = dw::test::CameraJpeg::Sampling::YCbCr444;
    const QString file = m_xdg.path(QStringLiteral("Hall shelf.jpg"));
    ASSERT_TRUE(dw::test::writeCameraJpeg(file, shelf));
    const auto contentsOf = [](const QString& path) {
        QFile opened(path);
        return opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray();
    };
    const QByteArray sellersBytes = contentsOf(file);
    QPointer<QMBDocument> document = openSavedListing(QStringList{file});
    ASSERT_TRUE(document);
    QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
    QListWidget* list = pane->picturesListView;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list->count() == 1 && !document->settingsPaneController()->makingThumbnails(); },
                        dw::test::kEventGuardMilliseconds));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(pane->rotateClockwiseButton->isEnabled());
    // The files of the work folder: the document's picture and its thumbnail.
    const QDir work(QFileInfo(document->item()->images().first()->imageFilePath()).absolutePath());
    const QStringList before = work.entryList(QDir::Files);

    std::optional<dw::PictureMemoryReservation> otherWork(std::in_place, dw::PictureMemoryReservation::kBudgetBytes);
    QTest::mouseClick(pane->rotateClockwiseButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return dw::PictureMemoryReservationForTesting::waiting() == 1; },
                                dw::test::kEventGuardMilliseconds))
        << "the turn waits on a worker";
    EXPECT_TRUE(pane->pictureTurnProgressBar->isVisible());
    EXPECT_EQ(pane->pictureTurnProgressBar->text(), QStringLiteral("Turning “Hall shelf.jpg”… 0%"));
    QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : document.data(),
                       QKeySequence(QKeySequence::Close));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !document; }, dw::test::kEventGuardMilliseconds))
        << "the window closes at once";
    EXPECT_TRUE(QTest::qWaitFor([] { return dw::PictureMemoryReservationForTesting::waiting() == 0; },
                                dw::test::kEventGuardMilliseconds))
        << "the turn stops while it waits";
    dw::waitForBackgroundWork();
    otherWork.reset();
    QStringList left = work.entryList(QDir::Files);
    for (const QString& name : before)
        left.removeAll(name);
    EXPECT_TRUE(left.isEmpty()) << "no turned file stays behind: " << left.join(u',').toStdString();
    EXPECT_EQ(contentsOf(file), sellersBytes);
    EXPECT_TRUE(m_alerts.alerts().isEmpty()) << m_alerts.titles().join(u'|').toStdString();
}

// A phone's HEIC picture, which the program cannot read, taken into a listing beside a JPEG:
// Start Auction stops at the upload and the window names the picture by the seller's file, never
// by the program's copy of it; nothing is listed.
TEST_F(ListingFromTheKeyboard, APictureThatCannotBeSentIsNamedByTheSellersFile)
{
    const QString heic = m_xdg.path(QStringLiteral("IMG_0042.HEIC"));
    QFile phone(heic);
    const QByteArray bytes = QByteArray("\0\0\0\x18"
                                        "ftypheic",
                                        12) +
                             QByteArray(300, '\x5A');
    ASSERT_TRUE(phone.open(QIODevice::WriteOnly) && phone.write(bytes) == bytes.size());
    phone.close();
    const QString jpeg = m_xdg.path(QStringLiteral("IMG_0043.JPG"));
    QImage fine(64, 48, QImage::Format_RGB32);
    fine.fill(Qt::darkCyan);
    ASSERT_TRUE(fine.save(jpeg, "JPEG"));
    m_ebay.setResponder(QStringLiteral("UploadSiteHostedPictures"), [&](const dw::test::TradingApiRequest& request) {
        const auto sent = request.documentAs<EBayUploadSiteHostedPicturesRequestType>();
        const QByteArray address =
            m_ebay.server().url(QStringLiteral("/pics/") + (sent ? sent->pictureName() : QString())).toUtf8();
        return dw::test::FakeHttpReply{
            .body = reply("UploadSiteHostedPictures",
                          "<SiteHostedPictureDetails><FullURL>" + address + "</FullURL></SiteHostedPictureDetails>")};
    });
    QMBDocument* document = openSavedListing({heic, jpeg});
    ASSERT_TRUE(document);
    const QString copy = document->item()->images().first()->imageFilePath();
    ASSERT_NE(copy, heic) << "the document holds a copy of its own";
    chooseFromListingMenu(document, "startAuctionAction");
    const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
    ASSERT_EQ(sheets.size(), 1);
    waitForFinishedEnvelopes(1);
    ASSERT_TRUE(dw::test::waitForTheKeyboard(sheets.first()->window()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The upload sheet shows what stopped the upload and waits for the seller's OK.
    const auto envelope = document->operationFeedback().currentAddItemEnvelope();
    ASSERT_TRUE(envelope);
    ASSERT_TRUE(QTest::qWaitFor([&] { return envelope->suspended() || m_finishedCount > 1; },
                                dw::test::kEventGuardMilliseconds));
    ASSERT_TRUE(envelope->suspended()) << m_alerts.titles().join(u'|').toStdString();
    QWidget* sheet = uploadSheet();
    ASSERT_TRUE(sheet);
    QString shown;
    for (const auto* label : sheet->findChildren<QLabel*>()) {
        if (label->isVisible())
            shown += label->text() + u'\n';
    }
    for (const auto* view : sheet->findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->isVisible() ? view->model() : nullptr;
        for (int row = 0; model && row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column)
                shown += model->index(row, column).data().toString() + u'\n';
        }
    }
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("cancelOrOKButton")), Qt::LeftButton);
    waitForFinishedEnvelopes(2);
    EXPECT_TRUE(shown.contains(QStringLiteral("The picture “IMG_0042.HEIC” could not be read: it is not a picture in "
                                              "a format the program reads.")))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QFileInfo(copy).fileName())) << shown.toStdString();
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("AddItem")).empty()) << "nothing is listed";
}

// Every question on the road to a listing whose one answer lists (a copy of a listed document as a
// new item, a start with free shipping, eBay's warnings in the upload sheet, an item eBay holds as
// it was sent from another file) takes its safe choice on Return and on Escape alike, pressed on
// the display: a key pressed in a hurry sends nothing more to eBay.
TEST_F(ListingFromTheKeyboard, ReturnOrEscapeOnAnAlertThatWouldListListsNothing)
{
    const dw::test::RealKeyboard keyboard;
    if (!keyboard.isAvailable())
        GTEST_SKIP() << keyboard.whyNotAvailable().toStdString();
    dw::MessageBoxAlertPresenter boxes;
    dw::AlertPresenter* previous = dw::setAlertPresenter(&boxes);
    const auto restore = qScopeGuard([previous] { dw::setAlertPresenter(previous); });
    QMBDocument* original = openSavedListing();
    ASSERT_TRUE(original);
    const QString originalPath = original->fileName();
    // The original went to eBay and its answer has not come: a copy of its file lists as an item of
    // its own only when the seller says so.
    ASSERT_FALSE(QMListingUUIDStore::keepUUIDForListing(
                     original->item()->listingIdentity(), QMAddItemOperation::createListingUUID(), originalPath,
                     {original->item()->title(), QStringLiteral("sent"), originalPath})
                     .uuid.isNull());
    const QString copyPath = m_xdg.path(QStringLiteral("lamp copy.qvlisting"));
    ASSERT_TRUE(QFile::copy(originalPath, copyPath));
    QString error;
    QMBDocument* copy = documents().openDocumentWithContentsOfFile(copyPath, true, &error);
    ASSERT_TRUE(copy) << error.toStdString();
    const QString copyIdentity = copy->item()->listingIdentity();
    const QByteArray warned = reply("VerifyAddItem", "<Errors><ShortMessage>Check the shipping.</ShortMessage>"
                                                     "<LongMessage>Check the shipping costs.</LongMessage><ErrorCode>"
                                                     "21915</ErrorCode><SeverityCode>Warning</SeverityCode></Errors>" +
                                                         kFees)
                                  .replace("<Ack>Success</Ack>", "<Ack>Warning</Ack>");

    enum class Asked { BeforeTheSheet, AfterTheSheet, InTheUploadSheet, AfterTheRun };
    const struct
    {
        const char* name;
        std::function<QMBDocument*(const char* key)> prepare; // the document to start, ready for the question
        QString alert;                                        // the message box's title; empty: the upload sheet
        Asked asked;
    } rows[] = {
        {"eBay's warnings in the upload sheet",
         [&](const char*) {
             m_ebay.setReply(QStringLiteral("VerifyAddItem"), warned);
             return original;
         },
         QString(), Asked::InTheUploadSheet},
        {"a copy as a new item",
         [&](const char*) {
             m_ebay.setReply(QStringLiteral("VerifyAddItem"), reply("VerifyAddItem", kFees));
             return copy;
         },
         QStringLiteral("“Brass lamp” goes to eBay as an item of its own"), Asked::AfterTheSheet},
        {"free shipping",
         [&](const char*) {
             // A shipping service at 0.00: eBay reads it as free shipping.
             const QString service = QMSiteDescriptionManager::sharedInstance()
                                         .domesticShippingServicesForSiteID(QStringLiteral("77"))
                                         .first()
                                         .toMap()
                                         .value(QStringLiteral("ServiceID"))
                                         .toString();
             original->item()->shippingOptions()->removeAllDomesticServices();
             original->item()->shippingOptions()->addDomesticShippingServiceWithID(service, QStringLiteral("0.00"),
                                                                                   false, QStringLiteral("0"));
             return original;
         },
         QStringLiteral("Free Shipping Warning"), Asked::BeforeTheSheet},
        {"an item eBay holds as sent from another file",
         [&](const char* key) -> QMBDocument* {
             // A listing sent from its file whose answer has not come, copied, and the file then
             // gone: the copy goes out under the UUID sent from it, and eBay names the item it
             // listed then. Listing the copy as a new item is offered.
             const QString name = QStringLiteral("stool %1").arg(QLatin1String(key));
             QMBDocument* sentFrom = openSavedListing({}, QStringLiteral("Solid brass."), name + u".qvlisting");
             if (!sentFrom)
                 return nullptr;
             const QString sentPath = sentFrom->fileName();
             EXPECT_FALSE(QMListingUUIDStore::keepUUIDForListing(
                              sentFrom->item()->listingIdentity(), QMAddItemOperation::createListingUUID(), sentPath,
                              {sentFrom->item()->title(), QStringLiteral("sent"), sentPath})
                              .uuid.isNull());
             const QString copied = m_xdg.path(name + u" copy.qvlisting");
             EXPECT_TRUE(QFile::copy(sentPath, copied));
             QString failure;
             QMBDocument* opened = documents().openDocumentWithContentsOfFile(copied, true, &failure);
             EXPECT_TRUE(opened) << failure.toStdString();
             delete sentFrom;
             QCoreApplication::processEvents();
             EXPECT_TRUE(QFile::remove(sentPath));
             m_ebay.setReply(QStringLiteral("AddItem"),
                             QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><AddItemResponse )"
                                        R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Failure</Ack>)") +
                                 dw::test::duplicateUUIDErrors("200000000009") + "</AddItemResponse>");
             return opened;
         },
         QStringLiteral("eBay holds item 200000000009 as it was sent before"), Asked::AfterTheRun},
    };
    // What went to eBay, counted just before the key on the question.
    const auto sent = [this] {
        return m_ebay.requests(QStringLiteral("AddItem")).size() +
               m_ebay.requests(QStringLiteral("VerifyAddItem")).size();
    };
    int finished = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* key : {"Return", "Escape"}) {
            SCOPED_TRACE(key);
            QMBDocument* document = row.prepare(key);
            ASSERT_TRUE(document);
            std::size_t before = 0;
            const auto countBefore = [&] { before = sent(); };
            const KeyOnAlert answer(keyboard, row.alert, QLatin1String(key), countBefore);
            std::shared_ptr<QMAddItemOperationEnvelope> run = document->operationFeedback().currentAddItemEnvelope();
            const auto earlierRun = run;
            chooseFromListingMenu(document, "startAuctionAction");
            if (row.asked != Asked::BeforeTheSheet) {
                const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
                ASSERT_EQ(sheets.size(), 1);
                waitForFinishedEnvelopes(++finished); // the sheet's own verification
                ASSERT_TRUE(dw::test::waitForTheKeyboard(sheets.first()->window()));
                ASSERT_TRUE(keyboard.press({QStringLiteral("Return")})) << "the seller starts the listing";
            }
            if (row.asked == Asked::InTheUploadSheet || row.asked == Asked::AfterTheRun) {
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return (run = document->operationFeedback().currentAddItemEnvelope()) != earlierRun; },
                    dw::test::kEventGuardMilliseconds));
                ASSERT_TRUE(QTest::qWaitFor([&] { return run->suspended() || m_finishedCount > finished; },
                                            dw::test::kEventGuardMilliseconds));
            }
            if (row.asked == Asked::InTheUploadSheet) {
                ASSERT_TRUE(run->suspended()) << "eBay's warnings wait for the seller";
                QWidget* sheet = uploadSheet();
                ASSERT_TRUE(sheet);
                ASSERT_TRUE(dw::test::waitForTheKeyboard(sheet));
                countBefore();
                ASSERT_TRUE(keyboard.press({QLatin1String(key)}));
                waitForFinishedEnvelopes(++finished);
            } else {
                if (row.asked == Asked::AfterTheRun)
                    waitForFinishedEnvelopes(++finished);
                ASSERT_TRUE(QTest::qWaitFor([&] { return answer.pressed() && !dw::isAlertOpen(); },
                                            dw::test::kEventGuardMilliseconds))
                    << "the question was answered; shown: " << shownBoxes().join(u'|').toStdString();
            }
            QCoreApplication::processEvents();
            EXPECT_TRUE(QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers().isEmpty());
            EXPECT_FALSE(uploadSheet());
            EXPECT_EQ(document->operationFeedback().currentAddItemEnvelope(), run) << "no run starts";
            EXPECT_EQ(sent(), before) << "nothing more goes to eBay";
            EXPECT_FALSE(run && run->auctionItemOperation() && run->auctionItemOperation()->addItemResponse() &&
                         row.asked == Asked::InTheUploadSheet)
                << "the listing was not sent";
            if (row.asked != Asked::AfterTheRun) {
                EXPECT_EQ(copy->item()->listingIdentity(), copyIdentity) << "the copy stays as it was";
            }
        }
    }
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 2u) << "only the copy's two settling attempts";
}

// A description far beyond eBay's bound (660,000 characters of many paragraphs) keeps every
// character through the window: opened, shown and saved, the file holds it byte for byte. Start
// refuses it with "Description too long" and the page's real length, and nothing goes to eBay.
TEST_F(ListingFromTheKeyboard, ADescriptionBeyondEBaysBoundIsKeptWholeAndRefusedWithItsLength)
{
    const QString description = manyParagraphs(660000);
    QMBDocument* document = openSavedListing(0, description);
    ASSERT_TRUE(document);
    QMPreviewWebView* view = document->auctionWebView();
    ASSERT_TRUE(view) << "a display shows web pages";
    const dw::test::PreviewPageDriver page(view);
    ASSERT_TRUE(page.waitForConnection());
    ASSERT_TRUE(page.waitFor(QStringLiteral("qmEditor.settings.enabled")));
    EXPECT_EQ(document->item()->itemDescriptionString().text(), description) << "the window holds every character";

    const QString path = document->fileName();
    const auto inTheFile = [&path]() -> std::shared_ptr<QMEbayItem> {
        const auto containers =
            QMEbayItemContainer::containersFromDocumentFile(path, QMEbayItemContainer::kMaximumDocumentBytes);
        return containers && !containers->isEmpty() ? containers->first()->item() : nullptr;
    };
    // Every open gives the listing a new unique ID: the file holds this window's once it is saved.
    ASSERT_TRUE(inTheFile());
    ASSERT_NE(inTheFile()->uniqueID(), document->item()->uniqueID());
    document->activateWindow();
    ASSERT_TRUE(dw::test::waitForTheKeyboard(document));
    QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : document, QKeySequence::Save);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto saved = inTheFile();
            return saved && saved->uniqueID() == document->item()->uniqueID();
        },
        dw::test::kEventGuardMilliseconds));
    const QString kept = inTheFile()->itemDescriptionAsString();
    EXPECT_EQ(kept.size(), description.size());
    EXPECT_TRUE(kept == description) << "the file's description byte for byte";

    const qsizetype length = QMListingTextLimits::characterCount(
        QMItemDescriptionSource::installed()->eBayPageForItem(*document->item()).html);
    ASSERT_GT(length, description.size());
    m_alerts.clear();
    chooseFromListingMenu(document, "startAuctionAction");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_alerts.alerts().isEmpty(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Description too long")});
    const QString told = m_alerts.alerts().first().informativeText;
    EXPECT_TRUE(told.contains(QStringLiteral(" is %1 characters long").arg(length))) << told.toStdString();
    EXPECT_TRUE(QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers().isEmpty());
    EXPECT_TRUE(m_ebay.requests().empty()) << "nothing goes to eBay";
}

// Every domestic service of the US, UK and German sites, held by a document qv-listing made, by
// one the window made and by one an older release wrote (one service and its cost on the listing
// itself): the pane shows that service, and a cost typed into the pane and saved leaves it as it
// was in the file.
namespace {

enum class ServiceMaker { Tool, Window, OlderRelease };

class ShippingServicesFromTheKeyboard : public ListingFromTheKeyboard,
                                        public ::testing::WithParamInterface<ServiceMaker>
{};

} // namespace

TEST_P(ShippingServicesFromTheKeyboard, ShowAndStayThroughACostTypedAndSaved)
{
    using Maker = ServiceMaker;
    const Maker maker = GetParam();
    const struct
    {
        qint64 siteID;
        int currency;
    } sites[] = {{0, 1}, {3, 3}, {77, 7}};
    auto& preferences = QMPreferencesManager::sharedInstance();
    int file = 0;
    for (const auto& site : sites) {
        const QString siteID = QString::number(site.siteID);
        SCOPED_TRACE("site " + siteID.toStdString());
        preferences.setDefaultSiteID(site.siteID);
        preferences.setDefaultCurrencyID(site.currency);
        m_categories->addCategory(site.siteID, categoryWithConditions(100, std::nullopt));
        const QVariantList services =
            QMSiteDescriptionManager::sharedInstance().domesticShippingServicesForSiteID(siteID);
        ASSERT_GT(services.size(), 10);
        for (const QVariant& entry : services) {
            const QString service = entry.toMap().value(QStringLiteral("ServiceID")).toString();
            {
                SCOPED_TRACE(service.toStdString());
                const QString path = m_xdg.path(QStringLiteral("service%1.qvlisting").arg(++file));
                if (maker == Maker::Tool) {
                    // A script writes the ID as text or as a number: every other service each way.
                    const QJsonValue serviceInJson =
                        file % 2 ? QJsonValue(service) : QJsonValue(qint64(service.toLongLong()));
                    const QJsonObject fields{
                        {QStringLiteral("title"), QStringLiteral("Brass lamp")},
                        {QStringLiteral("siteID"), site.siteID},
                        {QStringLiteral("currency"), site.currency},
                        {QStringLiteral("category"), 100},
                        {QStringLiteral("itemDescriptionString"), QStringLiteral("Solid brass.")},
                        {QStringLiteral("shippingOptions"),
                         QJsonObject{
                             {QStringLiteral("domesticShippingServices"),
                              QJsonArray{QJsonObject{{QStringLiteral("serviceID"), serviceInJson},
                                                     {QStringLiteral("serviceFee"), QStringLiteral("4.90")}}}}}}};
                    const QString listing = m_xdg.path(QStringLiteral("service%1.json").arg(file));
                    QFile json(listing);
                    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
                    json.write(QJsonDocument(fields).toJson());
                    json.close();
                    const dw::test::ProgramRun created = dw::test::runProgram(
                        dw::test::builtTool(QStringLiteral("qv-listing")), {QStringLiteral("create"), listing, path});
                    ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();
                } else {
                    QMBDocument* made = documents().openUntitledDocumentAndDisplay(false);
                    auto& item = *made->item();
                    item.setTitle(QStringLiteral("Brass lamp"));
                    item.setCategory(100);
                    item.shippingOptions()->removeAllDomesticServices();
                    item.shippingOptions()->addDomesticShippingServiceWithID(service, QStringLiteral("4.90"), false,
                                                                             QStringLiteral("0"));
                    QString error;
                    if (maker == Maker::Window) {
                        EXPECT_TRUE(made->file().writeToFile(path, &error)) << error.toStdString();
                    } else {
                        // The service and its cost on the listing, as the older release kept them.
                        auto older = std::make_shared<OlderReleaseAmounts>(
                            QMap<QString, QString>{{QStringLiteral("shippingService"), service},
                                                   {QStringLiteral("shippingCost"), QStringLiteral("4.90")}});
                        older->takeValuesFromItem(item);
                        older->setUniqueID(dw::UUID());
                        older->setShippingOptions(nullptr);
                        QFile olderFile(path);
                        ASSERT_TRUE(olderFile.open(QIODevice::WriteOnly));
                        olderFile.write(QMEbayItemContainer::documentDataWithItem(older, QStringLiteral("2")));
                    }
                    delete made;
                }

                QString error;
                QMBDocument* document = documents().openDocumentWithContentsOfFile(path, true, &error);
                ASSERT_TRUE(document) << error.toStdString();
                document->activateWindow();
                ASSERT_TRUE(dw::test::waitForTheKeyboard(document));
                QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
                EXPECT_EQ(pane->domesticServicePopup->currentData().toString(), service)
                    << pane->domesticServicePopup->currentText().toStdString();
                QLineEdit* fee = pane->domesticShippingFeeLineEdit;
                QTest::mouseClick(fee, Qt::LeftButton);
                ASSERT_TRUE(QTest::qWaitFor([&] { return fee->hasFocus(); }, dw::test::kEventGuardMilliseconds));
                QTest::keyClick(fee, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(fee, QStringLiteral("5.25"));
                QTest::keyClick(fee, Qt::Key_Tab);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !fee->hasFocus(); }, dw::test::kEventGuardMilliseconds));
                EXPECT_EQ(pane->domesticServicePopup->currentData().toString(), service);
                QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : document,
                                   QKeySequence::Save);
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return !document->isDocumentEdited(); }, dw::test::kEventGuardMilliseconds))
                    << "Ctrl+S saves the document";
                delete document;

                QFile saved(path);
                ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
                const auto containers = QMEbayItemContainer::containersFromDocumentData(saved.readAll());
                ASSERT_TRUE(containers && !containers->isEmpty());
                const auto options = containers->first()->item()->shippingOptions();
                ASSERT_EQ(options->domesticShippingServiceCount(), 1);
                EXPECT_EQ(options->idOfDomesticShippingServiceAtIndex(0), service);
                EXPECT_EQ(options->feeForDomesticShippingServiceAtIndex(0), QStringLiteral("5.25"));
            }
        }
    }
}

// A program of its own for each maker: each walks the three sites' services.
INSTANTIATE_TEST_SUITE_P(Makers, ShippingServicesFromTheKeyboard,
                         ::testing::Values(ServiceMaker::Tool, ServiceMaker::Window, ServiceMaker::OlderRelease),
                         [](const ::testing::TestParamInfo<ServiceMaker>& row) {
                             switch (row.param) {
                             case ServiceMaker::Tool:
                                 return "MadeByTheTool";
                             case ServiceMaker::Window:
                                 return "MadeByTheWindow";
                             case ServiceMaker::OlderRelease:
                                 return "MadeByAnOlderRelease";
                             }
                             return "Unknown";
                         });

// Verified and fee-checked, an untouched Euro listing stays a Euro listing (the preferences hold no
// currency of their own), is not marked edited, and Quit asks nothing. Last here: the quit ends the
// application's loop and its operation queues.
TEST_F(ListingFromTheKeyboard, AnUntouchedListingVerifiedAndCheckedQuitsWithoutAQuestion)
{
    QMBDocument* document = openSavedListing();
    ASSERT_TRUE(document);

    chooseFromListingMenu(document, "verifyAuctionAction");
    waitForFinishedEnvelopes(1);
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Verification passed")});
    EXPECT_EQ(m_errorPanels, 0);

    chooseFromListingMenu(document, "getFeesFromEBayAction");
    waitForFinishedEnvelopes(2);
    ASSERT_EQ(m_feeTotals, QStringList{QStringLiteral("Euro 0.35")}) << "the total with its currency";
    const QVariantMap listing = m_fees.first().value(document->item()->uniqueID()).toMap();
    EXPECT_EQ(listing.value(QStringLiteral("Listing Fee")).toString(), QStringLiteral("Euro 0.35"));

    EXPECT_EQ(document->item()->currency(), 7);
    EXPECT_EQ(QMBDocumentForTesting::settingsPane(*document)->currencyField->text(), QStringLiteral("Euro"));
    const auto sent = m_ebay.requests(QStringLiteral("VerifyAddItem"));
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& request : sent) {
        const auto verify = request.documentAs<EBayVerifyAddItemRequestType>();
        ASSERT_TRUE(verify && verify->item());
        EXPECT_EQ(verify->item()->currency(), QStringLiteral("EUR"));
    }
    EXPECT_FALSE(document->isDocumentEdited()) << "copying equal values from the preferences changes nothing";

    // Quit from the keyboard, in the application's loop: no question, and the program ends.
    m_alerts.clear();
    EXPECT_EQ(dw::test::quitFromTheKeyboard(document), 0);
    EXPECT_TRUE(m_alerts.titles().isEmpty()) << m_alerts.titles().join(u',').toStdString();
}
