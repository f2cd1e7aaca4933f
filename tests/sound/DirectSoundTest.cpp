// The engine's sound device over the platform mixer, pumped by hand: rows, positions, ends,
// levels, the master volume, set-up failures and releases.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "AudioTestSupport.h"
#include "sound/QorvDirectSound.h"
#include "foundation/Log.h"

using qorv::QorvDirectSound;
using qorv::uCHAR8;
using qorv::uINT32;

namespace {

// Fixture tests share one pattern: a log capture and a hand-driven output are set up first, then
// the singleton device is created, so its start-up messages and its mixing land where the tests
// can see them. Sounds are loaded from small sample vectors, and time passes only when Pump runs
// the mixer for a given number of output frames, which makes byte positions and sample values
// exact. Failures are checked twice, by the return value and by the numbered message row in the
// log. The later tests without the fixture create and delete the device themselves, because they
// must change the environment or the creation result beforehand.
const std::string kPrefix = "QorvDirectSound: ";

// Expected texts come from the same message table the engine logs from, so rewording a row does
// not break these tests, while renumbering one does.
std::string Row(int row) {
    return qorv::Log::GetMessageString(qorv::E_VYN_CLASS_QORVDIRECTSOUND, row);
}

// The row's text up to its placeholder, followed by `value`.
std::string RowWith(int row, const std::string &value) {
    // The cut is at the first '%', so anything after the placeholder is not compared. A row with
    // no placeholder stays whole, because find then gives npos, and the value is appended to its
    // end.
    const std::string text = Row(row);
    return text.substr(0, text.find('%')) + value;
}

// Members are built in the order log, seam, device pointer, and SetUp runs after that, so the log
// and the seam are in place before the device exists. TearDown runs before the members are
// destroyed, so the device also goes first at the end.
class DirectSound : public ::testing::Test {
protected:
    void SetUp() override {
        device = QorvDirectSound::GetInstance();
        // A failed ASSERT in SetUp makes gtest skip the test body, so the tests can use the device
        // and the output without checking for null.
        ASSERT_NE(device, nullptr);
        ASSERT_NE(seam.Output(), nullptr);
    }
    // The device is a singleton, so without this the next test would get the same object, with its
    // buffers and volume, and not one built on its own seam.
    void TearDown() override { QorvDirectSound::DeleteInstance(); }

    // Takes a free buffer number, loads the bytes into it and returns the number. A refused load
    // is reported by EXPECT only, since ASSERT cannot be used in a function that returns a value;
    // the number comes back either way.
    uINT32 Load(const std::vector<uCHAR8> &bytes, uINT32 freq, uINT32 bits, uINT32 channels) {
        const uINT32 num = device->GetUsefulSecondaryBuffer();
        EXPECT_TRUE(device->LoadPcmData(num, const_cast<uCHAR8 *>(bytes.data()),
                                        static_cast<uINT32>(bytes.size()), freq, bits, channels));
        return num;
    }
    // Mixes that many output frames at once and returns the samples. Positions in these tests move
    // only through this call.
    std::vector<float> Pump(std::size_t frames) { return seam.Output()->Pump(frames); }

    audiotest::LogCapture log;
    audiotest::ManualDeviceSeam seam;
    QorvDirectSound *device = nullptr;
};

} // namespace

TEST_F(DirectSound, SetUpChoosesTheSeamOutputAndFullVolume) {
    // A second GetInstance must hand back the existing device and not build another.
    EXPECT_EQ(QorvDirectSound::GetInstance(), device);
    EXPECT_NE(device->GetDeviceObject(), nullptr);
    EXPECT_NE(device->GetPrimaryBuffer(), nullptr);
    // Volumes run from 0, full level, down to -10000, silence.
    EXPECT_EQ(device->GetMasterVolume(), 0);
    EXPECT_EQ(device->m_SavedMasterVolume, 0);
    EXPECT_TRUE(device->GetStatusPossibleCapture());
    EXPECT_EQ(log.CountAt("INFO", "QorvDirectSound: Sound output: manual, 44100 Hz."), 1);
}

// An excessive master volume still succeeds: it is moved to the nearer limit, 500 to 0 and -20000
// to -10000, and the warning shows the value as it was asked for. SetVolume on a single buffer
// refuses such values instead.
TEST_F(DirectSound, MasterVolumeOutsideTheRangeIsLoggedAndClamped) {
    EXPECT_TRUE(device->SetMasterVolume(500));
    EXPECT_EQ(log.CountAt("WARNING", RowWith(1, "500")), 1);
    EXPECT_EQ(device->GetMasterVolume(), 0);
    EXPECT_TRUE(device->SetMasterVolume(-20000));
    EXPECT_EQ(log.CountAt("WARNING", RowWith(1, "-20000")), 1);
    EXPECT_EQ(device->GetMasterVolume(), -10000);
    EXPECT_TRUE(device->SetMasterVolume(-600));
    EXPECT_EQ(device->GetMasterVolume(), -600);
    EXPECT_EQ(device->m_MasterVolume, 0); // the base's stored value is not touched
}

TEST_F(DirectSound, MasterVolumeScalesTheMix) {
    // A sample of 16384 is half of the 16-bit full scale of 32768, hence 0.5 in the mix. The 64
    // frames outlast the three pumps of 4 frames, so a zero below comes from the volume and not
    // from the end of the sound.
    const uINT32 num = Load(audiotest::Pcm16(std::vector<int>(64, 16384)), 44100, 16, 1);
    ASSERT_TRUE(device->Play(num));
    auto out = Pump(4);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    device->SetMasterVolume(-10000);
    out = Pump(4);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    // The unit is a hundredth of a decibel: -600 is -6 dB, a factor of 10^(-600/2000), about
    // 0.501, so 0.5 becomes about 0.25. The sound keeps playing through the changes; only the next
    // mix differs.
    device->SetMasterVolume(-600);
    out = Pump(4);
    EXPECT_NEAR(out[0], 0.5f * 0.501f, 0.002f);
}

TEST_F(DirectSound, MovedBytesBecomeTheBufferItself) {
    const std::vector<uCHAR8> samples = audiotest::Pcm16(std::vector<int>(64, 16384));
    qorv::platform::PcmBytes bytes(samples.begin(), samples.end());
    // The address is taken before the move, since afterwards the vector is empty and can no longer
    // tell where its bytes were.
    const uCHAR8 *data = bytes.data();
    const uINT32 num = device->GetUsefulSecondaryBuffer();
    ASSERT_TRUE(device->LoadPcmBytes(num, std::move(bytes), 44100, 16, 1));
    EXPECT_TRUE(bytes.empty());
    // The same memory plays: nothing was copied.
    EXPECT_EQ(device->m_SecondaryBuffers[num].pcmData, data);
    EXPECT_EQ(device->GetMaxPosition(num), samples.size());
    ASSERT_TRUE(device->Play(num));
    EXPECT_FLOAT_EQ(Pump(4)[0], 0.5f);

    // A format the mixer refuses leaves nothing loaded.
    qorv::platform::PcmBytes odd(12, 1);
    // The number still holds the sound played above. Three channels are refused, and the earlier
    // sound is not kept as a fallback: the buffer ends up unloaded.
    EXPECT_FALSE(device->LoadPcmBytes(num, std::move(odd), 8000, 8, 3));
    EXPECT_FALSE(device->m_SecondaryBuffers[num].loaded);
}

TEST_F(DirectSound, PlayStartsAtZeroAndResumeAtTheSetPosition) {
    // At 8 bits mono one frame is one byte, so offset 400 falls on a frame and is not rounded.
    const uINT32 num = Load(std::vector<uCHAR8>(1000, 128), 8000, 8, 1);
    ASSERT_TRUE(device->SetPosition(num, 400));
    EXPECT_EQ(device->GetPosition(num), 400u);
    ASSERT_TRUE(device->Play(num));
    // Play without an offset ignores the position set before and starts at 0; Resume below starts
    // from it. No frames are pumped in between, so the position read is exactly the starting one.
    EXPECT_EQ(device->GetPosition(num), 0u);
    ASSERT_TRUE(device->Stop(num));
    ASSERT_TRUE(device->SetPosition(num, 400));
    ASSERT_TRUE(device->Resume(num));
    EXPECT_EQ(device->GetPosition(num), 400u);
    // Play status 0 means playing, 1 loaded but not playing, 2 not loaded.
    EXPECT_EQ(device->GetPlayStatus(num), 0);
}

TEST_F(DirectSound, PauseRemembersThePositionAndResumeContinues) {
    const uINT32 num = Load(audiotest::Pcm16(std::vector<int>(44100, 100)), 44100, 16, 1);
    ASSERT_TRUE(device->Play(num));
    Pump(1000);
    ASSERT_TRUE(device->Pause(num));
    // 1000 frames of 16-bit mono are 2000 bytes. Pause stores that offset in startOffset, which is
    // where Resume picks up.
    EXPECT_EQ(device->m_SecondaryBuffers[num].startOffset, 2000u);
    EXPECT_EQ(device->GetPlayStatus(num), 1);
    Pump(1000);
    // Frames pumped during the pause must not move the position. After Resume, 500 frames add 1000
    // bytes to the 2000.
    EXPECT_EQ(device->GetPosition(num), 2000u);
    ASSERT_TRUE(device->Resume(num));
    Pump(500);
    EXPECT_EQ(device->GetPosition(num), 3000u);
}

TEST_F(DirectSound, HalfRateMonoAdvances44100BytesPer44100OutputFrames) {
    const uINT32 num = Load(audiotest::Pcm16(std::vector<int>(44100, 100)), 22050, 16, 1);
    ASSERT_EQ(device->GetMaxPosition(num), 88200u);
    ASSERT_TRUE(device->Play(num));
    // At 22050 Hz the source moves half a frame per output frame, so a pump of 100 uses 50 source
    // frames, or 100 bytes. 441 pumps make 44100 bytes, half of the 88200 loaded, so the sound is
    // still playing. The many short pumps show that no position is lost between calls.
    for (int i = 0; i < 441; ++i) {
        Pump(100);
    }
    EXPECT_EQ(device->GetPosition(num), 44100u);
    EXPECT_EQ(device->GetPlayStatus(num), 0);
}

TEST_F(DirectSound, NaturalEndStopsAtTheEndAndPauseNeverReplays) {
    // 1000 samples in two channels are 500 frames of 4 bytes, 2000 bytes in all.
    const uINT32 num = Load(audiotest::Pcm16(std::vector<int>(1000, 100)), 44100, 16, 2);
    ASSERT_EQ(device->GetMaxPosition(num), 2000u);
    ASSERT_TRUE(device->Play(num));
    // One frame is still left after 499, so the sound counts as playing; the next pump runs past
    // the end.
    Pump(499);
    EXPECT_EQ(device->GetPlayStatus(num), 0);
    Pump(10);
    EXPECT_EQ(device->GetPlayStatus(num), 1);
    // After a natural end the position stays at the full length and does not go back to 0. That is
    // what keeps a later Pause and Resume from starting the sound over.
    EXPECT_EQ(device->GetPosition(num), 2000u);
    // A pause caught after the end resumes into an immediate end.
    ASSERT_TRUE(device->Pause(num));
    ASSERT_TRUE(device->Resume(num));
    EXPECT_EQ(device->GetPlayStatus(num), 1);
    EXPECT_EQ(device->GetPosition(num), 2000u);
    const auto out = Pump(4);
    EXPECT_EQ(out[0], 0.0f);
}

TEST_F(DirectSound, PositionsRoundDownAndTheEndIsTheLast) {
    const uINT32 num = Load(audiotest::Pcm16(std::vector<int>(100, 100)), 44100, 16, 2);
    // A stereo 16-bit frame is 4 bytes, so offset 7 is taken down to 4, the start of the frame it
    // lies in. Starting inside a frame would mix up bytes and channels.
    ASSERT_TRUE(device->SetPosition(num, 7));
    EXPECT_EQ(device->GetPosition(num), 4u);
    // The 100 samples fill 200 bytes. An offset equal to the length is still accepted; 201 is the
    // first one refused.
    ASSERT_TRUE(device->SetPosition(num, 200));
    ASSERT_TRUE(device->Resume(num));
    EXPECT_EQ(device->GetPlayStatus(num), 1); // a play from the end ends at once
    EXPECT_FALSE(device->SetPosition(num, 201));
    EXPECT_EQ(device->m_SecondaryBuffers[num].startOffset, 201u); // kept before the call
    // A failing call logs two rows: row 6 with the result code, then the row of the operation with
    // the buffer number. InOrder checks the sequence as well as the presence.
    const auto found = log.InOrder({RowWith(6, "0x80070057"), RowWith(30, std::to_string(num))});
    EXPECT_GE(found[0], 0);
    EXPECT_GE(found[1], 0);
}

TEST_F(DirectSound, VolumesOutsideTheRangeAreInvalid) {
    const uINT32 num = Load(audiotest::Pcm16(std::vector<int>(100, 100)), 44100, 16, 1);
    EXPECT_TRUE(device->SetVolume(num, -600));
    EXPECT_EQ(device->GetVolume(num), -600);
    // Values just beyond either limit, 1 and -10001, are refused and not clamped, and the earlier
    // -600 stays in force.
    EXPECT_FALSE(device->SetVolume(num, 1));
    EXPECT_FALSE(device->SetVolume(num, -10001));
    EXPECT_EQ(device->GetVolume(num), -600);
    // Two refused calls log two pairs, so the same two rows are expected twice in turn.
    const auto found = log.InOrder({RowWith(6, "0x80070057"), RowWith(34, std::to_string(num)),
                                    RowWith(6, "0x80070057"), RowWith(34, std::to_string(num))});
    for (int at : found) {
        EXPECT_GE(at, 0);
    }
}

TEST_F(DirectSound, SignalLevelWalksTheBytesBeforeTheCursor) {
    std::vector<uCHAR8> rising;
    // The bytes rise by 10 throughout, so the average difference is 10 however many steps are
    // taken; these cases check the cursors near the start.
    for (int i = 0; i < 12; ++i) {
        rising.push_back(static_cast<uCHAR8>(10 * i));
    }
    const uINT32 a = Load(rising, 8000, 8, 1);
    struct Case {
        uINT32 cursor;
        int level;
    } cases[] = {{5, 10}, {0, 10}, {1, 10}};
    for (const Case &c : cases) {
        ASSERT_TRUE(device->Play(a, c.cursor));
        EXPECT_EQ(device->GetSignalLevel(a), c.level) << c.cursor;
    }
    // Differences 1, 2, 3 ...: 9 steps at 4 3 2 1 0 1 2 3 4 give 29 / 9; one step at 0 gives 1.
    const uINT32 b = Load({0, 1, 3, 6, 10, 15, 21, 28}, 8000, 8, 1);
    struct Case2 {
        uINT32 cursor;
        int level;
    } steps[] = {{5, 3}, {0, 1}, {1, 1}, {2, 1}, {3, 2}};
    for (const Case2 &c : steps) {
        ASSERT_TRUE(device->Play(b, c.cursor));
        EXPECT_EQ(device->GetSignalLevel(b), c.level) << c.cursor;
    }
}

TEST_F(DirectSound, SignalLevelReadsPairsHighByteFirstAndStaysInsideTheData) {
    const uINT32 mono = Load({0x01, 0x00, 0x02, 0x00}, 8000, 16, 1);
    ASSERT_TRUE(device->Play(mono, 1)); // rounds down to 0
    // High byte first, the two samples read as 256 and 512, a difference of 256. Low byte first
    // they would be 1 and 2, and the result 1.
    EXPECT_EQ(device->GetSignalLevel(mono), 256);
    // Stereo 16-bit near the end: only the step at offset 0 fits in 8 bytes.
    const uINT32 stereo = Load({0x00, 0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x50}, 8000, 16, 2);
    ASSERT_TRUE(device->Play(stereo, 4));
    // Left goes from 16 to 48 and right from 32 to 80, differences of 32 and 48, averaging 40. A
    // step at offset 4 would need the bytes up to offset 11.
    EXPECT_EQ(device->GetSignalLevel(stereo), 40);
    // The cursor at the very end: no step fits in a 2-byte buffer.
    const uINT32 tiny = Load({0x00, 0x10}, 8000, 16, 1);
    ASSERT_TRUE(device->Play(tiny, 0));
    EXPECT_EQ(device->GetSignalLevel(tiny), 0);
}

TEST_F(DirectSound, SignalLevelOfStoppedOrUnloadedBuffersIsZero) {
    std::vector<uCHAR8> rising;
    for (int i = 0; i < 12; ++i) {
        rising.push_back(static_cast<uCHAR8>(10 * i));
    }
    const uINT32 num = Load(rising, 8000, 8, 1);
    ASSERT_TRUE(device->SetPosition(num, 5));
    // The position is set and the bytes rise, so a level would be there to measure; it is zero
    // because the buffer is not playing.
    EXPECT_EQ(device->GetSignalLevel(num), 0); // not playing
    const uINT32 other = device->GetUsefulSecondaryBuffer();
    // The number is valid but the three-channel load fails, so the level is asked of an empty
    // buffer. Zero comes back here too, this time with error row 25.
    EXPECT_FALSE(device->LoadPcmData(other, rising.data(), 12, 8000, 8, 3));
    EXPECT_EQ(device->GetSignalLevel(other), 0);
    EXPECT_EQ(log.CountAt("ERROR", RowWith(25, std::to_string(other))), 1);
}

TEST_F(DirectSound, StatusOfUnloadedPlayingAndFinishedBuffers) {
    const uINT32 none = device->GetUsefulSecondaryBuffer();
    // Asking for the status of an empty buffer is itself an error and logs row 23, besides
    // returning 2.
    EXPECT_EQ(device->GetPlayStatus(none), 2);
    EXPECT_EQ(log.CountAt("ERROR", RowWith(23, std::to_string(none))), 1);
    const uINT32 num = Load(audiotest::Pcm16(std::vector<int>(10, 100)), 44100, 16, 1);
    EXPECT_EQ(device->GetPlayStatus(num), 1);
    ASSERT_TRUE(device->Play(num));
    EXPECT_EQ(device->GetPlayStatus(num), 0);
    // Ten frames use up the ten samples exactly, and the sound already counts as ended without a
    // further pump.
    Pump(10);
    EXPECT_EQ(device->GetPlayStatus(num), 1);
}

TEST_F(DirectSound, NotLoadedNumbersFailWithTheirRows) {
    // The number is within range but nothing is loaded into it, so these calls fail for a
    // different reason than number 99 below.
    const uINT32 num = device->GetUsefulSecondaryBuffer();
    const std::string n = std::to_string(num);
    EXPECT_FALSE(device->Play(num, 0));
    EXPECT_FALSE(device->Play(num));
    EXPECT_FALSE(device->Stop(num));
    EXPECT_FALSE(device->Pause(num));
    EXPECT_FALSE(device->Resume(num));
    EXPECT_EQ(device->GetMaxPosition(num), 0u);
    EXPECT_EQ(device->GetPosition(num), 0u);
    EXPECT_FALSE(device->SetPosition(num, 0));
    // The getters have no separate failure value: an empty buffer reads as length 0, position 0
    // and volume -10000, the same as silence. Only the log tells the difference.
    EXPECT_EQ(device->GetVolume(num), -10000);
    EXPECT_FALSE(device->SetVolume(num, 0));
    for (int row : {17, 20, 22, 19, 26, 27, 29, 31, 33}) {
        EXPECT_GE(log.CountAt("ERROR", RowWith(row, n)), 1) << row;
    }
    // Both forms of Play report through row 17, so the ten calls above fill nine rows and this one
    // appears twice.
    EXPECT_EQ(log.Count(RowWith(17, n)), 2);
    // Out of range: the base's range message first, then the row.
    EXPECT_FALSE(device->Stop(99));
    const auto found =
        log.InOrder({"QorvSoundManager: Secondary buffer management number is beyond valid range. "
                     "Management number = 99",
                     RowWith(20, "99")});
    EXPECT_GE(found[0], 0);
    EXPECT_GE(found[1], 0);
    EXPECT_FALSE(device->LoadPcmData(99, nullptr, 4, 44100, 16, 2));
    EXPECT_EQ(log.Count(RowWith(13, "99")), 1);
}

TEST_F(DirectSound, LoadReplacesAndAFailedLoadLeavesNothing) {
    const uINT32 num = Load(audiotest::Pcm16(std::vector<int>(10, 100)), 44100, 16, 1);
    // The vector is a temporary that is gone after this statement, so its bytes can be read only
    // during the call. The new sound differs in size, bit depth and channel count, so anything
    // left of the old one would show.
    ASSERT_TRUE(device->LoadPcmData(num, std::vector<uCHAR8>(8, 128).data(), 8, 8000, 8, 1));
    EXPECT_EQ(device->GetMaxPosition(num), 8u);
    EXPECT_EQ(device->m_SecondaryBuffers[num].bits, 8u);
    EXPECT_EQ(device->m_SecondaryBuffers[num].channels, 1u);
    // The entries vary one value at a time from a loadable 8 bytes, 8000 Hz, 8 bits, mono: bit
    // depth, channels, frequency too low, frequency too high, and size zero.
    struct Case {
        uINT32 size, freq, bits, channels;
    } bad[] = {
        {8, 8000, 24, 1}, {8, 8000, 8, 3}, {8, 99, 8, 1}, {8, 200001, 8, 1}, {0, 8000, 8, 1}};
    std::vector<uCHAR8> bytes(8, 1);
    for (const Case &c : bad) {
        EXPECT_FALSE(device->LoadPcmData(num, bytes.data(), c.size, c.freq, c.bits, c.channels));
        // The first bad load finds a loaded buffer and must empty it; the following ones must
        // leave it empty.
        EXPECT_FALSE(device->m_SecondaryBuffers[num].loaded);
        EXPECT_EQ(device->m_SecondaryBuffers[num].soundBuffer, nullptr);
    }
    EXPECT_EQ(log.CountAt("ERROR", RowWith(14, std::to_string(num))), 5);
    EXPECT_EQ(log.Count(RowWith(6, "0x80070057")), 5);
}

TEST_F(DirectSound, TheBaseFrameStepKeepsItsEmptyFrame) {
    device->UpdateForSoundPlay(30);
    EXPECT_TRUE(device->m_MixReady);
    // 44100 / 30 is 1470 frames for one step, and 1470 * 4 is 5880, the bytes of 16-bit stereo.
    EXPECT_EQ(device->m_MixBuffer.size(), 5880u);
}

TEST_F(DirectSound, AnExtraReferenceMakesTheDeviceReleaseFail) {
    qorv::platform::SoundDevice *object = device->GetDeviceObject();
    // A count of 2 after AddRef shows that the engine itself held exactly one reference.
    ASSERT_EQ(object->AddRef(), 2u);
    // The release drops only the engine's reference. The count left, 1, is taken as a failure and
    // ends up in m_LastResult and in row 6 as 0x1. The engine's pointer is cleared all the same,
    // so a second call has nothing to release and succeeds.
    EXPECT_FALSE(device->ReleaseDeviceObject());
    EXPECT_EQ(device->GetDeviceObject(), nullptr);
    EXPECT_EQ(device->m_LastResult, 1);
    const auto found = log.InOrder({RowWith(6, "0x1"), Row(11)});
    EXPECT_GE(found[0], 0);
    EXPECT_GE(found[1], 0);
    // The test must give back its own reference, through the pointer it took earlier, since the
    // engine no longer has it.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_TRUE(device->ReleaseDeviceObject()); // none left
}

TEST_F(DirectSound, AnExtraReferenceOnABufferFailsItsDeletion) {
    const uINT32 num = Load(audiotest::Pcm16(std::vector<int>(10, 100)), 44100, 16, 1);
    qorv::platform::SoundBuffer *buffer = device->GetSecondaryBuffer(num);
    ASSERT_NE(buffer, nullptr);
    buffer->AddRef();
    // As with the device, a reference left over makes the release report failure, yet the buffer
    // number is emptied. The pointer was fetched beforehand because it cannot be had from the
    // number afterwards.
    EXPECT_FALSE(device->ReleaseSecondaryBuffer(num));
    EXPECT_FALSE(device->m_SecondaryBuffers[num].loaded);
    EXPECT_EQ(log.CountAt("ERROR", RowWith(4, std::to_string(num))), 1);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(device->GetSecondaryBuffer(77), nullptr);
}

TEST(DirectSoundSetUp, FailedCreationLeavesADeviceWhoseOperationsFail) {
    audiotest::LogCapture log;
    // The forced result must be set before the singleton is created, which is why the fixture is
    // not used. It is put back straight after, so that later tests create a normal device.
    qorv::platform::SoundDevice::SetCreateResultForTesting(qorv::platform::AUDIO_E_NODRIVER);
    QorvDirectSound *device = QorvDirectSound::GetInstance();
    qorv::platform::SoundDevice::SetCreateResultForTesting(qorv::platform::AUDIO_OK);
    // GetInstance hands out an object even when the sound device could not be created; the failure
    // shows in the log and in the null device object.
    ASSERT_NE(device, nullptr);
    const auto setUp = log.InOrder({RowWith(6, "0x88780078"), Row(7)});
    EXPECT_GE(setUp[0], 0);
    EXPECT_GE(setUp[1], 0);
    EXPECT_EQ(device->GetDeviceObject(), nullptr);
    // Without a device there is no mix to record.
    EXPECT_FALSE(device->GetStatusPossibleCapture());
    qorvtest::TempDir work;
    // Widens the path one char at a time, which is right for plain ASCII paths only.
    std::wstring folder(work.path().begin(), work.path().end());
    EXPECT_EQ(device->startCapture(&folder[0], nullptr, nullptr), -1);
    EXPECT_EQ(log.CountAt("ERROR", "[CAPTURE] QorvDirectSoundCapture object is NULL."), 1);
    EXPECT_EQ(device->endCapture(), 0);
    // Both start at 7, a value not expected back, so the checks below prove that the call wrote
    // them. The status call succeeds even though no capture ever started.
    uINT32 elapsed = 7, state = 7;
    EXPECT_TRUE(device->getCaptureStatus(&elapsed, &state));
    EXPECT_EQ(state, 2u);
    EXPECT_EQ(elapsed, 0u);
    // With no device the master volume reads as silence, where a working device starts at 0.
    EXPECT_EQ(device->GetMasterVolume(), -10000);
    EXPECT_FALSE(device->SetMasterVolume(0));
    const uINT32 num = device->GetUsefulSecondaryBuffer();
    std::vector<uCHAR8> bytes(8, 0);
    EXPECT_FALSE(device->LoadPcmData(num, bytes.data(), 8, 44100, 16, 2));
    EXPECT_EQ(log.CountAt("ERROR", RowWith(14, std::to_string(num))), 1);
    EXPECT_EQ(device->GetPlayStatus(num), 2);
    QorvDirectSound::DeleteInstance();
}

TEST(DirectSoundSetUp, NoSoundCardFallsBackWithOneWarning) {
    audiotest::LogCapture log;
    // SDL takes its driver name from this variable, so it has to be set before the device is
    // created.
    setenv("SDL_AUDIODRIVER", "nosuch", 1);
    QorvDirectSound *device = QorvDirectSound::GetInstance();
    ASSERT_NE(device->GetDeviceObject(), nullptr);
    // What the machine lacks is told at the start, once, with no script line before the text;
    // the output itself still opens at the first sound.
    EXPECT_FALSE(device->GetDeviceObject()->OutputStarted());
    // The text begins with the bracket that closes the level tag, so it matches only if nothing
    // stands between the tag and the message.
    EXPECT_EQ(log.CountAt("WARNING", "] QorvDirectSound: No sound device could be opened; sound "
                                     "plays silently. (SDL_AUDIODRIVER=nosuch names no driver"),
              1);
    EXPECT_EQ(log.Count("[WARNING]"), 1);
    // The line naming the output is logged when the output opens, so it must be absent before the
    // first load.
    EXPECT_EQ(log.Count("Sound output"), 0);
    std::vector<uCHAR8> bytes(8, 0);
    {
        // The first sound comes from a script line; nothing more is told about the machine.
        qorv::Log::ScriptLineScope line(18);
        // The second load shows that neither the warning nor the output line is repeated for later
        // sounds.
        for (int i = 0; i < 2; ++i) {
            const uINT32 num = device->GetUsefulSecondaryBuffer();
            EXPECT_TRUE(device->LoadPcmData(num, bytes.data(), 8, 44100, 16, 2));
        }
    }
    // The variable now names a driver that would work, yet the output already chosen stays "null":
    // the choice is not made again while the device lives.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_STREQ(device->GetDeviceObject()->OutputName(), "null");
    EXPECT_EQ(log.CountAt("WARNING", "] QorvDirectSound: No sound device could be opened"), 1);
    EXPECT_EQ(log.CountAt("INFO", "] QorvDirectSound: Sound output: null, 44100 Hz."), 1);
    EXPECT_EQ(log.Count("[WARNING]"), 1);
    EXPECT_EQ(device->GetMasterVolume(), 0);
    QorvDirectSound::DeleteInstance();
}

TEST(DirectSoundSetUp, DeleteAndCreateAgain) {
    audiotest::ManualDeviceSeam seam;
    QorvDirectSound *first = QorvDirectSound::GetInstance();
    first->GetUsefulSecondaryBuffer();
    QorvDirectSound::DeleteInstance();
    // A second delete finds no instance and must do nothing.
    QorvDirectSound::DeleteInstance();
    QorvDirectSound *second = QorvDirectSound::GetInstance();
    // The buffer count is compared and not the pointers, since a new object may be given the
    // address of the old one. Zero shows that the buffer taken from the first device is not
    // carried over.
    EXPECT_EQ(second->GetMaxNumberOfBuffer(), 0u);
    QorvDirectSound::DeleteInstance();
}

TEST(DirectSoundSetUp, TheSdlDeviceLeavesSigintToTheHost) {
    audiotest::LogCapture log;
    // The dummy driver is part of SDL and needs no sound card, so the real SDL output can open on
    // any test machine.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    QorvDirectSound *device = QorvDirectSound::GetInstance();
    ASSERT_NE(device->GetDeviceObject(), nullptr);
    EXPECT_STREQ(device->GetDeviceObject()->OutputName(), "sdl");
    EXPECT_EQ(log.Count("[WARNING]"), 0);
    struct sigaction action;
    // With a null new action, sigaction only reads the current handler. It is checked while the
    // device exists and again after deletion, since SDL could change it at either point.
    ASSERT_EQ(sigaction(SIGINT, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
    QorvDirectSound::DeleteInstance();
    ASSERT_EQ(sigaction(SIGINT, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}
