/*
 * Runs a parsed template by executing its command blocks against a context stack and collecting
 * text into one output string. A run starts in prepareForExecution, which resets per-run state and
 * stacks the global, engine, main-object and local contexts. Commands then call back into
 * valueForField, appendText and the step, call and block bounds, and execute finally drops the
 * driver and answers the output. Engine values and procedures outlive a run, while local values
 * and the main object's cached answers do not, and global values live in one mutex-guarded map for
 * the whole process.
 */
#include "description/MiscMerge/MiscMergeEngine.h"

#include "description/MiscMerge/MiscMergeCommand.h"
#include "description/MiscMerge/MiscMergeCommandBlock.h"
#include "description/MiscMerge/MiscMergeCommands_p.h"
#include "description/MiscMerge/MiscMergeDriver.h"
#include "description/MiscMerge/MiscMergeTemplate.h"
#include "description/MiscMerge/MiscMergeValues.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWFormat.h"

#include <algorithm>
#include <mutex>

namespace {

// Values set by one merge are seen by every later merge of the process, parse-time pruning
// included: stored designs set values in one pass and read them in the next.
struct GlobalSymbols
{
    std::mutex mutex;
    QVariantMap map;
};

GlobalSymbols& globals()
{
    // A function-local static is built once, on first use, so the map exists before any merge
    // touches it.
    static GlobalSymbols symbols;
    return symbols;
}

QString procedureKey(const QString& name)
{
    return QStringLiteral("_MiscMergeProcedure") + name;
}

} // namespace

MiscMergeEngine::MiscMergeEngine() = default;

MiscMergeEngine::MiscMergeEngine(std::shared_ptr<MiscMergeTemplate> mergeTemplate)
    : m_template(std::move(mergeTemplate))
{}

MiscMergeEngine::~MiscMergeEngine() = default;

void MiscMergeEngine::setTemplate(std::shared_ptr<MiscMergeTemplate> mergeTemplate)
{
    m_template = std::move(mergeTemplate);
}

void MiscMergeEngine::setMainObject(const QVariant& object)
{
    m_mainObject = object;
    // The cached answers belong to the previous main object, so they must go with it.
    m_mainAnswers.clear();
}

void MiscMergeEngine::prepareForExecution(MiscMergeDriver* sender)
{
    m_driver = sender;
    m_aborted = false;
    m_output = QString();
    // Engine values and procedures are not cleared here, so they carry over to the next run of
    // this engine.
    m_localSymbols.clear();
    m_commandStack.clear();
    m_contextStack.clear();
    m_depthReported = false;
    m_outputFull = false;
    m_callDepth = 0;
    m_steps = 0;
    m_mainAnswers.clear();
    // Pushed bottom to top, and look-ups start at the back: local values win over the main object,
    // which wins over engine values, and globals come last. Dictionaries pushed later by loops and
    // calls sit above them all. Without a valid main object there is no Main entry at all.
    m_contextStack.push_back({Context::Globals, nullptr});
    m_contextStack.push_back({Context::EngineValues, nullptr});
    if (m_mainObject.isValid())
        m_contextStack.push_back({Context::Main, nullptr});
    m_contextStack.push_back({Context::LocalValues, nullptr});
}

QString MiscMergeEngine::execute(MiscMergeDriver* sender)
{
    prepareForExecution(sender);
    if (m_template)
        executeCommandBlock(*m_template->topLevelCommandBlock());
    // The driver is valid only during the run, so it is dropped before returning; an aborted run
    // answers an empty string even if it wrote text.
    m_driver = nullptr;
    return m_aborted ? QStringLiteral("") : m_output;
}

QString MiscMergeEngine::executeWithObject(const QVariant& object, MiscMergeDriver* sender)
{
    setMainObject(object);
    return execute(sender);
}

QVariant MiscMergeEngine::advanceRecord()
{
    return m_driver ? m_driver->advanceRecord() : QVariant();
}

void MiscMergeEngine::executeCommand(const MiscMergeCommand& command)
{
    command.executeForMerge(*this);
}

void MiscMergeEngine::executeCommandBlock(const MiscMergeCommandBlock& block)
{
    // The depth message is written once per run, since prepareForExecution resets the flag; the
    // over-deep block is skipped whole, and the block around it goes on.
    if (m_commandStack.size() >= size_t(kMaxBlockDepth)) {
        if (!m_depthReported)
            dw::consoleWrite(dw::format("MiscMergeEngine: Blocks nested more than %d deep; the inner ones are skipped.",
                                        kMaxBlockDepth));
        m_depthReported = true;
        return;
    }
    m_commandStack.push_back(&block);
    // As many commands as the block held when it started.
    const auto& commands = block.commandArray();
    const size_t count = commands.size();
    // The second test stops early if the array shrinks while its commands run, so no index past
    // its end is read.
    for (size_t i = 0; i < count && i < commands.size(); ++i)
        commands[i]->executeForMerge(*this);
    m_commandStack.pop_back();
}

QVariant MiscMergeEngine::valueForField(const QString& fieldName)
{
    // Only the first dot splits: for item.title.length, item is looked up in the contexts and
    // title.length is applied to its value.
    const qsizetype dot = fieldName.indexOf(u'.');
    const QString firstKey = dot < 0 ? fieldName : fieldName.left(dot);
    const QString rest = dot < 0 ? QString() : fieldName.mid(dot + 1);
    QString unknownKey;
    // Applies the rest of the path to the value found for the first key, and writes a console line
    // for a key that a value along the path lacked.
    auto answer = [&](const QVariant& first) {
        if (dot < 0)
            return first;
        QVariant value = miscmerge::valueForKeyPath(first, rest, &unknownKey);
        if (!unknownKey.isNull())
            dw::consoleWrite(dw::format("MiscMergeEngine: Unknown key \"%@\" in field \"%@\"; it has no value.",
                                        unknownKey, fieldName));
        return value;
    };
    // An empty first key, as in "" or ".x", skips every context and goes straight to the parent
    // merge or the fallback text.
    if (!firstKey.isEmpty()) {
        for (auto it = m_contextStack.rbegin(); it != m_contextStack.rend(); ++it) {
            switch (it->kind) {
            case Context::Globals: {
                QVariant value;
                {
                    GlobalSymbols& g = globals();
                    std::lock_guard lock(g.mutex);
                    const auto found = g.map.constFind(firstKey);
                    // The break leaves the switch, not the loop: the lock is released and the
                    // search goes on to the next context down.
                    if (found == g.map.constEnd())
                        break;
                    value = found.value();
                }
                // The key path is resolved on a copy of the value, after the lock is released.
                return answer(value);
            }
            case Context::EngineValues:
                if (m_engineSymbols.contains(firstKey))
                    return answer(m_engineSymbols.value(firstKey));
                break;
            case Context::LocalValues:
                if (m_localSymbols.contains(firstKey))
                    return answer(m_localSymbols.value(firstKey));
                break;
            case Context::Dictionary:
                if (it->dictionary->contains(firstKey))
                    return answer(it->dictionary->value(firstKey));
                break;
            case Context::Main: {
                // The main object stands still while a run lasts: a field asked in every pass of
                // a loop (a text block read from its file, the description converted) costs one
                // look-up, and a typo in it one console line.
                auto found = m_mainAnswers.constFind(fieldName);
                if (found == m_mainAnswers.constEnd()) {
                    std::optional<QVariant> value;
                    if (miscmerge::hasKey(m_mainObject, firstKey))
                        value = answer(miscmerge::valueForKeyPath(m_mainObject, firstKey, &unknownKey));
                    // The answer is stored under the whole field name, and an absent key is stored
                    // as nullopt, so a field the main object lacks is also looked up only once per
                    // run.
                    found = m_mainAnswers.insert(fieldName, value);
                }
                if (found->has_value())
                    return **found;
                break;
            }
            }
        }
    }
    // A parent merge answers only when no context here has the first key, and it applies its own
    // contexts and fallbacks.
    if (m_parentMerge)
        return m_parentMerge->valueForField(fieldName);
    if (m_keepsDelimiters) {
        // The placeholder is printed back between the template's delimiters, or the default ones
        // when there is no template.
        const QString start = m_template ? m_template->startDelimiter() : MiscMergeTemplate::defaultStartDelimiter();
        const QString end = m_template ? m_template->endDelimiter() : MiscMergeTemplate::defaultEndDelimiter();
        return QString(start + fieldName + end);
    }
    // Otherwise the bare field name is the value, which conditions see as nonempty text.
    return fieldName;
}

void MiscMergeEngine::appendToOutput(const QVariant& value)
{
    // An invalid value writes nothing, and a value writer, when set, takes precedence even over
    // plain strings.
    if (!value.isValid() || m_outputFull)
        return;
    if (m_valueWriter)
        appendText(m_valueWriter(value));
    else if (value.typeId() == QMetaType::QString)
        appendText(value.toString());
    else
        appendText(miscmerge::textOf(value));
}

void MiscMergeEngine::appendText(QStringView text)
{
    if (m_outputFull)
        return;
    // This is written as a subtraction, which cannot overflow because the output never exceeds the
    // limit. The first text that does not fit sets the full flag, so every later text, however
    // short, is dropped.
    if (text.size() > kMaxOutputLength - m_output.size()) {
        dw::consoleWrite(dw::format("MiscMergeEngine: Stopped writing after %ld characters in one merge; the rest "
                                    "of the output is left out.",
                                    long(m_output.size())));
        m_outputFull = true;
        return;
    }
    // Grown by half again, exactly: growing by powers of two made an output of 9 million
    // characters a block of 32 MB, which the allocator maps afresh for every run (a page fault per
    // 4 KB), so large merges took far longer per character than small ones.
    const qsizetype needed = m_output.size() + text.size();
    // Example: with capacity 1000 and 1001 characters needed, 1500 is reserved; with 2000 needed,
    // 2000 is reserved, because the need exceeds the half-again growth.
    if (needed > m_output.capacity())
        m_output.reserve(std::max(needed, m_output.capacity() + m_output.capacity() / 2));
    m_output += text;
}

void MiscMergeEngine::addContextObject(const ContextObject& object)
{
    // A null dictionary is ignored; others go on top, so they are searched before every other
    // context.
    if (object)
        m_contextStack.push_back({Context::Dictionary, object});
}

void MiscMergeEngine::removeContextObject(const ContextObject& object)
{
    if (!object)
        return;
    // Every entry holding that very pointer goes, wherever it sits; other dictionaries with equal
    // contents stay.
    std::erase_if(m_contextStack,
                  [&](const Context& c) { return c.kind == Context::Dictionary && c.dictionary == object; });
}

QVariantMap MiscMergeEngine::globalSymbolsDictionary()
{
    std::lock_guard lock(globals().mutex);
    return globals().map;
}

void MiscMergeEngine::setGlobalValue(const QVariant& value, const QString& key)
{
    std::lock_guard lock(globals().mutex);
    // An invalid value removes the key, which is how removeGlobalValueForKey works.
    if (value.isValid())
        globals().map.insert(key, value);
    else
        globals().map.remove(key);
}

void MiscMergeEngine::removeGlobalValueForKey(const QString& key)
{
    setGlobalValue(QVariant(), key);
}

QVariant MiscMergeEngine::globalValueForKey(const QString& key)
{
    std::lock_guard lock(globals().mutex);
    return globals().map.value(key);
}

void MiscMergeEngine::setEngineValue(const QVariant& value, const QString& key)
{
    // An invalid value removes the key, as with global values.
    if (value.isValid())
        m_engineSymbols.insert(key, value);
    else
        m_engineSymbols.remove(key);
}

void MiscMergeEngine::removeEngineValueForKey(const QString& key)
{
    m_engineSymbols.remove(key);
}

QVariant MiscMergeEngine::engineValueForKey(const QString& key) const
{
    return m_engineSymbols.value(key);
}

void MiscMergeEngine::setLocalValue(const QVariant& value, const QString& key)
{
    // An invalid value removes the key; the whole map is emptied at the start of every run.
    if (value.isValid())
        m_localSymbols.insert(key, value);
    else
        m_localSymbols.remove(key);
}

void MiscMergeEngine::removeLocalValueForKey(const QString& key)
{
    m_localSymbols.remove(key);
}

QVariant MiscMergeEngine::localValueForKey(const QString& key) const
{
    return m_localSymbols.value(key);
}

void MiscMergeEngine::setProcedure(const _MiscMergeProcedureCommand& procedure)
{
    // The running template is kept alive, once each, for as long as the engine lives, alongside
    // the raw command pointer stored below.
    if (m_template &&
        std::find(m_procedureTemplates.begin(), m_procedureTemplates.end(), m_template) == m_procedureTemplates.end())
        m_procedureTemplates.push_back(m_template);
    // A later procedure of the same name replaces the earlier one.
    m_procedures.insert(procedureKey(procedure.procedureName()), &procedure);
}

const _MiscMergeProcedureCommand* MiscMergeEngine::procedureNamed(const QString& name) const
{
    // Answers null for an unknown name.
    return m_procedures.value(procedureKey(name));
}

bool MiscMergeEngine::takeStep(const MiscMergeCommand& command)
{
    // Exactly at the limit the message is written once and the count is pushed past the limit, so
    // this request and every later one fail without another line. The first 100000 requests
    // succeed, and the 100001st logs and fails.
    if (m_steps == kMaxIterations) {
        dw::consoleWrite(dw::format("%@: Stopped repeating after %ld loop passes and procedure calls in one merge.",
                                    command.className(), kMaxIterations));
        ++m_steps;
    }
    if (m_steps > kMaxIterations)
        return false;
    ++m_steps;
    return true;
}

bool MiscMergeEngine::enterCall(const QString& procedureName)
{
    // A refused call leaves the depth unchanged, so leaveCall must follow only a call that got
    // true.
    if (m_callDepth >= kMaxCallDepth) {
        dw::consoleWrite(dw::format("MiscMergeEngine: Procedure %@ called more than %d deep; the call is skipped.",
                                    procedureName, kMaxCallDepth));
        return false;
    }
    ++m_callDepth;
    return true;
}
