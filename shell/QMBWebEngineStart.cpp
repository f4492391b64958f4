/*
 * Finds out, before the web engine is first used, whether it will refuse to start because the
 * process runs as root with the engine's sandbox on, and tells the user. refusal() depends only on
 * the user ID, environment and arguments it is given, so it can be checked without a real root
 * process. tellWhenItWillNotStart() passes it the live values and, on a refusal, writes the reason
 * to standard error and shows a modal critical alert.
 */
#include "shell/QMBWebEngineStart.h"

#include "DWKit/NSBundle+DWExtensions.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/Localization.h"
#include "platform/core/PrintableText.h"

#include <QCoreApplication>
#include <unistd.h>

namespace {

bool namesNoSandbox(const QStringList& switches)
{
    return switches.contains(QStringLiteral("--no-sandbox"));
}

} // namespace

QString QMBWebEngineStart::refusal(uid_t user, const QProcessEnvironment& environment, const QStringList& arguments)
{
    // Any user other than root, or the variable being present whatever its value, means no
    // refusal.
    if (user != 0 || environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")))
        return QString();
    const QStringList flags =
        environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")).split(u' ', Qt::SkipEmptyParts);
    // Only arguments after "--webEngineArgs" count: "--no-sandbox --webEngineArgs" still refuses,
    // while "--webEngineArgs --no-sandbox" does not.
    const qsizetype engineArguments = arguments.indexOf(QStringLiteral("--webEngineArgs"));
    if (namesNoSandbox(flags) || (engineArguments >= 0 && namesNoSandbox(arguments.mid(engineArguments + 1))))
        return QString();
    return dw::localized("%1 cannot run as the administrator (root): the web engine that shows your listings "
                         "refuses to start for root while its sandbox is on. Start %1 as your own user. Where it must "
                         "run as root, set the environment variable QTWEBENGINE_DISABLE_SANDBOX=1.")
        .arg(dw::bundleDisplayName());
}

bool QMBWebEngineStart::tellWhenItWillNotStart()
{
    const QString reason =
        refusal(::geteuid(), QProcessEnvironment::systemEnvironment(), QCoreApplication::arguments());
    if (reason.isEmpty())
        return false;
    dw::printText(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + reason + u'\n');
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Critical;
    alert.messageText = dw::localized("%1 cannot start").arg(dw::bundleDisplayName());
    alert.informativeText = reason;
    dw::alertPresenter().runModal(alert);
    return true;
}
