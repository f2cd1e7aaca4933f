// One frame's Polling over many playing sounds, against the device calls it makes done by hand
// (position, play status and the master volume for each buffer). Not run by ctest.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "sound/QorvDirectSound.h"
#include "sound/Sound.h"
#include "platform/audio/ManualOutput.h"
#include "platform/audio/SoundDevice.h"

namespace {

// A pumped output, so that nothing plays in real time and no sound card is needed.
struct World {
    World() {
        qorv::platform::SoundDevice::SetOutputFactoryForTesting([]() {
            return std::unique_ptr<qorv::platform::AudioOutput>(
                std::make_unique<qorv::platform::ManualOutput>(44100));
        });
        qorv::Sound::InitSound();
    }
    ~World() {
        qorv::Sound::EndSound();
        qorv::platform::SoundDevice::SetOutputFactoryForTesting(nullptr);
    }
};

std::vector<std::unique_ptr<qorv::Sound>> PlayingSounds(int count) {
    std::vector<unsigned char> pcm(88200, 0);
    std::vector<std::unique_ptr<qorv::Sound>> sounds;
    for (int i = 0; i < count; ++i) {
        sounds.push_back(std::make_unique<qorv::Sound>(qorv::QorvObjectArgument()));
        sounds.back()->Open(pcm.data(), static_cast<qorv::uINT32>(pcm.size()), 44100, 16, 1);
        sounds.back()->Play(0.0f, 0.5f, 0, false);
    }
    return sounds;
}

void BM_SoundPolling(benchmark::State &state) {
    World world;
    auto sounds = PlayingSounds(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (auto &sound : sounds) {
            sound->Animation();
        }
        qorv::Sound::Polling();
    }
}
BENCHMARK(BM_SoundPolling)->ArgName("sounds")->Arg(200);

void BM_BareDeviceCalls(benchmark::State &state) {
    World world;
    auto sounds = PlayingSounds(static_cast<int>(state.range(0)));
    qorv::QorvDirectSound *device = qorv::Sound::GetSoundController();
    for (auto _ : state) {
        for (auto &sound : sounds) {
            const qorv::uINT32 num = sound->GetBufferNumber();
            benchmark::DoNotOptimize(device->GetPosition(num));
            benchmark::DoNotOptimize(device->GetPlayStatus(num));
        }
    }
}
BENCHMARK(BM_BareDeviceCalls)->ArgName("sounds")->Arg(200);

} // namespace

BENCHMARK_MAIN();
