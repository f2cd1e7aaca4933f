/*
 * Holds what the speech engines share: the voice list, the stored text, the speaking and pause
 * status, and the thread that makes speech data and plays it through a Sound. SetVoice selects a
 * list entry and has the engine open it, then Speak stores the text and calls the engine's
 * PlayVoice. For a talk on a thread, BeginThreadToSpeak gives it an Utterance with its own text
 * and flags, and PlaySoundDataInThreadToSpeak makes the data, starts the sound and waits for it to
 * end. Commands to the engine run under the critical section, while m_playGate orders a cancel
 * against the start of the sound.
 */
#include "speech/QorvSpeech.h"

#include <chrono>
#include <system_error>

#include "sound/Sound.h"
#include "sound/WaveData.h"
#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "platform/tts/SpeechWorker.h"

namespace qorv {

//! What one speaking thread speaks, and whether it was told to stop. The thread keeps its own
//! reference, so a later utterance never changes what a running thread reads.
struct QorvSpeech::Utterance {
    // Set by CancelUtterance on another thread and polled by the speaking thread through t_cancel.
    std::atomic<bool> cancelled{false};
    WSTRING text;
    // Starts true to match the BeginPreparing call made for each utterance, and Prepared turns it
    // false.
    std::atomic<bool> preparing{true};
    std::atomic<bool> *speaking = nullptr; //!< the engine's speaking status

    //! Its data is made and plays (or never will): once only. From here the sound's playing
    //! carries the talk, so the speaking status ends where the mix ends it, not when this
    //! thread next wakes.
    void Prepared() {
        // The exchange lets just one caller through. Prepared may be reached from PreparedInThread
        // and again when the thread ends, but EndPreparing must match the one BeginPreparing.
        if (preparing.exchange(false)) {
            *speaking = false;
            platform::SpeechWorker::EndPreparing();
        }
    }
};

// The last utterance is kept after its talk ends, but its flag is false by then. The gate is
// needed because BeginThreadToSpeak replaces the pointer under it.
bool QorvSpeech::GetStatusPreparing() {
    std::lock_guard<std::mutex> gate(m_playGate);
    return m_utterance && m_utterance->preparing.load();
}

namespace {

// Indexed by engine type, so the order has to follow the type numbers: type 4 is "sapi5". A new
// engine needs its name here and a higher bound in SetVoiceEngineType and SetText.
const WCS16 *const kEngineNames[] = {L"finespeech", L"voicetext",      L"aquestalk", L"sapi4",
                                     L"sapi5",      L"voicesommelier", L"aitalk",    L"openjtalk"};

//! The utterance of the speaking thread that runs on this thread; null elsewhere.
thread_local const std::atomic<bool> *t_cancel = nullptr;
// Points into the utterance held by the running thread, and is set back to null before the thread
// lets go of it.
thread_local const WSTRING *t_text = nullptr;
thread_local void *t_utterance = nullptr; //!< the speaking thread's Utterance

// Ten seconds. A thread that takes longer to end is logged by WaitForThreadToSpeakToEnd, which
// then returns false.
const std::chrono::milliseconds kThreadWait(10000);

} // namespace

QorvSpeech::QorvSpeech() {
    QORV_TRY
    ClearVoiceNameList();
    QORV_CATCH("QorvSpeech::QorvSpeech()")
}

ConfigData *QorvSpeech::GetConfigData() const {
    return ConfigData::GetInstance();
}

QorvSpeech::~QorvSpeech() {
    m_engineName.clear();
    m_defaultVoiceName.clear();
    m_text.clear();
    m_textW.clear();
    m_voiceNameList.clear();
}

// Makes no samples itself: it drops the earlier data, sets the type to PCM and answers whether
// there is data. On false, PlaySoundDataInThreadToSpeak plays nothing.
bool QorvSpeech::CreateDataForPlaySoundData() {
    QORV_TRY
    FreeDataForPlaySoundData();
    SetSoundDataType(E_SOUND_DATA_TYPE_PCM);
    return GetSoundData() != nullptr;
    QORV_CATCH("QorvSpeech::CreateDataForPlaySoundData()")
}

// Runs before data is made and again when a talk on the thread ends, so it has to cope with there
// being no data.
bool QorvSpeech::FreeDataForPlaySoundData() {
    SetSoundData(nullptr);
    SetSoundDataSize(0);
    return true;
}

bool QorvSpeech::GetStatusSpeaking() const {
    QORV_TRY
    Sound *sound = m_soundObject;
    if (sound == nullptr) {
        return m_statusSpeaking;
    }
    // While a thread makes the data the sound is not playing yet, so the stored status fills that
    // time. Once the sound has started, Prepared clears the status and the sound alone decides.
    if (m_statusAnotherThread) {
        return sound->IsPlaying() || m_statusSpeaking;
    }
    return sound->IsPlaying();
    QORV_CATCH("QorvSpeech::GetStatusSpeaking()")
}

namespace {

//! A configured value when the voice type's record is valid and gives it.
DOUBLE64 Overridden(const VoiceTypeInfo *info, FLOAT32 VoiceTypeInfo::*value,
                    bool VoiceTypeInfo::*given, DOUBLE64 stored) {
    // The record must exist, be valid and give this very value. A record that gives only the speed
    // leaves the other three at the voice's own defaults.
    if (info != nullptr && info->valid && info->*given) {
        return static_cast<DOUBLE64>(info->*value);
    }
    return stored;
}

} // namespace

// This is the value a speed factor is applied to, so a configured speed shifts what every factor
// gives.
DOUBLE64 QorvSpeech::GetSpeedDefault() const {
    return Overridden(m_voiceTypeInfo, &VoiceTypeInfo::speed, &VoiceTypeInfo::hasSpeed,
                      m_speedDefault);
}

DOUBLE64 QorvSpeech::GetPitchDefault() const {
    return Overridden(m_voiceTypeInfo, &VoiceTypeInfo::pitch, &VoiceTypeInfo::hasPitch,
                      m_pitchDefault);
}

DOUBLE64 QorvSpeech::GetIntonationDefault() const {
    return Overridden(m_voiceTypeInfo, &VoiceTypeInfo::intonation, &VoiceTypeInfo::hasIntonation,
                      m_intonationDefault);
}

DOUBLE64 QorvSpeech::GetVolumeDefault() const {
    return Overridden(m_voiceTypeInfo, &VoiceTypeInfo::volume, &VoiceTypeInfo::hasVolume,
                      m_volumeDefault);
}

// Turns a factor into the engine's own units. A factor of 1.0 gives the default, except where the
// default is 0 in a range that does not go below zero.
DOUBLE64 QorvSpeech::ConvertParameter(DOUBLE64 minimum, DOUBLE64 maximum, DOUBLE64 defaultValue,
                                      FLOAT32 factor) {
    const DOUBLE64 f = static_cast<DOUBLE64>(factor);
    DOUBLE64 value;
    if (minimum >= 0.0) {
        // A default of 100 and a factor of 0.5 give 50. A default of 0 would swallow the factor,
        // so the factor itself becomes the value.
        value = defaultValue == 0.0 ? f : defaultValue * f;
    } else if (defaultValue == minimum) {
        // The distance from minimum to default is zero here and scaling it would change nothing,
        // so the factor moves the value directly: with a minimum of -10, a factor of 3.0 gives -8.
        value = minimum + (f - 1.0);
    } else {
        // Scales the distance from the minimum, since multiplying a negative or zero default would
        // go the wrong way or nowhere. With minimum -10 and default 0, a factor of 0 gives -10 and
        // 1.5 gives 5.
        value = minimum + (defaultValue - minimum) * f;
    }
    if (value < minimum) {
        value = minimum;
    }
    if (value > maximum) {
        value = maximum;
    }
    return value;
}

DOUBLE64 QorvSpeech::GetAudioLevel() const {
    QORV_TRY
    Sound *sound = m_soundObject;
    // The sound's level is passed on unscaled. QorvSAPI5 overrides this method to bring it to 0 to
    // 100.
    if (sound != nullptr) {
        return static_cast<DOUBLE64>(sound->GetSignalLevel());
    }
    return m_audioLevel;
    QORV_CATCH("QorvSpeech::GetAudioLevel()")
}

void QorvSpeech::SetVoiceEngineType(int type) {
    m_voiceEngineType = type;
    // A type outside the table is still stored, but the engine name stays as it was.
    if (type >= 0 && type <= E_VOICE_ENGINE_OPENJTALK) {
        m_engineName = kEngineNames[type];
    }
}

void QorvSpeech::SetDefaultVoiceName(const WCS16 *name) {
    m_defaultVoiceName = name != nullptr ? name : L"";
}

void QorvSpeech::SetOpenedVoiceName(const WCS16 *name) {
    // SetVoice passes null when no voice was opened, which empties the name.
    m_openedVoiceName = name != nullptr ? name : L"";
}

// A voice opened by its second name is reported by its first. The pointer belongs to the list
// entry or to the stored name, so it must not be kept across a change of voice or list.
const WCS16 *QorvSpeech::GetSpeakingVoiceName() const {
    const VoiceNameEntry *entry = GetVoiceNameEntry(m_voiceNumber);
    if (m_openedVoiceName.empty() || entry == nullptr) {
        return m_openedVoiceName.c_str();
    }
    return entry->name.c_str();
}

namespace {

// The section held for one command.
class SectionGuard {
public:
    // Leaving in the destructor frees the section on an early return and on an exception too.
    // Copying is deleted because a copy would leave the section a second time.
    explicit SectionGuard(CriticalSection &section) : m_section(section) { m_section.Enter(); }
    ~SectionGuard() { m_section.Leave(); }
    SectionGuard(const SectionGuard &) = delete;
    SectionGuard &operator=(const SectionGuard &) = delete;

private:
    CriticalSection &m_section;
};

} // namespace

bool QorvSpeech::SetVoice(const WCS16 *voiceType) {
    QORV_TRY
    bool opened = false;
    // The search comes first because it sets the voice number that OpenVoice reads. An unknown
    // name resets that number to -1 and skips the opening.
    if (FindVoiceType(voiceType)) {
        SectionGuard guard(GetCriticalSection());
        opened = OpenVoice();
    }
    SetOpenedVoiceName(opened ? voiceType : nullptr);
    return opened;
    QORV_CATCH("QorvSpeech::SetVoice(const WCS16* voiceType)")
}

bool QorvSpeech::SetVoice(const WCS16 *engineName, const WCS16 *voiceName) {
    QORV_TRY
    if (!CompareEngineName(engineName)) {
        return false;
    }
    return SetVoice(voiceName);
    QORV_CATCH("QorvSpeech::SetVoice(const WCS16* engineName, const WCS16* voiceName)")
}

// A null or empty text is refused before anything changes, so the stored text and a talk under way
// stay as they are.
bool QorvSpeech::Speak(const CHAR8 *text, FLOAT32 speed, FLOAT32 pitch, FLOAT32 intonation,
                       FLOAT32 volume) {
    QORV_TRY
    if (text == nullptr || *text == '\0') {
        return false;
    }
    // The text is stored under the section: a speaking thread reads it under the same one.
    SectionGuard guard(GetCriticalSection());
    SetText(text);
    return PlayVoice(speed, pitch, intonation, volume);
    QORV_CATCH("QorvSpeech::Speak(const CHAR8* text, FLOAT32 speed, FLOAT32 pitch, "
               "FLOAT32 intonation, FLOAT32 volume)")
}

bool QorvSpeech::Pause() {
    QORV_TRY
    if (GetStatusPause()) {
        return true;
    }
    SectionGuard guard(GetCriticalSection());
    const bool paused = PauseVoice();
    SetStatusPause(paused);
    return paused;
    QORV_CATCH("QorvSpeech::Pause()")
}

bool QorvSpeech::Resume() {
    QORV_TRY
    if (!GetStatusPause()) {
        return true;
    }
    SectionGuard guard(GetCriticalSection());
    const bool resumed = ResumeVoice();
    // Cleared only when the engine did resume, so after a failure Resume can be tried again.
    SetStatusPause(!resumed);
    return resumed;
    QORV_CATCH("QorvSpeech::Resume()")
}

bool QorvSpeech::Stop() {
    QORV_TRY
    if (!GetStatusSpeaking()) {
        return true;
    }
    SectionGuard guard(GetCriticalSection());
    const bool stopped = StopVoice();
    // A talk that was stopped is no longer paused, so a successful stop clears the pause as well.
    SetStatusPause(!stopped);
    return stopped;
    QORV_CATCH("QorvSpeech::Stop()")
}

// Keeps the text in two forms, narrow in m_text and wide in m_textW. The result tells whether the
// last conversion made went well.
bool QorvSpeech::SetText(const CHAR8 *text) {
    QORV_TRY
    m_text.clear();
    m_textW.clear();
    if (text == nullptr) {
        return false;
    }
    m_text = text;
    bool converted = ConvertString(m_text, m_textW);
    // The stored wide text keeps its terminating zero, as its size reports.
    m_textW.push_back(L'\0');
    const int type = m_voiceEngineType;
    // Every engine in the table except the two SAPI ones gets its narrow text in SJIS, so text in
    // another encoding is converted from the wide form.
    if (GetTypeEncode() != E_TYPE_ENCODE_SJIS && type >= 0 && type <= E_VOICE_ENGINE_OPENJTALK &&
        type != E_VOICE_ENGINE_SAPI4 && type != E_VOICE_ENGINE_SAPI5) {
        CSTRING sjis;
        // The terminating zero is left out so that it does not become part of the narrow text.
        converted =
            ConvertWideToMultiByte(m_textW.substr(0, m_textW.size() - 1), sjis, CODE_KIND_SJIS);
        m_text = sjis;
    }
    return converted;
    QORV_CATCH("QorvSpeech::SetText(const CHAR8* text)")
}

// --- the voice-name list -----------------------------------------------------------------------

void QorvSpeech::ClearVoiceNameList() {
    m_voiceNameList.clear();
}

int QorvSpeech::SearchVoiceNameList(const WCS16 *voiceName) const {
    QORV_TRY
    if (voiceName == nullptr) {
        return -1;
    }
    for (std::size_t i = 0; i < m_voiceNameList.size(); ++i) {
        const VoiceNameEntry &entry = *m_voiceNameList[i];
        // Either name selects the voice, and the match is exact. When two entries share a name,
        // the one listed first is found.
        if (entry.name == voiceName || entry.secondName == voiceName) {
            return static_cast<int>(i);
        }
    }
    return -1;
    QORV_CATCH("QorvSpeech::SearchVoiceNameList(const WCS16* voiceName)")
}

bool QorvSpeech::FindVoiceNameList(const WCS16 *voiceName) const {
    return SearchVoiceNameList(voiceName) != -1;
}

// The number is reset before the search, so a failed search leaves no voice selected instead of
// the previous one.
bool QorvSpeech::FindVoiceType(const WCS16 *voiceType) {
    QORV_TRY
    m_voiceNumber = -1;
    const int index = SearchVoiceNameList(voiceType);
    if (index == -1) {
        return false;
    }
    m_voiceNumber = index;
    return true;
    QORV_CATCH("QorvSpeech::FindVoiceType(const WCS16* voiceType)")
}

bool QorvSpeech::IsSetVoiceName(const WCS16 *voiceName) const {
    QORV_TRY
    const VoiceNameEntry *entry = GetVoiceNameEntry(m_voiceNumber);
    if (voiceName == nullptr || entry == nullptr) {
        return false;
    }
    return entry->name == voiceName || entry->secondName == voiceName;
    QORV_CATCH("QorvSpeech::IsSetVoiceName(const WCS16* voiceName)")
}

// Reads the entry that FindVoiceType selected. A null argument means that object is not wanted,
// and on false neither the arguments nor the stored ranges have been changed.
bool QorvSpeech::TransferAttributesFromList(void **first, void **second, void **third) {
    QORV_TRY
    const VoiceNameEntry *entry = GetVoiceNameEntry(m_voiceNumber);
    if (entry == nullptr) {
        return false;
    }
    if (first != nullptr) {
        *first = entry->firstObject;
    }
    if (second != nullptr) {
        *second = entry->secondObject;
    }
    if (third != nullptr) {
        *third = entry->thirdObject;
    }
    // The getters hand these copies to ConvertParameter, so the factors of the next talk are
    // scaled to the voice now selected.
    m_speedDefault = entry->speedDefault;
    m_pitchDefault = entry->pitchDefault;
    m_intonationDefault = entry->intonationDefault;
    m_volumeDefault = entry->volumeDefault;
    m_speedMin = entry->speedMin;
    m_pitchMin = entry->pitchMin;
    m_intonationMin = entry->intonationMin;
    m_volumeMin = entry->volumeMin;
    m_speedMax = entry->speedMax;
    m_pitchMax = entry->pitchMax;
    m_intonationMax = entry->intonationMax;
    m_volumeMax = entry->volumeMax;
    return true;
    QORV_CATCH("QorvSpeech::TransferAttributesFromList(void** first, void** second, void** third)")
}

bool QorvSpeech::CompareEngineName(const WCS16 *name) const {
    return name != nullptr && m_engineName == name;
}

void QorvSpeech::AddVoiceNameEntry(const VoiceNameEntry &entry) {
    // Each entry is a separate heap copy, so a pointer from GetVoiceNameEntry survives the list
    // growing, but not ClearVoiceNameList.
    m_voiceNameList.push_back(std::make_unique<VoiceNameEntry>(entry));
}

const VoiceNameEntry *QorvSpeech::GetVoiceNameEntry(int index) const {
    // Gives null for -1 as well, so callers can pass the voice number without testing for a
    // selected voice.
    if (index < 0 || index >= static_cast<int>(m_voiceNameList.size())) {
        return nullptr;
    }
    return m_voiceNameList[static_cast<std::size_t>(index)].get();
}

// --- playing data through the sound -----------------------------------------------------------

bool QorvSpeech::PlaySoundData(uCHAR8 *pcmData, uINT32 pcmDataSize, uINT32 freq, uINT32 bits,
                               uINT32 channels) {
    QORV_TRY
    Sound *sound = m_soundObject;
    if (sound == nullptr) {
        return false;
    }
    if (!m_statusSilent) {
        return sound->PlayPcmData(pcmData, pcmDataSize, freq, bits, channels);
    }
    // Muted before it starts, so that not one block reaches the mix; the signal level that
    // lip sync reads still follows the data.
    std::lock_guard<std::recursive_mutex> lock(Sound::Lock());
    // Recorded as no script command, as PlayPcmData does: nothing waits on speech.
    struct Quiet {
        Sound &sound;
        explicit Quiet(Sound &s) : sound(s) { sound.SetSoundCommandUpdate(false); }
        // Runs on each way out, the failed Open below included, so later script commands on this
        // sound are recorded again.
        ~Quiet() { sound.SetSoundCommandUpdate(true); }
    } quiet(*sound);
    // Opening, muting and starting are separate steps here, because the single PlayPcmData call
    // leaves no place to mute in between.
    if (!sound->Open(pcmData, pcmDataSize, freq, bits, channels)) {
        return false;
    }
    ValueSoundLevel off;
    off.kind = 1;
    off.value = 0.0f;
    sound->Level(off);
    return sound->Play(0.0f, 0.0f, 1, false);
    QORV_CATCH("QorvSpeech::PlaySoundData(uCHAR8* pcmData, uINT32 pcmDataSize, uINT32 freq, "
               "uINT32 bits, uINT32 channels)")
}

// Takes the samples and their format out of the WAV data and passes them to the other overload, so
// a silent talk is muted in the same way.
bool QorvSpeech::PlaySoundData(uCHAR8 *wavData, uINT32 size) {
    QORV_TRY
    if (m_soundObject == nullptr || wavData == nullptr) {
        return false;
    }
    const uCHAR8 *pcm = nullptr;
    uINT32 pcmSize = 0, freq = 0, bits = 0, channels = 0;
    if (!WaveData::Read(wavData, size, pcm, pcmSize, freq, bits, channels) || pcm == nullptr) {
        return false;
    }
    return PlaySoundData(const_cast<uCHAR8 *>(pcm), pcmSize, freq, bits, channels);
    QORV_CATCH("QorvSpeech::PlaySoundData(uCHAR8* wavData, uINT32 size)")
}

bool QorvSpeech::PauseSoundData() {
    return m_soundObject != nullptr && m_soundObject->Pause();
}

bool QorvSpeech::ResumeSoundData() {
    return m_soundObject != nullptr && m_soundObject->Resume();
}

DOUBLE64 QorvSpeech::SecondsLeftToSpeak() const {
    QORV_TRY
    const Sound *sound = GetSpeakingSound();
    return sound != nullptr ? sound->SecondsLeft() : 0.0;
    QORV_CATCH("QorvSpeech::SecondsLeftToSpeak()")
}

bool QorvSpeech::StopSoundData() {
    return m_soundObject != nullptr && m_soundObject->Stop();
}

bool QorvSpeech::GetStatusPlaySoundData() const {
    return m_soundObject != nullptr && m_soundObject->IsPlaying();
}

// Polls until the sound ends or the utterance is cancelled. It does not stop the sound itself, and
// outside a speaking thread only the end of the sound ends the wait.
void QorvSpeech::WaitForPlaySoundData() {
    QORV_TRY
    while (GetStatusPlaySoundData() && !IsUtteranceCancelled()) {
        SysSleep(1);
    }
    QORV_CATCH("QorvSpeech::WaitForPlaySoundData()")
}

// --- the speaking thread ----------------------------------------------------------------------

bool QorvSpeech::BeginThreadToSpeak(ThreadStart address, void *arg) {
    QORV_TRY
    // One speaking thread at a time: an earlier one whose sound has ended may still be on its
    // way out (freeing its data), and the data belongs to one thread.
    if (HasSpeakingThread()) {
        CancelUtterance();
        WaitForThreadToSpeakToEnd();
    }
    // Set after the wait above, because WaitForThreadToSpeakToEnd clears it.
    m_statusAnotherThread = true;
    auto utterance = std::make_shared<Utterance>();
    // The stored text counts its terminating zero: "abc" has size 4 and gives a length of 3. The
    // empty case is tested first, since 0 - 1 would wrap round to a huge size.
    const std::size_t length = m_textW.empty() ? 0 : m_textW.size() - 1;
    utterance->text = m_textW.substr(0, length);
    // Points into the engine, so the engine must stay alive until the thread has ended.
    utterance->speaking = &m_statusSpeaking;
    // Counted before the thread starts, so that the EndPreparing made by the thread cannot come
    // first.
    platform::SpeechWorker::BeginPreparing();
    // On before the thread runs: a short utterance may end before this call returns.
    m_statusSpeaking = true;
    // What the speaking thread tells (a text the synthesiser cannot speak) names the script
    // line that spoke it, as the line's own messages do.
    const int scriptLine = Log::ScriptLineScope::Line();
    const int filLine = Log::ScriptLineScope::FilLine();
    const bool interrupt = Log::InterruptScope::Active();
    ThreadHandle handle;
    try {
        handle = ThreadHandle::Start(
            [address, arg, utterance, scriptLine, filLine, interrupt]() {
                const Log::ScriptLineScope speaking(scriptLine, filLine);
                const Log::InterruptScope interrupting(interrupt);
                // These thread-local pointers let IsUtteranceCancelled, UtteranceCancelFlag and
                // UtteranceText find the talk of the thread they are called on.
                t_cancel = &utterance->cancelled;
                t_text = &utterance->text;
                t_utterance = utterance.get();
                // However the talk ends, a throw included (told by the thread entry), it is no
                // longer prepared or spoken: the show does not wait for it.
                struct Ended {
                    Utterance &ended;
                    ~Ended() {
                        ended.Prepared();
                        // The thread's reference to the utterance goes soon after this, so nothing
                        // on this thread may still point to it.
                        t_cancel = nullptr;
                        t_text = nullptr;
                        t_utterance = nullptr;
                    }
                } ended{*utterance};
                address(arg);
            },
            "a talk");
    } catch (const std::system_error &) {
        // The thread did not start, so its own cleanup will not run and the preparing count has to
        // be balanced here.
        utterance->Prepared();
        m_statusSpeaking = false;
        return false;
    }
    {
        // Replaced under the gate, because CancelUtterance and GetStatusPreparing read the pointer
        // there.
        std::lock_guard<std::mutex> gate(m_playGate);
        m_utterance = utterance;
    }
    m_threadToSpeak = handle;
    // The manager keeps a second copy of the handle. Whoever takes it out of the manager joins the
    // thread, which keeps it from being joined twice.
    m_handleManager.Add(handle);
    return true;
    QORV_CATCH("QorvSpeech::BeginThreadToSpeak(ThreadStart address, void* arg)")
}

bool QorvSpeech::PlaySoundDataInThreadToSpeak() {
    // However this ends, the data is freed and the utterance no longer speaks.
    struct Finish {
        QorvSpeech &speech;
        ~Finish() {
            // An exception must not leave a destructor: thrown while another one unwinds the
            // stack, it would end the program.
            try {
                speech.FreeDataForPlaySoundData();
            } catch (...) {
            }
            speech.m_statusSpeaking = false;
        }
    } finish{*this};
    QORV_TRY
    bool played = false;
    // The data is made outside the gate, so that CancelUtterance need not wait for the synthesis.
    if (CreateDataForPlaySoundData()) {
        // Held from the cancel test until the sound has started. A cancel therefore comes either
        // before the test, and nothing plays, or after the start, when there is a sound to stop.
        std::lock_guard<std::mutex> gate(m_playGate);
        if (!IsUtteranceCancelled()) {
            switch (GetSoundDataType()) {
            case E_SOUND_DATA_TYPE_PCM:
                played = PlaySoundData(GetSoundData(), GetSoundDataSize(), GetSamplingRate(),
                                       GetQuantizationBitRate(), GetChannels());
                break;
            case E_SOUND_DATA_TYPE_WAV:
                played = PlaySoundData(GetSoundData(), GetSoundDataSize());
                break;
            default:
                break;
            }
        }
        // Called after the sound has started, so the speaking status passes to the sound without a
        // gap. It also runs when the talk was cancelled or could not be played, because preparing
        // is over then too.
        PreparedInThread();
    }
    // The wait is outside the gate, so that CancelUtterance can set the flag that ends it.
    if (played) {
        WaitForPlaySoundData();
    }
    return played;
    QORV_CATCH("QorvSpeech::PlaySoundDataInThreadToSpeak()")
}

void QorvSpeech::PreparedInThread() {
    // Null outside a speaking thread, where there is no utterance to mark.
    if (t_utterance != nullptr) {
        static_cast<Utterance *>(t_utterance)->Prepared();
    }
}

// Only sets the flag. It neither stops the sound nor waits for the thread, so a caller that needs
// the thread gone calls WaitForThreadToSpeakToEnd afterwards.
void QorvSpeech::CancelUtterance() {
    std::lock_guard<std::mutex> gate(m_playGate);
    if (m_utterance) {
        m_utterance->cancelled = true;
    }
}

bool QorvSpeech::WaitForThreadToSpeakToEnd() {
    QORV_TRY
    bool result = true;
    if (!m_threadToSpeak.IsNull()) {
        // The member is emptied before the join, so a later call finds no thread and does not wait
        // for this one again.
        ThreadHandle handle = m_threadToSpeak;
        m_threadToSpeak = ThreadHandle();
        // A handle the reaper no longer holds has been joined by it already.
        if (m_handleManager.erase(handle)) {
            if (!handle.Join(kThreadWait)) {
                // No thread is ever killed: every wait in it ends once its utterance is
                // cancelled, so the join goes on.
                Log(__FILE__, __LINE__)(1,
                                        "QorvSpeech: The thread was canceled. WaitForSingleObject "
                                        "= [%d], TerminateThread = [%d]",
                                        258, 0);
                result = false;
            }
            handle.Close();
        }
    }
    // Cleared even when there was no thread to wait for, so a caller starting a new talk has to
    // set both afterwards.
    m_statusSpeaking = false;
    m_statusAnotherThread = false;
    return result;
    QORV_CATCH("QorvSpeech::WaitForThreadToSpeakToEnd()")
}

void QorvSpeech::WaitMessageLoopProcessing() {
    SysSleep(1);
}

// False on a thread that speaks no utterance, so code shared with other threads just goes on
// there.
bool QorvSpeech::IsUtteranceCancelled() {
    return t_cancel != nullptr && t_cancel->load();
}

// The flag belongs to the utterance of the calling thread, so the pointer is good only while that
// talk runs. It is null elsewhere.
const std::atomic<bool> *QorvSpeech::UtteranceCancelFlag() {
    return t_cancel;
}

WSTRING QorvSpeech::UtteranceText() const {
    // A speaking thread gets the copy made when its talk began, so a SetText for the next talk
    // does not change what it reads.
    if (t_text != nullptr) {
        return *t_text;
    }
    // Outside a speaking thread: the stored text without its terminating zero.
    return m_textW.empty() ? WSTRING() : m_textW.substr(0, m_textW.size() - 1);
}

} // namespace qorv
