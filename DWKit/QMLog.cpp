#include "DWKit/QMLog.h"

namespace dw::detail {

void writeLog(const LogCategory& category, const char* format, const std::vector<FormatArg>& args)
{
    consoleWrite(formatv(QString::fromUtf8(format), args), category.name());
}

void writeMethodLog(const LogCategory& category, const QString& className, const QString& selector, const char* format,
                    const std::vector<FormatArg>& args)
{
    // The class and selector names are put in front as text, so that only the caller's format is
    // read for specifiers.
    consoleWrite(QStringLiteral("[") + className + u' ' + selector + QStringLiteral("] ") +
                     formatv(QString::fromUtf8(format), args),
                 category.name());
}

} // namespace dw::detail
