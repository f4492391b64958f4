/*
 * Runs the built dwp-cli tool as a separate process and checks its standard output, error text and
 * exit code. The cart command prints catalogue items with their selection marks, and for a damaged
 * catalogue it exits 1 and prints nothing. The mx command lists mail exchangers from a given name
 * server in preference order, and exits 2 when no domain is given. The vat command, logging at the
 * highest level against a failing service, shows the ID only masked and never quotes the service's
 * error page.
 */
#include "FakeDnsServer.h"
#include "StoreChecksFixture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each call starts a fresh process of the tool built alongside the tests.
dw::test::ProgramRun runCli(const QStringList& arguments)
{
    return dw::test::runProgram(dw::test::builtTool(QStringLiteral("dwp-cli")), arguments);
}

TEST(DwpCli, ShowsTheCatalogueCartAndRefusesAMalformedOne)
{
    const auto cart =
        runCli({QStringLiteral("cart"), dw::test::fixturePath(QStringLiteral("DWPayment/Catalogue.plist"))});
    ASSERT_EQ(cart.exitCode, 0) << cart.errors.toStdString();
    EXPECT_TRUE(cart.output.contains("[x] licence.single Single seat"));
    EXPECT_TRUE(cart.output.contains("[ ] upgrade.b B"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("groups.plist"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A group that has a selection type and nothing else, which the tool must refuse as damaged.
    file.write("<plist version=\"1.0\"><array><dict><key>selectionType</key><string>radio</string></dict></array>"
               "</plist>");
    file.close();
    const auto malformed = runCli({QStringLiteral("cart"), path});
    EXPECT_EQ(malformed.exitCode, 1);
    EXPECT_TRUE(malformed.errors.contains("catalogue is damaged")) << malformed.errors.toStdString();
    EXPECT_TRUE(malformed.output.isEmpty());
}

TEST(DwpCli, ListsMailExchangersFromTheGivenNameServer)
{
    dw::test::FakeDnsServer dns([](const QByteArray& query) {
        // Preferences 20 and 5 are given out of order. The output lists preference 5 first, each
        // name with a trailing dot.
        return dw::test::mxReply(query, {{20, "backup.example.com"}, {5, "mx.example.com"}});
    });
    const auto run =
        runCli({QStringLiteral("mx"), QStringLiteral("example.com"), QStringLiteral("--nameserver"), dns.address()});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.output, QByteArray("mx.example.com.\nbackup.example.com.\n"));
    // Leaving out the domain is a usage error with exit code 2, distinct from the failure code 1.
    EXPECT_EQ(runCli({QStringLiteral("mx")}).exitCode, 2);
}

TEST(DwpCli, AVatCheckAtTheHighestLogLevelShowsTheIdMasked)
{
    // The service fails, and its error page quotes the ID it was asked about.
    dw::test::FakeHttpServer vies;
    vies.addRoute({.path = dw::test::kVatServicePath},
                  dw::test::FakeHttpReply{
                      .status = 500,
                      .body = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                              "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>MS_UNAVAILABLE</faultstring>"
                              "<detail>asked about FR40303265045</detail></soap:Fault></soap:Body></soap:Envelope>"});
    // The highest level a tool can be given: "logLevel" in its environment.
    const dw::test::ScopedEnv level("logLevel", QByteArray("5"));
    // The ID is given in lower case and with spaces, the way a user might type it.
    const auto run = runCli({QStringLiteral("vat"), QStringLiteral("fr 403 032 650 45"), QStringLiteral("--endpoint"),
                             vies.url(QString::fromLatin1(dw::test::kVatServicePath))});
    EXPECT_EQ(run.exitCode, 1);
    // Exactly one request reaches the fake service, so the failure comes from its 500 answer and
    // not from a request never sent.
    EXPECT_EQ(vies.requestCount(), 1u);
    // The 17-character input keeps its first 2 characters, and the other 15, spaces included,
    // become asterisks.
    EXPECT_TRUE(run.errors.contains("VAT: checking ID: >fr***************<")) << run.errors.toStdString();
    // Of the error page only its length: a service's page may name the company too.
    EXPECT_TRUE(run.errors.contains("result = an answer of ")) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains("asked about")) << run.errors.toStdString();
    // Neither the bare digits nor the spaced form may appear on either output stream.
    for (const char* value : {"40303265045", "403 032 650 45"})
        EXPECT_FALSE(run.errors.contains(value) || run.output.contains(value)) << value;
}

} // namespace
