// qorv-trace --capture under a private Xvfb with Burning's renderer: a capture whose output
// cannot be written ends with the encoding failure, no process hangs, and the work files go; a
// program that ends or is killed during a capture leaves nothing behind for long.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "platform/FolderListing.h"

namespace {

int CountWith(const std::string &folder, const std::string &prefix, const std::string &suffix) {
    std::vector<qorv::platform::FolderEntry> entries;
    qorv::platform::ListFolder(folder, entries);
    int count = 0;
    for (const auto &entry : entries) {
        if (entry.name.rfind(prefix, 0) == 0 && entry.name.size() >= suffix.size() &&
            entry.name.compare(entry.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            ++count;
        }
    }
    return count;
}

TEST(CaptureXvfbTrace, OutputsThatCannotBeWritten) {
    qorvtest::XvfbServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    qorvtest::TempDir dir;
    dir.write("file", "not a folder");
    const std::string script = qorvtest::TestsDir() + "/scripts/player/capture-colours.qorv3";
    const struct {
        const char *label;
        std::vector<std::string> output;
        const char *encoding;
    } cases[] = {
        {"a folder under a file", {dir.file("file") + "/videos"}, "encoding=0xFF000008"},
        {"a full disk", {"/dev", "--capture-name", "full"}, "encoding=0xFF000008"},
        {"a folder", {dir.file("videos")}, "encoding=0xA"},
    };
    qorvtest::TempDir videos;
    for (const auto &c : cases) {
        qorvtest::TempDir work;
        std::vector<std::string> args = {"--driver", "burning", "--size",    "320x240",
                                         "--frames", "30",      "--capture", work.path()};
        args.insert(args.end(), c.output.begin(), c.output.end());
        if (std::string(c.label) == "a folder") {
            args[args.size() - 1] = videos.path();
        }
        args.push_back(script);
        qorvtest::ProcessOptions options;
        options.folder = dir.path();
        options.setEnv["DISPLAY"] = server.display();
        options.setEnv["SDL_AUDIODRIVER"] = "dummy";
        // A busy X server can refuse the player's display: such a run is tried again, at most
        // three times in all.
        qorvtest::ProcessResult trace;
        for (int attempt = 0; attempt < 3; ++attempt) {
            trace = qorvtest::RunProcess(qorvtest::BinDir() + "/qorv-trace", args, options);
            if (trace.exitCode == 0 ||
                trace.err.find("qorv-trace: the player made no device") == std::string::npos)
                break;
            std::printf("%s: the player made no device; trying again\n", c.label);
        }
        EXPECT_FALSE(trace.timedOut) << c.label;
        ASSERT_EQ(trace.exitCode, 0) << c.label << trace.err;
        EXPECT_NE(trace.out.find(std::string("capture: video=0x2 audio=0x2 ")), std::string::npos)
            << c.label << trace.out;
        EXPECT_NE(trace.out.find(c.encoding), std::string::npos) << c.label << trace.out;
        // The capture's work files go whether the video was written or the failure told.
        EXPECT_EQ(CountWith(work.path(), "vyn-", ".jpg"), 0) << c.label;
        EXPECT_EQ(CountWith(work.path(), "@vyn-", ".wav"), 0) << c.label;
    }
    EXPECT_EQ(CountWith(videos.path(), "vyn-", ".wmv"), 1);
    EXPECT_EQ(CountWith(dir.path(), "", ".wmv"), 0); // nothing left beside the file
}

//! qorv-trace capturing capture-colours.qorv3 on Burning's into its own work folder (the video
//! clip.wmv in its output folder), on a private Xvfb.
class CaptureTraceRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.ok()) << server_.error(); }
    //! The trace with `extra` before the script, the log copied to `log` in logs_, run under
    //! `runner` (a program and its arguments) when one is given. A busy X server that refuses
    //! the player's display is tried again, at most three times in all.
    qorvtest::ProcessResult Trace(const std::string &log, const std::vector<std::string> &extra,
                                  const std::vector<std::string> &runner = {}) {
        std::vector<std::string> args(runner.begin() + (runner.empty() ? 0 : 1), runner.end());
        args.push_back(qorvtest::BinDir() + "/qorv-trace");
        for (const std::string &arg :
             {std::string("--driver"), std::string("burning"), std::string("--size"),
              std::string("320x240"), std::string("--frames"), std::string("60"),
              std::string("--capture"), work_.path(), out_.path(), std::string("--capture-name"),
              std::string("clip.wmv"), std::string("--log"), logs_.file(log)}) {
            args.push_back(arg);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(qorvtest::TestsDir() + "/scripts/player/capture-colours.qorv3");
        const std::string program = runner.empty() ? args.front() : runner.front();
        if (runner.empty()) {
            args.erase(args.begin());
        }
        qorvtest::ProcessOptions options;
        options.setEnv["DISPLAY"] = server_.display();
        options.setEnv["SDL_AUDIODRIVER"] = "dummy";
        qorvtest::ProcessResult trace;
        for (int attempt = 0; attempt < 3; ++attempt) {
            trace = qorvtest::RunProcess(program, args, options);
            if (trace.err.find("qorv-trace: the player made no device") == std::string::npos)
                break;
        }
        return trace;
    }

    qorvtest::XvfbServer server_;
    qorvtest::TempDir work_;
    qorvtest::TempDir out_;
    qorvtest::TempDir logs_;
};

//! Lines of `file` that hold both texts.
int CountLinesWith(const std::string &file, const std::string &text, const std::string &also) {
    std::ifstream in(file);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        count += line.find(text) != std::string::npos && line.find(also) != std::string::npos;
    }
    return count;
}

// A program that ends (exit(0), its player not deleted) during a capture: the capture is
// cancelled and told, its folder removed, no video.
TEST_F(CaptureTraceRun, AProgramThatEndsDuringACaptureLeavesNothing) {
    const qorvtest::ProcessResult trace = Trace("log", {"--at", "30:exit"});
    EXPECT_FALSE(trace.timedOut);
    ASSERT_EQ(trace.exitCode, 0) << trace.err;
    EXPECT_EQ(trace.out.find("capture: "), std::string::npos) << "the trace ran to its end";
    EXPECT_EQ(CountWith(work_.path(), "", ""), 0) << "the capture's folder is left";
    EXPECT_EQ(CountWith(out_.path(), "", ""), 0);
    // The trace's log is Japanese: the line is the WARNING that names the folder (18.65).
    EXPECT_EQ(CountLinesWith(logs_.file("log"), "[WARNING]", " " + work_.path() + "/vyn-capture-"),
              1);
    EXPECT_EQ(CountLinesWith(logs_.file("log"), "[WARNING]", ""), 1);
}

// A killed capture leaves its folder, which no process holds any more; the next capture made
// in the same work folder removes it, and only it: a folder whose lock a running process holds,
// and one not named as ours, stay.
TEST_F(CaptureTraceRun, AKilledCapturesFolderIsRemovedByTheNextCapture) {
    const qorvtest::ProcessResult killed = Trace("killed", {"--at", "30:kill"});
    EXPECT_FALSE(killed.timedOut);
    EXPECT_NE(killed.exitCode, 0);
    ASSERT_EQ(CountWith(work_.path(), "vyn-capture-", ""), 1) << "the killed capture left none";
    std::vector<qorv::platform::FolderEntry> entries;
    qorv::platform::ListFolder(work_.path(), entries);
    ASSERT_EQ(entries.size(), 1u);
    const std::string left = entries[0].name;
    EXPECT_GT(CountWith(work_.file(left), "vyn-", ".jpg"), 0);
    // A capture that runs holds its folder's lock, as this process does here.
    const std::string living = "vyn-capture-" + std::to_string(getpid()) + "-abcdef";
    work_.write(living + "/vyn-0000000000000000.jpg", "x");
    work_.write("vyn-capture-other/vyn-0000000000000000.jpg", "x");
    const int livingLock = open(work_.file(living).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(livingLock, 0);
    ASSERT_EQ(flock(livingLock, LOCK_EX | LOCK_NB), 0);

    const qorvtest::ProcessResult next = Trace("next", {});
    close(livingLock);
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_NE(next.out.find("encoding=0xA"), std::string::npos) << next.out;
    EXPECT_EQ(CountWith(work_.path(), left, ""), 0) << "the killed capture's folder stays";
    EXPECT_EQ(CountWith(work_.path(), living, ""), 1);
    EXPECT_EQ(CountWith(work_.path(), "vyn-capture-other", ""), 1);
    EXPECT_EQ(CountWith(out_.path(), "clip", ".wmv"), 1);
}

// In a pid namespace (a container) each start of the player has the same pid: here the shell
// is 1 and the trace 2 at every run. A capture killed there is still removed by the next one,
// whose own pid is the one in the left folder's name: the lock decides.
TEST_F(CaptureTraceRun, AKilledCaptureInAPidNamespaceIsRemovedByTheNextThere) {
    const qorvtest::ProcessResult probe =
        qorvtest::RunProcess("unshare", {"-p", "-f", "--mount-proc", "true"});
    if (probe.exitCode != 0) {
        GTEST_SKIP() << "no pid namespace can be made here: " << probe.err;
    }
    // The shell runs the trace as a child (the command after it keeps the shell from handing
    // over its pid): pid 1 of a namespace ignores the SIGKILL it sends itself.
    const std::vector<std::string> container = {
        "unshare", "-p", "-f", "--mount-proc", "/bin/sh", "-c", "\"$0\" \"$@\"; exit $?"};
    const qorvtest::ProcessResult killed = Trace("killed", {"--at", "30:kill"}, container);
    EXPECT_FALSE(killed.timedOut);
    EXPECT_NE(killed.exitCode, 0);
    std::vector<qorv::platform::FolderEntry> entries;
    qorv::platform::ListFolder(work_.path(), entries);
    ASSERT_EQ(entries.size(), 1u) << "the killed capture left none";
    const std::string left = entries[0].name;
    EXPECT_EQ(left.compare(0, 14, "vyn-capture-2-"), 0) << left;

    const qorvtest::ProcessResult next = Trace("next", {}, container);
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(CountWith(work_.path(), left, ""), 0) << "the killed capture's folder stays";
    EXPECT_EQ(CountWith(out_.path(), "clip", ".wmv"), 1);
}

// Each frame and the recording are written through the open that made them: strace sees one
// open for writing of each, never a second one by the name.
TEST_F(CaptureTraceRun, EachFrameAndTheRecordingAreOpenedOnceForWriting) {
    if (!qorvtest::HaveProgram("strace")) {
        GTEST_SKIP() << "strace missing";
    }
    const std::string calls = logs_.file("calls");
    const qorvtest::ProcessResult trace =
        Trace("log", {}, {"strace", "-f", "-qq", "-e", "trace=open,openat,creat", "-o", calls});
    ASSERT_EQ(trace.exitCode, 0) << trace.err;
    EXPECT_NE(trace.out.find("encoding=0xA"), std::string::npos) << trace.out;
    // The opens for writing of each file in the capture's folder.
    std::map<std::string, int> writes;
    std::ifstream in(calls);
    std::string line;
    const std::string folder = work_.path() + "/vyn-capture-";
    while (std::getline(in, line)) {
        const std::size_t at = line.find(folder);
        const bool writing = line.find("O_WRONLY") != std::string::npos ||
                             line.find("O_RDWR") != std::string::npos ||
                             line.find("creat(") != std::string::npos;
        if (at == std::string::npos || !writing || line.find("O_DIRECTORY") != std::string::npos) {
            continue;
        }
        const std::size_t end = line.find('"', at);
        writes[line.substr(at, end - at)] += 1;
    }
    int frames = 0;
    int recordings = 0;
    for (const auto &file : writes) {
        EXPECT_EQ(file.second, 1) << file.first;
        frames +=
            file.first.size() > 4 && file.first.compare(file.first.size() - 4, 4, ".jpg") == 0;
        recordings +=
            file.first.size() > 4 && file.first.compare(file.first.size() - 4, 4, ".wav") == 0;
    }
    EXPECT_GE(frames, 25);
    EXPECT_EQ(recordings, 1);
}

} // namespace
