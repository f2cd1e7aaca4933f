// The device interface's own work: the number table, decibels, frame sizes and PCM conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AudioTestSupport.h"
#include "sound/QorvSoundController.h"

using qorv::QorvSoundManager;
using qorv::uCHAR8;
using qorv::uINT32;

namespace {

// Checks the device object's own bookkeeping and its static sound arithmetic. Tests that need
// state build a controller of their own, take numbers from it and look straight into the record
// behind a number through m_SecondaryBuffers. The remaining tests call static functions that turn
// volumes into decibels, formats into frame sizes, and PCM into floats and back. Several
// conversions work in two calls: with a null output they answer the size, and with a real buffer
// they write the data. The string here is the start of the logged range error, completed by the
// rejected number.
const char kRange[] = "QorvSoundManager: Secondary buffer management number is beyond valid "
                      "range. Management number = ";

} // namespace

// A number is an index into a table of records. A request takes the lowest record not in use and
// adds a new one when there is none, so after 0, 1 and 2 are out and 1 is given back, the next two
// requests answer 1 and 3.
TEST(SoundManager, NumbersAreDenseAndTheLowestFreeIsReused) {
    audiotest::LogCapture log;
    qorv::QorvSoundController device;
    EXPECT_EQ(device.GetUsefulSecondaryBuffer(), 0u);
    EXPECT_EQ(device.GetUsefulSecondaryBuffer(), 1u);
    EXPECT_EQ(device.GetUsefulSecondaryBuffer(), 2u);
    EXPECT_TRUE(device.NotUseSecondaryBuffer(1));
    // The record stays in the table with its use flag cleared, so the numbers above it keep their
    // places.
    EXPECT_FALSE(device.m_SecondaryBuffers[1].use);
    EXPECT_EQ(device.GetUsefulSecondaryBuffer(), 1u);
    EXPECT_EQ(device.GetUsefulSecondaryBuffer(), 3u);
    EXPECT_EQ(device.GetMaxNumberOfBuffer(), 4u);
    // The table holds four records, 0 to 3, which makes 4 the first number out of range.
    EXPECT_FALSE(device.NotUseSecondaryBuffer(4));
    EXPECT_EQ(log.CountAt("ERROR", std::string(kRange) + "4"), 1);
    // Initialising again empties the table, so numbering starts from 0 and the numbers handed out
    // before lose their meaning.
    device.InitializeObject();
    EXPECT_EQ(device.GetMaxNumberOfBuffer(), 0u);
    EXPECT_EQ(device.GetUsefulSecondaryBuffer(), 0u);
}

// Puts data, a volume and a play on one record, gives the number back and checks that its next
// owner finds none of it. A volume left over would make an unrelated sound start too quiet.
TEST(SoundManager, AReusedRecordIsResetWhole) {
    qorv::QorvSoundController device;
    const uINT32 num = device.GetUsefulSecondaryBuffer();
    std::vector<uCHAR8> pcm(400, 0);
    ASSERT_TRUE(device.LoadPcmData(num, pcm.data(), 400, 44100, 16, 2));
    // Moved away from the default of 0, so the check at the end can tell a reset record from one
    // that was never changed.
    device.SetVolume(num, -300);
    device.Play(num, 8);
    ASSERT_TRUE(device.NotUseSecondaryBuffer(num));
    EXPECT_EQ(device.GetUsefulSecondaryBuffer(), num);
    const qorv::SoundBufferEntry &entry = device.m_SecondaryBuffers[num];
    EXPECT_TRUE(entry.use);
    EXPECT_FALSE(entry.loaded);
    EXPECT_EQ(entry.soundBuffer, nullptr);
    EXPECT_EQ(entry.pcmData, nullptr);
    EXPECT_EQ(entry.dataSize, 0u);
    EXPECT_EQ(entry.offset, 0u);
    EXPECT_EQ(entry.startOffset, 0u);
    // A fresh record counts as stopped, so this flag resets to 1 while the offsets and the volume
    // reset to 0.
    EXPECT_EQ(entry.stopped, 1);
    EXPECT_EQ(entry.volume, 0);
}

TEST(SoundManager, NeverLoadedNumbersAnswerTheirFailureValues) {
    audiotest::LogCapture log;
    qorv::QorvSoundController device;
    const uINT32 num = device.GetUsefulSecondaryBuffer();
    // A number that was handed out but never loaded is a valid index without a valid buffer, so
    // these two queries give opposite answers.
    EXPECT_FALSE(device.IsValidBuffer(num));
    EXPECT_TRUE(device.IsValidIndexOfBuffer(num));
    EXPECT_EQ(device.GetMaxPosition(num), 0u);
    EXPECT_EQ(device.GetPlayStatus(num), 2);
    EXPECT_EQ(log.Count(kRange), 0); // in range: no range message
}

// The answer tells whether each record had a buffer to release, but the table is emptied either
// way. Two loaded records give true; one loaded and one never loaded give false.
TEST(SoundManager, ReleaseAllIsFalseWhenARecordHasNoBuffer) {
    qorv::QorvSoundController device;
    std::vector<uCHAR8> pcm(40, 0);
    const uINT32 a = device.GetUsefulSecondaryBuffer();
    const uINT32 b = device.GetUsefulSecondaryBuffer();
    ASSERT_TRUE(device.LoadPcmData(a, pcm.data(), 40, 44100, 16, 2));
    ASSERT_TRUE(device.LoadPcmData(b, pcm.data(), 40, 44100, 16, 2));
    EXPECT_TRUE(device.ReleaseSecondaryBufferAll());
    EXPECT_EQ(device.GetMaxNumberOfBuffer(), 0u);

    // The table is empty again, so the second half starts from the same state as the first.
    const uINT32 c = device.GetUsefulSecondaryBuffer();
    device.GetUsefulSecondaryBuffer(); // handed out, never loaded
    ASSERT_TRUE(device.LoadPcmData(c, pcm.data(), 40, 44100, 16, 2));
    EXPECT_FALSE(device.ReleaseSecondaryBufferAll());
    // A false answer does not mean the release was broken off: the loaded record and the empty one
    // are both gone.
    EXPECT_EQ(device.GetMaxNumberOfBuffer(), 0u);
}

// Releasing a buffer is not the same as giving up its number. The data goes, but use stays set, so
// the number still belongs to its owner and is not handed to someone else.
TEST(SoundManager, ReleaseOfOneBufferUnloadsIt) {
    qorv::QorvSoundController device;
    std::vector<uCHAR8> pcm(40, 0);
    const uINT32 num = device.GetUsefulSecondaryBuffer();
    ASSERT_TRUE(device.LoadPcmData(num, pcm.data(), 40, 44100, 16, 2));
    EXPECT_TRUE(device.ReleaseSecondaryBuffer(num));
    EXPECT_FALSE(device.m_SecondaryBuffers[num].loaded);
    EXPECT_TRUE(device.m_SecondaryBuffers[num].use);
    // The record is still there, but nothing is left in it to release, so a second release answers
    // false.
    EXPECT_FALSE(device.ReleaseSecondaryBuffer(num));
}

// The two functions are inverses: decibels are 20 * log10(ratio) and the ratio is 10^(dB / 20).
// Half the amplitude is therefore -6.0206 dB, and -6 dB is a ratio of 0.501187.
TEST(SoundManager, DecibelsAndRatios) {
    // Zero and negative ratios have no logarithm. Both answer a floor of -160 dB, the level of a
    // ratio of 1e-8.
    EXPECT_NEAR(QorvSoundManager::GetDecibelFromVolume(0.0), -160.0, 1e-5);
    EXPECT_NEAR(QorvSoundManager::GetDecibelFromVolume(-1.0), -160.0, 1e-5);
    EXPECT_EQ(QorvSoundManager::GetDecibelFromVolume(1.0), 0.0);
    EXPECT_NEAR(QorvSoundManager::GetDecibelFromVolume(0.5), -6.0206, 1e-4);
    EXPECT_EQ(QorvSoundManager::GetVolumeFromDecibel(0.0), 1.0);
    EXPECT_NEAR(QorvSoundManager::GetVolumeFromDecibel(-6.0), 0.501187, 1e-6);
    // The tolerance is tighter than above because the expected value is only 1e-5; an error of
    // 1e-6 would already be a tenth of it.
    EXPECT_NEAR(QorvSoundManager::GetVolumeFromDecibel(-100.0), 1e-5, 1e-12);
}

// The size is freq * bits * channels / 8 / fps. For the 4-bit row, 44100 * 4 / 8 is 22050 bytes a
// second, and a thirtieth of that is 735, so the depth is not rounded to whole bytes first.
TEST(SoundManager, BytesPerVideoFrame) {
    struct Case {
        uINT32 freq, bits, channels, fps;
        double bytes;
    } cases[] = {
        {44100, 16, 2, 30, 5880.0},      {22050, 8, 1, 60, 367.5}, {44100, 16, 2, 60, 2940.0},
        {8000, 16, 1, 7, 16000.0 / 7.0}, {44100, 4, 1, 30, 735.0},
    };
    for (const Case &c : cases) {
        // The result stays fractional when the rate does not divide evenly, as in 22050 / 60 =
        // 367.5. Code that steps through whole bytes has to round it or carry the remainder.
        EXPECT_DOUBLE_EQ(QorvSoundManager::ComputeSizeOneFrame(c.freq, c.bits, c.channels, c.fps),
                         c.bytes)
            << c.freq << "/" << c.bits << "/" << c.channels << "@" << c.fps;
    }
}

// A caller allocates from the size the query answers, so the conversion that follows must report
// the same size and write nothing behind it.
TEST(SoundManager, ConversionSizeQueriesMatchConversions) {
    struct Case {
        // outSize is the number of whole input frames, times outFreq / inFreq, truncated, times
        // the bytes of one output frame. 999 bytes of 16-bit stereo hold 249 whole frames, so 996
        // bytes. 441 samples at 8000 Hz become 2431.01 at 44100 Hz, so 2431 samples and 4862
        // bytes.
        uINT32 inSize, inFreq, inBits, inChannels, outFreq, outBits, outChannels, outSize;
    } cases[] = {
        {1000, 22050, 16, 1, 44100, 16, 2, 4000}, // 500 samples to 1000 frames
        {1000, 22050, 8, 1, 44100, 16, 2, 8000},  {1000, 44100, 16, 2, 22050, 8, 1, 125},
        {999, 44100, 16, 2, 44100, 16, 2, 996},   {441, 8000, 8, 1, 44100, 16, 1, 4862},
        {0, 44100, 16, 2, 44100, 16, 2, 0},
    };
    for (const Case &c : cases) {
        // No row expects 7, so the row with empty input shows that its 0 was really written.
        uINT32 size = 7;
        // The null output makes this a size query. The input may be null too, since the answer
        // depends on the formats and the input size alone.
        ASSERT_TRUE(QorvSoundManager::SoundConvert(nullptr, c.inSize, c.inFreq, c.inBits,
                                                   c.inChannels, nullptr, size, c.outFreq,
                                                   c.outBits, c.outChannels));
        EXPECT_EQ(size, c.outSize) << c.inSize << " " << c.inFreq;
        // The extra byte gives the row with no input a real pointer to pass.
        std::vector<uCHAR8> in(c.inSize + 1, 0x80);
        // The guard bytes behind the answered size show an overrun. They also keep the pointer
        // non-null when the size is 0, so the second call is a conversion and not another query.
        std::vector<uCHAR8> out(size + 16, 0xEE);
        uINT32 written = 0;
        ASSERT_TRUE(QorvSoundManager::SoundConvert(in.data(), c.inSize, c.inFreq, c.inBits,
                                                   c.inChannels, out.data(), written, c.outFreq,
                                                   c.outBits, c.outChannels));
        EXPECT_EQ(written, c.outSize);
        EXPECT_EQ(out[size], 0xEE); // nothing beyond the answered size
    }
}

// A refused format leaves no trace: output buffer and size keep their values, for the query as
// well as for the conversion.
TEST(SoundManager, ConversionsRefuseFormatsTheyCannotRead) {
    struct Case {
        // Each row spoils one field of an otherwise accepted format: a frequency of 0, a depth
        // other than 8 or 16 bits, or a channel count other than 1 or 2.
        uINT32 inFreq, inBits, inChannels, outFreq, outBits, outChannels;
    } cases[] = {
        {0, 16, 2, 44100, 16, 2},     {44100, 16, 2, 0, 16, 2},     {44100, 0, 2, 44100, 16, 2},
        {44100, 4, 2, 44100, 16, 2},  {44100, 24, 2, 44100, 16, 2}, {44100, 16, 0, 44100, 16, 2},
        {44100, 16, 3, 44100, 16, 2}, {44100, 16, 2, 44100, 12, 2}, {44100, 16, 2, 44100, 16, 6},
    };
    for (const Case &c : cases) {
        std::vector<uCHAR8> in(64, 1);
        std::vector<uCHAR8> out(1024, 0xEE);
        uINT32 size = 12345;
        EXPECT_FALSE(QorvSoundManager::SoundConvert(in.data(), 64, c.inFreq, c.inBits, c.inChannels,
                                                    out.data(), size, c.outFreq, c.outBits,
                                                    c.outChannels));
        EXPECT_FALSE(QorvSoundManager::SoundConvert(in.data(), 64, c.inFreq, c.inBits, c.inChannels,
                                                    nullptr, size, c.outFreq, c.outBits,
                                                    c.outChannels));
        EXPECT_EQ(size, 12345u);
        EXPECT_EQ(out[0], 0xEE);
        if (c.outBits == 16) { // Pcm2Float does not read the output depth
            // 7 lies outside the sample range of -1 to 1, so even one written sample would show.
            std::vector<float> a(64, 7.0f), b(64, 7.0f);
            EXPECT_FALSE(QorvSoundManager::SoundPcm2Float(in.data(), 64, c.inFreq, c.inBits,
                                                          c.inChannels, a.data(), b.data(), size,
                                                          c.outFreq, c.outBits, c.outChannels));
            EXPECT_EQ(a[0], 7.0f);
            EXPECT_EQ(size, 12345u);
        }
    }
    float a[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    uINT32 size = 99;
    uCHAR8 out[32] = {};
    // The way back to PCM refuses 24 bits, three channels and 0 bits. The third call has a null
    // output, so the format is checked before a size is answered.
    EXPECT_FALSE(QorvSoundManager::SoundFloat2Pcm(a, a, 4, 44100, 24, 2, out, size));
    EXPECT_FALSE(QorvSoundManager::SoundFloat2Pcm(a, a, 4, 44100, 16, 3, out, size));
    EXPECT_FALSE(QorvSoundManager::SoundFloat2Pcm(a, a, 4, 44100, 0, 1, nullptr, size));
    EXPECT_EQ(size, 99u);
}

// A sample is divided by the largest positive value of its depth: 32767 for 16 bits, and 127 for 8
// bits after subtracting 128. So 16384 reads as 0.500015 and not exactly as one half, and byte 1
// reads as -127 / 127 = -1.
TEST(SoundManager, SampleValuesThroughFloats) {
    // 16-bit: -32768 reads below -1 and is clamped.
    auto in16 = audiotest::Pcm16({-32768, 32767, 16384, 0});
    float c1[4] = {}, c2[4] = {};
    uINT32 size = 0;
    ASSERT_TRUE(
        QorvSoundManager::SoundPcm2Float(in16.data(), 8, 44100, 16, 1, c1, c2, size, 44100, 16, 2));
    // The size counts samples per channel, not bytes: 8 bytes of 16-bit mono are 4 samples.
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(c1[0], -1.0f);
    EXPECT_EQ(c1[1], 1.0f);
    EXPECT_FLOAT_EQ(c1[2], 16384.0f / 32767.0f);
    EXPECT_EQ(c1[3], 0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c2[i], c1[i]); // mono feeds both
    }
    // 8-bit is unsigned: 128 is silence.
    uCHAR8 in8[3] = {128, 255, 1};
    // With mono output the second channel pointer may be null.
    ASSERT_TRUE(
        QorvSoundManager::SoundPcm2Float(in8, 3, 8000, 8, 1, c1, nullptr, size, 8000, 8, 1));
    EXPECT_EQ(c1[0], 0.0f);
    EXPECT_EQ(c1[1], 1.0f);
    EXPECT_EQ(c1[2], -1.0f);
    // Stereo to mono: the mean.
    auto stereo = audiotest::Pcm16({16384, -16384});
    ASSERT_TRUE(QorvSoundManager::SoundPcm2Float(stereo.data(), 4, 44100, 16, 2, c1, nullptr, size,
                                                 44100, 16, 1));
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(c1[0], 0.0f);
}

// Samples are scaled by 32767 for 16 bits or 127 for 8 bits, and the fraction is dropped towards
// zero. 0.5 gives 16383.5 and so 16383, and -0.5 gives -16383. Values beyond 1 keep their low
// bits, so 49150 reads back as -16386; keeping samples in range is up to the caller.
TEST(SoundManager, FloatsToPcmTruncateWithoutClamping) {
    float left[3] = {0.5f, -0.5f, 1.5f};
    float right[3] = {-1.0f, 0.25f, 0.0f};
    uCHAR8 out[12] = {};
    uINT32 size = 0;
    // A frequency of 0 is accepted in this direction because nothing is resampled. The size is 3
    // samples * 2 channels * 2 bytes = 12.
    ASSERT_TRUE(QorvSoundManager::SoundFloat2Pcm(left, right, 3, 0, 16, 2, nullptr, size));
    EXPECT_EQ(size, 12u);
    ASSERT_TRUE(QorvSoundManager::SoundFloat2Pcm(left, right, 3, 0, 16, 2, out, size));
    // Low byte first, left before right, so two rows make one stereo frame.
    const uCHAR8 expected16[12] = {
        0xFF, 0x3F, // 16383
        0x01, 0x80, // -32767
        0x01, 0xC0, // -16383
        0xFF, 0x1F, // 8191
        0xFE, 0xBF, // 49150 kept in 16 bits
        0x00, 0x00,
    };
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(out[i], expected16[i]) << i;
    }
    // Mono output takes the left channel and does not average: 0.5 gives 63 + 128 = 191, while the
    // mean with the right channel's -1 would give 97.
    ASSERT_TRUE(QorvSoundManager::SoundFloat2Pcm(left, right, 3, 0, 8, 1, out, size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(out[0], 63 + 128);
    EXPECT_EQ(out[1], 128 - 63);
    EXPECT_EQ(out[2], static_cast<uCHAR8>(190 + 128)); // low byte of 318
}

TEST(SoundManager, LinearResamplingRepeatsTheLastSample) {
    auto in = audiotest::Pcm16({0, 32767});
    float c1[4] = {};
    uINT32 size = 0;
    ASSERT_TRUE(QorvSoundManager::SoundPcm2Float(in.data(), 4, 22050, 16, 1, c1, nullptr, size,
                                                 44100, 16, 1));
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(c1[0], 0.0f);
    EXPECT_FLOAT_EQ(c1[1], 0.5f);
    EXPECT_EQ(c1[2], 1.0f);
    EXPECT_EQ(c1[3], 1.0f);
}

TEST(SoundManager, BaseFrameStepGivesAnEmptyFrame) {
    qorv::QorvSoundController device;
    // The qualified name runs the manager's own step and passes over an override in the
    // controller. At 30 frames a second, one frame of 44100 Hz 16-bit stereo is 176400 / 30 = 5880
    // bytes.
    device.QorvSoundManager::UpdateForSoundPlay(30);
    EXPECT_TRUE(device.m_MixReady);
    ASSERT_EQ(device.m_MixBuffer.size(), 5880u);
    for (uCHAR8 b : device.m_MixBuffer) {
        ASSERT_EQ(b, 0);
    }
}
