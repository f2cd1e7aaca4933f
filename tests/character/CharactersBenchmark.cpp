// bench_characters: milliseconds per player Draw with 1, 5 and 10 cast characters of one sample
// (sep30 or skin30), on the NULL driver and then on Burning's renderer at 640x480 under a
// private Xvfb, against two references in the same run. Run by hand, never by ctest:
//
//   build/bin/bench_characters [--driver null|burning|both] [--benchmark_...]
//
// for example with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.
//
// <driver>/Active/N/S: N characters of sample S (0 sep30, 1 skin30) walking to and fro between
//   two points and talking (a fake voice on the player's clock), each command given again when
//   it ends.
// <driver>/Idle/N/S: the same cast standing idle.
// <driver>/DrawAll/N/S: the same cast's node trees drawn by the scene manager (begin, drawAll,
//   end) without any character or player code.
// The player's clock moves 50/3 ms a Draw, so walks and talks run as at 60 frames a second.
// Times are wall-clock: Burning's presents through the X server.
#include <benchmark/benchmark.h>

#include <irrlicht.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeVoice.h"
#include "LiveScene.h"
#include "ShotTestSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "XvfbServer.h"
#include "character/Character.h"
#include "scene/Camera.h"

namespace {

const char *const kSamples[] = {"sep30", "skin30"};
const char *const kLine = "Good morning. The weather is fine today, so we walk a little.";
//! The fake voice's length of a character: the line lasts about three seconds.
const std::uint32_t kMsPerCharacter = 50;

//! Draws a case: fixed, so that repetitions can be summed up (and a walk and a line finish a
//! few times over on the player's clock).
const int kNullFrames = 3000;
const int kBurningFrames = 600;

enum Mode { kActive, kIdle, kDrawAll };

//! N characters of one sample standing in a row, seen whole.
struct Cast {
    std::vector<qorv::Character *> characters;
    std::string error;
};

// One player a driver for the whole run, made again only when the driver changes: a device on
// the X server is not made again reliably in one process.
std::unique_ptr<scenetest::LiveScene> g_scene;
std::string g_driver;

scenetest::LiveScene &SceneFor(const std::string &driver) {
    if (!g_scene || g_driver != driver) {
        g_scene.reset();
        g_scene = std::make_unique<scenetest::LiveScene>(driver, 640, 480);
        g_driver = driver;
    }
    return *g_scene;
}

float Across(int i, int n) {
    return (static_cast<float>(i) - 0.5f * static_cast<float>(n - 1)) * 0.8f;
}

void MakeCast(Cast &cast, scenetest::LiveScene &scene, const std::string &driver, int n,
              const char *sample) {
    if (!scene.ok()) {
        cast.error = "no " + driver + " device";
        return;
    }
    // The script's start resets the scene: the previous case's cast goes.
    if (!charactershot::StartLightBackground(scene)) {
        cast.error = "the script did not start";
        return;
    }
    scene.Acam()->Position(0.0f, 0.9f, 12.0f, 0.0f, 0.0f, 0.0f, 50.0f);
    const std::string file = charactershot::SampleModelFile(sample);
    for (int i = 0; i < n; ++i) {
        qorv::Model *model = scene.Access().AddModel(file.c_str());
        qorv::Character *character = scene.Access().AddCharacter();
        if (model == nullptr || character == nullptr) {
            cast.error = file + " was not cast";
            return;
        }
        character->casting(model);
        character->Position(Across(i, n), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                            qorv::E_CHARACTER_LOCATE_POSTURE_STANDING);
        cast.characters.push_back(character);
    }
    if (scene.Access().Characters().size() != static_cast<std::size_t>(n))
        cast.error = "the previous cast is still there";
    scene.Step(5);
}

//! Walks to the other end of its track and says its line again when either has ended.
struct Busy {
    int walks = 0, talks = 0;
};

void KeepBusy(qorv::Character &character, int i, int n, Busy &busy) {
    if (character.GetStatusWalk() == 0) {
        ++busy.walks;
        float x = 0, y = 0, z = 0;
        character.getPosition(x, y, z);
        qorv::WalkRequest walk;
        walk.x = Across(i, n);
        walk.z = z > 0.0f ? -1.5f : 1.5f;
        character.Walk(walk);
    }
    if (character.GetStatusTalk() == 0) {
        ++busy.talks;
        character.Talk(kLine, 1.0f, nullptr, 1.0f, 1.0f, 1.0f, 1.0f, false);
    }
}

void Frames(benchmark::State &state, std::string driver, Mode mode) {
    const int n = static_cast<int>(state.range(0));
    const char *sample = kSamples[state.range(1)];
    scenetest::LiveScene &scene = SceneFor(driver);
    Cast cast;
    MakeCast(cast, scene, driver, n, sample);
    if (!cast.error.empty()) {
        state.SkipWithError(cast.error.c_str());
        return;
    }
    Busy busy;
    if (mode == kActive) {
        // Under way before the clock starts.
        for (int i = 0; i < n; ++i)
            KeepBusy(*cast.characters[static_cast<std::size_t>(i)], i, n, busy);
        scene.Step(30);
        busy = Busy();
    }
    irr::video::IVideoDriver *video = scene.Access().VideoDriver();
    irr::scene::ISceneManager *manager = scene.Access().Device()->getSceneManager();
    for (auto _ : state) {
        switch (mode) {
        case kActive:
            for (int i = 0; i < n; ++i)
                KeepBusy(*cast.characters[static_cast<std::size_t>(i)], i, n, busy);
            scene.Step(1);
            break;
        case kIdle:
            scene.Step(1);
            break;
        case kDrawAll:
            video->beginScene(true, true, irr::video::SColor(255, 230, 230, 230));
            manager->drawAll();
            video->endScene();
            break;
        }
    }
    if (mode == kActive) {
        // Walks and lines begun while the clock ran, a character, and how far the first one
        // walked from its place: the proof that they were busy.
        state.counters["walks"] = static_cast<double>(busy.walks) / n;
        state.counters["talks"] = static_cast<double>(busy.talks) / n;
        float x = 0, y = 0, z = 0;
        cast.characters[0]->getPosition(x, y, z);
        state.counters["z"] = z;
    }
}

} // namespace

int main(int argc, char **argv) {
    std::string which = "both";
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--driver") == 0 && i + 1 < argc) {
            which = argv[++i];
            continue;
        }
        rest.push_back(argv[i]);
    }
    if (which != "null" && which != "burning" && which != "both") {
        std::fprintf(stderr, "usage: bench_characters [--driver null|burning|both]\n");
        return 2;
    }
    qorvtest::FakeVoice::InstallForCharacters(kMsPerCharacter);
    std::unique_ptr<qorvtest::XvfbServer> xvfb;
    std::vector<std::string> drivers;
    if (which != "burning")
        drivers.push_back("null");
    if (which != "null") {
        xvfb = std::make_unique<qorvtest::XvfbServer>();
        if (!xvfb->ok())
            std::fprintf(stderr, "no Xvfb: %s\n", xvfb->error().c_str());
        drivers.push_back("burning");
    }
    const struct {
        const char *name;
        Mode mode;
    } modes[] = {{"Active", kActive}, {"Idle", kIdle}, {"DrawAll", kDrawAll}};
    for (const std::string &driver : drivers) {
        for (const auto &mode : modes) {
            benchmark::RegisterBenchmark((driver + "/" + mode.name).c_str(), Frames, driver,
                                         mode.mode)
                ->ArgsProduct({{1, 5, 10}, {0, 1}})
                ->ArgNames({"N", "skin"})
                ->UseRealTime()
                ->Iterations(driver == "null" ? kNullFrames : kBurningFrames)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_scene.reset();
    qorvtest::FakeVoice::InstallForCharacters(0);
    return 0;
}
