// Each place in markup ends at its own characters: text between tags at "<" (and "&" starts a
// reference), an attribute at its quote, either one, XML at the five entities' characters.
#include "platform/core/MarkupEscapes.h"

#include <gtest/gtest.h>

TEST(MarkupEscapes, EachPlaceEscapesWhatEndsIt)
{
    const QString text = QStringLiteral("Tom's \"best\" <b>lamp</b> & co\u00a0ltd");
    const struct
    {
        const char* name;
        QString (*escape)(const QString&);
        QString expected;
    } rows[] = {
        {"HTML text", &dw::escapedHTMLText, QStringLiteral("Tom's \"best\" &lt;b&gt;lamp&lt;/b&gt; &amp; co&nbsp;ltd")},
        {"HTML attribute", &dw::escapedHTMLAttribute,
         QStringLiteral("Tom&#39;s &quot;best&quot; &lt;b&gt;lamp&lt;/b&gt; &amp; co&nbsp;ltd")},
        {"XML", &dw::escapedXML,
         QStringLiteral("Tom&apos;s &quot;best&quot; &lt;b&gt;lamp&lt;/b&gt; &amp; co\u00a0ltd")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.escape(text), row.expected);
        EXPECT_EQ(row.escape(QStringLiteral("plain text")), QStringLiteral("plain text"));
        EXPECT_EQ(row.escape(QStringLiteral("&amp;")), QStringLiteral("&amp;amp;")) << "escaped once more";
    }
}
