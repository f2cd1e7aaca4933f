// The command tables: the templates walked into a flat command table and a table grouped by
// object word, and the one shared pair built from the built-in templates.
#include "script/ParserTables.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "script/CommandTemplates.h"
#include "script/Doit.h"
#include "script/Parser.h"
#include "script/ParserLog.h"
#include "script/ScriptText.h"

namespace qorv {

using script::Contains;
using script::Equals;

namespace {

//! One template cut into its words, in one width.
template <class C> struct TemplateParts {
    std::basic_string<C> object;
    std::basic_string<C> command;
    // SplitTemplate pushes one default for each key it pushes, so `keys` and `defaults` have equal
    // length and the same index in both names one parameter.
    std::vector<std::basic_string<C>> keys;
    std::vector<std::basic_string<C>> defaults;
};

//! Cuts a template by the statement grammar; false when it is empty, a "#" line, or has no "(".
template <class C> bool SplitTemplate(const C *text, TemplateParts<C> &parts) {
    // Working copy of at most SPEC_TEMPLATE_LENGTH characters.
    std::basic_string<C> work(text,
                              std::min<std::size_t>(script::Length(text), SPEC_TEMPLATE_LENGTH));
    if (work.empty() || work[0] == C('#'))
        return false;
    const C *p = work.c_str();
    std::basic_string<C> token;
    // Each ExtractToken call continues from the position the last one returned.
    // "camera:assign(name=$)" gives object "camera", command "assign", then the key "name" with
    // the default "$".
    if (const C *afterColon = Parser::ExtractToken(p, QORV_TEXT(C, ":"), token)) {
        parts.object = token;
        p = afterColon;
    } else {
        parts.object = QORV_TEXT(C, "direct");
    }
    p = Parser::ExtractToken(p, QORV_TEXT(C, "("), token);
    if (!p)
        return false;
    parts.command = token;
    for (int i = 0; i < SPEC_PARAMETER_COUNT; ++i) {
        const C *afterKey = Parser::ExtractToken(p, QORV_TEXT(C, "="), token);
        if (!afterKey)
            break;
        parts.keys.push_back(token);
        // The comma is tried first because it ends a default that has another parameter after it.
        // Only when no comma is left does the ")" end the default, and with it the loop.
        if (const C *afterComma = Parser::ExtractToken(afterKey, QORV_TEXT(C, ","), token)) {
            parts.defaults.push_back(token);
            p = afterComma;
            continue;
        }
        if (!Parser::ExtractToken(afterKey, QORV_TEXT(C, ")"), token))
            token = afterKey; // a template cut short: the default runs to its end
        parts.defaults.push_back(token);
        break;
    }
    return true;
}

template <class C> C *Own(ScriptArena &arena, const std::basic_string<C> &text) {
    return arena.Copy(text.c_str(), text.size());
}

} // namespace

namespace script {

// The mutex is a function-local static, so it is constructed on the first call, and two threads
// making that first call still get one mutex. It is not recursive: code that holds it must not
// call anything that locks it again.
std::mutex &ScriptLock() {
    static std::mutex lock;
    return lock;
}

} // namespace script

ParserTables::ParserTables() : m_texts(16 * 1024) {}

// The first load lets callers skip the mutex once the pair is published; its acquire pairs with
// the release store below, so a thread that sees the pointer also sees the filled tables. A caller
// already holding ScriptLock must not be the first to come here, since this would lock the same
// mutex twice.
const ParserTables &ParserTables::Shared() {
    // Never freed: lists parsed by any parser point at these texts for as long as they live.
    static std::atomic<const ParserTables *> shared{nullptr};
    const ParserTables *tables = shared.load(std::memory_order_acquire);
    if (tables)
        return *tables;
    const std::lock_guard<std::mutex> lock(script::ScriptLock());
    // Looked up again under the lock, because another thread may have built the pair while this
    // one waited. Relaxed is enough here, as the mutex already orders the two threads.
    tables = shared.load(std::memory_order_relaxed);
    if (!tables) {
        auto built = std::make_unique<ParserTables>();
        built->Build(g_commandTemplatesC, g_commandTemplatesW);
        tables = built.release();
        shared.store(tables, std::memory_order_release);
    }
    return *tables;
}

// Copies the entries only, so their pointers still lead into the arena of `source` while the
// copy's own arena stays empty. Clearing a table of the copy leaves `source` untouched.
std::unique_ptr<ParserTables> ParserTables::CopyEntries(const ParserTables &source) {
    auto copy = std::make_unique<ParserTables>();
    std::copy(std::begin(source.commands), std::end(source.commands), std::begin(copy->commands));
    std::copy(std::begin(source.objects), std::end(source.objects), std::begin(copy->objects));
    return copy;
}

void ParserTables::ClearCommands() {
    for (CommandSpec &spec : commands)
        spec = CommandSpec();
}

void ParserTables::ClearObjects() {
    for (ObjectSpec &spec : objects)
        spec = ObjectSpec();
}

// Both widths are walked in step, entry t of one belonging to entry t of the other, and the walk
// ends with the shorter table. Building again on the same object adds new texts to the arena; the
// earlier ones are freed only with it.
bool ParserTables::Build(const CHAR8 *const *templatesC, const WCS16 *const *templatesW) {
    ClearCommands();
    ClearObjects();
    if (!templatesC || !templatesW || !templatesC[0] || !templatesW[0]) {
        LogParserMessage(0);
        return false;
    }

    int filled = 0;
    for (int t = 0; templatesC[t] && templatesW[t] && filled < SPEC_COMMAND_COUNT; ++t) {
        TemplateParts<CHAR8> narrow;
        TemplateParts<WCS16> wide;
        // A pair is dropped when either width cannot be cut, before a row is taken. Rows therefore
        // fill without gaps, and the first row with a null objectC marks the end for the grouping
        // below and for Parameter.
        if (!SplitTemplate(templatesC[t], narrow) || !SplitTemplate(templatesW[t], wide))
            continue;
        CommandSpec &spec = commands[filled++];
        spec.objectC = Own(m_texts, narrow.object);
        spec.objectW = Own(m_texts, wide.object);
        spec.commandC = Own(m_texts, narrow.command);
        spec.commandW = Own(m_texts, wide.command);
        spec.neverWaits = 1;
        // The flag starts at 1 and is cleared for direct:wait, for a command word containing
        // "wait_" and, further down, for a command that has a "wait" key, whatever that key's
        // default is.
        if ((Equals<CHAR8>(spec.objectC, "direct") && Equals<CHAR8>(spec.commandC, "wait")) ||
            Contains(spec.commandC, "wait_"))
            spec.neverWaits = 0;
        // The two widths were cut separately, so the smaller count keeps every index below valid
        // in both.
        const std::size_t count = std::min(narrow.keys.size(), wide.keys.size());
        // One array of this command's length, its last entry the null-keyed end.
        ParameterSpec *parameters = static_cast<ParameterSpec *>(
            m_texts.Allocate((count + 1) * sizeof(ParameterSpec), alignof(ParameterSpec)));
        for (std::size_t k = 0; k <= count; ++k)
            new (&parameters[k]) ParameterSpec();
        spec.parameters = parameters;
        for (std::size_t k = 0; k < count; ++k) {
            ParameterSpec &parameter = parameters[k];
            parameter.keyC = Own(m_texts, narrow.keys[k]);
            parameter.keyW = Own(m_texts, wide.keys[k]);
            parameter.defaultC = Own(m_texts, narrow.defaults[k]);
            parameter.defaultW = Own(m_texts, wide.defaults[k]);
            const std::int32_t type = Parser::CheckLetterType(parameter.defaultC);
            // An empty default, as in "text=", is kept as a string parameter with an empty text.
            parameter.type = type == E_LETTER_TYPE_EMPTY ? E_LETTER_TYPE_STRING : type;
            if (parameter.type != E_LETTER_TYPE_STRING)
                parameter.number = Parser::Letter2Float(parameter.defaultC, parameter.type);
            if (narrow.keys[k] == "wait")
                spec.neverWaits = 0;
        }
        CommandWords *words =
            new (m_texts.Allocate(sizeof(CommandWords), alignof(CommandWords))) CommandWords();
        words->objectC = spec.objectC;
        words->objectW = spec.objectW;
        words->commandC = spec.commandC;
        words->commandW = spec.commandW;
        words->parameters = parameters;
        words->count = static_cast<std::int32_t>(count);
        // Copied only after the parameter loop, which may still have cleared the flag.
        words->neverWaits = spec.neverWaits;
        for (std::size_t k = 0; k < count; ++k) {
            if (parameters[k].type == E_LETTER_TYPE_STRING && narrow.keys[k] == "wait")
                words->waitsByDefault = narrow.defaults[k] == "yes";
        }
        spec.words = words;
    }

    // Group the commands by object word, in template order.
    for (CommandSpec &spec : commands) {
        if (!spec.objectC)
            break;
        ObjectSpec *object = nullptr;
        // Rows fill from the front, so the first free row is reached only after every used row has
        // been compared. A new object word thus takes that row and a known one finds its own.
        for (ObjectSpec &candidate : objects) {
            if (!candidate.objectC || Equals<CHAR8>(candidate.objectC, spec.objectC)) {
                object = &candidate;
                break;
            }
        }
        if (!object)
            continue; // more object words than the table holds
        if (!object->objectC) {
            object->objectC = spec.objectC; // shared with the object's first command
            object->objectW = spec.objectW;
        }
        // The command goes into the object's first free entry. If there is none, it is missing
        // from the object table but stays in the flat one, where Parameter still finds it.
        for (ObjectCommandSpec &entry : object->commands) {
            if (entry.commandC)
                continue;
            entry.commandC = spec.commandC;
            entry.commandW = spec.commandW;
            entry.neverWaits = spec.neverWaits;
            entry.parameters = spec.parameters;
            entry.words = spec.words;
            break;
        }
    }
    return true;
}

// Searches the flat table from the front, and the first row matching both words decides: if that
// row lacks the key the answer is null, and later rows with the same words are not tried.
const ParameterSpec *ParserTables::Parameter(const CHAR8 *object, const CHAR8 *command,
                                             const CHAR8 *key) const {
    if (!object || !command || !key)
        return nullptr;
    for (const CommandSpec &spec : commands) {
        if (!spec.objectC)
            break;
        if (!Equals<CHAR8>(spec.objectC, object) || !Equals<CHAR8>(spec.commandC, command))
            continue;
        for (const ParameterSpec *parameter = spec.parameters; parameter->keyC; ++parameter) {
            if (Equals<CHAR8>(parameter->keyC, key))
                return parameter;
        }
        return nullptr;
    }
    return nullptr;
}

} // namespace qorv
