#pragma once
// The console's way to standard error, bounded. Standard error often ends in a file (a journal,
// a redirect) that a chatty run must not fill: in one run the console writes at most
// kConsoleStandardErrorMaximumBytes there. A line longer than a quarter of that is cut
// ("… [cut]"); past the bound one line says that the rest is left out, and nothing more is
// written. The console's own writer (dw::consoleWrite, platform/core/ConsoleOutput.h: every line
// of ours and every Qt message, Qt's own included) and the tools' console sinks write through it;
// the program's console log keeps the same bound (updater/DWCrashReporter.h). Any thread.
//
//     dw::setConsoleSink([](const QString& line) { dw::writeConsoleStandardError((line + u'\n').toUtf8()); });

#include <QByteArray>
#include <QtGlobal>

namespace dw {

constexpr qint64 kConsoleStandardErrorMaximumBytes = qint64(4) << 20;

// Writes console lines (each ending in a line feed, already printable) within the bound, which
// every caller in the process shares.
void writeConsoleStandardError(const QByteArray& lines);

} // namespace dw
