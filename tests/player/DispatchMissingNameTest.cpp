// A script line that names an object the dispatcher cannot find: one WARNING line with the
// script's line number, the command and the name, in the log's language, for every kind the
// dispatcher looks up by name; the play goes on as it would without the line. Lines whose
// missing name makes the object say nothing. On the NULL driver with the sample characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BinDir.h"
#include "DispatchTestSupport.h"
#include "RunProcess.h"
#include "foundation/TextEncoding.h"
#include "scene/Light.h"

namespace {

const char kMissingBox[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// A statement and the name it gives that no object of its command has.
struct MissingCase {
    const char *statement;
    const char *name;
};

// Ann is a cast character, Vera only a voice, box a prop; Acam the default camera.
const MissingCase kMissing[] = {
    {"light:ambient(name=amb, r=0.5, g=0.5, b=0.5)", "amb"},
    {"light:switch(name=amb, switch=off)", "amb"},
    {"character:talk(name=Nobody, text=hello, wait=yes)", "Nobody"},
    {"character:wait_talk(name=Nobody)", "Nobody"},
    {"character:walk(name=Nobody, x=1, z=1, wait=yes)", "Nobody"},
    {"character:wait_walk(name=Nobody)", "Nobody"},
    {"character:bow(name=Vera, wait=yes)", "Vera"}, // a voice, never cast
    {"character:position(name=Nobody, x=1)", "Nobody"},
    {"character:look(name=Ann, target=nowhere, wait=no)", "nowhere"},
    {"character:mocap(name=Ann, motion=nomotion, jointignored=none, wait=no)", "nomotion"},
    {"character:changeparts(name=Ann, joint=head, part=nopart)", "nopart"},
    {"character:casting(name=Ben, model=nomodel)", "nomodel"},
    {"prop:position(name=ghost, x=1)", "ghost"},
    {"prop:move(name=ghost, x=1, wait=yes)", "ghost"},
    {"prop:wait_move(name=ghost)", "ghost"},
    {"prop:visible(name=ghost, switch=off)", "ghost"},
    {"prop:throw(name=ghost, wait=yes)", "ghost"},
    {"prop:wait_throw(name=ghost)", "ghost"},
    {"prop:attach(name=ghost, target=Ann, joint=head)", "ghost"},
    {"set:change(name=nowhere)", "nowhere"},
    {"camera:switch(name=nosuchcam)", "nosuchcam"},
    {"camera:wait_move(name=nosuchcam)", "nosuchcam"},
    {"camera:stop(name=nosuchcam)", "nosuchcam"},
    {"camera:closeup(name=Acam, target=nobody, wait=yes)", "nobody"},
    {"camera:catch(name=Acam, target=nobody, wait=yes)", "nobody"},
    {"camera:twoshot(name=Acam, target1=box, target2=nobody, wait=yes)", "nobody"},
    {"drawing:display(name=nodrawing, switch=on)", "nodrawing"},
    {"drawing:position(name=nodrawing, x=10%)", "nodrawing"},
    {"drawing:move(name=nodrawing, x=10%, wait=yes)", "nodrawing"},
    {"drawing:wait_move(name=nodrawing)", "nodrawing"},
    {"drawing:stop(name=nodrawing)", "nodrawing"},
    {"movie:play(name=nomovie, wait=yes)", "nomovie"},
    {"movie:wait_play(name=nomovie)", "nomovie"},
    {"movie:stop(name=nomovie)", "nomovie"},
    {"movie:pause(name=nomovie)", "nomovie"},
    {"movie:resume(name=nomovie)", "nomovie"},
    {"movie:goto(name=nomovie, time=1)", "nomovie"},
    {"sound:play(name=nosound, wait=yes)", "nosound"},
    {"sound:wait_play(name=nosound)", "nosound"},
    {"sound:wait_playfile(filename=never.wav)", "never.wav"},
    {"sound:stop(name=nosound)", "nosound"},
    {"sound:pause(name=nosound)", "nosound"},
    {"sound:resume(name=nosound)", "nosound"},
    {"sound:goto(name=nosound, time=1)", "nosound"},
    {"sound:fade(name=nosound, level=off, wait=yes)", "nosound"},
    {"sound:wait_fade(name=nosound)", "nosound"},
    {"sound:level(name=nosound, level=off)", "nosound"},
};

class DispatchMissingName : public playertest::DispatchPlayer {
protected:
    void MakeFiles() override { box_ = folder_.dir().write("box.obj", kMissingBox); }

    //! Plays the statements as one script, a frame a line, to its end; false when it does not
    //! end within a frame a line (a line held the script).
    bool PlayToEnd(const std::vector<std::string> &statements) {
        std::string script = "//! QORV Version 3.0\n";
        for (const std::string &statement : statements)
            script += statement + "\n";
        std::wstring text;
        qorv::ConvertMultiByteToWide(script, text, qorv::CODE_KIND_UTF8);
        if (!player_->playScript(&text[0], nullptr, false))
            return false;
        for (std::size_t frame = 0; frame < statements.size() + 3; ++frame) {
            player_->Draw();
            if (player_->didPlayEnd())
                return true;
        }
        return false;
    }

    std::string box_;
};

TEST_F(DispatchMissingName, EachKindTellsTheLineTheCommandAndTheNameAndThePlayGoesOn) {
    const std::string sep30 = qorvtest::BinDir() + "/Datafiles/samples/characters/sep30/char.bm";
    // The objects the cases look past, and lines whose missing name makes the object: these
    // say nothing.
    std::vector<std::string> statements = {
        "character:openmodel(model=sep30, filename=" + sep30 + ")",
        "character:casting(name=Ann, model=sep30)",
        "character:setvoice(name=Vera, voicetype=man_en)",
        "prop:openmodel(name=box, filename=" + box_ + ")",
        "camera:position(name=newcam, x=0, y=1, z=5)",
        "light:flat(name=key, r=1, g=1, b=1)",
        "drawing:settext(name=words, parent=none, text=hi)",
        "set:change(name=NULL)",
        "sound:stop(name=all)",
    };
    // The file's line of the first case: after the header and the lines above.
    const int first = static_cast<int>(statements.size()) + 2;
    for (const MissingCase &c : kMissing)
        statements.push_back(c.statement);
    // The last line still runs.
    statements.push_back("light:point(name=last, r=1, g=1, b=1)");

    ASSERT_TRUE(PlayToEnd(statements)) << "a line naming nothing held the script";
    EXPECT_NE(player_->getLightByname("last"), nullptr);
    ASSERT_NE(player_->getCharacterByname("Ann"), nullptr);

    const std::vector<std::string> lines = folder_.LogLines();
    std::string log;
    int parserErrors = 0;
    for (const std::string &line : lines) {
        log += line + "\n";
        parserErrors += line.find("[ERROR  ]") != std::string::npos &&
                        line.find("Parser:") != std::string::npos;
    }
    EXPECT_EQ(parserErrors, 0) << "every case parses\n" << log;
    // The castings' voice type, which the fixture lacks, is the speech's set-up.
    EXPECT_EQ(playertest::CountContaining(lines, "Script line ") -
                  playertest::CountContaining(lines, ": Voice: Voice Type "),
              static_cast<int>(std::size(kMissing)))
        << "one line a case, none for the lines that make their object\n"
        << log;
    int number = first;
    for (const MissingCase &c : kMissing) {
        const std::string statement = c.statement;
        const std::string command = statement.substr(0, statement.find('('));
        const std::string told = "Script line " + std::to_string(number) + ": " + command +
                                 ": There is no object named '" + c.name + "' for this command.";
        EXPECT_EQ(playertest::CountContaining(lines, told), 1) << told;
        for (const std::string &line : lines) {
            if (line.find(told) != std::string::npos) {
                EXPECT_NE(line.find("WARNING"), std::string::npos) << line;
            }
        }
        ++number;
    }
}

// The same line in a Japanese log (Shift-JIS), read through iconv.
TEST_F(DispatchMissingName, TheJapaneseLogTellsItInJapanese) {
    access_.reset();
    player_.reset();
    folder_.Use("japanese");
    player_.reset(qorv::createQorvplayer(160, 120, false));
    access_.reset(new qorv::QorvPlayerTestAccess(*player_));
    ASSERT_TRUE(PlayToEnd({"captionout()", "prop:position(name=幽霊, x=1)"}));
    qorvtest::ProcessOptions options;
    options.folder = folder_.dir().path();
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess("sh", {"-c", "iconv -f CP932 -t UTF-8 VynPlayer.log"}, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string told = "スクリプト 3 行目: prop:position: このコマンドの対象となる '幽霊' "
                             "という名前のオブジェクトがありません。";
    EXPECT_NE(result.out.find(told), std::string::npos) << result.out;
}

} // namespace
