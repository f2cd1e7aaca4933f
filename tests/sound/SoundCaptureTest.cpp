// The capture of the device's own mix into "@vyn-<clock>.wav", pumped by hand with the engine
// clock held still: wake sizes, formats, the request flag, folders, status and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <link.h>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AudioTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "ThreadStates.h"
#include "sound/CWaveFile.h"
#include "sound/QorvDirectSound.h"
#include "platform/Clock.h"
#include "platform/FolderListing.h"
#include "platform/audio/NullOutput.h"
#include "platform/audio/SoundDevice.h"

using qorv::QorvDirectSound;
using qorv::uCHAR8;
using qorv::uINT32;
using qorv::WAVEFORMATEX;

namespace {

std::atomic<std::uint64_t> g_now{0};
std::uint64_t FakeNow() {
    return g_now.load();
}

std::wstring Wide(const std::string &s) {
    return std::wstring(s.begin(), s.end());
}

WAVEFORMATEX Format(uINT32 rate, std::uint16_t bits, std::uint16_t channels) {
    WAVEFORMATEX f = {};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// A 16-bit mono sine of `seconds` at 44100 Hz.
std::vector<uCHAR8> Tone(double hz, double seconds, double amplitude = 0.5) {
    std::vector<int> samples;
    const int count = static_cast<int>(44100 * seconds);
    for (int i = 0; i < count; ++i) {
        samples.push_back(
            static_cast<int>(32767 * amplitude * std::sin(2 * M_PI * hz * i / 44100)));
    }
    return audiotest::Pcm16(samples);
}

// The names of "@vyn-*.wav" files in a folder.
std::vector<std::string> Recordings(const std::string &folder) {
    std::vector<qorv::platform::FolderEntry> entries;
    qorv::platform::ListFolder(folder, entries);
    std::vector<std::string> names;
    for (const auto &e : entries) {
        if (e.name.rfind("@vyn-", 0) == 0 && e.name.size() > 4 &&
            e.name.compare(e.name.size() - 4, 4, ".wav") == 0) {
            names.push_back(e.name);
        }
    }
    return names;
}

struct WaveContent {
    WAVEFORMATEX format = {};
    std::vector<uCHAR8> data;
};

WaveContent ReadWave(const std::string &path) {
    WaveContent content;
    qorv::CWaveFile file;
    EXPECT_EQ(file.Open(Wide(path).c_str(), nullptr, 1), qorv::S_OK) << path;
    if (!file.IsOpen()) {
        return content;
    }
    content.format = *file.GetFormat();
    content.data.resize(file.GetSize());
    uINT32 read = 0;
    if (!content.data.empty()) {
        EXPECT_EQ(file.Read(static_cast<uINT32>(content.data.size()), content.data.data(), &read),
                  qorv::S_OK);
    }
    EXPECT_EQ(read, content.data.size());
    file.Close();
    return content;
}

// Holds the dynamic loader's list of objects (the lock dl_iterate_phdr takes) until released, or
// for 30 s at most: a library loaded meanwhile waits, as on a machine where loading it is slow.
class LoaderHold {
public:
    LoaderHold() : released_(release_.get_future()) {
        std::future<void> held = held_.get_future();
        thread_ = std::thread([this] { dl_iterate_phdr(&LoaderHold::Hold, this); });
        held.wait();
    }
    ~LoaderHold() { Release(); }
    LoaderHold(const LoaderHold &) = delete;
    LoaderHold &operator=(const LoaderHold &) = delete;
    void Release() {
        if (thread_.joinable()) {
            release_.set_value();
            thread_.join();
        }
    }

private:
    static int Hold(dl_phdr_info *, std::size_t, void *data) {
        auto *self = static_cast<LoaderHold *>(data);
        self->held_.set_value();
        self->released_.wait_for(std::chrono::seconds(30));
        return 1; // the first object is enough
    }

    std::promise<void> held_;
    std::promise<void> release_;
    std::future<void> released_;
    std::thread thread_;
};

class SoundCapture : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 5000;
        qorv::platform::Clock::SetClockFunction(&FakeNow);
        QorvDirectSound::SetCaptureWakeObserverForTesting([this](uINT32 bytes) {
            std::lock_guard<std::mutex> lock(mutex);
            wakes.push_back(bytes);
        });
        device = QorvDirectSound::GetInstance();
        ASSERT_NE(seam.Output(), nullptr);
    }
    void TearDown() override {
        QorvDirectSound::DeleteInstance();
        QorvDirectSound::SetCaptureWakeObserverForTesting(nullptr);
        qorv::platform::Clock::RestoreDefaultClock();
    }

    std::wstring Folder() const { return Wide(work.path() + "/"); }
    uINT32 State() {
        uINT32 state = 99;
        device->getCaptureStatus(nullptr, &state);
        return state;
    }
    bool WaitFor(const std::function<bool()> &condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::size_t WakeCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return wakes.size();
    }
    // Pumps in 10 ms steps of the 44100 Hz output.
    void PumpSeconds(double seconds) {
        const int steps = static_cast<int>(std::lround(seconds * 100));
        for (int i = 0; i < steps; ++i) {
            seam.Output()->Pump(441);
        }
    }
    uINT32 PlayTone(const std::vector<uCHAR8> &pcm) {
        const uINT32 num = device->GetUsefulSecondaryBuffer();
        EXPECT_TRUE(device->LoadPcmData(num, const_cast<uCHAR8 *>(pcm.data()),
                                        static_cast<uINT32>(pcm.size()), 44100, 16, 1));
        EXPECT_TRUE(device->Play(num));
        return num;
    }
    // Starts capturing on `request` and waits until the capture thread sleeps in its wait for
    // the request: whatever it does before that wait (a file, a clock reading) has been done.
    void StartWaiting(bool *request) {
        const std::set<std::string> before = qorvtest::ThreadIds();
        std::wstring folder = Folder();
        ASSERT_EQ(device->startCapture(&folder[0], nullptr, request), 0);
        ASSERT_TRUE(WaitFor([&] {
            for (const std::string &task : qorvtest::ThreadIds())
                if (before.count(task) == 0 && qorvtest::ThreadState(task) == 'S')
                    return true;
            return false;
        })) << "the capture thread never waited";
    }
    // Starts recording at once and waits until the mix is tapped.
    void StartRecording(WAVEFORMATEX *format) {
        WCS16Buffer folder = Folder();
        ASSERT_EQ(device->startCapture(&folder[0], format, nullptr), 0);
        ASSERT_TRUE(WaitFor([&] { return State() == 1; }));
    }
    using WCS16Buffer = std::wstring;

    audiotest::LogCapture log;
    audiotest::ManualDeviceSeam seam;
    qorvtest::TempDir work;
    QorvDirectSound *device = nullptr;
    std::mutex mutex;
    std::vector<uINT32> wakes;
};

} // namespace

TEST_F(SoundCapture, TheDeviceCanCapture) {
    EXPECT_TRUE(device->GetStatusPossibleCapture());
}

TEST_F(SoundCapture, TwoAndAHalfSecondsComeInWholeSecondWakesAndTheRestAtTheEnd) {
    WAVEFORMATEX format = Format(44100, 16, 2);
    PlayTone(Tone(440, 3));
    StartRecording(&format);
    PumpSeconds(1);
    ASSERT_TRUE(WaitFor([&] { return WakeCount() == 1; }));
    PumpSeconds(1);
    ASSERT_TRUE(WaitFor([&] { return WakeCount() == 2; }));
    PumpSeconds(0.5);
    EXPECT_EQ(device->endCapture(), 0);
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(wakes, (std::vector<uINT32>{176400, 176400, 88200}));
    const auto names = Recordings(work.path());
    ASSERT_EQ(names, std::vector<std::string>{"@vyn-0000000000005000.wav"});
    const WaveContent wave = ReadWave(work.file(names[0]));
    EXPECT_EQ(wave.data.size(), 441000u);
    EXPECT_EQ(wave.format.nSamplesPerSec, 44100u);
    EXPECT_EQ(wave.format.nChannels, 2);
    EXPECT_EQ(wave.format.wBitsPerSample, 16);
    // Both channels carry the mono tone.
    ASSERT_GT(wave.data.size(), 4000u);
    EXPECT_EQ(wave.data[4000], wave.data[4002]);
    EXPECT_EQ(wave.data[4001], wave.data[4003]);
}

TEST_F(SoundCapture, AFeedThatNeverPausesIsWrittenOutASecondAtATime) {
    WAVEFORMATEX format = Format(44100, 16, 2);
    PlayTone(Tone(440, 3));
    StartRecording(&format);
    // The render pass runs far faster than real time and never lets the tap run dry.
    std::atomic<bool> done{false};
    std::thread render([&] {
        while (!done) {
            seam.Output()->Pump(441);
        }
    });
    // Until the ring has been written out a few times over.
    const bool wrote = WaitFor([&] { return WakeCount() >= 6; });
    done = true;
    render.join();
    ASSERT_TRUE(wrote);
    ASSERT_EQ(device->endCapture(), 0);
    // A write never holds more than a second plus one pop of the two-second ring.
    const uINT32 limit = 3 * 176400;
    uINT32 total = 0;
    ASSERT_FALSE(wakes.empty());
    for (uINT32 bytes : wakes) {
        EXPECT_LE(bytes, limit);
        total += bytes;
    }
    const auto names = Recordings(work.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(ReadWave(work.file(names[0])).data.size(), total);
}

TEST_F(SoundCapture, EightBitMonoIsUnsignedAndKeepsThePitch) {
    WAVEFORMATEX format = Format(8000, 8, 1);
    StartRecording(&format);
    PumpSeconds(0.5); // silence first
    const uINT32 num = PlayTone(Tone(440, 2));
    // The ring holds two seconds: give the thread each second before the next. The thread
    // wakes at the first second while the rest is still being fed, so one wake can write a
    // second and then the part that came meanwhile: count at least, not exactly.
    PumpSeconds(1);
    ASSERT_TRUE(WaitFor([&] { return WakeCount() >= 1; }));
    PumpSeconds(1);
    ASSERT_TRUE(WaitFor([&] { return WakeCount() >= 2; }));
    device->Stop(num);
    ASSERT_EQ(device->endCapture(), 0);
    const auto names = Recordings(work.path());
    ASSERT_EQ(names.size(), 1u);
    const std::string path = work.file(names[0]);
    const WaveContent wave = ReadWave(path);
    EXPECT_EQ(wave.format.nSamplesPerSec, 8000u);
    EXPECT_EQ(wave.format.wBitsPerSample, 8);
    EXPECT_NEAR(static_cast<double>(wave.data.size()), 20000.0, 80.0);
    ASSERT_GT(wave.data.size(), 3000u);
    for (std::size_t i = 200; i < 3000; ++i) {
        ASSERT_EQ(wave.data[i], 128) << i;
    }
    const std::string tone = work.file("tone.wav");
    ASSERT_EQ(qorvtest::RunProcess("sox", {path, tone, "trim", "0.6", "1.8"}).exitCode, 0);
    const auto stat = qorvtest::RunProcess("sox", {tone, "-n", "stat"});
    ASSERT_EQ(stat.exitCode, 0) << stat.err;
    const std::size_t at = stat.err.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << stat.err;
    EXPECT_NEAR(std::atof(stat.err.c_str() + at + 18), 440.0, 5.0) << stat.err;
}

// The converter comes from the media module, loaded at the first capture. Its load is held back
// here (run alone, as ctest does, this is the process's first): the mix from the start on must
// still reach the file, as on a busy machine where the load outlasts a short capture.
TEST_F(SoundCapture, TheMixIsTappedWhileTheConverterIsStillLoading) {
    WAVEFORMATEX format = Format(44100, 16, 2);
    PlayTone(Tone(441, 1));
    LoaderHold hold;
    std::wstring folder = Folder();
    ASSERT_EQ(device->startCapture(&folder[0], &format, nullptr), 0);
    ASSERT_TRUE(WaitFor([&] { return State() == 1; })) << "the tap waited for the media module";
    PumpSeconds(0.1);
    hold.Release();
    EXPECT_EQ(device->endCapture(), 0);
    const auto names = Recordings(work.path());
    ASSERT_EQ(names.size(), 1u);
    const WaveContent wave = ReadWave(work.file(names[0]));
    ASSERT_EQ(wave.data.size(), 17640u);
    // The tone at half scale, not silence: ten whole periods, each with its crest near 16383.
    int crest = 0;
    for (std::size_t i = 0; i + 1 < wave.data.size(); i += 2) {
        const int sample = static_cast<std::int16_t>(wave.data[i] | (wave.data[i + 1] << 8));
        crest = std::max(crest, sample);
    }
    EXPECT_NEAR(crest, 16383, 200);
}

TEST_F(SoundCapture, ARequestThatNeverComesWritesNothing) {
    work.write("@vyn-0000000000000001.wav", "old");
    work.write("@vyn-keep/inner.txt", "a folder of that name stays");
    bool request = false;
    StartWaiting(&request);
    PumpSeconds(0.2);
    EXPECT_EQ(State(), 0u);
    // The end wakes the waiting thread (a hang is ended by the test's time-out).
    EXPECT_EQ(device->endCapture(), 0);
    EXPECT_EQ(State(), 2u);
    EXPECT_TRUE(Recordings(work.path()).empty());
    EXPECT_EQ(qorvtest::TempDir::read(work.file("@vyn-keep/inner.txt")),
              "a folder of that name stays");
    EXPECT_TRUE(wakes.empty());
}

TEST_F(SoundCapture, TheRaisedRequestStartsTheFileWithTheClockOfThatMoment) {
    bool request = false;
    StartWaiting(&request);
    g_now = 7777;
    __atomic_store_n(&request, true, __ATOMIC_RELEASE);
    ASSERT_TRUE(WaitFor([&] { return State() == 1; }));
    PumpSeconds(0.1);
    EXPECT_EQ(device->endCapture(), 0);
    EXPECT_EQ(Recordings(work.path()), std::vector<std::string>{"@vyn-0000000000007777.wav"});
    EXPECT_EQ(ReadWave(work.file("@vyn-0000000000007777.wav")).data.size(), 17640u);
}

TEST_F(SoundCapture, AClockPastTwoToTheThirtyFirstIsWrittenUnsigned) {
    g_now = 2147483648ull + 5;
    StartRecording(nullptr);
    device->endCapture();
    EXPECT_EQ(Recordings(work.path()), std::vector<std::string>{"@vyn-0000002147483653.wav"});
}

TEST_F(SoundCapture, TheFolderGetsOneSlash) {
    for (const std::string &tail : {std::string(), std::string("/")}) {
        SCOPED_TRACE("tail '" + tail + "'");
        qorvtest::TempDir dir;
        std::wstring folder = Wide(dir.path() + tail);
        ASSERT_EQ(device->startCapture(&folder[0], nullptr, nullptr), 0);
        EXPECT_EQ(std::wstring(device->m_CaptureFolder), Wide(dir.path() + "/"));
        ASSERT_TRUE(WaitFor([&] { return State() == 1; }));
        device->endCapture();
        EXPECT_EQ(Recordings(dir.path()).size(), 1u);
    }
}

TEST_F(SoundCapture, StartingTwiceIsRefused) {
    StartRecording(nullptr);
    std::wstring folder = Folder();
    EXPECT_EQ(device->startCapture(&folder[0], nullptr, nullptr), -1);
    EXPECT_EQ(log.CountAt("ERROR", "[CAPTURE] already capturing."), 1);
    EXPECT_EQ(device->endCapture(), 0);
    EXPECT_EQ(Recordings(work.path()).size(), 1u);
}

TEST_F(SoundCapture, StatusWithoutAStatePointerStillGivesTheElapsedTime) {
    StartRecording(nullptr);
    g_now = 5000 + 1234;
    PumpSeconds(1);
    ASSERT_TRUE(WaitFor([&] { return WakeCount() == 1; }));
    uINT32 elapsed = 0;
    EXPECT_TRUE(device->getCaptureStatus(&elapsed, nullptr));
    EXPECT_EQ(elapsed, 1234u);
    EXPECT_TRUE(device->getCaptureStatus(nullptr, nullptr));
    device->endCapture();
}

TEST_F(SoundCapture, EndingWithoutAStartOnlySetsTheState) {
    EXPECT_EQ(device->endCapture(), 0);
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(device->m_hCaptureThread, nullptr);
    EXPECT_EQ(device->m_pWaveFile, nullptr);
}

// The device keeps the failure, the file and the system's reason, for the player, which tells
// it once and ends the capture as failed.
TEST_F(SoundCapture, AFolderThatCannotHoldTheFileIsKeptAsTheFailureAndTheCaptureStillEnds) {
    work.write("plain", "a file, not a folder");
    std::wstring folder = Wide(work.file("plain") + "/sub");
    ASSERT_EQ(device->startCapture(&folder[0], nullptr, nullptr), 0);
    ASSERT_TRUE(WaitFor([&] { return State() == 1; }));
    PumpSeconds(1.2);
    // The thread goes on without a file until the end wakes it (a hang is ended by the test's
    // time-out).
    EXPECT_EQ(device->endCapture(), 0);
    std::string file;
    std::string cause;
    ASSERT_TRUE(device->getCaptureFailure(file, cause));
    EXPECT_EQ(file.rfind(work.file("plain") + "/sub/@vyn-", 0), 0u) << file;
    EXPECT_EQ(cause, "Not a directory");
    EXPECT_EQ(log.CountAt("ERROR", ""), 0);
    EXPECT_TRUE(wakes.empty());
    // The next start clears it.
    std::wstring good = Folder();
    ASSERT_EQ(device->startCapture(&good[0], nullptr, nullptr), 0);
    EXPECT_FALSE(device->getCaptureFailure(file, cause));
    device->endCapture();
}

TEST_F(SoundCapture, AnUnsupportedFormatIsRefused) {
    WAVEFORMATEX format = Format(44100, 24, 2);
    std::wstring folder = Folder();
    EXPECT_EQ(device->startCapture(&folder[0], &format, nullptr), -1);
    EXPECT_EQ(device->m_hCaptureThread, nullptr);
    EXPECT_EQ(device->endCapture(), 0);
}

TEST(SoundCaptureNullOutput, ASecondOnTheSilentOutputsClockGivesASecondOfWave) {
    // The null output renders what its clock says elapsed; on a stepped clock that is exact
    // however busy the machine is.
    audiotest::LogCapture log;
    g_now = 5000;
    qorv::platform::Clock::SetClockFunction(&FakeNow);
    qorv::platform::NullOutput *output = nullptr;
    qorv::platform::SoundDevice::SetOutputFactoryForTesting([&output]() {
        auto made = std::make_unique<qorv::platform::NullOutput>(44100);
        output = made.get();
        return std::unique_ptr<qorv::platform::AudioOutput>(std::move(made));
    });
    qorvtest::TempDir work;
    QorvDirectSound *device = QorvDirectSound::GetInstance();
    std::wstring folder = Wide(work.path());
    ASSERT_EQ(device->startCapture(&folder[0], nullptr, nullptr), 0);
    ASSERT_NE(output, nullptr);
    uINT32 state = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (device->getCaptureStatus(nullptr, &state) && state != 1 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(state, 1u);
    const std::uint64_t before = output->FramesDone();
    for (int step = 1; step <= 100; ++step) {
        g_now += 10;
        ASSERT_TRUE(output->WaitForFrames(before + 441u * step, std::chrono::seconds(60)));
    }
    device->endCapture();
    QorvDirectSound::DeleteInstance();
    qorv::platform::SoundDevice::SetOutputFactoryForTesting(nullptr);
    qorv::platform::Clock::RestoreDefaultClock();
    const auto names = Recordings(work.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(ReadWave(work.file(names[0])).data.size(), 176400u);
}
