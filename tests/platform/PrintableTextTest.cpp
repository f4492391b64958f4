// What reaches a terminal is shown, never obeyed: every C0 control but line feed and tab, DEL and
// every C1 control (the 8-bit CSI U+009B among them) is escaped, in a line or in JSON; so is every
// control of the writing direction, which would show a name reversed.
#include "platform/core/PrintableText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(PrintableText, EscapesC0DelC1AndDirectionControls)
{
    const QString text = QStringLiteral("a\u001b[2J\u009b1m\u0085\u007f\u0000z\tline\n\u00a0é"
                                        "\u202egnp\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069\u200e\u200f\u061c"
                                        "\u2065\u200d");
    const QString directions =
        QStringLiteral(R"(\u202egnp\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069\u200e\u200f\u061c)");
    EXPECT_EQ(dw::printableText(text, dw::PrintableEscape::Hex),
              QStringLiteral("a\\x1b[2J\\x9b1m\\x85\\x7f\\x00z\tline\n\u00a0é") + directions +
                  QStringLiteral("\u2065\u200d"));
    const QString json = QStringLiteral(R"(["a\u001b[2J\u009b1m\u0085\u007f\u0000z\tline\n)") +
                         QStringLiteral("\u00a0é") + directions + QStringLiteral("\u2065\u200d\"]");
    EXPECT_EQ(dw::printableText(QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)),
                                dw::PrintableEscape::Json),
              json);
    EXPECT_EQ(QJsonDocument::fromJson(json.toUtf8()).array().at(0).toString(), text) << "reads back as it was";
}

// A value for a line escapes what the filter escapes, and the line feed and tab that a text of
// several lines keeps: a name never starts a line of its own.
TEST(PrintableText, AValueKeepsToItsLine)
{
    const QString name = QStringLiteral("lamp\nqv-listing: forged\tline\u202e\u001b");
    EXPECT_EQ(dw::printableValue(name), QStringLiteral("lamp\\x0aqv-listing: forged\\x09line\\u202e\\x1b"));
    EXPECT_EQ(dw::printableValue(name, dw::PrintableEscape::Json),
              QStringLiteral("lamp\\u000aqv-listing: forged\\u0009line\\u202e\\u001b"));
    EXPECT_EQ(dw::printableText(name, dw::PrintableEscape::Hex),
              QStringLiteral("lamp\nqv-listing: forged\tline\\u202e\\x1b"));
}
