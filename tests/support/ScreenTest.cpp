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

TEST(ScreenPixel, ReadsAWindowsColourAndRefusesPointsOutside) {
    qorvtest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    Display *display = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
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
        const Window window = XCreateSimpleWindow(display, root, 40, 30, 64, 48, 0, 0, c.colour);
        XMapWindow(display, window);
        XSync(display, False);
        // The window's background, from the screen and from the window itself.
        std::uint32_t pixel = qorvtest::kNoPixel;
        for (int i = 0; i < 200 && pixel != c.colour; ++i)
            pixel = qorvtest::DrawablePixel(display, root, 40 + 63, 30 + 47);
        EXPECT_EQ(pixel, c.colour);
        EXPECT_EQ(qorvtest::PixelName(pixel), c.name);
        EXPECT_EQ(qorvtest::DrawablePixel(display, window, 0, 0), c.colour);
        // Points outside: the server refuses the read, and the process goes on.
        EXPECT_EQ(qorvtest::DrawablePixel(display, window, 64, 0), qorvtest::kNoPixel);
        EXPECT_EQ(qorvtest::DrawablePixel(display, root, -1, 0), qorvtest::kNoPixel);
        EXPECT_EQ(qorvtest::DrawablePixel(display, root, 1280, 1023), qorvtest::kNoPixel);
        XDestroyWindow(display, window);
        XSync(display, False);
        EXPECT_EQ(qorvtest::DrawablePixel(display, window, 0, 0), qorvtest::kNoPixel);
    }
    EXPECT_EQ(qorvtest::PixelName(qorvtest::kNoPixel), "");
    EXPECT_EQ(qorvtest::DrawablePixel(nullptr, root, 0, 0), qorvtest::kNoPixel);
    XCloseDisplay(display);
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

TEST(ScreenWindows, FindsWindowsByOwnerTitleAndStateAsXdotoolDoes) {
    qorvtest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    Display *display = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    const std::string title = "Vyn Player";
    const std::string wide = "Vyn Player \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC";
    const Window a = MakeWindow(display, root, 4001, title, true);
    const Window hidden = MakeWindow(display, root, 4001, title, false);
    const Window other = MakeWindow(display, root, 4002, title, true);
    const Window longer = MakeWindow(display, root, 4001, title + " 2", true);
    const Window child = MakeWindow(display, a, 4001, title, true);
    const Window underHidden = MakeWindow(display, hidden, 4001, title, true);
    const Window utf8 = MakeWindow(display, root, 4001, wide, true, true);
    XSync(display, False);
    // underHidden is mapped, but not viewable under an unmapped parent.

    // Each window before its children, siblings bottom of the stack first.
    EXPECT_EQ(qorvtest::ViewableWindows(display, 4001, &title),
              (std::vector<std::string>{Id(a), Id(child)}));
    EXPECT_EQ(qorvtest::ViewableWindows(display, 4001),
              (std::vector<std::string>{Id(a), Id(child), Id(longer), Id(utf8)}));
    EXPECT_EQ(qorvtest::ViewableWindows(display, 0, &title),
              (std::vector<std::string>{Id(a), Id(child), Id(other)}));
    EXPECT_EQ(qorvtest::ViewableWindows(display, 4001, &wide),
              (std::vector<std::string>{Id(utf8)}));
    EXPECT_TRUE(qorvtest::ViewableWindows(display, 4003).empty());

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
        Sorted(qorvtest::ViewableWindows(display, 4001, &title)),
        xdotool({"search", "--all", "--onlyvisible", "--pid", "4001", "--name", "^Vyn Player$"}));
    EXPECT_EQ(Sorted(qorvtest::ViewableWindows(display, 4001)),
              xdotool({"search", "--onlyvisible", "--pid", "4001"}));

    // By title alone, mapped or not, in the whole tree or under one window.
    EXPECT_EQ(qorvtest::TitledWindows(display, title),
              (std::vector<std::string>{Id(a), Id(child), Id(hidden), Id(underHidden), Id(other)}));
    EXPECT_EQ(qorvtest::TitledWindows(display, title, a), (std::vector<std::string>{Id(child)}));
    EXPECT_EQ(qorvtest::TitledWindows(display, title, hidden),
              (std::vector<std::string>{Id(underHidden)}));
    EXPECT_EQ(qorvtest::TitledWindows(display, wide), (std::vector<std::string>{Id(utf8)}));
    EXPECT_TRUE(qorvtest::TitledWindows(display, "Vyn").empty());
    EXPECT_EQ(Sorted(qorvtest::TitledWindows(display, title)),
              xdotool({"search", "--name", "^Vyn Player$"}));

    // Window types by name; none, and a window gone, give none.
    const Atom types[] = {XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False),
                          XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False)};
    XChangeProperty(display, longer, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<const unsigned char *>(types), 2);
    XSync(display, False);
    EXPECT_EQ(
        qorvtest::WindowTypes(display, Id(longer)),
        (std::vector<std::string>{"_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_NORMAL"}));
    EXPECT_TRUE(qorvtest::WindowTypes(display, Id(a)).empty());
    XDestroyWindow(display, longer);
    XSync(display, False);
    EXPECT_TRUE(qorvtest::WindowTypes(display, Id(longer)).empty());
    EXPECT_EQ(qorvtest::ViewableWindows(display, 4001),
              (std::vector<std::string>{Id(a), Id(child), Id(utf8)}));
    XCloseDisplay(display);
}

} // namespace
