#pragma once
// The parser's command table and object table with the texts they point at. The tables built
// from the built-in templates are made once per process and shared read-only by every parser;
// a parser given templates of its own builds a private pair. The parameter arrays live with the
// texts, so a copy of the entries shares both with its source.
#include <memory>
#include <mutex>

#include "foundation/QorvTypes.h"
#include "script/CommandTables.h"
#include "script/ScriptArena.h"

namespace qorv {

class ParserTables {
public:
    ParserTables();
    ParserTables(const ParserTables &) = delete;
    ParserTables &operator=(const ParserTables &) = delete;

    //! The tables of the built-in templates, built on first use under the lib/script lock and
    //! kept for the life of the process, so records of any parser may point into them.
    static const ParserTables &Shared();

    //! Fills both tables from template tables (each ended by a null entry); false (message
    //! (14,0)) when either is missing or empty, leaving both tables empty.
    bool Build(const CHAR8 *const *templatesC, const WCS16 *const *templatesW);

    //! A private pair holding the same entries as `source`; its texts stay those of `source`,
    //! which must outlive it (the shared tables always do).
    static std::unique_ptr<ParserTables> CopyEntries(const ParserTables &source);

    //! The parameter `key` of the command `object`:`command` (object "direct" for a statement
    //! without an object word), compared byte for byte; null when the tables have none.
    const ParameterSpec *Parameter(const CHAR8 *object, const CHAR8 *command,
                                   const CHAR8 *key) const;

    //! Empties the command table; the texts stay until the tables go.
    void ClearCommands();
    //! Empties the object table.
    void ClearObjects();

    CommandSpec commands[SPEC_COMMAND_COUNT];
    ObjectSpec objects[SPEC_OBJECT_COUNT];

private:
    ScriptArena m_texts;
};

namespace script {

//! The process-wide lock of lib/script: it guards building the shared parser tables and the
//! pre-3.0 converter's tables and conversions.
std::mutex &ScriptLock();

} // namespace script

} // namespace qorv
