#include "DWKit/QMLogManagerForTesting.h"
#include "productsearch/QMCaptureView.h"
#include "productsearch/QMProductSearchPanelController.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "DWKit/QMLogManager.h"
#include "Operations/QMGetProductSearchResultsOperation.h"
#include "model/QMApplicationDefaults.h"
#include "platform/core/UserDefaults.h"
#include "productsearch/QMCaptureDeviceForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/barcode/SyntheticBarcode.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ProductSearchPanelTest : public ::testing::Test
{
protected:
    ProductSearchPanelTest()
    {
        // Resetting here and again in the destructor keeps one test's shared logger from leaking
        // into the next.
        QMLogManagerForTesting::resetSharedInstance();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        // The title becomes the panel's first search text, and currency 1 shows prices as "US
        // Dollar" when eBay names no currency.
        m_item->setUniqueID(QStringLiteral("listing-1"));
        m_item->setTitle(QStringLiteral("Old camera"));
        m_item->setCurrency(1);
    }
    ~ProductSearchPanelTest() override { QMLogManagerForTesting::resetSharedInstance(); }

    // A panel whose searches are recorded and, with set IDs, run against the fake Trading API.
    std::unique_ptr<QMProductSearchPanelController> makePanel(const QStringList& setIDs = {})
    {
        // Without set IDs no operation runs, so a search stays pending;
        // SearchesEachNewTextOrCodeOnce relies on this when it expects isSearching().
        return std::make_unique<QMProductSearchPanelController>(
            m_item, [this, setIDs](const std::shared_ptr<QMEbayItem>& item, const QStringList& queries) {
                m_searches.append(queries);
                if (!setIDs.isEmpty())
                    m_queue.addOperation(makeOperation(item->uniqueID(), queries, setIDs));
            });
    }

    // The factory builds a new connector each time the operation calls it, with the fake API's URL
    // and a token.
    std::shared_ptr<QMGetProductSearchResultsOperation>
    makeOperation(const QString& uniqueID, const QStringList& queries, const QStringList& setIDs)
    {
        return std::make_shared<QMGetProductSearchResultsOperation>(
            [this] {
                auto connector = std::make_unique<DWEbayConnector>(m_ebay.url(), 0, 747);
                connector->setToken(QStringLiteral("token"));
                return connector;
            },
            uniqueID, queries, setIDs);
    }

    void search(QMProductSearchPanelController& panel, const QString& text)
    {
        // The test reaches the panel's widgets only by their object names, so renaming them in the
        // panel breaks these lookups.
        panel.findChild<QLineEdit*>(QStringLiteral("searchStringTextField"))->setText(text);
        QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("searchButton")), Qt::LeftButton);
    }

    // Members initialise in declaration order, so m_xdg must stay above m_noCamera, which takes a
    // path inside it.
    dw::test::TemporaryXdg m_xdg;
    QMCaptureDeviceForTesting::ScopedStandIn m_noCamera{m_xdg.path(QStringLiteral("no-such-folder"))};
    dw::test::FakeTradingApi m_ebay;
    DWNSOperationQueue m_queue;
    std::shared_ptr<QMEbayItem> m_item = std::make_shared<QMEbayItem>();
    QList<QStringList> m_searches;
};

TEST_F(ProductSearchPanelTest, SearchesEachNewTextOrCodeOnce)
{
    auto panel = makePanel();
    EXPECT_EQ(panel->findChild<QLineEdit*>(QStringLiteral("searchStringTextField"))->text(),
              QStringLiteral("Old camera"));
    EXPECT_FALSE(panel->hasCameraRow());
    // A text that repeats the previous search is skipped, but it is searched again after a
    // different one. So "canon", "canon", "lens", "canon", "", "" gives four searches, the empty
    // text once.
    for (const char* text : {"canon", "canon", "lens", "canon", "", ""})
        search(*panel, QString::fromLatin1(text));
    EXPECT_EQ(
        m_searches,
        (QList<QStringList>{
            {QStringLiteral("canon")}, {QStringLiteral("lens")}, {QStringLiteral("canon")}, {QStringLiteral("")}}));
    EXPECT_TRUE(panel->isSearching());

    // A book code searches for itself and its ISBN-10, any other code twice; a code that stays in
    // front of the camera searches once.
    m_searches.clear();
    // The second identical code is dropped. The 12-digit code is not a book code, so it is sent as
    // both queries.
    for (const char* code : {"9780306406157", "9780306406157", "036000291452"})
        panel->barcodeReaderFoundBarcode(nullptr, QString::fromLatin1(code));
    EXPECT_EQ(m_searches, (QList<QStringList>{{QStringLiteral("9780306406157"), QStringLiteral("0306406152")},
                                              {QStringLiteral("036000291452"), QStringLiteral("036000291452")}}));
    EXPECT_EQ(panel->findChild<QLineEdit*>(QStringLiteral("searchStringTextField"))->text(),
              QStringLiteral("036000291452"));
}

TEST_F(ProductSearchPanelTest, ListsTheProductsFoundAndOKFillsTheListing)
{
    m_ebay.setReply(QStringLiteral("GetProductSearchResults"),
                    R"(<?xml version="1.0" encoding="UTF-8"?><GetProductSearchResultsResponse)"
                    R"( xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack><ProductSearchResult>)"
                    R"(<AttributeSet><ProductFamilies><FamilyMembers productID="P1" title="Canon AE-1">)"
                    R"(<MinPrice>4999</MinPrice><MaxPrice>19999</MaxPrice></FamilyMembers>)"
                    R"(<FamilyMembers productID="P2" title="Canon A-1"><MinPrice>100</MinPrice></FamilyMembers>)"
                    R"(<FamilyMembers productID="P3" title="Canon T90"><MinPrice currencyID="EUR">8950</MinPrice>)"
                    R"(</FamilyMembers>)"
                    R"(</ProductFamilies></AttributeSet></ProductSearchResult></GetProductSearchResultsResponse>)");
    // The single null entry is replaced only if the callback runs, so the later comparison with
    // m_item proves the call.
    QList<std::shared_ptr<QMEbayItem>> changed{nullptr};
    QMProductSearchPanelController* panel = QMProductSearchPanelController::showPanelForItem(
        m_item,
        [this](const std::shared_ptr<QMEbayItem>& item, const QStringList& queries) {
            m_queue.addOperation(makeOperation(item->uniqueID(), queries, {QStringLiteral("1785")}));
        },
        nullptr, [&](const QList<std::shared_ptr<QMEbayItem>>& items) { changed = items; });
    auto* ok = panel->findChild<QPushButton*>(QStringLiteral("okButton"));
    EXPECT_FALSE(ok->isEnabled());

    // Another listing's failed search leaves this panel searching.
    search(*panel, QStringLiteral("canon"));
    // This result belongs to "listing-2" and has no set IDs, and it must neither end this panel's
    // search nor change its products.
    m_queue.addOperation(makeOperation(QStringLiteral("listing-2"), {QStringLiteral("x")}, {}));
    // This waits at most the event guard time, then fails instead of hanging.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->products().size() == 3; }, dw::test::kEventGuardMilliseconds));
    EXPECT_FALSE(panel->isSearching());
    ASSERT_TRUE(panel->selectedProduct());
    EXPECT_EQ(panel->selectedProduct()->identifier, QStringLiteral("P1"));
    // Prices arrive in hundredths: 19999 becomes "199.99".
    EXPECT_EQ(panel->selectedProduct()->maxPrice, QStringLiteral("199.99"));
    EXPECT_TRUE(ok->isEnabled());
    // The prices in the currency eBay names for them, else the listing's, each with it; a price eBay
    // did not send stays empty.
    const auto* table = panel->findChild<QTableView*>(QStringLiteral("productsTableView"));
    ASSERT_TRUE(table);
    const auto cell = [&](int row, int column) { return table->model()->index(row, column).data().toString(); };
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("From"));
    // P1's 4999 has no currencyID, so it takes the listing's currency: "US Dollar 49.99". P2 sent
    // no MaxPrice, so cell (1, 2) stays empty. P3's 8950 EUR becomes "Euro 89.50".
    EXPECT_EQ(cell(0, 1), QStringLiteral("US Dollar 49.99"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("US Dollar 199.99"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("US Dollar 1.00"));
    EXPECT_EQ(cell(1, 2), QString());
    EXPECT_EQ(cell(2, 1), QStringLiteral("Euro 89.50")) << "eBay's euros are no dollars";

    // OK hands exactly this item to the change callback, after copying the selected product's ID
    // and title into it.
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first(), m_item);
    EXPECT_EQ(m_item->productID(), QStringLiteral("P1"));
    EXPECT_EQ(m_item->prefilledTitle(), QStringLiteral("Canon AE-1"));
}

TEST_F(ProductSearchPanelTest, TheCameraRowScansCodesFromThePictureFolder)
{
    QDir().mkpath(m_xdg.path(QStringLiteral("camera")));
    // The photograph adds tilt, rotation, noise and light falloff, so the reader has to cope with
    // more than a clean symbol.
    dw::test::photographBarcode(dw::test::renderEan13(QStringLiteral("4006381333931"), 4, 300),
                                {.seed = 5, .blur = 1, .noise = 2, .tilt = 0.02, .rotation = 1, .lightFalloff = 0.1})
        .save(m_xdg.path(QStringLiteral("camera/frame.png")));
    const QMCaptureDeviceForTesting::ScopedStandIn camera(m_xdg.path(QStringLiteral("camera")));
    auto panel = makePanel();
    ASSERT_TRUE(panel->hasCameraRow());
    auto* cameraRow = panel->findChild<QTableWidget*>(QStringLiteral("iSightTableView"));
    cameraRow->selectRow(0);
    EXPECT_TRUE(panel->isSetupDone());
    // Codes are reported half a second after the camera started at the earliest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_searches.isEmpty(); }, dw::test::kEventGuardMilliseconds));
    // This EAN-13 is not a book code, so one sighting yields a single search holding the code
    // twice.
    EXPECT_EQ(m_searches, (QList<QStringList>{{QStringLiteral("4006381333931"), QStringLiteral("4006381333931")}}));
    EXPECT_FALSE(panel->captureView()->image().isNull());
}

TEST_F(ProductSearchPanelTest, ThePanelKeepsItsSizeUnderBarcodeWindow)
{
    auto& defaults = dw::UserDefaults::standard();
    {
        auto panel = makePanel();
        panel->show();
        panel->resize(710, 520);
        panel->hide();
    }
    // The last two space-separated fields of the stored frame are the width and height.
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("NSWindow Frame BarcodeWindow")).section(u' ', -2),
              QStringLiteral("710 520"));
    // A new panel restores the size stored under the same key.
    auto again = makePanel();
    EXPECT_EQ(again->size(), QSize(710, 520));
}

TEST_F(ProductSearchPanelTest, TheStandAloneScannerRunsUntilOKOrSaysThereIsNoCamera)
{
    dw::test::ScriptedAlertPresenter alerts;
    QMBarcodeScannerController::showPanelForParentWindow(nullptr);
    ASSERT_EQ(alerts.titles(), QStringList{QStringLiteral("No Camera Found")});
    EXPECT_TRUE(
        alerts.alerts().first().informativeText.startsWith(QStringLiteral("Quillmart couldn\u2019t find any camera.")));
    EXPECT_EQ(alerts.alerts().first().style, dw::AlertRequest::Style::Critical);

    QDir().mkpath(m_xdg.path(QStringLiteral("camera")));
    // This is a plain rendered symbol without photograph effects; only a frame reaching the
    // capture view matters here.
    dw::test::renderEan13(QStringLiteral("4006381333931"), 4, 300).save(m_xdg.path(QStringLiteral("camera/frame.png")));
    const QMCaptureDeviceForTesting::ScopedStandIn camera(m_xdg.path(QStringLiteral("camera")));
    bool shownWithPicture = false;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    // The second show call returns only once the scanner is closed. This timer fires while it
    // runs, looks for the visible scanner window and clicks OK.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* scanner = qobject_cast<QMBarcodeScannerController*>(window);
            if (!scanner || !scanner->isVisible())
                continue;
            shownWithPicture = !scanner->captureView()->image().isNull();
            // Given up after the event guard, so that a scanner that never shows a picture fails the test.
            if (shownWithPicture || waited.elapsed() > dw::test::kEventGuardMilliseconds)
                QTest::mouseClick(scanner->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        }
    });
    // The timer polls every 10 ms until the scanner is found.
    poll.start(10);
    QMBarcodeScannerController::showPanelForParentWindow(nullptr);
    EXPECT_TRUE(shownWithPicture) << "OK ended the run once the camera's picture showed";
    // The count is still one, so a found camera shows no alert.
    EXPECT_EQ(alerts.alerts().size(), 1);
    // Closing with OK stores the scanner window's frame under its own key, separate from the
    // panel's.
    EXPECT_TRUE(dw::UserDefaults::standard().hasKey(QStringLiteral("NSWindow Frame BarcodeScanner")));
}

} // namespace
