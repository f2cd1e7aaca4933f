/*
 * Checks the helpers that cut, join and classify paths, most of them in a narrow (A) and a wide
 * (W) twin. Expected values are written once in UTF-8, and Sjis and Wide turn them into the form
 * each twin takes. Most cases work on text alone; those about the folder flag and full paths
 * create files in a temporary folder, because there the answer depends on what is on disk. The
 * full path test also changes the current folder of the process and restores it before comparing
 * the results.
 */
#include "foundation/FileHelpers.h"
#include "foundation/PathHelpers.h"

#include "IconvText.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qorv;
using qorvtest::Sjis;
using qorvtest::Wide;

namespace {

// One path with the result expected from each splitting helper. The extension keeps its dot and
// the folder keeps its closing separator, so folder and fileName put together give the path again.
struct SplitCase {
    const char *path; // UTF-8; the narrow twin gets its Shift-JIS bytes
    bool extensionFound;
    const char *extension, *baseName, *baseNameWithExtension, *fileName, *folder;
};

// Both slashes separate, even mixed in one path. The extension runs from the last dot of the whole
// path, wherever that dot is: "dir.v2/readme" gives ".v2/readme". The base name is cut at the last
// separator first and so is still "readme".
const SplitCase kSplitCases[] = {
    {"data\\tex\\a.png", true, ".png", "a", "a.png", "a.png", "data\\tex\\"},
    {"data/tex/a.b.png", true, ".png", "a.b", "a.b.png", "a.b.png", "data/tex/"},
    {"a.png", true, ".png", "a", "a.png", "a.png", ""},
    {"dir.v2/readme", true, ".v2/readme", "readme", "readme", "readme", "dir.v2/"},
    {"mixed/a\\b/c.x", true, ".x", "c", "c.x", "c.x", "mixed/a\\b/"},
    {"noext", false, "", "noext", "noext", "noext", ""},
    {"folder/", false, "", "", "", "", "folder/"},
    // Second bytes 0x5C of 表 and ソ are no separators in the narrow twin.
    {"データ\\表.x", true, ".x", "表", "表.x", "表.x", "データ\\"},
    {"ソファ\\椅子.obj", true, ".obj", "椅子", "椅子.obj", "椅子.obj", "ソファ\\"},
    {"能\\能力", false, "", "能力", "能力", "能力", "能\\"},
    {"C:\\Vyn\\表", false, "", "表", "表", "表", "C:\\Vyn\\"},
};

// One output string serves all calls of a width, so each call has to replace what the one before
// left. For "a.png" the folder call must turn "a.png" into "" and still return true: having no
// folder is not a failure.
TEST(PathHelpersSplit, TableInBothWidths) {
    for (const SplitCase &c : kSplitCases) {
        SCOPED_TRACE(c.path);
        const std::string narrow = Sjis(c.path);
        CSTRING a;
        EXPECT_EQ(GetExtensionA(narrow.c_str(), a), c.extensionFound);
        EXPECT_EQ(a, Sjis(c.extension));
        EXPECT_TRUE(GetBaseNameA(narrow.c_str(), a, false));
        EXPECT_EQ(a, Sjis(c.baseName));
        EXPECT_TRUE(GetBaseNameA(narrow.c_str(), a, true));
        EXPECT_EQ(a, Sjis(c.baseNameWithExtension));
        GetFileNameA(narrow.c_str(), a);
        EXPECT_EQ(a, Sjis(c.fileName));
        EXPECT_TRUE(GetFolderOfPathA(narrow.c_str(), a, false));
        EXPECT_EQ(a, Sjis(c.folder));

        const std::wstring wide = Wide(c.path);
        WSTRING w;
        EXPECT_EQ(GetExtensionW(wide.c_str(), w), c.extensionFound);
        EXPECT_EQ(w, Wide(c.extension));
        EXPECT_TRUE(GetBaseNameW(wide.c_str(), w, false));
        EXPECT_EQ(w, Wide(c.baseName));
        EXPECT_TRUE(GetBaseNameW(wide.c_str(), w, true));
        EXPECT_EQ(w, Wide(c.baseNameWithExtension));
        GetFileNameW(wide.c_str(), w);
        EXPECT_EQ(w, Wide(c.fileName));
        EXPECT_TRUE(GetFolderOfPathW(wide.c_str(), w, false));
        EXPECT_EQ(w, Wide(c.folder));
    }
}

// Narrow paths in UTF-8, as the engine builds them: a byte beyond ASCII is never a separator
// or a dot. The last byte of ā (C4 81) and of 🎭 (F0 9F 8E AD) would be a Shift-JIS lead byte
// that swallows the separator after it.
const SplitCase kUtf8SplitCases[] = {
    {"café/Müller.wav", true, ".wav", "Müller", "Müller.wav", "Müller.wav", "café/"},
    {"Zā\\ā.x", true, ".x", "ā", "ā.x", "ā.x", "Zā\\"},
    {"/t/\xF0\x9F\x8E\xAD/niño", false, "", "niño", "niño", "niño", "/t/\xF0\x9F\x8E\xAD/"},
    {"€.d/ā", true, ".d/ā", "ā", "ā", "ā", "€.d/"},
};

// The paths go in as they stand, without Sjis. The narrow helpers have no parameter for the
// encoding, so they have to work it out from the bytes. In "Zā\\ā.x" the bytes 81 5C would form
// one Shift-JIS character and hide the separator.
TEST(PathHelpersSplit, Utf8NarrowPaths) {
    for (const SplitCase &c : kUtf8SplitCases) {
        SCOPED_TRACE(c.path);
        CSTRING a;
        EXPECT_EQ(GetExtensionA(c.path, a), c.extensionFound);
        EXPECT_EQ(a, c.extension);
        EXPECT_TRUE(GetBaseNameA(c.path, a, false));
        EXPECT_EQ(a, c.baseName);
        EXPECT_TRUE(GetBaseNameA(c.path, a, true));
        EXPECT_EQ(a, c.baseNameWithExtension);
        GetFileNameA(c.path, a);
        EXPECT_EQ(a, c.fileName);
        EXPECT_TRUE(GetFolderOfPathA(c.path, a, false));
        EXPECT_EQ(a, c.folder);
    }
}

// Each part is judged by its own bytes and the result is UTF-8, so a folder and a name in
// different encodings still give one readable path. The folders here bring their own separator.
TEST(PathHelpersJoin, OneEncodingWhateverThePartsAre) {
    // The members own their text because the Sjis results are temporaries that end with the
    // initializer.
    struct Case {
        std::string folder, name, joined;
    };
    const Case cases[] = {
        {"data/", "a.x", "data/a.x"},         // ASCII stays as it is
        {"café/", Sjis("表.x"), "café/表.x"}, // a Shift-JIS name beside a UTF-8 folder
        {Sjis("表示/"), "a.x", "表示/a.x"},   // a Shift-JIS folder becomes UTF-8
        {Sjis("表示/"), Sjis("椅子.x"), "表示/椅子.x"},
        {"\xF0\x9F\x8E\xAD/", "niño.x", "\xF0\x9F\x8E\xAD/niño.x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.joined);
        EXPECT_EQ(JoinNarrowPath(c.folder, c.name), c.joined);
    }
}

// The helpers with a result flag report false for a null path, and the two tried with an empty one
// do so as well.
TEST(PathHelpersSplit, NullAndEmpty) {
    CSTRING a = "old";
    WSTRING w = L"old";
    EXPECT_FALSE(GetExtensionA("", a));
    EXPECT_FALSE(GetExtensionA(nullptr, a));
    EXPECT_FALSE(GetExtensionW(nullptr, w));
    EXPECT_FALSE(GetBaseNameA(nullptr, a, false));
    EXPECT_FALSE(GetBaseNameW(nullptr, w, true));
    EXPECT_FALSE(GetFolderOfPathA("", a, false));
    EXPECT_FALSE(GetFolderOfPathW(nullptr, w, true));
    // No flag is checked here; a null path shows in the output, which has to end up empty whatever
    // it held.
    GetFileNameA(nullptr, a);
    EXPECT_EQ(a, "");
}

// With the flag set, the path is cut only if it names an existing file; anything else is taken to
// be a folder already and returned whole. Without the flag the text alone decides.
TEST(PathHelpersSplit, FolderFlagTakesNonFilesAsFolders) {
    qorvtest::TempDir dir;
    dir.write("Scripts/play.qorv3", "x");
    const std::string file = dir.path() + "/scripts/PLAY.qorv3"; // found without regard to case
    const std::string folder = dir.path() + "/Scripts";
    CSTRING a;
    // The file is found although its case differs, and the result keeps the caller's spelling,
    // "/scripts/", not the one on disk.
    EXPECT_TRUE(GetFolderOfPathA(file.c_str(), a, true));
    EXPECT_EQ(a, dir.path() + "/scripts/");
    // An existing folder comes back unchanged, with no separator added. The same path without the
    // flag loses its last part two lines further down.
    EXPECT_TRUE(GetFolderOfPathA(folder.c_str(), a, true));
    EXPECT_EQ(a, folder);
    EXPECT_TRUE(GetFolderOfPathA(folder.c_str(), a, false));
    EXPECT_EQ(a, dir.path() + "/");
    WSTRING w;
    // A path that does not exist is no file either, so it counts as a folder.
    EXPECT_TRUE(GetFolderOfPathW(Wide(dir.path() + "/missing").c_str(), w, true));
    EXPECT_EQ(w, Wide(dir.path() + "/missing"));
}

// The first cut drops the closing separator, the second the last folder name: "a\\b\\c\\" becomes
// "a\\b\\c", then "a\\b\\". With "a\\" nothing is left to cut at the second time, so the result is
// false and empty. In Shift-JIS 表 is 95 5C and ソ is 83 5C, so a search by single bytes would cut
// through the characters.
TEST(PathHelpersParent, CutsTwice) {
    const struct {
        const char *folder;
        bool result;
        const char *parent;
    } cases[] = {
        {"a\\b\\c\\", true, "a\\b\\"},
        {"a/b/", true, "a/"},
        {"/x/", true, "/"},
        {"a\\", false, ""},
        {"abc", false, ""},
        {"データ\\表\\", true, "データ\\"},
        {"表\\ソ\\", true, "表\\"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        CSTRING a;
        EXPECT_EQ(GetParentFolderA(Sjis(c.folder).c_str(), a), c.result);
        EXPECT_EQ(a, Sjis(c.parent));
        WSTRING w;
        EXPECT_EQ(GetParentFolderW(Wide(c.folder).c_str(), w), c.result);
        EXPECT_EQ(w, Wide(c.parent));
    }
}

// The result is the base plus the first folder below it, with its separator: "/tmp/q/x/y/z.png"
// under "/tmp/q/" gives "/tmp/q/x/". A file lying directly in the base has no such folder and
// gives false with an empty output.
TEST(PathHelpersTopFolder, UnderBase) {
    const struct {
        const char *path, *base;
        bool result;
        const char *expected;
    } cases[] = {
        {"C:\\tmp\\VYN_PLAY(1)\\set\\a.x", "C:\\tmp\\", true, "C:\\tmp\\VYN_PLAY(1)\\"},
        {"/tmp/q/x/y/z.png", "/tmp/q/", true, "/tmp/q/x/"},
        {"/tmp/q/z.png", "/tmp/q/", false, ""},
        {"", "/tmp/", false, ""},
        {"base/表\\ソ\\x", "base/", true, "base/表\\"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        CSTRING a;
        EXPECT_EQ(GetTopFolderUnderA(Sjis(c.path).c_str(), Sjis(c.base).c_str(), a), c.result);
        EXPECT_EQ(a, Sjis(c.expected));
    }
}

// The wanted extension may come with or without its dot, and case does not count. Only the last
// extension is compared, so "a.zip.bak" is no zip, and neither is a bare "zip" without a dot. An
// empty extension matches nothing.
TEST(PathHelpersExtension, HasExtensionAndTables) {
    EXPECT_TRUE(HasExtensionW(L"content.zip", L"ZIP"));
    EXPECT_TRUE(HasExtensionW(L"CONTENT.Zip", L".zip"));
    EXPECT_FALSE(HasExtensionW(L"content.zip", L""));
    EXPECT_FALSE(HasExtensionW(L"", L"zip"));
    EXPECT_FALSE(HasExtensionW(L"zip", L"zip"));
    EXPECT_FALSE(HasExtensionW(L"a.zip.bak", L"zip"));
    EXPECT_TRUE(HasExtensionA("a.B3D", "b3d"));
    EXPECT_FALSE(HasExtensionA(nullptr, "b3d"));

    // The flags are the expected answers of the four file kinds. The near misses show that whole
    // extensions are compared against fixed lists: "bm" is CG data but "bom" is not, and "jpg" is
    // an image but "jpeg" is not.
    const struct {
        const char *name;
        bool sound, archive, cg, image;
    } cases[] = {
        {"v.WAV", true, false, false, false},   {"m.mp3", true, false, false, false},
        {"c.qrz", false, true, false, false},   {"c.ZIP", false, true, false, false},
        {"c.bom", false, false, false, false},  {"m.bm", false, false, true, false},
        {"m.X", false, false, true, false},     {"m.ms3d", false, false, true, false},
        {"m.md2", false, false, true, false},   {"m.lmts", false, false, true, false},
        {"i.Jpg", false, false, false, true},   {"i.gif", false, false, false, true},
        {"i.pcx", false, false, false, true},   {"i.jpeg", false, false, false, false},
        {"a.xmlx", false, false, false, false}, {"表.PNG", false, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string narrow = Sjis(c.name);
        const std::wstring wide = Wide(c.name);
        EXPECT_EQ(IsSoundFileA(narrow.c_str()), c.sound);
        EXPECT_EQ(IsArchiveFileA(narrow.c_str()), c.archive);
        EXPECT_EQ(IsArchiveFileW(wide.c_str()), c.archive);
        EXPECT_EQ(IsCGDataFileA(narrow.c_str()), c.cg);
        EXPECT_EQ(IsCGDataFileW(wide.c_str()), c.cg);
        EXPECT_EQ(IsImageFileA(narrow.c_str()), c.image);
        EXPECT_EQ(IsImageFileW(wide.c_str()), c.image);
    }
}

TEST(PathHelpersFullPath, JoinsTheReferenceFolderLexically) {
    qorvtest::TempDir dir;
    dir.write("scripts/show.qorv3", "x");
    WSTRING result;
    const std::wstring reference = Wide(dir.path() + "\\scripts\\show.qorv3");
    // The reference is a file, so its folder is the start. "..\\" takes away "scripts", ".\\"
    // vanishes and backslashes become slashes. No "data" folder was created, so the path is worked
    // out from the text alone.
    std::size_t n = GetFullPathInFolder(reference.c_str(), L"..\\data\\.\\tex.png", &result);
    EXPECT_EQ(result, Wide(dir.path() + "/data/tex.png"));
    // The returned length counts the terminating null. That leaves 0 free to mean failure, as for
    // the null arguments below.
    EXPECT_EQ(n, result.size() + 1);
    // A null output asks for the length only.
    EXPECT_EQ(GetFullPathInFolder(reference.c_str(), L"..\\data\\tex.png", nullptr), n);
    // A reference that is no file is a folder.
    const std::wstring folder = Wide(dir.path() + "/scripts");
    GetFullPathInFolder(folder.c_str(), L"sub/a.x", &result);
    EXPECT_EQ(result, Wide(dir.path() + "/scripts/sub/a.x"));
    // An absolute name ignores the reference folder but is still tidied: "/./" becomes "/".
    GetFullPathInFolder(folder.c_str(), L"/abs/./b.x", &result);
    EXPECT_EQ(result, L"/abs/b.x");
    EXPECT_EQ(GetFullPathInFolder(nullptr, L"a", &result), 0u);
    EXPECT_EQ(GetFullPathInFolder(folder.c_str(), nullptr, &result), 0u);

    // Relative references start at the current folder, which stays where it was.
    char saved[4096];
    // The current folder belongs to the whole process, so it is saved here and put back before the
    // results are compared.
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    GetFullPathInFolder(L"scripts\\show.qorv3", L"a.wav", &result);
    // A file gives its folder with the closing separator, whereas the folder "SCRIPTS" below comes
    // back without one and in the caller's spelling.
    std::size_t folderLength = GetFullFolderPath(L"scripts\\show.qorv3", nullptr);
    WSTRING fullFolder;
    GetFullFolderPath(L"SCRIPTS", &fullFolder);
    char current[4096];
    ASSERT_NE(getcwd(current, sizeof current), nullptr);
    ASSERT_EQ(chdir(saved), 0);
    char real[4096];
    // getcwd reports a path free of symbolic links, so the temporary folder is resolved the same
    // way before comparing. Equality shows that the helpers did not move the current folder.
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    EXPECT_STREQ(current, real);
    EXPECT_EQ(result, Wide(std::string(real) + "/scripts/a.wav"));
    EXPECT_EQ(folderLength, Wide(std::string(real) + "/scripts/").size() + 1);
    EXPECT_EQ(fullFolder, Wide(std::string(real) + "/SCRIPTS"));
    EXPECT_EQ(GetFullFolderPath(nullptr, nullptr), 0u);
}

} // namespace
