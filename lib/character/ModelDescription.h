#pragma once
// qorv::ModelDescription: what a character file says about a model, read by the model's readers
// and shared by every character cast from it.
#include <cstdint>
#include <map>

#include "character/CharacterTypes.h"
#include "character/JointData.h"
#include "foundation/QorvTypes.h"

namespace qorv {

class ModelDescription {
public:
    //! Version 2, no gestures, not cast, every text and table empty.
    ModelDescription() = default;

    std::int32_t version = 2; //!< 0, 1, 2 for files of 1.0, 1.1, 1.2; 3 for 3.0
    //! Numeric parameters by key. A lookup with [] adds a missing key as 0.0: test with find.
    std::map<CSTRING, float> parameters;
    E_MODEL_GESTURE gestureType = E_MODEL_GESTURE_NONE; //!< a set of E_MODEL_GESTURE bits
    CSTRING faceAnimation;                              //!< "expression", "onin", "off", ...
    std::map<CSTRING, CSTRING> animationTypes;          //!< by the whole key
    CSTRING lipsyncObject;
    CSTRING blinkObject;
    //! Per "expression_" key: "mouth_close", "mouth_open", "eye_close", "eye_open", "eyebrow",
    //! "ear" (-1 for a number the line did not give).
    std::map<CSTRING, std::map<CSTRING, std::int32_t>> expressions;
    std::map<CSTRING, JointData> translates;          //!< the move triple holds x, y, z
    std::int32_t justCast = 0;                        //!< 1 after casting; the gait clears it
    std::map<CSTRING, JointData> pivots;              //!< the move triple holds x, y, z
    std::map<CSTRING, CSTRING> meshFiles;             //!< parts with one mesh file
    std::map<CSTRING, VECTOR<CSTRING>> meshFileLists; //!< parts with several, in file order
    CSTRING xFile;                                    //!< "X-file" entry of a 1.x model file
    CSTRING defaultVoice;                             //!< voice type given at casting
};

} // namespace qorv
