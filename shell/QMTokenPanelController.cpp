/*
 * Runs the modal authorization dialog, whose single button steps through the sign-in. The static
 * runner builds the panel, fills in the account, queues the session request and blocks in exec().
 * When the request ends, operationEnded stores the session ID. The button is enabled only while an
 * account name and a session ID exist and no sign-in page is being opened. Its first press opens
 * eBay's sign-in page and, once the page is shown, turns the button into "Fetch Token". A later
 * press, or the token-fetch notification, queues the fetch and accepts the dialog.
 */
#include "shell/QMTokenPanelController.h"
#include "shell/QMTokenPanelControllerForTesting.h"

#include "DWKit/DWOperation/DWNSOperation.h"
#include "Operations/QMGetSessionIDOperation.h"
#include "Operations/QMOperationManager.h"
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/ReadableColors.h"
#include "shell/QMBAppController.h"
#include "shell/QMBDefaultOperationManager.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void QMTokenPanelController::runTokenPanelModalForAccountName(const QString& accountName, const QString& accountID,
                                                              bool allowsAccountNameEditing, QWidget* parentWindow)
{
    // The panel lives on the stack only until exec() returns, so it closes before this function
    // ends.
    QMTokenPanelController panel(parentWindow);
    // The caller's name replaces the one remembered from an earlier sign-in.
    panel.setAccountName(accountName);
    panel.setAccountID(accountID);
    panel.setAllowsAccountNameEditing(allowsAccountNameEditing);
    // The session request starts before exec(), so it is already running while the dialog is first
    // shown.
    panel.startGetSessionIDOperation();
    panel.exec();
}

QMTokenPanelController::QMTokenPanelController(QWidget* parentWindow) : QDialog(parentWindow)
{
    setObjectName(QStringLiteral("tokenPanel"));
    setWindowTitle(dw::localized("Authorize eBay Account"));
    // Blocks only its parent window when it has one, and otherwise the whole application.
    setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);

    auto* explanation = new QLabel(
        dw::localized("Press “Authorize” to sign in to eBay in your web browser and allow Quillmart to list items "
                      "for this account. When eBay has confirmed, come back here; the token is fetched "
                      "automatically, or press “Fetch Token”."));
    explanation->setWordWrap(true);
    m_accountNameField = new QLineEdit;
    m_accountNameField->setObjectName(QStringLiteral("accountNameField"));
    // Starts read-only; setAllowsAccountNameEditing decides whether the user may type.
    m_accountNameField->setReadOnly(true);
    // textEdited fires only for typing, not for setText, so setAccountName does not come back
    // through here.
    connect(m_accountNameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_accountName = text;
        updateAuthorizeButtonState();
    });
    auto* form = new QFormLayout;
    form->addRow(dw::localized("Account name:"), m_accountNameField);
    // Says why the button waits; a session that cannot be had leaves it disabled.
    m_statusField = new QLabel;
    m_statusField->setObjectName(QStringLiteral("statusField"));
    m_statusField->setWordWrap(true);
    dw::useSecondaryTextColor(m_statusField);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QDialogButtonBox::Cancel);
    m_authorizeOrFetchButton = buttons->addButton(dw::localized("Authorize"), QDialogButtonBox::AcceptRole);
    m_authorizeOrFetchButton->setObjectName(QStringLiteral("authorizeOrFetchButton"));
    m_authorizeOrFetchButton->setDefault(true);
    m_authorizeOrFetchButton->setAutoDefault(true);
    // The button's meaning changes with the state; accepted() would close the panel too early.
    disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    connect(m_authorizeOrFetchButton, &QPushButton::clicked, this, [this] {
        if (m_fetchOnPress)
            fetchToken();
        else
            authorizeForToken();
    });
    // Cancel still closes the dialog through reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(form);
    layout->addWidget(m_statusField);
    layout->addWidget(buttons);
    setMinimumWidth(440);

    // A remembered name is used only when it is not empty; the runner's setAccountName later
    // replaces it.
    const QString remembered = dw::UserDefaults::standard().stringForKey(QStringLiteral("EbayUsername"));
    if (!remembered.isEmpty())
        setAccountName(remembered);
    // The session ID is still empty here, so the button starts disabled.
    updateAuthorizeButtonState();

    auto& center = dw::NotificationCenter::defaultCenter();
    // Kept in a member for as long as the panel lives, and reset once a fetch has been queued.
    m_callbackObservation =
        dw::ScopedObservation(center, center.addObserver(QLatin1String(kQMEbayTokenShouldBeFetchedNotification),
                                                         nullptr, [this](const dw::Notification&) { fetchToken(); }));
}

QMTokenPanelController::~QMTokenPanelController() = default;

void QMTokenPanelController::setAccountName(const QString& accountName)
{
    m_accountName = accountName;
    m_accountNameField->setText(accountName);
    updateAuthorizeButtonState();
}

void QMTokenPanelController::setAllowsAccountNameEditing(bool allows)
{
    m_allowsAccountNameEditing = allows;
    m_accountNameField->setReadOnly(!allows);
}

void QMTokenPanelController::startGetSessionIDOperation()
{
    auto& center = dw::NotificationCenter::defaultCenter();
    // Watch before queueing, so that a quick answer is not missed.
    m_sessionObservation = dw::ScopedObservation(
        center, center.addObserver(QLatin1String(DWNSNotificationOperation_ended), nullptr,
                                   [this](const dw::Notification& note) { operationEnded(note); }));
    m_statusField->setText(dw::localized("Connecting to eBay…"));
    // The operation is kept so that operationEnded can tell its end apart from that of any other
    // operation.
    m_sessionOperation = QMBDefaultOperationManager()->addGetSessionIDOperation();
}

void QMTokenPanelController::operationEnded(const dw::Notification& notification)
{
    // Other operations' ends are ignored, and so is any end that arrives after the session was
    // taken, because the operation has been reset by then.
    if (!m_sessionOperation || notification.object.identity != m_sessionOperation.get())
        return;
    // A failed request leaves the session empty and the button disabled: the seller can cancel.
    m_sessionID = m_sessionOperation->sessionID();
    // Clearing the pointer makes later notifications fail the check above.
    m_sessionOperation.reset();
    m_statusField->setText(m_sessionID.isEmpty() ? dw::localized("eBay could not be reached. Please check your "
                                                                 "internet connection, then try again.")
                                                 : QString());
    m_sessionObservation.reset();
    updateAuthorizeButtonState();
}

void QMTokenPanelController::updateAuthorizeButtonState()
{
    // Example: name "seller", session "abc", m_opening false gives enabled; while the page is
    // opening, or before the session arrives, it is disabled.
    m_authorizeOrFetchButton->setEnabled(!m_accountName.isEmpty() && !m_sessionID.isEmpty() && !m_opening);
}

void QMTokenPanelController::authorizeForToken()
{
    const auto application = QMBAppController::shared();
    // With no application controller the address stays empty and only the message is shown; the
    // button keeps its state.
    const QString address = application ? application->authorizeURLForSessionID(m_sessionID) : QString();
    if (address.isEmpty()) {
        m_statusField->setText(dw::localized("No eBay sign-in address is known for this eBay site."));
        return;
    }
    // "Fetch Token" only once the browser shows the page: a token can be fetched only after the
    // seller signed in there. Until the desktop answers, a second press would open a second page.
    m_opening = true;
    updateAuthorizeButtonState();
    m_statusField->setText(dw::localized("Opening eBay’s sign-in page in your web browser…"));
    // If the page could not be opened, the message stays, m_fetchOnPress stays false and the
    // button is enabled again as "Authorize".
    QMBAppController::openSignInPage(address, this, [this](bool opened) {
        m_opening = false;
        m_statusField->setText(opened ? QString() : dw::localized("eBay’s sign-in page could not be opened."));
        if (opened) {
            m_authorizeOrFetchButton->setText(dw::localized("Fetch Token"));
            m_fetchOnPress = true;
        }
        updateAuthorizeButtonState();
    });
}

void QMTokenPanelController::fetchToken()
{
    // The callback may come before the session is known (or twice): nothing to fetch then.
    if (m_sessionID.isEmpty() || !isVisible())
        return;
    QMBDefaultOperationManager()->addFetchTokenOperationForSessionID(m_sessionID, m_accountName, m_accountID, true);
    // Stops listening, so a second callback cannot queue a second fetch; the isVisible check also
    // catches a callback that arrives after accept().
    m_callbackObservation.reset();
    // Closes the dialog, which lets exec() in the runner return.
    accept();
}

// Gives tests the status label, which has no public getter.
QLabel* QMTokenPanelControllerForTesting::statusField(const QMTokenPanelController& panel)
{
    return panel.m_statusField;
}
