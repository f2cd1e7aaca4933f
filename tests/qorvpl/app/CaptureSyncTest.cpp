// A capture through the player program with the process stopped twice for 0.5 s (SIGSTOP, then
// SIGCONT) in the silences after the first two talks: read from the encoded file alone, the sound
// and the picture are equally long within a frame, and every talk is heard within 50 ms of the
// first frame that shows its caption (later in proportion on a busy machine, as ProcessorStretch
// measures it over the capture). And a capture of a show whose second region follows its set-up
// at once, as a FIL show's title card does: the video begins with what the viewer is shown.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <signal.h>

#include "BinDir.h"
#include "CaptureTimeline.h"
#include "ProgramSession.h"
#include "RunProcess.h"

namespace {

constexpr double kFrame = 1.0 / 30.0; // the capture's default frame rate
constexpr double kLipSync = 0.05;
constexpr std::size_t kTalks = 3;

std::vector<std::string> ScriptLines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

//! The newest whole frame of a capture under `folder`: the one before the newest (which may
//! still be written), its file and the milliseconds in its name ("vyn-<16 digits>.jpg", counted
//! from the first frame); -1 before the capture has written two.
struct Frame {
    long ms = -1;
    std::string path;
};

Frame LatestFrame(const std::string &folder) {
    Frame newest;
    Frame whole;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != 24 || name.rfind("vyn-", 0) != 0 || name.substr(20) != ".jpg")
            continue;
        const Frame frame{std::atol(name.substr(4, 16).c_str()), it->path().string()};
        if (frame.ms > newest.ms) {
            whole = newest;
            newest = frame;
        } else if (frame.ms > whole.ms) {
            whole = frame;
        }
    }
    return whole;
}

//! 1 when the frame shows a caption, read as the encoded file is read (CaptureTimeline): a
//! pixel brighter than 200 of 255 in its bottom fifth; 0 when it shows none; -1 when the file
//! cannot be read (the encoder may have taken it).
int ShowsCaption(const std::string &jpg) {
    const qorvtest::ProcessResult band = qorvtest::RunProcess(
        "ffmpeg", {"-v", "error", "-nostats", "-i", jpg, "-vf",
                   "crop=iw:ih/5:0:ih*4/5,signalstats,metadata=print:key=lavfi.signalstats.YMAX:"
                   "file=-",
                   "-f", "null", "-"});
    const std::size_t at = band.out.find("YMAX=");
    if (band.exitCode != 0 || at == std::string::npos)
        return -1;
    return std::atof(band.out.c_str() + at + 5) > 200.0 ? 1 : 0;
}

class CaptureSync : public qorvtest::ProgramRun {};

TEST_F(CaptureSync, TwoStallsLeaveSoundAndPictureOnOneClock) {
    // The capture settings start; the capturing panel waits for the play's end.
    S().Answers("Start\nWait\n");
    StartAndWait();
    ASSERT_TRUE(
        S().TypeScript(ScriptLines(qorvtest::TestsDir() + "/scripts/player/capture-sync.qorv3")));
    qorvtest::ProcessorStretch busy;
    S().MenuCommand(3, 1); // Tools: Start capture (Filter selection is disabled for a script)
    // Each stall falls in the silence after a talk (the script waits 3 s after each of the
    // first two): once the talk's caption has come and gone in the frames the capture writes,
    // however long the play took to get there.
    int captions = 0;
    bool shown = false;
    for (int talk = 1; talk <= 2; ++talk) {
        Frame latest;
        ASSERT_TRUE(S().WaitFor([&] {
            latest = LatestFrame(Temp().file("tmp"));
            if (latest.ms < 0)
                return false;
            const int read = ShowsCaption(latest.path);
            if (read < 0)
                return false;
            const bool now = read == 1;
            captions += now && !shown ? 1 : 0;
            shown = now;
            return captions == talk && !shown;
        })) << "the capture never showed and ended caption "
            << talk;
        ASSERT_EQ(kill(S().Pid(), SIGSTOP), 0);
        std::printf("stopped at the frame of %ld ms, after caption %d\n", latest.ms, talk);
        // The stall itself is what is tested: it lasts 0.5 s by the clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(kill(S().Pid(), SIGCONT), 0);
    }
    // The encoded file lands in the output folder, the desktop (here the home folder). It grows
    // while it is encoded: it is read once the probe sees both streams whole.
    std::string video;
    qorvtest::ProcessResult probe;
    const auto read = [&] {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(S().Home()))
            if (entry.path().extension() == ".wmv" && entry.file_size() > 0)
                video = entry.path().string();
        if (video.empty())
            return false;
        probe = qorvtest::RunProcess("ffprobe", {"-v", "error", "-show_entries",
                                                 "stream=codec_name", "-of", "csv=p=0", video});
        return probe.out.find("wmv2") != std::string::npos &&
               probe.out.find("wmav2") != std::string::npos;
    };
    ASSERT_TRUE(S().WaitFor(read, 300000)) << S().Shown();
    const qorvtest::BusyMachine measured = busy.Measured();
    EXPECT_EQ(S().Exit(), 0) << S().Output();

    qorvtest::ExpectSoundWithPicture(video, kFrame, kTalks, kLipSync, measured);
}

// The program's capture of a script whose set-up lights the stage red and whose next region,
// right after it, stages blue (as a title card after a FIL show's set-up): the viewer sees no
// frame between the two, and the video's first frame, decoded from the file, is blue.
TEST_F(CaptureSync, TheVideoBeginsWithThePictureAfterTheSetUp) {
    S().Answers("Start\nWait\n");
    StartAndWait();
    ASSERT_TRUE(
        S().TypeScript(ScriptLines(qorvtest::TestsDir() + "/scripts/player/capture-title.qorv3")));
    S().MenuCommand(3, 1); // Tools: Start capture
    std::string video;
    const auto written = [&] {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(S().Home()))
            if (entry.path().extension() == ".wmv" && entry.file_size() > 0)
                video = entry.path().string();
        return !video.empty() &&
               qorvtest::RunProcess("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name",
                                                "-of", "csv=p=0", video})
                       .out.find("wmv2") != std::string::npos;
    };
    ASSERT_TRUE(S().WaitFor(written, 300000)) << S().Shown();
    EXPECT_EQ(S().Exit(), 0) << S().Output();
    const std::string first = Temp().file("first.png");
    ASSERT_EQ(
        qorvtest::RunProcess("ffmpeg", {"-v", "error", "-y", "-i", video, "-frames:v", "1", first})
            .exitCode,
        0);
    // The frame's mean colour.
    const qorvtest::ProcessResult mean = qorvtest::RunProcess(
        "convert", {first, "-resize", "1x1!", "-format",
                    "%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]", "info:"});
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(std::sscanf(mean.out.c_str(), "%d %d %d", &r, &g, &b), 3) << mean.out;
    EXPECT_LT(r, 60) << mean.out;
    EXPECT_LT(g, 60) << mean.out;
    EXPECT_GT(b, 180) << mean.out;
}

} // namespace
