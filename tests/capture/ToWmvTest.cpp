// The capture object's settings and media types, its file lists and stamps, and the recording
// reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioTestSupport.h"
#include "TempDir.h"
#include "capture/CToWMV.h"
#include "capture/CWAVFile.h"
#include "sound/CWaveFile.h"

using qorv::CToWMV;
using qorv::uINT32;
using qorv::VIDEOINFOHEADER;
using qorv::WAVEFORMATEX;
using qorv::WM_MEDIA_TYPE;

namespace {

// The cast checks nothing, so callers must pass the video type. The audio type's format block is
// only 18 bytes, far shorter than this header.
const VIDEOINFOHEADER &Info(const WM_MEDIA_TYPE *type) {
    return *reinterpret_cast<const VIDEOINFOHEADER *>(type->pbFormat);
}

const WAVEFORMATEX &Wave(const WM_MEDIA_TYPE *type) {
    return *reinterpret_cast<const WAVEFORMATEX *>(type->pbFormat);
}

} // namespace

TEST(ToWmv, DefaultsAre320By240At30AndCdStereo) {
    CToWMV capture;
    WM_MEDIA_TYPE *video = nullptr;
    WM_MEDIA_TYPE *audio = nullptr;
    ASSERT_EQ(capture.GetInputMediaType(qorv::MEDIATYPE_Video, &video), qorv::S_OK);
    ASSERT_EQ(capture.GetInputMediaType(qorv::MEDIATYPE_Audio, &audio), qorv::S_OK);
    EXPECT_TRUE(video->majortype == qorv::MEDIATYPE_Video);
    EXPECT_TRUE(video->subtype == qorv::MEDIASUBTYPE_RGB24);
    EXPECT_TRUE(video->formattype == qorv::FORMAT_VideoInfo);
    // 88 bytes is the whole VIDEOINFOHEADER: two 16-byte rectangles, two 4-byte rates, the 8-byte
    // frame time and the 40-byte bitmap header.
    EXPECT_EQ(video->cbFormat, 88u);
    // The format block sits directly behind the media type in the same memory, so pbFormat points
    // into that block and must not be freed on its own.
    EXPECT_EQ(video->pbFormat, reinterpret_cast<std::uint8_t *>(video) + sizeof(WM_MEDIA_TYPE));
    EXPECT_EQ(Info(video).bmiHeader.biWidth, 320);
    EXPECT_EQ(Info(video).bmiHeader.biHeight, 240);
    EXPECT_EQ(Info(video).bmiHeader.biBitCount, 24);
    EXPECT_EQ(Info(video).bmiHeader.biSize, 40u);
    // 320 x 240 pixels at 3 bytes each give 230400. A row is 960 bytes, already a multiple of
    // four, so no row padding is added.
    EXPECT_EQ(Info(video).bmiHeader.biSizeImage, 230400u);
    EXPECT_EQ(video->lSampleSize, 230400u);
    // Frame times count units of 100 ns: 10,000,000 / 30 is 333333 once the fraction is dropped.
    EXPECT_EQ(Info(video).AvgTimePerFrame, 333333);
    EXPECT_EQ(Info(video).rcTarget.right, 320);
    EXPECT_EQ(capture.m_ProfileVersion, 0x00070000u);
    EXPECT_EQ(capture.m_ProfileIndex, 11u);
    EXPECT_TRUE(audio->majortype == qorv::MEDIATYPE_Audio);
    EXPECT_TRUE(audio->subtype == qorv::MEDIASUBTYPE_PCM);
    EXPECT_EQ(audio->cbFormat, 18u);
    EXPECT_EQ(Wave(audio).wFormatTag, 1);
    EXPECT_EQ(Wave(audio).nChannels, 2);
    EXPECT_EQ(Wave(audio).nSamplesPerSec, 44100u);
    EXPECT_EQ(Wave(audio).wBitsPerSample, 16);
    EXPECT_EQ(Wave(audio).nBlockAlign, 4);
    // One block is 2 channels x 2 bytes = 4 bytes, and 44100 blocks a second make 176400 bytes.
    EXPECT_EQ(Wave(audio).nAvgBytesPerSec, 176400u);
    EXPECT_EQ(audio->lSampleSize, 4u);
    EXPECT_EQ(capture.m_Quality, 50);
    EXPECT_TRUE(capture.m_AutoMixer);
    EXPECT_EQ(capture.m_EncodeState, 0u);
}

TEST(ToWmv, SizeIndexesSetFrameProfileAndFrameTime) {
    struct Case {
        uINT32 index;
        int width;
        int height;
        uINT32 image;
        std::int64_t frameTime;
        uINT32 profile;
    };
    // The row order matters, because one capture object runs through them all: index 3 can only
    // expect 640 x 480 and profile 13 because index 2 was applied just before it. Index 0 expects
    // a frame time of 0 although m_FrameDuration is set, while index 2 passes the duration on.
    const Case cases[] = {
        {0, 160, 120, 57600, 0, 5},
        {2, 640, 480, 921600, 666666, 13},
        {3, 640, 480, 921600, 666666, 13}, // an unknown index keeps the last format
    };
    CToWMV capture;
    capture.m_FrameDuration = 666666;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        capture.m_SizeIndex = c.index;
        // Each new index is followed by a rebuild before the media type is read. An unknown index
        // still returns S_OK, so the result code does not show that the size was ignored.
        EXPECT_EQ(capture.RebuildInputMediaType(), qorv::S_OK);
        // The header is fetched again after each rebuild, so the checks do not rely on the block
        // keeping its address.
        const VIDEOINFOHEADER &info = Info(capture.m_pVideoMediaType);
        EXPECT_EQ(info.bmiHeader.biWidth, c.width);
        EXPECT_EQ(info.bmiHeader.biHeight, c.height);
        EXPECT_EQ(info.bmiHeader.biSizeImage, c.image);
        EXPECT_EQ(info.AvgTimePerFrame, c.frameTime);
        EXPECT_EQ(capture.m_ProfileIndex, c.profile);
    }
}

// With 8-bit mono a block is 1 x 8 / 8 = 1 byte, so the byte rate equals the sample rate of 8000.
// Both derived fields and lSampleSize must follow the three settings, not keep the stereo defaults
// of 4 and 176400.
TEST(ToWmv, AudioTypeFollowsTheSettings) {
    CToWMV capture;
    capture.m_SamplesPerSec = 8000;
    capture.m_BitsPerSample = 8;
    capture.m_Channels = 1;
    capture.RebuildInputMediaType();
    const WAVEFORMATEX &wave = Wave(capture.m_pAudioMediaType);
    EXPECT_EQ(wave.nBlockAlign, 1);
    EXPECT_EQ(wave.nAvgBytesPerSec, 8000u);
    EXPECT_EQ(capture.m_pAudioMediaType->lSampleSize, 1u);
}

TEST(ToWmv, OtherMajorTypesAndNullPointersAreInvalid) {
    CToWMV capture;
    // A made-up address that is never dereferenced; it only shows whether a refused call writes to
    // the output pointer.
    WM_MEDIA_TYPE *type = reinterpret_cast<WM_MEDIA_TYPE *>(0x1234);
    // A PCM subtype is a valid GUID but not a major type, so the call returns E_INVALIDARG
    // (0x80070057).
    EXPECT_EQ(capture.GetInputMediaType(qorv::MEDIASUBTYPE_PCM, &type),
              static_cast<qorv::HRESULT>(0x80070057u));
    EXPECT_EQ(type, reinterpret_cast<WM_MEDIA_TYPE *>(0x1234));
    EXPECT_EQ(capture.GetInputMediaType(qorv::MEDIATYPE_Video, nullptr),
              static_cast<qorv::HRESULT>(0x80070057u));
}

TEST(ToWmv, BitRatesComeFromTheTables) {
    EXPECT_EQ(CToWMV::VideoBitRate(0, 20), 50000);
    EXPECT_EQ(CToWMV::VideoBitRate(1, 50), 300000);
    EXPECT_EQ(CToWMV::VideoBitRate(2, 100), 1600000);
    // Other qualities leave the size's rate as it is.
    EXPECT_EQ(CToWMV::VideoBitRate(1, 10), 300000);
    // 21 and 99 lie one step from 20 and 100, and 150 lies above the range. All get the same
    // 300000 that size 1 has at quality 50.
    EXPECT_EQ(CToWMV::VideoBitRate(1, 21), 300000);
    EXPECT_EQ(CToWMV::VideoBitRate(1, 99), 300000);
    EXPECT_EQ(CToWMV::VideoBitRate(1, 150), 300000);
    EXPECT_EQ(CToWMV::AudioBitRate(8000, 1), 32000);
    EXPECT_EQ(CToWMV::AudioBitRate(22050, 1), 32000);
    // The channel count matters as well as the sample rate: stereo gets one and a half times the
    // mono rate, 48000 against 32000 here and 96000 against 64000 at 44100.
    EXPECT_EQ(CToWMV::AudioBitRate(22050, 2), 48000);
    EXPECT_EQ(CToWMV::AudioBitRate(44100, 1), 64000);
    EXPECT_EQ(CToWMV::AudioBitRate(44100, 2), 96000);
}

TEST(ToWmv, TicksComeFromLaterFramesOnly) {
    struct Case {
        const char *name;
        bool start;
        uINT32 tick;
    };
    // A stamp is exactly 16 digits after the prefix, and its value must fit 32 bits; 4294967295 is
    // the largest that does. A leading @ marks a start file, whose tick is 0 whatever its number
    // says.
    const Case cases[] = {
        {"vyn-0000000000000040.jpg", false, 40},
        {"vyn-0000004294967295.jpg", false, 4294967295u},
        {"@vyn-0000000000001500.jpg", true, 0},
        {"@vyn-0000000000001000.wav", true, 0},
        {"vyn-0000004294967296.jpg", false, 77}, // past 32 bits: not a stamp
        {"vyn-00000000000040.jpg", false, 77},
        {"vyn-000000000000004x.jpg", false, 77},
        {"other.jpg", false, 77},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 77 is preset so that a name without a valid stamp can be seen to leave the tick alone.
        // The return value cannot show this, since it is false both for later frames and for names
        // that do not match.
        uINT32 tick = 77;
        EXPECT_EQ(CToWMV::GetTickFromFilename(c.name, &tick), c.start);
        EXPECT_EQ(tick, c.tick);
    }
}

TEST(ToWmv, FilesAreSortedByTheirNumberWhateverTheListing) {
    qorvtest::TempDir dir;
    // The files are created out of order, and 10 is there to check that it lands after 9. The
    // number is padded to 16 digits, so "10" gets 14 zeros in front.
    for (const char *n : {"5", "3", "9", "10"}) {
        dir.write("vyn-" + std::string(16 - std::string(n).size(), '0') + n + ".jpg", "x");
    }
    dir.write("@vyn-0000000000000100.jpg", "x");
    // This name has the right prefix and extension but no number, so the listing must leave it
    // out.
    dir.write("vyn-bad.jpg", "x");
    std::vector<std::string> names;
    ASSERT_EQ(CToWMV::GetFiles(dir.path() + "/", "vyn-", ".jpg", names), qorv::S_OK);
    EXPECT_EQ(names,
              (std::vector<std::string>{"vyn-0000000000000003.jpg", "vyn-0000000000000005.jpg",
                                        "vyn-0000000000000009.jpg", "vyn-0000000000000010.jpg"}));
    // The vector still holds the four names from the first call. Finding just one afterwards shows
    // that GetFiles replaces the contents instead of appending.
    ASSERT_EQ(CToWMV::GetFiles(dir.path() + "/", "@vyn-", ".jpg", names), qorv::S_OK);
    EXPECT_EQ(names, std::vector<std::string>{"@vyn-0000000000000100.jpg"});
    EXPECT_EQ(CToWMV::GetFiles(dir.file("missing") + "/", "vyn-", ".jpg", names), qorv::E_FAIL);
}

TEST(ToWmv, TheRecordingReaderReadsWholeBlocks) {
    audiotest::LogCapture log;
    qorvtest::TempDir dir;
    const std::string path = dir.file("r.wav");
    // Each byte is widened on its own, which gives the right path only for plain ASCII characters.
    const std::wstring wide(path.begin(), path.end());
    {
        WAVEFORMATEX f = {1, 2, 8000, 32000, 4, 16, 0};
        qorv::CWaveFile file;
        ASSERT_EQ(file.Open(wide.c_str(), &f, 2), qorv::S_OK);
        std::vector<qorv::uCHAR8> bytes(4 * 10000);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Each byte holds its own offset modulo 256, so the expected content at a position can
            // be computed from that position.
            bytes[i] = static_cast<qorv::uCHAR8>(i);
        }
        uINT32 written = 0;
        ASSERT_EQ(file.Write(static_cast<uINT32>(bytes.size()), bytes.data(), &written),
                  qorv::S_OK);
        // The writer is closed and leaves its scope before the reader opens the same path.
        ASSERT_EQ(file.Close(), qorv::S_OK);
    }
    qorv::CWAVFile wav;
    // A null path is accepted as success but opens nothing, so callers have to ask IsOpen rather
    // than trust the result code.
    EXPECT_EQ(wav.Open(nullptr), qorv::S_OK);
    EXPECT_FALSE(wav.IsOpen());
    ASSERT_EQ(wav.Open(wide.c_str()), qorv::S_OK);
    // The length counts blocks, not bytes: 40000 bytes / 4 per block = 10000.
    EXPECT_EQ(wav.m_Length, 10000);
    EXPECT_EQ(wav.m_ByteRate, 32000u);
    std::vector<qorv::uCHAR8> buffer(32000);
    std::int32_t read = 0;
    // Read takes a count of blocks but reports bytes: 8000 blocks come back as 32000, which is why
    // the buffer has that size.
    ASSERT_EQ(wav.Read(buffer.data(), 8000, &read), qorv::S_OK);
    EXPECT_EQ(read, 32000);
    EXPECT_EQ(buffer[5], 5);
    ASSERT_EQ(wav.Read(buffer.data(), 8000, &read), qorv::S_OK);
    // Only 10000 - 8000 = 2000 blocks are left, so the second read is short at 8000 bytes and
    // still succeeds.
    EXPECT_EQ(read, 8000);
    EXPECT_EQ(buffer[0], static_cast<qorv::uCHAR8>(32000 % 256));
    ASSERT_EQ(wav.Read(buffer.data(), 8000, &read), qorv::S_OK);
    // The end of the recording is S_OK with zero bytes, not an error, so a read loop must stop on
    // the count.
    EXPECT_EQ(read, 0);
    EXPECT_EQ(wav.m_Position, 10000);
}

TEST(ToWmv, AMissingRecordingFails) {
    audiotest::LogCapture log;
    qorvtest::TempDir dir;
    const std::string path = dir.file("none.wav");
    const std::wstring wide(path.begin(), path.end());
    qorv::CWAVFile wav;
    // No retries: one refusal line and no second try (a hang is ended by the test's time-out).
    EXPECT_LT(wav.Open(wide.c_str()), 0);
    EXPECT_EQ(log.CountAt("ERROR", "CWAVFile::Open(" + path + ") failed.(0x80004005)"), 1);
    EXPECT_EQ(log.Count("-2 failed"), 0);
    uINT32 tick = 0;
    std::int32_t read = 5;
    // Reading from a reader whose Open failed gives E_UNEXPECTED, which sets it apart from the end
    // of a recording.
    EXPECT_EQ(wav.Read(&tick, 1, &read), static_cast<qorv::HRESULT>(0x8000FFFFu));
}
