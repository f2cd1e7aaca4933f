// Loads the generated sample meshes and pictures with the engine's own loaders on the NULL
// driver (no display): every mesh loads, the skinned body has its twenty joints at the body
// table's offsets, the shapes of each morphing group line up, the pictures have their sizes.
#include <gtest/gtest.h>
#include <irrlicht.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace irr;

const std::string kSamples = QORV_SAMPLES_DIR;

struct JointOffset {
    const char *name;
    float x, y, z;
};

// Offsets from the parent joint as the README gives them for body.x: the body table's
// differences, with z negated (the skinned body is stored with its front along -z), the hip
// joint at the origin.
const JointOffset kJoints[] = {
    {"bn_hip", 0.0f, 0.0f, 0.0f},        {"bn_l_hip", 0.10f, -0.05f, 0.0f},
    {"bn_l_knee", 0.0f, -0.45f, 0.0f},    {"bn_l_ankle", 0.0f, -0.40f, 0.0f},
    {"bn_l_toe", 0.0f, -0.08f, -0.10f},   {"bn_r_hip", -0.10f, -0.05f, 0.0f},
    {"bn_r_knee", 0.0f, -0.45f, 0.0f},    {"bn_r_ankle", 0.0f, -0.40f, 0.0f},
    {"bn_r_toe", 0.0f, -0.08f, -0.10f},   {"bn_chest", 0.0f, 0.20f, 0.0f},
    {"bn_l_collar", 0.05f, 0.25f, 0.0f},  {"bn_l_shoulder", 0.12f, 0.0f, 0.0f},
    {"bn_l_elbow", 0.0f, -0.28f, 0.0f},   {"bn_l_wrist", 0.0f, -0.25f, 0.0f},
    {"bn_r_collar", -0.05f, 0.25f, 0.0f}, {"bn_r_shoulder", -0.12f, 0.0f, 0.0f},
    {"bn_r_elbow", 0.0f, -0.28f, 0.0f},   {"bn_r_wrist", 0.0f, -0.25f, 0.0f},
    {"bn_neck", 0.0f, 0.25f, 0.0f},       {"bn_head", 0.0f, 0.10f, 0.0f},
};

struct MorphGroup {
    const char *folder;
    std::vector<const char *> files;
};

// Every group of shapes that the casting blends (in the order of the character files).
const MorphGroup kGroups[] = {
    {"skin30",
     {"mouth_neutral_closed", "mouth_neutral_open", "mouth_happy_closed", "mouth_happy_open"}},
    {"skin30", {"l_eyelid_closed", "l_eyelid_open"}},
    {"skin30", {"r_eyelid_closed", "r_eyelid_open"}},
    {"skin30", {"eyebrow_neutral", "eyebrow_happy"}},
    {"sep30",
     {"mouth_neutral_closed", "mouth_neutral_open", "mouth_happy_closed", "mouth_happy_open"}},
    {"sep30", {"eye_closed", "eye_open"}},
    {"sep30", {"eyelid_closed", "eyelid_open"}},
    {"sep30", {"eyebrow_neutral", "eyebrow_happy"}},
    {"sep12", {"mouthC_neutral", "mouthC_happy"}},
    {"sep12", {"mouthO_neutral", "mouthO_happy"}},
    {"sep12", {"earL_neutral", "earL_happy"}},
    {"sep12", {"earR_neutral", "earR_happy"}},
};

class SampleMeshes : public ::testing::Test {
protected:
    void SetUp() override {
        SIrrlichtCreationParameters params;
        params.DriverType = video::EDT_NULL;
        params.LoggingLevel = ELL_ERROR;
        device_ = createDeviceEx(params);
        ASSERT_NE(device_, nullptr);
        scene_ = device_->getSceneManager();
    }
    void TearDown() override {
        if (device_ != nullptr)
            device_->drop();
    }

    scene::IAnimatedMesh *load(const std::string &relative) {
        return scene_->getMesh((kSamples + "/" + relative).c_str());
    }

    IrrlichtDevice *device_ = nullptr;
    scene::ISceneManager *scene_ = nullptr;
};

TEST_F(SampleMeshes, EveryMeshLoads) {
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(kSamples)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".obj" || ext == ".x"))
            files.push_back(std::filesystem::relative(entry.path(), kSamples).string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 70u);
    for (const std::string &file : files) {
        scene::IAnimatedMesh *mesh = load(file);
        ASSERT_NE(mesh, nullptr) << file;
        EXPECT_GT(mesh->getMesh(0)->getMeshBufferCount(), 0u) << file;
    }
}

TEST_F(SampleMeshes, SkinnedBodyHasTheTwentyJointsAtTheTableOffsets) {
    scene::IAnimatedMesh *mesh = load("characters/skin30/body.x");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getMeshType(), scene::EAMT_SKINNED);
    scene::IAnimatedMeshSceneNode *node = scene_->addAnimatedMeshSceneNode(mesh);
    ASSERT_NE(node, nullptr);
    node->setJointMode(scene::EJUOR_CONTROL);
    for (const JointOffset &joint : kJoints) {
        scene::IBoneSceneNode *bone = node->getJointNode(joint.name);
        ASSERT_NE(bone, nullptr) << joint.name;
        const core::vector3df p = bone->getPosition();
        EXPECT_NEAR(p.X, joint.x, 1e-6) << joint.name;
        EXPECT_NEAR(p.Y, joint.y, 1e-6) << joint.name;
        EXPECT_NEAR(p.Z, joint.z, 1e-6) << joint.name;
    }
    EXPECT_EQ(node->getJointCount(), 20u);
    EXPECT_EQ(node->getJointNode("hip"), nullptr); // the frames are named otherwise
}

TEST_F(SampleMeshes, SkinnedBodyRestsInModelSpace) {
    // Skinned at rest, each bone's offset undoes its joint: the boxes stay where the file
    // puts them, toes at y -.98 (the hip at 0), the top of the head bone at 1.60 - .98, the
    // front along -z.
    scene::IAnimatedMesh *mesh = load("characters/skin30/body.x");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getMeshType(), scene::EAMT_SKINNED);
    auto *skinned = static_cast<scene::ISkinnedMesh *>(mesh);
    skinned->animateMesh(0.0f, 1.0f);
    skinned->skinMesh();
    core::aabbox3df box;
    bool first = true;
    for (u32 b = 0; b < skinned->getMeshBufferCount(); ++b) {
        scene::IMeshBuffer *buffer = skinned->getMeshBuffer(b);
        for (u32 v = 0; v < buffer->getVertexCount(); ++v) {
            if (first)
                box.reset(buffer->getPosition(v));
            else
                box.addInternalPoint(buffer->getPosition(v));
            first = false;
        }
    }
    ASSERT_FALSE(first);
    EXPECT_NEAR(box.MinEdge.X, -0.21f, 1e-5);
    EXPECT_NEAR(box.MaxEdge.X, 0.21f, 1e-5);
    EXPECT_NEAR(box.MinEdge.Y, -0.98f, 1e-5);
    EXPECT_NEAR(box.MaxEdge.Y, 0.62f, 1e-5);
    EXPECT_NEAR(box.MinEdge.Z, -0.16f, 1e-5);
    EXPECT_NEAR(box.MaxEdge.Z, 0.10f, 1e-5);
}

TEST_F(SampleMeshes, ShapesOfAMorphingGroupShareBuffersAndIndexLists) {
    for (const MorphGroup &group : kGroups) {
        std::vector<scene::IMesh *> shapes;
        for (const char *file : group.files) {
            scene::IAnimatedMesh *mesh =
                load(std::string("characters/") + group.folder + "/" + file + ".obj");
            ASSERT_NE(mesh, nullptr) << group.folder << "/" << file;
            shapes.push_back(mesh->getMesh(0));
        }
        scene::IMesh *first = shapes.front();
        for (size_t s = 0; s < shapes.size(); ++s) {
            const std::string what = std::string(group.folder) + "/" + group.files[s];
            scene::IMesh *shape = shapes[s];
            ASSERT_EQ(shape->getMeshBufferCount(), first->getMeshBufferCount()) << what;
            for (u32 b = 0; b < shape->getMeshBufferCount(); ++b) {
                scene::IMeshBuffer *buffer = shape->getMeshBuffer(b);
                scene::IMeshBuffer *reference = first->getMeshBuffer(b);
                EXPECT_EQ(buffer->getVertexType(), video::EVT_STANDARD) << what;
                EXPECT_EQ(buffer->getIndexType(), video::EIT_16BIT) << what;
                EXPECT_EQ(buffer->getVertexCount(), reference->getVertexCount()) << what;
                ASSERT_EQ(buffer->getIndexCount(), reference->getIndexCount()) << what;
                const u16 *indices = buffer->getIndices();
                const u16 *expected = reference->getIndices();
                EXPECT_TRUE(std::equal(indices, indices + buffer->getIndexCount(), expected))
                    << what << " buffer " << b;
                // Corresponding vertices lie on corresponding faces: the cubes only move and
                // stretch between shapes, so every vertex keeps its normal.
                const u32 count = std::min(buffer->getVertexCount(), reference->getVertexCount());
                for (u32 v = 0; v < count; ++v)
                    EXPECT_EQ(buffer->getNormal(v), reference->getNormal(v))
                        << what << " buffer " << b << " vertex " << v;
            }
        }
        // The shapes differ: a group whose members were all alike would not move.
        bool differ = false;
        for (size_t s = 1; s < shapes.size(); ++s)
            differ = differ || shapes[s]->getBoundingBox() != first->getBoundingBox();
        EXPECT_TRUE(differ) << group.folder << "/" << group.files[0];
    }
}

TEST_F(SampleMeshes, PicturesLoadAtTheirSizes) {
    struct Picture {
        std::string path;
        u32 width, height;
    } const pictures[] = {{QORV_CURTAIN_JPEG, 640, 480}, {QORV_WATERMARK_BMP, 128, 64}};
    video::IVideoDriver *driver = device_->getVideoDriver();
    for (const Picture &picture : pictures) {
        video::IImage *image = driver->createImageFromFile(picture.path.c_str());
        ASSERT_NE(image, nullptr) << picture.path;
        EXPECT_EQ(image->getDimension(), core::dimension2du(picture.width, picture.height))
            << picture.path;
        image->drop();
    }
}

} // namespace
