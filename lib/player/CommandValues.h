#pragma once
// The dispatcher's value conversions: how a parsed line's parameter slots become the numbers,
// colours, measures, words and flags that object operations take.
#include <cstdint>

#include "sound/Sound.h"
#include "foundation/QorvTypes.h"
#include "scene/Drawing.h"
#include "script/Doit.h"

namespace qorv {

class Movie;

//! One entry of a fixed word list.
struct CommandWord {
    const CHAR8 *word;
    std::int32_t value;
};

class CommandValues {
public:
    //! The slot at `index` of the line; for -1 (a key the line lacks) an empty value: null
    //! text, number 0, type -1, state 2 (not given).
    static SParameter At(const Doit *line, std::int32_t index);

    //! The number truncated toward zero; past the int32 range its nearest end, NaN 0.
    static std::int32_t Integer(const SParameter &slot);
    //! 0xRRGGBB for a colour written "#RRGGBB" or "RRGGBB"; 0 for anything else.
    static std::int32_t ColourCode(const SParameter &slot);
    //! Fill of a drawing base: a colour code gives alpha 255, anything else colour 0 and
    //! alpha -1 (no fill; "transparent" too).
    static std::int32_t BaseAlpha(const SParameter &colour, std::int32_t &colourCode);
    //! Alpha of a drawing text from its halftone over the base colour: over a colour code a
    //! percentage becomes 0..255 (integer arithmetic); over "transparent" -1; over anything
    //! else colour 0 and the halftone as it stands.
    static std::int32_t TextAlpha(const SParameter &halftone, const SParameter &baseColour,
                                  std::int32_t &colourCode);
    //! Pixels for "Npix", a percentage for every other value; held to +-kLargestMeasure.
    static ValueWithUnit Unit(const SParameter &slot);
    //! Not given when written as "*", left empty or not written at all.
    static bool NotWritten(const SParameter &slot);
    //! Not given only when the template's default stands.
    static bool Defaulted(const SParameter &slot);
    //! The value of the first word of the list (count entries) equal to the slot's text by
    //! bytes; `fallback` for any other text and for none.
    static std::int32_t Word(const SParameter &slot, const CommandWord *words, int count,
                             std::int32_t fallback);
    //! Whether `text` is exactly `word`, byte for byte (false when either is null).
    static bool Equals(const CHAR8 *text, const CHAR8 *word);
    //! Whether the slot's text is exactly `word` (false without a text).
    static bool IsWord(const SParameter &slot, const CHAR8 *word);
    //! Seconds of a drawing move: "Ns" as written; otherwise 0 stays 0 and a speed v takes
    //! 3.0 / v seconds.
    static FLOAT32 DrawingSpeed(const SParameter &slot);
    //! Seconds of a movie: a frame count ("Nf") through the movie's time per frame, anything
    //! else as seconds.
    static FLOAT32 MovieTime(const SParameter &slot, const Movie &movie);
    //! A sound level: the words on, off and bg (any other word: on), decibels, or a ratio.
    static ValueSoundLevel SoundLevel(const SParameter &slot);
    //! A sound fade: seconds for "Ns", else a speed.
    static ValueSoundFade SoundFade(const SParameter &slot);
};

} // namespace qorv
