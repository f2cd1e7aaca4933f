#include "platform/FileQueries.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using qorv::platform::FileKind;

namespace {

// A folder holding one of each kind of entry.
class FileQueries : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("file.txt", "12345");
        m_dir.write("sub/inner.txt", "x");
        m_dir.write("empty.txt", "");
        ASSERT_EQ(mkdir(Path("folder").c_str(), 0777), 0);
        ASSERT_EQ(symlink(Path("file.txt").c_str(), Path("link-to-file").c_str()), 0);
        ASSERT_EQ(symlink(Path("folder").c_str(), Path("link-to-folder").c_str()), 0);
        ASSERT_EQ(symlink(Path("nothing").c_str(), Path("dangling").c_str()), 0);
        ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    }
    std::string Path(const std::string &name) const { return m_dir.file(name); }

    qorvtest::TempDir m_dir;
};

} // namespace

TEST_F(FileQueries, KindsOfEntries) {
    struct Case {
        const char *name;
        FileKind entry;               // the entry itself
        bool exists, regular, folder; // links followed
    };
    const Case cases[] = {
        {"file.txt", FileKind::File, true, true, false},
        {"folder", FileKind::Folder, true, false, true},
        {"link-to-file", FileKind::Other, true, true, false},
        {"link-to-folder", FileKind::Other, true, false, true},
        {"dangling", FileKind::Other, false, false, false},
        {"fifo", FileKind::Other, true, false, false},
        {"nothing", FileKind::Missing, false, false, false},
        {"file.txt/below", FileKind::Missing, false, false, false},
    };
    for (const Case &c : cases) {
        const std::string path = Path(c.name);
        EXPECT_EQ(qorv::platform::EntryKind(path), c.entry) << c.name;
        EXPECT_EQ(qorv::platform::PathExists(path), c.exists) << c.name;
        EXPECT_EQ(qorv::platform::IsRegularFile(path), c.regular) << c.name;
        EXPECT_EQ(qorv::platform::IsFolder(path), c.folder) << c.name;
        // Readable regular files are the regular ones here (the test runs as the owner).
        EXPECT_EQ(qorv::platform::IsReadableRegularFile(path), c.regular) << c.name;
    }
    EXPECT_EQ(qorv::platform::EntryKind(""), FileKind::Missing);
    EXPECT_FALSE(qorv::platform::PathExists(""));
    EXPECT_FALSE(qorv::platform::IsRegularFile(""));
    EXPECT_FALSE(qorv::platform::IsFolder(""));
    EXPECT_FALSE(qorv::platform::IsReadableRegularFile(""));
}

TEST_F(FileQueries, FactsOfAFile) {
    qorv::platform::FileFacts facts;
    ASSERT_TRUE(qorv::platform::QueryFile(Path("link-to-file"), facts));
    EXPECT_TRUE(facts.regular);
    EXPECT_EQ(facts.size, 5u);
    EXPECT_TRUE(facts.ownerWritable);
    EXPECT_GT(facts.lastWrite, 0);

    ASSERT_EQ(chmod(Path("empty.txt").c_str(), 0444), 0);
    ASSERT_TRUE(qorv::platform::QueryFile(Path("empty.txt"), facts));
    EXPECT_EQ(facts.size, 0u);
    EXPECT_FALSE(facts.ownerWritable);

    ASSERT_TRUE(qorv::platform::QueryFile(Path("folder"), facts));
    EXPECT_FALSE(facts.regular);
    EXPECT_FALSE(qorv::platform::QueryFile(Path("nothing"), facts));
    EXPECT_FALSE(qorv::platform::QueryFile("", facts));
}

TEST_F(FileQueries, MakeFolderMakesOneLevelOnly) {
    EXPECT_TRUE(qorv::platform::MakeFolder(Path("new")));
    EXPECT_TRUE(qorv::platform::IsFolder(Path("new")));
    EXPECT_FALSE(qorv::platform::MakeFolder(Path("new"))); // exists
    EXPECT_FALSE(qorv::platform::MakeFolder(Path("a/b"))); // parent missing
    EXPECT_FALSE(qorv::platform::PathExists(Path("a")));
    EXPECT_FALSE(qorv::platform::MakeFolder(""));
}

TEST_F(FileQueries, RemoveFileLeavesFoldersAndLinkTargets) {
    EXPECT_FALSE(qorv::platform::RemoveFile(Path("folder")));
    EXPECT_TRUE(qorv::platform::IsFolder(Path("folder")));
    // A link to a folder is removed as a link.
    EXPECT_TRUE(qorv::platform::RemoveFile(Path("link-to-folder")));
    EXPECT_TRUE(qorv::platform::IsFolder(Path("folder")));
    EXPECT_TRUE(qorv::platform::RemoveFile(Path("link-to-file")));
    EXPECT_TRUE(qorv::platform::IsRegularFile(Path("file.txt")));
    EXPECT_TRUE(qorv::platform::RemoveFile(Path("dangling")));
    EXPECT_TRUE(qorv::platform::RemoveFile(Path("file.txt")));
    EXPECT_EQ(qorv::platform::EntryKind(Path("file.txt")), FileKind::Missing);
    EXPECT_FALSE(qorv::platform::RemoveFile(Path("file.txt")));
    EXPECT_FALSE(qorv::platform::RemoveFile(""));
}

TEST_F(FileQueries, RemoveEmptyFolderOnlyWhenEmpty) {
    EXPECT_FALSE(qorv::platform::RemoveEmptyFolder(Path("sub")));
    EXPECT_TRUE(qorv::platform::IsRegularFile(Path("sub/inner.txt")));
    EXPECT_FALSE(qorv::platform::RemoveEmptyFolder(Path("empty.txt")));
    EXPECT_TRUE(qorv::platform::PathExists(Path("empty.txt")));
    EXPECT_TRUE(qorv::platform::RemoveEmptyFolder(Path("folder")));
    EXPECT_FALSE(qorv::platform::PathExists(Path("folder")));
    EXPECT_FALSE(qorv::platform::RemoveEmptyFolder(""));
}

TEST_F(FileQueries, ListRegularFilesSkipsFoldersFifosAndDanglingLinks) {
    std::vector<std::string> names{"stale"};
    ASSERT_TRUE(qorv::platform::ListRegularFiles(m_dir.path(), names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty.txt", "file.txt", "link-to-file"}));

    ASSERT_TRUE(qorv::platform::ListRegularFiles(Path("folder"), names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(qorv::platform::ListRegularFiles(Path("nothing"), names));
    EXPECT_FALSE(qorv::platform::ListRegularFiles(Path("file.txt"), names));
    EXPECT_FALSE(qorv::platform::ListRegularFiles("", names));
}
