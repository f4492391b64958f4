#include "DWPayment/DWPPaymentPageRequests.h"

#include <algorithm>
#include <utility>

void DWPPaymentPageRequests::reset()
{
    *this = DWPPaymentPageRequests();
}

void DWPPaymentPageRequests::documentBegins()
{
    m_buyerActed = false;
}

void DWPPaymentPageRequests::buyerActed()
{
    m_buyerActed = true;
    ++m_actions;
    // What the buyer does now may send anything anew.
    m_clearedSinceBuyerActed.clear();
}

QString DWPPaymentPageRequests::addressOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFragment).toString();
}

QString DWPPaymentPageRequests::keyOf(const QByteArray& method, const QUrl& url)
{
    return QString::fromLatin1(method.toUpper()) + u' ' + addressOf(url);
}

bool DWPPaymentPageRequests::isOutByAddress(const QString& address) const
{
    const QString tail = u' ' + address;
    const auto keys = m_out.keys();
    return std::any_of(keys.cbegin(), keys.cend(), [&tail](const QString& key) { return key.endsWith(tail); });
}

DWPPaymentPageRequests::Judgement DWPPaymentPageRequests::judge(const QByteArray& method, const QUrl& url) const
{
    const QString key = keyOf(method, url);
    // Checked first: a repeat is kept back whoever sends it, the buyer or a page that has not been
    // touched yet (one that reloaded itself and sends again).
    if (m_out.contains(key))
        return Judgement::KeepBack;
    if (!m_buyerActed || m_clearedSinceBuyerActed.contains(key) || m_underWay)
        return Judgement::PagesOwn;
    return Judgement::Counts;
}

DWPPaymentPageRequests::Judgement DWPPaymentPageRequests::judgeNavigation(const QUrl& url) const
{
    const QString address = addressOf(url);
    if (isOutByAddress(address))
        return Judgement::KeepBack;
    if (!m_buyerActed || m_underWay)
        return Judgement::PagesOwn;
    const QString tail = u' ' + address;
    if (std::any_of(m_clearedSinceBuyerActed.cbegin(), m_clearedSinceBuyerActed.cend(),
                    [&tail](const QString& key) { return key.endsWith(tail); }))
        return Judgement::PagesOwn;
    return Judgement::Counts;
}

void DWPPaymentPageRequests::count(const QByteArray& method, const QUrl& url, bool document)
{
    const QString key = keyOf(method, url);
    m_out.insert(key, Sent{.serial = ++m_serial, .action = m_actions, .document = document});
    m_clearedSinceBuyerActed.remove(key);
}

bool DWPPaymentPageRequests::answered(const QUrl& url)
{
    const QString tail = u' ' + addressOf(url);
    bool any = false;
    for (auto it = m_out.begin(); it != m_out.end(); ++it) {
        if (it.value().answered == 0 && it.key().endsWith(tail)) {
            it.value().answered = ++m_serial;
            any = true;
        }
    }
    return any;
}

bool DWPPaymentPageRequests::documentAnswered()
{
    bool any = false;
    for (Sent& sent : m_out) {
        if (sent.answered == 0 && sent.document) {
            sent.answered = ++m_serial;
            any = true;
        }
    }
    return any;
}

bool DWPPaymentPageRequests::awaitsAnAnswer() const
{
    return std::any_of(m_out.cbegin(), m_out.cend(), [](const Sent& sent) { return sent.answered == 0; });
}

void DWPPaymentPageRequests::gatewaySaid(Word word, quint64 covering)
{
    if (word == Word::Unpaid) {
        // Nothing paid, and nothing on its way at the gateway: what had its answer before the
        // question left did not pay. What left after it, or whose answer had not come (it may have
        // been overtaken on its way), waits for the next answer.
        QHash<QString, Sent> cleared;
        for (auto it = m_out.begin(); it != m_out.end();) {
            Sent& sent = it.value();
            const bool answeredBefore = sent.answered != 0 && sent.answered <= covering;
            if (sent.serial <= covering && !answeredBefore)
                ++sent.unpaidsWithoutAnswer;
            if (sent.serial <= covering && (answeredBefore || sent.unpaidsWithoutAnswer >= kUnpaidsWithoutAnswer)) {
                cleared.insert(it.key(), it.value());
                it = m_out.erase(it);
            } else {
                ++it;
            }
        }
        if (!cleared.isEmpty())
            m_lastCleared = cleared;
        for (auto it = cleared.cbegin(); it != cleared.cend(); ++it)
            m_clearedSinceBuyerActed.insert(it.key());
        m_saidUnpaid = true;
        m_underWay = false;
        return;
    }
    // A payment is under way or made. Said right after "unpaid", that answer may have reached the
    // gateway before the request that pays: what it cleared since the buyer's last action may carry
    // it, and so may all it cleared when nothing counted before the question explains the payment.
    if (m_saidUnpaid) {
        const bool coversAny =
            std::any_of(m_out.cbegin(), m_out.cend(), [covering](const Sent& sent) { return sent.serial <= covering; });
        for (auto it = m_lastCleared.cbegin(); it != m_lastCleared.cend(); ++it) {
            if (coversAny && it.value().action != m_actions)
                continue;
            Sent again = it.value();
            again.serial = covering;
            again.unpaidsWithoutAnswer = 0;
            m_out.insert(it.key(), again);
            m_clearedSinceBuyerActed.remove(it.key());
        }
        m_lastCleared.clear();
    }
    m_saidUnpaid = false;
    m_underWay = !m_out.isEmpty();
}
