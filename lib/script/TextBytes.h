#pragma once
// The bytes of a script or FIL text before any parse reads them: the bytes no text holds, and
// a text in an encoding no script is read in. Nothing here writes to the log.
#include <cstdint>
#include <vector>

#include "foundation/QorvExport.h"
#include "foundation/QorvTypes.h"

namespace qorv {

//! A line that held bytes no text holds: its number (from 1), how many, and the first.
struct UnreadableLine {
    std::int32_t line;
    int count;
    unsigned char first;
};

//! Drops the bytes TellUnreadableBytes tells, keeping the lines as they were counted, and
//! returns the lines that held them, in order (empty, bytes untouched, when there are none).
QORV_API std::vector<UnreadableLine> DropUnreadableBytes(CSTRING &bytes);

//! The name of an encoding no script or FIL text is read in ("UTF-16LE", "UTF-16BE",
//! "UTF-32LE", "UTF-32BE") when `bytes` plainly are in it: they begin with its byte-order
//! mark, or their first characters have zero bytes where its ASCII letters have them. Null
//! for any other bytes (a stray NUL here and there included).
QORV_API const char *ForeignEncoding(const CSTRING &bytes);

//! The same for a text a host gave as wide characters: a byte-order mark read in the wrong
//! byte order, or read byte by byte as Latin-1 characters. Null for any other text.
QORV_API const char *ForeignEncoding(const WCS16 *text);

} // namespace qorv
