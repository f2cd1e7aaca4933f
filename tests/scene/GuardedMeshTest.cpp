// Hostile mesh files through the mesh loader helper, on the NULL driver: the files of
// bin/hostile/ and cut, flipped and random variants of a good sample of each format,
// with crafted headers, opened as a prop and as a set. Each open ends (within the helper's
// deadline), fails with its command's message and one ERROR line naming the file, or gives a
// mesh; the prop opened before them is still drawn. Good meshes keep their skinning.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AddressChecked.h"
#include "BinDir.h"
#include "BrokenMeshes.h"
#include "DamagedBytes.h"
#include "MeshTexts.h"
#include "PropTestSupport.h"
#include "TempDir.h"
#include "scene/MeshCounts.h"
#include "foundation/Log.h"
#include "platform/HelperProcess.h"
#include "scene/GuardedMeshLoad.h"
#include "scene/MeshForm.h"
#include "scene/MeshHelperWire.h"
#include "scene/MeshIndices.h"
#include "scene/Prop.h"
#include "scene/Set.h"

using namespace qorv;
using namespace proptest;
using qorvtest::Cut;
using qorvtest::Flipped;
using qorvtest::Half;
using qorvtest::Random;
using qorvtest::TempDir;

namespace {

// A binary STL of two triangles, one with a corner whose x is not a number.
std::string NanStl() {
    std::string bytes(80, '\0');
    const std::uint32_t count = 2;
    bytes.append(reinterpret_cast<const char *>(&count), sizeof count);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float triangles[2][12] = {{0, 0, 1, 0, 0, 0, nan, 0, 0, 0, 1, 0},
                                    {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}};
    for (const auto &t : triangles) {
        bytes.append(reinterpret_cast<const char *>(t), sizeof t);
        bytes.append(2, '\0');
    }
    return bytes;
}

struct Case {
    std::string name;
    std::string bytes;
    bool mustFail; //!< a crafted file no loader may make a mesh of
};

//! An MD3 header of 108 bytes whose frames, tags and surfaces need gigabytes.
std::string LyingMd3Header() {
    std::string out = "IDP3";
    const auto put32 = [&out](std::int32_t v) {
        out.append(reinterpret_cast<const char *>(&v), 4);
    };
    put32(15);
    out.append(68, '\0');
    for (std::int32_t v : {100000, 100000, 1000, 0, 108, 108, 108, 108})
        put32(v);
    return out;
}

//! An MD2 header of 68 bytes whose frames and vertices need gigabytes.
std::string LyingMd2Header() {
    std::string out = "IDP2";
    const auto put32 = [&out](std::int32_t v) {
        out.append(reinterpret_cast<const char *>(&v), 4);
    };
    for (std::int32_t v : {8, 256, 256, 40000, 0, 20000, 0, 0, 0, 50000, 68, 68, 68, 68, 68, 68})
        put32(v);
    return out;
}

//! A B3D of one node holding a mesh of one triangle: BB3D at 0 (length at 4), NODE at 12
//! (length at 16), MESH at 62 (length at 66), VRTS at 74 (length at 78), TRIS at 130.
std::string SmallB3d() {
    const auto chunk = [](const char *tag, const std::string &body) {
        const std::int32_t length = static_cast<std::int32_t>(body.size());
        return std::string(tag, 4) + std::string(reinterpret_cast<const char *>(&length), 4) + body;
    };
    const auto ints = [](std::initializer_list<std::int32_t> values) {
        std::string out;
        for (std::int32_t v : values)
            out.append(reinterpret_cast<const char *>(&v), 4);
        return out;
    };
    const std::string corners = ints({0, 0, 0, 0x3f800000, 0, 0, 0, 0x3f800000, 0});
    const std::string mesh = chunk("MESH", ints({-1}) + chunk("VRTS", ints({0, 0, 0}) + corners) +
                                               chunk("TRIS", ints({-1, 0, 1, 2})));
    const std::string place =
        ints({0, 0, 0, 0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000, 0, 0, 0});
    return chunk("BB3D", ints({1}) + chunk("NODE", std::string("n\0", 2) + place + mesh));
}

//! An MS3D of nothing but its lists' counts (all 0) and empty comments of the fourth version:
//! vertices' count at 14, the group comments' count at 40, the model comment at 52.
//! With `commentLength` set, the first group comment (index 0) is given that length.
std::string SmallMs3d(std::int32_t groupComments = 0, std::int32_t commentLength = -1) {
    std::string out = "MS3D000000";
    const auto put32 = [&out](std::int32_t v) {
        out.append(reinterpret_cast<const char *>(&v), 4);
    };
    put32(4);
    out.append(8 + 12 + 2, '\0');
    put32(1);
    put32(groupComments);
    if (commentLength >= 0) {
        put32(0);
        put32(commentLength);
    }
    for (int i = 0; i < 3; ++i)
        put32(0);
    return out;
}

//! A 3DS of 34 bytes: main, editor, object ("a") and mesh chunks whose lengths say 2 GiB, and a
//! vertex list of 65,535 vertices.
std::string LyingTds() {
    return std::string("\x4d\x4d\xf0\xff\xff\x7f\x3d\x3d\xe0\xff\xff\x7f\x00\x40\xd0\xff\xff\x7f"
                       "a\0"
                       "\x00\x41\xc0\xff\xff\x7f\x10\x41\x08\x00\x00\x00\xff\xff",
                       34);
}

//! A text X of one triangle with its normals and one material; `vertices`, `normals` and
//! `faceMaterials` are the counts it gives (3, 1 and 1 are the true ones).
std::string TextX(const std::string &vertices, const std::string &normals,
                  const std::string &faceMaterials) {
    return "xof 0303txt 0032\n// one triangle\nMesh tri {\n " + vertices +
           ";\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n"
           " MeshNormals {\n  " +
           normals +
           ";\n  0.0;0.0;1.0;;\n  1;\n  3;0,0,0;;\n }\n"
           " MeshMaterialList {\n  1;\n  " +
           faceMaterials +
           ";\n  0;;\n"
           "  Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n }\n}\n";
}

//! A binary X of one triangle whose integer list gives `vertices` vertices and `listCount` as
//! the count of its face list (5 is the true one).
std::string BinaryX(std::uint32_t vertices, std::uint32_t listCount) {
    std::string out = "xof 0303bin 0032";
    const auto put16 = [&out](std::uint16_t v) {
        out.append(reinterpret_cast<const char *>(&v), 2);
    };
    const auto put32 = [&out](std::uint32_t v) {
        out.append(reinterpret_cast<const char *>(&v), 4);
    };
    put16(0x01);
    put32(4);
    out += "Mesh";
    put16(0x0A);
    put16(0x06);
    put32(1);
    put32(vertices);
    put16(0x07);
    put32(9);
    for (std::uint32_t v : {0u, 0u, 0u, 0x3f800000u, 0u, 0u, 0u, 0x3f800000u, 0u})
        put32(v);
    put16(0x06);
    put32(listCount);
    for (std::uint32_t v : {1u, 3u, 0u, 1u, 2u})
        put32(v);
    put16(0x0B);
    return out;
}

class GuardedMeshTest : public PropTest {
protected:
    // The good samples: each format's own, made or taken from the installed sample sets.
    std::vector<Case> Samples() {
        const std::string b3d = TempDir::read(kModels + "B3D/WusonBlitz.b3d");
        const std::string ms3d = TempDir::read(kModels + "MS3D/Wuson.ms3d");
        const std::string md2 = TempDir::read(kModels + "MD2/sydney.md2");
        const std::string ply = TempDir::read(kModels + "PLY/Wuson.ply");
        const std::string x = TempDir::read(Media("earth.x.gz", "earth-sample.x"));
        const std::string tds = TempDir::read(Media("room.3ds.gz", "room-sample.3ds"));
        return {{"obj", BoxObj(1, 2, 3), false},
                {"b3d", b3d, false},
                {"ms3d", ms3d, false},
                {"md2", md2, false},
                {"ply", ply, false},
                {"x", x, false},
                {"3ds", tds, false}};
    }

    //! A group of hostile files: the variants of one format's good sample (the group is its
    //! name), the crafted headers ("crafted") or the meshes of bin/hostile ("hostile").
    std::vector<Case> Cases(const std::string &group) {
        std::vector<Case> cases;
        for (const Case &sample : Samples()) {
            if (sample.name != group)
                continue;
            EXPECT_FALSE(sample.bytes.empty()) << sample.name;
            const std::string &b = sample.bytes;
            cases.push_back({"half." + sample.name, Half(b), false});
            cases.push_back({"cut872." + sample.name, Cut(b, 872), false});
            cases.push_back({"flipped." + sample.name, Flipped(b), false});
            cases.push_back({"random." + sample.name, Random(b.size()), false});
        }
        if (group == "hostile") {
            const std::string folder = qorvtest::BinDir() + "/hostile/";
            for (const char *name : {"cut.b3d", "hugeindex.obj", "empty.ply"}) {
                EXPECT_TRUE(std::filesystem::is_regular_file(folder + name)) << folder + name;
                cases.push_back(
                    {std::string("hostile-") + name, TempDir::read(folder + name), true});
            }
        }
        if (group != "crafted")
            return cases;
        // Crafted headers.
        const std::string box = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
        cases.push_back({"hugeindex.obj", box + "f 2000000000 1 2\n", true});
        cases.push_back({"negative.obj", box + "f -7 1 2\n", false});
        cases.push_back({"zero.obj", box + "f 0 1 2\n", false});
        cases.push_back({"empty.ply", "", true});
        cases.push_back({"word.ply", "ply\n", true});
        cases.push_back({"chunk0.3ds", std::string("\x4d\x4d\x00\x00\x00\x00", 6), false});
        cases.push_back({"noise.smf", Random(3000), true});
        // SMF makes a mesh of any bytes: one of no limbs has nothing in it.
        cases.push_back({"nolimbs.smf", std::string("\x01\x00\x00\xff\xff\xff\xff", 7), true});
        cases.push_back({"nested.x", "xof 0302txt 0064\n" + std::string(200000, '{'), true});
        // Finite corners past what a renderer's transforms hold: Burning's rasterizer read
        // outside its frame on them.
        cases.push_back({"far.obj", "v 3e38 0 0\nv 1 0 0\nv 0 1 -3e38\nf 1 2 3\n", true});
        // Headers alone whose counts need gigabytes: refused before a loader sets them aside.
        cases.push_back({"counts.md3", LyingMd3Header(), true});
        cases.push_back({"counts.md2", LyingMd2Header(), true});
        std::string b3d = SmallB3d();
        const std::int32_t vertexBytes = 1 << 30;
        std::memcpy(&b3d[78], &vertexBytes, 4);
        cases.push_back({"counts.b3d", b3d, true});
        cases.push_back({"counts.x", TextX("100000000", "1", "1"), true});
        cases.push_back({"bincounts.x", BinaryX(100000000, 5), true});
        cases.push_back({"counts.ms3d", SmallMs3d(1, 2000000000), true});
        cases.push_back({"counts.3ds", LyingTds(), true});
        return cases;
    }
};

// One group a case, so that the groups run side by side.
class GuardedMeshHostile : public GuardedMeshTest,
                           public ::testing::WithParamInterface<const char *> {};

TEST_P(GuardedMeshHostile, MeshesFailWithTheirLinesAndTheSceneGoesOn) {
    const std::vector<Case> cases = Cases(GetParam());
    ASSERT_FALSE(cases.empty());
    Prop *before = Open(Write("before.obj", BoxObj(1, 1, 1)), "before");
    ASSERT_NE(before, nullptr);
    const auto limit = std::chrono::seconds(GuardedMeshSeconds() * 10);
    for (const Case &c : cases) {
        const std::string file = Write(c.name, c.bytes);
        for (int road = 0; road < 2; ++road) {
            SCOPED_TRACE(c.name + (road == 0 ? " as a prop" : " as a set"));
            Log::Clear();
            const auto start = std::chrono::steady_clock::now();
            int result = 0;
            std::unique_ptr<Prop> object;
            if (road == 0) {
                object = std::make_unique<Prop>(Argument());
                result = object->openObj(file.c_str());
            } else {
                object = std::make_unique<Set>(Argument());
                result = static_cast<Set *>(object.get())->openObj(file.c_str());
            }
            EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
            if (c.mustFail) {
                EXPECT_EQ(result, -1);
            }
            const std::string log = LogText();
            if (result == -1) {
                EXPECT_EQ(object->GetNode(), nullptr);
                EXPECT_NE(log.find(road == 0 ? "Prop: Cannot open prop. Failed to retrieve data."
                                             : "Set: Cannot open set. Failed to retrieve data."),
                          std::string::npos)
                    << log;
                const std::string line = "[ERROR  ]";
                const std::string named = "Mesh: [" + file + "] cannot be loaded: ";
                EXPECT_NE(log.find(named), std::string::npos) << log;
                if (c.name.find("counts.") != std::string::npos) { // refused before a loader runs
                    EXPECT_NE(log.find(named + "damaged"), std::string::npos) << log;
                }
                EXPECT_EQ(log.find(named), log.rfind(named)) << "one line per open\n" << log;
                EXPECT_NE(log.rfind(line, log.find(named)), std::string::npos) << log;
            } else {
                EXPECT_EQ(result, 0);
                EXPECT_NE(object->GetNode(), nullptr);
            }
            if (object->GetNode() != nullptr)
                object->GetNode()->setVisible(false);
            DrawAll();
            EXPECT_TRUE(before->GetNode()->isVisible());
            EXPECT_FLOAT_EQ(ExtentOf(*before).y, 1.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, GuardedMeshHostile,
                         ::testing::Values("obj", "b3d", "ms3d", "md2", "ply", "x", "3ds",
                                           "crafted", "hostile"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// A skinned X of one joint and one triangle; `more` goes into its mesh (normals, texture
// coordinates).
std::string SkinnedX(const std::string &more) {
    return qorvtest::SkinnedTriangleX("1.0", more);
}

// Three corners and one face of `corners` of them.
std::string FaceObj(int corners) {
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    for (int i = 0; i < corners; ++i)
        obj += i % 3 == 0 ? " 1" : i % 3 == 1 ? " 2" : " 3";
    return obj + "\n";
}

// A face of as many corners as a mesh buffer indexes loads; one more is refused.
TEST_F(GuardedMeshTest, AFaceAtTheCornerLimitLoads) {
    for (int corners : {65535, 65536}) {
        const std::string file = Write("face" + std::to_string(corners) + ".obj", FaceObj(corners));
        Log::Clear();
        Prop *prop = Make(("face" + std::to_string(corners)).c_str());
        EXPECT_EQ(prop->openObj(file.c_str()), corners <= 65535 ? 0 : -1) << LogText();
    }
}

TEST_F(GuardedMeshTest, TheReasonsAreNamed) {
    const std::string b3d = TempDir::read(kModels + "B3D/WusonBlitz.b3d");
    ASSERT_FALSE(b3d.empty());
    struct Reason {
        std::string name;
        std::string bytes;
        std::string why;
        std::string orWhy = ""; // a second reason that is as right, where one is
    };
    const Reason reasons[] = {
        // Irrlicht's B3D loader would loop on the cut file, growing as it goes, until the
        // helper's time or memory limit: its chunk lengths reach past the file, so it is
        // refused before the loader runs.
        {"spin.b3d", b3d.substr(0, 872), "damaged"},
        // A face of 65,538 corners: refused before the loader gathers them.
        {"bigface.obj", FaceObj(65538), "a face has more than 65535 corners"},
        {"text.ply", "ply\n", ""},
        {"empty.obj", "", ""},
        {"nolimbs.smf", std::string("\x01\x00\x00\x00\x00\x00\x00", 7), "it holds nothing to draw"},
        // A corner that is not a number: Burning's renderer never finished such a triangle.
        {"nan.stl", NanStl(), "damaged"},
        {"infinitecorner.obj", "v 1e999 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "damaged"},
        {"far.obj", "v 1 0 0\nv 0 2e9 0\nv 0 0 1\nf 1 2 3\n",
         "its vertices lie too far out to be drawn"},
        // Each number modest, but the bone's matrix after its offset matrix carries the corners
        // a million million times as far.
        {"far.x", qorvtest::SkinnedTriangleX("1000000.0"),
         "its vertices lie too far out to be drawn"},
    };
    for (const Reason &r : reasons) {
        const std::string file = Write(r.name, r.bytes);
        Log::Clear();
        Prop *prop = Make(r.name.c_str());
        EXPECT_EQ(prop->openObj(file.c_str()), -1) << r.name;
        const std::string log = LogText();
        const std::string head = "Mesh: [" + file + "] cannot be loaded: ";
        EXPECT_TRUE(log.find(head + r.why) != std::string::npos ||
                    (!r.orWhy.empty() && log.find(head + r.orWhy) != std::string::npos))
            << log;
    }
}

// Through the helper: a file with an index past its list is refused before its loader runs,
// told by the player with the file, the line or record and what is wrong; the same files with
// their indices in their lists load.
TEST_F(GuardedMeshTest, AnIndexPastItsListIsToldWithItsPlaceAndNothingIsBuilt) {
    for (const qorvtest::BrokenMesh &m : qorvtest::BrokenMeshes()) {
        SCOPED_TRACE(m.name);
        const std::string file = Write(m.name, m.bytes);
        Log::Clear();
        Prop *prop = Make(("broken-" + m.name).c_str());
        EXPECT_EQ(prop->openObj(file.c_str()), -1);
        EXPECT_EQ(prop->GetNode(), nullptr);
        const std::string log = LogText();
        EXPECT_NE(log.find("Mesh: [" + file + "] cannot be loaded: " + m.why + "."),
                  std::string::npos)
            << log;
    }
    for (const qorvtest::BrokenMesh &m : qorvtest::SoundMeshes()) {
        SCOPED_TRACE(m.name);
        const std::string file = Write(m.name, m.bytes);
        Log::Clear();
        Prop *prop = Make(("sound-" + m.name).c_str());
        EXPECT_EQ(prop->openObj(file.c_str()), 0) << LogText();
        EXPECT_NE(prop->GetNode(), nullptr);
    }
}

TEST_F(GuardedMeshTest, SkinnedMeshesKeepJointsWeightsAndKeys) {
    const std::string file = Media("ninja.b3d.gz", "ninja.b3d");
    irr::scene::IAnimatedMesh *mesh = LoadGuardedMesh(device_->getSceneManager(), file.c_str());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getMeshType(), irr::scene::EAMT_SKINNED);
    auto *skinned = static_cast<irr::scene::ISkinnedMesh *>(mesh);
    // What Irrlicht's own loader makes of the same good sample in this process.
    const std::string copy = Write("direct.b3d", TempDir::read(file));
    auto *direct =
        static_cast<irr::scene::ISkinnedMesh *>(device_->getSceneManager()->getMesh(copy.c_str()));
    ASSERT_NE(direct, nullptr);
    ASSERT_EQ(direct->getMeshType(), irr::scene::EAMT_SKINNED);
    EXPECT_EQ(skinned->getJointCount(), direct->getJointCount());
    EXPECT_EQ(skinned->getFrameCount(), direct->getFrameCount());
    ASSERT_EQ(skinned->getMeshBufferCount(), direct->getMeshBufferCount());
    for (irr::u32 i = 0; i < direct->getMeshBufferCount(); ++i) {
        EXPECT_EQ(skinned->getMeshBuffer(i)->getVertexCount(),
                  direct->getMeshBuffer(i)->getVertexCount());
        EXPECT_EQ(skinned->getMeshBuffer(i)->getIndexCount(),
                  direct->getMeshBuffer(i)->getIndexCount());
    }
    for (irr::u32 j = 0; j < direct->getJointCount(); ++j) {
        const irr::scene::ISkinnedMesh::SJoint *a = skinned->getAllJoints()[j];
        const irr::scene::ISkinnedMesh::SJoint *b = direct->getAllJoints()[j];
        EXPECT_EQ(std::string(a->Name.c_str()), std::string(b->Name.c_str()));
        EXPECT_EQ(a->Children.size(), b->Children.size());
        EXPECT_EQ(a->Weights.size(), b->Weights.size());
        EXPECT_EQ(a->PositionKeys.size(), b->PositionKeys.size());
        EXPECT_EQ(a->RotationKeys.size(), b->RotationKeys.size());
    }
    // Animated to one frame, both place their vertices alike.
    skinned->animateMesh(10, 1);
    skinned->skinMesh();
    direct->animateMesh(10, 1);
    direct->skinMesh();
    const irr::core::vector3df p = skinned->getMeshBuffer(0)->getPosition(5);
    const irr::core::vector3df q = direct->getMeshBuffer(0)->getPosition(5);
    EXPECT_NEAR(p.X, q.X, 1e-4);
    EXPECT_NEAR(p.Y, q.Y, 1e-4);
    EXPECT_NEAR(p.Z, q.Z, 1e-4);
    EXPECT_GT(skinned->getJointCount(), 0u);
    EXPECT_GT(skinned->getFrameCount(), 1u);
    irr::u32 weights = 0, keys = 0;
    for (irr::u32 j = 0; j < skinned->getAllJoints().size(); ++j) {
        const irr::scene::ISkinnedMesh::SJoint *joint = skinned->getAllJoints()[j];
        weights += joint->Weights.size();
        keys += joint->PositionKeys.size() + joint->RotationKeys.size();
    }
    EXPECT_GT(weights, 0u);
    EXPECT_GT(keys, 0u);
    // Loaded twice, it comes from the mesh cache: one mesh.
    EXPECT_EQ(LoadGuardedMesh(device_->getSceneManager(), file.c_str()), mesh);
}

TEST_F(GuardedMeshTest, NormalsAndTextureCoordinatesThatAreNotNumbersBecomeZero) {
    // The X loader leaves the normals and texture coordinates a file lacks as the heap held
    // them, NaN at times: such a mesh (the skin30 sample's body) must still load, skinned. A
    // file giving infinite ones shows the same road every run.
    const std::string infinite = " MeshNormals {\n  1;\n  0.0;0.0;1e999;;\n  1;\n  3;0,0,0;;\n }\n"
                                 " MeshTextureCoords {\n  3;\n  1e999;0.0;,\n  0.5;0.25;,\n"
                                 "  0.0;1.0;;\n }\n";
    struct Given {
        std::string name;
        std::string bytes;
        bool skinned;
        bool cleared; //!< whether the normals and the first corner's coordinates are infinite
        irr::core::vector3df corner;  //!< where the second corner lands
        irr::core::vector2df texture; //!< the second corner's texture coordinates
    } cases[] = {
        {"lacking.x", SkinnedX(""), true, false, {1, 0, 0}, {0, 0}},
        {"infinite.x", SkinnedX(infinite), true, true, {1, 0, 0}, {0.5f, 0.25f}},
        // The OBJ loader mirrors x and flips v.
        {"infinite.obj",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 1e999 0\nvt 0.5 0.25\nvt 0 1\nvn 0 0 1e999\n"
         "f 1/1/1 2/2/1 3/3/1\n",
         false,
         true,
         {-1, 0, 0},
         {0.5f, 0.75f}},
    };
    for (const Given &c : cases) {
        SCOPED_TRACE(c.name);
        Log::Clear();
        irr::scene::IAnimatedMesh *mesh =
            LoadGuardedMesh(device_->getSceneManager(), Write(c.name, c.bytes).c_str());
        ASSERT_NE(mesh, nullptr) << LogText();
        EXPECT_EQ(mesh->getMeshType() == irr::scene::EAMT_SKINNED, c.skinned);
        if (c.skinned) {
            auto *skinned = static_cast<irr::scene::ISkinnedMesh *>(mesh);
            ASSERT_EQ(skinned->getJointCount(), 1u);
            EXPECT_EQ(std::string(skinned->getAllJoints()[0]->Name.c_str()), "bone");
            EXPECT_EQ(skinned->getAllJoints()[0]->Weights.size(), 3u);
        }
        irr::scene::IMesh *frame =
            c.skinned ? static_cast<irr::scene::IMesh *>(mesh) : mesh->getMesh(0);
        ASSERT_EQ(frame->getMeshBufferCount(), 1u);
        const irr::scene::IMeshBuffer &buffer = *frame->getMeshBuffer(0);
        ASSERT_EQ(buffer.getVertexCount(), 3u);
        EXPECT_EQ(buffer.getPosition(1), c.corner);
        for (irr::u32 i = 0; i < 3; ++i) {
            const irr::core::vector3df &n = buffer.getNormal(i);
            const irr::core::vector2df &t = buffer.getTCoords(i);
            EXPECT_TRUE(std::isfinite(n.X) && std::isfinite(n.Y) && std::isfinite(n.Z)) << i;
            EXPECT_TRUE(std::isfinite(t.X) && std::isfinite(t.Y)) << i;
            if (c.cleared) {
                EXPECT_EQ(n, irr::core::vector3df(0, 0, 0)) << i;
            }
        }
        if (c.cleared) {
            EXPECT_EQ(buffer.getTCoords(0), irr::core::vector2df(0, 0));
            EXPECT_EQ(buffer.getTCoords(1), c.texture);
        }
    }
}

// A small MD2 written here: one triangle in three keyframes, "wave01", "wave02" and "run01",
// each keyframe moving the corners.
std::string SmallMd2() {
    std::string out;
    auto put32 = [&out](std::int32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&out](std::int16_t v) { out.append(reinterpret_cast<const char *>(&v), 2); };
    auto putF = [&out](float v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    const int vertices = 3, texcoords = 3, triangles = 1, frames = 3;
    const int frameSize = 40 + 4 * vertices;
    const int header = 68, st = header, tris = st + 4 * texcoords, frame0 = tris + 12 * triangles;
    const int end = frame0 + frames * frameSize;
    out = "IDP2";
    for (int v : {8, 64, 64, frameSize, 0, vertices, texcoords, triangles, 0, frames, header, st,
                  tris, frame0, end, end})
        put32(v);
    for (int i = 0; i < texcoords; ++i) {
        put16(static_cast<std::int16_t>(10 * i));
        put16(static_cast<std::int16_t>(20 * i));
    }
    for (int i : {0, 1, 2, 0, 1, 2})
        put16(static_cast<std::int16_t>(i));
    const char *names[] = {"wave01", "wave02", "run01"};
    for (int f = 0; f < frames; ++f) {
        for (float v : {0.5f, 0.25f, 1.0f})
            putF(v);
        for (float v : {-1.0f, 2.0f, static_cast<float>(f)})
            putF(v);
        std::string name(names[f]);
        name.resize(16, '\0');
        out += name;
        for (int i = 0; i < vertices; ++i) {
            out.push_back(static_cast<char>(10 + 40 * i + 7 * f));
            out.push_back(static_cast<char>(200 - 30 * i - 11 * f));
            out.push_back(static_cast<char>(5 * i + 60 * f));
            out.push_back(static_cast<char>(i + 3 * f)); // a normal of the fixed table
        }
    }
    return out;
}

// A small MD3 written here: one triangle in two keyframes and one tag, "tag_head", that moves.
std::string SmallMd3() {
    std::string out;
    auto put32 = [&out](std::int32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&out](std::int16_t v) { out.append(reinterpret_cast<const char *>(&v), 2); };
    auto putF = [&out](float v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    auto putName = [&out](const std::string &name, std::size_t size) {
        std::string field = name;
        field.resize(size, '\0');
        out += field;
    };
    const int frames = 2, tags = 1, vertices = 3;
    const int header = 108, tagSize = 112, meshStart = header + frames * tags * tagSize;
    const int meshHeader = 108, st = meshHeader + 12, vertexStart = st + 8 * vertices;
    const int meshEnd = vertexStart + 8 * vertices * frames;
    out = "IDP3";
    put32(15);
    putName("", 68);
    for (int v : {frames, tags, 1, 0, header, header, meshStart, meshStart + meshEnd})
        put32(v);
    for (int f = 0; f < frames; ++f) {
        putName("tag_head", 64);
        for (float v : {1.0f * f, 0.0f, 1.0f + f})
            putF(v);
        for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f * f, 1.0f})
            putF(v);
    }
    out += "IDP3";
    putName("body", 68);
    for (int v : {frames, 0, vertices, 1, meshHeader, st, st, vertexStart, meshEnd})
        put32(v);
    for (int i : {0, 1, 2})
        put32(i);
    for (int i = 0; i < vertices; ++i) {
        putF(0.25f * i);
        putF(0.5f * i);
    }
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < vertices; ++i) {
            put16(static_cast<std::int16_t>(64 * i + 32 * f));
            put16(static_cast<std::int16_t>(-64 * i));
            put16(static_cast<std::int16_t>(128 * f + i));
            out.push_back(static_cast<char>(40 * i + 20 * f));
            out.push_back(static_cast<char>(90 - 30 * f));
        }
    }
    return out;
}

// Every vertex, normal and box of two meshes as they stand now.
void ExpectSameFrame(irr::scene::IMesh *a, irr::scene::IMesh *b, const std::string &where) {
    ASSERT_NE(a, nullptr) << where;
    ASSERT_NE(b, nullptr) << where;
    ASSERT_EQ(a->getMeshBufferCount(), b->getMeshBufferCount()) << where;
    for (irr::u32 i = 0; i < a->getMeshBufferCount(); ++i) {
        irr::scene::IMeshBuffer *x = a->getMeshBuffer(i);
        irr::scene::IMeshBuffer *y = b->getMeshBuffer(i);
        ASSERT_EQ(x->getVertexCount(), y->getVertexCount()) << where;
        for (irr::u32 v = 0; v < x->getVertexCount(); ++v) {
            EXPECT_EQ(x->getPosition(v), y->getPosition(v)) << where << " vertex " << v;
            EXPECT_EQ(x->getNormal(v), y->getNormal(v)) << where << " vertex " << v;
        }
        EXPECT_EQ(x->getBoundingBox().MinEdge, y->getBoundingBox().MinEdge) << where;
        EXPECT_EQ(x->getBoundingBox().MaxEdge, y->getBoundingBox().MaxEdge) << where;
    }
    EXPECT_EQ(a->getBoundingBox().MinEdge, b->getBoundingBox().MinEdge) << where;
    EXPECT_EQ(a->getBoundingBox().MaxEdge, b->getBoundingBox().MaxEdge) << where;
}

TEST_F(GuardedMeshTest, Md2MeshesKeepTheirKeyframesAndLoops) {
    struct Md2Case {
        std::string name;
        std::string bytes;
        irr::u32 frames; //!< getFrameCount(): four frame numbers a keyframe; 0: not known here
    };
    std::vector<Md2Case> cases = {{"small.md2", SmallMd2(), 12}};
    const std::string faerie = TempDir::read(kModels + "MD2/faerie.md2");
    if (!faerie.empty())
        cases.push_back({"faerie.md2", faerie, 0});
    irr::scene::ISceneManager *scene = device_->getSceneManager();
    for (const Md2Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Write(c.name, c.bytes);
        irr::scene::IAnimatedMesh *mesh = LoadGuardedMesh(scene, file.c_str());
        ASSERT_NE(mesh, nullptr) << LogText();
        ASSERT_EQ(mesh->getMeshType(), irr::scene::EAMT_MD2);
        // Irrlicht's own loader on the same bytes in this process.
        irr::scene::IAnimatedMesh *direct =
            scene->getMesh(Write("direct." + c.name, c.bytes).c_str());
        ASSERT_NE(direct, nullptr);
        ASSERT_EQ(direct->getMeshType(), irr::scene::EAMT_MD2);
        if (c.frames != 0) {
            EXPECT_EQ(mesh->getFrameCount(), c.frames);
        }
        ASSERT_EQ(mesh->getFrameCount(), direct->getFrameCount());
        EXPECT_EQ(mesh->getAnimationSpeed(), direct->getAnimationSpeed());
        auto *md2 = static_cast<irr::scene::IAnimatedMeshMD2 *>(mesh);
        auto *own = static_cast<irr::scene::IAnimatedMeshMD2 *>(direct);
        ASSERT_EQ(md2->getAnimationCount(), own->getAnimationCount());
        std::vector<std::pair<irr::s32, irr::s32>> loops = {{-1, -1}, {0, 0}};
        for (irr::s32 i = 0; i < own->getAnimationCount(); ++i) {
            EXPECT_STREQ(md2->getAnimationName(i), own->getAnimationName(i));
            irr::s32 b1 = -9, e1 = -9, f1 = -9, b2 = -8, e2 = -8, f2 = -8;
            EXPECT_TRUE(md2->getFrameLoop(own->getAnimationName(i), b1, e1, f1));
            EXPECT_TRUE(own->getFrameLoop(own->getAnimationName(i), b2, e2, f2));
            EXPECT_EQ(b1, b2);
            EXPECT_EQ(e1, e2);
            EXPECT_EQ(f1, f2);
            loops.push_back({b2, e2});
        }
        for (int type = 0; type < irr::scene::EMAT_COUNT; ++type) {
            irr::s32 b1 = 0, e1 = 0, f1 = 0, b2 = 1, e2 = 1, f2 = 1;
            md2->getFrameLoop(static_cast<irr::scene::EMD2_ANIMATION_TYPE>(type), b1, e1, f1);
            own->getFrameLoop(static_cast<irr::scene::EMD2_ANIMATION_TYPE>(type), b2, e2, f2);
            EXPECT_EQ(b1, b2);
            EXPECT_EQ(e1, e2);
            EXPECT_EQ(f1, f2);
        }
        if (c.frames != 0) {
            // The names and loops of the small file, worked out by hand.
            ASSERT_EQ(md2->getAnimationCount(), 2);
            EXPECT_STREQ(md2->getAnimationName(0), "wave");
            EXPECT_STREQ(md2->getAnimationName(1), "run");
            irr::s32 begin = 0, end = 0, fps = 0;
            EXPECT_TRUE(md2->getFrameLoop("wave", begin, end, fps));
            EXPECT_EQ(begin, 0);
            EXPECT_EQ(end, 7);
            EXPECT_EQ(fps, 28);
            EXPECT_TRUE(md2->getFrameLoop("run", begin, end, fps));
            EXPECT_EQ(begin, 8);
            EXPECT_EQ(end, 11);
            EXPECT_FALSE(md2->getFrameLoop("jump", begin, end, fps));
        }
        // Every frame number a node gives in each loop, blends between keyframes included.
        const irr::s32 last = static_cast<irr::s32>(direct->getFrameCount()) - 1;
        for (const auto &loop : loops) {
            const irr::s32 first = loop.first < 0 ? 0 : loop.first;
            const irr::s32 end = loop.second < 0 ? last : loop.second;
            for (irr::s32 frame = first; frame <= end; frame += c.frames != 0 ? 1 : 5) {
                const std::string where = "frame " + std::to_string(frame) + " of loop " +
                                          std::to_string(loop.first) + ".." +
                                          std::to_string(loop.second);
                ExpectSameFrame(mesh->getMesh(frame, 255, loop.first, loop.second),
                                direct->getMesh(frame, 255, loop.first, loop.second), where);
                if (HasFailure())
                    return;
            }
        }
        // A node plays a named loop of it as of Irrlicht's own.
        irr::scene::IAnimatedMeshSceneNode *node = scene->addAnimatedMeshSceneNode(mesh);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->setMD2Animation(own->getAnimationName(own->getAnimationCount() - 1)));
        EXPECT_TRUE(node->setMD2Animation(irr::scene::EMAT_STAND));
        node->remove();
        // Frame numbers no node gives stay inside the keyframes.
        for (irr::s32 frame : {-1, -100000, 1 << 30, last + 2}) {
            for (const auto &loop : {std::make_pair(-5, 3), std::make_pair(1 << 30, -(1 << 30))}) {
                EXPECT_NE(mesh->getMesh(frame, 255, loop.first, loop.second), nullptr);
            }
        }
    }
}

TEST_F(GuardedMeshTest, TheFormReaderRefusesNumbersThatAreNotFinite) {
    // What a helper that let a damaged mesh through would hand over: the reader refuses it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Bad {
        const char *what;
        irr::video::S3DVertex corner;
    } cases[] = {
        {"finite",
         irr::video::S3DVertex(1, 0, 0, 0, 0, 1, irr::video::SColor(255, 255, 255, 255), 0, 0)},
        {"position",
         irr::video::S3DVertex(nan, 0, 0, 0, 0, 1, irr::video::SColor(255, 255, 255, 255), 0, 0)},
        {"normal",
         irr::video::S3DVertex(1, 0, 0, 0, inf, 1, irr::video::SColor(255, 255, 255, 255), 0, 0)},
        {"texture",
         irr::video::S3DVertex(1, 0, 0, 0, 0, 1, irr::video::SColor(255, 255, 255, 255), 0, -inf)},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.what);
        auto *buffer = new irr::scene::SMeshBuffer;
        buffer->Vertices.push_back(
            irr::video::S3DVertex(0, 0, 0, 0, 0, 1, irr::video::SColor(255, 255, 255, 255), 0, 0));
        buffer->Vertices.push_back(c.corner);
        buffer->Vertices.push_back(
            irr::video::S3DVertex(0, 1, 0, 0, 0, 1, irr::video::SColor(255, 255, 255, 255), 0, 1));
        for (irr::u16 i = 0; i < 3; ++i)
            buffer->Indices.push_back(i);
        auto *mesh = new irr::scene::SMesh;
        mesh->addMeshBuffer(buffer);
        buffer->drop();
        auto *animated = new irr::scene::SAnimatedMesh(mesh);
        mesh->drop();
        const bool finite = std::string(c.what) == "finite";
        EXPECT_EQ(MeshNumbersFinite(animated), finite);
        std::string form;
        WriteMeshForm(animated, form);
        animated->drop();
        std::string why;
        irr::scene::IAnimatedMesh *read = ReadMeshForm(
            form.data(), form.size(), device_->getSceneManager(),
            [](const irr::io::path &) -> irr::video::ITexture * { return nullptr; }, &why);
        if (finite) {
            ASSERT_NE(read, nullptr) << why;
            read->drop();
        } else {
            EXPECT_EQ(read, nullptr);
            EXPECT_EQ(why, "a vertex, matrix, key or weight is not a finite number");
        }
    }
}

// What a helper that let a deep skeleton through would hand over: the reader builds a chain of
// joints as deep as the player walks, and refuses one joint more before it is built.
TEST_F(GuardedMeshTest, TheFormReaderRefusesSkeletonsDeeperThanThePlayerWalks) {
    for (const std::size_t depth : {kMostJointDepth, kMostJointDepth + 1}) {
        SCOPED_TRACE(depth);
        irr::scene::ISkinnedMesh *skinned = device_->getSceneManager()->createSkinnedMesh();
        irr::scene::SSkinMeshBuffer *buffer = skinned->addMeshBuffer();
        for (int i = 0; i < 3; ++i) {
            buffer->Vertices_Standard.push_back(
                irr::video::S3DVertex(i == 1 ? 1.f : 0.f, i == 2 ? 1.f : 0.f, 0, 0, 0, 1,
                                      irr::video::SColor(255, 255, 255, 255), 0, 0));
            buffer->Indices.push_back(static_cast<irr::u16>(i));
        }
        irr::scene::ISkinnedMesh::SJoint *joint = nullptr;
        for (std::size_t i = 0; i < depth; ++i)
            joint = skinned->addJoint(joint);
        joint->AttachedMeshes.push_back(0);
        skinned->finalize();
        EXPECT_EQ(JointsWithinDepth(skinned), depth == kMostJointDepth);
        std::string form;
        ASSERT_TRUE(WriteMeshForm(skinned, form));
        skinned->drop();
        std::string why;
        irr::scene::IAnimatedMesh *read = ReadMeshForm(
            form.data(), form.size(), device_->getSceneManager(),
            [](const irr::io::path &) -> irr::video::ITexture * { return nullptr; }, &why);
        if (depth == kMostJointDepth) {
            ASSERT_NE(read, nullptr) << why;
            EXPECT_EQ(static_cast<irr::scene::ISkinnedMesh *>(read)->getJointCount(), depth);
            read->drop();
        } else {
            EXPECT_EQ(read, nullptr);
            EXPECT_EQ(why, "its joints nest deeper than 1024 levels");
        }
    }
}

TEST_F(GuardedMeshTest, SkeletonsAreBoundedInEveryPose) {
    // A chain of 60 joints, each a step of 10 along x turned a quarter round y, one triangle
    // weighted to the last joint: every pose stays within 600 units, however deep the chain.
    // The same chain with a scale key of 2 on each joint reaches 2^60 times as far, and one
    // whose rotation keys are quaternions of length 2 (Irrlicht does not normalise them) farther.
    struct Chain {
        const char *what;
        float scale;
        float length; //!< of each rotation key
        bool within;
    } chains[] = {
        {"unit", 1, 1, true},
        {"scaled", 2, 1, false},
        {"stretched rotations", 1, 2, false},
    };
    for (const Chain &c : chains) {
        SCOPED_TRACE(c.what);
        irr::scene::ISkinnedMesh *mesh = device_->getSceneManager()->createSkinnedMesh();
        irr::scene::SSkinMeshBuffer *buffer = mesh->addMeshBuffer();
        for (int i = 0; i < 3; ++i) {
            buffer->Vertices_Standard.push_back(
                irr::video::S3DVertex(static_cast<float>(i == 1), static_cast<float>(i == 2), 0, 0,
                                      0, 1, irr::video::SColor(255, 255, 255, 255), 0, 0));
            buffer->Indices.push_back(static_cast<irr::u16>(i));
        }
        irr::scene::ISkinnedMesh::SJoint *parent = nullptr;
        for (int j = 0; j < 60; ++j) {
            irr::scene::ISkinnedMesh::SJoint *joint = mesh->addJoint(parent);
            joint->LocalMatrix.setTranslation(irr::core::vector3df(10, 0, 0));
            auto *turn = mesh->addRotationKey(joint);
            turn->frame = 0;
            turn->rotation.fromAngleAxis(irr::core::HALF_PI, irr::core::vector3df(0, 1, 0));
            turn->rotation *= c.length;
            auto *step = mesh->addPositionKey(joint);
            step->frame = 0;
            step->position = irr::core::vector3df(10, 0, 0);
            if (c.scale != 1) {
                auto *grow = mesh->addScaleKey(joint);
                grow->frame = 0;
                grow->scale = irr::core::vector3df(c.scale, c.scale, c.scale);
            }
            parent = joint;
        }
        for (irr::u32 v = 0; v < 3; ++v) {
            irr::scene::ISkinnedMesh::SWeight *weight = mesh->addWeight(parent);
            weight->buffer_id = 0;
            weight->vertex_id = v;
            weight->strength = 1;
        }
        mesh->finalize();
        ASSERT_TRUE(MeshNumbersFinite(mesh));
        EXPECT_EQ(MeshWithinReach(mesh), c.within);
        // The form reader comes to the same verdict.
        std::string form;
        ASSERT_TRUE(WriteMeshForm(mesh, form));
        std::string why;
        irr::scene::IAnimatedMesh *read = ReadMeshForm(
            form.data(), form.size(), device_->getSceneManager(),
            [](const irr::io::path &) -> irr::video::ITexture * { return nullptr; }, &why);
        EXPECT_EQ(read != nullptr, c.within) << why;
        if (read != nullptr) {
            read->drop();
        } else {
            EXPECT_EQ(why, "its vertices lie too far out to be drawn");
        }
        // Posed, the chain ends within 600 of the origin, or as far out as it was refused for.
        mesh->animateMesh(0, 1);
        mesh->skinMesh();
        const float farthest =
            std::max({buffer->getPosition(0).getLength(), buffer->getPosition(1).getLength(),
                      buffer->getPosition(2).getLength()});
        if (c.within)
            EXPECT_LT(farthest, 601.0f);
        else
            EXPECT_FALSE(farthest < 1e9f) << farthest;
        mesh->drop();
    }
}

TEST_F(GuardedMeshTest, Md3MeshesKeepTheirKeyframesAndTags) {
    irr::scene::ISceneManager *scene = device_->getSceneManager();
    const std::string bytes = SmallMd3();
    irr::scene::IAnimatedMesh *mesh = LoadGuardedMesh(scene, Write("small.md3", bytes).c_str());
    ASSERT_NE(mesh, nullptr) << LogText();
    ASSERT_EQ(mesh->getMeshType(), irr::scene::EAMT_MD3);
    irr::scene::IAnimatedMesh *direct = scene->getMesh(Write("direct.md3", bytes).c_str());
    ASSERT_NE(direct, nullptr);
    ASSERT_EQ(direct->getMeshType(), irr::scene::EAMT_MD3);
    EXPECT_EQ(mesh->getFrameCount(), 2u); // the file's two keyframes
    EXPECT_EQ(direct->getFrameCount(), 2u);
    auto *md3 = static_cast<irr::scene::IAnimatedMeshMD3 *>(mesh);
    auto *own = static_cast<irr::scene::IAnimatedMeshMD3 *>(direct);
    // As a node shows it, then with blends between keyframes, looping and not.
    const std::pair<irr::u32, irr::u32> shifts[] = {{0, 0}, {2, 0}, {2, 1}};
    for (const auto &shift : shifts) {
        md3->setInterpolationShift(shift.first, shift.second);
        own->setInterpolationShift(shift.first, shift.second);
        const irr::s32 last = static_cast<irr::s32>(direct->getFrameCount()) - 1;
        for (const auto &loop :
             {std::make_pair(-1, -1), std::make_pair(0, last), std::make_pair(last, last)}) {
            for (irr::s32 frame = 0; frame <= last; ++frame) {
                const std::string where =
                    "shift " + std::to_string(shift.first) + " loop " +
                    std::to_string(shift.second) + ", frame " + std::to_string(frame) + " of " +
                    std::to_string(loop.first) + ".." + std::to_string(loop.second);
                ExpectSameFrame(md3->getMesh(frame, 0, loop.first, loop.second),
                                own->getMesh(frame, 0, loop.first, loop.second), where);
                irr::scene::SMD3QuaternionTagList *a =
                    md3->getTagList(frame, 0, loop.first, loop.second);
                irr::scene::SMD3QuaternionTagList *b =
                    own->getTagList(frame, 0, loop.first, loop.second);
                ASSERT_NE(a, nullptr);
                ASSERT_EQ(a->size(), 1u) << where;
                ASSERT_EQ(b->size(), 1u) << where;
                EXPECT_EQ(std::string((*a)[0].Name.c_str()), "tag_head");
                EXPECT_EQ((*a)[0].position, (*b)[0].position) << where;
                EXPECT_TRUE((*a)[0].rotation == (*b)[0].rotation) << where;
                if (HasFailure())
                    return;
            }
        }
    }
    md3->setInterpolationShift(0, 0);
    own->setInterpolationShift(0, 0);
    // A node asks its MD3 mesh for the tags (through the MD3 interface) each time it is placed.
    irr::scene::IAnimatedMeshSceneNode *node = scene->addAnimatedMeshSceneNode(mesh);
    ASSERT_NE(node, nullptr);
    node->setCurrentFrame(1);
    node->updateAbsolutePosition();
    ExpectSameFrame(md3->getMesh(1, 0, -1, -1), own->getMesh(1, 0, -1, -1), "after the node");
    node->remove();
}

// The helper says itself that a name is nowhere only while the player's file system answers
// names as the disk does: with an archive of Irrlicht's own that answers plain names, the
// material file the mesh names is asked for, and found in the archive.
TEST_F(GuardedMeshTest, NamesOnlyAnArchiveHoldsAreAskedFor) {
    irr::io::IFileSystem *fs = device_->getFileSystem();
    const std::string folder = tmp_.file("zipped");
    Write("zipped/shared.mtl", "newmtl red\nKd 1 0 0\nKa 1 0 0\n");
    qorvtest::ProcessOptions options;
    options.folder = folder;
    const qorvtest::ProcessResult zip =
        RunProcess("zip", {"-q", "materials.zip", "shared.mtl"}, options);
    ASSERT_EQ(zip.exitCode, 0) << zip.err;
    const std::string archive = folder + "/materials.zip";
    std::remove((folder + "/shared.mtl").c_str());
    ASSERT_TRUE(fs->addFileArchive(archive.c_str(), true, true, irr::io::EFAT_ZIP));
    const std::string mesh =
        Write("plain/red.obj", "mtllib shared.mtl\nusemtl red\n" + BoxObj(1, 1, 1));
    irr::scene::IAnimatedMesh *loaded = LoadGuardedMesh(device_->getSceneManager(), mesh.c_str());
    fs->removeFileArchive(archive.c_str());
    ASSERT_NE(loaded, nullptr) << LogText();
    ASSERT_GT(loaded->getMeshBufferCount(), 0u);
    EXPECT_EQ(loaded->getMeshBuffer(0)->getMaterial().DiffuseColor,
              irr::video::SColor(255, 255, 0, 0));
}

// The helper gives a load processor time for the size of its file: started with no seconds of
// its own, it still loads a 40 MB OBJ, which takes it more than a second. Every load once had
// the same few seconds whatever its size, so a valid file well within the size cap was
// refused as a spin.
TEST(MeshLoaderHelperTime, ABigFileIsGivenTimeForItsSize) {
    std::string obj;
    const int vertices = 1400000;
    obj.reserve(static_cast<std::size_t>(vertices) * 30);
    char line[64];
    for (int i = 0; i < vertices; ++i) {
        std::snprintf(line, sizeof line, "v %d.%06d %d.%06d %d.%06d\n", i % 7, (i * 37) % 999983,
                      i % 5, (i * 101) % 999979, i % 3, (i * 211) % 999961);
        obj += line;
    }
    for (int i = 1; i + 2 <= vertices; i += 3) {
        std::snprintf(line, sizeof line, "f %d %d %d\n", i, i + 1, i + 2);
        obj += line;
    }
    ASSERT_GT(obj.size(), 40u * 1000 * 1000);
    TempDir dir;
    platform::HelperProcess helper;
    ASSERT_TRUE(helper.Start(qorvtest::BinDir() + "/qorv-meshload", {"0", "2048"}, {}));
    std::string request;
    meshwire::PutText(request, dir.path());
    meshwire::PutText(request, "big.obj");
    request.push_back(1); // the disk answers names
    request.push_back(0); // not from an address
    request += obj;
    char kind = meshwire::kLoad;
    std::uint32_t size = static_cast<std::uint32_t>(request.size());
    iovec pieces[] = {{&kind, 1}, {&size, sizeof size}, {&request[0], request.size()}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool timedOut = false;
    ASSERT_TRUE(helper.Write(pieces, 3, deadline, timedOut));
    char head[5] = {};
    const bool answered = helper.Read(head, sizeof head, deadline, timedOut);
    const double used = helper.ProcessorSeconds();
    const platform::HelperProcess::End end =
        answered ? platform::HelperProcess::End() : helper.Stop();
    ASSERT_TRUE(answered) << "the helper ended after " << used << " s (signal " << end.signal
                          << ")";
    EXPECT_EQ(head[0], meshwire::kResult);
    std::uint32_t replySize = 0;
    std::memcpy(&replySize, head + 1, sizeof replySize);
    std::string reply(replySize, '\0');
    ASSERT_GT(replySize, 0u);
    ASSERT_TRUE(helper.Read(&reply[0], reply.size(), deadline, timedOut));
    EXPECT_EQ(static_cast<std::uint8_t>(reply[0]), meshwire::kLoaded);
}

// A helper of the test's own, given loads one after the other; its questions are answered "no
// such file".
class HelperSession {
public:
    HelperSession() { Start(); }

    // The status the helper answered `bytes` (named `name`) with; -1 when it ended without one
    // (a new helper then takes the next load).
    int Load(const std::string &name, const std::string &bytes) {
        std::string request;
        meshwire::PutText(request, m_dir.path());
        meshwire::PutText(request, name);
        request.push_back(1); // the disk answers names
        request.push_back(0); // not from an address
        request += bytes;
        char kind = meshwire::kLoad;
        std::uint32_t size = static_cast<std::uint32_t>(request.size());
        iovec pieces[] = {{&kind, 1}, {&size, sizeof size}, {&request[0], request.size()}};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool timedOut = false;
        int status = -1;
        bool ok = m_helper.Write(pieces, 3, deadline, timedOut);
        while (ok) {
            char head[5] = {};
            std::uint32_t length = 0;
            if (!m_helper.Read(head, sizeof head, deadline, timedOut))
                break;
            std::memcpy(&length, head + 1, sizeof length);
            std::string payload(length, '\0');
            if (length > 0 && !m_helper.Read(&payload[0], length, deadline, timedOut))
                break;
            if (head[0] == meshwire::kResult) {
                status = payload.empty() ? -1 : static_cast<std::uint8_t>(payload[0]);
                break;
            }
            char answer[] = {meshwire::kAnswer, 1, 0, 0, 0, 0};
            ok = m_helper.Write(answer, sizeof answer, deadline, timedOut);
        }
        // A helper that ran out of memory or stack ends after its answer.
        if (status == -1 || status == meshwire::kTooLarge || status == meshwire::kStackSpent) {
            m_ended = m_helper.Stop();
            Start();
        }
        return status;
    }

    // Its peak resident memory, from its end.
    long Stop() { return m_helper.Stop().peakKiB; }

    // How the helper before the last start ended.
    const platform::HelperProcess::End &Ended() const { return m_ended; }

private:
    void Start() {
        EXPECT_TRUE(m_helper.Start(qorvtest::BinDir() + "/qorv-meshload", {"5", "2048"}, {}));
    }

    TempDir m_dir;
    platform::HelperProcess m_helper;
    platform::HelperProcess::End m_ended;
};

// One load of `bytes` (named `name`) by a helper of its own: the status it answered (-1 when it
// ended without one) and its peak resident memory, from its end.
struct HelperLoad {
    int status = -1;
    long peakKiB = 0;
};
HelperLoad LoadInHelper(const std::string &name, const std::string &bytes) {
    HelperSession session;
    HelperLoad load;
    load.status = session.Load(name, bytes);
    load.peakKiB = load.status == -1 || load.status == meshwire::kTooLarge ||
                           load.status == meshwire::kStackSpent
                       ? session.Ended().peakKiB
                       : session.Stop();
    return load;
}

// The helper's memory is held to its file, whatever format it is and whatever its counts claim:
// headers whose counts no check of its own format knows ask the loaders for hundreds of
// megabytes, and each is refused as too large within 5 times its file and 64 MiB beyond what a
// helper loading a single triangle takes. A valid file's load is given what it needs
// (MeshLoaderHelperTime loads a 40 MB OBJ).
TEST(MeshLoaderHelperMemory, EveryLoadIsHeldToItsFile) {
    if (QORV_ADDRESS_CHECKED)
        GTEST_SKIP() << "the address checker's allocator limit, set by the player, stands in";
    const HelperLoad triangle = LoadInHelper("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(triangle.status, meshwire::kLoaded);
    ASSERT_GT(triangle.peakKiB, 0);
    const std::string vertexHead = "ply\nformat ascii 1.0\nelement vertex 30000000\n"
                                   "property float x\nproperty float y\nproperty float z\n";
    const std::string faceList = "property list uchar int vertex_indices\nend_header\n";
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"vertices.ply", vertexHead + "element face 1\n" + faceList + "0 0 0\n"},
        {"faces.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 30000000\n" +
             faceList + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Once these ran until the helper's processor limit (5 s) ended it, at 120-260 MB.
        const HelperLoad load = LoadInHelper(c.name, c.bytes);
        EXPECT_EQ(load.status, meshwire::kTooLarge);
        EXPECT_LE(load.peakKiB - triangle.peakKiB,
                  static_cast<long>(5 * c.bytes.size() / 1024 + 64 * 1024));
    }
}

// Little-endian 32-bit words.
std::string Words32(std::initializer_list<std::uint32_t> values) {
    std::string out;
    for (std::uint32_t v : values)
        out.append(reinterpret_cast<const char *>(&v), 4);
    return out;
}

// An OCT (no signature: its name says it): a header of counts (vertices, faces, textures,
// lightmaps, lights), vertices of seven floats, faces of (first corner, corners, texture,
// lightmap) and a plane, then one lightmap (an index and 128 x 128 colours) when `lightmap`.
std::string Oct(std::uint32_t vertices, const std::vector<std::array<std::uint32_t, 4>> &faces,
                bool lightmap) {
    std::string out =
        Words32({vertices, static_cast<std::uint32_t>(faces.size()), 0, lightmap ? 1u : 0u, 0});
    const std::uint32_t one = 0x3f800000;
    for (std::uint32_t i = 0; i < vertices; ++i) // texture and lightmap place, position
        out += Words32({0, 0, 0, 0, i == 1 ? one : 0, i == 2 ? one : 0, 0});
    for (const auto &f : faces)
        out += Words32({f[0], f[1], f[2], f[3], 0, 0, 0, 0});
    if (lightmap)
        out += Words32({0}) + std::string(128 * 128 * 3, '\x80');
    return out;
}

// A binary PLY of `vertices` vertices (three floats each) and one face a list in `faces`, its
// count one byte and each corner `cornerType` ("int" or "uchar").
std::string BinaryPly(int vertices, const std::vector<std::vector<std::uint32_t>> &faces,
                      const std::string &cornerType) {
    std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex " +
                      std::to_string(vertices) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                      std::to_string(faces.size()) + "\nproperty list uchar " + cornerType +
                      " vertex_indices\nend_header\n";
    for (int i = 0; i < vertices; ++i) {
        const float xyz[3] = {static_cast<float>(i % 16), static_cast<float>(i / 16), 1};
        out.append(reinterpret_cast<const char *>(xyz), sizeof xyz);
    }
    for (const auto &face : faces) {
        out.push_back(static_cast<char>(face.size()));
        for (std::uint32_t corner : face)
            out += cornerType == "uchar" ? std::string(1, static_cast<char>(corner))
                                         : Words32({corner});
    }
    return out;
}

// A text PLY of three vertices and one face, the line `face`.
std::string TextPly(const std::string &face) {
    return "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
           "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
           "end_header\n0 0 0\n1 0 0\n0 1 0\n" +
           face;
}

// A text X of `depth` frames, each in the one before, the innermost holding a triangle.
std::string NestedX(int depth) {
    std::string out = "xof 0303txt 0032\n";
    for (int i = 0; i < depth; ++i)
        out += "Frame {\n";
    out += "Mesh {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n}\n";
    for (int i = 0; i < depth; ++i)
        out += "}\n";
    return out;
}

// Files valid but extreme for the system's loaders, which once crashed the helper: an OCT whose
// face names vertices past its list (84 bytes), a binary PLY whose faces of 255 corners have a
// one-byte count (read as negative, the rest of the file out of step), and an X of frames
// nested deeper than the loader's stack (200,000 crashed it; 60,000 is past an 8 MiB stack). Each
// loads with the counts it holds, or is refused by the limit it meets, named; the helper answers
// every one, within its time and 5 times its file and 64 MiB beyond a triangle's load.
TEST_F(GuardedMeshTest, ExtremeFilesLoadOrAreRefusedByTheLimitTheyMeet) {
    const HelperLoad triangle = LoadInHelper("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(triangle.status, meshwire::kLoaded);
    std::vector<std::uint32_t> corners255;
    for (std::uint32_t i = 0; i < 255; ++i)
        corners255.push_back((i * 7) % 255);
    // Its first data byte a line feed, which the loader took as the header's line end.
    std::string stepped = BinaryPly(3, {{0, 1, 2}}, "int");
    stepped[stepped.find("end_header\n") + 11] = '\n';
    // A face's list of floats before its corners, which the loader skipped by its count's size.
    std::string listed = BinaryPly(3, {}, "int");
    listed.replace(listed.find("element face 0\n"), 15,
                   "element face 1\nproperty list uchar float texcoord\n");
    listed += std::string(1, 2) + std::string(8, '\0') + std::string(1, 3) + Words32({0, 1, 2});
    const std::string longFace = "60000 " + [] {
        std::string corners;
        for (int i = 0; i < 60000; ++i)
            corners += i % 3 == 0 ? "0 " : i % 3 == 1 ? "1 " : "2 ";
        return corners;
    }();
    const struct {
        const char *name;
        std::string bytes;
        int status;        //!< what the helper answers
        const char *why;   //!< the reason the player names, or null when it loads
        irr::u32 vertices; //!< when it loads: frame 0's vertices,
        irr::u32 indices;  //!< its indices,
        irr::u32 named;    //!< the vertices they name, each once
        irr::u32 joints;   //!< and its joints
    } cases[] = {
        {"far.oct", Oct(0, {{0x10000000, 3, 0, 0}, {0, 3, 0, 0}}, false), meshwire::kDamaged,
         "damaged", 0, 0, 0, 0},
        {"texture.oct", Oct(3, {{0, 3, 0x80000000u, 0}}, true), meshwire::kDamaged, "damaged", 0, 0,
         0, 0},
        // One triangle in the lightmap's buffer.
        {"lightmap.oct", Oct(3, {{0, 3, 0, 0}}, true), meshwire::kLoaded, nullptr, 3, 3, 3, 0},
        // Three faces of 255 corners: 253 triangles each.
        {"corners.ply", BinaryPly(255, {corners255, corners255, corners255}, "int"),
         meshwire::kLoaded, nullptr, 255, 3 * 253 * 3, 255, 0},
        // One-byte corners past 127: a square of two triangles.
        {"bytes.ply", BinaryPly(200, {{150, 199, 0, 128}}, "uchar"), meshwire::kLoaded, nullptr,
         200, 6, 4, 0},
        {"past.ply", BinaryPly(3, {{0, 1, 3}}, "int"), meshwire::kDamaged, "damaged", 0, 0, 0, 0},
        {"pasttext.ply", TextPly("3 0 1 3\n"), meshwire::kDamaged, "damaged", 0, 0, 0, 0},
        {"text.ply", TextPly("3 0 1 2\n"), meshwire::kLoaded, nullptr, 3, 3, 3, 0},
        {"stepped.ply", stepped, meshwire::kLoaded, nullptr, 3, 3, 3, 0},
        {"listed.ply", listed, meshwire::kLoaded, nullptr, 3, 3, 3, 0},
        {"long.ply", TextPly(longFace + "\n"), meshwire::kLineTooLong,
         "a line is longer than the 51198 bytes the PLY loader reads", 0, 0, 0, 0},
        {"nested.x", NestedX(1024), meshwire::kLoaded, nullptr, 3, 3, 3, 1024},
        {"deeper.x", NestedX(1025), meshwire::kTooDeep, "its joints nest deeper than 1024 levels",
         0, 0, 0, 0},
        {"deepest.x", NestedX(60000), meshwire::kStackSpent,
         "it nests deeper than the loader's 8 MiB stack holds", 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const HelperLoad load = LoadInHelper(c.name, c.bytes);
        EXPECT_EQ(load.status, c.status);
        if (!QORV_ADDRESS_CHECKED) {
            EXPECT_LE(load.peakKiB - triangle.peakKiB,
                      static_cast<long>(5 * c.bytes.size() / 1024 + 64 * 1024));
        }
        // The player's road: the mesh it reads from the helper's form, or one line with why.
        Log::Clear();
        const std::string file = Write(c.name, c.bytes);
        irr::scene::IAnimatedMesh *mesh = LoadGuardedMesh(device_->getSceneManager(), file.c_str());
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::seconds(2 * GuardedMeshSeconds()));
        const std::string log = LogText();
        EXPECT_EQ(log.find("crashed"), std::string::npos) << log;
        if (c.why != nullptr) {
            EXPECT_EQ(mesh, nullptr);
            EXPECT_NE(log.find("Mesh: [" + file + "] cannot be loaded: " + c.why + "."),
                      std::string::npos)
                << log;
            continue;
        }
        ASSERT_NE(mesh, nullptr) << log;
        irr::scene::IMesh *frame = mesh->getMeshType() == irr::scene::EAMT_SKINNED
                                       ? static_cast<irr::scene::IMesh *>(mesh)
                                       : mesh->getMesh(0);
        irr::u32 vertices = 0, indices = 0;
        std::set<std::pair<irr::u32, irr::u32>> named; // (buffer, vertex)
        for (irr::u32 b = 0; b < frame->getMeshBufferCount(); ++b) {
            irr::scene::IMeshBuffer *buffer = frame->getMeshBuffer(b);
            vertices += buffer->getVertexCount();
            indices += buffer->getIndexCount();
            for (irr::u32 i = 0; i < buffer->getIndexCount(); ++i)
                named.insert({b, buffer->getIndexType() == irr::video::EIT_16BIT
                                     ? buffer->getIndices()[i]
                                     : static_cast<const irr::u32 *>(
                                           static_cast<const void *>(buffer->getIndices()))[i]});
        }
        EXPECT_EQ(vertices, c.vertices);
        EXPECT_EQ(indices, c.indices);
        EXPECT_EQ(named.size(), c.named);
        const irr::u32 joints = mesh->getMeshType() == irr::scene::EAMT_SKINNED
                                    ? static_cast<irr::scene::ISkinnedMesh *>(mesh)->getJointCount()
                                    : 0;
        EXPECT_EQ(joints, c.joints);
        // Drawn, a skeleton at the deepest is walked on this thread's stack.
        irr::scene::IAnimatedMeshSceneNode *node =
            device_->getSceneManager()->addAnimatedMeshSceneNode(mesh);
        ASSERT_NE(node, nullptr);
        DrawAll();
        node->remove();
    }
}

// Files the OCT and PLY loaders take on trust are checked before they are handed over: every
// variant of a sound file (a few bytes changed, mostly in its counts and first records, or the
// file cut short) is answered, never a crash nor a spin to the processor limit.
TEST(MeshLoaderHelperChecks, VariantsOfTrustedFormatsAreAlwaysAnswered) {
    std::vector<std::uint32_t> corners;
    for (std::uint32_t i = 0; i < 255; ++i)
        corners.push_back((i * 7) % 255);
    const struct {
        const char *name;
        std::string bytes;
        std::size_t head; //!< the bytes of its counts and first records
    } samples[] = {
        {"v.oct", Oct(3, {{0, 3, 0, 0}}, true), 20 + 3 * 28 + 32 + 4},
        {"v.ply", BinaryPly(255, {corners, corners, corners}, "int"), 400},
        {"t.ply", TextPly("3 0 1 2\n"), 150},
    };
    std::mt19937 random(7);
    HelperSession session;
    for (const auto &sample : samples) {
        ASSERT_EQ(session.Load(sample.name, sample.bytes), meshwire::kLoaded) << sample.name;
        int loaded = 0, damaged = 0;
        for (int variant = 0; variant < 150; ++variant) {
            std::string bytes = sample.bytes;
            for (int changes = 1 + static_cast<int>(random() % 4); changes > 0; --changes) {
                const std::size_t at = random() % 10 < 7
                                           ? random() % std::min(sample.head, bytes.size())
                                           : random() % bytes.size();
                bytes[at] = static_cast<char>(random() % 256);
            }
            if (random() % 10 == 0)
                bytes.resize(random() % bytes.size());
            const int status = session.Load(sample.name, bytes);
            EXPECT_NE(status, -1) << sample.name << " variant " << variant << ": the helper ended ("
                                  << session.Ended().signal << ")";
            loaded += status == meshwire::kLoaded;
            damaged += status == meshwire::kDamaged;
        }
        // The variants reach both sides of the checks.
        EXPECT_GT(loaded, 0) << sample.name;
        EXPECT_GT(damaged, 0) << sample.name;
    }
}

// The keyframe meshes' counts are held to the file's size: the sound files pass, a count the
// file has no room for (in the header, or in a surface's) is refused.
TEST(MeshCounts, CountsBeyondTheFileAreFound) {
    const std::string md3 = SmallMd3();
    const std::string md2 = SmallMd2();
    const auto with32 = [](std::string bytes, std::size_t at, std::int32_t v) {
        std::memcpy(&bytes[at], &v, 4);
        return bytes;
    };
    EXPECT_FALSE(qorv::MeshCountsBeyondFile(md3));
    EXPECT_FALSE(qorv::MeshCountsBeyondFile(md2));
    EXPECT_FALSE(qorv::MeshCountsBeyondFile("v 0 0 0\n"));
    const std::string sydney = TempDir::read(kModels + "MD2/sydney.md2");
    if (!sydney.empty()) {
        EXPECT_FALSE(qorv::MeshCountsBeyondFile(sydney));
    }
    const std::size_t surface = 108 + 2 * 112; // SmallMd3's one surface
    const std::pair<const char *, std::string> lying[] = {
        {"md3 header", LyingMd3Header()},
        {"md3 cut", md3.substr(0, 100)},
        {"md3 tags", with32(md3, 80, 1000000)},
        {"md3 surfaces", with32(md3, 84, 7)},
        {"md3 negative frames", with32(md3, 76, -2)},
        {"md3 surface vertices", with32(md3, surface + 80, 100000000)},
        {"md3 surface triangles", with32(md3, surface + 84, 1000000)},
        {"md2 header", LyingMd2Header()},
        {"md2 vertices", with32(md2, 24, 1000000)},
        {"md2 frame size", with32(md2, 16, 1 << 30)},
    };
    for (const auto &c : lying)
        EXPECT_TRUE(qorv::MeshCountsBeyondFile(c.second)) << c.first;
}

// The chunk lengths of a B3D and a 3DS and the counts of an X file (text and binary) and of an
// MS3D's lists and comments are held to the file in the same way: the sound files pass, a length
// past its parent or a count whose records the rest of the file has no room for is refused.
TEST(MeshCounts, ChunkLengthsAndXCountsBeyondTheFileAreFound) {
    const auto with32 = [](std::string bytes, std::size_t at, std::int32_t v) {
        std::memcpy(&bytes[at], &v, 4);
        return bytes;
    };
    const std::string b3d = SmallB3d();
    ASSERT_EQ(b3d.size(), 154u);
    const std::pair<const char *, std::string> sound[] = {
        {"b3d", b3d},
        {"b3d with bytes after it", b3d + std::string("JUNK\xff\xff\xff\x7f", 8)},
        {"x text", TextX("3", "1", "1")},
        {"x binary", BinaryX(3, 5)},
        {"x compressed", "xof 0303tzip0032" + std::string(40, '\xff')},
        {"ms3d", SmallMs3d()},
        {"3ds sample", TempDir::read(kModels + "3DS/fels.3ds")},
        {"3ds sample of a camera",
         TempDir::read(kModels + "3DS/CameraRollAnimWithChildObject.3ds")},
        {"ms3d with a comment", SmallMs3d(1, 0)},
        {"ms3d sample", TempDir::read(kModels + "MS3D/Wuson.ms3d")},
        {"ms3d sample of joints", TempDir::read(kModels + "MS3D/jeep1.ms3d")},
        {"b3d sample", TempDir::read(kModels + "B3D/WusonBlitz.b3d")},
        {"x text sample", TempDir::read(kModels + "X/test_cube_text.x")},
        {"x binary sample", TempDir::read(kModels + "X/test_cube_binary.x")},
        {"x animated sample", TempDir::read(kModels + "X/anim_test.x")},
    };
    for (const auto &c : sound)
        EXPECT_FALSE(qorv::MeshCountsBeyondFile(c.second)) << c.first;
    const std::pair<const char *, std::string> lying[] = {
        {"b3d file length", with32(b3d, 4, 1000000)},
        {"b3d negative node", with32(b3d, 16, -1)},
        {"b3d vertices", with32(b3d, 78, 1 << 30)},
        {"b3d vertices past their mesh", with32(b3d, 66, 40)},
        {"b3d cut", b3d.substr(0, 100)},
        {"x text vertices", TextX("100000000", "1", "1")},
        // 225 bytes follow the count: 38 vertices of three numbers need 228 at least.
        {"x text vertices, a few too many", TextX("38", "1", "1")},
        {"x text negative vertices", TextX("-1", "1", "1")},
        {"x text normals", TextX("3", "50000", "1")},
        {"x text face materials", TextX("3", "1", "4000000000")},
        {"x binary vertices", BinaryX(100000000, 5)},
        {"3ds", LyingTds()},
        {"3ds main chunk of 5 bytes", std::string("\x4d\x4d\x05\x00\x00\x00", 6)},
        {"3ds vertices past their mesh", LyingTds()
                                             .replace(2, 4, std::string("\x26\x00\x00\x00", 4))
                                             .replace(8, 4, std::string("\x20\x00\x00\x00", 4))
                                             .replace(14, 4, std::string("\x1a\x00\x00\x00", 4))
                                             .replace(22, 4, std::string("\x0c\x00\x00\x00", 4))},
        {"ms3d vertices", with32(SmallMs3d(), 14, 0xffff)},
        {"ms3d group comments", SmallMs3d(0x7fffffff)},
        {"ms3d negative comments", SmallMs3d(-1)},
        {"ms3d comment length", SmallMs3d(1, 2000000000)},
        {"ms3d model comment", with32(SmallMs3d(), 52, 1) + std::string("\0\0\0\x7f", 4)},
        {"x binary list", BinaryX(3, 1000000000)},
    };
    for (const auto &c : lying)
        EXPECT_TRUE(qorv::MeshCountsBeyondFile(c.second)) << c.first;
}

// Each index a mesh file gives is held to the list it names before a loader reads through it:
// every sample of the formats read passes, and each crafted fault is told with its line or
// record, the index and the list's size.
TEST(MeshIndices, SamplesPassAndAnIndexPastItsListIsToldWithItsPlace) {
    int samples = 0;
    for (const char *folder : {"OBJ", "MD2", "MS3D", "3DS", "X", "LWO"}) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(kModels + folder)) {
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (!entry.is_regular_file() ||
                (extension != ".obj" && extension != ".md2" && extension != ".ms3d" &&
                 extension != ".3ds" && extension != ".x" && extension != ".lwo"))
                continue;
            ++samples;
            EXPECT_EQ(MeshIndexFault(entry.path().filename().string(),
                                     TempDir::read(entry.path().string())),
                      "")
                << entry.path();
        }
    }
    EXPECT_GT(samples, 0) << "assimp's sample models are not installed";
    for (const qorvtest::BrokenMesh &m : qorvtest::SoundMeshes())
        EXPECT_EQ(MeshIndexFault(m.name, m.bytes), "") << m.name;
    for (const qorvtest::BrokenMesh &m : qorvtest::BrokenMeshes())
        EXPECT_EQ(MeshIndexFault(m.name, m.bytes), m.why) << m.name;
}

} // namespace

// What the helper and the player say to each other is cut into the messages that were sent,
// however the stream hands out its bytes: several messages in one read, a head split between
// reads, a message larger than the reader's own buffer.
TEST(MeshWireTest, MessagesComeOutWholeAndInOrder) {
    std::vector<std::pair<char, std::string>> sent = {
        {'L', "first"}, {'E', ""}, {'R', std::string(200000, 'm')}, {'A', "x"}, {'O', "last"}};
    for (std::size_t i = 0; i < 3000; ++i)
        sent[2].second[i * 61] = static_cast<char>(i);
    std::string stream;
    for (const auto &message : sent) {
        const std::uint32_t size = static_cast<std::uint32_t>(message.second.size());
        stream.push_back(message.first);
        stream.append(reinterpret_cast<const char *>(&size), sizeof size);
        stream += message.second;
    }
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{7000}, stream.size()}) {
        SCOPED_TRACE(piece);
        std::size_t at = 0;
        // Hands out at most `piece` bytes a read, but never less than asked for.
        auto receive = [&](char *data, std::size_t least, std::size_t most, bool) -> std::size_t {
            const std::size_t n =
                std::min(std::max(least, std::min(piece, most)), stream.size() - at);
            if (n < least)
                return 0;
            std::memcpy(data, stream.data() + at, n);
            at += n;
            return n;
        };
        qorv::meshwire::MessageReader reader;
        for (const auto &message : sent) {
            char kind = 0;
            std::string payload = "stale";
            ASSERT_TRUE(reader.Next(kind, payload, receive));
            EXPECT_EQ(kind, message.first);
            EXPECT_TRUE(payload == message.second);
        }
        char kind = 0;
        std::string payload;
        EXPECT_FALSE(reader.Next(kind, payload, receive)); // the stream has ended
    }
    // A length past the largest message is refused before anything is read for it.
    std::string huge(1, 'R');
    const std::uint32_t size = qorv::meshwire::kMaxMessage + 1;
    huge.append(reinterpret_cast<const char *>(&size), sizeof size);
    bool read = false;
    qorv::meshwire::MessageReader reader;
    char kind = 0;
    std::string payload;
    EXPECT_FALSE(reader.Next(kind, payload,
                             [&](char *data, std::size_t least, std::size_t, bool) -> std::size_t {
                                 if (read)
                                     return 0;
                                 read = true;
                                 std::memcpy(data, huge.data(), huge.size());
                                 return std::max(least, huge.size());
                             }));
}
