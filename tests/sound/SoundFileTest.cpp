// Sound::Open on files: names and extensions, the missing-file line, chunk orders, archives,
// and hostile WAVE files (refused with a WARNING line, or loaded with exactly what they hold).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "RunProcess.h"
#include "SoundTestSupport.h"
#include "TempDir.h"
#include "foundation/Log.h"
#include "platform/audio/SoundBuffer.h"
#include "sound/QorvDirectSound.h"

using audiotest::Chunk;
using audiotest::FmtBody;
using audiotest::WaveImage;

namespace {

class SoundFile : public ::testing::Test {
protected:
    qorv::uLONG32 LoadedBytes(const qorv::Sound &sound) const {
        return qorv::Sound::GetSoundController()->GetMaxPosition(sound.GetBufferNumber());
    }
    std::string Write(const std::string &name, const std::string &bytes) const {
        return dir.write(name, bytes);
    }
    static std::string Sox(const std::string &path, const std::string &rate,
                           const std::string &bits, const std::string &channels,
                           const std::string &seconds) {
        const qorvtest::ProcessResult r =
            qorvtest::RunProcess("sox", {"-n", "-r", rate, "-b", bits, "-c", channels, path,
                                         "synth", seconds, "sine", "440"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }

    audiotest::SoundWorld world;
    qorvtest::TempDir dir;
};

} // namespace

// A sound is read by what it holds: a WAVE plays whatever its name; a file that holds no sound
// is told, by name, whatever its name.
TEST_F(SoundFile, TheContentDecidesTheType) {
    const std::string wav = Sox(dir.file("voice.wav"), "8000", "16", "1", "0.5");
    const std::string bytes = qorvtest::TempDir::read(wav);
    for (const char *name :
         {"voice.wav", "voice.WAV", "voice.txt", "voice.snd", "voice", "voice.mp3", "voice.ogg"}) {
        SCOPED_TRACE(name);
        const std::string path = Write(name, bytes);
        std::unique_ptr<qorv::Sound> sound = world.Make();
        EXPECT_TRUE(sound->Open(path.c_str()));
        EXPECT_EQ(LoadedBytes(*sound), 8000u); // 0.5 s of 16-bit mono at 8000 Hz
        EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_LOADED);
        EXPECT_EQ(sound->GetCommandKind(), qorv::E_SOUND_COMMAND_OPEN);
        EXPECT_EQ(sound->GetFrequency(), 8000u);
    }
    EXPECT_EQ(world.log.Count("] Sound:"), 0);
    std::unique_ptr<qorv::Sound> sound = world.Make();
    EXPECT_FALSE(sound->Open(""));
    EXPECT_FALSE(sound->Open(static_cast<const char *>(nullptr)));
    EXPECT_EQ(world.log.Count("] Sound:"), 0);

    const std::string noSound = "] Sound: The file is no sound: it begins with neither a RIFF "
                                "WAVE header, an ID3 tag nor an MP3 frame header. [";
    const struct {
        const char *name;
        std::string bytes;
        std::string told;
    } refused[] = {
        {"show.snd", "//! QORV Version 3.0\nwait(time=1)\n", noSound},
        {"show", "//! QORV Version 3.0\nwait(time=1)\n", noSound},
        {"voice.ogg", "OggS" + std::string(60, '\0'), noSound},
        {"show.wav", "//! QORV Version 3.0\n",
         "] Sound: The WAVE data is refused. [" + dir.file("show.wav") +
             "] The file does not begin with a RIFF WAVE header."},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        const int before = world.log.CountAt("WARNING", "] Sound:");
        std::unique_ptr<qorv::Sound> other = world.Make();
        EXPECT_FALSE(other->Open(path.c_str()));
        EXPECT_EQ(world.log.CountAt("WARNING", "] Sound:"), before + 1);
        EXPECT_EQ(world.log.CountAt("WARNING", c.told == noSound ? c.told + path + "]" : c.told),
                  1);
    }
}

TEST_F(SoundFile, AMissingFileIsLoggedByName) {
    std::unique_ptr<qorv::Sound> sound = world.Make();
    EXPECT_FALSE(sound->Open("x.wav"));
    int exact = 0;
    for (const std::string &line : world.log.Lines()) {
        const std::string tail = "] Sound: The file is not found. [x.wav]";
        exact += line.size() > tail.size() &&
                         line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
                         line.find("[ERROR") != std::string::npos
                     ? 1
                     : 0;
    }
    EXPECT_EQ(exact, 1);
}

TEST_F(SoundFile, ChunkOrdersLoad) {
    const std::string pcm(400, '\x10');
    const struct {
        const char *name;
        std::string image;
    } cases[] = {
        {"list.wav",
         WaveImage({{"LIST", "INFOabcd"}, {"fmt ", FmtBody(1, 8000, 16)}, {"data", pcm}})},
        {"fact.wav", WaveImage({{"fmt ", FmtBody(1, 8000, 16)}, {"fact", "1234"}, {"data", pcm}})},
        {"fmt18.wav", WaveImage({{"fmt ", FmtBody(1, 8000, 16, 2)}, {"data", pcm}})},
        {"padded.wav",
         WaveImage({{"fmt ", FmtBody(1, 8000, 16)}, {"junk", "abc", true}, {"data", pcm}})},
        {"unpadded.wav",
         WaveImage({{"fmt ", FmtBody(1, 8000, 16)}, {"junk", "abc", false}, {"data", pcm}})},
    };
    for (const auto &c : cases) {
        std::unique_ptr<qorv::Sound> sound = world.Make();
        EXPECT_TRUE(sound->Open(Write(c.name, c.image).c_str())) << c.name;
        EXPECT_EQ(LoadedBytes(*sound), pcm.size()) << c.name;
        EXPECT_EQ(sound->GetBits(), 16u) << c.name;
    }
    EXPECT_EQ(world.log.CountAt("WARNING", "Sound:"), 0);
}

// Damaged chunks are refused with their reason before anything is copied; the format fields
// stay as they were.
TEST_F(SoundFile, DamagedChunksAreRefusedWithTheirReason) {
    const std::string pcm(16, '\x22');
    const struct {
        const char *name;
        std::string image;
        const char *reason;
    } cases[] = {
        {"nodata.wav", WaveImage({{"fmt ", FmtBody(1, 8000, 16)}}), "no \"data\" chunk"},
        {"fmtid.wav", WaveImage({{"fmt\xb2", FmtBody(1, 8000, 16)}, {"data", pcm}}),
         "no \"fmt \" chunk"},
        {"fmtlong.wav", WaveImage({{"fmt ", FmtBody(1, 8000, 16) + pcm, true, 0x7ffffff0}}),
         "\"fmt \" chunk claims 2147483632 bytes; 32 follow"},
    };
    const std::string row14 = qorv::Log::GetMessageString(qorv::E_VYN_CLASS_QORVDIRECTSOUND, 14);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qorv::Log::Clear();
        std::unique_ptr<qorv::Sound> sound = world.Make();
        const std::string path = Write(c.name, c.image);
        EXPECT_FALSE(sound->Open(path.c_str()));
        EXPECT_FALSE(sound->IsDataLoaded());
        EXPECT_EQ(sound->GetFrequency(), 0u);
        EXPECT_EQ(world.log.Count(row14.substr(0, row14.find('%'))), 0);
        EXPECT_EQ(world.log.CountAt("WARNING", "] Sound: The WAVE data is refused. [" + path +
                                                   "] " + c.reason),
                  1);
    }
}

TEST_F(SoundFile, HostileFilesAreRefusedOrLoadWhatTheyHold) {
    // A 60-byte WAVE: 44 bytes of header, 16 of PCM.
    const std::string whole =
        WaveImage({{"fmt ", FmtBody(1, 8000, 16)}, {"data", std::string(16, '\x22')}});
    ASSERT_EQ(whole.size(), 60u);
    struct Case {
        std::string name;
        std::string image;
        long loaded; // bytes loaded, or -1: refused
    };
    std::vector<Case> cases;
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        cases.push_back({"cut" + std::to_string(n) + ".wav", whole.substr(0, n),
                         n > 44 ? static_cast<long>(n - 44) : -1});
    }
    cases.push_back({"huge.wav",
                     WaveImage({{"fmt ", FmtBody(1, 8000, 16)},
                                {"data", std::string(16, '\x22'), true, 0xFFFFFFFFLL}},
                               0xFFFFFFFFLL),
                     16});
    cases.push_back({"fmt8.wav",
                     WaveImage({{"fmt ", FmtBody(1, 8000, 16).substr(0, 8)},
                                {"data", std::string(16, '\x22')}}),
                     -1});
    cases.push_back({"rate0.wav",
                     WaveImage({{"fmt ", FmtBody(1, 0, 16)}, {"data", std::string(16, '\x22')}}),
                     -1});
    cases.push_back({"bits24.wav",
                     WaveImage({{"fmt ", FmtBody(1, 8000, 24)}, {"data", std::string(18, '\x22')}}),
                     -1});
    cases.push_back({"six.wav",
                     WaveImage({{"fmt ", FmtBody(6, 8000, 16)}, {"data", std::string(24, '\x22')}}),
                     -1});
    for (const Case &c : cases) {
        qorv::Log::Clear();
        std::unique_ptr<qorv::Sound> sound = world.Make();
        const bool loaded = sound->Open(Write(c.name, c.image).c_str());
        if (c.loaded < 0) {
            EXPECT_FALSE(loaded) << c.name;
            EXPECT_EQ(world.log.CountAt("WARNING", "[" + dir.file(c.name) + "]"), 1) << c.name;
        } else {
            EXPECT_TRUE(loaded) << c.name;
            EXPECT_EQ(LoadedBytes(*sound), static_cast<qorv::uLONG32>(c.loaded)) << c.name;
        }
    }
}

TEST_F(SoundFile, WaveImagesInMemoryPlayWithTheirLength) {
    std::string image =
        WaveImage({{"fmt ", FmtBody(1, 44100, 16)}, {"data", std::string(4410 * 2, '\x40')}});
    std::unique_ptr<qorv::Sound> sound = world.Make();
    // Told a shorter length than the image holds: only that much plays.
    ASSERT_TRUE(sound->PlayWaveData(reinterpret_cast<qorv::uCHAR8 *>(&image[0]), 44 + 2000));
    EXPECT_EQ(LoadedBytes(*sound), 2000u);
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_FALSE(sound->PlayWaveData(nullptr, 100));
    std::string bad = "RIFX" + image.substr(4);
    EXPECT_FALSE(sound->PlayWaveData(reinterpret_cast<qorv::uCHAR8 *>(&bad[0]),
                                     static_cast<qorv::uINT32>(bad.size())));
    EXPECT_EQ(world.log.CountAt("WARNING", "WAVE image in memory"), 2); // cut short, refused
}

TEST_F(SoundFile, PlayFileLoadsAndRecordsUnlessSkipping) {
    const std::string wav = Sox(dir.file("t.wav"), "22050", "16", "2", "0.2");
    std::unique_ptr<qorv::Sound> sound = world.Make();
    EXPECT_TRUE(sound->PlayFile(wav.c_str(), 0, 0, 1, true));
    EXPECT_TRUE(sound->IsDataLoaded());
    EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_STOP);
    EXPECT_FALSE(sound->IsWaitingStatePlayFile());
    EXPECT_TRUE(sound->GetSoundCommandUpdate());
    EXPECT_TRUE(sound->PlayFile(wav.c_str(), 0, 0, 1, false));
    EXPECT_TRUE(sound->IsWaitingStatePlayFile());
    EXPECT_FALSE(sound->IsWaitingStatePlay());
    EXPECT_EQ(sound->GetCommandKind(), qorv::E_SOUND_COMMAND_PLAYFILE);
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_FALSE(sound->PlayFile(dir.file("missing.wav").c_str(), 0, 0, 1, false));
    EXPECT_TRUE(sound->GetSoundCommandUpdate());
}

TEST_F(SoundFile, AnArchivesFirstSoundMemberLoads) {
    if (!qorvtest::HaveProgram("zip")) {
        GTEST_SKIP() << "zip is not installed";
    }
    Sox(dir.file("a.wav"), "8000", "8", "1", "0.25");
    dir.write("readme.txt", "text");
    const qorvtest::ProcessResult r =
        qorvtest::RunProcess("zip", {"-q", "pack.zip", "readme.txt", "a.wav"}, [&] {
            qorvtest::ProcessOptions o;
            o.folder = dir.path();
            return o;
        }());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::unique_ptr<qorv::Sound> sound = world.Make();
    EXPECT_TRUE(sound->Open(dir.file("pack.zip").c_str()));
    EXPECT_EQ(LoadedBytes(*sound), 2000u);
    EXPECT_EQ(sound->GetBits(), 8u);
}

// A mu-law or A-law WAVE plays as the 16-bit samples its codes stand for, by every road a WAVE
// takes: a file read whole, a file read a window at a time as it plays, an archive's member and
// an image in memory; an extensible header naming either law plays too, and nothing is told.
TEST_F(SoundFile, CompandedWavesPlayAsTheSamplesTheirCodesStandFor) {
    if (!qorvtest::HaveProgram("zip")) {
        GTEST_SKIP() << "zip is not installed";
    }
    // Codes and the samples the standard gives them, worked out by hand.
    const std::string muLaw("\xFF\x00\x80\xEF\xF0\x6F", 6);
    const std::vector<int> muLawSamples = {0, -32124, 32124, 132, 120, -132};
    const std::string aLaw("\xD5\x55\xAA\x2A\xC5\xD4", 6);
    const std::vector<int> aLawSamples = {8, -8, 32256, -32256, 264, 24};
    // A "fmt " body of `tag` for 8-bit samples; extensible, with `tag` as its subformat.
    const auto fmt = [](unsigned tag, unsigned channels, bool extensible) {
        std::string body = FmtBody(channels, 8000, 8, extensible ? 24 : 0);
        body[0] = static_cast<char>(extensible ? 0xFE : tag);
        body[1] = static_cast<char>(extensible ? 0xFF : 0);
        if (extensible) {
            body[16] = 22;
            body[24] = static_cast<char>(tag);
        }
        return body;
    };
    enum Road { kFile, kStream, kMember, kMemory };
    const struct Case {
        const char *name;
        Road road;
        unsigned tag, channels;
        bool extensible;
    } cases[] = {
        {"mulaw.wav", kFile, 7, 1, false},        {"alaw.wav", kFile, 6, 2, false},
        {"ext-mulaw.wav", kFile, 7, 1, true},     {"ext-alaw.wav", kFile, 6, 1, true},
        {"long-mulaw.wav", kStream, 7, 2, false}, {"long-alaw.wav", kStream, 6, 1, false},
        {"member.wav", kMember, 7, 1, false},     {"image.wav", kMemory, 6, 2, false},
    };
    // Past what is read whole: a long one plays from its file.
    const std::uint32_t kLong = 9u * 1024 * 1024;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string &codes = c.tag == 7 ? muLaw : aLaw;
        const std::vector<int> &samples = c.tag == 7 ? muLawSamples : aLawSamples;
        const std::uint32_t dataBytes = c.road == kStream ? kLong : 6;
        const std::vector<Chunk> chunks = {
            {"fmt ", fmt(c.tag, c.channels, c.extensible)},
            {"data", codes, true, static_cast<long long>(dataBytes)}};
        // The RIFF size counts the samples a long one holds past the codes written here.
        std::string image = WaveImage(chunks);
        image = WaveImage(chunks, static_cast<long long>(image.size() - 8 - codes.size()) +
                                      static_cast<long long>(dataBytes));
        std::string path = Write(c.name, image);
        // The codes again deep in a long one's samples, where a wrong window would miss them.
        const std::uint64_t head = image.size() - codes.size();
        const std::uint64_t deep = 5u * 1024 * 1024;
        if (c.road == kStream) {
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(head + dataBytes)), 0);
            std::FILE *file = std::fopen(path.c_str(), "r+b");
            ASSERT_NE(file, nullptr);
            ASSERT_EQ(std::fseek(file, static_cast<long>(head + deep), SEEK_SET), 0);
            ASSERT_EQ(std::fwrite(codes.data(), 1, codes.size(), file), codes.size());
            std::fclose(file);
        } else if (c.road == kMember) {
            qorvtest::ProcessOptions options;
            options.folder = dir.path();
            ASSERT_EQ(qorvtest::RunProcess("zip", {"-q", "member.zip", c.name}, options).exitCode,
                      0);
            path = dir.file("member.zip");
        }
        std::unique_ptr<qorv::Sound> sound = world.Make();
        if (c.road == kMemory) {
            ASSERT_TRUE(sound->PlayWaveData(reinterpret_cast<qorv::uCHAR8 *>(&image[0]),
                                            static_cast<qorv::uINT32>(image.size())));
        } else {
            ASSERT_TRUE(sound->Open(path.c_str()));
        }
        EXPECT_EQ(sound->GetBits(), 16u);
        EXPECT_EQ(sound->GetChannels(), c.channels);
        EXPECT_EQ(LoadedBytes(*sound), 2u * dataBytes);
        qorv::platform::SoundBuffer *buffer =
            qorv::Sound::GetSoundController()->GetSecondaryBuffer(sound->GetBufferNumber());
        ASSERT_NE(buffer, nullptr);
        for (const std::uint64_t at : {std::uint64_t(0), c.road == kStream ? deep : 0}) {
            std::string got(2 * codes.size(), '\0');
            ASSERT_EQ(buffer->Read(static_cast<std::uint32_t>(2 * at), &got[0],
                                   static_cast<std::uint32_t>(got.size())),
                      got.size());
            for (std::size_t i = 0; i < samples.size(); ++i) {
                EXPECT_EQ(
                    static_cast<std::int16_t>(static_cast<unsigned char>(got[2 * i]) |
                                              (static_cast<unsigned char>(got[2 * i + 1]) << 8)),
                    samples[i])
                    << "sample " << i << " at " << at;
            }
        }
    }
    // (A sound made without a scene has a line of its own, as in every test here.)
    EXPECT_EQ(world.log.CountAt("WARNING", "Sound"), 0);
    EXPECT_EQ(world.log.CountAt("ERROR", "Sound"), 0);
}
