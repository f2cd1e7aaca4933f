// Caption sizes and markup numbers that no letter can be drawn with, played as a writer would
// through qorv-trace on OpenGL (Mesa) and Burning's: the play goes on to its end, the value is
// told once at its line (the log in the player's default language), and the picture is the one
// the default gives, caption and all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Image.h"
#include "RunProcess.h"
#include "ShotFolder.h"
#include "TraceRun.h"
#include "XvfbServer.h"

namespace {

constexpr int kShotFrame = 20;

//! A stage, the caption's set-up at line 6 and a talk with `caption` at line 7.
std::string Script(const std::string &setcaption, const std::string &caption) {
    return "//! QORV Version 3.0, encoding=\"utf-8\"\n"
           "character:openmodel(model=sep30, filename=samples/characters/sep30/char.bm)\n"
           "character:casting(name=A, model=sep30)\n"
           "camera:position(name=cam, x=0, y=1.4, z=4)\n"
           "camera:switch(name=cam)\n"
           "setcaption(font=IPAGothic" +
           setcaption + ")\ncharacter:talk(name=A, text=\"Hi, there.\", caption=\"" + caption +
           "\")\n";
}

//! The log (Shift-JIS, the player's default language) as UTF-8.
std::string ReadLog(const std::string &path) {
    const qorvtest::ProcessResult read =
        qorvtest::RunProcess("/usr/bin/iconv", {"-f", "SHIFT_JIS", "-t", "UTF-8", path});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    return read.out;
}

//! The WARNING and ERROR lines of the log but the voices' set-up (the trace has no voice).
std::vector<std::string> Told(const std::string &log) {
    std::vector<std::string> told;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const bool warning = line.find("] [WARNING] [") != std::string::npos ||
                             line.find("] [ERROR  ] [") != std::string::npos;
        if (warning && line.find("QorvOpenJTalk: ") == std::string::npos)
            told.push_back(line);
    }
    return told;
}

struct Played {
    scenetest::Image shot;
    std::vector<std::string> told;
};

//! Plays the script on `driver` to its end and reads the shot and the log.
Played Play(const std::string &script, const std::string &driver) {
    const std::string log = scenetest::ShotFolder() + "/" + driver + ".log";
    std::remove(log.c_str());
    scenetest::TraceOptions options;
    options.driver = driver;
    options.frames = 120;
    options.shots = {kShotFrame};
    options.extra = {"--fake-voice", "50", "--log", log};
    const scenetest::TraceResult run = scenetest::TraceRun(script, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(" end=1\n"), std::string::npos) << "the show did not reach its end";
    Played played;
    played.shot = scenetest::Image::Load(run.shots.at(kShotFrame));
    played.told = Told(ReadLog(log));
    return played;
}

//! The count of pixels whose channels differ by more than `tolerance`.
int Differing(const scenetest::Image &a, const scenetest::Image &b, int tolerance) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.IsColour(x, y, b.Pixel(x, y), tolerance) ? 0 : 1;
    return count;
}

//! The count of white pixels at row `top` and below.
int WhiteBelow(const scenetest::Image &shot, int top) {
    int count = 0;
    for (int y = top; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            count += shot.IsColour(x, y, scenetest::Rgb{255, 255, 255}, 40) ? 1 : 0;
    return count;
}

struct Case {
    const char *what;
    std::string setcaption; //!< after the font
    std::string caption;
    std::string told; //!< the one line told, after its time and thread
    std::string defaultSetcaption;
    std::string defaultCaption; //!< what the writer gets leaving the value out
};

const Case kCases[] = {
    {"negative pixels", ", fontsize=-10pix", "Hi, there.",
     "スクリプト 6 行目: direct:setcaption: fontsize=-10pix は範囲（1 to 100）の外です。既定値 * "
     "を使います。",
     "", "Hi, there."},
    {"negative share", ", fontsize=-0.5%", "Hi, there.",
     "スクリプト 6 行目: direct:setcaption: fontsize=-0.5% は範囲（1 to 100）の外です。既定値 * "
     "を使います。",
     "", "Hi, there."},
    {"no height", ", fontsize=0", "Hi, there.",
     "スクリプト 6 行目: direct:setcaption: fontsize=0 は範囲（1 to 100）の外です。既定値 * "
     "を使います。",
     "", "Hi, there."},
    {"five times the box", ", fontsize=500%", "Hi, there.",
     "スクリプト 6 行目: direct:setcaption: fontsize=500% は範囲（1 to 100）の外です。既定値 * "
     "を使います。",
     "", "Hi, there."},
    {"a word", ", fontsize=big", "Hi, there.",
     "スクリプト 6 行目: direct:setcaption: fontsize=big は数値ではありません。既定値 * "
     "を使います。",
     "", "Hi, there."},
    {"markup size", "", "<font size='-10pix'>Hi, there.</font>",
     "スクリプト 7 行目: マークアップ <font size='-10pix'> は範囲（1 to 100）の外です。"
     "文字はその前の値のままです。",
     "", "<font>Hi, there.</font>"},
    {"markup edge", "", "<border width='500'>Hi, there.</border>",
     "スクリプト 7 行目: マークアップ <border width='500'> は範囲（0 to 8）の外です。"
     "文字はその前の値のままです。",
     "", "<border>Hi, there.</border>"},
};

class ShowCaptionValues : public ::testing::TestWithParam<const char *> {
protected:
    static void SetUpTestSuite() {
        server_ = new qorvtest::XvfbServer(
            std::vector<std::string>{"-screen", "0", "1280x1024x24", "+extension", "GLX"});
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static qorvtest::XvfbServer *server_;
};
qorvtest::XvfbServer *ShowCaptionValues::server_ = nullptr;

TEST_P(ShowCaptionValues, ToldOnceAndDrawnAsTheDefault) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    const std::string driver = GetParam();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        const Played written = Play(Script(c.setcaption, c.caption), driver);
        ASSERT_EQ(written.told.size(), 1u)
            << (written.told.empty() ? std::string("nothing told") : written.told[0]);
        const std::string &line = written.told[0];
        EXPECT_NE(line.find("] [WARNING] ["), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.told.size())), c.told);

        const Played standing = Play(Script(c.defaultSetcaption, c.defaultCaption), driver);
        EXPECT_TRUE(standing.told.empty()) << standing.told[0];
        ASSERT_TRUE(written.shot.ok() && standing.shot.ok());
        // The default's caption is there to compare with: white letters in the lower third.
        EXPECT_GT(WhiteBelow(standing.shot, standing.shot.height() * 2 / 3), 200);
        EXPECT_LE(Differing(written.shot, standing.shot, 8), 0)
            << "the picture is not the default's; see " << scenetest::ShotFolder();
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ShowCaptionValues, ::testing::Values("opengl", "burning"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
