// Character directions: the frame, user-defined directions, the template directions with
// their placeholder values, automatic-gesture wrapping and the body-started flag.
#include <gtest/gtest.h>

#include "DirectionTemplates.h"
#include "PloverTestSupport.h"
#include "StateBuilder.h"
#include "directions/CharacterDirectionBuilder.h"
#include "entry/ConversionState.h"

namespace {

using namespace plover;
using plovertest::Utf8;
using plovertest::Wide;

// Numbers are passed as text, so the tests pin down their exact spelling, "1.0" and not "1".
// Degree comes before speed here, the reverse of Action; as both are strings, the compiler will
// not notice a swap.
std::string Expression(const std::string &name, const std::string &type, const std::string &degree,
                       const std::string &speed, const std::string &wait) {
    return "character: expression( name=" + name + ", type=" + type + ", degree=" + degree +
           ", speed=" + speed + ", wait=" + wait + " )\n";
}

// The level is an angle-like number of its own scale, 30.0 for a plain bow, and not the factor
// around 1.0 that Expression and Action take. The type is fixed to normal.
std::string Bow(const std::string &name, const std::string &speed, const std::string &level,
                const std::string &wait) {
    return "character: bow( name=" + name + ", speed=" + speed + ", level=" + level +
           ", type=normal, wait=" + wait + " )\n";
}

// Serves nodnod, nod, nono, no and well, which differ only in the action name. Speed comes before
// degree, in the order of the written command.
std::string Action(const std::string &name, const std::string &action, const std::string &speed,
                   const std::string &degree, const std::string &wait) {
    return "character: action( name=" + name + ", action=" + action + ", speed=" + speed +
           ", degree=" + degree + ", wait=" + wait + " )\n";
}

// One axis per command: ry for right and left, rx for up and down. Right and up have negative
// angles, left and down positive ones.
std::string Gaze(const std::string &name, const std::string &axis, const std::string &angle,
                 const std::string &speed, const std::string &wait) {
    return "character: gaze( name=" + name + ", " + axis + "=" + angle + ", speed=" + speed +
           ", wait=" + wait + " )\n";
}

// Only looks at another character carry type=witheye. Looks forward, at the camera or at a picture
// have no type, so their tests write the command out.
std::string LookAt(const std::string &name, const std::string &target, const std::string &speed,
                   const std::string &wait) {
    return "character: look( name=" + name + ", target=" + target + ", speed=" + speed +
           ", type=witheye, wait=" + wait + " )\n";
}

// The step is text because the number of the direction is expected back as it was written: "3",
// "1.5" or "-2".
std::string Walk(const std::string &name, const std::string &step, const std::string &speed,
                 const std::string &wait) {
    return "character: walk( name=" + name + ", step=" + step + ", speed=" + speed +
           ", wait=" + wait + " )\n";
}

// The angle is expected as written in the direction, "45" and not "45.0", and it is 90 when the
// direction gives none. The mode is fixed to relative.
std::string Turn(const std::string &name, const std::string &d, const std::string &speed,
                 const std::string &wait) {
    return "character: turn( name=" + name + ", d=" + d + ", speed=" + speed +
           ", mode=relative, wait=" + wait + " )\n";
}

// Level and position follow wait, as in the command. "*" stands in either place when the model has
// no value for it.
std::string Sit(const std::string &name, const std::string &speed, const std::string &wait,
                const std::string &level, const std::string &position) {
    return "character: sit( name=" + name + ", speed=" + speed + ", wait=" + wait +
           ", hiplevel=" + level + ", hipposition=" + position + " )\n";
}

// The text must end with a line break, or the closing command would be joined to its last line.
std::string Wrapped(const std::string &name, const std::string &text) {
    return "character: autogesture(name=" + name + ", switch=off)\n" + text +
           "character: autogesture(name=" + name + ", switch=on)\n";
}

// The test framework builds a new fixture object for each test, so registered templates, the cast
// and flags set in one test do not reach the next. Within a test they do carry over from one
// direction to the following one.
class CharacterTest : public ::testing::Test {
protected:
    CharacterTest() : builder(state) { plovertest::RegisterDirectionTemplates(state); }

    // Converts one direction for one speaker against the shared state and returns the resulting
    // script text. An empty string means that the direction was refused.
    std::string Direction(const std::string &speaker, const std::string &direction) {
        return Utf8(CharacterDirectionBuilder(state, Wide(speaker), Wide(direction)));
    }

    // An empty text is the expectation that the direction is refused.
    struct Case {
        const char *speaker;
        const char *direction;
        std::string text;
    };

    // The cases run in order on the same state and nothing is reset between them. A case that
    // depends on a flag left by another direction needs a loop of its own, as in
    // WhichFailuresStartTheBody.
    void Check(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            EXPECT_EQ(Direction(c.speaker, c.direction), c.text) << c.speaker << " " << c.direction;
        }
    }

    // The state must stay declared before the builder: members are constructed in this order, and
    // the builder is given the state in the constructor.
    ConversionState state;
    plovertest::StateBuilder builder;
};

// The bow levels run 15, 20, 30, 45 and 90 from very little to very much, and the speeds seen here
// are 0.5, 1.0, 2.0 and 4.0. The speaker "NO" is played by A.
TEST_F(CharacterTest, BowsAndNods) {
    // Parameters of different kinds may come in either order, and of two of the same kind the
    // later wins: "much, little" gives 20.0. Japanese commas and brackets work like the plain
    // ones. Without a comma, as in "bow much", the direction is refused, whereas an unreadable
    // word after a comma is merely dropped.
    Check({
        {"B", "(bow)", Bow("B", "1.0", "30.0", "yes")},
        {"NO", "(bow)", Bow("A", "1.0", "30.0", "yes")},
        {"A", "(bow, very much)", Bow("A", "1.0", "90.0", "yes")},
        {"A", "(bow, much)", Bow("A", "1.0", "45.0", "yes")},
        {"A", "(bow, normal degree)", Bow("A", "1.0", "30.0", "yes")},
        {"A", "(bow, little)", Bow("A", "1.0", "20.0", "yes")},
        {"A", "(bow, very little)", Bow("A", "1.0", "15.0", "yes")},
        {"A", "(bow, fast)", Bow("A", "2.0", "30.0", "yes")},
        {"A", "(bow, no blocking)", Bow("A", "1.0", "30.0", "no")},
        {"A", "(bow, much, slow)", Bow("A", "0.5", "45.0", "yes")},
        {"A", "(bow, slow, much)", Bow("A", "0.5", "45.0", "yes")},
        {"A", "(bow, much, little)", Bow("A", "1.0", "20.0", "yes")},
        {"A", "(bow、much)", Bow("A", "1.0", "45.0", "yes")},
        {"A", "(bow，much)", Bow("A", "1.0", "45.0", "yes")},
        {"A", "（お辞儀、大きく、待たずに）", Bow("A", "1.0", "45.0", "no")},
        {"A", "(nodnod)", Action("A", "nodnod", "1.0", "1.0", "yes")},
        {"A", "(nod)", Action("A", "nod", "1.0", "1.0", "yes")},
        {"A", "(nod, much)", Action("A", "nod", "1.0", "2.0", "yes")},
        {"A", "(nono, very fast)", Action("A", "nono", "4.0", "1.0", "yes")},
        {"A", "(no)", Action("A", "no", "1.0", "1.0", "yes")},
        {"A", "(no, no blocking)", Action("A", "no", "1.0", "1.0", "no")},
        {"A", "(well, slow, little)", Action("A", "well", "0.5", "0.5", "yes")},
        {"A", "(bow much)", ""},
        {"A", "(bowl)", ""},
        // Parameters that cannot be read are left out (and told); the bow plays.
        {"A", "(bow,)", Bow("A", "1.0", "30.0", "yes")},
        {"A", "(bow, quickly)", Bow("A", "1.0", "30.0", "yes")},
    });
}

// Expressions do not wait unless "blocking" is given, unlike bows and nods, which wait unless told
// "no blocking". Their degrees are also closer together: 0.25, 0.5, 1.0, 1.25 and 1.5.
TEST_F(CharacterTest, Expressions) {
    Check({
        {"B", "(happy)", Expression("B", "happy", "1.0", "1.0", "no")},
        {"A", "(happy, very much)", Expression("A", "happy", "1.5", "1.0", "no")},
        {"A", "(happy, much)", Expression("A", "happy", "1.25", "1.0", "no")},
        {"A", "(happy, normal degree)", Expression("A", "happy", "1.0", "1.0", "no")},
        {"A", "(happy, little)", Expression("A", "happy", "0.5", "1.0", "no")},
        {"A", "(happy, very little)", Expression("A", "happy", "0.25", "1.0", "no")},
        {"A", "(sad, slow)", Expression("A", "sad", "1.0", "0.5", "no")},
        {"A", "(angry, blocking)", Expression("A", "angry", "1.0", "1.0", "yes")},
        {"A", "(angry, no blocking)", Expression("A", "angry", "1.0", "1.0", "no")},
        {"A", "(surprise, very much, very fast, blocking)",
         Expression("A", "surprise", "1.5", "4.0", "yes")},
        {"A", "(komatta)", Expression("A", "komatta", "1.0", "1.0", "no")},
        {"A", "(hatena)", Expression("A", "hatena", "1.0", "1.0", "no")},
        {"A", "(fear)", Expression("A", "fear", "1.0", "1.0", "no")},
        {"A", "(disgust)", Expression("A", "disgust", "1.0", "1.0", "no")},
        {"A", "(neutral)", Expression("A", "neutral", "1.0", "1.0", "no")},
        {"A", "（喜ぶ）", Expression("A", "happy", "1.0", "1.0", "no")},
    });
}

TEST_F(CharacterTest, Looks) {
    // Every letter has its element: a look is at one of the cast that Cast makes.
    builder.ElementForEveryLetter();
    // The plate name is built from this count, so a look at the picture goes to IMAGEPLATE3, the
    // latest of three.
    state.pictureCount = 3;
    // The angles are not multiples of a common factor. To the right they are 10, 30, 50, 70 and
    // 90, but up has 25, 40 and 70 for little, plain and very much, and down has 10, 20, 30 and
    // 55. A look at oneself, at a letter outside the cast or at something that is no letter is
    // refused. Looking forward accepts a degree but has no place to write it.
    Check({
        {"A", "(look forward)",
         "character: look( name=A, target=lookforward, speed=1.0, wait=yes )\n"},
        {"A", "(look forward, much)",
         "character: look( name=A, target=lookforward, speed=1.0, wait=yes )\n"},
        {"A", "(look at camera, fast, no blocking)",
         "character: look( name=A, target=camera, speed=2.0, wait=no )\n"},
        {"A", "(look aside)", "character: gaze( name=A, rx=-10, ry=35, speed=1.0, wait=yes )\n"},
        {"A", "(look behind, slow)", "character: gaze( name=A, ry=150, speed=0.5, wait=yes )\n"},
        {"A", "(look at picture)",
         "character: look( name=A, target=IMAGEPLATE3, speed=1.0, wait=yes )\n"},
        {"A", "(look at picture, no blocking)",
         "character: look( name=A, target=IMAGEPLATE3, speed=1.0, wait=no )\n"},
        {"B", "(look at fellow)", LookAt("B", "A", "1.0", "yes")},
        {"A", "(look at fellow, slow)", LookAt("A", "B", "0.5", "yes")},
        {"A", "(look at b)", LookAt("A", "B", "1.0", "yes")},
        {"A", "(look at B, fast)", LookAt("A", "B", "2.0", "yes")},
        {"B", "(look at Z)", ""},
        {"A", "（Ｂを見る）", LookAt("A", "B", "1.0", "yes")},
        {"B", "(look at B)", ""},
        {"A", "(look at Z)", ""},
        {"A", "(look at 3)", ""},
        {"A", "(look at B slow)", ""},
        {"B", "(look right, much)", Gaze("B", "ry", "-70.0", "1.0", "yes")},
        {"A", "(look right)", Gaze("A", "ry", "-50.0", "1.0", "yes")},
        {"A", "(look right, very much)", Gaze("A", "ry", "-90.0", "1.0", "yes")},
        {"A", "(look right, normal degree)", Gaze("A", "ry", "-50.0", "1.0", "yes")},
        {"A", "(look right, little)", Gaze("A", "ry", "-30.0", "1.0", "yes")},
        {"A", "(look right, very little)", Gaze("A", "ry", "-10.0", "1.0", "yes")},
        {"A", "(look left)", Gaze("A", "ry", "50.0", "1.0", "yes")},
        {"A", "(look left, very little, slow)", Gaze("A", "ry", "10.0", "0.5", "yes")},
        {"A", "(look left, much)", Gaze("A", "ry", "70.0", "1.0", "yes")},
        {"A", "(look up)", Gaze("A", "rx", "-40.0", "1.0", "yes")},
        {"A", "(look up, very much)", Gaze("A", "rx", "-70.0", "1.0", "yes")},
        {"A", "(look up, little)", Gaze("A", "rx", "-25.0", "1.0", "yes")},
        {"A", "(look down)", Gaze("A", "rx", "30.0", "1.0", "yes")},
        {"A", "(look down, much)", Gaze("A", "rx", "55.0", "1.0", "yes")},
        {"A", "(look down, little, no blocking)", Gaze("A", "rx", "20.0", "1.0", "no")},
        {"A", "(look down, very little)", Gaze("A", "rx", "10.0", "1.0", "yes")},
        {"A", "(look upward)", ""},
    });
}

// Words without a place in a command are accepted and have no effect: a speed for shake or
// invisible, a degree for walk or turn. Unreadable counts such as "3steps" or a count of 0 refuse
// the whole direction instead of falling back to the plain walk.
TEST_F(CharacterTest, HeadMouthPostureAndMotions) {
    // Scales differ by command. Plain bye has degree 25.0, with 10.0 and 17.5 below it and 50.0
    // and 75.0 above; shake reaches 4.0 for very much. Walk without a number takes one step and
    // turn without a number takes 90 degrees. A space before the comma, as in "(walk , slow)",
    // changes nothing.
    Check({
        {"A", "(shake, very much)", "character: shake( name=A, switch=on, degree=4.0 )\n"},
        {"A", "(shake, slow)", "character: shake( name=A, switch=on, degree=1.0 )\n"},
        {"A", "(stop shaking)", "character: shake( name=A, switch=off, degree=1.0 )\n"},
        {"A", "(open mouth)",
         "character: openmouth( name=A, switch=on, degree=1.0, speed=1.0, wait=yes )\n"},
        {"A", "(open mouth, much)",
         "character: openmouth( name=A, switch=on, degree=1.0, speed=1.0, wait=yes )\n"},
        {"A", "(open mouth, very much)",
         "character: openmouth( name=A, switch=on, degree=1.0, speed=1.0, wait=yes )\n"},
        {"A", "(open mouth, very little)",
         "character: openmouth( name=A, switch=on, degree=0.25, speed=1.0, wait=yes )\n"},
        {"A", "(close mouth, little, no blocking)",
         "character: openmouth( name=A, switch=off, degree=0.5, speed=1.0, wait=no )\n"},
        {"A", "(stand)", "character: stand( name=A, speed=1.0, wait=yes )\n"},
        {"B", "(walk 3 steps)", Walk("B", "3", "1.0", "yes")},
        {"A", "(walk 1 step)", Walk("A", "1", "1.0", "yes")},
        {"A", "(walk 1.5 steps)", Walk("A", "1.5", "1.0", "yes")},
        {"A", "(walk -2 steps)", Walk("A", "-2", "1.0", "yes")},
        {"A", "(walk 3 steps, fast, no blocking)", Walk("A", "3", "2.0", "no")},
        {"A", "(walk 3 steps, much)", Walk("A", "3", "1.0", "yes")},
        {"A", "（3歩歩く）", Walk("A", "3", "1.0", "yes")},
        {"A", "(walk)", "character: walk( name=A, step=1, speed=1.0, wait=yes )\n"},
        {"A", "(walk, slow)", "character: walk( name=A, step=1, speed=0.5, wait=yes )\n"},
        {"A", "(walk , slow)", "character: walk( name=A, step=1, speed=0.5, wait=yes )\n"},
        {"A", "(walk 0 steps)", ""},
        {"A", "(walk 3)", ""},
        {"A", "(walk 3steps)", ""},
        {"A", "(walk 3 stairs)", ""},
        {"A", "(walk 3 steps slow)", ""},
        {"A", "(walking)", ""},
        {"A", "(turn 45 degrees, very slow)", Turn("A", "45", "0.25", "yes")},
        {"A", "(turn 1 degree)", Turn("A", "1", "1.0", "yes")},
        {"A", "(turn 45 degrees, very much)", Turn("A", "45", "1.0", "yes")},
        {"A", "(turn)", Turn("A", "90", "1.0", "yes")},
        {"A", "(turn , no blocking)", Turn("A", "90", "1.0", "no")},
        {"A", "(bye)", "character: byebye( name=A, speed=1.0, degree=25.0, wait=yes )\n"},
        {"A", "(bye, very much)",
         "character: byebye( name=A, speed=1.0, degree=75.0, wait=yes )\n"},
        {"A", "(bye, much)", "character: byebye( name=A, speed=1.0, degree=50.0, wait=yes )\n"},
        {"A", "(bye, little, fast)",
         "character: byebye( name=A, speed=2.0, degree=17.5, wait=yes )\n"},
        {"A", "(bye, very little)",
         "character: byebye( name=A, speed=1.0, degree=10.0, wait=yes )\n"},
        {"A", "(bye, slow)", "character: byebye( name=A, speed=0.5, degree=25.0, wait=yes )\n"},
        {"A", "(fall backward)", "character: tumble( name=A, rx=-90, speed=1.0, wait=yes )\n"},
        {"A", "(fall)", "character: tumble( name=A, rx=90, speed=1.0, wait=yes )\n"},
        {"A", "(fall backwards)", ""},
        {"A", "(get up, no blocking)",
         "character: tumble( name=A, rx=0.0, rz=0.0, speed=1.0, wait=no )\n"},
        {"A", "(jump)",
         "character: jump( name=A, x=0.00, y=0.00, z=0.00, d=0.00, height=1.0, speed=1.0, "
         "mode=relative, wait=yes )\n"},
        // A jump is at most 2 m high, a mouth at most fully open (1): the larger words stop
        // there, so that no correct direction writes a value the command refuses.
        {"A", "(jump, very much)",
         "character: jump( name=A, x=0.00, y=0.00, z=0.00, d=0.00, height=2.0, speed=1.0, "
         "mode=relative, wait=yes )\n"},
        {"A", "(jump, fast)",
         "character: jump( name=A, x=0.00, y=0.00, z=0.00, d=0.00, height=1.0, speed=2.0, "
         "mode=relative, wait=yes )\n"},
        {"A", "(invisible)", "character: visible( name=A, switch=off )\n"},
        {"A", "(invisible, slow)", "character: visible( name=A, switch=off )\n"},
        {"A", "(invisible, quickly)", "character: visible( name=A, switch=off )\n"},
        {"A", "(visible)", "character: visible( name=A, switch=on )\n"},
    });
}

TEST_F(CharacterTest, SitTakesTheCurrentModelsHips) {
    // Only the hip level is set here. The position keeps the default, which the sit command shows
    // as "*".
    plover::ModelSettings half = plovertest::DefaultModel();
    half.hiplevel = L"0.5";
    plover::ModelSettings low = plovertest::DefaultModel();
    low.hiplevel = L"0.3";
    // This entry has both values, so a result of 0.3 and 0.1 shows that the English table was
    // read.
    low.hipposition = L"0.1";
    // A: the Japanese entry has a hip level, so the English one is not read.
    builder.JapaneseModel(L'A', L"m1", half).EnglishModel(L'A', L"m1", low).Current(L'A', L"m1");
    // B: only the English table knows the current model.
    builder.EnglishModel(L'B', L"Lounger", low).Current(L'B', L"Lounger");
    // The tables are not mixed value by value. For A the Japanese level 0.5 decides the entry, and
    // the position stays "*" although the English entry of the same model has 0.1.
    Check({
        {"A", "(sit)", Sit("A", "1.0", "yes", "0.5", "*")},
        {"A", "(sit, slow, no blocking)", Sit("A", "0.5", "no", "0.5", "*")},
        {"B", "(sit)", Sit("B", "1.0", "yes", "0.3", "0.1")},
    });
    // Both Japanese values "N/A": the English entry is read.
    builder.JapaneseModel(L'B', L"Lounger", plovertest::DefaultModel());
    // A Japanese entry that exists but has no hip values does not block the English one, so B's
    // result is the same as before it was added.
    EXPECT_EQ(Direction("B", "(sit)"), Sit("B", "1.0", "yes", "0.3", "0.1"));
    // No values anywhere.
    builder.JapaneseModel(L'A', L"plain", plovertest::DefaultModel()).Current(L'A', L"plain");
    // Having a model without hip values is enough to sit, with "*" for both. Having no current
    // model is not, as the next test shows.
    EXPECT_EQ(Direction("A", "(sit)"), Sit("A", "1.0", "yes", "*", "*"));
    // Two in a row give two commands; stand needs no sit before it.
    EXPECT_EQ(Direction("A", "(sit)"), Sit("A", "1.0", "yes", "*", "*"));
}

// The fixture gives no character a current model, so there is nothing to take hip values from. The
// direction then yields no text and also leaves the body flag alone.
TEST_F(CharacterTest, SitWithoutAModelIsRefused) {
    for (const char *direction : {"(sit)", "(sit, slow)", "(sitting)"}) {
        // Reset in each round, so that the check below speaks for this direction alone.
        state.scene.bodyStarted = false;
        EXPECT_EQ(Direction("A", direction), "") << direction;
        EXPECT_FALSE(state.scene.bodyStarted) << direction;
    }
}

TEST_F(CharacterTest, LookAtFellowNeedsACastOfTwo) {
    // Every letter has its element: a look is at one of the cast that Cast makes.
    builder.ElementForEveryLetter();
    // Makes the cast A to C. With three characters "fellow" is ambiguous and refused, while naming
    // the letter C still works.
    builder.Cast(L'C');
    EXPECT_EQ(Direction("A", "(look at fellow)"), "");
    EXPECT_FALSE(state.scene.bodyStarted);
    EXPECT_EQ(Direction("A", "(look at C)"), LookAt("A", "C", "1.0", "yes"));
    // Now A is alone, and the fellow is refused again, but this time the body flag is set. The two
    // refusals must not be treated as one case.
    builder.Cast(L'A');
    // Cleared so that the flag checked below can come only from the direction that follows.
    state.scene.bodyStarted = false;
    EXPECT_EQ(Direction("A", "(look at fellow)"), "");
    EXPECT_TRUE(state.scene.bodyStarted);
    // B still has its element from the start of the test. Membership of the cast decides, not the
    // element.
    EXPECT_EQ(Direction("A", "(look at B)"), "");
}

TEST_F(CharacterTest, LookAtPictureBeforeAnyPicture) {
    plover::SwitchedStore &store = state.store(L"lookatpicture");
    // Removes the template that the fixture registered, so that the toggle goes through the two
    // below and nothing else.
    store.store.Clear();
    store.store.Register(L"$", L"first $2\n");
    store.store.Register(L"$", L"second $2\n");
    store.switchText = L"toggle";
    // Switched on to show that the note about the absent picture is not wrapped, while the real
    // looks further down are.
    state.characters.autoGesture[L"A"] = true;
    // Three directions without a picture must not use up turns of the toggle. Had they done so, an
    // odd number of turns over two templates would make the first real look start with "second".
    EXPECT_EQ(Direction("A", "(look at picture)"), "// No picture is shown to look at.\n");
    EXPECT_EQ(Direction("A", "(look at picture, slow)"), "// No picture is shown to look at.\n");
    EXPECT_EQ(Direction("A", "(look at picture, quickly)"), "// No picture is shown to look at.\n");
    // From here the look has a target, and $2 becomes IMAGEPLATE1.
    state.pictureCount = 1;
    EXPECT_EQ(Direction("A", "(look at picture)"), Wrapped("A", "first IMAGEPLATE1\n"));
    EXPECT_EQ(Direction("A", "(look at picture)"), Wrapped("A", "second IMAGEPLATE1\n"));
}

TEST_F(CharacterTest, AutomaticGestureWrapping) {
    state.characters.autoGesture[L"B"] = true;
    // The expected text is written out in full once, without Wrapped or Bow, so that a mistake
    // shared by those helpers and the converter would still show.
    EXPECT_EQ(Direction("B", "(bow, much)"),
              "character: autogesture(name=B, switch=off)\n"
              "character: bow( name=B, speed=1.0, level=45.0, type=normal, wait=yes )\n"
              "character: autogesture(name=B, switch=on)\n");
    // Commands without a wait parameter are wrapped as well, and so are the walks below, with and
    // without a step count.
    EXPECT_EQ(Direction("B", "(visible)"),
              Wrapped("B", "character: visible( name=B, switch=on )\n"));
    EXPECT_EQ(Direction("B", "(walk 2 steps)"), Wrapped("B", Walk("B", "2", "1.0", "yes")));
    EXPECT_EQ(Direction("B", "(walk, fast)"),
              Wrapped("B", "character: walk( name=B, step=1, speed=2.0, wait=yes )\n"));
    // Another character is not wrapped.
    EXPECT_EQ(Direction("A", "(bow)"), Bow("A", "1.0", "30.0", "yes"));
    state.characters.autoGesture[L"A"] = true;
    // The switch is looked up under the character that plays the direction: "NO" has no entry, yet
    // the text is wrapped because A has one.
    EXPECT_EQ(Direction("NO", "(look at camera)"),
              Wrapped("A", "character: look( name=A, target=camera, speed=1.0, wait=yes )\n"));
}

// No text and no started body are separate results. Text from a built-in direction starts the
// body, but text from the user-defined wave does not. An unknown direction or "()" yields nothing
// and still starts it, while a known word with a malformed rest, such as "(bow much)" or "(turn
// 3)", does neither.
TEST_F(CharacterTest, WhichFailuresStartTheBody) {
    state.userDirectionTable[L"wave"][L"$"] = L"wave $1\n";
    // Makes the cast A and B, which puts the speaker C of one case outside it.
    builder.Cast(L'B');
    const struct {
        const char *speaker;
        const char *direction;
        bool refused; //!< empty text
        bool started;
    } cases[] = {
        {"A", "(bow)", false, true},
        {"A", "()", true, true},
        {"A", "(unknown)", true, true},
        {"A", "(bustshot of A)", true, true},
        {"A", "(look at picture)", false, true},
        {"C", "(speak slow)", true, true},
        {"", "(bow)", true, false},
        {"A", "", true, false},
        {"A", "(bow,)", false, true},
        {"A", "(bow, quickly)", false, true},
        {"A", "(bow much)", true, false},
        {"A", "(bowing)", true, false},
        {"A", "(walk 0 steps)", true, false},
        {"A", "(walk 3 stairs)", true, false},
        {"A", "(turn 3)", true, false},
        {"A", "(sit)", true, false},
        {"A", "(look at 3)", true, false},
        {"A", "(look at A)", true, false},
        {"A", "(soundfile hello.wav)", true, false},
        {"A", "(soundfile: a,b.wav)", true, false},
        {"A", "(voicetype: robot)", true, false},
        {"A", "(character M2)", true, false},
        {"A", "(character: nobody)", true, false},
        {"A", "(speak slow, quickly)", true, false},
        {"A", "(auto gestures)", true, false},
        {"A", "(wave)", false, false},
        {"A", "(wave, fast)", false, false},
    };
    for (const auto &c : cases) {
        // A case before this one may have left the flag set, so each starts from false.
        state.scene.bodyStarted = false;
        const std::string text = Direction(c.speaker, c.direction);
        // The text is part of the message, since a wrong result here is usually text where none
        // was expected.
        EXPECT_EQ(text.empty(), c.refused) << c.speaker << " " << c.direction << ": " << text;
        EXPECT_EQ(state.scene.bodyStarted, c.started) << c.speaker << " " << c.direction;
    }
}

TEST_F(CharacterTest, UserDefinedDirections) {
    // The placeholders stand for name, speed, degree and wait, in this order. The degree is a
    // factor of its own scale: very much gives 4.0 where a built-in bow would write the level
    // 90.0.
    state.userDirectionTable[L"wave"][L"$"] = L"character: wave( name=$1, speed=$2, degree=$3, "
                                              L"wait=$4 )\n";
    // An entry under a letter goes before the one under "$", so B gets this text while A and C get
    // the general one.
    state.userDirectionTable[L"wave"][L"B"] = L"own $1 $2 $3 $4\n";
    // Without an entry under "$" the direction exists for B alone, and the same words from C are
    // refused.
    state.userDirectionTable[L"only b"][L"B"] = L"only $1\n";
    // The pose gives the Japanese name a way to the table entry "wave", so both names lead to the
    // same text.
    builder.Cast(L'C').Pose(L"手拍子", L"wave");
    Check({
        {"A", "(wave)", "character: wave( name=A, speed=1.0, degree=1.0, wait=yes )\n"},
        {"NO", "(wave)", "character: wave( name=A, speed=1.0, degree=1.0, wait=yes )\n"},
        {"B", "(wave)", "own B 1.0 1.0 yes\n"},
        {"C", "(wave, very much, no blocking)",
         "character: wave( name=C, speed=1.0, degree=4.0, wait=no )\n"},
        {"B", "(wave、速く)", "own B 2.0 1.0 yes\n"},
        {"A", "（手拍子）", "character: wave( name=A, speed=1.0, degree=1.0, wait=yes )\n"},
        {"B", "(only b)", "only B\n"},
        {"C", "(only b)", ""},
        // Parameters that cannot be read are left out (and told); the direction plays.
        {"A", "(wave, quickly)", "character: wave( name=A, speed=1.0, degree=1.0, wait=yes )\n"},
        {"A", "(waves)", ""},
    });
    // User-defined text gets the same wrapping as built-in commands, although the registered
    // template says nothing about gestures.
    state.characters.autoGesture[L"C"] = true;
    EXPECT_EQ(Direction("C", "(wave)"),
              Wrapped("C", "character: wave( name=C, speed=1.0, degree=1.0, wait=yes )\n"));
}

TEST_F(CharacterTest, UserDefinedNamesAndBuiltInWords) {
    // A pose named like a built-in word wins for the letters it is registered for.
    state.userDirectionTable[L"bow"][L"B"] = L"user bow $1 $3\n";
    // A keyword wins over a pose of the same user-language name.
    builder.Pose(L"お辞儀", L"wave");
    // This entry exists to be passed over. If the pose won over the keyword, the Japanese bow
    // would give "wave A" instead of the built-in command.
    state.userDirectionTable[L"wave"][L"$"] = L"wave $1\n";
    // The Japanese word is first resolved to bow, and only then is the user table asked, which is
    // why B gets the user text in both languages. With "much" B's $3 is 2.0, the general factor,
    // while A's built-in bow has level 45.0.
    Check({
        {"B", "(bow)", "user bow B 1.0\n"},
        {"B", "(bow, much)", "user bow B 2.0\n"},
        {"B", "（お辞儀）", "user bow B 1.0\n"},
        {"A", "(bow)", Bow("A", "1.0", "30.0", "yes")},
        {"A", "（お辞儀）", Bow("A", "1.0", "30.0", "yes")},
        {"A", "(bow, much)", Bow("A", "1.0", "45.0", "yes")},
    });
}

// Several names begin like others, such as nodnod and nod, nono and no, or fall backward and fall.
// A match on the shorter word would take the wrong store, and the marker text shows which store
// was used.
TEST_F(CharacterTest, EveryDirectionReachesItsOwnStore) {
    // Every letter has its element: a look is at one of the cast that Cast makes.
    builder.ElementForEveryLetter();
    const struct {
        const char *direction;
        const wchar_t *store;
    } cases[] = {
        {"(bow)", L"bow"},
        {"(happy)", L"happy"},
        {"(angry)", L"angry"},
        {"(sad)", L"sad"},
        {"(surprise)", L"surprise"},
        {"(komatta)", L"komatta"},
        {"(hatena)", L"hatena"},
        {"(fear)", L"fear"},
        {"(disgust)", L"disgust"},
        {"(neutral)", L"neutral"},
        {"(nodnod)", L"nodnod"},
        {"(nod)", L"nod"},
        {"(nono)", L"nono"},
        {"(no)", L"no"},
        {"(well)", L"well"},
        {"(look forward)", L"lookforward"},
        {"(look at fellow)", L"lookatfellow"},
        {"(look at camera)", L"lookatcamera"},
        {"(look aside)", L"lookaside"},
        {"(look at B)", L"lookatn"},
        {"(look right)", L"lookright"},
        {"(look left)", L"lookleft"},
        {"(look up)", L"lookup"},
        {"(look down)", L"lookdown"},
        {"(look behind)", L"lookbehind"},
        {"(shake)", L"shake"},
        {"(stop shaking)", L"stopshaking"},
        {"(open mouth)", L"openmouth"},
        {"(close mouth)", L"closemouth"},
        {"(stand)", L"stand"},
        {"(walk 2 steps)", L"walknsteps"},
        {"(walk)", L"walk"},
        {"(turn 2 degrees)", L"turnndegrees"},
        {"(turn)", L"turn"},
        {"(bye)", L"bye"},
        {"(fall backward)", L"fallbackward"},
        {"(fall)", L"fall"},
        {"(get up)", L"getup"},
        {"(jump)", L"jump"},
        {"(invisible)", L"invisible"},
        {"(visible)", L"visible"},
    };
    for (const auto &c : cases) {
        // This has to be a reference, as the marker must be registered in the state's own store
        // and not in a copy.
        plover::SwitchedStore &store = state.store(c.store);
        // The marker is registered under A, where it takes precedence over the fixture's general
        // template. Markers from earlier rounds stay in place, so a direction that ends up in the
        // wrong store shows either that store's name or its ordinary command.
        store.store.Register(L"A", std::wstring(L"store ") + c.store + L"\n");
        EXPECT_EQ(Direction("A", c.direction), "store " + Utf8(c.store) + "\n") << c.direction;
    }
}

} // namespace
