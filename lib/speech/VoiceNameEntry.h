#pragma once
// One voice that a speech engine offers, and the kinds of speech engine.
#include "foundation/QorvTypes.h"

namespace qorv {

//! The kinds of speech engine; -1 none.
enum E_VOICE_ENGINE_TYPE : int {
    E_VOICE_ENGINE_NONE = -1,
    E_VOICE_ENGINE_FINESPEECH = 0,
    E_VOICE_ENGINE_VOICETEXT = 1,
    E_VOICE_ENGINE_AQUESTALK = 2,
    E_VOICE_ENGINE_SAPI4 = 3,
    E_VOICE_ENGINE_SAPI5 = 4,
    E_VOICE_ENGINE_VOICESOMMELIER = 5,
    E_VOICE_ENGINE_AITALK = 6,
    E_VOICE_ENGINE_OPENJTALK = 7,
};

//! What synthesised sound data holds: 0 a raw PCM block (rate, bits and channels given
//! beside it), 1 a whole WAVE image. Other values are never played.
enum E_SOUND_DATA_TYPE : int {
    E_SOUND_DATA_TYPE_PCM = 0,
    E_SOUND_DATA_TYPE_WAV = 1,
};

//! A voice of an engine: its names, three objects that only the engine reads, and the
//! defaults and bounds of its speaking values.
struct VoiceNameEntry {
    WSTRING name;       //!< matched against voice types and voice names
    WSTRING secondName; //!< another name under which the voice is found
    void *firstObject = nullptr;
    void *secondObject = nullptr;
    void *thirdObject = nullptr;
    DOUBLE64 speedDefault = 0.0, alphaDefault = 0.0, pitchDefault = 0.0, intonationDefault = 0.0,
             volumeDefault = 0.0;
    DOUBLE64 speedMin = 0.0, alphaMin = 0.0, pitchMin = 0.0, intonationMin = 0.0, volumeMin = 0.0;
    DOUBLE64 speedMax = 0.0, alphaMax = 0.0, pitchMax = 0.0, intonationMax = 0.0, volumeMax = 0.0;
};

} // namespace qorv
