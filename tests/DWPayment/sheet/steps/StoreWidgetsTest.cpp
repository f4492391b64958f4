// The store's small widgets and functions: link fields, shadow cells, form names, web view fitting.
#include "PaySheetFixture.h"

#include "DWPayment/DWPStoreWidgets.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "DWPayment/DWPUserDefaultsKeys.h"
#include "DWPayment/NSString+DWPExtensions.h"
#include "DWPayment/WebView+DWResizing.h"
#include "platform/widgets/DesktopServicesForTesting.h"

#include "platform/core/BackgroundWork.h"
#include "platform/core/ConsoleLog.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/network/HttpClient.h"
#include "platform/widgets/DesktopServices.h"
#include "tests/support/HeldCall.h"
#include "tests/support/HostileRemotes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <unistd.h>

namespace {

using dw::test::waitUntil;

TEST(StoreWidgets, SmallFunctions)
{
    // Each row gives a delegate selector and the handler name
    // handlerMethodNameFromDelegateSelector must return for it; a null handler stands for no name,
    // compared as an empty QString, as for "a:notShouldBe:" and the colon-less "reload".
    const struct
    {
        const char* selector;
        const char* handler;
    } selectors[] = {{"controlTextDidChange:", "DidChange"},
                     {"controlTextDidEndEditing:", "DidEndEditing"},
                     {"windowWillClose:", "WillClose"},
                     {"linkTextField:didGetMouseDownOnLink:", "didGetMouseDownOnLink"},
                     {"a:notShouldBe:", nullptr},
                     {"reload", nullptr}};
    // Streaming the selector names the failing row in the output, since all six rows run inside
    // this one test.
    for (const auto& row : selectors)
        EXPECT_EQ(dw::handlerMethodNameFromDelegateSelector(QString::fromLatin1(row.selector)),
                  row.handler ? QString::fromLatin1(row.handler) : QString())
            << row.selector;

    // A number and a non-empty string count as values; an empty list and a null string do not, and
    // an invalid QVariant counts as empty.
    EXPECT_TRUE(dw::isNotEmptyValue(3));
    EXPECT_TRUE(dw::isNotEmptyValue(QStringLiteral("x")));
    EXPECT_FALSE(dw::isNotEmptyValue(QVariantList()));
    EXPECT_FALSE(dw::isNotEmptyValue(QString()));
    EXPECT_TRUE(dw::isEmptyValue(QVariant()));

    QWidget root;
    auto* child = new QWidget(&root);
    auto* grandchild = new QWidget(child);
    // The root itself is left out of deepSubviews, and the expected order puts the grandchild
    // before its parent.
    EXPECT_EQ(dw::deepSubviews(&root), (QList<QWidget*>{grandchild, child}));

    DWPLinkTextField field;
    // A format without "%@" and one with two of them are both refused, and after the refusals the
    // field holds no text.
    EXPECT_FALSE(field.setStringValue(QStringLiteral("no link"), QStringLiteral("x"), QStringLiteral("https://a")));
    EXPECT_FALSE(field.setStringValue(QStringLiteral("%@ and %@"), QStringLiteral("x"), QStringLiteral("https://a")));
    EXPECT_TRUE(field.plainText().isEmpty());
}

TEST(StoreWidgets, FormNames)
{
    // The name and newsletter tags are valid while the end tag and the far-off 1000 are not;
    // tagToName gives a null string, not merely an empty one, for the end tag, and stateToName
    // falls back to a fixed error text for the unknown state 7.
    EXPECT_TRUE(DWPPaySheetController::isValidUDITag(DWPUDINameTag));
    EXPECT_TRUE(DWPPaySheetController::isValidUDITag(DWPUDINewsletterTag));
    EXPECT_FALSE(DWPPaySheetController::isValidUDITag(DWPUDIEndTag));
    EXPECT_FALSE(DWPPaySheetController::isValidUDITag(1000));
    EXPECT_EQ(DWPPaySheetController::tagToName(DWPUDIMailTag), QStringLiteral("e-mail"));
    EXPECT_EQ(DWPPaySheetController::tagToName(DWPUDITacTag), QStringLiteral("Terms & Conditions"));
    EXPECT_TRUE(DWPPaySheetController::tagToName(DWPUDIEndTag).isNull());
    EXPECT_EQ(DWPPaySheetController::stateToName(DWPUDIWarning), QStringLiteral("warning"));
    EXPECT_EQ(DWPPaySheetController::stateToName(7), QStringLiteral("__error: undefined state__"));
}

TEST(StoreWidgets, LinkFieldToolTipsAndPressesByRegion)
{
    DWPLinkTextField field;
    field.resize(420, 30);
    // The format's "%@" is replaced by the link text, so the field shows the whole sentence with
    // only "Terms & Conditions" linked; the 420-point width leaves room to probe past the text's
    // right end.
    ASSERT_TRUE(field.setStringValue(QStringLiteral("I accept the %@."), QStringLiteral("Terms & Conditions"),
                                     QStringLiteral("https://example.com/terms")));
    field.setURLToolTip(QStringLiteral("Click to see."));
    field.setTextToolTip(QStringLiteral("The terms of sale."));
    // textRect spans the whole sentence and trackingRect only the linked words, which must lie
    // inside it.
    const QRect text = field.textRect();
    const QRect link = field.trackingRect();
    ASSERT_FALSE(link.isEmpty());
    EXPECT_TRUE(text.contains(link));
    // Every probe uses the link's middle height so it lies on the line of text and only its x
    // decides the region.
    const int y = link.center().y();
    EXPECT_EQ(field.toolTipAt(link.center()), QStringLiteral("Click to see."));
    EXPECT_EQ(field.toolTipAt(QPoint(text.left() + 2, y)), QStringLiteral("The terms of sale."));
    EXPECT_EQ(field.toolTipAt(QPoint(link.right() + 3, y)), QStringLiteral("The terms of sale.")); // the "."
    // Twenty points past the text's right end is outside the text, where no tool tip is given at
    // all.
    EXPECT_TRUE(field.toolTipAt(QPoint(text.right() + 20, y)).isNull());

    // A right-aligned field keeps its text, link included, at its right end.
    field.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // After right alignment the text ends at the contents' right edge; the link keeps its width
    // and shifts by exactly as much as the text did.
    EXPECT_EQ(field.textRect().right(), field.contentsRect().right());
    EXPECT_EQ(field.trackingRect().width(), link.width());
    EXPECT_EQ(field.trackingRect().left() - link.left(), field.textRect().left() - text.left());

    // A press on the link opens it; one beside it only tells the delegate.
    QList<QUrl> opened;
    QList<bool> presses;
    // setDesktopURLOpener returns the opener it replaces, which is put back once the presses are
    // done so the recording opener does not outlive this test.
    const auto previous = dw::setDesktopURLOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // The delegate hears every press together with whether it fell on the link.
    field.setClickDelegate([&presses](DWPLinkTextField*, bool onLink) { presses.append(onLink); });
    QTest::mouseClick(&field, Qt::LeftButton, {}, field.trackingRect().center());
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(field.textRect().left() + 2, y));
    dw::setDesktopURLOpener(previous);
    // Only the press on the link opened the address, while the delegate heard both presses in
    // order: on the link, then beside it.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/terms"))});
    EXPECT_EQ(presses, (QList<bool>{true, false}));
}

TEST(StoreWidgets, ShadowCellDrawsAShadowOnePointBelowItsText)
{
    // The label is drawn with white text onto a transparent 80 by 30 image, so only the pixels it
    // draws become opaque.
    auto render = [](QLabel& label) {
        label.resize(80, 30);
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label.setPalette(palette);
        QImage image(label.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // The lowest row holding white and the lowest holding black (-1: none).
    auto lowestRows = [](const QImage& image) {
        int white = -1;
        int black = -1;
        // Rows are scanned top to bottom and each match overwrites the last, so the rows left are
        // the lowest; pixels with alpha of 200 or less or a middling lightness, such as
        // anti-aliased edges, count as neither colour.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200 && c.lightness() > 230)
                    white = y;
                else if (c.alpha() > 200 && c.lightness() < 25)
                    black = y;
            }
        return std::pair{white, black};
    };
    DWPShadowTextCell cell(QStringLiteral("Total"));
    const auto [white, black] = lowestRows(render(cell));
    ASSERT_GE(white, 0);
    // The shadow's lowest black row lies exactly one row below the text's lowest white row.
    EXPECT_EQ(black, white + 1);
    QLabel plain(QStringLiteral("Total"));
    // A plain QLabel with the same text draws no black at all, so the black comes from the shadow
    // cell alone.
    EXPECT_EQ(lowestRows(render(plain)).second, -1);
    DWPShadowTextCell empty;
    // A cell without text draws neither colour, so both rows stay -1.
    EXPECT_EQ(lowestRows(render(empty)), (std::pair{-1, -1}));
}

TEST(StoreWidgets, WebViewFitting)
{
    // The 400 by 300 rect at (100, 50) is refitted to 500 by 250: x moves from 100 to 50, half of
    // the 100 points of width gained, while y stays at 50 although the height lost 50.
    EXPECT_EQ(recalculateRectToFitSizeFromOriginSize(QRectF(100, 50, 400, 300), QSizeF(500, 250), QSizeF(400, 300)),
              QRectF(50, 50, 500, 250));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Without margins the view fills the 400 by 200 window, so whatever the page overflows the
    // view by is what the window must grow.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QWebEngineView;
    layout->addWidget(view);
    window.resize(400, 200);
    window.show();
    // Each page gets a margin-free body, and the helper waits for loadFinished before anything is
    // measured.
    auto load = [view](const QString& body) {
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->setHtml(QStringLiteral("<html><body style=\"margin:0\">") + body + QStringLiteral("</body></html>"));
        EXPECT_TRUE(loaded.wait(dw::test::kEventGuardMilliseconds));
    };
    // The fitting answers through a callback, so the helper waits until it has been called and
    // returns the frame it was given.
    auto fit = [&](int mode, const QVariantMap& options) {
        QRectF frame;
        bool answered = false;
        DWWebViewResizing::findFrameToFitDocumentForView(view, &window, mode, options, [&](const QRectF& found) {
            frame = found;
            answered = true;
        });
        EXPECT_TRUE(dw::test::waitUntil([&] { return answered; }));
        return frame;
    };

    // A page taller than the view: the width stays, the window grows by the difference.
    load(QStringLiteral("<div style=\"height:500px\"></div>"));
    const QRectF before(window.geometry());
    QRectF frame = fit(DWWebViewKeepWidth, {});
    EXPECT_EQ(frame.width(), before.width());
    EXPECT_EQ(frame.top(), before.top());
    // The 500-pixel page overflows the 200-pixel view by 300, so the frame grows by 300, allowed
    // one point of rounding, with its top where it was.
    EXPECT_NEAR(frame.height(), before.height() + 300, 1);
    EXPECT_EQ(view->size(), QSize(400, 200)); // measured, then put back

    // A maximum caps the height; the page then scrolls in the width it keeps.
    frame = fit(DWWebViewKeepWidth, {{QString::fromLatin1(DWWebViewResizingMaxSizeKey), QSizeF(0, 260)}});
    // With a maximum height of 260 the growth stops at 260 less the current 200, that is 60.
    EXPECT_NEAR(frame.height(), before.height() + 60, 1);
    EXPECT_EQ(frame.width(), before.width());

    // A tiny page is still measured at 23 by 23 points.
    load(QStringLiteral("<div style=\"width:5px;height:5px\"></div>"));
    QSizeF smallest;
    bool answered = false;
    DWWebViewResizing::findSmallestDocumentSizeWithoutScrollbars(view, [&](const QSizeF& size) {
        smallest = size;
        answered = true;
    });
    ASSERT_TRUE(dw::test::waitUntil([&] { return answered; }));
    // The 5 by 5 page is reported as 23 by 23, not at its own size.
    EXPECT_EQ(smallest, QSizeF(23, 23));
    // Asking to keep both width and height is refused with InternalInconsistency instead of being
    // answered.
    EXPECT_THROW(fit(DWWebViewKeepWidth | DWWebViewKeepHeight, {}), dw::InternalInconsistency);
}

} // namespace
