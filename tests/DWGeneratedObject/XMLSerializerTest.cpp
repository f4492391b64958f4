/*
 * Exercises the generated records' XML writer and reader end to end with Google Test. Values are
 * set on fixture records, written with xmlRequest or xmlRequestData, then read back with
 * requestWithXMLData or initWithXMLRequest and compared with isEqual or against exact expected
 * text. The helpers in the anonymous namespace build amounts and UTC dates, and read a record
 * while reporting the reader's error and the document when a read fails. Other tests check that
 * the reader skips unknown content and accepts the schema forms, and that it fails on malformed,
 * out-of-range or too deeply nested input. The rest hold the streaming pass to the tree read and
 * check that records of one read outlive their root.
 */
#include "DWGeneratedObject/DWXMLReadPass.h"
#include "fixtures/FixtureAmountType.h"
#include "fixtures/FixtureAwkwardType.h"
#include "fixtures/FixtureBinaryType.h"
#include "fixtures/FixtureCredentialsType.h"
#include "fixtures/FixtureEchoRequestType.h"
#include "fixtures/FixtureEchoResponseType.h"
#include "fixtures/FixtureMeasureType.h"
#include "fixtures/FixtureNodeType.h"
#include "fixtures/FixtureRecordType.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <thread>

namespace {

// Wraps a generated record in a QVariant so a record can sit in a case table beside plain values
// and reach setValueForKey like any other value.
QVariant object(const DWGeneratedObjectPtr& value)
{
    return DWGeneratedObject::variantFromObject(value);
}

// Builds an amount as simple content (the number) with its currencyID attribute, the shape the
// writer emits as <Amount currencyID="…">n</Amount>.
std::shared_ptr<FixtureAmountType> amount(double contents, const QString& currency)
{
    auto result = FixtureAmountType::amountType();
    result->setContents(contents);
    result->setCurrencyID(currency);
    return result;
}

// Gives a date whose wall-clock fields are exactly those in the text, labelled UTC, independent of
// the machine's time zone.
QDateTime utc(const QString& text)
{
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    // setTimeSpec keeps the date and time and only changes the label, so "2024-01-02T03:04:05.000"
    // stays 03:04:05 and becomes 03:04:05Z rather than being shifted from local time.
    value.setTimeSpec(Qt::UTC);
    return value;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT only works in functions returning void;
// the caller must still assert on the result before using it.
std::shared_ptr<FixtureRecordType> readRecord(const QString& xml)
{
    QString error;
    // The error text and the document are streamed into the failure message, so a failed read in a
    // table-driven test shows why and on what.
    auto record = FixtureRecordType::requestWithXMLData(xml.toUtf8(), &error);
    EXPECT_TRUE(record) << error.toStdString() << "\n" << xml.toStdString();
    return record;
}

// Writes the record and reads its own output again, the usual way the tests check that writing and
// reading are inverses.
std::shared_ptr<FixtureRecordType> roundTrip(const FixtureRecordType& record)
{
    return readRecord(record.xmlRequest());
}

// Every byte value from 0 to 255 once, so the Base64 path must carry NUL, control bytes and high
// bytes alike.
QByteArray allBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

} // namespace

// Proves that each run really ran in its locale: the second under a German one, which writes a
// comma, the first under the tests' own C.UTF-8.
TEST(XMLSerializer, RunsInTheRequestedLocale)
{
    // The variable is set by whoever launches the run; when it is absent the run is expected to
    // use '.', the C locale's decimal point.
    const char* requested = std::getenv("QV_EXPECT_DECIMAL_POINT");
    EXPECT_STREQ(std::localeconv()->decimal_point, requested ? requested : ".");
}

// Each case sets one key on a fresh record, so every other field stays at its default and isEqual
// checks that just this one value survives writing and reading.
TEST(XMLSerializer, EveryStorageKindRoundTrips)
{
    auto binary = FixtureBinaryType::binaryType();
    binary->setContents(allBytes());
    binary->setContentType(QStringLiteral("image/jpeg"));
    auto measure = FixtureMeasureType::measureType();
    measure->setContents(QStringLiteral("0.5"));
    measure->setUnit(QStringLiteral("kg"));

    // name labels the case in SCOPED_TRACE, key is the property name as setValueForKey takes it,
    // and value is what is stored and expected back.
    struct Case
    {
        const char* name;
        const char* key;
        QVariant value;
    };
    // The cases cover each storage kind once and its awkward values: empty text, which must read
    // back as empty rather than unset; 9007199254740993, an odd number above 2^53 that a pass
    // through double would round; zero amounts, which are still written because the attribute is
    // set; and repeated fields of each kind.
    const Case cases[] = {
        {"text with markup characters", "title", QStringLiteral("Ünïcødé & <b>\"quoted\"</b> 'apos' > €")},
        {"empty text stays empty, not unset", "title", QStringLiteral("")},
        {"white space only", "title", QStringLiteral("  ")},
        {"line breaks, tabs, carriage returns", "title", QStringLiteral("one\ntwo\tthree\r\nfour\r")},
        {"text outside the BMP", "title", QStringLiteral("\U0001F600 smile")},
        {"ID type as text", "itemID", QStringLiteral("110012345678")},
        {"date with milliseconds", "startTime", utc(QStringLiteral("2024-02-29T23:59:58.123"))},
        {"date before 1970", "startTime", utc(QStringLiteral("1969-07-20T20:17:40.000"))},
        {"bytes", "picture", allBytes()},
        {"empty bytes", "picture", QByteArray("")},
        {"BOOL", "enabled", true},
        {"int", "count", qlonglong(42)},
        {"negative int", "count", qlonglong(-7)},
        {"long long beyond 32 bits", "bigCount", qlonglong(9007199254740993LL)},
        {"float", "ratio", 0.1},
        {"tiny double never in exponent form", "price", 1e-7},
        {"huge double", "price", 1e21},
        {"negative double", "price", -0.5},
        {"amount (simple content + attribute)", "amount", object(amount(12.5, QStringLiteral("EUR")))},
        {"amount of 0", "amount", object(amount(0.0, QStringLiteral("USD")))},
        {"bytes as simple content", "binary", object(binary)},
        {"text as simple content", "length", object(measure)},
        {"description", "description", QStringLiteral("Mint condition")},
        {"text attribute with markup", "identifier", QStringLiteral("A&B<\"x\">\ty\nz")},
        {"BOOL attribute", "visible", true},
        {"int attribute", "level", qlonglong(3)},
        {"double attribute", "rate", 2.5},
        {"repeated text", "notes", QVariantList{QStringLiteral("a"), QStringLiteral(""), QStringLiteral("c")}},
        {"repeated records", "amountss",
         QVariantList{object(amount(1, QStringLiteral("USD"))), object(amount(2.25, QStringLiteral("GBP")))}},
        {"repeated dates", "stamps", QVariantList{utc(QStringLiteral("2024-01-01T00:00:00.001"))}},
        {"repeated bytes", "blobs", QVariantList{QByteArray("\x01\x02"), QByteArray("xyz")}},
        {"repeated ID", "iDs", QVariantList{QStringLiteral("1"), QStringLiteral("2")}},
        {"repeated without add operation", "domains", QVariantList{QStringLiteral("7")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = FixtureRecordType::recordType();
        // A false result means the value never reached the record and the case would test nothing,
        // so the test stops there.
        ASSERT_TRUE(record->setValueForKey(c.value, QString::fromLatin1(c.key)));
        const QString xml = record->xmlRequest();
        auto back = readRecord(xml);
        ASSERT_TRUE(back);
        // isEqual compares the whole record; the written XML is printed so a mismatch shows what
        // the writer produced.
        EXPECT_TRUE(back->isEqual(*record)) << xml.toStdString();
    }
}

// Builds a message with credentials, a repeated base field, a nested record with an amount and
// fields of the derived type, then pins the exact text of the document.
TEST(XMLSerializer, WholeMessageRoundTripsWithItsBaseRows)
{
    auto request = FixtureEchoRequestType::echoRequestType();
    request->setVersion(QStringLiteral("747"));
    auto credentials = FixtureCredentialsType::credentialsType();
    credentials->setEBayAuthToken(QStringLiteral("TOKEN"));
    request->setRequesterCredentials(credentials);
    request->addDetailLevel(QStringLiteral("ReturnAll"));
    auto record = FixtureRecordType::recordType();
    record->setIdentifier(QStringLiteral("r1"));
    record->setTitle(QStringLiteral("T"));
    record->setAmount(amount(9.99, QStringLiteral("USD")));
    request->setRecord(record);
    request->setUrgent(true);
    request->addTag(QStringLiteral("a"));

    // The declaration, the namespace on the root only, unprefixed names, the base's rows first.
    EXPECT_EQ(request->xmlRequest(),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<EchoRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\"><Version>747</Version>"
                             "<RequesterCredentials><eBayAuthToken>TOKEN</eBayAuthToken></RequesterCredentials>"
                             "<DetailLevel>ReturnAll</DetailLevel><Record id=\"r1\"><Title>T</Title>"
                             "<Amount currencyID=\"USD\">9.99</Amount></Record><Urgent>true</Urgent><Tag>a</Tag>"
                             "</EchoRequest>"));

    // Reads the byte form back rather than the text form, so both writer outputs are exercised by
    // this test.
    QString error;
    auto back = FixtureEchoRequestType::requestWithXMLData(request->xmlRequestData(), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_TRUE(back->isEqual(*request));
    // Besides isEqual, one nested value is checked directly to show the nested credentials record
    // was rebuilt with its content.
    EXPECT_EQ(back->requesterCredentials()->eBayAuthToken(), QStringLiteral("TOKEN"));
}

// Checks which unset or zero values the writer omits and which it still emits.
TEST(XMLSerializer, ZerosAreLeftOutUnlessRequired)
{
    auto record = FixtureRecordType::recordType();
    record->setTitle(QStringLiteral("x"));
    record->setAmount(amount(0.0, QStringLiteral("USD")));
    const QString recordXml = record->xmlRequest();
    // A zero amount is still written as "0", because the amount record itself is set and carries a
    // currency.
    EXPECT_TRUE(recordXml.contains(QStringLiteral("<Amount currencyID=\"USD\">0</Amount>"))) << recordXml.toStdString();
    // Numeric, boolean and attribute fields left at zero or false must not appear at all, neither
    // as elements nor as attributes.
    for (const char* absent : {"<Enabled", "<Count", "<BigCount", "<Ratio", "<Price", "visible=", "level=", "rate="})
        EXPECT_FALSE(recordXml.contains(QString::fromLatin1(absent))) << absent;

    auto awkward = FixtureAwkwardType::awkwardType();
    const QString awkwardXml = awkward->xmlRequest();
    // In this fixture Delete and Quantity are written even at false and 0, while the other fields
    // at their defaults are left out.
    EXPECT_TRUE(awkwardXml.contains(QStringLiteral("<Delete>false</Delete>")));
    EXPECT_TRUE(awkwardXml.contains(QStringLiteral("<Quantity>0</Quantity>")));
    for (const char* absent : {"<Size", "<Default", "<Virtual", "<Class", "<Errors"})
        EXPECT_FALSE(awkwardXml.contains(QString::fromLatin1(absent))) << absent;

    // Once set to non-default values, the omitted fields appear with their values.
    awkward->setSize(2);
    awkward->setVirtual(true);
    EXPECT_TRUE(awkward->xmlRequest().contains(QStringLiteral("<Size>2</Size>")));
    EXPECT_TRUE(awkward->xmlRequest().contains(QStringLiteral("<Virtual>true</Virtual>")));
}

// Repeated elements interleaved with other elements must land in their lists in document order,
// not grouped or reordered.
TEST(XMLSerializer, RepeatedElementsKeepDocumentOrder)
{
    auto record = readRecord(QStringLiteral("<Record><Note>1</Note><Title>t</Title><Note>2</Note>"
                                            "<Amounts currencyID=\"A\">1</Amounts><Note>3</Note>"
                                            "<Amounts currencyID=\"B\">2</Amounts></Record>"));
    // The notes come out as 1, 2, 3 although Title and Amounts elements sit between them; the
    // amounts keep their A, B order likewise.
    ASSERT_TRUE(record && record->notes() && record->amountss());
    EXPECT_EQ(*record->notes(), (QList<QString>{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    ASSERT_EQ(record->amountss()->size(), 2);
    EXPECT_EQ(record->amountss()->at(0)->currencyID(), QStringLiteral("A"));
    EXPECT_EQ(record->amountss()->at(1)->currencyID(), QStringLiteral("B"));
}

// Unknown elements are skipped with everything inside them: the Ack of Failure inside Unknown must
// not be taken, and the later Ack of Success wins. Unknown attributes on the root and on Record
// are ignored, and prefixed names match by local name.
TEST(XMLSerializer, UnknownElementsAndAttributesAreSkipped)
{
    auto response = FixtureEchoResponseType::requestWithXMLData(
        "<?xml version=\"1.0\"?><e:EchoResponse xmlns:e=\"urn:ebay:apis:eBLBaseComponents\" unknown=\"1\">"
        "<e:Unknown><e:Ack>Failure</e:Ack><Title>inner</Title></e:Unknown>"
        "<e:Ack>Success</e:Ack><e:NewerThanUs a=\"b\">text<Deep/></e:NewerThanUs>"
        "<e:Record strange=\"x\" id=\"7\"><e:Title>outer</e:Title><Fresh>1</Fresh></e:Record>"
        "</e:EchoResponse>");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->ack(), QStringLiteral("Success"));
    ASSERT_TRUE(response->record());
    EXPECT_EQ(response->record()->title(), QStringLiteral("outer"));
    EXPECT_EQ(response->record()->identifier(), QStringLiteral("7"));
}

// Each case reads one fragment inside <Record> and compares the value under its key, covering the
// lexical forms the reader must accept and the ones it must leave unset.
TEST(XMLSerializer, ReaderAcceptsTheSchemaForms)
{
    struct Case
    {
        const char* name;
        const char* xml;
        const char* key;
        QVariant expected;
    };
    // The reference instant for the date cases; the offsets must convert to it. For example,
    // 05:34:05+02:30 minus two and a half hours gives 03:04:05Z, and 22:04:05-05:00 on January 1st
    // plus five hours gives 03:04:05Z on January 2nd.
    const QDateTime instant = utc(QStringLiteral("2024-01-02T03:04:05.000"));
    // Invalid dates (no date, an offset past 14 hours, month 13, a point without digits, trailing
    // text) leave the field unset rather than failing the read. Integers read their leading
    // digits, so "12abc" gives 12. The extreme integers are the qlonglong limits, and a value too
    // small for a double becomes 0.
    const Case cases[] = {
        {"true", "<Enabled>true</Enabled>", "enabled", true},
        {"1", "<Enabled>1</Enabled>", "enabled", true},
        {"true in white space", "<Enabled> true\n</Enabled>", "enabled", true},
        {"false", "<Enabled>false</Enabled>", "enabled", false},
        {"0", "<Enabled>0</Enabled>", "enabled", false},
        {"date with zone Z", "<StartTime>2024-01-02T03:04:05Z</StartTime>", "startTime", instant},
        {"date without zone is UTC", "<StartTime>2024-01-02T03:04:05</StartTime>", "startTime", instant},
        {"date with offset", "<StartTime>2024-01-02T05:34:05+02:30</StartTime>", "startTime", instant},
        {"date with negative offset", "<StartTime>2024-01-01T22:04:05-05:00</StartTime>", "startTime", instant},
        {"date with fraction", "<StartTime>2024-01-02T03:04:05.250Z</StartTime>", "startTime", instant.addMSecs(250)},
        {"microseconds are cut to milliseconds", "<StartTime>2024-01-02T03:04:05.999999Z</StartTime>", "startTime",
         instant.addMSecs(999)},
        {"a date that is no date stays unset", "<StartTime>tomorrow</StartTime>", "startTime", QVariant()},
        {"date with a zone beyond 14 hours stays unset", "<StartTime>2024-01-02T03:04:05+15:00</StartTime>",
         "startTime", QVariant()},
        {"date with month 13 stays unset", "<StartTime>2024-13-02T03:04:05Z</StartTime>", "startTime", QVariant()},
        {"date with a point but no fraction stays unset", "<StartTime>2024-01-02T03:04:05.Z</StartTime>", "startTime",
         QVariant()},
        {"date followed by more text stays unset", "<StartTime>2024-01-02T03:04:05Zx</StartTime>", "startTime",
         QVariant()},
        {"integer in white space", "<Count> 42 </Count>", "count", qlonglong(42)},
        {"text after an integer is ignored", "<Count>12abc</Count>", "count", qlonglong(12)},
        {"largest integer", "<BigCount>9223372036854775807</BigCount>", "bigCount", qlonglong(9223372036854775807LL)},
        {"smallest integer", "<BigCount>-9223372036854775808</BigCount>", "bigCount",
         qlonglong(-9223372036854775807LL - 1)},
        {"number too small for a double reads as 0", "<Price>1e-99999</Price>", "price", 0.0},
        {"exponent", "<Price>-1.5e3</Price>", "price", -1500.0},
        {"decimal point", "<Price>12.50</Price>", "price", 12.5},
        {"Base64 across lines", "<Picture>AAEC\nAwQ=</Picture>", "picture", QByteArray("\x00\x01\x02\x03\x04", 5)},
        {"text and CDATA pieces joined", "<Title>a<![CDATA[<b>]]>c</Title>", "title", QStringLiteral("a<b>c")},
        {"character references", "<Title>&lt;&amp;&#233;&#x20AC;</Title>", "title", QStringLiteral("<&é€")},
        {"self-closed text element", "<Title/>", "title", QStringLiteral("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fragment is wrapped in a Record element so every case reads through the same record
        // type.
        auto record = readRecord(QStringLiteral("<Record>%1</Record>").arg(QString::fromUtf8(c.xml)));
        ASSERT_TRUE(record);
        const QVariant value = record->valueForKey(QString::fromLatin1(c.key));
        EXPECT_EQ(value, c.expected);
        // QString comparison treats null and empty as equal, so for text the test also checks that
        // the value read is not null, meaning "<Title/>" yields empty text rather than an unset
        // field.
        if (c.expected.metaType() == QMetaType::fromType<QString>()) {
            EXPECT_FALSE(value.toString().isNull());
        }
    }
}

// Text that is exactly one CDATA section is written as CDATA and reads back as its inner text;
// other text is escaped.
TEST(XMLSerializer, CDataWrappedValuesReadBackAsTheirText)
{
    struct Case
    {
        const char* name;
        QString value;
        QString written;
        QString readBack;
    };
    // A terminator inside the section is split across two sections: "a]]>b" becomes
    // "<![CDATA[a]]]]><![CDATA[>b]]>", the first holding "a]]" and the second ">b", which the
    // reader joins back into "a]]>b". Text that opens a section but never closes it is plain text
    // with '<' escaped.
    const Case cases[] = {
        {"markup inside", QStringLiteral("<![CDATA[plain <b>bold</b> & more]]>"),
         QStringLiteral("<Title><![CDATA[plain <b>bold</b> & more]]></Title>"),
         QStringLiteral("plain <b>bold</b> & more")},
        {"terminator inside is split", QStringLiteral("<![CDATA[a]]>b]]>"),
         QStringLiteral("<Title><![CDATA[a]]]]><![CDATA[>b]]></Title>"), QStringLiteral("a]]>b")},
        {"terminator at both ends", QStringLiteral("<![CDATA[]]>]]>"),
         QStringLiteral("<Title><![CDATA[]]]]><![CDATA[>]]></Title>"), QStringLiteral("]]>")},
        {"empty section", QStringLiteral("<![CDATA[]]>"), QStringLiteral("<Title><![CDATA[]]></Title>"),
         QStringLiteral("")},
        {"unterminated wrapping is plain text", QStringLiteral("<![CDATA[x"),
         QStringLiteral("<Title>&lt;![CDATA[x</Title>"), QStringLiteral("<![CDATA[x")},
        {"terminator in plain text is escaped", QStringLiteral("a]]>b"), QStringLiteral("<Title>a]]&gt;b</Title>"),
         QStringLiteral("a]]>b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = FixtureRecordType::recordType();
        record->setTitle(c.value);
        // The written form is checked first, then the read-back value, so both sides of the CDATA
        // handling are pinned.
        const QString xml = record->xmlRequest();
        EXPECT_TRUE(xml.contains(c.written)) << xml.toStdString();
        auto back = readRecord(xml);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->title(), c.readBack);
    }
}

// Characters that XML 1.0 cannot carry are dropped on writing from element text, from
// CDATA-wrapped text and from attributes, while tab, line feed and carriage return stay.
TEST(XMLSerializer, CharactersThatXmlCannotCarryAreDropped)
{
    const QString unpairedSurrogate(QChar(0xD800));
    auto record = FixtureRecordType::recordType();
    // Control characters, U+FFFE and a lone high surrogate are mixed among letters, so after
    // dropping only "abcde\tf\ng" is left.
    record->setTitle(QStringLiteral("a\x01"
                                    "b\x0B"
                                    "c\x1F"
                                    "d") +
                     QChar(0xFFFE) + unpairedSurrogate + QStringLiteral("e\tf\ng"));
    // Inside CDATA the control character is dropped as well, and the wrapping itself is not part
    // of the value read back.
    record->setDescription(QStringLiteral("<![CDATA[x\x02y]]>"));
    record->setIdentifier(QStringLiteral("i\x7Fj\x08k"));
    auto back = roundTrip(*record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), QStringLiteral("abcde\tf\ng"));
    EXPECT_EQ(back->description(), QStringLiteral("xy"));
    EXPECT_EQ(back->identifier(), QStringLiteral("i\x7Fjk")); // DEL is allowed in XML 1.0
}

// Checks that the byte form of the document is the UTF-8 of its text form and that reading it
// gives back the text, for ASCII, multi-byte characters, surrogate pairs and dropped characters.
TEST(XMLSerializer, BytesAreTheUtf8OfTheTextAndReadBack)
{
    const QString pair = QStringLiteral("\U0001F600");
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    // Long enough for eight characters at a time, with the odd one at every position of a chunk.
    const QString mixed = QStringLiteral("abcdefg\u00E9hijklmn\u20ACopqrstu") + pair + QStringLiteral("vwxyz12");
    // Appending copies of mixed with 1, 3 and 6 leading characters cut off shifts where each
    // non-ASCII character falls, so it lands at different positions within a group of eight.
    const QString mixedAtEveryOffset = mixed + mixed.mid(1) + mixed.mid(3) + mixed.mid(6);
    // 3000 three-byte characters plus 500 copies of mixed make a text far larger than the other
    // cases; the lone high surrogate appended to it is dropped, so the result kept is longText.
    const QString longText = QString(3000, QChar(0x20AC)) + mixed.repeated(500);
    struct Case
    {
        const char* name;
        QString text;
        QString kept; // what a reader gets back
    };
    // Each case pairs the text set with what a reader gets back; they differ only where characters
    // XML cannot carry are removed. For lone surrogates only the properly paired character
    // survives, together with the ASCII between them.
    const Case cases[] = {
        {"ASCII", QStringLiteral("Vintage camera, lens clean & clear <35mm>"),
         QStringLiteral("Vintage camera, lens clean & clear <35mm>")},
        {"two and three bytes", QStringLiteral("Caf\u00E9 \u20AC 20 \u2013 \u65E5\u672C\u8A9E \uFFFD"),
         QStringLiteral("Caf\u00E9 \u20AC 20 \u2013 \u65E5\u672C\u8A9E \uFFFD")},
        {"outside the BMP", pair + QStringLiteral(" smile ") + pair + pair,
         pair + QStringLiteral(" smile ") + pair + pair},
        {"a pair across a chunk", QStringLiteral("1234567") + pair + QStringLiteral("89abcdefgh"),
         QStringLiteral("1234567") + pair + QStringLiteral("89abcdefgh")},
        {"mixed at every offset", mixedAtEveryOffset, mixedAtEveryOffset},
        {"beyond ASCII only", QString(40, QChar(0x0416)), QString(40, QChar(0x0416))},
        {"dropped characters",
         QStringLiteral("a\x01"
                        "b\x0B"
                        "c\x1F\x7F") +
             QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("d\n\te"),
         QStringLiteral("abc\x7F"
                        "d\n\te")},
        {"lone surrogates", high + QStringLiteral("x") + low + QStringLiteral("12345678") + low + high + pair + high,
         QStringLiteral("x12345678") + pair},
        {"terminators", QStringLiteral("]]>a]]]]>>") + pair + QStringLiteral("]]>"),
         QStringLiteral("]]>a]]]]>>") + pair + QStringLiteral("]]>")},
        {"long text grows the document", longText + high, longText},
        {"short again", QStringLiteral("\u00E9"), QStringLiteral("\u00E9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = FixtureRecordType::recordType();
        record->setTitle(c.text);
        // The same text is sent through element text, an attribute, a CDATA-wrapped field and a
        // repeated field with a terminator appended, so each of the writer's escaping paths sees
        // it.
        record->setIdentifier(c.text);
        record->setDescription(QStringLiteral("<![CDATA[") + c.text + QStringLiteral("]]>"));
        // Appending "]]>" keeps the note from being taken as a CDATA section, so it is escaped as
        // plain text and must read back with the terminator intact.
        record->addNote(c.text + QStringLiteral("]]>"));
        const QByteArray bytes = record->xmlRequestData();
        // The byte form and the text form must agree byte for byte.
        EXPECT_EQ(bytes, record->xmlRequest().toUtf8());
        QString error;
        auto back = FixtureRecordType::requestWithXMLData(bytes, &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(back->title(), c.kept);
        EXPECT_EQ(back->identifier(), c.kept);
        EXPECT_EQ(back->description(), c.kept);
        ASSERT_TRUE(back->notes());
        // value(0) returns an empty string on an empty list, so a lost note shows up as a mismatch
        // here instead of a crash.
        EXPECT_EQ(back->notes()->value(0), c.kept + QStringLiteral("]]>"));
    }
}

// A number that does not fit its field fails the whole read with a fixed error prefix and a
// console log line, whether it sits in an element, an attribute or simple content.
TEST(XMLSerializer, NumbersOutOfRangeFailTheReadWithALogLine)
{
    struct Case
    {
        const char* name;
        const char* attributes;
        const char* children;
    };
    // 9223372036854775808 is one above the largest qlonglong and -9223372036854775809 one below
    // the smallest; 1e99999, -1e400 and 1e309 overflow a double.
    const Case cases[] = {
        {"integer above the range", "", "<Count>9223372036854775808</Count>"},
        {"integer far above the range", "", "<BigCount> 99999999999999999999 </BigCount>"},
        {"integer below the range", "", "<BigCount>-9223372036854775809</BigCount>"},
        {"double beyond the range", "", "<Price>1e99999</Price>"},
        {"negative double beyond the range", "", "<Ratio>-1e400</Ratio>"},
        {"integer attribute", " level=\"99999999999999999999\"", ""},
        {"double attribute", " rate=\"1e309\"", ""},
        {"simple content", "", "<Amount currencyID=\"USD\">1e99999</Amount>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Collects console output for this case, so the log line can be checked below.
        dw::ScopedConsoleCapture console;
        auto record = FixtureRecordType::recordType();
        QString error;
        // Title before and Note after the bad value surround it, so the test sees whether fields
        // read before the failure remain.
        const QString xml = QStringLiteral("<Record%1><Title>before</Title>%2<Note>after</Note></Record>")
                                .arg(QString::fromUtf8(c.attributes), QString::fromUtf8(c.children));
        EXPECT_FALSE(record->initWithXMLRequest(xml, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("The XML document holds a number out of range")))
            << error.toStdString();
        // Compared with a fresh record, no field may keep a value from the failed read, not even
        // the title that came before the bad number.
        EXPECT_TRUE(record->isEqual(*FixtureRecordType::recordType())) << "a failed read leaves nothing behind";
        EXPECT_TRUE(console.contains(QStringLiteral("number out of range")))
            << console.lines().join(u'\n').toStdString();
    }
}

// The reader drops the same characters the writer drops, so anything it reads can be written and
// read again unchanged.
TEST(XMLSerializer, ReaderKeepsOnlyWhatTheWriterCanSend)
{
    struct Case
    {
        const char* name;
        const char* xml;
        const char* key;
        QVariant expected;
    };
    // Control characters are removed whether they come as references or raw bytes, DEL and line
    // breaks stay, and text reduced to nothing is still empty text rather than unset.
    const Case cases[] = {
        {"control characters as references", "<Title>a&#1;b&#x1F;c&#8;d</Title>", "title", QStringLiteral("abcd")},
        {"control characters as raw bytes",
         "<Title>a\x02"
         "b\x7f</Title>",
         "title", QStringLiteral("ab\x7f")},
        {"non-characters", "<Title>x&#xFFFE;y&#xFFFF;z\xef\xbf\xbe</Title>", "title", QStringLiteral("xyz")},
        {"characters that merely share a lead byte stay", "<Title>\xef\xbc\xa1&#xFFFD;</Title>", "title",
         QStringLiteral("\uFF21\uFFFD")},
        {"line breaks, tabs and returns stay", "<Title>a&#13;&#10;b&#9;c</Title>", "title",
         QStringLiteral("a\r\nb\tc")},
        {"nothing left is still text", "<Title>&#1;</Title>", "title", QStringLiteral("")},
        {"repeated text", "<Note>&#2;n&#3;</Note>", "notes", QVariantList{QStringLiteral("n")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record =
            readRecord(QString::fromUtf8(c.xml).prepend(QStringLiteral("<Record>")) + QStringLiteral("</Record>"));
        ASSERT_TRUE(record);
        // After checking the value read, the record is written and read again; it must compare
        // equal, showing the reader kept nothing the writer would alter.
        EXPECT_EQ(record->valueForKey(QString::fromLatin1(c.key)), c.expected);
        // Written and read again, the record is the same.
        auto again = roundTrip(*record);
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->isEqual(*record)) << record->xmlRequest().toStdString();
    }

    // Dropping applies to attribute values too: the reference inside the id disappears, leaving
    // "id".
    auto attribute = readRecord(QStringLiteral("<Record id=\"i&#7;d\" />"));
    ASSERT_TRUE(attribute);
    EXPECT_EQ(attribute->identifier(), QStringLiteral("id"));
    // Simple content of nothing but such characters is no content, as the writer writes none.
    auto measure = FixtureMeasureType::requestWithXMLData("<Length unit=\"kg\">&#1;</Length>");
    ASSERT_TRUE(measure);
    // The contents stay null, and writing and reading the measure again gives an equal record.
    EXPECT_TRUE(measure->contents().isNull());
    EXPECT_TRUE(FixtureMeasureType::requestWithXMLData(measure->xmlRequestData())->isEqual(*measure));
}

// The writer's number text must equal dw::numberText for each value, from 0.1 and rounding-prone
// decimals to the smallest subnormal 5e-324 and the largest double.
TEST(XMLSerializer, NumbersAndDatesAreWrittenInTheirLexicalForms)
{
    for (double value : {0.1, 1e-7, 1e21, -0.5, 100.0, 123456.789, 2.675, 5e-324, 1.7976931348623157e308}) {
        SCOPED_TRACE(value);
        auto record = FixtureRecordType::recordType();
        record->setPrice(value);
        const QString xml = record->xmlRequest();
        EXPECT_TRUE(xml.contains(QStringLiteral("<Price>") + dw::numberText(value) + QStringLiteral("</Price>")))
            << xml.toStdString();
    }
    auto record = FixtureRecordType::recordType();
    // 10:30:00.007 at an offset of 3600 seconds is written converted to UTC as 09:30:00.007Z, with
    // milliseconds padded to three digits.
    record->setStartTime(QDateTime(QDate(2024, 3, 1), QTime(10, 30, 0, 7), Qt::OffsetFromUTC, 3600));
    // The smallest qlonglong must be written in full, sign included.
    record->setCount(-9223372036854775807LL - 1);
    const QString xml = record->xmlRequest();
    EXPECT_TRUE(xml.contains(QStringLiteral("<StartTime>2024-03-01T09:30:00.007Z</StartTime>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<Count>-9223372036854775808</Count>"))) << xml.toStdString();
}

// Each of these inputs fails as a whole, with an error that starts with the same prefix: empty or
// blank input, text that is not XML, unclosed or mismatched tags, a bad attribute, two root
// elements and HTML with an unclosed tag.
TEST(XMLSerializer, MalformedInputFailsAsAWhole)
{
    const char* cases[] = {
        "",
        "   ",
        "not xml at all",
        "<EchoResponse>",
        "<EchoResponse><Ack>Success</Ack>",
        "<EchoResponse><Ack>Success</EchoResponse>",
        "<EchoResponse><Ack>Success</Ack></EchoResponse",
        "<EchoResponse><Ack a=>Success</Ack></EchoResponse>",
        "<EchoResponse/><EchoResponse/>",
        "<html><body><p>Service unavailable<br></body></html>",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        QString error;
        EXPECT_FALSE(FixtureEchoResponseType::requestWithXMLData(QByteArray(text), &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("The XML document "))) << error.toStdString();
    }
}

// A message reads only a document whose root is its own element: another call's reply or a SOAP
// fault would otherwise pass for an empty answer. The tree's read (a document type sends a
// document there) refuses alike; a data class, read from fragments, takes any root.
TEST(XMLSerializer, AMessageReadsOnlyItsOwnRootElement)
{
    // For each refused document, the error names the root that arrived by its local name, so the
    // fault's prefixed envelope is reported as "Envelope".
    const struct
    {
        const char* name;
        QByteArray text;
        const char* arrived;
    } refused[] = {
        {"another message",
         R"(<QuietResponse xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack></QuietResponse>)",
         "QuietResponse"},
        {"another message, read by the tree",
         "<!DOCTYPE QuietResponse><QuietResponse><Ack>Success</Ack></QuietResponse>", "QuietResponse"},
        {"a SOAP fault",
         R"(<?xml version="1.0"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)"
         "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>No.</faultstring></soap:Fault></soap:Body>"
         "</soap:Envelope>",
         "Envelope"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        QString error;
        EXPECT_FALSE(FixtureEchoResponseType::requestWithXMLData(row.text, &error));
        EXPECT_EQ(
            error,
            QStringLiteral("The document's root element is “%1”, not “EchoResponse”.").arg(QLatin1String(row.arrived)));
    }
    QString error;
    // A prefixed root whose local name matches is accepted, and its prefixed children are read.
    const auto prefixed = FixtureEchoResponseType::requestWithXMLData(
        R"(<e:EchoResponse xmlns:e="urn:ebay:apis:eBLBaseComponents"><e:Ack>Success</e:Ack></e:EchoResponse>)", &error);
    ASSERT_TRUE(prefixed) << error.toStdString();
    EXPECT_EQ(prefixed->ack(), QStringLiteral("Success"));
    // A data class read on its own takes any root element and reads the known children under it.
    const auto fragment = FixtureRecordType::requestWithXMLData("<Anything><Title>T</Title></Anything>", &error);
    ASSERT_TRUE(fragment) << error.toStdString();
    EXPECT_EQ(fragment->title(), QStringLiteral("T"));
}

// Documents nested exactly to kMaxNestingDepth read; one level more fails with an error mentioning
// "deeper" and leaves the record untouched.
TEST(XMLSerializer, NestingBeyondTheCapFailsAndLeavesNothingBehind)
{
    // Builds a Node with a Name followed by levels nested Child elements, all closed in order.
    auto nested = [](int levels) {
        QByteArray xml = "<Node><Name>top</Name>";
        for (int i = 0; i < levels; ++i)
            xml += "<Child>";
        for (int i = 0; i < levels; ++i)
            xml += "</Child>";
        xml += "</Node>";
        return xml;
    };
    QString error;
    EXPECT_TRUE(FixtureNodeType::requestWithXMLData(nested(DWGeneratedObject::kMaxNestingDepth), &error))
        << error.toStdString();

    auto node = FixtureNodeType::nodeType();
    EXPECT_FALSE(node->initWithXMLRequestData(nested(DWGeneratedObject::kMaxNestingDepth + 1), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("deeper"))) << error.toStdString();
    // Name appears before the nesting, yet it must not remain after the failure, nor may a child
    // list.
    EXPECT_TRUE(node->name().isNull());
    EXPECT_FALSE(node->childs());

    // Far deeper than any stack would take, whether the levels are known elements or not.
    EXPECT_FALSE(FixtureNodeType::requestWithXMLData(nested(200000)));
    QByteArray unknown = "<Node>";
    for (int i = 0; i < 200000; ++i)
        unknown += "<Unknown>";
    for (int i = 0; i < 200000; ++i)
        unknown += "</Unknown>";
    unknown += "</Node>";
    EXPECT_TRUE(FixtureNodeType::requestWithXMLData(unknown));
}

// A node that contains itself cannot be written; the writer throws dw::InternalInconsistency
// instead of recursing.
TEST(XMLSerializer, WritingARecordThatContainsItselfIsRefused)
{
    auto node = FixtureNodeType::nodeType();
    node->addChild(node);
    EXPECT_THROW((void)node->xmlRequest(), dw::InternalInconsistency);
    // The shared pointer to itself would otherwise keep the node alive after the test.
    node->setChilds(nullptr); // break the cycle again
}

// Byte input is decoded by its declaration, text input is already decoded, and a byte-order mark
// selects UTF-16.
TEST(XMLSerializer, EncodingsOfBytesAndOfText)
{
    // The declaration says ISO-8859-1, so the single byte in the title must read as é.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Record><Title>caf\xe9</Title></Record>";
    auto fromBytes = FixtureRecordType::requestWithXMLData(latin1);
    ASSERT_TRUE(fromBytes);
    EXPECT_EQ(fromBytes->title(), QStringLiteral("café"));

    // Text is decoded already, whatever its declaration says.
    auto fromText = FixtureRecordType::recordType();
    ASSERT_TRUE(fromText->initWithXMLRequest(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Record><Title>café</Title></Record>")));
    EXPECT_EQ(fromText->title(), QStringLiteral("café"));

    // The byte-order mark is followed by the text's UTF-16 code units exactly as they are stored
    // in memory.
    QByteArray utf16("\xff\xfe");
    const QString text = QStringLiteral("<Record><Title>€</Title></Record>");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    auto fromUtf16 = FixtureRecordType::requestWithXMLData(utf16);
    ASSERT_TRUE(fromUtf16);
    EXPECT_EQ(fromUtf16->title(), QStringLiteral("€"));
}

// An entity declared in the document type refers to an outside file; reading must not load it, so
// the title may not contain that file's content.
TEST(XMLSerializer, DocumentTypeDeclarationsLoadNothing)
{
    auto record = readRecord(QStringLiteral("<!DOCTYPE Record [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
                                            "<Record><Title>&secret;</Title></Record>"));
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->title().contains(QStringLiteral("root:")));
}

// UTF-8 documents in the plain form of replies are read in one streaming pass; what it gives up
// is read through pugixml's tree. Whatever the pass reads, the tree must read alike, and a
// document read both ways in turn must fail where the tree fails (the fuzz target
// fuzz/reply_reader holds the pass to this over any bytes).
TEST(XMLSerializer, StreamingAndTreeReadsAgree)
{
    // The documents mix comments, processing instructions, white space, CDATA, references, line
    // breaks, prefixes, nested unknown elements, runs longer than one read of sixteen bytes,
    // malformed input, out-of-range numbers and bytes beyond ASCII, including bytes that are not
    // UTF-8.
    const char* const documents[] = {
        "<Record><!-- c --><Title>a<!--x-->b</Title><?pi x?><Note> </Note><Note> <!--c--> </Note></Record>",
        "<Record><Title>  </Title><Note><![CDATA[x]]>  </Note><Note>  <b/>  </Note><Note> x </Note>"
        "<Note><!--c-->  </Note><Note>\n</Note></Record>",
        "<Record id=\"a&#9;b&#x41;\r\nc\td\"><Title>&lt;&amp;&gt;&quot;&apos;&#65;&#x263A;\r\nz\r</Title>"
        "<Note><![CDATA[a\r\nb&amp;]]></Note><Note>]]&gt;</Note></Record>",
        "<x:Record xmlns:x=\"u\"><x:Title>t</x:Title><Other a='1'><Other><Title>no</Title></Other></Other>"
        "<Amounts currencyID='U' >5</Amounts><Amounts currencyID=\"V\"/><Amounts> 7 <!--c--></Amounts></x:Record>",
        "<Record><Title>a<i>b<Title>c</Title></i>d</Title><Note/><Note></Note></Record>",
        "<Record>\n  <Title>t</Title>\n  <Price>1.5</Price><Count>-3</Count><Enabled> true </Enabled>\n</Record>\n",
        "<!-- before --><Record><Title>t</Title></Record><!-- after -->",
        // Runs longer than the sixteen bytes read at once, with what matters early, late and last.
        "<Record id=\"0123456789abcdefghij\tk\nl\"><Title>0123456789abcdefghij &amp; klmnopqrstuvwxyz&#33;</Title>"
        "<Note>                    </Note><Note>                                x</Note>"
        "<Note>0123456789abcdef\r\n0123456789abcdef\r</Note><Note>&amp;0123456789abcdef0123456789</Note>"
        "<Note>                \r\n              <!--c-->                              </Note></Record>",
        "<someprefix:Record xmlns:someprefix=\"u\"><someprefix:Title>t</someprefix:Title></someprefix:Record>",
        // Not well-formed, or beyond what a field holds: both fail.
        "<Record><Title>a</Titl></Record>",
        "<Record><Title>a &bogus; b</Title></Record>",
        "<Record a><Title>t</Title></Record>",
        "<Record><Title>t</Title>",
        "<Record><Title>t</Title></Record><Record/>",
        "<Record><Count>99999999999999999999</Count></Record>",
        "<Record><![CDATA[x</Record>",
        // Beyond ASCII: characters of two, three and four bytes, and bytes that are not UTF-8.
        "<Record id=\"\xc3\xa9\"><Title>na\xc3\xafve \xe2\x82\xac "
        "\xf0\x9f\x98\x80</Title><Note>&#x1F600;</Note></Record>",
        "<Record><Title>a\xff\xfe"
        "b</Title></Record>",
        "<Record><Title>\xed\xa0\x80</Title></Record>",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        QString streamError, treeError;
        FixtureRecordType streamedOnly, fromTree;
        // Reads through the streaming pass alone; false means it either gave up or found an error.
        const bool streamRead =
            dw::xml::readThrough(streamedOnly, QByteArray(document), dw::xml::ReadPass::StreamingOnly);
        const bool treeRead =
            dw::xml::readThrough(fromTree, QByteArray(document), dw::xml::ReadPass::TreeOnly, &treeError);
        // Whenever the streaming pass succeeds, the tree read must succeed as well and give an
        // equal record.
        if (streamRead) {
            ASSERT_TRUE(treeRead) << treeError.toStdString();
            EXPECT_TRUE(streamedOnly.isEqual(fromTree)) << streamedOnly.xmlRequestData().toStdString() << "\n"
                                                        << fromTree.xmlRequestData().toStdString();
        }
        const auto streamed = FixtureRecordType::requestWithXMLData(QByteArray(document), &streamError);
        // The ordinary read, which may use both ways, must succeed exactly when the tree read does
        // and then equal it.
        ASSERT_EQ(streamed != nullptr, treeRead) << streamError.toStdString() << treeError.toStdString();
        if (streamed) {
            EXPECT_TRUE(streamed->isEqual(fromTree));
        }
        // Prepending a UTF-8 declaration must change neither whether the document reads nor what
        // it gives.
        const auto declared = FixtureRecordType::requestWithXMLData(
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") + document);
        ASSERT_EQ(declared != nullptr, streamed != nullptr);
        if (declared) {
            EXPECT_TRUE(declared->isEqual(*streamed));
        }
    }
}

// The records of one read share their memory. Any record or array may still be kept alone once
// the others are gone, changed, and let go on another thread; a record that a later element of
// the same name replaces during the read is let go at once.
TEST(XMLSerializer, RecordsOfAReadMayBeKeptAlone)
{
    // 300 error records, each with two Amount elements (the second replacing the first), two notes
    // and one repeated amount.
    QByteArray xml = "<Awkward>";
    for (int i = 0; i < 300; ++i) {
        xml += "<Errors><Title>error " + QByteArray::number(i) +
               "</Title><Amount currencyID=\"X\">1</Amount><Amount currencyID=\"EUR\">2.5</Amount>"
               "<Note>first</Note><Note>second</Note><Amounts>3</Amounts></Errors>";
    }
    xml += "</Awkward>";
    // The same ASCII content with an ISO-8859-1 declaration, so the checks run for both a plain
    // and a declared document.
    const QByteArray declared = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + xml;
    for (const QByteArray& document : {xml, declared}) {
        auto awkward = FixtureAwkwardType::requestWithXMLData(document);
        ASSERT_TRUE(awkward && awkward->errorss() && awkward->errorss()->size() == 300);
        // The amount kept is the second one, EUR 2.5, because the later element of the same name
        // replaced the first during the read.
        std::shared_ptr<FixtureAmountType> amount = awkward->errorss()->at(250)->amount();
        DWArray<QString> notes = awkward->errorss()->at(7)->notes();
        DWArray<std::shared_ptr<FixtureAmountType>> amounts = awkward->errorss()->at(299)->amountss();
        std::shared_ptr<FixtureRecordType> record = awkward->errorss()->at(42);
        // Dropping the root leaves only the pieces taken out; each must stay valid and usable on
        // its own.
        awkward.reset();

        ASSERT_TRUE(amount && notes && amounts && record);
        EXPECT_EQ(amount->currencyID(), QStringLiteral("EUR"));
        EXPECT_EQ(amount->contents(), 2.5);
        notes->append(QStringLiteral("third"));
        EXPECT_EQ(*notes, (QList<QString>{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
        amounts->append(FixtureAmountType::amountType());
        EXPECT_EQ(amounts->first()->contents(), 3.0);
        EXPECT_EQ(record->title(), QStringLiteral("error 42"));
        // The record is released on another thread while the other pieces of the same read are
        // still held here.
        std::thread([moved = std::move(record)]() mutable { moved.reset(); }).join();
        amount.reset();
        notes.reset();
        // Two entries: the one read from the document plus the one appended above.
        EXPECT_EQ(amounts->size(), 2);
    }
}
