#pragma once
// Keeps a field of the listing's title or subtitle within eBay's limit, counted as eBay counts
// (QMListingTextLimits): an edit that would pass the limit is refused whole, with a beep and a
// word beside the field that says the limit, never cut or dropped without one. A text already past
// the limit when it was set (from a file, another place) is shown whole and may be shortened; the
// listing's check refuses it until it is.
//
//     titleLineEdit->setValidator(new QMListingTextLimitValidator(titleLineEdit, QStringLiteral("title")));
//
// Main thread; owned by its field.

#include <QPointer>
#include <QValidator>

class QLineEdit;

class QMListingTextLimitValidator : public QValidator
{
    Q_OBJECT

public:
    // `key` names the listing's field: "title" or "subTitle".
    QMListingTextLimitValidator(QLineEdit* field, const QString& key);

    State validate(QString& input, int& position) const override;

private:
    QPointer<QLineEdit> m_field;
    QString m_key;
    qsizetype m_limit;
    // How long a text the program set past the limit stays allowed while the seller shortens it.
    mutable qsizetype m_allowance = 0;
};
