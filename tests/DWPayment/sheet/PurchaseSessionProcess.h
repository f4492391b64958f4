#pragma once
// One run of dwp-purchase-session (the pay sheet driven as a buyer, in a process of its own), in a
// process group of its own so that a kill reaches its web engine's processes too; its lines are
// read as they come.
//
//     dw::test::PurchaseSessionProcess buyer({QStringLiteral("buy"), gatewayURL});

#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace dw::test {

class PurchaseSessionProcess
{
public:
    explicit PurchaseSessionProcess(const QStringList& arguments)
    {
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start(QStringLiteral(DW_PURCHASE_SESSION), arguments);
    }
    ~PurchaseSessionProcess() { kill(); }
    PurchaseSessionProcess(const PurchaseSessionProcess&) = delete;
    PurchaseSessionProcess& operator=(const PurchaseSessionProcess&) = delete;

    bool said(const QString& line) const { return m_lines.contains(line); }
    bool hasEnded() const { return m_process.state() == QProcess::NotRunning; }
    QStringList told() const { return m_lines.filter(QRegularExpression(QStringLiteral("^told: "))); }
    QString lines() const { return m_lines.join(QStringLiteral(" / ")); }
    void kill()
    {
        // A process already gone has no group (and -0 would be ours).
        if (const auto pid = pid_t(m_process.processId()); pid > 0 && !hasEnded())
            ::kill(-pid, SIGKILL);
        m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

} // namespace dw::test
