/*
 * Manages the list of custom item specific rows. Names come from two sources: the suggested
 * specifics and the initially stored specifics. Each name gets a row controller, which is a
 * QObject child of this view and is observed for its remove notification. A pop-up offers the
 * suggested names that have no row yet plus "Other". Choosing one appends a row, and a row's
 * remove notification takes it out again. Recommendations are merged into the categories database
 * and into the suggestion list, and either refresh an existing row or add a new one.
 * selectedItemSpecifics collects the activated rows as a name-to-value map.
 */
#include "specifics/QMCustomSpecificsView.h"

#include "DWCoreDataEbayDataClasses/SQCategoriesDatabase.h"
#include "model/QMCustomSpecificValues.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/core/NotificationCenter.h"
#include "specifics/QMCustomSpecificViewController.h"

#include <QComboBox>
#include <algorithm>

namespace {

// Item data of the last pop-up entry.
constexpr int kOtherItemTag = 1;

// Values come in the specific's sorted order; a null specific gives an empty list.
QStringList valuesOf(const SQItemSpecificPtr& specific)
{
    QStringList values;
    if (specific) {
        for (const auto& value : specific->sortedItemSpecificValues())
            values.append(value->value());
    }
    return values;
}

} // namespace

QMCustomSpecificsView::QMCustomSpecificsView(QWidget* parent) : QMContainerView(parent) {}

// Only the observers are removed here; the controllers are children of this view and go with it.
QMCustomSpecificsView::~QMCustomSpecificsView()
{
    for (QMCustomSpecificViewController* controller : std::as_const(m_controllers))
        dw::NotificationCenter::defaultCenter().removeObserversOwnedBy(controller);
}

namespace {

// A specific's values as its one field shows them: a list's texts joined by ", ".
QString shownText(const QVariant& stored)
{
    // A stored list such as ["Red", "Blue"] shows as "Red, Blue"; a stored value that yields no
    // list shows as empty text.
    const auto values = QMCustomSpecificValues::valuesOf(stored);
    return values ? values->join(QStringLiteral(", ")) : QString();
}

} // namespace

// The first suggestion with exactly this name, or null.
SQItemSpecificPtr QMCustomSpecificsView::suggestionNamed(const QString& name) const
{
    for (const auto& specific : m_suggestedSpecifics) {
        if (specific && specific->name() == name)
            return specific;
    }
    return nullptr;
}

// The row's value is the stored one if there is one, else the first suggested value, else empty.
// The name is editable only when no suggestion carries it. For example, a suggested "Color" with
// values Red and Blue and nothing stored gives a read-only name and the value "Red".
QMCustomSpecificViewController* QMCustomSpecificsView::createControllerForSpecificName(const QString& name)
{
    const SQItemSpecificPtr suggestion = suggestionNamed(name);
    const QStringList values = valuesOf(suggestion);
    QString value;
    if (const auto stored = m_initialItemSpecifics.constFind(name); stored != m_initialItemSpecifics.constEnd())
        value = shownText(*stored);
    else if (!values.isEmpty())
        value = values.first();
    auto made = QMCustomSpecificViewController::specificsControllerForName(name, value, values, !suggestion,
                                                                           m_runsForMultipleTemplates);
    // Ownership passes to Qt's parent-child tree; m_controllers keeps plain pointers.
    QMCustomSpecificViewController* controller = made.release();
    controller->setParent(this);
    controller->loadNib();
    m_controllers.append(controller);
    // Filtered on this controller as sender and owned by it, so removeObserversOwnedBy can drop
    // exactly this observer.
    dw::NotificationCenter::defaultCenter().addObserver(
        kQMRemoveCustomSpecificViewControllerNotification, static_cast<const void*>(controller),
        [this, controller](const dw::Notification&) { userDidRemoveSpecific(controller); }, controller);
    return controller;
}

QMCustomSpecificViewController* QMCustomSpecificsView::specificViewControllerForSpecific(const QString& name) const
{
    for (QMCustomSpecificViewController* controller : m_controllers) {
        if (controller->specificName() == name)
            return controller;
    }
    return nullptr;
}

QList<QMCustomSpecificViewController*> QMCustomSpecificsView::specificControllers() const
{
    return m_controllers;
}

void QMCustomSpecificsView::appendRows(const QList<QMCustomSpecificViewController*>& rows)
{
    QList<QWidget*> views;
    for (QMCustomSpecificViewController* row : rows)
        views.append(row->specificView());
    addManagedViews(views);
}

// Names are ordered with the suggested names that have stored values first, in suggestion order,
// then the other stored names in the map's sorted key order. With nothing stored, all suggested
// names are used; without suggestions, only stored names. For example, suggestions [Brand, Color]
// and stored {Color, Size} give Color, then Size, and leave Brand to the pop-up.
void QMCustomSpecificsView::installViewsUsingSuggestions(bool useSuggestions)
{
    awakeFromNib();
    QStringList suggestedNames;
    if (useSuggestions) {
        for (const auto& specific : std::as_const(m_suggestedSpecifics))
            suggestedNames.append(specific->name());
    }
    QStringList names;
    if (!m_initialItemSpecifics.isEmpty()) {
        for (const QString& name : std::as_const(suggestedNames)) {
            if (m_initialItemSpecifics.contains(name) && !names.contains(name))
                names.append(name);
        }
        for (auto it = m_initialItemSpecifics.constBegin(); it != m_initialItemSpecifics.constEnd(); ++it) {
            if (!names.contains(it.key()))
                names.append(it.key());
        }
    } else {
        names = suggestedNames;
    }
    QList<QMCustomSpecificViewController*> rows;
    for (const QString& name : std::as_const(names))
        rows.append(createControllerForSpecificName(name));
    appendRows(rows);
    // Names that now have rows leave the pop-up.
    updateSpecificPopupMenu();
}

// The old pop-up is disconnected so its choices no longer reach this view.
void QMCustomSpecificsView::setSpecificPopup(QComboBox* popup)
{
    if (m_specificPopup)
        disconnect(m_specificPopup, nullptr, this, nullptr);
    m_specificPopup = popup;
    if (!popup)
        return;
    connect(popup, &QComboBox::activated, this, [this](int index) {
        // The first item is the pop-up's title, not a detail.
        if (index > 0 && m_specificPopup)
            specificPopupAction(m_specificPopup->itemText(index));
    });
}

// Rebuilt from scratch: the title, then each suggested name without a row, a separator when at
// least one name follows the title, then "Other".
void QMCustomSpecificsView::updateSpecificPopupMenu()
{
    if (!m_specificPopup)
        return;
    QComboBox* popup = m_specificPopup;
    popup->clear();
    popup->addItem(dw::localized("Choose Detail"));
    for (const auto& specific : std::as_const(m_suggestedSpecifics)) {
        const QString name = specific->name();
        if (specificViewControllerForSpecific(name))
            continue;
        // Each title is held once: a second one moves the item to the end.
        if (const int existing = popup->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive); existing > 0)
            popup->removeItem(existing);
        popup->addItem(name);
    }
    if (popup->count() >= 2)
        popup->insertSeparator(popup->count());
    popup->addItem(dw::localized("Other"), kOtherItemTag);
    // The pop-up goes back to showing its title.
    popup->setCurrentIndex(0);
}

// The new row is scrolled into view, and the pop-up then drops its name.
void QMCustomSpecificsView::specificPopupAction(const QString& title)
{
    QMCustomSpecificViewController* row = createControllerForSpecificName(title);
    appendRows({row});
    scrollManagedViewToVisible(row->specificView());
    updateSpecificPopupMenu();
}

// Ignores a controller that is not, or is no longer, in the list, such as one reported a second
// time.
void QMCustomSpecificsView::userDidRemoveSpecific(QMCustomSpecificViewController* controller)
{
    if (!m_controllers.contains(controller))
        return;
    dw::NotificationCenter::defaultCenter().removeObserversOwnedBy(controller);
    m_controllers.removeAll(controller);
    QWidget* view = controller->specificView();
    removeManagedView(view);
    // The row's own button is still sending its click: both go once it has returned.
    if (view)
        view->deleteLater();
    controller->deleteLater();
    updateSpecificPopupMenu();
}

// Skips deactivated rows. A stored list keeps its original value when the field still shows
// exactly its joined text; any other value is stored as a string. For example, stored ["Red",
// "Blue"] shown as "Red, Blue" stays a list, while an edit to "Red" gives the string "Red". Rows
// with the same name keep the last one.
QVariantMap QMCustomSpecificsView::selectedItemSpecifics() const
{
    QVariantMap specifics;
    for (QMCustomSpecificViewController* controller : m_controllers) {
        if (!controller->valueActivated())
            continue;
        // A list the seller left as it was shown keeps its values: the field shows them as one text.
        const QString& name = controller->specificName();
        const auto stored = m_initialItemSpecifics.constFind(name);
        const bool unchanged = stored != m_initialItemSpecifics.constEnd() &&
                               QMCustomSpecificValues::valuesOf(*stored).has_value() &&
                               controller->value() == shownText(*stored);
        specifics.insert(name, unchanged ? *stored : QVariant(controller->value()));
    }
    return specifics;
}

void QMCustomSpecificsView::addGetItemRecommendations(const QVariantMap& recommendations,
                                                      const std::shared_ptr<SQCategoriesDatabase>& categoriesDataBase)
{
    // A null database is reported as an internal inconsistency.
    if (!categoriesDataBase)
        dw::raiseInternalInconsistency(QStringLiteral("Invalid parameter not satisfying: nil != inCategoriesDataBase"),
                                       __FILE__, __LINE__);
    // Merged first, so any new rows take their suggestions from the merged list and get read-only
    // names.
    mergeSuggestedSpecifics(recommendations, categoriesDataBase);
    QStringList newNames;
    for (auto it = recommendations.constBegin(); it != recommendations.constEnd(); ++it) {
        if (QMCustomSpecificViewController* row = specificViewControllerForSpecific(it.key())) {
            // An existing row only gains the recommended values in its list; its current value is
            // kept.
            row->setSuggestedValues(it.value().toStringList());
            row->updateValueComboBox();
        } else {
            newNames.append(it.key());
        }
    }
    QList<QMCustomSpecificViewController*> rows;
    for (const QString& name : std::as_const(newNames))
        rows.append(createControllerForSpecificName(name));
    appendRows(rows);
    updateSpecificPopupMenu();
}

// Clears the database's earlier additional specifics, then inserts each recommendation with a
// running index in the map's key order. A recommendation with the same name replaces its
// suggestion in place; otherwise it is appended. A failed insert is skipped.
void QMCustomSpecificsView::mergeSuggestedSpecifics(const QVariantMap& recommendations,
                                                    const std::shared_ptr<SQCategoriesDatabase>& categoriesDataBase)
{
    deleteSpecificsFromContext(categoriesDataBase);
    QList<SQItemSpecificPtr> merged = m_suggestedSpecifics;
    qint64 index = 0;
    for (auto it = recommendations.constBegin(); it != recommendations.constEnd(); ++it, ++index) {
        const auto recommended =
            categoriesDataBase->insertAdditionalItemSpecific(index, it.key(), it.value().toStringList());
        if (!recommended)
            continue;
        const auto same = std::find_if(merged.begin(), merged.end(), [&](const SQItemSpecificPtr& specific) {
            return specific && specific->name() == it.key();
        });
        if (same != merged.end())
            *same = recommended;
        else
            merged.append(recommended);
    }
    m_suggestedSpecifics = merged;
}

// Does nothing for a null database.
void QMCustomSpecificsView::deleteSpecificsFromContext(const std::shared_ptr<SQCategoriesDatabase>& categoriesDataBase)
{
    if (categoriesDataBase)
        categoriesDataBase->deleteAdditionalItemSpecifics();
}
