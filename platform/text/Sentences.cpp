#include "platform/text/Sentences.h"

namespace dw {

namespace {

// A dash or a hyphen that ends a text leads on to what follows ("The picture server —", "Preis‐").
// The ASCII hyphen-minus is one only as a dash: after a blank or another one ("It failed -", "--");
// at the end of a word it is part of it.
bool endsWithDash(QStringView text)
{
    const QChar last = text.back();
    if (last != u'-')
        return last.category() == QChar::Punctuation_Dash;
    return text.size() == 1 || text[text.size() - 2].isSpace() || text[text.size() - 2] == u'-';
}

// Whether the text needs no full stop of ours at its end: it ends with one of its own (perhaps
// before a closing quote or bracket, as in “No.”), or with a mark that leads on to what we add. A
// mark that leads on inside quotes belongs to what is quoted (a title “Offer:”): the sentence
// around it still ends with our stop.
bool endsWithoutNeedOfStop(QStringView text)
{
    // Words from eBay's sites in Asia end with the full-width (and ideographic) forms of these.
    static const QString kLeadsOn = QStringLiteral(":;,：；，、､");
    static const QString kClosing = QStringLiteral("\"')]»”’」』）");
    static const QString kStops = QStringLiteral(".!?…。！？．");
    if (text.isEmpty())
        return false;
    if (kLeadsOn.contains(text.back()) || endsWithDash(text))
        return true;
    qsizetype end = text.size();
    while (end > 0 && kClosing.contains(text[end - 1]))
        --end;
    return end > 0 && kStops.contains(text[end - 1]);
}

} // namespace

QString joinSentences(const QString& first, const QString& second)
{
    QString head = first.trimmed();
    QString tail = second.trimmed();
    if (head.isEmpty())
        return tail;
    if (tail.isEmpty())
        return head;
    return (endsWithoutNeedOfStop(head) ? head : head + QLatin1Char('.')) + QLatin1Char(' ') + tail;
}

} // namespace dw
