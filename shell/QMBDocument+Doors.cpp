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

void QMBDocument::Doors::setItemWasChanged(bool changed)
{
    m_document.setItemWasChanged(changed);
}

void QMBDocument::Doors::showEditedMark()
{
    m_document.showEditedMark();
}

QMBDocumentSubmission& QMBDocument::Doors::submission()
{
    return *m_document.m_submission;
}
