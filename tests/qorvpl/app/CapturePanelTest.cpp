// The capturing panel in the program, with its own windowed dialogs, on an X server without a
// window manager: read from the server (xdotool, xprop, xwininfo), it stays off the picture and
// above the main window, also when the main window is raised and in a second capture, and its
// Stop button ends the capture with a video file. The screenshots stay in
// test-output/capture-panel (beside the programs) for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "ProgramSession.h"
#include "RunProcess.h"
#include "WindowGeometry.h"

namespace {

using Point = qorvtest::ProgramSession::Point;
using qorvpltest::Geometry;
using qorvpltest::GeometryOf;
using qorvtest::RunProcess;

// The English configuration's panel title and the settings dialog's.
const char kPanelTitle[] = "Now Capturing...";
const char kSettingsTitle[] = "Capture Options";
// The player area of the Default skin, in main-window client coordinates.
const Geometry kPicture{10, 30, 500, 375};

bool Overlap(const Geometry &a, const Geometry &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

std::string Text(const Geometry &g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) +
           "+" + std::to_string(g.y);
}

//! The window WM_TRANSIENT_FOR names, in decimal; empty without one.
std::string TransientFor(const std::string &window) {
    const std::string out = qorvtest::Tool("xprop", {"-id", window, "WM_TRANSIENT_FOR"});
    const std::size_t at = out.find("window id # ");
    if (at == std::string::npos)
        return "";
    return std::to_string(std::stoul(out.substr(at + 12), nullptr, 16));
}

//! Where `window` stands in the stack, 0 at the top; -1 when it is not a top-level window.
int StackPlace(const std::string &window) {
    const std::vector<std::string> stack = qorvtest::ProgramSession::StackTopFirst();
    const auto at = std::find(stack.begin(), stack.end(), window);
    return at == stack.end() ? -1 : static_cast<int>(at - stack.begin());
}

std::string Shot(const std::string &name) {
    mkdir("test-output", 0755);
    mkdir("test-output/capture-panel", 0755);
    const std::string path = "test-output/capture-panel/" + name + ".png";
    EXPECT_EQ(RunProcess("import", {"-window", "root", path}).exitCode, 0) << name;
    return path;
}

class CapturePanel : public qorvtest::ProgramRun {
protected:
    //! The panel once it is on the screen, after the capture settings were started.
    std::string StartCapture() {
        S().MenuCommand(3, 1); // Tools: Start capture (Filter selection is disabled for a script)
        // The settings dialog: Start is its default button.
        EXPECT_TRUE(S().FocusDialogTitled(kSettingsTitle));
        S().Keys({"Return"});
        std::string panel;
        S().WaitFor([&] {
            const std::vector<std::string> found = S().WindowsTitled(kPanelTitle);
            panel = found.empty() ? std::string() : found.front();
            return !panel.empty();
        });
        return panel;
    }

    //! The picture's rectangle on the screen.
    Geometry Picture() {
        const Geometry main = GeometryOf(S().Window());
        return Geometry{main.x + kPicture.x, main.y + kPicture.y, kPicture.width, kPicture.height};
    }

    //! Checks where the panel stands; `what` names the moment.
    void ExpectPanelPlaced(const std::string &panel, const std::string &what) {
        SCOPED_TRACE(what);
        const Geometry at = GeometryOf(panel);
        ASSERT_GT(at.width, 0);
        EXPECT_FALSE(Overlap(at, Picture()))
            << "panel " << Text(at) << ", picture " << Text(Picture());
        // On the screen as a whole.
        EXPECT_GE(at.x, 0);
        EXPECT_GE(at.y, 0);
        EXPECT_LE(at.x + at.width, 1280);
        EXPECT_LE(at.y + at.height, 1024);
        EXPECT_EQ(TransientFor(panel), S().Window());
        // Above the main window in the server's stack (the toolkit restacks in its own time).
        EXPECT_TRUE(S().WaitFor([&] {
            const int main = StackPlace(S().Window());
            const int place = StackPlace(panel);
            return place >= 0 && main >= 0 && place < main;
        })) << "panel at "
            << StackPlace(panel) << ", main window at " << StackPlace(S().Window());
    }

    //! Presses the panel's Stop button (the first, at its left) and waits for the file.
    std::string StopAndWaitForVideo(const std::string &panel, std::size_t before) {
        const Geometry at = GeometryOf(panel);
        // The button sits 8 pixels in from the panel's left and top edges.
        S().MoveTo(at.x + 8 + 20, at.y + at.height / 2);
        S().Xdo({"click", "1"});
        std::string video;
        S().WaitFor(
            [&] {
                std::vector<std::string> videos;
                for (const auto &entry : std::filesystem::recursive_directory_iterator(S().Home()))
                    if (entry.path().extension() == ".wmv")
                        videos.push_back(entry.path().string());
                if (videos.size() <= before)
                    return false;
                std::sort(videos.begin(), videos.end());
                video = videos.back();
                const qorvtest::ProcessResult probe =
                    RunProcess("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name",
                                           "-of", "default=noprint_wrappers=1", video});
                return probe.out.find("codec_name=wmv2") != std::string::npos;
            },
            300000);
        return video;
    }

    void TypeScript(const std::vector<std::string> &lines) {
        const std::string editor = S().WaitForEditorWindow();
        ASSERT_FALSE(editor.empty());
        S().Click(Point{S().Main().width + 10, 435}); // the editor's kind button: script
        S().Xdo({"windowfocus", "--sync", editor});
        S().Click(Point{S().Main().width + 100, 100});
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                S().Xdo({"key", "Return"});
            S().Type(lines[i]);
        }
    }
};

TEST_F(CapturePanel, StaysOffThePictureAboveTheMainWindowAndStopGivesAVideo) {
    S().UseOwnDialogs();
    StartAndWait();
    // Long enough that only the Stop button ends it.
    TypeScript({"//! QORV Version 3.0", "cgenv:bgcolor(r=1, g=0, b=0)", "wait(time=120)"});

    const std::string panel = StartCapture();
    ASSERT_FALSE(panel.empty()) << S().Describe();
    ExpectPanelPlaced(panel, "first capture");
    Shot("first-capture");
    // Raised over it, the main window has the panel above it again at once.
    S().Xdo({"windowraise", S().Window()});
    ExpectPanelPlaced(panel, "main window raised");
    const std::string first = StopAndWaitForVideo(panel, 0);
    EXPECT_FALSE(first.empty()) << S().Describe();

    // The panel comes back for the next capture, placed again.
    const std::string again = StartCapture();
    ASSERT_FALSE(again.empty()) << S().Describe();
    ExpectPanelPlaced(again, "second capture");
    Shot("second-capture");
    EXPECT_FALSE(StopAndWaitForVideo(again, 1).empty()) << S().Describe();
    // The typed script is not saved: No in the program's own question.
    S().MoveTo(0, 0);
    S().Click(qorvtest::ProgramSession::kExit);
    ASSERT_TRUE(S().FocusDialog());
    S().Keys({"alt+n"});
    EXPECT_EQ(S().WaitForExit(), 0);
}

} // namespace
