/*
 * Checks how engine paths, given as Shift-JIS or UTF-8 bytes or as wide text, become paths the
 * system can open. The lookup tests build a temporary folder, ask for a file in another spelling
 * and expect the spelling on disk, or the written one with plain slashes where nothing matches.
 * The case and text tests need no files: they pin down case folding, absolute and drive forms, and
 * normalisation by text alone. The current folder and the locale belong to the whole process, so
 * tests that change them put them back before they end.
 */
#include "platform/PathLayer.h"

#include "IconvText.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fcntl.h>
#include <unistd.h>

#include <string>

using qorv::platform::SystemPath;
using qorv::platform::SystemPathNarrow;
using qorv::platform::SystemPathUtf8;
using qorvtest::Iconv;
using qorvtest::Wide;

namespace {

bool Opens(const std::string &systemPath) {
    int fd = ::open(systemPath.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

TEST(PathLayerLookup, JapaneseNamesInEveryForm) {
    qorvtest::TempDir dir;
    const std::string target = dir.write("表示/ソファ.obj", "mesh");
    const std::string sjisBase = dir.path(); // ASCII: the same bytes in Shift-JIS
    // Each entry reaches the same file through another encoding, separator or letter case, so all
    // of them must give exactly the path that was written.
    const std::string forms[] = {
        SystemPathNarrow(sjisBase + Iconv("UTF-8", "CP932", "\\表示\\ソファ.OBJ")),
        SystemPathNarrow(sjisBase + Iconv("UTF-8", "CP932", "/表示\\ソファ.Obj")),
        // The yen sign of wide text becomes the same separator as the backslash.
        SystemPath(Wide(dir.path() + "\\表示¥ソファ.OBJ")),
        SystemPath(Wide(dir.path() + "¥表示¥ソファ.obj")),
        SystemPath(Wide(dir.path() + "\\表示\\ソファ.OBJ")),
        SystemPathUtf8(dir.path() + "/表示/ソファ.OBJ"),
        SystemPathUtf8(dir.path() + "\\表示¥ソファ.OBJ"),
    };
    for (const std::string &form : forms) {
        SCOPED_TRACE(form);
        EXPECT_EQ(form, target);
        EXPECT_TRUE(Opens(form));
    }
}

TEST(PathLayerLookup, ShiftJisTrailBytesAreNoSeparators) {
    qorvtest::TempDir dir;
    // 表 (95 5C) and ソ (83 5C) end in the byte of "\".
    const std::string first = dir.write("データ/表.x", "1");
    const std::string second = dir.write("ソファ/椅子.obj", "2");
    // The bytes of 表.x are 95 5C 2E 78. Replacing each 5C with a slash would split the character
    // and leave 95 2F, so separators must be found by character, not by byte.
    EXPECT_EQ(SystemPathNarrow(dir.path() + Iconv("UTF-8", "CP932", "\\データ\\表.x")), first);
    EXPECT_EQ(SystemPathNarrow(dir.path() + Iconv("UTF-8", "CP932", "\\ソファ\\椅子.OBJ")), second);
}

TEST(PathLayerLookup, NarrowPathsAreTheirOwnUtf8NameOrShiftJis) {
    qorvtest::TempDir dir;
    // Names Shift-JIS cannot spell; ā ends in 0x81, a Shift-JIS lead byte.
    const std::string target = dir.write("café/Zā/\xF0\x9F\x8E\xAD.wav", "1");
    const std::string japanese = dir.write("表示/ｱｲ.x", "2");
    // `utf8` is the expected answer of IsUtf8Path, `system` the path expected from the lookup.
    // Plain ASCII reads the same in both encodings and counts as not UTF-8, as the last case
    // shows; its file does not exist, so it comes back as written.
    struct Case {
        std::string narrow;
        bool utf8;
        std::string system;
    };
    const Case cases[] = {
        {dir.path() + "/café/Zā/\xF0\x9F\x8E\xAD.wav", true, target},
        {dir.path() + "\\CAFÉ\\zĀ\\\xF0\x9F\x8E\xAD.WAV", true, target},
        {dir.path() + Iconv("UTF-8", "CP932", "/表示/ｱｲ.x"), false, japanese},
        {dir.path() + "/表示/ｱｲ.x", true, japanese},
        {dir.path() + "/plain.x", false, dir.path() + "/plain.x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(qorv::platform::IsUtf8Path(c.narrow), c.utf8);
        EXPECT_EQ(SystemPathNarrow(c.narrow), c.system);
    }
    EXPECT_TRUE(Opens(SystemPathNarrow(cases[1].narrow)));
    // This conversion changes the encoding only and looks at no folder. The half-width katakana
    // must stay half-width.
    EXPECT_EQ(qorv::platform::NarrowPathToWide(Iconv("UTF-8", "CP932", "表示/ｱｲ.x")),
              Wide("表示/ｱｲ.x"));
    EXPECT_EQ(qorv::platform::NarrowPathToWide("café/ā"), Wide("café/ā"));
}

TEST(PathLayerLookup, CaseFallbackReportsTheSpellingOnDisk) {
    qorvtest::TempDir dir;
    dir.write("data/tex.png", "png");
    dir.write("data/Äpfel.txt", "a");
    dir.write("data/ＡＢＣ.txt", "w");
    dir.write("twice/Tex.png", "1");
    dir.write("twice/TEX.PNG", "2");
    dir.write("twice/tex.PNG", "3");
    // Paths are relative to the temporary folder. Each component is matched on its own: in
    // Data/äPFEL.TXT the folder is corrected first, then the file inside it. For TWICE/tex.png
    // three files match, and TEX.PNG wins because E (45) sorts before e (65).
    const struct {
        const char *written;
        const char *found;
    } cases[] = {
        {"DATA\\Tex.PNG", "data/tex.png"},
        {"data/tex.png", "data/tex.png"},
        {"Data/äPFEL.TXT", "data/Äpfel.txt"},
        {"data/ａｂｃ.TXT", "data/ＡＢＣ.txt"},
        {"twice/Tex.png", "twice/Tex.png"}, // an exact entry wins
        {"TWICE/tex.png", "twice/TEX.PNG"}, // else the first match in byte order
        {"Out\\new.txt", "Out/new.txt"},    // nothing matches: as written
        {"data/NEW/Deeper/x.txt", "data/NEW/Deeper/x.txt"},
        {"data/./TEX.png", "data/./tex.png"},
        {"Data/../DATA/TEX.PNG", "data/../data/tex.png"},
        {"data/", "data/"},
        {"DATA/", "data/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(SystemPathUtf8(dir.path() + "/" + c.written), dir.path() + "/" + c.found);
    }
}

TEST(PathLayerLookup, NewFileLandsInExistingFolderOfAnotherCase) {
    qorvtest::TempDir dir;
    // Only the lower-case folder exists, so the lookup must correct Out to out and keep the
    // missing file's name as written.
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
    std::string path = SystemPath(Wide(dir.path() + "\\Out\\new.txt"));
    EXPECT_EQ(path, dir.file("out/new.txt"));
    // O_EXCL makes the open fail if the file is already there, so success means it was newly
    // created in the existing folder.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(qorvtest::TempDir::read(dir.file("out/new.txt")), "");
}

TEST(PathLayerLookup, RelativeToTheCurrentFolder) {
    qorvtest::TempDir dir;
    dir.write("Models/Box.OBJ", "box");
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // Relative paths are resolved against the current folder, so the lookups must run between the
    // two chdir calls. The results are compared only after the old folder is restored, and they
    // stay relative.
    std::string found = SystemPath(L"models\\box.obj");
    std::string missing = SystemPath(L"none\\box.obj");
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_EQ(found, "Models/Box.OBJ");
    EXPECT_EQ(missing, "none/box.obj");
}

TEST(PathLayerLookup, DriveFormsAreNeverFound) {
    qorvtest::TempDir dir;
    // A folder may be named "C:" here, so a lookup that took the drive for an ordinary name would
    // find this file. Drive paths must give an empty string instead, which open cannot open.
    dir.write("C:/x.txt", "decoy");
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    std::string path = SystemPath(L"C:\\x.txt");
    std::string sjis = SystemPathNarrow("c:/x.txt");
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(sjis, "");
    EXPECT_FALSE(Opens(path));
}

TEST(PathLayerLookup, RelativeToAGivenFolder) {
    qorvtest::TempDir dir;
    dir.write("plugins/Filter/Plover.ini", "x");
    EXPECT_EQ(qorv::platform::SystemPathIn(dir.path(), L"Plugins\\filter\\plover.INI"),
              dir.file("plugins/Filter/Plover.ini"));
    // A slash at the end of the given folder is not doubled.
    EXPECT_EQ(qorv::platform::SystemPathIn(dir.path() + "/", L"new.ini"), dir.file("new.ini"));
    // An absolute path ignores the given folder but still gets the case fallback.
    EXPECT_EQ(qorv::platform::SystemPathIn("/elsewhere", Wide(dir.path() + "/PLUGINS")),
              dir.file("plugins"));
    // An empty folder gives an empty result, not a lookup in the current folder.
    EXPECT_EQ(qorv::platform::SystemPathIn("", L"plugins"), "");
    EXPECT_EQ(qorv::platform::SystemPathIn(dir.path(), L"C:\\x"), "");
}

TEST(PathLayerCase, FoldingIgnoresTheProcessLocale) {
    const char *saved = std::setlocale(LC_ALL, nullptr);
    // Later setlocale calls may overwrite the string this pointer refers to, so it is copied
    // before the loop.
    std::string restore = saved ? saved : "C";
    for (const char *locale : {"C", "C.UTF-8", "POSIX"}) {
        SCOPED_TRACE(locale);
        std::setlocale(LC_ALL, locale);
        EXPECT_EQ(qorv::platform::FoldCase(L'A'), L'a');
        EXPECT_EQ(qorv::platform::FoldCase(L'I'), L'i');
        EXPECT_EQ(qorv::platform::FoldCase(0x00C4), 0x00E4); // Ä
        EXPECT_EQ(qorv::platform::FoldCase(0xFF21), 0xFF41); // full-width A
        EXPECT_EQ(qorv::platform::FoldCase(0x0416), 0x0436); // Cyrillic Zhe
        EXPECT_EQ(qorv::platform::FoldCase(0x3042), 0x3042); // あ has no case
        EXPECT_EQ(qorv::platform::FoldCase(L'z'), L'z');
    }
    std::setlocale(LC_ALL, restore.c_str());
}

TEST(PathLayerText, AbsoluteForms) {
    // A drive form counts as absolute even without a separator, as in "c:", but it must begin with
    // a letter: "1:\x" and ":x" are plain relative names. The yen sign, U+00A5, is a leading
    // separator like the backslash.
    const struct {
        const wchar_t *path;
        bool absolute, drive;
    } cases[] = {
        {L"/usr", true, false}, {L"\\data", true, false}, {L"\u00A5data", true, false},
        {L"C:\\x", true, true}, {L"c:", true, true},      {L"data\\x", false, false},
        {L"", false, false},    {L"1:\\x", false, false}, {L":x", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(qorv::platform::IsAbsolutePath(c.path), c.absolute);
        EXPECT_EQ(qorv::platform::IsDrivePath(c.path), c.drive);
    }
    EXPECT_EQ(qorv::platform::ToSlashSeparators(L"a\\b\u00A5c/d"), L"a/b/c/d");
}

TEST(PathLayerText, LexicalNormalisation) {
    // Only the text counts, so link/../f becomes f whatever link may be on disk. A ".." removes
    // the name before it, is dropped at the root and is kept at the start of a relative path: in
    // a/../../b the first cancels a and the second remains, giving ../b. A trailing slash survives
    // after a name.
    const struct {
        const wchar_t *in;
        const wchar_t *out;
    } cases[] = {
        {L"/a/b/../c", L"/a/c"},
        {L"/a/./b//c/", L"/a/b/c/"},
        {L"/../a", L"/a"},
        {L"a/../../b", L"../b"},
        {L"a\\b\\..\\c.x", L"a/c.x"},
        {L"C:\\data\\..\\x", L"C:/x"},
        {L"./", L"."},
        {L"/", L"/"},
        {L"a/..", L"."},
        {L"/a/b/../../..", L"/"},
        {L"../../x", L"../../x"},
        {L"link/../f", L"f"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(qorv::platform::NormalizeLexically(c.in), c.out);
    }
}

TEST(PathLayerText, FullPathJoinsTheCurrentFolder) {
    qorvtest::TempDir dir;
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    std::wstring current = qorv::platform::CurrentFolderW();
    // The folder sub does not exist; the ".." must cancel it as text after the current folder is
    // put in front.
    std::wstring full = qorv::platform::FullPathW(L"sub\\..\\x.txt");
    std::wstring absolute = qorv::platform::FullPathW(L"/etc/./hosts");
    ASSERT_EQ(::chdir(saved), 0);
    char real[4096];
    // The current folder is reported with symbolic links resolved, so the expected value is
    // resolved too, in case the temporary folder is reached through a link.
    ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
    EXPECT_EQ(current, Wide(real));
    EXPECT_EQ(full, Wide(std::string(real) + "/x.txt"));
    EXPECT_EQ(absolute, L"/etc/hosts");
}

} // namespace
