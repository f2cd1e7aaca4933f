// Hostile mesh files through the mesh loader helper, on the NULL driver: the files of
// ../shared/data/hostile/ and cut, flipped and random variants of a good sample of each format,
// with crafted headers, opened as a prop and as a set. Each open ends (within the helper's
// deadline), fails with its command's message and one ERROR line naming the file, or gives a
// mesh; the prop opened before them is still drawn. Good meshes keep their skinning.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PropTestSupport.h"
#include "TempDir.h"
#include "foundation/Log.h"
#include "scene/GuardedMeshLoad.h"
#include "scene/MeshForm.h"
#include "scene/Prop.h"
#include "scene/Set.h"

using namespace qorv;
using namespace proptest;
using qorvtest::TempDir;

namespace {

// The shared data folder beside the source tree; empty when it is not there.
std::string HostileFolder() {
    const std::string folder = std::string(QORV_SOURCE_DIR) + "/../shared/data/hostile/";
    return TempDir::read(folder + "README.md").empty() ? std::string() : folder;
}

std::string Cut(const std::string &bytes, std::size_t size) {
    return bytes.substr(0, size < bytes.size() ? size : bytes.size() / 2);
}

// One byte in a hundred changed, the same ones every run.
std::string Flipped(std::string bytes) {
    std::mt19937 random(7);
    for (std::size_t i = 0; i < bytes.size() / 100 + 1; ++i)
        bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
    return bytes;
}

std::string Random(std::size_t size) {
    std::mt19937 random(11);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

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

    std::vector<Case> Cases() {
        std::vector<Case> cases;
        for (const Case &sample : Samples()) {
            EXPECT_FALSE(sample.bytes.empty()) << sample.name;
            const std::string &b = sample.bytes;
            cases.push_back({"half." + sample.name, Cut(b, b.size() / 2), false});
            cases.push_back({"cut872." + sample.name, Cut(b, 872), false});
            cases.push_back({"flipped." + sample.name, Flipped(b), false});
            cases.push_back({"random." + sample.name, Random(b.size()), false});
        }
        // Crafted headers.
        const std::string box = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
        cases.push_back({"hugeindex.obj", box + "f 2000000000 1 2\n", true});
        cases.push_back({"negative.obj", box + "f -7 1 2\n", false});
        cases.push_back({"zero.obj", box + "f 0 1 2\n", false});
        cases.push_back({"empty.ply", "", true});
        cases.push_back({"word.ply", "ply\n", true});
        cases.push_back({"chunk0.3ds", std::string("\x4d\x4d\x00\x00\x00\x00", 6), false});
        cases.push_back({"noise.smf", Random(3000), true});
        cases.push_back({"nested.x", "xof 0302txt 0064\n" + std::string(200000, '{'), true});
        const std::string folder = HostileFolder();
        for (const char *name : {"cut.b3d", "hugeindex.obj", "empty.ply"}) {
            if (!folder.empty())
                cases.push_back(
                    {std::string("shared-") + name, TempDir::read(folder + name), true});
        }
        return cases;
    }
};

TEST_F(GuardedMeshTest, HostileMeshesFailWithTheirLinesAndTheSceneGoesOn) {
    if (HostileFolder().empty())
        std::printf("../shared/data/hostile is absent: only the made files are tried\n");
    Prop *before = Open(Write("before.obj", BoxObj(1, 1, 1)), "before");
    ASSERT_NE(before, nullptr);
    const auto limit = std::chrono::seconds(GuardedMeshSeconds() * 10);
    for (const Case &c : Cases()) {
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

TEST_F(GuardedMeshTest, TheReasonsAreNamed) {
    const std::string b3d = TempDir::read(kModels + "B3D/WusonBlitz.b3d");
    ASSERT_FALSE(b3d.empty());
    struct Reason {
        std::string name;
        std::string bytes;
        std::string why;
    };
    const Reason reasons[] = {
        {"spin.b3d", b3d.substr(0, 872),
         "took longer than " + std::to_string(GuardedMeshSeconds()) + " s"},
        {"text.ply", "ply\n", ""},
        {"empty.obj", "", ""},
        // A corner that is not a number: Burning's renderer never finished such a triangle.
        {"nan.stl", NanStl(), "damaged"},
    };
    for (const Reason &r : reasons) {
        const std::string file = Write(r.name, r.bytes);
        Log::Clear();
        Prop *prop = Make(r.name.c_str());
        EXPECT_EQ(prop->openObj(file.c_str()), -1) << r.name;
        const std::string log = LogText();
        EXPECT_NE(log.find("Mesh: [" + file + "] cannot be loaded: " + r.why), std::string::npos)
            << log;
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

} // namespace
