#pragma once
// Normalizes money amounts: any amount becomes text with two decimals and "." as separator, the
// same in both directions ("1,5" -> "1.50", "1.234,56" -> "1234.56", "12" -> "12.00", 7 -> "7.00").
//
// Text is read as the seller typed it (QMTypedAmount, in the seller's locale: grouping is read as
// grouping, a currency sign is allowed); empty text is "0.00". Text that is no amount ("abc", two
// decimal separators, digits grouped wrongly) gives a null QVariant: nothing is made of it, and
// the listing's price setters keep the amount they hold. An amount that rounds to zero is "0.00",
// never "-0.00". Stateless; any thread. The application registers it at start under the name
// "QMEbayMoneyTransformer" (registerTransformer()), where the listing's price setters find it.

#include "platform/core/ValueTransformer.h"

#include <QString>
#include <QVariant>

class QMEbayMoneyTransformer : public dw::ValueTransformer
{
public:
    // A null QVariant gives a null QVariant, and so does text that is no amount; anything else the
    // normalized text.
    static QVariant transform(const QVariant& value);
    QVariant transformedValue(const QVariant& value) const override { return transform(value); }
    QVariant reverseTransformedValue(const QVariant& value) const override { return transform(value); }
    bool allowsReverseTransformation() const override { return true; }

    // An amount as documents have always kept it, read as they always were, whatever the locale:
    // "," taken as ".", the leading number ("12.5" -> "12.50", "1.125" -> "1.13").
    static QString storedAmount(const QString& text);

    static QString transformerName() { return QStringLiteral("QMEbayMoneyTransformer"); }
    // Registers a transformer under transformerName(); calling it again changes nothing.
    static void registerTransformer();
};
