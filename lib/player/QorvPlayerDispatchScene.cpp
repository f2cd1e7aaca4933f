// The dispatcher's camera, prop, set and light commands: keys read, conversions, lookup or
// creation, the operation called and the wait handshake stored.
#include <algorithm>

#include "QorvPlayer.h"
#include "character/Character.h"
#include "foundation/FileSearch.h"
#include "foundation/QorvTimer.h"
#include "player/CommandReader.h"
#include "player/HeldLengths.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Move.h"
#include "scene/Prop.h"
#include "scene/Set.h"
#include "script/Doit.h"

namespace qorv {

namespace {

// Each table pairs a script word with its enum value for Word to look up, so a new word needs only
// a row here. The helpers also hand Word a value cast from a number: 0 for the type and the style,
// 1 for the transition. Renumbering those enums would change what the helpers pass without a
// compile error.
const CommandWord kCameraTypes[] = {
    {"servo", E_CAMERA_TYPE_SERVO},
    {"uniform", E_CAMERA_TYPE_UNIFORM},
    {"humanlike", E_CAMERA_TYPE_HUMANLIKE},
};
const CommandWord kCameraStyles[] = {
    {"normal", E_CAMERA_STYLE_NORMAL},
    {"revolve", E_CAMERA_STYLE_REVOLVE},
};
const CommandWord kCameraTransitions[] = {
    {"immediate", E_CAMERA_TRANSITION_IMMEDIATE},
    {"continuous", E_CAMERA_TRANSITION_CONTINUOUS},
};
// Image plates alone take an aspect. Movie and drawing plates go through OpenPlate, which passes
// just a source and two sizes.
const CommandWord kAspects[] = {
    {"free", E_PROP_IMAGE_ASPECT_FREE},
    {"fit", E_PROP_IMAGE_ASPECT_FIT},
    {"trim", E_PROP_IMAGE_ASPECT_TRIM},
};

// The camera wait words and the handshake each sets.
const struct {
    // Each word here must also have a row in kCameraCommands that leads to CameraWait. A wait word
    // present there but absent here would run and set no handshake.
    const CHAR8 *word;
    void (Camera::*handshake)(std::int32_t);
} kCameraWaits[] = {
    {"wait_move", &Camera::setMoveAsync},
    {"wait_closeup", &Camera::setCloseupAsync},
    {"wait_twoshot", &Camera::setTwoshotAsync},
    {"wait_catch", &Camera::setCatchAsync},
};

// A camera's target that names an object of another kind.
const unsigned int kNotFramed = 70;

} // namespace

// Characters are tried before props, so a character hides a prop of the same name. `kind` goes
// with `target` because the camera calls take both. When neither is found, both outputs keep the
// values the caller gave them, so they may be used only after true.
bool QorvPlayer::FindCameraTarget(const CHAR8 *name, FramingTarget *&target, std::int32_t &kind) {
    if (Character *character = getCharacterByname(name)) {
        target = character;
        kind = E_CAMERA_TARGET_CHARACTER;
        return true;
    }
    if (Prop *prop = getPropByname(name)) {
        target = prop;
        kind = E_CAMERA_TARGET_PROP;
        return true;
    }
    return false;
}

//! The camera, prop, set and light commands of one line. A friend of the player: it finds
//! and makes its objects.
class SceneCommands : public CommandReader {
public:
    // The base class is built before the members, which is why Text can already read the line
    // while m_name is being initialised.
    SceneCommands(QorvPlayer &player, const Doit *line)
        : CommandReader(line, player.m_fileSearch), m_player(player), m_name(Text("name")) {}

    void CameraSwitch();
    void CameraPosition();
    void CameraMove();
    void CameraCloseup();
    void CameraCatch();
    void CameraTwoshot();
    void CameraWait();
    void CameraStop();
    void CameraAutoswitching();

    void PropOpenModel();
    void PropOpenImageplate();
    void PropOpenMovieplate();
    void PropOpenDrawingplate();
    void PropVisible();
    void PropPosition();
    void PropMove();
    void PropWaitMove();
    void PropThrow();
    void PropWaitThrow();
    void PropAttach();
    //! A WARNING line when the target of an attach is no character or prop, or a character
    //! without the joint: the prop stays where it is. False when a character's joint is left
    //! out (told as a required value): the line changes nothing.
    bool TellAttachTarget(const CHAR8 *target, const CHAR8 *joint) const;

    void SetOpenModel();
    void SetChange();

    void LightFlat();
    void LightPoint();
    void LightSpot();
    void LightAmbient();
    void LightSwitch();

private:
    //! The camera, prop or light the line names; null, told in the log, when there is none.
    Camera *NamedCamera() const { return Told(m_player.getCameraByname(m_name), m_name); }
    // A prop whose making failed was reported then, so later lines that name it get null without a
    // second message. For example, after a failed prop:openmodel of "desk", a prop:move of "desk"
    // does nothing and does not report it missing. A name that no line tried to make is still
    // told.
    Prop *NamedProp() const {
        Prop *prop = m_player.getPropByname(m_name);
        return prop == nullptr && Unmade() ? nullptr : Told(prop, m_name);
    }
    //! The line's name is that of a prop whose making failed and was told.
    bool Unmade() const {
        const std::vector<CSTRING> &names = m_player.m_unmadeProps;
        // The null test must come first: the search compares the name by its text, and a null
        // pointer has none.
        return m_name != nullptr && std::find(names.begin(), names.end(), m_name) != names.end();
    }
    Light *NamedLight() const { return Told(m_player.getLightByname(m_name), m_name); }
    //! The character or prop a camera frames, found by the text of `key`; false, told in the
    //! log, when the text names neither.
    bool Target(const CHAR8 *key, FramingTarget *&target, std::int32_t &kind) const {
        // The lookup that matters runs first; OtherKind serves only to choose the message. A
        // target that is the name of a light is told as a light that cannot be framed, while a
        // name that belongs to nothing is told as missing.
        const CHAR8 *name = Text(key);
        if (m_player.FindCameraTarget(name, target, kind)) {
            return true;
        }
        if (const CHAR8 *other = OtherKind(name)) {
            TellWith(kNotFramed, name, other);
        } else {
            TellMissing(name);
        }
        return false;
    }
    //! The object word of what else `name` names (a camera, a light…); null for nothing.
    const CHAR8 *OtherKind(const CHAR8 *name) const {
        // Characters and props are not tried here, since the caller has already failed to find
        // them. The first kind that matches gives the word, so a name shared by a light and a
        // sound is told as "light".
        if (m_player.getCameraByname(name) != nullptr)
            return "camera";
        if (m_player.getLightByname(name) != nullptr)
            return "light";
        if (m_player.getSetByname(name) != nullptr)
            return "set";
        if (m_player.getDrawingByname(name) != nullptr)
            return "drawing";
        if (m_player.getMovieByname(name) != nullptr)
            return "movie";
        if (m_player.getSoundByname(name) != nullptr)
            return "sound";
        if (m_player.getModelByname(name) != nullptr)
            return "model";
        if (m_player.getMocapByname(name) != nullptr)
            return "motion";
        return nullptr;
    }
    //! The camera the line names, made (and named) when there is none.
    Camera *CameraOrNew() const {
        // The name is handed over at creation, unlike a new prop, which MadeProp names afterwards.
        Camera *camera = m_player.getCameraByname(m_name);
        return camera != nullptr ? camera : m_player.createNewCamera(m_name);
    }
    E_CAMERA_TYPE CameraType() const { return Word("type", kCameraTypes, E_CAMERA_TYPE(0)); }
    E_CAMERA_TRANSITION Transition() const {
        return Word("transition", kCameraTransitions, E_CAMERA_TRANSITION(1));
    }
    //! The light the line names, made (and named) when there is none.
    Light *LightOrAdded() const {
        return FoundOrAdded(m_player.getLightByname(m_name), m_name,
                            [this] { return m_player.addLight(); });
    }
    //! A movie or drawing plate showing `source`: the prop the line names opens it, or a new
    //! one is made.
    template <class Open, class Add> void OpenPlate(const CHAR8 *source, Open open, Add add) {
        // `open` is a member function of Prop and `add` one of the player; both must accept the
        // source and the two sizes in this order. An existing prop is reopened in place and keeps
        // its name, so only the creating branch goes through MadeProp.
        if (Prop *prop = m_player.getPropByname(m_name)) {
            (prop->*open)(source, Number("hsize"), Number("vsize"));
        } else {
            MadeProp((m_player.*add)(source, Number("hsize"), Number("vsize")));
        }
    }
    //! A prop just made, named as the line says; null stays null.
    Prop *MadeProp(Prop *made) const {
        // Every creation of a prop in this class passes through here, which keeps the list of
        // failed names in step: success takes the name off, failure puts it on. NamedProp relies
        // on that list to stay quiet. The method can be const and still change the list because
        // the player is held by reference.
        std::vector<CSTRING> &unmade = m_player.m_unmadeProps;
        if (made != nullptr) {
            made->SetName(m_name);
            // A string cannot be built from a null pointer, so a line without a name is compared
            // as empty text.
            unmade.erase(std::remove(unmade.begin(), unmade.end(), CSTRING(m_name ? m_name : "")),
                         unmade.end());
        } else if (m_name != nullptr && !Unmade()) {
            // The Unmade test above keeps a name in the list once: two failed tries for "desk"
            // leave one entry, and a later success removes it.
            unmade.push_back(m_name);
        }
        return made;
    }

    QorvPlayer &m_player;
    // Read once in the constructor and null when the line gives no name. It is a borrowed pointer,
    // not a copy, so the text must outlive this object.
    const CHAR8 *m_name;
};

void SceneCommands::CameraSwitch() {
    // Switching needs a camera that already exists. Position, move, closeup, catch and twoshot
    // make a missing one instead.
    if (Camera *camera = NamedCamera()) {
        m_player.switchCamera(camera);
    }
}

void SceneCommands::CameraPosition() {
    CameraOrNew()->Position(Number("x"), Number("y"), Number("z"), Number("rx"), Number("ry"),
                            Number("rz"), Number("vangle"));
}

void SceneCommands::CameraMove() {
    const E_CAMERA_STYLE style = Word("style", kCameraStyles, E_CAMERA_STYLE(0));
    Camera *camera = CameraOrNew();
    FLOAT32 ry = Number("ry");
    // A revolve with no `ry` written would otherwise take the template's default angle. The test
    // looks at the state and not at the number, so a written value is kept: `ry` of 90 turns 90,
    // and only a defaulted one becomes 360.
    if (style == E_CAMERA_STYLE_REVOLVE && Slot("ry").state == E_PARAMETER_STATE_DEFAULT) {
        ry = 360.0f; // a full orbit
    }
    // The camera moves by a number or by seconds; "*" starts no move. A word is a mistake
    // that the default speed stands for, another unit one that is told and counts as its
    // number.
    if (Slot("speed").type != E_LETTER_TYPE_AUTO) {
        camera->Move(Number("x"), Number("y"), Number("z"), Number("rx"), ry, Number("rz"),
                     Number("vangle"), Speed("speed"), CameraType(), style, Transition(),
                     m_player.m_skipNow);
    }
    // This stands outside the speed test, so a line with speed "*" still stores its wait although
    // it started no move itself.
    camera->setMoveAsync(Wait());
}

void SceneCommands::CameraCloseup() {
    // The camera is found or made before the target is looked up. A line whose target is not found
    // therefore frames nothing and stores no wait, yet the camera it names exists afterwards.
    Camera *camera = CameraOrNew();
    FramingTarget *target = nullptr;
    std::int32_t kind = 0;
    if (!Target("target", target, kind)) {
        return;
    }
    // `kind` must be the one Target returned with this pointer, as the pointer's type,
    // FramingTarget, does not say whether it is a character or a prop.
    camera->Closeup(target, static_cast<E_CAMERA_TARGET>(kind), Speed("speed"),
                    Switch("dolly", true), Switch("track", true), CameraType(), Transition(),
                    Number("adjx"), Number("adjy"), Number("adjz"), Number("adjrx"),
                    Number("adjry"), Number("adjrz"), Number("adjvangle"), Number("adjpan"),
                    Number("adjtilt"), Number("adjzoom"), m_player.m_skipNow);
    camera->setCloseupAsync(Wait());
}

void SceneCommands::CameraCatch() {
    Camera *camera = CameraOrNew();
    FramingTarget *target = nullptr;
    std::int32_t kind = 0;
    if (!Target("target", target, kind)) {
        return;
    }
    // The argument order differs from Closeup: the dolly switch comes before the speed, and there
    // is no type, transition, pan, tilt or zoom. Check the order against the declaration when
    // changing it, since switches and numbers can convert to each other without an error.
    camera->Catch(target, static_cast<E_CAMERA_TARGET>(kind), Switch("dolly", true), Speed("speed"),
                  Switch("track", true), Number("adjx"), Number("adjy"), Number("adjz"),
                  Number("adjrx"), Number("adjry"), Number("adjrz"), Number("adjvangle"),
                  m_player.m_skipNow);
    camera->setCatchAsync(Wait());
}

void SceneCommands::CameraTwoshot() {
    Camera *camera = CameraOrNew();
    FramingTarget *target1 = nullptr;
    FramingTarget *target2 = nullptr;
    std::int32_t kind1 = 0;
    std::int32_t kind2 = 0;
    // The second target is looked up only once the first is found, so a line with two wrong names
    // reports just the first. Both pointers are set once this test is passed.
    if (!Target("target1", target1, kind1) || !Target("target2", target2, kind2)) {
        return;
    }
    camera->Twoshot(target1, target2, static_cast<E_CAMERA_TARGET>(kind1),
                    static_cast<E_CAMERA_TARGET>(kind2), Speed("speed"), Switch("dolly", true),
                    Switch("track", true), CameraType(), Transition(), Number("adjx"),
                    Number("adjy"), Number("adjz"), Number("adjrx"), Number("adjry"),
                    Number("adjrz"), Number("adjvangle"), Number("adjpan"), Number("adjtilt"),
                    Number("adjzoom"), m_player.m_skipNow);
    camera->setTwoshotAsync(Wait());
}

// One method serves all four wait words. It compares the line's command with kCameraWaits and sets
// the matching handshake to 1, whereas the commands that start an action store the line's own Wait
// value. An unknown camera is told and not made, as there would be nothing to wait for.
void SceneCommands::CameraWait() {
    Camera *camera = NamedCamera();
    if (camera == nullptr) {
        return;
    }
    for (const auto &row : kCameraWaits) {
        if (CommandValues::Equals(Command(), row.word)) {
            (camera->*row.handshake)(1);
        }
    }
}

void SceneCommands::CameraStop() {
    if (Camera *camera = NamedCamera()) {
        camera->Stop();
    }
}

void SceneCommands::CameraAutoswitching() {
    // No camera is looked up: the setting belongs to the player. The type goes on as the script's
    // text, without a word table.
    m_player.CameraAutoswitching(Switch("switch", true), Text("type"));
}

void SceneCommands::PropOpenModel() {
    // An existing prop of this name ends the line before the file is looked for, so a repeated
    // openmodel does not replace the model. The plate commands differ: they reopen the prop they
    // find.
    if (m_player.getPropByname(m_name) != nullptr) {
        return;
    }
    const FoundFile file = Path("filename");
    // Null says that the line gave no file name, while OrEmpty covers a name that was given, even
    // one with no file found. Keep the two apart so that addProp can tell them from each other.
    MadeProp(m_player.addProp(Text("filename") != nullptr ? file.OrEmpty() : nullptr));
}

void SceneCommands::PropOpenImageplate() {
    Prop *prop = m_player.getPropByname(m_name);
    // Kept in a local until the end of the method because `file` may point into it.
    const FoundFile path = Path("filename");
    const CHAR8 *file = Text("filename") != nullptr ? path.OrEmpty() : nullptr;
    const E_PROP_IMAGE_ASPECT aspect = Word("aspect", kAspects, E_PROP_IMAGE_ASPECT(0));
    if (prop == nullptr) {
        MadeProp(m_player.addImageplate(file, Number("hsize"), Number("vsize"), aspect));
    } else {
        prop->openimageplate(file, Number("hsize"), Number("vsize"), aspect);
    }
}

void SceneCommands::PropOpenMovieplate() {
    OpenPlate(Text("moviename"), &Prop::openmovieplate, &QorvPlayer::addMovieplate);
}

void SceneCommands::PropOpenDrawingplate() {
    OpenPlate(Text("drawing"), &Prop::opendrawingplate, &QorvPlayer::addDrawingplate);
}

void SceneCommands::PropVisible() {
    const std::int32_t on = OnOff("switch");
    Prop *prop = NamedProp();
    // A negative value from OnOff means there is no usable switch, and the prop keeps its
    // visibility. The value is read before the prop is looked up, so both keys are examined on
    // every line.
    if (prop != nullptr && on >= 0) {
        prop->Visible(on);
    }
}

void SceneCommands::PropPosition() {
    if (Prop *prop = NamedProp()) {
        prop->Position(Number("x"), Number("y"), Number("z"), Number("rx"), Number("ry"),
                       Number("rz"), Number("scale"));
    }
}

void SceneCommands::PropMove() {
    Prop *prop = NamedProp();
    if (prop == nullptr) {
        return;
    }
    const bool skip = m_player.m_skipNow;
    // Position, rotation and scale are three separate moves, each with its own speed key and
    // handshake, and each starts only if one of its keys was written. A line with just `y` and
    // `scale` starts Movepos and Movescale and leaves a rotation and its handshake alone. The
    // states go along with the numbers because one written axis brings all three axes into the
    // call.
    if (Written("x") || Written("y") || Written("z")) {
        prop->Movepos(Number("x"), Number("y"), Number("z"), State("x"), State("y"), State("z"),
                      Speed("tspeed"), skip);
        prop->setMoveposAsync(Wait());
    }
    if (Written("rx") || Written("ry") || Written("rz")) {
        prop->Moverot(Number("rx"), Number("ry"), Number("rz"), State("rx"), State("ry"),
                      State("rz"), Speed("rspeed"), skip);
        prop->setMoverotAsync(Wait());
    }
    if (Written("scale")) {
        prop->Movescale(Number("scale"), State("scale"), Speed("sspeed"), skip);
        prop->setMovescaleAsync(Wait());
    }
}

void SceneCommands::PropWaitMove() {
    if (Prop *prop = NamedProp()) {
        // The line does not say which parts are moving, so all three handshakes are set.
        prop->setMoveposAsync(1);
        prop->setMoverotAsync(1);
        prop->setMovescaleAsync(1);
    }
}

void SceneCommands::PropThrow() {
    if (Prop *prop = NamedProp()) {
        const FLOAT32 vx = Number("vx"), vy = Number("vy"), vz = Number("vz"), v0 = Number("v0");
        const FLOAT32 ylevel = Number("ylevel"), bounce = Number("bounce");
        const FLOAT32 gravity = Number("gravity");
        FLOAT32 x = 0.0f, y = 0.0f, z = 0.0f;
        // The position must be read before Throw is called, as it is the starting point. Only the
        // height is used: from `y` 1.5 with a `ylevel` of 0.5, the length is worked out for a drop
        // of 1.0.
        prop->getPosition(x, y, z);
        const double seconds = Move::ThrowSeconds(y - ylevel, vx, vy, vz, v0, bounce, gravity);
        // The key blamed for too long a throw depends on the gravity: 0.5 is below 1 and names
        // "gravity", while 9.8 names "v0".
        Bounded(seconds, gravity < 1.0f ? "gravity" : "v0");
        // What a later prop:wait_throw finds it lasts.
        m_player.m_heldLengths->Started(prop, E_HELD_ACTION_THROW, seconds,
                                        QorvTimer::GetTickMilliSecond() / 1000.0);
        prop->Throw(vx, vy, vz, v0, ylevel, bounce, gravity);
        prop->setThrowAsync(Wait());
    }
}

void SceneCommands::PropWaitThrow() {
    if (Prop *prop = NamedProp()) {
        prop->setThrowAsync(1);
    }
}

void SceneCommands::PropAttach() {
    if (Prop *prop = NamedProp()) {
        // False comes back only for a character's joint that was left out. An unknown target or
        // joint has been told by then, but Attach is still called with it.
        if (!TellAttachTarget(Text("target"), Text("joint"))) {
            return;
        }
        // A switch word other than "on" and "off" attaches, as the template's "on" does.
        prop->Attach(Text("target"), Text("joint"), Switch("switch", true), Number("x"),
                     Number("y"), Number("z"), Number("rx"), Number("ry"), Number("rz"),
                     Number("scale"));
    }
}

bool SceneCommands::TellAttachTarget(const CHAR8 *target, const CHAR8 *joint) const {
    // Both pointers are known to be set below this test, which the lookups and messages there
    // count on.
    if (target == nullptr || joint == nullptr)
        return true; // the prop tells a missing value itself
    // A character is tried first, so a name shared with a prop is held to the rule that a joint is
    // required. For a prop as target the joint is not checked at all.
    if (Character *character = m_player.getCharacterByname(target)) {
        // A prop hangs from a character's joint, from a prop as a whole.
        if (TellRequiredLeftOut("joint"))
            return false;
        if (character->GetAttachNode(joint) == nullptr)
            TellNoJoint(target, joint);
    } else if (m_player.getPropByname(target) == nullptr) {
        TellMissing(target);
    }
    return true;
}

void SceneCommands::SetOpenModel() {
    const FoundFile file = Path("filename");
    // There is no lookup by name first, so each line asks the player for a new set. The name is
    // given only when one was made.
    if (Set *set = m_player.addSet(file.OrNull())) {
        set->SetName(m_name);
    }
}

void SceneCommands::SetChange() {
    // The word is tested before the lookup, so it selects the player's text form of Setchange even
    // if a set has that name. Any other name must belong to an existing set, or the current one
    // stays.
    if (CommandValues::Equals(m_name, "NULL")) {
        m_player.Setchange("NULL");
    } else if (Set *set = Told(m_player.getSetByname(m_name), m_name)) {
        m_player.Setchange(set);
    }
}

void SceneCommands::LightFlat() {
    // Flat, point and spot share LightOrAdded, so a name first used for one kind can be used for
    // another: the same light object receives the new call.
    LightOrAdded()->Flat(Number("r"), Number("g"), Number("b"), Number("vx"), Number("vy"),
                         Number("vz"));
}

void SceneCommands::LightPoint() {
    LightOrAdded()->Point(Number("r"), Number("g"), Number("b"), Number("x"), Number("y"),
                          Number("z"), Number("constant"), Number("linear"), Number("quadratic"));
}

void SceneCommands::LightSpot() {
    // Position comes before direction here, while Flat takes a direction only. All the arguments
    // are plain numbers, so a swapped pair would still compile.
    LightOrAdded()->Spot(Number("r"), Number("g"), Number("b"), Number("x"), Number("y"),
                         Number("z"), Number("vx"), Number("vy"), Number("vz"), Number("cutoff"),
                         Number("constant"), Number("linear"), Number("quadratic"));
}

// Ambient and switch never make a light.
void SceneCommands::LightAmbient() {
    if (Light *light = NamedLight()) {
        light->Ambient(Number("r"), Number("g"), Number("b"));
    }
}

void SceneCommands::LightSwitch() {
    const std::int32_t on = OnOff("switch");
    Light *light = NamedLight();
    // As with a prop's visibility, a negative value changes nothing. Of the rest, 1 turns the
    // light on and any other value turns it off.
    if (light != nullptr && on >= 0) {
        light->Switch(on == 1 ? E_LIGHT_SWITCH_ON : E_LIGHT_SWITCH_OFF);
    }
}

namespace {

// Table order is comparison order.
const CommandHandler<SceneCommands> kCameraCommands[] = {
    {"switch", &SceneCommands::CameraSwitch},
    {"position", &SceneCommands::CameraPosition},
    {"move", &SceneCommands::CameraMove},
    {"closeup", &SceneCommands::CameraCloseup},
    {"catch", &SceneCommands::CameraCatch},
    {"twoshot", &SceneCommands::CameraTwoshot},
    {"wait_move", &SceneCommands::CameraWait},
    {"wait_closeup", &SceneCommands::CameraWait},
    {"wait_twoshot", &SceneCommands::CameraWait},
    {"wait_catch", &SceneCommands::CameraWait},
    {"stop", &SceneCommands::CameraStop},
    {"autoswitching", &SceneCommands::CameraAutoswitching},
};

// A method can be reached from a script line only through a row here. A command that starts
// something to wait for needs its wait word as well, as "throw" has "wait_throw".
const CommandHandler<SceneCommands> kPropCommands[] = {
    {"openmodel", &SceneCommands::PropOpenModel},
    {"openimageplate", &SceneCommands::PropOpenImageplate},
    {"openmovieplate", &SceneCommands::PropOpenMovieplate},
    {"opendrawingplate", &SceneCommands::PropOpenDrawingplate},
    {"visible", &SceneCommands::PropVisible},
    {"position", &SceneCommands::PropPosition},
    {"move", &SceneCommands::PropMove},
    {"wait_move", &SceneCommands::PropWaitMove},
    {"throw", &SceneCommands::PropThrow},
    {"wait_throw", &SceneCommands::PropWaitThrow},
    {"attach", &SceneCommands::PropAttach},
};

const CommandHandler<SceneCommands> kSetCommands[] = {
    {"openmodel", &SceneCommands::SetOpenModel},
    {"change", &SceneCommands::SetChange},
};

// Sets and lights have no wait words because none of their handlers stores a handshake.
const CommandHandler<SceneCommands> kLightCommands[] = {
    {"flat", &SceneCommands::LightFlat},     {"point", &SceneCommands::LightPoint},
    {"spot", &SceneCommands::LightSpot},     {"ambient", &SceneCommands::LightAmbient},
    {"switch", &SceneCommands::LightSwitch},
};

} // namespace

// The table is the only argument that names SceneCommands, so its element type tells RunCommand
// which command class the line is for. A table of another class would send the line there.
void QorvPlayer::TriggerCamera(Doit *line) {
    RunCommand(*this, line, kCameraCommands);
}

void QorvPlayer::TriggerProp(Doit *line) {
    RunCommand(*this, line, kPropCommands);
}

void QorvPlayer::TriggerSet(Doit *line) {
    RunCommand(*this, line, kSetCommands);
}

void QorvPlayer::TriggerLight(Doit *line) {
    RunCommand(*this, line, kLightCommands);
}

} // namespace qorv
