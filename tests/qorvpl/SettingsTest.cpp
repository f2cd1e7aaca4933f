/*
 * Tests the player's settings from first start to save and reload, with the sample script copy,
 * the settings dialog's results and the reset of the player state. Each test runs against a
 * temporary home and program folder that the fixture puts in place through environment variables,
 * so those variables must be set before Make() looks up the system's folders. Make() builds the
 * settings object, LoadSettings fills a PlayerState, and the test then checks that state, the
 * file's bytes on disk or the message boxes shown. ScriptedBoxes has to exist before the call that
 * may show a box. External tools (iconv, xxd) read the file, so its encoding is checked
 * independently of the program's own reader.
 */
#include "qorvpl/core/PlayerSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ConfiguredLanguage.h"
#include "QorvplTestHelpers.h"
#include "RunProcess.h"
#include "SmallFileSystem.h"
#include "TempDir.h"
#include "frontend/core/MessageTable.h"

using namespace qorvpl;
using qorvpltest::ScriptedBoxes;
using qorvpltest::Utf8;
using qorvpltest::Wide;
using qorvtest::RunProcess;
using qorvtest::TempDir;

namespace {

// The "KEY=value" lines of a settings file, decoded from UTF-16LE by iconv.
std::vector<std::string> KeyLines(const std::string &path) {
    const qorvtest::ProcessResult decoded =
        RunProcess("iconv", {"-f", "UTF-16LE", "-t", "UTF-8", path});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
    std::vector<std::string> lines;
    std::string line;
    // A line counts only once its '\n' arrives, so text after the last line break is dropped.
    // Section headers and comments without '=' are skipped, and '\r' is removed so that expected
    // values need no line ending.
    for (const char c : decoded.out) {
        if (c == '\n') {
            if (line.find('=') != std::string::npos)
                lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    return lines;
}

// The final 1 makes setenv replace a value that is already there. setenv copies the string, so
// passing a temporary is fine.
void SetEnv(const char *name, const std::string &value) {
    setenv(name, value.c_str(), 1);
}

// Points HOME and XDG_CONFIG_HOME into a temporary folder for each test and puts the old values
// back afterwards. The environment belongs to the whole process, so without the restore a later
// test would look in a deleted folder.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // The old values are saved in the same order in which TearDown lists the names; a change
        // to one list needs the same change in the other.
        for (const char *name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char *value = std::getenv(name);
            m_saved.push_back(value ? std::make_pair(true, std::string(value))
                                    : std::make_pair(false, std::string()));
        }
        SetEnv("HOME", m_dir.file("home"));
        SetEnv("XDG_CONFIG_HOME", m_dir.file("home/config"));
        // Both empty files are there for their folders: the configuration folder and the program
        // folder exist before Make() runs.
        m_dir.write("home/config/.keep", "");
        m_dir.write("program/qorvpl", "");
        CMessageTable::GetInstance().LoadFromIni(L"/nonexistent/menu.ini");
    }
    void TearDown() override {
        const char *names[] = {"HOME", "XDG_CONFIG_HOME"};
        for (int i = 0; i < 2; ++i) {
            // A variable that was not set is removed, not set to "", because getenv tells the two
            // apart.
            if (m_saved[i].first)
                SetEnv(names[i], m_saved[i].second);
            else
                unsetenv(names[i]);
        }
    }
    // The settings of this test's folders, as the program's start finds them.
    PlayerSettings Make() const {
        // The lookup happens on each call, so a test that changes XDG_CONFIG_HOME after SetUp
        // still gets its own folder, as long as it does so before Make(). The program folder is
        // then replaced, so that the samples and the ini come from the temporary tree and not from
        // beside the test binary.
        SettingsLocations locations = SettingsLocations::OfSystem();
        locations.programFolder = Wide(m_dir.file("program"));
        PlayerSettings settings(locations);
        // The result is dropped here; a test that cares about failure calls MakeSettingsFolder
        // again and checks that.
        settings.MakeSettingsFolder();
        return settings;
    }
    std::string SettingsFile() const { return m_dir.file("home/config/VynPlayer/VynPlayer.ini"); }
    // Where the user's scripts go when no user-dirs.dirs names another documents folder.
    std::string UserFolder() const { return m_dir.file("home/Documents/VynPlayer"); }

    TempDir m_dir;
    // One entry per variable: whether it was set, then its value.
    std::vector<std::pair<bool, std::string>> m_saved;
};

// Stands in for the engine and the editor: it keeps every call in order, so a test can see both
// the values passed and how often they were passed.
class RecordingReceiver : public SettingsReceiver {
public:
    void ApplyEditorFont(const std::wstring &face, int heightTwips, bool wrapLines) override {
        // Joined into one string for easy comparison, for example "IPAGothic/210/wrap". The height
        // stays in twips, as received.
        fonts.push_back(Utf8(face) + "/" + std::to_string(heightTwips) + "/" +
                        (wrapLines ? "wrap" : "nowrap"));
    }
    void setUseConverter(int use) override { converter.push_back(use); }
    std::vector<std::string> fonts;
    std::vector<int> converter;
};

} // namespace

TEST_F(Settings, FirstStartCreatesAUtf16FileAndSavingAddsTheTwelveKeysInOrder) {
    ScriptedBoxes boxes;
    const PlayerSettings settings = Make();
    PlayerState state;
    settings.LoadSettings(state);

    // The first two bytes, ff fe, are the byte order mark of UTF-16LE.
    const qorvtest::ProcessResult head = RunProcess("xxd", {"-p", "-l", "2", SettingsFile()});
    EXPECT_EQ(head.out, "fffe\n");
    const qorvtest::ProcessResult text =
        RunProcess("iconv", {"-f", "UTF-16LE", "-t", "UTF-8", SettingsFile()});
    // With UTF-16LE named outright, iconv keeps the mark as a character, so it comes out as EF BB
    // BF in UTF-8. Only the comment line follows: loading the defaults writes no keys.
    EXPECT_EQ(text.out, "\xEF\xBB\xBF#VynPlayer.ini\r\n");

    EXPECT_EQ(Utf8(state.GetFileOpenPath()), UserFolder());
    EXPECT_EQ(state.GetSkinPath(), L"Skin\\Default(500x375)");
    EXPECT_EQ(state.GetStringPath(), L"menu.ini");
    EXPECT_EQ(Utf8(state.GetStringPathFull()), m_dir.file("program/menu.ini"));
    EXPECT_EQ(state.GetFontName(), L"Arial");
    EXPECT_EQ(state.fontSize, 8);
    EXPECT_EQ(state.editReturn, 0);
    EXPECT_EQ(state.editShow, 1);
    EXPECT_EQ(state.qorvConvert, 1);
    EXPECT_EQ(state.filLimit, 100);
    EXPECT_EQ(state.soundVolume, 50);
    EXPECT_EQ(state.soundMute, 0);
    EXPECT_EQ(state.checkFlag, 1);
    EXPECT_EQ(state.GetCheckUrl(), L"");
    EXPECT_EQ(state.GetOnlineUrl(), L"");
    EXPECT_EQ(state.sampleCopy, 1);
    EXPECT_EQ(state.bomOutput, 0);

    state.soundVolume = 73;
    settings.SaveSettings(state);
    // The vectors are compared element by element, so the order of the keys counts too. Only
    // SOUND_VOLUME differs from the defaults; the check, online and sample-copy values are loaded
    // but have no line here.
    const std::vector<std::string> expected = {
        "FILE_OPEN_PATH=" + UserFolder(),
        "SKIN_PATH=Skin\\Default(500x375)",
        "STRING_PATH=menu.ini",
        "FONT_NAME=Arial",
        "FONT_SIZE=8",
        "EDIT_RETURN=0",
        "EDIT_SHOW=1",
        "QORV_CONVERT=1",
        "FIL_RIMIT=100",
        "SOUND_VOLUME=73",
        "SOUND_MUTE=0",
        "OUTPUT=0",
    };
    EXPECT_EQ(KeyLines(SettingsFile()), expected);
    EXPECT_EQ(RunProcess("xxd", {"-p", "-l", "2", SettingsFile()}).out, "fffe\n");

    // A fresh state starts without the 73, so the value must come from the file.
    PlayerState again;
    settings.LoadSettings(again);
    EXPECT_EQ(again.soundVolume, 73);
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(Settings, KeysTheProgramNeverWritesKeepTheirLinesByteForByte) {
    const std::string kept = "[VERSION_CHECK]\r\nCHECK_FLAG=0\r\nCHECK_URL=x\r\n";
    // This file has no byte order mark and is plain single-byte text. The searches after saving
    // look for single-byte text as well, so a save that turned the file into UTF-16 would fail
    // them.
    m_dir.write("home/config/VynPlayer/VynPlayer.ini",
                kept + "[SCRIPT]\r\nSAMPLE_COPY=0\r\n[FONT]\r\nFONT_SIZE=12pt\r\n"
                       "[SOUND]\r\nSOUND_VOLUME=abc\r\nSOUND_MUTE= 1\r\n");
    const PlayerSettings settings = Make();
    PlayerState state;
    settings.LoadSettings(state);
    EXPECT_EQ(state.checkFlag, 0);
    EXPECT_EQ(state.GetCheckUrl(), L"x");
    EXPECT_EQ(state.sampleCopy, 0);
    EXPECT_EQ(state.fontSize, 12);   // leading digits
    EXPECT_EQ(state.soundVolume, 0); // no digits
    EXPECT_EQ(state.soundMute, 1);
    EXPECT_EQ(state.filLimit, 100); // missing

    // These four values are changed in memory only to show that saving leaves them out of the
    // file.
    state.checkFlag = 1;
    state.SetCheckUrl(L"http://changed/");
    state.sampleCopy = 1;
    state.SetOnlineUrl(L"http://online/");
    settings.SaveSettings(state);
    const std::string bytes = TempDir::read(SettingsFile());
    // Compares the whole start of the file, which also fixes the section's place and its CRLF line
    // ends.
    EXPECT_EQ(bytes.compare(0, kept.size(), kept), 0) << bytes;
    EXPECT_NE(bytes.find("SAMPLE_COPY=0\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("ONLINE"), std::string::npos);
    EXPECT_EQ(bytes.find("changed"), std::string::npos);
    // A key the program does write is replaced by its parsed value: "12pt" was read as 12 and is
    // saved as 12, with the line's CRLF kept.
    EXPECT_NE(bytes.find("FONT_SIZE=12\r\n"), std::string::npos);
}

TEST_F(Settings, AnIniBesideTheProgramIsCopiedInstead) {
    const std::string shipped = "; edited by the user\n[SOUND]\nSOUND_VOLUME=70\n";
    m_dir.write("program/VynPlayer.ini", shipped);
    const PlayerSettings settings = Make();
    PlayerState state;
    settings.LoadSettings(state);
    // Equal to the last byte: the comment and the bare LF line ends survive, and no byte order
    // mark is added.
    EXPECT_EQ(TempDir::read(SettingsFile()), shipped);
    EXPECT_EQ(state.soundVolume, 70);
}

TEST_F(Settings, AnUnwritableSettingsFolderGivesTheWarningAndTheDefaults) {
    // A file where the application-data folder should be: nothing can be made below it.
    const std::string blocked = m_dir.write("blocked", "");
    SetEnv("XDG_CONFIG_HOME", blocked);
    ScriptedBoxes boxes("OK\n");
    const PlayerSettings settings = Make();
    // Make() has already tried and failed once. This second attempt must fail again without a
    // second box, as the single entry expected below shows.
    EXPECT_FALSE(settings.MakeSettingsFolder());
    PlayerState state;
    settings.LoadSettings(state);
    // One box, naming the folder that cannot be made and why.
    EXPECT_EQ(boxes.Shown(),
              std::vector<std::string>{"message\tnone\tVyn Player\tフォルダー「" + blocked +
                                       "/VynPlayer」に書き込めません（フォルダーではありません）。"
                                       "書き込めないものは保存せずに再生します。"});
    EXPECT_EQ(state.soundVolume, 50);
    EXPECT_EQ(state.fontSize, 8);
    // The documents folder hangs on HOME, not on the blocked configuration folder, so its default
    // is unchanged.
    EXPECT_EQ(Utf8(state.GetFileOpenPath()), UserFolder());
}

TEST_F(Settings, EmptyFileOpenPathGivesTheUserFolder) {
    m_dir.write("home/config/VynPlayer/VynPlayer.ini", "[FILE]\nFILE_OPEN_PATH=\n");
    PlayerState state;
    Make().LoadSettings(state);
    EXPECT_EQ(Utf8(state.GetFileOpenPath()), UserFolder());

    m_dir.write("home/config/VynPlayer/VynPlayer.ini", "[FILE]\nFILE_OPEN_PATH=/srv/scripts\n");
    // The state is reused on purpose: a path in the file must replace the one left by the first
    // load.
    Make().LoadSettings(state);
    EXPECT_EQ(state.GetFileOpenPath(), L"/srv/scripts");
}

TEST_F(Settings, DocumentsFolderComesFromUserDirs) {
    // The file is looked for in XDG_CONFIG_HOME. "$HOME" in its value is expanded and the
    // program's own folder name added, giving home/Dokumente/VynPlayer.
    m_dir.write("home/config/user-dirs.dirs",
                "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    PlayerState state;
    Make().LoadSettings(state);
    EXPECT_EQ(Utf8(state.GetFileOpenPath()), m_dir.file("home/Dokumente/VynPlayer"));
}

TEST_F(Settings, StringPathIsMadeAbsoluteAndWrittenBackAsRead) {
    struct Case {
        std::string value;
        std::string full;
    };
    // An absolute path stays as it is, a relative one is joined to the program folder, and an
    // empty one gives menu.ini there. A path with a drive letter counts as absolute and keeps its
    // backslashes.
    const Case cases[] = {
        {"/opt/lang/ja.ini", "/opt/lang/ja.ini"},
        {"lang/en.ini", m_dir.file("program/lang/en.ini")},
        {"", m_dir.file("program/menu.ini")},
        {"C:\\lang\\menu.ini", "C:\\lang\\menu.ini"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        m_dir.write("home/config/VynPlayer/VynPlayer.ini",
                    "[STRING]\nSTRING_PATH=" + c.value + "\n");
        const PlayerSettings settings = Make();
        PlayerState state;
        settings.LoadSettings(state);
        // The state holds both forms: the text as read, which is what gets saved, and the full
        // path. Saving the full one would tie the settings file to one program folder.
        EXPECT_EQ(Utf8(state.GetStringPath()), c.value);
        EXPECT_EQ(Utf8(state.GetStringPathFull()), c.full);
        settings.SaveSettings(state);
        const std::string bytes = TempDir::read(SettingsFile());
        EXPECT_NE(bytes.find("[STRING]\nSTRING_PATH=" + c.value + "\n"), std::string::npos)
            << bytes;
    }
}

TEST_F(Settings, SampleCopyNeverOverwritesPutsDeletedFilesBackAndSkipsLinks) {
    m_dir.write("program/Scripts/a.qorv3", "sample a");
    m_dir.write("program/Scripts/sub/b.qorv", "sample b");
    m_dir.write("outside/secret.txt", "not a sample");
    // The link leads to a folder outside the samples; following it would copy secret.txt into the
    // user's folder.
    ASSERT_EQ(symlink(m_dir.file("outside").c_str(), m_dir.file("program/Scripts/linked").c_str()),
              0);
    ScriptedBoxes boxes;
    {
        // Each block builds its own settings and state, so the second acts like a new start of the
        // program over the files left by the first.
        const PlayerSettings settings = Make();
        PlayerState state;
        settings.LoadSettings(state);
        settings.CopySampleScripts(state);
    }
    EXPECT_EQ(TempDir::read(UserFolder() + "/a.qorv3"), "sample a");
    EXPECT_EQ(TempDir::read(UserFolder() + "/sub/b.qorv"), "sample b");
    // access follows links, so this would also notice a link that was copied as a link.
    EXPECT_NE(access((UserFolder() + "/linked").c_str(), F_OK), 0);

    // One copied file is edited and the other deleted: the next copy must leave the first alone
    // and bring back the second.
    m_dir.write("home/Documents/VynPlayer/a.qorv3", "edited by the user");
    ASSERT_EQ(unlink((UserFolder() + "/sub/b.qorv").c_str()), 0);
    {
        const PlayerSettings settings = Make();
        PlayerState state;
        settings.LoadSettings(state);
        settings.CopySampleScripts(state);
    }
    EXPECT_EQ(TempDir::read(UserFolder() + "/a.qorv3"), "edited by the user");
    EXPECT_EQ(TempDir::read(UserFolder() + "/sub/b.qorv"), "sample b");
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(Settings, SampleCopyIsOffWithSampleCopyZero) {
    m_dir.write("program/Scripts/a.qorv3", "sample a");
    m_dir.write("home/config/VynPlayer/VynPlayer.ini", "[SCRIPT]\nSAMPLE_COPY=0\n");
    const PlayerSettings settings = Make();
    PlayerState state;
    settings.LoadSettings(state);
    settings.CopySampleScripts(state);
    EXPECT_NE(access((UserFolder() + "/a.qorv3").c_str(), F_OK), 0);
}

TEST_F(Settings, AFailedFileShowsBothPathsAndTheCopyGoesOn) {
    m_dir.write("program/Scripts/a.qorv3", "sample a");
    m_dir.write("program/Scripts/blocked/c.qorv", "sample c");
    m_dir.write("program/Scripts/z.qorv3", "sample z");
    m_dir.write("program/Scripts/locked.qorv3", "sample locked");
    // A file stands where the sub-folder should go: its file cannot be copied.
    m_dir.write("home/Documents/VynPlayer/blocked", "a file");
    const bool root = geteuid() == 0; // root reads a file of mode 000 all the same
    if (!root) {
        ASSERT_EQ(chmod(m_dir.file("program/Scripts/locked.qorv3").c_str(), 0), 0);
    }
    // Two answers are ready, one for each file that can fail. When run as root only the first is
    // needed, since the locked file is then readable.
    ScriptedBoxes boxes("OK\nOK\n");
    const PlayerSettings settings = Make();
    PlayerState state;
    settings.LoadSettings(state);
    settings.CopySampleScripts(state);

    std::vector<std::string> expected = {
        "message\tnone\tVyn Player\t「" + m_dir.file("program/Scripts/blocked/c.qorv") +
        "」から「" + UserFolder() + "/blocked/c.qorv」へのファイルコピーに失敗しました。"};
    if (!root)
        expected.push_back("message\tnone\tVyn Player\t「" +
                           m_dir.file("program/Scripts/locked.qorv3") + "」から「" + UserFolder() +
                           "/locked.qorv3」へのファイルコピーに失敗しました。");
    EXPECT_EQ(boxes.Shown(), expected);
    EXPECT_EQ(TempDir::read(UserFolder() + "/a.qorv3"), "sample a");
    EXPECT_EQ(TempDir::read(UserFolder() + "/z.qorv3"), "sample z");
    if (!root) {
        // A failed copy must not leave an empty or partial file behind; the next copy would take
        // it for the user's own and skip it.
        EXPECT_NE(access((UserFolder() + "/locked.qorv3").c_str(), F_OK), 0);
    }
}

TEST_F(Settings, TakeOverConvertsTwipsAndReachesTheEngine) {
    const PlayerSettings settings = Make();
    PlayerState state;
    settings.LoadSettings(state);
    SettingsDialogResult result;
    result.skinFolder = L"Skin\\Blue(640x480)";
    result.fontFace = L"IPAGothic";
    // A point is 20 twips, so 210 is 10.5 points, which the state stores as 10. The receiver still
    // gets the exact 210.
    result.fontHeightTwips = 210;
    result.wrapLines = true;
    result.useConverter = false;
    result.bomOutput = 1;
    RecordingReceiver receiver;
    TakeOverSettings(result, state, receiver);
    EXPECT_EQ(receiver.fonts, std::vector<std::string>{"IPAGothic/210/wrap"});
    EXPECT_EQ(receiver.converter, std::vector<int>{0});
    EXPECT_EQ(state.fontSize, 10);
    EXPECT_EQ(state.GetFontName(), L"IPAGothic");
    EXPECT_EQ(state.GetSkinPath(), L"Skin\\Blue(640x480)");
    EXPECT_EQ(state.editReturn, 1);
    EXPECT_EQ(state.qorvConvert, 0);
    EXPECT_EQ(state.bomOutput, 1);

    result.useConverter = true;
    result.wrapLines = false;
    TakeOverSettings(result, state, receiver);
    // The receiver keeps its earlier calls, so the list shows 0 from the first round and then 1.
    EXPECT_EQ(receiver.converter, (std::vector<int>{0, 1}));
    EXPECT_EQ(state.qorvConvert, 1);
    EXPECT_EQ(state.editReturn, 0);

    settings.SaveSettings(state);
    const std::vector<std::string> lines = KeyLines(SettingsFile());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "FONT_SIZE=10"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SKIN_PATH=Skin\\Blue(640x480)"), lines.end());
}

TEST_F(Settings, ResetKeepsBothDataFoldersInTheSearchList) {
    PlayerState state;
    EXPECT_EQ(state.scriptKind, 1);
    state.scriptFolder = L"/s";
    state.converterFolders = {L"/c1", L"/c2"};
    state.userDataFolder = L"/u/Datafiles";
    state.installDataFolder = L"/p/Datafiles";
    state.SetPlayText(L"x", true);
    EXPECT_EQ(state.playTextSet, 1);
    EXPECT_EQ(state.playTextFromFil, 1);
    state.playState = 1;
    state.scriptKind = 3;
    state.soundVolume = 40;
    // The list ends with a null pointer. Its order is the script folder, the converter folders,
    // the user's data folder, then the installed one.
    const wchar_t *const *list = state.BuildSearchList();
    // Copies the strings out, so the comparison doesn't depend on the list after the state
    // changes.
    const std::vector<std::wstring> full(list, list + 5);
    EXPECT_EQ(full,
              (std::vector<std::wstring>{L"/s", L"/c1", L"/c2", L"/u/Datafiles", L"/p/Datafiles"}));
    EXPECT_EQ(list[5], nullptr);

    state.Reset();
    EXPECT_EQ(state.playState, 0);
    EXPECT_EQ(state.scriptKind, 1);
    EXPECT_EQ(state.playTextSet, 0);
    EXPECT_EQ(state.playTextFromFil, 0);
    EXPECT_TRUE(state.GetPlayText().empty());
    EXPECT_EQ(state.soundVolume, 40);
    // The list is built anew after the reset. The emptied script folder still takes the first
    // place as "", the converter folders are gone, and both data folders move up to places 1 and
    // 2. The volume is a setting, not playback state, and stays at 40.
    list = state.BuildSearchList();
    EXPECT_EQ(std::wstring(list[0]), L"");
    EXPECT_EQ(std::wstring(list[1]), L"/u/Datafiles");
    EXPECT_EQ(std::wstring(list[2]), L"/p/Datafiles");
    EXPECT_EQ(list[3], nullptr);
}

// A home that takes nothing (a full disk; a read-only one) gives one notice, naming the first
// folder that could not be written and the cause as the system tells it, in the configured
// language; nothing else is shown, no sample is copied, and the defaults are read.
TEST_F(Settings, AHomeThatTakesNothingIsToldOnceWithItsFolderAndCause) {
    struct Case {
        const char *label;
        bool readOnly;
        const char *japanese;
        const char *english;
    };
    const Case cases[] = {
        {"full", false, "ディスクに空きがありません", "No space left on device"},
        {"read-only", true, "読み取り専用のファイルシステムです", "Read-only file system"},
    };
    m_dir.write("program/Scripts/a.qorv3", "sample a");
    m_dir.write("program/Scripts/sub/b.qorv", "sample b");
    int round = 0;
    for (const Case &c : cases) {
        for (const char *language : {"Japanese", "English"}) {
            SCOPED_TRACE(std::string(c.label) + ", " + language);
            const qorvpltest::ConfiguredLanguage configured(language);
            // The counter gives each of the four rounds its own folder, home1 to home4, so no
            // mount point is used twice.
            const std::string home = m_dir.file("home" + std::to_string(++round));
            if (!qorvtest::MountSmallFileSystem(home, c.readOnly)) {
                GTEST_SKIP() << "no private mounts here (they need root)";
            }
            // A read-only file system refuses writes already; the other must be filled first so
            // that writing fails for lack of space.
            if (!c.readOnly) {
                ASSERT_TRUE(qorvtest::FillFileSystem(home));
            }
            SetEnv("HOME", home);
            SetEnv("XDG_CONFIG_HOME", home + "/config");
            std::vector<std::wstring> notices;
            {
                ScriptedBoxes boxes;
                // Make() tries the settings folder before the handler is set, yet the handler must
                // still receive the one notice, and no box may appear.
                PlayerSettings settings = Make();
                settings.SetNoticeHandler(
                    [&notices](const std::wstring &text) { notices.push_back(text); });
                PlayerState state;
                settings.LoadSettings(state);
                settings.CopySampleScripts(state);
                EXPECT_TRUE(boxes.Shown().empty());
                EXPECT_EQ(state.soundVolume, 50);
            }
            // The settings folder is the first the program writes.
            const std::string folder = home + "/config/VynPlayer";
            const std::string expected =
                std::string(language) == "English"
                    ? "Nothing can be written in the folder \"" + folder + "\" (" + c.english +
                          "); the player goes on without saving there."
                    : "フォルダー「" + folder + "」に書き込めません（" + c.japanese +
                          "）。書き込めないものは保存せずに再生します。";
            // Stops here if the count is wrong, since notices[0] would not exist in an empty list.
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(Utf8(notices[0]), expected);
            EXPECT_NE(access((home + "/Documents/VynPlayer/a.qorv3").c_str(), F_OK), 0);
            qorvtest::UnmountSmallFileSystem(home);
        }
    }
}
