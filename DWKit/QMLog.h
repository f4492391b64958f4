#pragma once
// The console log: diagnostics filtered by one process-wide level and by Qt's logging rules per
// library, and a per-method trace.
//
// QMLog is level 1, QMLogError 2, QMLogCoreData 3, QMLogDebug 4 (the levels, where they are read
// from and how Qt's rules narrow them: platform/core/ConsoleLog.h). Formats are the platform's
// string formats (dw::format: %@ for any value) written in the source, so they are taken as UTF-8 C
// strings; text known only at run time goes in as an argument ("%@"). When a message is not
// written its arguments are not formatted. Any thread.
//
// Every library logs in a Qt logging category of its own ("dw.model", "dw.ebay", ...), named by the
// DW_LOG_CATEGORY that the build gives each target, so the macros pick the caller's library
// without naming it, and each line names it. Lines go to the console (dw::consoleWrite),
// time-stamped, and never carry a token or password: callers log identifiers and messages, never
// credentials.
//
//     QMLog("%@ items", count);
//     QMLogError("cannot read %@: %@", path, error);
//     QMLogMethodLong("QMBDocument", "saveDocument:", "saved %@", path);  // when "[QMBDocument saveDocument:]"
//                                                                        // stands in "QMLogMethods"

#include "platform/core/ConsoleLog.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWFormat.h"

#include <QString>
#include <vector>

namespace dw::detail {
void writeLog(const LogCategory& category, const char* format, const std::vector<FormatArg>& args);
void writeMethodLog(const LogCategory& category, const QString& className, const QString& selector, const char* format,
                    const std::vector<FormatArg>& args);

template<class... Args>
void logAt(const LogCategory& category, int level, const char* format, const Args&... args)
{
    if (category.writes(logMessageType(level), level))
        writeLog(category, format, std::vector<FormatArg>{FormatArg(args)...});
}

template<class... Args>
void logMethod(const LogCategory& category, const QString& className, const QString& selector, const char* format,
               const Args&... args)
{
    if (category.tracesMethods() && ShouldLogMethod(className, selector))
        writeMethodLog(category, className, selector, format, std::vector<FormatArg>{FormatArg(args)...});
}

} // namespace dw::detail

// The caller's library category, looked up once per call site.
#define DW_LIBRARY_LOG_CATEGORY()                                                                                      \
    ([]() -> const ::dw::LogCategory& {                                                                                \
        static const ::dw::LogCategory& qmLibraryLogCategory = ::dw::logCategory(DW_LOG_CATEGORY);                     \
        return qmLibraryLogCategory;                                                                                   \
    }())

#define QMLogWithLevel(level, ...) ::dw::detail::logAt(DW_LIBRARY_LOG_CATEGORY(), (level), __VA_ARGS__)
#define QMLog(...) QMLogWithLevel(1, __VA_ARGS__)
#define QMLogError(...) QMLogWithLevel(2, __VA_ARGS__)
#define QMLogCoreData(...) QMLogWithLevel(3, __VA_ARGS__)
#define QMLogDebug(...) QMLogWithLevel(4, __VA_ARGS__)
// Writes "[className selector] message" when ShouldLogMethod() holds, whatever the log level.
#define QMLogMethodLong(className, selector, ...)                                                                      \
    ::dw::detail::logMethod(DW_LIBRARY_LOG_CATEGORY(), (className), (selector), __VA_ARGS__)
