#pragma once
// A player in the test process on the program's display, stepped on its own clock, with test-only
// markers in its scene and shots of its frames.
#include <irrlicht.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "Image.h"
#include "ExecutionFolder.h"
#include "TempDir.h"

namespace qorv {
class Camera;
class QorvPlayer;
class QorvPlayerTestAccess;
} // namespace qorv

namespace scenetest {

//! What the execution folder holds besides the configuration, before the player starts.
struct LiveSceneSetup {
    std::map<std::string, std::string> files; //!< file name -> content (e.g. "default.jpg")
    std::string configItems;                  //!< more VynConfig.xml items and groups
    //! The engine's watermark shows only where a test asks for it: scene tests measure the
    //! scene, and the mark in the corner would count as part of it.
    bool watermark = false;
};

class LiveScene {
public:
    //! "opengl", "burning" or "null"; the window's size in pixels. The first frame is drawn, so
    //! the default objects ("Acam") exist. One player a process: delete it before the next.
    explicit LiveScene(const std::string &driver = "opengl", int width = 640, int height = 480);
    LiveScene(const std::string &driver, int width, int height, const LiveSceneSetup &setup);
    ~LiveScene();
    LiveScene(const LiveScene &) = delete;
    LiveScene &operator=(const LiveScene &) = delete;

    //! True when the player has a working device.
    bool ok() const;
    qorv::QorvPlayer &Player() { return *player_; }
    qorv::QorvPlayerTestAccess &Access() { return *access_; }
    //! The default camera (null before the first frame).
    qorv::Camera *Acam();

    //! n frames: the clock moves 50/3 ms a frame (16, 17, 17) and Draw runs. A line held while
    //! workers read its files is waited for first (QorvPlayerTestAccess::WaitOutHeldReads):
    //! those draws are not counted. A line still held after the read limit fails the test, and
    //! no later step draws (the scene stands where the reads hung).
    void Step(int frames = 1);
    //! How long a line may be held for its reads before the test fails (60 s).
    void SetReadLimit(std::chrono::nanoseconds limit) { readLimit_ = limit; }
    //! The frame last presented, also kept as <name>.png in the test's shot folder.
    Image Shot(const std::string &name = "shot");
    //! An unlit cube of edge `size` at a script position (x mirrored into the engine).
    irr::scene::ISceneNode *AddMarker(float x, float y, float z, float size,
                                      irr::video::SColor colour);

private:
    qorvtest::TempDir folder_;
    std::string driver_;
    std::string startFolder_;
    std::unique_ptr<qorvtest::ExecutionFolder> executionFolder_;
    qorv::QorvPlayer *player_ = nullptr;
    std::unique_ptr<qorv::QorvPlayerTestAccess> access_;
    unsigned long long frames_ = 0;
    int shots_ = 0;
    std::chrono::nanoseconds readLimit_ = std::chrono::seconds(60);
    bool readsHung_ = false;
};

} // namespace scenetest
