#pragma once
// Conversions between narrow text (Shift-JIS or UTF-8) and wide text.
// They keep no state and may be called from any thread. Bad input never fails a conversion:
// undecodable Shift-JIS gives U+30FB, bad UTF-8 U+FFFD, a character Shift-JIS lacks "?".
// A converted string holds exactly the converted characters (no terminator inside).
#include "foundation/QorvTypes.h"

namespace qorv {

//! Code kinds of the conversions: 2 is UTF-8; every other kind is the system ANSI code page,
//! which is Shift-JIS (code page 932).
enum : int {
    CODE_KIND_ANSI = 0,
    CODE_KIND_SJIS = 1,
    CODE_KIND_UTF8 = 2,
};

//! The code kind for text in `encode`: -1 and 0 give Shift-JIS (1), every other value UTF-8 (2).
int CodeKindOf(E_TYPE_ENCODE encode);

//! Converts wide text to narrow text in the code page of `kind`; false (and `result` empty)
//! only when the platform cannot convert that code page.
bool ConvertWideToMultiByte(const WSTRING &source, CSTRING &result, int kind);

//! Converts narrow text in the code page of `kind` to wide text; false (and `result` empty)
//! only when the platform cannot convert that code page.
bool ConvertMultiByteToWide(const CSTRING &source, WSTRING &result, int kind);

//! ConvertWideToMultiByte with kind 1 (Shift-JIS).
bool ConvertWideToSjis(const WSTRING &source, CSTRING &result);

//! ConvertMultiByteToWide with kind 1 (Shift-JIS).
bool ConvertSjisToWide(const CSTRING &source, WSTRING &result);

//! The Shift-JIS form of wide text, for log lines and narrow names; empty for null.
CSTRING SjisOf(const WCS16 *text);
CSTRING SjisOf(const WSTRING &text);

//! The wide form of Shift-JIS text.
WSTRING WideOfSjis(const CSTRING &text);

//! The narrow form of a path: the file's own name in UTF-8. A path never goes through
//! Shift-JIS, which cannot spell most of the world's names (café, Müller, an emoji).
CSTRING NarrowPathOf(const WSTRING &path);
//! The wide form of a narrow path: UTF-8 when its bytes are well-formed UTF-8 beyond ASCII,
//! else Shift-JIS (names that scripts and files written on the original platform spell).
WSTRING WideOfPath(const CSTRING &path);

} // namespace qorv
