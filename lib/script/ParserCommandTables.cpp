// Command tables: the command templates walked into a flat command table and a table
// grouped by object word.
#include <string>
#include <vector>

#include "script/CommandTemplates.h"
#include "script/Parser.h"
#include "script/ParserLog.h"
#include "script/ScriptConvert20to30.h"
#include "script/ScriptText.h"

namespace qorv {

using script::Contains;
using script::Duplicate;
using script::Equals;
using script::Field;

namespace {

//! One template cut into its words, in one width.
template <class C> struct TemplateParts {
    std::basic_string<C> object;
    std::basic_string<C> command;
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

//! Keeps the first template that begins with "capture".
template <class C> bool FindCaptureTemplate(const C *const *templates, std::basic_string<C> &out) {
    const C *prefix = QORV_TEXT(C, "capture");
    for (int t = 0; templates[t]; ++t) {
        if (script::Length(templates[t]) >= 7 &&
            std::char_traits<C>::compare(templates[t], prefix, 7) == 0) {
            out = templates[t];
            return true;
        }
    }
    return false;
}

template <class C> C *Own(const std::basic_string<C> &text) {
    return Duplicate(text.c_str(), text.size());
}

} // namespace

void Parser::InitializeScriptSpec() {
    for (CommandSpec &spec : m_commandSpecs)
        spec = CommandSpec();
}

void Parser::InitializeScriptEvent() {
    for (ObjectSpec &spec : m_objectSpecs)
        spec = ObjectSpec();
}

void Parser::FinalizeScriptSpec() {
    for (CommandSpec &spec : m_commandSpecs) {
        delete[] spec.objectC;
        delete[] spec.objectW;
        delete[] spec.commandC;
        delete[] spec.commandW;
        for (ParameterSpec &parameter : spec.parameters) {
            delete[] parameter.keyC;
            delete[] parameter.keyW;
            delete[] parameter.defaultC;
            delete[] parameter.defaultW;
        }
        spec = CommandSpec();
    }
}

void Parser::FinalizeScriptEvent() {}

bool Parser::ReadQorvSpec() {
    return ReadQorvSpec(g_commandTemplatesC, g_commandTemplatesW);
}

bool Parser::ReadQorvSpec(const CHAR8 *const *templatesC, const WCS16 *const *templatesW) {
    if (m_useConverter)
        ScriptConvert20to30::readspec();
    FinalizeScriptSpec();
    InitializeScriptEvent();
    if (!templatesC || !templatesW || !templatesC[0] || !templatesW[0]) {
        LogParserMessage(0);
        return false;
    }

    int filled = 0;
    for (int t = 0; templatesC[t] && templatesW[t] && filled < SPEC_COMMAND_COUNT; ++t) {
        TemplateParts<CHAR8> narrow;
        TemplateParts<WCS16> wide;
        if (!SplitTemplate(templatesC[t], narrow) || !SplitTemplate(templatesW[t], wide))
            continue;
        CommandSpec &spec = m_commandSpecs[filled++];
        spec.objectC = Own(narrow.object);
        spec.objectW = Own(wide.object);
        spec.commandC = Own(narrow.command);
        spec.commandW = Own(wide.command);
        spec.neverWaits = 1;
        if ((Equals<CHAR8>(spec.objectC, "direct") && Equals<CHAR8>(spec.commandC, "wait")) ||
            Contains(spec.commandC, "wait_"))
            spec.neverWaits = 0;
        const std::size_t count = std::min(narrow.keys.size(), wide.keys.size());
        for (std::size_t k = 0; k < count; ++k) {
            ParameterSpec &parameter = spec.parameters[k];
            parameter.keyC = Own(narrow.keys[k]);
            parameter.keyW = Own(wide.keys[k]);
            parameter.defaultC = Own(narrow.defaults[k]);
            parameter.defaultW = Own(wide.defaults[k]);
            const std::int32_t type = CheckLetterType(parameter.defaultC);
            parameter.type = type == E_LETTER_TYPE_EMPTY ? E_LETTER_TYPE_STRING : type;
            if (narrow.keys[k] == "wait")
                spec.neverWaits = 0;
        }
    }

    // Group the commands by object word, in template order.
    for (CommandSpec &spec : m_commandSpecs) {
        if (!spec.objectC)
            break;
        ObjectSpec *object = nullptr;
        for (ObjectSpec &candidate : m_objectSpecs) {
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
        for (ObjectCommandSpec &entry : object->commands) {
            if (entry.commandC)
                continue;
            entry.commandC = spec.commandC;
            entry.commandW = spec.commandW;
            entry.neverWaits = spec.neverWaits;
            for (int k = 0; k < SPEC_PARAMETER_COUNT; ++k)
                entry.parameters[k] = spec.parameters[k];
            break;
        }
    }
    return true;
}

bool Parser::ReadCaptureCommand() {
    const bool foundC = FindCaptureTemplate(g_commandTemplatesC, m_narrow.captureCommand);
    const bool foundW = FindCaptureTemplate(g_commandTemplatesW, m_wide.captureCommand);
    return foundC && foundW;
}

} // namespace qorv
