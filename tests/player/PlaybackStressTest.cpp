// Drawing threads started and ended in turn, each drawing frames and stopping or reloading
// between them as the player program does, against a seeded random sequence of every playback
// call and getter on the main thread; and files named by URL downloaded ahead while scripts are
// loaded, interrupted and drawn on two threads; and every end while big meshes are read ahead.
// A watchdog fails a hang.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SecondsSince.h"
#include "CaptureTestSupport.h"
#include "ChildTest.h"
#ifdef QORV_FAILING_ALLOCATION
#include "FailingAllocation.h"
#endif
#include "HttpTestServer.h"
#include "PlayerLogSupport.h"
#include "ProcessorStretch.h"
#include "EndlessReads.h"
#include "ProgressWatchdog.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "TempDir.h"
#include "platform/Folders.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define STRESS_TSAN 1
#endif
#if __has_feature(address_sanitizer)
#define STRESS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define STRESS_TSAN 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define STRESS_ASAN 1
#endif

#if defined(STRESS_TSAN)
// Any race report fails the run, also without TSAN_OPTIONS in the environment. The checker
// sleeps a second at every exit by default, a forked child's too, whose end has a second.
extern "C" const char *__tsan_default_options() {
    return "halt_on_error=1:atexit_sleep_ms=0";
}
#endif

namespace {

using qorv::QorvPlayer;

const wchar_t *const kScripts[] = {
    L"//! QORV Version 3.0\ncaptionout()\nwait(time=0.01)\nreset()\npush()\nwait(time=0.02)\n"
    L"pop()\n",
    L"//! QORV Version 3.0\ncgenv:bgcolor(r=1, g=0, b=0)\nskipscript(switch=on)\ncaptionout()\n"
    L"skipscript(switch=off)\nplayfromhere()\nend()\ncaptionout()\n",
    L"//! QORV Version 3.0\nplayfromhere()\nwait(time=0.005)\nreset()\ncaptionout()\nreset()\n",
};

TEST(PlaybackStress, RandomCallsAgainstDrawingThreads) {
    playertest::NoDisplay noDisplay;
    playertest::FixtureFolder folder;
    ASSERT_TRUE(folder.Enter("english"));

    std::unique_ptr<QorvPlayer> player(qorv::createQorvplayer(160, 120, false));
    auto load = [&player](std::size_t index, bool reset) {
        std::wstring text = kScripts[index % 3];
        return reset ? player->playScript(&text[0], nullptr, false)
                     : player->playScriptNoReset(&text[0], nullptr, false);
    };
    ASSERT_TRUE(load(0, true));

    {
        std::atomic<bool> finished{false};
        std::atomic<std::uint64_t> frames{0};
        // The calls made against the drawing: the drawing goes on past its eight rounds until
        // they are many, however the machine shares its cores between the two threads.
        std::atomic<std::uint64_t> calls{0};
        playertest::ProgressWatchdog watchdog("PlaybackStress", frames, std::chrono::seconds(120));
        std::thread drawing([&] {
            std::mt19937 random(7);
            for (int round = 0; round < 8 || calls <= 100; ++round) {
                player->DrawThreadStart();
                for (int frame = 0; frame < 400; ++frame) {
                    player->Draw();
                    ++frames;
                    // Between frames, as the player program's drawing thread does.
                    const unsigned pick = random() % 40;
                    if (pick == 0) {
                        player->stop();
                    } else if (pick == 1) {
                        load(random(), true);
                    }
                }
                player->DrawThreadEnd();
            }
            finished = true;
        });

        std::mt19937 random(20261212);
        const std::wstring interrupt = L"//! QORV Version 3.0\ncaptionout()\nreset()\n";
        const wchar_t *paths[] = {L"/tmp", nullptr};
        qorv::FLOAT32 x, y, z, rx, ry, rz, angle;
        while (!finished) {
            switch (random() % 30) {
            case 0:
                load(random(), true);
                break;
            case 1:
                load(random(), false);
                break;
            case 2:
                player->playScriptFile(L"/nonexistent/fails.qorv3", paths, false);
                break;
            case 3:
                player->playFromStart(false);
                break;
            case 4:
                player->playFromStartNoReset(false);
                break;
            case 5: {
                std::wstring text = kScripts[random() % 3];
                player->setScript(&text[0], nullptr);
                break;
            }
            case 6:
                player->playAt(static_cast<int>(random() % 8));
                break;
            case 7:
                player->idlingAt(static_cast<int>(random() % 8));
                break;
            case 8:
                player->play();
                break;
            case 9:
                player->pause();
                break;
            case 10:
                player->stop();
                break;
            case 11:
                player->seekScript(static_cast<float>(random() % 120) / 100.0f);
                break;
            case 12:
                player->skipTo(static_cast<int>(random() % 10) - 2);
                break;
            case 13:
                player->releaseIdling();
                break;
            case 14:
                player->stepForwardLine();
                break;
            case 15:
                player->interruptScript(interrupt.c_str(), paths, false);
                break;
            case 16:
                player->interruptScriptThenReturn(interrupt.c_str(), nullptr, false);
                break;
            case 17:
                player->interruptScript(nullptr, nullptr, false);
                break; // cannot parse
            case 18:
                player->returnToMainScript();
                break;
            case 19:
                player->setUseConverter(random() % 2 == 0);
                break;
            case 20:
                player->setVoiceUserFiles(L"/tmp/dictionary", nullptr);
                break;
            case 21:
                player->forceCamera(random() % 2 == 0, 0.0f, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 45.0f);
                break;
            case 22:
                player->CameraAutoswitching(random() % 2 == 0, "normal");
                break;
            case 23:
                player->getCameraPosition(x, y, z, rx, ry, rz, angle);
                break;
            case 24:
                QorvPlayer::setVolume(50, 0, 100, random() % 2 == 0);
                break;
            default: {
                // The getters, all at once.
                volatile bool flags = player->getStatusPlay() ^ player->getStatusPause() ^
                                      player->getStatusSeek() ^ player->getStatusScriptSet() ^
                                      player->didPlayEnd() ^ player->getStatusSkipProcessing() ^
                                      player->getUseConverter() ^ player->getUseCurtain();
                volatile float progress = player->getProgress();
                volatile int numbers = player->getLinenumber() + player->getStatusInterruptPlay();
                (void)flags;
                (void)progress;
                (void)numbers;
                break;
            }
            }
            ++calls;
        }
        drawing.join();
        watchdog.Done();
        EXPECT_GT(calls.load(), 100u);
    }

    // Afterwards the engine is free: a load returns, and a frame on this thread runs it.
    ASSERT_TRUE(load(0, true));
    player->DrawThreadStart();
    player->Draw();
    EXPECT_TRUE(player->getStatusPlay());
    player->DrawThreadEnd();
    player.reset();
}

//! Download folders left in the process's temporary folder.
int DownloadFolders() {
    int count = 0;
    if (DIR *dir = opendir(qorv::platform::TemporaryFolder().c_str())) {
        while (dirent *entry = readdir(dir)) {
            count += std::string(entry->d_name).compare(0, 9, "download-") == 0;
        }
        closedir(dir);
    }
    return count;
}

// Scripts whose lines name files by URL (ready, paced, held for ever, missing), loaded,
// interrupted and stopped on the main thread while a drawing thread plays them: the downloads
// begun ahead run beside both, and the player's end leaves none behind.
TEST(PlaybackStress, DownloadsAheadAgainstLoadsAndFrames) {
    playertest::NoDisplay noDisplay;
    playertest::FixtureFolder folder;
    ASSERT_TRUE(folder.Enter("english"));
    qorvtest::TempDir served;
    served.write("a.bmp", std::string(3000, 'a'));
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(served.path()));
    std::wstring urls[4];
    const char *paths[4] = {"files/a.bmp", "paced/300/a.bmp", "slow/b.bmp", "status/404/c.bmp"};
    for (int i = 0; i < 4; ++i) {
        const std::string url = server.url(paths[i]);
        urls[i] = std::wstring(url.begin(), url.end());
    }
    const auto script = [&urls](unsigned first) {
        std::wstring text = L"//! QORV Version 3.0\n";
        for (unsigned i = 0; i < 3; ++i) {
            text += L"drawing:setimage(name=p, filename=\"" + urls[(first + i) % 4] +
                    L"\")\nwait(time=0.05)\n";
        }
        return text;
    };

    std::unique_ptr<QorvPlayer> player(qorv::createQorvplayer(160, 120, false));
    std::atomic<bool> finished{false};
    std::atomic<std::uint64_t> frames{0};
    playertest::ProgressWatchdog watchdog("DownloadsAhead", frames, std::chrono::seconds(120));
    std::thread drawing([&] {
        // For 3 s: a frame may wait for a held file up to its budget.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        player->DrawThreadStart();
        while (std::chrono::steady_clock::now() < end) {
            player->Draw();
            ++frames;
        }
        player->DrawThreadEnd();
        finished = true;
    });
    std::mt19937 random(20261215);
    while (!finished) {
        std::wstring text = script(random());
        switch (random() % 4) {
        case 0:
            player->interruptScriptThenReturn(text.c_str(), nullptr, false);
            break;
        case 1:
            player->stop();
            break;
        default:
            player->playScript(&text[0], nullptr, false);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    }
    drawing.join();
    watchdog.Done();
    EXPECT_GT(server.requests(), 4);
    player.reset();
    EXPECT_EQ(0, DownloadFolders());
}

//! The names of this process's threads, for a failure's message.
std::string ThreadNames() {
    std::string names;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            char name[64] = {};
            const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
            if (FILE *comm = std::fopen(path.c_str(), "r")) {
                if (std::fgets(name, sizeof name, comm) == nullptr)
                    name[0] = 0;
                std::fclose(comm);
            }
            names += std::string(entry->d_name) + ":" + name;
        }
        closedir(dir);
    }
    return names;
}

//! This process's open descriptors and threads.
int Entries(const char *folder) {
    int count = 0;
    if (DIR *dir = opendir(folder)) {
        while (dirent *entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// ThreadSanitizer's runtime starts a thread of its own when it first needs it.
#if defined(STRESS_TSAN)
constexpr int kRuntimeThreads = 1;
#else
constexpr int kRuntimeThreads = 0;
#endif
// How much slower a sanitizer build runs the ends.
#if defined(STRESS_TSAN) || defined(STRESS_ASAN)
constexpr double kSlower = 6;
#else
constexpr double kSlower = 1;
#endif

//! An OBJ mesh of `rows` x `rows` quads, padded with comment lines to about `bytes`: the read
//! and the helper's load take long, the mesh stays small.
std::string PaddedGrid(int rows, std::size_t bytes) {
    std::string obj;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= rows; ++x)
            obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < rows; ++x) {
            const int a = y * (rows + 1) + x + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                   std::to_string(a + rows + 2) + " " + std::to_string(a + rows + 1) + "\n";
        }
    const std::string pad = "# " + std::string(75, 'p') + "\n";
    while (obj.size() < bytes)
        obj += pad;
    return obj;
}

//! Half a second on an idle machine. Beside other tests an end waits for a core as every thread
//! of this process does: the bound grows with the load measured meanwhile.
double EndBound(const qorvtest::ProcessorStretch &busy) {
    return busy.Bound(0.5 * kSlower);
}

std::wstring Wide(const std::string &text) {
    return std::wstring(text.begin(), text.end());
}

using qorvtest::SecondsSince;

// Scripts whose lines read big meshes ahead, and a player that plays them, ended at random.
class EndsInFlight {
public:
    explicit EndsInFlight(const qorvtest::TempDir &dir)
        : big_(dir.write("big.obj", PaddedGrid(40, 24u << 20))),
          other_(dir.write("other.obj", PaddedGrid(20, 12u << 20))) {
        dir.write("small.obj", PaddedGrid(2, 100));
    }
    //! A new player playing one of the scripts.
    void Start(unsigned which) {
        player_.reset(qorv::createQorvplayer(160, 120, false));
        std::wstring text = Script(which);
        ASSERT_TRUE(player_->playScript(&text[0], nullptr, false));
    }
    //! Frames until the play ends (those that hold a line for its reads not counted).
    bool PlayToTheEnd() {
        const qorv::QorvPlayerTestAccess access(*player_);
        for (int frame = 0; frame < 2000 && !player_->didPlayEnd(); ++frame) {
            if (!access.WaitOutHeldReads([this] { player_->Draw(); }, readLimit_))
                return false;
            player_->Draw();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return player_->didPlayEnd();
    }
    //! One of the ends (`pick` below 6) and the frame after it, in seconds; -1 for none.
    double End(unsigned pick, std::mt19937 &random) {
        const auto start = std::chrono::steady_clock::now();
        std::wstring text = Script(random());
        const std::wstring first = Interrupt(big_), second = Interrupt(other_);
        switch (pick) {
        case 0:
            player_->stop();
            break;
        case 1:
            player_->playScript(&text[0], nullptr, false);
            break;
        case 2:
            player_->interruptScript(first.c_str(), nullptr, false);
            player_->Draw();
            player_->interruptScriptThenReturn(second.c_str(), nullptr, false);
            break;
        case 3:
            player_->interruptScriptThenReturn(nullptr, nullptr, false);
            break;
        case 4:
            player_->seekScript(static_cast<float>(random() % 100) / 100.0f);
            break;
        case 5:
            player_.reset();
            return SecondsSince(start); // the deletion itself; a new player follows
        default:
            return -1;
        }
        player_->Draw(); // what the call asked is done in the next frame
        return SecondsSince(start);
    }
    std::unique_ptr<QorvPlayer> &Player() { return player_; }
    //! How long PlayToTheEnd lets a line be held for its reads before the test fails (60 s).
    void SetReadLimit(std::chrono::nanoseconds limit) { readLimit_ = limit; }

private:
    static std::wstring Script(unsigned which) {
        return which % 2 == 0
                   ? Wide("//! QORV Version 3.0\nprop:openmodel(name=a, filename=small.obj)\n"
                          "prop:openmodel(name=b, filename=big.obj)\nwait(time=0.05)\n"
                          "prop:openmodel(name=c, filename=other.obj)\nwait(time=0.05)\n")
                   : Wide("//! QORV Version 3.0\nprop:openmodel(name=d, filename=other.obj)\n"
                          "wait(time=0.05)\nprop:openmodel(name=e, filename=big.obj)\n");
    }
    static std::wstring Interrupt(const std::string &file) {
        return Wide("//! QORV Version 3.0\nprop:openmodel(name=i, filename=" + file + ")\n");
    }

    std::string big_, other_;
    std::unique_ptr<QorvPlayer> player_;
    std::chrono::nanoseconds readLimit_ = std::chrono::seconds(60);
};

// A read that never ends fails the play to the end, by what it waited for, within the read
// limit, and stops there instead of waiting again a frame at a time.
TEST(PlaybackStress, AReadThatNeverEndsFailsThePlay) {
    playertest::NoDisplay noDisplay;
    playertest::FixtureFolder folder;
    ASSERT_TRUE(folder.Enter("english"));
    EndsInFlight ends(folder.dir());
    ends.SetReadLimit(std::chrono::seconds(2));
    playertest::EndlessReads endless;
    ends.Start(0);
    const auto start = std::chrono::steady_clock::now();
    bool ended = true;
    EXPECT_NONFATAL_FAILURE(ended = ends.PlayToTheEnd(),
                            "waiting for a line held for the reads of its files to be let go");
    EXPECT_FALSE(ended);
    EXPECT_LT(SecondsSince(start), 20.0);
    ends.Player().reset(); // cancels the held read
}

// Every end a host may call, at random frames and after random delays, while big meshes are
// read ahead of their lines: a stop, another script, two interrupts, an interrupt without its
// file, a seek, the player's deletion. Each returns within its bound, nothing crashes or races
// (the sanitizer builds), and no thread or descriptor is left once the last player goes.
TEST(PlaybackStress, EndsWhileReadsAreInFlight) {
    playertest::NoDisplay noDisplay;
    playertest::FixtureFolder folder;
    ASSERT_TRUE(folder.Enter("english"));
    EndsInFlight ends(folder.dir());
    // Once through, so that what a process keeps for good (the mesh helpers) is there before
    // the counts are taken.
    ends.Start(0);
    ASSERT_TRUE(ends.PlayToTheEnd());
    ends.Player().reset();
    const int threads = Entries("/proc/self/task");
    const int descriptors = Entries("/proc/self/fd");
    auto busy = std::make_unique<qorvtest::ProcessorStretch>();
    const auto bound = [&busy] { return EndBound(*busy); };
    double longest = 0;
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        ends.Start(0);
        for (int frame = 0; frame < 40; ++frame) {
            ends.Player()->Draw();
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
            const unsigned pick = random() % 12;
            const double took = ends.End(pick, random);
            EXPECT_LT(took, bound()) << "end " << pick << " at frame " << frame;
            longest = std::max(longest, took);
            if (!ends.Player())
                ends.Start(random());
        }
        const auto start = std::chrono::steady_clock::now();
        ends.Player().reset();
        EXPECT_LT(SecondsSince(start), bound());
    }
    std::printf("longest end: %.3f s (stretch %.2f)\n", longest, busy->Stretch());
    busy.reset(); // its thread is the test's, not the player's
    EXPECT_LE(Entries("/proc/self/task"), threads + kRuntimeThreads) << ThreadNames();
    EXPECT_LE(Entries("/proc/self/fd"), descriptors);
}

//! The processes this process has started and not yet waited for (helpers, the test server).
int Children() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const std::string path = std::string("/proc/self/task/") + entry->d_name + "/children";
            if (FILE *file = std::fopen(path.c_str(), "r")) {
                long pid = 0;
                while (std::fscanf(file, "%ld", &pid) == 1)
                    ++count;
                std::fclose(file);
            }
        }
        closedir(dir);
    }
    return count;
}

//! The files and folders under `folder`, at every depth.
int EntriesBelow(const std::string &folder) {
    std::error_code error;
    int count = 0;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

//! The paths under `folder`, at every depth, one a line.
std::string PathsBelow(const std::string &folder) {
    std::error_code error;
    std::string paths;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        paths += it->path().string() + "\n";
    return paths;
}

//! A 24-bit BMP of `width` x `height` grey pixels.
std::string Bmp(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t row = (width * 3 + 3) & ~3u;
    const std::uint32_t pixels = row * height;
    std::string bmp = "BM";
    const auto put = [&bmp](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(54 + pixels, 4), put(0, 4), put(54, 4);                       // file header
    put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(24, 2); // info header
    put(0, 4), put(pixels, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    bmp.append(pixels, '\x60');
    return bmp;
}

//! A mono 16-bit PCM WAVE at 22050 Hz of `bytes` bytes of a quiet square wave.
std::string Wave(std::uint32_t bytes) {
    std::string wave;
    const auto put = [&wave](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            wave += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    wave += "RIFF", put(36 + bytes, 4), wave += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
    wave += "data", put(bytes, 4);
    std::string period;
    for (int i = 0; i < 100; ++i)
        period += i < 50 ? std::string("\x00\x04", 2) : std::string("\x00\xfc", 2);
    while (wave.size() < 44 + bytes)
        wave += period;
    wave.resize(44 + bytes);
    return wave;
}

// Random sequences of host calls with big files in flight: scripts that read a big mesh, a big
// picture and a big sound ahead of their lines, a FIFO with no writer where a picture is named,
// and a picture from a server that sends a byte every two seconds, played, loaded, stopped,
// interrupted, sought, captured by every road and cancelled from the panel, and the player
// deleted and made anew, with frames drawn between the calls. Among them, as a host does: a
// fork whose child fails to run a program and exits, and a call whose allocation fails. A seed
// that fails is replayed alone with QORV_HOST_SEQUENCE_SEED=n.
class HostSequence {
public:
    HostSequence(const qorvtest::TempDir &dir, const std::string &slowUrl,
                 playertest::ScriptedDialogs &dialogs)
        : captureWork_(Wide(work_.path())), captureOut_(Wide(out_.path())), dialogs_(dialogs),
          temporary_(qorv::platform::TemporaryFolder()) {
        dir.write("big.obj", PaddedGrid(40, 4u << 20));
        dir.write("other.obj", PaddedGrid(20, 2u << 20));
        dir.write("small.obj", PaddedGrid(2, 100));
        dir.write("big.bmp", Bmp(1200, 1000));
        dir.write("big.wav", Wave(4u << 20));
        EXPECT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
        const std::string head = "//! QORV Version 3.0\n";
        const std::string scripts[] = {
            head + "prop:openmodel(name=a, filename=small.obj)\n"
                   "prop:openmodel(name=b, filename=big.obj)\nwait(time=0.05)\n"
                   "prop:openimageplate(name=c, filename=big.bmp)\nplayfromhere()\n"
                   "wait(time=0.05)\n",
            head + "sound:open(name=s, filename=big.wav)\nsound:play(name=s)\n"
                   "prop:openmodel(name=d, filename=other.obj)\nwait(time=0.05)\n"
                   "prop:openimageplate(name=f, filename=fifo.png)\nwait(time=0.05)\n",
            head + "drawing:setimage(name=p, filename=\"" + slowUrl +
                "\")\nwait(time=0.05)\nsound:playfile(filename=big.wav)\n"
                "prop:openimageplate(name=g, filename=big.bmp)\nwait(time=0.05)\n",
            // Captured: the frames and the sound from its capture() line on.
            head + "captionout()\ncapture()\nprop:openmodel(name=b, filename=big.obj)\n"
                   "cgenv:bgcolor(r=0.5, g=0.5, b=0.5)\nwait(time=0.05)\n"
                   "prop:openimageplate(name=c, filename=big.bmp)\nwait(time=0.05)\n",
        };
        for (std::size_t i = 0; i < std::size(scripts); ++i) {
            scripts_.push_back(Wide(scripts[i]));
            files_.push_back(Wide(dir.write("script" + std::to_string(i) + ".qorv3", scripts[i])));
        }
        interrupts_ = {Wide(head + "prop:openmodel(name=i, filename=other.obj)\n"),
                       Wide(head + "prop:openimageplate(name=j, filename=big.bmp)\n"
                                   "sound:playfile(filename=big.wav)\nwait(time=0.05)\n")};
    }

    //! A new player that will capture to folders of the test's own.
    void NewPlayer() {
        player_.reset(qorv::createQorvplayer(160, 120, false));
        ASSERT_TRUE(player_);
        player_->setCaptureParameter(captureWork_.c_str(), captureOut_.c_str(), L"sequence.wmv", 1,
                                     1, 1, 1, 1, 1, false);
    }

    //! The host calls a sequence is drawn from; each returns within the bound.
    struct Call {
        const char *name;
        void (HostSequence::*run)(std::mt19937 &random);
    };
    static const Call kCalls[];
    static const std::size_t kCallCount;

    //! A random call then one to three frames, each timed against the bound `busy` gives.
    void Step(std::mt19937 &random, const qorvtest::ProcessorStretch &busy, int step) {
        busy_ = &busy;
        step_ = step;
        const Call &call = kCalls[random() % kCallCount];
        Timed(call.name, step, busy, [&] { (this->*call.run)(random); });
        if (!player_)
            NewPlayer();
        const std::string frame = std::string("Draw after ") + call.name;
        for (unsigned count = 1 + random() % 3; count > 0; --count) {
            Timed(frame.c_str(), step, busy, [&] { player_->Draw(); });
            // Reads ahead go on between frames, as they do while a host waits for its next.
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
        }
    }

    std::unique_ptr<QorvPlayer> &Player() { return player_; }
    double Longest() const { return longest_; }
    //! The call or frame that took longest, and its step.
    const std::string &LongestCall() const { return longestCall_; }
    //! What the captures left in their work folder.
    int CaptureWorkEntries() const { return EntriesBelow(work_.path()); }
    std::string CaptureWorkPaths() const { return PathsBelow(work_.path()); }
    //! The children forked, and the calls whose armed allocation failed.
    int Forks() const { return forks_; }
    int FailedAllocations() const { return failedAllocations_; }

private:
    template <class F>
    void Timed(const char *name, int step, const qorvtest::ProcessorStretch &busy, F &&run) {
        const auto start = std::chrono::steady_clock::now();
        try {
            run();
        } catch (const std::exception &e) {
            ADD_FAILURE() << name << " at step " << step << " threw " << e.what();
        } catch (...) {
            ADD_FAILURE() << name << " at step " << step << " threw";
        }
        const double took = SecondsSince(start);
        EXPECT_LT(took, EndBound(busy)) << name << " at step " << step;
        if (took > longest_) {
            longest_ = took;
            longestCall_ = std::string(name) + " at step " + std::to_string(step);
        }
    }
    std::wstring &Script(std::mt19937 &random) { return scripts_[random() % 3]; }

    void Play(std::mt19937 &random) { player_->playScript(&Script(random)[0], nullptr, false); }
    void PlayNoReset(std::mt19937 &random) {
        player_->playScriptNoReset(&Script(random)[0], nullptr, false);
    }
    void PlayFile(std::mt19937 &random) {
        player_->playScriptFile(files_[random() % 3].c_str(), nullptr, false);
    }
    void Set(std::mt19937 &random) { player_->setScript(&Script(random)[0], nullptr); }
    void SetFile(std::mt19937 &random) {
        player_->setScriptFile(files_[random() % 3].c_str(), nullptr);
    }
    void FromStart(std::mt19937 &random) {
        random() % 2 ? player_->playFromStart(false) : player_->playFromStartNoReset(false);
    }
    void Stop(std::mt19937 &) { player_->stop(); }
    void PauseOrPlay(std::mt19937 &random) { random() % 2 ? player_->pause() : player_->play(); }
    void Interrupt(std::mt19937 &random) {
        const std::wstring &text = interrupts_[random() % 2];
        random() % 2 ? player_->interruptScript(text.c_str(), nullptr, false)
                     : player_->interruptScriptThenReturn(text.c_str(), nullptr, false);
    }
    void Return(std::mt19937 &) { player_->returnToMainScript(); }
    void Seek(std::mt19937 &random) {
        player_->seekScript(static_cast<float>(random() % 101) / 100.0f);
    }
    void PlayAt(std::mt19937 &random) {
        const int line = static_cast<int>(random() % 8);
        random() % 2 ? player_->playAt(line) : player_->skipTo(line);
    }
    void Capture(std::mt19937 &) { player_->playScript(&scripts_[3][0], nullptr, true); }
    //! The other roads into a capture: the captured script's file, the loaded script from its
    //! start, an interrupt (taken into a capture that runs).
    void CaptureOtherwise(std::mt19937 &random) {
        switch (random() % 3) {
        case 0:
            player_->playScriptFile(files_[3].c_str(), nullptr, true);
            break;
        case 1:
            player_->playFromStart(true);
            break;
        default:
            player_->interruptScriptThenReturn(interrupts_[random() % 2].c_str(), nullptr, true);
            break;
        }
    }
    //! The capturing panel's cancel, as its button sends it (nothing when no panel was shown).
    void CancelCapture(std::mt19937 &) { dialogs_.Choose(2); }
    void Delete(std::mt19937 &) { player_.reset(); }
    //! A child that fails to run a program and exits as a host's child then does, through
    //! exit() and the process's static cleanup: it ends within a second and leaves the
    //! parent's temporary folder (and with it the captures' and the downloads' folders) alone.
    void Fork(std::mt19937 &) {
        std::fflush(nullptr); // what this process has yet to write is not written twice
        const pid_t child = fork();
        if (child == 0) {
            execl("/nonexistent/qorv-host-helper", "qorv-host-helper",
                  static_cast<char *>(nullptr));
            std::exit(errno == ENOENT ? 0 : 1);
        }
        ASSERT_GT(child, 0) << "fork at step " << step_;
        ++forks_;
        const auto bound = std::chrono::duration<double>(busy_->Bound(1.0));
        const qorvtest::ChildEnd end = qorvtest::AwaitChild(
            child, std::chrono::duration_cast<std::chrono::milliseconds>(bound));
        EXPECT_EQ(end, qorvtest::ChildEnd::kPassed)
            << "the forked child at step " << step_ << " "
            << (end == qorvtest::ChildEnd::kHung ? "hung" : "failed");
        struct stat st;
        EXPECT_EQ(::stat(temporary_.c_str(), &st), 0)
            << "the child's exit removed the parent's temporary folder, step " << step_;
    }
#ifdef QORV_FAILING_ALLOCATION
    //! Another call, one of whose first 60 allocations on this thread fails: the call throws
    //! nothing, and what it began is ended or kept whole.
    void FailingCall(std::mt19937 &random) {
        const Call *call = nullptr;
        while (call == nullptr || call->run == &HostSequence::FailingCall ||
               call->run == &HostSequence::Fork)
            call = &kCalls[random() % kCallCount];
        const long nth = 1 + static_cast<long>(random() % 60);
        SCOPED_TRACE(std::string("allocation ") + std::to_string(nth) + " of " + call->name +
                     " failed");
        qorvtest::FailingAllocation::Arm(nth);
        struct Disarm {
            int &failed;
            ~Disarm() { failed += qorvtest::FailingAllocation::Disarm() ? 1 : 0; }
        } disarm{failedAllocations_};
        (this->*call->run)(random);
    }
#endif

    qorvtest::TempDir work_, out_;
    std::wstring captureWork_, captureOut_;
    playertest::ScriptedDialogs &dialogs_;
    const std::string temporary_;
    const qorvtest::ProcessorStretch *busy_ = nullptr;
    int step_ = 0;
    int forks_ = 0;
    int failedAllocations_ = 0;
    std::vector<std::wstring> scripts_, files_, interrupts_;
    std::unique_ptr<QorvPlayer> player_;
    double longest_ = 0;
    std::string longestCall_;
};

const HostSequence::Call HostSequence::kCalls[] = {
    {"playScript", &HostSequence::Play},
    {"playScript", &HostSequence::Play},
    {"playScriptNoReset", &HostSequence::PlayNoReset},
    {"playScriptFile", &HostSequence::PlayFile},
    {"setScript", &HostSequence::Set},
    {"setScriptFile", &HostSequence::SetFile},
    {"playFromStart", &HostSequence::FromStart},
    {"stop", &HostSequence::Stop},
    {"stop", &HostSequence::Stop},
    {"pause or play", &HostSequence::PauseOrPlay},
    {"interrupt", &HostSequence::Interrupt},
    {"interrupt", &HostSequence::Interrupt},
    {"returnToMainScript", &HostSequence::Return},
    {"seekScript", &HostSequence::Seek},
    {"playAt or skipTo", &HostSequence::PlayAt},
    {"capture", &HostSequence::Capture},
    {"capture another way", &HostSequence::CaptureOtherwise},
    {"cancel the capture", &HostSequence::CancelCapture},
    {"delete", &HostSequence::Delete},
    {"fork", &HostSequence::Fork},
#ifdef QORV_FAILING_ALLOCATION
    {"a failing allocation", &HostSequence::FailingCall},
    {"a failing allocation", &HostSequence::FailingCall},
#endif
};
const std::size_t HostSequence::kCallCount = std::size(HostSequence::kCalls);

// Each call and each frame returns within its bound and throws nothing, a failed allocation's
// call too; each forked child ends in time; once the last player goes, no thread, descriptor,
// helper process or child, download, capture folder or temporary file is left beyond what the
// process had before the first sequence.
TEST(PlaybackStress, RandomHostSequencesWithBigFilesInFlight) {
    playertest::NoDisplay noDisplay;
    playertest::FixtureFolder folder;
    ASSERT_TRUE(folder.Enter("english"));
    playertest::ScriptedDialogs dialogs;
    qorvtest::HttpTestServer::Options options;
    options.lifetime = 600;
    qorvtest::HttpTestServer server(options);
    HostSequence sequence(folder.dir(), server.url("slow/b.bmp"), dialogs);

    // Once through a small captured script, so that what a process keeps for good (the mesh
    // helpers of frames and of reads ahead, the temporary folder, the capture's libraries) is
    // there before the counts are taken. The deadline only ends a hung run.
    folder.dir().write("ahead.obj", PaddedGrid(2, 300u << 10));
    sequence.NewPlayer();
    std::wstring warm = Wide("//! QORV Version 3.0\nprop:openmodel(name=a, filename=small.obj)\n"
                             "prop:openmodel(name=h, filename=ahead.obj)\ncapture()\n"
                             "wait(time=0.05)\n");
    ASSERT_TRUE(sequence.Player()->playScript(&warm[0], nullptr, true));
    const auto warmEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!sequence.Player()->didPlayEnd() && std::chrono::steady_clock::now() < warmEnd) {
        sequence.Player()->Draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a host's frame rate
    }
    ASSERT_TRUE(sequence.Player()->didPlayEnd());
    sequence.Player().reset();
    // The process's later-work thread, started by the first folder removed through it.
    const std::string scratch = folder.dir().file("scratch");
    std::filesystem::create_directory(scratch);
    qorv::platform::RemoveTreeLater(scratch);
    for (int wait = 0; wait < 3000 && std::filesystem::exists(scratch); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int threads = Entries("/proc/self/task");
    const int descriptors = Entries("/proc/self/fd");
    const int children = Children();
    const std::string temporary = qorv::platform::TemporaryFolder();
    const int temporaries = EntriesBelow(temporary);

#if defined(STRESS_TSAN)
    const int steps = 15; // each call costs many times its plain time
#else
    const int steps = 60;
#endif
    std::vector<unsigned> seeds = {31, 32, 33};
    const char *replay = std::getenv("QORV_HOST_SEQUENCE_SEED");
    if (replay != nullptr)
        seeds = {static_cast<unsigned>(std::strtoul(replay, nullptr, 10))};
    auto busy = std::make_unique<qorvtest::ProcessorStretch>();
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (QORV_HOST_SEQUENCE_SEED replays it)");
        std::mt19937 random(seed);
        sequence.NewPlayer();
        for (int step = 0; step < steps && !HasFailure(); ++step)
            sequence.Step(random, *busy, step);
        const auto start = std::chrono::steady_clock::now();
        sequence.Player().reset();
        EXPECT_LT(SecondsSince(start), EndBound(*busy)) << "the last deletion";
    }
    std::printf("longest call: %.3f s, %s (stretch %.2f); %d forks, %d failed allocations\n",
                sequence.Longest(), sequence.LongestCall().c_str(), busy->Stretch(),
                sequence.Forks(), sequence.FailedAllocations());
    // The seeds draw both: a change that drops them from the sequences fails here.
    if (replay == nullptr) {
        EXPECT_GT(sequence.Forks(), 0);
#ifdef QORV_FAILING_ALLOCATION
        EXPECT_GT(sequence.FailedAllocations(), 0);
#endif
    }
    busy.reset(); // its thread is the test's, not the player's

    // Folders are removed on the process's later-work thread: waited for, until a deadline
    // that only ends a run that leaves them.
    const auto left = [&] {
        return Entries("/proc/self/task") > threads + kRuntimeThreads ||
               Entries("/proc/self/fd") > descriptors || Children() > children ||
               EntriesBelow(temporary) > temporaries || DownloadFolders() != 0 ||
               sequence.CaptureWorkEntries() != 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (left() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(Entries("/proc/self/task"), threads + kRuntimeThreads) << ThreadNames();
    EXPECT_LE(Entries("/proc/self/fd"), descriptors);
    EXPECT_LE(Children(), children);
    EXPECT_LE(EntriesBelow(temporary), temporaries) << PathsBelow(temporary);
    EXPECT_EQ(DownloadFolders(), 0);
    EXPECT_EQ(sequence.CaptureWorkEntries(), 0) << sequence.CaptureWorkPaths();
}

} // namespace
