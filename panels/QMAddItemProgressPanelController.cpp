/*
 * Builds the upload progress panel's two faces inside the base panel's dialog and switches between
 * them. The envelopes face stacks the animation, the scrolling column of per-envelope views and
 * the progress strip. The error face shows an error envelope and runs a nested event loop until a
 * button is pressed. Envelope and operation updates are routed to the matching envelope view's
 * controller, and the window then grows, animated and kept on screen, to fit the column.
 * m_currentView decides what Escape and close do. m_errorLoop links errorButtonClicked() to the
 * waiting displayErrorPanelForErrors(). Both faces are built in the constructor, before any switch
 * to them.
 */
#include "panels/QMAddItemProgressPanelController.h"

#include "DWKit/widgets/QMContainerView.h"
#include "Operations/QMAddItemOperationEnvelope.h"
#include "ProgressAnimationView/QMProgressAnimationView.h"
#include "ProgressAnimationView/QMProgressItemListModel.h"
#include "model/QMErrorEnvelope.h"
#include "panels/QMAddItemOperationEnvelopeProgressItem.h"
#include "panels/QMAddItemOperationEnvelopeView.h"
#include "panels/QMAddItemOperationEnvelopeViewController.h"
#include "panels/QMError+Bindings.h"
#include "panels/QMError+Help.h"
#include "panels/QMErrorTableModel.h"
#include "platform/core/Localization.h"
#include "platform/widgets/ApplicationImage.h"

#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

QMAddItemProgressPanelController::QMAddItemProgressPanelController(QWidget* parentWindow)
    : QMProgressPanelController(parentWindow)
{
    QDialog* panel = window();
    panel->setObjectName(QStringLiteral("addItemProgressPanel"));
    panel->setWindowTitle(dw::localized("Uploading Auctions"));
    // The base panel's own arrangement gives way to the two faces; its controls move into them.
    delete panel->layout();
    // The new vertical layout becomes the dialog's layout. switchToView() relies on this when it
    // casts window()->layout() to QVBoxLayout, and the zero margins let each face fill the window.
    auto* content = new QVBoxLayout(panel);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    // Both faces must exist before any switchToView(), which walks over both pointers and hides
    // whichever face is not the one shown.
    buildEnvelopesView();
    buildErrorView();

    auto& center = dw::NotificationCenter::defaultCenter();
    // A null sender means status changes of every envelope are heard.
    // handleEnvelopeStatusChanged() keeps only those whose uuid matches a card of this panel. The
    // scoped observation ends the subscription when it is reset or destroyed.
    m_statusObservation = dw::ScopedObservation(
        center, center.addObserver(
                    QLatin1String(kQMAddItemOperationEnvelopeStatusChangedNotification), nullptr,
                    [this](const dw::Notification& notification) { handleEnvelopeStatusChanged(notification); }));
    // The panel's own filter catches Escape and Close on the dialog before QDialog handles them,
    // which is how eventFilter() decides what they do.
    panel->installEventFilter(this);
}

bool QMAddItemProgressPanelController::eventFilter(QObject* watched, QEvent* event)
{
    // The seller's Escape or the window's close button: on the upload face it cancels, on the error
    // face it closes. A close of the program's own (dismissing the panel) is no such request.
    const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    // spontaneous() is true only for a close that comes from the window system. A close() called
    // by the program arrives non-spontaneous and passes through to the base class.
    const bool userClose = event->type() == QEvent::Close && event->spontaneous();
    // An envelope's view grows after it was shown (its table's rows wrap to their width): the
    // panel grows with it, so that the buttons below a question stay in view.
    if (m_containerView && watched == m_containerView->documentView() && event->type() == QEvent::Resize)
        growWindowToShowEnvelopeViews();
    // The column's height changed (the panel grew, or the screen stopped it): each table takes
    // the room there is.
    if (m_containerView && watched == m_containerView->scrollView()->viewport() && event->type() == QEvent::Resize) {
        // Each envelope view refits its table to the new viewport height. Views whose controller
        // is gone are skipped.
        for (QMAddItemOperationEnvelopeView* view : envelopeViews()) {
            if (view->controller())
                view->controller()->fitErrorsTable();
        }
    }
    // Both branches consume the event, even when neither face is current. Ignoring a Close keeps
    // the window open, and returning true keeps QDialog from rejecting on Escape.
    if (watched == window() && (escape || userClose)) {
        event->ignore();
        if (m_currentView == m_errorView)
            errorButtonClicked(AbortButton);
        else if (m_currentView == m_envelopesView)
            doCancel();
        return true;
    }
    // Every other event, including the resize cases above, continues to the base panel's filter.
    return QMProgressPanelController::eventFilter(watched, event);
}

QMAddItemProgressPanelController::~QMAddItemProgressPanelController()
{
    // The subscription is dropped first, so no status notification reaches the controller while it
    // is being torn down.
    m_statusObservation.reset();
    // A nested error loop that is still running is told to quit.
    if (m_errorLoop)
        m_errorLoop->quit();
    // The envelopes may outlive the panel; they must not call it afterwards.
    for (const auto& weak : std::as_const(m_envelopes)) {
        // Envelopes already destroyed fail to lock and are skipped. An envelope now reporting to
        // another panel keeps that panel.
        if (const auto envelope = weak.lock(); envelope && envelope->progressPanelController() == this)
            envelope->setProgressPanelController(nullptr);
    }
    // The animation stops following the item model before both are destroyed with the panel.
    if (m_progressAnimationView)
        m_progressAnimationView->unbindItems();
}

void QMAddItemProgressPanelController::buildEnvelopesView()
{
    QDialog* panel = window();
    auto* view = new QWidget(panel);
    view->setObjectName(QStringLiteral("envelopesView"));
    // The face stays hidden until switchToView() puts it into the window's layout.
    view->hide();
    m_envelopesView = view;

    m_progressArrayController = new QMProgressItemListModel(this);
    // The animation's fixed 625 by 270 size also fixes the window's width and minimum height in
    // switchToEnvelopesView().
    m_progressAnimationView = new QMProgressAnimationView(QSize(625, 270), view);
    // The binding of the nib: the animation follows the items' list.
    m_progressAnimationView->bindItems(m_progressArrayController);

    m_containerView = new QMContainerView(view);
    m_containerView->setObjectName(QStringLiteral("containerView"));
    m_containerView->setBackgroundColor(panel->palette().color(QPalette::Window));
    m_containerView->awakeFromNib();
    // These two filters feed eventFilter(): a document view resize grows the window, and a
    // viewport resize refits every error table.
    m_containerView->documentView()->installEventFilter(this);
    m_containerView->scrollView()->viewport()->installEventFilter(this);

    // The bottom strip: the message with the bar below it, and Cancel All.
    auto* strip = new QWidget(view);
    strip->setObjectName(QStringLiteral("progressStrip"));
    // The strip is exactly the 56 pixels that additionalHeightForPanelShowingError(false) reserves
    // below the animation, so the window's minimum height shows it whole.
    strip->setFixedHeight(int(additionalHeightForPanelShowingError(false)));
    // The base panel's message, information field, bar and image move into the strip, because
    // their original layout was deleted in the constructor.
    messageField()->setParent(strip);
    informationField()->setParent(strip);
    progressBar()->setParent(strip);
    progressBar()->setFixedHeight(14);
    imageView()->setParent(strip);
    imageView()->hide();
    m_cancelAllButton = new QPushButton(dw::localized("Cancel All"), strip);
    m_cancelAllButton->setObjectName(QStringLiteral("cancelAllButton"));
    // Return must never stop listings that are under way: a dialog without a default button makes
    // the first one that may take Return its default when it is shown, and this is the only one
    // while every listing goes well.
    m_cancelAllButton->setAutoDefault(false);
    auto* texts = new QHBoxLayout;
    texts->addWidget(messageField(), 1);
    texts->addWidget(informationField());
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addLayout(texts);
    column->addWidget(progressBar());
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(12, 6, 12, 6);
    stripLayout->setSpacing(12);
    stripLayout->addLayout(column, 1);
    stripLayout->addWidget(m_cancelAllButton, 0, Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_progressAnimationView);
    // Only the column takes stretch, so any height the window gains goes to the envelope views
    // while the animation and strip keep their size.
    layout->addWidget(m_containerView, 1);
    layout->addWidget(strip);

    connect(m_cancelAllButton, &QPushButton::clicked, this, &QMAddItemProgressPanelController::doCancel);
}

void QMAddItemProgressPanelController::buildErrorView()
{
    QDialog* panel = window();
    auto* view = new QWidget(panel);
    view->setObjectName(QStringLiteral("errorView"));
    view->hide();
    m_errorView = view;

    m_errorIcon = new QLabel(view);
    m_errorIcon->setFixedSize(32, 32);
    m_errorIcon->setScaledContents(true);
    m_errorMessageField = new QLabel(view);
    m_errorMessageField->setObjectName(QStringLiteral("errorMessageField"));
    m_errorMessageField->setWordWrap(true);
    // Plain text keeps markup in server-supplied error text from being rendered as rich text.
    m_errorMessageField->setTextFormat(Qt::PlainText);
    QFont bold = m_errorMessageField->font();
    bold.setBold(true);
    m_errorMessageField->setFont(bold);
    m_errorQuestionField = new QLabel(view);
    m_errorQuestionField->setObjectName(QStringLiteral("errorQuestionField"));
    m_errorQuestionField->setWordWrap(true);
    m_errorQuestionField->setTextFormat(Qt::PlainText);

    m_errorsController = new QMErrorTableModel(this);
    m_errorsTable = m_errorsController->makeTableView(view);
    m_errorsTable->setObjectName(QStringLiteral("errorsTable"));
    // The table keeps at least 140 pixels, whatever the rest of the pane needs.
    m_errorsTable->setMinimumHeight(140);

    // Each button is parented to the error face and named for lookup; its title goes through
    // localization.
    const auto button = [view](const char* title, const char* name) {
        auto* made = new QPushButton(dw::localized(title), view);
        made->setObjectName(QLatin1String(name));
        return made;
    };
    m_moreInfoButton = button("More Info", "moreInfoButton");
    m_ignoreButton = button("Ignore Warning", "ignoreButton");
    m_helpButton = button("Help", "helpButton");
    m_skipButton = button("Skip", "skipButton");
    m_abortButton = button("Cancel", "abortButton");
    // Named "Cancel" beside Continue: it takes Return only when it is made the default ("Close").
    m_abortButton->setAutoDefault(false);
    m_continueButton = button("Continue", "continueButton");

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_errorMessageField);
    texts->addWidget(m_errorQuestionField);
    auto* top = new QHBoxLayout;
    top->addWidget(m_errorIcon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_moreInfoButton);
    buttons->addWidget(m_ignoreButton);
    buttons->addWidget(m_helpButton);
    // The stretch pushes Skip, Cancel and Continue to the right edge, away from the record actions
    // on the left.
    buttons->addStretch();
    buttons->addWidget(m_skipButton);
    buttons->addWidget(m_abortButton);
    buttons->addWidget(m_continueButton);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(top);
    layout->addWidget(m_errorsTable, 1);
    layout->addLayout(buttons);

    // Each answer button only records its tag and quits the nested loop;
    // displayErrorPanelForErrors() returns that tag.
    connect(m_continueButton, &QPushButton::clicked, this, [this] { errorButtonClicked(ContinueButton); });
    connect(m_skipButton, &QPushButton::clicked, this, [this] { errorButtonClicked(SkipButton); });
    connect(m_abortButton, &QPushButton::clicked, this, [this] { errorButtonClicked(AbortButton); });
    connect(m_moreInfoButton, &QPushButton::clicked, this, &QMAddItemProgressPanelController::moreInfoButtonClicked);
    connect(m_ignoreButton, &QPushButton::clicked, this, &QMAddItemProgressPanelController::doIgnore);
    connect(m_helpButton, &QPushButton::clicked, this, &QMAddItemProgressPanelController::showErrorHelpAction);
    // Changing the selected record re-enables More Info, Ignore Warning and Help for the new
    // selection.
    connect(m_errorsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QMAddItemProgressPanelController::updateErrorActionButtons);
}

std::unique_ptr<QMAddItemProgressPanelController>
QMAddItemProgressPanelController::progressSheetForParentWindow(QWidget* parentWindow, const QString& message,
                                                               const QString& actionName)
{
    std::unique_ptr<QMAddItemProgressPanelController> panel(new QMAddItemProgressPanelController(parentWindow));
    panel->setIsSheet(true);
    // The face is switched first, so the window has its fixed width and height before the sheet is
    // begun.
    panel->switchToEnvelopesView();
    panel->setMessageFieldText(message);
    panel->progressAnimationView()->setRightOperationText(actionName);
    panel->setInformationFieldText(QString());
    panel->setCanCancel(true);
    panel->beginAsSheet();
    return panel;
}

std::unique_ptr<QMAddItemProgressPanelController>
QMAddItemProgressPanelController::progressPanelWithTitle(const QString& title, const QString& message,
                                                         const QString& actionName)
{
    // With no parent window, the panel is a standalone window in its own modal session rather than
    // a sheet.
    std::unique_ptr<QMAddItemProgressPanelController> panel(new QMAddItemProgressPanelController(nullptr));
    panel->switchToEnvelopesView();
    panel->setMessageFieldText(message);
    panel->progressAnimationView()->setRightOperationText(actionName);
    panel->setInformationFieldText(QString());
    panel->setCanCancel(true);
    panel->window()->setWindowTitle(title);
    panel->beginModalPanel();
    return panel;
}

void QMAddItemProgressPanelController::displayPanelForError(const std::shared_ptr<QMErrorEnvelope>& errorEnvelope,
                                                            QWidget* window, const QString& outcome)
{
    // The panel lives only for this call. displayErrorPanelForErrors() blocks in its nested loop,
    // the pressed tag is discarded, and the panel is dismissed and then destroyed when the
    // unique_ptr goes out of scope.
    std::unique_ptr<QMAddItemProgressPanelController> panel(new QMAddItemProgressPanelController(window));
    panel->setIsSheet(true);
    panel->setCanCancel(true);
    panel->switchToErrorView();
    panel->window()->setWindowTitle(dw::localized("eBay Errors"));
    // The window is sized to at least 600 by 360 before it is shown. Without a Continue button the
    // abort button reads "Close".
    panel->window()->resize(panel->window()->sizeHint().expandedTo(QSize(600, 360)));
    panel->beginAsSheet();
    panel->displayErrorPanelForErrors(errorEnvelope, false, outcome);
    panel->dismissSheet();
}

void QMAddItemProgressPanelController::switchToView(QWidget* view)
{
    // This cast is valid only because the constructor installed a QVBoxLayout as the dialog's
    // layout.
    auto* layout = static_cast<QVBoxLayout*>(window()->layout());
    for (QWidget* face : {m_envelopesView, m_errorView}) {
        if (face != view) {
            layout->removeWidget(face);
            face->hide();
        }
    }
    // The shown face is added only if it is not already in the layout, so switching to the current
    // face twice does not insert it twice.
    if (layout->indexOf(view) < 0)
        layout->addWidget(view);
    view->show();
    m_currentView = view;
}

void QMAddItemProgressPanelController::setWindowHeightKeepingTop(int height)
{
    // A running growth animation is stopped first; otherwise its next step would overwrite this
    // height.
    if (m_growth)
        m_growth->stop();
    // Qt keeps a window's top-left corner when it is resized: the top edge stays.
    window()->resize(window()->width(), height);
}

void QMAddItemProgressPanelController::growWindowWithinScreen(int height)
{
    // A hidden window has nothing to animate, so it takes the height at once and keeps its top
    // edge.
    if (!window()->isVisible()) {
        setWindowHeightKeepingTop(height);
        return;
    }
    // The animation is created once, parented to the window, and reused for every later growth.
    if (!m_growth) {
        m_growth = new QVariantAnimation(window());
        m_growth->setDuration(250);
        m_growth->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(m_growth, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& value) { setWindowHeightWithinScreen(value.toInt(), m_growthTop); });
    }
    m_growth->stop();
    // The frame's top is recorded once per growth, so every step moves up from the same starting
    // point instead of drifting.
    m_growthTop = window()->frameGeometry().top();
    // Restarting from the current height lets a new target take over smoothly from a growth
    // already under way.
    m_growth->setStartValue(window()->height());
    m_growth->setEndValue(height);
    m_growth->start();
}

void QMAddItemProgressPanelController::setWindowHeightWithinScreen(int height, int top)
{
    QWidget* panel = window();
    panel->resize(panel->width(), height);
    // A sheet centred on a window low on the screen would grow past the screen's bottom and take
    // its question's buttons and the Cancel All row out of reach: the frame moves up instead.
    const QScreen* screen = panel->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame height adds the decorations to the client height; for example, a client height of
    // 800 with 30 pixels of decorations gives 830.
    const int frameHeight = height + panel->frameGeometry().height() - panel->geometry().height();
    // With an available area from 0 to 1079 and a start top of 400: min(400, 1080 − 830 = 250)
    // gives 250, so the frame moves up to 250. A frame taller than the area gets a negative bound,
    // which max() clamps to the area's top.
    const int wantedTop = std::max(available.top(), std::min(top, available.bottom() + 1 - frameHeight));
    if (wantedTop != panel->frameGeometry().top())
        panel->move(panel->frameGeometry().left(), wantedTop);
}

int QMAddItemProgressPanelController::windowTargetHeight() const
{
    // A growth in progress counts as reached, so callers never ask again for a height the window
    // is already heading to.
    if (m_growth && m_growth->state() == QAbstractAnimation::Running)
        return m_growth->endValue().toInt();
    return window()->height();
}

void QMAddItemProgressPanelController::switchToEnvelopesView()
{
    switchToView(m_envelopesView);
    window()->setFixedWidth(m_progressAnimationView->width());
    // With the fixed 625 by 270 animation, the window is 625 wide with a 326-pixel minimum (270
    // plus 56), and that is also its starting height.
    window()->setMinimumHeight(m_progressAnimationView->height() + int(additionalHeightForPanelShowingError(false)));
    setWindowHeightKeepingTop(m_progressAnimationView->height() + int(additionalHeightForPanelShowingError(false)));
}

void QMAddItemProgressPanelController::switchToErrorView()
{
    switchToView(m_errorView);
}

void QMAddItemProgressPanelController::addViewForEnvelope(const std::shared_ptr<QMAddItemOperationEnvelope>& envelope)
{
    // A null envelope gets neither a view nor a card.
    if (!envelope)
        return;
    auto* controller = QMAddItemOperationEnvelopeViewController::controllerForEnvelope(envelope);
    m_containerView->addManagedViews({controller->containerView()});
    m_envelopes.append(envelope);
    envelope->setProgressPanelController(this);

    const auto item = QMAddItemOperationEnvelopeProgressItem::itemWithEnvelope(*envelope);
    m_progressItems.append(item);
    m_progressArrayController->appendItem(item);
    // The status is set last. Any notification it causes then finds the card already in
    // m_progressItems, and the envelope already points back to this panel.
    envelope->setStatus(QMAddItemOperationEnvelope::Created);
}

QList<QMAddItemOperationEnvelopeView*> QMAddItemProgressPanelController::envelopeViews() const
{
    QList<QMAddItemOperationEnvelopeView*> views;
    // Only the managed views that are envelope views are returned, in stack order.
    for (QWidget* view : m_containerView->managedViews()) {
        if (auto* envelopeView = qobject_cast<QMAddItemOperationEnvelopeView*>(view))
            views.append(envelopeView);
    }
    return views;
}

void QMAddItemProgressPanelController::updateViewForEnvelope(QMGenericEbayNSOperationEnvelope& envelope)
{
    // Only an envelope that is owned by a shared_ptr and is an add-item envelope reaches the typed
    // overload; any other is ignored.
    if (const auto addItem = std::dynamic_pointer_cast<QMAddItemOperationEnvelope>(envelope.weak_from_this().lock()))
        updateViewForEnvelope(addItem);
}

void QMAddItemProgressPanelController::updateViewForEnvelope(
    const std::shared_ptr<QMAddItemOperationEnvelope>& envelope)
{
    QMAddItemOperationEnvelopeView* updated = nullptr;
    for (QMAddItemOperationEnvelopeView* view : envelopeViews()) {
        // Only the first view whose controller holds this exact envelope is refreshed. Re-stacking
        // and growth happen even when no view matches.
        if (view->controller() && view->controller()->envelope() == envelope) {
            view->controller()->updateViews();
            updated = view;
            break;
        }
    }
    m_containerView->realignAllManagedViews();
    growWindowToShowEnvelopeViews();
    // Of several envelopes, the one that changed (and may ask) is the one scrolled to.
    if (updated && updated->height() > 0)
        m_containerView->scrollManagedViewToVisible(updated);
}

void QMAddItemProgressPanelController::growWindowToShowEnvelopeViews()
{
    // The stack's total height decides everything. When every view takes no room, the window is
    // left as it is.
    const int stack = m_containerView->boundsForAllManagedSubviews().height();
    if (stack <= 0)
        return;
    // The room the panel always gives a message, and more where a message with its table and its
    // buttons needs it: a question is never shown without the buttons that answer it. Only as far
    // as the screen reaches; beyond it the column scrolls.
    const int animation = m_progressAnimationView->height();
    const int besideColumn = m_containerView->height() - m_containerView->scrollView()->viewport()->height();
    // Example: with an animation of 270, a column frame of 0 and a stack of 150, wanted is max(270
    // + 274 = 544, 270 + 56 + 0 + 150 = 476) = 544.
    int wanted = std::max(animation + int(additionalHeightForPanelShowingError(true)),
                          animation + int(additionalHeightForPanelShowingError(false)) + besideColumn + stack);
    if (const QScreen* screen = window()->screen()) {
        const int frame = window()->frameGeometry().height() - window()->height();
        // On a screen with 800 pixels available and a 30-pixel frame, the cap is max(770, current
        // target). A target already above the screen is kept rather than reduced.
        wanted = std::min(wanted, std::max(screen->availableGeometry().height() - frame, windowTargetHeight()));
    }
    // The panel never shrinks while it shows uploads.
    if (wanted > windowTargetHeight())
        growWindowWithinScreen(wanted);
}

void QMAddItemProgressPanelController::updateViewForOperation(const DWNSOperationPtr& operation)
{
    // The first envelope that holds the operation is refreshed. Unlike updateViewForEnvelope(),
    // this neither grows the window nor scrolls.
    for (QMAddItemOperationEnvelopeView* view : envelopeViews()) {
        if (view->controller() && view->controller()->envelope() &&
            view->controller()->envelope()->containsOperation(operation)) {
            view->controller()->updateViews();
            break;
        }
    }
    m_containerView->realignAllManagedViews();
}

void QMAddItemProgressPanelController::setNoticeOfOperation(const DWNSOperation* operation, const QString& notice)
{
    // The panel's own message is saved only when the first notice arrives, and it is restored once
    // the last notice is withdrawn.
    if (m_notices.isEmpty())
        m_messageBeforeNotices = messageField()->text();
    // An operation's earlier notice is removed and its new one appended, which makes it the
    // latest. Example: A posts "x", then B posts "y", and "y" shows; B posts "" and "x" shows
    // again; A posts "" and the saved message returns.
    m_notices.removeIf([operation](const auto& entry) { return entry.first == operation; });
    if (!notice.isEmpty())
        m_notices.append({operation, notice});
    setMessageFieldText(m_notices.isEmpty() ? m_messageBeforeNotices : m_notices.last().second);
}

void QMAddItemProgressPanelController::handleEnvelopeStatusChanged(const dw::Notification& notification)
{
    // A notification from any non-add-item sender fails the cast and is ignored.
    const auto envelope =
        std::dynamic_pointer_cast<QMAddItemOperationEnvelope>(notification.object.shared<DWNSOperationEnvelope>());
    if (!envelope)
        return;
    const QString uuid = envelope->envelopeUuid();
    // Envelopes are matched to cards by uuid. Only the first matching card is updated, and an
    // unknown uuid changes nothing.
    for (const auto& item : std::as_const(m_progressItems)) {
        if (item->uuid() == uuid) {
            // The status as it is now: the notification may arrive after further changes.
            item->setEnvelopeStatus(envelope->status());
            return;
        }
    }
}

void QMAddItemProgressPanelController::doCancel()
{
    // The view list is taken once up front, so refreshing views during the loop does not affect
    // which envelopes are visited.
    const QList<QMAddItemOperationEnvelopeView*> views = envelopeViews();
    for (QMAddItemOperationEnvelopeView* view : views) {
        const auto envelope = view->controller() ? view->controller()->envelope() : nullptr;
        // Envelopes already finished or cancelled are left untouched.
        if (!envelope || envelope->allOperationsFinishedOrCanceled())
            continue;
        envelope->cancelAllOperations();
        // A run waiting on the seller (eBay's warnings) must go on to end: left waiting, it would
        // never report its end and would hold its place in the queue for good.
        envelope->continueExecution();
        // A failed envelope refuses this and stays failed.
        envelope->setStatus(QMAddItemOperationEnvelope::Finished);
        updateViewForEnvelope(envelope);
    }
    dismissSheet();
    // The delegate may release the panel: nothing of it is touched afterwards.
    if (m_delegate)
        m_delegate->addItemProgressPanelControllerDidCancel(this);
}

int QMAddItemProgressPanelController::displayErrorPanelForErrors(const std::shared_ptr<QMErrorEnvelope>& errors,
                                                                 bool hasContinueButton, const QString& outcome)
{
    switchToErrorView();
    m_errors = errors;
    m_errorsController->setErrorEnvelope(errors);
    // The first record is selected so that the action buttons reflect a record as soon as the pane
    // appears.
    if (m_errorsController->rowCount() > 0)
        m_errorsTable->selectRow(0);
    m_continueButton->setVisible(hasContinueButton);
    m_skipButton->setVisible(false);
    const QMErrorEnvelope empty;
    // A null error envelope is shown as an empty one, so the texts and icon below never
    // dereference null.
    const QMErrorEnvelope& shown = errors ? *errors : empty;
    m_abortButton->setText(abortButtonTitleForErrorEnvelope(shown, hasContinueButton));
    // Continuing lists the item in spite of what eBay said: a choice the seller makes with the
    // button, never one a Return pressed in a hurry makes.
    m_continueButton->setDefault(false);
    m_abortButton->setDefault(true);
    m_errorMessageField->setText(errorMessageStringForErrorEnvelope(shown));
    m_errorQuestionField->setText(outcome.isEmpty() ? errorQuestionStringForErrorEnvelope(shown, hasContinueButton)
                                                    : outcome);
    m_errorIcon->setPixmap(
        dw::applicationPixmap(shown.hasError() ? QStringLiteral("AddItemError") : QStringLiteral("AddItemWarning")));
    updateErrorActionButtons();

    // Abort is recorded before the loop starts, so a loop ended without a button press, such as
    // the quit in the destructor, reports Abort.
    m_lastErrorButtonClicked = AbortButton;
    if (!window()->isVisible())
        window()->show();
    // The nested loop keeps the pane responsive while this call waits. It ends only through
    // errorButtonClicked() or the destructor, both of which quit it through m_errorLoop.
    QEventLoop loop;
    m_errorLoop = &loop;
    loop.exec();
    m_errorLoop = nullptr;
    return m_lastErrorButtonClicked;
}

QString QMAddItemProgressPanelController::errorMessageStringForErrorEnvelope(const QMErrorEnvelope& errors)
{
    // The colon is always appended after the server text; the question line below supplies the
    // rest of the sentence.
    return QMErrorBindings::receivedFromServerText(errors) + QLatin1Char(':');
}

QString QMAddItemProgressPanelController::errorQuestionStringForErrorEnvelope(const QMErrorEnvelope& errors, bool)
{
    // This pane shows what went wrong, never the seller's own cancel (which shows nothing): "canceled"
    // would blame the seller for the failure.
    return errors.firstError() ? dw::localized("The current operation could not be completed.")
                               : dw::localized("The current operation succeeded with a warning.");
}

QString QMAddItemProgressPanelController::abortButtonTitleForErrorEnvelope(const QMErrorEnvelope&,
                                                                           bool continueButtonAvailable)
{
    return continueButtonAvailable ? dw::localized("Cancel") : dw::localized("Close");
}

std::shared_ptr<QMError> QMAddItemProgressPanelController::selectedWarning() const
{
    return QMErrorBindings::firstWarning(m_errorsController->selectedErrors(m_errorsTable));
}

void QMAddItemProgressPanelController::updateErrorActionButtons()
{
    // More Info needs an envelope that carries a non-empty eBay message. Ignore Warning needs a
    // selected warning. Help needs at least one selected record that has help.
    m_moreInfoButton->setEnabled(m_errors && !m_errors->eBayMessage().isEmpty());
    m_ignoreButton->setEnabled(selectedWarning() != nullptr);
    bool help = false;
    for (const auto& error : m_errorsController->selectedErrors(m_errorsTable))
        help = help || QMErrorBindings::helpAvailable(*error);
    m_helpButton->setEnabled(help);
}

void QMAddItemProgressPanelController::errorButtonClicked(int tag)
{
    // With no loop running, the tag is only recorded.
    m_lastErrorButtonClicked = tag;
    if (m_errorLoop)
        m_errorLoop->quit();
}

void QMAddItemProgressPanelController::moreInfoButtonClicked()
{
    if (m_errors)
        QMErrorHelp::showEBayMessage(m_errors->eBayMessage(), m_moreInfoButton->window());
}

void QMAddItemProgressPanelController::doIgnore()
{
    const auto warning = selectedWarning();
    if (!warning || !m_errors)
        return;
    // Ignoring goes through the shared error bindings; the model then redraws each row's ignored
    // state.
    QMErrorBindings::ignoreWarning(warning, *m_errors);
    m_errorsController->refreshIgnoreState();
}

void QMAddItemProgressPanelController::showErrorHelpAction()
{
    // A null anchor means a record has no help. The first selected record that has one is opened,
    // and the rest are skipped.
    for (const auto& error : m_errorsController->selectedErrors(m_errorsTable)) {
        const QString anchor = QMErrorHelp::helpAnchor(*error);
        if (!anchor.isNull()) {
            QMErrorHelp::showHelpForAnchor(anchor, m_helpButton->window());
            return;
        }
    }
}
