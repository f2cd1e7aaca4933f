// Hostile character files: garbage, NUL bytes, cut lines, lines too long, members failing their
// CRC, meshes that do not load, paths that leave the folder. Each ends in the reader's own
// result and message, never a crash, and a model opened before keeps its state. NULL driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "ZipTestArchive.h"

using qorvtest::BoxObj;
using qorvtest::Dump;
using qorvtest::DumpLines;
using qorvtest::ModelLog;
using qorvtest::NullDevice;
using qorvtest::TempDir;

namespace {

class ModelHostile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("witness/head.obj", BoxObj(0, 0, 0, 1, 1, 1));
        witness_ = device_.NewModel();
        const std::string path = dir_.write(
            "witness/char.bm", "Version 3.0\nBONE\npivot_head 1 1 1\nMODEL\nmodel_head head.obj\n"
                               "expression_neutral 0 1 0 1 0 0\nANIMATION\nwalk_speed 3\n");
        ASSERT_EQ(witness_->Open(path.c_str()), 0);
        witnessDump_ = Dump(*witness_, 0);
        log_.Clear();
    }
    void TearDown() override {
        // Whatever the hostile file did, the model opened before is as it was.
        EXPECT_EQ(Dump(*witness_, 0), witnessDump_);
    }
    // Opens the bytes as a character file (or as an archive when the name says so).
    int OpenBytes(const std::string &bytes, const std::string &name = "hostile.bm") {
        model_ = device_.NewModel();
        return model_->Open(dir_.write(name, bytes).c_str());
    }

    TempDir dir_;
    NullDevice device_;
    ModelLog log_;
    std::unique_ptr<qorv::Model> witness_;
    std::string witnessDump_;
    std::unique_ptr<qorv::Model> model_;
};

std::string Bytes(std::size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    unsigned x = seed;
    for (char &c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

// A number line of `length` bytes; leading zeros keep its value (7) one a float holds.
std::string Line(std::size_t length) {
    return "walk_speed " + std::string(length - 12, '0') + "7";
}

TEST_F(ModelHostile, LineLengthsAtTheLimit) {
    // At most 1024 bytes a line, a CR before the LF not counted; a longer line fails the
    // reader with one message naming the file and the line, in the stream and in memory alike.
    // In memory a CR ends a line of its own.
    struct Case {
        std::string line;
        int plain, archived;
    } cases[] = {
        {Line(1024), 0, 0},           {Line(1024) + "\r", 0, 0}, {Line(1025), -1, -1},
        {Line(1024) + "\r\r", -1, 0}, {Line(5000), -1, -1},
    };
    for (const Case &c : cases) {
        for (bool archived : {false, true}) {
            const int result = archived ? c.archived : c.plain;
            SCOPED_TRACE(std::to_string(c.line.size()) + (archived ? " archived" : " plain"));
            const std::string text = "Version 3.0\nANIMATION\n" + c.line + "\nspeed_all 2\n";
            if (archived) {
                ziptest::Member member;
                member.name = "long.bm";
                member.data = text;
                EXPECT_EQ(OpenBytes(ziptest::BuildArchive({member}), "long.zip"), result);
            } else {
                EXPECT_EQ(OpenBytes(text), result);
            }
            const std::string file = dir_.file(archived ? "long.zip" : "hostile.bm");
            EXPECT_EQ(log_.Messages(),
                      result == 0 ? std::vector<std::string>{}
                                  : std::vector<std::string>{"Model: Character file [" + file +
                                                             "]: line 3 is longer than 1024 "
                                                             "characters."});
            log_.Clear();
            EXPECT_EQ(model_->GetKind(), result == 0 ? 0 : -1);
            // What was read before the long line stays in the description.
            EXPECT_EQ(model_->description.version, 3);
            EXPECT_EQ(model_->description.parameters.at("speed_all"), result == 0 ? 2.0f : 1.0f);
        }
    }
}

TEST_F(ModelHostile, ALongLineBeforeTheVersionFailsTheScan) {
    EXPECT_EQ(OpenBytes(Line(2000) + "\nVersion 3.0\n"), -1);
    EXPECT_EQ(log_.Messages(),
              std::vector<std::string>{"Model: Character file [" + dir_.file("hostile.bm") +
                                       "]: line 1 is longer than 1024 "
                                       "characters."});
    EXPECT_EQ(model_->GetKind(), -1);
}

TEST_F(ModelHostile, GarbageEndsInAResult) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        const std::string garbage = Bytes(3000 + seed * 517, seed);
        const int plain = OpenBytes(garbage);
        EXPECT_TRUE(plain == 0 || plain == -1);
        // After a valid version line the 3.0 reader takes the garbage: lines too long fail it,
        // the rest reads as unknown keys.
        const int read = OpenBytes("Version 3.0\nMODEL\n" + garbage);
        EXPECT_TRUE(read == 0 || read == -1);
        EXPECT_EQ(OpenBytes("Version 3.0\nBONE\n" + garbage, "garbage.zip"), -1);
    }
}

TEST_F(ModelHostile, ANulEndsTheTextOfItsLine) {
    ASSERT_EQ(OpenBytes(std::string("Version 3.0\nANIMATION\nwalk_speed 5\0 9\nturn_speed\0 4\n"
                                    "MODEL\nmodel_hip hi\0p.obj\n\0chracter_type skinned_mesh\n",
                                    103)),
              0);
    EXPECT_EQ(model_->description.parameters.at("walk_speed"), 5.0f);
    EXPECT_EQ(model_->description.parameters.at("turn_speed"), 5.0f);
    EXPECT_EQ(model_->description.meshFiles.at("hip"), dir_.path() + "/hi");
    EXPECT_EQ(model_->meshes.at("hip"), nullptr);
    EXPECT_EQ(model_->GetKind(), 0);
}

TEST_F(ModelHostile, AFileCutMidLineKeepsWhatItHas) {
    ASSERT_EQ(OpenBytes("Version 3.0\nBONE\npivot_hip 1 2"), 0);
    const qorv::JointData &hip = model_->description.pivots.at("hip");
    EXPECT_EQ(std::vector<float>({hip.mx, hip.my, hip.mz}), std::vector<float>({1, 2, 0}));
    ASSERT_EQ(OpenBytes("Version 3.0\nANIMATION\nwalk_speed 1."), 0);
    EXPECT_EQ(model_->description.parameters.at("walk_speed"), 1.0f);
    ASSERT_EQ(OpenBytes("Version 3.0\nMODEL\nexpression_neutral 4 -"), 0);
    EXPECT_EQ(model_->description.expressions.at("expression_neutral").at("mouth_open"), -1);
}

TEST_F(ModelHostile, MeshesThatDoNotLoadLeaveNullEntries) {
    // Files that do not load. (Irrlicht's own OBJ loader is not made for broken OBJ text: it
    // may crash on it, which is no test of the model reader.)
    dir_.write("empty.obj", "");
    dir_.write("text.xyz", "not a mesh");
    ASSERT_EQ(OpenBytes("Version 3.0\nBONE\npivot_head 1 1 1\nMODEL\nmodel_a missing.obj\n"
                        "model_c empty.obj\nmodel_e text.xyz\nmodel_f missing.obj\n"
                        "model_f empty.obj\nmodel_g /\n"),
              0);
    EXPECT_EQ(model_->meshes.at("a"), nullptr);
    EXPECT_EQ(model_->meshes.at("e"), nullptr);
    EXPECT_EQ(model_->meshes.at("g"), nullptr);
    EXPECT_EQ(model_->meshGroups.at("f").at(0), nullptr);
    // Whatever the loader made of the others is there or null; a release gives it all back.
    model_->Release();
    EXPECT_TRUE(model_->meshes.empty());
    EXPECT_TRUE(model_->meshGroups.empty());
}

TEST_F(ModelHostile, MeshPathsMayLeaveTheFolder) {
    // Not confined: a character file names its meshes where it likes.
    dir_.write("outside/hip.obj", BoxObj(0, 0, 0, 1, 1, 1));
    ASSERT_EQ(OpenBytes("Version 3.0\nMODEL\nmodel_hip ../outside/hip.obj\n", "in/char.bm"), 0);
    EXPECT_EQ(
        DumpLines(*model_, 0, "mesh "),
        std::vector<std::string>{"mesh hip ../outside/hip.obj preloaded 0 static -1 0 0 0 1 1"});
}

TEST_F(ModelHostile, AMemberFailingItsCrcIsNotRead) {
    ziptest::Member character;
    character.name = "chara/char.bm";
    character.data = "Version 3.0\nANIMATION\nwalk_speed 4\n";
    character.crc = ziptest::Crc(character.data) ^ 1u;
    ziptest::Member mesh;
    mesh.name = "chara/hip.obj";
    mesh.data = BoxObj(0, 0, 0, 1, 1, 1);
    // The member's bytes are refused: the archive file itself is then read as the character
    // file, which is no 3.0 file and names no model file (the older reader's defaults give
    // "walk_speed" 1, never the member's 4).
    EXPECT_EQ(OpenBytes(ziptest::BuildArchive({character, mesh}), "crc.zip"), -1);
    const auto walkSpeed = model_->description.parameters.find("walk_speed");
    EXPECT_TRUE(walkSpeed == model_->description.parameters.end() || walkSpeed->second != 4.0f);
    EXPECT_EQ(model_->GetKind(), -1);
}

TEST_F(ModelHostile, AMeshMemberFailingItsCrcLoadsAsNull) {
    ziptest::Member character;
    character.name = "char.bm";
    character.data = "Version 3.0\nMODEL\nmodel_hip hip.obj\n";
    ziptest::Member mesh;
    mesh.name = "hip.obj";
    mesh.data = BoxObj(0, 0, 0, 1, 1, 1);
    mesh.crc = ziptest::Crc(mesh.data) ^ 1u;
    ASSERT_EQ(OpenBytes(ziptest::BuildArchive({character, mesh}), "meshcrc.zip"), 0);
    EXPECT_EQ(model_->meshes.at("hip"), nullptr);
}

TEST_F(ModelHostile, AnArchiveThatIsNoArchive) {
    const std::string path = dir_.file("fake.zip");
    EXPECT_EQ(OpenBytes(Bytes(2000, 11), "fake.zip"), -1);
    const std::vector<std::string> messages = log_.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Model: the character archive [" + path +
                                   "] is damaged or holds no character file (.bm); the "
                                   "character is not read.");
    EXPECT_EQ(OpenBytes("", "zero.qrz"), -1);
}

TEST_F(ModelHostile, ANumberNoFloatHoldsRefusesTheFileNamingItsLine) {
    // The model file of the older cases is m.bmo beside the character file.
    struct Case {
        const char *what;
        std::string bm;
        std::string bmo;
        std::string file; // the file the message names, in the test's folder
        int line;
    } cases[] = {
        {"a 3.0 parameter", "Version 3.0\nANIMATION\nwalk_speed 1e39\n", "", "hostile.bm", 3},
        {"a 3.0 pivot", "Version 3.0\nBONE\npivot_head 1 -inf 0\n", "", "hostile.bm", 3},
        {"comments and blank lines count", "Version 3.0\n# note\n\nBONE\ntranslate_hip 0 0 NaN\n",
         "", "hostile.bm", 5},
        {"the negative end after a fitting number",
         "Version 3.0\nANIMATION\nspeed_all 3.4e38\nwalk_speed -3.5e38\n", "", "hostile.bm", 4},
        {"an older parameter", "Version 1.2\nModelFile m.bmo\nwalk_stride 1e39\n", "", "hostile.bm",
         3},
        // Fits as written, not once its older unit is scaled: -3 times 2e38.
        {"an older name scaled past a float", "talk_upjaw_degree 2e38\nModelFile m.bmo\n", "",
         "hostile.bm", 1},
        {"a translation of an older model file", "ModelFile m.bmo\n",
         "# mesh\n\nhead_translate 0 infinity 0\n", "m.bmo", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir_.write("m.bmo", c.bmo);
        log_.Clear();
        EXPECT_EQ(OpenBytes(c.bm), -1);
        EXPECT_EQ(model_->GetKind(), -1);
        EXPECT_TRUE(model_->meshes.empty());
        EXPECT_EQ(log_.Messages(),
                  std::vector<std::string>{"Model: Character or model file [" + dir_.file(c.file) +
                                           "] has a number that no float holds on line " +
                                           std::to_string(c.line) + "."});
    }
}

TEST_F(ModelHostile, ANumberNoFloatHoldsInAnArchiveNamesTheArchive) {
    ziptest::Member character;
    character.name = "chara/char.bm";
    character.data = "Version 3.0\nANIMATION\nwalk_speed 4\nturn_speed 1e300\n";
    EXPECT_EQ(OpenBytes(ziptest::BuildArchive({character}), "numbers.zip"), -1);
    EXPECT_EQ(log_.Messages(), std::vector<std::string>{"Model: Character or model file [" +
                                                        dir_.file("numbers.zip") +
                                                        "] has a number that no float holds on "
                                                        "line 4."});
}

TEST_F(ModelHostile, NumbersAtTheEndsOfAFloatAreRead) {
    ASSERT_EQ(OpenBytes("Version 3.0\nBONE\npivot_head -3.4e38 1e-50 2\nANIMATION\n"
                        "walk_speed 3.4e38\nturn_speed abc\n"),
              0);
    EXPECT_TRUE(log_.Messages().empty());
    const qorv::JointData &head = model_->description.pivots.at("head");
    EXPECT_EQ(std::vector<float>({head.mx, head.my, head.mz}),
              std::vector<float>({-3.4e38f, 0.0f, 2.0f}));
    EXPECT_EQ(model_->description.parameters.at("walk_speed"), 3.4e38f);
    EXPECT_EQ(model_->description.parameters.at("turn_speed"), 0.0f);
}

} // namespace
