/*
 * Sends each console message to one of three places, chosen under s_mutex: an active
 * ScopedConsoleCapture, which gets category and text apart; else an installed sink, which gets
 * each line as "category: text"; else standard error, each line prefixed with time, process name,
 * pid and thread id. Writes to standard error share one byte budget under their own mutex, so
 * lines of different calls never mix. A thread-local flag sends a message written from inside a
 * sink or capture straight to standard error, since that thread already holds s_mutex.
 */
#include "platform/core/ConsoleOutput.h"

#include "platform/core/ConsoleStandardError.h"
#include "platform/core/PrintableText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace dw {

namespace {

// A capture takes the category apart from the text; a sink gets them joined as on the console.
using CaptureSink = std::function<void(const QString& category, const QString& text)>;

std::mutex s_mutex;
ConsoleSink s_sink;
// A shared_ptr, so that a capture can keep the one it replaced as shared_ptr<void> without its
// header naming CaptureSink.
std::shared_ptr<CaptureSink> s_capture;

std::mutex s_standardErrorMutex;
// Counts down the bytes written by the whole process and is never refilled.
qint64 s_standardErrorLeft = kConsoleStandardErrorMaximumBytes;

QString processName()
{
    if (auto* app = QCoreApplication::instance())
        return QFileInfo(app->applicationFilePath()).fileName();
    return QStringLiteral("QuillmartVodar");
}

} // namespace

QString printableText(const QString& text)
{
    return printableText(text, PrintableEscape::Hex);
}

void writeConsoleStandardError(const QByteArray& lines)
{
    // With the 4 MiB bound a line may take 1 MiB; a longer one keeps its first 1 MiB less the 7
    // bytes of kCut, then kCut, so it still ends in a line feed.
    constexpr qint64 kLongestLine = kConsoleStandardErrorMaximumBytes / 4;
    static const QByteArray kCut = QByteArrayLiteral(" [cut]\n");
    std::lock_guard lock(s_standardErrorMutex);
    if (s_standardErrorLeft <= 0)
        return;
    QByteArray written;
    for (qsizetype start = 0; start < lines.size();) {
        qsizetype end = lines.indexOf('\n', start);
        // The end includes the line feed; a last piece without one runs to the end of the text.
        end = end < 0 ? lines.size() : end + 1;
        const qsizetype length = end - start;
        QByteArray line =
            length > kLongestLine ? lines.mid(start, kLongestLine - kCut.size()) + kCut : lines.mid(start, length);
        start = end;
        s_standardErrorLeft -= line.size();
        // The line that would spend the rest of the budget is dropped for the note, which itself
        // is not counted; every later call returns at the check above.
        if (s_standardErrorLeft <= 0) {
            written += QStringLiteral("%1[%2] dw: … further console lines are left out of standard error\n")
                           .arg(processName())
                           .arg(qint64(getpid()))
                           .toUtf8();
            break;
        }
        written += line;
    }
    // One write per call, made under the lock, keeps a message's lines together.
    std::fwrite(written.constData(), 1, size_t(written.size()), stderr);
    std::fflush(stderr);
}

void consoleWrite(const QString& rawText, const char* category)
{
    // Escaping comes first, so captures and sinks see the same printable text as standard error.
    const QString text = printableText(rawText);
    const QString name = QString::fromLatin1(category ? category : "dw");
    // A line written while this thread writes one (a message Qt gives from inside a sink) goes
    // straight to standard error: the console is busy with the line before it.
    thread_local bool writing = false;
    if (writing) {
        writeConsoleStandardError((name + QStringLiteral(": ") + text + u'\n').toUtf8());
        return;
    }
    writing = true;
    const auto done = qScopeGuard([] { writing = false; });
    std::lock_guard lock(s_mutex);
    if (s_capture) {
        (*s_capture)(name, text);
        return;
    }
    // Each line of a message carries its time and category, so that a reader (or a filter) never
    // takes its second line for another library's, or for no line of ours.
    QStringList lines = text.split(u'\n');
    // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped so no blank line follows;
    // an empty message still gives one line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    if (s_sink) {
        for (const QString& line : std::as_const(lines))
            s_sink(name + QStringLiteral(": ") + line);
        return;
    }
    // Built once, so every line of a message carries the same time stamp.
    const QString prefix =
        QStringLiteral("%1 %2[%3:%4] %5: ")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), processName())
            .arg(qint64(getpid()))
            .arg(qint64(syscall(SYS_gettid)))
            .arg(name);
    QString written;
    for (const QString& line : std::as_const(lines))
        written += prefix + line + u'\n';
    writeConsoleStandardError(written.toUtf8());
}

ConsoleSink setConsoleSink(ConsoleSink sink)
{
    std::lock_guard lock(s_mutex);
    ConsoleSink previous = std::move(s_sink);
    s_sink = std::move(sink);
    return previous;
}

struct ScopedConsoleCapture::Private
{
    // Its own lock: the capture appends from whichever thread writes while the test reads.
    mutable std::mutex mutex;
    QList<Line> lines;
};

ScopedConsoleCapture::ScopedConsoleCapture() : d(std::make_unique<Private>())
{
    Private* p = d.get();
    auto capture = std::make_shared<CaptureSink>([p](const QString& category, const QString& text) {
        std::lock_guard lock(p->mutex);
        p->lines.append({category, text});
    });
    std::lock_guard lock(s_mutex);
    // The capture replaced is kept and put back by the destructor.
    m_previous = std::exchange(s_capture, std::move(capture));
}

ScopedConsoleCapture::~ScopedConsoleCapture()
{
    std::lock_guard lock(s_mutex);
    s_capture = std::static_pointer_cast<CaptureSink>(std::move(m_previous));
}

QStringList ScopedConsoleCapture::lines() const
{
    std::lock_guard lock(d->mutex);
    QStringList texts;
    for (const Line& line : d->lines)
        texts.append(line.text);
    return texts;
}

QList<ScopedConsoleCapture::Line> ScopedConsoleCapture::categorizedLines() const
{
    std::lock_guard lock(d->mutex);
    return d->lines;
}

bool ScopedConsoleCapture::contains(const QString& fragment) const
{
    std::lock_guard lock(d->mutex);
    for (const Line& line : d->lines)
        if (line.text.contains(fragment))
            return true;
    return false;
}

} // namespace dw
