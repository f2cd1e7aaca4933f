// The reader of character files of versions 1.0 to 1.2 and of the model files (".bmo") they
// name. Older parameter names are stored under the names of version 3.0, so that casting and
// the character see one vocabulary; the meshes are loaded as the files give them.
#include <cstdint>

#include "character/Model.h"
#include "character/ModelLineSource.h"
#include "character/ModelScan.h"
#include "foundation/FiniteNumbers.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/ReadCap.h"
#include "foundation/StringHelpers.h"
#include "foundation/SysRuntime.h"

namespace qorv {

namespace {

enum class Change { Same, Negate, Divide, Multiply };

struct OldName {
    const CHAR8 *key;    //!< as an older file writes it
    const CHAR8 *stored; //!< the name of version 3.0
    Change change;
    float factor; //!< single precision, as the older releases computed
};

const OldName kOldNames[] = {
    {"length_body", "length_chest", Change::Same, 0.0f},
    {"hiplevel_initpose", "initpose_hiplevel", Change::Same, 0.0f},
    {"hiplevel_stand", "initpose_hiplevel", Change::Same, 0.0f},
    {"thickness_foot", "length_foot", Change::Same, 0.0f},
    {"initpose_LeftUpperArm_rotx", "initpose_l_shoulder_rotx", Change::Same, 0.0f},
    {"initpose_LeftUpperArm_roty", "initpose_l_shoulder_roty", Change::Same, 0.0f},
    {"initpose_LeftUpperArm_rotz", "initpose_l_shoulder_rotz", Change::Same, 0.0f},
    {"initpose_RightUpperArm_rotx", "initpose_r_shoulder_rotx", Change::Same, 0.0f},
    {"initpose_RightUpperArm_roty", "initpose_r_shoulder_roty", Change::Same, 0.0f},
    {"initpose_RightUpperArm_rotz", "initpose_r_shoulder_rotz", Change::Same, 0.0f},
    {"initpose_LeftLowerArm_rotx", "initpose_l_elbow_rotx", Change::Same, 0.0f},
    {"angle_armLL_stand", "initpose_l_elbow_rotx", Change::Negate, 0.0f},
    {"initpose_RightLowerArm_rotx", "initpose_r_elbow_rotx", Change::Same, 0.0f},
    {"angle_armRL_stand", "initpose_r_elbow_rotx", Change::Negate, 0.0f},
    {"initpose_LeftHand_roty", "initpose_l_wrist_roty", Change::Same, 0.0f},
    {"initpose_RightHand_roty", "initpose_r_wrist_roty", Change::Same, 0.0f},
    {"hiplevel_sit", "sit_hiplevel", Change::Same, 0.0f},
    {"hipzpos_sit", "sit_hipposition", Change::Same, 0.0f},
    {"shiver_degree", "shake_degree", Change::Divide, 1.8f},
    {"walkstopsit_speed", "walk_speed", Change::Divide, 0.13f},
    {"walkstopsit_stroke", "walk_stride", Change::Same, 0.0f},
    {"walkstopsit_raise", "walk_raise", Change::Same, 0.0f},
    {"walkstopsit_waistline", "walk_waistlevel", Change::Same, 0.0f},
    {"watch_speed", "watch_speed", Change::Divide, 0.2f},
    {"gesture_sw", "gesture_switch", Change::Same, 0.0f},
    {"gesture_stress_degree", "gesture_degree", Change::Divide, 4.0f},
    {"gesture_stress_speed", "gesture_speed", Change::Divide, 0.1f},
    {"swing_sw", "swing_switch", Change::Same, 0.0f},
    {"blink_sw", "blink_switch", Change::Same, 0.0f},
    {"turn_speed", "turn_speed", Change::Divide, 0.3f},
    {"talk_lipsync_degree", "talk_lipsync", Change::Same, 0.0f},
    {"talk_lowjaw_degree", "talk_lipsync_jaw", Change::Multiply, -1.67f},
    {"talk_upjaw_degree", "talk_lipsync_skull_rotation", Change::Multiply, -3.0f},
};

struct Default {
    const CHAR8 *key;
    float value;
};

// Filled in after reading where the file did not give them. "walk_speed" is not among the
// older defaults, yet a walk at speed 0 never leaves its first phase: it gets the default of
// the newer files.
const Default kDefaults[] = {
    {"gesture_degree", 1.0f}, {"gesture_speed", 1.0f},       {"swing_degree", 1.0f},
    {"swing_speed", 1.0f},    {"blink_interval_time", 3.0f}, {"blink_duration_closed", 0.05f},
    {"speed_all", 1.0f},      {"walk_speed", 1.0f},
};

// Model file words of the ".obj" body parts and the parts they name.
const std::pair<const CHAR8 *, const CHAR8 *> kPartWords[] = {
    {"legLU", "l_hip"},      {"legLD", "l_knee"},  {"footL", "l_ankle"}, {"legRU", "r_hip"},
    {"legRD", "r_knee"},     {"footR", "r_ankle"}, {"chest", "chest"},   {"collarL", "l_collar"},
    {"armLU", "l_shoulder"}, {"armLD", "l_elbow"}, {"handL", "l_wrist"}, {"collarR", "r_collar"},
    {"armRU", "r_shoulder"}, {"armRD", "r_elbow"}, {"handR", "r_wrist"},
};

// Key and value of a line as a "%s%s" scan leaves them: a line without a first or second word
// keeps what the earlier lines gave.
void TakeWords(const CSTRING &line, CSTRING &key, CSTRING &value) {
    const VECTOR<CSTRING> words = SplitWords(line.c_str());
    if (!words.empty())
        key = words[0];
    if (words.size() > 1)
        value = words[1];
}

float OldValue(const OldName &name, float value) {
    switch (name.change) {
    case Change::Negate:
        return -value;
    case Change::Divide:
        return value / name.factor;
    case Change::Multiply:
        return value * name.factor;
    case Change::Same:
        break;
    }
    return value;
}

} // namespace

std::int32_t Model::ReadCharacterFile() {
    kind = 1;
    description.parameters["talk_lipsync"] = 1.0f;
    if (characterData.empty()) {
        // The version scan has read from the stream: back to its start.
        characterFile.clear();
        characterFile.seekg(0);
    }
    // A line without a value keeps the one before it, from the character file on into the
    // model file.
    CSTRING key, value;
    CSTRING modelFileName;
    bool haveModelFile = false;
    if (!ReadCharacterLines1x(key, value, modelFileName, haveModelFile)) {
        if (characterFile.is_open())
            characterFile.close();
        Release();
        return -1;
    }
    std::map<CSTRING, float> &parameters = description.parameters;
    // The hip levels of the older files stand on the foot.
    // A sum past a float's range keeps the level as written.
    KeepFinite(parameters["initpose_hiplevel"],
               parameters["initpose_hiplevel"] + parameters["length_foot"]);
    KeepFinite(parameters["walk_waistlevel"],
               parameters["walk_waistlevel"] + parameters["length_foot"]);
    if (description.gestureType == E_MODEL_GESTURE_NONE)
        description.gestureType =
            static_cast<E_MODEL_GESTURE>(E_MODEL_GESTURE_STRESS | E_MODEL_GESTURE_HAND);
    for (const Default &entry : kDefaults) {
        if (parameters.find(entry.key) == parameters.end())
            parameters[entry.key] = entry.value;
    }
    if (characterFile.is_open())
        characterFile.close();

    if (!haveModelFile) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MODEL, 4),
                                Log::GetMessageString(E_VYN_CLASS_MODEL, 4), fileName.c_str());
        Release();
        return -1;
    }
    return ReadModelFile1x(modelFileName, key, value);
}

bool Model::ReadCharacterLines1x(CSTRING &key, CSTRING &value, CSTRING &modelFileName,
                                 bool &haveModelFile) {
    std::unique_ptr<ModelLineSource> lines = CharacterLines();
    CSTRING line;
    while (lines->Next(line)) {
        if (line.empty() || line[0] == '#')
            continue;
        TakeWords(line, key, value);
        if (!ReadCharacterLine1x(line, key, value, modelFileName, haveModelFile)) {
            LogBadNumber(fileName, lines->LineNumber());
            return false;
        }
    }
    if (lines->TooLong()) {
        LogLongLine(fileName, lines->LineNumber() + 1);
        return false;
    }
    return true;
}

std::int32_t Model::ReadModelFile1x(const CSTRING &modelFileName, CSTRING &key, CSTRING &value) {
    CSTRING folder;
    GetFolderOfPathA(fileName.c_str(), folder, false);
    const CSTRING modelPath = JoinNarrowPath(folder, modelFileName);
    std::unique_ptr<ModelLineSource> lines;
    if (!modelData.empty()) {
        lines.reset(new ModelLineSource(modelData));
        // Mesh files sit beside the model file's member in the archive.
        folder = archiveFolder;
    } else {
        if (!WithinReadCap(modelPath.c_str(), E_READ_KIND_MODEL, "Model")) {
            Release();
            return -1;
        }
        modelFile.open(modelPath.c_str(), std::ios_base::in | std::ios_base::binary);
        if (!modelFile.is_open()) {
            Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MODEL, 5),
                                    Log::GetMessageString(E_VYN_CLASS_MODEL, 5), modelPath.c_str());
            Release();
            return -1;
        }
        lines.reset(new ModelLineSource(modelFile));
        // Its meshes are named beside it on disk, not in an archive the character came in.
        m_meshesOnDisk = true;
    }
    CSTRING line;
    while (lines->Next(line)) {
        if (line.empty() || line[0] == '#')
            continue;
        TakeWords(line, key, value);
        if (!ReadModelLine1x(line, key, value, folder)) {
            LogBadNumber(modelPath, lines->LineNumber());
            if (modelFile.is_open())
                modelFile.close();
            Release();
            return -1;
        }
    }
    if (lines->TooLong()) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MODEL, 6),
                                Log::GetMessageString(E_VYN_CLASS_MODEL, 6), modelPath.c_str());
        if (modelFile.is_open())
            modelFile.close();
        Release();
        return -1;
    }
    // The lines are read: the file is let go before the meshes load, which may throw.
    if (modelFile.is_open())
        modelFile.close();
    LoadMeshes1x();
    return 0;
}

bool Model::ReadCharacterLine1x(const CSTRING &line, const CSTRING &key, const CSTRING &value,
                                CSTRING &modelFileName, bool &haveModelFile) {
    if (key == "model_type") {
        kind = value == "oneskin" ? 4 : 1;
    } else if (key == "t_pose") {
        tPose = value == "true";
    } else if (key == "talk_default_voice") {
        description.defaultVoice = value;
    } else if (key == "Version") {
        static const CHAR8 *const kVersions[] = {"1.0", "1.1", "1.2"};
        description.version = 2;
        for (std::int32_t i = 0; i < 3; ++i) {
            if (value == kVersions[i])
                description.version = i;
        }
    } else if (key == "ModelFile") {
        modelFileName = value;
        haveModelFile = true;
    } else if (key == "gesture_type") {
        description.gestureType =
            static_cast<E_MODEL_GESTURE>(description.gestureType | GestureBits(value));
    } else if (StartsWithA(key.c_str(), "expression_")) {
        description.expressions[key] = ExpressionRow(line);
    } else {
        float number = 0.0f;
        if (!ParameterNumber(value, number))
            return false;
        CSTRING stored = key;
        for (const OldName &name : kOldNames) {
            if (key == name.key) {
                // The older units, scaled, must still fit.
                if (!KeepFinite(number, OldValue(name, number)))
                    return false;
                stored = name.stored;
                break;
            }
        }
        description.parameters[stored] = number;
    }
    return true;
}

bool Model::ReadModelLine1x(const CSTRING &line, const CSTRING &key, const CSTRING &value,
                            const CSTRING &folder) {
    if (key == "face_animation") {
        description.faceAnimation = value;
    } else if (StartsWithA(key.c_str(), "type_")) {
        description.animationTypes[key] = value;
    } else if (key == "lip_sync") {
        description.lipsyncObject = value;
    } else if (key == "eye_blink") {
        description.blinkObject = value;
    } else if (EndsWithA(value.c_str(), ".obj")) {
        CSTRING part = key;
        for (const auto &word : kPartWords) {
            if (key == word.first) {
                part = word.second;
                break;
            }
        }
        AddMeshFile(description, part, JoinNarrowPath(folder, value));
    } else if (key == "X-file") {
        description.xFile = JoinNarrowPath(folder, value);
        kind = 4;
    } else if (EndsWithA(value.c_str(), ".x")) {
        kind = 4;
        AddMeshFile(description, key, JoinNarrowPath(folder, value));
    } else if (EndsWithA(key.c_str(), "_translate")) {
        JointData joint;
        if (!PositionJoint(line, joint))
            return false;
        description.translates[key] = joint;
    }
    return true;
}

void Model::LoadMeshes1x() {
    for (const auto &entry : description.meshFiles) {
        bool preloaded = false;
        irr::scene::IAnimatedMesh *mesh = LoadMesh(entry.second, preloaded);
        irr::scene::IAnimatedMesh *&slot = meshes[entry.first];
        if (slot)
            slot->drop();
        slot = mesh;
    }
    for (const auto &entry : description.meshFileLists) {
        VECTOR<irr::scene::IAnimatedMesh *> loaded;
        for (const CSTRING &path : entry.second) {
            bool preloaded = false;
            loaded.push_back(LoadMesh(path, preloaded));
        }
        VECTOR<irr::scene::IAnimatedMesh *> &slot = meshGroups[entry.first];
        for (irr::scene::IAnimatedMesh *old : slot) {
            if (old)
                old->drop();
        }
        slot = loaded;
    }
    if (kind == 4 && !description.xFile.empty()) {
        bool preloaded = false;
        if (skinnedMesh)
            skinnedMesh->drop();
        skinnedMesh = LoadMesh(description.xFile, preloaded);
    }
}

} // namespace qorv
