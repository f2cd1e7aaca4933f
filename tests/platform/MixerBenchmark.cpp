// The mixer's render pass (22050 Hz mono voices to 44100 Hz stereo) against a floor: the same
// number of pre-converted float arrays only summed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/audio/Mixer.h"

namespace {

// One minute of 22050 Hz mono: 1,323,000 frames, or 2,646,000 bytes a voice at two bytes a sample.
constexpr std::size_t kSourceFrames = 22050 * 60;

std::vector<std::uint8_t> Tone(int seed) {
    std::vector<std::uint8_t> bytes(kSourceFrames * 2);
    for (std::size_t i = 0; i < kSourceFrames; ++i) {
        // The arithmetic is unsigned, so 0 - 1000 wraps and the cast to 16 bits brings it back to
        // -1000. Values run from -1000 to 999; the seed changes the step, so the voices differ.
        const auto v = static_cast<std::int16_t>(((i * (7 + seed)) % 2000) - 1000);
        bytes[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
    return bytes;
}

void BM_MixerRender(benchmark::State &state) {
    const int voices = static_cast<int>(state.range(0));
    const std::size_t frames = static_cast<std::size_t>(state.range(1));
    std::vector<std::vector<std::uint8_t>> tones;
    qorv::platform::Mixer mixer(44100);
    std::vector<int> ids;
    for (int v = 0; v < voices; ++v) {
        // Growing the outer vector moves the inner ones, which keep their buffers, so pointers
        // already given to the mixer still hold. Declared before the mixer, the tones also outlive
        // it.
        tones.push_back(Tone(v));
        ids.push_back(mixer.AddVoice(
            tones.back().data(), static_cast<std::uint32_t>(tones.back().size()), 22050, 16, 1));
        mixer.SetGain(ids.back(), 0.5f);
        mixer.Play(ids.back());
    }
    std::vector<float> out(frames * 2);
    std::size_t rendered = 0;
    for (auto _ : state) {
        mixer.Render(out.data(), frames);
        benchmark::DoNotOptimize(out.data());
        rendered += frames;
        // This counts output frames, of which each source frame gives two: a voice lasts 2,646,000
        // of them. At 1024 a pass the restart comes after 1292 passes, about half way through, so
        // no pass measures ended voices.
        if (rendered > kSourceFrames) { // start over before the voices end
            for (int id : ids) {
                mixer.SetPosition(id, 0);
                mixer.Play(id);
            }
            rendered = 0;
        }
    }
    // Items are output frames, whatever the number of voices.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}

void BM_SumFloor(benchmark::State &state) {
    const int voices = static_cast<int>(state.range(0));
    const std::size_t frames = static_cast<std::size_t>(state.range(1));
    std::vector<std::vector<float>> converted(voices, std::vector<float>(frames * 2, 0.01f));
    std::vector<float> out(frames * 2);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (const auto &voice : converted) {
            for (std::size_t i = 0; i < out.size(); ++i) {
                out[i] += voice[i] * 0.5f;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}

} // namespace

BENCHMARK(BM_MixerRender)
    ->ArgNames({"voices", "frames"})
    ->Args({1, 1024})
    ->Args({8, 1024})
    ->Args({32, 1024});
BENCHMARK(BM_SumFloor)
    ->ArgNames({"voices", "frames"})
    ->Args({1, 1024})
    ->Args({8, 1024})
    ->Args({32, 1024});

BENCHMARK_MAIN();
