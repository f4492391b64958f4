#include "platform/core/AlertPresenter.h"

#include "platform/core/AlertPresenterForTesting.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <set>

namespace dw {

namespace {

class ConsoleAlertPresenter final : public AlertPresenter
{
public:
    AlertResponse runModal(const AlertRequest& request) override
    {
        consoleWrite(QStringLiteral("Alert: %1 %2").arg(request.messageText, request.informativeText));
        return AlertResponse{unchosenAnswer(request)};
    }
};

ConsoleAlertPresenter s_consolePresenter;
std::atomic<AlertPresenter*> s_presenter{nullptr};

AlertPresenter& installedPresenter()
{
    AlertPresenter* p = s_presenter.load();
    return p ? *p : s_consolePresenter;
}

struct QueuedAlert
{
    AlertRequest request;
    std::function<void(AlertResponse)> handler;
    QPointer<const QObject> context;
    bool hasContext = false;
};

// The alerts open now, by the window they stand on (null: the application's own), and those
// waiting for them to close. A window's alert waits only for its own window's alerts and for the
// application's: one document's unanswered alert, perhaps under other windows, never holds back
// another document's outcome. An application alert runs a modal loop of its own and waits until
// no alert is open. Main thread only.
struct AlertQueue
{
    std::map<const void*, int> open;
    int openCount = 0;
    bool drainPosted = false;
    std::deque<QueuedAlert> waiting;

    bool isOpen(const void* window) const
    {
        const auto found = open.find(window);
        return found != open.end() && found->second > 0;
    }
    // Whether an alert on that window (null: the application's) may show now.
    bool mayShow(const void* window) const { return window ? !isOpen(nullptr) && !isOpen(window) : openCount == 0; }
    // Whether an alert that came earlier waits for the same place.
    bool waits(const void* window) const
    {
        return std::any_of(waiting.begin(), waiting.end(),
                           [window](const QueuedAlert& alert) { return alert.request.parentWindow == window; });
    }
};

AlertQueue& alertQueue()
{
    static AlertQueue queue;
    return queue;
}

void scheduleDrain();

// One open alert on a window (null: the application's). It closes once: when answered, or when the
// presenter drops a sheet's handler without calling it (a window that went with its sheet), so that
// the queue never waits forever.
class OpenAlert
{
public:
    explicit OpenAlert(const void* window) : m_window(window)
    {
        ++alertQueue().open[m_window];
        ++alertQueue().openCount;
    }
    ~OpenAlert() { close(); }
    OpenAlert(const OpenAlert&) = delete;
    OpenAlert& operator=(const OpenAlert&) = delete;

    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        AlertQueue& queue = alertQueue();
        if (--queue.open[m_window] == 0)
            queue.open.erase(m_window);
        --queue.openCount;
        scheduleDrain();
    }

private:
    const void* m_window;
    bool m_closed = false;
};

// What alertPresenter() hands out: the installed presenter, with every alert counted while open.
class TrackingPresenter final : public AlertPresenter
{
public:
    AlertResponse runModal(const AlertRequest& request) override
    {
        OpenAlert open(request.parentWindow);
        return installedPresenter().runModal(request);
    }

    void beginSheet(const AlertRequest& request, std::function<void(AlertResponse)> handler) override
    {
        auto open = std::make_shared<OpenAlert>(request.parentWindow);
        installedPresenter().beginSheet(request, [open, handler = std::move(handler)](AlertResponse response) {
            open->close();
            if (handler)
                handler(response);
        });
    }
};

TrackingPresenter s_trackingPresenter;

void show(QueuedAlert alert)
{
    if (alert.request.parentWindow) {
        s_trackingPresenter.beginSheet(alert.request, std::move(alert.handler));
        return;
    }
    const AlertResponse response = s_trackingPresenter.runModal(alert.request);
    if (alert.handler)
        alert.handler(response);
}

// Shows the first waiting alert that may show now and whose context still lives, each place's
// alerts in the order they came; the next one follows on a later turn, or when an alert closes.
void drain()
{
    AlertQueue& queue = alertQueue();
    queue.drainPosted = false;
    std::set<const void*> held;
    for (auto it = queue.waiting.begin(); it != queue.waiting.end();) {
        if (it->hasContext && !it->context) {
            it = queue.waiting.erase(it);
            continue;
        }
        const void* window = it->request.parentWindow;
        if (held.contains(window) || !queue.mayShow(window)) {
            held.insert(window);
            ++it;
            continue;
        }
        QueuedAlert next = std::move(*it);
        queue.waiting.erase(it);
        show(std::move(next));
        // Another place's alert may show as well, on a later turn.
        scheduleDrain();
        return;
    }
}

void scheduleDrain()
{
    AlertQueue& queue = alertQueue();
    if (queue.waiting.empty() || queue.drainPosted)
        return;
    // A later turn of the event loop: the code that waited for the closed alert's answer goes on
    // first. A tool without an event loop shows the next one at once.
    if (!QCoreApplication::instance()) {
        drain();
        return;
    }
    queue.drainPosted = true;
    postToMain(drain);
}

} // namespace

int unchosenAnswer(const AlertRequest& request)
{
    const qsizetype count = std::max<qsizetype>(request.buttons.size(), 1);
    return request.safeButton >= 0 && request.safeButton < count ? request.safeButton : 0;
}

AlertPresenter& alertPresenter()
{
    return s_trackingPresenter;
}

AlertPresenter* setAlertPresenter(AlertPresenter* presenter)
{
    return s_presenter.exchange(presenter);
}

bool isAlertOpen()
{
    return alertQueue().openCount > 0;
}

void queueAlert(AlertRequest request, std::function<void(AlertResponse)> handler, const QObject* context)
{
    QueuedAlert alert{std::move(request), std::move(handler), context, context != nullptr};
    AlertQueue& queue = alertQueue();
    const void* window = alert.request.parentWindow;
    if (queue.mayShow(window) && !queue.waits(window)) {
        show(std::move(alert));
        return;
    }
    queue.waiting.push_back(std::move(alert));
    scheduleDrain();
}

} // namespace dw
