// The application delegate's side of an eBay sign-in: the sign-in address, the callback that the
// desktop hands over when eBay sends the browser back, and the storing of the fetched token.
#include "shell/QMBAppController.h"

#include "DWEBay2/types/EBayUserType.h"
#include "DWKit/NSBundle+DWExtensions.h"
#include "DWKit/NSString+DWExtensions.h"
#include "Operations/QMAccountManager.h"
#include "Operations/QMFetchTokenOperation.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/Bundle.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/Localization.h"
#include "platform/widgets/DesktopServices.h"
#include "shell/QMBSingleInstance.h"

#include <QApplication>
#include <QUrl>
#include <QWidget>

namespace {

// The program's one localization: the language the sign-in page is asked to come back in.
constexpr const char* kPreferredLocalization = "en";

QString bundleIdentifier()
{
    const QString identifier =
        dw::Bundle::mainBundle().infoDictionary().value(QStringLiteral("CFBundleIdentifier")).toString();
    return identifier.isEmpty() ? QStringLiteral("org.quillmart.Vodar") : identifier;
}

// The scheme and the host of an address as written: a host of a scheme of our own keeps its case
// (QUrl would lower it), and the comparison with the callback host is exact. Null parts when the
// address has no "scheme://" form.
struct AddressParts
{
    QString scheme;
    QString host;
};

AddressParts partsOf(const QString& address)
{
    const qsizetype separator = address.indexOf(QLatin1String("://"));
    if (separator <= 0)
        return {};
    AddressParts parts;
    parts.scheme = address.left(separator);
    const qsizetype start = separator + 3;
    qsizetype end = start;
    while (end < address.size() && address.at(end) != u'/' && address.at(end) != u'?' && address.at(end) != u'#')
        ++end;
    QString authority = address.mid(start, end - start);
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);
    const qsizetype port = authority.lastIndexOf(u':');
    parts.host = port >= 0 ? authority.left(port) : authority;
    return parts;
}

} // namespace

QString QMBAppController::authorizeURLForSessionID(const QString& sessionID) const
{
    const QString parameters =
        QStringLiteral("QMVersion=%1&QMLanguage=%2").arg(dw::bundleVersion(), QLatin1String(kPreferredLocalization));
    const QString ruparams = dw::stringByAddingURLPercentEscapesIncludingReservedCharacters(parameters);
    const auto& preferences = QMPreferencesManager::sharedInstance();
    const QString base = QMSiteDescriptionManager::sharedInstance().authorizeURLForSiteID(
        preferences.defaultSiteID(), preferences.isRunningInSandbox());
    return base +
           QStringLiteral("?SignIn&RuName=%1&SessID=%2&ruparams=%3").arg(preferences.ruName(), sessionID, ruparams);
}

void QMBAppController::openSignInPage(const QString& address, QWidget* window, std::function<void(bool opened)> done)
{
    dw::openURLOrSayWhyNot(
        QUrl(address), window,
        {dw::localized("Sign-In Page Not Available"),
         dw::localized("eBay’s sign-in page “%1” could not be opened: no program on this computer answered to show "
                       "it. You can open the address in your web browser yourself.")},
        [done = std::move(done)](const dw::DesktopOpenResult& result) {
            if (done)
                done(result.opened);
        });
}

QString QMBAppController::callbackHost()
{
    return bundleIdentifier() + QStringLiteral(".gettoken");
}

void QMBAppController::registerForAuthenticationUrlProtocol(QMBSingleInstance* instance)
{
    if (!instance)
        return;
    connect(instance, &QMBSingleInstance::argumentsReceived, this, [this](const QStringList& arguments) {
        openFilesAndURLs(arguments, [this, arguments](int) { bringWindowForward(arguments.isEmpty()); });
    });
}

void QMBAppController::bringWindowForward(bool mayOpenUntitled)
{
    // The seller comes back from the browser (or started the program again): show the window that
    // waits, the sign-in panel when one is open.
    QWidget* front = QApplication::activeModalWidget();
    if (!front) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->isWindow()) {
                front = window;
                break;
            }
        }
    }
    if (front) {
        front->raise();
        front->activateWindow();
    } else if (mayOpenUntitled && applicationShouldOpenUntitledFile() && m_services.openUntitledDocument) {
        // Started again while no window is on screen (the last document was closed): as the
        // platform reopens an application, an untitled document, or the program stays unseen.
        m_services.openUntitledDocument();
    }
}

bool QMBAppController::openUrl(const QString& address)
{
    const AddressParts parts = partsOf(address);
    if (parts.scheme.compare(QLatin1String(kQMCallbackURLScheme), Qt::CaseInsensitive) != 0 ||
        parts.host != callbackHost()) {
        // Scheme and host only: the rest of an address may carry a token.
        dw::consoleWrite(
            QStringLiteral("Ignored the address of scheme \"%1\" and host \"%2\": not the sign-in callback")
                .arg(parts.scheme, parts.host));
        return false;
    }
    dw::NotificationCenter::defaultCenter().post(QLatin1String(kQMEbayTokenShouldBeFetchedNotification));
    return true;
}

void QMBAppController::handleFetchTokenOperation(const QMFetchTokenOperation& operation)
{
    if (shouldDisplayErrorForOperation(operation)) {
        showFirstErrorFromEnvelope(operation.errorEnvelope());
        return;
    }
    // A token whose GetUser failed is kept under the name the seller gave, which names no eBay user:
    // the account manager makes it unique among the accounts rather than replace one by it.
    QString userID;
    if (const auto user = operation.getUserType())
        userID = user->userID();
    const QString accountName = userID.isEmpty() ? operation.accountName() : userID;
    const QString token = operation.token();
    const QString accountID = operation.accountID();
    if (token.isEmpty() || accountID.isEmpty() || accountName.isEmpty())
        return;
    // The keyring may take its limit to answer: the window goes on drawing meanwhile, and a token
    // it did not store is said so, never taken for stored. The sign-in keeps the place it took when
    // the seller asked for its token.
    QMAccountManager::sharedQMAccountManager()->insertTokenInBackground(
        token, accountID, accountName, {operation.signInOrder(), !userID.isEmpty()}, this,
        [this, accountID](bool stored, const QString& error) { tokenStored(accountID, stored, error); });
}

void QMBAppController::tokenStored(const QString& accountID, bool stored, const QString& error)
{
    if (stored)
        return;
    // The assistant says it in its own step, where the seller can store the token again.
    if (m_introWindowIsShown) {
        dw::consoleWrite(QStringLiteral("Error while saving token in the keychain: %1").arg(error));
        return;
    }
    const auto accounts = QMAccountManager::sharedQMAccountManager();
    if (!accounts->hasKeptToken(accountID)) {
        // Nothing to store again: the token was refused for a newer one stored since, and the
        // reason says so.
        tokenNotStoredAgain(error);
        return;
    }
    // eBay gives a token once per sign-in: the account manager keeps the one the keyring did not
    // take, so that the seller can store it once the keyring can take it instead of signing in again.
    // The keyring's words end with what to do about it, trying again among it: what follows only
    // says what trying again needs, never the advice again.
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Critical;
    alert.messageText = dw::localized("Keychain Error");
    alert.informativeText =
        error + QStringLiteral("\n\n") +
        dw::localized("Quillmart keeps the token eBay gave, so trying again needs no new sign-in. After “Cancel”, "
                      "authorize Quillmart again in the Account preferences.");
    alert.buttons = {dw::localized("Try Again"), dw::localized("Cancel")};
    // A presenter that cannot ask answers Cancel: it would otherwise store again without end.
    alert.safeButton = 1;
    dw::queueAlert(alert, [this, accountID](dw::AlertResponse response) {
        if (response.buttonIndex != 0)
            return;
        // A token kept no more (stored, or refused for a newer one, since the alert opened) is not
        // passed over in silence.
        if (!QMAccountManager::sharedQMAccountManager()->storeKeptTokenInBackground(
                accountID, this,
                [this, accountID](bool storedAgain, const QString& why) { tokenStored(accountID, storedAgain, why); }))
            tokenNotStoredAgain(dw::localized("Quillmart keeps no token of that sign-in any more: a token of the "
                                              "account has been stored since."));
    });
}

void QMBAppController::tokenNotStoredAgain(const QString& why)
{
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Informational;
    alert.messageText = dw::localized("Token Not Stored");
    alert.informativeText = why;
    alert.buttons = {dw::localized("OK")};
    dw::queueAlert(alert);
}
