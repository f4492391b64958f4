#pragma once
// The program's own alert boxes (dw::MessageBoxAlertPresenter) as the presenter while it lives:
// every box that opens is read as the seller sees it (a quoted name's no-break spaces read as
// blanks) and answered by a click on the button of the next title the script gives (the box's last
// button, its cancel, when the script has run out). An application-modal box runs a loop of its
// own, so the reading and the click happen from inside it, on the turn after the box is shown.
// Header only: for test programs with widgets. Main thread.
//
//     dw::test::ShownAlertBoxes boxes({QStringLiteral("Try Again")});
//     ... what shows the alert ...
//     ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.shown().size() == 1; }, ...));
//     EXPECT_EQ(boxes.shown().first().title, QStringLiteral("Keychain Error"));

#include "platform/core/AlertPresenter.h"
#include "platform/widgets/MessageBoxAlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <utility>

namespace dw::test {

class ShownAlertBoxes final : public QObject
{
public:
    struct Shown
    {
        QString title;
        QString text;
        QStringList buttons;
    };

    explicit ShownAlertBoxes(const QStringList& answers = {})
        : m_answers(answers.begin(), answers.end()), m_previous(dw::setAlertPresenter(&m_boxes))
    {
        qApp->installEventFilter(this);
    }
    ~ShownAlertBoxes() override
    {
        qApp->removeEventFilter(this);
        dw::setAlertPresenter(m_previous);
    }
    ShownAlertBoxes(const ShownAlertBoxes&) = delete;
    ShownAlertBoxes& operator=(const ShownAlertBoxes&) = delete;

    // Runs while each box is open, after it is read and before it is answered, as what the seller
    // does meanwhile.
    void setWhileOpen(std::function<void(const Shown&)> whileOpen) { m_whileOpen = std::move(whileOpen); }
    const QList<Shown>& shown() const { return m_shown; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show && !box->property(kRead).toBool()) {
            box->setProperty(kRead, true);
            QTimer::singleShot(0, this, [this, opened = QPointer<QMessageBox>(box)] {
                if (opened)
                    answer(*opened);
            });
        }
        return false;
    }

private:
    static constexpr const char* kRead = "dwShownAlertBoxRead";

    static QString read(const QMessageBox& box, const char* name)
    {
        const auto* label = box.findChild<QLabel*>(QLatin1String(name));
        return label ? QString(label->text()).replace(QChar::Nbsp, u' ') : QString();
    }

    void answer(QMessageBox& box)
    {
        Shown shown{read(box, "qt_msgbox_label"), read(box, "qt_msgbox_informativelabel"), {}};
        const QList<QAbstractButton*> buttons = box.buttons();
        QAbstractButton* chosen = buttons.isEmpty() ? nullptr : buttons.last();
        const QString wanted = m_answers.empty() ? QString() : m_answers.front();
        if (!m_answers.empty())
            m_answers.pop_front();
        for (QAbstractButton* button : buttons) {
            shown.buttons << button->text();
            if (!wanted.isNull() && button->text() == wanted)
                chosen = button;
        }
        m_shown.append(shown);
        const QPointer<QMessageBox> open(&box);
        if (m_whileOpen)
            m_whileOpen(shown);
        if (open && chosen)
            chosen->click();
    }

    dw::MessageBoxAlertPresenter m_boxes;
    std::deque<QString> m_answers;
    dw::AlertPresenter* m_previous;
    std::function<void(const Shown&)> m_whileOpen;
    QList<Shown> m_shown;
};

} // namespace dw::test
