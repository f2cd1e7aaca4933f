#pragma once
// The player object that hosts create: it opens the 3-D device (in a child of the host's X11
// window, or in a window of its own), owns every scene object and engine helper, and draws one
// frame at each Draw.
//
// The header a host includes: `cmake --install` puts it, with the two headers it includes and
// nothing else of the engine, under include/qorv/. Engine types appear here only as names.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "QorvApiExport.h"
#include "QorvApiTypes.h"

namespace irr {
class IrrlichtDevice;
struct SIrrlichtCreationParameters;
namespace video {
class IVideoDriver;
}
namespace scene {
class ISceneManager;
}
namespace gui {
class IGUIEnvironment;
class IGUIFont;
} // namespace gui
} // namespace irr

namespace qorv {

namespace platform {
class X11ChildWindow;
class X11GlContext;
} // namespace platform

class Automation;
class CToWMV;
class Camera;
class Character;
class CollectContents;
class ConfigData;
class CoverScreen;
class CriticalSection;
class DirectCommand;
struct Doit;
class Drawing;
class ExclusiveAccess;
class FilProcess;
class FileSearch;
class FrameWriter;
struct CapturingLink;
class FrameRate;
class FramingTarget;
class HeldLengths;
class LoadAhead;
class Light;
class Model;
class MotionCapture;
class Movie;
class Parser;
class Parts;
class Prop;
class QorvEventReceiver;
struct QorvObjectArgument;
class ReservedProcessing;
class Set;
class Sound;
class UnZip;
class UsbCameraCapture;
class WaterMark;
struct DisplayModeChoice;
enum E_PROP_IMAGE_ASPECT : std::int32_t;
enum E_TYPE_INTERRUPT : std::int32_t;

class QorvPlayerTestAccess; // tests only (left out of the installed copy): private members
// The dispatcher's handlers of each object kind (lib/player/QorvPlayerDispatch*.cpp).
class CharacterCommands;
class SceneCommands;
class MediaCommands;
class PlayerCommands;

//! What a jump to a line does at its target.
enum E_TYPE_SCRIPT_SKIP : std::int32_t {
    E_TYPE_SCRIPT_SKIP_NONE = 0,
    E_TYPE_SCRIPT_SKIP_PLAY = 1, //!< play on from the target
    E_TYPE_SCRIPT_SKIP_IDLE = 2, //!< idle at the target
};

// ---- FIL plug-ins and host services: types ----

//! The kind of text arguments the player's interface takes.
enum E_TYPE_ARGUMENT_CODE : std::int32_t {
    E_TYPE_ARGUMENT_CODE_WIDE = 0, //!< wide text (wchar_t); the only kind
};

class QorvPlayer;
QORV_API QorvPlayer *createQorvplayerEx(std::uintptr_t hostWindow, void *moduleInstance, int width,
                                        int height, bool fullScreen);
QORV_API QorvPlayer *createQorvplayer(int width, int height, bool fullScreen);

//! Made only by createQorvplayerEx and createQorvplayer, which keep to one player a process,
//! and deleted by deleteQorvplayer.
//!
//! No call of a host ends in an exception: what fails inside a call (out of memory included)
//! is told by one ERROR line in the log and the call returns as a failed one does (false, 0 or
//! null, unless its comment says otherwise).
class QORV_API QorvPlayer {
public:
    //! Takes everything down in a fixed order; must not run while another thread is in Draw.
    virtual ~QorvPlayer();
    QorvPlayer(const QorvPlayer &) = delete;
    QorvPlayer &operator=(const QorvPlayer &) = delete;

    //! Called once on the drawing thread before its first Draw: begins COM there and takes the
    //! rendering context. Returns whether COM began.
    bool DrawThreadStart();
    //! Called once when the drawing thread ends: deletes every scene object under the engine
    //! mutex, ends COM when it began, and gives the rendering context up. True; false when it
    //! failed partway.
    bool DrawThreadEnd();
    //! One frame. Does nothing without a usable device.
    void Draw();

    //! The last input of the device's own window (see QorvEventReceiver).
    std::int32_t getMouseButton() const noexcept;
    std::int32_t getMousePostionX() const noexcept;
    std::int32_t getMousePostionY() const noexcept;
    FLOAT32 getMouseWheel() const noexcept;
    std::int32_t getKeyHit() const noexcept;

    // ---- Script loading and playback. Every call that changes the play takes the engine
    // mutex, so it waits for a running frame; the getters read without a lock. ----

    //! Parses a new main script (modifiable wide text) and starts it from scratch: the scene is
    //! reset at the next frame. False for an unusable device, a parse failure or a refused
    //! capture. searchPaths: null-terminated wide folders, or null.
    bool playScript(WCS16 *text, const WCS16 *const *searchPaths, bool capture);
    bool playScriptFile(const WCS16 *filePath, const WCS16 *const *searchPaths, bool capture);
    //! The same, keeping the scene objects of the previous play.
    bool playScriptNoReset(WCS16 *text, const WCS16 *const *searchPaths, bool capture);
    bool playScriptFileNoReset(const WCS16 *filePath, const WCS16 *const *searchPaths,
                               bool capture);
    //! The parsed main script again from its first line, with or without the scene reset.
    bool playFromStart(bool capture);
    bool playFromStartNoReset(bool capture);
    //! Parses a main script without starting it; the scene is kept. Whether it parsed.
    bool setScript(WCS16 *text, const WCS16 *const *searchPaths);
    bool setScriptFile(const WCS16 *filePath, const WCS16 *const *searchPaths);
    //! Restarts from the top with the reset, runs without rendering up to `line`, then plays
    //! on (playAt) or idles there (idlingAt). The result of the jump (see skipTo).
    bool playAt(std::int32_t line);
    bool idlingAt(std::int32_t line);

    //! Resumes a pause, or starts a script that is neither paused nor running.
    void play();
    void pause();
    //! Stops: pause set, running, play end, seek and skip target cleared, caption cleared.
    void stop();
    //! Runs without rendering up to the fraction of the progress lines (0 or below: no seek).
    //! A target behind the play, or 0, first restarts the script from the top.
    void seekScript(FLOAT32 fraction);
    //! Runs without rendering up to `line`: false when it is not beyond the line counter; a
    //! negative line clears the jump (true).
    bool skipTo(std::int32_t line);
    //! Ends idling at a line reached by idlingAt.
    void releaseIdling();
    //! Runs the next line now: a direct wait shortened tenfold, the speech stopped.
    void stepForwardLine();
    //! Kept for the hosts' step controls; they change nothing.
    void stepBackwardLine() noexcept;
    void stepForwardMark() noexcept;
    void stepBackwardMark() noexcept;

    bool getStatusPlay() const noexcept;
    bool getStatusPause() const noexcept;
    bool getStatusSeek() const noexcept;
    bool getStatusScriptSet() const noexcept;
    bool didPlayEnd() const noexcept;
    //! A jump or a skipping frame is in progress.
    bool getStatusSkipProcessing() const noexcept;
    std::int32_t getLinenumber() const noexcept;
    //! Progress lines run / progress lines of the main script (0.0 without any).
    FLOAT32 getProgress() const noexcept;

    //! The master volume of every player; see Sound::SetMasterVolume.
    static bool setVolume(std::int32_t value, std::int32_t minimum, std::int32_t maximum,
                          bool mute);
    //! The cover screen's use switch (false and nothing set without a cover screen).
    void setUseCurtain(bool use);
    bool getUseCurtain() const;
    //! The parser's conversion of pre-3.0 scripts.
    void setUseConverter(bool use);
    bool getUseConverter() const;
    //! Whether the scripts given from now on were converted from a FIL text: only then do their
    //! "//@fil" marks name the FIL lines in the log and carry the converter's notes; in a
    //! script written by hand they are comments. Off at first.
    void setScriptFromFil(bool converted);
    bool getScriptFromFil() const;
    //! The speech user dictionary and voice configuration files (null clears either).
    void setVoiceUserFiles(const WCS16 *userDictionary, const WCS16 *voiceConfiguration);

    // ---- Interrupt scripts ----

    //! Queues an interrupt script that idles at its end; false for an unusable device. A
    //! second call before the next frame replaces the first.
    bool interruptScript(const WCS16 *text, const WCS16 *const *searchPaths, bool capture);
    //! The same, returning to the main script at its end.
    bool interruptScriptThenReturn(const WCS16 *text, const WCS16 *const *searchPaths,
                                   bool capture);
    //! Asks for the return to the main script; false without an interrupt or a return point.
    bool returnToMainScript();
    //! 0 none, 1 an interrupt runs, 2 it ended and the player idles, 3 return requested.
    std::int32_t getStatusInterruptPlay() const noexcept;

    // ---- Capture ----

    //! What getCaptureStatus fills; the caller sets `size` (24 or more; 28 or more for
    //! `failure`).
    struct QORVPLAYERCAPTURESTATUS {
        uINT32 size;
        std::int32_t videoState;    //!< the frame writer's state; 0xFF000001 no driver,
                                    //!< 0xFF000002 the query failed
        std::int32_t audioState;    //!< 1 while recording; 0xFF000004 the query failed
        std::int32_t videoValue;    //!< frames written
        std::int32_t audioTime;     //!< milliseconds recorded
        std::int32_t encodingState; //!< 0 none, 1 encoding, 10 encoded, 0xFF000008 failed
        std::int32_t failure;       //!< why it failed: an E_CAPTURE_FAILURE (size 28 or more)
    };

    //! The host's capture settings for the next capture, which then asks no settings dialog.
    //! Null texts keep the folders; a null name means a name from the time of the stop. Codes
    //! 1..3: size 160x120, 320x240, 640x480; rate 10, 15, 30 frames a second; quality 20, 50,
    //! 100; sample rate 8000, 22050, 44100; bits 8, 16; channels 1, 2. Other codes keep the
    //! setting.
    void setCaptureParameter(const WCS16 *workFolder, const WCS16 *outputFolder,
                             const WCS16 *outputName, uCHAR8 size, uCHAR8 rate, uCHAR8 quality,
                             uCHAR8 sampleRate, uCHAR8 bits, uCHAR8 channels,
                             bool setMixerAutomatically);
    //! On: the frames and the sound are taken only from the script's capture() line on.
    void setCaptureOptions(bool on);
    //! The line at whose start the thumbnail is taken; all bits set: none.
    void setCaptureThumbnailLineNo(uINT32 line);
    //! Fills `status` (`failure` only for a size of 28 or more); false for null or a size
    //! below 24 (nothing written).
    bool getCaptureStatus(QORVPLAYERCAPTURESTATUS *status);
    //! Whether the sound device can record what it plays.
    bool getStatusPossibleCapture() const;
    //! The script with a capture() line added, parsed by the auxiliary parser; null when it
    //! does not parse. Valid until the next call.
    const WCS16 *getScriptForCapture(const WCS16 *text) const;

    // ---- Objects and cameras ----

    Camera *getCameraByname(const CHAR8 *name);
    Movie *getMovieByname(const CHAR8 *name);
    Sound *getSoundByname(const CHAR8 *name);
    Light *getLightByname(const CHAR8 *name);
    Drawing *getDrawingByname(const CHAR8 *name);
    Set *getSetByname(const CHAR8 *name);
    Prop *getPropByname(const CHAR8 *name);
    Parts *getPartsByname(const CHAR8 *name);
    Model *getModelByname(const CHAR8 *name);
    //! A character with a model cast on it (others count as not found).
    Character *getCharacterByname(const CHAR8 *name);
    //! The first motion capture whose motion name is `name`.
    MotionCapture *getMocapByname(const CHAR8 *name);
    std::int32_t GetNumberOfCharacters() const noexcept;
    //! Makes the camera the current and operating one; false without a camera or node.
    bool switchCamera(Camera *camera);
    Camera *getCameraOperatingNow() noexcept;
    //! On: views through the user camera at the given pose; off: back to the current camera.
    void forceCamera(bool on, FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 rx, FLOAT32 ry, FLOAT32 rz,
                     FLOAT32 angle);
    //! The operating camera's pose; false without one.
    bool getCameraPosition(FLOAT32 &x, FLOAT32 &y, FLOAT32 &z, FLOAT32 &rx, FLOAT32 &ry,
                           FLOAT32 &rz, FLOAT32 &angle);
    void CameraAutoswitching(bool on, const CHAR8 *type);

    // ---- FIL plug-ins and host services. For one host thread at a time: these calls take no
    // engine mutex (Draw never touches the FIL list or the objects handed out), so a long
    // conversion never holds up a frame. ----

    //! Loads a FIL description (*.fil) and binds its converter library, which lies beside it.
    //! The FIL's name, or null when the path is no readable file or the load fails (the list
    //! is then unchanged). The name lives as long as the FIL stays loaded.
    const WCS16 *loadFil(const WCS16 *path);
    //! Loads every *.fil in a folder tree ("" for the current folder), in name order, without
    //! following linked folders; first removes every loaded FIL when asked. The number of FILs
    //! now loaded, old ones included.
    uINT32 loadFilFromPath(const WCS16 *folder, bool clearFirst);
    uINT32 getNumberOfLoadedFil() const noexcept;
    //! The name of the FIL at a position in loading order; null past the end.
    const WCS16 *getFilName(uINT32 index) const;
    //! Names compare exactly; of several FILs with one name the first loaded is found.
    bool getFilExist(const WCS16 *name) const;
    //! The folder of that FIL's description (absolute, ending in "/"), not the .fil file
    //! itself; null when no FIL has the name.
    const WCS16 *getFilPath(const WCS16 *name) const;
    //! Unloads the first FIL of the name; false when none has it.
    bool removeFil(const WCS16 *name);
    void removeFilAll();
    //! Converts FIL text with the named FIL and its description's staging text, and returns the
    //! plug-in's result: with a null output the size needed (terminator included), with a
    //! buffer of that size the length written. outputSize counts wide characters. 0, with no
    //! plug-in called, when no FIL has the name; 0 and an empty text in the buffer when the
    //! conversion fails (the plug-in's failure told in the log).
    uINT32 filProcess(const WCS16 *input, const WCS16 *name, WCS16 *output, std::size_t outputSize,
                      std::int32_t rangeStart, std::int32_t rangeEnd);
    //! The same without the staging text.
    uINT32 filProcessNoSetup(const WCS16 *input, const WCS16 *name, WCS16 *output,
                             std::size_t outputSize, std::int32_t rangeStart,
                             std::int32_t rangeEnd);
    //! The FIL name of a first-line //!textfilter="name" directive (empty without one). With no
    //! buffer or size 0: the name's length + 1. Otherwise at most size - 1 characters and a
    //! terminator are written and the number of characters copied is returned. 0 (and an
    //! empty text in the buffer) when it fails.
    uINT32 getFilNameFromText(const WCS16 *text, WCS16 *buffer, std::size_t size);
    //! The text after a first-line directive (its end when the directive is the only line); the
    //! text itself without a directive; null when it fails.
    const WCS16 *getFilTextWithoutFilter(const WCS16 *text);

    //! A new archive reader owned by the player, unpacking under a folder of its own. Two
    //! slots: a reader stays valid until the second request after the one that returned it;
    //! the reader replaced then removes what it unpacked. Null when it cannot be made.
    UnZip *getUnZipFunction();
    //! A new content collector owned by the player; the previous one is deleted. Null when it
    //! cannot be made.
    CollectContents *getCollectContentsFunction();
    //! The log file's full path; valid until the next call. Null when it fails.
    const WCS16 *getLogFilePath() const;
    //! Why the log cannot be written ("path: reason": a link or another user's file where it
    //! goes, no room, no permission), or an empty text while it can; valid until the next call.
    //! Null when it fails.
    const WCS16 *getLogProblem() const;
    //! The configured log folder (empty when not set); null without a configuration store.
    const WCS16 *getLogOutputPath() const;
    //! A Shift-JIS (code page 932) copy in a new buffer that the caller frees with delete[];
    //! characters the code page lacks become "?". Null for null, with the calling thread's last
    //! error (SysGetLastError) set to 160, and when it fails.
    static CHAR8 *ConvertUnicodeToSjis(const WCS16 *text);
    //! The main script's encoding; an encoding not given reads as Shift-JIS (0). The same for
    //! the two forms below.
    E_TYPE_ENCODE getScriptEncoding() const noexcept;
    //! The encoding of a scene object. `object` must be a QorvBase pointer converted to void*:
    //! any other object pointer cast through void* is undefined when QorvBase is not its first
    //! base. 0 for null.
    static E_TYPE_ENCODE getScriptEncoding(void *object);
    //! The encoding that a script text's header names, read by the auxiliary parser; 0 without
    //! a header.
    E_TYPE_ENCODE getScriptEncoding(const CHAR8 *text) const;
    //! The X11 child window the engine made in the host's window; 0 with a window of its own.
    std::uintptr_t getWindowHandle() const noexcept;
    //! Always E_TYPE_ARGUMENT_CODE_WIDE.
    static E_TYPE_ARGUMENT_CODE getTypeArgumentCode() noexcept;

private:
    friend class QorvPlayerTestAccess; // left out of the installed copy, with its declaration
    friend QorvPlayer *createQorvplayerEx(std::uintptr_t hostWindow, void *moduleInstance,
                                          int width, int height, bool fullScreen);
    friend QorvPlayer *createQorvplayer(int width, int height, bool fullScreen);

    //! A player on the host's window: with a non-null module instance token the device renders
    //! into a child of hostWindow (an X11 window id); without one it opens a window of its own.
    QorvPlayer(std::uintptr_t hostWindow, void *moduleInstance, int width, int height,
               bool fullScreen);
    //! A player with a window of its own.
    QorvPlayer(int width, int height, bool fullScreen);
    //! A player with a window of its own of 500 x 375.
    QorvPlayer();
    friend class CharacterCommands;
    friend class SceneCommands;
    friend class MediaCommands;
    friend class PlayerCommands;

    //! Puts every member into its initial state, then runs the start-up.
    void Construct(std::uintptr_t hostWindow, void *moduleInstance, int width, int height,
                   bool fullScreen);
    //! The start-up; false when no device could be made.
    bool InitializeQorvPlayer(std::uintptr_t hostWindow, void *moduleInstance, int width,
                              int height, bool fullScreen);
    //! Makes the device for one driver type; null when it cannot be made.
    irr::IrrlichtDevice *CreateDeviceFor(int driverType, std::uintptr_t hostWindow,
                                         void *moduleInstance, int width, int height,
                                         bool fullScreen);
    //! The child in the host's window for a device of that driver type, set in `parameters`
    //! (a full screen without a size takes the screen's cut, centred); false, logged, when
    //! there is none.
    QORV_LOCAL bool OpenChildWindow(int driverType, std::uintptr_t hostWindow, void *moduleInstance,
                                    int &width, int &height, bool fullScreen,
                                    irr::SIrrlichtCreationParameters &parameters);
    //! A new device's settings: the event receiver, the caption, the engine pointers, the frame
    //! writer and the overlays.
    QORV_LOCAL void SetUpDevice(ConfigData *config);
    //! The screen cut to 4:3.
    void getDisplaySetting(int &width, int &height);
    //! The full-screen display mode.
    void getDisplaySetting(bool only43, int &width, int &height, uCHAR8 &bits);

    bool CanVideoEngineBeUsed() const;
    //! Takes the rendering context when the calling thread lacks it; a failure is logged at
    //! `level` (3, a warning, unless given).
    void TakeRenderingContext(int level = 3);
    //! Runs the device and, when asked, renders the frame.
    void drawgraphics(bool render);
    //! A frame's script step and drawing (Draw without its checks).
    QORV_LOCAL void DrawFrame();
    //! After a frame whose X requests met errors: a child gone with the host's window leaves
    //! the player idle, with one log line; other errors are logged once.
    QORV_LOCAL void NoteFrameXErrors(const char *description);
    //! True when the child went with the host's window (then, the first time, the player
    //! turns idle and logs it); false while it exists or when there is none. Without `ask`
    //! only the destruction the server has told already counts: no round trip, for each frame.
    QORV_LOCAL bool CheckWindowLost(bool ask = true);
    void ObjectDrawAll();
    //! Shut-down from the search paths on (also after a failed start-up).
    void Release();
    //! Closes and drops the device, and the X connection it opened for the child; the engine
    //! pointers go with it.
    QORV_LOCAL void CloseDevice();
    //! The X connection (an Xlib Display*) that the device opened for the child, which it
    //! leaves open; null when it cannot be found. A software renderer's is found only with the
    //! child destroyed.
    QORV_LOCAL void *RendererConnection();
    //! Deletes the archive readers, parsers, overlays and the other helpers of the start-up.
    QORV_LOCAL void DeleteEngineHelpers();
    //! Deletes every scene object and resets the scene-object statics.
    void reset();

    // Frame loop.
    void sequencer();
    //! A start request: where the play starts or goes on, by the interrupt status.
    QORV_LOCAL void TakeStartRequest();
    //! Steps to the next line and runs it (an interrupt's end returns or idles); false when
    //! the play ended.
    QORV_LOCAL bool StepLine();
    //! Runs the current line and bounds its wait.
    QORV_LOCAL void RunLine();
    //! Begins the reads of the big files `line` names (LoadAhead); true when one runs, and the
    //! line is then held until they end.
    QORV_LOCAL bool ReadAhead(const Doit *line);
    //! Ends the reads begun for a held line and lets the line go unrun (a stop, a new start,
    //! another script, the player's end).
    QORV_LOCAL void EndReadsAhead();
    //! A jump's target reached or passed: skipping ends, and idles there when asked.
    QORV_LOCAL void FollowSkipTarget();
    //! Whether what the current line waits for still runs. A wait whose action cannot go on
    //! (a play a line paused) ends here, told once at the current line.
    bool waiting();
    //! Tells at the current line that what it waits for cannot go on, so it does not wait.
    QORV_LOCAL void TellAWaitThatCannotGoOn();
    //! Lets the script go on past a line it has waited for longer than the longest line.
    QORV_LOCAL void HoldNoLongerThanTheLongestLine();
    //! The one check of every line that makes the show wait, as it starts: inside a skipped
    //! region nothing is waited for; elsewhere what the line waits for that cannot end within
    //! the longest line is told at the line and not waited for.
    QORV_LOCAL void BoundTheWait();
    //! Seconds the longest of what the show waits for now can still last; HUGE_VAL for ever.
    QORV_LOCAL double HeldSeconds() const;
    //! The script stops waiting for every object; what they do goes on.
    QORV_LOCAL void ReleaseEveryWait();
    bool IsSkipProcessing() const;
    void animation();
    void MovieDrawAll();
    void DrawingDrawAll();
    void DrawFPS();
    //! The overlays, each when it exists: the camera overlay before the scene, the curtain and
    //! the watermark after the drawings.
    void DrawUsbCameraCapture();
    void DrawCoverScreen();
    void DrawWatermark();
    //! The play ran to its end: running cleared, play end set, the seek over.
    void EndPlay();
    //! The play's downloads end and no line waits for a file any more (a stop, the end).
    void EndDownloads();
    //! Pending reset, speech requests and the queued interrupt: the first step of a frame.
    void ReservedProcessingExecution();
    //! The characters' pending stop (held a few frames), pause or resume.
    QORV_LOCAL void RunCharacterRequest();
    //! Starts the queued interrupt script (capture first, when asked).
    QORV_LOCAL void StartReservedInterrupt();

    // Loading and starting.
    //! The shared body of the loading and starting calls.
    bool LoadMainScript(WCS16 *text, const WCS16 *filePath, const WCS16 *const *searchPaths,
                        bool capture, std::int32_t resetMode, bool start);
    bool StartFromTop(bool capture, std::int32_t resetMode);
    //! False, told in the log, while a call of the player is in the host's dialogs: a capture
    //! started from a dialog of another would stack one capture's dialogs into the other's.
    QORV_LOCAL bool CaptureMayStart() const;
    bool JumpFromTop(std::int32_t line, std::int32_t skipType);
    bool QueueInterrupt(const WCS16 *text, const WCS16 *const *searchPaths, bool capture,
                        E_TYPE_INTERRUPT type);
    bool initializeScript(const WCS16 *text, const WCS16 *filePath, const WCS16 *const *searchPaths,
                          bool main);
    //! The main script's play state back to nothing loaded.
    QORV_LOCAL void ClearMainScriptState();
    //! Begins the downloads of the files that the lines of `list` name by URL, so that the
    //! frames that run those lines find them ready.
    QORV_LOCAL void FetchDataFilesAhead(const Doit *list);
    void initializeForStart(bool capture, bool fromStart);
    //! Prepares a capture: the settings dialog unless the host gave the settings (false when
    //! it is not confirmed), then the capturing panel. False, told, while a capture runs.
    bool startCapture();
    // Capture (QorvPlayerCapture.cpp).
    //! The writers' start: frames, the mixer and the sound capture.
    void StartCaptureWriters();
    //! What stop takes from under the engine mutex to the work after it.
    struct CaptureEnd {
        CaptureEnd() = default;
        //! Removes the work folder: after the encoding, and however the end was cut short.
        ~CaptureEnd();
        CaptureEnd(const CaptureEnd &) = delete;
        CaptureEnd &operator=(const CaptureEnd &) = delete;

        bool panel = false; //!< the capturing panel exists
        bool ended = false; //!< a capture ended
        std::int32_t choice = 0;
        WSTRING workFolder;              //!< the capture's private folder, the end's to remove
        std::vector<std::string> frames; //!< the frames written there
        WSTRING outputFolder;
        std::unique_ptr<WSTRING> outputName;
        uINT32 thumbnailTime = 0;
        bool failed = false;     //!< a frame or the recording could not be written
        std::string failedFile;  //!< which (UTF-8)
        std::string failedCause; //!< and why
    };
    //! Under the engine mutex: while capturing, ends the sound capture and the frame writer,
    //! resets the flags and fills `end`.
    void EndCaptureWriters(CaptureEnd &end);
    //! After stop, without the mutex: hides the panel, then encodes an ended capture unless it
    //! was cancelled or its writing failed (told once, the status failed). The end's work
    //! folder goes with the end.
    void FinishCapture(const CaptureEnd &end);
    //! Under the engine mutex: true when a frame or the recording of the running capture could
    //! not be written.
    bool CaptureWriteFailed() const;
    //! After a frame, without the mutex: ends a capture whose writing failed, as failed; the
    //! play goes on.
    void EndFailedCapture();
    //! stop's steps under the engine mutex and the critical section.
    void StopUnderLock(CaptureEnd &capture);
    //! A button of the capturing panel: 1 saves, 2 cancels; either stops the play as stop()
    //! does (kept until the end of a call that is in the host's dialogs).
    void OnCapturingChoice(std::int32_t choice);
    //! Shut-down: the panel's callback is detached, then the panel closed.
    void CloseCapturingPanel();
    //! Removes a capture's private folder and what it holds (its frames and its recording).
    static void RemoveCaptureWorkFiles(const WSTRING &workFolder);

    // The host's dialogs may call the player back (QorvPlayerCapture.cpp).
    //! Held by each player call that may call the host's dialogs (a capture's start, a stop,
    //! the deletion). A stop asked meanwhile, from a dialog or from another thread, is kept and
    //! done once when the outermost such call ends; one asked during a stop is that stop.
    class HostCallScope {
    public:
        //! Counts only when `active`. `afterFrame`: called within a frame, whose mutex the
        //! stop's capture end must not be done under: a kept stop is done by Draw once the
        //! frame has let go of it.
        HostCallScope(QorvPlayer &player, bool active, bool afterFrame = false);
        ~HostCallScope() noexcept(false);
        HostCallScope(const HostCallScope &) = delete;
        HostCallScope &operator=(const HostCallScope &) = delete;

    private:
        QorvPlayer &player_;
        bool active_;
        bool afterFrame_;
        int unwinding_;
    };
    //! stop's way in: false when the stop was kept for the end of a call under way.
    QORV_LOCAL bool EnterStop();
    //! Leaves a call of the scope; true when it was the outermost and a stop was kept (taken).
    QORV_LOCAL bool LeaveHostCall(bool stopping);
    //! Whether a player call is calling the host's dialogs now.
    QORV_LOCAL bool InHostCall() const;
    void SetCoverScreen(bool remove);

    // Object registry.
    Camera *addCamera();
    Light *addLight();
    Movie *addMovie();
    Sound *addSound();
    Drawing *addDrawing();
    Character *addCharacter();
    Camera *createNewCamera(const CHAR8 *name);
    Prop *addProp(const CHAR8 *fileName);
    Parts *addParts(const CHAR8 *fileName);
    Set *addSet(const CHAR8 *fileName);
    Model *addModel(const CHAR8 *fileName);
    MotionCapture *addMocap(const CHAR8 *fileName);
    //! Plates: a new prop showing an image file, a movie or a drawing; null (nothing listed)
    //! when the plate cannot be made.
    Prop *addImageplate(const CHAR8 *fileName, FLOAT32 hsize, FLOAT32 vsize,
                        E_PROP_IMAGE_ASPECT aspect);
    Prop *addMovieplate(const CHAR8 *movieName, FLOAT32 hsize, FLOAT32 vsize);
    Prop *addDrawingplate(const CHAR8 *drawingName, FLOAT32 hsize, FLOAT32 vsize);
    Character *getCharacterBynameNarrator(const CHAR8 *name);
    void deleteModelAll();
    void deleteMocapAll();
    void deleteLightAll();
    void deleteSoundAll();
    void deleteMovieAll();
    void deletePartsAll();
    void deletePropAll();
    void deleteSetAll();
    void deleteCharacterAll();
    void deleteDrawingAll();
    void deleteCameraAll();
    void deleteDirectAll();
    void initialize();
    void createDefaultObject();
    void Setchange(Set *set);
    void Setchange(const CHAR8 *name);
    QorvObjectArgument ObjectArgument() const;

    // Dispatcher.
    void trigger(Doit *line);
    void TriggerDirect(Doit *line);
    void TriggerCgenv(Doit *line);
    // Characters (QorvPlayerDispatchCharacter.cpp).
    void TriggerCharacter(Doit *line);
    //! Casts the loaded model of that name on the character and initialises it; false (and
    //! nothing called) without a character or such a model.
    bool AllocateModelInCharacter(const CHAR8 *modelName, Character *character);
    // Cameras, props, sets and lights (QorvPlayerDispatchScene.cpp).
    void TriggerCamera(Doit *line);
    void TriggerProp(Doit *line);
    void TriggerSet(Doit *line);
    void TriggerLight(Doit *line);
    //! What a camera framing line's target text names: a cast character, else a prop; false
    //! when neither.
    bool FindCameraTarget(const CHAR8 *name, FramingTarget *&target, std::int32_t &kind);
    // Drawings, title, super, movies and sounds (QorvPlayerDispatchMedia.cpp).
    void TriggerDrawing(Doit *line);
    void TriggerTitle(Doit *line);
    void TriggerSuper(Doit *line);
    void TriggerMovie(Doit *line);
    void TriggerSound(Doit *line);
    //! The drawing of that name, made (and named) when there is none.
    Drawing *FindOrAddDrawing(const CHAR8 *name);
    //! The slot of the first parameter keyed `key` (byte compare); -1 when none or null.
    static std::int32_t Lookfor(const Doit *line, const CHAR8 *key);
    //! A colour component 0.0..1.0 (clamped) as 0..255, truncated.
    static uINT32 GetValueColorElement(FLOAT32 value);

    irr::IrrlichtDevice *m_device = nullptr;
    irr::video::IVideoDriver *m_videoDriver = nullptr;
    irr::scene::ISceneManager *m_sceneManager = nullptr;
    irr::gui::IGUIEnvironment *m_guiEnvironment = nullptr;
    irr::gui::IGUIFont *m_guiFont = nullptr;
    std::unique_ptr<QorvEventReceiver> m_eventReceiver;
    std::uintptr_t m_childWindow = 0;
    uINT32 m_backgroundRed = 0;
    uINT32 m_backgroundGreen = 0;
    uINT32 m_backgroundBlue = 0;
    E_TYPE_ENCODE m_mainEncoding = E_TYPE_ENCODE_NONE;
    std::vector<Character *> m_characters;
    std::vector<MotionCapture *> m_motionCaptures;
    std::vector<Model *> m_models;
    std::vector<Prop *> m_props;
    //! Names of props whose making failed and was told: later lines about them stay quiet.
    std::vector<CSTRING> m_unmadeProps;
    std::vector<Parts *> m_parts;
    std::vector<Set *> m_sets;
    std::vector<Camera *> m_cameras;
    std::vector<Light *> m_lights;
    std::vector<Sound *> m_sounds;
    std::vector<Drawing *> m_drawings;
    std::vector<Movie *> m_movies;
    DirectCommand *m_directCommand = nullptr;
    Drawing *m_captionDrawing = nullptr;
    Camera *m_defaultCamera = nullptr;
    Camera *m_currentCamera = nullptr;
    Camera *m_userCamera = nullptr;
    Camera *m_operatingCamera = nullptr;
    Set *m_currentSet = nullptr;
    ExclusiveAccess *m_exclusiveAccess = nullptr;
    CriticalSection *m_criticalSection = nullptr;
    FileSearch *m_fileSearch = nullptr;
    Parser *m_parser = nullptr;
    Parser *m_auxiliaryParser = nullptr;
    WaterMark *m_waterMark = nullptr;
    FrameRate *m_frameRate = nullptr;
    CoverScreen *m_coverScreen = nullptr;
    UsbCameraCapture *m_cameraOverlay = nullptr;
    std::int32_t m_archiveToggle = 0;
    UnZip *m_archiveReader1 = nullptr;
    UnZip *m_archiveReader2 = nullptr;
    CollectContents *m_contentCollector = nullptr;
    Automation *m_automation = nullptr;
    Doit *m_mainList = nullptr;
    Doit *m_interruptList = nullptr;
    Doit *m_currentLine = nullptr;
    Doit *m_returnPoint = nullptr;
    std::atomic<std::int32_t> m_lineCounter{0};
    std::atomic<std::int32_t> m_progressCounter{0};
    std::int32_t m_skipTarget = -1;
    std::int32_t m_skipType = 0;
    std::atomic<bool> m_idling{false};
    std::atomic<bool> m_skip{false};
    bool m_startRequest = false;
    std::atomic<bool> m_pause{false};
    std::atomic<bool> m_running{false};
    bool m_waiting = false;
    //! The line the script waits for, since when (clock milliseconds), and how often a line
    //! was let go for lasting beyond the longest line.
    const Doit *m_heldLine = nullptr;
    std::uint32_t m_heldSince = 0;
    std::uint32_t m_heldTooLong = 0;
    //! How long the walks, turns, motions and throws that lines started last.
    std::unique_ptr<HeldLengths> m_heldLengths;
    //! The reads of the files of the line held for them (m_readsLine, not yet run).
    std::unique_ptr<LoadAhead> m_loadAhead;
    const Doit *m_readsLine = nullptr;
    //! A stop kept during a frame's call of the host's dialogs, done by Draw after the frame.
    std::atomic<bool> m_stopAfterFrame{false};
    //! A frame found the capture's writing failed: the capture ends after it.
    std::atomic<bool> m_captureFailedAfterFrame{false};
    std::atomic<bool> m_stepRequest{false};
    std::atomic<bool> m_skipNow{false};
    bool m_skipscriptRegion = false;
    bool m_beforePlayFromHere = false;
    std::atomic<bool> m_seeking{false};
    std::int32_t m_seekTarget = 0;
    //! What the lines of this play may still wait for files by URL, in milliseconds, together.
    std::atomic<long> m_downloadWaitMs{0};
    std::atomic<bool> m_playEnd{false};
    std::atomic<bool> m_scriptSet{false};
    //! The main script's progress-line count, copied at load for getProgress.
    std::atomic<std::int32_t> m_progressLines{0};
    std::int32_t m_resetMode = 0;
    std::int32_t m_interruptType = 0;
    std::atomic<std::int32_t> m_interruptStatus{0};
    std::unique_ptr<ReservedProcessing> m_reservedProcessing;
    std::int32_t m_characterRequest = 0;
    std::int32_t m_holdCounter = 0;
    std::vector<FilProcess *> m_filList;
    std::vector<WSTRING> m_mainSearchPaths;
    std::vector<WSTRING> m_interruptSearchPaths;
    std::unique_ptr<WSTRING> m_temporaryFolder;
    std::unique_ptr<CToWMV> m_capture;
    bool m_capturing = false;
    WSTRING m_captureFolder; //!< the private folder of the capture under way, ends in "/"
    std::uintptr_t m_capturingDialog = 0;
    std::int32_t m_dialogChoice = 0;
    bool m_captureOptions = false;
    bool m_captureRequest = false;
    bool m_showSettingsDialog = true;
    uINT32 m_thumbnailLine = 0xFFFFFFFFu;
    uINT32 m_thumbnailTime = 0;
    std::unique_ptr<WSTRING> m_customOutputName;
    FrameWriter *m_frameWriter = nullptr;
    std::shared_ptr<CapturingLink> m_capturingLink;
    //! Twice the number of player calls under way that may call the host's dialogs, plus 1
    //! while a stop asked meanwhile waits for their end.
    std::atomic<std::uint32_t> m_hostCalls{0};
    //! The player is being deleted: nothing starts any more.
    std::atomic<bool> m_releasing{false};

    // This system's window and context: the engine's own X connection with the child, and
    // the rendering context that moves to the drawing thread.
    std::unique_ptr<platform::X11ChildWindow> m_x11;
    std::unique_ptr<platform::X11GlContext> m_glContext;
    //! The child went with the host's window: nothing is drawn any more.
    std::atomic<bool> m_windowLost{false};
    bool m_frameXErrorLogged = false;

    // ---- FIL plug-ins and host services ----

    //! Loads every *.fil in a folder tree; true when one loaded from the folder itself.
    bool findFilFromPath(const WCS16 *folder);
    //! The first FIL of the name; null for null or none.
    FilProcess *getFilProcessByname(const WCS16 *name) const;
    //! Unloads the first FIL of the name and drops its entry; false when none has it.
    bool deleteFilProcessByname(const WCS16 *name);
    //! The script inside a ".bom" archive, unpacked by a new reader from getUnZipFunction:
    //! the first ".qorv3", else ".qorv", ".fis", ".txt" file. Null for another path, a failed
    //! unpacking or no script; valid while that reader lives.
    const WCS16 *getScriptFileInBomFile(const WCS16 *path);

    //! What getLogFilePath last returned.
    mutable WSTRING m_logFilePath;
    //! What getLogProblem last returned.
    mutable WSTRING m_logProblem;
};

//! A new player on the host's window (see the first constructor). Throws the engine exception
//! when the configuration cannot be read, leaking nothing; no other exception. Null, with an
//! error line in the log, while another player lives (one player per process is supported) and
//! when the start-up fails otherwise.
QORV_API QorvPlayer *createQorvplayerEx(std::uintptr_t hostWindow, void *moduleInstance, int width,
                                        int height, bool fullScreen);
//! A new player with a window of its own; null while another player lives, as above.
QORV_API QorvPlayer *createQorvplayer(int width, int height, bool fullScreen);
//! Deletes a player made by a factory; null is ignored.
QORV_API void deleteQorvplayer(QorvPlayer *player) noexcept;

} // namespace qorv
