#pragma once
// qorv::ManData: a whole-body pose. The indexed joints are what the character's pose code
// drives; the name table carries motion-capture frames and the face entries.
#include <cstdint>
#include <map>

#include "character/JointData.h"
#include "foundation/QorvTypes.h"

namespace qorv {

//! The character's joint numbers (indices into ManData::joints). The name table below follows
//! them up to the jaw only; from 19 on its names are its own ("hip", "leye", ...).
enum E_CHARACTER_JOINT : std::int32_t {
    E_JOINT_ROOT = 0,
    E_JOINT_LHIP = 1,
    E_JOINT_LKNEE = 2,
    E_JOINT_LANKLE = 3,
    E_JOINT_RHIP = 4,
    E_JOINT_RKNEE = 5,
    E_JOINT_RANKLE = 6,
    E_JOINT_CHEST = 7,
    E_JOINT_LCOLLAR = 8,
    E_JOINT_LSHOULDER = 9,
    E_JOINT_LELBOW = 10,
    E_JOINT_LWRIST = 11,
    E_JOINT_RCOLLAR = 12,
    E_JOINT_RSHOULDER = 13,
    E_JOINT_RELBOW = 14,
    E_JOINT_RWRIST = 15,
    E_JOINT_NECK = 16,
    E_JOINT_HEAD = 17,
    E_JOINT_JAW = 18,
    E_JOINT_LEYE = 19,
    E_JOINT_REYE = 20, //!< 21 to 25 are spare
    E_JOINT_COUNT = 26,
};

//! A joint word of the scripts (poses, motion-capture ignore lists) and its joint number.
struct JointWord {
    const CHAR8 *word;
    std::int32_t joint;
};

class ManData {
public:
    //! Empty name table, 26 default joints, trailing fields 0.
    ManData() = default;

    //! Empties the name table and zeroes the trailing fields; the joints stay.
    void Reset();

    //! Joint name `index` of the name table ("root" ... "reyebrow"); null outside 0..25.
    static const CHAR8 *JointName(std::int32_t index);
    //! The script joint words "Root" ... "RightEye" with their joint numbers, in joint order.
    static const JointWord JOINT_WORDS[];
    static const std::size_t JOINT_WORD_COUNT;

    std::map<CSTRING, JointData> named; //!< looking up a missing name adds a default record
    JointData joints[E_JOINT_COUNT];
    float mouthOpen = 0.0f;          //!< mouth opening of the frame
    float expressionDegree = 0.0f;   //!< current weight of the facial expression
    std::int32_t expressionType = 0; //!< the expression in force
    std::int32_t eyesClosed = 0;     //!< 1 while a blink holds the eyes closed
};

} // namespace qorv
