#pragma once
// The values of one of the seller's own item specifics, whatever form its listing holds them in:
// a text is one value, a list each of its members, a number its text. eBay takes a name with one
// or more texts; a form that is none of these (a dictionary, a list inside a list, a yes/no, data,
// a date) has no value eBay can take, and is refused where it is found rather than sent empty.
// Any thread.
//
//     const auto values = QMCustomSpecificValues::valuesOf(item.customItemSpecifics().value("Brand"));
//     if (!values) ... // refused: no form eBay takes

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace QMCustomSpecificValues {

// The texts the stored value sends, in order; nullopt for a form eBay cannot take.
std::optional<QStringList> valuesOf(const QVariant& stored);
// The name of the first specific (in name order) whose value has no form eBay takes; null when
// every one has.
QString firstUnsendable(const QVariantMap& specifics);

} // namespace QMCustomSpecificValues
