/*
 * Caches category answers from the installed data and name sources, and tracks the heaviest
 * unanswered state seen while a Building is active on the thread. Each question goes through
 * recorded(), which returns a cached answer or asks the source outside the lock. Answered and
 * missing results are cached; busy, damaged and newer-version results are only noted, and the
 * source is asked again next time. A Building installs its record as the thread's current one,
 * resets the noted state and restores the outer record when destroyed; refuseWhenUnanswered()
 * turns a noted state into a thrown QMCategoryDataUnanswered. Without a source, each question
 * answers null, empty or false.
 */
#include "model/QMCategoryAnswerRecord.h"

#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

namespace {

// The record a Building installed on this thread.
thread_local std::shared_ptr<QMCategoryAnswerRecord> t_building;

} // namespace

QMCategoryAnswerRecord::QMCategoryAnswerRecord(std::shared_ptr<QMCategoryDataSource> data,
                                               std::shared_ptr<QMCategoryNameSource> names)
    : m_data(std::move(data)), m_names(std::move(names))
{}

std::shared_ptr<QMCategoryAnswerRecord> QMCategoryAnswerRecord::make()
{
    // Takes the sources installed at this moment; a source installed later is not seen by this
    // record.
    return std::make_shared<QMCategoryAnswerRecord>(QMCategoryDataSource::installed(),
                                                    QMCategoryNameSource::installed());
}

std::shared_ptr<QMCategoryAnswerRecord> QMCategoryAnswerRecord::building()
{
    // Null when no Building is active on this thread.
    return t_building;
}

void QMCategoryAnswerRecord::noteUnanswered(QMCategoryDataState state) const
{
    std::lock_guard lock(m_mutex);
    // Keeps the heavier state, e.g. Busy then Damaged leaves Damaged, and Damaged then Busy also
    // leaves Damaged.
    m_unansweredInBuild = heavierState(m_unansweredInBuild, state);
}

template<class Key, class T, class Ask>
QMCategoryAnswer<T> QMCategoryAnswerRecord::recorded(std::map<Key, QMCategoryAnswer<T>>& answers, const Key& key,
                                                     Ask ask) const
{
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = answers.find(key); found != answers.end())
            return found->second;
    }
    // Asked outside the lock: a store's answer may take a moment, and the record serves no one
    // else meanwhile.
    QMCategoryAnswer<T> answer = ask();
    // Answered and Missing are kept for the record's life. The other states are not cached, so the
    // next question asks the store again and may get an answer once the store is readable.
    switch (answer.state()) {
    case QMCategoryDataState::Answered:
    case QMCategoryDataState::Missing: {
        std::lock_guard lock(m_mutex);
        // An answer recorded meanwhile stays: every build sees the first.
        return answers.emplace(key, std::move(answer)).first->second;
    }
    case QMCategoryDataState::Busy:
    case QMCategoryDataState::Damaged:
    case QMCategoryDataState::NewerVersion:
        // Noted for the current build even though the caller also gets the state, so the build can
        // refuse afterwards.
        noteUnanswered(answer.state());
        break;
    }
    return answer;
}

QMCategoryAnswer<std::optional<QMCategoryInfo>> QMCategoryAnswerRecord::categoryForCategoryID(qint64 categoryID,
                                                                                              qint64 siteID) const
{
    // Keyed by site, then category, so the same ID on two sites is cached apart. A cached Missing
    // is noted again on every call, not only the first.
    auto answer = recorded(m_categories, SiteAnd{siteID, categoryID}, [&] {
        return m_data ? m_data->categoryForCategoryID(categoryID, siteID)
                      : QMCategoryAnswer<std::optional<QMCategoryInfo>>::answered(std::nullopt);
    });
    // Without the site's categories store nothing says whether the category takes a reserve price,
    // a Best Offer or the listing's condition: a request is not built on "no" for them (a
    // description, which only shows the category, is; see refuseWhenUnanswered()).
    if (answer.state() == QMCategoryDataState::Missing)
        noteUnanswered(QMCategoryDataState::Missing);
    return answer;
}

QMCategoryAnswer<bool> QMCategoryAnswerRecord::completeDataAvailableForSiteID(qint64 siteID) const
{
    return recorded(m_completeData, siteID, [&] {
        // Without a data source a site has no complete data: an answered false, not Missing.
        return m_data ? m_data->completeDataAvailableForSiteID(siteID) : QMCategoryAnswer<bool>::answered(false);
    });
}

QMCategoryAnswer<QList<qint64>>
QMCategoryAnswerRecord::characteristicSetIDsForCategoryIDs(const QList<qint64>& categoryIDs, qint64 siteID) const
{
    // The key keeps the IDs in the order given, so the same IDs in another order make a separate
    // entry.
    const std::pair key{siteID, std::vector<qint64>(categoryIDs.begin(), categoryIDs.end())};
    return recorded(m_setIDs, key, [&] {
        return m_data ? m_data->characteristicSetIDsForCategoryIDs(categoryIDs, siteID)
                      : QMCategoryAnswer<QList<qint64>>::answered({});
    });
}

QMCategoryAnswer<std::optional<QList<QMCategoryAttribute>>>
QMCategoryAnswerRecord::sortedAttributesForAttributeSet(qint64 setID, qint64 siteID) const
{
    return recorded(m_attributes, SiteAnd{siteID, setID}, [&] {
        return m_data ? m_data->sortedAttributesForAttributeSet(setID, siteID)
                      : QMCategoryAnswer<std::optional<QList<QMCategoryAttribute>>>::answered(std::nullopt);
    });
}

QMCategoryAnswer<QString> QMCategoryAnswerRecord::cachedCategoryPathForSiteID(qint64 siteID, qint64 categoryID) const
{
    return recorded(m_paths, SiteAnd{siteID, categoryID}, [&] {
        return m_data ? m_data->cachedCategoryPathForSiteID(siteID, categoryID)
                      : QMCategoryAnswer<QString>::answered(QString());
    });
}

QMCategoryAnswer<QString> QMCategoryAnswerRecord::characteristicSetNameForSetID(qint64 setID, qint64 siteID) const
{
    return recorded(m_setNames, SiteAnd{siteID, setID}, [&] {
        return m_data ? m_data->characteristicSetNameForSetID(setID, siteID)
                      : QMCategoryAnswer<QString>::answered(QString());
    });
}

QMCategoryAnswer<QString> QMCategoryAnswerRecord::categoryNameForSiteID(qint64 siteID, qint64 categoryID) const
{
    return recorded(m_categoryNames, SiteAnd{siteID, categoryID}, [&] {
        return m_names ? m_names->categoryNameForSiteID(siteID, categoryID)
                       : QMCategoryAnswer<QString>::answered(QString());
    });
}

bool QMCategoryAnswerRecord::waitUntilReadable(qint64 siteID, Deadline deadline, const std::atomic<bool>* stop) const
{
    // Without a data source there is nothing to wait for, so this reports readable at once.
    return !m_data || m_data->waitUntilReadable(siteID, deadline, stop);
}

void QMCategoryAnswerRecord::setDeadline(Deadline deadline)
{
    std::lock_guard lock(m_mutex);
    m_deadline = deadline;
}

QMCategoryDataSource::Deadline QMCategoryAnswerRecord::deadline() const
{
    std::lock_guard lock(m_mutex);
    // The deadline is fixed on first read, from the current time, and later questions share it
    // until setDeadline() replaces it.
    if (!m_deadline)
        m_deadline = deadlineFromNow();
    return *m_deadline;
}

QMCategoryAnswerRecord::Building::Building(std::shared_ptr<QMCategoryAnswerRecord> record)
    : m_record(std::move(record)), m_outer(t_building)
{
    if (m_record) {
        std::lock_guard lock(m_record->m_mutex);
        // Resets the noted state so that only questions asked during this build count.
        m_record->m_unansweredInBuild = QMCategoryDataState::Answered;
    }
    t_building = m_record;
}

QMCategoryAnswerRecord::Building::~Building()
{
    // Puts back the outer record, which may be null.
    t_building = m_outer;
}

QMCategoryDataState QMCategoryAnswerRecord::Building::unanswered() const
{
    // A Building with no record never refuses.
    if (!m_record)
        return QMCategoryDataState::Answered;
    std::lock_guard lock(m_record->m_mutex);
    return m_record->m_unansweredInBuild;
}

void QMCategoryAnswerRecord::Building::refuseWhenUnanswered(const QString& title, Refusing refusing) const
{
    const QMCategoryDataState state = unanswered();
    if (state == QMCategoryDataState::Answered)
        return;
    // A description shows a category of a site without its store as not found; a request is not
    // sent without what that store would have said.
    if (state == QMCategoryDataState::Missing && refusing == Refusing::Description)
        return;
    // What did not happen, in the words of the one refused: a request is not sent; a description is
    // only not made (whoever asked for one sends nothing).
    const bool request = refusing == Refusing::Request;
    QString why;
    switch (state) {
    case QMCategoryDataState::Busy:
        why = request ? dw::localized("another program is writing the category data. Nothing was sent; try again in a "
                                      "moment.")
                      : dw::localized("another program is writing the category data. No description was made; try "
                                      "again in a moment.");
        break;
    case QMCategoryDataState::Damaged:
        why = request ? dw::localized("the category data is damaged. Nothing was sent; please download the categories "
                                      "data again (Preferences, Categories).")
                      : dw::localized("the category data is damaged. No description was made; please download the "
                                      "categories data again (Preferences, Categories).");
        break;
    // Missing reaches this point only for a request, because a description returned earlier, so
    // there is a single text.
    case QMCategoryDataState::Missing:
        why = dw::localized("the category data is missing. Nothing was sent; please download the categories data "
                            "(Preferences, Categories).");
        break;
    // Covers NewerVersion; Answered returned before the switch.
    default:
        why = request ? dw::localized("the category data was written by a newer version of Quillmart Vodar, which "
                                      "this version cannot read. Nothing was sent.")
                      : dw::localized("the category data was written by a newer version of Quillmart Vodar, which "
                                      "this version cannot read. No description was made.");
        break;
    }
    // The message is the state's title, then the listing title, then the reason. The exception
    // also carries the state, so a catcher can tell a busy store from a damaged one.
    const QString message = dw::format(dw::localized("%1$@: the categories of “%2$@” cannot be read now: %3$@"),
                                       QMCategoryDataSource::titleForState(state), title, why);
    throw QMCategoryDataUnanswered(state, message.toStdString());
}
