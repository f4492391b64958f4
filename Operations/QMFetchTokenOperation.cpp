/*
 * Runs eBay's FetchToken call and, when asked, GetUser, on the operation's worker, and keeps every
 * field and result behind one mutex so that other threads can read them. Callers fill the account
 * fields through the locked setters before queuing. internalMain() builds the request either from
 * the session ID or from the user name plus secret ID, checks for cancellation around the send,
 * and stores the token only on a "Success" acknowledgement. With GetUser asked for and a non-empty
 * token, sendGetUserRequest() hands the token to the connector and stores the returned user
 * record.
 */
#include "Operations/QMFetchTokenOperation.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayFetchTokenRequestType.h"
#include "DWEBay2/types/EBayFetchTokenResponseType.h"
#include "DWEBay2/types/EBayGetUserRequestType.h"
#include "DWEBay2/types/EBayGetUserResponseType.h"
#include "DWEBay2/types/EBayXMLRequesterCredentialsType.h"
#include "Operations/QMAccountManager.h"
#include "platform/core/Localization.h"

#include <QHash>

QString QMFetchTokenOperation::name() const
{
    return dw::localized("Fetch Token");
}

QString QMFetchTokenOperation::operationDescription() const
{
    return dw::localized("Downloading Token\u2026");
}

// Each field gets a getter that returns a copy taken under m_fieldsMutex and a setter that assigns
// under it, so a caller's thread and the worker never see a half-written QString.
#define DW_FIELD(Type, getter, setter, member)                                                                         \
    Type QMFetchTokenOperation::getter() const                                                                         \
    {                                                                                                                  \
        std::lock_guard lock(m_fieldsMutex);                                                                           \
        return member;                                                                                                 \
    }                                                                                                                  \
    void QMFetchTokenOperation::setter(const Type& value)                                                              \
    {                                                                                                                  \
        std::lock_guard lock(m_fieldsMutex);                                                                           \
        (member) = value;                                                                                              \
    }
DW_FIELD(QString, username, setUsername, m_username)
DW_FIELD(QString, accountID, setAccountID, m_accountID)
DW_FIELD(QString, accountName, setAccountName, m_accountName)
DW_FIELD(QString, secretID, setSecretID, m_secretID)
DW_FIELD(QString, sessionID, setSessionID, m_sessionID)
#undef DW_FIELD

quint64 QMFetchTokenOperation::takeSignInOrder()
{
    // Called once per construction through the m_signInOrder initializer, so each operation takes
    // the next number from QMAccountManager when it is created, not when it runs.
    return QMAccountManager::nextSignInOrder();
}

bool QMFetchTokenOperation::executeGetUserRequest() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_executeGetUserRequest;
}

void QMFetchTokenOperation::setExecuteGetUserRequest(bool execute)
{
    std::lock_guard lock(m_fieldsMutex);
    m_executeGetUserRequest = execute;
}

QString QMFetchTokenOperation::token() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_token;
}

std::shared_ptr<EBayUserType> QMFetchTokenOperation::getUserType() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_getUserType;
}

int QMFetchTokenOperation::siteIDForEbaySiteCode(const QString& siteCode)
{
    // Built once, on first use, and only read after that. A lookup of "Germany" gives 77; any name
    // not in the table, including a different spelling or case, falls to the default of -1.
    static const QHash<QString, int> kSiteIDs = {
        {QStringLiteral("US"), 0},
        {QStringLiteral("Canada"), 2},
        {QStringLiteral("UK"), 3},
        {QStringLiteral("Australia"), 15},
        {QStringLiteral("Austria"), 16},
        {QStringLiteral("Belgium_French"), 23},
        {QStringLiteral("France"), 71},
        {QStringLiteral("Germany"), 77},
        {QStringLiteral("Italy"), 101},
        {QStringLiteral("Belgium_Dutch"), 123},
        {QStringLiteral("Netherlands"), 146},
        {QStringLiteral("Spain"), 186},
        {QStringLiteral("Switzerland"), 193},
        {QStringLiteral("Taiwan"), 196},
        {QStringLiteral("eBayMotors"), 100},
        {QStringLiteral("HongKong"), 201},
        {QStringLiteral("Singapore"), 216},
        {QStringLiteral("India"), 203},
        {QStringLiteral("China"), 223},
        {QStringLiteral("Ireland"), 205},
        {QStringLiteral("Malaysia"), 207},
        {QStringLiteral("Philippines"), 211},
        {QStringLiteral("Poland"), 212},
        {QStringLiteral("Sweden"), 218},
        {QStringLiteral("CanadaFrench"), 210},
    };
    return kSiteIDs.value(siteCode, -1);
}

void QMFetchTokenOperation::internalMain()
{
    auto request = EBayFetchTokenRequestType::fetchTokenRequestType();
    const QString session = sessionID();
    // Only a null session ID selects the user name and secret ID path. A session ID set to an
    // empty but non-null string still goes out as the session ID.
    if (!session.isNull()) {
        request->setSessionID(session);
    } else {
        auto credentials = EBayXMLRequesterCredentialsType::xMLRequesterCredentialsType();
        credentials->setUsername(username());
        request->setRequesterCredentials(credentials);
        request->setSecretID(secretID());
    }
    request->setWarningLevel(ebayWarningLevel());
    // Checked before the send so that a cancelled operation makes no network call. It ends with
    // neither a token nor an error envelope.
    if (isCancelled())
        return;
    // Blocks this worker until the reply arrives; the name "FetchToken" selects eBay's call.
    const auto reply = connector()->sendRequest(request, QStringLiteral("FetchToken"));
    if (isCancelled() || !validateReceivedXMLData(reply, nullptr) || isCancelled())
        return;
    // An unparsable reply ends the operation without a token; only a parsed, non-Success answer
    // fills the error envelope below.
    const auto response = responseFromData<EBayFetchTokenResponseType>(*reply, nullptr);
    if (!response)
        return;
    // A warning here means eBay gave no usable token.
    if (response->ack() != QLatin1String("Success"))
        return completeOperationWithFailedResponse(response, nullptr);
    // The token is stored before GetUser runs, so a GetUser failure leaves the token readable next
    // to the error envelope.
    const QString fetched = response->eBayAuthToken();
    {
        std::lock_guard lock(m_fieldsMutex);
        m_token = fetched;
    }
    // GetUser runs only when the caller asked for it and FetchToken returned a non-empty token; a
    // Success answer with an empty token stops here with that empty token stored.
    if (executeGetUserRequest() && !fetched.isEmpty())
        sendGetUserRequest(fetched);
}

void QMFetchTokenOperation::sendGetUserRequest(const QString& token)
{
    // The connector takes the token too, so later calls through this operation's connector are
    // authorised with it, besides the credentials set on the request below.
    connector()->setToken(token);
    auto request = EBayGetUserRequestType::getUserRequestType();
    auto credentials = EBayXMLRequesterCredentialsType::xMLRequesterCredentialsType();
    credentials->setEBayAuthToken(token);
    request->setRequesterCredentials(credentials);
    // Asks for feature eligibility and the "ReturnAll" detail level, so the stored user record is
    // as full as eBay gives it.
    request->setIncludeFeatureEligibility(true);
    request->addDetailLevel(QStringLiteral("ReturnAll"));
    if (isCancelled())
        return;
    const auto reply = connector()->sendRequest(request, QStringLiteral("GetUser"));
    if (isCancelled() || !validateReceivedXMLData(reply, nullptr) || isCancelled())
        return;
    const auto response = responseFromData<EBayGetUserResponseType>(*reply, nullptr);
    if (!response)
        return;
    // Unlike FetchToken, a "Warning" answer still carries a usable user record, so both
    // acknowledgements store it.
    if (response->ack() == QLatin1String("Success") || response->ack() == QLatin1String("Warning")) {
        std::lock_guard lock(m_fieldsMutex);
        m_getUserType = response->user();
        return;
    }
    // Any other acknowledgement fills the error envelope and leaves the token already stored in
    // place.
    completeOperationWithFailedResponse(response, nullptr);
}
