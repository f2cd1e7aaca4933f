// The case-insensitive path archive on the NULL driver: mesh files naming their textures and
// materials in another case, in CP932, or with "\" find the files on disk; names found as
// written stay Irrlicht's own; one mount a device, dropped with it.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PropTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "scene/Prop.h"
#include "scene/ScenePathArchive.h"

using namespace qorv;
using namespace proptest;
using qorvtest::RunProcess;
using qorvtest::TempDir;

namespace {

class PathArchiveTest : public PropTest {
protected:
    //! The texture of the prop's first material, null when none loaded.
    static const irr::video::ITexture *TextureOf(const Prop &prop) {
        if (prop.GetNode() == nullptr || prop.GetNode()->getMaterialCount() == 0)
            return nullptr;
        return prop.GetNode()->getMaterial(0).getTexture(0);
    }
    static std::string NameOf(const irr::video::ITexture *texture) {
        return texture != nullptr ? texture->getName().getPath().c_str() : "";
    }
    static bool EndsWith(const std::string &text, const std::string &end) {
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
    irr::u32 PathArchives() const {
        irr::u32 count = 0;
        for (irr::u32 i = 0; i < fs_->getFileArchiveCount(); ++i)
            if (fs_->getFileArchive(i)->getType() == ScenePathArchive::kType)
                ++count;
        return count;
    }
    //! earth.x with its texture stored under another name beside it.
    std::string EarthWithTextureAs(const std::string &folder, const std::string &textureName,
                                   const std::string &nameInMesh = "earth.jpg") {
        std::string mesh = TempDir::read(Media("earth.x.gz", folder + "/earth.src"));
        const std::size_t at = mesh.find("\"earth.jpg\"");
        EXPECT_NE(at, std::string::npos);
        mesh.replace(at + 1, 9, nameInMesh);
        Media("earth.jpg", folder + "/" + textureName);
        return Write(folder + "/earth.x", mesh);
    }
};

TEST_F(PathArchiveTest, AnXMeshFindsItsTextureStoredInUpperCase) {
    ASSERT_TRUE(ScenePathArchive::Mount(fs_));
    const std::string mesh = EarthWithTextureAs("globe", "EARTH.JPG");
    Prop *prop = Open(mesh);
    ASSERT_NE(prop, nullptr);
    const std::string name = NameOf(TextureOf(*prop));
    EXPECT_TRUE(EndsWith(name, "/globe/EARTH.JPG")) << name;
}

TEST_F(PathArchiveTest, WithoutItTheUpperCaseTextureIsMissed) {
    const std::string mesh = EarthWithTextureAs("globe", "EARTH.JPG");
    Prop *prop = Open(mesh);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(TextureOf(*prop), nullptr) << NameOf(TextureOf(*prop));
}

TEST_F(PathArchiveTest, ACp932TextureNameFindsItsUtf8File) {
    ASSERT_TRUE(ScenePathArchive::Mount(fs_));
    qorvtest::ProcessOptions input;
    input.input = "\xE5\x9C\xB0\xE7\x90\x83.JPG"; // 地球.JPG
    const qorvtest::ProcessResult cp932 =
        RunProcess("iconv", {"-f", "UTF-8", "-t", "CP932"}, input);
    ASSERT_EQ(cp932.exitCode, 0) << cp932.err;
    ASSERT_EQ(cp932.out, "\x92\x6E\x8B\x85.JPG"); // 地球 in two double-byte characters
    const std::string mesh =
        EarthWithTextureAs("jp", "\xE5\x9C\xB0\xE7\x90\x83.jpg", cp932.out); // 地球.jpg
    Prop *prop = Open(mesh);
    ASSERT_NE(prop, nullptr);
    const std::string name = NameOf(TextureOf(*prop));
    EXPECT_TRUE(EndsWith(name, "/jp/\xE5\x9C\xB0\xE7\x90\x83.jpg")) << name;
}

TEST_F(PathArchiveTest, ObjMaterialsFindTheirFilesWhateverTheCaseAndSeparator) {
    ASSERT_TRUE(ScenePathArchive::Mount(fs_));
    struct Case {
        const char *inMaterial; // as the MTL file writes it
        const char *onDisk;     // as the folder holds it
    };
    const std::vector<Case> cases = {
        {"Tex\\Wall.JPG", "tex/wall.jpg"},
        {".\\Floor.JPG", "floor.jpg"},
        {"TEX/./Sub/../Roof.jpg", "tex/roof.jpg"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string folder = "room" + std::to_string(++n);
        Write(folder + "/" + c.onDisk, TempDir::read(kMedia + "wall.jpg"));
        tmp_.write(folder + "/tex/sub/.keep", "");
        // The mesh names its material file in another case too.
        Write(folder + "/box.mtl", std::string("newmtl wall\nmap_Kd ") + c.inMaterial + "\n");
        const std::string mesh =
            Write(folder + "/box.obj", "mtllib BOX.MTL\nusemtl wall\n" + BoxObj(1, 2, 3));
        Prop *prop = Open(mesh, folder.c_str());
        ASSERT_NE(prop, nullptr) << c.inMaterial;
        const std::string name = NameOf(TextureOf(*prop));
        EXPECT_TRUE(EndsWith(name, folder + "/" + c.onDisk)) << c.inMaterial << " -> " << name;
    }
}

TEST_F(PathArchiveTest, ExistFileFindsRegularFilesInAnyCaseOnly) {
    ASSERT_TRUE(ScenePathArchive::Mount(fs_));
    const std::string file = Write("Files/Some File.txt", "x");
    const std::string root = tmp_.file("");
    struct Case {
        std::string name;
        bool exists;
    };
    const std::vector<Case> cases = {
        {root + "files/SOME FILE.TXT", true},
        {root + "FILES\\some file.txt", true},
        {root + "files/./Other/../some file.txt", true},
        {root + "FILES", false},  // a folder
        {root + "files/", false}, // a folder, with its trailing "/"
        {root + "files/none.txt", false},
        {root + "nothere/some file.txt", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fs_->existFile(c.name.c_str()), c.exists) << c.name;
    // Names found as written are Irrlicht's own: the archive neither answers nor keeps them.
    const irr::io::IFileArchive *archive = fs_->getFileArchive(fs_->getFileArchiveCount() - 1);
    ASSERT_EQ(archive->getType(), ScenePathArchive::kType);
    const irr::u32 kept = archive->getFileList()->getFileCount();
    EXPECT_EQ(kept, 1u); // one file found under three names
    EXPECT_EQ(archive->getFileList()->findFile(file.c_str()), -1);
    EXPECT_TRUE(fs_->existFile(file.c_str()));
    EXPECT_EQ(archive->getFileList()->getFileCount(), kept);
}

TEST_F(PathArchiveTest, OpenedFilesReadTheFileFoundOnDisk) {
    ASSERT_TRUE(ScenePathArchive::Mount(fs_));
    const std::string file = Write("data/Bytes.BIN", "twelve bytes");
    irr::io::IReadFile *read = fs_->createAndOpenFile(tmp_.file("DATA/bytes.bin").c_str());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read->getFileName().c_str()), file);
    char buffer[32] = {};
    EXPECT_EQ(read->read(buffer, sizeof buffer), 12);
    EXPECT_EQ(std::string(buffer), "twelve bytes");
    read->drop();
    EXPECT_EQ(fs_->createAndOpenFile(tmp_.file("data/missing.bin").c_str()), nullptr);
}

// Misses are remembered while the folders searched stay as they are: the folders here are made
// an hour old, so each miss is kept, and writing the file later changes one of them. Each case
// has a tree of its own, so that no other case's file changes its folders.
TEST_F(PathArchiveTest, AFileWrittenAfterAMissIsFound) {
    ASSERT_TRUE(ScenePathArchive::Mount(fs_));
    struct Case {
        const char *folder;       // there before the miss
        const char *request;      // as the mesh names it
        const char *removedLater; // a folder taken away before the file comes, or null
        const char *writtenLater; // as the file lands on disk
    };
    const std::vector<Case> cases = {
        {"a", "a/Late.TXT", nullptr, "a/late.txt"},
        {"b/inner", "B/Sub/Late.TXT", nullptr, "b/SUB/late.txt"}, // its folder comes too
        // A folder spelled as asked comes beside the one found before.
        {"c/inner", "C/Inner/LATE.txt", nullptr, "C/inner/late.txt"},
        // A folder of the name asked for becomes a file.
        {"d/late.txt", "D/late.txt", "d/late.txt", "d/late.txt"},
    };
    const auto rootOf = [this](std::size_t i) { return tmp_.file("late" + std::to_string(i)); };
    // An hour ago for every folder on the way, so no change can share a time with it.
    const struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string root = rootOf(i);
        std::filesystem::create_directories(root + "/" + cases[i].folder);
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
            ASSERT_EQ(utimensat(AT_FDCWD, entry.path().c_str(), old, 0), 0) << entry.path();
        }
        ASSERT_EQ(utimensat(AT_FDCWD, root.c_str(), old, 0), 0);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string request = rootOf(i) + "/" + cases[i].request;
        EXPECT_FALSE(fs_->existFile(request.c_str())) << request;
        EXPECT_FALSE(fs_->existFile(request.c_str())) << request << ", asked again";
        EXPECT_EQ(fs_->createAndOpenFile(request.c_str()), nullptr) << request;
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].removedLater != nullptr)
            std::filesystem::remove(rootOf(i) + "/" + cases[i].removedLater);
        tmp_.write("late" + std::to_string(i) + "/" + cases[i].writtenLater, cases[i].writtenLater);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string request = rootOf(i) + "/" + cases[i].request;
        EXPECT_TRUE(fs_->existFile(request.c_str())) << request;
        irr::io::IReadFile *read = fs_->createAndOpenFile(request.c_str());
        EXPECT_NE(read, nullptr) << request;
        if (read == nullptr)
            continue;
        char buffer[32] = {};
        read->read(buffer, sizeof buffer - 1);
        EXPECT_EQ(std::string(buffer), cases[i].writtenLater) << request;
        read->drop();
    }
}

TEST_F(PathArchiveTest, OneMountADeviceThatGoesWithTheDevice) {
    ASSERT_TRUE(ScenePathArchive::Mount(fs_));
    ASSERT_TRUE(ScenePathArchive::Mount(fs_));
    EXPECT_EQ(PathArchives(), 1u);
    irr::io::IFileArchive *archive = fs_->getFileArchive(fs_->getFileArchiveCount() - 1);
    ASSERT_TRUE(fs_->removeFileArchive(archive)); // drops the only reference
    EXPECT_EQ(PathArchives(), 0u);
    // Mounted again, it is dropped with the device at the end of the test.
    ASSERT_TRUE(ScenePathArchive::Mount(fs_));
    EXPECT_EQ(PathArchives(), 1u);
    EXPECT_FALSE(ScenePathArchive::Mount(nullptr));
}

} // namespace
