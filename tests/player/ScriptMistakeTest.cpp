// A user's own script with the mistakes people make, played by the player on the NULL driver
// on a stepped clock: every mistaken value gives its one WARNING line, with the line, the
// command, the parameter and the value, and the show reaches its end within a bounded number
// of frames. An expression the model lacks leaves the face as it was, pixel for
// pixel, in a close-up drawn by Burning's renderer on the program's Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BinDir.h"
#include "FakeClock.h"
#include "FakeVoice.h"
#include "Image.h"
#include "MovieFixtures.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "TraceRun.h"
#include "XvfbServer.h"
#include "foundation/TextEncoding.h"

namespace {

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

// A frame is 50 ms of show time: 400 frames are 20 s, far longer than any case's command
// takes at its default speed, and far shorter than a command that never ends.
const int kFrames = 400;

// Lines 2 to 11 of every script: the cast, a camera, a prop, a drawing, a playing sound and
// a movie. The case's statement is line 12.
std::string Prelude(const std::string &movie) {
    const std::string samples = qorvtest::BinDir() + "/Datafiles/samples/";
    return "//! QORV Version 3.0\n"
           "character:openmodel(model=sep30, filename=" +
           samples +
           "characters/sep30/char.bm)\n"
           "character:casting(name=A, model=sep30)\n"
           "character:openmocap(motion=wave, filename=" +
           samples +
           "motions/wave.bvh)\n"
           "camera:position(name=cam, x=0, y=1.4, z=4)\n"
           "camera:switch(name=cam)\n"
           "prop:openmodel(name=box, filename=" +
           samples +
           "props/crate.obj)\n"
           "drawing:settext(name=words, parent=none, text=hi)\n"
           "sound:open(name=chime, filename=" +
           samples +
           "sounds/chime.wav)\n"
           "sound:play(name=chime)\n"
           "movie:open(name=clip, filename=" +
           movie + ")\n";
}
const int kStatementLine = 12;

struct Mistake {
    const char *statement;
    const char *told; //!< the log line after "Script line N: "; null: no line at all
};

// Speeds and times: zero, below zero, not finite or a word take the template's default.
const Mistake kSpeedsAndTimes[] = {
    {"character:walk(name=A, x=0.5, z=0.5, speed=0, wait=yes)",
     "character:walk: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"character:walk(name=A, x=0.5, z=0.5, speed=-1, wait=yes)",
     "character:walk: speed=-1 is not a usable speed or time; the default 1.0 is used instead."},
    {"character:walk(name=A, x=0.5, z=0.5, speed=fast, wait=yes)",
     "character:walk: speed=fast is not a usable speed or time; the default 1.0 is used "
     "instead."},
    {"character:walk(name=A, x=0.5, z=0.5, "
     "speed=999999999999999999999999999999999999999999999, wait=yes)",
     "character:walk: speed=999999999999999999999999999999999999999999999 is not a usable "
     "speed or time; the default 1.0 is used instead."},
    {"character:step(name=A, z=0.3, speed=0)",
     "character:step: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"character:turn(name=A, d=90, speed=0)",
     "character:turn: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"character:bow(name=A, speed=-2)",
     "character:bow: speed=-2 is not a usable speed or time; the default 1.0 is used instead."},
    {"character:sit(name=A, speed=0)",
     "character:sit: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"character:jump(name=A, height=0.2, speed=0)",
     "character:jump: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"character:look(name=A, target=camera, speed=0)",
     "character:look: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"character:gaze(name=A, ry=30, speed=0)",
     "character:gaze: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"character:tumble(name=A, rx=10, speed=0)",
     "character:tumble: speed=0 is not a usable speed or time; the default 1.0 is used "
     "instead."},
    {"character:byebye(name=A, speed=0)",
     "character:byebye: speed=0 is not a usable speed or time; the default 1.0 is used "
     "instead."},
    {"character:pose(name=A, pose=nothing, speed=0)",
     "character:pose: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"character:expression(name=A, type=happy, speed=0)",
     "character:expression: speed=0 is not a usable speed or time; the default 1.0 is used "
     "instead."},
    {"character:openmouth(name=A, speed=0)",
     "character:openmouth: speed=0 is not a usable speed or time; the default 1.0 is used "
     "instead."},
    {"character:move(name=A, x=0.5, speed=0)",
     "character:move: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"character:mocap(name=A, motion=wave, jointignored=none, speed=0)",
     "character:mocap: speed=0 is not a usable speed or time; the default 1.0 is used "
     "instead."},
    {"character:mocap(name=A, motion=wave, jointignored=none, resettime=-1)",
     "character:mocap: resettime=-1 is not a usable speed or time; the default 0.5 is used "
     "instead."},
    {"character:mocap(name=A, motion=wave, jointignored=none, from=-5)",
     "character:mocap: from=-5 is not a usable speed or time; the default -1.0 is used "
     "instead."},
    {"character:blink(name=A, frequency=0)",
     "character:blink: frequency=0 is not a usable speed or time; the default 3.0 is used "
     "instead."},
    {"character:gesture(name=A, speed=-1)",
     "character:gesture: speed=-1 is not a usable speed or time; the default 1.0 is used "
     "instead."},
    {"character:swing(name=A, speed=0)",
     "character:swing: speed=0 is not a usable speed or time; the default 1.0 is used "
     "instead."},
    {"camera:move(name=cam, z=3, speed=0)",
     "camera:move: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"camera:move(name=cam, z=3, speed=-1s)",
     "camera:move: speed=-1s is not a usable speed or time; the default 1.0 is used instead."},
    {"camera:move(name=cam, z=3, speed=fast)",
     "camera:move: speed=fast is not a usable speed or time; the default 1.0 is used instead."},
    {"camera:closeup(name=cam, target=A, speed=0)",
     "camera:closeup: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"camera:twoshot(name=cam, target1=A, target2=box, speed=0)",
     "camera:twoshot: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"camera:catch(name=cam, target=A, speed=0)",
     "camera:catch: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"prop:move(name=box, x=1, tspeed=0)",
     "prop:move: tspeed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"prop:move(name=box, ry=90, rspeed=-1)",
     "prop:move: rspeed=-1 is not a usable speed or time; the default 1.0 is used instead."},
    {"prop:move(name=box, scale=2, sspeed=0)",
     "prop:move: sspeed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"drawing:move(name=words, x=10%, speed=-1, wait=yes)",
     "drawing:move: speed=-1 is not a usable speed or time; the default 1.0 is used instead."},
    {"sound:fade(name=chime, level=off, speed=0, wait=yes)",
     "sound:fade: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"sound:fade(name=chime, level=off, speed=0s, wait=yes)",
     "sound:fade: speed=0s is not a usable speed or time; the default 1.0 is used instead."},
    {"sound:goto(name=chime, time=-2)",
     "sound:goto: time=-2 is not a usable speed or time; the default 0 is used instead."},
    // A sound plays in real time, not on the test's clock: these lines do not wait for it.
    {"sound:play(name=chime, from=-3)",
     "sound:play: from=-3 is not a usable speed or time; the default 0 is used instead."},
    {"movie:play(name=clip, speed=0, wait=yes)",
     "movie:play: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"movie:play(name=clip, speed=-1, wait=yes)",
     "movie:play: speed=-1 is not a usable speed or time; the default 1.0 is used instead."},
    {"movie:wait_play(name=clip, time=-4)",
     "movie:wait_play: time=-4 is not a usable speed or time; the default -1.0 is used "
     "instead."},
    {"movie:goto(name=clip, time=-5)",
     "movie:goto: time=-5 is not a usable speed or time; the default 0 is used instead."},
    {"wait(time=0)",
     "direct:wait: time=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"wait(time=-3)",
     "direct:wait: time=-3 is not a usable speed or time; the default 1.0 is used instead."},
    {"wait(time=fast)",
     "direct:wait: time=fast is not a usable speed or time; the default 1.0 is used instead."},
    {"wait(time=*)",
     "direct:wait: time=* is not a usable speed or time; the default 1.0 is used instead."},
    // Values the command itself gives a meaning: no line.
    {"drawing:move(name=words, x=10%, speed=0, wait=yes)", nullptr}, // at once
    {"sound:play(name=chime, from=-1)", nullptr},                    // the whole
    {"movie:wait_play(name=clip, time=-1)", nullptr},                // until the end
    {"movie:goto(name=clip, time=0)", nullptr},                      // the start
    {"character:walk(name=A, x=0.5, z=0.5, speed=2, wait=yes)", nullptr},
};

// Words where numbers belong take the parameter's default; words a command does not know take
// the command's fallback (or change nothing); an expression the model lacks changes nothing.
const Mistake kWords[] = {
    {"character:position(name=A, x=left)",
     "character:position: x=left is not a number; the default 0.0 is used instead."},
    {"character:walk(name=A, x=left, z=0.5)",
     "character:walk: x=left is not a number; the default 0.0 is used instead."},
    {"camera:position(name=cam, z=far)",
     "camera:position: z=far is not a number; the default 3.0 is used instead."},
    {"drawing:position(name=words, x=left)",
     "drawing:position: x=left is not a number; the default 0% is used instead."},
    {"light:flat(name=sun, r=bright)",
     "light:flat: r=bright is not a number; the default 1.0 is used instead."},
    // The default of a caption's size is "*", the size that fits the box: it stands for a word
    // (1e30 and 1e39 are words), not a size of 0.
    {"setcaption(font=IPAGothic, fontsize=1e30)",
     "direct:setcaption: fontsize=1e30 is not a number; the default * is used instead."},
    {"setcaption(font=IPAGothic, fontsize=1e39)",
     "direct:setcaption: fontsize=1e39 is not a number; the default * is used instead."},
    {"character:expression(name=A, type=surprised)",
     "character:expression: type=surprised is not a word of this command (neutral, happy, fear, "
     "angry, sad, surprise, disgust, hatena, komatta, maitta, laugh, cool, kiai); it counts as "
     "neutral."},
    {"character:turn(name=A, d=10, type=twirl)",
     "character:turn: type=twirl is not a word of this command (spin, stump, walk); it counts as "
     "spin."},
    {"character:look(name=A, target=camera, track=yes)",
     "character:look: track=yes is not a word of this command (on, off); it counts as on."},
    {"character:visible(name=A, switch=maybe)",
     "character:visible: switch=maybe is not a word of this command (on, off); the line changes "
     "nothing."},
    {"camera:move(name=cam, z=3, transition=slow)",
     "camera:move: transition=slow is not a word of this command (immediate, continuous); it "
     "counts as continuous."},
    {"drawing:settext(name=words, parent=none, text=hi, align=middle)",
     "drawing:settext: align=middle is not a word of this command (center, topleft, top, "
     "topright, left, right, bottomright, bottom, bottomleft); it counts as center."},
    {"sound:level(name=chime, level=loud)",
     "sound:level: level=loud is not a word of this command (on, off, bg); it counts as on."},
    {"skipscript(switch=maybe)",
     "direct:skipscript: switch=maybe is not a word of this command (on, off); the line changes "
     "nothing."},
    {"character:expression(name=A, type=surprise)",
     "character:expression: The model of character 'A' has no expression 'surprise'; the face "
     "stays as it is."},
    // The template's own word, though the drawing's list lacks it; words the command knows.
    {"drawing:settext(name=words, parent=none, text=hi, language=ja)", nullptr},
    {"character:expression(name=A, type=happy)", nullptr},
    {"character:turn(name=A, d=10, type=stump)", nullptr},
};

// Mistakes that used to pass without a word: each told once at its line, the line doing what
// it always did.
const Mistake kSilentMistakes[] = {
    {"character:bow(name=A, speed=2.0, speed=0.5)",
     "Parameter speed is written more than once; the last value 0.5 is "
     "used."},
    {"wait(2.0)", "The value 2.0 has no parameter name (name=). This value will be "
                  "ignored."},
    {"character:position(name=A, x=50%)",
     "character:position: x=50% has a unit this parameter does not take (it takes a plain "
     "number); it counts as 50."},
    {"character:position(name=A, x=40pix)",
     "character:position: x=40pix has a unit this parameter does not take (it takes a plain "
     "number); it counts as 40."},
    {"camera:position(name=cam, z=3pix)",
     "camera:position: z=3pix has a unit this parameter does not take (it takes a plain "
     "number); it counts as 3."},
    {"character:bow(name=A, wait=maybe)",
     "wait=maybe is neither yes nor no; the line does not wait."},
    {"character:bow(name=A, wait=false)",
     "wait=false is neither yes nor no; the line does not wait."},
    {"character:bow(name=A, wait=No)", "wait=No is neither yes nor no; the line does not wait."},
    {"character:bow(name=A, wait=0)", "wait=0 is neither yes nor no; the line does not wait."},
    {"skipscript(switch=on)", "skipscript(switch=on) is never closed by skipscript(switch=off); "
                              "every later line is played unseen."},
    {"prop:attach(name=box, target=Nobody, joint=RightHand)",
     "prop:attach: There is no object named 'Nobody' for this command."},
    {"prop:attach(name=box, target=A, joint=Tail)",
     "prop:attach: Character 'A' has no joint 'Tail'; the prop is not attached."},
    // Joint words are read as written: "head" is no joint, "Head" and "RestOfAll" are.
    {"character:definepose(name=A, pose=nodlow, joint=head, rx=20.0)",
     "character:definepose: Character 'A' has no joint 'head' (joint names are written as the "
     "table gives them, capitals included: Head, RightHand); the line defines no pose."},
    {"character:definepose(name=A, pose=nodtail, joint=Tail, rx=20.0)",
     "character:definepose: Character 'A' has no joint 'Tail' (joint names are written as the "
     "table gives them, capitals included: Head, RightHand); the line defines no pose."},
    {"character:definepose(name=A, pose=nodhead, joint=Head, rx=20.0)", nullptr},
    {"character:definepose(name=A, pose=nodall, joint=RestOfAll, rx=0.0)", nullptr},
    {"character:talk(name=A, text=, caption=hello)",
     "character:talk: The text is empty, so the caption 'hello' is not shown."},
    {"character:talk(name=A, caption=hello)",
     "character:talk: The text is empty, so the caption 'hello' is not shown."},
    {"character:talk(name=A, text=\"\", caption=\"hello\")",
     "character:talk: The text is empty, so the caption 'hello' is not shown."},
    {"character:action(name=A, action=dance)",
     "character:action: The model of character 'A' has no action 'dance'."},
    // A camera's target that names an object of another kind is told as that kind.
    {"camera:closeup(name=cam, target=cam)",
     "camera:closeup: 'cam' is a camera, not a character or a prop; a camera frames only those, "
     "so it does not move."},
    {"camera:catch(name=cam, target=words)",
     "camera:catch: 'words' is a drawing, not a character or a prop; a camera frames only "
     "those, so it does not move."},
    {"camera:twoshot(name=cam, target1=A, target2=chime)",
     "camera:twoshot: 'chime' is a sound, not a character or a prop; a camera frames only "
     "those, so it does not move."},
    {"camera:closeup(name=cam, target=wave)",
     "camera:closeup: 'wave' is a motion, not a character or a prop; a camera frames only "
     "those, so it does not move."},
    {"camera:closeup(name=cam, target=Nobody)",
     "camera:closeup: There is no object named 'Nobody' for this command."},
    // A sound level past either end becomes that end.
    {"sound:fade(name=chime, level=2)",
     "sound:fade: level=2 is out of range (0 to 1, or -100dB to 0dB); it counts as on."},
    {"sound:fade(name=chime, level=-0.5)",
     "sound:fade: level=-0.5 is out of range (0 to 1, or -100dB to 0dB); it counts as off."},
    {"sound:level(name=chime, level=6dB)",
     "sound:level: level=6dB is out of range (0 to 1, or -100dB to 0dB); it counts as on."},
    {"sound:level(name=chime, level=-120dB)",
     "sound:level: level=-120dB is out of range (0 to 1, or -100dB to 0dB); it counts as off."},
    // A play that starts past the end, or ends before its start (chime is 1 s, clip 3 s,
    // wave 60 frames).
    {"sound:play(name=chime, from=5)",
     "sound:play: from=5 lies at or past the end of 'chime', which lasts 1 s; nothing of it "
     "plays."},
    {"sound:play(name=chime, from=0.5, to=0.2)",
     "sound:play: to=0.2 lies before from=0.5; 'chime' plays from there to its end."},
    // A position past the end is told with the time and the sound's length, never as a refusal
    // of the sound device.
    {"sound:goto(name=chime, time=5)",
     "sound:goto: time=5 lies at or past the end of 'chime', which lasts 1 s; the play stays "
     "where it is."},
    {"movie:play(name=clip, from=5)",
     "movie:play: from=5 lies at or past the end of 'clip', which lasts 3 s; nothing of it "
     "plays."},
    {"movie:play(name=clip, from=2, to=1)",
     "movie:play: to=1 lies before from=2; nothing of 'clip' plays."},
    {"character:mocap(name=A, motion=wave, from=100000)",
     "character:mocap: from=100000 lies past the last frame of the motion 'wave' (frame 59); "
     "only that last frame is shown."},
    {"character:mocap(name=A, motion=wave, from=30, to=10)",
     "character:mocap: to=10 lies before from=30; only that one frame of the motion 'wave' is "
     "shown."},
    // A text's parent that is not taken: the text stands alone, hidden till it is displayed,
    // or, named as its own parent, it takes the place of its base's values.
    {"drawing:settext(name=t, parent=boad, text=hi)",
     "drawing:settext: parent=boad names no drawing; 't' stands alone, and shows only when "
     "drawing:display shows it."},
    {"drawing:settext(name=t, parent=words, text=hi)",
     "drawing:settext: parent=words is no plain base (it holds a text or a picture, or stands "
     "on a base itself); 't' stands alone, and shows only when drawing:display shows it."},
    {"drawing:settext(name=words, parent=words, text=over)",
     "drawing:settext: 'words' is named as its own parent: the line's place, size and colour "
     "replace the base's own. Give the text or picture a name of its own."},
    // What is right: no line.
    {"drawing:openbase(name=board, color=#0000ff)\ndrawing:settext(name=t, parent=board, text=hi)",
     nullptr},
    {"drawing:settext(name=t, parent=none, text=hi)", nullptr},
    {"camera:closeup(name=cam, target=box)", nullptr},
    {"sound:fade(name=chime, level=0.5)", nullptr},
    {"sound:level(name=chime, level=-6dB)", nullptr},
    {"sound:play(name=chime, from=0.5, to=0.8)", nullptr},
    {"movie:play(name=clip, from=1, to=2)", nullptr},
    {"character:mocap(name=A, motion=wave, from=59)", nullptr},
    {"character:mocap(name=A, motion=wave, from=10, to=30)", nullptr},
    {"prop:attach(name=box, target=A, joint=RightHand)", nullptr},
    {"prop:attach(name=box, target=A, joint=RightHand, switch=off)", nullptr},
    {"character:action(name=A, action=nod)", nullptr},
    {"character:action(name=A, action=well)", nullptr},
    {"character:position(name=A, x=0.5)", nullptr},
    {"drawing:position(name=words, x=10%, y=20pix)", nullptr},
    {"character:bow(name=A, wait=no)", nullptr},
    {"character:talk(name=A, text=\"\", caption=\"\")", nullptr},
    {"skipscript(switch=on)\nskipscript(switch=off)", nullptr},
};

// A value is read as its parameter takes it: a colour code is a colour only where a colour
// belongs, six digits elsewhere the decimal number they spell; then the range, the units the
// parameter takes and the longest line apply to every written form.
const Mistake kReadByParameter[] = {
    {"character:position(name=A, x=c0ffee)",
     "character:position: x=c0ffee is not a number; the default 0.0 is used instead."},
    {"character:position(name=A, x=#100000)",
     "character:position: x=#100000 is not a number; the default 0.0 is used instead."},
    {"camera:position(name=cam, vangle=100000)",
     "camera:position: vangle=100000 is out of range (1 to 170); the default 50.0 is used "
     "instead."},
    {"light:flat(name=sun, r=200000)",
     "light:flat: r=200000 is out of range (0 to 1); the default 1.0 is used instead."},
    {"character:bow(name=A, level=999999)",
     "character:bow: level=999999 is out of range (0 to 90); the default 30.0 is used "
     "instead."},
    {"character:bow(name=A, speed=123456)",
     "character:bow: speed=123456 is out of range (0.01 to 600); the default 1.0 is used "
     "instead."},
    {"character:walk(name=A, x=0.5, z=0.5, speed=999999)",
     "character:walk: speed=999999 is out of range (0.01 to 600); the default 1.0 is used "
     "instead."},
    {"character:talk(name=A, text=hello, speed=100000, wait=no)",
     "character:talk: speed=100000 is out of range (0.01 to 600); the default 1.0 is used "
     "instead."},
    {"sound:fade(name=chime, speed=100000)",
     "sound:fade: speed=100000 is out of range (0.01 to 600); the default 1.0 is used "
     "instead."},
    {"cgenv:bgcolor(r=200000)",
     "cgenv:bgcolor: r=200000 is out of range (0 to 1); the default 0.0 is used instead."},
    {"camera:move(name=cam, type=uniform, speed=100000)",
     "camera:move: speed=100000 is out of range (0.01 to 600); the default 1.0 is used "
     "instead."},
    {"wait(time=100000)",
     "direct:wait: time=100000 is out of range (0.01 to 600); the default 1.0 is used instead."},
    {"wait(time=999999)",
     "direct:wait: time=999999 is out of range (0.01 to 600); the default 1.0 is used instead."},
    {"wait(time=000700)",
     "direct:wait: time=000700 is out of range (0.01 to 600); the default 1.0 is used instead."},
    {"wait(time=decade)",
     "direct:wait: time=decade is not a usable speed or time; the default 1.0 is used instead."},
    // Units where the parameter's table names none.
    {"wait(time=2pix)", "direct:wait: time=2pix has a unit this parameter does not take (it "
                        "takes a plain number or Ns); it counts as 2."},
    {"character:bow(name=A, speed=50%)",
     "character:bow: speed=50% has a unit this parameter does not take (it takes a plain "
     "number); it counts as 50."},
    {"character:position(name=A, x=2s)",
     "character:position: x=2s has a unit this parameter does not take (it takes a plain "
     "number); it counts as 2."},
    {"camera:move(name=cam, z=3, speed=50%, wait=yes)",
     "camera:move: speed=50% has a unit this parameter does not take (it takes a plain number "
     "or Ns); it counts as 50."},
    {"drawing:position(name=words, x=5s)",
     "drawing:position: x=5s has a unit this parameter does not take (it takes a plain number "
     "or %, Npix); it counts as 5."},
    {"movie:goto(name=clip, time=3dB)",
     "movie:goto: time=3dB has a unit this parameter does not take (it takes a plain number or "
     "Ns, Nf); it counts as 3."},
    // Lines that would last past the longest line, told at their start.
    {"character:turn(name=A, d=1000000000, mode=relative)",
     "character:turn: d=1000000000 makes the line last longer than 600 seconds (or never end); "
     "the script goes on without waiting for it."},
    // An absolute heading this far off is a direction like any other, reached the short way.
    {"character:turn(name=A, d=-1000000000, mode=relative)",
     "character:turn: d=-1000000000 makes the line last longer than 600 seconds (or never "
     "end); the script goes on without waiting for it."},
    {"character:mocap(name=A, motion=wave, jointignored=, repeat=0)",
     "character:mocap: repeat=0 makes the line last longer than 600 seconds (or never end); the "
     "script goes on without waiting for it."},
    {"character:mocap(name=A, motion=wave, jointignored=, repeat=-1)",
     "character:mocap: repeat=-1 makes the line last longer than 600 seconds (or never end); "
     "the script goes on without waiting for it."},
    {"character:mocap(name=A, motion=wave, jointignored=, repeat=1000000)",
     "character:mocap: repeat=1000000 makes the line last longer than 600 seconds (or never "
     "end); the script goes on without waiting for it."},
    // Adjustments that would take the view angle past 1 or 170: the close-up arrives, and a
    // catch after it ends.
    {"camera:closeup(name=cam, target=A, adjvangle=-60)\ncamera:catch(name=cam, target=A)",
     nullptr},
    {"camera:closeup(name=cam, target=A, adjvangle=-49)\ncamera:catch(name=cam, target=A)",
     nullptr},
    {"camera:closeup(name=cam, target=A, adjvangle=200)\ncamera:catch(name=cam, target=A)",
     nullptr},
    {"camera:twoshot(name=cam, target1=A, target2=box, adjvangle=-60)\n"
     "camera:catch(name=cam, target=A)",
     nullptr},
    // Read as written: no line.
    {"character:position(name=A, x=100000)", nullptr},
    {"character:position(name=A, x=000010)", nullptr},
    {"wait(time=+5)", nullptr},
    {"wait(time=2s)", nullptr},
    {"sound:fade(name=chime, speed=2s)", nullptr},
    {"movie:goto(name=clip, time=10f)", nullptr},
    {"drawing:position(name=words, x=10%, y=20pix)", nullptr},
    {"drawing:settext(name=words, parent=none, text=hi, basecolor=c0ffee, halftone=50%)", nullptr},
    {"character:turn(name=A, d=720, mode=relative)", nullptr},
    {"character:mocap(name=A, motion=wave, jointignored=, repeat=3)", nullptr},
};

#define QORV_NINES_39 "999999999999999999999999999999999999999"

// Values that would hold the show for good, or make the stage not finite: out of range, they
// take the default; in range but lasting beyond 600 s of show time, the line is not waited for
// and the show goes on.
const Mistake kUnending[] = {
    {"prop:throw(name=box, vx=0, vy=1, vz=1, v0=2, gravity=0, wait=yes)",
     "prop:throw: gravity=0 is out of range (above 0); the default 1.0 is used instead."},
    {"prop:throw(name=box, vx=0, vy=1, vz=1, v0=2, gravity=-1, wait=yes)",
     "prop:throw: gravity=-1 is out of range (above 0); the default 1.0 is used instead."},
    {"prop:throw(name=box, vx=0, vy=1, vz=1, v0=2, bounce=2.0, wait=yes)",
     "prop:throw: bounce=2.0 is out of range (0 to 1); the default 1.0 is used instead."},
    {"character:move(name=A, type=throw, vy=1, v0=2, gravity=0, wait=yes)",
     "character:move: gravity=0 is out of range (above 0); the default 1.0 is used instead."},
    {"prop:throw(name=box, vy=1, v0=2, gravity=0.0001, wait=yes)",
     "prop:throw: gravity=0.0001 makes the line last longer than 600 seconds (or never end); "
     "the script goes on without waiting for it."},
    {"prop:throw(name=box, vy=1, v0=50000, wait=yes)",
     "prop:throw: v0=50000 makes the line last longer than 600 seconds (or never end); the "
     "script goes on without waiting for it."},
    {"character:move(name=A, type=throw, vy=1, v0=2, gravity=0.0001, wait=yes)",
     "character:move: gravity=0.0001 makes the line last longer than 600 seconds (or never "
     "end); the script goes on without waiting for it."},
    {"character:walk(name=A, x=1000000, z=0, wait=yes)",
     "character:walk: x=1000000 makes the line last longer than 600 seconds (or never end); the "
     "script goes on without waiting for it."},
    {"character:walk(name=A, step=1000000, wait=yes)",
     "character:walk: step=1000000 makes the line last longer than 600 seconds (or never end); "
     "the script goes on without waiting for it."},
    {"character:walk(name=A, x=2, z=0, stride=0.000000001, wait=yes)",
     "character:walk: stride=0.000000001 makes the line last longer than 600 seconds (or never "
     "end); the script goes on without waiting for it."},
    {"character:walk(name=A, x=300, z=0, speed=0.05, wait=yes)",
     "character:walk: speed=0.05 makes the line last longer than 600 seconds (or never end); "
     "the script goes on without waiting for it."},
    {"character:walk(name=A, x=2, z=0, speed=0.00001, wait=yes)",
     "character:walk: speed=0.00001 is out of range (0.01 to 600); the default 1.0 is used "
     "instead."},
    {"character:bow(name=A, speed=0.000001)",
     "character:bow: speed=0.000001 is out of range (0.01 to 600); the default 1.0 is used "
     "instead."},
    {"wait(time=1000000)",
     "direct:wait: time=1000000 is out of range (0.01 to 600); the default 1.0 is used instead."},
    {"sound:play(name=chime, repeat=0, wait=yes)",
     "sound:play: repeat=0 makes the line last longer than 600 seconds (or never end); the "
     "script goes on without waiting for it."},
    {"sound:play(name=chime, repeat=-1, wait=yes)",
     "sound:play: repeat=-1 makes the line last longer than 600 seconds (or never end); the "
     "script goes on without waiting for it."},
    {"movie:play(name=clip, repeat=0, wait=yes)",
     "movie:play: repeat=0 makes the line last longer than 600 seconds (or never end); the "
     "script goes on without waiting for it."},
    {"camera:position(name=cam, x=0, y=1.4, z=4, vangle=0)",
     "camera:position: vangle=0 is out of range (1 to 170); the default 50.0 is used instead."},
    {"camera:position(name=cam, x=0, y=1.4, z=4, vangle=180)",
     "camera:position: vangle=180 is out of range (1 to 170); the default 50.0 is used "
     "instead."},
    // The camera still catches, and the catch ends.
    {"camera:position(name=cam, x=0, y=1.4, z=4, vangle=0)\n"
     "camera:catch(name=cam, target=A, wait=no)\ncamera:wait_catch(name=cam)",
     "camera:position: vangle=0 is out of range (1 to 170); the default 50.0 is used instead."},
    {"camera:move(name=cam, vangle=-5, wait=yes)",
     "camera:move: vangle=-5 is out of range (1 to 170); the default 50.0 is used instead."},
    // Speech runs on the voice's own time, not on the test's clock: these lines do not wait.
    {"character:talk(name=A, text=hello, speed=0, wait=no)",
     "character:talk: speed=0 is not a usable speed or time; the default 1.0 is used instead."},
    {"character:talk(name=A, text=hello, speed=-1, wait=no)",
     "character:talk: speed=-1 is not a usable speed or time; the default 1.0 is used "
     "instead."},
    {"character:talk(name=A, text=hello, speed=1000, wait=no)",
     "character:talk: speed=1000 is out of range (0.01 to 600); the default 1.0 is used "
     "instead."},
    {"character:position(name=A, scale=0)",
     "character:position: scale=0 is out of range (above 0); the default 1.0 is used instead."},
    {"character:position(name=A, scale=-1)",
     "character:position: scale=-1 is out of range (above 0); the default 1.0 is used "
     "instead."},
    {"prop:position(name=box, scale=0)",
     "prop:position: scale=0 is out of range (above 0); the default 1.0 is used instead."},
    {"light:flat(name=sun, r=2)",
     "light:flat: r=2 is out of range (0 to 1); the default 1.0 is used instead."},
    {"character:position(name=A, x=" QORV_NINES_39 ")",
     "character:position: x=" QORV_NINES_39 " is too large a number; the default 0.0 is used "
     "instead."},
    {"character:position(name=A, x=-" QORV_NINES_39 ")",
     "character:position: x=-" QORV_NINES_39 " is too large a number; the default 0.0 is used "
     "instead."},
    {"camera:move(name=cam, z=" QORV_NINES_39 ", wait=yes)",
     "camera:move: z=" QORV_NINES_39 " is too large a number; the default 3.0 is used "
     "instead."},
    {"prop:move(name=box, scale=" QORV_NINES_39 ", wait=yes)",
     "prop:move: scale=" QORV_NINES_39 " is too large a number; the default 1.0 is used "
     "instead."},
    {"light:point(name=lamp, x=" QORV_NINES_39 ")",
     "light:point: x=" QORV_NINES_39 " is too large a number; the default 0.0 is used instead."},
    // Found by the fuzz target: a servo move to a far point, which a float cannot close in on
    // by ever smaller steps, still arrives.
    {"camera:move(name=cam, x=1000000, y=1000000, z=1000000, ry=1000000, rz=1000000, wait=yes)",
     nullptr},
    // In range and within the bound: no line, and the show waits for them as ever.
    {"prop:throw(name=box, vy=1, v0=2, gravity=0.5, bounce=1, wait=yes)", nullptr},
    {"character:walk(name=A, x=3, z=0, speed=0.5, wait=yes)", nullptr},
    {"camera:position(name=cam, x=0, y=1.4, z=4, vangle=170)", nullptr},
    {"character:position(name=A, scale=0.5)", nullptr},
    // Lines the FIL converter's default staging and directions write.
    {"drawing:settext(name=words, parent=none, text=hi, basecolor=0a0a0a, halftone=200)", nullptr},
    {"character:gaze(name=A, ry=150)", nullptr},
};

#undef QORV_NINES_39

struct Played {
    int endFrame = 0;              //!< the frame in which the play ended; 0 for none
    std::vector<std::string> told; //!< log lines that name a script line
};

// The player on the NULL driver in a folder with the English configuration (the log at every
// level), on a clock that the test steps by 50 ms a frame.
class ScriptMistake : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char *display = std::getenv("DISPLAY"))
            display_ = display;
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        movie_ = folder_.dir().file("clip.avi");
        ASSERT_TRUE(movietest::MakeColourThirds(movie_, "160x120", false));
    }
    void TearDown() override {
        if (!display_.empty())
            setenv("DISPLAY", display_.c_str(), 1);
    }

    //! The prelude, then the statement; played to its end or for `frames` frames of
    //! `msPerFrame` each.
    Played Play(const std::string &statement, int msPerFrame = 50, int frames = kFrames) {
        Played played;
        std::unique_ptr<qorv::QorvPlayer> player(qorv::createQorvplayer(160, 120, false));
        std::wstring text;
        qorv::ConvertMultiByteToWide(Prelude(movie_) + statement + "\n", text,
                                     qorv::CODE_KIND_UTF8);
        EXPECT_TRUE(player->playScript(&text[0], nullptr, false)) << statement;
        const qorv::QorvPlayerTestAccess access(*player);
        const auto begun = std::chrono::steady_clock::now();
        for (int frame = 1; frame <= frames && played.endFrame == 0; ++frame) {
            // Frames held while a worker reads a file the line names (a picture to decode) are
            // not counted.
            const bool letGo = access.WaitOutHeldReads(
                [&] {
                    player->Draw();
                    if (player->didPlayEnd() && played.endFrame == 0)
                        played.endFrame = frame - 1; // the frame that held the line
                },
                std::chrono::seconds(60) - (std::chrono::steady_clock::now() - begun));
            if (played.endFrame != 0 || !letGo)
                break;
            qorvtest::FakeClock::Advance(msPerFrame);
            player->Draw();
            if (player->didPlayEnd())
                played.endFrame = frame;
        }
        player.reset();
        // The casting's voice type, which the fixture's configuration lacks, is the speech's
        // set-up, not the mistake under test.
        for (const std::string &line : folder_.LogLines()) {
            if (line.find("Script line ") != std::string::npos &&
                line.find(": Voice: ") == std::string::npos)
                played.told.push_back(line);
        }
        return played;
    }

    //! The prelude and the statements through qorv-trace on the NULL driver, 50 ms a frame,
    //! with `watch` watched.
    scenetest::TraceResult Watched(const std::string &statements, const std::string &watch,
                                   int frames) const {
        scenetest::TraceOptions options;
        options.driver = "null";
        options.frames = frames;
        options.msPerFrame = "50";
        options.watches = {watch};
        return scenetest::TraceRun(Prelude(movie_) + statements + "\n", options);
    }

    //! Plays every case and checks its line and its end.
    template <std::size_t N> void Check(const Mistake (&cases)[N]) {
        const std::string number = "Script line " + std::to_string(kStatementLine) + ": ";
        for (const Mistake &c : cases) {
            SCOPED_TRACE(c.statement);
            const Played p = Play(c.statement);
            EXPECT_GT(p.endFrame, 0) << "the show did not end within " << kFrames << " frames";
            std::string all;
            for (const std::string &line : p.told)
                all += line + "\n";
            if (c.told == nullptr) {
                EXPECT_TRUE(p.told.empty()) << all;
                continue;
            }
            if (p.told.size() != 1u) {
                ADD_FAILURE() << "one line expected:\n" << all;
                continue;
            }
            const std::string &line = p.told[0];
            EXPECT_NE(line.find("] [WARNING] ["), std::string::npos) << line;
            const std::string expected = number + c.told;
            EXPECT_EQ(
                line.substr(line.size() >= expected.size() ? line.size() - expected.size() : 0),
                expected);
        }
    }

    qorvtest::FakeClock clock_{1000};
    playertest::FixtureFolder folder_;
    std::string movie_;
    std::string display_;
};

TEST_F(ScriptMistake, SpeedsAndTimesThatWouldHoldTheShowTakeTheDefault) {
    Check(kSpeedsAndTimes);
}

TEST_F(ScriptMistake, WordsAreToldAndTakeTheDefault) {
    Check(kWords);
}

// A picture that is not found is told: the title stays white and the image empty, as they
// always have. A colour, the colour bars and a picture that exists are no mistake.
TEST_F(ScriptMistake, APictureThatIsNotFoundIsTold) {
    const std::string picture = qorvtest::BinDir() + "/default.jpg";
    const std::string titled = "title:on(bg=" + picture + ", text=hi)";
    const std::string image = "drawing:setimage(name=pic, parent=none, filename=" + picture + ")";
    const Mistake cases[] = {
        {"title:on(bg=nosuch.png, text=hi)",
         "title:on: bg=nosuch.png names no file that is found; nothing is read from it."},
        {"drawing:setimage(name=pic, parent=none, filename=nosuch.png)",
         "drawing:setimage: filename=nosuch.png names no file that is found; nothing is read "
         "from it."},
        {"title:on(bg=#ff0000, text=hi)", nullptr},
        {"title:on(bg=black, text=hi)", nullptr},
        {"title:on(bg=colorbar, text=hi)", nullptr},
        {titled.c_str(), nullptr},
        {image.c_str(), nullptr},
    };
    Check(cases);
}

TEST_F(ScriptMistake, ValuesAreReadAsTheirParameterTakesThem) {
    Check(kReadByParameter);
}

// What the line says is what the show does: a "+" is a sign (five seconds, not one), and a
// repeated motion plays its rounds one after another.
TEST_F(ScriptMistake, APlusWaitsAndARepeatedMotionPlaysItsRounds) {
    const Played plus = Play("wait(time=+5)");
    EXPECT_EQ(plus.endFrame, Play("wait(time=5)").endFrame);
    EXPECT_GE(plus.endFrame, kStatementLine + 100); // 5 s of 50 ms frames after the prelude
    const Played once = Play("character:mocap(name=A, motion=wave, jointignored=, repeat=1)");
    const Played thrice = Play("character:mocap(name=A, motion=wave, jointignored=, repeat=3)");
    ASSERT_GT(once.endFrame, kStatementLine + 10);
    const int round = once.endFrame - kStatementLine;
    EXPECT_NEAR(thrice.endFrame - kStatementLine, 3 * round, 3);
}

// The values as the stage holds them, watched through qorv-trace after the statement: six
// digits are the decimal number they spell and "+" a sign, whatever the parameter.
TEST_F(ScriptMistake, TheStageHoldsTheValuesAsWritten) {
    const struct {
        const char *statement;
        const char *watch;
        const char *holds; //!< in the last watch line
    } cases[] = {
        {"character:position(name=A, x=100000, z=-000010)", "character:A",
         "root=(100000.000,0.980,-10.000)"},
        {"character:position(name=A, x=+5, z=000000)", "character:A", "root=(5.000,0.980,0.000)"},
        {"camera:position(name=cam, x=000010, y=+2, z=100000, ry=000090, vangle=000050)",
         "camera:cam", "camera:cam (10,2,100000,0,90,0,50)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        const scenetest::TraceResult run = Watched(c.statement, c.watch, 20);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_FALSE(run.watched.empty());
        EXPECT_NE(run.watched.back().find(c.holds), std::string::npos) << run.watched.back();
        EXPECT_NE(run.frames.back().find(" end=1"), std::string::npos) << run.frames.back();
    }
}

//! The root's place of a character watch line ("character:A root=(x,y,z)...").
std::string RootPlace(const std::string &watched) {
    const std::size_t open = watched.find("root=(");
    return open == std::string::npos ? ""
                                     : watched.substr(open, watched.find(')', open) - open + 1);
}

// A word where the default is "*" leaves the value to the character, as "*" written does: the
// walk arrives where the model's own stride takes it (not on the spot for ever), the sit lowers
// A onto the model's own seat (not onto the floor).
TEST_F(ScriptMistake, AWordWhereTheDefaultIsAutomaticPlaysAsAutomatic) {
    const struct {
        const char *word;      //!< the line with a word
        const char *automatic; //!< the same line with "*"
    } cases[] = {
        {"character:walk(name=A, x=1, z=0, stride=long)",
         "character:walk(name=A, x=1, z=0, stride=*)"},
        {"character:walk(name=A, x=1, z=0, raise=high, waistlevel=low)",
         "character:walk(name=A, x=1, z=0, raise=*, waistlevel=*)"},
        {"character:step(name=A, x=0.3, z=0, raise=high, waistlevel=low)",
         "character:step(name=A, x=0.3, z=0, raise=*, waistlevel=*)"},
        {"character:sit(name=A, hiplevel=low, hipposition=back)",
         "character:sit(name=A, hiplevel=*, hipposition=*)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        const scenetest::TraceResult word = Watched(c.word, "character:A", 300);
        const scenetest::TraceResult automatic = Watched(c.automatic, "character:A", 300);
        ASSERT_EQ(word.exitCode, 0) << word.err;
        ASSERT_EQ(automatic.exitCode, 0) << automatic.err;
        ASSERT_FALSE(word.watched.empty() || automatic.watched.empty());
        EXPECT_NE(word.frames.back().find(" end=1"), std::string::npos) << word.frames.back();
        EXPECT_EQ(word.frames.size(), automatic.frames.size());
        EXPECT_EQ(RootPlace(word.watched.back()), RootPlace(automatic.watched.back()));
    }
    // The walk arrives: one metre along x.
    const scenetest::TraceResult walk =
        Watched("character:walk(name=A, x=1, z=0, stride=long)", "character:A", 300);
    ASSERT_FALSE(walk.watched.empty());
    const std::string root = RootPlace(walk.watched.back());
    EXPECT_NEAR(std::atof(root.c_str() + 6), 1.0, 0.05) << root;
}

//! The view angle of a camera watch line ("camera:cam (x,y,z,rx,ry,rz,angle) ...").
double ViewAngle(const std::string &watched) {
    const std::size_t close = watched.find(')');
    const std::size_t comma = watched.rfind(',', close);
    return std::atof(watched.substr(comma + 1, close - comma - 1).c_str());
}

// An adjustment that would take a close-up's view angle past its ends holds it at the nearer
// end: every frame's angle is a number from 1 to 170, the shot arrives and a catch after it ends.
TEST_F(ScriptMistake, AnAdjustedViewAngleStaysWithinItsRange) {
    const struct {
        const char *shot;
        double arrives; //!< the angle the shot ends with
    } cases[] = {
        {"camera:closeup(name=cam, target=A, adjvangle=-60)", 1.0},
        {"camera:closeup(name=cam, target=A, adjvangle=200)", 170.0},
        {"camera:twoshot(name=cam, target1=A, target2=box, adjvangle=-60)", 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shot);
        const scenetest::TraceResult run =
            Watched(std::string(c.shot) + "\nwait(time=0.1)\ncamera:catch(name=cam, target=A)",
                    "camera:cam", 400);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_FALSE(run.watched.empty());
        double shot = 0.0;
        for (std::size_t i = 0; i < run.watched.size() && i < run.frames.size(); ++i) {
            if (run.watched[i].find(" none") != std::string::npos)
                continue; // before the camera is made
            const double angle = ViewAngle(run.watched[i]);
            ASSERT_TRUE(angle >= 1.0 && angle <= 170.0) << run.watched[i];
            if (run.frames[i].find("line=13 ") != std::string::npos) // the wait after the shot
                shot = angle;
        }
        EXPECT_NEAR(shot, c.arrives, 0.5);
        EXPECT_NE(run.frames.back().find(" end=1"), std::string::npos) << run.frames.back();
    }
}

TEST_F(ScriptMistake, MistakesThatWereSilentAreToldOnceAtTheirLine) {
    Check(kSilentMistakes);
}

TEST_F(ScriptMistake, LinesThatWouldNeverEndAreToldAndTheShowGoesOn) {
    Check(kUnending);
}

// A number of 400 digits, of either sign, is checked like 1e39.
TEST_F(ScriptMistake, FourHundredDigitsAreToldLikeAnyNumberNoFloatHolds) {
    for (const std::string sign : {"", "-"}) {
        const std::string digits = sign + "1" + std::string(399, '0');
        const Played p = Play("camera:position(name=cam, y=" + digits + ")");
        EXPECT_GT(p.endFrame, 0);
        ASSERT_EQ(p.told.size(), 1u);
        const std::string expected = "Script line 12: camera:position: y=" + digits +
                                     " is too large a number; the default 1.0 is used instead.";
        EXPECT_NE(p.told[0].find(expected), std::string::npos) << p.told[0];
    }
}

// A throw that would not land within the bound, inside a skipscript region: the region ends and
// the curtain lifts as after any line.
TEST_F(ScriptMistake, ASkipscriptRegionEndsPastAThrowThatDoesNotLand) {
    const Played p = Play("skipscript(switch=on)\n"
                          "prop:throw(name=box, vy=1, v0=2, gravity=0.0001, wait=yes)\n"
                          "skipscript(switch=off)\nwait(time=0.5)");
    EXPECT_GT(p.endFrame, 0);
    ASSERT_EQ(p.told.size(), 1u);
    EXPECT_NE(p.told[0].find("Script line 13: prop:throw: gravity=0.0001 makes the line last "
                             "longer than 600 seconds (or never end); the script goes on without "
                             "waiting for it."),
              std::string::npos)
        << p.told[0];
}

// A sound repeated a hundred thousand times lasts its length as many times: told at its start
// by the count, and not waited for.
TEST_F(ScriptMistake, AWaitedLineIsLetGoAfterTheLongestLine) {
    const Played p = Play("sound:play(name=chime, repeat=100000, wait=yes)", 1000, 700);
    ASSERT_GT(p.endFrame, 0);
    // The prelude's lines take a frame each, and so does this one.
    EXPECT_LE(p.endFrame, kStatementLine + 2);
    ASSERT_EQ(p.told.size(), 1u);
    EXPECT_NE(p.told[0].find("] [WARNING] ["), std::string::npos) << p.told[0];
    EXPECT_NE(p.told[0].find("Script line 12: sound:play: repeat=100000 makes the line last "
                             "longer than 600 seconds (or never end); the script goes on without "
                             "waiting for it."),
              std::string::npos)
        << p.told[0];
}

//! A line, the script line its WARNING names (0: none told) and the text after "Script line
//! N: ".
struct Held {
    const char *statements;
    int line;
    const char *told;
};

#define QORV_NOT_WAITED                                                                            \
    " makes the line last longer than 600 seconds (or never end); the script goes on without "     \
    "waiting for it."
#define QORV_WAITS_TOO_LONG                                                                        \
    ": What the line waits for goes on for longer than 600 seconds (or never ends); the script "   \
    "goes on without waiting for it."

// Every family of waiting line, by what makes it last: a sound's length (the chime lasts one
// second), a talk file's (601 s of silence), a movie's (the clip three), a
// motion's rounds at its speed (the wave about two seconds), a turn's angle, a walk's way; started
// with wait=yes it is told at its start, started with wait=no its wait_... line is told; inside a
// skipscript region it is told all the same and nothing waits. Each play must end within 400 frames
// of 50 ms (20 s).
const Held kHeld[] = {
    {"sound:play(name=chime, repeat=1000, wait=yes)", 12,
     "sound:play: repeat=1000" QORV_NOT_WAITED},
    {"sound:play(name=chime, repeat=601, wait=yes)", 12, "sound:play: repeat=601" QORV_NOT_WAITED},
    {"sound:play(name=chime, repeat=1000000, wait=yes)", 12,
     "sound:play: repeat=1000000" QORV_NOT_WAITED},
    {"sound:playfile(filename=@samples/sounds/chime.wav, repeat=1000, wait=yes)", 12,
     "sound:playfile: repeat=1000" QORV_NOT_WAITED},
    {"movie:play(name=clip, repeat=1000, wait=yes)", 12, "movie:play: repeat=1000" QORV_NOT_WAITED},
    {"character:mocap(name=A, motion=wave, jointignored=, repeat=10, speed=0.01)", 12,
     "character:mocap: speed=0.01" QORV_NOT_WAITED},
    {"character:turn(name=A, d=1000000000, mode=relative, wait=no)\ncharacter:wait_turn(name=A)",
     13, "character:wait_turn" QORV_WAITS_TOO_LONG},
    {"character:mocap(name=A, motion=wave, jointignored=, repeat=0, wait=no)\n"
     "character:wait_mocap(name=A)",
     13, "character:wait_mocap" QORV_WAITS_TOO_LONG},
    {"character:mocap(name=A, motion=wave, jointignored=, repeat=10, speed=0.01, wait=no)\n"
     "character:wait_mocap(name=A)",
     13, "character:wait_mocap" QORV_WAITS_TOO_LONG},
    {"character:walk(name=A, x=1000000, z=0, wait=no)\ncharacter:wait_walk(name=A)", 13,
     "character:wait_walk" QORV_WAITS_TOO_LONG},
    {"prop:throw(name=box, vy=1, v0=2, gravity=0.0001, wait=no)\nprop:wait_throw(name=box)", 13,
     "prop:wait_throw" QORV_WAITS_TOO_LONG},
    {"sound:stop(name=chime)\nsound:play(name=chime, repeat=1000)\nsound:wait_play(name=chime)", 14,
     "sound:wait_play" QORV_WAITS_TOO_LONG},
    {"movie:play(name=clip, repeat=0)\nmovie:wait_play(name=clip)", 13,
     "movie:wait_play" QORV_WAITS_TOO_LONG},
    // A talk file lasts its sound: @long.wav is 601 seconds of silence.
    {"character:talkfile(name=A, filename=@long.wav)", 12,
     "character:talkfile: filename=@long.wav" QORV_NOT_WAITED},
    {"character:talkfile(name=A, filename=@long.wav, wait=no)\ncharacter:wait_talkfile(name=A)", 13,
     "character:wait_talkfile" QORV_WAITS_TOO_LONG},
    // Inside a region: told at its line all the same, and no wait waits. A skipped talk file
    // plays nothing and is read for its length.
    {"skipscript(switch=on)\ncharacter:walk(name=A, x=1000000, z=0, wait=yes)\n"
     "skipscript(switch=off)",
     13, "character:walk: x=1000000" QORV_NOT_WAITED},
    {"skipscript(switch=on)\ncharacter:talkfile(name=A, filename=@long.wav)\n"
     "skipscript(switch=off)",
     13, "character:talkfile: filename=@long.wav" QORV_NOT_WAITED},
    {"skipscript(switch=on)\ncharacter:talkfile(name=A, filename=@long.wav, wait=no)\n"
     "character:wait_talkfile(name=A)\nskipscript(switch=off)",
     0, nullptr},
    {"skipscript(switch=on)\ncharacter:mocap(name=A, motion=wave, jointignored=, "
     "repeat=1000000)\nskipscript(switch=off)",
     13, "character:mocap: repeat=1000000" QORV_NOT_WAITED},
    {"skipscript(switch=on)\nsound:stop(name=chime)\nsound:play(name=chime, repeat=0)\n"
     "sound:wait_play(name=chime)\nskipscript(switch=off)",
     0, nullptr},
    {"skipscript(switch=on)\ncharacter:walk(name=A, x=1000, z=0, wait=no)\n"
     "character:wait_walk(name=A)\nskipscript(switch=off)",
     0, nullptr},
    // A wait_... line there for what never ends is told at its line, as outside.
    {"skipscript(switch=on)\nprop:throw(name=box, vy=1, v0=2, gravity=0.0001, wait=no)\n"
     "prop:wait_throw(name=box)\nskipscript(switch=off)",
     14, "prop:wait_throw" QORV_WAITS_TOO_LONG},
    // Within the bound: waited for, and nothing told.
    {"character:move(name=A, type=throw, vy=1, v0=2, gravity=0.0001, wait=no)\n"
     "character:move(name=A, x=0.5, wait=no)\ncharacter:wait_move(name=A)",
     0, nullptr},
    {"character:mocap(name=A, motion=wave, jointignored=, repeat=2, speed=0.5)", 0, nullptr},
    {"movie:play(name=clip, repeat=2, wait=yes)", 0, nullptr},
    {"character:turn(name=A, d=720, mode=relative, wait=no)\ncharacter:wait_turn(name=A)", 0,
     nullptr},
};

//! `text` with "@samples/" as the built samples' folder and "@long.wav" as `longWave`.
std::string Resolved(std::string text, const std::string &longWave) {
    const std::pair<std::string, std::string> marks[] = {
        {"@samples/", qorvtest::BinDir() + "/Datafiles/samples/"}, {"@long.wav", longWave}};
    for (const auto &mark : marks) {
        for (std::size_t at = text.find(mark.first); at != std::string::npos;
             at = text.find(mark.first, at + mark.second.size()))
            text.replace(at, mark.first.size(), mark.second);
    }
    return text;
}

//! A mono 8-bit WAVE of 601 seconds of silence at 8000 Hz, one second beyond the longest line.
std::string LongWave(const qorvtest::TempDir &work) {
    const std::uint32_t rate = 8000;
    const std::uint32_t data = rate * 601u;
    std::string wave;
    auto put = [&wave](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wave += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    wave += "RIFF";
    put(36 + data, 4);
    wave += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(rate, 4);
    put(rate, 4); // bytes a second
    put(1, 2);    // block
    put(8, 2);    // bits
    wave += "data";
    put(data, 4);
    wave += std::string(data, static_cast<char>(0x80));
    return work.write("long.wav", wave);
}

//! `letters` x's: a text the fake voice speaks in as many seconds.
std::string Letters(int letters) {
    return std::string(static_cast<std::size_t>(letters), 'x');
}

// A spoken talk by its speech's length, which the voice knows only once it has made the speech
// (the fake voice speaks a letter a second and knows the length half a second after the line):
// told at the line that waits for it, the talk or its wait_talk, within a few frames of the
// speech being made. Inside a region a talk is not spoken, and nothing waits.
const struct {
    std::string statements;
    int line;
    const char *told;
} kTalks[] = {
    {"character:talk(name=A, text=" + Letters(601) + ")", 12, "character:talk" QORV_WAITS_TOO_LONG},
    {"character:talk(name=A, text=" + Letters(60000) + ")", 12,
     "character:talk" QORV_WAITS_TOO_LONG},
    {"character:talk(name=A, text=" + Letters(601) + ", wait=no)\ncharacter:wait_talk(name=A)", 13,
     "character:wait_talk" QORV_WAITS_TOO_LONG},
    {"character:talk(name=A, text=" + Letters(700) +
         ", wait=no)\nwait(time=2)\ncharacter:wait_talk(name=A)",
     14, "character:wait_talk" QORV_WAITS_TOO_LONG},
    {"skipscript(switch=on)\ncharacter:talk(name=A, text=" + Letters(601) +
         ")\nskipscript(switch=off)",
     0, nullptr},
    // Within the bound: waited for to its end (five seconds, 100 frames), and nothing told.
    {"character:talk(name=A, text=" + Letters(5) + ")", 0, nullptr},
    {"character:talk(name=A, text=" + Letters(5) + ", wait=no)\ncharacter:wait_talk(name=A)", 0,
     nullptr},
};

#undef QORV_NOT_WAITED
#undef QORV_WAITS_TOO_LONG

TEST_F(ScriptMistake, EveryWaitBeyondTheLongestLineIsToldAtItsStart) {
    qorvtest::TempDir work;
    const std::string longWave = LongWave(work);
    for (const Held &c : kHeld) {
        SCOPED_TRACE(c.statements);
        const Played p = Play(Resolved(c.statements, longWave));
        EXPECT_GT(p.endFrame, 0) << "the show did not end within " << kFrames << " frames";
        std::string all;
        for (const std::string &line : p.told)
            all += line + "\n";
        if (c.told == nullptr) {
            EXPECT_TRUE(p.told.empty()) << all;
            continue;
        }
        ASSERT_EQ(p.told.size(), 1u) << all;
        const std::string expected =
            "Script line " + std::to_string(c.line) + ": " + Resolved(c.told, longWave);
        EXPECT_NE(p.told[0].find("] [WARNING] ["), std::string::npos) << p.told[0];
        EXPECT_EQ(p.told[0].substr(p.told[0].size() - std::min(p.told[0].size(), expected.size())),
                  expected);
        // Told at its start: the line after it runs in the next frames.
        EXPECT_LE(p.endFrame, c.line + 8) << all;
    }
}

TEST_F(ScriptMistake, ASpokenTalkBeyondTheLongestLineIsToldOnceItsSpeechIsMade) {
    struct FakeVoices {
        FakeVoices() { qorvtest::FakeVoice::InstallForCharacters(1000, 500); }
        ~FakeVoices() { qorvtest::FakeVoice::InstallForCharacters(0); }
    } fakeVoices;
    for (const auto &c : kTalks) {
        SCOPED_TRACE(c.statements.substr(0, 80));
        const Played p = Play(c.statements);
        EXPECT_GT(p.endFrame, 0) << "the show did not end within " << kFrames << " frames";
        std::string all;
        for (const std::string &line : p.told)
            all += line + "\n";
        if (c.told == nullptr) {
            EXPECT_TRUE(p.told.empty()) << all;
            // A short talk is waited for: its five seconds are 100 frames.
            if (c.statements.find("skipscript") == std::string::npos) {
                EXPECT_GE(p.endFrame, 100);
            }
            continue;
        }
        ASSERT_EQ(p.told.size(), 1u) << all;
        const std::string expected = "Script line " + std::to_string(c.line) + ": " + c.told;
        EXPECT_NE(p.told[0].find("] [WARNING] ["), std::string::npos) << p.told[0];
        EXPECT_EQ(p.told[0].substr(p.told[0].size() - std::min(p.told[0].size(), expected.size())),
                  expected);
        // Told as the speech is known (ten frames after the talk): the lines before it take a
        // frame each. A wait(time=2) holds 40 frames, by which the speech was known.
        EXPECT_LE(p.endFrame,
                  c.line + (c.statements.find("wait(time=2)") != std::string::npos ? 48 : 18))
            << all;
    }
}

// The same talks through qorv-trace, whose fake voice speaks a letter a second: each play
// reaches its end, a talk told within a few frames of its line, a short one after its speech.
TEST_F(ScriptMistake, ASpokenTalkBeyondTheLongestLineEndsThroughTheTrace) {
    for (const auto &c : kTalks) {
        SCOPED_TRACE(c.statements.substr(0, 80));
        scenetest::TraceOptions options;
        options.driver = "null";
        options.frames = kFrames;
        options.msPerFrame = "50";
        options.extra = {"--fake-voice", "1000"};
        const scenetest::TraceResult run =
            scenetest::TraceRun(Prelude(movie_) + c.statements + "\n", options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        int end = 0;
        for (std::size_t i = 0; i < run.frames.size() && end == 0; ++i)
            end = run.frames[i].find(" end=1") != std::string::npos ? static_cast<int>(i) + 1 : 0;
        EXPECT_GT(end, 0) << "the show did not end within " << kFrames << " frames";
        if (c.told != nullptr) {
            EXPECT_LE(end, c.line + 48);
        } else if (c.statements.find("skipscript") == std::string::npos) {
            EXPECT_GE(end, 100); // five seconds of speech
        }
    }
}

// A letter no font has (U+0378, which no character is given) is told at the line that set the
// text, however many frames draw it after, by family of text, through qorv-trace's log (in
// Japanese: read through iconv); each line that draws it tells it once (the settext case's two
// lines draw the same letter).
TEST(LettersNoFontHas, AreToldAtTheLineThatSetTheText) {
    const struct {
        const char *statements;
        std::vector<int> lines;
    } cases[] = {
        {"drawing:settext(name=words, parent=none, text=\"a\xCD\xB8"
         "b\")\n"
         "drawing:display(name=words)\nwait(time=0.5)\n"
         "drawing:settext(name=words, parent=none, text=\"c\xCD\xB8"
         "d\")\nwait(time=0.5)",
         {2, 5}},
        {"super:on(text=\"a\xCD\xB8"
         "b\")\nwait(time=0.5)",
         {2}},
        {"title:on(text=\"a\xCD\xB8"
         "b\")\nwait(time=0.5)",
         {2}},
        {"character:openmodel(model=sep30, filename=samples/characters/sep30/char.bm)\n"
         "character:casting(name=A, model=sep30)\n"
         "character:talk(name=A, text=\"abcd\", caption=\"a\xCD\xB8"
         "b\")\nwait(time=0.5)",
         {4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statements);
        qorvtest::TempDir work;
        scenetest::TraceOptions options;
        options.driver = "null";
        options.frames = 60;
        options.msPerFrame = "50";
        options.extra = {"--fake-voice", "50", "--log", work.file("log.txt")};
        const scenetest::TraceResult run = scenetest::TraceRun(
            "//! QORV Version 3.0, encoding = \"utf-8\"\n" + std::string(c.statements) + "\n",
            options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.frames.back().find(" end=1"), std::string::npos) << run.frames.back();
        qorvtest::ProcessOptions convert;
        convert.folder = work.path();
        const qorvtest::ProcessResult log =
            qorvtest::RunProcess("sh", {"-c", "iconv -f CP932 -t UTF-8 log.txt"}, convert);
        ASSERT_EQ(log.exitCode, 0) << log.err;
        std::vector<std::string> told;
        std::istringstream lines(log.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("U+0378") != std::string::npos)
                told.push_back(line.substr(line.find("スクリプト ") != std::string::npos
                                               ? line.find("スクリプト ")
                                               : line.find("Font")));
        }
        std::vector<std::string> expected;
        for (const int line : c.lines)
            expected.push_back("スクリプト " + std::to_string(line) +
                               " 行目: Font: no font of the system has the letter U+0378; it is "
                               "not drawn.");
        EXPECT_EQ(told, expected) << log.out;
    }
}

// A talk file within the longest line is waited for and nothing is told. Its sound plays in
// real time, not on the test's clock: frames of 1 ms let it end long before the clock reaches
// the longest line, however fast the frames run.
TEST_F(ScriptMistake, AShortTalkFileIsWaitedForAndNotTold) {
    const std::string chime = qorvtest::BinDir() + "/Datafiles/samples/sounds/chime.wav";
    for (const std::string &statements : {"character:talkfile(name=A, filename=" + chime + ")",
                                          "character:talkfile(name=A, filename=" + chime +
                                              ", wait=no)\ncharacter:wait_talkfile(name=A)"}) {
        SCOPED_TRACE(statements);
        const Played p = Play(statements, 1, 200000);
        EXPECT_GT(p.endFrame, 0);
        std::string all;
        for (const std::string &line : p.told)
            all += line + "\n";
        EXPECT_TRUE(p.told.empty()) << all;
    }
}

// The same lines through qorv-trace, as a writer plays them: each play reaches its end, a line
// told at its start within a few frames of it, and a walk inside a region ends where it would.
TEST_F(ScriptMistake, EveryWaitBeyondTheLongestLineEndsThroughTheTrace) {
    qorvtest::TempDir work;
    const std::string longWave = LongWave(work);
    for (const Held &c : kHeld) {
        SCOPED_TRACE(c.statements);
        const scenetest::TraceResult run =
            Watched(Resolved(c.statements, longWave), "character:A", kFrames);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        int end = 0;
        for (std::size_t i = 0; i < run.frames.size() && end == 0; ++i)
            end = run.frames[i].find(" end=1") != std::string::npos ? static_cast<int>(i) + 1 : 0;
        EXPECT_GT(end, 0) << "the show did not end within " << kFrames << " frames";
        if (c.told != nullptr) {
            EXPECT_LE(end, c.line + 8);
        }
        if (std::string(c.statements).find("walk(name=A, x=1000000") != std::string::npos &&
            std::string(c.statements).find("skipscript") != std::string::npos) {
            ASSERT_FALSE(run.watched.empty());
            EXPECT_NE(run.watched.back().find("root=(1000000.000,"), std::string::npos)
                << run.watched.back();
        }
    }
}

// A FIL text's directions become lines of the script: each converted line is told like the
// same line written by hand, and the show goes on.
TEST_F(ScriptMistake, FilDirectionsThatWouldHoldTheShowAreToldAndTheShowGoesOn) {
    const struct {
        const char *direction;
        const char *command; //!< of the converted line
        const char *told;
    } cases[] = {
        {"A: (walk 1000000 steps)", "character: walk(",
         "character:walk: step=1000000 makes the line last longer than 600 seconds (or never "
         "end); the script goes on without waiting for it."},
        {"A: (turn 1000000000 degrees)", "character: turn(",
         "character:turn: d=1000000000 makes the line last longer than 600 seconds (or never "
         "end); the script goes on without waiting for it."},
        {"(wait 100000 seconds)", "wait(",
         "direct:wait: time=100000 is out of range (0.01 to 600); the default 1.0 is used "
         "instead."},
    };
    const std::string plugins = qorvtest::BinDir() + "/plugins/filter/Plover";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.direction);
        qorvtest::TempDir work;
        const std::string fil =
            work.write("show.fis", std::string("A: Off I go.\n") + c.direction + "\n");
        const std::string converted = work.file("show.qorv3");
        const qorvtest::ProcessResult convert =
            qorvtest::RunProcess(qorvtest::BinDir() + "/plover-convert",
                                 {"--plugin", plugins + "/libPlover.so", "--fil",
                                  plugins + "/defaultFil.fil", "--in", fil, "--out", converted});
        ASSERT_EQ(convert.exitCode, 0) << convert.err;
        std::string line;
        std::istringstream lines(qorvtest::TempDir::read(converted));
        for (std::string read; std::getline(lines, read);)
            if (read.rfind(c.command, 0) == 0 && line.empty())
                line = read;
        ASSERT_FALSE(line.empty()) << qorvtest::TempDir::read(converted);
        const Played p = Play(line);
        EXPECT_GT(p.endFrame, 0);
        ASSERT_EQ(p.told.size(), 1u);
        EXPECT_NE(p.told[0].find(std::string("Script line 12: ") + c.told), std::string::npos)
            << p.told[0] << "\n"
            << line;
    }
}

// A zero speed really takes as long as the default: the walk with speed=0 ends in the same
// frame as the same walk with speed=1.0 written out.
TEST_F(ScriptMistake, AZeroSpeedWalksAtTheDefaultSpeed) {
    const Played zero = Play("character:walk(name=A, x=0.5, z=1.5, speed=0, wait=yes)");
    const Played one = Play("character:walk(name=A, x=0.5, z=1.5, speed=1.0, wait=yes)");
    const Played two = Play("character:walk(name=A, x=0.5, z=1.5, speed=2.0, wait=yes)");
    ASSERT_GT(one.endFrame, 0);
    EXPECT_EQ(zero.endFrame, one.endFrame);
    // The walk takes frames at all, and a faster one fewer.
    EXPECT_GT(one.endFrame, kStatementLine + 10);
    EXPECT_LT(two.endFrame, one.endFrame);
}

// The same line in a Japanese log (Shift-JIS), read through iconv.
TEST_F(ScriptMistake, TheJapaneseLogTellsItInJapanese) {
    folder_.Use("japanese");
    const Played played = Play("wait(time=0)");
    EXPECT_GT(played.endFrame, 0);
    qorvtest::ProcessOptions options;
    options.folder = folder_.dir().path();
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess("sh", {"-c", "iconv -f CP932 -t UTF-8 VynPlayer.log"}, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string told = "スクリプト " + std::to_string(kStatementLine) +
                             " 行目: direct:wait: time=0 は速さや時間として使えない値です。既定値 "
                             "1.0 を使います。";
    EXPECT_NE(result.out.find(told), std::string::npos) << result.out;
}

// The new lines of a number out of range, past a float, and a line not waited for, in the
// Japanese log.
TEST_F(ScriptMistake, TheJapaneseLogTellsRangesAndUnendingLinesInJapanese) {
    folder_.Use("japanese");
    const struct {
        const char *statement;
        const char *told;
    } cases[] = {
        {"camera:position(name=cam, vangle=0)",
         "camera:position: vangle=0 は範囲（1 to 170）の外です。既定値 50.0 を使います。"},
        {"character:position(name=A, x=99999999999999999999999999999999999999999)",
         "character:position: x=99999999999999999999999999999999999999999 "
         "は数値として大きすぎます。既定値 0.0 を使います。"},
        {"sound:play(name=chime, repeat=0, wait=yes)",
         "sound:play: repeat=0 ではこの行が 600 秒を超えて続きます（または終わりません）。"
         "スクリプトはこの行を待たずに進みます。"},
        {"camera:closeup(name=cam, target=cam)",
         "camera:closeup: 'cam' はキャラクターでも小道具でもなく camera です。"
         "カメラが写すのはキャラクターか小道具だけなので、カメラは動きません。"},
        {"sound:fade(name=chime, level=2)",
         "sound:fade: level=2 は範囲（0 to 1, or -100dB to 0dB）の外です。on として扱います。"},
        {"movie:play(name=clip, from=5)",
         "movie:play: from=5 は 'clip' の終わり（3 秒）以降です。何も再生されません。"},
        {"character:mocap(name=A, motion=wave, from=30, to=10)",
         "character:mocap: to=10 は from=30 より前です。"
         "モーション 'wave' は from のフレームだけが使われます。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        const Played played = Play(c.statement);
        EXPECT_GT(played.endFrame, 0);
        qorvtest::ProcessOptions options;
        options.folder = folder_.dir().path();
        const qorvtest::ProcessResult result =
            qorvtest::RunProcess("sh", {"-c", "iconv -f CP932 -t UTF-8 VynPlayer.log"}, options);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string told =
            "スクリプト " + std::to_string(kStatementLine) + " 行目: " + c.told;
        EXPECT_NE(result.out.find(told), std::string::npos) << result.out;
    }
}

// ---- The close-up ----

// sep30, lit on a light background, facing a camera a metre in front of its face, blinking
// off; the statement runs after a second, and shots are taken before it and about 2 s after it,
// when any expression has long reached its degree, while the show still waits.
const int kBefore = 20;
const int kAfter = 75;

struct Faces {
    scenetest::Image before, after;
    int dispatched = 0; //!< the frame in which the statement ran
    bool ended = false;
};

Faces CloseUp(const std::string &statement) {
    const std::string script =
        "//! QORV Version 3.0\n"
        "cgenv:bgcolor(r=0.9, g=0.9, b=0.9)\n"
        "light:flat(name=sun, r=0.8, g=0.8, b=0.75, vx=-0.3, vy=1.0, vz=0.8)\n"
        "light:ambient(name=sun, r=0.45, g=0.45, b=0.45)\n"
        "character:openmodel(model=sep30, filename=samples/characters/sep30/char.bm)\n"
        "character:casting(name=A, model=sep30)\n"
        "character:blink(name=A, switch=off)\n"
        "camera:position(name=face, x=0, y=1.64, z=1.0, rx=0, ry=0, vangle=30)\n"
        "camera:switch(name=face)\n"
        "wait(time=1.0)\n" +
        statement + "\nwait(time=3.0)\n";
    scenetest::TraceOptions options;
    options.driver = "burning";
    options.frames = 120;
    options.msPerFrame = "50";
    options.shots = {kBefore, kAfter};
    options.extra = {"--fake-voice", "40"};
    const scenetest::TraceResult run = scenetest::TraceRun(script, options);
    Faces faces;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string command = statement.substr(0, statement.find('('));
    for (const std::string &frame : run.frames) {
        if (faces.dispatched == 0 && frame.find(" " + command) != std::string::npos)
            faces.dispatched = std::atoi(frame.c_str());
        if (frame.find(" end=1") != std::string::npos)
            faces.ended = true;
    }
    faces.before = scenetest::Image::Load(run.shots.at(kBefore));
    faces.after = scenetest::Image::Load(run.shots.at(kAfter));
    return faces;
}

int Differing(const scenetest::Image &a, const scenetest::Image &b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const scenetest::Rgb p = a.Pixel(x, y);
            const scenetest::Rgb q = b.Pixel(x, y);
            differing += p.r != q.r || p.g != q.g || p.b != q.b;
        }
    }
    return differing;
}

TEST(ExpressionCloseUp, AnExpressionTheModelLacksLeavesTheFaceAsItWas) {
    const Faces faces = CloseUp("character:expression(name=A, type=surprise, wait=no)");
    ASSERT_TRUE(faces.before.ok() && faces.after.ok());
    ASSERT_GT(faces.dispatched, kBefore);
    ASSERT_LT(faces.dispatched, kAfter - 30);
    EXPECT_TRUE(faces.ended);
    // The face is in the picture.
    const scenetest::PixelBox face = faces.before.Bounds(scenetest::Rgb{229, 229, 229}, 10);
    EXPECT_LT(face.left, 320);
    EXPECT_GT(face.right, 320);
    EXPECT_EQ(Differing(faces.before, faces.after), 0);
}

// The same close-up sees an expression the model has: happy moves the mouth and the eyebrows.
TEST(ExpressionCloseUp, AnExpressionTheModelHasChangesTheFace) {
    const Faces faces = CloseUp("character:expression(name=A, type=happy, wait=no)");
    ASSERT_TRUE(faces.before.ok() && faces.after.ok());
    ASSERT_GT(faces.dispatched, kBefore);
    ASSERT_LT(faces.dispatched, kAfter - 30);
    EXPECT_GT(Differing(faces.before, faces.after), 50);
}

} // namespace
