/*
 * Checks the file helpers of qorv::platform against real entries on disk. For each test the
 * fixture builds a fresh folder with regular files, folders, a FIFO, and links to a file, to a
 * folder and to nothing; the tests then ask about, list, copy, write, read or remove these
 * entries. Much of it turns on whether a call follows a link or acts on the link itself, and on
 * failures giving false, with the system's text where an error string is passed.
 */
#include "platform/FileQueries.h"
#include "platform/ReadOpen.h"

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
    // The tests rely on these details: file.txt is 5 bytes long, "sub" is not empty while "folder"
    // is, and "nothing" is never created, which is what makes "dangling" dangle. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override {
        m_dir.write("file.txt", "12345");
        m_dir.write("sub/inner.txt", "x");
        m_dir.write("empty.txt", "");
        ASSERT_EQ(mkdir(Path("folder").c_str(), 0777), 0);
        ASSERT_EQ(symlink(Path("file.txt").c_str(), Path("link-to-file").c_str()), 0);
        ASSERT_EQ(symlink(Path("folder").c_str(), Path("link-to-folder").c_str()), 0);
        ASSERT_EQ(symlink(Path("nothing").c_str(), Path("dangling").c_str()), 0);
        // Opening a FIFO for reading normally blocks until a writer comes, so a helper that simply
        // opened this entry would hang the test.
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
    // The entry column looks at the name itself, so both links are Other, while the three flags
    // describe what the link leads to. A dangling link is therefore an entry that does not exist
    // when followed. A path that goes below a regular file ("file.txt/below") counts as Missing,
    // like a name that is not there.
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

int g_opens = 0;
void CountOpen(const std::string &) {
    ++g_opens;
}

// A look at a name opens nothing: the data-file search looks at a name several times before
// its line reads the file through one open. Each entry is told as before, an address is no
// file, and a FIFO without a writer is told at once.
TEST_F(FileQueries, ALookAtANameOpensNothing) {
    g_opens = 0;
    // The hook is shared by the whole process, so the previous one is kept and put back below.
    const qorv::platform::BeforeReadOpenHook saved =
        qorv::platform::SetBeforeReadOpenHook(&CountOpen);
    const std::pair<const char *, bool> cases[] = {
        {"file.txt", true},  {"link-to-file", true}, {"folder", false}, {"link-to-folder", false},
        {"dangling", false}, {"fifo", false},        {"nothing", false}};
    for (const auto &c : cases)
        EXPECT_EQ(qorv::platform::IsReadableRegularFile(Path(c.first)), c.second) << c.first;
    EXPECT_FALSE(qorv::platform::IsReadableRegularFile("http://127.0.0.1/file.txt"));
    // Put back before the ReadDescriptor below, whose open is not meant for this counter. The
    // checks above are EXPECTs, which do not return early, so this line is reached even when one
    // of them fails.
    qorv::platform::SetBeforeReadOpenHook(saved);
    EXPECT_EQ(g_opens, 0);
    // The read itself goes through the one open.
    qorv::platform::ReadDescriptor read(Path("file.txt"));
    EXPECT_TRUE(read.IsOpen());
}

TEST_F(FileQueries, FactsOfAFile) {
    qorv::platform::FileFacts facts;
    // The query follows the link: the 5 bytes are those of file.txt, where the link's own size
    // would be the length of its target path.
    ASSERT_TRUE(qorv::platform::QueryFile(Path("link-to-file"), facts));
    EXPECT_TRUE(facts.regular);
    EXPECT_EQ(facts.size, 5u);
    EXPECT_TRUE(facts.ownerWritable);
    EXPECT_GT(facts.lastWrite, 0);

    // Mode 0444 lacks the owner's write bit (0200). As `facts` is reused, this also shows that the
    // true and the 5 left by the first query are overwritten.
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
    // The refused "a/b" must not leave its parent behind, which a call that makes every missing
    // level would.
    EXPECT_FALSE(qorv::platform::PathExists(Path("a")));
    EXPECT_FALSE(qorv::platform::MakeFolder(""));
}

TEST_F(FileQueries, RemoveFileLeavesFoldersAndLinkTargets) {
    EXPECT_FALSE(qorv::platform::RemoveFile(Path("folder")));
    EXPECT_TRUE(qorv::platform::IsFolder(Path("folder")));
    // A link to a folder is removed as a link.
    EXPECT_TRUE(qorv::platform::RemoveFile(Path("link-to-folder")));
    EXPECT_TRUE(qorv::platform::IsFolder(Path("folder")));
    // Links go before their targets: file.txt must still be there after this call, and is removed
    // itself only further down.
    EXPECT_TRUE(qorv::platform::RemoveFile(Path("link-to-file")));
    EXPECT_TRUE(qorv::platform::IsRegularFile(Path("file.txt")));
    // There is no target to reach here, so success means that the entry itself was removed.
    EXPECT_TRUE(qorv::platform::RemoveFile(Path("dangling")));
    EXPECT_TRUE(qorv::platform::RemoveFile(Path("file.txt")));
    EXPECT_EQ(qorv::platform::EntryKind(Path("file.txt")), FileKind::Missing);
    // Removing a name that is already gone is a failure, not a quiet success.
    EXPECT_FALSE(qorv::platform::RemoveFile(Path("file.txt")));
    EXPECT_FALSE(qorv::platform::RemoveFile(""));
}

TEST_F(FileQueries, RemoveEmptyFolderOnlyWhenEmpty) {
    // The folder still holds inner.txt, so the call must refuse it and leave the content alone. A
    // regular file is refused as well, even an empty one.
    EXPECT_FALSE(qorv::platform::RemoveEmptyFolder(Path("sub")));
    EXPECT_TRUE(qorv::platform::IsRegularFile(Path("sub/inner.txt")));
    EXPECT_FALSE(qorv::platform::RemoveEmptyFolder(Path("empty.txt")));
    EXPECT_TRUE(qorv::platform::PathExists(Path("empty.txt")));
    EXPECT_TRUE(qorv::platform::RemoveEmptyFolder(Path("folder")));
    EXPECT_FALSE(qorv::platform::PathExists(Path("folder")));
    EXPECT_FALSE(qorv::platform::RemoveEmptyFolder(""));
}

TEST_F(FileQueries, ListRegularFilesSkipsFoldersFifosAndDanglingLinks) {
    // The old name must be gone from the result: the list is replaced, not added to.
    std::vector<std::string> names{"stale"};
    ASSERT_TRUE(qorv::platform::ListRegularFiles(m_dir.path(), names));
    // Sorted here because this test asks for no particular order, unlike the one for ListEntries.
    // A link to a regular file is listed under the link's own name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty.txt", "file.txt", "link-to-file"}));

    ASSERT_TRUE(qorv::platform::ListRegularFiles(Path("folder"), names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(qorv::platform::ListRegularFiles(Path("nothing"), names));
    EXPECT_FALSE(qorv::platform::ListRegularFiles(Path("file.txt"), names));
    EXPECT_FALSE(qorv::platform::ListRegularFiles("", names));
}

TEST_F(FileQueries, ListEntriesNamesEverythingSorted) {
    std::vector<std::string> names;
    ASSERT_TRUE(qorv::platform::ListEntries(m_dir.path(), names));
    const std::vector<std::string> expected = {"dangling",       "empty.txt", "fifo",
                                               "file.txt",       "folder",    "link-to-file",
                                               "link-to-folder", "sub"};
    // Compared without sorting first, so the order is part of what is checked. Entries below "sub"
    // do not appear, since only one level is listed.
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(qorv::platform::ListEntries(Path("missing"), names));
    // The eight names of the earlier call must not survive a failed one.
    EXPECT_TRUE(names.empty());
}

TEST_F(FileQueries, CopyRegularFileCopiesBytesAndHonoursFailIfExists) {
    // The explicit length 3 keeps the zero byte inside the string, for 200,003 bytes in all. A
    // copy that treated the data as C text would stop after the "a".
    const std::string bytes = std::string("a\0b", 3) + std::string(200000, 'z');
    m_dir.write("big.bin", bytes);
    std::string error;
    ASSERT_TRUE(qorv::platform::CopyRegularFile(Path("big.bin"), Path("copy.bin"), true, error));
    EXPECT_EQ(qorvtest::TempDir::read(Path("copy.bin")), bytes);
    // An existing target stays with failIfExists, and is replaced without it.
    EXPECT_FALSE(qorv::platform::CopyRegularFile(Path("file.txt"), Path("copy.bin"), true, error));
    EXPECT_EQ(error, "File exists");
    EXPECT_EQ(qorvtest::TempDir::read(Path("copy.bin")), bytes);
    // Five bytes go over a target of 200,003, so the check below also fails if the old tail is
    // left in place.
    ASSERT_TRUE(qorv::platform::CopyRegularFile(Path("file.txt"), Path("copy.bin"), false, error));
    EXPECT_EQ(qorvtest::TempDir::read(Path("copy.bin")), "12345");
    // Links to files are followed; folders, fifos and missing sources are refused.
    ASSERT_TRUE(
        qorv::platform::CopyRegularFile(Path("link-to-file"), Path("via-link"), true, error));
    EXPECT_EQ(qorvtest::TempDir::read(Path("via-link")), "12345");
    EXPECT_FALSE(qorv::platform::CopyRegularFile(Path("folder"), Path("f2"), true, error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_FALSE(qorv::platform::CopyRegularFile(Path("missing"), Path("m2"), true, error));
    EXPECT_EQ(error, "No such file or directory");
    // The source exists this time; the missing part is the target's parent folder, which gives the
    // same system text and is not created.
    EXPECT_FALSE(qorv::platform::CopyRegularFile(Path("file.txt"), Path("no/such/t"), true, error));
    EXPECT_EQ(error, "No such file or directory");
    // The refused folder source must not leave an empty target behind.
    EXPECT_EQ(qorv::platform::EntryKind(Path("f2")), qorv::platform::FileKind::Missing);
}

TEST_F(FileQueries, WriteWholeFileReplacesAndReportsTheSystemText) {
    std::string error;
    // These bytes are not valid UTF-8 and must reach the file unchanged. They are also fewer than
    // the 5 already there, so leftover content would show.
    ASSERT_TRUE(
        qorv::platform::WriteWholeFile(Path("file.txt"), std::string("\xFF\xFEx", 3), error));
    EXPECT_EQ(qorvtest::TempDir::read(Path("file.txt")), std::string("\xFF\xFEx", 3));
    // A regular file stands where the path needs a folder, hence the system's text for ENOTDIR.
    EXPECT_FALSE(qorv::platform::WriteWholeFile(Path("file.txt/x"), "x", error));
    EXPECT_EQ(error, "Not a directory");
    EXPECT_FALSE(qorv::platform::WriteWholeFile(Path("folder"), "x", error));
    EXPECT_EQ(error, "Is a directory");
}

TEST_F(FileQueries, WritingNeverGoesThroughALinkAtTheTarget) {
    // Both links lead to this file, and its content is compared at the very end: a write through
    // either link would change it.
    const std::string victim = m_dir.write("victim", "one line of data\n");
    ASSERT_EQ(symlink(victim.c_str(), Path("copy-target").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), Path("whole-target").c_str()), 0);
    std::string error;
    // A copy over an existing target: the link is refused, with or without failIfExists.
    EXPECT_FALSE(
        qorv::platform::CopyRegularFile(Path("file.txt"), Path("copy-target"), true, error));
    EXPECT_FALSE(
        qorv::platform::CopyRegularFile(Path("file.txt"), Path("copy-target"), false, error));
    EXPECT_EQ(error, "it is a symbolic link");
    EXPECT_EQ(qorv::platform::EntryKind(Path("copy-target")), qorv::platform::FileKind::Other);
    // A whole file: the link is replaced by the new file.
    ASSERT_TRUE(qorv::platform::WriteWholeFile(Path("whole-target"), "new\n", error)) << error;
    // EntryKind does not follow links, so File here means that the link itself is gone, not that
    // it leads to a file.
    EXPECT_EQ(qorv::platform::EntryKind(Path("whole-target")), qorv::platform::FileKind::File);
    EXPECT_EQ(qorvtest::TempDir::read(Path("whole-target")), "new\n");
    EXPECT_EQ(qorvtest::TempDir::read(victim), "one line of data\n");
}

TEST_F(FileQueries, ReadRegularFileNamesItAsResolvedPathAndReadsItWhole) {
    // The letters step by 7 modulo 26 (a, h, o, v, c, ...) and repeat only every 26 bytes, so a
    // lost or repeated block of a power-of-two size shifts the text and shows. No byte is zero,
    // which lets the table below hold it as a C string.
    std::string large;
    for (int i = 0; i < 100000; ++i)
        large += static_cast<char>('a' + i * 7 % 26);
    m_dir.write("sub/large.bin", large);
    ASSERT_EQ(symlink(Path("sub").c_str(), Path("link-to-sub").c_str()), 0);
    struct Case {
        const char *name;
        const char *expected; // its bytes; null where it is refused
    };
    // Links are followed both as the last part of the path and as a folder in its middle. An empty
    // file is a successful read of no bytes, which is why a refusal is marked by null and not by
    // "".
    const Case cases[] = {
        {"file.txt", "12345"},
        {"link-to-file", "12345"},
        {"link-to-sub/inner.txt", "x"},
        {"link-to-sub/../file.txt", "12345"},
        {"empty.txt", ""},
        {"link-to-sub/large.bin", large.c_str()},
        {"folder", nullptr},
        {"fifo", nullptr},
        {"dangling", nullptr},
        {"nothing", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool withBytes : {true, false}) {
            // The leftover text shows that a read replaces the string: for empty.txt it must end
            // up as "".
            std::string resolved, bytes = "left over";
            const bool read =
                qorv::platform::ReadRegularFile(Path(c.name), withBytes, resolved, bytes);
            EXPECT_EQ(read, c.expected != nullptr);
            // Also keeps a null `expected` away from the comparison below when a read succeeds
            // against expectation.
            if (!read || c.expected == nullptr)
                continue;
            // The name handed back must have its links resolved, whether or not the bytes were
            // asked for.
            EXPECT_EQ(resolved, qorv::platform::ResolvedPath(Path(c.name)));
            EXPECT_EQ(resolved.find("link-to"), std::string::npos);
            if (withBytes) {
                EXPECT_EQ(bytes, c.expected);
            }
        }
    }
}
