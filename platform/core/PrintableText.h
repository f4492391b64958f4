#pragma once
// The one filter for all that a tool or the console writes where a terminal may read it. Text from
// outside (a listing's title, a server's answer, an archive's strings) may hold the terminal's
// controls: ESC and the other C0 ones, DEL, and the C1 ones (U+0080 to U+009F; U+009B is the 8-bit
// CSI that starts a command as ESC "[" does), and the controls of the writing direction (U+202A to
// U+202E, U+2066 to U+2069, U+200E, U+200F, U+061C), which make a name show reversed or as
// another. They are escaped, so that the terminal shows them rather than obeys them; line feed
// and tab stay. Any thread.
//
//     dw::printText(stdout, QString::fromUtf8(json), dw::PrintableEscape::Json);
//     dw::printText(stderr, QStringLiteral("qv-listing: %1\n").arg(message));

#include <QString>
#include <cstdio>

namespace dw {

// How a control character is written: "\x9b" in a line for people to read ("\u202e" past
// U+00FF), "\u009b" in JSON, where the escape keeps the document valid and reads back as the same
// character.
enum class PrintableEscape { Hex, Json };

QString printableText(const QString& text, PrintableEscape escape);

// A value from outside for one line of output (a file name, a title, a server's message): as
// printableText(), and a line feed or tab in it escaped too, so that no value starts a line of its
// own that would read as the tool's.
QString printableValue(const QString& value, PrintableEscape escape = PrintableEscape::Hex);

// Writes one line: the text through printableValue(), then a line feed; flushed. What a tool says
// line by line (its messages, its findings) goes this way, so that a line feed inside a value never
// forges a line. False when it could not be written.
bool printLine(std::FILE* stream, const QString& line, PrintableEscape escape = PrintableEscape::Hex);

// Writes the text, passed through printableText(), to a standard stream as UTF-8 and flushes it;
// false when it could not be written. For text of several lines that the program lays out itself
// (a usage text, a JSON document); a line that holds values goes through printLine().
bool printText(std::FILE* stream, const QString& text, PrintableEscape escape = PrintableEscape::Hex);

// Output that is data for a file or a pipe (a page, a merged text, a converted document): written
// as it is there, and through printableText() when the stream is a terminal. False when it could
// not be written.
bool printOutput(std::FILE* stream, const QByteArray& bytes);

} // namespace dw
