#pragma once
// What a raw script line holds besides its one command: the marks of a block comment, and the
// characters some editors show as a line end but a script does not. Internal to lib/script.
#include <cstdint>
#include <string>
#include <type_traits>

#include "foundation/QorvTypes.h"

namespace qorv {
namespace script {

//! The first "*/" from `from` to the raw line's end; null when there is none.
template <class C> const C *FindBlockClose(const C *from) {
    for (const C *p = from; *p && *p != C('\r') && *p != C('\n'); ++p) {
        if (p[0] == C('*') && p[1] == C('/'))
            return p;
    }
    return nullptr;
}

//! What a raw line is to a block comment.
enum class BlockMark {
    None,    //!< no part of a block: read as a line
    Opens,   //!< begins with "/*" that the line does not close: later lines are in the block
    OneLine, //!< begins with "/*" and closes it, or closes the open block
    Inside,  //!< within the open block
    //! Begins with "*/" while no block is open: a block ends at its first "*/" and blocks do not
    //! nest, so a writer who nested one sees the lines between the two closes played.
    StrayClose,
};

//! Reads the raw line at `text` against the block state. A line opens a block when it begins
//! (after blanks) with "/*"; the block ends at the first "*/", on that line or a later one.
//! `after` points past the "*/" that ends a block on this line (OneLine), else stays null.
template <class C> BlockMark ReadBlockMark(const C *text, bool inBlock, const C *&after) {
    after = nullptr;
    if (inBlock) {
        const C *close = FindBlockClose(text);
        if (!close)
            return BlockMark::Inside;
        after = close + 2;
        return BlockMark::OneLine;
    }
    while (*text == C(' ') || *text == C('\t'))
        ++text;
    if (text[0] == C('*') && text[1] == C('/')) { // no block open: nothing to close
        after = text + 2;
        return BlockMark::StrayClose;
    }
    if (text[0] != C('/') || text[1] != C('*'))
        return BlockMark::None;
    const C *close = FindBlockClose(text + 2);
    if (!close)
        return BlockMark::Opens;
    after = close + 2;
    return BlockMark::OneLine;
}

//! A character that does not end a line, though some editors show it as one.
struct NonLineEnd {
    const char *name = nullptr; //!< how the log names it; null when the line has none
    std::size_t size = 0;       //!< its length in the text's units
};

//! The line separator, the paragraph separator and NEL at `p`, as UTF-8 bytes or as wide
//! characters. A zero ends the text: no code is read past it.
template <class C> NonLineEnd NonLineEndAt(const C *p) {
    NonLineEnd found;
    const auto code = [p](int i) {
        return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<C>>(p[i]));
    };
    if constexpr (sizeof(C) == 1) {
        if (code(0) == 0xE2 && code(1) == 0x80 && (code(2) == 0xA8 || code(2) == 0xA9))
            found = {code(2) == 0xA8 ? "U+2028" : "U+2029", 3};
        else if (code(0) == 0xC2 && code(1) == 0x85)
            found = {"U+0085 (NEL)", 2};
    } else {
        if (code(0) == 0x2028 || code(0) == 0x2029)
            found = {code(0) == 0x2028 ? "U+2028" : "U+2029", 1};
        else if (code(0) == 0x85)
            found = {"U+0085 (NEL)", 1};
    }
    return found;
}

//! The characters of a raw line that do not end a line: the first outside double quotes
//! (`outside`, with `after` past it) and the first inside them (`inside`).
template <class C> struct NonLineEnds {
    NonLineEnd outside;
    const C *after = nullptr;
    NonLineEnd inside;
};

//! Finds the characters of the raw line at `text` that do not end a line, though some editors
//! show them as line ends. A "//" comment does not hide one: the editor shows what follows as
//! a line of its own. Only UTF-8 bytes (`utf8`) and wide text can hold one: a Shift-JIS text is
//! not read.
template <class C> NonLineEnds<C> FindNonLineEnds(const C *text, bool utf8) {
    NonLineEnds<C> found;
    if (sizeof(C) == 1 && !utf8)
        return found;
    bool inQuote = false;
    bool inComment = false;
    for (const C *p = text; *p && *p != C('\r') && *p != C('\n'); ++p) {
        if (!inComment && *p == C('"'))
            inQuote = !inQuote;
        else if (!inQuote && p[0] == C('/') && p[1] == C('/'))
            inComment = true;
        if (static_cast<std::make_unsigned_t<C>>(*p) < 0x80)
            continue;
        NonLineEnd &slot = inQuote ? found.inside : found.outside;
        if (slot.name)
            continue;
        slot = NonLineEndAt(p);
        if (!inQuote && slot.name) {
            found.after = p + slot.size;
            return found; // the rest of the line is told with it
        }
    }
    return found;
}

} // namespace script
} // namespace qorv
