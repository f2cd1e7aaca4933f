// WAVE files: the bytes written, reading back, broken files, write failures and the size limit;
// the bounded chunk walker under them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "TempDir.h"
#include "sound/CWaveFile.h"
#include "sound/RiffChunkWalker.h"

using qorv::CWaveFile;
using qorv::HRESULT;
using qorv::RiffChunk;
using qorv::RiffChunkWalker;
using qorv::uCHAR8;
using qorv::uINT32;
using qorv::WAVEFORMATEX;

namespace {

// Widens byte by byte without decoding, so only ASCII paths are sure to come through unchanged.
std::wstring Wide(const std::string &s) {
    return std::wstring(s.begin(), s.end());
}

// Derives the two dependent fields from the other three: 44100 Hz, 16 bits, 2 channels gives a
// block of 4 bytes and 176400 bytes a second. cbSize stays 0 from the initializer.
WAVEFORMATEX Pcm(uINT32 rate, std::uint16_t bits, std::uint16_t channels) {
    WAVEFORMATEX f = {};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

std::string Le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return s;
}

std::string Le16(std::uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// A PCM header written by hand: RIFF, fmt, fact (with its value), data.
std::string Header(std::uint32_t riffLength, std::uint32_t rate, std::uint16_t bits,
                   std::uint16_t channels, std::uint32_t sampleCount, std::uint32_t dataLength) {
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    // The parts add up to 56 bytes: 12 for the RIFF header, 24 for "fmt ", 12 for "fact" and 8 for
    // the "data" header. A RIFF length does not count its own first 8 bytes, so a finished file
    // without data carries 48.
    return "RIFF" + Le32(riffLength) + "WAVE" + "fmt " + Le32(16) + Le16(1) + Le16(channels) +
           Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits) + "fact" + Le32(4) +
           Le32(sampleCount) + "data" + Le32(dataLength);
}

class WaveFile : public ::testing::Test {
protected:
    // The limit is set through a static call and so outlives the CWaveFile of the test. TearDown
    // also runs after a failed ASSERT has left the test body, which keeps a small limit from
    // reaching the next test.
    void TearDown() override { CWaveFile::SetFileLimitForTesting(0); }
    qorvtest::TempDir dir;
};

} // namespace

TEST_F(WaveFile, AnEmptyFileIs56Bytes) {
    CWaveFile file;
    const WAVEFORMATEX format = Pcm(44100, 16, 2);
    const std::string path = dir.file("empty.wav");
    ASSERT_EQ(file.Open(Wide(path).c_str(), &format, 2), qorv::S_OK);
    // Starts nonzero so that the check below proves Write sets the count even when there is
    // nothing to write.
    uINT32 written = 7;
    const uCHAR8 none = 0;
    EXPECT_EQ(file.Write(0, &none, &written), qorv::S_OK);
    EXPECT_EQ(written, 0u);
    ASSERT_EQ(file.Close(), qorv::S_OK);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(qorvtest::TempDir::read(path), Header(48, 44100, 16, 2, 0, 0));
}

TEST_F(WaveFile, LengthsAreZeroAndTheCountIsOpenUntilClose) {
    CWaveFile file;
    const WAVEFORMATEX format = Pcm(8000, 8, 1);
    const std::string path = dir.file("open.wav");
    ASSERT_EQ(file.Open(Wide(path).c_str(), &format, 2), qorv::S_OK);
    const uCHAR8 bytes[3] = {1, 2, 3};
    uINT32 written = 0;
    ASSERT_EQ(file.Write(3, bytes, &written), qorv::S_OK);
    EXPECT_EQ(written, 3u);
    // The file is written through a stdio buffer; without the flush, reading it by path could miss
    // bytes that are still in memory.
    ASSERT_EQ(std::fflush(file.m_hFile), 0);
    EXPECT_EQ(qorvtest::TempDir::read(path),
              Header(0, 8000, 8, 1, 0xFFFFFFFFu, 0) + std::string("\x01\x02\x03", 3));
    // Close fills in what was left open: the "fact" value goes from 0xFFFFFFFF to 0, the data
    // length becomes 3, and the RIFF length becomes 48 + 3 + 1 = 52.
    ASSERT_EQ(file.Close(), qorv::S_OK);
    // An odd data length is followed by one pad byte that the RIFF length counts.
    EXPECT_EQ(qorvtest::TempDir::read(path),
              Header(52, 8000, 8, 1, 0, 3) + std::string("\x01\x02\x03\x00", 4));
}

TEST_F(WaveFile, WrittenFilesReadBack) {
    const std::string path = dir.file("tone.wav");
    std::vector<uCHAR8> data;
    for (int i = 0; i < 4000; ++i) {
        // The cast wraps at 256, and as 7 is odd the pattern repeats only after 256 bytes. Byte
        // 1000 therefore differs from byte 0, and a second write that began at the wrong place
        // would show.
        data.push_back(static_cast<uCHAR8>(i * 7));
    }
    {
        // The scope ends before the file is opened again, because the lengths in the header are
        // final only once the file is closed.
        CWaveFile file;
        const WAVEFORMATEX format = Pcm(22050, 16, 2);
        ASSERT_EQ(file.Open(Wide(path).c_str(), &format, 2), qorv::S_OK);
        uINT32 written = 0;
        ASSERT_EQ(file.Write(1000, data.data(), &written), qorv::S_OK);
        ASSERT_EQ(file.Write(3000, data.data() + 1000, &written), qorv::S_OK);
    } // closed by the destructor
    CWaveFile file;
    ASSERT_EQ(file.Open(Wide(path).c_str(), nullptr, 1), qorv::S_OK);
    ASSERT_NE(file.GetFormat(), nullptr);
    EXPECT_EQ(file.GetFormat()->nSamplesPerSec, 22050u);
    EXPECT_EQ(file.GetFormat()->wBitsPerSample, 16);
    EXPECT_EQ(file.GetFormat()->nChannels, 2);
    EXPECT_EQ(file.GetFormat()->cbSize, 0);
    EXPECT_EQ(file.GetSize(), 4000u);
    // Larger than the data on purpose: asking for 5000 bytes succeeds and reports the 4000 there
    // are, so a caller must go by the count and not by the result code.
    std::vector<uCHAR8> back(5000);
    uINT32 read = 0;
    ASSERT_EQ(file.Read(5000, back.data(), &read), qorv::S_OK);
    ASSERT_EQ(read, 4000u);
    back.resize(read);
    EXPECT_EQ(back, data);
    ASSERT_EQ(file.Rewind(), qorv::S_OK);
    ASSERT_EQ(file.Read(2, back.data(), &read), qorv::S_OK);
    EXPECT_EQ(back[1], data[1]);
    EXPECT_EQ(file.Close(), qorv::S_OK);
    // The first Close has already released the file, so a second one reports that nothing is open.
    EXPECT_EQ(file.Close(), qorv::CO_E_NOTINITIALIZED);
}

TEST_F(WaveFile, OtherFormatsKeepTheirExtraBytes) {
    const std::string path = dir.file("extra.wav");
    // The extra bytes need no alignment, so they begin directly behind the format, at &format + 1.
    // Open gets only a pointer to the format and relies on cbSize bytes following it there.
    struct {
        WAVEFORMATEX format;
        std::uint8_t extra[3];
    } record = {};
    record.format = Pcm(8000, 8, 1);
    record.format.wFormatTag = 0x55;
    record.format.cbSize = 3;
    record.extra[0] = 0xA1;
    record.extra[1] = 0xB2;
    record.extra[2] = 0xC3;
    {
        CWaveFile file;
        ASSERT_EQ(file.Open(Wide(path).c_str(), &record.format, 2), qorv::S_OK);
    }
    const std::string bytes = qorvtest::TempDir::read(path);
    // 16 bytes of fields, 2 for cbSize and 3 extra bytes make 21. That is odd, so a pad byte at
    // offset 41 follows and "fact" starts at 42; with 12 bytes of "fact" and 8 of "data" header
    // the file ends at 62.
    EXPECT_EQ(bytes.substr(16, 4), Le32(21));
    EXPECT_EQ(bytes.substr(36, 6), Le16(3) + "\xA1\xB2\xC3" + std::string(1, '\0'));
    EXPECT_EQ(bytes.substr(42, 4), "fact");
    EXPECT_EQ(bytes.size(), 62u);
    CWaveFile file;
    ASSERT_EQ(file.Open(Wide(path).c_str(), nullptr, 1), qorv::S_OK);
    EXPECT_EQ(file.GetFormat()->wFormatTag, 0x55);
    ASSERT_EQ(file.GetFormat()->cbSize, 3);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t *>(file.GetFormat() + 1)[2], 0xC3);
}

// The three cuts of the good image fall right after "WAVE" (12), inside the "fmt " body (30) and
// right after that body (36). The last case names 40 extra bytes in an 18-byte chunk, which has
// room for none.
TEST_F(WaveFile, BrokenFilesAreRefusedAndLeftClosed) {
    const std::string good = Header(40, 8000, 8, 1, 0, 4) + "abcd";
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"not riff", "RIFX" + good.substr(4)},
        {"not wave", good.substr(0, 8) + "AVI " + good.substr(12)},
        {"short fmt",
         "RIFF" + Le32(36) + "WAVE" + "fmt " + Le32(14) + std::string(14, '\1') + "data" + Le32(0)},
        {"cut in the header", good.substr(0, 30)},
        {"cut before fmt", good.substr(0, 12)},
        {"no data", good.substr(0, 36)},
        {"empty", ""},
        {"extra size past the chunk", "RIFF" + Le32(38) + "WAVE" + "fmt " + Le32(18) + Le16(0x55) +
                                          std::string(14, '\1') + Le16(40) + "data" + Le32(0)},
    };
    for (const Case &c : cases) {
        const std::string path = dir.write(std::string(c.name) + ".wav", c.bytes);
        CWaveFile file;
        EXPECT_EQ(file.Open(Wide(path).c_str(), nullptr, 1), qorv::E_FAIL) << c.name;
        EXPECT_FALSE(file.IsOpen()) << c.name;
        // A refused Open must not leave a partly read format for a caller to pick up.
        EXPECT_EQ(file.GetFormat(), nullptr) << c.name;
    }
    CWaveFile file;
    EXPECT_EQ(file.Open(Wide(dir.file("missing.wav")).c_str(), nullptr, 1), qorv::E_FAIL);
    // A null name is reported as a bad argument, apart from the plain failure for a file that is
    // not there.
    EXPECT_EQ(file.Open(nullptr, nullptr, 1), qorv::E_INVALIDARG);
}

// The RIFF length is summed by parts: "WAVE" 4, LIST 8 + 5 + 1 pad = 14, "fmt " 24, "junk" 12 and
// "data" 10. Change a chunk and its term has to change too.
TEST_F(WaveFile, ChunksAroundTheDataAreSkipped) {
    // A LIST chunk of odd size with its pad byte before "fmt ", another chunk before "data".
    const std::string bytes = "RIFF" + Le32(4 + 14 + 24 + 12 + 10) + "WAVE" + "LIST" + Le32(5) +
                              "INFOx" + std::string(1, '\0') + "fmt " + Le32(16) + Le16(1) +
                              Le16(1) + Le32(8000) + Le32(8000) + Le16(1) + Le16(8) + "junk" +
                              Le32(4) + "zzzz" + "data" + Le32(2) + "\x80\x81";
    const std::string path = dir.write("list.wav", bytes);
    CWaveFile file;
    ASSERT_EQ(file.Open(Wide(path).c_str(), nullptr, 1), qorv::S_OK);
    EXPECT_EQ(file.GetSize(), 2u);
    uCHAR8 out[4] = {};
    uINT32 read = 0;
    ASSERT_EQ(file.Read(4, out, &read), qorv::S_OK);
    EXPECT_EQ(read, 2u);
    // The second data byte, which shows that reading began at the body of "data" and not in a
    // chunk before it.
    EXPECT_EQ(out[1], 0x81);
}

// The header claims 900 data bytes but only 10 follow. Open accepts the file, and GetSize gives
// the bytes present instead of the claim.
TEST_F(WaveFile, DataCutShortReadsWhatIsThere) {
    const std::string path =
        dir.write("cut.wav", Header(1000, 8000, 8, 1, 0, 900) + std::string(10, '\x7F'));
    CWaveFile file;
    ASSERT_EQ(file.Open(Wide(path).c_str(), nullptr, 1), qorv::S_OK);
    EXPECT_EQ(file.GetSize(), 10u);
}

TEST_F(WaveFile, CallsWithoutAnOpenFile) {
    CWaveFile file;
    uINT32 written = 5;
    const uCHAR8 byte = 1;
    EXPECT_EQ(file.Write(1, &byte, &written), qorv::CO_E_NOTINITIALIZED);
    EXPECT_EQ(file.Close(), qorv::CO_E_NOTINITIALIZED);
    EXPECT_EQ(file.Rewind(), qorv::CO_E_NOTINITIALIZED);
    EXPECT_EQ(file.m_Mode, 0u);
    const WAVEFORMATEX format = Pcm(8000, 8, 1);
    ASSERT_EQ(file.Open(Wide(dir.file("a.wav")).c_str(), &format, 2), qorv::S_OK);
    // With a file open, the null checks decide the result; without one, the same call would report
    // that nothing is open.
    EXPECT_EQ(file.Write(1, nullptr, &written), qorv::E_INVALIDARG);
    EXPECT_EQ(file.Write(1, &byte, nullptr), qorv::E_INVALIDARG);
    EXPECT_EQ(file.Open(Wide(dir.file("no/such/folder/b.wav")).c_str(), &format, 2), qorv::E_FAIL);
}

// A device is no file of our own and is refused at the open; a file system that fills up is
// stood in for by the process's file size limit, which fails writes as a full disk does.
TEST_F(WaveFile, AFullDeviceIsRefusedAndAFullDiskFailsTheWrite) {
    CWaveFile device;
    const WAVEFORMATEX format = Pcm(44100, 16, 2);
    EXPECT_EQ(device.Open(L"/dev/full", &format, 2), qorv::E_FAIL);

    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that CWaveFile can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CWaveFile file;
    const HRESULT opened = file.Open(Wide(dir.file("full.wav")).c_str(), &format, 2);
    // One megabyte cannot fit: under 65536 bytes the 56-byte header leaves room for at most 65480
    // bytes of data.
    std::vector<uCHAR8> megabyte(1 << 20, 0x11);
    uINT32 written = 0;
    const HRESULT wrote =
        file.Write(static_cast<uINT32>(megabyte.size()), megabyte.data(), &written);
    // The results are only stored here and checked once the limit and the signal handler are back.
    // An ASSERT before that would return early and leave both changed for the rest of the process.
    const HRESULT closed = file.Close();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(opened, qorv::S_OK);
    EXPECT_EQ(wrote, qorv::E_FAIL);
    // A failed Write still reports how many bytes reached the file, and the size and header checks
    // below are built on that count.
    ASSERT_LT(written, megabyte.size());
    // What did fit stays a whole file: its header, rewritten in place, names just those bytes.
    EXPECT_EQ(closed, qorv::S_OK);
    const std::string result = qorvtest::TempDir::read(dir.file("full.wav"));
    ASSERT_EQ(result.size(), 56u + written);
    EXPECT_EQ(result.substr(0, 56), Header(48 + written, 44100, 16, 2, 0, written));
}

TEST_F(WaveFile, WritesStopBeforeTheLengthsWouldOverflow) {
    // Room for the 56-byte header and 101 bytes, 157 in all. The odd number makes the pad byte
    // decide whether a write fits.
    CWaveFile::SetFileLimitForTesting(56 + 101);
    const std::string path = dir.file("limit.wav");
    CWaveFile file;
    const WAVEFORMATEX format = Pcm(8000, 8, 1);
    ASSERT_EQ(file.Open(Wide(path).c_str(), &format, 2), qorv::S_OK);
    std::vector<uCHAR8> bytes(101, 0x42);
    uINT32 written = 9;
    // 101 bytes need a pad byte: 158 > 157.
    EXPECT_EQ(file.Write(101, bytes.data(), &written), qorv::E_FAIL);
    // A write over the limit is refused whole; no part of it is stored.
    EXPECT_EQ(written, 0u);
    ASSERT_EQ(file.Write(100, bytes.data(), &written), qorv::S_OK);
    // The file now has 156 bytes and one more would just fit, but 101 data bytes need a pad again,
    // which makes 158.
    EXPECT_EQ(file.Write(1, bytes.data(), &written), qorv::E_FAIL);
    ASSERT_EQ(file.Close(), qorv::S_OK);
    const std::string result = qorvtest::TempDir::read(path);
    EXPECT_EQ(result.size(), 156u);
    // The refused writes left no trace: the lengths count just the 100 bytes accepted, with 48 +
    // 100 = 148 for RIFF.
    EXPECT_EQ(result.substr(0, 56), Header(148, 8000, 8, 1, 0, 100));
}

TEST(RiffWalker, ChunksAreBoundedByTheirParent) {
    const std::string bytes = "RIFF" + Le32(100) + "WAVE" + "abcd" + Le32(3) + "xyz" +
                              std::string(1, '\0') + "efgh" + Le32(1000) + "tail";
    // Reads all n bytes or none: a range that passes the end of the source returns false and
    // leaves out untouched.
    const auto read = [&](std::uint64_t offset, void *out, std::uint64_t n) {
        if (offset + n > bytes.size()) {
            return false;
        }
        std::memcpy(out, bytes.data() + offset, n);
        return true;
    };
    RiffChunkWalker inside;
    ASSERT_TRUE(RiffChunkWalker::OpenForm(read, bytes.size(),
                                          RiffChunkWalker::FourCC('W', 'A', 'V', 'E'), inside));
    EXPECT_EQ(inside.End(), bytes.size()); // the declared 108 is cut to the source
    RiffChunk chunk;
    ASSERT_TRUE(inside.Next(chunk));
    EXPECT_EQ(chunk.id, RiffChunkWalker::FourCC('a', 'b', 'c', 'd'));
    // The form header takes 12 bytes and the chunk header 8, so the first body starts at 20.
    EXPECT_EQ(chunk.offset, 20u);
    EXPECT_EQ(chunk.size, 3u);
    ASSERT_TRUE(inside.Next(chunk));
    // The odd body is followed by a pad byte: 20 + 3 + 1 = 24 is the next header and 32 its body.
    // The source ends at 36, so size is cut to 4 while declaredSize keeps the 1000 that was
    // written.
    EXPECT_EQ(chunk.offset, 32u);
    EXPECT_EQ(chunk.declaredSize, 1000u);
    EXPECT_EQ(chunk.size, 4u);
    EXPECT_FALSE(inside.Next(chunk));
    // The walk is at its end here, so Find needs the restart to see the chunks again; it then
    // passes over "abcd" to reach "efgh".
    inside.Restart();
    EXPECT_TRUE(inside.Find(RiffChunkWalker::FourCC('e', 'f', 'g', 'h'), chunk));
    // Eleven bytes are one short of a form header. The call after it has enough bytes but asks for
    // another form type.
    EXPECT_FALSE(
        RiffChunkWalker::OpenForm(read, 11, RiffChunkWalker::FourCC('W', 'A', 'V', 'E'), inside));
    EXPECT_FALSE(RiffChunkWalker::OpenForm(read, bytes.size(),
                                           RiffChunkWalker::FourCC('A', 'V', 'I', ' '), inside));
}
