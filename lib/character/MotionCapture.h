#pragma once
// qorv::MotionCapture: one motion read from a BVH file: the joint tree of its HIERARCHY, bound by
// name to the character's joints, and every frame of its MOTION as one row of the values that
// drive those joints. Playback asks it for the pose at a time between two frames.
#include <cstdint>
#include <ios>
#include <iosfwd>
#include <memory>
#include <vector>

#include "character/ManData.h"
#include "foundation/LoadAhead.h"
#include "foundation/QorvBase.h"
#include "foundation/QorvTimer.h"
#include "foundation/QorvTypes.h"

namespace irr {
namespace scene {
class ISceneManager;
} // namespace scene
} // namespace irr

namespace qorv {

class MotionCapture;
struct PreparedMotion;

class MotionCapture : public QorvBase {
public:
    //! One node of the file's joint tree; deleting a joint deletes its children.
    class BvhJoint {
    public:
        BvhJoint();
        virtual ~BvhJoint();
        BvhJoint(const BvhJoint &) = delete;
        BvhJoint &operator=(const BvhJoint &) = delete;

        //! Both names empty, offset zero, no channels, no parent; every child deleted.
        void Reset();

        CSTRING name;      //!< the file's name (for an End Site the word after End)
        CSTRING boundName; //!< the character joint it binds to, empty when none
        float offsetX = 0.0f, offsetY = 0.0f, offsetZ = 0.0f;
        VECTOR<CSTRING> channels; //!< in file order, each of the six names at most once
        BvhJoint *parent = nullptr;
        VECTOR<BvhJoint *> children; //!< owned

        std::int32_t joint = -1;          //!< the character joint of boundName, -1 when none
        VECTOR<std::uint8_t> channelKind; //!< the channels as kinds, for reading frames
    };

    //! Empty, stopwatch started.
    MotionCapture();
    ~MotionCapture() override;
    MotionCapture(const MotionCapture &) = delete;
    MotionCapture &operator=(const MotionCapture &) = delete;

    //! Reads a BVH file (Shift-JIS name): 0 when read, -1 on any error, which is logged with
    //! its own text; the object is then empty.
    std::int32_t Open(const CHAR8 *fileName);

    //! The pose at t seconds of a playback from frame `from` to frame `to`: the root's move in
    //! joint 0 and the angles of every bound joint. False once the end is reached (the pose
    //! then holds the end frame), and for a motion without frames (the pose is not touched).
    bool getMotiondata(ManData &pose, float t, std::int32_t from, std::int32_t to,
                       bool ydiff) const;
    //! Seconds of playing frames `from` to `to`, both limited to the motion's frames.
    float getTotaltime(std::int32_t from, std::int32_t to) const;
    std::int32_t getFramecount() const { return m_frameCount; }

    void SetMotionName(const CHAR8 *name) { SetName(name != nullptr ? name : ""); }
    const CHAR8 *GetMotionName() const { return GetNameC(); }

    // ---- What was read, for tools and tests ----
    const BvhJoint *GetRoot() const { return m_root; }
    std::int32_t GetMappedJointCount() const { return m_mappedJointCount; }
    float GetFrameTime() const { return m_frameTime; }
    //! The height the root positions were divided by.
    float GetHipHeight() const { return m_hipHeight; }
    //! Frame i as read, as a whole-body pose record; null outside the frames. The record is
    //! built on request and stays valid until the next call for another frame (one thread at a
    //! time: it is for tools and tests).
    const ManData *GetFrame(std::int32_t i) const;

    //! The deepest joint nesting read; a deeper file is refused.
    static const std::int32_t kMaxDepth = 64;

private:
    void Clear();
    //! Exchanges what was read with `other`.
    void Swap(MotionCapture &other);
    void Read();
    //! The steps of Read after the hierarchy: the frame count and time; room for the frames;
    //! one frame line's values into a new row.
    void ReadMotionHeader();
    void ReserveFrames();
    void ReadFrameLine(const CSTRING &line);
    //! Refuses the file for a frame value no float holds, naming the line and the word.
    [[noreturn]] void FailValue(const CSTRING &word) const;
    //! Sets the line count to the lines that end before `at`.
    void CountLinesBefore(std::streampos at);
    void ExpectWord(const CHAR8 *word);
    bool NextWord(CSTRING &word);
    bool ReadWord(CSTRING &word);
    bool ReadInt(std::int32_t &value);
    bool ReadFloat(float &value);
    bool ReadLine(CSTRING &line);
    void ReadOffset(BvhJoint &joint);
    void ReadChannels(BvhJoint &joint);
    void ReadRoot();
    //! The body of a joint after its channels, up to its closing brace; `depth` counts the
    //! joints from the root (1).
    void ReadChildren(BvhJoint &joint, std::int32_t depth);
    //! A JOINT after its word, with its body, at `depth`.
    std::unique_ptr<BvhJoint> ReadJoint(std::int32_t depth);
    //! An End Site after its word, up to the brace that closes its joint.
    std::unique_ptr<BvhJoint> ReadEndSite();
    void ReadJointHead(BvhJoint &joint);
    float HipHeight() const;
    //! Maps each channel of a frame line to its value slot, once per motion.
    void MapChannels(const BvhJoint &joint);
    //! A frame's value of `slot` (-1: a value no channel sets, 0).
    float Value(std::int32_t frame, std::int32_t slot) const {
        return slot < 0 ? 0.0f
                        : m_values[static_cast<std::size_t>(frame) * m_slots.size() +
                                   static_cast<std::size_t>(slot)];
    }
    //! The pose of `frame` as it stands: the root's move from frame `from`, the bound joints'
    //! angles.
    void HoldFrame(ManData &pose, std::int32_t frame, std::int32_t from, bool ydiff) const;
    static std::int32_t CountMappedJoints(const BvhJoint &joint);
    void CollectBoundJoints(const BvhJoint &joint);

    //! A value of a frame: one channel kind of one character joint.
    struct Slot {
        std::int32_t joint;
        std::uint8_t kind;
    };

    BvhJoint *m_root = nullptr;
    std::int32_t m_mappedJointCount = 0;
    std::int32_t m_frameCount = 0;
    float m_frameTime = 0.0f;
    float m_hipHeight = 0.0f;
    VECTOR<Slot> m_slots;                       //!< the values a frame holds, in order of first use
    VECTOR<std::int32_t> m_channelSlot;         //!< per value of a frame line: its slot, -1 unbound
    VECTOR<float> m_channelScale;               //!< per value of a frame line: its factor
    VECTOR<float> m_values;                     //!< frame after frame, m_slots.size() values each
    VECTOR<std::int32_t> m_boundJoints;         //!< every bound character joint once, ascending
    VECTOR<std::int32_t> m_rotationSlots;       //!< per bound joint, the slots of rx, ry, rz
    std::int32_t m_rootSlots[3] = {-1, -1, -1}; //!< the slots of the root's mx, my, mz
    mutable ManData m_record;                   //!< what GetFrame answered last
    mutable std::int32_t m_recordFrame = -1;    //!< its frame, -1 none
    QorvTimer m_timer;
    std::istream *m_stream = nullptr; //!< the file while Open reads it
    std::int32_t m_lineNumber = 0;    //!< the line ReadLine gave last, from 1
    //! Set while the file is read ahead of its line: the read ends once it is.
    const std::atomic<bool> *m_cancelled = nullptr;
    friend LoadAhead::Work MotionRead(irr::scene::ISceneManager *sceneManager);
};

LoadAhead::Work MotionRead(irr::scene::ISceneManager *sceneManager);

//! A motion read ahead of its line, and what its Open gave.
struct PreparedMotion {
    MotionCapture motion;
    std::int32_t result = -1;
};

//! The kind of the reads below (LoadAhead).
constexpr const char *kMotionRead = "motion";
//! The read of a BVH file ahead of the line that opens it (LoadAhead): a motion read on a worker
//! as Open reads it, which Open then takes instead of reading the file.
LoadAhead::Work MotionRead(irr::scene::ISceneManager *sceneManager);

} // namespace qorv
