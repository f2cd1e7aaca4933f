/*
 * Opens real files through File by narrow and wide names and checks what reaches the disk and what
 * comes back. Each test works in a temporary folder of its own, so none depends on another's
 * files. Names are spelled with other separators, letter case or encoding than on disk, and a
 * match shows in the bytes read or written. Failed opens are judged by the stream's state, and
 * descriptor leaks by counting the process's open descriptors before and after.
 */
#include "foundation/File.h"

#include "IconvText.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <iterator>

using qorv::File;
using qorvtest::Sjis;
using qorvtest::Wide;

namespace {

std::string ReadAll(File &file) {
    // Stream buffer iterators skip no whitespace, so CR and LF reach the comparison; reading
    // starts at the current position.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(FileStreamOpen, EveryFormOfTheName) {
    qorvtest::TempDir dir;
    // In Shift-JIS 表 is 95 5C and ソ is 83 5C: the second byte equals a backslash. Splitting the
    // name byte by byte would cut both characters in half.
    dir.write("表示/ソファ.obj", "v 0 0 0\r\n");
    const struct {
        const char *label;
        bool wide;
        std::string narrowName;
        std::wstring wideName;
    } cases[] = {
        {"Shift-JIS with backslashes", false, dir.path() + qorvtest::Sjis("\\表示\\ソファ.obj"),
         L""},
        {"Shift-JIS, other case", false, dir.path() + qorvtest::Sjis("/表示\\ソファ.OBJ"), L""},
        {"wide with yen signs", true, "", Wide(dir.path() + "¥表示¥ソファ.obj")},
        {"wide with backslashes", true, "", Wide(dir.path() + "\\表示\\ソファ.Obj")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        File file;
        if (c.wide)
            file.open(c.wideName.c_str(), std::ios_base::in | std::ios_base::binary);
        else
            file.open(c.narrowName.c_str(), std::ios_base::in | std::ios_base::binary);
        ASSERT_TRUE(file.is_open());
        EXPECT_EQ(ReadAll(file), "v 0 0 0\r\n"); // bytes as they are, no line-end conversion
    }
}

TEST(FileStreamOpen, NullMissingAndFolderFail) {
    qorvtest::TempDir dir;
    // The cast chooses between the narrow and wide constructors; a bare nullptr would fit both.
    File narrow(static_cast<const char *>(nullptr), std::ios_base::in);
    EXPECT_FALSE(narrow.is_open());
    EXPECT_TRUE(narrow.fail());
    File wide(static_cast<const wchar_t *>(nullptr), std::ios_base::out);
    EXPECT_FALSE(wide.is_open());
    EXPECT_TRUE(wide.fail());
    File missing((dir.path() + "/none.txt").c_str(), std::ios_base::in);
    EXPECT_FALSE(missing.is_open());
    File folder(dir.path().c_str(), std::ios_base::in);
    EXPECT_FALSE(folder.is_open());
    EXPECT_TRUE(folder.fail());
    File drive(L"C:\\autoexec.bat", std::ios_base::in);
    EXPECT_FALSE(drive.is_open());
}

TEST(FileStreamWrite, DestructorClosesAndDataArrives) {
    qorvtest::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("Out").c_str(), 0755), 0);
    {
        // The inner block ends the stream's life before the file is read back, so the buffered
        // text must arrive without an explicit close.
        File file(Wide(dir.path() + "\\out\\変換.txt").c_str(),
                  std::ios_base::out | std::ios_base::binary);
        ASSERT_TRUE(file.is_open());
        file << "line\n";
    }
    EXPECT_EQ(qorvtest::TempDir::read(dir.file("Out/変換.txt")), "line\n");
    { File unopened; } // nothing to close
}

TEST(FileStreamRead, SizeFirstThenReopen) {
    qorvtest::TempDir dir;
    dir.write("script.qorv3", std::string(1000, 'q'));
    const std::string name = dir.file("SCRIPT.QORV3");
    // Opening at the end makes tellg give the size, here 1000.
    File file(name.c_str(), std::ios_base::in | std::ios_base::ate | std::ios_base::binary);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(static_cast<long>(file.tellg()), 1000);
    file.close();
    EXPECT_FALSE(file.is_open());
    // Without ate the same object starts at offset 0, so all 1000 bytes are read.
    file.open(name.c_str(), std::ios_base::in | std::ios_base::binary);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(ReadAll(file).size(), 1000u);
}

// This process's open descriptors.
int Descriptors() {
    // The count includes the descriptor opendir itself holds, so only differences between two
    // calls mean anything.
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (dirent *entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// A read holds the checked descriptor beside the stream's own while it is open; close lets go
// of both, and the stream still reads that very file while it is open.
TEST(FileStreamRead, CloseLetsGoOfEveryDescriptor) {
    qorvtest::TempDir dir;
    const std::string name = dir.write("char.bm", "Version 3.0\n");
    // Taken before the first open, this is the baseline for both later counts.
    const int before = Descriptors();
    File file(name.c_str(), std::ios_base::in | std::ios_base::binary);
    ASSERT_TRUE(file.is_open());
    EXPECT_FALSE(file.DescriptorPath().empty());
    EXPECT_EQ(ReadAll(file), "Version 3.0\n");
    file.close();
    EXPECT_FALSE(file.is_open());
    EXPECT_TRUE(file.DescriptorPath().empty());
    EXPECT_EQ(Descriptors(), before);
    // A refused open leaves nothing open either.
    file.open(dir.path().c_str(), std::ios_base::in);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(Descriptors(), before);
}

} // namespace
