/*
 * Test fixture that points the store's VAT-number checks at a fake HTTP server and its mail checks
 * at a fake DNS server on loopback, isolates user defaults and environment, and waits for checks
 * to finish. Members are built in declaration order, so the temporary home and environment exist
 * before either server starts. The DNS server consults m_dnsResponder on each query, so a test may
 * set or replace it after construction. The destructor settles outstanding checks before clearing
 * the service configuration, so no check answers against a torn-down setup.
 */
#pragma once
// A fake VAT-number service and a fake DNS server on loopback for the store's checks, fresh user
// defaults, and a way to wait until every check has answered.

#include "DWPayment/DWPMailTester.h"
#include "DWPayment/DWPTransaction.h"
#include "DWPayment/DWPUserDataOracle.h"
#include "DWPayment/DWPUserDataOracleForTesting.h"
#include "DWPayment/DWPVatIdTester.h"
#include "platform/core/BackgroundWorkForTesting.h"

#include "FakeDnsServer.h"
#include "platform/core/BackgroundWork.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TemporaryXdg.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace dw::test {

inline constexpr const char* kVatServicePath = "/taxation_customs/vies/services/checkVatService";
inline constexpr const char* kVatNamespace = "urn:ec.europa.eu:taxud:vies:services:checkVat:types";

// Builds a SOAP checkVatResponse whose valid element holds the given text, such as "true" or
// "false".
inline QByteArray checkVatReply(const char* valid)
{
    return QByteArray("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                      "<checkVatResponse xmlns=\"urn:ec.europa.eu:taxud:vies:services:checkVat:types\">"
                      "<countryCode>DE</countryCode><vatNumber>123456789</vatNumber>"
                      "<requestDate>2026-12-10+01:00</requestDate><valid>") +
           valid +
           QByteArray("</valid><name>---</name><address>---</address></checkVatResponse></soap:Body>"
                      "</soap:Envelope>");
}

// Builds a SOAP fault with code soap:Server and the given text as its faultstring.
inline QByteArray soapFault(const char* text)
{
    return QByteArray("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                      "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>") +
           text + QByteArray("</faultstring></soap:Fault></soap:Body></soap:Envelope>");
}

class StoreChecksTest : public ::testing::Test
{
protected:
    StoreChecksTest()
        : m_dns([this](const QByteArray& query) {
              // The responder is read when each query arrives, not at construction, so a test's
              // later assignment takes effect; without one, mxReply answers.
              return m_dnsResponder ? m_dnsResponder(query) : mxReply(query, {}, true);
          })
    {
        DWPVatIdTester::setServiceConfiguration(
            {m_vies.url(QString::fromLatin1(kVatServicePath)), QString::fromLatin1(kVatNamespace)});
        EXPECT_TRUE(DWPMailTester::setNameserver(m_dns.address()));
        DWPUserDataOracleForTesting::resetRegistration();
    }

    ~StoreChecksTest() override
    {
        // Pending checks must answer while the fake servers and configuration still exist.
        settle();
        DWPVatIdTester::setServiceConfiguration({});
        (void)DWPMailTester::setNameserver(QString());
        DWPUserDataOracleForTesting::resetRegistration();
    }

    // Waits until every started check has answered and its result has been applied or dropped.
    static void settle()
    {
        dw::waitForBackgroundWork();
        // Results posted back from background work are queued as events, so they are dispatched
        // here before a test reads them.
        QCoreApplication::sendPostedEvents();
    }

    TemporaryXdg m_xdg;
    ScopedEnv m_mail{"EMAIL", std::nullopt};
    // A fixed time zone makes the country guessed from it predictable; the transaction tests
    // expect "US".
    ScopedEnv m_zone{"TZ", QByteArray("America/New_York")};
    FakeHttpServer m_vies;
    // Declared before m_dns so it is constructed before, and destroyed after, the server whose
    // callback reads it.
    FakeDnsServer::Responder m_dnsResponder;
    FakeDnsServer m_dns;
};

} // namespace dw::test
