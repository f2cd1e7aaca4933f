// WAVE files against independent tools (python3's wave module, sox, soxi, ffmpeg, ffprobe, xxd),
// and qorv-audio-play's mix checked by sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "sound/CWaveFile.h"

using qorv::CWaveFile;
using qorv::uCHAR8;
using qorv::uINT32;
using qorvtest::RunProcess;

namespace {

// Each byte becomes one wide character without any decoding, so a path must be plain ASCII to come
// through unchanged.
std::wstring Wide(const std::string &s) {
    return std::wstring(s.begin(), s.end());
}

// The ASSERT macros return from the function they stand in, so this helper must return void, and a
// failure here ends the helper but not the test that called it.
void WriteWave(const std::string &path, uINT32 rate, std::uint16_t bits, std::uint16_t channels,
               const std::vector<uCHAR8> &data) {
    qorv::WAVEFORMATEX f = {};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // The block size is one frame over all channels: 2 channels of 16 bits give 4 bytes, hence
    // 176400 bytes a second at 44100 Hz; 8-bit mono gives 1.
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    CWaveFile file;
    ASSERT_EQ(file.Open(Wide(path).c_str(), &f, 2), qorv::S_OK);
    uINT32 written = 0;
    // With no data Write is not called at all, so the empty case tests what Open and Close alone
    // leave on disk.
    if (!data.empty()) {
        ASSERT_EQ(file.Write(static_cast<uINT32>(data.size()), data.data(), &written), qorv::S_OK);
    }
    // The other programs read the file by its path as soon as this helper returns, so it is
    // closed, and the result checked, here rather than left to the destructor.
    ASSERT_EQ(file.Close(), qorv::S_OK);
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}

// One field of `sox FILE -n remix 1 stat` (written to standard error), named with single
// spaces ("Rough frequency").
double SoxStat(const std::string &text, const std::string &field) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // sox pads its field names into columns; splitting the name into words and joining them
        // with one space turns "RMS     amplitude" into "RMS amplitude", which the tests can ask
        // for.
        std::istringstream words(line.substr(0, colon));
        std::string word, key;
        while (words >> word) {
            key += (key.empty() ? "" : " ") + word;
        }
        if (key == field) {
            // atof skips the padding after the colon and stops at the first character that is not
            // part of the number.
            return std::atof(line.c_str() + colon + 1);
        }
    }
    // A missing field fails the test here, and the NAN also fails whichever comparison the caller
    // makes, since none holds for it.
    ADD_FAILURE() << "no " << field << " in: " << text;
    return NAN;
}

std::string Stat(const std::vector<std::string> &input) {
    std::vector<std::string> args = input;
    // "remix 1" keeps the first channel alone, so a stereo mix is measured on the same footing as
    // the mono tone. The input comes first because sox applies format options such as "-t raw" to
    // the file named after them.
    for (const char *a : {"-n", "remix", "1", "stat"}) {
        args.push_back(a);
    }
    const auto result = RunProcess("sox", args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.err;
}

std::string Probe(const std::string &path, const std::string &entries) {
    // Without the section wrappers ffprobe prints bare key=value lines, which the callers search
    // for as plain text.
    const auto r = RunProcess("ffprobe", {"-v", "error", "-show_entries", entries, "-of",
                                          "default=noprint_wrappers=1", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

class WaveFileTools : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string &tool : std::vector<std::string>{"sox", "soxi", "ffprobe", "ffmpeg",
                                                                qorvtest::Python(), "xxd"}) {
            // A missing program is a failure, not a skip, and being fatal in SetUp it keeps the
            // test body from running.
            ASSERT_TRUE(qorvtest::HaveProgram(tool)) << tool;
        }
    }
    qorvtest::TempDir dir;
};

} // namespace

TEST_F(WaveFileTools, EmptyFileIs56BytesAndReadsAsEmpty) {
    const std::string path = dir.file("empty.wav");
    WriteWave(path, 44100, 16, 2, {});
    // The 12-byte "fact" chunk at 36 ends at 48, and the 8-byte header of an empty data chunk
    // brings the file to 56.
    EXPECT_EQ(qorvtest::TempDir::read(path).size(), 56u);
    const auto py = RunProcess(qorvtest::Python(), {"-c",
                                                    "import sys, wave\n"
                                                    "w = wave.open(sys.argv[1])\n"
                                                    "print(w.getnframes(), w.getframerate(), "
                                                    "w.getsampwidth(), w.getnchannels())",
                                                    path});
    // In the order printed: frames, rate, bytes per sample (2 for 16 bits) and channels.
    EXPECT_EQ(Trim(py.out), "0 44100 2 2") << py.err;
    EXPECT_EQ(Trim(RunProcess("soxi", {"-s", path}).out), "0");
}

TEST_F(WaveFileTools, ThreeBytesOf8BitMonoAreThreeFrames) {
    const std::string path = dir.file("three.wav");
    // An odd byte count matters because RIFF chunks are padded to even length: the padding must
    // not be counted as a fourth frame.
    WriteWave(path, 8000, 8, 1, {0x80, 0xFF, 0x00});
    // Nine frames are asked for where three exist, so a surplus byte taken for sound would show up
    // in the hex.
    const auto py = RunProcess(qorvtest::Python(), {"-c",
                                                    "import sys, wave\n"
                                                    "w = wave.open(sys.argv[1])\n"
                                                    "print(w.getnframes(), w.getframerate(), "
                                                    "w.getsampwidth(), w.getnchannels(), "
                                                    "w.readframes(9).hex())",
                                                    path});
    EXPECT_EQ(Trim(py.out), "3 8000 1 1 80ff00") << py.err;
    EXPECT_EQ(Trim(RunProcess("soxi", {"-s", path}).out), "3");
    // The "fact" chunk at 36: its identifier, its size 4 and the sample count 0.
    const auto x = RunProcess("xxd", {"-s", "36", "-l", "12", "-p", path});
    // Both numbers are little-endian, so 4 reads 04000000. The sample count stays 0 although the
    // file holds three frames.
    EXPECT_EQ(Trim(x.out), "666163740400000000000000");
}

TEST_F(WaveFileTools, StereoSixteenBitReadsAsWritten) {
    const std::string path = dir.file("stereo.wav");
    std::vector<uCHAR8> data;
    for (int i = 0; i < 1000 * 4; ++i) {
        // 31 is odd, so the low byte runs through all 256 values before repeating (0, 31, 62 and
        // so on); bytes lost, swapped or shifted between channels would change the hex.
        data.push_back(static_cast<uCHAR8>((i * 31) & 0xFF));
    }
    WriteWave(path, 44100, 16, 2, data);
    std::string hex;
    // Two hex digits and the terminating zero.
    char buf[3];
    for (uCHAR8 b : data) {
        std::snprintf(buf, sizeof(buf), "%02x", b);
        hex += buf;
    }
    const auto py = RunProcess(qorvtest::Python(), {"-c",
                                                    "import sys, wave\n"
                                                    "w = wave.open(sys.argv[1])\n"
                                                    "print(w.getnframes(), w.getframerate(), "
                                                    "w.getsampwidth(), w.getnchannels())\n"
                                                    "print(w.readframes(2000).hex())",
                                                    path});
    // Reading up to 2000 frames returns the 1000 present, so the comparison covers the whole of
    // the data and nothing after it.
    EXPECT_EQ(Trim(py.out), "1000 44100 2 2\n" + hex) << py.err;
    EXPECT_EQ(Trim(RunProcess("soxi", {"-s", path}).out), "1000");
    EXPECT_EQ(Trim(RunProcess("soxi", {"-r", path}).out), "44100");
    EXPECT_EQ(Trim(RunProcess("soxi", {"-c", path}).out), "2");
    EXPECT_EQ(Trim(RunProcess("soxi", {"-b", path}).out), "16");
    const std::string probe = Probe(path, "stream=codec_name,sample_rate,channels,duration_ts");
    EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=44100"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    // For a WAVE file ffprobe counts duration_ts in units of one sample period, so it equals the
    // frame count.
    EXPECT_NE(probe.find("duration_ts=1000"), std::string::npos) << probe;
}

TEST_F(WaveFileTools, TheReaderAgreesWithSoxiOnOthersFiles) {
    const std::string soxFile = dir.file("sox.wav");
    ASSERT_EQ(RunProcess("sox", {"-n", "-r", "22050", "-b", "8", "-c", "1", soxFile, "synth", "0.5",
                                 "sine", "440"})
                  .exitCode,
              0);
    // 256 x 8 bytes at 4 bytes a frame make 512 stereo frames.
    const std::string pyFile = dir.file("python.wav");
    ASSERT_EQ(RunProcess(qorvtest::Python(),
                         {"-c",
                          "import sys, wave\n"
                          "w = wave.open(sys.argv[1], 'wb')\n"
                          "w.setnchannels(2); w.setsampwidth(2); w.setframerate(16000)\n"
                          "w.writeframes(bytes(range(256)) * 8)\n"
                          "w.close()",
                          pyFile})
                  .exitCode,
              0);
    const std::string ffFile = dir.file("ffmpeg.wav");
    ASSERT_EQ(RunProcess("ffmpeg",
                         {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.25",
                          "-ar", "11025", "-metadata", "title=x", ffFile})
                  .exitCode,
              0);
    // The title makes ffmpeg write a LIST chunk, which the reader has to step over. This check
    // makes sure the file really has one; otherwise the case would prove nothing.
    EXPECT_NE(qorvtest::TempDir::read(ffFile).find("LIST"), std::string::npos);
    for (const std::string &path : {soxFile, pyFile, ffFile}) {
        CWaveFile file;
        // Fatal, because the format pointer is used straight after. Reading passes mode 1 and no
        // format, where WriteWave passes mode 2 and the format to write.
        ASSERT_EQ(file.Open(Wide(path).c_str(), nullptr, 1), qorv::S_OK) << path;
        const qorv::WAVEFORMATEX *f = file.GetFormat();
        EXPECT_EQ(std::to_string(f->nSamplesPerSec), Trim(RunProcess("soxi", {"-r", path}).out));
        EXPECT_EQ(std::to_string(f->nChannels), Trim(RunProcess("soxi", {"-c", path}).out));
        EXPECT_EQ(std::to_string(f->wBitsPerSample), Trim(RunProcess("soxi", {"-b", path}).out));
        const long samples = std::atol(RunProcess("soxi", {"-s", path}).out.c_str());
        // GetSize counts bytes and soxi counts frames: the python file gives 512 x 4 = 2048.
        EXPECT_EQ(static_cast<long>(file.GetSize()), samples * f->nBlockAlign) << path;
    }
}

TEST_F(WaveFileTools, AFileCutInItsHeaderIsRefused) {
    const std::string whole = dir.file("whole.wav");
    ASSERT_EQ(RunProcess("sox", {"-n", "-r", "8000", "-b", "16", "-c", "1", whole, "synth", "0.1",
                                 "sine", "440"})
                  .exitCode,
              0);
    // The RIFF header takes 12 bytes and the format chunk's own header 8, so 30 bytes end 10 bytes
    // into the 16-byte format description.
    const std::string cut = dir.write("cut.wav", qorvtest::TempDir::read(whole).substr(0, 30));
    CWaveFile file;
    EXPECT_EQ(file.Open(Wide(cut).c_str(), nullptr, 1), qorv::E_FAIL);
    EXPECT_FALSE(file.IsOpen());
}

namespace {

class AudioPlayTool : public WaveFileTools {
protected:
    void SetUp() override {
        // The base goes first, as it checks that sox exists before sox is used to make the tone.
        WaveFileTools::SetUp();
        tone = dir.file("t.wav");
        // One second of 16-bit mono is 44100 frames or 88200 bytes. A sine of amplitude 0.5 has an
        // RMS of about 0.354; the tests below rest on these figures.
        ASSERT_EQ(RunProcess("sox", {"-n", "-r", "44100", "-b", "16", "-c", "1", tone, "synth", "1",
                                     "sine", "440", "vol", "0.5"})
                      .exitCode,
                  0);
    }
    qorvtest::ProcessResult Play(const std::vector<std::string> &args,
                                 const std::map<std::string, std::string> &env = {}) {
        qorvtest::ProcessOptions options;
        options.folder = dir.path();
        options.setEnv = env;
        return RunProcess(qorvtest::BinDir() + "/qorv-audio-play", args, options);
    }
    std::string tone;
};

} // namespace

TEST_F(AudioPlayTool, RenderAtMinus600IsTheToneAtHalfAmplitude) {
    const std::string out = dir.file("o.wav");
    const auto r = Play({"--render", out, "--volume", "-600", tone});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string source = Stat({tone});
    const std::string mix = Stat({out});
    EXPECT_NEAR(SoxStat(mix, "Rough frequency"), 440.0, 3.0);
    // -600 is in hundredths of a decibel: 10^(-6/20) = 0.501. Dividing by the source's own RMS
    // keeps the tone's level out of the result, and 2% is allowed either way.
    EXPECT_NEAR(SoxStat(mix, "RMS amplitude") / SoxStat(source, "RMS amplitude"), 0.501,
                0.501 * 0.02);
    EXPECT_NEAR(SoxStat(mix, "Length (seconds)"), 1.0, 1024.0 / 44100.0);
    // Together with the line above, the mix may run over by up to 1024 frames (about 0.023 s) but
    // must not cut the tone short.
    EXPECT_GE(SoxStat(mix, "Length (seconds)"), 1.0);
}

TEST_F(AudioPlayTool, RenderAtSilentMasterIsZero) {
    const std::string out = dir.file("o.wav");
    const auto r = Play({"--render", out, "--master", "-10000", tone});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string mix = Stat({out});
    // Exact equality works because sox prints zero for silence; the maximum also catches a lone
    // positive sample that rounding could hide in the RMS.
    EXPECT_EQ(SoxStat(mix, "RMS amplitude"), 0.0);
    EXPECT_EQ(SoxStat(mix, "Maximum amplitude"), 0.0);
}

TEST_F(AudioPlayTool, RenderFromTheMiddleIsHalfAsLong) {
    const std::string out = dir.file("o.wav");
    // The offset counts bytes of the source: 44100 of 88200 skips 22050 frames, leaving half a
    // second.
    const auto r = Play({"--render", out, "--from-byte", "44100", tone});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(SoxStat(Stat({out}), "Length (seconds)"), 0.5, 1024.0 / 44100.0);
}

TEST_F(AudioPlayTool, SdlDiskDriverRecordsTheTone) {
    const std::string raw = dir.file("o.raw");
    const auto r = Play({tone}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The recording has no header, so sox must be told its format: 32-bit float stereo at 44100
    // Hz. A different output format would need the same change here.
    const std::string mix =
        Stat({"-t", "raw", "-r", "44100", "-e", "float", "-b", "32", "-c", "2", raw});
    EXPECT_NEAR(SoxStat(mix, "Rough frequency"), 440.0, 3.0);
    // At full volume about 0.354 is expected; the bound leaves a margin, yet silence or a halved
    // tone (0.177) fails.
    EXPECT_GT(SoxStat(mix, "RMS amplitude"), 0.3);
}

TEST_F(AudioPlayTool, UnknownDriverPlaysSilentlyWithAWarning) {
    const auto r = Play({"--log", dir.path(), tone}, {{"SDL_AUDIODRIVER", "nosuch"}});
    // Having no sound device is not an error for the player: it must still exit with 0, and only
    // the log tells of it.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = qorvtest::TempDir::read(dir.file("VynPlayer.log"));
    EXPECT_NE(log.find("[WARNING]"), std::string::npos) << log;
    EXPECT_NE(log.find("No sound device could be opened"), std::string::npos) << log;
}

TEST_F(AudioPlayTool, UnreadableFilesFail) {
    const std::string bad = dir.write("bad.wav", "RIFF");
    // Exit code 1 stands for a file that cannot be read, here one that ends after its first four
    // bytes; 2 stands for a wrong command line, with no file or a volume that is not a number.
    EXPECT_EQ(Play({"--render", dir.file("o.wav"), bad}).exitCode, 1);
    EXPECT_EQ(Play({}).exitCode, 2);
    EXPECT_EQ(Play({"--volume", "loud", tone}).exitCode, 2);
}
