#include "DWKit/QMLog.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/UserDefaults.h"

#include <QMutex>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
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

} // namespace

bool ShouldLog(int level)
{
    int current = s_level.load(std::memory_order_relaxed);
    if (current == kUnread) {
        // Two threads logging first together may both read the setting; the first stored value wins.
        int expected = kUnread;
        const int read = readLevel();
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

// Qt's default filter turns on no type of a category that starts at QtFatalMsg, so in m_raising
// only a rule can.
LogCategory::LogCategory(const char* name)
    : m_name(name), m_silencing(m_name.constData(), QtDebugMsg), m_raising(m_name.constData(), QtFatalMsg)
{}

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

} // namespace dw

namespace dw::detail {

void writeLog(const char* format, const std::vector<FormatArg>& args)
{
    consoleWrite(formatv(QString::fromUtf8(format), args));
}

void writeMethodLog(const QString& className, const QString& selector, const char* format,
                    const std::vector<FormatArg>& args)
{
    // The class and selector names are put in front as text, so that only the caller's format is
    // read for specifiers.
    consoleWrite(methodEntry(className, selector) + u' ' + formatv(QString::fromUtf8(format), args));
}

} // namespace dw::detail
