#include "platform/core/ConsoleOutput.h"

#include "platform/core/PrintableText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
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
std::shared_ptr<CaptureSink> s_capture;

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

void consoleWrite(const QString& rawText, const char* category)
{
    const QString text = printableText(rawText);
    const QString name = QString::fromLatin1(category ? category : "dw");
    std::lock_guard lock(s_mutex);
    if (s_capture) {
        (*s_capture)(name, text);
        return;
    }
    // Each line of a message carries its time and category, so that a reader (or a filter) never
    // takes its second line for another library's, or for no line of ours.
    QStringList lines = text.split(u'\n');
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    if (s_sink) {
        for (const QString& line : std::as_const(lines))
            s_sink(name + QStringLiteral(": ") + line);
        return;
    }
    const QString prefix =
        QStringLiteral("%1 %2[%3:%4] %5: ")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), processName())
            .arg(qint64(getpid()))
            .arg(qint64(syscall(SYS_gettid)))
            .arg(name);
    QString written;
    for (const QString& line : std::as_const(lines))
        written += prefix + line + u'\n';
    const QByteArray bytes = written.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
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
