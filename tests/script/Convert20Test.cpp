// Tests of the pre-3.0 converter: rewrite examples, classifier and number reader, its own line
// reading, the life of the shared tables, threads, long texts, and the qorv_convert20 tool over
// the fixtures in tests/scripts/converter20.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BinDir.h"
#include "ExecutionFolder.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "foundation/ConfigData.h"
#include "foundation/TextEncoding.h"
#include "script/Parser.h"
#include "script/ScriptConvert20to30.h"
#include "TextLines.h"

namespace {

using qorv::Parser;
using qorv::ScriptConvert20to30;
using qorvtest::TempDir;

// Every conversion in these tests is expected to start with this line, whether the rest is
// rewritten or copied, so the tables below leave it out and each comparison puts it in front. A
// null text gives this line and nothing more.
const std::string kHeader =
    "//! QORV Version 3.0  (converted to 3.0 but it needs to be corrected!)\n";

//! Holds the old tables for its lifetime, as a parser does.
struct TablesHeld {
    // Each readspec here is paired with one finalize, because the converter only rewrites while
    // someone holds its tables. A test that forgets the holder sees its lines come back as they
    // went in, under the header.
    TablesHeld() { ScriptConvert20to30::readspec(); }
    ~TablesHeld() { ScriptConvert20to30::finalize(); }
    // A copy would call finalize a second time for a single readspec and let go of tables that
    // another holder still counts on.
    TablesHeld(const TablesHeld &) = delete;
    TablesHeld &operator=(const TablesHeld &) = delete;
};

// The text goes in as a C string, so it ends at its first zero byte. Whether the old lines are
// rewritten or just copied depends on the tables being held at the moment of the call.
std::string Convert(const std::string &text) {
    return ScriptConvert20to30::convert(text.c_str());
}

// Binary mode keeps CR LF and Shift-JIS bytes as they are on the disk. A file that cannot be
// opened reads as an empty string, so a missing fixture shows up as a failed comparison and not as
// an error here.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Fixture(const std::string &name) {
    return qorvtest::TestsDir() + "/scripts/converter20/" + name;
}

// The folder is both the working folder and, through the environment variable, the execution
// folder of the child process. That is how a VynConfig.xml written into a test's own folder
// reaches the tool.
qorvtest::ProcessResult Tool(const std::vector<std::string> &args, const std::string &folder) {
    qorvtest::ProcessOptions options;
    options.folder = folder;
    options.setEnv[qorvtest::ExecutionFolder::Variable()] = folder;
    return qorvtest::RunProcess(qorvtest::BinDir() + "/qorv_convert20", args, options);
}

// The bytes go in through standard input and the converted ones come back from standard output.
// The returned text means something only when exitCode is 0, so each caller checks that too.
std::string Iconv(const std::string &from, const std::string &to, const std::string &bytes,
                  int &exitCode) {
    qorvtest::ProcessOptions options;
    options.input = bytes;
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess("iconv", {"-f", from, "-t", to}, options);
    exitCode = result.exitCode;
    return result.out;
}

// ---- rewrite examples ----

struct Example {
    // The input is one whole text for one conversion. Rows about the pending attachment need
    // several lines in one input, because what an attach leaves pending is forgotten when the
    // conversion ends.
    const char *input;
    const char *output; //!< without the header line
};

TEST(Examples, EveryExampleConvertsExactly) {
    // Without this holder each statement would be copied unchanged, and only the rows whose output
    // equals their input could pass.
    const TablesHeld held;
    // Some numbers change on the way. Movie frames are divided by 30, so from=30,to=60 becomes
    // from=1.00, to=2.00 and frame=90 becomes 3.00. A fadetime of 1.5 gives time=2.00, while 0 and
    // 0.0005 both give 1000.0. Joint names count by case: rotz=5 is written as rz=0.0 for LeftShin
    // but as rz=5.00 for leftshin. A position becomes an attach only when it directly follows an
    // attach of the same prop with an unquoted switch=on; another prop's position, or a second
    // attach with a quoted "on", ends that.
    const std::vector<Example> examples = {
        // Text shapes.
        {"", ""},
        {"character:bow(name=A)",
         "character: bow(name=A, type=normal, speed=1.00, level=30.00, wait=yes)\n"},
        {"\n  \t\n", "\n\n"},
        {"// note\n", "// note\n"},
        {"//! QORV Version 2.0\n", "//! QORV Version 2.0\n"},
        {"character:bow(name=A) // note\n",
         "character: bow(name=A, type=normal, speed=1.00, level=30.00, wait=yes)\n"},
        {"character:bow(name=A) // note, with a comma\n",
         "character:bow(name=A)// note, with a comma\n"},
        {"/* block */\n", "/*block*/\n"},
        // Lines that are no old statement.
        {"character:dance(name=A)\n", "character:dance(name=A)\n"},
        {"character:bow(name=A\n", "character:bow(name=A\n"},
        {"character:bow(name=A,nod=1)\n", "character:bow(name=A,nod=1)\n"},
        {"character:bow(name=A,speed)\n", "character:bow(name=A,speed)\n"},
        {"character:talk(name=A,text=\"hi)\n", "character:talk(name=A,text=\"hi)\n"},
        {"wait(time=1.0)\n", "wait(time=1.0)\n"},
        {"character:wait_talk(name=A)\n", "character:wait_talk(name=A)\n"},
        {"Character:bow(name=A)\n", "Character:bow(name=A)\n"},
        // Defaults and given values.
        {"character:bow()\n",
         "character: bow(name=$, type=normal, speed=1.00, level=30.00, wait=yes)\n"},
        {"character:bow(name=A,speed=*)\n",
         "character: bow(name=A, type=normal, speed=1.00, level=30.00, wait=yes)\n"},
        {"character:bow(name=A,speed=)\n",
         "character: bow(name=A, type=normal, speed=1.00, level=30.00, wait=yes)\n"},
        {"character:bow(name=A,wait=no,speed=2.0)\n",
         "character: bow(name=A, type=normal, speed=2.00, level=30.00, wait=no)\n"},
        {"character:bow(name=A,wait=maybe)\n",
         "character: bow(name=A, type=normal, speed=1.00, level=30.00, wait=no)\n"},
        {"character:bow(name=A)ignored,x\n", "character:bow(name=A)ignored,x\n"},
        {"character:bow(name=A)ignored\n",
         "character: bow(name=A, type=normal, speed=1.00, level=30.00, wait=yes)\n"},
        {"character:bow(name=\"A B\",speed=-0.5)\n",
         "character: bow(name=\"A B\", type=normal, speed=-0.50, level=30.00, wait=yes)\n"},
        {"character:talk(name=A,text=\"a, b) c\")\n",
         "character: talk(name=A, text=\"a, b) c\", lipsync=1.00, caption=, speed=1.00, "
         "pitch=1.00, intonation=1.00, volume=1.00, wait=yes)\n"},
        // Rows of the rules.
        {"character:walk()\n",
         "character: walk(name=$, x=0.00, z=10.00, speed=1.00, updown=0.00, bodyswing=0.00, "
         "armswing=0.00, hipswing=0.00, headswing=0.00, wait=yes)\n"},
        {"character:walk(name=A,step=2,compass=*)\n",
         "character: walk(name=A, x=0.00, z=10.00, speed=1.00, raise=2.00, updown=0.00, "
         "bodyswing=0.00, armswing=0.00, hipswing=0.00, headswing=0.00, wait=yes)\n"},
        {"camera:movement(name=c,time=2)\n",
         "camera: move(name=c, ry=0.00, rx=0.00, rz=0.00, x=0.00, y=1.00, z=3.00, vangle=50.00, "
         "transition=continuous, type=servo, speed=2.00s, wait=yes)\n"},
        {"camera:movement(name=c,time=2,transition=cut)\n",
         "camera: position(name=c, ry=0.00, rx=0.00, rz=0.00, x=0.00, y=1.00, z=3.00, "
         "vangle=50.00)\n"},
        {"camera:movement(name=c,transition=discontinuous)\n",
         "camera: move(name=c, ry=0.00, rx=0.00, rz=0.00, x=0.00, y=1.00, z=3.00, vangle=50.00, "
         "transition=discontinuous, type=servo, speed=1.00, wait=yes)\n"},
        {"sound:mixer(source=s,action=fadeout,fadetime=0)\n",
         "sound: fade(source=s, level=off, time=1000.0)\n"},
        {"sound:mixer(source=s,action=fadein,level=0.5,fadetime=0.0005)\n",
         "sound: fade(source=s, level=0.50, time=1000.0)\n"},
        {"sound:mixer(source=s,action=fadein,fadetime=1.5)\n",
         "sound: fade(source=s, level=0.00, time=2.00)\n"},
        {"sound:mixer(source=s,action=cutin,level=0.5)\n", "sound: level(source=s, level=0.50)\n"},
        {"sound:mixer(source=s,action=stop)\n", "\n"},
        {"movie:play(name=m,from=30,to=60)\n",
         "movie: play(name=m, from=1.00, to=2.00, speed=1.00, repeat=1.00, wait=yes)\n"},
        {"movie:wait_playfile(frame=90)\n", "movie: wait_playfile(time=3.00)\n"},
        {"movie:wait_playfile(frame=90f)\n", "movie: wait_playfile(time=3.00)\n"},
        {"movie:wait_playfile(frame=late)\n", "movie: wait_playfile(time=0.00)\n"},
        {"movie:goto(name=m,frame=0)\n", "movie: goto(name=m, time=0.00)\n"},
        {"movie:wait_play(name=m , frame=30)\n", "movie:wait_play(name=m,frame=30)\n"},
        {"character:setvoice(name=A,voicetype=\"male02\")\n",
         "character: setvoice(name=A, voicetype=oldman_ja)\n"},
        {"character:setvoice(name=A,voicetype=male01)\n",
         "character: setvoice(name=A, voicetype=man_ja)\n"},
        {"character:setvoice(name=A,voicetype=male01\")\n",
         "character:setvoice(name=A,voicetype=male01\")\n"},
        {"character:setvoice(name=A,voicetype=\"robot\")\n",
         "character: setvoice(name=A, voicetype=\"robot\")\n"},
        {"character:setvoice(name=A)\n", "character: setvoice(name=A, voicetype=$)\n"},
        {"light:model(name=l,type=pointspot)\n",
         "light: point(name=l, r=1.00, g=1.00, b=1.00, x=0.00, y=-1.00, z=0.00, constant=1.00, "
         "linear=0.00, quadratic=0.00)\n"},
        {"light:model(name=l,type=sun)\n", "\n"},
        {"light:model(name=l,type=Flat)\n", "\n"},
        {"character:definepose(name=A,pose=p,joint=LeftShin,rotx=10,rotz=5,movex=*)\n",
         "character: definepose(name=A, pose=p, joint=LeftShin, rx=10.00, rz=0.0, mx=*)\n"},
        {"character:definepose(name=A,pose=p,joint=leftshin,rotz=5,movez=)\n",
         "character: definepose(name=A, pose=p, joint=leftshin, rz=5.00, mz=*)\n"},
        {"character:position(name=A,d=90)\n",
         "character: position(name=A, x=0.00, y=0.00, z=0.00, rx=0.0, ry=90.00, rz=0.0, "
         "posture=standing)\n"},
        {"character:bindmodel(name=A,modelname=BOBBY)\n",
         "character: openmodel(model=BOB, filename=\"Character\\bob\\bob.bm\")\n"
         "character: casting(name=A, model=BOBBY)\n"},
        {"character:bindmodel(name=A,modelname=MARY)\n",
         "character: openmodel(model=MARY, filename=\"Character\\mary\\mary.bm\")\n"
         "character: casting(name=A, model=MARY)\n"},
        {"set:change(name=mydefault)\n",
         "set: openmodel(name=default, filename=\"Set\\normal\\normal.obj\")\n"
         "set: change(name=mydefault)\n"},
        {"character:casting(name=A)\n", "\n"},
        {"character:definesequencepose(name=A,sequencepose=s,pose=p,style=linear)\n",
         "character: definesequencepose(name=A, sequencepose=s, pose=p, speed=1.00, "
         "type=linear)\n"},
        {"sound:wait_mixer(source=s)\n", "movie: wait_fade(source=s)\n"},
        {"character:step(name=A,step=,waistlevel=0.5)\n",
         "character: step(name=A, x=0.00, z=0.00, speed=1.00, waistlevel=0.50, updown=0.00, "
         "bodyswing=0.00, armswing=0.00, hipswing=0.00, headswing=0.00, wait=yes)\n"},
        // The pending attachment.
        {"prop:attach(name=cup,charactername=ann,joint=hand,switch=on)\n"
         "prop:position(name=cup,x=0.1)\n",
         "prop: attach(name=cup, target=ann, joint=hand, switch=on)\n"
         "prop: attach(name=cup, target=ann, joint=hand, x=0.10, y=0.00, z=0.00, rx=0.00, "
         "ry=0.00, rz=0.00, scale=1.00)\n"},
        {"prop:attach(name=cup,charactername=ann,joint=hand,switch=on)\n"
         "prop:position(name=hat,x=0.1)\n"
         "prop:position(name=cup,x=0.2)\n",
         "prop: attach(name=cup, target=ann, joint=hand, switch=on)\n"
         "prop: position(name=hat, x=0.10, y=0.00, z=0.00, rx=0.00, ry=0.00, rz=0.00, "
         "scale=1.00)\n"
         "prop: position(name=cup, x=0.20, y=0.00, z=0.00, rx=0.00, ry=0.00, rz=0.00, "
         "scale=1.00)\n"},
        {"prop:attach(name=cup,charactername=ann,joint=hand,switch=on)\n"
         "prop:attach(name=cup,charactername=ann,joint=hand,switch=\"on\")\n"
         "prop:position(name=cup)\n",
         "prop: attach(name=cup, target=ann, joint=hand, switch=on)\n"
         "prop: attach(name=cup, target=ann, joint=hand, switch=\"on\")\n"
         "prop: position(name=cup, x=0.00, y=0.00, z=0.00, rx=0.00, ry=0.00, rz=0.00, "
         "scale=1.00)\n"},
    };
    // Each row is a conversion of its own, and a failing one prints its input and lets the rest
    // run, so one changed rule shows all the rows it touches.
    for (const Example &example : examples)
        EXPECT_EQ(kHeader + example.output, Convert(example.input)) << example.input;
}

// A statement is read up to its fiftieth parameter. When a key is given more than once the last
// value read wins, so speed=0 to speed=49 come out as speed=49.00, which also proves that the
// fiftieth was still read.
TEST(Examples, ParametersPastTheFiftiethAreIgnored) {
    const TablesHeld held;
    std::string fifty;
    for (int i = 0; i < 50; ++i)
        fifty += "speed=" + std::to_string(i) + ",";
    // The other values are the defaults of bow, since only speed is given; the name falls back to
    // the dollar sign.
    const std::string bow =
        "character: bow(name=$, type=normal, speed=49.00, level=30.00, wait=yes)\n";
    // The 51st would fail the statement (no such key, no "="), but it is never read.
    EXPECT_EQ(kHeader + bow, Convert("character:bow(" + fifty + "nod=1)\n"));
    // The same limit with a parameter that lacks its equals sign: it stands fifty-first, so it
    // does not spoil the statement either.
    EXPECT_EQ(kHeader + bow, Convert("character:bow(" + fifty + "nod)\n"));
    // Within the fifty it does fail.
    const std::string fortyNine = fifty.substr(0, fifty.rfind("speed="));
    // Cutting at the last "speed=" removes "speed=49," and leaves 49 parameters with their
    // trailing comma. The unknown key nod is now the fiftieth, so it is read, and the whole line
    // is copied instead of rewritten.
    EXPECT_EQ(kHeader + "character:bow(" + fortyNine + "nod=1)\n",
              Convert("character:bow(" + fortyNine + "nod=1)\n"));
}

// The first text ends right after an attach that would turn a following position of cup into a
// second attach. The second call must give a plain position, so the converter has to drop that
// state between two texts.
TEST(Examples, PendingAttachmentDoesNotOutliveAConversion) {
    const TablesHeld held;
    Convert("prop:attach(name=cup,charactername=ann,joint=hand,switch=on)\n");
    EXPECT_EQ(kHeader + "prop: position(name=cup, x=0.00, y=0.00, z=0.00, rx=0.00, ry=0.00, "
                        "rz=0.00, scale=1.00)\n",
              Convert("prop:position(name=cup)\n"));
}

TEST(Examples, NumbersIgnoreTheProcessLocale) {
    // A German locale, built into a private folder, writes and reads a decimal comma.
    if (!qorvtest::HaveProgram("localedef"))
        GTEST_SKIP() << "localedef not installed";
    // The folder has to live until the locale has been loaded from it, so it belongs to the whole
    // test and not to an inner block.
    TempDir locales;
    const qorvtest::ProcessResult made = qorvtest::RunProcess(
        "localedef", {"-i", "de_DE", "-f", "UTF-8", locales.file("de_DE.UTF-8")});
    ASSERT_TRUE(made.exitCode == 0 || made.exitCode == 1) << made.err; // 1: warnings only
    const char *oldPath = std::getenv("LOCPATH");
    // The value is copied before setenv, which may change or free the string that getenv pointed
    // to. After that, oldPath only tells whether the variable was set at all.
    const std::string saved = oldPath ? oldPath : "";
    // The C library looks for locale files when setlocale runs, so the path has to be set before
    // that call.
    setenv("LOCPATH", locales.path().c_str(), 1);
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, "de_DE.UTF-8"));
    // With a decimal comma in force atof stops at the point and reads 1.5 as 1. If this gave 1.5,
    // the locale would not be active and the test below would prove nothing.
    EXPECT_EQ(1.0, std::atof("1.5")); // the locale is really in force

    // The result is kept outside the block so that the locale and LOCPATH can be put back before
    // the comparison; a mismatch then leaves no German locale behind for later tests.
    std::string converted;
    {
        const TablesHeld held;
        converted = Convert("character:bow(name=A,speed=1.5,level=-0.25)\n"
                            "sound:mixer(source=s,action=fadein,fadetime=1.5)\n");
    }
    // The locale belongs to the whole process, so it goes back to "C", the one a program starts
    // with, before any other test reads or prints numbers.
    std::setlocale(LC_ALL, "C");
    if (oldPath)
        setenv("LOCPATH", saved.c_str(), 1);
    else
        unsetenv("LOCPATH");
    // A converter that followed the locale would read 1.5 as 1 and write a comma in its numbers.
    // The fade line covers the time value as well, which goes from 1.5 to 2.00.
    EXPECT_EQ(kHeader + "character: bow(name=A, type=normal, speed=1.50, level=-0.25, wait=yes)\n"
                        "sound: fade(source=s, level=0.00, time=2.00)\n",
              converted);
}

// ---- classifier and number reader ----

TEST(Classifier, ValueTypes) {
    // The expected type is the converter's own code for the form of a value: 2 a plain number, 3 a
    // percentage, 4 seconds, 5 dB, 6 pix, 7 a colour, 10 a single star, and 0 for whatever fits
    // none of them, null and empty text included.
    struct Case {
        const char *text;
        int type;
    };
    // The rows mark the borders between the forms. The unit must follow a number directly and
    // match in case, so 3dB is 5 but 3db is 0. A colour needs the hash sign and exactly six hex
    // digits, so 123456 is a plain number and 00ff00 is nothing. Digits and points are not counted
    // further: 1.2.3 still passes as a number, but a second or a trailing minus does not.
    const std::vector<Case> cases = {
        {nullptr, 0},   {"", 0},        {"50%", 3},         {"a%", 0},    {"2s", 4},
        {"yes", 0},     {"1%s", 0},     {"-3dB", 5},        {"3db", 0},   {"12pix", 6},
        {"1xpix", 0},   {"*", 10},      {"**", 0},          {"1.0", 2},   {"-1.0", 2},
        {"3", 2},       {"1.2.3", 2},   {"--1", 0},         {"1-", 0},    {"123456", 2},
        {"00ff00", 0},  {"#ff00AA", 7}, {"#FF00aa", 7},     {"#ff00", 0}, {"#ff00aa0", 0},
        {"#gg0000", 0}, {"25f", 0},     {"transparent", 0}, {"$", 0},     {"normal", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.type, ScriptConvert20to30::checkLetterType(c.text))
            << (c.text ? c.text : "(null)");
}

// The caller passes the type and the reader does not check it against the text: 2.5 with type 10
// still gives 2.5, while 3 with type 0 or 8 gives 0. A type from 2 to 6 gives the leading number,
// and 0 when there is none.
TEST(Classifier, NumberReader) {
    struct Case {
        const char *text;
        int type;
        float number;
    };
    // The words nan and inf and the text 0x10 are here because strtod would take them as
    // not-a-number, infinity and 16; this reader must give 0 for all three. The lone s and ix
    // check that a text as short as its unit, or shorter, is read as 0. The results are exact in
    // binary, so comparing them without a tolerance holds.
    const std::vector<Case> cases = {
        {"2", 2, 2.0f},       {"2s", 2, 2.0f},    {"word", 2, 0.0f},   {"*", 10, 0.0f},
        {"2.5", 10, 2.5f},    {"-0.5", 2, -0.5f}, {".5", 2, 0.5f},     {"1e2", 2, 100.0f},
        {"1e", 2, 1.0f},      {"nan", 2, 0.0f},   {"inf", 2, 0.0f},    {"0x10", 2, 0.0f},
        {"-", 2, 0.0f},       {"\"2\"", 2, 0.0f}, {"50%", 3, 50.0f},   {"1.5s", 4, 1.5f},
        {"s", 4, 0.0f},       {"-6dB", 5, -6.0f}, {"12pix", 6, 12.0f}, {"ix", 6, 0.0f},
        {"#ff0000", 7, 0.0f}, {"3", 0, 0.0f},     {"3", 8, 0.0f},      {"25f", 9, 0.0f},
        {nullptr, 2, 0.0f},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.number, ScriptConvert20to30::letter2Float(c.text, c.type))
            << (c.text ? c.text : "(null)") << " type " << c.type;
}

// ---- reading ----

TEST(Reading, LineReader) {
    // The reader has three results: the line with its blanks removed outside quotes, a flag for a
    // quote left open at the line's end, and the place where the next line starts.
    struct Case {
        const char *text;
        const char *line;
        bool unclosed;
        int consumed; //!< characters up to the next line; -1 when the text ended
    };
    // The consumed count includes the line end: "a b\tc\r\n" is five characters, a CR and an LF,
    // so 7. After a double slash the blanks stay, and a quote there does not set the flag. Slashes
    // separated by a blank open no comment while reading, though they come out joined. A text that
    // ends without an LF still gives its last line, together with a null pointer.
    const std::vector<Case> cases = {
        {"a b\tc\r\nnext", "abc", false, 7},
        {" a ( b = \" x \t y \" )\n", "a(b=\" x \t y \")", false, 21},
        {"a // x, \"y\"\r\n", "a// x, \"y\"", false, 13},
        {"\" // not a comment \"\n", "\" // not a comment \"", false, 21},
        {"/* x */\n", "/*x*/", false, 8},
        {"a / / b\n", "a//b", false, 8},
        {"a\r\r\n", "a", false, 4},
        {"text=\"open \n", "text=\"open ", true, 12},
        {"last line", "lastline", false, -1},
        {"last \"open", "last\"open", true, -1},
        {"\n", "", false, 1},
    };
    for (const Case &c : cases) {
        // Both results start with values that no row expects, so a reader that adds to the line or
        // leaves the flag alone is noticed.
        std::string line = "old";
        qorv::uINT32 unclosed = 7;
        const char *next = ScriptConvert20to30::readandunifyqorvConv(c.text, line, unclosed);
        EXPECT_EQ(c.line, line) << c.text;
        EXPECT_EQ(c.unclosed ? 1u : 0u, unclosed) << c.text;
        if (c.consumed < 0)
            EXPECT_EQ(nullptr, next) << c.text;
        else
            EXPECT_EQ(c.text + c.consumed, next) << c.text;
    }
}

TEST(Reading, TokenCutter) {
    std::string token = "old";
    // The colon at index 3 lies inside quotes and must not cut. The one at index 6 does, so the
    // rest starts at index 7 with the d, and the token keeps its quotes.
    const char *text = "a\"b:c\":d";
    EXPECT_EQ(text + 7, ScriptConvert20to30::extractstr(text, ":", token));
    EXPECT_EQ("a\"b:c\"", token);
    // A text without the delimiter has no rest, and null says so. What the token holds then is not
    // fixed here.
    EXPECT_EQ(nullptr, ScriptConvert20to30::extractstr("no delimiter", ":", token));
}

TEST(Reading, WholeTexts) {
    const TablesHeld held;
    const std::string bow =
        "character: bow(name=A, type=normal, speed=1.00, level=30.00, wait=yes)";
    struct Case {
        const char *input;
        std::string output;
    };
    // Each output ends in a line end even where its input does not. Blanks after the last line end
    // add no line, but a single quote among them makes that stretch a line of its own, which is
    // copied.
    const std::vector<Case> cases = {
        // CR goes everywhere, the last line needs no line end, trailing blanks end the text.
        {"character:bow(name=A)\r\n\r\nchara\rcter:bow(name=A)", bow + "\n\n" + bow + "\n"},
        {"character:bow(name=A)\n \t\r", bow + "\n"},
        {"character:bow(name=A)\n \t\"", bow + "\n\"\n"},
        {" \t\r\n", "\n"},
        // Comments stay in the line; a quote inside a comment opens nothing.
        {"  // a \"quoted\" note\n// second: line\n", "// a \"quoted\" note\n// second: line\n"},
        {"character:bow(name=A)//\"\ncharacter:bow(name=A)", bow + "\n" + bow + "\n"},
        // A line left inside quotes is copied as read, and the next line is read afresh.
        {"character:talk(name=A,text=\"a  b)\ncharacter:bow(name=A)\n",
         "character:talk(name=A,text=\"a  b)\n" + bow + "\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kHeader + c.output, Convert(c.input)) << c.input;
    // Null is accepted and behaves like an empty text; no line is added after the header.
    EXPECT_EQ(kHeader, ScriptConvert20to30::convert(nullptr));
}

// ---- life of the shared tables ----

const char *const kOldLine = "character:bow(name=A)\n";
// This is built from kHeader when the program starts, which works because objects in one source
// file are initialized in the order they are written; it must stay below kHeader.
const std::string kConverted =
    kHeader + "character: bow(name=A, type=normal, speed=1.00, level=30.00, wait=yes)\n";
// With no tables the header is still written and the line follows unchanged, which is how the
// tests below tell whether the tables are there.
const std::string kCopied = kHeader + kOldLine;

TEST(Lifetime, TablesLiveWhileAnyParserLives) {
    // The tables are shared by the whole process, so this holds only if each test that ran before
    // let go of them again.
    EXPECT_EQ(kCopied, Convert(kOldLine)); // nobody holds them yet
    auto first = std::make_unique<Parser>();
    EXPECT_EQ(kConverted, Convert(kOldLine));
    auto second = std::make_unique<Parser>();
    // The holders overlap on purpose: the parser that first built the tables goes before the later
    // ones. Tables owned by their builder, and not counted, would be gone at the next line.
    first.reset(); // the first parser gone: the second one still holds them
    EXPECT_EQ(kConverted, Convert(kOldLine));
    auto third = std::make_unique<Parser>();
    second.reset();
    EXPECT_EQ(kConverted, Convert(kOldLine));
    third.reset();
    // The last holder has gone, so the tables must be empty again and the old line is copied.
    EXPECT_EQ(kCopied, Convert(kOldLine));
    // Built again by the next parser.
    auto fourth = std::make_unique<Parser>();
    // Emptying them is not final: a new parser after the count fell to zero has to fill them
    // again.
    EXPECT_EQ(kConverted, Convert(kOldLine));
    fourth.reset();
    EXPECT_EQ(kCopied, Convert(kOldLine));
}

// Switching the converter off for one parser does not stop that parser from taking and releasing
// the tables, so its end must give back only its own hold. Three rounds would show a count that
// slips by one each time.
TEST(Lifetime, ACollectorsParserDoesNotEmptyThePlayersTables) {
    auto player = std::make_unique<Parser>();
    for (int i = 0; i < 3; ++i) {
        auto collector = std::make_unique<Parser>();
        collector->SetUseConverter(false);
        collector.reset();
        // The check comes after the collector is destroyed, because its destructor is the step
        // that could empty the tables under the player.
        EXPECT_EQ(kConverted, Convert(kOldLine)) << i;
    }
    player.reset();
    EXPECT_EQ(kCopied, Convert(kOldLine));
}

// Initialize empties the tables whatever is held at that moment, so the holder made before it no
// longer helps. A new readspec afterwards must fill them again and not take them for filled
// because of the earlier hold.
TEST(Lifetime, InitializeEmptiesTheTables) {
    const TablesHeld held;
    ScriptConvert20to30::initialize();
    EXPECT_EQ(kCopied, Convert(kOldLine));
    const TablesHeld again;
    EXPECT_EQ(kConverted, Convert(kOldLine));
}

// ---- threads ----

TEST(Threads, ConvertingWhileParsersComeAndGo) {
    // The player's parser holds the tables throughout; collectors' parsers come and go on
    // another thread. Every conversion must be whole.
    auto player = std::make_unique<Parser>();
    std::string text;
    std::string expected = kHeader;
    for (int i = 0; i < 50; ++i) {
        // Each attach is followed by a walk or by the end of the text, so nothing pending is used
        // up and the fifty repeats all give the same two lines.
        text += "character:walk(name=A)\nprop:attach(name=p,charactername=A,joint=j,switch=on)\n";
        expected += "character: walk(name=A, x=0.00, z=10.00, speed=1.00, updown=0.00, "
                    "bodyswing=0.00, armswing=0.00, hipswing=0.00, headswing=0.00, wait=yes)\n"
                    "prop: attach(name=p, target=A, joint=j, switch=on)\n";
    }
    // The other thread sets this flag through a reference, so it has to outlive the thread; the
    // join below makes sure of that.
    std::atomic<bool> done{false};
    std::thread collectors([&done] {
        for (int i = 0; i < 20; ++i) {
            auto parser = std::make_unique<Parser>();
            parser->SetUseConverter(false);
        }
        done = true;
    });
    int conversions = 0;
    int wrong = 0;
    // The loop goes on until the other thread is done, but makes at least 20 conversions even if
    // that thread finishes at once, and at most 100000 if it is slow.
    for (; conversions < 100000 && (!done || conversions < 20); ++conversions) {
        // Mismatches are counted and reported once after the loop, since a broken lock could
        // otherwise print thousands of long texts.
        if (Convert(text) != expected)
            ++wrong;
    }
    // The join comes before the checks because destroying a thread that was not joined ends the
    // whole program.
    collectors.join();
    EXPECT_EQ(0, wrong) << "of " << conversions;
}

TEST(Threads, WithoutAHolderEveryConversionIsWholeEitherWay) {
    // No parser lives on this side: the tables come and go with the other thread's parsers,
    // so each conversion is either a whole conversion or a whole copy, never a mixture.
    const std::string text = "character:bow(name=A)\ncharacter:bow(name=B)\n";
    // Two statements are the least that can show a mixture: if the tables went away between them,
    // the first line would be converted and the second copied, and the result would match neither
    // text.
    const std::string converted =
        kHeader + "character: bow(name=A, type=normal, speed=1.00, level=30.00, wait=yes)\n"
                  "character: bow(name=B, type=normal, speed=1.00, level=30.00, wait=yes)\n";
    const std::string copied = kHeader + text;
    std::atomic<bool> done{false};
    // Each parser is a temporary that dies at the end of its own statement, so the tables are
    // built and emptied again on each of the 20 rounds.
    std::thread parsers([&done] {
        for (int i = 0; i < 20; ++i)
            std::make_unique<Parser>();
        done = true;
    });
    int conversions = 0;
    int wrong = 0;
    for (; conversions < 100000 && (!done || conversions < 20); ++conversions) {
        const std::string result = Convert(text);
        if (result != converted && result != copied)
            ++wrong;
    }
    parsers.join();
    EXPECT_EQ(0, wrong) << "of " << conversions;
    // After the join no parser is left, so from here only the plain copy is right; a converted
    // text would mean that a hold was leaked.
    EXPECT_EQ(copied, Convert(text));
}

// ---- long texts ----

TEST(Sizes, LongQuotedTalkText) {
    const TablesHeld held;
    // The piece holds what would split or shorten a statement outside quotes: a comma, brackets, a
    // tab and blanks. It is 21 characters long, so 477 of them make 10017 and the resize cuts the
    // text to exactly 10000. None of this may change inside the quotes.
    std::string words;
    while (words.size() < 10000)
        words += "Say, (this) \t again; ";
    words.resize(10000);
    const std::string quoted = "\"" + words + "\"";
    EXPECT_EQ(kHeader + "character: talk(name=A, text=" + quoted +
                  ", lipsync=1.00, caption=, speed=1.00, pitch=1.00, intonation=1.00, "
                  "volume=1.00, wait=yes)\n",
              Convert("character:talk(name=A,text=" + quoted + ")\n"));
}

// The output is much longer than the input: 1000 lines of 17 characters with their line ends
// become 138000 characters and the header, so room guessed from the input's size would not do.
TEST(Sizes, AThousandWalks) {
    const TablesHeld held;
    std::string text;
    std::string expected = kHeader;
    const std::string walk = "character: walk(name=$, x=0.00, z=10.00, speed=1.00, updown=0.00, "
                             "bodyswing=0.00, armswing=0.00, hipswing=0.00, headswing=0.00, "
                             "wait=yes)\n";
    // This guards the test's own numbers: if the defaults of walk change, it fails first and says
    // that the line's length is no longer the one meant here.
    ASSERT_EQ(138u, walk.size()); // 137 characters and the line end, from 16 characters
    for (int i = 0; i < 1000; ++i) {
        text += "character:walk()\n";
        expected += walk;
    }
    EXPECT_EQ(expected, Convert(text));
}

TEST(Sizes, ALongLineThatIsNoStatement) {
    const TablesHeld held;
    // The line is 20006 characters long with no line end, and the converter adds one. The comma
    // after the comment makes sure that a long line with a separator in it is still copied whole.
    const std::string line = "// " + std::string(20000, 'x') + ", y";
    EXPECT_EQ(kHeader + line + "\n", Convert(line));
}

// ---- the side file through the parser ----

TEST(SideFile, ConverterOffWritesNothing) {
    const qorv::CSTRING folder = qorv::ConfigData::GetInstance()->GetTemporaryPathA();
    const std::filesystem::path side = std::filesystem::path(folder) / "convertedFrom20.txt";
    // A side file left by an earlier run would make the first check fail for no reason. Removing a
    // file that is not there is no error.
    std::filesystem::remove(side);
    auto parser = std::make_unique<Parser>();
    parser->SetUseConverter(false);
    std::wstring path;
    qorv::ConvertMultiByteToWide(Fixture("v2_script.qorv"), path, qorv::CODE_KIND_UTF8);
    // Parsing an old script must succeed with the converter off as well; only the side file is
    // missing then.
    ASSERT_NE(nullptr, parser->Parse(path.c_str(), true));
    EXPECT_FALSE(std::filesystem::exists(side));
    // The same parser reads the same file again with only the switch changed, so the file that now
    // appears is due to the switch alone.
    parser->SetUseConverter(true);
    ASSERT_NE(nullptr, parser->Parse(path.c_str(), true));
    EXPECT_EQ(ReadAll(Fixture("v2_script.expected")), ReadAll(side.string()));
}

// ---- the qorv_convert20 tool over the fixtures ----

TEST(Tool, EveryOldCommand) {
    // An empty folder of its own keeps a configuration lying elsewhere from changing what the tool
    // does.
    TempDir start;
    const qorvtest::ProcessResult result = Tool({Fixture("all_commands.txt")}, start.path());
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(ReadAll(Fixture("all_commands.expected")), result.out);
}

TEST(Tool, ViaParserWritesTheSideFile) {
    TempDir start;
    const qorvtest::ProcessResult result =
        Tool({"--via-parser", Fixture("v2_script.qorv")}, start.path());
    ASSERT_EQ(0, result.exitCode) << result.err;
    // In this mode the output is one log line followed by the text of the side file, so the first
    // line end separates the two.
    const std::size_t end = result.out.find('\n');
    ASSERT_NE(std::string::npos, end);
    const std::string logLine = result.out.substr(0, end);
    // The engine's temporary folder is the tool's own and gone by now: only its form is known.
    const std::string prefix = "[INFO   ] Parser: Converted file was successfully written. /";
    const std::string suffix = "/convertedFrom20.txt";
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the line begins with the prefix.
    EXPECT_EQ(0u, logLine.rfind(prefix, 0)) << logLine;
    // This has to be sure before the next line takes the suffix off the end, or the subtraction
    // could wrap around. The length must be greater, not equal, so that some folder name stands
    // between the two.
    ASSERT_GT(logLine.size(), prefix.size() + suffix.size()) << logLine;
    EXPECT_EQ(suffix, logLine.substr(logLine.size() - suffix.size())) << logLine;
    EXPECT_EQ(ReadAll(Fixture("v2_script.expected")), result.out.substr(end + 1));
}

TEST(Tool, ReadOnlyModeWritesAndLogsNothing) {
    TempDir start;
    // The configuration must be in place before the tool starts, since it is looked for in the
    // folder given to the process. With it, even the log line of the test above has to be absent.
    start.write("VynConfig.xml", ReadAll(Fixture("readonly/VynConfig.xml")));
    const qorvtest::ProcessResult result =
        Tool({"--via-parser", Fixture("v2_script.qorv")}, start.path());
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ("", result.out);
}

TEST(Tool, ShiftJisVoiceNamesMapToVoiceTypes) {
    if (!qorvtest::HaveProgram("iconv"))
        GTEST_SKIP() << "iconv not installed";
    TempDir start;
    const qorvtest::ProcessResult result =
        Tool({"--via-parser", Fixture("voices_sjis.qorv")}, start.path());
    ASSERT_EQ(0, result.exitCode) << result.err;
    // Drops the log line. Without any line end, find gives npos, and adding one wraps to 0, so the
    // whole output would be compared and the test would fail with it in view.
    const std::string written = result.out.substr(result.out.find('\n') + 1);
    // Every line of the side file ends in CR LF; compared without the CR below.
    std::string side;
    // Going byte by byte is fine for Shift-JIS here, because the second byte of a two-byte
    // character is never a CR or an LF. The check looks at the written text, while the CR is taken
    // off the copy.
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\n') {
            EXPECT_TRUE(i > 0 && written[i - 1] == '\r') << "a bare LF at " << i;
            if (!side.empty() && side.back() == '\r')
                side.pop_back();
        }
        side += written[i];
    }
    int exitCode = -1;
    // The expected file is kept in UTF-8, so the result is converted before comparing; the exit
    // code also shows that the side file is valid CP932 throughout.
    const std::string utf8 = Iconv("CP932", "UTF-8", side, exitCode);
    EXPECT_EQ(0, exitCode);
    EXPECT_EQ(ReadAll(Fixture("voices_sjis.expected")), utf8);
    // The copied comment line and the talk text are the script's own Shift-JIS bytes.
    const std::vector<std::string> scriptLines =
        qorvtest::Lines(ReadAll(Fixture("voices_sjis.qorv")));
    const std::vector<std::string> sideLines = qorvtest::Lines(side);
    ASSERT_EQ(10u, scriptLines.size());
    ASSERT_EQ(11u, sideLines.size());
    EXPECT_EQ(scriptLines[1], sideLines[2]);
    const std::string &talk = scriptLines[9];
    // A quote byte cannot be the second half of a Shift-JIS character, so a plain search finds the
    // real opening quote.
    const std::size_t quote = talk.find('"');
    ASSERT_NE(std::string::npos, quote);
    // The last character of the script line is left out, because a rewritten talk goes on with its
    // other parameters after the text and does not close there. With a line of 40 characters and
    // the quote at 20, the 19 from 20 to 38 must be found.
    EXPECT_NE(std::string::npos, sideLines[10].find(talk.substr(quote, talk.size() - quote - 1)));
}

TEST(Tool, Utf8TwinKeepsTheVoiceNames) {
    TempDir start;
    // The same script in UTF-8 goes straight through the converter without the parser, so no log
    // line comes first and the output is compared as it is.
    const qorvtest::ProcessResult result = Tool({Fixture("voices_utf8.qorv")}, start.path());
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(ReadAll(Fixture("voices_utf8.expected")), result.out);
}

// The two voice fixtures must say the same thing in two encodings. Whoever edits the UTF-8 one has
// to make the Shift-JIS one from it again, or this fails.
TEST(Tool, ShiftJisFixtureIsTheIconvOfItsTwin) {
    if (!qorvtest::HaveProgram("iconv"))
        GTEST_SKIP() << "iconv not installed";
    int exitCode = -1;
    const std::string sjis =
        Iconv("UTF-8", "CP932", ReadAll(Fixture("voices_utf8.qorv")), exitCode);
    ASSERT_EQ(0, exitCode);
    EXPECT_EQ(sjis, ReadAll(Fixture("voices_sjis.qorv")));
}

} // namespace
