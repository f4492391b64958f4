/*
 * Tests the VAT ID check against a fake EU VAT number service. The tests cover the SOAP call it
 * sends, which replies count as valid and which fault text each one leaves, and redirects. They
 * also cover stalled, late, slow and hostile answers bounded by the check's time limit, the form
 * and country rules applied before any request, and how a DWPTransaction shows the outcome. Tests
 * that use answer() or build a transaction rely on the fixture's m_vies receiving the check's
 * requests. Tests that call setServiceConfiguration point the tester at a FakeHttpServer of their
 * own. settle() runs after each transaction change and before its state is read.
 * ScopedHttpTimeScale shortens the service's seconds so that limit tests finish quickly.
 */
#include "StoreChecksFixture.h"

#include "DWPayment/DWPEuroTester.h"

#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"
#include "tests/support/HostileRemotes.h"

#include <QTest>
#include <QXmlStreamReader>

namespace {

using dw::test::checkVatReply;
using dw::test::FakeHttpReply;
using dw::test::FakeHttpRequest;
using dw::test::soapFault;

class VatCheck : public dw::test::StoreChecksTest
{
protected:
    // Routes only POSTs to the service path on m_vies, with one fixed reply.
    void answer(const FakeHttpReply& reply)
    {
        m_vies.addRoute({.method = "POST", .path = dw::test::kVatServicePath}, reply);
    }
};

TEST_F(VatCheck, AsksTheServiceWithAQualifiedCheckVatCall)
{
    answer({.status = 200, .body = checkVatReply("true")});
    QString fault;
    EXPECT_TRUE(DWPVatIdTester::isValidVatId(QStringLiteral("de 123 456-789"), &fault));
    EXPECT_TRUE(fault.isNull());

    ASSERT_EQ(m_vies.requestCount(), 1u);
    const FakeHttpRequest request = m_vies.requests()[0];
    // The SOAPAction header must be a pair of quotes with nothing between them.
    EXPECT_EQ(request.headerValue("SOAPAction"), QByteArray("\"\""));
    EXPECT_TRUE(request.headerValue("Content-Type").startsWith("text/xml"));
    QMap<QString, QString> parameters;
    QXmlStreamReader xml(request.body);
    QString operationNamespace;
    // Only start elements are looked at. Each parameter is stored as "namespace|text", so one
    // comparison checks both its namespace and its value; readElementText moves the reader past
    // the element's end.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("checkVat"))
            operationNamespace = xml.namespaceUri().toString();
        if (name == QLatin1String("countryCode") || name == QLatin1String("vatNumber"))
            parameters[name] = xml.namespaceUri() + u'|' + xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    const QString ns = QString::fromLatin1(dw::test::kVatNamespace);
    EXPECT_EQ(operationNamespace, ns);
    EXPECT_EQ(parameters.value(QStringLiteral("countryCode")), ns + QStringLiteral("|DE"));
    EXPECT_EQ(parameters.value(QStringLiteral("vatNumber")), ns + QStringLiteral("|123456789"));
}

// Only a status 200 with the verdict "true" is valid. The fault text is null when the service gave
// a verdict, the SOAP fault string when there is one (at 500 or at 200), and a generic text with
// the status otherwise. A cut connection reports status 0, and unreadable bodies give some
// non-empty text.
TEST_F(VatCheck, OnlyTheExpectedReplyCountsAsValid)
{
    const struct
    {
        const char* name;
        FakeHttpReply reply;
        bool valid;
        const char* fault; // nullptr: no fault text
    } rows[] = {
        {"valid", {.status = 200, .body = checkVatReply("true")}, true, nullptr},
        {"invalid", {.status = 200, .body = checkVatReply("false")}, false, nullptr},
        {"fault with 500", {.status = 500, .body = soapFault("MS_UNAVAILABLE")}, false, "MS_UNAVAILABLE"},
        {"500 without fault", {.status = 500, .body = "oops"}, false, "VAT check: unknown server error (500)"},
        {"fault with 200", {.status = 200, .body = soapFault("INVALID_INPUT")}, false, "INVALID_INPUT"},
        {"page instead of XML", {.status = 200, .body = "<html><body>valid</body></html>"}, false, ""},
        {"unknown verdict", {.status = 200, .body = checkVatReply("yes")}, false, ""},
        {"cut connection", {.status = 200, .cutAfterBytes = 0}, false, "VAT check: unknown server error (0)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::FakeHttpServer server;
        server.addRoute({.path = dw::test::kVatServicePath}, row.reply);
        // Each row has its own server, so m_vies receives no requests here.
        DWPVatIdTester::setServiceConfiguration(
            {server.url(QString::fromLatin1(dw::test::kVatServicePath)), QString::fromLatin1(dw::test::kVatNamespace)});
        QString fault;
        EXPECT_EQ(DWPVatIdTester::isValidVatId(QStringLiteral("DE123456789"), &fault), row.valid);
        // The fault column is read three ways: nullptr expects a null fault, an empty string
        // expects any non-empty text, and anything else expects that exact text.
        if (!row.fault)
            EXPECT_TRUE(fault.isNull()) << fault.toStdString();
        else if (*row.fault)
            EXPECT_EQ(fault, QString::fromLatin1(row.fault));
        else
            EXPECT_FALSE(fault.isEmpty());
    }
}

TEST_F(VatCheck, AMovedServiceStillGetsTheCallAndASilentOneFailsInTime)
{
    // HTTP clients commonly turn a POST into a GET after a 301 or 302. The route below answers 400
    // unless the body still holds the vatNumber element, so a pass shows that the redirected call
    // kept its method and body.
    for (const int status : {301, 302, 307}) {
        SCOPED_TRACE(status);
        dw::test::FakeHttpServer server;
        server.addRoute(
            {.path = "/old"},
            FakeHttpReply{.status = status, .headerFields = {{"Location", QByteArray(dw::test::kVatServicePath)}}});
        server.addRoute({.method = "POST", .path = dw::test::kVatServicePath}, [](const FakeHttpRequest& request) {
            const bool asked = request.body.contains("<tns:vatNumber>123456789</tns:vatNumber>");
            return FakeHttpReply{.status = asked ? 200 : 400, .body = checkVatReply("true")};
        });
        DWPVatIdTester::setServiceConfiguration(
            {server.url(QStringLiteral("/old")), QString::fromLatin1(dw::test::kVatNamespace)});
        QString fault;
        EXPECT_TRUE(DWPVatIdTester::isValidVatId(QStringLiteral("DE123456789"), &fault));
        EXPECT_TRUE(fault.isNull()) << fault.toStdString();
        // Exactly two requests arrive: the one to /old and the POST it was sent on to.
        ASSERT_EQ(server.requestCount(), 2u);
        EXPECT_EQ(server.requests()[1].method, QByteArray("POST"));
    }

    // A service that takes the call and never answers counts as failing once the limit is up (here
    // one second), so a company buyer is told and may go on.
    dw::test::FakeHttpServer silent;
    silent.addRoute({.path = dw::test::kVatServicePath}, FakeHttpReply{.stall = true});
    // The third field sets the limit to one second, so the stalled request ends as a failure after
    // one request.
    DWPVatIdTester::setServiceConfiguration(
        {silent.url(QString::fromLatin1(dw::test::kVatServicePath)), QString::fromLatin1(dw::test::kVatNamespace), 1});
    QString fault;
    EXPECT_FALSE(DWPVatIdTester::isValidVatId(QStringLiteral("DE123456789"), &fault));
    EXPECT_FALSE(fault.isEmpty());
    EXPECT_EQ(silent.requestCount(), 1u);
    silent.stop();
}

// The EU service asks the member state's own service while the buyer waits, so a confirmation that
// begins after a few seconds is ordinary: every one that begins within the check's limit confirms
// the company (which then buys without VAT), and only one that begins after it fails the check.
TEST_F(VatCheck, AConfirmationThatBeginsWithinTheLimitCounts)
{
    // The default limit is 12 seconds, which the fault text checked below depends on. Delays of 3,
    // 6 and 9 fall within it and 13 falls after it.
    const int limit = DWPVatServiceConfiguration().timeoutSeconds;
    ASSERT_EQ(limit, 12);
    for (const dw::test::LateAnswer& row : dw::test::lateAnswers(limit, {3, 6, 9, 13})) {
        SCOPED_TRACE(row.name);
        // The time scale is set per row, so every row's delays shrink by the same factor as the
        // limit.
        const dw::ScopedHttpTimeScale scale(row.millisecondsPerSecond);
        dw::test::FakeHttpServer server;
        server.addRoute({.method = "POST", .path = dw::test::kVatServicePath},
                        FakeHttpReply{.status = 200, .body = checkVatReply("true"), .delay = row.delay});
        DWPVatIdTester::setServiceConfiguration(
            {server.url(QString::fromLatin1(dw::test::kVatServicePath)), QString::fromLatin1(dw::test::kVatNamespace)});
        QString fault;
        EXPECT_EQ(DWPVatIdTester::isValidVatId(QStringLiteral("FR12345678901"), &fault), row.read);
        if (row.read)
            EXPECT_TRUE(fault.isNull()) << fault.toStdString();
        else
            EXPECT_TRUE(fault.contains(QLatin1String("took longer than 12 seconds"))) << fault.toStdString();
        server.stop();
    }
}

// The VAT service is bounded like every remote: a check it answers with too much, a trickle or
// nothing fails within the check's limit, and the fault text says what happened and where.
TEST_F(VatCheck, AHostileServiceFailsTheCheckWithinItsLimit)
{
    // qint64(64) << 10 is 65536 bytes, passed to hostileReplies.
    for (const auto& row : dw::test::hostileReplies(qint64(64) << 10)) {
        SCOPED_TRACE(row.name);
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        dw::test::FakeHttpServer server;
        server.addRoute({}, row.reply);
        DWPVatIdTester::setServiceConfiguration(
            {server.url(QString::fromLatin1(dw::test::kVatServicePath)), QString::fromLatin1(dw::test::kVatNamespace)});
        QString fault;
        EXPECT_FALSE(DWPVatIdTester::isValidVatId(QStringLiteral("DE123456789"), &fault));
        // An answer that has begun is read until the check's limit, which ends a trickle too (or
        // its silence, where a busy machine holds the trickle longer than the limit).
        const QRegularExpression words =
            row.words.pattern() == u"too slowly"
                ? QRegularExpression(QStringLiteral("took longer than 12 seconds|nothing was sent or received"))
                : row.words;
        EXPECT_TRUE(fault.contains(words)) << fault.toStdString();
        // Every fault names the service, so the buyer can tell which remote failed.
        EXPECT_TRUE(fault.contains(QLatin1String("the EU VAT number service"))) << fault.toStdString();
        server.stop();
    }
}

// The service passes on a member state's answer as it comes: a small answer that flows for longer
// than a rate window but ends within the check's limit confirms the company.
TEST_F(VatCheck, AnAnswerThatFlowsSlowlyIsReadUntilTheLimit)
{
    // A second of the service's lasts half a second: the answer of 700 bytes flows for about 3 of
    // its seconds, and a busy machine that slows the trickle still has 4 real seconds to spare.
    const dw::ScopedHttpTimeScale scale(500);
    dw::test::FakeHttpServer server;
    QByteArray body = checkVatReply("true");
    // The reply must be shorter than 700 bytes, or the padding size below would be negative.
    // Trailing spaces after the root element keep the XML readable.
    ASSERT_LT(body.size(), 700);
    body += QByteArray(700 - body.size(), ' ');
    server.addRoute({.method = "POST", .path = dw::test::kVatServicePath},
                    FakeHttpReply{.status = 200, .body = body, .trickle = std::chrono::milliseconds(2)});
    DWPVatIdTester::setServiceConfiguration(
        {server.url(QString::fromLatin1(dw::test::kVatServicePath)), QString::fromLatin1(dw::test::kVatNamespace)});
    QString fault;
    EXPECT_TRUE(DWPVatIdTester::isValidVatId(QStringLiteral("DE123456789"), &fault)) << fault.toStdString();
    EXPECT_TRUE(fault.isNull()) << fault.toStdString();
    server.stop();
}

// Normalizing upper-cases the ID and drops spaces but keeps other characters such as "*". A bare
// prefix gives null. A plausible ID needs an EU prefix and a suitable length, so "DE1234" and a
// 13-digit number fail.
TEST_F(VatCheck, FormAndCountryAreCheckedBeforeAsking)
{
    const struct
    {
        const char* id;
        const char* normalized; // nullptr: none
        bool plausible;
    } rows[] = {{"de 123 456 789", "DE123456789", true},
                {"DE", nullptr, false},
                {"DE1234", "DE1234", false},
                {"DE1234567890123", "DE1234567890123", false},
                {"CH123456789", "CH123456789", false},
                {"el123456789", "EL123456789", true}, // Greece's prefix
                {"at u1234567*", "ATU1234567*", true},
                {"HR 12345678901", "HR12345678901", true}, // a member since 2013
                {"GB123456789", "GB123456789", false}};    // none since 2020
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const QString normalized = DWPVatIdTester::normalizeVatId(QString::fromLatin1(row.id));
        if (row.normalized)
            EXPECT_EQ(normalized, QString::fromLatin1(row.normalized));
        else
            EXPECT_TRUE(normalized.isNull());
        EXPECT_EQ(DWPVatIdTester::isPlausibleVatId(QString::fromLatin1(row.id)), row.plausible);
    }
    // Implausible IDs are refused before any request, so m_vies counts none.
    EXPECT_FALSE(DWPVatIdTester::isValidVatId(QStringLiteral("CH123456789")));
    EXPECT_FALSE(DWPVatIdTester::isValidVatId(QStringLiteral("GB123456789")));
    EXPECT_EQ(m_vies.requestCount(), 0u);
    EXPECT_TRUE(DWPEuroTester::isCountryCodeInEU(QStringLiteral("at")));
    // EL is accepted as a VAT prefix above but is not an EU country code. The lookups accept
    // lower-case codes.
    EXPECT_FALSE(DWPEuroTester::isCountryCodeInEU(QStringLiteral("EL")));
    EXPECT_EQ(DWPEuroTester::euCountryCodes().size(), 27);
    EXPECT_TRUE(DWPEuroTester::isCountryCodeInEU(QStringLiteral("HR")));
    EXPECT_FALSE(DWPEuroTester::isCountryCodeInEU(QStringLiteral("GB")));
    EXPECT_EQ(DWPEuroTester::euroAreaCountryCodes().size(), 21);
    EXPECT_TRUE(DWPEuroTester::isCountryCodeInEuroRegion(QStringLiteral("sk")));
    EXPECT_TRUE(DWPEuroTester::isCountryCodeInEuroRegion(QStringLiteral("HR")));
    EXPECT_FALSE(DWPEuroTester::isCountryCodeInEuroRegion(QStringLiteral("DK")));
}

TEST_F(VatCheck, ASlowAnswerForAnOlderIdNeverOverwritesTheLatest)
{
    // The first ID's request is held until the second has arrived, so both calls are open at once.
    // It is then answered "true" 300 ms late, while the second is answered "false" at once.
    m_vies.addRoute({.path = dw::test::kVatServicePath}, [this](const FakeHttpRequest& request) {
        if (request.body.contains("111111111")) {
            // Held until the buyer's next ID has been asked about, and answered after it.
            EXPECT_TRUE(m_vies.waitForRequests(2));
            return FakeHttpReply{.status = 200, .body = checkVatReply("true"), .delay = std::chrono::milliseconds(300)};
        }
        return FakeHttpReply{.status = 200, .body = checkVatReply("false")};
    });
    DWPTransaction transaction(DWPShoppingCart::shoppingCart());
    transaction.setUserCountry(QStringLiteral("DE"));
    transaction.setUserUsesVatId(true);
    transaction.setUserVatId(QStringLiteral("DE111111111"));
    transaction.setUserVatId(QStringLiteral("DE222222222"));
    // The check is already running right after the ID is set. After settle() the result is the
    // later ID's "false", not the older ID's late "true".
    EXPECT_TRUE(transaction.isCheckingVat());
    settle();
    EXPECT_EQ(m_vies.requestCount(), 2u);
    EXPECT_FALSE(transaction.isVatValid());
    EXPECT_FALSE(transaction.isCheckingVat());
}

TEST_F(VatCheck, ServiceFailureShowsAServerErrorAndTheSameIdRetries)
{
    // The route gives its replies in order: first a 500 with a fault, then a valid verdict.
    m_vies.addRoute({.path = dw::test::kVatServicePath},
                    std::vector<FakeHttpReply>{{.status = 500, .body = soapFault("MS_UNAVAILABLE")},
                                               {.status = 200, .body = checkVatReply("true")}});
    DWPTransaction transaction(DWPShoppingCart::shoppingCart());
    transaction.setUserCountry(QStringLiteral("FR"));
    transaction.setUserUsesVatId(true);
    const QString id = QStringLiteral("FR12345678901");
    transaction.setUserVatId(id);
    settle();
    // A server error leaves the ID not valid and VAT charged, and marks the error as the server's.
    EXPECT_EQ(transaction.vatStatusString(), QStringLiteral("server error during validation"));
    EXPECT_TRUE(transaction.vatErrorOnServer());
    EXPECT_FALSE(transaction.isVatValid());
    EXPECT_TRUE(transaction.userHasToPayVAT());

    // The same ID set again is asked again, because the last outcome was a server error. The valid
    // answer then clears the status text and the VAT.
    transaction.setUserVatId(id);
    settle();
    EXPECT_EQ(m_vies.requestCount(), 2u);
    EXPECT_EQ(transaction.vatStatusString(), QStringLiteral(""));
    EXPECT_TRUE(transaction.isVatValid());
    EXPECT_FALSE(transaction.userHasToPayVAT());

    transaction.setUserVatId(id); // after any other outcome the same ID asks nothing
    settle();
    EXPECT_EQ(m_vies.requestCount(), 2u);
}

TEST_F(VatCheck, GreekIdsWithTheirOwnPrefixAreAskedAsSuch)
{
    answer({.status = 200, .body = checkVatReply("true")});
    DWPTransaction transaction(DWPShoppingCart::shoppingCart());
    transaction.setUserUsesVatId(true);
    transaction.setUserCountry(QStringLiteral("GR"));
    // With country GR, an ID typed with EL is valid and is sent with countryCode EL.
    transaction.setUserVatId(QStringLiteral("EL123456789"));
    settle();
    EXPECT_TRUE(transaction.isVatValid());
    EXPECT_FALSE(transaction.userHasToPayVAT());
    ASSERT_EQ(m_vies.requestCount(), 1u);
    EXPECT_TRUE(m_vies.requests()[0].body.contains("<tns:countryCode>EL</tns:countryCode>"));

    // Typed with the country's own code, the ID is asked with the service's prefix all the same.
    transaction.setUserVatId(QStringLiteral("gr 987654321"));
    settle();
    EXPECT_TRUE(transaction.isVatValid());
    ASSERT_EQ(m_vies.requestCount(), 2u);
    EXPECT_TRUE(m_vies.requests()[1].body.contains("<tns:countryCode>EL</tns:countryCode>"));
    EXPECT_TRUE(m_vies.requests()[1].body.contains("<tns:vatNumber>987654321</tns:vatNumber>"));

    // The prefix belongs to Greece alone.
    transaction.setUserCountry(QStringLiteral("CY"));
    settle();
    EXPECT_FALSE(transaction.isVatValid());
    EXPECT_EQ(transaction.vatStatusString(), QStringLiteral("VAT ID not valid for selected country"));
    EXPECT_EQ(m_vies.requestCount(), 2u);
}

TEST_F(VatCheck, WrongCountryIsToldWithoutAsking)
{
    DWPTransaction transaction(DWPShoppingCart::shoppingCart());
    transaction.setUserUsesVatId(true);
    transaction.setUserCountry(QStringLiteral("AT"));
    transaction.setUserVatId(QStringLiteral("DE123456789"));
    // The status reads "Checking…" as soon as the ID is set, before settle() finds the country
    // mismatch without any request.
    EXPECT_EQ(transaction.vatStatusString(), QStringLiteral("Checking…"));
    settle();
    EXPECT_EQ(transaction.vatStatusString(), QStringLiteral("VAT ID not valid for selected country"));
    EXPECT_EQ(m_vies.requestCount(), 0u);

    // With no VAT ID in use, even the bare "DE" leaves the status empty.
    transaction.setUserUsesVatId(false);
    transaction.setUserVatId(QStringLiteral("DE"));
    settle();
    EXPECT_EQ(transaction.vatStatusString(), QStringLiteral("")); // shown only to buyers who use an ID
}

} // namespace
