// One frame of lip sync for 32 voices: each voice's Polling and GetLevelVoice, the voices idle
// (SAPI 5 selected, nothing spoken) or playing talk files, against the bare sound calls that a
// playing voice makes (IsPlaying and GetSignalLevel on 32 playing sounds). Not run by ctest.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sound/Sound.h"
#include "speech/Voice.h"
#include "platform/audio/ManualOutput.h"
#include "platform/audio/SoundDevice.h"

namespace {

// A pumped output that is never pumped: what plays stays playing, and no sound card is needed.
struct World {
    World() {
        qorv::platform::SoundDevice::SetOutputFactoryForTesting([]() {
            return std::unique_ptr<qorv::platform::AudioOutput>(
                std::make_unique<qorv::platform::ManualOutput>(44100));
        });
        qorv::Sound::InitSound();
        qorv::Voice::InitVoice();
    }
    ~World() {
        qorv::Voice::EndVoice();
        qorv::Sound::EndSound();
        qorv::platform::SoundDevice::SetOutputFactoryForTesting(nullptr);
    }
};

//! A WAVE file of 10 s of a 16-bit mono square wave, removed with the object.
struct TalkFile {
    TalkFile() {
        char name[] = "/tmp/bench_voice_XXXXXX.wav";
        const int fd = mkstemps(name, 4);
        path = name;
        const unsigned samples = 441000;
        const unsigned bytes = samples * 2;
        auto le32 = [](std::string &s, unsigned v) {
            for (int i = 0; i < 4; ++i) {
                s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
            }
        };
        std::string image = "RIFF";
        le32(image, 36 + bytes);
        image += "WAVEfmt ";
        le32(image, 16);
        image += std::string("\x01\x00\x01\x00", 4);
        le32(image, 44100);
        le32(image, 88200);
        image += std::string("\x02\x00\x10\x00", 4);
        image += "data";
        le32(image, bytes);
        for (unsigned i = 0; i < samples; ++i) {
            const int v = (i / 50) % 2 == 0 ? 9000 : -9000;
            image.push_back(static_cast<char>(v & 0xFF));
            image.push_back(static_cast<char>((v >> 8) & 0xFF));
        }
        if (fd < 0 || write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
            std::fprintf(stderr, "bench_voice: cannot write %s\n", name);
            std::exit(2);
        }
        close(fd);
    }
    ~TalkFile() { unlink(path.c_str()); }
    std::string path;
};

void BM_VoicePollingLevel(benchmark::State &state) {
    World world;
    TalkFile file;
    const bool speaking = state.range(1) != 0;
    std::vector<std::unique_ptr<qorv::Voice>> voices;
    for (int i = 0; i < state.range(0); ++i) {
        voices.push_back(std::make_unique<qorv::Voice>(qorv::QorvObjectArgument()));
        voices.back()->SetVoice(qorv::VoiceRequest{"eSpeak NG English (America)", 1.0f, 0.75f});
        if (speaking && !voices.back()->Speakfile(file.path.c_str())) {
            state.SkipWithError("a talk file did not play");
            return;
        }
    }
    float sum = 0.0f;
    for (auto _ : state) {
        for (auto &voice : voices) {
            voice->Polling();
            sum += voice->GetLevelVoice();
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_VoicePollingLevel)->ArgNames({"voices", "speaking"})->Args({32, 0})->Args({32, 1});

void BM_SoundIsPlaying(benchmark::State &state) {
    World world;
    TalkFile file;
    std::vector<std::unique_ptr<qorv::Sound>> sounds;
    for (int i = 0; i < state.range(0); ++i) {
        sounds.push_back(std::make_unique<qorv::Sound>(qorv::QorvObjectArgument()));
        if (!sounds.back()->PlayFile(file.path.c_str(), 0.0f, 0.0f, 1, false)) {
            state.SkipWithError("a sound did not play");
            return;
        }
    }
    long sum = 0;
    for (auto _ : state) {
        for (auto &sound : sounds) {
            sum += sound->IsPlaying() ? 1 : 0;
            sum += sound->GetSignalLevel();
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SoundIsPlaying)->ArgName("sounds")->Arg(32);

} // namespace

BENCHMARK_MAIN();
