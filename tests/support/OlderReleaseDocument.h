#pragma once
// A listing document rewritten as an older release wrote its listing: the country named by a code
// ("countryAbb") in place of its ID, or amounts kept as the seller typed them ("1.234,56") in place
// of the stored form. Read without the listing's classes (the tools' tests link none), every object
// stays as it was stored but the keys changed, and is written back so.
//
//     const QString path = ...;   // a document qv-listing create wrote
//     dw::test::nameCountryByCode(path, QStringLiteral("XK"));
//     dw::test::keepAmountsAsTyped(path, {{"minimumBid", "1.234,56"}, {"serviceFee", "4,90"}});

#include "platform/archive/ArchivedObject.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace dw::test {

inline void nameCountryByCode(const QString& path, const QString& code)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    const auto root = dw::KeyedUnarchiver::unarchiveObjectWithData(file.readAll(), &error);
    file.close();
    ASSERT_TRUE(root) << error.toStdString();
    QVariantList containers = root->toList();
    ASSERT_FALSE(containers.isEmpty());
    const auto container = dw::archivedObjectCast<dw::OpaqueArchivedObject>(containers.first());
    ASSERT_TRUE(container) << "the listing's classes are not to be known here";
    const auto item = dw::archivedObjectCast<dw::OpaqueArchivedObject>(container->value(QStringLiteral("item")));
    ASSERT_TRUE(item);
    QVariantMap itemFields = item->fields();
    itemFields.remove(QStringLiteral("countryID"));
    itemFields.insert(QStringLiteral("countryAbb"), QVariant::fromValue(dw::ArchiveReference{code}));
    QVariantMap containerFields = container->fields();
    containerFields.insert(QStringLiteral("item"),
                           QVariant::fromValue(dw::ArchiveReference{dw::archiveValue(
                               std::make_shared<dw::OpaqueArchivedObject>(item->archiveClassChain(), itemFields))}));
    containers.first() =
        dw::archiveValue(std::make_shared<dw::OpaqueArchivedObject>(container->archiveClassChain(), containerFields));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.write(dw::KeyedArchiver::archivedDataWithRootObject(containers)) > 0);
}

namespace detail {

// The value with every text under one of the keys (in an object's fields or a dictionary, at any
// depth) replaced by the key's text; `replaced` counts them.
inline QVariant withTexts(const QVariant& value, const QMap<QString, QString>& texts, int& replaced)
{
    if (value.typeId() == qMetaTypeId<dw::ArchiveReference>())
        return QVariant::fromValue(
            dw::ArchiveReference{withTexts(value.value<dw::ArchiveReference>().target, texts, replaced)});
    if (const auto object = dw::archivedObjectCast<dw::OpaqueArchivedObject>(value)) {
        QVariantMap fields = object->fields();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (texts.contains(it.key())) {
                it.value() = QVariant::fromValue(dw::ArchiveReference{texts.value(it.key())});
                ++replaced;
            } else {
                it.value() = withTexts(it.value(), texts, replaced);
            }
        }
        return dw::archiveValue(std::make_shared<dw::OpaqueArchivedObject>(object->archiveClassChain(), fields));
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (texts.contains(it.key())) {
                it.value() = texts.value(it.key());
                ++replaced;
            } else {
                it.value() = withTexts(it.value(), texts, replaced);
            }
        }
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& element : list)
            element = withTexts(element, texts, replaced);
        return list;
    }
    return value;
}

// The value with the "serviceFee" of the i-th row of every "domesticShippingServices" list made
// fees[i]; `replaced` counts the rows.
inline QVariant withServiceFees(const QVariant& value, const QStringList& fees, int& replaced)
{
    if (value.typeId() == qMetaTypeId<dw::ArchiveReference>())
        return QVariant::fromValue(
            dw::ArchiveReference{withServiceFees(value.value<dw::ArchiveReference>().target, fees, replaced)});
    const auto rowsWithFees = [&](const QVariant& list) {
        const bool referenced = list.typeId() == qMetaTypeId<dw::ArchiveReference>();
        QVariantList rows = (referenced ? list.value<dw::ArchiveReference>().target : list).toList();
        for (qsizetype index = 0; index < rows.size() && index < fees.size(); ++index) {
            const bool rowReferenced = rows[index].typeId() == qMetaTypeId<dw::ArchiveReference>();
            QVariantMap row = (rowReferenced ? rows[index].value<dw::ArchiveReference>().target : rows[index]).toMap();
            row.insert(QStringLiteral("serviceFee"), fees.at(index));
            rows[index] = rowReferenced ? QVariant::fromValue(dw::ArchiveReference{row}) : QVariant(row);
            ++replaced;
        }
        return referenced ? QVariant::fromValue(dw::ArchiveReference{rows}) : QVariant(rows);
    };
    if (const auto object = dw::archivedObjectCast<dw::OpaqueArchivedObject>(value)) {
        QVariantMap fields = object->fields();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            it.value() = it.key() == QLatin1String("domesticShippingServices")
                             ? rowsWithFees(it.value())
                             : withServiceFees(it.value(), fees, replaced);
        return dw::archiveValue(std::make_shared<dw::OpaqueArchivedObject>(object->archiveClassChain(), fields));
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = withServiceFees(it.value(), fees, replaced);
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& element : list)
            element = withServiceFees(element, fees, replaced);
        return list;
    }
    return value;
}

} // namespace detail

// The value with every archived object in it (behind references, in lists and dictionaries, at any
// depth) handed to `change` with its class name and fields, which it may change in place; the walk
// goes on into the object's fields when `change` answers true.
inline QVariant withObjectsChanged(const QVariant& value,
                                   const std::function<bool(const QString& className, QVariantMap& fields)>& change)
{
    if (value.typeId() == qMetaTypeId<dw::ArchiveReference>())
        return QVariant::fromValue(
            dw::ArchiveReference{withObjectsChanged(value.value<dw::ArchiveReference>().target, change)});
    if (const auto object = dw::archivedObjectCast<dw::OpaqueArchivedObject>(value)) {
        QVariantMap fields = object->fields();
        if (change(object->archiveClassName(), fields)) {
            for (auto it = fields.begin(); it != fields.end(); ++it)
                it.value() = withObjectsChanged(it.value(), change);
        }
        return dw::archiveValue(std::make_shared<dw::OpaqueArchivedObject>(object->archiveClassChain(), fields));
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = withObjectsChanged(it.value(), change);
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& element : list)
            element = withObjectsChanged(element, change);
        return list;
    }
    return value;
}

// Reads the document at `path`, gives its archived root to `rewrite` and writes back what that
// returns, as another program may have written the file.
inline void rewriteDocument(const QString& path, const std::function<QVariant(const QVariant&)>& rewrite)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    const auto root = dw::KeyedUnarchiver::unarchiveObjectWithData(file.readAll(), &error);
    file.close();
    ASSERT_TRUE(root) << error.toStdString();
    const QVariant rewritten = rewrite(*root);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.write(dw::KeyedArchiver::archivedDataWithRootObject(rewritten)) > 0);
}

// Every value under one of the keys (the listing's prices, the service rows' "serviceFee" and
// "serviceAdditionalFee", the shipping terms' "packagingHandlingCosts") becomes the key's text, as
// an older release kept what its seller typed.
inline void keepAmountsAsTyped(const QString& path, const QMap<QString, QString>& amounts)
{
    int replaced = 0;
    rewriteDocument(path, [&](const QVariant& root) { return detail::withTexts(root, amounts, replaced); });
    ASSERT_GE(replaced, amounts.size()) << "every key names an amount the document holds";
}

} // namespace dw::test

namespace dw::test {

// The domestic shipping services' costs, row by row, become the texts, as an older release kept
// what its seller typed; the document has a row for each.
inline void keepServiceFeesAsTyped(const QString& path, const QStringList& fees)
{
    int replaced = 0;
    rewriteDocument(path, [&](const QVariant& root) { return detail::withServiceFees(root, fees, replaced); });
    ASSERT_EQ(replaced, fees.size()) << "the document has a service row for every cost";
}

} // namespace dw::test
