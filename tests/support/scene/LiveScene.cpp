/*
 * Runs a real player inside the test and makes its time repeatable. The constructor writes a
 * configuration into a temporary folder, makes that the current folder, installs a fake clock and
 * then creates the player, which needs all of these in place. Step moves the fake clock and the
 * engine's timer together and draws; Shot reads the presented frame into an Image. The clock
 * function, the current folder and the resource switch belong to the whole process, so the
 * destructor or the constructor itself puts them back.
 */
#include "LiveScene.h"

#include "platform/ModuleResource.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "FrameGrab.h"
#include "ShotFolder.h"
#include "platform/Clock.h"
#include "scene/Camera.h"

namespace scenetest {

namespace {

constexpr std::uint64_t kClockStart = 1000000;

// The clock hook is a plain function without an object to read from, so the time lives here rather
// than in LiveScene. It is atomic, so a reader on another thread can run beside Step's store.
std::atomic<std::uint64_t> &ClockValue() {
    static std::atomic<std::uint64_t> value{kClockStart};
    return value;
}

std::uint64_t SceneClock() {
    return ClockValue().load();
}

int DriverNumber(const std::string &driver) {
    if (driver == "opengl") {
        return 5;
    }
    if (driver == "burning") {
        return 2;
    }
    // Any other name ends here too, so a misspelt driver acts like "null".
    return 0;
}

// Mesa's driver is unloaded when the device closes; the leak checker then cannot name its frames
// and no suppression can match them. Pinned, its leaks keep their library's name.
int PinMesa(dl_phdr_info *info, std::size_t, void *) {
    const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    if (name.find("/dri/") != std::string::npos || name.find("libGLX_mesa") != std::string::npos ||
        name.find("libgallium") != std::string::npos ||
        name.find("libglapi") != std::string::npos) {
        // RTLD_NOLOAD makes this touch only libraries that are already loaded, and RTLD_NODELETE
        // then keeps them mapped until the process ends.
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    // A nonzero value would end the walk over the loaded libraries at this one.
    return 0;
}

} // namespace

LiveScene::LiveScene(const std::string &driver, int width, int height)
    : LiveScene(driver, width, height, LiveSceneSetup()) {}

LiveScene::LiveScene(const std::string &driver, int width, int height,
                     const LiveSceneSetup &setup)
    : driver_(driver) {
    for (const auto &file : setup.files) {
        folder_.write(file.first, file.second);
    }
    folder_.write("VynConfig.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>\n"
                  "  <Item name=\"DriverType\" type=\"int\">" +
                      std::to_string(DriverNumber(driver)) +
                      "</Item>\n"
                      "  <Item name=\"VSync\" type=\"bool\">false</Item>\n"
                      "  <Group name=\"Log\">\n    <Item name=\"LogLevel\" type=\"int\">0</Item>\n"
                      "  </Group>\n" + setup.configItems + "</VynCoreConfig>\n");
    // The player reads VynConfig.xml from the execution folder; the current folder holds its log.
    executionFolder_ = std::make_unique<qorvtest::ExecutionFolder>(folder_.path());
    char current[4096] = {};
    if (getcwd(current, sizeof current) != nullptr) {
        startFolder_ = current;
    }
    if (chdir(folder_.path().c_str()) != 0) {
        // player_ is still null here, so ok() is false and the destructor skips the player's
        // shutdown.
        return;
    }
    // An earlier scene may have moved the clock on. It is reset and installed before the player
    // exists, so the player's first reading already comes from it.
    ClockValue().store(kClockStart);
    qorv::platform::Clock::SetClockFunction(&SceneClock);
    qorv::platform::HideModuleResources(!setup.watermark);
    player_ = qorv::createQorvplayer(width, height, false);
    // Undone before the null check, so a failed creation does not leave the resources hidden for
    // the next scene.
    qorv::platform::HideModuleResources(false);
    if (player_ == nullptr) {
        return;
    }
    access_ = std::make_unique<qorv::QorvPlayerTestAccess>(*player_);
    if (!ok()) {
        return;
    }
    player_->DrawThreadStart();
    // Runs after the device has been created, since PinMesa can hold only what is loaded by now.
    dl_iterate_phdr(&PinMesa, nullptr);
    irr::ITimer *timer = access_->Device()->getTimer();
    // A stopped timer does not advance by itself, so engine time moves just when Step sets it.
    timer->stop();
    timer->setTime(static_cast<irr::u32>(kClockStart));
    Step(1);
}

LiveScene::~LiveScene() {
    if (player_ != nullptr) {
        // DrawThreadStart ran only if the player was usable, so its counterpart has the same
        // condition.
        if (ok()) {
            player_->DrawThreadEnd();
        }
        // The access object was built on a reference to the player, so it goes first. The default
        // clock returns after the player is deleted.
        access_.reset();
        qorv::deleteQorvplayer(player_);
    }
    qorv::platform::Clock::RestoreDefaultClock();
    if (!startFolder_.empty() && chdir(startFolder_.c_str()) != 0) {
        startFolder_.clear();
    }
}

bool LiveScene::ok() const {
    return player_ != nullptr && access_ != nullptr && access_->CanVideoEngineBeUsed();
}

qorv::Camera *LiveScene::Acam() {
    return player_->getCameraByname("Acam");
}

void LiveScene::Step(int frames) {
    // readsHung_ is never cleared, so after one hung read later calls do nothing.
    for (int i = 0; i < frames && !readsHung_; ++i) {
        if (!access_->WaitOutHeldReads([this] { player_->Draw(); }, readLimit_)) {
            readsHung_ = true;
            return;
        }
        ++frames_;
        // Computed from the total frame count, so rounding does not pile up: frames 1, 2 and 3
        // stand at 16, 33 and 50 ms after the start.
        const std::uint64_t now = kClockStart + frames_ * 50 / 3;
        ClockValue().store(now);
        access_->Device()->getTimer()->setTime(static_cast<irr::u32>(now));
        player_->Draw();
    }
}

Image LiveScene::Shot(const std::string &name) {
    irr::video::IVideoDriver *driver = access_->VideoDriver();
    irr::video::IImage *image = GrabFrame(driver);
    if (image == nullptr) {
        return Image();
    }
    // The counter keeps repeated names apart: two calls of Shot() under OpenGL give
    // opengl-shot-1.png and opengl-shot-2.png.
    const std::string path =
        ShotFolder() + "/" + driver_ + "-" + name + "-" + std::to_string(++shots_) + ".png";
    driver->writeImageToFile(image, path.c_str());
    const irr::core::dimension2du size = image->getDimension();
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<std::size_t>(size.Width) * size.Height);
    for (irr::u32 y = 0; y < size.Height; ++y) {
        for (irr::u32 x = 0; x < size.Width; ++x) {
            const irr::video::SColor c = image->getPixel(x, y);
            pixels.push_back({static_cast<int>(c.getRed()), static_cast<int>(c.getGreen()),
                              static_cast<int>(c.getBlue())});
        }
    }
    image->drop();
    return Image(static_cast<int>(size.Width), static_cast<int>(size.Height), std::move(pixels));
}

irr::scene::ISceneNode *LiveScene::AddMarker(float x, float y, float z, float size,
                                             irr::video::SColor colour) {
    irr::scene::ISceneManager *scene = access_->Device()->getSceneManager();
    irr::scene::IMeshSceneNode *cube =
        scene->addCubeSceneNode(size, nullptr, -1, irr::core::vector3df(-x, y, z));
    if (cube == nullptr) {
        return nullptr;
    }
    // With lighting switched off below, these vertex colours are drawn as given, so a test can
    // search a shot for `colour`.
    scene->getMeshManipulator()->setVertexColors(cube->getMesh(), colour);
    cube->setMaterialFlag(irr::video::EMF_LIGHTING, false);
    return cube;
}

} // namespace scenetest
