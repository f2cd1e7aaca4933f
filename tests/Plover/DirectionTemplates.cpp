/*
 * Fills a conversion state with the macro texts that direction tests expand, and builds the
 * finished camera lines those tests can compare against. Character and close-up templates go from
 * a table into named stores, the two-shot into its own store, and scene texts are assigned
 * directly. Templates carry numbered placeholders such as $1, whereas the line builders put their
 * arguments in the same positions. The camera wording therefore exists twice, and a change to a
 * close-up or two-shot template must be repeated in its line builder.
 */
#include "DirectionTemplates.h"

#include "PloverTestSupport.h"

namespace plovertest {

namespace {

// Placeholder numbers follow each template, not a common scheme: in "happy" $2 is the degree and
// $3 the speed, while in "bow" $2 is the speed and $3 the level. Values fixed in the text take no
// number, so "walk" has step=1 and its speed is $2, but "walknsteps" takes the step as $2 and
// moves speed to $3. Reordering placeholders changes what the caller's arguments mean.
const struct {
    // Passed unchanged to state.store(), so it must be spelled exactly as the code that looks up
    // the store spells it.
    const wchar_t *store;
    const wchar_t *text;
} kTemplates[] = {
    {L"happy", L"character: expression( name=$1, type=happy, degree=$2, speed=$3, wait=$4 )\n"},
    {L"angry", L"character: expression( name=$1, type=angry, degree=$2, speed=$3, wait=$4 )\n"},
    {L"sad", L"character: expression( name=$1, type=sad, degree=$2, speed=$3, wait=$4 )\n"},
    {L"surprise",
     L"character: expression( name=$1, type=surprise, degree=$2, speed=$3, wait=$4 )\n"},
    {L"komatta", L"character: expression( name=$1, type=komatta, degree=$2, speed=$3, wait=$4 )\n"},
    {L"hatena", L"character: expression( name=$1, type=hatena, degree=$2, speed=$3, wait=$4 )\n"},
    {L"fear", L"character: expression( name=$1, type=fear, degree=$2, speed=$3, wait=$4 )\n"},
    {L"disgust", L"character: expression( name=$1, type=disgust, degree=$2, speed=$3, wait=$4 )\n"},
    {L"neutral", L"character: expression( name=$1, type=neutral, degree=$2, speed=$3, wait=$4 )\n"},
    {L"bow", L"character: bow( name=$1, speed=$2, level=$3, type=normal, wait=$4 )\n"},
    {L"nod", L"character: action( name=$1, action=nod, speed=$2, degree=$3, wait=$4 )\n"},
    {L"nodnod", L"character: action( name=$1, action=nodnod, speed=$2, degree=$3, wait=$4 )\n"},
    {L"no", L"character: action( name=$1, action=no, speed=$2, degree=$3, wait=$4 )\n"},
    {L"nono", L"character: action( name=$1, action=nono, speed=$2, degree=$3, wait=$4 )\n"},
    {L"well", L"character: action( name=$1, action=well, speed=$2, degree=$3, wait=$4 )\n"},
    {L"lookforward", L"character: look( name=$1, target=lookforward, speed=$2, wait=$3 )\n"},
    {L"lookatfellow", L"character: look( name=$1, target=$2, speed=$3, type=witheye, wait=$4 )\n"},
    {L"lookatn", L"character: look( name=$1, target=$2, speed=$3, type=witheye, wait=$4 )\n"},
    {L"lookatcamera", L"character: look( name=$1, target=camera, speed=$2, wait=$3 )\n"},
    {L"lookatpicture", L"character: look( name=$1, target=$2, speed=$3, wait=$4 )\n"},
    {L"lookaside", L"character: gaze( name=$1, rx=-10, ry=35, speed=$2, wait=$3 )\n"},
    {L"lookright", L"character: gaze( name=$1, ry=$2, speed=$3, wait=$4 )\n"},
    {L"lookleft", L"character: gaze( name=$1, ry=$2, speed=$3, wait=$4 )\n"},
    {L"lookup", L"character: gaze( name=$1, rx=$2, speed=$3, wait=$4 )\n"},
    {L"lookdown", L"character: gaze( name=$1, rx=$2, speed=$3, wait=$4 )\n"},
    {L"lookbehind", L"character: gaze( name=$1, ry=150, speed=$2, wait=$3 )\n"},
    {L"shake", L"character: shake( name=$1, switch=on, degree=$2 )\n"},
    {L"stopshaking", L"character: shake( name=$1, switch=off, degree=$2 )\n"},
    {L"openmouth", L"character: openmouth( name=$1, switch=on, degree=$2, speed=$3, wait=$4 )\n"},
    {L"closemouth", L"character: openmouth( name=$1, switch=off, degree=$2, speed=$3, wait=$4 )\n"},
    {L"stand", L"character: stand( name=$1, speed=$2, wait=$3 )\n"},
    {L"sit", L"character: sit( name=$1, speed=$2, wait=$3, hiplevel=$4, hipposition=$5 )\n"},
    {L"walk", L"character: walk( name=$1, step=1, speed=$2, wait=$3 )\n"},
    {L"walknsteps", L"character: walk( name=$1, step=$2, speed=$3, wait=$4 )\n"},
    {L"turn", L"character: turn( name=$1, d=90, speed=$2, mode=relative, wait=$3 )\n"},
    {L"turnndegrees", L"character: turn( name=$1, d=$2, speed=$3, mode=relative, wait=$4 )\n"},
    {L"bye", L"character: byebye( name=$1, speed=$2, degree=$3, wait=$4 )\n"},
    {L"fall", L"character: tumble( name=$1, rx=90, speed=$2, wait=$3 )\n"},
    {L"fallbackward", L"character: tumble( name=$1, rx=-90, speed=$2, wait=$3 )\n"},
    {L"getup", L"character: tumble( name=$1, rx=0.0, rz=0.0, speed=$2, wait=$3 )\n"},
    {L"jump", L"character: jump( name=$1, x=0.00, y=0.00, z=0.00, d=0.00, height=$2, speed=$3, "
              L"mode=relative, wait=$4 )\n"},
    {L"invisible", L"character: visible( name=$1, switch=off )\n"},
    {L"visible", L"character: visible( name=$1, switch=on )\n"},
    {L"closeup",
     L"camera: closeup( name=Cam, target=$1, speed=$2, dolly=on, track=off, type=servo, "
     L"transition=continuous, wait=$3, adjx=0.000, adjy=0.000, adjz=0.000, adjrx=0.00, "
     L"adjry=0.00, adjrz=0.00, adjvangle=0.00, adjtilt=0.00, adjpan=0.00, adjzoom=1.00 )\n"},
};

// Kept out of the table because its store is a separate member of the state. $1 and $2 are the two
// targets in order, followed by speed and wait.
const wchar_t *const kTwoshot =
    L"camera: twoshot( name=Cam, target1=$1, target2=$2, speed=$3, dolly=on, track=off, "
    L"type=servo, transition=continuous, wait=$4, adjx=0.000, adjy=0.000, adjz=0.000, "
    L"adjrx=0.00, adjry=0.00, adjrz=0.00, adjvangle=0.00, adjtilt=0.00, adjpan=0.00, "
    L"adjzoom=1.00 )\n";

// Builds one switch line per light from a string of '0' and '1', where the position picks the
// light. "1000011" turns on flat0, point3 and point4 and writes the other four as off. The string
// must have seven characters, since the loop reads that many without checking the length; any
// character other than '1' means off.
std::wstring lightingPreset(const char *states) {
    // The order gives the preset strings their meaning: positions 0 to 2 are the flat lights, 3 to
    // 6 the point lights. Moving a name would change every preset.
    const wchar_t *const lights[] = {L"flat0",  L"flat1",  L"flat2", L"point1",
                                     L"point2", L"point3", L"point4"};
    std::wstring text;
    for (int i = 0; i < 7; ++i) {
        // The explicit std::wstring starts the chain, because two plain wide literals or pointers
        // cannot be joined with +.
        text += std::wstring(L"light:switch(name=") + lights[i] + L", switch=" +
                (states[i] == '1' ? L"on" : L"off") + L")\n";
    }
    return text;
}

} // namespace

// Gives each store named in the table a single text under the key "$" and sets its switch text to
// "random". Call it before converting any direction that is meant to expand through these stores.
void RegisterDirectionTemplates(plover::ConversionState &state) {
    for (const auto &t : kTemplates) {
        // Bound by reference so that the registration and the switch text land in the state
        // itself, not in a copy.
        plover::SwitchedStore &store = state.store(t.store);
        store.store.Register(L"$", t.text);
        store.switchText = L"random";
    }
    state.twoshot.Register(L"$", kTwoshot);
    state.twoshotSwitch = L"random";
}

// Plain assignment replaces whatever text was there, so a test that wants its own scene text must
// set it after this call.
void SetDefaultSceneTexts(plover::ConversionState &state) {
    state.sceneText(L"leftsuperoff") = L"drawing: display( name=LEFTSUPERBASE, switch=off )\n";
    state.sceneText(L"rightsuperoff") = L"drawing: display( name=RIGHTSUPERBASE, switch=off )\n";
    state.sceneText(L"superoff") = L"super: off()\n";
    // The placeholder is attached to the prop name, so a value of 2 would give IMAGEPLATE2; the
    // background text below works the same way.
    state.sceneText(L"hidepicture") = L"prop: visible( name=IMAGEPLATE$1, switch=off )\n";
    state.sceneText(L"hidebgpicture") = L"prop: visible( name=BGIMAGEPLATE$1, switch=off )\n";
    state.sceneText(L"hiderightpicture") = L"drawing: display( name=RIGHTIMAGEBASE, switch=off )\n";
    state.sceneText(L"hideleftpicture") = L"drawing: display( name=LEFTIMAGEBASE, switch=off )\n";
    // Switches on the three flat lights, point1 and point2, and leaves point3 and point4 off.
    state.sceneText(L"daylight") = lightingPreset("1111100");
    state.sceneText(L"night") = lightingPreset("1000011");
    state.sceneText(L"candlelight") = lightingPreset("0001100");
    // All zeros still writes seven lines, since each light has to be switched off explicitly.
    state.sceneText(L"lightoff") = lightingPreset("0000000");
}

// Matches the "closeup" template with $1, $2 and $3 replaced by target, speed and wait. The
// arguments are inserted as given, so a speed of "2.0" must be passed with its decimal, and the
// closing newline is part of the result.
std::string CloseupLine(const std::string &target, const std::string &speed,
                        const std::string &wait) {
    return "camera: closeup( name=Cam, target=" + target + ", speed=" + speed +
           ", dolly=on, track=off, type=servo, transition=continuous, wait=" + wait +
           ", adjx=0.000, adjy=0.000, adjz=0.000, adjrx=0.00, adjry=0.00, adjrz=0.00, "
           "adjvangle=0.00, adjtilt=0.00, adjpan=0.00, adjzoom=1.00 )\n";
}

// The two-shot counterpart, matching kTwoshot character for character once its four placeholders
// are filled. The order of the targets matters: first becomes target1 and second target2, so
// swapping them gives a different line.
std::string TwoshotLine(const std::string &first, const std::string &second,
                        const std::string &speed, const std::string &wait) {
    return "camera: twoshot( name=Cam, target1=" + first + ", target2=" + second +
           ", speed=" + speed +
           ", dolly=on, track=off, type=servo, transition=continuous, wait=" + wait +
           ", adjx=0.000, adjy=0.000, adjz=0.000, adjrx=0.00, adjry=0.00, adjrz=0.00, "
           "adjvangle=0.00, adjtilt=0.00, adjpan=0.00, adjzoom=1.00 )\n";
}

} // namespace plovertest
