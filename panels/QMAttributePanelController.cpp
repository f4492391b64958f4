/*
 * Runs the modal item-specifics sheet and turns its tabs back into the values a listing stores.
 * runSheetForWindow fills a new controller through its setters, then calls awakeFromNib to build
 * the tabs, once. If the category stores could not be read, it shows an alert instead of the
 * sheet; otherwise it runs the dialog and saves the window size. OK first checks the custom rows,
 * then each attribute-set tab, and only accepts when both pass. While the sheet is open,
 * notifications about operations drive the spinner and merge in eBay's recommendations for the
 * first item.
 */
#include "panels/QMAttributePanelController.h"
#include "panels/QMAttributePanelControllerForTesting.h"

#include "DWCoreDataEbayDataClasses/SQReadOutcome.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/DWOperation/DWNSOperation.h"
#include "DWKit/QMAlertPanels.h"
#include "DWKit/widgets/NSView+DWExtensions.h"
#include "Operations/QMGetItemRecommendationsOperation.h"
#include "Operations/QMOperationManager.h"
#include "model/QMAccountDataSource.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMEbayItem.h"
#include "model/QMError.h"
#include "model/QMErrorEnvelope.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/ProgressIndicator.h"
#include "platform/widgets/ReadableColors.h"
#include "specifics/QMAttributeSetView.h"
#include "specifics/QMCustomSpecificViewController.h"
#include "specifics/QMCustomSpecificsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Each tab page carries a tabIdentifier property: this constant on the custom page, the set ID
// text on a set page.
constexpr const char* kCustomSpecificsTabIdentifier = "CustomSpecifics";
constexpr const char* kTabIdentifierProperty = "tabIdentifier";
// The sheet remembers its size under the name the platform gives a window's saved frame.
constexpr const char* kFrameDefaultsKey = "NSWindow Frame QMAttributePanel";
// The base spacing: pages use it as their margin, and the dialog's outer margin is kMargin + 8,
// which is 20.
constexpr int kMargin = 12;

// A one-button alert (OK) on the given window, used for every error and notice in this file.
void showAlert(QWidget* window, const QString& title, const QString& message)
{
    dw::AlertRequest alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.parentWindow = window;
    dw::runAlertPanel(alert, dw::localized("OK"), QString(), QString());
}

} // namespace

std::optional<QVariantMap> QMAttributePanelController::runSheetForWindow(
    QWidget* parentWindow, const QVariantMap& currentAttributeValues, const QStringList& characteristicSetIDs,
    const SQAttributesDatabasePtr& attributesDataBase, const SQCategoriesDatabasePtr& categoriesDataBase, int siteID,
    const std::optional<QList<SQItemSpecificPtr>>& suggestedSpecifics,
    const std::optional<QVariantMap>& initialItemSpecifics, QVariant* selectedItemSpecifics,
    const QList<std::shared_ptr<QMEbayItem>>& items)
{
    // The document window may go while the sheet runs (and take the sheet with it).
    QPointer<QMAttributePanelController> sheet = new QMAttributePanelController(parentWindow);
    // Everything awakeFromNib reads has to be set before it runs, because the tabs are built from
    // these values and never rebuilt.
    sheet->setCurrentValues(currentAttributeValues);
    sheet->setCharacteristicSetIDs(characteristicSetIDs);
    sheet->setAttributesDataBase(attributesDataBase);
    sheet->setCategoriesDataBase(categoriesDataBase);
    sheet->setSiteID(siteID);
    sheet->setSuggestedSpecifics(suggestedSpecifics);
    sheet->setInitialItemSpecifics(initialItemSpecifics);
    // With two or more items the custom view works in its multiple-templates mode; a single item
    // or none turns it off.
    sheet->setRunsForMultipleTemplates(items.size() > 1);
    sheet->setItems(items);
    // Answered stays the result unless reading the stores went wrong. Damaged is checked first, so
    // it wins when both were met.
    QMCategoryDataState unread = QMCategoryDataState::Answered;
    {
        // The outcome is created just before the tabs are built and asked just after, so it
        // reports what happened while awakeFromNib read the stores.
        const SQReadOutcome outcome;
        sheet->awakeFromNib();
        if (outcome.metDamage())
            unread = QMCategoryDataState::Damaged;
        else if (outcome.metBusy())
            unread = QMCategoryDataState::Busy;
    }
    // A sheet built from stores it could not read (another program held them, or they are damaged)
    // would offer less than the listing holds, and its OK would drop the values of the sets it
    // could not show: it is not shown, and the seller is told why.
    if (unread != QMCategoryDataState::Answered) {
        showAlert(parentWindow, QMCategoryDataSource::titleForState(unread),
                  QMCategoryDataSource::textForState(unread));
        // Only the busy case arranges a watch for when the site's data becomes readable; damaged
        // data gets the alert alone.
        if (unread == QMCategoryDataState::Busy)
            QMCategoryDataManager::sharedQMCategoryDataManager()->watchUntilReadable(siteID);
        // The sheet was never shown, so it is deleted here and the caller gets the same empty
        // result as a cancel.
        delete sheet.data();
        return std::nullopt;
    }
    // The saved value is "x y width height", as written below. Only the size is used: "40 60 800
    // 650" resizes the sheet to 800×650 and leaves its position alone.
    const QStringList savedFrame =
        dw::UserDefaults::standard().stringForKey(QLatin1String(kFrameDefaultsKey)).split(u' ');
    // A missing value, one with fewer than four parts, or a width or height that is not positive
    // leaves the constructor's size of 720×600.
    if (savedFrame.size() >= 4 && dw::intValue(savedFrame.at(2)) > 0 && dw::intValue(savedFrame.at(3)) > 0)
        sheet->resize(dw::intValue(savedFrame.at(2)), dw::intValue(savedFrame.at(3)));
    // Without a parent window there is nothing to be modal to, so the sheet blocks the whole
    // application.
    sheet->setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);

    const int response = sheet->exec();
    // The QPointer is null if the parent window was destroyed during exec and took the sheet with
    // it. Then there is nothing to read and no frame is saved.
    if (!sheet)
        return std::nullopt;
    const QRect frame = sheet->geometry();
    dw::UserDefaults::standard().setObject(
        QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()),
        QLatin1String(kFrameDefaultsKey));
    std::optional<QVariantMap> result;
    if (response == QDialog::Accepted) {
        // Only an accepted sheet writes to the caller's custom specifics; on cancel they are left
        // as they were.
        if (selectedItemSpecifics)
            *selectedItemSpecifics = sheet->selectedItemSpecifics();
        result = sheet->selectedAttributeValues();
    }
    delete sheet.data();
    return result;
}

// Builds only the fixed layout: the empty tab widget, the add-detail bar, the suggestion button
// with its spinner, and Cancel/OK. Tabs come later from awakeFromNib.
QMAttributePanelController::QMAttributePanelController(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("attributePanel"));
    setWindowTitle(dw::localized("Item Specifics"));
    setMinimumSize(560, 420);
    resize(720, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin + 8, kMargin + 8, kMargin + 8, kMargin + 8);
    layout->setSpacing(kMargin);
    m_tabView = new QTabWidget(this);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    m_tabView->setDocumentMode(false);
    layout->addWidget(m_tabView, 1);

    // The bar under the custom rows: the pop-up that adds a row.
    m_addSpecificView = new QWidget(this);
    m_addSpecificView->setObjectName(QStringLiteral("addSpecificView"));
    // The bar stays hidden and outside the layout until makeCustomTab moves it onto the custom
    // page; a sheet without that tab never shows it.
    m_addSpecificView->hide();
    auto* bar = new QHBoxLayout(m_addSpecificView);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* addLabel = new QLabel(dw::localized("Add detail:"), m_addSpecificView);
    m_specificPopup = new QComboBox(m_addSpecificView);
    m_specificPopup->setObjectName(QStringLiteral("specificPopup"));
    m_specificPopup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    addLabel->setBuddy(m_specificPopup);
    auto* progress = new dw::ProgressIndicator(this);
    progress->setObjectName(QStringLiteral("recommendationsProgress"));
    progress->setIndicatorStyle(dw::ProgressIndicator::Style::Spinning);
    progress->setIndeterminate(true);
    progress->setFixedSize(16, 16);
    // The spinner is hidden until setRecommendationsOperationRunning(true).
    progress->hide();
    m_recommendationsProgress = progress;
    // eBay's recommendations become rows of the "Custom Details" tab: the button is offered only
    // on a sheet that has that tab (see awakeFromNib).
    m_recommendationsButton = new QPushButton(dw::localized("Get Suggestions from eBay"), this);
    m_recommendationsButton->setObjectName(QStringLiteral("recommendationsButton"));
    m_recommendationsButton->setToolTip(
        dw::localized("Asks eBay which item details fit the title of your listing in its category."));
    // The non-default buttons turn off auto-default, so Return reaches OK, the only default
    // button.
    m_recommendationsButton->setAutoDefault(false);
    connect(m_recommendationsButton, &QPushButton::clicked, this, &QMAttributePanelController::getCurrentSpecifics);
    bar->addWidget(addLabel);
    bar->addWidget(m_specificPopup);
    bar->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_recommendationsButton);
    buttons->addWidget(progress);
    buttons->addStretch();
    auto* cancel = new QPushButton(dw::localized("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(dw::localized("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QMAttributePanelController::doCancel);
    connect(ok, &QPushButton::clicked, this, &QMAttributePanelController::doOK);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    // Every operation that starts or ends anywhere in the application reaches these callbacks. The
    // handlers keep only recommendation operations for this sheet's first item. The observations
    // are held in members, so they last as long as the sheet.
    auto& center = dw::NotificationCenter::defaultCenter();
    m_startedObservation = dw::ScopedObservation(
        center, center.addObserver(QLatin1String(DWNSNotificationOperation_started), nullptr,
                                   [this](const dw::Notification& note) { operationStarted(note); }));
    m_endedObservation = dw::ScopedObservation(
        center, center.addObserver(QLatin1String(DWNSNotificationOperation_ended), nullptr,
                                   [this](const dw::Notification& note) { operationEnded(note); }));
}

QMAttributePanelController::~QMAttributePanelController() = default;

// Gives tests the suggestion button, which has no public accessor.
QPushButton* QMAttributePanelControllerForTesting::recommendationsButton(const QMAttributePanelController& sheet)
{
    return sheet.m_recommendationsButton;
}

QMCustomSpecificsView* QMAttributePanelController::specificsView() const
{
    return m_specificsView;
}

void QMAttributePanelController::awakeFromNib()
{
    // The guard makes repeated calls do nothing, so tabs are never added twice.
    if (m_tabsBuilt)
        return;
    m_tabsBuilt = true;
    // Any value in suggestedSpecifics, even an empty list, creates the custom tab. It is added
    // before the sets, so it is always at index 0 when it exists.
    if (m_suggestedSpecifics)
        m_tabView->addTab(makeCustomTab(), dw::localized("Custom Details"));
    // A listing that may not use custom details has nowhere to show eBay's suggestions.
    m_recommendationsButton->setVisible(m_specificsView != nullptr);
    // Each ID is read as an integer and looked up in the attributes store. IDs the store does not
    // know, or a missing store, are skipped without a tab or a message.
    for (const QString& identifier : std::as_const(m_characteristicSetIDs)) {
        const auto set = m_attributesDataBase
                             ? m_attributesDataBase->attributeSetWithIdentifier(dw::integerValue(identifier))
                             : nullptr;
        // A tab label reads "&" as a shortcut mark; eBay's set names use it as a word.
        if (set)
            m_tabView->addTab(makeSetTab(set, identifier), QString(set->name()).replace(u'&', QLatin1String("&&")));
    }
}

// Builds the custom page and sets up the custom-specifics view from the stored suggestions and
// initial specifics. It must only run when m_suggestedSpecifics has a value, because it is
// dereferenced here.
QWidget* QMAttributePanelController::makeCustomTab()
{
    auto* page = new QWidget;
    page->setProperty(kTabIdentifierProperty, QLatin1String(kCustomSpecificsTabIdentifier));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kMargin);

    m_specificsView = new QMCustomSpecificsView(page);
    m_specificsView->setObjectName(QStringLiteral("specificsView"));
    m_specificsView->awakeFromNib();
    m_specificsView->setSuggestedSpecifics(*m_suggestedSpecifics);
    m_specificsView->setInitialItemSpecifics(m_initialItemSpecifics.value_or(QVariantMap()));
    m_specificsView->setSpecificPopup(m_specificPopup);
    layout->addWidget(m_specificsView, 1);
    // The add-detail bar is moved from the dialog onto this page and shown under the rows.
    m_addSpecificView->setParent(page);
    m_addSpecificView->show();
    layout->addWidget(m_addSpecificView);

    bool useSuggestions = false;
    const qsizetype suggestions = m_suggestedSpecifics->size();
    // The offer is made only when the listing has no custom specifics yet and eBay suggests at
    // least one. With 5 suggestions the question reads "add the 5 specifics".
    if (m_initialItemSpecifics.value_or(QVariantMap()).isEmpty() && suggestions > 0) {
        dw::AlertRequest question;
        question.style = dw::AlertRequest::Style::Informational;
        question.messageText = dw::localized("Add Suggested Specifics");
        question.informativeText = dw::format(
            dw::localized("There are no custom specifics added to your item. Do you want to add the %d specifics "
                          "suggested by eBay for this category?"),
            int(suggestions));
        question.parentWindow = parentWidget();
        // runAlertPanel returning 1 means the first button, "Add Suggestions"; "Don't Add" or a
        // closed alert installs the rows without suggestions.
        useSuggestions = dw::runAlertPanel(question, dw::localized("Add Suggestions"), dw::localized("Don\u2019t Add"),
                                           QString()) == 1;
    }
    // The multiple-templates mode is handed over before the rows are installed, so it applies to
    // them.
    m_specificsView->setRunsForMultipleTemplates(m_runsForMultipleTemplates);
    m_specificsView->installViewsUsingSuggestions(useSuggestions);
    return page;
}

// Builds one attribute-set page: the set view is filled with that set's stored values, and a
// footer counts its attributes.
QWidget* QMAttributePanelController::makeSetTab(const SQAttributeSetPtr& set, const QString& identifier)
{
    auto* page = new QWidget;
    page->setProperty(kTabIdentifierProperty, identifier);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kMargin);

    auto* setView = new QMAttributeSetView(page);
    setView->setObjectName(QStringLiteral("attributeSetView"));
    setView->setAttributeDataStore(m_attributesDataBase);
    setView->setAttributeSet(set);
    setView->setSiteID(m_siteID);
    // Stored values are keyed by the set's identifier as decimal text: set 12 reads
    // currentValues["12"]. A missing key gives an empty map.
    setView->setAttributeValuesWrapper(m_currentValues.value(QString::number(set->identifier())).toMap());
    setView->installViews();
    layout->addWidget(setView, 1);

    auto* footer = new QWidget(page);
    footer->setObjectName(QStringLiteral("attributeCountView"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    auto* count = new QLabel(footer);
    count->setObjectName(QStringLiteral("attributeCountLabel"));
    // Counts the controllers after installViews has made them, for example "Item specifics in this
    // set: 14, required (marked *): 3".
    count->setText(dw::format(dw::localized("Item specifics in this set: %ld, required (marked *): %ld"),
                              qlonglong(setView->attributeControllers().size()),
                              qlonglong(setView->requiredAttributeControllers().size())));
    dw::useSecondaryTextColor(count);
    footerLayout->addWidget(count);
    footerLayout->addStretch();
    layout->addWidget(footer);
    return page;
}

QVariantMap QMAttributePanelController::selectedAttributeValues() const
{
    // Every set carries the store's version, or "0" without a store.
    const QString version = QString::number(m_attributesDataBase ? m_attributesDataBase->characterSetsVersion() : 0);
    QVariantMap result;
    for (int index = 0; index < m_tabView->count(); ++index) {
        QWidget* page = m_tabView->widget(index);
        const auto* setView = dw::firstSubviewOfClass<QMAttributeSetView>(page);
        // Pages without a set view, such as the custom tab, are skipped.
        if (!setView || !setView->attributeSet())
            continue;
        const QVariantMap values = setView->selectedAttributeValues();
        // A set whose values are all empty is left out entirely, so clearing a set drops its key
        // from the result.
        if (values.isEmpty())
            continue;
        // For example, set 12 with values becomes "12" → {"version": "5", "values": {...}}.
        result.insert(QString::number(setView->attributeSet()->identifier()),
                      QVariantMap{{QStringLiteral("version"), version}, {QStringLiteral("values"), values}});
    }
    return result;
}

QVariant QMAttributePanelController::selectedItemSpecifics() const
{
    return m_specificsView ? QVariant(m_specificsView->selectedItemSpecifics()) : QVariant();
}

void QMAttributePanelController::doOK()
{
    // A field being edited hands its text over before anything is read.
    if (QWidget* focus = focusWidget())
        focus->clearFocus();
    // The custom rows are checked first, so their errors come before any attribute error.
    if (!validateCustomSpecifics())
        return;
    // Tabs are checked in order, and only the first erroneous attribute of the first failing tab
    // is reported before returning. The dialog stays open until OK finds nothing.
    for (int index = 0; index < m_tabView->count(); ++index) {
        QWidget* page = m_tabView->widget(index);
        auto* setView = dw::firstSubviewOfClass<QMAttributeSetView>(page);
        if (!setView)
            continue;
        const auto erroneous = setView->erroneousAttributeControllers();
        if (erroneous.isEmpty())
            continue;
        QMAttributeViewController* first = erroneous.first();
        m_tabView->setCurrentIndex(index);
        if (setView->scrollView() && first->attributeView())
            setView->scrollView()->verticalScrollBar()->setValue(first->attributeView()->y());
        diplayValidationErrorPanelForAttribute(first->attribute(), first->lastErroneousRule());
        return;
    }
    accept();
}

void QMAttributePanelController::doCancel()
{
    reject();
}

// Checks each custom row in order: the name must be present, then the value, then the name must be
// unique. The first row that fails is reported, shown and scrolled to, and the result is false.
// Without a custom tab there is nothing to check.
bool QMAttributePanelController::validateCustomSpecifics()
{
    if (!m_specificsView)
        return true;
    const auto rows = m_specificsView->specificControllers();
    for (QMCustomSpecificViewController* row : rows) {
        QString message;
        const QString& name = row->specificName();
        if (name.isEmpty()) {
            message = dw::localized("Please enter a name for your custom item detail.");
        } else if (row->value().isEmpty()) {
            message = dw::format(dw::localized("Please enter a value for the detail %@."), name);
        } else if (std::any_of(rows.cbegin(), rows.cend(), [row, &name](const QMCustomSpecificViewController* other) {
                       return other != row && other->specificName() == name;
                   })) {
            message = dw::format(
                dw::localized("Item detail %@ is used more than once. Please remove all but one instance."), name);
        } else {
            continue;
        }
        showAlert(this, dw::localized("Item Detail Error"), message);
        // Index 0 is the custom tab, because awakeFromNib adds it before any set tab.
        m_tabView->setCurrentIndex(0);
        m_specificsView->scrollManagedViewToVisible(row->specificView());
        return false;
    }
    return true;
}

// Builds the alert text from the rule's type. A null rule gives type 0 and falls to the default
// message, so only the numbered cases dereference rule. A null attribute gives an empty label.
void QMAttributePanelController::diplayValidationErrorPanelForAttribute(const SQAttributePtr& attribute,
                                                                        const SQAttributeValidationRulePtr& rule)
{
    const QString label = attribute ? attribute->label() : QString();
    const qint64 type = rule ? rule->type() : 0;
    const QString min = rule ? rule->min() : QString();
    const QString max = rule ? rule->max() : QString();
    QString message;
    switch (type) {
    case 1:
        // Only this case uses the rule's length; the others use its min and/or max text.
        message = dw::format(
            dw::localized(
                "For the attribute \u201c%1$@\u201d, please enter a value with not more than %2$d characters."),
            label, dw::intValue(rule->length()));
        break;
    case 2:
    case 4:
        message = dw::format(dw::localized("For the attribute \u201c%1$@\u201d, please select a value between %2$@ and "
                                           "%3$@."),
                             label, min, max);
        break;
    case 3:
        message = dw::format(dw::localized("Please select a value for the attribute \u201c%@\u201d."), label);
        break;
    case 5:
    case 6:
        message = dw::format(dw::localized("For the attribute \u201c%1$@\u201d, please select a value below %2$@."),
                             label, max);
        break;
    case 7:
    case 8:
        message = dw::format(dw::localized("For the attribute \u201c%1$@\u201d, please select a value over %2$@."),
                             label, min);
        break;
    case 9:
        message = dw::format(
            dw::localized("For the attribute \u201c%1$@\u201d, please don\u2019t select more than %2$@ values."), label,
            max);
        break;
    case 10:
        message = dw::format(
            dw::localized("For the attribute \u201c%1$@\u201d, please don\u2019t select less than %2$@ values."), label,
            min);
        break;
    case 11:
        // max is passed before min because the message names the upper limit first.
        message =
            dw::format(dw::localized("For the attribute \u201c%1$@\u201d, please don\u2019t select more than %2$@ "
                                     "or less than %3$@ values."),
                       label, max, min);
        break;
    default:
        // Any other type, including 0, is reported with its number.
        message = dw::format(dw::localized("Error while validating attribute \u201c%1$@\u201d (%2$@)."), label,
                             qlonglong(type));
        break;
    }
    showAlert(this, dw::localized("Attribute Validation Error"), message);
}

void QMAttributePanelController::getCurrentSpecifics()
{
    // The request needs the default account. Without the account data source or a default account,
    // the seller gets an alert and nothing is queued.
    const auto accounts = QMAccountDataSource::installed();
    const QString accountID = accounts ? accounts->defaultAccountID() : QString();
    if (accountID.isEmpty()) {
        showAlert(this, dw::localized("Authorization required"),
                  dw::localized("You need to authorized Quillmart for your eBay account, before you can perform this "
                                "function"));
        return;
    }
    // Recommendations are always requested for the first item only, even when the sheet edits
    // several.
    if (m_items.isEmpty() || !m_items.first())
        return;
    // Nothing waits here: the answer arrives through operationEnded when the queued operation
    // finishes.
    QMOperationManager::sharedQMOperationManager()->addGetItemRecommendationsOperationForAccountID(accountID,
                                                                                                   *m_items.first());
}

// Matches by the uniqueID in the operation's item info. A recommendation operation for the first
// item counts even if it was started somewhere else; operations for other items and of other kinds
// do not.
bool QMAttributePanelController::isRecommendationForFirstItem(const dw::Notification& notification) const
{
    const auto operation =
        std::dynamic_pointer_cast<QMGetItemRecommendationsOperation>(notification.object.shared<DWNSOperation>());
    return operation && !m_items.isEmpty() && m_items.first() &&
           operation->itemInfo().value(QStringLiteral("uniqueID")).toString() == m_items.first()->uniqueID();
}

void QMAttributePanelController::operationStarted(const dw::Notification& notification)
{
    if (isRecommendationForFirstItem(notification))
        setRecommendationsOperationRunning(true);
}

void QMAttributePanelController::operationEnded(const dw::Notification& notification)
{
    if (!isRecommendationForFirstItem(notification))
        return;
    // The spinner is stopped before the early returns below, so it never stays on after the
    // operation ends.
    setRecommendationsOperationRunning(false);
    const auto operation =
        std::dynamic_pointer_cast<QMGetItemRecommendationsOperation>(notification.object.shared<DWNSOperation>());
    // Without a custom view there is nowhere to put rows, and without the categories store they
    // cannot be merged; the answer is then dropped silently.
    if (!m_specificsView || !m_categoriesDataBase)
        return;
    // Nobody else reports this call's failure, and the seller is waiting for its answer.
    if (const auto envelope = operation->errorEnvelope(); envelope && envelope->hasError()) {
        // Only the first error in the envelope is shown.
        showAlert(this, dw::localized("eBay could not suggest item details"), envelope->firstError()->message());
        return;
    }
    const QVariantMap suggested = operation->suggestedValues();
    if (suggested.isEmpty()) {
        showAlert(this, dw::localized("No Suggestions from eBay"),
                  dw::localized("eBay has no item details to suggest for this listing."));
        return;
    }
    m_specificsView->addGetItemRecommendations(suggested, m_categoriesDataBase);
    // The suggestions are rows of the custom tab: the seller sees them where they went.
    m_tabView->setCurrentWidget(m_specificsView->parentWidget());
}

// Returns early when nothing changes, so the spinner is updated and the signal is emitted only
// when the state actually flips. Repeated start notifications do not emit again.
void QMAttributePanelController::setRecommendationsOperationRunning(bool running)
{
    if (m_recommendationsOperationRunning == running)
        return;
    m_recommendationsOperationRunning = running;
    // The cast to a progress indicator fails if the widget is gone, and then only the state and
    // the signal change.
    if (auto* progress = qobject_cast<dw::ProgressIndicator*>(m_recommendationsProgress.data())) {
        progress->setVisible(running);
        if (running)
            progress->startAnimation();
        else
            progress->stopAnimation();
    }
    Q_EMIT recommendationsOperationRunningChanged(running);
}
