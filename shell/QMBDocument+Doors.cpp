#include "shell/QMBDocumentDoors_p.h"

#include <QStatusBar>

const std::shared_ptr<QMEbayItem>& QMBDocument::Doors::item() const
{
    return m_document.m_item;
}

QString QMBDocument::Doors::fileName() const
{
    return m_document.m_fileName;
}

QWidget& QMBDocument::Doors::window()
{
    return m_document;
}

QStatusBar& QMBDocument::Doors::statusBar()
{
    return *m_document.statusBar();
}

bool QMBDocument::Doors::isDocumentEdited() const
{
    return m_document.isDocumentEdited();
}

void QMBDocument::Doors::setItemWasChanged(bool changed)
{
    m_document.setItemWasChanged(changed);
}

void QMBDocument::Doors::showEditedMark()
{
    m_document.showEditedMark();
}

void QMBDocument::Doors::updateInterfaceAfterPreparation()
{
    m_document.updateInterfaceAfterPreparation();
}

QMBDocumentSubmission& QMBDocument::Doors::submission()
{
    return *m_document.m_submission;
}

void QMBDocument::Doors::setCurrentVerifyAddItemEnvelope(
    const std::shared_ptr<QMVerifyAddItemOperationEnvelope>& envelope)
{
    m_document.setCurrentVerifyAddItemEnvelope(envelope);
}

void QMBDocument::Doors::setCurrentAddItemEnvelope(const std::shared_ptr<QMAddItemOperationEnvelope>& envelope)
{
    m_document.setCurrentAddItemEnvelope(envelope);
}

void QMBDocument::Doors::registerStartAuctionPanelNotifications(QMSimpleStartAuctionPanelController* sheet)
{
    m_document.registerStartAuctionPanelNotifications(sheet);
}

void QMBDocument::Doors::editItemAttributes()
{
    m_document.editItemAttributes();
}
