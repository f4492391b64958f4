/*
 * Turns a stored amount into normalized text: invalid or null input and unreadable amounts give a
 * null QVariant, an empty amount gives "0.00", anything else QMStoredAmount's text.
 */
#include "model/QMEbayMoneyTransformer.h"

#include "model/QMStoredAmount.h"

QVariant QMEbayMoneyTransformer::transform(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const QMStoredAmount amount = QMStoredAmount::read(value);
    if (amount.isEmpty())
        return QStringLiteral("0.00");
    if (!amount.isReadable())
        return QVariant();
    return amount.text();
}

void QMEbayMoneyTransformer::registerTransformer()
{
    dw::ValueTransformer::setValueTransformer(std::make_shared<QMEbayMoneyTransformer>(), transformerName());
}
