// End-to-end runs of boxsmith with inputs too long or too odd for the case table.
#include "BoxsmithTool.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace boxsmithtest;
using qorvtest::TempDir;

namespace {

const std::string kExampleCube = "2 3 4 10 20 30 0 0 0 1 ff8000\n";

std::string ExampleFile(const std::string &name) {
    return TempDir::read(SourcePath("cases/example/expected/" + name));
}

//! Runs boxsmith on the list and expects the example's box.obj and box.mtl, quietly.
void ExpectExampleModel(const std::string &list) {
    TempDir dir;
    dir.write("blockparade.txt", list);
    const auto run = RunBoxsmith(dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(TempDir::read(dir.file("box.obj")), ExampleFile("box.obj"));
    EXPECT_EQ(TempDir::read(dir.file("box.mtl")), ExampleFile("box.mtl"));
}

} // namespace

TEST(Tool, LongCommentLineIsSkippedWhole) {
    // Read in fixed pieces, the tail of this line would have become a cube line of its own.
    std::string comment = "#" + std::string(3000, 'c');
    comment.replace(comment.size() - 26, 26, " 1 2 3 4 5 6 7 8 9 1 0000ff");
    ExpectExampleModel(comment + "\nfile box\n" + comment + "\n" + kExampleCube);
}

TEST(Tool, LongCubeLineAndLongColourWordRead) {
    const std::string wide(2000, ' ');
    ExpectExampleModel("file box\n2" + wide + "3 4 10 20 30" + wide + "0 0 0 1 ff8000" +
                       std::string(400, 'e') + "\n");
}

TEST(Tool, NameOf300CharactersWithFolders) {
    TempDir dir;
    const std::string folders = std::string(140, 'd') + "/" + std::string(140, 'e');
    const std::string base = std::string(18, 'f');
    const std::string name = folders + "/" + base;
    ASSERT_EQ(name.size(), 300u);
    fs::create_directories(dir.file(folders));
    dir.write("blockparade.txt", "file " + name + "\n" + kExampleCube);
    const auto run = RunBoxsmith(dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    // The library line names the .mtl beside the .obj, where readers look for it.
    std::string obj = ExampleFile("box.obj");
    obj.replace(0, obj.find('\n'), "mtllib " + base + ".mtl");
    EXPECT_EQ(TempDir::read(dir.file(name + ".obj")), obj);
    EXPECT_EQ(TempDir::read(dir.file(name + ".mtl")), ExampleFile("box.mtl"));
    const auto check = RunPython("check_obj.py", {dir.file(name + ".obj")});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

TEST(Tool, NameTooLongForTheFileSystemIsReportedInFull) {
    TempDir dir;
    const std::string name(300, 'n'); // one file name over the system's 255-byte limit
    dir.write("blockparade.txt", "file " + name + "\n" + kExampleCube);
    const auto run = RunBoxsmith(dir.path());
    EXPECT_EQ(run.exitCode, 1);
    const std::string obj = "error: ファイル" + name + ".objが書けない\n";
    EXPECT_EQ(run.out, obj + obj + obj + obj + "error: ファイル" + name + ".mtlが書けない\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Tool, IgnoresArguments) {
    TempDir dir;
    dir.write("blockparade.txt", "file box\n" + kExampleCube);
    qorvtest::ProcessOptions options;
    options.folder = dir.path();
    const auto run =
        qorvtest::RunProcess(qorvtest::BinDir() + "/boxsmith", {"--help", "other.txt"}, options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(TempDir::read(dir.file("box.obj")), ExampleFile("box.obj"));
}

// check_obj.py must fail on each kind of broken model it claims to find.
TEST(CheckObj, RejectsBrokenModels) {
    const std::string good = ExampleFile("box.obj");
    struct Broken {
        const char *what;
        std::string from, to;
    };
    const Broken broken[] = {
        {"winding", "f 1//1 3//1 4//1 2//1", "f 1//1 2//1 4//1 3//1"},
        {"vertex index", "f 5//6 6//6 8//6 7//6", "f 5//6 6//6 9//6 7//6"},
        {"normal index", "f 5//6 6//6 8//6 7//6", "f 5//6 6//6 8//6 7//7"},
        {"unit normal", "vn 0.000000 0.000000 1.000000", "vn 0.000000 0.000000 1.100000"},
        {"material", "usemtl cube0", "usemtl cube1"},
        {"mixed normals", "f 1//1 3//1 4//1 2//1", "f 1//1 3//1 4//1 2//2"},
    };
    for (const Broken &b : broken) {
        TempDir dir;
        std::string text = good;
        const size_t at = text.find(b.from);
        ASSERT_NE(at, std::string::npos) << b.what;
        text.replace(at, b.from.size(), b.to);
        dir.write("box.obj", text);
        dir.write("box.mtl", ExampleFile("box.mtl"));
        const auto check = RunPython("check_obj.py", {dir.file("box.obj")});
        EXPECT_EQ(check.exitCode, 1) << b.what;
        EXPECT_NE(check.out, "") << b.what;
    }
    // The unchanged model passes, and fails when its cube is declared mirrored.
    TempDir dir;
    dir.write("box.obj", good);
    dir.write("box.mtl", ExampleFile("box.mtl"));
    EXPECT_EQ(RunPython("check_obj.py", {dir.file("box.obj")}).exitCode, 0);
    EXPECT_EQ(RunPython("check_obj.py", {"--mirrored", "cube0", dir.file("box.obj")}).exitCode, 1);
    // A cube turned inside out by a negative scale passes only when declared mirrored.
    dir.write("box.obj", TempDir::read(SourcePath("cases/negative_scale/expected/box.obj")));
    EXPECT_EQ(RunPython("check_obj.py", {dir.file("box.obj")}).exitCode, 1);
    EXPECT_EQ(RunPython("check_obj.py", {"--mirrored", "cube0", dir.file("box.obj")}).exitCode, 0);
}
