// The store by keyboard alone, as a buyer without a mouse goes: every key goes where the focus is,
// as the desktop delivers it. Return goes on and never closes the store nor ticks a box, Escape
// leaves it from inside its pages too, on every style and desktop theme (this program runs once
// more under GNOME's GTK theme); Tab reaches every control (the terms' link too), each with a name,
// and the focus stays where the buyer left it. A store that cannot be reached is told once.
#include "../FakeGatewayProcess.h"
#include "PaySheetFixture.h"
#include "platform/core/BackgroundWorkForTesting.h"
#include "platform/widgets/DesktopServicesForTesting.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPStoreWidgets.h"

#include "platform/core/MainThread.h"
#include "platform/widgets/DesktopServices.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QTcpServer>
#include <QTest>
#include <atomic>

namespace {

using dw::test::evaluate;
using dw::test::FakeHttpReply;
using dw::test::Gate;
using dw::test::waitUntil;

QWidget* focused()
{
    return QApplication::focusWidget();
}

// The web view whose page has the keys when `widget` has the focus (a view hands its focus to a
// widget of its own).
QWebEngineView* webViewHolding(QWidget* widget)
{
    for (QWidget* ancestor = widget; ancestor; ancestor = ancestor->parentWidget())
        if (auto* view = qobject_cast<QWebEngineView*>(ancestor))
            return view;
    return nullptr;
}

// The control as the buyer meets it: a page's view for whatever of it has the focus.
QWidget* controlOf(QWidget* widget)
{
    QWebEngineView* view = webViewHolding(widget);
    return view ? view : widget;
}

// What assistive technology reads out for the control.
QString nameOf(QWidget* widget)
{
    QAccessibleInterface* face = widget ? QAccessible::queryAccessibleInterface(controlOf(widget)) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}

// The element of the page that has its focus, by id or tag; empty for none.
QString focusedElement(QWebEngineView* view)
{
    return evaluate(view, QStringLiteral("(function() { var e = document.activeElement; "
                                         "return e && e !== document.body ? (e.id || e.tagName) : ''; })()"))
        .toString();
}

// Every control the buyer could reach now: shown, enabled, taking Tab.
QSet<QWidget*> reachableControls(QWidget* sheet)
{
    QSet<QWidget*> controls;
    for (QWidget* widget : sheet->findChildren<QWidget*>())
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
            controls.insert(controlOf(widget));
    return controls;
}

// A key pressed where the focus is.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = focused();
    ASSERT_NE(target, nullptr) << "no control has the focus";
    QTest::keyClick(target, key, modifiers);
}

void type(const QString& text)
{
    QWidget* target = focused();
    ASSERT_NE(target, nullptr) << "no control has the focus";
    QTest::keyClicks(target, text);
}

// Tab (Shift+Tab backwards) where the focus is, and the wait until the focus has moved: to another
// control, or in a page to another of its elements.
void tab(bool forwards = true)
{
    QWidget* before = focused();
    QWebEngineView* page = webViewHolding(before);
    const QString elementBefore = page ? focusedElement(page) : QString();
    press(Qt::Key_Tab, forwards ? Qt::NoModifier : Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return focused() != before || (page && focusedElement(page) != elementBefore); }))
        << "the focus stayed on " << nameOf(before).toStdString();
}

// Tabs until `control` has the focus; false when a round of the window's controls did not get there.
bool tabTo(QWidget* control, bool forwards = true)
{
    for (int presses = 0; presses < 40 && controlOf(focused()) != control; ++presses) {
        tab(forwards);
        if (::testing::Test::HasFatalFailure())
            return false;
    }
    return controlOf(focused()) == control;
}

// The widget style of a row (null: the one the desktop's theme chose), for as long as it lives.
class StyleOfRow
{
public:
    explicit StyleOfRow(const char* name) : m_before(QApplication::style()->name())
    {
        if (name)
            QApplication::setStyle(QStyleFactory::create(QString::fromLatin1(name)));
    }
    ~StyleOfRow() { QApplication::setStyle(QStyleFactory::create(m_before)); }

private:
    QString m_before;
};

// The styles every keyboard walk runs under: the desktop's own choice, and Qt's two of its own.
const char* const kStyles[] = {nullptr, "Fusion", "Windows"};

std::string styleName(const ::testing::TestParamInfo<const char*>& info)
{
    return info.param ? info.param : "DesktopStyle";
}

// Whether the desktop's theme has a focused check box take Return as a press, as GNOME's does.
bool themePressesCheckBoxesOnReturn()
{
    QDialog dialog;
    QCheckBox box(QStringLiteral("probe"), &dialog);
    dialog.show();
    if (!QTest::qWaitForWindowActive(&dialog))
        return false;
    box.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&box, Qt::Key_Return);
    return box.isChecked();
}

// The run under GNOME's GTK theme proves something only when that theme is in force.
void expectTheDesktopsThemeInForce()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORMTHEME") == u"gtk3") {
        ASSERT_TRUE(themePressesCheckBoxesOnReturn()) << "the GTK theme is not in force";
    }
}

// The store of tools/dwp-fake-gateway, whose "Pay now" takes the money and is confirmed after two
// polls; the buyer's mail server is known, the terms open through the desktop's opener.
class StoreByKeyboard : public dw::test::StoreChecksTest, public ::testing::WithParamInterface<const char*>
{
protected:
    StoreByKeyboard() : m_style(GetParam())
    {
        dw::UserDefaults::standard().setObject(m_gateway.baseURL(), QString::fromLatin1(DWPStoreBaseURLKey));
        m_dnsResponder = [](const QByteArray& query) { return dw::test::mxReply(query, {{10, "mx.example.com"}}); };
        m_desktop = dw::setDesktopURLOpener([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
    }
    ~StoreByKeyboard() override
    {
        dw::setDesktopURLOpener(m_desktop);
        delete m_sheet;
    }

    // Waits until the step's view is in the window and the window has settled.
    void waitForStep(int step)
    {
        ASSERT_TRUE(waitUntil([&] {
            return m_sheet->hasEnded() ||
                   (m_sheet->step() == step && !m_sheet->isChangingStep() && !m_sheet->isWindowResizing());
        })) << "step "
            << m_sheet->step();
        ASSERT_FALSE(m_sheet->hasEnded()) << "the store closed";
    }

    StyleOfRow m_style;
    dw::test::FakeGatewayProcess m_gateway;
    dw::test::ScriptedAlertPresenter m_alerts;
    DWPPaySheetController* m_sheet = nullptr;
    QList<QUrl> m_opened;
    dw::DesktopURLOpener m_desktop;
};

TEST_P(StoreByKeyboard, TheBuyerGoesFromTheStorePageToTheConfirmationByKeyboardAlone)
{
    expectTheDesktopsThemeInForce();
    if (HasFatalFailure())
        return;
    m_sheet = DWPPaySheetController::newPaymentSheetOnWindow(nullptr, dw::payment::catalogueURL(),
                                                             dw::payment::alternatePaymentMethodsURL(), {}, nullptr);
    DWPPaySheetControllerForTesting::setPollIntervalMilliseconds(*m_sheet, 100);
    QSignalSpy ready(m_sheet, &DWPPaySheetController::storePageReady);
    ASSERT_TRUE(ready.wait(dw::test::kEventGuardMilliseconds));
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_sheet));
    QPushButton* previous = DWPPaySheetControllerForTesting::previousButton(*m_sheet);

    // The store page: the focus starts in the page, not on Cancel; Return goes on, also from Cancel.
    waitForStep(0);
    ASSERT_TRUE(waitUntil([&] { return controlOf(focused()) == m_sheet->bomWebView(); }))
        << nameOf(focused()).toStdString();
    EXPECT_FALSE(nameOf(focused()).isEmpty());
    ASSERT_TRUE(tabTo(previous)) << "Tab never left the page for Cancel";
    EXPECT_EQ(previous->text(), QStringLiteral("Cancel"));
    waitForStep(0); // the window fits the page it has measured; a Return while it moves is not taken
    press(Qt::Key_Return);
    waitForStep(1);

    // The form: the focus starts at the name, and Tab goes round every control once, each with a
    // name of its own, the terms' link among them.
    ASSERT_EQ(focused(), m_sheet->udiElement(DWPUDIInput, DWPUDINameTag));
    QList<QWidget*> round;
    while (round.size() < 40 && !round.contains(focused())) {
        round.append(focused());
        tab();
    }
    EXPECT_EQ(focused(), round.first()) << "Tab did not come round";
    EXPECT_EQ(QSet<QWidget*>(round.cbegin(), round.cend()), reachableControls(m_sheet));
    auto* terms = qobject_cast<QCheckBox*>(m_sheet->udiElement(DWPUDICheckbox, DWPUDITacTag));
    const qsizetype termsAt = round.indexOf(terms);
    ASSERT_GE(termsAt, 0);
    ASSERT_LT(termsAt + 1, round.size());
    EXPECT_EQ(round[termsAt + 1], m_sheet->tacTextField()) << "the terms' link follows their box";
    for (QWidget* control : round)
        EXPECT_FALSE(nameOf(control).isEmpty()) << control->metaObject()->className();
    EXPECT_EQ(nameOf(terms), m_sheet->tacTextField()->plainText());

    // The buyer fills it in by keyboard, ticks the terms with Space and opens them from their
    // link with Return and with Space, which neither goes on nor ticks anything.
    const struct
    {
        int tag;
        const char* text;
    } fields[] = {{DWPUDINameTag, "Ada Keys"},
                  {DWPUDIMailTag, "ada@example.com"},
                  {DWPUDIStreetTag, "1 Tab Row"},
                  {DWPUDICityTag, "Returnville"},
                  {DWPUDIZipCodeTag, "12345"}};
    for (const auto& field : fields) {
        ASSERT_TRUE(tabTo(m_sheet->udiElement(DWPUDIInput, field.tag)));
        press(Qt::Key_A, Qt::ControlModifier);
        type(QString::fromUtf8(field.text));
    }
    ASSERT_TRUE(tabTo(m_sheet->udiElement(DWPUDIInput, DWPUDICountryTag)));
    type(QStringLiteral("Canada")); // a space would open the menu
    EXPECT_EQ(m_sheet->transaction()->userCountry(), QStringLiteral("CA"));
    ASSERT_TRUE(tabTo(terms));
    if (terms->isChecked())
        press(Qt::Key_Space);
    press(Qt::Key_Space);
    EXPECT_TRUE(terms->isChecked());
    tab();
    ASSERT_EQ(focused(), m_sheet->tacTextField());
    press(Qt::Key_Return);
    press(Qt::Key_Space);
    EXPECT_EQ(m_opened, (QList<QUrl>{m_sheet->tacTextField()->url(), m_sheet->tacTextField()->url()}));
    EXPECT_TRUE(terms->isChecked());
    EXPECT_EQ(m_sheet->step(), 1);
    // Return on the terms box goes on, and leaves the boxes as the buyer ticked them.
    ASSERT_TRUE(tabTo(terms, false));
    const QList<QCheckBox*> boxes = m_sheet->viewAtStep(1)->findChildren<QCheckBox*>();
    QList<bool> ticked;
    for (QCheckBox* box : boxes)
        ticked.append(box->isChecked());
    waitForStep(1);
    press(Qt::Key_Return);
    waitForStep(2);
    for (qsizetype index = 0; index < boxes.size(); ++index)
        EXPECT_EQ(boxes[index]->isChecked(), ticked[index]) << nameOf(boxes[index]).toStdString();

    // The payment page: Return on the page alone does nothing; Tab reaches its "Pay now", and
    // Return on it pays.
    ASSERT_TRUE(waitUntil([&] {
        return controlOf(focused()) == m_sheet->paymentWebView() &&
               evaluate(m_sheet->paymentWebView(), QStringLiteral("!!document.getElementById('payLink')")).toBool();
    })) << nameOf(focused()).toStdString();
    EXPECT_FALSE(nameOf(focused()).isEmpty());
    press(Qt::Key_Return);
    ASSERT_TRUE(tabTo(previous)) << "Tab never left the page for Previous Step";
    EXPECT_EQ(m_sheet->step(), 2);
    EXPECT_FALSE(m_sheet->hasEnded());
    ASSERT_TRUE(tabTo(m_sheet->paymentWebView()));
    for (int presses = 0; presses < 5 && focusedElement(m_sheet->paymentWebView()) != u"payLink"; ++presses)
        tab();
    ASSERT_EQ(focusedElement(m_sheet->paymentWebView()), QStringLiteral("payLink"));
    QSignalSpy shown(m_sheet, &DWPPaySheetController::stepShown);
    const QString transaction = m_sheet->transaction()->transactionID();
    ASSERT_FALSE(transaction.isEmpty());
    press(Qt::Key_Return);

    // The confirmation: the last step shows, the gateway confirms the payment and the store says so.
    ASSERT_TRUE(waitUntil([&] { return shown.contains(QVariantList{3}) || m_sheet->hasEnded(); }));
    ASSERT_TRUE(waitUntil([&] { return m_sheet->hasEnded() && !m_alerts.alerts().isEmpty(); }));
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_TRUE(m_alerts.alerts().first().informativeText.contains(transaction))
        << m_alerts.alerts().first().informativeText.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Styles, StoreByKeyboard, ::testing::ValuesIn(kStyles), styleName);

class StoreEscape : public dw::test::PaySheetTest, public ::testing::WithParamInterface<const char*>
{
protected:
    StoreEscape() : m_style(GetParam()) {}
    StyleOfRow m_style;
};

// Escape leaves the store from every step, wherever the focus is: in a page (whose view takes
// every key), on a check box, a field or a button. At the payment page the gateway's word comes
// first: the purchase the buyer left was never paid, and is taken back.
TEST_P(StoreEscape, LeavesTheStoreFromEveryStepAndFromInsideThePages)
{
    expectTheDesktopsThemeInForce();
    if (HasFatalFailure())
        return;
    const struct
    {
        const char* name;
        std::function<void()> reach;  // opens a sheet and goes to the step
        std::function<QWidget*()> on; // the control that has the focus when Escape is pressed
    } rows[] = {
        {"the store page", [&] { openSheet(); }, [&]() -> QWidget* { return m_sheet->bomWebView(); }},
        {"Cancel", [&] { openSheet(); },
         [&]() -> QWidget* { return DWPPaySheetControllerForTesting::previousButton(*m_sheet); }},
        {"the form's terms box",
         [&] {
             openSheet();
             next();
         },
         [&]() -> QWidget* { return m_sheet->udiElement(DWPUDICheckbox, DWPUDITacTag); }},
        {"the form's name field",
         [&] {
             openSheet();
             next();
         },
         [&]() -> QWidget* { return m_sheet->udiElement(DWPUDIInput, DWPUDINameTag); }},
        {"the payment page",
         [&] {
             useChargingPage();
             ASSERT_TRUE(openAtThePayNowPage());
         },
         [&]() -> QWidget* { return m_sheet->paymentWebView(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startRow();
        row.reach();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_sheet));
        waitForStep();
        ASSERT_TRUE(tabTo(row.on()));
        const int step = m_sheet->step();
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return m_sheet->hasEnded(); })) << "Escape at step " << step;
        EXPECT_FALSE(m_sheet->isVisible());
        EXPECT_EQ(charges(), 0);
        if (step == 2) {
            EXPECT_TRUE(gatewayReceived("TransactionAbortRequest")) << "the purchase left was not taken back";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, StoreEscape, ::testing::ValuesIn(kStyles), styleName);

class StoreFocus : public dw::test::PaySheetTest
{};

// A control the buyer left the focus on may go for a while: "Check again" hides while its check
// runs, Next is disabled while the form waits for its checks. The focus goes back, never on to the
// next control (a check box that the next Space ticks, a Cancel), and returns with the control: the
// next Tab goes where it went before.
TEST_F(StoreFocus, AControlThatGoesForAWhileTakesTheFocusBackWhenItReturns)
{
    // The VAT service is down, and the mail server known; each row holds one of their answers.
    std::atomic<Gate*> holding = nullptr;
    const auto hold = [&holding] {
        if (Gate* gate = holding.load())
            gate->wait();
    };
    m_vies.addRoute({.path = dw::test::kVatServicePath}, [hold](const dw::test::FakeHttpRequest&) {
        hold();
        return FakeHttpReply{.status = 500, .body = dw::test::soapFault("MS_UNAVAILABLE")};
    });
    m_dnsResponder = [hold](const QByteArray& query) {
        hold();
        return dw::test::mxReply(query, {{10, "mx.example.com"}});
    };
    DWPPaySheetController* sheet = openSheet();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    next();
    fillForm();
    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet) && !sheet->isWindowResizing(); }));
    auto* usesVat = sheet->viewAtStep(1)->findChild<QCheckBox*>(QStringLiteral("usesVatId"));
    auto* vatEdit = sheet->udiElement(DWPUDIInput, DWPUDIVatTag);
    auto* checkAgain = sheet->findChild<QPushButton*>(QStringLiteral("checkVatAgainButton"));
    ASSERT_TRUE(tabTo(usesVat));
    press(Qt::Key_Space);
    tab();
    ASSERT_EQ(focused(), vatEdit);
    type(QStringLiteral("FR 40 303 265 045"));
    settle();
    ASSERT_TRUE(waitUntil([&] { return checkAgain->isVisible(); })) << "the failed check offers no second one";

    const struct
    {
        const char* name;
        QWidget* control;
        std::function<void()> prepare;
        QWidget* heldOn; // where the focus waits meanwhile (null: on the window, on no control)
    } rows[] = {
        {"Check again, hidden while its check runs", checkAgain, [] {}, vatEdit},
        {"Next, disabled while the form waits for the mail check", sheet->nextButton(),
         [&] {
             // Without a name the form stays once the check has answered, and Next is back.
             ASSERT_TRUE(tabTo(sheet->udiElement(DWPUDIInput, DWPUDINameTag)));
             press(Qt::Key_Backspace);
             ASSERT_TRUE(tabTo(sheet->udiElement(DWPUDIInput, DWPUDIMailTag)));
             type(QStringLiteral("buyer@example.org"));
             ASSERT_TRUE(sheet->transaction()->isCheckingMail());
         },
         nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Gate gate;
        holding = &gate;
        row.prepare();
        ASSERT_TRUE(tabTo(row.control));
        tab();
        QWidget* after = focused();
        ASSERT_TRUE(tabTo(row.control, false));
        const QList<QCheckBox*> boxes = sheet->findChildren<QCheckBox*>();
        QList<bool> ticked;
        for (QCheckBox* box : boxes)
            ticked.append(box->isChecked());

        press(Qt::Key_Space);
        EXPECT_FALSE(row.control->isVisible() && row.control->isEnabled()) << "the control stayed";
        EXPECT_EQ(focused(), row.heldOn ? row.heldOn : static_cast<QWidget*>(sheet)) << nameOf(focused()).toStdString();
        holding = nullptr;
        gate.open();
        ASSERT_TRUE(waitUntil([&] { return row.control->isVisible() && row.control->isEnabled(); }));
        EXPECT_EQ(focused(), row.control) << nameOf(focused()).toStdString();
        EXPECT_EQ(sheet->step(), 1);
        tab();
        EXPECT_EQ(focused(), after) << nameOf(focused()).toStdString();
        for (qsizetype index = 0; index < boxes.size(); ++index)
            EXPECT_EQ(boxes[index]->isChecked(), ticked[index]) << nameOf(boxes[index]).toStdString();
    }
}

// Before the buyer's first key or click the focus is the step's, whatever Qt does with it: it moves
// the focus on to the window's first control (Cancel, which the buyer's Space or Return would take)
// when the window is activated again after the control it had has gone, and to none when that
// control is destroyed, as a page's view is replaced while the page loads. Once the buyer has
// moved it, the focus is theirs.
TEST_F(StoreFocus, UntilTheBuyerActsTheFocusStaysWithTheStep)
{
    DWPPaySheetController* sheet = openSheet();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    waitForStep();
    ASSERT_TRUE(waitUntil([&] { return controlOf(focused()) == sheet->bomWebView(); }))
        << nameOf(focused()).toStdString();
    QWidget* page = focused();
    QWidget elsewhere; // another window of the desktop
    elsewhere.resize(200, 100);
    const auto awayAndBack = [&] {
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    };
    const struct
    {
        const char* name;
        std::function<void()> move;
    } rows[] = {
        {"on to Cancel",
         [&] { DWPPaySheetControllerForTesting::previousButton(*sheet)->setFocus(Qt::ActiveWindowFocusReason); }},
        {"to none", [&] { page->clearFocus(); }},
        {"to another window and back", awayAndBack},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.move();
        EXPECT_TRUE(waitUntil([&] { return focused() == page; })) << nameOf(focused()).toStdString();
    }

    ASSERT_TRUE(tabTo(DWPPaySheetControllerForTesting::previousButton(*sheet)));
    awayAndBack();
    EXPECT_EQ(focused(), DWPPaySheetControllerForTesting::previousButton(*sheet)) << nameOf(focused()).toStdString();
    EXPECT_EQ(sheet->step(), 0);
}

class UnreachableStore : public dw::test::StoreChecksTest
{};

// A store whose server is not there (a closed port) is told once, by the alert that says why: the
// host's own when the host tells the buyer, else the sheet's, which names the server and what it did.
TEST_F(UnreachableStore, IsToldOnceByTheAlertThatNamesTheCause)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    struct Host : DWPaymentDelegate
    {
        explicit Host(bool tells) : m_tells(tells) {}
        bool paymentControllerErrorOccurredGettingPlist(DWPaymentController*, const QString& error,
                                                        const QUrl&) override
        {
            if (!m_tells)
                return false;
            dw::postToMain([error] {
                dw::AlertRequest alert;
                alert.messageText = QStringLiteral("Can't reach server");
                alert.informativeText = error;
                alert.buttons = {QStringLiteral("OK")};
                dw::queueAlert(alert);
            });
            return true;
        }
        bool m_tells;
    };
    Host tells(true);
    Host leaves(false);
    const struct
    {
        const char* name;
        DWPaymentDelegate* host;
        const char* title;
    } rows[] = {
        {"a host that tells the buyer", &tells, "Can't reach server"},
        {"a host that leaves it to the store", &leaves, "We’re sorry, an error occurred."},
        {"no host", nullptr, "We’re sorry, an error occurred."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dw::UserDefaults::standard().setObject(base, QString::fromLatin1(DWPStoreBaseURLKey));
        dw::test::ScriptedAlertPresenter alerts;
        std::unique_ptr<DWPPaySheetController> sheet(DWPPaySheetController::newPaymentSheetOnWindow(
            nullptr, dw::payment::catalogueURL(), dw::payment::alternatePaymentMethodsURL(), {}, row.host));
        ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded() && !alerts.alerts().isEmpty(); }));
        dw::waitForBackgroundWork();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ASSERT_EQ(alerts.alerts().size(), 1) << alerts.titles().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(alerts.alerts()[0].messageText, QString::fromUtf8(row.title));
        const QString why = alerts.alerts()[0].informativeText;
        EXPECT_TRUE(why.contains(QStringLiteral("refused the connection"))) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("the store’s server"), Qt::CaseInsensitive)) << why.toStdString();
    }
}

} // namespace
