// The BVH reader: the texts it refuses, each with its own log line in Shift-JIS, and what it
// reads from the files it accepts: tree, bound names, hip height, frames and the pose at a time.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "BvhTestFiles.h"
#include "ModelTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "character/MotionCapture.h"
#include "foundation/Log.h"
#include "foundation/TextEncoding.h"

using qorv::JointData;
using qorv::ManData;
using qorv::MotionCapture;
using qorvtest::BvhBodyFile;
using qorvtest::BvhFrameLine;
using qorvtest::BvhStillFile;
using qorvtest::TempDir;

namespace {

// Writes generated BVH texts to a temporary folder, opens them with MotionCapture and checks the
// result, the log lines and the motion that was read. Most tests go through the fixture's Open,
// which clears the log, writes the file, opens it and compares the complete list of messages; an
// empty detail means that success is expected. Bad files are made from a good one by replacing a
// piece of its text, so a refusal can be traced to that change. The log's language is shared by
// the whole process: the fixture's log object sets Japanese and goes back to English when the test
// ends. The later tests cover extreme sizes, depths and numbers, and sampling at the ends of a
// motion.
const char kStart[] = "MotionCapture: BVH（モーションキャプチャデータ）ファイル[";
const char kStartTail[] = "]を読み込みを開始します。";
const char kErrorTail[] = "]の読み込み処理でエラーが発生しました。エラー詳細：";
const char kDoneTail[] = "]を読み込みを終了します。";
const char kHipText[] = "ROOT関節（腰の位置）を持ち上げるための関節が不足しています。";
const char kLinesText[] = "関節位置と関節回転角の時系列情報が不足しています。";
const char kFrameTimeText[] =
    "ファイル内にフレームタイム（FPS）の値が見つからないか、不正な値が指定されています。";
const char kTooDeepText[] = "JOINT の入れ子が深すぎます（64 段まで）。";

// Goes by way of wide characters, so that log lines can be compared with the UTF-8 literals of
// this source.
std::string Utf8OfSjis(const std::string &sjis) {
    std::string utf8;
    qorv::ConvertWideToMultiByte(qorv::WideOfSjis(sjis), utf8, qorv::CODE_KIND_UTF8);
    return utf8;
}

// Changes the first occurrence and no other. With the body file, "CHANNELS 3" therefore hits the
// first joint with three channels, as the root has six. A piece that is not found fails the test;
// otherwise a case could go on with the unchanged good file and say nothing about the change.
std::string Replaced(std::string text, const std::string &from, const std::string &to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// `insert` after the left ankle's block: the End Site's brace and the ankle's.
std::string AfterLeftAnkle(const std::string &text, const std::string &insert) {
    // The first End Site belongs to the left ankle. Each step of 2 passes a brace and its newline,
    // so the second search finds the ankle's brace and not the End Site's again. The insert thus
    // lands inside the knee's body, beside the JOINT it already has.
    std::size_t at = text.find("End Site");
    at = text.find("}\n", at) + 2;
    at = text.find("}\n", at) + 2;
    return text.substr(0, at) + insert + "\n" + text.substr(at);
}

// The engine log in Japanese, read back as UTF-8.
class BvhLog {
public:
    // The member log_ is made before this body runs and destroyed after the destructor's body, so
    // both changes of language happen while it exists.
    BvhLog() { qorv::Log::SetMode(qorv::E_LANGUAGE_JAPANESE); }
    ~BvhLog() { qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH); }
    std::vector<std::string> Messages() const {
        std::vector<std::string> lines;
        for (const std::string &line : log_.Messages())
            lines.push_back(Utf8OfSjis(line));
        return lines;
    }
    void Clear() { log_.Clear(); }

private:
    qorvtest::ModelLog log_;
};

// What a refused file must leave behind: no tree, no frames and no frame time, so that nothing
// half read can be played. GetFrame gives null even for index 0.
void ExpectEmpty(const MotionCapture &motion) {
    EXPECT_EQ(motion.GetRoot(), nullptr);
    EXPECT_EQ(motion.getFramecount(), 0);
    EXPECT_EQ(motion.GetMappedJointCount(), 0);
    EXPECT_EQ(motion.GetFrameTime(), 0.0f);
    EXPECT_EQ(motion.GetFrame(0), nullptr);
}

// Every test gets its own folder and log. The checks inside Open are EXPECTs and do not stop the
// caller, so a test that goes on to use the motion asserts on the returned value.
class Bvh : public ::testing::Test {
protected:
    //! Opens `text` as `name`; on failure expects the start line and the error line with
    //! `detail`, and an empty object.
    int Open(MotionCapture &motion, const std::string &text, const std::string &detail,
             const std::string &name = "m.bvh") {
        // Drops the lines of earlier calls, as the lists below are compared as a whole.
        log_.Clear();
        const std::string path = dir_.write(name, text);
        const int result = motion.Open(path.c_str());
        const std::vector<std::string> lines = log_.Messages();
        if (detail.empty()) {
            EXPECT_EQ(result, 0);
            // Exactly two lines, start and done: an additional warning would fail the test as
            // well.
            EXPECT_EQ(lines, (std::vector<std::string>{kStart + path + kStartTail,
                                                       kStart + path + kDoneTail}));
        } else {
            EXPECT_EQ(result, -1);
            // The start line comes first even when the file is refused for its name alone.
            EXPECT_EQ(lines, (std::vector<std::string>{kStart + path + kStartTail,
                                                       kStart + path + kErrorTail + detail}));
            ExpectEmpty(motion);
        }
        return result;
    }

    TempDir dir_;
    BvhLog log_;
};

TEST_F(Bvh, EveryRefusalLogsItsOwnText) {
    // Two frames, so that raising the count to 3 in the last case leaves the file one line short.
    const std::string good = BvhStillFile(2);
    // Each case has its own name, text and expected detail. The one without an End Site under the
    // ankle needs two changes: a LeftToe joint is opened between the ankle and its End Site, and a
    // brace before RightHip closes it. The braces balance, so the refusal is about the missing End
    // Site and not about the syntax.
    struct Case {
        const char *what;
        std::string text;
        std::string detail;
    } cases[] = {
        {"first word not in capitals", Replaced(good, "HIERARCHY", "Hierarchy"),
         "ファイル内に HIERARCHY が存在しないか、不正な位置に存在します。"},
        {"no ROOT", Replaced(good, "ROOT", "JOINT"),
         "ファイル内に ROOT が存在しないか、不正な位置に存在します。"},
        {"root named by a brace", Replaced(good, "ROOT Hips", "ROOT {"),
         "ファイル内に ROOT のノード名が見つかりません。"},
        {"joint named by a brace", Replaced(good, "JOINT Chest", "JOINT }"),
         "ファイル内に JOINT のノード名が見つかりません。"},
        {"End named by a brace", Replaced(good, "End Site", "End {"),
         "ファイル内に End のノード名が見つかりません。"},
        {"offset y not a number", Replaced(good, "OFFSET 0.100000 -0.050000", "OFFSET 0.1 y"),
         "ファイル内に OFFSET の Y 値が見つからないか、不正な値が指定されています。"},
        {"no channel count", Replaced(good, "CHANNELS 3", "CHANNELS three"),
         "ファイル内に CHANNELS の関節自由度数の値が見つからないか、不正な値が指定されています。"},
        {"seven channels", Replaced(good, "CHANNELS 3", "CHANNELS 7"),
         "CHANNELS の関節自由度数の値が不正です。"},
        {"a channel twice",
         Replaced(good, "CHANNELS 3 Zrotation Xrotation Yrotation",
                  "CHANNELS 3 Zrotation Xrotation Zrotation"),
         "CHANNELS の間接自由度の値 Zrotation が重複しています。"},
        {"a channel word unknown",
         Replaced(good, "CHANNELS 3 Zrotation Xrotation Yrotation",
                  "CHANNELS 3 Zrotation Xrotation Yrot"),
         "CHANNELS の間接自由度の数が一致していません。"},
        {"two End Sites", AfterLeftAnkle(good, "End Site { OFFSET 0 0 0 }"),
         "End が不正な位置に存在します。"},
        {"a JOINT after an End Site",
         Replaced(good, "End Site", "End Site { OFFSET 0 0 0 } JOINT Toe"),
         "ファイル内に } が存在しないか、不正な位置に存在します。"},
        {"a joint with neither JOINT nor End",
         Replaced(good, "JOINT Chest",
                  "JOINT Bare { OFFSET 0 0 0 CHANNELS 1 Xrotation } JOINT Chest"),
         "子階層として JOINT または End が存在しません。"},
        {"a file ending inside a body", good.substr(0, good.find("JOINT RightHip")),
         "ファイル内に項目が存在しています。"},
        {"left hip under another name", Replaced(good, "JOINT LeftHip", "JOINT LHip"), kHipText},
        // A public capture library's names (LHipJoint, LeftUpLeg, LeftLeg, ...), as the README
        // tells.
        {"a capture of Debian's assimp-testmodels",
         TempDir::read("/usr/share/assimp/models/BVH/01_01.bvh"), kHipText},
        {"no End Site under the left ankle",
         Replaced(Replaced(good, "End Site",
                           "JOINT LeftToe { OFFSET 0 0 0 CHANNELS 1 Xrotation End Site"),
                  "JOINT RightHip", "} JOINT RightHip"),
         kHipText},
        {"no frame count", Replaced(good, "Frames: 2", "Frames: many"),
         "ファイル内に総フレーム数（Frames:）の値が見つからないか、不正な値が指定されています。"},
        {"no frame time", Replaced(good, "Frame Time: 0.0333333", "Frame Time: fast"),
         kFrameTimeText},
        {"a line short", Replaced(good, "Frames: 2", "Frames: 3"), kLinesText},
    };
    // A new motion for each case, so that ExpectEmpty cannot profit from what an earlier case
    // left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MotionCapture motion;
        Open(motion, c.text, c.detail);
    }
}

TEST_F(Bvh, TheExtensionIsCheckedBeforeTheFileIsOpened) {
    MotionCapture motion;
    // Capitals in the extension are accepted.
    Open(motion, BvhStillFile(1), "", "UPPER.BVH");
    EXPECT_EQ(motion.getFramecount(), 1);
    // A text file that is a good motion, and one that does not exist: both fail on the name.
    MotionCapture text;
    // The content is the one accepted above, so the name alone decides.
    Open(text, BvhStillFile(1), "ファイルの拡張子が .bvh ではありません。", "m.txt");
    log_.Clear();
    // The file does not exist, yet the message is the one about the extension. With the right
    // extension, below, the same lack gives the message about opening. The two together show which
    // check runs first.
    const std::string missing = dir_.file("missing.txt");
    EXPECT_EQ(text.Open(missing.c_str()), -1);
    EXPECT_EQ(log_.Messages().back(),
              kStart + missing + kErrorTail + "ファイルの拡張子が .bvh ではありません。");
    log_.Clear();
    const std::string missingBvh = dir_.file("missing.bvh");
    EXPECT_EQ(text.Open(missingBvh.c_str()), -1);
    EXPECT_EQ(log_.Messages().back(),
              kStart + missingBvh + kErrorTail + "ファイルのオープンに失敗しました。");
}

// Reads the log file's bytes with iconv rather than with the engine's own conversion, which BvhLog
// uses: an error made alike in both directions would cancel out there.
TEST_F(Bvh, TheLogIsShiftJisAsIconvReadsIt) {
    MotionCapture motion;
    const std::string path =
        dir_.write("bad.bvh", Replaced(BvhStillFile(1), "CHANNELS 3", "CHANNELS 7"));
    log_.Clear();
    ASSERT_EQ(motion.Open(path.c_str()), -1);
    // Without iconv the test fails instead of passing unchecked.
    ASSERT_TRUE(qorvtest::HaveProgram("iconv"));
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8", qorv::Log::GetFilePathA()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The output is the whole log, so the message is searched for. The newline at its end shows
    // that nothing follows the detail.
    EXPECT_NE(
        result.out.find(kStart + path + kErrorTail + "CHANNELS の関節自由度数の値が不正です。\n"),
        std::string::npos)
        << result.out;
}

// An English log tells the reader's detail in English too, the words of the file as written.
TEST_F(Bvh, AnEnglishLogTellsTheDetailInEnglish) {
    const std::string good = BvhStillFile(2);
    // The file name is part of a case because the first one is refused for its name, with a text
    // that is otherwise good.
    const struct {
        std::string name, text, detail;
    } cases[] = {
        {"m.txt", good, "The file name does not end in .bvh."},
        {"m.bvh", Replaced(good, "CHANNELS 3", "CHANNELS 7"),
         "The number of CHANNELS is not 1 to 6."},
        {"m.bvh", Replaced(good, "HIERARCHY", "Hierarchy"),
         "The word HIERARCHY is missing or out of its place."},
        {"m.bvh", Replaced(good, "Zrotation Xrotation Yrotation", "Zrotation Xrotation Zrotation"),
         "CHANNELS names Zrotation twice."},
    };
    // The fixture has set Japanese. Messages still converts from Shift-JIS, which leaves these
    // ASCII sentences as they are.
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    for (const auto &c : cases) {
        log_.Clear();
        const std::string path = dir_.write(c.name, c.text);
        MotionCapture motion;
        EXPECT_EQ(motion.Open(path.c_str()), -1);
        const std::vector<std::string> lines = log_.Messages();
        ASSERT_FALSE(lines.empty()) << c.detail;
        // The last line is the one with the detail; the start line before it is not compared here.
        EXPECT_EQ(lines.back(), "MotionCapture: Error occurred during BVH (motion capture data) "
                                "file [" +
                                    path + "] read. Detail: " + c.detail);
    }
    // Back to the language the fixture's other checks expect.
    qorv::Log::SetMode(qorv::E_LANGUAGE_JAPANESE);
}

// Follows parent and child pointers through the tree of the still file and checks names, bindings,
// channels and offsets on the way.
TEST_F(Bvh, TheTreeIsReadWithItsBindingsAndHipHeight) {
    MotionCapture motion;
    ASSERT_EQ(Open(motion, BvhStillFile(3), ""), 0);
    const MotionCapture::BvhJoint *root = motion.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "Hips");
    EXPECT_EQ(root->boundName, "root");
    EXPECT_EQ(root->parent, nullptr);
    // The channels keep the order of the file, as that order tells which number of a frame line
    // belongs to which channel.
    EXPECT_EQ(root->channels, (std::vector<std::string>{"Xposition", "Yposition", "Zposition",
                                                        "Zrotation", "Xrotation", "Yrotation"}));
    ASSERT_EQ(root->children.size(), 3u);
    const MotionCapture::BvhJoint *chest = root->children[2];
    EXPECT_EQ(chest->name, "Chest");
    EXPECT_EQ(chest->boundName, "chest");
    EXPECT_EQ(chest->parent, root);
    EXPECT_FLOAT_EQ(chest->offsetY, 0.2f);
    // Down the left leg: hip, knee, ankle.
    const MotionCapture::BvhJoint *ankle = root->children[0]->children[0]->children[0];
    EXPECT_EQ(ankle->boundName, "lankle");
    ASSERT_EQ(ankle->children.size(), 1u);
    // An End Site is a node of the tree too, named by the word after End. It has an offset but no
    // channels and no binding, so it takes no numbers from a frame line.
    const MotionCapture::BvhJoint *site = ankle->children[0];
    EXPECT_EQ(site->name, "Site");
    EXPECT_EQ(site->boundName, "");
    EXPECT_TRUE(site->channels.empty());
    EXPECT_TRUE(site->children.empty());
    EXPECT_FLOAT_EQ(site->offsetZ, 0.1f);
    // End Sites are not counted.
    EXPECT_EQ(motion.GetMappedJointCount(), 18);
    // The hip height adds up how far the left leg goes down, from the hip's own offset to the End
    // Site: .05 + .45 + .40 + .08 = .98.
    EXPECT_FLOAT_EQ(motion.GetHipHeight(), 0.05f + 0.45f + 0.40f + 0.08f);
    EXPECT_FLOAT_EQ(motion.GetFrameTime(), 0.0333333f);
    EXPECT_EQ(motion.getFramecount(), 3);
}

TEST_F(Bvh, FrameValuesGoUnderTheBoundNamesAndTheRootIsDividedByTheHipHeight) {
    // With a hip height of .98, the position .49 becomes .5 and .98 becomes 1. Angles are taken as
    // they are.
    const std::string line = BvhFrameLine({{{"Hips", "Xposition"}, 0.49},
                                           {{"Hips", "Yposition"}, 0.98},
                                           {{"Hips", "Zrotation"}, 5},
                                           {{"LeftElbow", "Xrotation"}, -30},
                                           {{"Head", "Yrotation"}, 12.5},
                                           {{"Head", "Zrotation"}, 7}});
    MotionCapture motion;
    ASSERT_EQ(Open(motion, BvhBodyFile({line, line}), ""), 0);
    const ManData *frame = motion.GetFrame(1);
    ASSERT_NE(frame, nullptr);
    // A joint whose channels are all 0 in the line has an entry as well.
    EXPECT_EQ(frame->named.size(), 18u);
    const JointData &root = frame->named.at("root");
    EXPECT_FLOAT_EQ(root.mx, 0.5f);
    EXPECT_FLOAT_EQ(root.my, 1.0f);
    EXPECT_FLOAT_EQ(root.rz, 5.0f);
    EXPECT_FLOAT_EQ(frame->named.at("lelbow").rx, -30.0f);
    const JointData &head = frame->named.at("head");
    // The head's channels stand in the file as Z, X, Y. The values must arrive by the name of the
    // channel and not by its position.
    EXPECT_EQ(std::vector<float>({head.rx, head.ry, head.rz}),
              std::vector<float>({0.0f, 12.5f, 7.0f}));
}

// Reads the same motion from two files, one with plain line ends and one with CR LF, and compares
// them value by value.
TEST_F(Bvh, CrLfLinesAndBlankLinesReadLikeTheLfFile) {
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i)
        lines.push_back(BvhFrameLine(
            {{{"Hips", "Zposition"}, 0.098 * i}, {{"RightShoulder", "Zrotation"}, -10.0 * i}}));
    const std::string lf = BvhBodyFile(lines);
    std::string crlf;
    // The blank lines and the trailing spaces go in before the line ends are converted, so they
    // carry CR LF as well.
    for (char c : Replaced(lf, "Frame Time: 0.0333333\n", "Frame Time: 0.0333333  \t \n\n  \n"))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // A fifth line past the count is not read.
    crlf += BvhFrameLine({{{"Hips", "Zposition"}, 99}}) + "\r\n";
    MotionCapture a, b;
    ASSERT_EQ(Open(a, lf, ""), 0);
    ASSERT_EQ(Open(b, crlf, ""), 0);
    // The count comes from the Frames line, which still says 4 after the fifth line was added.
    ASSERT_EQ(b.getFramecount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (const auto &entry : a.GetFrame(i)->named) {
            const JointData &x = entry.second;
            const JointData &y = b.GetFrame(i)->named.at(entry.first);
            EXPECT_EQ(std::vector<float>({x.rx, x.ry, x.rz, x.mx, x.my, x.mz}),
                      std::vector<float>({y.rx, y.ry, y.rz, y.mx, y.my, y.mz}))
                << entry.first;
        }
        // Checked against the numbers as well, since two files read wrongly in the same way would
        // still agree: .098 i over .98 is .1 i.
        EXPECT_FLOAT_EQ(b.GetFrame(i)->named.at("root").mz, 0.1f * i);
    }
}

// With ydiff the height is the difference from the first frame of the range, 1 - 1 = 0; without
// it, it is the frame's own height over the hip height, .98 / .98 = 1.
TEST_F(Bvh, TheRootHeightIsOneWithoutYdiffAndZeroWithIt) {
    MotionCapture motion;
    const std::string line = BvhFrameLine({{{"Hips", "Yposition"}, 0.98}});
    ASSERT_EQ(Open(motion, BvhBodyFile({line, line, line, line}), ""), 0);
    // The start, a time between two frames, and one long past the end, where the last pose is
    // held.
    for (float t : {0.0f, 0.05f, 1.0f}) {
        ManData pose;
        motion.getMotiondata(pose, t, 0, 3, false);
        EXPECT_FLOAT_EQ(pose.joints[0].my, 1.0f) << t;
        motion.getMotiondata(pose, t, 0, 3, true);
        EXPECT_FLOAT_EQ(pose.joints[0].my, 0.0f) << t;
    }
}

TEST_F(Bvh, ThePoseBlendsTwoFramesUnlessAnAngleWraps) {
    // Over the hip height of .98 this is x .1 and height 1; the second line below gives x .2 and
    // height .5.
    const std::string a = BvhFrameLine({{{"Hips", "Xposition"}, 0.098},
                                        {{"Hips", "Yposition"}, 0.98},
                                        {{"Head", "Yrotation"}, 179},
                                        {{"Neck", "Xrotation"}, 10},
                                        {{"RightElbow", "Zrotation"}, 20}});
    const std::string b = BvhFrameLine({{{"Hips", "Xposition"}, 0.196},
                                        {{"Hips", "Yposition"}, 0.49},
                                        {{"Head", "Yrotation"}, -179},
                                        {{"Neck", "Xrotation"}, 30},
                                        {{"RightElbow", "Zrotation"}, -159}});
    MotionCapture motion;
    // The frames are a, a, b, b, so from frame 1 on the change happens within the first step of
    // .04 s. The time .01 is .01 / .04 = .25 of it.
    ASSERT_EQ(Open(motion, BvhBodyFile({a, a, b, b}, "0.04"), ""), 0);
    ManData pose;
    // A quarter of the way from frame 1 to frame 2, played from frame 1.
    EXPECT_TRUE(motion.getMotiondata(pose, 0.01f, 1, 3, false));
    // The root's x is told relative to the first frame of the range even without ydiff: .25 of the
    // way from .1 to .2, less the .1 it began with, is .025.
    EXPECT_NEAR(pose.joints[0].mx, 0.25f * 0.1f, 1e-6);
    // The height without ydiff is not relative: .75 + .125 = .875.
    EXPECT_NEAR(pose.joints[0].my, 0.75f * 1.0f + 0.25f * 0.5f, 1e-6);
    EXPECT_NEAR(pose.joints[16].rx, 15.0f, 1e-4);
    // 179 to -179 is a wrap; 20 to -159 differs by exactly 179 and blends.
    EXPECT_FLOAT_EQ(pose.joints[17].ry, 179.0f);
    // Halfway house by numbers: 15 - 39.75 = -24.75. The head's angle above, 358 apart, is not
    // blended but stays at the earlier frame's value.
    EXPECT_NEAR(pose.joints[14].rz, 0.75f * 20 + 0.25f * -159, 1e-4);
    EXPECT_TRUE(motion.getMotiondata(pose, 0.01f, 1, 3, true));
    // Relative to the height of frame 1: .25 of the way from 1 to .5 is -.125.
    EXPECT_NEAR(pose.joints[0].my, 0.25f * (0.5f - 1.0f), 1e-6);
}

TEST_F(Bvh, TheEndHoldsTheFrameBeforeTo) {
    std::vector<std::string> lines;
    // Frame i has the height 1 + i, a turn of 10 i and a chest angle of 2 i, so a pose shows which
    // frame it came from.
    for (int i = 0; i < 5; ++i)
        lines.push_back(BvhFrameLine({{{"Hips", "Yposition"}, 0.98 * (1 + i)},
                                      {{"Hips", "Yrotation"}, 10.0 * i},
                                      {{"Chest", "Xrotation"}, 2.0 * i}}));
    MotionCapture motion;
    ASSERT_EQ(Open(motion, BvhBodyFile(lines, "0.1"), ""), 0);
    ManData pose;
    // From frame 1 to frame 4: the end is frame 3, reached at 0.2 s.
    EXPECT_TRUE(motion.getMotiondata(pose, 0.15f, 1, 4, true));
    // The result turns false once the end is reached, and the pose is still filled in with the end
    // frame.
    EXPECT_FALSE(motion.getMotiondata(pose, 0.25f, 1, 4, true));
    // Frame 3 has height 4 and frame 1, the start of the range, height 2. The turn below is not
    // made relative: it is frame 3's own 30.
    EXPECT_FLOAT_EQ(pose.joints[0].my, 4.0f - 2.0f);
    EXPECT_FLOAT_EQ(pose.joints[0].ry, 30.0f);
    EXPECT_FLOAT_EQ(pose.joints[7].rx, 6.0f);
    EXPECT_FALSE(motion.getMotiondata(pose, 1000.0f, 1, 4, false));
    EXPECT_FLOAT_EQ(pose.joints[0].my, 4.0f);
}

// Both ends of the range count here, unlike in getMotiondata, which stops one frame before its
// end: 10 to 19 are ten frames, .333 s. Ends outside the motion are limited to frames 0 and 99,
// and an end before the start counts as one frame.
TEST_F(Bvh, TheTotalTimeLimitsItsRange) {
    MotionCapture motion;
    ASSERT_EQ(
        Open(motion, BvhBodyFile(std::vector<std::string>(100, BvhFrameLine({})), "0.0333"), ""),
        0);
    EXPECT_FLOAT_EQ(motion.getTotaltime(-5, 1000), 100 * 0.0333f);
    EXPECT_FLOAT_EQ(motion.getTotaltime(10, 19), 10 * 0.0333f);
    EXPECT_FLOAT_EQ(motion.getTotaltime(99, 99), 0.0333f);
    EXPECT_FLOAT_EQ(motion.getTotaltime(50, 20), 0.0333f);
}

TEST_F(Bvh, TheMotionNameIsTheObjectName) {
    MotionCapture motion;
    // Before a name is set this is an empty string and not null.
    EXPECT_STREQ(motion.GetMotionName(), "");
    motion.SetMotionName("wave");
    EXPECT_STREQ(motion.GetMotionName(), "wave");
    EXPECT_STREQ(motion.GetNameC(), "wave");
}

// ---- Hostile files ----

using BvhHostile = Bvh;

// On Linux ru_maxrss is the peak in kilobytes. It never falls, so a difference shows growth beyond
// the earlier peak and not each allocation.
long PeakRssKb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(BvhHostile, AHugeFrameCountAllocatesNothingAhead) {
    // The header promises two billion frames and two lines follow. Room reserved by the header's
    // word would take gigabytes, while the limit below is 64 MB.
    const std::string text = Replaced(BvhStillFile(2), "Frames: 2", "Frames: 2000000000");
    MotionCapture motion;
    const long before = PeakRssKb();
    Open(motion, text, kLinesText);
    EXPECT_LT(PeakRssKb() - before, 64 * 1024);
}

TEST_F(BvhHostile, ANegativeFrameCountIsAnAllocationFailure) {
    const std::string path =
        dir_.write("n.bvh", Replaced(BvhStillFile(2), "Frames: 2", "Frames: -3"));
    MotionCapture motion;
    log_.Clear();
    // Opened directly, since this failure has a log text of its own, which the fixture's Open does
    // not expect.
    EXPECT_EQ(motion.Open(path.c_str()), -1);
    ExpectEmpty(motion);
    const std::vector<std::string> lines = log_.Messages();
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 tests the beginning of the line, so the detail after it is left open.
    EXPECT_EQ(lines[1].rfind(
                  kStart + path + "]の読み込み処理で不明なエラーが発生しました。エラー詳細：", 0),
              0u)
        << lines[1];
}

// A nested hierarchy for the tests of depth. With leg, the offsets .5 + .25 + .2 + .05 give a hip
// height of 1, so positions are read unchanged, and the braces and the motion are complete.
// Without leg, the text stops in the innermost open body.
std::string Chain(int depthAbove, bool leg) {
    // Hips, then joints J1... each the first child of the one before, then the left leg.
    std::string text = "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 1 Yposition\n";
    for (int i = 0; i < depthAbove; ++i)
        text += "JOINT J\n{\nOFFSET 0 0 0\nCHANNELS 1 Xrotation\n";
    if (leg) {
        text += "JOINT LeftHip\n{\nOFFSET 0 -0.5 0\nCHANNELS 1 Xrotation\n"
                "JOINT LeftKnee\n{\nOFFSET 0 -0.25 0\nCHANNELS 1 Xrotation\n"
                "JOINT LeftAnkle\n{\nOFFSET 0 -0.2 0\nCHANNELS 1 Xrotation\n"
                "End Site\n{\nOFFSET 0 -0.05 0\n}\n}\n}\n";
        // The hip, the joints above it and the root.
        for (int i = 0; i < depthAbove + 2; ++i)
            text += "}\n";
        text += "MOTION\nFrames: 1\nFrame Time: 0.1\n0.5\n";
    }
    return text;
}

// The limit is checked from both sides: 64 levels are read, and 65 are refused with a message of
// their own.
TEST_F(BvhHostile, NestingDeeperThanSixtyFourJointsIsRefused) {
    {
        // Hips, 60 joints and the three of the leg: 64 deep, and the hip found below them.
        MotionCapture motion;
        ASSERT_EQ(Open(motion, Chain(60, true), ""), 0);
        // The J joints add nothing to the height: it is summed from LeftHip down.
        EXPECT_FLOAT_EQ(motion.GetHipHeight(), 1.0f);
        EXPECT_FLOAT_EQ(motion.GetFrame(0)->named.at("root").my, 0.5f);
    }
    // Told as what it is, not as an unknown error.
    for (int joints : {61, 100000}) {
        // 61 joints make 1 + 61 + 3 = 65 levels in a complete file. The chain of 100000 is never
        // closed, so the expected text also shows that the reader gives up at the limit and not at
        // the end of the file.
        MotionCapture motion;
        Open(motion, Chain(joints, joints == 61), kTooDeepText);
    }
}

TEST_F(BvhHostile, AShortLineReadsZeros) {
    const std::string full = BvhFrameLine(
        {{{"Hips", "Yposition"}, 0.98}, {{"Head", "Xrotation"}, 40}, {{"Chest", "Zrotation"}, 9}});
    MotionCapture motion;
    // The short line stands between two full ones, so values carried over from frame 0, such as
    // the head's 40, would show up in frame 1.
    ASSERT_EQ(Open(motion, BvhBodyFile({full, "0.98 0.98 0 4", full}), ""), 0);
    const ManData *frame = motion.GetFrame(1);
    EXPECT_FLOAT_EQ(frame->named.at("root").mx, 1.0f);
    EXPECT_FLOAT_EQ(frame->named.at("root").my, 1.0f);
    // The fourth number belongs to the root's fourth channel, Zrotation.
    EXPECT_FLOAT_EQ(frame->named.at("root").rz, 4.0f);
    EXPECT_EQ(frame->named.at("root").rx, 0.0f);
    EXPECT_EQ(frame->named.at("head").rx, 0.0f);
    EXPECT_EQ(frame->named.at("chest").rz, 0.0f);
    // The joints the line does not reach still have their entries, filled with 0.
    EXPECT_EQ(frame->named.size(), 18u);
}

TEST_F(BvhHostile, AZeroHipHeightAndAFrameTimeNotAboveZeroAreRefused) {
    std::string flat = BvhStillFile(2);
    // Takes the drop out of the four offsets of the left leg one after another. The hip height
    // becomes 0, which root positions could not be divided by.
    for (const char *from : {"OFFSET 0.100000 -0.050000", "OFFSET 0.000000 -0.450000",
                             "OFFSET 0.000000 -0.400000", "OFFSET 0.000000 -0.080000"})
        flat = Replaced(flat, from, "OFFSET 0 0");
    MotionCapture motion;
    Open(motion, flat, kHipText);
    for (const char *time : {"0", "-1", "0.0"}) {
        SCOPED_TRACE(time);
        Open(motion, Replaced(BvhStillFile(2), "0.0333333", time), kFrameTimeText);
    }
}

TEST_F(BvhHostile, AtMostTwentySixJointsAreMapped) {
    // The root and the left leg bind four joints, and the 26 nested Heads below bring the bindable
    // ones to 30. With 27 levels the file is well within the limit of depth.
    std::string text = "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 1 Yposition\n"
                       "JOINT LeftHip\n{\nOFFSET 0 -0.5 0\nCHANNELS 1 Xrotation\n"
                       "JOINT LeftKnee\n{\nOFFSET 0 -0.25 0\nCHANNELS 1 Xrotation\n"
                       "JOINT LeftAnkle\n{\nOFFSET 0 -0.2 0\nCHANNELS 1 Xrotation\n"
                       "End Site\n{\nOFFSET 0 -0.05 0\n}\n}\n}\n}\n";
    for (int i = 0; i < 26; ++i)
        text += "JOINT Head\n{\nOFFSET 0 0.1 0\nCHANNELS 1 Yrotation\n";
    text += "End Site\n{\nOFFSET 0 0.1 0\n}\n";
    for (int i = 0; i < 26; ++i)
        text += "}\n";
    text += "}\nMOTION\nFrames: 1\nFrame Time: 0.1\n1\n";
    MotionCapture motion;
    ASSERT_EQ(Open(motion, text, ""), 0);
    // The file is accepted all the same; the four joints too many just go unmapped.
    EXPECT_EQ(motion.GetMappedJointCount(), 26);
}

TEST_F(BvhHostile, APartBodyDrivesItsOwnJoints) {
    // The numbers of a line follow the order of the hierarchy: 1 and 2 for the root, 3, 4 and 5
    // for the hip, knee and ankle, then 10, 20 and 30 for the head's Z, X and Y.
    const std::string text =
        "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 2 Yposition Yrotation\n"
        "JOINT LeftHip\n{\nOFFSET 0 -0.5 0\nCHANNELS 1 Xrotation\n"
        "JOINT LeftKnee\n{\nOFFSET 0 -0.25 0\nCHANNELS 1 Xrotation\n"
        "JOINT LeftAnkle\n{\nOFFSET 0 -0.2 0\nCHANNELS 1 Xrotation\n"
        "End Site\n{\nOFFSET 0 -0.05 0\n}\n}\n}\n}\n"
        "JOINT Head\n{\nOFFSET 0 0.8 0\nCHANNELS 3 Zrotation Xrotation Yrotation\n"
        "End Site\n{\nOFFSET 0 0.1 0\n}\n}\n}\n"
        "MOTION\nFrames: 2\nFrame Time: 0.1\n1 2 3 4 5 10 20 30\n1 2 3 4 5 10 20 30\n";
    MotionCapture motion;
    ASSERT_EQ(Open(motion, text, ""), 0);
    EXPECT_EQ(motion.GetMappedJointCount(), 5);
    ManData pose;
    pose.joints[7].rx = 99; // chest: bound by no joint of the file
    // The range 0 to 1 ends on frame 0, so time 0 is already the end: the result is false although
    // the pose is filled in.
    EXPECT_FALSE(motion.getMotiondata(pose, 0.0f, 0, 1, false));
    EXPECT_EQ(std::vector<float>({pose.joints[17].rx, pose.joints[17].ry, pose.joints[17].rz}),
              std::vector<float>({20.0f, 30.0f, 10.0f}));
    EXPECT_FLOAT_EQ(pose.joints[3].rx, 5.0f);
    EXPECT_FLOAT_EQ(pose.joints[0].ry, 2.0f);
    // A joint the file does not bind keeps the caller's value, so the motion of a part can be put
    // on top of another pose.
    EXPECT_EQ(pose.joints[7].rx, 99.0f);
}

TEST_F(BvhHostile, SamplingStaysWithinTheFrames) {
    std::vector<std::string> lines;
    for (int i = 0; i < 3; ++i)
        lines.push_back(BvhFrameLine({{{"Chest", "Xrotation"}, 10.0 * (i + 1)}}));
    MotionCapture three;
    ASSERT_EQ(Open(three, BvhBodyFile(lines, "0.1"), ""), 0);
    ManData pose;
    // A range of a single frame is over at once and gives that frame.
    EXPECT_FALSE(three.getMotiondata(pose, 0.0f, 0, 0, false));
    EXPECT_FLOAT_EQ(pose.joints[7].rx, 10.0f);
    // A range past the frames ends on the last frame.
    EXPECT_FALSE(three.getMotiondata(pose, 5.0f, 0, 1000, false));
    EXPECT_FLOAT_EQ(pose.joints[7].rx, 30.0f);
    // A negative start counts as frame 0. The time .05 is halfway to frame 1: (10 + 20) / 2 = 15.
    EXPECT_TRUE(three.getMotiondata(pose, 0.05f, -4, 1000, false));
    EXPECT_FLOAT_EQ(pose.joints[7].rx, 15.0f);

    MotionCapture one;
    ASSERT_EQ(Open(one, BvhBodyFile({lines[1]}, "0.1"), ""), 0);
    EXPECT_FALSE(one.getMotiondata(pose, 0.0f, 0, 0, false));
    EXPECT_FLOAT_EQ(pose.joints[7].rx, 20.0f);

    MotionCapture none;
    // A count of 0 is a good file; the frame line after it lies past the count and is not read.
    ASSERT_EQ(Open(none, Replaced(BvhStillFile(1), "Frames: 1", "Frames: 0"), ""), 0);
    EXPECT_EQ(none.getFramecount(), 0);
    ManData untouched;
    untouched.joints[0].my = 7;
    untouched.joints[7].rx = 8;
    // Without frames there is nothing to sample: the result is false, and the two values set above
    // stay.
    EXPECT_FALSE(none.getMotiondata(untouched, 0.5f, 0, 0, true));
    EXPECT_EQ(untouched.joints[0].my, 7.0f);
    EXPECT_EQ(untouched.joints[7].rx, 8.0f);
}

// ---- Numbers no float holds ----

// The leg of Chain(depthAbove, true) with a MOTION of its own. Without joints above the hip
// the four values a line are the root's Yposition and the X rotations of LeftHip, LeftKnee and
// LeftAnkle; the hip height is 1, and the first frame line is line 29.
std::string LegFile(const std::vector<std::string> &lines, int depthAbove = 0) {
    // Takes the hierarchy of Chain and puts another motion behind it. The frame count is the
    // number of entries, so an entry that ends in a newline of its own adds a blank line but no
    // frame.
    std::string text = Chain(depthAbove, true);
    text = text.substr(0, text.find("MOTION"));
    text += "MOTION\nFrames: " + std::to_string(lines.size()) + "\nFrame Time: 0.1\n";
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// The word is expected exactly as it is written in the file, not as a number printed anew.
std::string BadValue(int line, const std::string &word) {
    return std::to_string(line) + " 行目の時系列情報に float で表せない値 " + word +
           " があります。";
}

TEST_F(BvhHostile, ANumberNoFloatHoldsRefusesTheFileNamingItsLine) {
    const std::string issue = "-1888888888888888888888888888888888888878.0";
    // An offset no float can hold is refused with the same text as one that is not a number,
    // without its line.
    const char kOffsetY[] =
        "ファイル内に OFFSET の Y 値が見つからないか、不正な値が指定されています。";
    // The ends are tried from just outside, too: -3.5e38 is a little past the float's -3.4028e38.
    // Two cases use numbers that fit singly: with the hip's offset at 0 the leg is .25 + .2 + .05
    // = .5 high, and 3e38 / .5 is 6e38; and two offsets of 3e38 add up to 6e38.
    struct Case {
        const char *what;
        std::string text;
        std::string detail;
    } cases[] = {
        {"a root position beyond a float", LegFile({"0.5 0 0 0", issue + " 0 0 0"}),
         BadValue(30, issue)},
        {"a rotation beyond a float", LegFile({"0.5 1e39 0 0"}), BadValue(29, "1e39")},
        {"the negative end", LegFile({"0.5 0 0 0", "0.5 0 0 0", "0 0 0 -3.5e38"}),
         BadValue(31, "-3.5e38")},
        {"infinity", LegFile({"0.5 0 inf 0"}), BadValue(29, "inf")},
        {"infinity spelled out", LegFile({"0.5 0 0 -Infinity"}), BadValue(29, "-Infinity")},
        {"not a number", LegFile({"nan 0 0 0"}), BadValue(29, "nan")},
        {"not a number with a payload", LegFile({"0.5 NAN(12) 0 0"}), BadValue(29, "NAN(12)")},
        // Blank lines count: the value stands on the file's line 31.
        {"after blank lines", LegFile({"0.5 0 0 0\n", "1e40 0 0 0"}), BadValue(31, "1e40")},
        // 3e38 fits, but divided by a hip height of 0.5 it does not.
        {"a root position the hip height scales past a float",
         Replaced(LegFile({"3e38 0 0 0"}), "OFFSET 0 -0.5 0", "OFFSET 0 0 0"),
         BadValue(29, "3e38")},
        {"an offset beyond a float",
         Replaced(LegFile({"0.5 0 0 0"}), "OFFSET 0 -0.5 0", "OFFSET 0 -1e39 0"), kOffsetY},
        {"an infinite offset",
         Replaced(LegFile({"0.5 0 0 0"}), "OFFSET 0 -0.5 0", "OFFSET 0 inf 0"), kOffsetY},
        {"a frame time beyond a float",
         Replaced(LegFile({"0.5 0 0 0"}), "Frame Time: 0.1", "Frame Time: 1e39"), kFrameTimeText},
        {"offsets whose sum is beyond a float",
         Replaced(Replaced(LegFile({"0.5 0 0 0"}), "OFFSET 0 -0.5 0", "OFFSET 0 -3e38 0"),
                  "OFFSET 0 -0.25 0", "OFFSET 0 -3e38 0"),
         kHipText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MotionCapture motion;
        Open(motion, c.text, c.detail);
    }
}

TEST_F(BvhHostile, TheLargestFloatsAreRead) {
    // A value on an unbound joint is skipped whatever it says; the ends of a float's range
    // and values that round to 0 are numbers like any other.
    std::string text = LegFile({"0.5 3.4e38 -3.4e38 1e-50"});
    MotionCapture motion;
    ASSERT_EQ(Open(motion, text, ""), 0);
    const ManData *frame = motion.GetFrame(0);
    EXPECT_FLOAT_EQ(frame->named.at("root").my, 0.5f);
    EXPECT_FLOAT_EQ(frame->named.at("lhip").rx, 3.4e38f);
    EXPECT_FLOAT_EQ(frame->named.at("lknee").rx, -3.4e38f);
    // 1e-50 is below the smallest float above 0, so it becomes 0 and is not refused.
    EXPECT_EQ(frame->named.at("lankle").rx, 0.0f);

    // One unbound joint J above the hip: its value, the second, is passed over.
    MotionCapture unbound;
    // The value of J is not kept, but it still takes its place in the line: the 7 after it goes to
    // the left hip.
    ASSERT_EQ(Open(unbound, LegFile({"0.5 1e39 7 0 0"}, 1), ""), 0);
    EXPECT_FLOAT_EQ(unbound.GetFrame(0)->named.at("lhip").rx, 7.0f);
    MotionCapture bound;
    // The same number one joint further on belongs to the bound LeftKnee and is refused. The joint
    // J adds four lines and a closing brace, so the frame line moves from 29 to 34.
    Open(bound, LegFile({"0.5 0 7 1e39 0"}, 1), BadValue(34, "1e39"));
}

TEST_F(BvhHostile, AnOverflowingBlendKeepsThePosesLastValue) {
    // Two finite root positions whose difference from the first frame is beyond a float:
    // the pose keeps what it held, and the finite parts still play.
    MotionCapture motion;
    // The hip height is 1, so the heights stay as written. From -3e38 to 3e38 the difference is
    // 6e38, which a float cannot hold.
    ASSERT_EQ(Open(motion, LegFile({"-3e38 10 0 0", "3e38 20 0 0", "3e38 30 0 0"}), ""), 0);
    ManData pose;
    pose.joints[0].my = 4.0f;
    // The time .15 is halfway between frames 1 and 2, which gives the hip (20 + 30) / 2 = 25. The
    // result is still true: the skipped height does not end the motion.
    EXPECT_TRUE(motion.getMotiondata(pose, 0.15f, 0, 3, true));
    EXPECT_EQ(pose.joints[0].my, 4.0f);
    EXPECT_FLOAT_EQ(pose.joints[1].rx, 25.0f);
    // Past the end the rule is the same: the hip takes frame 2's 30, and the height keeps the
    // caller's 4.
    EXPECT_FALSE(motion.getMotiondata(pose, 1.0f, 0, 3, true));
    EXPECT_EQ(pose.joints[0].my, 4.0f);
    EXPECT_FLOAT_EQ(pose.joints[1].rx, 30.0f);
    // Without ydiff the same frames are finite heights.
    EXPECT_FALSE(motion.getMotiondata(pose, 1.0f, 0, 3, false));
    EXPECT_FLOAT_EQ(pose.joints[0].my, 3e38f);
}

} // namespace
