/*
 * Checks ListFolder on real folders: one level of entries, ordered by the bytes of their names,
 * each with a kind. The first test turns a listing into text with Describe and compares it whole,
 * so a wrong order, kind or extra entry shows at once. The second covers paths that cannot be
 * listed and a folder with nothing in it.
 */
#include "platform/FolderListing.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using qorv::platform::FolderEntry;
using qorv::platform::FolderEntryKind;
using qorv::platform::ListFolder;

namespace {

// Gives one "name:kind" line per entry in the order received; it does not sort, so the order stays
// under test.
std::string Describe(const std::vector<FolderEntry> &entries) {
    std::string text;
    for (const FolderEntry &entry : entries) {
        const char *kind = entry.kind == FolderEntryKind::File           ? "file"
                           : entry.kind == FolderEntryKind::Folder       ? "folder"
                           : entry.kind == FolderEntryKind::LinkedFolder ? "linked-folder"
                                                                         : "other";
        text += entry.name + ":" + kind + "\n";
    }
    return text;
}

TEST(FolderListing, SortedByNameBytesWithKinds) {
    qorvtest::TempDir dir;
    dir.write("b.fil", "b");
    dir.write("B.txt", "B");
    dir.write("a/inner.txt", "i");
    dir.write("\xE8\xA1\xA8.fil", "Japanese"); // sorts after every ASCII name
    dir.write(".hidden/x", "x");
    // A relative link target counts from the link's own folder, so this one leads back to the top
    // folder. A listing that went down through links would loop.
    ASSERT_EQ(symlink("..", dir.file("a/up").c_str()), 0);
    ASSERT_EQ(symlink("b.fil", dir.file("to-file").c_str()), 0);
    ASSERT_EQ(symlink("a", dir.file("to-folder").c_str()), 0);
    ASSERT_EQ(symlink("missing", dir.file("broken").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);

    std::vector<FolderEntry> entries;
    ASSERT_TRUE(ListFolder(dir.path(), entries));
    // Plain byte order: "." (0x2E) comes before "B" (0x42), and that before "a" (0x61). A link to
    // a file is told as a file, while a link to a folder has a kind of its own.
    EXPECT_EQ(Describe(entries), ".hidden:folder\n"
                                 "B.txt:file\n"
                                 "a:folder\n"
                                 "b.fil:file\n"
                                 "broken:other\n"
                                 "pipe:other\n"
                                 "to-file:file\n"
                                 "to-folder:linked-folder\n"
                                 "\xE8\xA1\xA8.fil:file\n");
    ASSERT_TRUE(ListFolder(dir.file("a/"), entries));
    EXPECT_EQ(Describe(entries), "inner.txt:file\nup:linked-folder\n");
    // Listed through a link, a folder is listed as itself.
    ASSERT_TRUE(ListFolder(dir.file("to-folder"), entries));
    EXPECT_EQ(Describe(entries), "inner.txt:file\nup:linked-folder\n");
}

TEST(FolderListing, NoFolderNoEntries) {
    qorvtest::TempDir dir;
    dir.write("file", "f");
    // A failed listing must clear what the caller's vector held.
    std::vector<FolderEntry> entries = {{"stale", FolderEntryKind::File}};
    EXPECT_FALSE(ListFolder(dir.file("missing"), entries));
    EXPECT_TRUE(entries.empty());
    entries = {{"stale", FolderEntryKind::File}};
    EXPECT_FALSE(ListFolder(dir.file("file"), entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(ListFolder("", entries));
    // Writing a file and removing it again leaves an empty folder. Its listing succeeds with no
    // entries, which sets it apart from the failures above.
    dir.write("empty/.keep", "");
    ASSERT_EQ(unlink(dir.file("empty/.keep").c_str()), 0);
    EXPECT_TRUE(ListFolder(dir.file("empty"), entries));
    EXPECT_TRUE(entries.empty());
}

} // namespace
