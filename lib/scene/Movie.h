#pragma once
// A movie played inside the scene: its video decoded frame by frame (in engine time, one engine
// frame an update) into a texture that covers the screen or feeds a movie plate, and its audio
// track played by a sound that follows the picture.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/LoadAhead.h"
#include "scene/Draw2D.h"
#include "scene/QorvObject.h"

namespace irr {
namespace scene {
class ISceneManager;
}
namespace video {
class ITexture;
}
} // namespace irr

namespace qorv {

namespace platform {
class MovieSource;
}
class MovieSound;

//! Time in units of 100 ns; 10,000,000 make a second.
using STREAM_TIME = std::int64_t;
//! A result in the engine's 32-bit result form: negative for a failure.
using HRESULT = std::int32_t;

enum E_MOVIE_STATUS : std::int32_t {
    E_MOVIE_STATUS_NOTLOAD = 0,
    E_MOVIE_STATUS_LOADED = 1,
    E_MOVIE_STATUS_STOP = 2,
    E_MOVIE_STATUS_PLAY = 3,
    E_MOVIE_STATUS_PAUSE = 4,
    E_MOVIE_STATUS_RESUME = 5, //!< asked for by Resume, never stored
};

enum E_MOVIE_REDIRECT : std::int32_t {
    E_MOVIE_REDIRECT_FULLSCREEN = 0,
    E_MOVIE_REDIRECT_MOVIEPLATE = 1,
};

class Movie : public QorvObject {
public:
    explicit Movie(const QorvObjectArgument &argument);
    ~Movie() override;

    //! Loads a file (a path already found by the data-file search); on success the output is
    //! full screen again.
    bool Open(const CHAR8 *filename);
    //! Plays from..to seconds (to 0: the end) at a speed (not above 0: 1.0) a number of times
    //! (0: until stopped).
    bool Play(FLOAT32 from, FLOAT32 to, FLOAT32 speed, uINT32 repeat, bool skipscript);
    bool PlayFile(const CHAR8 *filename, FLOAT32 from, FLOAT32 to, FLOAT32 speed, uINT32 repeat,
                  bool skipscript);
    bool Stop();
    bool Pause();
    bool Resume();
    bool Goto(FLOAT32 time);

    //! The wait flag of play (playfile); with a wait and a time not below 0 the play ends there.
    void SetPlayAsync(bool waitSetting, FLOAT32 time);
    void SetPlayFileAsync(bool waitSetting, FLOAT32 time);
    bool GetPlayAsync() const { return m_playAsync; }
    bool GetPlayFileAsync() const { return m_playFileAsync; }
    //! Whether the play (playfile) command still runs.
    bool IsWaitingStatePlay() const;
    bool IsWaitingStatePlayFile() const;

    //! Seconds of show time a Play with these values lasts, repeats included, from the file's
    //! length; HUGE_VAL for a repeat of 0 (for ever), 0 without a file.
    DOUBLE64 PlaySeconds(FLOAT32 from, FLOAT32 to, FLOAT32 speed, uINT32 repeat) const;
    //! Seconds the play has left, its repeats included; HUGE_VAL for ever, 0 when none runs.
    DOUBLE64 SecondsLeft() const;
    //! Seconds of that many frames of the file (0 for a count not above 0).
    FLOAT32 GetTimeFromNumberOfFrames(FLOAT32 numberOfFrames) const;

    //! 1: a movie plate shows the texture and the movie draws nothing itself.
    void RedirectOutput(E_MOVIE_REDIRECT redirect) { m_redirect = redirect; }
    void RedirectOutput(std::int32_t redirect) {
        RedirectOutput(static_cast<E_MOVIE_REDIRECT>(redirect));
    }
    E_MOVIE_REDIRECT GetRedirectOutput() const { return m_redirect; }
    //! The frame texture (null before a file has loaded).
    irr::video::ITexture *GetTexture() const { return m_draw2D.GetTexture(); }
    //! The frame's part of the texture: movie width / texture width, height likewise.
    FLOAT32 GetU() const { return m_u; }
    FLOAT32 GetV() const { return m_v; }

    //! The next frame's decoding and the play point's step.
    void Animation() override;
    //! The decoded frame into the texture.
    void Setgraphics() override;
    //! The 2-D pass: the frame over the whole screen unless redirected.
    void Draw();

    uINT32 GetMovieWidth() const { return m_movieWidth; }
    uINT32 GetMovieHeight() const { return m_movieHeight; }
    uINT32 GetTextureWidth() const { return m_textureWidth; }
    uINT32 GetTextureHeight() const { return m_textureHeight; }
    FLOAT32 GetPlaySpeed() const { return m_speed; }
    E_MOVIE_STATUS GetMovieStatus() const { return m_status; }
    std::int32_t GetPlayKind() const { return m_playKind; }
    uINT32 GetRepeat() const { return m_repeat; }
    STREAM_TIME GetTimePerFrame() const { return m_timePerFrame; }
    STREAM_TIME GetPlayMaxPoint() const { return m_playMaxPoint; }
    STREAM_TIME GetPlayNowPoint() const { return m_playNowPoint; }
    STREAM_TIME GetPlayFromPoint() const { return m_playFromPoint; }
    STREAM_TIME GetPlayToPoint() const { return m_playToPoint; }
    std::int32_t GetFrameRate() const { return m_frameRate; }
    HRESULT GetLastResult() const { return m_lastResult; }
    bool IsNotLoad() const { return m_status == E_MOVIE_STATUS_NOTLOAD; }
    bool IsUpdating() const;
    bool IsRunning() const;
    //! Seeks of the decoder since the file opened (jumps only); for tests.
    std::uint64_t GetSeekCount() const;

    //! Seconds to time: × 10^7, truncated; a negative number of seconds gives 0.
    static STREAM_TIME ToStreamTime(FLOAT32 seconds);

private:
    bool LoadMovieFile(const CHAR8 *filename);
    bool LoadAudioData(const CHAR8 *filename);
    bool Release();
    void SetSize(uINT32 width, uINT32 height);
    static uINT32 GetInvolutionOfTwo(std::int64_t lowestValue);
    bool SetMovieStatus(E_MOVIE_STATUS status);
    bool SetStreamTime(STREAM_TIME time);
    bool GotoStreamTime(STREAM_TIME time);
    void AdjustPlayNowPoint();
    bool IsEndOfStream(HRESULT result) const;
    void UpdateNextFrame();
    void TransferFrameToTexture();
    void DrawTexture();
    STREAM_TIME GetStreamTimeForOneFrame() const;
    void SetPlaySpeed(FLOAT32 speed);
    //! Keeps the result and writes its line; true for a success code.
    bool AnalyzeResult(HRESULT result, const CHAR8 *functionName, const CHAR8 *internalName,
                       unsigned long line);
    //! The sound jumps with the picture.
    void SoundGoto(STREAM_TIME time);
    //! A file's path for the system, empty (with the log line) when the name is unusable.
    std::string CheckFileName(const CHAR8 *filename);

    Draw2D m_draw2D;
    std::unique_ptr<MovieSound> m_sound;
    HRESULT m_lastResult = 0;
    std::unique_ptr<platform::MovieSource> m_source;
    //! The file opened by the audio step, handed to the video step of the same load.
    std::unique_ptr<platform::MovieSource> m_opening;
    std::string m_openingError;
    uINT32 m_movieWidth = 0;
    uINT32 m_movieHeight = 0;
    uINT32 m_textureWidth = 0;
    uINT32 m_textureHeight = 0;
    FLOAT32 m_u = 0.0f;
    FLOAT32 m_v = 0.0f;
    STREAM_TIME m_timePerFrame = 0;
    STREAM_TIME m_playMaxPoint = 0;
    STREAM_TIME m_playNowPoint = 0;
    STREAM_TIME m_playFromPoint = 0;
    STREAM_TIME m_playToPoint = 0;
    uINT32 m_repeat = 1;
    FLOAT32 m_speed = 1.0f;
    std::int32_t m_frameRate = 0;
    E_MOVIE_STATUS m_status = E_MOVIE_STATUS_NOTLOAD;
    E_MOVIE_REDIRECT m_redirect = E_MOVIE_REDIRECT_FULLSCREEN;
    std::int32_t m_playKind = 0;
    bool m_playAsync = false;
    bool m_playFileAsync = false;

    bool m_comInitialized = false;
    bool m_hasSound = false;       //!< the file loaded last has a track in the sound
    STREAM_TIME m_soundPoint = 0;  //!< where the sound plays, at its own pace
    bool m_frameHeld = false;      //!< a decoded frame waits for the texture
    STREAM_TIME m_copiedTime = -1; //!< the frame in the texture
    std::uint64_t m_copiedSeeks = 0;
};

//! The kind of the reads below (LoadAhead).
constexpr const char *kMovieRead = "movie";
//! The read of a movie file ahead of the line that opens it (LoadAhead): opened, probed and its
//! sound track decoded on a worker as the movie's load does it, which the load then takes.
LoadAhead::Work MovieRead(irr::scene::ISceneManager *sceneManager);

} // namespace qorv
