// The reader of the mesh form (what the mesh loader helper hands back) on one input. Besides
// crashes it stops when a mesh it built has an index that names no vertex; a skinned one is
// animated and skinned once, which walks every joint, key and weight; a keyframed one is asked
// for frames in and far outside its loops, with its MD2 loops or MD3 tags.
#include <algorithm>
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
    // Keyframed meshes count far below 2^30 frames; a skinned one may count any number.
    const irr::s32 count =
        static_cast<irr::s32>(std::min<irr::u32>(mesh->getFrameCount(), 1u << 30));
    const irr::s32 frames[] = {0,         1,  count / 2,  count - 1, count,
                               count + 7, -1, -(1 << 30), 1 << 30};
    // Irrlicht's own static mesh trusts the frame number; the keyframed ones (more than one
    // frame, or MD2 and MD3) take any.
    const bool keyframed = mesh->getMeshType() != irr::scene::EAMT_SKINNED &&
                           (count > 1 || mesh->getMeshType() == irr::scene::EAMT_MD2 ||
                            mesh->getMeshType() == irr::scene::EAMT_MD3);
    if (keyframed) {
        for (irr::s32 frame : frames) {
            CheckIndices(mesh->getMesh(frame, 500, -1, -1));
            CheckIndices(mesh->getMesh(frame, 255, 0, count / 2));
            CheckIndices(mesh->getMesh(frame, 0, 1 << 30, -(1 << 30)));
        }
    }
    if (mesh->getMeshType() == irr::scene::EAMT_MD2) {
        auto *md2 = static_cast<irr::scene::IAnimatedMeshMD2 *>(mesh);
        irr::s32 begin = 0, end = 0, fps = 0;
        // Every loop and the count past them; no value outside the enumeration (that would be
        // undefined before the call).
        for (int type = 0; type <= irr::scene::EMAT_COUNT; ++type)
            md2->getFrameLoop(static_cast<irr::scene::EMD2_ANIMATION_TYPE>(type), begin, end, fps);
        for (irr::s32 i = -1; i <= md2->getAnimationCount(); ++i)
            if (const char *name = md2->getAnimationName(i))
                md2->getFrameLoop(name, begin, end, fps);
    }
    if (mesh->getMeshType() == irr::scene::EAMT_MD3) {
        auto *md3 = static_cast<irr::scene::IAnimatedMeshMD3 *>(mesh);
        md3->setInterpolationShift(3, 1);
        for (irr::s32 frame : frames) {
            irr::scene::SMD3QuaternionTagList *tags = md3->getTagList(frame, 0, 2, count);
            if (tags != nullptr && md3->getOriginalMesh() != nullptr &&
                tags->size() != static_cast<irr::u32>(md3->getOriginalMesh()->MD3Header.numTags))
                qorvfuzz::Fail("a tag list of another size than the tags");
            CheckIndices(md3->getMesh(frame, 0, -1, -1));
        }
    }
    if (mesh->getMeshType() == irr::scene::EAMT_SKINNED) {
        auto *skinned = static_cast<irr::scene::ISkinnedMesh *>(mesh);
        skinned->animateMesh(0.5f, 1.0f);
        skinned->skinMesh();
        CheckIndices(skinned);
    }
    mesh->drop();
    return 0;
}
