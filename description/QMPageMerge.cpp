#include "description/QMPageMerge.h"

#include "description/MiscMerge/MiscMergeEngine.h"
#include "description/MiscMerge/MiscMergeTemplate.h"
#include "description/MiscMerge/MiscMergeValues.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWFormat.h"
#include "platform/core/MarkupEscapes.h"

#include <QRandomGenerator>

namespace {

// A value held out of the text between passes is a mark no text holds: two noncharacters around a
// number that is new for every merge, and the value's index. A noncharacter that a text brings
// along is no mark (it lacks the number), and the page's sanitizer replaces it.
constexpr char16_t kMarkStart = 0xFDD0;
constexpr char16_t kMarkEnd = 0xFDD1;

bool isNoncharacter(QChar c)
{
    return c.unicode() >= 0xFDD0 && c.unicode() <= 0xFDEF;
}

} // namespace

QMPageMerge::QMPageMerge(QVariant mergeObject) : m_object(std::move(mergeObject))
{
    m_tokenStart = QChar(kMarkStart) + QString::number(QRandomGenerator::global()->generate64(), 16) + u':';
}

QString QMPageMerge::pageTextOfValue(const QVariant& value)
{
    if (miscmerge::isMarkup(value))
        return value.toString();
    // Escaped for any place of a page, an attribute in either quotes too; a noncharacter is no
    // mark of ours (see above) and reads as U+FFFD.
    QString text = miscmerge::textOf(value);
    for (QChar& c : text) {
        if (isNoncharacter(c))
            c = QChar::ReplacementCharacter;
    }
    return dw::escapedHTMLAttribute(text);
}

QString QMPageMerge::merged(const QString& text, const QList<Delimiters>& passes)
{
    QString result = text;
    for (const auto& [start, end] : passes) {
        if (result.isEmpty())
            break;
        auto mergeTemplate = std::make_shared<MiscMergeTemplate>();
        mergeTemplate->setStartDelimiter(start, end);
        mergeTemplate->parseString(result, m_object);
        MiscMergeEngine engine(mergeTemplate);
        if (passes.size() == 1) {
            engine.setValueWriter(&QMPageMerge::pageTextOfValue);
        } else {
            engine.setValueWriter([this](const QVariant& value) -> QString {
                return m_tokenStart + QString::number(indexOfValue(value)) + QChar(kMarkEnd);
            });
        }
        result = engine.executeWithObject(m_object);
    }
    return passes.size() == 1 ? result : expanded(result);
}

qsizetype QMPageMerge::indexOfValue(const QVariant& value)
{
    // A value written again and again (in a loop) is held once. The engine hands the same text
    // over each time (shared, not copied), so it is known again by its characters' place without
    // being escaped and hashed anew: a long value in every pass of a loop costs one escape.
    const bool text = miscmerge::isText(value);
    const QString original = text ? value.toString() : QString();
    const bool markup = miscmerge::isMarkup(value);
    if (text && !original.isEmpty()) {
        const auto seen = m_seenTexts.constFind(original.constData());
        if (seen != m_seenTexts.constEnd() && seen->original.size() == original.size() && seen->markup == markup)
            return seen->index;
    }
    const QString written = pageTextOfValue(value);
    qsizetype index = m_indexOfValue.value(written, -1);
    if (index < 0) {
        index = m_values.size();
        m_values << written;
        m_indexOfValue.insert(written, index);
    }
    if (text && !original.isEmpty())
        m_seenTexts.insert(original.constData(), {original, markup, index});
    return index;
}

QString QMPageMerge::expanded(const QString& text) const
{
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    bool full = false;
    while (true) {
        const qsizetype mark = text.indexOf(m_tokenStart, from);
        const qsizetype end = mark < 0 ? -1 : text.indexOf(QChar(kMarkEnd), mark + m_tokenStart.size());
        if (mark < 0 || end < 0) {
            out += QStringView(text).mid(from);
            break;
        }
        out += QStringView(text).mid(from, mark - from);
        bool valid = false;
        const qsizetype index =
            QStringView(text).mid(mark + m_tokenStart.size(), end - mark - m_tokenStart.size()).toLongLong(&valid);
        if (valid && index >= 0 && index < m_values.size() && !full) {
            // A design that repeats a long value stays within the bound a merge has.
            if (m_values.at(index).size() > MiscMergeEngine::kMaxOutputLength - out.size()) {
                dw::consoleWrite(dw::format("QMPageMerge: Stopped writing values after %ld characters; the rest of "
                                            "them is left out.",
                                            long(out.size())));
                full = true;
            } else {
                out += m_values.at(index);
            }
        }
        from = end + 1;
    }
    return out;
}
