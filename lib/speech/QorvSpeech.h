#pragma once
// The base of the speech engines: the voice-name list, the speaking values and their
// conversion, the text, the statuses, playing synthesised data through a sound, and the
// speaking thread that plays it while the script goes on.
#include <atomic>
#include <memory>
#include <mutex>

#include "speech/VoiceNameEntry.h"
#include "foundation/CriticalSection.h"
#include "foundation/QorvBase.h"
#include "foundation/QorvHandleManager.h"
#include "foundation/VoiceType.h"
#include "platform/ThreadHandle.h"

namespace qorv {

class ConfigData;
class Sound;

class QorvSpeech : public QorvBase {
public:
    //! A speaking thread's start routine: it receives the engine object.
    typedef uINT32 (*ThreadStart)(void *arg);

    QorvSpeech();
    //! Empties the names, texts and list; the reaper stops last. The engine's own destructor
    //! has closed its voice and ended its speaking thread before this runs.
    ~QorvSpeech() override;
    QorvSpeech(const QorvSpeech &) = delete;
    QorvSpeech &operator=(const QorvSpeech &) = delete;

    // --- the engine's slots ---
    //! Makes the data to play; true when there is some. Runs on the speaking thread.
    virtual bool CreateDataForPlaySoundData();
    //! Releases the data and forgets it; true. Runs on the speaking thread.
    virtual bool FreeDataForPlaySoundData();
    virtual bool MakeVoiceNameList() = 0;
    virtual bool VariousInitialize() = 0;
    virtual bool VariousTerminate() = 0;
    virtual bool OpenVoice() = 0;
    virtual bool CloseVoice() = 0;
    virtual bool PlayVoice(FLOAT32 speed, FLOAT32 pitch, FLOAT32 intonation, FLOAT32 volume) = 0;
    virtual bool PauseVoice() = 0;
    virtual bool ResumeVoice() = 0;
    virtual bool StopVoice() = 0;
    // --- the commands, the same for every engine: each takes the section and calls a slot ---
    //! Opens the voice of a voice type from the list; remembers its name when it opened.
    virtual bool SetVoice(const WCS16 *voiceType);
    //! SetVoice(voiceName) when `engineName` names this engine.
    virtual bool SetVoice(const WCS16 *engineName, const WCS16 *voiceName);
    //! Stores the text and plays it; false for no text.
    virtual bool Speak(const CHAR8 *text, FLOAT32 speed, FLOAT32 pitch, FLOAT32 intonation,
                       FLOAT32 volume);
    //! Pause and Resume keep the pause flag; Stop clears it. Each is true when already so.
    virtual bool Pause();
    virtual bool Resume();
    virtual bool Stop();

    // --- statuses ---
    //! Without a sound: the speaking status. With one: the sound plays, or (while a speaking
    //! thread has not been waited for) the speaking status is set.
    virtual bool GetStatusSpeaking() const;
    //! The utterance of the last speaking thread is still being made: it plays nothing yet.
    virtual bool GetStatusPreparing();
    void SetStatusSpeaking(bool status) { m_statusSpeaking = status; }
    bool GetStatusPause() const { return m_statusPause; }
    void SetStatusPause(bool status) { m_statusPause = status; }
    bool GetStatusSilent() const { return m_statusSilent; }
    void SetStatusSilent(bool status) { m_statusSilent = status; }
    bool GetStatusOpen() const { return m_statusOpen; }
    void SetStatusOpen(bool status) { m_statusOpen = status; }
    bool GetStatusAnotherThread() const { return m_statusAnotherThread; }
    void SetStatusAnotherThread(bool status) { m_statusAnotherThread = status; }

    int GetVoiceNumber() const { return m_voiceNumber; }
    void SetVoiceNumber(int number) { m_voiceNumber = number; }

    // --- speaking values: defaults (with the voice type's overrides), minimums, maximums ---
    DOUBLE64 GetSpeedDefault() const;
    DOUBLE64 GetPitchDefault() const;
    DOUBLE64 GetIntonationDefault() const;
    DOUBLE64 GetVolumeDefault() const;
    void SetSpeedDefault(DOUBLE64 value) { m_speedDefault = value; }
    void SetPitchDefault(DOUBLE64 value) { m_pitchDefault = value; }
    void SetIntonationDefault(DOUBLE64 value) { m_intonationDefault = value; }
    void SetVolumeDefault(DOUBLE64 value) { m_volumeDefault = value; }
    DOUBLE64 GetSpeedMin() const { return m_speedMin; }
    DOUBLE64 GetPitchMin() const { return m_pitchMin; }
    DOUBLE64 GetIntonationMin() const { return m_intonationMin; }
    DOUBLE64 GetVolumeMin() const { return m_volumeMin; }
    void SetSpeedMin(DOUBLE64 value) { m_speedMin = value; }
    void SetPitchMin(DOUBLE64 value) { m_pitchMin = value; }
    void SetIntonationMin(DOUBLE64 value) { m_intonationMin = value; }
    void SetVolumeMin(DOUBLE64 value) { m_volumeMin = value; }
    DOUBLE64 GetSpeedMax() const { return m_speedMax; }
    DOUBLE64 GetPitchMax() const { return m_pitchMax; }
    DOUBLE64 GetIntonationMax() const { return m_intonationMax; }
    DOUBLE64 GetVolumeMax() const { return m_volumeMax; }
    void SetSpeedMax(DOUBLE64 value) { m_speedMax = value; }
    void SetPitchMax(DOUBLE64 value) { m_pitchMax = value; }
    void SetIntonationMax(DOUBLE64 value) { m_intonationMax = value; }
    void SetVolumeMax(DOUBLE64 value) { m_volumeMax = value; }

    //! The value of a speaking factor: from a minimum of 0 or more the factor scales the
    //! default (a default of 0 passes the factor through); from a negative minimum it runs
    //! from the minimum at 0 to the default at 1 and on. Clamped to minimum..maximum.
    static DOUBLE64 ConvertParameter(DOUBLE64 minimum, DOUBLE64 maximum, DOUBLE64 defaultValue,
                                     FLOAT32 factor);

    //! With a sound: its signal level; without: the stored level.
    virtual DOUBLE64 GetAudioLevel() const;
    //! Seconds of the utterance still to be heard once its samples play (or are paused); 0
    //! before (its length is known only once it is made) and after.
    DOUBLE64 SecondsLeftToSpeak() const;
    void SetAudioLevel(DOUBLE64 level) { m_audioLevel = level; }

    //! The output of synthesised data (not owned).
    Sound *GetSoundObject() const { return m_soundObject; }
    //! The sound the engine's speech plays through: the output above unless the engine has
    //! one of its own.
    virtual Sound *GetSpeakingSound() const { return m_soundObject; }
    void SetSoundObject(Sound *sound) { m_soundObject = sound; }
    //! The configuration, read when an engine first asks for it (the SAPI engines never do, so
    //! they start without reading VynConfig.xml).
    ConfigData *GetConfigData() const;
    VoiceTypeInfo *GetVoiceTypeInfo() const { return m_voiceTypeInfo; }
    void SetVoiceTypeInfo(VoiceTypeInfo *info) { m_voiceTypeInfo = info; }

    int GetVoiceEngineType() const { return m_voiceEngineType; }
    //! Stores the type; a type 0 to 7 also names the engine, any other leaves the name.
    void SetVoiceEngineType(int type);
    const WCS16 *GetEngineName() const { return m_engineName.c_str(); }
    const WCS16 *GetDefaultVoiceName() const { return m_defaultVoiceName.c_str(); }
    //! Null stores an empty name.
    void SetDefaultVoiceName(const WCS16 *name);
    const WCS16 *GetOpenedVoiceName() const { return m_openedVoiceName.c_str(); }
    //! The engine's own name of the opened voice: a voice asked for by a second name is told
    //! by the name of the voice that speaks. Empty when none is open.
    const WCS16 *GetSpeakingVoiceName() const;
    void SetOpenedVoiceName(const WCS16 *name);

    // --- the text ---
    CHAR8 *GetTextA() { return &m_text[0]; }
    WCS16 *GetTextW() { return &m_textW[0]; }
    //! Characters of the wide text, its terminating zero included (0 when none).
    uINT32 GetSizeTextW() const { return static_cast<uINT32>(m_textW.size()); }
    //! Stores the text and its wide form (by the object's encoding); for every engine but the
    //! two SAPI ones the narrow text is then made again as Shift-JIS. False for null (both
    //! texts empty) or a failed conversion.
    bool SetText(const CHAR8 *text);

    // --- sound data ---
    int GetSoundDataType() const { return m_soundDataType; }
    void SetSoundDataType(int type) { m_soundDataType = type; }
    uCHAR8 *GetSoundData() const { return m_soundData; }
    void SetSoundData(uCHAR8 *data) { m_soundData = data; }
    uINT32 GetSoundDataSize() const { return m_soundDataSize; }
    void SetSoundDataSize(uINT32 size) { m_soundDataSize = size; }
    uINT32 GetSamplingRate() const { return m_samplingRate; }
    void SetSamplingRate(uINT32 rate) { m_samplingRate = rate; }
    uINT32 GetQuantizationBitRate() const { return m_quantizationBitRate; }
    void SetQuantizationBitRate(uINT32 bits) { m_quantizationBitRate = bits; }
    uINT32 GetChannels() const { return m_channels; }
    void SetChannels(uINT32 channels) { m_channels = channels; }

    // --- the voice-name list ---
    void ClearVoiceNameList();
    //! Index of the first entry whose name or second name equals the text exactly; -1 for
    //! none or null.
    int SearchVoiceNameList(const WCS16 *voiceName) const;
    bool FindVoiceNameList(const WCS16 *voiceName) const;
    //! Selects the entry of that name (voice number), or none (-1); true when found.
    bool FindVoiceType(const WCS16 *voiceType);
    //! True when the selected entry has that name or second name.
    bool IsSetVoiceName(const WCS16 *voiceName) const;
    //! Hands out the selected entry's three objects (a null place is skipped) and takes its
    //! defaults and bounds (alpha aside); false when no entry is selected.
    bool TransferAttributesFromList(void **first, void **second, void **third);
    //! True when the name equals the engine name exactly; false for null.
    bool CompareEngineName(const WCS16 *name) const;
    //! Appends an entry (owned by the list).
    void AddVoiceNameEntry(const VoiceNameEntry &entry);
    //! The entry at index, or null.
    const VoiceNameEntry *GetVoiceNameEntry(int index) const;
    int GetVoiceNameCount() const { return static_cast<int>(m_voiceNameList.size()); }

    // --- playing data through the sound ---
    //! Plays PCM through the sound; muted at once when the silent status is set. False without
    //! a sound or when playing did not start.
    bool PlaySoundData(uCHAR8 *pcmData, uINT32 pcmDataSize, uINT32 freq, uINT32 bits,
                       uINT32 channels);
    //! The same for a whole WAVE image of `size` bytes.
    bool PlaySoundData(uCHAR8 *wavData, uINT32 size);
    bool PauseSoundData();
    bool ResumeSoundData();
    bool StopSoundData();
    bool GetStatusPlaySoundData() const;
    //! Waits 1 ms at a time while the sound plays; returns early when the utterance is stopped.
    void WaitForPlaySoundData();

    // --- the speaking thread ---
    //! Starts a speaking thread running `address`(arg) for a new utterance (the text as it
    //! stands now), after joining an earlier one still held; speaking status on and the
    //! thread handed to the reaper. False when no thread could start.
    bool BeginThreadToSpeak(ThreadStart address, void *arg);
    //! On the speaking thread: makes the data, plays it unless the utterance was stopped (the
    //! speaking status is cleared once it plays: the playing sound carries the talk from
    //! then on), waits while it plays and frees it; true when it played.
    bool PlaySoundDataInThreadToSpeak();
    //! On a speaking thread: its data is made and its playing began (or never will).
    static void PreparedInThread();
    //! Stops the current utterance: its child processes end and it never starts playing.
    //! Called before the sound is stopped.
    void CancelUtterance();
    //! Takes the speaking thread back from the reaper and joins it (a thread the reaper has
    //! already joined is left alone); clears the speaking and another-thread statuses. After
    //! 10 s an ERROR line is written and the wait goes on; the answer is then false.
    bool WaitForThreadToSpeakToEnd();
    //! True while a speaking thread is held (started and not yet waited for).
    bool HasSpeakingThread() const { return !m_threadToSpeak.IsNull(); }

    //! Sleeps 1 ms (there is no message queue to empty here).
    void WaitMessageLoopProcessing();

    //! The engine's lock around opening a voice and around speaking, pausing and stopping.
    CriticalSection &GetCriticalSection() { return m_criticalSection; }

protected:
    //! On a speaking thread: whether its utterance was stopped. Elsewhere false.
    static bool IsUtteranceCancelled();
    //! On a speaking thread: the cancel flag of its utterance; elsewhere null.
    static const std::atomic<bool> *UtteranceCancelFlag();
    //! On a speaking thread: the wide text of its utterance; elsewhere the stored wide text.
    WSTRING UtteranceText() const;

private:
    struct Utterance;

    std::atomic<bool> m_statusSpeaking{false};
    std::atomic<bool> m_statusPause{false};
    std::atomic<bool> m_statusSilent{true};
    std::atomic<bool> m_statusOpen{false};
    std::atomic<bool> m_statusAnotherThread{false};
    int m_voiceNumber = -1;
    DOUBLE64 m_speedDefault = 0.0, m_pitchDefault = 0.0, m_intonationDefault = 0.0,
             m_volumeDefault = 0.0;
    DOUBLE64 m_speedMin = 0.0, m_pitchMin = 0.0, m_intonationMin = 0.0, m_volumeMin = 0.0;
    DOUBLE64 m_speedMax = 0.0, m_pitchMax = 0.0, m_intonationMax = 0.0, m_volumeMax = 0.0;
    std::atomic<DOUBLE64> m_audioLevel{0.0};
    Sound *m_soundObject = nullptr;
    VoiceTypeInfo *m_voiceTypeInfo = nullptr;
    int m_voiceEngineType = E_VOICE_ENGINE_NONE;
    WSTRING m_engineName;
    WSTRING m_defaultVoiceName;
    WSTRING m_openedVoiceName;
    CSTRING m_text;
    WSTRING m_textW;
    ThreadHandle m_threadToSpeak;
    std::shared_ptr<Utterance> m_utterance; //!< of the last started thread
    std::mutex m_playGate; //!< a stop and the thread's start of playing never cross
    std::atomic<int> m_soundDataType{E_SOUND_DATA_TYPE_PCM};
    std::atomic<uCHAR8 *> m_soundData{nullptr};
    std::atomic<uINT32> m_soundDataSize{0};
    std::atomic<uINT32> m_samplingRate{0};
    std::atomic<uINT32> m_quantizationBitRate{0};
    std::atomic<uINT32> m_channels{0};
    QorvHandleManager m_handleManager;
    CriticalSection m_criticalSection;
    VECTOR<std::unique_ptr<VoiceNameEntry>> m_voiceNameList;
};

} // namespace qorv
