/*
 * Merges the failures of the member eBay operations into one error envelope once every member has
 * finished or been cancelled. postprocessOperation runs after each member, so the merge happens
 * only at the end, in collectErrorEnvelopes. Each failed member adds its error list, may replace
 * the eBay message, and counts toward whether the whole batch heard nothing. The result is kept in
 * m_errorEnvelope, which errorOccurred reads and the progress panel is shown from.
 */
#include "Operations/QMGenericEbayNSOperationEnvelope.h"

#include "Operations/QMGenericEbayNSOperation.h"
#include "model/QMErrorEnvelope.h"

void QMGenericEbayNSOperationEnvelope::postprocessOperation(const DWNSOperationPtr& operation)
{
    // The base class handles the member first; the completion test below depends on its
    // bookkeeping.
    DWNSOperationEnvelope::postprocessOperation(operation);
    if (allOperationsFinishedOrCanceled())
        collectErrorEnvelopes();
}

void QMGenericEbayNSOperationEnvelope::collectErrorEnvelopes()
{
    QMErrorList errors;
    QString message;
    QString operationName;
    // Only when every call that failed heard nothing is the whole a silence.
    bool anyFailed = false;
    bool allSilent = true;
    for (const auto& member : operations()) {
        const auto operation = std::dynamic_pointer_cast<QMGenericEbayNSOperation>(member);
        if (!operation)
            continue;
        // The first eBay member's name labels the envelope, whether or not that member failed.
        if (operationName.isNull())
            operationName = operation->name();
        if (const auto gathered = gatherErrorsOfOperation(*operation, errors, message)) {
            anyFailed = true;
            allSilent = allSilent && gathered->nothingReceived();
        }
    }
    // No envelope is built when no member left errors or a message.
    if (errors.isEmpty() && message.isEmpty())
        return;
    auto envelope = std::make_shared<QMErrorEnvelope>(QStringLiteral("eBay"), operationName);
    envelope->setErrors(errors);
    envelope->setEBayMessage(message);
    // With no failed member this is false even though allSilent is still true. With two failures,
    // one silent and one not, it is false too.
    envelope->setNothingReceived(anyFailed && allSilent);
    m_errorEnvelope = envelope;
}

std::shared_ptr<QMErrorEnvelope>
QMGenericEbayNSOperationEnvelope::gatherErrorsOfOperation(const QMGenericEbayNSOperation& operation,
                                                          QMErrorList& errors, QString& message)
{
    // A member that did not fail returns null, so the caller does not count it toward anyFailed.
    if (!operation.errorOccurred())
        return nullptr;
    auto envelope = operation.errorEnvelope();
    errors << envelope->errors();
    // A later non-empty message replaces an earlier one, so the last failed member that has a
    // message wins.
    if (!envelope->eBayMessage().isEmpty())
        message = envelope->eBayMessage();
    return envelope;
}

bool QMGenericEbayNSOperationEnvelope::errorOccurred() const
{
    // An envelope that carries only an eBay message, with an empty error list, does not count as
    // an error here.
    return m_errorEnvelope && !m_errorEnvelope->errors().isEmpty();
}

void QMGenericEbayNSOperationEnvelope::updateViewInProgressPanel()
{
    // Without a progress panel controller this does nothing.
    if (m_progressPanelController)
        m_progressPanelController->updateViewForEnvelope(*this);
}
