#pragma once
// Normalizes money amounts: any amount becomes text with two decimals and "." as separator, the
// same in both directions ("12" -> "12.00", "1234.5" -> "1234.50", 1.125 -> "1.13", 7 -> "7.00",
// "1,5" -> "1.50").
//
// What it is given is what the program keeps and hands on, never a seller's typing (that is read
// where it is typed, QMTypedAmount, and arrives here in the stored form): text is read as stored
// text (QMStoredAmount), the same in every locale, numbers as numbers, and an older release's typed
// shapes ("1.234,56", "12,5", and "1.125", more decimals than this release stores) as they were
// typed; empty text is "0.00". Text that is no amount ("abc", "1,23,4") gives a
// null QVariant: nothing is made of it, and the listing's price setters keep the amount they
// hold. An amount that rounds to zero is "0.00", never "-0.00". Stateless; any thread. The
// application registers it at start under the name "QMEbayMoneyTransformer" (registerTransformer()),
// where the listing's price setters find it.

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

    static QString transformerName() { return QStringLiteral("QMEbayMoneyTransformer"); }
    // Registers a transformer under transformerName(); calling it again changes nothing.
    static void registerTransformer();
};
