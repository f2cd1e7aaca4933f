// Irrlicht's array copies an element before it grows (irrArray.h, insert), which GCC takes for a
// use after free when the element is an MD3 tag.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
#include "scene/KeyframeMesh.h"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qorv {

namespace {

using irr::f32;
using irr::s32;
using irr::u32;

// The mesh side of every keyframe kind: the buffers, and writing a blend of two keyframes into
// them. Frame indices reaching here are always inside the keyframes.
template <class Interface> class FrameMeshBase : public Interface {
public:
    // Takes over the buffers' references and needs at least one keyframe. The loop must come
    // first, since Linear finds its vertices by the offsets it fills: buffers of 10 and 20
    // vertices start at 0 and 10, with 30 vertices a keyframe. Writing keyframe 0 gives the
    // buffers a pose and boxes before the first getMesh.
    FrameMeshBase(Keyframes frames, f32 speed) : m_frames(std::move(frames)), m_speed(speed) {
        u32 first = 0;
        for (irr::scene::IMeshBuffer *buffer : m_frames.buffers) {
            m_firstVertex.push_back(first);
            first += buffer->getVertexCount();
        }
        m_frameVertices = first;
        Linear(0, 0, 0.f);
        TakeBoxes(0);
    }
    ~FrameMeshBase() override {
        for (irr::scene::IMeshBuffer *buffer : m_frames.buffers)
            buffer->drop();
    }
    FrameMeshBase(const FrameMeshBase &) = delete;
    FrameMeshBase &operator=(const FrameMeshBase &) = delete;

    u32 getMeshBufferCount() const override { return static_cast<u32>(m_frames.buffers.size()); }
    irr::scene::IMeshBuffer *getMeshBuffer(u32 nr) const override {
        return nr < m_frames.buffers.size() ? m_frames.buffers[nr] : nullptr;
    }
    // The first buffer with an equal material wins; null when none has it.
    irr::scene::IMeshBuffer *getMeshBuffer(const irr::video::SMaterial &material) const override {
        for (irr::scene::IMeshBuffer *buffer : m_frames.buffers)
            if (buffer->getMaterial() == material)
                return buffer;
        return nullptr;
    }
    const irr::core::aabbox3df &getBoundingBox() const override { return m_box; }
    void setBoundingBox(const irr::core::aabbox3df &box) override { m_box = box; }
    void setMaterialFlag(irr::video::E_MATERIAL_FLAG flag, bool newvalue) override {
        for (irr::scene::IMeshBuffer *buffer : m_frames.buffers)
            buffer->getMaterial().setFlag(flag, newvalue);
    }
    void setHardwareMappingHint(irr::scene::E_HARDWARE_MAPPING hint,
                                irr::scene::E_BUFFER_TYPE type) override {
        for (irr::scene::IMeshBuffer *buffer : m_frames.buffers)
            buffer->setHardwareMappingHint(hint, type);
    }
    void setDirty(irr::scene::E_BUFFER_TYPE type) override {
        for (irr::scene::IMeshBuffer *buffer : m_frames.buffers)
            buffer->setDirty(type);
    }
    f32 getAnimationSpeed() const override { return m_speed; }
    void setAnimationSpeed(f32 fps) override { m_speed = fps; }

protected:
    u32 Count() const { return m_frames.count; }
    // Relies on count being at least one: with zero the unsigned subtraction would wrap to the
    // largest u32.
    u32 Last() const { return m_frames.count - 1; }
    //! `value` held inside the keyframes.
    u32 Inside(std::int64_t value) const {
        // Compared as signed 64-bit values, so a negative keyframe becomes 0 instead of wrapping
        // to a huge index.
        return static_cast<u32>(std::min<std::int64_t>(std::max<std::int64_t>(value, 0), Last()));
    }

    //! Each value a + t (b - a), as Irrlicht's MD3 mesh blends.
    void Linear(u32 a, u32 b, f32 t) {
        // Normals are blended like positions and are not brought back to unit length. The boxes
        // are left alone, so a caller follows this with TakeBoxes or RecalculateBoxes.
        Each(a, b, [t](const irr::core::vector3df &one, const irr::core::vector3df &two) {
            return irr::core::vector3df(one.X + t * (two.X - one.X), one.Y + t * (two.Y - one.Y),
                                        one.Z + t * (two.Z - one.Z));
        });
    }
    //! Each value two.getInterpolated(one, t), as Irrlicht's MD2 mesh blends, boxes too.
    void Interpolated(u32 a, u32 b, f32 t) {
        Each(a, b, [t](const irr::core::vector3df &one, const irr::core::vector3df &two) {
            // getInterpolated weighs its argument by 1 - t and its own object by t, so the call on
            // `two` gives `one` at 0 and `two` at 1.
            return two.getInterpolated(one, t);
        });
        const std::size_t n = m_frames.buffers.size();
        for (std::size_t i = 0; i < n; ++i)
            m_frames.buffers[i]->setBoundingBox(m_frames.bufferBoxes[b * n + i].getInterpolated(
                m_frames.bufferBoxes[a * n + i], t));
        UniteBoxes();
    }
    //! The boxes keyframe `a` was given.
    void TakeBoxes(u32 a) {
        // Boxes lie keyframe by keyframe: with three buffers, buffer 1 of keyframe 2 is at 2 * 3 +
        // 1 = 7.
        const std::size_t n = m_frames.buffers.size();
        for (std::size_t i = 0; i < n; ++i)
            m_frames.buffers[i]->setBoundingBox(m_frames.bufferBoxes[a * n + i]);
        m_box = m_frames.meshBoxes[a];
    }
    //! Each buffer's box from its vertices, the mesh's from theirs.
    void RecalculateBoxes() {
        for (irr::scene::IMeshBuffer *buffer : m_frames.buffers)
            buffer->recalculateBoundingBox();
        UniteBoxes();
    }

private:
    // Runs `mix` over every vertex of keyframes `a` and `b` and writes the results into the
    // buffers. Both indices must already be inside the keyframes, as nothing is checked here. With
    // 30 vertices a keyframe, vertex 5 of a buffer that starts at 10 is read from 2 * 30 + 10 + 5
    // = 75 for keyframe 2.
    template <typename Mix> void Each(u32 a, u32 b, Mix mix) {
        const std::size_t offsetA = static_cast<std::size_t>(a) * m_frameVertices;
        const std::size_t offsetB = static_cast<std::size_t>(b) * m_frameVertices;
        for (std::size_t i = 0; i < m_frames.buffers.size(); ++i) {
            irr::scene::IMeshBuffer *buffer = m_frames.buffers[i];
            const std::size_t first = m_firstVertex[i];
            for (u32 v = 0; v < buffer->getVertexCount(); ++v) {
                buffer->getPosition(v) = mix(m_frames.positions[offsetA + first + v],
                                             m_frames.positions[offsetB + first + v]);
                buffer->getNormal(v) = mix(m_frames.normals[offsetA + first + v],
                                           m_frames.normals[offsetB + first + v]);
            }
            // Tells the driver that the vertices changed; a copy kept in a hardware buffer would
            // otherwise go on showing the old pose.
            buffer->setDirty(irr::scene::EBT_VERTEX);
        }
    }
    // Starts from the first buffer's box rather than from m_box, which still holds the previous
    // pose and would make the box grow from call to call. A mesh without buffers gets a box of a
    // single point at the origin.
    void UniteBoxes() {
        if (m_frames.buffers.empty()) {
            m_box.reset(0, 0, 0);
            return;
        }
        m_box = m_frames.buffers[0]->getBoundingBox();
        for (std::size_t i = 1; i < m_frames.buffers.size(); ++i)
            m_box.addInternalBox(m_frames.buffers[i]->getBoundingBox());
    }

    Keyframes m_frames;
    f32 m_speed;
    // Where each buffer's vertices begin within one keyframe, in buffer order.
    std::vector<u32> m_firstVertex;
    u32 m_frameVertices = 0;
    // The box of the pose now in the buffers, or what setBoundingBox gave until the next getMesh
    // replaces it.
    irr::core::aabbox3df m_box;
};

// Four frame numbers a keyframe; between two keyframes the positions are blended; a loop's last
// keyframe blends back to its first.
const s32 kMd2Shift = 2;

// Frame numbers count quarters of a keyframe, so ten keyframes answer to 40 frames and frame 6 is
// halfway between keyframes 1 and 2. The loops only describe ranges to callers; getMesh plays
// whatever range it is passed.
class Md2Mesh : public FrameMeshBase<irr::scene::IAnimatedMeshMD2> {
public:
    Md2Mesh(Keyframes frames, f32 speed, std::vector<Md2Loop> standard, std::vector<Md2Loop> named)
        : FrameMeshBase(std::move(frames), speed), m_standard(std::move(standard)),
          m_named(std::move(named)) {}

    u32 getFrameCount() const override { return Count() << kMd2Shift; }
    irr::scene::E_ANIMATED_MESH_TYPE getMeshType() const override { return irr::scene::EAMT_MD2; }

    irr::scene::IMesh *getMesh(s32 frame, s32, s32 startFrameLoop, s32 endFrameLoop) override {
        const u32 count = getFrameCount();
        // The unsigned comparison brings negative frames in as well: with 40 frames, -1 is read as
        // 4294967295 and becomes 15. A frame equal to the count is not wrapped; Inside later holds
        // it at the last keyframe.
        if (static_cast<u32>(frame) > count)
            frame = static_cast<s32>(static_cast<u32>(frame) % count);
        if (startFrameLoop == -1 && endFrameLoop == -1) {
            startFrameLoop = 0;
            endFrameLoop = static_cast<s32>(count);
        }
        std::int64_t first = frame >> kMd2Shift;
        std::int64_t second = first;
        // For a loop of no length `second` stays equal to `first`, so this weight shows that
        // keyframe unblended.
        f32 div = 1.f;
        if (static_cast<std::int64_t>(endFrameLoop) - startFrameLoop != 0) {
            const u32 start = static_cast<u32>(startFrameLoop >> kMd2Shift);
            const u32 end = static_cast<u32>(endFrameLoop >> kMd2Shift);
            // With ten keyframes and a loop from 0 to 39, `end` is 9: frame 38 has `first` 9,
            // `second` wraps to 0, and `div` is 2 / 4, halfway back to the start.
            second = static_cast<u32>(first) + 1 > end ? start : first + 1;
            div = static_cast<f32>(frame & ((1 << kMd2Shift) - 1)) * (1.f / (1 << kMd2Shift));
        }
        // The loop bounds come from the caller unchecked, so both keyframes are brought into range
        // here, before they index the arrays.
        Interpolated(Inside(first), Inside(second), div);
        // The pose lives in this mesh's own buffers, so the next call for another frame overwrites
        // what an earlier caller was given.
        return this;
    }

    void getFrameLoop(irr::scene::EMD2_ANIMATION_TYPE type, s32 &outBegin, s32 &outEnd,
                      s32 &outFPS) const override {
        // A kind without a loop leaves the three outputs as the caller set them.
        if (type < 0 || static_cast<std::size_t>(type) >= m_standard.size())
            return;
        outBegin = m_standard[type].begin;
        outEnd = m_standard[type].end;
        outFPS = m_standard[type].fps;
    }
    // Names are compared exactly and the first match wins; on false the outputs are untouched.
    bool getFrameLoop(const irr::c8 *name, s32 &outBegin, s32 &outEnd, s32 &outFPS) const override {
        for (const Md2Loop &loop : m_named) {
            if (name != nullptr && loop.name == name) {
                outBegin = loop.begin;
                outEnd = loop.end;
                outFPS = loop.fps;
                return true;
            }
        }
        return false;
    }
    s32 getAnimationCount() const override { return static_cast<s32>(m_named.size()); }
    // The text belongs to the mesh and must not be used after the mesh is gone.
    const irr::c8 *getAnimationName(s32 nr) const override {
        return nr >= 0 && static_cast<std::size_t>(nr) < m_named.size() ? m_named[nr].name.c_str()
                                                                        : nullptr;
    }

private:
    std::vector<Md2Loop> m_standard;
    std::vector<Md2Loop> m_named;
};

// Shifts past this would overflow the frame count.
const u32 kMd3MaxShift = 16;

// Holds the tags twice: m_original has those of every keyframe in one flat list, keyframe by
// keyframe, and m_tagsNow has one blended set for the pose last asked for. getMesh moves vertices
// and tags together, so that attached parts stay in step with the body.
class Md3Mesh : public FrameMeshBase<irr::scene::IAnimatedMeshMD3> {
public:
    Md3Mesh(Keyframes frames, f32 speed, std::vector<std::string> tagNames,
            std::vector<Md3TagFrame> tags)
        : FrameMeshBase(std::move(frames), speed), m_tagCount(tagNames.size()) {
        m_original = new irr::scene::SMD3Mesh;
        m_original->MD3Header.numFrames = static_cast<s32>(Count());
        m_original->MD3Header.numTags = static_cast<s32>(m_tagCount);
        m_original->MD3Header.numMeshes = 0; // the vertices live in the keyframes
        // `tags` is indexed directly, so it must hold an entry for every name in every keyframe:
        // 10 keyframes with 3 tags need 30.
        for (std::size_t f = 0; f < Count(); ++f) {
            for (std::size_t t = 0; t < m_tagCount; ++t) {
                irr::scene::SMD3QuaternionTag tag(tagNames[t].c_str());
                tag.position = tags[f * m_tagCount + t].position;
                tag.rotation = tags[f * m_tagCount + t].rotation;
                m_original->TagList.push_back(tag);
            }
        }
        // Seeding from keyframe 0 gives the list its length and names; getMesh later overwrites
        // only positions and rotations.
        for (std::size_t t = 0; t < m_tagCount; ++t)
            m_tagsNow.push_back(m_original->TagList[static_cast<u32>(t)]);
    }
    ~Md3Mesh() override { m_original->drop(); }

    u32 getFrameCount() const override { return Count() << m_shift; }
    irr::scene::E_ANIMATED_MESH_TYPE getMeshType() const override { return irr::scene::EAMT_MD3; }

    irr::scene::IMesh *getMesh(s32 frame, s32, s32 startFrameLoop, s32 endFrameLoop) override {
        const std::int64_t start = std::max<s32>(0, startFrameLoop >> m_shift);
        // A negative loop end stands for the last keyframe, just as a negative start is raised to
        // 0.
        const std::int64_t end =
            endFrameLoop < 0 ? static_cast<std::int64_t>(Last()) : endFrameLoop >> m_shift;
        // Despite its name this is the number of frame steps in a keyframe. Frames are shifted
        // back by half of that: with a shift of 2, frame 7 becomes 5, which is keyframe 1 with a
        // blend of 0.25. With a shift of 0 the blend is 0 and each frame is a keyframe.
        const s32 mask = 1 << m_shift;
        const std::int64_t centred = static_cast<std::int64_t>(frame) - (mask >> 1);
        const f32 blend = static_cast<f32>(centred & (mask - 1)) * irr::core::reciprocal(f32(mask));
        const std::int64_t at = centred >> m_shift;
        std::int64_t a = 0, b = 0;
        if (m_loop) {
            // The half step back can fall before the loop's start. Frame 0 with a shift of 2 gives
            // keyframe -1 and blend 0.5, which here becomes halfway from the loop's last keyframe
            // to its first.
            a = at < start ? end : at;
            b = a + 1 > end ? start : a + 1;
        } else {
            a = std::min(std::max(at, start), end);
            b = std::min(a + 1, end);
        }
        const u32 frameA = Inside(a), frameB = Inside(b);
        Linear(frameA, frameB, blend);
        // Has to follow Linear, because it measures the vertices just written; the boxes given
        // with the keyframes serve only the first pose.
        RecalculateBoxes();
        for (std::size_t t = 0; t < m_tagCount; ++t) {
            const irr::scene::SMD3QuaternionTag &qA =
                m_original->TagList[static_cast<u32>(frameA * m_tagCount + t)];
            const irr::scene::SMD3QuaternionTag &qB =
                m_original->TagList[static_cast<u32>(frameB * m_tagCount + t)];
            irr::scene::SMD3QuaternionTag &d = m_tagsNow[static_cast<u32>(t)];
            // Rotations are slerped, since blending their components one by one would not keep
            // them at unit length.
            d.rotation.slerp(qA.rotation, qB.rotation, blend);
            d.position.X = qA.position.X + blend * (qB.position.X - qA.position.X);
            d.position.Y = qA.position.Y + blend * (qB.position.Y - qA.position.Y);
            d.position.Z = qA.position.Z + blend * (qB.position.Z - qA.position.Z);
        }
        return this;
    }

    // Changes what a frame number means, and getFrameCount with it: ten keyframes are 10 frames at
    // shift 0 and 40 at shift 2. Loop bounds a caller already holds have to be scaled to match.
    void setInterpolationShift(u32 shift, u32 loopMode) override {
        m_shift = std::min(shift, kMd3MaxShift);
        m_loop = loopMode != 0;
    }
    irr::scene::SMD3QuaternionTagList *getTagList(s32 frame, s32 detailLevel, s32 startFrameLoop,
                                                  s32 endFrameLoop) override {
        // Called for its side effect of filling m_tagsNow; it also moves the vertices to that
        // frame. The list returned is the mesh's own and changes with the next call.
        getMesh(frame, detailLevel, startFrameLoop, endFrameLoop);
        return &m_tagsNow;
    }
    //! The header and the tags of every keyframe; no buffers: the vertices are in the keyframes.
    irr::scene::SMD3Mesh *getOriginalMesh() override { return m_original; }

private:
    std::size_t m_tagCount;
    irr::scene::SMD3Mesh *m_original = nullptr;
    irr::scene::SMD3QuaternionTagList m_tagsNow;
    u32 m_shift = 0;
    bool m_loop = false;
};

// Ignores the loop bounds it is passed and does not wrap: frames before the first keyframe or past
// the last hold that keyframe.
class FrameMesh : public FrameMeshBase<irr::scene::IAnimatedMesh> {
public:
    FrameMesh(Keyframes frames, f32 speed, irr::scene::E_ANIMATED_MESH_TYPE type)
        : FrameMeshBase(std::move(frames), speed), m_type(type) {}

    u32 getFrameCount() const override { return Count(); }
    irr::scene::E_ANIMATED_MESH_TYPE getMeshType() const override { return m_type; }

    irr::scene::IMesh *getMesh(s32 frameInt, s32 detailLevel, s32, s32) override {
        // Frame 3 with a detail level of 250 is 3.25: keyframe 3 blended a quarter of the way to
        // keyframe 4.
        const f32 frame = static_cast<f32>(frameInt) + static_cast<f32>(detailLevel) * 0.001f;
        u32 a = 0;
        f32 blend = 0.f;
        if (frame >= static_cast<f32>(Last())) {
            a = Last();
        } else if (frame > 0.f) {
            a = static_cast<u32>(frame);
            blend = frame - static_cast<f32>(a);
        }
        Linear(a, std::min(a + 1, Last()), blend);
        // The boxes are those of the lower keyframe as given, not blended with the vertices.
        TakeBoxes(a);
        return this;
    }

private:
    irr::scene::E_ANIMATED_MESH_TYPE m_type;
};

} // namespace

// The caller gets the mesh's one reference and must drop it; the mesh then drops its buffers.
irr::scene::IAnimatedMesh *CreateMd2Mesh(Keyframes frames, irr::f32 speed,
                                         std::vector<Md2Loop> standard,
                                         std::vector<Md2Loop> named) {
    return new Md2Mesh(std::move(frames), speed, std::move(standard), std::move(named));
}

irr::scene::IAnimatedMesh *CreateMd3Mesh(Keyframes frames, irr::f32 speed,
                                         std::vector<std::string> tagNames,
                                         std::vector<Md3TagFrame> tags) {
    return new Md3Mesh(std::move(frames), speed, std::move(tagNames), std::move(tags));
}

irr::scene::IAnimatedMesh *CreateFrameMesh(Keyframes frames, irr::f32 speed,
                                           irr::scene::E_ANIMATED_MESH_TYPE type) {
    return new FrameMesh(std::move(frames), speed, type);
}

} // namespace qorv
