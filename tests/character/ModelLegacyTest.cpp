// The reader of character files of versions 1.0 to 1.2 and their model files: the older
// parameter names, the line rules, the model file's keys and meshes, the failures with their
// messages, and archives. NULL driver, fixtures written by the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "ZipTestArchive.h"

using qorvtest::BoxObj;
using qorvtest::ModelLog;
using qorvtest::NullDevice;
using qorvtest::TempDir;

namespace {

// The fixture behind the suites below. Their names are aliases of this one type, so gtest reports
// them as separate suites while they share the helpers; a member added here reaches them all.
class LegacyTest : public ::testing::Test {
protected:
    // Writes the character file and, unless `bmo` is null, the model file "m.bmo"; opens a new
    // model on the character file.
    int Open(const std::string &bm, const char *bmo = "") {
        // The default is an empty model file and not an absent one, because a ModelFile line has
        // to name a file that opens. Tests of character file keys can so leave the model file out
        // of sight.
        if (bmo)
            dir_.write("m.bmo", bmo);
        // The old model goes when the new one is assigned, so a second Open in a test starts
        // without state of the first. References taken into model_->description before that call
        // dangle after it.
        model_ = device_.NewModel();
        return model_->Open(dir_.write("char.bm", bm).c_str());
    }
    // NAN equals nothing, itself included, so an EXPECT_EQ on a missing key fails and cannot pass
    // as a stored 0. For the same reason absence has to be asked of HasParameter and cannot be
    // compared here.
    float Parameter(const std::string &key) const {
        const auto found = model_->description.parameters.find(key);
        return found == model_->description.parameters.end() ? NAN : found->second;
    }
    bool HasParameter(const std::string &key) const {
        return model_->description.parameters.count(key) != 0;
    }

    TempDir dir_;
    NullDevice device_;
    ModelLog log_;
    // Declared after device_, so it is destroyed before the device that made it. Keep that order
    // when adding members.
    std::unique_ptr<qorv::Model> model_;
};

using LegacyNames = LegacyTest;
using LegacyReader = LegacyTest;
using LegacyModelFile = LegacyTest;
using LegacyFailure = LegacyTest;
using LegacyArchive = LegacyTest;

TEST_F(LegacyNames, EveryOlderNameIsStoredUnderItsNewNameWithItsChange) {
    struct Row {
        const char *key;
        const char *value;
        const char *stored;
        float expected;
    } rows[] = {
        {"length_body", "0.25", "length_chest", 0.25f},
        {"hiplevel_initpose", "0.75", "initpose_hiplevel", 0.75f},
        {"hiplevel_stand", "0.5", "initpose_hiplevel", 0.5f},
        {"thickness_foot", "0.125", "length_foot", 0.125f},
        {"initpose_LeftUpperArm_rotx", "11", "initpose_l_shoulder_rotx", 11.0f},
        {"initpose_LeftUpperArm_roty", "12", "initpose_l_shoulder_roty", 12.0f},
        {"initpose_LeftUpperArm_rotz", "13", "initpose_l_shoulder_rotz", 13.0f},
        {"initpose_RightUpperArm_rotx", "-11", "initpose_r_shoulder_rotx", -11.0f},
        {"initpose_RightUpperArm_roty", "-12", "initpose_r_shoulder_roty", -12.0f},
        {"initpose_RightUpperArm_rotz", "-13", "initpose_r_shoulder_rotz", -13.0f},
        {"initpose_LeftLowerArm_rotx", "20", "initpose_l_elbow_rotx", 20.0f},
        {"angle_armLL_stand", "30", "initpose_l_elbow_rotx", -30.0f},
        {"initpose_RightLowerArm_rotx", "21", "initpose_r_elbow_rotx", 21.0f},
        {"angle_armRL_stand", "-7.5", "initpose_r_elbow_rotx", 7.5f},
        {"initpose_LeftHand_roty", "5", "initpose_l_wrist_roty", 5.0f},
        {"initpose_RightHand_roty", "-5", "initpose_r_wrist_roty", -5.0f},
        {"hiplevel_sit", "0.4", "sit_hiplevel", 0.4f},
        {"hipzpos_sit", "-0.45", "sit_hipposition", -0.45f},
        {"shiver_degree", "1.8", "shake_degree", 1.0f},
        {"walkstopsit_speed", "0.13", "walk_speed", 1.0f},
        {"walkstopsit_stroke", "0.85", "walk_stride", 0.85f},
        {"walkstopsit_raise", "0.0425", "walk_raise", 0.0425f},
        {"walkstopsit_waistline", "0.8875", "walk_waistlevel", 0.8875f},
        {"watch_speed", "0.2", "watch_speed", 1.0f},
        {"gesture_sw", "1", "gesture_switch", 1.0f},
        {"gesture_stress_degree", "2", "gesture_degree", 0.5f},
        {"gesture_stress_speed", "0.1", "gesture_speed", 1.0f},
        {"swing_sw", "1", "swing_switch", 1.0f},
        {"blink_sw", "0", "blink_switch", 0.0f},
        {"turn_speed", "0.3", "turn_speed", 1.0f},
        {"talk_lipsync_degree", "0.5", "talk_lipsync", 0.5f},
        {"talk_lowjaw_degree", "1", "talk_lipsync_jaw", -1.67f},
        {"talk_upjaw_degree", "1", "talk_lipsync_skull_rotation", -3.0f},
    };
    // Guards the table against a row lost in an edit; a new row needs this count raised with it.
    ASSERT_EQ(sizeof rows / sizeof rows[0], 33u);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        // One row to a file keeps the rows apart. The foot length is added to the hip levels, so a
        // thickness_foot line beside hiplevel_stand 0.5 would change the 0.5 expected there.
        ASSERT_EQ(
            Open(std::string("Version 1.1\nModelFile m.bmo\n") + row.key + " " + row.value + "\n"),
            0);
        EXPECT_EQ(Parameter(row.stored), row.expected);
        // watch_speed and turn_speed are stored under the name they had, so for them the key must
        // exist. For the other rows the older name must not stay beside the new one. The
        // std::string makes this a comparison of text, not of pointers.
        if (std::string(row.key) != row.stored) {
            EXPECT_FALSE(HasParameter(row.key));
        }
    }
}

// For watch_speed and turn_speed the name cannot tell the older unit from the new one, so the
// reader divides regardless: 1 / 0.2 is 5 and 0.6 / 0.3 is 2. Where the name did change, it
// decides: shiver_degree 0.9 becomes 0.9 / 1.8 = 0.5, while shake_degree 0.9 stays 0.9.
TEST_F(LegacyNames, TheSpeedsThatKeepTheirNamesAreAlwaysDividedTheNewNamesNever) {
    struct Row {
        const char *line;
        const char *key;
        float expected;
    } rows[] = {
        {"watch_speed 1", "watch_speed", 5.0f},
        {"turn_speed 0.6", "turn_speed", 2.0f},
        {"shiver_degree 0.9", "shake_degree", 0.5f},
        {"shake_degree 0.9", "shake_degree", 0.9f},
        {"walk_speed 2", "walk_speed", 2.0f},
        {"talk_lipsync_jaw -0.5", "talk_lipsync_jaw", -0.5f},
        {"gesture_degree 3", "gesture_degree", 3.0f},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        ASSERT_EQ(Open(std::string("ModelFile m.bmo\n") + row.line + "\n"), 0);
        EXPECT_EQ(Parameter(row.key), row.expected);
    }
}

TEST_F(LegacyReader, TheFootIsAddedToBothHipLevelsAfterTheLastLine) {
    // length_foot stands after the hip level on purpose: adding the foot while reading
    // hiplevel_stand would miss it. The sum is 0.9 + 0.1 = 1, and the waist level, not given,
    // counts as 0 and becomes 0.1.
    ASSERT_EQ(Open("hiplevel_stand 0.9\nModelFile m.bmo\nlength_foot 0.1\n"), 0);
    EXPECT_EQ(Parameter("initpose_hiplevel"), 1.0f);
    EXPECT_EQ(Parameter("walk_waistlevel"), 0.1f);
    EXPECT_EQ(Parameter("length_foot"), 0.1f);
    // Both sums are stored even when nothing was given.
    ASSERT_EQ(Open("ModelFile m.bmo\n"), 0);
    // Parameter gives NAN for a missing key, so these zeros show that the entries exist.
    EXPECT_EQ(Parameter("initpose_hiplevel"), 0.0f);
    EXPECT_EQ(Parameter("walk_waistlevel"), 0.0f);
    EXPECT_EQ(Parameter("length_foot"), 0.0f);
}

TEST_F(LegacyReader, DefaultsFillOnlyWhatTheFileLeftOut) {
    // speed_all 0 tells a value given as zero from one left out: a default that looked for 0
    // instead of a missing key would overwrite it.
    ASSERT_EQ(Open("ModelFile m.bmo\ngesture_degree 2.5\nspeed_all 0\n"), 0);
    EXPECT_EQ(model_->GetKind(), 1);
    EXPECT_EQ(model_->description.version, 2); // no "Version" line
    EXPECT_EQ(Parameter("gesture_degree"), 2.5f);
    EXPECT_EQ(Parameter("speed_all"), 0.0f);
    EXPECT_EQ(Parameter("gesture_speed"), 1.0f);
    EXPECT_EQ(Parameter("swing_degree"), 1.0f);
    EXPECT_EQ(Parameter("swing_speed"), 1.0f);
    EXPECT_EQ(Parameter("blink_interval_time"), 3.0f);
    EXPECT_EQ(Parameter("blink_duration_closed"), 0.05f);
    EXPECT_EQ(Parameter("talk_lipsync"), 1.0f);
    // A walk at speed 0 would never end: without the older key the walk takes speed 1.
    EXPECT_EQ(Parameter("walk_speed"), 1.0f);
    // No default is stored for these keys, so whoever reads the parameters must expect them to be
    // missing.
    for (const char *key : {"shake_degree", "gesture_switch", "swing_switch", "blink_switch",
                            "l_eye_limit_rx", "r_eye_limit_ry", "watch_speed", "turn_speed"})
        EXPECT_FALSE(HasParameter(key)) << key;
    // The older key converts as it always did.
    ASSERT_EQ(Open("ModelFile m.bmo\nwalkstopsit_speed 0.26\n"), 0);
    // 0.26 / 0.13 is 2, and the default speed of 1 does not replace it.
    EXPECT_EQ(Parameter("walk_speed"), 2.0f);
}

TEST_F(LegacyReader, CharacterFileKeys) {
    ASSERT_EQ(Open("Version 1.0\nModelFile m.bmo\nmodel_type oneskin\nt_pose true\n"
                   "talk_default_voice woman_en\n"
                   "expression_happy 1 2 3\n"),
              0);
    // The stored version is a code, not the number on the line: 1.0 gives 0, and a file without a
    // Version line gives 2.
    EXPECT_EQ(model_->description.version, 0);
    // model_type sets the kind: oneskin gives 4, separates gives 1. An X-file line in the model
    // file can lead to 4 as well.
    EXPECT_EQ(model_->GetKind(), 4);
    EXPECT_TRUE(model_->tPose);
    EXPECT_EQ(model_->description.defaultVoice, "woman_en");
    // The numbers fill the parts in the order mouth_close, mouth_open, eye_close, eye_open,
    // eyebrow, ear. Those the line does not give are -1, not 0.
    const std::map<std::string, std::int32_t> happy = {{"mouth_close", 1}, {"mouth_open", 2},
                                                       {"eye_close", 3},   {"eye_open", -1},
                                                       {"eyebrow", -1},    {"ear", -1}};
    EXPECT_EQ(model_->description.expressions.at("expression_happy"), happy);

    // "3.00" equals 3.0 as a number but does not select the 3.0 reader, so the choice goes by the
    // text. The file is read by the older rules and gets version 2. For t_pose, "yes" does not
    // count as true.
    ASSERT_EQ(Open("Version 3.00\nModelFile m.bmo\nmodel_type separates\nt_pose yes\n"), 0);
    EXPECT_EQ(model_->description.version, 2);
    EXPECT_EQ(model_->GetKind(), 1);
    EXPECT_FALSE(model_->tPose);
    // A second Version line does not hand the file over to the 3.0 reader halfway: ModelFile still
    // counts and the open succeeds.
    ASSERT_EQ(Open("Version 1.1\nModelFile m.bmo\nVersion 3.0\n"), 0);
    EXPECT_EQ(model_->description.version, 2);
}

// The words are bits, combined within a line and across lines: swing gives 4, and a later
// twist+arm adds 8 and 2, which makes 14. The 3 stands in when no word matched and is not a base
// to add to, or swing alone would give 7.
TEST_F(LegacyReader, GestureWordsAddUpAndNothingKnownGivesThree) {
    struct Case {
        const char *lines;
        int expected;
    } cases[] = {
        {"gesture_type nothing+known\n", 3},
        {"gesture_type swing\n", 4},
        {"gesture_type swing\ngesture_type twist+arm\n", 4 | 8 | 2},
        {"gesture_type stress+tiltleft\n", 1 | 32},
        {"", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        ASSERT_EQ(Open(std::string("ModelFile m.bmo\n") + c.lines), 0);
        EXPECT_EQ(model_->description.gestureType, c.expected);
    }
}

TEST_F(LegacyReader, LinesAreReadAsTheyStand) {
    // The order of these lines matters: the line of blanks must follow expression_sad directly,
    // because it takes up the key of the line before it.
    ASSERT_EQ(Open("# a comment\n"
                   "\n"
                   "ModelFile m.bmo\n"
                   " #not_a_comment 4\n"
                   "// 7\n"
                   "walk_stride 0.5 // 9\n"
                   "\twalk_raise\t0.25  \n"
                   "expression_sad 1 2 3 4 5 6\n"
                   "   \n"),
              0);
    // A '#' makes a comment only as the first character of the line; after a blank it is part of a
    // key. "//" is no comment mark at all, so "// 7" stores 7 under the key "//".
    EXPECT_EQ(Parameter("#not_a_comment"), 4.0f);
    EXPECT_EQ(Parameter("//"), 7.0f);
    // The first word after the key is the value; the "// 9" behind it is ignored.
    EXPECT_EQ(Parameter("walk_stride"), 0.5f);
    EXPECT_EQ(Parameter("walk_raise"), 0.25f);
    // The line of blanks repeats the key; its numbers are missing.
    const std::map<std::string, std::int32_t> sad = {{"mouth_close", -1}, {"mouth_open", -1},
                                                     {"eye_close", -1},   {"eye_open", -1},
                                                     {"eyebrow", -1},     {"ear", -1}};
    // The repeated key replaces the whole entry, so nothing is left of the 1 to 6 read first.
    EXPECT_EQ(model_->description.expressions.at("expression_sad"), sad);
}

TEST_F(LegacyReader, KeyAndValueCarryOnIntoTheModelFile) {
    dir_.write("a.obj", BoxObj(0, 0, 0, 1, 1, 1));
    // The character file's last line leaves "legLU a.obj"; the model file's line of blanks
    // repeats it, and a one-word line keeps the value.
    ASSERT_EQ(Open("ModelFile m.bmo\nlegLU a.obj\n", "  \nfootL\n"), 0);
    // In the character file legLU is no mesh key. It is stored like an unknown parameter, and
    // "a.obj", being no number, reads as 0. The same pair becomes a mesh once the model file's
    // first line repeats it.
    EXPECT_EQ(Parameter("legLU"), 0.0f);
    EXPECT_EQ(model_->description.meshFiles.at("l_hip"), dir_.file("a.obj"));
    // footL brings a new key and no value, so it takes over "a.obj" and is stored under l_ankle.
    EXPECT_EQ(model_->description.meshFiles.at("l_ankle"), dir_.file("a.obj"));
    EXPECT_NE(model_->meshes.at("l_hip"), nullptr);
}

TEST_F(LegacyModelFile, KeysOfTheModelFile) {
    dir_.write("a.obj", BoxObj(0, 0, 0, 1, 1, 1));
    ASSERT_EQ(Open("ModelFile m.bmo\n", "face_animation expression_onin\n"
                                        "type_mouth morph_mouth\n"
                                        "lip_sync mouth\n"
                                        "eye_blink eye\n"
                                        "legLU a.obj\n"
                                        "handR a.obj\n"
                                        "hair a.obj\n"
                                        "X-file a.obj\n"
                                        "earL a.obj\n"
                                        "earL missing.obj\n"
                                        "earL a.obj\n"
                                        "hip_translate 1 2 3\n"
                                        "neck_translate 0.5\n"
                                        "other_key value\n"
                                        "head a.OBJ\n"),
              0);
    const qorv::ModelDescription &d = model_->description;
    EXPECT_EQ(model_->GetKind(), 1);
    EXPECT_EQ(d.faceAnimation, "expression_onin");
    EXPECT_EQ(d.animationTypes,
              (std::map<std::string, std::string>{{"type_mouth", "morph_mouth"}}));
    EXPECT_EQ(d.lipsyncObject, "mouth");
    EXPECT_EQ(d.blinkObject, "eye");
    const std::string a = dir_.file("a.obj");
    // Comparing the whole map also shows what is not in it: legLU and handR appear only under
    // their new names, and earL is kept in the lists below instead.
    EXPECT_EQ(d.meshFiles, (std::map<std::string, std::string>{
                               {"X-file", a}, {"hair", a}, {"l_hip", a}, {"r_wrist", a}}));
    // Repeated earL lines add up in file order, duplicates included, where a plain mesh key holds
    // a single path.
    EXPECT_EQ(d.meshFileLists.at("earL"),
              (std::vector<std::string>{a, dir_.file("missing.obj"), a}));
    ASSERT_EQ(model_->meshGroups.at("earL").size(), 3u);
    EXPECT_NE(model_->meshGroups.at("earL")[0], nullptr);
    // A mesh that does not load keeps its place as null, so index 1 in the group still matches
    // index 1 in the file list. Code walking a group has to check for null.
    EXPECT_EQ(model_->meshGroups.at("earL")[1], nullptr);
    // Both entries name one file and hold the same mesh pointer, so changing the mesh through one
    // changes it for the other.
    EXPECT_EQ(model_->meshGroups.at("earL")[0], model_->meshGroups.at("earL")[2]);
    EXPECT_NE(model_->meshes.at("X-file"), nullptr);
    // X-file with an ".obj" value is an ordinary mesh: it goes into the mesh map, the kind stays 1
    // and xFile stays empty. The ".x" extension is what makes the difference.
    EXPECT_EQ(model_->skinnedMesh, nullptr);
    EXPECT_TRUE(d.xFile.empty());
    ASSERT_EQ(d.translates.size(), 2u);
    const qorv::JointData &hip = d.translates.at("hip_translate");
    EXPECT_EQ(hip.mx, 1.0f);
    EXPECT_EQ(hip.my, 2.0f);
    EXPECT_EQ(hip.mz, 3.0f);
    const qorv::JointData &neck = d.translates.at("neck_translate");
    // Numbers missing from a translate line read as 0, unlike those of an expression line, which
    // become -1.
    EXPECT_EQ(neck.mx, 0.5f);
    EXPECT_EQ(neck.my, 0.0f);
    EXPECT_EQ(neck.mz, 0.0f);
    // Unknown keys are dropped in the model file, whereas the character file stores them as
    // parameters.
    EXPECT_FALSE(HasParameter("other_key"));
    EXPECT_EQ(d.meshFiles.count("head"), 0u); // the extension is case-sensitive
}

TEST_F(LegacyModelFile, XFilesMakeAOneSkinModel) {
    // A ".x" value names a part under its own word; the key "X-file" names the skinned mesh.
    ASSERT_EQ(Open("ModelFile m.bmo\n", "legLU leg.x\nX-file body.x\n"), 0);
    const qorv::ModelDescription &d = model_->description;
    EXPECT_EQ(model_->GetKind(), 4);
    // With an ".x" value legLU is not renamed to l_hip as it is with an ".obj" value.
    EXPECT_EQ(d.meshFiles, (std::map<std::string, std::string>{{"legLU", dir_.file("leg.x")}}));
    EXPECT_EQ(d.xFile, dir_.file("body.x"));
    EXPECT_EQ(model_->meshes.at("legLU"), nullptr); // the file does not exist
    EXPECT_EQ(model_->skinnedMesh, nullptr);
}

TEST_F(LegacyModelFile, MeshesAreNamedAfterTheCharacterFilesFolder) {
    dir_.write("a.obj", BoxObj(0, 0, 0, 1, 1, 1));
    // The model file lies one folder below the mesh. Were names resolved from the model file's
    // folder, "a.obj" would become models/a.obj, which does not exist, and the mesh would be null.
    dir_.write("models/m.bmo", "chest a.obj\n");
    model_ = device_.NewModel();
    ASSERT_EQ(model_->Open(dir_.write("char.bm", "ModelFile models/m.bmo\n").c_str()), 0);
    EXPECT_EQ(model_->description.meshFiles.at("chest"), dir_.file("a.obj"));
    EXPECT_NE(model_->meshes.at("chest"), nullptr);
}

TEST_F(LegacyFailure, MessagesNameTheFiles) {
    // 1102 characters, past the limit of 1024. The same line is used in both files because the
    // messages differ: the one for the character file gives the line number, the one for the model
    // file does not.
    const std::string longLine = "k " + std::string(1100, 'x') + "\n";
    struct Case {
        const char *name;
        std::string bm;
        std::string bmo; // written as m.bmo
        std::string message;
    } cases[] = {
        {"no model file name", "Version 1.2\nwalk_stride 1\n", "",
         "Model: Model file name (.bmo file name) is not specified in character file [%bm]."},
        {"no model file", "ModelFile none.bmo\n", "",
         "Model: Failed to open model file [%dir/none.bmo] for character."},
        {"long model line", "ModelFile m.bmo\n", longLine,
         "Model: Line of model file [%dir/m.bmo] for character is too long."},
        {"long character line", "ModelFile m.bmo\n" + longLine, "",
         "Model: Character file [%bm]: line 2 is longer than 1024 characters."},
    };
    // The missing model file is called none.bmo because Open writes an m.bmo for each of these
    // cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        EXPECT_EQ(Open(c.bm, c.bmo.c_str()), -1);
        EXPECT_EQ(model_->GetKind(), -1);
        // A failed open leaves no file name behind, so the model does not look as if it held the
        // character.
        EXPECT_TRUE(model_->fileName.empty());
        std::vector<std::string> expected;
        if (!c.message.empty()) {
            // The temporary folder is known only at run time, so the table holds %bm and %dir in
            // place of the paths. Just the first of each is replaced; a message naming a path
            // twice would need a loop.
            std::string message = c.message;
            const std::size_t bm = message.find("%bm");
            if (bm != std::string::npos)
                message.replace(bm, 3, dir_.file("char.bm"));
            const std::size_t folder = message.find("%dir");
            if (folder != std::string::npos)
                message.replace(folder, 4, dir_.path());
            expected.push_back(message);
        }
        EXPECT_EQ(log_.Messages(), expected);
    }
}

TEST_F(LegacyFailure, AFailedReadGivesItsMeshesBack) {
    dir_.write("a.obj", BoxObj(0, 0, 0, 1, 1, 1));
    // Taken before the open, since chest a.obj is loaded before the long line fails the read. A
    // mesh dropped from the model but left in the cache would make the count one higher.
    const irr::s32 before = device_.cache()->getMeshCount();
    // The model file line that is too long comes after a mesh line.
    ASSERT_EQ(
        Open("ModelFile m.bmo\n", ("chest a.obj\nk " + std::string(1100, 'y') + "\n").c_str()), -1);
    EXPECT_TRUE(model_->meshes.empty());
    EXPECT_EQ(device_.cache()->getMeshCount(), before);
}

ziptest::Member Member(const std::string &name, const std::string &data) {
    ziptest::Member member;
    member.name = name;
    member.data = data;
    return member;
}

TEST_F(LegacyArchive, TheFirstModelFileOfTheArchiveIsReadWhateverTheNameSays) {
    // ModelFile names other.bmo, but first.bmo comes earlier in the archive. The two give
    // different keys, so chest in the result, and no head, tells which one was read.
    const std::string path = dir_.write(
        "c.zip", ziptest::BuildArchive({Member("chara/char.bm", "ModelFile other.bmo\n"),
                                        Member("chara/first.bmo", "chest box.obj\n"),
                                        Member("chara/other.bmo", "head box.obj\n"),
                                        Member("chara/box.obj", BoxObj(0, 0, 0, 1, 1, 1))}));
    model_ = device_.NewModel();
    ASSERT_EQ(model_->Open(path.c_str()), 0);
    EXPECT_EQ(model_->archiveFolder, "chara/");
    // Mesh paths are built from the character file's folder inside the archive, not from the
    // folder on disk.
    EXPECT_EQ(model_->description.meshFiles,
              (std::map<std::string, std::string>{{"chest", "chara/box.obj"}}));
    EXPECT_NE(model_->meshes.at("chest"), nullptr);
}

TEST_F(LegacyArchive, TheModelFileNameIsNeededEvenInAnArchive) {
    // The archive does hold a model file that could be taken, yet the missing ModelFile line fails
    // the read. The message gives the path of the archive, not the name of the member.
    const std::string path =
        dir_.write("d.zip", ziptest::BuildArchive({Member("char.bm", "walk_stride 1\n"),
                                                   Member("m.bmo", "chest box.obj\n")}));
    model_ = device_.NewModel();
    EXPECT_EQ(model_->Open(path.c_str()), -1);
    EXPECT_EQ(log_.Messages(),
              std::vector<std::string>{"Model: Model file name (.bmo file name) is not specified "
                                       "in character file [" +
                                       path + "]."});
}

TEST_F(LegacyArchive, WithoutAModelFileMemberTheFileBesideTheArchiveIsRead) {
    // "off" can come from this file alone, so finding it in the description proves the fallback.
    // Here the name on the ModelFile line does count, unlike in an archive that has a model file
    // member.
    dir_.write("beside.bmo", "face_animation off\n");
    const std::string path =
        dir_.write("e.zip", ziptest::BuildArchive({Member("char.bm", "ModelFile beside.bmo\n")}));
    model_ = device_.NewModel();
    ASSERT_EQ(model_->Open(path.c_str()), 0);
    EXPECT_EQ(model_->description.faceAnimation, "off");
}

} // namespace
