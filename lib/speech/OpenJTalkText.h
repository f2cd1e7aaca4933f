#pragma once
// The text that the open_jtalk command reads: UTF-8 on one line, in pieces it keeps whole.
#include "foundation/QorvTypes.h"

namespace qorv {

class OpenJTalkText {
public:
    //! The command keeps one line of at most 1,023 bytes and drops the rest without a word.
    static const std::size_t PIECE_LIMIT = 999;

    //! The wide text as UTF-8 on one line: CR, LF and every other control character become
    //! spaces; a terminating zero is dropped.
    static CSTRING ToCommandText(const WSTRING &text);

    //! Cuts UTF-8 text into pieces of at most `limit` bytes: after the last sentence end
    //! (。！？!?) that fits, else after the last 、 or space, else at the last character
    //! boundary. Pieces of nothing but spaces are left out.
    static VECTOR<CSTRING> SplitPieces(const CSTRING &text, std::size_t limit = PIECE_LIMIT);
};

} // namespace qorv
