#include "model/QMEbayMoneyTransformer.h"

#include "model/QMTypedAmount.h"
#include "platform/core/CocoaNumbers.h"

namespace {

QString twoDecimals(double amount)
{
    QString result = dw::decimalText(amount, 2);
    // A tiny negative amount rounds to zero; a seller must never see "-0.00".
    if (result == QStringLiteral("-0.00"))
        result = QStringLiteral("0.00");
    return result;
}

} // namespace

QVariant QMEbayMoneyTransformer::transform(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QMTypedAmount amount = QMTypedAmount::read(value.toString());
        if (amount.isEmpty())
            return QStringLiteral("0.00");
        if (!amount.isReadable())
            return QVariant();
        return amount.stored();
    }
    bool ok = false;
    const double amount = value.toDouble(&ok);
    return twoDecimals(ok ? amount : 0.0);
}

QString QMEbayMoneyTransformer::storedAmount(const QString& text)
{
    if (text.isNull())
        return text;
    return twoDecimals(dw::doubleValue(QString(text).replace(u',', u'.')));
}

void QMEbayMoneyTransformer::registerTransformer()
{
    dw::ValueTransformer::setValueTransformer(std::make_shared<QMEbayMoneyTransformer>(), transformerName());
}
