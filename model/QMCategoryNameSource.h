#pragma once
// Where the listing finds the names of eBay categories: the category stores of each site, which
// live in a layer above the model and install themselves here at start.
//
// Until a source is installed (and in tools and tests without one) no name is known, so a listing
// shows its categories as not found. While a listing's request is built, the answers recorded for
// it stand in for the installed source on that thread (QMCategoryAnswerRecord). Main thread, like
// the listings that ask.
//
//     class SQCategoryDataManager : public QMCategoryNameSource { ... };
//     QMCategoryNameSource::install(manager);

#include "model/QMCategoryAnswer.h"

#include <QString>
#include <memory>

class QMCategoryNameSource
{
public:
    virtual ~QMCategoryNameSource() = default;

    // The name of the category in the site's store; answered null when the store has no such
    // category, unanswered when the store could not be read (Missing without one).
    virtual QMCategoryAnswer<QString> categoryNameForSiteID(qint64 siteID, qint64 categoryID) const = 0;

    // The installed source, or null; on a thread that builds a listing's request, the answers
    // recorded for it.
    static std::shared_ptr<QMCategoryNameSource> installed();
    // Null removes the source.
    static void install(std::shared_ptr<QMCategoryNameSource> source);
};
