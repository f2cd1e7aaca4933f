#pragma once
// The Japanese speech engine: one voice, synthesised by the open_jtalk command on a speaking
// thread and played through the voice's sound, so that the mix plays it, the capture records
// it and lip sync reads its level.
#include <memory>

#include "speech/QorvSpeech.h"

namespace qorv {

namespace platform {
class OpenJTalkCommand;
}

class QorvOpenJTalk : public QorvSpeech {
public:
    //! Engine type 7 with its one voice ("OpenJTalk1", also "opjvoice1"), whose voice file and
    //! dictionary come from the configuration. No synthesiser exists until a voice is set.
    QorvOpenJTalk();
    //! Closes the voice (which stops speech) and waits for the speaking thread.
    ~QorvOpenJTalk() override;

    //! Synthesises the utterance into PCM (rate, bits and channels from the WAVE header), in
    //! pieces the command keeps whole; false when nothing came out or the utterance was
    //! stopped.
    bool CreateDataForPlaySoundData() override;
    bool FreeDataForPlaySoundData() override;
    bool MakeVoiceNameList() override;
    bool VariousInitialize() override;
    bool VariousTerminate() override;
    //! False when the command, the dictionary folder or the voice file is missing: a normal
    //! state of a machine, told once per missing path as a WARNING.
    bool OpenVoice() override;
    //! True after an opening found a part of the voice missing (until one succeeds).
    bool IsVoiceMissing() const { return m_VoiceMissing; }
    bool CloseVoice() override;
    bool PlayVoice(FLOAT32 speed, FLOAT32 pitch, FLOAT32 intonation, FLOAT32 volume) override;
    bool PauseVoice() override;
    bool ResumeVoice() override;
    //! Stops the utterance at once, also while it is still being synthesised: the child is
    //! killed and nothing plays. True when the sound stopped or a speaking thread was ended.
    bool StopVoice() override;

    //! Nothing to set up or end for all voices; true.
    static bool Initialize();
    static bool Terminate();

    //! Takes the selected entry's voice file, dictionary and alpha values; false when no
    //! entry is selected.
    bool TransferAttributesFromList();
    //! The speaking thread's routine; `arg` is the engine.
    static uINT32 ThreadProc(void *arg);

    //! The voice type's configured alpha when its record is valid and gives one, else the
    //! voice's.
    DOUBLE64 GetAlphaDefault() const;
    void SetAlphaDefault(DOUBLE64 value) { m_AlphaDefault = value; }
    DOUBLE64 GetAlphaMin() const { return m_AlphaMin; }
    void SetAlphaMin(DOUBLE64 value) { m_AlphaMin = value; }
    DOUBLE64 GetAlphaMax() const { return m_AlphaMax; }
    void SetAlphaMax(DOUBLE64 value) { m_AlphaMax = value; }

    //! The argument vector of the last run of the command (empty before any), first the
    //! command itself.
    VECTOR<CSTRING> GetLastCommandArguments() const;
    //! The alpha value recorded by the last PlayVoice (never passed to the command).
    DOUBLE64 GetRecordedAlpha() const;

private:
    //! The voice file and dictionary folder of each list entry (UTF-8), owned here.
    struct EntryPaths {
        CSTRING voiceFile;
        CSTRING dictionary;
    };

    std::unique_ptr<platform::OpenJTalkCommand> m_hOpenJTalk; //!< null: no synthesiser
    bool m_VoiceMissing = false;
    const CSTRING *m_VoiceFile = nullptr;
    const CSTRING *m_DictionaryFolder = nullptr;
    CSTRING m_Command;
    VECTOR<std::unique_ptr<EntryPaths>> m_EntryPaths;
    VECTOR<uCHAR8> m_PcmData;
    DOUBLE64 m_AlphaDefault = 0.0;
    DOUBLE64 m_AlphaMin = 0.0;
    DOUBLE64 m_AlphaMax = 0.0;
};

} // namespace qorv
