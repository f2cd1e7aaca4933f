// The reader of the mesh form (what the mesh loader helper hands back) on one input. Besides
// crashes it stops when a mesh it built has an index that names no vertex; a skinned one is
// animated and skinned once, which walks every joint, key and weight.
#include <cstddef>
#include <cstdint>

#include <irrlicht.h>

#include "FuzzDevice.h"
#include "FuzzSupport.h"
#include "scene/MeshForm.h"

namespace {

void CheckIndices(irr::scene::IMesh *mesh) {
    for (irr::u32 b = 0; mesh != nullptr && b < mesh->getMeshBufferCount(); ++b) {
        const irr::scene::IMeshBuffer *buffer = mesh->getMeshBuffer(b);
        const irr::u32 vertices = buffer->getVertexCount();
        for (irr::u32 i = 0; i < buffer->getIndexCount(); ++i) {
            const irr::u32 index = buffer->getIndexType() == irr::video::EIT_32BIT
                                       ? reinterpret_cast<const irr::u32 *>(buffer->getIndices())[i]
                                       : buffer->getIndices()[i];
            if (index >= vertices)
                qorvfuzz::Fail("an index past the vertices");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    irr::scene::ISceneManager *scene = qorvfuzz::NullDevice()->getSceneManager();
    int textures = 0;
    irr::scene::IAnimatedMesh *mesh = qorv::ReadMeshForm(
        data, size, scene,
        [&textures](const irr::io::path &) -> irr::video::ITexture * {
            ++textures;
            return nullptr;
        },
        nullptr);
    if (mesh == nullptr)
        return 0;
    CheckIndices(mesh->getMesh(0));
    if (mesh->getMeshType() == irr::scene::EAMT_SKINNED) {
        auto *skinned = static_cast<irr::scene::ISkinnedMesh *>(mesh);
        skinned->animateMesh(0.5f, 1.0f);
        skinned->skinMesh();
        CheckIndices(skinned);
    }
    mesh->drop();
    return 0;
}
