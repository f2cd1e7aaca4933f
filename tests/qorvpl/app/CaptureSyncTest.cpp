// A capture through the player program with the process stopped twice for 0.5 s (SIGSTOP, then
// SIGCONT) in the silences after the first two talks: read from the encoded file alone, the sound
// and the picture are equally long within a frame, and every talk is heard within 50 ms of the
// first frame that shows its caption (later in proportion on a busy machine, as ProcessorStretch
// measures it over the capture). And a capture of a show whose second region follows its set-up
// at once, as a FIL show's title card does: the video begins with what the viewer is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>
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

//! The whole frames of a capture under `folder` after `afterMs`, in the order they were taken:
//! every one but the newest (which may still be written), each with the milliseconds in its name
//! ("vyn-<16 digits>.jpg", counted from the first frame).
struct Frame {
    long ms = -1;
    std::string path;
};

std::vector<Frame> WholeFramesAfter(const std::string &folder, long afterMs) {
    std::vector<Frame> frames;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != 24 || name.rfind("vyn-", 0) != 0 || name.substr(20) != ".jpg")
            continue;
        frames.push_back({std::atol(name.substr(4, 16).c_str()), it->path().string()});
    }
    std::sort(frames.begin(), frames.end(),
              [](const Frame &a, const Frame &b) { return a.ms < b.ms; });
    if (!frames.empty())
        frames.pop_back();
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [&](const Frame &f) { return f.ms <= afterMs; }),
                 frames.end());
    return frames;
}

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

//! 1 when the frame shows a caption, read as the encoded file is read (CaptureTimeline): a luma
//! brighter than 200 of 255 in its bottom fifth; 0 when it shows none; -1 when the file cannot
//! be read. Read here, not by a program started for each frame: every frame is read in order,
//! so that a caption shorter than a busy machine's start of a program is not missed.
int ShowsCaption(const std::string &jpg) {
    std::ifstream in(jpg, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return -1;
    std::vector<unsigned char> row;
    jpeg_decompress_struct reader{};
    JpegFailure failure{};
    reader.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = [](j_common_ptr info) {
        std::longjmp(reinterpret_cast<JpegFailure *>(info->err)->back, 1);
    };
    if (setjmp(failure.back)) {
        jpeg_destroy_decompress(&reader);
        return -1;
    }
    jpeg_create_decompress(&reader);
    jpeg_mem_src(&reader, reinterpret_cast<const unsigned char *>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&reader, TRUE);
    reader.out_color_space = JCS_YCbCr; // the luma as stored, as the video's reader sees it
    jpeg_start_decompress(&reader);
    const unsigned bandTop = reader.output_height * 4 / 5;
    row.resize(static_cast<std::size_t>(reader.output_width) *
               static_cast<std::size_t>(reader.output_components));
    int brightest = 0;
    while (reader.output_scanline < reader.output_height) {
        const unsigned at = reader.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&reader, rows, 1);
        if (at < bandTop)
            continue;
        for (std::size_t x = 0; x < row.size();
             x += static_cast<std::size_t>(reader.output_components))
            brightest = std::max(brightest, static_cast<int>(row[x]));
    }
    jpeg_finish_decompress(&reader);
    jpeg_destroy_decompress(&reader);
    return brightest > 200 ? 1 : 0;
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
    long readUpTo = -1;
    for (int talk = 1; talk <= 2; ++talk) {
        Frame latest;
        ASSERT_TRUE(S().WaitFor([&] {
            for (const Frame &frame : WholeFramesAfter(Temp().file("tmp"), readUpTo)) {
                const int read = ShowsCaption(frame.path);
                if (read < 0)
                    return false; // read again at the next look
                readUpTo = frame.ms;
                latest = frame;
                const bool now = read == 1;
                captions += now && !shown ? 1 : 0;
                shown = now;
                if (captions == talk && !shown)
                    return true;
            }
            return false;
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
