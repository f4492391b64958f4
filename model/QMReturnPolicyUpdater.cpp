/*
 * Moves return-policy data held as attribute values into a listing's own return-policy fields,
 * driven by a per-site table. The table is either passed to the constructor or fetched from the
 * preferences store on first use and then kept in m_table. updateReturnPolicyInItemIfNeeded finds
 * the site's entry by the item's site ID and checks that the item carries that set with no
 * return-policy field filled in. It then maps each attribute's first chosen value through the
 * table, with the "default" entry supplying any key the site's entry leaves out. The shared
 * instance sits in a function-local slot that tests can replace.
 */
#include "model/QMReturnPolicyUpdater.h"

#include "model/QMReturnPolicyUpdaterForTesting.h"

#include "model/QMEbayAttributeValue.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"

#include "DWKit/QMLog.h"

#include "platform/archive/ArchivedObject.h"

#include <QVariantList>

namespace {

std::unique_ptr<QMReturnPolicyUpdater>& sharedSlot()
{
    // Replacing the slot through the testing hook destroys the previous updater, so a reference
    // returned by an earlier sharedInstance call does not survive that replacement.
    static std::unique_ptr<QMReturnPolicyUpdater> updater;
    return updater;
}

// The first chosen value of an attribute, or null.
std::shared_ptr<QMEbayAttributeValue> firstValue(const QVariantMap& chosen, const QString& attributeID)
{
    const QVariantList values = chosen.value(attributeID).toList();
    if (values.isEmpty())
        return nullptr;
    // Only the first chosen value counts; any later values are ignored.
    return dw::archivedObjectCast<QMEbayAttributeValue>(values.first());
}

} // namespace

QMReturnPolicyUpdater::QMReturnPolicyUpdater(std::optional<QVariantMap> table) : m_table(std::move(table)) {}

QMReturnPolicyUpdater& QMReturnPolicyUpdater::sharedInstance()
{
    std::unique_ptr<QMReturnPolicyUpdater>& slot = sharedSlot();
    // Made without a table, so its first use fetches the table from the preferences store.
    if (!slot)
        slot = std::make_unique<QMReturnPolicyUpdater>();
    return *slot;
}

void QMReturnPolicyUpdaterForTesting::setSharedInstance(std::unique_ptr<QMReturnPolicyUpdater> updater)
{
    sharedSlot() = std::move(updater);
}

const QVariantMap& QMReturnPolicyUpdater::decryptedReturnPolicyMigration()
{
    // A missing resource becomes an empty map that is kept, so each updater asks the store at most
    // once, even when the store had nothing.
    if (!m_table)
        m_table = QMPreferencesManager::sharedInstance().decryptedReturnPolicyMigration().value_or(QVariantMap());
    return *m_table;
}

QString QMReturnPolicyUpdater::returnPolicyAttributeSetIDForSiteID(qint64 siteID)
{
    // Table keys are site IDs as decimal text, so site 77 looks up "77"; the "default" entry is
    // not consulted here.
    const QVariant setID = decryptedReturnPolicyMigration()
                               .value(QString::number(siteID))
                               .toMap()
                               .value(QStringLiteral("returnPolicySetID"));
    if (!setID.isValid()) {
        // The table ships empty; a site without an entry has nothing to migrate.
        QMLog("Could not find return policy attribute set ID for site ID %ld", siteID);
        return QString();
    }
    return setID.toString();
}

QVariant QMReturnPolicyUpdater::valueFromSiteInfo(const QVariantMap& siteInfo, const QString& key,
                                                  const QVariantMap& fallbackInfo)
{
    const QVariant value = siteInfo.value(key);
    // A key present in the site entry wins even when its value is an empty string; only an absent
    // key falls back.
    return value.isValid() ? value : fallbackInfo.value(key);
}

void QMReturnPolicyUpdater::updateReturnPolicyInItemIfNeeded(QMEbayItem& item)
{
    const QVariantMap& table = decryptedReturnPolicyMigration();
    const QVariantMap siteInfo = table.value(item.siteIDAsString()).toMap();
    const QString setID = siteInfo.value(QStringLiteral("returnPolicySetID")).toString();
    // Without a set ID for the site, or without that set on the item, there is nothing to move.
    if (setID.isEmpty() || item.attributeSets().isEmpty() || !item.attributeSets().contains(setID))
        return;
    // Any field already set stops the whole migration, so no existing return-policy value is
    // overwritten.
    if (item.returnPolicyAccepted() || !item.returnPolicyDescription().isNull() ||
        !item.returnPolicyReturnsWithinOption().isNull() || !item.returnPolicyRefundOption().isNull() ||
        !item.returnPolicyShippingCostPaidByOption().isNull())
        return;

    const QVariantMap fallback = table.value(QStringLiteral("default")).toMap();
    const QVariant chosenValue = item.attributeValuesForSetID(setID);
    if (chosenValue.typeId() != QMetaType::QVariantMap) {
        QMLog("updateReturnPolicyInItemIfNeeded: could not find returnPolicySet for ID: %@", setID);
        return;
    }
    const QVariantMap chosen = chosenValue.toMap();
    const auto info = [&](const char* key) { return valueFromSiteInfo(siteInfo, QString::fromLatin1(key), fallback); };

    // Accepted becomes true only when the first chosen value's ID equals the table's accepted ID;
    // any other value sets it to false.
    if (const auto value = firstValue(chosen, info("returnAcceptedAttribute").toString()))
        item.setReturnPolicyAccepted(value->identifier() == info("returnAcceptedAttributeID").toString());
    if (const auto value = firstValue(chosen, info("descriptionAttribute").toString())) {
        // The description takes the value's name only when the value's ID matches; otherwise the
        // field stays unset.
        if (value->identifier() == info("descriptionAttributeID").toString())
            item.setReturnPolicyDescription(value->name());
    }
    // An option missing from the table leaves the field unset.
    const auto option = [&](const char* valuesKey, const std::shared_ptr<QMEbayAttributeValue>& value) {
        // The table maps each value ID to the option text stored in the field.
        const QVariant entry = info(valuesKey).toMap().value(value->identifier());
        return entry.isValid() ? entry.toString() : QString();
    };
    // The attribute names also come from the table, so a site can use its own attribute IDs.
    if (const auto value = firstValue(chosen, info("itemMustReturnWithinAttribute").toString()))
        item.setReturnPolicyReturnsWithinOption(option("itemMustReturnWithinAttributeValues", value));
    if (const auto value = firstValue(chosen, info("refundWillBeGivenAsAttribute").toString()))
        item.setReturnPolicyRefundOption(option("refundWillBeGivenAsAttributeValues", value));
    if (const auto value = firstValue(chosen, info("returnShippingWillBePaidByAttribute").toString()))
        item.setReturnPolicyShippingCostPaidByOption(option("returnShippingWillBePaidByAttributeValues", value));
}
