/*
 * Checks the converter that turns styled text runs into old-style presentation HTML, along with
 * its helpers for escaping plain text, naming font faces and writing colours. Two local helpers
 * build the input: attributes fills a TextAttributes with black, left-aligned, non-underlined
 * defaults, and runs appends each string with its attributes. The tests are tables of exact
 * expected strings. Each row is named through SCOPED_TRACE, so a failure shows which case broke.
 */
#include "description/QMAttributedStringToHTMLConverter.h"

#include "model/QMDescriptionHTMLConverter.h"

#include <gtest/gtest.h>

namespace {

using dw::RgbaColor;
using dw::StyledText;
using dw::TextAlignment;
using dw::TextAttributes;
using dw::TextFont;

// Each optional argument defaults to what a plain run needs; color may be std::nullopt for a run
// with no foreground colour.
TextAttributes attributes(const QString& family, double size, bool bold = false, bool italic = false,
                          std::optional<RgbaColor> color = RgbaColor{0, 0, 0, 1},
                          TextAlignment alignment = TextAlignment::Left, int underline = dw::kLineStyleNone)
{
    TextAttributes result;
    result.font = TextFont{family, size, bold, italic};
    result.foregroundColor = color;
    result.alignment = alignment;
    result.underlineStyle = underline;
    return result;
}

// Runs are appended in the order given, so the expected HTML reads the pairs left to right.
StyledText runs(std::initializer_list<std::pair<QString, TextAttributes>> parts)
{
    StyledText text;
    for (const auto& [string, style] : parts)
        text.append(string, style);
    return text;
}

} // namespace

TEST(AttributedStringToHTML, StyledRunsGiveThePresentationTags)
{
    const TextAttributes plain = attributes(QStringLiteral("Helvetica"), 12);
    const TextAttributes bold = attributes(QStringLiteral("Helvetica"), 12, true);
    // One case: a name for the trace, the input text and the exact HTML expected from it.
    struct Row
    {
        const char* name;
        StyledText text;
        const char* html;
    };
    // The rows pin point sizes to HTML font sizes: 12 gives size 3, 14 gives 5 and 9 gives 0. Bold
    // becomes <b> inside the open font tag. A new size or alignment closes the font or division
    // and opens another. A run with no attributes still gets the Helvetica 12 face, with its line
    // feed written as <br>.
    const Row rows[] = {
        {"one plain run", runs({{QStringLiteral("abc"), plain}}),
         "<div align=\"left\"><font size=\"3\" face=\"Helvetica\">abc</font></div>"},
        {"bold word inside plain text",
         runs({{QStringLiteral("a "), plain}, {QStringLiteral("big"), bold}, {QStringLiteral(" deal"), plain}}),
         "<div align=\"left\"><font size=\"3\" face=\"Helvetica\">a <b>big</b> deal</font></div>"},
        {"size change reopens the font",
         runs({{QStringLiteral("a"), plain}, {QStringLiteral("b"), attributes(QStringLiteral("Helvetica"), 14)}}),
         "<div align=\"left\"><font size=\"3\" face=\"Helvetica\">a</font><font size=\"5\" face=\"Helvetica\">b"
         "</font></div>"},
        {"family without web-safe list has no face",
         runs({{QStringLiteral("x"), attributes(QStringLiteral("Optima"), 9)}}),
         "<div align=\"left\"><font size=\"0\">x</font></div>"},
        {"red text, centred, italic and underlined",
         runs({{QStringLiteral("x"), attributes(QStringLiteral("Georgia"), 12, false, true, RgbaColor{1, 0, 0, 1},
                                                TextAlignment::Center, dw::kLineStyleSingle)}}),
         "<i><div align=\"center\"><font size=\"3\" face=\"Georgia\" color=\"#ff0000\"><u>x</font></u></i></div>"},
        {"alignment change closes the division",
         runs({{QStringLiteral("a"), plain},
               {QStringLiteral("b"), attributes(QStringLiteral("Helvetica"), 12, false, false, RgbaColor{0, 0, 0, 1},
                                                TextAlignment::Right)}}),
         "<div align=\"left\"><font size=\"3\" face=\"Helvetica\">a</font></div><div align=\"right\"><font size=\"3\" "
         "face=\"Helvetica\">b</font></div>"},
        {"text without attributes keeps its text",
         runs({{QStringLiteral("styled "), bold}, {QStringLiteral("plain\nrest"), {}}}),
         "<b><div align=\"left\"><font size=\"3\" face=\"Helvetica\">styled </b></font></div><div "
         "align=\"left\"><font size=\"3\" face=\"Helvetica\">plain<br>rest</font></div>"},
        {"only unstyled text", StyledText(QStringLiteral("just text")),
         "<div align=\"left\"><font size=\"3\" face=\"Helvetica\">just text</font></div>"},
        {"empty text", StyledText(), ""},
    };
    for (const Row& row : rows) {
        // Labels any failure in this iteration with the row's name.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QMAttributedStringToHTMLConverter::convert(row.text), QString::fromUtf8(row.html));
    }
}

TEST(AttributedStringToHTML, PlainTextFacesAndColours)
{
    // A character beyond the 16-bit plane is one reference, not one per half of its pair; a half
    // pair alone is no character.
    const struct
    {
        const char* name;
        QString text;
        const char* html;
    } rows[] = {
        {"accents, markup, a line feed and an emoji", QStringLiteral("caf\u00e9 <b>&\n\U0001F600"),
         "caf&#233; <b>&<br>&#128512;"},
        {"two emoji in a row", QStringLiteral("\U0001F4F7\U0001F9F3."), "&#128247;&#129523;."},
        {"a high half alone", QString(QChar(0xD83D)) + u'x', "&#65533;x"},
        {"a low half alone", QString(QChar(0xDE00)), "&#65533;"},
    };
    // Worked through: é becomes &#233; and the emoji becomes the single reference &#128512;. The
    // <b> and & pass through unchanged, and the line feed becomes <br>. Each lone surrogate half
    // becomes &#65533;, the Unicode replacement character.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QMAttributedStringToHTMLConverter::htmlStringForString(row.text), QString::fromUtf8(row.html));
    }
    // A null string gives a result equal to the empty string.
    EXPECT_EQ(QMAttributedStringToHTMLConverter::htmlStringForString(QString()), QStringLiteral(""));

    // Quotes around the family name are stripped before the lookup. A name may map to a
    // comma-separated list of faces or to itself, and an unlisted name such as "helvetica" gives a
    // null string.
    EXPECT_EQ(QMAttributedStringToHTMLConverter::htmlFaceStringForFontFamilyWithName(QStringLiteral("'Times'")),
              QStringLiteral("Times,Times New Roman"));
    EXPECT_EQ(QMAttributedStringToHTMLConverter::htmlFaceStringForFontFamilyWithName(QStringLiteral("Tahoma")),
              QStringLiteral("Geneva,Tahoma,MS Sans Serif"));
    EXPECT_EQ(QMAttributedStringToHTMLConverter::htmlFaceStringForFontFamilyWithName(QStringLiteral("Verdana")),
              QStringLiteral("Verdana"));
    EXPECT_TRUE(
        QMAttributedStringToHTMLConverter::htmlFaceStringForFontFamilyWithName(QStringLiteral("helvetica")).isNull());

    // Channels are written as two hex digits each, red then green then blue; the alpha value does
    // not appear.
    EXPECT_EQ(QMAttributedStringToHTMLConverter::stringForColor(RgbaColor{1, 0.5, 0, 1}), QStringLiteral("#ff8000"));
    // 0.5 * 255 = 127.5 rounds to the even 128; 2.5 / 255 * 255 rounds to 2.
    EXPECT_EQ(QMAttributedStringToHTMLConverter::stringForColor(RgbaColor{2.5 / 255, 0, 0, 1}),
              QStringLiteral("#020000"));
    // The second argument scales each channel here: 0.25 × 2.0 = 0.5, and 0.5 × 255 = 127.5 rounds
    // to 128, hex 80.
    EXPECT_EQ(QMAttributedStringToHTMLConverter::stringForColor(RgbaColor{0.25, 0.25, 0.25, 1}, 2.0),
              QStringLiteral("#808080"));
    // No colour gives a null string, while blackColorString gives a real value.
    EXPECT_TRUE(QMAttributedStringToHTMLConverter::stringForColor(std::nullopt).isNull());
    EXPECT_EQ(QMAttributedStringToHTMLConverter::blackColorString(), QStringLiteral("#000000"));
}
