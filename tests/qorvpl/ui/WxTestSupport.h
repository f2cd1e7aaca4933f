#pragma once
// In-process wxWidgets for the player program's window tests: a private Xvfb and the toolkit
// started once for the test program, the event loop pumped by hand, outside tools (xdotool,
// ImageMagick, xwininfo) run while the loop keeps going, and screen crops compared pixel by
// pixel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>

class wxWindow;

namespace qorvpltest {

//! Starts Xvfb and wxWidgets (GDK on X11) for the whole test program:
//! ::testing::AddGlobalTestEnvironment(new qorvpltest::WxEnvironment).
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

//! Handles pending toolkit events for at least `ms` milliseconds (0: what is pending now).
void Pump(int ms = 0);

//! Pumps until `done` is true or `ms` milliseconds passed; returns `done()`. The deadline only
//! ends a hung wait: what the tests wait for comes in a fraction of a second on an idle machine.
bool PumpUntil(const std::function<bool()> &done, int ms = 30000);

//! The result of a tool run.
struct ToolResult {
    int exitCode = -1;
    std::string out;
};

//! Runs a program (searched on PATH) with its arguments while the event loop goes on, so that
//! windows of this process answer what the program does; killed after `timeoutMs`. Its
//! standard error joins `out` when `withErrors`.
ToolResult RunTool(const std::vector<std::string> &argv, int timeoutMs = 20000,
                   bool withErrors = false);

//! xdotool with the given arguments; fails the test when it fails.
void Xdo(const std::vector<std::string> &args);

//! Moves the pointer to screen coordinates and waits until it is there. xdotool's own wait
//! (mousemove --sync) waits seconds for a move that never comes when the pointer is there
//! already, so that case moves nothing.
void MovePointer(int x, int y);

//! A crop of the screen saved as PNG at `path`.
bool ScreenCrop(const wxRect &screen, const std::string &path);

//! `compare -metric AE` of two image files: the number of differing pixels, -1 on error.
long DifferingPixels(const std::string &a, const std::string &b);

//! Compares the screen at `screen` with the image file `expected` colour by colour, pumping
//! and trying again for up to `ms` while they differ (a hang guard); returns the last count of
//! differing pixels, -1 when they cannot be compared. A screen that differed at the end is
//! saved at `work`.
long ScreenDiffers(const wxRect &screen, const std::string &expected, const std::string &work,
                   int ms = 30000);
//! The same against the slice of the image file `image` that begins at row `sliceY`, as large
//! as `screen` (a state of a button strip).
long ScreenDiffers(const wxRect &screen, const std::string &image, int sliceY,
                   const std::string &work, int ms = 30000);

//! The X11 window of a top-level window of this process (0 before it is realised).
unsigned long XWindowOf(wxWindow *window);

//! The window under X11's name `title`, as xdotool finds it (ASCII titles only); 0 when none.
unsigned long FindWindowByTitle(const std::string &title);

} // namespace qorvpltest
