// Sound::Open on big files: a file past the sound cap, or one whose head is no sound, is refused
// at once with one WARNING line and without being read; a big WAVE it takes plays from its file
// without being read whole. The files are sparse: gigabytes that take no disk.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>

#include "AddressChecked.h"
#include "ChildTest.h"
#include "OpenDescriptors.h"
#include "ProcessorStretch.h"
#include "RunProcess.h"
#include "SoundTestSupport.h"
#include "TempDir.h"
#include "platform/audio/SoundBuffer.h"
#include "sound/QorvDirectSound.h"

using audiotest::FmtBody;

namespace {

constexpr std::uint64_t kMiB = 1024u * 1024u;
const char kChildVariable[] = "QORV_SOUND_FILE_SIZE_TEST_CHILD";

// The thread checker maps terabytes of shadow: an address space held tight cannot start it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadChecked = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadChecked = true;
#else
constexpr bool kThreadChecked = false;
#endif
#else
constexpr bool kThreadChecked = false;
#endif

// The process's mapped size now, in bytes.
std::uint64_t MappedSize() {
    unsigned long pages = 0;
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm != nullptr) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// The process's peak resident size so far, in bytes.
std::uint64_t PeakRss() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
}

std::string Le32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A RIFF WAVE header of 44.1 kHz (16-bit stereo unless said) whose "data" chunk fills a file
// of `size` bytes (declared sizes held to 32 bits).
std::string WaveHead(std::uint64_t size, unsigned channels = 2, unsigned bits = 16) {
    const std::uint64_t data = size - 44;
    const std::uint32_t riff = static_cast<std::uint32_t>(std::min<std::uint64_t>(size - 8, ~0u));
    return "RIFF" + Le32(riff) + "WAVE" + "fmt " + Le32(16) + FmtBody(channels, 44100, bits) +
           "data" + Le32(static_cast<std::uint32_t>(std::min<std::uint64_t>(data, ~0u)));
}

// `head`, then zeros up to `size` bytes, without writing them.
std::string Sparse(const qorvtest::TempDir &dir, const std::string &name, const std::string &head,
                   std::uint64_t size) {
    const std::string path = dir.write(name, head);
    EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
    return path;
}

class SoundFileSize : public ::testing::Test {
protected:
    //! The load while the test runs: an open's wall-clock bound grows with it (other tests
    //! share the machine).
    qorvtest::ProcessorStretch busy_;
    struct Load {
        bool opened = false;
        double seconds = 0;
        std::uint64_t peakGrowth = 0;
    };
    Load Open(qorv::Sound &sound, const std::string &path) {
        Load load;
        const std::uint64_t before = PeakRss();
        const auto start = std::chrono::steady_clock::now();
        load.opened = sound.Open(path.c_str());
        load.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        load.peakGrowth = PeakRss() - before;
        return load;
    }

    audiotest::SoundWorld world;
    qorvtest::TempDir dir;
};

} // namespace

TEST_F(SoundFileSize, AFileItWillRefuseIsNeverReadWhole) {
    const std::uint64_t twoGiB = 2048 * kMiB;
    struct Case {
        const char *name;
        std::string head;
        std::uint64_t size;
        const char *told; // the WARNING line's own words
    };
    const Case cases[] = {
        {"zeros.wav", std::string(), twoGiB, "The file is too large to be read."},
        {"riff.wav", WaveHead(twoGiB), twoGiB, "The file is too large to be read."},
        {"zeros.mp3", std::string(), twoGiB, "The file is too large to be read."},
        // Within the cap, but not what its name says: the head tells.
        {"small-zeros.wav", std::string(), 300 * kMiB, "does not begin with a RIFF WAVE header"},
        {"small-zeros.mp3", std::string(), 300 * kMiB, "neither an ID3 tag nor a frame header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Sparse(dir, c.name, c.head, c.size);
        std::unique_ptr<qorv::Sound> sound = world.Make();
        const int warnings = world.log.CountAt("WARNING", "Sound");
        const int told = world.log.CountAt("WARNING", c.told);
        const Load load = Open(*sound, path);
        EXPECT_FALSE(load.opened);
        // Reading 2 GiB, or 300 MiB, takes seconds and as many bytes of memory; a look at the
        // size and the first bytes takes neither, on however busy a machine.
        EXPECT_LT(load.seconds, busy_.Bound(0.5));
        EXPECT_LT(load.peakGrowth, 16 * kMiB);
        EXPECT_EQ(world.log.CountAt("WARNING", "Sound"), warnings + 1);
        EXPECT_EQ(world.log.CountAt("WARNING", c.told), told + 1);
        EXPECT_EQ(world.log.CountAt("WARNING", c.name), 1);
        EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_STOP);
    }
    // The line names the size and the cap.
    EXPECT_EQ(world.log.Count("(2147483648 bytes; at most 512 MiB)"), 3);
}

// A member of an archive given as a sound is told by its first bytes before it is unpacked: a
// small archive whose member unpacks to 96 MiB that is no sound is refused at a look at its
// head, as a file would be, never unpacked whole (it once cost twice its size).
TEST_F(SoundFileSize, AnArchivedMemberThatIsNoSoundIsNeverUnpackedWhole) {
    if (!qorvtest::HaveProgram("zip")) {
        GTEST_SKIP() << "zip is not installed";
    }
    // Told as the head of a member was told when the member was unpacked whole.
    const struct {
        const char *member;
        const char *level;
        const char *told;
    } cases[] = {
        {"zeros.wav", "WARNING", "zip:zeros.wav] no RIFF WAVE header"},
        {"zeros.mp3", "ERROR", "Acm: Incorrect MP3 frame header."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.member);
        Sparse(dir, c.member, std::string(), 96 * kMiB);
        const std::string archive = std::string(c.member) + ".zip";
        qorvtest::ProcessOptions options;
        options.folder = dir.path();
        const qorvtest::ProcessResult zipped =
            qorvtest::RunProcess("zip", {"-q", archive, c.member}, options);
        ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
        std::remove(dir.file(c.member).c_str());
        std::unique_ptr<qorv::Sound> sound = world.Make();
        const int told = world.log.Count(c.told);
        const Load load = Open(*sound, dir.file(archive));
        EXPECT_FALSE(load.opened);
        EXPECT_LT(load.peakGrowth, 16 * kMiB);
        EXPECT_EQ(world.log.CountAt(c.level, c.told), told + 1);
        EXPECT_EQ(world.log.Count(c.told), told + 1);
        EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_STOP);
    }
}

// A big WAVE within the cap opens at a look at its chunks and plays from its file a window at a
// time: neither its time nor its memory grows with its size, and what the buffer gives at any
// place is the file's bytes there.
TEST_F(SoundFileSize, ABigWaveIsReadFromItsFileAsItPlays) {
    const std::uint64_t size = 500 * kMiB;
    // A name of other letters than ASCII: the file read as it plays is the one opened.
    const std::string path = Sparse(dir, "長い café.wav", WaveHead(size), size);
    // Marks far into the samples, where a wrong offset or a wrong window would miss them.
    const struct {
        std::uint64_t at; // in the file
        std::string bytes;
    } marks[] = {{44, "firstfour"}, {300 * kMiB + 6, "deep-in-it"}, {size - 8, "lastone!"}};
    {
        std::FILE *file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        for (const auto &mark : marks) {
            ASSERT_EQ(std::fseek(file, static_cast<long>(mark.at), SEEK_SET), 0);
            ASSERT_EQ(std::fwrite(mark.bytes.data(), 1, mark.bytes.size(), file),
                      mark.bytes.size());
        }
        std::fclose(file);
    }
    std::unique_ptr<qorv::Sound> sound = world.Make();
    const Load load = Open(*sound, path);
    ASSERT_TRUE(load.opened);
    EXPECT_LT(load.seconds, busy_.Bound(0.2));
    EXPECT_LT(load.peakGrowth, 16 * kMiB);
    EXPECT_EQ(qorv::Sound::GetSoundController()->GetMaxPosition(sound->GetBufferNumber()),
              size - 44);
    qorv::platform::SoundBuffer *buffer =
        qorv::Sound::GetSoundController()->GetSecondaryBuffer(sound->GetBufferNumber());
    ASSERT_NE(buffer, nullptr);
    for (const auto &mark : marks) {
        std::string got(mark.bytes.size(), '\0');
        ASSERT_EQ(buffer->Read(static_cast<std::uint32_t>(mark.at - 44), &got[0],
                               static_cast<std::uint32_t>(got.size())),
                  got.size());
        EXPECT_EQ(mark.bytes, got) << mark.at;
    }
    EXPECT_EQ(world.log.CountAt("WARNING", "Sound"), 0);
    EXPECT_EQ(world.log.CountAt("ERROR", "Sound"), 0);
}

// A long WAVE whose header claims frames no mixer plays (thousands of channels, wide samples)
// is refused at a look at its header: nothing is made from those sizes (the window of 2048
// such frames would be a gigabyte, or more than the machine has), the refusal is told once,
// and no descriptor stays open on the file.
TEST_F(SoundFileSize, ALongWaveOfAFormatNoMixerPlaysIsRefusedBeforeAWindowIsMade) {
    const struct Case {
        const char *name;
        std::uint64_t size;
        unsigned channels, bits;
    } cases[] = {
        {"wide64.wav", 9 * kMiB, 65535, 64},
        {"wide2048.wav", 17 * kMiB, 65535, 2048},
        {"six.wav", 9 * kMiB, 6, 16},
        {"thirty-two.wav", 9 * kMiB, 2, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Sparse(dir, c.name, WaveHead(c.size, c.channels, c.bits), c.size);
        std::unique_ptr<qorv::Sound> sound = world.Make();
        const int refused = world.log.CountAt("WARNING", "refused by the sound device");
        const std::string format =
            std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels";
        const int named = world.log.Count(format);
        const int errors = world.log.CountAt("ERROR", "");
        Load load;
        EXPECT_NO_THROW(load = Open(*sound, path));
        EXPECT_FALSE(load.opened);
        EXPECT_LT(load.seconds, busy_.Bound(0.5));
        EXPECT_LT(load.peakGrowth, 16 * kMiB);
        EXPECT_EQ(world.log.CountAt("WARNING", "refused by the sound device"), refused + 1);
        EXPECT_EQ(world.log.CountAt("WARNING", c.name), 1);
        EXPECT_EQ(world.log.Count(format), named + 1);
        // Refused before the device was asked (it tells an ERROR of its own), and so before a
        // window was made for it.
        EXPECT_EQ(world.log.CountAt("ERROR", ""), errors);
        EXPECT_EQ(qorvtest::OpenDescriptorsOn(c.name), 0);
        EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_STOP);
    }
}

// A read the memory of the process cannot hold (here a WAVE of 7 MiB, read whole, in a process
// held to 4 MiB more than it maps) fails that sound alone: told with the reason, and the call
// returns instead of throwing. Run in a child of its own, whose address space may be tightened.
TEST_F(SoundFileSize, InAChildAReadWithoutMemoryIsToldAndReturns) {
    if (std::getenv(kChildVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of AReadWithoutMemoryIsToldAndReturns";
    const std::uint64_t size = 7 * kMiB;
    const std::string path = Sparse(dir, "seven.wav", WaveHead(size), size);
    std::unique_ptr<qorv::Sound> sound = world.Make();
    rlimit wide = {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &wide), 0);
    rlimit tight = wide;
    tight.rlim_cur = static_cast<rlim_t>(MappedSize() + 4 * kMiB);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    bool opened = true;
    bool threw = false;
    try {
        opened = sound->Open(path.c_str());
    } catch (...) {
        threw = true;
    }
    ASSERT_EQ(setrlimit(RLIMIT_AS, &wide), 0);
    EXPECT_FALSE(threw);
    EXPECT_FALSE(opened);
    EXPECT_EQ(world.log.CountAt("WARNING", "Sound: The file cannot be read."), 1);
    EXPECT_EQ(world.log.CountAt("WARNING", "seven.wav"), 1);
    EXPECT_EQ(qorvtest::OpenDescriptorsOn("seven.wav"), 0);
    EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_STOP);
    // With its memory back, the same file plays.
    EXPECT_TRUE(sound->Open(path.c_str()));
}

TEST_F(SoundFileSize, AReadWithoutMemoryIsToldAndReturns) {
    if (QORV_ADDRESS_CHECKED || kThreadChecked)
        GTEST_SKIP() << "the checkers map far more than a tightened address space allows";
    qorvtest::RunChildTest(qorvtest::SelfPath(),
                           "SoundFileSize.InAChildAReadWithoutMemoryIsToldAndReturns",
                           kChildVariable);
}
