#pragma once
// A sound of the performance: PCM in one numbered buffer of the sound device, with its play
// state, range, repeats, level and fade, and the waiting bits that hold script lines. The
// statics keep the list of sounds, the device and the master volume for the player.
#include <mutex>
#include <string>
#include <vector>

#include "sound/SoundTypes.h"
#include "foundation/LoadAhead.h"
#include "foundation/QorvExport.h"
#include "sound/WaveData.h"
#include "platform/audio/AudioTypes.h"
#include "scene/QorvObject.h"

namespace irr {
namespace scene {
class ISceneManager;
} // namespace scene
} // namespace irr

namespace qorv {

class File;
class QorvDirectSound;

enum E_SOUND_STATUS : std::int32_t {
    E_SOUND_STATUS_STOP = 0,
    E_SOUND_STATUS_LOADED = 1,
    E_SOUND_STATUS_PLAY = 2,
    E_SOUND_STATUS_PAUSE = 3,
    E_SOUND_STATUS_NONE = 4, //!< answered for a sound without a buffer number; never stored
};

enum E_SOUND_COMMAND_KIND : std::int32_t {
    E_SOUND_COMMAND_NONE = 0,
    E_SOUND_COMMAND_OPEN = 1,
    E_SOUND_COMMAND_PLAY = 2,
    E_SOUND_COMMAND_PLAYFILE = 3,
    E_SOUND_COMMAND_STOP = 4,
    E_SOUND_COMMAND_PAUSE = 5,
    E_SOUND_COMMAND_RESUME = 6,
    E_SOUND_COMMAND_GOTO = 7,
    E_SOUND_COMMAND_FADE = 8,
    E_SOUND_COMMAND_LEVEL = 9,
};

enum E_SOUND_FUNCTION_ALL : std::int32_t {
    E_SOUND_FUNCTION_ALL_STOP = 0,
    E_SOUND_FUNCTION_ALL_PAUSE = 1,
    E_SOUND_FUNCTION_ALL_RESUME = 2,
};

enum E_SOUND_FILE_TYPE : std::int32_t {
    E_SOUND_FILE_TYPE_NONE = 0,
    E_SOUND_FILE_TYPE_WAV = 1,
    E_SOUND_FILE_TYPE_MP3 = 2,
    E_SOUND_FILE_TYPE_OTHER = 3,
};

//! A level: 0 on, 1 off, 2 background, 3 decibels, 4 amplitude ratio; any other kind: the value
//! is a device volume already.
struct ValueSoundLevel {
    std::int32_t kind = 0;
    FLOAT32 value = 0.0f;
};

//! A fade: kind 0 speed (3 / value seconds), kind 1 seconds.
struct ValueSoundFade {
    std::int32_t kind = 0;
    FLOAT32 value = 0.0f;
};

//! The kind of the reads below (LoadAhead).
constexpr const char *kArchiveSoundRead = "archive sound";
//! The read of a sound file's archive ahead of the line that opens it (LoadAhead): its sound
//! member unpacked on a worker, which Open then takes instead of unpacking it. A name that is
//! not an archive's gives nothing to take.
LoadAhead::Work ArchiveSoundRead(irr::scene::ISceneManager *sceneManager);
//! What the archive a sound file names unpacks its largest member to, in bytes; 0 for a name
//! that is not an archive's.
long long ArchiveSoundWeight(const std::string &path, const std::string &name);

//! The kind of the reads below (LoadAhead).
constexpr const char *kMp3Read = "mp3";
//! The read of an MP3 file ahead of the line that opens it (LoadAhead): read and opened on a
//! worker (its length scanned, or a short one decoded), which Open then takes.
LoadAhead::Work Mp3Read(irr::scene::ISceneManager *sceneManager);

class Acm;

class Sound : public QorvObject {
public:
    explicit Sound(const QorvObjectArgument &argument);
    ~Sound() override;

    //! One fade step a frame.
    void Animation() override;

    bool Open(const CHAR8 *fileName);
    bool Open(uCHAR8 *pcmData, uINT32 pcmDataSize, uINT32 freq, uINT32 bits, uINT32 channels);
    //! As the above, the sound's buffer taking `pcm` over (no copy).
    bool Open(platform::PcmBytes &&pcm, uINT32 freq, uINT32 bits, uINT32 channels);
    bool PlayPcmData(uCHAR8 *pcmData, uINT32 pcmDataSize, uINT32 freq, uINT32 bits,
                     uINT32 channels);
    //! Parses a WAVE image of `size` bytes and plays its PCM once.
    bool PlayWaveData(uCHAR8 *wavData, uINT32 size);
    bool Play(FLOAT32 from, FLOAT32 to, uINT32 repeat, bool skipscript);
    bool PlayFile(const CHAR8 *filename, FLOAT32 from, FLOAT32 to, uINT32 repeat, bool skipscript);
    bool Stop();
    bool Pause();
    bool Resume();
    bool Goto(FLOAT32 time);
    bool Level(const ValueSoundLevel &level);
    bool Fade(const ValueSoundLevel &level, const ValueSoundFade &speed, bool skipscript);

    //! Seconds of show time a Play with these values lasts, repeats included, from the sound's
    //! data; HUGE_VAL for ever (a repeat of 0 or below as a signed count), 0 without data.
    DOUBLE64 PlaySeconds(FLOAT32 from, FLOAT32 to, uINT32 repeat) const;
    //! Seconds the sound's play has left, its repeats included; HUGE_VAL for ever, 0 when it
    //! does not play.
    DOUBLE64 SecondsLeft() const;

    bool IsPlaying() const;
    std::int32_t GetSignalLevel() const;

    void SetPlayAsync(bool wait);
    void SetPlayFileAsync(bool wait);
    void SetFadeAsync(bool wait);
    bool GetPlayAsync() const;
    bool GetPlayFileAsync() const;
    bool GetFadeAsync() const;
    bool IsWaitingStatePlay() const;
    bool IsWaitingStatePlayFile() const;
    bool IsWaitingStateFade() const;

    uINT32 GetBufferNumber() const;
    bool HasBufferNumber() const;
    bool IsDataLoaded() const;
    void SetStateDataLoad(bool loaded);
    E_SOUND_STATUS GetStatus() const;
    bool SetStatus(E_SOUND_STATUS status);
    uINT32 GetStartOffset() const;
    void SetStartOffset(uINT32 offset);
    uINT32 GetEndOffset() const;
    void SetEndOffset(uINT32 offset);
    std::int32_t GetRepeatCount() const;
    void SetRepeatCount(std::int32_t count);
    void DecrementRepeatCount();
    E_SOUND_COMMAND_KIND GetCommandKind() const;
    bool GetSoundCommandUpdate() const;
    void SetSoundCommandUpdate(bool update);
    uINT32 GetFrequency() const;
    uINT32 GetBits() const;
    uINT32 GetChannels() const;

    static bool InitSound();
    //! Stops every sound, forgets them (deleting none) and deletes the device; true.
    static bool EndSound();
    //! Once a frame: ends, repeats, and the master volume.
    static void Polling();
    //! Stops every playing sound and clears its waits and fade, as Stop does.
    static void StopAll();
    static void PauseAll();
    static void ResumeAll();

    //! False, nothing changed, when min > max or value lies outside min..max; else stores the
    //! value (min when muted) and the range. The device follows at the next Polling.
    QORV_API static bool SetMasterVolume(long value, long min, long max, bool mute);
    static unsigned short GetMasterVolume(unsigned short min, unsigned short max);
    static unsigned long GetMasterVolume(unsigned long min, unsigned long max);
    // Exported: hosts (and their tests) read the one master volume of the library.
    QORV_API static long GetMasterVolume(long min, long max);
    //! Hundredths of a decibel, -10000..0.
    static long GetMasterVolumeDecibel();
    static QorvDirectSound *GetSoundController();

    static std::int32_t startCapture(WCS16 *folder, WAVEFORMATEX *format, bool *captureRequest);
    static std::int32_t endCapture();
    static bool getCaptureStatus(uINT32 *elapsed, uINT32 *state);
    //! True when the last capture's recording could not be written: its file and the reason.
    static bool getCaptureFailure(std::string &file, std::string &cause);

    //! The lock of every sound and of the statics; taken before the device's own.
    static std::recursive_mutex &Lock();

private:
    //! Both PCM opens: `bytes` (null: copy `pcmData`) goes to the buffer.
    bool OpenPcm(uCHAR8 *pcmData, uINT32 pcmDataSize, platform::PcmBytes *bytes, uINT32 freq,
                 uINT32 bits, uINT32 channels);
    static void FunctionAll(E_SOUND_FUNCTION_ALL function, E_SOUND_STATUS checkStatus,
                            E_SOUND_STATUS setStatus);
    static void SetSoundController(bool instance);
    bool SetBufferNumber();
    bool UnsetBufferNumber();
    bool SetFromToRepeat(FLOAT32 from, FLOAT32 to, uINT32 repeat);
    uINT32 GetSizeByPlayTime(FLOAT32 seconds) const;
    static DOUBLE64 GetValueSoundLevel(const ValueSoundLevel &level);
    static DOUBLE64 GetValueSoundFade(const ValueSoundFade &speed);
    static DOUBLE64 GetValueSoundVolume(DOUBLE64 decibel100);
    static DOUBLE64 GetValueInLimitation(DOUBLE64 value);
    bool SetFadeLevel(DOUBLE64 volume);
    bool SetFadeLevel(const ValueSoundLevel &level);
    bool ClearFadeFunction();
    bool SetCommandKind(E_SOUND_COMMAND_KIND kind);
    //! Stop, Pause and Resume: the device's `call` on a loaded sound in status `from`, which then
    //! is in `to`; in another status only the command is taken.
    bool ChangeStatus(bool (QorvDirectSound::*call)(uINT32), E_SOUND_STATUS from, E_SOUND_STATUS to,
                      E_SOUND_COMMAND_KIND command);
    //! WAVE image parser over `length` bytes; pcmData points into wavData.
    bool ReadWaveData(uCHAR8 *wavData, std::uint64_t length, uCHAR8 *&pcmData, uINT32 &pcmDataSize,
                      uINT32 &freq, uINT32 &bits, uINT32 &channels, const CHAR8 *fileName,
                      WaveData::Report &report, platform::G711::Coding &coding);
    //! The WARNING line of a WAVE the device refused or that was cut short.
    void ReportWaveLoad(bool loaded, const WaveData::Report &report, const CHAR8 *fileName,
                        uINT32 pcmSize) const;
    E_SOUND_FILE_TYPE GetSoundFileType(const CHAR8 *fileName) const;
    //! The type the first bytes of the open file say, whatever its name (a RIFF WAVE header;
    //! an ID3 tag or a frame's sync bits); E_SOUND_FILE_TYPE_NONE, with one WARNING line that
    //! says why, for anything else.
    E_SOUND_FILE_TYPE TypeOfContent(File &file, const CHAR8 *fileName);
    //! Opens a sound file on disk by its content once its size is within the cap; false with
    //! one log line otherwise. A WAVE's samples are read from the file as they play when they
    //! are many (kStreamFromBytes), else read alone; an MP3 is read whole.
    bool OpenSoundFile(const CHAR8 *fileName);
    //! The WAVE of an open file of `size` bytes: its chunks walked a header at a time, nothing
    //! copied before the walk holds.
    bool OpenWaveFile(File &file, std::uint64_t size, const CHAR8 *fileName);
    //! Sets the format `layout` names; false, with the refusal told under `name`, when the
    //! mixer cannot play it.
    bool TakeWaveFormat(const WaveData::Layout &layout, const WaveData::Report &report,
                        const CHAR8 *name);
    //! Opens the sound member of an archive, read ahead or now.
    void OpenArchiveSound(const CHAR8 *fileName);
    //! Loads a WAVE's samples, where `layout` says in the file at `systemPath`, to be read from
    //! the file as they play, and tells a refusal or a cut under `name`; true when loaded.
    bool StreamWave(const std::string &systemPath, const WaveData::Layout &layout,
                    const WaveData::Report &report, const CHAR8 *name);
    //! Loads the bytes of a file of the given type into the buffer; a WAVE's bytes are taken.
    bool LoadFileData(platform::PcmBytes &bytes, E_SOUND_FILE_TYPE type, const CHAR8 *name);
    //! Loads the samples of a WAVE read whole (its header's format set already) and tells a
    //! refusal or a cut.
    void LoadWavePcm(platform::PcmBytes &pcm, const WaveData::Report &report, const CHAR8 *name);
    //! Loads what `acm` opened (`opened`: its open succeeded); true when loaded.
    bool LoadMp3(Acm &acm, bool opened);
    static float MasterRatio();

    uINT32 m_BufferNumber;
    bool m_HasBufferNumber;
    bool m_DataLoaded;
    uINT32 m_Frequency;
    uINT32 m_Channels;
    uINT32 m_Bits;
    E_SOUND_STATUS m_Status;
    uINT32 m_StartOffset;
    uINT32 m_EndOffset;
    std::int32_t m_RepeatCount;
    DOUBLE64 m_FadeTarget;
    DOUBLE64 m_FadeCurrent;
    DOUBLE64 m_FadeStep;
    E_SOUND_COMMAND_KIND m_CommandKind;
    bool m_CommandUpdate;
    uINT32 m_WaitingState;
    bool m_PlayAsync;
    bool m_PlayFileAsync;
    bool m_FadeAsync;

    static std::vector<Sound *> m_Sounds;
    static QorvDirectSound *m_pSoundController;
    static long m_MasterVolumeNow;
    static long m_MasterVolumeMin;
    static long m_MasterVolumeMax;
    static long m_MasterVolumeLast;
};

} // namespace qorv
