// The pay sheet's window: each step's own size, the animated change of step, the total boxes and
// the form growing as its VAT fields and status line appear.
#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "PaySheetFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

using dw::test::evaluate;
using dw::test::waitUntil;

class PaySheetSteps : public dw::test::PaySheetTest
{
protected:
    int placeholderHeight() const { return m_sheet->placeholderView()->height(); }
    // Opens the sheet at the form of a buyer in the US (no VAT fields); the form's height then.
    int openFormWithoutVatFields()
    {
        openSheet();
        m_sheet->transaction()->setUserCountry(QStringLiteral("US"));
        settle();
        next();
        EXPECT_FALSE(DWPPaySheetControllerForTesting::areVATFieldsShown(*m_sheet));
        return placeholderHeight();
    }
};

TEST_F(PaySheetSteps, AStepChangeIsOneStepWithAStillImageOfTheStorePage)
{
    DWPPaySheetController* sheet = openSheet();
    sheet->nextAction();
    sheet->nextAction(); // a second click while the step changes goes nowhere
    EXPECT_TRUE(sheet->isChangingStep());
    EXPECT_TRUE(DWPPaySheetControllerForTesting::isStillImageShown(*sheet));
    waitForStep();
    EXPECT_EQ(sheet->step(), 1);
    EXPECT_EQ(sheet->placeholderView()->size(), sheet->viewAtStep(1)->size());

    previous();
    EXPECT_EQ(sheet->step(), 0);
    EXPECT_FALSE(DWPPaySheetControllerForTesting::isStillImageShown(*sheet));
    QSignalSpy ready(sheet, &DWPPaySheetController::storePageReady);
    ASSERT_TRUE(ready.wait(dw::test::kEventGuardMilliseconds)); // the store page is built anew
}

// A window manager may keep the window from the size a step asks for (a small screen, a tiling
// desktop): the sheet goes on at the size it got after a moment, and never holds the steps for good.
TEST_F(PaySheetSteps, AWindowKeptFromItsNewSizeDoesNotHoldTheSteps)
{
    DWPPaySheetController* sheet = openSheet();
    waitForStep();
    // 40 points less room than the form, which is lower than the store page.
    const int kept = sheet->height() - (placeholderHeight() - sheet->viewAtStep(1)->height()) - 40;
    sheet->setMaximumHeight(kept);
    ASSERT_TRUE(waitUntil([&] { return sheet->height() == kept; }));
    ASSERT_GT(sheet->viewAtStep(1)->height(), placeholderHeight()); // the form asks for more room

    next();
    EXPECT_EQ(sheet->step(), 1);
    EXPECT_FALSE(sheet->isWindowResizing());
    EXPECT_LT(sheet->height(), kept + 40); // the form never got the room it asked for
    previous();
    EXPECT_EQ(sheet->step(), 0);
}

TEST_F(PaySheetSteps, TheTotalShowsOnTheFormPaymentAndWaitInTheBuyersCurrency)
{
    DWPPaySheetController* sheet = openSheet();
    EXPECT_TRUE(
        DWPPaySheetControllerForTesting::totalBoxText(*sheet, 1).isEmpty()); // the store page has its own totals
    next();
    fillForm();
    DWPTransaction* transaction = sheet->transaction();
    auto total = [transaction] { return QString(QStringLiteral("Total: ") + transaction->finalPriceStringValue()); };
    const QString dollars = total();
    EXPECT_TRUE(dollars.startsWith(QStringLiteral("Total: $ "))) << dollars.toStdString();
    EXPECT_EQ(DWPPaySheetControllerForTesting::totalBoxText(*sheet, 1), dollars);
    transaction->setUserCountry(QStringLiteral("FR"));
    EXPECT_TRUE(total().startsWith(QStringLiteral("Total: € "))) << total().toStdString();
    EXPECT_EQ(DWPPaySheetControllerForTesting::totalBoxText(*sheet, 1), total());
    transaction->setUserCountry(QStringLiteral("US"));
    settle();
    waitForStep();

    next(); // the address is only plausible: a warning stops once
    next();
    ASSERT_EQ(sheet->step(), 2);
    EXPECT_TRUE(DWPPaySheetControllerForTesting::totalBoxText(*sheet, 1).isEmpty());
    EXPECT_EQ(DWPPaySheetControllerForTesting::totalBoxText(*sheet, 2), dollars);
    ASSERT_TRUE(waitUntil([&] { return m_names.contains(QStringLiteral("_DWPUserDidCompleteTransaction")); }))
        << sheetState();
    // The page with the return link is short: the window follows it.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isWindowResizing() && placeholderHeight() < 300; }))
        << placeholderHeight();
    click("payLink");
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == 3 && !sheet->isChangingStep(); }));
    EXPECT_EQ(DWPPaySheetControllerForTesting::totalBoxText(*sheet, 2), dollars);
}

TEST_F(PaySheetSteps, TheFormGrowsForTheVatFieldsAndTheStatusLine)
{
    const int plain = openFormWithoutVatFields();
    DWPPaySheetController* sheet = m_sheet;

    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet) && !sheet->isWindowResizing(); }));
    EXPECT_EQ(placeholderHeight(), plain + 33);

    EXPECT_EQ(sheet->showUDIStatusIndicators(true), DWPUDIError);
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::isUDIStatusLineShown(*sheet) && !sheet->isWindowResizing(); }));
    EXPECT_EQ(placeholderHeight(), plain + 33 + 30);
    sheet->showUDIStatusIndicators(true); // shown already: the form grows once
    waitForStep();
    EXPECT_EQ(placeholderHeight(), plain + 33 + 30);
    // Every field keeps at least its own height.
    for (int tag : {DWPUDINameTag, DWPUDIMailTag, DWPUDIStreetTag, DWPUDICityTag, DWPUDIZipCodeTag, DWPUDIVatTag}) {
        QWidget* input = sheet->udiElement(DWPUDIInput, tag);
        EXPECT_GE(input->height(), input->minimumSizeHint().height()) << tag;
    }

    sheet->showUDIStatusIndicators(false);
    sheet->transaction()->setUserCountry(QStringLiteral("US"));
    ASSERT_TRUE(waitUntil([&] {
        return !DWPPaySheetControllerForTesting::isUDIStatusLineShown(*sheet) &&
               !DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet) && !sheet->isWindowResizing() &&
               placeholderHeight() == plain;
    })) << placeholderHeight()
        << " " << plain;
}

// Typing in the country menu selects a country at each key, so the VAT fields come and go faster
// than the window can follow: however fast, the form ends at the height its rows need.
TEST_F(PaySheetSteps, FastCountryTypingEndsAtTheHeightItBegan)
{
    const int plain = openFormWithoutVatFields();
    DWPPaySheetController* sheet = m_sheet;
    auto* menu = qobject_cast<QComboBox*>(sheet->udiElement(DWPUDIInput, DWPUDICountryTag));
    ASSERT_NE(menu, nullptr);
    int flips = 0;
    QObject::connect(sheet->transaction(), &DWPTransaction::keyChanged, sheet,
                     [&](const QString& key) { flips += key == u"isEUUser" ? 1 : 0; });
    const auto rowsNeeded = [&] {
        const DWPTransaction* transaction = sheet->transaction();
        return plain + (transaction->isEUUser() && transaction->userCountry() != u"DE" ? 33 : 0);
    };
    const auto settled = [&](int height) {
        return waitUntil([&] { return !sheet->isWindowResizing() && placeholderHeight() == height; });
    };
    // A key pressed again steps to the next country of its letter: Finland and France are in the
    // Union, Fiji and French Guiana are not.
    for (const char* typed : {"ffff", "fffff", "ddd", "ffffffff", "sssss", "fff"}) {
        SCOPED_TRACE(typed);
        menu->view()->keyboardSearch(QString()); // the buyer pauses between two names
        QTest::keyClicks(menu, QString::fromLatin1(typed));
        EXPECT_TRUE(settled(rowsNeeded())) << placeholderHeight() << " != " << rowsNeeded();
        EXPECT_EQ(DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet), rowsNeeded() != plain);
    }
    EXPECT_GT(flips, 3) << "the typing hardly changed the VAT fields";
    sheet->transaction()->setUserCountry(QStringLiteral("US"));
    EXPECT_TRUE(settled(plain)) << placeholderHeight() << " != " << plain;
}

// The bottom edge, in root coordinates, of the window `id` and of the window manager's frame around
// it (the root's child that holds it); nullopt when the server does not say.
struct BottomEdges
{
    int window = 0;
    int frame = 0;
};
std::optional<BottomEdges> bottomEdges(xcb_connection_t* connection, xcb_window_t id)
{
    xcb_window_t frame = id;
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr);
        if (!tree)
            return std::nullopt;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            break;
        frame = parent;
    }
    const auto bottom = [connection](xcb_window_t window) -> std::optional<int> {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        if (!geometry)
            return std::nullopt;
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr);
        const std::optional<int> edge =
            origin ? std::optional<int>(origin->dst_y + geometry->height) : std::optional<int>();
        std::free(origin);
        std::free(geometry);
        return edge;
    };
    const std::optional<int> window = bottom(id);
    const std::optional<int> around = bottom(frame);
    if (!window || !around)
        return std::nullopt;
    return BottomEdges{*window, *around};
}

// Waits, without letting the window paint, until the X server has given the window `height` (the
// window manager sets it on the window's request) and the manager's frame has grown around it: until
// then the screen shows what lies below the frame where the window grew, which is not the window's
// to paint. False only once the event guard passed.
bool serverHasHeight(QWidget* window, int height)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < dw::test::kEventGuardMilliseconds) {
        xcb_connection_t* connection = x11->connection();
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_drawable_t(window->winId())), nullptr);
        const bool sized = reply && reply->height == height;
        std::free(reply);
        if (sized) {
            const std::optional<BottomEdges> edges = bottomEdges(connection, xcb_window_t(window->winId()));
            if (edges && edges->frame >= edges->window)
                return true;
        }
    }
    return false;
}

// The strips that each step of a window's growth uncovers, as the screen shows them once the
// server has resized the window and before the window has painted them.
class UncoveredStrips : public QObject
{
public:
    explicit UncoveredStrips(QWidget* window) : m_window(window) { window->installEventFilter(this); }
    ~UncoveredStrips() override { m_window->removeEventFilter(this); }
    UncoveredStrips(const UncoveredStrips&) = delete;
    UncoveredStrips& operator=(const UncoveredStrips&) = delete;

    const QList<QImage>& strips() const { return m_strips; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Resize) {
            // The resize event comes as the window asks for its new size.
            const auto* resize = static_cast<QResizeEvent*>(event);
            const int grown = resize->size().height() - resize->oldSize().height();
            if (resize->oldSize().isValid() && grown > 0 && serverHasHeight(m_window, resize->size().height())) {
                const QRect client = m_window->geometry();
                m_strips.append(
                    m_window->screen()
                        ->grabWindow(0, client.x(), client.y() + resize->oldSize().height(), client.width(), grown)
                        .toImage());
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    QList<QImage> m_strips;
};

// Pixels of the strip in another colour than the window's own.
int strayPixels(const QImage& strip, const QColor& window)
{
    int stray = 0;
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x)
            stray += strip.pixelColor(x, y).rgb() == window.rgb() ? 0 : 1;
    }
    return stray;
}

TEST_F(PaySheetSteps, EachFrameOfTheFormsGrowthIsPaintedWhole)
{
    DWPPaySheetController* sheet = openSheet();
    sheet->transaction()->setUserCountry(QStringLiteral("US"));
    settle();
    next();
    const UncoveredStrips uncovered(sheet);
    // The buyer picks France (the VAT fields come), then clicks Next on an empty form (the status
    // line comes).
    auto* menu = qobject_cast<QComboBox*>(sheet->udiElement(DWPUDIInput, DWPUDICountryTag));
    ASSERT_NE(menu, nullptr);
    menu->setCurrentIndex(menu->findData(QStringLiteral("FR")));
    Q_EMIT menu->activated(menu->currentIndex());
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet) && !sheet->isWindowResizing(); }));
    sheet->nextButton()->click();
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::isUDIStatusLineShown(*sheet) && !sheet->isWindowResizing(); }));

    // Each strip shows the window's colour, never what lay there before (black, or the frame's edge).
    ASSERT_GE(uncovered.strips().size(), 2); // the window grew in steps
    const QColor window = sheet->palette().color(QPalette::Window);
    for (qsizetype i = 0; i < uncovered.strips().size(); ++i)
        EXPECT_EQ(strayPixels(uncovered.strips()[i], window), 0) << "step " << i << " of " << uncovered.strips().size();
}

// Watches a window's growing edge the way the screen shows it, from a connection of its own, as
// often as the server lets it. Each grab holds the server still for a moment and reads where the
// window and its window manager's frame are and what a band of rows below the window's edge shows,
// and counts the window's rows there that are unpainted: black where the window has its colour,
// its controls or its frame.
class GrowingEdgeWatch
{
public:
    struct Grab
    {
        int height = 0;          // the window's height as the server had it
        int unpaintedRows = 0;   // rows of the window (or its frame) in the band that are black
        int firstUnpainted = -1; // the first of them, from the window's top
    };

    // The band begins `above` rows above the window's bottom edge and is `rows` high.
    GrowingEdgeWatch(QWidget* window, int above, int rows)
        : m_window(xcb_window_t(window->winId())), m_connection(xcb_connect(nullptr, nullptr))
    {
        const QRect client = window->geometry();
        m_band = QRect(client.x(), client.y() + client.height() - above, client.width(), rows)
                     .intersected(window->screen()->geometry());
        if (connected())
            m_thread = std::thread([this] { watch(); });
    }
    ~GrowingEdgeWatch()
    {
        stop();
        xcb_disconnect(m_connection);
    }
    GrowingEdgeWatch(const GrowingEdgeWatch&) = delete;
    GrowingEdgeWatch& operator=(const GrowingEdgeWatch&) = delete;

    // Stops watching; what was seen can be read then.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool connected() const { return m_connection && !xcb_connection_has_error(m_connection); }
    // How many heights strictly between `low` and `high` the watch has seen so far (while it runs).
    std::size_t heightsSeenBetween(int low, int high) const
    {
        const std::lock_guard lock(m_heightsMutex);
        return std::size_t(std::distance(m_heights.upper_bound(low), m_heights.lower_bound(high)));
    }
    const std::vector<Grab>& grabs() const { return m_grabs; }
    qint64 grabsPerSecond() const { return qint64(m_grabs.size()) * 1000 / std::max<qint64>(1, m_milliseconds); }

private:
    void watch()
    {
        xcb_connection_t* connection = m_connection;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const xcb_window_t frame = topLevelAncestor(connection, root);
        QElapsedTimer timer;
        timer.start();
        while (!m_stop) {
            xcb_grab_server(connection);
            auto* origin = xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, m_window, root, 0, 0), nullptr);
            auto* client = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, m_window), nullptr);
            auto* outer = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr);
            auto* image = xcb_get_image_reply(connection,
                                              xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                                            int16_t(m_band.x()), int16_t(m_band.y()),
                                                            uint16_t(m_band.width()), uint16_t(m_band.height()), ~0u),
                                              nullptr);
            xcb_ungrab_server(connection);
            xcb_flush(connection);
            if (origin && client && outer && image &&
                xcb_get_image_data_length(image) >= m_band.width() * m_band.height() * 4) {
                m_grabs.push_back(read(origin->dst_y, client->height,
                                       outer->y + outer->height + 2 * outer->border_width,
                                       reinterpret_cast<const uint32_t*>(xcb_get_image_data(image))));
                const std::lock_guard lock(m_heightsMutex);
                m_heights.insert(client->height);
            }
            std::free(origin);
            std::free(client);
            std::free(outer);
            std::free(image);
        }
        m_milliseconds = timer.elapsed();
    }

    // The window manager's frame: the window's ancestor that is a child of the root.
    xcb_window_t topLevelAncestor(xcb_connection_t* connection, xcb_window_t root) const
    {
        xcb_window_t window = m_window;
        for (;;) {
            auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
            const xcb_window_t parent = tree ? tree->parent : root;
            std::free(tree);
            if (parent == root)
                return window;
            window = parent;
        }
    }

    // The window's rows are those of its frame down to the frame's bottom edge (the frame clips a
    // window that the manager has grown before the frame).
    Grab read(int top, int height, int frameBottom, const uint32_t* pixels) const
    {
        Grab grab{.height = height};
        for (int y = 0; y < m_band.height(); ++y) {
            const int row = m_band.y() + y;
            if (row < top || row >= frameBottom)
                continue;
            int black = 0;
            for (int x = 0; x < m_band.width(); ++x)
                black += (pixels[y * m_band.width() + x] & 0xffffffu) == 0 ? 1 : 0;
            if (black > m_band.width() / 2) {
                grab.firstUnpainted = grab.unpaintedRows == 0 ? row - top : grab.firstUnpainted;
                ++grab.unpaintedRows;
            }
        }
        return grab;
    }

    const xcb_window_t m_window;
    // Used by the watching thread alone while it runs.
    xcb_connection_t* const m_connection;
    QRect m_band;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Written by the watching thread, read once it has ended.
    std::vector<Grab> m_grabs;
    mutable std::mutex m_heightsMutex;
    std::set<int> m_heights; // every height seen, read while the watch runs
    qint64 m_milliseconds = 0;
};

// The buyer changes the country and clicks Next while the window is watched as often as
// the server lets it: the VAT fields come (the form grows), the status line comes (it grows again), the VAT
// fields go and come once more. No grab shows an unpainted row of the window or its frame. The band
// holds the whole window and the rows below it: a frame composed for another height than the
// server's shows black rows at the window's top as well as at its bottom.
TEST_F(PaySheetSteps, TheGrowingEdgeShowsOnlyPaintedRows)
{
    DWPPaySheetController* sheet = openSheet();
    sheet->transaction()->setUserCountry(QStringLiteral("US"));
    settle();
    next();
    auto* menu = qobject_cast<QComboBox*>(sheet->udiElement(DWPUDIInput, DWPUDICountryTag));
    ASSERT_NE(menu, nullptr);
    const auto choose = [&](const char* country) {
        menu->setCurrentIndex(menu->findData(QString::fromLatin1(country)));
        Q_EMIT menu->activated(menu->currentIndex());
    };
    const int before = sheet->height();

    GrowingEdgeWatch watch(sheet, sheet->height(), sheet->height() + 120);
    ASSERT_TRUE(watch.connected());
    choose("FR");
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet) && !sheet->isWindowResizing(); }));
    QTest::mouseClick(sheet->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::isUDIStatusLineShown(*sheet) && !sheet->isWindowResizing(); }));
    const int grown = sheet->height();
    // The VAT fields go and come until the watch has seen the window between its sizes often enough:
    // a busy machine paints fewer frames of each change, so it takes more changes, never more time.
    int changes = 0;
    do {
        choose("US");
        ASSERT_TRUE(waitUntil([&] { return !sheet->isWindowResizing() && sheet->height() < grown; }));
        choose("FR");
        ASSERT_TRUE(waitUntil([&] { return !sheet->isWindowResizing() && sheet->height() == grown; }));
    } while (watch.heightsSeenBetween(before, grown) < 4 && ++changes < 50);
    watch.stop();

    // The watch saw the window between its sizes, not only before and after.
    std::set<int> between;
    int unpainted = 0;
    QStringList seen;
    for (const auto& grab : watch.grabs()) {
        if (grab.height > before && grab.height < grown)
            between.insert(grab.height);
        if (grab.unpaintedRows > 0 && ++unpainted <= 5)
            seen << QStringLiteral("%1 rows from row %2 of %3")
                        .arg(grab.unpaintedRows)
                        .arg(grab.firstUnpainted)
                        .arg(grab.height);
    }
    EXPECT_GE(between.size(), 4u);
    EXPECT_EQ(unpainted, 0) << "of " << watch.grabs().size() << " grabs (" << watch.grabsPerSecond()
                            << " a second): " << seen.join(QStringLiteral("; ")).toStdString();
}

TEST_F(PaySheetSteps, TheCardPopupHoldsThePaymentPage)
{
    dw::UserDefaults::standard().setObject(m_gateway.url(), QString::fromLatin1(DWPCardPopupBaseURLKey));
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm();
    next();
    next();
    ASSERT_TRUE(waitUntil([&] { return m_names.contains(QStringLiteral("_DWPUserDidCompleteTransaction")); }))
        << sheetState();
    DWPPaySheetControllerForTesting::paymentPageLoaded(*sheet, QUrl(m_gateway.url(QStringLiteral("/pay"))),
                                                       QStringLiteral("<html><body>card</body></html>"));
    ASSERT_TRUE(DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled());
    // A frame of the page's own loading carries nothing to the gateway.
    DWPPaySheetControllerForTesting::paymentPageNavigation(*sheet, QUrl(m_gateway.url(QStringLiteral("/elsewhere"))),
                                                           false);
    EXPECT_TRUE(DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled());
    DWPPaySheetControllerForTesting::paymentPageNavigation(
        *sheet, QUrl(m_gateway.url(QStringLiteral("/epi_popup2.php?session=4"))));
    EXPECT_FALSE(DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled());
}

// What of the sheet's controls now shown is cut: each control narrower or lower than its text needs,
// by name (empty: none).
QStringList cutControls(QWidget* sheet)
{
    QStringList cut;
    for (QWidget* widget : sheet->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        QSize needs;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            needs = label->minimumSizeHint(); // a label that wraps needs its longest word's width
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty()) {
            needs = button->sizeHint();
            text = button->text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            needs = QSize(0, edit->minimumSizeHint().height());
            text = edit->accessibleName();
        } else if (auto* menu = qobject_cast<QComboBox*>(widget)) {
            needs = QSize(0, menu->minimumSizeHint().height());
            text = menu->currentText();
        } else {
            continue;
        }
        if (widget->width() < needs.width() || widget->height() < needs.height())
            cut.append(QStringLiteral("%1 \"%2\" %3x%4 needs %5x%6")
                           .arg(QString::fromLatin1(widget->metaObject()->className()), text)
                           .arg(widget->width())
                           .arg(widget->height())
                           .arg(needs.width())
                           .arg(needs.height()));
    }
    return cut;
}

// At a large desktop font every control of every step shows its text whole: the buttons, the
// form's captions, check boxes and fields, the VAT fields with what they say, the status line.
TEST_F(PaySheetSteps, AtALargeDesktopFontEveryControlShowsItsTextWhole)
{
    m_dnsResponder = [](const QByteArray& query) { return dw::test::mxReply(query, {{10, "mx.example.com"}}); };
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(14);
    QApplication::setFont(large);
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(before); });

    DWPPaySheetController* sheet = openSheet();
    waitForStep();
    EXPECT_EQ(cutControls(sheet).join(QStringLiteral("; ")).toStdString(), "") << "the store page";
    next();
    fillForm();
    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet) && !sheet->isWindowResizing(); }));
    settle();
    sheet->viewAtStep(1)->findChild<QCheckBox*>(QStringLiteral("usesVatId"))->setChecked(true);
    sheet->transaction()->setUserVatId(QStringLiteral("DE123456789"));
    settle();
    next(); // the ID is not for France: the form stays and says so
    ASSERT_EQ(sheet->step(), 1);
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::isUDIStatusLineShown(*sheet) && !sheet->isWindowResizing(); }));
    EXPECT_EQ(cutControls(sheet).join(QStringLiteral("; ")).toStdString(), "") << "the form";
    sheet->viewAtStep(1)->findChild<QCheckBox*>(QStringLiteral("usesVatId"))->setChecked(false);
    settle();
    next();
    if (sheet->step() == 1)
        next(); // a warning stops once
    ASSERT_EQ(sheet->step(), 2);
    ASSERT_TRUE(waitUntil([&] { return m_names.contains(QStringLiteral("_DWPUserDidCompleteTransaction")); }))
        << sheetState();
    waitForStep();
    EXPECT_EQ(cutControls(sheet).join(QStringLiteral("; ")).toStdString(), "") << "the payment page";
}

} // namespace
