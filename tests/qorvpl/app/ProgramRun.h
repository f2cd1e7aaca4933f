#pragma once
// One run of the player program for a test: a private program folder (ProgramCopy), a private
// Xvfb, HOME, the XDG folders and TMPDIR in a TempDir, dialogs answered from a script, and a
// recording "xdg-open" first on PATH. The program is driven from outside (xdotool) and read
// back from its files.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "ProgramCopy.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "WindowGeometry.h"
#include "XvfbServer.h"

namespace qorvpltest {

using Clock = std::chrono::steady_clock;

inline std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

inline std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

//! The output of a tool, empty when it failed.
inline std::string Tool(const std::string &program, const std::vector<std::string> &args) {
    const qorvtest::ProcessResult result = qorvtest::RunProcess(program, args);
    return result.exitCode == 0 ? result.out : std::string();
}

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        m_xvfb = std::make_unique<qorvtest::XvfbServer>();
        ASSERT_TRUE(m_xvfb->ok()) << m_xvfb->error();
        for (const char *folder : {"home/.config/VynPlayer", "dialogs", "prog", "run", "tmp"})
            std::filesystem::create_directories(m_temp.file(folder));
        m_temp.write("dialogs/answers", "");
        // The opener records each argument on a line of its own.
        m_temp.write("recorder/xdg-open",
                     "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " + m_temp.file("recorded.txt") + "\n");
        std::filesystem::permissions(m_temp.file("recorder/xdg-open"),
                                     std::filesystem::perms::owner_all);
    }

    void TearDown() override {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_xvfb.reset();
    }

    std::string Home() const { return m_temp.file("home"); }
    std::string Dialogs() const { return m_temp.file("dialogs"); }
    std::string SettingsPath() const { return Home() + "/.config/VynPlayer/VynPlayer.ini"; }
    std::string Recorded() const { return ReadAll(m_temp.file("recorded.txt")); }
    std::string Shown() const { return ReadAll(Dialogs() + "/shown.log"); }
    std::string EngineLog() const { return ReadAll(m_copy->LogPath()); }
    void Answers(const std::string &answers) { m_temp.write("dialogs/answers", answers); }
    //! Writes the settings file (ASCII lines, "\r\n" added).
    void Settings(const std::vector<std::string> &lines) {
        std::string text;
        for (const std::string &line : lines)
            text += line + "\r\n";
        m_temp.write("home/.config/VynPlayer/VynPlayer.ini", text);
    }

    //! Makes the program folder (once).
    qorvtest::ProgramCopy &Copy() {
        if (!m_copy)
            m_copy = std::make_unique<qorvtest::ProgramCopy>(m_temp.file("prog"));
        return *m_copy;
    }

    //! Starts the program.
    void Launch() {
        qorvtest::ProgramStart start;
        start.home = Home();
        start.dialogs = Dialogs();
        start.tmp = m_temp.file("tmp");
        start.pathFirst = m_temp.file("recorder");
        start.folder = m_temp.file("run");
        start.output = m_temp.file("run/output.txt");
        m_pid = Copy().Start(start);
        ASSERT_GT(m_pid, 0);
    }

    //! Waits for the main window; fails when the program ends first.
    void WaitForWindow() {
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < until) {
            const std::string found =
                Trim(Tool("xdotool", {"search", "--onlyvisible", "--name", "^Vyn Player$"}));
            if (!found.empty()) {
                m_window = found.substr(found.find_last_of('\n') + 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ReadGeometry();
                return;
            }
            if (waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1;
                if (qorvtest::DisplayRefused(ReadAll(m_temp.file("run/output.txt"))))
                    return;
                FAIL() << "the program ended before its window showed";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "no window \"Vyn Player\"";
    }

    //! Starts the program and waits for its window; a start that the display refused (the X
    //! server was busy) is tried again.
    void StartAndWait() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            Launch();
            WaitForWindow();
            if (m_pid > 0 || ::testing::Test::HasFatalFailure())
                return;
        }
        FAIL() << "the display refused the program three times";
    }

    //! Waits up to `ms` for `done`; its last answer.
    static bool WaitFor(const std::function<bool()> &done, int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (Clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    //! Waits for the program's end; its exit code, or -1 after `ms`.
    int WaitForExit(int ms) {
        const int code = qorvtest::WaitForExit(m_pid, ms);
        if (code >= 0)
            m_pid = -1;
        return code;
    }

    void ReadGeometry() { m_main = GeometryOf(m_window); }

    void Xdo(const std::vector<std::string> &args) {
        const qorvtest::ProcessResult result = qorvtest::RunProcess("xdotool", args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    //! A click at client coordinates of the main window.
    void Click(int x, int y) {
        Xdo({"mousemove", "--sync", std::to_string(m_main.x + x), std::to_string(m_main.y + y)});
        Xdo({"click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    //! The x and y of an entry of a skin's skin.def in the program folder; (-1, -1) when the
    //! entry is missing.
    std::pair<int, int> SkinPlace(const std::string &skin, const std::string &entry) {
        std::istringstream lines(ReadAll(Copy().Folder() + "/Skin/" + skin + "/skin.def"));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.compare(0, entry.size() + 1, entry + ",") != 0)
                continue;
            int x = -1, y = -1;
            std::sscanf(line.c_str() + entry.size() + 1, "%d,%d", &x, &y);
            return {x, y};
        }
        return {-1, -1};
    }
    //! Closes with the Exit button of `skin`; the exit code.
    int Exit(const std::string &skin = "Default(500x375)") {
        const std::pair<int, int> place = SkinPlace(skin, "CLOSE_BUTTON");
        EXPECT_GE(place.first, 0) << skin;
        Xdo({"mousemove", "--sync", "0", "0"});
        Click(place.first + 5, place.second + 5);
        return WaitForExit(10000);
    }

    //! Files whose name begins with "vyn" anywhere under the program's TMPDIR.
    std::vector<std::string> TemporaryVynFiles() const {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(m_temp.file("tmp")))
            if (entry.path().filename().string().compare(0, 3, "vyn") == 0)
                found.push_back(entry.path().string());
        return found;
    }

    qorvtest::TempDir m_temp;
    std::unique_ptr<qorvtest::XvfbServer> m_xvfb;
    std::unique_ptr<qorvtest::ProgramCopy> m_copy;
    pid_t m_pid = -1;
    std::string m_window;
    Geometry m_main;
};

} // namespace qorvpltest
