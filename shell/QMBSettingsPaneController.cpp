#include "shell/QMBSettingsPaneController.h"

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWKit/gui/QMUndoManager.h"
#include "Operations/QMPictureCopyMaker.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMEBayBussinessLogic.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/QMStoredAmount.h"
#include "model/QMTypedAmount.h"
#include "model/desktop/QMListingStep.h"
#include "model/widgets/QMAmountField.h"
#include "panels/QMShippingOptionsPanelController.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/widgets/PlainText.h"
#include "platform/widgets/ReadableColors.h"
#include "shell/QMBDocument.h"
#include "shell/QMBSettingsPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <utility>

namespace {

// The pane shows an empty cached path as a category that is not found: an empty field would
// read as no category at all.
QMCategoryAnswer<QString> categoryFieldValue(qint64 siteID, qint64 categoryID)
{
    return QMEBayBussinessLogic::categoryFieldValueForSiteID(siteID, categoryID,
                                                             QMEBayBussinessLogic::EmptyCategoryPath::IsMissing);
}

// What a field shows for an answer: the value, or why there is none now (such as "Category Data
// Busy"). `keep` receives whether the text may be kept with the listing: only an answer may.
QString shownText(const QMCategoryAnswer<QString>& answer, bool* keep = nullptr)
{
    if (keep)
        *keep = answer.isAnswered();
    return answer.isAnswered() ? answer.value() : QMCategoryDataSource::titleForState(answer.state());
}

constexpr int kGTCTag = 1000;
constexpr int kOptionIDRole = Qt::UserRole;

QString siteText(qint64 siteID)
{
    return QString::number(siteID);
}

// Selects the entry whose data is the tag; false when there is none (the selection stays).
bool selectTag(QComboBox* popup, int tag)
{
    const int index = popup->findData(tag);
    if (index < 0)
        return false;
    popup->setCurrentIndex(index);
    return true;
}

// One checkable row per option ("OptionName" in the strings table "ManualLocalizable", the
// "OptionID" as data), ticked when the listing has chosen it.
QList<QListWidgetItem*> fillOptionRows(QListWidget* list, const QVariantList& options, const QStringList& chosen)
{
    // The rows are filled in place: the tick the seller just changed fills the list again from the
    // listing while the list is still handling that row.
    while (list->count() > options.size())
        delete list->takeItem(list->count() - 1);
    QList<QListWidgetItem*> rows;
    for (qsizetype index = 0; index < options.size(); ++index) {
        const QVariantMap option = options.at(index).toMap();
        const QString optionID = option.value(QStringLiteral("OptionID")).toString();
        QListWidgetItem* row = index < list->count() ? list->item(int(index)) : new QListWidgetItem(list);
        row->setText(dw::localized(option.value(QStringLiteral("OptionName")).toString(), "ManualLocalizable"));
        row->setData(kOptionIDRole, optionID);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setCheckState(chosen.contains(optionID) ? Qt::Checked : Qt::Unchecked);
        rows.append(row);
    }
    return rows;
}

// The fee the listing holds as the field shows it: read as stored, in its stored form ("1.13"),
// none as "0.00"; text that is no amount as it is, for the seller to see.
QString shownFee(const QString& fee)
{
    const QMStoredAmount amount = QMStoredAmount::read(fee);
    if (amount.isEmpty())
        return QStringLiteral("0.00");
    return amount.isReadable() ? amount.text() : fee;
}

void setTextKeepingCursor(QLineEdit* edit, const QString& text)
{
    if (edit->text() == text)
        return;
    edit->setText(text);
    // A field the seller is not in shows the start of a text too long for it, not its end.
    if (!edit->hasFocus())
        edit->setCursorPosition(0);
}

} // namespace

// One change the seller made in a control of the pane, named by the control ("Undo Quantity"):
// undo and redo put the listing's values back, and the pane follows the listing as it does for any
// change. A step the document's listing no longer is (it was reverted) changes what it belongs to
// only.
class QMBSettingsPaneController::PaneStep final : public QMListingStep
{
public:
    PaneStep(const QString& name, const std::shared_ptr<QMEbayItem>& item, const QVariantMap& before,
             const QVariantMap& after, QMBSettingsPaneController* pane)
        : QMListingStep(name, item, before, after,
                        [pane = QPointer(pane), listing = std::weak_ptr(item)](const QStringList&) {
                            if (!pane || pane->m_item != listing.lock())
                                return;
                            pane->markListingChanged();
                            // A field the seller is still in starts over from what it shows now.
                            pane->restartFieldSessions();
                        }),
          m_pane(pane)
    {}
    void undo() override
    {
        const QScopedValueRollback guard(applying(), true);
        QMListingStep::undo();
    }
    void redo() override
    {
        const QScopedValueRollback guard(applying(), true);
        QMListingStep::redo();
    }

private:
    // The controls filled again from the listing put back write nothing of their own.
    bool& applying() { return m_pane ? m_pane->m_applyingStep : m_orphaned; }

    QPointer<QMBSettingsPaneController> m_pane;
    bool m_orphaned = false;
};

bool QMBSettingsPaneController::recordingSteps() const
{
    return m_item && !m_updatingControls && !m_applyingStep;
}

void QMBSettingsPaneController::changeListing(QObject* control, const std::function<void()>& change)
{
    if (!m_item || m_updatingControls)
        return;
    if (m_applyingStep || m_changeDepth > 0) {
        change();
        return;
    }
    const auto* widget = qobject_cast<const QWidget*>(control);
    const bool typing = m_fieldSessions.contains(control) && widget && widget->hasFocus();
    // What was still being typed elsewhere (in another field, in the preview) is the step before.
    if (!typing)
        undoManager()->settlePendingSteps();
    const std::shared_ptr<QMEbayItem> item = m_item;
    // A keystroke compares only the keys its field sets: two snapshots of every field of the
    // listing a keystroke cost more than the keystroke. The keys are learnt from the field's first
    // change, compared whole, and from the keys its setters announce (each setter announces its
    // key, changed or not).
    const QStringList known = typing ? m_fieldKeys.value(control) : QStringList();
    QStringList announced;
    const QMetaObject::Connection listening =
        connect(item.get(), &QMEbayItem::keyChanged, this, [&announced](const QString& key) {
            if (!announced.contains(key))
                announced << key;
        });
    const QVariantMap before = QMListingStep::valuesOf(*item, known);
    {
        const QScopedValueRollback depth(m_changeDepth, m_changeDepth + 1);
        change();
    }
    disconnect(listening);
    if (item != m_item)
        return;
    const QVariantMap after = QMListingStep::valuesOf(*item, known);
    if (m_fieldSessions.contains(control)) {
        if (known.isEmpty()) {
            m_fieldKeys.insert(control, announced);
        } else if (std::any_of(announced.begin(), announced.end(),
                               [&](const QString& key) { return !known.contains(key); })) {
            // A key this field did not set before: the next change compares everything again.
            m_fieldKeys.remove(control);
        }
    }
    const auto session = m_fieldSessions.find(control);
    if (!typing || session == m_fieldSessions.end()) {
        pushStep(m_stepNames.value(control), before, after);
        return;
    }
    for (const QString& key : QMListingStep::changedKeys(before, after)) {
        if (!session->contains(key))
            session->insert(key, before.value(key));
    }
}

void QMBSettingsPaneController::recordFieldSession(QWidget* field)
{
    QMUndoManager::setRecordedByHistory(field);
    m_fieldSessions.insert(field, {});
    connect(field, &QObject::destroyed, this, [this, field] {
        m_fieldSessions.remove(field);
        m_fieldKeys.remove(field);
    });
}

bool QMBSettingsPaneController::sessionIsPending(QObject* field) const
{
    // Only the field the seller is in: another's listing values may have changed elsewhere since.
    const auto* widget = qobject_cast<const QWidget*>(field);
    const auto session = m_fieldSessions.constFind(field);
    if (session == m_fieldSessions.cend() || !recordingSteps() || !widget || !widget->hasFocus())
        return false;
    // A shipping fee typed but not yet taken (the listing gets it when the field is left).
    if (field == m_pane->domesticShippingFeeLineEdit && m_pane->domesticShippingFeeLineEdit->isModified())
        return true;
    return !session->isEmpty() &&
           !QMListingStep::changedKeys(*session, QMListingStep::valuesOf(*m_item, session->keys())).isEmpty();
}

QString QMBSettingsPaneController::pendingStepName() const
{
    for (auto session = m_fieldSessions.cbegin(); session != m_fieldSessions.cend(); ++session) {
        if (sessionIsPending(session.key()))
            return m_stepNames.value(session.key());
    }
    return QString();
}

void QMBSettingsPaneController::settlePendingSteps()
{
    const QList<QObject*> fields = m_fieldSessions.keys();
    for (QObject* field : fields) {
        if (!m_fieldSessions.contains(field) || !sessionIsPending(field))
            continue;
        // As if the seller left the field: the fee typed is taken (and tidied) and ends the step.
        if (QLineEdit* fee = m_pane->domesticShippingFeeLineEdit; field == fee && fee->isModified())
            Q_EMIT fee->editingFinished();
        else
            endFieldSession(field);
    }
}

void QMBSettingsPaneController::restartFieldSessions()
{
    for (QVariantMap& session : m_fieldSessions)
        session.clear();
}

void QMBSettingsPaneController::endFieldSession(QObject* field)
{
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->setModified(false);
    const auto session = m_fieldSessions.find(field);
    if (session == m_fieldSessions.end() || session->isEmpty() || !recordingSteps())
        return;
    const QVariantMap before = std::exchange(*session, QVariantMap());
    pushStep(m_stepNames.value(field), before, QMListingStep::valuesOf(*m_item, before.keys()));
}

void QMBSettingsPaneController::pushStep(const QString& name, const QVariantMap& before, const QVariantMap& after)
{
    auto step = std::make_unique<PaneStep>(name, m_item, before, after, this);
    if (step->changesNothing())
        return;
    DW_ASSERT(!name.isEmpty(), "A control of the settings pane changed the listing without a step name");
    undoManager()->pushSeparateStep(step.release());
}

QMUndoManager* QMBSettingsPaneController::undoManager() const
{
    return m_undoManager ? m_undoManager.data() : m_ownUndoManager;
}

void QMBSettingsPaneController::setUndoManager(QMUndoManager* undoManager)
{
    m_undoManager = undoManager;
    followHistory(this->undoManager());
}

void QMBSettingsPaneController::followHistory(QMUndoManager* history)
{
    // What the seller is typing is the history's newest step; a step undone or done again under a
    // field the seller is in changes what that field's step starts from.
    history->addPendingSteps(
        this, [this] { return pendingStepName(); }, [this] { settlePendingSteps(); });
    connect(history, &QMUndoManager::stepApplied, this, &QMBSettingsPaneController::restartFieldSessions,
            Qt::UniqueConnection);
}

// The pane's controls and the listing

QMBSettingsPaneController::QMBSettingsPaneController(QMBSettingsPane* pane, QObject* parent)
    : QObject(parent), m_pane(pane), m_ownUndoManager(new QMUndoManager(this))
{
    followHistory(m_ownUndoManager);
}

QMBSettingsPaneController::~QMBSettingsPaneController() = default;

void QMBSettingsPaneController::setItem(std::shared_ptr<QMEbayItem> item)
{
    if (m_connected)
        disconnect(m_itemConnection);
    m_item = std::move(item);
    // A field the seller is in starts its step from the new listing's values.
    restartFieldSessions();
    if (m_connected)
        m_itemConnection =
            connect(m_item.get(), &QMEbayItem::keyChanged, this, &QMBSettingsPaneController::updateSettingsPaneForKey);
}

void QMBSettingsPaneController::markListingChanged()
{
    m_item->setWasChanged(true);
    Q_EMIT listingMarkedChanged();
}

void QMBSettingsPaneController::refitSettingsPane()
{
    m_pane->fitHeight();
    Q_EMIT paneRefitted();
}

// Every control writes into the listing through the one path that makes its change a step,
// named by the control.
template<class Control, class Signal, class Handler>
void QMBSettingsPaneController::connectStep(Control* control, Signal signal, const char* stepName, Handler handler)
{
    connectStep(control, control, signal, stepName, handler);
}

// The same, for a signal another object gives on the control's behalf (its amount reader).
template<class Sender, class Signal, class Handler>
void QMBSettingsPaneController::connectStep(QObject* control, Sender* sender, Signal signal, const char* stepName,
                                            Handler handler)
{
    m_stepNames.insert(control, dw::localized(stepName));
    connect(sender, signal, this, [this, control, handler](auto&&... args) {
        changeListing(control, [&] { handler(std::forward<decltype(args)>(args)...); });
    });
}

void QMBSettingsPaneController::fillCounterPopup()
{
    QMBSettingsPane* pane = m_pane;
    QComboBox* counter = pane->counterTypePopup;
    counter->clear();
    counter->addItem(dw::localized("No Hit Counter"), 0);
    counter->insertSeparator(1);
    counter->addItem(dw::localized("Vodar Hit Counter"), 1);
    counter->addItem(dw::localized("Retro Style Counter"), 2);
    counter->addItem(dw::localized("Hidden Counter"), 3);
}

void QMBSettingsPaneController::connectPriceControls()
{
    QMBSettingsPane* pane = m_pane;
    // Prices are stored as they are typed, read as the seller means them (QMAmountField: while
    // the text is no amount, the price from before), and shown normalised once the seller leaves
    // the field.
    const auto price = [this](QCheckBox* check, QLineEdit* edit, void (QMEbayItem::*setUse)(bool),
                              void (QMEbayItem::*setAmount)(const QString&), const QString& key, const char* useName,
                              const char* amountName) {
        connectStep(check, &QCheckBox::toggled, useName, [this, setUse, edit](bool on) {
            (m_item.get()->*setUse)(on);
            edit->setEnabled(on);
        });
        auto* reader =
            new QMAmountField(edit, [this, key] { return m_item ? m_item->valueForKey(key).toString() : QString(); });
        connectStep(edit, reader, &QMAmountField::amountEdited, amountName,
                    [this, setAmount](const QString& amount) { (m_item.get()->*setAmount)(amount); });
        // Refused as the seller leaves the field: the price from before is back, within the
        // field's own step, which then changes nothing.
        connect(reader, &QMAmountField::amountRefused, this, [this, setAmount](const QString& amount) {
            if (m_item)
                (m_item.get()->*setAmount)(amount);
        });
        connect(edit, &QLineEdit::editingFinished, this, [this] { updateTextFields(); });
    };
    price(pane->startingBidCheckBox, pane->startingBidLineEdit, &QMEbayItem::setUseStartingBid,
          &QMEbayItem::setMinimumBid, QStringLiteral("minimumBid"), "Use Starting Bid", "Starting Bid");
    price(pane->buyItNowCheckBox, pane->buyItNowLineEdit, &QMEbayItem::setBuyItNow, &QMEbayItem::setBuyItNowPrice,
          QStringLiteral("buyItNowPrice"), "Buy It Now", "Buy It Now Price");
    price(pane->reservePriceCheckBox, pane->reservePriceLineEdit, &QMEbayItem::setUseReservePrice,
          &QMEbayItem::setReservePrice, QStringLiteral("reservePrice"), "Use Reserve Price", "Reserve Price");
}

void QMBSettingsPaneController::connectOptionTables()
{
    QMBSettingsPane* pane = m_pane;
    connectStep(pane->paymentOptionsTableView, &QListWidget::itemChanged, "Payment Options",
                [this](QListWidgetItem* row) {
                    const QString optionID = row->data(kOptionIDRole).toString();
                    if (row->checkState() == Qt::Checked)
                        m_item->addPaymentOption(optionID);
                    else
                        m_item->removePaymentOption(optionID);
                    updateListingEnhancementsForItem(m_item);
                });
    connectStep(pane->listingEnhancementsTableView, &QListWidget::itemChanged, "Listing Upgrades",
                [this](QListWidgetItem* row) {
                    const QString optionID = row->data(kOptionIDRole).toString();
                    if (row->checkState() == Qt::Checked)
                        QMSiteDescriptionManager::sharedInstance().addGalleryListingEnhancement(optionID, *m_item);
                    else
                        m_item->removeListingEnhancement(optionID);
                    updateListingEnhancementsForItem(m_item);
                });
}

void QMBSettingsPaneController::connectShippingControls()
{
    QMBSettingsPane* pane = m_pane;
    connectStep(pane->domesticShippingCheckBox, &QCheckBox::toggled, "Domestic Shipping",
                [this](bool on) { setCurrentItemDomesticShippingEnabled(on); });
    // Taken when the seller leaves the field; a fee that is no amount is refused there first. Only
    // what the seller typed or pasted is read as typed: a field left as it showed the stored fee
    // stands for that fee ("1.13" is no hundred and thirteen to a German seller).
    new QMAmountField(
        pane->domesticShippingFeeLineEdit, [this] { return m_currentItemDomesticShippingFee; }, &shownFee);
    connectStep(pane->domesticShippingFeeLineEdit, &QLineEdit::editingFinished, "Shipping Fee", [this] {
        QLineEdit* field = m_pane->domesticShippingFeeLineEdit;
        if (!field->isModified())
            return;
        setCurrentItemDomesticShippingFee(field->text());
        setTextKeepingCursor(field, m_currentItemDomesticShippingFee);
    });
    // The pop-up lists the services in use or still offered; the index the listing keeps is the
    // service's place among all of the site's services, so the entry is found by its ID.
    connectStep(pane->domesticServicePopup, &QComboBox::activated, "Shipping Service", [this](int index) {
        const QString serviceID = m_pane->domesticServicePopup->itemData(index).toString();
        const QVariantList services =
            QMSiteDescriptionManager::sharedInstance().domesticShippingServicesForSiteID(siteText(m_item->siteID()));
        setCurrentItemDomesticServiceIndex(
            int(QMSiteDescriptionManager::indexOfShippingServiceWithID(serviceID, services)));
    });
}

void QMBSettingsPaneController::recordFieldSessions()
{
    QMBSettingsPane* pane = m_pane;
    // The fields typed into: one step each from the first change after going in to leaving,
    // connected after the fields' own handlers, so that the step ends with the text as tidied.
    for (QLineEdit* field : {pane->titleLineEdit, pane->subTitleLineEdit, pane->startingBidLineEdit,
                             pane->buyItNowLineEdit, pane->reservePriceLineEdit, pane->domesticShippingFeeLineEdit}) {
        recordFieldSession(field);
        connect(field, &QLineEdit::editingFinished, this, [this, field] { endFieldSession(field); });
    }
    recordFieldSession(pane->quantitySpinBox);
    connect(pane->quantitySpinBox, &QSpinBox::editingFinished, this,
            [this] { endFieldSession(m_pane->quantitySpinBox); });
}

void QMBSettingsPaneController::connectSettingsPane()
{
    if (m_connected)
        return;
    QMBSettingsPane* pane = m_pane;
    fillCounterPopup();

    connectStep(pane->titleLineEdit, &QLineEdit::textEdited, "Title",
                [this](const QString& text) { m_item->setTitle(text); });
    connectStep(pane->subTitleLineEdit, &QLineEdit::textEdited, "Subtitle",
                [this](const QString& text) { m_item->setSubTitle(text); });
    // Typed or stepped while the seller is in the field, a step when it is left; the wheel over a
    // field the seller is not in changes it at once, and that is a step of its own.
    connectStep(pane->quantitySpinBox, &QSpinBox::valueChanged, "Quantity", [this](int quantity) {
        m_item->setQuantity(quantity);
        m_item->setUseQuantity(quantity > 1);
    });
    connectStep(pane->conditionPopup, &QComboBox::activated, "Condition",
                [this](int index) { m_item->setConditionID(m_pane->conditionPopup->itemData(index).toInt()); });
    connectStep(pane->durationPopup, &QComboBox::activated, "Duration",
                [this](int index) { m_item->setDuration(m_pane->durationPopup->itemData(index).toInt()); });

    connectPriceControls();

    connect(pane->picturesListView, &QListWidget::itemSelectionChanged, this, [this] {
        const bool selected = !selectedImages().isEmpty();
        m_pane->removeImageButton->setEnabled(selected);
        m_pane->galleryImageButton->setEnabled(selected);
        m_pane->rotateClockwiseButton->setEnabled(selected);
        m_pane->rotateCounterClockwiseButton->setEnabled(selected);
    });

    connectOptionTables();
    connectShippingControls();
    connectStep(pane->counterTypePopup, &QComboBox::activated, "Counter", [this](int) { takeCounterTypeFromPopup(); });

    recordFieldSessions();

    m_connected = true;
    m_itemConnection =
        connect(m_item.get(), &QMEbayItem::keyChanged, this, &QMBSettingsPaneController::updateSettingsPaneForKey);
}

void QMBSettingsPaneController::updateSettingsPaneForKey(const QString& key)
{
    if (m_updatingControls)
        return;
    static const QStringList textKeys = {
        QStringLiteral("title"),          QStringLiteral("subTitle"),      QStringLiteral("quantity"),
        QStringLiteral("minimumBid"),     QStringLiteral("buyItNowPrice"), QStringLiteral("reservePrice"),
        QStringLiteral("useStartingBid"), QStringLiteral("buyItNow"),      QStringLiteral("useReservePrice")};
    if (textKeys.contains(key)) {
        updateTextFields();
    } else if (key == QLatin1String("images")) {
        updatePicturesList();
        updateListingEnhancementsForItem(m_item);
    } else if (key == QLatin1String("productID") || key == QLatin1String("prefilledProductTitle") ||
               key == QLatin1String("listWithProductID")) {
        updateProductField();
    } else if (key == QLatin1String("conditionID")) {
        const QScopedValueRollback guard(m_updatingControls, true);
        selectTag(m_pane->conditionPopup, m_item->conditionID());
    } else if (key == QLatin1String("duration")) {
        const QScopedValueRollback guard(m_updatingControls, true);
        selectTag(m_pane->durationPopup, m_item->duration());
    } else if (key == QLatin1String("counterType")) {
        updateCounterTypePopupForItem(m_item);
    } else if (key == QLatin1String("paymentOptions")) {
        updatePaymentOptionsFieldForItem(m_item);
    } else if (key == QLatin1String("listingEnhancements")) {
        updateListingEnhancementsForItem(m_item);
    } else if (key == QLatin1String("currency")) {
        updateCurrencyForItem(m_item);
    } else if (key == QLatin1String("shippingOptions")) {
        updateShippingControlsCurrentItem();
    }
}

void QMBSettingsPaneController::updateTextFields()
{
    const QScopedValueRollback guard(m_updatingControls, true);
    QMBSettingsPane* pane = m_pane;
    setTextKeepingCursor(pane->titleLineEdit, m_item->title());
    setTextKeepingCursor(pane->subTitleLineEdit, m_item->subTitle());
    pane->quantitySpinBox->setValue(std::max(1, m_item->quantity()));
    pane->startingBidCheckBox->setChecked(m_item->useStartingBid());
    pane->startingBidLineEdit->setEnabled(m_item->useStartingBid());
    pane->buyItNowCheckBox->setChecked(m_item->buyItNow());
    pane->buyItNowLineEdit->setEnabled(m_item->buyItNow());
    pane->reservePriceCheckBox->setChecked(m_item->useReservePrice());
    pane->reservePriceLineEdit->setEnabled(m_item->useReservePrice());
    // A field the seller is typing in keeps the text as typed.
    for (auto [edit, amount] : {std::pair{pane->startingBidLineEdit, m_item->minimumBid()},
                                std::pair{pane->buyItNowLineEdit, m_item->buyItNowPrice()},
                                std::pair{pane->reservePriceLineEdit, m_item->reservePrice()}}) {
        if (!edit->hasFocus() || !edit->isModified())
            setTextKeepingCursor(edit, amount);
    }
}

void QMBSettingsPaneController::updateProductField()
{
    const bool linked = !m_item->productID().isEmpty();
    m_pane->productField->setText(linked ? m_item->prefilledProductTitle().isEmpty() ? m_item->productID()
                                                                                     : m_item->prefilledProductTitle()
                                         : dw::localized("None"));
    m_pane->removeProductButton->setEnabled(linked);
    // A product's name may hold a word wider than the field.
    refitSettingsPane();
}

void QMBSettingsPaneController::updateInterfaceForItem()
{
    updateTextFields();
    updateProductField();
    updatePicturesList();
    updateInterfaceAfterCategoryChange();
    updateCurrencyForItem(m_item);
    updateListingEnhancementsForItem(m_item);
    updatePaymentOptionsFieldForItem(m_item);
    updateDurationPopupForItem(m_item);
    updateCounterTypePopupForItem(m_item);
    updateShippingControlsCurrentItem();
    updateReturnPolicyNameForItem(m_item);
    updateConditionPopupForItem(m_item);
    refitSettingsPane();
}

// Categories and item specifics

void QMBSettingsPaneController::updateInterfaceAfterCategoryChange()
{
    computeAndUpdateCategoryPathFieldsForItem(m_item);
    computeAndUpdateAttributeSetNamesForItem(m_item);
    updateConditionPopupForItem(m_item);
}

void QMBSettingsPaneController::computeAndUpdateCategoryPathFieldsForItem(const std::shared_ptr<QMEbayItem>& item)
{
    // A path the category data could not give now is not kept: the next update asks again.
    item->setCachedCategoryPath(QString());
    item->setCachedCategory2Path(QString());
    updateCategoryPathFieldsForItem(item);
}

void QMBSettingsPaneController::updateCategoryPathFieldsForItem(const std::shared_ptr<QMEbayItem>& item)
{
    const auto pathOf = [&item](qint64 categoryID, const QString& cached,
                                void (QMEbayItem::*keepPath)(const QString&)) {
        if (!cached.isEmpty())
            return cached;
        bool keep = false;
        QString path = shownText(categoryFieldValue(item->siteID(), categoryID), &keep);
        if (keep)
            ((*item).*keepPath)(path);
        return path;
    };
    const QString path = pathOf(item->category(), item->cachedCategoryPath(), &QMEbayItem::setCachedCategoryPath);
    const QString path2 = pathOf(item->category2(), item->cachedCategory2Path(), &QMEbayItem::setCachedCategory2Path);
    // The name, with the whole path as tool tip; without a name (no category, or none found) the
    // path text says why.
    const auto show = [](QLabel* field, const QString& name, const QString& shownPath) {
        field->setText(name.isEmpty() ? shownPath : name);
        field->setToolTip(dw::plainToolTip(shownPath));
    };
    show(m_pane->categoryField, item->categoryName(), path);
    show(m_pane->category2Field, item->category2Name(), path2);
    // Without the site's category data there is nothing to choose from yet (the first-run
    // assistant could not download it): the field says so, and "Choose…" offers the download.
    if (item->category() == 0 &&
        !QMCategoryDataManager::sharedQMCategoryDataManager()->categoryFileExistsForSite(item->siteID())) {
        m_pane->categoryField->setText(dw::localized("No category data for this eBay site yet: “Choose…” gets it."));
        m_pane->categoryField->setToolTip(QString());
    }
    m_pane->category2Button->setEnabled(item->category() != 0);
    setCurrentItemHasSecondCategory(item->hasCategory2());
    refitSettingsPane();
}

void QMBSettingsPaneController::computeAndUpdateAttributeSetNamesForItem(const std::shared_ptr<QMEbayItem>& item)
{
    const QList<qint64> categoryIDs = QMBDocument::categoryIDsOf(*item);
    const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
    using Answer = QMCategoryAnswer<QString>;
    auto names = categoryIDs.isEmpty()
                     ? Answer::answered(QString())
                     : categories->characteristicSetsNameStringForCategoryIDs(categoryIDs, item->siteID());
    const auto custom = item->canUseCustomSpecifics();
    if (!custom.isAnswered()) {
        names = Answer::unanswered(heavierState(custom.state(), names.state()));
    } else if (custom.value() && names.isAnswered()) {
        // Without an attribute set the custom details are all there is: not "Custom Details, Not
        // available".
        const auto sets = categoryIDs.isEmpty()
                              ? QMCategoryAnswer<QList<qint64>>::answered({})
                              : categories->characteristicSetIDsForCategoryIDs(categoryIDs, item->siteID());
        if (!sets.isAnswered())
            names = Answer::unanswered(sets.state());
        else
            names = Answer::answered(sets.value().isEmpty() || names.value().isEmpty()
                                         ? dw::localized("Custom Details")
                                         : dw::localized("Custom Details") + u", " + names.value());
    }
    // Names the category data could not give now are shown as such and not kept: the next update
    // (once the data can be read) asks again.
    bool keep = false;
    const QString shown = shownText(names, &keep);
    setCurrentItemAttributeSetNames(shown);
    item->setCachedAttributeSetNames(keep ? shown : QString());
    setCurrentItemAllowsAttributeRemoval(item->attributeCount() != 0 || !item->customItemSpecifics().isEmpty());
}

void QMBSettingsPaneController::updateAttributeSetNamesForItem(const std::shared_ptr<QMEbayItem>& item)
{
    if (item->cachedAttributeSetNames().isEmpty()) {
        computeAndUpdateAttributeSetNamesForItem(item);
        return;
    }
    setCurrentItemAttributeSetNames(item->cachedAttributeSetNames());
    setCurrentItemAllowsAttributeRemoval(item->attributeCount() != 0 || !item->customItemSpecifics().isEmpty());
}

// Pictures

namespace {
// As many pixels as the screen shows in the icon's place, so a high-density one stays sharp.
QIcon pictureIcon(const QListWidget& list, const QImage& thumbnail)
{
    const qreal ratio = list.devicePixelRatioF();
    QImage shown = thumbnail.scaled(list.iconSize() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    return QIcon(QPixmap::fromImage(shown));
}
} // namespace

void QMBSettingsPaneController::showPicturesTurning(const QString& what, double done)
{
    QProgressBar* bar = m_pane->pictureTurnProgressBar;
    bar->setValue(qRound(std::clamp(done, 0.0, 1.0) * 100));
    // The bar shows its tool tip, shortened to its width, beside the percentage.
    bar->setToolTip(what);
    if (bar->isHidden()) {
        bar->show();
        m_pane->fitHeight();
    }
}

void QMBSettingsPaneController::hidePicturesTurning()
{
    if (m_pane->pictureTurnProgressBar->isHidden())
        return;
    m_pane->pictureTurnProgressBar->hide();
    m_pane->fitHeight();
}

void QMBSettingsPaneController::updatePicturesList()
{
    const QScopedValueRollback guard(m_updatingControls, true);
    const QList<std::shared_ptr<QMEbayImage>> selection = selectedImages();
    QListWidget* list = m_pane->picturesListView;
    const QList<std::shared_ptr<QMEbayImage>> pictures = m_item->images();
    // The rows are filled anew rather than made again: the list keeps where the seller scrolled to
    // and the row they stand on while a document's pictures come in.
    while (list->count() > pictures.size())
        delete list->takeItem(list->count() - 1);
    while (list->count() < pictures.size())
        new QListWidgetItem(list);
    for (qsizetype row = 0; row < pictures.size(); ++row)
        fillPictureRow(*list->item(int(row)), *pictures.at(row));
    setSelectedImages(selection);
    Q_EMIT list->itemSelectionChanged();
}

void QMBSettingsPaneController::updatePictureRow(const std::shared_ptr<QMEbayImage>& picture)
{
    // One row per written file: rebuilding the whole list for each made the opening of a document
    // of many pictures cost the square of their number on the main thread.
    QListWidget* list = m_pane->picturesListView;
    const QList<std::shared_ptr<QMEbayImage>> pictures = m_item->images();
    const qsizetype row = pictures.indexOf(picture);
    if (row < 0 || list->count() != pictures.size()) {
        updatePicturesList();
        return;
    }
    const QScopedValueRollback guard(m_updatingControls, true);
    QListWidgetItem* item = list->item(int(row));
    fillPictureRow(*item, *picture);
    // What shows the selected pictures shows this one's file now.
    if (item->isSelected())
        Q_EMIT list->itemSelectionChanged();
}

void QMBSettingsPaneController::fillPictureRow(QListWidgetItem& row, const QMEbayImage& picture)
{
    QString name = picture.name();
    if (picture.isWaitingForFile()) {
        // Its file is being written: the row fills in once it is there.
        row.setText(name);
        row.setToolTip(QString());
        row.setIcon(QIcon::fromTheme(QStringLiteral("image-loading")));
        return;
    }
    QImage thumbnail;
    if (picture.isURLBased()) {
        if (name.isEmpty())
            name = QUrl(picture.imageURL()).fileName();
    } else {
        // A thumbnail not in memory yet is read (or made) by a worker: nothing is decoded here.
        if (const auto& loaded = picture.loadedThumbImage())
            thumbnail = *loaded;
        if (thumbnail.isNull())
            makeThumbnailLater(picture);
        if (name.isEmpty())
            name = QFileInfo(picture.imageFilePath()).fileName();
    }
    QListWidget* list = m_pane->picturesListView;
    row.setText(picture.isGalleryImage() ? dw::localized("%1 (gallery)").arg(name) : name);
    row.setToolTip(dw::plainToolTip(picture.isURLBased() ? picture.imageURL() : picture.imageFilePath()));
    if (!thumbnail.isNull())
        row.setIcon(pictureIcon(*list, thumbnail));
    else if (m_thumbnailsInFlight.contains(picture.imageFilePath()))
        row.setIcon(QIcon::fromTheme(QStringLiteral("image-loading")));
    else
        row.setIcon(QIcon::fromTheme(picture.isURLBased() ? QStringLiteral("network-server")
                                                          : QStringLiteral("image-missing")));
}

void QMBSettingsPaneController::makeThumbnailLater(const QMEbayImage& picture)
{
    const QString path = picture.imageFilePath();
    if (path.isEmpty())
        return;
    // A picture changed in place (turned) while its thumbnail was being made asks again, and the
    // answer for what it was before is dropped.
    const QString stamp = QMPictureCopyMaker::stampOf(picture.standardizedImageFilePath());
    if (m_thumbnailsInFlight.value(path) == stamp)
        return;
    m_thumbnailsInFlight.insert(path, stamp);
    // A picture taken out of a document has its thumbnail file made beside it (or read from
    // there), where the next opening finds it; any other gets one in memory only. When the
    // preview is making the picture's copy, the same decode makes the thumbnail.
    QMPictureCopyMaker::Request request;
    request.source = picture.standardizedImageFilePath();
    request.thumbnailFile = picture.thumbnailFileToWrite();
    const QPointer<QMBSettingsPaneController> controller(this);
    QMPictureCopyMaker::shared().request(request, this,
                                         [controller, path, stamp](const QMPictureCopyMaker::Result& made) {
                                             if (controller && controller->m_thumbnailsInFlight.value(path) == stamp)
                                                 controller->showThumbnail(path, made.thumbnail);
                                         });
}

bool QMBSettingsPaneController::makingThumbnails() const
{
    if (!m_thumbnailsInFlight.isEmpty())
        return true;
    const auto& pictures = m_item->images();
    return std::any_of(pictures.begin(), pictures.end(),
                       [](const auto& picture) { return picture->isWaitingForFile(); });
}

void QMBSettingsPaneController::showThumbnail(const QString& picturePath, const QImage& thumbnail)
{
    m_thumbnailsInFlight.remove(picturePath);
    QListWidget* list = m_pane->picturesListView;
    const auto& pictures = m_item->images();
    for (qsizetype row = 0; row < pictures.size() && row < list->count(); ++row) {
        const auto& picture = pictures.at(row);
        // A picture whose file is still being written is not this one (and asking for its path
        // would wait for its file).
        if (picture->isURLBased() || picture->isWaitingForFile() || picture->imageFilePath() != picturePath)
            continue;
        if (thumbnail.isNull()) {
            list->item(int(row))->setIcon(QIcon::fromTheme(QStringLiteral("image-missing")));
            continue;
        }
        picture->setThumbImage(thumbnail);
        list->item(int(row))->setIcon(pictureIcon(*list, thumbnail));
    }
    Q_EMIT pictureThumbnailMade(picturePath);
}

QList<std::shared_ptr<QMEbayImage>> QMBSettingsPaneController::selectedImages() const
{
    QList<std::shared_ptr<QMEbayImage>> selected;
    const QList<std::shared_ptr<QMEbayImage>> pictures = m_item->images();
    const QListWidget* list = m_pane->picturesListView;
    for (int row = 0; row < list->count() && row < pictures.size(); ++row) {
        if (list->item(row)->isSelected())
            selected.append(pictures.at(row));
    }
    return selected;
}

void QMBSettingsPaneController::setSelectedImages(const QList<std::shared_ptr<QMEbayImage>>& selection)
{
    const QList<std::shared_ptr<QMEbayImage>> pictures = m_item->images();
    QListWidget* list = m_pane->picturesListView;
    for (int row = 0; row < list->count() && row < pictures.size(); ++row)
        list->item(row)->setSelected(selection.contains(pictures.at(row)));
}

// Current-listing values

void QMBSettingsPaneController::setCurrentItemAttributeSetNames(const QString& names)
{
    m_pane->attributeSetNamesField->setText(names.isEmpty() ? dw::localized("None") : names);
    setCurrentValue(m_currentItemAttributeSetNames, names);
    // Edit… is offered where it leads somewhere: to the specifics of the categories, or to the
    // download of the site's data that would tell them. With the data at hand and nothing to edit
    // ("None", "Not available") it could only say so in an alert.
    const bool nothingToEdit = names.isEmpty() || names == dw::localized("Not available");
    const bool dataAtHand =
        m_item &&
        isYes(QMCategoryDataManager::sharedQMCategoryDataManager()->completeDataAvailableForSiteID(m_item->siteID()));
    m_pane->editAttributesButton->setEnabled(!(nothingToEdit && dataAtHand));
}

void QMBSettingsPaneController::setCurrentItemAllowsAttributeRemoval(bool allows)
{
    m_currentItemAllowsAttributeRemoval = allows;
    m_pane->removeAttributesButton->setEnabled(allows);
}

void QMBSettingsPaneController::setCurrentItemHasSecondCategory(bool hasSecondCategory)
{
    m_currentItemHasSecondCategory = hasSecondCategory;
    m_pane->removeCategory2Button->setEnabled(hasSecondCategory);
}

void QMBSettingsPaneController::setCurrentItemCurrency(const QString& currency)
{
    m_pane->currencyField->setText(currency);
    setCurrentValue(m_currentItemCurrency, currency);
}

void QMBSettingsPaneController::setAllowedListingEnhancements(const QVariantList& enhancements)
{
    setCurrentValue(m_allowedListingEnhancements, enhancements);
    const QScopedValueRollback guard(m_updatingControls, true);
    auto& preferences = QMPreferencesManager::sharedInstance();
    const bool markFees = preferences.markExtraFees();
    const QColor highlight = markFees ? preferences.feesHighlightColor() : QColor();
    for (QListWidgetItem* row :
         fillOptionRows(m_pane->listingEnhancementsTableView, enhancements, m_item->listingEnhancements())) {
        const bool on = row->checkState() == Qt::Checked;
        row->setToolTip(tooltipForListingEnhancement(row->data(kOptionIDRole).toString()));
        // An upgrade ticked costs extra: marked in the fee colour when the seller wants fees
        // marked, with text chosen against that colour (the seller picks it, light or dark). The
        // others keep the list's own look: a colour on every row would read as a selection.
        if (markFees && on) {
            row->setBackground(highlight);
            row->setForeground(dw::readableTextColor(highlight, QColor(Qt::white)));
        } else {
            row->setData(Qt::BackgroundRole, QVariant());
            row->setData(Qt::ForegroundRole, QVariant());
        }
    }
}

void QMBSettingsPaneController::setAllowedPaymentOptions(const QVariantList& options)
{
    setCurrentValue(m_allowedPaymentOptions, options);
    const QScopedValueRollback guard(m_updatingControls, true);
    fillOptionRows(m_pane->paymentOptionsTableView, options, m_item->paymentOptions());
}

void QMBSettingsPaneController::setCurrentItemDomesticShippingEnabled(bool enabled)
{
    m_currentItemDomesticShippingEnabled = enabled;
    const auto options = m_item->shippingOptions();
    if (!enabled) {
        options->removeAllDomesticServices();
    } else if (options->domesticShippingServiceCount() == 0) {
        const QVariantList services =
            QMSiteDescriptionManager::sharedInstance().domesticShippingServicesForSiteID(siteText(m_item->siteID()));
        if (!services.isEmpty())
            options->addDomesticShippingServiceWithID(
                services.first().toMap().value(QStringLiteral("ServiceID")).toString(), QStringLiteral("0.00"), false,
                QStringLiteral("0.00"), false, QStringLiteral("0.00"));
    }
    markListingChanged();
    updateShippingControlsCurrentItem();
}

void QMBSettingsPaneController::setCurrentItemDomesticShippingFee(const QString& fee)
{
    const QMTypedAmount amount = QMTypedAmount::read(fee);
    // No amount: the field said so and shows the fee from before.
    if (!amount.isReadable() && !amount.isEmpty())
        return;
    const QString normalized = amount.isEmpty() ? QStringLiteral("0.00") : amount.stored();
    if (normalized == m_currentItemDomesticShippingFee)
        return;
    m_currentItemDomesticShippingFee = normalized;
    const auto options = m_item->shippingOptions();
    if (options->domesticShippingServiceCount() == 1)
        options->setFee(normalized, 0);
    markListingChanged();
}

void QMBSettingsPaneController::setCurrentItemDomesticServiceIndex(int index)
{
    if (index == m_currentItemDomesticServiceIndex)
        return;
    m_currentItemDomesticServiceIndex = index;
    const auto options = m_item->shippingOptions();
    const QVariantList services =
        QMSiteDescriptionManager::sharedInstance().domesticShippingServicesForSiteID(siteText(m_item->siteID()));
    if (options->domesticShippingServiceCount() == 1 && index >= 0 && index < services.size())
        options->setIDForDomesticShippingService(
            services.at(index).toMap().value(QStringLiteral("ServiceID")).toString(), 0);
    markListingChanged();
}

void QMBSettingsPaneController::setCurrentItemShippingSummary(const QString& summary)
{
    m_pane->shippingSummaryField->setText(summary);
    m_pane->shippingSummaryField->setToolTip(dw::plainToolTip(summary));
    setCurrentValue(m_currentItemShippingSummary, summary);
}

void QMBSettingsPaneController::setCurrentItemAllowedServices(const QVariantList& services)
{
    setCurrentValue(m_currentItemAllowedServices, services);
    const QScopedValueRollback guard(m_updatingControls, true);
    QComboBox* popup = m_pane->domesticServicePopup;
    popup->clear();
    for (const QVariant& entry : services) {
        const QVariantMap service = entry.toMap();
        popup->addItem(service.value(QStringLiteral("ServiceName")).toString(),
                       service.value(QStringLiteral("ServiceID")));
    }
}

void QMBSettingsPaneController::setCurrentReturnPolicyAcceptedName(const QString& name)
{
    m_currentReturnPolicyAcceptedName = name;
    m_pane->returnPolicyField->setText(name);
}

// Filling the controls from the listing

void QMBSettingsPaneController::updateCurrencyForItem(const std::shared_ptr<QMEbayItem>& item)
{
    // The currency that goes out: a listing holding none of its site's currencies (none set, or
    // the site changed) is sent in the site's own, and shown so rather than as nothing.
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    setCurrentItemCurrency(
        sites.currencyNameForCurrencyID(sites.currencyIDForSiteID(item->siteID(), item->currency()), item->siteID()));
}

void QMBSettingsPaneController::updateListingEnhancementsForItem(const std::shared_ptr<QMEbayItem>& item)
{
    setAllowedListingEnhancements(QMEBayBussinessLogic::allowedListingEnhancementsForItem(*item));
}

void QMBSettingsPaneController::updatePaymentOptionsFieldForItem(const std::shared_ptr<QMEbayItem>& item)
{
    setAllowedPaymentOptions(QMEBayBussinessLogic::allowedPaymentOptionsForItem(*item));
}

void QMBSettingsPaneController::updateDurationPopupForItem(const std::shared_ptr<QMEbayItem>& item)
{
    const QScopedValueRollback guard(m_updatingControls, true);
    // The site's item durations, for every kind of listing (QMEBayBussinessLogic::durationsForItem()
    // would give a classified ad the site's classified-ad durations instead).
    const QVariantMap durations =
        QMSiteDescriptionManager::sharedInstance().itemDurationForSiteID(QString::number(int(item->siteID())));
    QStringList keys = durations.keys();
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    QComboBox* popup = m_pane->durationPopup;
    popup->clear();
    int remembered = -1;
    QString gtcTitle;
    for (const QString& key : keys) {
        const QString title = dw::localized(durations.value(key).toString(), "ManualLocalizable");
        const int tag = key == QLatin1String("GTC") ? kGTCTag : key.toInt();
        // "Good 'Til Cancelled" always ends the list, whatever the day counts are.
        if (tag == kGTCTag) {
            gtcTitle = title;
            continue;
        }
        popup->addItem(title, tag);
        if (tag == item->duration())
            remembered = popup->count() - 1;
    }
    if (!gtcTitle.isNull()) {
        popup->addItem(gtcTitle, kGTCTag);
        if (item->duration() == kGTCTag)
            remembered = popup->count() - 1;
    }
    // A duration the site does not offer is shown as none chosen, and kept: the listing is fitted
    // to its site where the seller is told (QMListingSiteFit), never by filling a pop-up, which
    // would also undo the seller's Undo of that fitting.
    popup->setCurrentIndex(remembered);
}

void QMBSettingsPaneController::takeCounterTypeFromPopup()
{
    m_item->setCounterType(m_pane->counterTypePopup->currentData().toInt());
    markListingChanged();
}

void QMBSettingsPaneController::updateCounterTypePopupForItem(const std::shared_ptr<QMEbayItem>& item)
{
    const QScopedValueRollback guard(m_updatingControls, true);
    selectTag(m_pane->counterTypePopup, item->counterType());
}

void QMBSettingsPaneController::updateShippingControlsCurrentItem()
{
    // A service the site does not offer stays until the seller is told of it and it goes
    // (QMListingSiteFit): the summary shows it meanwhile.
    const auto options = m_item->shippingOptions();
    QMBSettingsPane* pane = m_pane;
    if (QMEBayBussinessLogic::canSelectDomesticShippingServiceForItemShippingOptions(*options)) {
        pane->shippingOptionsTabView->setCurrentIndex(0);
        const auto& sites = QMSiteDescriptionManager::sharedInstance();
        const QVariantList services = sites.domesticShippingServicesForSiteID(siteText(m_item->siteID()));
        setCurrentItemAllowedServices(
            QMShippingOptionsPanelController::stripUnusedServicesFromArray(services, *options));
        const bool one = options->domesticShippingServiceCount() == 1;
        m_currentItemDomesticShippingEnabled = one;
        if (one) {
            m_currentItemDomesticShippingFee = options->feeForDomesticShippingServiceAtIndex(0);
            m_currentItemDomesticServiceIndex = int(QMSiteDescriptionManager::indexOfShippingServiceWithID(
                options->idOfDomesticShippingServiceAtIndex(0), services));
        } else {
            m_currentItemDomesticShippingFee = QStringLiteral("0");
            m_currentItemDomesticServiceIndex = 0;
        }
        const QScopedValueRollback guard(m_updatingControls, true);
        pane->domesticShippingCheckBox->setChecked(one);
        pane->domesticShippingFeeLineEdit->setEnabled(one);
        pane->domesticServicePopup->setEnabled(one);
        setTextKeepingCursor(pane->domesticShippingFeeLineEdit, shownFee(m_currentItemDomesticShippingFee));
        const QString serviceID =
            services.value(m_currentItemDomesticServiceIndex).toMap().value(QStringLiteral("ServiceID")).toString();
        pane->domesticServicePopup->setCurrentIndex(pane->domesticServicePopup->findData(serviceID));
    } else {
        pane->shippingOptionsTabView->setCurrentIndex(1);
        setCurrentItemShippingSummary(options->summary());
    }
    refitSettingsPane();
}

void QMBSettingsPaneController::updateReturnPolicyNameForItem(const std::shared_ptr<QMEbayItem>& item)
{
    const QString name = item->returnPolicyAccepted() ? dw::localized("Accepted") : dw::localized("Not accepted");
    // Shown again as it was (each refill of the pane, after every verification) is no change.
    if (name == m_currentReturnPolicyAcceptedName)
        return;
    setCurrentReturnPolicyAcceptedName(name);
    markListingChanged();
}

void QMBSettingsPaneController::updateConditionPopupForItem(const std::shared_ptr<QMEbayItem>& item)
{
    const auto answer = QMEBayBussinessLogic::sortedConditionsForCategoriesOfItem(*item);
    const QScopedValueRollback guard(m_updatingControls, true);
    QComboBox* popup = m_pane->conditionPopup;
    popup->clear();
    // Conditions the category data could not give now: the popup says why and the listing keeps
    // the condition it has; the pane asks again once the data can be read.
    if (!answer.isAnswered()) {
        popup->addItem(QMCategoryDataSource::titleForState(answer.state()), int(item->conditionID()));
        popup->setEnabled(false);
        return;
    }
    const QList<QMCategoryCondition>& conditions = answer.value();
    if (conditions.isEmpty()) {
        popup->addItem(dw::localized("Not available"), 0);
        popup->setEnabled(false);
        return;
    }
    popup->addItem(dw::localized("Do not use"), 0);
    popup->insertSeparator(1);
    for (const auto& condition : conditions)
        popup->addItem(condition.name, int(condition.identifier));
    popup->setEnabled(true);
    if (!selectTag(popup, item->conditionID()))
        popup->setCurrentIndex(0);
}

QString QMBSettingsPaneController::tooltipForListingEnhancement(const QString& optionID)
{
    static const QList<std::pair<const char*, const char*>> tips = {
        {"Border", "If checked, the item will be displayed with a border that goes around the item in search result "
                   "pages."},
        {"BoldTitle", "If checked, the title for the item's listing will be in boldface type."},
        {"Featured", "If checked, the item will display prominently in the Featured Items section of its category "
                     "list, and it will stand out on search results pages."},
        {"Highlight", "If checked, the listing is highlighted in a different color in lists."},
        {"HomePageFeatured",
         "If checked, the listing will have a chance to rotate into a special display on eBay's Home page. Your item "
         "is very likely to show up on the Home page, although eBay does not guarantee that your item will be "
         "highlighted in this way."},
        {"ProPackBundle", "This bundle contains the bold title, border, featured and highlight enhancements."},
        {"VodarUpgradePackBundle", "This bundle contains the gallery and subtitle enhancements."},
        {"ValuePackBundle", "This bundle contains the gallery, subtitle, and eBay's Listing Designer (which is not "
                            "supported by Quillmart) enhancements."},
        {"ProPackPlusBundle",
         "This bundle contains the bold title, border, highlight, featured and gallery enhancements."},
        {"GalleryFeatured", "If checked, the listing also automatically gets the Gallery and Gallery Plus "
                            "functionality."},
        {"GalleryPlus", "If checked, listing includes a Gallery Plus icon that, when moused over or clicked, displays "
                        "a large (400 px x 400 px) preview image of the item."},
    };
    for (const auto& [id, tip] : tips) {
        if (optionID == QLatin1String(id))
            return dw::localized(tip);
    }
    return QString();
}
