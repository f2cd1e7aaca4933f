// Character directions that change converter state or write their own line: talk speeds, sound
// files, voice types, gesture switching and the character's model, with keyword.ini and
// Plover.ini read from a configuration folder of the test's own.
#include <gtest/gtest.h>

#include "DirectionTemplates.h"
#include "PloverTestSupport.h"
#include "StateBuilder.h"
#include "TempDir.h"
#include "directions/CharacterDirectionBuilder.h"
#include "entry/ConversionState.h"
#include "entry/TalkLines.h"

namespace {

using namespace plover;
using plovertest::Utf8;
using plovertest::Wide;

//! The shipped keywords, except that touten3 also holds a character that is no comma.
std::string TestKeywordIni() {
    // The edit needs the exact touten3 line of the shipped file. If that line changes, the
    // expectation fails in every test of the fixture, since its constructor calls this, and the
    // bytes come back unedited.
    std::string bytes = plovertest::ShippedKeywordBytes();
    const std::string line = "touten3=、，\n";
    const std::size_t at = bytes.find(line);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) {
        bytes.replace(at, line.size(), "touten3=、，・\n");
    }
    return bytes;
}

// The numbers differ from those a test could get elsewhere: speak_fast is 1.4 here but 1.1 by
// default, and speak_normally is 0.9 while DefaultModel has 1.0. A wrong source therefore shows up
// in the result.
const char *const kPloverIni = "[TALK]\n"
                               "speak_normally=0.9\n"
                               "speak_slow=0.7\n"
                               "speak_very_slow=0.3\n"
                               "speak_fast=1.4\n"
                               "speak_very_fast=1.9\n";

// An empty lipsync or wait leaves its attribute out, but the caption is written even when empty:
// name A and file hello.wav alone give name=A, filename="hello.wav", caption="".
std::string Talkfile(const std::string &name, const std::string &file, const std::string &lipsync,
                     const std::string &caption, const std::string &wait) {
    std::string text = "character: talkfile( name=" + name + ", filename=\"" + file + "\"";
    if (!lipsync.empty()) {
        text += ", lipsync=" + lipsync;
    }
    text += ", caption=\"" + caption + "\"";
    if (!wait.empty()) {
        text += ", wait=" + wait;
    }
    return text + " )\n";
}

// The speed is fixed at 1.0 because the sit line is expected to keep it even when the model's talk
// speed is 1.6. A hip value of "N/A" in the model is expected as "*".
std::string SitLine(const std::string &name, const std::string &level,
                    const std::string &position) {
    return "character: sit( name=" + name + ", speed=1.0, wait=yes, hiplevel=" + level +
           ", hipposition=" + position + " )\n";
}

// An empty speed stands for a model that gives none, which sends "speak normally" to the settings
// file.
plover::ModelSettings Model(const wchar_t *speed, const wchar_t *hiplevel,
                            const wchar_t *hipposition) {
    plover::ModelSettings settings = plovertest::DefaultModel();
    settings.speed = speed;
    settings.hiplevel = hiplevel;
    settings.hipposition = hipposition;
    return settings;
}

class StateDirectionTest : public ::testing::Test {
protected:
    // The builder has already put the shipped keywords into the state when this body runs, so the
    // Load below replaces them with the edited ones. Defaults is not called: until a test does so,
    // A and B are in the cast but have no model and no talk template.
    StateDirectionTest() : builder(state) {
        config.write("keyword.ini", TestKeywordIni());
        config.write("Plover.ini", kPloverIni);
        EXPECT_TRUE(state.keywords.Load(Wide(config.path())));
        EXPECT_TRUE(state.settings.Load(Wide(config.path())));
        plovertest::RegisterDirectionTemplates(state);
    }

    // Runs one direction against the shared state, so whatever it changes is still there for the
    // next call in the same test.
    std::string Direction(const std::string &speaker, const std::string &direction) {
        return Utf8(CharacterDirectionBuilder(state, Wide(speaker), Wide(direction)));
    }

    std::string TalkSpeed(wchar_t letter) { return Utf8(state.characters.talkSpeed[letter]); }

    qorvtest::TempDir config;
    ConversionState state;
    // Must stay declared after the state, because its constructor writes into it.
    plovertest::StateBuilder builder;
};

TEST_F(StateDirectionTest, TalkSpeedsFromTheSettings) {
    // Supplies the "$" template that buildTalkLines needs further down, and models with speed 1.0
    // for both letters.
    builder.Defaults();
    EXPECT_EQ(Direction("B", "(speak slow)"), "// set character B talk speed to slow.\n");
    EXPECT_EQ(TalkSpeed(L'B'), "0.7");
    EXPECT_TRUE(state.scene.bodyStarted);
    // The speed set by the direction must reach the spoken line through $5 of the default
    // template. The comma in the search text keeps 0.7 from matching a longer number.
    const std::string talk = Utf8(buildTalkLines(state, L"B", L"Hello."));
    EXPECT_NE(talk.find("speed=0.7,"), std::string::npos) << talk;
    EXPECT_EQ(TalkSpeed(L'A'), "1.0");

    // The rows run in order on one state, and the refused ones expect the 1.4 left by the rows
    // before them, so they cannot be reordered freely. In "(speak fast, slow)" the word slow is
    // accepted as a parameter but does not alter the talk speed. The last row expects 1.0 from the
    // model, not 0.9 from Plover.ini.
    const struct {
        const char *direction;
        const char *text;
        const char *speed;
    } cases[] = {
        {"(speak very slow)", "// set character A talk speed to very slow.\n", "0.3"},
        {"(speak fast)", "// set character A talk speed to fast.\n", "1.4"},
        {"(speak very fast)", "// set character A talk speed to very fast.\n", "1.9"},
        {"(speak fast, slow)", "// set character A talk speed to fast.\n", "1.4"},
        {"(speak fast, quickly)", "", "1.4"},
        {"(speak fastest)", "", "1.4"},
        {"（ゆっくり話す）", "// set character A talk speed to slow.\n", "0.7"},
        {"(speak normally)", "// set character A talk speed to normal.\n", "1.0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Direction("A", c.direction), c.text) << c.direction;
        EXPECT_EQ(TalkSpeed(L'A'), c.speed) << c.direction;
    }
}

TEST_F(StateDirectionTest, SpeakNormallyTakesTheModelsSpeed) {
    // Defaults is left out on purpose of the C row: it would give C a model with speed 1.0, and
    // the fallback to 0.9 would no longer be reached. B and D are each in one table only, so they
    // need Current to name their model.
    builder.Cast(L'D')
        .Model(L'A', L"m1", L"M1", Model(L"1.3", L"N/A", L"N/A"))
        .EnglishModel(L'B', L"Tall", Model(L"1.2", L"N/A", L"N/A"))
        .Current(L'B', L"Tall")
        .JapaneseModel(L'D', L"d1", Model(L"", L"N/A", L"N/A"))
        .Current(L'D', L"d1");
    const struct {
        const char *speaker;
        const char *speed;
    } cases[] = {
        {"A", "1.3"}, // the current model's own speed
        {"B", "1.2"}, // found under its English name
        {"C", "0.9"}, // no model: the settings file
        {"D", "0.9"}, // a model without a speed
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Direction(c.speaker, "(speak normally)"),
                  std::string("// set character ") + c.speaker + " talk speed to normal.\n");
        EXPECT_EQ(TalkSpeed(static_cast<wchar_t>(c.speaker[0])), c.speed) << c.speaker;
    }
}

TEST_F(StateDirectionTest, TalkSpeedOutsideTheCast) {
    // C is past the cast of A and B. No line is written and the speed stays at 1.0, yet the body
    // still counts as started, unlike after a refused sound file or model.
    EXPECT_EQ(Direction("C", "(speak slow)"), "");
    EXPECT_EQ(TalkSpeed(L'C'), "1.0");
    EXPECT_TRUE(state.scene.bodyStarted);
}

TEST_F(StateDirectionTest, ASettingWithoutTextReadsAsItsDefault) {
    qorvtest::TempDir other;
    other.write("Plover.ini", "[TALK]\nspeak_slow=" + std::string(130, '1') + "\n");
    // Made without a StateBuilder, so the keywords and the cast have to be set by hand.
    ConversionState fresh;
    fresh.keywords = state.keywords;
    fresh.lastCharacterLetter = L'B';
    // The value of 130 digits makes Load report failure, but the settings remain usable:
    // speak_fast, which this file does not hold, reads as 1.1.
    EXPECT_FALSE(fresh.settings.Load(Wide(other.path())));
    EXPECT_EQ(Utf8(CharacterDirectionBuilder(fresh, L"A", L"(speak fast)")),
              "// set character A talk speed to fast.\n");
    EXPECT_EQ(Utf8(fresh.characters.talkSpeed[L'A']), "1.1");
}

TEST_F(StateDirectionTest, SoundFiles) {
    // What follows a separator must be a known parameter. "much" gives lipsync 2.0 and "little"
    // 0.5, while "fast" is accepted without leaving a trace in the line. In "a・b.wav・little" the
    // last mark splits off a parameter and the first stays in the name, but the comma in "a,b.wav"
    // always separates, and as "b.wav" is no parameter the direction is refused. Brackets count as
    // a caption only with the caption word and a colon; otherwise they belong to the file name.
    const struct {
        const char *direction;
        std::string text;
    } cases[] = {
        {"(soundfile: hello.wav)", Talkfile("A", "hello.wav", "", "", "")},
        {"(soundfile：hello.wav)", Talkfile("A", "hello.wav", "", "", "")},
        {"(soundfile: hello.wav、much、no blocking)", Talkfile("A", "hello.wav", "2.0", "", "no")},
        {"(soundfile: hello.wav，fast)", Talkfile("A", "hello.wav", "", "", "")},
        {"(soundfile: hello.wav、待って)", Talkfile("A", "hello.wav", "", "", "yes")},
        // A touten3 character that is no comma stays in the name unless parameters follow.
        {"(soundfile: a・b.wav)", Talkfile("A", "a・b.wav", "", "", "")},
        {"(soundfile: a・b.wav・little)", Talkfile("A", "a・b.wav", "0.5", "", "")},
        {"(soundfile: hello.wav (caption: Hello))", Talkfile("A", "hello.wav", "", "Hello", "")},
        {"(soundfile: hello.wav (caption: Hi)、much)", Talkfile("A", "hello.wav", "2.0", "Hi", "")},
        {"(soundfile: hello.wav (caption: Say \"hi\"))",
         Talkfile("A", "hello.wav", "", "Say 'hi'", "")},
        {"(soundfile: hello.wav (Hello))", Talkfile("A", "hello.wav (Hello)", "", "", "")},
        {"(soundfile: hello.wav (caption Hello))",
         Talkfile("A", "hello.wav (caption Hello)", "", "", "")},
        {"（音声ファイル：hello.wav（字幕：こんにちは））",
         Talkfile("A", "hello.wav", "", "こんにちは", "")},
        // A double quote in the name would end the quoted value early.
        {"(soundfile: say\"x\".wav)", Talkfile("A", "say'x'.wav", "", "", "")},
        {"(soundfile hello.wav)", ""},
        {"(soundfile: a,b.wav)", ""},
        {"(soundfile: hello.wav、quickly)", ""},
    };
    for (const auto &c : cases) {
        // An accepted direction leaves the flag set, so without this reset the refused rows after
        // it would fail.
        state.scene.bodyStarted = false;
        EXPECT_EQ(Direction("A", c.direction), c.text) << c.direction;
        EXPECT_EQ(state.scene.bodyStarted, !c.text.empty()) << c.direction;
    }
    EXPECT_EQ(Direction("B", "(soundfile: b.wav)"), Talkfile("B", "b.wav", "", "", ""));
}

TEST_F(StateDirectionTest, VoiceTypes) {
    // Type names are matched by case, so "Woman_en" is refused, and the colon is required in
    // either width. A known parameter such as slow is allowed after a comma but changes nothing;
    // without the comma, "woman_en slow" is read as one unknown type.
    const struct {
        const char *speaker;
        const char *direction;
        const char *text;
    } cases[] = {
        {"A", "(voicetype: woman_en)", "character: setvoice( name=A, voicetype=woman_en )\n"},
        {"B", "(voicetype: man)", "character: setvoice( name=B, voicetype=man )\n"},
        {"A", "(voicetype: littlekid_ja)",
         "character: setvoice( name=A, voicetype=littlekid_ja )\n"},
        {"A", "(voicetype: woman_en , slow)",
         "character: setvoice( name=A, voicetype=woman_en )\n"},
        {"A", "(voicetype: woman_en, slow)", "character: setvoice( name=A, voicetype=woman_en )\n"},
        {"A", "(voicetype: 英語の女性)", "character: setvoice( name=A, voicetype=woman_en )\n"},
        {"A", "（声の種類：英語の女性）", "character: setvoice( name=A, voicetype=woman_en )\n"},
        {"A", "(voicetype: robot)", ""},
        {"A", "(voicetype: Woman_en)", ""},
        {"A", "(voicetype woman_en)", ""},
        {"A", "(voicetype: woman_en, quickly)", ""},
        {"A", "(voicetype: woman_en slow)", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Direction(c.speaker, c.direction), c.text) << c.direction;
    }
}

// One sequence on one state: each step relies on the switch position the earlier steps left.
TEST_F(StateDirectionTest, GestureSwitching) {
    const std::string bow = "character: bow( name=A, speed=1.0, level=30.0, type=normal, "
                            "wait=yes )\n";
    const std::string on = "character: autogesture(name=A, switch=on)\n";
    const std::string off = "character: autogesture(name=A, switch=off)\n";
    // An unknown parameter or a misspelt direction must leave the switch off, which the check
    // after these two confirms.
    EXPECT_EQ(Direction("A", "(auto gesture, quickly)"), "");
    EXPECT_EQ(Direction("A", "(auto gestures)"), "");
    EXPECT_FALSE(isAutoGestureOn(state, L"A"));
    EXPECT_EQ(Direction("A", "(auto gesture)"), on);
    EXPECT_TRUE(isAutoGestureOn(state, L"A"));
    EXPECT_FALSE(isAutoGestureOn(state, L"B"));
    // While automatic gestures are on, a gesture is enclosed in an off line and an on line, so
    // that the switch ends where it was. Once they are off, the same bow comes out alone.
    EXPECT_EQ(Direction("A", "(bow)"), off + bow + on);
    EXPECT_EQ(Direction("A", "(auto gesture, slow)"), on);
    EXPECT_EQ(Direction("A", "(manual gesture)"), off);
    EXPECT_FALSE(isAutoGestureOn(state, L"A"));
    EXPECT_EQ(Direction("A", "(bow)"), bow);
    // The switch line is written even when the switch is already in that position.
    EXPECT_EQ(Direction("A", "(manual gesture)"), off);
    // With "NO" as the speaker, the direction is expected to act on character A.
    EXPECT_EQ(Direction("NO", "（身振りを自動にする）"), on);
    EXPECT_TRUE(isAutoGestureOn(state, L"A"));
}

TEST_F(StateDirectionTest, CharacterModel) {
    // The first model declared for B becomes current, under its Japanese name M1; M2 is merely
    // added to the tables. As both letters then have models, Defaults adds just the talk templates
    // and switch texts.
    builder.Model(L'B', L"M1", L"Model1", Model(L"1.0", L"0.4", L"N/A"))
        .Model(L'B', L"M2", L"Model2", Model(L"1.6", L"0.8", L"0.2"))
        .Model(L'A', L"MA", L"ModelA")
        .Defaults();
    EXPECT_EQ(Direction("B", "(sit)"), SitLine("B", "0.4", "*"));

    // Changing the model replaces three things at once: the current name, the talk speed (1.6) and
    // the hip values that sit uses (0.8 and 0.2).
    EXPECT_EQ(Direction("B", "(character: M2)"), "// set the model of character B to \"M2\".\n");
    EXPECT_EQ(Utf8(state.currentModelByCharacter[L'B']), "M2");
    EXPECT_EQ(TalkSpeed(L'B'), "1.6");
    EXPECT_EQ(Direction("B", "(sit)"), SitLine("B", "0.8", "0.2"));
    const std::string talk = Utf8(buildTalkLines(state, L"B", L"Hello."));
    EXPECT_NE(talk.find("speed=1.6,"), std::string::npos) << talk;
    // The current model's speed wins over speak_normally=0.9 from the settings file.
    EXPECT_EQ(Direction("B", "(speak normally)"), "// set character B talk speed to normal.\n");
    EXPECT_EQ(TalkSpeed(L'B'), "1.6");

    // By the English name.
    EXPECT_EQ(Direction("B", "（キャラクター：Model1）"),
              "// set the model of character B to \"Model1\".\n");
    // The name is kept as it was written, so the current model is now "Model1" although the same
    // model was "M1" at the start.
    EXPECT_EQ(Utf8(state.currentModelByCharacter[L'B']), "Model1");
    EXPECT_EQ(TalkSpeed(L'B'), "1.0");
    EXPECT_EQ(Direction("B", "(sit)"), SitLine("B", "0.4", "*"));

    // Refusals change nothing and do not start the body.
    state.scene.bodyStarted = false;
    // In turn: a model that belongs to A, a missing colon, an unknown name, and a parameter, which
    // this direction does not take even though the voice type does.
    for (const char *direction :
         {"(character: MA)", "(character M2)", "(character: M3)", "(character: M2, slow)"}) {
        EXPECT_EQ(Direction("B", direction), "") << direction;
        EXPECT_EQ(Utf8(state.currentModelByCharacter[L'B']), "Model1") << direction;
        EXPECT_EQ(TalkSpeed(L'B'), "1.0") << direction;
    }
    EXPECT_FALSE(state.scene.bodyStarted);
}

} // namespace
