/*
 * Gives joints their names in two ways, by table position and by script word, and empties a pose's
 * named records and face values. The two tables part after the jaw, so a joint number from 19 on
 * must not be passed to JointName to name that joint.
 */
#include "character/ManData.h"

namespace qorv {

namespace {

// The position is the index: E_JOINT_LEYE is 19, yet entry 19 here is "hip" and "leye" stands at
// 20.
const CHAR8 *const kJointNames[E_JOINT_COUNT] = {
    "root",   "lhip",    "lknee",     "lankle",   "rhip",    "rknee",   "rankle",
    "chest",  "lcollar", "lshoulder", "lelbow",   "lwrist",  "rcollar", "rshoulder",
    "relbow", "rwrist",  "neck",      "head",     "jaw",     "hip",     "leye",
    "reye",   "leyelid", "reyelid",   "leyebrow", "reyebrow"};

} // namespace

const JointWord ManData::JOINT_WORDS[] = {
    {"Root", E_JOINT_ROOT},
    {"LeftThigh", E_JOINT_LHIP},
    {"LeftShin", E_JOINT_LKNEE},
    {"LeftFoot", E_JOINT_LANKLE},
    {"RightThigh", E_JOINT_RHIP},
    {"RightShin", E_JOINT_RKNEE},
    {"RightFoot", E_JOINT_RANKLE},
    {"Chest", E_JOINT_CHEST},
    {"LeftUpperArm", E_JOINT_LSHOULDER},
    {"LeftLowerArm", E_JOINT_LELBOW},
    {"LeftHand", E_JOINT_LWRIST},
    {"RightUpperArm", E_JOINT_RSHOULDER},
    {"RightLowerArm", E_JOINT_RELBOW},
    {"RightHand", E_JOINT_RWRIST},
    {"Neck", E_JOINT_NECK},
    {"Head", E_JOINT_HEAD},
    {"Jaw", E_JOINT_JAW},
    {"LeftEye", E_JOINT_LEYE},
    {"RightEye", E_JOINT_REYE},
};

// Counted after the definition, because the header declares the array without a bound and sizeof
// needs one.
const std::size_t ManData::JOINT_WORD_COUNT = sizeof(JOINT_WORDS) / sizeof(JOINT_WORDS[0]);

void ManData::Reset() {
    named.clear();
    mouthOpen = 0.0f;
    expressionDegree = 0.0f;
    expressionType = 0;
    eyesClosed = 0;
}

const CHAR8 *ManData::JointName(std::int32_t index) {
    return index >= 0 && index < E_JOINT_COUNT ? kJointNames[index] : nullptr;
}

} // namespace qorv
