// The reader of version 3.0 character files and the loading and placing of their meshes.
#include <algorithm>
#include <exception>

#include "character/Model.h"
#include "character/ModelLineSource.h"
#include "character/ModelScan.h"
#include "foundation/PathHelpers.h"
#include "foundation/StringHelpers.h"
#include "foundation/SysRuntime.h"
#include "scene/GuardedMeshLoad.h"
#include "scene/TransformHelpers.h"

namespace qorv {

namespace {

struct ParameterDefault {
    const CHAR8 *key;
    float value;
};

// Parameters a 3.0 file starts with; the file may set any of them again.
const ParameterDefault kDefaults[] = {
    {"speed_all", 1.0f},           {"talk_lipsync", 1.0f},
    {"shake_degree", 1.0f},        {"openmouth_degree", 1.0f},
    {"walk_speed", 1.0f},          {"watch_speed", 1.0f},
    {"turn_speed", 1.0f},          {"gesture_switch", 1.0f},
    {"gesture_degree", 1.0f},      {"gesture_speed", 1.0f},
    {"swing_switch", 0.0f},        {"swing_degree", 1.0f},
    {"swing_speed", 1.0f},         {"blink_switch", 1.0f},
    {"blink_interval_time", 3.0f}, {"blink_duration_closed", 0.05f},
    {"l_eye_limit_rx", 15.0f},     {"l_eye_limit_ry", 20.0f},
    {"r_eye_limit_rx", 15.0f},     {"r_eye_limit_ry", 20.0f},
};

struct KindWord {
    const CHAR8 *word;
    std::int32_t kind;
};

// "chracter_type" values; any other value gives 0 as well.
const KindWord kKinds[] = {
    {"skinned_mesh", 4},
    {"separates", 0},
    {"separates_with_origin_shifted_parts", 1},
    {"separates_attached_to_pivots", 2},
    {"separates_attached_to_pivots_with_head", 0},
};

bool CutPrefix(CSTRING &key, const CHAR8 *prefix) {
    if (!StartsWithA(key.c_str(), prefix))
        return false;
    key.erase(0, std::char_traits<char>::length(prefix));
    return true;
}

//! An expression row's number and the part list it counts in.
struct CountedPart {
    const CHAR8 *number;
    const CHAR8 *part;
};
const CountedPart kExpressionParts[] = {
    {"mouth_close", "mouth"},
    {"mouth_open", "mouth"},
    {"eyebrow", "eyebrow"},
};
//! The same in the older model file, where the mouth has a closed and an open list.
const CountedPart kExpressionParts1x[] = {
    {"mouth_close", "mouthC"},
    {"mouth_open", "mouthO"},
};

//! How many meshes the file names for `part`.
std::size_t MeshCount(const ModelDescription &description, const CSTRING &part) {
    if (description.meshFiles.count(part) != 0)
        return 1;
    const auto list = description.meshFileLists.find(part);
    return list == description.meshFileLists.end() ? 0 : list->second.size();
}

//! Whether the part, or its left and right halves, has a mesh; the halves are "l_" and "r_"
//! before the part in a 3.0 file, "L" and "R" after it in the older form.
bool Named(const ModelDescription &description, const CSTRING &part) {
    const bool v30 = description.version == 3;
    return MeshCount(description, part) != 0 ||
           (MeshCount(description, v30 ? "l_" + part : part + "L") != 0 &&
            MeshCount(description, v30 ? "r_" + part : part + "R") != 0);
}

} // namespace

CSTRING Model::MissingParts() const {
    const bool v30 = description.version == 3;
    const bool noMesh = description.meshFiles.empty() && description.meshFileLists.empty();
    VECTOR<CSTRING> parts;
    const auto add = [&parts](const CSTRING &part) {
        if (std::find(parts.begin(), parts.end(), part) == parts.end())
            parts.push_back(part);
    };
    if (v30 && noMesh)
        return CSTRING();
    // A model of separates may be of a few parts (a head alone); a skinned one is its body (in
    // the older form its X-file, or a mesh). An older model file lists its face lines first,
    // so one cut before its head or face parts is told by those lines.
    if (kind == 4 && v30 && !Named(description, "body"))
        add("body");
    if (kind == 4 && !v30 && description.xFile.empty() && noMesh)
        add("X-file");
    const CSTRING typeKey = v30 ? "animation_type_" : "type_";
    for (const auto &type : description.animationTypes) {
        const CSTRING part = type.first.substr(typeKey.size());
        // An older head or mouth morphs (by "morph_mouth" only) between a closed and an open
        // list; "morph" leaves it as it is.
        const bool lists = !v30 && (part == "head" || part == "mouth");
        if (type.second == "morph" && !lists && !Named(description, part))
            add(part);
        for (const CHAR8 *list : {"C", "O"}) {
            if (lists && type.second == "morph_mouth" && MeshCount(description, part + list) == 0)
                add(part + list);
        }
    }
    const CountedPart *counted = v30 ? kExpressionParts : kExpressionParts1x;
    const std::size_t countedParts = v30 ? 3 : 2;
    for (const auto &row : description.expressions) {
        for (std::size_t i = 0; i < countedParts; ++i) {
            const auto number = row.second.find(counted[i].number);
            const std::size_t meshes = MeshCount(description, counted[i].part);
            if (number != row.second.end() && number->second >= 0 && meshes != 0 &&
                static_cast<std::size_t>(number->second) >= meshes)
                add(counted[i].part);
        }
    }
    CSTRING missing;
    for (const CSTRING &part : parts)
        missing += (missing.empty() ? "" : " ") + (v30 ? "model_" + part : part);
    return missing;
}

std::int32_t Model::ReadCharacterFile30() {
    for (const ParameterDefault &entry : kDefaults)
        description.parameters[entry.key] = entry.value;
    description.gestureType =
        static_cast<E_MODEL_GESTURE>(E_MODEL_GESTURE_STRESS | E_MODEL_GESTURE_HAND);
    kind = 0;
    if (characterData.empty()) {
        // The version scan has read from the stream: back to its start.
        characterFile.clear();
        characterFile.seekg(0);
    }
    std::unique_ptr<ModelLineSource> lines = CharacterLines();
    if (!ReadLines30(*lines)) {
        if (characterFile.is_open())
            characterFile.close();
        Release();
        return -1;
    }
    // The lines are read: the file is let go before the meshes load, which may throw.
    if (characterFile.is_open())
        characterFile.close();
    LoadMeshes30();
    return 0;
}

bool Model::WalkLines30(ModelLineSource &lines, const Line30 &take) {
    Section30 section = Section30::None;
    // Key and value persist: a line of one word keeps the value of the last line of two.
    CSTRING key;
    CSTRING value;
    CSTRING raw;
    while (lines.Next(raw)) {
        const std::size_t comment = raw.find("//");
        if (comment != CSTRING::npos)
            raw.resize(comment);
        const CSTRING line = TrimA(raw.c_str());
        if (line.empty() || line[0] == '#')
            continue;
        if (line == "BONE" || line == "MODEL" || line == "ANIMATION") {
            section = line == "BONE"    ? Section30::Bone
                      : line == "MODEL" ? Section30::Model
                                        : Section30::Animation;
            continue;
        }
        if (section == Section30::None)
            continue;
        const VECTOR<CSTRING> words = SplitWords(line.c_str());
        if (words.empty())
            continue;
        key = words[0];
        if (words.size() > 1)
            value = words[1];
        if (!take(section, line, key, value))
            return false;
    }
    return true;
}

bool Model::ReadLines30(ModelLineSource &lines) {
    CSTRING folder;
    if (!characterData.empty())
        folder = archiveFolder;
    else
        GetFolderOfPathA(fileName.c_str(), folder, false);

    const bool read = WalkLines30(lines, [&](Section30 section, const CSTRING &line,
                                             const CSTRING &key, const CSTRING &value) {
        bool numbers = true;
        if (section == Section30::Bone)
            numbers = ReadBoneLine30(line, key, value);
        else if (section == Section30::Model)
            ReadModelLine30(line, key, value, folder);
        else
            numbers = ReadAnimationLine30(key, value);
        if (!numbers)
            LogBadNumber(fileName, lines.LineNumber());
        return numbers;
    });
    if (!read)
        return false;
    if (lines.TooLong()) {
        LogLongLine(fileName, lines.LineNumber() + 1);
        return false;
    }
    return true;
}

bool Model::ReadBoneLine30(const CSTRING &line, const CSTRING &key, const CSTRING &value) {
    CSTRING name = key;
    JointData joint;
    if (CutPrefix(name, "pivot_")) {
        if (!PositionJoint(line, joint))
            return false;
        description.pivots[name] = joint;
    }
    if (CutPrefix(name, "node_"))
        nodeNames[name] = value;
    if (CutPrefix(name, "translate_")) {
        if (!PositionJoint(line, joint))
            return false;
        description.translates[name] = joint;
    }
    return true;
}

void Model::ReadModelLine30(const CSTRING &line, const CSTRING &key, const CSTRING &value,
                            const CSTRING &folder) {
    if (key == "chracter_type") {
        kind = 0;
        for (const KindWord &entry : kKinds) {
            if (value == entry.word)
                kind = entry.kind;
        }
    } else if (key == "transparent_alpha_channel") {
        transparentAlphaChannel = value == "true";
    } else if (key == "t_pose") {
        tPose = value == "true";
    } else if (key == "facial_expression") {
        description.faceAnimation = value;
    } else if (StartsWithA(key.c_str(), "expression_")) {
        description.expressions[key] = ExpressionRow(line);
    } else if (StartsWithA(key.c_str(), "animation_type_")) {
        description.animationTypes[key] = value;
    } else if (key == "lipsync_object") {
        description.lipsyncObject = value;
    } else if (key == "blink_object") {
        description.blinkObject = value;
    } else if (StartsWithA(key.c_str(), "model_")) {
        const CSTRING part = key.substr(6);
        AddMeshFile(description, part, JoinNarrowPath(folder, value));
    }
}

bool Model::ReadAnimationLine30(const CSTRING &key, const CSTRING &value) {
    if (key == "talk_default_voice") {
        description.defaultVoice = value;
    } else if (key == "gesture_type") {
        description.gestureType = static_cast<E_MODEL_GESTURE>(GestureBits(value));
    } else {
        float number = 0.0f;
        if (!ParameterNumber(value, number))
            return false;
        description.parameters[key] = number;
    }
    return true;
}

irr::scene::IAnimatedMesh *Model::LoadMesh(const CSTRING &path, bool &preloaded) {
    const irr::io::path name = MeshPath(path);
    preloaded = !name.empty() && sceneManager->getMeshCache()->isMeshLoaded(name);
    irr::scene::IAnimatedMesh *mesh = name.empty() ? nullptr : LoadGuardedMesh(sceneManager, name);
    if (mesh)
        mesh->grab();
    return mesh;
}

void Model::LoadMeshFiles30() {
    for (const auto &entry : description.meshFiles) {
        bool preloaded = false;
        irr::scene::IAnimatedMesh *mesh = LoadMesh(entry.second, preloaded);
        meshPreloaded[entry.first] = preloaded;
        irr::scene::IAnimatedMesh *&slot = meshes[entry.first];
        if (slot) // a part loaded by an earlier Open of this model
            slot->drop();
        slot = mesh;
    }
    for (const auto &entry : description.meshFileLists) {
        VECTOR<bool> flags;
        VECTOR<irr::scene::IAnimatedMesh *> loaded;
        for (const CSTRING &path : entry.second) {
            bool preloaded = false;
            loaded.push_back(LoadMesh(path, preloaded));
            flags.push_back(preloaded);
        }
        meshGroupPreloaded[entry.first] = flags;
        VECTOR<irr::scene::IAnimatedMesh *> &slot = meshGroups[entry.first];
        for (irr::scene::IAnimatedMesh *old : slot) {
            if (old)
                old->drop();
        }
        slot = loaded;
    }
}

void Model::LoadMeshes30() {
    // Each check follows the loads before it: a file shared by two parts is moved once.
    LoadMeshFiles30();
    if (kind != 0 && kind != 2 && kind != 4)
        return;
    irr::scene::IMeshManipulator *manipulator = sceneManager->getMeshManipulator();
    if (!manipulator)
        return;
    // Pivot positions are looked up without adding entries to the table.
    const auto headPivot = description.pivots.find("head");
    const auto translateBy = [&](irr::scene::IAnimatedMesh *mesh, const JointData *pivot) {
        if (!mesh)
            return;
        irr::core::matrix4 matrix;
        if (pivot)
            MatrixTranslate(matrix, pivot->mx, -pivot->my, -pivot->mz);
        manipulator->transform(mesh, matrix);
    };
    const JointData *head = headPivot != description.pivots.end() ? &headPivot->second : nullptr;
    for (const auto &entry : description.meshFiles) {
        if (kind == 4 && entry.first != "l_eye" && entry.first != "r_eye")
            continue;
        if (meshPreloaded[entry.first])
            continue;
        const auto own = description.pivots.find(entry.first);
        translateBy(meshes[entry.first], own != description.pivots.end() ? &own->second : head);
    }
    if (kind == 0) {
        for (auto &entry : meshGroups) {
            const VECTOR<bool> &flags = meshGroupPreloaded[entry.first];
            for (std::size_t i = 0; i < entry.second.size(); ++i) {
                if (i < flags.size() && !flags[i])
                    translateBy(entry.second[i], head);
            }
        }
    }
}

} // namespace qorv
