#include "platform/text/Sentences.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>

namespace dw {

namespace {

bool endsAsSentence(QStringView text)
{
    static const QString kClosing = QStringLiteral("\"')]»”’");
    static const QString kStops = QStringLiteral(".!?…");
    qsizetype end = text.size();
    while (end > 0 && kClosing.contains(text[end - 1]))
        --end;
    return end > 0 && kStops.contains(text[end - 1]);
}

struct Piece
{
    QString separator; // what stands before the sentence
    QString sentence;
};

// The sentences of a text, each with the blanks before it. A sentence ends at a stop (possibly
// closed by a quote or a bracket) followed by white space, or at the end of the text.
QList<Piece> sentencesOf(const QString& text)
{
    static const QRegularExpression kBoundary(QStringLiteral("(?<=[.!?…])([\"')\\]»”’]*)(\\s+)"));
    QList<Piece> pieces;
    qsizetype start = 0;
    QString separator;
    for (const auto& match : kBoundary.globalMatch(text)) {
        const qsizetype end = match.capturedStart(2);
        pieces.append({separator, text.mid(start, end - start)});
        separator = match.captured(2);
        start = match.capturedEnd(2);
    }
    if (start < text.size())
        pieces.append({separator, text.mid(start)});
    return pieces;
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
    return (endsAsSentence(head) ? head : head + QLatin1Char('.')) + QLatin1Char(' ') + tail;
}

QString withoutRepeatedSentences(const QString& text, const QString& before)
{
    QSet<QString> seen;
    for (const Piece& piece : sentencesOf(before))
        seen.insert(piece.sentence.trimmed());
    QString result;
    bool dropped = false;
    // A paragraph break before a dropped sentence still parts what stands around it.
    QString carried;
    for (const Piece& piece : sentencesOf(text)) {
        const QString sentence = piece.sentence.trimmed();
        if (!sentence.isEmpty() && seen.contains(sentence)) {
            dropped = true;
            if (piece.separator.contains(QLatin1Char('\n')) && !carried.contains(QLatin1Char('\n')))
                carried = piece.separator;
            continue;
        }
        seen.insert(sentence);
        QString separator = piece.separator;
        if (carried.contains(QLatin1Char('\n')) && !separator.contains(QLatin1Char('\n')))
            separator = carried;
        carried.clear();
        // The first sentence kept needs no separator before it.
        result += (result.isEmpty() ? QString() : separator) + piece.sentence;
    }
    return dropped ? result.trimmed() : text;
}

} // namespace dw
