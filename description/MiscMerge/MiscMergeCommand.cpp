/*
 * Holds the parsing helpers that merge commands share, together with command blocks that own their
 * commands and print them as an indented tree. Arguments are read either as unquoted runs up to a
 * stop character or as quoted strings with escapes. Conditions are parsed by recursive descent, as
 * or-lists of and-lists of primaries. A primary is a parenthesized group, a "!" negation, or an
 * argument optionally followed by an operator and a second argument. Errors are written to the
 * console under className() and parsing carries on. conditionWithString parses plain text through
 * a local subclass.
 */
#include "description/MiscMerge/MiscMergeCommand.h"

#include "description/MiscMerge/MiscMergeCommandBlock.h"
#include "description/MiscMerge/MiscMergeScanner.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWFormat.h"

#include <QHash>

namespace {

// Parentheses and "!" nest by recursion; a downloaded design must not be able to exhaust the
// stack with a long run of them.
constexpr int kMaxConditionDepth = 100;

// Whitespace and the operator and grouping characters end an unquoted argument, so "a==b" reads as
// "a", then "==", then "b".
bool isArgumentStop(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '\v':
    case '\f':
    case '<':
    case '>':
    case '!':
    case '=':
    case '(':
    case ')':
    case '|':
    case '&':
        return true;
    default:
        return false;
    }
}

// Takes the letters of the word operators too; a run is taken greedily, so "x<let" reads the run
// "<let", which matches no operator.
bool isOperatorCharacter(QChar c)
{
    return QStringView(u"=!<>ltgenq").contains(c);
}

} // namespace

MiscMergeCommandBlock::MiscMergeCommandBlock(MiscMergeCommand* owner) : m_owner(owner) {}

MiscMergeCommandBlock::~MiscMergeCommandBlock() = default;

void MiscMergeCommandBlock::addCommand(std::unique_ptr<MiscMergeCommand> command)
{
    m_commands.push_back(std::move(command));
}

// Found by pointer; ownership passes to the caller, and a command not in the block gives nullptr.
std::unique_ptr<MiscMergeCommand> MiscMergeCommandBlock::removeCommand(const MiscMergeCommand* command)
{
    for (auto it = m_commands.begin(); it != m_commands.end(); ++it) {
        if (it->get() == command) {
            std::unique_ptr<MiscMergeCommand> taken = std::move(*it);
            m_commands.erase(it);
            return taken;
        }
    }
    return nullptr;
}

// Each command indents its own lines, two spaces per level.
void MiscMergeCommandBlock::appendTree(QString& out, int indent) const
{
    for (const auto& command : m_commands)
        command->appendTree(out, indent);
}

bool MiscMergeCommand::parseFromString(const QString& text, MiscMergeTemplate& mergeTemplate)
{
    MiscMergeScanner scanner(text);
    return parseFromScanner(scanner, mergeTemplate);
}

// The base reads nothing and reports failure; command kinds that take arguments override it.
bool MiscMergeCommand::parseFromScanner(MiscMergeScanner&, MiscMergeTemplate&)
{
    return false;
}

void MiscMergeCommand::executeForMerge(MiscMergeEngine&) const {}

void MiscMergeCommand::appendLine(QString& out, int indent, const QString& line)
{
    out += QString(qsizetype(indent) * 2, u' ') + line + u'\n';
}

void MiscMergeCommand::appendTree(QString& out, int indent) const
{
    appendLine(out, indent, QStringLiteral("nothing"));
}

// Matches as a case-insensitive prefix with no check on what follows, so "or" also matches the
// start of "orange". Only a non-optional miss is reported.
bool MiscMergeCommand::eatKeyWord(const QString& keyword, MiscMergeScanner& scanner, bool isOptional) const
{
    scanner.skipPastSkipCharacters();
    const QStringView rest = QStringView(scanner.text()).mid(scanner.location());
    if (rest.startsWith(keyword, Qt::CaseInsensitive)) {
        scanner.setLocation(scanner.location() + keyword.size());
        return true;
    }
    if (!isOptional)
        error_keyword(keyword);
    return false;
}

// With toEnd, the whole rest is taken verbatim; otherwise the argument ends at the first stop
// character.
QString MiscMergeCommand::getArgumentString(MiscMergeScanner& scanner, bool toEnd) const
{
    if (scanner.isAtEnd())
        return QString();
    if (scanner.peekNextCharacter() == u'"')
        return getQuotedArgumentString(scanner, toEnd);
    const QString& text = scanner.text();
    const qsizetype start = scanner.location();
    if (toEnd) {
        scanner.scanToEnd();
        return text.mid(start);
    }
    qsizetype end = start;
    while (end < text.size() && !isArgumentStop(text.at(end)))
        ++end;
    scanner.setLocation(end);
    // Null rather than empty when nothing was read.
    return end > start ? text.mid(start, end - start) : QString();
}

// Blank skipping is switched off while the string is read and restored afterwards. A backslash
// before a quote yields the quote, and before anything else both characters are kept; for example
// "a\"b\tc" gives a"b\tc.
QString MiscMergeCommand::getQuotedArgumentString(MiscMergeScanner& scanner, bool toEnd) const
{
    const bool skipped = scanner.skipsBlanks();
    scanner.setSkipsBlanks(false);
    const QString& text = scanner.text();
    qsizetype i = scanner.location() + 1;
    // Non-null even when empty, so "" differs from no argument at all, which is null.
    QString argument = QStringLiteral("");
    bool closed = false;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            if (text.at(i + 1) != u'"')
                argument += c;
            argument += text.at(i + 1);
            i += 2;
        } else if (c == u'"') {
            ++i;
            closed = true;
            break;
        } else {
            argument += c;
            ++i;
        }
    }
    scanner.setLocation(i);
    // A missing closing quote is reported and what was read is kept. With toEnd, any non-blank
    // text after the quote is reported and appended verbatim.
    if (!closed) {
        error_closequote();
    } else if (toEnd) {
        const QString rest = scanner.remainingString();
        bool onlyBlanks = true;
        for (const QChar c : rest)
            onlyBlanks = onlyBlanks && MiscMergeScanner::isBlank(c);
        if (!onlyBlanks) {
            error_closequote();
            argument += rest;
        }
        scanner.scanToEnd();
    }
    scanner.setSkipsBlanks(skipped);
    return argument;
}

MiscMergeCondition::Operator MiscMergeCommand::getConditional(MiscMergeScanner& scanner) const
{
    scanner.skipPastSkipCharacters();
    const QString& text = scanner.text();
    const qsizetype start = scanner.location();
    qsizetype end = start;
    while (end < text.size() && isOperatorCharacter(text.at(end)))
        ++end;
    scanner.setLocation(end);
    // No operator characters at all means a single-argument condition, with no error.
    if (end == start)
        return MiscMergeCondition::None;
    const QString run = text.mid(start, end - start);
    static const QHash<QString, MiscMergeCondition::Operator> operators = {
        {QStringLiteral("=="), MiscMergeCondition::Equal},
        {QStringLiteral("="), MiscMergeCondition::Equal},
        {QStringLiteral("eq"), MiscMergeCondition::Equal},
        {QStringLiteral("<>"), MiscMergeCondition::NotEqual},
        {QStringLiteral("><"), MiscMergeCondition::NotEqual},
        {QStringLiteral("!="), MiscMergeCondition::NotEqual},
        {QStringLiteral("ne"), MiscMergeCondition::NotEqual},
        {QStringLiteral("neq"), MiscMergeCondition::NotEqual},
        {QStringLiteral("<="), MiscMergeCondition::LessOrEqual},
        {QStringLiteral("=<"), MiscMergeCondition::LessOrEqual},
        {QStringLiteral("le"), MiscMergeCondition::LessOrEqual},
        {QStringLiteral(">="), MiscMergeCondition::GreaterOrEqual},
        {QStringLiteral("=>"), MiscMergeCondition::GreaterOrEqual},
        {QStringLiteral("ge"), MiscMergeCondition::GreaterOrEqual},
        {QStringLiteral("<"), MiscMergeCondition::Less},
        {QStringLiteral("lt"), MiscMergeCondition::Less},
        {QStringLiteral(">"), MiscMergeCondition::Greater},
        {QStringLiteral("gt"), MiscMergeCondition::Greater},
    };
    const auto it = operators.constFind(run);
    // An unknown run is reported and treated as no operator; "a >= b" gives GreaterOrEqual.
    if (it == operators.constEnd()) {
        error_conditional(run);
        return MiscMergeCondition::None;
    }
    return *it;
}

std::unique_ptr<MiscMergeCondition> MiscMergeCommand::getCondition(MiscMergeScanner& scanner) const
{
    return parseOrList(scanner, 0);
}

// "or" binds more loosely than "and", so "a and b or c" becomes Or(And(a, b), c). A list of one is
// returned unwrapped.
std::unique_ptr<MiscMergeCondition> MiscMergeCommand::parseOrList(MiscMergeScanner& scanner, int depth) const
{
    std::vector<std::unique_ptr<MiscMergeCondition>> list;
    list.push_back(parseAndList(scanner, depth));
    while (eatKeyWord(QStringLiteral("or"), scanner, true) || eatKeyWord(QStringLiteral("||"), scanner, true))
        list.push_back(parseAndList(scanner, depth));
    if (list.size() == 1)
        return std::move(list.front());
    return std::make_unique<MiscMergeOrCondition>(std::move(list));
}

std::unique_ptr<MiscMergeCondition> MiscMergeCommand::parseAndList(MiscMergeScanner& scanner, int depth) const
{
    std::vector<std::unique_ptr<MiscMergeCondition>> list;
    list.push_back(parsePrimary(scanner, depth));
    while (eatKeyWord(QStringLiteral("and"), scanner, true) || eatKeyWord(QStringLiteral("&&"), scanner, true))
        list.push_back(parsePrimary(scanner, depth));
    if (list.size() == 1)
        return std::move(list.front());
    return std::make_unique<MiscMergeAndCondition>(std::move(list));
}

std::unique_ptr<MiscMergeCondition> MiscMergeCommand::parsePrimary(MiscMergeScanner& scanner, int depth) const
{
    // Only parentheses and "!" raise the depth, since "and" and "or" lists loop rather than
    // recurse. Past the limit, the rest of the text is consumed and an empty condition takes its
    // place.
    if (depth > kMaxConditionDepth) {
        dw::consoleWrite(dw::format("%@:  Condition nested too deeply; the rest is ignored.", className()));
        scanner.scanToEnd();
        return std::make_unique<MiscMergeSimpleCondition>(QString());
    }
    if (scanner.scanCharacter(u'(')) {
        std::unique_ptr<MiscMergeCondition> inner = parseOrList(scanner, depth + 1);
        // A missing ")" is reported, but the inner condition is still returned.
        if (!scanner.scanCharacter(u')'))
            error_closeparens();
        return inner;
    }
    if (scanner.scanCharacter(u'!'))
        return std::make_unique<MiscMergeNotCondition>(parsePrimary(scanner, depth + 1));
    QString left = getArgumentString(scanner, false);
    const MiscMergeCondition::Operator op = getConditional(scanner);
    if (op == MiscMergeCondition::None)
        return std::make_unique<MiscMergeSimpleCondition>(std::move(left));
    // The second argument is read right after the operator with the same stop characters as the
    // first.
    QString right = getArgumentString(scanner, false);
    return std::make_unique<MiscMergeSimpleCondition>(std::move(left), op, std::move(right));
}

void MiscMergeCommand::error_conditional(const QString& text) const
{
    dw::consoleWrite(dw::format("%@:  Unrecognized conditional:  \"%@\".", className(), text));
}

void MiscMergeCommand::error_keyword(const QString& keyword) const
{
    dw::consoleWrite(dw::format("%@:  Missing key word:  \"%@\".", className(), keyword));
}

void MiscMergeCommand::error_closequote() const
{
    dw::consoleWrite(dw::format("%@:  Closing quote missing or spurious extra argument added.", className()));
}

void MiscMergeCommand::error_closeparens() const
{
    dw::consoleWrite(dw::format("%@:  Closing parenthesis missing.", className()));
}

namespace {

// Parses conditions given as plain text.
class ConditionParser : public MiscMergeCommand
{
public:
    // Gives its own name in messages and its own text for a missing parenthesis.
    QString className() const override { return QStringLiteral("_MiscMergeConditionParser"); }
    void error_closeparens() const override { dw::consoleWrite(QStringLiteral("Error closeParens")); }
};

} // namespace

// A temporary parser command supplies the parsing helpers; the caller owns the returned condition.
std::unique_ptr<MiscMergeCondition> MiscMergeCondition::conditionWithString(const QString& text)
{
    MiscMergeScanner scanner(text);
    return ConditionParser().getCondition(scanner);
}
