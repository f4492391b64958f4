/*
 * Escapes terminal and writing-direction controls in text before it reaches a stream. One helper
 * scans the text and rewrites each control it finds. printableText keeps line feed and tab, while
 * printableValue escapes them too. printLine and printText write the result as UTF-8 and flush.
 * printOutput passes bytes through unchanged unless the stream is a terminal.
 */
#include "platform/core/PrintableText.h"

#include <algorithm>
#include <unistd.h>

namespace dw {

namespace {

// The characters that change the direction text is shown in: embeddings and overrides, isolates,
// and the marks. A name holding them can show as another.
bool isBidiControl(char16_t c)
{
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f || c == 0x061c;
}

QString escaped(const QString& text, PrintableEscape escape, bool keepLineBreaks)
{
    const auto isControl = [keepLineBreaks](char16_t c) {
        return (c < 0x20 && !(keepLineBreaks && (c == u'\n' || c == u'\t'))) || (c >= 0x7f && c <= 0x9f) ||
               isBidiControl(c);
    };
    // Text with no control comes back as it is, so the common case builds no new string.
    if (std::none_of(text.cbegin(), text.cend(), [&](QChar c) { return isControl(c.unicode()); }))
        return text;
    QString shown;
    // Sixteen spare characters cover a few escapes, since each one grows a character to four or
    // six.
    shown.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!isControl(c.unicode()))
            shown += c;
        else if (escape == PrintableEscape::Json || c.unicode() > 0xff)
            shown += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
    }
    return shown;
}

} // namespace

QString printableText(const QString& text, PrintableEscape escape)
{
    return escaped(text, escape, true);
}

QString printableValue(const QString& value, PrintableEscape escape)
{
    return escaped(value, escape, false);
}

bool printLine(std::FILE* stream, const QString& line, PrintableEscape escape)
{
    // The line feed is added after escaping, so it is the only unescaped one the line holds.
    const QByteArray bytes = (printableValue(line, escape) + u'\n').toUtf8();
    // True only when every byte was written and the flush succeeded.
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()) &&
           std::fflush(stream) == 0;
}

bool printText(std::FILE* stream, const QString& text, PrintableEscape escape)
{
    const QByteArray bytes = printableText(text, escape).toUtf8();
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()) &&
           std::fflush(stream) == 0;
}

bool printOutput(std::FILE* stream, const QByteArray& bytes)
{
    // Only a terminal gets the escaped text; a file or pipe receives the bytes exactly.
    if (::isatty(::fileno(stream)))
        return printText(stream, QString::fromUtf8(bytes));
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()) &&
           std::fflush(stream) == 0;
}

} // namespace dw
