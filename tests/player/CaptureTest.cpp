// Capture control in the player on the NULL driver with no display: the host's settings, the
// settings dialog and the capturing panel through a scripted dialog host, the output names, the
// status record, the request flag and the threads of a host. The sound capture records a
// pumped output; the encoding is watched through its test seam.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AudioTestSupport.h"
#include "CaptureTestSupport.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "TempDir.h"
#include "ThreadStates.h"
#include "ThreadWait.h"
#include "sound/Sound.h"
#include "platform/FolderListing.h"
#include "player/CaptureOutput.h"

namespace {

using qorv::QorvPlayer;
using Status = qorv::QorvPlayer::QORVPLAYERCAPTURESTATUS;

const wchar_t kHeader[] = L"//! QORV Version 3.0\n";

std::wstring Wide(const std::string &text) {
    return std::wstring(text.begin(), text.end());
}

std::string Narrow(const std::wstring &text) {
    std::string out;
    for (wchar_t c : text) {
        out += static_cast<char>(c);
    }
    return out;
}

//! n lines of captionout().
std::wstring Lines(int n) {
    std::wstring body = kHeader;
    for (int i = 0; i < n; ++i) {
        body += L"captionout()\n";
    }
    return body;
}

std::vector<std::string> NamesWith(const std::string &folder, const std::string &prefix,
                                   const std::string &suffix) {
    std::vector<qorv::platform::FolderEntry> entries;
    qorv::platform::ListFolder(folder, entries);
    std::vector<std::string> names;
    for (const auto &entry : entries) {
        if (entry.name.rfind(prefix, 0) == 0 && entry.name.size() >= suffix.size() &&
            entry.name.compare(entry.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(entry.name);
        }
    }
    return names;
}

//! The names so in the capture's own folders ("vyn-capture-…") in the work folder `folder`.
std::vector<std::string> CaptureNamesWith(const std::string &folder, const std::string &prefix,
                                          const std::string &suffix) {
    std::vector<std::string> names;
    for (const std::string &own : NamesWith(folder, "vyn-capture-", "")) {
        for (std::string &name : NamesWith(folder + "/" + own, prefix, suffix)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

struct EncodeCall {
    std::string workFolder;
    std::string video;
    std::string thumbnail;
    qorv::uINT32 thumbnailTime = 0;
};

//! Records the encodings instead of running them.
class EncodeRecorder {
public:
    EncodeRecorder() {
        qorv::CaptureOutput::SetEncoderForTesting(
            [this](qorv::CToWMV &, const qorv::WCS16 *work, const qorv::WCS16 *video,
                   const qorv::WCS16 *thumbnail, qorv::uINT32 time) {
                std::lock_guard<std::mutex> lock(mutex_);
                calls_.push_back({Narrow(work), Narrow(video), Narrow(thumbnail), time});
                return 0;
            });
    }
    ~EncodeRecorder() { qorv::CaptureOutput::SetEncoderForTesting(nullptr); }
    std::vector<EncodeCall> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<EncodeCall> calls_;
};

std::int64_t FakeCalendar() {
    return 1265015107; // 2010-02-01 09:05:07 UTC
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        player_.reset(qorv::createQorvplayer(160, 120, false));
        access_.reset(new qorv::QorvPlayerTestAccess(*player_));
        ASSERT_TRUE(access_->CanVideoEngineBeUsed());
    }
    void TearDown() override {
        access_.reset();
        player_.reset();
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }
    //! The host's settings with the test's folders: 320x240, 30 frames, 44100/16/2.
    void GiveSettings(const wchar_t *name = L"clip.wmv") {
        player_->setCaptureParameter(Wide(work_.path()).c_str(), Wide(out_.path()).c_str(), name, 2,
                                     3, 2, 3, 2, 2, false);
    }
    bool PlayCapture(std::wstring text) { return player_->playScript(&text[0], nullptr, true); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            player_->Draw();
        }
    }
    Status Query(qorv::uINT32 size = 24) {
        Status status;
        std::memset(&status, 0x5A, sizeof status);
        status.size = size;
        lastResult_ = player_->getCaptureStatus(&status);
        return status;
    }

    qorvtest::TempDir work_;
    qorvtest::TempDir out_;
    playertest::ScriptedDialogs dialogs_;
    audiotest::ManualDeviceSeam sound_;
    EncodeRecorder encoder_;
    playertest::FixtureFolder folder_;
    std::unique_ptr<QorvPlayer> player_;
    std::unique_ptr<qorv::QorvPlayerTestAccess> access_;
    bool lastResult_ = false;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

// ---- setCaptureParameter ----

using CaptureParameter = CaptureTest;

TEST_F(CaptureParameter, CodeTablesApplyOnlyListedValues) {
    const struct {
        int size, rate, quality, sampleRate, bits, channels;
        qorv::uINT32 sizeIndex;
        std::int32_t frameDuration, qualityValue;
        qorv::uINT32 rateHz, bitsValue, channelsValue;
        int videoWidth;
        std::int64_t frameTime;
    } cases[] = {
        {3, 3, 3, 3, 2, 2, 2, 333333, 100, 44100, 16, 2, 640, 333333},
        {1, 1, 1, 1, 1, 1, 0, 1000000, 20, 8000, 8, 1, 160, 0}, // size 0: every frame
        {2, 2, 2, 2, 2, 2, 1, 666666, 50, 22050, 16, 2, 320, 666666},
        // Size 4, rate 0 and the others unlisted: everything kept.
        {4, 0, 0, 4, 3, 3, 1, 666666, 50, 22050, 16, 2, 320, 666666},
        {0, 3, 255, 0, 0, 0, 1, 333333, 50, 22050, 16, 2, 320, 333333},
    };
    for (const auto &c : cases) {
        player_->setCaptureParameter(
            nullptr, nullptr, nullptr, static_cast<qorv::uCHAR8>(c.size),
            static_cast<qorv::uCHAR8>(c.rate), static_cast<qorv::uCHAR8>(c.quality),
            static_cast<qorv::uCHAR8>(c.sampleRate), static_cast<qorv::uCHAR8>(c.bits),
            static_cast<qorv::uCHAR8>(c.channels), true);
        const qorv::CToWMV &capture = access_->Capture();
        const std::string label = std::to_string(c.size) + "/" + std::to_string(c.rate);
        EXPECT_EQ(capture.m_SizeIndex, c.sizeIndex) << label;
        EXPECT_EQ(capture.m_FrameDuration, c.frameDuration) << label;
        EXPECT_EQ(capture.m_Quality, c.qualityValue) << label;
        EXPECT_EQ(capture.m_SamplesPerSec, c.rateHz) << label;
        EXPECT_EQ(capture.m_BitsPerSample, c.bitsValue) << label;
        EXPECT_EQ(capture.m_Channels, c.channelsValue) << label;
        // The media types follow.
        const auto *info =
            reinterpret_cast<const qorv::VIDEOINFOHEADER *>(capture.m_pVideoMediaType->pbFormat);
        EXPECT_EQ(info->bmiHeader.biWidth, c.videoWidth) << label;
        EXPECT_EQ(info->AvgTimePerFrame, c.frameTime) << label;
        const auto *wave =
            reinterpret_cast<const qorv::WAVEFORMATEX *>(capture.m_pAudioMediaType->pbFormat);
        EXPECT_EQ(wave->nSamplesPerSec, c.rateHz) << label;
        EXPECT_EQ(wave->nBlockAlign, c.bitsValue / 8 * c.channelsValue) << label;
    }
    EXPECT_FALSE(access_->ShowSettingsDialog());
}

TEST_F(CaptureParameter, FoldersNameAndMixer) {
    const std::wstring before = access_->Capture().m_OutputFolder;
    player_->setCaptureParameter(L"/work/w", nullptr, L"a.wmv", 0, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(std::wstring(access_->Capture().m_WorkFolder), L"/work/w");
    EXPECT_EQ(std::wstring(access_->Capture().m_OutputFolder), before); // null keeps it
    ASSERT_NE(access_->CustomOutputName(), nullptr);
    EXPECT_EQ(*access_->CustomOutputName(), L"a.wmv");
    EXPECT_FALSE(access_->Capture().m_AutoMixer);
    // No name: none; a folder longer than the field is cut to 259 characters.
    const std::wstring longFolder(300, L'x');
    player_->setCaptureParameter(nullptr, longFolder.c_str(), nullptr, 0, 0, 0, 0, 0, 0, true);
    EXPECT_EQ(access_->CustomOutputName(), nullptr);
    EXPECT_EQ(std::wstring(access_->Capture().m_OutputFolder), std::wstring(259, L'x'));
    EXPECT_TRUE(access_->Capture().m_AutoMixer);
}

// ---- Output names ----

TEST(CaptureNames, PathsOfTheVideoAndTheThumbnail) {
    std::tm local = {};
    local.tm_year = 110;
    local.tm_mon = 1;
    local.tm_mday = 1;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    const struct {
        const wchar_t *folder;
        const wchar_t *name;
        const wchar_t *video;
        const wchar_t *thumbnail;
    } cases[] = {
        {L"/out", L"clip.wmv", L"/out/clip.wmv", L"/out/clip.jpg"},
        {L"/out/", L"clip.wmv", L"/out/clip.wmv", L"/out/clip.jpg"},
        {L"C:\\out\\", L"clip.wmv", L"C:\\out\\clip.wmv", L"C:\\out\\clip.jpg"},
        {L"/out", L"clip", L"/out/clip", L"/out/clip.jpg"},
        {L"/o.d/x", L"sub/clip", L"/o.d/x/sub/clip", L"/o.d/x/sub/clip.jpg"},
        {L"/out", L"clip.v1.wmv", L"/out/clip.v1.wmv", L"/out/clip.v1.jpg"},
        {L"/out", nullptr, L"/out/vyn-20100201090507.wmv", L"/out/vyn-20100201090507.jpg"},
        // The folder is plain text, never a format.
        {L"/o%d%s%ls", nullptr, L"/o%d%s%ls/vyn-20100201090507.wmv",
         L"/o%d%s%ls/vyn-20100201090507.jpg"},
        {L"", nullptr, L"/vyn-20100201090507.wmv", L"/vyn-20100201090507.jpg"},
    };
    for (const auto &c : cases) {
        std::wstring video;
        std::wstring thumbnail;
        const std::wstring name = c.name != nullptr ? c.name : L"";
        qorv::CaptureOutput::BuildPaths(c.folder, c.name != nullptr ? &name : nullptr, local, video,
                                        thumbnail);
        EXPECT_EQ(video, c.video) << Narrow(c.folder);
        EXPECT_EQ(thumbnail, c.thumbnail) << Narrow(c.folder);
    }
}

using CaptureStop = CaptureTest;

TEST_F(CaptureStop, NamedOutputInAFolderWithoutSlash) {
    GiveSettings(L"clip.wmv");
    ASSERT_TRUE(PlayCapture(Lines(5)));
    Frames(3);
    player_->stop();
    const auto calls = encoder_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].video, out_.path() + "/clip.wmv");
    EXPECT_EQ(calls[0].thumbnail, out_.path() + "/clip.jpg");
    // A folder of the capture's own in the work folder, named with this process, gone once the
    // capture is done.
    const std::string own = work_.path() + "/vyn-capture-" + std::to_string(getpid()) + "-";
    EXPECT_EQ(calls[0].workFolder.compare(0, own.size(), own), 0) << calls[0].workFolder;
    EXPECT_EQ(calls[0].workFolder.size(), own.size() + 7) << calls[0].workFolder;
    EXPECT_TRUE(NamesWith(work_.path(), "vyn-capture-", "").empty());
    EXPECT_EQ(calls[0].thumbnailTime, 0u);
}

TEST_F(CaptureStop, UnnamedOutputTakesTheLocalTimeOfTheStop) {
    const char *tz = std::getenv("TZ");
    const std::string savedTz = tz != nullptr ? tz : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    qorv::CaptureOutput::SetTimeSourceForTesting(&FakeCalendar);
    GiveSettings(nullptr);
    ASSERT_TRUE(PlayCapture(Lines(5)));
    Frames(2);
    player_->stop();
    qorv::CaptureOutput::SetTimeSourceForTesting(nullptr);
    if (tz != nullptr) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    const auto calls = encoder_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].video, out_.path() + "/vyn-20100201090507.wmv");
    EXPECT_EQ(calls[0].thumbnail, out_.path() + "/vyn-20100201090507.jpg");
}

// A folder that a killed capture left is removed by the next capture's start because no
// process holds its lock, even when its name carries a pid that is alive (in a container the
// next player often has the killed one's pid: here, this process's own). One whose lock is held
// stays.
TEST_F(CaptureStop, ALeftFolderGoesByItsLockNotByItsPid) {
    const std::string pid = std::to_string(getpid());
    const std::string left = work_.path() + "/vyn-capture-" + pid + "-aaaaaa";
    const std::string held = work_.path() + "/vyn-capture-" + pid + "-bbbbbb";
    ASSERT_EQ(mkdir(left.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(held.c_str(), 0700), 0);
    work_.write("vyn-capture-" + pid + "-aaaaaa/vyn-0000000000000033.jpg", "frame");
    const int lock = open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    GiveSettings(L"clip.wmv");
    ASSERT_TRUE(PlayCapture(Lines(5)));
    Frames(2);
    struct stat info;
    EXPECT_NE(lstat(left.c_str(), &info), 0) << "the unlocked folder stays";
    EXPECT_EQ(lstat(held.c_str(), &info), 0) << "the locked folder went";
    player_->stop();
    close(lock);
    ASSERT_EQ(encoder_.Calls().size(), 1u);
}

// A child the host forks during a capture, which ends with exit() (as after a failed exec),
// leaves its parent's capture alone: the folder stays and the stop writes the video.
TEST_F(CaptureStop, AForkedChildsExitLeavesTheParentsCapture) {
    GiveSettings(L"clip.wmv");
    ASSERT_TRUE(PlayCapture(Lines(5)));
    Frames(3);
    const std::vector<std::string> own = NamesWith(work_.path(), "vyn-capture-", "");
    ASSERT_EQ(own.size(), 1u);
    const std::string folder = work_.path() + "/" + own[0];
    const pid_t child = fork();
    if (child == 0) {
        std::exit(0);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    for (int i = 0; i < 500; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) {
            break;
        }
        status = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (status == -1) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not exit";
    struct stat info;
    EXPECT_EQ(lstat(folder.c_str(), &info), 0) << "the child removed the parent's capture folder";
    Frames(3);
    player_->stop();
    const auto calls = encoder_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].workFolder.substr(0, folder.size()), folder);
    EXPECT_EQ(calls[0].video, out_.path() + "/clip.wmv");
}

// Each panel button ends the capture by itself, as a stop does: Save encodes once (with the
// thumbnail of line 2), Cancel writes no video; the work files go in both. The play did not run
// to its end, so it is told as stopped, not as ended, and a host's stop after it ends nothing
// more.
TEST_F(CaptureStop, ThePanelsButtonsStopThePlayWithoutEndingIt) {
    const struct {
        int choice;
        std::size_t encoded;
    } cases[] = {{1, 1}, {2, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE("choice " + std::to_string(c.choice));
        const std::size_t encodedBefore = encoder_.Calls().size();
        const int hiddenBefore = dialogs_.hidden;
        GiveSettings();
        access_->SetThumbnailLine(2);
        ASSERT_TRUE(PlayCapture(Lines(50)));
        Frames(5);
        ASSERT_TRUE(player_->getStatusPlay());
        EXPECT_EQ(dialogs_.texts.caption, L"Now Capturing...");
        EXPECT_EQ(dialogs_.texts.saveText, L"Save up to Now");
        EXPECT_EQ(dialogs_.texts.cancelText, L"Cancel");
        // The recording has been opened by now.
        for (int i = 0; i < 200 && CaptureNamesWith(work_.path(), "@vyn-", ".wav").empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(CaptureNamesWith(work_.path(), "@vyn-", ".wav").empty());
        dialogs_.Choose(c.choice);
        EXPECT_EQ(access_->DialogChoice(), c.choice);
        EXPECT_FALSE(access_->Capturing());
        EXPECT_FALSE(player_->didPlayEnd());
        EXPECT_FALSE(player_->getStatusPlay());
        EXPECT_TRUE(player_->getStatusPause());
        EXPECT_EQ(dialogs_.hidden, hiddenBefore + 1);
        auto calls = encoder_.Calls();
        ASSERT_EQ(calls.size(), encodedBefore + c.encoded);
        if (c.encoded != 0) {
            EXPECT_NE(calls.back().thumbnailTime, 0u); // taken at line 2
        }
        EXPECT_TRUE(NamesWith(work_.path(), "@vyn-", "").empty());
        EXPECT_TRUE(NamesWith(work_.path(), "vyn-", "").empty());
        // Frames after it play nothing more, and a late press or the host's stop end nothing.
        Frames(5);
        EXPECT_FALSE(player_->getStatusPlay());
        EXPECT_FALSE(player_->didPlayEnd());
        dialogs_.Choose(1);
        player_->stop();
        EXPECT_EQ(encoder_.Calls().size(), encodedBefore + c.encoded);
        EXPECT_FALSE(player_->didPlayEnd());
    }
}

// A button pressed while the call that starts the capture is still in the host's dialogs: the
// stop it asks is kept for that call's end, so the play never starts and is not told as ended
// (the press used to be overwritten by the start, which played on).
TEST_F(CaptureStop, APanelButtonDuringTheStartStopsThePlayOnceItIsSetUp) {
    GiveSettings();
    dialogs_.CallInside("ShowCapturing", [&] { dialogs_.Choose(2); });
    ASSERT_TRUE(PlayCapture(Lines(50)));
    EXPECT_FALSE(access_->Capturing());
    Frames(5);
    EXPECT_FALSE(player_->getStatusPlay());
    EXPECT_FALSE(player_->didPlayEnd());
    EXPECT_TRUE(encoder_.Calls().empty());
    EXPECT_TRUE(NamesWith(work_.path(), "@vyn-", "").empty());
}

// The same from an interrupt's capture, which starts within a frame: the kept stop is done once
// the frame has let go of the engine, in the same Draw.
TEST_F(CaptureStop, APanelButtonDuringAnInterruptsCaptureStopsThePlayInThatDraw) {
    GiveSettings();
    std::wstring main = Lines(50);
    ASSERT_TRUE(player_->playScript(&main[0], nullptr, false));
    Frames(3);
    ASSERT_TRUE(player_->getStatusPlay());
    dialogs_.CallInside("ShowCapturing", [&] { dialogs_.Choose(2); });
    const std::wstring interrupt = Lines(20);
    ASSERT_TRUE(player_->interruptScript(interrupt.c_str(), nullptr, true));
    Frames(1);
    EXPECT_FALSE(access_->Capturing());
    EXPECT_FALSE(player_->getStatusPlay());
    Frames(3);
    EXPECT_FALSE(player_->getStatusPlay());
    EXPECT_TRUE(encoder_.Calls().empty());
}

// ---- Starting ----

using CaptureStart = CaptureTest;

// A script file that cannot be played makes playScriptFile return false, and such a call starts
// nothing: no capture, no folder of its own; the retry with a script that plays captures under
// its own name.
TEST_F(CaptureStart, AScriptFileThatCannotBePlayedStartsNoCapture) {
    const std::string good = out_.write("good.qorv3", "//! QORV Version 3.0\r\nwait(time=100)\r\n");
    ASSERT_EQ(mkdir(work_.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(work_.file("pipe").c_str(), 0600), 0);
    // The same script as UTF-16 with its byte order mark.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("//! QORV Version 3.0\r\nwait(time=100)\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    const std::string wide = work_.write("wide.qorv3", utf16);
    const struct {
        const char *what;
        std::string path;
    } cases[] = {
        {"missing", work_.file("missing.qorv3")},
        {"a folder", work_.file("folder")},
        {"a pipe", work_.file("pipe")},
        {"UTF-16", wide},
    };
    std::size_t encoded = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GiveSettings(L"retry.wmv");
        const std::wstring path = Wide(c.path);
        EXPECT_FALSE(player_->playScriptFile(path.c_str(), nullptr, true));
        EXPECT_FALSE(access_->Capturing());
        Frames(2);
        EXPECT_TRUE(NamesWith(work_.path(), "vyn-capture-", "").empty());
        const std::wstring goodPath = Wide(good);
        ASSERT_TRUE(player_->playScriptFile(goodPath.c_str(), nullptr, true));
        EXPECT_TRUE(access_->Capturing());
        Frames(3);
        player_->stop();
        const auto calls = encoder_.Calls();
        ASSERT_EQ(calls.size(), ++encoded);
        EXPECT_EQ(calls.back().video, out_.path() + "/retry.wmv");
    }
    EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), "A capture is already running"), 0);
}

// An interrupt that asks for a capture while one runs is taken into the running capture, and
// the log says so: its own capture is not started.
TEST_F(CaptureStart, AnInterruptsCaptureDuringACaptureIsToldAsTakenIn) {
    GiveSettings(L"clip.wmv");
    ASSERT_TRUE(PlayCapture(Lines(50)));
    Frames(3);
    const std::wstring interrupt = Lines(5);
    EXPECT_TRUE(player_->interruptScriptThenReturn(interrupt.c_str(), nullptr, true));
    Frames(3);
    EXPECT_TRUE(access_->Capturing());
    // One WARNING in the whole play, and it is this one.
    const std::vector<std::string> lines = folder_.LogLines();
    EXPECT_EQ(playertest::CountContaining(lines, "[WARNING]"), 1);
    const auto told = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
        return line.find("a capture is running; it takes the interrupt in") != std::string::npos;
    });
    ASSERT_NE(told, lines.end());
    EXPECT_NE(told->find("[WARNING]"), std::string::npos) << *told;
    player_->stop();
    EXPECT_EQ(encoder_.Calls().size(), 1u);
}

TEST_F(CaptureStart, SettingsNotConfirmedStartNothing) {
    for (int answer : {2, -1, 0}) {
        dialogs_.settingsAnswer = answer;
        const int asked = dialogs_.settingsAsked;
        EXPECT_FALSE(PlayCapture(Lines(5))) << answer;
        EXPECT_EQ(dialogs_.settingsAsked, asked + 1);
        EXPECT_FALSE(player_->didPlayEnd()) << answer; // nothing played, nothing ended
        EXPECT_FALSE(player_->getStatusPlay()) << answer;
        EXPECT_FALSE(player_->getStatusScriptSet()) << answer; // not loaded
        EXPECT_FALSE(access_->Capturing()) << answer;
        EXPECT_EQ(dialogs_.shown, 0) << answer;
        Frames(2);
        const Status status = Query();
        EXPECT_EQ(status.audioState, 0) << answer;
        EXPECT_EQ(status.videoState, 0) << answer;
        EXPECT_TRUE(NamesWith(work_.path(), "@vyn-", "").empty());
    }
    // Without a script playFromStart starts nothing and asks nothing.
    dialogs_.settingsAnswer = 2;
    const int asked = dialogs_.settingsAsked;
    EXPECT_FALSE(player_->playFromStart(true));
    EXPECT_FALSE(player_->playFromStart(false));
    EXPECT_EQ(dialogs_.settingsAsked, asked);
    // After a play that ran to its end, a refused capture start leaves it told as ended.
    std::wstring text = Lines(2);
    ASSERT_TRUE(player_->playScript(&text[0], nullptr, false));
    for (int i = 0; i < 200 && !player_->didPlayEnd(); ++i) {
        Frames(1);
    }
    ASSERT_TRUE(player_->didPlayEnd());
    EXPECT_FALSE(player_->playFromStart(true));
    EXPECT_EQ(dialogs_.settingsAsked, asked + 1);
    EXPECT_TRUE(player_->didPlayEnd());
    EXPECT_FALSE(player_->getStatusPlay());
    EXPECT_TRUE(player_->getStatusScriptSet());
}

// A host that loads another script from its settings dialog and then cancels: the capture's
// start is refused and leaves that script alone, which plays and is told as playing until its
// end.
TEST_F(CaptureStart, AScriptLoadedInACancelledSettingsDialogPlaysToItsEnd) {
    dialogs_.settingsAnswer = 2;
    bool loaded = false;
    dialogs_.CallInside("CaptureSettings", [&] {
        std::wstring other = Lines(20);
        loaded = player_->playScript(&other[0], nullptr, false);
    });
    EXPECT_FALSE(PlayCapture(Lines(5)));
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(access_->Capturing());
    Frames(3);
    EXPECT_TRUE(player_->getStatusPlay());
    EXPECT_FALSE(player_->didPlayEnd());
    int frames = 0;
    while (!player_->didPlayEnd() && frames < 200) {
        Frames(1);
        ++frames;
    }
    EXPECT_TRUE(player_->didPlayEnd());
    EXPECT_GE(frames + 3, 20); // a line a frame at most: not ended at once
    EXPECT_EQ(dialogs_.shown, 0);
}

TEST_F(CaptureStart, HeadlessHostCannotShowTheSettings) {
    qorv::QorvDialogs::Set(nullptr); // the headless default
    EXPECT_FALSE(PlayCapture(Lines(5)));
    qorv::QorvDialogs::Set(&dialogs_);
    EXPECT_FALSE(player_->didPlayEnd());
    EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), "capture settings: no dialog host"),
              1);
    // A host without dialogs captures after giving the settings.
    qorv::QorvDialogs::Set(nullptr);
    GiveSettings();
    EXPECT_TRUE(PlayCapture(Lines(5)));
    qorv::QorvDialogs::Set(&dialogs_);
    EXPECT_TRUE(access_->Capturing());
    player_->stop();
    EXPECT_EQ(encoder_.Calls().size(), 1u);
}

TEST_F(CaptureStart, ASecondCaptureAsksForTheSettingsAgain) {
    GiveSettings();
    ASSERT_TRUE(PlayCapture(Lines(5)));
    EXPECT_EQ(dialogs_.settingsAsked, 0);
    player_->stop();
    EXPECT_TRUE(access_->ShowSettingsDialog());
    ASSERT_TRUE(PlayCapture(Lines(5)));
    EXPECT_EQ(dialogs_.settingsAsked, 1);
    player_->stop();
    // New settings before the third: no dialog.
    GiveSettings();
    ASSERT_TRUE(player_->playFromStart(true));
    EXPECT_EQ(dialogs_.settingsAsked, 1);
    player_->stop();
    EXPECT_EQ(encoder_.Calls().size(), 3u);
}

// ---- Status ----

using CaptureStatus = CaptureTest;

TEST_F(CaptureStatus, SizeBelow24WritesNothing) {
    Status status = Query(20);
    EXPECT_FALSE(lastResult_);
    EXPECT_EQ(status.size, 20u);
    EXPECT_EQ(status.videoState, 0x5A5A5A5A);
    EXPECT_EQ(status.encodingState, 0x5A5A5A5A);
    EXPECT_FALSE(player_->getCaptureStatus(nullptr));
    status = Query(24);
    EXPECT_TRUE(lastResult_);
    EXPECT_EQ(status.videoState, 0);
    EXPECT_EQ(status.audioState, 0);
    EXPECT_EQ(status.videoValue, 0);
    EXPECT_EQ(status.audioTime, 0);
    EXPECT_EQ(status.encodingState, 0);
    // A record of the older size ends before the failure's reason: it is not written.
    EXPECT_EQ(status.failure, 0x5A5A5A5A);
    status = Query(28);
    EXPECT_TRUE(lastResult_);
    EXPECT_EQ(status.failure, qorv::E_CAPTURE_FAILURE_NONE);
}

TEST_F(CaptureStatus, WhileCapturingTheSoundRecords) {
    GiveSettings();
    ASSERT_TRUE(PlayCapture(Lines(50)));
    Frames(2);
    Status status = Query();
    for (int i = 0; i < 200 && status.audioState != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        status = Query();
    }
    EXPECT_TRUE(lastResult_);
    EXPECT_EQ(status.audioState, 1);
    EXPECT_EQ(status.videoState, 0); // the NULL driver writes nothing
    EXPECT_EQ(status.videoValue, 0);
    player_->stop();
    status = Query();
    EXPECT_EQ(status.audioState, 2);
}

TEST_F(CaptureStatus, EncodingStates) {
    const struct {
        qorv::uINT32 encoder;
        std::int32_t reported;
    } cases[] = {
        {0, 0}, {2, 1}, {3, 10},         {0xFF000001u, static_cast<std::int32_t>(0xFF000008u)},
        {1, 0}, {4, 0}, {0xFF000002u, 0}};
    for (const auto &c : cases) {
        access_->CaptureObject().m_EncodeState = c.encoder;
        // A reason left from before counts only in the failed state.
        access_->CaptureObject().m_EncodeFailure = qorv::E_CAPTURE_FAILURE_VIDEO_FILE;
        const Status status = Query(32);
        EXPECT_TRUE(lastResult_);
        EXPECT_EQ(status.encodingState, c.reported) << c.encoder;
        EXPECT_EQ(status.failure, c.encoder == 0xFF000001u ? qorv::E_CAPTURE_FAILURE_VIDEO_FILE
                                                           : qorv::E_CAPTURE_FAILURE_NONE)
            << c.encoder;
    }
}

// The encoding's own failures, each with the reason the status gives a host: the work folder
// unreadable, too little recorded (nothing, or a single frame), and a video file that cannot be
// written. The frames are empty files: every case fails before a frame is read.
TEST_F(CaptureStatus, AFailedEncodingSaysWhy) {
    const std::string start = "@vyn-0000000000001000.jpg";
    const std::string later = "vyn-0000000000000033.jpg";
    const std::string recording = "@vyn-0000000000001000.wav";
    const struct {
        const char *name;
        const char *folder; //!< under the work folder; its files made first
        std::vector<std::string> files;
        const char *output; //!< under the output folder
        qorv::E_CAPTURE_FAILURE failure;
        const char *told;
    } cases[] = {
        {"no work folder",
         "missing",
         {},
         "clip.wmv",
         qorv::E_CAPTURE_FAILURE_WORK_FILES,
         "cannot be listed"},
        {"nothing recorded",
         "empty",
         {},
         "clip.wmv",
         qorv::E_CAPTURE_FAILURE_NOTHING_RECORDED,
         "Nothing was recorded in"},
        {"no sound",
         "frames",
         {start, later},
         "clip.wmv",
         qorv::E_CAPTURE_FAILURE_NOTHING_RECORDED,
         "(no sound)"},
        {"one frame",
         "one",
         {start, recording},
         "clip.wmv",
         qorv::E_CAPTURE_FAILURE_NOTHING_RECORDED,
         "No later frames in"},
        {"no output folder",
         "all",
         {start, later, recording},
         "missing/clip.wmv",
         qorv::E_CAPTURE_FAILURE_VIDEO_FILE,
         "CaptureEncoder.Open("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = work_.path() + "/" + c.folder;
        if (!c.files.empty() || std::string(c.name) == "nothing recorded") {
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        }
        for (const std::string &file : c.files) {
            work_.write(std::string(c.folder) + "/" + file, "");
        }
        const std::wstring work = Wide(folder);
        const std::wstring video = Wide(out_.path() + "/" + c.output);
        EXPECT_LT(access_->CaptureObject().ToWMV(work.c_str(), work.c_str(), video.c_str(), nullptr,
                                                 0, nullptr, nullptr),
                  0);
        const Status status = Query(28);
        EXPECT_TRUE(lastResult_);
        EXPECT_EQ(status.encodingState, static_cast<std::int32_t>(0xFF000008u));
        EXPECT_EQ(status.failure, c.failure);
        EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), c.told), 1);
    }
}

TEST_F(CaptureStatus, TheSoundQueryFails) {
    qorv::Sound::EndSound();
    access_->CaptureObject().m_EncodeState = 3;
    const Status status = Query();
    qorv::Sound::InitSound();
    EXPECT_TRUE(lastResult_);
    EXPECT_EQ(status.videoState, 0);
    EXPECT_EQ(status.audioState, static_cast<std::int32_t>(0xFF000004u));
    EXPECT_EQ(status.audioTime, 0);
    EXPECT_EQ(status.encodingState, 0); // not filled after the error
}

TEST(CaptureStatusNoDevice, NoDriver) {
    playertest::FixtureFolder folder;
    ASSERT_TRUE(folder.Enter("default-driver"));
    const char *display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    {
        std::unique_ptr<QorvPlayer> made(qorv::createQorvplayer(160, 120, false));
        ASSERT_NE(made, nullptr);
        QorvPlayer &player = *made;
        ASSERT_FALSE(qorv::QorvPlayerTestAccess(player).CanVideoEngineBeUsed());
        Status status;
        std::memset(&status, 0x5A, sizeof status);
        status.size = 24;
        EXPECT_TRUE(player.getCaptureStatus(&status));
        EXPECT_EQ(status.videoState, static_cast<std::int32_t>(0xFF000001u));
        EXPECT_EQ(status.audioState, 0);
        EXPECT_EQ(status.videoValue, 0);
        EXPECT_EQ(status.audioTime, 0);
        EXPECT_EQ(status.encodingState, 0);
        // Without a device nothing plays, capture or not.
        std::wstring text = Lines(2);
        EXPECT_FALSE(player.playScript(&text[0], nullptr, true));
    }
    if (display != nullptr) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

TEST_F(CaptureStatus, PossibleWithTheEnginesOwnMix) {
    // The recording taps the engine's own mix, so a device that started can record.
    EXPECT_TRUE(player_->getStatusPossibleCapture());
}

// ---- The capture variant of a script ----

using CaptureScript = CaptureTest;

TEST_F(CaptureScript, VariantOfAScript) {
    EXPECT_EQ(player_->getScriptForCapture(nullptr), nullptr);
    // Every line refused: no script.
    EXPECT_EQ(player_->getScriptForCapture(L"this is no script (\nnosuch:thing()\n"), nullptr);
    EXPECT_EQ(player_->getScriptForCapture(kHeader), nullptr);
    const struct {
        std::wstring body;
        std::wstring variant;
    } cases[] = {
        // Before the first statement.
        {L"captionout()\nplayfromhere()\ncaptionout()\n",
         L"capture()\ncaptionout()\nplayfromhere()\ncaptionout()\n"},
        // A script with its own capture() line stays as it is.
        {L"captionout()\ncapture()\n", L"captionout()\ncapture()\n"},
    };
    for (const auto &c : cases) {
        const wchar_t *variant = player_->getScriptForCapture((kHeader + c.body).c_str());
        ASSERT_NE(variant, nullptr) << Narrow(c.body);
        EXPECT_EQ(std::wstring(variant), kHeader + c.variant) << Narrow(c.body);
    }
}

// ---- Capture options: the script's capture() line ----

using CaptureOptions = CaptureTest;

TEST_F(CaptureOptions, TheSoundCaptureWaitsForTheCaptureLine) {
    GiveSettings();
    player_->setCaptureOptions(true);
    const std::set<std::string> before = qorvtest::ThreadIds();
    ASSERT_TRUE(PlayCapture(std::wstring(kHeader) +
                            L"captionout()\ncaptionout()\ncaptionout()\ncapture()\n"
                            L"captionout()\ncaptionout()\ncaptionout()\n"));
    Frames(3);
    EXPECT_FALSE(access_->CaptureRequest());
    // Once every thread the play started sleeps in its wait, whatever a writer does before
    // waiting for the request (a file, a clock reading) has been done.
    const auto sleeping = [&] {
        bool started = false;
        for (const std::string &id : qorvtest::ThreadIds()) {
            if (before.count(id) == 0) {
                started = true;
                if (qorvtest::ThreadState(id) != 'S')
                    return false;
            }
        }
        return started;
    };
    ASSERT_TRUE(qorvtest::WaitUntil(sleeping, std::chrono::seconds(20)));
    EXPECT_EQ(Query().audioState, 0);
    EXPECT_TRUE(CaptureNamesWith(work_.path(), "@vyn-", ".wav").empty());
    Frames(2); // the capture() line
    ASSERT_TRUE(access_->CaptureRequest());
    Status status = Query();
    for (int i = 0; i < 200 && status.audioState != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        status = Query();
    }
    EXPECT_EQ(status.audioState, 1);
    EXPECT_EQ(CaptureNamesWith(work_.path(), "@vyn-", ".wav").size(), 1u);
    player_->stop();
    EXPECT_FALSE(access_->CaptureRequest());
}

// ---- The panel and the player's end ----

using CapturePanel = CaptureTest;

TEST_F(CapturePanel, DeletingThePlayerDetachesAndClosesThePanel) {
    GiveSettings();
    ASSERT_TRUE(PlayCapture(Lines(50)));
    Frames(2);
    ASSERT_EQ(dialogs_.shown, 1);
    access_.reset();
    player_.reset();
    EXPECT_EQ(dialogs_.closed, 1);
    // A button message still queued reaches no player (the sanitizer build would see it).
    dialogs_.Choose(1);
    dialogs_.Choose(2);
    EXPECT_TRUE(encoder_.Calls().empty());
}

TEST_F(CapturePanel, APlayerWithoutAPanelClosesNothing) {
    player_.reset();
    access_.reset();
    EXPECT_EQ(dialogs_.closed, 0);
}

// ---- Threads ----

using CaptureThreads = CaptureTest;

TEST_F(CaptureThreads, StopFromTheDrawingThreadWhileTheUiThreadsDialogBlocks) {
    playertest::UiQueue ui;
    dialogs_.UseUiQueue(&ui);
    qorv::CaptureOutput::SetEncoderForTesting([](qorv::CToWMV &, const qorv::WCS16 *,
                                                 const qorv::WCS16 *, const qorv::WCS16 *,
                                                 qorv::uINT32) {
        // As the encoding does: the progress dialog on the UI thread.
        qorv::QorvDialogs::Get().ProgressBegin(2);
        qorv::QorvDialogs::Get().ProgressStep();
        qorv::QorvDialogs::Get().ProgressStep();
        qorv::QorvDialogs::Get().ProgressEnd();
        return 0;
    });
    dialogs_.BlockSettings();
    std::atomic<bool> drawingDone{false};
    std::atomic<bool> firstStopDone{false};

    auto uiThread = std::async(std::launch::async, [&] {
        ui.BecomeUiThread();
        // The modal settings dialog blocks this thread.
        const bool started = PlayCapture(Lines(400));
        // While the drawing thread stops and encodes, this thread keeps calling the player.
        while (!drawingDone) {
            player_->getLinenumber();
            player_->setCaptureThumbnailLineNo(0xFFFFFFFFu);
            ui.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ui.Pump();
        return started;
    });
    auto drawingThread = std::async(std::launch::async, [&] {
        player_->DrawThreadStart();
        EXPECT_TRUE(dialogs_.WaitSettingsOpen(5000));
        // A stop while the dialog is open must not wait for it.
        player_->stop();
        firstStopDone = true;
        for (int i = 0; i < 5; ++i) {
            player_->Draw();
        }
        dialogs_.ReleaseSettings();
        while (!access_->Capturing()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 10; ++i) {
            player_->Draw();
        }
        player_->stop(); // the panel and the progress go to the UI thread
        player_->DrawThreadEnd();
        drawingDone = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    if (drawingThread.wait_until(deadline) != std::future_status::ready ||
        uiThread.wait_until(deadline) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock: first stop %s\n", firstStopDone ? "done" : "waiting");
        std::fflush(stderr);
        std::_Exit(1);
    }
    drawingThread.get();
    EXPECT_TRUE(uiThread.get());
    EXPECT_TRUE(firstStopDone);
    EXPECT_EQ(dialogs_.hidden, 1);
    EXPECT_EQ(dialogs_.progressBegun, 1);
    EXPECT_EQ(dialogs_.progressSteps, 2);
    EXPECT_EQ(dialogs_.progressEnded, 1);
    dialogs_.UseUiQueue(nullptr);
}

} // namespace
