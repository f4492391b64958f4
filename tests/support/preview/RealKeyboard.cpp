/*
 * Presses keys on the X display by running xdotool, and can switch the display's keyboard layout
 * with setxkbmap for as long as the object lives. The constructor decides availability: each
 * failure stores a reason in m_why, and isAvailable is true only while m_why is empty. When a
 * layout is given, the current layout, variant and options are read first and turned into
 * setxkbmap arguments in m_restore, which the destructor replays. m_restore is cleared if setting
 * the new layout fails, so nothing is put back then.
 */
#include "tests/support/preview/RealKeyboard.h"
#include "tests/support/EventGuard.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace dw::test {

namespace {

// Runs a tool to its end; false with its complaint on standard error when it fails.
bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // A tool that does not finish within the guard time, ends abnormally or exits with a nonzero
    // code is a failure, and its standard error is logged as a warning.
    if (!process.waitForFinished(dw::test::kEventGuardMilliseconds) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(arguments.join(u' ')),
                 process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return true;
}

} // namespace

RealKeyboard::RealKeyboard(const QString& layout, const QString& option)
{
    m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    m_setxkbmap = QStandardPaths::findExecutable(QStringLiteral("setxkbmap"));
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        m_why = QStringLiteral("no X display to press keys on");
        return;
    }
    // setxkbmap is needed only when a layout is to be set, while xdotool is always needed.
    if (m_xdotool.isEmpty() || (!layout.isEmpty() && m_setxkbmap.isEmpty())) {
        m_why = QStringLiteral("xdotool or setxkbmap is not installed");
        return;
    }
    if (layout.isEmpty())
        return;
    QString query;
    if (!run(m_setxkbmap, {QStringLiteral("-query")}, &query)) {
        m_why = QStringLiteral("setxkbmap cannot read the layout");
        return;
    }
    // "layout:     us", "variant:    ...", "options:    ..."
    static const QRegularExpression line(QStringLiteral("^(layout|variant|options):\\s*(\\S*)\\s*$"),
                                         QRegularExpression::MultilineOption);
    // The restore arguments begin with an empty -option, which clears whatever options are set
    // before the found ones are added back. A query with "layout: us" and "options: compose:ralt"
    // gives -option "" -layout us -option compose:ralt.
    m_restore = {QStringLiteral("-option"), QString()};
    for (auto match = line.globalMatch(query); match.hasNext();) {
        const auto found = match.next();
        // The query names the field "options", but setxkbmap's flag is -option.
        const QString name = found.captured(1) == u"options" ? QStringLiteral("option") : found.captured(1);
        m_restore << u'-' + name << found.captured(2);
    }
    // The variant and options are cleared first, so the display's own options do not mix with the
    // one asked for.
    if (!run(m_setxkbmap, {QStringLiteral("-layout"), layout, QStringLiteral("-variant"), QString(),
                           QStringLiteral("-option"), QString(), QStringLiteral("-option"), option})) {
        m_restore.clear();
        m_why = QStringLiteral("setxkbmap cannot set the layout ") + layout;
    }
}

RealKeyboard::~RealKeyboard()
{
    if (!m_restore.isEmpty())
        (void)run(m_setxkbmap, m_restore);
}

bool RealKeyboard::press(const QStringList& keysyms) const
{
    if (!isAvailable())
        return false;
    return run(m_xdotool, QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keysyms);
}

} // namespace dw::test
