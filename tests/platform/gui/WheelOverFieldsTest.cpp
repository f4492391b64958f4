// The wheel turned over a menu of choices or a number field, on the X display under the desktop's
// window manager as a seller's hand turns it, scrolls the pane that holds the field and leaves the
// field's value and the focus where they were: scrolling down a document's settings must not change
// its shipping service or its quantity on the way.
#include "platform/widgets/ReadableStyle.h"

#include "tests/support/EventGuard.h"
#include "tests/support/preview/RealPointer.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Field
{
    const char* name;
    std::function<QWidget*()> make;
    std::function<QString(QWidget*)> value;
};

QComboBox* menu(bool editable)
{
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Standard"), QStringLiteral("Express"), QStringLiteral("Overnight"),
                     QStringLiteral("Pick-up")});
    combo->setEditable(editable);
    combo->setCurrentIndex(1);
    return combo;
}

TEST(WheelOverFields, TheWheelScrollsThePaneAndChangesNoFieldItPasses)
{
    const dw::test::RealPointer hand;
    if (!hand.isAvailable())
        GTEST_SKIP() << hand.whyNotAvailable().toStdString();
    dw::installReadableStyle(); // as the program does at its start

    const std::vector<Field> fields = {
        {"menu", [] { return menu(false); }, [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }},
        {"editable menu", [] { return menu(true); },
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }},
        {"quantity",
         [] {
             auto* box = new QSpinBox;
             box->setRange(1, 1000);
             box->setValue(5);
             return box;
         },
         [](QWidget* w) { return QString::number(static_cast<QSpinBox*>(w)->value()); }},
        {"price",
         [] {
             auto* box = new QDoubleSpinBox;
             box->setRange(0, 10000);
             box->setValue(12.5);
             return box;
         },
         [](QWidget* w) { return QString::number(static_cast<QDoubleSpinBox*>(w)->value()); }},
        {"date", [] { return new QDateEdit(QDate(2026, 12, 16)); },
         [](QWidget* w) { return static_cast<QDateEdit*>(w)->date().toString(Qt::ISODate); }},
    };

    // A pane much taller than its window, each field between tall labels, so that there is room to
    // scroll both ways from wherever a field stands.
    QScrollArea pane;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    std::vector<QWidget*> made;
    for (const Field& field : fields) {
        auto* before = new QLabel(QString::fromLatin1(field.name));
        before->setMinimumHeight(300);
        layout->addWidget(before);
        made.push_back(field.make());
        layout->addWidget(made.back());
    }
    auto* last = new QLabel(QStringLiteral("end"));
    last->setMinimumHeight(300);
    layout->addWidget(last);
    pane.setWidget(column);
    pane.resize(320, 240);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    QScrollBar* scroll = pane.verticalScrollBar();

    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].name);
        QWidget* field = made[i];
        pane.ensureWidgetVisible(field, 0, 80);
        QCoreApplication::processEvents();
        const QString before = fields[i].value(field);
        QWidget* const focused = QApplication::focusWidget();
        const int from = scroll->value();
        // Towards the side the pane can go.
        const int notches = from < scroll->maximum() ? 2 : -2;
        ASSERT_TRUE(hand.wheel(field, field->rect().center(), notches));
        EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->value() != from; }, dw::test::kEventGuardMilliseconds))
            << "the pane did not scroll under the wheel";
        EXPECT_EQ(fields[i].value(field), before);
        EXPECT_EQ(QApplication::focusWidget(), focused) << "the wheel moved the focus";
    }
}

} // namespace
