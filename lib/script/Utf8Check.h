#pragma once
// The check of a script read as UTF-8: bytes that are not UTF-8 are told once, at their line,
// and read as replacement characters, so the rest of the script still plays. The engine's file
// parse and the front ends' script reading share it.
#include <cstdint>

#include "foundation/QorvExport.h"
#include "foundation/QorvTypes.h"

namespace qorv {

//! The 1-based line (every line counted) of the first byte of `bytes` that is not part of
//! well-formed UTF-8; 0 when there is none.
QORV_API std::int32_t FirstIllFormedUtf8Line(const CSTRING &bytes);

//! For the bytes of a script read as UTF-8: when some are not UTF-8, writes one WARNING line
//! naming the first such line and replaces each ill-formed part by U+FFFD, as the conversions
//! to wide text read it. Returns that line; 0 (bytes untouched, nothing written) when all are
//! UTF-8.
QORV_API std::int32_t TellIllFormedUtf8(CSTRING &bytes);

} // namespace qorv
