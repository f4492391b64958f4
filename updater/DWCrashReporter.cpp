#include "updater/DWCrashReporter.h"

#include "DWKit/NSBundle+DWExtensions.h"
#include "DWKit/network/NSURLRequest+DWExtensions.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/Localization.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClient.h"
#include "updater/QMCrashReportPanelController.h"
#include "updater/QMReleaseController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString kLastCrashLogFiles = QStringLiteral("QMLastCrashLogFiles");
constexpr qint64 kMaximumReportSize = qint64(4) * 1024 * 1024;
constexpr qint64 kMaximumAnswerBytes = qint64(64) << 10;

QString stateHome()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (QDir::isAbsolutePath(state))
        return state;
    return dw::paths::homeFolder() + QStringLiteral("/.local/state");
}

// The start of an ordinary file, as text: what lies in the state folder is read, never waited for.
QString readText(const QString& path, qint64 limit)
{
    qint64 size = 0;
    const int fd = dw::openRegularFile(path, std::numeric_limits<qint64>::max(), nullptr, &size);
    if (fd < 0)
        return QString();
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QString();
    }
    return QString::fromUtf8(file.read(limit));
}

} // namespace

QString DWCrashReporter::stateFolder()
{
    return stateHome() + QStringLiteral("/QuillmartVodar");
}

QString DWCrashReporter::crashLogFolder()
{
    return stateFolder() + QStringLiteral("/CrashReports");
}

QString DWCrashReporter::crashLogFilePath()
{
    const QString folder = crashLogFolder();
    const QString prefix = dw::bundleDisplayName() + u'_';
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        if (name.startsWith(prefix))
            names.append(name);
    std::sort(names.begin(), names.end());
    return names.isEmpty() ? folder : folder + u'/' + names.last();
}

QString DWCrashReporter::versionFromCrashLog(const QString& log)
{
    for (const QString& line : log.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("Version:")))
            continue;
        QString version = line;
        version.remove(QStringLiteral("Version:"));
        while (version.size() >= 2 && (version.front() == u' ' || version.front() == u'\t'))
            version.remove(0, 1);
        return version;
    }
    return QString();
}

QString DWCrashReporter::cutConsoleLines(const QStringList& lines)
{
    const QStringList kept = lines.size() < 21 ? lines : lines.mid(lines.size() - 10);
    QString text;
    for (const QString& line : kept)
        text += line + u'\n';
    return text;
}

QString DWCrashReporter::lastConsoleLogs()
{
    QStringList lines = readText(stateFolder() + QStringLiteral("/console-previous.log"), kMaximumReportSize)
                            .split(u'\n', Qt::SkipEmptyParts);
    return cutConsoleLines(lines);
}

QString DWCrashReporter::redactSecrets(const QString& text)
{
    static const QRegularExpression elements(
        QStringLiteral("<((?:\\w+:)?(?:eBayAuthToken|RESTToken|SecretID|Password|AuthToken|Token|Secret|"
                       "[\\w-]*Key))(\\s[^>]*)?>.*?(</\\1>|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression pem(QStringLiteral("-----BEGIN [A-Z ]*PRIVATE KEY-----.*?(-----END [A-Z ]*PRIVATE "
                                                       "KEY-----|$)"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression assignments(
        QStringLiteral("\\b([\\w.-]*(?:token|passw(?:or)?d|secret|key|credential|auth)[\\w.-]*)(\\s*[=:]\\s*)"
                       "(\"[^\"\\n]*\"|'[^'\\n]*'|[^\\s&,;\"'<>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral("\\b(Bearer|Basic)\\s+[A-Za-z0-9+/=._~-]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    // eBay's tokens carry "**", which no symbol, path or number does.
    static const QRegularExpression ebayTokens(QStringLiteral("[A-Za-z0-9+/=]*\\*\\*[A-Za-z0-9+/=*]{16,}"));
    // In an address's query, a value long enough and of a credential's alphabet is one, whatever
    // its parameter is called.
    static const QRegularExpression queryValues(
        QStringLiteral("(\\bhttps?://[^\\s?#\"'<>]*\\?(?:[^\\s#\"'<>]*&)?[^\\s=&#\"'<>]+=)([A-Za-z0-9+/=*._~%-]{20,})"),
        QRegularExpression::CaseInsensitiveOption);

    QString out = text;
    out.replace(pem, QStringLiteral("<private key removed>"));
    out.replace(elements, QStringLiteral("<\\1\\2>(removed)</\\1>"));
    out.replace(bearer, QStringLiteral("\\1 (removed)"));
    out.replace(assignments, QStringLiteral("\\1\\2(removed)"));
    // One pass per value: the pattern takes one query value at a time.
    for (int pass = 0; pass < 64; ++pass) {
        const QString before = out;
        out.replace(queryValues, QStringLiteral("\\1(removed)"));
        if (out == before)
            break;
    }
    out.replace(ebayTokens, QStringLiteral("(removed)"));
    return out;
}

QString DWCrashReporter::withHomeShortened(const QString& text)
{
    QString home = dw::paths::homeFolder();
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    if (home.size() <= 1)
        return text;
    // The home folder where a path begins with it, not a longer name that starts alike.
    const QRegularExpression path(QStringLiteral("(?<![\\w/.~-])") + QRegularExpression::escape(home) +
                                      QStringLiteral("(?=/|$|[^\\w.~-])"),
                                  QRegularExpression::MultilineOption);
    QString shortened = text;
    shortened.replace(path, QStringLiteral("~"));
    return shortened;
}

void DWCrashReporter::checkForCrash(const Presenter& presenter)
{
    dw::UserDefaults& defaults = dw::UserDefaults::standard();
    const QString folder = crashLogFolder();
    const QString path = crashLogFilePath();
    const bool seenBefore = defaults.objectForKey(kLastCrashLogFiles).isValid();
    QStringList seen = defaults.stringArrayForKey(kLastCrashLogFiles);
    const bool isNew = seenBefore && path != folder && !seen.contains(path);
    if (path != folder && !seen.contains(path))
        seen.append(path);
    if (!seenBefore || path != folder)
        defaults.setObject(seen, kLastCrashLogFiles);
    defaults.synchronize();
    if (!isNew)
        return;

    // Reading the report names its frames from the files they name, which takes a while and may
    // meet anything: the window is drawn meanwhile.
    auto report = std::make_shared<std::optional<Report>>();
    // A quit does not wait for the frames to be named.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    dw::runInBackground(
        QCoreApplication::instance(),
        [report, path, stop] {
            const QString crashLog = readText(path, kMaximumReportSize);
            // A report that is empty or cannot be read tells nothing: it goes, and nothing is offered.
            if (crashLog.trimmed().isEmpty()) {
                QFile::remove(path);
                return;
            }
            Report made;
            made.path = path;
            SymbolBounds bounds;
            bounds.stop = stop.get();
            made.crashLog = withHomeShortened(redactSecrets(symbolizedBacktrace(crashLog, bounds)));
            made.consoleLogs = withHomeShortened(redactSecrets(lastConsoleLogs()));
            made.subject = QStringLiteral("[Quillmart Vodar %1 Crash Log]").arg(versionFromCrashLog(made.crashLog));
            *report = std::move(made);
        },
        [report, presenter] {
            if (!report->has_value())
                return;
            if (presenter)
                presenter(**report);
            else
                QMCrashReportPanelController::showReportPanelWithCrashLog((*report)->crashLog, (*report)->consoleLogs,
                                                                          (*report)->subject);
        },
        stop);
}

namespace {

// This run's console lines in console.log, bounded (see startConsoleRecording). The console
// serialises the calls into it.
class ConsoleLogFile
{
public:
    ConsoleLogFile(QString current, QString previous, qint64 maximumBytes)
        : m_current(std::move(current)), m_previous(std::move(previous)), m_maximumBytes(maximumBytes),
          m_process(dw::bundleName()), m_pid(::getpid()), m_standardErrorLeft(2 * maximumBytes)
    {
        open(O_APPEND);
    }
    ~ConsoleLogFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ConsoleLogFile(const ConsoleLogFile&) = delete;
    ConsoleLogFile& operator=(const ConsoleLogFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    void write(const QString& text)
    {
        const auto now = std::chrono::steady_clock::now();
        if (text == m_lastText) {
            ++m_repeats;
            // A burst that goes on is still told now and then, not only once it ends.
            if (now - m_burstStart >= std::chrono::seconds(10))
                writeRepeats(now);
            return;
        }
        writeRepeats(now);
        m_lastText = text;
        writeLine(text, keptText(text));
    }

private:
    void open(int mode)
    {
        m_fd = ::open(QFile::encodeName(m_current).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0600);
        // A file an older version made readable to others is narrowed before anything is added.
        if (m_fd >= 0)
            (void)::fchmod(m_fd, 0600);
        struct stat status
        {};
        m_written = m_fd >= 0 && ::fstat(m_fd, &status) == 0 ? qint64(status.st_size) : 0;
    }

    void writeRepeats(std::chrono::steady_clock::time_point now)
    {
        m_burstStart = now;
        if (m_repeats == 0)
            return;
        const QString repeated = QStringLiteral("… repeated %1 times").arg(m_repeats);
        writeLine(repeated, repeated);
        m_repeats = 0;
    }

    // The store's lines are about a buyer, whose data a masker may have missed in a server's
    // quote: the file, which a crash report carries off the machine, keeps only their length.
    static QString keptText(const QString& text)
    {
        static const QString store = QStringLiteral("dw.payment: ");
        if (!text.startsWith(store))
            return text;
        return store + QStringLiteral("(a line of the store, %1 characters, left out)").arg(text.size() - store.size());
    }

    void writeLine(const QString& text, const QString& fileText)
    {
        const QString stamp =
            QStringLiteral("%1 %2[%3] ")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), m_process)
                .arg(m_pid);
        const qint64 longest = m_maximumBytes / 4;
        const auto bounded = [longest](const QByteArray& line) -> QByteArray {
            return line.size() > longest ? line.left(longest - 7) + QByteArrayLiteral(" [cut]\n") : line;
        };
        writeStandardError(bounded((stamp + text + u'\n').toUtf8()));
        const QByteArray kept = bounded((stamp + fileText + u'\n').toUtf8());
        if (m_fd < 0)
            return;
        if (m_written + kept.size() > m_maximumBytes)
            rotate();
        if (m_fd < 0)
            return;
        const ssize_t written = ::write(m_fd, kept.constData(), size_t(kept.size()));
        if (written > 0)
            m_written += written;
    }

    // The sink replaces the console's own output, so it writes the standard-error line too, within
    // what the two files hold: standard error often goes to a file too (a service's journal, a
    // redirect), which a chatty run must not fill. Past that one line says where the rest goes.
    void writeStandardError(const QByteArray& line)
    {
        if (m_standardErrorLeft <= 0)
            return;
        m_standardErrorLeft -= line.size();
        const QByteArray written =
            m_standardErrorLeft > 0
                ? line
                : QStringLiteral("%1 %2[%3] dw: … further console lines are kept only in %4\n")
                      .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), m_process)
                      .arg(m_pid)
                      .arg(m_current)
                      .toUtf8();
        std::fwrite(written.constData(), 1, size_t(written.size()), stderr);
        std::fflush(stderr);
    }

    // The full file becomes the one predecessor (replacing the one before it) and a new one begins.
    void rotate()
    {
        ::close(m_fd);
        m_fd = -1;
        // A file that cannot be moved starts over rather than growing past its bound.
        (void)::rename(QFile::encodeName(m_current).constData(), QFile::encodeName(m_previous).constData());
        open(O_TRUNC);
    }

    QString m_current;
    QString m_previous;
    qint64 m_maximumBytes;
    QString m_process;
    qint64 m_pid;
    int m_fd = -1;
    qint64 m_written = 0;
    qint64 m_standardErrorLeft;
    QString m_lastText;
    qint64 m_repeats = 0;
    std::chrono::steady_clock::time_point m_burstStart;
};

} // namespace

void DWCrashReporter::startConsoleRecording(qint64 maximumBytes)
{
    const QString folder = stateFolder();
    // The lines quote listings, buyers' names and eBay's answers: the seller's eyes only.
    if (!dw::paths::ensurePrivateFolder(folder))
        return;
    const QString current = folder + QStringLiteral("/console.log");
    const QString previous = folder + QStringLiteral("/console-previous.log");
    QFile::remove(previous);
    if (QFile::rename(current, previous))
        (void)::chmod(QFile::encodeName(previous).constData(), 0600);
    auto file = std::make_shared<ConsoleLogFile>(current, previous, std::max<qint64>(maximumBytes, 1024));
    if (!file->isOpen())
        return;
    dw::setConsoleSink([file](const QString& text) { file->write(text); });
}

bool DWCrashReporter::sendReport(const QString& url, const QString& subject, const QString& content,
                                 const QString& appName, const QString& email, QString* error,
                                 const std::atomic<bool>* cancel)
{
    if (!QMReleaseController::isAllowedURL(QUrl(url))) {
        if (error)
            *error = QStringLiteral("refused to send to %1").arg(url);
        return false;
    }
    QVariantMap form{{QStringLiteral("subject"), subject},
                     {QStringLiteral("content"), redactSecrets(content)},
                     {QStringLiteral("appName"), appName}};
    if (!email.isEmpty())
        form.insert(QStringLiteral("email"), email);
    dw::HttpRequest request = dw::requestWithURL(url, form);
    request.cancel = cancel;
    // The endpoint answers with a line of thanks: nothing in it is read.
    request.maximumBodyBytes = kMaximumAnswerBytes;
    request.remoteName = dw::localized("the crash report server");
    const dw::HttpResponse response = dw::HttpClient().send(request);
    if (!response.ok()) {
        if (error)
            *error = response.errorText;
        return false;
    }
    return true;
}
