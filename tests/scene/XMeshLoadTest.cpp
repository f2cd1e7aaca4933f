// DirectX meshes through the mesh loader helper, on the NULL driver. The X reader notes every
// object it does not know and skips it (exporters' AnimTicksPerSecond, KeyValuePair,
// ObjectMatrixComment, Header), and some missing semicolons it reads past: such files load as
// Irrlicht loads them itself. Files cut short or broken are refused, each with its line.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <string>
#include <vector>

#include "PropTestSupport.h"
#include "TempDir.h"
#include "foundation/Log.h"
#include "scene/GuardedMeshLoad.h"
#include "scene/Prop.h"

using namespace qorv;
using namespace proptest;
using qorvtest::TempDir;

namespace {

const std::string kXFiles = std::string(QORV_SOURCE_DIR) + "/tests/scene/xfiles/";
const std::string kAssimpX = kModels + "X/";

class XMeshLoad : public PropTest {
protected:
    //! The same counts in the helper's mesh as in Irrlicht's own of the same bytes (buffers,
    //! vertices, indices, materials' colours, joints, weights, frames) and the same poses.
    void ExpectAsIrrlichtLoadsIt(const std::string &name, const std::string &bytes) {
        SCOPED_TRACE(name);
        Log::Clear();
        const std::string file = Write(name, bytes);
        irr::scene::ISceneManager *scene = device_->getSceneManager();
        irr::scene::IAnimatedMesh *mesh = LoadGuardedMesh(scene, file.c_str());
        ASSERT_NE(mesh, nullptr) << LogText();
        const std::string copy = Write("direct-" + name, bytes);
        irr::scene::IAnimatedMesh *direct = scene->getMesh(copy.c_str());
        ASSERT_NE(direct, nullptr);
        EXPECT_EQ(mesh->getMeshType(), direct->getMeshType());
        EXPECT_EQ(mesh->getFrameCount(), direct->getFrameCount());
        ASSERT_EQ(mesh->getMeshBufferCount(), direct->getMeshBufferCount());
        ASSERT_GT(mesh->getMeshBufferCount(), 0u);
        for (irr::u32 i = 0; i < direct->getMeshBufferCount(); ++i) {
            const irr::scene::IMeshBuffer *a = mesh->getMeshBuffer(i);
            const irr::scene::IMeshBuffer *b = direct->getMeshBuffer(i);
            EXPECT_EQ(a->getVertexCount(), b->getVertexCount()) << i;
            EXPECT_EQ(a->getIndexCount(), b->getIndexCount()) << i;
            EXPECT_EQ(a->getMaterial().DiffuseColor, b->getMaterial().DiffuseColor) << i;
        }
        if (direct->getMeshType() != irr::scene::EAMT_SKINNED)
            return;
        auto *skinned = static_cast<irr::scene::ISkinnedMesh *>(mesh);
        auto *own = static_cast<irr::scene::ISkinnedMesh *>(direct);
        ASSERT_EQ(skinned->getJointCount(), own->getJointCount());
        for (irr::u32 j = 0; j < own->getJointCount(); ++j) {
            const irr::scene::ISkinnedMesh::SJoint *a = skinned->getAllJoints()[j];
            const irr::scene::ISkinnedMesh::SJoint *b = own->getAllJoints()[j];
            EXPECT_EQ(std::string(a->Name.c_str()), std::string(b->Name.c_str()));
            EXPECT_EQ(a->Weights.size(), b->Weights.size()) << b->Name.c_str();
        }
        // Keys that repeat their neighbours may be dropped: the poses are what must agree.
        const irr::f32 last = static_cast<irr::f32>(own->getFrameCount() - 1);
        for (const irr::f32 frame : {0.0f, last / 3, last / 2, last}) {
            skinned->animateMesh(frame, 1);
            skinned->skinMesh();
            own->animateMesh(frame, 1);
            own->skinMesh();
            for (irr::u32 i = 0; i < own->getMeshBufferCount(); ++i) {
                const irr::scene::IMeshBuffer *a = skinned->getMeshBuffer(i);
                const irr::scene::IMeshBuffer *b = own->getMeshBuffer(i);
                for (irr::u32 v = 0; v < b->getVertexCount(); ++v)
                    ASSERT_LE(a->getPosition(v).getDistanceFrom(b->getPosition(v)),
                              1e-5f * (1.0f + b->getPosition(v).getLength()))
                        << "frame " << frame << ", buffer " << i << ", vertex " << v;
            }
        }
    }

    //! A load of `bytes` as `name` is refused with the line that names the file and `why`.
    void ExpectRefused(const std::string &name, const std::string &bytes, const std::string &why) {
        SCOPED_TRACE(name);
        const std::string file = Write(name, bytes);
        Log::Clear();
        Prop *prop = Make(name.c_str());
        EXPECT_EQ(prop->openObj(file.c_str()), -1);
        const std::string log = LogText();
        const std::string line = "Mesh: [" + file + "] cannot be loaded: " + why;
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
};

TEST_F(XMeshLoad, SkippedObjectsAndMissingSemicolonsLoadAsIrrlichtLoadsThem) {
    // skinned_ticks: AnimTicksPerSecond; keyvalue_comment: KeyValuePair, ObjectMatrixComment
    // and vertex colours whose list the reader finds no semicolon after; header: Header, and
    // corners shared by two materials, which the reader notes as duplicated.
    for (const char *name : {"skinned_ticks.x", "keyvalue_comment.x", "header.x"}) {
        const std::string bytes = TempDir::read(kXFiles + name);
        ASSERT_FALSE(bytes.empty()) << name;
        ExpectAsIrrlichtLoadsIt(name, bytes);
    }
    // The column as its file writes it: two bones, the upper one keyed.
    irr::scene::IAnimatedMesh *column =
        LoadGuardedMesh(device_->getSceneManager(),
                        Write("column.x", TempDir::read(kXFiles + "skinned_ticks.x")).c_str());
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(column->getMeshType(), irr::scene::EAMT_SKINNED);
    auto *skinned = static_cast<irr::scene::ISkinnedMesh *>(column);
    ASSERT_EQ(skinned->getJointCount(), 2u);
    const irr::scene::ISkinnedMesh::SJoint *lower = skinned->getAllJoints()[0];
    const irr::scene::ISkinnedMesh::SJoint *upper = skinned->getAllJoints()[1];
    EXPECT_EQ(std::string(lower->Name.c_str()), "Lower");
    EXPECT_EQ(std::string(upper->Name.c_str()), "Upper");
    EXPECT_EQ(lower->Weights.size(), 8u);
    EXPECT_EQ(upper->Weights.size(), 4u);
    EXPECT_EQ(upper->RotationKeys.size(), 3u);
    EXPECT_EQ(upper->PositionKeys.size(), 2u);
}

TEST_F(XMeshLoad, TheAssimpSampleXFilesLoadAsIrrlichtLoadsThem) {
    for (const char *name :
         {"anim_test.x", "BCN_Epileptic.X", "Testwuson.X", "fromtruespace_bin32.x",
          "kwxport_test_cubewithvcolors.x", "test.x", "test_cube_text.x", "test_cube_binary.x"}) {
        const std::string bytes = TempDir::read(kAssimpX + name);
        ASSERT_FALSE(bytes.empty()) << name;
        ExpectAsIrrlichtLoadsIt(name, bytes);
    }
}

TEST_F(XMeshLoad, FilesCutShortOrBrokenAreRefusedWithTheirLines) {
    const std::string ticks = TempDir::read(kXFiles + "skinned_ticks.x");
    const std::string header = TempDir::read(kXFiles + "header.x");
    const std::string comment = TempDir::read(kXFiles + "keyvalue_comment.x");
    ASSERT_FALSE(ticks.empty() || header.empty() || comment.empty());
    auto before = [](const std::string &bytes, const std::string &text) {
        return bytes.substr(0, bytes.find(text));
    };
    auto replaced = [](std::string bytes, const std::string &from, const std::string &to) {
        const std::size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
    };
    struct Broken {
        std::string name;
        std::string bytes;
        std::string why;
    };
    const std::string damaged = "damaged";
    const Broken cases[] = {
        // Cut among the corners: the reader reads the rest as numbers and stops at the end.
        {"cutcorners.x", before(ticks, "0.200000;0.500000;-0.200000"), damaged},
        // Cut in a name: the reader skips an object it does not know and stops without a word.
        {"cutname.x", before(ticks, "Normals {"), damaged},
        {"cutweights.x", before(ticks, "\"Upper\""), damaged},
        {"cutkeys.x", before(ticks, "12;4;0.866025"), damaged},
        {"cutmaterials.x", before(comment, "Material {"), damaged},
        // Cut before the mesh: a frame and nothing in it.
        {"cutframe.x", before(ticks, "Mesh Column"), damaged},
        {"header-only.x", "xof 0303txt 0032\n", "it holds nothing to draw"},
        {"short.x", "xof 03", "not a mesh the player reads"},
        // Garbage numbers: past a float's range, letters.
        {"infinite.x", replaced(ticks, "0.200000;1.000000;0.200000;,", "0.200000;1e999;0.200000;,"),
         damaged},
        {"letters.x", replaced(header, " 0.500000;0.600000;-0.500000;,", " zz;qq;-0.500000;,"),
         damaged},
        // A key of a type the reader does not know, a rotation of three numbers: it stops there.
        {"keytype.x", replaced(ticks, "   0;\n   3;\n", "   7;\n   3;\n"), damaged},
        {"keysize.x", replaced(ticks, "12;4;0.866025,", "12;3;0.866025,"), damaged},
        // A brace opened twice: the file's objects never close.
        {"unclosed.x", replaced(header, " MeshNormals {", " MeshNormals {{"), damaged},
        // A face of two corners: Irrlicht's reader says so and then fails in the helper.
        {"twocorners.x", replaced(header, "4;0,4,5,1;,", "2;0,4;,"), "crashed"},
    };
    for (const Broken &c : cases)
        ExpectRefused(c.name, c.bytes, c.why);
}

// Every cut inside the objects that hold a mesh is refused, and none crashes the helper: none
// gives part of the mesh. The cuts follow one another in one helper, whose heap holds the numbers
// of the loads before: a reader that reads on past a cut file's end must not take them.
TEST_F(XMeshLoad, EveryCutInsideTheMeshIsRefused) {
    struct Span {
        const char *file;
        const char *from;
        const char *to; //!< the cut stops before the last such text
    } spans[] = {
        {"skinned_ticks.x", "Frame Lower", "}\n\nAnimationSet"},
        {"keyvalue_comment.x", "Frame Wedge", "}\n\nKeyValuePair"},
        {"header.x", "Mesh Box", "}\n"},
    };
    irr::scene::ISceneManager *scene = device_->getSceneManager();
    for (const Span &span : spans) {
        const std::string bytes = TempDir::read(kXFiles + span.file);
        const std::size_t from = bytes.find(span.from);
        const std::size_t to = bytes.rfind(span.to);
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << span.file;
        for (std::size_t cut = from; cut <= to; cut += 7) {
            const std::string name = "cut" + std::to_string(cut) + "-" + span.file;
            Log::Clear();
            EXPECT_EQ(LoadGuardedMesh(scene, Write(name, bytes.substr(0, cut)).c_str()), nullptr)
                << name;
            const std::string log = LogText();
            EXPECT_EQ(log.find("cannot be loaded: crashed"), std::string::npos) << log;
        }
    }
}

} // namespace
