// Shows the sheets that edit a listing's terms, filled as the document fills them, for looking at
// them on a screen of their own (screenshots):
//     terms_panels_preview shipping SITE [TAB]   the shipping options panel of that site, on tab 0-3
//     terms_panels_preview returns SITE [WITHIN] the return policy sheet, holding that return period
//     terms_panels_preview payment SITE          the payment options sheet
//     terms_panels_preview fees                  the fee panel of two verified listings
//     terms_panels_preview link                  the create-link sheet
#include "panels/QMCreateLinkPanelController.h"
#include "panels/QMFeePanelController.h"
#include "panels/QMOptionsWindowController.h"
#include "panels/QMReturnPolicyViewController.h"
#include "panels/QMShippingOptionsPanelController.h"

#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMSiteDescriptionManager.h"
#include "tests/support/program/PreviewProgram.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

namespace {

// Takes the service IDs from the site's lists: the first two domestic entries and the first
// international one. A site with fewer than two domestic services gets no domestic service. One
// with no international services gets neither an international service nor ship-to locations.
std::shared_ptr<QMItemShippingOptions> sampleOptions(const QVariantList& domestic, const QVariantList& international)
{
    auto options = std::make_shared<QMItemShippingOptions>();
    // QVariantList::value returns an empty QVariant for an index out of range, which gives an
    // empty ID; the size checks below keep the indices in range.
    auto id = [](const QVariantList& services, int index) {
        return services.value(index).toMap().value(QStringLiteral("ServiceID")).toString();
    };
    if (domestic.size() > 1) {
        // The first service gets 4.90 with 1.50 as the last argument and true as the third; the
        // second gets 12.00, false and 0.
        options->addDomesticShippingServiceWithID(id(domestic, 0), QStringLiteral("4.90"), true,
                                                  QStringLiteral("1.50"));
        options->addDomesticShippingServiceWithID(id(domestic, 1), QStringLiteral("12.00"), false, QStringLiteral("0"));
    }
    if (!international.isEmpty()) {
        options->addInternationalShippingServiceWithID(id(international, 0), QStringLiteral("16.99"), false,
                                                       QStringLiteral("0"));
        options->setShipToLocations({QStringLiteral("Europe"), QStringLiteral("US")});
    }
    // Set whatever the two lists hold, so excluded locations and a package weight of 1 pound 8
    // ounces always appear.
    options->setExcludeLocations({QStringLiteral("Africa"), QStringLiteral("PO Box")});
    options->setPackagePounds(QStringLiteral("1"));
    options->setPackageOunces(QStringLiteral("8"));
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    dw::test::startPreviewProgram();
    // With no arguments the program shows site "0" on tab 0 of the shipping panel.
    const QString which = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("shipping");
    const QString site = argc > 2 ? QString::fromUtf8(argv[2]) : QStringLiteral("0");
    // toInt returns 0 for text that is not a number, so a bad tab argument opens the first tab.
    const int tab = argc > 3 ? QString::fromUtf8(argv[3]).toInt() : 0;
    const auto& sites = QMSiteDescriptionManager::sharedInstance();

    // Runs once app.exec() has started the event loop, so each sheet runs inside a running loop.
    // The lambda captures main's locals by reference, and they live until exec returns.
    QTimer::singleShot(0, [&] {
        if (which == QLatin1String("shipping")) {
            const QVariantList domestic = sites.domesticShippingServicesForSiteID(site);
            const QVariantList international = sites.internationalShippingServicesForSiteID(site);
            QMShippingOptionsPanelParameters parameters;
            parameters.shippingOptions = sampleOptions(domestic, international);
            parameters.domesticServices = domestic;
            parameters.internationalServices = international;
            parameters.availableShipToLocations = sites.allowedShipToLocationsForSiteID(site);
            parameters.allowsCalculatedFees = sites.calculatedShippingFeesAllowedForSiteWithID(site);
            parameters.allowsAdditionalFees = true;
            parameters.siteID = site;
            QMShippingOptionsPanelController panel(parameters);
            // Finds the tab widget by its object name to select the requested tab before the panel
            // is shown.
            panel.findChild<QTabWidget*>(QStringLiteral("mainTabView"))->setCurrentIndex(tab);
            // Blocks until the panel is closed.
            panel.exec();
        } else if (which == QLatin1String("returns")) {
            auto item = std::make_shared<QMEbayItem>();
            // A site argument that is not a number becomes site 0 here.
            item->setSiteID(site.toInt());
            item->setReturnPolicyAccepted(true);
            item->setReturnPolicyDescription(QStringLiteral("Returns within 14 days in the original packaging."));
            // In this mode the third argument is the return period passed as text, not a tab
            // index.
            if (argc > 3)
                item->setReturnPolicyReturnsWithinOption(QString::fromUtf8(argv[3]));
            QMReturnPolicyViewController::runSheetForItems({item}, nullptr);
        } else if (which == QLatin1String("payment")) {
            // The two named options are passed as the ones already chosen, next to the site's
            // allowed options; here the site is converted with toLongLong.
            QMOptionsWindowController::runSheetForWindow(
                nullptr, {QStringLiteral("PayPalAccepted"), QStringLiteral("COD")},
                sites.allowedPaymentOptionsForSiteID(site.toLongLong()), false);
        } else if (which == QLatin1String("fees")) {
            // Keyed by each listing's uniqueID. Listing A's fees 0.50 + 0.35 + 0.50 add up to its
            // 1.35 Listing Fee. The grand total of 2.25 passed below is the sum of the two Listing
            // Fee values, 1.35 and 0.90.
            const QVariantMap fees{
                {QStringLiteral("A"),
                 QVariantMap{{QStringLiteral("uniqueID"), QStringLiteral("A")},
                             {QStringLiteral("title"), QStringLiteral("Brass table lamp, 1920s, working")},
                             {QStringLiteral("Insertion Fee"), QStringLiteral("US Dollar 0.50")},
                             {QStringLiteral("GalleryPlus Fee"), QStringLiteral("US Dollar 0.35")},
                             {QStringLiteral("Subtitle Fee"), QStringLiteral("US Dollar 0.50")},
                             {QStringLiteral("Listing Fee"), QStringLiteral("US Dollar 1.35")}}},
                {QStringLiteral("B"),
                 QVariantMap{{QStringLiteral("uniqueID"), QStringLiteral("B")},
                             {QStringLiteral("title"), QStringLiteral("Canon AE-1 Program")},
                             {QStringLiteral("Insertion Fee"), QStringLiteral("US Dollar 0.50")},
                             {QStringLiteral("ExtendedDuration Fee"), QStringLiteral("US Dollar 0.40")},
                             {QStringLiteral("AuctionLength Fee"), QStringLiteral("US Dollar 0.40")},
                             {QStringLiteral("Listing Fee"), QStringLiteral("US Dollar 0.90")}}},
            };
            QMFeePanelController::showFeePanelForFeeDictionary(fees, QStringLiteral("US Dollar 2.25"), nullptr);
        } else {
            // Any first argument other than the four names above opens this sheet.
            QMCreateLinkPanelController::showCreateLinkPanelForSelectedString(QStringLiteral("our shop"), nullptr);
        }
        // Quits once the chosen call returns, so app.exec() returns and the program ends.
        QCoreApplication::quit();
    });
    return app.exec();
}
