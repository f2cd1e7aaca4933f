// The dispatcher's character commands: keys read, conversions, the character looked up (cast,
// or in any state for speech), the operation called and the wait handshake stored.
#include <cmath>
#include <optional>
#include <string>

#include "QorvPlayer.h"
#include "character/Character.h"
#include "character/Model.h"
#include "character/MotionCapture.h"
#include "character/Parts.h"
#include "character/PoseC.h"
#include "foundation/FileHelpers.h"
#include "foundation/FileSearch.h"
#include "foundation/QorvTimer.h"
#include "player/CommandRanges.h"
#include "player/CommandReader.h"
#include "player/HeldLengths.h"
#include "scene/Move.h"
#include "scene/Camera.h"
#include "scene/Prop.h"
#include "script/Doit.h"

namespace qorv {

namespace {

// Word lists. Where a list has no word for a value, the fallback the callers give is the
// template's default.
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

//! The word of `value` in a list; "" when the list has none.
template <std::size_t N>
const CHAR8 *WordOfValue(const CommandWord (&words)[N], std::int32_t value) {
    for (const CommandWord &word : words) {
        if (word.value == value)
            return word.word;
    }
    return "";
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

// A motion's frames that a line's range misses.
const unsigned int kMocapFromPastEnd = 75;
const unsigned int kMocapToBeforeFrom = 76;
// A pose's joint that no character has (joint words are written as the table gives them).
const unsigned int kNoPoseJoint = 66;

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

//! The character commands of one line. A friend of the player: it finds and makes its objects.
class CharacterCommands : public CommandReader {
public:
    CharacterCommands(QorvPlayer &player, const Doit *line)
        : CommandReader(line, player.m_fileSearch), m_player(player), m_skip(player.m_skipNow) {}

    //! Sets the handshake of a wait command; false for any other word.
    bool RunWait();

    void Talk();
    void Talkfile();
    //! The voice speaks one speech at a time: a talk or talk file of a character that still
    //! speaks ends that speech (and a wait for it) before its own starts, told at the line.
    void CutSpeech(Character &character) const;
    void Gesture();
    void OpenModel();
    void Casting();
    void SetVoice();
    void Visible();
    void Position();
    void Walk();
    //! The value a walk that lasts beyond the longest line is told by.
    const CHAR8 *WalkKey(const Character &character, WalkRequest request) const;
    void Step();
    void Stop();
    void Sit();
    void Stand();
    void Jump();
    void Look();
    void Gaze();
    void Turn();
    void Bow();
    void Tumble();
    void Byebye();
    void DefinePose();
    void Pose();
    void DefineSequencePose();
    void SequencePose();
    void Action();
    void OpenMocap();
    void Mocap();
    //! A motion played from a frame past its last, or to a frame before its start: one frame
    //! of it is shown, told once.
    void TellMocapRange(const MotionCapture &motion, std::int32_t from, std::int32_t to) const;
    void OpenMouth();
    void Expression();
    void Blink();
    void Shake();
    void Swing();
    void Autogesture();
    void OpenParts();
    void ChangeParts();
    void ResetParts();
    void Move();
    void Grab();

private:
    //! The cast character the line names; null, told in the log, when there is none.
    Character *Cast() const {
        return Told(m_player.getCharacterByname(Text("name")), Text("name"));
    }
    //! The character the line names in any state (speech also reaches narrators); null, told
    //! in the log, when there is none.
    Character *Anyone() const {
        return Told(m_player.getCharacterBynameNarrator(Text("name")), Text("name"));
    }
    //! The character the line names in any state, made (and named) when there is none.
    Character *AnyoneOrAdded() const {
        return FoundOrAdded(m_player.getCharacterBynameNarrator(Text("name")), Text("name"),
                            [this] { return m_player.addCharacter(); });
    }
    //! What `find` finds by the text of `key`, asked only when `character` is there (the line
    //! tells one missing name); null, told in the log, when there is none.
    template <class T, class Find>
    T *Also(const Character *character, const CHAR8 *key, Find find) const {
        return character != nullptr ? Told<T>((m_player.*find)(Text(key)), Text(key)) : nullptr;
    }
    //! The number of a key written in the line with a value; none otherwise.
    std::optional<FLOAT32> WrittenNumber(const CHAR8 *key) const {
        return Written(key) ? std::optional<FLOAT32>(Number(key)) : std::nullopt;
    }
    //! What a later wait_... line for `object`'s action `kind`, started now, finds it lasts.
    void Lasts(const void *object, E_HELD_ACTION kind, double seconds) const {
        m_player.m_heldLengths->Started(object, kind, seconds,
                                        QorvTimer::GetTickMilliSecond() / 1000.0);
    }
    //! The gait values a walk or a step line writes.
    GaitValues Gait() const {
        GaitValues gait;
        gait.raise = WrittenNumber("raise");
        gait.updown = WrittenNumber("updown");
        gait.chestSwing = WrittenNumber("bodyswing");
        gait.armSwing = WrittenNumber("armswing");
        gait.hipSwing = WrittenNumber("hipswing");
        gait.headSwing = WrittenNumber("headswing");
        gait.waistLevel = WrittenNumber("waistlevel");
        return gait;
    }

    QorvPlayer &m_player;
    const bool m_skip;
};

bool CharacterCommands::RunWait() {
    for (const auto &row : kWaitCommands) {
        if (CommandValues::Equals(Command(), row.word)) {
            Character *character = row.anyCharacter ? Anyone() : Cast();
            if (character != nullptr)
                (character->*row.handshake)(1);
            return true;
        }
    }
    return false;
}

void CharacterCommands::Talk() {
    if (Character *character = Anyone()) {
        // The caption shows only while the text is spoken.
        const CHAR8 *text = Text("text");
        const CHAR8 *caption = Text("caption");
        if ((text == nullptr || *text == '\0') && caption != nullptr && *caption != '\0')
            TellCaptionWithoutText();
        if (text != nullptr && *text != '\0')
            CutSpeech(*character);
        character->Talk(Text("text"), Number("lipsync"), Text("caption"), Speed("speed"),
                        Number("pitch"), Number("intonation"), Number("volume"), m_skip);
        character->setTalkAsync(Wait());
    }
}

void CharacterCommands::CutSpeech(Character &character) const {
    // A skipped line speaks nothing, and so cuts nothing.
    if (m_skip || (character.GetStatusTalk() == 0 && character.GetStatusTalkfile() == 0))
        return;
    const unsigned int kSpeechCut = 57;
    TellWith(kSpeechCut, Text("name"));
    character.Stop();
}

void CharacterCommands::Talkfile() {
    const FoundFile file = Path("filename");
    if (Character *character = Anyone()) {
        // Every value is read, and a wrong one told, whether the file is there or not.
        const auto lipsync = Number("lipsync");
        const CHAR8 *caption = Text("caption");
        if (file.found && PathExistsA(file.path.c_str())) {
            CutSpeech(*character);
            character->Talkfile(file.OrEmpty(), lipsync, caption, m_skip);
            // The file's length is known once it plays. A skipped talk plays nothing, and is
            // told all the same as every line of a region: its file is read for its length
            // (only when the line would wait, the one case that is told).
            const double seconds = !m_skip   ? character->TalkfileSecondsLeft()
                                   : Waits() ? character->TalkfileSeconds(file.path.c_str())
                                             : 0.0;
            Bounded(seconds, "filename");
        } else if (!TellRequiredWrittenEmpty("filename")) {
            // Told here, at its line: no voice and no caption follow it.
            TellNoFile("filename", file);
        }
        character->setTalkfileAsync(Wait());
    }
}

void CharacterCommands::Gesture() {
    if (Character *character = Cast())
        character->Gesture(Switch("switch", true), Text("type"), Number("degree"), Speed("speed"));
}

void CharacterCommands::OpenModel() {
    const FoundFile file = Path("filename");
    if (Model *model = m_player.addModel(file.OrEmpty()))
        model->SetName(Text("model"));
}

void CharacterCommands::Casting() {
    // A narrator made by setvoice is cast in place.
    Character *character = m_player.getCharacterByname(Text("name"));
    if (character == nullptr)
        character = AnyoneOrAdded();
    if (character != nullptr)
        Told(m_player.getModelByname(Text("model")), Text("model"));
    m_player.AllocateModelInCharacter(Text("model"), character);
}

void CharacterCommands::SetVoice() {
    if (Character *character = AnyoneOrAdded()) {
        VoiceRequest request;
        request.voiceType = Text("voicetype");
        request.adjustLevel = NamedNumber("adjlevel");
        request.adjustLowPass = NamedNumber("adjlpf");
        character->SetVoice(request);
    }
}

void CharacterCommands::Visible() {
    const std::int32_t on = OnOff("switch");
    Character *character = Cast();
    if (character != nullptr && on >= 0)
        character->Visible(on == 1);
}

void CharacterCommands::Position() {
    const E_CHARACTER_LOCATE_POSTURE posture =
        Word("posture", kPostures, E_CHARACTER_LOCATE_POSTURE_STANDING);
    if (Character *character = Cast()) {
        character->Position(Number("x"), Number("y"), Number("z"), Number("rx"), Number("ry"),
                            Number("rz"), Number("scale"), posture);
    }
}

void CharacterCommands::Walk() {
    Character *character = Cast();
    if (character == nullptr)
        return;
    WalkRequest request;
    // A step count written in the line, also as "*" or empty, walks by steps.
    if (Slot("step").state != E_PARAMETER_STATE_DEFAULT)
        request.steps = Number("step");
    request.x = Number("x");
    request.y = Number("y");
    request.z = Number("z");
    request.speed = Speed("speed");
    request.stride = WrittenNumber("stride");
    request.gait = Gait();
    request.skip = m_skip;
    // Told by its length as shown, also where a skipped region ends it at once.
    WalkRequest shown = request;
    shown.skip = false;
    Bounded(character->WalkSeconds(shown), WalkKey(*character, shown));
    Lasts(character, E_HELD_ACTION_WALK, character->WalkSeconds(request));
    character->Walk(request);
    character->setWalkAsync(Wait());
}

const CHAR8 *CharacterCommands::WalkKey(const Character &character, WalkRequest request) const {
    if (request.steps)
        return "step";
    // The first value whose default would bring the walk within the longest line.
    WalkRequest paced = request;
    paced.speed = 1.0f;
    if (request.speed < 1.0f && character.WalkSeconds(paced) <= kLongestLineSeconds)
        return "speed";
    paced.stride.reset();
    if (request.stride && character.WalkSeconds(paced) <= kLongestLineSeconds)
        return "stride";
    return std::fabs(request.x) > std::fabs(request.z) ? "x" : "z";
}

void CharacterCommands::Step() {
    StepRequest request;
    request.type = Word("type", kStepTypes, E_CHARACTER_STEP_TYPE_NORMAL);
    if (Character *character = Cast()) {
        request.x = Number("x");
        request.y = Number("y");
        request.z = Number("z");
        request.speed = Speed("speed");
        request.gait = Gait();
        request.skip = m_skip;
        character->Step(request);
        character->setStepAsync(Wait());
    }
}

void CharacterCommands::Stop() {
    if (Character *character = Cast()) {
        character->Stop(1.0f, m_skip);
        character->setStopAsync(Wait());
    }
}

void CharacterCommands::Sit() {
    if (Character *character = Cast()) {
        SitRequest request;
        request.speed = Speed("speed");
        request.hipLevel = WrittenNumber("hiplevel");
        request.hipPosition = WrittenNumber("hipposition");
        request.skip = m_skip;
        character->Sit(request);
        character->setSitAsync(Wait());
    }
}

void CharacterCommands::Stand() {
    if (Character *character = Cast()) {
        character->Stand(Speed("speed"), m_skip);
        character->setStandAsync(Wait());
    }
}

void CharacterCommands::Jump() {
    const E_CHARACTER_JUMP_MODE mode = Word("mode", kModes, E_CHARACTER_JUMP_MODE_ABSOLUTE);
    if (Character *character = Cast()) {
        character->Jump(Number("x"), Number("y"), Number("z"), Number("d"), Number("height"),
                        Speed("speed"), Number("spin"), mode, m_skip);
        character->setJumpAsync(Wait());
    }
}

void CharacterCommands::Look() {
    const CHAR8 *target = Text("target");
    const E_CHARACTER_LOOK_TYPE type = Word("type", kLookTypes, E_CHARACTER_LOOK_TYPE_NORMAL);
    const FLOAT32 speed = Speed("speed");
    const bool track = Switch("track", true);
    Character *character = Cast();
    if (character == nullptr)
        return;
    if (CommandValues::Equals(target, "camera")) {
        character->Look(m_player.m_currentCamera, speed, type, track, m_skip);
    } else if (CommandValues::Equals(target, "lookforward")) {
        character->Look(target, speed, type, track, m_skip);
    } else if (Character *other = m_player.getCharacterByname(target)) {
        character->Look(other, speed, type, track, m_skip);
    } else if (Prop *prop = m_player.getPropByname(target)) {
        character->Look(prop, speed, type, track, m_skip);
    } else if (Camera *camera = m_player.getCameraByname(target)) {
        character->Look(camera, speed, type, track, m_skip);
    } else {
        TellMissing(target);
    }
    character->setLookAsync(Wait());
}

void CharacterCommands::Gaze() {
    const E_CHARACTER_GAZE_TYPE type = Word("type", kLookTypes, E_CHARACTER_GAZE_TYPE_NORMAL);
    if (Character *character = Cast()) {
        character->Gaze(Number("rx"), Number("ry"), Number("rz"), Speed("speed"), type, m_skip);
        character->setGazeAsync(Wait());
    }
}

void CharacterCommands::Turn() {
    const E_CHARACTER_TURN_TYPE type = Word("type", kTurnTypes, E_CHARACTER_TURN_TYPE_SPIN);
    const E_CHARACTER_TURN_MODE mode = Word("mode", kModes, E_CHARACTER_TURN_MODE_ABSOLUTE);
    if (Character *character = Cast()) {
        const FLOAT32 d = Number("d");
        const FLOAT32 speed = Speed("speed");
        // Told by its length as shown, also where a skipped region ends it at once.
        const double seconds = character->TurnSeconds(d, speed, mode, false, kLongestLineSeconds);
        // A slow speed is named when the default one would end the turn in time.
        const bool slow = seconds > kLongestLineSeconds && speed < 1.0f &&
                          character->TurnSeconds(d, 1.0f, mode, false, kLongestLineSeconds) <=
                              kLongestLineSeconds;
        Bounded(seconds, slow ? "speed" : "d");
        Lasts(character, E_HELD_ACTION_TURN, m_skip ? 0.0 : seconds);
        character->Turn(d, speed, type, mode, m_skip);
        character->setTurnAsync(Wait());
    }
}

void CharacterCommands::Bow() {
    const E_CHARACTER_BOW_TYPE type = Word("type", kBowTypes, E_CHARACTER_BOW_TYPE_NORMAL);
    if (Character *character = Cast()) {
        character->Bow(Speed("speed"), Number("level"), type, m_skip);
        character->setBowAsync(Wait());
    }
}

void CharacterCommands::Tumble() {
    if (Character *character = Cast()) {
        character->Tumble(Number("rx"), Number("ry"), Number("rz"), Speed("speed"), m_skip);
        character->setTumbleAsync(Wait());
    }
}

void CharacterCommands::Byebye() {
    const E_CHARACTER_BYEBYE_HAND hand = Word("hand", kHands, E_CHARACTER_BYEBYE_HAND_RIGHT);
    if (Character *character = Cast()) {
        character->Byebye(hand, Speed("speed"), Number("degree"), m_skip);
        character->setByebyeAsync(Wait());
    }
}

void CharacterCommands::DefinePose() {
    const bool relative = Switch("relative", false);
    if (TellRequiredLeftOut("joint")) {
        return;
    }
    if (Character *character = Cast()) {
        if (!PoseC::NamesJoint(Text("joint"))) {
            TellWith(kNoPoseJoint, Text("name"), Text("joint"));
            return;
        }
        character->Definepose(Text("pose"), Text("joint"), Number("rx"), Number("ry"), Number("rz"),
                              Number("mx"), Number("my"), Number("mz"), State("rx"), State("ry"),
                              State("rz"), State("mx"), State("my"), State("mz"), relative);
    }
}

void CharacterCommands::Pose() {
    const E_CHARACTER_POSE_TYPE type = Word("type", kPoseTypes, E_CHARACTER_POSE_TYPE_SERVO);
    if (Character *character = Cast()) {
        character->Pose(Text("pose"), Speed("speed"), type, m_skip);
        character->setPoseAsync(Wait());
    }
}

void CharacterCommands::DefineSequencePose() {
    const E_CHARACTER_POSE_TYPE type = Word("type", kPoseTypes, E_CHARACTER_POSE_TYPE_SERVO);
    if (Character *character = Cast()) {
        character->Definesequencepose(Text("sequencepose"), Text("pose"), Speed("speed"), type);
    }
}

void CharacterCommands::SequencePose() {
    if (Character *character = Cast()) {
        character->Sequencepose(Text("sequencepose"), Speed("speed"), m_skip);
        character->setSequenceposeAsync(Wait());
    }
}

void CharacterCommands::Action() {
    if (Character *character = Cast()) {
        const CHAR8 *action = Text("action");
        if (!character->HasAction(action)) // the character stays as it is
            TellNoAction(Text("name"), action);
        character->Action(action, Speed("speed"), Number("degree"), m_skip);
        character->setActionAsync(Wait());
    }
}

void CharacterCommands::OpenMocap() {
    const FoundFile file = Path("filename");
    if (MotionCapture *motion = m_player.addMocap(file.OrEmpty()))
        motion->SetMotionName(Text("motion"));
}

void CharacterCommands::Mocap() {
    const E_CHARACTER_MOCAP_STOPMODE stopMode =
        Word("stopmode", kStopModes, E_CHARACTER_MOCAP_STOPMODE_RESET);
    const bool yDiff = Switch("ydiff", false);
    Character *character = Cast();
    MotionCapture *motion = Also<MotionCapture>(character, "motion", &QorvPlayer::getMocapByname);
    if (character != nullptr && motion != nullptr) {
        // No reset time is no blend; frame -1 is the motion's first or last.
        const std::int32_t from = CommandValues::Integer(Timed("from", kPositionOrAll));
        const std::int32_t to = CommandValues::Integer(Timed("to", kPositionOrAll));
        TellMocapRange(*motion, from, to);
        const std::int32_t repeat = Integer("repeat");
        const FLOAT32 speed = Speed("speed");
        // Repeated for ever (0 or less), or for longer than the longest line at its speed: not
        // waited for, and told so also inside a skipped region.
        const double round = static_cast<double>(motion->getTotaltime(from, to)) / speed;
        const double seconds = repeat <= 0 ? HUGE_VAL : round * repeat;
        const bool slow = speed < 1.0f && round * repeat * speed <= kLongestLineSeconds;
        Bounded(seconds, slow ? "speed" : "repeat");
        Lasts(character, E_HELD_ACTION_MOCAP, m_skip ? 0.0 : seconds);
        character->Mocap(motion, Timed("preresettime", kZeroOrMore).number,
                         Timed("resettime", kZeroOrMore).number, stopMode, Number("yscale"),
                         Number("xzscale"), speed, repeat, from, to, yDiff, Text("jointignored"),
                         m_skip);
        character->setMocapAsync(Wait());
    }
}

void CharacterCommands::TellMocapRange(const MotionCapture &motion, std::int32_t from,
                                       std::int32_t to) const {
    const std::int32_t last = motion.getFramecount() - 1;
    if (last < 0)
        return;
    if (from > last) {
        const CSTRING frame = std::to_string(last);
        TellWith(kMocapFromPastEnd, Text("from"), Text("motion"), frame.c_str());
    } else if (from >= 0 && to >= 0 && to < from) {
        TellWith(kMocapToBeforeFrom, Text("to"), Text("from"), Text("motion"));
    }
}

void CharacterCommands::OpenMouth() {
    const bool on = Switch("switch", true);
    if (Character *character = Cast()) {
        // Always animated, also while skipping.
        character->Openmouth(on, Number("degree"), Speed("speed"), false);
        character->setOpenmouthAsync(Wait());
    }
}

void CharacterCommands::Expression() {
    const E_CHARACTER_EXPRESSION_TYPE type =
        Word("type", kExpressions, E_CHARACTER_EXPRESSION_TYPE_NEUTRAL);
    if (Character *character = Cast()) {
        // An expression the model lacks would show shapes it has no rows for: the face stays.
        if (character->HasExpression(type)) {
            character->Expression(type, Number("degree"), Speed("speed"), m_skip);
        } else {
            TellNoExpression(Text("name"), WordOfValue(kExpressions, type));
        }
        character->setExpressionAsync(Wait());
    }
}

void CharacterCommands::Blink() {
    if (Character *character = Cast())
        character->Blink(Switch("switch", true), Speed("frequency"));
}

void CharacterCommands::Shake() {
    if (Character *character = Cast())
        character->Shake(Switch("switch", true), Number("degree"));
}

void CharacterCommands::Swing() {
    const E_CHARACTER_SWING_TYPE type = Word("type", kSwingTypes, E_CHARACTER_SWING_TYPE_NORMAL);
    if (Character *character = Cast())
        character->Swing(Switch("switch", true), Speed("speed"), Number("degree"), type);
}

void CharacterCommands::Autogesture() {
    if (Character *character = Cast())
        character->Autogesture(Switch("switch", true), Text("type"));
}

void CharacterCommands::OpenParts() {
    const CHAR8 *partName = Text("part");
    if (m_player.getPartsByname(partName) != nullptr)
        return;
    const FoundFile file = Path("filename");
    if (Parts *part = m_player.addParts(file.OrEmpty()))
        part->SetName(partName);
}

void CharacterCommands::ChangeParts() {
    Character *character = Cast();
    Parts *part = Also<Parts>(character, "part", &QorvPlayer::getPartsByname);
    if (character != nullptr && part != nullptr)
        character->Changeparts(Text("joint"), part);
}

void CharacterCommands::ResetParts() {
    if (Character *character = Cast())
        character->Resetparts(Text("joint"));
}

void CharacterCommands::Move() {
    const E_CHARACTER_MOVE_TYPE type = Word("type", kMoveTypes, E_CHARACTER_MOVE_TYPE_UNIFORM);
    Character *character = Cast();
    if (character == nullptr)
        return;
    if (type == E_CHARACTER_MOVE_TYPE_THROW) {
        const FLOAT32 v0 = Number("v0"), bounce = Number("bounce"), gravity = Number("gravity");
        const FLOAT32 vx = Number("vx"), vy = Number("vy"), vz = Number("vz");
        const double seconds = Move::ThrowSeconds(0.0f, vx, vy, vz, v0, bounce, gravity);
        Bounded(seconds, gravity < 1.0f ? "gravity" : "v0");
        Lasts(character, E_HELD_ACTION_MOVE, seconds);
        character->MoveThrow(vx, vy, vz, v0, Number("ylevel"), bounce, gravity);
    } else if (Written("x") || Written("y") || Written("z") || Written("rx") || Written("ry") ||
               Written("rz")) {
        MoveRequest request;
        request.x = NamedNumber("x");
        request.y = NamedNumber("y");
        request.z = NamedNumber("z");
        request.rx = NamedNumber("rx");
        request.ry = NamedNumber("ry");
        request.rz = NamedNumber("rz");
        request.speed = Speed("speed");
        request.type = type;
        request.skip = m_skip;
        // Its speed bounds it; what a throw before it said no longer holds.
        Lasts(character, E_HELD_ACTION_MOVE, 0.0);
        character->Move(request);
    }
    character->setMoveAsync(Wait());
}

void CharacterCommands::Grab() {
    Character *character = Cast();
    Prop *prop = Also<Prop>(character, "target", &QorvPlayer::getPropByname);
    if (character != nullptr && prop != nullptr)
        character->Grab(prop, m_skip);
}

namespace {

// Table order is comparison order.
const CommandHandler<CharacterCommands> kCharacterCommands[] = {
    {"talk", &CharacterCommands::Talk},
    {"talkfile", &CharacterCommands::Talkfile},
    {"gesture", &CharacterCommands::Gesture},
    {"openmodel", &CharacterCommands::OpenModel},
    {"casting", &CharacterCommands::Casting},
    {"setvoice", &CharacterCommands::SetVoice},
    {"visible", &CharacterCommands::Visible},
    {"position", &CharacterCommands::Position},
    {"walk", &CharacterCommands::Walk},
    {"step", &CharacterCommands::Step},
    {"stop", &CharacterCommands::Stop},
    {"sit", &CharacterCommands::Sit},
    {"stand", &CharacterCommands::Stand},
    {"jump", &CharacterCommands::Jump},
    {"look", &CharacterCommands::Look},
    {"gaze", &CharacterCommands::Gaze},
    {"turn", &CharacterCommands::Turn},
    {"bow", &CharacterCommands::Bow},
    {"tumble", &CharacterCommands::Tumble},
    {"byebye", &CharacterCommands::Byebye},
    {"definepose", &CharacterCommands::DefinePose},
    {"pose", &CharacterCommands::Pose},
    {"definesequencepose", &CharacterCommands::DefineSequencePose},
    {"sequencepose", &CharacterCommands::SequencePose},
    {"action", &CharacterCommands::Action},
    {"openmocap", &CharacterCommands::OpenMocap},
    {"mocap", &CharacterCommands::Mocap},
    {"openmouth", &CharacterCommands::OpenMouth},
    {"expression", &CharacterCommands::Expression},
    {"blink", &CharacterCommands::Blink},
    {"shake", &CharacterCommands::Shake},
    {"swing", &CharacterCommands::Swing},
    {"autogesture", &CharacterCommands::Autogesture},
    {"openparts", &CharacterCommands::OpenParts},
    {"changeparts", &CharacterCommands::ChangeParts},
    {"resetparts", &CharacterCommands::ResetParts},
    {"move", &CharacterCommands::Move},
    {"grab", &CharacterCommands::Grab},
};

} // namespace

void QorvPlayer::TriggerCharacter(Doit *line) {
    CharacterCommands commands(*this, line);
    if (!commands.RunWait()) {
        RunCommand(commands, kCharacterCommands);
    }
}

} // namespace qorv
