/*
 * Maps a voice type to one of three speech engines, then steers either that engine or a talk-file
 * sound through one set of commands. SetVoice() leaves its choice in m_SelectedVoiceEngineType,
 * while m_StatusUseSoundFile, set when a talk file starts, takes precedence over that choice in
 * pausing, stopping, statuses and level. Polling() refreshes the speaking status and notices the
 * end of a file, so the speaking queries run it first. The Japanese engine plays through the same
 * sound as the talk files, so one of them has to end before the other starts.
 */
#include "speech/Voice.h"

#include "sound/Sound.h"
#include "foundation/ConfigData.h"
#include "foundation/QorvException.h"
#include "platform/tts/EspeakService.h"

namespace qorv {

namespace {

const int kLevelError = 1;
const int kLevelInfo = 2;
const int kLevelWarning = 3;
const unsigned kMessageTalkFileFailed = 63;

// A raw level below this is silence (the level itself passes).
const double kLevelGate = 0.05;
// Full scale of each raw level: a signal level, a SAPI 4 mouth height (which opens the mouth
// only two thirds at its widest) and a SAPI 5 audio level.
const double kSignalScale = 32768.0;
// A SAPI 4 mouth height of 255 thus reads 255 / 382.5, about 0.67, where a full signal level reads
// 1.
const double kMouthHeightScale = 255.0 * 1.5;
const double kAudioLevelScale = 100.0;

// With no source given, as from the one-argument constructor, both SAPI engines speak from
// EspeakService::Instance().
platform::VoiceSource &SourceOr(platform::VoiceSource *source) {
    return source != nullptr ? *source : platform::EspeakService::Instance();
}

} // namespace

bool Voice::InitVoice() {
    QORV_TRY
    QorvObject::InitializeComObject("Voice");
    QorvSAPI4::Initialize();
    QorvSAPI5::Initialize();
    QorvOpenJTalk::Initialize();
    return true;
    QORV_CATCH("Voice::InitVoice()")
}

// The engines end before TerminateComObject(), just as InitVoice() starts them after
// InitializeComObject(): the COM step encloses their whole life.
bool Voice::EndVoice() {
    QORV_TRY
    QorvSAPI4::Terminate();
    QorvSAPI5::Terminate();
    QorvOpenJTalk::Terminate();
    QorvObject::TerminateComObject("Voice");
    return true;
    QORV_CATCH("Voice::EndVoice()")
}

Voice::Voice(const QorvObjectArgument &argument) : Voice(argument, nullptr, nullptr) {}

Voice::Voice(const QorvObjectArgument &argument, platform::VoiceSource *sapi4Source,
             platform::VoiceSource *sapi5Source)
    : m_SAPI4(argument, SourceOr(sapi4Source)), m_SAPI5(argument, SourceOr(sapi5Source)) {
    QORV_TRY
    m_pConfigData = ConfigData::GetInstance();
    if (m_pConfigData != nullptr) {
        m_Language = m_pConfigData->GetLanguage();
    }
    // The object's own encoding is set first because the engines copy it through GetTypeEncode()
    // below, and all of them have it before the initial SetVoice().
    SetTypeEncode(argument.encoding);
    m_pSound = new Sound(argument);
    AllocateSoundClass(m_pSound);
    m_SAPI4.SetTypeEncode(GetTypeEncode());
    m_SAPI5.SetTypeEncode(GetTypeEncode());
    m_OpenJTalk.SetTypeEncode(GetTypeEncode());
    // Selects a starting voice with an empty type. Both adjustments are given explicitly, so a
    // configuration record could not replace them here.
    VoiceRequest initial;
    initial.voiceType = "";
    initial.adjustLevel = kAdjustLevel;
    initial.adjustLowPass = kAdjustLowPass;
    SetVoice(initial);
    QORV_CATCH("Voice::Voice(const QorvObjectArgument& argument)")
}

Voice::~Voice() {
    try {
        StopVoice();
    } catch (...) {
        // A destructor throws nothing; the sound and engines are released all the same.
    }
    if (m_pSound != nullptr) {
        // The Japanese engine's speaking thread must never play into a deleted sound: it may
        // still run when another engine is selected, so it is ended here whatever was stopped.
        try {
            m_OpenJTalk.StopVoice();
        } catch (...) {
        }
        // The engine is a member and is destroyed only after this body, so its borrowed pointer is
        // cleared before the sound is deleted.
        AllocateSoundClass(nullptr);
        delete m_pSound;
        m_pSound = nullptr;
    }
}

QorvSpeech *Voice::GetEngine(int engineType) const {
    switch (engineType) {
    case E_VOICE_ENGINE_SAPI4:
        return m_pSAPI4;
    case E_VOICE_ENGINE_SAPI5:
        return m_pSAPI5;
    case E_VOICE_ENGINE_OPENJTALK:
        return m_pOpenJTalk;
    default:
        return nullptr;
    }
}

// Null puts the built-in engine back. A replacement is not owned and must stay alive while it is
// set, since the destructor still stops the selected engine through these pointers. The shared
// sound and the encoding go to the built-in members, not to a replacement.
void Voice::ReplaceEnginesForTesting(QorvSpeech *sapi4, QorvSpeech *sapi5, QorvSpeech *openJTalk) {
    m_pSAPI4 = sapi4 != nullptr ? sapi4 : &m_SAPI4;
    m_pSAPI5 = sapi5 != nullptr ? sapi5 : &m_SAPI5;
    m_pOpenJTalk = openJTalk != nullptr ? openJTalk : &m_OpenJTalk;
}

// Decides where a command goes: to the engine, nowhere (the answer is false), or to the talk-file
// sound. The types classed as kEngineSpeaks must be exactly those GetEngine() maps to an engine,
// because callers use its result without a null check.
Voice::EngineClass Voice::ClassOf(int engineType) const {
    switch (engineType) {
    case E_VOICE_ENGINE_SAPI4:
    case E_VOICE_ENGINE_SAPI5:
    case E_VOICE_ENGINE_OPENJTALK:
        return kEngineSpeaks;
    case E_VOICE_ENGINE_FINESPEECH:
    case E_VOICE_ENGINE_VOICETEXT:
    case E_VOICE_ENGINE_AQUESTALK:
    case E_VOICE_ENGINE_VOICESOMMELIER:
    case E_VOICE_ENGINE_AITALK:
        return kEngineSilent;
    default:
        return kEngineNone;
    }
}

// ---- choosing a voice ----

bool Voice::SetVoice(const VoiceRequest &request) {
    QORV_TRY
    m_AdjustLevel = request.adjustLevel.value_or(kAdjustLevel);
    m_AdjustLPF = request.adjustLowPass.value_or(kAdjustLowPass);
    // A null voice type is treated as an empty one.
    const CSTRING narrowType = request.voiceType != nullptr ? request.voiceType : "";
    WSTRING wideType;
    ConvertString(narrowType, wideType);

    VoiceTypeInfo *record =
        m_pConfigData != nullptr ? m_pConfigData->GetVoiceTypeInfo(wideType.c_str()) : nullptr;
    // Every engine gets the record before any voice is tried, null included, so that the overrides
    // of the previous voice type do not linger in its defaults.
    m_pSAPI4->SetVoiceTypeInfo(record);
    m_pSAPI5->SetVoiceTypeInfo(record);
    m_pOpenJTalk->SetVoiceTypeInfo(record);

    const bool found = record != nullptr && record->valid;
    if (found) {
        // A value in the request wins over the record, and the record over the constant: a request
        // with only adjustLevel keeps that level but takes adjustLpf from a valid record.
        if (!request.adjustLevel) {
            m_AdjustLevel = record->adjustLevel;
        }
        if (!request.adjustLowPass) {
            m_AdjustLPF = record->adjustLpf;
        }
    }

    // The order is the priority: the first engine to accept wins, so a bare voice name known to
    // both SAPI engines goes to SAPI 4. With a valid record the engine name must match as well,
    // which leaves the others out.
    QorvSpeech *const engines[] = {m_pSAPI4, m_pSAPI5, m_pOpenJTalk};
    for (QorvSpeech *engine : engines) {
        const bool accepted =
            found ? engine->SetVoice(record->engineName.c_str(), record->voiceName.c_str())
                  : engine->SetVoice(wideType.c_str());
        if (accepted) {
            SetLogInfomation(wideType.c_str(), engine->GetEngineName(),
                             engine->GetSpeakingVoiceName(), true);
            m_SelectedVoiceEngineType = engine->GetVoiceEngineType();
            return true;
        }
    }

    // Nothing matched, so a default voice stands in: the SAPI 5 one first unless the language is
    // Japanese, then the Japanese engine's for every language.
    if (m_Language != E_LANGUAGE_JAPANESE) {
        const WSTRING fallback = m_pSAPI5->GetDefaultVoiceName();
        if (m_pSAPI5->SetVoice(fallback.c_str())) {
            SetLogInfomation(wideType.c_str(), L"sapi5", m_pSAPI5->GetSpeakingVoiceName(), false);
            m_SelectedVoiceEngineType = E_VOICE_ENGINE_SAPI5;
            return true;
        }
    }
    const WSTRING fallback = m_pOpenJTalk->GetDefaultVoiceName();
    if (m_pOpenJTalk->SetVoice(fallback.c_str())) {
        SetLogInfomation(wideType.c_str(), L"openjtalk", m_pOpenJTalk->GetSpeakingVoiceName(),
                         false);
        m_SelectedVoiceEngineType = E_VOICE_ENGINE_OPENJTALK;
        return true;
    }
    SetLogInfomation(wideType.c_str(), nullptr, nullptr, false);
    return false;
    QORV_CATCH("Voice::SetVoice(const VoiceRequest& request)")
}

// With found false, two null names mean that no voice opened at all, while given names are those
// of the default voice that stands in. A named type that was replaced is a warning; an empty one
// is only information.
void Voice::SetLogInfomation(const WCS16 *voiceType, const WCS16 *engineName,
                             const WCS16 *voiceName, bool found) const {
    QORV_TRY
    CSTRING type, engine, name;
    ConvertString(WSTRING(voiceType != nullptr ? voiceType : L""), type);
    ConvertString(WSTRING(engineName != nullptr ? engineName : L""), engine);
    ConvertString(WSTRING(voiceName != nullptr ? voiceName : L""), name);
    if (found) {
        Log(__FILE__, __LINE__)(
            kLevelInfo,
            "Voice: Voice Type = [%s], Voice synthesis engine name = [%s], Voice name = [%s]",
            type.c_str(), engine.c_str(), name.c_str());
    } else if (engineName == nullptr && voiceName == nullptr) {
        // The default voice of a machine without one: the missing voice was told once.
        if (!type.empty() || !m_OpenJTalk.IsVoiceMissing())
            Log(__FILE__, __LINE__)(kLevelError, "Voice: Voice Type '%s' was not found.",
                                    type.c_str());
    } else if (type.empty()) {
        // A casting without a voice type speaks with the default voice: no mistake of the
        // script, so it is information.
        Log(__FILE__, __LINE__)(kLevelInfo,
                                "Voice: Voice Type is unspecification. Voice synthesis engine "
                                "name = [%s], Voice name = [%s]",
                                engine.c_str(), name.c_str());
    } else {
        Log(__FILE__, __LINE__)(kLevelWarning,
                                "Voice: Voice Type '%s' was not found. Voice synthesis engine "
                                "name = [%s], Voice name = [%s]",
                                type.c_str(), engine.c_str(), name.c_str());
    }
    QORV_CATCH("Voice::SetLogInfomation(const WCS16* voiceType, const WCS16* engineName, "
               "const WCS16* voiceName, bool found)")
}

// ---- speaking ----

bool Voice::Speak(const CHAR8 *text, FLOAT32 speed, FLOAT32 pitch, FLOAT32 intonation,
                  FLOAT32 volume) {
    QORV_TRY
    if (ClassOf(m_SelectedVoiceEngineType) != kEngineSpeaks) {
        return false;
    }
    const bool started =
        GetEngine(m_SelectedVoiceEngineType)->Speak(text, speed, pitch, intonation, volume);
    // Only this engine shares the talk-file sound. For the SAPI engines the flag stays as it is,
    // and while it is set, pause, stop and the statuses still refer to the file.
    if (started && m_SelectedVoiceEngineType == E_VOICE_ENGINE_OPENJTALK) {
        // The Japanese engine stopped the shared sound before it spoke: the talk file is over,
        // and the sound now plays speech.
        m_StatusUseSoundFile = false;
    }
    return started;
    QORV_CATCH("Voice::Speak(const CHAR8* text, FLOAT32 speed, FLOAT32 pitch, "
               "FLOAT32 intonation, FLOAT32 volume)")
}

// GetStatusSpeakfile() polls, so a file that has already ended needs no stop. One that still plays
// must stop successfully, or the new file is not started.
bool Voice::Speakfile(const CHAR8 *filename) {
    QORV_TRY
    if (GetStatusSpeakfile() && !StopVoice()) {
        return false;
    }
    const bool playing = PlaySoundWithFile(filename);
    if (!playing) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_VOICE, kMessageTalkFileFailed), "%s",
                                Log::GetMessageString(E_VYN_CLASS_VOICE, kMessageTalkFileFailed));
    }
    return playing;
    QORV_CATCH("Voice::Speakfile(const CHAR8* filename)")
}

bool Voice::PlaySoundWithFile(const CHAR8 *filename) {
    QORV_TRY
    if (GetStatusSound()) {
        // The sound may be carrying the Japanese engine's speech rather than a file; either is cut
        // off here.
        StopSound();
    }
    bool playing = false;
    if (m_pSound != nullptr) {
        playing = m_pSound->PlayFile(filename, 0.0f, 0.0f, 1, false);
    }
    // A failed start clears the flag too, so the commands go back to the selected engine.
    m_StatusUseSoundFile = playing;
    return playing;
    QORV_CATCH("Voice::PlaySoundWithFile(const CHAR8* filename)")
}

// ResumeVoice() and StopVoice() choose their target the same way: a talk file first, then the
// class of the selected engine. With no engine selected, the sound is the only thing left to act
// on.
bool Voice::PauseVoice() {
    QORV_TRY
    if (m_StatusUseSoundFile) {
        return PauseSound();
    }
    switch (ClassOf(m_SelectedVoiceEngineType)) {
    case kEngineSpeaks:
        return GetEngine(m_SelectedVoiceEngineType)->Pause();
    case kEngineSilent:
        return false;
    default:
        return PauseSound();
    }
    QORV_CATCH("Voice::PauseVoice()")
}

bool Voice::ResumeVoice() {
    QORV_TRY
    if (m_StatusUseSoundFile) {
        return ResumeSound();
    }
    switch (ClassOf(m_SelectedVoiceEngineType)) {
    case kEngineSpeaks:
        return GetEngine(m_SelectedVoiceEngineType)->Resume();
    case kEngineSilent:
        return false;
    default:
        return ResumeSound();
    }
    QORV_CATCH("Voice::ResumeVoice()")
}

bool Voice::StopVoice() {
    QORV_TRY
    if (m_StatusUseSoundFile) {
        // The flag is not cleared here; the next Polling() clears it once the sound no longer
        // plays.
        return StopSound();
    }
    switch (ClassOf(m_SelectedVoiceEngineType)) {
    case kEngineSpeaks:
        return GetEngine(m_SelectedVoiceEngineType)->Stop();
    case kEngineSilent:
        return false;
    default:
        return StopSound();
    }
    QORV_CATCH("Voice::StopVoice()")
}

// ---- statuses and level ----

void Voice::Polling() {
    QORV_TRY
    bool speaking = false;
    if (m_StatusUseSoundFile) {
        speaking = GetStatusSound();
        if (!speaking) {
            // This poll still reports the end of the file as not speaking; from the next one on
            // the selected engine is asked.
            m_StatusUseSoundFile = false;
        }
    } else {
        switch (ClassOf(m_SelectedVoiceEngineType)) {
        case kEngineSpeaks:
            speaking = GetEngine(m_SelectedVoiceEngineType)->GetStatusSpeaking();
            break;
        case kEngineSilent:
            break;
        default:
            speaking = GetStatusSound();
            break;
        }
    }
    if (m_StatusSpeaking != speaking) {
        m_StatusSpeaking = speaking;
    }
    QORV_CATCH("Voice::Polling()")
}

bool Voice::GetStatus() {
    QORV_TRY
    Polling();
    return m_StatusSpeaking;
    QORV_CATCH("Voice::GetStatus()")
}

bool Voice::IsPreparing() {
    // The flag is read here without polling, so it stands as the last Polling() or command left
    // it.
    QORV_TRY
    if (m_StatusUseSoundFile) {
        return false;
    }
    switch (m_SelectedVoiceEngineType) {
    case E_VOICE_ENGINE_SAPI4:
        return m_pSAPI4->GetStatusPreparing();
    case E_VOICE_ENGINE_SAPI5:
        return m_pSAPI5->GetStatusPreparing();
    case E_VOICE_ENGINE_OPENJTALK:
        return m_pOpenJTalk->GetStatusPreparing();
    default:
        return false;
    }
    QORV_CATCH("Voice::IsPreparing()")
}

bool Voice::GetStatusSpeak() {
    QORV_TRY
    Polling();
    // Polling() has to run before the flag is read, as it may clear it. The flag splits one status
    // in two, so this and GetStatusSpeakfile() are not both true for the same poll.
    return m_StatusUseSoundFile ? false : m_StatusSpeaking;
    QORV_CATCH("Voice::GetStatusSpeak()")
}

bool Voice::GetStatusSpeakfile() {
    QORV_TRY
    Polling();
    return m_StatusUseSoundFile ? m_StatusSpeaking : false;
    QORV_CATCH("Voice::GetStatusSpeakfile()")
}

DOUBLE64 Voice::GetSpeechSecondsLeft() {
    QORV_TRY
    // The Japanese engine's sound also carries talk files: a file is no speech.
    if (m_StatusUseSoundFile || ClassOf(m_SelectedVoiceEngineType) != kEngineSpeaks) {
        return 0.0;
    }
    return GetEngine(m_SelectedVoiceEngineType)->SecondsLeftToSpeak();
    QORV_CATCH("Voice::GetSpeechSecondsLeft()")
}

// Brings the level of whatever speaks to a common scale, gates it, applies the gain and smooths
// it. Each call advances the smoothing by one step, so the rate of calling sets how fast the level
// follows the voice.
FLOAT32 Voice::GetLevelVoice() {
    QORV_TRY
    double raw = 0.0;
    if (m_StatusUseSoundFile) {
        raw = GetLevelSound() / kSignalScale;
    } else {
        switch (m_SelectedVoiceEngineType) {
        case E_VOICE_ENGINE_SAPI4:
            raw = m_pSAPI4->GetAudioLevel() / kMouthHeightScale;
            break;
        case E_VOICE_ENGINE_SAPI5:
            raw = m_pSAPI5->GetAudioLevel() / kAudioLevelScale;
            break;
        case E_VOICE_ENGINE_OPENJTALK:
            raw = m_pOpenJTalk->GetAudioLevel() / kSignalScale;
            break;
        default:
            // A silent engine leaves raw at 0, so the level fades out; only without an engine is
            // the sound read.
            if (ClassOf(m_SelectedVoiceEngineType) == kEngineNone) {
                raw = GetLevelSound() / kSignalScale;
            }
            break;
        }
    }
    // For a signal level the gate lies at 0.05 * 32768 = 1638.4: 1638 counts as silence and 1639
    // passes unreduced. The gain comes afterwards, so it does not shift this threshold.
    if (raw < kLevelGate) {
        raw = 0.0;
    }
    raw = static_cast<double>(m_AdjustLevel) * raw;
    // A low-pass filter that keeps the unscaled sum in m_LevelVoice and scales only the answer.
    // With m_AdjustLPF 0.5 and a steady raw of 0.4 from rest, the sum runs 0.4, 0.6, 0.7 towards
    // 0.8 and the answers 0.2, 0.3, 0.35 towards 0.4. The sum settles only for a factor below 1.
    const double smoothed = static_cast<double>(m_LevelVoice) * m_AdjustLPF + raw;
    m_LevelVoice = static_cast<FLOAT32>(smoothed);
    return static_cast<FLOAT32>((1.0 - m_AdjustLPF) * smoothed);
    QORV_CATCH("Voice::GetLevelVoice()")
}

// ---- the talk-file sound ----

void Voice::AllocateSoundClass(Sound *pSound) {
    // Only the Japanese engine borrows this sound; the SAPI engines make their own when
    // constructed.
    m_OpenJTalk.SetSoundObject(pSound);
}

// This and the helpers below answer false or 0 when there is no sound, so their callers need no
// null check.
bool Voice::PauseSound() {
    return m_pSound != nullptr && m_pSound->Pause();
}

bool Voice::ResumeSound() {
    return m_pSound != nullptr && m_pSound->Resume();
}

bool Voice::StopSound() {
    return m_pSound != nullptr && m_pSound->Stop();
}

bool Voice::GetStatusSound() const {
    return m_pSound != nullptr && m_pSound->IsPlaying();
}

int Voice::GetLevelSound() const {
    return m_pSound != nullptr ? m_pSound->GetSignalLevel() : 0;
}

} // namespace qorv
