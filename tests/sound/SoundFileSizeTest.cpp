// Sound::Open on big files: a file past the sound cap, or one whose head is no sound, is refused
// at once with one WARNING line and without being read; a big WAVE it takes plays from its file
// without being read whole. The files are sparse: gigabytes that take no disk.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "SoundTestSupport.h"
#include "TempDir.h"
#include "platform/audio/SoundBuffer.h"
#include "sound/QorvDirectSound.h"

using audiotest::FmtBody;

namespace {

constexpr std::uint64_t kMiB = 1024u * 1024u;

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

// A RIFF WAVE header of 44.1 kHz 16-bit stereo whose "data" chunk fills a file of `size`
// bytes (declared sizes held to 32 bits).
std::string WaveHead(std::uint64_t size) {
    const std::uint64_t data = size - 44;
    const std::uint32_t riff = static_cast<std::uint32_t>(std::min<std::uint64_t>(size - 8, ~0u));
    return "RIFF" + Le32(riff) + "WAVE" + "fmt " + Le32(16) + FmtBody(2, 44100, 16) + "data" +
           Le32(static_cast<std::uint32_t>(std::min<std::uint64_t>(data, ~0u)));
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
        EXPECT_LT(load.seconds, 0.5);
        EXPECT_LT(load.peakGrowth, 16 * kMiB);
        EXPECT_EQ(world.log.CountAt("WARNING", "Sound"), warnings + 1);
        EXPECT_EQ(world.log.CountAt("WARNING", c.told), told + 1);
        EXPECT_EQ(world.log.CountAt("WARNING", c.name), 1);
        EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_STOP);
    }
    // The line names the size and the cap.
    EXPECT_EQ(world.log.Count("(2147483648 bytes; at most 512 MiB)"), 3);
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
    EXPECT_LT(load.seconds, 0.2);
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
