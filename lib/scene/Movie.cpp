/*
 * Plays a film by moving a play point on at each update, decoding the picture for that point and
 * drawing it from a texture. A load opens the source once for both sound and picture, or takes
 * over one opened ahead, and then makes the texture. Play sets range, speed and repeats; after
 * that Animation decodes and advances, Setgraphics copies a new picture into the texture, and Draw
 * shows it. The sound runs at its own pace and is moved only when its reckoned point drifts from
 * the play point.
 */
#include "scene/Movie.h"

#include "scene/IrrlichtHeaders.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "foundation/DataFileOpen.h"
#include "foundation/ConfigData.h"
#include "foundation/FileHelpers.h"
#include "foundation/LoadAhead.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "platform/PathLayer.h"
#include "platform/media/MovieSource.h"
#include "scene/MovieSound.h"

namespace qorv {

namespace {

const int kLevelError = 1;
const int kLevelInfo = 2;
const int kLevelWarning = 3;
const int kLevelDebug = 5;
// Stream times count units of 100 ns, so 2.5 s is 25000000.
constexpr STREAM_TIME kUnitsPerSecond = 10000000;

// Result codes in the engine's form, and the decoder's results mapped onto them.
constexpr HRESULT kOk = 0;
// Positive, so AnalyzeResult counts the end of the film as a success and logs it at debug level.
constexpr HRESULT kEndOfStream = 0x00040003;
// The cast makes this and the codes below negative, which is what the success test in
// AnalyzeResult relies on.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);

struct ResultName {
    HRESULT value;
    const CHAR8 *name;
};
const ResultName kResultNames[] = {
    {kOk, "S_OK"},
    {kFail, "E_FAIL"},
    {kInvalidArg, "E_INVALIDARG"},
    {kOutOfMemory, "E_OUTOFMEMORY"},
    {kEndOfStream, "MS_S_ENDOFSTREAM"},
};

// Any class of result without a case of its own becomes the general failure, so an unexpected
// decoder answer is never taken for success.
HRESULT FromDecoder(int result) {
    switch (platform::MovieSource::Classify(result)) {
    case platform::MovieResult::Ok:
        return kOk;
    case platform::MovieResult::EndOfFile:
        return kEndOfStream;
    case platform::MovieResult::OutOfMemory:
        return kOutOfMemory;
    case platform::MovieResult::InvalidArgument:
        return kInvalidArg;
    default:
        return kFail;
    }
}

const CHAR8 *const kLoadMovieFile = "LoadMovieFile(const CHAR* filename)";
const CHAR8 *const kLoadAudioData = "LoadAudioData(const CHAR* filename)";
const CHAR8 *const kUpdateNextFrame = "UpdateNextFrame()";
const CHAR8 *const kTransferFrameToTexture = "TransferFrameToTexture()";

// The row picks both the level and the text. The text goes through "%s", so a percent sign in it
// is not read as a format.
void WriteMessage(unsigned int row) {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MOVIE, row), "%s",
                            Log::GetMessageString(E_VYN_CLASS_MOVIE, row));
}

// Divides in double and narrows last. A float cannot hold every unit of a long film, which is why
// Play puts the exact end back after converting.
FLOAT32 ToSeconds(STREAM_TIME time) {
    return static_cast<FLOAT32>(static_cast<DOUBLE64>(time) / kUnitsPerSecond);
}

// A movie file opened ahead of its line (MovieRead): the source as its load opens it, the
// steps it took (told by the line, as its own open would tell them) and its sound track.
struct PreparedMovie {
    std::unique_ptr<platform::MovieSource> source;
    std::vector<std::pair<std::string, int>> steps;
    bool opened = false;
    std::string openError;
    // Stays false when the open failed, as the sound is then not tried.
    bool decoded = false;
    platform::MovieAudio audio;
    // Why there is no sound; LoadAudioData compares it with kNoAudioTrack to choose the log level.
    std::string reason;
};

} // namespace

Movie::Movie(const QorvObjectArgument &argument) : QorvObject(argument) {
    QORV_TRY
    SetQorvObjectClass(E_QORVOBJECT_CLASS_MOVIE);
    // Starts COM only if it is not running yet, and remembers that, so the destructor ends only
    // what this object began.
    if (!GetComStatusInit()) {
        m_comInitialized = InitializeComObject("Movie");
    }
    m_sound = MovieSound::Make(argument);
    QORV_CATCH("Movie::Movie(const QorvObjectArgument& argument)")
}

Movie::~Movie() {
    // Comes first because it stops the film through m_sound, which must still exist then.
    Release();
    m_sound.reset();
    if (m_comInitialized) {
        TerminateComObject("Movie");
    }
}

// Zero, negative and NaN seconds all give 0, as NaN fails the comparison too; 1.5 s gives
// 15000000.
STREAM_TIME Movie::ToStreamTime(FLOAT32 seconds) {
    if (!(seconds > 0.0f)) {
        return 0;
    }
    return static_cast<STREAM_TIME>(static_cast<DOUBLE64>(seconds) * kUnitsPerSecond);
}

bool Movie::IsUpdating() const {
    return m_status == E_MOVIE_STATUS_PLAY || m_status == E_MOVIE_STATUS_RESUME;
}

// A paused film is running but not updating: it is still drawn, yet neither decoded nor advanced.
bool Movie::IsRunning() const {
    return IsUpdating() || m_status == E_MOVIE_STATUS_PAUSE;
}

std::uint64_t Movie::GetSeekCount() const {
    return m_source != nullptr ? m_source->SeekCount() : 0;
}

// ---- loading ----

bool Movie::Open(const CHAR8 *filename) {
    QORV_TRY
    m_playKind = 0;
    if (filename == nullptr) {
        return false;
    }
    if (!LoadMovieFile(filename)) {
        return false;
    }
    // DrawTexture draws only with this redirect, and it is set only after the load has succeeded.
    m_redirect = E_MOVIE_REDIRECT_FULLSCREEN;
    return true;
    QORV_CATCH("Movie::Open(const CHAR8* filename)")
}

// Gives the system path of a readable film, or an empty string as the one sign of refusal for both
// load steps.
std::string Movie::CheckFileName(const CHAR8 *filename) {
    if (filename == nullptr) {
        Log(__FILE__, __LINE__)(kLevelError, "Movie: FileName is NULL.");
        return std::string();
    }
    const std::string path = platform::SystemPathNarrow(filename);
    if (path.empty()) {
        Log(__FILE__, __LINE__)(kLevelError, "Movie: Error of filename.");
        return std::string();
    }
    if (const platform::ReadRefusal refusal = DataFileRefusal(filename, "Movie");
        refusal != platform::ReadRefusal::None) {
        // Of the refusals only a missing file is logged here.
        if (refusal == platform::ReadRefusal::Missing)
            Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MOVIE, 1),
                                    Log::GetMessageString(E_VYN_CLASS_MOVIE, 1), filename);
        return std::string();
    }
    return path;
}

// Makes the work that opens a film and decodes its sound before the load asks for it.
// LoadAudioData later takes the result by the same path and replays its steps into the log.
LoadAhead::Work MovieRead(irr::scene::ISceneManager *) {
    return [](const std::string &path, const std::string &,
              const std::atomic<bool> &cancelled) -> LoadAhead::Result {
        std::shared_ptr<PreparedMovie> prepared = std::make_shared<PreparedMovie>();
        // The media module's first load (a busy machine may take a second over it) is not
        // waited for once the read is let go.
        prepared->source = std::make_unique<platform::MovieSource>(cancelled);
        // A plain pointer, because the observer is held by the source and the source by this
        // struct: a shared pointer here would keep the struct alive through itself.
        PreparedMovie *steps = prepared.get();
        prepared->source->SetStepObserver([steps](const char *step, int result) {
            // Building a std::string from a null pointer is undefined, so a step without a name is
            // stored as empty.
            steps->steps.emplace_back(step != nullptr ? step : "", result);
        });
        // A read let go ends at its next read of the file.
        prepared->source->SetCancelFlag(&cancelled);
        prepared->opened = prepared->source->Open(path, prepared->openError);
        if (prepared->opened && !cancelled.load()) {
            prepared->decoded = prepared->source->DecodeAudio(prepared->audio, prepared->reason);
        }
        // The flag belongs to this read and the observer writes into this struct. Both must be
        // detached before the source moves on to a Movie that outlives them.
        prepared->source->SetCancelFlag(nullptr);
        prepared->source->SetStepObserver(nullptr);
        // A failed open is still handed over, with its error text, so that the load can report it
        // without opening the file again.
        return cancelled.load() ? nullptr : prepared;
    };
}

// Opens the film, gives its sound to m_sound and leaves the source in m_opening for LoadMovieFile.
// False means only that no sound was attached; the picture may still load.
bool Movie::LoadAudioData(const CHAR8 *filename) {
    m_opening.reset();
    m_openingError.clear();
    const std::string path = CheckFileName(filename);
    if (path.empty()) {
        return false;
    }
    auto observe = [this](const char *step, int result) {
        AnalyzeResult(FromDecoder(result), kLoadMovieFile, step, __LINE__);
    };
    platform::MovieAudio audio;
    std::string reason;
    bool decoded = false;
    // The file is opened once: the video step of this load takes it over. A big file was
    // opened and its sound decoded ahead of the line (MovieRead), else it is now.
    if (std::shared_ptr<PreparedMovie> prepared =
            LoadAhead::Take<PreparedMovie>(kMovieRead, path)) {
        // Replaying the stored steps gives the same log lines, and the same last result, as
        // opening the file at this point.
        for (const std::pair<std::string, int> &step : prepared->steps) {
            observe(step.first.c_str(), step.second);
        }
        m_opening = std::move(prepared->source);
        m_opening->SetStepObserver(observe);
        m_openingError = prepared->openError;
        if (!prepared->opened) {
            // The unopened source stays in m_opening; LoadMovieFile finds it not open and reports
            // the stored error.
            return false;
        }
        decoded = prepared->decoded;
        audio = std::move(prepared->audio);
        reason = prepared->reason;
    } else {
        m_opening = std::make_unique<platform::MovieSource>();
        m_opening->SetStepObserver(observe);
        if (!m_opening->Open(path, m_openingError)) {
            return false;
        }
        decoded = m_opening->DecodeAudio(audio, reason);
    }
    if (decoded) {
        // A file without a usable track says so in one WARNING line below.
        AnalyzeResult(kOk, kLoadAudioData, "MovieSource::DecodeAudio", __LINE__);
    }
    bool opened = false;
    // The size must fit 32 bits; a larger track is not offered to the sound, and the film plays
    // silent.
    if (decoded && m_sound != nullptr && audio.pcm.size() <= 0xFFFFFFFFu) {
        // The track takes the block over: a long one is not copied here. Its rate is one the
        // mixer plays (the decoder saw to it).
        opened = m_sound->Open(std::move(audio.pcm), static_cast<uINT32>(audio.rate), 16,
                               static_cast<uINT32>(audio.channels));
        if (!opened) {
            reason = "the sound refused the track";
        }
    }
    // Gates the later play, pause, resume and goto calls to the sound.
    m_hasSound = opened;
    if (!opened) {
        // A film made without sound is no fault; a track that cannot be played is one.
        const bool silentFilm = reason == platform::MovieSource::kNoAudioTrack;
        Log(__FILE__, __LINE__)(silentFilm ? kLevelInfo : kLevelWarning,
                                "Movie: The movie plays without sound. [%s] %s", filename,
                                reason.c_str());
    }
    return opened;
}

// Runs in a fixed order: sound and source first, then the old film is released, the new one
// checked against the driver, its values stored, and last the texture made. Refusals before the
// source is stored leave no film loaded.
bool Movie::LoadMovieFile(const CHAR8 *filename) {
    QORV_TRY
    // A missing file is told once, before the sound track is looked for.
    const std::string path = CheckFileName(filename);
    if (path.empty()) {
        m_opening.reset();
        m_openingError.clear();
        return false;
    }
    LoadAudioData(filename);
    // Lets go of the previous film. It does not touch m_opening, so the source just opened for the
    // sound survives.
    Release();

    std::unique_ptr<platform::MovieSource> source = std::move(m_opening);
    std::string error = m_openingError;
    // Happens when the file passed the check above but failed the second one inside LoadAudioData,
    // for instance because it vanished in between.
    if (source == nullptr) {
        source = std::make_unique<platform::MovieSource>();
        source->SetStepObserver([this](const char *step, int result) {
            AnalyzeResult(FromDecoder(result), kLoadMovieFile, step, __LINE__);
        });
        source->Open(path, error);
    }
    // Covers all three ways to get here: opened ahead, opened for the sound, or opened just now
    // with its result ignored.
    if (!source->IsOpen()) {
        Log(__FILE__, __LINE__)(kLevelError, "Movie: The movie file cannot be read. [%s] %s",
                                filename, error.c_str());
        return false;
    }
    // Replaces the loading observer: during play only failures are told, under the name of the
    // update, so that successful steps do not fill the log.
    source->SetStepObserver([this](const char *step, int result) {
        if (result < 0) {
            AnalyzeResult(FromDecoder(result), kUpdateNextFrame, step, __LINE__);
        }
    });

    // A frame the driver cannot hold in one texture is refused before anything is made.
    irr::video::IVideoDriver *driver = ConfigData::GetInstance() != nullptr
                                           ? ConfigData::GetInstance()->GetVideoDriver()
                                           : nullptr;
    // Without a real driver there are no texture limits to keep to, so both the size check here
    // and the check of the finished texture are passed over.
    const bool nullDriver = driver == nullptr || driver->getDriverType() == irr::video::EDT_NULL;
    if (driver != nullptr && !nullDriver) {
        // A driver that states no limit answers 0.
        const irr::core::dimension2du most = driver->getMaxTextureSize();
        if ((most.Width > 0 && static_cast<uINT32>(source->Width()) > most.Width) ||
            (most.Height > 0 && static_cast<uINT32>(source->Height()) > most.Height)) {
            Log(__FILE__, __LINE__)(kLevelError,
                                    "Movie: The movie's frames are larger than a texture can be. "
                                    "[%s] %dx%d (at most %ux%u)",
                                    filename, source->Width(), source->Height(), most.Width,
                                    most.Height);
            return false;
        }
    }

    // The values are read before the source is moved into m_source, which leaves the local pointer
    // empty.
    m_timePerFrame = source->TimePerFrame();
    m_frameRate = source->FrameRate();
    SetSize(static_cast<uINT32>(source->Width()), static_cast<uINT32>(source->Height()));
    m_playMaxPoint = source->Duration();
    m_source = std::move(source);
    SetStreamTime(0);
    m_playNowPoint = 0;
    // Lets the first transfer ask the source for a picture even if no update has delivered one
    // yet.
    m_frameHeld = true;
    // Matches no frame at time zero or later, so a picture of the new film is not mistaken for one
    // already copied.
    m_copiedTime = -1;

    // Set directly, since a stop is accepted only from LOADED or a running state. The film thus
    // ends up stopped whatever its status was before, and the source must already be in place.
    m_status = E_MOVIE_STATUS_LOADED;
    SetMovieStatus(E_MOVIE_STATUS_STOP);

    if (!m_draw2D.CreateTexture(m_textureWidth, m_textureHeight, GetNameC())) {
        Log(__FILE__, __LINE__)(kLevelError, "Movie: The texture was not made. [%s] %ux%u",
                                filename, m_textureWidth, m_textureHeight);
        return false;
    }
    irr::video::ITexture *texture = m_draw2D.GetTexture();
    // CopyFrame is told only address, pitch and size, not the colour format, so the format has to
    // be settled here, as does room for the whole picture.
    if (!nullDriver &&
        (texture->getSize().Width < m_movieWidth || texture->getSize().Height < m_movieHeight ||
         texture->getColorFormat() != irr::video::ECF_A8R8G8B8)) {
        Log(__FILE__, __LINE__)(kLevelError,
                                "Movie: The driver made a texture too small for the movie. "
                                "[%s] %ux%u for %ux%u",
                                filename, texture->getSize().Width, texture->getSize().Height,
                                m_movieWidth, m_movieHeight);
        return false;
    }
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MOVIE, 4),
                            Log::GetMessageString(E_VYN_CLASS_MOVIE, 4), filename,
                            static_cast<int>(m_movieWidth), static_cast<int>(m_movieHeight),
                            static_cast<int>(m_frameRate));
    return true;
    QORV_CATCH("Movie::LoadMovieFile(const CHAR8* filename)")
}

bool Movie::Release() {
    // The stop must come before the source goes, because SetMovieStatus refuses any change without
    // one.
    if (m_status != E_MOVIE_STATUS_NOTLOAD && m_source != nullptr) {
        Stop();
    }
    m_source.reset();
    return true;
}

// The texture sides are powers of two and the film fills only part of them: 1280x720 gets
// 2048x1024, with m_u 0.625 and m_v about 0.703.
void Movie::SetSize(uINT32 width, uINT32 height) {
    m_movieWidth = width;
    m_movieHeight = height;
    m_textureWidth = GetInvolutionOfTwo(width);
    m_textureHeight = GetInvolutionOfTwo(height);
    m_u = static_cast<FLOAT32>(m_movieWidth) / static_cast<FLOAT32>(m_textureWidth);
    m_v = static_cast<FLOAT32>(m_movieHeight) / static_cast<FLOAT32>(m_textureHeight);
}

// Finds the smallest power of two not below the value: 720 gives 1024, 1024 stays, and 0 or less
// gives 1. The upper bound ends the loop before a shift could wrap to 0, from which it would never
// finish.
uINT32 Movie::GetInvolutionOfTwo(std::int64_t lowestValue) {
    uINT32 value = 1;
    while (value < lowestValue && value < 0x80000000u) {
        value <<= 1;
    }
    return value;
}

// ---- states and times ----

bool Movie::SetMovieStatus(E_MOVIE_STATUS status) {
    // After a failed load the status may still say stopped, not unloaded; this test is what then
    // keeps Play from starting.
    if (m_source == nullptr) {
        return false;
    }
    switch (status) {
    case E_MOVIE_STATUS_STOP:
        // A film that is already stopped answers false, so a second stop reports no change.
        if (m_status == E_MOVIE_STATUS_LOADED || IsRunning()) {
            m_status = E_MOVIE_STATUS_STOP;
            return true;
        }
        return false;
    case E_MOVIE_STATUS_PLAY:
        // Play is refused while already playing, but may start again from a pause.
        if (m_status == E_MOVIE_STATUS_LOADED || m_status == E_MOVIE_STATUS_STOP ||
            m_status == E_MOVIE_STATUS_PAUSE) {
            m_status = E_MOVIE_STATUS_PLAY;
            return true;
        }
        return false;
    case E_MOVIE_STATUS_PAUSE:
        if (m_status == E_MOVIE_STATUS_PLAY) {
            m_status = E_MOVIE_STATUS_PAUSE;
            return true;
        }
        return false;
    case E_MOVIE_STATUS_RESUME:
        // A resume ends in PLAY; the RESUME status itself is never stored here.
        if (m_status == E_MOVIE_STATUS_PAUSE) {
            m_status = E_MOVIE_STATUS_PLAY;
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool Movie::SetStreamTime(STREAM_TIME time) {
    // The decoder follows the play point at the next update, seeking only for a jump.
    (void)time;
    // The answer tells only whether a film is loaded.
    return m_source != nullptr;
}

// Keeps the play point between 0 and the film's length, so callers may pass times outside it.
bool Movie::GotoStreamTime(STREAM_TIME time) {
    m_playNowPoint = std::max<STREAM_TIME>(time, 0);
    AdjustPlayNowPoint();
    return SetStreamTime(m_playNowPoint);
}

void Movie::AdjustPlayNowPoint() {
    if (m_playNowPoint > m_playMaxPoint) {
        m_playNowPoint = m_playMaxPoint;
    }
}

// The step follows the engine's frame rate, not the film's: at 30 a second it is 333333 units, the
// remainder dropped. Without a rate it is 0 and the play point stands still.
STREAM_TIME Movie::GetStreamTimeForOneFrame() const {
    const std::int32_t fps = GetFPS(E_KIND_OF_FPS_VRATE);
    return fps > 0 ? kUnitsPerSecond / fps : 0;
}

void Movie::SetPlaySpeed(FLOAT32 speed) {
    // Zero, negative and NaN speeds all become normal speed, so the play point cannot run
    // backwards.
    m_speed = speed > 0.0f ? speed : 1.0f;
}

void Movie::SoundGoto(STREAM_TIME time) {
    // Kept up to date even for a silent film, since UpdateNextFrame measures the drift against it
    // either way.
    m_soundPoint = time;
    if (m_hasSound && m_sound != nullptr) {
        m_sound->Goto(ToSeconds(time));
    }
}

// With 400000 units per frame, 50 frames give 2 s; zero, negative or NaN counts give 0.
FLOAT32 Movie::GetTimeFromNumberOfFrames(FLOAT32 numberOfFrames) const {
    if (!(numberOfFrames > 0.0f)) {
        return 0.0f;
    }
    return static_cast<FLOAT32>(static_cast<DOUBLE64>(numberOfFrames) *
                                static_cast<DOUBLE64>(m_timePerFrame) / kUnitsPerSecond);
}

// ---- commands ----

bool Movie::Play(FLOAT32 from, FLOAT32 to, FLOAT32 speed, uINT32 repeat, bool skipscript) {
    QORV_TRY
    if (m_status == E_MOVIE_STATUS_NOTLOAD) {
        WriteMessage(5);
        return false;
    }
    const FLOAT32 max = ToSeconds(m_playMaxPoint);
    // An end of 0 stands for the end of the film.
    if (to == 0.0f) {
        to = max;
    }
    from = std::min(from, max);
    to = std::min(to, max);
    // A start past the end gives an empty range at the start: in a 10 s film, from 12 to 5 becomes
    // 10 to 10.
    if (from > to) {
        to = from;
    }
    m_playFromPoint = ToStreamTime(from);
    m_playToPoint = ToStreamTime(to);
    // "The end" stays the file's own end, whatever the float's rounding.
    if (to == max) {
        m_playToPoint = m_playMaxPoint;
    }
    // A count of 0 repeats without end, as UpdateNextFrame counts down only from other values.
    m_repeat = repeat;
    SetPlaySpeed(speed);

    // The first call fails when there is no source, before the status is touched.
    if (!GotoStreamTime(0) || !SetMovieStatus(E_MOVIE_STATUS_PLAY)) {
        return false;
    }
    m_playKind = 1;
    const bool result = GotoStreamTime(m_playFromPoint);
    // Sound and picture begin at the same point, so the first drift is measured from zero.
    m_soundPoint = m_playNowPoint;
    if (m_hasSound && m_sound != nullptr) {
        m_sound->Play(from, to, repeat, skipscript);
    }
    if (skipscript) {
        // Skipped through: the last play, at its end.
        GotoStreamTime(m_playToPoint);
        // Even an endless play ends this way: the next update finds the end of the range, counts
        // down to 0 and stops.
        m_repeat = 1;
    }
    return result;
    QORV_CATCH("Movie::Play(FLOAT32 from, FLOAT32 to, FLOAT32 speed, uINT32 repeat, bool "
               "skipscript)")
}

// Predicts the length of a play without starting it: from 2 to 6 at speed 2, three times, takes 6
// s. An unloaded film takes 0 and an endless play is infinite.
DOUBLE64 Movie::PlaySeconds(FLOAT32 from, FLOAT32 to, FLOAT32 speed, uINT32 repeat) const {
    if (m_status == E_MOVIE_STATUS_NOTLOAD) {
        return 0.0;
    }
    if (repeat == 0) {
        return HUGE_VAL;
    }
    // The range as Play takes it.
    const FLOAT32 max = ToSeconds(m_playMaxPoint);
    if (to == 0.0f) {
        to = max;
    }
    from = std::min(from, max);
    to = std::max(std::min(to, max), from);
    const DOUBLE64 pace = speed > 0.0f ? speed : 1.0f;
    return static_cast<DOUBLE64>(to - from) / pace * static_cast<DOUBLE64>(repeat);
}

// Adds the rest of this round to the full rounds still to come: at 4 s of a 10 s range with a
// count of 3 and speed 1, 6 and 20 make 26 s. A paused film gives the same answer as a playing
// one.
DOUBLE64 Movie::SecondsLeft() const {
    if (!IsRunning()) {
        return 0.0;
    }
    if (m_repeat == 0) {
        return HUGE_VAL;
    }
    const DOUBLE64 pace = m_speed > 0.0f ? m_speed : 1.0f;
    // The async setters can put the end beyond the film, where play stops at the film's own end.
    const STREAM_TIME to = std::min(m_playToPoint, m_playMaxPoint);
    const DOUBLE64 round = static_cast<DOUBLE64>(std::max<STREAM_TIME>(to - m_playFromPoint, 0));
    const DOUBLE64 rest = static_cast<DOUBLE64>(std::max<STREAM_TIME>(to - m_playNowPoint, 0));
    // The count holds the round that plays.
    return (rest + round * static_cast<DOUBLE64>(m_repeat - 1)) / kUnitsPerSecond / pace;
}

bool Movie::PlayFile(const CHAR8 *filename, FLOAT32 from, FLOAT32 to, FLOAT32 speed, uINT32 repeat,
                     bool skipscript) {
    QORV_TRY
    if (!Open(filename) || !Play(from, to, speed, repeat, skipscript)) {
        return false;
    }
    // Play has just set 1. Overwriting it makes the wait query and the async setter for files
    // answer to this play instead of those for Play.
    m_playKind = 2;
    return true;
    QORV_CATCH("Movie::PlayFile(const CHAR8* filename, FLOAT32 from, FLOAT32 to, FLOAT32 speed, "
               "uINT32 repeat, bool skipscript)")
}

bool Movie::Stop() {
    QORV_TRY
    if (m_status == E_MOVIE_STATUS_NOTLOAD) {
        WriteMessage(6);
        return false;
    }
    const bool result = SetMovieStatus(E_MOVIE_STATUS_STOP);
    if (result) {
        m_playKind = 0;
    }
    // Asks only whether the sound object exists, not m_hasSound, and is done even when the status
    // did not change.
    if (m_sound != nullptr) {
        m_sound->Stop();
    }
    return result;
    QORV_CATCH("Movie::Stop()")
}

bool Movie::Pause() {
    QORV_TRY
    if (m_status == E_MOVIE_STATUS_NOTLOAD) {
        WriteMessage(7);
        return false;
    }
    const bool result = SetMovieStatus(E_MOVIE_STATUS_PAUSE);
    if (m_hasSound && m_sound != nullptr) {
        m_sound->Pause();
    }
    return result;
    QORV_CATCH("Movie::Pause()")
}

bool Movie::Resume() {
    QORV_TRY
    if (m_status == E_MOVIE_STATUS_NOTLOAD) {
        WriteMessage(8);
        return false;
    }
    const bool result = SetMovieStatus(E_MOVIE_STATUS_RESUME);
    if (m_hasSound && m_sound != nullptr) {
        m_sound->Resume();
    }
    return result;
    QORV_CATCH("Movie::Resume()")
}

bool Movie::Goto(FLOAT32 time) {
    QORV_TRY
    if (m_status == E_MOVIE_STATUS_NOTLOAD) {
        WriteMessage(9);
        return false;
    }
    const bool result = GotoStreamTime(ToStreamTime(time));
    // Uses the clamped play point, not the time asked for, so sound and picture land at the same
    // place.
    SoundGoto(m_playNowPoint);
    return result;
    QORV_CATCH("Movie::Goto(FLOAT32 time)")
}

// Moves the end of the current play when waiting is on and the time is not negative; a negative
// time leaves the end alone. The kind test keeps it from changing a play begun by PlayFile, which
// SetPlayFileAsync handles in the same way.
void Movie::SetPlayAsync(bool waitSetting, FLOAT32 time) {
    m_playAsync = waitSetting;
    if (waitSetting && time >= 0.0f && m_playKind == 1) {
        m_playToPoint = ToStreamTime(time);
    }
}

void Movie::SetPlayFileAsync(bool waitSetting, FLOAT32 time) {
    m_playFileAsync = waitSetting;
    if (waitSetting && time >= 0.0f && m_playKind == 2) {
        m_playToPoint = ToStreamTime(time);
    }
}

// Pausing does not end the wait; only a stop, asked for or at the end of the last round, does.
bool Movie::IsWaitingStatePlay() const {
    return m_playKind == 1 && IsRunning();
}

bool Movie::IsWaitingStatePlayFile() const {
    return m_playKind == 2 && IsRunning();
}

// ---- the frame loop ----

void Movie::Animation() {
    QORV_TRY
    UpdateNextFrame();
    QORV_CATCH("Movie::Animation()")
}

void Movie::Setgraphics() {
    QORV_TRY
    TransferFrameToTexture();
    QORV_CATCH("Movie::Setgraphics()")
}

// Three things end a round: the decoder running out, the play point reaching the film's length, or
// reaching an earlier end set for the range.
bool Movie::IsEndOfStream(HRESULT result) const {
    return result == kEndOfStream || m_playNowPoint >= m_playMaxPoint ||
           (m_playToPoint != m_playMaxPoint && m_playNowPoint >= m_playToPoint);
}

// Decodes for the present point first, then advances, then tests for the end, so the first update
// shows the start of the range. A decoding failure is logged but does not stop the play; the point
// moves on.
void Movie::UpdateNextFrame() {
    if (!IsUpdating() || m_source == nullptr) {
        return;
    }
    // The frame for the play point: read forward, or a seek for a jump.
    const platform::MovieFrame found = m_source->DecodeAt(m_playNowPoint);
    HRESULT result = kOk;
    if (found == platform::MovieFrame::EndOfStream) {
        result = kEndOfStream;
    } else if (found == platform::MovieFrame::Failure) {
        result = FromDecoder(m_source->LastResult());
        // The decoder can report a failed frame while its last result reads as success; the log
        // must still show a failure.
        if (result == kOk) {
            result = kFail;
        }
    }
    AnalyzeResult(result, kUpdateNextFrame, "MovieSource::DecodeAt", __LINE__);
    if (found == platform::MovieFrame::Frame) {
        m_frameHeld = true;
    }

    // One engine frame of play, scaled by the speed; the sound goes its own pace and is only
    // moved when it has drifted by more than a frame.
    const STREAM_TIME step = GetStreamTimeForOneFrame();
    if (m_playNowPoint < m_playMaxPoint) {
        // The product is cut to whole units: 333333 at speed 1.5 adds 499999.
        m_playNowPoint += static_cast<STREAM_TIME>(static_cast<DOUBLE64>(step) * m_speed);
        AdjustPlayNowPoint();
    }
    // The sound is reckoned at normal speed. At speed 2 the drift is one step after the first
    // update and two after the second, and only then is the sound moved.
    m_soundPoint += step;
    const STREAM_TIME drift = m_playNowPoint - m_soundPoint;
    if (drift > step || -drift > step) {
        SoundGoto(m_playNowPoint);
    }

    if (!IsEndOfStream(result)) {
        return;
    }
    // The count includes the round that just ended: 1 stops here, 3 leaves two more rounds, and 0
    // skips the countdown.
    if (m_repeat != 0) {
        --m_repeat;
        if (m_repeat == 0) {
            Stop();
            return;
        }
    }
    // Picture and sound return to the start of the range together, not to the start of the film.
    GotoStreamTime(m_playFromPoint);
    SoundGoto(m_playNowPoint);
}

// Works only while updating; a paused film keeps its last picture in the texture, which
// DrawTexture goes on showing.
void Movie::TransferFrameToTexture() {
    irr::video::ITexture *texture = m_draw2D.GetTexture();
    if (!IsUpdating() || texture == nullptr || m_source == nullptr || !m_frameHeld) {
        return;
    }
    // A frame already in the texture is not copied again.
    if (m_source->FrameTime() == m_copiedTime && m_source->SeekCount() == m_copiedSeeks) {
        return;
    }
    void *pixels = texture->lock(irr::video::ETLM_WRITE_ONLY);
    // Nothing has been recorded as copied yet, so the next call tries again.
    if (pixels == nullptr) {
        return;
    }
    const irr::core::dimension2du size = texture->getSize();
    const bool copied =
        m_source->CopyFrame(static_cast<std::uint8_t *>(pixels), texture->getPitch(),
                            static_cast<int>(std::min(size.Width, m_movieWidth)),
                            static_cast<int>(std::min(size.Height, m_movieHeight)));
    // Unlocks before looking at the result, so a failed copy does not leave the texture locked.
    texture->unlock();
    if (!copied) {
        AnalyzeResult(kFail, kTransferFrameToTexture, "MovieSource::CopyFrame", __LINE__);
        return;
    }
    // Recorded only after a good copy, so a failed one is tried again at the next call.
    m_copiedTime = m_source->FrameTime();
    m_copiedSeeks = m_source->SeekCount();
}

void Movie::Draw() {
    QORV_TRY
    DrawTexture();
    QORV_CATCH("Movie::Draw()")
}

void Movie::DrawTexture() {
    // A stopped film is not drawn, though its last picture is still in the texture.
    if (m_redirect != E_MOVIE_REDIRECT_FULLSCREEN || !IsRunning() ||
        m_draw2D.GetTexture() == nullptr) {
        return;
    }
    m_draw2D.Draw(m_movieWidth, m_movieHeight);
}

// Stores the result, logs it and tells whether it is a success, meaning not negative. Successes go
// out at debug level and failures as errors, so a general failure shows as 'E_FAIL'(0x80004005).
bool Movie::AnalyzeResult(HRESULT result, const CHAR8 *functionName, const CHAR8 *internalName,
                          unsigned long line) {
    (void)line;
    m_lastResult = result;
    const CHAR8 *name = nullptr;
    for (const ResultName &known : kResultNames) {
        if (known.value == result) {
            name = known.name;
        }
    }
    char shown[64];
    if (name != nullptr) {
        std::snprintf(shown, sizeof shown, "'%s'", name);
    } else {
        // A code missing from the table can still be told by the number logged beside it.
        std::snprintf(shown, sizeof shown, "UNKNOWN");
    }
    const bool success = result >= 0;
    if (internalName != nullptr) {
        Log(__FILE__, __LINE__)(success ? kLevelDebug : kLevelError,
                                "Movie: %s: %s: result = %s(%#x)", functionName, internalName,
                                shown, static_cast<unsigned int>(result));
    } else {
        Log(__FILE__, __LINE__)(success ? kLevelDebug : kLevelError, "Movie: %s: result = %s(%#x)",
                                functionName, shown, static_cast<unsigned int>(result));
    }
    return success;
}

} // namespace qorv
