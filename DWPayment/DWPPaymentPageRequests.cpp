#include "DWPayment/DWPPaymentPageRequests.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

namespace {

int digitsIn(QStringView text)
{
    return int(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }));
}

bool isTokenCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c.isDigit() || c == u'-' || c == u'_';
}

// A date with a time of day ("2026-12-16T22:00:01.123Z", "2026-12-16 22:00:01+01:00"): a stamp of
// the moment it was sent, never the name of anything.
bool isDateTime(const QString& text)
{
    static const QRegularExpression stamp(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}[T +]\d{2}:\d{2}(:\d{2}([.,]\d+)?)?(Z|[+ -]\d{2}(:?\d{2})?)?$)"));
    return stamp.match(text).hasMatch();
}

// A long random token (hex, a uuid, a nonce, base64 of either alphabet, maybe padded): letters and
// digits mixed, or the padding no word ends in, never the shape of words.
bool isBase64Token(QStringView text)
{
    QStringView body = text;
    while (body.endsWith(u'='))
        body.chop(1);
    if (text.size() < 16 || text.size() - body.size() > 2 || body.isEmpty())
        return false;
    if (!std::all_of(body.begin(), body.end(), [](QChar c) { return isTokenCharacter(c) || c == u'+' || c == u'/'; }))
        return false;
    if (digitsIn(body) > 0 || body.size() < text.size())
        return true;
    // Without a digit: a lower-case letter followed by a capital, again and again, beside the signs
    // only base64 has, is no word (words joined by '+' or '/' have their capitals first, and a
    // name in camel case has no '+' or '/').
    if (!body.contains(u'+') && !body.contains(u'/'))
        return false;
    int turns = 0;
    for (qsizetype i = 1; i < body.size(); ++i)
        turns += body[i - 1].isLower() && body[i].isUpper() ? 1 : 0;
    return turns >= 3;
}

// What a page makes anew for each send: a time (in seconds or milliseconds, maybe with a fraction,
// or a date with its time of day) or a long random token (hex, a uuid, a nonce, base64), never a
// word. `text` as it stands in the address, its escapes undone here.
bool isVolatile(QStringView text)
{
    if (text.isEmpty())
        return false;
    const QString plain = text.contains(u'%') ? QUrl::fromPercentEncoding(text.toUtf8()) : text.toString();
    const bool number = std::all_of(plain.begin(), plain.end(), [](QChar c) { return c.isDigit() || c == u'.'; });
    if (number)
        return digitsIn(plain) >= 6;
    if (isDateTime(plain))
        return true;
    return isBase64Token(plain);
}

// A count of the page's own tries of one request ("attempt=2", "retry=1"): by its name, the same
// request sent again.
bool isAttemptCounter(QStringView name, QStringView value)
{
    if (value.isEmpty() || value.size() > 3 ||
        !std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    return name.contains(u"attempt", Qt::CaseInsensitive) || name.contains(u"retry", Qt::CaseInsensitive) ||
           name.contains(u"retries", Qt::CaseInsensitive) || name.compare(u"try", Qt::CaseInsensitive) == 0 ||
           name.compare(u"tries", Qt::CaseInsensitive) == 0;
}

// The name of a script's callback a JSONP page makes anew for each send ("cb12", "jQuery12_3456").
bool isCallbackName(QStringView name, QStringView value)
{
    if (value.isEmpty() || !(value.front().isLetter() || value.front() == u'_' || value.front() == u'$'))
        return false;
    if (!std::all_of(value.begin(), value.end(),
                     [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'.'; }))
        return false;
    const bool namedSo = name.compare(u"cb", Qt::CaseInsensitive) == 0 ||
                         name.contains(u"callback", Qt::CaseInsensitive) ||
                         name.contains(u"jsonp", Qt::CaseInsensitive);
    return digitsIn(value) >= (namedSo ? 1 : 3);
}

// One field's value as it stands (`raw`: URL-encoded), or "*" when the page makes it anew for each
// send: what retryOf() keeps of a query's item.
QString keptValue(QStringView name, QStringView value)
{
    const bool anew = isVolatile(value) || isCallbackName(name, value) || isAttemptCounter(name, value);
    return anew ? QStringLiteral("*") : value.toString();
}

// A JSON value with what the page makes anew for each send put as "*", its fields' paths added to
// `names`.
QJsonValue keptJson(const QString& path, const QJsonValue& value, QStringList& names)
{
    if (value.isObject()) {
        QJsonObject kept;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() == u"_")
                continue; // against caches only
            const QString field = path.isEmpty() ? it.key() : path + u'.' + it.key();
            names << field;
            kept.insert(it.key(), keptJson(field, it.value(), names));
        }
        return kept;
    }
    if (value.isArray()) {
        QJsonArray kept;
        const QJsonArray items = value.toArray();
        for (const QJsonValue item : items)
            kept.append(keptJson(path + QStringLiteral("[]"), item, names));
        return kept;
    }
    const QString name = path.section(u'.', -1);
    if (value.isString())
        return keptValue(name, value.toString());
    if (value.isDouble()) {
        const double number = value.toDouble();
        const QString text =
            number == double(qint64(number)) ? QString::number(qint64(number)) : QString::number(number, 'g', 17);
        return keptValue(name, text) == u"*" ? QJsonValue(QStringLiteral("*")) : value;
    }
    return value;
}

} // namespace

DWPPaymentPageRequests::Body DWPPaymentPageRequests::bodyOf(const QByteArray& text)
{
    QStringList names;
    QByteArray kept;
    const QByteArray trimmed = text.trimmed();
    QJsonParseError error{};
    const QJsonDocument json =
        trimmed.startsWith('{') || trimmed.startsWith('[') ? QJsonDocument::fromJson(trimmed, &error) : QJsonDocument();
    if (!json.isNull() && error.error == QJsonParseError::NoError) {
        const QJsonValue value = keptJson(QString(), json.isObject() ? QJsonValue(json.object()) : json.array(), names);
        kept = "json " + (value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray()))
                             .toJson(QJsonDocument::Compact);
    } else {
        // Fields as a form sends them ("name=value&..."), as a query's items are kept.
        QStringList items;
        for (const QString& item : QString::fromUtf8(text).split(u'&')) {
            const QString name = item.section(u'=', 0, 0);
            if (name == u"_")
                continue;
            names << name;
            items << (item.contains(u'=') ? name + u'=' + keptValue(name, item.section(u'=', 1)) : item);
        }
        kept = "form " + items.join(u'&').toUtf8();
    }
    // Only a digest is held: the values may be the buyer's card.
    return Body{.retry = QString::fromLatin1(QCryptographicHash::hash(kept, QCryptographicHash::Sha256).toHex()),
                .form = names.join(u'&')};
}

bool DWPPaymentPageRequests::mayBeSameBody(const std::optional<Body>& one, const std::optional<Body>& other)
{
    return !one || !other || one->retry == other->retry;
}

bool DWPPaymentPageRequests::mayBeSameForm(const std::optional<Body>& one, const std::optional<Body>& other)
{
    return !one || !other || one->form == other->form;
}

bool DWPPaymentPageRequests::mayAnswer(const Sent& sent, const std::optional<Body>& body)
{
    return !sent.body || (body && body->retry == sent.body->retry);
}

void DWPPaymentPageRequests::reset()
{
    *this = DWPPaymentPageRequests();
}

void DWPPaymentPageRequests::documentBegins()
{
    m_buyerActed = false;
    m_habits.clear();
}

void DWPPaymentPageRequests::buyerActed(Action action)
{
    m_buyerActed = true;
    ++m_actions;
    m_lastActionPressed = action == Action::Press;
    if (m_lastActionPressed)
        ++m_presses;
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

QString DWPPaymentPageRequests::operationOf(const QUrl& url)
{
    QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    for (QString& segment : segments)
        if (isVolatile(segment))
            segment = QStringLiteral("*");
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
               .toString(QUrl::FullyEncoded) +
           segments.join(u'/');
}

QString DWPPaymentPageRequests::retryOf(const QByteArray& method, const QUrl& url)
{
    QStringList items;
    const auto query = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
    for (const auto& [name, value] : query) {
        if (name == u"_")
            continue; // against caches only
        items << name + u'=' + keptValue(name, value);
    }
    return QString::fromLatin1(method.toUpper()) + u' ' + operationOf(url) + u'?' + items.join(u'&');
}

QString DWPPaymentPageRequests::formOf(const QByteArray& method, const QUrl& url)
{
    QStringList names;
    const auto query = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
    for (const auto& item : query)
        if (item.first != u"_")
            names << item.first;
    return QString::fromLatin1(method.toUpper()) + u' ' + operationOf(url) + u'?' + names.join(u'&');
}

QString DWPPaymentPageRequests::habitOf(const QByteArray& method, const QUrl& url)
{
    return QString::fromLatin1(method.toUpper()) + u' ' + operationOf(url);
}

bool DWPPaymentPageRequests::asksAfter(const Sent& sent) const
{
    // Its answer has shown, and the gateway holds a payment: what the page sends anew there asks
    // after it (a bank's status poll). Before its answer, the request may still be on its way, or
    // be what the page tries again.
    return m_underWay && sent.answered != 0 && sent.shown;
}

bool DWPPaymentPageRequests::pressedAgainSince(const Sent& sent) const
{
    return sent.pressed && m_presses > sent.presses;
}

DWPPaymentPageRequests::Judgement DWPPaymentPageRequests::judgeRepeat(const Sent& sent, bool habit) const
{
    // Checked first: a repeat of what followed a press is kept back whoever sends it, the buyer
    // pressing again or a page that sends it again on its own (one that reloaded itself, a stream
    // that reconnects) before the buyer did anything else.
    if (pressedAgainSince(sent))
        return Judgement::KeepBack;
    if (habit)
        return Judgement::PagesOwn;
    // What followed a press stays the buyer's payment, whatever keys came since (a page that
    // retries its request after the buyer touched Shift).
    if (m_underWay || sent.pressed)
        return Judgement::KeepBack;
    // It followed typing: the page's answer to the keys.
    return Judgement::Counts;
}

bool DWPPaymentPageRequests::isPagesHabit(const QByteArray& method, const QUrl& url) const
{
    const auto habit = m_habits.constFind(habitOf(method, url));
    return habit != m_habits.cend() && habit.value() == m_presses;
}

void DWPPaymentPageRequests::noteHabit(const QByteArray& method, const QUrl& url, bool document)
{
    // The main frame's request begins a document rather than being one of its habits.
    if (document)
        return;
    const QString habit = habitOf(method, url);
    if (!m_buyerActed || m_habits.contains(habit))
        m_habits.insert(habit, m_presses);
}

DWPPaymentPageRequests::Judgement DWPPaymentPageRequests::judge(const QByteArray& method, const QUrl& url,
                                                                const std::optional<Body>& body) const
{
    const QString key = keyOf(method, url);
    const QString retry = retryOf(method, url);
    const bool habit = isPagesHabit(method, url);
    // What was counted and not cleared that the request repeats: the same method and address (with
    // a body that may be the same), or the same sent again with what the page makes anew for each
    // send. The strictest of them judges it.
    // The same fields there with other values, before the payment's answer has shown, are the
    // payment sent again with what the page makes for each send that no rule knows (a count of its
    // sends, a short id, a time of day); a question after it asks with fields of its own, or once
    // the answer has shown.
    std::optional<Judgement> repeat;
    for (const Sent& sent : m_out)
        if (sent.key == key && (mayBeSameBody(sent.body, body) || (mayBeSameForm(sent.body, body) && !asksAfter(sent))))
            repeat = std::max(repeat.value_or(Judgement::PagesOwn), judgeRepeat(sent, habit));
    // The buyer's press sends it anew (a new callback name, a new time): the payment again, whatever
    // the gateway said of the first.
    if (!repeat)
        for (const Sent& sent : m_out)
            if (sent.retry == retry && mayBeSameBody(sent.body, body) && (pressedAgainSince(sent) || !asksAfter(sent)))
                repeat = std::max(repeat.value_or(Judgement::PagesOwn), judgeRepeat(sent, habit));
    if (repeat)
        return *repeat;
    // A payment whose address or method changes with each press (a script's callback name, a query
    // against caches, a time in its path, a page that sends it by GET and by POST) is the same
    // payment: the buyer's next press waits for the gateway's word too.
    // Once the gateway holds the payment, only what differs from it in more than what the page
    // makes anew for each send may ask after it there.
    // The same form sent again with other values (another card in a JSONP page's query) is the
    // buyer's payment again too, asked after or not. Another form there sent as the buyer types (a
    // card-brand lookup at the payment's path) is the page's answer to the keys.
    const QString operation = operationOf(url);
    const QString form = formOf(method, url);
    if (std::any_of(m_out.cbegin(), m_out.cend(), [this, &operation, &retry, &form, &body](const Sent& sent) {
            return pressedAgainSince(sent) && sent.operation == operation &&
                   ((sent.retry == retry && mayBeSameBody(sent.body, body)) ||
                    (sent.form == form && mayBeSameForm(sent.body, body)) || (m_lastActionPressed && !asksAfter(sent)));
        }))
        return Judgement::KeepBack;
    if (m_underWay) {
        // The buyer presses again where a press of theirs sent the page on while the payment was
        // under way (a bank's confirmation) before its answer came: that one goes on alone. Once
        // answered (a code mistyped), the buyer's next try goes.
        const auto pressed = m_pressedUnderWay.constFind(key);
        if (pressed != m_pressedUnderWay.cend() && !pressed.value().answered && m_presses > pressed.value().presses)
            return Judgement::KeepBack;
    }
    if (habit || !m_buyerActed || m_clearedSinceBuyerActed.contains(retry) || m_underWay)
        return Judgement::PagesOwn;
    return Judgement::Counts;
}

DWPPaymentPageRequests::Judgement DWPPaymentPageRequests::judgeNavigation(const QUrl& url) const
{
    // As strict as the request of any method it may turn out to be.
    QSet<QByteArray> methods{"GET", "POST"};
    for (auto it = m_out.cbegin(); it != m_out.cend(); ++it)
        methods.insert(it.key().section(u' ', 0, 0).toLatin1());
    Judgement strictest = Judgement::PagesOwn;
    for (const QByteArray& method : std::as_const(methods))
        strictest = std::max(strictest, judge(method, url));
    return strictest;
}

void DWPPaymentPageRequests::count(const QByteArray& method, const QUrl& url, bool document,
                                   const std::optional<Body>& body)
{
    const QString key = keyOf(method, url);
    noteHabit(method, url, document);
    // Answers are told by address (and by body, when told): what else still waits for one there that
    // this one's may be taken for is answered only once this one's has come too, and this one's
    // only after theirs that it may be taken for.
    int awaitedBefore = 0;
    const QString stored = body ? key + u'\n' + body->retry : key;
    for (auto it = m_out.begin(); it != m_out.end(); ++it) {
        Sent& other = it.value();
        if (other.key != key || it.key() == stored || other.answered != 0)
            continue;
        if (!body)
            awaitedBefore += std::max(0, other.sends - other.answers);
        if (mayAnswer(other, body)) {
            ++other.sends;
            other.shown = false;
        }
    }
    Sent& sent = m_out[stored];
    const bool again = sent.serial != 0;
    // Sent again as the buyer types, what followed a press still may be the buyer's payment: the
    // next press waits for the gateway's word.
    sent = Sent{.key = key,
                .address = addressOf(url),
                .body = body,
                .operation = operationOf(url),
                .retry = retryOf(method, url),
                .form = formOf(method, url),
                .serial = ++m_serial,
                .actions = m_actions,
                .presses = m_presses,
                .pressed = m_lastActionPressed || (again && sent.pressed),
                .sends = (again ? sent.sends + 1 : 1) + awaitedBefore,
                .answers = again ? sent.answers : 0,
                .document = document || sent.document};
    m_clearedSinceBuyerActed.remove(sent.retry);
}

void DWPPaymentPageRequests::leavesAsPagesOwn(const QByteArray& method, const QUrl& url, bool document,
                                              const std::optional<Body>& body)
{
    noteHabit(method, url, document);
    if (m_underWay && document && m_buyerActed && m_lastActionPressed)
        m_pressedUnderWay.insert(keyOf(method, url), PressedUnderWay{.presses = m_presses});
    // Its answer comes to the same address as that of a counted request still awaiting its own, and
    // may be taken for it: that one's answer is known to have come only once both have.
    const QString key = keyOf(method, url);
    for (Sent& sent : m_out) {
        if (sent.key != key || sent.answered != 0 || !mayAnswer(sent, body))
            continue;
        ++sent.sends;
        sent.shown = false;
    }
}

bool DWPPaymentPageRequests::answered(const QUrl& url, const std::optional<Body>& body)
{
    const QString address = addressOf(url);
    bool any = false;
    for (Sent& sent : m_out) {
        if (sent.answered == 0 && sent.address == address && mayAnswer(sent, body) && ++sent.answers >= sent.sends) {
            sent.answered = ++m_serial;
            any = true;
        }
    }
    return any;
}

void DWPPaymentPageRequests::showed(const QUrl& url, const std::optional<Body>& body)
{
    const QString address = addressOf(url);
    for (Sent& sent : m_out)
        if (sent.address == address && mayAnswer(sent, body))
            sent.shown = true;
}

bool DWPPaymentPageRequests::documentAnswered(bool shown)
{
    for (PressedUnderWay& pressed : m_pressedUnderWay)
        pressed.answered = pressed.answered || shown;
    bool any = false;
    for (Sent& sent : m_out) {
        if (sent.answered == 0 && sent.document) {
            sent.answers = sent.sends;
            sent.answered = ++m_serial;
            sent.shown = shown;
            any = true;
        }
    }
    return any;
}

bool DWPPaymentPageRequests::awaitsAnAnswer() const
{
    return std::any_of(m_out.cbegin(), m_out.cend(),
                       [](const Sent& sent) { return sent.answered == 0 || !sent.shown; });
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
        for (const Sent& sent : std::as_const(cleared))
            m_clearedSinceBuyerActed.insert(sent.retry);
        m_saidUnpaid = true;
        m_underWay = false;
        m_pressedUnderWay.clear();
        return;
    }
    // A payment is under way or made. Said right after "unpaid", that answer may have reached the
    // gateway before the request that pays: what it cleared since the buyer's last action may carry
    // it, and so may all it cleared when nothing counted before the question explains the payment.
    if (m_saidUnpaid) {
        const bool coversAny =
            std::any_of(m_out.cbegin(), m_out.cend(), [covering](const Sent& sent) { return sent.serial <= covering; });
        for (auto it = m_lastCleared.cbegin(); it != m_lastCleared.cend(); ++it) {
            if (coversAny && it.value().actions != m_actions)
                continue;
            Sent again = it.value();
            again.serial = covering;
            again.unpaidsWithoutAnswer = 0;
            m_out.insert(it.key(), again);
            m_clearedSinceBuyerActed.remove(again.retry);
        }
        m_lastCleared.clear();
    }
    m_saidUnpaid = false;
    m_underWay = !m_out.isEmpty();
}
