#pragma once
// The console: the stand-in of the platform's NSLog.
//
// consoleWrite() prints one time-stamped line that names the library it comes from
// ("2026-12-10 12:00:00.123 QuillmartVodar[pid:tid] dw.model: text") to standard error and
// flushes it; each line of a message gets its time and library. The library is the caller's logging
// category, which the build gives each target in its dw_log_category.h ("dw.model", ...; "dw" for
// code built outside our targets), so a call names it. Any thread may call it; lines never interleave. Every line
// of ours, the console log's (platform/core/ConsoleLog.h) and the Qt messages of our categories
// included, passes here.
// Tests capture the lines with ScopedConsoleCapture instead of reading stderr.
// A line often quotes what came from outside (a server's answer, a listing's title): its control
// characters are written as printable escapes ("\x1b"), so that nothing in it can steer the
// terminal that shows the line (titles, colours, a cleared screen, a rewritten line).

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#if __has_include("dw_log_category.h")
#include "dw_log_category.h"
#endif
#ifndef DW_LOG_CATEGORY
#define DW_LOG_CATEGORY "dw"
#endif

namespace dw {

void consoleWrite(const QString& text, const char* category = DW_LOG_CATEGORY);

// The text with every control character but line feed and tab (C0, DEL and C1) written as
// "\xNN", for a terminal to show rather than obey (platform/core/PrintableText.h: JSON, writing).
QString printableText(const QString& text);

// Replaces where console lines go (nullptr restores standard error). Returns the previous sink.
// A sink gets each line of a message without its time stamp: "category: text".
using ConsoleSink = std::function<void(const QString& line)>;
ConsoleSink setConsoleSink(ConsoleSink sink);

// Collects every console line written while it lives.
class ScopedConsoleCapture
{
public:
    ScopedConsoleCapture();
    ~ScopedConsoleCapture();
    ScopedConsoleCapture(const ScopedConsoleCapture&) = delete;
    ScopedConsoleCapture& operator=(const ScopedConsoleCapture&) = delete;

    // The texts, without time stamp and category.
    QStringList lines() const;
    bool contains(const QString& fragment) const;
    struct Line
    {
        QString category;
        QString text;
    };
    QList<Line> categorizedLines() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
    std::shared_ptr<void> m_previous;
};

} // namespace dw
