// The log as two users of one machine meet it, through qorv-trace playing with a configuration
// whose Log group is kept: the shared temporary folder is a sticky folder that both may write,
// and the second user (65534, made with setpriv) plants a link, a file and a folder where the
// log goes, before a play and while one runs. The first user's files stay as they were, each
// user gets a log of their own that the other cannot read, one play's log stays under its
// bound, and a log that cannot be written is told once on standard error. Run as root.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BinDir.h"
#include "RunProcess.h"

namespace {

const uid_t kOther = 65534;

std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Write(const std::string &path, const std::string &bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), mode);
}

int Count(const std::string &text, const std::string &part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A folder tree that the second user may enter: the shared sticky folder, a folder of the
// first user's that holds the file the second user aims at, and the play's script and
// configuration.
class LogPlace : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "two users need root to make the second";
        }
        if (AsOther("true").exitCode != 0) {
            GTEST_SKIP() << "this machine does not let root act as user 65534 (setpriv failed)";
        }
        char base[] = "/tmp/qorv-logplace-XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        m_base = base;
        ASSERT_EQ(chmod(m_base.c_str(), 0755), 0);
        m_shared = m_base + "/shared";
        ASSERT_EQ(mkdir(m_shared.c_str(), 0700), 0);
        ASSERT_EQ(chmod(m_shared.c_str(), 01777), 0);
        ASSERT_EQ(mkdir((m_base + "/root-only").c_str(), 0700), 0);
        m_victim = m_base + "/root-only/data";
        Write(m_victim, "one line of data\n", 0600);
        Config("USER_TEMP");
        Write(m_base + "/mistake.qorv3",
              "//! QORV Version 3.0, encoding = \"utf-8\"\n"
              "prop:position(name=ghostA, x=0.0)\n"
              "wait(time=2.0)\n"
              "prop:position(name=ghostB, x=0.0)\n",
              0644);
    }
    void TearDown() override {
        if (!m_base.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_base, ignored);
        }
    }
    // The configuration of the plays: the log at warnings in `folder`, bound `mib` MiB.
    void Config(const std::string &folder, int mib = 16) {
        Write(m_base + "/VynConfig.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>\n"
              "  <Group name=\"Log\">\n"
              "    <Item name=\"LogOutputPath\" type=\"path\">" +
                  folder +
                  "</Item>\n"
                  "    <Item name=\"LogLevel\" type=\"int\">3</Item>\n"
                  "    <Item name=\"LogSizeLimit\" type=\"int\">" +
                  std::to_string(mib) +
                  "</Item>\n"
                  "  </Group>\n</VynCoreConfig>\n",
              0644);
    }
    std::vector<std::string> TraceArgs(const std::string &script, bool realTime) const {
        std::vector<std::string> args{"--driver", "null", "--config", m_base + "/VynConfig.xml",
                                      "--config-log"};
        if (realTime) {
            // Long enough in wall time for the second user to act between the two lines.
            args.insert(args.end(), {"--real-time", "--frames", "300"});
        } else {
            args.insert(args.end(), {"--frames", "200"});
        }
        args.push_back(script);
        return args;
    }
    qorvtest::ProcessOptions Environment(const std::string &tmp) const {
        qorvtest::ProcessOptions options;
        options.setEnv = {{"TMPDIR", tmp}, {"HOME", m_base}, {"SDL_AUDIODRIVER", "dummy"}};
        return options;
    }
    // Plays the mistaken script as this process's user (root).
    qorvtest::ProcessResult Play(const std::string &tmp) const {
        return qorvtest::RunProcess(qorvtest::BinDir() + "/qorv-trace",
                                    TraceArgs(m_base + "/mistake.qorv3", false), Environment(tmp));
    }
    // Runs a shell command as the second user.
    static qorvtest::ProcessResult AsOther(const std::string &command,
                                           const qorvtest::ProcessOptions &options = {}) {
        return qorvtest::RunProcess(
            "setpriv",
            {"--reuid", "65534", "--regid", "65534", "--clear-groups", "--", "sh", "-c", command},
            options);
    }
    std::string RootLogFolder() const { return m_shared + "/vynplayer-0"; }
    // The clone may lie in a folder the second user cannot enter (a private home, a folder
    // made by mktemp -d): that user runs a copy of the player and the libraries it loads from
    // its own folder, in the test's folder, which the test removes with the rest.
    std::string TraceForOther() const {
        namespace fs = std::filesystem;
        const fs::path bin = fs::path(m_base) / "bin";
        fs::create_directory(bin);
        fs::permissions(bin, fs::perms(0755));
        for (const fs::directory_entry &entry : fs::directory_iterator(qorvtest::BinDir())) {
            const std::string name = entry.path().filename().string();
            const bool library = name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0;
            if (name == "qorv-trace" || (library && entry.is_regular_file())) {
                fs::copy_file(entry.path(), bin / name, fs::copy_options::overwrite_existing);
            }
        }
        return (bin / "qorv-trace").string();
    }

    std::string m_base;
    std::string m_shared;
    std::string m_victim;
};

} // namespace

TEST_F(LogPlace, WhatAnotherUserPlantsBeforeAPlayIsRefusedAndTold) {
    const struct {
        const char *what;
        const char *plant; // as the second user, in the shared folder
        const char *reason;
    } cases[] = {
        {"a link to a folder of the first user's", "ln -s ROOT vynplayer-0",
         "it is a symbolic link"},
        {"a file", "echo theirs > vynplayer-0", "it is not a folder"},
        {"a folder others may enter, holding a link",
         "mkdir vynplayer-0 && chmod 777 vynplayer-0 && ln -s VICTIM vynplayer-0/VynPlayer.log",
         "it belongs to another user"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string plant = std::string("cd ") + m_shared + " && " + c.plant +
                            // the name the log had in the shared folder itself
                            " && ln -s VICTIM VynPlayer.log";
        plant = std::regex_replace(plant, std::regex("VICTIM"), m_victim);
        plant = std::regex_replace(plant, std::regex("ROOT"), m_base + "/root-only");
        const qorvtest::ProcessResult planted = AsOther(plant);
        ASSERT_EQ(planted.exitCode, 0) << planted.err;

        const qorvtest::ProcessResult play = Play(m_shared);
        EXPECT_EQ(play.exitCode, 0) << play.err;
        EXPECT_EQ(Read(m_victim), "one line of data\n");
        const std::string told = "Vyn Player: the log " + RootLogFolder() + " cannot be written (" +
                                 c.reason + "); no log is kept.\n";
        EXPECT_EQ(Count(play.err, told), 1) << play.err;
        EXPECT_EQ(Count(play.err, "cannot be written"), 1) << play.err;
        struct stat info {};
        EXPECT_NE(stat((m_base + "/root-only/VynPlayer.log").c_str(), &info), 0);
        const qorvtest::ProcessResult cleaned = AsOther(
            std::string("rm -rf ") + m_shared + "/vynplayer-0 " + m_shared + "/VynPlayer.log");
        ASSERT_EQ(cleaned.exitCode, 0) << cleaned.err;
    }
}

TEST_F(LogPlace, EachUserHasALogOfTheirOwnThatTheOtherCannotRead) {
    const qorvtest::ProcessResult mine = Play(m_shared);
    ASSERT_EQ(mine.exitCode, 0) << mine.err;
    EXPECT_EQ(mine.err.find("cannot be written"), std::string::npos) << mine.err;
    const std::string rootLog = RootLogFolder() + "/VynPlayer.log";
    const std::string rootBytes = Read(rootLog);
    EXPECT_NE(rootBytes.find("'ghostA'"), std::string::npos) << rootBytes;

    // The second user plays the same script in the same shared folder.
    const std::string otherHome = m_base + "/other-home";
    ASSERT_EQ(mkdir(otherHome.c_str(), 0700), 0);
    ASSERT_EQ(chown(otherHome.c_str(), kOther, kOther), 0);
    std::string command;
    for (const std::string &arg : TraceArgs(m_base + "/mistake.qorv3", false)) {
        command += " '" + arg + "'";
    }
    qorvtest::ProcessOptions env = Environment(m_shared);
    env.setEnv["HOME"] = otherHome;
    const qorvtest::ProcessResult theirs =
        AsOther("exec '" + TraceForOther() + "'" + command, env);
    ASSERT_EQ(theirs.exitCode, 0) << theirs.err;
    EXPECT_EQ(theirs.err.find("cannot be written"), std::string::npos) << theirs.err;
    const std::string otherLog = m_shared + "/vynplayer-65534/VynPlayer.log";
    EXPECT_NE(Read(otherLog).find("'ghostA'"), std::string::npos);
    EXPECT_EQ(Read(rootLog), rootBytes); // the first user's log is as it was

    // Each folder and log belongs to its user alone.
    const struct {
        std::string path;
        uid_t owner;
        mode_t mode;
    } entries[] = {
        {RootLogFolder(), 0, 0700},
        {rootLog, 0, 0600},
        {m_shared + "/vynplayer-65534", kOther, 0700},
        {otherLog, kOther, 0600},
    };
    for (const auto &e : entries) {
        struct stat info {};
        ASSERT_EQ(lstat(e.path.c_str(), &info), 0) << e.path;
        EXPECT_EQ(info.st_uid, e.owner) << e.path;
        EXPECT_EQ(info.st_mode & 07777, e.mode) << e.path;
    }
    const qorvtest::ProcessResult peek = AsOther("cat '" + rootLog + "'");
    EXPECT_NE(peek.exitCode, 0);
    EXPECT_EQ(peek.out, "");
}

TEST_F(LogPlace, WhatAnotherUserDoesWhileAPlayRunsDoesNotReachTheFirstUsersFiles) {
    // The user's own folder: the second user can neither plant in it nor replace it. A
    // configured folder that everyone may write to: the log is swapped for a link mid-play.
    const std::string open = m_base + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const struct {
        const char *what;
        std::string folder; // configured
        std::string logFolder;
        std::string plant;
        bool plantSucceeds;
    } cases[] = {
        {"the user's own folder", "USER_TEMP", RootLogFolder(),
         "ln -s '" + m_victim + "' '" + RootLogFolder() + "/VynPlayer.log.new' || mv '" +
             RootLogFolder() + "' '" + m_shared + "/moved'",
         false},
        {"a configured folder that others may write to", open, open,
         "mv '" + open + "/VynPlayer.log' '" + open + "/moved.log' && ln -s '" + m_victim + "' '" +
             open + "/VynPlayer.log'",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Config(c.folder);
        const std::string output = m_base + "/play-output";
        std::remove(output.c_str());
        const pid_t player = qorvtest::StartProcess(qorvtest::BinDir() + "/qorv-trace",
                                                    TraceArgs(m_base + "/mistake.qorv3", true),
                                                    Environment(m_shared), output);
        ASSERT_GT(player, 0);
        // The first mistake is in the log: the play waits two seconds before the second.
        const std::string log = c.logFolder + "/VynPlayer.log";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Read(log).find("'ghostA'") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(Read(log).find("'ghostA'"), std::string::npos);
        ASSERT_EQ(Read(log).find("'ghostB'"), std::string::npos) << "the play went too fast";
        const qorvtest::ProcessResult planted = AsOther(c.plant);
        EXPECT_EQ(planted.exitCode == 0, c.plantSucceeds) << planted.err;
        EXPECT_EQ(qorvtest::WaitForExit(player, 120000), 0) << Read(output);

        EXPECT_EQ(Read(m_victim), "one line of data\n");
        // Both mistakes are in the log the play opened, wherever it now stands.
        const std::string kept = c.plantSucceeds ? c.logFolder + "/moved.log" : log;
        const std::string bytes = Read(kept);
        EXPECT_NE(bytes.find("'ghostA'"), std::string::npos) << bytes;
        EXPECT_NE(bytes.find("'ghostB'"), std::string::npos) << bytes;
        EXPECT_EQ(Read(output).find("cannot be written"), std::string::npos) << Read(output);
    }
}

// 300,000 lines that each name an object that does not exist: the parser tells two ERROR lines
// for each (the event it does not know, and that it skips the line).
TEST_F(LogPlace, AScriptOfManyToldLinesStaysUnderTheBoundAndSaysWhatItLeftOut) {
    std::string script = "//! QORV Version 3.0, encoding = \"utf-8\"\n";
    for (int i = 0; i < 300000; ++i) {
        script += "ghost" + std::to_string(i) + ":position(x=0.0)\n";
    }
    Write(m_base + "/many.qorv3", script, 0644);
    Config("USER_TEMP", 16);
    const qorvtest::ProcessResult play =
        qorvtest::RunProcess(qorvtest::BinDir() + "/qorv-trace",
                             TraceArgs(m_base + "/many.qorv3", false), Environment(m_shared));
    ASSERT_EQ(play.exitCode, 0) << play.err;
    const std::string log = RootLogFolder() + "/VynPlayer.log";
    struct stat info {};
    ASSERT_EQ(stat(log.c_str(), &info), 0);
    EXPECT_LE(info.st_size, 16 << 20);
    EXPECT_GT(info.st_size, 15 << 20);
    const qorvtest::ProcessResult text =
        qorvtest::RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8", log});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const int written = Count(text.out, "] [ERROR  ] ");
    EXPECT_EQ(Count(text.out, "ログが上限の 16 MiB に近づきました。"), 1);
    std::smatch leftOut;
    ASSERT_TRUE(std::regex_search(
        text.out, leftOut, std::regex("\\] (\\d+) 行をログに書きませんでした（ログの上限 16 MiB")));
    // Every ERROR line not written is counted when the play ends; a few lines of other levels
    // (the engine stopping) may be counted after it, when the program closes.
    long counted = std::stol(leftOut[1]);
    std::string rest = leftOut.suffix();
    const std::regex later("\\] (\\d+) 行をログに書きませんでした（ログの上限 16 MiB");
    std::smatch more;
    while (std::regex_search(rest, more, later)) {
        // The next count is the next line: nothing but its head between the two.
        const std::string between = more.prefix();
        EXPECT_LE(std::count(between.begin(), between.end(), '\n'), 1) << between;
        counted += std::stol(more[1]);
        rest = more.suffix();
    }
    EXPECT_GE(counted, 600000 - written);
    EXPECT_LE(counted, 600000 - written + 20);
    // The last lines written are the bound's and the counts.
    EXPECT_EQ(rest.find("] ["), std::string::npos) << rest;
}

// A log on a file system with no room left: told once on standard error, and the play goes on.
TEST_F(LogPlace, ALogThatFindsNoRoomIsToldOnce) {
    std::string script = "//! QORV Version 3.0, encoding = \"utf-8\"\n";
    for (int i = 0; i < 3000; ++i) {
        script += "ghost" + std::to_string(i) + ":position(x=0.0)\n";
    }
    Write(m_base + "/some.qorv3", script, 0644);
    const std::string full = m_base + "/full";
    ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
    // A small tmpfs; where mounting is not permitted, a limit on the size of a file does the
    // same to the log (with the signal it raises ignored, as for a full disk).
    const bool mounted = mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k,mode=1777") == 0;
    const std::string trace = qorvtest::BinDir() + "/qorv-trace";
    std::vector<std::string> args = TraceArgs(m_base + "/some.qorv3", false);
    qorvtest::ProcessResult play;
    if (mounted) {
        play = qorvtest::RunProcess(trace, args, Environment(full));
        umount(full.c_str());
    } else {
        std::string command = "ulimit -f 64 && exec '" + trace + "'";
        for (const std::string &arg : args) {
            command += " '" + arg + "'";
        }
        play = qorvtest::RunProcess("env", {"--ignore-signal=XFSZ", "sh", "-c", command},
                                    Environment(full));
    }
    EXPECT_EQ(play.exitCode, 0) << play.err;
    const std::string reason = mounted ? "No space left on device" : "File too large";
    const std::string told = "Vyn Player: the log " + full + "/vynplayer-0/VynPlayer.log " +
                             "cannot be written (" + reason + "); no log is kept.\n";
    EXPECT_EQ(Count(play.err, told), 1) << play.err;
    EXPECT_EQ(Count(play.err, "Vyn Player: the log"), 1) << play.err;
}
