#pragma once
// The bilingual message table of the log: (level, Japanese text, English text) by class id and
// message number.
#include "foundation/QorvTypes.h"

namespace qorv {

//! One row as written in the source: the Japanese text is UTF-8 here.
struct MessageRow {
    int level;             //!< 1 ERROR ... 5 DEBUG
    const CHAR8 *japanese; //!< UTF-8
    const CHAR8 *english;  //!< ASCII
};

class MessageTable {
public:
    //! Class ids run from 0 (no block) to this minus one.
    static constexpr int kClassCount = 23;

    //! The row of (id, index), or null when there is none.
    static const MessageRow *Find(int id, unsigned int index);
    //! Number of message numbers of a class block (highest index + 1); 0 for none.
    static unsigned int Size(int id);
    //! The level of (id, index); 0 when there is no row.
    static int Level(int id, unsigned int index);
    //! The text of (id, index): Japanese as Shift-JIS (converted once, at first use) or English;
    //! an empty text when there is no row.
    static const CHAR8 *Text(int id, unsigned int index, bool japanese);
};

} // namespace qorv
