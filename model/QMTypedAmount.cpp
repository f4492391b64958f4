#include "model/QMTypedAmount.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/Localization.h"

#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace {

// More integer digits than this is no price eBay takes, and beyond a double's exact digits.
constexpr qsizetype kMaximumIntegerDigits = 12;
// The decimals of every currency eBay's sites list (the dollars, pound, euro, franc, złoty, krona,
// rupee, ringgit, peso, yuan): two.
constexpr qsizetype kCurrencyDecimals = 2;
// A tax or VAT rate is a percentage kept with three decimals.
constexpr qsizetype kRateDecimals = 3;
constexpr double kLargestRate = 100.0;

enum class Mark {
    Point,
    Comma,
    Space,
    Apostrophe,
};

std::optional<Mark> markOf(QChar c)
{
    switch (c.unicode()) {
    case u'.':
        return Mark::Point;
    case u',':
        return Mark::Comma;
    case u' ':
    case 0x00A0: // no-break space
    case 0x2009: // thin space
    case 0x202F: // narrow no-break space
        return Mark::Space;
    case u'\'':
    case 0x2019: // right single quotation mark, the Swiss grouping of some keyboards
    case 0x02BC:
        return Mark::Apostrophe;
    default:
        return std::nullopt;
    }
}

bool isMinus(QChar c)
{
    return c == u'-' || c == QChar(0x2212);
}

// A currency sign or code at the start (or the end) of the text: "$", "US $", "C$", "EUR", "CHF",
// "Fr.", "Rs.", and the seller's locale's own symbol ("zł", "kr").
qsizetype currencyLength(QStringView text, const QLocale& locale, bool atEnd)
{
    static const QRegularExpression kStart(
        QStringLiteral("^(?:(?:[A-Z]{1,3} ?)?\\p{Sc}|[A-Z]{3}(?![A-Za-z])|S?Fr\\.|Rs\\.?)"));
    static const QRegularExpression kEnd(
        QStringLiteral("(?:(?:[A-Z]{1,3} ?)?\\p{Sc}|(?<![A-Za-z])[A-Z]{3}|S?Fr\\.|Rs\\.?)$"));
    const QRegularExpressionMatch match = (atEnd ? kEnd : kStart).match(text.toString());
    if (match.hasMatch())
        return match.capturedLength();
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    if (!symbol.isEmpty() && (atEnd ? text.endsWith(symbol) : text.startsWith(symbol)))
        return symbol.size();
    return 0;
}

// Whether the integer digits split at the grouping mark form thousands ("1,234,567") or, grouped
// with commas, the Indian lakh and crore ("12,34,567").
bool groupedRightly(const QList<QStringView>& groups, QChar mark)
{
    if (groups.size() < 2)
        return true;
    const qsizetype first = groups.first().size();
    if (first < 1 || first > 3 || groups.last().size() != 3)
        return false;
    const qsizetype middle = groups.size() > 2 ? groups.at(1).size() : 3;
    if (middle != 3 && (middle != 2 || mark != u','))
        return false;
    if (middle == 2 && first > 2)
        return false;
    for (qsizetype index = 1; index + 1 < groups.size(); ++index) {
        if (groups.at(index).size() != middle)
            return false;
    }
    return true;
}

// Whether digits before a first mark cannot be the first group of a grouped number: none, or a
// leading zero ("0.125", "0,125", "00.125"). Grouping marks thousands of a number that starts with
// a digit other than 0; before a zero a mark can only separate the decimals.
bool leadsNoGroup(QStringView firstGroup)
{
    return firstGroup.isEmpty() || firstGroup.front() == u'0';
}

} // namespace

QMTypedAmount QMTypedAmount::read(const QString& typed, const QLocale& locale)
{
    return readText(typed, locale, Reading::Money);
}

QMTypedAmount QMTypedAmount::readNumber(const QString& typed, const QLocale& locale)
{
    return readText(typed, locale, Reading::Number);
}

QMTypedAmount QMTypedAmount::readKeptTyping(const QString& typed, const QLocale& locale)
{
    return readText(typed, locale, Reading::KeptMoney);
}

QMTypedAmount QMTypedAmount::readRate(const QString& typed, const QLocale& locale)
{
    return readText(typed, locale, Reading::Rate);
}

QMTypedAmount QMTypedAmount::readKeptRate(const QString& typed, const QLocale& locale)
{
    return readText(typed, locale, Reading::KeptRate);
}

QMTypedAmount QMTypedAmount::readText(const QString& typed, const QLocale& locale, Reading reading)
{
    const bool money = reading == Reading::Money || reading == Reading::KeptMoney;
    const bool kept = reading == Reading::KeptMoney || reading == Reading::KeptRate;
    const bool rate = reading == Reading::Rate || reading == Reading::KeptRate;
    QMTypedAmount result;
    result.m_typed = typed;
    result.m_rate = rate;
    const auto refuse = [&result](Problem problem) {
        result.m_problem = problem;
        return result;
    };
    QStringView text = QStringView(typed).trimmed();
    if (text.isEmpty())
        return refuse(Problem::Empty);

    // The sign and the currency, in either order, before the number; a currency after it.
    bool negative = false;
    for (int round = 0; round < 2; ++round) {
        if (!negative && !text.isEmpty() && isMinus(text.front())) {
            negative = true;
            text = text.mid(1).trimmed();
        }
        if (money && round == 0) {
            if (const qsizetype length = currencyLength(text, locale, false))
                text = text.mid(length).trimmed();
        }
    }
    if (money) {
        if (const qsizetype length = currencyLength(text, locale, true))
            text = text.first(text.size() - length).trimmed();
    }

    // What is left is digits and separators only.
    QList<std::pair<qsizetype, Mark>> marks;
    bool digits = false;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c >= u'0' && c <= u'9') {
            digits = true;
        } else if (const std::optional<Mark> mark = markOf(c)) {
            if (!marks.isEmpty() && marks.last().first == index - 1)
                return refuse(Problem::WrongGrouping);
            marks.append({index, *mark});
        } else {
            return refuse(Problem::NotAnAmount);
        }
    }
    if (!digits)
        return refuse(Problem::NotAnAmount);

    const auto count = [&marks](Mark kind) {
        return std::count_if(marks.begin(), marks.end(), [kind](const auto& mark) { return mark.second == kind; });
    };
    const qsizetype points = count(Mark::Point);
    const qsizetype commas = count(Mark::Comma);
    const bool otherGrouping = count(Mark::Space) + count(Mark::Apostrophe) > 0;

    // Which mark, if any, separates the decimals: its place in the text.
    qsizetype decimalAt = -1;
    if (rate && !marks.isEmpty()) {
        // A percentage has no thousands to group: its one mark separates the decimals whichever
        // the locale ("19,000" is nineteen to an American too); a second mark is no rate.
        if (marks.size() > 1 || marks.first().second == Mark::Space || marks.first().second == Mark::Apostrophe)
            return refuse(Problem::NotARate);
        decimalAt = marks.first().first;
    } else if (points > 0 && commas > 0) {
        const auto& [at, kind] = marks.last();
        if (kind != Mark::Point && kind != Mark::Comma)
            return refuse(Problem::WrongGrouping);
        if ((kind == Mark::Point ? points : commas) > 1)
            return refuse(Problem::TwoDecimalSeparators);
        decimalAt = at;
    } else if (points + commas > 0) {
        const Mark kind = points > 0 ? Mark::Point : Mark::Comma;
        const qsizetype uses = std::max(points, commas);
        const qsizetype at =
            std::find_if(marks.begin(), marks.end(), [kind](const auto& m) { return m.second == kind; })->first;
        if (uses > 1) {
            // Repeated, it groups; beside another grouping mark it would be a second decimal point.
            if (otherGrouping)
                return refuse(Problem::TwoDecimalSeparators);
        } else if (otherGrouping || leadsNoGroup(text.first(at))) {
            // Beside another grouping mark it is the decimal one. So it is after "0" or nothing
            // ("0.125", ".125"): no digits are grouped before a zero, in any locale (and three
            // decimals are refused below, never read as 125).
            decimalAt = at;
        } else {
            const QChar mark = text.at(at);
            const qsizetype after = text.size() - at - 1;
            const bool localeDecimal = locale.decimalPoint() == QString(mark);
            const bool localeGrouping = locale.groupSeparator() == QString(mark);
            // No grouping puts more than three digits after its mark: what an older release kept so
            // ("1.5000", "1,5000") has decimals there, read alike on every desktop. The seller who
            // types it now, where the mark is grouping, is asked again rather than guessed at.
            if (after == 3)
                decimalAt = localeDecimal ? at : -1;
            else if (after < 3 || !localeGrouping || kept)
                decimalAt = at;
            else
                return refuse(Problem::WrongGrouping);
        }
    }

    const QStringView integerPart = decimalAt < 0 ? text : text.first(decimalAt);
    const QStringView fraction = decimalAt < 0 ? QStringView() : text.mid(decimalAt + 1);
    for (const QChar c : fraction) {
        if (c < u'0' || c > u'9')
            return refuse(Problem::WrongGrouping);
    }
    // A price has the currency's two decimals: a third one typed is a mistake the seller is told
    // of, never a cent rounded away unseen. Zeros after them change nothing ("4,900").
    if (reading == Reading::Money || reading == Reading::Rate) {
        qsizetype significant = fraction.size();
        while (significant > 0 && fraction.at(significant - 1) == u'0')
            --significant;
        if (significant > (rate ? kRateDecimals : kCurrencyDecimals))
            return refuse(Problem::TooManyDecimals);
    }

    // The integer part: digits in groups of one grouping mark.
    QList<QStringView> groups;
    std::optional<QChar> grouping;
    qsizetype start = 0;
    for (qsizetype index = 0; index <= integerPart.size(); ++index) {
        if (index < integerPart.size() && integerPart.at(index) >= u'0' && integerPart.at(index) <= u'9')
            continue;
        if (index < integerPart.size()) {
            const Mark kind = *markOf(integerPart.at(index));
            if (grouping && *markOf(*grouping) != kind)
                return refuse(Problem::WrongGrouping);
            grouping = integerPart.at(index);
        }
        groups.append(integerPart.mid(start, index - start));
        start = index + 1;
    }
    if (grouping && (!groupedRightly(groups, *grouping) || leadsNoGroup(groups.first())))
        return refuse(Problem::WrongGrouping);
    QString integerDigits;
    for (const QStringView group : groups)
        integerDigits += group;
    if (integerDigits.isEmpty() && fraction.isEmpty())
        return refuse(Problem::NotAnAmount);
    qsizetype leadingZeros = 0;
    while (leadingZeros < integerDigits.size() && integerDigits.at(leadingZeros) == u'0')
        ++leadingZeros;
    if (integerDigits.size() - leadingZeros > kMaximumIntegerDigits)
        return refuse(Problem::TooLarge);

    const QString plain = (integerDigits.isEmpty() ? QStringLiteral("0") : integerDigits) +
                          (fraction.isEmpty() ? QString() : u'.' + fraction.toString());
    bool ok = false;
    const double magnitude = QLocale::c().toDouble(plain, &ok);
    if (!ok)
        return refuse(Problem::NotAnAmount);
    // A rate typed now is a percentage; one an older release kept is read as it stands.
    if (reading == Reading::Rate && (negative || magnitude > kLargestRate))
        return refuse(Problem::NotARate);
    result.m_value = negative ? -magnitude : magnitude;
    result.m_problem = Problem::None;
    if (money) {
        result.m_stored = dw::decimalText(result.m_value, int(kCurrencyDecimals));
        // A tiny negative amount rounds to zero; a seller must never see "-0.00".
        if (result.m_stored == QLatin1String("-0.00"))
            result.m_stored = QStringLiteral("0.00");
    } else {
        result.m_stored = dw::numberText(result.m_value);
    }
    return result;
}

QString QMTypedAmount::refusal() const
{
    switch (m_problem) {
    case Problem::None:
    case Problem::Empty:
        return QString();
    case Problem::NotAnAmount:
        return dw::localized("“%1” is not an amount.").arg(m_typed.trimmed());
    case Problem::TwoDecimalSeparators:
        return dw::localized("“%1” has two decimal separators.").arg(m_typed.trimmed());
    case Problem::WrongGrouping:
        return dw::localized("The digits of “%1” are grouped wrongly.").arg(m_typed.trimmed());
    case Problem::TooLarge:
        return dw::localized("“%1” is too large an amount.").arg(m_typed.trimmed());
    case Problem::TooManyDecimals:
        if (m_rate)
            return dw::localized("“%1” has more decimals than a rate has: three at most.").arg(m_typed.trimmed());
        return dw::localized("“%1” has more decimals than the currency has: two at most.").arg(m_typed.trimmed());
    case Problem::NotARate:
        return dw::localized("“%1” is not a rate: a percentage from 0 to 100.").arg(m_typed.trimmed());
    }
    return QString();
}
