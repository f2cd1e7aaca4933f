// Rewrite rules of the pre-3.0 converter. Each row lists the new statement's parameters as
// blank-separated items over the old statement's slots:
//   new<old   the old value text as it stands (quotes kept, "$" for a required one left out)
//   new#old   the old number, two decimals
//   new?old   the same, only when the old parameter was given with a value
//   new=text  fixed text
//   new@old   old frames in seconds
//   new&old   fade time from the old fade time
//   new%old   voice type from the old voice name
//   speed~    a camera shot's speed: the given time in seconds, else the speed
//   wait      wait=yes or wait=no from the statement's wait flag
#include "script/ScriptConvert20to30Rules.h"

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/StringHelpers.h"
#include "foundation/TextEncoding.h"

namespace qorv {
namespace convert20 {

namespace {

// Says how RewriteStatement treats a row beyond its plain items. Empty, AsRead, Light, Mixer and
// Movement return before the row's own items are read, so their rows leave the new fields blank;
// the other kinds end with the row's items written out in order.
enum class Special {
    None,
    Empty,      //!< no counterpart: an empty line
    AsRead,     //!< the line as read
    BindModel,  //!< extra openmodel line for the two stock characters
    SetChange,  //!< extra openmodel line for the default set
    DefinePose, //!< joint values after the row
    Attach,     //!< remembers an attachment switched on
    Position,   //!< an attachment waiting for this prop becomes one attach statement
    Light,      //!< the light's kind picks the row
    Mixer,      //!< the mixer action picks the row
    Movement,   //!< continuous camera moves, other shots are placed
};

// One old statement and its replacement. The two old words are compared exactly and
// case-sensitively with the parsed statement, and the order of the items is the order of the
// parameters in the new text.
struct Row {
    const CHAR8 *oldObject;
    const CHAR8 *oldCommand;
    Special special;
    const CHAR8 *newObject;
    const CHAR8 *newCommand;
    const CHAR8 *items;
};

// Searched from the top, first match wins, and a statement without a row here goes out as read. An
// old name in an item has to match a key of the parsed statement exactly; otherwise the item is
// filled from the empty fallback slot and nothing reports it.
const Row kRows[] = {
    {"character", "bindmodel", Special::BindModel, "character", "casting",
     "name<name model<modelname"},
    {"character", "bow", Special::None, "character", "bow",
     "name<name type<style speed#speed level#level wait"},
    {"character", "byebye", Special::None, "character", "byebye",
     "name<name hand<hand speed#speed degree#degree times#times type<style withpose<withpose "
     "wait"},
    {"character", "casting", Special::Empty, "", "", ""},
    {"character", "changemodel", Special::None, "character", "changemodel",
     "name<name model<modelname"},
    {"character", "changeparts", Special::None, "character", "changeparts",
     "model<modelname target<parts part<partsname"},
    {"character", "closekeyframe", Special::Empty, "", "", ""},
    {"character", "closemodel", Special::Empty, "", "", ""},
    {"character", "crossingmodel", Special::Empty, "", "", ""},
    {"character", "crossingparts", Special::Empty, "", "", ""},
    {"character", "definepose", Special::DefinePose, "character", "definepose",
     "name<name pose<pose joint<joint"},
    {"character", "definesequencepose", Special::None, "character", "definesequencepose",
     "name<name sequencepose<sequencepose pose<pose speed#speed type<style"},
    {"character", "deletepose", Special::Empty, "", "", ""},
    {"character", "deletesequencepose", Special::Empty, "", "", ""},
    {"character", "expression", Special::None, "character", "expression",
     "name<name type<type degree#degree speed#time wait"},
    {"character", "gaze", Special::None, "character", "gaze",
     "name<name rx#pitch ry#yaw rz#roll type<style speed#speed wait"},
    {"character", "keyframe", Special::None, "character", "mocap",
     "name<name motion<keyframename preresettime#preresettime resettime#resettime "
     "stopmode<stopmode yscale#yscale xzscale#xzscale speed#speedratio repeat#repeat wait"},
    {"character", "look", Special::None, "character", "look",
     "name<name target<what type<style track<track speed#speed wait"},
    {"character", "openkeyframe", Special::None, "character", "openmocap",
     "motion<keyframename filename<filename"},
    {"character", "openmodel", Special::None, "character", "openmodel",
     "model<modelname filename<filename"},
    {"character", "openmouth", Special::None, "character", "openmouth",
     "name<name switch<state degree#level speed#speed wait"},
    {"character", "openparts", Special::None, "character", "openparts",
     "part<partsname filename<filename"},
    {"character", "pose", Special::None, "character", "pose",
     "name<name pose<pose type<style speed#speed wait"},
    {"character", "position", Special::None, "character", "position",
     "name<name x#x y#y z#z rx=0.0 ry#d rz=0.0 posture<posture"},
    {"character", "resetparts", Special::None, "character", "resetparts", "model<modelname"},
    {"character", "setvoice", Special::None, "character", "setvoice",
     "name<name voicetype%voicetype"},
    {"character", "shake", Special::None, "character", "shake",
     "name<name switch<state degree#level"},
    {"character", "step", Special::None, "character", "step",
     "name<name x#x z#z speed#speed raise?step waistlevel?waistlevel updown#updown "
     "bodyswing#bodyswing armswing#armswing hipswing#hipswing headswing#headswing wait"},
    {"character", "talk", Special::None, "character", "talk",
     "name<name text<text lipsync#lipsensitivity caption<caption speed#rate pitch#pitch "
     "intonation#intonation volume#volume wait"},
    {"character", "talkfile", Special::None, "character", "talkfile",
     "name<name filename<filename lipsync#lipsensitivity caption<caption wait"},
    {"character", "tumble", Special::None, "character", "tumble",
     "name<name rx#rotx rz#rotz speed#speed wait"},
    {"character", "turn", Special::None, "character", "turn",
     "name<name d#d speed#speed type<style wait"},
    {"character", "walk", Special::None, "character", "walk",
     "name<name x#x z#z speed#pitch stride?compass raise?step waistlevel?waistlevel "
     "updown#updown bodyswing#bodyswing armswing#armswing hipswing#hipswing headswing#headswing "
     "wait"},
    {"camera", "assign", Special::Empty, "", "", ""},
    {"camera", "movement", Special::Movement, "", "", ""},
    {"camera", "twoshot", Special::None, "camera", "twoshot",
     "name<name target1<name1 target2<name2 transition<transition dolly<dolly type<style speed~ "
     "adjry#adjustpan adjrx#adjusttilt adjrz#adjustroll adjx#adjustx adjy#adjusty adjz#adjustz "
     "adjvangle#adjustvangle wait"},
    {"camera", "closeup", Special::None, "camera", "closeup",
     "name<name target<what transition<transition dolly<dolly type<style speed~ "
     "adjry#adjustpan adjrx#adjusttilt adjrz#adjustroll adjx#adjustx adjy#adjusty adjz#adjustz "
     "adjvangle#adjustvangle wait"},
    {"camera", "catch", Special::None, "camera", "catch",
     "name<name target<what speed#speed adjry#adjustpan adjrx#adjusttilt wait"},
    {"light", "assign", Special::Empty, "", "", ""},
    {"light", "model", Special::Light, "", "", ""},
    {"set", "assign", Special::Empty, "", "", ""},
    {"set", "closemodel", Special::Empty, "", "", ""},
    {"set", "change", Special::SetChange, "set", "change", "name<name"},
    {"prop", "assign", Special::Empty, "", "", ""},
    {"prop", "closemodel", Special::Empty, "", "", ""},
    {"prop", "attach", Special::Attach, "prop", "attach",
     "name<name target<charactername joint<joint switch<switch"},
    {"prop", "openimageplate", Special::None, "prop", "openimageplate",
     "name<name filename<filename hsize#platesizeh vsize#platesizev"},
    {"prop", "openmovieplate", Special::None, "prop", "openmovieplate",
     "name<name moviename<moviename hsize#platesizeh vsize#platesizev"},
    {"prop", "opendrawingplate", Special::None, "prop", "opendrawingplate",
     "name<name drawingname<drawingname hsize#platesizeh vsize#platesizev"},
    {"prop", "position", Special::Position, "prop", "position",
     "name<name x#x y#y z#z rx#pitch ry#yaw rz#roll scale#scale"},
    {"prop", "transform", Special::None, "prop", "move",
     "name<name x#tx y#ty z#tz rx#rx ry#ry rz#rz scale#scale tspeed#ttime rspeed#rtime "
     "sspeed#stime wait"},
    {"prop", "wait_transform", Special::None, "prop", "wait_move", "name<name"},
    {"movie", "close", Special::Empty, "", "", ""},
    {"movie", "goto", Special::None, "movie", "goto", "name<name time@frame"},
    {"movie", "play", Special::None, "movie", "play",
     "name<name from@from to@to speed#speedratio repeat#repeat wait"},
    {"movie", "playfile", Special::None, "movie", "playfile",
     "filename<filename from@from to@to speed#speedratio repeat#repeat wait"},
    {"movie", "wait_play", Special::AsRead, "", "", ""},
    {"movie", "wait_playfile", Special::None, "movie", "wait_playfile", "time@frame"},
    {"sound", "close", Special::Empty, "", "", ""},
    {"sound", "mixer", Special::Mixer, "", "", ""},
    {"sound", "wait_mixer", Special::None, "movie", "wait_fade", "source<source"},
};

//! A row chosen by a word that the deciding value text contains; the first match wins.
struct Choice {
    // Looked for anywhere in the value, so quotes around the value do no harm, but a word
    // contained in a later word would hide that later row.
    const CHAR8 *word;
    const CHAR8 *newObject;
    const CHAR8 *newCommand;
    const CHAR8 *items;
};

// Tested against the old "type" value. A spot light, for example, gets position, direction, cutoff
// and the three attenuation factors, while an ambient one keeps only its name and colour. A type
// containing none of these words gives an empty line.
const Choice kLightChoices[] = {
    {"flat", "light", "flat", "name<name r#r g#g b#b vx#x vy#y vz#z"},
    {"point", "light", "point",
     "name<name r#r g#g b#b x#x y#y z#z constant#constant linear#linear quadratic#quadratic"},
    {"spot", "light", "spot",
     "name<name r#r g#g b#b x#x y#y z#z vx#vx vy#vy vz#vz cutoff#cutoff constant#constant "
     "linear#linear quadratic#quadratic"},
    {"ambient", "light", "ambient", "name<name r#r g#g b#b"},
};

// Tested against the old "action" value. The fade actions carry a time worked out from the old
// fade time, the cut actions have none. Only "fadein" and "cutin" take the level from the old
// statement; the others write a fixed word.
const Choice kMixerChoices[] = {
    {"fadein", "sound", "fade", "source<source level#level time&fadetime"},
    {"fadeout", "sound", "fade", "source<source level=off time&fadetime"},
    {"fadebgm", "sound", "fade", "source<source level=bgm time&fadetime"},
    {"cutin", "sound", "level", "source<source level#level"},
    {"cutout", "sound", "level", "source<source level=off"},
    {"cutbgm", "sound", "level", "source<source level=bgm"},
};

// The empty word is found in every text: anything but a continuous move places the camera.
const Choice kMovementChoices[] = {
    {"continuous", "camera", "move",
     "name<name ry#pan rx#tilt rz#roll x#x y#y z#z vangle#vangle transition<transition "
     "type<style speed~ wait"},
    {"", "camera", "position", "name<name ry#pan rx#tilt rz#roll x#x y#y z#z vangle#vangle"},
};

const OldParameter kNoParameter;

// Lets the rules read a parameter without a null check: an unknown key yields the fallback slot
// instead of a null pointer. Otherwise the reference points into the statement's own parameters
// and must not outlive them.
const OldParameter &Slot(const OldStatement &statement, const CHAR8 *key) {
    const OldParameter *slot = statement.Find(key);
    return slot ? *slot : kNoParameter;
}

//! The old voice names in Shift-JIS bytes with their voice types.
struct Voice {
    // Held without quotes, because MapVoice strips them from the script's value before comparing.
    CSTRING name;
    const CHAR8 *type;
};

// Builds the list on the first call and keeps it for the life of the process; initialisation of a
// function-local static is thread-safe, and later calls only read it.
const std::vector<Voice> &Voices() {
    static const std::vector<Voice> voices = [] {
        struct Source {
            const CHAR8 *utf8;
            const CHAR8 *type;
        };
        // Non-ASCII names are spelled as UTF-8 byte escapes, so they don't depend on the encoding
        // this source is saved or compiled in. Several names may share one voice type.
        static const Source kSources[] = {
            {"male01", "man_ja"},
            {"female01", "woman_ja"},
            {"male02", "oldman_ja"},
            {"\xe3\x81\x8a\xe5\x85\x84\xe3\x81\x95\xe3\x82\x93 (Toshiba)", "man_ja"},
            {"\xe3\x81\x8a\xe5\xa7\x89\xe3\x81\x95\xe3\x82\x93 (Toshiba)", "woman_ja"},
            {"\xe3\x81\x8a\xe3\x81\x98\xe3\x81\x84\xe3\x81\x95\xe3\x82\x93 (Toshiba)", "oldman_ja"},
            {"\xe3\x81\x8a\xe3\x81\xb0\xe3\x81\x82\xe3\x81\x95\xe3\x82\x93 (Toshiba)",
             "oldwoman_ja"},
            {"\xe3\x81\x8a\xe5\x9d\x8a\xe3\x81\xa1\xe3\x82\x83\xe3\x82\x93 (Toshiba)", "boy_ja"},
            {"\xe3\x81\x8a\xe5\xac\xa2\xe3\x81\xa1\xe3\x82\x83\xe3\x82\x93 (Toshiba)", "girl_ja"},
        };
        std::vector<Voice> list;
        // Each name goes from UTF-8 through wide text to Shift-JIS, since MapVoice compares bytes
        // with the script's text. Plain ASCII names such as male01 come out with the same bytes.
        for (const Source &source : kSources) {
            WSTRING wide;
            CSTRING sjis;
            ConvertMultiByteToWide(source.utf8, wide, CODE_KIND_UTF8);
            ConvertWideToSjis(wide, sjis);
            list.push_back({sjis, source.type});
        }
        return list;
    }();
    return voices;
}

// Looks the name up with at most one quote removed at each end, so male01 gives man_ja with or
// without quotes. The result for a known voice carries no quotes.
CSTRING MapVoice(const CSTRING &value) {
    CSTRING name = value;
    if (!name.empty() && name.back() == '"')
        name.pop_back();
    // Emptiness is tested again because a value made of a single quote is already empty after the
    // step above, and front() needs at least one character.
    if (!name.empty() && name.front() == '"')
        name.erase(0, 1);
    for (const Voice &voice : Voices()) {
        if (name == voice.name)
            return voice.type;
    }
    // An unknown voice goes back as it came, quotes included, so the script's author still sees
    // the original name in the new text.
    return value;
}

// The new time is inversely related to the old value: 0.5 gives 3.0 / 0.5 = "6.00" and 2 gives
// "1.50".
CSTRING FadeTime(const OldParameter &fadetime) {
    // Keeps zero out of the division below; negative values end here too and get the same fixed
    // text.
    if (fadetime.number < 0.001f)
        return "1000.0";
    return FormatNumber(3.0 / static_cast<double>(fadetime.number));
}

// Each frame counts as 0.0333 seconds and the result is rounded to two decimals, so 30 frames give
// 0.999 and are written as "1.00", and a single frame as "0.03". A text value that starts with no
// number counts as frame 0.
CSTRING Seconds(const OldParameter &frame) {
    // A frame without a number default ("$") holds its text.
    const double frames = frame.type == E_LETTER_TYPE_STRING
                              ? ReadDecimalPrefix(frame.value.c_str())
                              : static_cast<double>(frame.number);
    return FormatNumber(frames * 0.0333);
}

//! Appends the parameters of one row's items.
void AppendItems(const OldStatement &statement, const CHAR8 *items,
                 std::vector<CSTRING> &parameters) {
    // Parameters are appended after whatever the vector already holds; the attach rule relies on
    // this to put its own three parameters first.
    for (const CSTRING &item : SplitWords(items)) {
        // Has to be tested before the split below: this word holds no operator character, so there
        // would be no position to cut at or to switch on.
        if (item == "wait") {
            parameters.push_back(statement.wait ? "wait=yes" : "wait=no");
            continue;
        }
        // The first operator character cuts the item in two: "rx#pitch" gives the new key rx and
        // the old key pitch. Every item other than "wait" must contain one, because the position
        // is used as an index without a check.
        const std::size_t at = item.find_first_of("<#?=@&%~");
        const CSTRING key = item.substr(0, at);
        const CSTRING old = item.substr(at + 1);
        // For "=" and "~" the right-hand part is no old key ("0.0" in "rx=0.0", nothing in
        // "speed~"). The lookup is harmless there, as those two cases don't use the slot.
        const OldParameter &slot = Slot(statement, old.c_str());
        switch (item[at]) {
        case '<':
            parameters.push_back(key + "=" + slot.value);
            break;
        case '#':
            parameters.push_back(key + "=" + FormatNumber(slot.number));
            break;
        case '?':
            // A default is not written out here, so the parameter is missing from the new
            // statement unless the old script set it, as with raise and waistlevel of a walk.
            if (slot.state == E_PARAMETER_STATE_GIVEN)
                parameters.push_back(key + "=" + FormatNumber(slot.number));
            break;
        case '=':
            // The item already has the form key=text, so it is taken whole.
            parameters.push_back(item);
            break;
        case '@':
            parameters.push_back(key + "=" + Seconds(slot));
            break;
        case '&':
            parameters.push_back(key + "=" + FadeTime(slot));
            break;
        case '%':
            parameters.push_back(key + "=" + MapVoice(slot.value));
            break;
        case '~': {
            // A given time wins over any speed: time 2 is written as "speed=2.00s", where the
            // trailing s marks a duration. Without a given time, speed 1.5 is written as
            // "speed=1.50", and a speed left at its default is written as well.
            const OldParameter &time = Slot(statement, "time");
            const OldParameter &speed = Slot(statement, "speed");
            parameters.push_back(time.state == E_PARAMETER_STATE_GIVEN
                                     ? key + "=" + FormatNumber(time.number) + "s"
                                     : key + "=" + FormatNumber(speed.number));
            break;
        }
        }
    }
}

// Joins the pieces as "object: command(a=1, b=2)". No line feed is added, and an empty list still
// gets its parentheses.
CSTRING Statement(const CHAR8 *object, const CHAR8 *command,
                  const std::vector<CSTRING> &parameters) {
    CSTRING text = CSTRING(object) + ": " + command + "(";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i)
            text += ", ";
        text += parameters[i];
    }
    return text + ")";
}

// Picks the row by the value of one old parameter and writes the whole new statement from it. The
// array length is a template argument, so tables of any size work without a separate count.
template <std::size_t N>
CSTRING Choose(const OldStatement &statement, const CHAR8 *key, const Choice (&choices)[N]) {
    const CSTRING &value = Slot(statement, key).value;
    for (const Choice &choice : choices) {
        // An earlier entry wins when a value contains several words, so a catch-all with an empty
        // word has to stay last in its table.
        if (value.find(choice.word) != CSTRING::npos) {
            std::vector<CSTRING> parameters;
            AppendItems(statement, choice.items, parameters);
            return Statement(choice.newObject, choice.newCommand, parameters);
        }
    }
    // Reached when no word was found, which leaves an empty line in the output. The camera
    // movement table can't get here because its last word matches everything.
    return CSTRING();
}

//! Joint values of a pose: left out at the default, "*" when given so, else the number.
void AppendJoints(const OldStatement &statement, std::vector<CSTRING> &parameters) {
    // Old key and new key of each value, in the order in which they are written.
    static const CHAR8 *const kPairs[][2] = {{"rotx", "rx"},  {"roty", "ry"},  {"rotz", "rz"},
                                             {"movex", "mx"}, {"movey", "my"}, {"movez", "mz"}};
    // For these four joints a numeric rz is replaced by 0.0 whatever the script gave; their other
    // values pass through. The names are compared exactly, including case.
    static const CHAR8 *const kStraightJoints[] = {"LeftShin", "RightShin", "LeftLowerArm",
                                                   "RightLowerArm"};
    const CSTRING &joint = Slot(statement, "joint").value;
    for (const auto &pair : kPairs) {
        const OldParameter &slot = Slot(statement, pair[0]);
        const CSTRING key = pair[1];
        // Nothing is written for a value the script didn't set, so a pose that only turns a joint
        // about x gets rx alone.
        if (slot.state == E_PARAMETER_STATE_DEFAULT)
            continue;
        // Tested before the straight-joint rule, so rotz given as "*" on LeftShin stays "rz=*",
        // while rotz 30 on the same joint becomes "rz=0.0".
        if (slot.state == E_PARAMETER_STATE_AUTO) {
            parameters.push_back(key + "=*");
            continue;
        }
        bool straight = false;
        if (key == "rz") {
            for (const CHAR8 *name : kStraightJoints)
                straight = straight || joint == name;
        }
        parameters.push_back(key + "=" + (straight ? CSTRING("0.0") : FormatNumber(slot.number)));
    }
}

} // namespace

// Linear search that returns the first parameter with this key, or null when there is none. The
// pointer leads into this statement's parameters and is valid only as long as they are.
const OldParameter *OldStatement::Find(const CHAR8 *key) const {
    for (int k = 0; k < count; ++k) {
        // The key pointer is tested first because strcmp must not be given null; slots without a
        // key are passed over.
        if (parameters[k].key && std::strcmp(parameters[k].key, key) == 0)
            return &parameters[k];
    }
    return nullptr;
}

// Finds the row for the old object and command, then builds the new statement from it.
// `attachment` carries state from one call to a later one, so the caller must pass the same object
// for successive statements, in script order. `extra` receives a supplementary statement ending in
// its own line feed; the returned text has none unless it is the line as read and that had one.
CSTRING RewriteStatement(const OldStatement &statement, const CSTRING &lineAsRead,
                         PendingAttachment &attachment, CSTRING &extra) {
    // Cleared before any return, so a line from an earlier statement can't be taken for this
    // one's.
    extra.clear();
    const Row *row = nullptr;
    for (const Row &candidate : kRows) {
        if (std::strcmp(candidate.oldObject, statement.object) == 0 &&
            std::strcmp(candidate.oldCommand, statement.command) == 0) {
            row = &candidate;
            break;
        }
    }
    // Statements outside the table are not an error; their text is handed back unchanged.
    if (!row)
        return lineAsRead;

    std::vector<CSTRING> parameters;
    // The cases that return here skip the row's items. Those that break may have filled `extra` or
    // changed `attachment` and go on to the common code below.
    switch (row->special) {
    case Special::Empty:
        return CSTRING();
    case Special::AsRead:
        return lineAsRead;
    case Special::Light:
        return Choose(statement, "type", kLightChoices);
    case Special::Mixer:
        return Choose(statement, "action", kMixerChoices);
    case Special::Movement:
        return Choose(statement, "transition", kMovementChoices);
    case Special::BindModel: {
        // The new casting statement names a model, so for the two stock ones an openmodel
        // statement is supplied as well. The search is case-sensitive and accepts the word
        // anywhere in the value; BOB is tried first, so a name containing both words opens only
        // that model.
        const CSTRING &model = Slot(statement, "modelname").value;
        if (model.find("BOB") != CSTRING::npos)
            extra = "character: openmodel(model=BOB, filename=\"Character\\bob\\bob.bm\")\n";
        else if (model.find("MARY") != CSTRING::npos)
            extra = "character: openmodel(model=MARY, filename=\"Character\\mary\\mary.bm\")\n";
        break;
    }
    case Special::SetChange:
        // Any set name containing "default" gets the extra line, quoted or not; the change
        // statement itself is still written after the switch.
        if (Slot(statement, "name").value.find("default") != CSTRING::npos)
            extra = "set: openmodel(name=default, filename=\"Set\\normal\\normal.obj\")\n";
        break;
    case Special::Position:
        // The first prop position after the attach uses up the waiting attachment, whichever prop
        // it names. If the name differs, an ordinary position statement is written and later
        // positions are no longer turned into attaches.
        if (attachment.pending) {
            attachment.pending = false;
            if (Slot(statement, "name").value == attachment.name) {
                // The remembered prop, target and joint come first and this statement's offsets,
                // angles and scale follow. After attaching prop ball to a character, "position"
                // for ball thus becomes one attach with x, y, z, rx, ry, rz and scale, and no
                // separate position is written.
                parameters = {"name=" + attachment.name, "target=" + attachment.target,
                              "joint=" + attachment.joint};
                AppendItems(statement, "x#x y#y z#z rx#pitch ry#yaw rz#roll scale#scale",
                            parameters);
                return Statement("prop", "attach", parameters);
            }
        }
        break;
    default:
        break;
    }

    AppendItems(statement, row->items, parameters);
    // Comes after the row's items, so name, pose and joint precede the joint values in the new
    // statement.
    if (row->special == Special::DefinePose)
        AppendJoints(statement, parameters);
    if (row->special == Special::Attach) {
        // Only the exact value "on" starts waiting for a position; any other value also cancels an
        // attachment still waiting. The attach statement itself is written in both cases.
        attachment.pending = Slot(statement, "switch").value == "on";
        if (attachment.pending) {
            // Kept for the later position call, which has only its own parameters and knows
            // neither the target nor the joint.
            attachment.name = Slot(statement, "name").value;
            attachment.target = Slot(statement, "charactername").value;
            attachment.joint = Slot(statement, "joint").value;
        }
    }
    return Statement(row->newObject, row->newCommand, parameters);
}

// Fixed notation with two decimals and a point in every locale, rounded: 1.5 gives "1.50" and
// 0.999 gives "1.00".
CSTRING FormatNumber(double value) {
    // Large enough for every finite double: the biggest needs 309 digits before the point, plus
    // sign, point and two decimals. That is why the error code of to_chars isn't tested.
    char buffer[400];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // to_chars writes no terminating zero, so the end pointer it returns sets the length.
    return CSTRING(buffer, result.ptr);
}

// Reads the number a text starts with and ignores what follows: "12.5pix" gives 12.5 and "-.5"
// gives -0.5. Null, empty text and text without a leading number give 0.0.
double ReadDecimalPrefix(const CHAR8 *text) {
    if (!text)
        return 0.0;
    const CHAR8 *p = text;
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed,
    // without depending on the locale as isspace would.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const CHAR8 *start = p;
    if (*p == '+' || *p == '-')
        ++p;
    // Moves p past a run of digits and returns how many there were; zero leaves p where it was.
    auto digits = [&p] {
        const CHAR8 *from = p;
        while (*p >= '0' && *p <= '9')
            ++p;
        return p - from;
    };
    // Digits before and after the point are counted together, so "5." and ".5" are both numbers,
    // while a lone sign or point has a count of zero and gives 0.0.
    std::ptrdiff_t count = digits();
    if (*p == '.') {
        ++p;
        count += digits();
    }
    if (count == 0)
        return 0.0;
    if (*p == 'e' || *p == 'E') {
        // Remembers the position of the "e" so it can be given back when no digits follow: "2e3"
        // is read as 2000, but in "3em" the number ends before the "e" and is 3.
        const CHAR8 *mark = p++;
        if (*p == '+' || *p == '-')
            ++p;
        if (digits() == 0)
            p = mark;
    }
    // Only the prefix goes to the C-locale reader, so words like "nan" or "inf" stay 0.0.
    return ParseDecimalA(CSTRING(start, p).c_str());
}

} // namespace convert20
} // namespace qorv
