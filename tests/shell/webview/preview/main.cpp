// A document with a complete listing (three pictures, a design, prices, shipping, item specifics)
// in its window, for looking at the preview as a seller sees it:
//     shell_listing_preview             the listing page
//     shell_listing_preview --scrolled  scrolled down to the item specifics and the description
//     shell_listing_preview --editing   the same, with a word of the description selected
//     shell_listing_preview --shipping  a listing of three items on the German site, in Euro, with two
//                                       domestic services, one abroad and two payment methods
// The category, its condition and its item specifics come from a small stand-in for the
// category stores. Not a test.
#include "model/QMCategoryDataSource.h"
#include "model/QMEbayAttributeValue.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/widgets/QMFeesHighlightColor.h"

#include "description/QMDesignTemplateManager.h"
#include "description/widgets/QMPreviewWebView.h"

#include "platform/core/Paths.h"
#include "platform/widgets/MessageBoxAlertPresenter.h"

#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentForTesting.h"
#include "shell/QMBDocumentSplitViewController.h"
#include "shell/QMBDocumentToolbarController.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"
#include "tests/support/program/PreviewProgram.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTimer>

namespace {

// Answers every category query at once with fixed data, whatever category or site is asked for;
// main installs it before opening the document, so the listing's category, condition and item
// specifics are resolved from these answers.
class ShowcaseCategories final : public QMCategoryDataSource
{
public:
    // Returns the asked category ID with the same three conditions for any ID; the site argument
    // is ignored, and 3000 here is the condition ID that fill() gives the item.
    QMCategoryAnswer<std::optional<QMCategoryInfo>> categoryForCategoryID(qint64 categoryID, qint64) const override
    {
        QMCategoryInfo info;
        info.categoryID = categoryID;
        info.conditionSet = QList<QMCategoryCondition>{{1000, QStringLiteral("New"), 0},
                                                       {3000, QStringLiteral("Used"), 1},
                                                       {7000, QStringLiteral("For parts or not working"), 2}};
        return QMCategoryAnswer<std::optional<QMCategoryInfo>>::answered(info);
    }
    QMCategoryAnswer<bool> completeDataAvailableForSiteID(qint64) const override
    {
        return QMCategoryAnswer<bool>::answered(true);
    }
    // Every list of categories maps to the one set 12, which is the key fill() stores its
    // attribute values under in setAttributeSets.
    QMCategoryAnswer<QList<qint64>> characteristicSetIDsForCategoryIDs(const QList<qint64>&, qint64) const override
    {
        return QMCategoryAnswer<QList<qint64>>::answered({12});
    }
    // Numbers the six attributes 1 to 6 in the order of the loop, so Brand is 1 and Country of
    // Manufacture is 6; these are the keys of fill()'s values map, so e.g. key "3" puts "120
    // (6x9)" under Film Format.
    QMCategoryAnswer<std::optional<QList<QMCategoryAttribute>>> sortedAttributesForAttributeSet(qint64,
                                                                                                qint64) const override
    {
        QList<QMCategoryAttribute> attributes;
        int identifier = 1;
        for (const char* label : {"Brand", "Model", "Film Format", "Type", "Lens", "Country of Manufacture"}) {
            QMCategoryAttribute attribute;
            attribute.identifier = identifier++;
            attribute.label = QString::fromUtf8(label);
            attributes << attribute;
        }
        return QMCategoryAnswer<std::optional<QList<QMCategoryAttribute>>>::answered(attributes);
    }
    QMCategoryAnswer<QString> cachedCategoryPathForSiteID(qint64, qint64) const override
    {
        return QMCategoryAnswer<QString>::answered(
            QStringLiteral("Cameras & Photo \u203a Film Photography \u203a Film Cameras"));
    }
    QMCategoryAnswer<QString> characteristicSetNameForSetID(qint64, qint64) const override
    {
        return QMCategoryAnswer<QString>::answered(QStringLiteral("Film Cameras"));
    }
};

// A folding camera, drawn: the pictures of the listing.
QString drawPicture(const QString& folder, int variant)
{
    // variant must be 0, 1 or 2: it indexes the three-entry tones array below, and fill() only
    // passes those values.
    QImage image(1200, 900, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient backdrop(0, 0, 0, image.height());
    const QColor tones[] = {QColor(236, 232, 224), QColor(214, 222, 230), QColor(40, 42, 46)};
    // lighter(112) and darker(108) shade the chosen tone slightly up at the top and down at the
    // bottom of the backdrop.
    backdrop.setColorAt(0, tones[variant].lighter(112));
    backdrop.setColorAt(1, tones[variant].darker(108));
    painter.fillRect(image.rect(), backdrop);
    // The pen stays off for all the shapes so they have no outlines; it is set again only for the
    // text at the end.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(250, 700, 700, 80));

    // Variant 2 draws a bigger body and lens as a close-up; e.g. variant 0's body spans x 260 to
    // 940 and y 260 to 680.
    const QRectF body = variant == 2 ? QRectF(150, 200, 900, 520) : QRectF(260, 260, 680, 420);
    QLinearGradient leather(body.topLeft(), body.bottomLeft());
    leather.setColorAt(0, QColor(58, 56, 54));
    leather.setColorAt(1, QColor(22, 21, 20));
    painter.setBrush(leather);
    painter.drawRoundedRect(body, 28, 28);
    painter.setBrush(QColor(196, 198, 200));
    // The top plate starts 24 pixels above the body and is 40 tall, so it overlaps the body's top
    // edge by 16.
    painter.drawRoundedRect(QRectF(body.left(), body.top() - 24, body.width(), 40), 12, 12);
    painter.setBrush(QColor(150, 152, 156));
    painter.drawRoundedRect(QRectF(body.left() + 60, body.top() - 70, 120, 56), 8, 8);
    painter.drawRoundedRect(QRectF(body.right() - 200, body.top() - 60, 90, 44), 8, 8);

    // Variant 1 moves the lens 80 to the right; every lens sits 20 below the body's centre, e.g.
    // (600, 490) for variant 0.
    const QPointF centre = body.center() + QPointF(variant == 1 ? 80 : 0, 20);
    const double radius = variant == 2 ? 230 : 150;
    painter.setBrush(QColor(30, 30, 30));
    // The dark ring is drawn first at 1.18 times the radius, so the chrome drawn over it leaves an
    // 18% black rim; swapping the order would hide the chrome.
    painter.drawEllipse(centre, radius * 1.18, radius * 1.18);
    QRadialGradient chrome(centre, radius);
    chrome.setColorAt(0.0, QColor(240, 240, 242));
    chrome.setColorAt(0.8, QColor(150, 152, 158));
    chrome.setColorAt(1.0, QColor(90, 92, 96));
    painter.setBrush(chrome);
    painter.drawEllipse(centre, radius, radius);
    // The glass gradient's centre is offset up and to the left by 0.2 radius, giving an off-centre
    // highlight inside the 0.62-radius glass.
    QRadialGradient glass(centre - QPointF(radius * 0.2, radius * 0.2), radius * 0.7);
    glass.setColorAt(0.0, QColor(120, 170, 210));
    glass.setColorAt(0.5, QColor(40, 60, 110));
    glass.setColorAt(1.0, QColor(10, 12, 25));
    painter.setBrush(glass);
    painter.drawEllipse(centre, radius * 0.62, radius * 0.62);
    painter.setBrush(QColor(255, 255, 255, 120));
    painter.drawEllipse(centre - QPointF(radius * 0.25, radius * 0.28), radius * 0.12, radius * 0.08);
    // Text is drawn with the pen, so it needs a real pen again after the NoPen set earlier.
    painter.setPen(QPen(QColor(230, 230, 230), 3));
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), variant == 2 ? 20 : 14));
    // The text box starts 0.7 radius below the lens centre and is two radii wide, centred under
    // the glass.
    painter.drawText(QRectF(centre.x() - radius, centre.y() + radius * 0.7, radius * 2, 40), Qt::AlignCenter,
                     QStringLiteral("SKOPAR 1:3.5 f=10.5cm"));
    painter.end();
    // Names the files camera-1.jpg to camera-3.jpg from variant 0 to 2; QImage::save overwrites
    // any file of the same name left from an earlier run.
    QString path = QDir(folder).filePath(QStringLiteral("camera-%1.jpg").arg(variant + 1));
    image.save(path, "JPEG", 90);
    return path;
}

// Wraps one archived attribute value in a one-element list; every value fill() stores this way has
// identifier "1" and differs only by name.
QVariant chosen(const QString& name)
{
    return QVariantList{dw::archiveValue(std::make_shared<QMEbayAttributeValue>(QStringLiteral("1"), name))};
}

// Fills every field the preview page shows; main calls it before the --shipping branch, which then
// overwrites site, location, payment options and shipping.
void fill(QMEbayItem& item, const QString& folder)
{
    item.setTitle(QStringLiteral("Voigtl\u00e4nder Bessa II folding camera, Color-Skopar 105mm f/3.5, film tested"));
    item.setSubTitle(QStringLiteral("Serviced shutter, new light-tight bellows, 30-day returns"));
    // The only b element in this HTML is "What you get", the element the --editing script finds
    // with its querySelector for a b in the description.
    item.setItemDescriptionString(dw::StyledText(QStringLiteral(
        "<div>A clean, fully working Bessa II from 1953, the 6&times;9 folder that photographers still look for. "
        "The Compur-Rapid shutter was serviced last month and every speed runs true.</div>"
        "<div><br></div><div><b>What you get</b></div>"
        "<ul style=\"margin: 0 0 0 17px; padding: 0;\"><li>Camera body with Color-Skopar 105mm f/3.5</li>"
        "<li>Original leather case and strap</li><li>A test roll's scans on request</li></ul>"
        "<div><br></div><div>The coupled rangefinder is bright and aligned at infinity. Light wear on the "
        "leatherette, no dents. Ships double-boxed and insured.</div>")));
    item.setUseDesignTemplate(true);
    item.setDesignTemplateIdentifier(QStringLiteral("com.quillmart.design.harbour-blue"));
    QList<std::shared_ptr<QMEbayImage>> pictures;
    // Draws the three pictures into folder and lists them in variant order, so camera-1.jpg comes
    // first.
    for (int variant = 0; variant < 3; ++variant)
        pictures << std::make_shared<QMEbayImage>(drawPicture(folder, variant), QString());
    item.setImages(pictures);
    item.setCategory(15230);
    item.setConditionID(3000);
    item.setUseStartingBid(true);
    item.setMinimumBid(QStringLiteral("249.00"));
    item.setBuyItNow(true);
    item.setBuyItNowPrice(QStringLiteral("329.00"));
    item.setUseBestOffer(true);
    item.setDuration(7);
    item.setLocation(QStringLiteral("Portland, Oregon"));
    item.setUseDispatchTimeMax(true);
    item.setDispatchTimeMax(2);
    item.setReturnPolicyAccepted(true);
    item.setPaymentOptions({QStringLiteral("PayPal"), QStringLiteral("VisaMC"), QStringLiteral("AmEx")});
    item.setSKU(QStringLiteral("BESSA-II-0153"));
    // A single domestic service for the plain listing; the --shipping branch replaces the whole
    // shipping object.
    auto shipping = std::make_shared<QMItemShippingOptions>();
    shipping->addDomesticShippingServiceWithID(QStringLiteral("3"), QStringLiteral("12.50"), false,
                                               QStringLiteral("0"));
    item.setShippingOptions(shipping);
    // The outer key "12" is the set ID ShowcaseCategories reports, and the keys of the inner
    // "values" map are its attribute identifiers 1 to 6.
    item.setAttributeSets(
        {{QStringLiteral("12"),
          QVariantMap{{QStringLiteral("values"),
                       QVariantMap{{QStringLiteral("1"), chosen(QStringLiteral("Voigtl\u00e4nder"))},
                                   {QStringLiteral("2"), chosen(QStringLiteral("Bessa II"))},
                                   {QStringLiteral("3"), chosen(QStringLiteral("120 (6x9)"))},
                                   {QStringLiteral("4"), chosen(QStringLiteral("Folding"))},
                                   {QStringLiteral("5"), chosen(QStringLiteral("Color-Skopar 105mm"))},
                                   {QStringLiteral("6"), chosen(QStringLiteral("Germany"))}}}}}});
    // A specific of the seller's own, kept apart from the set's attributes.
    item.setCustomItemSpecifics({{QStringLiteral("Shutter"), QStringLiteral("Compur-Rapid, serviced")}});
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuillmartVodar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmart Vodar"));
    dw::test::startPreviewProgram();
    dw::MessageBoxAlertPresenter alerts;
    // alerts lives on main's stack until app.exec returns, so the pointer handed to
    // setAlertPresenter stays valid while the window runs.
    dw::setAlertPresenter(&alerts);
    QMInstallFeesHighlightColorProvider();
    // Installed before the document opens, so the document's item is filled and shown against
    // these category answers.
    QMCategoryDataSource::install(std::make_shared<ShowcaseCategories>());
    auto& designs = QMDesignTemplateManager::sharedInstance();
    // The minimum version is set before registerDesignTemplates runs, so it already applies during
    // registration.
    designs.setMinimumQMTemplateVersion(214);
    designs.registerDesignTemplates();

    // drawPicture saves into this folder, so mkpath must create it before fill() runs.
    const QString folder = QDir(dw::paths::temporaryFolder()).filePath(QStringLiteral("listing-preview"));
    QDir().mkpath(folder);
    // The returned document is captured by pointer in the timers below.
    auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    fill(*document->item(), folder);
    // The page as large as the screen allows: the design chooser folded away, as a seller does
    // while writing the listing.
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    // Only argv[1] is read; no argument or any other word gives the plain listing page.
    if (mode == "--shipping") {
        auto& item = *document->item();
        const auto& sites = QMSiteDescriptionManager::sharedInstance();
        // These values are set after fill(), replacing its site, location, quantity and payment
        // options.
        item.setSiteID(77);
        item.setCurrency(7);
        item.setLocation(QStringLiteral("Hamburg"));
        item.setUseQuantity(true);
        item.setQuantity(3);
        item.setPaymentOptions({QStringLiteral("PayPalAccepted"), QStringLiteral("MoneyXferAccepted")});
        // Looks up the site's service list on each call; QList::value returns an empty QVariant
        // past the end, so an index the site lacks yields an empty service ID and not a crash.
        const auto serviceID = [&](bool international, int index) {
            const QVariantList services = international
                                              ? sites.internationalShippingServicesForSiteID(QStringLiteral("77"))
                                              : sites.domesticShippingServicesForSiteID(QStringLiteral("77"));
            return services.value(index).toMap().value(QStringLiteral("ServiceID")).toString();
        };
        auto shipping = std::make_shared<QMItemShippingOptions>();
        shipping->addDomesticShippingServiceWithID(serviceID(false, 0), QStringLiteral("4.90"), true,
                                                   QStringLiteral("1.50"));
        shipping->addDomesticShippingServiceWithID(serviceID(false, 1), QStringLiteral("6.90"), false,
                                                   QStringLiteral("0"));
        shipping->addInternationalShippingServiceWithID(serviceID(true, 0), QStringLiteral("19"), false,
                                                        QStringLiteral("0"));
        shipping->setShipToLocations({QStringLiteral("Worldwide")});
        item.setShippingOptions(shipping);
        // Runs once all the --shipping changes are on the item.
        document->settingsPaneController()->updateInterfaceForItem();
    }
    // The window is placed at the top left at 1280 by 780.
    document->resize(1280, 780);
    document->move(0, 0);
    // Toggling flips the split view, so it is guarded to end with the designs hidden whether they
    // started shown or not.
    if (document->splitViewController()->designsVisible())
        document->splitViewController()->toggleAuctionDesignSplitView();
    // The reload is requested after every change to the item, including the --shipping ones.
    document->perform(QMBDocumentCommand::reloadAuctionPreview);
    // The 4000 ms delay lets the reloaded page come up before scrolling; with document as context,
    // Qt drops the call if the document is destroyed first.
    if (mode == "--shipping")
        QTimer::singleShot(4000, document, [document] {
            // The page's shipping and payment rows, and the pane's shipping summary.
            if (QMPreviewWebView* view = document->auctionWebView())
                view->runScript(QStringLiteral("document.querySelector('.qv-shipping-table').scrollIntoView();"));
            // Walks up from the summary field to its first QScrollArea ancestor and asks it to
            // show the field with a 120-pixel vertical margin; with no scroll area above it
            // nothing moves.
            QWidget* summary = QMBDocumentForTesting::settingsPane(*document)->shippingSummaryField;
            for (QWidget* parent = summary->parentWidget(); parent; parent = parent->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
                    scroll->ensureWidgetVisible(summary, 0, 120);
                    break;
                }
            }
        });
    if (mode == "--scrolled" || mode == "--editing")
        QTimer::singleShot(4000, document, [document, mode] {
            QMPreviewWebView* view = document->auctionWebView();
            // The web view may not exist, and then neither script runs.
            if (!view)
                return;
            view->runScript(QStringLiteral("document.querySelector('.qv-tabs').scrollIntoView();"));
            // The script runs inside a function so its variables stay out of the page's global
            // scope; it replaces any selection with the whole content of the first b element in
            // the description.
            if (mode == "--editing")
                view->runScript(QStringLiteral(
                    "(function(){ var b = document.querySelector('#qm_htmlediting_description_identifier b');"
                    " var r = document.createRange(); r.selectNodeContents(b); var s = window.getSelection();"
                    " s.removeAllRanges(); s.addRange(r); })();"));
        });
    return app.exec();
}
