#pragma once
// Reads a money field as the seller meant it (QMTypedAmount) and refuses, with a word at the
// field, what cannot be read so.
//
// While the seller types, amountEdited() gives the amount the text reads as, or the amount from
// before the typing began while the text cannot be read (half typed, or no amount): what the field
// stands for is never a shrunk part of what is typed, nor 0.00 for letters. Empty text gives an
// empty amount. When the seller leaves the field (or finish() is called: a sheet accepted with
// Return) with text that cannot be read, the field shows the amount from before again, a note
// beside it says why ("The digits of “1,23,4” are grouped wrongly."), and amountRefused() gives that
// amount. The note goes when the seller types in the field again.
//
//     auto* reader = new QMAmountField(priceLineEdit, [item] { return item->buyItNowPrice(); });
//     connect(reader, &QMAmountField::amountEdited, item, &QMEbayItem::setBuyItNowPrice);
//
// Main thread; owned by its field.

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>

class QLabel;
class QLineEdit;

class QMAmountField : public QObject
{
    Q_OBJECT

public:
    // `stored` answers the amount the field stands for now, asked when the seller begins to type;
    // `shown` turns such an amount into the field's text (the amount itself when not given).
    QMAmountField(QLineEdit* field, std::function<QString()> stored,
                  std::function<QString(const QString&)> shown = nullptr);
    ~QMAmountField() override;

    // Ends the seller's typing as leaving the field does; false when the text was refused.
    bool finish();
    // Whether the field refused a text since the last call (a sheet's OK stays in the sheet once,
    // so that the seller sees the word, whether Return or leaving the field refused it).
    bool takeRefusal() { return std::exchange(m_refusalUnseen, false); }

    // The note beside the field (named after the field with "Refusal"); null until a refusal.
    QLabel* note() const;

Q_SIGNALS:
    void amountEdited(const QString& amount);
    void amountRefused(const QString& amount);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textEdited(const QString& text);
    void showNote(const QString& text);
    void placeNote();
    void hideNote();

    QPointer<QLineEdit> m_field;
    std::function<QString()> m_stored;
    std::function<QString(const QString&)> m_shown;
    QPointer<QLabel> m_note;
    QString m_before;
    bool m_typing = false;
    bool m_refusalUnseen = false;
    bool m_noteStands = false; // refused, and not typed in since: shown while its field is in view
};
