// The document window under a dark desktop theme: every text of the settings pane reads on what
// is behind it.
#include "DWKit/widgets/QMContainerView.h"
#include "ThemeTestSupport.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/ReadableColors.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentForTesting.h"
#include "shell/QMBSettingsPane.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A dark theme's colours, as a desktop's dark style hands them to the program.
QPalette darkPalette()
{
    // Each group gets the same colours except the disabled texts, which turn to a mid grey (0x80)
    // so faint controls can be told apart.
    QPalette dark;
    const QColor window(0x24, 0x24, 0x24), text(0xee, 0xee, 0xee), base(0x1e, 0x1e, 0x1e), button(0x30, 0x30, 0x30);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, disabled ? QColor(0x80, 0x80, 0x80) : text);
        dark.setColor(group, QPalette::Base, base);
        // The alternate rows use the window colour, so they differ from the base colour of lists
        // and fields.
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, disabled ? QColor(0x80, 0x80, 0x80) : text);
        dark.setColor(group, QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
        dark.setColor(group, QPalette::Button, button);
        dark.setColor(group, QPalette::ButtonText, disabled ? QColor(0x80, 0x80, 0x80) : text);
        dark.setColor(group, QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
        dark.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        dark.setColor(group, QPalette::Midlight, QColor(0x40, 0x40, 0x40));
        dark.setColor(group, QPalette::Mid, QColor(0x30, 0x30, 0x30));
        dark.setColor(group, QPalette::Dark, QColor(0x18, 0x18, 0x18));
        dark.setColor(group, QPalette::Shadow, Qt::black);
    }
    return dark;
}

using dw::test::colourBehind;

// One text to check: a label for the failure message, the colour it is drawn in and the colour
// behind it.
struct Clash
{
    QString what;
    QColor text;
    QColor background;
};

// Every text of the pane with the colour it is drawn in and the one behind it.
std::vector<Clash> textsOf(const QWidget* pane, int* checked)
{
    std::vector<Clash> texts;
    // The label is the object name, or the class name when there is none, so failures still point
    // at a kind of widget. The text colour is read from the Active group under the role given.
    const auto add = [&](const QWidget* widget, QPalette::ColorRole text, const QColor& background) {
        texts.push_back({widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName(),
                         widget->palette().color(QPalette::Active, text), background});
    };
    // findChildren searches recursively by default, so widgets nested in inner containers are
    // checked too.
    for (const QWidget* widget : pane->findChildren<QWidget*>()) {
        // Controls that cannot be used may look faint.
        if (!widget->isEnabled())
            continue;
        const auto* combo = qobject_cast<const QComboBox*>(widget);
        const auto* toolButton = qobject_cast<const QToolButton*>(widget);
        // Labels, check and radio buttons and auto-raised tool buttons have no background of their
        // own, so their text is set against the colour colourBehind reports for them.
        if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QCheckBox*>(widget) ||
            qobject_cast<const QRadioButton*>(widget) || (toolButton && toolButton->autoRaise()))
            add(widget, widget->foregroundRole(), colourBehind(widget));
        else if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
                 (combo && combo->isEditable()))
            add(widget, QPalette::Text, widget->palette().color(QPalette::Active, QPalette::Base));
        else if (qobject_cast<const QAbstractButton*>(widget) || combo)
            add(widget, QPalette::ButtonText, widget->palette().color(QPalette::Active, QPalette::Button));
        else if (const auto* list = qobject_cast<const QListWidget*>(widget)) {
            const QColor base = list->palette().color(QPalette::Active, QPalette::Base);
            const QColor text = list->palette().color(QPalette::Active, QPalette::Text);
            for (int row = 0; row < list->count(); ++row) {
                const QListWidgetItem* item = list->item(row);
                const QBrush back = item->background();
                const QBrush front = item->foreground();
                texts.push_back({list->objectName() + QStringLiteral(" row ") + item->text(),
                                 front.style() == Qt::NoBrush ? text : front.color(),
                                 back.style() == Qt::NoBrush ? base : back.color()});
            }
            // The list itself is counted once, after its rows; a list of five rows adds six texts
            // but raises the count by one.
            add(widget, QPalette::Text, base);
        } else {
            // Widgets of any other kind are neither compared nor counted.
            continue;
        }
        // Counts widgets reached, not texts, so the caller can tell whether the walk found the
        // pane's controls at all.
        ++*checked;
    }
    return texts;
}

class DocumentTheme : public ::testing::Test
{
protected:
    // The application palette is captured before any test changes it, so the destructor can put it
    // back.
    DocumentTheme() : m_lightPalette(QApplication::palette())
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    }
    ~DocumentTheme() override
    {
        // Each document left open is deleted, so the next test starts with no window.
        for (auto* document : QMBDocumentController::sharedDocumentController().documents())
            delete document;
        QApplication::setPalette(m_lightPalette);
        // The fee colour is a shared preference, so its value from before the test (captured at
        // construction) is restored.
        QMPreferencesManager::sharedInstance().setFeesHighlightColor(m_feeColour);
    }

    QPalette m_lightPalette;
    QColor m_feeColour = QMPreferencesManager::sharedInstance().feesHighlightColor();
    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
};

} // namespace

TEST_F(DocumentTheme, EveryTextOfTheSettingsPaneReadsUnderADarkTheme)
{
    // The theme turns dark before a window opens and while one is open; a seller's light fee
    // colour marks the upgrades.
    QMPreferencesManager::sharedInstance().setFeesHighlightColor(QColor(0xff, 0xf0, 0xa0));
    // false sets the dark palette before the window opens; true opens the window under the light
    // palette and then switches, so palette-change handling is tested too.
    for (const bool openFirst : {false, true}) {
        SCOPED_TRACE(openFirst ? "theme changed while open" : "theme dark from the start");
        // Each pass starts from the light palette, whatever the previous pass left.
        QApplication::setPalette(m_lightPalette);
        QMBDocument* document = nullptr;
        if (openFirst)
            document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
        QApplication::setPalette(darkPalette());
        if (!openFirst)
            document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
        ASSERT_TRUE(document);
        // Lets the palette change events reach the widgets before their colours are read.
        QApplication::processEvents();

        int checked = 0;
        for (const Clash& text : textsOf(QMBDocumentForTesting::settingsPane(*document), &checked)) {
            // Each text must reach the readable contrast ratio against what is behind it; a
            // failure names the widget and both colours.
            EXPECT_GE(dw::contrastRatio(text.text, text.background), dw::kReadableContrast)
                << text.what.toStdString() << ": " << text.text.name().toStdString() << " on "
                << text.background.name().toStdString();
        }
        // The walk reached the pane's labels, fields, buttons and lists.
        EXPECT_GT(checked, 40);
        // Around the dark fields the pane is dark too, not a light colour of its own.
        const QColor behind = colourBehind(QMBDocumentForTesting::settingsPane(*document));
        // A ratio under 1.5 means the colour behind the pane is close to the dark window colour,
        // not a light fill of its own.
        EXPECT_LT(dw::contrastRatio(behind, darkPalette().color(QPalette::Window)), 1.5) << behind.name().toStdString();
        // Deleted each pass, so the second pass's window is a new one.
        delete document;
    }
}

// Text that informs is no faint control: the condition pop-up of categories without conditions
// says "Not available" and cannot be used, and its words read like any text in both themes (also
// when the theme changes while it shows).
TEST_F(DocumentTheme, NotAvailableBesideTheSpecificsReadsInBothThemes)
{
    QMBDocument* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
    ASSERT_TRUE(document);
    const QComboBox* condition = QMBDocumentForTesting::settingsPane(*document)->conditionPopup;
    // The preconditions of this test: a new document has no category with conditions, so the
    // pop-up is disabled and reads "Not available".
    ASSERT_FALSE(condition->isEnabled());
    ASSERT_EQ(condition->currentText(), QStringLiteral("Not available"));
    // Light, then dark, then light again: switching back must restore readable colours as well.
    for (const bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? darkPalette() : m_lightPalette);
        QApplication::processEvents();
        const QPalette& palette = condition->palette();
        // The disabled pop-up may draw its text under either role, so both are checked against the
        // disabled Button colour.
        for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::Text}) {
            EXPECT_GE(dw::contrastRatio(palette.color(QPalette::Disabled, role),
                                        palette.color(QPalette::Disabled, QPalette::Button)),
                      dw::kReadableContrast)
                << palette.color(QPalette::Disabled, role).name().toStdString();
        }
    }
    delete document;
}

TEST(ReadableColors, TextColoursAreChosenAgainstTheirBackground)
{
    // Each row gives a background and a preferred text colour; an invalid QColor (the last row)
    // means no preference.
    const struct
    {
        const char* name;
        QColor background;
        QColor preferred;
    } rows[] = {
        {"light theme text on the pane's blue", QColor(230, 235, 245), QColor(Qt::black)},
        {"dark theme text on the pane's blue", QColor(230, 235, 245), QColor(0xee, 0xee, 0xee)},
        {"white on a pale fee colour", QColor(0xff, 0xf0, 0xa0), QColor(Qt::white)},
        {"error red on a dark window", QColor(0x24, 0x24, 0x24), QColor(0xb0, 0x1c, 0x1c)},
        {"no preference on black", QColor(Qt::black), QColor()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Whatever is chosen must reach the readable ratio against the row's background.
        const QColor chosen = dw::readableTextColor(row.background, row.preferred);
        EXPECT_GE(dw::contrastRatio(chosen, row.background), dw::kReadableContrast);
        // A colour that reads already is kept as it is.
        if (row.preferred.isValid() && dw::contrastRatio(row.preferred, row.background) >= dw::kReadableContrast) {
            EXPECT_EQ(chosen, row.preferred);
        }
    }
    // An error red stays a red when it is lightened for a dark window.
    const QColor red = dw::readableTextColor(QColor(0x24, 0x24, 0x24), QColor(0xb0, 0x1c, 0x1c));
    // The red channel must exceed green by more than 60, so the lightened colour still reads as
    // red and not a grey.
    EXPECT_GT(red.red(), red.green() + 60);
    // Black on white gives 21, the highest ratio of the contrast scale that kReadableContrast is
    // measured on.
    EXPECT_DOUBLE_EQ(dw::contrastRatio(Qt::black, Qt::white), 21.0);
}
