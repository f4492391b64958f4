/*
 * Drives a preview web view from the main thread, and every wait goes through waitUntil, which
 * spins a local event loop with a 2 ms poll and a deadline so that the web engine keeps working
 * while a test waits. Script answers come back through runScript's callback, and evaluate turns
 * that into a blocking call that also gives up when the view's load generation changes. Clicks and
 * keys go to the view's focus proxy when it has one. Where to click, typing and keys first wait
 * until the page reports itself drawn, because a document reached before that drops the input.
 */
#include "tests/support/preview/PreviewPageDriver.h"

#include "description/widgets/QMPreviewWebView.h"
#include "platform/text/CharacterSet.h"
#include "tests/support/DocumentDrawn.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace dw::test {

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    // A condition that already holds returns at once, without starting either timer or entering
    // the loop.
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QTimer deadline;
    bool met = false;
    // Each 2 ms tick checks the condition and leaves the loop once it holds, while the single-shot
    // deadline leaves it after `milliseconds` whether or not the condition was met.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            met = true;
            loop.quit();
        }
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(2);
    deadline.setSingleShot(true);
    deadline.start(milliseconds);
    loop.exec();
    // The condition is checked once more after the deadline, so one that became true during the
    // last turn of the loop still counts as met.
    return met || condition();
}

void PreviewPageDriver::show(QMPreviewWebView* view, const QSize& size)
{
    view->resize(size);
    view->show();
    view->activateWindow();
    view->setFocus();
    // Input reaches the page only once the widget that renders it is on the screen.
    (void)QTest::qWaitForWindowExposed(view, 10000);
}

QVariant PreviewPageDriver::evaluate(const QString& expression, int milliseconds) const
{
    bool done = false;
    QVariant result;
    // The expression is wrapped in a function that is called at once, so its value comes back as
    // the callback's argument, and `done` is set only when the page answers.
    m_view->runScript(QStringLiteral("(function(){ return (%1); })()").arg(expression), [&](const QVariant& value) {
        result = value;
        done = true;
    });
    // A page that another replaces meanwhile never answers.
    const int generation = m_view->loadGeneration();
    (void)waitUntil([&] { return done || m_view->loadGeneration() != generation; }, milliseconds);
    // With no answer in time, or a page replaced meanwhile, `result` stays an invalid QVariant,
    // which reads as false through toBool and as an empty map through toMap.
    return result;
}

bool PreviewPageDriver::waitFor(const QString& expression, int milliseconds) const
{
    // Each poll runs a full evaluate with its own timeout, and the `!!` turns any script value
    // into a boolean. An invalid answer converts to false, so polling goes on until the outer
    // deadline.
    return waitUntil([&] { return evaluate(QStringLiteral("!!(%1)").arg(expression), milliseconds).toBool(); },
                     milliseconds);
}

bool PreviewPageDriver::waitForConnection(int milliseconds) const
{
    // The widget must first report the page connected, and then the page's own script object must
    // say so. Each of the two waits may take up to `milliseconds`, so the whole call may take up
    // to twice that.
    if (!waitUntil([this] { return m_view->isPageConnected(); }, milliseconds))
        return false;
    return waitFor(QStringLiteral("window.qmPreview && window.qmPreview.connected"), milliseconds);
}

bool PreviewPageDriver::waitUntilDrawn() const
{
    return waitFor(QLatin1String(kDocumentDrawnScript));
}

QPoint PreviewPageDriver::centreOf(const QString& selector) const
{
    (void)waitUntilDrawn();
    // The selector is tried as a CSS selector and then as an element id, both passed through
    // scriptLiteral, and the element is scrolled to the middle of the viewport before it is
    // measured. x lies at most 40 px inside the left edge: for an element 300 px wide with its
    // left edge at 10, x is 10 + 40 = 50, not 160.
    const QVariantMap box =
        evaluate(QStringLiteral("(function(){ var e = document.querySelector(%1) || document.getElementById(%2);"
                                " if (!e) return null; e.scrollIntoView({block: 'center'});"
                                " var r = e.getBoundingClientRect();"
                                " return {x: r.left + Math.min(r.width / 2, 40), y: r.top + r.height / 2}; })()")
                     .arg(QMPreviewWebView::scriptLiteral(selector), QMPreviewWebView::scriptLiteral(selector)))
            .toMap();
    // When no element is found the script returns null, which gives an empty map and so the point
    // (0, 0). Fractions are cut toward zero.
    return QPoint(int(box.value(QStringLiteral("x")).toDouble()), int(box.value(QStringLiteral("y")).toDouble()));
}

void PreviewPageDriver::clickAt(const QPoint& point) const
{
    // The pointer is moved to the point before the button is pressed and released there.
    QWidget* target = m_view->focusProxy() ? m_view->focusProxy() : m_view;
    QTest::mouseMove(target, point);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, point);
}

void PreviewPageDriver::click(const QString& selector) const
{
    clickAt(centreOf(selector));
}

void PreviewPageDriver::type(const QString& text) const
{
    (void)waitUntilDrawn();
    QWidget* target = m_view->focusProxy() ? m_view->focusProxy() : m_view;
    // A character that no key of a Latin keyboard types comes as a layout or an input method gives
    // it: a key event with the whole character as its text.
    dw::forEachCodePoint(text, [target](char32_t c, QStringView character) {
        // Code points below 0x80 go as ordinary key clicks. Any other, such as 'ü' (U+00FC), goes
        // as a single Key_unknown event whose text is the whole character.
        if (c < 0x80)
            QTest::keyClick(target, char(c));
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, character.toString(), Qt::NoModifier);
    });
}

void PreviewPageDriver::key(Qt::Key key, Qt::KeyboardModifiers modifiers) const
{
    (void)waitUntilDrawn();
    QWidget* target = m_view->focusProxy() ? m_view->focusProxy() : m_view;
    QTest::keyClick(target, key, modifiers);
}

void PreviewPageDriver::placeCaretAtEnd(const QString& selector) const
{
    // The element is not checked for here. The range spans the element's contents, and collapsing
    // it to its end puts the caret after the last character.
    evaluate(QStringLiteral("(function(){ var e = document.querySelector(%1) || document.getElementById(%2);"
                            " e.focus(); var r = document.createRange(); r.selectNodeContents(e); r.collapse(false);"
                            " var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); return true; })()")
                 .arg(QMPreviewWebView::scriptLiteral(selector), QMPreviewWebView::scriptLiteral(selector)));
}

} // namespace dw::test
