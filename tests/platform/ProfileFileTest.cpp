/*
 * Checks how ProfileFile and the by-path functions beside it read and write INI-style settings
 * text, down to the exact bytes. Expected texts are written once as UTF-8, and the make functions
 * of the encoding table turn them into bytes for both the input and the expected output. The read
 * tests hand those bytes to LoadBytes, or load a real file, and then look up values; the write
 * tests store a file in a temporary folder, change a key and compare the whole file afterwards. A
 * few results are also checked by iconv, xxd, ls and Python, so these programs must be installed.
 * The tests share only constant tables and do not depend on their order.
 */
#include "platform/ProfileFile.h"

#include "BinDir.h"
#include "IconvText.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using qorv::platform::ProfileFile;
using qorvtest::Iconv;
using qorvtest::Wide;

namespace {

// Neither byte is zero, so std::string built from this pointer takes both; a mark with a zero byte
// would be cut short.
const char *kUtf16Bom = "\xFF\xFE";

// The encodings a profile file may come in, made from UTF-8 text by iconv.
struct Encoded {
    const char *name;
    ProfileFile::E_PROFILE_ENCODING expected;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    std::string (*make)(const std::string &utf8);
};

// iconv writes no byte order mark when the target names its byte order, so the UTF-16LE row puts
// it in front by hand. Texts passed to the CP932 row must consist of characters which that
// encoding has. A purely ASCII text gives the same bytes in the UTF-8 and CP932 rows, so only
// texts with Japanese in them tell the two apart.
const Encoded kEncodings[] = {
    {"UTF-16LE with BOM", ProfileFile::E_PROFILE_UTF16LE,
     [](const std::string &t) { return std::string(kUtf16Bom) + Iconv("UTF-8", "UTF-16LE", t); }},
    {"UTF-8", ProfileFile::E_PROFILE_UTF8, [](const std::string &t) { return t; }},
    {"UTF-8 with BOM", ProfileFile::E_PROFILE_UTF8_BOM,
     [](const std::string &t) { return std::string("\xEF\xBB\xBF") + t; }},
    {"CP932", ProfileFile::E_PROFILE_CP932,
     [](const std::string &t) { return Iconv("UTF-8", "CP932", t); }},
};

// Line ends change from CRLF to LF partway and the last line has none, so one load covers all
// three. Section names recur in other case, with keys found only in the later copy, to show which
// copy a lookup uses. In CP932 the second byte of both 表 and ソ is 0x5C, the backslash, so the
// "name" line also shows that the value is not handled as single bytes.
const char *kReadFixture = "#VynPlayer.ini\r\n"
                           "orphan=before any section\r\n"
                           "[Talk]\r\n"
                           "speak_fast = \"1.3\" \r\n"
                           ";speak_slow=0.1\r\n"
                           "speak_slow\t=\t 0.7\t\r\n"
                           "line without equals\r\n"
                           "Speak_Fast=second key of that name\r\n"
                           "single='quoted value'\r\n"
                           "mixed=\"half'\r\n"
                           "inner=a \"b\" c\r\n"
                           "empty=\r\n"
                           "name=表示ソファ\r\n"
                           "  [ Second ]  \r\n"
                           "only=here\n"
                           "[talk]\n"
                           "later=never seen\n"
                           "[SECOND]\n"
                           "only=second copy\n"
                           "last=no line end";

// A null expected and an empty one differ: null means the lookup falls back to the default, while
// "" means the key was found with nothing after its equals sign.
struct ReadCase {
    const char *section;
    const char *key;
    const char *expected; // null: missing, default expected
};

const ReadCase kReadCases[] = {
    {"Talk", "speak_fast", "1.3"},      // blanks and one pair of quotes removed
    {"TALK", "SPEAK_FAST", "1.3"},      // case of section and key
    {"Talk", "speak_slow", "0.7"},      // ";" line never matches; tabs trimmed
    {"Talk", "single", "quoted value"}, // single quotes too
    {"Talk", "mixed", "\"half'"},       // quotes that do not match stay
    {"Talk", "inner", "a \"b\" c"},     // inner quotes stay
    {"Talk", "empty", ""},              // an empty value is a value
    {"Talk", "name", "表示ソファ"},     // Japanese text in every encoding
    {"Talk", "later", nullptr},         // the first section of a name wins
    {"Talk", "line without equals", nullptr},
    {"Talk", "orphan", nullptr}, // keys before any section belong to none
    {"Second", "only", "here"},  // section name trimmed
    {"second", "last", nullptr}, // keys of the second [SECOND] are never seen
    {"Missing", "speak_fast", nullptr},
};

// Every lookup runs against every encoding, so a decoding error shows up as a wrong value under
// the trace of that encoding. The detected encoding can be checked because the fixture holds
// Japanese text; with ASCII alone, UTF-8 and CP932 could not be told apart.
TEST(ProfileFileRead, TableOverEncodings) {
    for (const Encoded &encoding : kEncodings) {
        SCOPED_TRACE(encoding.name);
        ProfileFile profile;
        profile.LoadBytes(encoding.make(kReadFixture));
        EXPECT_EQ(profile.Encoding(), encoding.expected);
        for (const ReadCase &c : kReadCases) {
            SCOPED_TRACE(std::string(c.section) + "/" + c.key);
            std::wstring value;
            std::size_t n = profile.GetString(Wide(c.section), Wide(c.key), L"default", value, 128);
            std::wstring expected = c.expected ? Wide(c.expected) : L"default";
            EXPECT_EQ(value, expected);
            // The returned count is the length of the stored text without a terminator, also when
            // the default was used: 7 for "default".
            EXPECT_EQ(n, expected.size());
            // Find is the way to tell a key without a value from an absent one: for "empty" it
            // returns a non-null pointer, for "later" null.
            EXPECT_EQ(profile.Find(Wide(c.section), Wide(c.key)) != nullptr, c.expected != nullptr);
        }
    }
}

// The buffer size counts a terminator, so at most buffer - 1 characters come back: 127 fit into
// 128 whole, 128 are cut to 127, and 1500 in 1024 give 1023. Sizes 1 and 0 both give an empty
// result; for 0 the subtraction must not wrap round to a huge length.
TEST(ProfileFileRead, ValueIsCutToTheBuffer) {
    struct {
        std::size_t length, buffer, reported;
    } cases[] = {
        {126, 128, 126}, {127, 128, 127}, {128, 128, 127}, {1500, 1024, 1023},
        {0, 128, 0},     {5, 1, 0},       {5, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " in " + std::to_string(c.buffer));
        std::string value(c.length, 'x');
        ProfileFile profile;
        profile.LoadBytes("[STRING]\r\nSTR_LONG=" + value + "\r\n");
        std::wstring result;
        EXPECT_EQ(profile.GetString(L"STRING", L"STR_LONG", L"d", result, c.buffer), c.reported);
        EXPECT_EQ(result, std::wstring(c.reported, L'x'));
    }
    // The default is cut by the same rule as a value: with a buffer of 8, "keyword.ini error"
    // becomes the 7 characters "keyword".
    ProfileFile profile;
    profile.LoadBytes("");
    std::wstring result;
    EXPECT_EQ(profile.GetString(L"a", L"b", L"keyword.ini error", result, 8), 7u);
    EXPECT_EQ(result, L"keyword");
}

// Reading stops at the first character that is not a digit, so "12abc" gives 12. A key that is
// present but holds no number gives 0, not the default; only the absent key gives -3. A number too
// large for int ends at 2147483647 instead of wrapping.
TEST(ProfileFileRead, Integers) {
    ProfileFile profile;
    profile.LoadBytes("[N]\nplain=42\nsigned=-17\nplus=+8\ntrailing=12abc\nletters=abc\n"
                      "empty=\nblank= 7 \nquoted=\"9\"\nhuge=99999999999\n");
    struct {
        const wchar_t *key;
        int expected;
    } cases[] = {
        {L"plain", 42}, {L"signed", -17}, {L"plus", 8},   {L"trailing", 12},     {L"letters", 0},
        {L"empty", 0},  {L"blank", 7},    {L"quoted", 9}, {L"huge", 2147483647}, {L"missing", -3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(profile.GetInt(L"n", c.key, -3), c.expected);
    }
}

// A failed load still leaves an object that can be asked for values: every lookup then returns the
// caller's default. The by-path function behaves the same and reports 3, the length of "0.7".
TEST(ProfileFileRead, MissingFileGivesDefaults) {
    qorvtest::TempDir dir;
    ProfileFile profile;
    EXPECT_FALSE(profile.Load(Wide(dir.file("Plover.ini"))));
    EXPECT_FALSE(profile.FileFound());
    EXPECT_EQ(profile.GetString(L"TALK", L"speak_normally", L"1.0"), L"1.0");
    EXPECT_EQ(profile.GetInt(L"SOUND", L"SOUND_VOLUME", 50), 50);
    std::wstring value;
    EXPECT_EQ(qorv::platform::GetProfileString(Wide(dir.file("none.ini")), L"TALK", L"speak_slow",
                                               L"0.7", value, 128),
              3u);
    EXPECT_EQ(value, L"0.7");
    // A folder where the file is expected is no file either.
    ::mkdir(dir.file("folder.ini").c_str(), 0755);
    EXPECT_FALSE(profile.Load(Wide(dir.file("folder.ini"))));
}

// A settings file past the bound (1 MiB) is not read and not replaced by a write; one at the
// bound is read. The file ends with the value read, so that a cut reading would miss it.
TEST(ProfileFileRead, AFileLargerThanTheBoundIsNotReadNorReplaced) {
    qorvtest::TempDir dir;
    // Both lines together are 25 bytes, and they stand at the very end of each file built below.
    const std::string tail = "[SOUND]\r\nSOUND_VOLUME=7\r\n";
    const struct {
        const char *name;
        std::size_t size;
        bool read;
    } cases[] = {
        {"at.ini", 1048576, true},
        {"past.ini", 1048577, false},
        {"far.ini", 8u << 20, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One long comment line pads the file. Its length leaves room for its own CRLF and the
        // tail, so the total is exactly c.size: for at.ini 1048549 semicolons + 2 + 25 = 1048576.
        const std::string bytes = std::string(c.size - tail.size() - 2, ';') + "\r\n" + tail;
        const std::string path = dir.write(c.name, bytes);
        ProfileFile profile;
        EXPECT_EQ(profile.Load(Wide(path)), c.read);
        EXPECT_EQ(profile.TooLarge(), !c.read);
        // The default 50 differs from the stored 7, so the result shows whether the end of the
        // file was reached.
        EXPECT_EQ(profile.GetInt(L"SOUND", L"SOUND_VOLUME", 50), c.read ? 7 : 50);
        if (!c.read) {
            // A write on top of contents that were not loaded would lose the settings in the file,
            // so it has to fail and leave every byte as it was.
            EXPECT_FALSE(profile.WriteString(L"SOUND", L"SOUND_VOLUME", L"9"));
            EXPECT_EQ(qorvtest::TempDir::read(path), bytes);
        }
    }
}

// The path is given with backslashes and in other case than the folder and file on disk, and must
// still lead to Conf/Plover.ini on a file system that tells case apart. The integer read of "1.3"
// gives 1, as it stops at the point.
TEST(ProfileFileRead, FileFoundThroughThePathLayer) {
    qorvtest::TempDir dir;
    dir.write("Conf/Plover.ini", "[TALK]\r\nspeak_fast=1.3\r\n");
    ProfileFile profile;
    EXPECT_TRUE(profile.Load(Wide(dir.path() + "\\conf\\PLOVER.INI")));
    EXPECT_TRUE(profile.FileFound());
    EXPECT_EQ(profile.GetString(L"talk", L"SPEAK_FAST", L""), L"1.3");
    EXPECT_EQ(qorv::platform::GetProfileInt(Wide(dir.path() + "/Conf/Plover.ini"), L"TALK",
                                            L"speak_fast", 0),
              1);
}

// The twelve keys the player writes at shut-down, in its order.
const struct {
    const char *section;
    const char *key;
    const char *value;
} kPlayerKeys[] = {
    {"FILE", "FILE_OPEN_PATH", "/home/ユーザー/Documents/VynPlayer"},
    {"SKIN", "SKIN_PATH", "Skin\\Default(500x375)"},
    {"STRING", "STRING_PATH", "menu.ini"},
    {"FONT", "FONT_NAME", "ＭＳ ゴシック"},
    {"FONT", "FONT_SIZE", "8"},
    {"EDITOR", "EDIT_RETURN", "0"},
    {"EDITOR", "EDIT_SHOW", "1"},
    {"CONVERT", "QORV_CONVERT", "1"},
    {"CONVERT", "FIL_RIMIT", "100"},
    {"SOUND", "SOUND_VOLUME", "50"},
    {"SOUND", "SOUND_MUTE", "0"},
    {"BOM", "OUTPUT", "0"},
};

// The result of writing kPlayerKeys in order into a file that holds just the first line: each new
// section goes to the end and each further key below the last one of its section. A change to a
// row there needs the same change here.
const char *kPlayerFileAfter = "#VynPlayer.ini\r\n"
                               "[FILE]\r\n"
                               "FILE_OPEN_PATH=/home/ユーザー/Documents/VynPlayer\r\n"
                               "[SKIN]\r\n"
                               "SKIN_PATH=Skin\\Default(500x375)\r\n"
                               "[STRING]\r\n"
                               "STRING_PATH=menu.ini\r\n"
                               "[FONT]\r\n"
                               "FONT_NAME=ＭＳ ゴシック\r\n"
                               "FONT_SIZE=8\r\n"
                               "[EDITOR]\r\n"
                               "EDIT_RETURN=0\r\n"
                               "EDIT_SHOW=1\r\n"
                               "[CONVERT]\r\n"
                               "QORV_CONVERT=1\r\n"
                               "FIL_RIMIT=100\r\n"
                               "[SOUND]\r\n"
                               "SOUND_VOLUME=50\r\n"
                               "SOUND_MUTE=0\r\n"
                               "[BOM]\r\n"
                               "OUTPUT=0\r\n";

// Every key is written by its own call with the path, so from the second on each call starts from
// the file the one before it left. The mark must therefore survive twelve rounds of reading and
// saving without being lost or doubled.
TEST(ProfileFileWrite, PlayerSettingsIntoTheUtf16File) {
    qorvtest::TempDir dir;
    std::string created = std::string(kUtf16Bom) + Iconv("UTF-8", "UTF-16LE", "#VynPlayer.ini\r\n");
    const std::string path = dir.write("VynPlayer.ini", created);
    for (const auto &k : kPlayerKeys)
        ASSERT_TRUE(qorv::platform::WriteProfileString(Wide(path), Wide(k.section), Wide(k.key),
                                                       Wide(k.value)));

    // Prints the first two bytes as plain hex, which shows the mark on disk without using the
    // class under test.
    qorvtest::ProcessResult head = qorvtest::RunProcess("xxd", {"-p", "-l", "2", path});
    EXPECT_EQ(head.out, "fffe\n");
    // With the byte order named, iconv treats the mark as an ordinary character and converts it
    // too. That is why the expected text starts with the UTF-8 form EF BB BF.
    qorvtest::ProcessResult text =
        qorvtest::RunProcess("iconv", {"-f", "UTF-16LE", "-t", "UTF-8", path});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, std::string("\xEF\xBB\xBF") + kPlayerFileAfter);

    // Read back through a fresh load.
    ProfileFile profile;
    ASSERT_TRUE(profile.Load(Wide(path)));
    EXPECT_EQ(profile.Encoding(), ProfileFile::E_PROFILE_UTF16LE);
    for (const auto &k : kPlayerKeys)
        EXPECT_EQ(profile.GetString(Wide(k.section), Wide(k.key), L"?"), Wide(k.value));

    // A second write of one key changes only that line.
    ASSERT_TRUE(qorv::platform::WriteProfileString(Wide(path), L"sound", L"sound_volume", L"75"));
    text = qorvtest::RunProcess("iconv", {"-f", "UTF-16LE", "-t", "UTF-8", path});
    std::string expected = std::string("\xEF\xBB\xBF") + kPlayerFileAfter;
    // 15 is the length of "SOUND_VOLUME=50". The key was passed in lower case, yet the file keeps
    // its own spelling; only the value changes.
    expected.replace(expected.find("SOUND_VOLUME=50"), 15, "SOUND_VOLUME=75");
    EXPECT_EQ(text.out, expected);
}

// A plain file stands where the path needs a folder, so neither the load nor the write can
// succeed, and that file must not be touched.
TEST(ProfileFileWrite, FolderThatIsAFileFailsAndChangesNothing) {
    qorvtest::TempDir dir;
    dir.write("VynPlayer", "a file, not a folder");
    ProfileFile profile;
    EXPECT_FALSE(profile.Load(Wide(dir.file("VynPlayer/VynPlayer.ini"))));
    EXPECT_FALSE(profile.WriteString(L"SOUND", L"SOUND_VOLUME", L"50"));
    EXPECT_EQ(qorvtest::TempDir::read(dir.file("VynPlayer")), "a file, not a folder");
    // The refused value must not stay in memory either; otherwise the object would report a
    // setting that was never saved.
    EXPECT_FALSE(profile.Find(L"SOUND", L"SOUND_VOLUME"));

    // A folder standing where the file is expected: the write fails, the folder stays.
    ::mkdir(dir.file("taken.ini").c_str(), 0755);
    EXPECT_FALSE(qorv::platform::WriteProfileString(Wide(dir.file("taken.ini")), L"A", L"b", L"c"));
    struct stat st;
    ASSERT_EQ(::stat(dir.file("taken.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Both texts go through the same make function, so the comparison covers the mark, line ends and
// blanks as bytes.
struct WriteCase {
    const char *name;
    const char *before; // UTF-8 text, stored as `encoding`
    const char *section;
    const char *key;
    const char *value;
    const char *after; // UTF-8 text of the result
};

// In a replaced line everything up to the equals sign stays, and the rest, trailing blanks
// included, gives way to the value: "  key = old  " becomes "  key =new". A new key goes directly
// below the last key of the first section of that name, ahead of comments and blank lines that
// follow, or below the header if there is no key. Added lines take the line end the file uses, and
// an unfinished last line is ended first.
const WriteCase kWriteCases[] = {
    {"value replaced in place", "; settings\r\n[A]\r\n  key = old  \r\nother=1\r\n", "a", "KEY",
     "new", "; settings\r\n[A]\r\n  key =new\r\nother=1\r\n"},
    {"first key of a name replaced", "[A]\nk=1\nk=2\n", "A", "k", "3", "[A]\nk=3\nk=2\n"},
    {"first section of a name used", "[A]\nx=1\n[B]\n[A]\ny=2\n", "A", "y", "3",
     "[A]\nx=1\ny=3\n[B]\n[A]\ny=2\n"},
    {"new key after the last key of its section", "[A]\nx=1\n; ソ\n\n[B]\nz=2\n", "A", "y", "v",
     "[A]\nx=1\ny=v\n; ソ\n\n[B]\nz=2\n"},
    {"new key in a section without keys", "[A]\n; only a comment\n[B]\n", "A", "y", "v",
     "[A]\ny=v\n; only a comment\n[B]\n"},
    {"new section at the end", "#VynPlayer.ini\r\n[A]\r\nx=1\r\n", "B", "y", "v",
     "#VynPlayer.ini\r\n[A]\r\nx=1\r\n[B]\r\ny=v\r\n"},
    {"last line without line end", "[A]\nx=1", "B", "y", "v", "[A]\nx=1\n[B]\ny=v\n"},
    {"commented key is not replaced", "[A]\n;y=old\n", "A", "y", "new", "[A]\ny=new\n;y=old\n"},
    {"Japanese value", "; フォント\r\n[FONT]\r\nFONT_NAME=Arial\r\n", "FONT", "FONT_NAME",
     "ＭＳ 明朝", "; フォント\r\n[FONT]\r\nFONT_NAME=ＭＳ 明朝\r\n"},
    {"Japanese section and key", "[表]\n鍵=1\n", "表", "鍵", "2", "[表]\n鍵=2\n"},
};

// Each case gets a folder of its own, so no file is left from the case before. Comparing raw bytes
// also proves that the write kept the encoding it found.
TEST(ProfileFileWrite, TableOverEncodings) {
    for (const Encoded &encoding : kEncodings) {
        for (const WriteCase &c : kWriteCases) {
            SCOPED_TRACE(std::string(encoding.name) + ": " + c.name);
            qorvtest::TempDir dir;
            const std::string path = dir.write("test.ini", encoding.make(c.before));
            ASSERT_TRUE(qorv::platform::WriteProfileString(Wide(path), Wide(c.section), Wide(c.key),
                                                           Wide(c.value)));
            EXPECT_EQ(qorvtest::TempDir::read(path), encoding.make(c.after));
        }
    }
}

// The failed load still sets the path, and the first write then creates the file there. With no
// text to take a style from, it gets CRLF line ends and UTF-8 without a mark.
TEST(ProfileFileWrite, MissingFileIsCreatedInUtf8) {
    qorvtest::TempDir dir;
    const std::string path = dir.file("new.ini");
    ProfileFile profile;
    EXPECT_FALSE(profile.Load(Wide(path)));
    ASSERT_TRUE(profile.WriteString(L"TALK", L"speak_fast", L"1.3"));
    ASSERT_TRUE(profile.WriteString(L"TALK", L"note", L"日本語"));
    EXPECT_TRUE(profile.FileFound());
    EXPECT_EQ(qorvtest::TempDir::read(path), "[TALK]\r\nspeak_fast=1.3\r\nnote=日本語\r\n");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and put back at once. It belongs to
    // the whole process, so no other thread should create files in between.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // The new file must have the rights of an ordinarily created one, for example 0644 under a
    // mask of 022.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    // No temporary file is left beside it.
    qorvtest::ProcessResult ls = qorvtest::RunProcess("ls", {"-A", dir.path()});
    // The -A option lists names starting with a dot as well, so a hidden leftover would show here.
    EXPECT_EQ(ls.out, "new.ini\n");
}

// The encoding is kept for as long as it can hold the text. Once a character does not fit, all
// lines are converted, including the comment in front, because one file cannot mix two encodings.
// No mark is added, and a later load must recognise the result as UTF-8.
TEST(ProfileFileWrite, Cp932FileTakingCharacterOutsideItBecomesUtf8) {
    qorvtest::TempDir dir;
    const std::string before = "; 設定\r\n[A]\r\nname=表\r\n";
    const std::string path = dir.write("sjis.ini", Iconv("UTF-8", "CP932", before));
    // Within Shift-JIS: the file stays Shift-JIS.
    ASSERT_TRUE(qorv::platform::WriteProfileString(Wide(path), L"A", L"name", Wide("ソファ")));
    EXPECT_EQ(qorvtest::TempDir::read(path),
              Iconv("UTF-8", "CP932", "; 設定\r\n[A]\r\nname=ソファ\r\n"));
    // Hangul is outside it: the whole file becomes UTF-8, never "?".
    ASSERT_TRUE(qorv::platform::WriteProfileString(Wide(path), L"A", L"name", Wide("한국어")));
    EXPECT_EQ(qorvtest::TempDir::read(path), "; 設定\r\n[A]\r\nname=한국어\r\n");
    ProfileFile profile;
    ASSERT_TRUE(profile.Load(Wide(path)));
    EXPECT_EQ(profile.Encoding(), ProfileFile::E_PROFILE_UTF8);
}

// The face character takes two 16-bit units in the file but one wchar_t in memory where that type
// has 32 bits, as on Linux. The count of 2 is therefore the face and the x. The starting file
// holds nothing but its mark, which is enough to settle the encoding.
TEST(ProfileFileWrite, Utf16KeepsCharactersOutsideTheBasicPlane) {
    qorvtest::TempDir dir;
    const std::string path = dir.write("wide.ini", std::string(kUtf16Bom));
    ASSERT_TRUE(qorv::platform::WriteProfileString(Wide(path), L"A", L"face", Wide("😀x")));
    EXPECT_EQ(qorvtest::TempDir::read(path),
              std::string(kUtf16Bom) + Iconv("UTF-8", "UTF-16LE", "[A]\r\nface=😀x\r\n"));
    std::wstring value;
    EXPECT_EQ(qorv::platform::GetProfileString(Wide(path), L"a", L"FACE", L"", value, 128), 2u);
    EXPECT_EQ(value, Wide("😀x"));
}

// Each text would read back as something else. A line break in a value or section would start a
// new line, "k=x" would be read as key k, "A]" would end the header early and "[k" would look like
// a header. A key of blanks is empty once trimmed, so it is refused like an empty name.
TEST(ProfileFileWrite, TextsThatCannotBeStoredAreRefused) {
    qorvtest::TempDir dir;
    const std::string path = dir.write("x.ini", "[A]\nk=1\n");
    const struct {
        const wchar_t *section, *key, *value;
    } cases[] = {
        {L"A", L"k", L"two\nlines"}, {L"A", L"k", L"cr\r"}, {L"A", L"k=x", L"v"},
        {L"A]", L"k", L"v"},         {L"", L"k", L"v"},     {L"A", L" ", L"v"},
        {L"A", L"[k", L"v"},         {L"A\n", L"k", L"v"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(qorv::platform::WriteProfileString(Wide(path), c.section, c.key, c.value));
        // Checked after every attempt, so a change is reported at the case that made it.
        EXPECT_EQ(qorvtest::TempDir::read(path), "[A]\nk=1\n");
    }
}

// An independent reader has to accept the file. ConfigParser raises an error on a repeated section
// by default, so the third write must go into the existing [TALK] and not add another. Reading as
// plain utf-8 would also fail on a byte order mark.
TEST(ProfileFileWrite, PythonReadsTheWrittenFile) {
    qorvtest::TempDir dir;
    const std::string path = dir.file("py.ini");
    ProfileFile profile;
    // The result is ignored because the file does not exist yet; the call is there to give the
    // object its path.
    profile.Load(Wide(path));
    ASSERT_TRUE(profile.WriteString(L"TALK", L"speak_fast", L"1.3"));
    ASSERT_TRUE(profile.WriteString(L"KEYWORD_STRING", L"title", Wide("タイトル")));
    ASSERT_TRUE(profile.WriteString(L"TALK", L"speak_slow", L"0.7"));
    // optionxform=str stops Python from turning keys into lower case, and writing encoded bytes to
    // the buffer makes the output independent of the locale.
    qorvtest::ProcessResult r = qorvtest::RunProcess(
        qorvtest::Python(), {"-c",
                             "import configparser,sys\n"
                             "c=configparser.ConfigParser(); c.optionxform=str\n"
                             "c.read(sys.argv[1], encoding='utf-8')\n"
                             "sys.stdout.buffer.write(('%s|%s|%s|%s' % (c['TALK']['speak_fast'],"
                             " c['TALK']['speak_slow'], c['KEYWORD_STRING']['title'],"
                             " ','.join(c.sections()))).encode('utf-8'))",
                             path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1.3|0.7|タイトル|TALK,KEYWORD_STRING");
}

// The object still holds the older contents when it writes. WriteString has to read the file again
// and apply its one key to that, or the lines added in the meantime would be lost. Afterwards the
// object knows them too, as the lookup of "other" shows.
TEST(ProfileFileWrite, StartsFromTheFileAsItIsNow) {
    qorvtest::TempDir dir;
    const std::string path = dir.write("now.ini", "[A]\nk=1\n");
    ProfileFile profile;
    ASSERT_TRUE(profile.Load(Wide(path)));
    dir.write("now.ini", "; changed by someone else\n[A]\nk=1\nother=2\n");
    ASSERT_TRUE(profile.WriteString(L"A", L"k", L"3"));
    EXPECT_EQ(qorvtest::TempDir::read(path), "; changed by someone else\n[A]\nk=3\nother=2\n");
    EXPECT_EQ(profile.GetString(L"A", L"other", L""), L"2");
}

// With contents from LoadBytes there is no path to save to, so the write succeeds in memory alone
// and Bytes returns the text a file would hold. The new section takes over the CRLF of the loaded
// text.
TEST(ProfileFileWrite, WithoutAFileOnlyTheContentsChange) {
    ProfileFile profile;
    profile.LoadBytes("[A]\r\nk=1\r\n");
    ASSERT_TRUE(profile.WriteString(L"B", L"x", L"y"));
    EXPECT_EQ(profile.Bytes(), "[A]\r\nk=1\r\n[B]\r\nx=y\r\n");
    EXPECT_EQ(profile.GetString(L"b", L"X", L""), L"y");
}

// Writing through a symbolic link must change its target and leave the link in place; a new file
// renamed onto the link's own path would replace it. Mode 0640 differs from the 0644 a new file
// gets under the common mask of 022, so a lost mode would be noticed.
TEST(ProfileFileWrite, ModeKeptAndLinkFollowed) {
    qorvtest::TempDir dir;
    const std::string real = dir.write("real.ini", "[A]\nk=1\n");
    ::chmod(real.c_str(), 0640);
    ASSERT_EQ(::symlink(real.c_str(), dir.file("link.ini").c_str()), 0);
    ASSERT_TRUE(qorv::platform::WriteProfileString(Wide(dir.file("link.ini")), L"A", L"k", L"2"));
    EXPECT_EQ(qorvtest::TempDir::read(real), "[A]\nk=2\n");
    struct stat st;
    // lstat looks at the link itself, while the stat below looks at the file it leads to.
    ASSERT_EQ(::lstat(dir.file("link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

} // namespace
