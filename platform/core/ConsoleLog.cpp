#include "platform/core/ConsoleLog.h"

#include "platform/core/ConsoleLogForTesting.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/UserDefaults.h"

#include <QMutex>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

constexpr int kUnread = -1;
std::atomic<int> s_level{kUnread};
std::atomic<bool> s_isApplication{true};

int readLevel()
{
    if (s_isApplication.load()) {
        const qint64 level = dw::UserDefaults::standard().integerForKey(QStringLiteral("logLevel"));
        return int(std::clamp<qint64>(level, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    return dw::intValue(qEnvironmentVariable("logLevel"));
}

QString methodEntry(const QString& className, const QString& selector)
{
    return QStringLiteral("[") + className + u' ' + selector + u']';
}

// Our categories are "dw" and "dw.<library>".
bool isOurCategory(const char* name)
{
    return name && (std::strcmp(name, "dw") == 0 || std::strncmp(name, "dw.", 3) == 0);
}

// Qt's messages take the console's way: stamped, named by their category, printable and within
// the console's bound on standard error (and in the program's console log). Those of our categories
// obey the console log's level too; Qt's rules have filtered them already. Qt's own (a platform
// plugin's warning, a fatal error before Qt aborts) are written whatever the level, as Qt would
// have written them, but no longer raw and without bound.
void routeMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg && isOurCategory(context.category)) {
        if (ShouldLog(dw::logLevelOfMessageType(type)))
            dw::consoleWrite(message, context.category);
        return;
    }
    const char* category = context.category && std::strcmp(context.category, "default") != 0 ? context.category : "qt";
    dw::consoleWrite(message, category);
}

void installMessageRoute()
{
    qInstallMessageHandler(routeMessage);
}
Q_CONSTRUCTOR_FUNCTION(installMessageRoute)

} // namespace

bool ShouldLog(int level)
{
    // A line that reading the setting writes itself is not written: it would wait for the read.
    thread_local bool reading = false;
    int current = s_level.load(std::memory_order_relaxed);
    if (current == kUnread) {
        if (reading)
            return false;
        // Two threads logging first together may both read the setting; the first stored value wins.
        reading = true;
        const int read = readLevel();
        reading = false;
        int expected = kUnread;
        current = s_level.compare_exchange_strong(expected, read) ? read : expected;
    }
    return current != 0 && current >= level;
}

bool ShouldLogMethod(const QString& className, const QString& selector)
{
    const QString entry = methodEntry(className, selector);
    const QVariantList methods = dw::UserDefaults::standard().arrayForKey(QStringLiteral("QMLogMethods"));
    for (const QVariant& method : methods)
        if (method.typeId() == QMetaType::QString && method.toString() == entry)
            return true;
    return false;
}

void QMSetLogLevel(int level)
{
    s_level.store(level);
}

void setIsNSApplication(bool isApplication)
{
    s_isApplication.store(isApplication);
}

void QMResetCachedLogLevel()
{
    s_level.store(kUnread);
}

namespace dw {

LogCategory::LogCategory(const char* name) : m_name(name), m_rules(m_name.constData(), QtDebugMsg) {}

const LogCategory& logCategory(const char* name)
{
    static QMutex mutex;
    // Never destroyed: a line logged while the process exits, after the statics go, still finds its
    // category.
    static auto* categories = new std::unordered_map<std::string, std::unique_ptr<LogCategory>>;
    const QMutexLocker locker(&mutex);
    std::unique_ptr<LogCategory>& category = (*categories)[std::string(name)];
    if (!category)
        category = std::make_unique<LogCategory>(name);
    return *category;
}

QtMsgType logMessageType(int level)
{
    switch (level) {
    case 1:
        return QtInfoMsg;
    case 2:
        return QtWarningMsg;
    default:
        return QtDebugMsg;
    }
}

int logLevelOfMessageType(QtMsgType type)
{
    switch (type) {
    case QtInfoMsg:
        return 1;
    case QtWarningMsg:
    case QtCriticalMsg:
    case QtFatalMsg:
        return 2;
    case QtDebugMsg:
        break;
    }
    return 4;
}

} // namespace dw
