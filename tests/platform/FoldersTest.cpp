#include "platform/Folders.h"

#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace {

bool Exists(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(FoldersTemporary, ChildMakesItAndRemovesItAtExit) {
    qorvtest::TempDir base;
    qorvtest::ProcessOptions options;
    options.setEnv["TMPDIR"] = base.path();
    qorvtest::ProcessResult r =
        qorvtest::RunProcess(qorvtest::BinDir() + "/platform_folders_probe", {}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    const std::string &folder = lines[0];
    EXPECT_EQ(folder.rfind(base.path() + "/", 0), 0u) << folder;
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(lines[1], "700");
    EXPECT_FALSE(Exists(folder));
}

TEST(FoldersTemporary, ForkedChildLeavesIt) {
    qorvtest::TempDir base;
    qorvtest::ProcessOptions options;
    options.setEnv["TMPDIR"] = base.path();
    qorvtest::ProcessResult r =
        qorvtest::RunProcess(qorvtest::BinDir() + "/platform_folders_probe", {"fork"}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "kept");
    EXPECT_FALSE(Exists(lines[0])); // the parent, which made it, removed it
}

TEST(FoldersTemporary, WithoutTmpdirUnderTmp) {
    qorvtest::ProcessOptions options;
    options.unsetEnv.push_back("TMPDIR");
    qorvtest::ProcessResult r =
        qorvtest::RunProcess(qorvtest::BinDir() + "/platform_folders_probe", {}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("/tmp/", 0), 0u) << r.out;
}

TEST(FoldersTemporary, SameFolderEveryCall) {
    std::string first = qorv::platform::TemporaryFolder();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(qorv::platform::TemporaryFolder(), first);
    struct stat st;
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FoldersRemoveTree, LinkIsRemovedNotFollowed) {
    qorvtest::TempDir dir;
    dir.write("outside/keep.txt", "keep");
    dir.write("tree/a/b/file.txt", "x");
    dir.write("tree/top.txt", "y");
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("tree/a/link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("outside/keep.txt").c_str(), dir.file("tree/filelink").c_str()),
              0);
    EXPECT_TRUE(qorv::platform::RemoveTree(dir.file("tree/"), false));
    EXPECT_FALSE(Exists(dir.file("tree")));
    EXPECT_EQ(qorvtest::TempDir::read(dir.file("outside/keep.txt")), "keep");
}

TEST(FoldersRemoveTree, LinkGivenAsTheFolderIsNotEntered) {
    qorvtest::TempDir dir;
    dir.write("outside/keep.txt", "keep");
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("link").c_str()), 0);
    EXPECT_FALSE(qorv::platform::RemoveTree(dir.file("link/"), false));
    EXPECT_TRUE(Exists(dir.file("outside/keep.txt")));
}

TEST(FoldersRemoveTree, DotEntriesSkippedWhenAsked) {
    qorvtest::TempDir dir;
    dir.write("tree/.hidden", "h");
    dir.write("tree/sub/visible", "v");
    EXPECT_FALSE(qorv::platform::RemoveTree(dir.file("tree"), true));
    EXPECT_TRUE(Exists(dir.file("tree/.hidden")));
    EXPECT_FALSE(Exists(dir.file("tree/sub")));
    EXPECT_TRUE(qorv::platform::RemoveTree(dir.file("tree"), false));
    EXPECT_FALSE(Exists(dir.file("tree")));
    EXPECT_FALSE(qorv::platform::RemoveTree(dir.file("tree"), false));
    EXPECT_FALSE(qorv::platform::RemoveTree("", false));
}

} // namespace
