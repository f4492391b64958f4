/*
 * Asks the seller to confirm uploading listings, and at once verifies them to show the listing
 * fees, in a dialog that returns without a modal loop. displayStartAuctionPanelForTemplates
 * creates the controller, which builds the window and then, in awakeFromNib, fills in the texts,
 * subscribes to the operation queue's notifications and queues one verify envelope. While that
 * envelope runs, the added handler resets the total and each ended verify operation adds its fee
 * or marks errors. The finished handler then shows either the fees or an error. Every way out goes
 * through endSheet or the window's destruction. Each posts at most one answer, leaves the
 * file-wide list of visible sheets and deletes the controller later.
 */
#include "panels/QMSimpleStartAuctionPanelController.h"

#include "panels/QMSimpleStartAuctionPanelControllerForTesting.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/DWOperation/DWNSOperationEnvelopeQueue.h"
#include "Operations/QMAccountManager.h"
#include "Operations/QMOperationManager.h"
#include "Operations/QMVerifyAddItemOperation.h"
#include "Operations/QMVerifyAddItemOperationEnvelope.h"
#include "description/QMPreviewImageCache.h"
#include "model/QMEbayItem.h"
#include "model/QMErrorEnvelope.h"
#include "model/QMListingUUIDStore.h"
#include "model/QMPreferencesManager.h"
#include "modelservices/QMListingPreparation.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/widgets/ApplicationImage.h"
#include "platform/widgets/ProgressIndicator.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <typeinfo>

namespace {

// Keeps a window at least as high as its layout needs at the window's width. A window whose
// layout holds wrapped texts takes its height when it first shows, at the width a text guesses for
// itself, and never grows after: laid out narrower, or with a line beneath grown later (the status
// line's Details button once eBay has answered), a text lost its last line.
class HeightForWidthKeeper final : public QObject
{
public:
    // The keeper is a child of the window, so the window deletes it and no one else has to.
    explicit HeightForWidthKeeper(QWidget* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

    // Only the watched window's layout requests, shows and resizes trigger a check. Returning
    // false leaves every event for the window to handle as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show ||
                                    event->type() == QEvent::Resize))
            keepHeight();
        return false;
    }

private:
    // Takes the layout's height at the window's current width as both the minimum and, if larger,
    // the height. For example, at width 480 a layout needing 210 with minimum 180 sets the minimum
    // to 210 and grows a 180-high window to 210. Any different value is applied, so the minimum
    // can also shrink.
    void keepHeight()
    {
        QLayout* layout = m_window->layout();
        if (!layout || !layout->hasHeightForWidth())
            return;
        const int needed = layout->totalHeightForWidth(m_window->width());
        // Returns early when the minimum already matches, so events that follow the change do not
        // set it again.
        if (needed <= 0 || needed == m_window->minimumHeight())
            return;
        m_window->setMinimumHeight(needed);
        if (m_window->height() < needed)
            m_window->resize(m_window->width(), needed);
    }

    QWidget* m_window;
};

// Function-local static list of the sheets now shown. A sheet joins when displayed and leaves when
// it ends, is destroyed, or loses its window.
QList<QMSimpleStartAuctionPanelController*>& visiblePanelController()
{
    static QList<QMSimpleStartAuctionPanelController*> sheets;
    return sheets;
}

} // namespace

// Returns a copy, so tests can keep it while sheets end.
QList<QMSimpleStartAuctionPanelController*> QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers()
{
    return visiblePanelController();
}

// A null operation manager falls back to the shared one. open() returns at once, so the caller
// gets the sheet while it is on screen. The sheet owns itself: the pointer stays valid only until
// it ends.
QMSimpleStartAuctionPanelController* QMSimpleStartAuctionPanelController::displayStartAuctionPanelForTemplates(
    const QList<std::shared_ptr<QMEbayItem>>& templates, QWidget* parentWindow,
    std::shared_ptr<QMOperationManager> operationManager)
{
    auto* sheet = new QMSimpleStartAuctionPanelController(
        templates, parentWindow,
        operationManager ? std::move(operationManager) : QMOperationManager::sharedQMOperationManager());
    // Registered before showing, because endSheet asserts that the sheet is in the list.
    visiblePanelController().append(sheet);
    // With a parent window only that window is blocked; without one, the whole application is.
    sheet->m_window->setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->m_window->open();
    sheet->m_window->raise();
    sheet->m_window->activateWindow();
    sheet->m_startAuctionsButton->setFocus();
    return sheet;
}

// buildWindow must run first: awakeFromNib writes into the labels and buttons it creates.
QMSimpleStartAuctionPanelController::QMSimpleStartAuctionPanelController(
    const QList<std::shared_ptr<QMEbayItem>>& templates, QWidget* parentWindow,
    std::shared_ptr<QMOperationManager> operationManager)
    : m_templates(templates), m_operationManager(std::move(operationManager))
{
    buildWindow(parentWindow);
    awakeFromNib();
}

QMSimpleStartAuctionPanelController::~QMSimpleStartAuctionPanelController()
{
    // Observations end first, so no handler runs against a controller being torn down.
    m_observations.clear();
    // Also covers a controller deleted without endSheet.
    visiblePanelController().removeAll(this);
    // m_window is a QPointer, so it is null when the window went first.
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();
    }
}

void QMSimpleStartAuctionPanelController::buildWindow(QWidget* parentWindow)
{
    // The dialog hangs on the parent's top-level window, so passing any child widget still ties
    // the sheet to the document window. Destroying that window destroys the dialog too.
    auto* window = new QDialog(parentWindow ? parentWindow->window() : nullptr);
    m_window = window;
    window->setObjectName(QStringLiteral("startAuctionsPanel"));
    window->setWindowTitle(dw::localized("Start Auctions"));

    auto* icon = new QLabel(window);
    icon->setPixmap(dw::applicationPixmap(QStringLiteral("QuillmartBig"), QSize(64, 64)));
    icon->setFixedSize(64, 64);

    m_primaryMessageField = new QLabel(window);
    m_primaryMessageField->setObjectName(QStringLiteral("primaryMessageField"));
    m_primaryMessageField->setWordWrap(true);
    m_primaryMessageField->setTextFormat(Qt::PlainText);
    QFont bold = m_primaryMessageField->font();
    bold.setBold(true);
    m_primaryMessageField->setFont(bold);
    m_secondaryMessageField = new QLabel(window);
    m_secondaryMessageField->setObjectName(QStringLiteral("secondaryMessageField"));
    m_secondaryMessageField->setWordWrap(true);
    m_secondaryMessageField->setTextFormat(Qt::PlainText);

    m_errorImageView = new QLabel(window);
    m_errorImageView->setObjectName(QStringLiteral("errorImageView"));
    m_errorImageView->setFixedSize(20, 20);
    m_statusMessageField = new QLabel(window);
    m_statusMessageField->setObjectName(QStringLiteral("statusMessageField"));
    m_statusMessageField->setTextFormat(Qt::PlainText);
    m_progressIndicator = new dw::ProgressIndicator(window);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setIndicatorStyle(dw::ProgressIndicator::Style::Spinning);
    m_progressIndicator->setFixedSize(16, 16);
    m_errorInfoButton = new QToolButton(window);
    m_errorInfoButton->setObjectName(QStringLiteral("errorInfoButton"));
    m_errorInfoButton->setAutoRaise(true);
    m_errorInfoButton->setText(dw::localized("Details…"));

    auto* cancelButton = new QPushButton(dw::localized("Cancel"), window);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_startAuctionsButton = new QPushButton(window);
    m_startAuctionsButton->setObjectName(QStringLiteral("startAuctionsButton"));
    // Return in the dialog presses Start.
    m_startAuctionsButton->setDefault(true);

    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    status->addWidget(m_errorImageView);
    status->addWidget(m_statusMessageField);
    status->addWidget(m_progressIndicator);
    status->addWidget(m_errorInfoButton);
    status->addStretch();

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_primaryMessageField);
    texts->addWidget(m_secondaryMessageField);
    texts->addSpacing(8);
    texts->addLayout(status);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(m_startAuctionsButton);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    window->setMinimumWidth(480);
    // Owned by the window.
    new HeightForWidthKeeper(window);

    connect(m_startAuctionsButton, &QPushButton::clicked, this, &QMSimpleStartAuctionPanelController::doOK);
    connect(cancelButton, &QPushButton::clicked, this, &QMSimpleStartAuctionPanelController::doCancel);
    connect(m_errorInfoButton, &QToolButton::clicked, this,
            &QMSimpleStartAuctionPanelController::errorInfoButtonClicked);
    // Escape and the window's close button cancel, as the Cancel button does.
    connect(window, &QDialog::rejected, this, [this] {
        // After endSheet a late rejection must not post a second answer.
        if (!m_ended)
            doCancel();
    });
    // A window closed under the sheet (its document's, taking the sheet's with it) ends the sheet
    // without an answer, for nobody is left to hear one; it stops following its run, whose later
    // reports would reach the window's freed labels.
    connect(window, &QObject::destroyed, this, [this] {
        // The controller is the connection's context, so this never runs once the controller is
        // gone. A window destroyed after endSheet finds m_ended set.
        if (m_ended)
            return;
        m_ended = true;
        m_observations.clear();
        visiblePanelController().removeAll(this);
        // Deferred, because this runs inside the window's destroyed signal.
        deleteLater();
    });
}

void QMSimpleStartAuctionPanelController::awakeFromNib()
{
    // Subscribed before the verify run is queued below.
    registerNotifications();

    const auto count = m_templates.size();
    // Three templates give "Start 3 Auctions". One, and also none, give the singular texts.
    if (count >= 2) {
        m_primaryMessageField->setText(
            dw::format(dw::localized("Are you sure you want to upload the %lu selected auction(s) to eBay?"), count));
        m_startAuctionsButton->setText(dw::format(dw::localized("Start %lu Auctions"), count));
    } else {
        m_primaryMessageField->setText(dw::localized("Are you sure you want to upload the selected auction to eBay?"));
        m_startAuctionsButton->setText(dw::localized("Start Auction"));
    }

    // Counts non-null items in the added-template state. For example, 1 of 3 gives "One selected
    // template…", and 2 gives "Of the selected templates, 2 have…".
    qsizetype uploaded = 0;
    for (const auto& item : std::as_const(m_templates)) {
        if (item && item->itemState() == QMEbayItemStateAddedTemplate)
            ++uploaded;
    }
    if (uploaded == 1 && count == 1)
        m_secondaryMessageField->setText(
            dw::localized("The selected template has been uploaded to eBay at least once before."));
    else if (uploaded == 1)
        m_secondaryMessageField->setText(
            dw::localized("One selected template has been uploaded to eBay at least once before."));
    else if (uploaded >= 2)
        m_secondaryMessageField->setText(
            dw::format(dw::localized("Of the selected templates, %lu have been uploaded to eBay at least once before."),
                       uploaded));
    else
        m_secondaryMessageField->setText(QString());
    // An attempt whose answer never came (lost, cut off, the program ended meanwhile) may have
    // listed the item: the seller hears it before starting again.
    QStringList outstanding;
    // Collects the quoted titles of items whose earlier attempt the store still marks as
    // unanswered, keyed by listing identity and document path.
    for (const auto& item : std::as_const(m_templates)) {
        if (item && QMListingUUIDStore::answerOutstanding(item->listingIdentity(), item->documentPath()))
            outstanding << dw::localized("“%1”").arg(item->title());
    }
    if (!outstanding.isEmpty()) {
        QString text = m_secondaryMessageField->text();
        // Appended to the earlier sentence, if there is one.
        if (!text.isEmpty())
            text += u' ';
        text += dw::localized("%1 may already be listed: eBay's answer to an earlier attempt never came. Starting "
                              "again is safe, because eBay recognises the listing and does not list it twice.")
                    .arg(outstanding.join(QStringLiteral(", ")));
        m_secondaryMessageField->setText(text);
    }
    // Hidden when empty, so the window shows no blank row.
    m_secondaryMessageField->setVisible(!m_secondaryMessageField->text().isEmpty());

    // The run starts with no Details button and no icon; the finished handler shows them.
    m_errorInfoButton->hide();
    m_errorImageView->clear();
    startVerifiyTemplatesWithAccountID(selectedAccountID());
}

void QMSimpleStartAuctionPanelController::registerNotifications()
{
    auto& center = dw::NotificationCenter::defaultCenter();
    // Each observation is kept as a ScopedObservation in m_observations, so clearing the vector
    // unsubscribes. Passing no sender means notifications from every queue arrive here, and the
    // handlers filter them.
    const auto observe = [&](const char* name,
                             void (QMSimpleStartAuctionPanelController::*handler)(const dw::Notification&)) {
        m_observations.emplace_back(center, center.addObserver(QLatin1String(name), nullptr,
                                                               [this, handler](const dw::Notification& notification) {
                                                                   (this->*handler)(notification);
                                                               }));
    };
    observe(kDWNSOperationEnvelopeQueueEnvelope_added,
            &QMSimpleStartAuctionPanelController::ebayOperationEnvelopeAdded);
    observe(kDWNSOperationEnvelopeQueueEnvelope_finished,
            &QMSimpleStartAuctionPanelController::ebayOperationEnvelopeFinished);
    observe(DWNSNotificationOperation_ended, &QMSimpleStartAuctionPanelController::ebayOperationEnded);
}

QString QMSimpleStartAuctionPanelController::selectedAccountID() const
{
    // Read anew on each call, so endSheet posts the account the preferences hold at that moment.
    return QMPreferencesManager::sharedInstance().defaultAccountID();
}

void QMSimpleStartAuctionPanelController::startVerifiyTemplatesWithAccountID(const QString& accountID)
{
    // Changes each item before verifying: applies the account's and preferences' values, and gives
    // items using chat or voice the account's ID.
    const auto accounts = QMAccountManager::sharedQMAccountManager();
    const QString skype = accounts->skypeIDForAccountID(accountID);
    for (const auto& item : std::as_const(m_templates)) {
        if (!item)
            continue;
        // The fees shown are those of the request that Start lists: the listing is verified as
        // it is then prepared for listing, with its account's and the preferences' values.
        QMListingPreparation::applyAccountAndPreferences(*item, accountID);
        if (item->useSkypeChat() || item->useSkypeVoice())
            item->setSkypeID(skype.isNull() ? QStringLiteral("") : skype);
    }
    // Reset so errors from an earlier run do not carry over.
    m_receivedVerificationErrors = false;
    if (m_operationManager)
        m_verifyEnvelope = m_operationManager->addVerifyAddItemOperationsForEbayItems(m_templates, accountID, QString(),
                                                                                      false, false, true);
    // Spinner and status text show even when no manager was given and no envelope was queued.
    m_progressIndicator->show();
    m_progressIndicator->startAnimation();
    m_statusMessageField->setText(dw::localized("Retrieving listing fee"));
}

bool QMSimpleStartAuctionPanelController::isOwnEnvelope(const dw::Notification& notification) const
{
    const auto envelope =
        notification.userInfo.value(QLatin1String(kDWNSUserInfoKeyEnvelope)).value<DWNSOperationEnvelopePtr>();
    // Exactly a verify envelope from a start sheet, and this sheet's own: every open sheet hears
    // every run, and another sheet's run must not reset or end this one.
    const DWNSOperationEnvelope* posted = envelope.get();
    // typeid demands exactly the verify envelope type, not a subclass, before the static_cast. The
    // pointer comparison then keeps only the envelope this sheet queued.
    return posted && typeid(*posted) == typeid(QMVerifyAddItemOperationEnvelope) &&
           static_cast<const QMVerifyAddItemOperationEnvelope&>(*posted).runningFromStartAuctionsPanel() &&
           envelope == m_verifyEnvelope;
}

void QMSimpleStartAuctionPanelController::ebayOperationEnvelopeAdded(const dw::Notification& notification)
{
    if (!isOwnEnvelope(notification))
        return;
    // A new run of this sheet starts its total at zero.
    m_totalFeeSoFar = 0;
    m_errorInfoButton->hide();
}

void QMSimpleStartAuctionPanelController::ebayOperationEnded(const dw::Notification& notification)
{
    const auto operation = notification.object.shared<DWNSOperation>();
    const DWNSOperation* ended = operation.get();
    // Accepts only an operation of exactly the verify type that belongs to this sheet's envelope,
    // which tells it apart from verifications queued elsewhere.
    if (!ended || typeid(*ended) != typeid(QMVerifyAddItemOperation) || !m_verifyEnvelope ||
        !m_verifyEnvelope->operations().contains(operation))
        return;
    const auto& verify = static_cast<const QMVerifyAddItemOperation&>(*operation);
    if (!verify.runningFromStartAuctionsPanel())
        return;
    // After a verification the preview makes its copies of the listings' pictures anew.
    for (const auto& item : std::as_const(m_templates)) {
        if (item)
            QMPreviewImageCache::sharedCache().invalidateImageIDsForItem(*item);
    }
    const auto errors = verify.errorEnvelope();
    // Once any operation reports an error, later fees are no longer added; the flag stays set
    // until the next run. For example, fees of 0.35 and 0.50 in one currency show "0.85" so far,
    // and an error in a third operation stops the sum there.
    if ((!errors || !errors->hasError()) && !m_receivedVerificationErrors) {
        m_totalFeeSoFar += verify.listingFee();
        setCurrency(verify.currencyName());
        m_statusMessageField->setText(feeText("(Fees so far: %1$@ %2$@)"));
    } else {
        m_receivedVerificationErrors = true;
    }
}

void QMSimpleStartAuctionPanelController::ebayOperationEnvelopeFinished(const dw::Notification& notification)
{
    if (!isOwnEnvelope(notification))
        return;
    // The error state shows the red icon and a Details button leading to the errors; otherwise the
    // final total is shown with the blue icon.
    if (m_receivedVerificationErrors) {
        m_statusMessageField->setText(dw::localized("Error from eBay received"));
        m_errorInfoButton->setToolTip(dw::localized("Show eBay's errors"));
        m_errorInfoButton->show();
        m_errorImageView->setPixmap(dw::applicationPixmap(QStringLiteral("StartAuctionsPanel-InfoRed")));
    } else {
        m_errorInfoButton->setToolTip(dw::localized("Show the listing fees"));
        m_errorInfoButton->show();
        m_statusMessageField->setText(feeText("Listing fees: %1$@ %2$@"));
        m_errorImageView->setPixmap(dw::applicationPixmap(QStringLiteral("StartAuctionsPanel-InfoBlue")));
    }
    // Stopped only here, so the spinner runs until this sheet's envelope finishes.
    m_progressIndicator->hide();
    m_progressIndicator->stopAnimation();
}

QString QMSimpleStartAuctionPanelController::feeText(const char* format) const
{
    // Fills in the currency text, then the total with two decimals. For example, 0.85f gives
    // "0.85".
    return dw::format(dw::localized(format), m_currency, dw::format("%.2f", double(m_totalFeeSoFar)));
}

void QMSimpleStartAuctionPanelController::setCurrency(const QString& currency)
{
    // Both set: the same value keeps it, a different one makes it the empty text. Because the
    // empty text is not null, mixed currencies stay mixed ("USD", then "EUR", then "USD" gives
    // ""). A null value on either side replaces the current one.
    if (!m_currency.isNull() && !currency.isNull()) {
        if (m_currency != currency)
            m_currency = QStringLiteral("");
        return;
    }
    m_currency = currency;
}

void QMSimpleStartAuctionPanelController::doOK()
{
    endSheet(Start);
}

void QMSimpleStartAuctionPanelController::doCancel()
{
    endSheet(Cancel);
}

void QMSimpleStartAuctionPanelController::errorInfoButtonClicked()
{
    // Details ends the sheet too, handing either the errors or the fees on to the notification's
    // observers.
    endSheet(m_receivedVerificationErrors ? VerifyWithErrors : GetFees);
}

void QMSimpleStartAuctionPanelController::endSheet(int returnCode)
{
    // Guards against a second answer from double clicks, the rejected signal or window
    // destruction.
    if (m_ended)
        return;
    m_ended = true;
    // The run goes on in the queue; what it reports later is no longer this sheet's business.
    m_observations.clear();
    if (m_window)
        m_window->hide();

    const QString accountID = selectedAccountID();
    // Preview gets only the templates; Start, VerifyWithErrors and GetFees also get the account
    // when it is not null; Cancel gets no user info.
    QVariantMap withTemplates{{QStringLiteral("templates"), QVariant::fromValue(m_templates)}};
    QVariantMap withAccount = withTemplates;
    // A missing account ends the dictionary at "templates", as it always has.
    if (!accountID.isNull())
        withAccount.insert(QStringLiteral("accountID"), accountID);
    auto& center = dw::NotificationCenter::defaultCenter();
    const auto self = dw::NotificationObject::of(this);
    switch (returnCode) {
    case Start:
        center.post(QLatin1String(kQMStartTemplatesNotification), self, withAccount);
        break;
    case Cancel:
        center.post(QLatin1String(kQMStartTemplatesPanelCanceledNotification), self);
        break;
    case Preview:
        center.post(QLatin1String(kQMPreviewTemplatesNotification), self, withTemplates);
        break;
    case VerifyWithErrors:
        center.post(QLatin1String(kQMVerifyTemplatesNotification), self, withAccount);
        break;
    case GetFees:
        center.post(QLatin1String(kQMGetFeesForTemplatesNotification), self, withAccount);
        break;
    default:
        break;
    }
    DW_ASSERT(visiblePanelController().contains(this), "All visible controllers must be in visiblePanelController");
    visiblePanelController().removeAll(this);
    // Deferred, so the caller's slot and observers of the posted notification can still use the
    // sheet until control returns to the event loop.
    deleteLater();
}
