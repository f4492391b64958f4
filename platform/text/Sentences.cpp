#include "platform/text/Sentences.h"

namespace dw {

namespace {

// Whether the text needs no full stop of ours at its end: it ends with one of its own (perhaps
// before a closing quote or bracket, as in “No.”), or with a mark that leads on to what we add.
bool endsWithoutNeedOfStop(QStringView text)
{
    // Words from eBay's sites in Asia end with the full-width forms of these.
    static const QString kLeadsOn = QStringLiteral(":;,–—：；，");
    static const QString kClosing = QStringLiteral("\"')]»”’」』）");
    static const QString kStops = QStringLiteral(".!?…。！？．");
    if (text.isEmpty())
        return false;
    if (kLeadsOn.contains(text.back()))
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
