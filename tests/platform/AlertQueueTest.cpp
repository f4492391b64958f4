/*
 * Drives dw::queueAlert through two presenters: the ScriptedAlertPresenter, which answers each
 * alert from a preset list and runs a hook while it is open, and HeldSheets, which leaves each
 * sheet open until the test calls its stored handler. The tests check when each queued alert
 * reaches the presenter. Alerts queued while another is open are shown later, on a turn of the
 * event loop, in the order they were queued. An alert tied to a destroyed object is dropped. A
 * window's sheets wait only behind that same window's open sheet, and an alert with no window
 * waits until no sheet is open.
 */
#include "platform/core/AlertPresenter.h"
#include "platform/core/AlertPresenterForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <QObject>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Sets only the message text, so parentWindow keeps its default and the request is an application
// alert, not a sheet.
dw::AlertRequest alert(const char* title)
{
    dw::AlertRequest request;
    request.messageText = QString::fromLatin1(title);
    return request;
}

// A presenter whose sheets stay open until the test answers them, or are dropped unanswered.
class HeldSheets final : public dw::AlertPresenter
{
public:
    // Installs itself as the presenter and keeps the one it replaced; the destructor puts that one
    // back, so each instance must live only for the length of one test.
    HeldSheets() : m_previous(dw::setAlertPresenter(this)) {}
    ~HeldSheets() override { dw::setAlertPresenter(m_previous); }

    // Records the title and answers at once with a default response.
    dw::AlertResponse runModal(const dw::AlertRequest& request) override
    {
        titles << request.messageText;
        return {};
    }
    // The handler is stored, not called, so the sheet stays open until the test calls it or
    // destroys it by clearing the vector.
    void beginSheet(const dw::AlertRequest& request, std::function<void(dw::AlertResponse)> handler) override
    {
        titles << request.messageText;
        handlers.push_back(std::move(handler));
    }

    // Titles in the order the presenter was asked to show them.
    QStringList titles;
    // Indexed in the order the sheets began, so handlers.at(i) answers the i-th sheet shown.
    std::vector<std::function<void(dw::AlertResponse)>> handlers;

private:
    dw::AlertPresenter* m_previous;
};

} // namespace

TEST(AlertQueue, ReportsArrivingDuringAModalAlertFollowItInOrder)
{
    dw::test::ScriptedAlertPresenter alerts;
    // Answers are used in order: 0 for the first alert, 1 for the second, 0 for the third.
    alerts.answer(0);
    alerts.answer(1);
    alerts.answer(0);
    QList<int> answers;
    QStringList shownWhileFirstOpen;
    // The hook runs while each alert is open; only the first alert's title makes it queue two
    // more.
    alerts.setWhileOpen([&](const dw::AlertRequest& request) {
        if (request.messageText != QLatin1String("eBay Error"))
            return;
        dw::queueAlert(alert("Resource Download Error"), [&](dw::AlertResponse r) { answers << r.buttonIndex; });
        dw::queueAlert(alert("Keychain Error"), [&](dw::AlertResponse r) { answers << r.buttonIndex; });
        // A snapshot taken inside the first alert: holding only its title shows the two new alerts
        // were not opened inside it.
        shownWhileFirstOpen = alerts.titles();
    });

    dw::queueAlert(alert("eBay Error"), [&](dw::AlertResponse r) { answers << r.buttonIndex; });

    EXPECT_EQ(shownWhileFirstOpen, QStringList{QStringLiteral("eBay Error")}) << "nothing opened inside the first";
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("eBay Error")}) << "the first one's caller goes on first";
    EXPECT_EQ(answers, QList<int>{0});
    // Spins the event loop until both later alerts have been shown and answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(alerts.titles(), (QStringList{QStringLiteral("eBay Error"), QStringLiteral("Resource Download Error"),
                                            QStringLiteral("Keychain Error")}));
    EXPECT_EQ(answers, (QList<int>{0, 1, 0}));
    EXPECT_FALSE(dw::isAlertOpen());
}

TEST(AlertQueue, AQueuedAlertOfAClosedWindowIsDropped)
{
    dw::test::ScriptedAlertPresenter alerts;
    auto window = std::make_unique<QObject>();
    bool handled = false;
    alerts.setWhileOpen([&](const dw::AlertRequest& request) {
        if (request.messageText == QLatin1String("Question"))
            dw::queueAlert(
                alert("Upload Failed"), [&](dw::AlertResponse) { handled = true; }, window.get());
    });
    (void)dw::alertPresenter().runModal(alert("Question"));
    // The window is destroyed before the event loop runs again, so the queued "Upload Failed"
    // alert is never shown and its handler never runs.
    window.reset();
    dw::queueAlert(alert("Later"));
    // Two titles, "Question" and "Later", show that the dropped alert did not hold back the next
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.titles().size() == 2; }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(alerts.titles(), (QStringList{QStringLiteral("Question"), QStringLiteral("Later")}));
    EXPECT_FALSE(handled);
}

TEST(AlertQueue, AnOpenSheetHoldsTheQueueUntilAnsweredOrDropped)
{
    HeldSheets sheets;
    // Only the address is used, as a non-null parent that makes the request a sheet.
    int window = 0; // any non-null parent makes a sheet
    dw::AlertRequest sheet = alert("Verification passed");
    sheet.parentWindow = &window;
    bool sheetAnswered = false;
    dw::queueAlert(sheet, [&](dw::AlertResponse) { sheetAnswered = true; });
    // The sheet begins during queueAlert itself, so the queue counts as open before the event loop
    // runs.
    EXPECT_TRUE(dw::isAlertOpen());
    dw::queueAlert(alert("eBay Error"));
    // One turn of the event loop, which is not enough to show the application alert while the
    // sheet is open.
    QTest::qWait(0);
    EXPECT_EQ(sheets.titles, QStringList{QStringLiteral("Verification passed")});

    // Answers the sheet; the application alert may then be shown on a later turn.
    sheets.handlers.front()({});
    EXPECT_TRUE(sheetAnswered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheets.titles.size() == 2; }, dw::test::kEventGuardMilliseconds));
    EXPECT_FALSE(dw::isAlertOpen());

    // A sheet whose window went takes its handler along unanswered: the queue goes on all the same.
    dw::queueAlert(sheet);
    dw::queueAlert(alert("Keychain Error"));
    // Destroys the handler of the sheet queued again just before, without calling it. That closes
    // the sheet too, so "Keychain Error" becomes the fourth title: the first sheet, the first
    // application alert, the sheet again, then this alert.
    sheets.handlers.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheets.titles.size() == 4; }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(sheets.titles.last(), QStringLiteral("Keychain Error"));
    EXPECT_FALSE(dw::isAlertOpen());
}

// One document's unanswered alert, perhaps under other windows, holds back only its own window's
// next alerts: another document's outcome shows at once, on its own window.
TEST(AlertQueue, AWindowsAlertsWaitOnlyForTheirOwnWindow)
{
    HeldSheets sheets;
    int lamp = 0;
    int vase = 0;
    // Two ints stand as two windows; each request is a sheet parented on one of them.
    const auto sheetOn = [](int& window, const char* title) {
        dw::AlertRequest request = alert(title);
        request.parentWindow = &window;
        return request;
    };
    QStringList answered;
    const auto note = [&answered](const char* title) {
        return [&answered, title](dw::AlertResponse) { answered << QString::fromLatin1(title); };
    };
    // The lamp's first sheet and the vase's sheet begin at once, as handlers 0 and 1. The lamp's
    // second sheet waits behind its first.
    dw::queueAlert(sheetOn(lamp, "Auction Started: lamp"), note("lamp 1"));
    dw::queueAlert(sheetOn(lamp, "Verification passed: lamp"), note("lamp 2"));
    dw::queueAlert(sheetOn(vase, "Auction Started: vase"), note("vase 1"));
    EXPECT_EQ(sheets.titles,
              (QStringList{QStringLiteral("Auction Started: lamp"), QStringLiteral("Auction Started: vase")}))
        << "the vase's alert does not wait behind the lamp's";

    // Answering the vase's sheet calls only its own note and leaves the lamp's queue as it was.
    sheets.handlers.at(1)({});
    EXPECT_EQ(answered, QStringList{QStringLiteral("vase 1")});
    QTest::qWait(0);
    EXPECT_EQ(sheets.titles.size(), 2) << "the lamp's second alert still waits for its first";

    // Answering the lamp's first sheet lets its second sheet begin, as handler 2.
    sheets.handlers.at(0)({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheets.titles.size() == 3; }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(sheets.titles.last(), QStringLiteral("Verification passed: lamp"));
    sheets.handlers.at(2)({});
    EXPECT_EQ(answered, (QStringList{QStringLiteral("vase 1"), QStringLiteral("lamp 1"), QStringLiteral("lamp 2")}));

    // The application's own alert, a modal loop of its own, waits until no window's alert is open;
    // a window's alert waits while it is open.
    dw::queueAlert(sheetOn(lamp, "Upload Failed: lamp"));
    // The sheet queued just before is open on the lamp, so this application alert waits until
    // back() answers that sheet.
    dw::queueAlert(alert("Keychain Error"));
    QTest::qWait(0);
    EXPECT_EQ(sheets.titles.last(), QStringLiteral("Upload Failed: lamp"));
    sheets.handlers.back()({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheets.titles.last() == QLatin1String("Keychain Error"); },
                                dw::test::kEventGuardMilliseconds));
    EXPECT_FALSE(dw::isAlertOpen());
}
