// The software mixer device: its copies, frame mixing, ends, volumes and failure messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AudioTestSupport.h"
#include "sound/QorvSoundController.h"

using qorv::QorvSoundController;
using qorv::uCHAR8;
using qorv::uINT32;

namespace {

// Index counts 16-bit samples, not frames: in the stereo mix an even index is left, an odd one
// right. The low byte comes first, and the cast restores the sign. The index is not checked, so
// tests assert the buffer's size where it matters.
int Sample(const std::vector<uCHAR8> &bytes, std::size_t index) {
    return static_cast<std::int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

// Each test gets a fresh device and log. The log is declared before the device, so it is built
// first and destroyed last.
class SoundController : public ::testing::Test {
protected:
    // Takes a number from the device, then loads the bytes under it. A true result does not prove
    // the format was readable: LoadPcmData also returns true for a format it leaves unloaded.
    uINT32 Load(const std::vector<uCHAR8> &bytes, uINT32 freq, uINT32 bits, uINT32 channels) {
        const uINT32 num = device.GetUsefulSecondaryBuffer();
        EXPECT_TRUE(device.LoadPcmData(num, const_cast<uCHAR8 *>(bytes.data()),
                                       static_cast<uINT32>(bytes.size()), freq, bits, channels));
        return num;
    }

    audiotest::LogCapture log;
    QorvSoundController device;
};

} // namespace

TEST_F(SoundController, LoadKeepsA44100StereoCopy) {
    // 1000 bytes of 8-bit mono are 1000 frames. Doubling the rate gives 2000 frames of 4 bytes
    // each, so 8000 bytes, while the length stays 1000 / 22050 = 0.045351 s. The source vector is
    // a temporary that is gone after this line, so the entry must hold its own copy.
    const uINT32 num = Load(std::vector<uCHAR8>(1000, 128), 22050, 8, 1);
    const qorv::SoundBufferEntry &entry = device.m_SecondaryBuffers[num];
    EXPECT_TRUE(entry.loaded);
    EXPECT_EQ(entry.dataSize, 8000u);
    EXPECT_EQ(entry.freq, 44100u);
    EXPECT_EQ(entry.bits, 16u);
    EXPECT_EQ(entry.channels, 2u);
    EXPECT_EQ(entry.soundBuffer, entry.pcmData);
    EXPECT_EQ(log.CountAt("INFO", "<Src-PCM> 0.045351[sec], 0000001000[byte], 22050[Hz], 08[bit]"),
              1);
    EXPECT_EQ(log.CountAt("INFO", "<Dst-PCM> 0.045351[sec], 0000008000[byte], 44100[Hz], 16[bit]"),
              1);
    // Already in the mix format: copied as it is.
    const auto same = audiotest::Pcm16({1, 2, 3, 4});
    const uINT32 other = Load(same, 44100, 16, 2);
    EXPECT_EQ(device.m_SecondaryBuffers[other].dataSize, 8u);
    EXPECT_NE(device.m_SecondaryBuffers[other].pcmData, same.data());
    // Byte 4 is the low byte of the third sample.
    EXPECT_EQ(device.m_SecondaryBuffers[other].pcmData[4], 3);
}

TEST_F(SoundController, AnUnreadableFormatLeavesTheNumberUnloaded) {
    const uINT32 num = device.GetUsefulSecondaryBuffer();
    std::vector<uCHAR8> bytes(64, 1);
    // Each pass spoils one value only: first a rate of 0 with 16 bits, then 24 bits at a good
    // rate. The load still answers true, so the loaded flag is what tells the failure.
    for (uINT32 freq : {0u, 22050u}) {
        EXPECT_TRUE(device.LoadPcmData(num, bytes.data(), 64, freq, freq == 0 ? 16 : 24, 2));
        EXPECT_FALSE(device.m_SecondaryBuffers[num].loaded);
    }
    EXPECT_FALSE(device.Play(num));
}

TEST_F(SoundController, OneFrameOfOneBufferIsRescaledThroughFloats) {
    std::vector<int> samples;
    // An update at 30 per second takes 44100 / 30 = 1470 frames, or 5880 bytes. The data holds two
    // such blocks, so the first update does not reach the end.
    for (int i = 0; i < 1470 * 2 * 2; ++i) {
        samples.push_back((i * 37) % 20000 - 10000);
    }
    const uINT32 num = Load(audiotest::Pcm16(samples), 44100, 16, 2);
    ASSERT_TRUE(device.Play(num));
    device.UpdateForSoundPlay(30);
    EXPECT_TRUE(device.m_MixReady);
    EXPECT_EQ(device.m_SecondaryBuffers[num].offset, 5880u);
    ASSERT_EQ(device.m_MixBuffer.size(), 5880u);
    for (std::size_t i = 0; i < 2940; ++i) {
        // The way through floats may round a sample by one step.
        ASSERT_NEAR(Sample(device.m_MixBuffer, i), samples[i], 1) << i;
    }
}

TEST_F(SoundController, TwoBuffersAddAndClamp) {
    const auto bytes = audiotest::Pcm16(std::vector<int>(2940 * 2, 10000));
    const auto loud = audiotest::Pcm16(std::vector<int>(2940 * 2, 20000));
    const uINT32 a = Load(bytes, 44100, 16, 2);
    const uINT32 b = Load(bytes, 44100, 16, 2);
    device.Play(a);
    device.Play(b);
    device.UpdateForSoundPlay(30);
    EXPECT_NEAR(Sample(device.m_MixBuffer, 0), 20000, 1);
    // Sample 2939 is the right channel of the last frame, so the sum is checked at both ends of
    // the block.
    EXPECT_NEAR(Sample(device.m_MixBuffer, 2939), 20000, 1);
    const uINT32 c = Load(loud, 44100, 16, 2);
    const uINT32 d = Load(loud, 44100, 16, 2);
    // The first pair still has a block left and would add to the mix. With it stopped, the louder
    // pair alone gives 40000, which must clamp to 32767 and not wrap.
    device.Stop(a);
    device.Stop(b);
    device.Play(c);
    device.Play(d);
    device.UpdateForSoundPlay(30);
    EXPECT_EQ(Sample(device.m_MixBuffer, 0), 32767);
}

TEST_F(SoundController, TheLastShortFrameEndsTheBuffer) {
    // The data is 8880 bytes: one full block of 5880, then 3000 bytes, which are 1500 samples.
    const auto bytes = audiotest::Pcm16(std::vector<int>((5880 + 3000) / 2, 8000));
    const uINT32 num = Load(bytes, 44100, 16, 2);
    device.Play(num);
    device.UpdateForSoundPlay(30);
    // Status 0 means playing and 1 means stopped.
    EXPECT_EQ(device.GetPlayStatus(num), 0);
    device.UpdateForSoundPlay(30);
    EXPECT_EQ(device.GetPlayStatus(num), 1);
    // The position moves on by a whole block even when the data runs out within it.
    EXPECT_EQ(device.GetPosition(num), 11760u); // past dataSize 8880
    ASSERT_EQ(device.m_MixBuffer.size(), 5880u);
    EXPECT_NEAR(Sample(device.m_MixBuffer, 1499), 8000, 1); // 750 frames of data
    EXPECT_EQ(Sample(device.m_MixBuffer, 1500), 0);
    // With nothing playing, an update must still clear the mix, or the last block would be heard
    // again.
    device.UpdateForSoundPlay(30);
    EXPECT_EQ(Sample(device.m_MixBuffer, 0), 0);
}

TEST_F(SoundController, APositionBeyondTheEndMixesNothing) {
    const auto bytes = audiotest::Pcm16(std::vector<int>(100, 8000));
    const uINT32 num = Load(bytes, 44100, 16, 2);
    ASSERT_TRUE(device.SetPosition(num, 1000000));
    EXPECT_EQ(device.GetPosition(num), 1000000u); // stored unchecked
    // Resume keeps the stored position, where Play would start again from 0.
    ASSERT_TRUE(device.Resume(num));
    device.UpdateForSoundPlay(30);
    EXPECT_EQ(device.GetPlayStatus(num), 1);
    ASSERT_EQ(device.m_MixBuffer.size(), 5880u);
    for (uCHAR8 b : device.m_MixBuffer) {
        ASSERT_EQ(b, 0);
    }
    ASSERT_TRUE(device.SetPosition(num, 200)); // exactly the end
    ASSERT_TRUE(device.Resume(num));
    device.UpdateForSoundPlay(30);
    EXPECT_EQ(device.GetPlayStatus(num), 1);
    // Starting exactly at the end stops the buffer without moving the position, unlike a block
    // that runs out part way.
    EXPECT_EQ(device.GetPosition(num), 200u);
}

TEST_F(SoundController, PauseResumeStopAndPlay) {
    // 88200 bytes last for 15 updates, so the buffer never ends by itself in this test.
    const auto bytes = audiotest::Pcm16(std::vector<int>(44100, 100));
    const uINT32 num = Load(bytes, 44100, 16, 2);
    device.Play(num);
    device.UpdateForSoundPlay(30);
    device.UpdateForSoundPlay(30);
    ASSERT_TRUE(device.Pause(num));
    // Two blocks of 5880 bytes have been played. The update after the pause must leave that
    // position alone, and the one after Resume adds a third block, giving 17640.
    EXPECT_EQ(device.m_SecondaryBuffers[num].startOffset, 11760u);
    device.UpdateForSoundPlay(30);
    EXPECT_EQ(device.GetPosition(num), 11760u);
    ASSERT_TRUE(device.Resume(num));
    device.UpdateForSoundPlay(30);
    EXPECT_EQ(device.GetPosition(num), 17640u);
    ASSERT_TRUE(device.Stop(num));
    ASSERT_TRUE(device.Play(num));
    EXPECT_EQ(device.GetPosition(num), 0u);
}

TEST_F(SoundController, VolumeMinus600IsAboutHalfAmplitude) {
    const auto bytes = audiotest::Pcm16(std::vector<int>(2940 * 2, 20000));
    const uINT32 num = Load(bytes, 44100, 16, 2);
    ASSERT_TRUE(device.SetVolume(num, -600));
    EXPECT_EQ(device.GetVolume(num), -600);
    device.Play(num);
    device.UpdateForSoundPlay(30);
    // Volume is in hundredths of a decibel: the gain is 10^(-600/2000) = 0.501187, so 20000
    // becomes about 10024.
    EXPECT_NEAR(Sample(device.m_MixBuffer, 0), 20000 * 0.501187, 2);
    // A gain above 1 is logged and still applied.
    ASSERT_TRUE(device.SetVolume(num, 600));
    device.UpdateForSoundPlay(30);
    EXPECT_EQ(log.CountAt("ERROR", "QorvSoundController: Number=" + std::to_string(num) +
                                       ", Volume=600, k=1.99"),
              1);
}

TEST_F(SoundController, SignalLevelOfTheStereoCopy) {
    const auto bytes = audiotest::Pcm16({0x1000, 0x2000, 0x3000, 0x5000});
    const uINT32 num = Load(bytes, 44100, 16, 2);
    EXPECT_EQ(device.GetSignalLevel(num), 0); // stopped
    ASSERT_TRUE(device.Play(num, 4));
    // One step at offset 0: bytes 00 10 00 20 00 30 00 50 read high byte first.
    EXPECT_EQ(device.GetSignalLevel(num), 40);
}

TEST_F(SoundController, NeverLoadedNumbersAnswerFailuresAndMessages) {
    const uINT32 num = device.GetUsefulSecondaryBuffer();
    const std::string n = "Management number = " + std::to_string(num);
    EXPECT_FALSE(device.Play(num, 0));
    EXPECT_FALSE(device.Play(num));
    EXPECT_FALSE(device.Stop(num));
    EXPECT_FALSE(device.Pause(num));
    EXPECT_FALSE(device.Resume(num));
    // 2 sets a number without a sound apart from a playing (0) or stopped (1) one. The zeros from
    // the other getters could also be real values, so there the logged message marks the failure.
    EXPECT_EQ(device.GetPlayStatus(num), 2);
    EXPECT_EQ(device.GetSignalLevel(num), 0);
    EXPECT_EQ(device.GetMaxPosition(num), 0u);
    EXPECT_EQ(device.GetPosition(num), 0u);
    EXPECT_FALSE(device.SetPosition(num, 0));
    EXPECT_EQ(device.GetVolume(num), 0);
    EXPECT_FALSE(device.SetVolume(num, 0));
    const char *texts[] = {
        "Cannot play sound in specified sound buffer.",
        "Cannot stop sound in specified sound buffer.",
        "Cannot pause sound in specified sound buffer.",
        "Cannot resume sound in specified sound buffer.",
        "Cannot get play status of sound in specified secondary buffer.",
        "Cannot get signal level of sound in specified secondary buffer.",
        "Cannot get maximum play position of sound in specified secondary buffer.",
        "Cannot get current play position of sound in specified secondary buffer.",
        "Cannot set current play position of sound in specified secondary buffer.",
        "Cannot get volume of sound in specified secondary buffer.",
        "Cannot set volume of sound in specified secondary buffer.",
    };
    for (const char *text : texts) {
        // At least one, not exactly one, because both Play calls above log the same text.
        EXPECT_GE(log.CountAt("ERROR", std::string("QorvSoundController: ") + text + " " + n), 1)
            << text;
    }
    // Here the load does return false, unlike with an unreadable format. The pointer is null with
    // a size of 4, so reading the source before refusing would crash the test.
    EXPECT_FALSE(device.LoadPcmData(num + 5, nullptr, 4, 44100, 16, 2));
    EXPECT_EQ(log.CountAt("ERROR", "QorvSoundController: The PCM data cannot be loaded. "
                                   "Management number = " +
                                       std::to_string(num + 5)),
              1);
}
