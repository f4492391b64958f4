#pragma once
// The answers of the category data that one listing's requests were built with. The verification
// and the listing call of an upload share one record: what the verified request was built from
// (whether the category takes a reserve price, a Best Offer, which condition, which attribute sets
// and attributes, the names and paths its description shows) is what the listing call is built from
// again, whatever the stores answer meanwhile, so that eBay lists what it verified. A question
// asked for the first time goes to the installed sources once, without waiting; an answer is kept
// (a missing store's too), an unanswered one (busy, damaged, newer) is not, and is noted for the
// build under way, which then refuses (QMCategoryDataUnanswered) rather than leave out what the
// stores did not say. A category asked of a site without its categories store is noted too: a
// request refuses for it, a description does not.
//
//     auto record = QMCategoryAnswerRecord::make();
//     {
//         QMCategoryAnswerRecord::Building building(record);   // installed() answers from `record`
//         item = buildTheRequest(listing);
//         building.refuseWhenUnanswered(listing.title(), Building::Refusing::Request); // throws
//     }
//
// The record also carries the deadline of the seller's action: one bound for every wait of it
// (QMCategoryDataSource::waitUntilReadable()). Any thread; a build runs on the main thread.

#include "model/QMCategoryDataSource.h"
#include "model/QMCategoryNameSource.h"

#include <QString>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

class QMCategoryAnswerRecord : public QMCategoryDataSource, public QMCategoryNameSource
{
public:
    // Asks `data` and `names` (either may be null: no category is known then).
    QMCategoryAnswerRecord(std::shared_ptr<QMCategoryDataSource> data, std::shared_ptr<QMCategoryNameSource> names);
    // A record over the sources installed now.
    static std::shared_ptr<QMCategoryAnswerRecord> make();

    QMCategoryAnswer<std::optional<QMCategoryInfo>> categoryForCategoryID(qint64 categoryID,
                                                                          qint64 siteID) const override;
    QMCategoryAnswer<bool> completeDataAvailableForSiteID(qint64 siteID) const override;
    QMCategoryAnswer<QList<qint64>> characteristicSetIDsForCategoryIDs(const QList<qint64>& categoryIDs,
                                                                       qint64 siteID) const override;
    QMCategoryAnswer<std::optional<QList<QMCategoryAttribute>>>
    sortedAttributesForAttributeSet(qint64 setID, qint64 siteID) const override;
    QMCategoryAnswer<QString> cachedCategoryPathForSiteID(qint64 siteID, qint64 categoryID) const override;
    QMCategoryAnswer<QString> characteristicSetNameForSetID(qint64 setID, qint64 siteID) const override;
    QMCategoryAnswer<QString> categoryNameForSiteID(qint64 siteID, qint64 categoryID) const override;
    bool waitUntilReadable(qint64 siteID, Deadline deadline, const std::atomic<bool>* stop = nullptr) const override;

    // The deadline of the seller's action that the record serves; unless one was set, the bound
    // counts from the first time this is asked.
    void setDeadline(Deadline deadline);
    Deadline deadline() const;

    // While one lives on a thread, the installed sources there are this record, and the unanswered
    // questions met are this build's.
    class Building
    {
    public:
        explicit Building(std::shared_ptr<QMCategoryAnswerRecord> record);
        ~Building();
        Building(const Building&) = delete;
        Building& operator=(const Building&) = delete;

        // The heaviest state of the questions this build could not have answered (busy, damaged,
        // newer); Answered when it had every answer it asked for.
        QMCategoryDataState unanswered() const;
        // What the build was for, which the refusal says was not done.
        enum class Refusing { Request, Description };
        // Throws QMCategoryDataUnanswered, with what the seller is told about the listing titled so,
        // when a question went unanswered.
        void refuseWhenUnanswered(const QString& title, Refusing refusing) const;

    private:
        std::shared_ptr<QMCategoryAnswerRecord> m_record;
        std::shared_ptr<QMCategoryAnswerRecord> m_outer;
    };

    // The record a Building installed on this thread; null without one.
    static std::shared_ptr<QMCategoryAnswerRecord> building();

private:
    // The recorded answer under `key`, else `ask()`'s, recorded when it is one.
    template<class Key, class T, class Ask>
    QMCategoryAnswer<T> recorded(std::map<Key, QMCategoryAnswer<T>>& answers, const Key& key, Ask ask) const;
    void noteUnanswered(QMCategoryDataState state) const;

    const std::shared_ptr<QMCategoryDataSource> m_data;
    const std::shared_ptr<QMCategoryNameSource> m_names;
    mutable std::mutex m_mutex;
    mutable std::optional<Deadline> m_deadline;
    mutable QMCategoryDataState m_unansweredInBuild = QMCategoryDataState::Answered;
    using SiteAnd = std::pair<qint64, qint64>;
    mutable std::map<SiteAnd, QMCategoryAnswer<std::optional<QMCategoryInfo>>> m_categories;
    mutable std::map<qint64, QMCategoryAnswer<bool>> m_completeData;
    mutable std::map<std::pair<qint64, std::vector<qint64>>, QMCategoryAnswer<QList<qint64>>> m_setIDs;
    mutable std::map<SiteAnd, QMCategoryAnswer<std::optional<QList<QMCategoryAttribute>>>> m_attributes;
    mutable std::map<SiteAnd, QMCategoryAnswer<QString>> m_paths;
    mutable std::map<SiteAnd, QMCategoryAnswer<QString>> m_setNames;
    mutable std::map<SiteAnd, QMCategoryAnswer<QString>> m_categoryNames;
};
