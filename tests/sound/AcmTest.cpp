// MP3 checks and decoding: the rows of each refusal, the format built from the first header,
// ID3 tags before and "TAG" blocks after, cut and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AudioTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "sound/Acm.h"
#include "platform/audio/Mp3Decoder.h"
#include "foundation/Log.h"

namespace {

// Made once: a mono MPEG-2 file by libmp3lame with an ID3v1 block, a stereo MPEG-1 128k file by
// libshine; both start with ffmpeg's ID3v2.4 tag (the ID3v1 block needs a title to be written).
class Acm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new qorvtest::TempDir();
        lame_ = Make("lame.mp3",
                     {"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=22050", "-ac",
                      "1", "-c:a", "libmp3lame", "-write_id3v1", "1", "-metadata", "title=tone"});
        shine_ = Make("shine.mp3",
                      {"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=44100",
                       "-ac", "2", "-c:a", "libshine", "-b:a", "128k"});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Make(const std::string &name, std::vector<std::string> args) {
        args.insert(args.begin(), {"-hide_banner", "-loglevel", "error", "-y"});
        args.push_back(dir_->file(name));
        const qorvtest::ProcessResult r = qorvtest::RunProcess("ffmpeg", args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return qorvtest::TempDir::read(dir_->file(name));
    }
    // The size of the leading ID3v2 tag (header included, no footer).
    static std::size_t TagSize(const std::string &mp3) {
        if (mp3.compare(0, 3, "ID3") != 0) {
            return 0;
        }
        const auto b = [&](int i) {
            return static_cast<std::size_t>(static_cast<unsigned char>(mp3[i]) & 0x7F);
        };
        return (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9)) + 10;
    }
    struct Decoded {
        bool ok = false;
        std::vector<qorv::uCHAR8> pcm;
        unsigned rate = 0, channels = 0, bits = 0;
        qorv::MPEGLAYER3WAVEFORMAT format{};
    };
    static Decoded Decode(std::string bytes) {
        Decoded d;
        qorv::Acm acm;
        if (!acm.OpenMp3Data(reinterpret_cast<qorv::uCHAR8 *>(&bytes[0]),
                             static_cast<qorv::uINT32>(bytes.size()))) {
            d.format = acm.GetMp3Format();
            return d;
        }
        d.format = acm.GetMp3Format();
        d.pcm.resize(acm.GetPcmDataSize());
        d.ok = acm.ConvertToPcm(d.pcm.data());
        d.rate = acm.GetPcmFrequency();
        d.channels = acm.GetPcmChannels();
        d.bits = acm.GetPcmBits();
        return d;
    }
    std::string RowStart(int row) const {
        const std::string text = qorv::Log::GetMessageString(qorv::E_VYN_CLASS_ACM, row);
        return text.substr(0, text.find('%'));
    }
    // The rows (0..13) logged since the last Clear.
    std::vector<int> Rows() const {
        std::vector<int> rows;
        for (int row = 0; row <= 13; ++row) {
            if (log.Count(RowStart(row)) > 0) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    static qorvtest::TempDir *dir_;
    static std::string lame_, shine_;
    audiotest::LogCapture log;
};

qorvtest::TempDir *Acm::dir_ = nullptr;
std::string Acm::lame_;
std::string Acm::shine_;

} // namespace

TEST_F(Acm, FormatsFromTheFirstHeader) {
    const Decoded shine = Decode(shine_);
    ASSERT_TRUE(shine.ok);
    EXPECT_EQ(shine.format.wfx.wFormatTag, 0x55);
    EXPECT_EQ(shine.format.wfx.nChannels, 2);
    EXPECT_EQ(shine.format.wfx.nSamplesPerSec, 44100u);
    EXPECT_EQ(shine.format.wfx.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(shine.format.nBlockSize, 417);
    EXPECT_EQ(shine.format.nCodecDelay, 1393);
    EXPECT_EQ(shine.rate, 44100u);
    EXPECT_EQ(shine.channels, 2u);
    EXPECT_EQ(shine.bits, 16u);
    // 1 s of audio, give or take the encoder's frames.
    EXPECT_NEAR(static_cast<double>(shine.pcm.size()) / 4, 44100, 2 * 1152);

    const Decoded lame = Decode(lame_);
    ASSERT_TRUE(lame.ok);
    EXPECT_EQ(lame.format.wfx.nChannels, 1);
    EXPECT_EQ(lame.format.wfx.nSamplesPerSec, 22050u);
    EXPECT_EQ(lame.channels, 1u);
    EXPECT_EQ(lame.rate, 22050u);
    // Gapless: exactly the second the encoder was given.
    EXPECT_EQ(lame.pcm.size(), 22050u * 2);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(Acm, RefusalsLogTheirRow) {
    const std::size_t tag = TagSize(shine_);
    ASSERT_GT(tag, 10u);
    std::string rate3 = shine_;
    rate3[tag + 2] = static_cast<char>(static_cast<unsigned char>(rate3[tag + 2]) | 0x0C);
    std::string version = shine_;
    version[tag + 1] =
        static_cast<char>((static_cast<unsigned char>(version[tag + 1]) & ~0x18) | 0x08);
    std::string layer = shine_;
    layer[tag + 1] = static_cast<char>(static_cast<unsigned char>(layer[tag + 1]) & ~0x06);
    const struct {
        const char *name;
        std::string bytes;
        int row;
    } cases[] = {
        {"128 bytes", shine_.substr(tag, 128), 4},
        {"empty", std::string(), 4},
        {"tag and 128 bytes", shine_.substr(0, tag + 128), 5},
        {"zero filler", shine_.substr(0, tag) + std::string(4, '\0') + shine_.substr(tag), 6},
        {"0xFF then filler",
         shine_.substr(0, tag) + std::string("\xFF\x00", 2) + shine_.substr(tag), 7},
        {"rate index 3", rate3, 6},
        {"reserved version", version, 8},
        {"reserved layer", layer, 9},
    };
    for (const auto &c : cases) {
        qorv::Log::Clear();
        EXPECT_FALSE(Decode(c.bytes).ok) << c.name;
        EXPECT_EQ(Rows(), std::vector<int>{c.row}) << c.name;
    }
}

TEST_F(Acm, ConvertNeedsABufferAndAnOpenStream) {
    qorv::Acm acm;
    qorv::uCHAR8 byte = 0;
    EXPECT_FALSE(acm.ConvertToPcm(&byte));
    EXPECT_EQ(Rows(), std::vector<int>{13});
    qorv::Log::Clear();
    EXPECT_FALSE(acm.ConvertToPcm(nullptr));
    EXPECT_EQ(Rows(), std::vector<int>{10});
    EXPECT_EQ(acm.GetPcmDataSize(), 0u);
    EXPECT_EQ(acm.GetPcmFrequency(), 0u);
    EXPECT_TRUE(acm.Close());
}

TEST_F(Acm, TagsBeforeAndAfter) {
    const Decoded plain = Decode(lame_);
    ASSERT_TRUE(plain.ok);
    // The ID3v1 block removed by hand decodes the same.
    ASSERT_EQ(lame_.compare(lame_.size() - 128, 3, "TAG"), 0);
    EXPECT_EQ(Decode(lame_.substr(0, lame_.size() - 128)).pcm, plain.pcm);
    // No ID3v2 tag at all decodes the same.
    EXPECT_EQ(Decode(lame_.substr(TagSize(lame_))).pcm, plain.pcm);
    // An ID3v2.4 tag given a footer: 20 more bytes to skip.
    const std::size_t tag = TagSize(lame_);
    ASSERT_GE(static_cast<unsigned char>(lame_[3]), 4);
    std::string footed = lame_.substr(0, tag);
    footed[5] = static_cast<char>(footed[5] | 0x10);
    footed += "3DI" + footed.substr(3, 7) + lame_.substr(tag);
    const Decoded withFooter = Decode(footed);
    EXPECT_TRUE(withFooter.ok);
    EXPECT_EQ(withFooter.pcm, plain.pcm);
}

TEST_F(Acm, DamagedStreamsGiveARowOrAPrefix) {
    const Decoded full = Decode(shine_);
    ASSERT_TRUE(full.ok);
    const std::size_t tag = TagSize(shine_);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"inside the tag", shine_.substr(0, tag / 2)},
        {"inside the first header", shine_.substr(0, tag + 2)},
        {"after the first frame", shine_.substr(0, tag + 417 + 200)},
        {"mid-stream", shine_.substr(0, tag + (shine_.size() - tag) / 2)},
        {"near the end", shine_.substr(0, shine_.size() - 100)},
    };
    std::mt19937 random(25);
    std::string noise = shine_.substr(0, tag + 4);
    for (int i = 0; i < 8000; ++i) {
        noise.push_back(static_cast<char>(random() & 0xFF));
    }
    cases.push_back({"header then noise", noise});
    for (const auto &c : cases) {
        qorv::Log::Clear();
        const Decoded d = Decode(c.second);
        if (d.ok) {
            ASSERT_LE(d.pcm.size(), full.pcm.size()) << c.first;
            EXPECT_FALSE(d.pcm.empty()) << c.first;
            EXPECT_TRUE(std::equal(d.pcm.begin(), d.pcm.end(), full.pcm.begin())) << c.first;
            EXPECT_TRUE(Rows().empty()) << c.first;
        } else {
            EXPECT_EQ(Rows().size(), 1u) << c.first;
        }
    }
    // The last whole frame decodes, so a cut near the end keeps almost everything.
    const Decoded nearEnd = Decode(shine_.substr(0, shine_.size() - 100));
    ASSERT_TRUE(nearEnd.ok);
    EXPECT_GT(nearEnd.pcm.size(), full.pcm.size() - 3 * 1152 * 4);
}

// A file whose PCM is longer than one window is not decoded on open: it becomes a source that
// gives the samples of the whole decode, read in order or from anywhere (seeks). So does a long
// one without a tag (its length is only guessed before the frames are counted), and one cut
// short (its tag's length no longer holds), whose length is what its frames hold: the whole
// decode, and then silence for the encoder's delay it no longer trims from the end, less than
// a frame. A short file decodes whole as before.
TEST_F(Acm, ALongFileBecomesASourceOfTheWholeDecodesSamples) {
    const std::string tone =
        Make("long.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=4:sample_rate=44100",
                          "-ac", "2", "-c:a", "libmp3lame", "-b:a", "96k"});
    const std::string untagged = Make(
        "untagged.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=4:sample_rate=44100",
                         "-ac", "2", "-c:a", "libmp3lame", "-b:a", "96k", "-write_xing", "0"});
    std::mt19937 random(64);
    const std::string cut = tone.substr(0, tone.size() * 3 / 4);
    for (const std::string &mp3 : {tone, cut, untagged}) {
        SCOPED_TRACE(mp3.size());
        const Decoded whole = Decode(mp3);
        ASSERT_TRUE(whole.ok);
        ASSERT_GT(whole.pcm.size(), qorv::Acm::kStreamWindowBytes);
        qorv::platform::PcmBytes file(mp3.begin(), mp3.end());
        qorv::Acm acm;
        ASSERT_TRUE(acm.OpenMp3File(file));
        ASSERT_TRUE(acm.IsStream());
        EXPECT_TRUE(file.empty()); // the source owns the bytes now
        EXPECT_EQ(acm.GetPcmFrequency(), 44100u);
        EXPECT_EQ(acm.GetPcmChannels(), 2u);
        EXPECT_EQ(acm.GetPcmBits(), 16u);
        std::vector<qorv::uCHAR8> unused(acm.GetPcmDataSize());
        EXPECT_FALSE(acm.ConvertToPcm(unused.data()));
        const qorv::uINT32 size = acm.GetPcmDataSize();
        std::unique_ptr<qorv::platform::PcmSource> source = acm.TakeStream();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(acm.GetPcmDataSize(), 0u);
        ASSERT_EQ(source->FrameCount() * 4, size);
        ASSERT_GE(size, whole.pcm.size());
        ASSERT_LT(size, whole.pcm.size() + (mp3.size() == cut.size() ? 1152 * 4 : 1));
        // What the source gives at frame f, one window at most.
        const auto at = [&](std::uint64_t f, std::uint64_t count) {
            std::uint64_t base = 0, limit = 0;
            const qorv::uCHAR8 *p = source->Window(f, count, base, limit);
            EXPECT_NE(p, nullptr);
            EXPECT_LE(base, f);
            EXPECT_GE(limit, f + count);
            return std::vector<qorv::uCHAR8>(p + (f - base) * 4, p + (f - base + count) * 4);
        };
        const auto expected = [&](std::uint64_t f, std::uint64_t count) {
            std::vector<qorv::uCHAR8> samples(count * 4, 0);
            for (std::uint64_t i = f * 4; i < (f + count) * 4 && i < whole.pcm.size(); ++i)
                samples[i - f * 4] = whole.pcm[i];
            return samples;
        };
        // In order, a window at a time, then from random places back and forth.
        const std::uint64_t frames = source->FrameCount();
        const std::uint64_t step = source->WindowFrames() / 3;
        for (std::uint64_t f = 0; f < frames; f += step) {
            const std::uint64_t count = std::min(step, frames - f);
            ASSERT_TRUE(at(f, count) == expected(f, count)) << "frame " << f;
        }
        for (int i = 0; i < 40; ++i) {
            const std::uint64_t f = random() % frames;
            const std::uint64_t count = std::min<std::uint64_t>(1 + random() % 3000, frames - f);
            ASSERT_TRUE(at(f, count) == expected(f, count)) << "frame " << f;
        }
        std::uint64_t base = 0, limit = 0;
        EXPECT_EQ(source->Window(frames, 1, base, limit), nullptr);
        EXPECT_EQ(source->Window(0, source->WindowFrames() + 1, base, limit), nullptr);
    }

    qorv::platform::PcmBytes shortFile(lame_.begin(), lame_.end());
    qorv::Acm acm;
    ASSERT_TRUE(acm.OpenMp3File(shortFile));
    EXPECT_FALSE(acm.IsStream());
    EXPECT_EQ(shortFile.size(), lame_.size());
    qorv::platform::PcmBytes pcm;
    ASSERT_TRUE(acm.TakePcm(pcm));
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), Decode(lame_).pcm.begin()));
    EXPECT_EQ(pcm.size(), Decode(lame_).pcm.size());
}

// A length a header claims is not trusted beyond what the frames hold: a frame count in the
// encoder's Info tag that lies up gives the true samples, held in memory near their size; a
// file whose frames hold far more than its tag says decodes whole when that fits the limit,
// and is refused before anything is decoded when it does not.
TEST_F(Acm, AHeaderLengthIsNotTrustedBeyondTheFrames) {
    const std::string tone =
        Make("info.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=44100",
                          "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k"});
    const std::size_t tag = TagSize(tone);
    const std::size_t info = tone.find("Info", tag);
    ASSERT_LT(info, tag + 64);        // in the first frame, after its side information
    ASSERT_NE(tone[info + 7] & 1, 0); // the frame count is given
    std::string lying = tone;
    lying.replace(info + 8, 4, std::string("\x00\xFF\xFF\xFF", 4)); // 16.7 million frames
    std::string longer = tone;
    for (int i = 1; i < 40; ++i) {
        longer += tone.substr(tag);
    }
    const auto decode = [](const std::string &mp3, std::uint64_t limit,
                           qorv::platform::PcmBytes &pcm) {
        unsigned rate = 0, channels = 0;
        const std::size_t skip = TagSize(mp3);
        return qorv::platform::Mp3Decoder::DecodeAll(
            reinterpret_cast<const std::uint8_t *>(mp3.data()) + skip, mp3.size() - skip, limit,
            pcm, rate, channels);
    };
    const std::uint64_t kFourGiB = 0xFFFFFFFFu;
    const std::size_t kFrame = 1152 * 4; // one MPEG-1 frame of stereo PCM
    qorv::platform::PcmBytes plain;
    ASSERT_EQ(decode(tone, kFourGiB, plain), qorv::platform::Mp3Decoder::MP3_OK);
    ASSERT_EQ(plain.size(), 44100u * 4); // one second, gapless

    qorv::platform::PcmBytes pcm;
    ASSERT_EQ(decode(lying, kFourGiB, pcm), qorv::platform::Mp3Decoder::MP3_OK);
    EXPECT_LE(pcm.size(), plain.size() + 2 * kFrame);
    EXPECT_GE(pcm.size() + 2 * kFrame, plain.size());
    EXPECT_LE(pcm.capacity(), pcm.size() + 3 * kFrame + 65536);

    qorv::platform::PcmBytes refused;
    EXPECT_EQ(decode(longer, 10 * plain.size(), refused),
              qorv::platform::Mp3Decoder::MP3_E_TOO_LARGE);
    EXPECT_EQ(refused.capacity(), 0u); // no decode was begun

    qorv::platform::PcmBytes whole;
    ASSERT_EQ(decode(longer, kFourGiB, whole), qorv::platform::Mp3Decoder::MP3_OK);
    EXPECT_GE(whole.size(), 39 * plain.size());
    // Each copy brings the encoder's delay, padding and tag frame, trimmed off only once.
    EXPECT_LE(whole.size(), 40 * (plain.size() + 4 * kFrame));
}

namespace {

// A decode or an opening scan no longer wanted ends at the decoder's next read, with nothing
// kept: the file's bytes stay the caller's.
TEST_F(Acm, ACancelledDecodeOrScanEndsWithNothing) {
    const std::string tone =
        Make("cancel.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=4:sample_rate=44100",
                            "-ac", "2", "-c:a", "libmp3lame", "-b:a", "96k"});
    const std::size_t skip = TagSize(tone);
    const auto *data = reinterpret_cast<const std::uint8_t *>(tone.data()) + skip;
    std::atomic<bool> cancelled{false};
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        cancelled = cancel;
        qorv::platform::PcmBytes pcm;
        unsigned rate = 0, channels = 0;
        EXPECT_EQ(qorv::platform::Mp3Decoder::DecodeAll(data, tone.size() - skip, 0xFFFFFFFFu, pcm,
                                                        rate, channels, &cancelled),
                  cancel ? qorv::platform::Mp3Decoder::MP3_E_DECODE
                         : qorv::platform::Mp3Decoder::MP3_OK);
        EXPECT_EQ(pcm.empty(), cancel);
        qorv::platform::PcmBytes file(tone.begin(), tone.end());
        std::unique_ptr<qorv::platform::PcmSource> source = qorv::platform::Mp3Decoder::OpenStream(
            file, skip, tone.size() - skip, qorv::Acm::kStreamWindowBytes, rate, channels,
            &cancelled);
        EXPECT_EQ(source == nullptr, cancel);
        EXPECT_EQ(file.size(), cancel ? tone.size() : 0u);
    }
}

} // namespace
