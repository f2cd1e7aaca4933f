/*
 * Checks face meshes and blends the vertex positions of two shapes into a third. Usable tests one
 * mesh by itself and Agree tests a pair, while Blend repeats the checks it needs and skips what
 * fails. Corresponding vertices are found through equal positions in the index lists, not through
 * equal vertex numbers. No state is kept between calls.
 */
#include "character/FaceShapes.h"

namespace qorv {

namespace {

irr::u32 IndexAt(const irr::scene::IMeshBuffer &buffer, irr::u32 k) {
    // Irrlicht hands out the index array as a 16-bit pointer whatever its type, so 32-bit indices
    // have to be read through a cast.
    if (buffer.getIndexType() == irr::video::EIT_32BIT)
        return reinterpret_cast<const irr::u32 *>(buffer.getIndices())[k];
    return buffer.getIndices()[k];
}

// The cast holds only for EVT_STANDARD buffers; the other vertex types are larger, and stepping
// through them as S3DVertex would land between vertices.
const irr::video::S3DVertex *Vertices(const irr::scene::IMeshBuffer &buffer) {
    return static_cast<const irr::video::S3DVertex *>(buffer.getVertices());
}

// The buffer can be walked for `count` indices: standard vertices, enough indices.
bool Walkable(const irr::scene::IMeshBuffer *buffer, irr::u32 count) {
    return buffer && buffer->getVertexType() == irr::video::EVT_STANDARD &&
           buffer->getIndexCount() >= count;
}

} // namespace

irr::scene::IMesh *FaceShapes::MeshOf(irr::scene::ISceneNode *node) {
    // The type test is what makes the downcast below valid.
    if (!node || node->getType() != irr::scene::ESNT_ANIMATED_MESH)
        return nullptr;
    return static_cast<irr::scene::IAnimatedMeshSceneNode *>(node)->getMesh();
}

bool FaceShapes::Usable(const irr::scene::IMesh *mesh) {
    if (!mesh)
        return false;
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
        const irr::scene::IMeshBuffer *buffer = mesh->getMeshBuffer(i);
        if (!buffer || buffer->getVertexType() != irr::video::EVT_STANDARD)
            return false;
        const irr::u32 vertexCount = buffer->getVertexCount();
        for (irr::u32 k = 0; k < buffer->getIndexCount(); ++k) {
            if (IndexAt(*buffer, k) >= vertexCount)
                return false;
        }
    }
    return true;
}

bool FaceShapes::Agree(const irr::scene::IMesh *a, const irr::scene::IMesh *b) {
    if (!a || !b || a->getMeshBufferCount() != b->getMeshBufferCount())
        return false;
    for (irr::u32 i = 0; i < a->getMeshBufferCount(); ++i) {
        const irr::scene::IMeshBuffer *x = a->getMeshBuffer(i);
        const irr::scene::IMeshBuffer *y = b->getMeshBuffer(i);
        if (!x || !y || x->getIndexType() != y->getIndexType() ||
            x->getIndexCount() != y->getIndexCount())
            return false;
    }
    return true;
}

void FaceShapes::Blend(irr::scene::IMesh *d, const irr::scene::IMesh *a, const irr::scene::IMesh *b,
                       float w) {
    if (!d || !a || !b)
        return;
    const irr::u32 buffers = d->getMeshBufferCount();
    // A and B may have more buffers than D, and the extra ones are ignored; with fewer, nothing at
    // all is written.
    if (a->getMeshBufferCount() < buffers || b->getMeshBufferCount() < buffers)
        return;
    for (irr::u32 i = 0; i < buffers; ++i) {
        irr::scene::IMeshBuffer *dst = d->getMeshBuffer(i);
        if (!dst)
            continue;
        const irr::u32 count = dst->getIndexCount();
        const irr::scene::IMeshBuffer *from = a->getMeshBuffer(i);
        const irr::scene::IMeshBuffer *to = b->getMeshBuffer(i);
        if (!Walkable(dst, count) || !Walkable(from, count) || !Walkable(to, count))
            continue;
        irr::video::S3DVertex *out = static_cast<irr::video::S3DVertex *>(dst->getVertices());
        const irr::video::S3DVertex *va = Vertices(*from);
        const irr::video::S3DVertex *vb = Vertices(*to);
        const irr::u32 nd = dst->getVertexCount();
        const irr::u32 na = from->getVertexCount();
        const irr::u32 nb = to->getVertexCount();
        const float v = 1.0f - w;
        for (irr::u32 k = 0; k < count; ++k) {
            // The three lists may number the same point differently: if entry k holds 5, 9 and 7,
            // vertex 5 of D is made from vertex 9 of A and vertex 7 of B.
            const irr::u32 id = IndexAt(*dst, k);
            const irr::u32 ia = IndexAt(*from, k);
            const irr::u32 ib = IndexAt(*to, k);
            if (id >= nd || ia >= na || ib >= nb)
                continue;
            // A vertex shared by several triangles is written once per index entry. That repeats
            // the same result as long as D's vertices are not also a source; otherwise a second
            // pass would start from the moved position, so at w = 0.5 a vertex going from 0 to 10
            // would reach 7.5 instead of 5.
            out[id].Pos = va[ia].Pos * v + vb[ib].Pos * w;
        }
        // A buffer kept on the graphics card (a static hint) must see the new positions.
        dst->setDirty(irr::scene::EBT_VERTEX);
    }
}

} // namespace qorv
