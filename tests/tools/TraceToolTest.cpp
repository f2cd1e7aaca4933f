// qorv-trace as a caller sees it: its exit status says whether the script played, and a
// configuration given with --config takes its relative paths from the engine's execution
// folder, as the engine's own configuration does, so the voice shipped beside the programs
// speaks Japanese (open_jtalk run for real).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "TraceRun.h"

namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct StatusCase {
    const char *name;
    const char *script;
    int exitCode;
    bool played; //!< frames traced after the start
};

// A line the parser refuses is left out and the rest plays; an empty file gives no command list.
const StatusCase kStatusCases[] = {
    {"plays", "//! QORV Version 3.0\ncgenv:bgcolor(r=1, g=0, b=0)\nwait(time=1)\n", 0, true},
    {"a refused line", "//! QORV Version 3.0\ncgenv:nosuchcommand(r=1)\nwait(time=1)\n", 0, true},
    {"empty", "", 1, false},
};

TEST(TraceTool, ExitsNonZeroExactlyWhenTheScriptCannotBePlayed) {
    for (const StatusCase &c : kStatusCases) {
        SCOPED_TRACE(c.name);
        scenetest::TraceOptions options;
        options.driver = "null";
        options.frames = 3;
        const scenetest::TraceResult run = scenetest::TraceRun(c.script, options);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err << run.out;
        if (c.played) {
            EXPECT_EQ(run.frames.size(), 3u) << run.out;
            EXPECT_EQ(run.out.find("playscript -> false"), std::string::npos) << run.out;
        } else {
            EXPECT_TRUE(run.frames.empty()) << run.out;
            EXPECT_NE(run.out.find("playscript -> false"), std::string::npos) << run.out;
            EXPECT_NE(run.err.find("qorv-trace: the player cannot play "), std::string::npos)
                << run.err;
        }
    }
}

TEST(TraceTool, ExitsNonZeroForAScriptFileThatIsNotThere) {
    qorvtest::TempDir folder;
    const std::string missing = folder.file("missing.qorv3");
    qorvtest::ProcessOptions process;
    process.unsetEnv = {"DISPLAY"};
    const qorvtest::ProcessResult run =
        qorvtest::RunProcess(qorvtest::BinDir() + "/qorv-trace",
                             {"--driver", "null", "--frames", "3", missing}, process);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "  playscript -> false\n");
    EXPECT_NE(run.err.find("qorv-trace: the player cannot play " + missing), std::string::npos)
        << run.err;
}

// A configuration the engine's XML reading refuses is told with its line and ends the trace as
// a configuration it cannot use does: exit status 1, no uncaught exception.
TEST(TraceTool, ARefusedConfigurationIsToldAndEndsTheTrace) {
    qorvtest::TempDir folder;
    const std::string config =
        folder.write("VynConfig.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE VynCoreConfig [\n"
                                      "<!ENTITY a \"aaaa\">\n]>\n<VynCoreConfig><Group name=\"X\">"
                                      "<Item name=\"Y\" type=\"char\">&a;</Item></Group>"
                                      "</VynCoreConfig>\n");
    const std::string script = folder.write("s.qorv3", "//! QORV Version 3.0\nwait(time=1)\n");
    qorvtest::ProcessOptions process;
    process.unsetEnv = {"DISPLAY"};
    const qorvtest::ProcessResult run = qorvtest::RunProcess(
        qorvtest::BinDir() + "/qorv-trace",
        {"--driver", "null", "--frames", "3", "--config", config, script}, process);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "qorv-trace: " + config +
                           ":3: the document declares the entity 'a' (our formats declare no "
                           "entities); it is not read.\nqorv-trace: cannot use the configuration " +
                           config + "\n");
}

// What the log says of a script the player cannot play, or that holds nothing to play: a
// WARNING line with `head` in it and `tail` at its end.
TEST(TraceTool, TheLogSaysWhyAScriptPlaysNothing) {
    const struct {
        const char *script;
        int exitCode;
        const char *head;
        const char *tail;
    } cases[] = {
        {"", 1, "Parser: スクリプトファイル '", ".qorv3' は空です（0 バイト）。"},
        {"\xEF\xBB\xBF", 0, "Parser: スクリプトに実行する行がありません。", ""},
        {"\r\n\n  \r// a comment\r", 0, "Parser: スクリプトに実行する行がありません。", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.head);
        qorvtest::TempDir folder;
        const std::string log = folder.file("player.log");
        scenetest::TraceOptions options;
        options.driver = "null";
        options.frames = 3;
        options.extra = {"--log", log};
        const scenetest::TraceResult run = scenetest::TraceRun(c.script, options);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode != 0) {
            EXPECT_NE(run.err.find("(its log says why)"), std::string::npos) << run.err;
        }
        // The trace's log is the Japanese one, in Shift-JIS.
        qorvtest::ProcessOptions process;
        process.input = ReadFile(log);
        const qorvtest::ProcessResult decoded =
            qorvtest::RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8"}, process);
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
        const std::string &lines = decoded.out;
        const std::string tail = c.tail;
        int found = 0;
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            found += line.find("[WARNING]") != std::string::npos &&
                     line.find(c.head) != std::string::npos && line.size() >= tail.size() &&
                     line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        }
        EXPECT_EQ(found, 1) << lines;
    }
}

// A script as a writer saved it, read through qorv-trace: a NUL in a comment, a command after a
// command without an object word, a "*/" that closes nothing. Each is told at its file line
// (the Japanese log), and the lines after them play: the light of the last line is made.
TEST(TraceTool, EveryLineOfAScriptIsPlayedOrToldAtItsLine) {
    const std::string script = std::string("//! QORV Version 3.0, encoding = \"utf-8\"\n"
                                           "// a note\0 with a NUL\n"
                                           "wait(time=0.1) light:point(name=lost, r=1)\n"
                                           "*/\n"
                                           "light:point(name=last, r=1, g=1, b=1)\n",
                                           147);
    qorvtest::TempDir folder;
    const std::string log = folder.file("player.log");
    scenetest::TraceOptions options;
    options.driver = "null";
    options.frames = 20;
    options.watches = {"light:last", "light:lost"};
    options.extra = {"--log", log};
    const scenetest::TraceResult run = scenetest::TraceRun(script, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    qorvtest::ProcessOptions process;
    process.input = ReadFile(log);
    const qorvtest::ProcessResult decoded =
        qorvtest::RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8"}, process);
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    const std::string told[] = {
        " 2 行目: 読めないバイトを読み飛ばします（1 個、最初は "
        "0x00）。行の残りとその後の行は読みます。",
        "Parser: スクリプト 3 行目: ')' の後の文字列は読みません（1 行に 1 つのコマンドです）: "
        "light:point(name=lost, r=1)",
        "Parser: スクリプト 4 行目: この */ はどのブロックコメントも閉じません（ブロックは最初の "
        "*/ "
        "で終わり、入れ子になりません）。",
    };
    int warnings = 0;
    std::istringstream in(decoded.out);
    for (std::string line; std::getline(in, line);)
        warnings +=
            line.find("[WARNING]") != std::string::npos || line.find("[ERROR") != std::string::npos;
    for (const std::string &text : told)
        EXPECT_NE(decoded.out.find(text), std::string::npos) << text << "\n" << decoded.out;
    EXPECT_EQ(warnings, 3) << decoded.out;
    // The last line ran; the command after the wait did not.
    bool last = false;
    bool lost = false;
    for (const std::string &watch : run.watched) {
        last =
            last || (watch.rfind("light:last", 0) == 0 && watch.find("none") == std::string::npos);
        lost =
            lost || (watch.rfind("light:lost", 0) == 0 && watch.find("none") == std::string::npos);
    }
    EXPECT_TRUE(last) << run.out;
    EXPECT_FALSE(lost) << run.out;
}

//! The trace's log (Japanese, in Shift-JIS) as UTF-8.
std::string DecodedLog(const std::string &log) {
    qorvtest::ProcessOptions process;
    process.input = ReadFile(log);
    const qorvtest::ProcessResult decoded =
        qorvtest::RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8"}, process);
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
    return decoded.out;
}

//! The log's WARNING and ERROR lines.
std::vector<std::string> Told(const std::string &lines) {
    std::vector<std::string> told;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        // The sound device a test machine lacks is no line of the script.
        if ((line.find("[WARNING]") != std::string::npos ||
             line.find("[ERROR") != std::string::npos) &&
            line.find("QorvDirectSound") == std::string::npos)
            told.push_back(line);
    }
    return told;
}

//! `text` (ASCII) in UTF-16 or UTF-32, with the byte order and the mark asked for.
std::string Wide(const std::string &text, int width, bool little, bool mark) {
    std::string out;
    const auto put = [&](unsigned c) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (little ? i : width - 1 - i);
            out += static_cast<char>((c >> shift) & 0xFF);
        }
    };
    if (mark)
        put(0xFEFF);
    for (char c : text)
        put(static_cast<unsigned char>(c));
    return out;
}

// A script or an interrupt saved in UTF-16 or UTF-32 is not read as junk: one ERROR line names
// its encoding, nothing of it runs, and the main script an interrupt comes into plays on.
TEST(TraceTool, AScriptInUtf16OrUtf32IsRefusedWithItsEncodingNamed) {
    const std::string text = "//! QORV Version 3.0\nlight:point(name=wide, r=1)\nwait(time=0.1)\n";
    const struct {
        int width;
        bool little, mark;
        const char *named;
    } cases[] = {
        {2, true, true, "UTF-16LE"},   {2, false, true, "UTF-16BE"}, {2, true, false, "UTF-16LE"},
        {2, false, false, "UTF-16BE"}, {4, true, true, "UTF-32LE"},  {4, false, false, "UTF-32BE"},
    };
    for (const auto &c : cases) {
        for (const bool interrupt : {false, true}) {
            SCOPED_TRACE(std::string(c.named) + (c.mark ? " with its mark" : " without a mark") +
                         (interrupt ? ", an interrupt" : ", the main script"));
            qorvtest::TempDir folder;
            const std::string log = folder.file("player.log");
            const std::string wide =
                folder.write("wide.qorv3", Wide(text, c.width, c.little, c.mark));
            scenetest::TraceOptions options;
            options.driver = "null";
            options.frames = 6;
            options.watches = {"light:wide", "light:main"};
            options.extra = {"--log", log};
            if (interrupt)
                options.extra.insert(options.extra.end(), {"--at", "2:interrupt-return=" + wide});
            const scenetest::TraceResult run =
                interrupt ? scenetest::TraceRun("//! QORV Version 3.0\ncaptionout()\ncaptionout()\n"
                                                "light:point(name=main, r=1)\n",
                                                options)
                          : scenetest::TraceRun(ReadFile(wide), options);
            EXPECT_EQ(run.exitCode, interrupt ? 0 : 1) << run.err;
            const std::string expected = std::string(interrupt ? "wide.qorv3" : "scene.qorv3") +
                                         ": テキストは " + c.named +
                                         " で書かれています。スクリプトと FIL テキストは UTF-8 か "
                                         "Shift-JIS で書きます。このテキストは読みません。";
            const std::vector<std::string> told = Told(DecodedLog(log));
            ASSERT_FALSE(told.empty());
            EXPECT_NE(told.front().find(expected), std::string::npos) << told.front();
            EXPECT_NE(told.front().find("[ERROR"), std::string::npos) << told.front();
            // No line of it ran, and no byte of it is told as a byte of a script.
            bool wideLight = false, mainLight = false;
            for (const std::string &watch : run.watched) {
                wideLight = wideLight || (watch.rfind("light:wide", 0) == 0 &&
                                          watch.find("none") == std::string::npos);
                mainLight = mainLight || (watch.rfind("light:main", 0) == 0 &&
                                          watch.find("none") == std::string::npos);
            }
            EXPECT_FALSE(wideLight) << run.out;
            EXPECT_EQ(mainLight, interrupt) << run.out;
            for (const std::string &line : told)
                EXPECT_EQ(line.find("0x00"), std::string::npos) << line;
        }
    }
}

// An interrupt file reads NUL and control bytes as a script file does: each told at its line
// under the file's own name and dropped, and the lines after it run.
TEST(TraceTool, AnInterruptReadsPastNulAndControlBytes) {
    const struct {
        const char *name;
        std::string interrupt;
        const char *told;
    } cases[] = {
        {"a NUL in a comment",
         std::string("//! QORV Version 3.0\n// a note\0 with a NUL\nlight:point(name=after, r=1)\n",
                     72),
         "cut.qorv3 2 行目: 読めないバイトを読み飛ばします（1 個、最初は 0x00）。"},
        {"a NUL in a name",
         std::string("//! QORV Version 3.0\nlight:point(name=fir\0st, r=1)\n"
                     "light:point(name=after, r=1)\n",
                     80),
         "cut.qorv3 2 行目: 読めないバイトを読み飛ばします（1 個、最初は 0x00）。"},
        {"a bell in a comment",
         "//! QORV Version 3.0\n// a bell \a here\nlight:point(name=after, r=1)\n",
         "cut.qorv3 2 行目: 読めないバイトを読み飛ばします（1 個、最初は 0x07）。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qorvtest::TempDir folder;
        const std::string log = folder.file("player.log");
        const std::string cut = folder.write("cut.qorv3", c.interrupt);
        scenetest::TraceOptions options;
        options.driver = "null";
        options.frames = 8;
        options.watches = {"light:after"};
        options.extra = {"--log", log, "--at", "2:interrupt-return=" + cut};
        const scenetest::TraceResult run = scenetest::TraceRun(
            "//! QORV Version 3.0\ncaptionout()\ncaptionout()\ncaptionout()\n", options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> told = Told(DecodedLog(log));
        ASSERT_EQ(told.size(), 1u) << DecodedLog(log);
        EXPECT_NE(told.front().find(c.told), std::string::npos) << told.front();
        bool after = false;
        for (const std::string &watch : run.watched)
            after = after ||
                    (watch.rfind("light:after", 0) == 0 && watch.find("none") == std::string::npos);
        EXPECT_TRUE(after) << run.out;
    }
}

//! The shipped configuration with its voice file item set to `voiceFile`, written as
//! VynConfig.xml into `folder` (elsewhere than the programs).
std::string ConfigWithVoice(qorvtest::TempDir &folder, const std::string &voiceFile) {
    std::string config = ReadFile(qorvtest::BinDir() + "/VynConfig.xml");
    const std::string item = "<Item name=\"VoiceFile\" type=\"path\">voice/default.htsvoice</Item>";
    const std::size_t at = config.find(item);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the shipped configuration names no voice/default.htsvoice";
        return std::string();
    }
    config.replace(at, item.size(),
                   "<Item name=\"VoiceFile\" type=\"path\">" + voiceFile + "</Item>");
    return folder.write("config/VynConfig.xml", config);
}

const char *const kJapaneseTalk = "//! QORV Version 3.0, encoding = \"utf-8\"\n"
                                  "character:openmodel(model=sep30, "
                                  "filename=samples/characters/sep30/char.bm)\n"
                                  "character:casting(name=A, model=sep30)\n"
                                  "character:setvoice(name=A, voicetype=man_ja)\n"
                                  "character:talk(name=A, text=\"こんにちは。\")\n"
                                  "wait(time=1)\n";

//! The Japanese talk played with `config` (the trace's own configuration when empty); its log
//! and trace.
scenetest::TraceResult PlayJapaneseTalk(const std::string &config, const std::string &log) {
    scenetest::TraceOptions options;
    options.driver = "null";
    options.frames = 150;
    options.msPerFrame = "40";
    options.watches = {"character:A"};
    // On the sound clock, speech being made holds the frames: the talk lies in them.
    options.extra = {"--sound-clock", "--log", log};
    if (!config.empty())
        options.extra.insert(options.extra.end(), {"--config", config});
    return scenetest::TraceRun(kJapaneseTalk, options);
}

//! The Japanese talk played with `config` speaks with the voice file it names (its log in
//! `folder`).
void ExpectSpokenWithTheVoice(const std::string &config, const qorvtest::TempDir &folder) {
    const std::string log = folder.file("player.log");
    const scenetest::TraceResult run = PlayJapaneseTalk(config, log);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string lines = ReadFile(log);
    EXPECT_EQ(lines.find("No Japanese voice"), std::string::npos) << lines;
    EXPECT_NE(lines.find("QorvOpenJTalk: piece 1 of "), std::string::npos) << lines;
    EXPECT_NE(run.out.find(",talk:1,"), std::string::npos) << "A never talked\n" << run.out;
}

TEST(TraceTool, ARelativeVoicePathOfTheConfigurationIsTheOneBesideTheEngine) {
    ASSERT_TRUE(std::filesystem::is_regular_file(qorvtest::BinDir() + "/voice/default.htsvoice"));
    qorvtest::TempDir folder;
    const std::string config = ConfigWithVoice(folder, "voice/default.htsvoice");
    ASSERT_FALSE(config.empty());
    ExpectSpokenWithTheVoice(config, folder);
}

// The trace's own configuration names no voice file: the engine's default, relative to its
// execution folder, is the voice beside the programs, not one in the trace's private folder.
TEST(TraceTool, WithoutAConfigurationTheShippedVoiceSpeaks) {
    ASSERT_TRUE(std::filesystem::is_regular_file(qorvtest::BinDir() + "/voice/default.htsvoice"));
    qorvtest::TempDir folder;
    ExpectSpokenWithTheVoice("", folder);
}

TEST(TraceTool, ARelativeVoicePathThatIsNotBesideTheEngineNamesTheEnginesFolder) {
    qorvtest::TempDir folder;
    // Present beside the configuration, which is not where the engine looks.
    std::filesystem::create_directories(folder.file("config/voice"));
    std::filesystem::copy_file(qorvtest::BinDir() + "/voice/default.htsvoice",
                               folder.file("config/voice/elsewhere.htsvoice"));
    const std::string config = ConfigWithVoice(folder, "voice/elsewhere.htsvoice");
    ASSERT_FALSE(config.empty());
    const std::string log = folder.file("player.log");
    const scenetest::TraceResult run = PlayJapaneseTalk(config, log);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string lines = ReadFile(log);
    const std::string engineFolder = std::filesystem::canonical(qorvtest::BinDir()).string();
    EXPECT_NE(lines.find("QorvOpenJTalk: No Japanese voice: [" + engineFolder +
                         "/voice/elsewhere.htsvoice]"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("QorvOpenJTalk: piece 1 of "), std::string::npos) << lines;
}

// A configuration in EUC-JP or Shift-JIS keeps its bytes and its encoding in the copy the trace
// makes of it: the engine finds the voice file in a folder named in Japanese, where the file
// says it is.
TEST(TraceTool, AConfigurationThatIsNotUtf8KeepsItsEncoding) {
    for (const char *encoding : {"EUC-JP", "Shift_JIS"}) {
        SCOPED_TRACE(encoding);
        qorvtest::TempDir folder;
        const std::string voiceFolder = folder.file("声の箱");
        std::filesystem::create_directories(voiceFolder);
        std::filesystem::copy_file(qorvtest::BinDir() + "/voice/default.htsvoice",
                                   voiceFolder + "/default.htsvoice");
        const std::string utf8 = ConfigWithVoice(folder, voiceFolder + "/default.htsvoice");
        ASSERT_FALSE(utf8.empty());
        std::string text = ReadFile(utf8);
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        ASSERT_EQ(text.rfind(declaration, 0), 0u) << text.substr(0, 80);
        text.replace(0, declaration.size(),
                     std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>");
        qorvtest::ProcessOptions convert;
        convert.input = text;
        const qorvtest::ProcessResult converted =
            qorvtest::RunProcess("iconv", {"-f", "UTF-8", "-t", encoding}, convert);
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        ASSERT_EQ(converted.out.find("声の箱"), std::string::npos) << "still UTF-8";
        ExpectSpokenWithTheVoice(folder.write("config/VynConfig.xml", converted.out), folder);
    }
}

//! The trace's private folders left in `tmp`.
std::vector<std::string> TraceFolders(const std::string &tmp) {
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(tmp)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("qorv-trace-", 0) == 0)
            left.push_back(name);
    }
    return left;
}

// The trace makes its private folder (in /tmp; in the test's folder here) and removes it
// however it ends: a script played, a configuration refused, no device, the actions "exit" and
// "kill", a wrong command line, a line held for its reads past the limit.
TEST(TraceTool, LeavesNoFolderOnAnyExit) {
    qorvtest::TempDir folder;
    const std::string tmp = folder.file("tmp");
    std::filesystem::create_directories(tmp);
    const std::string script =
        folder.write("s.qorv3", "//! QORV Version 3.0\ncgenv:bgcolor(r=1, g=0, b=0)\n"
                                "wait(time=1)\n");
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    while (obj.size() < (400u << 10))
        obj += "# " + std::string(77, 'p') + "\n";
    folder.write("m.obj", obj);
    const std::string reads =
        folder.write("reads.qorv3", "//! QORV Version 3.0\nprop:openmodel(name=m, filename=" +
                                        folder.file("m.obj") + ")\nwait(time=1)\n");
    const std::string refused = folder.write(
        "VynConfig.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE VynCoreConfig [\n"
                         "<!ENTITY a \"aaaa\">\n]>\n<VynCoreConfig></VynCoreConfig>\n");
    const struct {
        const char *name;
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {"played", {"--driver", "null", "--frames", "5", script}, 0},
        {"refused configuration", {"--driver", "null", "--config", refused, script}, 1},
        {"no device", {"--driver", "burning", "--frames", "5", script}, 1},
        {"exit", {"--driver", "null", "--frames", "5", "--at", "2:exit", script}, 0},
        {"kill", {"--driver", "null", "--frames", "5", "--at", "2:kill", script}, 128 + 9},
        {"wrong command line", {"--real-time", "--sound-clock", script}, 2},
        {"reads held",
         {"--driver", "null", "--frames", "5", "--endless-reads", "--read-limit", "1", reads},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qorvtest::ProcessOptions process;
        process.unsetEnv = {"DISPLAY"};
        process.setEnv["QORV_TRACE_TEMP"] = tmp;
        const qorvtest::ProcessResult run =
            qorvtest::RunProcess(qorvtest::BinDir() + "/qorv-trace", c.args, process);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(TraceFolders(tmp), std::vector<std::string>()) << run.err;
    }
}

} // namespace
