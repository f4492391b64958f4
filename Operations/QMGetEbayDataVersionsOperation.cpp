/*
 * Reads the category-tree version for the connector's site and then the attribute-data version,
 * both through the installed QMEbayDataSource. The log entry is marked successful only when both
 * versions are non-zero and the operation was not cancelled in between. Every other path falls
 * through to one failure block. That block fills the error envelope with a message and, when there
 * is one, the data source's last download problem. It also writes a console line and marks the log
 * entry as a failure.
 */
#include "Operations/QMGetEbayDataVersionsOperation.h"

#include "DWEBay2/DWEbayConnector.h"
#include "Operations/QMEbayDataSource.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

QMGetEbayDataVersionsOperation::QMGetEbayDataVersionsOperation(const QMEbayConnectorFactory& connectorFactory,
                                                               bool silent)
    : QMGenericEbayNSOperation(connectorFactory), m_runSilent(silent)
{}

QString QMGetEbayDataVersionsOperation::name() const
{
    return dw::localized("Get eBay Data");
}

QString QMGetEbayDataVersionsOperation::operationDescription() const
{
    return dw::localized("Getting Categories Version");
}

void QMGetEbayDataVersionsOperation::internalMain()
{
    const auto source = QMEbayDataSource::installed();
    const qint64 siteID = connector()->siteID();
    const QString site = QString::number(siteID);
    auto entry = QMLogEntry::getCategoryDataVersionLogEntryForSiteID(siteID);
    addLogEntry(entry);

    // A cancellation before the first read skips it, so the version keeps whatever it held.
    if (!isCancelled())
        m_categoryTreeVersion = source->categoryTreeVersionForSiteID(site);
    // A version of zero counts as unread.
    if (m_categoryTreeVersion != 0) {
        // A cancellation between the two reads clears both versions, so no caller sees a tree
        // version without its attribute version.
        if (isCancelled()) {
            m_categoryTreeVersion = 0;
            m_attributeDataVersion = 0;
        } else {
            m_attributeDataVersion = source->attributeDataVersionForSiteID(site);
            if (m_attributeDataVersion != 0) {
                setSuccessStateForLogEntry(entry);
                return;
            }
        }
    }
    QString message = dw::localized("The versions of the eBay category data could not be read");
    // Appends the data source's reason, for example "…could not be read: <problem>".
    if (const QString problem = source->lastDownloadProblem(); !problem.isEmpty())
        message += QStringLiteral(": ") + problem;
    setErrorEnvelope(QMErrorEnvelope::errorEnvelopeWithMessage(message, QString(), name()));
    dw::consoleWrite(dw::format("%@ failed: %@", QStringLiteral("QMGetEbayDataVersionsOperation"), message));
    setState(QLatin1String(kQMLogEntryStateFailure), entry);
}
