// Content archives as Irrlicht file archives: member list, lookups, the three kinds, names in
// CP932 and UTF-8, shared mounts and their lifetime, damaged archives, and meshes and textures
// loaded through the engine's file system. NULL driver, no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <irrlicht.h>

#include "RunProcess.h"
#include "TempDir.h"
#include "ZipTestArchive.h"
#include "foundation/TextEncoding.h"
#include "scene/SceneArchive.h"
#include "scene/SceneArchiveMount.h"

using namespace qorv;
using qorvtest::RunProcess;
using qorvtest::TempDir;

namespace {

const char *const kMedia = "/usr/share/doc/libirrlicht-dev/media/";

std::string Sjis(const std::string &utf8) {
    // The literals in this source are UTF-8, so CP932 names are made at run time by way of wide
    // text.
    WSTRING wide;
    ConvertMultiByteToWide(utf8, wide, CODE_KIND_UTF8);
    CSTRING sjis;
    ConvertWideToSjis(wide, sjis);
    return sjis;
}

// Fields not set here keep the defaults of ziptest::Member. In the ZIP format the flag 0x0800
// marks a member name as UTF-8.
ziptest::Member M(const std::string &name, const std::string &data, std::uint16_t flags = 0) {
    ziptest::Member m;
    m.name = name;
    m.data = data;
    m.flags = flags;
    return m;
}

// An OBJ box from (0,0,0) to (x,y,z), one quad a face.
std::string BoxObj(float x, float y, float z) {
    std::ostringstream out;
    out << "v 0 0 0\nv " << x << " 0 0\nv " << x << " " << y << " 0\nv 0 " << y << " 0\n"
        << "v 0 0 " << z << "\nv " << x << " 0 " << z << "\nv " << x << " " << y << " " << z
        << "\nv 0 " << y << " " << z << "\n"
        << "f 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    return out.str();
}

// Each test gets its own device, and TearDown turns a forgotten mount into a failure: the archive
// count has to be back at the value SetUp recorded.
class SceneArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = irr::createDevice(irr::video::EDT_NULL);
        ASSERT_NE(device_, nullptr);
        fs_ = device_->getFileSystem();
        // Taken before a test mounts anything, so the tests can compare with "base + 1" and need
        // not assume that a new device starts with no archives.
        baseArchives_ = fs_->getFileArchiveCount();
    }
    void TearDown() override {
        if (device_) {
            // Every mount a test made is gone with its holders.
            EXPECT_EQ(SceneArchiveMount::CountOn(fs_), 0u);
            EXPECT_EQ(fs_->getFileArchiveCount(), baseArchives_);
            // A test that drops the device itself sets device_ to null, which skips the checks
            // above and a second drop.
            device_->drop();
        }
    }

    std::string Write(const std::string &name, const std::string &bytes) {
        return tmp_.write(name, bytes);
    }
    // Bytes of a member opened through the file system, or "<none>".
    std::string Read(const irr::io::path &name) {
        // Asks the file system and not one archive, so the result also shows whether a name
        // reaches the right mount among several.
        irr::io::IReadFile *file = fs_->createAndOpenFile(name);
        if (!file)
            return "<none>";
        std::string bytes(static_cast<std::size_t>(file->getSize()), '\0');
        file->read(&bytes[0], static_cast<irr::u32>(bytes.size()));
        // The caller owns a file returned by a create function in Irrlicht; without the drop it
        // would leak and keep its references.
        file->drop();
        return bytes;
    }
    // Unpacks one of Irrlicht's gzipped sample files into the private folder.
    std::string Media(const std::string &gzName, const std::string &as) {
        const qorvtest::ProcessResult r = RunProcess("gzip", {"-dc", kMedia + gzName});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Write(as, r.out);
    }

    TempDir tmp_;
    irr::IrrlichtDevice *device_ = nullptr;
    irr::io::IFileSystem *fs_ = nullptr;
    irr::u32 baseArchives_ = 0;
};

// The expected names come from zipinfo, a separate reader, so the member list is not merely
// compared with the code's own idea of the archive.
TEST_F(SceneArchiveTest, ListsTheMembersOfAZipArchiveWithoutItsFolders) {
    Write("tree/maps/a.txt", "A");
    Write("tree/maps/sub/b.txt", "B");
    Write("tree/top.txt", "T");
    const std::string archive = tmp_.file("tree.zip");
    qorvtest::ProcessOptions in;
    // zip runs inside the tree and packs ".", so the stored names start at "maps/" and not at the
    // temporary folder's path.
    in.folder = tmp_.file("tree");
    ASSERT_EQ(RunProcess("zip", {"-r", "-q", archive, "."}, in).exitCode, 0);
    const qorvtest::ProcessResult info = RunProcess("zipinfo", {"-1", archive});
    ASSERT_EQ(info.exitCode, 0);
    std::vector<std::string> expected;
    std::istringstream lines(info.out);
    std::string line;
    int folders = 0;
    while (std::getline(lines, line)) {
        // zipinfo -1 prints one name a line, and folder entries end in a slash.
        if (!line.empty() && line.back() == '/')
            ++folders;
        else if (!line.empty())
            expected.push_back(line);
    }
    // "maps/" and "maps/sub/" are there, so the archive really has folder entries for the list to
    // leave out.
    ASSERT_EQ(folders, 2);

    const std::shared_ptr<SceneArchiveMount> mount = SceneArchiveMount::Open(fs_, archive.c_str());
    ASSERT_TRUE(mount);
    const irr::io::IFileList *list = mount->Archive().getFileList();
    const std::string prefix = mount->Archive().GetPrefix().c_str();
    // rfind with start position 0 can only match at the very beginning, which makes it a "starts
    // with" test.
    EXPECT_EQ(prefix.rfind("qorvarc-", 0), 0u);
    EXPECT_EQ(prefix.back(), '/');
    std::vector<std::string> listed;
    for (irr::u32 i = 0; i < list->getFileCount(); ++i) {
        const std::string full = list->getFullFileName(i).c_str();
        ASSERT_EQ(full.rfind(prefix, 0), 0u) << full;
        // With the prefix cut off, the names can be compared with zipinfo's, and the vector
        // comparison below checks their order as well.
        listed.push_back(full.substr(prefix.size()));
        EXPECT_FALSE(list->isDirectory(i));
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(Read(mount->MemberPath(L"maps/sub/b.txt")), "B");
    EXPECT_EQ(mount->Archive().getType(), SceneArchive::kType);
    // The type has to differ from Irrlicht's ZIP type, so that a mount can be told from one made
    // by the engine's own reader.
    EXPECT_NE(mount->Archive().getType(), irr::io::EFAT_ZIP);
}

TEST_F(SceneArchiveTest, LookupsIgnoreCaseSeparatorsDotsAndLeadingFolders) {
    const std::string archive = Write(
        "look.zip",
        ziptest::BuildArchive({M("maps/a.txt", "A"), M("maps/sub/b.txt", "B"), M("Top.TXT", "T")}));
    const std::shared_ptr<SceneArchiveMount> mount = SceneArchiveMount::Open(fs_, archive.c_str());
    ASSERT_TRUE(mount);
    const std::string p = mount->Archive().GetPrefix().c_str();
    std::string upperPrefix = p;
    // The prefix is put in capitals too, because case has to be ignored in the mount's own folder
    // name as well as in member names.
    std::transform(upperPrefix.begin(), upperPrefix.end(), upperPrefix.begin(), ::toupper);
    struct Case {
        std::string name;
        std::string bytes;
    };
    // Dots are resolved before the prefix is looked for. "maps/./sub/../a.txt" comes down to
    // "maps/a.txt", while "maps/../../top.txt" climbs out of the prefix itself and leaves a bare
    // "top.txt", which finds nothing. "../" followed by the prefix leaves and enters again, so it
    // works. The case with "x" in front shows that the prefix has to be a whole folder name, not
    // just the end of one.
    const Case cases[] = {
        {p + "maps/a.txt", "A"},
        {p + "MAPS/A.TXT", "A"},
        {upperPrefix + "maps/a.txt", "A"},
        {p + "maps\\sub\\b.txt", "B"},
        {p + "maps/./sub/../a.txt", "A"},
        {p + "maps/sub/./b.txt", "B"},
        {"/some/current/folder/" + p + "top.txt", "T"},
        {"./" + p + "top.txt", "T"},
        {p + "maps/", "<none>"},
        {p + "maps", "<none>"},
        {p + "missing.txt", "<none>"},
        {"maps/a.txt", "<none>"},
        {"x" + p + "top.txt", "<none>"},
        {p + "../" + p + "top.txt", "T"},
        {p + "maps/../../top.txt", "<none>"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Read(c.name.c_str()), c.bytes) << c.name;
        // Opening and the existence test have to agree for every spelling, since a loader may ask
        // for either.
        EXPECT_EQ(fs_->existFile(c.name.c_str()), c.bytes != "<none>") << c.name;
    }
    // An opened member is named by its full name, so loaders find its neighbours.
    irr::io::IReadFile *file = fs_->createAndOpenFile((p + "MAPS/SUB/B.TXT").c_str());
    ASSERT_NE(file, nullptr);
    // The request was in capitals, but the file reports the stored spelling.
    EXPECT_EQ(std::string(file->getFileName().c_str()), p + "maps/sub/b.txt");
    file->drop();
}

TEST_F(SceneArchiveTest, AllThreeKindsLoadWhateverTheirExtension) {
    struct Case {
        int kind;
        const char *name;
    };
    // Kind and extension vary independently: kind 2 comes as .qrz, .zip and .dat, and .zip holds
    // both kind 1 and kind 2. Choosing the format by extension would therefore fail here.
    const Case cases[] = {{0, "k0.qrz"}, {1, "k1.zip"}, {1, "k1.bom"},
                          {2, "k2.qrz"}, {2, "k2.zip"}, {2, "k2.dat"}};
    for (const Case &c : cases) {
        const std::string archive =
            Write(c.name, ziptest::BuildArchive({M("m/x.txt", std::string(5000, 'x'))}, c.kind));
        const std::shared_ptr<SceneArchiveMount> mount =
            SceneArchiveMount::Open(fs_, archive.c_str());
        ASSERT_TRUE(mount) << c.name;
        EXPECT_EQ(Read(mount->MemberPath(L"m/x.txt")), std::string(5000, 'x')) << c.name;
    }
}

TEST_F(SceneArchiveTest, NamesInCp932FindUtf8MembersAndTheOtherWayRound) {
    // The first name is UTF-8 and flagged as such; the second is stored as CP932 bytes with no
    // flag, so the reader has to work out its encoding.
    const std::string archive =
        Write("names.zip", ziptest::BuildArchive({M("地球.jpg", "utf8 member", 0x0800),
                                                  M(Sjis("テクスチャ/壁.png"), "cp932 member")}));
    const std::shared_ptr<SceneArchiveMount> mount = SceneArchiveMount::Open(fs_, archive.c_str());
    ASSERT_TRUE(mount);
    const std::string p = mount->Archive().GetPrefix().c_str();
    // Each member is asked for in both encodings, some with changed case or a backslash. Changing
    // case byte by byte would not do for CP932: the second byte of テ is 0x65, the code of "e", and
    // as 0x45 it would make the character ウ.
    EXPECT_EQ(Read((p + Sjis("地球.JPG")).c_str()), "utf8 member");
    EXPECT_EQ(Read((p + "地球.jpg").c_str()), "utf8 member");
    EXPECT_EQ(Read((p + "テクスチャ/壁.PNG").c_str()), "cp932 member");
    EXPECT_EQ(Read((p + Sjis("テクスチャ\\壁.png")).c_str()), "cp932 member");
    // Full names are UTF-8 whatever the stored bytes were.
    EXPECT_EQ(std::string(mount->MemberPath(Sjis("テクスチャ/壁.png").c_str()).c_str()),
              p + "テクスチャ/壁.png");
}

// Follows the archive count through the life of two mounts on one path: base + 1 while two holders
// share the first, base + 2 once the changed file has its own, then down again as each mount's
// last holder goes.
TEST_F(SceneArchiveTest, AnUnchangedArchiveSharesItsMountUntilTheLastHolderGoes) {
    const std::string archive = Write("share.zip", ziptest::BuildArchive({M("a.txt", "one")}));
    std::shared_ptr<SceneArchiveMount> first = SceneArchiveMount::Open(fs_, archive.c_str());
    std::shared_ptr<SceneArchiveMount> second = SceneArchiveMount::Open(fs_, archive.c_str());
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(fs_->getFileArchiveCount(), baseArchives_ + 1);
    // The file system holds the only reference to the archive.
    EXPECT_EQ(first->Archive().getReferenceCount(), 1);
    // Kept as a plain path, so that the same name can be tried after its mount has gone.
    const irr::io::path oldName = first->MemberPath(L"a.txt");
    // One of two holders lets go, and the mount has to stay for the other.
    first.reset();
    EXPECT_EQ(Read(oldName), "one");

    // A changed file gets a mount of its own under another prefix; the old one stays readable
    // by name while it is held (its data is gone, so opening fails cleanly).
    Write("share.zip", ziptest::BuildArchive({M("a.txt", "the second text")}));
    std::shared_ptr<SceneArchiveMount> changed = SceneArchiveMount::Open(fs_, archive.c_str());
    ASSERT_TRUE(changed);
    EXPECT_NE(changed, second);
    // Separate prefixes keep the two versions apart by name, so anything the engine caches under
    // the old path is not taken for the new content.
    EXPECT_NE(changed->Archive().GetPrefix(), second->Archive().GetPrefix());
    EXPECT_EQ(fs_->getFileArchiveCount(), baseArchives_ + 2);
    EXPECT_EQ(Read(changed->MemberPath(L"a.txt")), "the second text");
    second.reset();
    EXPECT_EQ(fs_->getFileArchiveCount(), baseArchives_ + 1);
    // The new archive also has an "a.txt", but the old prefix went with its mount, so the old name
    // must not reach it.
    EXPECT_EQ(Read(oldName), "<none>");
    changed.reset();
    EXPECT_EQ(fs_->getFileArchiveCount(), baseArchives_);
}

TEST_F(SceneArchiveTest, AMountMayOutliveItsDevice) {
    const std::string archive = Write("late.zip", ziptest::BuildArchive({M("a.txt", "late")}));
    std::shared_ptr<SceneArchiveMount> mount = SceneArchiveMount::Open(fs_, archive.c_str());
    ASSERT_TRUE(mount);
    // Copied because the file system is used below after the fixture's device has been dropped.
    irr::io::IFileSystem *fs = fs_;
    device_->drop();
    // Tells TearDown that there is no device left to check or drop.
    device_ = nullptr;
    // The file system lives on for the mount; reading still works, and letting go frees it.
    irr::io::IReadFile *file = fs->createAndOpenFile(mount->MemberPath(L"a.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getSize(), 4);
    file->drop();
    mount.reset();
    EXPECT_EQ(SceneArchiveMount::CountOn(fs), 0u);
}

// Damage is met at two levels: an archive that cannot be read as a whole gives an empty pointer
// from Open, while a bad member leaves the archive mounted and fails only when it is opened.
TEST_F(SceneArchiveTest, DamagedArchivesAreRefusedAndDamagedMembersFailToOpen) {
    EXPECT_FALSE(SceneArchiveMount::Open(fs_, tmp_.file("missing.zip").c_str()));
    EXPECT_FALSE(SceneArchiveMount::Open(fs_, Write("empty.zip", "").c_str()));
    EXPECT_FALSE(
        SceneArchiveMount::Open(fs_, Write("noise.zip", ziptest::RandomBytes(3000)).c_str()));
    const std::string whole = ziptest::BuildArchive({M("a.txt", std::string(3000, 'a'))});
    // A ZIP keeps its directory at the end, so 60 bytes from the front hold the start of a member
    // but no list of members.
    EXPECT_FALSE(SceneArchiveMount::Open(fs_, Write("cut.zip", whole.substr(0, 60)).c_str()));
    EXPECT_FALSE(SceneArchiveMount::Open(fs_, nullptr));
    EXPECT_FALSE(SceneArchiveMount::Open(nullptr, Write("ok.zip", whole).c_str()));
    // The path of an existing folder, which is not an archive file.
    EXPECT_FALSE(SceneArchiveMount::Open(fs_, tmp_.path().c_str()));

    ziptest::Member badCrc = M("bad.txt", std::string(500, 'b'));
    // This checksum replaces the right one for the 500 bytes, so the data is intact but fails the
    // check.
    badCrc.crc = 0xDEADBEEFu;
    // The bad member stands between the other two, so the reader has to get past it while listing.
    // The last name would lead out of the mount's prefix.
    const std::string archive = Write(
        "crc.zip", ziptest::BuildArchive({M("good.txt", "good"), badCrc, M("../out.txt", "o")}));
    const std::shared_ptr<SceneArchiveMount> mount = SceneArchiveMount::Open(fs_, archive.c_str());
    ASSERT_TRUE(mount);
    EXPECT_EQ(mount->Archive().getFileList()->getFileCount(), 2u); // "../out.txt" left out
    EXPECT_EQ(Read(mount->MemberPath(L"good.txt")), "good");
    EXPECT_EQ(Read(mount->MemberPath(L"bad.txt")), "<none>");
    // With two members, index 99 is past the end and has to give null. The call goes to the
    // archive directly because the file system opens by name.
    EXPECT_EQ(mount->Archive().createAndOpenFile(99u), nullptr);
}

TEST_F(SceneArchiveTest, AMemberIsInflatedOnceAndKeptWhileTheMountLives) {
    const std::string text(5000, 'k');
    const std::string archive =
        Write("keep.zip", ziptest::BuildArchive({M("a.txt", text), M("b.txt", "never opened")}));
    const std::shared_ptr<SceneArchiveMount> mount = SceneArchiveMount::Open(fs_, archive.c_str());
    ASSERT_TRUE(mount);
    EXPECT_EQ(Read(mount->MemberPath(L"a.txt")), text);
    // One and not two: mounting lists "b.txt" without inflating it, and only opening a member does
    // that work.
    EXPECT_EQ(mount->Archive().InflationCount(), 1u);
    // The file's name is gone: the member opened before reads from what was kept, without
    // inflating again; the other one, never inflated, still comes from the archive the mount
    // holds open, so the mount answers as it did when it was made.
    ASSERT_EQ(std::remove(archive.c_str()), 0);
    // Another spelling of the same member has to find the kept bytes; if they were kept by the
    // spelling asked for, the count below would rise to 2.
    EXPECT_EQ(Read(mount->MemberPath(L"A.TXT")), text);
    EXPECT_EQ(Read(mount->MemberPath(L"a.txt")), text);
    EXPECT_EQ(mount->Archive().InflationCount(), 1u);
    EXPECT_EQ(Read(mount->MemberPath(L"b.txt")), "never opened");
    // The first opening of "b.txt" adds exactly one.
    EXPECT_EQ(mount->Archive().InflationCount(), 2u);
}

// Irrlicht's mesh cache goes by file name. If both members were simply "model.obj", the second
// getMesh would return the first box; the prefix of each mount keeps them apart.
TEST_F(SceneArchiveTest, OneMemberNameInTwoArchivesGivesTwoMeshes) {
    const std::string box =
        Write("box.zip", ziptest::BuildArchive({M("model.obj", BoxObj(1, 1, 1))}));
    const std::string tall =
        Write("tall.zip", ziptest::BuildArchive({M("model.obj", BoxObj(2, 4, 6))}));
    const std::shared_ptr<SceneArchiveMount> a = SceneArchiveMount::Open(fs_, box.c_str());
    const std::shared_ptr<SceneArchiveMount> b = SceneArchiveMount::Open(fs_, tall.c_str());
    ASSERT_TRUE(a && b);
    irr::scene::ISceneManager *smgr = device_->getSceneManager();
    irr::scene::IAnimatedMesh *meshA = smgr->getMesh(a->MemberPath(L"model.obj"));
    irr::scene::IAnimatedMesh *meshB = smgr->getMesh(b->MemberPath(L"model.obj"));
    ASSERT_NE(meshA, nullptr);
    ASSERT_NE(meshB, nullptr);
    // Different pointers show that the cache did not answer the second request with the first
    // mesh, and the sizes below show that each came from its own archive.
    EXPECT_NE(meshA, meshB);
    const irr::core::vector3df extentA = meshA->getBoundingBox().getExtent();
    const irr::core::vector3df extentB = meshB->getBoundingBox().getExtent();
    EXPECT_FLOAT_EQ(extentA.Y, 1.0f);
    // The second box is 2 by 4 by 6, a different length on each axis, so 4 for Y and 6 for Z also
    // rule out swapped axes.
    EXPECT_FLOAT_EQ(extentB.Y, 4.0f);
    EXPECT_FLOAT_EQ(extentB.Z, 6.0f);
}

// The mesh loader looks for the texture by itself, starting from the name of the opened model. The
// test thus covers the full name given to an opened member and the lookup that ignores case
// together.
TEST_F(SceneArchiveTest, AMeshFindsItsTextureInTheArchiveWhateverItsCase) {
    const std::string earthX = Media("earth.x.gz", "earth.x");
    const std::string jpg = TempDir::read(std::string(kMedia) + "earth.jpg");
    // Model and texture share the folder "globe", and the texture's name is stored in capitals.
    const std::string archive =
        Write("earth.zip", ziptest::BuildArchive({M("globe/earth.x", TempDir::read(earthX)),
                                                  M("globe/EARTH.JPG", jpg)}));
    const std::shared_ptr<SceneArchiveMount> mount = SceneArchiveMount::Open(fs_, archive.c_str());
    ASSERT_TRUE(mount);
    irr::scene::IAnimatedMesh *mesh =
        device_->getSceneManager()->getMesh(mount->MemberPath(L"globe/earth.x"));
    ASSERT_NE(mesh, nullptr);
    // Checked first because getMeshBuffer(0) needs at least one buffer.
    ASSERT_GT(mesh->getMeshBufferCount(), 0u);
    const irr::video::ITexture *texture = mesh->getMeshBuffer(0)->getMaterial().getTexture(0);
    ASSERT_NE(texture, nullptr);
    const std::string name = texture->getName().getPath().c_str();
    // The mount's prefix in the texture's path proves that it came out of the archive and not from
    // a file of the same name on disk.
    EXPECT_NE(name.find(mount->Archive().GetPrefix().c_str()), std::string::npos) << name;
}

} // namespace
