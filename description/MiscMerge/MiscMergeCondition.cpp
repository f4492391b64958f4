/*
 * Evaluates and prints the conditions of if-style merge commands against a MiscMergeEngine. A
 * simple condition either compares two fields' values with one operator or tests whether a lone
 * field is true. The not, and and or conditions combine other conditions and evaluate them through
 * the same engine. Values come from engine.valueForField, which answers a field's own name when
 * nothing has the field, so an unknown name counts as nonempty text. Descriptions rebuild the
 * condition's text, with nested groups in parentheses.
 */
#include "description/MiscMerge/MiscMergeCondition.h"

#include "description/MiscMerge/MiscMergeEngine.h"
#include "description/MiscMerge/MiscMergeValues.h"

#include "platform/core/CocoaNumbers.h"

#include <QStringList>

namespace {

// "index pictures 2": the list named by the middle word has more elements than the last word
// says. A negative count never holds, as the count is read as an unsigned number.
std::optional<bool> indexTest(const QVariant& value, MiscMergeEngine& engine)
{
    // Only a text value of exactly three blank-separated words, the first being "index", is an
    // index test; nullopt hands the value back to the ordinary truth rules.
    if (!miscmerge::isText(value))
        return std::nullopt;
    // Looked at before it is split: a long text tested in every pass of a loop is no such test,
    // and splitting it at each of its blanks every time would hold the merge for minutes.
    const QString text = value.toString();
    const qsizetype second = text.startsWith(QStringLiteral("index ")) ? text.indexOf(u' ', 6) : -1;
    if (second < 0 || text.indexOf(u' ', second + 1) >= 0)
        return std::nullopt;
    const QStringList parts = text.split(u' ');
    // The middle word is looked up as a field; a value that is not a list makes the test false
    // rather than undecided.
    const QVariant list = engine.valueForField(parts.at(1));
    if (!miscmerge::isList(list))
        return false;
    // Example: a list of 2 pictures tested with "index pictures 2" gives 2 > 2, false; a list of 3
    // gives true.
    const auto count = static_cast<unsigned long>(list.toList().size());
    return count > static_cast<unsigned long>(static_cast<long>(dw::intValue(parts.at(2))));
}

} // namespace

QString MiscMergeSimpleCondition::operatorString() const
{
    switch (m_operator) {
    case Equal:
        return QStringLiteral("==");
    case NotEqual:
        return QStringLiteral("!=");
    case LessOrEqual:
        return QStringLiteral("<=");
    case GreaterOrEqual:
        return QStringLiteral(">=");
    case Less:
        return QStringLiteral("<");
    case Greater:
        return QStringLiteral(">");
    case None:
        break;
    }
    // None has no operator text, so it yields an empty string.
    return QString();
}

bool MiscMergeSimpleCondition::evaluateWithEngine(MiscMergeEngine& engine) const
{
    // The special words are matched on the field's name, in any letter case, before any look-up,
    // so --all-- holds even if some context has a field of that name.
    const QString word = m_leftField.toUpper();
    if (word == QStringLiteral("--NONE--") || word == QStringLiteral("--NO--"))
        return false;
    if (word == QStringLiteral("--ALL--") || word == QStringLiteral("--YES--"))
        return true;

    const QVariant left = engine.valueForField(m_leftField);
    if (m_operator != None) {
        // The result of compare is read against -1, 0 and 1; <= is written as not greater and >=
        // as not less.
        const int r = miscmerge::compare(left, engine.valueForField(m_rightField));
        switch (m_operator) {
        case Equal:
            return r == 0;
        case NotEqual:
            return r != 0;
        case LessOrEqual:
            return r != 1;
        case GreaterOrEqual:
            return r != -1;
        case Less:
            return r == -1;
        case Greater:
            return r == 1;
        case None:
            break;
        }
    }
    // Without an operator the lone value decides: an index test first, then a nonzero number, then
    // nonempty text, then any valid value of a named field.
    if (const std::optional<bool> indexed = indexTest(left, engine))
        return *indexed;
    if (miscmerge::isNumeric(left))
        return miscmerge::doubleOf(left) != 0;
    if (miscmerge::isText(left))
        return !left.toString().isEmpty();
    return left.isValid() && !m_leftField.isEmpty();
}

QString MiscMergeSimpleCondition::descriptionWithGroupParentheses(bool) const
{
    QString left = miscmerge::quotedText(m_leftField);
    if (m_operator == None)
        return left;
    // An operator value beyond Greater prints as <unknownop> instead of an empty string.
    const QString op = m_operator <= Greater ? operatorString() : QStringLiteral("<unknownop>");
    return left + u' ' + op + u' ' + miscmerge::quotedText(m_rightField);
}

bool MiscMergeNotCondition::evaluateWithEngine(MiscMergeEngine& engine) const
{
    // A missing inner condition counts as false, so its negation holds.
    return !(m_condition && m_condition->evaluateWithEngine(engine));
}

QString MiscMergeNotCondition::descriptionWithGroupParentheses(bool) const
{
    return QStringLiteral("!(") + (m_condition ? m_condition->description() : QString()) + u')';
}

QString MiscMergeListCondition::descriptionWithGroupParentheses(bool parentheses) const
{
    QStringList parts;
    for (const auto& condition : m_conditions)
        parts << condition->descriptionWithGroupParentheses(true);
    const QString joined = parts.join(joiner());
    return parentheses ? QStringLiteral("( ") + joined + QStringLiteral(" )") : joined;
}

bool MiscMergeAndCondition::evaluateWithEngine(MiscMergeEngine& engine) const
{
    // An empty and-list is false, not vacuously true; otherwise evaluation stops at the first
    // false member.
    if (m_conditions.empty())
        return false;
    for (const auto& condition : m_conditions)
        if (!condition->evaluateWithEngine(engine))
            return false;
    return true;
}

bool MiscMergeOrCondition::evaluateWithEngine(MiscMergeEngine& engine) const
{
    // Stops at the first true member; an empty or-list is false.
    for (const auto& condition : m_conditions)
        if (condition->evaluateWithEngine(engine))
            return true;
    return false;
}
