/*
 * Checks QMListingTextLimitValidator on a bare QLineEdit. Each row picks a limit key, sets
 * starting text, makes one edit by real key events or a paste, then compares the text and whether
 * a tooltip with QMListingTextLimits::refusalText for that key is shown. The type helper sends
 * each code point as its own key event, so a character outside the Basic Multilingual Plane
 * arrives whole. The rows use it to show that limits count characters, not UTF-16 units: 79 x plus
 * one bulb fill the title's 80 although the string is 81 units long.
 */
#include "model/widgets/QMListingTextLimitValidator.h"

#include "model/QMListingTextLimits.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A single code point stored as a surrogate pair: kBulb.size() is 2, yet the limits count it as
// one character.
const QString kBulb = QStringLiteral("\U0001F4A1");

// Each character as a key of its own, the way a layout or an input method gives it.
void type(QLineEdit& field, const QString& text)
{
    // toUcs4 yields whole code points, and fromUcs4 with length 1 turns each back into a QString
    // of one or two UTF-16 units.
    for (const uint c : text.toUcs4()) {
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, character, Qt::NoModifier);
    }
}

} // namespace

// The seller's title and subtitle stop at eBay's limits counted in characters: what would pass the
// limit is refused whole with a word that names it, never cut; a text that came in too long may
// be shortened but not lengthened.
TEST(QMListingTextLimitValidator, RefusesWithAWordWhatWouldPassTheLimit)
{
    // The title rows use a limit of 80 characters and the subtitle rows 55. In the subtitle row,
    // 53 x plus a bulb and y reach 55, so the z is refused.
    const struct
    {
        const char* name;
        QString key;
        QString before;
        std::function<void(QLineEdit&)> edit;
        QString after;
        bool refused;
    } rows[] = {
        {"an emoji fills the title's 80th character", QStringLiteral("title"), QString(79, u'x'),
         [](QLineEdit& field) { type(field, kBulb); }, QString(79, u'x') + kBulb, false},
        {"a full title refuses the next character", QStringLiteral("title"), QString(76, u'x') + kBulb.repeated(4),
         [](QLineEdit& field) { type(field, kBulb); }, QString(76, u'x') + kBulb.repeated(4), true},
        {"a paste past the limit is refused whole", QStringLiteral("title"), QString(78, u'x'),
         [](QLineEdit& field) {
             // Three characters are pasted, but only two more fit after 78, so the whole paste is
             // refused rather than cut to two.
             QApplication::clipboard()->setText(QStringLiteral("abc"));
             QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
         },
         QString(78, u'x'), true},
        {"the subtitle stops at 55", QStringLiteral("subTitle"), QString(53, u'x'),
         [](QLineEdit& field) { type(field, kBulb + QStringLiteral("yz")); }, QString(53, u'x') + kBulb + u'y', true},
        {"a whole selection typed over", QStringLiteral("subTitle"), QString(55, u'x'),
         [](QLineEdit& field) {
             // Selecting everything first means "Lamp" replaces all 55 characters instead of being
             // added to a full subtitle.
             QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
             type(field, QStringLiteral("Lamp"));
         },
         QStringLiteral("Lamp"), false},
        {"a title that came in too long is shortened", QStringLiteral("title"), QString(85, u'x'),
         [](QLineEdit& field) { QTest::keyClick(&field, Qt::Key_Backspace); }, QString(84, u'x'), false},
        {"but not lengthened", QStringLiteral("title"), QString(85, u'x'),
         [](QLineEdit& field) { type(field, QStringLiteral("y")); }, QString(85, u'x'), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QLineEdit field;
        // The validator is parented to the field and told which limit applies by the key, "title"
        // or "subTitle".
        field.setValidator(new QMListingTextLimitValidator(&field, row.key));
        // QLineEdit::setText does not validate, which is how the rows put in an 85-character title
        // that is already past the limit.
        field.setText(row.before);
        field.show();
        field.activateWindow();
        field.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
        // Moves the cursor to the end without selecting, so typed characters are added after the
        // existing text.
        field.end(false);
        // Clears any tooltip left from the previous row, so the check sees only this row's
        // refusal.
        QToolTip::hideText();

        row.edit(field);

        EXPECT_EQ(field.text(), row.after);
        // A refusal counts only as a visible tooltip whose text is exactly the refusal text for
        // the row's key.
        EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == QMListingTextLimits::refusalText(row.key), row.refused)
            << QToolTip::text().toStdString();
        QToolTip::hideText();
    }
}
