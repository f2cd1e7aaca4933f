// The Settings command in the real program: the dialog driven by keys from outside, the font
// answered from a script; the settings file after Exit, and the next start's window and editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramSession.h"

namespace {

using Point = qorvtest::ProgramSession::Point;
using qorvpltest::Geometry;
using qorvpltest::GeometryOf;
using qorvtest::ProgramRun;
using qorvtest::Tool;
using qorvtest::Trim;

class SettingsCommand : public ProgramRun {
protected:
    //! Waits for a new window of the program that is neither the main window nor the editor.
    std::string WaitForDialog(const std::string &editor) {
        std::string dialog;
        S().WaitFor([&] {
            for (const std::string &id : S().Windows())
                if (id != S().Window() && id != editor)
                    dialog = id;
            return !dialog.empty();
        });
        return dialog;
    }
};

TEST_F(SettingsCommand, FontWrapAndSkinAreSavedAndTheNextStartUsesThem) {
    S().Answers("IPAGothic,12\n");
    StartAndWait();
    const std::string editor = S().WaitForEditorWindow();
    ASSERT_FALSE(editor.empty());
    const std::pair<int, int> menu = S().SkinPlace("Default(500x375)", "MENU_BUTTON");
    // Tools: Filter selection, Start capture, Settings
    S().MenuCommand(3, 3, Point{menu.first, menu.second});
    const std::string dialog = WaitForDialog(editor);
    ASSERT_FALSE(dialog.empty());
    // The focus can be given once the window manager shows the dialog.
    EXPECT_TRUE(S().WaitFor([&] {
        return qorvtest::RunProcess("xdotool", {"windowfocus", "--sync", dialog}).exitCode == 0;
    }));
    EXPECT_TRUE(S().WaitFor([&] { return Trim(Tool("xdotool", {"getwindowfocus"})) == dialog; }));
    // The font button has the focus: the font; the wrap box; the skin box's list, its second
    // entry once the list shows; then OK, the default button, once it has closed.
    S().Xdo({"key", "--delay", "150", "space", "Tab", "space", "Tab", "alt+Down"});
    ASSERT_TRUE(S().WaitFor([&] { return !S().Popups().empty(); })) << "no skin list";
    S().Xdo({"key", "--delay", "150", "Down", "Return"});
    ASSERT_TRUE(S().WaitFor([&] { return S().Popups().empty(); })) << "the skin list stays";
    S().Xdo({"key", "Return"});
    EXPECT_TRUE(S().WaitFor([&] { return S().Windows().size() == 2; })) << S().Windows().size();
    EXPECT_EQ(S().Shown(), "font\tmain\t\tArial 8\n");
    EXPECT_EQ(S().Exit(), 0);

    const qorvtest::ProcessResult ini =
        qorvtest::RunProcess("iconv", {"-f", "UTF-16LE", "-t", "UTF-8", S().SettingsPath()});
    for (const char *line :
         {"FONT_NAME=IPAGothic", "FONT_SIZE=12", "EDIT_RETURN=1", "SKIN_PATH=skin\\Small(320x240)"})
        EXPECT_NE(ini.out.find(line), std::string::npos) << line << "\n" << ini.out;

    // The next start: the window as large as the Small background, the editor at 12 points.
    StartAndWait();
    const std::string small = S().Copy().Folder() + "/Skin/Small(320x240)";
    const std::string info = Tool("xwininfo", {"-id", S().Window()});
    const auto field = [&](const std::string &name) {
        const std::size_t at = info.find(name);
        return at == std::string::npos ? std::string("?")
                                       : std::to_string(std::atoi(info.c_str() + at + name.size()));
    };
    EXPECT_EQ(field("Width:") + " " + field("Height:"),
              Trim(Tool("identify", {"-format", "%w %h", small + "/back.bmp"})));

    const std::string newEditor = S().WaitForEditorWindow();
    ASSERT_FALSE(newEditor.empty());
    const Geometry at = GeometryOf(newEditor);
    const std::pair<int, int> area = S().SkinPlace("Small(320x240)", "EDIT_AREA");
    S().MoveTo(at.x + area.first + 50, at.y + area.second + 50);
    // The click places the caret; the keys typed after it come after it.
    S().Xdo({"click", "1"});
    const std::string line = Temp().file("line.png");
    const std::string crop =
        "200x26+" + std::to_string(at.x + area.first) + "+" + std::to_string(at.y + area.second);
    // The width of the first line's ink (the caret too, a pixel or two).
    const auto inkWidth = [&] {
        Tool("import", {"-window", "root", "-crop", crop, "+repage", line});
        return std::atoi(Tool("convert", {line, "-trim", "-format", "%w", "info:"}).c_str());
    };
    // A kana is typed through a key mapped for it alone: the next one is typed once the editor
    // has drawn it, or a busy editor would read the key after its mapping changed. A key read
    // that late types nothing, so a kana that has not come after 20 s is typed again.
    for (const char *kana : {"お", "は", "よ", "う"}) {
        const int before = inkWidth();
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            S().Xdo({"type", kana});
            shown = S().WaitFor([&] { return inkWidth() > before + 6; }, 20000);
        }
        EXPECT_TRUE(shown) << kana;
    }
    // The caret goes two lines down, out of the first line's picture.
    S().Xdo({"key", "Return", "Return"});
    const std::string large = Temp().file("line3.png");
    int ink = 0;
    std::string read;
    // Kana of a 12-point face at 96 dots per inch stand 14 pixels high (8 points: 10). The
    // line is read until all four have come (the editor takes the keys in its own time).
    S().WaitFor([&] {
        Tool("import", {"-window", "root", "-crop", crop, "+repage", line});
        ink = std::atoi(Tool("convert", {line, "-trim", "-format", "%h", "info:"}).c_str());
        Tool("convert", {line, "-scale", "300%", large});
        read = Tool("tesseract", {large, "stdout", "-l", "jpn", "--psm", "7"});
        read.erase(std::remove_if(read.begin(), read.end(),
                                  [](char c) { return c == ' ' || c == '\n' || c == '\f'; }),
                   read.end());
        return ink >= 13 && ink <= 18 && read == "おはよう";
    });
    EXPECT_GE(ink, 13) << ink;
    EXPECT_LE(ink, 18) << ink;
    EXPECT_EQ(read, "おはよう");
    // The typed script is not saved: closing asks, and No closes.
    S().Answers("No\n");
    EXPECT_EQ(S().Exit("Small(320x240)"), 0);
}

} // namespace
