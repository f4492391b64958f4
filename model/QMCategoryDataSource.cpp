/*
 * Turns unanswered states into what the seller is told, derives category flags from
 * categoryForCategoryID(), and holds the process-wide slot of the installed source. installed()
 * first looks for a QMCategoryAnswerRecord that a Building put on the calling thread, so that
 * during a build every question goes to the recorded answers rather than the stores. Each flag
 * helper asks one question through the virtual lookup, so a record or store subclass answers it
 * without overriding the helper.
 */
#include "model/QMCategoryDataSource.h"

#include "model/QMCategoryAnswerRecord.h"

#include "platform/core/Installable.h"
#include "platform/core/Localization.h"

// Answered has nothing to tell the seller, so it falls out of the switch and gets a null string,
// as in textForState().
QString QMCategoryDataSource::titleForState(QMCategoryDataState state)
{
    switch (state) {
    case QMCategoryDataState::Busy:
        return dw::localized("Category Data Busy");
    case QMCategoryDataState::Damaged:
        return dw::localized("Damaged Category Data");
    case QMCategoryDataState::NewerVersion:
        return dw::localized("Category Data of a Newer Version");
    case QMCategoryDataState::Missing:
        return dw::localized("Missing Category Data");
    case QMCategoryDataState::Answered:
        break;
    }
    return QString();
}

QString QMCategoryDataSource::textForState(QMCategoryDataState state)
{
    switch (state) {
    case QMCategoryDataState::Busy:
        return dw::localized("Another program is writing the category data; try again in a moment.");
    case QMCategoryDataState::Damaged:
        return dw::localized("The category data for the selected eBay site is damaged. Please download the categories "
                             "data again (Preferences, Categories).");
    case QMCategoryDataState::NewerVersion:
        return dw::localized("The category data for the selected eBay site was written by a newer version of "
                             "Quillmart Vodar, which this version cannot read. It is kept for that version; please "
                             "list on this site with it.");
    case QMCategoryDataState::Missing:
        return dw::localized("Quillmart could not find the category data for the selected eBay site. Please download "
                             "it (Preferences, Categories).");
    case QMCategoryDataState::Answered:
        break;
    }
    return QString();
}

QMCategoryAnswer<bool> QMCategoryDataSource::categoryExistsForSiteID(qint64 categoryID, qint64 siteID) const
{
    // The lambda sees the optional category: found means it exists, nullopt means the store has no
    // such category.
    return categoryForCategoryID(categoryID, siteID).transform([](const auto& category) {
        return category.has_value();
    });
}

QMCategoryAnswer<bool> QMCategoryDataSource::categoryIDSupportsReservedPrice(qint64 categoryID, qint64 siteID) const
{
    // Category 0 is unset: it is answered false without asking the source, so an unset category
    // never comes back busy or damaged.
    if (categoryID == 0)
        return QMCategoryAnswer<bool>::answered(false);
    return categoryForCategoryID(categoryID, siteID).transform([](const auto& category) {
        // A category that is not found counts as one without a reserve price.
        return category && category->reservePriceAllowed;
    });
}

QMCategoryAnswer<bool> QMCategoryDataSource::categoryIDSupportsBestOffer(qint64 categoryID, qint64 siteID) const
{
    if (categoryID == 0)
        return QMCategoryAnswer<bool>::answered(false);
    // Same rule as the reserve price: category 0 and a category that is not found both give false.
    return categoryForCategoryID(categoryID, siteID).transform([](const auto& category) {
        return category && category->supportsBestOffer;
    });
}

namespace {

dw::Installable<QMCategoryDataSource>& slot()
{
    // A function-local static is built on first use, so installing from another file's start-up
    // code cannot run before the slot exists.
    static dw::Installable<QMCategoryDataSource> instance;
    return instance;
}

} // namespace

std::shared_ptr<QMCategoryDataSource> QMCategoryDataSource::installed()
{
    // A Building on this thread takes precedence over the slot: the verified and the listed
    // request read the same answers.
    if (auto record = QMCategoryAnswerRecord::building())
        return record;
    return slot().installed();
}

void QMCategoryDataSource::install(std::shared_ptr<QMCategoryDataSource> source)
{
    slot().install(std::move(source));
}
