// Drawing threads started and ended in turn, each drawing frames and stopping or reloading
// between them as the player program does, against a seeded random sequence of every playback
// call and getter on the main thread; and files named by URL downloaded ahead while scripts are
// loaded, interrupted and drawn on two threads; and every end while big meshes are read ahead.
// A watchdog fails a hang.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "HttpTestServer.h"
#include "PlayerLogSupport.h"
#include "ProcessorStretch.h"
#include "ProgressWatchdog.h"
#include "QorvPlayer.h"
#include "TempDir.h"
#include "platform/Folders.h"

#if defined(__SANITIZE_THREAD__)
// Any race report fails the run, also without TSAN_OPTIONS in the environment.
extern "C" const char *__tsan_default_options() {
    return "halt_on_error=1";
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
    const char *display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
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
    if (display != nullptr) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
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
    const char *display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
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
    if (display != nullptr) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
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

std::wstring Wide(const std::string &text) {
    return std::wstring(text.begin(), text.end());
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Scripts whose lines read big meshes ahead, and a player that plays them, ended at random.
class EndsInFlight {
public:
    explicit EndsInFlight(const qorvtest::TempDir &dir)
        : big_(dir.write("big.obj", PaddedGrid(40, 24u << 20))),
          other_(dir.write("other.obj", PaddedGrid(20, 12u << 20))), folder_(Wide(dir.path())) {
        dir.write("small.obj", PaddedGrid(2, 100));
    }
    //! A new player playing one of the scripts.
    void Start(unsigned which) {
        player_.reset(qorv::createQorvplayer(160, 120, false));
        std::wstring text = Script(which);
        ASSERT_TRUE(player_->playScript(&text[0], SearchPaths(), false));
    }
    //! Frames until the play ends.
    bool PlayToTheEnd() {
        for (int frame = 0; frame < 2000 && !player_->didPlayEnd(); ++frame) {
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
            player_->playScript(&text[0], SearchPaths(), false);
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

    //! The scripts' names are found in their folder given as a search path, as a host gives
    //! it: a name found only through the current folder is not read ahead of its line.
    const wchar_t *const *SearchPaths() {
        paths_[0] = folder_.c_str();
        return paths_;
    }

    std::string big_, other_;
    std::wstring folder_;
    const wchar_t *paths_[2] = {nullptr, nullptr};
    std::unique_ptr<QorvPlayer> player_;
};

// Every end a host may call, at random frames and after random delays, while big meshes are
// read ahead of their lines: a stop, another script, two interrupts, an interrupt without its
// file, a seek, the player's deletion. Each returns within its bound, nothing crashes or races
// (the sanitizer builds), and no thread or descriptor is left once the last player goes.
TEST(PlaybackStress, EndsWhileReadsAreInFlight) {
    const char *display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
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
    // Half a second on an idle machine. Beside other tests an end waits for a core as every
    // thread of this process does: the bound grows with the load measured meanwhile.
    auto busy = std::make_unique<qorvtest::ProcessorStretch>();
    const auto bound = [&busy] {
        const qorvtest::BusyMachine m = busy->Measured();
        return 0.5 * kSlower * std::max(1.0, m.stretch) + m.longestWait;
    };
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
    if (display != nullptr) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

} // namespace
