/*
 * Exercises the widget helpers for views, windows, toolbars, menus, pop-ups and the process table.
 * Views are found by class up the parent chain, where subclasses count, and among children, where
 * only the exact class counts. Views are also measured by their visible children, centred and
 * snapshotted, and a main window swaps its central widget while keeping its top edge and
 * horizontal centre. Toolbar and menu items are found, selected or removed by object name, tag
 * property, target and selector, and pop-up items by a represented-object role. A pop-up's
 * selected tag can be bound both ways to a Qt property or to a key-value-coding model.
 */
#include "DWKit/widgets/NSMenu+DWExtensions.h"
#include "DWKit/widgets/NSPopUpButton+DWExtensions.h"
#include "DWKit/widgets/NSToolbar+DWExtensions.h"
#include "DWKit/widgets/NSView+DWExtensions.h"
#include "DWKit/widgets/NSWindow+DWExtension.h"
#include "DWKit/widgets/NSWorkspace+DWExtensions.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/KeyValueCoding.h"
#include "tests/support/EventGuard.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A target for menu items and a bound object for pop-ups.
class Receiver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 condition READ condition WRITE setCondition NOTIFY conditionChanged)

public:
    // Serves two roles: its slots record each call in calls, and its condition property with a
    // change signal is what a pop-up binds to.
    qint64 condition() const { return m_condition; }
    void setCondition(qint64 value)
    {
        // Returning early on an equal value means conditionChanged fires only for a real change.
        if (value == m_condition)
            return;
        m_condition = value;
        Q_EMIT conditionChanged();
    }

    // Filled in trigger order, so a test can compare the whole sequence of calls.
    QStringList calls;

public Q_SLOTS:
    // Records the sender's object name, which tells which menu item made the call.
    void showDebugWindow(QObject* sender) { calls << QStringLiteral("showDebugWindow from ") + sender->objectName(); }
    void checkForUpdates() { calls << QStringLiteral("checkForUpdates"); }

Q_SIGNALS:
    void conditionChanged();

private:
    qint64 m_condition = 0;
};

// A model object: key-value coding and a change signal per key.
class Listing : public QObject, public dw::KeyValueCoding
{
    Q_OBJECT

public:
    // A missing key gives an invalid QVariant.
    QVariant valueForKey(const QString& key) const override { return m_values.value(key); }
    // Always stores the value, emits keyChanged even when the value is unchanged, and reports
    // success.
    bool setValueForKey(const QVariant& value, const QString& key) override
    {
        m_values.insert(key, value);
        Q_EMIT keyChanged(key);
        return true;
    }

Q_SIGNALS:
    void keyChanged(const QString& key);

private:
    // Keys live only in this map, not in Qt properties, so a binding has to go through
    // valueForKey, setValueForKey and keyChanged.
    QVariantMap m_values;
};

// The hidden flag lets a test add a child that must be left out of measurements.
QWidget* childAt(QWidget* parent, QRect geometry, bool hidden = false)
{
    auto* child = new QWidget(parent);
    child->setGeometry(geometry);
    child->setHidden(hidden);
    return child;
}

} // namespace

TEST(ViewExtensions, FindsViewsByClassUpAndDown)
{
    QWidget root;
    auto* label = new QLabel(&root); // a QFrame subclass
    auto* inner = new QWidget(label);

    // The search up the chain accepts a subclass: the QLabel is found as a QFrame.
    EXPECT_EQ(dw::enclosingViewOfClass<QFrame>(inner), label);
    EXPECT_EQ(dw::enclosingViewOfClass<QFrame>(label), nullptr) << "the search starts at the parent";
    // The downward search wants the exact class, so the QLabel child is not a QFrame here.
    EXPECT_EQ(dw::firstSubviewOfClass<QFrame>(&root), nullptr) << "subclasses do not match";
    EXPECT_EQ(dw::firstSubviewOfClass<QLabel>(&root), label);
}

TEST(ViewExtensions, AreaOccupiedByVisibleSubviews)
{
    QWidget empty;
    EXPECT_EQ(dw::areaOccupiedBySubviews(&empty), QSize(0, 0));

    QWidget view;
    childAt(&view, QRect(0, 0, 100, 50));
    childAt(&view, QRect(20, 60, 50, 30));
    childAt(&view, QRect(300, 300, 10, 10), true);
    // The union of the two visible children spans widths up to x 100 and heights up to y 60 + 30 =
    // 90. The hidden child at (300, 300) is not counted.
    EXPECT_EQ(dw::areaOccupiedBySubviews(&view), QSize(100, 90));
}

TEST(ViewExtensions, CentresInParentAndSnapshots)
{
    QWidget parent;
    parent.resize(200, 100);
    auto* child = childAt(&parent, QRect(0, 0, 50, 20));
    child->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::red);
    child->setPalette(palette);

    dw::centerInSuperviewFrame(child);
    // (200 − 50) / 2 = 75 and (100 − 20) / 2 = 40.
    EXPECT_EQ(child->pos(), QPoint(75, 40));

    // The rectangle from (70, 35) overlaps the red child at (75, 40). The image size is in device
    // pixels, hence the scaling by devicePixelRatio.
    const QImage part = dw::snapshotImageFromRect(&parent, QRect(70, 35, 20, 20));
    EXPECT_EQ(part.size(), QSize(20, 20) * part.devicePixelRatio());
    EXPECT_EQ(part.pixelColor(10, 10), QColor(Qt::red));
}

TEST(WindowExtensions, ContentSwapKeepsTopEdgeAndCentre)
{
    QMainWindow window;
    window.addToolBar(QStringLiteral("Panes"));
    auto* general = new QWidget;
    window.setCentralWidget(general);
    window.setGeometry(100, 100, 400, 300);
    window.show();
    // The window is grown by the toolbar height so that the central widget itself ends up 400 ×
    // 300. qWaitFor lets the layout settle before the geometry is recorded.
    const int chrome = dw::toolbarHeight(&window);
    ASSERT_GT(chrome, 0);
    window.setGeometry(100, 100, 400, 300 + chrome);
    ASSERT_TRUE(QTest::qWaitFor([&] { return general->size() == QSize(400, 300); }, dw::test::kEventGuardMilliseconds));
    const QRect before = window.geometry();

    auto* upload = new QWidget;
    upload->resize(500, 200);
    // The new view is 100 pixels wider and 100 lower than the old one.
    dw::changeContentViewToView(&window, upload, true, false);

    const QRect after = window.geometry();
    // The window moves left by half the extra width, 50, to keep its centre. It keeps its top, and
    // its bottom rises by the 100 it lost.
    EXPECT_EQ(after.left(), before.left() - 50);
    EXPECT_EQ(after.top(), before.top());
    EXPECT_EQ(after.bottom(), before.bottom() - 100);
    EXPECT_EQ(window.centralWidget(), upload);
    EXPECT_EQ(general->parent(), &window) << "the former pane stays owned by the window";
    EXPECT_TRUE(general->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return upload->size() == QSize(500, 200); }, dw::test::kEventGuardMilliseconds));

    QMainWindow plain;
    plain.setCentralWidget(new QWidget);
    // A window without a toolbar reports 0.
    EXPECT_EQ(dw::toolbarHeight(&plain), 0);
}

TEST(ToolbarExtensions, SelectsItemsByTag)
{
    QToolBar toolbar;
    QActionGroup panes(&toolbar);
    // Each action gets a tag and an object name, and all join one action group, which is exclusive
    // by default, so checking one unchecks the others.
    for (int tag : {10, 20}) {
        QAction* item = toolbar.addAction(QStringLiteral("Pane %1").arg(tag));
        item->setObjectName(QStringLiteral("pane%1").arg(tag));
        item->setProperty(dw::kTagProperty, tag);
        item->setCheckable(true);
        panes.addAction(item);
    }
    EXPECT_EQ(dw::itemWithIdentifier(&toolbar, QStringLiteral("pane20"))->text(), QStringLiteral("Pane 20"));
    EXPECT_EQ(dw::itemWithIdentifier(&toolbar, QStringLiteral("none")), nullptr);

    EXPECT_TRUE(dw::selectItemWithTag(&toolbar, 20));
    EXPECT_TRUE(dw::itemWithIdentifier(&toolbar, QStringLiteral("pane20"))->isChecked());
    // An unknown tag returns false and leaves the checked item as it was.
    EXPECT_FALSE(dw::selectItemWithTag(&toolbar, 99));
    EXPECT_TRUE(dw::itemWithIdentifier(&toolbar, QStringLiteral("pane20"))->isChecked());
}

TEST(MenuExtensions, AddsTriggersAndRemovesItemsByAction)
{
    QMenu menu;
    EXPECT_EQ(dw::lastItem(&menu), nullptr);

    Receiver controller;
    Receiver other;
    // The key "D" becomes Ctrl+Shift+D, tag 7 goes to kTagProperty, and the final 1 goes to
    // kIndentationLevelProperty.
    QAction* debug = dw::addItemWithTitle(&menu, QStringLiteral("Debug"), QStringLiteral("showDebugWindow:"),
                                          QStringLiteral("D"), 7, &controller, 1);
    debug->setObjectName(QStringLiteral("debugItem"));
    // The two "Updates" items share a title and selector but have different targets, so removal by
    // target can tell them apart.
    dw::addItemWithTitle(&menu, QStringLiteral("Updates"), QStringLiteral("checkForUpdates:"), QString(), 8, &other, 0);
    dw::addItemWithTitle(&menu, QStringLiteral("Updates"), QStringLiteral("checkForUpdates:"), QString(), 9,
                         &controller, 0);
    // lastItem is the item added most recently, tag 9.
    EXPECT_EQ(dw::lastItem(&menu)->property(dw::kTagProperty).toLongLong(), 9);
    EXPECT_EQ(debug->property(dw::kIndentationLevelProperty).toInt(), 1);
    EXPECT_EQ(debug->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+D")));

    // The selector with an argument reaches showDebugWindow with the triggering action as sender.
    // checkForUpdates takes none.
    debug->trigger();
    dw::lastItem(&menu)->trigger();
    EXPECT_EQ(controller.calls,
              QStringList({QStringLiteral("showDebugWindow from debugItem"), QStringLiteral("checkForUpdates")}));

    // Captures console output so the message about the missing selector can be checked.
    dw::ScopedConsoleCapture console;
    // Only items targeting controller with a listed selector are removed. "revert:" matches
    // nothing and is reported on the console.
    dw::removeItemsWithTarget(&menu, &controller, {QStringLiteral("checkForUpdates:"), QStringLiteral("revert:")});
    // Of the three items, Debug with tag 7 and other's tag 8 remain, so index 1 is tag 8.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions().at(1)->property(dw::kTagProperty).toLongLong(), 8) << "only the controller's item went";
    EXPECT_TRUE(console.contains(QStringLiteral("could not find menu item with action: revert:")));

    // Removal by selector ignores the target, so other's item also goes, leaving only Debug.
    dw::removeItemsWithActions(&menu, {QStringLiteral("checkForUpdates:")});
    EXPECT_EQ(menu.actions().size(), 1);
}

TEST(PopUpExtensions, SelectsByRepresentedObject)
{
    QComboBox popUp;
    popUp.addItem(QStringLiteral("Germany"));
    popUp.setItemData(0, QStringLiteral("DE"), dw::kRepresentedObjectRole);
    popUp.addItem(QStringLiteral("Austria"));
    popUp.setItemData(1, QStringLiteral("AT"), dw::kRepresentedObjectRole);

    dw::selectItemRepresentingObject(&popUp, QStringLiteral("AT"));
    EXPECT_EQ(popUp.currentIndex(), 1);
    dw::selectItemRepresentingObject(&popUp, QStringLiteral("CH"));
    // No item represents "CH", so the selection is cleared to −1 rather than left at "AT".
    EXPECT_EQ(popUp.currentIndex(), -1);
}

TEST(PopUpExtensions, UpdatedBindingShowsTheBoundValueAfterRebuilding)
{
    QComboBox popUp;
    Receiver listing;
    listing.setCondition(3000);
    // Each item's data is its tag, which is what the selectedTag binding matches against.
    auto fill = [&](std::initializer_list<int> tags) {
        popUp.clear();
        for (int tag : tags)
            popUp.addItem(QString::number(tag), tag);
    };

    fill({1000, 3000});
    // Binding reads condition at once and selects the item tagged 3000.
    dw::bind(&popUp, QStringLiteral("selectedTag"), &listing, QStringLiteral("condition"));
    EXPECT_EQ(popUp.currentText(), QStringLiteral("3000"));

    fill({1500, 2000, 3000});
    EXPECT_EQ(popUp.currentIndex(), 0) << "a rebuilt pop-up shows its first item until the binding is updated";
    dw::updateBinding(&popUp, QStringLiteral("selectedTag"));
    EXPECT_EQ(popUp.currentText(), QStringLiteral("3000"));

    // Emitting activated(1) is handled like the user choosing item 1, which carries tag 2000.
    Q_EMIT popUp.activated(1);
    EXPECT_EQ(listing.condition(), 2000) << "the user's choice goes to the bound object";
    listing.setCondition(1500);
    EXPECT_EQ(popUp.currentText(), QStringLiteral("1500")) << "a change of the object shows in the pop-up";

    // The binding info names the observed object and its key path as they were given to bind.
    const auto info = dw::infoForBinding(&popUp, QStringLiteral("selectedTag"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->observedObject, &listing);
    EXPECT_EQ(info->keyPath, QStringLiteral("condition"));

    try {
        // An empty binding name fails the length precondition and throws InternalInconsistency
        // carrying the check's text.
        dw::updateBinding(&popUp, QString());
        ADD_FAILURE() << "an empty binding name was accepted";
    } catch (const dw::InternalInconsistency& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid parameter not satisfying: 0 < [inBinding length]"));
    }
}

TEST(PopUpExtensions, BindingToAModelObjectFollowsItsKey)
{
    QComboBox popUp;
    for (int tag : {0, 1000, 3000})
        popUp.addItem(QString::number(tag), tag);
    Listing listing;
    listing.setValueForKey(1000, QStringLiteral("conditionID"));
    dw::bind(&popUp, QStringLiteral("selectedTag"), &listing, QStringLiteral("conditionID"));
    // The model already holds 1000 when the binding is made, so index 1 is selected straight away.
    EXPECT_EQ(popUp.currentIndex(), 1);

    listing.setValueForKey(3000, QStringLiteral("conditionID"));
    // keyChanged moves the selection to tag 3000, index 2.
    EXPECT_EQ(popUp.currentIndex(), 2);
    Q_EMIT popUp.activated(0);
    // Choosing index 0 writes its tag 0 back through setValueForKey.
    EXPECT_EQ(listing.valueForKey(QStringLiteral("conditionID")).toInt(), 0);
}

TEST(WorkspaceExtensions, ProcessTableListsThisProcess)
{
    // Each entry is a map in which "id" is compared as the process id in text form and "name" as
    // text.
    const QVariantList processes = dw::launchedBSDProcessInformations();
    const QString ownId = QString::number(::getpid());
    const auto own = std::find_if(processes.begin(), processes.end(),
                                  [&](const QVariant& p) { return p.toMap().value(QStringLiteral("id")) == ownId; });
    ASSERT_NE(own, processes.end());
    // The name is expected to be the first 15 characters of this executable's file name.
    EXPECT_EQ(own->toMap().value(QStringLiteral("name")).toString(),
              QCoreApplication::applicationFilePath().section(u'/', -1).left(15));
    EXPECT_FALSE(dw::amIAlreadyRunning());
    // Even an unknown bundle identifier yields a non-null icon.
    EXPECT_FALSE(dw::iconForAppWithBundleIdentifier(QStringLiteral("no.such.application")).isNull());
}

#include "ViewAndWindowExtensionsTest.moc"
