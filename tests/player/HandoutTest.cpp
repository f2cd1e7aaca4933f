// What the player hands to its hosts besides playback: the two archive-reader slots, the script
// inside a ".bom" archive, the content collector, log paths, Shift-JIS copies checked by iconv,
// script encodings and the window handle. NULL driver, no display; archives are written by
// python3's zipfile module and zip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BinDir.h"
#include "CollectContents.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "UnZip.h"
#include "foundation/ConfigData.h"
#include "foundation/FileSearch.h"
#include "foundation/QorvBase.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"

namespace {

namespace fs = std::filesystem;
using qorv::QorvPlayer;
using qorv::QorvPlayerTestAccess;

// The tests call this inline, as in Wide(zipA).c_str(). The temporary lives until the end of that
// full expression, so the pointer is good for that one call and must not be stored.
std::wstring Wide(const std::string &utf8) {
    std::wstring wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

std::string Utf8(const std::wstring &wide) {
    std::string utf8;
    qorv::ConvertWideToMultiByte(wide, utf8, qorv::CODE_KIND_UTF8);
    return utf8;
}

// Building a std::wstring from a null pointer is undefined, so a failed lookup becomes the text
// "<null>" and shows up as a failed comparison. An empty string stays "", which lets the log tests
// tell "empty" from "no string at all".
std::string Utf8OrEmpty(const wchar_t *wide) {
    return wide != nullptr ? Utf8(wide) : std::string("<null>");
}

//! Runs a tool in `folder`; fails the test when it does not succeed.
void RunTool(const std::string &folder, const std::string &program,
             const std::vector<std::string> &args) {
    qorvtest::ProcessOptions options;
    options.folder = folder;
    const qorvtest::ProcessResult result = qorvtest::RunProcess(program, args, options);
    // ASSERT_EQ returns from this helper only. The failure is recorded, but the calling test runs
    // on, so later failures in the same test may just follow from this one.
    ASSERT_EQ(result.exitCode, 0) << program << ": " << result.err;
}

// Fixture for a player without a display, run in a fixture folder. A test first puts its settings
// in place, then calls MakePlayer. What needs the player to be gone resets access_ and then
// player_ by hand; TearDown's resets then do nothing.
class Handout : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            // The text is copied because the pointer from getenv need not survive the unsetenv
            // below. hadDisplay_ keeps "unset" apart from "set to an empty string", so TearDown
            // brings back exactly what was there.
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        // When this fails, gtest skips the test body but still runs TearDown, so DISPLAY is
        // restored in that case too.
        ASSERT_TRUE(folder_.Enter("english"));
    }
    void TearDown() override {
        // The access object was built on a reference to the player, so it goes first. The tests
        // that end a player early keep the same order.
        access_.reset();
        player_.reset();
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }
    // Settings must be written before this call. To make a second player, reset both pointers
    // first: player_.reset(...) alone would build the new player while the old one is still alive,
    // and access_ would refer to a deleted player until the next line.
    void MakePlayer() {
        player_.reset(qorv::createQorvplayer(160, 120, false));
        access_.reset(new QorvPlayerTestAccess(*player_));
        ASSERT_TRUE(access_->CanVideoEngineBeUsed());
    }
    //! Settings that keep the log, at level 3, in `folder`.
    void UseLogFolder(const std::string &folder) {
        // The folder goes into the XML as it is, so it must hold no character that XML would need
        // escaped, such as & or <.
        folder_.dir().write("VynConfig.xml",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>\n"
                            "  <Item name=\"DriverType\" type=\"int\">0</Item>\n"
                            "  <Item name=\"VSync\" type=\"bool\">false</Item>\n"
                            "  <Group name=\"Log\">\n"
                            "    <Item name=\"LogLevel\" type=\"int\">3</Item>\n"
                            "    <Item name=\"LogOutputPath\" type=\"path\">" +
                                folder + "</Item>\n  </Group>\n</VynCoreConfig>\n");
    }
    //! An archive written by python3's zipfile module from files made in a folder of its own.
    std::string PythonZip(const std::string &archive,
                          const std::vector<std::pair<std::string, std::string>> &members) {
        // One source folder per archive keeps equal member names apart: "show.bom" and "x.zip"
        // both hold a b.qorv, with different text.
        const std::string source = work_.file(archive + ".d");
        std::vector<std::string> args = {"-m", "zipfile", "-c", work_.file(archive)};
        for (const auto &member : members) {
            work_.write(archive + ".d/" + member.first, member.second);
            // Members are passed in list order, and the module stores them in that order, which
            // the test of the extension ranking relies on. The names are relative to the source
            // folder where the tool runs, so "deep/s.QORV3" keeps its folder inside the archive.
            args.push_back(member.first);
        }
        RunTool(source, qorvtest::Python(), args);
        return work_.file(archive);
    }

    // Members are destroyed in reverse order, so both folders outlive the player and its access
    // object even without TearDown.
    playertest::FixtureFolder folder_;
    qorvtest::TempDir work_;
    std::unique_ptr<QorvPlayer> player_;
    std::unique_ptr<QorvPlayerTestAccess> access_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

// Requests alternate between the slots: a takes the first, b the second, and c the first again,
// which ends a. The checks follow the unpacked files on disk as well as the pointers.
TEST_F(Handout, ReadersLiveInTwoSlots) {
    MakePlayer();
    const std::string zipA = PythonZip("a.zip", {{"a.txt", "from A"}});
    const std::string zipB = PythonZip("b.zip", {{"b.txt", "from B"}});
    const std::string zipC = PythonZip("c.zip", {{"c.txt", "from C"}});
    qorv::ConfigData *config = qorv::ConfigData::GetInstance();
    ASSERT_NE(config, nullptr);
    // The count belongs to the shared ConfigData instance, so the test measures from where it
    // stands instead of assuming zero. With a count of 4, the three readers get 5, 6 and 7.
    const int count = config->GetExtractCount();

    qorv::UnZip *a = player_->getUnZipFunction();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(config->GetExtractCount(), count + 1);
    ASSERT_TRUE(a->ExtractZipFile(Wide(zipA).c_str(), false, 0));
    // The path is copied into a std::string, so it can still be checked on disk after the reader
    // that returned it is gone.
    const std::string pathA = Utf8OrEmpty(a->FindFileFromExtracted(L"a.txt"));
    // Each reader unpacks into a folder named by its own count.
    EXPECT_NE(pathA.find("VYN_PLAY(" + std::to_string(count + 1) + ")/"), std::string::npos)
        << pathA;
    EXPECT_EQ(qorvtest::TempDir::read(pathA), "from A");

    qorv::UnZip *b = player_->getUnZipFunction();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b, a);
    ASSERT_TRUE(b->ExtractZipFile(Wide(zipB).c_str(), false, 0));
    const std::string pathB = Utf8OrEmpty(b->FindFileFromExtracted(L"b.txt"));
    EXPECT_NE(pathB.find("VYN_PLAY(" + std::to_string(count + 2) + ")/"), std::string::npos)
        << pathB;
    // B leaves A alone.
    EXPECT_TRUE(fs::exists(pathA));
    // Asking again gives the same path, so B's unpacking has not moved or replaced what A knows.
    EXPECT_EQ(Utf8OrEmpty(a->FindFileFromExtracted(L"a.txt")), pathA);

    // From here on `a` points to a deleted reader and must not be used; only the saved pathA is.
    qorv::UnZip *c = player_->getUnZipFunction();
    ASSERT_NE(c, nullptr);
    // The count goes on rising although only two readers are alive. Folder names built from it are
    // therefore not reused when a slot is.
    EXPECT_EQ(config->GetExtractCount(), count + 3);
    // A is gone with its files and its folder; B still finds its member.
    EXPECT_FALSE(fs::exists(pathA));
    // a.txt lies at the top of its archive, so its parent is the reader's own numbered folder.
    EXPECT_FALSE(fs::exists(fs::path(pathA).parent_path()));
    EXPECT_EQ(Utf8OrEmpty(b->FindFileFromExtracted(L"b.txt")), pathB);
    EXPECT_EQ(qorvtest::TempDir::read(pathB), "from B");
    ASSERT_TRUE(c->ExtractZipFile(Wide(zipC).c_str(), false, 0));
    EXPECT_EQ(qorvtest::TempDir::read(Utf8OrEmpty(c->FindFileFromExtracted(L"c.txt"))), "from C");
    EXPECT_EQ(access_->ArchiveReader1(), c);
    EXPECT_EQ(access_->ArchiveReader2(), b);

    // The player's end removes what the two readers left.
    const std::string pathC = Utf8OrEmpty(c->FindFileFromExtracted(L"c.txt"));
    // pathC had to be copied before this, since c ends with the player.
    access_.reset();
    player_.reset();
    EXPECT_FALSE(fs::exists(pathB));
    EXPECT_FALSE(fs::exists(pathC));
}

// Follows the toggle through a series of calls: the first archive fills slot 1 and leaves it at 1,
// the second fills slot 2 and leaves it at 0. The order of the calls matters, as each check builds
// on the slots filled before.
TEST_F(Handout, ScriptInsideABomArchive) {
    MakePlayer();
    // Member order puts the .fis first; the extension order still picks the .qorv.
    const std::string bom =
        PythonZip("show.bom", {{"a.fis", "fis()\n"}, {"b.qorv", "qorv()\n"}, {"c.txt", "t\n"}});
    const std::string path = Utf8OrEmpty(access_->ScriptFileInBomFile(Wide(bom).c_str()));
    EXPECT_EQ(fs::path(path).filename(), "b.qorv");
    EXPECT_EQ(qorvtest::TempDir::read(path), "qorv()\n");
    // Kept to show further down that neither the second archive nor the .zip has replaced this
    // reader.
    qorv::UnZip *reader = access_->ArchiveReader1();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(access_->ArchiveToggle(), 1);

    // ".qorv3" ranks first, also inside a folder; the extension's case does not matter.
    const std::string upper = PythonZip(
        "SHOW2.BOM", {{"x.txt", "x\n"}, {"deep/s.QORV3", "three\n"}, {"z.qorv", "qorv\n"}});
    // The winner is neither the first member nor at the top level, so its rank alone decides. The
    // archive's own extension is in capitals here as well.
    const std::string three = Utf8OrEmpty(access_->ScriptFileInBomFile(Wide(upper).c_str()));
    EXPECT_EQ(fs::path(three).filename(), "s.QORV3");
    EXPECT_EQ(qorvtest::TempDir::read(three), "three\n");
    EXPECT_EQ(access_->ArchiveToggle(), 0);

    // Another archive kind takes no slot: the reader from before keeps its files.
    const std::string zip = PythonZip("x.zip", {{"b.qorv", "zip()\n"}});
    // The .zip does hold a b.qorv, so the null comes from the archive's extension and not from a
    // lack of scripts.
    EXPECT_EQ(access_->ScriptFileInBomFile(Wide(zip).c_str()), nullptr);
    EXPECT_EQ(access_->ArchiveToggle(), 0);
    EXPECT_EQ(access_->ArchiveReader1(), reader);
    EXPECT_EQ(Utf8OrEmpty(reader->FindFileFromExtractedByExtension(L".qorv")), path);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(access_->ScriptFileInBomFile(nullptr), nullptr);

    // No script inside, or no archive at all: null.
    const std::string noScript = PythonZip("none.bom", {{"readme.md", "r\n"}});
    // These cases stand last because a .bom may claim a slot even when it yields no script. With
    // the toggle at 0 the next slot is the first, so `reader` should not be used after this.
    EXPECT_EQ(access_->ScriptFileInBomFile(Wide(noScript).c_str()), nullptr);
    const std::string notArchive = work_.write("plain.bom", "not an archive\n");
    EXPECT_EQ(access_->ScriptFileInBomFile(Wide(notArchive).c_str()), nullptr);
}

TEST_F(Handout, ZipToolArchivesUnpackToo) {
    MakePlayer();
    work_.write("z/one.fis", "fis()\n");
    // zip adds ".zip" only to names without an extension, so "z.bom" is written under that very
    // name. Running inside "z" stores the member as plain "one.fis".
    RunTool(work_.file("z"), "zip", {"-q", work_.file("z.bom"), "one.fis"});
    const std::string path =
        Utf8OrEmpty(access_->ScriptFileInBomFile(Wide(work_.file("z.bom")).c_str()));
    EXPECT_EQ(fs::path(path).filename(), "one.fis");
    EXPECT_EQ(qorvtest::TempDir::read(path), "fis()\n");
}

TEST_F(Handout, CollectorReplacedAtEachRequest) {
    MakePlayer();
    // Only checked for null, and not to be used after the second request. The two pointers are not
    // compared, because an allocator may hand out a freed address again.
    qorv::CollectContents *first = player_->getCollectContentsFunction();
    ASSERT_NE(first, nullptr);
    qorv::CollectContents *second = player_->getCollectContentsFunction();
    ASSERT_NE(second, nullptr);
    // The collector works: it packs a script, and the archive lists it.
    std::wstring script = L"//! QORV Version 3.0\nwait(time=1)\n";
    const std::string archive = work_.file("packed.bom");
    // The array is passed without a length, so the null pointer marks its end; here it is the only
    // element and the list is empty.
    const wchar_t *noSearch[] = {nullptr};
    EXPECT_TRUE(second->CompressContents(Wide(work_.file("show.qorv")).c_str(), script.data(),
                                         noSearch, Wide(archive).c_str(), false));
    // -Z1 prints bare member names, one a line. The exact comparison therefore also shows that
    // nothing else was packed, and that "show.qorv" went in as "show/show.qorv3".
    const qorvtest::ProcessResult listing = qorvtest::RunProcess("unzip", {"-Z1", archive});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_EQ(listing.out, "show/show.qorv3\n");
}

TEST_F(Handout, LogPaths) {
    qorvtest::TempDir logs;
    folder_.dir().write("VynConfig.xml",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>\n"
                        "  <Item name=\"DriverType\" type=\"int\">0</Item>\n"
                        "  <Item name=\"Language\" type=\"char\">English</Item>\n"
                        "  <Item name=\"VSync\" type=\"bool\">false</Item>\n"
                        "  <Group name=\"Log\">\n"
                        "    <Item name=\"LogLevel\" type=\"int\">4</Item>\n"
                        "    <Item name=\"LogOutputPath\" type=\"path\">" +
                            logs.path() +
                            "</Item>\n"
                            "  </Group>\n</VynCoreConfig>\n");
    MakePlayer();
    // The setting has no slash at its end, yet the getter returns one. The file path below still
    // has a single slash before the name.
    EXPECT_EQ(Utf8OrEmpty(player_->getLogOutputPath()), logs.path() + "/");
    const std::string logFile = Utf8OrEmpty(player_->getLogFilePath());
    EXPECT_EQ(logFile, logs.path() + "/VynPlayer.log");
    const std::vector<std::string> lines = playertest::ReadLines(logFile);
    // Exactly one, so a message written twice fails as well as a missing one.
    EXPECT_EQ(playertest::CountContaining(lines, "Creating Vyn core engine."), 1);
    EXPECT_EQ(Utf8OrEmpty(player_->getLogProblem()), "");
}

// What ログ表示 shows instead of the log: why it cannot be written, with its path.
TEST_F(Handout, LogProblemNamesThePathAndTheReason) {
    qorvtest::TempDir logs;
    const std::string victim = logs.write("victim", "one line of data\n");
    // The link must be in place before MakePlayer, so that the player finds it when it comes to
    // its log file.
    ASSERT_EQ(symlink(victim.c_str(), logs.file("VynPlayer.log").c_str()), 0);
    UseLogFolder(logs.path());
    MakePlayer();
    EXPECT_EQ(Utf8OrEmpty(player_->getLogProblem()),
              logs.path() + "/VynPlayer.log: it is a symbolic link");
    // The target is neither cut short nor added to.
    EXPECT_EQ(qorvtest::TempDir::read(victim), "one line of data\n");
}

TEST_F(Handout, LogPathsWithoutAFolder) {
    MakePlayer();
    EXPECT_EQ(Utf8OrEmpty(player_->getLogOutputPath()), "");
    // Without a folder the log lies in the current one.
    const std::string logFile = Utf8OrEmpty(player_->getLogFilePath());
    EXPECT_EQ(logFile, "VynPlayer.log");
    EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), "Creating Vyn core engine."), 1);
}

// The log's folder is process-wide: a player whose settings name none logs in the current folder,
// though an earlier player of the same host process named one.
TEST_F(Handout, ALaterPlayerWithoutALogFolderLogsInTheCurrentFolder) {
    qorvtest::TempDir logs;
    UseLogFolder(logs.path());
    MakePlayer();
    EXPECT_EQ(Utf8OrEmpty(player_->getLogFilePath()), logs.path() + "/VynPlayer.log");
    // The first player has to be gone before the second is made, so that only a leftover of
    // process-wide state could carry the old folder over.
    access_.reset();
    player_.reset();

    folder_.Use("english");
    MakePlayer();
    EXPECT_EQ(Utf8OrEmpty(player_->getLogFilePath()), "VynPlayer.log");
    EXPECT_EQ(Utf8OrEmpty(player_->getLogProblem()), "");
    EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), "Creating Vyn core engine."), 1);
}

// ---- Shift-JIS copies ----

struct SjisRow {
    // Also the suffix of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char *label;
    const wchar_t *text;
    std::string bytes;     // code page 932, written from the code page's table
    // Differs from text only where two characters share one code: U+301C becomes 81 60, which
    // reads back as U+FF5E.
    const wchar_t *backTo; // what iconv reads back from those bytes
};

// gtest finds this by the type's namespace, so it must stay in the same one as SjisRow. Without it
// a failing row would be printed as raw bytes.
void PrintTo(const SjisRow &row, std::ostream *out) {
    *out << row.label;
}

class SjisCopy : public ::testing::TestWithParam<SjisRow> {};

TEST_P(SjisCopy, IconvReadsTheTextBack) {
    const SjisRow &row = GetParam();
    // The caller owns the returned array and frees it with delete[]. The bytes are copied out
    // first, up to the terminating zero.
    char *copy = QorvPlayer::ConvertUnicodeToSjis(row.text);
    ASSERT_NE(copy, nullptr);
    const std::string bytes(copy);
    delete[] copy;
    EXPECT_EQ(bytes, row.bytes);

    qorvtest::ProcessOptions options;
    options.input = bytes;
    // CP932 and not plain Shift-JIS: rows such as CircledOne (87 40) and TallTaka (FB FC) use
    // codes that only the Windows code page has.
    const qorvtest::ProcessResult back =
        qorvtest::RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8"}, options);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(back.out, Utf8(row.backTo));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SjisCopy,
    ::testing::Values(SjisRow{"Ascii", L"play(x=1) #ok", "play(x=1) #ok", L"play(x=1) #ok"},
                      SjisRow{"Backslash", L"a\\b", "a\\b", L"a\\b"},
                      SjisRow{"Tilde", L"~", "~", L"~"},
                      SjisRow{"FullwidthTilde", L"\xFF5E", "\x81\x60", L"\xFF5E"},
                      // The wave dash has no code of its own: it shares the fullwidth tilde's.
                      SjisRow{"WaveDash", L"\x301C", "\x81\x60", L"\xFF5E"},
                      SjisRow{"FullwidthMinus", L"\xFF0D", "\x81\x7C", L"\xFF0D"},
                      SjisRow{"CircledOne", L"\x2460", "\x87\x40", L"\x2460"},
                      SjisRow{"TallTaka", L"\x9AD9", "\xFB\xFC", L"\x9AD9"},
                      SjisRow{"Japanese", L"\x65E5\x672C\x8A9E\x306E\x30C6\x30AD\x30B9\x30C8",
                              "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67",
                              L"\x65E5\x672C\x8A9E\x306E\x30C6\x30AD\x30B9\x30C8"},
                      SjisRow{"Empty", L"", "", L""}),
    [](const ::testing::TestParamInfo<SjisRow> &info) { return std::string(info.param.label); });

TEST(SjisCopyNull, SetsTheThreadsLastError) {
    // Cleared first, so that the 160 below can only come from the null call.
    qorv::SysSetLastError(0);
    EXPECT_EQ(QorvPlayer::ConvertUnicodeToSjis(nullptr), nullptr);
    EXPECT_EQ(qorv::SysGetLastError(), 160u);
    // Starts at 1, so a 0 afterwards proves that the other thread did read its own value. The join
    // comes before the check, as reading `seen` earlier would be a data race.
    qorv::uINT32 seen = 1;
    std::thread other([&] { seen = qorv::SysGetLastError(); });
    other.join();
    EXPECT_EQ(seen, 0u);
    // And a null in another thread leaves this thread's value alone.
    qorv::SysSetLastError(7);
    // 7 is neither the cleared value nor 160, so any change made by the other thread would show.
    std::thread setter([] { QorvPlayer::ConvertUnicodeToSjis(nullptr); });
    setter.join();
    EXPECT_EQ(qorv::SysGetLastError(), 7u);
}

// ---- encodings, window, argument kind ----

TEST_F(Handout, ScriptEncodings) {
    MakePlayer();
    EXPECT_EQ(player_->getScriptEncoding(), qorv::E_TYPE_ENCODE_SJIS); // none parsed yet
    // A std::wstring and not a literal, because data() then gives playScript a writable buffer.
    std::wstring utf8Script = L"//! QORV Version 3.0\n//! encoding = \"UTF-8\"\ncaptionout()\n";
    ASSERT_TRUE(player_->playScript(utf8Script.data(), nullptr, false));
    EXPECT_EQ(player_->getScriptEncoding(), qorv::E_TYPE_ENCODE_UTF8);

    struct Row {
        const char *text;
        qorv::E_TYPE_ENCODE encoding;
    };
    // The rows vary one thing at a time: case, spacing and a one-line header still give UTF-8,
    // while a version without an encoding, no header or an empty text falls back to Shift-JIS.
    const Row rows[] = {
        {"//! QORV Version 3.0\n//! encoding = \"UTF-8\"\nwait()\n", qorv::E_TYPE_ENCODE_UTF8},
        {"//! qorv version 2.1, encoding= \"utf-8\"\nwait()\n", qorv::E_TYPE_ENCODE_UTF8},
        {"//! QORV Version 3.0\nwait()\n", qorv::E_TYPE_ENCODE_SJIS},
        {"wait()\n", qorv::E_TYPE_ENCODE_SJIS},
        {"", qorv::E_TYPE_ENCODE_SJIS},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(player_->getScriptEncoding(row.text), row.encoding) << row.text;
    }
    // The cast picks the overload: a bare nullptr would fit both the const char * and the void *
    // version and not compile.
    EXPECT_EQ(player_->getScriptEncoding(static_cast<const char *>(nullptr)),
              qorv::E_TYPE_ENCODE_SJIS);
    // The playing parser's header stays the main script's.
    EXPECT_EQ(player_->getScriptEncoding(), qorv::E_TYPE_ENCODE_UTF8);
    // NONE is not passed on to the host; it reads as Shift-JIS, as before the first script.
    access_->SetMainEncoding(qorv::E_TYPE_ENCODE_NONE);
    EXPECT_EQ(player_->getScriptEncoding(), qorv::E_TYPE_ENCODE_SJIS);
}

TEST(HandoutStatic, ObjectEncodings) {
    qorv::QorvBase base;
    EXPECT_EQ(QorvPlayer::getScriptEncoding(static_cast<void *>(&base)), qorv::E_TYPE_ENCODE_SJIS);
    base.SetTypeEncode(qorv::E_TYPE_ENCODE_UTF8);
    EXPECT_EQ(QorvPlayer::getScriptEncoding(static_cast<void *>(&base)), qorv::E_TYPE_ENCODE_UTF8);
    base.SetTypeEncode(qorv::E_TYPE_ENCODE_SJIS);
    EXPECT_EQ(QorvPlayer::getScriptEncoding(static_cast<void *>(&base)), qorv::E_TYPE_ENCODE_SJIS);
    // A derived object, converted to its base first.
    qorv::FileSearch search;
    search.SetTypeEncode(qorv::E_TYPE_ENCODE_UTF8);
    // A void * carries no type, so the callee can only take it for a QorvBase. Casting &search
    // straight to void * would give the address of the whole object, which need not be that of its
    // base part.
    qorv::QorvBase *asBase = &search;
    EXPECT_EQ(QorvPlayer::getScriptEncoding(static_cast<void *>(asBase)), qorv::E_TYPE_ENCODE_UTF8);
    EXPECT_EQ(QorvPlayer::getScriptEncoding(static_cast<void *>(nullptr)),
              qorv::E_TYPE_ENCODE_SJIS);
    EXPECT_EQ(QorvPlayer::getTypeArgumentCode(), qorv::E_TYPE_ARGUMENT_CODE_WIDE);
    // Pins the number as well as the name: renumbering the enum would pass the line above but fail
    // here.
    EXPECT_EQ(static_cast<int>(QorvPlayer::getTypeArgumentCode()), 0);
}

TEST_F(Handout, NoWindowHandleWithItsOwnWindow) {
    MakePlayer();
    // The player was made from a size and a flag, with no window from a host, so the handle reads
    // 0.
    EXPECT_EQ(player_->getWindowHandle(), 0u);
}

} // namespace
