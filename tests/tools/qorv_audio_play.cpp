// Plays WAVE files together through the engine's sound device, or renders their mix to a file.
//
//   qorv-audio-play [--volume V] [--master M] [--from-byte B] [--render OUT.wav] [--log FOLDER]
//                   FILE.wav...
//
// Files are read with CWaveFile and loaded into numbered buffers at volume V (hundredths of a
// decibel), each started at byte B; M is the master volume. Without --render the default output
// plays them (SDL_AUDIODRIVER is honoured) until all have ended. --render pumps a pumped output
// instead and writes the 44100 Hz 16-bit stereo mix with CWaveFile. --log writes the device's
// lines of level WARNING and above to FOLDER/VynPlayer.log. Exit status: 0 played, 1 a file or the
// output failed, 2 usage, 3 engine exception.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sound/CWaveFile.h"
#include "sound/QorvDirectSound.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "platform/audio/ManualOutput.h"
#include "platform/audio/SoundDevice.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qorv-audio-play [--volume V] [--master M] [--from-byte B] "
                         "[--render OUT.wav] [--log FOLDER] FILE.wav...\n");
    return 2;
}

qorv::WSTRING Wide(const std::string &utf8) {
    qorv::WSTRING wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

// Accepts only text that is a number to its last character: "-600" passes, while "12x" and ""
// fail. The value is overwritten even on failure, so callers must stop when this returns false.
bool ParseLong(const char *text, long &value) {
    char *end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

struct Sound {
    std::vector<qorv::uCHAR8> bytes;
    qorv::WAVEFORMATEX format;
};

bool ReadWave(const std::string &path, Sound &sound) {
    qorv::CWaveFile file;
    if (file.Open(Wide(path).c_str(), nullptr, 1) != qorv::S_OK) {
        std::fprintf(stderr, "qorv-audio-play: cannot read %s\n", path.c_str());
        return false;
    }
    // Copied by value because the format belongs to file, which is gone when this function
    // returns.
    sound.format = *file.GetFormat();
    sound.bytes.resize(file.GetSize());
    qorv::uINT32 read = 0;
    // A file without sample data skips the read and still counts as success, leaving bytes empty.
    if (!sound.bytes.empty() && file.Read(static_cast<qorv::uINT32>(sound.bytes.size()),
                                          sound.bytes.data(), &read) != qorv::S_OK) {
        std::fprintf(stderr, "qorv-audio-play: cannot read the samples of %s\n", path.c_str());
        return false;
    }
    return true;
}

// A status of 0 means the buffer is still playing. Both the render loop and the real-time loop in
// Run end when this turns false, which takes every buffer to have stopped.
bool AnyPlaying(qorv::QorvDirectSound *device, const std::vector<qorv::uINT32> &numbers) {
    for (qorv::uINT32 num : numbers) {
        if (device->GetPlayStatus(num) == 0) {
            return true;
        }
    }
    return false;
}

// Writes one sample as little-endian 16-bit and returns the position after it, so calls can be
// chained through a buffer. Clamping first keeps loud mixes from wrapping round. 1.0 gives 32767,
// stored as FF 7F; 0.5 gives 16383.5, rounded to 16384 and stored as 00 40; -1.0 gives -32767,
// stored as 01 80.
qorv::uCHAR8 *Le16(qorv::uCHAR8 *p, float x) {
    const long v = std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
    p[0] = static_cast<qorv::uCHAR8>(v & 0xFF);
    p[1] = static_cast<qorv::uCHAR8>((v >> 8) & 0xFF);
    return p + 2;
}

int Run(int argc, char **argv) {
    long volume = 0;
    long master = 0;
    long fromByte = 0;
    std::string render;
    std::string logFolder;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that comes last has no value, fails its own branch and ends at the leading '-'
        // test, which prints the usage.
        const bool hasValue = i + 1 < argc;
        if (arg == "--volume" && hasValue) {
            // Taking the value here, by advancing i, is what lets a negative number through: the
            // -600 of --volume -600 never reaches the '-' test.
            if (!ParseLong(argv[++i], volume)) {
                return Usage();
            }
        } else if (arg == "--master" && hasValue) {
            if (!ParseLong(argv[++i], master)) {
                return Usage();
            }
        } else if (arg == "--from-byte" && hasValue) {
            if (!ParseLong(argv[++i], fromByte) || fromByte < 0) {
                return Usage();
            }
        } else if (arg == "--render" && hasValue) {
            render = argv[++i];
        } else if (arg == "--log" && hasValue) {
            logFolder = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        return Usage();
    }
    // Logging is set up before the device is first requested, so that lines from its creation can
    // be recorded too.
    if (!logFolder.empty()) {
        qorv::Log::SetLevel(3);
        qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
        qorv::Log::SetDir(logFolder);
    }

    // Every file is read before the device is touched, so an unreadable one ends the run before
    // anything plays or the render file is opened. The vector also outlives the device on each
    // return below.
    std::vector<Sound> sounds(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!ReadWave(files[i], sounds[i])) {
            return 1;
        }
    }

    qorv::platform::ManualOutput *pumped = nullptr;
    if (!render.empty()) {
        // The factory must be in place before GetInstance, as the check after that call expects
        // pumped to be set. Ownership passes out with the unique_ptr; pumped is only a borrowed
        // pointer for the render loop.
        qorv::platform::SoundDevice::SetOutputFactoryForTesting([&pumped]() {
            auto output = std::make_unique<qorv::platform::ManualOutput>(44100);
            pumped = output.get();
            return std::unique_ptr<qorv::platform::AudioOutput>(std::move(output));
        });
    }
    qorv::QorvDirectSound *device = qorv::QorvDirectSound::GetInstance();
    if (device->GetDeviceObject() == nullptr || (!render.empty() && pumped == nullptr)) {
        std::fprintf(stderr, "qorv-audio-play: no sound device\n");
        qorv::QorvDirectSound::DeleteInstance();
        return 1;
    }
    device->SetMasterVolume(static_cast<qorv::sLONG32>(master));

    std::vector<qorv::uINT32> numbers;
    double longest = 0.0;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        Sound &sound = sounds[i];
        const qorv::uINT32 num = device->GetUsefulSecondaryBuffer();
        if (!device->LoadPcmData(
                num, sound.bytes.data(), static_cast<qorv::uINT32>(sound.bytes.size()),
                sound.format.nSamplesPerSec, sound.format.wBitsPerSample, sound.format.nChannels)) {
            std::fprintf(stderr, "qorv-audio-play: cannot load %s\n", files[i].c_str());
            qorv::QorvDirectSound::DeleteInstance();
            return 1;
        }
        device->SetVolume(num, static_cast<qorv::sLONG32>(volume));
        numbers.push_back(num);
        // Tracks the longest duration in seconds, for the real-time limit: 352800 bytes at 176400
        // bytes per second is 2.0. The test avoids dividing by zero.
        if (sound.format.nAvgBytesPerSec > 0) {
            longest = std::max(longest, static_cast<double>(sound.bytes.size()) /
                                            sound.format.nAvgBytesPerSec);
        }
    }
    // Starting is a separate pass so that loading time does not stagger the sounds.
    for (qorv::uINT32 num : numbers) {
        device->Play(num, static_cast<qorv::uLONG32>(fromByte));
    }

    int status = 0;
    if (!render.empty()) {
        qorv::WAVEFORMATEX format = {};
        format.wFormatTag = 1;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.wBitsPerSample = 16;
        // Two channels of two bytes make a 4-byte frame, and the byte rate follows from it: 44100
        // * 4 = 176400. These fields have to change together.
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = 44100 * 4;
        qorv::CWaveFile out;
        if (out.Open(Wide(render).c_str(), &format, 2) != qorv::S_OK) {
            std::fprintf(stderr, "qorv-audio-play: cannot write %s\n", render.c_str());
            qorv::QorvDirectSound::DeleteInstance();
            return 1;
        }
        const std::size_t frames = 1024;
        // Four bytes per frame makes 4096 bytes, which matches a block of 2048 interleaved stereo
        // floats from Pump.
        std::vector<qorv::uCHAR8> pcm(frames * 4);
        // The end is tested between blocks, so the rendered length is a whole number of 1024-frame
        // blocks, about 23 ms each, and can run slightly past the last sound.
        while (AnyPlaying(device, numbers)) {
            const std::vector<float> mix = pumped->Pump(frames);
            qorv::uCHAR8 *p = pcm.data();
            for (float x : mix) {
                p = Le16(p, x);
            }
            qorv::uINT32 written = 0;
            if (out.Write(static_cast<qorv::uINT32>(pcm.size()), pcm.data(), &written) !=
                qorv::S_OK) {
                std::fprintf(stderr, "qorv-audio-play: cannot write %s\n", render.c_str());
                status = 1;
                // Leaves only the loop, so the file is still closed and the device still deleted.
                break;
            }
        }
        if (out.Close() != qorv::S_OK) {
            std::fprintf(stderr, "qorv-audio-play: cannot finish %s\n", render.c_str());
            status = 1;
        }
    } else {
        // Real time: the output keeps the pace; a stalled output must not hang the tool.
        const auto cap = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<long>(longest * 1000) + 5000);
        // The limit is the longest sound plus five seconds, so 2.0 s of audio may take 7000 ms. It
        // ignores the start offset, which can only shorten playback.
        while (AnyPlaying(device, numbers)) {
            if (std::chrono::steady_clock::now() > cap) {
                std::fprintf(stderr, "qorv-audio-play: the output stalled\n");
                status = 1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    qorv::QorvDirectSound::DeleteInstance();
    // The lambda refers to the local variable pumped, so it is dropped before Run returns, once
    // the device is gone.
    qorv::platform::SoundDevice::SetOutputFactoryForTesting(nullptr);
    return status;
}

} // namespace

int main(int argc, char **argv) {
    try {
        return Run(argc, argv);
    } catch (const qorv::QorvException &e) {
        // Passing a null pointer to %s is undefined, so a missing message is printed as an empty
        // string.
        std::fprintf(stderr, "qorv-audio-play: %s\n", e.GetMessage() ? e.GetMessage() : "");
        return 3;
    }
}
