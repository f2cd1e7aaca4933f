// Pixels and windows read from a private X server, against windows of known colours, owners and
// titles, and against xdotool's own search.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "RunProcess.h"
#include "ScreenPixel.h"
#include "ScreenWindows.h"
#include "XvfbServer.h"

// After the test headers: Xlib's macros (None, Bool) clash with their names.
#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace {

//! A private X server and a connection to it, for each test.
class PrivateScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok()) << xvfb_.error();
        display_ = XOpenDisplay(xvfb_.display().c_str());
        ASSERT_NE(display_, nullptr);
        root_ = DefaultRootWindow(display_);
    }
    void TearDown() override {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }

    qorvtest::XvfbServer xvfb_;
    Display *display_ = nullptr;
    Window root_ = 0;
};
using ScreenPixel = PrivateScreen;
using ScreenWindows = PrivateScreen;

TEST_F(ScreenPixel, ReadsAWindowsColourAndRefusesPointsOutside) {
    const struct {
        unsigned long colour;
        const char *name;
    } cases[] = {
        {0xFF0000, "srgb(255,0,0)"},  {0x00FFFF, "srgb(0,255,255)"},
        {0x102030, "srgb(16,32,48)"}, {0xFFFFFF, "srgb(255,255,255)"},
        {0x000000, "srgb(0,0,0)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Window window = XCreateSimpleWindow(display_, root_, 40, 30, 64, 48, 0, 0, c.colour);
        XMapWindow(display_, window);
        XSync(display_, False);
        // The window's background, from the screen and from the window itself.
        std::uint32_t pixel = qorvtest::kNoPixel;
        for (int i = 0; i < 200 && pixel != c.colour; ++i)
            pixel = qorvtest::DrawablePixel(display_, root_, 40 + 63, 30 + 47);
        EXPECT_EQ(pixel, c.colour);
        EXPECT_EQ(qorvtest::PixelName(pixel), c.name);
        EXPECT_EQ(qorvtest::DrawablePixel(display_, window, 0, 0), c.colour);
        // Points outside: the server refuses the read, and the process goes on.
        EXPECT_EQ(qorvtest::DrawablePixel(display_, window, 64, 0), qorvtest::kNoPixel);
        EXPECT_EQ(qorvtest::DrawablePixel(display_, root_, -1, 0), qorvtest::kNoPixel);
        EXPECT_EQ(qorvtest::DrawablePixel(display_, root_, 1280, 1023), qorvtest::kNoPixel);
        XDestroyWindow(display_, window);
        XSync(display_, False);
        EXPECT_EQ(qorvtest::DrawablePixel(display_, window, 0, 0), qorvtest::kNoPixel);
    }
    EXPECT_EQ(qorvtest::PixelName(qorvtest::kNoPixel), "");
    EXPECT_EQ(qorvtest::DrawablePixel(nullptr, root_, 0, 0), qorvtest::kNoPixel);
}

// A window of `parent` owned by `pid`, titled by WM_NAME (or by _NET_WM_NAME alone when
// `netName`), mapped or not.
Window MakeWindow(Display *display, Window parent, long pid, const std::string &title, bool mapped,
                  bool netName = false) {
    const Window window = XCreateSimpleWindow(display, parent, 0, 0, 20, 20, 0, 0, 0);
    const unsigned long owner = static_cast<unsigned long>(pid);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(&owner), 1);
    if (netName)
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(title.data()),
                        static_cast<int>(title.size()));
    else
        XStoreName(display, window, title.c_str());
    if (mapped)
        XMapWindow(display, window);
    return window;
}

std::string Id(Window window) {
    return std::to_string(window);
}

std::vector<std::string> Sorted(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(ScreenWindows, FindsWindowsByOwnerTitleAndStateAsXdotoolDoes) {
    const std::string title = "Vyn Player";
    const std::string wide = "Vyn Player \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC";
    const Window a = MakeWindow(display_, root_, 4001, title, true);
    const Window hidden = MakeWindow(display_, root_, 4001, title, false);
    const Window other = MakeWindow(display_, root_, 4002, title, true);
    const Window longer = MakeWindow(display_, root_, 4001, title + " 2", true);
    const Window child = MakeWindow(display_, a, 4001, title, true);
    const Window underHidden = MakeWindow(display_, hidden, 4001, title, true);
    const Window utf8 = MakeWindow(display_, root_, 4001, wide, true, true);
    XSync(display_, False);
    // underHidden is mapped, but not viewable under an unmapped parent.

    // Each window before its children, siblings bottom of the stack first.
    EXPECT_EQ(qorvtest::ViewableWindows(display_, 4001, &title),
              (std::vector<std::string>{Id(a), Id(child)}));
    EXPECT_EQ(qorvtest::ViewableWindows(display_, 4001),
              (std::vector<std::string>{Id(a), Id(child), Id(longer), Id(utf8)}));
    EXPECT_EQ(qorvtest::ViewableWindows(display_, 0, &title),
              (std::vector<std::string>{Id(a), Id(child), Id(other)}));
    EXPECT_EQ(qorvtest::ViewableWindows(display_, 4001, &wide),
              (std::vector<std::string>{Id(utf8)}));
    EXPECT_TRUE(qorvtest::ViewableWindows(display_, 4003).empty());

    // xdotool's search over the same server, for the same owner and title.
    const auto xdotool = [](const std::vector<std::string> &args) {
        const qorvtest::ProcessResult result = qorvtest::RunProcess("xdotool", args);
        std::vector<std::string> ids;
        std::istringstream lines(result.out);
        std::string line;
        while (std::getline(lines, line))
            if (!line.empty())
                ids.push_back(line);
        return Sorted(ids);
    };
    EXPECT_EQ(
        Sorted(qorvtest::ViewableWindows(display_, 4001, &title)),
        xdotool({"search", "--all", "--onlyvisible", "--pid", "4001", "--name", "^Vyn Player$"}));
    EXPECT_EQ(Sorted(qorvtest::ViewableWindows(display_, 4001)),
              xdotool({"search", "--onlyvisible", "--pid", "4001"}));

    // By title alone, mapped or not, in the whole tree or under one window.
    EXPECT_EQ(qorvtest::TitledWindows(display_, title),
              (std::vector<std::string>{Id(a), Id(child), Id(hidden), Id(underHidden), Id(other)}));
    EXPECT_EQ(qorvtest::TitledWindows(display_, title, a), (std::vector<std::string>{Id(child)}));
    EXPECT_EQ(qorvtest::TitledWindows(display_, title, hidden),
              (std::vector<std::string>{Id(underHidden)}));
    EXPECT_EQ(qorvtest::TitledWindows(display_, wide), (std::vector<std::string>{Id(utf8)}));
    EXPECT_TRUE(qorvtest::TitledWindows(display_, "Vyn").empty());
    EXPECT_EQ(Sorted(qorvtest::TitledWindows(display_, title)),
              xdotool({"search", "--name", "^Vyn Player$"}));

    // Window types by name; none, and a window gone, give none.
    const Atom types[] = {XInternAtom(display_, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False),
                          XInternAtom(display_, "_NET_WM_WINDOW_TYPE_NORMAL", False)};
    XChangeProperty(display_, longer, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<const unsigned char *>(types), 2);
    XSync(display_, False);
    EXPECT_EQ(
        qorvtest::WindowTypes(display_, Id(longer)),
        (std::vector<std::string>{"_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_NORMAL"}));
    EXPECT_TRUE(qorvtest::WindowTypes(display_, Id(a)).empty());
    XDestroyWindow(display_, longer);
    XSync(display_, False);
    EXPECT_TRUE(qorvtest::WindowTypes(display_, Id(longer)).empty());
    EXPECT_EQ(qorvtest::ViewableWindows(display_, 4001),
              (std::vector<std::string>{Id(a), Id(child), Id(utf8)}));
}

} // namespace
