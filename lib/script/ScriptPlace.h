#pragma once
// Where a message about a script line points. A script converted from a FIL text carries
// marks, comments that name the FIL text's line its next statements come from, and the
// converter's notes about that line; a writer finds the line in the text they wrote.
//
//     //@fil 18                  the statements below come from FIL line 18 (0: from none)
//     //@fil 18 direction (bwo)  a note about FIL line 18: a kind word, then the FIL text
#include <cstdint>
#include <string>

#include "foundation/QorvTypes.h"

namespace qorv {

//! "Script line 45", or "FIL line 18 (script line 45)" when `sourceLine` is above 0, in the
//! log's language.
CSTRING ScriptLinePlace(std::int32_t fileLine, std::int32_t sourceLine);

//! Reads a mark line (blanks before it allowed). False when the line is no mark; otherwise
//! `sourceLine` takes its FIL line and a note it carries is written to the log.
bool ReadFilMark(const CSTRING &line, std::int32_t &sourceLine);
bool ReadFilMark(const WSTRING &line, std::int32_t &sourceLine);

} // namespace qorv
