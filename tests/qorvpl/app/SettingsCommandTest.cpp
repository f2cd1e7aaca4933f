// The Settings command in the real program: the dialog driven by keys from outside, the font
// answered from a script; the settings file after Exit, and the next start's window and editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

using qorvpltest::Geometry;
using qorvpltest::GeometryOf;
using qorvpltest::ProgramRun;
using qorvpltest::Tool;
using qorvpltest::Trim;

class SettingsCommand : public ProgramRun {
protected:
    //! Visible windows of the program.
    std::vector<std::string> Windows() {
        std::istringstream ids(
            Tool("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(m_pid)}));
        std::vector<std::string> found;
        std::string id;
        while (std::getline(ids, id))
            if (!id.empty())
                found.push_back(id);
        return found;
    }
    //! The editor: the window docked at the main window's right.
    std::string EditorWindow() {
        for (const std::string &id : Windows())
            if (id != m_window && GeometryOf(id).x == m_main.x + m_main.width)
                return id;
        return std::string();
    }
    //! Opens the menu of `skin` and walks it: `top` items down, into the sub-menu, `item` down
    //! there, then Return.
    void MenuCommand(const std::string &skin, int top, int item) {
        const std::pair<int, int> menu = SkinPlace(skin, "MENU_BUTTON");
        Click(menu.first + 5, menu.second + 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> keys{"key", "--delay", "80"};
        for (int i = 0; i < top; ++i)
            keys.push_back("Down");
        keys.push_back("Right");
        for (int i = 1; i < item; ++i)
            keys.push_back("Down");
        keys.push_back("Return");
        Xdo(keys);
    }
    //! Waits for a new window of the program that is neither the main window nor the editor.
    std::string WaitForDialog(const std::string &editor) {
        std::string dialog;
        WaitFor(
            [&] {
                for (const std::string &id : Windows())
                    if (id != m_window && id != editor)
                        dialog = id;
                return !dialog.empty();
            },
            10000);
        return dialog;
    }
};

TEST_F(SettingsCommand, FontWrapAndSkinAreSavedAndTheNextStartUsesThem) {
    Answers("IPAGothic,12\n");
    StartAndWait();
    const std::string editor = EditorWindow();
    ASSERT_FALSE(editor.empty());
    MenuCommand("Default(500x375)", 3, 3); // Tools: Filter selection, Start capture, Settings
    const std::string dialog = WaitForDialog(editor);
    ASSERT_FALSE(dialog.empty());
    // The focus can be given once the window manager shows the dialog.
    EXPECT_TRUE(WaitFor(
        [&] {
            return qorvtest::RunProcess("xdotool", {"windowfocus", "--sync", dialog}).exitCode == 0;
        },
        10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The font button has the focus: the font; the wrap box; the skin box's list, its second
    // entry; then OK, the default button.
    Xdo({"key", "--delay", "150", "space", "Tab", "space", "Tab", "alt+Down"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Xdo({"key", "--delay", "150", "Down", "Return"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo({"key", "Return"});
    EXPECT_TRUE(WaitFor([&] { return Windows().size() == 2; }, 5000)) << Windows().size();
    EXPECT_EQ(Shown(), "font\tmain\t\tArial 8\n");
    EXPECT_EQ(Exit(), 0);

    const qorvtest::ProcessResult ini =
        qorvtest::RunProcess("iconv", {"-f", "UTF-16LE", "-t", "UTF-8", SettingsPath()});
    for (const char *line :
         {"FONT_NAME=IPAGothic", "FONT_SIZE=12", "EDIT_RETURN=1", "SKIN_PATH=skin\\Small(320x240)"})
        EXPECT_NE(ini.out.find(line), std::string::npos) << line << "\n" << ini.out;

    // The next start: the window as large as the Small background, the editor at 12 points.
    StartAndWait();
    const std::string small = Copy().Folder() + "/Skin/Small(320x240)";
    const std::string info = Tool("xwininfo", {"-id", m_window});
    const auto field = [&](const std::string &name) {
        const std::size_t at = info.find(name);
        return at == std::string::npos ? std::string("?")
                                       : std::to_string(std::atoi(info.c_str() + at + name.size()));
    };
    EXPECT_EQ(field("Width:") + " " + field("Height:"),
              Trim(Tool("identify", {"-format", "%w %h", small + "/back.bmp"})));

    const std::string newEditor = EditorWindow();
    ASSERT_FALSE(newEditor.empty());
    const Geometry at = GeometryOf(newEditor);
    const std::pair<int, int> area = SkinPlace("Small(320x240)", "EDIT_AREA");
    Xdo({"mousemove", "--sync", std::to_string(at.x + area.first + 50),
         std::to_string(at.y + area.second + 50)});
    Xdo({"click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Xdo({"type", "--delay", "60", "おはよう"});
    // The caret goes two lines down, out of the first line's picture.
    Xdo({"key", "Return", "Return"});
    const std::string line = m_temp.file("line.png");
    int ink = 0;
    // Kana of a 12-point face at 96 dots per inch stand 14 pixels high (8 points: 10).
    WaitFor(
        [&] {
            Tool("import", {"-window", "root", "-crop",
                            "200x26+" + std::to_string(at.x + area.first) + "+" +
                                std::to_string(at.y + area.second),
                            "+repage", line});
            ink = std::atoi(Tool("convert", {line, "-trim", "-format", "%h", "info:"}).c_str());
            return ink >= 13 && ink <= 18;
        },
        15000);
    EXPECT_GE(ink, 13) << ink;
    EXPECT_LE(ink, 18) << ink;
    const std::string large = m_temp.file("line3.png");
    Tool("convert", {line, "-scale", "300%", large});
    std::string read = Tool("tesseract", {large, "stdout", "-l", "jpn", "--psm", "7"});
    read.erase(std::remove_if(read.begin(), read.end(),
                              [](char c) { return c == ' ' || c == '\n' || c == '\f'; }),
               read.end());
    EXPECT_EQ(read, "おはよう");
    // The typed script is not saved: closing asks, and No closes.
    Answers("No\n");
    EXPECT_EQ(Exit("Small(320x240)"), 0);
}

} // namespace
