#include "platform/widgets/DesktopServices.h"

#include "platform/widgets/DesktopServicesForTesting.h"

#include "platform/core/AlertPresenter.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/Localization.h"
#include "platform/core/Paths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <memory>

namespace dw {

namespace {
DesktopURLOpener& installedOpener()
{
    static DesktopURLOpener opener;
    return opener;
}

// The opener prints a line per handler it tries; its verdict comes last. Only the last lines are
// kept, so that a handler that prints without end cannot grow the program's memory.
constexpr qsizetype kKeptOutputBytes = 4096;

QString lastLineOf(const QByteArray& output)
{
    const QList<QByteArray> lines = output.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        QString text = QString::fromUtf8(line->trimmed());
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

DesktopOpenResult resultOfOpener(int exitCode, QProcess::ExitStatus status, const QByteArray& output)
{
    const QString said = lastLineOf(output);
    // xdg-open ends with status 3 and these words when no program takes the address; a handler
    // that ends well after it printed them has not shown the page either.
    if (status == QProcess::NormalExit && exitCode == 0 && !output.contains("no method available"))
        return {true, QString()};
    if (!said.isEmpty())
        return {false, said};
    if (status != QProcess::NormalExit)
        return {false, localized("The desktop’s opener (xdg-open) stopped before it finished.")};
    return {false, localized("The desktop’s opener (xdg-open) ended with the status %1.").arg(exitCode)};
}

// Runs xdg-open on the argument and reports its end to `done` while `context` lives.
void runOpener(const QString& argument, const QUrl& url, QObject* context, DesktopOpenHandler done)
{
    const QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    auto report = [guard, guarded, done = std::move(done)](const DesktopOpenResult& result) {
        if (done && (!guarded || guard))
            done(result);
    };
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (QDesktopServices::openUrl(url))
            report({true, QString()});
        else
            report({false, localized("No desktop opener (xdg-open) is installed.")});
        return;
    }
    // Without a parent: a browser that xdg-open runs in its foreground may outlive the window that
    // asked, and the process object must not kill it when that window goes.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({argument});
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto output = std::make_shared<QByteArray>();
    auto reported = std::make_shared<bool>(false);
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, output] {
        output->append(process->readAllStandardOutput());
        if (output->size() > kKeptOutputBytes)
            output->remove(0, output->size() - kKeptOutputBytes);
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, output, reported, report](int exitCode, QProcess::ExitStatus status) {
                         output->append(process->readAllStandardOutput());
                         process->deleteLater();
                         if (std::exchange(*reported, true))
                             return;
                         const DesktopOpenResult result = resultOfOpener(exitCode, status, *output);
                         if (!result.opened)
                             consoleWrite(QStringLiteral("The desktop did not open a page: %1").arg(result.failure));
                         report(result);
                     });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, reported, report](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart || std::exchange(*reported, true))
                return;
            process->deleteLater();
            report({false,
                    localized("The desktop’s opener (xdg-open) could not be started: %1").arg(process->errorString())});
        });
    process->start();
}

bool acceptedForDesktop(const QUrl& url)
{
    if (isDesktopOpenableURL(url))
        return true;
    // The scheme alone: the rest of the address may carry what a log must not show.
    consoleWrite(QStringLiteral("Refused to open an address of the scheme \"%1\" on the desktop").arg(url.scheme()));
    return false;
}

// A test's opener answers at once.
bool handedToInstalledOpener(const QUrl& url, const DesktopOpenHandler& done)
{
    const auto& opener = installedOpener();
    if (!opener)
        return false;
    const bool opened = opener(url);
    if (done)
        done({opened, opened ? QString() : localized("No program answered.")});
    return true;
}

} // namespace

bool isDesktopOpenableURL(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void openURLOnDesktop(const QUrl& url, QObject* context, DesktopOpenHandler done)
{
    if (!acceptedForDesktop(url)) {
        if (done)
            done({false, localized("The address is not one the desktop may be given.")});
        return;
    }
    if (!handedToInstalledOpener(url, done))
        runOpener(url.toString(QUrl::FullyEncoded), url, context, std::move(done));
}

void openLocalFileOnDesktop(const QString& path, QObject* context, DesktopOpenHandler done)
{
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    const auto inside = [&canonical](const QString& folder) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        return !root.isEmpty() && canonical.startsWith(root + QLatin1Char('/'));
    };
    if (canonical.isEmpty() || file.isSymLink() || !file.isFile() ||
        !(inside(paths::resourcesFolder()) || inside(paths::temporaryFolder()))) {
        consoleWrite(QStringLiteral("Refused to open a file that is not the program's own on the desktop"));
        if (done)
            done({false, localized("The file is not one of the program’s own.")});
        return;
    }
    const QUrl url = QUrl::fromLocalFile(canonical);
    if (!handedToInstalledOpener(url, done))
        runOpener(canonical, url, context, std::move(done));
}

void tellNotOpened(const NotOpenedNotice& notice, const QString& what, const QString& failure, QWidget* window)
{
    AlertRequest alert;
    alert.style = AlertRequest::Style::Warning;
    alert.messageText = notice.title.isEmpty() ? localized("Page Not Available") : notice.title;
    alert.informativeText = (notice.text.isEmpty() ? localized("The page “%1” could not be opened: no program on this "
                                                               "computer answered to show it. You can open the "
                                                               "address in your web browser yourself.")
                                                   : notice.text)
                                .arg(what);
    // What the desktop's opener said is part of the answer: it names what is missing.
    if (!failure.isEmpty())
        alert.informativeText += QStringLiteral("\n\n") + localized("The desktop answered: %1").arg(failure);
    alert.buttons = {localized("OK")};
    // On the window the page was asked from, whichever of its widgets asked.
    alert.parentWindow = window ? window->window() : nullptr;
    queueAlert(alert, {}, window);
}

void openURLOrSayWhyNot(const QUrl& url, QWidget* window, const NotOpenedNotice& notice, DesktopOpenHandler done)
{
    if (!isDesktopOpenableURL(url)) {
        // Said by its kind alone: the rest of such an address may be anything a page wrote.
        tellNotOpened({notice.title, localized("An address of the kind “%1:” is not opened: only web and mail "
                                               "addresses are handed to the desktop.")},
                      url.scheme().left(32), QString(), window);
    }
    // The opener's answer is awaited whatever becomes of the window: a dialog closed while the
    // desktop looked for a browser (the About panel, a help page) is no reason to leave a page
    // that never opened untold. It is then told without a window; only `done` is the window's.
    const QPointer<QWidget> parent(window);
    const bool hadWindow = window != nullptr;
    openURLOnDesktop(url, nullptr,
                     [parent, hadWindow, url, notice, done = std::move(done)](const DesktopOpenResult& result) {
                         if (!result.opened && isDesktopOpenableURL(url))
                             tellNotOpened(notice, url.toString(), result.failure, parent);
                         if (done && (!hadWindow || parent))
                             done(result);
                     });
}

void openLocalFileOrSayWhyNot(const QString& path, QWidget* window, const NotOpenedNotice& notice,
                              DesktopOpenHandler done)
{
    // Told even when the window went meanwhile, as for an address.
    const QPointer<QWidget> parent(window);
    const bool hadWindow = window != nullptr;
    openLocalFileOnDesktop(path, nullptr,
                           [parent, hadWindow, path, notice, done = std::move(done)](const DesktopOpenResult& result) {
                               if (!result.opened)
                                   tellNotOpened(notice, QDir::toNativeSeparators(path), result.failure, parent);
                               if (done && (!hadWindow || parent))
                                   done(result);
                           });
}

DesktopURLOpener setDesktopURLOpener(DesktopURLOpener opener)
{
    DesktopURLOpener previous = std::move(installedOpener());
    installedOpener() = std::move(opener);
    return previous;
}

} // namespace dw
