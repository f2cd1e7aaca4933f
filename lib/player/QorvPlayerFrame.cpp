// The script side of a frame: the sequencer that hands at most one line a frame to the
// dispatcher, the hold of waiting actions, the objects' update and the 2-D passes.
#include "scene/IrrlichtHeaders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "QorvPlayer.h"
#include "sound/Sound.h"
#include "character/Character.h"
#include "character/ModelReadAhead.h"
#include "character/MotionCapture.h"
#include "foundation/ConfigData.h"
#include "foundation/FileSearch.h"
#include "foundation/FrameRate.h"
#include "foundation/LoadAhead.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/ReadCap.h"
#include "foundation/QorvImage.h"
#include "foundation/QorvTimer.h"
#include "player/CommandRanges.h"
#include "player/CommandReader.h"
#include "player/CommandValues.h"
#include "player/DirectCommand.h"
#include "player/HeldLengths.h"
#include "player/ReadAheadRows.h"
#include "player/ReservedProcessing.h"
#include "scene/Camera.h"
#include "scene/Drawing.h"
#include "scene/GuardedImageLoader.h"
#include "scene/GuardedMeshLoad.h"
#include "scene/Movie.h"
#include "scene/Prop.h"
#include "script/Doit.h"
#include "script/ScriptPlace.h"

namespace qorv {

namespace {

//! The tail record of a list (or no line at all).
bool IsTail(const Doit *line) {
    return line == nullptr || line->next == nullptr;
}

// A character's waits: whether the handshake of an action is set while it runs, and the kind
// whose length its starting line told (-1: one its speed bounds).
struct CharacterHold {
    bool (*holds)(Character &);
    std::int32_t lasting;
};
#define QORV_HOLD(async, status, lasting)                                                          \
    {                                                                                              \
        [](Character &c) { return c.async() == 1 && c.status() != 0; }, lasting                    \
    }
const CharacterHold kCharacterHolds[] = {
    QORV_HOLD(getWalkAsync, GetStatusWalk, E_HELD_ACTION_WALK),
    QORV_HOLD(getStepAsync, GetStatusStep, -1),
    QORV_HOLD(getTalkAsync, GetStatusTalk, -1),
    QORV_HOLD(getTalkfileAsync, GetStatusTalkfile, -1),
    QORV_HOLD(getLookAsync, GetStatusLook, -1),
    QORV_HOLD(getGazeAsync, GetStatusGaze, -1),
    QORV_HOLD(getStopAsync, GetStatusStop, -1),
    QORV_HOLD(getStandAsync, GetStatusStand, -1),
    QORV_HOLD(getSitAsync, GetStatusSit, -1),
    QORV_HOLD(getJumpAsync, GetStatusJump, -1),
    QORV_HOLD(getTurnAsync, GetStatusTurn, E_HELD_ACTION_TURN),
    QORV_HOLD(getBowAsync, GetStatusBow, -1),
    QORV_HOLD(getTumbleAsync, GetStatusTumble, -1),
    QORV_HOLD(getByebyeAsync, GetStatusByebye, -1),
    QORV_HOLD(getPoseAsync, GetStatusPose, -1),
    QORV_HOLD(getActionAsync, GetStatusAction, -1),
    QORV_HOLD(getSequenceposeAsync, GetStatusSequencepose, -1),
    QORV_HOLD(getExpressionAsync, GetStatusExpression, -1),
    QORV_HOLD(getOpenmouthAsync, GetStatusOpenmouth, -1),
    QORV_HOLD(getMocapAsync, GetStatusMocap, E_HELD_ACTION_MOCAP),
    QORV_HOLD(getMoveAsync, GetStatusMove, E_HELD_ACTION_MOVE),
};
#undef QORV_HOLD

bool Holds(Character &c, const CharacterHold &hold) {
    return hold.holds(c);
}

// Whether an object's last waited-for action still runs.
bool Holds(Character &c) {
    for (const CharacterHold &hold : kCharacterHolds) {
        if (Holds(c, hold))
            return true;
    }
    return false;
}
bool Holds(const Prop &prop) {
    return (prop.getMoveposAsync() == 1 && prop.GetStatusMovepos() != 0) ||
           (prop.getMoverotAsync() == 1 && prop.GetStatusMoverot() != 0) ||
           (prop.getMovescaleAsync() == 1 && prop.GetStatusMovescale() != 0) ||
           (prop.getThrowAsync() == 1 && prop.GetStatusThrow() != 0);
}
bool Holds(const Sound &sound) {
    return (sound.GetPlayAsync() && sound.IsWaitingStatePlay()) ||
           (sound.GetPlayFileAsync() && sound.IsWaitingStatePlayFile()) ||
           (sound.GetFadeAsync() && sound.IsWaitingStateFade());
}
bool Holds(const Movie &movie) {
    return (movie.GetPlayAsync() && movie.IsWaitingStatePlay()) ||
           (movie.GetPlayFileAsync() && movie.IsWaitingStatePlayFile());
}
bool Holds(const Drawing &drawing) {
    return drawing.GetMoveAsync() && drawing.IsWaitingStateMove();
}
bool Holds(const Camera &camera) {
    return (camera.getMoveAsync() == 1 && camera.GetStatusMove() != 0) ||
           (camera.getCloseupAsync() == 1 && camera.GetStatusCloseup() != 0) ||
           (camera.getTwoshotAsync() == 1 && camera.GetStatusTwoshot() != 0) ||
           (camera.getCatchAsync() == 1 && camera.GetStatusCatch() != 0);
}

// The script stops waiting for an object's actions; they go on.
void Release(Character &c) {
    for (auto set : {&Character::setWalkAsync,         &Character::setStepAsync,
                     &Character::setTalkAsync,         &Character::setTalkfileAsync,
                     &Character::setLookAsync,         &Character::setGazeAsync,
                     &Character::setStopAsync,         &Character::setStandAsync,
                     &Character::setSitAsync,          &Character::setJumpAsync,
                     &Character::setTurnAsync,         &Character::setBowAsync,
                     &Character::setTumbleAsync,       &Character::setByebyeAsync,
                     &Character::setPoseAsync,         &Character::setActionAsync,
                     &Character::setSequenceposeAsync, &Character::setExpressionAsync,
                     &Character::setOpenmouthAsync,    &Character::setMocapAsync,
                     &Character::setMoveAsync})
        (c.*set)(0);
}
void Release(Prop &prop) {
    prop.setMoveposAsync(0);
    prop.setMoverotAsync(0);
    prop.setMovescaleAsync(0);
    prop.setThrowAsync(0);
}
void Release(Sound &sound) {
    sound.SetPlayAsync(false);
    sound.SetPlayFileAsync(false);
    sound.SetFadeAsync(false);
}
void Release(Movie &movie) {
    movie.SetPlayAsync(false, -1.0f);
    movie.SetPlayFileAsync(false, -1.0f);
}
void Release(Drawing &drawing) {
    drawing.SetMoveAsync(false);
}
void Release(Camera &camera) {
    camera.setMoveAsync(0);
    camera.setCloseupAsync(0);
    camera.setTwoshotAsync(0);
    camera.setCatchAsync(0);
}

// Whether an object's action can no longer go on by itself while the script waits: a play a
// line paused waits for a line that resumes it, and none runs while the script waits. What the
// host pauses stops the script with it, and its play resumes it all; the other kinds have no
// pause of their own.
bool Stalled(const Sound &sound) {
    return sound.GetStatus() == E_SOUND_STATUS_PAUSE;
}
bool Stalled(const Movie &movie) {
    return movie.GetMovieStatus() == E_MOVIE_STATUS_PAUSE;
}
template <class T> bool Stalled(const T &) {
    return false;
}

// Lets go the waits of `list` whose action cannot go on; true when there was one.
template <class T> bool ReleaseStalled(const std::vector<T *> &list) {
    bool released = false;
    for (T *object : list) {
        if (Holds(*object) && Stalled(*object)) {
            Release(*object);
            released = true;
        }
    }
    return released;
}

template <class T> void ReleaseAll(const std::vector<T *> &list) {
    for (T *object : list)
        Release(*object);
}

template <class T> bool AnyHolds(const std::vector<T *> &list) {
    for (T *object : list) {
        if (Holds(*object)) {
            return true;
        }
    }
    return false;
}

template <class T> void AnimateAll(const std::vector<T *> &list) {
    for (T *object : list) {
        object->Animation();
        object->Setgraphics();
    }
}

// What a line reads ahead: the file its `key` names, by the reader of `kind`, whose work on
// it `work` gives for the player's scene (empty: read in the line's frame). `weight` tells what
// a read of the file reads or unpacks, 0 for a file past its reader's cap, which the reader
// refuses at a look at its size. `skipped` tells whether the line reads its file when it is
// skipped through (null: always).
struct ReadAheadRow {
    const char *object;
    const char *command;
    const char *key;
    const char *kind;
    LoadAhead::Work (*work)(irr::scene::ISceneManager *sceneManager);
    long long (*weight)(const std::string &path, const std::string &name);
    bool (*skipped)(const Doit &line) = nullptr;
    //! Whether what the line would read is held already (`path`, the file's system path): then
    //! the line takes it without a read, and none is begun.
    bool (*held)(irr::scene::ISceneManager *sceneManager, const std::string &path) = nullptr;
};

// A file's size, 0 past `cap`.
long long SizeWithin(const std::string &path, std::uint64_t cap) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) > cap)
        return 0;
    return static_cast<long long>(info.st_size);
}
long long MotionWeight(const std::string &path, const std::string &) {
    return SizeWithin(path, ReadCapBytes(E_READ_KIND_MOTION));
}
long long SoundWeight(const std::string &path, const std::string &) {
    return SizeWithin(path, ReadCapBytes(E_READ_KIND_SOUND));
}

// A talk file skipped through plays nothing: its file is read only for its length, which a line
// that waits is told by.
bool ReadForItsLength(const Doit &line) {
    return line.Wait() != 0;
}

const ReadAheadRow kReadsAhead[] = {
    {"prop", "openmodel", "filename", kGuardedMeshRead, &GuardedMeshRead, &GuardedMeshWeight,
     nullptr, &GuardedMeshHeld},
    {"set", "openmodel", "filename", kGuardedMeshRead, &GuardedMeshRead, &GuardedMeshWeight,
     nullptr, &GuardedMeshHeld},
    {"character", "openparts", "filename", kGuardedMeshRead, &GuardedMeshRead, &GuardedMeshWeight,
     nullptr, &GuardedMeshHeld},
    {"character", "openmodel", "filename", kModelRead, &ModelRead, &ModelWeight},
    {"sound", "open", "filename", kArchiveSoundRead, &ArchiveSoundRead, &ArchiveSoundWeight},
    {"sound", "playfile", "filename", kArchiveSoundRead, &ArchiveSoundRead, &ArchiveSoundWeight},
    {"sound", "open", "filename", kMp3Read, &Mp3Read, &SoundWeight},
    {"sound", "playfile", "filename", kMp3Read, &Mp3Read, &SoundWeight},
    {"character", "talkfile", "filename", kArchiveSoundRead, &ArchiveSoundRead, &ArchiveSoundWeight,
     &ReadForItsLength},
    {"character", "talkfile", "filename", kMp3Read, &Mp3Read, &SoundWeight, &ReadForItsLength},
    {"drawing", "setimage", "filename", kGuardedPictureRead, &GuardedPictureRead,
     &GuardedPictureWeight},
    {"title", "on", "bg", kGuardedPictureRead, &GuardedPictureRead, &GuardedPictureWeight},
    {"prop", "openimageplate", "filename", kGuardedPictureRead, &GuardedPictureRead,
     &GuardedPictureWeight},
    {"drawing", "setimage", "filename", kGifCopyRead, &GuardedGifRead, &GuardedGifWeight},
    {"title", "on", "bg", kGifCopyRead, &GuardedGifRead, &GuardedGifWeight},
    {"prop", "openimageplate", "filename", kGifCopyRead, &GuardedGifRead, &GuardedGifWeight},
    {"drawing", "setimage", "filename", kGuardedArchivePictureRead, &GuardedArchivePictureRead,
     &GuardedArchivePictureWeight},
    {"title", "on", "bg", kGuardedArchivePictureRead, &GuardedArchivePictureRead,
     &GuardedArchivePictureWeight},
    {"prop", "openimageplate", "filename", kGuardedArchivePictureRead, &GuardedArchivePictureRead,
     &GuardedArchivePictureWeight},
    {"movie", "open", "filename", kMovieRead, &MovieRead, nullptr},
    {"movie", "playfile", "filename", kMovieRead, &MovieRead, nullptr},
    {"character", "openmocap", "filename", kMotionRead, &MotionRead, &MotionWeight},
};

//! True for a skipscript line that switches a region `word` ("on" or "off").
bool SwitchesSkippedRegion(const Doit *line, const CHAR8 *word) {
    if (line == nullptr || line->ObjectC() == nullptr || line->CommandC() == nullptr ||
        std::strcmp(line->CommandC(), "skipscript") != 0) {
        return false;
    }
    return CommandValues::IsWord(CommandValues::At(line, CommandReader::Lookfor(line, "switch")),
                                 word);
}

//! Whether `line` is a capture() line, which a capture's variant of a script inserts after the
//! set-up (the first region's end).
bool IsCaptureLine(const Doit *line) {
    return line != nullptr && line->CommandC() != nullptr &&
           std::strcmp(line->CommandC(), "capture") == 0 && line->ObjectC() != nullptr &&
           std::strcmp(line->ObjectC(), "direct") == 0;
}

//! The first line from `line` on that is no capture() line.
const Doit *PastCaptureLines(const Doit *line) {
    while (IsCaptureLine(line)) {
        line = line->next;
    }
    return line;
}

//! How long past the longest line a line that lasts it exactly may hold before it is told.
const double kEndingGraceSeconds = 2.0;

//! The time a frame gives reads just begun before it holds their line.
const long kReadAheadGraceMs = 20;
//! The time a frame gives what ended reads left for the drawing thread (the textures of a big
//! picture's tiles): a software driver makes a tile in about 40 ms.
const long kReadAheadFinishMs = 40;

} // namespace

bool ReadsAheadFor(const char *object, const char *command, const char *key) {
    for (const ReadAheadRow &row : kReadsAhead) {
        if (std::strcmp(object, row.object) == 0 && std::strcmp(command, row.command) == 0 &&
            std::strcmp(key, row.key) == 0)
            return true;
    }
    return false;
}

void QorvPlayer::sequencer() {
    if (m_mainList == nullptr) {
        m_scriptSet = false;
        return;
    }
    // A line held for the files it reads runs once they are read, before anything else moves:
    // an interrupt asked meanwhile starts after it, and returns past it.
    const bool held = m_readsLine != nullptr;
    if (held && !m_loadAhead->Finish(kReadAheadFinishMs)) {
        return;
    }
    if (!held && m_startRequest) {
        m_startRequest = false;
        TakeStartRequest();
    }

    if (m_running && (held || !m_waiting)) {
        if (held) {
            RunLine();
        } else if (!m_idling && !StepLine()) {
            return;
        }
        if (m_readsLine != nullptr) {
            return; // held by StepLine
        }
        // The jump target, also while idling.
        FollowSkipTarget();
    }

    if (m_running) {
        // A seek holds for no action: paused, the actions it would wait for never end.
        m_waiting = !m_seeking && waiting();
        {
            // A line held too long may be an interrupt's, and is named so.
            Log::InterruptScope interrupting(m_interruptStatus == E_STATUS_INTERRUPT_RUNNING);
            if (m_waiting) {
                // What a wait holds may show its length only after its line ran (a talk's
                // speech once made): each frame of the wait goes through the same bound.
                BoundTheWait();
                m_waiting = waiting();
            }
            HoldNoLongerThanTheLongestLine();
        }
        // A seek that overshoots (a target already behind) still ends.
        if (m_seeking && m_progressCounter >= m_seekTarget) {
            m_seeking = false;
        }
        m_skipNow = IsSkipProcessing();
    }
}

void QorvPlayer::HoldNoLongerThanTheLongestLine() {
    const uINT32 now = QorvTimer::GetTickMilliSecond();
    if (!m_waiting || m_currentLine != m_heldLine) {
        m_heldLine = m_waiting ? m_currentLine : nullptr;
        m_heldSince = now;
        return;
    }
    // What lasts the longest line exactly (a 600 s sound) ends a few frames after it: the
    // frames its device or decoder takes to end are no fault of the line.
    if (now - m_heldSince <=
        static_cast<uINT32>((kLongestLineSeconds + kEndingGraceSeconds) * 1000.0))
        return;
    // Values no check foresaw: the line is told, and the script goes on without it.
    const unsigned int kHeldTooLong = 43;
    const Doit *line = m_currentLine;
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kHeldTooLong),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kHeldTooLong),
                            ScriptLinePlace(line->fileLine, line->sourceLine).c_str(),
                            line->ObjectC() != nullptr ? line->ObjectC() : "",
                            line->CommandC() != nullptr ? line->CommandC() : "",
                            static_cast<int>(kLongestLineSeconds));
    ++m_heldTooLong;
    ReleaseEveryWait();
    m_waiting = waiting();
    m_heldLine = nullptr;
}

void QorvPlayer::ReleaseEveryWait() {
    // A wait of 0 s would still hold until its timer reads past 0: in the frame it is let go
    // in, and for as long as the stopwatches stand still (the host's pause).
    if (m_directCommand != nullptr)
        m_directCommand->Wait(-1.0f);
    ReleaseAll(m_characters);
    ReleaseAll(m_props);
    ReleaseAll(m_sounds);
    ReleaseAll(m_movies);
    ReleaseAll(m_drawings);
    ReleaseAll(m_cameras);
}

double QorvPlayer::HeldSeconds() const {
    const double now = QorvTimer::GetTickMilliSecond() / 1000.0;
    double longest = 0.0;
    // A wait's time, a camera's or a drawing's move and the character actions without a kind
    // are held to at most 600 seconds by the ranges of their values.
    for (Character *character : m_characters) {
        for (const CharacterHold &hold : kCharacterHolds) {
            if (hold.lasting >= 0 && Holds(*character, hold))
                longest = std::max(
                    longest,
                    m_heldLengths->Left(character, static_cast<E_HELD_ACTION>(hold.lasting), now));
        }
        // A talk file by its sound's length; a synthesised talk by its speech's, known once
        // the voice has made it (frames after its line ran: each frame of a wait asks again).
        if (character->getTalkfileAsync() == 1 && character->GetStatusTalkfile() != 0)
            longest = std::max(longest, character->TalkfileSecondsLeft());
        if (character->getTalkAsync() == 1 && character->GetStatusTalk() != 0)
            longest = std::max(longest, character->TalkSecondsLeft());
    }
    for (const Prop *prop : m_props) {
        if (prop->getThrowAsync() == 1 && prop->GetStatusThrow() != 0)
            longest = std::max(longest, m_heldLengths->Left(prop, E_HELD_ACTION_THROW, now));
    }
    for (const Sound *sound : m_sounds) {
        if (Holds(*sound))
            longest = std::max(longest, sound->SecondsLeft());
    }
    for (const Movie *movie : m_movies) {
        if (Holds(*movie))
            longest = std::max(longest, movie->SecondsLeft());
    }
    return longest;
}

void QorvPlayer::BoundTheWait() {
    if (!waiting())
        return;
    // Lines skipped through run at once: no wait waits, and what they started goes on. A wait
    // there for what would outlast the longest line is told all the same, as it is outside.
    const bool skipping = IsSkipProcessing();
    if (!(HeldSeconds() > kLongestLineSeconds)) {
        if (skipping)
            ReleaseEveryWait();
        return;
    }
    const unsigned int kWaitsTooLong = 55;
    const Doit *line = m_currentLine;
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kWaitsTooLong),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kWaitsTooLong),
                            ScriptLinePlace(line->fileLine, line->sourceLine).c_str(),
                            line->ObjectC() != nullptr ? line->ObjectC() : "",
                            line->CommandC() != nullptr ? line->CommandC() : "",
                            static_cast<int>(kLongestLineSeconds));
    ReleaseEveryWait();
}

void QorvPlayer::TakeStartRequest() {
    switch (m_interruptStatus) {
    case E_STATUS_INTERRUPT_NONE:
        m_currentLine = m_mainList;
        m_lineCounter = 0;
        m_progressCounter = 0;
        m_waiting = false;
        m_stepRequest = false;
        m_skipNow = false;
        m_running = true;
        m_beforePlayFromHere = m_mainList->PlayFromHere();
        break;
    case E_STATUS_INTERRUPT_RUNNING:
    case E_STATUS_INTERRUPT_IDLING:
        // The interrupt runs at once: the line it stops at holds nothing (the main script goes
        // on after it), and the interrupt's lines wait only for what they start. What that line
        // started goes on.
        ReleaseEveryWait();
        m_currentLine = m_interruptList;
        m_waiting = false;
        m_running = true;
        break;
    case E_STATUS_INTERRUPT_RETURN:
        // Nor does a line of the interrupt left at the return hold the main script.
        ReleaseEveryWait();
        m_currentLine = m_returnPoint;
        m_returnPoint = nullptr;
        m_waiting = false;
        m_running = true;
        m_interruptStatus = E_STATUS_INTERRUPT_NONE;
        break;
    default:
        break;
    }
}

bool QorvPlayer::StepLine() {
    const std::int32_t thumbnail = static_cast<std::int32_t>(m_thumbnailLine);
    if (thumbnail >= 0 && thumbnail == m_lineCounter) {
        m_thumbnailTime = QorvTimer::GetTickMilliSecond();
    }
    ++m_lineCounter;
    if (!m_skipscriptRegion) {
        ++m_progressCounter;
    }
    m_currentLine = m_currentLine != nullptr ? m_currentLine->next : nullptr;
    if (IsTail(m_currentLine) && m_interruptStatus == E_STATUS_INTERRUPT_RUNNING) {
        // Interrupts start outside a region only: one the interrupt left open ends with it, or
        // the rest of the main script would play unseen (the parse told it never closed).
        m_skipscriptRegion = false;
        if (m_interruptType == E_TYPE_INTERRUPT_RETURN) {
            if (m_returnPoint != nullptr) {
                m_currentLine = m_returnPoint->next;
                m_returnPoint = nullptr;
                m_interruptStatus = E_STATUS_INTERRUPT_NONE;
            }
        } else {
            m_idling = true;
            m_interruptStatus = E_STATUS_INTERRUPT_IDLING;
        }
    }
    if (!m_idling) {
        if (IsTail(m_currentLine)) {
            EndPlay();
            return false;
        }
        if (ReadAhead(m_currentLine)) {
            m_readsLine = m_currentLine;
            // A read that ends at once lets its line run in this frame, as before.
            if (!m_loadAhead->Done(kReadAheadGraceMs) || !m_loadAhead->Finish(kReadAheadFinishMs)) {
                return true;
            }
        }
        RunLine();
    }
    return true;
}

void QorvPlayer::RunLine() {
    m_readsLine = nullptr;
    trigger(m_currentLine);
    // What the line did not take goes with it.
    m_loadAhead->Cancel();
    BoundTheWait();
    m_stepRequest = false;
}

bool QorvPlayer::ReadAhead(const Doit *line) {
    if (line == nullptr || line->ObjectC() == nullptr || line->CommandC() == nullptr ||
        m_fileSearch == nullptr) {
        return false;
    }
    bool begun = false;
    for (const ReadAheadRow &row : kReadsAhead) {
        if (std::strcmp(line->ObjectC(), row.object) != 0 ||
            std::strcmp(line->CommandC(), row.command) != 0 ||
            (m_skipNow && row.skipped != nullptr && !row.skipped(*line))) {
            continue;
        }
        const SParameter &slot = CommandValues::At(line, CommandReader::Lookfor(line, row.key));
        std::string path;
        CSTRING name;
        if (CommandValues::NotWritten(slot) || !m_fileSearch->Locate(slot.valueC, path, name) ||
            (row.held != nullptr && row.held(m_sceneManager, path))) {
            continue;
        }
        // The line's file is opened here once: its weighing, its reads and the line's readers
        // all read this open (until the line has run), none opens the name again. An archive's
        // members are named by line after line: it stays open for the play.
        if (IsArchiveFileA(name.c_str())) {
            m_loadAhead->HoldOpenForThePlay(path);
        } else {
            m_loadAhead->HoldOpen(path);
        }
        // A reader that reads in the frame here is not weighed: weighing may read.
        LoadAhead::Work work = row.work(m_sceneManager);
        if (!work)
            continue;
        long long weight = -1;
        if (row.weight != nullptr) {
            // Weighing reads the line's file, and what it finds wrong is told as the line's.
            Log::ScriptLineScope asking(line->fileLine, line->sourceLine);
            weight = row.weight(path, name);
        }
        if (m_loadAhead->Begin(row.kind, path, name, std::move(work), weight)) {
            begun = true;
        }
    }
    return begun;
}

void QorvPlayer::EndReadsAhead() {
    m_readsLine = nullptr;
    if (m_loadAhead != nullptr) {
        m_loadAhead->Cancel();
        m_loadAhead->EndPlayOpens();
    }
}

void QorvPlayer::FollowSkipTarget() {
    if (m_skipTarget != m_lineCounter && m_skipTarget < m_lineCounter) {
        m_skip = false;
        if (m_skipType == E_TYPE_SCRIPT_SKIP_IDLE) {
            m_skipType = E_TYPE_SCRIPT_SKIP_NONE;
            m_idling = false;
        }
    } else if (m_skipTarget == m_lineCounter) {
        if (m_skipType == E_TYPE_SCRIPT_SKIP_PLAY) {
            m_skip = false;
        } else if (m_skipType == E_TYPE_SCRIPT_SKIP_IDLE) {
            m_idling = true;
            m_skip = false;
        }
    }
}

void QorvPlayer::EndPlay() {
    m_running = false;
    m_playEnd = true;
    // The archives the play held open are not read once it has ended.
    if (m_loadAhead != nullptr) {
        m_loadAhead->EndPlayOpens();
    }
    // What the log's bound left out of this play is said now, not only when the program
    // closes (a player that is killed never closes its log).
    Log::WritePlayCounts();
    // Otherwise a seek past the end would keep the host's wait cursor until the next load.
    m_seeking = false;
    m_skipNow = IsSkipProcessing();
    EndDownloads();
}

void QorvPlayer::EndDownloads() {
    m_downloadWaitMs = 0;
    if (m_fileSearch != nullptr) {
        m_fileSearch->EndDownloads();
    }
}

bool QorvPlayer::waiting() {
    // Every wait of every object, whichever line or script set it, passes here: one that could
    // only hold until the longest line's bound ends now, and is told once (its wait let go).
    if (!m_pause) {
        bool stalled = ReleaseStalled(m_characters);
        stalled = ReleaseStalled(m_props) || stalled;
        stalled = ReleaseStalled(m_sounds) || stalled;
        stalled = ReleaseStalled(m_movies) || stalled;
        stalled = ReleaseStalled(m_drawings) || stalled;
        stalled = ReleaseStalled(m_cameras) || stalled;
        if (stalled)
            TellAWaitThatCannotGoOn();
    }
    if (m_directCommand != nullptr && m_directCommand->GetStatusWait()) {
        return true;
    }
    return AnyHolds(m_characters) || AnyHolds(m_props) || AnyHolds(m_sounds) ||
           AnyHolds(m_movies) || AnyHolds(m_drawings) || AnyHolds(m_cameras);
}

void QorvPlayer::TellAWaitThatCannotGoOn() {
    const Doit *line = m_currentLine;
    if (line == nullptr)
        return;
    const unsigned int kWaitOnPaused = 56;
    // An interrupt's line is named as one: the main script has a line of that number too.
    Log::InterruptScope interrupting(m_interruptStatus == E_STATUS_INTERRUPT_RUNNING);
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kWaitOnPaused),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kWaitOnPaused),
                            ScriptLinePlace(line->fileLine, line->sourceLine).c_str(),
                            line->ObjectC() != nullptr ? line->ObjectC() : "",
                            line->CommandC() != nullptr ? line->CommandC() : "");
}

bool QorvPlayer::IsSkipProcessing() const {
    if (m_skipscriptRegion || m_beforePlayFromHere || m_seeking) {
        return true;
    }
    // A region that begins right where one ended: a frame drawn between the two would show
    // the stage as the first region left it, before the picture the second one stages (a title
    // card right after the set-up). Only there: a frame skipped elsewhere would cut short what
    // the line before it still does (a talk that waits for its speech).
    // A capture() line between the two shows nothing either (it follows a frame skipped so):
    // a capture records what the viewer is shown, and the viewer sees no frame there.
    if (m_running && !m_waiting && m_currentLine != nullptr &&
        SwitchesSkippedRegion(PastCaptureLines(m_currentLine->next), "on") &&
        (SwitchesSkippedRegion(m_currentLine, "off") ||
         (IsCaptureLine(m_currentLine) && m_skipNow))) {
        return true;
    }
    return m_skipTarget >= 0 && m_skipTarget > m_lineCounter;
}

void QorvPlayer::animation() {
    AnimateAll(m_movies);
    AnimateAll(m_characters);
    AnimateAll(m_props);
    AnimateAll(m_drawings);
    for (Sound *sound : m_sounds) {
        sound->Animation();
    }
    AnimateAll(m_cameras);
    Sound::Polling();
}

void QorvPlayer::MovieDrawAll() {
    for (Movie *movie : m_movies) {
        movie->Draw();
    }
}

void QorvPlayer::DrawingDrawAll() {
    // Adjacent swaps keep equal layers in order; the list stays sorted for the next frame.
    const std::size_t count = m_drawings.size();
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = count - 1; j > i; --j) {
            if (m_drawings[j]->GetLayer() < m_drawings[j - 1]->GetLayer()) {
                std::swap(m_drawings[j], m_drawings[j - 1]);
            }
        }
    }
    for (Drawing *drawing : m_drawings) {
        drawing->Draw();
    }
}

void QorvPlayer::DrawFPS() {
    ConfigData *config = ConfigData::GetInstance();
    if (m_guiFont == nullptr || config == nullptr || !config->GetFPSDisplay()) {
        return;
    }
    const irr::video::SColor colour(255, config->GetFPSColorRed(), config->GetFPSColorGreen(),
                                    config->GetFPSColorBlue());
    const std::int32_t rates[3] = {
        m_videoDriver->getFPS(), static_cast<std::int32_t>(m_frameRate->GetFrameRate()),
        // The time base's rate is read from the caption drawing, which a reset may have taken.
        m_captionDrawing != nullptr ? m_captionDrawing->GetFPS(E_KIND_OF_FPS_VRATE) : 0};
    for (int i = 0; i < 3; ++i) {
        const std::wstring text = L"FPS: " + std::to_wstring(rates[i]);
        m_guiFont->draw(text.c_str(), irr::core::rect<irr::s32>(10, 10 + 10 * i, 300, 50), colour,
                        false, false, nullptr);
    }
}

} // namespace qorv
