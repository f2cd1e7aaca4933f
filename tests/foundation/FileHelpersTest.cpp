/*
 * Checks file and folder helpers that take Windows-style names, narrow or wide, against real files
 * in a temporary folder. The tests create entries under UTF-8 names, pass the helpers the same
 * paths with backslashes, other letter case or Shift-JIS bytes, and then look at the disk under
 * the exact names. Return values and what is left on disk are checked together, since a helper can
 * fail after doing part of its work.
 */
#include "foundation/FileHelpers.h"

#include "IconvText.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qorv;
using qorvtest::Sjis;
using qorvtest::Wide;

namespace {

// Takes the path literally, with no change of case, separator or encoding, so it checks the
// helpers independently. lstat does not follow links, so a link whose target is gone still counts
// as existing.
bool Exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(FileHelpersExistence, ExistsAndReadable) {
    qorvtest::TempDir dir;
    dir.write("表示/ソファ.obj", "mesh");
    // In Shift-JIS the second byte of both 表 and ソ is 5C, the backslash, so splitting the name
    // byte by byte would cut these characters in two.
    const std::string file = Sjis(dir.path() + "\\表示\\ソファ.OBJ");
    const std::string folder = Sjis(dir.path() + "\\表示");
    EXPECT_TRUE(PathExistsA(file.c_str()));
    EXPECT_TRUE(PathExistsA(folder.c_str()));
    EXPECT_TRUE(IsFileReadableA(file.c_str()));
    EXPECT_FALSE(IsFileReadableA(folder.c_str())); // a folder is no readable file
    EXPECT_FALSE(PathExistsA((dir.path() + "/none").c_str()));
    EXPECT_FALSE(IsFileReadableA((dir.path() + "/none").c_str()));
    EXPECT_FALSE(PathExistsA(nullptr));
    EXPECT_FALSE(IsFileReadableA(""));
    // The yen sign U+00A5 stands as a separator here, so this names the same 表示/ソファ.obj as above.
    std::wstring wide = L"\u8868\u793A\u00A5\u30BD\u30D5\u30A1.obj";
    // Widening byte by byte is right only while the temporary folder's path is plain ASCII.
    std::wstring base(dir.path().begin(), dir.path().end());
    EXPECT_TRUE(PathExistsW((base + L"/" + wide).c_str()));
    EXPECT_TRUE(IsFileReadableW((base + L"\\" + wide).c_str()));
    EXPECT_FALSE(IsFileReadableW((base + L"/\u8868\u793A").c_str()));
    EXPECT_FALSE(PathExistsW(nullptr));
    EXPECT_FALSE(PathExistsW(L"C:\\Windows"));
}

TEST(FileHelpersRemove, FilesOnly) {
    qorvtest::TempDir dir;
    dir.write("Sub/File.txt", "x");
    dir.write("other.txt", "y");
    EXPECT_TRUE(RemoveFileA((dir.path() + "\\sub\\file.TXT").c_str()));
    EXPECT_FALSE(Exists(dir.file("Sub/File.txt")));
    EXPECT_FALSE(RemoveFileA((dir.path() + "/Sub/File.txt").c_str()));
    // Sub is empty by now, so the refusal is due to its being a folder, not to its contents.
    EXPECT_FALSE(RemoveFileA((dir.path() + "/Sub").c_str()));
    EXPECT_TRUE(Exists(dir.file("Sub")));
    const std::string other = dir.file("OTHER.txt");
    const std::wstring path(other.begin(), other.end());
    EXPECT_TRUE(RemoveFileW(path.c_str()));
    EXPECT_FALSE(Exists(dir.file("other.txt")));
    EXPECT_FALSE(RemoveFileW(nullptr));
}

TEST(FileHelpersStream, SizeKeepsPosition) {
    qorvtest::TempDir dir;
    const std::string path = dir.write("data.bin", std::string(12345, 'x'));
    std::FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Offset 100 is neither the start nor the end, so a helper that left the stream at either one
    // would be noticed.
    std::fseek(file, 100, SEEK_SET);
    EXPECT_EQ(GetStreamSize(file), 12345);
    EXPECT_EQ(std::ftell(file), 100);
    std::fclose(file);
    EXPECT_EQ(GetStreamSize(nullptr), -1);
}

TEST(FileHelpersFolders, CreateChain) {
    qorvtest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("Base").c_str(), 0755), 0);
    // Three levels below an existing folder (spelled in another case, with Shift-JIS names).
    const std::string chain = Sjis(dir.path() + "\\base\\表\\ソ\\能\\");
    EXPECT_TRUE(CreateFolderChain(chain.c_str()));
    struct stat st;
    // Looking under Base shows that the existing folder was used and that no second one named base
    // was made beside it.
    ASSERT_EQ(stat(dir.file("Base/表/ソ/能").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(CreateFolderChain(chain.c_str())); // existed before the call
    EXPECT_TRUE(CreateFolderChain((dir.path() + "/one").c_str()));
    EXPECT_FALSE(CreateFolderChain((dir.path() + "/one").c_str()));
    EXPECT_TRUE(CreateFolderChain((dir.path() + "/a/b").c_str()));
    EXPECT_TRUE(Exists(dir.file("a/b")));
    // A file in the way: nothing can be made.
    dir.write("file", "x");
    EXPECT_FALSE(CreateFolderChain((dir.path() + "/file/sub").c_str()));
    EXPECT_FALSE(CreateFolderChain(""));
    EXPECT_FALSE(CreateFolderChain(nullptr));
}

TEST(FileHelpersFolders, RemoveTree) {
    qorvtest::TempDir dir;
    dir.write("tree/a.txt", "a");
    dir.write("tree/表/ソ/b.txt", "b");
    EXPECT_TRUE(RemoveFolderTree(Sjis(dir.path() + "\\TREE").c_str()));
    EXPECT_FALSE(Exists(dir.file("tree")));
    EXPECT_FALSE(RemoveFolderTree(Sjis(dir.path() + "\\TREE").c_str()));

    // A file whose name begins with "." keeps its folder.
    dir.write("dotted/.keep", "k");
    dir.write("dotted/x.txt", "x");
    // False does not mean that nothing happened: x.txt is deleted all the same, and only the
    // dotted file and its folder stay.
    EXPECT_FALSE(RemoveFolderTree((dir.path() + "/dotted/").c_str()));
    EXPECT_TRUE(Exists(dir.file("dotted/.keep")));
    EXPECT_FALSE(Exists(dir.file("dotted/x.txt")));
}

TEST(FileHelpersFolders, RemoveTreeNeverFollowsLinks) {
    qorvtest::TempDir dir;
    dir.write("outside/precious.txt", "keep");
    dir.write("tree/sub/x.txt", "x");
    // The link leads to a folder outside the tree. It must itself be removed, or tree/sub would
    // not be empty and could not go, while the file behind it has to survive.
    ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("tree/sub/link").c_str()), 0);
    EXPECT_TRUE(RemoveFolderTree(dir.file("tree").c_str()));
    EXPECT_FALSE(Exists(dir.file("tree")));
    EXPECT_EQ(qorvtest::TempDir::read(dir.file("outside/precious.txt")), "keep");
}

} // namespace
