// The windows with secondary text, links, fields and tick boxes, under a light theme and under a
// dark one like Adwaita-dark, with the program's style: every text reads on what it is drawn on
// (4.5:1), placeholders on their fields, and the edges of fields and tick boxes show (3:1).
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "DWKit/widgets/QMContainerView.h"
#include "DWKit/widgets/QMStepsView.h"
#include "Operations/QMOperationManager.h"
#include "ShellTestSupport.h"
#include "ThemeTestSupport.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/ReadableColors.h"
#include "platform/widgets/ReadableStyle.h"
#include "productsearch/QMProductSearchPanelController.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentForTesting.h"
#include "shell/QMBMediaBrowserPanel.h"
#include "shell/QMBPreferencesPanelController.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMIntroPanelController.h"
#include "shell/QMIntroPanelControllerForTesting.h"
#include "shell/QMTokenPanelController.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The colours a dark desktop theme like Adwaita-dark hands to the program: fields a shade darker
// than the window, a placeholder grey of 4.1:1 on the window and a link blue of 3.3:1.
QPalette adwaitaDarkPalette()
{
    // Starts from a default-constructed palette, then sets every role below in each of the three
    // colour groups, so nothing of the current desktop's palette leaks into the dark theme.
    QPalette dark;
    const QColor window(0x35, 0x35, 0x35), text(0xee, 0xee, 0xec), base(0x2d, 0x2d, 0x2d);
    // The Active and Inactive groups get the same colours, so a window that is not focused looks
    // the same as a focused one; only the Disabled group differs, and only in WindowText, Text and
    // ButtonText, which take the faint grey that measure() never checks because it skips disabled
    // widgets.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor faint(0x91, 0x91, 0x90);
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, disabled ? faint : text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
        // Text typed in fields is white, not the window's text colour, and measure() checks it
        // against Base, the field colour, rather than against Window.
        dark.setColor(group, QPalette::Text, disabled ? faint : Qt::white);
        dark.setColor(group, QPalette::PlaceholderText, QColor(0x95, 0x95, 0x95));
        dark.setColor(group, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        dark.setColor(group, QPalette::ButtonText, disabled ? faint : text);
        dark.setColor(group, QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
        dark.setColor(group, QPalette::Link, QColor(0x35, 0x84, 0xe4));
        dark.setColor(group, QPalette::LinkVisited, QColor(0x1b, 0x6a, 0xcb));
        dark.setColor(group, QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
        dark.setColor(group, QPalette::Midlight, QColor(0x3e, 0x3e, 0x3e));
        dark.setColor(group, QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
        dark.setColor(group, QPalette::Dark, QColor(0x1b, 0x1b, 0x1b));
        dark.setColor(group, QPalette::Shadow, Qt::black);
        dark.setColor(group, QPalette::ToolTipBase, QColor(0x26, 0x26, 0x26));
        dark.setColor(group, QPalette::ToolTipText, text);
    }
    return dark;
}

using dw::test::colourBehind;

// One checked pair: a label made of the widget's name and the part looked at, the contrast found,
// and the least it must reach (kReadableContrast for text, kVisibleEdgeContrast for edges).
struct Measure
{
    QString what;
    qreal contrast;
    qreal needed;
};

QString nameOf(const QWidget* widget)
{
    // Falls back to the class name so that an unnamed widget still shows which kind it is; a
    // mustReach entry only matches widgets whose object name is set, since the test compares
    // against this result.
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// The contrast of the edge drawn at `edge` (a point of the window's picture) with the colour just
// outside it; the stronger of the two pixels there, for an edge drawn across a pixel boundary.
qreal edgeContrast(const QImage& shot, QPoint edge, QPoint outside)
{
    // A point off the picture gives 0, which is below either required ratio, so an edge that
    // cannot be sampled is reported as too faint.
    if (!shot.rect().contains(edge) || !shot.rect().contains(outside))
        return 0;
    const QColor around = shot.pixelColor(outside);
    // Two neighbouring pixels are tried: if a one-pixel line lands at x = 11 while the edge point
    // is x = 10, the pixel at 10 matches the background and the one at 11 carries the contrast.
    return std::max(dw::contrastRatio(shot.pixelColor(edge), around),
                    dw::contrastRatio(shot.pixelColor(edge + QPoint(1, 0)), around));
}

// Every enabled text, placeholder and edge of the window.
std::vector<Measure> measure(QWidget* window, QStringList* reached)
{
    // reached only gets names from the text lambda; edge measures are pushed straight into found
    // and never add a name.
    std::vector<Measure> found;
    const auto text = [&](const QWidget* widget, const QString& what, const QColor& colour, const QColor& on) {
        // The colour goes through dw::shownOn with its background first, and the ratio is then
        // taken against that same background.
        found.push_back(
            {nameOf(widget) + u' ' + what, dw::contrastRatio(dw::shownOn(colour, on), on), dw::kReadableContrast});
        reached->append(nameOf(widget));
    };
    // The window is grabbed once, before the loop, so every edge is sampled from one picture in
    // window coordinates; inWindow maps each widget's own points into them.
    const QImage shot = window->grab().toImage();
    const auto inWindow = [&](const QWidget* widget, QPoint point) { return widget->mapTo(window, point); };
    // findChildren searches all descendants, hidden ones included: palette-based text checks run
    // for widgets on pages not shown, while edges are only sampled where a widget has a visible
    // region.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isEnabled())
            continue; // controls that cannot be used may look faint
        const QPalette& palette = widget->palette();
        // Always reads the Active group, so each colour is checked as in a focused window whether
        // or not the window has focus.
        const auto colour = [&](QPalette::ColorRole role) { return palette.color(QPalette::Active, role); };
        // Steps views are tested first because they draw their own text colours, one for the
        // current step and one for the rest, instead of using the palette's foreground.
        if (const auto* steps = qobject_cast<const QMStepsView*>(widget)) {
            text(steps, QStringLiteral("current step"), steps->stepTextColor(true), colourBehind(steps));
            text(steps, QStringLiteral("other steps"), steps->stepTextColor(false), colourBehind(steps));
        } else if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QRadioButton*>(widget)) {
            text(widget, QStringLiteral("text"), colour(widget->foregroundRole()), colourBehind(widget));
        } else if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
            text(box, QStringLiteral("text"), colour(box->foregroundRole()), colourBehind(box));
            // The tick box's edge is sampled at the left side of its indicator, halfway down,
            // against the pixel two to its left.
            if (!box->visibleRegion().isEmpty()) {
                QStyleOptionButton option;
                option.initFrom(box);
                const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
                const QPoint edge = inWindow(box, QPoint(indicator.left(), indicator.center().y()));
                found.push_back({nameOf(box) + QStringLiteral(" tick box edge"),
                                 edgeContrast(shot, edge, edge - QPoint(2, 0)), dw::kVisibleEdgeContrast});
            }
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            // A flat button is drawn straight onto whatever is behind it, any other button onto
            // its own Button colour.
            text(button, QStringLiteral("title"), colour(QPalette::ButtonText),
                 button->isFlat() ? colourBehind(button) : colour(QPalette::Button));
        } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
            // Fields inside spin boxes and combo boxes are drawn by those.
            if (!field->hasFrame())
                continue;
            text(field, QStringLiteral("text"), colour(QPalette::Text), colour(QPalette::Base));
            if (!field->placeholderText().isEmpty())
                text(field, QStringLiteral("placeholder"), colour(QPalette::PlaceholderText), colour(QPalette::Base));
            if (!field->visibleRegion().isEmpty()) {
                // The field's left edge at mid-height, against two pixels to its left; a field
                // touching the window's left side would have that point off the picture and score
                // 0.
                const QPoint edge = inWindow(field, QPoint(0, field->height() / 2));
                found.push_back({nameOf(field) + QStringLiteral(" edge"), edgeContrast(shot, edge, edge - QPoint(2, 0)),
                                 dw::kVisibleEdgeContrast});
            }
        }
    }
    return found;
}

// Each test gets the program's defaults with a location set, a fresh log manager, a fake trading
// API for requests, scripted alerts and the program's readable style.
class ReadableTheme : public ::testing::Test
{
protected:
    ReadableTheme()
    {
        QMLogManagerForTesting::resetSharedInstance();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Hamburg"));
        // The fake API answers with its fixture replies, and the operation manager's delegate is
        // the connectors object pointed at that fake's address.
        m_ebay.useFixtureReplies();
        QMOperationManager::sharedQMOperationManager()->setDelegate(m_connectors);
        dw::installReadableStyle(); // as the program does at its start
    }
    // The dark palette is set application-wide by the test, so it is put back here; documents are
    // deleted and the operation queues drained before the log manager is reset, so no queued work
    // runs against the reset instance.
    ~ReadableTheme() override
    {
        QApplication::setPalette(m_lightPalette);
        for (auto* document : QMBDocumentController::sharedDocumentController().documents())
            delete document;
        dw::test::waitForOperationQueues();
        QCoreApplication::processEvents();
        QMLogManagerForTesting::resetSharedInstance();
    }

    // Member initialisers run before the constructor body, so this is the palette from before
    // installReadableStyle(); the test uses it as the light theme and the destructor restores it.
    QPalette m_lightPalette = QApplication::palette();
    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    dw::test::FakeTradingApi m_ebay;
    // Declared after m_ebay on purpose: members are built in declaration order, so m_ebay.url() is
    // ready when this initialiser reads it.
    std::shared_ptr<dw::test::FakeConnectors> m_connectors = std::make_shared<dw::test::FakeConnectors>(m_ebay.url());
    // A temporary folder the test leaves empty, used as the media browser's root and removed with
    // the fixture.
    QTemporaryDir m_pictures;
};

} // namespace

TEST_F(ReadableTheme, EveryTextReadsAndEveryFieldShowsItsEdgeInTheLightAndTheDarkTheme)
{
    struct Row
    {
        const char* window;
        // Makes the window and brings the part to look at to the front; returns what to measure.
        std::function<QWidget*(std::vector<std::shared_ptr<QObject>>& keep)> make;
        QStringList mustReach; // the widgets whose text was found faint
    };
    // The shared pointer in keep owns the window, so it is destroyed when keep goes out of scope;
    // the size is at least 640 × 480, e.g. a hint of 500 × 700 becomes 640 × 700.
    const auto owned = [](std::vector<std::shared_ptr<QObject>>& keep, QWidget* widget) {
        keep.emplace_back(widget);
        widget->resize(widget->sizeHint().expandedTo(QSize(640, 480)));
        widget->show();
        return widget;
    };
    const Row rows[] = {
        {"preferences, general pane",
         [&](auto& keep) {
             // Triggering the General toolbar item selects that pane whatever pane was stored
             // last.
             auto* window = owned(keep, new QMBPreferencesPanelController);
             static_cast<QMBPreferencesPanelController*>(window)
                 ->toolbarItemForPane(QMBPreferencesPanelController::GeneralPane)
                 ->trigger();
             return window;
         },
         {QStringLiteral("locationField")}},
        {"preferences, account pane",
         [&](auto& keep) {
             // The pane the seller had open last.
             dw::UserDefaults::standard().setObject(int(QMBPreferencesPanelController::TokenPane),
                                                    QLatin1String(kQMLastSelectedPreferencesPaneKey));
             return owned(keep, new QMBPreferencesPanelController);
         },
         {}},
        {"document settings pane",
         [&](auto& keep) {
             (void)keep;
             QMBDocument* document =
                 QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
             return static_cast<QWidget*>(QMBDocumentForTesting::settingsPane(*document)->window());
         },
         {QStringLiteral("subTitleLineEdit")}},
        {"assistant, site step",
         [&](auto& keep) {
             auto* assistant = new QMIntroPanelController;
             // Each assistant gets a close handler that does nothing before it is shown.
             QMIntroPanelControllerForTesting::setCloseHandler(*assistant, [] {});
             owned(keep, assistant);
             // Choosing the page brings the step to the front for edges; texts on the other pages
             // are still measured, because measure() does not skip hidden widgets.
             assistant->findChild<QStackedWidget*>(QStringLiteral("tabView"))
                 ->setCurrentIndex(QMIntroPanelController::SiteStep);
             return assistant;
         },
         {QStringLiteral("stepsView")}},
        {"assistant, PayPal step",
         [&](auto& keep) {
             auto* assistant = new QMIntroPanelController;
             QMIntroPanelControllerForTesting::setCloseHandler(*assistant, [] {});
             owned(keep, assistant);
             assistant->findChild<QStackedWidget*>(QStringLiteral("tabView"))
                 ->setCurrentIndex(QMIntroPanelController::PayPalStep);
             return assistant;
         },
         {QStringLiteral("payPalLaterHint")}},
        {"assistant, last step's links",
         [&](auto& keep) {
             auto* assistant = new QMIntroPanelController;
             QMIntroPanelControllerForTesting::setCloseHandler(*assistant, [] {});
             owned(keep, assistant);
             assistant->findChild<QStackedWidget*>(QStringLiteral("tabView"))
                 ->setCurrentIndex(QMIntroPanelController::FinishStep);
             return assistant;
         },
         {QStringLiteral("link1Button")}},
        {"product search",
         [&](auto& keep) {
             // A fresh item and a callback that ignores whatever it is given.
             return owned(keep,
                          new QMProductSearchPanelController(std::make_shared<QMEbayItem>(), [](const auto&...) {}));
         },
         {QStringLiteral("currencyLabel"), QStringLiteral("emptyPageLabel")}},
        {"token panel",
         [&](auto& keep) { return owned(keep, new QMTokenPanelController); },
         {QStringLiteral("statusField")}},
        {"media browser",
         [&](auto& keep) {
             auto* browser = new QMBMediaBrowserPanel;
             // Rooted at the fixture's empty temporary folder.
             browser->setRootFolder(m_pictures.path());
             return owned(keep, browser);
         },
         {QStringLiteral("mediaBrowserHint")}},
    };
    for (const bool dark : {false, true}) {
        // The palette is set before each window is made, light first and then dark, so every
        // window takes the theme as it is built.
        QApplication::setPalette(dark ? adwaitaDarkPalette() : m_lightPalette);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.window) + (dark ? ", dark theme" : ", light theme"));
            // Declared inside the loop, so every window of a row is destroyed before the next
            // row's window is made.
            std::vector<std::shared_ptr<QObject>> keep;
            QWidget* window = row.make(keep);
            ASSERT_TRUE(window);
            // Shown again for the rows whose window does not go through owned, like the document
            // settings pane.
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            // Lets pending layout and paint events run so the grab shows the window as laid out.
            QCoreApplication::processEvents();
            // For looking at the windows: DW_THEME_SHOTS names a folder for their pictures.
            if (const QString shots = qEnvironmentVariable("DW_THEME_SHOTS"); !shots.isEmpty()) {
                QString name =
                    QString::fromLatin1(row.window) + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
                // Runs of anything other than letters, digits and hyphens become one underscore:
                // "assistant, site step" in the dark theme is saved as
                // assistant_site_step-dark.png.
                name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]+")), QStringLiteral("_"));
                window->grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
            }
            QStringList reached;
            const std::vector<Measure> found = measure(window, &reached);
            for (const Measure& m : found) {
                EXPECT_GE(m.contrast, m.needed) << m.what.toStdString();
            }
            for (const QString& name : row.mustReach) {
                EXPECT_TRUE(reached.contains(name)) << name.toStdString() << " was not measured";
            }
            // Documents are deleted after each row so the next row starts with none open.
            for (auto* document : QMBDocumentController::sharedDocumentController().documents())
                delete document;
        }
    }
}

// The wheel over a menu of choices or a number field goes to the pane that holds it and never
// changes the field: a seller scrolling the document's settings past the shipping service's menu or
// the quantity changed them, unseen, and the document with them.
TEST_F(ReadableTheme, TheWheelOverAMenuKeepsItsChoice)
{
    QMBDocument* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(document);
    QWidget* window = QMBDocumentForTesting::settingsPane(*document)->window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    const auto turnTheWheelOver = [](QWidget* field) {
        // One notch one way and two the other, so a field that followed the wheel would end one
        // notch away from where it began.
        for (const int delta : {-120, 120, 120}) {
            const QPointF centre(field->width() / 2.0, field->height() / 2.0);
            // Only an angle delta, no pixel delta and no modifiers; sendEvent delivers it at once,
            // so the check after the call sees its effect.
            QWheelEvent wheel(centre, field->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(field, &wheel);
        }
    };
    int tried = 0;
    for (QComboBox* menu : window->findChildren<QComboBox*>()) {
        // Skips menus that are hidden, disabled or have fewer than two entries, since a single
        // entry cannot change.
        if (!menu->isVisible() || !menu->isEnabled() || menu->count() < 2)
            continue;
        SCOPED_TRACE(menu->objectName().toStdString());
        ++tried;
        // The middle entry leaves room to move either way: with 5 entries the menu is set to index
        // 2.
        menu->setCurrentIndex(menu->count() / 2);
        const int chosen = menu->currentIndex();
        turnTheWheelOver(menu);
        EXPECT_EQ(menu->currentIndex(), chosen);
    }
    int numbers = 0;
    for (QAbstractSpinBox* field : window->findChildren<QAbstractSpinBox*>()) {
        // Read-only number fields are skipped as they would not change anyway.
        if (!field->isVisible() || !field->isEnabled() || field->isReadOnly())
            continue;
        SCOPED_TRACE(field->objectName().toStdString());
        ++numbers;
        // The shown text is compared because QAbstractSpinBox itself has no value to read.
        const QString shown = field->text();
        turnTheWheelOver(field);
        EXPECT_EQ(field->text(), shown);
    }
    // Guards against passing with nothing tried when no field or menu met the conditions above.
    EXPECT_GT(numbers, 0) << "no number field of the pane was tried";
    EXPECT_GT(tried, 0) << "no menu of the pane was tried";
    // Deleting the document also removes its settings window.
    delete document;
}
