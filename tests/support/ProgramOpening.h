#pragma once
// The program started as a seller starts it, watched from outside: its own main() (crash handler,
// single-instance hand-over, console recording, the launch steps), a home of its own, and every
// process it starts (the web engine's) counted with it. An opening is done when the program has
// said that its document window shows every picture and then the whole process tree has been
// quiet (less than 30 ms of CPU) for 700 ms. An end of the program before it is stopped is a
// failure, a crash (a signal) most of all.
//
//     dw::test::ProgramOpening opening({program, {document}, home});
//     opening.start();
//     dw::test::waitUntil([&] { return opening.isDone() || opening.hasEnded(); }, 120000);
//     EXPECT_FALSE(opening.hasEnded()) << opening.endDescription().toStdString();
//     opening.stop();
//
// The program writes "shows all N pictures" to its console log when its logging is on; the home
// is made with logging on for the shell's lines only. Where the environment has no D-Bus session,
// each opening has one of its own, ended with it: a program left to start one itself started a bus
// and keyring daemons that outlived it, one set per opening. Main thread.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace dw::test {

class ProgramOpening
{
public:
    struct Options
    {
        QString program;
        QStringList arguments;
        // An empty folder that becomes HOME, with the XDG folders and TMPDIR inside.
        QString home;
        // A seller who started the program before: the update question is answered ("No"), as
        // the launch asks it only once.
        bool returningSeller = false;
        // A folder of one site's category stores (Categories.siteN.sqlite, Attributes.siteN.sqlite)
        // that the seller downloaded before, site N being theirs; none when empty.
        QString categoryStores;
        // Further user defaults of the seller's.
        QVariantMap defaults;
        // The stretch of the whole tree's quiet that ends an opening.
        int quietMilliseconds = 700;
    };

    explicit ProgramOpening(Options options);
    ~ProgramOpening(); // stops the program when it still runs
    ProgramOpening(const ProgramOpening&) = delete;
    ProgramOpening& operator=(const ProgramOpening&) = delete;

    // Prepares the home and starts the program; false (and a description) when it could not start.
    bool start();
    // Ends the program and every process it started, and waits for them.
    void stop();

    // The program said its window shows every picture, and the tree was quiet after it.
    bool isDone() const { return m_quietSeconds.has_value(); }
    // The program's process; 0 before start() and after stop().
    qint64 pid() const { return m_pid; }
    // The program ended on its own (before stop()).
    bool hasEnded() const { return m_ended; }
    // It ended by a signal (SIGSEGV, SIGABRT ...).
    bool hasCrashed() const { return m_ended && m_crashSignal != 0; }
    // How it ended, with the start of its crash report, for a failure message.
    QString endDescription() const { return m_endDescription; }

    // From the start of the process: to the line that says every picture shows, and to the
    // beginning of the quiet stretch after it.
    std::optional<double> shownSeconds() const { return m_shownSeconds; }
    std::optional<double> quietSeconds() const { return m_quietSeconds; }
    // The CPU time of the whole tree up to the quiet stretch, and the program's own peak of
    // resident memory then (its web engine's processes apart).
    double treeCpuSeconds() const { return m_treeCpuSeconds; }
    double residentPeakMegabytes() const { return m_residentPeakMegabytes; }

    // The CPU time (user and system, in seconds) so far of a process and everything it started;
    // processes that ended meanwhile keep what they had when last seen in `seen`.
    static double treeCpuSeconds(qint64 root, std::map<qint64, double>& seen);

private:
    void sample();
    void noteEnd(int exitCode, QProcess::ExitStatus status);
    bool prepareHome(QString* error) const;
    // A session bus of the opening's own, whose address the program is given; null when none
    // could be started (the program then finds what the environment has). Whatever the bus
    // starts for the program (the keyring) is its child, so that stop() ends it with the bus.
    QString startSessionBus();
    void endSessionBus();

    Options m_options;
    QProcess m_process;
    QProcess m_bus;
    QTimer m_sampler;
    QElapsedTimer m_clock;
    qint64 m_pid = 0;
    std::map<qint64, double> m_cpuSeen;
    // (seconds since start, tree CPU seconds), the last quiet stretch's worth.
    std::vector<std::pair<double, double>> m_samples;
    qint64 m_logRead = 0;
    std::optional<double> m_shownSeconds;
    std::optional<double> m_quietSeconds;
    double m_treeCpuSeconds = 0;
    double m_residentPeakMegabytes = 0;
    bool m_ended = false;
    bool m_stopping = false;
    int m_crashSignal = 0;
    QString m_endDescription;
};

} // namespace dw::test
