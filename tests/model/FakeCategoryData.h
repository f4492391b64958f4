#pragma once
// Category data for tests: categories, attribute sets and cached paths of any site, installed as
// the model's category data while it lives. Counts the category lookups, so a test can show that
// a rule answered without asking.

#include "model/QMCategoryDataSource.h"

#include <QMap>
#include <QSet>
#include <gtest/gtest.h>
#include <utility>

class FakeCategoryData final : public QMCategoryDataSource
{
public:
    using Key = std::pair<qint64, qint64>; // site ID, category or set ID
    template<class T>
    using Answer = QMCategoryAnswer<T>;

    // The state every question about the site is answered with: another program holds its stores
    // (busySites), they were written by a newer version (newerSites), or found damaged.
    std::optional<QMCategoryDataState> unreadable(qint64 siteID) const
    {
        if (busySites.contains(siteID))
            return QMCategoryDataState::Busy;
        if (newerSites.contains(siteID))
            return QMCategoryDataState::NewerVersion;
        if (damagedSites.contains(siteID))
            return QMCategoryDataState::Damaged;
        if (missingSites.contains(siteID))
            return QMCategoryDataState::Missing;
        return std::nullopt;
    }

    Answer<std::optional<QMCategoryInfo>> categoryForCategoryID(qint64 categoryID, qint64 siteID) const override
    {
        ++lookups;
        if (damagedOnLookup.contains(siteID))
            damagedSites.insert(siteID);
        if (const auto state = unreadable(siteID))
            return Answer<std::optional<QMCategoryInfo>>::unanswered(*state);
        const auto it = categories.constFind({siteID, categoryID});
        return Answer<std::optional<QMCategoryInfo>>::answered(
            it == categories.constEnd() ? std::nullopt : std::optional<QMCategoryInfo>(*it));
    }
    Answer<bool> completeDataAvailableForSiteID(qint64 siteID) const override
    {
        // As the stores answer: a site without them has no complete data.
        if (missingSites.contains(siteID) && !busySites.contains(siteID))
            return Answer<bool>::answered(false);
        if (const auto state = unreadable(siteID))
            return Answer<bool>::unanswered(*state);
        return Answer<bool>::answered(completeSites.contains(siteID));
    }
    Answer<QList<qint64>> characteristicSetIDsForCategoryIDs(const QList<qint64>& categoryIDs,
                                                             qint64 siteID) const override
    {
        if (const auto state = unreadable(siteID))
            return Answer<QList<qint64>>::unanswered(*state);
        QList<qint64> ids;
        for (qint64 categoryID : categoryIDs)
            ids += setIDsOfCategory.value({siteID, categoryID});
        return Answer<QList<qint64>>::answered(ids);
    }
    Answer<std::optional<QList<QMCategoryAttribute>>> sortedAttributesForAttributeSet(qint64 setID,
                                                                                      qint64 siteID) const override
    {
        using Attributes = std::optional<QList<QMCategoryAttribute>>;
        if (const auto state = unreadable(siteID))
            return Answer<Attributes>::unanswered(*state);
        const auto it = attributeSets.constFind({siteID, setID});
        return Answer<Attributes>::answered(it == attributeSets.constEnd() ? std::nullopt : Attributes(*it));
    }
    Answer<QString> cachedCategoryPathForSiteID(qint64 siteID, qint64 categoryID) const override
    {
        if (const auto state = unreadable(siteID))
            return Answer<QString>::unanswered(*state);
        return Answer<QString>::answered(paths.value({siteID, categoryID}));
    }

    // A held site's holder lets go within the bound when `letGoOnWait` is set (its stores are
    // readable from then on); otherwise it keeps them past the bound, which is told at once.
    bool waitUntilReadable(qint64 siteID, Deadline, const std::atomic<bool>* = nullptr) const override
    {
        ++waits;
        if (letGoOnWait)
            busySites.remove(siteID);
        return !busySites.contains(siteID);
    }

    void addCategory(qint64 siteID, const QMCategoryInfo& category)
    {
        categories.insert({siteID, category.categoryID}, category);
    }

    QMap<Key, QMCategoryInfo> categories;
    QSet<qint64> completeSites;
    // Sites whose stores another program holds: every question about them is answered busy.
    mutable QSet<qint64> busySites;
    bool letGoOnWait = false;
    mutable int waits = 0;
    // Sites whose store a newer version wrote: their categories are not read.
    QSet<qint64> newerSites;
    // Sites whose store was found damaged; those of `damagedOnLookup` are found so by their first
    // lookup.
    mutable QSet<qint64> damagedSites;
    QSet<qint64> damagedOnLookup;
    // Sites without stores (never downloaded): every question of their data is answered missing.
    QSet<qint64> missingSites;
    QMap<Key, QList<qint64>> setIDsOfCategory;
    QMap<Key, QList<QMCategoryAttribute>> attributeSets;
    QMap<Key, QString> paths;
    mutable int lookups = 0;
};

// Installs a FakeCategoryData for one scope.
class ScopedCategoryData
{
public:
    ScopedCategoryData() : m_data(std::make_shared<FakeCategoryData>()) { QMCategoryDataSource::install(m_data); }
    ~ScopedCategoryData() { QMCategoryDataSource::install(nullptr); }
    ScopedCategoryData(const ScopedCategoryData&) = delete;
    ScopedCategoryData& operator=(const ScopedCategoryData&) = delete;

    FakeCategoryData* operator->() const { return m_data.get(); }
    FakeCategoryData& operator*() const { return *m_data; }

private:
    std::shared_ptr<FakeCategoryData> m_data;
};

// The value of an answer the test expects to be answered; a failure (and the type's default value)
// otherwise.
template<class T>
T answeredValue(const QMCategoryAnswer<T>& answer)
{
    EXPECT_TRUE(answer.isAnswered()) << "unanswered: " << int(answer.state());
    return answer.isAnswered() ? answer.value() : T();
}

inline QMCategoryCondition condition(qint64 identifier, const char* name, qint64 index)
{
    return {identifier, QString::fromUtf8(name), index};
}

inline QMCategoryInfo categoryWithConditions(qint64 categoryID, std::optional<QList<QMCategoryCondition>> conditions)
{
    QMCategoryInfo category;
    category.categoryID = categoryID;
    category.conditionSet = std::move(conditions);
    return category;
}
