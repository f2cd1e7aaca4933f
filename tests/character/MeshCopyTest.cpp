// Private copies of face meshes, and the character's four voice operations. NULL driver.
#include <gtest/gtest.h>

#include <CDynamicMeshBuffer.h>
#include <irrlicht.h>

#include "CharacterTestAccess.h"
#include "ModelTestSupport.h"
#include "character/FaceShapes.h"
#include "qorv_castdump_format.h"

using qorvtest::CastCharacter;
using qorvtest::NullDevice;

namespace {

using irr::core::vector3df;

// The texture coordinates repeat x and y, so vertices at different places also differ in them, and
// a copy that mixes up vertices or fields shows. The normal is the same +z throughout.
irr::video::S3DVertex Vertex(float x, float y, float z, irr::u32 colour) {
    return irr::video::S3DVertex(x, y, z, 0.0f, 0.0f, 1.0f, irr::video::SColor(colour), x, y);
}

// One standard buffer of a quad: 4 vertices, 6 indices, a box set apart from the vertices'.
irr::scene::SMesh *Quad() {
    // A new Irrlicht object starts with one reference, and addMeshBuffer takes another. The drop
    // after it gives up the first, so the mesh is left as the buffer's sole owner and frees it
    // when it goes.
    irr::scene::SMeshBuffer *buffer = new irr::scene::SMeshBuffer;
    buffer->Vertices.push_back(Vertex(0, 0, 0, 0xff102030));
    buffer->Vertices.push_back(Vertex(1, 0, 0, 0xff405060));
    buffer->Vertices.push_back(Vertex(1, 1, 0, 0xff708090));
    buffer->Vertices.push_back(Vertex(0, 1, 0, 0xffa0b0c0));
    for (irr::u16 i : {0, 1, 2, 0, 2, 3})
        buffer->Indices.push_back(i);
    buffer->Material.DiffuseColor = irr::video::SColor(0xff336699);
    buffer->BoundingBox = irr::core::aabbox3df(-1, -1, -1, 1, 1, 1);
    irr::scene::SMesh *mesh = new irr::scene::SMesh;
    mesh->addMeshBuffer(buffer);
    buffer->drop();
    // Neither the vertices' extent (0 to 1) nor the buffer's box (-1 to 1) would give these
    // numbers, so a recalculated box in a copy can be told from a carried-over one.
    mesh->BoundingBox = irr::core::aabbox3df(-5, -5, -5, 5, 5, 5);
    return mesh;
}

// A mesh with one buffer of 32-bit indices: a triangle fan of `n` vertices at height y, scaled
// by s, whose indices run backwards.
irr::scene::SMesh *Fan32(float s, float y) {
    irr::scene::CDynamicMeshBuffer *buffer =
        new irr::scene::CDynamicMeshBuffer(irr::video::EVT_STANDARD, irr::video::EIT_32BIT);
    // Five vertices whatever the arguments. With s = 2, vertex 3 lies at (6, y, 18).
    for (int i = 0; i < 5; ++i)
        buffer->getVertexBuffer().push_back(Vertex(s * i, y, s * i * i, 0xffffffff));
    // Three triangles that share vertex 4: 4-3-2, 4-2-1 and 4-1-0. Both calls of this function
    // give the same indices, so two fans differ only in their positions.
    for (irr::u32 i : {4u, 3u, 2u, 4u, 2u, 1u, 4u, 1u, 0u})
        buffer->getIndexBuffer().push_back(i);
    // The buffer's box has to come first: the mesh's own recalculation below merges the boxes of
    // its buffers and does not look at vertices.
    buffer->recalculateBoundingBox();
    irr::scene::SMesh *mesh = new irr::scene::SMesh;
    mesh->addMeshBuffer(buffer);
    buffer->drop();
    mesh->recalculateBoundingBox();
    return mesh;
}

// Irrlicht's getIndices returns a 16-bit pointer whatever the index type, so 32-bit indices need
// the cast before subscripting. Without it, k would step through half indices and read the wrong
// values.
irr::u32 IndexAt(const irr::scene::IMeshBuffer *b, irr::u32 k) {
    return b->getIndexType() == irr::video::EIT_32BIT
               ? static_cast<const irr::u32 *>(static_cast<const void *>(b->getIndices()))[k]
               : b->getIndices()[k];
}

// The members are destroyed in reverse order, so the character goes before the argument and the
// device it was built with. Keep the device declared first.
class MeshCopy : public ::testing::Test {
protected:
    MeshCopy() {
        // The device must be in the argument before the character is constructed from it.
        argument_.device = device_.get();
        character_.reset(new CastCharacter(argument_));
    }
    NullDevice device_;
    qorv::QorvObjectArgument argument_;
    std::unique_ptr<CastCharacter> character_;
};

TEST_F(MeshCopy, NullGivesNull) {
    EXPECT_EQ(character_->createMeshCopy(nullptr), nullptr);
    EXPECT_EQ(character_->CloneAnimatedMesh(nullptr), nullptr);
}

TEST_F(MeshCopy, AQuadCopiesEqualAndIndependentWithTheSourceBox) {
    irr::scene::SMesh *source = Quad();
    // The caller owns the one reference of the returned mesh, hence the drop at the end of the
    // test.
    irr::scene::SMesh *copy = character_->createMeshCopy(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    ASSERT_EQ(copy->getMeshBufferCount(), 1u);
    irr::scene::IMeshBuffer *from = source->getMeshBuffer(0);
    irr::scene::IMeshBuffer *to = copy->getMeshBuffer(0);
    EXPECT_NE(to, from);
    EXPECT_EQ(to->getReferenceCount(), 1); // the copy holds the only reference
    // The format and the counts are asserted, not just expected, because the casts and loops below
    // would read memory wrongly if they did not hold.
    ASSERT_EQ(to->getVertexType(), irr::video::EVT_STANDARD);
    ASSERT_EQ(to->getIndexType(), irr::video::EIT_16BIT);
    ASSERT_EQ(to->getVertexCount(), 4u);
    ASSERT_EQ(to->getIndexCount(), 6u);
    const auto *a = static_cast<const irr::video::S3DVertex *>(from->getVertices());
    const auto *b = static_cast<const irr::video::S3DVertex *>(to->getVertices());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b[i], a[i]) << i; // position, normal, colour, texture coordinates
        EXPECT_EQ(b[i].Color, a[i].Color) << i;
        EXPECT_EQ(b[i].TCoords, a[i].TCoords) << i;
    }
    EXPECT_NE(to->getVertices(), from->getVertices());
    const irr::u16 expected[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(to->getIndices()[k], expected[k]) << k;
    EXPECT_EQ(to->getMaterial().DiffuseColor, irr::video::SColor(0xff336699));
    EXPECT_EQ(to->getBoundingBox(), irr::core::aabbox3df(-1, -1, -1, 1, 1, 1));
    // The source's box, not one worked out from the vertices.
    EXPECT_EQ(copy->getBoundingBox(), irr::core::aabbox3df(-5, -5, -5, 5, 5, 5));

    // Writing through the copy and then reading the source shows that neither vertices nor indices
    // are shared: the source still has (1, 1, 0) at vertex 2 and 0 as its first index.
    to->getPosition(2) = vector3df(7, 7, 7);
    to->getIndices()[0] = 3;
    EXPECT_EQ(from->getPosition(2), vector3df(1, 1, 0));
    EXPECT_EQ(from->getIndices()[0], 0);
    copy->drop();
    source->drop();
}

TEST_F(MeshCopy, TheOtherVertexFormatsKeepTheirFormat) {
    irr::scene::SMesh *source = new irr::scene::SMesh;
    irr::scene::SMeshBufferLightMap *lightMap = new irr::scene::SMeshBufferLightMap;
    // The last two numbers are the second texture coordinate set, the part a plain standard vertex
    // would lose.
    lightMap->Vertices.push_back(irr::video::S3DVertex2TCoords(
        1, 2, 3, irr::video::SColor(0xff00ff00), 0.25f, 0.5f, 0.75f, 1.0f));
    lightMap->Indices.push_back(0);
    source->addMeshBuffer(lightMap);
    lightMap->drop();
    irr::scene::SMeshBufferTangents *tangents = new irr::scene::SMeshBufferTangents;
    tangents->Vertices.push_back(irr::video::S3DVertexTangents(4, 5, 6, 0, 1, 0));
    // The constructor call above leaves the tangent at zero, so it is set here; a copy that lost
    // it would otherwise go unnoticed.
    tangents->Vertices[0].Tangent = vector3df(1, 0, 0);
    tangents->Indices.push_back(0);
    source->addMeshBuffer(tangents);
    tangents->drop();
    irr::scene::SMesh *copy = character_->createMeshCopy(source);
    // Buffers must also keep their order: the light-map buffer stays at 0 and the tangent buffer
    // at 1.
    ASSERT_EQ(copy->getMeshBufferCount(), 2u);
    ASSERT_EQ(copy->getMeshBuffer(0)->getVertexType(), irr::video::EVT_2TCOORDS);
    const auto *l =
        static_cast<const irr::video::S3DVertex2TCoords *>(copy->getMeshBuffer(0)->getVertices());
    EXPECT_EQ(l[0].TCoords2, irr::core::vector2df(0.75f, 1.0f));
    ASSERT_EQ(copy->getMeshBuffer(1)->getVertexType(), irr::video::EVT_TANGENTS);
    const auto *t =
        static_cast<const irr::video::S3DVertexTangents *>(copy->getMeshBuffer(1)->getVertices());
    EXPECT_EQ(t[0].Pos, vector3df(4, 5, 6));
    EXPECT_EQ(t[0].Tangent, vector3df(1, 0, 0));
    copy->drop();
    source->drop();
}

// A buffer of 32-bit indices is copied with its index type, and the face reads its indices by
// type: a blend across three such shapes lands where the weights put it.
TEST_F(MeshCopy, ThirtyTwoBitIndicesCopyAndBlendByTheirType) {
    irr::scene::SMesh *a = Fan32(1.0f, 0.0f);
    irr::scene::SMesh *b = Fan32(2.0f, 4.0f);
    irr::scene::SMesh *copy = character_->createMeshCopy(a);
    ASSERT_EQ(copy->getMeshBufferCount(), 1u);
    const irr::scene::IMeshBuffer *from = a->getMeshBuffer(0);
    irr::scene::IMeshBuffer *to = copy->getMeshBuffer(0);
    ASSERT_EQ(to->getIndexType(), irr::video::EIT_32BIT);
    ASSERT_EQ(to->getIndexCount(), 9u);
    ASSERT_EQ(to->getVertexCount(), 5u);
    for (irr::u32 k = 0; k < 9; ++k)
        EXPECT_EQ(IndexAt(to, k), IndexAt(from, k)) << k;
    for (irr::u32 i = 0; i < 5; ++i)
        EXPECT_EQ(to->getPosition(i), from->getPosition(i)) << i;
    // The copy has to pass as a face shape and match b before it can serve as the target of the
    // blend.
    EXPECT_TRUE(qorv::FaceShapes::Usable(copy));
    EXPECT_TRUE(qorv::FaceShapes::Agree(copy, b));

    // A quarter of the way from a (x = i, y 0, z = i^2) to b (x = 2i, y 4, z = 2i^2).
    qorv::FaceShapes::Blend(copy, a, b, 0.25f);
    // For i = 2 the blend goes a quarter of the way from (2, 0, 4) to (4, 4, 8), which is (2.5, 1,
    // 5). The expected values are exact in a float, so they are compared without a tolerance.
    for (irr::u32 i = 0; i < 5; ++i) {
        const float f = static_cast<float>(i);
        EXPECT_EQ(to->getPosition(i), vector3df(1.25f * f, 1.0f, 1.25f * f * f)) << i;
    }
    copy->drop();
    b->drop();
    a->drop();
}

TEST_F(MeshCopy, ACloneIsAOneFrameMeshOfTheSameTypeWithItsBoxWorkedOut) {
    irr::scene::SMesh *quad = Quad();
    // The animated mesh takes its own reference to the quad, so after the drop the quad pointer
    // stays valid only until source is dropped at the end.
    irr::scene::SAnimatedMesh *source = new irr::scene::SAnimatedMesh(quad, irr::scene::EAMT_OBJ);
    quad->drop();
    irr::scene::IAnimatedMesh *clone = character_->CloneAnimatedMesh(source);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getReferenceCount(), 1);
    EXPECT_EQ(clone->getMeshType(), irr::scene::EAMT_OBJ);
    EXPECT_EQ(clone->getFrameCount(), 1u);
    // getMesh adds no reference, so frame is not dropped here and must not be used once the clone
    // is gone.
    irr::scene::IMesh *frame = clone->getMesh(0);
    EXPECT_NE(frame, quad);
    EXPECT_EQ(frame->getReferenceCount(), 1); // the clone owns its copy
    // Worked out from its one frame, which kept the source's box.
    EXPECT_EQ(frame->getBoundingBox(), irr::core::aabbox3df(-5, -5, -5, 5, 5, 5));
    EXPECT_EQ(clone->getBoundingBox(), irr::core::aabbox3df(-5, -5, -5, 5, 5, 5));
    EXPECT_NE(frame->getMeshBuffer(0)->getVertices(), quad->getMeshBuffer(0)->getVertices());
    clone->drop();
    source->drop();
}

// ---- The voice operations ----

class CountingVoice : public qorv::Voice {
public:
    explicit CountingVoice(bool answer) : qorv::Voice(qorv::QorvObjectArgument()), answer(answer) {}
    // The comma operator counts the call first and then returns the preset answer; the other three
    // overrides do the same.
    bool GetStatus() override { return ++statuses, answer; }
    bool PauseVoice() override { return ++pauses, answer; }
    bool ResumeVoice() override { return ++resumes, answer; }
    bool StopVoice() override { return ++stops, answer; }
    bool answer;
    int statuses = 0, pauses = 0, resumes = 0, stops = 0;
};

TEST(VoiceControl, TheFourReachTheVoiceAndGiveItsAnswer) {
    // Both answers are tried, so an operation that returned a constant would fail in one round.
    // Each round builds a new character and voice, so the counters start from zero and a count of
    // 1 means one call, neither lost nor repeated.
    for (bool answer : {true, false}) {
        qorv::Character character{qorv::QorvObjectArgument()};
        CountingVoice *voice = new CountingVoice(answer);
        qorv::CharacterTestAccess(character).SetVoice(voice);
        EXPECT_EQ(character.GetStatusSpeaking(), answer);
        EXPECT_EQ(character.Pause(), answer);
        EXPECT_EQ(character.Resume(), answer);
        EXPECT_EQ(character.Stop(), answer);
        EXPECT_EQ(voice->statuses, 1);
        EXPECT_EQ(voice->pauses, 1);
        EXPECT_EQ(voice->resumes, 1);
        EXPECT_EQ(voice->stops, 1);
    }
}

// A missing voice gives the same false as a voice that refuses, so the result alone does not tell
// a caller which it was.
TEST(VoiceControl, WithoutAVoiceAllFourAreFalse) {
    qorv::Character character{qorv::QorvObjectArgument()};
    qorv::CharacterTestAccess(character).SetVoice(nullptr);
    EXPECT_FALSE(character.GetStatusSpeaking());
    EXPECT_FALSE(character.Pause());
    EXPECT_FALSE(character.Resume());
    EXPECT_FALSE(character.Stop());
}

} // namespace
