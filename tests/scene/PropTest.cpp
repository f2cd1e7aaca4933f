// Props on the NULL driver: meshes from files and archives against assimp's own boxes, the
// messages of failed opens, hostile files, placing, timed moves, throws and attaching.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "FakeClock.h"
#include "PropTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "ZipTestArchive.h"
#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "scene/Prop.h"
#include "scene/SceneArchive.h"
#include "scene/SceneArchiveMount.h"

using namespace qorv;
using namespace proptest;
using qorvtest::RunProcess;
using qorvtest::TempDir;

namespace {

// Sets just the name and the data. A test that wants a damaged entry changes the returned member
// before it builds the archive, as the checksum case below does with crc.
ziptest::Member M(const std::string &name, const std::string &data) {
    ziptest::Member m;
    m.name = name;
    m.data = data;
    return m;
}

// The extents of assimp's "Minimum point" and "Maximum point" of a model file.
Extent AssimpExtent(const std::string &file) {
    // Runs assimp's command line tool, so it must be installed. A failed run is reported but does
    // not stop the test: without the two lines both corners stay 0 and the extent is 0 on each
    // axis, so the caller's comparison fails as well.
    const qorvtest::ProcessResult r = RunProcess("assimp", {"info", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with start position 0 can match only at the beginning of the line, which makes it
        // a prefix test. A line with neither prefix gives null and is skipped.
        float *into = line.rfind("Minimum point", 0) == 0   ? lo
                      : line.rfind("Maximum point", 0) == 0 ? hi
                                                            : nullptr;
        if (into != nullptr) {
            // Scanning starts at the bracket, so the padding between the label and the point does
            // not matter. The format's own bracket has to match the first character it sees.
            const std::size_t open = line.find('(');
            std::sscanf(line.c_str() + open, "(%f %f %f)", &into[0], &into[1], &into[2]);
        }
    }
    // Differences are compared instead of corners because a mirrored or shifted mesh keeps them:
    // -1 to 2 and its mirror image -2 to 1 both give 3.
    return {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
}

// ---- Meshes ----

TEST_F(PropTest, WorldBoxesHaveTheExtentsAssimpReads) {
    struct Case {
        std::string source; // a model of assimp's test set, or an Irrlicht sample ("media:")
        std::string as;
    };
    const Case cases[] = {
        {"OBJ/WusonOBJ.obj", "WusonOBJ.obj"}, {"OBJ/spider.obj", "spider.obj"},
        {"MS3D/Wuson.ms3d", "Wuson.ms3d"},    {"B3D/WusonBlitz.b3d", "WusonBlitz.b3d"},
        {"X/test.x", "test.x"},               {"MD2/sydney.md2", "sydney.md2"},
        {"media:earth.x.gz", "earth.x"},      {"media:room.3ds.gz", "room.3ds"},
        {"media:faerie.md2.gz", "faerie.md2"},
    };
    for (const Case &c : cases) {
        // The prefix "media:" is six characters long, so substr(6) turns "media:earth.x.gz" into
        // "earth.x.gz". Both roads end in a file named by `as`, and it is this file that the prop
        // and assimp both read.
        const std::string file = c.source.rfind("media:", 0) == 0
                                     ? Media(c.source.substr(6), c.as)
                                     : Write(c.as, TempDir::read(kModels + c.source));
        Prop *prop = Open(file, c.as.c_str());
        ASSERT_NE(prop, nullptr) << c.as;
        prop->Setgraphics();
        const Extent got = ExtentOf(*prop);
        const Extent want = AssimpExtent(file);
        // The expected numbers went through assimp's printed text, so they are compared with a
        // small tolerance and not for equality.
        EXPECT_NEAR(got.x, want.x, 1e-4) << c.as;
        EXPECT_NEAR(got.y, want.y, 1e-4) << c.as;
        EXPECT_NEAR(got.z, want.z, 1e-4) << c.as;
    }
}

// One prop goes through every failure and then opens a good file, which shows that a failed open
// leaves it usable. Once it holds a mesh, a further open must be refused without touching what it
// has.
TEST_F(PropTest, FailedOpensLogTheirMessageAndMakeNoNode) {
    Prop *prop = Make("chair");
    EXPECT_EQ(prop->openObj(nullptr), -1);
    EXPECT_TRUE(Logged("Prop: Cannot open prop. File name is NULL."));
    const std::string missing = tmp_.file("nowhere.obj");
    EXPECT_EQ(prop->openObj(missing.c_str()), -1);
    EXPECT_TRUE(Logged("Prop: Cannot open prop. There is no such file. " + missing));
    EXPECT_EQ(prop->openObj(tmp_.path().c_str()), -1); // a folder is no file
    // This file exists, so it gets past the check for a missing path and must fail with the other
    // message, the one about its data.
    const std::string text = Write("notes.txt", "not a mesh");
    EXPECT_EQ(prop->openObj(text.c_str()), -1);
    EXPECT_TRUE(Logged("Prop: Cannot open prop. Failed to retrieve data. " + text));
    EXPECT_EQ(prop->GetNode(), nullptr);

    const std::string box = Write("chairbox.obj", BoxObj(1, 2, 3));
    ASSERT_EQ(prop->openObj(box.c_str()), 0);
    irr::scene::ISceneNode *node = prop->GetNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParent(), prop->GetRootNode());
    // A sound mesh, so that the prop's already having one is the reason for the refusal. Its
    // height of 5 differs from the first box's 2, and the extent at the end tells which mesh the
    // prop kept.
    const std::string other = Write("other.obj", BoxObj(5, 5, 5));
    EXPECT_EQ(prop->openObj(other.c_str()), -1);
    EXPECT_TRUE(Logged("Prop: File '" + other + "' cannot be opened by 'chair'."));
    EXPECT_EQ(prop->GetNode(), node);
    const Extent e = ExtentOf(*prop);
    EXPECT_FLOAT_EQ(e.y, 2.0f);
}

// A good prop is opened before the bad files and looked at again after them, so damage to the
// shared scene would show even where each bad open fails as it should.
TEST_F(PropTest, HostileFilesGiveTheirMessageAndTheSceneGoesOn) {
    Prop *before = Open(Write("good.obj", BoxObj(1, 1, 1)), "good");
    ASSERT_NE(before, nullptr);
    const std::string earth = TempDir::read(Media("earth.x.gz", "whole.x"));
    ziptest::Member badCrc = M("model.obj", BoxObj(2, 2, 2));
    // The data is a proper box; the checksum is what is wrong with this member. An open that
    // ignored the mismatch would succeed and fail the test.
    badCrc.crc = 0xDEADBEEFu;
    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty.obj", ""},
        {"half.x", earth.substr(0, earth.size() / 2)},
        {"noise.3ds", ziptest::RandomBytes(4096)},
        {"crc.zip", ziptest::BuildArchive({badCrc})},
        {"nomodel.zip", ziptest::BuildArchive({M("readme.txt", "no model here")})},
    };
    for (const Case &c : cases) {
        const std::string file = Write(c.name, c.bytes);
        Prop *prop = Make(c.name);
        EXPECT_EQ(prop->openObj(file.c_str()), -1) << c.name;
        EXPECT_EQ(prop->GetNode(), nullptr) << c.name;
        EXPECT_TRUE(Logged("Prop: Cannot open prop. Failed to retrieve data.")) << c.name;
        // Destroys the prop made in this round, so `prop` must not be used after this line. The
        // good prop was added earlier and stays.
        props_.pop_back();
        // Without this the message of one case would still be in the log and the next case could
        // pass on it.
        Log::Clear();
    }
    DrawAll();
    EXPECT_TRUE(before->GetNode()->isVisible());
    EXPECT_FLOAT_EQ(ExtentOf(*before).y, 1.0f);
}

// ---- Archives ----

TEST_F(PropTest, OneMeshLoadsAlikeFromEveryKindOfArchive) {
    const std::string earthX = Media("earth.x.gz", "src/earth.x");
    const std::string jpg = Media("earth.jpg", "src/earth.jpg");
    const Extent want = AssimpExtent(earthX);
    std::vector<std::string> archives;
    // zip's own archive.
    qorvtest::ProcessOptions inSrc;
    // zip runs inside the source folder so that the members are stored as plain "earth.x" and
    // "earth.jpg", with no folder in front.
    inSrc.folder = tmp_.file("src");
    qorvtest::ProcessResult r =
        RunProcess("zip", {"-q", tmp_.file("cli.zip"), "earth.x", "earth.jpg"}, inSrc);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    archives.push_back(tmp_.file("cli.zip"));
    // The engine's own two kinds, under either extension.
    for (const char *kind : {"1", "2"}) {
        // Two kinds under two extensions make four archives, so neither extension can stand for
        // one kind. With zip's own archive and the one in upper case, six go through the loop
        // below.
        for (const char *extension : {".zip", ".qrz"}) {
            const std::string archive = tmp_.file(std::string("kind") + kind + extension);
            r = RunProcess(qorvtest::BinDir() + "/qorv_archive",
                           {"write", archive, kind, "-", "0", "earth.x=" + earthX,
                            "earth.jpg=" + jpg});
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
            archives.push_back(archive);
        }
    }
    // The texture stored under another case.
    archives.push_back(Write("upper.zip", ziptest::BuildArchive({M("earth.x", TempDir::read(earthX)),
                                                                 M("EARTH.JPG", TempDir::read(jpg))})));
    for (const std::string &archive : archives) {
        Prop *prop = Open(archive);
        ASSERT_NE(prop, nullptr) << archive;
        const Extent got = ExtentOf(*prop);
        EXPECT_NEAR(got.x, want.x, 1e-4) << archive;
        EXPECT_NEAR(got.y, want.y, 1e-4) << archive;
        EXPECT_NEAR(got.z, want.z, 1e-4) << archive;
        irr::scene::IAnimatedMeshSceneNode *node =
            static_cast<irr::scene::IAnimatedMeshSceneNode *>(prop->GetNode());
        ASSERT_GT(node->getMaterialCount(), 0u) << archive;
        // The extents would be right even if the picture were lost, so the texture is checked by
        // itself. For upper.zip it is found only when the lookup ignores case.
        EXPECT_NE(node->getMaterial(0).getTexture(0), nullptr) << archive;
    }
}

// Both archives call their mesh "model.obj". If loaded meshes were remembered by member name
// alone, the second prop would be given the first one's box.
TEST_F(PropTest, OneMemberNameInTwoArchivesGivesEachItsOwnMesh) {
    const std::string box =
        Write("box.zip", ziptest::BuildArchive({M("model.obj", BoxObj(1, 1, 1))}));
    const std::string spider = Write(
        "spider.zip",
        ziptest::BuildArchive({M("model.obj", TempDir::read(kModels + "OBJ/spider.obj"))}));
    Prop *first = Open(box, "box");
    Prop *second = Open(spider, "spider");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_FLOAT_EQ(ExtentOf(*first).y, 1.0f);
    const Extent want = AssimpExtent(kModels + "OBJ/spider.obj");
    EXPECT_NEAR(ExtentOf(*second).y, want.y, 1e-4);
    EXPECT_EQ(SceneArchiveMount::CountOn(fs_), 2u);
    // A mount lives while a prop loaded from it lives.
    props_.clear();
    // Clearing the list destroys both props, so `first` and `second` must not be used from here
    // on. The count falls from 2 to 0 with them.
    EXPECT_EQ(SceneArchiveMount::CountOn(fs_), 0u);
}

TEST_F(PropTest, AQuakeMapLoadsFromItsPk3CopiedAsZip) {
    const std::string pk3 = Media("map-20kdm2.pk3.gz", "map.zip");
    Prop *prop = Open(pk3);
    ASSERT_NE(prop, nullptr);
    // The level's geometry is its mesh of frame 0.
    irr::scene::IMesh *level =
        static_cast<irr::scene::IAnimatedMeshSceneNode *>(prop->GetNode())->getMesh()->getMesh(0);
    ASSERT_GT(level->getMeshBufferCount(), 0u);
    EXPECT_GT(level->getMeshBuffer(0)->getVertexCount(), 0u);
    // The mount lists every member zipinfo lists, without the folder entries.
    const qorvtest::ProcessResult r = RunProcess("zipinfo", {"-1", pk3});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> files;
    int folders = 0;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        // zipinfo -1 prints one name a line, and a folder's entry ends in a slash. These are
        // counted apart because the mount's list leaves them out.
        if (!line.empty() && line.back() == '/') {
            ++folders;
        } else if (!line.empty()) {
            files.push_back(line);
        }
    }
    // Makes sure the archive really has folder entries; without them the comparison of counts
    // below would say nothing about leaving them out.
    EXPECT_EQ(folders, 15);
    const std::shared_ptr<SceneArchiveMount> mount = SceneArchiveMount::Open(fs_, pk3.c_str());
    ASSERT_TRUE(mount);
    const irr::io::IFileList *list = mount->Archive().getFileList();
    // This must stop the test on failure, since the loop uses the same index for both lists.
    ASSERT_EQ(list->getFileCount(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Entry i is compared with zipinfo's file i, so the order has to agree as well as the
        // names. MemberPath turns the bare member name into the form the mount lists.
        EXPECT_EQ(std::string(list->getFullFileName(static_cast<irr::u32>(i)).c_str()),
                  std::string(mount->MemberPath(files[i].c_str()).c_str()));
    }
}

TEST_F(PropTest, ZipFromAPipeLoadsAndZip64FromStandardInputIsRefused) {
    const std::string box = BoxObj(1, 2, 3);
    Write("pipe/box.obj", box);
    qorvtest::ProcessOptions inPipe;
    inPipe.folder = tmp_.file("pipe");
    // Written to a pipe: sizes and CRC come after each member's data.
    qorvtest::ProcessResult r = RunProcess("sh", {"-c", "zip -q - box.obj | cat > ../piped.zip"},
                                           inPipe);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Prop *piped = Open(tmp_.file("piped.zip"), "piped");
    ASSERT_NE(piped, nullptr);
    EXPECT_FLOAT_EQ(ExtentOf(*piped).z, 3.0f);

    // Read from standard input the member's size is unknown and zip writes zip64 records.
    qorvtest::ProcessOptions fromStdin;
    fromStdin.folder = tmp_.path();
    fromStdin.input = box;
    // The first dash sends the archive to standard output, the second makes zip read the member
    // from standard input, which is the box text set above.
    r = RunProcess("sh", {"-c", "zip -q - - > stdin.zip"}, fromStdin);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Prop *refused = Make("zip64");
    EXPECT_EQ(refused->openObj(tmp_.file("stdin.zip").c_str()), -1);
    EXPECT_EQ(refused->GetNode(), nullptr);
    EXPECT_TRUE(Logged("Prop: Cannot open prop. Failed to retrieve data."));
}

// ---- Placing and showing ----

TEST_F(PropTest, PositionPlacesTheMeshMirroredInX) {
    Prop *prop = Open(Write("b.obj", BoxObj(1, 1, 1)));
    ASSERT_NE(prop, nullptr);
    // The arguments are the place, the three turns in degrees and the scale. On the node x and the
    // turn about y change sign: 2 becomes -2 and 90 becomes -90. y and z keep theirs.
    prop->Position(2.0f, 3.0f, -4.0f, 0.0f, 90.0f, 0.0f, 2.0f);
    prop->Setgraphics();
    const irr::core::vector3df p = prop->GetNode()->getPosition();
    EXPECT_FLOAT_EQ(p.X, -2.0f);
    EXPECT_FLOAT_EQ(p.Y, 3.0f);
    EXPECT_FLOAT_EQ(p.Z, -4.0f);
    // remainder folds whole turns away, so the node may hold -90 or 270: adding 90 gives 0 or 360,
    // and both come out as 0.
    EXPECT_NEAR(std::remainder(prop->GetNode()->getRotation().Y + 90.0f, 360.0f), 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(prop->GetNode()->getScale().X, 2.0f);
    float x, y, z;
    // Reading back undoes the mirroring, so a caller gets the x it gave, 2, and not the node's -2.
    prop->getPosition(x, y, z);
    EXPECT_NEAR(x, 2.0f, 1e-5);
    EXPECT_NEAR(y, 3.0f, 1e-5);
    EXPECT_NEAR(z, -4.0f, 1e-5);
    // The box from (0,0,0) to (1,1,1) (engine x mirrored by the OBJ reader) scaled by 2 and
    // turned a quarter: 2 units each way.
    float x1, y1, z1, x2, y2, z2, ry;
    prop->getAlignment(x1, y1, z1, x2, y2, z2, ry);
    EXPECT_FLOAT_EQ(ry, 90.0f);
    // Height is not mirrored: the box's 0 and 1, scaled by 2 and raised by 3, give 3 and 5.
    EXPECT_NEAR(y1, 3.0f, 1e-4);
    EXPECT_NEAR(y2, 5.0f, 1e-4);
    // The mirroring and the quarter turn decide which corner has the larger x or z, so only the
    // distance between the corners is checked.
    EXPECT_NEAR(std::fabs(x2 - x1), 2.0f, 1e-4);
    EXPECT_NEAR(std::fabs(z2 - z1), 2.0f, 1e-4);
}

TEST_F(PropTest, VisibleTakesOneAndZeroOnly) {
    Prop *prop = Open(Write("v.obj", BoxObj(1, 1, 1)));
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->Visible(0), 0);
    EXPECT_FALSE(prop->GetNode()->isVisible());
    // A value other than 0 and 1 is ignored but still returns 0, so the return value does not tell
    // whether anything changed. The prop stays hidden from the call before.
    EXPECT_EQ(prop->Visible(2), 0);
    EXPECT_FALSE(prop->GetNode()->isVisible());
    EXPECT_EQ(prop->Visible(1), 0);
    EXPECT_TRUE(prop->GetNode()->isVisible());
    EXPECT_EQ(Make("empty")->Visible(0), 0); // no node: nothing to hide
}

// ---- Timed moves and throws ----

TEST_F(PropTest, AMoveOfYAloneLeavesXAndZToOtherCommands) {
    // Time comes from this clock and moves when the test advances it, so the length of each frame
    // is exact. The object has to live as long as the test uses timed moves.
    qorvtest::FakeClock clock(5000);
    Prop *prop = Open(Write("m.obj", BoxObj(1, 1, 1)));
    ASSERT_NE(prop, nullptr);
    prop->Position(1.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    // The three numbers after the target say how each axis moves, and 2 leaves an axis out. The 9s
    // for x and z are therefore decoys that must never show up in the result.
    prop->Movepos(9.0f, 5.0f, 9.0f, 2, 0, 2, 0.2f, false);
    EXPECT_EQ(prop->GetStatusMovepos(), 1); // running before its first frame
    prop->Animation();
    // Placed in the middle of the move. The present y is handed back unchanged, so that this
    // command changes x and z while the move keeps y.
    prop->Position(7.0f, prop->GetNode()->getPosition().Y, 8.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    // The limit of 100 frames of 20 ms is 2 seconds, ten times the move's 0.2. A move that never
    // ends fails the next check instead of hanging the test.
    for (int frame = 0; frame < 100 && prop->GetStatusMovepos() == 1; ++frame) {
        qorvtest::FakeClock::Advance(20);
        prop->Animation();
    }
    EXPECT_EQ(prop->GetStatusMovepos(), 0);
    float x, y, z, rx, ry, rz, s;
    prop->getPosition(x, y, z, rx, ry, rz, s);
    // 7 and 8 come from the placing and 5 from the move. A 9 would mean the move wrote an axis it
    // was told to leave.
    EXPECT_FLOAT_EQ(x, 7.0f);
    EXPECT_FLOAT_EQ(y, 5.0f);
    EXPECT_FLOAT_EQ(z, 8.0f);
}

TEST_F(PropTest, SkippedMovesApplyTheGivenAxesAtOnce) {
    Prop *prop = Make();
    prop->Position(1.0f, 2.0f, 3.0f, 10.0f, 20.0f, 30.0f, 1.0f);
    // The final true skips the move: the values hold at once, with no frame and no clock. Modes 0
    // and 1 both apply their axis and 2 does not, so rx stays 10 while ry becomes 45 and rz -45.
    // The prop has no mesh, so its pose does not depend on a node.
    prop->Moverot(99.0f, 45.0f, -45.0f, 2, 0, 1, 1.0f, true);
    prop->Movescale(3.0f, 0, 1.0f, true);
    prop->Movepos(5.0f, 6.0f, 7.0f, 0, 2, 0, 1.0f, true);
    EXPECT_EQ(prop->GetStatusMoverot(), 0);
    EXPECT_EQ(prop->GetStatusMovescale(), 0);
    EXPECT_EQ(prop->GetStatusMovepos(), 0);
    float x, y, z, rx, ry, rz, s;
    prop->getPosition(x, y, z, rx, ry, rz, s);
    EXPECT_FLOAT_EQ(rx, 10.0f);
    EXPECT_FLOAT_EQ(ry, 45.0f);
    EXPECT_FLOAT_EQ(rz, -45.0f);
    EXPECT_FLOAT_EQ(s, 3.0f);
    EXPECT_FLOAT_EQ(x, 5.0f);
    EXPECT_FLOAT_EQ(y, 2.0f);
    EXPECT_FLOAT_EQ(z, 7.0f);
}

TEST_F(PropTest, MoveDurationsZeroEndsNextFrameNegativeNever) {
    qorvtest::FakeClock clock(5000);
    Prop *prop = Make();
    prop->Movescale(2.0f, 0, 0.0f, false);
    prop->Animation();
    qorvtest::FakeClock::Advance(5);
    prop->Animation();
    EXPECT_EQ(prop->GetStatusMovescale(), 0);
    float x, y, z, rx, ry, rz, s;
    prop->getPosition(x, y, z, rx, ry, rz, s);
    EXPECT_FLOAT_EQ(s, 2.0f);

    // A negative duration has no end. After 100 ms the status is still 1, and the angle above 0
    // shows that the prop really turns and is not just marked as moving.
    prop->Moverot(0.0f, 90.0f, 0.0f, 2, 0, 2, -1.0f, false);
    for (int i = 0; i < 10; ++i) {
        prop->Animation();
        qorvtest::FakeClock::Advance(10);
    }
    // The loop advances the clock after each frame, so one more frame is needed for the last 10 ms
    // to count.
    prop->Animation();
    EXPECT_EQ(prop->GetStatusMoverot(), 1);
    prop->getPosition(x, y, z, rx, ry, rz, s);
    EXPECT_GT(ry, 0.0f);
}

TEST_F(PropTest, AThrowDecidesThePositionAndAnUpwardWeightlessOneNeverEnds) {
    qorvtest::FakeClock clock(5000);
    Prop *prop = Make();
    prop->Position(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    // A move of y towards 50 is started first and left running, so the check of y can tell which
    // of the two decides the position.
    prop->Movepos(0.0f, 50.0f, 0.0f, 0, 0, 0, 5.0f, false);
    prop->Throw(0.0f, 1.0f, 0.0f, 2.0f, -100.0f, 0.0f, 0.0f);
    EXPECT_EQ(prop->GetStatusThrow(), 1);
    float y0 = 0.0f;
    for (int i = 0; i < 10; ++i) {
        prop->Animation();
        qorvtest::FakeClock::Advance(10);
    }
    prop->Animation();
    float x, y, z, rx, ry, rz, s;
    prop->getPosition(x, y, z, rx, ry, rz, s);
    y0 = y;
    // Weightless upward at 2 units a second for 0.1 s: far below where the move alone would be.
    EXPECT_NEAR(y0, 1.2f, 1e-4);
    EXPECT_EQ(prop->GetStatusThrow(), 1);
}

// ---- Attaching ----

TEST_F(PropTest, AnAttachedPropFollowsItsParentAndPositionDetachesIt) {
    Prop *table = Open(Write("table.obj", BoxObj(1, 1, 1)), "table");
    Prop *cup = Open(Write("cup.obj", BoxObj(0.1f, 0.1f, 0.1f)), "cup");
    ASSERT_TRUE(table != nullptr && cup != nullptr);
    table->Position(2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    table->Setgraphics();
    ASSERT_EQ(cup->Attach("table", "Root", true, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f), 0);
    // Attaching makes the cup's node a child of the table's node, and this is what lets it follow
    // without calls of its own.
    EXPECT_EQ(cup->GetNode()->getParent(), table->GetNode());
    cup->Setgraphics();
    float x, y, z;
    cup->getPosition(x, y, z);
    // The position read back is in world coordinates, not the offset from the parent: 2 + 0 across
    // and 0 + 1 up.
    EXPECT_NEAR(x, 2.0f, 1e-5);
    EXPECT_NEAR(y, 1.0f, 1e-5);
    table->Position(-3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    table->Setgraphics();
    // The cup has had no call since the table moved, so the new x of -3 can only have come through
    // its parent.
    cup->getPosition(x, y, z);
    EXPECT_NEAR(x, -3.0f, 1e-5);

    // Switch off keeps the world pose under the root.
    ASSERT_EQ(cup->Attach("table", "any", false, 0, 0, 0, 0, 0, 0, 1), 0);
    // With the switch off the joint name and the zero offsets have no effect: the cup stays at
    // (-3, 1) and only its parent changes.
    EXPECT_EQ(cup->GetNode()->getParent(), cup->GetRootNode());
    cup->Setgraphics();
    cup->getPosition(x, y, z);
    EXPECT_NEAR(x, -3.0f, 1e-4);
    EXPECT_NEAR(y, 1.0f, 1e-4);

    // Position detaches and places in world coordinates.
    ASSERT_EQ(cup->Attach("table", "Root", true, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f), 0);
    cup->Position(5.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    cup->Setgraphics();
    EXPECT_EQ(cup->GetNode()->getParent(), cup->GetRootNode());
    // Taken as an offset from the table at x = -3, the 5 would read back as 2.
    cup->getPosition(x, y, z);
    EXPECT_NEAR(x, 5.0f, 1e-5);
    EXPECT_NEAR(z, 1.0f, 1e-5);
}

TEST_F(PropTest, AttachFailsForUnknownTargetsNullsAndLoops) {
    Prop *a = Open(Write("a.obj", BoxObj(1, 1, 1)), "A");
    Prop *b = Open(Write("b.obj", BoxObj(1, 1, 1)), "B");
    Prop *bare = Make("bare");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(a->Attach(nullptr, "Root", true, 0, 0, 0, 0, 0, 0, 1), -1);
    EXPECT_TRUE(Logged("Prop: Cannot attach prop to joint. target = NULL, joint = Root"));
    EXPECT_EQ(a->Attach("B", nullptr, true, 0, 0, 0, 0, 0, 0, 1), -1);
    EXPECT_TRUE(Logged("Prop: Cannot attach prop to joint. target = B, joint = NULL"));
    EXPECT_EQ(a->Attach("nobody", "Root", true, 0, 0, 0, 0, 0, 0, 1), -1);
    // Unlike "nobody", this name is found, but the prop has no mesh and so no node to hang from.
    EXPECT_EQ(a->Attach("bare", "Root", true, 0, 0, 0, 0, 0, 0, 1), -1); // target without node
    EXPECT_EQ(a->Attach("A", "Root", true, 0, 0, 0, 0, 0, 0, 1), -1);    // itself
    ASSERT_EQ(a->Attach("B", "Root", true, 0, 0, 0, 0, 0, 0, 1), 0);
    // `a` already hangs from `b`. Were this allowed, each would be the other's ancestor and a walk
    // through the scene graph would not end.
    EXPECT_EQ(b->Attach("A", "Root", true, 0, 0, 0, 0, 0, 0, 1), -1); // would make a loop
    EXPECT_EQ(b->GetNode()->getParent(), b->GetRootNode());
    (void)bare;
    // Switch off on a prop that was never attached changes nothing visible.
    b->Position(1.0f, 2.0f, 3.0f, 0.0f, 30.0f, 0.0f, 1.0f);
    b->Setgraphics();
    // Switching off succeeds although "A" is a child of `b`, the pair refused above: detaching
    // cannot make a loop.
    ASSERT_EQ(b->Attach("A", "Root", false, 0, 0, 0, 0, 0, 0, 1), 0);
    float x, y, z, rx, ry, rz, s;
    b->getPosition(x, y, z, rx, ry, rz, s);
    EXPECT_NEAR(x, 1.0f, 1e-4);
    EXPECT_NEAR(y, 2.0f, 1e-4);
    EXPECT_NEAR(z, 3.0f, 1e-4);
    EXPECT_NEAR(std::remainder(ry - 30.0f, 360.0f), 0.0f, 1e-3); // the same turn
}

TEST_F(PropTest, RemovingAParentLetsItsAttachedPropsStayPut) {
    // Held by the test itself and not in the fixture's list, so that it can be destroyed alone
    // while the book lives on.
    auto parent = std::make_unique<Prop>(Argument());
    parent->SetName("shelf");
    ASSERT_EQ(parent->openObj(Write("shelf.obj", BoxObj(1, 1, 1)).c_str()), 0);
    Prop *book = Open(Write("book.obj", BoxObj(0.2f, 0.2f, 0.2f)), "book");
    ASSERT_NE(book, nullptr);
    parent->Position(4.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    parent->Setgraphics();
    ASSERT_EQ(book->Attach("shelf", "Root", true, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f), 0);
    book->Setgraphics();
    // The book's node is still a child of the shelf's node here. It has to be handed to the root
    // during destruction, or it would go with its parent.
    parent.reset();
    ASSERT_NE(book->GetNode(), nullptr);
    EXPECT_EQ(book->GetNode()->getParent(), book->GetRootNode());
    book->Setgraphics();
    float x, y, z;
    book->getPosition(x, y, z);
    // The shelf stood at (4, 1) and the book 1 above it, so the world position to keep is (4, 2).
    EXPECT_NEAR(x, 4.0f, 1e-4);
    EXPECT_NEAR(y, 2.0f, 1e-4);
    // Drawing visits the remaining nodes, so a link left to the destroyed shelf would be followed
    // here.
    DrawAll();
}

} // namespace
