// The folders the engine makes its files in, as two users of one machine meet them: the first
// user (root) plays through qorv-trace; the second (65534, through setpriv) owns a folder, plants
// frames, links and pipes where the first user's files might go, and renames what it can in a
// loop while the play runs. For each place (TMPDIR with a download, a capture's work folder)
// and each planting: no file of the first user's is written or emptied, nothing of the second
// user's is read into the show, a refused folder is told once, and nothing of the first user's
// is left in the second user's folders. The second user runs only shell commands and Python;
// the programs under test run as root. Run as root.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <signal.h>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "BinDir.h"
#include "HttpTestServer.h"
#include "OtherUser.h"
#include "RunProcess.h"
#include "XvfbServer.h"

namespace {

const char kVictimText[] = "one line of data\n";

std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Write(const std::string &path, const std::string &bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), mode);
}

int Count(const std::string &text, const std::string &part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A loop of the second user's, while it lives: every name in `folder` is renamed away and a
// link to `victim` put in its place.
class RenameLoop {
public:
    RenameLoop(const std::string &folder, const std::string &victim) {
        const std::string loop = "while :; do for e in '" + folder +
                                 "'/*; do case \"$e\" in *.moved) continue;; esac; "
                                 "mv -f \"$e\" \"$e.moved\" 2>/dev/null && ln -s '" +
                                 victim + "' \"$e\" 2>/dev/null; done; done";
        m_pid = qorvtest::StartProcess("setpriv", qorvtest::OtherUserArgs(loop), {});
    }
    ~RenameLoop() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            qorvtest::WaitForExit(m_pid, 10000);
        }
    }
    RenameLoop(const RenameLoop &) = delete;
    RenameLoop &operator=(const RenameLoop &) = delete;
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// The entries below `folder` that the first user (root) owns.
std::string RootEntries(const std::string &folder) {
    return qorvtest::RunProcess("find", {folder, "-mindepth", "1", "-uid", "0"}).out;
}

class FolderPlace : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "two users need root to make the second";
        }
        char base[] = "/tmp/qorv-folderplace-XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        m_base = base;
        ASSERT_EQ(chmod(m_base.c_str(), 0755), 0);
        // The first user's own: a file the second user aims at, and the log.
        for (const char *name : {"root-only", "logs"}) {
            ASSERT_EQ(mkdir((m_base + "/" + name).c_str(), 0700), 0);
        }
        m_victim = m_base + "/root-only/data";
        Write(m_victim, kVictimText, 0600);
        // A folder of the second user's that everyone may write to, a shared sticky one, and
        // one of the first user's that everyone may write to without the sticky bit.
        const struct {
            const char *name;
            mode_t mode;
            bool theirs;
        } folders[] = {{"theirs", 0777, true}, {"shared", 01777, false}, {"open", 0777, false}};
        for (const auto &f : folders) {
            const std::string path = m_base + "/" + f.name;
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            if (f.theirs) {
                ASSERT_EQ(chown(path.c_str(), qorvtest::kOtherUser, qorvtest::kOtherUser), 0);
            }
            ASSERT_EQ(chmod(path.c_str(), f.mode), 0);
        }
        ASSERT_EQ(symlink((m_base + "/theirs").c_str(), (m_base + "/link-to-theirs").c_str()), 0);
        Write(m_base + "/VynConfig.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>\n"
              "  <Group name=\"Log\">\n"
              "    <Item name=\"LogOutputPath\" type=\"path\">" +
                  m_base + "/logs" +
                  "</Item>\n"
                  "    <Item name=\"LogLevel\" type=\"int\">3</Item>\n"
                  "  </Group>\n</VynCoreConfig>\n",
              0644);
    }
    void TearDown() override {
        if (!m_base.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_base, ignored);
        }
    }
    std::string Log() const { return Read(m_base + "/logs/VynPlayer.log"); }
    std::string Place(const std::string &name) const { return m_base + "/" + name; }
    // Replaces PLACE, VICTIM and ROOT in a planting.
    std::string Planting(std::string text, const std::string &place) const {
        text = std::regex_replace(text, std::regex("PLACE"), place);
        text = std::regex_replace(text, std::regex("VICTIM"), m_victim);
        return std::regex_replace(text, std::regex("ROOT"), m_base + "/root-only");
    }

    // Where the second user plants and renames for a place: the folder a link leads to.
    std::string Theirs(const std::string &place) const {
        return place == "link-to-theirs" ? Place("theirs") : Place(place);
    }

    std::string m_base;
    std::string m_victim;
};

// The planting of each row, as the second user; its race loop runs during the play.
struct Row {
    const char *place;   // the folder, under the test's base
    const char *plant;   // shell commands of the second user's before the play ("" none)
    const char *refused; // the folder named in the refusal and its reason; "" accepted
};

const char kTheirs[] = "theirs belongs to another user";
const char kOpen[] = "open may be written by other users and is not sticky";

// A download through a TMPDIR of each kind: the engine's temporary folder (and so the download
// folder and its file) is made only where no other user can rename it, else in /tmp.
TEST_F(FolderPlace, ADownloadGoesOnlyWhereNoOtherUserCanRenameItsFolder) {
    const std::string served = Place("served");
    ASSERT_EQ(mkdir(served.c_str(), 0755), 0);
    const qorvtest::ProcessResult tone = qorvtest::RunProcess(
        "sox", {"-n", "-r", "22050", "-c", "1", "-b", "16", served + "/tone.wav", "synth", "0.5",
                "sine", "440"});
    ASSERT_EQ(tone.exitCode, 0) << tone.err;
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(served));
    Write(Place("download.qorv3"),
          "//! QORV Version 3.0, encoding = \"utf-8\"\nwait(time=0.5)\nsound:playfile(filename=\"" +
              server.url("files/tone.wav") + "\")\nwait(time=0.3)\n",
          0644);
    const std::string links = "for n in qorv-1-aaaaaa download-1 partial-download-1 "
                              "vynplayer-0 tone.wav; do ln -s VICTIM PLACE/$n; done";
    const Row rows[] = {
        {"theirs", "", kTheirs},
        {"theirs", "ln -s ROOT PLACE/moved-in && mkfifo PLACE/fifo", kTheirs},
        {"link-to-theirs", "", kTheirs},
        {"open", "", kOpen},
        {"shared", "", ""},
        {"shared", "mkfifo PLACE/qorv-1-bbbbbb", ""},
    };
    for (const Row &r : rows) {
        const std::string place = Place(r.place);
        SCOPED_TRACE(std::string(r.place) + " " + r.plant);
        const qorvtest::ProcessResult planted = qorvtest::AsOtherUser(Planting(
            links + (r.plant[0] != 0 ? std::string(" && ") + r.plant : ""), Theirs(r.place)));
        ASSERT_EQ(planted.exitCode, 0) << planted.err;
        const int requestsBefore = server.requests();
        qorvtest::ProcessResult play;
        {
            RenameLoop loop(Theirs(r.place), m_victim);
            ASSERT_TRUE(loop.Running());
            qorvtest::ProcessOptions options;
            options.setEnv = {{"TMPDIR", place}, {"SDL_AUDIODRIVER", "dummy"}};
            play = qorvtest::RunProcess(
                qorvtest::BinDir() + "/qorv-trace",
                {"--driver", "null", "--config", Place("VynConfig.xml"), "--config-log",
                 "--real-time", "--frames", "120", Place("download.qorv3")},
                options);
        }
        EXPECT_EQ(play.exitCode, 0) << play.err;
        EXPECT_EQ(Read(m_victim), kVictimText);
        const std::string log = Log();
        const std::string told = "Folders: TMPDIR (" + place + ") is not used: the folder " +
                                 m_base + "/" + r.refused + "; /tmp is used instead.";
        EXPECT_EQ(Count(log, "Folders: TMPDIR ("), r.refused[0] != 0 ? 1 : 0) << log;
        if (r.refused[0] != 0) {
            EXPECT_EQ(Count(log, told), 1) << log;
        }
        // The file came and was played: no download line of any kind.
        EXPECT_GT(server.requests(), requestsBefore);
        EXPECT_EQ(log.find("HttpFile"), std::string::npos) << log;
        // Nothing of the first user's stays in the second user's folder or the shared ones.
        for (const char *folder : {"theirs", "shared", "open"}) {
            EXPECT_EQ(RootEntries(Place(folder)), "") << folder;
        }
        ASSERT_EQ(qorvtest::AsOtherUser("rm -rf " + Place("theirs") + "/* " + Place("shared") + "/* " +
                          Place("open") + "/*")
                      .exitCode,
                  0);
    }
}

// The mean colour of each frame of a video, as "r g b" lines.
std::vector<std::vector<int>> FrameColours(const std::string &video) {
    const qorvtest::ProcessResult decoded = qorvtest::RunProcess(
        "ffmpeg", {"-v", "error", "-i", video, "-vf", "scale=1:1", "-f", "rawvideo", "-pix_fmt",
                   "rgb24", "-"});
    std::vector<std::vector<int>> colours;
    for (std::size_t at = 0; at + 3 <= decoded.out.size(); at += 3) {
        colours.push_back({static_cast<unsigned char>(decoded.out[at]),
                           static_cast<unsigned char>(decoded.out[at + 1]),
                           static_cast<unsigned char>(decoded.out[at + 2])});
    }
    return colours;
}

class CapturePlace : public FolderPlace {
protected:
    void SetUp() override {
        FolderPlace::SetUp();
        if (IsSkipped()) {
            return;
        }
        for (const char *tool : {"ffmpeg", "convert"}) {
            if (!qorvtest::HaveProgram(tool)) {
                GTEST_SKIP() << tool << " missing";
            }
        }
        ASSERT_TRUE(m_server.ok()) << m_server.error();
        // The show is green; what the second user plants is red.
        Write(Place("green.qorv3"),
              "//! QORV Version 3.0\ncgenv:bgcolor(r=0, g=1, b=0)\n"
              "sound:playfile(filename=tone440.wav)\nwait(time=10)\n",
              0644);
        const qorvtest::ProcessResult red =
            qorvtest::RunProcess("convert", {"-size", "320x240", "xc:red", Place("red.jpg")});
        ASSERT_EQ(red.exitCode, 0) << red.err;
        chmod(Place("red.jpg").c_str(), 0644);
        ASSERT_EQ(mkdir(Place("videos").c_str(), 0700), 0);
    }
    // Captures the show into the work folder `work`: qorv-trace's output, and the wall time.
    qorvtest::ProcessResult Capture(const std::string &work, const std::string &name,
                                    double &seconds) {
        qorvtest::ProcessOptions options;
        options.setEnv = {
            {"DISPLAY", m_server.display()}, {"SDL_AUDIODRIVER", "dummy"}, {"TMPDIR", "/tmp"}};
        const auto start = std::chrono::steady_clock::now();
        const qorvtest::ProcessResult trace = qorvtest::RunProcess(
            qorvtest::BinDir() + "/qorv-trace",
            {"--driver", "burning", "--size", "320x240", "--frames", "30", "--config",
             Place("VynConfig.xml"), "--config-log", "--capture", work, Place("videos"),
             "--capture-name", name, Place("green.qorv3")},
            options);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return trace;
    }
    // Checks a video of the show: every frame green, none of the planted red.
    void ExpectTheShow(const std::string &name) {
        const std::vector<std::vector<int>> colours = FrameColours(Place("videos/" + name));
        EXPECT_GE(colours.size(), 10u);
        int green = 0;
        int red = 0;
        for (const auto &c : colours) {
            green += c[1] > 150 && c[0] < 100 ? 1 : 0;
            red += c[0] > 150 && c[1] < 100 ? 1 : 0;
        }
        EXPECT_EQ(red, 0);
        EXPECT_GE(green, static_cast<int>(colours.size()) - 1); // the first may be drawn before
                                                                 // the colour is set
    }

    qorvtest::XvfbServer m_server;
};

// 41 red frames under the capture's names, links to the first user's file at every other frame
// name, pipes under the recording's names: in a folder of the second user's, one that others
// may write to, and a shared sticky one. The video is the show's and the refusal told once.
TEST_F(CapturePlace, WhatAWorkFolderHoldsNeverReachesTheVideo) {
    const std::string frames =
        "i=0; while [ $i -le 40 ]; do cp " + m_base +
        "/red.jpg PLACE/vyn-$(printf %016d $((i * 33))).jpg; i=$((i + 1)); done; "
        "cp " + m_base + "/red.jpg PLACE/@vyn-0000000000001000.jpg; "
        "mkfifo PLACE/@vyn-0000000000001000.wav; "
        "i=41; while [ $i -le 80 ]; do ln -s VICTIM PLACE/vyn-$(printf %016d $((i * 33))).jpg; "
        "i=$((i + 1)); done";
    const Row rows[] = {
        {"theirs", "", kTheirs},
        {"link-to-theirs", "", kTheirs},
        {"open", "", kOpen},
        {"shared", "", ""},
    };
    int n = 0;
    for (const Row &r : rows) {
        const std::string place = Place(r.place);
        SCOPED_TRACE(r.place);
        const qorvtest::ProcessResult planted = qorvtest::AsOtherUser(Planting(frames, Theirs(r.place)));
        ASSERT_EQ(planted.exitCode, 0) << planted.err;
        const std::string name = "show" + std::to_string(++n) + ".wmv";
        double seconds = 0;
        qorvtest::ProcessResult trace;
        {
            RenameLoop loop(Theirs(r.place), m_victim);
            trace = Capture(place, name, seconds);
        }
        ASSERT_EQ(trace.exitCode, 0) << trace.err;
        EXPECT_NE(trace.out.find("encoding=0xA"), std::string::npos) << trace.out;
        ExpectTheShow(name);
        EXPECT_EQ(Read(m_victim), kVictimText);
        const std::string log = Log();
        EXPECT_EQ(Count(log, "[CAPTURE] the work folder"), r.refused[0] != 0 ? 1 : 0) << log;
        if (r.refused[0] != 0) {
            EXPECT_EQ(Count(log, "[CAPTURE] the work folder " + place + " is not used (the folder " +
                                     m_base + "/" + r.refused + "); the capture's files go to /tmp/"),
                      1)
                << log;
        }
        EXPECT_EQ(RootEntries(Place("theirs")), "");
        EXPECT_EQ(RootEntries(Place("shared")), "");
        EXPECT_EQ(RootEntries(Place("open")), "");
        ASSERT_EQ(qorvtest::AsOtherUser("rm -rf " + Place("theirs") + "/* " + Place("shared") + "/* " +
                          Place("open") + "/*")
                      .exitCode,
                  0);
    }
}

// A shared sticky work folder holding 41 red frames and 48,001 links under the names a capture
// once used: the video is the show's, and the capture ends as fast as in an empty folder.
TEST_F(CapturePlace, ThousandsOfPlantedNamesDoNotSlowTheCapture) {
    double empty = 0;
    const qorvtest::ProcessResult first = Capture(Place("shared"), "empty.wmv", empty);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ExpectTheShow("empty.wmv");

    const std::string plant =
        "cd PLACE && i=0; while [ $i -le 40 ]; do cp " + m_base +
        "/red.jpg vyn-$(printf %016d $((i * 33))).jpg; i=$((i + 1)); done; exec " +
        qorvtest::Python() +
        " -c \"import os\nfor i in range(48001):\n"
        "    os.symlink('VICTIM', 'vyn-%016d.jpg' % (2000 + i) if i % 2 else "
        "'@vyn-%016d.wav' % i)\"";
    const qorvtest::ProcessResult planted = qorvtest::AsOtherUser(Planting(plant, Place("shared")));
    ASSERT_EQ(planted.exitCode, 0) << planted.err;
    double seconds = 0;
    const qorvtest::ProcessResult trace = Capture(Place("shared"), "planted.wmv", seconds);
    ASSERT_EQ(trace.exitCode, 0) << trace.err;
    EXPECT_NE(trace.out.find("encoding=0xA"), std::string::npos) << trace.out;
    ExpectTheShow("planted.wmv");
    EXPECT_EQ(Read(m_victim), kVictimText);
    EXPECT_EQ(Count(Log(), "[CAPTURE] the work folder"), 0);
    EXPECT_EQ(RootEntries(Place("shared")), "");
    // Nothing there is listed or read: a few seconds at most for a busy machine, never the
    // many seconds a walk through every link takes.
    EXPECT_LT(seconds, empty + 3.0) << "empty folder " << empty << " s";
}

} // namespace
