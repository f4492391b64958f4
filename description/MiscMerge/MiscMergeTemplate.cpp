/*
 * Parses template text into a tree of command blocks: parseString scans for the start and end
 * delimiters, turns the text between commands into copy commands, and hands each command text to
 * addCommandString. addCommandString builds the command from its first word and appends it to the
 * block on top of m_commandStack. Block commands push and pop that stack while they parse, and the
 * top-level block never leaves its bottom. With a merge object, a PruneState and a private engine
 * evaluate if/elseif/else conditions during the parse so that false branches are dropped. Line
 * numbers for parse errors are counted as the scan advances.
 */
#include "description/MiscMerge/MiscMergeTemplate.h"

#include "description/MiscMerge/MiscMergeTemplateForTesting.h"

#include "description/MiscMerge/MiscMergeCommandBlock.h"
#include "description/MiscMerge/MiscMergeCommands_p.h"
#include "description/MiscMerge/MiscMergeEngine.h"
#include "description/MiscMerge/NSString+MiscAdditions.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Paths.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace {

// A function-local static, filled with the default folders on first use; includeFolders() and the
// testing setter read and replace this one list for the whole process.
QStringList& configuredIncludeFolders()
{
    static QStringList folders = MiscMergeTemplate::defaultIncludeFolders();
    return folders;
}

} // namespace

// The state of pruning false branches while parsing with a merge object.
class PruneState
{
public:
    // The engine is owned by parseString and outlives this state, which lives only for one parse.
    explicit PruneState(MiscMergeEngine& engine) : m_engine(engine) {}

    MiscMergeEngine& m_engine;
    // True while the text being scanned lies in a branch whose condition was false; such literals
    // and commands are not added.
    bool skipping = false;
    // Whether a branch of the current if chain has already held, so that later elseif and else
    // branches are skipped.
    bool branchTaken = false;
    // Foreach bodies opened among kept commands; inside one, conditions are left to the run.
    int foreachDepth = 0;
    int ifDepth = 0;
    // Ifs met inside a skipped branch; their elseif, else and endif are dropped without touching
    // the other fields.
    int skippedIfCount = 0;
    // The branchTaken of each enclosing kept if, restored when the nested if ends.
    std::vector<bool> savedBranchTaken;
};

QString miscmerge::readTemplateText(const QByteArray& data)
{
    // A byte order mark (UTF-8, UTF-16 little or big endian) lets Qt pick the encoding. Without
    // one, strict UTF-8 is tried first, and Latin-1 is the fallback; it maps every byte to a
    // character, so it cannot fail. A lone byte 0xE9 is invalid UTF-8 and reads as 'é'.
    if (data.startsWith("\xEF\xBB\xBF") || data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        const auto encoding = QStringConverter::encodingForData(data);
        QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
        return decoder(data);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(data);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(data);
}

MiscMergeTemplate::MiscMergeTemplate()
    : m_topLevel(std::make_unique<MiscMergeCommandBlock>()), m_startDelimiter(defaultStartDelimiter()),
      m_endDelimiter(defaultEndDelimiter())
{
    // Seeded with the top-level block; popCommandBlock never removes this last entry, so back()
    // always has a block to add to.
    m_commandStack.push_back(m_topLevel.get());
}

MiscMergeTemplate::MiscMergeTemplate(const QString& text) : MiscMergeTemplate()
{
    parseString(text);
}

MiscMergeTemplate::~MiscMergeTemplate() = default;

std::shared_ptr<MiscMergeTemplate> MiscMergeTemplate::templateWithString(const QString& text)
{
    return std::make_shared<MiscMergeTemplate>(text);
}

QString MiscMergeTemplate::defaultStartDelimiter()
{
    return QString(QChar(0x00B4));
}

QString MiscMergeTemplate::defaultEndDelimiter()
{
    return QString(QChar(0x00AA));
}

void MiscMergeTemplate::setStartDelimiter(const QString& start, const QString& end)
{
    // An empty argument keeps the current delimiter, so both delimiters are never empty, which the
    // scan in parseString relies on.
    if (!start.isEmpty())
        m_startDelimiter = start;
    if (!end.isEmpty())
        m_endDelimiter = end;
}

bool MiscMergeTemplate::parseContentsOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        dw::consoleWrite(
            dw::format("MiscMergeTemplate: Could not read template file %@: %@", path, file.errorString()));
        return false;
    }
    const QString text = miscmerge::readTemplateText(file.readAll());
    // Set before parsing so that parse errors name the file.
    setFilename(path);
    parseString(text);
    return true;
}

void MiscMergeTemplate::pushCommandBlock(MiscMergeCommandBlock* block)
{
    m_commandStack.push_back(block);
}

void MiscMergeTemplate::popCommandBlock(MiscMergeCommandBlock* block)
{
    // A null block skips the identity check and pops whatever is on top.
    if (block && block != m_commandStack.back()) {
        dw::consoleWrite(QStringLiteral("Error, command stack mismatch"));
        return;
    }
    popCommandBlock();
}

void MiscMergeTemplate::popCommandBlock()
{
    if (m_commandStack.size() > 1)
        m_commandStack.pop_back();
    else
        dw::consoleWrite(QStringLiteral("Error, cannot pop last command block"));
}

void MiscMergeTemplate::reportParseError(const QString& message) const
{
    if (!m_filename.isEmpty())
        dw::consoleWrite(dw::format("%@: %ld: %@", m_filename, m_lineNumber, message));
    else
        dw::consoleWrite(dw::format("Line %ld: %@", m_lineNumber, message));
}

QString MiscMergeTemplate::treeDescription() const
{
    QString out;
    m_topLevel->appendTree(out, 0);
    return out;
}

QStringList MiscMergeTemplate::includeFolders()
{
    return configuredIncludeFolders();
}

void MiscMergeTemplateForTesting::setIncludeFolders(const QStringList& folders)
{
    configuredIncludeFolders() = folders;
}

QStringList MiscMergeTemplate::defaultIncludeFolders()
{
    return {QDir(dw::paths::resourcesFolder()).filePath(QStringLiteral("DesignTemplates")),
            QDir(dw::paths::fixedDataFolder()).filePath(QStringLiteral("DesignTemplates")),
            QDir(dw::paths::applicationSupportFolder()).filePath(QStringLiteral("PaidDesigns"))};
}

void MiscMergeTemplate::countLinesUpTo(qsizetype position)
{
    if (position <= m_linesCountedTo)
        return;
    m_lineNumber += QStringView(m_lastParsedString).mid(m_linesCountedTo, position - m_linesCountedTo).count(u'\n');
    m_linesCountedTo = position;
}

void MiscMergeTemplate::parseString(const QString& text, const QVariant& object)
{
    std::unique_ptr<MiscMergeEngine> pruneEngine;
    std::unique_ptr<PruneState> prune;
    // A private engine prepared with the object is used only to evaluate conditions for pruning,
    // and is freed when the parse ends.
    if (object.isValid()) {
        pruneEngine = std::make_unique<MiscMergeEngine>();
        pruneEngine->setMainObject(object);
        pruneEngine->prepareForExecution();
        prune = std::make_unique<PruneState>(*pruneEngine);
    }

    m_lastParsedString = text;
    m_linesCountedTo = 0;
    const QString start = m_startDelimiter;
    const QString end = m_endDelimiter;
    qsizetype segmentStart = 0;
    qsizetype startMatch = 0;
    qsizetype endMatch = 0;
    // startMatch and endMatch count how many characters of each delimiter have matched in a row.
    // With "[[" and "]]", "a [[b]] c" copies "a ", reaches the end delimiter at index 6 with the
    // command "b" from position 4, then copies " c".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A partial match that fails starts again after the character that broke it.
        startMatch = c == start.at(startMatch) ? startMatch + 1 : 0;
        // Matched independently of the start delimiter; when both complete on the same character,
        // the start delimiter wins.
        endMatch = c == end.at(endMatch) ? endMatch + 1 : 0;
        if (startMatch == start.size()) {
            const qsizetype literalEnd = i + 1 - start.size();
            // Literal text in a pruned branch is dropped.
            if (literalEnd > segmentStart && !(prune && prune->skipping))
                m_commandStack.back()->addCommand(
                    std::make_unique<_MiscMergeCopyCommand>(text, segmentStart, literalEnd - segmentStart));
            segmentStart = i + 1;
            startMatch = 0;
        } else if (endMatch == end.size()) {
            // An end delimiter closes a command from the segment start, whether or not a start
            // delimiter opened it: stored designs rely on "abc]]" printing the field abc.
            const qsizetype commandEnd = i + 1 - end.size();
            // Adjacent delimiters give an empty command, which adds nothing.
            if (commandEnd > segmentStart)
                addCommandString(text.mid(segmentStart, commandEnd - segmentStart), segmentStart, prune.get());
            segmentStart = i + 1;
            startMatch = 0;
            endMatch = 0;
        }
    }
    if (segmentStart < text.size())
        m_commandStack.back()->addCommand(
            std::make_unique<_MiscMergeCopyCommand>(text, segmentStart, text.size() - segmentStart));
    // Counts the newlines after the last command.
    countLinesUpTo(text.size());
}

void MiscMergeTemplate::addCommandString(const QString& commandText, qsizetype position, PruneState* prune)
{
    // Counts lines up to the command first, so errors raised while it parses carry its line.
    countLinesUpTo(position);
    std::unique_ptr<MiscMergeCommand> made = miscmerge::commandForWord(dw::firstWord(commandText));
    MiscMergeCommand* command = made.get();
    // A block opening is refused once the stack already holds more than kMaxNesting blocks, the
    // top-level one included. Its newlines are still counted so that later errors keep the right
    // line.
    if (miscmerge::isBlockOpening(*command) && m_commandStack.size() > size_t(kMaxNesting)) {
        reportParseError(dw::format("Commands nested more than %d deep; \"%@\" is left out", kMaxNesting, commandText));
        countLinesUpTo(position + commandText.size());
        return;
    }

    auto addAndParse = [&] {
        m_commandStack.back()->addCommand(std::move(made));
        // The command is placed in the enclosing block before it parses, because block commands
        // push their own block while parsing.
        command->parseFromString(commandText, *this);
    };
    auto evaluate = [&] {
        const auto* ifCommand = dynamic_cast<const _MiscMergeIfCommand*>(command);
        return ifCommand && ifCommand->condition() && ifCommand->condition()->evaluateWithEngine(prune->m_engine);
    };

    // NOLINTNEXTLINE(bugprone-branch-clone): the block commands must be told apart before the last case
    if (!prune || prune->foreachDepth > 0) {
        addAndParse();
    } else if (dynamic_cast<_MiscMergeElseifCommand*>(command)) {
        if (prune->skippedIfCount > 0) {
            if (!prune->skipping)
                addAndParse();
        } else {
            addAndParse();
            // An earlier branch held, so this one is skipped, though the elseif itself is kept.
            if (prune->branchTaken) {
                prune->skipping = true;
            } else {
                const bool holds = evaluate();
                prune->skipping = !holds;
                prune->branchTaken = holds;
            }
        }
    } else if (dynamic_cast<_MiscMergeIfCommand*>(command)) {
        // An if inside a dropped branch is only counted, so that its own endif can be matched and
        // dropped.
        if (prune->skipping) {
            ++prune->skippedIfCount;
        } else {
            addAndParse();
            // Saves the enclosing if's state only when nested in another kept if.
            if (prune->ifDepth > 0)
                prune->savedBranchTaken.push_back(prune->branchTaken);
            ++prune->ifDepth;
            const bool holds = evaluate();
            prune->skipping = !holds;
            prune->branchTaken = holds;
        }
    } else if (dynamic_cast<_MiscMergeElseCommand*>(command) && prune->skippedIfCount == 0) {
        addAndParse();
        prune->skipping = prune->branchTaken;
        prune->branchTaken = true;
    } else if (dynamic_cast<_MiscMergeEndifCommand*>(command)) {
        if (prune->skippedIfCount > 0) {
            --prune->skippedIfCount;
        } else {
            addAndParse();
            --prune->ifDepth;
            prune->skipping = false;
            if (prune->ifDepth > 0 && !prune->savedBranchTaken.empty()) {
                prune->branchTaken = prune->savedBranchTaken.back();
                prune->savedBranchTaken.pop_back();
            } else {
                prune->branchTaken = false;
            }
        }
    } else if (!prune->skipping) {
        addAndParse();
    }

    // made is null only after addAndParse moved it, so only kept foreach and endforeach commands
    // change the depth. The end of a foreach is a generic end-block command, told apart by its
    // class name.
    if (prune && !prune->skipping && made == nullptr) {
        if (dynamic_cast<_MiscMergeForeachCommand*>(command))
            ++prune->foreachDepth;
        else if (const auto* endCommand = dynamic_cast<MiscMergeEndBlockCommand*>(command);
                 endCommand && endCommand->className() == QStringLiteral("_MiscMergeEndforeachCommand"))
            --prune->foreachDepth;
    }
    // Counts the newlines inside the command text itself, so later commands do not count them
    // again.
    countLinesUpTo(position + commandText.size());
}
