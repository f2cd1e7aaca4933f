// A capture through qorv-trace in real time (Burning's renderer on a private Xvfb, the shipped
// configuration's voices, SDL's dummy sound driver): read from the encoded file alone, the
// sound and the picture are equally long within a frame, and each talk is heard within 50 ms
// of the first frame that shows its caption (later in proportion on a busy machine, as
// ProcessorStretch measures it over the capture). In English (eSpeak NG, made in a few
// milliseconds) and in Japanese (Open JTalk's command, which takes a second or more to make a
// line on a busy machine and opens each line with half a second of silence): a caption waits
// for its voice, however long the voice takes to make.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BinDir.h"
#include "CaptureTimeline.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"

namespace {

constexpr double kFrame = 1.0 / 30.0; // the capture's default frame rate
constexpr double kLipSync = 0.05;
constexpr std::size_t kTalks = 3;

// One capture, its figures printed; the faults found in it.
std::vector<std::string> CaptureOnce(const qorvtest::XvfbServer &server,
                                     const std::string &script) {
    qorvtest::TempDir dir;
    const std::string work = dir.file("work");
    const std::string out = dir.file("out");
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(out);
    qorvtest::ProcessOptions options;
    options.folder = dir.path();
    options.setEnv["DISPLAY"] = server.display();
    options.setEnv["SDL_AUDIODRIVER"] = "dummy";
    qorvtest::ProcessorStretch busy;
    const qorvtest::ProcessResult trace = qorvtest::RunProcess(
        qorvtest::BinDir() + "/qorv-trace",
        {"--real-time", "--driver", "burning", "--size", "320x240", "--frames", "3000",
         "--ms-per-frame", "50/3", "--config",
         qorvtest::TestsDir() + "/../lib/foundation/data/VynConfig.xml", "--capture", work, out,
         "--capture-name", "sync.wmv", qorvtest::TestsDir() + "/scripts/player/" + script},
        options);
    const qorvtest::BusyMachine measured = busy.Measured();
    if (trace.exitCode != 0) {
        return {"qorv-trace exited " + std::to_string(trace.exitCode) + ": " + trace.err};
    }
    if (trace.out.find("encoding=0xA") == std::string::npos) {
        return {"no encoding=0xA in: " +
                trace.out.substr(trace.out.size() > 400 ? trace.out.size() - 400 : 0)};
    }
    return qorvtest::SoundWithPictureFaults(out + "/sync.wmv", kFrame, kTalks, kLipSync, measured);
}

class CaptureSync : public testing::TestWithParam<const char *> {};

TEST_P(CaptureSync, ARealTimeCaptureKeepsSoundAndPictureOnOneClock) {
    qorvtest::XvfbServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    // A capture in real time on a shared machine can meet one stall between the stretch probe's
    // samples; a fault that comes back in a second capture is the program's own.
    std::vector<std::string> faults = CaptureOnce(server, GetParam());
    if (!faults.empty()) {
        for (const std::string &fault : faults) {
            std::printf("first capture: %s\n", fault.c_str());
        }
        faults = CaptureOnce(server, GetParam());
    }
    for (const std::string &fault : faults) {
        ADD_FAILURE() << fault;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, CaptureSync,
                         testing::Values("capture-sync.qorv3", "capture-sync-ja.qorv3"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return info.index == 0 ? std::string("English")
                                                    : std::string("Japanese");
                         });

} // namespace
