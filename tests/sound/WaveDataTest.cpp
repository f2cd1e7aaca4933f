// The WAVE image parser on its own: chunk orders, pads, cut and lying sizes.
#include <gtest/gtest.h>

#include <string>

#include "SoundTestSupport.h"
#include "platform/audio/G711.h"
#include "sound/WaveData.h"

using audiotest::Chunk;
using audiotest::FmtBody;
using audiotest::WaveImage;

namespace {

struct Parsed {
    bool ok = false;
    const qorv::uCHAR8 *pcm = nullptr;
    qorv::uINT32 size = 0, freq = 0, bits = 0, channels = 0;
    qorv::WaveData::Report report;
    qorv::platform::G711::Coding coding = qorv::platform::G711::Coding::kLinear;
};

Parsed Parse(const std::string &image, std::uint64_t length) {
    Parsed p;
    p.ok = qorv::WaveData::Read(reinterpret_cast<const qorv::uCHAR8 *>(image.data()), length, p.pcm,
                                p.size, p.freq, p.bits, p.channels, &p.report, &p.coding);
    return p;
}

Parsed Parse(const std::string &image) {
    return Parse(image, image.size());
}

// The offset of the body in the image, or -1 when the parser found no "data".
long Offset(const Parsed &p, const std::string &image) {
    return p.pcm == nullptr
               ? -1
               : static_cast<long>(p.pcm - reinterpret_cast<const qorv::uCHAR8 *>(image.data()));
}

} // namespace

TEST(WaveData, ChunkOrdersAndExtraFormatBytes) {
    const std::string pcm = "ABCDEFGH";
    const struct {
        const char *name;
        std::string image;
        long offset;
    } cases[] = {
        {"plain", WaveImage({{"fmt ", FmtBody(2, 22050, 16)}, {"data", pcm}}), 44},
        {"LIST first",
         WaveImage({{"LIST", "INFOxxxx"}, {"fmt ", FmtBody(2, 22050, 16)}, {"data", pcm}}), 60},
        {"fact before data",
         WaveImage({{"fmt ", FmtBody(2, 22050, 16)}, {"fact", "1234"}, {"data", pcm}}), 56},
        {"18-byte fmt", WaveImage({{"fmt ", FmtBody(2, 22050, 16, 2)}, {"data", pcm}}), 46},
        {"odd chunk padded",
         WaveImage({{"fmt ", FmtBody(2, 22050, 16)}, {"junk", "abc", true}, {"data", pcm}}), 56},
        {"odd chunk unpadded",
         WaveImage({{"fmt ", FmtBody(2, 22050, 16)}, {"junk", "abc", false}, {"data", pcm}}), 55},
    };
    for (const auto &c : cases) {
        const Parsed p = Parse(c.image);
        EXPECT_TRUE(p.ok) << c.name;
        EXPECT_EQ(p.channels, 2u) << c.name;
        EXPECT_EQ(p.freq, 22050u) << c.name;
        EXPECT_EQ(p.bits, 16u) << c.name;
        EXPECT_EQ(p.size, pcm.size()) << c.name;
        EXPECT_EQ(Offset(p, c.image), c.offset) << c.name;
        EXPECT_FALSE(p.report.shortened) << c.name;
    }
}

TEST(WaveData, TheLastDataWins) {
    const std::string two =
        WaveImage({{"fmt ", FmtBody(1, 8000, 8)}, {"data", "1111"}, {"data", "22"}});
    Parsed p = Parse(two);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.size, 2u);
    EXPECT_EQ(Offset(p, two), 56);
}

// Damaged chunks are refused with their reason, and the outputs stay as they were: a caller
// that copies the PCM never gets a success without it.
TEST(WaveData, DamagedChunksAreRefusedWithTheirReason) {
    const std::string pcm = "ABCDEFGH";
    const struct {
        const char *name;
        std::string image;
        const char *reason;
    } cases[] = {
        {"damaged fmt id", WaveImage({{"fmt\xb2", FmtBody(2, 22050, 16)}, {"data", pcm}}),
         "no \"fmt \" chunk"},
        {"fmt length past the end",
         WaveImage({{"fmt ", FmtBody(2, 22050, 16) + pcm, true, 0x7ffffff0}}),
         "\"fmt \" chunk claims 2147483632 bytes; 24 follow"},
        {"no data", WaveImage({{"fmt ", FmtBody(2, 22050, 16)}, {"LIST", "abcd"}}),
         "no \"data\" chunk"},
        {"only LIST", WaveImage({{"LIST", "abcd"}}), "no \"fmt \" chunk"},
        {"0 channels", WaveImage({{"fmt ", FmtBody(0, 22050, 16)}, {"data", pcm}}),
         "\"fmt \" chunk names 0 channels, 22050 Hz, 16 bits"},
        {"0 Hz 0 bits", WaveImage({{"fmt ", FmtBody(1, 0, 0)}, {"data", pcm}}),
         "\"fmt \" chunk names 1 channels, 0 Hz, 0 bits"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qorv::uINT32 size = 7, freq = 8, bits = 9, channels = 10;
        const qorv::uCHAR8 *out = nullptr;
        qorv::WaveData::Report report;
        EXPECT_FALSE(qorv::WaveData::Read(reinterpret_cast<const qorv::uCHAR8 *>(c.image.data()),
                                          c.image.size(), out, size, freq, bits, channels,
                                          &report));
        EXPECT_EQ(c.reason, report.reason);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(size, 7u);
        EXPECT_EQ(freq, 8u);
        EXPECT_EQ(bits, 9u);
        EXPECT_EQ(channels, 10u);
    }
}

// The format tag, the rate and the sample size are read as what they are: PCM plays, and so do
// 8-bit mu-law and A-law (as 16-bit samples, the coding told); any other tag (floating point,
// an unknown one) is refused by name, and so are rates and sample sizes no sound is made at; a
// "fmt " chunk cut by the file's end says so.
TEST(WaveData, TheFormatIsReadAsWhatItIs) {
    const std::string pcm = "ABCDEFGH";
    // A "fmt " body with `tag` in place of PCM's; an extensible one with `sub` as its subformat.
    const auto tagged = [](unsigned tag, unsigned rate, unsigned bits) {
        std::string body = FmtBody(1, rate, bits);
        body[0] = static_cast<char>(tag & 0xFF);
        body[1] = static_cast<char>(tag >> 8);
        return body;
    };
    const auto extensible = [&tagged](unsigned sub, unsigned bits) {
        std::string body = tagged(0xFFFE, 8000, bits) + std::string(24, '\0');
        body[16] = 22; // the extension's size
        body[24] = static_cast<char>(sub & 0xFF);
        body[25] = static_cast<char>(sub >> 8);
        return body;
    };
    using Coding = qorv::platform::G711::Coding;
    const struct {
        const char *name;
        std::string fmt;
        const char *reason; // empty: played
        unsigned bits;      // as played
        Coding coding;
    } cases[] = {
        {"PCM", tagged(1, 8000, 16), "", 16, Coding::kLinear},
        {"extensible PCM", extensible(1, 16), "", 16, Coding::kLinear},
        {"24-bit PCM", tagged(1, 48000, 24), "", 24, Coding::kLinear},
        {"768 kHz", tagged(1, 768000, 32), "", 32, Coding::kLinear},
        {"mu-law", tagged(7, 8000, 8), "", 16, Coding::kMuLaw},
        {"A-law", tagged(6, 8000, 8), "", 16, Coding::kALaw},
        {"extensible mu-law", extensible(7, 8), "", 16, Coding::kMuLaw},
        {"extensible A-law", extensible(6, 8), "", 16, Coding::kALaw},
        {"16-bit mu-law", tagged(7, 8000, 16),
         "mu-law samples (format tag 7) of 16 bits: such samples are 8 bits", 0, Coding::kLinear},
        {"extensible 16-bit A-law", extensible(6, 16),
         "A-law samples (format tag 6) of 16 bits: such samples are 8 bits", 0, Coding::kLinear},
        {"float", tagged(3, 44100, 32),
         "floating-point samples (format tag 3): only PCM, mu-law and A-law are played", 0,
         Coding::kLinear},
        {"unknown tag", tagged(0x1234, 8000, 16),
         "samples of format tag 4660: only PCM, mu-law and A-law are played", 0, Coding::kLinear},
        {"extensible float", extensible(3, 32),
         "floating-point samples (format tag 3): only PCM, mu-law and A-law are played", 0,
         Coding::kLinear},
        {"2147483647 Hz", tagged(1, 2147483647u, 16),
         "\"fmt \" chunk names 2147483647 Hz, 16 bits a sample: no sound is made so (at most "
         "768000 Hz; a whole number of bytes a sample)",
         0, Coding::kLinear},
        {"65535 bits", tagged(1, 8000, 65535),
         "\"fmt \" chunk names 8000 Hz, 65535 bits a sample: no sound is made so (at most "
         "768000 Hz; a whole number of bytes a sample)",
         0, Coding::kLinear},
        {"12 bits", tagged(1, 8000, 12),
         "\"fmt \" chunk names 8000 Hz, 12 bits a sample: no sound is made so (at most "
         "768000 Hz; a whole number of bytes a sample)",
         0, Coding::kLinear},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = WaveImage({{"fmt ", c.fmt}, {"data", pcm}});
        const Parsed p = Parse(image);
        EXPECT_EQ(p.ok, c.reason[0] == '\0');
        EXPECT_EQ(p.report.reason, c.reason);
        if (p.ok) {
            EXPECT_EQ(p.bits, c.bits);
            EXPECT_EQ(p.coding, c.coding);
            EXPECT_EQ(p.size, pcm.size()); // the stored bytes, expanded by the reader
        }
    }
    // A caller that takes the samples as they lie is given none that are companded.
    const std::string muLaw = WaveImage({{"fmt ", tagged(7, 8000, 8)}, {"data", pcm}});
    const qorv::uCHAR8 *at = nullptr;
    qorv::uINT32 size = 0, freq = 0, bits = 0, channels = 0;
    qorv::WaveData::Report report;
    EXPECT_FALSE(qorv::WaveData::Read(reinterpret_cast<const qorv::uCHAR8 *>(muLaw.data()),
                                      muLaw.size(), at, size, freq, bits, channels, &report));
    EXPECT_EQ(report.reason, "mu-law or A-law samples where only PCM is taken");
    EXPECT_EQ(at, nullptr);
    // A file cut inside its "fmt " chunk: the chunk claims what is not there, not "under 16".
    const std::string whole = WaveImage({{"fmt ", FmtBody(1, 8000, 16)}, {"data", pcm}});
    const Parsed cut = Parse(whole.substr(0, 12 + 8 + 10));
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.report.reason, "\"fmt \" chunk claims 16 bytes; 10 follow");
}

TEST(WaveData, RefusedImages) {
    const struct {
        const char *name;
        std::string image;
    } cases[] = {
        {"not RIFF", "RIFX" + WaveImage({{"fmt ", FmtBody(1, 8000, 8)}}).substr(4)},
        {"not WAVE", WaveImage({{"fmt ", FmtBody(1, 8000, 8)}}).replace(8, 4, "AVI ")},
        {"8-byte fmt", WaveImage({{"fmt ", FmtBody(1, 8000, 8).substr(0, 8)}, {"data", "xx"}})},
        {"short header", std::string("RIFF\x04\0\0\0WAV", 11)},
        {"empty", std::string()},
    };
    for (const auto &c : cases) {
        const Parsed p = Parse(c.image);
        EXPECT_FALSE(p.ok) << c.name;
        EXPECT_FALSE(p.report.reason.empty()) << c.name;
    }
}

TEST(WaveData, LyingSizesAreBoundedByTheImage) {
    const std::string image = WaveImage(
        {{"fmt ", FmtBody(1, 8000, 16)}, {"data", "0123456789ABCDEF", true, 0xFFFFFFFFLL}},
        0xFFFFFFFFLL);
    Parsed p = Parse(image);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.size, 16u);
    EXPECT_TRUE(p.report.shortened);
    // The same image given fewer bytes than it holds: the length bounds the walk.
    p = Parse(image, 50);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.size, 6u);
    // A RIFF size that ends inside "fmt ": the walk stops there and finds no full "fmt ".
    const std::string cut = WaveImage({{"fmt ", FmtBody(1, 8000, 16)}, {"data", "abcd"}}, 20);
    p = Parse(cut);
    EXPECT_FALSE(p.ok);
}
