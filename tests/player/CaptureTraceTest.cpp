// qorv-trace --capture under a private Xvfb with Burning's renderer: a capture whose output
// cannot be written ends with the encoding failure, no process hangs, and the work files stay.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

} // namespace
