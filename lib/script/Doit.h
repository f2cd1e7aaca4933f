#pragma once
// Parsed script lines: the records that the parser builds and the player walks.
#include <cstdint>

#include "foundation/QorvTypes.h"

namespace qorv {

class ScriptArena;

//! Value type of a parameter text.
enum E_LETTER_TYPE : std::int32_t {
    E_LETTER_TYPE_EMPTY = -1,      //!< no text
    E_LETTER_TYPE_STRING = 0,      //!< any other text
    E_LETTER_TYPE_TRANSPARENT = 1, //!< the word "transparent"
    E_LETTER_TYPE_NUMBER = 2,      //!< optional leading "-", digits and "."
    E_LETTER_TYPE_PERCENT = 3,     //!< a number followed by "%"
    E_LETTER_TYPE_SECOND = 4,      //!< a number followed by "s"
    E_LETTER_TYPE_DECIBEL = 5,     //!< a number followed by "dB"
    E_LETTER_TYPE_PIXEL = 6,       //!< a number followed by "pix"
    E_LETTER_TYPE_COLOR_HASH = 7,  //!< "#" and six hexadecimal digits
    E_LETTER_TYPE_COLOR = 8,       //!< six hexadecimal digits
    E_LETTER_TYPE_FRAME = 9,       //!< digits followed by "f"
    E_LETTER_TYPE_AUTO = 10,       //!< "*": the performing object chooses
};

//! Where a parameter slot's value came from.
enum E_PARAMETER_STATE : std::uint32_t {
    E_PARAMETER_STATE_GIVEN = 0,   //!< given in the line
    E_PARAMETER_STATE_AUTO = 1,    //!< given as "*", or given empty (the default text stays)
    E_PARAMETER_STATE_DEFAULT = 2, //!< not given: the template's default
};

//! Parameter slots a parsed line holds at most.
constexpr int DOIT_PARAMETER_COUNT = 50;

//! One parameter slot of a parsed line. Keys point into the parser's tables; a value given in
//! the line is owned by the list and freed with it.
struct SParameter {
    const CHAR8 *keyC = nullptr;
    const WCS16 *keyW = nullptr;
    CHAR8 *valueC = nullptr; //!< narrow parse only
    WCS16 *valueW = nullptr; //!< wide parse only
    FLOAT32 number = 0.0f;   //!< numeric value for every type except string
    // Narrow fields keep a slot at 40 bytes: a script holds one for every key of every line.
    std::int16_t type = E_LETTER_TYPE_EMPTY;      //!< E_LETTER_TYPE
    std::uint8_t state = E_PARAMETER_STATE_GIVEN; //!< E_PARAMETER_STATE
};
static_assert(sizeof(void *) != 8 || sizeof(SParameter) == 40, "a slot stays small");

//! The empty slot: what a line holds past its last key.
inline const SParameter kNoParameter{};

//! The parameter slots of one parsed line: as many as its command's template has keys, in
//! template order. A line costs the slots its command has, not DOIT_PARAMETER_COUNT of them.
//! Reading past the last key gives the empty slot; a record made without slots (head, tail, a
//! bare record) reads as empty everywhere.
class ParameterSlots {
public:
    ParameterSlots() = default;
    //! `count` slots, not taken over.
    ParameterSlots(SParameter *slots, std::int32_t count) : m_slots(slots), m_count(count) {}

    const SParameter &operator[](std::int32_t index) const {
        return index >= 0 && index < m_count ? m_slots[index] : kNoParameter;
    }
    //! A slot to fill; `index` below Count().
    SParameter &Slot(std::int32_t index) { return m_slots[index]; }
    //! Slots, each with a key.
    std::int32_t Count() const { return m_count; }
    const SParameter *begin() const { return m_slots; }
    const SParameter *end() const { return m_slots + m_count; }

private:
    SParameter *m_slots = nullptr;
    std::int32_t m_count = 0;
};

//! One parsed line; also the dummy head and tail of a list (null object words). Words point
//! into the parser's tables and stay valid while that parser lives, and so do the values a
//! line did not give (its template's defaults).
struct Doit {
    const CHAR8 *objectC = nullptr; //!< "character", ..., "direct"; narrow parse only
    const WCS16 *objectW = nullptr; //!< wide parse only
    const CHAR8 *commandC = nullptr;
    const WCS16 *commandW = nullptr;
    uINT32 wait = 0;           //!< 1 when the line's "wait" value, given or defaulted, is "yes"
    bool playFromHere = false; //!< head only: the script holds playfromhere()
    uINT32 neverWaits = 0;     //!< copied from the command's table entry
    std::int32_t statementLines = 0; //!< head only: statements in the list
    std::int32_t progressLines = 0;  //!< head only: statements outside skipped regions
    //! The statement's line as its text counts it (1-based; header, comments and blank lines
    //! counted): what messages about the line name. 0 in head and tail.
    std::int32_t fileLine = 0;
    //! The FIL text's line a converted script's marks give the statement; 0 for none.
    std::int32_t sourceLine = 0;
    ParameterSlots parameters;
    Doit *next = nullptr; //!< null only in the tail
    //! Head only: the arena that holds every record and value text of the list; null for a
    //! list whose records and values are single heap blocks.
    ScriptArena *arena = nullptr;
};

} // namespace qorv
