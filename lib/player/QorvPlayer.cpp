#include "QorvPlayer.h"

#include "scene/IrrlichtHeaders.h"

#include <mutex>
#include <string>

#include "CollectContents.h"
#include "UnZip.h"
#include "foundation/CaughtCall.h"
#include "foundation/archive/ZipListing.h"
#include "capture/CToWMV.h"
#include "sound/MovieSoundTrack.h"
#include "sound/Sound.h"
#include "speech/Voice.h"
#include "foundation/ConfigData.h"
#include "foundation/CriticalSection.h"
#include "foundation/DownloadBudget.h"
#include "foundation/ExclusiveAccess.h"
#include "foundation/FileHelpers.h"
#include "foundation/FileSearch.h"
#include "foundation/FrameRate.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/QorvTimer.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "platform/Folders.h"
#include "platform/X11Window.h"
#include "player/Automation.h"
#include "player/CoverScreen.h"
#include "player/DirectCommand.h"
#include "player/DisplayMode.h"
#include "player/FrameWriter.h"
#include "player/HeldLengths.h"
#include "player/QorvEventReceiver.h"
#include "player/ReservedProcessing.h"
#include "player/UsbCameraCapture.h"
#include "player/WaterMark.h"
#include "foundation/LoadAhead.h"
#include "scene/GuardedImageLoader.h"
#include "scene/QorvObject.h"
#include "scene/ScenePathArchive.h"
#include "script/Parser.h"

namespace qorv {

namespace {

const CHAR8 *const kComPlace = "QorvPlayer";

//! Irrlicht's driver kinds by the configured number.
const CHAR8 *DriverName(int type) {
    static const CHAR8 *const names[] = {
        "Null Driver",
        "Irrlicht Engine Software Renderer",
        "Burning's Software Renderer",
        "Direct3D(8)",
        "Direct3D(9)",
        "OpenGL",
    };
    return type >= 0 && type <= 5 ? names[type] : "";
}

void LogMessage(const CHAR8 *file, int line, unsigned int index) {
    Log(file, line)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, index), "%s",
                    Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, index));
}

const int kLevelError = 1;
const int kLevelInfo = 2;
const int kLevelWarning = 3;
// What one frame's downloads of data files may take together, in milliseconds: a host that
// draws on its window's thread still answers its viewer five times a second.
const long kFrameDownloadBudgetMs = 200;

// The scene-object list, the time base and the engine-mutex pointer are process-wide, so the
// factories make a player only while none lives.
std::mutex g_liveMutex;
const QorvPlayer *g_livePlayer = nullptr; // the first player that finished its start-up
bool g_factoryStarting = false;           // a factory is making one

//! True when no player lives and no other factory is making one; the caller then makes it.
bool ClaimTheProcess() {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    if (g_livePlayer != nullptr || g_factoryStarting) {
        return false;
    }
    g_factoryStarting = true;
    return true;
}

//! Ends a factory's claim, whether the player came to life or its start-up threw.
struct FactoryClaim {
    ~FactoryClaim() {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        g_factoryStarting = false;
    }
};

void LogSecondPlayerRefused() {
    Log(__FILE__, __LINE__)(kLevelError, "%s",
                            "QorvPlayer: A player already exists in this process; one player per "
                            "process is supported.");
}

} // namespace

QorvPlayer::QorvPlayer(std::uintptr_t hostWindow, void *moduleInstance, int width, int height,
                       bool fullScreen) {
    Construct(hostWindow, moduleInstance, width, height, fullScreen);
}

QorvPlayer::QorvPlayer(int width, int height, bool fullScreen) {
    Construct(0, nullptr, width, height, fullScreen);
}

QorvPlayer::QorvPlayer() {
    Construct(0, nullptr, 500, 375, false);
}

void QorvPlayer::Construct(std::uintptr_t hostWindow, void *moduleInstance, int width, int height,
                           bool fullScreen) {
    // Held by pointer so that the host's header names no engine header.
    m_eventReceiver = std::make_unique<QorvEventReceiver>();
    m_reservedProcessing = std::make_unique<ReservedProcessing>();
    m_heldLengths = std::make_unique<HeldLengths>();
    m_loadAhead = std::make_unique<LoadAhead>();
    m_capture = std::make_unique<CToWMV>();
    m_x11.reset(new platform::X11ChildWindow);
    m_glContext.reset(new platform::X11GlContext);
    try {
        InitializeQorvPlayer(hostWindow, moduleInstance, width, height, fullScreen);
    } catch (...) {
        // A failed start-up (a malformed configuration) leaves nothing behind.
        Release();
        throw;
    }
    // The renderer made its context current on this thread; it goes to whichever thread
    // draws.
    if (m_glContext->RecordCurrent()) {
        m_glContext->Release();
    }
    std::lock_guard<std::mutex> lock(g_liveMutex);
    if (g_livePlayer == nullptr) {
        g_livePlayer = this;
    }
}

QorvPlayer::~QorvPlayer() {
    // A destructor that threw would end the host: what a step throws is told instead, and the
    // next step still runs.
    CaughtCall("the player's deletion", [] { LogMessage(__FILE__, __LINE__, 0); });
    CaughtCall("the player's deletion", [this] { Release(); });
    // The play's log ends with what it left out.
    CaughtCall("the player's deletion", [] { Log::Close(); });
    std::lock_guard<std::mutex> lock(g_liveMutex);
    if (g_livePlayer == this) {
        g_livePlayer = nullptr;
    }
}

void QorvPlayer::Release() {
    // Nothing starts from now on, and a stop that the closing panel asks is left to the
    // deletion, which ends everything anyway.
    m_releasing = true;
    m_hostCalls.fetch_add(2);
    // Each step runs whatever the one before threw (the host's panel, no memory): a deletion
    // that stopped halfway would keep the device, the threads and the configuration store.
    const auto step = [](auto &&work) { CaughtCall("the player's deletion", work); };
    step([this] {
        // A window destroyed before the player, unseen by a frame: no context can be taken on
        // it.
        CheckWindowLost();
        // Textures and buffers are freed below: the context has to be here for that.
        TakeRenderingContext();
    });
    step([this] {
        m_resetMode = 0;
        m_mainSearchPaths.clear();
        m_interruptSearchPaths.clear();
        removeFilAll();
        m_temporaryFolder.reset();
    });
    // The panel's callback goes before the player, and the writer before the device.
    step([this] { CloseCapturingPanel(); });
    step([this] {
        delete m_frameWriter;
        m_frameWriter = nullptr;
        m_customOutputName.reset();
    });
    // A read ahead ends before the objects and the device its line would have used.
    step([this] { EndReadsAhead(); });
    step([this] {
        if (m_exclusiveAccess != nullptr) {
            ExclusiveAccessGuard guard(*m_exclusiveAccess);
            reset();
        } else {
            reset();
        }
    });
    step([] {
        QorvTimer::ClearTimer();
        Voice::EndVoice();
    });
    step([] { Sound::EndSound(); });
    // A capture under way ends unencoded: its writers are gone, and so go its files.
    step([this] {
        if (m_capturing && m_capture) {
            m_capturing = false;
            const unsigned int kCaptureEndsWithPlayer = 64;
            Log(__FILE__,
                __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kCaptureEndsWithPlayer),
                          Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kCaptureEndsWithPlayer),
                          NarrowPathOf(m_captureFolder).c_str());
            RemoveCaptureWorkFiles(m_captureFolder);
            m_captureFolder.clear();
        }
    });
    step([this] { CloseDevice(); });
    step([this] { DeleteEngineHelpers(); });
    step([] { ConfigData::DeleteInstance(); });
    // Archive lists kept for lines to come hold their files open: none outlives the player.
    step([] { ZipListing::ForgetAll(); });
    // Only now: the device used the child and the connection until it was dropped.
    step([this] {
        m_x11->Close();
        m_childWindow = 0;
    });
}

void QorvPlayer::CloseDevice() {
    if (m_device != nullptr) {
        // The renderer closes the X connection only of a window it made itself: the one it
        // opened for our child would stay open, and with OpenGL the driver's threads with it.
        void *connection = m_childWindow != 0 ? RendererConnection() : nullptr;
        // Whichever closes the connection last, the GL driver stays loaded.
        platform::X11KeepLoadedGlDrivers();
        platform::X11ErrorTrap trap;
        m_device->closeDevice();
        m_device->drop();
        m_device = nullptr;
        if (!trap.Check(nullptr)) {
            Log(__FILE__, __LINE__)(kLevelWarning, "QorvPlayer: closing the device: %s",
                                    trap.Describe().c_str());
        }
        platform::X11CloseConnection(connection);
    }
    m_videoDriver = nullptr;
    m_sceneManager = nullptr;
    m_guiEnvironment = nullptr;
    m_guiFont = nullptr;
    m_glContext->Forget();
}

void *QorvPlayer::RendererConnection() {
    if (m_videoDriver != nullptr) {
        void *display = m_videoDriver->getExposedVideoData().OpenGLLinux.X11Display;
        if (display != nullptr) {
            return display;
        }
    }
    // The software renderers name no connection. With the child gone, the device's pointer
    // query on it is answered by an error on the renderer's connection.
    m_x11->DestroyWindow();
    m_childWindow = 0;
    irr::gui::ICursorControl *cursor = m_device->getCursorControl();
    void *display = cursor == nullptr ? nullptr : platform::X11ConnectionOfPointerQuery([cursor] {
        cursor->getPosition();
    });
    if (display == nullptr) {
        Log(__FILE__, __LINE__)(kLevelWarning,
                                "QorvPlayer: the renderer's X connection is not found; it stays "
                                "open.");
    }
    return display;
}

void QorvPlayer::DeleteEngineHelpers() {
    // Readers remove what they unpacked as they go.
    delete m_contentCollector;
    m_contentCollector = nullptr;
    delete m_archiveReader1;
    m_archiveReader1 = nullptr;
    delete m_archiveReader2;
    m_archiveReader2 = nullptr;
    m_archiveToggle = 0;
    delete m_frameRate;
    m_frameRate = nullptr;
    delete m_coverScreen;
    m_coverScreen = nullptr;
    delete m_waterMark;
    m_waterMark = nullptr;
    delete m_cameraOverlay;
    m_cameraOverlay = nullptr;
    delete m_parser;
    m_parser = nullptr;
    delete m_auxiliaryParser;
    m_auxiliaryParser = nullptr;
    delete m_fileSearch;
    m_fileSearch = nullptr;
    delete m_criticalSection;
    m_criticalSection = nullptr;
    QorvObject::SetExclusiveAccess(nullptr);
    delete m_exclusiveAccess;
    m_exclusiveAccess = nullptr;
    delete m_automation;
    m_automation = nullptr;
}

namespace {

//! The log's level, folder and language from the configuration, then the log's first lines.
void StartLog(ConfigData *config) {
    if (config != nullptr) {
        int level = config->GetLogLevel();
        if (level < 0 || level > 5 || config->GetReadOnlyMode()) {
            level = 0;
        }
        Log::SetLevel(level);
        // Set for every player: a folder that an earlier player of this process named is not
        // this player's when its settings name none (the current folder).
        const CHAR8 *logFolder = config->GetLogOutputPathA();
        if (logFolder != nullptr && logFolder[0] != '\0' && config->GetLogOutputPathPrivate()) {
            Log::SetPrivateDir(logFolder);
        } else {
            Log::SetDir(logFolder != nullptr ? logFolder : "");
        }
        Log::SetSizeLimit(static_cast<std::size_t>(config->GetLogSizeLimit()) << 20);
        Log::SetMode(config->GetLanguage());
    }

    Log::Clear();
    LogMessage(__FILE__, __LINE__, 1);
    // The store was built before the log had its folder and level.
    if (config != nullptr && !config->GetExecutionFolderNote().empty()) {
        Log(__FILE__, __LINE__)(kLevelWarning, "%s", config->GetExecutionFolderNote().c_str());
    }
    // So were the refusals of its files.
    if (config != nullptr) {
        config->LogRefusals();
    }
    // The temporary folders (this log's among them) went elsewhere: the user is told why.
    std::string tmpdir;
    std::string reason;
    if (platform::TemporaryBaseRefused(tmpdir, reason)) {
        Log(__FILE__, __LINE__)(kLevelWarning,
                                "Folders: TMPDIR (%s) is not used: %s; /tmp is used instead.",
                                tmpdir.c_str(), reason.c_str());
    }
}

//! Without the XML module the configuration was not read: the engine would run on built-in
//! defaults that nobody chose, so the start fails, told in the log and to the host.
void RefuseWithoutXmlModule(const ConfigData *config) {
    if (config == nullptr || config->GetMissingReader().empty()) {
        return;
    }
    // The log's level was in the file that could not be read: errors are written all the same.
    Log::SetLevel(1);
    Log::Clear();
    const unsigned int row = 46;
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, row),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, row),
                            config->GetMissingReader().c_str());
    throw QorvException(__FILE__, __LINE__, config->GetMissingReader().c_str());
}

//! The configuration store. A file that cannot be read (not well-formed, refused) stops the
//! start; its line, which names the file, the line and why, is written to the log first, since
//! the host shows it in a box that waits. The log's level and folder were in that file:
//! errors are written all the same, in the current folder.
ConfigData *ReadConfiguration() {
    try {
        return ConfigData::GetInstance();
    } catch (const QorvException &e) {
        if (e.GetMessage() != nullptr) {
            Log::SetLevel(1);
            Log::Clear();
            Log(__FILE__, __LINE__)(1, "%s", e.GetMessage());
        }
        throw;
    }
}

//! The configured driver type; the Windows-only ones become OpenGL. The log names the driver
//! that is made, not a name that does not exist here.
int ChooseDriver(const ConfigData *config) {
    const int configured = config != nullptr ? config->GetDriverType() : 4;
    int driver = configured;
    if (driver == irr::video::EDT_DIRECT3D8 || driver == irr::video::EDT_DIRECT3D9) {
        driver = irr::video::EDT_OPENGL;
    }
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, 2),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, 2), DriverName(driver));
    if (driver != configured) {
        // The shipped configuration names it: a fact of this platform, no mistake to mend.
        Log(__FILE__, __LINE__)(kLevelInfo,
                                "QorvPlayer: driver type %d is accelerated; '%s' is used.",
                                configured, DriverName(driver));
    }
    return driver;
}

//! The device for `parameters`; X errors on the way are logged. Null when it cannot be made.
irr::IrrlichtDevice *CreateDeviceTrapped(const irr::SIrrlichtCreationParameters &parameters) {
    const int driverType = parameters.DriverType;
    irr::IrrlichtDevice *device = nullptr;
    {
        platform::X11ErrorTrap trap;
        device = irr::createDeviceEx(parameters);
        if (!trap.Check(nullptr)) {
            // A virtual display refuses the vertical sync the configuration asks for; the
            // device is made all the same, so that is information.
            const bool refusedSync = device != nullptr && parameters.Vsync;
            Log(__FILE__, __LINE__)(refusedSync ? kLevelInfo : kLevelWarning,
                                    "QorvPlayer: making the '%s' device: %s",
                                    DriverName(driverType), trap.Describe().c_str());
        }
    }
    if (device != nullptr) {
        device->getLogger()->setLogLevel(irr::ELL_ERROR);
        // Every picture the device loads from here on, a model's textures too.
        InstallGuardedImageLoader(device->getVideoDriver());
    }
    return device;
}

} // namespace

bool QorvPlayer::InitializeQorvPlayer(std::uintptr_t hostWindow, void *moduleInstance, int width,
                                      int height, bool fullScreen) {
    SysSrand(1);

    ConfigData *config = ReadConfiguration();
    StartLog(config);
    RefuseWithoutXmlModule(config);

    m_exclusiveAccess = new ExclusiveAccess;
    QorvObject::SetExclusiveAccess(m_exclusiveAccess);
    m_criticalSection = new CriticalSection;
    m_fileSearch = new FileSearch;
    m_parser = new Parser;
    m_auxiliaryParser = new Parser;
    m_automation = new Automation(this);
    m_frameRate = new FrameRate;

    m_filList.clear();

    // The process's private temporary folder stands in for the user's one.
    WSTRING temporary;
    ConvertMultiByteToWide(platform::TemporaryFolder(), temporary, CODE_KIND_UTF8);
    m_temporaryFolder.reset(new WSTRING(temporary));

    QorvObject::InitQorvObject();
    Sound::InitSound();
    MovieSound::SetTrackMaker(&MakeMovieSoundTrack);
    Voice::InitVoice();

    int driver = ChooseDriver(config);
    m_device = CreateDeviceFor(driver, hostWindow, moduleInstance, width, height, fullScreen);
    if (m_device == nullptr && driver == irr::video::EDT_OPENGL) {
        driver = irr::video::EDT_BURNINGSVIDEO;
        Log(__FILE__, __LINE__)(kLevelWarning,
                                "QorvPlayer: '%s' gave no device; '%s' is used instead.",
                                DriverName(irr::video::EDT_OPENGL), DriverName(driver));
        m_device = CreateDeviceFor(driver, hostWindow, moduleInstance, width, height, fullScreen);
    }

    if (m_device == nullptr) {
        LogMessage(__FILE__, __LINE__, 3);
    } else {
        SetUpDevice(config);
    }

    Log(__FILE__, __LINE__)(kLevelInfo, "The character-code of default is SHIFT-JIS.");
    return m_device != nullptr;
}

void QorvPlayer::SetUpDevice(ConfigData *config) {
    m_device->setEventReceiver(m_eventReceiver.get());
    m_device->setWindowCaption(L"Vyn(Words-Into-Scenes)");

    m_videoDriver = m_device->getVideoDriver();
    m_sceneManager = m_device->getSceneManager();
    m_guiEnvironment = m_device->getGUIEnvironment();
    // Mesh files name their textures for a file system that ignores case.
    if (!ScenePathArchive::Mount(m_device->getFileSystem())) {
        Log(__FILE__, __LINE__)(kLevelWarning,
                                "QorvPlayer: the case-insensitive file lookup is not mounted.");
    }
    {
        // The capture's frame writer, given the work folder and the video format.
        const CSTRING folder = NarrowPathOf(m_capture->m_WorkFolder);
        WM_MEDIA_TYPE *video = nullptr;
        m_capture->GetInputMediaType(MEDIATYPE_Video, &video);
        m_frameWriter = new FrameWriter(m_videoDriver, folder.c_str(),
                                        reinterpret_cast<const VIDEOINFOHEADER *>(video->pbFormat));
    }
    if (config != nullptr) {
        config->SetIrrlichtDevice(m_device);
        config->SetSceneManager(m_sceneManager);
        config->SetVideoDriver(m_videoDriver);
        config->SetGUIEnvironment(m_guiEnvironment);
    }
    m_coverScreen = new CoverScreen;
    m_waterMark = new WaterMark;
    m_cameraOverlay = new UsbCameraCapture;
    if (m_guiEnvironment != nullptr) {
        m_guiFont = IsFileReadableA("font.bmp") ? m_guiEnvironment->getFont("font.bmp")
                                                : m_guiEnvironment->getBuiltInFont();
    }
}

irr::IrrlichtDevice *QorvPlayer::CreateDeviceFor(int driverType, std::uintptr_t hostWindow,
                                                 void *moduleInstance, int width, int height,
                                                 bool fullScreen) {
    ConfigData *config = ConfigData::GetInstance();
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = static_cast<irr::video::E_DRIVER_TYPE>(driverType);
    parameters.Bits = 16;
    parameters.Stencilbuffer = true;
    parameters.Vsync = config != nullptr ? config->GetVSync() : true;
    parameters.EventReceiver = m_eventReceiver.get();

    if (moduleInstance == nullptr) {
        if (fullScreen) {
            uCHAR8 bits = 16;
            getDisplaySetting(true, width, height, bits);
            parameters.Bits = bits;
        }
        parameters.Fullscreen = fullScreen;
    } else if (driverType != irr::video::EDT_NULL) {
        // A null driver shows nothing, so it gets no window.
        if (!OpenChildWindow(driverType, hostWindow, moduleInstance, width, height, fullScreen,
                             parameters)) {
            return nullptr;
        }
    }
    parameters.WindowSize = irr::core::dimension2d<irr::u32>(static_cast<irr::u32>(width),
                                                             static_cast<irr::u32>(height));

    irr::IrrlichtDevice *device = CreateDeviceTrapped(parameters);
    if (device == nullptr && m_childWindow != 0) {
        // The next driver may need another visual.
        m_x11->DestroyWindow();
        m_childWindow = 0;
    }
    return device;
}

bool QorvPlayer::OpenChildWindow(int driverType, std::uintptr_t hostWindow, void *moduleInstance,
                                 int &width, int &height, bool fullScreen,
                                 irr::SIrrlichtCreationParameters &parameters) {
    int x = 0;
    int y = 0;
    if (fullScreen && (width == 0 || height == 0)) {
        getDisplaySetting(width, height);
        int screenWidth = 0;
        int screenHeight = 0;
        m_x11->ScreenSize(screenWidth, screenHeight);
        x = (screenWidth - width) / 2;
        y = (screenHeight - height) / 2;
    }
    m_capture->Init(moduleInstance, hostWindow);

    platform::X11GlxRequest glx;
    glx.depthBits = parameters.ZBufferBits;
    glx.stencil = parameters.Stencilbuffer;
    glx.doublebuffer = parameters.Doublebuffer;
    glx.alpha = parameters.WithAlphaChannel;
    std::string error;
    std::string note;
    if (width <= 0 || height <= 0 ||
        !m_x11->Create(hostWindow, x, y, static_cast<unsigned>(width),
                       static_cast<unsigned>(height),
                       driverType == irr::video::EDT_OPENGL ? &glx : nullptr, error, note)) {
        Log(__FILE__, __LINE__)(kLevelError, "QorvPlayer: no child window for '%s': %s",
                                DriverName(driverType),
                                error.empty() ? "empty size" : error.c_str());
        return false;
    }
    if (!note.empty()) {
        Log(__FILE__, __LINE__)(kLevelWarning, "QorvPlayer: %s", note.c_str());
    }
    m_childWindow = m_x11->Window();
    parameters.WindowId = reinterpret_cast<void *>(m_childWindow);
    parameters.IgnoreInput = true;
    parameters.Fullscreen = false;
    return true;
}

void QorvPlayer::getDisplaySetting(int &width, int &height) {
    int screenWidth = 0;
    int screenHeight = 0;
    std::string error;
    if (m_x11->Open(error)) {
        m_x11->ScreenSize(screenWidth, screenHeight);
    }
    const DisplayModeChoice choice = SelectScreenCut(screenWidth, screenHeight);
    width = choice.width;
    height = choice.height;
}

void QorvPlayer::getDisplaySetting(bool only43, int &width, int &height, uCHAR8 &bits) {
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<DisplayModeEntry> modes;
    std::string error;
    if (m_x11->Open(error)) {
        m_x11->ScreenSize(screenWidth, screenHeight);
        for (const platform::X11ScreenMode &mode : m_x11->ScreenModes()) {
            modes.push_back({mode.width, mode.height, mode.bits});
        }
    }
    const DisplayModeChoice choice = SelectDisplayMode(modes, only43, screenWidth, screenHeight);
    width = choice.width;
    height = choice.height;
    bits = choice.bits;
}

bool QorvPlayer::DrawThreadStart() try {
    const bool initialized = QorvObject::InitializeComObject(kComPlace);
    QorvObject::SetComStatusInit(initialized);
    // The host's first calls may still be busy on its own thread: each Draw takes the context
    // again, and only a frame that cannot have it is a fault.
    TakeRenderingContext(kLevelInfo);
    Log(__FILE__, __LINE__)(kLevelInfo, "The drawing thread is begun.");
    return initialized;
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::DrawThreadEnd() try {
    TakeRenderingContext();
    // The UI thread may be inside stop or a step meanwhile, which touch the objects deleted
    // here.
    if (m_exclusiveAccess != nullptr) {
        ExclusiveAccessGuard guard(*m_exclusiveAccess);
        reset();
    } else {
        reset();
    }
    if (QorvObject::GetComStatusInit()) {
        QorvObject::TerminateComObject(kComPlace);
    }
    QorvObject::SetComStatusInit(false);
    // A context left current on an ending thread is lost to every other thread.
    {
        platform::X11ErrorTrap trap;
        m_glContext->Release();
    }
    Log(__FILE__, __LINE__)(kLevelInfo, "The drawing thread is ended.");
    return true;
} catch (...) {
    return Caught(__func__, false);
}

void QorvPlayer::TakeRenderingContext(int level) {
    // A context cannot be made current on a window that is gone.
    if (m_windowLost) {
        return;
    }
    if (m_glContext->IsRecorded() && !m_glContext->IsCurrentHere() && !m_glContext->Take()) {
        Log(__FILE__, __LINE__)(level, "QorvPlayer: the rendering context cannot be taken here.");
    }
}

void QorvPlayer::Draw() try {
    // The frame runs on the host's thread, often its window loop: the data files it downloads
    // share a bound, and so do all the frames of a play, so that closing the host's window never
    // waits long for a server however many lines name slow files.
    const DownloadBudget downloads(kFrameDownloadBudgetMs, &m_downloadWaitMs);
    if (m_frameRate != nullptr) {
        m_frameRate->SetFrameRate();
    }
    // A frame on a window that is gone would make the renderer size its buffers from a
    // failed geometry query (seconds of clearing gigabytes): it is not begun.
    if (!CanVideoEngineBeUsed() || CheckWindowLost(false)) {
        return;
    }
    // The frame's X requests: their errors (an answer may come a frame later) stay here.
    platform::X11ErrorTrap trap;
    // Nothing a frame throws reaches the host: the frame is lost, the next one runs.
    CaughtCall("Draw", [this] { DrawFrame(); });
    if (trap.Count() != 0) {
        NoteFrameXErrors(trap.Describe().c_str());
    }
    if (m_captureFailedAfterFrame.exchange(false)) {
        EndFailedCapture();
    }
    if (m_stopAfterFrame.exchange(false)) {
        stop();
    }
} catch (...) {
    Caught(__func__);
}

bool QorvPlayer::CheckWindowLost(bool ask) {
    if (m_windowLost) {
        return true;
    }
    if (m_childWindow == 0 || (!m_x11->DestroyNoticed() && (!ask || m_x11->WindowExists()))) {
        return false;
    }
    m_windowLost = true;
    Log(__FILE__, __LINE__)(kLevelWarning,
                            "QorvPlayer: the host's window was destroyed before the player; the "
                            "player draws no more and waits to be deleted.");
    return true;
}

void QorvPlayer::NoteFrameXErrors(const char *description) {
    if (CheckWindowLost()) {
        return;
    }
    if (!m_frameXErrorLogged) {
        m_frameXErrorLogged = true;
        Log(__FILE__, __LINE__)(kLevelWarning, "QorvPlayer: drawing a frame: %s", description);
    }
}

void QorvPlayer::DrawFrame() {
    TakeRenderingContext();
    ExclusiveAccessGuard guard(*m_exclusiveAccess, E_ACQUIRE_TRY);
    if (!guard.IsAcquired()) {
        // A script load holds the engine: only keep the device alive.
        drawgraphics(false);
        return;
    }
    // The guard releases the mutex also when an object throws: Draw tells the exception, and
    // the next frame and loads still get the engine.
    ReservedProcessingExecution();
    // A seek runs while paused too: the play moves to the target and waits there.
    if (!m_pause || m_seeking) {
        sequencer();
        m_automation->ExecuteAuto();
        animation();
    }
    if (m_skipNow) {
        ObjectDrawAll();
    } else {
        drawgraphics(true);
    }
    if (m_capturing && CaptureWriteFailed()) {
        m_captureFailedAfterFrame = true;
    }
}

bool QorvPlayer::CanVideoEngineBeUsed() const {
    return m_device != nullptr && m_videoDriver != nullptr && m_sceneManager != nullptr;
}

void QorvPlayer::drawgraphics(bool render) {
    // The script's step may have taken a while: the window is looked at again just before
    // the renderer asks for its size.
    if (!m_device->run() || !render || CheckWindowLost(false)) {
        return;
    }
    bool gone = false;
    {
        // OpenGL asks for the window's size at the frame's first clear, on the renderer's own
        // connection; a window gone an instant before answers with an error and the size read
        // is garbage (seconds of clearing gigabytes). From the look at the window to the clear
        // the server runs no other client's request, so the window cannot go in between.
        void *renderer =
            m_childWindow != 0 && m_videoDriver->getDriverType() == irr::video::EDT_OPENGL
                ? m_videoDriver->getExposedVideoData().OpenGLLinux.X11Display
                : nullptr;
        platform::X11ServerHold hold(renderer);
        gone = !hold.WindowExists(m_childWindow);
        if (!gone) {
            m_videoDriver->beginScene(
                true, true,
                irr::video::SColor(255, m_backgroundRed, m_backgroundGreen, m_backgroundBlue),
                irr::video::SExposedVideoData());
        }
    }
    // Told on the engine's own connection, once the server is let go.
    if (gone) {
        CheckWindowLost();
        return;
    }
    QorvObject::SetVrate(m_stepRequest ? -1
                                       : static_cast<std::int32_t>(m_frameRate->GetFrameRate()));
    DrawUsbCameraCapture();
    ObjectDrawAll();
    MovieDrawAll();
    DrawingDrawAll();
    DrawCoverScreen();
    DrawWatermark();
    DrawFPS();
    // The frame is read before the swap.
    if (m_frameWriter != nullptr) {
        m_frameWriter->FrameDrawn();
    }
    m_videoDriver->endScene();
}

void QorvPlayer::ObjectDrawAll() {
    try {
        m_sceneManager->drawAll();
    } catch (...) {
        // The scene manager empties the lists of nodes it renders only at the end of a pass:
        // one cut short (no memory) would keep them into the next frame, by when a line may
        // have deleted their nodes. Another pass at once, while they all live, empties them.
        try {
            m_sceneManager->drawAll();
        } catch (...) {
        }
        throw;
    }
}

std::int32_t QorvPlayer::getMouseButton() const noexcept {
    return m_eventReceiver->GetMouseButton();
}

std::int32_t QorvPlayer::getMousePostionX() const noexcept {
    return m_eventReceiver->GetMousePositionX();
}

std::int32_t QorvPlayer::getMousePostionY() const noexcept {
    return m_eventReceiver->GetMousePositionY();
}

FLOAT32 QorvPlayer::getMouseWheel() const noexcept {
    return m_eventReceiver->GetMouseWheel();
}

std::int32_t QorvPlayer::getKeyHit() const noexcept {
    return m_eventReceiver->GetKeyHit();
}

// The factories let out only the engine exception (a configuration that cannot be read), which
// hosts are told to catch; anything else is told and gives no player.
QorvPlayer *createQorvplayerEx(std::uintptr_t hostWindow, void *moduleInstance, int width,
                               int height, bool fullScreen) try {
    if (!ClaimTheProcess()) {
        LogSecondPlayerRefused();
        return nullptr;
    }
    FactoryClaim claim;
    return new QorvPlayer(hostWindow, moduleInstance, width, height, fullScreen);
} catch (const QorvException &) {
    throw;
} catch (...) {
    return Caught(__func__, nullptr);
}

QorvPlayer *createQorvplayer(int width, int height, bool fullScreen) try {
    if (!ClaimTheProcess()) {
        LogSecondPlayerRefused();
        return nullptr;
    }
    FactoryClaim claim;
    return new QorvPlayer(width, height, fullScreen);
} catch (const QorvException &) {
    throw;
} catch (...) {
    return Caught(__func__, nullptr);
}

void deleteQorvplayer(QorvPlayer *player) noexcept {
    delete player;
}

} // namespace qorv
