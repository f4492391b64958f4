#include "tests/support/ProgramOpening.h"

#include "platform/core/BackgroundWork.h"
#include "tests/support/EventGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace dw::test {

namespace {

// What the shell writes to its console log once a document window shows every picture.
constexpr char kAllShownLine[] = "shows all";
// Less CPU than this in the quiet stretch is quiet: an idle web engine wakes now and then.
constexpr double kQuietCpuSeconds = 0.03;
// The kernel counts processor time in steps of 10 ms; a sample every two of them places the start
// of the quiet stretch within 20 ms (at 50 ms one step moved a ratio of two openings by 0.07-0.09)
// for a few milliseconds of reading /proc a second.
constexpr int kSampleMilliseconds = 20;

QString plistValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("<true/>") : QStringLiteral("<false/>");
    if (value.typeId() == QMetaType::Int)
        return QStringLiteral("<integer>%1</integer>").arg(value.toInt());
    if (value.typeId() == QMetaType::QDateTime)
        return QStringLiteral("<date>%1</date>").arg(value.toDateTime().toUTC().toString(Qt::ISODate));
    return QStringLiteral("<string>%1</string>").arg(value.toString().toHtmlEscaped());
}

} // namespace

ProgramOpening::ProgramOpening(Options options) : m_options(std::move(options))
{
    m_sampler.setInterval(kSampleMilliseconds);
    m_sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_sampler, &QTimer::timeout, [this] { sample(); });
    QObject::connect(&m_process, &QProcess::finished,
                     [this](int exitCode, QProcess::ExitStatus status) { noteEnd(exitCode, status); });
}

ProgramOpening::~ProgramOpening()
{
    stop();
}

bool ProgramOpening::prepareHome(QString* error) const
{
    const QDir home(m_options.home);
    for (const char* folder : {"config/QuillmartVodar", "data", "cache", "state", "run", "tmp"}) {
        if (!home.mkpath(QString::fromLatin1(folder))) {
            *error = QStringLiteral("cannot make the folder %1 in %2").arg(QString::fromLatin1(folder), home.path());
            return false;
        }
    }
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Logging on, so that the shell says when every picture shows.
    QVariantMap defaults{{QStringLiteral("logLevel"), 1}};
    if (m_options.returningSeller) {
        defaults.insert(QStringLiteral("shouldCheckForUpdates"), false);
        defaults.insert(QStringLiteral("introPanelFinished"), true);
    }
    if (!m_options.categoryStores.isEmpty()) {
        // The stores of one site, "Categories.site<N>.sqlite" and "Attributes.site<N>.sqlite", where
        // the program keeps what it downloaded, that site the seller's, checked today.
        const QString support = home.filePath(QStringLiteral("data/QuillmartVodar"));
        const QFileInfoList stores = QDir(m_options.categoryStores).entryInfoList({QStringLiteral("*.site*.sqlite")});
        for (const QFileInfo& store : stores) {
            const QString kind = store.fileName().section(u'.', 0, 0);
            const QString site = store.fileName().section(u'.', 1, 1).mid(4);
            if (!home.mkpath(support + u'/' + kind) ||
                !QFile::copy(store.filePath(), support + u'/' + kind + u'/' + store.fileName())) {
                *error = QStringLiteral("cannot copy the category store %1").arg(store.filePath());
                return false;
            }
            defaults.insert(QStringLiteral("siteID"), site.toInt());
            defaults.insert(QStringLiteral("categoriesLastCheck.site") + site, QDateTime::currentDateTimeUtc());
        }
    }
    for (auto it = m_options.defaults.cbegin(); it != m_options.defaults.cend(); ++it)
        defaults.insert(it.key(), it.value());
    QString plist = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                   "<plist version=\"1.0\">\n<dict>\n");
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        plist += QStringLiteral("\t<key>%1</key>\n\t%2\n").arg(it.key(), plistValue(it.value()));
    plist += QStringLiteral("</dict>\n</plist>\n");
    QFile file(home.filePath(QStringLiteral("config/QuillmartVodar/UserDefaults.plist")));
    if (!file.open(QIODevice::WriteOnly) || file.write(plist.toUtf8()) < 0) {
        *error = QStringLiteral("cannot write the user defaults: %1").arg(file.errorString());
        return false;
    }
    return true;
}

bool ProgramOpening::start()
{
    QString error;
    if (!prepareHome(&error)) {
        m_ended = true;
        m_endDescription = error;
        return false;
    }
    const QDir home(m_options.home);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a session bus of the environment's, the program would start one itself (and the
    // keyring on it) outside its process tree, where stop() cannot reach them.
    if (!environment.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"))) {
        const QString bus = startSessionBus();
        if (!bus.isEmpty())
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    }
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    // A runtime folder of its own: several programs at once, each the only one of its user.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    // The program's resources are those beside it, as installed.
    environment.remove(QStringLiteral("QV_RESOURCES_DIR"));
    // Only the shell's lines: the program's own cost stays as a seller has it.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("dw.*=false;dw.app.info=true"));
    // The web engine as under Xvfb: no GPU; no sandbox, since tests may run as root.
    if (!environment.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")))
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    if (!environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")))
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(home.filePath(QStringLiteral("output.txt")));
    m_process.setStandardErrorFile(home.filePath(QStringLiteral("errors.txt")));
    // A process group of its own, so that stop() reaches every process it starts.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_clock.start();
    m_process.start(m_options.program, m_options.arguments);
    if (!m_process.waitForStarted(dw::test::kEventGuardMilliseconds)) {
        m_ended = true;
        m_endDescription = QStringLiteral("could not start %1: %2").arg(m_options.program, m_process.errorString());
        return false;
    }
    m_pid = m_process.processId();
    m_sampler.start();
    return true;
}

double ProgramOpening::treeCpuSeconds(qint64 root, std::map<qint64, double>& seen)
{
    // Processes that ended keep the time they were last seen with.
    for (const auto& [pid, seconds] : dw::processTreeSeconds(root))
        seen[pid] = seconds;
    double total = 0;
    for (const auto& [pid, seconds] : seen)
        total += seconds;
    return total;
}

void ProgramOpening::sample()
{
    if (m_ended || m_stopping || isDone())
        return;
    const double now = double(m_clock.nsecsElapsed()) / 1e9;
    const double cpu = treeCpuSeconds(m_pid, m_cpuSeen);
    if (!m_shownSeconds) {
        QFile log(m_options.home + QStringLiteral("/state/QuillmartVodar/console.log"));
        if (log.open(QIODevice::ReadOnly) && log.seek(m_logRead)) {
            const QByteArray text = log.readAll();
            // Whole lines only; the rest is read again next time.
            const qsizetype lastLine = text.lastIndexOf('\n');
            if (lastLine >= 0) {
                if (text.left(lastLine).contains(kAllShownLine))
                    m_shownSeconds = now;
                m_logRead += lastLine + 1;
            }
        }
    }
    m_samples.emplace_back(now, cpu);
    const double window = m_options.quietMilliseconds / 1000.0;
    while (m_samples.size() > 2 && m_samples[1].first <= now - window)
        m_samples.erase(m_samples.begin());
    if (!m_shownSeconds || m_samples.front().first > now - window || m_samples.front().first < *m_shownSeconds)
        return;
    if (cpu - m_samples.front().second < kQuietCpuSeconds) {
        m_quietSeconds = m_samples.front().first;
        m_treeCpuSeconds = m_samples.front().second;
        m_sampler.stop();
        QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:"))
                    m_residentPeakMegabytes = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
            }
        }
    }
}

void ProgramOpening::noteEnd(int exitCode, QProcess::ExitStatus status)
{
    m_sampler.stop();
    if (m_stopping)
        return;
    m_ended = true;
    if (status == QProcess::CrashExit) {
        // Qt keeps the signal as the exit code of a process that a signal ended.
        m_crashSignal = exitCode;
        m_endDescription = QStringLiteral("ended by signal %1 (%2) after %3 s")
                               .arg(exitCode)
                               .arg(QString::fromLocal8Bit(::strsignal(exitCode)))
                               .arg(double(m_clock.nsecsElapsed()) / 1e9, 0, 'f', 1);
        const QDir reports(m_options.home + QStringLiteral("/state/QuillmartVodar/CrashReports"));
        for (const QFileInfo& report : reports.entryInfoList(QDir::Files)) {
            QFile file(report.filePath());
            if (file.open(QIODevice::ReadOnly))
                m_endDescription += QStringLiteral("\n") + QString::fromLocal8Bit(file.read(6000));
        }
    } else {
        QFile errors(m_options.home + QStringLiteral("/errors.txt"));
        const QString said =
            errors.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(errors.readAll().right(2000)) : QString();
        m_endDescription = QStringLiteral("ended on its own with status %1 after %2 s: %3")
                               .arg(exitCode)
                               .arg(double(m_clock.nsecsElapsed()) / 1e9, 0, 'f', 1)
                               .arg(said);
    }
}

void ProgramOpening::stop()
{
    m_sampler.stop();
    if (m_pid > 0 && m_process.state() != QProcess::NotRunning) {
        // Every process of the tree, the web engine's included, whatever group it put itself in:
        // while the program is not reaped yet, none of their numbers can be another's.
        std::map<qint64, double> tree;
        treeCpuSeconds(m_pid, tree);
        m_stopping = true;
        ::kill(pid_t(-m_pid), SIGKILL);
        for (const auto& [pid, seconds] : tree)
            ::kill(pid_t(pid), SIGKILL);
        m_process.waitForFinished(30000);
    }
    m_pid = 0;
    endSessionBus();
}

QString ProgramOpening::startSessionBus()
{
    const QString socket = QDir(m_options.home).filePath(QStringLiteral("run/bus"));
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    m_bus.setStandardErrorFile(QProcess::nullDevice());
    m_bus.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
                 QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:path=") + socket});
    // The address is printed once the bus listens.
    if (!m_bus.waitForStarted(dw::test::kEventGuardMilliseconds)) {
        endSessionBus();
        return {};
    }
    while (!m_bus.canReadLine() && m_bus.state() == QProcess::Running &&
           m_bus.waitForReadyRead(dw::test::kEventGuardMilliseconds)) {
    }
    QString address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (address.isEmpty())
        endSessionBus();
    return address;
}

void ProgramOpening::endSessionBus()
{
    if (m_bus.state() == QProcess::NotRunning)
        return;
    // The bus and what it started for the program, before the bus is reaped.
    const qint64 bus = m_bus.processId();
    std::map<qint64, double> tree;
    treeCpuSeconds(bus, tree);
    ::kill(pid_t(-bus), SIGKILL);
    for (const auto& [pid, seconds] : tree)
        ::kill(pid_t(pid), SIGKILL);
    m_bus.waitForFinished(30000);
}

} // namespace dw::test
