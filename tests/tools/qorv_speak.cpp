// Speaks a UTF-8 text file through a speech engine and the engine's sound layer.
//
//   qorv-speak --engine openjtalk|sapi5|sapi4 [--voice NAME] [--speed F] [--pitch F]
//              [--intonation F] [--volume F] [--master DB100]
//              [--render OUT.wav | --synth-only OUT.wav] [--level-trace] [--log FOLDER] FILE
//
// --voice names the engine's voice (default: the engine's default voice); the two SAPI
// engines speak through eSpeak NG ("eSpeak NG English (America)" for SAPI 5, "English
// (America)" for SAPI 4). --master sets the master volume in hundredths of a decibel
// (-10000..0).
// The four values are the engine's factors (1 is the voice's own). --render pumps a pumped
// output (735 output frames for each 1/60 s) from the moment the speech starts playing until
// it ends, and writes the 44100 Hz 16-bit stereo mix. --synth-only writes the synthesised PCM
// as the engine handed it to its sound. --level-trace prints the engine's audio level once for
// every 1/60 s of the mix (paced in real time for the SAPI engines, whose level arrives by
// events every 10 ms). Without either output it plays in real time on the default output.
// The engine reads its command, dictionary and voice from the configuration
// (QORV_EXECUTION_FOLDER names the folder of VynConfig.xml). --log writes the engine log at
// the trace level into FOLDER.
//
//   qorv-speak --voicetype TYPE [--talkfile F.wav] [--frames N] [the four values] [--master DB100]
//              [--render OUT.wav] [--unpaced] [--log FOLDER] [FILE]
//
// speaks FILE (or plays the talk file F.wav) through a character's voice, which chooses the
// engine and voice for the voice type as a script's voice command does. It runs simulated
// 60 Hz frames paced in real time (all of N, or until the voice is silent and its mouth
// closed), pumping 735 output frames each; each frame it polls the sounds and the voice, reads
// the mouth level and prints "frame GetStatusSpeak GetStatusSpeakfile level". --render writes
// the mix of the frames in which the speech (or the talk file) plays. --unpaced steps the frames
// one after another without waiting: the output is pumped by the frames alone and every engine's
// speech is whole before it plays, so the mix is the one a paced run writes; the SAPI engines'
// mouth levels come from events in real time, so a run that reads the levels keeps the pace.
// Exit status: 0 spoken, 1 no voice or no speech, 2 usage, 3 engine exception.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sound/CWaveFile.h"
#include "sound/QorvDirectSound.h"
#include "speech/QorvOpenJTalk.h"
#include "speech/QorvSAPI4.h"
#include "speech/QorvSAPI5.h"
#include "sound/Sound.h"
#include "speech/Voice.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "platform/audio/ManualOutput.h"
#include "platform/audio/SoundDevice.h"

namespace {

const std::size_t kFramesPerTick = 735; // 1/60 s at 44100 Hz

int Usage() {
    std::fprintf(stderr, "usage: qorv-speak --engine openjtalk|sapi5|sapi4 [--voice NAME] "
                         "[--speed F] [--pitch F] [--intonation F] [--volume F] [--master DB100] "
                         "[--render OUT.wav | --synth-only OUT.wav] [--level-trace] [--log FOLDER] "
                         "FILE\n"
                         "       qorv-speak --voicetype TYPE [--talkfile F.wav] [--frames N] "
                         "[--speed F] [--pitch F] [--intonation F] [--volume F] [--master DB100] "
                         "[--render OUT.wav] [--unpaced] [--log FOLDER] [FILE]\n");
    return 2;
}

bool ParseFloat(const std::string &text, float &value) {
    char *end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

qorv::WSTRING Wide(const std::string &utf8) {
    qorv::WSTRING wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

qorv::uCHAR8 *Le16(qorv::uCHAR8 *p, float x) {
    const long v = std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
    p[0] = static_cast<qorv::uCHAR8>(v & 0xFF);
    p[1] = static_cast<qorv::uCHAR8>((v >> 8) & 0xFF);
    return p + 2;
}

struct Options {
    std::string engine, voice;
    float speed = 1.0f, pitch = 1.0f, intonation = 1.0f, volume = 1.0f;
    long master = 0;
    bool hasMaster = false;
    std::string render, synthOnly, logFolder, file;
    bool levelTrace = false;
    std::string voiceType, talkFile;
    long frames = -1; //!< -1: until the voice is silent
    bool unpaced = false;
};

//! A WAVE file of the given format, or null (after a message) when it cannot be made.
std::unique_ptr<qorv::CWaveFile> OpenWave(const std::string &path, unsigned channels, unsigned rate,
                                          unsigned bits) {
    qorv::WAVEFORMATEX format = {};
    format.wFormatTag = 1;
    format.nChannels = static_cast<qorv::uSHORT16>(channels);
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = static_cast<qorv::uSHORT16>(bits);
    format.nBlockAlign = static_cast<qorv::uSHORT16>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    auto out = std::make_unique<qorv::CWaveFile>();
    if (out->Open(Wide(path).c_str(), &format, 2) != qorv::S_OK) {
        std::fprintf(stderr, "qorv-speak: cannot write %s\n", path.c_str());
        return nullptr;
    }
    return out;
}

//! Waits in real time until the speech plays or the engine has given up. The SAPI 4 engine
//! speaks only from the start of its audio: it is given 30 s to start.
bool WaitForPlaying(qorv::Sound &sound, qorv::QorvSpeech &engine) {
    const bool startsLate = engine.GetVoiceEngineType() == qorv::E_VOICE_ENGINE_SAPI4;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        qorv::Sound::Polling();
        if (sound.IsPlaying()) {
            return true;
        }
        if (!engine.GetStatusSpeaking() &&
            (!startsLate || std::chrono::steady_clock::now() > until)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

//! Writes the PCM that the sound's buffer holds.
int WriteSynthesis(const Options &o, qorv::Sound &sound) {
    qorv::QorvDirectSound *device = qorv::Sound::GetSoundController();
    const qorv::SoundBufferEntry &entry = device->m_SecondaryBuffers[sound.GetBufferNumber()];
    std::unique_ptr<qorv::CWaveFile> out =
        OpenWave(o.synthOnly, sound.GetChannels(), sound.GetFrequency(), sound.GetBits());
    if (!out) {
        return 1;
    }
    qorv::uINT32 written = 0;
    if (out->Write(static_cast<qorv::uINT32>(entry.dataSize), entry.pcmData, &written) !=
            qorv::S_OK ||
        out->Close() != qorv::S_OK) {
        std::fprintf(stderr, "qorv-speak: cannot write %s\n", o.synthOnly.c_str());
        return 1;
    }
    return 0;
}

//! Pumps the mix from the first played block until the speech has ended.
int Render(const Options &o, qorv::Sound &sound, qorv::QorvSpeech &engine,
           qorv::platform::ManualOutput &pumped) {
    std::unique_ptr<qorv::CWaveFile> out;
    if (!o.render.empty()) {
        out = OpenWave(o.render, 2, 44100, 16);
        if (!out) {
            return 1;
        }
    }
    std::vector<qorv::uCHAR8> pcm(kFramesPerTick * 4);
    const bool paced =
        o.levelTrace && engine.GetVoiceEngineType() != qorv::E_VOICE_ENGINE_OPENJTALK;
    for (;;) {
        if (paced) {
            std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 60));
        }
        qorv::Sound::Polling();
        if (!sound.IsPlaying()) {
            if (!engine.GetStatusSpeaking()) {
                break;
            }
            // The speaking thread is on its way out (or the sound was paused).
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const std::vector<float> mix = pumped.Pump(kFramesPerTick);
        if (o.levelTrace) {
            std::printf("%.0f\n", engine.GetAudioLevel());
        }
        if (out) {
            qorv::uCHAR8 *p = pcm.data();
            for (float x : mix) {
                p = Le16(p, x);
            }
            qorv::uINT32 written = 0;
            if (out->Write(static_cast<qorv::uINT32>(pcm.size()), pcm.data(), &written) !=
                qorv::S_OK) {
                std::fprintf(stderr, "qorv-speak: cannot write %s\n", o.render.c_str());
                return 1;
            }
        }
    }
    if (out && out->Close() != qorv::S_OK) {
        std::fprintf(stderr, "qorv-speak: cannot finish %s\n", o.render.c_str());
        return 1;
    }
    return 0;
}

//! Plays in real time, polling the sounds 60 times a second as the player does.
void PlayLive(qorv::QorvSpeech &engine) {
    while (engine.GetStatusSpeaking()) {
        qorv::Sound::Polling();
        std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 60));
    }
}

int Speak(const Options &o, qorv::platform::ManualOutput *pumped) {
    std::ifstream in(o.file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qorv-speak: cannot read %s\n", o.file.c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // The Japanese engine plays through a sound it is given; the SAPI engines own theirs.
    std::unique_ptr<qorv::Sound> ownSound;
    std::unique_ptr<qorv::QorvSpeech> speech;
    qorv::Sound *soundObject = nullptr;
    if (o.engine == "openjtalk") {
        ownSound = std::make_unique<qorv::Sound>(qorv::QorvObjectArgument());
        auto japanese = std::make_unique<qorv::QorvOpenJTalk>();
        japanese->SetSoundObject(ownSound.get());
        soundObject = ownSound.get();
        speech = std::move(japanese);
    } else if (o.engine == "sapi5") {
        auto sapi5 = std::make_unique<qorv::QorvSAPI5>();
        soundObject = sapi5->GetSpeechSound();
        speech = std::move(sapi5);
    } else {
        auto sapi4 = std::make_unique<qorv::QorvSAPI4>();
        soundObject = sapi4->GetSpeechSound();
        speech = std::move(sapi4);
    }
    qorv::Sound &sound = *soundObject;
    qorv::QorvSpeech &engine = *speech;
    engine.SetTypeEncode(qorv::E_TYPE_ENCODE_UTF8);
    const qorv::WSTRING voice =
        o.voice.empty() ? qorv::WSTRING(engine.GetDefaultVoiceName()) : Wide(o.voice);
    if (!engine.SetVoice(voice.c_str())) {
        std::fprintf(stderr, "qorv-speak: the voice cannot be used (see the configuration)\n");
        return 1;
    }
    if (!engine.Speak(text.c_str(), o.speed, o.pitch, o.intonation, o.volume)) {
        std::fprintf(stderr, "qorv-speak: nothing to speak\n");
        return 1;
    }
    int status = 0;
    if (pumped == nullptr) {
        PlayLive(engine);
    } else if (!WaitForPlaying(sound, engine)) {
        std::fprintf(stderr, "qorv-speak: no speech came out\n");
        status = 1;
    } else if (!o.synthOnly.empty()) {
        status = WriteSynthesis(o, sound);
    } else {
        status = Render(o, sound, engine, *pumped);
    }
    engine.Stop();
    engine.SetSoundObject(nullptr);
    speech.reset();
    return status;
}

//! The sound that the voice's speech or talk file plays through.
qorv::Sound *VoiceSound(const qorv::Voice &voice, bool talkFile) {
    const int type = voice.GetSelectedVoiceEngineType();
    if (!talkFile && type == qorv::E_VOICE_ENGINE_SAPI4) {
        return static_cast<qorv::QorvSAPI4 *>(voice.GetEngine(type))->GetSpeechSound();
    }
    if (!talkFile && type == qorv::E_VOICE_ENGINE_SAPI5) {
        return static_cast<qorv::QorvSAPI5 *>(voice.GetEngine(type))->GetSpeechSound();
    }
    return voice.GetTalkFileSound();
}

//! Speaks through a voice, frame by frame as the player does.
int SpeakVoice(const Options &o, qorv::platform::ManualOutput &pumped) {
    std::string text;
    if (o.talkFile.empty()) {
        std::ifstream in(o.file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "qorv-speak: cannot read %s\n", o.file.c_str());
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::unique_ptr<qorv::CWaveFile> out;
    if (!o.render.empty()) {
        out = OpenWave(o.render, 2, 44100, 16);
        if (!out) {
            return 1;
        }
    }
    qorv::QorvObjectArgument argument;
    argument.encoding = qorv::E_TYPE_ENCODE_UTF8;
    qorv::Voice voice(argument);
    if (!voice.SetVoice(qorv::VoiceRequest{o.voiceType.c_str(), std::nullopt, std::nullopt})) {
        std::fprintf(stderr, "qorv-speak: voice type %s has no voice (see the log)\n",
                     o.voiceType.c_str());
        return 1;
    }
    const bool talkFile = !o.talkFile.empty();
    if (talkFile ? !voice.Speakfile(o.talkFile.c_str())
                 : !voice.Speak(text.c_str(), o.speed, o.pitch, o.intonation, o.volume)) {
        std::fprintf(stderr, "qorv-speak: nothing to speak\n");
        return 1;
    }
    qorv::Sound &sound = *VoiceSound(voice, talkFile);
    qorv::QorvSpeech *engine = voice.GetEngine(voice.GetSelectedVoiceEngineType());
    // Synthesis runs before the first frame, as the script would go on meanwhile.
    if (!talkFile && engine != nullptr && !WaitForPlaying(sound, *engine)) {
        std::fprintf(stderr, "qorv-speak: no speech came out\n");
        return 1;
    }
    std::vector<qorv::uCHAR8> pcm(kFramesPerTick * 4);
    const auto period = std::chrono::microseconds(1000000 / 60);
    auto next = std::chrono::steady_clock::now();
    for (long frame = 1; o.frames < 0 || frame <= o.frames; ++frame) {
        if (!o.unpaced) {
            next += period;
            std::this_thread::sleep_until(next);
        }
        qorv::Sound::Polling();
        voice.Polling();
        const float level = voice.GetLevelVoice();
        const bool speak = voice.GetStatusSpeak();
        const bool speakfile = voice.GetStatusSpeakfile();
        std::printf("%ld %d %d %.6f\n", frame, speak ? 1 : 0, speakfile ? 1 : 0, level);
        if (o.frames < 0 && !speak && !speakfile && level < 0.0001f) {
            break;
        }
        const bool playing = sound.IsPlaying();
        const std::vector<float> mix = pumped.Pump(kFramesPerTick);
        if (out && playing) {
            qorv::uCHAR8 *p = pcm.data();
            for (float x : mix) {
                p = Le16(p, x);
            }
            qorv::uINT32 written = 0;
            if (out->Write(static_cast<qorv::uINT32>(pcm.size()), pcm.data(), &written) !=
                qorv::S_OK) {
                std::fprintf(stderr, "qorv-speak: cannot write %s\n", o.render.c_str());
                return 1;
            }
        }
    }
    std::fflush(stdout);
    if (out && out->Close() != qorv::S_OK) {
        std::fprintf(stderr, "qorv-speak: cannot finish %s\n", o.render.c_str());
        return 1;
    }
    voice.StopVoice();
    return 0;
}

int Run(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";
        bool ok = true;
        if (arg == "--engine" && hasValue) {
            o.engine = value;
        } else if (arg == "--voice" && hasValue) {
            o.voice = value;
        } else if (arg == "--master" && hasValue) {
            char *end = nullptr;
            o.master = std::strtol(value.c_str(), &end, 10);
            o.hasMaster = true;
            ok = end != value.c_str() && *end == '\0' && o.master >= -10000 && o.master <= 0;
        } else if (arg == "--speed" && hasValue) {
            ok = ParseFloat(value, o.speed);
        } else if (arg == "--pitch" && hasValue) {
            ok = ParseFloat(value, o.pitch);
        } else if (arg == "--intonation" && hasValue) {
            ok = ParseFloat(value, o.intonation);
        } else if (arg == "--volume" && hasValue) {
            ok = ParseFloat(value, o.volume);
        } else if (arg == "--render" && hasValue) {
            o.render = value;
        } else if (arg == "--synth-only" && hasValue) {
            o.synthOnly = value;
        } else if (arg == "--log" && hasValue) {
            o.logFolder = value;
        } else if (arg == "--voicetype" && hasValue) {
            o.voiceType = value;
        } else if (arg == "--talkfile" && hasValue) {
            o.talkFile = value;
        } else if (arg == "--frames" && hasValue) {
            char *end = nullptr;
            o.frames = std::strtol(value.c_str(), &end, 10);
            ok = end != value.c_str() && *end == '\0' && o.frames > 0;
        } else if (arg == "--level-trace") {
            o.levelTrace = true;
            continue;
        } else if (arg == "--unpaced") {
            o.unpaced = true;
            continue;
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
    const bool voiceMode = !o.voiceType.empty();
    const bool knownEngine = o.engine == "openjtalk" || o.engine == "sapi5" || o.engine == "sapi4";
    if (voiceMode) {
        // A voice chooses its engine; it has no synthesis-only output or bare level trace.
        if (!o.engine.empty() || !o.voice.empty() || !o.synthOnly.empty() || o.levelTrace ||
            o.file.empty() == o.talkFile.empty()) {
            return Usage();
        }
    } else if (o.file.empty() || !knownEngine || (!o.render.empty() && !o.synthOnly.empty()) ||
               !o.talkFile.empty() || o.frames > 0 || o.unpaced) {
        return Usage();
    }
    if (!o.logFolder.empty()) {
        qorv::Log::SetLevel(4);
        qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
        qorv::Log::SetDir(o.logFolder);
    }
    qorv::platform::ManualOutput *pumped = nullptr;
    const bool pump = !o.render.empty() || !o.synthOnly.empty() || o.levelTrace || voiceMode;
    if (pump) {
        qorv::platform::SoundDevice::SetOutputFactoryForTesting([&pumped]() {
            auto output = std::make_unique<qorv::platform::ManualOutput>(44100);
            pumped = output.get();
            return std::unique_ptr<qorv::platform::AudioOutput>(std::move(output));
        });
    }
    qorv::Sound::InitSound();
    if (o.hasMaster) {
        qorv::Sound::SetMasterVolume(o.master, -10000, 0, false);
    }
    int status = 0;
    if (qorv::Sound::GetSoundController()->GetDeviceObject() == nullptr) {
        std::fprintf(stderr, "qorv-speak: no sound device\n");
        status = 1;
    } else if (voiceMode) {
        qorv::Voice::InitVoice();
        status = SpeakVoice(o, *pumped);
        qorv::Voice::EndVoice();
    } else {
        status = Speak(o, pump ? pumped : nullptr);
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
        std::fprintf(stderr, "qorv-speak: %s\n", e.GetMessage() ? e.GetMessage() : "");
        return 3;
    }
}
