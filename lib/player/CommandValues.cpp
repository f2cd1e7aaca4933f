/*
 * Turns single parameter slots into the values that object operations take, choosing the
 * conversion by the slot's letter type, its text or its state. At fetches a slot by index and
 * answers a missing one with an empty value, so the other conversions can run on its result
 * without a check of their own. Integer underlies the colour and alpha conversions, and Equals
 * underlies the word comparisons. No state is kept between calls.
 */
#include "player/CommandValues.h"

#include <cstring>

#include "foundation/ScriptNumbers.h"
#include "scene/Movie.h"

namespace qorv {

namespace {

// The default state makes a missing key count as not written for both NotWritten and Defaulted,
// and the null text matches no word.
const SParameter kEmptyValue = {
    nullptr, nullptr, nullptr, nullptr, 0.0f, E_LETTER_TYPE_EMPTY, E_PARAMETER_STATE_DEFAULT};

bool IsColourCode(const SParameter &slot) {
    return slot.type == E_LETTER_TYPE_COLOR_HASH || slot.type == E_LETTER_TYPE_COLOR;
}

} // namespace

SParameter CommandValues::At(const Doit *line, std::int32_t index) {
    if (line == nullptr || index < 0 || index >= DOIT_PARAMETER_COUNT) {
        return kEmptyValue;
    }
    return line->Parameters()[index];
}

std::int32_t CommandValues::Integer(const SParameter &slot) {
    return SaturatedInt32(slot.number);
}

std::int32_t CommandValues::ColourCode(const SParameter &slot) {
    return IsColourCode(slot) ? Integer(slot) : 0;
}

// The returned alpha tells black from no fill: "#000000" gives code 0 with 255, a value that is no
// colour gives code 0 with -1.
std::int32_t CommandValues::BaseAlpha(const SParameter &colour, std::int32_t &colourCode) {
    colourCode = 0;
    if (IsColourCode(colour)) {
        colourCode = Integer(colour);
        return 255;
    }
    return -1;
}

std::int32_t CommandValues::TextAlpha(const SParameter &halftone, const SParameter &baseColour,
                                      std::int32_t &colourCode) {
    colourCode = 0;
    std::int32_t alpha = Integer(halftone);
    if (IsColourCode(baseColour)) {
        colourCode = Integer(baseColour);
        if (halftone.type == E_LETTER_TYPE_PERCENT) {
            // Multiplying first keeps the fraction in integer arithmetic: 50 percent gives 12750 /
            // 100 = 127, where dividing first would give 0.
            alpha = alpha * 255 / 100;
        }
    } else if (baseColour.type == E_LETTER_TYPE_TRANSPARENT) {
        alpha = -1;
    }
    return alpha;
}

ValueWithUnit CommandValues::Unit(const SParameter &slot) {
    ValueWithUnit value;
    value.value = static_cast<FLOAT32>(ClampedMeasure(slot.number));
    value.unit = slot.type == E_LETTER_TYPE_PIXEL ? 0 : 1;
    return value;
}

bool CommandValues::NotWritten(const SParameter &slot) {
    return slot.state != E_PARAMETER_STATE_GIVEN;
}

bool CommandValues::Defaulted(const SParameter &slot) {
    return slot.state == E_PARAMETER_STATE_DEFAULT;
}

std::int32_t CommandValues::Word(const SParameter &slot, const CommandWord *words, int count,
                                 std::int32_t fallback) {
    for (int i = 0; i < count; ++i) {
        if (IsWord(slot, words[i].word)) {
            return words[i].value;
        }
    }
    return fallback;
}

bool CommandValues::Equals(const CHAR8 *text, const CHAR8 *word) {
    return text != nullptr && word != nullptr && std::strcmp(text, word) == 0;
}

bool CommandValues::IsWord(const SParameter &slot, const CHAR8 *word) {
    return Equals(slot.valueC, word);
}

FLOAT32 CommandValues::DrawingSpeed(const SParameter &slot) {
    if (slot.type == E_LETTER_TYPE_SECOND) {
        return slot.number;
    }
    // Zero is answered before the division below; a speed of 2 gives 3.0 / 2 = 1.5 seconds.
    if (slot.number == 0.0f) {
        return 0.0f;
    }
    return 3.0f / slot.number;
}

FLOAT32 CommandValues::MovieTime(const SParameter &slot, const Movie &movie) {
    if (slot.type == E_LETTER_TYPE_FRAME) {
        return movie.GetTimeFromNumberOfFrames(slot.number);
    }
    return slot.number;
}

ValueSoundLevel CommandValues::SoundLevel(const SParameter &slot) {
    // These values share one range with the kinds set below, 3 for decibels and 4 for a plain
    // ratio, so a new word must not reuse those. The count passed to Word has to follow the length
    // of this list.
    static const CommandWord kWords[] = {{"on", 0}, {"off", 1}, {"bg", 2}};
    ValueSoundLevel level;
    if (slot.type == E_LETTER_TYPE_STRING) {
        level.kind = Word(slot, kWords, 3, 0);
    } else if (slot.type == E_LETTER_TYPE_DECIBEL) {
        level.kind = 3;
        level.value = slot.number;
    } else {
        level.kind = 4;
        level.value = slot.number;
    }
    return level;
}

ValueSoundFade CommandValues::SoundFade(const SParameter &slot) {
    ValueSoundFade fade;
    fade.kind = slot.type == E_LETTER_TYPE_SECOND ? 1 : 0;
    fade.value = slot.number;
    return fade;
}

} // namespace qorv
