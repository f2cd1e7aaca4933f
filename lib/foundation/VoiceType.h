#pragma once
// Voice types: the predefined names under which a script chooses how a character speaks, and
// the record that the engine configuration fills for each of them.
#include <cstddef>

#include "foundation/QorvTypes.h"

namespace qorv {

//! One voice type as configured. A record is valid once engineName, voiceName, adjustLevel and
//! adjustLpf have all been given; each has-flag tells whether the configuration gave that item.
struct VoiceTypeInfo {
    //! What a required number the configuration gives but no float holds stands for: the
    //! speech's own defaults, so that the type stays usable.
    static constexpr FLOAT32 kDefaultAdjustLevel = 1.0f;
    static constexpr FLOAT32 kDefaultAdjustLpf = 0.75f;

    bool valid = false;
    WSTRING voiceType;  //!< the voice-type name
    WSTRING engineName; //!< speech engine that speaks this type
    WSTRING voiceName;  //!< the engine's voice
    FLOAT32 adjustLevel = 0.0f;
    FLOAT32 adjustLpf = 0.0f;
    FLOAT32 speed = 0.0f;
    FLOAT32 alpha = 0.0f;
    FLOAT32 pitch = 0.0f;
    FLOAT32 intonation = 0.0f;
    FLOAT32 volume = 0.0f;
    FLOAT32 stretch = 0.0f;
    bool hasEngineName = false;
    bool hasVoiceName = false;
    bool hasAdjustLevel = false;
    bool hasAdjustLpf = false;
    bool hasSpeed = false;
    bool hasAlpha = false;
    bool hasPitch = false;
    bool hasIntonation = false;
    bool hasVolume = false;
    bool hasStretch = false;
    //! The Japanese engine's own voice controls, for a type that speaks with a voice made for
    //! another: a shift of the whole pitch in half tones and the all-pass constant (the
    //! frequency warping, which moves the formants). Neither counts toward validity; absent,
    //! the voice speaks as it was made.
    FLOAT32 halfTone = 0.0f;
    FLOAT32 allPass = 0.0f;
    bool hasHalfTone = false;
    bool hasAllPass = false;
};

//! Number of predefined voice types.
constexpr std::size_t VOICE_TYPE_COUNT = 92;

//! The predefined voice-type names in their fixed order (matched exactly, case included).
extern const WCS16 *const VOICE_TYPE_NAMES[VOICE_TYPE_COUNT];

//! The twin of a name ending in "_ja" or "_en": the name without its last letter ("man_ja" ->
//! "man_j"). Empty for every other name (also for names of three characters or fewer).
WSTRING VoiceTypeTwinName(const WSTRING &name);

} // namespace qorv
