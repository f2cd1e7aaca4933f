// The dispatcher's character commands: keys read, conversions, the character looked up (cast,
// or in any state for speech), the operation called and the wait handshake stored.
#include <cstring>

#include "QorvPlayer.h"
#include "character/Character.h"
#include "character/Model.h"
#include "character/MotionCapture.h"
#include "character/Parts.h"
#include "foundation/FileSearch.h"
#include "player/CommandValues.h"
#include "scene/Camera.h"
#include "scene/Prop.h"
#include "script/Doit.h"

namespace qorv {

namespace {

bool Equals(const CHAR8 *text, const CHAR8 *word) {
    return text != nullptr && std::strcmp(text, word) == 0;
}

// Word lists. Where a list has no word for a value, the fallback the callers give is the
// template's default.
const CommandWord kOnOff[] = {{"on", 1}, {"off", 0}};
const CommandWord kPostures[] = {{"standing", E_CHARACTER_LOCATE_POSTURE_STANDING},
                                 {"sitting", E_CHARACTER_LOCATE_POSTURE_SITTING}};
const CommandWord kStepTypes[] = {{"normal", E_CHARACTER_STEP_TYPE_NORMAL},
                                  {"cross", E_CHARACTER_STEP_TYPE_CROSS}};
const CommandWord kModes[] = {{"absolute", 0}, {"relative", 1}};
const CommandWord kLookTypes[] = {{"normal", E_CHARACTER_LOOK_TYPE_NORMAL},
                                  {"faceonly", E_CHARACTER_LOOK_TYPE_FACEONLY},
                                  {"eyeonly", E_CHARACTER_LOOK_TYPE_EYEONLY},
                                  {"witheye", E_CHARACTER_LOOK_TYPE_WITHEYE}};
const CommandWord kTurnTypes[] = {{"spin", E_CHARACTER_TURN_TYPE_SPIN},
                                  {"stump", E_CHARACTER_TURN_TYPE_STUMP},
                                  {"walk", E_CHARACTER_TURN_TYPE_WALK}};
const CommandWord kBowTypes[] = {{"normal", E_CHARACTER_BOW_TYPE_NORMAL},
                                 {"casual", E_CHARACTER_BOW_TYPE_CASUAL}};
const CommandWord kHands[] = {{"right", E_CHARACTER_BYEBYE_HAND_RIGHT},
                              {"left", E_CHARACTER_BYEBYE_HAND_LEFT},
                              {"both", E_CHARACTER_BYEBYE_HAND_BOTH}};
const CommandWord kPoseTypes[] = {{"servo", E_CHARACTER_POSE_TYPE_SERVO},
                                  {"uniform", E_CHARACTER_POSE_TYPE_UNIFORM},
                                  {"gravity", E_CHARACTER_POSE_TYPE_GRAVITY}};
const CommandWord kStopModes[] = {{"reset", E_CHARACTER_MOCAP_STOPMODE_RESET},
                                  {"remain", E_CHARACTER_MOCAP_STOPMODE_REMAIN}};
const CommandWord kExpressions[] = {
    {"neutral", E_CHARACTER_EXPRESSION_TYPE_NEUTRAL},
    {"happy", E_CHARACTER_EXPRESSION_TYPE_HAPPY},
    {"fear", E_CHARACTER_EXPRESSION_TYPE_FEAR},
    {"angry", E_CHARACTER_EXPRESSION_TYPE_ANGRY},
    {"sad", E_CHARACTER_EXPRESSION_TYPE_SAD},
    {"surprise", E_CHARACTER_EXPRESSION_TYPE_SURPRISE},
    {"disgust", E_CHARACTER_EXPRESSION_TYPE_DISGUST},
    {"hatena", E_CHARACTER_EXPRESSION_TYPE_HATENA},
    {"komatta", E_CHARACTER_EXPRESSION_TYPE_KOMATTA},
    {"maitta", E_CHARACTER_EXPRESSION_TYPE_MAITTA},
    {"laugh", E_CHARACTER_EXPRESSION_TYPE_LAUGH},
    {"cool", E_CHARACTER_EXPRESSION_TYPE_COOL},
    {"kiai", E_CHARACTER_EXPRESSION_TYPE_KIAI},
};
const CommandWord kSwingTypes[] = {{"normal", E_CHARACTER_SWING_TYPE_NORMAL},
                                   {"dance", E_CHARACTER_SWING_TYPE_DANCE}};
const CommandWord kMoveTypes[] = {{"servo", E_CHARACTER_MOVE_TYPE_SERVO},
                                  {"uniform", E_CHARACTER_MOVE_TYPE_UNIFORM},
                                  {"gravity", E_CHARACTER_MOVE_TYPE_GRAVITY},
                                  {"throw", E_CHARACTER_MOVE_TYPE_THROW}};

template <class E, std::size_t N>
E WordOf(const SParameter &slot, const CommandWord (&words)[N], E fallback) {
    return static_cast<E>(CommandValues::Word(slot, words, static_cast<int>(N), fallback));
}

//! "on" true, "off" false; any other word takes `fallback`.
bool Switch(const SParameter &slot, bool fallback) {
    return CommandValues::Word(slot, kOnOff, 2, fallback ? 1 : 0) != 0;
}

//! The slot's state as the character's commands take it.
std::int32_t State(const SParameter &slot) {
    return static_cast<std::int32_t>(slot.state);
}

// The wait commands: the handshake each sets to 1, and whether a character that is not cast
// counts (the speech ones).
const struct {
    const CHAR8 *word;
    void (Character::*handshake)(std::int32_t);
    bool anyCharacter;
} kWaitCommands[] = {
    {"wait_talk", &Character::setTalkAsync, true},
    {"wait_talkfile", &Character::setTalkfileAsync, true},
    {"wait_walk", &Character::setWalkAsync, false},
    {"wait_step", &Character::setStepAsync, false},
    {"wait_stop", &Character::setStopAsync, false},
    {"wait_sit", &Character::setSitAsync, false},
    {"wait_stand", &Character::setStandAsync, false},
    {"wait_jump", &Character::setJumpAsync, false},
    {"wait_look", &Character::setLookAsync, false},
    {"wait_gaze", &Character::setGazeAsync, false},
    {"wait_turn", &Character::setTurnAsync, false},
    {"wait_bow", &Character::setBowAsync, false},
    {"wait_tumble", &Character::setTumbleAsync, false},
    {"wait_byebye", &Character::setByebyeAsync, false},
    {"wait_pose", &Character::setPoseAsync, false},
    {"wait_sequencepose", &Character::setSequenceposeAsync, false},
    {"wait_action", &Character::setActionAsync, false},
    {"wait_mocap", &Character::setMocapAsync, false},
    {"wait_openmouth", &Character::setOpenmouthAsync, false},
    {"wait_expression", &Character::setExpressionAsync, false},
    {"wait_move", &Character::setMoveAsync, false},
};

} // namespace

bool QorvPlayer::AllocateModelInCharacter(const CHAR8 *modelName, Character *character) {
    if (character == nullptr)
        return false;
    Model *model = getModelByname(modelName);
    if (model == nullptr)
        return false;
    character->casting(model);
    character->initialize();
    return true;
}

void QorvPlayer::TriggerCharacter(Doit *line) {
    const CHAR8 *command = line->commandC;
    auto slot = [line](const CHAR8 *key) -> const SParameter & {
        return CommandValues::At(line, Lookfor(line, key));
    };
    auto number = [&slot](const CHAR8 *key) { return slot(key).number; };
    auto text = [&slot](const CHAR8 *key) { return slot(key).valueC; };
    // The data-file search's path of a file parameter (its own copy: the search reuses its
    // buffer); an empty text for none.
    auto path = [this, &text](const CHAR8 *key) {
        const CHAR8 *value = text(key);
        const CHAR8 *found =
            m_fileSearch != nullptr && value != nullptr ? m_fileSearch->GetDataFilePath(value) : value;
        return found != nullptr ? CSTRING(found) : CSTRING();
    };
    const std::int32_t wait = static_cast<std::int32_t>(line->wait);
    const bool skip = m_skipNow;

    for (const auto &row : kWaitCommands) {
        if (Equals(command, row.word)) {
            const CHAR8 *name = text("name");
            Character *character =
                row.anyCharacter ? getCharacterBynameNarrator(name) : getCharacterByname(name);
            if (character != nullptr)
                (character->*row.handshake)(1);
            return;
        }
    }

    if (Equals(command, "gesture")) {
        const CHAR8 *name = text("name");
        const bool on = Switch(slot("switch"), true);
        const CHAR8 *type = text("type");
        const FLOAT32 degree = number("degree");
        const FLOAT32 speed = number("speed");
        if (Character *character = getCharacterByname(name))
            character->Gesture(on, type, degree, speed);
    } else if (Equals(command, "openmodel")) {
        const CHAR8 *modelName = text("model");
        const CSTRING file = path("filename");
        if (Model *model = addModel(file.c_str()))
            model->SetName(modelName);
    } else if (Equals(command, "casting")) {
        const CHAR8 *name = text("name");
        const CHAR8 *modelName = text("model");
        // A narrator made by setvoice is cast in place.
        Character *character = getCharacterByname(name);
        if (character == nullptr)
            character = getCharacterBynameNarrator(name);
        if (character == nullptr) {
            character = addCharacter();
            if (character != nullptr)
                character->SetName(name);
        }
        AllocateModelInCharacter(modelName, character);
    } else if (Equals(command, "setvoice")) {
        const CHAR8 *name = text("name");
        const SParameter &level = slot("adjlevel");
        const SParameter &lowPass = slot("adjlpf");
        Character *character = getCharacterBynameNarrator(name);
        if (character == nullptr) {
            character = addCharacter();
            if (character != nullptr)
                character->SetName(name);
        }
        if (character != nullptr) {
            character->SetVoice(text("voicetype"), level.number, lowPass.number,
                                CommandValues::Defaulted(level), CommandValues::Defaulted(lowPass));
        }
    } else if (Equals(command, "visible")) {
        const SParameter &onOff = slot("switch");
        Character *character = getCharacterByname(text("name"));
        if (character != nullptr && CommandValues::IsWord(onOff, "on"))
            character->Visible(true);
        else if (character != nullptr && CommandValues::IsWord(onOff, "off"))
            character->Visible(false);
    } else if (Equals(command, "position")) {
        const E_CHARACTER_LOCATE_POSTURE posture =
            WordOf(slot("posture"), kPostures, E_CHARACTER_LOCATE_POSTURE_STANDING);
        if (Character *character = getCharacterByname(text("name"))) {
            character->Position(number("x"), number("y"), number("z"), number("rx"), number("ry"),
                                number("rz"), number("scale"), posture);
        }
    } else if (Equals(command, "sit")) {
        const SParameter &hipLevel = slot("hiplevel");
        const SParameter &hipPosition = slot("hipposition");
        if (Character *character = getCharacterByname(text("name"))) {
            character->Sit(number("speed"), hipLevel.number, hipPosition.number, skip,
                           CommandValues::NotWritten(hipLevel),
                           CommandValues::NotWritten(hipPosition));
            character->setSitAsync(wait);
        }
    } else if (Equals(command, "stand")) {
        if (Character *character = getCharacterByname(text("name"))) {
            character->Stand(number("speed"), skip);
            character->setStandAsync(wait);
        }
    } else if (Equals(command, "jump")) {
        const E_CHARACTER_JUMP_MODE mode =
            WordOf(slot("mode"), kModes, E_CHARACTER_JUMP_MODE_ABSOLUTE);
        if (Character *character = getCharacterByname(text("name"))) {
            character->Jump(number("x"), number("y"), number("z"), number("d"), number("height"),
                            number("speed"), number("spin"), mode, skip);
            character->setJumpAsync(wait);
        }
    } else if (Equals(command, "look")) {
        const CHAR8 *target = text("target");
        const E_CHARACTER_LOOK_TYPE type =
            WordOf(slot("type"), kLookTypes, E_CHARACTER_LOOK_TYPE_NORMAL);
        const FLOAT32 speed = number("speed");
        const bool track = Switch(slot("track"), true);
        Character *character = getCharacterByname(text("name"));
        if (character == nullptr)
            return;
        if (Equals(target, "camera")) {
            character->Look(m_currentCamera, speed, type, track, skip);
        } else if (Equals(target, "lookforward")) {
            character->Look(target, speed, type, track, skip);
        } else if (Character *other = getCharacterByname(target)) {
            character->Look(other, speed, type, track, skip);
        } else if (Prop *prop = getPropByname(target)) {
            character->Look(prop, speed, type, track, skip);
        } else if (Camera *camera = getCameraByname(target)) {
            character->Look(camera, speed, type, track, skip);
        }
        character->setLookAsync(wait);
    } else if (Equals(command, "gaze")) {
        const E_CHARACTER_GAZE_TYPE type =
            WordOf(slot("type"), kLookTypes, E_CHARACTER_GAZE_TYPE_NORMAL);
        if (Character *character = getCharacterByname(text("name"))) {
            character->Gaze(number("rx"), number("ry"), number("rz"), number("speed"), type, skip);
            character->setGazeAsync(wait);
        }
    } else if (Equals(command, "turn")) {
        const E_CHARACTER_TURN_TYPE type =
            WordOf(slot("type"), kTurnTypes, E_CHARACTER_TURN_TYPE_SPIN);
        const E_CHARACTER_TURN_MODE mode =
            WordOf(slot("mode"), kModes, E_CHARACTER_TURN_MODE_ABSOLUTE);
        if (Character *character = getCharacterByname(text("name"))) {
            character->Turn(number("d"), number("speed"), type, mode, skip);
            character->setTurnAsync(wait);
        }
    } else if (Equals(command, "bow")) {
        const E_CHARACTER_BOW_TYPE type = WordOf(slot("type"), kBowTypes, E_CHARACTER_BOW_TYPE_NORMAL);
        if (Character *character = getCharacterByname(text("name"))) {
            character->Bow(number("speed"), number("level"), type, skip);
            character->setBowAsync(wait);
        }
    } else if (Equals(command, "tumble")) {
        if (Character *character = getCharacterByname(text("name"))) {
            character->Tumble(number("rx"), number("ry"), number("rz"), number("speed"), skip);
            character->setTumbleAsync(wait);
        }
    } else if (Equals(command, "byebye")) {
        const E_CHARACTER_BYEBYE_HAND hand =
            WordOf(slot("hand"), kHands, E_CHARACTER_BYEBYE_HAND_RIGHT);
        if (Character *character = getCharacterByname(text("name"))) {
            character->Byebye(hand, number("speed"), number("degree"), skip);
            character->setByebyeAsync(wait);
        }
    } else if (Equals(command, "definepose")) {
        const SParameter &rx = slot("rx");
        const SParameter &ry = slot("ry");
        const SParameter &rz = slot("rz");
        const SParameter &mx = slot("mx");
        const SParameter &my = slot("my");
        const SParameter &mz = slot("mz");
        const bool relative = Switch(slot("relative"), false);
        if (Character *character = getCharacterByname(text("name"))) {
            character->Definepose(text("pose"), text("joint"), rx.number, ry.number, rz.number,
                                  mx.number, my.number, mz.number, State(rx), State(ry),
                                  State(rz), State(mx), State(my), State(mz), relative);
        }
    } else if (Equals(command, "pose")) {
        const E_CHARACTER_POSE_TYPE type =
            WordOf(slot("type"), kPoseTypes, E_CHARACTER_POSE_TYPE_SERVO);
        if (Character *character = getCharacterByname(text("name"))) {
            character->Pose(text("pose"), number("speed"), type, skip);
            character->setPoseAsync(wait);
        }
    } else if (Equals(command, "definesequencepose")) {
        const E_CHARACTER_POSE_TYPE type =
            WordOf(slot("type"), kPoseTypes, E_CHARACTER_POSE_TYPE_SERVO);
        if (Character *character = getCharacterByname(text("name"))) {
            character->Definesequencepose(text("sequencepose"), text("pose"), number("speed"),
                                          type);
        }
    } else if (Equals(command, "sequencepose")) {
        if (Character *character = getCharacterByname(text("name"))) {
            character->Sequencepose(text("sequencepose"), number("speed"), skip);
            character->setSequenceposeAsync(wait);
        }
    } else if (Equals(command, "action")) {
        if (Character *character = getCharacterByname(text("name"))) {
            character->Action(text("action"), number("speed"), number("degree"), skip);
            character->setActionAsync(wait);
        }
    } else if (Equals(command, "openmocap")) {
        const CHAR8 *motionName = text("motion");
        const CSTRING file = path("filename");
        if (MotionCapture *motion = addMocap(file.c_str()))
            motion->SetMotionName(motionName);
    } else if (Equals(command, "mocap")) {
        const E_CHARACTER_MOCAP_STOPMODE stopMode =
            WordOf(slot("stopmode"), kStopModes, E_CHARACTER_MOCAP_STOPMODE_RESET);
        const bool yDiff = Switch(slot("ydiff"), false);
        Character *character = getCharacterByname(text("name"));
        MotionCapture *motion = getMocapByname(text("motion"));
        if (character != nullptr && motion != nullptr) {
            character->Mocap(motion, number("preresettime"), number("resettime"), stopMode,
                             number("yscale"), number("xzscale"), number("speed"),
                             CommandValues::Integer(slot("repeat")),
                             CommandValues::Integer(slot("from")),
                             CommandValues::Integer(slot("to")), yDiff, text("jointignored"), skip);
            character->setMocapAsync(wait);
        }
    } else if (Equals(command, "openmouth")) {
        const bool on = Switch(slot("switch"), true);
        if (Character *character = getCharacterByname(text("name"))) {
            // Always animated, also while skipping.
            character->Openmouth(on, number("degree"), number("speed"), false);
            character->setOpenmouthAsync(wait);
        }
    } else if (Equals(command, "expression")) {
        const E_CHARACTER_EXPRESSION_TYPE type =
            WordOf(slot("type"), kExpressions, E_CHARACTER_EXPRESSION_TYPE_NEUTRAL);
        if (Character *character = getCharacterByname(text("name"))) {
            character->Expression(type, number("degree"), number("speed"), skip);
            character->setExpressionAsync(wait);
        }
    } else if (Equals(command, "blink")) {
        const bool on = Switch(slot("switch"), true);
        if (Character *character = getCharacterByname(text("name")))
            character->Blink(on, number("frequency"));
    } else if (Equals(command, "shake")) {
        const bool on = Switch(slot("switch"), true);
        if (Character *character = getCharacterByname(text("name")))
            character->Shake(on, number("degree"));
    } else if (Equals(command, "swing")) {
        const bool on = Switch(slot("switch"), true);
        const E_CHARACTER_SWING_TYPE type =
            WordOf(slot("type"), kSwingTypes, E_CHARACTER_SWING_TYPE_NORMAL);
        if (Character *character = getCharacterByname(text("name")))
            character->Swing(on, number("speed"), number("degree"), type);
    } else if (Equals(command, "autogesture")) {
        const bool on = Switch(slot("switch"), true);
        if (Character *character = getCharacterByname(text("name")))
            character->Autogesture(on, text("type"));
    } else if (Equals(command, "openparts")) {
        const CHAR8 *partName = text("part");
        if (getPartsByname(partName) != nullptr)
            return;
        const CSTRING file = path("filename");
        if (Parts *part = addParts(file.c_str()))
            part->SetName(partName);
    } else if (Equals(command, "changeparts")) {
        Character *character = getCharacterByname(text("name"));
        Parts *part = getPartsByname(text("part"));
        if (character != nullptr && part != nullptr)
            character->Changeparts(text("joint"), part);
    } else if (Equals(command, "resetparts")) {
        if (Character *character = getCharacterByname(text("name")))
            character->Resetparts(text("joint"));
    } else if (Equals(command, "move")) {
        const E_CHARACTER_MOVE_TYPE type =
            WordOf(slot("type"), kMoveTypes, E_CHARACTER_MOVE_TYPE_UNIFORM);
        const SParameter *axes[6] = {&slot("x"),  &slot("y"),  &slot("z"),
                                     &slot("rx"), &slot("ry"), &slot("rz")};
        Character *character = getCharacterByname(text("name"));
        if (character == nullptr)
            return;
        if (type == E_CHARACTER_MOVE_TYPE_THROW) {
            character->MoveThrow(number("vx"), number("vy"), number("vz"), number("v0"),
                                 number("ylevel"), number("bounce"), number("gravity"));
        } else {
            bool written = false;
            for (const SParameter *axis : axes)
                written = written || axis->state == E_PARAMETER_STATE_GIVEN;
            if (written) {
                character->Move(axes[0]->number, axes[1]->number, axes[2]->number,
                                axes[3]->number, axes[4]->number, axes[5]->number,
                                number("speed"), type, State(*axes[0]), State(*axes[1]),
                                State(*axes[2]), State(*axes[3]), State(*axes[4]),
                                State(*axes[5]), skip);
            }
        }
        character->setMoveAsync(wait);
    } else if (Equals(command, "grab")) {
        Character *character = getCharacterByname(text("name"));
        Prop *prop = getPropByname(text("target"));
        if (character != nullptr && prop != nullptr)
            character->Grab(prop, skip);
    }
}

} // namespace qorv
