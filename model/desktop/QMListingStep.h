#pragma once
// One step of a document's undo history that changed its listing: the values of exactly the keys
// the change altered, before and after. Undo puts back the values the step found and redo the ones
// it left, key by key through the listing's setters in the order of its field table; a key the
// change left alone is never touched, so the steps of other fields, older or newer, keep theirs.
// Records the listing edits in place (its shipping terms, its pictures) are kept as deep copies and
// handed back as new copies, so that an edit after the step never changes what it restores; the
// pictures are compared by what a saved document holds of them (their gallery mark, their files).
//
//     const QVariantMap before = QMListingStep::valuesOf(*item);
//     item->setShippingOptions(chosen);
//     auto step = std::make_unique<QMListingStep>(dw::localized("Shipping Options"), item, before,
//                                                QMListingStep::valuesOf(*item), [this](const QStringList&) { refresh(); });
//     if (!step->changesNothing())
//         undoManager->pushSeparateStep(step.release());
//
// The change has been made when the step is pushed: the push does nothing to the listing. Once the
// listing is gone the step does nothing. Main thread.

#include <QStringList>
#include <QUndoCommand>
#include <QVariantMap>
#include <functional>
#include <memory>

class QMEbayItem;

class QMListingStep : public QUndoCommand
{
public:
    // The listing's values of the keys (every field a command may change, those takeValuesFromItem
    // copies, when none are named), ready to be compared and put back.
    static QVariantMap valuesOf(const QMEbayItem& item, const QStringList& keys = {});
    // Whether two values of one key are the same (shipping terms by their content).
    static bool sameValue(const QString& key, const QVariant& one, const QVariant& other);
    // The keys held by both whose values differ, in the order of the listing's field table.
    static QStringList changedKeys(const QVariantMap& before, const QVariantMap& after);

    // `applied` runs after each undo and redo with the keys put back (the document shows the
    // listing again).
    using Applied = std::function<void(const QStringList& keys)>;
    QMListingStep(const QString& name, const std::shared_ptr<QMEbayItem>& item, const QVariantMap& before,
                  const QVariantMap& after, Applied applied = {});

    // The keys whose values the change altered, in the order of the listing's field table.
    const QStringList& keys() const { return m_keys; }
    bool changesNothing() const { return m_keys.isEmpty(); }
    // The picture files (and thumbnails) the step puts back or brings again: they must stay on disk
    // while the step is in a history. `waiting` is set when a picture's file is still being written
    // (its path is not known yet, and asking would wait for it).
    QStringList heldPictureFiles(bool* waiting = nullptr) const;

    void undo() override;
    void redo() override;

private:
    void apply(const QVariantMap& values);

    std::weak_ptr<QMEbayItem> m_item;
    QStringList m_keys;
    QVariantMap m_before;
    QVariantMap m_after;
    Applied m_applied;
    bool m_pushed = false;
};
