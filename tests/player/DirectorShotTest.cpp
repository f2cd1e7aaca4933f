// The camera director's switches on the screen: a player in the test process on the program's
// Xvfb with Burning's renderer. CamA faces a red image plate and CamB a blue one; two characters
// talk in turns through voices the test drives, and ten frames after each switch the director
// reports, the frame's centre shows the colour of the camera it switched to.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AutomationTestAccess.h"
#include "BinDir.h"
#include "CharacterTestAccess.h"
#include "Image.h"
#include "LiveScene.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "speech/Voice.h"
#include "character/Character.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "player/Automation.h"

namespace {

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

using scenetest::Image;
using scenetest::Rgb;

const Rgb kRed{255, 0, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kBackground{51, 102, 153};

class FakeVoice : public qorv::Voice {
public:
    FakeVoice() : qorv::Voice(qorv::QorvObjectArgument()) {}
    bool GetStatus() override { return speaking; }
    bool speaking = false;
};

//! A one-colour PNG made by ImageMagick.
bool MakePicture(const std::string &path, const std::string &colour) {
    return qorvtest::RunProcess("/usr/bin/convert", {"-size", "64x64", "xc:" + colour, path})
               .exitCode == 0;
}

TEST(DirectorShot, EachSwitchShowsItsCamerasPlateBurning) {
    qorvtest::TempDir pictures;
    const std::string red = pictures.file("red.png");
    const std::string blue = pictures.file("blue.png");
    ASSERT_TRUE(MakePicture(red, "#FF0000"));
    ASSERT_TRUE(MakePicture(blue, "#0000FF"));

    scenetest::LiveScene scene("burning", 320, 240);
    ASSERT_TRUE(scene.ok());
    // Far from the origin, where the characters stand, so that no body comes into the shots.
    const std::string script = "//! QORV Version 3.0, encoding=\"utf-8\"\n"
                               "cgenv:bgcolor(r=0.2, g=0.4, b=0.6)\n"
                               "prop:openimageplate(name=red, filename=" +
                               red +
                               ", hsize=2, vsize=2, aspect=free)\n"
                               "prop:position(name=red, x=100, y=1, z=0)\n"
                               "prop:openimageplate(name=blue, filename=" +
                               blue +
                               ", hsize=2, vsize=2, aspect=free)\n"
                               "prop:position(name=blue, x=200, y=1, z=0)\n"
                               "camera:position(name=CamA, x=100, y=1, z=3, rx=0, ry=0, rz=0, "
                               "vangle=45)\n"
                               "camera:position(name=CamB, x=200, y=1, z=3, rx=0, ry=0, rz=0, "
                               "vangle=45)\n"
                               "camera:autoswitching(switch=on, type=normal)\n";
    std::wstring text;
    qorv::ConvertMultiByteToWide(script, text, qorv::CODE_KIND_UTF8);
    ASSERT_TRUE(scene.Player().playScript(&text[0], nullptr, false));
    scene.Step(12);
    ASSERT_NE(scene.Player().getCameraByname("CamA"), nullptr);
    ASSERT_NE(scene.Player().getCameraByname("CamB"), nullptr);

    qorv::QorvPlayerTestAccess &access = scene.Access();
    const std::string modelPath =
        qorvtest::BinDir() + "/Datafiles/samples/characters/sep30/char.bm";
    qorv::Model *model = access.AddModel(modelPath.c_str());
    ASSERT_NE(model, nullptr);
    std::map<std::string, FakeVoice *> voices;
    for (const char *name : {"A", "B"}) {
        qorv::Character *character = access.AddCharacter();
        character->SetName(name);
        character->casting(model);
        character->Autogesture(true, "normal");
        FakeVoice *voice = new FakeVoice;
        qorv::CharacterTestAccess(*character).SetVoice(voice);
        voices[name] = voice;
    }
    qorv::AutomationTestAccess seam(*access.Director());
    ASSERT_TRUE(seam.Switching());

    // Turns in frames; the drawing thread's generator starts from a known seed.
    const std::vector<std::pair<std::string, int>> turns = {
        {"A", 120}, {"B", 240}, {"A", 90},  {"B", 600}, {"A", 300}, {"B", 150},
        {"A", 480}, {"B", 90},  {"A", 240}, {"B", 360}, {"A", 120}, {"B", 480}};
    qorv::SysSrand(7);
    const std::map<std::string, Rgb> colours = {{"CamA", kRed}, {"CamB", kBlue}};
    std::string showing; // the camera the last switch took
    int checkAt = -1;    // the frame of the next check
    int frame = 0;
    std::map<std::string, int> checked;
    for (const auto &turn : turns) {
        for (auto &voice : voices) {
            voice.second->speaking = voice.first == turn.first;
        }
        for (int i = 0; i < turn.second; ++i, ++frame) {
            scene.Step(1);
            const qorv::AutomationFrame &step = seam.Frame();
            if (step.shotChosen && colours.count(seam.ShotName()) != 0) {
                showing = seam.ShotName();
                checkAt = frame + 10;
            }
            if (frame == checkAt) {
                const Image shot = scene.Shot(showing + "-" + std::to_string(frame));
                ASSERT_TRUE(shot.ok());
                const Rgb centre = shot.Pixel(shot.width() / 2, shot.height() / 2);
                EXPECT_TRUE(
                    shot.IsColour(shot.width() / 2, shot.height() / 2, colours.at(showing), 60))
                    << showing << " at frame " << frame << ": " << int(centre.r) << ","
                    << int(centre.g) << "," << int(centre.b);
                // The plate is framed: the corner shows the background.
                EXPECT_TRUE(shot.IsColour(2, 2, kBackground, 30)) << showing << " " << frame;
                ++checked[showing];
            }
        }
    }
    EXPECT_GE(checked["CamA"], 1);
    EXPECT_GE(checked["CamB"], 1);
}

} // namespace
