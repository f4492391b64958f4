/*
 * Drives QMAmountField through real key and paste events on a QLineEdit in a shown window,
 * checking what the reader emits while typing, what it stores once Tab leaves the field, and the
 * refusal label it places by the field. Each test attaches the reader with a getter lambda that
 * returns the test's own stored string, and connects amountEdited and amountRefused so that both
 * write back into stored; the getter therefore reads back whatever the reader last emitted. The
 * default QLocale is switched per locale and restored afterwards, since the rows rely on the
 * reader following QLocale::setDefault. The refusal label is found as a QLabel named after the
 * field with "Refusal" appended.
 */
#include "model/widgets/QMAmountField.h"

#include "tests/support/AmountCases.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

// A field holding 5.00 in a window, typed into with real key events (or pasted into), then left
// with Tab: what the field stood for while typing, what it shows after, and the word at it.
TEST(QMAmountField, ReadsWhatIsTypedAsMeantAndRefusesWithAWordWhatIsNoAmount)
{
    // Each row gives a locale, the text, whether it arrives by Ctrl+V instead of key by key, the
    // expected amount with a point and two decimals, and whether it is refused. Refused rows
    // expect 5.00, the amount held before. In German "1.234" gives 1234.00 and "4,900" gives 4.90,
    // while a pasted "1,234" is refused.
    const struct
    {
        const char* name;
        QLocale locale;
        QString typed;
        bool paste;
        const char* amount; // what the field stands for once typed and left
        bool refused;
    } rows[] = {
        {"US thousands", QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("1,000"), false, "1000.00",
         false},
        {"US grouped, pasted", QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("$1,234.56"), true,
         "1234.56", false},
        {"German", QLocale(QLocale::German, QLocale::Germany), QStringLiteral("1.234,56 €"), false, "1234.56", false},
        {"German lone point", QLocale(QLocale::German, QLocale::Germany), QStringLiteral("1.234"), false, "1234.00",
         false},
        {"French, pasted", QLocale(QLocale::French, QLocale::France), QStringLiteral("1\u202F234,56"), true, "1234.56",
         false},
        {"Swiss", QLocale(QLocale::German, QLocale::Switzerland), QStringLiteral("1'234.50"), false, "1234.50", false},
        {"Indian", QLocale(QLocale::English, QLocale::India), QStringLiteral("1,23,456.78"), false, "123456.78", false},
        {"letters", QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("abc"), false, "5.00", true},
        {"wrong grouping, its start readable", QLocale(QLocale::English, QLocale::UnitedStates),
         QStringLiteral("1,23,4"), false, "5.00", true},
        {"two decimal separators, pasted", QLocale(QLocale::German, QLocale::Germany), QStringLiteral("1,5,0.0"), true,
         "5.00", true},
        {"a third decimal, pasted", QLocale(QLocale::German, QLocale::Germany), QStringLiteral("1,234"), true, "5.00",
         true},
        {"a zero after the cents", QLocale(QLocale::German, QLocale::Germany), QStringLiteral("4,900"), false, "4.90",
         false},
    };
    // A default-constructed QLocale copies the current default, so it can be put back after the
    // loop has changed it for every row.
    const QLocale saved;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the field and reader exist, so every reading in this row uses the row's
        // locale.
        QLocale::setDefault(row.locale);
        // A fresh window per row, so no refusal label or focus state carries over into the next
        // row.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        // The refusal label is looked up below by this name plus "Refusal", so the name must
        // match.
        field->setObjectName(QStringLiteral("priceLineEdit"));
        // A second field gives Tab somewhere to go, so leaving the price field is a real focus
        // change.
        auto* next = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(next);
        layout->addStretch();
        window.resize(320, 160);
        // Each row starts at 5.00, and refused rows must come back to exactly this text.
        QString stored = QStringLiteral("5.00");
        field->setText(stored);
        // Because the getter captures stored by reference, each amount the handlers write becomes
        // what the reader reads back next.
        auto* reader = new QMAmountField(field, [&stored] { return stored; });
        QStringList edited;
        // Every amount emitted during typing is kept, so the check below can look at the one
        // emitted after the last keystroke.
        QObject::connect(reader, &QMAmountField::amountEdited, [&](const QString& amount) {
            edited << amount;
            stored = amount;
        });
        // A refusal also emits an amount, and writing it into stored lets the check after Tab see
        // it. For refused rows that must be 5.00.
        QObject::connect(reader, &QMAmountField::amountRefused, [&](const QString& amount) { stored = amount; });
        window.show();
        window.activateWindow();
        // Key events only reach a focused widget in an active window, so without this wait the
        // clicks below could be lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // Ctrl+A selects the 5.00 so that the typed or pasted text replaces it rather than being
        // added to it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (row.paste) {
            // Pasting through the system clipboard makes the whole text one edit instead of one
            // edit per character.
            QApplication::clipboard()->setText(row.typed);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        } else {
            // One key event per character, as a keyboard layout gives them.
            for (const QChar character : row.typed)
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
        // Refused rows must have emitted too: their last amount while typing is still 5.00, so
        // unreadable text keeps the earlier amount until the field is left.
        ASSERT_FALSE(edited.isEmpty());
        EXPECT_EQ(edited.last(), QLatin1String(row.amount)) << "what the text stands for while the seller is in it";
        // Tab moves focus to next. Leaving the field is when the final stored amount and any
        // refusal are checked.
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(stored, QLatin1String(row.amount));
        // This may be null when no refusal was ever shown, and the accepted branch allows for
        // that.
        QLabel* note = window.findChild<QLabel*>(QStringLiteral("priceLineEditRefusal"));
        if (row.refused) {
            EXPECT_EQ(field->text(), QStringLiteral("5.00")) << "the amount before is shown again";
            ASSERT_TRUE(note);
            EXPECT_TRUE(note->isVisible());
            // The label quotes the refused text as entered, for example "1,23,4".
            EXPECT_TRUE(note->text().contains(row.typed)) << note->text().toStdString();
            // Typing again takes the word away.
            field->setFocus();
            // Any new keystroke, here a 0 added at the end, must hide the label at once, before
            // the field is left again.
            QTest::keyClick(field, Qt::Key_End);
            QTest::keyClick(field, Qt::Key_0);
            EXPECT_FALSE(note->isVisible());
        } else {
            // Accepted text is not reformatted on leaving: "1.234,56 €" stays on screen while
            // stored holds 1234.56.
            EXPECT_EQ(field->text(), row.typed) << "the text stays as typed";
            EXPECT_TRUE(!note || !note->isVisible());
        }
    }
    QLocale::setDefault(saved);
}

// The amounts table in every locale of eBay's sites, each text typed key by key and then pasted
// into a field that stands for 5.00, and left with Tab: the field stands for what the seller meant
// ("0.125" is refused, never 125; "1.500" is fifteen hundred where "," is the decimal separator),
// or the word says why and 5.00 stays.
TEST(QMAmountField, EveryAmountOfTheTableTypedOrPastedInEveryLocaleIsReadAsMeant)
{
    // A scope guard restores the locale because an ASSERT failure returns early from the test
    // body, which would otherwise leave the last site's locale as the default.
    const QLocale saved;
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    // Each site locale from the shared support table is crossed with every amount in
    // kTypedAmounts, once typed and once pasted.
    for (const dw::test::AmountLocale& site : dw::test::kSiteLocales) {
        SCOPED_TRACE(site.name);
        QLocale::setDefault(site.locale());
        // Whether the site uses a comma as its decimal separator decides what each table text
        // means. row.read takes this flag and gives a null string for texts that must be refused.
        const bool comma = dw::test::commaDecimal(site);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        field->setObjectName(QStringLiteral("priceLineEdit"));
        auto* next = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(next);
        window.resize(320, 160);
        // One window and one reader serve each site. Instead of rebuilding them, stored is reset
        // to 5.00 before each amount.
        QString stored;
        auto* reader = new QMAmountField(field, [&stored] { return stored; });
        QObject::connect(reader, &QMAmountField::amountEdited, [&stored](const QString& amount) { stored = amount; });
        QObject::connect(reader, &QMAmountField::amountRefused, [&stored](const QString& amount) { stored = amount; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        for (const dw::test::TypedAmountCase& row : dw::test::kTypedAmounts) {
            for (const bool paste : {false, true}) {
                SCOPED_TRACE(std::string(row.name) + (paste ? ", pasted" : ", typed"));
                // Both the value the getter reports and the visible text are reset, so each case
                // starts from 5.00 whatever the previous case left behind.
                stored = QStringLiteral("5.00");
                field->setText(stored);
                field->setFocus();
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                if (paste) {
                    QApplication::clipboard()->setText(row.typed());
                    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                } else {
                    for (const QChar character : row.typed())
                        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
                }
                // The field must hold exactly the table text before Tab, so that a later mismatch
                // is about reading the text, not about lost key events.
                ASSERT_EQ(field->text(), row.typed());
                QTest::keyClick(field, Qt::Key_Tab);
                // Tab must really have left the field, or the reader would not yet have judged the
                // text.
                ASSERT_TRUE(next->hasFocus());
                QLabel* note = window.findChild<QLabel*>(QStringLiteral("priceLineEditRefusal"));
                // Only a null string marks a refusal; an empty but non-null string would count as
                // an amount here.
                if (const QString meant = row.read(comma); meant.isNull()) {
                    EXPECT_EQ(stored, QStringLiteral("5.00"));
                    EXPECT_EQ(field->text(), QStringLiteral("5.00"));
                    ASSERT_TRUE(note);
                    EXPECT_TRUE(note->isVisible());
                    EXPECT_TRUE(note->text().contains(row.typed())) << note->text().toStdString();
                } else {
                    EXPECT_EQ(stored, meant);
                    // A label left over from an earlier refused case may still exist, but it must
                    // be hidden now.
                    EXPECT_TRUE(!note || !note->isVisible());
                }
            }
        }
    }
}

// The word at a refused field is in view where the seller looks and hides nothing the seller works
// with: within the pane the field scrolls in (never over its scroll bar), clear of the field the
// seller tabbed on to, and with its field when the pane scrolls (gone while the field is out of
// view).
TEST(QMAmountField, TheWordStaysWithinThePaneClearOfTheNextField)
{
    // Twelve fields in a scroll area inside a 220×200 window make the content taller than the
    // view, so the pane gets a vertical scroll bar.
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    auto* pane = new QScrollArea(&window);
    // With widgetResizable the content follows the viewport's width, so the viewport is the room
    // left beside the scroll bar.
    pane->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    QList<QLineEdit*> fields;
    for (int index = 0; index < 12; ++index) {
        auto* field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("field%1").arg(index));
        field->setText(QStringLiteral("5.00"));
        layout->addWidget(field);
        fields << field;
    }
    pane->setWidget(content);
    outer->addWidget(pane);
    window.resize(220, 200);
    // The fourth field is the price field, and fields.at(4) is the one Tab moves to.
    QLineEdit* price = fields.at(3);
    // The getter always answers 5.00, so refused text falls back to it.
    new QMAmountField(price, [] { return QStringLiteral("5.00"); });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    price->setFocus();
    QTest::keyClick(price, Qt::Key_A, Qt::ControlModifier);
    // "abc" cannot be read as an amount, so leaving the field triggers a refusal.
    QTest::keyClicks(price, QStringLiteral("abc"));
    QTest::keyClick(price, Qt::Key_Tab);
    ASSERT_TRUE(fields.at(4)->hasFocus());
    QLabel* note = window.findChild<QLabel*>(QStringLiteral("field3Refusal"));
    ASSERT_TRUE(note);
    ASSERT_TRUE(note->isVisible());

    // Maps a widget's rectangle into window coordinates. The checks compare the label's own
    // geometry in that space, so they rely on it already being given relative to the window.
    const auto inWindow = [&window](const QWidget* widget) {
        return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    };
    // The viewport is used rather than the whole scroll area, so a label lying over the scroll bar
    // fails this check.
    const QRect room = inWindow(pane->viewport());
    EXPECT_TRUE(room.contains(note->geometry())) << "within the pane, clear of its scroll bar";
    EXPECT_FALSE(note->geometry().intersects(inWindow(fields.at(4)))) << "the field with the keys is not hidden";
    EXPECT_FALSE(note->geometry().intersects(inWindow(price)));
    // When heightForWidth at the current width equals the actual height, the label is tall enough
    // for all its wrapped text.
    EXPECT_EQ(note->heightForWidth(note->width()), note->height()) << "the whole word shows";

    // This is the label's vertical distance from its field before scrolling, and it must be the
    // same after a small scroll.
    const int offset = note->geometry().top() - inWindow(price).top();
    // processEvents after each scroll lets the label react to the field's new position before it
    // is checked.
    pane->verticalScrollBar()->setValue(15);
    QCoreApplication::processEvents();
    EXPECT_EQ(note->geometry().top() - inWindow(price).top(), offset) << "it goes with its field";
    // Scrolling to the end takes the fourth field out of the view, so the label must hide rather
    // than float over other fields.
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_FALSE(note->isVisible()) << "its field is out of view";
    pane->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(note->isVisible()) << "and back with it";
}
