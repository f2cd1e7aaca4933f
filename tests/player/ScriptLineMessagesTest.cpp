// Mistaken scripts played by the player: every message about a line names it as the file counts
// it (header, comments, block comments and blank lines included), in main, interrupt and
// pre-3.0 scripts, from text and from files; a byte-order mark opens a UTF-8 script with no
// message, and bytes that are not UTF-8 in a UTF-8 script are told once, at their line. The
// show always reaches its last line. On the NULL driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "DispatchTestSupport.h"
#include "RunProcess.h"
#include "foundation/TextEncoding.h"

namespace {

//! A log line the play must write exactly once: its level and its message.
struct Told {
    const char *level; //!< "ERROR", "WARNING"
    std::string message;
    //! The log line after it (the statement a parse message quotes); empty for none.
    std::string next;
};

struct MistakeCase {
    const char *label;
    std::string script; //!< UTF-8
    std::vector<Told> told;
    bool fromFil = false; //!< the script is a FIL text's conversion, as a front end says
};

const char kLast[] = "light:point(name=last, r=1, g=1, b=1)\n";

std::string Skipped(int line) {
    return "Parser: Script line " + std::to_string(line) +
           ": Following line will be skipped due to error. ";
}

std::string Attention(int line) {
    return "Parser: Script line " + std::to_string(line) +
           ": Pay attention to following line because it includes above error (This line will "
           "not be skipped). ";
}

const std::vector<MistakeCase> &Cases() {
    static const std::vector<MistakeCase> cases = {
        {"a command no object has, after the header, a comment and a blank line",
         std::string("//! QORV Version 3.0\n// two characters meet\n\ncharacter:fly(name=Ann)\n") +
             kLast,
         {{"ERROR", "Parser: Script line 4: There is no such command: fly.", ""},
          {"ERROR", Skipped(4), "character:fly(name=Ann)"}}},
        {"an object word after a block comment",
         std::string("//! QORV Version 3.0\n/*\nrobot:walk(name=a)\n*/\nrobot:walk(name=a)\n") +
             kLast,
         {{"ERROR", "Parser: Script line 5: There is no such event: robot.", ""},
          {"ERROR", Skipped(5), "robot:walk(name=a)"}}},
        {"an unpaired double quote after blank lines",
         std::string("//! QORV Version 3.0\n\n\ndrawing:settext(name=words, text=\"hello)\n") +
             kLast,
         {{"ERROR",
           "Parser: Script line 4: There may be missing or mismatched double quotation mark. "
           "Following line will be skipped. ",
           "drawing:settext(name=words,text=\"hello)"}}},
        {"no parenthesis after the command",
         std::string("//! QORV Version 3.0\n// the end\ncaptionout\n") + kLast,
         {{"ERROR", "Parser: Script line 3: '(' after command may be missing.", ""},
          {"ERROR", Skipped(3), "captionout"}}},
        {"a parameter the command does not have",
         std::string("//! QORV Version 3.0\nlight:point(name=first, colour=red)\n") + kLast,
         {{"ERROR",
           "Parser: Script line 2: There is no such parameter: colour. This parameter will be "
           "ignored.",
           ""},
          {"ERROR", Attention(2), "light:point(name=first,colour=red)"}}},
        {"a direct command that does not exist, after a line with a trailing comment",
         std::string("//! QORV Version 3.0\ncaptionout() // quiet\nfly()\n") + kLast,
         {{"ERROR", "Parser: Script line 3: There is no such direct command: fly.", ""},
          {"ERROR", Skipped(3), "fly()"}}},
        {"a later parameter without a value",
         std::string("//! QORV Version 3.0\n\n\n\nwait(time=0, later)\n") + kLast,
         {{"ERROR", "Parser: Script line 5: ')' after parameters may be missing.", ""},
          {"ERROR", Skipped(5), "wait(time=0,later)"}}},
        {"a name no object has, after comments, a blank line and a block comment",
         std::string("//! QORV Version 3.0\n// cast\n// set\n\n/*\nold lines\n*/\n"
                     "prop:position(name=ghost, x=1)\n") +
             kLast,
         {{"WARNING",
           "Script line 8: prop:position: There is no object named 'ghost' for this command.",
           ""}}},
        {"CR LF line ends",
         std::string("//! QORV Version 3.0\r\n\r\ncharacter:fly(name=Ann)\r\n"
                     "prop:position(name=ghost, x=1)\r\n") +
             kLast,
         {{"ERROR", "Parser: Script line 3: There is no such command: fly.", ""},
          {"ERROR", Skipped(3), "character:fly(name=Ann)"},
          {"WARNING",
           "Script line 4: prop:position: There is no object named 'ghost' for this command.",
           ""}}},
        {"a pre-3.0 script without a header",
         std::string("// written before 3.0\n\ncamera:fly(name=Acam)\n"
                     "prop:position(name=ghost, x=1)\n") +
             kLast,
         {{"ERROR", "Parser: Script line 3: There is no such command: fly.", ""},
          {"ERROR", Skipped(3), "camera:fly(name=Acam)"},
          {"WARNING",
           "Script line 4: prop:position: There is no object named 'ghost' for this command.",
           ""}}},
        {"a script converted from a FIL text: its marks name the FIL lines and carry notes",
         std::string("//! QORV Version 3.0\n//@fil 0 staging 3 lipsync nan\n//@fil 2\n"
                     "character:fly(name=Ann)\n"
                     "//@fil 2 direction (bwo)\n//@fil 5\nprop:position(name=ghost, x=1)\n"
                     "//@fil 6 speaker Q\n//@fil 0\nprop:position(name=ghost, x=2)\n") +
             kLast,
         {{"WARNING",
           "FIL staging element, line 3: lipsync: the value nan cannot be used; the default is "
           "taken.",
           ""},
          {"ERROR", "Parser: FIL line 2 (script line 4): There is no such command: fly.", ""},
          {"ERROR",
           "Parser: FIL line 2 (script line 4): Following line will be skipped due to error. ",
           "character:fly(name=Ann)"},
          {"WARNING", "FIL line 2: A direction that is not understood was left out: (bwo)", ""},
          {"WARNING", "FIL line 6: Speaker Q is not in the cast; A speaks the line.", ""},
          {"WARNING",
           "FIL line 5 (script line 7): prop:position: There is no object named 'ghost' for "
           "this command.",
           ""},
          {"WARNING",
           "Script line 10: prop:position: There is no object named 'ghost' for this command.",
           ""}},
         true},
        {"the same marks in a script written by hand: comments, and the lines keep their own "
         "numbers",
         std::string("//! QORV Version 3.0\n//@fil 0 staging 3 lipsync nan\n//@fil 2\n"
                     "character:fly(name=Ann)\n"
                     "//@fil 2 direction (bwo)\n//@fil 5\nprop:position(name=ghost, x=1)\n") +
             kLast,
         {{"ERROR", "Parser: Script line 4: There is no such command: fly.", ""},
          {"ERROR", Skipped(4), "character:fly(name=Ann)"},
          {"WARNING",
           "Script line 7: prop:position: There is no object named 'ghost' for this command.",
           ""}}},
        {"a script whose staging notes name the description file (as the front ends write "
         "them) and the older ones that do not",
         std::string("//! QORV Version 3.0\n//@fil 0 stagingfile 18 \"/s/my %22stage%22 "
                     "100%25.fil\" speed 1e39\n//@fil 0 staging 3 pitch -inf\n"
                     "//@fil 0 stagingfile 4 \"/s/unclosed speed 1\n"
                     "//@fil 0 stagingfile x \"/s/a.fil\" speed 1\n"
                     "//@fil 0 castlimitfile 6 \"/s/a.fil\" numofchar 30\n"
                     "//@fil 0 stagingleftfile 27 \"/s/a.fil\" character AA\n"
                     "//@fil 0 stagingtwicefile 28 \"/s/a.fil\" character A\n"
                     "//@fil 0 stagingcasts 4 C A\n"
                     "//@fil 0 stagingcastsfile 29 \"/s/a.fil\" C A\n//@fil 1\n"
                     "//@fil 1 unspoken C\n//@fil 1 shotnone D\n") +
             kLast,
         {{"WARNING",
           "FIL staging description /s/my \"stage\" 100%.fil, line 18: speed: the value 1e39 "
           "cannot be used; the default is taken.",
           ""},
          {"WARNING",
           "FIL staging element, line 3: pitch: the value -inf cannot be used; the default is "
           "taken.",
           ""},
          {"WARNING",
           "FIL staging description /s/a.fil, line 6: numofchar: the value 30 is more than the "
           "26 letters A to Z; the cast is A to Z.",
           ""},
          {"WARNING",
           "FIL staging description /s/a.fil, line 27: character: the value AA names no "
           "character A to Z; the element is left out.",
           ""},
          {"WARNING",
           "FIL staging description /s/a.fil, line 28: character: the character A has a model "
           "of the same name in an earlier element; this element takes its place.",
           ""},
          {"WARNING",
           "FIL staging element, line 4: The element for character C casts character A; an "
           "element casts its own character only, so its lines are left out.",
           ""},
          {"WARNING",
           "FIL staging description /s/a.fil, line 29: The element for character C casts "
           "character A; an element casts its own character only, so its lines are left out.",
           ""},
          {"WARNING",
           "FIL line 1: Speaker C is not cast by the staging, and A, who would speak in its "
           "place, is not cast either; the line is not spoken.",
           ""},
          {"WARNING",
           "FIL line 1: Character D is not in the cast, and A, who would be shown in its place, "
           "is not cast either; the shot is left out.",
           ""}},
         true},
        {"a FIL text's unknown colour words: a super's letters white, a corner super's black",
         std::string("//! QORV Version 3.0\n//@fil 1\n//@fil 1 supercolour pink\n//@fil 2\n"
                     "//@fil 2 cornercolour teal\n") +
             kLast,
         {{"WARNING",
           "FIL line 1: pink is no colour a super takes; the bracket is shown as text, and the "
           "letters are white.",
           ""},
          {"WARNING",
           "FIL line 2: teal is no colour a super takes; the bracket is shown as text, and the "
           "letters are black on the corner band.",
           ""}},
         true},
        {"a pre-3.0 script with a version 2.0 header",
         std::string("//! QORV Version 2.0\n// old\nprop:position(name=ghost, x=1)\nfly()\n") +
             kLast,
         {{"WARNING",
           "Script line 3: prop:position: There is no object named 'ghost' for this command.", ""},
          {"ERROR", "Parser: Script line 4: There is no such direct command: fly.", ""},
          {"ERROR", Skipped(4), "fly()"}}},
    };
    return cases;
}

class ScriptLineMessages : public playertest::DispatchPlayer {
protected:
    //! A new player in the same folder: a fresh log, nothing of the set-up's script in it.
    void FreshPlayer() {
        access_.reset();
        player_.reset();
        std::remove(folder_.dir().file("VynPlayer.log").c_str());
        player_.reset(qorv::createQorvplayer(160, 120, false));
        access_.reset(new qorv::QorvPlayerTestAccess(*player_));
    }

    //! Draws until the main script ends; false when it does not within `frames` frames.
    bool DrawToEnd(int frames = 200) {
        for (int frame = 0; frame < frames; ++frame) {
            player_->Draw();
            if (player_->didPlayEnd())
                return true;
        }
        return false;
    }

    //! Draws until the main script ends; false when it does not within `seconds`.
    bool DrawToEndWithin(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        while (std::chrono::steady_clock::now() < deadline) {
            player_->Draw();
            if (player_->didPlayEnd())
                return true;
        }
        return false;
    }

    bool PlayText(const std::wstring &text, double seconds = 0) {
        std::wstring copy = text;
        return player_->playScript(&copy[0], nullptr, false) &&
               (seconds > 0 ? DrawToEndWithin(seconds) : DrawToEnd());
    }

    bool PlayFile(const std::string &name, const std::string &bytes, double seconds = 0) {
        const std::string path = folder_.dir().write(name, bytes);
        return player_->playScriptFile(Wide(path).c_str(), nullptr, false) &&
               (seconds > 0 ? DrawToEndWithin(seconds) : DrawToEnd());
    }

    static std::wstring Wide(const std::string &utf8) {
        std::wstring wide;
        qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
        return wide;
    }

    //! Checks that each told line stands exactly once in the log, at its level, with the line
    //! after it; `context` names the case.
    void ExpectTold(const std::vector<Told> &told, const std::string &context) {
        const std::vector<std::string> lines = folder_.LogLines();
        std::string log;
        for (const std::string &line : lines)
            log += line + "\n";
        for (const Told &t : told) {
            int found = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string &line = lines[i];
                // The message ends the line: the head is date, level, process and thread.
                if (line.size() < t.message.size() ||
                    line.compare(line.size() - t.message.size(), std::string::npos, t.message) != 0)
                    continue;
                ++found;
                EXPECT_NE(line.find(std::string("[") + t.level), std::string::npos)
                    << context << ": " << line;
                if (!t.next.empty()) {
                    ASSERT_LT(i + 1, lines.size()) << context;
                    EXPECT_EQ(lines[i + 1], t.next) << context;
                }
            }
            EXPECT_EQ(found, 1) << context << ": " << t.message << "\n" << log;
        }
    }

    //! Lines of the log that contain `text`.
    int Count(const std::string &text) {
        return playertest::CountContaining(folder_.LogLines(), text);
    }
};

TEST_F(ScriptLineMessages, EachMistakeIsToldAtItsFileLineAndTheShowReachesItsEnd) {
    for (const MistakeCase &c : Cases()) {
        SCOPED_TRACE(c.label);
        FreshPlayer();
        player_->setScriptFromFil(c.fromFil);
        ASSERT_TRUE(PlayText(Wide(c.script))) << "the show did not reach its end";
        EXPECT_NE(player_->getLightByname("last"), nullptr) << "the last line did not run";
        ExpectTold(c.told, c.label);
        // Nothing else is told about a line: one message a mistake (and its follower).
        int about = Count("Script line ") + Count("FIL line ") + Count("FIL staging element") +
                    Count("FIL staging description");
        EXPECT_EQ(about, static_cast<int>(c.told.size())) << c.label;
    }
}

//! A line that holds more than one command, or a comment, and what of it runs.
struct LineCase {
    const char *label;
    std::string body; //!< after a UTF-8 header, before the last line
    std::vector<Told> told;
    std::vector<const char *> lit;   //!< lights the script made
    std::vector<const char *> unlit; //!< lights written where nothing reads them
    bool lastRuns = true;
};

const char kUtf8Header[] = "//! QORV Version 3.0, encoding = \"utf-8\"\n";
const char kOne[] = "light:point(name=one, r=1, g=1, b=1)";
const char kTwo[] = "light:point(name=two, r=1, g=1, b=1)";
const char kTwoRead[] = "light:point(name=two,r=1,g=1,b=1)";

std::string LeftOut(int line, const std::string &mark, const std::string &text) {
    return "Parser: Script line " + std::to_string(line) + ": The text after " + mark +
           " was left out (one command a line): " + text;
}

std::string NotALineEnd(int line, const std::string &name, const std::string &text) {
    return "Parser: Script line " + std::to_string(line) + ": " + name +
           " does not end a line (a line ends at LF, CR LF or a CR); the text after it is no "
           "line of its own: " +
           text;
}

const std::vector<LineCase> &LineCases() {
    const std::string one = kOne;
    const std::string two = kTwo;
    static const std::vector<LineCase> cases = {
        {"a block comment on one line", "/* a note */\n" + one + "\n", {}, {"one"}, {}},
        {"an empty block comment", "/**/\n" + one + "\n", {}, {"one"}, {}},
        {"an indented block comment", "  \t/* a note */  \n" + one + "\n", {}, {"one"}, {}},
        {"a block comment that holds a line comment",
         "/* a // b */\n" + one + "\n",
         {},
         {"one"},
         {}},
        {"a block over lines that ends within a line",
         "/* old\n" + two + "\nno longer */\n" + one + "\n",
         {},
         {"one"},
         {"two"}},
        {"a block whose lines hold a lone quote",
         "/*\nsay \"hi\n*/\n" + one + "\n",
         {},
         {"one"},
         {}},
        {"a command after a block comment on its line",
         "/* a note */ " + two + "\n" + one + "\n",
         {{"WARNING", LeftOut(2, "'*/'", kTwo), ""}},
         {"one"},
         {"two"}},
        {"a block comment never closed",
         one + "\n/* the rest\n" + two + "\n",
         {{"WARNING",
           "Parser: Script line 3: The block comment /* is never closed by */; every later line "
           "is left out.",
           ""}},
         {"one"},
         {"two"},
         false},
        {"two commands on a line",
         one + " " + two + "\n",
         {{"WARNING", LeftOut(2, "')'", kTwo), ""}},
         {"one"},
         {"two"}},
        {"two commands with a semicolon between",
         one + "; " + two + " // both\n",
         {{"WARNING", LeftOut(2, "')'", std::string("; ") + kTwo), ""}},
         {"one"},
         {"two"}},
        {"a command that is told, and one after it with nothing between",
         "prop:position(name=ghost, x=1)" + two + "\n",
         {{"WARNING",
           "Script line 2: prop:position: There is no object named 'ghost' for this command.", ""},
          {"WARNING", LeftOut(2, "')'", kTwo), ""}},
         {},
         {"two"}},
        // Blanks and quoted text as written; the comment at the end is no text.
        {"the text left out is told as it is written",
         one + "   drawing:settext(name=w, text=\"two  words\")  // note\n",
         {{"WARNING", LeftOut(2, "')'", "drawing:settext(name=w, text=\"two  words\")"), ""}},
         {"one"},
         {}},
        {"two waits with a comma between",
         "wait(time=0.2), wait(time=5)\n" + one + "\n",
         {{"WARNING", LeftOut(2, "')'", ", wait(time=5)"), ""}},
         {"one"},
         {}},
        {"a line separator between two commands",
         one + "\u2028" + two + "\n",
         {{"WARNING", NotALineEnd(2, "U+2028", kTwoRead), ""}},
         {"one"},
         {"two"}},
        {"NEL between two commands",
         one + "\u0085" + two + "\n",
         {{"WARNING", NotALineEnd(2, "U+0085 (NEL)", kTwoRead), ""}},
         {"one"},
         {"two"}},
        {"a line separator in a line comment",
         "// cast\u2028" + two + "\n" + one + "\n",
         {{"WARNING", NotALineEnd(2, "U+2028", kTwoRead), ""}},
         {"one"},
         {"two"}},
        {"a line separator inside quotes is text, and told",
         "drawing:settext(name=words, text=\"a\u2028b\")\n" + one + "\n",
         {{"WARNING",
           "Parser: Script line 2: U+2028 inside double quotes does not break the text; it is "
           "read as part of the text.",
           ""}},
         {"one"},
         {}},
        {"a command without an object word, and a command after it",
         "wait(time=0.1) " + two + "\n" + one + "\n",
         {{"WARNING", LeftOut(2, "')'", kTwo), ""}},
         {"one"},
         {"two"}},
        {"captionout() and a command after it",
         "captionout()" + two + "\n" + one + "\n",
         {{"WARNING", LeftOut(2, "')'", kTwo), ""}},
         {"one"},
         {"two"}},
        {"end() and a command after it: the show ends there",
         one + "\nend() " + two + "\n",
         {{"WARNING", LeftOut(3, "')'", kTwo), ""}},
         {"one"},
         {"two"},
         false},
        {"a */ that closes nothing, after a nested block",
         "/* outer\n/* inner */\n" + one + "\n*/\n",
         {{"WARNING",
           "Parser: Script line 5: This */ closes no block comment (a block ends at its first "
           "*/; blocks do not nest).",
           ""}},
         {"one"},
         {}},
    };
    return cases;
}

// Every character of a line is read or told: one message at the line, from a text and from a
// file, and the lines after it play.
TEST_F(ScriptLineMessages, WhatALineHoldsBeyondItsCommandIsToldOnceAndTheLaterLinesPlay) {
    for (const LineCase &c : LineCases()) {
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (fromFile ? " (file)" : " (text)"));
            FreshPlayer();
            const std::string script = kUtf8Header + c.body + kLast;
            // Well within the 5 s a wait left out would hold, however busy the machine is.
            ASSERT_TRUE(fromFile ? PlayFile("lines.qorv3", script, 4) : PlayText(Wide(script), 4))
                << "the show did not reach its end";
            EXPECT_EQ(player_->getLightByname("last") != nullptr, c.lastRuns);
            for (const char *name : c.lit)
                EXPECT_NE(player_->getLightByname(name), nullptr) << name;
            for (const char *name : c.unlit)
                EXPECT_EQ(player_->getLightByname(name), nullptr) << name;
            ExpectTold(c.told, c.label);
            EXPECT_EQ(Count("Script line "), static_cast<int>(c.told.size())) << c.label;
            EXPECT_EQ(Count("[ERROR]"), 0) << c.label;
        }
    }
}

TEST_F(ScriptLineMessages, AnInterruptScriptIsToldAtItsOwnLines) {
    ASSERT_TRUE(PlayText(L"//! QORV Version 3.0\ncaptionout()\ncaptionout()\n"));
    const std::wstring interrupt = L"//! QORV Version 3.0\n"
                                   L"// the interrupt\n"
                                   L"character:fly(name=Ann)\n"
                                   L"prop:position(name=ghost, x=1)\n"
                                   L"light:point(name=fromInterrupt, r=1, g=1, b=1)\n";
    ASSERT_TRUE(player_->interruptScript(interrupt.c_str(), nullptr, false));
    bool ended = false;
    for (int frame = 0; frame < 200 && !ended; ++frame) {
        player_->Draw();
        ended = player_->getStatusInterruptPlay() == 2;
    }
    ASSERT_TRUE(ended) << "the interrupt script did not reach its end";
    EXPECT_NE(player_->getLightByname("fromInterrupt"), nullptr);
    // Named as the interrupt's lines: the main script has a line 3 and 4 of its own.
    ExpectTold(
        {{"ERROR", "Parser: Interrupt script line 3: There is no such command: fly.", ""},
         {"ERROR", "Parser: Interrupt script line 3: Following line will be skipped due to error. ",
          "character:fly(name=Ann)"},
         {"WARNING",
          "Interrupt script line 4: prop:position: There is no object named 'ghost' for "
          "this command.",
          ""}},
        "interrupt");
    EXPECT_EQ(Count("Parser: Script line"), 0);
    // The main script's lines after it are named as the main script's again.
    ASSERT_TRUE(PlayText(L"//! QORV Version 3.0\nprop:position(name=ghost, x=1)\n"));
    ExpectTold({{"WARNING",
                 "Script line 2: prop:position: There is no object named 'ghost' for this "
                 "command.",
                 ""}},
               "main after the interrupt");
}

// An interrupt asked for without a text (a host that could not read its file) is told, and the
// main script goes on to its end.
TEST_F(ScriptLineMessages, AnInterruptWithoutItsTextIsTold) {
    const std::wstring main = L"//! QORV Version 3.0\nwait(time=0.2)\n"
                              L"light:point(name=last, r=1, g=1, b=1)\n";
    std::wstring copy = main;
    ASSERT_TRUE(player_->playScript(&copy[0], nullptr, false));
    player_->Draw();
    ASSERT_TRUE(player_->interruptScript(nullptr, nullptr, false));
    ASSERT_TRUE(DrawToEndWithin(5)) << "the main script did not reach its end";
    EXPECT_NE(player_->getLightByname("last"), nullptr);
    EXPECT_EQ(player_->getStatusInterruptPlay(), 0);
    ExpectTold({{"WARNING",
                 "An interrupt script was asked for without its text (a file that could not be "
                 "read?); the main script goes on.",
                 ""}},
               "no text");
}

// A skipscript region an interrupt leaves open ends with the interrupt: the main script's lines
// after the return are not played unseen. The parse tells the region at its line.
TEST_F(ScriptLineMessages, ARegionAnInterruptLeavesOpenEndsWithIt) {
    std::wstring copy = L"//! QORV Version 3.0\nwait(time=0.2)\nwait(time=0.2)\n"
                        L"light:point(name=last, r=1, g=1, b=1)\n";
    ASSERT_TRUE(player_->playScript(&copy[0], nullptr, false));
    player_->Draw();
    const std::wstring interrupt = L"//! QORV Version 3.0\nskipscript(switch=on)\n"
                                   L"light:point(name=hidden, r=1, g=1, b=1)\n";
    ASSERT_TRUE(player_->interruptScriptThenReturn(interrupt.c_str(), nullptr, false));
    bool unseenAfterReturn = false;
    bool ran = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline && !player_->didPlayEnd()) {
        player_->Draw();
        ran = ran || player_->getLightByname("hidden") != nullptr;
        if (ran && player_->getStatusInterruptPlay() == 0)
            unseenAfterReturn = unseenAfterReturn || access_->SkipscriptRegion();
    }
    EXPECT_TRUE(ran) << "the interrupt did not run";
    EXPECT_TRUE(player_->didPlayEnd());
    EXPECT_NE(player_->getLightByname("last"), nullptr);
    EXPECT_FALSE(unseenAfterReturn) << "the main script went on unseen";
    ExpectTold({{"WARNING",
                 "Parser: Interrupt script line 2: skipscript(switch=on) is never closed by "
                 "skipscript(switch=off); every later line is played unseen.",
                 ""}},
               "region");
}

TEST_F(ScriptLineMessages, AByteOrderMarkOpensAUtf8ScriptFromAFileAndFromText) {
    // The mark, a header without an encoding, and a name no object has on line 3.
    const std::string body = "//! QORV Version 3.0\n"
                             "// \xe3\x81\x82\n" // あ: UTF-8, as the mark says
                             "prop:position(name=ghost, x=1)\n" +
                             std::string(kLast);
    const std::vector<Told> told = {
        {"WARNING",
         "Script line 3: prop:position: There is no object named 'ghost' for this command.", ""},
        {"INFO", "Parser: QORV Version 3.0", ""},
        {"INFO", "Parser: Encoding = UTF-8", ""}};

    FreshPlayer();
    ASSERT_TRUE(PlayFile("bom.qorv3", "\xef\xbb\xbf" + body));
    EXPECT_NE(player_->getLightByname("last"), nullptr);
    EXPECT_EQ(player_->getScriptEncoding(), qorv::E_TYPE_ENCODE_UTF8);
    ExpectTold(told, "file");
    EXPECT_EQ(Count("[ERROR"), 0);

    FreshPlayer();
    ASSERT_TRUE(PlayText(L"\xFEFF" + Wide(body)));
    EXPECT_NE(player_->getLightByname("last"), nullptr);
    EXPECT_EQ(player_->getScriptEncoding(), qorv::E_TYPE_ENCODE_UTF8);
    ExpectTold(told, "text");
    EXPECT_EQ(Count("[ERROR"), 0);
}

TEST_F(ScriptLineMessages, BytesThatAreNotUtf8AreToldAtEachLineThatHoldsThem) {
    // Bad bytes on lines 3 and 6 (a Latin-1 e-acute, a lone continuation byte after a CR
    // alone): one WARNING for each; the rest of the script plays.
    const std::string bytes = "//! QORV Version 3.0, encoding = \"utf-8\"\n"
                              "\n"
                              "// caf\xe9\n"
                              "drawing:settext(name=words, parent=none, text=\xe3\x81\x82)\r\n"
                              "// fine\r"
                              "// \x80\n" +
                              std::string(kLast);
    ASSERT_TRUE(PlayFile("latin1.qorv3", bytes));
    EXPECT_NE(player_->getLightByname("last"), nullptr);
    EXPECT_NE(player_->getDrawingByname("words"), nullptr);
    const std::string told = ": The script is declared UTF-8 but holds bytes that are not UTF-8. "
                             "They are read as replacement characters.";
    ExpectTold({{"WARNING", "Parser: Script line 3" + told, ""},
                {"WARNING", "Parser: Script line 6" + told, ""}},
               "latin1");
    EXPECT_EQ(Count("not UTF-8"), 2);
    EXPECT_EQ(Count("[ERROR"), 0);
}

// Past twenty lines one more line counts the rest.
TEST_F(ScriptLineMessages, ManyLinesOfBytesThatAreNotUtf8EndInOneCount) {
    std::string bytes = "//! QORV Version 3.0, encoding = \"utf-8\"\n";
    for (int i = 0; i < 25; ++i)
        bytes += "// caf\xe9\n"; // lines 2 to 26
    ASSERT_TRUE(PlayFile("many.qorv3", bytes + kLast));
    EXPECT_NE(player_->getLightByname("last"), nullptr);
    EXPECT_EQ(Count("Parser: Script line 21: The script is declared UTF-8"), 1);
    EXPECT_EQ(Count("Parser: Script line 22: The script is declared UTF-8"), 0);
    EXPECT_EQ(Count("not UTF-8"), 21);
    ExpectTold({{"WARNING",
                 "Parser: 5 more lines hold bytes that are not UTF-8 (the last is line 26).", ""}},
               "many");
}

// What the engine's own file road reads: lines of any end, long lines, the header's word on
// the encoding, and files with nothing to play.
TEST_F(ScriptLineMessages, TheFileRoadReadsEveryLineEndAndLongLines) {
    std::string caption;
    for (int i = 0; i < 2000; ++i)
        caption += "\xE3\x81\x82"; // あ, 6,000 bytes in all
    const std::string script = std::string("//! QORV Version 3.0, encoding = \"utf-8\"\r") +
                               "drawing:settext(name=words, parent=none, text=\"" + caption +
                               "\")\r" + "light:point(name=cr, r=1, g=1, b=1)\r\n" +
                               "prop:position(name=ghost, x=1)\r" + kLast;
    FreshPlayer();
    ASSERT_TRUE(PlayFile("cr.qorv3", script));
    EXPECT_NE(player_->getLightByname("cr"), nullptr);
    EXPECT_NE(player_->getLightByname("last"), nullptr);
    EXPECT_NE(player_->getDrawingByname("words"), nullptr);
    ExpectTold(
        {{"WARNING",
          "Script line 4: prop:position: There is no object named 'ghost' for this command.", ""}},
        "CR");
    EXPECT_EQ(Count("[ERROR"), 0);
}

TEST_F(ScriptLineMessages, Utf8UnderAHeaderThatNamesNoEncodingIsToldAndReadAsShiftJis) {
    const std::string body =
        "drawing:settext(name=words, parent=none, text=\xE8\x8A\xB1\xE5\xAD\x90)\n" +
        std::string(kLast); // 花子
    const std::string told = "Parser: The script is read as Shift-JIS, but its bytes are UTF-8. If "
                             "it is written in UTF-8, write encoding = \"utf-8\" in its header.";
    for (const char *header :
         {"//! QORV Version 3.0\n", "//! QORV Version 3.0, encoding = \"shift-jis\"\n"}) {
        FreshPlayer();
        ASSERT_TRUE(PlayFile("utf8.qorv3", header + body));
        EXPECT_NE(player_->getLightByname("last"), nullptr);
        ExpectTold({{"WARNING", told, ""}}, header);
    }
    // Shift-JIS bytes, and UTF-8 bytes the header names: no such line.
    for (const std::string &script :
         {std::string("//! QORV Version 3.0\n") +
              "drawing:settext(name=words, parent=none, text=\x89\xd4\x8e\x71)\n" + kLast,
          "//! QORV Version 3.0, encoding = \"utf-8\"\n" + body}) {
        FreshPlayer();
        ASSERT_TRUE(PlayFile("right.qorv3", script));
        EXPECT_NE(player_->getLightByname("last"), nullptr);
        EXPECT_EQ(Count("its bytes are UTF-8"), 0) << script;
    }
}

TEST_F(ScriptLineMessages, AScriptWithNothingToPlaySaysSo) {
    FreshPlayer();
    const std::string empty = folder_.dir().write("empty.qorv3", "");
    EXPECT_FALSE(player_->playScriptFile(Wide(empty).c_str(), nullptr, false));
    ExpectTold({{"WARNING", "Parser: Script file '" + empty + "' is empty (0 bytes).", ""}},
               "0 bytes");
    const std::string nothing = "Parser: The script has no line to play.";
    for (const std::string &bytes : {std::string("\xEF\xBB\xBF"), std::string("\n\r\n  \n"),
                                     std::string("// only a comment\n")}) {
        FreshPlayer();
        PlayFile("blank.qorv3", bytes);
        ExpectTold({{"WARNING", nothing, ""}}, "file");
    }
    FreshPlayer();
    PlayText(L"\xFEFF\n\n");
    ExpectTold({{"WARNING", nothing, ""}}, "text");
    // A header alone is a script begun: no such line.
    FreshPlayer();
    PlayFile("header.qorv3", "//! QORV Version 3.0, encoding = \"utf-8\"\n");
    EXPECT_EQ(Count(nothing), 0);
}

// The parse messages in a Japanese log (Shift-JIS), read through iconv.
TEST_F(ScriptLineMessages, TheJapaneseLogNamesTheLineToo) {
    access_.reset();
    player_.reset();
    folder_.Use("japanese");
    player_.reset(qorv::createQorvplayer(160, 120, false));
    access_.reset(new qorv::QorvPlayerTestAccess(*player_));
    ASSERT_TRUE(
        PlayText(L"//! QORV Version 3.0\n// コメント\n\ncharacter:fly(name=Ann)\n" + Wide(kLast)));
    EXPECT_NE(player_->getLightByname("last"), nullptr);
    qorvtest::ProcessOptions options;
    options.folder = folder_.dir().path();
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess("sh", {"-c", "iconv -f CP932 -t UTF-8 VynPlayer.log"}, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char *told : {"Parser: スクリプト 4 行目: 該当コマンドがない: fly\n",
                             "Parser: スクリプト 4 行目: 次の行はエラーのためスキップします。\n"
                             "character:fly(name=Ann)\n"}) {
        EXPECT_NE(result.out.find(told), std::string::npos) << told << "\n" << result.out;
    }
    // A staging element that casts another letter, and a shot with nobody to show, in a
    // script converted from a FIL text.
    player_->setScriptFromFil(true);
    ASSERT_TRUE(PlayText(L"//! QORV Version 3.0\n//@fil 0 stagingcasts 4 C A\n//@fil 1\n"
                         L"//@fil 1 shotnone D\n" +
                         Wide(kLast)));
    const qorvtest::ProcessResult fil =
        qorvtest::RunProcess("sh", {"-c", "iconv -f CP932 -t UTF-8 VynPlayer.log"}, options);
    ASSERT_EQ(fil.exitCode, 0) << fil.err;
    for (const char *told :
         {"FIL 演出記述の staging 要素 4 行目: キャラクター C の要素の行はキャラクター A "
          "を配役します"
          "。要素は自分のキャラクターだけを配役するため、この要素の行は使いません。\n",
          "FIL 1 行目: キャラクター D は配役にいません。代わりに写す A も配役にいないため、このショ"
          "ットは飛ばしました。\n"}) {
        EXPECT_NE(fil.out.find(told), std::string::npos) << told << "\n" << fil.out;
    }
}

} // namespace
