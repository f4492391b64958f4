/*
 * Checks the string-level regex helpers in the dw namespace: counting, locating, listing,
 * splitting, replacing, grep pieces, validity and failure reporting. Most tests run a table of
 * cases through the same call and compare the result with an expected value. Ranges and offsets
 * count bytes of the text's multi-byte encoding, not characters, so each two-byte é moves every
 * later offset by two. A match that takes only one byte of such a character comes back as the
 * replacement character. Options combine a range, bit flags and a zero-based occurrence number,
 * and a struct compiled once can serve several calls.
 */
#include "DWKit/MiscRegex/NSMutableString+MiscRegex.h"
#include "DWKit/MiscRegex/NSString+MiscRegex.h"

#include "platform/core/DWAssert.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Found by gtest through argument-dependent lookup, so failure messages show a QString as quoted
// text instead of the object's raw bytes.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dw {
// Kept in namespace dw so gtest's lookup finds it for MiscRegexRange, and the not-found value
// prints differently from an ordinary {location, length} pair.
void PrintTo(const MiscRegexRange& range, std::ostream* os)
{
    if (range.isNotFound())
        *os << "{not found}";
    else
        *os << '{' << range.location << ", " << range.length << '}';
}
} // namespace dw

namespace {

using dw::MiscRegexOptions;
using dw::MiscRegexRange;

// A default-constructed range equals the not-found answer the helpers return, so the tables
// compare results against it directly.
const MiscRegexRange kNotFound{};
// This is the text expected when a match covers only one byte of a multi-byte character.
const QString kReplacementChar = QString(QChar(0xfffd));

// Returns the reason of the dw::NamedException that the operation throws and also checks that its
// name is MiscRegexException. Any other exception type passes through. A normal return gives a
// marker text that no expected reason equals, so a missing throw still fails the comparison.
QString regexExceptionReason(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const dw::NamedException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("MiscRegexException"));
        return e.reason();
    }
    return QStringLiteral("(nothing raised)");
}

TEST(MiscRegexCount, CountsMatchesInsideTheRange)
{
    struct Case
    {
        QString text;
        QString pattern;
        MiscRegexOptions options;
        qsizetype count;
    };
    // A range is {location, length}. {2, 4} covers "cabc", so only the b at 4 counts, and a
    // zero-length range counts nothing for a pattern that needs a byte. "." on é counts 2 because
    // each of its two bytes matches on its own.
    const Case cases[] = {
        {QStringLiteral("baaac"),
         QStringLiteral("a*"),
         {},
         3}, // empty at 0, the run, empty at the end; not the empty one after the run
        {QStringLiteral("baaac"), QStringLiteral("a"), {}, 3},
        {QStringLiteral(""), QStringLiteral("x*"), {}, 1},
        {QStringLiteral("abcabc"), QStringLiteral("b"), {.range = MiscRegexRange{2, 4}}, 1},
        {QStringLiteral("abcabc"), QStringLiteral("b"), {.range = MiscRegexRange{1, 0}}, 0},
        {QStringLiteral("AbA"), QStringLiteral("a"), {.flags = dw::MiscRegexCaseless}, 2},
        {QStringLiteral("AbA"), QStringLiteral("a"), {}, 0},
        {QStringLiteral("é"), QStringLiteral("."), {}, 2}, // bytes, not characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.pattern.toStdString());
        EXPECT_EQ(dw::numOfRegex(c.text, c.pattern, c.options), c.count);
    }
}

TEST(MiscRegexLocate, ChoosesTheOccurrence)
{
    struct Case
    {
        QString text;
        QString pattern;
        MiscRegexOptions options;
        MiscRegexRange expected;
    };
    // Flags are plain unsigned bits, so they can be or-ed together inside the designated
    // initialisers.
    const unsigned fromEnd = dw::MiscRegexFromEnd;
    const unsigned anchored = dw::MiscRegexAnchored;
    // occurrenceNum is zero-based: 1 picks the second b, while 2 and -1 find nothing. FromEnd
    // counts occurrences from the end. Anchored makes the match start at the range start, or end
    // at the range end together with FromEnd. So "abcab" gives {4, 1} and "abcabc" fails. With
    // FromEnd, [0-9]+ on "x1y22" still takes the whole last run, {3, 2}.
    const Case cases[] = {
        {QStringLiteral("abcabc"), QStringLiteral("b"), {}, {1, 1}},
        {QStringLiteral("abcabc"), QStringLiteral("b"), {.occurrenceNum = 1}, {4, 1}},
        {QStringLiteral("abcabc"), QStringLiteral("b"), {.occurrenceNum = 2}, kNotFound},
        {QStringLiteral("abcabc"), QStringLiteral("b"), {.occurrenceNum = -1}, kNotFound},
        {QStringLiteral("abcabc"), QStringLiteral("b"), {.flags = fromEnd}, {4, 1}},
        {QStringLiteral("abcabc"), QStringLiteral("b"), {.flags = fromEnd, .occurrenceNum = 1}, {1, 1}},
        {QStringLiteral("abcabc"), QStringLiteral("b"), {.flags = fromEnd, .occurrenceNum = 2}, kNotFound},
        {QStringLiteral("abcabc"), QStringLiteral("b"), {.range = MiscRegexRange{2, 3}}, {4, 1}},
        {QStringLiteral("abcabc"), QStringLiteral("b"), {.flags = anchored}, kNotFound},
        {QStringLiteral("abcabc"), QStringLiteral("b"), {.flags = anchored, .range = MiscRegexRange{1, 5}}, {1, 1}},
        {QStringLiteral("abcab"), QStringLiteral("b"), {.flags = anchored | fromEnd}, {4, 1}},
        {QStringLiteral("abcabc"), QStringLiteral("b"), {.flags = anchored | fromEnd}, kNotFound},
        {QStringLiteral("x1y22"), QStringLiteral("[0-9]+"), {.flags = fromEnd}, {3, 2}},
        {QStringLiteral("éa"), QStringLiteral("a"), {}, {2, 1}}, // byte offsets: é is two bytes
        {QStringLiteral("ééa"), QStringLiteral("a"), {}, {4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.pattern.toStdString());
        EXPECT_EQ(dw::rangeOfRegex(c.text, c.pattern, c.options), c.expected);
    }
    // Here ^ and $ act as anchors at the ends of the text: "b.$" ends at the end of the text, and
    // "^b" fails because the text starts with a.
    EXPECT_TRUE(dw::containsRegex(QStringLiteral("abc"), QStringLiteral("b.$")));
    EXPECT_FALSE(dw::containsRegex(QStringLiteral("abc"), QStringLiteral("^b")));
}

TEST(MiscRegexLists, SplitsAndListsMatches)
{
    struct Case
    {
        QString text;
        QString pattern;
        QStringList components;
        QStringList matches;
    };
    // Components are the texts between matches. A leading or trailing separator gives an empty
    // first or last component, and two adjacent separators give an empty one between them.
    // Splitting é by "." gives three empty components around two one-byte matches, and each of
    // those matches becomes the replacement character.
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral(","), {QStringLiteral("abc")}, {}},
        {QStringLiteral("a,b,,c"),
         QStringLiteral(","),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(""), QStringLiteral("c")},
         {QStringLiteral(","), QStringLiteral(","), QStringLiteral(",")}},
        {QStringLiteral(",a,"),
         QStringLiteral(","),
         {QStringLiteral(""), QStringLiteral("a"), QStringLiteral("")},
         {QStringLiteral(","), QStringLiteral(",")}},
        {QStringLiteral("é, è"),
         QStringLiteral(", *"),
         {QStringLiteral("é"), QStringLiteral("è")},
         {QStringLiteral(", ")}},
        {QStringLiteral("a1b22c"),
         QStringLiteral("[0-9]+"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         {QStringLiteral("1"), QStringLiteral("22")}},
        {QStringLiteral("é"),
         QStringLiteral("."),
         {QStringLiteral(""), QStringLiteral(""), QStringLiteral("")},
         {kReplacementChar, kReplacementChar}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.pattern.toStdString());
        EXPECT_EQ(dw::componentsSeparatedByRegex(c.text, c.pattern), c.components);
        EXPECT_EQ(dw::stringsMatchedByRegex(c.text, c.pattern), c.matches);
    }
    // Byte offsets in "éa1bé22": é 0-1, a 2, 1 at 3, b 4, é 5-6 and 22 at 7-8.
    const QList<MiscRegexRange> ranges{{3, 1}, {7, 2}};
    EXPECT_EQ(dw::rangesMatchedByRegex(QStringLiteral("éa1bé22"), QStringLiteral("[0-9]+")), ranges);
}

TEST(MiscRegexReplace, ReplacesTheChosenMatch)
{
    struct Case
    {
        QString text;
        QString pattern;
        QString replacement;
        MiscRegexOptions options;
        QString expected;
    };
    const unsigned templated = dw::MiscRegexTemplate;
    // Only one match is replaced: the first in the range, the occurrenceNum-th, or the last one
    // with FromEnd. Without MiscRegexTemplate the replacement is copied as written, so "[$1]"
    // stays literal.
    const Case cases[] = {
        {QStringLiteral("abcabc"), QStringLiteral("b"), QStringLiteral("X"), {}, QStringLiteral("aXcabc")},
        {QStringLiteral("abcabc"),
         QStringLiteral("b"),
         QStringLiteral("X"),
         {.occurrenceNum = 1},
         QStringLiteral("abcaXc")},
        {QStringLiteral("abcabc"),
         QStringLiteral("b"),
         QStringLiteral("X"),
         {.flags = dw::MiscRegexFromEnd},
         QStringLiteral("abcaXc")},
        {QStringLiteral("abcabc"),
         QStringLiteral("b"),
         QStringLiteral("X"),
         {.range = MiscRegexRange{2, 4}},
         QStringLiteral("abcaXc")},
        {QStringLiteral("éaé"), QStringLiteral("a"), QStringLiteral("b"), {}, QStringLiteral("ébé")},
        {QStringLiteral("a1b"),
         QStringLiteral("\\([0-9]\\)"),
         QStringLiteral("[$1]"),
         {.flags = templated},
         QStringLiteral("a[1]b")},
        {QStringLiteral("a1b"), QStringLiteral("\\([0-9]\\)"), QStringLiteral("[$1]"), {}, QStringLiteral("a[$1]b")},
        // & whole match, $1 group, $$ and $& literal, $9 unset, $x kept, a non-ASCII digit (BMP
        // and beyond) dropped, $ at the end kept.
        {QStringLiteral("ab"),
         QStringLiteral("\\(a\\)"),
         QStringLiteral("<&|$1|$$|$&|$9|$x|$\u0663|$\U0001D7D1|$"),
         {.flags = templated},
         QStringLiteral("<a|a|$|&||$x|||$b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.pattern.toStdString() + " / " + c.replacement.toStdString());
        EXPECT_EQ(dw::stringByReplacingRegex(c.text, c.pattern, c.replacement, c.options), c.expected);
        // The in-place variant runs on a copy and must leave the same text that the returning
        // variant gives.
        QString mutableText = c.text;
        dw::replaceRegex(mutableText, c.pattern, c.replacement, c.options);
        EXPECT_EQ(mutableText, c.expected);
    }

    // Without a match the text itself comes back, not a copy.
    const QString text = QStringLiteral("abc");
    // Comparing the constData pointers shows that the implicitly shared buffer came back
    // unchanged.
    EXPECT_EQ(dw::stringByReplacingRegex(text, QStringLiteral("x"), QStringLiteral("y")).constData(), text.constData());
}

TEST(MiscRegexReplace, ReplacesEveryMatchInsideTheRange)
{
    struct Case
    {
        QString text;
        QString pattern;
        QString replacement;
        MiscRegexOptions options;
        QString expected;
    };
    // "a*" on "baaac" gives "-b-c-": an empty match before b, the run aaa, and an empty match at
    // the end. The empty match right after the run is skipped, in line with the count of 3 above.
    // Range {0, 3} reaches only the first b. {3, 3} on "éaéa" covers bytes 3-5, the second é and
    // the last a. Replacing each byte of é by x gives "xx".
    const Case cases[] = {
        {QStringLiteral("baaac"), QStringLiteral("a*"), QStringLiteral("-"), {}, QStringLiteral("-b-c-")},
        {QStringLiteral("abc"), QStringLiteral("x"), QStringLiteral("y"), {}, QStringLiteral("abc")},
        {QStringLiteral("abcabc"),
         QStringLiteral("b"),
         QStringLiteral("X"),
         {.range = MiscRegexRange{2, 4}},
         QStringLiteral("abcaXc")},
        {QStringLiteral("abcabc"),
         QStringLiteral("b"),
         QStringLiteral("X"),
         {.range = MiscRegexRange{0, 3}},
         QStringLiteral("aXcabc")},
        {QStringLiteral("a1b2"),
         QStringLiteral("\\([0-9]\\)"),
         QStringLiteral("<$1>"),
         {.flags = dw::MiscRegexTemplate},
         QStringLiteral("a<1>b<2>")},
        {QStringLiteral("éaéa"), QStringLiteral("a"), QStringLiteral("x"), {}, QStringLiteral("éxéx")},
        {QStringLiteral("éaéa"),
         QStringLiteral("a"),
         QStringLiteral("x"),
         {.range = MiscRegexRange{3, 3}},
         QStringLiteral("éaéx")},
        {QStringLiteral("é"), QStringLiteral("."), QStringLiteral("x"), {}, QStringLiteral("xx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.pattern.toStdString());
        EXPECT_EQ(dw::stringByReplacingEveryOccurrenceOfRegex(c.text, c.pattern, c.replacement, c.options), c.expected);
        QString mutableText = c.text;
        dw::replaceEveryOccurrenceOfRegex(mutableText, c.pattern, c.replacement, c.options);
        EXPECT_EQ(mutableText, c.expected);
    }
}

TEST(MiscRegexPieces, TakesTheMatchApart)
{
    // Nine keys are requested but only eight come back, because the unknown "Bogus" key gets no
    // entry.
    const QStringList keys{dw::MiscBeforePiece,      dw::MiscMiddlePiece,      dw::MiscAfterPiece,
                           dw::MiscBeforeRangePiece, dw::MiscMiddleRangePiece, dw::MiscAfterRangePiece,
                           dw::MiscSubstringsPiece,  dw::MiscSubrangesPiece,   QStringLiteral("Bogus")};
    const QString text = QStringLiteral("xé12y");

    const QVariantMap found = dw::grep(text, "\\([0-9]\\)\\([0-9]\\)", keys);
    EXPECT_EQ(found.size(), 8);
    EXPECT_EQ(found.value(dw::MiscBeforePiece).toString(), QStringLiteral("xé"));
    EXPECT_EQ(found.value(dw::MiscMiddlePiece).toString(), QStringLiteral("12"));
    EXPECT_EQ(found.value(dw::MiscAfterPiece).toString(), QStringLiteral("y"));
    // Bytes of "xé12y": x 0, é 1-2, digits 3-4, y 5, six in all. The substrings and subranges hold
    // the whole match first, then each group in order.
    EXPECT_EQ(found.value(dw::MiscBeforeRangePiece).value<MiscRegexRange>(), (MiscRegexRange{0, 3}));
    EXPECT_EQ(found.value(dw::MiscMiddleRangePiece).value<MiscRegexRange>(), (MiscRegexRange{3, 2}));
    EXPECT_EQ(found.value(dw::MiscAfterRangePiece).value<MiscRegexRange>(), (MiscRegexRange{5, 1}));
    EXPECT_EQ(found.value(dw::MiscSubstringsPiece).toStringList(),
              (QStringList{QStringLiteral("12"), QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(found.value(dw::MiscSubrangesPiece).value<QList<MiscRegexRange>>(),
              (QList<MiscRegexRange>{{3, 2}, {3, 1}, {4, 1}}));

    // Without a match the before piece is the whole text, and its range {0, 6} is the full byte
    // length. The middle and after pieces are empty texts with the not-found range, and both lists
    // are empty.
    const QVariantMap missing = dw::grep(text, "z", keys);
    EXPECT_EQ(missing.value(dw::MiscBeforePiece).toString(), text);
    EXPECT_EQ(missing.value(dw::MiscMiddlePiece).toString(), QStringLiteral(""));
    EXPECT_EQ(missing.value(dw::MiscAfterPiece).toString(), QStringLiteral(""));
    EXPECT_EQ(missing.value(dw::MiscBeforeRangePiece).value<MiscRegexRange>(), (MiscRegexRange{0, 6}));
    EXPECT_EQ(missing.value(dw::MiscMiddleRangePiece).value<MiscRegexRange>(), kNotFound);
    EXPECT_EQ(missing.value(dw::MiscAfterRangePiece).value<MiscRegexRange>(), kNotFound);
    EXPECT_TRUE(missing.value(dw::MiscSubstringsPiece).toStringList().isEmpty());
    EXPECT_TRUE(missing.value(dw::MiscSubrangesPiece).value<QList<MiscRegexRange>>().isEmpty());

    // Registers without a value inside the listed ones give an empty text and the not-found range.
    const QVariantMap gap = dw::grep(QStringLiteral("b"), QStringLiteral("\\(a\\)\\|\\(b\\)"),
                                     {dw::MiscSubstringsPiece, dw::MiscSubrangesPiece});
    // Register 0 is the b at 0. Group 1, the a alternative, took no part in the match, and group 2
    // matched at 0.
    EXPECT_EQ(gap.value(dw::MiscSubstringsPiece).toStringList(),
              (QStringList{QStringLiteral("b"), QStringLiteral(""), QStringLiteral("b")}));
    EXPECT_EQ(gap.value(dw::MiscSubrangesPiece).value<QList<MiscRegexRange>>(),
              (QList<MiscRegexRange>{{0, 1}, kNotFound, {0, 1}}));

    // Passing a single key instead of a list returns that piece alone as a QVariant. FromEnd makes
    // it the last digit.
    EXPECT_EQ(dw::grep(text, QStringLiteral("[0-9]"), dw::MiscMiddlePiece, {.flags = dw::MiscRegexFromEnd}).toString(),
              QStringLiteral("2"));
    // A match that cuts a character still gives a text.
    const QString cut =
        dw::grep(QStringLiteral("é"), QStringLiteral("."), dw::MiscMiddlePiece, {.occurrenceNum = 1}).toString();
    // Occurrence 1 of "." is the second byte of é, and the result is a non-null replacement
    // character.
    EXPECT_FALSE(cut.isNull());
    EXPECT_EQ(cut, kReplacementChar);
}

TEST(MiscRegexFailures, RaiseMiscRegexException)
{
    // With 5000 a's, "a*a" leaves one failure point per byte, more than the matcher holds, so
    // every operation below fails during the search.
    const QString run(5000, QLatin1Char('a'));
    struct Case
    {
        const char* name;
        std::function<void()> operation;
        QString reason;
    };
    // The reason shows which path failed. A plain locate reports its own message. A locate from
    // the end counts the matches first and fails with the count's message.
    const Case cases[] = {
        {"null pattern", [] { dw::numOfRegex(QStringLiteral("a"), QString()); },
         QStringLiteral("MiscNewRegexStruct(): nil regex string")},
        {"malformed pattern", [] { dw::rangeOfRegex(QStringLiteral("a"), QStringLiteral("x\\(")); },
         QStringLiteral("MiscNewRegexStruct(): Malformed regular expression 'x\\(': Badly placed parenthesis")},
        {"count", [&] { dw::numOfRegex(run, "a*a"); }, QStringLiteral("Error during regex search")},
        {"locate", [&] { dw::rangeOfRegex(run, "a*a"); }, QStringLiteral("Error while searching")},
        {"locate from the end counts first", [&] { dw::rangeOfRegex(run, "a*a", {.flags = dw::MiscRegexFromEnd}); },
         QStringLiteral("Error during regex search")},
        {"replace all",
         [&] { dw::stringByReplacingEveryOccurrenceOfRegex(run, QStringLiteral("a*a"), QStringLiteral("b")); },
         QStringLiteral("Error during regex search")},
        {"split", [&] { dw::componentsSeparatedByRegex(run, "a*a"); }, QStringLiteral("Error during regex search")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(regexExceptionReason(c.operation), c.reason);
    }

    // The in-place replace-all must throw before it writes anything, so the text still equals the
    // run afterwards.
    QString text = run;
    EXPECT_THROW(dw::replaceEveryOccurrenceOfRegex(text, QStringLiteral("a*a"), QStringLiteral("b")),
                 dw::NamedException);
    EXPECT_EQ(text, run);

    // The range {2, 2} ends at byte 4 in a three-byte text. That is reported as
    // dw::InternalInconsistency, not as a regex error.
    EXPECT_THROW(dw::numOfRegex(QStringLiteral("abc"), QStringLiteral("b"), {.range = MiscRegexRange{2, 2}}),
                 dw::InternalInconsistency);
}

TEST(MiscRegexValidity, CompilesAndRunsOnAProbe)
{
    struct Case
    {
        QString pattern;
        bool valid;
    };
    // A pattern counts as valid only if it compiles and a probe search finishes. A null QString is
    // invalid, while an empty pattern is valid.
    const Case cases[] = {
        {QStringLiteral(""), true},
        {QStringLiteral("a*"), true},
        {QStringLiteral("\\(a*\\)*"), true},
        {QStringLiteral("\\(a"), false},
        {QString(), false},
        // Each empty first alternative leaves a failure point behind: the probe runs out of them.
        {QStringLiteral("\\(\\|a\\)").repeated(5000), false},
    };
    for (const Case& c : cases) {
        // Only the first 20 characters go into the trace, because the last pattern is thousands of
        // characters long.
        SCOPED_TRACE(c.pattern.left(20).toStdString());
        EXPECT_EQ(dw::isValidRegex(c.pattern), c.valid);
    }
}

TEST(MiscRegexStruct, CompiledPatternServesManyCalls)
{
    // With MiscRegexFastmap the compiled struct carries a first-byte map. The assertion checks the
    // map first, and then the one struct is passed by reference to several helpers.
    const auto digits = dw::MiscNewRegexStruct(QStringLiteral("[0-9]+"), dw::MiscRegexFastmap);
    ASSERT_TRUE(digits->fastmap_valid);
    const QString text = QStringLiteral("é1 22 333");
    EXPECT_EQ(dw::numOfRegex(text, *digits), 3);
    // é takes bytes 0-1, so the digit runs sit at 2, 4-5 and 7-9, and the last one is {7, 3}.
    EXPECT_EQ(dw::rangeOfRegex(text, *digits, {.flags = dw::MiscRegexFromEnd}), (MiscRegexRange{7, 3}));
    EXPECT_EQ(dw::stringByReplacingEveryOccurrenceOfRegex(text, *digits, QStringLiteral("#")),
              QStringLiteral("é# # #"));
    // The text ends with a match, so the last component is empty.
    EXPECT_EQ(dw::componentsSeparatedByRegex(text, *digits),
              (QStringList{QStringLiteral("é"), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("")}));

    // Caselessness is fixed when the struct is compiled, and the matched texts keep the case they
    // have in the subject.
    const auto caseless = dw::MiscNewRegexStruct(QStringLiteral("ab"), dw::MiscRegexCaseless);
    EXPECT_EQ(dw::stringsMatchedByRegex(QStringLiteral("xABxAb"), *caseless),
              (QStringList{QStringLiteral("AB"), QStringLiteral("Ab")}));
}

} // namespace
