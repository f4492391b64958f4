/*
 * Tests of the payment documents: DWPXmlGenerator turns a DWPTransaction, built from a priced
 * fixture cart and a filled-in buyer, into request, bill-of-materials and store-page documents.
 * DWPXmlChecker validates those documents and reports their root element, and DWPXmlExtractor
 * reads fields from gateway answers. storePageFromDocument runs a gateway stylesheet over a
 * document and must stay within its bounds. Fixture tests derive from StoreChecksTest and call
 * settle() once a transaction has been used, while the plain TEST cases need no fixture. Several
 * checks search the generated bytes for exact fragments or compare against a golden file, so the
 * generator's indentation, escaping and number format are part of what they pin.
 */
#include "StoreFixtures.h"

#include "DWPayment/DWPUserDefaultsKeys.h"
#include "DWPayment/DWPXml.h"

#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using dw::test::fillBuyer;
using dw::test::pricedCatalogueCart;

// Adds nothing to StoreChecksTest; it only gives the fixture tests below their own suite name.
class OrderDocuments : public dw::test::StoreChecksTest
{};

// The create request must pass the checker, carry TransactionCreateRequest as its root and equal
// the golden file once the version placeholder in that file is filled in.
TEST_F(OrderDocuments, CreateRequestValidatesAndMatchesItsGoldenFile)
{
    // These price strings and the payload set next all end up in the request, so changing them
    // means changing the golden file too.
    const auto cart = pricedCatalogueCart("2900", "2500");
    // The payload keeps its trailing newline, and the golden file pins how the generator writes
    // it.
    cart->setPayload(QStringLiteral("cHJvZ3JhbQ==\n"));
    DWPTransaction transaction(cart);
    fillBuyer(transaction, QStringLiteral("US"));
    settle();

    const QByteArray request = DWPXmlGenerator::createTransactionXML(transaction);
    DWPError error;
    QString root;
    // The root out-parameter receives the name of the document's root element; on failure the
    // checker's message is streamed into the test output.
    EXPECT_TRUE(DWPXmlChecker::isValidXml(request, &error, &root)) << error.localizedDescription().toStdString();
    EXPECT_EQ(root, QStringLiteral("TransactionCreateRequest"));
    // The documents carry the store's own version, the build's, never a fixed text.
    const QString version = DWPXmlGenerator::frameworkVersion();
    // Comparing with CFBundleVersion from the main bundle's info dictionary keeps the golden file
    // independent of the build's version.
    EXPECT_EQ(version, dw::Bundle::mainBundle().infoDictionary().value(QStringLiteral("CFBundleVersion")).toString());
    // The golden file holds @DWPversion@ where the version goes; after the replacement the whole
    // text is compared, so any change in element order, indentation or escaping fails here.
    EXPECT_EQ(QString::fromUtf8(request),
              QString::fromUtf8(dw::test::fixture(QStringLiteral("DWPayment/TransactionCreateRequest.xml")))
                  .replace(QStringLiteral("@DWPversion@"), version));
}

// Every other request builder must produce a document the checker accepts, including a product
// list with a repeated id and an empty one.
TEST_F(OrderDocuments, OtherRequestsValidate)
{
    // The range-for walks a braced initializer list of the built documents; the ids passed are
    // plain test values.
    for (const QByteArray& request :
         {DWPXmlGenerator::productInfoXML({QStringLiteral("A"), QStringLiteral("A")}, true, true),
          DWPXmlGenerator::productInfoXML({}, true, false), DWPXmlGenerator::abortTransactionXML(QStringLiteral("T1")),
          DWPXmlGenerator::iFrameURLXML(QStringLiteral("T1")), DWPXmlGenerator::paymentStateXML(QStringLiteral("T1")),
          DWPXmlGenerator::webFrameURLXML(QStringLiteral("T1")),
          DWPXmlGenerator::infoOnTransactionXML(QStringLiteral("T1"))}) {
        DWPError error;
        // The failing document itself is printed, since the error text alone would not show which
        // builder produced it.
        EXPECT_TRUE(DWPXmlChecker::isValidXml(request, &error, nullptr)) << request.toStdString();
    }
    // Product ids are written as given, a repeated id twice, each on its own line four spaces in,
    // under a products element two spaces in.
    EXPECT_TRUE(DWPXmlGenerator::productInfoXML({QStringLiteral("A"), QStringLiteral("A")}, false, false)
                    .contains("<products>\n    <id>A</id>\n    <id>A</id>\n  </products>"));
}

// Each row pairs a buyer field holding characters XML 1.0 cannot carry (control characters,
// U+FFFF, a lone surrogate) with the text expected once they are dropped; the street row shows a
// tab is kept and the city row that a letter outside ASCII is kept.
TEST_F(OrderDocuments, CharactersXmlCannotCarryNeverBreakAnOrder)
{
    using Setter = void (DWPTransaction::*)(const QString&);
    // One row per buyer field: its UserDefaults key, pointers to the transaction's setter and
    // getter, the text with characters XML cannot carry, and the text expected once they are
    // dropped.
    const struct
    {
        const char* defaultsKey;
        Setter set;
        // Pointer to a const member function returning a const reference, called below as
        // (transaction.*row.get)().
        const QString& (DWPTransaction::*get)() const;
        QString bad;
        QString kept;
    } rows[] = {
        {dw::payment::DWPUserName, &DWPTransaction::setUserName, &DWPTransaction::userName,
         QStringLiteral("Ada\u0001 Buyer\u001F"), QStringLiteral("Ada Buyer")},
        {dw::payment::DWPUserStreet, &DWPTransaction::setUserStreet, &DWPTransaction::userStreet,
         QStringLiteral("1 Quay\u000B\tLane"), QStringLiteral("1 Quay\tLane")},
        {dw::payment::DWPUserCity, &DWPTransaction::setUserCity, &DWPTransaction::userCity,
         QStringLiteral("K\u00F6ln\u0008\uFFFF"), QStringLiteral("K\u00F6ln")},
        {dw::payment::DWPUserZipCode, &DWPTransaction::setUserZipCode, &DWPTransaction::userZipCode,
         QStringLiteral("\u000C50667") + QChar(0xD800), QStringLiteral("50667")},
        {dw::payment::DWPUserMail, &DWPTransaction::setUserMail, &DWPTransaction::userMail,
         QStringLiteral("ada@exam\u0007ple.com"), QStringLiteral("ada@example.com")},
    };
    // Each order built from such a transaction must still validate and must hold the cleaned text,
    // compared as UTF-8 bytes because the request is a QByteArray.
    const auto expectValidOrder = [](const DWPTransaction& transaction, const QString& kept) {
        const QByteArray request = DWPXmlGenerator::createTransactionXML(transaction);
        DWPError error;
        EXPECT_TRUE(DWPXmlChecker::isValidXml(request, &error, nullptr)) << error.localizedDescription().toStdString();
        EXPECT_TRUE(request.contains(kept.toUtf8())) << request.toStdString();
    };
    for (const auto& row : rows) {
        // The trace names the row's key, so a failure shows which field broke.
        SCOPED_TRACE(row.defaultsKey);
        // UserDefaults takes QString keys, while the row holds a Latin-1 char pointer.
        const QString key = QString::fromLatin1(row.defaultsKey);
        // Stored by an earlier purchase: read back clean, and healed on disk.
        dw::UserDefaults::standard().setObject(row.bad, key);
        {
            // This transaction gets no fillBuyer call, so the field it reports comes from the
            // value just stored under the key; the inner block ends it before the stored value is
            // read again below.
            DWPTransaction transaction(pricedCatalogueCart());
            EXPECT_EQ((transaction.*row.get)(), row.kept);
            expectValidOrder(transaction, row.kept);
            settle();
        }
        // With that transaction gone, the stored value itself must be the cleaned text, not only
        // what was read from it.
        EXPECT_EQ(dw::UserDefaults::standard().stringForKey(key), row.kept);

        // Typed (or pasted) now.
        DWPTransaction transaction(pricedCatalogueCart());
        // Every field is filled first so the request is complete; the row's setter then overwrites
        // one field with the bad text.
        fillBuyer(transaction, QStringLiteral("US"));
        (transaction.*row.set)(row.bad);
        EXPECT_EQ((transaction.*row.get)(), row.kept);
        // The setter stores the cleaned text, not the text it was given.
        EXPECT_EQ(dw::UserDefaults::standard().stringForKey(key), row.kept);
        expectValidOrder(transaction, row.kept);
        settle();
    }

    // Text that reaches an order without passing the buyer's fields is cleaned where it is written.
    const auto cart = pricedCatalogueCart();
    // Guards first(), which must not be called on an empty list.
    ASSERT_FALSE(cart->saleItems().isEmpty());
    // An item description with a control character reaches the order through the cart, not through
    // a buyer field.
    cart->saleItems().first()->setItemDesc(QStringLiteral("Pro\u0001 licence"));
    DWPTransaction transaction(cart);
    fillBuyer(transaction, QStringLiteral("US"));
    expectValidOrder(transaction, QStringLiteral("Pro licence"));
    // The bill of materials is checked as well; the checker is called with null for both
    // out-parameters here.
    EXPECT_TRUE(DWPXmlChecker::isValidXml(DWPXmlGenerator::bomDocument(transaction), nullptr, nullptr));
    settle();
}

// With a 19 % rate and a German buyer, VAT shows in the request and in the bill; with a US buyer
// and the same rate, both show none.
TEST_F(OrderDocuments, VatShowsInItemsAndBillOfMaterials)
{
    // The expected values fit 1000 at 19 %: 190 of VAT in the request, and 1000 + 190 = 1190 shown
    // in the bill as 11.90.
    const auto cart = pricedCatalogueCart("1000", "1000");
    DWPTransaction transaction(cart);
    transaction.setVatRate(19);
    fillBuyer(transaction, QStringLiteral("DE"));
    settle();
    const QByteArray request = DWPXmlGenerator::createTransactionXML(transaction);
    EXPECT_TRUE(request.contains("<paid_vat>190</paid_vat>"));
    // No VAT id element is written for this buyer.
    EXPECT_FALSE(request.contains("<vatId>"));
    const QByteArray bom = DWPXmlGenerator::bomDocument(transaction);
    EXPECT_TRUE(bom.contains("<percent>0.19</percent>")) << bom.toStdString();
    EXPECT_TRUE(bom.contains("<price>11.90</price>"));
    EXPECT_TRUE(DWPXmlChecker::isValidXml(bom, nullptr, nullptr));
    // The mini-store document built from the same transaction must validate too.
    EXPECT_TRUE(DWPXmlChecker::isValidXml(DWPXmlGenerator::miniStoreDocument(transaction), nullptr, nullptr));

    // Only the country changes here; the rate set above stays 19, yet both documents now show no
    // VAT, so the buyer's country decides whether the rate applies.
    transaction.setUserCountry(QStringLiteral("US"));
    const QByteArray free = DWPXmlGenerator::bomDocument(transaction);
    EXPECT_TRUE(free.contains("<percent>0</percent>"));
    EXPECT_TRUE(free.contains("<amount>0.00</amount>"));
    EXPECT_TRUE(DWPXmlGenerator::createTransactionXML(transaction).contains("<paid_vat>0</paid_vat>"));
}

// Catalogue text is carried into the store page as text: markup characters in an item description
// must come out escaped, never as elements.
TEST_F(OrderDocuments, StorePageShowsCatalogueTextAsTyped)
{
    const auto cart = pricedCatalogueCart();
    // The description holds an apostrophe, tags and an ampersand.
    cart->saleItemGroups()[0]->fullItems()[0]->setItemDesc(QStringLiteral("Dunmerrow's <b>best</b> & more"));
    DWPTransaction transaction(cart);
    // The fixture stylesheet turns the document into the page for both calls below.
    transaction.setBomXslt(dw::test::storePageXslt());
    DWPError error;
    const QByteArray page = DWPXmlGenerator::miniStoreXMLForTransaction(transaction, &error);
    // ASSERT rather than EXPECT, since the checks on the page mean nothing if the transform
    // failed.
    ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    EXPECT_TRUE(page.contains("<body id=\"DWP_MiniStore\">"));
    // <, > and & are written as entities, while the apostrophe stays as it is.
    EXPECT_TRUE(page.contains("Dunmerrow's &lt;b&gt;best&lt;/b&gt; &amp; more")) << page.toStdString();
    EXPECT_TRUE(page.contains("Dunmerrow Store")); // the title parameter
    // The same stylesheet applied to the bill of materials yields a body with its own id.
    EXPECT_TRUE(DWPXmlGenerator::bomXMLForTransaction(transaction, &error).contains("<body id=\"DWP_BOM\">"));

    // A stylesheet whose only template copies in a document read from the local file system
    // through document().
    transaction.setBomXslt("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                           "<xsl:template match=\"/\"><xsl:copy-of select=\"document('/etc/hostname')\"/>"
                           "</xsl:template></xsl:stylesheet>");
    // The transform must give no page at all, rather than a page without the file's content,
    // together with a set error.
    EXPECT_TRUE(DWPXmlGenerator::bomXMLForTransaction(transaction, &error).isEmpty());
    EXPECT_FALSE(error.isNull()); // the gateway's XSLT may read no file
}

// Stylesheet arguments are passed as quoted XPath string literals, which cannot hold their own
// quote, so an apostrophe becomes a typographic right single quote.
TEST(OrderXml, XsltArgumentsAreQuotedLiterals)
{
    EXPECT_EQ(DWPXmlGenerator::escapeXSLTArgumentString(QStringLiteral("Dunmerrow's")), QStringLiteral("Dunmerrow’s"));
    const auto arguments = DWPXmlGenerator::argumentsForPreFlightXSLT();
    // There are exactly nine preflight arguments, and the fifth is the title, its value already
    // wrapped in single quotes.
    ASSERT_EQ(arguments.size(), 9);
    EXPECT_EQ(arguments[4], std::make_pair(QByteArray("title"), QByteArray("'Dunmerrow Store'")));
}

// A minimal successful gateway answer: the root element named by root, an ack of success, then
// fields inserted unescaped before the closing tag.
QByteArray answer(const char* root, const QByteArray& fields)
{
    return QByteArray("<?xml version=\"1.0\"?>\n<") + root + "><ack>success</ack>" + fields + "</" + root + ">";
}

// Each extractor must read its field from an answer despite surrounding whitespace and line
// breaks, and must fail with the expected message when the field is missing or not unique.
TEST(OrderXml, AnswerFieldsAreRead)
{
    DWPError error;
    QVariantMap infos;
    std::optional<qint64> vat;
    QByteArray xslt;
    // Two products share id A; the map keeps the later one, so its usd value is 200, not 100.
    EXPECT_TRUE(DWPXmlExtractor::productInfoFromProductInfoResponse(
        answer("TransactionProductInfoResponse",
               "<products><product><id>A</id><usd>100</usd></product><product><id>A</id><usd>200</usd></product>"
               "</products><vat>\n  19 \n</vat><xslt>PHg+\nPC94Pg==\n</xslt>"),
        &infos, &vat, &xslt, &error));
    EXPECT_EQ(infos.value(QStringLiteral("A")).toMap().value(QStringLiteral("usd")), QStringLiteral("200"));
    // The VAT text, with line breaks and spaces around it, must still read as 19.
    EXPECT_EQ(vat, 19);
    // The base64 text in the xslt element, broken across lines, must come back as exactly these
    // bytes.
    EXPECT_EQ(xslt, QByteArray("<x></x>"));

    // The URL text is trimmed and unescaped once more after XML parsing: the parser turns the
    // doubled &amp;amp; into &amp;, and the extractor turns that into &, giving the query a=1&b=2.
    EXPECT_EQ(
        DWPXmlExtractor::iFrameURLFromIFrameResponse(
            answer("TransactionIFrameResponse", " <url> https://pay.example.com/p?a=1&amp;amp;b=2 </url>"), &error),
        QUrl(QStringLiteral("https://pay.example.com/p?a=1&b=2")));

    // Two payState elements, even with the same value, make the result null and set the detailed
    // description checked below.
    EXPECT_TRUE(
        DWPXmlExtractor::paymentStateFromPaymentResponse(
            answer("TransactionPaymentStateResponse", "<payState>paid</payState><payState>paid</payState>"), &error)
            .isNull());
    EXPECT_EQ(error.detailedDescription(), QStringLiteral("Couldn't find unique payState in PaymentStateResponse"));

    // An answer with ack success but no transactionID gives a null id, and the buyer sees the
    // general message.
    EXPECT_TRUE(
        DWPXmlExtractor::transactionIdFromCreateResponse(answer("TransactionCreateResponse", ""), &error).isNull());
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Could not process your order. Please try again later."));
}

// An answer whose DTD declares an external entity naming a local file must not pull that file's
// content into the transaction id.
TEST(OrderXml, ParsingStaysLocal)
{
    // An external entity is neither loaded nor replaced.
    const QByteArray hostile = "<?xml version=\"1.0\"?>\n<!DOCTYPE TransactionCreateResponse ["
                               "<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
                               "<TransactionCreateResponse><ack>success</ack><transactionID>&x;</transactionID>"
                               "</TransactionCreateResponse>";
    DWPError error;
    const QString id = DWPXmlExtractor::transactionIdFromCreateResponse(hostile, &error);
    // The id must not contain text from that file, whether the parser dropped the entity or left
    // it unexpanded.
    EXPECT_FALSE(id.contains(QStringLiteral("root:")));
    // A known root with an unknown child fails validation, so the checker looks beyond the root
    // name, and its error carries text for the buyer.
    EXPECT_FALSE(
        DWPXmlChecker::isValidXml("<TransactionCreateResponse><bogus/></TransactionCreateResponse>", &error, nullptr));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

// Wraps the given body in an XSLT 1.0 stylesheet element with the XSLT namespace.
QByteArray stylesheet(const QByteArray& body)
{
    return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">" + body +
           "</xsl:stylesheet>";
}

// The gateway's stylesheet reads nothing, neither when it is compiled (include, import) nor when it
// runs (document()), from a file or from an address.
TEST(StorePageStylesheet, ReadsNoFileAndNoAddress)
{
    // The temporary directory is removed when the test ends; it holds a stylesheet to include and
    // an XML file to read, each marked so output taken from disk shows.
    const QTemporaryDir dir;
    QFile included(dir.filePath(QStringLiteral("included.xsl")));
    ASSERT_TRUE(included.open(QIODevice::WriteOnly));
    included.write(stylesheet("<xsl:template match=\"/\">READ FROM DISK</xsl:template>"));
    included.close();
    QFile data(dir.filePath(QStringLiteral("data.xml")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("<x>READ FROM DISK</x>");
    data.close();

    // The fake server answers with a stylesheet marked the same way; its request count below shows
    // whether anything was fetched, even if the output did not use it.
    dw::test::FakeHttpServer server;
    server.addRoute({}, {.status = 200,
                         .headerFields = {{"Content-Type", "text/xml"}},
                         .body = stylesheet("<xsl:template match=\"/\">READ FROM THE NETWORK</xsl:template>")});
    // encodeName gives the path in the file system's 8-bit encoding, ready to put into href
    // attributes.
    const QByteArray local = QFile::encodeName(included.fileName());
    const QByteArray address = server.url(QStringLiteral("/page.xsl")).toUtf8();
    // Each row reaches outside in another way: include or import while the stylesheet is compiled,
    // or document() while it runs, by path, by file URL or by network address.
    const struct
    {
        const char* name;
        QByteArray xslt;
    } rows[] = {
        {"include of a path", stylesheet("<xsl:include href=\"" + local + "\"/>")},
        {"include of a file address", stylesheet("<xsl:include href=\"file://" + local + "\"/>")},
        {"import of a path", stylesheet("<xsl:import href=\"" + local + "\"/>")},
        {"include of an address", stylesheet("<xsl:include href=\"" + address + "\"/>")},
        {"import of an address", stylesheet("<xsl:import href=\"" + address + "\"/>")},
        {"document() of a path", stylesheet("<xsl:template match=\"/\"><xsl:copy-of select=\"document('" +
                                            QFile::encodeName(data.fileName()) + "')\"/></xsl:template>")},
        {"document() of an address",
         stylesheet("<xsl:template match=\"/\"><xsl:copy-of select=\"document('" + address + "')\"/></xsl:template>")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DWPError error;
        // The input is a lone DWP_BOM element; the rows depend only on what the stylesheet tries
        // to load.
        const QByteArray page = DWPXmlGenerator::storePageFromDocument("<DWP_BOM/>", row.xslt, &error);
        EXPECT_FALSE(page.contains("READ FROM")) << page.toStdString();
        EXPECT_FALSE(error.isNull()) << "a stylesheet that needs what it may not read fails";
    }
    // Zero requests proves the address was never fetched, not merely that its content was left out
    // of the page.
    EXPECT_EQ(server.requests().size(), 0u);
}

// A stylesheet whose work doubles with every level, or that loops over and over, stops at the run's
// bounds and fails, whether it spends steps, memory or depth.
TEST(StorePageStylesheet, ARunawayStylesheetStopsAndFails)
{
    // Worked sizes: two calls per level for 60 levels make about 2^60 calls; doubling an
    // 8-character string 60 times reaches 8 × 2^60 characters; the tree row doubles a copy 60
    // times; the loop row nests six passes over every node; the last row recurses without end.
    const struct
    {
        const char* name;
        QByteArray xslt;
    } rows[] = {
        {"two calls a level, 60 levels",
         stylesheet("<xsl:template match=\"/\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" "
                    "select=\"60\"/></xsl:call-template></xsl:template>"
                    "<xsl:template name=\"t\"><xsl:param name=\"n\"/><xsl:if test=\"$n &gt; 0\">x"
                    "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/>"
                    "</xsl:call-template><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" "
                    "select=\"$n - 1\"/></xsl:call-template></xsl:if></xsl:template>")},
        {"a text that doubles, 60 times",
         stylesheet("<xsl:template match=\"/\"><xsl:call-template name=\"t\"><xsl:with-param name=\"s\" "
                    "select=\"'xxxxxxxx'\"/><xsl:with-param name=\"n\" select=\"60\"/></xsl:call-template>"
                    "</xsl:template><xsl:template name=\"t\"><xsl:param name=\"s\"/><xsl:param name=\"n\"/>"
                    "<xsl:choose><xsl:when test=\"$n &gt; 0\"><xsl:call-template name=\"t\"><xsl:with-param "
                    "name=\"s\" select=\"concat($s, $s)\"/><xsl:with-param name=\"n\" select=\"$n - 1\"/>"
                    "</xsl:call-template></xsl:when><xsl:otherwise><xsl:value-of select=\"string-length($s)\"/>"
                    "</xsl:otherwise></xsl:choose></xsl:template>")},
        {"a tree that doubles, 60 times",
         stylesheet("<xsl:template match=\"/\"><xsl:call-template name=\"t\"><xsl:with-param name=\"tree\" "
                    "select=\"/\"/><xsl:with-param name=\"n\" select=\"60\"/></xsl:call-template>"
                    "</xsl:template><xsl:template name=\"t\"><xsl:param name=\"tree\"/><xsl:param name=\"n\"/>"
                    "<xsl:if test=\"$n &gt; 0\"><xsl:call-template name=\"t\"><xsl:with-param name=\"tree\">"
                    "<xsl:copy-of select=\"$tree\"/><xsl:copy-of select=\"$tree\"/></xsl:with-param>"
                    "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template></xsl:if></xsl:template>")},
        {"loops nested six deep",
         stylesheet("<xsl:template match=\"/\"><xsl:for-each select=\"//node()\"><xsl:for-each select=\"//node()\">"
                    "<xsl:for-each select=\"//node()\"><xsl:for-each select=\"//node()\"><xsl:for-each "
                    "select=\"//node()\"><xsl:for-each select=\"//node()\"><xsl:if test=\"false()\">x</xsl:if>"
                    "</xsl:for-each></xsl:for-each></xsl:for-each></xsl:for-each></xsl:for-each></xsl:for-each>"
                    "</xsl:template>")},
        {"calls nested without end",
         stylesheet("<xsl:template match=\"/\"><xsl:call-template name=\"t\"/></xsl:template>"
                    "<xsl:template name=\"t\"><xsl:call-template name=\"t\"/></xsl:template>")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DWPError error;
        // The input holds 16 elements (one DWP_BOM, three a, twelve b), so six nested loops over
        // //node() make 16^6 = 16,777,216 passes through the innermost if.
        const QByteArray page = DWPXmlGenerator::storePageFromDocument(
            "<DWP_BOM><a><b/><b/><b/><b/></a><a><b/><b/><b/><b/></a><a><b/><b/><b/><b/></a></DWP_BOM>", row.xslt,
            &error);
        // A run stopped at a bound must give no partial page, only an error.
        EXPECT_TRUE(page.isEmpty());
        EXPECT_FALSE(error.isNull());
    }
}

} // namespace
