/*
 * Turns an Irrlicht mesh into one flat run of bytes and builds a mesh from such bytes again. The
 * writing side puts a magic, a kind, the mesh type and the speed, then a static, skinned or
 * keyframed body; the reading side takes the same fields in the same order, so a change to one
 * side needs the same change on the other. Numbers are copied as they lie in memory. The reader
 * keeps its first failure and yields zeros afterwards, and a finished mesh is still checked for
 * finite numbers and for how far its vertices can go before the caller gets it.
 */
#include "scene/MeshForm.h"

#include "scene/IrrlichtHeaders.h"

#include "scene/KeyframeMesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace qorv {

namespace {

// Compared byte for byte before anything else in a form is believed.
const char kMagic[4] = {'Q', 'M', 'F', '1'};
// The kind is one byte of the form, right after the magic. Renumbering these would make forms
// already written read as another kind.
const std::uint8_t kStatic = 0;
const std::uint8_t kSkinned = 1;
const std::uint8_t kKeyframed = 2;

// How a keyframed mesh picks its keyframes for a frame number.
enum KeyframeKind : std::uint8_t {
    // Written as one byte. ReadKeyframes refuses values above kLastKind, so a new kind goes after
    // the others and kLastKind moves with it.
    kMd2Frames = 0, //!< as Irrlicht's MD2 mesh
    kMd3Frames = 1, //!< as Irrlicht's MD3 mesh, with tags
    kEachFrame = 2, //!< one keyframe per frame number
    kLastKind = kEachFrame,
};

//! Most bytes the keyframes of one mesh may take in the form.
const std::uint64_t kMaxKeyframeBytes = 256ull * 1024 * 1024;
//! Why a read ahead of its line gave up: the line is gone. Never told.
const char kCancelledRead[] = "cancelled";
//! Bytes read between two looks at a read ahead's flag.
const std::size_t kLookBytes = 1u << 20;

//! Most keyframes: an MD2 frame count (four numbers a keyframe) still fits an s32.
const std::uint32_t kMaxKeyframes = 1u << 24;

// The mesh types only a mesh of that kind may report: Irrlicht casts on them.
irr::scene::E_ANIMATED_MESH_TYPE PlainType(std::uint32_t type) {
    // The number comes from the form's bytes, so a static body could claim to be MD2; it then
    // reports EAMT_UNKNOWN, and no caller casts it to an interface it does not have.
    if (type > irr::scene::EAMT_SKINNED || type == irr::scene::EAMT_MD2 ||
        type == irr::scene::EAMT_MD3 || type == irr::scene::EAMT_SKINNED)
        return irr::scene::EAMT_UNKNOWN;
    return static_cast<irr::scene::E_ANIMATED_MESH_TYPE>(type);
}

// Vertices go in and out as raw memory, so their layout is part of the form. A standard vertex is
// position 12, normal 12, colour 4 and texture coordinates 8, 36 bytes together; a second pair
// adds 8, tangent and binormal add 24.
static_assert(sizeof(irr::video::S3DVertex) == 36, "vertex layout");
static_assert(sizeof(irr::video::S3DVertex2TCoords) == 44, "vertex layout");
static_assert(sizeof(irr::video::S3DVertexTangents) == 60, "vertex layout");

// The stride of one vertex in the form and in memory alike. Unknown types fall to the standard
// size; ReadHead refuses them before it matters.
std::size_t VertexSize(irr::video::E_VERTEX_TYPE type) {
    switch (type) {
    case irr::video::EVT_2TCOORDS:
        return sizeof(irr::video::S3DVertex2TCoords);
    case irr::video::EVT_TANGENTS:
        return sizeof(irr::video::S3DVertexTangents);
    default:
        return sizeof(irr::video::S3DVertex);
    }
}

// ---- Writing ----

class Writer {
public:
    // Holds a reference and appends, so the string must outlive the writer and keeps whatever it
    // held before.
    explicit Writer(std::string &out) : m_out(out) {}
    // The width in the form is the size of T, so the casts at the calls decide it and the reader
    // must Get a type of the same size.
    template <typename T> void Put(T value) {
        // Turns away types that own memory, such as std::string, whose bytes would be pointers.
        // Irrlicht's vectors and keys pass although they have constructors of their own.
        static_assert(std::is_trivially_destructible<T>::value, "plain values only");
        m_out.append(reinterpret_cast<const char *>(&value), sizeof value);
    }
    void Bytes(const void *data, std::size_t size) {
        // An empty buffer or a null text may come with a null pointer, which must not reach
        // append.
        if (size != 0)
            m_out.append(static_cast<const char *>(data), size);
    }
    void Text(const char *text) {
        // A 32-bit length, then the characters without the closing zero: "abc" takes 4 + 3 = 7
        // bytes. A null text is written like an empty one, so the reader cannot tell them apart.
        const std::size_t size = text != nullptr ? std::strlen(text) : 0;
        Put(static_cast<std::uint32_t>(size));
        Bytes(text, size);
    }
    void Matrix(const irr::core::matrix4 &m) { Bytes(m.pointer(), 16 * sizeof(irr::f32)); }

private:
    std::string &m_out;
};

// ReadMaterial takes these fields in exactly this order; one added here shifts everything that
// follows in the form.
void WriteMaterial(Writer &w, const irr::video::SMaterial &m) {
    w.Put(static_cast<std::uint32_t>(m.MaterialType));
    w.Put(m.AmbientColor.color);
    w.Put(m.DiffuseColor.color);
    w.Put(m.EmissiveColor.color);
    w.Put(m.SpecularColor.color);
    w.Put(m.Shininess);
    w.Put(m.MaterialTypeParam);
    w.Put(m.MaterialTypeParam2);
    w.Put(m.Thickness);
    w.Put(m.ZBuffer);
    w.Put(m.AntiAliasing);
    // The casts fix one byte for each of these whatever type the member has, which the reader's
    // Get<std::uint8_t> counts on.
    w.Put(static_cast<std::uint8_t>(m.ColorMask));
    w.Put(static_cast<std::uint8_t>(m.ColorMaterial));
    w.Put(static_cast<std::uint8_t>(m.BlendOperation));
    w.Put(static_cast<std::uint8_t>(m.PolygonOffsetFactor));
    w.Put(static_cast<std::uint8_t>(m.PolygonOffsetDirection));
    // A flag's place in this list is its bit number, and ReadMaterial names the same numbers.
    // Lighting (3) and ZWriteEnable (4) alone give 8 + 16 = 24.
    const bool flags[] = {m.Wireframe,        m.PointCloud,      m.GouraudShading,   m.Lighting,
                          m.ZWriteEnable,     m.BackfaceCulling, m.FrontfaceCulling, m.FogEnable,
                          m.NormalizeNormals, m.UseMipMaps};
    std::uint16_t bits = 0;
    for (std::size_t i = 0; i < sizeof flags / sizeof flags[0]; ++i)
        bits = static_cast<std::uint16_t>(bits | (flags[i] ? 1u << i : 0u));
    w.Put(bits);
    for (irr::u32 i = 0; i < irr::video::MATERIAL_MAX_TEXTURES; ++i) {
        const irr::video::SMaterialLayer &layer = m.TextureLayer[i];
        // A texture is kept by its path, not its pixels; an empty name means the layer has none.
        w.Text(layer.Texture != nullptr ? layer.Texture->getName().getPath().c_str() : "");
        w.Put(static_cast<std::uint8_t>(layer.TextureWrapU));
        w.Put(static_cast<std::uint8_t>(layer.TextureWrapV));
        w.Put(static_cast<std::uint8_t>(layer.BilinearFilter));
        w.Put(static_cast<std::uint8_t>(layer.TrilinearFilter));
        w.Put(layer.AnisotropicFilter);
        w.Put(layer.LODBias);
        const irr::core::matrix4 &matrix = layer.getTextureMatrix();
        // The byte says whether a matrix follows, which spares 64 bytes for each layer with a
        // plain one.
        const bool identity = matrix.isIdentity();
        w.Put(static_cast<std::uint8_t>(identity ? 0 : 1));
        if (!identity)
            w.Matrix(matrix);
    }
}

// The counts come before the data so that the reader can hold them against the bytes left before
// it sets memory aside.
void WriteBuffer(Writer &w, const irr::scene::IMeshBuffer &buffer) {
    const irr::video::E_VERTEX_TYPE vertexType = buffer.getVertexType();
    const irr::video::E_INDEX_TYPE indexType = buffer.getIndexType();
    w.Put(static_cast<std::uint8_t>(vertexType));
    w.Put(static_cast<std::uint8_t>(indexType == irr::video::EIT_32BIT ? 1 : 0));
    w.Put(static_cast<std::uint32_t>(buffer.getVertexCount()));
    w.Put(static_cast<std::uint32_t>(buffer.getIndexCount()));
    WriteMaterial(w, buffer.getMaterial());
    const irr::core::aabbox3df &box = buffer.getBoundingBox();
    w.Put(box.MinEdge);
    w.Put(box.MaxEdge);
    // Vertices and indices go out whole with no gap between them: 4 standard vertices and 6 16-bit
    // indices take 4 * 36 + 6 * 2 = 156 bytes.
    w.Bytes(buffer.getVertices(), buffer.getVertexCount() * VertexSize(vertexType));
    w.Bytes(buffer.getIndices(),
            buffer.getIndexCount() *
                (indexType == irr::video::EIT_32BIT ? sizeof(irr::u32) : sizeof(irr::u16)));
}

// Each key is copied whole, so its size in memory is its size in the form; ReadKeys counts with
// the same sizeof.
template <typename Key> void WriteKeys(Writer &w, const irr::core::array<Key> &keys) {
    w.Put(static_cast<std::uint32_t>(keys.size()));
    for (irr::u32 i = 0; i < keys.size(); ++i)
        w.Put(keys[i]);
}

// Each joint's parent by its index in `mesh`'s joints, -1 for a root.
std::vector<std::int32_t> JointParents(irr::scene::ISkinnedMesh &mesh) {
    // Irrlicht's joints list their children but not their parent, so the links are turned round
    // through a map from child to parent index. A joint listed under two parents keeps the later
    // one.
    const irr::core::array<irr::scene::ISkinnedMesh::SJoint *> &joints = mesh.getAllJoints();
    std::unordered_map<const irr::scene::ISkinnedMesh::SJoint *, std::int32_t> parentOf;
    for (irr::u32 i = 0; i < joints.size(); ++i)
        for (irr::u32 c = 0; c < joints[i]->Children.size(); ++c)
            parentOf[joints[i]->Children[c]] = static_cast<std::int32_t>(i);
    // Joints that no other joint lists stay at -1, the roots.
    std::vector<std::int32_t> parents(joints.size(), -1);
    for (irr::u32 i = 0; i < joints.size(); ++i) {
        const auto parent = parentOf.find(joints[i]);
        if (parent != parentOf.end())
            parents[i] = parent->second;
    }
    return parents;
}

// The most joints a chain from a root down to a joint holds (each parent index naming another
// joint); 0 when a chain of parents comes back round. Walked without recursion, whatever the depth.
std::size_t DeepestChain(const std::vector<std::int32_t> &parents) {
    // Climbs from each joint until it meets a root or a joint of known depth, then numbers the
    // climbed joints on the way down, so each joint is climbed once. Parents {-1, 0, 1} give
    // depths 1, 2 and 3, so 3; {1, 0} is a ring and gives 0. An empty list gives 0 too, which
    // callers must tell apart.
    const std::size_t n = parents.size();
    const std::size_t onWalk = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> depth(n, 0); // 0 unknown
    std::vector<std::size_t> walk;
    std::size_t deepest = 0;
    for (std::size_t start = 0; start < n; ++start) {
        walk.clear();
        std::size_t at = start;
        std::size_t above = 0; // the depth of the joint the walk stopped at
        for (;;) {
            // Earlier walks have replaced their marks with depths, so a mark met here belongs to
            // this walk: the chain has come back to itself.
            if (depth[at] == onWalk)
                return 0;
            if (depth[at] != 0) {
                above = depth[at];
                break;
            }
            depth[at] = onWalk;
            walk.push_back(at);
            if (parents[at] < 0)
                break;
            at = static_cast<std::size_t>(parents[at]);
        }
        // The joint pushed last is nearest the root and takes the first depth below where the walk
        // stopped.
        for (std::size_t i = walk.size(); i-- > 0;)
            depth[walk[i]] = ++above;
        deepest = std::max(deepest, above);
    }
    return deepest;
}

// Buffers go before joints because the joints' attachments and weights name buffers and vertices,
// which the reader can then check at once.
void WriteSkinned(Writer &w, irr::scene::ISkinnedMesh &mesh) {
    irr::core::array<irr::scene::SSkinMeshBuffer *> &buffers = mesh.getMeshBuffers();
    w.Put(static_cast<std::uint32_t>(buffers.size()));
    for (irr::u32 i = 0; i < buffers.size(); ++i) {
        WriteBuffer(w, *buffers[i]);
        // Only skinned buffers carry a matrix of their own, placed after the indices.
        w.Matrix(buffers[i]->Transformation);
    }
    const irr::core::array<irr::scene::ISkinnedMesh::SJoint *> &joints = mesh.getAllJoints();
    const std::vector<std::int32_t> parents = JointParents(mesh);
    w.Put(static_cast<std::uint32_t>(joints.size()));
    for (irr::u32 i = 0; i < joints.size(); ++i) {
        const irr::scene::ISkinnedMesh::SJoint &joint = *joints[i];
        w.Text(joint.Name.c_str());
        // The hierarchy is kept as parent indices; the Children lists are not written, and
        // ReadSkinned builds them again.
        w.Put(parents[i]);
        w.Matrix(joint.LocalMatrix);
        w.Matrix(joint.GlobalInversedMatrix);
        w.Put(static_cast<std::uint32_t>(joint.AttachedMeshes.size()));
        for (irr::u32 a = 0; a < joint.AttachedMeshes.size(); ++a)
            w.Put(static_cast<std::uint32_t>(joint.AttachedMeshes[a]));
        WriteKeys(w, joint.PositionKeys);
        WriteKeys(w, joint.ScaleKeys);
        WriteKeys(w, joint.RotationKeys);
        w.Put(static_cast<std::uint32_t>(joint.Weights.size()));
        for (irr::u32 k = 0; k < joint.Weights.size(); ++k) {
            // Field by field, since Irrlicht's weight also holds working data for its animation. A
            // weight takes 2 + 4 + 4 = 10 bytes, without padding.
            w.Put(joint.Weights[k].buffer_id);
            w.Put(joint.Weights[k].vertex_id);
            w.Put(joint.Weights[k].strength);
        }
    }
}

// The mesh of keyframe `k` alone, nothing blended in.
irr::scene::IMesh *Keyframe(irr::scene::IAnimatedMesh *mesh, KeyframeKind kind, irr::u32 k) {
    switch (kind) {
    case kMd2Frames: {
        // Irrlicht's MD2 mesh counts four frame numbers to a keyframe, so keyframe 3 is frame 12.
        // A loop that begins and ends on that frame leaves nothing to blend with.
        const irr::s32 frame = static_cast<irr::s32>(k << 2);
        return mesh->getMesh(frame, 255, frame, frame);
    }
    case kMd3Frames:
        return mesh->getMesh(static_cast<irr::s32>(k), 255, static_cast<irr::s32>(k),
                             static_cast<irr::s32>(k));
    default:
        return mesh->getMesh(static_cast<irr::s32>(k), 0, -1, -1);
    }
}

// The keyframes of a mesh animated by whole frames: the buffers of keyframe 0, then each
// keyframe's boxes, positions and normals, then the loops (MD2) or tags (MD3). False when the
// frames differ in their buffers (`out` is then untouched), or would pass kMaxKeyframeBytes.
bool WriteKeyframes(irr::scene::IAnimatedMesh *mesh, KeyframeKind kind, std::string &out,
                    bool &tooLarge) {
    std::uint32_t count = mesh->getFrameCount();
    // From frame numbers to keyframes: 40 frame numbers are 10 keyframes.
    if (kind == kMd2Frames)
        count >>= 2;
    if (kind == kMd3Frames) {
        // With no shift, one frame number is one MD3 keyframe. The frame count depends on the
        // shift, so it is asked for again; the mesh keeps this setting afterwards.
        static_cast<irr::scene::IAnimatedMeshMD3 *>(mesh)->setInterpolationShift(0, 0);
        count = mesh->getFrameCount();
    }
    if (count == 0 || count > kMaxKeyframes)
        return false;
    irr::scene::IMesh *first = Keyframe(mesh, kind, 0);
    if (first == nullptr)
        return false;
    const irr::u32 buffers = first->getMeshBufferCount();
    std::vector<irr::u32> vertices;
    // What one keyframe takes: 24 bytes for the mesh's box, 24 for each buffer's box, and 24 for
    // each vertex's position and normal. One buffer of 100 vertices makes 24 + 24 + 2400 = 2448
    // bytes, so up to 109655 such keyframes stay within kMaxKeyframeBytes.
    std::uint64_t frameBytes = 24 + 24ull * buffers;
    for (irr::u32 b = 0; b < buffers; ++b) {
        vertices.push_back(first->getMeshBuffer(b)->getVertexCount());
        frameBytes += 24ull * vertices.back();
    }
    // Worked out from keyframe 0 before anything is written. The flag sets this case apart from
    // the other failures, for which WriteMeshForm falls back to a static mesh.
    if (frameBytes * count > kMaxKeyframeBytes) {
        tooLarge = true;
        return false;
    }
    // Collected on the side, because the frames may turn out to differ halfway and `out` must then
    // be as it was.
    std::string form;
    Writer w(form);
    w.Put(kind);
    w.Put(count);
    w.Put(static_cast<std::uint32_t>(buffers));
    // Indices, materials and texture coordinates are taken from keyframe 0 alone; the later ones
    // add only boxes, positions and normals.
    for (irr::u32 b = 0; b < buffers; ++b)
        WriteBuffer(w, *first->getMeshBuffer(b));
    for (irr::u32 k = 0; k < count; ++k) {
        // Irrlicht's MD2 and MD3 meshes fill the same buffers again on each call, so a keyframe is
        // written out before the next is asked for, and `first` is not used from here on.
        irr::scene::IMesh *frame = Keyframe(mesh, kind, k);
        if (frame == nullptr || frame->getMeshBufferCount() != buffers)
            return false;
        w.Put(frame->getBoundingBox().MinEdge);
        w.Put(frame->getBoundingBox().MaxEdge);
        for (irr::u32 b = 0; b < buffers; ++b) {
            irr::scene::IMeshBuffer *buffer = frame->getMeshBuffer(b);
            // The reader has one vertex count per buffer for all keyframes, so a frame with
            // another count would shift all that follows.
            if (buffer->getVertexCount() != vertices[b])
                return false;
            w.Put(buffer->getBoundingBox().MinEdge);
            w.Put(buffer->getBoundingBox().MaxEdge);
            for (irr::u32 v = 0; v < vertices[b]; ++v) {
                w.Put(buffer->getPosition(v));
                w.Put(buffer->getNormal(v));
            }
        }
    }
    if (kind == kMd2Frames) {
        auto *md2 = static_cast<irr::scene::IAnimatedMeshMD2 *>(mesh);
        // The standard loops carry no count: the reader takes EMAT_COUNT of them as well.
        for (irr::s32 type = 0; type < irr::scene::EMAT_COUNT; ++type) {
            irr::s32 begin = 0, end = 0, fps = 0;
            md2->getFrameLoop(static_cast<irr::scene::EMD2_ANIMATION_TYPE>(type), begin, end, fps);
            w.Put(begin);
            w.Put(end);
            w.Put(fps);
        }
        const irr::s32 named = std::max<irr::s32>(md2->getAnimationCount(), 0);
        w.Put(static_cast<std::uint32_t>(named));
        for (irr::s32 i = 0; i < named; ++i) {
            const char *name = md2->getAnimationName(i);
            // The zeros stand when the animation has no name to look its loop up by; the entry is
            // still written so that the count holds.
            irr::s32 begin = 0, end = 0, fps = 0;
            if (name != nullptr)
                md2->getFrameLoop(name, begin, end, fps);
            w.Text(name);
            w.Put(begin);
            w.Put(end);
            w.Put(fps);
        }
    }
    if (kind == kMd3Frames) {
        irr::scene::SMD3Mesh *original =
            static_cast<irr::scene::IAnimatedMeshMD3 *>(mesh)->getOriginalMesh();
        irr::u32 tags = original != nullptr && original->MD3Header.numTags > 0
                            ? static_cast<irr::u32>(original->MD3Header.numTags)
                            : 0;
        // The tag list must hold every tag for every keyframe, 3 tags and 10 keyframes making 30
        // entries. When it does not, the indices below would not fit it, and the mesh is written
        // without tags.
        if (static_cast<std::uint64_t>(tags) * count != (original ? original->TagList.size() : 0))
            tags = 0;
        w.Put(static_cast<std::uint32_t>(tags));
        // The list runs keyframe by keyframe, so its first `tags` entries are those of keyframe 0;
        // their names serve all keyframes.
        for (irr::u32 t = 0; t < tags; ++t)
            w.Text(original->TagList[t].Name.c_str());
        for (irr::u32 i = 0; i < tags * count; ++i) {
            const irr::scene::SMD3QuaternionTag &tag = original->TagList[i];
            // Seven floats, 28 bytes, for each tag of each keyframe; the reader checks for the
            // same 7 * 4.
            w.Put(tag.position);
            w.Put(tag.rotation.X);
            w.Put(tag.rotation.Y);
            w.Put(tag.rotation.Z);
            w.Put(tag.rotation.W);
        }
    }
    out += form;
    return true;
}

// ---- Reading ----

class Reader {
public:
    // Reads in place without a copy, so the bytes must stay until the read is over. Null data
    // counts as empty whatever size is given.
    Reader(const void *data, std::size_t size)
        : m_at(static_cast<const unsigned char *>(data)), m_left(data != nullptr ? size : 0) {}

    bool Failed() const { return m_failed; }
    const char *Why() const { return m_why; }
    // The first reason is kept, since later failures mostly follow from it. With nothing left,
    // each further read fails as well. Only the pointer is stored, so `why` must outlive the
    // reader.
    void Fail(const char *why) {
        if (!m_failed)
            m_why = why;
        m_failed = true;
        m_left = 0;
    }

    // Gives a zero value once the read has failed, so callers may take several fields in a row and
    // look at Failed() once, before they use them.
    template <typename T> T Get() {
        static_assert(std::is_trivially_destructible<T>::value, "plain values only");
        T value{};
        if (!Take(&value, sizeof value))
            Fail("it ends early");
        return value;
    }
    // All or nothing: when too few bytes are left, nothing is copied or skipped. It returns false
    // then without giving a reason, which is left to the caller.
    bool Take(void *to, std::size_t size) {
        if (m_failed || size > m_left)
            return false;
        // A mesh built ahead of its line gives up soon once the line is gone.
        m_sinceLook += size + 1;
        // The one added to each call makes many small reads count too: with 4-byte values, 5 a
        // call, the flag is looked at after 209716 calls.
        if (m_sinceLook > kLookBytes) {
            m_sinceLook = 0;
            if (m_cancelled != nullptr && m_cancelled->load()) {
                Fail(kCancelledRead);
                return false;
            }
        }
        if (size != 0)
            std::memcpy(to, m_at, size);
        m_at += size;
        m_left -= size;
        return true;
    }
    //! A count of items of `itemSize` bytes each that must all still follow.
    std::uint32_t Count(std::size_t itemSize) {
        // `itemSize` is the least an item can take, which bounds what the caller will make.
        // Dividing cannot overflow as multiplying could: with 10 bytes left and items of 4, 10 / 4
        // = 2, so a count of 3 fails. A failed count is 0, and the caller's loop does not run.
        const std::uint32_t count = Get<std::uint32_t>();
        if (!m_failed && itemSize != 0 && count > m_left / itemSize)
            Fail("a count is larger than its data");
        return m_failed ? 0 : count;
    }
    irr::core::stringc Text() {
        const std::uint32_t size = Count(1);
        std::string text(size, '\0');
        // Count has seen that the bytes are there, so this fails only when the read has failed
        // already or is cancelled here.
        if (!Take(&text[0], size))
            return irr::core::stringc();
        // The name goes on as a C string, which would end at the zero and quietly name something
        // else.
        if (text.find('\0') != std::string::npos) {
            Fail("a name holds a zero byte");
            return irr::core::stringc();
        }
        return irr::core::stringc(text.c_str());
    }
    irr::core::matrix4 Matrix() {
        // Made without values, as all 16 are set below; they start at zero so that a failed read
        // leaves no stray numbers in the matrix.
        irr::core::matrix4 m(irr::core::matrix4::EM4CONST_NOTHING);
        irr::f32 values[16] = {};
        if (!Take(values, sizeof values))
            Fail("it ends early");
        m.setM(values);
        return m;
    }
    // Also true after a failure, since Fail sets the bytes left to zero; it says nothing about
    // success by itself.
    bool AtEnd() const { return m_left == 0; }
    //! Whether `count` items of `itemSize` bytes still follow; fails the read when not.
    bool Holds(std::uint32_t count, std::size_t itemSize) {
        // Takes nothing, unlike Count: it is for counts read earlier, with other fields between
        // them and their data.
        if (m_failed || (itemSize != 0 && count > m_left / itemSize)) {
            Fail("a count is larger than its data");
            return false;
        }
        return true;
    }

private:
    const unsigned char *m_at;
    std::size_t m_left;
    bool m_failed = false;
    const char *m_why = "";
    std::size_t m_sinceLook = 0;

public:
    const std::atomic<bool> *m_cancelled = nullptr; //!< set when the read is not wanted any more
};

// An unknown value becomes the fallback instead of failing the read, so it cannot end up in an
// enum member. The value is unsigned, so one bound is enough.
template <typename E> E Enum(std::uint32_t value, std::uint32_t last, E fallback) {
    return value <= last ? static_cast<E>(value) : fallback;
}

// Odd values in a material are replaced or masked and do not fail the read; only running out of
// bytes, a bad name or a cancelled read does.
void ReadMaterial(Reader &r, irr::video::SMaterial &m, const MeshFormTextures &textures) {
    m.MaterialType =
        Enum(r.Get<std::uint32_t>(), irr::video::EMT_ONETEXTURE_BLEND, irr::video::EMT_SOLID);
    m.AmbientColor.color = r.Get<irr::u32>();
    m.DiffuseColor.color = r.Get<irr::u32>();
    m.EmissiveColor.color = r.Get<irr::u32>();
    m.SpecularColor.color = r.Get<irr::u32>();
    m.Shininess = r.Get<irr::f32>();
    m.MaterialTypeParam = r.Get<irr::f32>();
    m.MaterialTypeParam2 = r.Get<irr::f32>();
    m.Thickness = r.Get<irr::f32>();
    m.ZBuffer = Enum(r.Get<std::uint8_t>(), irr::video::ECFN_ALWAYS,
                     std::uint8_t{irr::video::ECFN_LESSEQUAL});
    m.AntiAliasing = r.Get<std::uint8_t>();
    // Keeps the low four bits: 0x1f becomes 0x0f.
    m.ColorMask = r.Get<std::uint8_t>() & 0x0f;
    m.ColorMaterial = Enum(r.Get<std::uint8_t>(), irr::video::ECM_DIFFUSE_AND_AMBIENT,
                           std::uint8_t{irr::video::ECM_DIFFUSE});
    m.BlendOperation = Enum(r.Get<std::uint8_t>(), irr::video::EBO_MAX_ALPHA, irr::video::EBO_NONE);
    m.PolygonOffsetFactor = r.Get<std::uint8_t>() & 0x07;
    m.PolygonOffsetDirection =
        Enum(r.Get<std::uint8_t>(), irr::video::EPO_FRONT, irr::video::EPO_FRONT);
    const std::uint16_t bits = r.Get<std::uint16_t>();
    // The bit numbers are the places in WriteMaterial's list of flags.
    auto bit = [bits](int i) { return (bits & (1u << i)) != 0; };
    m.Wireframe = bit(0);
    m.PointCloud = bit(1);
    m.GouraudShading = bit(2);
    m.Lighting = bit(3);
    m.ZWriteEnable = bit(4);
    m.BackfaceCulling = bit(5);
    m.FrontfaceCulling = bit(6);
    m.FogEnable = bit(7);
    m.NormalizeNormals = bit(8);
    m.UseMipMaps = bit(9);
    for (irr::u32 i = 0; i < irr::video::MATERIAL_MAX_TEXTURES; ++i) {
        irr::video::SMaterialLayer &layer = m.TextureLayer[i];
        const irr::core::stringc name = r.Text();
        layer.TextureWrapU = Enum(r.Get<std::uint8_t>(), irr::video::ETC_MIRROR_CLAMP_TO_BORDER,
                                  std::uint8_t{irr::video::ETC_REPEAT});
        layer.TextureWrapV = Enum(r.Get<std::uint8_t>(), irr::video::ETC_MIRROR_CLAMP_TO_BORDER,
                                  std::uint8_t{irr::video::ETC_REPEAT});
        layer.BilinearFilter = r.Get<std::uint8_t>() != 0;
        layer.TrilinearFilter = r.Get<std::uint8_t>() != 0;
        layer.AnisotropicFilter = r.Get<std::uint8_t>();
        layer.LODBias = r.Get<irr::s8>();
        if (r.Get<std::uint8_t>() != 0)
            layer.setTextureMatrix(r.Matrix());
        // The texture is asked for last, when all fields of the layer have been read, so a layer
        // cut short loads nothing. An empty name or an empty callback leaves it null.
        layer.Texture = nullptr;
        if (!r.Failed() && !name.empty() && textures)
            layer.Texture = textures(irr::io::path(name.c_str()));
    }
}

// The parts every buffer has; the vertex and index bytes are checked against the counts here.
struct BufferHead {
    irr::video::E_VERTEX_TYPE vertexType = irr::video::EVT_STANDARD;
    bool indices32 = false;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    irr::video::SMaterial material;
    irr::core::aabbox3df box;
};

bool ReadHead(Reader &r, BufferHead &head, const MeshFormTextures &textures) {
    const std::uint8_t vertexType = r.Get<std::uint8_t>();
    const std::uint8_t indexType = r.Get<std::uint8_t>();
    // The counts are only stored here. The material and box still lie before the data, so the
    // callers hold the counts against the bytes left once those are read.
    head.vertexCount = r.Get<std::uint32_t>();
    head.indexCount = r.Get<std::uint32_t>();
    if (r.Failed())
        return false;
    // Both types decide how many bytes follow, so an unknown one cannot be replaced by a fallback
    // as in the material.
    if (vertexType > irr::video::EVT_TANGENTS || indexType > 1) {
        r.Fail("a buffer has an unknown vertex or index type");
        return false;
    }
    head.vertexType = static_cast<irr::video::E_VERTEX_TYPE>(vertexType);
    head.indices32 = indexType == 1;
    ReadMaterial(r, head.material, textures);
    head.box.MinEdge = r.Get<irr::core::vector3df>();
    head.box.MaxEdge = r.Get<irr::core::vector3df>();
    return !r.Failed();
}

template <typename T> bool ReadInto(Reader &r, std::uint32_t count, irr::core::array<T> &to) {
    // Comes before set_used, so the memory set aside is no more than the bytes that are really
    // there, whatever the count claims.
    if (!r.Holds(count, sizeof(T)))
        return false;
    to.set_used(count);
    // With a count of 0 the array may have no memory, so its pointer is not used.
    return count == 0 || r.Take(to.pointer(), static_cast<std::size_t>(count) * sizeof(T));
}

// Drawing reads vertices by these numbers. With 4 vertices, index 3 passes and 4 does not; without
// vertices any index fails, and an empty list passes.
template <typename Index>
bool IndicesInRange(const Index *indices, std::uint32_t count, std::uint32_t vertexCount) {
    for (std::uint32_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

// A static buffer: 16-bit indices in the loaders' own buffer kinds, 32-bit ones in a dynamic
// buffer.
irr::scene::IMeshBuffer *ReadStaticBuffer(Reader &r, const MeshFormTextures &textures) {
    // The buffer returned carries one reference, which the caller must drop. On null the reader
    // holds the reason and nothing is left to free.
    BufferHead head;
    if (!ReadHead(r, head, textures))
        return nullptr;
    const std::size_t vertexSize = VertexSize(head.vertexType);
    const std::size_t indexSize = head.indices32 ? sizeof(irr::u32) : sizeof(irr::u16);
    // Looked at before the buffer is made, so a false count costs no allocation.
    if (!r.Holds(head.vertexCount, vertexSize))
        return nullptr;
    irr::scene::IMeshBuffer *buffer = nullptr;
    bool ok = false;
    // The three kinds differ only in the type of their vertex array, and all of them keep 16-bit
    // indices.
    if (!head.indices32) {
        switch (head.vertexType) {
        case irr::video::EVT_2TCOORDS: {
            auto *b = new irr::scene::SMeshBufferLightMap;
            buffer = b;
            ok = ReadInto(r, head.vertexCount, b->Vertices) &&
                 ReadInto(r, head.indexCount, b->Indices);
            break;
        }
        case irr::video::EVT_TANGENTS: {
            auto *b = new irr::scene::SMeshBufferTangents;
            buffer = b;
            ok = ReadInto(r, head.vertexCount, b->Vertices) &&
                 ReadInto(r, head.indexCount, b->Indices);
            break;
        }
        default: {
            auto *b = new irr::scene::SMeshBuffer;
            buffer = b;
            ok = ReadInto(r, head.vertexCount, b->Vertices) &&
                 ReadInto(r, head.indexCount, b->Indices);
            break;
        }
        }
    } else {
        // Irrlicht's plain buffers have no room for 32-bit indices; the dynamic one takes its
        // vertex and index types when it is made.
        auto *b = new irr::scene::CDynamicMeshBuffer(head.vertexType, irr::video::EIT_32BIT);
        buffer = b;
        ok = r.Holds(head.vertexCount, vertexSize);
        if (ok) {
            b->getVertexBuffer().set_used(head.vertexCount);
            ok = head.vertexCount == 0 ||
                 r.Take(b->getVertexBuffer().pointer(), head.vertexCount * vertexSize);
        }
        ok = ok && r.Holds(head.indexCount, indexSize);
        if (ok) {
            b->getIndexBuffer().set_used(head.indexCount);
            ok = head.indexCount == 0 ||
                 r.Take(b->getIndexBuffer().pointer(), head.indexCount * indexSize);
        }
    }
    if (ok) {
        // getIndices is declared to return 16-bit indices for all buffers, so 32-bit ones must be
        // cast back; otherwise each would be compared as two halves.
        const bool inRange =
            head.indices32
                ? IndicesInRange(reinterpret_cast<const irr::u32 *>(buffer->getIndices()),
                                 head.indexCount, head.vertexCount)
                : IndicesInRange(buffer->getIndices(), head.indexCount, head.vertexCount);
        if (!inRange)
            r.Fail("an index names no vertex");
    }
    // Take may have refused without a reason, so one is given here; one already set, such as a bad
    // index, stays.
    if (!ok || r.Failed()) {
        if (!r.Failed())
            r.Fail("it ends early");
        buffer->drop();
        return nullptr;
    }
    buffer->getMaterial() = head.material;
    buffer->setBoundingBox(head.box);
    return buffer;
}

irr::scene::IAnimatedMesh *ReadStatic(Reader &r, std::uint32_t type, irr::f32 speed,
                                      const MeshFormTextures &textures) {
    // Not held against the bytes left: buffers are made one at a time, and the loop ends at the
    // first one the data cannot fill.
    const std::uint32_t count = r.Get<std::uint32_t>();
    irr::scene::SMesh *mesh = new irr::scene::SMesh;
    for (std::uint32_t i = 0; i < count && !r.Failed(); ++i) {
        irr::scene::IMeshBuffer *buffer = ReadStaticBuffer(r, textures);
        if (buffer == nullptr)
            break;
        mesh->addMeshBuffer(buffer);
        // The mesh has grabbed the buffer, so the reference from ReadStaticBuffer is given up;
        // dropping the mesh then frees its buffers too.
        buffer->drop();
    }
    if (r.Failed()) {
        mesh->drop();
        return nullptr;
    }
    // The form holds a box for each buffer but none for a static mesh, so the whole is put
    // together from the buffers' boxes. It must come after they are all added.
    mesh->recalculateBoundingBox();
    irr::scene::SAnimatedMesh *animated = new irr::scene::SAnimatedMesh(mesh, PlainType(type));
    // The animated mesh holds its own reference from here on.
    mesh->drop();
    animated->setAnimationSpeed(speed);
    return animated;
}

bool ReadSkinBuffer(Reader &r, irr::scene::SSkinMeshBuffer &b, const MeshFormTextures &textures) {
    BufferHead head;
    if (!ReadHead(r, head, textures))
        return false;
    // A skin buffer's index array is 16 bits wide.
    if (head.indices32) {
        r.Fail("a skinned buffer has 32-bit indices");
        return false;
    }
    // Tells the buffer which of its three vertex arrays is in use; getVertexCount, which
    // ReadSkinned calls next, goes by it.
    b.VertexType = head.vertexType;
    bool ok = false;
    switch (head.vertexType) {
    case irr::video::EVT_2TCOORDS:
        ok = ReadInto(r, head.vertexCount, b.Vertices_2TCoords);
        break;
    case irr::video::EVT_TANGENTS:
        ok = ReadInto(r, head.vertexCount, b.Vertices_Tangents);
        break;
    default:
        ok = ReadInto(r, head.vertexCount, b.Vertices_Standard);
        break;
    }
    ok = ok && ReadInto(r, head.indexCount, b.Indices);
    if (ok && !IndicesInRange(b.Indices.const_pointer(), head.indexCount, head.vertexCount)) {
        r.Fail("an index names no vertex");
        ok = false;
    }
    if (!ok) {
        if (!r.Failed())
            r.Fail("it ends early");
        return false;
    }
    b.Material = head.material;
    b.setBoundingBox(head.box);
    // Follows the indices, as WriteSkinned puts it.
    b.Transformation = r.Matrix();
    return !r.Failed();
}

// The member function passed as `add` makes an empty key of the right sort in the joint, so one
// body serves position, scale and rotation keys.
template <typename Key>
bool ReadKeys(Reader &r, irr::scene::ISkinnedMesh &mesh, irr::scene::ISkinnedMesh::SJoint *joint,
              Key *(irr::scene::ISkinnedMesh::*add)(irr::scene::ISkinnedMesh::SJoint *)) {
    const std::uint32_t count = r.Count(sizeof(Key));
    for (std::uint32_t i = 0; i < count && !r.Failed(); ++i) {
        const Key key = r.Get<Key>();
        // Checked here because JointFinite looks at what the keys hold but not at their frames.
        if (!std::isfinite(key.frame))
            r.Fail("a key's frame is not a finite number");
        if (!r.Failed())
            *(mesh.*add)(joint) = key;
    }
    return !r.Failed();
}

irr::scene::IAnimatedMesh *ReadSkinned(Reader &r, irr::f32 speed,
                                       irr::scene::ISceneManager *sceneManager,
                                       const MeshFormTextures &textures) {
    irr::scene::ISkinnedMesh *mesh =
        sceneManager != nullptr ? sceneManager->createSkinnedMesh() : nullptr;
    if (mesh == nullptr) {
        // Its buffers are still read, each alone: their materials name its textures.
        const std::uint32_t bufferCount = r.Get<std::uint32_t>();
        for (std::uint32_t i = 0; i < bufferCount && !r.Failed(); ++i) {
            irr::scene::SSkinMeshBuffer buffer;
            ReadSkinBuffer(r, buffer, textures);
        }
        // This path ends in failure even when all buffers were read. What it leaves behind are the
        // calls to `textures`, which is what MeshFormTextureNames needs.
        r.Fail("no skinned mesh can be made");
        return nullptr;
    }
    std::vector<std::uint32_t> vertexCounts;
    const std::uint32_t bufferCount = r.Get<std::uint32_t>();
    for (std::uint32_t i = 0; i < bufferCount && !r.Failed(); ++i) {
        // A weight names its buffer with 16 bits, so 65535 is the last index that can be named.
        if (i > std::numeric_limits<irr::u16>::max()) {
            r.Fail("too many skinned buffers");
            break;
        }
        // The buffer belongs to the mesh at once, so a failure inside it needs no clearing up
        // beyond dropping the mesh.
        irr::scene::SSkinMeshBuffer *buffer = mesh->addMeshBuffer();
        // The counts stand in buffer order and are what attachments and weights are checked
        // against below.
        if (ReadSkinBuffer(r, *buffer, textures))
            vertexCounts.push_back(buffer->getVertexCount());
    }
    // The least a joint takes: a name length, a parent, two matrices and five counts, 4 + 4 + 128
    // + 20 = 156 bytes. With 1000 bytes left, at most 6 joints are believed.
    const std::uint32_t jointCount = r.Count(4 + 4 + 2 * 64 + 4 * 5);
    std::vector<irr::scene::ISkinnedMesh::SJoint *> joints;
    std::vector<std::int32_t> parents;
    for (std::uint32_t i = 0; i < jointCount && !r.Failed(); ++i) {
        // Made without a parent, because the parent may come later in the list; the links are set
        // when all joints are there.
        irr::scene::ISkinnedMesh::SJoint *joint = mesh->addJoint(nullptr);
        joints.push_back(joint);
        joint->Name = r.Text();
        const std::int32_t parent = r.Get<std::int32_t>();
        // Range and self are all that can be judged now. Longer rings show only when every parent
        // is known, in DeepestChain below.
        if (parent < -1 || parent >= static_cast<std::int64_t>(jointCount) ||
            parent == static_cast<std::int32_t>(i)) {
            r.Fail("a joint's parent is no other joint");
            break;
        }
        parents.push_back(parent);
        joint->LocalMatrix = r.Matrix();
        joint->GlobalInversedMatrix = r.Matrix();
        const std::uint32_t attached = r.Count(sizeof(std::uint32_t));
        for (std::uint32_t a = 0; a < attached && !r.Failed(); ++a) {
            const std::uint32_t index = r.Get<std::uint32_t>();
            if (index >= vertexCounts.size())
                r.Fail("a joint is attached to no buffer");
            else
                joint->AttachedMeshes.push_back(index);
        }
        ReadKeys(r, *mesh, joint, &irr::scene::ISkinnedMesh::addPositionKey);
        ReadKeys(r, *mesh, joint, &irr::scene::ISkinnedMesh::addScaleKey);
        ReadKeys(r, *mesh, joint, &irr::scene::ISkinnedMesh::addRotationKey);
        const std::uint32_t weights = r.Count(2 + 4 + 4);
        for (std::uint32_t k = 0; k < weights && !r.Failed(); ++k) {
            const irr::u16 bufferId = r.Get<irr::u16>();
            const irr::u32 vertexId = r.Get<irr::u32>();
            const irr::f32 strength = r.Get<irr::f32>();
            if (r.Failed())
                break;
            // The order matters: the buffer must exist before its vertex count can be looked up.
            if (bufferId >= vertexCounts.size() || vertexId >= vertexCounts[bufferId]) {
                r.Fail("a weight names no vertex");
                break;
            }
            irr::scene::ISkinnedMesh::SWeight *weight = mesh->addWeight(joint);
            weight->buffer_id = bufferId;
            weight->vertex_id = vertexId;
            weight->strength = strength;
        }
    }
    // Irrlicht's finalize goes from parent to child by recursion, so rings and very deep chains
    // must be refused before it runs. DeepestChain gives 0 for a ring but also for no joints,
    // hence the look at parents.empty().
    const std::size_t deepest = r.Failed() ? 0 : DeepestChain(parents);
    if (!r.Failed() && !parents.empty() && deepest == 0)
        r.Fail("the joints' parents go round in a ring");
    else if (deepest > kMostJointDepth)
        r.Fail(kJointsTooDeep.c_str());
    if (r.Failed()) {
        mesh->drop();
        return nullptr;
    }
    // Done only after the ring check; the joints without a parent stay roots.
    for (std::size_t i = 0; i < joints.size(); ++i)
        if (parents[i] >= 0)
            joints[static_cast<std::size_t>(parents[i])]->Children.push_back(joints[i]);
    mesh->setAnimationSpeed(speed);
    // Must come last, when buffers, links, keys and weights are in place, since it prepares the
    // animation from them.
    mesh->finalize();
    return mesh;
}

bool Finite(const irr::core::vector3df &v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

bool Finite(const irr::core::matrix4 &m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

// Looks at the numbers that vertices of all three types have: position, normal and the first
// texture coordinates.
bool BufferFinite(const irr::scene::IMeshBuffer &buffer) {
    for (irr::u32 i = 0; i < buffer.getVertexCount(); ++i) {
        const irr::core::vector2df &t = buffer.getTCoords(i);
        if (!Finite(buffer.getPosition(i)) || !Finite(buffer.getNormal(i)) || !std::isfinite(t.X) ||
            !std::isfinite(t.Y))
            return false;
    }
    return true;
}

// Covers both matrices, the keys' values and the weights' strengths. One number that is not finite
// would spread to every vertex the joint moves.
bool JointFinite(const irr::scene::ISkinnedMesh::SJoint &joint) {
    if (!Finite(joint.LocalMatrix) || !Finite(joint.GlobalInversedMatrix))
        return false;
    for (irr::u32 k = 0; k < joint.PositionKeys.size(); ++k)
        if (!Finite(joint.PositionKeys[k].position))
            return false;
    for (irr::u32 k = 0; k < joint.ScaleKeys.size(); ++k)
        if (!Finite(joint.ScaleKeys[k].scale))
            return false;
    for (irr::u32 k = 0; k < joint.RotationKeys.size(); ++k) {
        const irr::core::quaternion &q = joint.RotationKeys[k].rotation;
        if (!std::isfinite(q.X) || !std::isfinite(q.Y) || !std::isfinite(q.Z) ||
            !std::isfinite(q.W))
            return false;
    }
    for (irr::u32 w = 0; w < joint.Weights.size(); ++w)
        if (!std::isfinite(joint.Weights[w].strength))
            return false;
    return true;
}

// ---- Reach ----

// How far a matrix carries a point u = (v, w) of Euclidean lengths: the point part goes to at
// most gain * |v| + shift * |w|, the fourth part to at most lean * |v| + keep * |w|. Chaining
// matrices chains these bounds, so a skeleton's every pose is bounded without animating it.
struct Reach {
    // The defaults are the reach of the identity matrix: lengths stay as they are and nothing is
    // added.
    double gain = 1, shift = 0, lean = 0, keep = 1;
};

// `outer` after `inner`.
Reach Then(const Reach &outer, const Reach &inner) {
    // A product of two 2x2 matrices with `outer` on the left. Outer {2, 5, 0, 1} after inner {3,
    // 1, 0, 1} gives gain 6 and shift 2 * 1 + 5 * 1 = 7: a point 10 away goes to at most 67, as it
    // does by way of 31.
    return {outer.gain * inner.gain + outer.shift * inner.lean,
            outer.gain * inner.shift + outer.shift * inner.keep,
            outer.lean * inner.gain + outer.keep * inner.lean,
            outer.lean * inner.shift + outer.keep * inner.keep};
}

// Taken member by member, so the result bounds whichever of the two matrices is in use.
Reach Larger(const Reach &a, const Reach &b) {
    return {std::max(a.gain, b.gain), std::max(a.shift, b.shift), std::max(a.lean, b.lean),
            std::max(a.keep, b.keep)};
}

// In double, since the square of a large finite float no longer fits a float and would come out as
// infinity.
double Length(double x, double y, double z) {
    return std::sqrt(x * x + y * y + z * z);
}

double Length(const irr::core::vector3df &v) {
    return Length(v.X, v.Y, v.Z);
}

// The 3x3 part's gain is bounded by the square root of the largest row sum of its Gram matrix:
// exactly the scale of a scaled rotation, so chains of real joints are not overestimated.
Reach ReachOf(const irr::core::matrix4 &m) {
    // Each entry of the Gram matrix is the product of two rows of the 3x3 part. A scale by 2 has 4
    // on the diagonal and gives exactly 2; a shear with rows (1,1,0), (0,1,0), (0,0,1) has row
    // sums 3, 1 and 1 and gives about 1.73, a little above its true 1.62.
    double largest = 0;
    for (int i = 0; i < 3; ++i) {
        double row = 0;
        for (int j = 0; j < 3; ++j) {
            double dot = 0;
            for (int k = 0; k < 3; ++k)
                dot += static_cast<double>(m[4 * i + k]) * m[4 * j + k];
            row += std::fabs(dot);
        }
        largest = std::max(largest, row);
    }
    // Irrlicht keeps the translation in elements 12 to 14. Elements 3, 7 and 11 feed the fourth
    // part and are zero in an ordinary affine matrix, so lean is then 0.
    return {std::sqrt(largest), Length(m[12], m[13], m[14]), Length(m[3], m[7], m[11]),
            std::fabs(static_cast<double>(m[15]))};
}

// A joint's local matrix in any pose its keys give. Irrlicht builds it from the interpolated
// keys as rotation, then translation, then scale (only with scale keys), and does not normalise
// the rotation: a quaternion q gives |q|^2 times a rotation plus (1 - |q|^2) on the diagonal.
Reach KeyedReach(const irr::scene::ISkinnedMesh::SJoint &joint) {
    // The largest |q|^2 of the rotation keys, at least 1. When it is clearly more than 1, two
    // slerp factors below 3.2 can lengthen a quaternion up to 6.4 times, and 6.4^2 = 40.96 is
    // rounded up to the 41 below.
    double square = 1; // without rotation keys the rotation is the joint matrix's, normalised
    for (irr::u32 k = 0; k < joint.RotationKeys.size(); ++k) {
        const irr::core::quaternion &q = joint.RotationKeys[k].rotation;
        square =
            std::max(square, static_cast<double>(q.X) * q.X + static_cast<double>(q.Y) * q.Y +
                                 static_cast<double>(q.Z) * q.Z + static_cast<double>(q.W) * q.W);
    }
    // Interpolating between keys that are not unit quaternions may lengthen them: the slerp's
    // factors stay below 3.2 each.
    if (square > 1.02)
        square *= 41;
    // Without scale keys no scale is applied, so it is 1. With them it starts from 0 and takes the
    // largest component, as blending two keys does not pass the larger one: keys of 0.5 throughout
    // give 0.5.
    double scale = 1;
    if (joint.ScaleKeys.size() != 0) {
        scale = 0;
        for (irr::u32 k = 0; k < joint.ScaleKeys.size(); ++k) {
            const irr::core::vector3df &s = joint.ScaleKeys[k].scale;
            scale = std::max({scale, std::fabs(static_cast<double>(s.X)),
                              std::fabs(static_cast<double>(s.Y)),
                              std::fabs(static_cast<double>(s.Z))});
        }
    }
    const irr::core::matrix4 &local = joint.LocalMatrix;
    // Either the matrix's own translation or the position keys place the joint. A point between
    // two keys is no farther out than the farther of them.
    double shift = Length(local[12], local[13], local[14]);
    for (irr::u32 k = 0; k < joint.PositionKeys.size(); ++k)
        shift = std::max(shift, Length(joint.PositionKeys[k].position));
    // With s = |q|^2 of 1 or more, s times a rotation plus (1 - s) on the diagonal stretches by at
    // most s + (s - 1) = 2s - 1; for s = 1 that is 1. The scale multiplies it.
    return {std::max(1.0, 2 * square - 1) * scale, shift, 0, 1};
}

double FarthestVertex(const irr::scene::IMeshBuffer &buffer) {
    // An empty buffer gives 0. A position that is not a number loses every comparison in std::max
    // and would go unseen, so MeshNumbersFinite has to run first.
    double farthest = 0;
    for (irr::u32 i = 0; i < buffer.getVertexCount(); ++i)
        farthest = std::max(farthest, Length(buffer.getPosition(i)));
    return farthest;
}

bool WithinReach(double distance) {
    return distance <= kFarthestVertex; // false for a NaN too
}

// Where a skinned mesh's vertices can go: each weighted vertex to the sum of its weights' pulls
// (a joint's global matrix after its inverse bind matrix), each buffer then by its own matrix,
// or by its joint's global matrix when attached to one.
bool SkinnedWithinReach(irr::scene::ISkinnedMesh &mesh) {
    const irr::core::array<irr::scene::ISkinnedMesh::SJoint *> &joints = mesh.getAllJoints();
    std::unordered_map<const irr::scene::ISkinnedMesh::SJoint *, std::size_t> index;
    for (irr::u32 i = 0; i < joints.size(); ++i)
        index[joints[i]] = i;
    // The number of joints stands for "no parent"; the climb below ends on it.
    std::vector<std::size_t> parent(joints.size(), joints.size());
    for (irr::u32 i = 0; i < joints.size(); ++i)
        for (irr::u32 c = 0; c < joints[i]->Children.size(); ++c) {
            const auto child = index.find(joints[i]->Children[c]);
            if (child != index.end())
                parent[child->second] = i;
        }
    std::vector<Reach> global(joints.size());
    std::vector<bool> known(joints.size(), false);
    for (std::size_t i = 0; i < joints.size(); ++i) {
        // The chain up to a joint already known (or a root), then down again.
        std::vector<std::size_t> chain;
        for (std::size_t j = i; j < joints.size() && !known[j]; j = parent[j]) {
            // A climb cannot pass more joints than there are unless it goes round.
            if (chain.size() > joints.size())
                return false; // a ring of joints
            chain.push_back(j);
        }
        // From the joint nearest the root downwards, so the parent's global reach is known before
        // its child needs it.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const irr::scene::ISkinnedMesh::SJoint &joint = *joints[*it];
            // The matrix as loaded counts even for a joint with keys, so the bound holds for the
            // unanimated pose as well.
            Reach local = ReachOf(joint.LocalMatrix);
            if (joint.PositionKeys.size() + joint.ScaleKeys.size() + joint.RotationKeys.size())
                local = Larger(local, KeyedReach(joint));
            // The local matrix works first and the parent's global one after it.
            global[*it] = parent[*it] < joints.size() ? Then(global[parent[*it]], local) : local;
            known[*it] = true;
        }
    }
    irr::core::array<irr::scene::SSkinMeshBuffer *> &buffers = mesh.getMeshBuffers();
    // For each vertex the sum of its weights' bounds, and for each buffer the reach of the matrix
    // that places it.
    std::vector<std::vector<double>> pulled(buffers.size());
    std::vector<Reach> placed(buffers.size());
    for (irr::u32 b = 0; b < buffers.size(); ++b) {
        pulled[b].assign(buffers[b]->getVertexCount(), 0.0);
        placed[b] = ReachOf(buffers[b]->Transformation);
    }
    for (std::size_t j = 0; j < joints.size(); ++j) {
        const irr::scene::ISkinnedMesh::SJoint &joint = *joints[j];
        // An attached buffer may be drawn by its own matrix or by the joint's, so the larger reach
        // of the two is kept.
        for (irr::u32 a = 0; a < joint.AttachedMeshes.size(); ++a)
            if (joint.AttachedMeshes[a] < buffers.size())
                placed[joint.AttachedMeshes[a]] =
                    Larger(placed[joint.AttachedMeshes[a]], global[j]);
        // A weight takes the vertex into the joint's space by the inverse bind matrix, then out
        // again by the joint's global matrix.
        const Reach pull = Then(global[j], ReachOf(joint.GlobalInversedMatrix));
        for (irr::u32 w = 0; w < joint.Weights.size(); ++w) {
            const irr::scene::ISkinnedMesh::SWeight &weight = joint.Weights[w];
            // ReadSkinned refuses such weights, but MeshWithinReach can also be called with a mesh
            // that did not come through it.
            if (weight.buffer_id >= buffers.size() ||
                weight.vertex_id >= buffers[weight.buffer_id]->getVertexCount())
                continue;
            const double from = Length(buffers[weight.buffer_id]->getPosition(weight.vertex_id));
            // The bounds add up, and a negative strength pulls just as far. Two weights of 0.5
            // with gain 1 and shifts 10 and 20, on a vertex 4 from the origin, give 0.5 * 14 + 0.5
            // * 24 = 19.
            pulled[weight.buffer_id][weight.vertex_id] +=
                std::fabs(static_cast<double>(weight.strength)) * (pull.gain * from + pull.shift);
        }
    }
    for (irr::u32 b = 0; b < buffers.size(); ++b) {
        // The vertices' own places count too, for those without a weight and for the mesh before
        // it is animated.
        double farthest = FarthestVertex(*buffers[b]);
        for (const double v : pulled[b])
            farthest = std::max(farthest, v);
        if (!WithinReach(placed[b].gain * farthest + placed[b].shift))
            return false;
    }
    return true;
}

// Takes the 12 bytes that the writer puts as one vector.
void ReadVector(Reader &r, irr::core::vector3df &v) {
    v.X = r.Get<irr::f32>();
    v.Y = r.Get<irr::f32>();
    v.Z = r.Get<irr::f32>();
}

void ReadBox(Reader &r, irr::core::aabbox3df &box) {
    ReadVector(r, box.MinEdge);
    ReadVector(r, box.MaxEdge);
}

irr::scene::IAnimatedMesh *ReadKeyframes(Reader &r, std::uint32_t type, irr::f32 speed,
                                         const MeshFormTextures &textures) {
    const std::uint8_t kind = r.Get<std::uint8_t>();
    const std::uint32_t count = r.Get<std::uint32_t>();
    const std::uint32_t bufferCount = r.Get<std::uint32_t>();
    if (r.Failed())
        return nullptr;
    if (kind > kLastKind) {
        r.Fail("an unknown kind of keyframes");
        return nullptr;
    }
    // Frame numbers are built from this count later, four to a keyframe for MD2, so the upper
    // bound keeps them within 32 bits; keyframe 0 must exist.
    if (count == 0 || count > kMaxKeyframes) {
        r.Fail("a keyframe count out of range");
        return nullptr;
    }
    Keyframes frames;
    frames.count = count;
    // Each buffer takes far more than one byte, so the count is bounded by the data.
    if (!r.Holds(bufferCount, 1))
        return nullptr;
    std::uint64_t vertices = 0;
    for (std::uint32_t i = 0; i < bufferCount && !r.Failed(); ++i) {
        irr::scene::IMeshBuffer *buffer = ReadStaticBuffer(r, textures);
        if (buffer == nullptr)
            break;
        frames.buffers.push_back(buffer);
        vertices += buffer->getVertexCount();
    }
    // From the first buffer on until `frames` is moved away, each way out on failure goes through
    // here, as the buffers have no other owner. A null `why` keeps the reason the reader already
    // has.
    auto fail = [&frames](Reader &reader, const char *why) {
        if (why != nullptr)
            reader.Fail(why);
        for (irr::scene::IMeshBuffer *buffer : frames.buffers)
            buffer->drop();
        return nullptr;
    };
    if (r.Failed())
        return fail(r, nullptr);
    // Every keyframe's boxes and vertices must all follow before anything is made for them.
    const std::uint64_t frameBytes = 24 + 24ull * bufferCount + 24ull * vertices;
    // The same sum as in WriteKeyframes. It bounds the four arrays below by the bytes that are
    // there.
    if (!r.Holds(count, static_cast<std::size_t>(frameBytes)))
        return fail(r, nullptr);
    frames.meshBoxes.resize(count);
    // Keyframe k's box for buffer b is at k * bufferCount + b: with 3 buffers, keyframe 2 and
    // buffer 1 give 7.
    frames.bufferBoxes.resize(static_cast<std::size_t>(count) * bufferCount);
    frames.positions.resize(static_cast<std::size_t>(count * vertices));
    frames.normals.resize(static_cast<std::size_t>(count * vertices));
    // Runs on through all keyframes and buffers. With buffers of 4 and 6 vertices, keyframe 2
    // begins at 20 and its second buffer at 24.
    std::size_t at = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        ReadBox(r, frames.meshBoxes[k]);
        for (std::uint32_t b = 0; b < bufferCount; ++b) {
            ReadBox(r, frames.bufferBoxes[static_cast<std::size_t>(k) * bufferCount + b]);
            for (irr::u32 v = 0; v < frames.buffers[b]->getVertexCount(); ++v, ++at) {
                ReadVector(r, frames.positions[at]);
                ReadVector(r, frames.normals[at]);
            }
        }
    }
    if (r.Failed())
        return fail(r, nullptr);
    // All keyframes are checked here, as the checks at the end of ReadMeshForm see only frame 0 of
    // such a mesh.
    for (std::size_t i = 0; i < frames.positions.size(); ++i)
        if (!Finite(frames.positions[i]) || !Finite(frames.normals[i]))
            return fail(r, "a vertex, matrix, key or weight is not a finite number");
    for (const irr::core::vector3df &position : frames.positions)
        if (!WithinReach(Length(position)))
            return fail(r, kBeyondReach);
    if (kind == kMd2Frames) {
        std::vector<Md2Loop> standard(irr::scene::EMAT_COUNT);
        for (Md2Loop &loop : standard) {
            loop.begin = r.Get<irr::s32>();
            loop.end = r.Get<irr::s32>();
            loop.fps = r.Get<irr::s32>();
        }
        // The least a named loop takes: a name length and three numbers, 16 bytes.
        const std::uint32_t named = r.Count(4 + 3 * 4);
        std::vector<Md2Loop> loops;
        for (std::uint32_t i = 0; i < named && !r.Failed(); ++i) {
            Md2Loop loop;
            loop.name = r.Text().c_str();
            loop.begin = r.Get<irr::s32>();
            loop.end = r.Get<irr::s32>();
            loop.fps = r.Get<irr::s32>();
            loops.push_back(loop);
        }
        if (r.Failed())
            return fail(r, nullptr);
        return CreateMd2Mesh(std::move(frames), speed, std::move(standard), std::move(loops));
    }
    if (kind == kMd3Frames) {
        const std::uint32_t tagCount = r.Count(4);
        std::vector<std::string> names;
        for (std::uint32_t t = 0; t < tagCount && !r.Failed(); ++t)
            names.push_back(r.Text().c_str());
        // Multiplied in 64 bits and compared before the cast, because Holds takes a 32-bit count
        // and a cut-off product would pass it.
        const std::uint64_t tagFrames = static_cast<std::uint64_t>(tagCount) * count;
        if (r.Failed() || tagFrames > std::numeric_limits<irr::u32>::max() ||
            !r.Holds(static_cast<std::uint32_t>(tagFrames), 7 * 4))
            return fail(r, r.Failed() ? nullptr : "too many tags");
        std::vector<Md3TagFrame> tags(static_cast<std::size_t>(tagFrames));
        for (Md3TagFrame &tag : tags) {
            // Tag t of keyframe k is at k * tagCount + t, the order in which WriteKeyframes puts
            // them.
            ReadVector(r, tag.position);
            tag.rotation.X = r.Get<irr::f32>();
            tag.rotation.Y = r.Get<irr::f32>();
            tag.rotation.Z = r.Get<irr::f32>();
            tag.rotation.W = r.Get<irr::f32>();
        }
        for (const Md3TagFrame &tag : tags)
            if (!Finite(tag.position) || !std::isfinite(tag.rotation.X) ||
                !std::isfinite(tag.rotation.Y) || !std::isfinite(tag.rotation.Z) ||
                !std::isfinite(tag.rotation.W))
                r.Fail("a vertex, matrix, key or weight is not a finite number");
            else if (!WithinReach(Length(tag.position)))
                r.Fail(kBeyondReach);
        if (r.Failed())
            return fail(r, nullptr);
        return CreateMd3Mesh(std::move(frames), speed, std::move(names), std::move(tags));
    }
    return CreateFrameMesh(std::move(frames), speed, PlainType(type));
}

// Frame 0 as the loader made it; a skinned mesh is not animated for it.
irr::scene::IMesh *LoadedFrame(irr::scene::IAnimatedMesh *mesh) {
    return mesh->getMeshType() == irr::scene::EAMT_SKINNED ? static_cast<irr::scene::IMesh *>(mesh)
                                                           : mesh->getMesh(0);
}

} // namespace

bool MeshNumbersFinite(irr::scene::IAnimatedMesh *mesh) {
    // The joints are checked for a skinned mesh only; the vertices are checked for every mesh, but
    // in frame 0 alone. A mesh without a frame 0 passes.
    if (mesh->getMeshType() == irr::scene::EAMT_SKINNED) {
        auto *skinned = static_cast<irr::scene::ISkinnedMesh *>(mesh);
        for (irr::u32 j = 0; j < skinned->getAllJoints().size(); ++j)
            if (!JointFinite(*skinned->getAllJoints()[j]))
                return false;
    }
    irr::scene::IMesh *frame = LoadedFrame(mesh);
    for (irr::u32 b = 0; frame != nullptr && b < frame->getMeshBufferCount(); ++b)
        if (!BufferFinite(*frame->getMeshBuffer(b)))
            return false;
    return true;
}

const char kBeyondReach[] = "its vertices lie too far out to be drawn";

// Kept as a lasting string because the reader stores only the pointer from c_str() until the
// reason is copied out.
const std::string kJointsTooDeep =
    "its joints nest deeper than " + std::to_string(kMostJointDepth) + " levels";

bool JointsWithinDepth(irr::scene::IAnimatedMesh *mesh) {
    // Other meshes have no joints to nest, and a skinned mesh without joints has depth 0; both
    // pass.
    return mesh->getMeshType() != irr::scene::EAMT_SKINNED ||
           DeepestChain(JointParents(*static_cast<irr::scene::ISkinnedMesh *>(mesh))) <=
               kMostJointDepth;
}

bool MeshWithinReach(irr::scene::IAnimatedMesh *mesh) {
    // A skinned mesh is bounded over all its poses, any other by its frame 0; ReadKeyframes has
    // measured the remaining keyframes itself.
    if (mesh->getMeshType() == irr::scene::EAMT_SKINNED)
        return SkinnedWithinReach(*static_cast<irr::scene::ISkinnedMesh *>(mesh));
    irr::scene::IMesh *frame = LoadedFrame(mesh);
    for (irr::u32 b = 0; frame != nullptr && b < frame->getMeshBufferCount(); ++b)
        if (!WithinReach(FarthestVertex(*frame->getMeshBuffer(b))))
            return false;
    return true;
}

void ClearUnsetVertexNumbers(irr::scene::IAnimatedMesh *mesh) {
    // Changes the mesh in place, so it has to run before MeshNumbersFinite to have an effect
    // there. Positions are left alone, and a bad one is still found by that check.
    irr::scene::IMesh *frame = LoadedFrame(mesh);
    for (irr::u32 b = 0; frame != nullptr && b < frame->getMeshBufferCount(); ++b) {
        irr::scene::IMeshBuffer &buffer = *frame->getMeshBuffer(b);
        for (irr::u32 i = 0; i < buffer.getVertexCount(); ++i) {
            if (!Finite(buffer.getNormal(i)))
                buffer.getNormal(i).set(0, 0, 0);
            irr::core::vector2df &t = buffer.getTCoords(i);
            // Both coordinates go when one is bad: (NaN, 0.5) becomes (0, 0).
            if (!std::isfinite(t.X) || !std::isfinite(t.Y))
                t.set(0, 0);
        }
    }
}

bool WriteMeshForm(irr::scene::IAnimatedMesh *mesh, std::string &out) {
    // Appends to `out`. False means the keyframes would take too many bytes; the magic and the
    // head have been appended by then, so what was added is no usable form.
    Writer w(out);
    w.Bytes(kMagic, sizeof kMagic);
    const irr::scene::E_ANIMATED_MESH_TYPE type = mesh->getMeshType();
    const bool skinned = type == irr::scene::EAMT_SKINNED;
    const KeyframeKind kind = type == irr::scene::EAMT_MD2   ? kMd2Frames
                              : type == irr::scene::EAMT_MD3 ? kMd3Frames
                                                             : kEachFrame;
    // MD2 and MD3 meshes are keyframed even with a single frame, since only that body carries
    // their loops or tags.
    const bool keyframed = !skinned && (kind != kEachFrame || mesh->getFrameCount() > 1);
    // Where the kind byte lies, which may be changed below. It is remembered as a place because
    // `out` may have held something before.
    const std::size_t head = out.size();
    w.Put(skinned ? kSkinned : keyframed ? kKeyframed : kStatic);
    w.Put(static_cast<std::uint32_t>(type));
    const irr::f32 speed = mesh->getAnimationSpeed();
    // ReadMeshForm refuses a speed that is not finite, so such a speed is written as 0.
    w.Put(std::isfinite(speed) ? speed : 0.f);
    if (skinned) {
        WriteSkinned(w, *static_cast<irr::scene::ISkinnedMesh *>(mesh));
        return true;
    }
    if (keyframed) {
        bool tooLarge = false;
        // A failed WriteKeyframes has added nothing to `out`, so changing the kind byte is enough
        // to go on as a static mesh. The type in the head may still say MD2 or MD3; PlainType
        // makes it unknown on reading.
        if (WriteKeyframes(mesh, kind, out, tooLarge))
            return true;
        if (tooLarge)
            return false;
        // Frames that differ in their buffers cannot be keyframes: frame 0 stands alone.
        out[head] = static_cast<char>(kStatic);
    }
    irr::scene::IMesh *frame = mesh->getMesh(0);
    // No frame 0 gives a valid form with no buffers.
    const irr::u32 count = frame != nullptr ? frame->getMeshBufferCount() : 0;
    w.Put(static_cast<std::uint32_t>(count));
    for (irr::u32 i = 0; i < count; ++i)
        WriteBuffer(w, *frame->getMeshBuffer(i));
    return true;
}

irr::scene::IAnimatedMesh *ReadMeshForm(const void *data, std::size_t size,
                                        irr::scene::ISceneManager *sceneManager,
                                        const MeshFormTextures &textures, std::string *why,
                                        const std::atomic<bool> *cancelled) {
    // The mesh returned carries one reference that the caller must drop. On null, the first reason
    // goes to `why` when that is given.
    Reader r(data, size);
    r.m_cancelled = cancelled;
    char magic[sizeof kMagic] = {};
    // After a failure here the reads below only give zeros, and the single check before the kind
    // is looked at is enough.
    if (!r.Take(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
        r.Fail("it is not a mesh form");
    const std::uint8_t kind = r.Get<std::uint8_t>();
    const std::uint32_t type = r.Get<std::uint32_t>();
    const irr::f32 speed = r.Get<irr::f32>();
    irr::scene::IAnimatedMesh *mesh = nullptr;
    if (!r.Failed() && !std::isfinite(speed))
        r.Fail("the animation speed is not a finite number");
    if (!r.Failed()) {
        if (kind == kStatic)
            mesh = ReadStatic(r, type, speed, textures);
        else if (kind == kSkinned)
            mesh = ReadSkinned(r, speed, sceneManager, textures);
        else if (kind == kKeyframed)
            mesh = ReadKeyframes(r, type, speed, textures);
        else
            r.Fail("an unknown mesh kind");
    }
    // The cheap checks come first, and the flag is looked at again before the long ones. Finite
    // numbers are settled before reach, whose maxima would pass over a NaN.
    if (mesh != nullptr && !r.AtEnd())
        r.Fail("bytes follow the mesh");
    else if (mesh != nullptr && cancelled != nullptr && cancelled->load())
        r.Fail(kCancelledRead);
    else if (mesh != nullptr && !MeshNumbersFinite(mesh))
        r.Fail("a vertex, matrix, key or weight is not a finite number");
    else if (mesh != nullptr && !MeshWithinReach(mesh))
        r.Fail(kBeyondReach);
    // A mesh that was built but then refused must be released here, as nobody else knows of it.
    if (mesh != nullptr && r.Failed()) {
        mesh->drop();
        mesh = nullptr;
    }
    if (mesh == nullptr && why != nullptr)
        *why = r.Why();
    return mesh;
}

std::vector<std::string> MeshFormTextureNames(const void *data, std::size_t size) {
    std::vector<std::string> names;
    // Reads the whole form for the sake of the callback. Without a scene manager a skinned form
    // takes the path that reads only its buffers and then fails, so the names count whether or not
    // a mesh comes back; a damaged form gives those met before the damage.
    irr::scene::IAnimatedMesh *mesh = ReadMeshForm(
        data, size, nullptr,
        [&names](const irr::io::path &name) -> irr::video::ITexture * {
            // Each name is kept once, in the order of its first use. Returning null leaves the
            // layer without a texture, so nothing is loaded.
            if (std::find(names.begin(), names.end(), name.c_str()) == names.end())
                names.push_back(name.c_str());
            return nullptr;
        },
        nullptr);
    if (mesh != nullptr)
        mesh->drop();
    return names;
}

} // namespace qorv
