// Opens one sound file with Sound::Open and plays it frame by frame as the player does.
//
//   qorv-sound-play [--from S] [--to S] [--repeat N] [--level L] [--fade L] [--speed V]
//                   [--master M] [--fps F] [--frames N] [--render OUT.wav]
//                   [--decode-only OUT.raw] [--log FOLDER] FILE
//
// L is "on", "off", "bg", a level in decibels ("-6dB") or an amplitude ratio ("0.5"); V is a
// speed ("1") or a time in seconds ("2s"); M is the master volume of 0..100; F sets the time
// base (60, 30, ...). Each frame calls Animation, then Polling, and prints the status and the
// waiting bits when they change ("frame N: status S waiting W"). Without --frames it runs until
// the sound has ended and no wait is left. --render pumps a pumped output (735 output frames a
// 60 Hz frame) and writes the 44100 Hz 16-bit stereo mix; without it the default output plays in
// real time. --decode-only writes the loaded PCM and prints "rate R channels C bits B bytes N".
// Exit status: 0 done, 1 the file or the output failed, 2 usage, 3 engine exception.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sound/CWaveFile.h"
#include "sound/QorvDirectSound.h"
#include "sound/Sound.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "platform/audio/ManualOutput.h"
#include "platform/audio/SoundDevice.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: qorv-sound-play [--from S] [--to S] [--repeat N] [--level L] [--fade L] "
                 "[--speed V] [--master M] [--fps F] [--frames N] [--render OUT.wav] "
                 "[--decode-only OUT.raw] [--log FOLDER] FILE\n");
    return 2;
}

bool ParseFloat(const std::string &text, float &value) {
    char *end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

bool ParseLong(const std::string &text, long &value) {
    char *end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0';
}

// The level as the dispatcher builds it from a script's parameter.
bool ParseLevel(const std::string &text, qorv::ValueSoundLevel &level) {
    if (text == "on" || text == "off" || text == "bg") {
        level.kind = text == "on" ? 0 : (text == "off" ? 1 : 2);
        return true;
    }
    std::string number = text;
    level.kind = 4;
    if (number.size() > 2 && number.compare(number.size() - 2, 2, "dB") == 0) {
        number.resize(number.size() - 2);
        level.kind = 3;
    }
    return ParseFloat(number, level.value);
}

bool ParseSpeed(const std::string &text, qorv::ValueSoundFade &fade) {
    std::string number = text;
    fade.kind = 0;
    if (!number.empty() && number.back() == 's') {
        number.pop_back();
        fade.kind = 1;
    }
    return ParseFloat(number, fade.value);
}

qorv::WSTRING Wide(const std::string &utf8) {
    qorv::WSTRING wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

// The engine opens Shift-JIS names.
std::string EngineName(const std::string &utf8) {
    qorv::CSTRING sjis;
    if (!qorv::ConvertWideToMultiByte(Wide(utf8), sjis, qorv::CODE_KIND_SJIS)) {
        return utf8;
    }
    return std::string(sjis.c_str());
}

qorv::uCHAR8 *Le16(qorv::uCHAR8 *p, float x) {
    const long v = std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
    p[0] = static_cast<qorv::uCHAR8>(v & 0xFF);
    p[1] = static_cast<qorv::uCHAR8>((v >> 8) & 0xFF);
    return p + 2;
}

unsigned Waits(const qorv::Sound &sound) {
    return (sound.IsWaitingStatePlay() ? 1u : 0u) | (sound.IsWaitingStatePlayFile() ? 2u : 0u) |
           (sound.IsWaitingStateFade() ? 4u : 0u);
}

struct Options {
    float from = 0.0f, to = 0.0f;
    long repeat = 1;
    bool hasLevel = false, hasFade = false;
    qorv::ValueSoundLevel level, fadeLevel;
    qorv::ValueSoundFade speed;
    long master = 100;
    long fps = 60;
    long frames = -1;
    std::string render, decodeOnly, logFolder, file;
};

int Play(const Options &o, qorv::platform::ManualOutput *pumped) {
    qorv::Sound sound{qorv::QorvObjectArgument()};
    const std::string name = EngineName(o.file);
    if (!sound.Open(name.c_str())) {
        std::fprintf(stderr, "qorv-sound-play: cannot open %s\n", o.file.c_str());
        return 1;
    }
    qorv::QorvDirectSound *device = qorv::Sound::GetSoundController();
    if (!o.decodeOnly.empty()) {
        const qorv::SoundBufferEntry &entry = device->m_SecondaryBuffers[sound.GetBufferNumber()];
        qorv::platform::SoundBuffer *buffer = device->GetSecondaryBuffer(sound.GetBufferNumber());
        std::ofstream out(o.decodeOnly, std::ios::binary);
        // Read through the buffer a piece at a time: a long MP3 is decoded as it is read.
        std::vector<char> piece(256 * 1024);
        qorv::uINT32 at = 0;
        while (out && buffer != nullptr && at < entry.dataSize) {
            const qorv::uINT32 got = buffer->Read(at, piece.data(),
                                                  static_cast<qorv::uINT32>(std::min<std::size_t>(
                                                      piece.size(), entry.dataSize - at)));
            if (got == 0) {
                break;
            }
            out.write(piece.data(), got);
            at += got;
        }
        if (!out || at != entry.dataSize) {
            std::fprintf(stderr, "qorv-sound-play: cannot write %s\n", o.decodeOnly.c_str());
            return 1;
        }
        std::printf("rate %u channels %u bits %u bytes %u\n", sound.GetFrequency(),
                    sound.GetChannels(), sound.GetBits(), static_cast<unsigned>(entry.dataSize));
        return 0;
    }
    qorv::Sound::SetMasterVolume(o.master, 0, 100, false);
    for (int i = 0; i < 3; ++i) {
        qorv::QorvObject::SetVrate(static_cast<std::int32_t>(o.fps));
    }
    if (o.hasLevel) {
        sound.Level(o.level);
    }
    if (!sound.Play(o.from, o.to, static_cast<qorv::uINT32>(o.repeat), false)) {
        std::fprintf(stderr, "qorv-sound-play: cannot play %s\n", o.file.c_str());
        return 1;
    }
    sound.SetPlayAsync(true);
    if (o.hasFade) {
        sound.Fade(o.fadeLevel, o.speed, false);
        sound.SetFadeAsync(true);
    }

    std::unique_ptr<qorv::CWaveFile> out;
    if (pumped != nullptr) {
        qorv::WAVEFORMATEX format = {};
        format.wFormatTag = 1;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = 44100 * 4;
        out = std::make_unique<qorv::CWaveFile>();
        if (out->Open(Wide(o.render).c_str(), &format, 2) != qorv::S_OK) {
            std::fprintf(stderr, "qorv-sound-play: cannot write %s\n", o.render.c_str());
            return 1;
        }
    }
    int status = 0;
    int lastStatus = -1;
    unsigned lastWaits = 1000;
    const std::size_t perFrame = 735;
    std::vector<qorv::uCHAR8> pcm(perFrame * 4);
    // Without --frames: until the sound ends and its waits are gone, at most an hour of frames.
    const long limit = o.frames >= 0 ? o.frames : 60L * 3600;
    for (long frame = 1; frame <= limit; ++frame) {
        sound.Animation();
        qorv::Sound::Polling();
        const int nowStatus = sound.GetStatus();
        const unsigned nowWaits = Waits(sound);
        if (nowStatus != lastStatus || nowWaits != lastWaits) {
            std::printf("frame %ld: status %d waiting %u\n", frame, nowStatus, nowWaits);
            lastStatus = nowStatus;
            lastWaits = nowWaits;
        }
        if (o.frames < 0 && !sound.IsPlaying() && nowWaits == 0) {
            break;
        }
        if (pumped != nullptr) {
            const std::vector<float> mix = pumped->Pump(perFrame);
            qorv::uCHAR8 *p = pcm.data();
            for (float x : mix) {
                p = Le16(p, x);
            }
            qorv::uINT32 written = 0;
            if (out->Write(static_cast<qorv::uINT32>(pcm.size()), pcm.data(), &written) !=
                qorv::S_OK) {
                std::fprintf(stderr, "qorv-sound-play: cannot write %s\n", o.render.c_str());
                status = 1;
                break;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 60));
        }
    }
    if (out != nullptr && out->Close() != qorv::S_OK) {
        std::fprintf(stderr, "qorv-sound-play: cannot finish %s\n", o.render.c_str());
        status = 1;
    }
    return status;
}

int Run(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";
        bool ok = true;
        if (arg == "--from" && hasValue) {
            ok = ParseFloat(value, o.from);
        } else if (arg == "--to" && hasValue) {
            ok = ParseFloat(value, o.to);
        } else if (arg == "--repeat" && hasValue) {
            ok = ParseLong(value, o.repeat) && o.repeat >= 0;
        } else if (arg == "--level" && hasValue) {
            ok = ParseLevel(value, o.level);
            o.hasLevel = true;
        } else if (arg == "--fade" && hasValue) {
            ok = ParseLevel(value, o.fadeLevel);
            o.hasFade = true;
        } else if (arg == "--speed" && hasValue) {
            ok = ParseSpeed(value, o.speed);
        } else if (arg == "--master" && hasValue) {
            ok = ParseLong(value, o.master) && o.master >= 0 && o.master <= 100;
        } else if (arg == "--fps" && hasValue) {
            ok = ParseLong(value, o.fps) && o.fps > 0;
        } else if (arg == "--frames" && hasValue) {
            ok = ParseLong(value, o.frames) && o.frames >= 0;
        } else if (arg == "--render" && hasValue) {
            o.render = value;
        } else if (arg == "--decode-only" && hasValue) {
            o.decodeOnly = value;
        } else if (arg == "--log" && hasValue) {
            o.logFolder = value;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else if (o.file.empty()) {
            o.file = arg;
            continue;
        } else {
            return Usage();
        }
        if (!ok) {
            return Usage();
        }
        ++i;
    }
    if (o.file.empty()) {
        return Usage();
    }
    if (o.hasFade && o.speed.value == 0.0f) {
        o.speed.value = 1.0f;
    }
    if (!o.logFolder.empty()) {
        qorv::Log::SetLevel(3);
        qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
        qorv::Log::SetDir(o.logFolder);
    }
    qorv::platform::ManualOutput *pumped = nullptr;
    if (!o.render.empty() || !o.decodeOnly.empty()) {
        qorv::platform::SoundDevice::SetOutputFactoryForTesting([&pumped]() {
            auto output = std::make_unique<qorv::platform::ManualOutput>(44100);
            pumped = output.get();
            return std::unique_ptr<qorv::platform::AudioOutput>(std::move(output));
        });
    }
    qorv::Sound::InitSound();
    int status = 0;
    if (qorv::Sound::GetSoundController()->GetDeviceObject() == nullptr) {
        std::fprintf(stderr, "qorv-sound-play: no sound device\n");
        status = 1;
    } else {
        status = Play(o, o.render.empty() ? nullptr : pumped);
    }
    qorv::Sound::EndSound();
    qorv::platform::SoundDevice::SetOutputFactoryForTesting(nullptr);
    return status;
}

} // namespace

int main(int argc, char **argv) {
    try {
        return Run(argc, argv);
    } catch (const qorv::QorvException &e) {
        std::fprintf(stderr, "qorv-sound-play: %s\n", e.GetMessage() ? e.GetMessage() : "");
        return 3;
    }
}
