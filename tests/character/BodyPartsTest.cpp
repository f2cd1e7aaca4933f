// Body parts: loading a part from a mesh file or an archive, the hidden master node, the copies
// it hands out and takes back, and the copies' life across a recast of the character wearing
// them. NULL driver; part meshes made by boxsmith, archives by zip.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BinDir.h"
#include "ModelTestSupport.h"
#include "PartsTestSupport.h"
#include "TempDir.h"
#include "character/Model.h"
#include "character/Parts.h"
#include "qorv_castdump_format.h"
#include "scene/Prop.h"
#include "scene/SceneArchiveMount.h"

using qorvtest::BoxsmithPart;
using qorvtest::CastCharacter;
using qorvtest::ModelLog;
using qorvtest::NullDevice;
using qorvtest::TempDir;
using qorvtest::ZipFiles;

namespace {

// A red box 0.1 wide and 0.3 high hanging below its origin, and a wider blue one.
const char kRedBox[] = "0.1 0.3 0.1 0 -0.3 0 0 0 0 1 ff0000";
// The widths, 0.1 and 0.4, let a test tell from a mesh's bounding box which of the two was loaded.
const char kBlueBox[] = "0.4 0.4 0.4 0 0 0 0 0 0 1 0000ff";

// Members are destroyed in reverse order, so the device goes before the temporary folder whose
// files it loaded. Parts made by a test are locals of its body and are gone before either, which
// matters because they work on the device's scene.
class BodyParts : public ::testing::Test {
protected:
    BodyParts() { argument_.device = device_.get(); }

    std::unique_ptr<qorv::Parts> NewPart() {
        return std::unique_ptr<qorv::Parts>(new qorv::Parts(argument_));
    }
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. A failed open
    // is therefore reported, but the caller still gets a part, one without a mesh node.
    std::unique_ptr<qorv::Parts> Open(const std::string &file) {
        std::unique_ptr<qorv::Parts> part = NewPart();
        EXPECT_EQ(part->openObj(file.c_str()), 0) << file;
        return part;
    }
    //! The mesh's box of a part's master node (empty box without one).
    static irr::core::aabbox3df MeshBox(const qorv::Parts &part) {
        // The guard lets a part that failed to load show up as a wrong box size in the test
        // instead of a crash on a null pointer.
        if (part.GetMeshNode() == nullptr || part.GetMeshNode()->getMesh() == nullptr)
            return irr::core::aabbox3df(0, 0, 0, 0, 0, 0);
        return part.GetMeshNode()->getMesh()->getBoundingBox();
    }
    irr::io::IFileSystem *FileSystem() const { return device_.get()->getFileSystem(); }

    TempDir dir_;
    NullDevice device_;
    ModelLog log_;
    qorv::QorvObjectArgument argument_;
};

TEST_F(BodyParts, AFailedOpenLogsWithTheFileNameAndMakesNoNode) {
    dir_.write("notes.txt", "not a mesh\n");
    // Both paths need named strings, because the table below keeps only their c_str() pointers.
    const std::string missing = dir_.file("missing.obj");
    const std::string notes = dir_.file("notes.txt");
    // A file the mesh loader refuses adds the loader's own line, naming the file and why.
    const struct {
        // Each row lists every expected log line in order. The lists are compared whole, so an
        // extra, missing or reordered line fails the test.
        const char *file;
        std::vector<std::string> messages;
    } cases[] = {
        {nullptr, {"Parts: Cannot open parts. File name is NULL."}},
        {missing.c_str(), {"Parts: Cannot open parts. There is no such file. " + missing}},
        {notes.c_str(),
         {"Mesh: [" + notes + "] cannot be loaded: not a mesh the player reads.",
          "Parts: Cannot open parts. Failed to retrieve data. " + notes}},
    };
    for (const auto &c : cases) {
        // Clearing the log here keeps the lines of one row out of the comparison for the next.
        log_.Clear();
        std::unique_ptr<qorv::Parts> part = NewPart();
        EXPECT_EQ(part->openObj(c.file), -1) << c.messages.back();
        EXPECT_EQ(part->GetMeshNode(), nullptr);
        // The root node exists even when loading fails; it just has no master under it.
        EXPECT_TRUE(part->GetRootNode()->getChildren().empty());
        EXPECT_EQ(log_.Messages(), c.messages);
        // Without a mesh there is nothing to copy, and nothing is listed.
        EXPECT_EQ(part->getNode(), nullptr);
        EXPECT_TRUE(part->GetHandedOutNodes().empty());
    }
}

TEST_F(BodyParts, AMeshFileLoadsAsAHiddenLitMasterUnderThePartsRoot) {
    const std::string file = BoxsmithPart(dir_.path(), "arm", kRedBox);
    std::unique_ptr<qorv::Parts> part = Open(file);
    EXPECT_EQ(part->GetQorvObjectClass(), qorv::E_QORVOBJECT_CLASS_PARTS);
    irr::scene::IAnimatedMeshSceneNode *master = part->GetMeshNode();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->getParent(), part->GetRootNode());
    // The master serves as the source for copies and stays invisible itself, so loading a part
    // adds nothing to the picture.
    EXPECT_FALSE(master->isVisible());
    EXPECT_TRUE(master->getMaterial(0).Lighting);
    EXPECT_EQ(master->getPosition(), irr::core::vector3df(0, 0, 0));
    // boxsmith's cube: 0.1 x 0.3 x 0.1, centred on x and z, its bottom at y = -0.3.
    const irr::core::aabbox3df box = MeshBox(*part);
    EXPECT_NEAR(box.MinEdge.X, -0.05f, 1e-5f);
    EXPECT_NEAR(box.MaxEdge.X, 0.05f, 1e-5f);
    EXPECT_NEAR(box.MinEdge.Y, -0.3f, 1e-5f);
    EXPECT_NEAR(box.MaxEdge.Y, 0.0f, 1e-5f);
    // A successful load is silent, so a log line here would point to a problem in the loader or
    // the part.
    EXPECT_TRUE(log_.Messages().empty());
}

TEST_F(BodyParts, EachCopyIsNewHiddenUnderTheRootAndListedInOrder) {
    std::unique_ptr<qorv::Parts> part = Open(BoxsmithPart(dir_.path(), "arm", kRedBox));
    irr::scene::ISceneNode *first = part->getNode();
    irr::scene::ISceneNode *second = part->getNode();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, part->GetMeshNode());
    for (irr::scene::ISceneNode *copy : {first, second}) {
        // A new copy starts under the part's own root and hidden. Whoever takes it has to move it
        // to its place and show it.
        EXPECT_EQ(copy->getParent(), part->GetRootNode());
        EXPECT_FALSE(copy->isVisible());
        // Copies share the master's mesh rather than duplicating it, so a change to that mesh
        // would show in all of them. The static_cast is unchecked and relies on getNode handing
        // out animated mesh nodes.
        EXPECT_EQ(static_cast<irr::scene::IAnimatedMeshSceneNode *>(copy)->getMesh(),
                  part->GetMeshNode()->getMesh());
    }
    // The list keeps the order in which the copies were handed out, and the master is not in it.
    EXPECT_EQ(part->GetHandedOutNodes(), (std::vector<irr::scene::ISceneNode *>{first, second}));
    EXPECT_FALSE(part->GetMeshNode()->isVisible());
}

TEST_F(BodyParts, SetRootTakesTheMasterAndEveryCopyBackAndKeepsTheList) {
    std::unique_ptr<qorv::Parts> part = Open(BoxsmithPart(dir_.path(), "arm", kRedBox));
    irr::scene::ISceneManager *scene = device_.get()->getSceneManager();
    // This empty node plays the role of a foreign parent, such as the body of a character wearing
    // the part.
    irr::scene::ISceneNode *elsewhere = scene->addEmptySceneNode();
    irr::scene::ISceneNode *first = part->getNode();
    irr::scene::ISceneNode *second = part->getNode();
    first->setParent(elsewhere);
    second->setParent(elsewhere);
    // The master is moved away as well, to check that SetRoot brings it back along with the listed
    // copies.
    part->GetMeshNode()->setParent(elsewhere);
    part->SetRoot();
    EXPECT_EQ(part->GetMeshNode()->getParent(), part->GetRootNode());
    EXPECT_EQ(first->getParent(), part->GetRootNode());
    EXPECT_EQ(second->getParent(), part->GetRootNode());
    // SetRoot only changes parents. The copies stay listed, so a later call can still find them.
    EXPECT_EQ(part->GetHandedOutNodes(), (std::vector<irr::scene::ISceneNode *>{first, second}));
    // The copies no longer depend on the node they hung on.
    elsewhere->remove();
    EXPECT_EQ(first->getParent(), part->GetRootNode());
}

TEST_F(BodyParts, AnArchivesModelMemberLoadsAndAMountedArchiveIsNotMountedAgain) {
    BoxsmithPart(dir_.path(), "part", kBlueBox);
    const std::string zip = dir_.file("part.zip");
    ZipFiles(dir_.path(), zip, {"part.obj", "part.mtl"});
    // Mounts are compared with this starting count, so the test does not depend on the device
    // beginning with none.
    const std::size_t mountsBefore = qorv::SceneArchiveMount::CountOn(FileSystem());

    // A prop from the same archive mounts it first; the part then finds its member there.
    qorv::Prop prop(argument_);
    ASSERT_EQ(prop.openObj(zip.c_str()), 0);
    EXPECT_EQ(qorv::SceneArchiveMount::CountOn(FileSystem()), mountsBefore + 1);
    std::unique_ptr<qorv::Parts> part = Open(zip);
    // The count has not moved since the prop was opened: the part found the archive already
    // mounted and used it.
    EXPECT_EQ(qorv::SceneArchiveMount::CountOn(FileSystem()), mountsBefore + 1);
    ASSERT_NE(part->GetMeshNode(), nullptr);
    // Prop and part hold the very same mesh object, so the member was not loaded a second time.
    EXPECT_EQ(part->GetMeshNode()->getMesh(),
              static_cast<irr::scene::IAnimatedMeshSceneNode *>(prop.GetNode())->getMesh());
    const irr::core::aabbox3df box = MeshBox(*part);
    EXPECT_NEAR(box.MaxEdge.X - box.MinEdge.X, 0.4f, 1e-5f);
    EXPECT_TRUE(log_.Messages().empty());
}

TEST_F(BodyParts, TwoArchivesWithOneMemberNameGiveEachTheirOwnMesh) {
    TempDir first, second;
    BoxsmithPart(first.path(), "part", kRedBox);
    BoxsmithPart(second.path(), "part", kBlueBox);
    ZipFiles(first.path(), first.file("a.zip"), {"part.obj", "part.mtl"});
    ZipFiles(second.path(), second.file("b.zip"), {"part.obj", "part.mtl"});
    std::unique_ptr<qorv::Parts> red = Open(first.file("a.zip"));
    std::unique_ptr<qorv::Parts> blue = Open(second.file("b.zip"));
    const irr::core::aabbox3df redBox = MeshBox(*red);
    const irr::core::aabbox3df blueBox = MeshBox(*blue);
    EXPECT_NEAR(redBox.MaxEdge.X - redBox.MinEdge.X, 0.1f, 1e-5f);
    EXPECT_NEAR(blueBox.MaxEdge.X - blueBox.MinEdge.X, 0.4f, 1e-5f);
    // Different pointers confirm that two separate meshes were loaded.
    EXPECT_NE(red->GetMeshNode()->getMesh(), blue->GetMeshNode()->getMesh());
}

TEST_F(BodyParts, CopiesOutliveARecastOfTheCharacterWearingThem) {
    const std::string samples = qorvtest::BinDir() + "/Datafiles/samples/characters/sep30/";
    // casting receives only bare pointers, so the test keeps owning both models until after the
    // character has been destroyed.
    std::unique_ptr<qorv::Model> model = device_.NewModel();
    std::unique_ptr<qorv::Model> other = device_.NewModel();
    ASSERT_EQ(model->Open((samples + "char.bm").c_str()), 0);
    ASSERT_EQ(other->Open((samples + "char_pivots.bm").c_str()), 0);
    std::unique_ptr<qorv::Parts> part = Open(BoxsmithPart(dir_.path(), "arm", kRedBox));
    // The character is held by pointer so that the test can destroy it at a chosen moment, before
    // the part.
    std::unique_ptr<CastCharacter> a(new CastCharacter(argument_));
    a->casting(model.get());
    // One part is worn in two places at once, so the recast has to deal with more than one
    // attachment of the same part.
    ASSERT_EQ(a->Changeparts("LeftUpperArm", part.get()), 0);
    ASSERT_EQ(a->Changeparts("RightHand", part.get()), 0);
    // The recast takes the old body out of the scene, the copies included.
    a->casting(other.get());
    // After the recast the character no longer keeps a node for this slot, so it has nothing left
    // to put back there.
    EXPECT_EQ(a->getpartsNodesSavedAfterChangeparts("l_shoulder"), nullptr);
    // Resetting everything must still succeed when the recast has already dropped what was worn.
    EXPECT_EQ(a->Resetparts("All"), 0);
    // SetRoot goes through every listed copy. Had the recast destroyed one of them, this call
    // would work on a freed node, so the part must keep its copies alive by itself.
    part->SetRoot();
    for (irr::scene::ISceneNode *copy : part->GetHandedOutNodes()) {
        EXPECT_EQ(copy->getParent(), part->GetRootNode());
        EXPECT_FALSE(copy->isVisible());
    }
    // The character goes first and the part second, so the part's own cleanup of its copies runs
    // after the body they were worn on is gone.
    a.reset();
    part.reset();
}

} // namespace
