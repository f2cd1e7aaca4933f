#pragma once
// The tests' view into a player's private members. Not product API.
#include <irrlicht.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "QorvPlayer.h"
#include "capture/CToWMV.h"
#include "foundation/ExclusiveAccess.h"
#include "script/Doit.h"
#include "tests/support/WaitFor.h"

namespace qorv {

class QorvPlayerTestAccess {
public:
    explicit QorvPlayerTestAccess(QorvPlayer &player) : player_(player) {}

    //! A player by the constructor without arguments, which no factory uses; only while no
    //! other player lives.
    static QorvPlayer *NewDefault() { return new QorvPlayer(); }

    irr::IrrlichtDevice *Device() const { return player_.m_device; }
    irr::video::IVideoDriver *VideoDriver() const { return player_.m_videoDriver; }
    std::uintptr_t ChildWindow() const { return player_.m_childWindow; }
    bool CanVideoEngineBeUsed() const { return player_.CanVideoEngineBeUsed(); }
    void SetBackground(uINT32 red, uINT32 green, uINT32 blue) {
        player_.m_backgroundRed = red;
        player_.m_backgroundGreen = green;
        player_.m_backgroundBlue = blue;
    }
    const CToWMV &Capture() const { return *player_.m_capture; }
    // Capture.
    CToWMV &CaptureObject() { return *player_.m_capture; }
    FrameWriter *CaptureFrameWriter() const { return player_.m_frameWriter; }
    bool Capturing() const { return player_.m_capturing; }
    bool ShowSettingsDialog() const { return player_.m_showSettingsDialog; }
    //! The next capture asks for its settings again.
    void AskSettings() { player_.m_showSettingsDialog = true; }
    std::int32_t DialogChoice() const { return player_.m_dialogChoice; }
    const WSTRING *CustomOutputName() const { return player_.m_customOutputName.get(); }

    // The script engine: play state, the object registry and the dispatcher's helpers.
    const Doit *CurrentLine() const { return player_.m_currentLine; }
    //! A line is held while workers read the files it names.
    bool HoldsALineForReads() const { return player_.m_readsLine != nullptr; }
    //! While a line is held for its reads (for at most `limit`), `draw` draws the player again
    //! at the same time, a millisecond apart: a worker's read takes real time, which a stepped
    //! clock does not give, so a frame held for it is no frame of the play and is not counted,
    //! and what a test steps to does not depend on how busy the machine is. False when the
    //! line is still held at the limit, which is told as a give-up (qorvtest::WaitFor): a read
    //! that never ends fails the test.
    template <class Draw>
    bool WaitOutHeldReads(Draw draw,
                          std::chrono::nanoseconds limit = std::chrono::seconds(60)) const {
        return qorvtest::WaitFor(
            "a line held for the reads of its files to be let go", limit,
            [this] { return !HoldsALineForReads(); }, draw);
    }
    bool Idling() const { return player_.m_idling; }
    bool SkipNow() const { return player_.m_skipNow; }
    std::int32_t ProgressCounter() const { return player_.m_progressCounter; }
    std::int32_t SeekTarget() const { return player_.m_seekTarget; }
    std::int32_t SkipTarget() const { return player_.m_skipTarget; }
    std::int32_t CharacterRequest() const { return player_.m_characterRequest; }
    std::int32_t HoldCounter() const { return player_.m_holdCounter; }
    bool SkipscriptRegion() const { return player_.m_skipscriptRegion; }
    bool BeforePlayFromHere() const { return player_.m_beforePlayFromHere; }
    bool CaptureRequest() const { return player_.m_captureRequest; }
    bool ReturnPointSet() const { return player_.m_returnPoint != nullptr; }
    uINT32 BackgroundRed() const { return player_.m_backgroundRed; }
    uINT32 BackgroundGreen() const { return player_.m_backgroundGreen; }
    uINT32 BackgroundBlue() const { return player_.m_backgroundBlue; }
    ExclusiveAccess &EngineMutex() const { return *player_.m_exclusiveAccess; }
    DirectCommand *WaitTimer() const { return player_.m_directCommand; }
    Drawing *CaptionDrawing() const { return player_.m_captionDrawing; }
    std::vector<Drawing *> &Drawings() { return player_.m_drawings; }
    std::vector<Character *> &Characters() { return player_.m_characters; }
    std::vector<Camera *> &Cameras() { return player_.m_cameras; }
    std::vector<Prop *> &Props() { return player_.m_props; }
    std::vector<Parts *> &PartsList() { return player_.m_parts; }
    std::vector<Set *> &Sets() { return player_.m_sets; }
    std::vector<Light *> &Lights() { return player_.m_lights; }
    Set *CurrentSet() const { return player_.m_currentSet; }
    std::vector<Sound *> &Sounds() { return player_.m_sounds; }
    std::vector<Movie *> &Movies() { return player_.m_movies; }
    Character *AddCharacter() { return player_.addCharacter(); }
    Drawing *AddDrawing() { return player_.addDrawing(); }
    Camera *AddCamera() { return player_.addCamera(); }
    Light *AddLight() { return player_.addLight(); }
    Sound *AddSound() { return player_.addSound(); }
    Movie *AddMovie() { return player_.addMovie(); }
    Prop *AddProp(const CHAR8 *file) { return player_.addProp(file); }
    Set *AddSet(const CHAR8 *file) { return player_.addSet(file); }
    Model *AddModel(const CHAR8 *file) { return player_.addModel(file); }
    Parts *AddParts(const CHAR8 *file) { return player_.addParts(file); }
    MotionCapture *AddMocap(const CHAR8 *file) { return player_.addMocap(file); }
    Character *NarratorByName(const CHAR8 *name) {
        return player_.getCharacterBynameNarrator(name);
    }
    void Reset() { player_.reset(); }
    std::vector<Model *> &Models() { return player_.m_models; }
    std::vector<MotionCapture *> &MotionCaptures() { return player_.m_motionCaptures; }
    //! The scene reset of a new play (reset, then initialize), except that the first `models`
    //! models and `motions` motions stay loaded: what they hold was read from files and no line
    //! changes it, so many plays on one stage read them once. Only the objects' numbers, which
    //! nothing but a light's node reads, go on counting. In QorvPlayerTestAccess.cpp, which a
    //! test program that calls it compiles.
    void ResetKeepingFiles(std::size_t models, std::size_t motions);
    void Initialize() { player_.initialize(); }
    void Trigger(Doit *line) { player_.trigger(line); }
    void SetSkipNow(bool skipNow) { player_.m_skipNow = skipNow; }
    void SetThumbnailLine(uINT32 line) { player_.m_thumbnailLine = line; }
    uINT32 ThumbnailTime() const { return player_.m_thumbnailTime; }
    void DrawingDrawAll() { player_.DrawingDrawAll(); }
    static std::int32_t Lookfor(const Doit *line, const CHAR8 *key) {
        return QorvPlayer::Lookfor(line, key);
    }
    static uINT32 GetValueColorElement(FLOAT32 value) {
        return QorvPlayer::GetValueColorElement(value);
    }

    // FIL list and the objects handed out.
    bool FindFilFromPath(const WCS16 *folder) { return player_.findFilFromPath(folder); }
    FilProcess *FilProcessByName(const WCS16 *name) const {
        return player_.getFilProcessByname(name);
    }
    bool DeleteFilProcessByName(const WCS16 *name) { return player_.deleteFilProcessByname(name); }
    const std::vector<FilProcess *> &FilList() const { return player_.m_filList; }
    const WCS16 *ScriptFileInBomFile(const WCS16 *path) {
        return player_.getScriptFileInBomFile(path);
    }
    UnZip *ArchiveReader1() const { return player_.m_archiveReader1; }
    UnZip *ArchiveReader2() const { return player_.m_archiveReader2; }
    std::int32_t ArchiveToggle() const { return player_.m_archiveToggle; }
    void SetMainEncoding(E_TYPE_ENCODE encoding) { player_.m_mainEncoding = encoding; }

    // The automatic camera director.
    Automation *Director() const { return player_.m_automation; }

    // The overlays (null without a device).
    CoverScreen *CoverScreenObject() const { return player_.m_coverScreen; }
    WaterMark *WaterMarkObject() const { return player_.m_waterMark; }
    UsbCameraCapture *CameraOverlay() const { return player_.m_cameraOverlay; }

private:
    QorvPlayer &player_;
};

//! Holds a player's engine mutex on a helper thread from construction to destruction, as a
//! script load on another thread does.
class EngineMutexHolder {
public:
    explicit EngineMutexHolder(ExclusiveAccess &mutex) {
        thread_ = std::thread([this, &mutex] {
            ExclusiveAccessGuard guard(mutex);
            std::unique_lock<std::mutex> lock(m_);
            held_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return release_; });
        });
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return held_; });
    }
    ~EngineMutexHolder() {
        {
            std::lock_guard<std::mutex> lock(m_);
            release_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    EngineMutexHolder(const EngineMutexHolder &) = delete;
    EngineMutexHolder &operator=(const EngineMutexHolder &) = delete;

private:
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false;
    bool release_ = false;
};

} // namespace qorv
