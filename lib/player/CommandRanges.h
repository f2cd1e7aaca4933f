#pragma once
// The ranges of the numbers a script writes: for each parameter that has one, the text the
// guide's parameter table shows (docs/commands.md) and the bounds read from that text. A number
// outside its range, or one no float holds, takes the template's default.
#include <cstddef>

#include "foundation/QorvTypes.h"

namespace qorv {

//! One parameter's range, as its table writes it ("0 to 1", "above 0", "0 and up",
//! "-1, or 0 and up").
struct CommandRange {
    const CHAR8 *object;  //!< object word ("direct" for the direct commands)
    const CHAR8 *command; //!< command word
    const CHAR8 *key;     //!< parameter
    const CHAR8 *text;    //!< the range as the guide writes it
};

//! The bounds of a range text.
struct NumberRange {
    double low = 0.0, high = 0.0;
    bool hasLow = false, hasHigh = false;
    bool lowOpen = false; //!< "above": the low end itself is outside
    bool hasSingle = false;
    double single = 0.0; //!< a value allowed besides the range ("-1, or ...")
};

class CommandRanges {
public:
    //! The range of `key` of `object`:`command`; null when the command gives it none (then any
    //! finite number fits).
    static const CommandRange *Find(const CHAR8 *object, const CHAR8 *command, const CHAR8 *key);
    //! The bounds of `text`; false for a text that is no range.
    static bool Parse(const CHAR8 *text, NumberRange &range);
    //! Whether `value` lies in the range.
    static bool Holds(const NumberRange &range, double value);
    //! Every range, for the tests that read the guide.
    static const CommandRange *Rows(std::size_t &count);
};

//! The longest a line of a script may take, in seconds of show time: a command that would
//! take longer, or never end, is not waited for.
constexpr double kLongestLineSeconds = 600.0;

} // namespace qorv
