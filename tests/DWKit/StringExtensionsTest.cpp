/*
 * Tests the QString helpers of DWKit, each against a table of rows or a few literal cases:
 * identifiers, replacing and comparing text, character sets, removing what XML cannot carry,
 * percent escapes for URLs and query parameters, CDATA wrapping and unwrapping, escapes for CSV,
 * AppleScript and RTF, numbered free paths and splitting into pieces. CDATA output is checked by
 * parsing it with QXmlStreamReader through xmlText, so a wrapped string must be well-formed and
 * give the original text back. Functions that cannot decode their input give a null QString, told
 * apart from an empty one by testing isNull as well as the value. Bad arguments, such as a piece
 * length of zero, throw dw::InternalInconsistency.
 */
#include "DWKit/NSString+DWExtensions.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// The character data of <r>...</r>, or nullopt when that is not well-formed XML.
std::optional<QString> xmlText(const QString& content)
{
    // Wrapping the content in <r> makes one document of it; character events, CDATA sections among
    // them, are joined into one string.
    QXmlStreamReader reader(QStringLiteral("<r>") + content + QStringLiteral("</r>"));
    QString text;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isCharacters())
            text += reader.text();
    }
    // A reader error gives nullopt rather than the partial text read up to it.
    if (reader.hasError())
        return std::nullopt;
    return text;
}

} // namespace

TEST(StringExtensions, UUIDIsCanonicalUpperCaseAndNew)
{
    // Static so the pattern is compiled once; it requires groups of 8-4-4-4-12 characters and
    // upper-case hex digits only.
    static const QRegularExpression canonical(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString first = dw::UUID();
    EXPECT_TRUE(canonical.match(first).hasMatch()) << first.toStdString();
    // Two calls give different values, so each call makes a new one.
    EXPECT_NE(first, dw::UUID());
}

TEST(StringExtensions, ReplaceEveryOccurrence)
{
    struct Row
    {
        const char* name;
        QString text, target, replacement;
        Qt::CaseSensitivity cs;
        QString expected;
    } rows[] = {
        {"literal", QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral("-"), Qt::CaseSensitive,
         QStringLiteral("a-b-c")},
        {"case matters by default", QStringLiteral("AbAB"), QStringLiteral("ab"), QStringLiteral("x"),
         Qt::CaseSensitive, QStringLiteral("AbAB")},
        {"case-insensitive option", QStringLiteral("AbAB"), QStringLiteral("ab"), QStringLiteral("x"),
         Qt::CaseInsensitive, QStringLiteral("xx")},
        {"empty target replaces nothing", QStringLiteral("abc"), QStringLiteral(""), QStringLiteral("-"),
         Qt::CaseSensitive, QStringLiteral("abc")},
        {"replacement holding the target", QStringLiteral("aa"), QStringLiteral("a"), QStringLiteral("aa"),
         Qt::CaseSensitive, QStringLiteral("aaaa")},
    };
    // Both the function returning a new string and the one changing its argument are checked
    // against each row, so they must agree. An empty target leaves the text as it was, and a
    // replacement holding the target is not searched again: "aa" with "a" replaced by "aa" gives
    // "aaaa".
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dw::stringByReplacingEveryOccurrenceOfString(row.text, row.target, row.replacement, row.cs),
                  row.expected);
        QString mutableText = row.text;
        dw::replaceEveryOccurrenceOfString(mutableText, row.target, row.replacement, row.cs);
        EXPECT_EQ(mutableText, row.expected);
    }
}

TEST(StringExtensions, CaseInsensitiveComparisons)
{
    EXPECT_TRUE(dw::isEqualToStringIgnoringCase(QStringLiteral("Straße"), QStringLiteral("STRAßE")));
    // A null string is not equal to an empty one, though neither has characters.
    EXPECT_FALSE(dw::isEqualToStringIgnoringCase(QString(), QStringLiteral("")));
    EXPECT_TRUE(dw::hasPrefixCaseInsensitive(QStringLiteral("Hello"), QStringLiteral("hE")));
    // An empty prefix matches an empty string, while a prefix longer than the text never matches.
    EXPECT_TRUE(dw::hasPrefixCaseInsensitive(QStringLiteral(""), QStringLiteral("")));
    EXPECT_FALSE(dw::hasPrefixCaseInsensitive(QStringLiteral("he"), QStringLiteral("hello")));
    // The results are exactly -1, 0 or 1, and case is ignored: "apple" comes before "Banana", and
    // "B" equals "b".
    EXPECT_EQ(dw::compareByLocalizedStringValue(QStringLiteral("apple"), QStringLiteral("Banana")), -1);
    EXPECT_EQ(dw::compareByLocalizedStringValue(QStringLiteral("B"), QStringLiteral("b")), 0);
    EXPECT_EQ(dw::compareByLocalizedStringValue(QStringLiteral("c"), QStringLiteral("B")), 1);
}

TEST(StringExtensions, CharacterFilters)
{
    // range builds the set from two code points given as char32_t.
    const auto digits = dw::CharacterSet::range(U'0', U'9');
    EXPECT_EQ(dw::stringByRemovingCharactersInSet(QStringLiteral("a1b22c"), digits), QStringLiteral("abc"));
    EXPECT_EQ(dw::stringByRemovingEverythingExceptCharactersInSet(QStringLiteral("a1b22c"), digits),
              QStringLiteral("122"));
    // A character outside the BMP is removed or kept whole, never cut in half.
    const auto emoji = dw::CharacterSet::characters(QStringLiteral("\U0001F600"));
    EXPECT_EQ(dw::stringByRemovingCharactersInSet(QStringLiteral("a\U0001F600b"), emoji), QStringLiteral("ab"));
    EXPECT_EQ(dw::stringByRemovingEverythingExceptCharactersInSet(QStringLiteral("a\U0001F600b"), emoji),
              QStringLiteral("\U0001F600"));
    // Only a to z survive: the upper-case letter, the hyphen, é and the digit all go.
    EXPECT_EQ(dw::stringByRemovingEverythingExceptlowercaseASCIILetters(QStringLiteral("aBc-d\u00E9z9")),
              QStringLiteral("acdz"));
}

// Only what XML cannot carry goes: C0 controls but tab and line breaks, surrogates without their
// other half, U+FFFE and U+FFFF. A tab, the C1 controls, format characters and the other
// noncharacters are the writer's text and stay where they stand.
TEST(StringExtensions, RemovingWhatXMLCannotCarryKeepsTheWritersText)
{
    const struct
    {
        const char* name;
        QString text;
        QString kept;
    } rows[] = {
        {"C0 controls", QStringLiteral("a\u0001b\u0007c\u001Bd\u0000e"), QStringLiteral("abcde")},
        {"tab between words", QStringLiteral("Size\tWeight"), QStringLiteral("Size\tWeight")},
        {"line breaks", QStringLiteral("a\nb\r\nc"), QStringLiteral("a\nb\r\nc")},
        {"delete and C1 controls", QStringLiteral("d\u007Fe\u0085f\u009Fg"), QStringLiteral("d\u007Fe\u0085f\u009Fg")},
        {"emoji joined", QStringLiteral("\U0001F469\u200D\U0001F373"), QStringLiteral("\U0001F469\u200D\U0001F373")},
        {"family", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
         QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")},
        {"Persian non-joiner", QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"),
         QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645")},
        {"format characters", QStringLiteral("a\u00ADb\u2060c\u200Bd\u200Ee\uFEFFf"),
         QStringLiteral("a\u00ADb\u2060c\u200Bd\u200Ee\uFEFFf")},
        {"variation selectors", QStringLiteral("\u2764\uFE0F \u845B\U000E0100"),
         QStringLiteral("\u2764\uFE0F \u845B\U000E0100")},
        {"private use and unassigned", QStringLiteral("\uE000\U0010FFFD\U0001FFFD"),
         QStringLiteral("\uE000\U0010FFFD\U0001FFFD")},
        {"lone surrogates", QStringLiteral("a") + QChar(0xD83D) + u'b' + QChar(0xDE00) + u'c', QStringLiteral("abc")},
        {"U+FFFE and U+FFFF", QStringLiteral("a\uFFFEb\uFFFFc"), QStringLiteral("abc")},
        {"other noncharacters", QStringLiteral("a\uFDD0b\U0001FFFEc"), QStringLiteral("a\uFDD0b\U0001FFFEc")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dw::stringByRemovingCharactersXMLCannotCarry(row.text), row.kept);
    }
}

// The URL escapes keep the unreserved characters of RFC 3986 ("A-Za-z0-9-._~") in every case and
// the reserved ones unless asked to escape them; everything else, "%" included, is escaped as UTF-8.
TEST(StringExtensions, PercentEscapeCharacterSet)
{
    // In every row both escaped forms decode back to the input, so escaping and unescaping undo
    // each other over these texts.
    struct Row
    {
        const char* name;
        QString text;
        QString escaped;
        QString escapedIncludingReserved;
    } rows[] = {
        {"unreserved", QStringLiteral("azAZ09-._~"), QStringLiteral("azAZ09-._~"), QStringLiteral("azAZ09-._~")},
        {"reserved", QStringLiteral(":/?#[]@!$&'()*+,;="), QStringLiteral(":/?#[]@!$&'()*+,;="),
         QStringLiteral("%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D")},
        {"never in a URL", QStringLiteral(" \"<>\\^`{|}%"), QStringLiteral("%20%22%3C%3E%5C%5E%60%7B%7C%7D%25"),
         QStringLiteral("%20%22%3C%3E%5C%5E%60%7B%7C%7D%25")},
        {"control characters", QStringLiteral("\t\n\x7F"), QStringLiteral("%09%0A%7F"), QStringLiteral("%09%0A%7F")},
        {"non-ASCII as UTF-8", QStringLiteral("\u00E9\u20AC\U0001F600"), QStringLiteral("%C3%A9%E2%82%AC%F0%9F%98%80"),
         QStringLiteral("%C3%A9%E2%82%AC%F0%9F%98%80")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dw::stringByAddingURLPercentEscapes(row.text), row.escaped);
        EXPECT_EQ(dw::stringByAddingURLPercentEscapesIncludingReservedCharacters(row.text),
                  row.escapedIncludingReserved);
        EXPECT_EQ(dw::stringByReplacingURLPercentEscapes(row.escaped), row.text);
        EXPECT_EQ(dw::stringByReplacingURLPercentEscapes(row.escapedIncludingReserved), row.text);
    }
    // The mailto escape takes only the &, :, ? and = seen here, while the "%" and the blank stay
    // as they are, unlike in the URL escapes.
    EXPECT_EQ(dw::stringByAddingMailtoSavePercentEscapes(QStringLiteral("a&b:c?d=e%f g")),
              QStringLiteral("a%26b%3Ac%3Fd%3De%f g"));
}

TEST(StringExtensions, ReplacingPercentEscapes)
{
    // Decoding is strict: an escape that is not two hex digits, or bytes that do not form whole
    // UTF-8, make the whole result null, while "+" stays as it is and is not read as a blank.
    struct Row
    {
        const char* name;
        QString text;
        QString expected; // null: nil
    } rows[] = {
        {"blank", QStringLiteral("x%20y"), QStringLiteral("x y")},
        {"lower-case hex and UTF-8", QStringLiteral("%c3%a9"), QStringLiteral("\u00E9")},
        {"plus stays", QStringLiteral("a+b"), QStringLiteral("a+b")},
        {"literal non-ASCII kept", QStringLiteral("\u00E9%21"), QStringLiteral("\u00E9!")},
        {"empty", QStringLiteral(""), QStringLiteral("")},
        {"not UTF-8", QStringLiteral("%E9"), QString()},
        {"truncated UTF-8", QStringLiteral("%C3"), QString()},
        {"percent at the end", QStringLiteral("100%"), QString()},
        {"not hexadecimal", QStringLiteral("%zz"), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString decoded = dw::stringByReplacingURLPercentEscapes(row.text);
        // isNull is compared separately because QString's == counts null and empty as equal, and
        // the "empty" row must give an empty string that is not null.
        EXPECT_EQ(decoded.isNull(), row.expected.isNull());
        EXPECT_EQ(decoded, row.expected);
    }
}

TEST(StringExtensions, URLComponentsAndParameters)
{
    EXPECT_EQ(dw::stringByAppendingURLComponent(QStringLiteral("base/"), QStringLiteral("x")),
              QStringLiteral("base/x"));
    // A slash is added only when the base does not already end in one.
    EXPECT_EQ(dw::stringByAppendingURLComponent(QStringLiteral("base"), QStringLiteral("x")), QStringLiteral("base/x"));

    const QString base = QStringLiteral("https://h/p");
    EXPECT_EQ(dw::stringByAppendingURLParametersFromDictionary(base, {}), base);
    // Parameters follow key order, so "a" precedes "b", and the int 2 is written as text; the
    // blank is escaped but "&" and "=" are not, so "x y&z=1" becomes "x%20y&z=1".
    EXPECT_EQ(dw::stringByAppendingURLParametersFromDictionary(
                  base, {{QStringLiteral("b"), QStringLiteral("x y&z=1")}, {QStringLiteral("a"), 2}}),
              QStringLiteral("https://h/p?a=2&b=x%20y&z=1"));
    // The base's own query is not looked at: another "?" goes before the parameters.
    EXPECT_EQ(dw::stringByAppendingURLParametersFromDictionary(base + QStringLiteral("?q"),
                                                               {{QStringLiteral("a"), QStringLiteral("1")}}),
              QStringLiteral("https://h/p?q?a=1"));
}

TEST(StringExtensions, URLParametersParsing)
{
    // The rows show that a key with "=" is decoded on both sides while a bare key stays as
    // written, an empty query gives one empty key, the last of a repeated key wins, text after a
    // second "=" is dropped, and a pair that fails to decode is left out alone rather than
    // spoiling the whole result.
    struct Row
    {
        const char* name;
        QString query;
        QVariantMap expected;
    } rows[] = {
        {"pairs and a bare key",
         QStringLiteral("a=1&b"),
         {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("")}}},
        {"decoded value", QStringLiteral("a=x%20y"), {{QStringLiteral("a"), QStringLiteral("x y")}}},
        {"decoded key", QStringLiteral("k%20=1"), {{QStringLiteral("k "), QStringLiteral("1")}}},
        {"bare key not decoded", QStringLiteral("k%20"), {{QStringLiteral("k%20"), QStringLiteral("")}}},
        {"empty query", QStringLiteral(""), {{QStringLiteral(""), QStringLiteral("")}}},
        {"later key wins", QStringLiteral("a=1&a=2"), {{QStringLiteral("a"), QStringLiteral("2")}}},
        {"extra fields ignored", QStringLiteral("a=b=c"), {{QStringLiteral("a"), QStringLiteral("b")}}},
        {"undecodable part left out", QStringLiteral("a=%E9&b=2"), {{QStringLiteral("b"), QStringLiteral("2")}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dw::URLParameters(row.query), row.expected);
    }
}

TEST(StringExtensions, CDataIsWellFormedForAnyTextAndUnwrapsToIt)
{
    // A "]]" is left outside every section as plain text, so no section ever holds the "]]>" that
    // would close it: "a]]b" gives a section with "a", the plain "]]", then a section with "b".
    EXPECT_EQ(dw::cdataString(QStringLiteral("a]]b")), QStringLiteral("<![CDATA[a]]>]]<![CDATA[b]]>"));
    // Empty pieces get no section: "]]" alone is written plain, and "" stays empty.
    EXPECT_EQ(dw::cdataString(QStringLiteral("]]")), QStringLiteral("]]"));
    EXPECT_EQ(dw::cdataString(QStringLiteral("")), QStringLiteral(""));

    // These texts put "]]", "]]>", section openings and half ends in different places; each must
    // parse as XML back to itself and also unwrap back to itself.
    const QString texts[] = {QStringLiteral(""),
                             QStringLiteral("plain & <b>"),
                             QStringLiteral("a]]b"),
                             QStringLiteral("]]"),
                             QStringLiteral("a]]>b"),
                             QStringLiteral("]]>"),
                             QStringLiteral("a]"),
                             QStringLiteral("]]]]>"),
                             QStringLiteral("x<![CDATA[y"),
                             QStringLiteral("<![CDATA[a]]>"),
                             QStringLiteral("]]><![CDATA[]]>")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString wrapped = dw::cdataString(text);
        EXPECT_EQ(xmlText(wrapped), std::optional<QString>(text)) << wrapped.toStdString();
        EXPECT_EQ(dw::stringByUnwrappingCData(wrapped), text);
    }
}

TEST(StringExtensions, UnwrappingCData)
{
    struct Row
    {
        const char* name;
        QString text;
        QString expected; // null: the text comes back unchanged, with its console line
    };
    // Unwrapping keeps section contents and the plain text between sections, and an unterminated
    // section runs to the end. A single "]]>" before any section is dropped, but a "]]>" after a
    // section, or a second one before any, makes the function give up, return the text as it was
    // and log one line.
    const Row rows[] = {
        {"section then text", QStringLiteral("<![CDATA[a]]>b"), QStringLiteral("ab")},
        {"unterminated section", QStringLiteral("x<![CDATA[unterminated"), QStringLiteral("xunterminated")},
        {"a section's opening inside a section", QStringLiteral("<![CDATA[a<![CDATA[b]]>c"),
         QStringLiteral("a<![CDATA[bc")},
        {"second end after a section", QStringLiteral("<![CDATA[a]]>b]]>c"), QString()},
        {"second end after a later section", QStringLiteral("<![CDATA[a]]><![CDATA[b]]>]]>"), QString()},
        {"two ends before any section", QStringLiteral("a]]>b]]>c"), QString()},
        {"one end before a section", QStringLiteral("x]]>y<![CDATA[z]]>"), QStringLiteral("xyz")},
        {"an end only", QStringLiteral("]]>"), QStringLiteral("")},
        {"empty section", QStringLiteral("<![CDATA[]]>"), QStringLiteral("")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::ScopedConsoleCapture console;
        const QString unwrapped = dw::stringByUnwrappingCData(row.text);
        EXPECT_EQ(unwrapped, row.expected.isNull() ? row.text : row.expected);
        // Even when unwrapping gives up, the result is never null.
        EXPECT_FALSE(unwrapped.isNull());
        EXPECT_EQ(console.lines(), row.expected.isNull()
                                       ? QStringList{QStringLiteral("cannot unwrap cdata string '") + row.text +
                                                     QStringLiteral("', will return original")}
                                       : QStringList());
    }
    // An empty input gives an empty, non-null result, while a null input stays null through both
    // functions.
    EXPECT_FALSE(dw::cdataString(QStringLiteral("")).isNull());
    EXPECT_TRUE(dw::cdataString(QString()).isNull());
    EXPECT_TRUE(dw::stringByUnwrappingCData(QString()).isNull());
}

TEST(StringExtensions, EscapingForCSVScriptsAndRTF)
{
    // Commas and semicolons become "_", each double quote two single quotes and the tab four
    // blanks, and the CR and LF are gone.
    EXPECT_EQ(dw::stringByRemovingCSVUnsafeCharacters(QStringLiteral("a,b;\"c\"\td\r\n")),
              QStringLiteral("a_b_''c''    d"));
    // Each double quote gets a backslash, while the backslash already in "\x" is left single.
    EXPECT_EQ(dw::stringByEscapingForbiddenAppleScriptCharacters(QStringLiteral("say \"hi\" \\x")),
              QStringLiteral("say \\\"hi\\\" \\x"));

    struct Row
    {
        const char* name;
        QString text;
        QString rtf;
    } rows[] = {
        {"Latin-1", QStringLiteral("\u00E9"), QStringLiteral("\\uc0\\u0233")},
        {"beyond Latin-1", QStringLiteral("\u20AC"), QStringLiteral("\\uc0\\u8364")},
        {"surrogate pair as two units", QStringLiteral("\U0001F600"), QStringLiteral("\\uc0\\u55357\\uc0\\u56832")},
        {"line feed as paragraph break", QStringLiteral("a\nb"), QStringLiteral("a\n\\\nb")},
        {"RTF syntax characters", QStringLiteral("{C:\\x}"), QStringLiteral("\\{C:\\\\x\\}")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dw::stringFormattedForRTF(row.text), row.rtf);
    }
}

TEST(StringExtensions, NextAvailablePath)
{
    QTemporaryDir dir;
    // Creates an empty file; ASSERT_TRUE inside the lambda returns from the lambda only.
    auto touch = [&](const QString& name) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("pic.jpg"));
    touch(QStringLiteral("pic 2.jpg"));
    // Numbers count up from 2 past the names already taken and go before the extension, so with
    // "pic 2.jpg" taken the answer is "pic 3.jpg".
    EXPECT_EQ(dw::nextAvailablePathByAppendingNumber(dir.filePath(QStringLiteral("pic.jpg"))),
              dir.filePath(QStringLiteral("pic 3.jpg")));

    // A dangling link still takes its name: a write there would land wherever it points.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("pic 3.jpg"))));
    EXPECT_EQ(dw::nextAvailablePathByAppendingNumber(dir.filePath(QStringLiteral("pic.jpg"))),
              dir.filePath(QStringLiteral("pic 4.jpg")));

    // Without an extension the number goes at the end, and a leading dot is not taken for an
    // extension, so ".profile" gives ".profile 2".
    EXPECT_EQ(dw::nextAvailablePathByAppendingNumber(dir.filePath(QStringLiteral("notes"))),
              dir.filePath(QStringLiteral("notes 2")));
    EXPECT_EQ(dw::nextAvailablePathByAppendingNumber(dir.filePath(QStringLiteral(".profile"))),
              dir.filePath(QStringLiteral(".profile 2")));
}

TEST(StringExtensions, TrailingStringsAndPieces)
{
    // Every trailing copy is removed, not only the last, so "abcxx" loses both x's.
    EXPECT_EQ(dw::substringWithoutTrailingString(QStringLiteral("abcxx"), QStringLiteral("x")), QStringLiteral("abc"));
    // An empty trailing string changes nothing, and text made only of copies becomes empty.
    EXPECT_EQ(dw::substringWithoutTrailingString(QStringLiteral("abc"), QStringLiteral("")), QStringLiteral("abc"));
    EXPECT_EQ(dw::substringWithoutTrailingString(QStringLiteral("xx"), QStringLiteral("x")), QStringLiteral(""));

    // The last piece holds whatever is left, shorter than the length; an exact multiple gives no
    // empty piece at the end, and empty text gives no pieces at all.
    EXPECT_EQ(dw::substringsOfLength(QStringLiteral("abcdefg"), 3),
              (QStringList{QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("g")}));
    EXPECT_EQ(dw::substringsOfLength(QStringLiteral("abcdef"), 3),
              (QStringList{QStringLiteral("abc"), QStringLiteral("def")}));
    EXPECT_TRUE(dw::substringsOfLength(QStringLiteral(""), 3).isEmpty());
    // A length of zero throws.
    EXPECT_THROW(dw::substringsOfLength(QStringLiteral("abc"), 0), dw::InternalInconsistency);
}
