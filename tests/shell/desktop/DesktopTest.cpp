// The program on a desktop with a window manager (scripts/test runs the gui tests under one): new
// windows that get real frames, Undo and Quit pressed as a seller presses them. Outside a window
// manager the frame test has nothing to measure and is skipped.
#include "../../model/FakeCategoryData.h"

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "DWKit/gui/PictureMemoryReservation.h"
#include "DWKit/gui/PictureMemoryReservationForTesting.h"
#include "DWKit/gui/QMUndoManager.h"
#include "DWKit/widgets/NSMenu+DWExtensions.h"
#include "description/widgets/QMPreviewWebView.h"
#include "description/widgets/QMPreviewWebViewForTesting.h"
#include "description/widgets/QMWebEditor.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "model/desktop/QMListingStep.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/StyledText.h"
#include "shell/QMBAppController.h"
#include "shell/QMBApplication.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentForTesting.h"
#include "shell/QMBDocumentPictures.h"
#include "shell/QMBDocumentPicturesForTesting.h"
#include "shell/QMBDocumentPreview.h"
#include "shell/QMBFileChooser.h"
#include "shell/QMBFileChooserForTesting.h"
#include "shell/QMBMediaBrowserPanel.h"
#include "shell/QMBMediaBrowserPanelForTesting.h"
#include "shell/QMBPreferencesPanelController.h"
#include "shell/QMBPreferencesPanelControllerForTesting.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"
#include "shell/QMIntroPanelController.h"
#include "shell/QMIntroPanelControllerForTesting.h"
#include "tests/support/CameraPicture.h"
#include "tests/support/EventGuard.h"
#include "tests/support/QuitFromTheKeyboard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/preview/PreviewPageDriver.h"
#include "tests/support/preview/RealKeyboard.h"
#include "tests/support/preview/RealPointer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>

namespace {

// The application as main() starts it: its delegate (whose menus every document window gets) and
// its dispatch of the editing commands.
class Desktop : public ::testing::Test
{
protected:
    Desktop()
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Hamburg"));
        dw::setActionDispatcher(&QMBApplication::sendAction);
        m_controller = QMBAppController::create();
        QMUndoManager::sharedQMUndoManager()->clear();
    }
    ~Desktop() override
    {
        for (auto* document : documents().documents())
            delete document;
        QMUndoManager::sharedQMUndoManager()->clear();
        m_controller.reset();
        dw::setActionDispatcher({});
    }

    static QMBDocumentController& documents() { return QMBDocumentController::sharedDocumentController(); }

    // Waits until the window manager has framed the window; false when none does.
    // Whether the window manager has framed the window. A busy manager frames late (40 windows at
    // once take it a while): only a desktop without one leaves a window unframed for good.
    static bool framed(const QWidget* window)
    {
        return QTest::qWaitFor([window] { return window->frameGeometry() != window->geometry(); },
                               dw::test::kEventGuardMilliseconds);
    }

    static QString shownUndoTitle(QMBDocument* document)
    {
        auto* edit = document->menuBar()->findChild<QMenu*>(QStringLiteral("editMenu"));
        Q_EMIT edit->aboutToShow();
        QString title = document->menuBar()->findChild<QAction*>(QStringLiteral("undoAction"))->text();
        Q_EMIT edit->aboutToHide();
        return title;
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    std::shared_ptr<QMBAppController> m_controller;
};

} // namespace

// Three new documents open at three places, each framed by the window manager, none on another.
TEST_F(Desktop, NewWindowsOpenAtThreePlaces)
{
    QList<QMBDocument*> opened;
    for (int i = 0; i < 3; ++i) {
        opened << documents().openUntitledDocumentAndDisplay(true);
        if (!framed(opened.last()))
            GTEST_SKIP() << "no window manager frames the windows here";
    }
    QSet<QPoint> frames;
    QSet<QPoint> insides;
    for (const QMBDocument* document : opened) {
        frames.insert(document->frameGeometry().topLeft());
        insides.insert(document->geometry().topLeft());
    }
    EXPECT_EQ(frames.size(), 3);
    EXPECT_EQ(insides.size(), 3);
    for (const QMBDocument* document : opened) {
        SCOPED_TRACE(document->displayName().toStdString());
        EXPECT_TRUE(document->screen()->availableGeometry().contains(document->frameGeometry()));
    }
}

// However large the window the seller closed last, and however many documents are open, every
// window stands inside the screen's available area: its title bar and the status bar that names
// the listed item in view. The cascade wraps.
TEST_F(Desktop, FortyWindowsStayInsideTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A window closed at nearly the screen's size.
    dw::UserDefaults::standard().setObject(QStringLiteral("%1 %2 %3 %4")
                                               .arg(available.x() + 20)
                                               .arg(available.y() + 30)
                                               .arg(available.width() - 40)
                                               .arg(available.height() - 60),
                                           QStringLiteral("NSWindow Frame MainDocumentWindow"));
    QList<QMBDocument*> opened;
    for (int i = 0; i < 40; ++i) {
        opened << documents().openUntitledDocumentAndDisplay(true);
        if (!framed(opened.last()))
            GTEST_SKIP() << "no window manager frames the windows here";
    }
    for (const QMBDocument* document : opened) {
        SCOPED_TRACE(document->displayName().toStdString());
        const QRect frame = document->frameGeometry();
        EXPECT_TRUE(available.contains(frame))
            << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x' << frame.height();
    }
}

namespace {

// The keys as the seller presses them: to whatever has the focus.
void press(const QKeySequence& keys)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keySequence(focus, keys);
}

bool focusOn(QWidget* widget)
{
    widget->setFocus(Qt::TabFocusReason);
    return QTest::qWaitFor([widget] { return widget->hasFocus(); }, dw::test::kEventGuardMilliseconds);
}

void clickOn(QWidget* widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

bool activate(QMBDocument* document)
{
    document->raise();
    document->activateWindow();
    return QTest::qWaitForWindowActive(document);
}

// A new document's window in front, with its preview; null without one.
QMBDocument* openWithPreview()
{
    auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    return document && activate(document) && document->auctionWebView() ? document : nullptr;
}

// The listing shown anew in the document's preview, the page ready for editing.
bool showAnew(QMBDocument* document)
{
    QMPreviewWebView* view = document->auctionWebView();
    const dw::test::PreviewPageDriver page(view);
    const int generation = view->loadGeneration();
    document->perform(QMBDocumentCommand::reloadAuctionPreview);
    return dw::test::waitUntil([&] { return view->loadGeneration() > generation; }) && page.waitForConnection() &&
           page.waitFor(QStringLiteral("qmEditor.settings.enabled"));
}

// The centre of the page's picture at the index, scrolled into view first where asked.
QPoint pictureCentre(const dw::test::PreviewPageDriver& page, int index, bool scroll = true)
{
    const QVariantMap box =
        page.evaluate(QStringLiteral("(function(){ var e = document.querySelectorAll('img.qv-thumb')[%1];"
                                     " if (!e) return null; if (%2) e.scrollIntoView({block: 'center'});"
                                     " var r = e.getBoundingClientRect();"
                                     " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()")
                          .arg(index)
                          .arg(scroll ? QStringLiteral("true") : QStringLiteral("false")))
            .toMap();
    return QPoint(int(box.value(QStringLiteral("x")).toDouble()), int(box.value(QStringLiteral("y")).toDouble()));
}

} // namespace

// Every field of the settings pane is a step of its own: the seller changes it, tabs on and presses
// Undo, and only that field comes back (the fields changed before keep their changes); Redo does it
// again. Undo reaches the step from any control the Tab lands on.
TEST_F(Desktop, UndoAfterTabRestoresOnlyThatField)
{
    auto* document = documents().openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(activate(document));
    QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
    const std::shared_ptr<QMEbayItem> item = document->item();
    item->setUseStartingBid(true); // its price field takes input
    ASSERT_TRUE(pane->startingBidLineEdit->isEnabled());
    ASSERT_GT(pane->durationPopup->count(), 1);
    pane->durationPopup->setCurrentIndex(0);
    item->setDuration(pane->durationPopup->itemData(0).toInt());
    document->undoManager()->clear();

    const auto typeInto = [](QWidget* field, const QString& text) {
        return [field, text] {
            ASSERT_TRUE(focusOn(field));
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, text);
            QTest::keyClick(field, Qt::Key_Tab);
        };
    };
    const auto pressIn = [](QWidget* field, Qt::Key key) {
        return [field, key] {
            ASSERT_TRUE(focusOn(field));
            QTest::keyClick(field, key);
            QTest::keyClick(field, Qt::Key_Tab);
        };
    };
    const struct Row
    {
        const char* name;
        const char* step;
        std::function<void()> edit;
        std::function<QVariant()> value;
    } rows[] = {
        {"title", "Undo Title", typeInto(pane->titleLineEdit, QStringLiteral("Folding camera")),
         [&] { return QVariant(item->title()); }},
        {"price", "Undo Starting Bid", typeInto(pane->startingBidLineEdit, QStringLiteral("12.50")),
         [&] { return QVariant(item->minimumBid()); }},
        {"quantity", "Undo Quantity", typeInto(pane->quantitySpinBox, QStringLiteral("5")),
         [&] { return QVariant(item->quantity()); }},
        {"pop-up", "Undo Duration", pressIn(pane->durationPopup, Qt::Key_Down),
         [&] { return QVariant(item->duration()); }},
        {"tick box", "Undo Buy It Now", pressIn(pane->buyItNowCheckBox, Qt::Key_Space),
         [&] { return QVariant(item->buyItNow()); }},
    };
    const auto values = [&] {
        QVariantList all;
        for (const Row& row : rows)
            all << row.value();
        return all;
    };
    for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const QVariantList before = values();
        row.edit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !document->undoManager()->isEventGroupOpen(); },
                                    dw::test::kEventGuardMilliseconds));
        const QVariantList changed = values();
        ASSERT_NE(changed.at(i), before.at(i)) << "the keys changed the field";
        EXPECT_EQ(shownUndoTitle(document), QLatin1String(row.step));
        QWidget* focus = QApplication::focusWidget();

        press(QKeySequence(QKeySequence::Undo));
        QVariantList expected = changed;
        expected[i] = before.at(i);
        EXPECT_EQ(values(), expected) << "only this field came back";
        // (unless the undone tick box disabled the field the focus went on to)
        if (focus->isEnabled()) {
            EXPECT_EQ(QApplication::focusWidget(), focus) << "the focus stays where the seller is";
        }
        EXPECT_TRUE(document->isDocumentEdited());

        press(QKeySequence(QKeySequence::Redo));
        EXPECT_EQ(values(), changed);
    }
    EXPECT_EQ(pane->titleLineEdit->text(), QStringLiteral("Folding camera")) << "the field shows the listing";
    EXPECT_EQ(pane->quantitySpinBox->value(), 5);
}

// Two documents, two histories: Undo in one window never reaches into the other, and its Edit menu
// offers only its own steps.
TEST_F(Desktop, UndoInOneDocumentNeverChangesAnother)
{
    const auto typeTitle = [](QMBDocument* document, const QString& title) {
        QLineEdit* field = QMBDocumentForTesting::settingsPane(*document)->titleLineEdit;
        ASSERT_TRUE(focusOn(field));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, title);
        QTest::keyClick(field, Qt::Key_Tab);
    };
    auto* first = documents().openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(activate(first));
    const QString untitled = first->item()->title();
    typeTitle(first, QStringLiteral("Folding camera"));

    // The second window comes in front of the first.
    auto* second = documents().openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(activate(second));
    ASSERT_TRUE(focusOn(QMBDocumentForTesting::settingsPane(*second)->subTitleLineEdit));
    EXPECT_EQ(shownUndoTitle(second), QStringLiteral("Undo")) << "the other window's step is not offered";
    press(QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(first->item()->title(), QStringLiteral("Folding camera"));
    EXPECT_EQ(second->item()->title(), untitled);

    typeTitle(second, QStringLiteral("Desk lamp"));
    EXPECT_EQ(shownUndoTitle(second), QStringLiteral("Undo Title"));
    press(QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(second->item()->title(), untitled);
    EXPECT_EQ(first->item()->title(), QStringLiteral("Folding camera"));
    press(QKeySequence(QKeySequence::Redo));
    EXPECT_EQ(second->item()->title(), QStringLiteral("Desk lamp"));

    // The seller puts the second window away and goes on in the first: its own step is there.
    second->hide();
    ASSERT_TRUE(activate(first));
    ASSERT_TRUE(focusOn(QMBDocumentForTesting::settingsPane(*first)->subTitleLineEdit));
    EXPECT_EQ(shownUndoTitle(first), QStringLiteral("Undo Title"));
    press(QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(first->item()->title(), untitled);
    EXPECT_EQ(QMBDocumentForTesting::settingsPane(*first)->titleLineEdit->text(), untitled);
    EXPECT_EQ(second->item()->title(), QStringLiteral("Desk lamp"));
}

#ifdef DW_SHELL_TEST_STORES
// The seller chooses a category with the keyboard only: Choose…, then Down (the first category, not
// the tab bar's next tab), Right into its subcategories and Return.
TEST_F(Desktop, TheCategoryChooserTakesTheKeyboardInItsFirstColumn)
{
    const QString folder = SQCategoriesDatabase::categoriesFolderPathNoFolderCreation();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DW_SHELL_TEST_STORES "/Categories.site77.sqlite"),
                            SQCategoriesDatabase::storePathForSiteID(77)));
    QMPreferencesManager::sharedInstance().setDefaultSiteID(77);
    auto* document = documents().openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(activate(document));
    QPushButton* choose = QMBDocumentForTesting::settingsPane(*document)->categoryButton;
    ASSERT_TRUE(focusOn(choose));

    bool chooserShown = false;
    QTimer::singleShot(0, document, [&] {
        // Runs inside the chooser's modal loop, once the keyboard has reached the chooser.
        auto* chooser = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        chooserShown = chooser && chooser->objectName() == QLatin1String("categoryPanel") &&
                       QTest::qWaitFor([&] { return chooser->isAncestorOf(QApplication::focusWidget()); },
                                       dw::test::kEventGuardMilliseconds);
        if (!chooserShown) {
            if (chooser)
                chooser->reject();
            return;
        }
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Return})
            press(QKeySequence(key));
        if (chooser->isVisible())
            chooser->reject();
    });
    QTest::keyClick(choose, Qt::Key_Space);
    EXPECT_TRUE(chooserShown);
    // A's subcategories: B (345) and Äpfel & Birnen (346).
    EXPECT_TRUE(QList<int>({345, 346}).contains(document->item()->category())) << document->item()->category();
    SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
}
#endif

// Typing is one step per field, and Undo takes the document's newest step wherever the focus is:
// after Tab the field just left comes back, not the older typing of the field the Tab landed on;
// while the seller is still typing, Undo takes back what was typed in this field since going in.
TEST_F(Desktop, UndoAfterTabTakesBackTheFieldJustLeft)
{
    auto* document = documents().openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(activate(document));
    QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
    const std::shared_ptr<QMEbayItem> item = document->item();
    const QString untitled = item->title();
    document->undoManager()->clear();
    const auto typeAndTab = [](QLineEdit* field, const QString& text) {
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, dw::test::kEventGuardMilliseconds));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    };
    typeAndTab(pane->subTitleLineEdit, QStringLiteral("Brass"));
    typeAndTab(pane->titleLineEdit, QStringLiteral("Desk lamp"));
    ASSERT_TRUE(pane->subTitleLineEdit->hasFocus()) << "the Tab lands on the field typed in before";
    ASSERT_TRUE(pane->subTitleLineEdit->isUndoAvailable()) << "which has older typing of its own";

    EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo Title"));
    press(QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(item->title(), untitled);
    EXPECT_EQ(item->subTitle(), QStringLiteral("Brass"));
    EXPECT_EQ(pane->titleLineEdit->text(), untitled);
    press(QKeySequence(QKeySequence::Redo));
    EXPECT_EQ(item->title(), QStringLiteral("Desk lamp"));
    EXPECT_EQ(item->subTitle(), QStringLiteral("Brass"));

    // Still in the field: what was typed since going in is the newest step.
    QTest::keyClick(pane->subTitleLineEdit, Qt::Key_End);
    QTest::keyClicks(pane->subTitleLineEdit, QStringLiteral(" base"));
    EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo Subtitle"));
    press(QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(item->subTitle(), QStringLiteral("Brass"));
    EXPECT_EQ(pane->subTitleLineEdit->text(), QStringLiteral("Brass"));
    EXPECT_EQ(item->title(), QStringLiteral("Desk lamp"));
    press(QKeySequence(QKeySequence::Redo));
    EXPECT_EQ(item->subTitle(), QStringLiteral("Brass base"));

    // A shipping fee is taken when its field is left; typed and not yet left, it is the newest
    // step all the same.
    clickOn(pane->domesticShippingCheckBox);
    const QString fee = item->shippingOptions()->feeForDomesticShippingServiceAtIndex(0);
    QLineEdit* feeField = pane->domesticShippingFeeLineEdit;
    clickOn(feeField);
    ASSERT_TRUE(QTest::qWaitFor([feeField] { return feeField->hasFocus(); }, dw::test::kEventGuardMilliseconds));
    QTest::keyClick(feeField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(feeField, QStringLiteral("4.5"));
    EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo Shipping Fee"));
    press(QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(item->shippingOptions()->feeForDomesticShippingServiceAtIndex(0), fee);
    EXPECT_EQ(item->shippingOptions()->domesticShippingServiceCount(), 1) << "the tick stays";
    press(QKeySequence(QKeySequence::Redo));
    EXPECT_EQ(item->shippingOptions()->feeForDomesticShippingServiceAtIndex(0).toDouble(), 4.5);
}

// What the seller types into the preview's title is a step of the document like a field's own:
// after a click elsewhere, Undo takes back the title typed in the page, not the subtitle typed in
// the pane before it; Redo brings it back.
TEST_F(Desktop, UndoAfterTypingInThePreviewTakesBackTheTitle)
{
    QMBDocument* document = openWithPreview();
    ASSERT_TRUE(document) << "a display shows web pages";
    QMPreviewWebView* view = document->auctionWebView();
    const dw::test::PreviewPageDriver page(view);
    QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
    const std::shared_ptr<QMEbayItem> item = document->item();
    item->setTitle(QStringLiteral("Brass lamp"));
    ASSERT_TRUE(showAnew(document));
    document->undoManager()->clear();

    QLineEdit* subtitle = pane->subTitleLineEdit;
    QTest::mouseClick(subtitle, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([subtitle] { return subtitle->hasFocus(); }, dw::test::kEventGuardMilliseconds));
    QTest::keyClicks(subtitle, QStringLiteral("Green shade"));
    QTest::keyClick(subtitle, Qt::Key_Tab);

    // Clicked into the page's title and typed at its end, until the listing has it.
    const auto typeIntoThePagesTitle = [&](const QString& text) {
        const QString typed = item->title() + text;
        page.click(QStringLiteral("#qm_htmlediting_title_preview"));
        ASSERT_TRUE(page.waitFor(
            QStringLiteral("document.activeElement === document.getElementById('qm_htmlediting_title_preview')")));
        page.key(Qt::Key_End);
        page.type(text);
        ASSERT_TRUE(dw::test::waitUntil([&] { return item->title() == typed; }));
    };
    typeIntoThePagesTitle(QStringLiteral(" with cord"));
    QTest::mouseClick(pane->quantitySpinBox, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([pane] { return pane->quantitySpinBox->hasFocus(); }, dw::test::kEventGuardMilliseconds));

    EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo Title"));
    press(QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(item->title(), QStringLiteral("Brass lamp"));
    EXPECT_EQ(item->subTitle(), QStringLiteral("Green shade"));
    EXPECT_TRUE(
        page.waitFor(QStringLiteral("document.getElementById('qm_htmlediting_title_preview').value === 'Brass lamp'")));
    press(QKeySequence(QKeySequence::Redo));
    EXPECT_EQ(item->title(), QStringLiteral("Brass lamp with cord"));
    EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo Title"));

    // Undo in the page's title takes the document's newest step too, and the page shows it.
    typeIntoThePagesTitle(QStringLiteral(", 1950s"));
    page.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(dw::test::waitUntil([&] { return item->title() == QStringLiteral("Brass lamp with cord"); }));
    EXPECT_TRUE(page.waitFor(
        QStringLiteral("document.getElementById('qm_htmlediting_title_preview').value === 'Brass lamp with cord'")));

    press(QKeySequence(QKeySequence::Undo));
    press(QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(item->subTitle(), QString()) << "the subtitle's step comes next";
    EXPECT_EQ(item->title(), QStringLiteral("Brass lamp"));
}

// What the seller types into the preview's description is a step of the document too: after a click
// on Quantity, Undo takes the typing back and leaves the quantity typed before it, Redo brings the
// typing back, and the page shows each. With the caret in the description again, Undo takes the
// typing first and the quantity next; the document saved after Redo holds the typing.
TEST_F(Desktop, UndoAfterTypingInThePreviewsDescriptionTakesItBack)
{
    QMBDocument* document = openWithPreview();
    ASSERT_TRUE(document) << "a display shows web pages";
    QMPreviewWebView* view = document->auctionWebView();
    const dw::test::PreviewPageDriver page(view);
    QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
    const std::shared_ptr<QMEbayItem> item = document->item();
    const QString original = QStringLiteral("Bellows are light-tight.");
    const QString typed = original + QStringLiteral(" Lens is clear.");
    item->setItemDescriptionString(dw::StyledText(original));
    document->setFileName(m_xdg.path(QStringLiteral("camera.qmauction")));
    ASSERT_TRUE(showAnew(document));
    document->undoManager()->clear();

    // The quantity, typed first, shows in a new page.
    QSpinBox* quantity = pane->quantitySpinBox;
    const int shownBefore = view->loadGeneration();
    QTest::mouseClick(quantity, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([quantity] { return quantity->hasFocus(); }, dw::test::kEventGuardMilliseconds));
    QTest::keyClick(quantity, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(quantity, QStringLiteral("3"));
    QTest::keyClick(quantity, Qt::Key_Tab);
    ASSERT_EQ(item->quantity(), 3);
    ASSERT_TRUE(dw::test::waitUntil([&] { return view->loadGeneration() > shownBefore; }));
    ASSERT_TRUE(page.waitForConnection());

    const QString descriptionSelector = QStringLiteral("#qm_htmlediting_description_identifier");
    const auto description = [&] { return item->itemDescriptionString().text(); };
    // The page shows the description with or without the typing (after the page made anew).
    const auto pageShowsTyping = [&](bool shown) {
        return page.waitFor(QStringLiteral("qmEditor.settings.enabled && document.getElementById("
                                           "'qm_htmlediting_description_identifier').textContent.indexOf('Lens "
                                           "is clear') %1 0")
                                .arg(shown ? QStringLiteral(">=") : QStringLiteral("<")));
    };
    const auto clickIntoTheDescription = [&] {
        ASSERT_TRUE(page.waitFor(QStringLiteral("qmEditor.settings.enabled")));
        page.click(descriptionSelector);
        ASSERT_TRUE(dw::test::waitUntil(
            [&] { return document->webEditor()->webviewEditingCurrentNodeID() == descriptionSelector.mid(1); }));
        ASSERT_TRUE(page.waitFor(QStringLiteral("!qmEditor.descriptionCheckPending")));
    };
    clickIntoTheDescription();
    page.placeCaretAtEnd(descriptionSelector + QStringLiteral(" > div"));
    page.type(QStringLiteral(" Lens is clear."));
    ASSERT_TRUE(dw::test::waitUntil([&] { return description() == typed; })) << description().toStdString();
    EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo Description")) << "named with the caret in it too";

    QTest::mouseClick(quantity, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([quantity] { return quantity->hasFocus(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo Description"));
    press(QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(description(), original) << "the typing is one step";
    EXPECT_EQ(item->quantity(), 3);
    EXPECT_TRUE(pageShowsTyping(false));
    press(QKeySequence(QKeySequence::Redo));
    EXPECT_EQ(description(), typed);
    EXPECT_EQ(item->quantity(), 3);
    EXPECT_TRUE(pageShowsTyping(true));
    EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo Description"));

    clickIntoTheDescription();
    EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo Description"));
    page.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(dw::test::waitUntil([&] { return description() == original; })) << description().toStdString();
    EXPECT_EQ(item->quantity(), 3);
    EXPECT_TRUE(pageShowsTyping(false));
    page.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(dw::test::waitUntil([&] { return item->quantity() == 1; })) << "the quantity's step comes next";
    EXPECT_EQ(description(), original);
    page.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    page.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(dw::test::waitUntil([&] { return description() == typed; })) << description().toStdString();
    EXPECT_EQ(item->quantity(), 3);

    QTest::mouseClick(quantity, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([quantity] { return quantity->hasFocus(); }, dw::test::kEventGuardMilliseconds));
    press(QKeySequence(QKeySequence::Save));
    QString error;
    const auto containers = QMEbayItemContainer::containersFromDocumentFile(document->fileName(), 1 << 24, &error);
    ASSERT_TRUE(containers && !containers->isEmpty()) << error.toStdString();
    EXPECT_EQ(containers->first()->item()->itemDescriptionString().text(), typed);
    EXPECT_EQ(containers->first()->item()->quantity(), 3);
}

// The page's picture commands and its move gesture, made with the seller's own mouse and followed by
// the keys on the keyboard while the page keeps it: Ctrl+Z takes the step back, Ctrl+Shift+Z brings
// it again, whether the caret was in the description before or not, and Edit ▸ Undo clicked with the
// mouse takes it back as well.
TEST_F(Desktop, ThePagesPictureStepsAreUndoneByTheKeysInThePage)
{
    const dw::test::RealPointer hand;
    const dw::test::RealKeyboard keyboard;
    if (!hand.isAvailable() || !keyboard.isAvailable())
        GTEST_SKIP() << hand.whyNotAvailable().toStdString() << keyboard.whyNotAvailable().toStdString();
    QMBDocument* document = openWithPreview();
    ASSERT_TRUE(document) << "a display shows web pages";
    const std::shared_ptr<QMEbayItem> item = document->item();
    const auto picture = [this](const char* name, QColor color) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(color);
        QString path = m_xdg.path(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path));
        return path;
    };
    item->setItemDescriptionString(dw::StyledText(QStringLiteral("Bellows are light-tight.")));
    item->setImages({std::make_shared<QMEbayImage>(picture("front.png", Qt::darkBlue), QString()),
                     std::make_shared<QMEbayImage>(picture("side.png", Qt::darkRed), QString())});
    QMPreviewWebView* view = document->auctionWebView();
    const dw::test::PreviewPageDriver page(view);
    QWidget* surface = view->focusProxy() ? view->focusProxy() : view;
    // What the saved file holds of the pictures: their files, in order, and the gallery mark.
    const auto held = [item] {
        QList<std::pair<QString, bool>> pictures;
        for (const auto& shown : item->images())
            pictures.append({shown->imageFilePath(), shown->isGalleryImage()});
        return pictures;
    };
    const QString description = QStringLiteral("qm_htmlediting_description_identifier");

    const struct Row
    {
        const char* name;
        const char* entry; // of the picture's menu; none: the second picture dragged onto the first
        const char* step;
        bool caretInDescription;
    } rows[] = {
        {"Mark as Gallery Image", "Mark as Gallery Image", "Gallery Picture", false},
        {"Mark as Gallery Image, the caret in the description", "Mark as Gallery Image", "Gallery Picture", true},
        {"Rotate Clockwise", "Rotate Clockwise", "Rotate Picture", true},
        {"Rotate Counter Clockwise", "Rotate Counter Clockwise", "Rotate Picture", false},
        {"Remove Image", "Remove Image", "Remove Picture", true},
        {"the drag of a picture onto another", nullptr, "Move Picture", false},
        {"the drag, the caret in the description", nullptr, "Move Picture", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(showAnew(document));
        ASSERT_TRUE(dw::test::waitUntil([document] { return document->preview()->showsAllPictures(); }));
        ASSERT_TRUE(activate(document));
        if (row.caretInDescription) {
            ASSERT_TRUE(hand.click(surface, page.centreOf(u'#' + description)));
            ASSERT_TRUE(dw::test::waitUntil(
                [&] { return document->webEditor()->webviewEditingCurrentNodeID() == description; }));
        }
        document->undoManager()->clear();
        const auto before = held();
        if (row.entry) {
            // The listing's changes above make the page anew once more, maybe only now; a click
            // while it loads finds no picture under it, and the menu offers no picture's commands.
            // As the seller would, the click is made again once the page shows its pictures.
            QMenu* menu = nullptr;
            QAction* chosen = nullptr;
            for (int attempt = 0; attempt < 5 && !chosen; ++attempt) {
                if (menu) {
                    menu->close();
                    ASSERT_TRUE(dw::test::waitUntil([] { return !QApplication::activePopupWidget(); }));
                    ASSERT_TRUE(dw::test::waitUntil([document] { return document->preview()->showsAllPictures(); }));
                }
                ASSERT_TRUE(hand.click(surface, pictureCentre(page, 1), Qt::RightButton));
                ASSERT_TRUE(dw::test::waitUntil([&] {
                    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    return menu && menu->isVisible();
                }));
                for (QAction* entry : menu->actions())
                    if (entry->text() == QLatin1String(row.entry))
                        chosen = entry;
            }
            ASSERT_TRUE(chosen) << "the picture's menu has no " << row.entry;
            ASSERT_TRUE(hand.click(menu, menu->actionGeometry(chosen).center()));
        } else {
            const QPoint from = pictureCentre(page, 1);
            ASSERT_TRUE(hand.drag(surface, from, pictureCentre(page, 0, false)));
        }
        ASSERT_TRUE(dw::test::waitUntil([&] { return held() != before && !QApplication::activePopupWidget(); }));
        const auto after = held();
        EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo ") + QLatin1String(row.step));
        ASSERT_TRUE(view->isAncestorOf(QApplication::focusWidget())) << "the page keeps the keyboard";

        ASSERT_TRUE(keyboard.press({QStringLiteral("ctrl+z")}));
        EXPECT_TRUE(dw::test::waitUntil([&] { return held() == before; })) << "undone";
        ASSERT_TRUE(keyboard.press({QStringLiteral("ctrl+shift+z")}));
        EXPECT_TRUE(dw::test::waitUntil([&] { return held() == after; })) << "done again";
        EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo ") + QLatin1String(row.step));
        // Edit ▸ Undo, clicked, takes it back too; the next row starts from the same pictures.
        auto* edit = document->menuBar()->findChild<QMenu*>(QStringLiteral("editMenu"));
        ASSERT_TRUE(hand.click(document->menuBar(), document->menuBar()->actionGeometry(edit->menuAction()).center()));
        ASSERT_TRUE(dw::test::waitUntil([edit] { return edit->isVisible(); }));
        QAction* undo = document->menuBar()->findChild<QAction*>(QStringLiteral("undoAction"));
        EXPECT_EQ(undo->text(), QStringLiteral("Undo ") + QLatin1String(row.step));
        ASSERT_TRUE(hand.click(edit, edit->actionGeometry(undo).center()));
        EXPECT_TRUE(dw::test::waitUntil([&] { return held() == before; })) << "undone from the menu";
    }
}

#ifdef DW_SHELL_TEST_STORES
namespace {

// The keys whose values differ between two readings of a listing (QMListingStep::valuesOf).
QStringList differingKeys(const QVariantMap& one, const QVariantMap& other)
{
    QStringList keys;
    for (auto value = one.cbegin(); value != one.cend(); ++value) {
        if (!QMListingStep::sameValue(value.key(), *value, other.value(value.key())))
            keys << value.key();
    }
    return keys;
}

QByteArray archived(const QVariant& value)
{
    return dw::KeyedArchiver::archivedDataWithRootObject(value);
}

// Waits, inside a sheet's own loop, until the sheet has the keyboard; null when none comes.
QDialog* shownSheet()
{
    QDialog* sheet = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return sheet && sheet->isAncestorOf(QApplication::focusWidget());
        },
        dw::test::kEventGuardMilliseconds);
    return shown ? sheet : nullptr;
}

} // namespace

// Every sheet and the category chooser change the listing in one step of their own. The seller
// types a shipping fee and tabs on (a step of the pane), changes the listing through the sheet and
// presses OK: Undo takes back exactly what the sheet changed (the fee typed before stays), Redo
// brings all of it back, and the document saved then holds it when read again.
TEST_F(Desktop, UndoAfterASheetTakesBackOnlyTheSheetsChange)
{
    const auto read = [](const char* name) {
        QFile file(QStringLiteral(DW_SHELL_TEST_STORES) + u'/' + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
    SQCategoryDataManagerForTesting::unloadAll(*categories);
    ASSERT_TRUE(categories->saveCategoryTreeFileData(read("Categories.site77.sqlite"), 77));
    ASSERT_TRUE(categories->saveCharacteristicSetsFileData(read("Attributes.site77.sqlite"), 77));
    QMPreferencesManager::sharedInstance().setDefaultSiteID(77);
    auto* document = documents().openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(activate(document));
    QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
    const std::shared_ptr<QMEbayItem> item = document->item();
    clickOn(pane->domesticShippingCheckBox);
    ASSERT_EQ(item->shippingOptions()->domesticShippingServiceCount(), 1);

    const struct Row
    {
        const char* name;
        QPushButton* button;
        const char* step;
        std::function<void(QDialog*)> inSheet; // the seller's keys and clicks, OK last
    } rows[] = {
        {"category chooser", pane->categoryButton, "Undo Category",
         [](QDialog* sheet) {
             // A's subcategories, the first of them.
             for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Return})
                 press(QKeySequence(key));
             EXPECT_FALSE(sheet->isVisible());
         }},
        {"return policy", pane->returnPolicyButton, "Undo Return Policy",
         [](QDialog* sheet) {
             auto* accepted = sheet->findChild<QCheckBox*>(QStringLiteral("returnsAcceptedCheckbox"));
             if (!accepted->isChecked())
                 clickOn(accepted);
             auto* details = sheet->findChild<QPlainTextEdit*>(QStringLiteral("detailsView"));
             clickOn(details);
             QTest::keyClicks(details, QStringLiteral("Returned within 14 days, money back."));
             clickOn(sheet->findChild<QPushButton*>(QStringLiteral("okButton")));
         }},
        {"item specifics", pane->editAttributesButton, "Undo Item Specifics",
         [](QDialog* sheet) { clickOn(sheet->findChild<QPushButton*>(QStringLiteral("okButton"))); }},
        {"shipping options", pane->shippingOptionsButton, "Undo Shipping Options",
         [](QDialog* sheet) {
             clickOn(sheet->findChild<QCheckBox*>(QStringLiteral("domesticServiceCheckbox1")));
             // Another service than the first row's.
             auto* service = sheet->findChild<QComboBox*>(QStringLiteral("domesticServicePopup1"));
             clickOn(service);
             ASSERT_TRUE(QTest::qWaitFor([service] { return service->view()->isVisible(); },
                                         dw::test::kEventGuardMilliseconds));
             QTest::keyClick(service->view(), Qt::Key_Down);
             QTest::keyClick(service->view(), Qt::Key_Return);
             auto* fee = sheet->findChild<QLineEdit*>(QStringLiteral("domesticFeeField1"));
             clickOn(fee);
             QTest::keyClick(fee, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(fee, QStringLiteral("12"));
             clickOn(sheet->findChild<QPushButton*>(QStringLiteral("okButton")));
         }},
    };
    int fee = 5;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The pane's own step first: the fee typed and left.
        QLineEdit* feeField = pane->domesticShippingFeeLineEdit;
        clickOn(feeField);
        ASSERT_TRUE(QTest::qWaitFor([feeField] { return feeField->hasFocus(); }, dw::test::kEventGuardMilliseconds));
        QTest::keyClick(feeField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(feeField, QString::number(++fee));
        QTest::keyClick(feeField, Qt::Key_Tab);
        const QVariantMap before = QMListingStep::valuesOf(*item);
        const QString typedFee = item->shippingOptions()->feeForDomesticShippingServiceAtIndex(0);
        ASSERT_EQ(typedFee.toDouble(), fee);

        bool sheetShown = false;
        QTimer::singleShot(0, document, [&] {
            QDialog* sheet = shownSheet();
            sheetShown = sheet != nullptr;
            if (!sheet)
                return;
            row.inSheet(sheet);
            if (sheet->isVisible()) {
                ADD_FAILURE() << "the sheet stays open: " << m_alerts.titles().join(u',').toStdString();
                sheet->reject();
            }
        });
        clickOn(row.button);
        ASSERT_TRUE(sheetShown);
        // The window has the keyboard again once the sheet is gone.
        ASSERT_TRUE(QTest::qWaitFor(
            [document] { return document->isActiveWindow() && document->isAncestorOf(QApplication::focusWidget()); },
            dw::test::kEventGuardMilliseconds));
        const QVariantMap changed = QMListingStep::valuesOf(*item);
        const QStringList sheetKeys = differingKeys(before, changed);
        ASSERT_FALSE(sheetKeys.isEmpty()) << "the sheet changed the listing";
        EXPECT_EQ(QApplication::focusWidget(), row.button) << "the keyboard is back on the button used";
        EXPECT_EQ(shownUndoTitle(document), QLatin1String(row.step));

        press(QKeySequence(QKeySequence::Undo));
        EXPECT_EQ(differingKeys(before, QMListingStep::valuesOf(*item)), QStringList())
            << "exactly the sheet's change is gone";
        EXPECT_EQ(item->shippingOptions()->feeForDomesticShippingServiceAtIndex(0), typedFee);
        press(QKeySequence(QKeySequence::Redo));
        EXPECT_EQ(differingKeys(changed, QMListingStep::valuesOf(*item)), QStringList()) << "all of it is back";

        const QString path = m_xdg.path(QStringLiteral("%1.qmdata").arg(fee));
        QString error;
        ASSERT_TRUE(document->file().writeToFile(path, &error)) << error.toStdString();
        QMBDocument* saved = documents().openDocumentWithContentsOfFile(path, false, &error);
        ASSERT_TRUE(saved) << error.toStdString();
        for (const QString& key : sheetKeys) {
            SCOPED_TRACE(key.toStdString());
            EXPECT_EQ(archived(saved->item()->valueForKey(key)), archived(changed.value(key)));
        }
        delete saved;
        ASSERT_TRUE(activate(document));
    }
    // The second service of the shipping sheet (last: the pane's own fee field takes one service
    // only) stayed through its step's undo and redo.
    EXPECT_EQ(item->shippingOptions()->feeForDomesticShippingServiceAtIndex(1).toDouble(), 12);
    SQCategoryDataManagerForTesting::unloadAll(*categories);
}

namespace {

// The controls of the pane the seller changes a value with: every tick box, pop-up, field, stepper
// and list of ticks, found among the pane's widgets.
QList<QWidget*> valueControlsOf(const QWidget* pane)
{
    QList<QWidget*> controls;
    for (QWidget* widget : pane->findChildren<QWidget*>()) {
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        const auto* list = qobject_cast<QListWidget*>(widget);
        bool ticks = false;
        for (int row = 0; list && row < list->count(); ++row)
            ticks = ticks || (list->item(row)->flags() & Qt::ItemIsUserCheckable) != 0;
        // A spin box's or a pop-up's own line edit is part of it.
        const bool partOfAnother =
            qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) || qobject_cast<QComboBox*>(widget->parentWidget());
        // The pictures list only selects: its command buttons have rows of their own.
        if (widget == static_cast<const QMBSettingsPane*>(pane)->picturesListView)
            continue;
        if (((button && button->isCheckable()) || qobject_cast<QComboBox*>(widget) ||
             qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QLineEdit*>(widget) || ticks) &&
            !partOfAnother)
            controls << widget;
    }
    return controls;
}

// Changes the control as the seller does: a click on a tick box and on the first tick of a list,
// the next entry of a pop-up by the keyboard, a text typed over a field's and Tab.
void changeAsTheSellerDoes(QWidget* control)
{
    if (auto* list = qobject_cast<QListWidget*>(control)) {
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualItemRect(list->item(0));
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = list->item(0)->text();
        const QRect tick = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, tick.center());
        return;
    }
    if (qobject_cast<QAbstractButton*>(control)) {
        clickOn(control);
        return;
    }
    ASSERT_TRUE(focusOn(control));
    if (const auto* popup = qobject_cast<QComboBox*>(control)) {
        QTest::keyClick(control, popup->currentIndex() + 1 < popup->count() ? Qt::Key_Down : Qt::Key_Up);
    } else {
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(control, QStringLiteral("17.5"));
    }
    QTest::keyClick(control, Qt::Key_Tab);
}

// The fields a listing document saves that nothing in the document's window changes, each with
// why: the walk below fails on a saved field that is in neither its rows nor this list, and on one
// of this list that a row changes.
const QHash<QString, const char*>& fieldsTheWindowLeavesAlone()
{
    static const QHash<QString, const char*> fields = [] {
        QHash<QString, const char*> table;
        const auto add = [&table](std::initializer_list<const char*> names, const char* why) {
            for (const char* name : names)
                table.insert(QString::fromLatin1(name), why);
        };
        add({"uniqueID", "state", "itemID", "startTime", "endTime", "currentBid", "buyer", "buyerEmailAddress",
             "unansweredQuestionsCount", "bidCount", "quantitySold", "watchCount", "transactions",
             "startedAuctionItemIDs", "startedAccountID", "listingFee", "afterAuctionState"},
            "the listing's record at eBay, written by the operations");
        add({"cachedAttributeSetNames", "cachedCategoryPath", "cachedCategory2Path", "cachedCategoryName",
             "cachedCategory2Name", "cachedCharityName", "itemDescriptionRTFData"},
            "kept in step with another field by the program");
        add({"countryID", "region", "location", "currency", "siteID", "useZipPostalCode", "zipPostalCode",
             "payPalAddress", "taxStateOrSystem"},
            "taken from the preferences when the listing is verified or listed");
        add({"category", "category2", "attributeSets", "customItemSpecifics", "returnPolicyAccepted",
             "returnPolicyDescription", "returnPolicyReturnsWithinOption", "returnPolicyShippingCostPaidByOption",
             "returnPolicyRefundOption"},
            "changed in the pane's sheets, walked by UndoAfterASheetTakesBackOnlyTheSheetsChange");
        add({"useDesignTemplate", "designTemplateIdentifier", "designLayoutName", "convertDescriptionToHTML"},
            "changed by the design chooser and the description's question, walked by the design tests");
        add({"listWithProductID", "productID", "prefilledProductTitle", "prefilledProductStockPhotoURL",
             "prefilledProductDetailsURL", "productBarCode", "galleryStockPhoto", "includeStockPhoto",
             "includeAdditionalInformation"},
            "filled by the product search, walked by the product search tests");
        add({"storeItem",
             "dispatchTimeMax",
             "useDispatchTimeMax",
             "taxOrVatPercent",
             "itemCost",

             "privateAuction",
             "useScheduleTime",
             "ebayScheduleTime",
             "privateComment",
             "photoDisplayType",
             "useStoreListing",
             "storeCategoryIdentifier",
             "storeCategory2Identifier",
             "checkoutInstructions",
             "useVAT",
             "taxIncludesShipping",
             "useBestOffer",
             "autoAcceptBestOffer",
             "autoAcceptBestOfferPrice",
             "autoDeclineBestOffer",
             "autoDeclineBestOfferPrice",
             "autoPay",
             "buyerNeedsPayPalAccount",
             "requireShipToCountry",
             "requireMinimumFeedback",
             "requiredMinimumFeedback",
             "limitUnpaidItemStrikes",
             "maximumUnpaidItemStrikesCount",
             "maximumUnpaidItemStrikesPeriod",
             "getItFast",
             "useSKU",
             "SKU",
             "ebayExpressListingType",
             "alwaysKeepRunning",
             "enableAutostartWarning",
             "charityID",
             "donationPercentage",
             "useDeposit",
             "depositAmount",
             "hoursToDeposit",
             "daysToFullPayment",
             "skypeID",
             "useSkypeChat",
             "useSkypeVoice",
             "videos",
             "videoPreferences",
             "listAsClassifiedAd"},
            "no control of this edition: the new listing's defaults, kept as a document brings them");
        return table;
    }();
    return fields;
}

// The keys whose values differ, but for the names the pane fills in again whenever it shows the
// listing (kept in step with the categories by the program, never a step of the seller's).
QStringList differingSellerKeys(const QVariantMap& one, const QVariantMap& other)
{
    QStringList keys = differingKeys(one, other);
    keys.removeIf([](const QString& key) { return key.startsWith(QLatin1String("cached")); });
    return keys;
}

// What a saved document holds of its pictures: each one's gallery mark and its file's bytes.
QList<std::pair<bool, QByteArray>> picturesAsSaved(const QList<std::shared_ptr<QMEbayImage>>& pictures,
                                                   const QList<QByteArray>& embedded)
{
    QList<std::pair<bool, QByteArray>> form;
    for (qsizetype i = 0; i < pictures.size(); ++i)
        form.append({pictures.at(i)->isGalleryImage(), embedded.value(i)});
    return form;
}

QList<std::pair<bool, QByteArray>> picturesAsHeld(const QList<std::shared_ptr<QMEbayImage>>& pictures)
{
    QList<QByteArray> files;
    for (const auto& picture : pictures) {
        QFile file(picture->imageFilePath());
        files << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return picturesAsSaved(pictures, files);
}

} // namespace

// The walk of the listing: for every field the document saves, every control of the settings pane
// and every gesture of the page that changes it (its picture menu, drops and drag, and typing into
// its title, subtitle and description) is one named step. The seller changes it with the
// keys or the mouse, the Edit menu names the step, Ctrl+Z takes exactly that change back, and
// Ctrl+Shift+Z brings it again, and the document saved after each holds what the listing holds (the
// pictures' own bytes included). A saved field that no row changes, and that is not listed among
// those the window leaves alone, fails the walk; so does a value control of the pane without a row.
TEST_F(Desktop, EveryWayTheWindowChangesTheListingIsOneStep)
{
    ScopedCategoryData categories;
    categories->addCategory(0, categoryWithConditions(10, {{condition(1000, "New", 0), condition(3000, "Used", 2)}}));
    const auto picture = [this](const char* name, QSize size, QColor color) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        QString path = m_xdg.path(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path));
        return path;
    };
    const QString first = picture("first.png", QSize(64, 48), Qt::darkBlue);
    const QString second = picture("second.png", QSize(48, 64), Qt::darkRed);
    const QString chosen = picture("chosen.png", QSize(40, 40), Qt::darkGreen);
    const QString browsed = m_xdg.path(QStringLiteral("shots/browsed.png"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(browsed).path()));
    {
        QImage image(50, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(browsed));
    }
    QMBFileChooser::setOpenChooser([&](QWidget*, const QString&, const QString&, bool) { return QStringList{chosen}; });
    struct ChooserReset
    {
        ~ChooserReset() { QMBFileChooser::setOpenChooser({}); }
    } chooserReset;

    QMBDocument* document = openWithPreview();
    ASSERT_TRUE(document) << "a display shows web pages";
    QMPreviewWebView* view = document->auctionWebView();
    const dw::test::PreviewPageDriver page(view);
    QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
    const std::shared_ptr<QMEbayItem> item = document->item();
    // Every control takes input: the prices ticked, one domestic service, a category with
    // conditions, two pictures.
    item->setUseStartingBid(true);
    item->setBuyItNow(true);
    item->setUseReservePrice(true);
    item->setCategory(10);
    item->setTitle(QStringLiteral("Brass lamp"));
    item->setItemDescriptionString(dw::StyledText(QStringLiteral("Bellows are light-tight.")));
    item->setImages(
        {std::make_shared<QMEbayImage>(first, QString()), std::make_shared<QMEbayImage>(second, QString())});
    document->settingsPaneController()->updateConditionPopupForItem(item);
    document->settingsPaneController()->updatePicturesList();
    clickOn(pane->domesticShippingCheckBox);
    ASSERT_EQ(item->shippingOptions()->domesticShippingServiceCount(), 1);
    ASSERT_TRUE(showAnew(document));
    document->undoManager()->clear();

    const auto selectPicture = [&](int index) {
        QListWidget* list = pane->picturesListView;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return list->count() == item->images().size(); }, dw::test::kEventGuardMilliseconds));
        list->scrollToItem(list->item(index));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(index)).center());
        ASSERT_EQ(document->settingsPaneController()->selectedImages().value(0), item->images().at(index));
    };
    const auto click = [](QAbstractButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        clickOn(button);
    };
    // The seller clicks into a place of the page and types at its end.
    const auto typeIntoThePage = [&](const QString& selector, const QString& text) {
        page.click(selector);
        ASSERT_TRUE(dw::test::waitUntil(
            [&] { return u'#' + document->webEditor()->webviewEditingCurrentNodeID() == selector; }));
        ASSERT_TRUE(page.waitFor(QStringLiteral("!qmEditor.descriptionCheckPending")));
        if (selector.endsWith(QLatin1String("_identifier")))
            page.placeCaretAtEnd(selector + QStringLiteral(" > div"));
        else
            page.key(Qt::Key_End);
        page.type(text);
    };
    const auto goOnInThePane = [&] {
        ASSERT_TRUE(dw::test::waitUntil([&] { return !document->undoManager()->pendingStepName().isEmpty(); }))
            << "the typing reached the listing";
        QTest::mouseClick(pane->quantitySpinBox, Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([pane] { return pane->quantitySpinBox->hasFocus(); }, dw::test::kEventGuardMilliseconds));
    };
    // The page's context menu of a picture, opened by a right click on it, and one of its entries.
    const auto pictureMenu = [&](int index, const char* entry) {
        const QPoint point = pictureCentre(page, index);
        QWidget* surface = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(surface, Qt::RightButton, Qt::NoModifier, point);
        QMenu* menu = nullptr;
        ASSERT_TRUE(dw::test::waitUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }));
        QAction* action = nullptr;
        for (QAction* candidate : menu->actions()) {
            if (candidate->text() == QLatin1String(entry))
                action = candidate;
        }
        ASSERT_TRUE(action) << entry;
        menu->close();
        action->trigger();
        // The seller goes on in the pane.
        QTest::mouseClick(pane->quantitySpinBox, Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([pane] { return pane->quantitySpinBox->hasFocus(); }, dw::test::kEventGuardMilliseconds));
    };
    struct Row
    {
        QString name;
        QString step;
        std::function<void()> change;
        // What the listing needs before the change, set as the program does, never a step.
        std::function<void()> prepare = {};
        // What the change made, read after it and after it is done again.
        std::function<void()> check = {};
    };
    QList<Row> rows;
    const QHash<QString, const char*> paneSteps = {
        {QStringLiteral("titleLineEdit"), "Title"},
        {QStringLiteral("subTitleLineEdit"), "Subtitle"},
        {QStringLiteral("quantitySpinBox"), "Quantity"},
        {QStringLiteral("conditionPopup"), "Condition"},
        {QStringLiteral("durationPopup"), "Duration"},
        {QStringLiteral("startingBidCheckBox"), "Use Starting Bid"},
        {QStringLiteral("startingBidLineEdit"), "Starting Bid"},
        {QStringLiteral("buyItNowCheckBox"), "Buy It Now"},
        {QStringLiteral("buyItNowLineEdit"), "Buy It Now Price"},
        {QStringLiteral("reservePriceCheckBox"), "Use Reserve Price"},
        {QStringLiteral("reservePriceLineEdit"), "Reserve Price"},
        {QStringLiteral("paymentOptionsTableView"), "Payment Options"},
        {QStringLiteral("domesticShippingCheckBox"), "Domestic Shipping"},
        {QStringLiteral("domesticServicePopup"), "Shipping Service"},
        {QStringLiteral("domesticShippingFeeLineEdit"), "Shipping Fee"},
        {QStringLiteral("listingEnhancementsTableView"), "Listing Upgrades"},
        {QStringLiteral("counterTypePopup"), "Counter"},
    };
    const QList<QWidget*> controls = valueControlsOf(pane);
    for (QWidget* control : controls) {
        const QString name = control->objectName();
        EXPECT_TRUE(paneSteps.contains(name)) << "a control the walk has no row for: " << name.toStdString();
        if (paneSteps.contains(name))
            rows.append({name, QLatin1String(paneSteps.value(name)), [control] { changeAsTheSellerDoes(control); }});
    }
    EXPECT_EQ(controls.size(), paneSteps.size()) << "every row's control is in the pane";
    // A camera's picture of every orientation turned each way, from the pane and from the page: the
    // turn is the picture as the seller saw it turned as asked, to a viewer that applies a camera's
    // tag and to one that ignores it.
    const QImage seen = dw::test::quadrantPicture({64, 48});
    const QStringList clockwise = dw::test::quadrantColoursTurned(true);
    const QStringList counterClockwise = dw::test::quadrantColoursTurned(false);
    const auto expectTurned = [&](const QStringList& colours) {
        const QString turned = item->images().at(0)->imageFilePath();
        for (const bool applyingTheTag : {true, false}) {
            QImageReader reader(turned);
            reader.setAutoTransform(applyingTheTag);
            const QImage shown = reader.read();
            EXPECT_EQ(shown.size(), QSize(48, 64)) << applyingTheTag;
            EXPECT_EQ(dw::test::quadrantColours(shown), colours) << applyingTheTag;
        }
    };
    for (quint16 orientation = 1; orientation <= 8; ++orientation) {
        const QString camera = m_xdg.path(QStringLiteral("camera%1.jpg").arg(orientation));
        ASSERT_TRUE(dw::test::writeCameraPicture(camera, seen, orientation));
        const auto takeCameraPicture = [&, camera] {
            QList<std::shared_ptr<QMEbayImage>> pictures = item->images();
            pictures[0] = std::make_shared<QMEbayImage>(camera, QString());
            item->setImages(pictures);
            document->settingsPaneController()->updatePicturesList();
        };
        const QString tagged = QStringLiteral(", a camera's picture tagged %1").arg(orientation);
        const QString step = QStringLiteral("Rotate Picture");
        rows.append({
            {QStringLiteral("↻") + tagged, step,
             [&] {
                 selectPicture(0);
                 click(pane->rotateClockwiseButton);
             },
             takeCameraPicture, [&] { expectTurned(clockwise); }},
            {QStringLiteral("↺") + tagged, step,
             [&] {
                 selectPicture(0);
                 click(pane->rotateCounterClockwiseButton);
             },
             takeCameraPicture, [&] { expectTurned(counterClockwise); }},
            {QStringLiteral("the page's Rotate Clockwise") + tagged, step, [&] { pictureMenu(0, "Rotate Clockwise"); },
             takeCameraPicture, [&] { expectTurned(clockwise); }},
            {QStringLiteral("the page's Rotate Counter Clockwise") + tagged, step,
             [&] { pictureMenu(0, "Rotate Counter Clockwise"); }, takeCameraPicture,
             [&] { expectTurned(counterClockwise); }},
        });
    }
    rows.append({
        {QStringLiteral("Gallery"), QStringLiteral("Gallery Picture"),
         [&] {
             selectPicture(1);
             click(pane->galleryImageButton);
         }},
        {QStringLiteral("↻"), QStringLiteral("Rotate Picture"),
         [&] {
             selectPicture(0);
             click(pane->rotateClockwiseButton);
         }},
        {QStringLiteral("↺"), QStringLiteral("Rotate Picture"),
         [&] {
             selectPicture(1);
             click(pane->rotateCounterClockwiseButton);
         }},
        {QStringLiteral("– (remove)"), QStringLiteral("Remove Picture"),
         [&] {
             selectPicture(0);
             click(pane->removeImageButton);
         }},
        {QStringLiteral("Add…"), QStringLiteral("Add Picture"), [&] { click(pane->addImageButton); }},
        {QStringLiteral("Browse…"), QStringLiteral("Add Picture"),
         [&] {
             click(pane->mediaBrowserButton);
             QMBMediaBrowserPanel* browser = m_controller->mediaBrowser();
             ASSERT_TRUE(browser);
             // The seller works in the panel, which has the keyboard before it closes (a panel
             // hidden before its window manager's activation came would take the keys after it).
             ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
             browser->setRootFolder(QFileInfo(browsed).path());
             QMBMediaBrowserPanelForTesting::selectPaths(*browser, {browsed});
             browser->addSelectedImageFromBrowser();
             browser->hide();
             ASSERT_TRUE(activate(document));
         }},
        {QStringLiteral("the page's Mark as Gallery Image"), QStringLiteral("Gallery Picture"),
         [&] { pictureMenu(0, "Mark as Gallery Image"); }},
        {QStringLiteral("the page's Rotate Clockwise"), QStringLiteral("Rotate Picture"),
         [&] { pictureMenu(1, "Rotate Clockwise"); }},
        {QStringLiteral("the page's Rotate Counter Clockwise"), QStringLiteral("Rotate Picture"),
         [&] { pictureMenu(0, "Rotate Counter Clockwise"); }},
        {QStringLiteral("the page's Remove Image"), QStringLiteral("Remove Picture"),
         [&] { pictureMenu(1, "Remove Image"); }},
        {QStringLiteral("the page's Add Subtitle"), QStringLiteral("Add Subtitle"),
         [&] { pictureMenu(0, "Add Subtitle"); }},
        {QStringLiteral("a picture file dropped on the page's drop zone"), QStringLiteral("Add Picture"),
         [&] {
             QMPreviewWebViewForTesting::dropURLsAtPoint(*view, {QUrl::fromLocalFile(chosen)},
                                                         page.centreOf(QStringLiteral("img.qv-dropzone")));
         }},
        {QStringLiteral("a picture file dropped on the page's first picture, Replace"),
         QStringLiteral("Replace Picture"),
         [&] {
             m_alerts.answer(0);
             QMPreviewWebViewForTesting::dropURLsAtPoint(*view, {QUrl::fromLocalFile(chosen)}, pictureCentre(page, 0));
         }},
        {QStringLiteral("the page's second picture dragged onto its first"), QStringLiteral("Move Picture"),
         [&] {
             const dw::test::RealPointer hand;
             ASSERT_TRUE(hand.isAvailable()) << hand.whyNotAvailable().toStdString();
             const QPoint from = pictureCentre(page, 1);
             ASSERT_TRUE(hand.drag(view->focusProxy(), from, pictureCentre(page, 0, false)));
         }},
        {QStringLiteral("typed into the page's title"), QStringLiteral("Title"),
         [&] {
             typeIntoThePage(QStringLiteral("#qm_htmlediting_title_preview"), QStringLiteral(" with cord"));
             goOnInThePane();
         }},
        {QStringLiteral("typed into the page's description"), QStringLiteral("Description"),
         [&] {
             typeIntoThePage(QStringLiteral("#qm_htmlediting_description_identifier"),
                             QStringLiteral(" Lens is clear."));
             goOnInThePane();
         }},
        // Last: a listing with a subtitle offers no "Add Subtitle".
        {QStringLiteral("typed into the page's subtitle"), QStringLiteral("Subtitle"),
         [&] {
             typeIntoThePage(QStringLiteral("#qm_htmlediting_subtitle_preview"), QStringLiteral(", 1950s"));
             goOnInThePane();
         },
         [&] { item->setSubTitle(QStringLiteral("Green shade")); }},
    });

    const QString path = m_xdg.path(QStringLiteral("walk.qmdata"));
    // The document as saved holds the listing's values of the keys, and its pictures' bytes.
    const auto expectSaved = [&](const QStringList& keys, const char* when) {
        SCOPED_TRACE(when);
        QString error;
        ASSERT_TRUE(document->file().writeToFile(path, &error)) << error.toStdString();
        const auto containers = QMEbayItemContainer::containersFromDocumentFile(path, 1 << 24, &error);
        ASSERT_TRUE(containers && !containers->isEmpty()) << error.toStdString();
        const std::shared_ptr<QMEbayItem> saved = containers->first()->item();
        for (const QString& key : keys) {
            if (key == QLatin1String("images"))
                EXPECT_EQ(picturesAsSaved(saved->images(), containers->first()->importedImageFileDatas()),
                          picturesAsHeld(item->images()));
            else if (key == QLatin1String("itemDescriptionString"))
                EXPECT_EQ(saved->itemDescriptionString().text(), item->itemDescriptionString().text());
            else
                EXPECT_EQ(archived(saved->valueForKey(key)), archived(item->valueForKey(key))) << key.toStdString();
        }
    };
    const auto settled = [&] {
        return QTest::qWaitFor([&] { return !document->undoManager()->isEventGroupOpen(); },
                               dw::test::kEventGuardMilliseconds);
    };
    QSet<QString> changedFields;
    for (const Row& row : std::as_const(rows)) {
        SCOPED_TRACE(row.name.toStdString());
        if (row.prepare)
            row.prepare();
        ASSERT_TRUE(showAnew(document));
        const QVariantMap before = QMListingStep::valuesOf(*item);
        const auto picturesBefore = picturesAsHeld(item->images());
        row.change();
        ASSERT_TRUE(dw::test::waitUntil([&] {
            return !differingSellerKeys(before, QMListingStep::valuesOf(*item)).isEmpty();
        })) << "the seller's change reached the listing";
        ASSERT_TRUE(settled());
        const QVariantMap changed = QMListingStep::valuesOf(*item);
        const auto picturesChanged = picturesAsHeld(item->images());
        const QStringList keys = differingSellerKeys(before, changed);
        for (const QString& key : keys)
            changedFields.insert(key);
        EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo ") + row.step);
        if (row.check)
            row.check();
        expectSaved(keys, "changed");

        press(QKeySequence(QKeySequence::Undo));
        EXPECT_EQ(differingSellerKeys(before, QMListingStep::valuesOf(*item)), QStringList()) << "all of it is back";
        EXPECT_EQ(picturesAsHeld(item->images()), picturesBefore);
        expectSaved(keys, "undone");
        press(QKeySequence(QKeySequence::Redo));
        EXPECT_EQ(differingSellerKeys(changed, QMListingStep::valuesOf(*item)), QStringList()) << "done again";
        EXPECT_EQ(picturesAsHeld(item->images()), picturesChanged);
        if (row.check)
            row.check();
        expectSaved(keys, "done again");
        // The next row starts from the same listing (a tick taken back enables its field again).
        press(QKeySequence(QKeySequence::Undo));
        EXPECT_EQ(differingSellerKeys(before, QMListingStep::valuesOf(*item)), QStringList());
        ASSERT_TRUE(activate(document));
    }

    // Driven by the listing: every field it saves is changed by a row, or left alone by the window.
    const QHash<QString, const char*>& leftAlone = fieldsTheWindowLeavesAlone();
    for (const QMEbayItemField& field : QMEbayItem::fields()) {
        const bool saved = field.archive == QLatin1String("key") || field.archive == QLatin1String("step") ||
                           field.archive == QLatin1String("own");
        if (!saved)
            continue;
        SCOPED_TRACE(field.name.toStdString());
        if (leftAlone.contains(field.name))
            EXPECT_FALSE(changedFields.contains(field.name)) << "a row changes it: " << leftAlone.value(field.name);
        else
            EXPECT_TRUE(changedFields.contains(field.name)) << "a field the document saves that no row changes";
    }
}
#endif

// Return in the assistant's location field goes on as Next does.
TEST_F(Desktop, ReturnOnTheAssistantsLocationStepGoesOn)
{
    QMPreferencesManager::sharedInstance().setDefaultLocation(QString());
    QMIntroPanelController assistant;
    QMIntroPanelControllerForTesting::setCloseHandler(assistant, {});
    while (assistant.currentViewIndex() < QMIntroPanelController::SiteStep)
        assistant.nextView();
    assistant.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&assistant));
    auto* location = assistant.findChild<QLineEdit*>(QStringLiteral("locationField"));
    ASSERT_TRUE(location);
    ASSERT_TRUE(focusOn(location));
    QTest::keyClicks(location, QStringLiteral("Hamburg"));
    press(QKeySequence(Qt::Key_Return));
    EXPECT_EQ(assistant.currentViewIndex(), QMIntroPanelController::PayPalStep);
    assistant.hide();
}

// Preferences closes with the keys every window answers; with an empty location it stays and says
// why, once per attempt.
TEST_F(Desktop, PreferencesClosesWithTheKeyboard)
{
    // A pane without checks of its own first: the General pane would also ask about category data.
    dw::UserDefaults::standard().setObject(int(QMBPreferencesPanelController::UpdatePane),
                                           QLatin1String(kQMLastSelectedPreferencesPaneKey));
    QMBPreferencesPanelController preferences;
    for (const auto& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        preferences.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&preferences));
        QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : &preferences, keys);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preferences.isVisible(); }, dw::test::kEventGuardMilliseconds));
    }

    QMPreferencesManager::sharedInstance().setDefaultLocation(QString());
    preferences.showWindow();
    preferences.changeToViewAtIndex(QMBPreferencesPanelController::GeneralPane, false);
    ASSERT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(preferences),
              QMBPreferencesPanelController::GeneralPane);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preferences));
    QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : &preferences,
                       QKeySequence(QKeySequence::Close));
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Incomplete Configuration")});
    EXPECT_TRUE(preferences.isVisible());
    preferences.hide();
}

// The window answers while a picture turns, and turns clicked meanwhile follow the one under way.
// While the worker waits for the memory the turn needs (held here, as other pictures' work would
// hold it) the bar under the pictures' buttons names the picture; the seller types a title, takes
// it back with Ctrl+Z, and clicks ↻ and ↺, each served at once. Once the memory is free the
// picture ends a quarter clockwise, each turn made from the file the one before it wrote, a step
// per click that Ctrl+Z takes back to the file it had.
TEST_F(Desktop, TurnsClickedWhileOneWaitsFollowIt)
{
    // Decoded, more than a turn holds without counting it; named with what a bar's text would take
    // for its percentage.
    const QString file = m_xdg.path(QStringLiteral("Hall shelf 100%.png"));
    ASSERT_TRUE(dw::test::quadrantPicture({3600, 2600}).save(file));
    auto* document = documents().openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(activate(document));
    QMBSettingsPane* pane = QMBDocumentForTesting::settingsPane(*document);
    const std::shared_ptr<QMEbayItem> item = document->item();
    item->setTitle(QStringLiteral("Brass lamp"));
    item->setImages({std::make_shared<QMEbayImage>(file, QString())});
    document->settingsPaneController()->updatePicturesList();
    QListWidget* list = pane->picturesListView;
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 1; }, dw::test::kEventGuardMilliseconds));
    const auto selectThePicture = [&] {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(0)).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, dw::test::kEventGuardMilliseconds));
    };
    ASSERT_NO_FATAL_FAILURE(selectThePicture());
    document->undoManager()->clear();

    std::optional<dw::PictureMemoryReservation> otherWork(std::in_place, dw::PictureMemoryReservation::kBudgetBytes);
    clickOn(pane->rotateClockwiseButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return dw::PictureMemoryReservationForTesting::waiting() == 1; },
                                dw::test::kEventGuardMilliseconds))
        << "the turn waits on a worker";
    EXPECT_TRUE(pane->pictureTurnProgressBar->isVisible());
    EXPECT_EQ(pane->pictureTurnProgressBar->text(), QStringLiteral("Turning “Hall shelf 100%.png”… 0%"))
        << "named whole in the bar's width";
    ASSERT_TRUE(focusOn(pane->titleLineEdit));
    QTest::keyClick(pane->titleLineEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pane->titleLineEdit, QStringLiteral("Hall shelf"));
    QTest::keyClick(pane->titleLineEdit, Qt::Key_Tab);
    EXPECT_EQ(item->title(), QStringLiteral("Hall shelf")) << "the typing is taken while the turn waits";
    ASSERT_NO_FATAL_FAILURE(selectThePicture());
    press(QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(item->title(), QStringLiteral("Brass lamp")) << "and taken back";
    clickOn(pane->rotateClockwiseButton);
    clickOn(pane->rotateCounterClockwiseButton);
    EXPECT_EQ(item->images().first()->imageFilePath(), file) << "nothing turned yet";
    EXPECT_TRUE(QMBDocumentPicturesForTesting::isTurningPictures(document->pictures()));
    otherWork.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QMBDocumentPicturesForTesting::isTurningPictures(document->pictures()); },
                                dw::test::kEventGuardMilliseconds));
    EXPECT_TRUE(pane->pictureTurnProgressBar->isHidden());
    EXPECT_TRUE(m_alerts.alerts().isEmpty()) << m_alerts.titles().join(u'|').toStdString();
    const QImage shown(item->images().first()->imageFilePath());
    EXPECT_EQ(shown.size(), QSize(2600, 3600));
    EXPECT_EQ(dw::test::quadrantColours(shown), dw::test::quadrantColoursTurned(true)) << "↻ ↻ ↺: a quarter clockwise";
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo Rotate Picture"));
        press(QKeySequence(QKeySequence::Undo));
    }
    EXPECT_EQ(item->images().first()->imageFilePath(), file);
    EXPECT_EQ(item->title(), QStringLiteral("Brass lamp"));
}

// Quit with Preferences open and no location: the program ends, it does not stay behind with only
// Preferences. Last here: it ends the application's loop.
TEST_F(Desktop, QuitWithIncompletePreferencesEndsTheProgram)
{
    auto* document = documents().openUntitledDocumentAndDisplay(true);
    const QPointer<QMBDocument> watched(document);
    QMPreferencesManager::sharedInstance().setDefaultLocation(QString());
    QMBPreferencesPanelController preferences;
    preferences.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preferences));

    EXPECT_EQ(dw::test::quitFromTheKeyboard(&preferences), 0);
    EXPECT_TRUE(m_alerts.titles().isEmpty()) << m_alerts.titles().join(u',').toStdString();
    EXPECT_FALSE(preferences.isVisible());
    EXPECT_TRUE(!watched || !watched->isVisible());
}
