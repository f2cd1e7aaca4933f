// One movie update at 60 updates a second on 30 fps clips: the decoder reading forward, the
// frame converted to BGRA in memory, the same into an OpenGL texture (lock, copy, upload), and
// for contrast a seek before every update. Needs a display (scripts/with-xvfb).
//
//   bench_movie --clip NAME=PATH [--clip ...] [--threads N] [benchmark flags]
#include <benchmark/benchmark.h>

#include <irrlicht.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/MovieSource.h"

namespace {

using qorv::platform::MovieFrame;
using qorv::platform::MovieSource;

// One sixtieth of a second in 100 ns ticks: 60 steps of 166666 make 9999960, just short of a
// second's 10000000.
constexpr std::int64_t kUpdate = 166666;

enum class Mode { DecodeOnly, ToMemory, ToTexture, SeekEveryUpdate };

irr::IrrlichtDevice *g_device = nullptr;

// Needs a non-null g_device. Each side is doubled from 1 until it covers the movie's, so a 640x360
// clip gets a 1024x512 texture. Mip maps are turned off so that an upload moves one level only.
irr::video::ITexture *MakeTexture(int width, int height) {
    irr::video::IVideoDriver *driver = g_device->getVideoDriver();
    driver->setTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT, true);
    driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
    irr::u32 w = 1;
    irr::u32 h = 1;
    while (w < static_cast<irr::u32>(width)) {
        w <<= 1;
    }
    while (h < static_cast<irr::u32>(height)) {
        h <<= 1;
    }
    return driver->addTexture(irr::core::dimension2du(w, h), "bench", irr::video::ECF_A8R8G8B8);
}

void Update(benchmark::State &state, std::string path, Mode mode) {
    // The setting belongs to the class, not to one source, so each run sets it again; otherwise
    // the value of the mode run before would carry over.
    MovieSource::SetReadAhead(mode == Mode::SeekEveryUpdate ? -1 : 10000000);
    MovieSource source;
    std::string error;
    if (!source.Open(path, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Four bytes a pixel with no padding between rows: 640 pixels make 2560 bytes.
    const std::size_t pitch = static_cast<std::size_t>(source.Width()) * 4;
    std::vector<std::uint8_t> memory(pitch * static_cast<std::size_t>(source.Height()));
    irr::video::ITexture *texture = nullptr;
    if (mode == Mode::ToTexture) {
        if (g_device == nullptr ||
            (texture = MakeTexture(source.Width(), source.Height())) == nullptr) {
            state.SkipWithError("no OpenGL texture");
            return;
        }
    }
    std::int64_t t = 0;
    // No frame time equals -1 at the start, so the first frame, at time 0, counts as new.
    std::int64_t copied = -1;
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Anything but a frame, such as the end of the clip, sends the clock back to 0. That
        // iteration still counts as an update but adds no frame.
        if (source.DecodeAt(t) != MovieFrame::Frame) {
            t = 0;
            continue;
        }
        t += kUpdate;
        // At 30 fps a frame lasts about 333333 ticks, so the updates at 0 and 166666 show the same
        // one and the second copies nothing. With a seek before every update the copy is made
        // regardless.
        if (source.FrameTime() == copied && mode != Mode::SeekEveryUpdate) {
            continue;
        }
        copied = source.FrameTime();
        ++frames;
        if (mode == Mode::ToMemory || mode == Mode::SeekEveryUpdate) {
            source.CopyFrame(memory.data(), pitch, source.Width(), source.Height());
            benchmark::DoNotOptimize(memory.data());
        } else if (mode == Mode::ToTexture) {
            // Write-only, because the whole movie area is overwritten and the old pixels need not
            // be read back. Rows step by the texture's own pitch, which is wider than the movie's
            // when the width was rounded up.
            void *pixels = texture->lock(irr::video::ETLM_WRITE_ONLY);
            if (pixels != nullptr) {
                source.CopyFrame(static_cast<std::uint8_t *>(pixels), texture->getPitch(),
                                 source.Width(), source.Height());
            }
            texture->unlock();
        }
    }
    // The benchmark library may call this function several times to settle the iteration count, so
    // a texture left behind would pile up in the driver.
    if (texture != nullptr) {
        g_device->getVideoDriver()->removeTexture(texture);
    }
    // Time per frame decoded, beside the time per update.
    state.counters["frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // A plain total for the run, to be read against the iteration count.
    state.counters["seeks"] = static_cast<double>(source.SeekCount());
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::pair<std::string, std::string>> clips;
    std::vector<char *> rest = {argv[0]};
    int threads = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--clip") == 0 && i + 1 < argc) {
            const std::string clip = argv[++i];
            // Splits at the first '=', so the path may contain more of them; an argument without
            // one is ignored.
            const auto equals = clip.find('=');
            if (equals != std::string::npos) {
                clips.emplace_back(clip.substr(0, equals), clip.substr(equals + 1));
            }
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (clips.empty()) {
        std::fprintf(stderr, "usage: bench_movie --clip NAME=PATH [--threads N]\n");
        return 2;
    }
    MovieSource::SetDecoderThreads(threads);
    g_device = irr::createDevice(irr::video::EDT_OPENGL, irr::core::dimension2du(640, 480), 32);
    if (g_device == nullptr) {
        std::fprintf(stderr, "bench_movie: no OpenGL device; the texture cases are skipped\n");
    }
    const std::pair<const char *, Mode> modes[] = {
        {"DecodeOnly", Mode::DecodeOnly},
        {"FrameAtBgra", Mode::ToMemory},
        {"FrameAtBgraUpload", Mode::ToTexture},
        {"SeekEveryUpdate", Mode::SeekEveryUpdate},
    };
    // Names come out as "DecodeOnly/NAME", which --benchmark_filter can select.
    for (const auto &clip : clips) {
        for (const auto &mode : modes) {
            benchmark::RegisterBenchmark((std::string(mode.first) + "/" + clip.first).c_str(),
                                         Update, clip.second, mode.second)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Dropped only after the runs, since Update draws its textures from this device.
    if (g_device != nullptr) {
        g_device->drop();
    }
    return 0;
}
