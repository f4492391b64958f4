#include "platform/widgets/MessageBoxAlertPresenter.h"

#include "platform/core/Localization.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpacerItem>
#include <algorithm>
#include <memory>
#include <vector>

namespace dw {

namespace {

QMessageBox::Icon iconFor(AlertRequest::Style style)
{
    switch (style) {
    case AlertRequest::Style::Informational:
        return QMessageBox::Information;
    case AlertRequest::Style::Critical:
        return QMessageBox::Critical;
    case AlertRequest::Style::Warning:
        break;
    }
    return QMessageBox::Warning;
}

// The least width of a box, so that a sentence of explanation reads as a paragraph.
constexpr int kMinimumWidth = 460;

// Where a borrowed accessory view came from, to put it back there.
struct Borrowed
{
    QPointer<QWidget> view;
    QPointer<QWidget> parent;
    QRect geometry;
    bool hidden = false;
};

struct Built
{
    std::unique_ptr<QMessageBox> box;
    QList<QAbstractButton*> buttons;
    QCheckBox* suppression = nullptr;
    // What an alert closed without a button answers (Escape, its window gone): the safe choice
    // where it names one, else the last button, the cancel button.
    int escapeAnswer = 0;
    std::vector<Borrowed> borrowed;

    // Returns the accessory views before the box goes: as its children they would go with it.
    void giveBack()
    {
        for (Borrowed& entry : borrowed) {
            if (!entry.view)
                continue;
            entry.view->setParent(entry.parent);
            entry.view->setGeometry(entry.geometry);
            entry.view->setHidden(entry.hidden);
        }
        borrowed.clear();
    }
};

// Puts the views between the texts and the buttons of the box's grid.
void addAccessoryViews(Built& b, const QList<void*>& views)
{
    auto* grid = qobject_cast<QGridLayout*>(b.box->layout());
    auto* buttonBox = b.box->findChild<QDialogButtonBox*>();
    if (!grid || !buttonBox)
        return;
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(buttonBox), &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(buttonBox);
    for (void* pointer : views) {
        auto* view = static_cast<QWidget*>(pointer);
        if (!view)
            continue;
        b.borrowed.push_back({view, view->parentWidget(), view->geometry(), view->isHidden()});
        grid->addWidget(view, row++, column, 1, columnSpan);
        view->show();
    }
    grid->addWidget(buttonBox, row, column, rowSpan, columnSpan);
}

// Wide enough that a sentence of explanation reads as a paragraph, not as a column of words: a
// strut across the whole grid under everything else.
void widen(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(kMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// An explanation taller than half the screen (a long list of what was changed) scrolls in a pane
// of that height, so that the box never grows past the screen and its buttons stay in view.
void scrollLongExplanation(QMessageBox& box, const QWidget* parent)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!label || !grid || !screen)
        return;
    const int tallest = std::max(160, screen->availableGeometry().height() / 2);
    // The narrowest the text gets: the box's least width less its icon and margins.
    if (label->heightForWidth(kMinimumWidth - 120) <= tallest)
        return;
    auto* pane = new QScrollArea(&box);
    pane->setObjectName(QStringLiteral("informativeTextPane"));
    pane->setFrameShape(QFrame::NoFrame);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setWidgetResizable(true);
    pane->setFixedHeight(tallest);
    // Wide enough that a line of such a list mostly reads whole; the text wraps to the pane's
    // width (a label would otherwise keep a width of its own and be cut at the pane's edge).
    pane->setMinimumWidth(std::min(screen->availableGeometry().width() / 2, 600));
    label->setMinimumWidth(1);
    pane->setBackgroundRole(QPalette::Window);
    delete grid->replaceWidget(label, pane);
    pane->setWidget(label);
}

// An alert of no window stands in the middle of the screen of the active window (else the
// primary screen), as the platform's do, never in a corner.
void centreOnScreen(QMessageBox& box)
{
    const QWidget* active = QApplication::activeWindow();
    const QScreen* screen = active && active->screen() ? active->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    box.adjustSize();
    const QRect frame(QPoint(), box.frameGeometry().size().expandedTo(box.sizeHint()));
    box.move(screen->availableGeometry().center() - frame.center());
}

// An alert of no window, or of one not on the screen yet (a document that tells what it changed
// as it opens), has no window to stand on.
bool standsAlone(const AlertRequest& request)
{
    const auto* parent = static_cast<const QWidget*>(request.parentWindow);
    return !parent || !parent->isVisible();
}

// A name quoted in a text (a document's, a listing's) reads as one: its spaces become no-break
// spaces while it fits on a line of `lineWidth`, so that a question never breaks inside it. A name
// too long for a line keeps its spaces, so that it wraps rather than runs off the box.
QString keepQuotedNamesWhole(const QString& text, const QFontMetrics& metrics, int lineWidth)
{
    static constexpr QChar kOpen(0x201C);
    static constexpr QChar kClose(0x201D);
    QString result = text;
    for (qsizetype open = result.indexOf(kOpen); open >= 0; open = result.indexOf(kOpen, open + 1)) {
        const qsizetype close = result.indexOf(kClose, open + 1);
        if (close < 0)
            break;
        const QString quoted = result.mid(open, close - open + 1);
        if (metrics.horizontalAdvance(quoted) > lineWidth)
            continue;
        for (qsizetype i = open + 1; i < close; ++i) {
            if (result.at(i) == QLatin1Char(' '))
                result[i] = QChar::Nbsp;
        }
        open = close;
    }
    return result;
}

Built build(const AlertRequest& request)
{
    Built b;
    auto* parent = static_cast<QWidget*>(request.parentWindow);
    b.box = std::make_unique<QMessageBox>(parent);
    b.box->setIcon(iconFor(request.style));
    b.box->setTextFormat(Qt::PlainText);
    // The narrowest the box's texts get: the box's least width less its icon and margins.
    const int lineWidth = kMinimumWidth - 120;
    const auto* label = b.box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics metrics = label ? label->fontMetrics() : b.box->fontMetrics();
    b.box->setText(keepQuotedNamesWhole(request.messageText, metrics, lineWidth));
    b.box->setInformativeText(keepQuotedNamesWhole(request.informativeText, metrics, lineWidth));
    QStringList titles = request.buttons;
    if (titles.isEmpty())
        titles << localized("OK");
    // Return takes the safe choice where the alert names one (and Escape too), else the first button.
    const int keyed = unchosenAnswer(request);
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = b.box->addButton(titles.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        b.buttons << button;
        if (i == keyed)
            b.box->setDefaultButton(button);
    }
    if (request.safeButton >= 0)
        b.box->setEscapeButton(b.buttons.value(keyed));
    b.escapeAnswer = request.safeButton >= 0 ? keyed : int(b.buttons.size()) - 1;
    if (request.showsSuppressionButton) {
        b.suppression = new QCheckBox(request.suppressionText.isEmpty() ? localized("Do not show this message again")
                                                                        : request.suppressionText);
        b.box->setCheckBox(b.suppression);
    }
    if (!request.accessoryViews.isEmpty())
        addAccessoryViews(b, request.accessoryViews);
    widen(*b.box);
    scrollLongExplanation(*b.box, parent);
    if (parent)
        b.box->setWindowModality(Qt::WindowModal);
    return b;
}

// A box on a window is that window's child as well: a window that goes while the box is up takes
// the box along, and the box then must not be deleted a second time.
void forgetWhenDestroyed(const std::shared_ptr<Built>& b)
{
    QObject::connect(b->box.get(), &QObject::destroyed, [weak = std::weak_ptr<Built>(b)] {
        if (const auto built = weak.lock())
            (void)built->box.release();
    });
}

AlertResponse responseOf(const Built& b)
{
    AlertResponse response;
    response.buttonIndex = int(b.buttons.indexOf(b.box->clickedButton()));
    if (response.buttonIndex < 0)
        response.buttonIndex = b.escapeAnswer; // closed with Escape
    response.suppressed = b.suppression && b.suppression->isChecked();
    return response;
}

} // namespace

AlertResponse MessageBoxAlertPresenter::runModal(const AlertRequest& request)
{
    const auto b = std::make_shared<Built>(build(request));
    forgetWhenDestroyed(b);
    if (standsAlone(request))
        centreOnScreen(*b->box);
    b->box->exec();
    if (!b->box) {
        // The window went while the alert was up: answered as if cancelled.
        AlertResponse response;
        response.buttonIndex = b->escapeAnswer;
        return response;
    }
    const AlertResponse response = responseOf(*b);
    b->giveBack();
    return response;
}

void MessageBoxAlertPresenter::beginSheet(const AlertRequest& request, std::function<void(AlertResponse)> handler)
{
    auto b = std::make_shared<Built>(build(request));
    forgetWhenDestroyed(b);
    QMessageBox* box = b->box.get();
    if (standsAlone(request))
        centreOnScreen(*box);
    QObject::connect(box, &QMessageBox::finished, box, [b, handler](int) {
        const AlertResponse response = responseOf(*b);
        b->giveBack();
        if (handler)
            handler(response);
        b->box.release()->deleteLater();
    });
    box->open();
}

} // namespace dw
