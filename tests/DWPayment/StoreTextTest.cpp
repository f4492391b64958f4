/*
 * Tests the store's text helpers: Base64 with and without line breaks, XML escaping and removal of
 * characters XML cannot carry, per-language dictionary lookup driven by arguments or locale
 * environment, percent escapes and query parsing, localized country lists, log masking of outside
 * text, and the reachability probe. Most tests are tables of rows run under SCOPED_TRACE, so a
 * failure names its row. Locale tests set environment variables through ScopedEnv, which restores
 * them when each row ends. The reachability tests run against a FakeHttpServer and files in a
 * temporary XDG home.
 */
#include "DWPayment/DWPEuroTester.h"
#include "DWPayment/DWPLog.h"
#include "DWPayment/NSData+Base64.h"
#include "DWPayment/NSDictionary+DWPExtension.h"
#include "DWPayment/NSLocale+DWPExtensions.h"
#include "DWPayment/NSString+DWPExtensions.h"
#include "DWPayment/NSURL+DWExtensions.h"

#include "platform/core/DWAssert.h"
#include "platform/core/MarkupEscapes.h"
#include "platform/core/URLQuery.h"
#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/HostileRemotes.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QRandomGenerator>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using dw::test::ScopedEnv;

TEST(StoreBase64, LineBreaksAfterEvery64Characters)
{
    // 48 bytes are exactly 16 groups of 3, giving 64 characters, one full line plus its newline,
    // hence 65.
    const QString one = dw::dataByEncodingBase64(QByteArray(48, 'x'));
    EXPECT_EQ(one.size(), 65);
    EXPECT_EQ(one.count(u'\n'), 1);
    EXPECT_TRUE(one.endsWith(u'\n'));
    // A 49th byte adds a further 4 characters on a second line, which also ends in a newline, so
    // two newlines.
    EXPECT_EQ(dw::dataByEncodingBase64(QByteArray(49, 'x')).count(u'\n'), 2);
    EXPECT_FALSE(dw::dataByEncodingBase64(QByteArray(500, 'x'), false).contains(u'\n'));
    // Five bytes fill one group of 3 and a partial group of 2, so the last 4 characters end in one
    // '='.
    EXPECT_EQ(dw::dataByEncodingBase64(QByteArray("hello"), false), QStringLiteral("aGVsbG8="));
}

TEST(StoreBase64, RoundTripsInBothForms)
{
    // Sizes cover empty input, each padding case, and both sides of the 64-character line boundary
    // at 48 bytes.
    for (int size : {0, 1, 2, 3, 47, 48, 49, 64, 511, 512, 513, 5000}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        EXPECT_EQ(dw::dataByDecodingBase64(dw::dataByEncodingBase64(bytes)), bytes);
        // The unbroken form must also be decoded with false, matching how it was encoded.
        EXPECT_EQ(dw::dataByDecodingBase64(dw::dataByEncodingBase64(bytes, false), false), bytes);
    }
    // Invalid input yields an empty result rather than a partial decoding.
    EXPECT_TRUE(dw::dataByDecodingBase64(QStringLiteral("!!!! not base64 ~~~")).isEmpty());
}

TEST(StoreText, XmlEscapingAndHtmlTest)
{
    const QString text = QStringLiteral("a<b & \"c\" 'd'>e &amp;");
    // Each of the five special characters becomes an entity, and an existing "&amp;" is escaped
    // again, so unescaping restores the text exactly.
    EXPECT_EQ(dw::escapedXML(text), QStringLiteral("a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;e &amp;amp;"));
    EXPECT_EQ(dw::stringByUnescapingXMLEntities(dw::escapedXML(text)), text);
    // An <HTML> tag after a line break and in capitals is still found, while the shorter "<htm>"
    // is not.
    EXPECT_TRUE(dw::containsHTML(QStringLiteral("first line\n<HTML><body>")));
    EXPECT_FALSE(dw::containsHTML(QStringLiteral("<htm>")));

    // Control characters other than tab, newline and carriage return are dropped; U+FFFE and
    // U+FFFF go but U+FFFD stays; lone surrogates go while a surrogate pair such as the emoji
    // stays.
    const struct
    {
        const char* name;
        QString text;
        QString carried;
    } rows[] = {
        {"controls", QStringLiteral("a\u0000b\u0001c\u0008\u000B\u000C\u000E\u001Fd"), QStringLiteral("abcd")},
        {"white space stays", QStringLiteral("a\tb\nc\rd e"), QStringLiteral("a\tb\nc\rd e")},
        {"non-characters", QStringLiteral("x\uFFFEy\uFFFFz\uFFFD"), QStringLiteral("xyz\uFFFD")},
        {"unpaired surrogates", QString(QChar(0xDC00)) + u'a' + QChar(0xD800), QStringLiteral("a")},
        {"other scripts stay", QStringLiteral("Γιώργος 王 \U0001F600 \u007F"),
         QStringLiteral("Γιώργος 王 \U0001F600 \u007F")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dw::stringByRemovingCharactersXMLCannotCarry(row.text), row.carried);
    }
    // Null input stays null and an empty string stays empty but not null.
    EXPECT_TRUE(dw::stringByRemovingCharactersXMLCannotCarry(QString()).isNull());
    EXPECT_FALSE(dw::stringByRemovingCharactersXMLCannotCarry(QStringLiteral("")).isNull());
}

TEST(StoreText, LanguageVariants)
{
    const QVariantMap dict{{QStringLiteral("name"), QVariantMap{{QStringLiteral("de"), QStringLiteral("Deutsch")},
                                                                {QStringLiteral("EN"), QStringLiteral("English")}}},
                           {QStringLiteral("plain"), QStringLiteral("Same")},
                           {QStringLiteral("nordic"), QVariantMap{{QStringLiteral("sv"), QStringLiteral("Svenska")}}}};
    // Language codes match regardless of case, so "DE" finds the "de" entry.
    EXPECT_EQ(dw::localizedObjectForKey(dict, QStringLiteral("name"), QStringLiteral("DE")), QStringLiteral("Deutsch"));
    EXPECT_FALSE(dw::localizedObjectForKey(dict, QStringLiteral("name"), QStringLiteral("fr")).isValid());
    // With false, a missing language yields the whole map of both variants instead of an invalid
    // value.
    EXPECT_EQ(dw::localizedObjectForKey(dict, QStringLiteral("name"), QStringLiteral("fr"), false).toMap().size(), 2);
    // A value that is not a map is returned for any language.
    EXPECT_EQ(dw::localizedObjectForKey(dict, QStringLiteral("plain"), QStringLiteral("fr")), QStringLiteral("Same"));
    // A three-letter language code is rejected with InternalInconsistency.
    EXPECT_THROW(dw::localizedObjectForKey(dict, QStringLiteral("name"), QStringLiteral("deu")),
                 dw::InternalInconsistency);

    const struct
    {
        const char* language;
        const char* lang;
        const char* key;
        const char* expected; // nullptr: nil
    } rows[] = {{"de:en", "de_DE.UTF-8", "name", "Deutsch"},
                {"fr", "fr_FR.UTF-8", "name", "English"},
                {"", "de_AT.UTF-8", "name", "Deutsch"}, // the bare language follows the region form
                {"", "C.UTF-8", "name", "English"},
                {"fr", "fr_FR.UTF-8", "nordic", nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lang);
        // These variables could take precedence over LANGUAGE and LANG, so each row clears them.
        ScopedEnv all("LC_ALL", std::nullopt);
        ScopedEnv messages("LC_MESSAGES", std::nullopt);
        ScopedEnv language("LANGUAGE", QByteArray(row.language));
        ScopedEnv lang("LANG", QByteArray(row.lang));
        // Without a language argument the lookup reads the environment: the first LANGUAGE entry
        // that matches, else LANG's language; with no match it falls back to the "EN" entry, and
        // the "nordic" key, lacking one, gives an invalid value.
        const QVariant value = dw::localizedObjectForKey(dict, QString::fromLatin1(row.key));
        if (row.expected)
            EXPECT_EQ(value, QString::fromLatin1(row.expected));
        else
            EXPECT_FALSE(value.isValid());
    }
}

TEST(StoreText, PercentEscapesQueriesAndCharacterRemoval)
{
    using namespace dw::payment;
    // Only what may not stand in a URL is escaped; reserved characters stay.
    EXPECT_EQ(stringByAddingURLPercentEscapes(QStringLiteral("a b&c=d/é?#")), QStringLiteral("a%20b&c=d/%C3%A9?#"));
    EXPECT_EQ(stringByReplacingURLPercentEscapes(QStringLiteral("a%20b%C3%A9")), QStringLiteral("a bé"));
    // An incomplete UTF-8 sequence, non-hex digits and a trailing '%' each make the result null.
    for (const char* broken : {"%C3", "%zz", "50%"})
        EXPECT_TRUE(stringByReplacingURLPercentEscapes(QString::fromLatin1(broken)).isNull()) << broken;
    EXPECT_EQ(stringByRemovingCharactersInSet(QStringLiteral("a b\tc\n"),
                                              dw::CharacterSet::characters(QStringLiteral(" \t\n"))),
              QStringLiteral("abc"));
    // Even a null input with an empty set returns an empty, non-null string.
    EXPECT_FALSE(stringByRemovingCharactersInSet(QString(), dw::CharacterSet()).isNull());

    // The last of repeated keys wins, a key without '=' maps to an empty string, values stay
    // percent-encoded, and "y=1=2" keeps only "1".
    const QVariantMap query = dw::parsedQuery(QUrl(QStringLiteral("dwpms://ignore?a=1&b&a=2&x=%20&y=1=2")));
    EXPECT_EQ(query, (QVariantMap{{QStringLiteral("a"), QStringLiteral("2")},
                                  {QStringLiteral("b"), QStringLiteral("")},
                                  {QStringLiteral("x"), QStringLiteral("%20")},
                                  {QStringLiteral("y"), QStringLiteral("1")}}));
    EXPECT_TRUE(dw::parsedQuery(QUrl(QStringLiteral("dwpms://ignore"))).isEmpty());
}

TEST(StoreText, CountryNamesInTheBuyersLanguage)
{
    const QMap<QString, QString> english = dw::countryCodesAndNamesForLanguage(QStringLiteral("en"));
    EXPECT_EQ(english.value(QStringLiteral("DE")), QStringLiteral("Germany"));
    // More than 200 entries shows the whole list is present, not just a few names.
    EXPECT_GT(english.size(), 200);
    const QMap<QString, QString> french = dw::countryCodesAndNamesForLanguage(QStringLiteral("fr"));
    EXPECT_EQ(french.value(QStringLiteral("DE")), QStringLiteral("Allemagne"));
    EXPECT_EQ(french.value(QStringLiteral("US")), QStringLiteral("États-Unis"));
    EXPECT_EQ(dw::countryCodesAndNamesForLanguage(QStringLiteral("de")).value(QStringLiteral("AT")),
              QStringLiteral("Österreich"));
    EXPECT_TRUE(dw::countryNamesForLanguage(QStringLiteral("fr")).contains(QStringLiteral("Royaume-Uni")));
    // Locale names that write their parentheses otherwise give the country all the same.
    EXPECT_EQ(dw::countryCodesAndNamesForLanguage(QStringLiteral("zh")).value(QStringLiteral("DE")),
              QStringLiteral("德国"));
    EXPECT_EQ(dw::countryCodesAndNamesForLanguage(QStringLiteral("ko")).value(QStringLiteral("DE")),
              QStringLiteral("독일"));
    // Regions that belong to another country are no choice of their own, except the territories
    // outside the EU's VAT area.
    for (const char* part : {"DG", "TA", "AC", "CP", "EU", "UN"})
        EXPECT_FALSE(english.contains(QString::fromLatin1(part)))
            << part << " " << english.value(QString::fromLatin1(part)).toStdString();
    EXPECT_EQ(english.value(QStringLiteral("IC")), QStringLiteral("Canary Islands"));
    EXPECT_EQ(english.value(QStringLiteral("EA")), QStringLiteral("Ceuta & Melilla"));
    // Every territory outside the VAT area must be selectable, since the transaction tests price
    // them differently from their states.
    for (const QString& territory : DWPEuroTester::outsideVatAreaCodes())
        EXPECT_TRUE(english.contains(territory)) << territory.toStdString();
    EXPECT_EQ(DWPEuroTester::outsideVatAreaCodes().size(), 13);
    // Territories without an ISO code of their own appear under user-assigned codes.
    EXPECT_EQ(english.value(QStringLiteral("XM")), QStringLiteral("Mount Athos"));
    EXPECT_EQ(dw::countryCodesAndNamesForLanguage(QStringLiteral("de")).value(QStringLiteral("XH")),
              QStringLiteral("Helgoland"));
    for (const char* country : {"ES", "GR", "IO", "SH", "CY"})
        EXPECT_TRUE(english.contains(QString::fromLatin1(country))) << country;
    // A null language is rejected rather than answered with some default list.
    EXPECT_THROW(dw::countryCodesAndNamesForLanguage(QString()), dw::InternalInconsistency);
}

TEST(StoreLog, OutsideTextsKeepOnlyTheStoresOwnFields)
{
    using namespace dw::payment;
    // The first two characters stay and each of the other nine becomes '*'.
    EXPECT_EQ(maskedForLog(QStringLiteral("DE123456789"), 2), QStringLiteral("DE*********"));
    // A text no longer than the kept prefix is returned unchanged.
    EXPECT_EQ(maskedForLog(QStringLiteral("D"), 2), QStringLiteral("D"));
    EXPECT_TRUE(maskedForLog(QString()).isNull());
    // The buyer as servers write them: capitals, plain Latin letters, percent-encoded, JSON-escaped,
    // HTML entities, spread over lines and spaced out, pinyin. None may be recognised for masking,
    // so none is logged at all.
    const char* spellings[] = {"IŞIK YILMAZOĞLU", "KIRIKKALE",      "PAPADOPOULOS", "WALESA-ZOLKIEWSKI",
                               "DJURDJICA",       "I%C5%9F%C4%B1k", "J\\u00fcrgen", "Brian&ccedil;on",
                               "Zhang\nXiaoming", "M U E L L E R",  "Wang Xiu Ying"};
    // Outside text is replaced by its length in characters, not bytes: the four-letter name with
    // Turkish letters counts 4 though UTF-8 needs more bytes, and the unparsable text counts 8
    // bytes for 6 characters. Documents log their root name, each field and a byte total, with
    // text fields counted and the store's own values such as codes and amounts kept.
    const struct
    {
        const char* name;
        QString logged;
        const char* expected;
    } rows[] = {
        {"a server's text", withheldForLog(QStringLiteral("card declined")), "[13 characters]"},
        {"a detail quoting a page", detailForLog(QStringLiteral("URL: https://pay/?n=KIRIKKALE")),
         "URL: [24 characters]"},
        {"a detail of the store's own", detailForLog(QStringLiteral("Still missing data")), "Still missing data"},
        {"a code", codeForLog(QStringLiteral("soap:Server")), "soap:Server"},
        {"no code", codeForLog(QStringLiteral("card declined")), "[13 characters]"},
        {"a refused answer",
         documentForLog("<TransactionPaymentStateResponse><ack>failure</ack><transactionID>T-7</transactionID>"
                        "<Errors>Card declined for KIRIKKALE</Errors></TransactionPaymentStateResponse>"),
         "TransactionPaymentStateResponse{ack=failure transactionID=T-7 Errors=[27 characters]} (163 bytes)"},
        {"the buyer's fields the store sent",
         documentForLog("<TransactionCreateRequest><userData><name>IŞIK</name><country>TR</country>"
                        "<mail>i@example.com</mail></userData><amount>3927</amount></TransactionCreateRequest>"),
         "TransactionCreateRequest{name=[4 characters] country=TR mail=[13 characters] amount=3927} (160 bytes)"},
        {"an own field holding a text", documentForLog("<R><payState>Paid by IŞIK</payState></R>"),
         "R{payState=[12 characters]} (41 bytes)"},
        {"not a document", documentForLog("Işık <"), "a document of 8 bytes that does not parse"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.logged, QString::fromUtf8(row.expected));
    }
    // Every spelling is run through all three loggers and must never appear verbatim in their
    // output.
    for (const char* spelling : spellings) {
        const QString text = QString::fromUtf8(spelling);
        for (const QString& logged : QStringList{
                 withheldForLog(text), detailForLog(QStringLiteral("declined: ") + text),
                 documentForLog("<R><Errors>" + text.toUtf8() + "</Errors><name>" + text.toUtf8() + "</name></R>")})
            EXPECT_FALSE(logged.contains(text)) << logged.toStdString();
    }
}

TEST(StoreReachability, OnlyAFinal200OrAReadableFile)
{
    dw::test::FakeHttpServer server;
    // A default reply, which the table expects to count as reachable.
    server.addRoute({.method = "HEAD", .path = "/here"}, dw::test::FakeHttpReply{});
    server.addRoute({.method = "HEAD", .path = "/gone"}, dw::test::FakeHttpReply{.status = 404});
    server.addRoute({.method = "HEAD", .path = "/moved"},
                    dw::test::FakeHttpReply{.status = 302, .headerFields = {{"Location", "/here"}}});
    server.addRoute({.method = "HEAD", .path = "/moved-away"},
                    dw::test::FakeHttpReply{.status = 301, .headerFields = {{"Location", "/gone"}}});
    dw::test::TemporaryXdg xdg;
    QFile file(xdg.path(QStringLiteral("page.html")));
    // An empty file still counts; only its existence as a readable file matters.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const struct
    {
        QUrl url;
        bool reachable;
    } rows[] = {
        {QUrl(server.url(QStringLiteral("/here"))), true},
        {QUrl(server.url(QStringLiteral("/gone"))), false},
        {QUrl(server.url(QStringLiteral("/moved"))), true},
        {QUrl(server.url(QStringLiteral("/moved-away"))), false},
        {QUrl::fromLocalFile(file.fileName()), true},
        {QUrl::fromLocalFile(xdg.path(QStringLiteral("missing.html"))), false},
        {QUrl::fromLocalFile(xdg.root()), false}, // a folder is no file
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url.toString().toStdString());
        // Redirects are followed to their end, so a 302 to /here passes while a 301 to a 404
        // fails.
        EXPECT_EQ(dw::payment::isReachable(row.url), row.reachable);
    }
}

// The buyer waits for the probe before the store's page: it is bounded as a whole, so a server
// that sends it from address to address, each answer well within the time limit, is given up
// within the one limit rather than one limit per address.
TEST(StoreReachability, ARedirectChainEndsWithinTheProbesLimit)
{
    using namespace std::chrono_literals;
    const dw::ScopedHttpTimeScale fast(dw::test::kHostileTimeScale); // the 13 s pass in 130 ms
    dw::test::FakeHttpServer server;
    // Nine hops of 80 ms each would take 720 ms in all before the final 200 at /hop9, far beyond
    // the scaled 130 ms limit.
    for (int hop = 0; hop < 9; ++hop)
        server.addRoute({.method = "HEAD", .path = "/hop" + QByteArray::number(hop)},
                        dw::test::FakeHttpReply{.status = 302,
                                                .headerFields = {{"Location", "/hop" + QByteArray::number(hop + 1)}},
                                                .delay = 80ms});
    server.addRoute({.method = "HEAD", .path = "/hop9"}, dw::test::FakeHttpReply{});
    EXPECT_FALSE(dw::payment::isReachable(QUrl(server.url(QStringLiteral("/hop0")))));
    // The first hop ends at 80 ms and the second would end at 160 ms, past the limit, so at most
    // two requests are made.
    EXPECT_LE(server.requestCount(), 2U) << "each address 80 ms, all of them 130 ms";

    // With the cancel flag already set, even /hop9, which would answer directly with a 200, is
    // reported unreachable.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(dw::payment::isReachable(QUrl(server.url(QStringLiteral("/hop9"))), &cancel));
}

} // namespace
