#pragma once
// A listing document rewritten as an older release wrote its listing: the country named by a code
// ("countryAbb") in place of its ID. Read without the listing's classes (the tools' tests link
// none), every object stays as it was stored but the one key, and is written back so.
//
//     const QString path = ...;   // a document qv-listing create wrote
//     dw::test::nameCountryByCode(path, QStringLiteral("XK"));

#include "platform/archive/ArchivedObject.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <QFile>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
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

} // namespace dw::test
