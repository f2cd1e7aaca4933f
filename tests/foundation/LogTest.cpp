#include "foundation/Log.h"
#include "foundation/LogQuiet.h"

#include "BinDir.h"
#include "ChildTest.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "TextLines.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/wait.h>

// The thread checker sleeps a second at every exit by default, the forked children's too.
#if defined(__SANITIZE_THREAD__)
#define QORV_LOG_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QORV_LOG_THREAD_CHECKED 1
#endif
#endif
#ifdef QORV_LOG_THREAD_CHECKED
extern "C" const char *__tsan_default_options() {
    return "atexit_sleep_ms=0";
}
#endif

using qorv::E_LANGUAGE_SETTING;
using qorv::E_VYN_CLASS_ID;

namespace {

bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

struct Head {
    std::string level;
    long pid = 0;
    long tid = 0;
    std::string message;
};

// Checks one line's head and splits it; false when the line has no valid head. The process and
// thread ids are right-aligned in at least six characters (wider numbers widen the field).
bool ParseHead(const std::string &line, Head &head) {
    static const std::regex pattern("^\\[\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\] "
                                    "\\[(ERROR  |INFO   |WARNING|TRACE  |DEBUG  )\\] "
                                    "\\[( *\\d+)\\] \\[( *\\d+)\\] (.*)$");
    std::smatch m;
    if (!std::regex_match(line, m, pattern) || m[2].length() < 6 || m[3].length() < 6) {
        return false;
    }
    head.level = m[1];
    head.pid = std::stol(m[2]);
    head.tid = std::stol(m[3]);
    head.message = m[4];
    return true;
}

std::string ToSjis(const std::string &utf8) {
    const qorvtest::ProcessResult r =
        qorvtest::RunProcess("iconv", {"-f", "UTF-8", "-t", "CP932"}, {"", {}, {}, utf8});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

void WriteAllLevels() {
    for (int level = 1; level <= 5; ++level) {
        qorv::Log(__FILE__, __LINE__)(level, "level %d", level);
    }
}

} // namespace

// Named after the class so that the tests read foundation.Log.*; inside the tests "Log" is this
// fixture and the writer is qorv::Log.
class Log : public ::testing::Test {
protected:
    void SetUp() override {
        qorv::Log::SetLevel(5);
        qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
        qorv::Log::SetDir(m_dir.path());
    }
    void TearDown() override {
        qorv::Log::SetLevel(0);
        qorv::Log::SetDir("");
    }
    std::string LogFile() const { return m_dir.file("VynPlayer.log"); }
    //! The message of each line of the log, its head left out.
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const std::string &line : qorvtest::FileLines(LogFile())) {
            Head head;
            EXPECT_TRUE(ParseHead(line, head)) << line;
            messages.push_back(head.message);
        }
        return messages;
    }

    qorvtest::TempDir m_dir;
};

// Children forked while another thread writes the log: whatever that thread held at the fork,
// each child's exit leaves the parent's log alone and ends within a second.
TEST_F(Log, ChildrenForkedBesideAWritingThreadEachEndWithinASecond) {
    qorv::Log::Clear();
    std::atomic<bool> stop(false);
    std::thread writer([&stop] {
        for (int n = 0; !stop.load(); ++n)
            qorv::Log(__FILE__, __LINE__)(3, "line %d", n);
    });
    int hung = 0;
    for (int round = 0; round < 100; ++round) {
        const pid_t child = fork();
        if (child == 0)
            std::exit(0);
        ASSERT_GT(child, 0);
        hung += qorvtest::AwaitChild(child, std::chrono::seconds(1)) == qorvtest::ChildEnd::kHung;
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(hung, 0);
}

TEST_F(Log, LineHeadsCarryTimeLevelProcessAndThread) {
    qorv::Log::Clear();
    const std::time_t before = std::time(nullptr);
    qorv::Log(__FILE__, __LINE__)(qorv::Log::GetLevel(qorv::E_VYN_CLASS_QORVPLAYER, 1), "%s",
                                  qorv::Log::GetMessageString(qorv::E_VYN_CLASS_QORVPLAYER, 1));
    qorv::Log(__FILE__, __LINE__)(1, "value %d and %s", 7, "text");
    const std::vector<std::string> lines = qorvtest::FileLines(LogFile());
    ASSERT_EQ(lines.size(), 2u);
    Head head;
    ASSERT_TRUE(ParseHead(lines[0], head)) << lines[0];
    EXPECT_EQ(head.level, "INFO   ");
    EXPECT_EQ(head.pid, getpid());
    EXPECT_EQ(head.tid, gettid());
    EXPECT_EQ(head.message, "Creating Vyn core engine.");
    ASSERT_TRUE(ParseHead(lines[1], head)) << lines[1];
    EXPECT_EQ(head.level, "ERROR  ");
    EXPECT_EQ(head.message, "value 7 and text");

    char stamp[32];
    std::tm local;
    localtime_r(&before, &local);
    std::strftime(stamp, sizeof stamp, "[%Y/%m/%d %H:%M:", &local);
    EXPECT_EQ(lines[0].substr(0, std::strlen(stamp)), stamp);
    EXPECT_EQ(qorv::Log::GetFilePathA(), m_dir.path() + "/VynPlayer.log");
    EXPECT_EQ(Read(LogFile()).find('\r'), std::string::npos);
}

TEST_F(Log, ThresholdThreeWritesWarningButNotTrace) {
    qorv::Log::SetLevel(3);
    WriteAllLevels();
    std::vector<std::string> levels;
    for (const std::string &line : qorvtest::FileLines(LogFile())) {
        Head head;
        ASSERT_TRUE(ParseHead(line, head)) << line;
        levels.push_back(head.level);
    }
    EXPECT_EQ(levels, (std::vector<std::string>{"ERROR  ", "INFO   ", "WARNING"}));
}

TEST_F(Log, ThresholdZeroWritesNothingAndClearKeepsTheFile) {
    m_dir.write("VynPlayer.log", "kept\n");
    qorv::Log::SetLevel(0);
    const std::string before = qorv::Log::GetFilePathA();
    qorv::Log::Clear();
    WriteAllLevels();
    qorv::Log(__FILE__, __LINE__)(0, "level zero");
    EXPECT_EQ(Read(LogFile()), "kept\n");
    EXPECT_EQ(qorv::Log::GetFilePathA(), before); // not rebuilt
}

TEST_F(Log, LevelsWithoutANameAreNeverWritten) {
    qorv::Log::SetLevel(9); // stored unchanged
    qorv::Log(__FILE__, __LINE__)(0, "zero");
    qorv::Log(__FILE__, __LINE__)(6, "six");
    qorv::Log(__FILE__, __LINE__)(-1, "negative");
    // a lookup without a row gives level 0 and an empty text: nothing reaches the file
    qorv::Log(__FILE__, __LINE__)(qorv::Log::GetLevel(qorv::E_VYN_CLASS_VOICE, 5), "%s",
                                  qorv::Log::GetMessageString(qorv::E_VYN_CLASS_VOICE, 5));
    EXPECT_FALSE(Exists(LogFile()));
}

TEST_F(Log, ClearEmptiesTheFileWhenLoggingIsOn) {
    m_dir.write("VynPlayer.log", "old line\n");
    qorv::Log::Clear();
    EXPECT_TRUE(Exists(LogFile()));
    EXPECT_EQ(Read(LogFile()), "");
}

TEST_F(Log, SetDirAddsOneSeparatorWhenNeeded) {
    const struct {
        std::string folder;    // below the temporary folder, Shift-JIS
        std::string expected;  // GetFilePathA after the folder
        std::string systemDir; // the folder the file lands in, UTF-8
    } cases[] = {
        {"/plain", "/plain/VynPlayer.log", "/plain"},
        {"/slash/", "/slash/VynPlayer.log", "/slash"},
        {"/back\\", "/back\\VynPlayer.log", "/back"},
        // Shift-JIS characters whose second byte is 0x5C
        {"/\x95\x5C", "/\x95\x5C/VynPlayer.log", "/\xE8\xA1\xA8"},    // 表
        {"/\x83\x5C", "/\x83\x5C/VynPlayer.log", "/\xE3\x82\xBD"},    // ソ
        {"/\x94\x5C\\", "/\x94\x5C\\VynPlayer.log", "/\xE8\x83\xBD"}, // 能 and a backslash
    };
    for (const auto &c : cases) {
        ASSERT_EQ(mkdir((m_dir.path() + c.systemDir).c_str(), 0700), 0) << c.systemDir;
        qorv::Log::SetDir(m_dir.path() + c.folder);
        qorv::Log::Clear();
        EXPECT_EQ(qorv::Log::GetFilePathA(), m_dir.path() + c.expected);
        EXPECT_TRUE(Exists(m_dir.path() + c.systemDir + "/VynPlayer.log")) << c.systemDir;
    }
}

TEST_F(Log, EmptyFolderWritesIntoTheCurrentFolder) {
    qorvtest::TempDir current;
    const std::string previous = CurrentFolder();
    ASSERT_EQ(chdir(current.path().c_str()), 0);
    qorv::Log::SetDir("");
    qorv::Log(__FILE__, __LINE__)(1, "here");
    EXPECT_EQ(qorv::Log::GetFilePathA(), "VynPlayer.log");
    ASSERT_EQ(chdir(previous.c_str()), 0);
    ASSERT_EQ(qorvtest::FileLines(current.file("VynPlayer.log")).size(), 1u);
}

TEST_F(Log, WidePathIsTheConvertedNarrowPath) {
    ASSERT_EQ(mkdir(m_dir.file("\xE8\xA1\xA8").c_str(), 0700), 0);
    qorv::Log::SetDir(m_dir.path() + "/\x95\x5C");
    qorv::Log::Clear();
    const std::wstring expected =
        std::wstring(m_dir.path().begin(), m_dir.path().end()) + L"/\x8868/VynPlayer.log";
    EXPECT_EQ(qorv::Log::GetFilePathW(), expected);
}

TEST_F(Log, ModeTwoSelectsJapanese) {
    qorv::Log::SetMode(static_cast<E_LANGUAGE_SETTING>(2));
    EXPECT_EQ(std::string(qorv::Log::GetMessageString(qorv::E_VYN_CLASS_QORVPLAYER, 1)),
              ToSjis("Vynコアエンジンを作成します。"));
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    EXPECT_STREQ(qorv::Log::GetMessageString(qorv::E_VYN_CLASS_QORVPLAYER, 1),
                 "Creating Vyn core engine.");
}

TEST_F(Log, FontZeroWritesItsArgumentOnlyInJapanese) {
    for (auto mode : {qorv::E_LANGUAGE_ENGLISH, qorv::E_LANGUAGE_JAPANESE}) {
        qorv::Log::SetMode(mode);
        qorv::Log(__FILE__, __LINE__)(qorv::Log::GetLevel(qorv::E_VYN_CLASS_FONT, 0),
                                      qorv::Log::GetMessageString(qorv::E_VYN_CLASS_FONT, 0),
                                      "ipag.ttf");
    }
    const std::vector<std::string> lines = qorvtest::FileLines(LogFile());
    ASSERT_EQ(lines.size(), 2u);
    Head english, japanese;
    ASSERT_TRUE(ParseHead(lines[0], english));
    ASSERT_TRUE(ParseHead(lines[1], japanese));
    EXPECT_EQ(english.message, "Font: Cannot find default font file.");
    EXPECT_EQ(japanese.message, ToSjis("Font: デフォルトフォントファイルがありません。ipag.ttf"));
}

TEST_F(Log, EachArgumentIsFormattedAndTheWholeLineDecodesAsShiftJis) {
    const std::string taro = ToSjis("太郎");
    qorv::Log(__FILE__, __LINE__)(1, "%d|%5.2f|%-4s|%04x|%#x|%lu|%zu|%lld|%c|%%|%*d|%.3s|%ls", -7,
                                  3.14159, "ab", 255u, 255u, 42ul, static_cast<std::size_t>(9),
                                  -5ll, 'Z', 3, 1, "abcdef", L"漢字");
    // Script text from a UTF-8 script is converted; Shift-JIS text stays as it is.
    qorv::Log(__FILE__, __LINE__)(1, "name %s", "花子");
    qorv::Log(__FILE__, __LINE__)(1, "name %s", taro.c_str());
    // What Shift-JIS lacks, and bytes it cannot decode (an unassigned pair, single bytes the
    // code page does not map, a lead byte at the end) become "?".
    qorv::Log(__FILE__, __LINE__)(1, "emoji %s, full width %s", "a😀b", "ＡＢＣ");
    qorv::Log(__FILE__, __LINE__)(1, "bytes %s", "\x85\x40 \x80 \xff \x81");
    qorv::Log(__FILE__, __LINE__)(1, "the last line");
    const qorvtest::ProcessResult text =
        qorvtest::RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8", LogFile()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    std::vector<std::string> messages;
    for (const std::string &line : qorvtest::Lines(text.out)) {
        Head head;
        ASSERT_TRUE(ParseHead(line, head)) << line;
        messages.push_back(head.message);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "-7| 3.14|ab  |00ff|0xff|42|9|-5|Z|%|  1|abc|漢字",
                            "name 花子",
                            "name 太郎",
                            "emoji a?b, full width ＡＢＣ",
                            "bytes ? ? ? ?",
                            "the last line",
                        }));
}

TEST_F(Log, MessagesWithLineFeedsContinueWithoutHead) {
    qorv::Log(__FILE__, __LINE__)(qorv::Log::GetLevel(qorv::E_VYN_CLASS_PARSER, 14),
                                  qorv::Log::GetMessageString(qorv::E_VYN_CLASS_PARSER, 14),
                                  "Script line 7", "bob: talk(");
    const std::vector<std::string> lines = qorvtest::FileLines(LogFile());
    ASSERT_EQ(lines.size(), 2u);
    Head head;
    ASSERT_TRUE(ParseHead(lines[0], head));
    EXPECT_EQ(head.message, "Parser: Script line 7: Following line will be skipped due to error. ");
    EXPECT_EQ(lines[1], "bob: talk(");
}

// Each ERROR and WARNING line written while a script line runs is told with that line first;
// information, a line that names the script line already (in any case, or inside a FIL text's
// place) and a line after the run are not changed.
TEST_F(Log, ALineWrittenWhileAScriptLineRunsIsToldWithThatLine) {
    {
        qorv::Log::ScriptLineScope asking(12);
        qorv::Log(__FILE__, __LINE__)(1, "Prop: Cannot open prop. There is no such file. %s",
                                      "/data/props/crate.obj");
        qorv::Log(__FILE__, __LINE__)(3, "Voice: Failed to output voice data in execution of "
                                         "talkfile().");
        qorv::Log(__FILE__, __LINE__)(2, "information %s", "crate.obj");
        qorv::Log(__FILE__, __LINE__)(3, "Script line 12: %s", "crate.obj");
        qorv::Log(__FILE__, __LINE__)(3, "FIL line 3 (script line 12): %s", "crate.obj");
    }
    qorv::Log(__FILE__, __LINE__)(1, "after %s", "crate.obj");
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Script line 12: Prop: Cannot open prop. There is no such file. "
                              "/data/props/crate.obj",
                              "Script line 12: Voice: Failed to output voice data in execution of "
                              "talkfile().",
                              "information crate.obj",
                              "Script line 12: crate.obj",
                              "FIL line 3 (script line 12): crate.obj",
                              "after crate.obj",
                          }));
}

// A line converted from a FIL text: what its run refuses is told at the FIL line first, the
// script's line after it, once, also when the message names that place already.
TEST_F(Log, AFileRefusedOnAFilTextsLineIsToldAtThatLine) {
    {
        qorv::Log::ScriptLineScope asking(75, 14);
        qorv::Log(__FILE__, __LINE__)(1, "Sound: The file is not found. [%s]", "nothing.mp3");
        qorv::Log(__FILE__, __LINE__)(3, "FIL line 14 (script line 75): %s", "nothing.mp3");
    }
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "FIL line 14 (script line 75): Sound: The file is not found. "
                              "[nothing.mp3]",
                              "FIL line 14 (script line 75): nothing.mp3",
                          }));
}

TEST_F(Log, ThreadsWriteWholeLines) {
    const int kThreads = 8, kLines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                qorv::Log(__FILE__, __LINE__)(2, "thread %d line %d %s", t, i,
                                              "with some text to make tearing likely");
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    const std::vector<std::string> lines = qorvtest::FileLines(LogFile());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::map<long, int> perThread;
    std::map<int, int> nextLine;
    static const std::regex message(
        "thread (\\d) line (\\d+) with some text to make tearing likely");
    for (const std::string &line : lines) {
        Head head;
        ASSERT_TRUE(ParseHead(line, head)) << line;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(head.message, m, message)) << line;
        ++perThread[head.tid];
        const int t = std::stoi(m[1]);
        EXPECT_EQ(std::stoi(m[2]), nextLine[t]++); // each thread's lines in its own order
    }
    EXPECT_EQ(perThread.size(), static_cast<std::size_t>(kThreads));
    for (const auto &entry : perThread) {
        EXPECT_EQ(entry.second, kLines);
    }
}

TEST_F(Log, DemoToolWritesJapaneseShiftJisWithLineFeeds) {
    const qorvtest::ProcessResult demo =
        qorvtest::RunProcess(qorvtest::BinDir() + "/log_demo", {m_dir.path()});
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    const qorvtest::ProcessResult text =
        qorvtest::RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8", LogFile()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const char *expected[] = {
        "] [ERROR  ] ", "XmlParser: Xerces-C++の初期化に失敗しました。",
        "] [INFO   ] ", "Vynコアエンジンを作成します。",
        "] [WARNING] ", "QorvObject: オブジェクト生成時のデバイスとしてNULLが指定されました。",
        "] [TRACE  ] ", "ExclusiveAccess: ミューテックス名: 表示ミューテックス",
        "] [DEBUG  ] ", "FileSearch: データファイルパス変換結果: 入力 = 能.bvh, 出力 = ソ.bvh",
    };
    std::size_t from = 0;
    for (const char *part : expected) {
        const std::size_t at = text.out.find(part, from);
        ASSERT_NE(at, std::string::npos) << part << "\n" << text.out;
        from = at + std::strlen(part);
    }
    const qorvtest::ProcessResult crs = qorvtest::RunProcess("grep", {"-c", "\r", LogFile()});
    EXPECT_EQ(crs.out, "0\n");
    EXPECT_EQ(qorvtest::FileLines(LogFile()).size(), 5u);
}

// The log is the user's own: it is opened once, never through a link, and a log that cannot be
// written is told once on standard error with its path and the reason.
TEST_F(Log, WhatStandsAtTheLogsNameIsToldOnceAndLeftAlone) {
    const std::string victim = m_dir.write("victim", "one line of data\n");
    ASSERT_EQ(mkdir(m_dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(m_dir.file("folder/VynPlayer.log").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(m_dir.file("linked").c_str(), 0700), 0);
    ASSERT_EQ(symlink(victim.c_str(), m_dir.file("linked/VynPlayer.log").c_str()), 0);
    const struct {
        const char *folder;
        const char *reason;
    } cases[] = {{"linked", "it is a symbolic link"}, {"folder", "Is a directory"}};
    for (const auto &c : cases) {
        const std::string folder = m_dir.file(c.folder);
        const qorvtest::ProcessResult demo =
            qorvtest::RunProcess(qorvtest::BinDir() + "/log_demo", {folder});
        EXPECT_EQ(demo.exitCode, 0) << demo.err;
        const std::string told = "Vyn Player: the log " + folder +
                                 "/VynPlayer.log cannot be "
                                 "written (" +
                                 c.reason + "); no log is kept.\n";
        EXPECT_EQ(demo.err, told) << c.folder; // once, for a Clear and five lines
    }
    EXPECT_EQ(Read(victim), "one line of data\n");

    // In this process: the reason is kept for the one who shows the log.
    qorv::Log::SetDir(m_dir.file("linked"));
    qorv::Log::Clear();
    qorv::Log(__FILE__, __LINE__)(1, "dropped");
    EXPECT_EQ(qorv::Log::GetProblem(),
              m_dir.file("linked") + "/VynPlayer.log: it is a symbolic link");
    EXPECT_EQ(Read(victim), "one line of data\n");
    qorv::Log::SetDir(m_dir.path());
    qorv::Log::Clear();
    EXPECT_EQ(qorv::Log::GetProblem(), "");
}

TEST_F(Log, ALinkSwappedInWhileItRunsGetsNothing) {
    const std::string victim = m_dir.write("victim", "one line of data\n");
    m_dir.write("VynPlayer.log", "an older play\n");
    ASSERT_EQ(chmod(LogFile().c_str(), 0644), 0);
    qorv::Log::Clear();
    qorv::Log(__FILE__, __LINE__)(1, "first");
    struct stat info {};
    ASSERT_EQ(stat(LogFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u); // no other user reads it
    // Another user with write access to the folder moves the log away and plants a link.
    ASSERT_EQ(rename(LogFile().c_str(), m_dir.file("moved").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), LogFile().c_str()), 0);
    qorv::Log(__FILE__, __LINE__)(1, "second");
    EXPECT_EQ(Read(victim), "one line of data\n");
    const std::vector<std::string> lines = qorvtest::FileLines(m_dir.file("moved"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("] first"), std::string::npos);
    EXPECT_NE(lines[1].find("] second"), std::string::npos);
}

TEST_F(Log, ALineRepeatedRightAfterItselfIsWrittenOnceWithItsCount) {
    qorv::Log::Clear();
    {
        qorv::Log::ScriptLineScope line(12);
        for (int i = 0; i < 5; ++i) {
            qorv::Log(__FILE__, __LINE__)(3, "loop %d", 1);
        }
    }
    {
        // The same text at another script line is another line.
        qorv::Log::ScriptLineScope line(13);
        qorv::Log(__FILE__, __LINE__)(3, "loop %d", 1);
        qorv::Log(__FILE__, __LINE__)(3, "loop %d", 1);
    }
    qorv::Log(__FILE__, __LINE__)(1, "loop %d", 1);
    qorv::Log(__FILE__, __LINE__)(3, "loop %d", 1);
    qorv::Log(__FILE__, __LINE__)(3, "loop %d", 1); // outside a script line: each written
    qorv::Log::Close();
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Script line 12: loop 1",
                              "The line above was repeated 4 more times.",
                              "Script line 13: loop 1",
                              "The line above was repeated 1 more times.",
                              "loop 1",
                              "loop 1",
                              "loop 1",
                          }));
}

// The count comes when the play ends, with the log still open: a player that is killed after
// the play has written it. Closing then adds no second count.
TEST_F(Log, TheLeftOutCountIsWrittenWhenThePlayEnds) {
    qorv::Log::SetSizeLimit(1u << 20);
    qorv::Log::Clear();
    const std::string filler(150, 'w');
    for (int i = 0; i < 8000; ++i) {
        qorv::Log(__FILE__, __LINE__)(3, "warning %05d %s", i, filler.c_str());
    }
    qorv::Log::WritePlayCounts();
    std::vector<std::string> messages = Messages();
    ASSERT_GE(messages.size(), 2u);
    const std::size_t written = messages.size() - 2; // the bound's line and the count
    EXPECT_EQ(messages.back(), std::to_string(8000 - written) +
                                   " lines were left out of the log for its bound of 1 MiB.");
    qorv::Log::Close();
    EXPECT_EQ(Messages().size(), messages.size());
    qorv::Log::SetSizeLimit(16u << 20);
}

// A thread's held-back lines (a read ahead that tells a line per member of a big archive) keep
// the first ones and count the rest; told later, they are written as held, with the count last.
TEST_F(Log, HeldBackLinesAreBoundedAndTheRestCounted) {
    qorv::Log::Clear();
    std::vector<qorv::LogQuiet::Line> held;
    {
        qorv::LogQuiet quiet;
        for (int i = 0; i < 700; ++i)
            qorv::Log(__FILE__, __LINE__)(i == 699 ? 1 : 3, "member %d", i);
        held = quiet.Take();
    }
    ASSERT_EQ(held.size(), 513u);
    EXPECT_EQ(held[0], (qorv::LogQuiet::Line{3, "member 0"}));
    EXPECT_EQ(held[511], (qorv::LogQuiet::Line{3, "member 511"}));
    EXPECT_EQ(held[512], (qorv::LogQuiet::Line{
                             2, "188 more lines a read ahead told were left out (it keeps at "
                                "most 512)."}));
    EXPECT_TRUE(Messages().empty()); // nothing written while held
    qorv::LogQuiet::Tell(held);
    qorv::Log::Close();
    const std::vector<std::string> told = Messages();
    ASSERT_EQ(told.size(), 513u);
    EXPECT_EQ(told[0], "member 0");
    EXPECT_EQ(told[512], "188 more lines a read ahead told were left out (it keeps at most 512).");
}

TEST_F(Log, OnePlayStaysUnderItsBoundAndSaysWhatItLeftOut) {
    qorv::Log::SetSizeLimit(1u << 20);
    qorv::Log::Clear();
    // 2 MiB of warnings, each line a different one, and then one error.
    const std::string filler(150, 'w');
    const int kWarnings = 14000;
    for (int i = 0; i < kWarnings; ++i) {
        qorv::Log(__FILE__, __LINE__)(3, "warning %05d %s", i, filler.c_str());
    }
    qorv::Log(__FILE__, __LINE__)(1, "an error after the bound");
    qorv::Log(__FILE__, __LINE__)(3, "a warning after the error");
    qorv::Log::Close();
    struct stat info {};
    ASSERT_EQ(stat(LogFile().c_str(), &info), 0);
    EXPECT_LE(info.st_size, 1 << 20);
    EXPECT_GT(info.st_size, 15 * (1 << 20) / 16 - 300); // filled up to its sixteenth for errors
    const std::vector<std::string> messages = Messages();
    ASSERT_GE(messages.size(), 4u);
    const std::size_t warnings = messages.size() - 3;
    // The warnings written are the first ones, in order, none left out between them.
    for (std::size_t i = 0; i < warnings; ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "warning %05zu ", i);
        ASSERT_EQ(messages[i].rfind(expected, 0), 0u) << messages[i];
    }
    const std::size_t end = messages.size();
    EXPECT_EQ(messages[end - 3],
              "The log is near its bound of 1 MiB: from here this play writes only ERROR lines.");
    EXPECT_EQ(messages[end - 2], "an error after the bound");
    // Left out: every warning not written, and the one after the error.
    EXPECT_EQ(messages[end - 1], std::to_string(kWarnings - warnings + 1) +
                                     " lines were left out of the log for its bound of 1 MiB.");

    // The next play has its bound again.
    qorv::Log::Clear();
    qorv::Log(__FILE__, __LINE__)(3, "a new play");
    EXPECT_EQ(Messages(), std::vector<std::string>{"a new play"});
    qorv::Log::SetSizeLimit(16u << 20);
}
