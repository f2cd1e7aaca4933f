/*
 * Holds the permitted range of numeric script arguments as short texts and tests numbers against
 * them. Find picks the row for an object, command and key, Parse turns a range text into a
 * NumberRange, and Holds tests a value against that. The texts follow a small grammar that Parse
 * defines, so a new row has to use one of its forms. Nothing here changes after start-up, and the
 * rows handed out point into the constant table.
 */
#include "player/CommandRanges.h"

#include <cstdlib>
#include <cstring>

namespace qorv {

namespace {

// A speed (a factor on the pace) or a length of time in seconds: fast enough that an action of
// a few seconds ends within the longest line, and no longer than that line itself.
#define QORV_SPEED "0.01 to 600"
// Parse reads this as a single value of -1 beside a range that starts at 0, so -1 and 2.5 are held
// while -0.5 is not.
#define QORV_POSITION "-1, or 0 and up"
// A letter's height in % of its box or in pixels: a letter taller than its box is not shown
// whole, and one of no height is not shown at all.
#define QORV_LETTER "1 to 100"

// Rows by object word and command word; table order is the guide's.
const CommandRange kRanges[] = {
    {"character", "setvoice", "adjlevel", "0 to 2"},
    {"character", "setvoice", "adjlpf", "0 to 1"},
    {"character", "position", "scale", "above 0"},
    {"character", "talk", "lipsync", "0 to 1"},
    {"character", "talk", "speed", QORV_SPEED},
    {"character", "talk", "pitch", "0.5 to 2"},
    {"character", "talk", "intonation", "0 to 2"},
    {"character", "talk", "volume", "0 to 1"},
    {"character", "talkfile", "lipsync", "0 to 1"},
    {"character", "gesture", "speed", QORV_SPEED},
    {"character", "gesture", "degree", "0 to 4"},
    {"character", "walk", "speed", QORV_SPEED},
    {"character", "walk", "stride", "above 0"},
    {"character", "walk", "raise", "0 to 0.2"},
    {"character", "walk", "updown", "0 to 0.1"},
    {"character", "walk", "bodyswing", "0 to 30"},
    {"character", "walk", "armswing", "0 to 60"},
    {"character", "walk", "hipswing", "0 to 30"},
    {"character", "walk", "headswing", "0 to 30"},
    {"character", "step", "speed", QORV_SPEED},
    {"character", "step", "raise", "0 to 0.2"},
    {"character", "sit", "speed", QORV_SPEED},
    {"character", "stand", "speed", QORV_SPEED},
    {"character", "jump", "height", "0 to 2"},
    {"character", "jump", "speed", QORV_SPEED},
    {"character", "turn", "speed", QORV_SPEED},
    {"character", "bow", "speed", QORV_SPEED},
    {"character", "bow", "level", "0 to 90"},
    {"character", "tumble", "rx", "-90 to 90"},
    {"character", "tumble", "rz", "-90 to 90"},
    {"character", "tumble", "speed", QORV_SPEED},
    {"character", "byebye", "speed", QORV_SPEED},
    {"character", "look", "speed", QORV_SPEED},
    {"character", "gaze", "rx", "-70 to 70"},
    {"character", "gaze", "ry", "-180 to 180"},
    {"character", "gaze", "rz", "-30 to 30"},
    {"character", "gaze", "speed", QORV_SPEED},
    {"character", "openmouth", "degree", "0 to 1"},
    {"character", "openmouth", "speed", QORV_SPEED},
    {"character", "shake", "degree", "0 to 4"},
    {"character", "swing", "speed", QORV_SPEED},
    {"character", "swing", "degree", "0 to 4"},
    {"character", "pose", "speed", QORV_SPEED},
    {"character", "definesequencepose", "speed", QORV_SPEED},
    {"character", "sequencepose", "speed", QORV_SPEED},
    {"character", "action", "speed", QORV_SPEED},
    {"character", "action", "degree", "0 to 4"},
    {"character", "mocap", "preresettime", "0 to 600"},
    {"character", "mocap", "resettime", "0 to 600"},
    {"character", "mocap", "speed", QORV_SPEED},
    {"character", "mocap", "from", QORV_POSITION},
    {"character", "mocap", "to", QORV_POSITION},
    {"character", "expression", "degree", "0 to 1.5"},
    {"character", "expression", "speed", QORV_SPEED},
    {"character", "blink", "frequency", QORV_SPEED},
    {"character", "move", "speed", QORV_SPEED},
    {"character", "move", "v0", "above 0"},
    {"character", "move", "bounce", "0 to 1"},
    {"character", "move", "gravity", "above 0"},
    {"camera", "position", "rx", "-90 to 90"},
    {"camera", "position", "vangle", "1 to 170"},
    {"camera", "move", "rx", "-90 to 90"},
    {"camera", "move", "vangle", "1 to 170"},
    {"camera", "move", "speed", QORV_SPEED},
    {"camera", "closeup", "speed", QORV_SPEED},
    {"camera", "closeup", "adjpan", "-0.5 to 0.5"},
    {"camera", "closeup", "adjtilt", "-0.5 to 0.5"},
    {"camera", "closeup", "adjzoom", "above 0"},
    {"camera", "twoshot", "speed", QORV_SPEED},
    {"camera", "twoshot", "adjzoom", "above 0"},
    {"camera", "catch", "speed", QORV_SPEED},
    {"prop", "openimageplate", "hsize", "above 0"},
    {"prop", "openimageplate", "vsize", "above 0"},
    {"prop", "openmovieplate", "hsize", "above 0"},
    {"prop", "openmovieplate", "vsize", "above 0"},
    {"prop", "opendrawingplate", "hsize", "above 0"},
    {"prop", "opendrawingplate", "vsize", "above 0"},
    {"prop", "position", "scale", "above 0"},
    {"prop", "move", "scale", "above 0"},
    {"prop", "move", "tspeed", QORV_SPEED},
    {"prop", "move", "rspeed", QORV_SPEED},
    {"prop", "move", "sspeed", QORV_SPEED},
    {"prop", "throw", "v0", "above 0"},
    {"prop", "throw", "bounce", "0 to 1"},
    {"prop", "throw", "gravity", "above 0"},
    {"prop", "attach", "scale", "above 0"},
    {"light", "flat", "r", "0 to 1"},
    {"light", "flat", "g", "0 to 1"},
    {"light", "flat", "b", "0 to 1"},
    {"light", "point", "r", "0 to 1"},
    {"light", "point", "g", "0 to 1"},
    {"light", "point", "b", "0 to 1"},
    {"light", "point", "constant", "0 and up"},
    {"light", "point", "linear", "0 and up"},
    {"light", "point", "quadratic", "0 and up"},
    {"light", "spot", "r", "0 to 1"},
    {"light", "spot", "g", "0 to 1"},
    {"light", "spot", "b", "0 to 1"},
    {"light", "spot", "cutoff", "0 to 90"},
    {"light", "spot", "constant", "0 and up"},
    {"light", "spot", "linear", "0 and up"},
    {"light", "spot", "quadratic", "0 and up"},
    {"light", "ambient", "r", "0 to 1"},
    {"light", "ambient", "g", "0 to 1"},
    {"light", "ambient", "b", "0 to 1"},
    {"movie", "play", "from", QORV_POSITION},
    {"movie", "play", "to", QORV_POSITION},
    {"movie", "play", "speed", QORV_SPEED},
    {"movie", "playfile", "from", QORV_POSITION},
    {"movie", "playfile", "to", QORV_POSITION},
    {"movie", "playfile", "speed", QORV_SPEED},
    {"movie", "goto", "time", "0 and up"},
    {"super", "on", "x", "-50% to 50%"},
    {"super", "on", "y", "-50% to 50%"},
    {"sound", "play", "from", QORV_POSITION},
    {"sound", "play", "to", QORV_POSITION},
    {"sound", "playfile", "from", QORV_POSITION},
    {"sound", "playfile", "to", QORV_POSITION},
    {"sound", "goto", "time", "0 and up"},
    {"sound", "fade", "speed", QORV_SPEED},
    {"drawing", "settext", "halftone", "0 to 255"},
    {"drawing", "move", "speed", "0, or 0.01 to 600"},
    {"cgenv", "bgcolor", "r", "0 to 1"},
    {"cgenv", "bgcolor", "g", "0 to 1"},
    {"cgenv", "bgcolor", "b", "0 to 1"},
    {"direct", "wait", "time", QORV_SPEED},
    {"direct", "setcaption", "displaytime", QORV_POSITION},
    {"direct", "setcaption", "fontsize", QORV_LETTER},
    {"direct", "setcaption", "borderwidth", "0 to 8"},
};

#undef QORV_SPEED
#undef QORV_POSITION
#undef QORV_LETTER

// A null word matches nothing, not even another null, so Find with a null argument gives no row.
bool Same(const CHAR8 *a, const CHAR8 *b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

//! Reads a number (and a "%" after it) at `text`; false when there is none.
bool ReadBound(const CHAR8 *&text, double &value) {
    // strtod sets end to text when it finds no number. The position then stays put, but value has
    // already become 0, so callers must go by the result.
    char *end = nullptr;
    value = std::strtod(text, &end);
    if (end == text)
        return false;
    // The percent sign is skipped without scaling: "-50% to 50%" gives the bounds -50 and 50, not
    // -0.5 and 0.5.
    text = end + (*end == '%' ? 1 : 0);
    return true;
}

// Moves text past the word only on a match. After a failure the same position can be tried against
// another word, which is how Parse tells its forms apart.
bool Starts(const CHAR8 *&text, const CHAR8 *word) {
    const std::size_t length = std::strlen(word);
    if (std::strncmp(text, word, length) != 0)
        return false;
    text += length;
    return true;
}

} // namespace

const CommandRange *CommandRanges::Find(const CHAR8 *object, const CHAR8 *command,
                                        const CHAR8 *key) {
    // Words must match exactly, case included, and the first matching row wins. A null result
    // means that the table has no range for the argument, not that a value is out of range.
    for (const CommandRange &row : kRanges) {
        if (Same(row.key, key) && Same(row.command, command) && Same(row.object, object))
            return &row;
    }
    return nullptr;
}

// Accepts "above N", "N to M" and "N and up", the last two optionally led by a single value and ",
// or ". The whole text has to be used up, so trailing characters make it fail. On false the range
// may be half filled and is not to be used.
bool CommandRanges::Parse(const CHAR8 *text, NumberRange &range) {
    range = NumberRange();
    if (text == nullptr)
        return false;
    double first = 0.0;
    // Tried before a number is read, because this is the one form that starts with a word. The low
    // bound is open: with "above 0", 0 itself is refused.
    if (Starts(text, "above ")) {
        range.hasLow = range.lowOpen = true;
        return ReadBound(text, range.low) && *text == '\0';
    }
    if (!ReadBound(text, first))
        return false;
    // The number just read was the single value, so the low bound is read into first in its place.
    // "0, or 0.01 to 600" gives single 0, low 0.01 and high 600, and 0.005 then falls in the gap
    // between them.
    if (Starts(text, ", or ")) {
        range.hasSingle = true;
        range.single = first;
        if (!ReadBound(text, first))
            return false;
    }
    range.hasLow = true;
    range.low = first;
    // Leaves hasHigh unset, so Holds applies no upper limit.
    if (Starts(text, " and up"))
        return *text == '\0';
    range.hasHigh = true;
    return Starts(text, " to ") && ReadBound(text, range.high) && *text == '\0';
}

bool CommandRanges::Holds(const NumberRange &range, double value) {
    // The script's numbers are floats: a bound is compared as the float it is written as, so
    // that "0.2" is within "0 to 0.2".
    const auto asFloat = [](double bound) {
        // As a float 0.2 is about 0.200000003, which is above the double 0.2; without the same
        // rounding here a script's 0.2 would fail its own upper bound.
        return static_cast<double>(static_cast<float>(bound));
    };
    // Comes before the bounds because the single value normally lies outside them, as -1 does
    // beside "0 and up".
    if (range.hasSingle && value == asFloat(range.single))
        return true;
    const double low = asFloat(range.low);
    // Written as negated comparisons so that NaN, for which each comparison is false, is refused.
    // A plain value < low would let it through, and "0 and up" has no upper test to stop it.
    if (range.hasLow && (range.lowOpen ? !(value > low) : !(value >= low)))
        return false;
    // The upper bound itself is held. A range without any flag set holds every value.
    return !range.hasHigh || value <= asFloat(range.high);
}

const CommandRange *CommandRanges::Rows(std::size_t &count) {
    // Taken from the array's size, so rows added to the table are counted without a change here.
    count = sizeof kRanges / sizeof kRanges[0];
    return kRanges;
}

} // namespace qorv
