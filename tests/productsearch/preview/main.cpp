// Shows the product search panel with a search already answered, for screenshots:
//     productsearch_panel_preview            the results and the first product's page
//     productsearch_panel_preview --camera   the camera row chosen, a picture folder as camera; its
//                                            code fills the search field, the search stays open
//     productsearch_panel_preview --scanner  the stand-alone scanner over that picture folder
//     productsearch_panel_preview --offline  a listing linked with a product whose page cannot be
//                                            reached
#include "productsearch/QMProductSearchPanelController.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "Operations/QMGetProductSearchResultsOperation.h"
#include "model/QMSiteDescriptionManager.h"
#include "productsearch/QMCaptureDeviceForTesting.h"
#include "tests/support/barcode/SyntheticBarcode.h"
#include "tests/support/ebay/FakeTradingApi.h"
#include "tests/support/program/PreviewProgram.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>

namespace {

// Builds one FamilyMembers element of the canned search reply. The title and id are inserted as
// is, so they must hold no character that XML would need escaped. Prices are whole cents, written
// with QByteArray::number.
QByteArray member(const QString& pages, const char* id, const char* title, int minCents, int maxCents)
{
    return QByteArray(R"(<FamilyMembers productID=")") + id + R"(" title=")" + title + R"("><DetailsURL>)" +
           pages.toUtf8() + "/product/" + id + "</DetailsURL><MinPrice>" + QByteArray::number(minCents) +
           "</MinPrice><MaxPrice>" + QByteArray::number(maxCents) + "</MaxPrice></FamilyMembers>";
}

} // namespace

int main(int argc, char** argv)
{
    // Qt WebEngine requires this attribute before the QApplication is constructed, so it is set
    // first. The panel's product page is shown in a web view.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The folder is removed when main returns. In camera and scanner modes it holds the single
    // picture frame.png.
    QTemporaryDir cameraFolder;
    std::optional<QMCaptureDeviceForTesting::ScopedStandIn> standIn;
    const bool scanner = argc > 1 && QByteArray(argv[1]) == "--scanner";
    // Scanner mode implies camera mode, so the picture folder is prepared for both.
    const bool camera = scanner || (argc > 1 && QByteArray(argv[1]) == "--camera");
    if (camera) {
        // The rendered barcode is photographed with a fixed seed, so every run saves the same
        // frame.png and screenshots can be compared run to run.
        dw::test::photographBarcode(dw::test::renderEan13(QStringLiteral("9780306406157"), 4, 300), {.seed = 9})
            .save(cameraFolder.filePath(QStringLiteral("frame.png")));
        // standIn is declared before app, so it is built before the QApplication exists and
        // destroyed after it. The picture folder stays the camera for the application's whole
        // life.
        standIn.emplace(cameraFolder.path());
    }
    QApplication app(argc, argv);
    dw::test::startPreviewProgram();
    if (scanner) {
        // The stand-alone scanner over a picture folder as its camera.
        QTimer::singleShot(0, [] {
            QMBarcodeScannerController::showPanelForParentWindow(nullptr);
            QApplication::quit();
        });
        return QApplication::exec();
    }

    // The page server answers every path that starts with /product/ with the same HTML. Each
    // DetailsURL that member builds therefore opens this one page, whatever its id.
    dw::test::FakeTradingApi ebay;
    dw::test::FakeHttpServer pageServer;
    pageServer.addRoute({.path = "/product/", .pathIsPrefix = true},
                        {.headerFields = {{"Content-Type", "text/html; charset=utf-8"}},
                         .body = "<html><body style='font-family:sans-serif;margin:24px'>"
                                 "<h2>Canon AE-1 Program 35mm SLR Film Camera</h2>"
                                 "<p>Format: 35mm SLR<br>Lens mount: Canon FD<br>Exposure modes: program, "
                                 "shutter priority, manual</p></body></html>"});
    const QString pages = pageServer.url();
    // The canned reply lists three product families with prices in cents. For example, the second
    // row is 8950 to 24900, with its details page at pages + "/product/2".
    ebay.setReply(QStringLiteral("GetProductSearchResults"),
                  QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><GetProductSearchResultsResponse)"
                             R"( xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack><ProductSearchResult>)"
                             "<AttributeSet><ProductFamilies>") +
                      member(pages, "1", "Canon AE-1 Program 35mm SLR Film Camera", 4999, 19999) +
                      member(pages, "2", "Canon AE-1 Program 35mm SLR Film Camera with 50mm f/1.8 Lens", 8950, 24900) +
                      member(pages, "3", "Canon AE-1 35mm SLR Film Camera Body", 3500, 12000) +
                      "</ProductFamilies></AttributeSet></ProductSearchResult></GetProductSearchResultsResponse>");

    // The queue and ebay live in main's scope, so they outlive the search callback and the
    // connector factory that capture them by reference.
    DWNSOperationQueue queue;
    auto item = std::make_shared<QMEbayItem>();
    item->setUniqueID(QStringLiteral("preview"));
    item->setTitle(QStringLiteral("Canon AE-1 Program"));
    const bool offline = argc > 1 && QByteArray(argv[1]) == "--offline";
    if (offline) {
        QString page;
        {
            dw::test::FakeHttpServer gone;
            page = gone.url(QStringLiteral("/product/1"));
            gone.stop();
        }
        // Linking the listing to product 1 makes the panel open on that product's page. Both the
        // details page and the stock photo point at the dead address, the photo with ".jpg"
        // appended, so both loads fail.
        item->setListWithProductID(true);
        item->setProductID(QStringLiteral("1"));
        item->setPrefilledProductTitle(QStringLiteral("Canon AE-1 Program 35mm SLR Film Camera"));
        item->setPrefilledProductDetailsURL(page);
        item->setPrefilledProductStockPhotoURL(page + QStringLiteral(".jpg"));
    }
    item->setCurrency(
        int(QMSiteDescriptionManager::sharedInstance().currencyIDForCurrencyCode(QStringLiteral("USD"), 0)));
    // The final callback quits the application, so the preview ends when the panel calls it.
    auto* panel = QMProductSearchPanelController::showPanelForItem(
        item,
        [&](const std::shared_ptr<QMEbayItem>& listing, const QStringList& queries) {
            // With the camera the search stays open, so that the camera's picture stays in view.
            if (camera)
                return;
            // Each search the panel asks for becomes one operation on the queue. The factory
            // builds a fresh connector to the fake trading API with a fixed token each time it is
            // called. The listing's id and the panel's queries are passed through unchanged.
            queue.addOperation(std::make_shared<QMGetProductSearchResultsOperation>(
                [&] {
                    auto connector = std::make_unique<DWEbayConnector>(ebay.url(), 0, 747);
                    connector->setToken(QStringLiteral("token"));
                    return connector;
                },
                listing->uniqueID(), queries, QStringList{QStringLiteral("1785")}));
        },
        nullptr, [](const QList<std::shared_ptr<QMEbayItem>>&) { QCoreApplication::quit(); });
    // The panel is the timer's context object, so the shot is dropped if the panel is destroyed
    // first. Offline mode does nothing, so the failed page stays in view. Camera mode selects the
    // first camera row, while the plain preview clicks the search button. The click runs the
    // search callback above.
    QTimer::singleShot(300, panel, [panel, camera, offline] {
        if (offline)
            return;
        if (camera)
            panel->findChild<QTableWidget*>(QStringLiteral("iSightTableView"))->selectRow(0);
        else
            panel->findChild<QPushButton*>(QStringLiteral("searchButton"))->click();
    });
    return app.exec();
}
