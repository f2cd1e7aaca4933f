// Movies on the screen, with OpenGL (Mesa) and with Burning's renderer, on the program's Xvfb:
// a 3 s movie (red, lime, blue for a second each) over the whole 640 × 480 window, frozen by a
// pause, gone when stopped or handed to a plate; its texture holding the frame; and a frame
// wider than any texture of the driver.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <string>

#include "Image.h"
#include "LiveScene.h"
#include "MovieFixtures.h"
#include "PlayerLogSupport.h"
#include "QorvPlayerTestAccess.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "foundation/Log.h"
#include "scene/Movie.h"

namespace {

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

const scenetest::Rgb kRed{255, 0, 0};
const scenetest::Rgb kLime{0, 255, 0};
const scenetest::Rgb kBlue{0, 0, 255};

// The whole window shows the colour: centre and the four corners.
void ExpectCovered(const scenetest::Image &shot, const scenetest::Rgb &colour,
                   const std::string &where) {
    ASSERT_TRUE(shot.ok()) << where;
    const int points[][2] = {{320, 240}, {2, 2}, {637, 2}, {2, 477}, {637, 477}};
    for (const auto &p : points) {
        const scenetest::Rgb seen = shot.Pixel(p[0], p[1]);
        EXPECT_TRUE(shot.IsColour(p[0], p[1], colour, 16))
            << where << " at " << p[0] << "," << p[1] << ": " << seen.r << " " << seen.g << " "
            << seen.b;
    }
}

void ThirdsCoverTheScreen(const char *driver) {
    qorvtest::TempDir dir;
    const std::string path = dir.file("thirds.avi");
    ASSERT_TRUE(movietest::MakeColourThirds(path, "320x240", false));
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok()) << driver;
    qorv::Log::SetLevel(4);
    qorv::Movie *movie = scene.Access().AddMovie();
    movie->SetName("thirds");
    ASSERT_TRUE(movie->Open(path.c_str()))
        << testing::PrintToString(playertest::ReadLines("VynPlayer.log"));
    ASSERT_TRUE(movie->Play(0, 0, 1, 1, false));

    // 60 updates a second: 30 are in the first second, 90 in the second, 150 in the third.
    scene.Step(30);
    ExpectCovered(scene.Shot("red"), kRed, std::string(driver) + " after 30");
    scene.Step(60);
    ExpectCovered(scene.Shot("lime"), kLime, std::string(driver) + " after 90");
    scene.Step(60);
    ExpectCovered(scene.Shot("blue"), kBlue, std::string(driver) + " after 150");

    // The texture holds the frame at its top-left, opaque.
    irr::video::ITexture *texture = movie->GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_GE(texture->getSize().Width, 512u);
    const auto *pixels =
        static_cast<const unsigned char *>(texture->lock(irr::video::ETLM_READ_ONLY));
    ASSERT_NE(pixels, nullptr);
    const unsigned pitch = texture->getPitch();
    for (const unsigned at : {0u, 239u * pitch + 319u * 4u}) {
        EXPECT_NEAR(pixels[at + 0], 255, 16) << driver; // B
        EXPECT_NEAR(pixels[at + 1], 0, 16) << driver;   // G
        EXPECT_NEAR(pixels[at + 2], 0, 16) << driver;   // R
        EXPECT_EQ(pixels[at + 3], 255) << driver;       // A
    }
    texture->unlock();

    // Paused, the frame stays.
    ASSERT_TRUE(movie->Pause());
    scene.Step(30);
    ExpectCovered(scene.Shot("paused"), kBlue, std::string(driver) + " paused");

    // Stopped, nothing of it is drawn.
    ASSERT_TRUE(movie->Stop());
    scene.Step(1);
    scenetest::Image stopped = scene.Shot("stopped");
    EXPECT_FALSE(stopped.IsColour(320, 240, kBlue, 60)) << driver;

    // Handed to a plate, it decodes on but draws nothing itself.
    ASSERT_TRUE(movie->Play(0, 0, 1, 1, false));
    scene.Step(10);
    ExpectCovered(scene.Shot("again"), kRed, std::string(driver) + " played again");
    movie->RedirectOutput(qorv::E_MOVIE_REDIRECT_MOVIEPLATE);
    scene.Step(1);
    scenetest::Image redirected = scene.Shot("redirected");
    EXPECT_FALSE(redirected.IsColour(320, 240, kRed, 60)) << driver;
    EXPECT_EQ(movie->GetMovieStatus(), qorv::E_MOVIE_STATUS_PLAY);
}

TEST(MovieShot, AMovieCoversTheScreenWithOpenGL) {
    ThirdsCoverTheScreen("opengl");
}

TEST(MovieShot, AMovieCoversTheScreenWithBurnings) {
    ThirdsCoverTheScreen("burning");
}

// 17,000 pixels wide: past OpenGL's texture limit the load is refused before any texture is
// made; within it the texture holds the whole frame and the copy stays inside it.
TEST(MovieShot, AFrameWiderThanATextureIsRefusedOrFitsWhole) {
    qorvtest::TempDir dir;
    const std::string path = dir.file("wide.avi");
    ASSERT_TRUE(
        movietest::MakeMovie(path, {"-f", "lavfi", "-i", "color=c=red:s=17000x16:r=30:d=0.5",
                                    "-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}));
    scenetest::LiveScene scene("opengl", 640, 480);
    ASSERT_TRUE(scene.ok());
    qorv::Log::SetLevel(4); // the scene's player writes no log of its own
    const irr::core::dimension2du most = scene.Access().VideoDriver()->getMaxTextureSize();
    qorv::Movie *movie = scene.Access().AddMovie();
    movie->SetName("wide");
    if (most.Width < 17000) {
        EXPECT_FALSE(movie->Open(path.c_str()));
        EXPECT_EQ(movie->GetTexture(), nullptr);
        EXPECT_FALSE(movie->Play(0, 0, 1, 1, false));
        const std::vector<std::string> log = playertest::ReadLines("VynPlayer.log");
        EXPECT_EQ(playertest::CountContaining(log, "[" + path + "] 17000x16"), 1)
            << "at most " << most.Width;
    } else {
        ASSERT_TRUE(movie->Open(path.c_str()));
        EXPECT_GE(movie->GetTexture()->getSize().Width, 17000u);
        ASSERT_TRUE(movie->Play(0, 0, 1, 1, false));
        scene.Step(5);
        ExpectCovered(scene.Shot("wide"), kRed, "wide");
    }
}

} // namespace
