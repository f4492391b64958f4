// The pay sheet's window: each step's own size, the animated change of step, the total boxes and
// the form growing as its VAT fields and status line appear.
#include "PaySheetFixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

using dw::test::evaluate;
using dw::test::waitUntil;

class PaySheetSteps : public dw::test::PaySheetTest
{
protected:
    int placeholderHeight() const { return m_sheet->placeholderView()->height(); }
};

TEST_F(PaySheetSteps, AStepChangeIsOneStepWithAStillImageOfTheStorePage)
{
    DWPPaySheetController* sheet = openSheet();
    sheet->nextAction();
    sheet->nextAction(); // a second click while the step changes goes nowhere
    EXPECT_TRUE(sheet->isChangingStep());
    EXPECT_TRUE(sheet->isStillImageShown());
    waitForStep();
    EXPECT_EQ(sheet->step(), 1);
    EXPECT_EQ(sheet->placeholderView()->size(), sheet->viewAtStep(1)->size());

    previous();
    EXPECT_EQ(sheet->step(), 0);
    EXPECT_FALSE(sheet->isStillImageShown());
    QSignalSpy ready(sheet, &DWPPaySheetController::storePageReady);
    ASSERT_TRUE(ready.wait(30000)); // the store page is built anew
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
    EXPECT_TRUE(sheet->totalBoxText(1).isEmpty()); // the store page has its own totals
    next();
    fillForm();
    DWPTransaction* transaction = sheet->transaction();
    auto total = [transaction] { return QString(QStringLiteral("Total: ") + transaction->finalPriceStringValue()); };
    const QString dollars = total();
    EXPECT_TRUE(dollars.startsWith(QStringLiteral("Total: $ "))) << dollars.toStdString();
    EXPECT_EQ(sheet->totalBoxText(1), dollars);
    transaction->setUserCountry(QStringLiteral("FR"));
    EXPECT_TRUE(total().startsWith(QStringLiteral("Total: € "))) << total().toStdString();
    EXPECT_EQ(sheet->totalBoxText(1), total());
    transaction->setUserCountry(QStringLiteral("US"));
    settle();
    waitForStep();

    next(); // the address is only plausible: a warning stops once
    next();
    ASSERT_EQ(sheet->step(), 2);
    EXPECT_TRUE(sheet->totalBoxText(1).isEmpty());
    EXPECT_EQ(sheet->totalBoxText(2), dollars);
    ASSERT_TRUE(waitUntil([&] { return m_names.contains(QStringLiteral("_DWPUserDidCompleteTransaction")); }));
    // The page with the return link is short: the window follows it.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isWindowResizing() && placeholderHeight() < 300; }))
        << placeholderHeight();
    evaluate(sheet->paymentWebView(), QStringLiteral("document.getElementById('payLink').click(); 0"));
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == 3 && !sheet->isChangingStep(); }));
    EXPECT_EQ(sheet->totalBoxText(2), dollars);
}

TEST_F(PaySheetSteps, TheFormGrowsForTheVatFieldsAndTheStatusLine)
{
    DWPPaySheetController* sheet = openSheet();
    sheet->transaction()->setUserCountry(QStringLiteral("US"));
    settle();
    next();
    ASSERT_FALSE(sheet->areVATFieldsShown());
    const int plain = placeholderHeight();

    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    ASSERT_TRUE(waitUntil([&] { return sheet->areVATFieldsShown() && !sheet->isWindowResizing(); }));
    EXPECT_EQ(placeholderHeight(), plain + 33);

    EXPECT_EQ(sheet->showUDIStatusIndicators(true), DWPUDIError);
    ASSERT_TRUE(waitUntil([&] { return sheet->isUDIStatusLineShown() && !sheet->isWindowResizing(); }));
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
        return !sheet->isUDIStatusLineShown() && !sheet->areVATFieldsShown() && !sheet->isWindowResizing() &&
               placeholderHeight() == plain;
    })) << placeholderHeight()
        << " " << plain;
}

// Waits, without letting the window paint, until the X server has given the window `height`
// (the window manager sets it on the window's request); false after two seconds.
bool serverHasHeight(QWidget* window, int height)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000) {
        xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(
            x11->connection(), xcb_get_geometry(x11->connection(), xcb_drawable_t(window->winId())), nullptr);
        const bool done = reply && reply->height == height;
        std::free(reply);
        if (done)
            return true;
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
    ASSERT_TRUE(waitUntil([&] { return sheet->areVATFieldsShown() && !sheet->isWindowResizing(); }));
    sheet->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->isUDIStatusLineShown() && !sheet->isWindowResizing(); }));

    // Each strip shows the window's colour, never what lay there before (black, or the frame's edge).
    ASSERT_GE(uncovered.strips().size(), 2); // the window grew in steps
    const QColor window = sheet->palette().color(QPalette::Window);
    for (qsizetype i = 0; i < uncovered.strips().size(); ++i)
        EXPECT_EQ(strayPixels(uncovered.strips()[i], window), 0) << "step " << i << " of " << uncovered.strips().size();
}

TEST_F(PaySheetSteps, TheCardPopupHoldsThePaymentPage)
{
    dw::UserDefaults::standard().setObject(m_gateway.url(), QString::fromLatin1(DWPCardPopupBaseURLKey));
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm();
    next();
    next();
    ASSERT_TRUE(waitUntil([&] { return m_names.contains(QStringLiteral("_DWPUserDidCompleteTransaction")); }));
    sheet->paymentPageLoaded(QUrl(m_gateway.url(QStringLiteral("/pay"))),
                             QStringLiteral("<html><body>card</body></html>"));
    ASSERT_TRUE(sheet->previousButton()->isEnabled());
    sheet->paymentPageNavigation(QUrl(m_gateway.url(QStringLiteral("/elsewhere"))));
    EXPECT_TRUE(sheet->previousButton()->isEnabled());
    sheet->paymentPageNavigation(QUrl(m_gateway.url(QStringLiteral("/epi_popup2.php?session=4"))));
    EXPECT_FALSE(sheet->previousButton()->isEnabled());
}

} // namespace
