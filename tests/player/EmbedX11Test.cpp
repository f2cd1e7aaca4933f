// Embedding in an X11 host window: each case starts its own Xvfb, makes an 800 x 600 blue host
// window and a 640 x 480 player in it, draws red frames and reads the pixels back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <unistd.h>

#include "BinDir.h"
#include "ChildTest.h"
#include "PlayerLogSupport.h"
#include "ProcessorStretch.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"

namespace {

using playertest::CountContaining;

int g_token; // any non-null module instance token
std::atomic<int> g_hostErrors{0};

int CountHostError(Display *, XErrorEvent *) {
    ++g_hostErrors;
    return 0;
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

int Channel(unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return mask == 0 ? 0 : static_cast<int>(((pixel >> shift) & mask) * 255 / mask);
}

//! An 800 x 600 host window filled blue on its own connection.
class Host {
public:
    Host() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            return;
        }
        previous_ = XSetErrorHandler(&CountHostError);
        const int screen = DefaultScreen(display_);
        visual_ = DefaultVisual(display_, screen);
        XSetWindowAttributes attributes{};
        attributes.background_pixel = visual_->blue_mask;
        window_ =
            XCreateWindow(display_, RootWindow(display_, screen), 0, 0, 800, 600, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWBackPixel, &attributes);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~Host() {
        if (display_ != nullptr) {
            XDestroyWindow(display_, window_);
            XSync(display_, False);
            XSetErrorHandler(previous_);
            XCloseDisplay(display_);
        }
    }
    bool ok() const { return display_ != nullptr; }
    Window window() const { return window_; }
    Display *display() const { return display_; }

    std::vector<Window> Children() {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        if (XQueryTree(display_, window_, &root, &parent, &children, &count) != 0) {
            result.assign(children, children + count);
        }
        if (children != nullptr) {
            XFree(children);
        }
        return result;
    }

    //! The host window's pixels (children included), also written as a binary PPM.
    std::vector<Rgb> Grab(const std::string &ppmPath) {
        XSync(display_, False);
        XImage *image = XGetImage(display_, window_, 0, 0, 800, 600, AllPlanes, ZPixmap);
        std::vector<Rgb> pixels;
        if (image == nullptr) {
            return pixels;
        }
        pixels.reserve(800 * 600);
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                pixels.push_back({Channel(p, image->red_mask), Channel(p, image->green_mask),
                                  Channel(p, image->blue_mask)});
            }
        }
        XDestroyImage(image);
        FILE *out = std::fopen(ppmPath.c_str(), "wb");
        if (out != nullptr) {
            std::fprintf(out, "P6\n800 600\n255\n");
            for (const Rgb &c : pixels) {
                const unsigned char bytes[3] = {static_cast<unsigned char>(c.r),
                                                static_cast<unsigned char>(c.g),
                                                static_cast<unsigned char>(c.b)};
                std::fwrite(bytes, 1, 3, out);
            }
            std::fclose(out);
        }
        return pixels;
    }

private:
    Display *display_ = nullptr;
    Visual *visual_ = nullptr;
    Window window_ = 0;
    XErrorHandler previous_ = nullptr;
};

const Rgb kRed{255, 0, 0};
const Rgb kBlue{0, 0, 255};

class EmbedX11 : public ::testing::Test {
protected:
    void SetUp() override { g_hostErrors = 0; }
    void Enter(const std::string &fixture) { ASSERT_TRUE(folder_.Enter(fixture)); }
    std::vector<std::string> LogLines() const { return folder_.LogLines(); }
    std::string File(const std::string &name) const { return folder_.dir().file(name); }

    //! The common case: a player in the host, red frames from a drawing thread (or from this
    //! thread), the grab, the delete.
    void RunCase(const std::string &name, const std::vector<std::string> &screen,
                 const std::string &fixture, bool drawingThread) {
        qorvtest::XvfbServer server(screen);
        ASSERT_TRUE(server.ok()) << server.error();
        Enter(fixture);
        Host host;
        ASSERT_TRUE(host.ok());

        qorv::QorvPlayer *player =
            qorv::createQorvplayerEx(host.window(), &g_token, 640, 480, false);
        ASSERT_NE(player, nullptr);
        qorv::QorvPlayerTestAccess access(*player);
        ASSERT_TRUE(access.CanVideoEngineBeUsed()) << name;
        EXPECT_NE(access.ChildWindow(), 0u) << name;
        EXPECT_EQ(host.Children().size(), 1u) << name;

        // The background comes from the script line, as a show sets it.
        std::wstring script = L"//! QORV Version 3.0\ncgenv:bgcolor(r=1, g=0, b=0)\n";
        const wchar_t *const noSearchPaths[] = {nullptr};
        ASSERT_TRUE(player->playScript(script.data(), noSearchPaths, false)) << name;
        auto draw = [&] {
            for (int i = 0; i < 5; ++i) {
                player->Draw();
            }
        };
        if (drawingThread) {
            std::thread thread([&] {
                player->DrawThreadStart();
                draw();
                player->DrawThreadEnd();
            });
            thread.join();
        } else {
            draw();
        }

        const std::vector<Rgb> pixels = host.Grab(File("embed-" + name + ".ppm"));
        ASSERT_EQ(pixels.size(), 800u * 600u);
        auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * 800 + x]; };
        EXPECT_EQ(at(0, 0), kRed) << name;
        EXPECT_EQ(at(639, 479), kRed) << name;
        EXPECT_EQ(at(640, 0), kBlue) << name;
        EXPECT_EQ(at(700, 550), kBlue) << name;

        qorv::deleteQorvplayer(player);
        EXPECT_TRUE(host.Children().empty()) << name;
        EXPECT_EQ(g_hostErrors.load(), 0) << name;
        EXPECT_EQ(CountContaining(LogLines(), "X error"), 0) << name;
        EXPECT_EQ(CountContaining(LogLines(), "[ERROR  ]"), 0) << name;
    }

    playertest::FixtureFolder folder_;
};

const std::vector<std::string> kScreen = {"-screen", "0", "1024x768x24"};

TEST_F(EmbedX11, OpenGL) {
    RunCase("opengl", kScreen, "opengl", true);
    const auto lines = LogLines();
    EXPECT_EQ(CountContaining(lines, "Driver type selected for creating device is 'OpenGL.'"), 1);
    EXPECT_EQ(CountContaining(lines, "[WARNING]"), 0);
    // The grab read by an independent tool.
    qorvtest::ProcessOptions options;
    options.folder = folder_.dir().path();
    const qorvtest::ProcessResult result = qorvtest::RunProcess(
        "convert",
        {"embed-opengl.ppm", "-format", "%[pixel:p{10,10}] %[pixel:p{700,550}]", "info:"}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "srgb(255,0,0) srgb(0,0,255)");
}

TEST_F(EmbedX11, Burnings) {
    RunCase("burnings", kScreen, "burning", true);
    EXPECT_EQ(CountContaining(
                  LogLines(),
                  "Driver type selected for creating device is 'Burning's Software Renderer.'"),
              1);
}

TEST_F(EmbedX11, DriverType4MapsToOpenGL) {
    RunCase("driver4", kScreen, "driver4", true);
    const auto lines = LogLines();
    EXPECT_EQ(CountContaining(lines, "Driver type selected for creating device is 'OpenGL.'"), 1);
    // The mapping is a fact of this platform, not a mistake: information, no warning.
    EXPECT_EQ(CountContaining(lines, "[WARNING]"), 0);
    EXPECT_EQ(CountContaining(lines, "'OpenGL' is used"), 1);
    for (const std::string &line : lines) {
        if (line.find("'OpenGL' is used") != std::string::npos) {
            EXPECT_NE(line.find("] [INFO   ] ["), std::string::npos) << line;
        }
    }
}

TEST_F(EmbedX11, OpenGLWithoutGlxFallsBackToBurnings) {
    RunCase("noglx", {"-screen", "0", "1024x768x24", "-extension", "GLX"}, "opengl", true);
    const auto lines = LogLines();
    EXPECT_EQ(CountContaining(lines, "'OpenGL' gave no device; 'Burning's Software Renderer' is "
                                     "used instead."),
              1);
}

TEST_F(EmbedX11, OpenGLOnTheCreatingThread) {
    RunCase("creating-thread", kScreen, "opengl", false);
    EXPECT_EQ(CountContaining(LogLines(), "The drawing thread is begun."), 0);
}

TEST_F(EmbedX11, NullTokenMakesNoChild) {
    qorvtest::XvfbServer server(kScreen);
    ASSERT_TRUE(server.ok()) << server.error();
    Enter("burning");
    Host host;
    ASSERT_TRUE(host.ok());
    qorv::QorvPlayer *player = qorv::createQorvplayerEx(host.window(), nullptr, 640, 480, false);
    qorv::QorvPlayerTestAccess access(*player);
    EXPECT_TRUE(access.CanVideoEngineBeUsed());
    EXPECT_EQ(access.ChildWindow(), 0u);
    EXPECT_TRUE(host.Children().empty());
    player->Draw();
    qorv::deleteQorvplayer(player);
    EXPECT_EQ(g_hostErrors.load(), 0);
}

TEST_F(EmbedX11, FullScreenChildIsTheCentredFourByThreeCut) {
    qorvtest::XvfbServer server({"-screen", "0", "1920x1080x24"});
    ASSERT_TRUE(server.ok()) << server.error();
    Enter("burning");
    Host host;
    ASSERT_TRUE(host.ok());
    qorv::QorvPlayer *player = qorv::createQorvplayerEx(host.window(), &g_token, 0, 0, true);
    const std::vector<Window> children = host.Children();
    ASSERT_EQ(children.size(), 1u);
    Window root = 0;
    int x = -1;
    int y = -1;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    ASSERT_NE(
        XGetGeometry(host.display(), children[0], &root, &x, &y, &width, &height, &border, &depth),
        0);
    EXPECT_EQ(x, 240);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 1440u);
    EXPECT_EQ(height, 1080u);
    // The device itself is not full screen: it renders at the child's size.
    EXPECT_EQ(qorv::QorvPlayerTestAccess(*player).VideoDriver()->getScreenSize().Width, 1440u);
    qorv::deleteQorvplayer(player);
    EXPECT_TRUE(host.Children().empty());
    EXPECT_EQ(CountContaining(LogLines(), "Settings for full screen display: Resolution "
                                          "1440*1080 pixels"),
              1);
    EXPECT_EQ(g_hostErrors.load(), 0);
}

// ---- A host window destroyed before the player ----

const char kChildVariable[] = "QORV_EMBED_CHILD";
const char kChildFixture[] = "QORV_EMBED_CHILD_FIXTURE";
const char kWindowGone[] = "the host's window was destroyed before the player";

//! A host whose window goes while the player draws in it: a drawing thread draws 10 frames,
//! the host destroys its window, the thread draws 60 more (or, without `drawAfter`, none) and
//! ends, and the player is deleted. With `ownHandler` the host counts the X errors its handler
//! gets; without, Xlib's default handler stays, which ends the process at the first error that
//! reaches it.
void DestroyTheWindowFirst(const std::string &fixture, bool ownHandler, bool drawAfter) {
    playertest::FixtureFolder folder;
    ASSERT_TRUE(folder.Enter(fixture));
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XErrorHandler previous = ownHandler ? XSetErrorHandler(&CountHostError) : nullptr;
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);

    qorv::QorvPlayer *player = qorv::createQorvplayerEx(window, &g_token, 320, 240, false);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(qorv::QorvPlayerTestAccess(*player).CanVideoEngineBeUsed());
    std::wstring script = L"//! QORV Version 3.0\ncgenv:bgcolor(r=1, g=0, b=0)\n"
                          L"super:on(text=\"on\")\nwait(time=30.0)\n";
    ASSERT_TRUE(player->playScript(script.data(), nullptr, false));

    std::atomic<int> phase{0};
    std::thread drawer([&] {
        player->DrawThreadStart();
        for (int i = 0; i < 10; ++i) {
            player->Draw();
        }
        phase = 1;
        while (phase != 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (int i = 0; i < (drawAfter ? 60 : 0); ++i) {
            player->Draw();
        }
        player->DrawThreadEnd();
    });
    while (phase != 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    phase = 2;
    drawer.join();
    // The calls that do not draw still answer.
    player->pause();
    EXPECT_TRUE(player->getStatusPause());
    qorv::deleteQorvplayer(player);

    const std::vector<std::string> lines = folder.LogLines();
    EXPECT_EQ(CountContaining(lines, kWindowGone), 1);
    std::string warnings;
    for (const std::string &line : lines) {
        warnings += line.find("[WARNING]") != std::string::npos ? line + "\n" : "";
    }
    EXPECT_EQ(CountContaining(lines, "[WARNING]"), 1) << warnings;
    EXPECT_EQ(CountContaining(lines, "[ERROR  ]"), 0);
    if (ownHandler) {
        EXPECT_EQ(g_hostErrors.load(), 0);
        XSetErrorHandler(previous);
    }
    XCloseDisplay(display);
}

const char *const kLostWindowFixtures[] = {"opengl", "burning"};

TEST_F(EmbedX11, AHostHandlerGetsNoErrorOfTheEngineWhenTheWindowGoesFirst) {
    qorvtest::XvfbServer server(kScreen);
    ASSERT_TRUE(server.ok()) << server.error();
    for (const char *fixture : kLostWindowFixtures) {
        for (const bool drawAfter : {true, false}) {
            SCOPED_TRACE(std::string(fixture) +
                         (drawAfter ? ", drawn after" : ", deleted at once"));
            g_hostErrors = 0;
            DestroyTheWindowFirst(fixture, true, drawAfter);
        }
    }
}

TEST_F(EmbedX11, XlibsDefaultHandlerSurvivesTheWindowGoingFirst) {
    qorvtest::XvfbServer server(kScreen);
    ASSERT_TRUE(server.ok()) << server.error();
    for (const char *fixture : kLostWindowFixtures) {
        SCOPED_TRACE(fixture);
        qorvtest::RunChildTest(qorvtest::SelfPath(), "EmbedX11.InAChildWithXlibsDefaultHandler",
                               kChildVariable, {{kChildFixture, fixture}});
    }
}

// The host of the test above, run alone in a process of its own.
TEST_F(EmbedX11, InAChildWithXlibsDefaultHandler) {
    const char *fixture = std::getenv(kChildFixture);
    if (std::getenv(kChildVariable) == nullptr || fixture == nullptr) {
        GTEST_SKIP() << "run by XlibsDefaultHandlerSurvivesTheWindowGoingFirst";
    }
    DestroyTheWindowFirst(fixture, false, true);
}

// ---- A host window that another client destroys while the player draws ----

//! How long a Draw took, on the clock and in the drawing thread's own processor time, and
//! when it began.
struct DrawTime {
    double wall = 0;
    double processor = 0;
    std::chrono::steady_clock::time_point start;
    bool underway = false; //!< begun before the window went
};

double ThreadProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

//! A drawing thread draws 60 frames a second, as the hosts' loops do, while another X client
//! destroys the host's window `afterMs` after the first frame; the thread draws 30 more frames.
//! The Draws begun once the server had destroyed the window are returned.
std::vector<DrawTime> DrawWhileAnotherClientDestroys(int afterMs) {
    Display *display = XOpenDisplay(nullptr);
    Display *other = XOpenDisplay(nullptr);
    EXPECT_NE(display, nullptr);
    EXPECT_NE(other, nullptr);
    if (display == nullptr || other == nullptr) {
        return {};
    }
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    qorv::QorvPlayer *player = qorv::createQorvplayerEx(window, &g_token, 320, 240, false);
    EXPECT_NE(player, nullptr);
    std::vector<DrawTime> times;
    if (player != nullptr) {
        std::wstring script = L"//! QORV Version 3.0\ncgenv:bgcolor(r=1, g=0, b=0)\n"
                              L"super:on(text=\"on\")\nwait(time=30.0)\n";
        EXPECT_TRUE(player->playScript(script.data(), nullptr, false));
        std::atomic<bool> drawing{false};
        std::atomic<bool> destroyed{false};
        std::thread drawer([&] {
            player->DrawThreadStart();
            auto next = std::chrono::steady_clock::now();
            for (int after = 0; after < 30;) {
                after += destroyed ? 1 : 0;
                const auto start = std::chrono::steady_clock::now();
                const double processor = ThreadProcessorSeconds();
                player->Draw();
                times.push_back(
                    {std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                         .count(),
                     ThreadProcessorSeconds() - processor, start});
                drawing = true;
                next += std::chrono::microseconds(16667);
                std::this_thread::sleep_until(next);
            }
            player->DrawThreadEnd();
        });
        while (!drawing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        XDestroyWindow(other, window);
        XSync(other, False);
        const auto gone = std::chrono::steady_clock::now();
        destroyed = true;
        drawer.join();
        qorv::deleteQorvplayer(player);
        // The Draw under way when the window went stays, marked: it is held to the clock.
        times.erase(
            std::remove_if(
                times.begin(), times.end(),
                [&](const DrawTime &t) {
                    return t.start +
                               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(t.wall)) <
                           gone;
                }),
            times.end());
        for (DrawTime &t : times) {
            t.underway = t.start < gone;
        }
    }
    XCloseDisplay(other);
    XCloseDisplay(display);
    return times;
}

// OpenGL (Mesa's software rasteriser here) took 3 to 30 s over the first frame after such a
// loss, clearing buffers sized from the failed query of the gone window's size. A frame at 60
// a second has 16.7 ms: each Draw begun after the loss stays within that in its own processor
// time (one that begins no frame takes well under a millisecond) and within 0.5 s on the
// clock on an idle machine, more as the load measured meanwhile grows; the fault overshoots
// that sixfold.
// The Draw under way at the loss ends within 0.5 s too: with OpenGL the frame's first clear
// asked for the window's size, and a window gone just before it gave a garbage size. The loss
// comes at a different point of the frames in each run.
TEST_F(EmbedX11, EveryDrawAfterAnotherClientDestroysTheWindowStaysWithinAFrame) {
    qorvtest::XvfbServer server(kScreen);
    ASSERT_TRUE(server.ok()) << server.error();
    for (const char *fixture : kLostWindowFixtures) {
        for (int run = 0; run < 6; ++run) {
            SCOPED_TRACE(std::string(fixture) + ", run " + std::to_string(run));
            playertest::FixtureFolder folder;
            ASSERT_TRUE(folder.Enter(fixture));
            qorvtest::ProcessorStretch busy;
            const std::vector<DrawTime> times = DrawWhileAnotherClientDestroys(40 + 23 * run);
            const double wallBound = busy.Bound(0.5);
            ASSERT_GE(times.size(), 29u);
            for (std::size_t i = 0; i < times.size(); ++i) {
                if (!times[i].underway) {
                    EXPECT_LT(times[i].processor, 1.0 / 60) << "Draw " << i << " after the loss";
                }
                EXPECT_LT(times[i].wall, wallBound) << "Draw " << i << " at or after the loss";
            }
            const std::vector<std::string> lines = folder.LogLines();
            EXPECT_EQ(CountContaining(lines, kWindowGone), 1);
            EXPECT_EQ(CountContaining(lines, "[WARNING]"), 1);
            EXPECT_EQ(CountContaining(lines, "[ERROR  ]"), 0);
        }
    }
}

} // namespace
