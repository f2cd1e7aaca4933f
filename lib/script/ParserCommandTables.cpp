// The parser's command tables: the shared built-in pair, or a private pair built from templates
// given to the parser.
#include <string>

#include "script/CommandTemplates.h"
#include "script/Parser.h"
#include "script/ParserTables.h"
#include "script/ScriptConvert20to30.h"
#include "script/ScriptText.h"

namespace qorv {

namespace {

//! Keeps the first template that begins with "capture".
template <class C> bool FindCaptureTemplate(const C *const *templates, std::basic_string<C> &out) {
    const C *prefix = QORV_TEXT(C, "capture");
    for (int t = 0; templates[t]; ++t) {
        // The length is tested first, as the compare reads seven characters.
        if (script::Length(templates[t]) >= 7 &&
            std::char_traits<C>::compare(templates[t], prefix, 7) == 0) {
            out = templates[t];
            return true;
        }
    }
    return false;
}

} // namespace

// A null m_tables stands for the shared pair.
const ParserTables &Parser::Tables() const {
    return m_tables ? *m_tables : ParserTables::Shared();
}

const CommandSpec *Parser::GetCommandSpecs() const {
    return Tables().commands;
}

const ObjectSpec *Parser::GetObjectSpecs() const {
    return Tables().objects;
}

ParserTables &Parser::OwnTables() {
    if (!m_ownTables) {
        // Tables() still gives the shared entries here, since m_tables is set only after the copy.
        m_ownTables = ParserTables::CopyEntries(Tables());
        m_tables = m_ownTables.get();
    }
    return *m_ownTables;
}

// Empties a private copy, so parsers on the shared tables keep their commands.
void Parser::InitializeScriptSpec() {
    OwnTables().ClearCommands();
}

void Parser::InitializeScriptEvent() {
    OwnTables().ClearObjects();
}

void Parser::FinalizeScriptSpec() {
    OwnTables().ClearCommands();
}

void Parser::FinalizeScriptEvent() {}

bool Parser::ReadQorvSpec() {
    return ReadQorvSpec(g_commandTemplatesC, g_commandTemplatesW);
}

bool Parser::ReadQorvSpec(const CHAR8 *const *templatesC, const WCS16 *const *templatesW) {
    if (m_useConverter)
        ScriptConvert20to30::readspec();
    // Compared by address: built-in templates in one width only still lead to private tables.
    if (templatesC == g_commandTemplatesC && templatesW == g_commandTemplatesW) {
        // Nulled before the reset, so m_tables does not point at freed tables.
        m_tables = nullptr;
        m_ownTables.reset();
        return true;
    }
    auto tables = std::make_unique<ParserTables>();
    const bool built = tables->Build(templatesC, templatesW);
    // Installed even when Build fails: after false the parser no longer has its former tables.
    m_ownTables = std::move(tables);
    m_tables = m_ownTables.get();
    return built;
}

bool Parser::ReadCaptureCommand() {
    // Both searches run before the results are joined, so a miss in one width does not keep the
    // other from being stored. A missed width keeps its earlier text.
    const bool foundC = FindCaptureTemplate(g_commandTemplatesC, m_narrow.captureCommand);
    const bool foundW = FindCaptureTemplate(g_commandTemplatesW, m_wide.captureCommand);
    return foundC && foundW;
}

} // namespace qorv
