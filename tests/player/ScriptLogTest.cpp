// What a show writer reads in the log, played by the player on the NULL driver on a stepped
// clock: a mistaken line or a refused outside file is told once with the script line that
// asked for it (and the file's own line where it has lines) and the show goes on to its end;
// a configuration's refusals reach the log that opens after it; and the whole log decodes as
// strict CP932 (iconv without -c) after scripts with Japanese, full-width and emoji text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BinDir.h"
#include "FakeClock.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "RunProcess.h"
#include "TextLines.h"
#include "foundation/TextEncoding.h"

namespace {

// 50 ms a frame: 400 frames are 20 s, far longer than any case's script takes.
const int kFrames = 400;

std::string Samples() {
    return qorvtest::BinDir() + "/Datafiles/samples/";
}

// A character file of `version` whose line `longLine` is 1,100 characters of comment.
std::string LongLineCharacter(const std::string &version, int longLine) {
    std::string text;
    for (int line = 1; line < longLine; ++line) {
        text += line == 1 ? "Version " + version + "\n" : "# filler\n";
    }
    return text + "# " + std::string(1098, 'x') + "\n";
}

struct Played {
    bool ended = false;
    std::vector<std::string> log; //!< every line of the log
};

// The player with a configuration of the fixtures (log at level 4), in a folder of its own.
class ScriptLog : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char *display = std::getenv("DISPLAY"))
            display_ = display;
        unsetenv("DISPLAY");
    }
    void TearDown() override {
        if (!display_.empty())
            setenv("DISPLAY", display_.c_str(), 1);
    }

    //! Plays `bytes` (a script file in the folder) to its end or for kFrames frames.
    Played Play(const std::string &bytes) {
        const std::string script = folder_.dir().write("show.qorv3", bytes);
        Played played;
        std::unique_ptr<qorv::QorvPlayer> player(qorv::createQorvplayer(160, 120, false));
        std::wstring path;
        qorv::ConvertMultiByteToWide(script, path, qorv::CODE_KIND_UTF8);
        EXPECT_TRUE(player->playScriptFile(path.c_str(), nullptr, false));
        for (int frame = 1; frame <= kFrames && !played.ended; ++frame) {
            qorvtest::FakeClock::Advance(50);
            player->Draw();
            played.ended = player->didPlayEnd();
        }
        player.reset();
        played.log = folder_.LogLines();
        return played;
    }

    qorvtest::FakeClock clock_{1000};
    playertest::FixtureFolder folder_;
    std::string display_;
};

struct Mistake {
    const char *statement;         //!< line 4 of the script
    std::vector<std::string> told; //!< what follows "Script line 4: ", in order
};

TEST_F(ScriptLog, EachMistakeIsToldAtItsLineAndThePlayEnds) {
    ASSERT_TRUE(folder_.Enter("english"));
    const std::string dir = folder_.dir().path();
    folder_.dir().write("broken.wav", "not a wave");
    folder_.dir().write("broken.mpg", "not a movie");
    folder_.dir().write("broken.obj", "garbage\n");
    folder_.dir().write("broken.png", "not a picture");
    folder_.dir().write("long30/char.bm", LongLineCharacter("3.0", 5));
    folder_.dir().write("long12/char.bm", LongLineCharacter("1.2", 3));
    // A script given as a sound, and a character file cut short before its MODEL section.
    folder_.dir().write("show.snd", "//! QORV Version 3.0\nwait(time=1)\n");
    // A GIF picture of one red pixel, given as a sound: told under its own name, never under
    // the name of the picture copy GIFs get for the picture commands.
    folder_.dir().write("red.gif", std::string("GIF89a\x01\0\x01\0\x80\0\0\xff\0\0\0\0\0,\0\0\0\0"
                                               "\x01\0\x01\0\0\x02\x02"
                                               "D\x01\0;",
                                               35));
    folder_.dir().write("cut30/char.bm", qorvtest::TempDir::read(Samples() + "characters/sep30/"
                                                                             "char.bm")
                                             .substr(0, 700));
    // Character files cut inside their MODEL section, beside the sample's own meshes: after
    // sep30's line 38 (model_hip and model_l_hip kept), in the middle of its model_chest line,
    // and skin30 at byte 1,300 of 1,415 (its eyebrows and hat lost).
    const struct {
        const char *folder, *sample;
        std::size_t bytes;
    } cuts[] = {{"cutlegs", "sep30", 0}, {"cutchest", "sep30", 0}, {"cutskin", "skin30", 1300}};
    for (const auto &cut : cuts) {
        std::filesystem::copy(Samples() + "characters/" + cut.sample,
                              folder_.dir().file(cut.folder));
        const std::string whole =
            qorvtest::TempDir::read(Samples() + "characters/" + cut.sample + "/char.bm");
        std::size_t bytes = cut.bytes;
        if (std::string(cut.folder) == "cutlegs")
            bytes = whole.find("model_l_knee");
        else if (std::string(cut.folder) == "cutchest")
            bytes = whole.find("model_chest") + 8;
        folder_.dir().write(std::string(cut.folder) + "/char.bm", whole.substr(0, bytes));
    }
    // sep12, of the older two-file form, whole (untold) and with its model file cut: before its
    // head (the head and every face part lost), and inside its ear lines (the right ear lost).
    const struct {
        const char *folder, *before;
    } cuts12[] = {{"cut12head", "head head.obj"}, {"cut12ear", "earR earR_neutral"}};
    std::filesystem::copy(Samples() + "characters/sep12", folder_.dir().file("whole12"));
    for (const auto &cut : cuts12) {
        std::filesystem::copy(Samples() + "characters/sep12", folder_.dir().file(cut.folder));
        const std::string whole = qorvtest::TempDir::read(Samples() + "characters/sep12/char.bmo");
        ASSERT_NE(whole.find(cut.before), std::string::npos);
        folder_.dir().write(std::string(cut.folder) + "/char.bmo",
                            whole.substr(0, whole.find(cut.before)));
    }
    // The face parts its animation_type_... morph lines need (in the order of their keys).
    const std::string face = "model_eye model_eyebrow model_eyelid model_mouth";
    const std::string cutShort = "); the file may be cut short.";
    const std::string required = " is not written; the line changes nothing.";
    const Mistake cases[] = {
        {"character:openmodel(model=legs, filename=cutlegs/char.bm)",
         {"Model: Character file [" + dir + "/cutlegs/char.bm] lacks lines its model needs (" +
          face + cutShort}},
        {"character:openmodel(model=chest, filename=cutchest/char.bm)",
         {"Model: Character file [" + dir + "/cutchest/char.bm] lacks lines its model needs (" +
          face + cutShort}},
        {"character:openmodel(model=skin, filename=cutskin/char.bm)",
         {"Model: Character file [" + dir +
          "/cutskin/char.bm] lacks lines its model needs (model_eyebrow" + cutShort}},
        // The parts its type_... morph lines need, by key: the ear's halves, the mouth's closed
        // and open lists.
        {"character:openmodel(model=old, filename=cut12head/char.bm)",
         {"Model: The model file (.bmo) of character file [" + dir +
          "/cut12head/char.bm] lacks lines its model needs (ear mouthC mouthO" + cutShort}},
        {"character:openmodel(model=old, filename=whole12/char.bm)", {}},
        {"character:openmodel(model=old, filename=cut12ear/char.bm)",
         {"Model: The model file (.bmo) of character file [" + dir +
          "/cut12ear/char.bm] lacks lines its model needs (ear" + cutShort}},
        {"character:casting(name=C)",
         {"character:casting: The required parameter model" + required}},
        {"character:talk(text=hello)", {"character:talk: The required parameter name" + required}},
        {"character:bow(NAME=A)", {"character:bow: The required parameter name" + required}},
        {"character:openmodel(model=m2)",
         {"character:openmodel: The required parameter filename" + required}},
        {"sound:playfile()", {"sound:playfile: The required parameter filename" + required}},
        {"title:on(text=\"<border width='x'>T</border>\")",
         {"The markup <border width='x'> is not a number (it takes 0 to 8); the letters keep "
          "the value they had."}},
        // Written empty is no file either: told as left out, not passed over in silence.
        {"character:talkfile(name=A, filename=\"\")",
         {"character:talkfile: The required parameter filename" + required}},
        // Without these the line would make a camera, or show a title, named "$".
        {"camera:position(x=1.0)", {"camera:position: The required parameter name" + required}},
        {"title:on(bg=black)", {"title:on: The required parameter text" + required}},
        {"sound:open(name=s, filename=nosuch.wav)", {"Sound: The file is not found. [nosuch.wav]"}},
        {"sound:open(name=s, filename=broken.wav)",
         {"Sound: The WAVE data is refused. [" + dir + "/broken.wav]"}},
        {"movie:open(name=m, filename=nosuch.mpg)", {"Movie: Cannot find movie file. nosuch.mpg"}},
        {"movie:open(name=m, filename=broken.mpg)",
         {"Movie: LoadMovieFile(const CHAR* filename): avformat_open_input: result = 'E_FAIL'",
          "Movie: The movie file cannot be read. [" + dir + "/broken.mpg]"}},
        {"prop:openmodel(name=p, filename=nosuch.obj)",
         {"Prop: Cannot open prop. There is no such file. nosuch.obj"}},
        {"prop:openmodel(name=p, filename=broken.obj)",
         {"Mesh: [" + dir + "/broken.obj] cannot be loaded",
          "Prop: Cannot open prop. Failed to retrieve data. " + dir + "/broken.obj"}},
        {"prop:openimageplate(name=p, filename=broken.png)",
         {"Picture: The image is refused (not a known picture format). [" + dir + "/broken.png]",
          "Prop: Cannot open imageplate. Failed to retrieve data. " + dir + "/broken.png"}},
        {"character:openmodel(model=long, filename=long30/char.bm)",
         {"Model: Character file [" + dir +
          "/long30/char.bm]: line 5 is longer than 1024 "
          "characters."}},
        {"sound:playfile(filename=show.snd)",
         {"Sound: The file is no sound: it begins with neither a RIFF WAVE header, an ID3 tag "
          "nor an MP3 frame header. [" +
          dir + "/show.snd]"}},
        {"sound:playfile(filename=red.gif)",
         {"Sound: The file is no sound: it begins with neither a RIFF WAVE header, an ID3 tag "
          "nor an MP3 frame header. [" +
          dir + "/red.gif]"}},
        {"character:openmodel(model=cut, filename=cut30/char.bm)",
         {"Model: Character file [" + dir +
          "/cut30/char.bm] names no model part (no model_ line in a MODEL section); the file "
          "may be cut short."}},
        {"character:openmodel(model=long, filename=long12/char.bm)",
         {"Model: Character file [" + dir +
          "/long12/char.bm]: line 3 is longer than 1024 "
          "characters."}},
    };
    for (const Mistake &c : cases) {
        SCOPED_TRACE(c.statement);
        const Played p = Play("//! QORV Version 3.0\n"
                              "character:openmodel(model=sep30, filename=" +
                              Samples() +
                              "characters/sep30/char.bm)\n"
                              "character:casting(name=A, model=sep30)\n" +
                              c.statement + "\nwait(time=0.1)\n");
        EXPECT_TRUE(p.ended) << "the show did not end within " << kFrames << " frames";
        // The player's lines about the script's lines; the parser's own lines aside.
        std::vector<std::string> told;
        std::string all;
        for (const std::string &line : p.log) {
            // The casting's voice type, which the fixture lacks, is the speech's set-up.
            if (line.find("Script line ") != std::string::npos &&
                line.find("Parser: ") == std::string::npos &&
                line.find(": Voice: ") == std::string::npos) {
                told.push_back(line);
                all += line + "\n";
            }
        }
        ASSERT_EQ(told.size(), c.told.size()) << all;
        for (std::size_t i = 0; i < told.size(); ++i) {
            EXPECT_TRUE(told[i].find("] [WARNING] [") != std::string::npos ||
                        told[i].find("] [ERROR  ] [") != std::string::npos)
                << told[i];
            EXPECT_NE(told[i].find("] Script line 4: " + c.told[i]), std::string::npos) << told[i];
        }
    }
}

TEST_F(ScriptLog, BlanksInAnUnquotedValueAreToldAndQuotesKeepThem) {
    ASSERT_TRUE(folder_.Enter("english"));
    folder_.dir().write("my crate.obj", qorvtest::TempDir::read(Samples() + "props/crate.obj"));
    const std::string start = "//! QORV Version 3.0\nwait(time=0.1)\nwait(time=0.1)\n";
    // Unquoted, the blank is dropped and the file is not found: both told at line 4.
    Played p = Play(start + "prop:openmodel(name=p, filename=my crate.obj)\n");
    EXPECT_TRUE(p.ended);
    const std::vector<int> found = playertest::FindInOrder(
        p.log, {"] Parser: Script line 4: The blanks in the value my crate.obj are dropped; it "
                "reads mycrate.obj. Put the value in double quotes to keep them.",
                "] Script line 4: Prop: Cannot open prop. There is no such file. mycrate.obj"});
    EXPECT_GE(found[0], 0);
    EXPECT_GT(found[1], found[0]);
    // Quoted, the name stands as written and the prop opens without a word.
    p = Play(start + "prop:openmodel(name=p, filename=\"my crate.obj\")\n");
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(playertest::CountContaining(p.log, "Script line 4"), 0);
    EXPECT_EQ(playertest::CountContaining(p.log, "] [WARNING] ["), 0);
    EXPECT_EQ(playertest::CountContaining(p.log, "] [ERROR  ] ["), 0);
}

TEST_F(ScriptLog, RefusalsOfTheConfigurationReachTheLogOnceItOpens) {
    ASSERT_TRUE(folder_.Enter("english"));
    const std::string dir = folder_.dir().path();
    folder_.dir().write(
        "VynConfig.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<VynCoreConfig>\n"
        "  <Item name=\"DriverType\" type=\"int\">0</Item>\n"
        "  <Item name=\"Language\" type=\"char\">English</Item>\n"
        "  <Group name=\"Log\"><Item name=\"LogLevel\" type=\"int\">3</Item></Group>\n"
        "  <Group name=\"Voice\">\n"
        "    <Group name=\"man_ja\">\n"
        "      <Item name=\"engineName\" type=\"char\">OpenJTalk</Item>\n"
        "      <Item name=\"pitch\" type=\"float\">1e39</Item>\n"
        "      <Item name=\"halfTone\" type=\"float\">-inf</Item>\n"
        "    </Group>\n"
        "  </Group>\n"
        "</VynCoreConfig>\n");
    folder_.dir().write("Fonts.xml",
                        "<FontList>\n"
                        "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' Page='0' ID='1'/>\n"
                        "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' Page='nan' ID='2'/>\n"
                        "</FontList>\n");
    const Played p = Play("//! QORV Version 3.0\nwait(time=0.1)\n");
    EXPECT_TRUE(p.ended);
    const std::string head = "XmlParser: Configuration file [" + dir;
    const std::string unused = " is not used, since no float holds its value ";
    EXPECT_EQ(playertest::CountContaining(p.log, head + "/VynConfig.xml], line 9: item pitch" +
                                                     unused + "1e39."),
              1);
    EXPECT_EQ(playertest::CountContaining(p.log, head + "/VynConfig.xml], line 10: item halfTone" +
                                                     unused + "-inf."),
              1);
    EXPECT_EQ(playertest::CountContaining(p.log, head + "/Fonts.xml], line 3: item Page" + unused +
                                                     "nan."),
              1);
}

// The log read as docs/program.md says, strictly: false with iconv's complaint when a byte
// does not decode.
bool DecodesStrictly(const std::string &log, std::string &text) {
    const qorvtest::ProcessResult decoded =
        qorvtest::RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8", log});
    text = decoded.out;
    if (decoded.exitCode != 0) {
        text = decoded.err;
    }
    return decoded.exitCode == 0;
}

// Names, values and a file name in Japanese, full-width and emoji, each logged by a mistake.
const char kUtf8Script[] = "//! QORV Version 3.0, encoding = \"utf-8\"\n"
                           "character:casting(name=花子, model=nomodel)\n"
                           "camera:position(name=cam, x=１．０)\n"
                           "character:talk(name=太郎, text=\"こんにちは😀\")\n"
                           "character:talk(name=😀, text=\"ＡＢＣ\")\n"
                           "sound:open(name=音, filename=音楽😀.wav)\n"
                           "wait(time=0.1)\n";

TEST_F(ScriptLog, TheWholeLogDecodesAfterAUtf8Script) {
    struct Language {
        const char *fixture;
        std::vector<std::string> lines; //!< decoded, in order
    } languages[] = {
        {"english",
         {"Script line 2: character:casting: There is no object named 'nomodel' for this command.",
          "Script line 3: camera:position: x=１．０ is not a number; the default 0.0 is used "
          "instead.",
          "Script line 4: character:talk: There is no object named '太郎' for this command.",
          "Script line 5: character:talk: There is no object named '?' for this command.",
          "Script line 6: Sound: The file is not found. [音楽?.wav]"}},
        {"japanese",
         {"スクリプト 3 行目: camera:position: x=１．０ は数値ではありません。既定値 0.0 "
          "を使います。",
          "スクリプト 4 行目: character:talk: このコマンドの対象となる '太郎' "
          "という名前のオブジェクトが"
          "ありません。",
          "スクリプト 5 行目: character:talk: このコマンドの対象となる '?' "
          "という名前のオブジェクトが"
          "ありません。",
          "スクリプト 6 行目: Sound: The file is not found. [音楽?.wav]"}},
    };
    for (const Language &language : languages) {
        SCOPED_TRACE(language.fixture);
        ASSERT_TRUE(folder_.Enter(language.fixture));
        EXPECT_TRUE(Play(kUtf8Script).ended);
        std::string text;
        ASSERT_TRUE(DecodesStrictly(folder_.dir().file("VynPlayer.log"), text)) << text;
        const std::vector<int> found =
            playertest::FindInOrder(qorvtest::Lines(text), language.lines);
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_GE(found[i], 0) << language.lines[i] << "\n" << text;
        }
    }
}

TEST_F(ScriptLog, AShiftJisScriptKeepsItsNames) {
    ASSERT_TRUE(folder_.Enter("japanese"));
    // 太郎 and 花子 in Shift-JIS.
    EXPECT_TRUE(Play("//! QORV Version 3.0\n"
                     "character:talk(name=\x91\xbe\x98\x59, text=hi)\n"
                     "sound:open(name=s, filename=\x89\xd4\x8e\x71.wav)\n"
                     "wait(time=0.1)\n")
                    .ended);
    std::string text;
    ASSERT_TRUE(DecodesStrictly(folder_.dir().file("VynPlayer.log"), text)) << text;
    const std::vector<int> found = playertest::FindInOrder(
        qorvtest::Lines(text), {"スクリプト 2 行目: character:talk: このコマンドの対象となる "
                                "'太郎' という名前のオブジェクトが"
                                "ありません。",
                                "スクリプト 3 行目: Sound: The file is not found. [花子.wav]"});
    EXPECT_GE(found[0], 0) << text;
    EXPECT_GE(found[1], 0) << text;
}

} // namespace
