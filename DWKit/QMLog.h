#pragma once
// The console log: diagnostics filtered by one process-wide level and by Qt's logging rules per
// library, and a per-method trace.
//
// Levels: 0 off, 1 QMLog, 2 QMLogError, 3 QMLogCoreData, 4 QMLogDebug, 5 XML requests. A message
// of level n is written when the level is not 0 and at least n. The level is read once, on the
// first log call, from the user default "logLevel" (or, for a process that is not the
// application, from the environment variable "logLevel"); a missing setting means 0, so logging
// is off by default, and a change of the setting takes effect at the next start. Formats are the
// platform's string formats (dw::format: %@ for any value) written in the source, so they are taken
// as UTF-8 C strings; text known only at run time goes in as an argument ("%@"). When a message is
// not written its arguments are not formatted. Any thread.
//
// Every library logs in a Qt logging category of its own ("dw.model", "dw.ebay", ...), named by the
// DW_LOG_CATEGORY that the build gives each target, so the macros pick the
// caller's library without naming it. The levels map onto Qt's message types: QMLog is info,
// QMLogError a warning, QMLogCoreData, QMLogDebug and the XML level debug; the method trace is
// debug. Qt's rules (QT_LOGGING_RULES, qtlogging.ini, QLoggingCategory::setFilterRules) act on top
// of the level: a rule that turns a type off silences that library whatever the level
// ("dw.model=false"), one that turns it on writes that library's messages of that type even when
// the level is lower or off ("dw.ebay.debug=true"). Lines still go to the console
// (dw::consoleWrite), time-stamped as before, and never carry a token or password: callers log
// identifiers and messages, never credentials.
//
//     QMLog("%@ items", count);
//     QMLogError("cannot read %@: %@", path, error);
//     QMLogMethodLong("QMBDocument", "saveDocument:", "saved %@", path);  // when "[QMBDocument saveDocument:]"
//                                                                        // stands in "QMLogMethods"

#include "platform/core/DWFormat.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <vector>

// The build writes each target's category into its own dw_log_category.h; code built outside our
// targets logs in "dw".
#if __has_include("dw_log_category.h")
#include "dw_log_category.h"
#endif
#ifndef DW_LOG_CATEGORY
#define DW_LOG_CATEGORY "dw"
#endif

bool ShouldLog(int level);
// True when "[className selector]" stands in the user-default array "QMLogMethods".
bool ShouldLogMethod(const QString& className, const QString& selector);

// Sets the level directly, as if it had been read.
void QMSetLogLevel(int level);
// Whether the level comes from the user defaults (true, the default) or from the environment.
void setIsNSApplication(bool isApplication);
// Forgets the level read so far, so that the next log call reads it again (tests).
void QMResetCachedLogLevel();

namespace dw {

// One library's logging category as Qt's rules see it. Qt keeps one set of enabled types per
// category object, starting from a default that the rules then change; two objects of the same
// name, one starting with every type on and one with every type off, tell a rule that silences
// from one that raises.
class LogCategory
{
public:
    explicit LogCategory(const char* name);
    LogCategory(const LogCategory&) = delete;
    LogCategory& operator=(const LogCategory&) = delete;

    const char* name() const { return m_name.constData(); }
    // Whether a message of this Qt type and console level is written.
    bool writes(QtMsgType type, int level) const
    {
        return m_silencing.isEnabled(type) && (m_raising.isEnabled(type) || ShouldLog(level));
    }
    // Whether the method trace of this library may be written.
    bool tracesMethods() const { return m_silencing.isEnabled(QtDebugMsg); }

private:
    // Qt keeps the name's pointer: the category holds its own copy.
    QByteArray m_name;
    QLoggingCategory m_silencing;
    QLoggingCategory m_raising;
};

// The category of that name, made on first use and kept for the life of the process. Any thread.
const LogCategory& logCategory(const char* name);

// The Qt message type a console level maps onto.
QtMsgType logMessageType(int level);

} // namespace dw

namespace dw::detail {
void writeLog(const char* format, const std::vector<FormatArg>& args);
void writeMethodLog(const QString& className, const QString& selector, const char* format,
                    const std::vector<FormatArg>& args);

template<class... Args>
void logAt(const LogCategory& category, int level, const char* format, const Args&... args)
{
    if (category.writes(logMessageType(level), level))
        writeLog(format, std::vector<FormatArg>{FormatArg(args)...});
}

template<class... Args>
void logMethod(const LogCategory& category, const QString& className, const QString& selector, const char* format,
               const Args&... args)
{
    if (category.tracesMethods() && ShouldLogMethod(className, selector))
        writeMethodLog(className, selector, format, std::vector<FormatArg>{FormatArg(args)...});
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
