/*
 * Completes a ConversionState after the staging description has been walked.
 * registerBuiltInDefaults drives the pass: it goes through talk stores, direction stores, titles,
 * selectors and scene texts, and hands each to a small Default helper that writes only where
 * nothing was set. The values come from the constant tables below, joined by Lines or assembled by
 * MakePreset, with placeholders such as $1 left in them. Some of the tests draw from the state's
 * random generator, so the sequence of calls is part of the result. A per-thread flag held by
 * BuiltInDefaultsOff makes the whole pass a no-op.
 */
#include "description/BuiltInDefaults.h"

#include <string>

#include "entry/ConversionState.h"
#include "entry/KeywordTable.h"

namespace plover {

namespace {

// Must stay the same key as the one the description reader files a template under when its element
// names no character. With another spelling the tests below would miss those templates.
const wchar_t *const kAnyCharacter = L"$";
// Serves twice: as the switch text stored in the state, and as the mode handed to a store's Get.
const wchar_t *const kRandom = L"random";
// Matches the reader's own fallback, a cast of A and B, which are also the two characters the
// built-in setting aims its camera at and animates.
const wchar_t kDefaultLastLetter = L'B';

//! The lines of a built-in text, each ended by "\n".
template <std::size_t N> std::wstring Lines(const wchar_t *const (&lines)[N]) {
    // N comes from the array, so a table can grow without a count to update. Neighbouring literals
    // with no comma between them are a single line here: kLeftSuperLines spells its settext
    // command in four pieces, yet gives five lines in all.
    std::wstring text;
    for (const wchar_t *line : lines) {
        text += line;
        text += L'\n';
    }
    return text;
}

// The spacing inside these lines differs from line to line ("set:openmodel(" beside "set:
// change("); it is part of the texts and kept as it is.
const wchar_t *const kSettingLines[] = {
    L"skipscript( switch=on )",
    L"set:openmodel( name=S2, filename=\"Set\\hall\\hall.obj\" )",
    L"set: change( name=S2 )",
    L"prop:openmodel(name=desk, filename=\"Set\\bmroom\\desk.obj\")",
    L"prop: position( name=desk, x=0.00, y=0.05, z=0.20, ry=0.00, scale=1.0 )",
    L"light: flat(name=flatd, r=0.1, g=0.1, b=0.1, vx=0.00, vy=1.00, vz=1.00)",
    L"light: switch(name=flatd, switch=on)",
    L"light: flat(name=flat0, r=0.8, g=0.8, b=0.8, vx=0.00, vy=1.00, vz=1.00)",
    L"light: switch(name=flat0, switch=on)",
    L"light: flat(name=flat1, r=0.8, g=0.8, b=0.8, vx=1.00, vy=1.00, vz=1.00)",
    L"light: switch(name=flat1, switch=on)",
    L"light: flat(name=flat2, r=0.8, g=0.8, b=0.8, vx=-1.00, vy=1.00, vz=1.00)",
    L"light: switch(name=flat2, switch=on)",
    L"light: point(name=point1, r=0.8, g=0.8, b=0.8, x=0.5, y=0.7, z=0.4, constant=0.0, "
    L"linear=1.0, quadratic=1.0)",
    L"light: switch(name=point1, switch=on)",
    L"light: point(name=point2, r=0.8, g=0.8, b=0.8, x=-0.5, y=0.7, z=0.4, constant=0.0, "
    L"linear=1.0, quadratic=1.0)",
    L"light: switch(name=point2, switch=on)",
    L"light: point(name=point3, r=0.90, g=0.90, b=0.90, x=0.0, y=0.5, z=-1.0, constant=0.0, "
    L"linear=1.0)",
    L"light: switch(name=point3, switch=off)",
    L"light: point(name=point4, r=0.90, g=0.90, b=0.90, x=0.0, y=1.0, z=1.0, constant=0.0, "
    L"linear=1.0)",
    L"light: switch(name=point4, switch=off)",
    L"camera: twoshot(name=Cam, target1=A, target2=B, adjy=-0.1, transition=immediate)",
    L"character: gaze(name=A, ry=20, rx=6)",
    L"character: gaze(name=B, ry=-20, rx=6)",
    L"character: swing(name=A, switch=on, degree=1.5)",
    L"character: swing(name=B, switch=on, degree=1.5)",
    L"character: blink(name=A, switch=on, frequency=3.0)",
    L"character: blink(name=B, switch=on, frequency=3.0)",
    L"camera:switch(name=Cam)",
    L"setcaption(switch=on, border=on)",
    L"skipscript( switch=off )",
};

// The base TITLE$1 is opened before the three texts that name it as parent, and displayed only
// once they are set. The wait of 4.0 stands after the skipscript pair, between showing the base
// and hiding it.
const wchar_t *const kTitleLines[] = {
    L"skipscript( switch=on )",
    L"drawing: openbase( name=TITLE$1, color=transparent )",
    L"drawing: settext( name=TITLETEXT$10, text=\"\u3000\", parent=TITLE$1, height=80%, "
    L"basecolor=0a0a0a, halftone=80 )",
    L"drawing: settext( name=TITLETEXT$11, text=\"<font name='$2' r='1.0' g='1.0' b='1.0' "
    L"size='$3'>$TITLE</font>\", parent=TITLE$1, y=15%, height=25%, width=90%, align=top, "
    L"overtext=flowreturn )",
    L"drawing: settext( name=TITLETEXT$12, text=\"<font name='$4' r='1.0' g='1.0' b='1.0' "
    L"size='$5'>$SUBTITLE</font>\", parent=TITLE$1, y=-25%, height=25%, width=85%, align=top, "
    L"overtext=flowreturn )",
    L"captionout()",
    L"drawing: display(name=TITLE$1, switch=on )",
    L"skipscript( switch=off )",
    L"wait(time=4.0)",
    L"drawing: display(name=TITLE$1, switch=off )",
};

// $1 is the text and $2 to $4 its colour. The base has a fixed name, which the "leftsuperoff"
// default below repeats in order to hide it, so the two must be renamed together.
const wchar_t *const kLeftSuperLines[] = {
    L"skipscript( switch=on )",
    L"drawing: openbase( name=LEFTSUPERBASE )",
    L"drawing: settext( name=LEFTSUPER, text=\"<font r='$2' g='$3' b='$4' "
    L"size='66%'>$1</font>\", "
    L"parent=LEFTSUPERBASE, x=-48%, y=48%, refmode=topleft, height=8%, "
    L"width=48%, overtext=fitreturn, align=topleft, halftone=100%, basecolor=fffbd8 )",
    L"drawing: display( name=LEFTSUPERBASE, switch=on )",
    L"skipscript( switch=off )",
};

// Takes the same four placeholders as the left one, anchored at the right edge. Its y=36% lies 12
// points from the left block's 48%, more than the 8% height of either.
const wchar_t *const kRightSuperLines[] = {
    L"skipscript( switch=on )",
    L"drawing: openbase( name=RIGHTSUPERBASE )",
    L"drawing: settext( name=RIGHTSUPER, text=\"<font r='$2' g='$3' b='$4' "
    L"size='66%'>$1</font>\", "
    L"parent=RIGHTSUPERBASE, x=48%, y=36%, refmode=topright, height=8%, "
    L"width=48%, overtext=fitreturn, align=topright, halftone=100%, basecolor=fffbd8 )",
    L"drawing: display( name=RIGHTSUPERBASE, switch=on )",
    L"skipscript( switch=off )",
};

// $1 numbers the new plate, $2 is its file and $3 numbers the plate to hide. Hiding comes before
// showing: with $1=2 and $3=1, plate 1 goes off and plate 2 comes on, and if both numbers were
// equal the plate would still end visible.
const wchar_t *const kSubimageLines[] = {
    L"skipscript( switch=on )",
    L"prop: openimageplate( name=IMAGEPLATE$1, filename=\"$2\", hsize=1.2, vsize=0.9, aspect=fit )",
    L"prop: position( name=IMAGEPLATE$1, x=0.0, y=1.5, z=-1.7, rx=0.0, ry=0.0, rz=0.0 )",
    L"prop: visible( name=IMAGEPLATE$3, switch=off )",
    L"prop: visible( name=IMAGEPLATE$1, switch=on )",
    L"skipscript( switch=off )",
};

// Uses the placeholders of kSubimageLines, but the BGIMAGEPLATE prefix keeps these plates apart,
// so hiding a subimage does not touch the background. Both plate sizes have the same 4:3 shape
// (2.8 by 2.1 and 1.2 by 0.9).
const wchar_t *const kBgimageLines[] = {
    L"skipscript( switch=on )",
    // On the back wall, inside it and below the corner bands of the wide shot: a plate that
    // stood before the wall rose above its top edge.
    (L"prop: openimageplate( name=BGIMAGEPLATE$1, filename=\"$2\", hsize=2.8, vsize=2.1, "
     L"aspect=fit )"),
    L"prop: position( name=BGIMAGEPLATE$1, x=0.0, y=1.25, z=-3.9, rx=0.0, ry=0.0, rz=0.0 )",
    L"prop: visible( name=BGIMAGEPLATE$3, switch=off )",
    L"prop: visible( name=BGIMAGEPLATE$1, switch=on )",
    L"skipscript( switch=off )",
};

// Only the file name varies; the base name is fixed and is repeated by "hiderightpicture".
// Measured from the top edge, y=27% falls just under the right super, whose block runs from 36%
// down to 28%.
const wchar_t *const kRightimageLines[] = {
    L"skipscript( switch=on )",
    L"drawing: openbase( name=RIGHTIMAGEBASE )",
    (L"drawing: setimage( name=RIGHTIMAGE, filename=\"$1\", parent=RIGHTIMAGEBASE, x=48%, y=27%, "
     L"refmode=topright, height=20%, width=20%, align=topright, aspect=fit )"),
    L"drawing: display( name=RIGHTIMAGEBASE, switch=on )",
    L"skipscript( switch=off )",
};

// Follows the same rule on the left: the super there runs from 48% down to 40%, and the picture
// starts at 39%. Moving one of them means moving the other.
const wchar_t *const kLeftimageLines[] = {
    L"skipscript( switch=on )",
    L"drawing: openbase( name=LEFTIMAGEBASE )",
    (L"drawing: setimage( name=LEFTIMAGE, filename=\"$1\", parent=LEFTIMAGEBASE, x=-48%, y=39%, "
     L"refmode=topleft, height=20%, width=20%, align=topleft, aspect=fit )"),
    L"drawing: display( name=LEFTIMAGEBASE, switch=on )",
    L"skipscript( switch=off )",
};

// Row order in the table matters, because registerBuiltInDefaults tests the stores from top to
// bottom and a test may draw a random number. Moving a row can change which number a later pick
// receives.
struct DirectionTemplate {
    // The name by which ConversionState::store finds the store to fill.
    const wchar_t *store;
    // Carries no line end; one is added on registration. Placeholder numbers mean different things
    // from row to row: $2 is the degree for "happy", the speed for "bow" and the target for
    // "lookatfellow".
    const wchar_t *line;
};

//! One template under "$" for every character-direction store and closeup.
const DirectionTemplate kDirectionTemplates[] = {
    {L"happy", L"character: expression( name=$1, type=happy, degree=$2, speed=$3, wait=$4 )"},
    {L"angry", L"character: expression( name=$1, type=angry, degree=$2, speed=$3, wait=$4 )"},
    {L"sad", L"character: expression( name=$1, type=sad, degree=$2, speed=$3, wait=$4 )"},
    {L"surprise", L"character: expression( name=$1, type=surprise, degree=$2, speed=$3, wait=$4 )"},
    {L"komatta", L"character: expression( name=$1, type=komatta, degree=$2, speed=$3, wait=$4 )"},
    {L"hatena", L"character: expression( name=$1, type=hatena, degree=$2, speed=$3, wait=$4 )"},
    {L"fear", L"character: expression( name=$1, type=fear, degree=$2, speed=$3, wait=$4 )"},
    {L"disgust", L"character: expression( name=$1, type=disgust, degree=$2, speed=$3, wait=$4 )"},
    {L"neutral", L"character: expression( name=$1, type=neutral, degree=$2, speed=$3, wait=$4 )"},
    {L"bow", L"character: bow( name=$1, speed=$2, level=$3, type=normal, wait=$4 )"},
    {L"nod", L"character: action( name=$1, action=nod, speed=$2, degree=$3, wait=$4 )"},
    {L"nodnod", L"character: action( name=$1, action=nodnod, speed=$2, degree=$3, wait=$4 )"},
    {L"no", L"character: action( name=$1, action=no, speed=$2, degree=$3, wait=$4 )"},
    {L"nono", L"character: action( name=$1, action=nono, speed=$2, degree=$3, wait=$4 )"},
    {L"well", L"character: action( name=$1, action=well, speed=$2, degree=$3, wait=$4 )"},
    {L"lookforward", L"character: look( name=$1, target=lookforward, speed=$2, wait=$3 )"},
    {L"lookatfellow", L"character: look( name=$1, target=$2, speed=$3, type=witheye, wait=$4 )"},
    {L"lookatn", L"character: look( name=$1, target=$2, speed=$3, type=witheye, wait=$4 )"},
    {L"lookatcamera", L"character: look( name=$1, target=camera, speed=$2, wait=$3 )"},
    {L"lookatpicture", L"character: look( name=$1, target=$2, speed=$3, wait=$4 )"},
    {L"lookaside", L"character: gaze( name=$1, rx=-10, ry=35, speed=$2, wait=$3 )"},
    {L"lookright", L"character: gaze( name=$1, ry=$2, speed=$3, wait=$4 )"},
    {L"lookleft", L"character: gaze( name=$1, ry=$2, speed=$3, wait=$4 )"},
    {L"lookup", L"character: gaze( name=$1, rx=$2, speed=$3, wait=$4 )"},
    {L"lookdown", L"character: gaze( name=$1, rx=$2, speed=$3, wait=$4 )"},
    {L"lookbehind", L"character: gaze( name=$1, ry=150, speed=$2, wait=$3 )"},
    {L"shake", L"character: shake( name=$1, switch=on, degree=$2 )"},
    {L"stopshaking", L"character: shake( name=$1, switch=off, degree=$2 )"},
    {L"openmouth", L"character: openmouth( name=$1, switch=on, degree=$2, speed=$3, wait=$4 )"},
    {L"closemouth", L"character: openmouth( name=$1, switch=off, degree=$2, speed=$3, wait=$4 )"},
    {L"stand", L"character: stand( name=$1, speed=$2, wait=$3 )"},
    {L"sit", L"character: sit( name=$1, speed=$2, wait=$3, hiplevel=$4, hipposition=$5 )"},
    {L"walk", L"character: walk( name=$1, step=1, speed=$2, wait=$3 )"},
    {L"walknsteps", L"character: walk( name=$1, step=$2, speed=$3, wait=$4 )"},
    {L"turn", L"character: turn( name=$1, d=90, speed=$2, mode=relative, wait=$3 )"},
    {L"turnndegrees", L"character: turn( name=$1, d=$2, speed=$3, mode=relative, wait=$4 )"},
    {L"bye", L"character: byebye( name=$1, speed=$2, degree=$3, wait=$4 )"},
    {L"fall", L"character: tumble( name=$1, rx=90, speed=$2, wait=$3 )"},
    {L"fallbackward", L"character: tumble( name=$1, rx=-90, speed=$2, wait=$3 )"},
    {L"getup", L"character: tumble( name=$1, rx=0.0, rz=0.0, speed=$2, wait=$3 )"},
    {L"jump", L"character: jump( name=$1, x=0.00, y=0.00, z=0.00, d=0.00, height=$2, speed=$3, "
              L"mode=relative, wait=$4 )"},
    {L"invisible", L"character: visible( name=$1, switch=off )"},
    {L"visible", L"character: visible( name=$1, switch=on )"},
    {L"closeup",
     L"camera: closeup( name=Cam, target=$1, speed=$2, dolly=on, track=off, type=servo, "
     L"transition=continuous, wait=$3, adjx=0.000, adjy=0.000, adjz=0.000, adjrx=0.00, adjry=0.00, "
     L"adjrz=0.00, adjvangle=0.00, adjtilt=0.00, adjpan=0.00, adjzoom=1.00 )"},
};

} // namespace

// Stands outside the unnamed namespaces because the header declares it extern. It is registered as
// it is, without Lines, so it brings its own "\n".
const wchar_t *const kSharedTalkTemplate =
    L"character: talk(name=$1, text=\"$2\", lipsync=$3, caption=\"$4\", speed=$5, pitch=$6, "
    L"intonation=$7, volume=$8, wait=$9)\n";

namespace {

// $1 and $2 are the two targets, $3 the speed and $4 the wait. It is filed under "$", the key the
// reader also uses for a twoshot element that lacks one of its characters or names the same one
// twice.
const wchar_t *const kTwoshotTemplate =
    L"camera: twoshot( name=Cam, target1=$1, target2=$2, speed=$3, dolly=on, track=off, "
    L"type=servo, transition=continuous, wait=$4, adjx=0.000, adjy=0.000, adjz=0.000, "
    L"adjrx=0.00, adjry=0.00, adjrz=0.00, adjvangle=0.00, adjtilt=0.00, adjpan=0.00, "
    L"adjzoom=1.00 )\n";
// $1 and $2 are font and size, $3 to $5 the text colour, $6 to $8 the border colour, $9 the text
// and $10 the height. "$10" begins with "$1": a substitution that replaced "$1" first would leave
// the font name followed by 0 in y.
const wchar_t *const kSuperTemplate =
    L"super: on( text=\"<font name='$1' size='$2' r='$3' g='$4' b='$5'><border width='1' "
    L"r='$6' g='$7' b='$8'>$9</border></font>\", y=$10 )\n";
const wchar_t *const kBgmTemplate = L"sound: playfile( filename=\"$1\" )\n";

// What each preset switches: the lights of the built-in setting except its dim light flatd.
const wchar_t *const kPresetLights[7] = {L"flat0",  L"flat1",  L"flat2", L"point1",
                                         L"point2", L"point3", L"point4"};
// The values index the columns of kPresetOn, so both must keep the same order, and a new preset
// needs a new column.
enum E_PRESET { E_PRESET_DAYLIGHT, E_PRESET_NIGHT, E_PRESET_CANDLELIGHT, E_PRESET_LIGHTOFF };
// Rows follow kPresetLights. The daylight column repeats what the built-in setting switches on and
// off, so that preset brings back the starting light; night, for example, leaves only flat0,
// point3 and point4 on.
const bool kPresetOn[7][4] = {
    // daylight, night, candlelight, light off
    {true, true, false, false},  // flat0
    {true, false, false, false}, // flat1
    {true, false, false, false}, // flat2
    {true, false, true, false},  // point1
    {true, false, true, false},  // point2
    {false, true, false, false}, // point3
    {false, true, false, false}, // point4
};

// Writes a line for all seven lights, those to be switched off included, so the result does not
// depend on which preset was in force before. Candlelight gives five "off" lines and two "on"
// lines, for point1 and point2.
std::wstring MakePreset(E_PRESET preset) {
    std::wstring text;
    for (int light = 0; light < 7; ++light) {
        text += L"light:switch(name=";
        text += kPresetLights[light];
        text += L", switch=";
        text += kPresetOn[light][preset] ? L"on" : L"off";
        text += L")\n";
    }
    return text;
}

// The reader stores either the toggle word or "random" whenever a switch element has text, so an
// empty value means that no such element filled it.
void DefaultSwitch(std::wstring &switchText) {
    if (switchText.empty()) {
        switchText = kRandom;
    }
}

// Empty also covers a text the description cleared: an element holding only keyword blanks is
// stored as empty and so receives the built-in text after all.
void DefaultText(std::wstring &text, const std::wstring &builtIn) {
    if (text.empty()) {
        text = builtIn;
    }
}

//! The talk stores are only asked whether a "$" entry exists: no draw.
void DefaultTalkStore(SwitchedStore &talk) {
    DefaultSwitch(talk.switchText);
    // Only "$" counts. A store with templates for A alone still gets the shared one, which leaves
    // the other characters something to speak with.
    if (talk.store.Count(kAnyCharacter) == 0) {
        talk.store.Register(kAnyCharacter, kSharedTalkTemplate);
    }
}

//! A store is asked for a "$" template as any random pick would ask it, so a store that has
//! "$" templates draws one number.
template <class Store>
void DefaultStore(Store &store, RandomGenerator &random, const std::wstring &builtIn) {
    // The template picked is thrown away; only whether there was one matters, since the reader
    // registers no empty template. Asking Count instead would fill the same defaults but drop the
    // draw, and every later random pick would shift.
    if (store.Get(kAnyCharacter, kRandom, random).empty()) {
        store.Register(kAnyCharacter, builtIn);
    }
}

// Selectors have no character key, so a single template from the description is enough to keep the
// built-in one out. The test is a plain count and draws nothing.
void DefaultSelector(ConversionState &state, const wchar_t *name, const std::wstring &builtIn) {
    SwitchedSelector &selector = state.selector(name);
    DefaultSwitch(selector.switchText);
    if (selector.selector.Count() == 0) {
        selector.selector.Add(builtIn);
    }
}

} // namespace

std::wstring makeDefaultSetting() {
    return Lines(kSettingLines);
}
std::wstring makeDefaultTitle() {
    return Lines(kTitleLines);
}
std::wstring makeDefaultLeftSuper() {
    return Lines(kLeftSuperLines);
}
std::wstring makeDefaultRightSuper() {
    return Lines(kRightSuperLines);
}
// Returns the literal directly, since it already ends in "\n"; Lines would add a second one.
std::wstring makeDefaultSuper() {
    return kSuperTemplate;
}
std::wstring makeDefaultSubimage() {
    return Lines(kSubimageLines);
}
std::wstring makeDefaultBgimage() {
    return Lines(kBgimageLines);
}
std::wstring makeDefaultRightimage() {
    return Lines(kRightimageLines);
}
std::wstring makeDefaultLeftimage() {
    return Lines(kLeftimageLines);
}
std::wstring makeDaylightPreset() {
    return MakePreset(E_PRESET_DAYLIGHT);
}
std::wstring makeNightPreset() {
    return MakePreset(E_PRESET_NIGHT);
}
std::wstring makeCandlelightPreset() {
    return MakePreset(E_PRESET_CANDLELIGHT);
}
// The dim light flatd belongs to no preset and therefore keeps its state even here.
std::wstring makeLightoffPreset() {
    return MakePreset(E_PRESET_LIGHTOFF);
}

namespace {
thread_local bool t_defaultsOff = false;
}

// Keeps the earlier value so that guards can nest: an inner guard saves true and puts true back,
// and only the outer one returns the flag to false.
BuiltInDefaultsOff::BuiltInDefaultsOff() : previous_(t_defaultsOff) {
    t_defaultsOff = true;
}

// Relies on guards ending in reverse order on the thread that made them. If the outer one went
// first, the inner one would then restore true and leave the defaults off for good.
BuiltInDefaultsOff::~BuiltInDefaultsOff() {
    t_defaultsOff = previous_;
}

// Meant for a single run per description. A second run would find the direction stores filled and
// draw a number for each, shifting the picks that follow.
void registerBuiltInDefaults(ConversionState &state) {
    // Leaves before the cast letter is touched as well; the reader sets that letter itself just
    // before calling, so it has a value even with the defaults off.
    if (t_defaultsOff) {
        return;
    }
    // Strictly in this order: it fixes the order of the random draws.
    if (state.lastCharacterLetter == 0) {
        // The reader makes the same check ahead of its call, so this takes effect only for a
        // caller that arrives with the letter still 0.
        state.lastCharacterLetter = kDefaultLastLetter;
    }
    DefaultTalkStore(state.talk);
    DefaultTalkStore(state.subimagetalk);
    // The opening, ending, longshot and trackshot texts get no built-in value in this function and
    // stay as the walk left them.
    DefaultText(state.setting, makeDefaultSetting());

    for (const DirectionTemplate &direction : kDirectionTemplates) {
        SwitchedStore &store = state.store(direction.store);
        DefaultSwitch(store.switchText);
        // The conversion to std::wstring is needed: adding L'\n' to the bare pointer would move it
        // ten characters along instead of appending a line end.
        DefaultStore(store.store, state.random, std::wstring(direction.line) + L'\n');
    }
    DefaultSwitch(state.twoshotSwitch);
    // The last of the store tests that can draw. If the description has "$" templates for happy,
    // sad and twoshot, three numbers are drawn, in that order.
    DefaultStore(state.twoshot, state.random, kTwoshotTemplate);

    DefaultSwitch(state.titleSwitch);
    // One title accepted from the description is enough to leave out the built-in one.
    if (state.title.Count() == 0) {
        // Refused when the keyword table has no ms_mincho text.
        state.title.Add(makeDefaultTitle(), TitleFonts::Default(state.keywords));
    }
    DefaultSelector(state, L"leftsuper", makeDefaultLeftSuper());
    DefaultText(state.sceneText(L"leftsuperoff"),
                L"drawing: display( name=LEFTSUPERBASE, switch=off )\n");
    DefaultSelector(state, L"rightsuper", makeDefaultRightSuper());
    DefaultText(state.sceneText(L"rightsuperoff"),
                L"drawing: display( name=RIGHTSUPERBASE, switch=off )\n");
    DefaultSelector(state, L"super", makeDefaultSuper());
    DefaultText(state.sceneText(L"superoff"), L"super: off()\n");
    DefaultSelector(state, L"subimage", makeDefaultSubimage());
    // Plates are numbered, so this text keeps a $1 for the plate to hide, whereas the texts that
    // hide a drawing base need no placeholder.
    DefaultText(state.sceneText(L"hidepicture"),
                L"prop: visible( name=IMAGEPLATE$1, switch=off )\n");
    DefaultSelector(state, L"bgimage", makeDefaultBgimage());
    DefaultText(state.sceneText(L"hidebgpicture"),
                L"prop: visible( name=BGIMAGEPLATE$1, switch=off )\n");
    DefaultSelector(state, L"rightimage", makeDefaultRightimage());
    DefaultText(state.sceneText(L"hiderightpicture"),
                L"drawing: display( name=RIGHTIMAGEBASE, switch=off )\n");
    DefaultSelector(state, L"leftimage", makeDefaultLeftimage());
    DefaultText(state.sceneText(L"hideleftpicture"),
                L"drawing: display( name=LEFTIMAGEBASE, switch=off )\n");
    DefaultSelector(state, L"bgm", kBgmTemplate);

    // The four presets are tested one by one, so a description can replace night and still get the
    // other three.
    DefaultText(state.sceneText(L"daylight"), makeDaylightPreset());
    DefaultText(state.sceneText(L"night"), makeNightPreset());
    DefaultText(state.sceneText(L"candlelight"), makeCandlelightPreset());
    DefaultText(state.sceneText(L"lightoff"), makeLightoffPreset());
}

} // namespace plover
