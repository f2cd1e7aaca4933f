#pragma once
// qorv::Character: a cast person of the scene. It owns a voice, keeps one action record per
// command (written by the commands here, taken up by the frame's computations), the whole-body
// joint state of the frame and the nodes of its body, which casting builds from a model.
#include <cstdint>
#include <map>
#include <optional>

#include "scene/IrrlichtHeaders.h"

#include "character/CharacterActions.h"
#include "character/CharacterRequests.h"
#include "character/CharacterTypes.h"
#include "character/GradientNoise.h"
#include "character/ManData.h"
#include "character/MocapChannel.h"
#include "character/MocapMix.h"
#include "scene/Move.h"
#include "foundation/QorvTimer.h"
#include "scene/QorvObject.h"
#include "scene/SceneTargets.h"

namespace irr {
namespace scene {
class ISceneNode;
}
} // namespace irr

namespace qorv {

class Camera;
class Model;
class MotionCapture;
class Parts;
class PoseC;
class Prop;
class SequencePose;
class Voice;

//! The body measures of a character: model parameters times its scale, set when it is placed.
struct BodyDimensions {
    float sitHipLevel = 0.0f;      //!< "sit_hiplevel"
    float sitHipPosition = 0.0f;   //!< "sit_hipposition"
    float rootLevel = 0.0f;        //!< "root_level"
    float initposeHipLevel = 0.0f; //!< "initpose_hiplevel"
    float lengthFoot = 0.0f;       //!< "length_foot"
    float lengthLegUpper = 0.0f;   //!< "length_legUpper"
    float lengthLegLower = 0.0f;   //!< "length_legLower"
    float walkStride = 0.0f;       //!< "walk_stride"
    float walkRaise = 0.0f;        //!< "walk_raise"
    float walkUpdown = 0.0f;       //!< "walk_updown"
    float walkWaistLevel = 0.0f;   //!< "walk_waistlevel"
};

//! A list of up to 1000 poses or sequences, owned by the character.
template <class T> struct CharacterList {
    static const std::int32_t kCapacity = 1000;
    std::int32_t count = 0;
    T *items[kCapacity] = {};
};

class Character : public QorvObject, public FramingTarget, public AttachTarget {
public:
    //! The 13 expression key words, in the order the head parts make their expression nodes.
    static const CHAR8 *const EXPRESSION_TYPE_KEYS[13];

    //! An uncast character of class 2 with its own voice.
    explicit Character(const QorvObjectArgument &argument);
    //! Deletes the voice, takes the body out of the scene and deletes every pose and sequence.
    ~Character() override;

    //! Gives the character a body from a loaded model (one-skin or separates), marks the model
    //! cast, stands the character, sets the model's default voice and places it at the origin.
    //! A cast character only takes another separates model on a separates body (its place,
    //! voice and gait stay); a null model on a cast character logs and changes nothing.
    void casting(Model *newModel);
    //! Reads the model's gesture, swing and blink switches and its overall speed.
    void initialize();
    //! Polls the voice; then, for a cast character, takes the frame's time base and runs the
    //! frame's computations in order. A joint they take past a float keeps its last values.
    void Animation() override;
    //! Places the character at once, standing or sitting, and derives its body measures from
    //! the model times `scale`. Without a model only the place, heading, scale and tilt are
    //! kept. Returns 0.
    std::int32_t Position(float x, float y, float z, float rx, float ry, float rz, float scale,
                          E_CHARACTER_LOCATE_POSTURE posture);

    //! Whether a model is cast on the character.
    bool IsCasting() const { return model != nullptr; }

    //! The lines that cut off actions under way (CharacterCuts.cpp says what each one ends).
    enum E_CUTTING_LINE : std::int32_t {
        E_CUTTING_LINE_POSITION = 0, //!< the character is placed
        E_CUTTING_LINE_TURN = 1,     //!< the character turns where it stands
        E_CUTTING_LINE_MOCAP = 2,    //!< a motion takes the root and the legs
    };
    //! Ends at once what `line` cuts off: the actions' running flags clear (their waits end)
    //! and their motion stops where it is.
    void CutOff(E_CUTTING_LINE line);
    //! The actions that hold the legs, one at a time.
    enum E_LEGS_ACTION : std::int32_t {
        E_LEGS_WALK = 0,
        E_LEGS_STEP,
        E_LEGS_STOP,
        E_LEGS_SIT,
        E_LEGS_STAND,
        E_LEGS_JUMP,
    };
    //! `taker` takes the legs: every other legs action ends (its request and running flags
    //! fall, so its wait ends) and the gait goes on with the taker's request. Called by the
    //! line, and again when the frame takes the request up.
    void TakeLegs(E_LEGS_ACTION taker);
    //! A tumble line takes the legs: every legs action ends, and the gait asks for nothing.
    void TumbleTakesLegs();

    //! Stops, pauses and resumes the character's speech: the voice's answer, false without a
    //! voice.
    bool Stop();
    bool Pause();
    bool Resume();

    // ---- Commands: each fills its record and returns 0 ----
    //! With `skip` a speed is stored as 1000 (the motion then ends in its first frame).
    std::int32_t Turn(float d, float speed, E_CHARACTER_TURN_TYPE type, E_CHARACTER_TURN_MODE mode,
                      bool skip);
    //! Seconds of show time the turn of those values takes from the character's heading;
    //! infinite when it would not end within `longest` seconds (or never).
    double TurnSeconds(float d, float speed, E_CHARACTER_TURN_MODE mode, bool skip,
                       double longest) const;
    //! Look at a direction word (the record keeps its own copy), a character, a camera or a
    //! prop; the head follows the look.
    std::int32_t Look(const CHAR8 *word, float speed, E_CHARACTER_LOOK_TYPE type, bool track,
                      bool skip);
    std::int32_t Look(Character *target, float speed, E_CHARACTER_LOOK_TYPE type, bool track,
                      bool skip);
    std::int32_t Look(Camera *target, float speed, E_CHARACTER_LOOK_TYPE type, bool track,
                      bool skip);
    std::int32_t Look(Prop *target, float speed, E_CHARACTER_LOOK_TYPE type, bool track, bool skip);
    std::int32_t Gaze(float rx, float ry, float rz, float speed, E_CHARACTER_GAZE_TYPE type,
                      bool skip);
    //! With `skip` nothing changes.
    std::int32_t Bow(float speed, float level, E_CHARACTER_BOW_TYPE type, bool skip);
    //! Relative mode adds the root x, the base height, the root z and the heading.
    std::int32_t Jump(float x, float y, float z, float d, float height, float speed, float spin,
                      E_CHARACTER_JUMP_MODE mode, bool skip);
    std::int32_t Stand(float speed, bool skip);
    //! A hip value not given takes the body measure.
    std::int32_t Sit(const SitRequest &request);
    std::int32_t Tumble(float rx, float ry, float rz, float speed, bool skip);
    //! Off stores the degree 0.
    std::int32_t Openmouth(bool on, float degree, float speed, bool skip);
    std::int32_t Expression(E_CHARACTER_EXPRESSION_TYPE type, float degree, float speed, bool skip);
    //! Whether the cast model's description gives a row for the expression; neutral, the face
    //! as cast, always counts; false without a model.
    bool HasExpression(E_CHARACTER_EXPRESSION_TYPE type) const;
    //! Whether Action knows the word: kuruon, kuruoff or a sequence of the model.
    bool HasAction(const CHAR8 *action) const;
    std::int32_t Swing(bool on, float speed, float degree, E_CHARACTER_SWING_TYPE type);
    //! The degree is stored as given.
    std::int32_t Shake(bool on, float degree);
    //! The frequency is the blink interval in seconds.
    std::int32_t Blink(bool on, float frequency);
    //! The record keeps its own copy of the gesture words.
    std::int32_t Gesture(bool on, const CHAR8 *words, float degree, float speed);
    //! Keeps the switch and its own copy of the type.
    std::int32_t Autogesture(bool on, const CHAR8 *type);
    //! `skip` has no effect.
    std::int32_t Grab(Prop *prop, bool skip);
    //! The speed is stored as given. With `skip` the values given go to the root at once and
    //! nothing runs.
    std::int32_t Move(const MoveRequest &request);
    std::int32_t MoveThrow(float vx, float vy, float vz, float v0, float ylevel, float bounce,
                           float gravity);
    //! The frame range is limited to the motion's frames; the ignore list is searched for the
    //! joint words (case-sensitive substrings; "LowerBody" means root and legs).
    std::int32_t Mocap(MotionCapture *motion, float preResetTime, float resetTime,
                       E_CHARACTER_MOCAP_STOPMODE stopMode, float yScale, float xzScale,
                       float speed, std::int32_t repeat, std::int32_t fromFrame,
                       std::int32_t toFrame, bool yDiff, const CHAR8 *jointIgnored, bool skip);
    //! Saves the look, gaze and expression records and who drives the head and the face.
    void Push();
    //! Restores what Push saved; without a Push, looks ahead with a neutral expression.
    void Pop();
    //! Shows or hides the body (nothing before casting).
    void Visible(bool on);
    //! Hands the voice type and its adjustments to the voice (nothing without a voice); an
    //! adjustment not given takes the type's configured one.
    void SetVoice(const VoiceRequest &request);

    // ---- Poses, pose sequences, actions and waving ----
    //! Defines (or extends) a script pose joint by joint; states are E_PARAMETER_STATE values
    //! of rx, ry, rz, mx, my, mz. A 1001st pose is refused with a warning.
    std::int32_t Definepose(const CHAR8 *pose, const CHAR8 *joint, float rx, float ry, float rz,
                            float mx, float my, float mz, std::int32_t rxState,
                            std::int32_t ryState, std::int32_t rzState, std::int32_t mxState,
                            std::int32_t myState, std::int32_t mzState, bool relative);
    //! The same on the built-in poses, never relative.
    std::int32_t Definepose2(const CHAR8 *pose, const CHAR8 *joint, float rx, float ry, float rz,
                             float mx, float my, float mz, std::int32_t rxState,
                             std::int32_t ryState, std::int32_t rzState, std::int32_t mxState,
                             std::int32_t myState, std::int32_t mzState);
    //! Moves the body to a script pose, or to the default pose for "default"; an unknown name
    //! changes nothing. Stops the head's spin.
    std::int32_t Pose(const CHAR8 *pose, float speed, E_CHARACTER_POSE_TYPE type, bool skip);
    //! Moves the action layer to a built-in pose; `skip` has no effect.
    std::int32_t Pose2(const CHAR8 *pose, float speed, E_CHARACTER_POSE_TYPE type, bool skip);
    std::int32_t Sequencepose(const CHAR8 *sequence, float speed, bool skip);
    //! A built-in sequence, or "kuruon" / "kuruoff" for the head's spin; with `skip`, or for an
    //! unknown name, nothing changes. The degree has no effect.
    std::int32_t Action(const CHAR8 *action, float speed, float degree, bool skip);
    //! Appends a step to a script sequence (made on first use) when its pose exists or is
    //! "default"; the speed is stored as given. A 1001st sequence is refused with a warning.
    std::int32_t Definesequencepose(const CHAR8 *sequence, const CHAR8 *pose, float speed,
                                    E_CHARACTER_POSE_TYPE type);
    //! The same on the built-in sequences and poses.
    std::int32_t Definesequencepose2(const CHAR8 *sequence, const CHAR8 *pose, float speed,
                                     E_CHARACTER_POSE_TYPE type);
    //! Waves a hand (or both); the arm comes back to where it was. The degree has no effect;
    //! with `skip` nothing happens.
    std::int32_t Byebye(E_CHARACTER_BYEBYE_HAND hand, float speed, float degree, bool skip);

    // ---- Status: 1 while the command's motion runs ----
    std::int32_t GetStatusWalk() const { return actions.walk.running; }
    std::int32_t GetStatusStep() const { return actions.step.running; }
    std::int32_t GetStatusStop() const { return actions.stop.running; }
    std::int32_t GetStatusSit() const { return actions.sit.running; }
    std::int32_t GetStatusStand() const { return actions.stand.running; }
    std::int32_t GetStatusJump() const { return actions.jump.running; }
    std::int32_t GetStatusTurn() const { return actions.turn.running; }
    std::int32_t GetStatusBow() const { return actions.bow.running; }
    std::int32_t GetStatusGaze() const { return actions.gaze.running; }
    std::int32_t GetStatusLook() const { return actions.look.running; }
    std::int32_t GetStatusTumble() const { return actions.tumble.running; }
    std::int32_t GetStatusOpenmouth() const { return actions.openmouth.running; }
    std::int32_t GetStatusExpression() const { return actions.expression.running; }
    std::int32_t GetStatusPose() const { return actions.pose.running; }
    std::int32_t GetStatusSequencepose() const { return actions.sequencepose.running; }
    std::int32_t GetStatusAction() const { return actions.action.running; }
    std::int32_t GetStatusByebye() const { return actions.byebye.running; }
    std::int32_t GetStatusMocap() const { return actions.mocap.running; }
    std::int32_t GetStatusMove() const { return actions.move.running; }

    // ---- Wait flags of the commands ----
    void setWalkAsync(std::int32_t wait) { actions.walk.wait = wait; }
    std::int32_t getWalkAsync() const { return actions.walk.wait; }
    void setStepAsync(std::int32_t wait) { actions.step.wait = wait; }
    std::int32_t getStepAsync() const { return actions.step.wait; }
    void setStopAsync(std::int32_t wait) { actions.stop.wait = wait; }
    std::int32_t getStopAsync() const { return actions.stop.wait; }
    void setSitAsync(std::int32_t wait) { actions.sit.wait = wait; }
    std::int32_t getSitAsync() const { return actions.sit.wait; }
    void setStandAsync(std::int32_t wait) { actions.stand.wait = wait; }
    std::int32_t getStandAsync() const { return actions.stand.wait; }
    void setJumpAsync(std::int32_t wait) { actions.jump.wait = wait; }
    std::int32_t getJumpAsync() const { return actions.jump.wait; }
    void setTurnAsync(std::int32_t wait) { actions.turn.wait = wait; }
    std::int32_t getTurnAsync() const { return actions.turn.wait; }
    void setBowAsync(std::int32_t wait) { actions.bow.wait = wait; }
    std::int32_t getBowAsync() const { return actions.bow.wait; }
    void setGazeAsync(std::int32_t wait) { actions.gaze.wait = wait; }
    std::int32_t getGazeAsync() const { return actions.gaze.wait; }
    void setLookAsync(std::int32_t wait) { actions.look.wait = wait; }
    std::int32_t getLookAsync() const { return actions.look.wait; }
    void setTumbleAsync(std::int32_t wait) { actions.tumble.wait = wait; }
    std::int32_t getTumbleAsync() const { return actions.tumble.wait; }
    void setOpenmouthAsync(std::int32_t wait) { actions.openmouth.wait = wait; }
    std::int32_t getOpenmouthAsync() const { return actions.openmouth.wait; }
    void setExpressionAsync(std::int32_t wait) { actions.expression.wait = wait; }
    std::int32_t getExpressionAsync() const { return actions.expression.wait; }
    void setPoseAsync(std::int32_t wait) { actions.pose.wait = wait; }
    std::int32_t getPoseAsync() const { return actions.pose.wait; }
    void setSequenceposeAsync(std::int32_t wait) { actions.sequencepose.wait = wait; }
    std::int32_t getSequenceposeAsync() const { return actions.sequencepose.wait; }
    void setActionAsync(std::int32_t wait) { actions.action.wait = wait; }
    std::int32_t getActionAsync() const { return actions.action.wait; }
    void setByebyeAsync(std::int32_t wait) { actions.byebye.wait = wait; }
    std::int32_t getByebyeAsync() const { return actions.byebye.wait; }
    void setMocapAsync(std::int32_t wait) { actions.mocap.wait = wait; }
    std::int32_t getMocapAsync() const { return actions.mocap.wait; }
    void setMoveAsync(std::int32_t wait) { actions.move.wait = wait; }
    std::int32_t getMoveAsync() const { return actions.move.wait; }
    void setTalkAsync(std::int32_t wait) { actions.talk.wait = wait; }
    std::int32_t getTalkAsync() const { return actions.talk.wait; }
    void setTalkfileAsync(std::int32_t wait) { actions.talkfile.wait = wait; }
    std::int32_t getTalkfileAsync() const { return actions.talkfile.wait; }

    // ---- Gait and locomotion (CharacterWalk.cpp, CharacterGait.cpp) ----
    //! Walks a number of steps, or to a point. A gait value not given takes the model's
    //! default. `skip` has no effect on a walk by steps; on a walk to a point the character
    //! stands on the point at once, facing the way it would have walked.
    std::int32_t Walk(const WalkRequest &request);
    //! Seconds of show time the walk of `request` takes from where the character stands, its
    //! steps at the pace of its speed; infinite when it would never arrive.
    double WalkSeconds(const WalkRequest &request) const;
    //! Phase of a step per 1/60 s at a speed of 1 and a "walk_speed" of 1 (a step is a phase
    //! of 1).
    static constexpr float kGaitPhaseUnit = 0.0494f;
    //! The most phase a frame may advance.
    static constexpr float kGaitMostPhasePerFrame = 0.9f;
    //! One step to a point. With `skip` the root goes to x, z at its standing height at once.
    std::int32_t Step(const StepRequest &request);
    //! Brings the legs to rest (with `skip` at once) and ends the speech. The speed has no
    //! effect.
    std::int32_t Stop(float speed, bool skip);

protected:
    // calcwalk (declared with the frame's computations below) takes up walk, step, stop, sit,
    // stand and jump, steers a walk to its point, decides when it ends, runs the gait and
    // clears the running flags.
    //! The gait state machine: the root, the leg joints of the pose layer and the swing angles.
    //! Each state is a row of CharacterGait.cpp's table: its motion over a step, and the
    //! state that follows when the step ends.
    void smachine();
    //! Stop, sit, stand and jump requests of the frame become the gait's request; `k` is the
    //! phase per 1/60 s for a speed of 1.
    void takePostureRequests(float k);
    void takeJump(float k);
    //! The gait commands end once the gait is at rest.
    void endGaitCommands();
    //! Whether a tumble has laid the character down (it lies or leans, or is on its way).
    bool lying() const;
    //! A lying character asked to walk, step or jump gets up first: a tumble back upright.
    //! True while it is getting up; the requests wait untaken until then.
    bool gettingUp();
    //! A skipped walk to a point: standing on it at once, facing the way it would have gone.
    void standOnPoint(float x, float z);
    //! At the end of a step into standing or seated, the legs take that rest pose.
    void restLegs();
    //! A walker's feet close where it stands, at once.
    void feetTogether();
    //! A walk, step or jump asked while the legs move or sit: the gait is brought to rest
    //! (standing) first. True while it is on its way; the request waits untaken until then.
    bool legsToRest(float k);
    //! Whether a tumble waits for the legs: sitting down, standing up or jumping they go on to
    //! their rest first. A walk or step under way closes its feet where it is.
    bool tumbleWaitsForLegs();
    //! The pose layer's six leg joints take the rotations of `pose`'s.
    void SetLegs(const ManData &pose);
    //! The model's gait values for what a walk or step line leaves out.
    struct GaitDefaults {
        float stride, raise, updown, bodySwing, armSwing, hipSwing, headSwing, hipHeight;
    };
    GaitDefaults gaitDefaults() const;
    //! A model parameter; 0 without a model or when the model lacks it.
    float GaitParameter(const CHAR8 *name) const;
    friend class GaitTestAccess;

public:
    // ---- Queries ----
    //! Placement in script terms: y is the root height less the standing hip level (seated:
    //! the seated hip level and the foot) for a cast character.
    void getPosition(float &x, float &y, float &z, float &rx, float &ry, float &rz,
                     float &scale) const;
    //! The root position as it is.
    void getPosition(float &x, float &y, float &z) const;
    //! The node's world position in script space (x negated); 0, 0, 0 without a node.
    void getPosition(irr::scene::ISceneNode *node, float &x, float &y, float &z) const;
    bool GetAutogestureSwitch() const { return autogestureSwitch; }
    //! The automatic gesture type; null until Autogesture gave one.
    const CHAR8 *GetAutogestureType() const {
        return autogestureType ? autogestureType->c_str() : nullptr;
    }

    // ---- Body-part exchange (CharacterParts.cpp); 0 done, -1 refused (nothing changes) ----
    //! A body part's new copy takes the place of the joint's node ("LeftUpperArm", "Neck" ...,
    //! case-sensitive); the own node is kept, hidden, from the joint's first exchange on.
    std::int32_t Changeparts(const CHAR8 *joint, Parts *part);
    //! The own node back at one exchanged joint, or at every one for "All" (always 0).
    std::int32_t Resetparts(const CHAR8 *joint);
    //! The world box of the node "head" as (-min x, min y, min z, -max x, max y, max z), left
    //! untouched without one, and the root's heading.
    void getHeadAlignment(float &x1, float &y1, float &z1, float &x2, float &y2, float &z2,
                          float &heading);

    //! Whether the voice still speaks a text or a talk file; false without a voice.
    bool GetStatusSpeaking() const;

    //! World positions (script space) of the head markers placed around the head mesh's box:
    //! bottom, two sides, front, back, top; and the heading (root ry). Uncast: the root's
    //! position six times.
    void getHeadAlignment2(float bottom[3], float side1[3], float side2[3], float front[3],
                           float back[3], float top[3], float &heading) const;
    //! The head markers as a camera frames them.
    void GetFramingPoints(FramingPoints &points) const override;
    //! The box of the shown body (its joints and head markers, grown by 0.1 to the sides and 0.08
    //! down to the soles) in script coordinates; false uncast or hidden.
    bool GetFramingBody(irr::core::aabbox3df &box) const override;

    //! The parts-node table: the node of a name (the root node for "Root"; null for none), and
    //! the own nodes saved at a joint's first exchange.
    std::int32_t setPartsNodes(const CHAR8 *name, irr::scene::ISceneNode *node);
    irr::scene::ISceneNode *getPartsNodesByName(const CHAR8 *name) const;
    //! The node of a script joint word ("LeftHand", ...) that props attach to; null for another
    //! word.
    irr::scene::ISceneNode *GetAttachNode(const CHAR8 *joint) const override;
    std::int32_t setpartsNodesSavedAfterChangeparts(const CHAR8 *name);
    irr::scene::ISceneNode *getpartsNodesSavedAfterChangeparts(const CHAR8 *name) const;

    // ---- Talk, the talk motion and the frame's joints (CharacterTalk.cpp, CharacterFrame.cpp,
    // CharacterBody.cpp, CharacterHead.cpp) ----
    //! Shows the caption (the talk text when none is given) and speaks the plain text; with
    //! `skip` only the caption. Returns 0.
    std::int32_t Talk(const CHAR8 *text, float lipsync, const CHAR8 *caption, float speed,
                      float pitch, float intonation, float volume, bool skip);
    //! Shows a given caption and plays the file; with `skip` only the caption. Returns 0.
    std::int32_t Talkfile(const CHAR8 *filename, float lipsync, const CHAR8 *caption, bool skip);
    //! The voice's speaking and talk-file statuses; 0 without a voice.
    std::int32_t GetStatusTalk();
    std::int32_t GetStatusTalkfile();
    //! Seconds the playing talk file has left, from its sound's length; 0 when none plays.
    double TalkfileSecondsLeft() const;
    //! Seconds a talk file lasts, from its sound's length, read without playing it (a skipped
    //! talk file plays nothing); 0 when it cannot be read.
    double TalkfileSeconds(const CHAR8 *filename) const;
    //! Seconds the synthesised talk has left, known once the voice has made its speech; 0
    //! before, after, and without a voice.
    double TalkSecondsLeft() const;
    //! Makes the voice of every character constructed from now on (null: the engine's own
    //! voice). For test tools that speak nothing.
    typedef Voice *(*VoiceFactory)(const QorvObjectArgument &argument);
    static void SetVoiceFactory(VoiceFactory factory);

protected:
    //! The model parameters the frame reads, taken once at casting (a missing one is 0).
    struct FrameParameters {
        float turnSpeed = 0.0f, watchSpeed = 0.0f, shakeDegree = 0.0f, openmouthDegree = 0.0f;
        float talkLipsync = 0.0f, talkLipsyncJaw = 0.0f, talkLipsyncSkullRotation = 0.0f;
        float lengthArmUpper = 0.0f, lengthArmLower = 0.0f;
        float leftEyeLimitRx = 0.0f, leftEyeLimitRy = 0.0f;
        float rightEyeLimitRx = 0.0f, rightEyeLimitRy = 0.0f;
    };
    void readFrameParameters();
    //! A voice from the factory in force, else the engine's own.
    static Voice *MakeVoice(const QorvObjectArgument &argument);
    //! The product of a and b, each first pulled towards the identity by its weight.
    irr::core::quaternion mixq2(irr::core::quaternion a, irr::core::quaternion b, float wa,
                                float wb) const;
    // The steps of calcbody and calchead, in their order.
    void calcturn();
    void calctumble();
    void calcshake();
    void calcswing();
    void calcmove();
    void calcspin();
    void calclook();
    void calcheadservo();
    void calcbow();
    void calcopenmouth();
    //! The tumble's pivot offset for the tilt rx, rz into `tilt`.
    void tumblePivot(JointData &tilt) const;
    //! A look or a gaze takes the head: its type and gain, and the joints it drives.
    void driveHead(std::int32_t type, float speed);
    //! The looked-at target's position in script space (0, 0, 0 without a target), and the
    //! head's new aim at it.
    void lookTargetPosition(float &x, float &y, float &z) const;
    void aimAtLookTarget();
    //! A running pose lets go of the joints a head type drives.
    void releaseHeadJoints(std::int32_t headType);
    FrameParameters frameParameters;

public:
protected:
    //! Removes every child of the root node from the scene; the root node stays.
    void Remove();
    // ---- Casting (CharacterCasting.cpp, CharacterSkeleton.cpp) ----
    //! The body of a one-skin model (kind 4).
    void castingOneSkinModel();
    //! The one-skin model's pivots from its skeleton as the mesh file stores it (the left toe
    //! at height 0), the body measures, and the root, chest, neck, head and eyes from them.
    void measureOneSkinPivots();
    //! The body of a separates model (kinds 0, 1, 2), its head and its rest skeleton.
    void castingSeparatesModel();
    //! The rest skeleton of a separates body in manData, by the description's version.
    void castingSeparatesSkeleton();
    //! A plain part node of `mesh` under the node `partsNodes` holds under `parent`, stored
    //! under `name`.
    irr::scene::IAnimatedMeshSceneNode *
    addPartNode(const CSTRING &name, irr::scene::IAnimatedMesh *mesh, const CSTRING &parent);
    //! The seven empty head alignment nodes under the node "head".
    void addHeadAlignmentNodes();
    //! Takes the whole body out of the scene, root node included: worn parts go back and props
    //! hanging on the body let go first.
    void removeBody();
    //! Forgets every node of the body and the face state that points into it.
    void clearBodyTables();

    // ---- The head-part casts (CharacterHeadParts.cpp): head and mouth, eye and eyelid, then
    // the general parts, static or ready for the face's morphing ----
    void castingHeadOfSeparatesModel30();
    void castingMouthOfSeparatesModel30();
    void castingEyeOfSeparatesModel30();
    void castingEyelidOfSeparatesModel30();
    void castingHeadPartsOfModel30();
    void castingGeneralHeadPartsOfSeparatesModel30(CSTRING part);
    void castingHeadOfSeparatesModel();
    void castingMouthOfSeparatesModel();
    void castingEyeOfSeparatesModel();
    void castingEyelidOfSeparatesModel();
    void castingGeneralHeadPartsOfSeparatesModel(CSTRING part);

    // ---- Node application, mesh copies and the face (CharacterNodes.cpp,
    // CharacterMeshCopy.cpp, CharacterHeadParts.cpp, CharacterFace.cpp) ----
public:
    //! Puts the frame's joints on the body's nodes, then updates the face; nothing uncast.
    void Setgraphics() override;
    //! The two ways of putting the joints on the nodes: a skinned body, separate parts.
    void calcNodeOneskin();
    void calcNodeSeparates();
    //! A deep copy of the mesh's buffers with the source's box; null for null. The caller
    //! holds the one reference.
    irr::scene::SMesh *createMeshCopy(irr::scene::IMesh *mesh) const;
    //! A one-frame animated mesh of `mesh` (its own reference to it), box recalculated.
    irr::scene::IAnimatedMesh *createAnimatedMesh(irr::scene::IMesh *mesh,
                                                  irr::scene::E_ANIMATED_MESH_TYPE type);
    //! A private writable copy of a face mesh; null for null. The caller holds the one
    //! reference and hands it to the node that shows it.
    irr::scene::IAnimatedMesh *CloneAnimatedMesh(irr::scene::IAnimatedMesh *mesh);

protected:
    //! Morphs the expression, lip-syncs the mouth and shows the blink; end of Setgraphics.
    void faceMophing();
    //! The steps of faceMophing: a new expression starts its blend from the shapes shown;
    //! the face parts blend toward the expression; the mouth opens and the eyes show.
    void swapExpressionStart();
    void blendExpression();
    void showMouthAndEyes();
    //! One head or mouth part, one eye or eyelid part, one general part (by version).
    void castingHeadAndMouthOfSeparatesModel30(CSTRING part, CSTRING parent);
    void castingHeadAndMouthOfSeparatesModel(CSTRING part, CSTRING parent);
    void castingEyeAndEyelidOfSeparatesModel30(CSTRING part);
    void castingEyeAndEyelidOfSeparatesModel(CSTRING part);

private:
    //! The shared work of the casts; `v30` picks the words and names of version 3.0.
    void castHeadOrMouth(const CSTRING &part, const CSTRING &parent, bool v30);
    void castEyeOrEyelid(const CSTRING &part, bool v30);
    //! The steps of castEyeOrEyelid: a static eye (one node, or a left and a right one), or
    //! a morphing one (its visible node, working copies and expression targets).
    void castStaticEyes(const CSTRING &part, bool v30);
    void castMorphEyes(const CSTRING &part, bool v30);
    //! The visible node and the working copies of a morphing eye from its neutral shapes by
    //! side and column (close, open).
    void cloneEyeNodes(const CSTRING &part, bool v30, bool paired,
                       irr::scene::IAnimatedMesh *const (&neutral)[2][2]);
    //! A left and a right eye node under their names (an older file's also under the newer).
    void storeEyePair(const CSTRING &part, bool v30, irr::scene::ISceneNode *left,
                      irr::scene::ISceneNode *right);
    void castGeneralHeadPart(const CSTRING &part, bool v30);
    //! A plain node of `mesh` under the node `partsNodes` holds under `parent`; hidden when
    //! asked. A clone node shows a private copy of `mesh`.
    irr::scene::IAnimatedMeshSceneNode *headPartNode(irr::scene::IAnimatedMesh *mesh,
                                                     const CSTRING &parent,
                                                     const irr::core::vector3df &rotation,
                                                     bool visible);
    irr::scene::IAnimatedMeshSceneNode *headPartClone(irr::scene::IAnimatedMesh *mesh,
                                                      const CSTRING &parent,
                                                      const irr::core::vector3df &rotation,
                                                      bool visible);
    //! Places a node at (-x, y, z) with no rotation.
    static void placeNode(irr::scene::ISceneNode *node, float x, float y, float z);
    //! The node `partsNodes` holds under `name`, without adding an entry.
    irr::scene::ISceneNode *findPartNode(const CSTRING &name) const;
    void placeEyes();

protected:
    // ---- The frame's computations of talk, arms, body, head, walk and expression, in the
    // order Animation runs them; composemove comes last ----
    void calctalk();
    void calcarm();
    void calcbody();
    void calchead();
    void calcwalk();
    void calcexpression();
    void composemove();
    //! The frame's computations of Animation, in order.
    void animateFrame();
    //! The steps of composemove: the joints from the working and action poses (the eyes
    //! within their limits), and the root from the motion capture, the fall and the sway.
    void composeJointAngles();
    void composeRoot();

    //! Delete every entry of one list and empty it.
    void deletePoseAll();
    void deleteSequencePoseAll();
    void deletePoseAll2();
    void deleteSequencePoseAll2();

    // ---- Poses and their playback ----
    //! Pose and sequence lookups by exact name; the script poses from entry 1 (entry 0 is the
    //! default pose), the others from entry 0. Null when none matches.
    PoseC *getPoseByname(const CHAR8 *name) const;
    PoseC *getPoseByname2(const CHAR8 *name) const;
    SequencePose *getSequencePoseByname(const CHAR8 *name) const;
    SequencePose *getSequencePoseByname2(const CHAR8 *name) const;
    //! The built-in poses and sequences.
    void DefineActions();
    //! The standing or seated rest pose from the body measures: legs, root height and arms.
    ManData defaultpose(E_CHARACTER_LOCATE_POSTURE posture, float hipLevel, float hipPosition);
    //! The frame's pose and sequence step (pose layer and root), action step (action layer)
    //! and wave step (pose layer, after the pose).
    void calcpose();
    void calcaction();
    void calcbyebye();

    // ---- Motion-capture playback (CharacterMocap.cpp) ----
    //! Plays the mocap record's motions on the two channels into mocapMix; once a frame.
    void calcmocap();
    //! A new motion goes to the free channel, which fades in over the other.
    void startMocap();
    //! The channel's sample of the frame and its root's move along the heading; a channel
    //! at its motion's end stops (and with the reset stop mode, the body goes back to rest).
    void sampleMocapChannel(MocapChannel &channel, float cosHeading, float sinHeading);
    //! q[i] := the quaternion of the pose's joint i, for joints 0 to 18.
    void putmocapdata(irr::core::quaternion *q, const ManData &pose);
    //! q[i] := slerp(joint i of a, joint i of b, w): w = 0 gives a, w = 1 gives b.
    void mixmocapdata(irr::core::quaternion *q, const ManData &a, const ManData &b, float w);
    //! q[i] := slerp(joint i of the pose, no rotation, w): w = 1 gives no rotation.
    void mixmocapdata777(irr::core::quaternion *q, const ManData &pose, float w);

    // ---- Scene and body nodes (made by casting) ----
    irr::scene::ISceneManager *sceneManager = nullptr;
    irr::scene::ISceneNode *rootNode = nullptr;
    std::map<CSTRING, irr::scene::ISceneNode *> partsNodes;
    std::map<CSTRING, irr::scene::ISceneNode *> partsNodesSavedAfterChangeparts;
    irr::scene::ISceneNode *headAlignmentNodes[7] = {};
    std::map<CSTRING, std::map<CSTRING, irr::scene::ISceneNode *>> expressionPartNodes;
    bool expressionChanging = false;
    CSTRING mouthPartName, mouthCloseKey, mouthOpenKey;
    irr::scene::IAnimatedMeshSceneNode *mouthCloseNode = nullptr;
    irr::scene::IAnimatedMeshSceneNode *mouthOpenNode = nullptr;
    bool eyesPaired = false;
    CSTRING eyePartName, eyeCloseKey, eyeOpenKey;
    irr::scene::IAnimatedMeshSceneNode *eyeCloseNodes[3] = {};
    irr::scene::IAnimatedMeshSceneNode *eyeOpenNodes[3] = {};
    std::map<CSTRING, irr::scene::ISceneNode *> headPartNodes;
    CSTRING expressionName;
    irr::scene::IAnimatedMeshSceneNode *skinNode = nullptr;
    irr::scene::ISceneNode *skinPivotNodes[2] = {};

    // ---- Commands and joint state ----
    MotionState actions;
    ManData manData;
    Model *model = nullptr; //!< not owned
    Voice *voice = nullptr; //!< owned
    qorv::Move positionMover;
    qorv::Move rotationMover;
    BodyDimensions bodyDimensions;
    MotionState pushedActions;   //!< only look, gaze and expression are used
    std::int32_t headDriver = 0; //!< 1 look, 2 gaze, 0 none
    std::int32_t pushedHeadDriver = 0;
    std::int32_t expressionSet = 0;
    std::int32_t pushedExpressionSet = 0;
    float baseHeight = 0.0f;
    float speedFactor = 1.0f;
    bool autogestureSwitch = false;
    std::optional<CSTRING> autogestureType;
    MocapMix mocapMix;
    MocapChannel mocapChannels[2];
    std::int32_t mocapPrimed = 0;
    QorvTimer expressionTimers[3];
    GradientNoise noise;
    CharacterList<PoseC> poses; //!< entry 0 is the default pose
    CharacterList<SequencePose> sequencePoses;
    CharacterList<PoseC> poses2; //!< built-in poses
    CharacterList<SequencePose> sequencePoses2;
    float frameTime = 0.0f;

private:
    friend class CharacterTestAccess;
    //! The stored speed of a timed command.
    float Speed(float speed, bool skip) const { return skip ? 1000.0f : speed * speedFactor; }
    //! The mix of one mixing channel into mocapMix: blend-in, its pose, or blend-out.
    void MixChannel(MocapChannel &own, const MocapChannel &other);
    //! The common part of the four looks.
    std::int32_t LookAt(void *target, const CHAR8 *word, E_LOOK_TARGET_KIND kind, float speed,
                        E_CHARACTER_LOOK_TYPE type, bool track, bool skip);
};

} // namespace qorv
