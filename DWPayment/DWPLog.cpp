#include "DWPayment/DWPLog.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

Q_LOGGING_CATEGORY(lcPayment, "dw.payment")

namespace dw::payment {

QString maskedForLog(const QString& value, qsizetype keep)
{
    if (value.isNull())
        return value;
    const qsizetype kept = std::clamp(keep, qsizetype(0), value.size());
    return value.left(kept) + QString(value.size() - kept, QLatin1Char('*'));
}

namespace {

// The forms a server may write a word in: without case and accents ("muller"), and with the German
// transliteration of umlauts and sharp s ("mueller", "strasse").
QStringList foldedForms(const QString& word)
{
    QString bare;
    for (const QChar c : word.normalized(QString::NormalizationForm_KD)) {
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            bare += c;
    }
    QString transliterated = word.toLower();
    transliterated.replace(u'ä', QLatin1String("ae"));
    transliterated.replace(u'ö', QLatin1String("oe"));
    transliterated.replace(u'ü', QLatin1String("ue"));
    transliterated.replace(u'ß', QLatin1String("ss"));
    QStringList forms{bare.toCaseFolded(), transliterated.toCaseFolded()};
    forms.removeDuplicates();
    return forms;
}

void maskMatches(QString& text, const QRegularExpression& pattern, const std::function<bool(QStringView)>& masks)
{
    for (auto it = pattern.globalMatch(QString(text)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!masks(match.capturedView()))
            continue;
        for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); ++i) {
            if (text.at(i).isLetterOrNumber())
                text[i] = QLatin1Char('*');
        }
    }
}

} // namespace

QString textWithoutValues(const QString& text, const QStringList& values)
{
    static const QRegularExpression words(QStringLiteral("[\\p{L}\\p{M}\\p{N}]+"));
    // A word of the buyer's inside a longer one: joined names, an address's local part.
    constexpr qsizetype kShortestInnerWord = 4;
    QSet<QString> buyerWords;
    QStringList innerWords;
    for (const QString& value : values) {
        for (auto it = words.globalMatch(value); it.hasNext();) {
            const QString word = it.next().captured();
            if (word.size() < 2)
                continue;
            for (const QString& form : foldedForms(word)) {
                buyerWords.insert(form);
                if (form.size() >= kShortestInnerWord)
                    innerWords.append(form);
            }
        }
    }
    QString masked = text;
    static const QRegularExpression mail(QStringLiteral("[^\\s<>()\\[\\],;:\"'@]+@[^\\s<>()\\[\\],;:\"'@]+"));
    maskMatches(masked, mail, [](QStringView) { return true; });
    if (!buyerWords.isEmpty()) {
        maskMatches(masked, words, [&](QStringView word) {
            for (const QString& form : foldedForms(word.toString())) {
                if (buyerWords.contains(form) ||
                    std::any_of(innerWords.cbegin(), innerWords.cend(),
                                [&](const QString& inner) { return form.contains(inner); }))
                    return true;
            }
            return false;
        });
    }
    // Digits in groups, as card numbers, IBANs and telephone numbers are written.
    static const QRegularExpression digits(QStringLiteral("\\d(?:[ ./-]?\\d){3,}"));
    maskMatches(masked, digits, [](QStringView) { return true; });
    return masked;
}

} // namespace dw::payment
