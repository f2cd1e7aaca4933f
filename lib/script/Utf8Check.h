#pragma once
// The check of a script read as UTF-8: bytes that are not UTF-8 are told at each line that
// holds them, and read as replacement characters, so the rest of the script still plays. The
// engine's file parse and the front ends' script reading share it.
#include <cstdint>
#include <vector>

#include "foundation/QorvExport.h"
#include "foundation/QorvTypes.h"
#include "script/TextBytes.h"

namespace qorv {

//! The 1-based line (every line counted) of the first byte of `bytes` that is not part of
//! well-formed UTF-8; 0 when there is none.
QORV_API std::int32_t FirstIllFormedUtf8Line(const CSTRING &bytes);

//! The 1-based lines (LF, CR LF and a CR alone end one) that hold bytes that are not
//! well-formed UTF-8, in order; empty when there are none.
QORV_API std::vector<std::int32_t> IllFormedUtf8Lines(const CSTRING &bytes);

//! For the bytes of a script read as UTF-8: when some are not UTF-8, writes one WARNING line
//! for each line that holds such bytes (the first 20; one more line counts the rest) and
//! replaces each ill-formed part by U+FFFD, as the conversions to wide text read it. Returns
//! the first such line; 0 (bytes untouched, nothing written) when all are UTF-8.
QORV_API std::int32_t TellIllFormedUtf8(CSTRING &bytes);

//! For the bytes of a script or FIL text file: a NUL or another control byte (every byte below
//! a blank but the tab and the line ends, and DEL) can be read by nothing, and a NUL would end
//! the text where it stands. Writes one WARNING line, naming `name` and the line, for each line
//! that holds such bytes (the first 20; one more line counts the rest) and drops them, so the
//! rest of the line and the lines after it are read; lines stay as they were counted. Returns
//! the first such line; 0 (bytes untouched, nothing written) when there are none.
QORV_API std::int32_t TellUnreadableBytes(CSTRING &bytes, const CSTRING &name);

//! When ForeignEncoding names the encoding of `bytes` (or of `text`), writes one ERROR line
//! naming `name` and the encoding and returns true: the text is not read at all, since every
//! byte of it would be read as something else.
QORV_API bool TellForeignEncoding(const CSTRING &bytes, const CSTRING &name);
QORV_API bool TellForeignEncoding(const WCS16 *text, const CSTRING &name);

//! Whether bytes read as Shift-JIS plainly are UTF-8: well-formed throughout and holding at
//! least one character beyond ASCII.
QORV_API bool LooksLikeUtf8(const CSTRING &bytes);

//! Whether the text begins with the script header, as the parser reads one (a byte-order mark
//! may come first): a version line "//! QORV Version ...", alone or with an encoding line
//! before or after it. Such a text is a script whatever its file's extension.
QORV_API bool BeginsWithScriptHeader(const WCS16 *text);

} // namespace qorv
