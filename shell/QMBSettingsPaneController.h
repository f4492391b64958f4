#pragma once
// The presenter of the document's settings pane: it fills the pane's controls from the listing
// and from the current-listing values it keeps (currency name, allowed upgrades and payment
// options, shipping controls, return-policy name, item-specifics names), and writes back what the
// seller changes in the value controls, never while it fills them. It follows the listing's
// keyChanged, so an edit made elsewhere (the preview's editor, a panel) shows at once. Which
// conditions, upgrades and payment options a listing has, and whether its shipping is simple enough
// for the pane's own controls, are the model's business rules (QMEBayBussinessLogic).
//
// The pane's command buttons (choose a category, add pictures, the shipping sheet, ...) are the
// document's: it connects them to its own commands. A value changed here marks the listing changed
// and says so (listingMarkedChanged), so that the document shows its edited mark. Every change the
// seller makes in one of its controls is one step of the document's undo history, named by the
// field ("Quantity", "Condition"): what is typed into a field (or stepped through in the quantity)
// from going into it until leaving it, every choice in a pop-up, every tick in a list. The pane
// writes into the listing only through one path (changeListing), which makes the step, so that no
// control can write past the history. Undo puts the listing's values back, so it reaches the step
// once the focus has moved on, and never the step of another field; while the seller is still in a
// field, its typing is the history's pending step, which Undo takes back whole (the field's own
// history is never used). One per document, a child of it; it needs no document and no window, so
// tests make it with a bare pane (which then keeps a history of its own). Main thread.
//
//     QMBSettingsPane pane;
//     QMBSettingsPaneController controller(&pane);
//     controller.setItem(item);
//     controller.connectSettingsPane();
//     controller.updateInterfaceForItem();
//
// The modal panels the document opens go through QMBDocumentPanels, a set of functions whose
// defaults are the panels' own entry points; tests install theirs, so that nothing blocks on a
// dialog. The product search panel and the start sheet are not among them: they do not block.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

class QListWidgetItem;
class QMBSettingsPane;
class QMEbayImage;
class QMEbayItem;
class QMItemShippingOptions;
class QMUndoManager;

class QMBSettingsPaneController : public QObject
{
    Q_OBJECT

public:
    // The pane is the caller's and outlives the controller.
    explicit QMBSettingsPaneController(QMBSettingsPane* pane, QObject* parent = nullptr);
    ~QMBSettingsPaneController() override;

    QMBSettingsPane* pane() const { return m_pane; }
    // The listing the pane shows and edits. A new one is followed in place of the old once the pane
    // is connected; the controls are filled again by updateInterfaceForItem().
    const std::shared_ptr<QMEbayItem>& item() const { return m_item; }
    void setItem(std::shared_ptr<QMEbayItem> item);

    // The history the pane's steps go to: the document's (set by it), else one of the pane's own.
    QMUndoManager* undoManager() const;
    void setUndoManager(QMUndoManager* undoManager);
    // A field the seller is in starts its step again from the listing as it is now (after a change
    // made elsewhere, which is a step of its own).
    void restartFieldSessions();

    // Ties the value controls to the listing and follows the listing's changes. Once.
    void connectSettingsPane();
    // Every control filled from the listing again.
    void updateInterfaceForItem();
    void updateTextFields();
    void updateProductField();

    // Categories and item specifics: the category fields (paths cached in the listing) and the
    // names of the item-specifics sets, then the conditions.
    void updateInterfaceAfterCategoryChange();
    void computeAndUpdateCategoryPathFieldsForItem(const std::shared_ptr<QMEbayItem>& item);
    void updateCategoryPathFieldsForItem(const std::shared_ptr<QMEbayItem>& item);
    void computeAndUpdateAttributeSetNamesForItem(const std::shared_ptr<QMEbayItem>& item);
    void updateAttributeSetNamesForItem(const std::shared_ptr<QMEbayItem>& item);

    // Pictures. The list shows before any picture is decoded: thumbnails it lacks are made off the
    // main thread and each shows as it comes (pictureThumbnailMade).
    void updatePicturesList();
    // The row of one picture whose file has just been written (the whole list when the rows do not
    // stand for the listing's pictures).
    void updatePictureRow(const std::shared_ptr<QMEbayImage>& picture);
    // Also while the pictures of a document just read wait for their files.
    bool makingThumbnails() const;
    // A turn of pictures under the pictures' buttons: what is being turned and the part done, 0 to
    // 1, while it runs; hidden again once it is over.
    void showPicturesTurning(const QString& what, double done);
    void hidePicturesTurning();
    // The pictures selected in the list, in list order.
    QList<std::shared_ptr<QMEbayImage>> selectedImages() const;
    void setSelectedImages(const QList<std::shared_ptr<QMEbayImage>>& pictures);

    // Current-listing values. Setters of values mark the listing changed; those of the shipping
    // values edit the listing.
    QString currentItemAttributeSetNames() const { return m_currentItemAttributeSetNames; }
    void setCurrentItemAttributeSetNames(const QString& names);
    bool currentItemAllowsAttributeRemoval() const { return m_currentItemAllowsAttributeRemoval; }
    void setCurrentItemAllowsAttributeRemoval(bool allows);
    bool currentItemHasSecondCategory() const { return m_currentItemHasSecondCategory; }
    void setCurrentItemHasSecondCategory(bool hasSecondCategory);
    QString currentItemCurrency() const { return m_currentItemCurrency; }
    void setCurrentItemCurrency(const QString& currency);
    QVariantList allowedListingEnhancements() const { return m_allowedListingEnhancements; }
    void setAllowedListingEnhancements(const QVariantList& enhancements);
    QVariantList allowedPaymentOptions() const { return m_allowedPaymentOptions; }
    void setAllowedPaymentOptions(const QVariantList& options);
    bool currentItemDomesticShippingEnabled() const { return m_currentItemDomesticShippingEnabled; }
    void setCurrentItemDomesticShippingEnabled(bool enabled);
    QString currentItemDomesticShippingFee() const { return m_currentItemDomesticShippingFee; }
    void setCurrentItemDomesticShippingFee(const QString& fee);
    int currentItemDomesticServiceIndex() const { return m_currentItemDomesticServiceIndex; }
    void setCurrentItemDomesticServiceIndex(int index);
    QString currentItemShippingSummary() const { return m_currentItemShippingSummary; }
    void setCurrentItemShippingSummary(const QString& summary);
    QVariantList currentItemAllowedServices() const { return m_currentItemAllowedServices; }
    void setCurrentItemAllowedServices(const QVariantList& services);
    QString currentReturnPolicyAcceptedName() const { return m_currentReturnPolicyAcceptedName; }
    void setCurrentReturnPolicyAcceptedName(const QString& name);

    void updateCurrencyForItem(const std::shared_ptr<QMEbayItem>& item);
    void updateListingEnhancementsForItem(const std::shared_ptr<QMEbayItem>& item);
    void updatePaymentOptionsFieldForItem(const std::shared_ptr<QMEbayItem>& item);
    void updateDurationPopupForItem(const std::shared_ptr<QMEbayItem>& item);
    void updateCounterTypePopupForItem(const std::shared_ptr<QMEbayItem>& item);
    void updateShippingControlsCurrentItem();
    void updateReturnPolicyNameForItem(const std::shared_ptr<QMEbayItem>& item);
    void updateConditionPopupForItem(const std::shared_ptr<QMEbayItem>& item);
    // The counter chosen in the pop-up becomes the listing's.
    void takeCounterTypeFromPopup();
    // The tool tip of a listing upgrade; null for one without.
    static QString tooltipForListingEnhancement(const QString& optionID);

Q_SIGNALS:
    // A value of the pane marked the listing changed.
    void listingMarkedChanged();
    // The pane took the height of its contents again; the column that stacks it realigns.
    void paneRefitted();
    // The thumbnail of the picture file at the path was made and shows in the pictures list.
    void pictureThumbnailMade(const QString& picturePath);

private:
    class PaneStep;

    // The one way a control of the pane writes into the listing: `change` runs only when the
    // seller changed the control (never while the pane is filled) and is a step of the history,
    // named by the control, that keeps exactly the keys the change altered, side effects included
    // (a payment option that withdraws an upgrade). What is typed into (or stepped through in) a
    // field the seller is in joins that field's step, which ends when the field is left; any other
    // change is a step of its own, after whatever was still being typed. A change inside another
    // is part of it.
    void changeListing(QObject* control, const std::function<void()>& change);
    // The control's signal tied to `handler` through changeListing, its step named `stepName`.
    template<class Control, class Signal, class Handler>
    void connectStep(Control* control, Signal signal, const char* stepName, Handler handler);
    template<class Sender, class Signal, class Handler>
    void connectStep(QObject* control, Sender* sender, Signal signal, const char* stepName, Handler handler);
    // The steps of connectSettingsPane.
    void fillCounterPopup();
    void connectPriceControls();
    void connectOptionTables();
    void connectShippingControls();
    void recordFieldSessions();
    bool recordingSteps() const;
    // A field whose typing is one step from going in to leaving it.
    void recordFieldSession(QWidget* field);
    void endFieldSession(QObject* field);
    // The field the seller is in, when what they typed there is not pushed yet: the listing's values
    // differ from those it started with, or a shipping fee typed into it waits to be taken.
    bool sessionIsPending(QObject* field) const;
    QString pendingStepName() const;
    void settlePendingSteps();
    void followHistory(QMUndoManager* history);
    void pushStep(const QString& name, const QVariantMap& before, const QVariantMap& after);
    void updateSettingsPaneForKey(const QString& key);
    void markListingChanged();
    void refitSettingsPane();
    // Thumbnails the pictures list lacks are read or made by the picture workers
    // (QMPictureCopyMaker), never on the main thread: decoding a document's camera pictures would
    // hold up its window. A picture whose preview copy is being made gets its thumbnail from the
    // same decode.
    void fillPictureRow(QListWidgetItem& row, const QMEbayImage& picture);
    void makeThumbnailLater(const QMEbayImage& picture);
    void showThumbnail(const QString& picturePath, const QImage& thumbnail);
    // A current-listing value changes the listing's mark only when it really changes.
    template<class T>
    void setCurrentValue(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        markListingChanged();
    }

    QMBSettingsPane* m_pane;
    std::shared_ptr<QMEbayItem> m_item;
    QMetaObject::Connection m_itemConnection;
    bool m_connected = false;
    bool m_updatingControls = false;
    bool m_applyingStep = false;
    int m_changeDepth = 0;
    QPointer<QMUndoManager> m_undoManager;
    QMUndoManager* m_ownUndoManager = nullptr;
    // The name of the step each control's changes make ("Quantity", "Payment Options").
    QHash<const QObject*, QString> m_stepNames;
    // Per field typed into: the listing's values, from before the seller's first change since going
    // in, of the keys those changes altered (empty while there are none).
    QHash<QObject*, QVariantMap> m_fieldSessions;
    // Per field typed into, the listing's keys its changes set, learnt from its first change.
    QHash<QObject*, QStringList> m_fieldKeys;
    // Per picture path, the stamp of the file whose thumbnail is being made.
    QHash<QString, QString> m_thumbnailsInFlight;

    QString m_currentItemAttributeSetNames;
    bool m_currentItemAllowsAttributeRemoval = false;
    bool m_currentItemHasSecondCategory = false;
    QString m_currentItemCurrency;
    QVariantList m_allowedListingEnhancements;
    QVariantList m_allowedPaymentOptions;
    bool m_currentItemDomesticShippingEnabled = false;
    QString m_currentItemDomesticShippingFee;
    int m_currentItemDomesticServiceIndex = 0;
    QString m_currentItemShippingSummary;
    QVariantList m_currentItemAllowedServices;
    QString m_currentReturnPolicyAcceptedName;
};
