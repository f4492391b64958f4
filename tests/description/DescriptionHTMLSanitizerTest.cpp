#include "description/QMDescriptionHTMLSanitizer.h"
#include "description/QMDescriptionHTMLSanitizerForTesting.h"
#include "model/QMItemDescriptionSource.h"

#include "tests/support/HostileDescriptions.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/WordProcessorClipboard.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* name;
    QString input;
    QString expected;
};

// The sanitizer writes its own markup; written again it stays the same, so a description that
// went through it once never changes by going through it again (the editor stores what it wrote).
void expectSanitized(const Case& row, QMDescriptionHTMLSanitizer::Pictures pictures)
{
    SCOPED_TRACE(row.name);
    const QString once = QMDescriptionHTMLSanitizer::sanitizedHTML(row.input, pictures);
    EXPECT_EQ(once.toStdString(), row.expected.toStdString());
    EXPECT_EQ(QMDescriptionHTMLSanitizer::sanitizedHTML(once, pictures).toStdString(), once.toStdString())
        << "written again it changes";
}

} // namespace

TEST(DescriptionHTMLSanitizer, KeepsWhatASellerTyped)
{
    const Case cases[] = {
        {"text formatting",
         QStringLiteral("<b>Bold</b> &amp; <font face=\"Arial\" size=\"4\" color=\"#336\">text</font>"
                        "<br><i>i</i><u>u</u><s>s</s><strike>t</strike><sub>2</sub>"),
         QStringLiteral("<b>Bold</b> &amp; <font face=\"Arial\" size=\"4\" color=\"#336\">text</font>"
                        "<br><i>i</i><u>u</u><s>s</s><strike>t</strike><sub>2</sub>")},
        {"escaped markup is text", QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;"),
         QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")},
        {"characters and references", QStringLiteral("<p>&nbsp;caf&eacute; &#8364;5 &apos;q&apos; \"x\" &lt;b&gt;</p>"),
         QStringLiteral("<p>&nbsp;café €5 'q' \"x\" &lt;b&gt;</p>")},
        {"web links and their targets",
         QStringLiteral("<a href=\"https://shop.example/?a=1&amp;b=2\" target=\"_blank\">shop</a> "
                        "<a href=\"mailto:me@shop.example\">mail</a> <a href=\"#top\" name=\"top\">top</a> "
                        "<a href=\"other.html\">relative</a>"),
         QStringLiteral("<a href=\"https://shop.example/?a=1&amp;b=2\" target=\"_blank\">shop</a> "
                        "<a href=\"mailto:me@shop.example\">mail</a> <a href=\"#top\" name=\"top\">top</a> "
                        "<a href=\"other.html\">relative</a>")},
        {"pictures from the web and the preview's local copies",
         QStringLiteral("<img src=\"http://pics.example/a.jpg\" alt=\"A\" width=\"200\" border=\"0\">"
                        "<img src=\"file:///tmp/qv/a.jpg\">"),
         QStringLiteral("<img src=\"http://pics.example/a.jpg\" alt=\"A\" width=\"200\" border=\"0\">"
                        "<img src=\"file:///tmp/qv/a.jpg\">")},
        {"lists, with the items' end tags written",
         QStringLiteral(
             "<ul style=\"margin: 0 0 0 17px; padding: 0;\"><li>one<li>two</ul><ol start=\"3\"><li>three</ol>"),
         QStringLiteral("<ul style=\"margin: 0 0 0 17px; padding: 0;\"><li>one</li><li>two</li></ul>"
                        "<ol start=\"3\"><li>three</li></ol>")},
        {"tables, with the body a browser gives them",
         QStringLiteral("<table cellpadding=\"4\" width=\"100%\"><tr><td colspan=\"2\" valign=\"top\" "
                        "bgcolor=\"#eee\">cell</td></tr></table>"),
         QStringLiteral("<table cellpadding=\"4\" width=\"100%\"><tbody><tr><td colspan=\"2\" valign=\"top\" "
                        "bgcolor=\"#eee\">cell</td></tr></tbody></table>")},
        {"a design's style sheet, ids and classes",
         QStringLiteral("<style type=\"text/css\">.qv a > b { color: #333; background: url(http://p.example/b.png) }"
                        "</style><div id=\"qm_htmlediting_title_design\" class=\"qv\">T</div>"),
         QStringLiteral("<style type=\"text/css\">.qv a > b { color: #333; background: url(http://p.example/b.png) }"
                        "</style><div id=\"qm_htmlediting_title_design\" class=\"qv\">T</div>")},
        {"inline styles", QStringLiteral("<span style=\"font-size: 18px; line-height: 150%\">big</span>"),
         QStringLiteral("<span style=\"font-size: 18px; line-height: 150%\">big</span>")},
        {"old markup of listings",
         QStringLiteral("<center><marquee behavior=\"scroll\">sale</marquee></center>"
                        "<h1 align=\"center\"><u>Title</u></h1><hr size=\"2\">"),
         QStringLiteral("<center><marquee behavior=\"scroll\">sale</marquee></center>"
                        "<h1 align=\"center\"><u>Title</u></h1><hr size=\"2\">")},
        {"unknown elements give way to their content", QStringLiteral("<x-box a=\"1\">inside</x-box><blink>b</blink>"),
         QStringLiteral("inside<blink>b</blink>")},
        {"the page's own commands stay links",
         QStringLiteral("<a href=\"qminternal:/webviewRemoveSubtitleAction_\">remove</a>"),
         QStringLiteral("<a href=\"qminternal:/webviewRemoveSubtitleAction_\">remove</a>")},
        {"text only", QStringLiteral("Works well. 3 < 4"), QStringLiteral("Works well. 3 &lt; 4")},
    };
    for (const Case& row : cases)
        expectSanitized(row, QMDescriptionHTMLSanitizer::Pictures::Keep);
}

TEST(DescriptionHTMLSanitizer, NothingThatRunsOrLoadsAFrameSurvives)
{
    for (const dw::test::HostileDescription& vector : dw::test::hostileDescriptions()) {
        expectSanitized({vector.name, vector.html, vector.sanitized}, QMDescriptionHTMLSanitizer::Pictures::Keep);
        // Whatever else the row shows, none of these is left in markup a browser reads as such.
        const QString result = QMDescriptionHTMLSanitizer::sanitizedHTML(vector.html);
        for (const char* forbidden :
             {"<script", "<iframe", "<frame", "<object", "<embed", "<svg", "<math", "<meta", "<base", "<noscript",
              "<animate", "<set", "srcdoc", "javascript:", "vbscript:", "data:", " on"})
            EXPECT_FALSE(result.contains(QLatin1String(forbidden), Qt::CaseInsensitive))
                << vector.name << ": " << forbidden << " in " << result.toStdString();
    }
}

TEST(DescriptionHTMLSanitizer, PastedMarkupLosesItsPictures)
{
    expectSanitized({"pictures go, text and formatting stay",
                     QStringLiteral("<p><b>Bold</b><img src=\"https://pics.example/a.jpg\"> text</p>"),
                     QStringLiteral("<p><b>Bold</b> text</p>")},
                    QMDescriptionHTMLSanitizer::Pictures::Drop);
}

// A word processor's copy pastes as its text and inline formatting: its style sheet (whose rules for
// every p, div and h1 would restyle the seller's earlier text and the design), its classes and ids
// and its private declarations stay behind, and the answer pasted again is the same.
TEST(DescriptionHTMLSanitizer, AWordProcessorsPasteKeepsNoStyleSheetClassOrPrivateStyle)
{
    const QString pasted = QMDescriptionHTMLSanitizer::sanitizedDescription(dw::test::wordProcessorClipboardHTML(),
                                                                            QMDescriptionHTMLSanitizer::Pictures::Drop);
    for (const char* kept : {"<b><span style=\"font-size:14.0pt;color:#1F3864\">Solid brass lamp</span></b>",
                             "<i>Rewired in 2024</i>", "with a new switch."})
        EXPECT_TRUE(pasted.contains(QLatin1String(kept))) << kept << " in " << pasted.toStdString();
    for (const char* gone : dw::test::kWordProcessorLeftovers)
        EXPECT_FALSE(pasted.contains(QLatin1String(gone), Qt::CaseInsensitive))
            << gone << " in " << pasted.toStdString();
    QMDescriptionHTMLSanitizerForTesting::forgetRememberedDescriptions();
    EXPECT_EQ(QMDescriptionHTMLSanitizer::sanitizedDescription(pasted, QMDescriptionHTMLSanitizer::Pictures::Drop),
              pasted);

    // A description stored or laid into a design keeps its own sheets and classes: only a paste
    // loses them.
    const QString stored = QMDescriptionHTMLSanitizer::sanitizedDescription(dw::test::wordProcessorClipboardHTML());
    EXPECT_TRUE(stored.contains(QLatin1String("<style"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QLatin1String("class=\"MsoNormal\""))) << stored.toStdString();
}

// The seller's own text is held to what eBay takes: it loads nothing of its own and names none of
// the page's editing places or commands. A design (the whole page) may still use them.
TEST(DescriptionHTMLSanitizer, DescriptionLoadsNothingAndNamesNoPlaceOfThePage)
{
    const Case cases[] = {
        {"style sheet imports, remote fonts and pictures in styles",
         QStringLiteral("<style>@import url(http://x.example/a.css); @import 'b.css'; p { color: red; "
                        "background: url(https://t.example/p.png) } @font-face { font-family: F; src: "
                        "url(http://x.example/f.woff) }</style><p style=\"color: blue; background-image: "
                        "url(&quot;http://t.example/q.png&quot;)\">x</p>"),
         QStringLiteral(
             "<style> p { color: red;} @font-face { font-family: F;}</style><p style=\"color: blue;\">x</p>")},
        {"style sheet links", QStringLiteral("<link rel=\"stylesheet\" href=\"http://x.example/a.css\">text"),
         QStringLiteral("text")},
        {"local file addresses",
         QStringLiteral("<img src=\"file:///home/ann/a.jpg\" alt=\"a\"><table background=\"file:///etc/b.png\">"
                        "<tr><td style=\"background: url(file:///c.png)\">c</td></tr></table>"),
         QStringLiteral("<img alt=\"a\"><table><tbody><tr><td>c</td></tr></tbody></table>")},
        {"the editor's ids and the page's commands",
         QStringLiteral("<div id=\"qm_htmlediting_description_identifier\"><span id=\"QM_HTMLEDITING_title_design\">"
                        "t</span><a id=\"own\" href=\"qminternal:/webviewRemoveSubtitleAction_\">x</a></div>"),
         QStringLiteral("<div><span>t</span><a id=\"own\">x</a></div>")},
        {"the page's own attributes",
         QStringLiteral("<img src=\"https://pics.example/a.jpg\" data-qv-address=\"file:///tmp/a.svg#1-0\" "
                        "data-size=\"2\">"),
         QStringLiteral("<img src=\"https://pics.example/a.jpg\" data-size=\"2\">")},
        {"a page command's words outside an address are text",
         QStringLiteral("<i style=qminternal:<i><a href=\"qminternal:/x\" title=\"qminternal:/x\">y</a>"),
         QStringLiteral("<i style=\"qminternal:&lt;i\"><a title=\"qminternal:/x\">y</a></i>")},
        {"remote pictures and links stay",
         QStringLiteral("<a href=\"https://shop.example/\"><img src=\"https://pics.example/a.jpg\"></a>"),
         QStringLiteral("<a href=\"https://shop.example/\"><img src=\"https://pics.example/a.jpg\"></a>")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString once = QMDescriptionHTMLSanitizer::sanitizedDescription(row.input);
        EXPECT_EQ(once.toStdString(), row.expected.toStdString());
        EXPECT_EQ(QMDescriptionHTMLSanitizer::sanitizedDescription(once).toStdString(), once.toStdString());
    }
    // What is sent to eBay keeps a design's sheets but no local address; the preview keeps its copies.
    const QString page =
        QStringLiteral("<link rel=\"stylesheet\" href=\"https://d.example/a.css\">"
                       "<img src=\"file:///tmp/qv/a.jpg\"><div style=\"background: url(file:///a.png)\">"
                       "x</div>");
    EXPECT_EQ(QMDescriptionHTMLSanitizer::sanitizedHTML(page, QMDescriptionHTMLSanitizer::Pictures::Keep,
                                                        QMDescriptionHTMLSanitizer::Destination::EBay),
              QStringLiteral("<link rel=\"stylesheet\" href=\"https://d.example/a.css\"><img><div>x</div>"));
    EXPECT_EQ(QMDescriptionHTMLSanitizer::sanitizedHTML(page), page);
}

// A tag name is read to its end as a browser reads it: a control character or a letter that only
// Unicode folds onto ours makes another, unknown element, never one of ours.
TEST(DescriptionHTMLSanitizer, ElementsAreMatchedByTheirWholeName)
{
    const Case cases[] = {
        {"vertical tab", QStringLiteral("<p\u000b>a<p\u000b>b"), QStringLiteral("ab")},
        {"other control characters", QStringLiteral("<b\u0001>a</b\u0001><i\u007f>b</i>"), QStringLiteral("ab")},
        {"a null character", QString(QStringLiteral("<u") + QChar(0) + QStringLiteral(">c</u>")), QStringLiteral("c")},
        {"Unicode folding", QStringLiteral("<b\u212A>k</b\u212A><table bac\u212Aground=\"a.png\"></table>"),
         QStringLiteral("k<table></table>")},
        {"the blanks a browser knows", QStringLiteral("<b\tclass=\"x\"\n>a</b\f><i\r>b</i>"),
         QStringLiteral("<b class=\"x\">a</b><i>b</i>")},
    };
    for (const Case& row : cases)
        expectSanitized(row, QMDescriptionHTMLSanitizer::Pictures::Keep);
}

// The parser compares each attribute with the earlier ones of its element and walks its open
// elements for many tags; the sanitizer bounds both, and keeps the text.
TEST(DescriptionHTMLSanitizer, BoundsWhatItGivesTheParser)
{
    QString attributes = QStringLiteral("<span");
    for (int index = 0; index < 5000; ++index)
        attributes += QStringLiteral(" data-n%1=\"v\"").arg(index);
    attributes += QStringLiteral(" class=\"late\">text</span>");
    const QString fewer = QMDescriptionHTMLSanitizer::sanitizedHTML(attributes);
    EXPECT_TRUE(fewer.startsWith(QStringLiteral("<span data-n0=\"v\" data-n1=\"v\"")));
    EXPECT_EQ(fewer.count(QStringLiteral("=\"")), QMDescriptionHTMLSanitizer::kMaximumAttributes);
    EXPECT_TRUE(fewer.endsWith(QStringLiteral(" data-n31=\"v\">text</span>")));

    QString deep;
    for (int index = 0; index < 20000; ++index)
        deep += QStringLiteral("<div><b>%1").arg(index % 10);
    const QString flatter = QMDescriptionHTMLSanitizer::sanitizedHTML(deep);
    EXPECT_LE(flatter.count(QStringLiteral("<div>")) + flatter.count(QStringLiteral("<b>")),
              QMDescriptionHTMLSanitizer::kMaximumDepth);
    QString text = flatter;
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    EXPECT_EQ(text.size(), 20000) << "unwrapped, not dropped";
    EXPECT_EQ(QMDescriptionHTMLSanitizer::sanitizedHTML(flatter), flatter);

    // An end tag ends what it opened, also beyond the bound; its attributes are nothing to a browser.
    QString closed;
    for (int index = 0; index < 300; ++index)
        closed += QStringLiteral("<div>");
    closed += QStringLiteral("in");
    for (int index = 0; index < 300; ++index)
        closed += QStringLiteral("</div a=1 b=2>");
    closed += QStringLiteral("<p>after</p>");
    EXPECT_TRUE(QMDescriptionHTMLSanitizer::sanitizedHTML(closed).endsWith(
        QStringLiteral("in") + QString(QStringLiteral("</div>")).repeated(QMDescriptionHTMLSanitizer::kMaximumDepth) +
        QStringLiteral("<p>after</p>")));
}

// What a browser moves out of a table while it reads the table's parts (text and elements among
// its rows: foster parenting) is written before the table, where a browser puts it, so that the
// page reads back as written and a second pass writes the same page.
TEST(DescriptionHTMLSanitizer, WhatABrowserMovesOutOfATableIsWrittenBeforeIt)
{
    const Case cases[] = {
        {"misnested formatting around a table", QStringLiteral("<i><table><b><i><u><i<><v><div></b></i>"),
         QStringLiteral("<i><b><i><u></u></i></b><u></u></i><u><div><i><b></b></i></div></u><i></i><table></table>")},
        {"text among the rows", QStringLiteral("<table><tr><td>a</td></tr>x<tr><td>b</td></tr></table>"),
         QStringLiteral("x<table><tbody><tr><td>a</td></tr><tr><td>b</td></tr></tbody></table>")},
    };
    for (const Case& row : cases)
        expectSanitized(row, QMDescriptionHTMLSanitizer::Pictures::Keep);
}

// The seller's text is never cut, however far beyond eBay's bound it runs: the listing's check
// refuses such a page with its length, and the document keeps every character. What the sanitizer
// writes of it (references for "<", end tags, formatting a browser opens again in every paragraph)
// goes through again unchanged, so a stored description never changes at its next pass.
TEST(DescriptionHTMLSanitizer, ADescriptionBeyondEBaysBoundIsWrittenWhole)
{
    constexpr qsizetype bound = QMItemDescriptionSource::kMaximumEBayDescriptionLength;
    const QString emoji = QStringLiteral("\U0001F600");
    const QString paragraphs = [] {
        QString text;
        for (int index = 0; text.size() <= bound + 160000; ++index)
            text += QStringLiteral("<p>Paragraph %1 of the seller's text.</p>").arg(index);
        return text;
    }();
    const struct
    {
        const char* name;
        QString input;
        QString visible; // its text as a buyer reads it
    } rows[] = {
        {"paragraphs, already in the sanitizer's form", paragraphs, QString()},
        {"less-than signs, each a reference", QString(bound, u'<'), QString(bound, u'<')},
        {"end tags after the bound", QStringLiteral("<b>").repeated(200) + QString(bound, u'x') + emoji,
         QString(bound, u'x') + emoji},
        {"formatting opened again in every division",
         QStringLiteral("<div align=center><font size=3 color=red>Ships <u>soon</font></div>").repeated(9000),
         QStringLiteral("Ships soon").repeated(9000)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QMDescriptionHTMLSanitizerForTesting::forgetRememberedDescriptions();
        const QString once = QMDescriptionHTMLSanitizer::sanitizedDescription(row.input);
        if (row.visible.isNull()) {
            EXPECT_EQ(once, row.input) << "a description in the sanitizer's own form keeps every character";
        } else {
            QString text = once;
            text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
            text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
            EXPECT_EQ(text, row.visible) << "nothing cut";
        }
        QMDescriptionHTMLSanitizerForTesting::forgetRememberedDescriptions();
        EXPECT_EQ(QMDescriptionHTMLSanitizer::sanitizedDescription(once), once) << "written again it changes";
    }
}

// Every input with which the sanitizer's fuzz target ever failed (tests/data/description/
// sanitizer, in the target's own form: a byte of switches, then the text) passes its checks.
TEST(DescriptionHTMLSanitizer, WhatTheFuzzerFoundStaysMended)
{
    const QDir folder(dw::test::fixturePath(QStringLiteral("description/sanitizer")));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << folder.path().toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray data = dw::test::fixture(QStringLiteral("description/sanitizer/") + name);
        ASSERT_FALSE(data.isEmpty());
        const auto switches = quint8(data.at(0));
        const QByteArray text = data.mid(1);
        const QString input = (switches & 4) ? QString::fromLatin1(text) : QString::fromUtf8(text);
        const auto pass = [switches](const QString& html) {
            using Sanitizer = QMDescriptionHTMLSanitizer;
            switch (switches & 3) {
            case 0:
                return Sanitizer::sanitizedDescription(html);
            case 1:
                return Sanitizer::sanitizedHTML(html);
            case 2:
                return Sanitizer::sanitizedHTML(html, Sanitizer::Pictures::Keep, Sanitizer::Destination::EBay);
            default:
                return Sanitizer::sanitizedDescription(html, Sanitizer::Pictures::Drop);
            }
        };
        const QString once = pass(input);
        QMDescriptionHTMLSanitizerForTesting::forgetRememberedDescriptions();
        EXPECT_EQ(pass(once), once) << "written again it changes";
    }
}
