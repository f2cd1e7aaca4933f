// The outputs that pull the mix (pumped, silent on the engine clock, SDL) and the buffer façade
// over them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "PcmFormat.h"
#include "platform/audio/CaptureTap.h"
#include "platform/audio/ManualOutput.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/NullOutput.h"
#include "platform/audio/SdlOutput.h"
#include "platform/audio/SoundBuffer.h"
#include "platform/audio/SoundDevice.h"

using namespace qorv::platform;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied into a string before setenv runs, since setenv may overwrite or move
    // the storage that getenv's pointer refers to.
    ScopedEnv(const char *name, const char *value) : name_(name) {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) {
            old_ = old;
        }
        setenv(name, value, 1);
    }
    // A variable that did not exist before is removed again rather than left empty: had_ tells
    // "was unset" from "was set to an empty string", which old_ alone could not.
    ~ScopedEnv() {
        if (had_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// Mono 16-bit PCM with the same value in every sample, low byte first. 8192 is 0x2000 and becomes
// the bytes 00 20; 100 frames make 200 bytes.
std::vector<std::uint8_t> Tone16(std::size_t frames, std::int16_t value) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < frames; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    return bytes;
}

// Installs a factory of pumped outputs and remembers the last one made.
class ManualSeam {
public:
    // The factory captures this, so the seam has to outlive its installation; the tests declare it
    // before they create a device. Ownership of the output leaves with the returned pointer, and
    // last is only a borrowed view, valid while the device's output lives.
    ManualSeam() {
        SoundDevice::SetOutputFactoryForTesting([this]() {
            auto output = std::make_unique<ManualOutput>(44100);
            last = output.get();
            // The conversion is spelled out so that the lambda's return type is the base pointer
            // the factory has to deliver.
            return std::unique_ptr<AudioOutput>(std::move(output));
        });
    }
    // Takes the factory out again, as it would otherwise be called with a dangling this by a later
    // test.
    ~ManualSeam() { SoundDevice::SetOutputFactoryForTesting(nullptr); }
    ManualOutput *last = nullptr;
};

using qorvtest::Pcm;

} // namespace

TEST(AudioOutput, ManualRendersOnlyWhenPumped) {
    ManualOutput output(22050);
    // Before Start there is no mixer to pull from, so a pump gives no samples.
    EXPECT_TRUE(output.Pump(4).empty());
    auto mixer = std::make_shared<Mixer>(44100);
    std::string error;
    ASSERT_TRUE(output.Start(mixer, error));
    // Start puts the output's own rate into the mixer, replacing the 44100 it was built with.
    EXPECT_EQ(mixer->OutputRate(), 22050u);
    const auto bytes = Tone16(100, 8192);
    // The voice has the output's rate, so no resampling blurs the counts: ten frames pumped move
    // its position by exactly ten.
    const int v = mixer->AddVoice(bytes.data(), bytes.size(), 22050, 16, 1);
    mixer->Play(v);
    const auto out = output.Pump(10);
    // Ten stereo frames come back as 20 interleaved floats. The sample 8192 is scaled by 32768,
    // which gives 0.25.
    ASSERT_EQ(out.size(), 20u);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_EQ(mixer->Position(v), 10u);
    EXPECT_EQ(output.FramesRendered(), 10u);
    output.Stop();
    EXPECT_TRUE(output.Pump(4).empty());
}

TEST(AudioOutput, NullOutputKeepsTimeOnTheEngineClock) {
    qorvtest::FakeClock clock(1000);
    auto mixer = std::make_shared<Mixer>();
    NullOutput output;
    std::string error;
    ASSERT_TRUE(output.Start(mixer, error));
    const auto bytes = Tone16(44100, 1000); // 1.0 s
    const int v = mixer->AddVoice(bytes.data(), bytes.size(), 44100, 16, 1);
    mixer->Play(v);

    // 500 ms after the start at 1000 ms are 22050 frames at 44100 Hz, half of the voice.
    clock.Set(1500);
    ASSERT_TRUE(output.WaitForFrames(22050, std::chrono::seconds(5)));
    EXPECT_TRUE(mixer->IsPlaying(v));
    EXPECT_GE(mixer->Position(v), 22050u);
    EXPECT_LT(mixer->Position(v), 44100u);

    // 1050 ms after the start are 46305 frames (44100 * 105 / 100), 5% past the voice's end. The
    // voice must have stopped by then, with its position held at its length of 44100 frames.
    clock.Set(2050);
    ASSERT_TRUE(output.WaitForFrames(44100 * 105 / 100, std::chrono::seconds(5)));
    EXPECT_FALSE(mixer->IsPlaying(v));
    EXPECT_EQ(mixer->Position(v), 44100u);
    output.Stop();
}

// The frames waited for and the frames mixed differ here: WaitForFrames reaches all 441000 frames
// of the 10 s stall, while the voice moves on by only 44100 of its 132300 and is therefore still
// playing.
TEST(AudioOutput, NullOutputDropsBacklogBeyondOneSecond) {
    qorvtest::FakeClock clock(0);
    auto mixer = std::make_shared<Mixer>();
    NullOutput output;
    std::string error;
    ASSERT_TRUE(output.Start(mixer, error));
    const auto bytes = Tone16(44100 * 3, 1000); // 3 s
    const int v = mixer->AddVoice(bytes.data(), bytes.size(), 44100, 16, 1);
    mixer->Play(v);
    clock.Set(10000); // a 10 s stall
    ASSERT_TRUE(output.WaitForFrames(441000, std::chrono::seconds(5)));
    // Only the last second of the stall was rendered.
    EXPECT_TRUE(mixer->IsPlaying(v));
    EXPECT_EQ(mixer->Position(v), 44100u);
    output.Stop();
}

TEST(AudioOutput, NullOutputPutsItsFramesOnTheCapturesClock) {
    // A capture from the clock's 1000 ms. A backlog within a second (the 500 ms jump) is
    // rendered late but stamped with its own time: it follows without a gap. Of a 3 s stall only
    // the last second is rendered: the two before it are a gap.
    qorvtest::FakeClock clock(1000);
    auto mixer = std::make_shared<Mixer>();
    CaptureTap tap(44100 * 4, 1);
    // The timeline starts at the same 1000 ms as the fake clock, so the first frame rendered
    // belongs at the very start of the capture and no silence precedes it.
    tap.SetTimeline(1000, 44100);
    mixer->SetCaptureTap(&tap);
    NullOutput output;
    std::string error;
    ASSERT_TRUE(output.Start(mixer, error));
    // The two steps of 500 ms bring 22050 frames each, 44100 together, which the capture must hold
    // as one unbroken run.
    clock.Set(1500);
    ASSERT_TRUE(output.WaitForFrames(22050, std::chrono::seconds(5)));
    clock.Set(2000);
    ASSERT_TRUE(output.WaitForFrames(44100, std::chrono::seconds(5)));
    // 3000 ms more make 132300 frames, 176400 in all. The last 44100 are rendered and the 88200
    // before them are skipped.
    clock.Set(5000);
    ASSERT_TRUE(output.WaitForFrames(44100 * 4, std::chrono::seconds(5)));
    output.Stop();
    // The mixer was given a bare pointer to a local tap, so it is taken back once the output has
    // stopped and nothing renders any more.
    mixer->SetCaptureTap(nullptr);
    // Room for four seconds of stereo, two floats to a frame, as each Pop below may ask for that
    // much.
    std::vector<float> frames(44100 * 2 * 4);
    EXPECT_EQ(tap.TakeSilence(), 0u);
    // Pop stops at a gap even when more was asked for, and TakeSilence then reports the gap's
    // length, so the calls must alternate in this order. The three parts, 44100 + 88200 + 44100,
    // add up to the 176400 frames of the timeline.
    EXPECT_EQ(tap.Pop(frames.data(), 44100 * 4), 44100u);
    EXPECT_EQ(tap.TakeSilence(), 88200u);
    EXPECT_EQ(tap.Pop(frames.data(), 44100 * 4), 44100u);
    EXPECT_EQ(tap.TakeSilence(), 0u);
    EXPECT_EQ(tap.Dropped(), 0u);
}

TEST(AudioOutput, SdlDummyDriverStartsAndLeavesSigintAlone) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto mixer = std::make_shared<Mixer>();
    SdlOutput output;
    std::string error;
    ASSERT_TRUE(output.Start(mixer, error)) << error;
    EXPECT_EQ(output.DriverName(), "dummy");
    EXPECT_STREQ(output.Name(), "sdl");
    // Compared with the output's own rate and not with a fixed number, because the device may
    // settle on another one.
    EXPECT_EQ(mixer->OutputRate(), output.Rate());
    struct sigaction action;
    // With a null new action sigaction only queries. SDL can install handlers of its own for
    // SIGINT and SIGTERM, which would keep Ctrl+C from ending the program; both must still have
    // the default action while the output runs.
    ASSERT_EQ(sigaction(SIGINT, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
    output.Stop();
    // A second Stop on an output already stopped has to be harmless.
    output.Stop();
}

TEST(AudioOutput, SdlUnknownDriverFailsWithSdlsReason) {
    ScopedEnv driver("SDL_AUDIODRIVER", "nosuch");
    SdlOutput output;
    std::string error;
    // The failure must come back as false together with a text, since the device reports such a
    // reason when it falls back.
    EXPECT_FALSE(output.Start(std::make_shared<Mixer>(), error));
    EXPECT_FALSE(error.empty());
}

TEST(AudioOutputFacade, UnknownDriverFallsBackToTheSilentOutput) {
    ScopedEnv driver("SDL_AUDIODRIVER", "nosuch");
    SoundDevice *device = nullptr;
    // Creation still succeeds when the audio driver cannot be opened: the device runs on the
    // silent output and keeps the reason for the caller to read.
    ASSERT_EQ(SoundDevice::Create(&device), AUDIO_OK);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->OutputName(), "null");
    EXPECT_FALSE(device->FallbackReason().empty());
    // Create hands out one reference, so a single Release brings the count to 0.
    EXPECT_EQ(device->Release(), 0u);
}

TEST(AudioOutputFacade, DummyDriverIsTheSdlOutput) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    SoundDevice *device = nullptr;
    ASSERT_EQ(SoundDevice::Create(&device), AUDIO_OK);
    EXPECT_STREQ(device->OutputName(), "sdl");
    EXPECT_TRUE(device->FallbackReason().empty());
    EXPECT_EQ(device->SetCooperativeLevel(0, 2), AUDIO_OK);
    EXPECT_EQ(device->Release(), 0u);
}

TEST(AudioOutputFacade, SeamMakesCreationFail) {
    SoundDevice::SetCreateResultForTesting(AUDIO_E_NODRIVER);
    // Starts as a non-null dummy that is never dereferenced, so the null check below proves that a
    // failed Create clears the caller's pointer.
    SoundDevice *device = reinterpret_cast<SoundDevice *>(1);
    EXPECT_EQ(SoundDevice::Create(&device), AUDIO_E_NODRIVER);
    EXPECT_EQ(device, nullptr);
    // The forced result outlives this test, so it is put back or later creations would fail too.
    SoundDevice::SetCreateResultForTesting(AUDIO_OK);
}

TEST(AudioOutputFacade, BufferFormatsAndDescriptions) {
    ManualSeam seam;
    SoundDevice *device = nullptr;
    ASSERT_EQ(SoundDevice::Create(&device), AUDIO_OK);
    // The pairs sit on both sides of each limit: rates 100 and 200000 pass while 99 and 200001
    // fail, 8 and 16 bits pass while 24 fails, one and two channels pass while three fail, and a
    // buffer of zero bytes is refused.
    struct Case {
        AudioFormat format;
        std::uint32_t bytes;
        bool ok;
    } cases[] = {
        {Pcm(44100, 16, 2), 4, true},   {Pcm(22050, 8, 1), 1, true},
        {Pcm(100, 8, 1), 10, true},     {Pcm(200000, 16, 1), 10, true},
        {Pcm(99, 8, 1), 10, false},     {Pcm(200001, 16, 1), 10, false},
        {Pcm(44100, 24, 2), 12, false}, {Pcm(44100, 16, 3), 12, false},
        {Pcm(44100, 16, 2), 0, false},  {Pcm(0, 16, 2), 4, false},
    };
    for (const Case &c : cases) {
        AudioBufferDesc desc;
        desc.bufferBytes = c.bytes;
        desc.format = &c.format;
        SoundBuffer *buffer = nullptr;
        const AudioResult result = device->CreateSoundBuffer(&desc, &buffer, nullptr);
        EXPECT_EQ(result == AUDIO_OK, c.ok)
            << c.format.samplesPerSec << "/" << c.format.bitsPerSample << "/" << c.format.channels
            << " " << c.bytes;
        if (c.ok) {
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->Release(), 0u);
        } else {
            EXPECT_EQ(result, AUDIO_E_INVALIDPARAM);
            EXPECT_EQ(buffer, nullptr);
        }
    }
    // A primary buffer is asked for by its flags, without format or size. It cannot be played, and
    // the same description with a size of 4 bytes is refused.
    AudioBufferDesc primary;
    primary.flags = AUDIO_BUFFER_PRIMARY | AUDIO_BUFFER_CTRLVOLUME;
    SoundBuffer *buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&primary, &buffer, nullptr), AUDIO_OK);
    EXPECT_TRUE(buffer->IsPrimary());
    EXPECT_EQ(buffer->Play(0, 0, 0), AUDIO_E_INVALIDCALL);
    EXPECT_EQ(buffer->Release(), 0u);
    primary.bufferBytes = 4;
    EXPECT_EQ(device->CreateSoundBuffer(&primary, &buffer, nullptr), AUDIO_E_INVALIDPARAM);
    EXPECT_EQ(device->Release(), 0u);
}

TEST(AudioOutputFacade, PositionsVolumesAndReferences) {
    ManualSeam seam;
    SoundDevice *device = nullptr;
    ASSERT_EQ(SoundDevice::Create(&device), AUDIO_OK);
    // Shows that Create went through the seam's factory and not to a real audio driver.
    ASSERT_NE(seam.last, nullptr);
    EXPECT_STREQ(device->OutputName(), "manual");
    const AudioFormat format = Pcm(44100, 16, 2);
    AudioBufferDesc desc;
    desc.bufferBytes = 4001; // 1000 frames and a partial one
    desc.format = &format;
    SoundBuffer *buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), AUDIO_OK);

    void *part = nullptr;
    std::uint32_t size = 0;
    // Locking the entire buffer gives all 4001 bytes, the partial frame included. A second lock is
    // refused until Unlock has ended the first.
    ASSERT_EQ(buffer->Lock(0, 0, &part, &size, nullptr, nullptr, AUDIO_LOCK_ENTIREBUFFER),
              AUDIO_OK);
    EXPECT_EQ(size, 4001u);
    EXPECT_EQ(buffer->Lock(0, 0, &part, &size, nullptr, nullptr, AUDIO_LOCK_ENTIREBUFFER),
              AUDIO_E_INVALIDCALL);
    EXPECT_EQ(buffer->Unlock(part, size, nullptr, 0), AUDIO_OK);

    // A frame is 4 bytes, and offsets are rounded down to a whole one: 7 becomes 4, and 4001,
    // equal to the buffer's size, becomes 4000. 4002 lies past the size and is refused, which
    // leaves the position at 4000. The rows run in order on one buffer, so the last depends on the
    // one before it.
    struct PositionCase {
        std::uint32_t offset;
        AudioResult result;
        std::uint32_t position;
    } positions[] = {{0, AUDIO_OK, 0},
                     {7, AUDIO_OK, 4},
                     {4000, AUDIO_OK, 4000},
                     {4001, AUDIO_OK, 4000},
                     {4002, AUDIO_E_INVALIDPARAM, 4000}};
    for (const PositionCase &c : positions) {
        EXPECT_EQ(buffer->SetCurrentPosition(c.offset), c.result) << c.offset;
        // Preset to 1, which is no frame boundary, so a call that wrote nothing would show up.
        std::uint32_t play = 1, write = 1;
        EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), AUDIO_OK);
        EXPECT_EQ(play, c.position) << c.offset;
    }
    std::uint32_t status = 9;
    EXPECT_EQ(buffer->Play(0, 0, 0), AUDIO_OK);
    EXPECT_EQ(buffer->GetStatus(&status), AUDIO_OK);
    EXPECT_EQ(status, 0u);                                  // from the end: ended at once
    EXPECT_EQ(buffer->Play(0, 0, 1), AUDIO_E_INVALIDPARAM); // looping is not offered

    // Volumes from -10000 to 0 are accepted, both ends included. A refused value must leave the
    // last accepted one in force, here -10000, which kept follows.
    struct VolumeCase {
        std::int32_t volume;
        AudioResult result;
    } volumes[] = {{0, AUDIO_OK},
                   {-600, AUDIO_OK},
                   {-10000, AUDIO_OK},
                   {1, AUDIO_E_INVALIDPARAM},
                   {-10001, AUDIO_E_INVALIDPARAM}};
    std::int32_t kept = 0;
    for (const VolumeCase &c : volumes) {
        EXPECT_EQ(buffer->SetVolume(c.volume), c.result) << c.volume;
        if (c.result == AUDIO_OK) {
            kept = c.volume;
        }
        std::int32_t volume = 5;
        EXPECT_EQ(buffer->GetVolume(&volume), AUDIO_OK);
        EXPECT_EQ(volume, kept);
    }

    // AddRef and Release return the count after the change. The pointer must not be used once
    // Release has returned 0, and the buffer is given up before its device.
    EXPECT_EQ(buffer->AddRef(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(device->Release(), 0u);
}
