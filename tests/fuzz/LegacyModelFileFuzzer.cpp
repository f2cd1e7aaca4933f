// The reader of character files of versions 1.0 to 1.2 with their model files, on one input:
// the bytes up to the first NUL are the character file, the rest the model file "input.bmo".
// Read from plain files and from a ZIP archive (the lines of memory), each loaded model is
// also cast on a character. A small OBJ beside them lets mesh lines load a real mesh. Besides
// crashes it stops when a result and the model's state disagree, a release leaves meshes
// behind, a character leaves nodes in the scene, or a number read, a character's position or
// a node's transform is not finite.
#include <cstddef>
#include <cstdint>
#include <string>

#include <irrlicht.h>

#include "FuzzDevice.h"
#include "FuzzEngineLog.h"
#include "FuzzFinite.h"
#include "FuzzSupport.h"
#include "FuzzZip.h"
#include "character/Character.h"
#include "character/Model.h"

namespace {

const char kBox[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

void Check(const qorv::QorvObjectArgument &argument, const std::string &path) {
    irr::scene::ISceneManager *scene = argument.device->getSceneManager();
    irr::scene::IMeshCache *cache = scene->getMeshCache();
    const irr::u32 meshes = cache->getMeshCount();
    const irr::u32 nodes = scene->getRootSceneNode()->getChildren().getSize();
    {
        qorv::Model model(argument);
        const int result = model.Open(path.c_str());
        const int kind = model.GetKind();
        if (result != 0 && result != -1)
            qorvfuzz::Fail("Open gave neither 0 nor -1");
        if (result == -1 && kind != -1)
            qorvfuzz::Fail("a failed Open left a kind");
        if (result == 0 && kind != 1 && kind != 4)
            qorvfuzz::Fail("an older model of another kind");
        if (model.description.version < 0 || model.description.version > 3)
            qorvfuzz::Fail("an unknown version");
        for (const auto &entry : model.description.parameters)
            qorvfuzz::CheckFinite(entry.second, "a parameter that is not finite", entry.first);
        for (const auto &entry : model.description.translates)
            qorvfuzz::CheckJoint(entry.second, "a translation that is not finite", entry.first);
        for (const auto &part : model.description.meshFiles) {
            if (model.description.meshFileLists.count(part.first))
                qorvfuzz::Fail("a part both single and grouped", part.first);
        }
        if (result == 0) {
            qorv::Character character(argument);
            character.casting(&model);
            character.Animation();
            character.Position(1, 2, 3, 0, 45, 0, 2, qorv::E_CHARACTER_LOCATE_POSTURE_SITTING);
            character.Animation();
            float x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0, scale = 0;
            character.getPosition(x, y, z, rx, ry, rz, scale);
            const char *names[] = {"x", "y", "z", "rx", "ry", "rz", "scale"};
            const float values[] = {x, y, z, rx, ry, rz, scale};
            for (int i = 0; i < 7; ++i)
                qorvfuzz::CheckFinite(values[i], "a character position that is not finite",
                                      names[i]);
            scene->getRootSceneNode()->updateAbsolutePosition();
            for (irr::scene::ISceneNode *node : scene->getRootSceneNode()->getChildren()) {
                node->updateAbsolutePosition();
                qorvfuzz::CheckNodes(node);
            }
        }
        if (scene->getRootSceneNode()->getChildren().getSize() != nodes)
            qorvfuzz::Fail("a character left nodes in the scene");
    }
    if (cache->getMeshCount() > meshes)
        qorvfuzz::Fail("meshes left in the engine's cache");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qorvfuzz::StartEngineLog();
    const std::uint8_t *box = reinterpret_cast<const std::uint8_t *>(kBox);
    qorvfuzz::WriteFile(qorvfuzz::PrivateFolder() + "box.obj", box, sizeof kBox - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    irr::IrrlichtDevice *device = qorvfuzz::NullDevice();
    qorv::QorvObjectArgument argument;
    argument.device = device;

    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string character = input.substr(0, nul);
    const std::string model = nul == std::string::npos ? std::string() : input.substr(nul + 1);

    const std::string folder = qorvfuzz::PrivateFolder();
    qorvfuzz::WriteFile(folder + "input.bm",
                        reinterpret_cast<const std::uint8_t *>(character.data()), character.size());
    qorvfuzz::WriteFile(folder + "input.bmo", reinterpret_cast<const std::uint8_t *>(model.data()),
                        model.size());
    Check(argument, folder + "input.bm");

    const std::string names[] = {"chara/input.bm", "chara/input.bmo", "chara/box.obj"};
    const std::string datas[] = {character, model, kBox};
    const std::string zip = qorvfuzz::StoredZip(names, datas, 3);
    const std::string archived = folder + "input.zip";
    qorvfuzz::WriteFile(archived, reinterpret_cast<const std::uint8_t *>(zip.data()), zip.size());
    Check(argument, archived);
    qorvfuzz::KeepEngineLogSmall();
    return 0;
}
