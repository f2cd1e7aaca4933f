/*
 * Drives a SAPI 4 style central object to speak text, with each mode of the voice source listed as
 * a voice. OpenVoice finds the mode again by name, takes its central and attributes objects,
 * measures their ranges and registers a notify sink. PlayVoice then sets speed, pitch and volume
 * and hands over the text. The sink's calls keep the speaking status and mouth height, which the
 * two getters check against the sound that is really playing. Closing goes the other way round:
 * stop, unregister the sink, then release the interfaces.
 */
#include "speech/QorvSAPI4.h"

#include <algorithm>

#include "sound/Sound.h"
#include "speech/SoundSpeechOutput.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "platform/tts/EspeakService.h"

namespace qorv {

namespace {

using platform::kSpOk;
using platform::Sapi4Attributes;
using platform::Sapi4Central;
using platform::Sapi4Enum;
using platform::Sapi4ModeInfo;
using platform::SpResult;

const char kComTag[] = "QorvSAPI4";
// Compared with the end of the opened voice's name in ReleaseTTS, where it decides how the
// attributes object is let go.
const WCS16 kToshiba[] = L"(Toshiba)";

// The message is passed as an argument to "%s", so a percent sign within it is printed as it
// stands.
void WriteRow(int number) {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_VOICE, number), "%s",
                            Log::GetMessageString(E_VYN_CLASS_VOICE, number));
}

// Here the message is itself the format, so its row must hold exactly one conversion, fit for an
// unsigned int.
void WriteRow(int number, SpResult result) {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_VOICE, number),
                            Log::GetMessageString(E_VYN_CLASS_VOICE, number),
                            static_cast<unsigned int>(result));
}

WSTRING Wide(const std::string &utf8) {
    WSTRING wide;
    ConvertMultiByteToWide(utf8, wide, CODE_KIND_UTF8);
    return wide;
}

bool EndsWithToshiba(const WSTRING &name) {
    // The array holds nine characters and the terminator, so length is 9. The size test comes
    // first because name.size() - length would wrap round for a shorter name. "Voice (Toshiba)"
    // has 15 characters and is compared from position 6.
    const std::size_t length = sizeof kToshiba / sizeof kToshiba[0] - 1;
    return name.size() >= length && name.compare(name.size() - length, length, kToshiba) == 0;
}

} // namespace

// ---- the sink ----

SpResult QorvSAPI4::QorvSAPI4Notify::AttribChanged(unsigned) {
    // Changes are accepted and ignored; the engine reads the attributes itself when it selects a
    // voice.
    return kSpOk;
}

SpResult QorvSAPI4::QorvSAPI4Notify::AudioStart(std::uint64_t) {
    if (m_engine != nullptr) {
        m_engine->SetStatusSpeaking(true);
    }
    return kSpOk;
}

SpResult QorvSAPI4::QorvSAPI4Notify::AudioStop(std::uint64_t) {
    if (m_engine != nullptr) {
        // The level goes to 0 first, so that whoever sees the speaking status end finds the mouth
        // already closed.
        m_engine->SetAudioLevel(0.0);
        m_engine->SetStatusSpeaking(false);
    }
    return kSpOk;
}

SpResult QorvSAPI4::QorvSAPI4Notify::Visual(std::uint64_t, char, wchar_t, unsigned,
                                            const platform::Sapi4Mouth *mouth) {
    // The mouth height is the one part of the event that is used; time, phonemes and hints are
    // ignored.
    if (m_engine != nullptr && mouth != nullptr) {
        m_engine->SetAudioLevel(static_cast<DOUBLE64>(mouth->mouthHeight));
    }
    return kSpOk;
}

// ---- the engine ----

QorvSAPI4::QorvSAPI4(const QorvObjectArgument &argument)
    : QorvSAPI4(argument, platform::EspeakService::Instance()) {}

QorvSAPI4::QorvSAPI4(const QorvObjectArgument &argument, platform::VoiceSource &source)
    : SapiSpeech(argument, source) {
    QORV_TRY
    StartEngine(E_VOICE_ENGINE_SAPI4);
    QORV_CATCH("QorvSAPI4::QorvSAPI4()")
}

QorvSAPI4::~QorvSAPI4() {
    EndEngine();
}

bool QorvSAPI4::MakeVoiceNameList() {
    QORV_TRY
    ClearVoiceNameList();
    if (!QorvObject::GetComStatusInit()) {
        QorvObject::InitializeComObject(kComTag);
    }
    std::unique_ptr<Sapi4Enum> modes = Sapi4Enum::Create(m_source);
    if (!modes) {
        WriteRow(3);
        return false;
    }
    Sapi4ModeInfo mode;
    // Any result other than kSpOk ends the list, whether it means the end or an error; the modes
    // read so far are kept.
    while (modes->Next(&mode) == kSpOk) {
        VoiceNameEntry entry;
        entry.name = Wide(mode.modeName);
        // A mode has one name, so both names are the same. No interface is stored in the entry:
        // SetVoiceFromTTS looks the mode up again by this name.
        entry.secondName = entry.name;
        AddVoiceNameEntry(entry);
    }
    const VoiceNameEntry *first = GetVoiceNameEntry(0);
    // Enumerating without finding a mode counts as failure, and the default name is left alone.
    if (first == nullptr) {
        return false;
    }
    SetDefaultVoiceName(first->name.c_str());
    return true;
    QORV_CATCH("QorvSAPI4::MakeVoiceNameList()")
}

bool QorvSAPI4::VariousInitialize() {
    return true;
}

bool QorvSAPI4::VariousTerminate() {
    QORV_TRY
    return ReleaseObjectFromList();
    QORV_CATCH("QorvSAPI4::VariousTerminate()")
}

bool QorvSAPI4::ReleaseObjectFromList() {
    QORV_TRY
    // The entries of this engine hold no interfaces.
    if (!QorvObject::GetComStatusInit()) {
        QorvObject::TerminateComObject(kComTag);
    }
    return true;
    QORV_CATCH("QorvSAPI4::ReleaseObjectFromList()")
}

bool QorvSAPI4::ReleaseTTS() {
    QORV_TRY
    if (m_pITTSAttributes != nullptr) {
        // Asks for the opened voice's name at this moment, so it must still be the name of the
        // voice being released.
        if (!EndsWithToshiba(GetOpenedVoiceName())) {
            m_pITTSAttributes->Release();
        }
        m_pITTSAttributes = nullptr;
    }
    if (m_pITTSCentral != nullptr) {
        m_pITTSCentral->Release();
        m_pITTSCentral = nullptr;
    }
    return true;
    QORV_CATCH("QorvSAPI4::ReleaseTTS()")
}

bool QorvSAPI4::SetVoiceFromTTS() {
    QORV_TRY
    QorvObject::InitializeComObject(kComTag);
    // Ends the COM use begun above on each way out of the method, early returns and exceptions
    // included. Since modes is declared later, it is destroyed before this runs.
    struct ComEnd {
        ~ComEnd() { QorvObject::TerminateComObject(kComTag); }
    } comEnd;
    std::unique_ptr<Sapi4Enum> modes = Sapi4Enum::Create(m_source);
    if (!modes) {
        WriteRow(3);
        return false;
    }
    // Lets go of the interfaces still held, as the members are overwritten below.
    ReleaseTTS();
    Sapi4ModeInfo mode;
    // Tries the modes in turn. One that matches by name but cannot give both interfaces is passed
    // over, and the search goes on; the first complete one ends it.
    while (modes->Next(&mode) == kSpOk) {
        if (!IsSetVoiceName(Wide(mode.modeName).c_str())) {
            continue;
        }
        Sapi4Central *central = nullptr;
        // The engine's own output is handed over here, which ties the central object's speech to
        // the sound that the getters later ask about.
        if (modes->Select(mode.modeId, m_output.get(), &central) != kSpOk || central == nullptr) {
            continue;
        }
        Sapi4Attributes *attributes = nullptr;
        if (central->QueryAttributes(&attributes) != kSpOk || attributes == nullptr) {
            // This central object is not stored anywhere yet, so it must be released here before
            // the next mode is tried.
            central->Release();
            continue;
        }
        // The default is read first, because the range tests that follow change the live value.
        std::uint16_t pitch = 0;
        if (attributes->PitchGet(&pitch) == kSpOk) {
            SetPitchDefault(pitch);
        }
        // The range is found by asking for the extremes and reading back what was taken: if 0xFFFF
        // is asked for and 400 is read, 400 becomes the maximum. When a call fails, the earlier
        // limit stays.
        if (attributes->PitchSet(0) == kSpOk && attributes->PitchGet(&pitch) == kSpOk) {
            SetPitchMin(pitch);
        }
        if (attributes->PitchSet(0xFFFF) == kSpOk && attributes->PitchGet(&pitch) == kSpOk) {
            SetPitchMax(pitch);
        }
        std::uint32_t value = 0;
        if (attributes->SpeedGet(&value) == kSpOk) {
            SetSpeedDefault(value);
        }
        if (attributes->SpeedSet(0) == kSpOk && attributes->SpeedGet(&value) == kSpOk) {
            SetSpeedMin(value);
        }
        if (attributes->SpeedSet(0xFFFFFFFFu) == kSpOk && attributes->SpeedGet(&value) == kSpOk) {
            SetSpeedMax(value);
        }
        // Volume is kept as one 32-bit number with two 16-bit channels in it; PlayVoice takes them
        // apart again.
        if (attributes->VolumeGet(&value) == kSpOk) {
            SetVolumeDefault(value);
        }
        if (attributes->VolumeSet(0) == kSpOk && attributes->VolumeGet(&value) == kSpOk) {
            SetVolumeMin(value);
        }
        if (attributes->VolumeSet(0xFFFFFFFFu) == kSpOk && attributes->VolumeGet(&value) == kSpOk) {
            SetVolumeMax(value);
        }
        // The tests leave the attributes at the last values they asked for. That does no harm to
        // speech, as PlayVoice sets speed, pitch and volume before each text.
        m_pITTSCentral = central;
        m_pITTSAttributes = attributes;
        break;
    }
    return m_pITTSCentral != nullptr && m_pITTSAttributes != nullptr;
    QORV_CATCH("QorvSAPI4::SetVoiceFromTTS()")
}

bool QorvSAPI4::OpenVoice() {
    QORV_TRY
    if (GetVoiceNumber() == -1) {
        return false;
    }
    CloseVoice();
    if (!TransferAttributesFromList(nullptr, nullptr, nullptr)) {
        SetStatusOpen(false);
        return false;
    }
    // The returned value is not used; the two pointers are tested below, which also lets the log
    // show which one is absent.
    SetVoiceFromTTS();
    bool result = false;
    if (m_pITTSCentral != nullptr) {
        // The sink must exist before it is registered, and m_pNotify keeps it alive while the
        // central object may call it. The key is what CloseVoice needs to unregister it.
        m_pNotify = std::make_unique<QorvSAPI4Notify>(this);
        result = m_pITTSCentral->Register(m_pNotify.get(), &m_dwRegKey) == kSpOk;
    }
    if (m_pITTSCentral == nullptr || m_pITTSAttributes == nullptr) {
        result = false;
        Log(__FILE__, __LINE__)(1, "QorvSAPI4: ITTSCentralW = 0x%p, ITTSAttributesW = 0x%p",
                                static_cast<void *>(m_pITTSCentral),
                                static_cast<void *>(m_pITTSAttributes));
    }
    SetStatusOpen(result);
    return result;
    QORV_CATCH("QorvSAPI4::OpenVoice()")
}

bool QorvSAPI4::CloseVoice() {
    QORV_TRY
    Stop();
    bool result = true;
    if (m_pITTSCentral != nullptr) {
        // With no sink there is nothing to unregister, and that counts as success. The sink is
        // deleted only after the central object has agreed to let go of it.
        result = m_pNotify == nullptr || m_pITTSCentral->UnRegister(m_dwRegKey) == kSpOk;
        if (result) {
            m_pNotify.reset();
        }
    }
    // Comes after unregistering, which needs the central pointer that this call sets to null.
    ReleaseTTS();
    SetStatusOpen(!result);
    return result;
    QORV_CATCH("QorvSAPI4::CloseVoice()")
}

// The intonation is accepted for the shared interface and ignored, as no such attribute is set
// here.
bool QorvSAPI4::PlayVoice(FLOAT32 speed, FLOAT32 pitch, FLOAT32 /*intonation*/, FLOAT32 volume) {
    QORV_TRY
    if (GetStatusSpeaking() && !StopVoice()) {
        return false;
    }
    SetStatusSilent(volume <= 0.0f);
    if (m_pITTSAttributes != nullptr) {
        const std::uint32_t speedValue = static_cast<std::uint32_t>(
            ConvertParameter(GetSpeedMin(), GetSpeedMax(), GetSpeedDefault(), speed));
        // A refused setting ends the method before any text is sent. Settings already made stay in
        // place until the next call sets them again.
        SpResult hr = m_pITTSAttributes->SpeedSet(speedValue);
        if (hr != kSpOk) {
            WriteRow(78, hr);
            return false;
        }
        const std::uint16_t pitchValue = static_cast<std::uint16_t>(
            ConvertParameter(GetPitchMin(), GetPitchMax(), GetPitchDefault(), pitch));
        hr = m_pITTSAttributes->PitchSet(pitchValue);
        if (hr != kSpOk) {
            WriteRow(77, hr);
            return false;
        }
        // Each channel on its own: left in the low word, right in the high one.
        const std::uint32_t minimum = static_cast<std::uint32_t>(GetVolumeMin());
        const std::uint32_t maximum = static_cast<std::uint32_t>(GetVolumeMax());
        const std::uint32_t standard = static_cast<std::uint32_t>(GetVolumeDefault());
        std::uint32_t volumeValue = 0;
        // Two passes, shift 0 and shift 16. A default of 0x8000FFFF gives 0xFFFF in the first and
        // 0x8000 in the second; converted as one number, the high channel would swamp the low one.
        // The mask keeps a channel from spilling into its neighbour.
        for (int shift = 0; shift <= 16; shift += 16) {
            const std::uint32_t channel = static_cast<std::uint32_t>(
                ConvertParameter((minimum >> shift) & 0xFFFFu, (maximum >> shift) & 0xFFFFu,
                                 (standard >> shift) & 0xFFFFu, volume));
            volumeValue |= (channel & 0xFFFFu) << shift;
        }
        hr = m_pITTSAttributes->VolumeSet(volumeValue);
        if (hr != kSpOk) {
            WriteRow(79, hr);
            return false;
        }
    }
    if (m_pITTSCentral == nullptr) {
        return false;
    }
    const WCS16 *text = GetTextW();
    // The size is in bytes and includes the terminator: three characters make four units times
    // sizeof(WCS16).
    const std::size_t size = (std::char_traits<WCS16>::length(text) + 1) * sizeof(WCS16);
    const SpResult hr = m_pITTSCentral->TextData(text, size);
    if (hr != kSpOk) {
        Log(__FILE__, __LINE__)(1, "QorvSAPI4: ITTSCentralW::TextData failed. HRESULT = %#x",
                                static_cast<unsigned int>(hr));
        return false;
    }
    WaitMessageLoopProcessing();
    // True means that the text was accepted, not that it has been spoken; the speaking status
    // follows from the sink's AudioStart.
    return true;
    QORV_CATCH("QorvSAPI4::PlayVoice(FLOAT32 speed, FLOAT32 pitch, FLOAT32 intonation, "
               "FLOAT32 volume)")
}

bool QorvSAPI4::PauseVoice() {
    QORV_TRY
    if (m_pITTSCentral == nullptr) {
        return false;
    }
    const SpResult hr = m_pITTSCentral->AudioPause();
    if (hr != kSpOk) {
        Log(__FILE__, __LINE__)(1, "QorvSAPI4: ITTSCentralW::AudioPause failed. HRESULT = %#x",
                                static_cast<unsigned int>(hr));
        return false;
    }
    WaitMessageLoopProcessing();
    return true;
    QORV_CATCH("QorvSAPI4::PauseVoice()")
}

bool QorvSAPI4::ResumeVoice() {
    QORV_TRY
    if (m_pITTSCentral == nullptr) {
        return false;
    }
    const SpResult hr = m_pITTSCentral->AudioResume();
    if (hr != kSpOk) {
        Log(__FILE__, __LINE__)(1, "QorvSAPI4: ITTSCentralW::AudioResume failed. HRESULT = %#x",
                                static_cast<unsigned int>(hr));
        return false;
    }
    WaitMessageLoopProcessing();
    return true;
    QORV_CATCH("QorvSAPI4::ResumeVoice()")
}

bool QorvSAPI4::StopVoice() {
    QORV_TRY
    if (GetStatusPause()) {
        // A paused utterance is resumed before the reset. The outcome is not tested, so AudioReset
        // is still tried when resuming fails.
        ResumeVoice();
    }
    if (m_pITTSCentral == nullptr) {
        return false;
    }
    const SpResult hr = m_pITTSCentral->AudioReset();
    if (hr != kSpOk) {
        Log(__FILE__, __LINE__)(1, "QorvSAPI4: ITTSCentralW::AudioReset failed. HRESULT = %#x",
                                static_cast<unsigned int>(hr));
        return false;
    }
    WaitMessageLoopProcessing();
    return true;
    QORV_CATCH("QorvSAPI4::StopVoice()")
}

bool QorvSAPI4::Initialize() {
    return true;
}

bool QorvSAPI4::Terminate() {
    return true;
}

bool QorvSAPI4::GetStatusSpeaking() const {
    QORV_TRY
    // The sink's status, ended as soon as the frames find the sound played out: the sink's
    // AudioStop comes in wall time, later.
    if (m_pITTSCentral == nullptr || GetStatusPause()) {
        return QorvSpeech::GetStatusSpeaking();
    }
    // Both must hold: the sink has reported a start and the sound is still playing. Once the
    // samples have run out this is false even before AudioStop arrives, so PlayVoice need not stop
    // an utterance that is over. During a pause the sound is not asked, so a pause cannot pass for
    // the end.
    return QorvSpeech::GetStatusSpeaking() && GetSpeechSound()->IsPlaying();
    QORV_CATCH("QorvSAPI4::GetStatusSpeaking()")
}

DOUBLE64 QorvSAPI4::GetAudioLevel() const {
    QORV_TRY
    // The mouth heights come with the samples; once the mix has played them out the mouth
    // closes, before the sink's stop arrives in wall time.
    if (m_pITTSCentral != nullptr && !GetStatusPause() && !GetSpeechSound()->IsPlaying()) {
        return 0.0;
    }
    return QorvSpeech::GetAudioLevel();
    QORV_CATCH("QorvSAPI4::GetAudioLevel()")
}

} // namespace qorv
