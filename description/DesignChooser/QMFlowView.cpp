/*
 * The widget side of the cover carousel: it places a scroller and a name label under the 3-D scene
 * and turns keys, typed names, the wheel, the scroller and clicks into calls to
 * selectObjectAtIndex. That call either jumps at once or starts m_animation from the committed
 * selection towards the target; animationDidEnd then commits the reached index to the array
 * controller and tells the delegate of the new front object a moment later. The array controller's
 * signals feed back: a new arrangement restarts the textures and resets the scroller, and a
 * selection change moves the scroller and the name. m_updatingScroller keeps the scroller's own
 * signal from turning the row while the view sets the scroller's value.
 */
#include "description/DesignChooser/QMFlowView.h"

#include "DWKit/QMLog.h"
#include "description/DesignChooser/QMBlackScroller.h"
#include "description/DesignChooser/QMDesignTemplate+ImageView.h"
#include "description/DesignChooser/QMFlowTextureLoader.h"
#include "description/DesignChooser/QMFlowViewArrayController.h"
#include "platform/core/UserDefaults.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

namespace {

// The scroller and the name stand at the bottom, inset from the sides.
constexpr int kSideInset = 20;
constexpr int kScrollerBottom = 14;
constexpr int kNameGap = 8;
constexpr int kNameHeight = 17;
// The covers' reflections fade out this far above the scroller; the name lies on their faded end.
constexpr int kSceneGap = 4;
// The delegate hears of a choice or a new front object a moment later, once the click or the turn
// has been drawn.
constexpr int kDelegateDelayMs = 50;

} // namespace

QMFlowView::QMFlowView(const QMPixelFormat& pixelFormat, QWidget* parent)
    : QMAbstractOpenGLView(pixelFormat, parent), m_arrayController(new QMFlowViewArrayController(this)),
      m_animation(new QMFlowViewAnimation(this, this)), m_loader(std::make_unique<QMFlowTextureLoader>())
{
    setObjectName(QStringLiteral("previewFlowView"));
    prepareDrawingInBackground(pixelFormat.format);
    setFocusPolicy(Qt::StrongFocus);
    setTextureSize({256, 256});
    if (dw::UserDefaults::standard().boolForKey(QStringLiteral("logOpenGLFormats")))
        QMLog("%@", formatInfo(pixelFormat.format));
    // The stored repeat delay is divided by 100 to give seconds, so 25 gives 0.25 s; zero or a
    // negative value falls back to one second.
    const double keyRepeat = dw::UserDefaults::standard().doubleForKey(QStringLiteral("InitialKeyRepeat")) / 100.0;
    m_initialKeyRepeat = keyRepeat > 0 ? keyRepeat : 1.0;

    // The width of 200 lasts only until resizeEvent lays the scroller out; kScrollerWidth serves
    // as its height because the scroller lies horizontally.
    m_scroller = new QMBlackScroller(QRect(kSideInset, 0, 200, QMBlackScroller::kScrollerWidth), this);
    connect(m_scroller, &QMBlackScroller::floatValueChanged, this, &QMFlowView::scrollerMoved);
    m_textField = new QLabel(this);
    m_textField->setObjectName(QStringLiteral("flowNameLabel"));
    // A design's name comes from its own files: text to show, never markup to render.
    m_textField->setTextFormat(Qt::PlainText);
    m_textField->setAlignment(Qt::AlignCenter);
    m_textField->setAttribute(Qt::WA_TranslucentBackground);
    QFont font = m_textField->font();
    font.setBold(true);
    font.setPixelSize(13);
    m_textField->setFont(font);
    QPalette palette = m_textField->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_textField->setPalette(palette);

    connect(m_arrayController, &QMFlowViewArrayController::arrangedObjectsChanged, this,
            &QMFlowView::arrangedObjectsChanged);
    connect(m_arrayController, &QMFlowViewArrayController::selectionChanged, this, &QMFlowView::selectionChanged);
    // A new enabled index changes only how the covers are drawn, so a repaint is enough.
    connect(m_arrayController, &QMFlowViewArrayController::enabledIndexChanged, this, qOverload<>(&QWidget::update));
    // Sets up the scroller for the still empty controller: a full-length knob and no line step.
    updateScroller();
}

// The order matters: the context connection goes first, the loader is stopped so no further
// bitmaps arrive, and only then are GL objects freed. Freeing needs the view's context current,
// which exists only once initialisation has set m_glReady.
QMFlowView::~QMFlowView()
{
    // The last context ends in the base class's destructor, when nothing of this view may run.
    disconnect(m_contextConnection);
    // The loader never waits for the main thread, so stopping it here cannot block.
    m_loader->stop();
    if (m_glReady) {
        makeCurrent();
        releaseGLResources();
        doneCurrent();
    }
}

void QMFlowView::resizeEvent(QResizeEvent* event)
{
    QMAbstractOpenGLView::resizeEvent(event);
    // Both the scroller and the name span the width minus both insets; a 600-pixel view gives 560
    // pixels starting at x 20. The width never goes below zero.
    const int w = std::max(0, width() - 2 * kSideInset);
    const int scrollerY = height() - kScrollerBottom - QMBlackScroller::kScrollerWidth;
    m_scroller->setGeometry(kSideInset, scrollerY, w, QMBlackScroller::kScrollerWidth);
    // The name is 17 pixels high and sits 8 pixels above the scroller's top.
    m_textField->setGeometry(kSideInset, scrollerY - kNameGap - kNameHeight, w, kNameHeight);
}

QRect QMFlowView::sceneRect() const
{
    const int strip = kScrollerBottom + QMBlackScroller::kScrollerWidth + kSceneGap;
    // The height is kept at least 1, so a view shorter than the strip still gets a usable viewport
    // and picking bounds.
    return {0, 0, width(), std::max(1, height() - strip)};
}

void QMFlowView::setArrayControllerContent(const QList<ObjectPtr>& content)
{
    // Returns early only if both the cached list and the controller already hold this content; if
    // the controller was changed elsewhere, it is reset.
    if (content == m_arrayControllerContent && m_arrayController->content() == content)
        return;
    m_arrayControllerContent = content;
    m_arrayController->setContent(content);
    // A new content always starts at its first object, without a turn; with an empty content this
    // does nothing.
    selectObjectAtIndex(0, false, false);
    update();
}

void QMFlowView::setNameKeyPath(const QString& keyPath)
{
    m_nameKeyPath = keyPath;
    // An empty key path keeps the previous sort order, but names are then looked up with the empty
    // path.
    if (!keyPath.isEmpty())
        m_arrayController->setSortKeyPath(keyPath);
}

void QMFlowView::setShouldDrawSelectedFrame(bool draws)
{
    m_shouldDrawSelectedFrame = draws;
    update();
}

void QMFlowView::arrangedObjectsChanged()
{
    // Textures follow the arranged order: a new arrangement needs them all again.
    startGeneratingTextures();
    updateScroller();
    update();
}

void QMFlowView::selectionChanged()
{
    const qsizetype index = m_arrayController->selectionIndex();
    // Without a selection the name is looked up for NotFound; the label is cleared when no object
    // comes back.
    if (index != QMFlowViewArrayController::NotFound) {
        setScrollerValueForIndex(index);
        selectObjectAtIndex(index, false, false);
    } else {
        showNameOfObjectAtIndex(index);
    }
    update();
}

qm::flow::VisibleRange QMFlowView::visibleRange()
{
    // Starts from the turn's starting index plus the animated offset, so in the middle of a turn
    // the range covers the covers between both ends.
    return qm::flow::visibleRange(m_animation->fromSelection(), m_animation->currentValue(),
                                  m_arrayController->count());
}

void QMFlowView::selectObjectAtIndex(qsizetype index, bool animate, bool slow)
{
    const qsizetype count = m_arrayController->count();
    // Out-of-range indexes, including any index into an empty content, are ignored.
    if (index < 0 || index >= count)
        return;
    if (!animate) {
        m_animation->stopAnimation();
        m_animation->setCurrentProgress(0);
        setScrollerValueForIndex(index);
        m_animation->setFromSelection(index);
        m_animation->setToSelection(index);
        m_arrayController->setSelectionIndex(index);
        showNameOfObjectAtIndex(m_arrayController->selectionIndex());
        update();
        return;
    }
    // A turn that is still running is first completed to its target, so the new turn starts where
    // the old one was heading rather than from its start.
    if (m_animation->isAnimating()) {
        m_animation->stopAnimation();
        const qsizetype reached = m_animation->toSelection();
        m_animation->setCurrentProgress(0);
        m_arrayController->setSelectionIndex(reached);
    }
    // A slow turn lasts ten times as long as a normal one.
    m_animation->setDuration(slow ? 10.0 : 1.0);
    m_animation->setFromSelection(m_arrayController->selectionIndex());
    m_animation->setToSelection(index);
    m_animation->startAnimation();
    // The name shows the target right away, while the covers are still turning.
    showNameOfObjectAtIndex(index);
}

void QMFlowView::setScrollerValueForIndex(qsizetype index)
{
    const qsizetype count = m_arrayController->count();
    m_updatingScroller = true;
    // Maps the first index to 0 and the last to 1: with 5 objects, index 3 gives 0.75. One object
    // or none gives 0.
    m_scroller->setFloatValue(count > 1 ? double(index) / double(count - 1) : 0.0);
    m_updatingScroller = false;
}

void QMFlowView::showNameOfObjectAtIndex(qsizetype index)
{
    const ObjectPtr object = m_arrayController->objectAtIndex(index);
    const QString name = object ? qm::valueForKeyPath(*object, m_nameKeyPath).toString() : QString();
    if (m_textField->text() != name)
        m_textField->setText(name);
}

void QMFlowView::updateScroller()
{
    const qsizetype count = m_arrayController->count();
    m_updatingScroller = true;
    m_scroller->setFloatValue(0);
    if (count > 1) {
        // With 4 objects the knob covers a quarter of the track, and a line step is 1/3, one
        // cover.
        m_scroller->setKnobProportion(1.0 / double(count));
        m_scroller->setLineScroll(float(1.0 / double(count - 1)));
    } else {
        m_scroller->setKnobProportion(1.0);
        m_scroller->setLineScroll(0);
    }
    // A page is 16 covers; with few objects this is more than the whole range.
    m_scroller->setPageScroll(16 * m_scroller->lineScroll());
    m_updatingScroller = false;
}

void QMFlowView::scrollerMoved(double value)
{
    if (m_updatingScroller)
        return;
    const qsizetype count = m_arrayController->count();
    // The inverse of setScrollerValueForIndex, rounding to the nearest cover: with 5 objects, a
    // value of 0.6 gives floor(2.4 + 0.5) = 2. Values at or below 0 give 0, and an index past the
    // end is rejected by selectObjectAtIndex.
    const qsizetype index = value <= 0 ? 0 : qsizetype(std::floor(double(count - 1) * value + 0.5));
    selectObjectAtIndex(index, true, false);
}

void QMFlowView::keyPressEvent(QKeyEvent* event)
{
    const qsizetype count = m_arrayController->count();
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        const bool back = event->key() == Qt::Key_Left;
        // At either end the arrow key goes to the base class, and so to the parent widgets.
        if (back ? !m_arrayController->canSelectPrevious() : !m_arrayController->canSelectNext()) {
            QMAbstractOpenGLView::keyPressEvent(event);
            return;
        }
        // Steps from the turn's target rather than from the front cover, so presses during a turn
        // add up: if the row is turning from 2 to 3, another Right goes to 4.
        const qsizetype target = std::clamp<qsizetype>(m_animation->toSelection() + (back ? -1 : 1), 0, count - 1);
        selectObjectAtIndex(target, true, false);
        return;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isLetterOrNumber()) {
        QMAbstractOpenGLView::keyPressEvent(event);
        return;
    }
    // Each character restarts the clock and schedules its own timer after the quiet time, for
    // example 250 ms for 0.25 s.
    m_savedKeystrokes += text;
    m_keystrokeClock.start();
    QTimer::singleShot(int(std::lround(m_initialKeyRepeat * 1000)), Qt::PreciseTimer, this,
                       &QMFlowView::invokeKeystrokeInvocation);
}

void QMFlowView::invokeKeystrokeInvocation()
{
    // Only the call scheduled by the last character of a burst acts.
    if (m_keystrokeClock.isValid() && m_keystrokeClock.elapsed() + 1 >= qint64(m_initialKeyRepeat * 1000))
        selectObjectWithSavedKeystrokes();
}

void QMFlowView::selectObjectWithSavedKeystrokes()
{
    const QString typed = m_savedKeystrokes;
    // The typed text is cleared even when no object matches.
    m_savedKeystrokes.clear();
    m_keystrokeClock.invalidate();
    const qsizetype count = m_arrayController->count();
    if (typed.isEmpty() || count == 0)
        return;
    // Defaults to the last object when no name sorts at or after the typed text. With Alpha, Beta
    // and Gamma, typing "c" finds Gamma and typing "z" finds the last object; empty names are
    // skipped.
    qsizetype target = count - 1;
    for (qsizetype i = 0; i < count; ++i) {
        const QString name = qm::valueForKeyPath(*m_arrayController->objectAtIndex(i), m_nameKeyPath).toString();
        if (!name.isEmpty() && name.compare(typed, Qt::CaseInsensitive) >= 0) {
            target = i;
            break;
        }
    }
    selectObjectAtIndex(target, true, false);
}

void QMFlowView::wheelEvent(QWheelEvent* event)
{
    const qsizetype count = m_arrayController->count();
    if (count == 0) {
        event->ignore();
        return;
    }
    // A notch of the wheel turns by one cover; finer wheels add up until they make one.
    m_wheelRemainder += event->angleDelta().y() / 120.0;
    const double steps = std::trunc(m_wheelRemainder);
    // The event is accepted even without a whole step, so the parent does not scroll with the
    // partial movement.
    event->accept();
    if (steps == 0)
        return;
    m_wheelRemainder -= steps;
    // Turning the wheel away from the user (positive y) moves towards lower indexes; the target is
    // kept within the content.
    qsizetype target = m_animation->toSelection() - qsizetype(steps);
    if (target < 0)
        target = 0;
    if (target >= count)
        target = count - 1;
    selectObjectAtIndex(target, true, false);
}

void QMFlowView::mousePressEvent(QMouseEvent* event)
{
    handleClick(event, 1);
}

void QMFlowView::mouseDoubleClickEvent(QMouseEvent* event)
{
    handleClick(event, 2);
}

void QMFlowView::handleClick(QMouseEvent* event, int clickCount)
{
    setFocus(Qt::MouseFocusReason);
    const qsizetype count = m_arrayController->count();
    const qsizetype selected = m_arrayController->selectionIndex();
    // Picking uses the controller's committed selection plus the current animated offset, with the
    // pointer moved into the scene's own coordinates.
    const auto range = qm::flow::visibleRange(selected, m_animation->currentValue(), count);
    const QRectF scene = sceneRect();
    const qsizetype hit =
        qm::flow::calculateSelectedIndexForMousePointInBounds(event->position() - scene.topLeft(), scene.size(), range);
    if (hit == qm::flow::NotFound)
        return;
    if (event->button() == Qt::RightButton) {
        // The menu opens only over the front cover and only while one is set and still alive.
        if (hit == selected && m_selectedObjectMenu)
            m_selectedObjectMenu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (hit != selected && hit >= 0 && hit < count) {
        // Clicking a side cover turns to it; with Shift held the turn is slow.
        selectObjectAtIndex(hit, true, event->modifiers() & Qt::ShiftModifier);
    } else if (hit == selected && clickCount == 2) {
        m_arrayController->setEnabledIndex(hit);
        // The object itself, not its index: the content may change before the delegate hears.
        const ObjectPtr chosen = m_arrayController->objectAtIndex(hit);
        QTimer::singleShot(kDelegateDelayMs, this, [this, chosen] {
            if (m_delegate)
                m_delegate->flowViewSelectionChangedTo(this, chosen);
        });
    }
}

double QMFlowView::animationValueForProgress(QMFlowViewAnimation* animation, double progress)
{
    if (animation != m_animation)
        return progress;
    // An ease-out curve: at half progress with an offset of 3, (1 − 1/64) × 3 ≈ 2.95, so almost
    // all of the turn is done in its first half.
    return (1.0 - std::pow(1.0 - progress, 6)) * double(animation->offset());
}

void QMFlowView::animationCurrentProgressChanged(QMFlowViewAnimation* animation, double)
{
    if (animation == m_animation)
        update();
}

void QMFlowView::animationDidEnd(QMFlowViewAnimation* animation)
{
    if (animation != m_animation)
        return;
    // Commits the turn: the reached index becomes both the selection and the animation's starting
    // point, with progress 0, so the view is at rest there.
    const qsizetype reached = animation->toSelection();
    m_arrayController->setSelectionIndex(reached);
    animation->setFromSelection(reached);
    animation->setCurrentProgress(0);
    const ObjectPtr front = m_arrayController->selectedObject();
    if (!front)
        return;
    QTimer::singleShot(kDelegateDelayMs, this, [this, front] {
        if (m_delegate)
            m_delegate->flowViewFrontObjectChangedTo(this, front);
    });
}

void QMFlowDisplay::setEnabledIndex(qsizetype index)
{
    // Forwards to whichever array controller the display returns.
    arrayController()->setEnabledIndex(index);
}
