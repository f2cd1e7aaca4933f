// Reading BVH motions against a plain reader of the same file in the same run: the reader
// (tree, checks, one flat row of values a frame) and std::getline + strtof into one float
// array. Also the pose at a time, per call, and the memory a read motion holds. The last line
// gives the reader's time and memory as ratios to the plain reader's (medians of the
// repetitions). Run by hand, never by ctest.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BvhTestFiles.h"
#include "RatioReporter.h"
#include "TempDir.h"
#include "character/MotionCapture.h"

namespace {

const int kFrames = 30000;

// A generated 18-joint motion of 30,000 frames, written once.
const std::string &MotionFile() {
    static qorvtest::TempDir dir;
    static const std::string path = [] {
        std::vector<std::string> lines;
        lines.reserve(kFrames);
        for (int i = 0; i < kFrames; ++i) {
            const double s = (i % 360) - 180.0;
            lines.push_back(qorvtest::BvhFrameLine({{{"Hips", "Xposition"}, 0.001 * i},
                                                    {{"Hips", "Yposition"}, 0.98},
                                                    {{"RightShoulder", "Zrotation"}, s},
                                                    {{"LeftKnee", "Xrotation"}, s / 3},
                                                    {{"Head", "Yrotation"}, s / 7}}));
        }
        return dir.write("long.bvh", qorvtest::BvhBodyFile(lines, "0.0333333"));
    }();
    return path;
}

void BM_Open(benchmark::State &state) {
    const std::string &path = MotionFile();
    double bytes = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        qorv::MotionCapture motion;
        if (motion.Open(path.c_str()) != 0) {
            state.SkipWithError("Open failed");
            break;
        }
        bytes = static_cast<double>(mallinfo2().uordblks - before);
        benchmark::DoNotOptimize(motion.GetFrame(kFrames - 1));
    }
    state.counters["MB_per_1000_frames"] = bytes / 1e6 / (kFrames / 1000.0);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// The reference: every value after the frame time into one array.
void BM_PlainReader(benchmark::State &state) {
    const std::string &path = MotionFile();
    double bytes = 0;
    for (auto _ : state) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line) && line.rfind("Frame Time:", 0) != 0) {
        }
        std::vector<float> values;
        while (std::getline(in, line)) {
            const char *p = line.c_str();
            char *end = nullptr;
            for (float v = std::strtof(p, &end); end != p; v = std::strtof(p, &end)) {
                values.push_back(v);
                p = end;
            }
        }
        bytes = static_cast<double>(values.capacity() * sizeof(float));
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["MB_per_1000_frames"] = bytes / 1e6 / (kFrames / 1000.0);
}
BENCHMARK(BM_PlainReader)->Unit(benchmark::kMillisecond);

void BM_GetMotiondata(benchmark::State &state) {
    static qorv::MotionCapture motion;
    static const int opened = motion.Open(MotionFile().c_str());
    if (opened != 0) {
        state.SkipWithError("Open failed");
        return;
    }
    qorv::ManData pose;
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(motion.getMotiondata(pose, t, 0, kFrames - 1, false));
        t += 0.0123f;
        if (t > 900.0f)
            t = 0.0f;
    }
}
BENCHMARK(BM_GetMotiondata);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    qorvtest::RatioReporter reporter("MB_per_1000_frames");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    using qorvtest::RatioReporter;
    const double open = RatioReporter::Median(reporter.times["BM_Open"]);
    const double plain = RatioReporter::Median(reporter.times["BM_PlainReader"]);
    const double openMemory = RatioReporter::Median(reporter.counters["BM_Open"]);
    const double plainMemory = RatioReporter::Median(reporter.counters["BM_PlainReader"]);
    if (open > 0.0 && plain > 0.0 && plainMemory > 0.0)
        std::printf("BVH load, %d frames: %.2fx the plain parse's time, %.2fx its memory\n",
                    kFrames, open / plain, openMemory / plainMemory);
    benchmark::Shutdown();
    return 0;
}
