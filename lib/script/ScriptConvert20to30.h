#pragma once
// Converter of pre-3.0 scripts into version 3.0 text, for the script's author to correct.
//
// The old vocabulary (61 templates of seven objects) is held in process-wide tables that every
// parser shares. One mutex serialises building, freeing and converting, and the tables live
// while any holder lives: each readspec() takes a hold (a parser takes one when it is built),
// each finalize() gives one back (a parser gives it back when it is destroyed); the last one
// frees the tables. They are built at the first conversion made while they are held. Converting
// while nobody holds them copies every statement line through.
#include <cstdint>

#include "foundation/QorvTypes.h"

namespace qorv {

class ScriptConvert20to30 {
public:
    ScriptConvert20to30() = delete;

    //! Empties both old tables.
    static void initialize();
    //! Takes a hold on the old tables (built at the next conversion that needs them); always 0.
    static unsigned int readspec();
    //! Gives back a hold; the last one frees the tables.
    static void finalize();
    //! Converts a whole narrow script text: the new header line, then one line for every line of
    //! the text plus the extra lines some rules write. The text is a copy made under the lock,
    //! so it stays valid whatever other threads do.
    static CSTRING convert(const CHAR8 *text);

    //! Reads one line into `line`: CR dropped everywhere; blanks and tabs outside quotes dropped
    //! up to a "//" comment, which is kept from its second slash on as it stands. Returns the
    //! position after the LF, or null when the text ended first (`line` then holds the last
    //! line). `unclosed` is set when the line ended inside double quotes.
    static const CHAR8 *readandunifyqorvConv(const CHAR8 *position, CSTRING &line,
                                             uINT32 &unclosed);
    //! Copies the text up to the first character of `delimiter` outside quotes into `token` and
    //! returns the position after it; null (token not used) when the text ends first.
    static const CHAR8 *extractstr(const CHAR8 *source, const CHAR8 *delimiter, CSTRING &token);
    //! Value type of an old default or value (0 string, 2 number, 3 "%", 4 "s", 5 "dB",
    //! 6 "pix", 7 "#" colour, 10 "*").
    static std::int32_t checkLetterType(const CHAR8 *text);
    //! The number at the start of the text (after the unit is cut off) for the number types;
    //! 0.0 for every other type and for a text that starts with no number.
    static FLOAT32 letter2Float(const CHAR8 *text, std::int32_t type);
};

} // namespace qorv
