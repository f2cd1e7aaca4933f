// The reader of version 3.0 character files on one input, twice: as a plain ".bm" file (the
// stream's lines) and as the ".bm" member of a ZIP archive (the lines of memory). A small OBJ
// beside it lets "model_" lines load and move a real mesh. Besides crashes it stops when a
// result and the model's state disagree, a release leaves meshes behind, or a number read (or
// a mesh moved by one) is not finite.
#include <cstddef>
#include <cstdint>
#include <string>

#include <irrlicht.h>
#include "FuzzDevice.h"
#include "FuzzEngineLog.h"
#include "FuzzFinite.h"
#include "FuzzSupport.h"
#include "FuzzZip.h"
#include "character/Model.h"

namespace {

// A unit square in the z = 0 plane: four corners and one quad over them. OBJ indices count from 1,
// so the face names vertices 1 to 4.
const char kBox[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

void CheckBox(const irr::core::aabbox3df &box, const std::string &part) {
    for (const irr::core::vector3df &corner : {box.MinEdge, box.MaxEdge})
        for (float c : {corner.X, corner.Y, corner.Z})
            qorvfuzz::CheckFinite(c, "a moved mesh that is not finite", part);
}

// Expects a model on which Open has just been called and leaves it released, so everything read
// from the description or the meshes must come before the Release below. The checks without a test
// of result also hold for a failed Open, whose partly filled description must still be consistent.
void Check(qorv::Model &model, int result, irr::scene::IMeshCache *cache, irr::u32 before) {
    const int kind = model.GetKind();
    if (result != 0 && result != -1)
        qorvfuzz::Fail("Open gave neither 0 nor -1");
    if (result == -1 && kind != -1)
        qorvfuzz::Fail("a failed Open left a kind");
    if (result == 0 && kind != 0 && kind != 1 && kind != 2 && kind != 4)
        qorvfuzz::Fail("an unknown kind");
    const qorv::ModelDescription &d = model.description;
    for (const auto &part : d.meshFiles) {
        if (d.meshFileLists.count(part.first))
            qorvfuzz::Fail("a part both single and grouped", part.first);
        // Only the key is required here: the entry may hold a null mesh, which the bounding box
        // loop further down passes over.
        if (result == 0 && !model.meshes.count(part.first))
            qorvfuzz::Fail("a part without its mesh entry", part.first);
    }
    for (const auto &group : d.meshFileLists) {
        if (group.second.size() < 2)
            qorvfuzz::Fail("a group of fewer than two files", group.first);
        // A group missing from meshGroups makes at() throw, and nothing here catches it, so that
        // stops the run too.
        if (result == 0 && model.meshGroups.at(group.first).size() != group.second.size())
            qorvfuzz::Fail("a group whose meshes do not match its files", group.first);
    }
    for (const auto &entry : d.parameters)
        qorvfuzz::CheckFinite(entry.second, "a parameter that is not finite", entry.first);
    for (const auto &entry : d.pivots)
        qorvfuzz::CheckJoint(entry.second, "a pivot that is not finite", entry.first);
    for (const auto &entry : d.translates)
        qorvfuzz::CheckJoint(entry.second, "a translation that is not finite", entry.first);
    if (result == 0)
        for (const auto &entry : model.meshes)
            if (entry.second != nullptr)
                CheckBox(entry.second->getBoundingBox(), entry.first);
    for (const auto &row : d.expressions) {
        if (row.second.size() != 6)
            qorvfuzz::Fail("an expression row without its six values", row.first);
    }
    // Called by hand rather than left to the destructor, so that the emptied maps and the kind of
    // -1 can still be looked at.
    model.Release();
    if (!model.meshes.empty() || !model.meshGroups.empty() || model.GetKind() != -1)
        qorvfuzz::Fail("Release kept meshes");
    // Only growth counts as a leak; a cache smaller than at the start passes.
    if (cache->getMeshCount() > before)
        qorvfuzz::Fail("meshes left in the engine's cache");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qorvfuzz::StartEngineLog();
    const std::uint8_t *box = reinterpret_cast<const std::uint8_t *>(kBox);
    // The array's size counts the closing NUL, which is no part of an OBJ: 43 - 1 = 42 bytes are
    // written.
    qorvfuzz::WriteFile(qorvfuzz::PrivateFolder() + "box.obj", box, sizeof kBox - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    irr::IrrlichtDevice *device = qorvfuzz::NullDevice();
    irr::scene::IMeshCache *cache = device->getSceneManager()->getMeshCache();
    // Taken before either Open, so both passes are measured against the same count.
    const irr::u32 before = cache->getMeshCount();
    qorv::QorvObjectArgument argument;
    argument.device = device;

    const std::string plain = qorvfuzz::PrivateFolder() + "input.bm";
    qorvfuzz::WriteFile(plain, data, size);
    {
        qorv::Model model(argument);
        // Check takes the model by reference and Open runs before its body, so it sees the state
        // that Open left.
        Check(model, model.Open(plain.c_str()), cache, before);
    }

    const std::string names[] = {"chara/input.bm", "chara/box.obj"};
    // The explicit size keeps NUL bytes of the input, while kBox ends at its own NUL, giving the
    // same 42 bytes as the plain file.
    const std::string datas[] = {std::string(reinterpret_cast<const char *>(data), size), kBox};
    // The arrays are passed as pointers, so the count must be kept equal to their length by hand.
    const std::string zip = qorvfuzz::StoredZip(names, datas, 2);
    const std::string archived = qorvfuzz::PrivateFolder() + "input.zip";
    qorvfuzz::WriteFile(archived, reinterpret_cast<const std::uint8_t *>(zip.data()), zip.size());
    {
        qorv::Model model(argument);
        Check(model, model.Open(archived.c_str()), cache, before);
    }
    qorvfuzz::KeepEngineLogSmall();
    return 0;
}
