/*
 * Builds a progress dialog and shows it in one of two ways: as a window-modal sheet, or as a
 * centred panel inside a modal session the controller holds. The static factories construct the
 * controller, fill the message lines, then begin the chosen mode, so callers get a panel that is
 * already showing. dismissSheet() and cancel() share the cancel action and the session: each
 * clears the action before closing anything, so the dialog's rejected signal, which closing can
 * raise, never runs it twice.
 */
#include "DWKit/widgets/QMProgressPanelController.h"
#include "DWKit/widgets/QMProgressPanelControllerForTesting.h"

#include "platform/core/Localization.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

void centre(QWidget* window)
{
    // Sized first so the width and height used for centring are the final ones.
    window->adjustSize();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the window keeps its position.
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

} // namespace

QMProgressPanelController::QMProgressPanelController(QWidget* parentWindow)
{
    // Parented to the top-level window of the given widget, so the sheet stays on that window even
    // when a child widget is passed.
    auto* window = new QDialog(parentWindow ? parentWindow->window() : nullptr);
    window->setObjectName(QStringLiteral("progressPanel"));
    m_window = window;

    m_imageView = new QLabel(window);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setFixedSize(48, 48);
    m_imageView->setScaledContents(true);
    m_messageField = new QLabel(window);
    m_messageField->setObjectName(QStringLiteral("messageField"));
    m_messageField->setTextFormat(Qt::PlainText);
    m_informationField = new QLabel(window);
    m_informationField->setObjectName(QStringLiteral("informationField"));
    m_informationField->setTextFormat(Qt::PlainText);
    m_progressBar = new dw::ProgressIndicator(window);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setMinimumWidth(320);

    m_cancelButton = new QPushButton(dw::localized("Cancel"), window);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);
    // Hidden until setCancelAction() gives it something to run.
    m_cancelButton->hide();
    connect(m_cancelButton, &QPushButton::clicked, this, &QMProgressPanelController::cancel);
    // Escape and the window's close button reject the dialog: the same as Cancel when it is offered.
    connect(window, &QDialog::rejected, this, &QMProgressPanelController::cancel);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_messageField);
    texts->addWidget(m_progressBar);
    texts->addWidget(m_informationField);
    texts->addWidget(m_cancelButton, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(window);
    layout->addWidget(m_imageView, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
}

QMProgressPanelController::~QMProgressPanelController()
{
    // Ends the session in case dismissSheet() was never called; a dismissed panel has already
    // reset it.
    if (m_modalSession)
        m_modalSession->end();
    if (m_window) {
        m_window->hide();
        // Deferred, because this may run from within a signal of the dialog; the QPointer is null
        // if the parent window already deleted it.
        m_window->deleteLater();
    }
}

std::unique_ptr<QMProgressPanelController>
QMProgressPanelController::progressPanelWithTitle(const QString& title, const QString& message, const QString&)
{
    std::unique_ptr<QMProgressPanelController> controller(new QMProgressPanelController(nullptr));
    controller->setMessageFieldText(message);
    controller->setInformationFieldText(QString());
    controller->window()->setWindowTitle(title);
    controller->beginModalPanel();
    return controller;
}

std::unique_ptr<QMProgressPanelController>
QMProgressPanelController::progressSheetForParentWindow(QWidget* parentWindow, const QString& message, const QString&)
{
    std::unique_ptr<QMProgressPanelController> controller(new QMProgressPanelController(parentWindow));
    // Set before beginAsSheet() so dismissSheet() knows there is no session of its own to end.
    controller->setIsSheet(true);
    controller->setMessageFieldText(message);
    controller->setInformationFieldText(QString());
    controller->progressBar()->startAnimation();
    controller->progressBar()->setIndeterminate(true);
    controller->beginAsSheet();
    return controller;
}

void QMProgressPanelController::beginAsSheet()
{
    m_window->setWindowModality(Qt::WindowModal);
    m_window->show();
}

void QMProgressPanelController::beginModalPanel()
{
    centre(m_window);
    setModalSession(dw::ModalSession::begin(m_window));
}

void QMProgressPanelController::dismissSheet()
{
    // Ends exactly what this panel began, once: the session is forgotten when it ends, and a
    // closed sheet has nothing left to end. Closing it is no cancel: the work ended.
    m_cancelAction = {};
    // A sheet only shows the window, so ending the window is all it needs.
    if (!m_isSheet && m_modalSession) {
        m_modalSession->end();
        m_modalSession.reset();
    }
    if (m_window) {
        m_window->close();
        m_window->hide();
    }
}

void QMProgressPanelController::setCancelAction(std::function<void()> action)
{
    m_cancelAction = std::move(action);
    m_cancelButton->setVisible(bool(m_cancelAction));
    // Only a visible window is resized to make room for the button; a hidden one lays out when
    // shown.
    if (m_window && m_window->isVisible())
        m_window->adjustSize();
}

void QMProgressPanelController::cancel()
{
    // Taken out first: the rejected signal from the dismissSheet() below re-enters cancel() and
    // finds no action.
    auto action = std::exchange(m_cancelAction, {});
    if (!action)
        return;
    dismissSheet();
    // Last: the action may let the panel go.
    action();
}

void QMProgressPanelController::setMessageFieldText(const QString& text)
{
    m_messageField->setText(text);
}

void QMProgressPanelController::setInformationFieldText(const QString& text)
{
    m_informationField->setText(text);
}

void QMProgressPanelController::setImage(const QImage& image)
{
    m_imageView->setPixmap(QPixmap::fromImage(image));
}

// Reaches the private button through friendship so tests can click it.
QPushButton* QMProgressPanelControllerForTesting::cancelButton(const QMProgressPanelController& panel)
{
    return panel.m_cancelButton;
}
