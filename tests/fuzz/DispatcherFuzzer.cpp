// A script on one input, played by the player on the NULL driver: the bytes as a script file
// (header and encoding as a file gives them), loaded the way a host loads it, then a few dozen
// frames on a stepped clock so that waits end and every line reaches the dispatcher, then
// stopped. A small OBJ and a picture beside the script let file commands load real content.
// Characters get a voice that speaks nothing, and the sound device plays into memory. Besides
// crashes it stops when the play goes on after a stop, or when a node of the scene (characters'
// joints, cameras, lights, props, sets) has a transform that is not finite.
#include <cstddef>
#include <cstdint>
#include <string>

#include <irrlicht.h>

#include "FuzzFinite.h"
#include "FuzzPlayer.h"
#include "FuzzSupport.h"
#include "QorvPlayer.h"
#include "foundation/TextEncoding.h"

namespace qorv {

// The scene of the player, as the player's tests reach it.
class QorvPlayerTestAccess {
public:
    static irr::scene::ISceneManager *Scene(QorvPlayer &player) { return player.m_sceneManager; }
};

} // namespace qorv

namespace {

const int kFrames = 40;
const std::uint64_t kMsPerFrame = 100;

std::uint64_t g_now = 1000000;

std::uint64_t SteppedClock() {
    return g_now;
}

qorv::QorvPlayer *g_player = nullptr;
std::string g_script;

const char kBox[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
// A 2x2 24-bit BMP.
const unsigned char kPicture[] = {
    'B', 'M', 70, 0,  0, 0, 0, 0, 0,   0,  54, 0, 0,   0, 40, 0, 0, 0, 2, 0,   0,   0,   2,   0, 0,
    0,   1,   0,  24, 0, 0, 0, 0, 0,   16, 0,  0, 0,   0, 0,  0, 0, 0, 0, 0,   0,   0,   0,   0, 0,
    0,   0,   0,  0,  0, 0, 0, 0, 255, 0,  0,  0, 255, 0, 0,  0, 0, 0, 0, 255, 255, 255, 255, 0, 0};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The files scripts name live in the player's folder.
    std::string folder;
    g_player = qorvfuzz::StartFuzzPlayer(&SteppedClock, folder);
    qorvfuzz::WriteText(folder + "/box.obj", kBox);
    qorvfuzz::WriteFile(folder + "/picture.bmp", kPicture, sizeof kPicture);
    g_script = folder + "/input.qorv3";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // A URL would be fetched from the network: a fuzz run stays on this machine.
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (bytes.find("://") != std::string::npos)
        return -1;
    qorvfuzz::WriteFile(g_script, data, size);
    std::wstring path;
    qorv::ConvertMultiByteToWide(g_script, path, qorv::CODE_KIND_UTF8);
    if (!g_player->playScriptFile(path.c_str(), nullptr, false))
        return 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        g_now += kMsPerFrame;
        g_player->Draw();
    }
    if (irr::scene::ISceneManager *scene = qorv::QorvPlayerTestAccess::Scene(*g_player)) {
        irr::scene::ISceneNode *root = scene->getRootSceneNode();
        for (irr::scene::ISceneNode *node : root->getChildren())
            qorvfuzz::CheckNodes(node);
        if (irr::scene::ICameraSceneNode *camera = scene->getActiveCamera()) {
            const irr::core::vector3df target = camera->getTarget();
            for (float c : {target.X, target.Y, target.Z})
                qorvfuzz::CheckFinite(c, "a camera target that is not finite");
        }
    }
    g_player->stop();
    g_player->Draw();
    if (g_player->getStatusPlay())
        qorvfuzz::Fail("the play goes on after a stop");
    return 0;
}
