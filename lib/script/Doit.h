#pragma once
// Parsed script lines: the records that the parser builds and the player walks.
#include <cstddef>
#include <cstdint>

#include "foundation/QorvTypes.h"
#include "script/CommandTables.h"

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

//! One parameter slot of a parsed line, as a reader sees it. Keys and the values a line did not
//! give point into the parser's tables; a value given in the line lives with the list.
struct SParameter {
    const CHAR8 *keyC = nullptr;
    const WCS16 *keyW = nullptr;
    CHAR8 *valueC = nullptr;                      //!< narrow parse only
    WCS16 *valueW = nullptr;                      //!< wide parse only
    FLOAT32 number = 0.0f;                        //!< numeric value for every type except string
    std::int16_t type = E_LETTER_TYPE_EMPTY;      //!< E_LETTER_TYPE
    std::uint8_t state = E_PARAMETER_STATE_GIVEN; //!< E_PARAMETER_STATE
};

//! The empty slot: what a line holds past its last key.
inline const SParameter kNoParameter{};

//! What every line of one command shares: its words in both widths, its parameters in template
//! order with their defaults, and its waiting. Made with the command tables and kept with their
//! texts, so a line holds one pointer to it instead of copies.
struct CommandWords {
    const CHAR8 *objectC = nullptr;
    const WCS16 *objectW = nullptr;
    const CHAR8 *commandC = nullptr;
    const WCS16 *commandW = nullptr;
    const ParameterSpec *parameters = &kNoParameters; //!< `count` keys, then a null-keyed end
    std::int32_t count = 0;
    uINT32 neverWaits = 0;
    bool waitsByDefault = false; //!< a "wait" key whose default is "yes"
};

//! A value the line gave for one of its command's keys.
struct GivenValue {
    //! Characters a text may have to be held in the value itself, its end included.
    template <class C> static constexpr std::size_t kInPlace = sizeof(void *) / sizeof(C);

    //! The text: in place when it fits (most numbers and names), else in the list's arena.
    union {
        const CHAR8 *c; //!< narrow parse
        const WCS16 *w; //!< wide parse
        CHAR8 inPlaceC[kInPlace<CHAR8>];
        WCS16 inPlaceW[kInPlace<WCS16>];
    } text = {nullptr};
    FLOAT32 number = 0.0f;
    std::uint8_t index = 0; //!< the key's place in the template
    std::int8_t type = E_LETTER_TYPE_EMPTY;
    std::uint8_t state = E_PARAMETER_STATE_GIVEN;
    bool inPlace = false; //!< the text is held in `text` itself

    const CHAR8 *TextC() const { return inPlace ? text.inPlaceC : text.c; }
    const WCS16 *TextW() const { return inPlace ? text.inPlaceW : text.w; }
};

struct Doit;

//! The parameter slots of one parsed line: one for each key of its command, in template order.
//! A slot is read from the command's defaults with the line's own value over it, so a line
//! costs the values it gives. Reading past the last key gives the empty slot; a record without
//! a command (head, tail) reads as empty everywhere.
class ParameterSlots {
public:
    explicit ParameterSlots(const Doit &record) : m_record(&record) {}

    SParameter operator[](std::int32_t index) const;
    //! Slots, each with a key.
    std::int32_t Count() const;

    class Iterator {
    public:
        Iterator(const ParameterSlots &slots, std::int32_t index)
            : m_slots(&slots), m_index(index) {}
        SParameter operator*() const { return (*m_slots)[m_index]; }
        Iterator &operator++() {
            ++m_index;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return m_index != other.m_index; }

    private:
        const ParameterSlots *m_slots;
        std::int32_t m_index;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, Count()); }

private:
    const Doit *m_record;
};

//! What the head of a list holds besides a record.
struct DoitListFacts {
    std::int32_t statementLines = 0; //!< statements in the list
    std::int32_t progressLines = 0;  //!< statements outside skipped regions
    bool playFromHere = false;       //!< the script holds playfromhere()
    //! The arena that holds every record and value text of the list, the head too.
    ScriptArena *arena = nullptr;
};

//! One parsed line; also the dummy head and tail of a list (no command). The command's words
//! stay valid while the parser's tables live. A line's given values follow its record in the
//! list's arena, and a head's facts follow the head: records are made by the parser only.
struct Doit {
    //! The line's command; null in head and tail.
    const CommandWords *command = nullptr;
    Doit *next = nullptr; //!< null only in the tail
    //! The statement's line as its text counts it (1-based; header, comments and blank lines
    //! counted): what messages about the line name. 0 in head and tail.
    std::int32_t fileLine = 0;
    //! The FIL text's line a converted script's marks give the statement; 0 for none.
    std::int32_t sourceLine = 0;
    std::uint8_t givenCount = 0; //!< values after the record
    std::uint8_t flags = 0;      //!< kWide, kWaits, kHead

    static constexpr std::uint8_t kWide = 1;  //!< parsed from wide text
    static constexpr std::uint8_t kWaits = 2; //!< the "wait" value, given or defaulted, is "yes"
    static constexpr std::uint8_t kHead = 4;  //!< a list's head: its facts follow it

    bool Wide() const { return (flags & kWide) != 0; }
    //! "character", ..., "direct" in the width of the parse; null in the other and without one.
    const CHAR8 *ObjectC() const { return command && !Wide() ? command->objectC : nullptr; }
    const WCS16 *ObjectW() const { return command && Wide() ? command->objectW : nullptr; }
    const CHAR8 *CommandC() const { return command && !Wide() ? command->commandC : nullptr; }
    const WCS16 *CommandW() const { return command && Wide() ? command->commandW : nullptr; }
    //! 1 when the line's "wait" value, given or defaulted, is "yes".
    uINT32 Wait() const { return (flags & kWaits) != 0 ? 1 : 0; }
    //! The command's table entry: 0 for the commands that may wait.
    uINT32 NeverWaits() const { return command ? command->neverWaits : 0; }
    ParameterSlots Parameters() const { return ParameterSlots(*this); }
    const GivenValue *Given() const { return reinterpret_cast<const GivenValue *>(this + 1); }

    // Head only (0, false or null elsewhere).
    const DoitListFacts *Facts() const {
        return (flags & kHead) != 0 ? reinterpret_cast<const DoitListFacts *>(this + 1) : nullptr;
    }
    std::int32_t StatementLines() const { return Facts() ? Facts()->statementLines : 0; }
    std::int32_t ProgressLines() const { return Facts() ? Facts()->progressLines : 0; }
    bool PlayFromHere() const { return Facts() && Facts()->playFromHere; }
    ScriptArena *Arena() const { return Facts() ? Facts()->arena : nullptr; }
};
// A line of one short value costs a record and one given value that holds its text.
static_assert(sizeof(void *) != 8 || sizeof(Doit) == 32, "a record stays small");
static_assert(sizeof(void *) != 8 || sizeof(GivenValue) == 16, "a given value stays small");
static_assert(sizeof(Doit) % alignof(GivenValue) == 0 && sizeof(Doit) % alignof(DoitListFacts) == 0,
              "what follows a record is aligned");

inline std::int32_t ParameterSlots::Count() const {
    return m_record->command ? m_record->command->count : 0;
}

inline SParameter ParameterSlots::operator[](std::int32_t index) const {
    const CommandWords *command = m_record->command;
    if (!command || index < 0 || index >= command->count)
        return kNoParameter;
    const ParameterSpec &spec = command->parameters[index];
    const bool wide = m_record->Wide();
    SParameter slot;
    // Read-only like the keys: nothing writes into a record's values.
    if (wide) {
        slot.keyW = spec.keyW;
        slot.valueW = spec.defaultW;
    } else {
        slot.keyC = spec.keyC;
        slot.valueC = spec.defaultC;
    }
    slot.number = spec.number;
    slot.type = static_cast<std::int16_t>(spec.type);
    slot.state = E_PARAMETER_STATE_DEFAULT;
    const GivenValue *given = m_record->Given();
    for (std::uint8_t k = 0; k < m_record->givenCount; ++k) {
        if (given[k].index != index)
            continue;
        if (wide)
            slot.valueW = const_cast<WCS16 *>(given[k].TextW());
        else
            slot.valueC = const_cast<CHAR8 *>(given[k].TextC());
        slot.number = given[k].number;
        slot.type = given[k].type;
        slot.state = given[k].state;
        break;
    }
    return slot;
}

} // namespace qorv
