#pragma once
// What the listing model reads of eBay's per-site category and attribute stores: categories with
// their flags and item conditions, the attribute sets of categories with their attributes, and the
// cached category paths. The stores live in a layer above the model and install themselves here
// at start; the model asks through this interface only.
//
// Every question is answered with a QMCategoryAnswer: the value, or why the stores gave none (held
// by another program, missing, damaged, of a newer version), so that no reader takes a store it
// could not read for one that said "no" or "not there". A question never waits for another
// program: it asks once. Waiting is a step of its own, on a worker, within one bound for what the
// seller asked (waitUntilReadable()); a store found held is watched, and once its holder lets go
// kQMCategoryDataBecameReadableNotification tells the windows to ask again.
//
// Until a source is installed (tools, tests without one) no category is known: every category is
// "not found", no site has complete data. While a listing's request is built, the answers recorded
// for that listing stand in for the installed source on the building thread
// (QMCategoryAnswerRecord), so that the request listed carries what the verified one carried.
// Questions may be asked on any thread; the windows ask on the main thread.
//
//     if (const auto source = QMCategoryDataSource::installed()) {
//         const auto exists = source->categoryExistsForSiteID(item.category(), item.siteID());
//         if (!exists.isAnswered()) ... // QMCategoryDataSource::titleForState(exists.state())
//     }

#include "model/QMCategoryAnswer.h"

#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// Posted on the main thread when a site's stores that another program held can be read again
// (object: none; user info "siteID"): what showed them busy asks again.
inline constexpr const char* kQMCategoryDataBecameReadableNotification = "QMCategoryDataBecameReadable";

// One item condition a category offers ("New", "Used", ...); `index` is its display order.
struct QMCategoryCondition
{
    qint64 identifier = 0;
    QString name;
    qint64 index = 0;

    bool operator==(const QMCategoryCondition&) const = default;
};

// One category of a site's store with the flags the eBay rules read.
struct QMCategoryInfo
{
    qint64 categoryID = 0;
    bool conditionRequired = false;
    bool supportsCustomSpecifics = false;
    bool reservePriceAllowed = false;
    bool supportsBestOffer = false;
    // Nullopt: the category has no condition set; an empty list: a set without conditions.
    std::optional<QList<QMCategoryCondition>> conditionSet;
};

// An attribute that is shown only when another attribute has a certain value: the dependent
// (child) attribute and the value of the attribute that owns the dependency.
struct QMAttributeDependency
{
    qint64 childAttributeIdentifier = 0;
    QString parentValueIdentifier;
};

// One attribute of an attribute set.
struct QMCategoryAttribute
{
    // Validation rule type of a required attribute.
    static constexpr qint64 kRequiredRuleType = 3;
    // Visibility of an attribute shown only through a dependency.
    static constexpr qint64 kDependentVisibility = 2;
    // Edit type of an attribute that a listing never sends.
    static constexpr qint64 kNotSentEditType = 1;

    qint64 identifier = 0;
    QString label;
    // Whether pages show the label beside the chosen values.
    bool labelVisible = true;
    qint64 visibility = 0;
    qint64 editType = 0;
    QList<qint64> validationRuleTypes;
    QList<QMAttributeDependency> dependencies;
};

class QMCategoryDataSource
{
public:
    using Deadline = std::chrono::steady_clock::time_point;
    // How long one action of the seller (a listing started, a verification) waits in all for stores
    // another program holds before it is told that they are busy: long enough for a write of the
    // stores to end, short enough that the seller is told rather than left waiting.
    static constexpr std::chrono::milliseconds kWaitBound{5000};
    static Deadline deadlineFromNow() { return std::chrono::steady_clock::now() + kWaitBound; }

    virtual ~QMCategoryDataSource() = default;

    // The category in the site's store; answered nullopt when the store has no such category.
    virtual QMCategoryAnswer<std::optional<QMCategoryInfo>> categoryForCategoryID(qint64 categoryID,
                                                                                  qint64 siteID) const = 0;
    // Whether both the category store and the attribute store of the site are there: answered no
    // when one is not there; unanswered when one could not be opened (held, damaged, of a newer
    // version).
    virtual QMCategoryAnswer<bool> completeDataAvailableForSiteID(qint64 siteID) const = 0;
    // The attribute-set IDs of the first and (when given) second category; empty for none.
    virtual QMCategoryAnswer<QList<qint64>> characteristicSetIDsForCategoryIDs(const QList<qint64>& categoryIDs,
                                                                               qint64 siteID) const = 0;
    // The set's attributes in display order; answered nullopt when the store has no such set.
    virtual QMCategoryAnswer<std::optional<QList<QMCategoryAttribute>>>
    sortedAttributesForAttributeSet(qint64 setID, qint64 siteID) const = 0;
    // The cached path text of the category; answered null when there is none.
    virtual QMCategoryAnswer<QString> cachedCategoryPathForSiteID(qint64 siteID, qint64 categoryID) const = 0;
    // The name of an attribute set; answered null when the store has no such set.
    virtual QMCategoryAnswer<QString> characteristicSetNameForSetID(qint64 /*setID*/, qint64 /*siteID*/) const
    {
        return QMCategoryAnswer<QString>::answered(QString());
    }
    // Whether the site's stores can be read now, that is, no other program holds them; on a worker
    // thread it waits for that until `deadline` (or until `stop` rises), on the main thread it asks
    // once. True when they can be read (or are not there at all).
    virtual bool waitUntilReadable(qint64 /*siteID*/, Deadline /*deadline*/,
                                   const std::atomic<bool>* /*stop*/ = nullptr) const
    {
        return true;
    }

    // What the seller is told of an unanswered state, in the tool and in the window alike: a title
    // and a sentence saying what stands in the way and what to do.
    static QString titleForState(QMCategoryDataState state);
    static QString textForState(QMCategoryDataState state);
    static QString busyCategoryDataTitle() { return titleForState(QMCategoryDataState::Busy); }
    static QString busyCategoryDataText() { return textForState(QMCategoryDataState::Busy); }

    QMCategoryAnswer<bool> categoryExistsForSiteID(qint64 categoryID, qint64 siteID) const;
    // No for category 0 and for a category that is not found.
    QMCategoryAnswer<bool> categoryIDSupportsReservedPrice(qint64 categoryID, qint64 siteID) const;
    QMCategoryAnswer<bool> categoryIDSupportsBestOffer(qint64 categoryID, qint64 siteID) const;

    // The installed source, or null; on a thread that builds a listing's request, the answers
    // recorded for it (QMCategoryAnswerRecord).
    static std::shared_ptr<QMCategoryDataSource> installed();
    // Null removes the source.
    static void install(std::shared_ptr<QMCategoryDataSource> source);
};
