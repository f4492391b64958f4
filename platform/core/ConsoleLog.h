#pragma once
// The console log's filter: one process-wide level, read once, and Qt's logging rules per library.
//
// Levels: 0 off, 1 log, 2 errors, 3 store, 4 debug, 5 XML requests. A message of level n is
// written when the level is not 0 and at least n. The level is read once, on the first log call,
// from the user default "logLevel" (or, for a process that is not the application, a tool, from the
// environment variable "logLevel"); a missing setting means 0, so logging is off by default, and a
// change of the setting takes effect at the next start. Any thread.
//
// Every library logs in a Qt logging category of its own ("dw.model", "dw.payment", ...). The
// levels map onto Qt's message types: 1 is info, 2 a warning, 3 to 5 debug. Qt's rules
// (QT_LOGGING_RULES, qtlogging.ini, QLoggingCategory::setFilterRules) only narrow what the level
// lets through: a rule that turns a type off silences that library ("dw.model=false"); one that
// turns a type on lets nothing through that the level does not. The kit's macros (DWKit/QMLog.h)
// ask here before they format a message; the Qt messages of our categories (qCWarning and the
// like, as the payment library writes them) are taken by a message handler that this library
// installs as it loads, which applies the level in the same way. Every line then goes to the
// console (dw::consoleWrite), named by its category.
//
//     setIsNSApplication(false);            // first thing in a tool's main(): "logLevel" from the environment
//     if (dw::logCategory("dw.model").writes(QtDebugMsg, 4)) ...

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

bool ShouldLog(int level);
// True when "[className selector]" stands in the user-default array "QMLogMethods".
bool ShouldLogMethod(const QString& className, const QString& selector);

// Sets the level directly, as if it had been read.
void QMSetLogLevel(int level);
// Whether the level comes from the user defaults (true, the default) or from the environment
// (false: the tools).
void setIsNSApplication(bool isApplication);

namespace dw {

// One library's logging category as Qt's rules see it.
class LogCategory
{
public:
    explicit LogCategory(const char* name);
    LogCategory(const LogCategory&) = delete;
    LogCategory& operator=(const LogCategory&) = delete;

    const char* name() const { return m_name.constData(); }
    // Whether a message of this Qt type and console level is written.
    bool writes(QtMsgType type, int level) const { return m_rules.isEnabled(type) && ShouldLog(level); }
    // Whether the method trace of this library may be written.
    bool tracesMethods() const { return m_rules.isEnabled(QtDebugMsg); }

private:
    // Qt keeps the name's pointer: the category holds its own copy.
    QByteArray m_name;
    QLoggingCategory m_rules;
};

// The category of that name, made on first use and kept for the life of the process.
const LogCategory& logCategory(const char* name);

// The Qt message type a console level maps onto, and the level of a Qt message of ours.
QtMsgType logMessageType(int level);
int logLevelOfMessageType(QtMsgType type);

} // namespace dw
