// Models read from content archives: the ".bm" member and its folder, meshes loaded through the
// mounted archive, one mount for the models of one archive, archives with equal member names,
// the three archive kinds, and the sample character as file, ZIP and QRZ. NULL driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BinDir.h"
#include "ModelTestSupport.h"
#include "RunProcess.h"
#include "ZipTestArchive.h"
#include "UnZip.h"
#include "scene/SceneArchive.h"
#include "scene/SceneArchiveMount.h"

using qorvtest::BinDir;
using qorvtest::BoxObj;
using qorvtest::DumpLines;
using qorvtest::ModelLog;
using qorvtest::NullDevice;
using qorvtest::RunProcess;
using qorvtest::TempDir;

namespace {

// Pairs a stored member name with its bytes, so that a test can spell out an archive inline. The
// order of the list matters to the tests that rank members by position.
ziptest::Member M(const std::string &name, const std::string &data) {
    ziptest::Member member;
    member.name = name;
    member.data = data;
    return member;
}

// Every test works on its own folder, device and message log. Models opened through Open() stay in
// models_ until the test clears it or TearDown does, and the mount checks at the end rely on that.
class ModelArchive : public ::testing::Test {
protected:
    void SetUp() override {
        fs_ = device_.get()->getFileSystem();
        // Counted before a model is opened, so later comparisons see only the archives that the
        // test itself added to the file system.
        baseArchives_ = fs_->getFileArchiveCount();
    }
    void TearDown() override {
        // The models go first because they hold the mounts. Only then must the mount count be zero
        // and the file system back at its starting count, so a model that kept its mount after
        // destruction fails here, whatever the test checked.
        models_.clear();
        EXPECT_EQ(qorv::SceneArchiveMount::CountOn(fs_), 0u);
        EXPECT_EQ(fs_->getFileArchiveCount(), baseArchives_);
    }
    // Builds the archive bytes, writes them to the test's folder and returns the path. The
    // extension in the name and the record kind are independent of each other.
    std::string Archive(const std::string &name, const std::vector<ziptest::Member> &members,
                        int kind = 0) {
        return dir_.write(name, ziptest::BuildArchive(members, kind));
    }
    // The vector holds pointers, so the returned reference stays valid while further models are
    // added. It dangles once models_ is cleared. An unexpected result is recorded without ending
    // the test, so the model is returned either way; pass -1 for an archive that must be refused.
    qorv::Model &Open(const std::string &path, int expected = 0) {
        models_.push_back(device_.NewModel());
        EXPECT_EQ(models_.back()->Open(path.c_str()), expected) << path;
        return *models_.back();
    }

    // Declaration order matters, since members are destroyed in reverse: the models go before the
    // device they were made from, and the folder goes last, after the objects that read files in
    // it.
    TempDir dir_;
    NullDevice device_;
    ModelLog log_;
    // Borrowed from device_, which owns it, so it must not be dropped here.
    irr::io::IFileSystem *fs_ = nullptr;
    irr::u32 baseArchives_ = 0;
    std::vector<std::unique_ptr<qorv::Model>> models_;
};

// The mesh is named without a folder, so it can be found only if the folder of the character
// member is put before it. The head pivot at y = 1 shows in the expected bounds: it moves the mesh
// down by 1.
const std::string kCharacter =
    "Version 3.0\nBONE\npivot_head 0 1 0\nMODEL\nmodel_head head.obj\nANIMATION\n"
    "walk_speed 2\n";

TEST_F(ModelArchive, TheMemberFolderPrefixesEveryMeshPath) {
    // Any of the three record kinds, whatever the extension says.
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        // The readme comes first, so taking simply the first member as the character would fail.
        // Kinds 0 and 1 share the .zip extension; kind 2 is written as .qrz.
        const std::string path =
            Archive("kind" + std::to_string(kind) + (kind == 2 ? ".qrz" : ".zip"),
                    {M("readme.txt", "x"), M("chara/char.bm", kCharacter),
                     M("chara/head.obj", BoxObj(0, 0, 0, 1, 2, 3))},
                    kind);
        qorv::Model &model = Open(path);
        EXPECT_EQ(model.fileName, path);
        // The folder keeps its trailing slash, so plain joining gives the path expected next:
        // "chara/" and "head.obj" make "chara/head.obj".
        EXPECT_EQ(model.archiveFolder, "chara/");
        EXPECT_EQ(model.description.meshFiles.at("head"), "chara/head.obj");
        EXPECT_EQ(model.description.parameters.at("walk_speed"), 2.0f);
        // The last six numbers are the lowest and highest corner. The box spans 0..1, 0..2 and
        // 0..3 as written; x is mirrored on loading to -1..0, the pivot turns y into -1..1, and z
        // stays 0..3.
        EXPECT_EQ(DumpLines(model, 0, "mesh "),
                  std::vector<std::string>{"mesh head head.obj preloaded 0 static -1 -1 0 0 1 3"});
        // Drops the model and its mount before the next kind, so each round starts unmounted. The
        // reference above is dead from here on.
        models_.clear();
    }
}

// The archive holds nothing but the character file, so both the model file and the mesh have to
// come from the folder in which the archive lies.
TEST_F(ModelArchive, AnOlderCharacterWithItsModelFileBesideTheArchiveLoadsItsMeshes) {
    // The older part name legLU is looked up as l_hip below, while head keeps its name.
    dir_.write("m.bmo", "legLU a.obj\nhead a.obj\n");
    dir_.write("a.obj", BoxObj(0, 0, 0, 1, 2, 3));
    const std::string path = Archive("old.zip", {M("chara/char.bm", "ModelFile m.bmo\n")});
    qorv::Model &model = Open(path);
    // The path is the one on disk, without the "chara/" prefix, because the model file that names
    // the mesh was found outside the archive.
    EXPECT_EQ(model.description.meshFiles.at("l_hip"), dir_.file("a.obj"));
    // Stops here if the part is absent, since at() would throw on the next line.
    ASSERT_EQ(model.meshes.count("l_hip"), 1u);
    EXPECT_NE(model.meshes.at("l_hip"), nullptr);
    EXPECT_NE(model.meshes.at("head"), nullptr);
}

// Both parts must resolve to chara/parts/hip.obj. For the hip, "Chara/" plus "parts\HIP.obj" needs
// the backslash turned and case ignored; for the neck, "Chara/../Chara/parts/./hip.OBJ" also needs
// its dot segments folded away.
TEST_F(ModelArchive, MemberNamesAreFoundWithoutRegardToCaseOrSeparator) {
    const std::string path =
        Archive("case.zip", {M("Chara/Char.BM", "Version 3.0\nMODEL\nmodel_hip parts\\HIP.obj\n"
                                                "model_neck ../Chara/parts/./hip.OBJ\n"),
                             M("chara/parts/hip.obj", BoxObj(0, 0, 0, 1, 1, 1))});
    qorv::Model &model = Open(path);
    // Matching ignores case, but the folder is reported in the spelling of the character member,
    // not that of the mesh member.
    EXPECT_EQ(model.archiveFolder, "Chara/");
    // Both spellings name one member: one cache entry, loaded once.
    EXPECT_NE(model.meshes.at("hip"), nullptr);
    // Compares pointers: equal bounds would also come from two separate loads of the same box.
    EXPECT_EQ(model.meshes.at("hip"), model.meshes.at("neck"));
    // The neck counts as preloaded because the hip has already brought the shared mesh into the
    // cache.
    EXPECT_TRUE(model.meshPreloaded.at("neck"));
}

TEST_F(ModelArchive, TheSameArchiveOpenedTwiceMountsOnce) {
    const std::string path = Archive(
        "one.zip", {M("chara/char.bm", kCharacter), M("chara/head.obj", BoxObj(0, 0, 0, 1, 2, 3))});
    qorv::Model &first = Open(path);
    EXPECT_EQ(qorv::SceneArchiveMount::CountOn(fs_), 1u);
    // The reused mesh must not be shifted by the pivot again. A second shift would take its y
    // range from -1..1 to -2..0, which the dump below would show.
    qorv::Model &second = Open(path);
    EXPECT_EQ(qorv::SceneArchiveMount::CountOn(fs_), 1u);
    // The mount count could be right while Irrlicht held the archive twice, so its own list is
    // checked too.
    EXPECT_EQ(fs_->getFileArchiveCount(), baseArchives_ + 1);
    // The second model finds the first one's mesh, already moved.
    EXPECT_EQ(DumpLines(second, 0, "mesh "),
              std::vector<std::string>{"mesh head head.obj preloaded 1 static -1 -1 0 0 1 3"});
    // The mount is shared: the first release leaves it in place for the second model, and only the
    // last holder's release removes it.
    first.Release();
    EXPECT_EQ(qorv::SceneArchiveMount::CountOn(fs_), 1u);
    second.Release();
    EXPECT_EQ(qorv::SceneArchiveMount::CountOn(fs_), 0u);
}

// Both archives store chara/head.obj, so a mesh looked up by member name alone would give the
// second model the first one's box.
TEST_F(ModelArchive, TwoArchivesWithEqualMemberNamesKeepTheirOwnMeshes) {
    const std::string a = Archive(
        "a.zip", {M("chara/char.bm", kCharacter), M("chara/head.obj", BoxObj(0, 0, 0, 1, 2, 3))});
    const std::string b = Archive(
        "b.zip", {M("chara/char.bm", kCharacter), M("chara/head.obj", BoxObj(0, 0, 0, 4, 5, 6))});
    qorv::Model &first = Open(a);
    // Opened while the first is still alive, so that both meshes are loaded at once and could be
    // confused.
    qorv::Model &second = Open(b);
    EXPECT_EQ(qorv::SceneArchiveMount::CountOn(fs_), 2u);
    EXPECT_EQ(DumpLines(first, 0, "mesh "),
              std::vector<std::string>{"mesh head head.obj preloaded 0 static -1 -1 0 0 1 3"});
    // The second box runs to 4, 5, 6: x becomes -4..0, y less the pivot becomes -1..4, and z stays
    // 0..6. The first archive's mesh would end in 1 3 instead.
    EXPECT_EQ(DumpLines(second, 0, "mesh "),
              std::vector<std::string>{"mesh head head.obj preloaded 0 static -4 -1 0 0 4 6"});
}

// Without a .bm member the search may still settle on a mesh, as in mesh.zip; that member is then
// refused for its extension and named in the message. Where it finds nothing suitable, the message
// names the archive itself.
TEST_F(ModelArchive, AnArchiveWithoutACharacterFileIsToldAsSuch) {
    struct Case {
        std::string name;
        std::vector<ziptest::Member> members;
        std::string reported; // empty: the archive's own name
    } cases[] = {
        {"none.zip", {M("readme.txt", "x"), M("a.png", "x")}, ""},
        {"mesh.zip", {M("m/a.obj", BoxObj(0, 0, 0, 1, 1, 1)), M("b.txt", "x")}, "m/a.obj"},
        {"empty.zip", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves only the messages of this round's open in the log, since the comparison below is
        // with the full list.
        log_.Clear();
        const std::string path = Archive(c.name, c.members);
        qorv::Model &model = Open(path, -1);
        EXPECT_EQ(model.GetKind(), -1);
        const std::string told =
            c.reported.empty()
                ? "Model: the character archive [" + path +
                      "] is damaged or holds no character file (.bm); the character is not read."
                : "Model: Extension of character file [" + c.reported + "] is not '.bm.'";
        // Comparing the whole list also proves that the failure is told once, with no further
        // message beside it.
        EXPECT_EQ(log_.Messages(), std::vector<std::string>{told});
    }
}

// Here the character lies at the root of the archive, so its folder is empty and head.obj is found
// under its bare name.
TEST_F(ModelArchive, ReleaseLetsGoOfTheMount) {
    const std::string path =
        Archive("r.zip", {M("char.bm", kCharacter), M("head.obj", BoxObj(0, 0, 0, 1, 1, 1))});
    qorv::Model &model = Open(path);
    EXPECT_EQ(model.archiveFolder, "");
    EXPECT_EQ(qorv::SceneArchiveMount::CountOn(fs_), 1u);
    // Releases what the model holds but not the object, which models_ still owns; that is why the
    // same model can be opened again below.
    model.Release();
    EXPECT_EQ(qorv::SceneArchiveMount::CountOn(fs_), 0u);
    // Opened again, it mounts again.
    ASSERT_EQ(model.Open(path.c_str()), 0);
    EXPECT_EQ(qorv::SceneArchiveMount::CountOn(fs_), 1u);
}

TEST_F(ModelArchive, EachMemberIsInflatedOnceWhileTheMountLives) {
    // head.obj serves two parts; spare.obj and readme.txt are never asked for.
    const std::string path = Archive(
        "once.zip",
        {M("readme.txt", "x"),
         M("chara/char.bm", "Version 3.0\nMODEL\nmodel_head head.obj\nmodel_neck head.obj\n"),
         M("chara/head.obj", BoxObj(0, 0, 0, 1, 2, 3)),
         M("chara/spare.obj", BoxObj(0, 0, 0, 1, 1, 1))});
    qorv::Model &first = Open(path);
    EXPECT_NE(first.meshes.at("head"), nullptr);
    EXPECT_EQ(first.meshes.at("head"), first.meshes.at("neck"));
    // Opening the same path again gives the mount the model already uses, so its counter includes
    // the model's reads. This pointer keeps the mount alive to the end of the test body, where it
    // goes before TearDown counts the mounts.
    const std::shared_ptr<qorv::SceneArchiveMount> mount =
        qorv::SceneArchiveMount::Open(fs_, path.c_str());
    ASSERT_NE(mount, nullptr);
    // The character file and the one mesh.
    EXPECT_EQ(mount->Archive().InflationCount(), 2u);
    // A second model of the same archive takes both from the mount.
    qorv::Model &second = Open(path);
    EXPECT_NE(second.meshes.at("head"), nullptr);
    // Still 2: the second open reads neither the character file nor the mesh from compressed data
    // again.
    EXPECT_EQ(mount->Archive().InflationCount(), 2u);
}

// The counterpart of the older character beside its archive: here m.bmo is a member, so it and the
// a.obj it names are both found under chara/.
TEST_F(ModelArchive, AnOlderCharacterReadsItsModelFileFromTheArchive) {
    const std::string path = Archive(
        "old1.zip", {M("chara/char.bm", "Version 1.2\nModelFile m.bmo\n"),
                     M("chara/m.bmo", "head a.obj\n"), M("chara/a.obj", BoxObj(0, 0, 0, 1, 2, 3))});
    qorv::Model &model = Open(path);
    EXPECT_EQ(model.archiveFolder, "chara/");
    ASSERT_EQ(model.meshes.count("head"), 1u);
    EXPECT_NE(model.meshes.at("head"), nullptr);
}

// The three cases in turn: a .bm beats a mesh stored before it; of two .bm members the earlier
// wins, whatever the case of its extension; and a "../" name is passed over though it comes first.
TEST_F(ModelArchive, TheCharacterMemberIsTheOneTheArchiveSearchNames) {
    // Extensions rank before member order; names that would leave the archive never count.
    struct Case {
        std::vector<ziptest::Member> members;
        std::string folder;
    } cases[] = {
        {{M("a/x.obj", BoxObj(0, 0, 0, 1, 1, 1)), M("b/char.bm", kCharacter)}, "b/"},
        {{M("first/c.BM", kCharacter), M("second/c.bm", kCharacter)}, "first/"},
        {{M("../out/c.bm", kCharacter), M("in/c.bm", kCharacter)}, "in/"},
    };
    // Gives each case an archive path of its own, so that no round can meet an archive or mesh
    // left from the one before.
    int n = 0;
    for (const Case &c : cases) {
        const std::string path = Archive("rank" + std::to_string(n++) + ".zip", c.members);
        SCOPED_TRACE(path);
        qorv::UnZip reader;
        qorv::CSTRING named;
        // Asks the archive search directly, by stored name, and then checks that the model settles
        // on the same folder. The two must agree on which member is the character.
        ASSERT_TRUE(
            reader.AnalyzeCGDataInZipFile(path.c_str(), named, qorv::E_PATH_TYPE_STORED_NAME));
        // Only the folder part is compared: for "b/char.bm" the first two characters, "b/".
        EXPECT_EQ(named.substr(0, c.folder.size()), c.folder);
        qorv::Model &model = Open(path);
        EXPECT_EQ(model.archiveFolder, c.folder);
    }
}

// ---- The sample character ----

class SampleCharacter : public ::testing::Test {
public:
protected:
    static std::string Samples() { return BinDir() + "/Datafiles/samples/characters/"; }
    // The dump of qorv_modeldump without its file line; empty on failure.
    static std::string DumpOf(const std::string &path) {
        // A failed run is recorded but does not stop the caller, so the message carries the tool's
        // error output.
        const auto result = RunProcess(BinDir() + "/qorv_modeldump", {path});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string &out = result.out;
        // The first line names the file, which differs between the forms compared. If there is no
        // line break, npos + 1 wraps to 0 and the output is returned whole, so empty output gives
        // an empty string.
        return out.substr(out.find('\n') + 1);
    }
    TempDir dir_;
};

using ModelArchiveSample = SampleCharacter;
using ModelOpenSample = SampleCharacter;

// The same files are packed in two ways, and each archive must dump exactly as the plain folder
// does.
TEST_F(ModelArchiveSample, Sep30DumpsAlikeAsFileZipAndQrz) {
    const std::string folder = Samples() + "sep30";
    // chara/ holds the files of the sample, char.bm first in member order.
    std::vector<std::string> names;
    for (const auto &item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to fix the member order of
    // the ZIP.
    std::sort(names.begin(), names.end());
    const std::string tree = dir_.path() + "/tree";
    std::filesystem::create_directories(tree + "/chara");
    std::vector<std::string> zipArgs = {"-q", "-X", dir_.path() + "/sep30.zip"};
    for (const std::string &name : names) {
        std::filesystem::copy_file(folder + "/" + name, tree + "/chara/" + name);
        zipArgs.push_back("chara/" + name);
    }
    // zip stores names as they are given. Run from inside the tree with relative arguments, it
    // records "chara/char.bm" and not a longer path.
    qorvtest::ProcessOptions inTree;
    inTree.folder = tree;
    const auto zipped = RunProcess("zip", zipArgs, inTree);
    ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
    const auto written =
        RunProcess(BinDir() + "/qorv_archive",
                   {"write", dir_.path() + "/sep30.qrz", "2", "-", "0", "--tree", tree});
    // Both archives must exist before the dumps are compared, so a failed tool ends the test here
    // with its own error text.
    ASSERT_EQ(written.exitCode, 0) << written.err;

    const std::string plain = DumpOf(folder + "/char.bm");
    // Makes sure the reference holds a loaded mesh; otherwise three dumps that all lacked it would
    // still compare equal.
    ASSERT_NE(plain.find("mesh head head.obj preloaded 0 static"), std::string::npos) << plain;
    // The sample sets no parameter: the defaults of a 3.0 file, and what its other lines say.
    const std::string expected = "result 0\n"
                                 "kind 0\n"
                                 "version 3\n"
                                 "tPose 0\n"
                                 "transparentAlphaChannel 0\n"
                                 "gestureType 3\n"
                                 "faceAnimation expression\n"
                                 "lipsyncObject \n"
                                 "blinkObject \n"
                                 "defaultVoice man_en\n"
                                 "justCast 0\n"
                                 "parameter blink_duration_closed 0.05\n"
                                 "parameter blink_interval_time 3\n"
                                 "parameter blink_switch 1\n"
                                 "parameter gesture_degree 1\n"
                                 "parameter gesture_speed 1\n"
                                 "parameter gesture_switch 1\n"
                                 "parameter l_eye_limit_rx 15\n"
                                 "parameter l_eye_limit_ry 20\n"
                                 "parameter openmouth_degree 1\n"
                                 "parameter r_eye_limit_rx 15\n"
                                 "parameter r_eye_limit_ry 20\n"
                                 "parameter shake_degree 1\n"
                                 "parameter speed_all 1\n"
                                 "parameter swing_degree 1\n"
                                 "parameter swing_speed 1\n"
                                 "parameter swing_switch 0\n"
                                 "parameter talk_lipsync 1\n"
                                 "parameter turn_speed 1\n"
                                 "parameter walk_speed 1\n"
                                 "parameter watch_speed 1\n"
                                 "animationType animation_type_eye morph\n"
                                 "animationType animation_type_eyebrow morph\n"
                                 "animationType animation_type_eyelid morph\n"
                                 "animationType animation_type_head none\n"
                                 "animationType animation_type_mouth morph\n"
                                 "expression expression_happy 2 3 0 1 1 0\n"
                                 "expression expression_neutral 0 1 0 1 0 0\n"
                                 "pivot chest 0 1.18 0\n";
    // Checks only the head of the dump, up to the pivot line. What follows, the mesh lines among
    // it, is covered by the comparisons with the archives.
    EXPECT_EQ(plain.substr(0, expected.size()), expected);
    EXPECT_EQ(DumpOf(dir_.path() + "/sep30.zip"), plain);
    EXPECT_EQ(DumpOf(dir_.path() + "/sep30.qrz"), plain);
}

TEST_F(ModelOpenSample, Skin30IsASkinnedBodyWithItsBoneNamesAndOnlyItsEyesMoved) {
    // This fixture brings no device of its own. It is declared before the model so that the model
    // is destroyed first.
    NullDevice device;
    std::unique_ptr<qorv::Model> model = device.NewModel();
    ASSERT_EQ(model->Open((Samples() + "skin30/char.bm").c_str()), 0);
    EXPECT_EQ(model->GetKind(), 4);
    ASSERT_NE(model->meshes.at("body"), nullptr);
    EXPECT_EQ(model->meshes.at("body")->getMeshType(), irr::scene::EAMT_SKINNED);
    const char *const joints[] = {"hip",        "l_hip",      "l_knee",  "l_ankle", "l_toe",
                                  "r_hip",      "r_knee",     "r_ankle", "r_toe",   "chest",
                                  "l_collar",   "l_shoulder", "l_elbow", "l_wrist", "r_collar",
                                  "r_shoulder", "r_elbow",    "r_wrist", "neck",    "head"};
    // Each joint maps to its name with "bn_" in front, as hip to bn_hip. The maps are compared
    // whole, so a missing, extra or differently named joint fails; the order of the array does not
    // matter.
    std::map<std::string, std::string> nodes;
    for (const char *joint : joints)
        nodes[joint] = std::string("bn_") + joint;
    EXPECT_EQ(model->nodeNames, nodes);
    // The eyes sit on their pivots in the head's turned frame; the head stays as stored; the
    // skinned body has its hip joint at the origin.
    const std::vector<std::string> lines = DumpLines(*model, 0, "mesh ");
    // The eyes span -0.015..0.015 in x and y, so they are centred on the origin after the move by
    // their pivots. The head still starts at y = 0, which shows that it was not moved.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "mesh body body.x preloaded 0 skinned -0.21 -0.98 -0.16 0.21 0.62 0.1",
                         "mesh hat hat.obj preloaded 0 static -0.13 0.21 -0.14 0.13 0.34 0.14",
                         "mesh head head.obj preloaded 0 static -0.09 0 -0.13 0.09 0.22 0.1",
                         "mesh l_eye l_eye.obj preloaded 0 static -0.015 -0.015 -0.016 0.015 "
                         "0.015 0",
                         "mesh r_eye r_eye.obj preloaded 0 static -0.015 -0.015 -0.016 0.015 "
                         "0.015 0"}));
}

} // namespace
