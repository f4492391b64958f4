// Shows an untitled document window as the program opens it, for screenshots:
//     shell_document_preview               the window as it opens
//     shell_document_preview --bottom      the settings pane scrolled to its end
//     shell_document_preview --customize   the toolbar's customization sheet
//     shell_document_preview --alert       an alert of no window; --sheet-alert: one on the window
//     shell_document_preview --site-fit    the alert naming what a US listing loses, converted to Germany
//     shell_document_preview --three       three new windows, as three New commands open them
//     shell_document_preview --save-question  closing an edited document of a long name
//     shell_document_preview --product     a listing linked with a product whose name has long words
//     shell_document_preview --refused-amount [TEXT]  "abc" (or TEXT) typed as the Buy It Now price, then Tab
//     shell_document_preview --older-amounts  a document of an older release holding typed prices, opened
//     shell_document_preview --refused-shipping  the same in the shipping sheet's first service's fee
//     shell_document_preview --site-fit    a document with services and payment options its site lacks
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/widgets/QMFeesHighlightColor.h"
#include "modelservices/QMModelServices.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/core/AlertPresenter.h"
#include "platform/widgets/MessageBoxAlertPresenter.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentForTesting.h"
#include "shell/QMBDocumentSplitViewController.h"
#include "shell/QMBDocumentToolbarController.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"
#include "shell/QMBSiteChange.h"

#include "DWKit/widgets/QMContainerView.h"
#include "tests/support/program/PreviewProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// Types `text` (letters) into the field as keys do, then leaves it with Tab.
void typeAndLeave(QLineEdit* field, const QString& text)
{
    // A screen without a window manager gives no window the keys by itself.
    QApplication::setActiveWindow(field->window());
    field->setFocus();
    const auto key = [field](int code, const QString& typed) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(field, &release);
    };
    field->selectAll();
    for (const QChar character : text)
        key(Qt::Key_A + character.toLower().unicode() - u'a', QString(character));
    key(Qt::Key_Tab, QString());
    if (field->hasFocus())
        field->clearFocus();
}

// A document of another machine: a listing on the US site holding every international service and
// two domestic services of the German site, and payment options the US site does not offer.
QString documentTheSiteDoesNotTake()
{
    auto item = std::make_shared<QMEbayItem>();
    item->setTitle(QStringLiteral("Vintage folding camera with leather case"));
    item->setSiteID(0);
    item->setCurrency(1);
    item->setDuration(7);
    item->setPaymentOptions(
        {QStringLiteral("PayPalAccepted"), QStringLiteral("COD"), QStringLiteral("MoneyXferAccepted")});
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const auto& shipping = item->shippingOptions();
    for (const QVariant& service : sites.domesticShippingServicesForSiteID(QStringLiteral("77")).mid(0, 2))
        shipping->addDomesticShippingServiceWithID(service.toMap().value(QStringLiteral("ServiceID")).toString(),
                                                   QStringLiteral("4.90"), false, QStringLiteral("0"));
    for (const QVariant& service : sites.internationalShippingServicesForSiteID(QStringLiteral("77")))
        shipping->addInternationalShippingServiceWithID(service.toMap().value(QStringLiteral("ServiceID")).toString(),
                                                        QStringLiteral("31.00"), false, QStringLiteral("0"));
    shipping->setShipToLocations({QStringLiteral("Worldwide")});
    QString path = QDir::temp().filePath(QStringLiteral("Older camera.qvlisting"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QMEbayItemContainer::documentDataWithItem(item, QStringLiteral("1")));
    return path;
}

// A listing as an older release wrote it: its prices and its shipping cost kept as typed.
class OlderReleaseAmounts : public QMEbayItem
{
protected:
    void encodeWithCoderAdditions(dw::KeyedArchiver& coder) const override
    {
        QMEbayItem::encodeWithCoderAdditions(coder);
        coder.encodeObject(QVariant(QStringLiteral("1.234,56")), QStringLiteral("minimumBid"));
        coder.encodeObject(QVariant(QStringLiteral("2.500,00")), QStringLiteral("buyItNowPrice"));
    }
};

QString documentWithTypedAmounts()
{
    auto item = std::make_shared<OlderReleaseAmounts>();
    item->setTitle(QStringLiteral("Vintage folding camera with leather case"));
    item->setSiteID(77);
    item->setCurrency(7);
    item->setDuration(7);
    item->setPaymentOptions({QStringLiteral("MoneyXferAccepted")});
    const QString service = QMSiteDescriptionManager::sharedInstance()
                                .domesticShippingServicesForSiteID(QStringLiteral("77"))
                                .first()
                                .toMap()
                                .value(QStringLiteral("ServiceID"))
                                .toString();
    item->shippingOptions()->setDomesticShippingServices(
        {QVariantMap{{QString::fromLatin1(kQMShippingOptions_serviceID), service},
                     {QString::fromLatin1(kQMShippingOptions_serviceFee), QStringLiteral("4,90")},
                     {QString::fromLatin1(kQMShippingOptions_useServiceAdditionalFee), false},
                     {QString::fromLatin1(kQMShippingOptions_serviceAdditionalFee), QStringLiteral("0")}}});
    QString path = QDir::temp().filePath(QStringLiteral("Older camera with typed prices.qvlisting"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QMEbayItemContainer::documentDataWithItem(item, QStringLiteral("2")));
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuillmartVodar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmart Vodar"));
    dw::test::startPreviewProgram(dw::test::PreviewDefaults::WithTransformers);
    dw::MessageBoxAlertPresenter alerts;
    dw::setAlertPresenter(&alerts);
    QMInstallFeesHighlightColorProvider();
    // The designs as the program's start-up registers them: the manager's own first registration
    // takes only designs that ask for no newer program than this build's number, so none of the
    // shipped ones.
    QMModelServices::registerDesignTemplates();

    const QByteArray option = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (option == "--site-fit" || option == "--older-amounts") {
        if (option == "--older-amounts")
            QMPreferencesManager::sharedInstance().setDefaultSiteID(77);
        const QString path = option == "--site-fit" ? documentTheSiteDoesNotTake() : documentWithTypedAmounts();
        QTimer::singleShot(200, [path] {
            QMBDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true);
        });
        return app.exec();
    }
    auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    if (option == "--bottom") {
        QTimer::singleShot(500, document, [document] {
            QScrollBar* bar =
                document->splitViewController()->rightVerticalSplitViewContentView()->scrollView()->verticalScrollBar();
            bar->setValue(bar->maximum());
        });
    } else if (option == "--customize") {
        QTimer::singleShot(500, document, [document] { document->toolbarController()->customizeToolbar(); });
    } else if (option == "--alert" || option == "--sheet-alert") {
        QTimer::singleShot(500, document, [document, option] {
            dw::AlertRequest alert;
            alert.messageText = QStringLiteral("The document “Camera.qvlisting” could not be opened.");
            alert.informativeText = QStringLiteral("The file is not a listing document of Quillmart Vodar, or it "
                                                   "was damaged on its way.");
            alert.buttons = {QStringLiteral("OK")};
            if (option == "--sheet-alert")
                alert.parentWindow = document;
            dw::alertPresenter().runModal(alert);
        });
    } else if (option == "--site-fit") {
        QTimer::singleShot(500, document, [document] {
            QMEbayItem item;
            item.setSiteID(0);
            item.setTitle(QStringLiteral("Brass lamp"));
            item.setCurrency(1);
            item.setDuration(7);
            item.setPaymentOptions({QStringLiteral("PayPalAccepted"), QStringLiteral("COD")});
            item.setReturnPolicyAccepted(true);
            item.setReturnPolicyRefundOption(QStringLiteral("Exchange"));
            QMBSiteChange change(true);
            change.moveListing(item, 77, [&item] { item.setCurrency(7); });
            change.tell(document);
        });
    } else if (option == "--save-question") {
        document->setFileName(
            QDir::temp().filePath(QStringLiteral("Vintage folding camera with leather case.qvlisting")));
        document->item()->setTitle(QStringLiteral("Folding camera"));
        QTimer::singleShot(500, document,
                           [document] { QMBDocumentController::sharedDocumentController().closeDocument(document); });
    } else if (option == "--product") {
        document->item()->setProductID(QStringLiteral("1"));
        document->item()->setPrefilledProductTitle(QStringLiteral("Digitalkamera Spiegelreflexkameragehäuse"));
        document->settingsPaneController()->updateProductField();
    } else if (option == "--refused-amount") {
        // What is typed: "abc", or the text given after the option ("1,234" under a German locale).
        const QString typedInTheField = argc > 2 ? QString::fromUtf8(argv[2]) : QStringLiteral("abc");
        QTimer::singleShot(500, document, [document, typedInTheField] {
            QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
            if (!pane->buyItNowCheckBox->isChecked())
                pane->buyItNowCheckBox->click();
            typeAndLeave(pane->buyItNowLineEdit, typedInTheField);
        });
    } else if (option == "--refused-shipping") {
        QTimer::singleShot(500, document, [document] {
            QTimer::singleShot(800, document, [] {
                for (QWidget* shown : QApplication::topLevelWidgets()) {
                    if (auto* use = shown->findChild<QCheckBox*>(QStringLiteral("domesticServiceCheckbox0"));
                        use && use->isVisible() && !use->isChecked())
                        use->click();
                    for (auto* field : shown->findChildren<QLineEdit*>()) {
                        if (field->objectName().contains(QLatin1String("Fee")) && field->isVisible() &&
                            field->isEnabled()) {
                            typeAndLeave(field, QStringLiteral("abc"));
                            return;
                        }
                    }
                }
                qWarning("no shipping sheet with a fee field");
            });
            document->perform(QMBDocumentCommand::showShippingOptionsPanel);
        });
    } else if (option == "--three") {
        QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
        QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    }
    return app.exec();
}
