#include "model/widgets/QMListingTextLimitValidator.h"

#include "model/QMListingTextLimits.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolTip>

QMListingTextLimitValidator::QMListingTextLimitValidator(QLineEdit* field, const QString& key)
    : QValidator(field), m_field(field), m_key(key),
      m_limit(QMListingTextLimits::limitForKey(key).value_or(QMListingTextLimits::kTitle))
{}

QValidator::State QMListingTextLimitValidator::validate(QString& input, int&) const
{
    const qsizetype count = QMListingTextLimits::characterCount(input);
    if (count <= m_limit)
        return Acceptable;
    // The field asks after the text changed, and setText asks too: a text set by the program
    // (from the document) leaves the field unmodified and is shown whole, however long; the
    // seller's edits may shorten it, never lengthen it again.
    if (!m_field || !m_field->isModified()) {
        m_allowance = count;
        return Acceptable;
    }
    if (count <= m_allowance) {
        m_allowance = count;
        return Acceptable;
    }
    QApplication::beep();
    QToolTip::showText(m_field->mapToGlobal(QPoint(0, m_field->height())), QMListingTextLimits::refusalText(m_key),
                       m_field);
    return Invalid;
}
