// What reaches a terminal is shown, never obeyed: every C0 control but line feed and tab, DEL and
// every C1 control (the 8-bit CSI U+009B among them) is escaped, in a line or in JSON.
#include "platform/core/PrintableText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(PrintableText, EscapesC0DelAndC1Controls)
{
    const QString text = QStringLiteral("a\u001b[2J\u009b1m\u0085\u007f\u0000z\tline\n\u00a0é");
    EXPECT_EQ(dw::printableText(text, dw::PrintableEscape::Hex),
              QStringLiteral("a\\x1b[2J\\x9b1m\\x85\\x7f\\x00z\tline\n\u00a0é"));
    const QString json =
        QStringLiteral(R"(["a\u001b[2J\u009b1m\u0085\u007f\u0000z\tline\n)") + QStringLiteral("\u00a0é\"]");
    EXPECT_EQ(dw::printableText(QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)),
                                dw::PrintableEscape::Json),
              json);
    EXPECT_EQ(QJsonDocument::fromJson(json.toUtf8()).array().at(0).toString(), text) << "reads back as it was";
}
