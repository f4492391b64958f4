// Shows an untitled document window as the program opens it, for screenshots:
//     shell_document_preview               the window as it opens
//     shell_document_preview --bottom      the settings pane scrolled to its end
//     shell_document_preview --customize   the toolbar's customization sheet
//     shell_document_preview --alert       an alert of no window; --sheet-alert: one on the window
//     shell_document_preview --site-fit    the alert naming what a US listing loses, converted to Germany
//     shell_document_preview --three       three new windows, as three New commands open them
//     shell_document_preview --save-question  closing an edited document of a long name
//     shell_document_preview --product     a listing linked with a product whose name has long words
#include "model/QMEbayItem.h"
#include "model/widgets/QMFeesHighlightColor.h"
#include "modelservices/QMModelServices.h"
#include "platform/core/AlertPresenter.h"
#include "platform/widgets/MessageBoxAlertPresenter.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentSplitViewController.h"
#include "shell/QMBDocumentToolbarController.h"
#include "shell/QMBSettingsPaneController.h"
#include "shell/QMBSiteChange.h"

#include "DWKit/widgets/QMContainerView.h"
#include "tests/support/program/PreviewProgram.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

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

    auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    const QByteArray option = argc > 1 ? QByteArray(argv[1]) : QByteArray();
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
    } else if (option == "--three") {
        QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
        QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    }
    return app.exec();
}
