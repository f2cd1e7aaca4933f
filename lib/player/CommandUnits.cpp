/*
 * Tells which units a parameter accepts and which unit a parsed value carries, both as
 * E_COMMAND_UNIT bits, so the two answers can be compared with a bitwise and. Two constant tables
 * hold all the data: one maps object, command and key words to a set of bits, the other ties a
 * letter type to one bit and its printed form. The lookups scan these tables from the top and keep
 * no state, so they can be called in any order.
 */
#include "player/CommandUnits.h"

#include "player/CommandValues.h"
#include "script/Doit.h"

namespace qorv {

namespace {

// Both bits together make 3; CommandValues::Unit later tells the two apart by the slot's letter
// type.
constexpr std::uint32_t kScreen = E_COMMAND_UNIT_PERCENT | E_COMMAND_UNIT_PIXEL;
constexpr std::uint32_t kSeconds = E_COMMAND_UNIT_SECOND;
// Movie times also take frames, which CommandValues::MovieTime turns into seconds; the sound rows
// take seconds only.
constexpr std::uint32_t kMovieTime = E_COMMAND_UNIT_SECOND | E_COMMAND_UNIT_FRAME;

// Rows by object word and command word; table order is the guide's.
const CommandUnit kUnits[] = {
    {"character", "mocap", "preresettime", kSeconds},
    {"character", "mocap", "resettime", kSeconds},
    {"camera", "move", "speed", kSeconds},
    {"camera", "closeup", "speed", kSeconds},
    {"camera", "twoshot", "speed", kSeconds},
    {"movie", "play", "from", kMovieTime},
    {"movie", "play", "to", kMovieTime},
    {"movie", "playfile", "from", kMovieTime},
    {"movie", "playfile", "to", kMovieTime},
    {"movie", "goto", "time", kMovieTime},
    {"movie", "wait_play", "time", kMovieTime},
    {"movie", "wait_playfile", "time", kMovieTime},
    {"super", "on", "x", kScreen},
    {"super", "on", "y", kScreen},
    {"sound", "play", "from", kSeconds},
    {"sound", "play", "to", kSeconds},
    {"sound", "playfile", "from", kSeconds},
    {"sound", "playfile", "to", kSeconds},
    {"sound", "goto", "time", kSeconds},
    {"sound", "fade", "level", E_COMMAND_UNIT_DECIBEL},
    {"sound", "fade", "speed", kSeconds},
    {"sound", "level", "level", E_COMMAND_UNIT_DECIBEL},
    {"drawing", "openbase", "x", kScreen},
    {"drawing", "openbase", "y", kScreen},
    {"drawing", "openbase", "height", kScreen},
    {"drawing", "openbase", "width", kScreen},
    {"drawing", "settext", "x", kScreen},
    {"drawing", "settext", "y", kScreen},
    {"drawing", "settext", "height", kScreen},
    {"drawing", "settext", "width", kScreen},
    {"drawing", "settext", "halftone", E_COMMAND_UNIT_PERCENT},
    {"drawing", "setimage", "x", kScreen},
    {"drawing", "setimage", "y", kScreen},
    {"drawing", "setimage", "height", kScreen},
    {"drawing", "setimage", "width", kScreen},
    {"drawing", "position", "x", kScreen},
    {"drawing", "position", "y", kScreen},
    {"drawing", "move", "x", kScreen},
    {"drawing", "move", "y", kScreen},
    {"drawing", "move", "height", kScreen},
    {"drawing", "move", "width", kScreen},
    {"drawing", "move", "speed", kSeconds},
    {"direct", "wait", "time", kSeconds},
    {"direct", "setcaption", "displaytime", kSeconds},
    {"direct", "setcaption", "fontsize", kScreen},
    {"direct", "setcaption", "x", kScreen},
    {"direct", "setcaption", "y", kScreen},
    {"direct", "setcaption", "height", kScreen},
    {"direct", "setcaption", "width", kScreen},
};

struct UnitName {
    std::int32_t type;
    std::uint32_t unit;
    const CHAR8 *name;
};

// Row order here is the order in which Names lists the units. A letter type without a row makes Of
// return 0.
const UnitName kNames[] = {
    {E_LETTER_TYPE_PERCENT, E_COMMAND_UNIT_PERCENT, "%"},
    {E_LETTER_TYPE_PIXEL, E_COMMAND_UNIT_PIXEL, "Npix"},
    {E_LETTER_TYPE_SECOND, E_COMMAND_UNIT_SECOND, "Ns"},
    {E_LETTER_TYPE_FRAME, E_COMMAND_UNIT_FRAME, "Nf"},
    {E_LETTER_TYPE_DECIBEL, E_COMMAND_UNIT_DECIBEL, "NdB"},
};

} // namespace

// Words are compared by bytes, so case matters, and a null word matches no row and gives 0. For
// example "drawing", "settext", "halftone" gives the percent bit alone, while "drawing",
// "position", "speed" has no row and gives 0.
std::uint32_t CommandUnits::Taken(const CHAR8 *object, const CHAR8 *command, const CHAR8 *key) {
    for (const CommandUnit &row : kUnits) {
        if (CommandValues::Equals(row.key, key) && CommandValues::Equals(row.command, command) &&
            CommandValues::Equals(row.object, object))
            return row.units;
    }
    return 0;
}

std::uint32_t CommandUnits::Of(std::int32_t type) {
    for (const UnitName &name : kNames) {
        if (name.type == type)
            return name.unit;
    }
    return 0;
}

CSTRING CommandUnits::Names(std::uint32_t units) {
    CSTRING names;
    for (const UnitName &name : kNames) {
        // The separator is added only once a name is there, so units 3 gives "%, Npix" and 0 gives
        // an empty text. Bits without a row in kNames are dropped.
        if ((units & name.unit) != 0)
            names += (names.empty() ? "" : ", ") + CSTRING(name.name);
    }
    return names;
}

const CommandUnit *CommandUnits::Rows(std::size_t &count) {
    // Taken from the array itself, so a new row is counted without further change. The returned
    // pointer refers to static storage and must not be freed.
    count = sizeof kUnits / sizeof kUnits[0];
    return kUnits;
}

} // namespace qorv
