#pragma once
// The player object that hosts create: it opens the 3-D device (in a child of the host's X11
// window, or in a window of its own), owns every scene object and engine helper, and draws one
// frame at each Draw.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/CToWMV.h"
#include "foundation/QorvExport.h"
#include "foundation/QorvTypes.h"
#include "player/QorvEventReceiver.h"

namespace irr {
class IrrlichtDevice;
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
class Camera;
class Character;
class CollectContents;
class CoverScreen;
class CriticalSection;
class DirectCommand;
struct Doit;
class Drawing;
class ExclusiveAccess;
class FilProcess;
class FileSearch;
class FrameRate;
class Light;
class Model;
class MotionCapture;
class Movie;
class Parser;
class Parts;
class Prop;
class Set;
class Sound;
class UnZip;
class UsbCameraCapture;
class WaterMark;
struct DisplayModeChoice;

class QorvPlayerTestAccess; // tests only: reads and sets private members

class QORV_API QorvPlayer {
public:
    //! A player on the host's window: with a non-null module instance token the device renders
    //! into a child of hostWindow (an X11 window id); without one it opens a window of its own.
    QorvPlayer(std::uintptr_t hostWindow, void *moduleInstance, int width, int height,
               bool fullScreen);
    //! A player with a window of its own.
    QorvPlayer(int width, int height, bool fullScreen);
    //! A player with a window of its own of 500 x 375.
    QorvPlayer();
    //! Takes everything down in a fixed order; must not run while another thread is in Draw.
    virtual ~QorvPlayer();
    QorvPlayer(const QorvPlayer &) = delete;
    QorvPlayer &operator=(const QorvPlayer &) = delete;

    //! Called once on the drawing thread before its first Draw: begins COM there and takes the
    //! rendering context. Returns whether COM began.
    bool DrawThreadStart();
    //! Called once when the drawing thread ends: deletes every scene object under the engine
    //! mutex, ends COM when it began, and gives the rendering context up. Always true.
    bool DrawThreadEnd();
    //! One frame. Does nothing without a usable device.
    void Draw();

    //! The last input of the device's own window (see QorvEventReceiver).
    std::int32_t getMouseButton() const;
    std::int32_t getMousePostionX() const;
    std::int32_t getMousePostionY() const;
    FLOAT32 getMouseWheel() const;
    std::int32_t getKeyHit() const;

private:
    friend class QorvPlayerTestAccess;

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
    //! The screen cut to 4:3.
    void getDisplaySetting(int &width, int &height);
    //! The full-screen display mode.
    void getDisplaySetting(bool only43, int &width, int &height, uCHAR8 &bits);

    bool CanVideoEngineBeUsed() const;
    //! Takes the rendering context when the calling thread lacks it.
    void TakeRenderingContext();
    //! Runs the device and, when asked, renders the frame.
    void drawgraphics(bool render);
    void ObjectDrawAll();
    //! Shut-down from the search paths on (also after a failed start-up).
    void Release();
    //! Deletes every scene object and resets the scene-object statics.
    void reset();

    irr::IrrlichtDevice *m_device = nullptr;
    irr::video::IVideoDriver *m_videoDriver = nullptr;
    irr::scene::ISceneManager *m_sceneManager = nullptr;
    irr::gui::IGUIEnvironment *m_guiEnvironment = nullptr;
    irr::gui::IGUIFont *m_guiFont = nullptr;
    QorvEventReceiver m_eventReceiver;
    std::uintptr_t m_childWindow = 0;
    uINT32 m_backgroundRed = 0;
    uINT32 m_backgroundGreen = 0;
    uINT32 m_backgroundBlue = 0;
    E_TYPE_ENCODE m_mainEncoding = E_TYPE_ENCODE_NONE;
    std::vector<Character *> m_characters;
    std::vector<MotionCapture *> m_motionCaptures;
    std::vector<Model *> m_models;
    std::vector<Prop *> m_props;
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
    std::int32_t m_lineCounter = 0;
    std::int32_t m_progressCounter = 0;
    std::int32_t m_skipTarget = -1;
    std::int32_t m_skipType = 0;
    bool m_idling = false;
    bool m_skip = false;
    bool m_startRequest = false;
    bool m_pause = false;
    bool m_running = false;
    bool m_waiting = false;
    bool m_stepRequest = false;
    bool m_skipNow = false;
    bool m_skipscriptRegion = false;
    bool m_beforePlayFromHere = false;
    bool m_seeking = false;
    std::int32_t m_seekTarget = 0;
    bool m_playEnd = false;
    bool m_scriptSet = false;
    std::int32_t m_resetMode = 0;
    std::int32_t m_interruptType = 0;
    std::int32_t m_interruptStatus = 0;
    std::int32_t m_characterRequest = 0;
    std::int32_t m_holdCounter = 0;
    std::vector<FilProcess *> m_filList;
    std::vector<WSTRING> m_mainSearchPaths;
    std::vector<WSTRING> m_interruptSearchPaths;
    std::unique_ptr<WSTRING> m_temporaryFolder;
    CToWMV m_capture;
    bool m_capturing = false;
    std::uintptr_t m_capturingDialog = 0;
    std::int32_t m_dialogChoice = 0;
    bool m_captureOptions = false;
    bool m_captureRequest = false;
    bool m_showSettingsDialog = true;
    uINT32 m_thumbnailLine = 0xFFFFFFFFu;
    uINT32 m_thumbnailTime = 0;
    std::unique_ptr<WSTRING> m_customOutputName;

    // This system's window and context: the engine's own X connection with the child, and
    // the rendering context that moves to the drawing thread.
    std::unique_ptr<platform::X11ChildWindow> m_x11;
    std::unique_ptr<platform::X11GlContext> m_glContext;
};

//! A new player on the host's window (see the first constructor). Throws the engine exception
//! when the configuration cannot be read, leaking nothing.
QORV_API QorvPlayer *createQorvplayerEx(std::uintptr_t hostWindow, void *moduleInstance, int width,
                                        int height, bool fullScreen);
//! A new player with a window of its own.
QORV_API QorvPlayer *createQorvplayer(int width, int height, bool fullScreen);
//! Deletes a player made by a factory; null is ignored.
QORV_API void deleteQorvplayer(QorvPlayer *player);

} // namespace qorv
