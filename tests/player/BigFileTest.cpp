// A 2 GiB file (sparse: zeros, or zeros behind a valid RIFF header) named by each line that
// reads a file is refused, each with its log line naming the script line, within one frame and
// without the memory to hold it: every reader looks at the size and the head before the body.
// Played by the player on the NULL driver on a stepped clock.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "OpenDescriptors.h"
#include "PlayerLogSupport.h"
#include "ProcessorStretch.h"
#include "QorvPlayer.h"
#include "RunProcess.h"
#include "SoundTestSupport.h"
#include "foundation/TextEncoding.h"
#include "platform/audio/SoundBuffer.h"
#include "sound/QorvDirectSound.h"
#include "sound/Sound.h"

namespace {

constexpr std::uint64_t kMiB = 1024u * 1024u;
constexpr std::uint64_t kTwoGiB = 2048 * kMiB;

std::uint64_t PeakRss() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
}

// A RIFF WAVE header (44.1 kHz 16-bit stereo) whose data chunk claims nearly 2 GiB.
std::string RiffHead() {
    audiotest::Chunk data{"data", ""};
    data.declared = 0x7FFFFFD8;
    return audiotest::WaveImage({{"fmt ", audiotest::FmtBody(2, 44100, 16)}, data}, 0x7FFFFFF8);
}

std::string Sparse(const qorvtest::TempDir &dir, const std::string &name, const std::string &head,
                   std::uint64_t size = kTwoGiB) {
    const std::string path = dir.write(name, head);
    EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
    return path;
}

//! A new small player that plays the script file at `path` to its end on the fake clock (a
//! frame each 50 ms), for at most 30 s by the wall clock.
std::unique_ptr<qorv::QorvPlayer> PlayToEnd(const std::string &path) {
    std::unique_ptr<qorv::QorvPlayer> player(qorv::createQorvplayer(160, 120, false));
    std::wstring wide;
    qorv::ConvertMultiByteToWide(path, wide, qorv::CODE_KIND_UTF8);
    EXPECT_TRUE(player->playScriptFile(wide.c_str(), nullptr, false));
    const auto begun = std::chrono::steady_clock::now();
    while (!player->didPlayEnd() &&
           std::chrono::steady_clock::now() - begun < std::chrono::seconds(30)) {
        qorvtest::FakeClock::Advance(50);
        player->Draw();
    }
    return player;
}

class BigFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.Enter("english")); }
    playertest::NoDisplay noDisplay_;
    qorvtest::FakeClock clock_{1000};
    playertest::FixtureFolder folder_;
};

} // namespace

TEST_F(BigFile, EachReaderRefusesItWithinAFrame) {
    const qorvtest::TempDir &dir = folder_.dir();
    Sparse(dir, "zeros.wav", std::string());
    Sparse(dir, "riff.wav", RiffHead());
    Sparse(dir, "zeros.mp3", std::string());
    Sparse(dir, "zeros.obj", std::string());
    Sparse(dir, "zeros.png", std::string());
    Sparse(dir, "zeros.bvh", std::string());
    Sparse(dir, "zeros.bm", std::string());
    Sparse(dir, "zeros.mpg", std::string());
    struct Line {
        const char *statement;
        const char *told; // a part of the refusal, after "Script line N: "
    };
    const Line lines[] = {
        {"sound:open(name=a, filename=zeros.wav)", "Sound: The file is too large to be read."},
        {"sound:open(name=b, filename=riff.wav)", "Sound: The file is too large to be read."},
        {"sound:playfile(filename=zeros.mp3)", "Sound: The file is too large to be read."},
        {"prop:openmodel(name=p, filename=zeros.obj)", "Prop: Cannot open prop."},
        {"drawing:setimage(name=d, filename=zeros.png)", "Picture: The image is refused"},
        {"character:openmocap(motion=m, filename=zeros.bvh)",
         "MotionCapture: The file is too large to be read."},
        {"character:openmodel(model=c, filename=zeros.bm)",
         "Model: The file is too large to be read."},
        {"movie:open(name=v, filename=zeros.mpg)", "Movie: The movie file cannot be read."},
    };
    // The first line loads the movie decoder (a library load that takes its time once, whatever
    // the file); the lines after it run one a frame.
    dir.write("small.mpg", "not a movie");
    std::string script = "//! QORV Version 3.0\nmovie:open(name=w, filename=small.mpg)\n";
    for (const Line &line : lines)
        script += std::string(line.statement) + "\n";
    const std::string path = dir.write("show.qorv3", script);

    std::unique_ptr<qorv::QorvPlayer> player(qorv::createQorvplayer(160, 120, false));
    std::wstring wide;
    qorv::ConvertMultiByteToWide(path, wide, qorv::CODE_KIND_UTF8);
    ASSERT_TRUE(player->playScriptFile(wide.c_str(), nullptr, false));
    const std::uint64_t before = PeakRss();
    std::vector<double> times; // of each frame, which runs one line
    bool ended = false;
    // A big movie is opened ahead of its line, which frames wait for: a few seconds at most.
    // The frames' bounds grow with the load measured meanwhile: other tests share the machine.
    qorvtest::ProcessorStretch busy;
    const auto begun = std::chrono::steady_clock::now();
    for (int frame = 0; !ended && (frame < 100 || std::chrono::steady_clock::now() - begun <
                                                      std::chrono::seconds(30));
         ++frame) {
        qorvtest::FakeClock::Advance(50);
        const auto start = std::chrono::steady_clock::now();
        player->Draw();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        times.push_back(seconds);
        ended = player->didPlayEnd();
    }
    const qorvtest::BusyMachine load = busy.Measured();
    const std::uint64_t growth = PeakRss() - before;
    player.reset();
    EXPECT_TRUE(ended);
    // Reading any one of them took seconds and 2 GiB before; a look at the size and the head
    // takes a few milliseconds, given a hundred times that here for a busy machine. The movie
    // decoder looks at the first 5 MB for a format it knows (0.04 to 0.09 s alone, up to
    // 0.45 s beside six other copies of this test), never further.
    const std::size_t lineCount = sizeof lines / sizeof lines[0];
    ASSERT_GE(times.size(), lineCount + 1);
    for (std::size_t i = 0; i + 1 < lineCount; ++i)
        EXPECT_LT(times[i + 1], load.Bound(0.25)) << lines[i].statement;
    EXPECT_LT(times[lineCount], load.Bound(1.5)) << lines[lineCount - 1].statement;
    EXPECT_LT(growth, 64 * kMiB);

    const std::vector<std::string> log = folder_.LogLines();
    for (std::size_t i = 0; i < lineCount; ++i) {
        SCOPED_TRACE(lines[i].statement);
        const std::string place = "Script line " + std::to_string(i + 3) + ": ";
        EXPECT_GE(playertest::CountContaining(log, place + lines[i].told), 1);
    }
}

// A character file and a model file are read whole as lines in their line's frame: past 4 MiB
// (a real one is a few KB) each is refused at a look at its size, on disk or in an archive,
// with one WARNING naming it, and nothing else is told of it.
TEST_F(BigFile, ACharacterOrModelFilePastItsCapIsRefusedWithOneWarning) {
    const qorvtest::TempDir &dir = folder_.dir();
    const std::string lines = "# a part\n";
    std::string big;
    while (big.size() <= 4 * kMiB)
        big += lines;
    dir.write("big.bm", "Version 3.0\nMODEL\nchracter_type separates\n" + big);
    dir.write("old.bm", "Version 1.2\nModelFile big.bmo\n");
    dir.write("big.bmo", big);
    const qorvtest::ProcessResult zipped =
        qorvtest::RunProcess("/usr/bin/zip", {"-q", dir.file("packed.zip"), "big.bm"}, [&dir] {
            qorvtest::ProcessOptions options;
            options.folder = dir.path();
            return options;
        }());
    ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
    const std::string path =
        dir.write("show.qorv3", "//! QORV Version 3.0\n"
                                "character:openmodel(model=a, filename=big.bm)\n"
                                "character:openmodel(model=b, filename=old.bm)\n"
                                "character:openmodel(model=c, filename=packed.zip)\n");
    std::unique_ptr<qorv::QorvPlayer> player = PlayToEnd(path);
    EXPECT_TRUE(player->didPlayEnd());
    EXPECT_EQ(player->getModelByname("a"), nullptr);
    EXPECT_EQ(player->getModelByname("b"), nullptr);
    EXPECT_EQ(player->getModelByname("c"), nullptr);
    player.reset();
    const std::vector<std::string> log = folder_.LogLines();
    const std::string tooLarge = "Model: The file is too large to be read. ";
    EXPECT_EQ(playertest::CountContaining(log, "Script line 2: " + tooLarge), 1);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 3: " + tooLarge), 1);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 4: " + tooLarge +
                                                   dir.file("packed.zip") + ":big.bm ("),
              1);
    // The refusal is all that is told of them.
    for (const std::string &line : log) {
        if (line.find("Script line ") != std::string::npos) {
            EXPECT_NE(line.find(tooLarge), std::string::npos) << line;
        }
    }
}

// A long WAVE whose header claims 65,535 channels (of 64 bits in 9 MiB, of 2,048 bits in 17 MiB;
// on disk or in an archive) is told at its line and refused before anything is made from those
// sizes: no frame throws, no frame takes long or gigabytes, no descriptor stays on the files, and
// the next line plays.
TEST_F(BigFile, AWaveOfThousandsOfChannelsIsToldAndTheShowGoesOn) {
    const qorvtest::TempDir &dir = folder_.dir();
    const auto head = [](unsigned bits, std::uint64_t size) {
        audiotest::Chunk data{"data", ""};
        data.declared = static_cast<long long>(size - 44);
        return audiotest::WaveImage({{"fmt ", audiotest::FmtBody(65535, 44100, bits)}, data},
                                    static_cast<long long>(size - 8));
    };
    Sparse(dir, "wide64.wav", head(64, 9 * kMiB), 9 * kMiB);
    Sparse(dir, "wide2048.wav", head(2048, 17 * kMiB), 17 * kMiB);
    dir.write("small.wav", audiotest::WaveImage({{"fmt ", audiotest::FmtBody(1, 44100, 16)},
                                                 {"data", std::string(4410, '\0')}}));
    const std::string path = dir.write("show.qorv3", "//! QORV Version 3.0\n"
                                                     "sound:open(name=a, filename=wide64.wav)\n"
                                                     "sound:open(name=b, filename=wide2048.wav)\n"
                                                     "sound:open(name=d, filename=packed.zip)\n"
                                                     "sound:open(name=c, filename=small.wav)\n"
                                                     "sound:play(name=c)\n");
    // The 9 MiB one in an archive too: unpacked ahead of its line, then played from its file.
    const qorvtest::ProcessResult zipped =
        qorvtest::RunProcess("/usr/bin/zip", {"-q", dir.file("packed.zip"), "wide64.wav"}, [&dir] {
            qorvtest::ProcessOptions options;
            options.folder = dir.path();
            return options;
        }());
    ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
    std::unique_ptr<qorv::QorvPlayer> player(qorv::createQorvplayer(160, 120, false));
    std::wstring wide;
    qorv::ConvertMultiByteToWide(path, wide, qorv::CODE_KIND_UTF8);
    ASSERT_TRUE(player->playScriptFile(wide.c_str(), nullptr, false));
    const std::uint64_t before = PeakRss();
    double longest = 0.0;
    qorvtest::ProcessorStretch busy;
    const auto begun = std::chrono::steady_clock::now();
    while (!player->didPlayEnd() &&
           std::chrono::steady_clock::now() - begun < std::chrono::seconds(30)) {
        qorvtest::FakeClock::Advance(50);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_NO_THROW(player->Draw());
        longest = std::max(
            longest,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // A read ahead holds its file while it runs, across frames when the machine is busy:
        // one read at a time (a stream and the descriptor it was checked by), never more.
        EXPECT_LE(qorvtest::OpenDescriptorsOn("wide"), 2);
    }
    EXPECT_TRUE(player->didPlayEnd());
    // Once the lines have run nothing holds them: not the sounds they made, not a read.
    EXPECT_EQ(qorvtest::OpenDescriptorsOn("wide"), 0);
    EXPECT_LT(longest, busy.Bound(0.25));
    EXPECT_LT(PeakRss() - before, 64 * kMiB);
    player.reset();
    EXPECT_EQ(qorvtest::OpenDescriptorsOn("wide"), 0);
    const std::vector<std::string> log = folder_.LogLines();
    const std::string refused = "Sound: The WAVE data is refused by the sound device. ";
    EXPECT_EQ(playertest::CountContaining(log, "Script line 2: " + refused), 1);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 3: " + refused), 1);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 4: " + refused + "[" +
                                                   dir.file("packed.zip") + ":wide64.wav]"),
              1);
    EXPECT_EQ(playertest::CountContaining(log, "64 bits, 65535 channels"), 2);
    // Refused before the device is asked: it tells nothing of them.
    for (int line = 2; line <= 4; ++line)
        EXPECT_EQ(playertest::CountContaining(log, "Script line " + std::to_string(line) +
                                                       ": QorvDirectSound"),
                  0);
    EXPECT_EQ(playertest::CountContaining(log, "2048 bits, 65535 channels"), 1);
    // The small sound after them opens and plays: nothing is told of its lines.
    EXPECT_EQ(playertest::CountContaining(log, "Script line 5: "), 0);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 6: "), 0);
}

// A long mu-law WAVE in an archive is unpacked ahead of its line and plays from its file a
// window at a time, its codes expanded to the 16-bit samples they stand for as each window is
// read; nothing is told of its line.
TEST_F(BigFile, ALongMuLawMemberPlaysExpandedFromItsUnpackedFile) {
    const qorvtest::TempDir &dir = folder_.dir();
    const std::uint64_t data = 9 * kMiB;
    std::string fmt = audiotest::FmtBody(1, 8000, 8);
    fmt[0] = 7; // mu-law
    audiotest::Chunk chunk{"data", ""};
    chunk.declared = static_cast<long long>(data);
    const std::string head =
        audiotest::WaveImage({{"fmt ", fmt}, chunk}, static_cast<long long>(4 + 24 + 8 + data));
    const std::string path = Sparse(dir, "long.wav", head, head.size() + data);
    // Codes at the start and deep in (0xFF is 0, 0x80 is 32124, 0x00 is -32124, 0xEF is 132);
    // the zeros around them are the code for -32124.
    const std::string codes("\xFF\x80\x00\xEF", 4);
    const std::vector<int> samples = {0, 32124, -32124, 132};
    const std::uint64_t deep = 7 * kMiB + 3;
    {
        std::FILE *file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        for (const std::uint64_t at : {std::uint64_t(0), deep}) {
            ASSERT_EQ(std::fseek(file, static_cast<long>(head.size() + at), SEEK_SET), 0);
            ASSERT_EQ(std::fwrite(codes.data(), 1, codes.size(), file), codes.size());
        }
        std::fclose(file);
    }
    const qorvtest::ProcessResult zipped =
        qorvtest::RunProcess("/usr/bin/zip", {"-q", dir.file("packed.zip"), "long.wav"}, [&dir] {
            qorvtest::ProcessOptions options;
            options.folder = dir.path();
            return options;
        }());
    ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
    const std::string script = dir.write("show.qorv3", "//! QORV Version 3.0\n"
                                                       "sound:open(name=u, filename=packed.zip)\n");
    std::unique_ptr<qorv::QorvPlayer> player = PlayToEnd(script);
    ASSERT_TRUE(player->didPlayEnd());
    qorv::Sound *sound = player->getSoundByname("u");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetBits(), 16u);
    qorv::QorvDirectSound *device = qorv::Sound::GetSoundController();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetMaxPosition(sound->GetBufferNumber()), 2 * data);
    qorv::platform::SoundBuffer *buffer = device->GetSecondaryBuffer(sound->GetBufferNumber());
    ASSERT_NE(buffer, nullptr);
    for (const std::uint64_t at : {std::uint64_t(0), deep}) {
        std::string got(2 * codes.size(), '\0');
        ASSERT_EQ(buffer->Read(static_cast<std::uint32_t>(2 * at), &got[0],
                               static_cast<std::uint32_t>(got.size())),
                  got.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(static_cast<std::int16_t>(static_cast<unsigned char>(got[2 * i]) |
                                                (static_cast<unsigned char>(got[2 * i + 1]) << 8)),
                      samples[i])
                << "sample " << i << " at " << at;
    }
    player.reset();
    EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), "Script line "), 0);
}
