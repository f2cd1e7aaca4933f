// Private copies of face meshes: the face update writes vertex positions every frame, so every
// node it writes shows a mesh of its own while the model's meshes stay shared and untouched.
#include <cstring>

#include "scene/IrrlichtHeaders.h"

#include "character/Character.h"

namespace qorv {

namespace {

// Copies vertices and 16-bit indices one by one into a new buffer. Vertex must be the type the
// source really stores, since its vertex pointer is untyped and the cast is unchecked; CopyBuffer
// picks the matching pair. The caller owns the returned reference.
template <class Buffer, class Vertex> Buffer *CopyBuffer16(const irr::scene::IMeshBuffer &source) {
    Buffer *copy = new Buffer;
    copy->Material = source.getMaterial();
    const Vertex *vertices = static_cast<const Vertex *>(source.getVertices());
    const irr::u32 vertexCount = source.getVertexCount();
    // Reserving the full count first keeps the pushes below from growing the array repeatedly.
    copy->Vertices.reallocate(vertexCount);
    for (irr::u32 i = 0; i < vertexCount; ++i)
        copy->Vertices.push_back(vertices[i]);
    const irr::u16 *indices = source.getIndices();
    const irr::u32 indexCount = source.getIndexCount();
    copy->Indices.reallocate(indexCount);
    for (irr::u32 i = 0; i < indexCount; ++i)
        copy->Indices.push_back(indices[i]);
    copy->BoundingBox = source.getBoundingBox();
    return copy;
}

// Bytes per vertex for a raw copy. Zero marks a vertex type that cannot be copied, and CopyBuffer
// rejects it before any copying starts.
std::size_t VertexSize(irr::video::E_VERTEX_TYPE type) {
    switch (type) {
    case irr::video::EVT_STANDARD:
        return sizeof(irr::video::S3DVertex);
    case irr::video::EVT_2TCOORDS:
        return sizeof(irr::video::S3DVertex2TCoords);
    case irr::video::EVT_TANGENTS:
        return sizeof(irr::video::S3DVertexTangents);
    }
    return 0;
}

// A buffer of 32-bit indices keeps its index type: reading its indices as 16-bit ones would
// take the wrong array.
irr::scene::IMeshBuffer *CopyBuffer32(const irr::scene::IMeshBuffer &source) {
    const irr::video::E_VERTEX_TYPE type = source.getVertexType();
    irr::scene::CDynamicMeshBuffer *copy =
        new irr::scene::CDynamicMeshBuffer(type, irr::video::EIT_32BIT);
    copy->getMaterial() = source.getMaterial();
    const irr::u32 vertexCount = source.getVertexCount();
    // The array must have its final length before the raw copy, which writes straight into its
    // storage and does not grow it.
    copy->getVertexBuffer().set_used(vertexCount);
    if (vertexCount)
        std::memcpy(static_cast<void *>(copy->getVertexBuffer().pointer()), source.getVertices(),
                    vertexCount * VertexSize(type));
    const irr::u32 indexCount = source.getIndexCount();
    copy->getIndexBuffer().set_used(indexCount);
    // An empty buffer has no storage to copy from or to. Otherwise the size is in bytes: 300
    // indices take 1200.
    if (indexCount)
        std::memcpy(copy->getIndexBuffer().pointer(), source.getIndices(),
                    indexCount * sizeof(irr::u32));
    copy->setBoundingBox(source.getBoundingBox());
    return copy;
}

irr::scene::IMeshBuffer *CopyBuffer(const irr::scene::IMeshBuffer &source) {
    const irr::video::E_VERTEX_TYPE type = source.getVertexType();
    if (VertexSize(type) == 0)
        return nullptr;
    // The index width is decided before the vertex type because the copies below read every index
    // as 16 bits.
    if (source.getIndexType() == irr::video::EIT_32BIT)
        return CopyBuffer32(source);
    switch (type) {
    case irr::video::EVT_STANDARD:
        return CopyBuffer16<irr::scene::SMeshBuffer, irr::video::S3DVertex>(source);
    case irr::video::EVT_2TCOORDS:
        return CopyBuffer16<irr::scene::SMeshBufferLightMap, irr::video::S3DVertex2TCoords>(source);
    case irr::video::EVT_TANGENTS:
        return CopyBuffer16<irr::scene::SMeshBufferTangents, irr::video::S3DVertexTangents>(source);
    }
    return nullptr;
}

} // namespace

// Buffers that are absent or of an unknown vertex type are left out, so later ones move down: if
// buffer 1 of three is skipped, source buffer 2 becomes copy buffer 1. The caller must drop the
// result.
irr::scene::SMesh *Character::createMeshCopy(irr::scene::IMesh *mesh) const {
    if (!mesh)
        return nullptr;
    irr::scene::SMesh *copy = new irr::scene::SMesh;
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
        const irr::scene::IMeshBuffer *source = mesh->getMeshBuffer(i);
        irr::scene::IMeshBuffer *buffer = source ? CopyBuffer(*source) : nullptr;
        if (!buffer)
            continue;
        copy->addMeshBuffer(buffer);
        // The mesh took its own reference when the buffer was added; dropping ours leaves the mesh
        // as sole owner.
        buffer->drop();
    }
    copy->BoundingBox = mesh->getBoundingBox();
    return copy;
}

irr::scene::IAnimatedMesh *Character::createAnimatedMesh(irr::scene::IMesh *mesh,
                                                         irr::scene::E_ANIMATED_MESH_TYPE type) {
    return new irr::scene::SAnimatedMesh(mesh, type);
}

irr::scene::IAnimatedMesh *Character::CloneAnimatedMesh(irr::scene::IAnimatedMesh *mesh) {
    if (!mesh)
        return nullptr;
    irr::scene::SMesh *copy = createMeshCopy(mesh);
    irr::scene::IAnimatedMesh *animated = createAnimatedMesh(copy, mesh->getMeshType());
    // The wrapper holds its own reference by now, so the count goes from two to one and the copy
    // lives exactly as long as the wrapper.
    copy->drop();
    return animated;
}

} // namespace qorv
