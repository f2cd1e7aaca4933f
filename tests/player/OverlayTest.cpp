// The curtain, the watermark and the camera overlay of the player, on the NULL driver without a
// display: fade counts, the curtain's part in playback, the embedded watermark picture and what
// happens when it cannot be found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BinDir.h"
#include "OverlayTestAccess.h"
#include "PlayerLogSupport.h"
#include "QorvDialogs.h"
#include "foundation/HeadlessDialogs.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "TempDir.h"
#include "foundation/TextEncoding.h"
#include "player/EngineResources.h"
#include "player/UsbCameraCapture.h"
#include "platform/ModuleResource.h"

namespace {

using qorv::CoverScreen;
using qorv::CoverScreenTestAccess;
using qorv::QorvPlayer;
using qorv::QorvPlayerTestAccess;

//! n lines of captionout() after the version header.
std::wstring Lines(int n) {
    // The header is a line of its own, so Lines(10) gives eleven lines, each ended by a newline.
    std::wstring text = L"//! QORV Version 3.0\n";
    for (int i = 0; i < n; ++i) {
        text += L"captionout()\n";
    }
    return text;
}

//! A player on the NULL driver in a fixture folder, with or without "default.jpg" there.
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        // The value is copied before unsetenv(), which may invalidate the pointer getenv()
        // returned. The flag keeps a variable that was set but empty apart from one that was not
        // set, so TearDown restores the first and leaves the second absent.
        if (display != nullptr) {
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
    }
    void TearDown() override {
        // The player goes before the environment is put back. Hidden resources are a process-wide
        // switch, so they are shown again here even when a test ended early or, like
        // BoxIsAnErrorWithOneButton, never shows them itself.
        Close();
        qorv::platform::HideModuleResources(false);
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }
    //! Enters the fixture and makes the player; the curtain picture is the build's own.
    void Open(const std::string &fixture = "english", bool withPicture = true) {
        ASSERT_TRUE(folder_.Enter(fixture));
        if (withPicture) {
            // The picture must be in the folder before the player is made: a player opened without
            // it has a curtain with a null texture.
            folder_.dir().write("default.jpg",
                                qorvtest::TempDir::read(qorvtest::BinDir() + "/default.jpg"));
        }
        player_.reset(qorv::createQorvplayer(160, 120, false));
        // The access object is built on a reference to the player, so it is made second and
        // dropped first.
        access_.reset(new QorvPlayerTestAccess(*player_));
        ASSERT_TRUE(access_->CanVideoEngineBeUsed());
    }
    //! Deletes the player, so its log is complete.
    void Close() {
        access_.reset();
        player_.reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            player_->Draw();
        }
    }
    // Valid only for a player with a usable video engine. Without one CoverScreenObject() is null,
    // so State() and Alpha() must not be called either, as in NoDeviceNoOverlays.
    CoverScreen &Curtain() { return *access_->CoverScreenObject(); }
    std::int32_t State() { return CoverScreenTestAccess::State(Curtain()); }
    std::int32_t Alpha() { return CoverScreenTestAccess::Alpha(Curtain()); }

    // Members are destroyed in reverse order, so the folder outlives the player that works in it,
    // and the access object goes before the player it refers to.
    playertest::FixtureFolder folder_;
    std::unique_ptr<QorvPlayer> player_;
    std::unique_ptr<QorvPlayerTestAccess> access_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

// ---- Fades of a cover screen of its own, beside the player's ----

using CoverScreenFade = OverlayTest;

TEST_F(CoverScreenFade, StartsCoveredAtFullOpacity) {
    Open();
    // This curtain is not the player's own, so only the Draw() calls made here move its fade.
    // Open() comes first because the curtain needs a running video engine for its picture.
    CoverScreen curtain;
    // The states in these tests are 2 for covered, 1 for fading in, -1 for fading out and 0 for
    // off. In states 2 and 0 a draw leaves the alpha where it is.
    EXPECT_EQ(CoverScreenTestAccess::State(curtain), 2);
    EXPECT_EQ(CoverScreenTestAccess::Alpha(curtain), 255);
    EXPECT_EQ(CoverScreenTestAccess::Step(curtain), 4u);
    EXPECT_TRUE(curtain.GetValid());
    EXPECT_NE(CoverScreenTestAccess::Texture(curtain), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(curtain.Draw());
    }
    EXPECT_EQ(CoverScreenTestAccess::State(curtain), 2);
    EXPECT_EQ(CoverScreenTestAccess::Alpha(curtain), 255);
}

// Alpha is 255 before the first draw and 255 - 4 * 63 = 3 before the 64th. That draw would reach
// -1, so it clamps alpha to 0 and switches the state to 0.
TEST_F(CoverScreenFade, UncoverDraws64FramesThenIsOff) {
    Open();
    CoverScreen curtain;
    curtain.FadeTrigger(qorv::E_FADE_DIRECTION_UNCOVER, 4);
    for (int frame = 0; frame < 64; ++frame) {
        ASSERT_EQ(CoverScreenTestAccess::State(curtain), -1) << "before draw " << frame + 1;
        ASSERT_EQ(CoverScreenTestAccess::Alpha(curtain), 255 - 4 * frame)
            << "before draw " << frame + 1;
        curtain.Draw();
    }
    EXPECT_EQ(CoverScreenTestAccess::State(curtain), 0);
    EXPECT_EQ(CoverScreenTestAccess::Alpha(curtain), 0);
    // One more draw shows that the end is stable: alpha does not go below 0 and the fade does not
    // start again.
    curtain.Draw();
    EXPECT_EQ(CoverScreenTestAccess::State(curtain), 0);
    EXPECT_EQ(CoverScreenTestAccess::Alpha(curtain), 0);
}

// The trigger drops alpha from 255 to 0, so the fade starts from clear although the curtain was
// covered. Before the 64th draw alpha is 4 * 63 = 252; that draw would reach 256, so it clamps to
// 255 and sets state 2.
TEST_F(CoverScreenFade, CoverDraws64FramesThenIsCovered) {
    Open();
    CoverScreen curtain;
    curtain.FadeTrigger(qorv::E_FADE_DIRECTION_COVER, 4);
    for (int frame = 0; frame < 64; ++frame) {
        ASSERT_EQ(CoverScreenTestAccess::State(curtain), 1) << "before draw " << frame + 1;
        ASSERT_EQ(CoverScreenTestAccess::Alpha(curtain), 4 * frame) << "before draw " << frame + 1;
        curtain.Draw();
    }
    // The 65th frame and every one after draws covered at full opacity.
    for (int frame = 64; frame < 67; ++frame) {
        EXPECT_EQ(CoverScreenTestAccess::State(curtain), 2) << "before draw " << frame + 1;
        EXPECT_EQ(CoverScreenTestAccess::Alpha(curtain), 255) << "before draw " << frame + 1;
        curtain.Draw();
    }
}

TEST_F(CoverScreenFade, TriggerSetsStateStepAndAlpha) {
    Open();
    // A fade out starts from alpha 255 and a fade in from 0, each with the given step. The resting
    // states 0 and 2 take their final alpha at once and set the step to 0 whatever the speed, so a
    // speed of 9 is dropped there.
    const struct {
        std::int32_t flag;
        qorv::uINT32 speed;
        std::int32_t state;
        qorv::uINT32 step;
        std::int32_t alpha;
    } cases[] = {
        {-1, 0, -1, 4, 255}, // speed 0 counts as 4
        {-1, 9, -1, 9, 255}, {0, 9, 0, 0, 0}, {1, 0, 1, 4, 0}, {1, 6, 1, 6, 0}, {2, 9, 2, 0, 255},
    };
    for (const auto &c : cases) {
        // Each row gets a new curtain, so a value the trigger fails to set shows as the starting
        // state 2, step 4 or alpha 255 and not as a leftover of the row before.
        CoverScreen curtain;
        curtain.FadeTrigger(static_cast<qorv::E_FADE_DIRECTION>(c.flag), c.speed);
        EXPECT_EQ(CoverScreenTestAccess::State(curtain), c.state) << c.flag << "," << c.speed;
        EXPECT_EQ(CoverScreenTestAccess::Step(curtain), c.step) << c.flag << "," << c.speed;
        EXPECT_EQ(CoverScreenTestAccess::Alpha(curtain), c.alpha) << c.flag << "," << c.speed;
    }
}

TEST_F(CoverScreenFade, UnknownFlagChangesOnlyTheState) {
    Open();
    CoverScreen curtain;
    // A step of 6 and one draw give values that differ from the starting 4 and 255 and from the 9
    // passed next, so a reset or an overwrite by the unknown flag would show.
    curtain.FadeTrigger(qorv::E_FADE_DIRECTION_COVER, 6);
    curtain.Draw();
    ASSERT_EQ(CoverScreenTestAccess::Alpha(curtain), 6);
    curtain.FadeTrigger(static_cast<qorv::E_FADE_DIRECTION>(7), 9);
    EXPECT_EQ(CoverScreenTestAccess::State(curtain), 7);
    EXPECT_EQ(CoverScreenTestAccess::Step(curtain), 6u);
    EXPECT_EQ(CoverScreenTestAccess::Alpha(curtain), 6);
}

TEST_F(CoverScreenFade, LargeStepsEndTheFadeInOneDraw) {
    Open();
    // The step is unsigned: state times step must not wrap around.
    const struct {
        std::int32_t flag;
        qorv::uINT32 speed;
        std::int32_t state;
        std::int32_t alpha;
    } cases[] = {
        {-1, 1000, 0, 0},  {-1, 0x80000000u, 0, 0},  {-1, 0xFFFFFFFFu, 0, 0},
        {1, 1000, 2, 255}, {1, 0xFFFFFFFFu, 2, 255},
    };
    for (const auto &c : cases) {
        CoverScreen curtain;
        curtain.FadeTrigger(static_cast<qorv::E_FADE_DIRECTION>(c.flag), c.speed);
        // In 32 bits, -1 times 0xFFFFFFFF wraps to 1, which would raise alpha from 255 to 256
        // where it should fall to 0. For a fade in, the same step read as signed is -1 and would
        // lower alpha where it should reach 255.
        curtain.Draw();
        EXPECT_EQ(CoverScreenTestAccess::State(curtain), c.state) << c.flag << "," << c.speed;
        EXPECT_EQ(CoverScreenTestAccess::Alpha(curtain), c.alpha) << c.flag << "," << c.speed;
    }
}

TEST_F(CoverScreenFade, UnusedCurtainHoldsItsFade) {
    Open();
    CoverScreen curtain;
    curtain.FadeTrigger(qorv::E_FADE_DIRECTION_UNCOVER, 4);
    // A curtain out of use still returns true from Draw() but its fade stands still. After ten
    // such draws alpha is 255, and the first draw once it is back in use takes it to 255 - 4 =
    // 251.
    curtain.SetValid(false);
    EXPECT_FALSE(curtain.GetValid());
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(curtain.Draw());
    }
    EXPECT_EQ(CoverScreenTestAccess::State(curtain), -1);
    EXPECT_EQ(CoverScreenTestAccess::Alpha(curtain), 255);
    curtain.SetValid(true);
    curtain.Draw();
    EXPECT_EQ(CoverScreenTestAccess::Alpha(curtain), 251);
}

// ---- The player's curtain ----

using CoverScreenPlayer = OverlayTest;

TEST_F(CoverScreenPlayer, PlayRemovesAndStopRestoresTheCurtain) {
    Open();
    EXPECT_EQ(State(), 2);
    Frames(3);
    EXPECT_EQ(State(), 2);
    EXPECT_EQ(Alpha(), 255);

    std::wstring script = Lines(10);
    // playScript() takes a writable pointer, hence &script[0] on a named string. No frame is drawn
    // before the checks: the call itself takes the curtain away, without a fade.
    ASSERT_TRUE(player_->playScript(&script[0], nullptr, false));
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Alpha(), 0);
    Frames(4);
    EXPECT_EQ(State(), 0);

    // The curtain is back as soon as stop() returns, again with no frame between, and the later
    // frames must not fade it.
    player_->stop();
    EXPECT_EQ(State(), 2);
    EXPECT_EQ(Alpha(), 255);
    Frames(2);
    EXPECT_EQ(State(), 2);
    EXPECT_EQ(Alpha(), 255);

    // The script given before is still loaded after stop(), so it can be started again without
    // being passed in, and this road removes the curtain too.
    ASSERT_TRUE(player_->playFromStart(false));
    EXPECT_EQ(State(), 0);
}

TEST_F(CoverScreenPlayer, FailedParseStillRemovesTheCurtain) {
    Open();
    // The file does not exist, so the call returns false, yet the curtain is already gone: its
    // removal does not depend on a script that loads.
    EXPECT_FALSE(player_->playScriptFile(L"no-such-script.qorv3", nullptr, false));
    EXPECT_EQ(State(), 0);
}

TEST_F(CoverScreenPlayer, SkippingFramesDoNotAdvanceAFade) {
    Open();
    std::wstring script = Lines(30);
    ASSERT_TRUE(player_->playScript(&script[0], nullptr, false));
    Frames(2);
    // The curtain is already off during playback, so a fade is started by hand. It begins at alpha
    // 255, which leaves room to count every rendered frame.
    Curtain().FadeTrigger(qorv::E_FADE_DIRECTION_UNCOVER, 4);
    ASSERT_TRUE(player_->skipTo(12));
    int skipping = 0;
    int rendered = 0;
    std::int32_t alpha = Alpha();
    for (int frame = 0; frame < 20; ++frame) {
        player_->Draw();
        // Read after Draw(), this tells which kind of frame was just made. Even twenty rendered
        // frames would take alpha only to 255 - 80 = 175, so the clamp at 0 cannot disturb the
        // exact difference of 4.
        if (access_->SkipNow()) {
            ++skipping;
            EXPECT_EQ(Alpha(), alpha) << "skipping frame " << frame;
        } else {
            ++rendered;
            EXPECT_EQ(Alpha(), alpha - 4) << "rendered frame " << frame;
        }
        alpha = Alpha();
    }
    // Both minimums keep the loop from passing on one kind of frame alone: with no skipping
    // frames, the check that they hold the fade would never have run.
    EXPECT_GE(skipping, 5);
    EXPECT_GE(rendered, 5);
}

TEST_F(CoverScreenPlayer, UseSwitchKeepsTheState) {
    Open();
    EXPECT_TRUE(player_->getUseCurtain());
    player_->setUseCurtain(false);
    EXPECT_FALSE(player_->getUseCurtain());
    // Frames drawn with the curtain out of use must leave its state and alpha alone, so that
    // switching it on again shows it covered as before.
    Frames(2);
    EXPECT_EQ(State(), 2);
    EXPECT_EQ(Alpha(), 255);
    player_->setUseCurtain(true);
    EXPECT_TRUE(player_->getUseCurtain());
    EXPECT_EQ(State(), 2);
}

TEST_F(CoverScreenPlayer, MissingPictureIsNotReported) {
    Open("english", false);
    EXPECT_EQ(CoverScreenTestAccess::Texture(Curtain()), nullptr);
    Frames(2);
    std::wstring script = Lines(3);
    ASSERT_TRUE(player_->playScript(&script[0], nullptr, false));
    Frames(2);
    player_->stop();
    Frames(2);
    EXPECT_EQ(State(), 2);
    // The log is complete only once the player is deleted, so it is read after this.
    Close();
    const std::vector<std::string> lines = folder_.LogLines();
    // The last checks expect no matching lines, which an empty or cut-off log would also satisfy.
    // The line written at deletion must therefore be found first.
    ASSERT_GT(playertest::CountContaining(lines, "Deleting Vyn core engine."), 0);
    EXPECT_EQ(playertest::CountContaining(lines, "CoverScreen"), 0);
    EXPECT_EQ(playertest::CountContaining(lines, "default.jpg"), 0);
    EXPECT_EQ(playertest::CountContaining(lines, "Draw2D: The texture"), 0);
}

TEST_F(CoverScreenPlayer, NoDeviceNoOverlays) {
    // Direct3D becomes OpenGL, then Burning's; neither has a display here.
    ASSERT_TRUE(folder_.Enter("default-driver"));
    // The player is made here and not by Open(), which asserts that the video engine can be used;
    // this test needs one where it cannot.
    player_.reset(qorv::createQorvplayer(160, 120, false));
    access_.reset(new QorvPlayerTestAccess(*player_));
    ASSERT_FALSE(access_->CanVideoEngineBeUsed());
    EXPECT_EQ(access_->CoverScreenObject(), nullptr);
    EXPECT_EQ(access_->WaterMarkObject(), nullptr);
    EXPECT_EQ(access_->CameraOverlay(), nullptr);
    // With no curtain to switch, the setter has no effect and the getter answers false even right
    // after true was set. Draw() and stop() must then get through without an engine or any
    // overlay.
    player_->setUseCurtain(true);
    EXPECT_FALSE(player_->getUseCurtain());
    player_->Draw();
    player_->stop();
}

// ---- The watermark and the camera overlay ----

using WaterMarkTest = OverlayTest;

TEST(WaterMarkResource, EngineHoldsTheBitmapFile) {
    std::size_t size = 0;
    const auto *bytes = static_cast<const unsigned char *>(
        qorv::platform::FindModuleResource(qorv::EngineResources(), "BITMAPFILE", 135, size));
    ASSERT_NE(bytes, nullptr);
    // A whole BMP file: 54 bytes of headers and 128 x 64 pixels of 3 bytes, rows unpadded.
    EXPECT_EQ(size, 24630u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), 2), "BM");
    // The value is put together from single bytes, lowest first, so neither the host's byte order
    // nor the alignment of the resource matters. Each byte is widened to unsigned before the
    // shift, as a byte of 0x80 or more shifted by 24 would not fit a signed int.
    auto le32 = [bytes](int at) {
        return static_cast<std::uint32_t>(bytes[at]) |
               static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
               static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    // The size follows from the picture: 54 + 128 * 64 * 3 = 24630. A row is 384 bytes, already a
    // multiple of the 4 that BMP rows are padded to.
    EXPECT_EQ(le32(2), 24630u);                // file size
    EXPECT_EQ(le32(18), 128u);                 // width
    EXPECT_EQ(le32(22), 64u);                  // height
    EXPECT_EQ(bytes[28] | bytes[29] << 8, 24); // bits a pixel
    EXPECT_EQ(le32(30), 0u);                   // no compression
}

TEST(WaterMarkResource, LookupNeedsTypeAndNumber) {
    const struct {
        const char *type;
        // Each row spoils one part of the key: the next number, another type, the type in lower
        // case and no type at all. Type names are thus matched with their case, and a null type is
        // a miss and not a crash.
        unsigned int id;
    } misses[] = {{"BITMAPFILE", 136}, {"BITMAP", 135}, {"bitmapfile", 135}, {nullptr, 135}};
    for (const auto &m : misses) {
        // The size starts at 7 so that the check for 0 proves the failed lookup wrote it.
        std::size_t size = 7;
        EXPECT_EQ(qorv::platform::FindModuleResource(qorv::EngineResources(), m.type, m.id, size),
                  nullptr)
            << (m.type != nullptr ? m.type : "null") << " " << m.id;
        EXPECT_EQ(size, 0u);
    }
    std::size_t size = 0;
    // Hiding makes a lookup that normally succeeds fail, and showing again restores it, so nothing
    // remembers the miss. The tests of a missing watermark rest on this.
    qorv::platform::HideModuleResources(true);
    EXPECT_EQ(qorv::platform::FindModuleResource(qorv::EngineResources(), "BITMAPFILE", 135, size),
              nullptr);
    qorv::platform::HideModuleResources(false);
    EXPECT_NE(qorv::platform::FindModuleResource(qorv::EngineResources(), "BITMAPFILE", 135, size),
              nullptr);
}

TEST_F(WaterMarkTest, LoadsThePictureFromTheEngine) {
    Open();
    qorv::WaterMark *mark = access_->WaterMarkObject();
    ASSERT_NE(mark, nullptr);
    irr::video::ITexture *texture = qorv::WaterMarkTestAccess::Texture(*mark);
    ASSERT_NE(texture, nullptr);
    // The NULL driver keeps no pixels (size 0): the picture itself is checked on screen.
    EXPECT_STREQ(texture->getName().getPath().c_str(), "watermark.bmp");
    EXPECT_EQ(qorv::WaterMarkTestAccess::ModuleName(*mark), L"libqorvcoreC.so");
    EXPECT_TRUE(mark->Draw());
    Frames(2);
    Close();
    const std::vector<std::string> lines = folder_.LogLines();
    // A picture that loads leaves neither a message of the watermark nor a message box in the log,
    // which Close() has just completed.
    EXPECT_EQ(playertest::CountContaining(lines, "WaterMark:"), 0);
    EXPECT_EQ(playertest::CountContaining(lines, "Message box"), 0);
}

//! Records the boxes it is asked to show.
class RecordingDialogs : public qorv::HeadlessDialogs {
public:
    qorv::DialogAnswer MessageBox(const qorv::WSTRING &caption, const qorv::WSTRING &text,
                                  qorv::DialogButtons buttons, qorv::DialogIcon icon,
                                  qorv::DialogAnswer defaultButton) override {
        captions.push_back(caption);
        texts.push_back(text);
        // The parameters hide the members of the same name, hence this->. The call then goes on to
        // the headless dialogs, so the player still gets their usual answer.
        this->icon = icon;
        this->buttons = buttons;
        return HeadlessDialogs::MessageBox(caption, text, buttons, icon, defaultButton);
    }
    std::vector<qorv::WSTRING> captions;
    std::vector<qorv::WSTRING> texts;
    // The starting values differ from the Error and Ok that the test expects, so a match can only
    // come from a recorded call.
    qorv::DialogIcon icon = qorv::DialogIcon::Plain;
    qorv::DialogButtons buttons = qorv::DialogButtons::YesNoCancel;
};

TEST_F(WaterMarkTest, HiddenResourceIsReportedAndThePlayerRuns) {
    const struct {
        const char *fixture;
        // The log line follows the fixture's language, while the text of the box is the same
        // Japanese in both cases.
        std::string logText;
    } cases[] = {
        {"english", "WaterMark: Cannot retrieve texture image from internal resources."},
        {"japanese",
         qorv::SjisOf(L"WaterMark: 内部リソースからテクスチャイメージが取得できません。")},
    };
    const std::wstring boxText = L"ウォーターマークの読み込みに失敗しました。";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        // The resource is hidden only while the player is made, which is when the watermark looks
        // for it. It is visible again afterwards, yet the texture stays null and Draw() returns
        // false.
        qorv::platform::HideModuleResources(true);
        Open(c.fixture);
        qorv::platform::HideModuleResources(false);
        qorv::WaterMark *mark = access_->WaterMarkObject();
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(qorv::WaterMarkTestAccess::Texture(*mark), nullptr);
        EXPECT_FALSE(mark->Draw());

        std::wstring script = Lines(3);
        ASSERT_TRUE(player_->playScript(&script[0], nullptr, false));
        Frames(5);
        EXPECT_TRUE(player_->didPlayEnd());
        Close();

        const std::vector<std::string> lines = folder_.LogLines();
        // The headless dialogs write the box they answered.
        const std::string box =
            "Message box \"Vyn core engine\": " + qorv::SjisOf(boxText) + " [OK] answered OK";
        EXPECT_EQ(playertest::CountContaining(lines, box), 1);
        // The box must come before the log line. FindInOrder() gives a position for each text, -1
        // for one not found, so at[1] is checked before it is used as an index; the count above
        // has already covered the box.
        const std::vector<int> at = playertest::FindInOrder(lines, {box, c.logText});
        ASSERT_NE(at[1], -1) << c.logText;
        EXPECT_NE(lines[at[1]].find("[ERROR  ]"), std::string::npos) << lines[at[1]];
        EXPECT_EQ(playertest::CountContaining(lines, c.logText), 1);
    }
}

TEST_F(WaterMarkTest, BoxIsAnErrorWithOneButton) {
    RecordingDialogs dialogs;
    // The recorder must be in place before Open(), since the box is shown while the player is
    // made. It is a local that dies before TearDown deletes the player, so the pointer is taken
    // back straight after.
    qorv::QorvDialogs::Set(&dialogs);
    qorv::platform::HideModuleResources(true);
    Open();
    qorv::QorvDialogs::Set(nullptr);
    // Fatal on a mismatch, because the next lines read element 0, which does not exist when no box
    // was shown.
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.captions[0], L"Vyn core engine");
    EXPECT_EQ(dialogs.texts[0], L"ウォーターマークの読み込みに失敗しました。");
    EXPECT_EQ(dialogs.icon, qorv::DialogIcon::Error);
    EXPECT_EQ(dialogs.buttons, qorv::DialogButtons::Ok);
}

TEST_F(WaterMarkTest, CameraOverlayDrawsNothing) {
    Open();
    qorv::UsbCameraCapture *overlay = access_->CameraOverlay();
    ASSERT_NE(overlay, nullptr);
    // False means that nothing was drawn. A capture object made on its own answers the same, so
    // the result does not come from how the player sets its overlay up.
    EXPECT_FALSE(overlay->Draw());
    qorv::UsbCameraCapture other;
    EXPECT_FALSE(other.Draw());
}

} // namespace
