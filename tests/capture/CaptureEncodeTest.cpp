// Encoding captures into video files, checked with ffprobe, ffmpeg, sox, cmp and ImageMagick's
// compare: stream layout, alignment, thumbnails, frame order, failures that must keep every
// input, and the whole road from the mixer's tap through qorv-wmv.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AudioTestSupport.h"
#include "BinDir.h"
#include "CaptureTimeline.h"
#include "RunProcess.h"
#include "SmallFileSystem.h"
#include "TempDir.h"
#include "capture/CToWMV.h"
#include "sound/QorvDirectSound.h"
#include "platform/Clock.h"
#include "platform/FolderListing.h"
#include "platform/media/CaptureEncoder.h"

using qorv::CToWMV;
using qorv::uINT32;
using qorvtest::RunProcess;

namespace {

// Widens char by char, which is correct for ASCII paths such as the temporary folders used here
// and wrong for multibyte text.
std::wstring Wide(const std::string &s) {
    return std::wstring(s.begin(), s.end());
}

// Sixteen digits with leading zeros, so 1000 becomes "0000000000001000" and sorting names as text
// sorts them by time. A 32-bit value has at most ten digits, so the buffer has room to spare.
std::string Stamp(uINT32 value) {
    char text[32];
    std::snprintf(text, sizeof text, "%016u", value);
    return text;
}

// The names keep the order in which ListFolder gives them, and several tests compare the whole
// list, order included.
std::vector<std::string> Names(const std::string &folder) {
    std::vector<qorv::platform::FolderEntry> entries;
    qorv::platform::ListFolder(folder, entries);
    std::vector<std::string> names;
    for (const auto &e : entries) {
        names.push_back(e.name);
    }
    return names;
}

// The ASSERT leaves this helper and not the test that called it: after a failed command the test
// is marked as failed but goes on with its next line.
void RunOk(const std::string &program, const std::vector<std::string> &args) {
    const auto r = RunProcess(program, args);
    ASSERT_EQ(r.exitCode, 0) << program << ": " << r.err;
}

// At least `count` testsrc2 frames of `size` as "f0001.jpg"...: made once a program for the most
// frames asked of the size so far (a frame is the same however many follow it), as an encoder's
// start costs more than the cases that read them.
const qorvtest::TempDir *SourceFrames(const std::string &size, int count) {
    struct Made {
        std::unique_ptr<qorvtest::TempDir> dir;
        int count = 0;
    };
    // The folders live until the program ends. A returned pointer stays good until a later call
    // asks for more frames of the same size, which replaces the folder.
    static std::map<std::string, Made> made;
    Made &frames = made[size];
    // Asking for 10 frames, then 20, then 6 of one size runs ffmpeg twice: the third call is
    // served from the 20.
    if (frames.count < count) {
        frames.dir = std::make_unique<qorvtest::TempDir>();
        // Reset before ffmpeg runs, so that after a failure the next call tries again and does not
        // take a half-filled folder for a full one.
        frames.count = 0;
        const auto r = RunProcess(
            "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30",
                       "-frames:v", std::to_string(count), "-q:v", "4",
                       frames.dir->file("f%04d.jpg")});
        if (r.exitCode != 0) {
            // ASSERT macros need a function that returns void, so the failure is added by hand and
            // the null pointer tells MakeFrames to stop.
            ADD_FAILURE() << "ffmpeg: " << r.err;
            return nullptr;
        }
        frames.count = count;
    }
    return frames.dir.get();
}

// `count` testsrc2 frames: the first "@vyn-<start>.jpg", the k-th later one "vyn-<k*step>.jpg",
// written in a shuffled order when `shuffle` is set.
void MakeFrames(const qorvtest::TempDir &dir, const std::string &size, int count, uINT32 start,
                uINT32 step, bool shuffle = false) {
    const qorvtest::TempDir *raw = SourceFrames(size, count);
    ASSERT_NE(raw, nullptr);
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        order[static_cast<std::size_t>(i)] = i;
    }
    if (shuffle) {
        // A fixed seed, so that the shuffled order is the same from run to run and a failure can
        // be repeated.
        std::mt19937 random(7);
        std::shuffle(order.begin(), order.end(), random);
    }
    // ffmpeg numbers its files from 1 and `order` from 0. The start frame carries an absolute
    // time, the later ones their distance from it: with start 1000 and step 33, index 2 is the
    // file stamped 66, shown at 1066 ms.
    for (int i : order) {
        char from[32];
        std::snprintf(from, sizeof from, "f%04d.jpg", i + 1);
        const std::string to = i == 0 ? "@vyn-" + Stamp(start) + ".jpg"
                                      : "vyn-" + Stamp(static_cast<uINT32>(i) * step) + ".jpg";
        std::error_code error;
        // Copied and not moved, because a successful encode removes its inputs while the source
        // frames serve other tests. The order of these copies is what `shuffle` changes.
        ASSERT_TRUE(std::filesystem::copy_file(raw->file(from), dir.file(to), error))
            << to << ": " << error.message();
    }
}

// A pure 440 Hz tone generated by sox. The start time is not in the sound itself: the caller puts
// it in the file name through Stamp.
void MakeWav(const std::string &path, int rate, int bits, int channels, double seconds) {
    RunOk("sox", {"-n", "-r", std::to_string(rate), "-b", std::to_string(bits), "-c",
                  std::to_string(channels), path, "synth", std::to_string(seconds), "sine", "440"});
}

// Streams of a file by codec type ("audio", "video") and the format's fields.
std::map<std::string, std::map<std::string, std::string>> Probe(const std::string &path) {
    // With -count_frames ffprobe decodes the streams, so nb_read_frames is the number of frames
    // really read and not a header's claim. The compact form gives one line per section, such as
    // "format|format_name=asf|duration=2.970000".
    const auto r = RunProcess(
        "ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                    "stream=codec_type,codec_name,width,height,nb_read_frames,sample_rate,"
                    "channels,index:format=format_name,duration",
                    "-of", "compact", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::map<std::string, std::string>> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        std::string part;
        std::string kind;
        while (std::getline(parts, part, '|')) {
            const std::size_t eq = part.find('=');
            // The part without an equals sign is the name of the section, which stands first on
            // its line.
            if (eq == std::string::npos) {
                kind = part;
            } else {
                fields[part.substr(0, eq)] = part.substr(eq + 1);
            }
        }
        // Streams are filed under their codec type, so a second stream of the same type would
        // replace the first. Indexing the result with a missing type adds an empty entry; to test
        // for absence, call count() before that.
        out[kind == "format" ? "format" : fields["codec_type"]] = fields;
    }
    return out;
}

// Takes the number after the first colon that follows the field's name. The name must match sox's
// text exactly, inner spaces included. A missing field gives NAN, which also fails any
// EXPECT_NEAR.
double SoxField(const std::string &text, const std::string &field) {
    const std::size_t at = text.find(field);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << field << " in " << text;
        return NAN;
    }
    return std::atof(text.c_str() + text.find(':', at) + 1);
}

class CaptureEncode : public ::testing::Test {
protected:
    void SetUp() override {
        // `command -v` is built into the shell, hence the run through sh. A skip in SetUp also
        // keeps the test's body from running.
        for (const char *tool : {"ffmpeg", "ffprobe", "sox", "compare", "cmp"}) {
            if (RunProcess("sh", {"-c", std::string("command -v ") + tool}).exitCode != 0) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
    }
    // Sound and frames lie in one folder, so it is passed for both folder arguments. A result
    // below zero is a failure, as with any HRESULT.
    qorv::HRESULT Encode(CToWMV &capture, const qorvtest::TempDir &work, const std::string &out,
                         uINT32 thumb = 0) {
        const std::wstring folder = Wide(work.path());
        const std::wstring wideOut = Wide(out);
        // The thumbnail goes beside the video with its extension exchanged: "m.wmv" gives "m.jpg".
        // With no dot in the path, as in "/dev/full", rfind finds nothing, the whole path is kept
        // and ".jpg" is added.
        const std::string thumbPath = out.substr(0, out.rfind('.')) + ".jpg";
        const std::wstring wideThumb = Wide(thumbPath);
        return capture.ToWMV(folder.c_str(), folder.c_str(), wideOut.c_str(), wideThumb.c_str(),
                             thumb, nullptr, nullptr);
    }

    // Made anew for each test. Inputs and outputs have separate folders so that a test can check
    // on its own what was consumed and what was written.
    audiotest::LogCapture log;
    qorvtest::TempDir work;
    qorvtest::TempDir outDir;
};

} // namespace

TEST_F(CaptureEncode, AudioIsStreamZeroAndVideoStreamOneAtTheChosenSize) {
    MakeWav(work.file("@vyn-" + Stamp(1000) + ".wav"), 22050, 16, 1, 1.0);
    MakeFrames(work, "320x240", 10, 1000, 100);
    CToWMV capture;
    capture.m_SizeIndex = 0;
    // Called after the size index is set directly, so that the video media type is made again for
    // the new size. The settings dialog does not run here.
    capture.RebuildInputMediaType();
    const std::string out = outDir.file("a.wmv");
    EXPECT_EQ(Encode(capture, work, out), qorv::S_OK);
    EXPECT_EQ(capture.m_EncodeState, 3u);
    auto probe = Probe(out);
    EXPECT_EQ(probe["format"]["format_name"], "asf");
    // The stream numbers are part of the expectation: sound first, picture second. The 320x240
    // frames must also come out scaled to the 160x120 of size index 0.
    EXPECT_EQ(probe["audio"]["index"], "0");
    EXPECT_EQ(probe["audio"]["codec_name"], "wmav2");
    EXPECT_EQ(probe["audio"]["sample_rate"], "22050");
    EXPECT_EQ(probe["audio"]["channels"], "1");
    EXPECT_EQ(probe["video"]["index"], "1");
    EXPECT_EQ(probe["video"]["codec_name"], "wmv2");
    EXPECT_EQ(probe["video"]["width"], "160");
    EXPECT_EQ(probe["video"]["height"], "120");
    EXPECT_EQ(probe["video"]["nb_read_frames"], "10");
    // After a success the recording and all frames are gone from the work folder. The failure
    // tests below check the opposite.
    EXPECT_TRUE(Names(work.path()).empty());
    EXPECT_EQ(log.CountAt("ERROR", ""), 0);
}

TEST_F(CaptureEncode, TheSoundBeginsAndEndsWithThePicture) {
    // 30 frames from 1500 ms, 33 ms apart: the picture lasts 957 ms + a frame (33.3 ms at the
    // default 30 a second). The sound is a tone at 8000 Hz, whose codec frames last 64 ms: its
    // length comes within half of one of the picture's. Time 0 of the sound is the first frame:
    // the recording is cut before it, led in with silence when it starts later, and silence
    // follows its end.
    const struct {
        const char *label;
        uINT32 wavStamp;
        double wavSeconds;
        double toneFrom;  //!< seconds after the first frame; -1: tone from the start
        double toneUntil; //!< seconds after the first frame; -1: tone to the end
    } cases[] = {
        {"a recording from before the first frame", 1000, 2.0, -1, -1},
        {"a recording from 500 ms after it", 2000, 1.0, 0.5, -1},
        {"a recording that ends 200 ms after it", 1000, 0.7, -1, 0.2},
    };
    // The rows worked out against the first frame at 1500 ms: a sound from 1000 to 3000 loses its
    // first 500 ms and its tail; one starting at 2000 gets 0.5 s of silence in front; one ending
    // at 1700 has tone for 0.2 s and silence after it.
    for (const auto &c : cases) {
        qorvtest::TempDir folder;
        qorvtest::TempDir videos;
        MakeWav(folder.file("@vyn-" + Stamp(c.wavStamp) + ".wav"), 8000, 16, 1, c.wavSeconds);
        MakeFrames(folder, "160x120", 30, 1500, 33);
        CToWMV capture;
        const std::string out = videos.file("b.wmv");
        ASSERT_EQ(Encode(capture, folder, out), qorv::S_OK) << c.label;
        const qorvtest::CaptureTimeline file = qorvtest::ReadCaptureTimeline(out, 1.0 / 30.0);
        ASSERT_TRUE(file.error.empty()) << c.label << ": " << file.error;
        EXPECT_NEAR(file.videoLength, 0.957 + 1.0 / 30.0, 0.0015) << c.label;
        EXPECT_NEAR(file.audioLength, file.videoLength, 0.032) << c.label;
        // The tone's edges against the first frame's time.
        if (c.toneFrom >= 0) {
            // Exactly one start of tone: the lead-in is one unbroken silence, and the tone has no
            // gap after which it would start again.
            ASSERT_EQ(file.speechStarts.size(), 1u) << c.label;
            EXPECT_NEAR(file.speechStarts[0] - file.videoStart, c.toneFrom, 0.015) << c.label;
        }
        if (c.toneUntil >= 0) {
            ASSERT_FALSE(file.silenceStarts.empty()) << c.label;
            EXPECT_NEAR(file.silenceStarts.back() - file.videoStart, c.toneUntil, 0.015) << c.label;
        } else {
            // For a tone that runs to the end, a silence may begin only before the tone does. With
            // toneFrom 0.5 that admits the lead-in; with -1 the limit becomes the first frame
            // itself.
            for (double start : file.silenceStarts) {
                EXPECT_LT(start, file.videoStart + std::max(c.toneFrom, 0.0))
                    << c.label << ": the tone stops at " << start;
            }
        }
    }
}

TEST_F(CaptureEncode, TheThumbnailIsTheFirstFrameAfterItsTime) {
    // The time must be passed, not met: 1050 and 1033 both give the frame at 1066 (index 2),
    // although index 1 lies exactly at 1033. At 1297, the time of the last frame, nothing later is
    // left, and 0 asks for no thumbnail.
    struct Case {
        uINT32 time;
        int frame; // later frame copied; -1 none
    };
    // Frames at 1000 (start), 1033, 1066, ... 1297.
    const Case cases[] = {{1050, 2}, {1033, 2}, {0, -1}, {1297, -1}, {5000, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        qorvtest::TempDir dir;
        qorvtest::TempDir keep;
        MakeWav(dir.file("@vyn-" + Stamp(1000) + ".wav"), 8000, 8, 1, 0.5);
        MakeFrames(dir, "160x120", 10, 1000, 33);
        // The run removes its inputs, so copies are set aside first to compare the thumbnail with.
        for (const std::string &name : Names(dir.path())) {
            RunOk("cp", {dir.file(name), keep.file(name)});
        }
        const std::string out = outDir.file("t" + std::to_string(c.time) + ".wmv");
        const auto r = RunProcess(
            qorvtest::BinDir() + "/qorv-wmv",
            {"--size", "0", "--thumb-ms", std::to_string(c.time), "--out", out, dir.path()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string thumb = outDir.file("t" + std::to_string(c.time) + ".jpg");
        if (c.frame < 0) {
            EXPECT_NE(RunProcess("test", {"-e", thumb}).exitCode, 0);
        } else {
            // Compared byte by byte: the thumbnail is the frame's own file copied, not a picture
            // encoded again. Index 2 is the file stamped 33 * 2 = 66.
            EXPECT_EQ(RunProcess("cmp", {thumb, keep.file("vyn-" + Stamp(33u * c.frame) + ".jpg")})
                          .exitCode,
                      0);
        }
    }
}

// The thumbnail is written as the video is, readable by its user alone; when the video cannot
// be written, the thumbnail goes with it.
TEST_F(CaptureEncode, TheThumbnailHasTheVideosModeAndGoesWithAFailedVideo) {
    // The mask belongs to the whole process, so the old one is kept and put back below, once both
    // encodes are done.
    const mode_t mask = umask(022); // the usual one: a plain new file would be 0644
    MakeWav(work.file("@vyn-" + Stamp(1000) + ".wav"), 8000, 8, 1, 0.5);
    MakeFrames(work, "160x120", 10, 1000, 33);
    CToWMV capture;
    const std::string out = outDir.file("m.wmv");
    EXPECT_EQ(Encode(capture, work, out, 1050), qorv::S_OK);
    struct stat video;
    struct stat thumbnail;
    ASSERT_EQ(stat(out.c_str(), &video), 0);
    ASSERT_EQ(stat(outDir.file("m.jpg").c_str(), &thumbnail), 0);
    EXPECT_EQ(video.st_mode & 0777, 0600u);
    EXPECT_EQ(thumbnail.st_mode & 0777, 0600u);

    // A later frame that cannot be read fails the video after the thumbnail was written.
    qorvtest::TempDir broken;
    MakeWav(broken.file("@vyn-" + Stamp(1000) + ".wav"), 8000, 8, 1, 0.5);
    MakeFrames(broken, "160x120", 10, 1000, 33);
    // Overwrites the later frame with index 8, at 1264 ms. The thumbnail for 1050 is index 2, so
    // it comes well before the frame that cannot be read.
    broken.write("vyn-" + Stamp(33u * 8) + ".jpg", "not a picture");
    CToWMV failing;
    EXPECT_LT(Encode(failing, broken, outDir.file("f.wmv"), 1050), 0);
    umask(mask);
    const std::vector<std::string> left = Names(outDir.path());
    // Just the pair from the first encode remains: neither f.wmv nor its thumbnail f.jpg is left
    // behind.
    EXPECT_EQ(left, (std::vector<std::string>{"m.jpg", "m.wmv"}));
}

TEST_F(CaptureEncode, WithoutARecordingNothingIsWrittenAndTheEncodeFails) {
    MakeFrames(work, "160x120", 5, 1000, 33);
    CToWMV capture;
    const std::string out = outDir.file("c.wmv");
    // The HRESULT for the system's "file not found". HRESULT is signed, so the constant is cast to
    // compare as the same negative number.
    EXPECT_EQ(Encode(capture, work, out), static_cast<qorv::HRESULT>(0x80070002u));
    EXPECT_EQ(capture.m_EncodeState, 0xFF000001u);
    EXPECT_EQ(Names(work.path()).size(), 5u);
    EXPECT_TRUE(Names(outDir.path()).empty());
}

TEST_F(CaptureEncode, WithoutAStartFrameNothingIsWrittenAndTheEncodeFails) {
    MakeWav(work.file("@vyn-" + Stamp(1000) + ".wav"), 8000, 8, 1, 0.5);
    MakeFrames(work, "160x120", 4, 1000, 33);
    // Removes the "@vyn-" frame and leaves the "vyn-" ones, whose stamps are distances from that
    // start and cannot be placed in time without it.
    ASSERT_EQ(std::remove(work.file("@vyn-" + Stamp(1000) + ".jpg").c_str()), 0);
    CToWMV capture;
    EXPECT_EQ(Encode(capture, work, outDir.file("s.wmv")), static_cast<qorv::HRESULT>(0x80070002u));
    EXPECT_EQ(capture.m_EncodeState, 0xFF000001u);
    EXPECT_EQ(Names(work.path()).size(), 4u); // the recording and three later frames
    EXPECT_TRUE(Names(outDir.path()).empty());
}

TEST_F(CaptureEncode, WithoutLaterFramesNothingIsWrittenAndTheEncodeFails) {
    MakeWav(work.file("@vyn-" + Stamp(1000) + ".wav"), 8000, 8, 1, 0.5);
    // A count of 1 writes the start frame alone. A thumbnail time is given below as well, so the
    // empty output folder also shows that no thumbnail was written.
    MakeFrames(work, "160x120", 1, 1000, 33);
    CToWMV capture;
    EXPECT_EQ(Encode(capture, work, outDir.file("one.wmv"), 1),
              static_cast<qorv::HRESULT>(0x80070002u));
    EXPECT_EQ(capture.m_EncodeState, 0xFF000001u);
    EXPECT_EQ(Names(work.path()).size(), 2u); // the recording and the start frame stay
    EXPECT_TRUE(Names(outDir.path()).empty());
}

TEST_F(CaptureEncode, AnUnreadableRecordingGivesVideoOnlyAndStays) {
    const std::string wav = "@vyn-" + Stamp(1000) + ".wav";
    work.write(wav, "not a wave file at all");
    MakeFrames(work, "160x120", 5, 1000, 33);
    CToWMV capture;
    capture.m_SizeIndex = 2;
    capture.RebuildInputMediaType();
    const std::string out = outDir.file("d.wmv");
    EXPECT_EQ(Encode(capture, work, out), qorv::S_OK);
    EXPECT_EQ(capture.m_EncodeState, 3u);
    auto probe = Probe(out);
    // Checked with count() before any indexing by "audio", which would create the entry. Without
    // sound the picture moves up to stream 0.
    EXPECT_EQ(probe.count("audio"), 0u);
    EXPECT_EQ(probe["video"]["index"], "0");
    EXPECT_EQ(probe["video"]["width"], "640");
    EXPECT_EQ(probe["video"]["nb_read_frames"], "5");
    EXPECT_GE(log.CountAt("ERROR", "cannot be read; the video is written without sound"), 1);
    // The frames went into the video and are removed, but the recording did not, so it must stay
    // where the user can still get at it.
    EXPECT_EQ(Names(work.path()), std::vector<std::string>{wav});
}

TEST_F(CaptureEncode, OutputFailuresKeepEveryInput) {
    struct Case {
        const char *name;
        std::string out;
        std::string encoder;
    };
    work.write("plain", "a file");
    const Case cases[] = {
        {"full disk", "/dev/full", ""},
        {"parent is a file", work.file("plain") + "/x.wmv", ""},
        {"no encoder", outDir.file("e.wmv"), "nosuch"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qorvtest::TempDir dir;
        // The log belongs to the fixture and gathers the lines of all three cases, so each case
        // looks for an increase and not for a fixed number.
        const int errorsBefore = log.CountAt("ERROR", "CaptureEncoder.Open(");
        MakeWav(dir.file("@vyn-" + Stamp(1000) + ".wav"), 8000, 16, 1, 1.0);
        MakeFrames(dir, "160x120", 6, 1000, 33);
        const auto before = Names(dir.path());
        qorv::platform::CaptureEncoder::SetVideoEncoderForTesting(c.encoder);
        CToWMV capture;
        EXPECT_LT(Encode(capture, dir, c.out), 0);
        // The override is static and would reach the next case and later tests, so it is taken
        // back right after the encode, before the checks.
        qorv::platform::CaptureEncoder::SetVideoEncoderForTesting("");
        EXPECT_EQ(capture.m_EncodeState, 0xFF000001u);
        EXPECT_GE(log.CountAt("ERROR", "CaptureEncoder.Open("), errorsBefore + 1);
        EXPECT_EQ(Names(dir.path()), before);
    }
    // Cleaning up after a failed encode must not delete an output path that is a device: /dev/full
    // has to be a character device still.
    EXPECT_EQ(RunProcess("test", {"-c", "/dev/full"}).exitCode, 0);
    EXPECT_TRUE(Names(outDir.path()).empty());
}

// A video written to a disk that fills up is told as a full disk, in the system's words, not
// as a failure of input or output.
TEST_F(CaptureEncode, AFullDiskIsToldAsAFullDisk) {
    qorvtest::TempDir mountParent;
    const std::string full = mountParent.file("full");
    if (!qorvtest::MountSmallFileSystem(full, false)) {
        GTEST_SKIP() << "no private mounts here (they need root)";
    }
    {
        // Three pages of 16 left: the file opens, its header fits, its frames do not.
        std::FILE *keep = std::fopen((full + "/keep").c_str(), "wb");
        ASSERT_NE(keep, nullptr);
        const std::string block(4096, 'k');
        for (int i = 0; i < 13; ++i)
            std::fwrite(block.data(), 1, block.size(), keep);
        // Closing flushes what stdio still buffers, so the 13 blocks (53248 bytes) really occupy
        // the small file system before the encode starts.
        std::fclose(keep);
    }
    MakeWav(work.file("@vyn-" + Stamp(1000) + ".wav"), 22050, 16, 1, 1.0);
    MakeFrames(work, "320x240", 10, 1000, 100);
    CToWMV capture;
    EXPECT_LT(Encode(capture, work, full + "/out.wmv"), 0);
    EXPECT_GE(log.Count("No space left on device"), 1) << ::testing::PrintToString(log.Lines());
    EXPECT_EQ(log.Count("Input/output error"), 0) << ::testing::PrintToString(log.Lines());
    // Unmounted before mountParent is destroyed, because a folder that is still a mount point
    // cannot be removed.
    qorvtest::UnmountSmallFileSystem(full);
}

// Under a file size limit (with its signal ignored, as the program does) the video's write past
// it fails like any write, told with the system's reason, and the process goes on.
TEST_F(CaptureEncode, AFileSizeLimitIsToldAsTheVideosWriteFailure) {
    MakeWav(work.file("@vyn-" + Stamp(1000) + ".wav"), 8000, 16, 1, 1.0);
    MakeFrames(work, "320x240", 20, 1000, 33);
    const std::string out = outDir.file("big.wmv");
    // The limit is set in a child process: an ordinary process cannot raise a lowered hard limit
    // again, so it would stay on the test program. The child's log is its own copy, so its verdict
    // travels in the exit status. It leaves through _exit, which skips the destructors that would
    // delete the folders the parent still uses.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. When it is ignored, the write past 8192 bytes
        // returns an error, "File too large", that the encoder can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        CToWMV capture;
        const bool failed = Encode(capture, work, out) < 0;
        const bool told = log.CountAt("ERROR", "File too large") >= 1;
        // 3: failed and told; 4: failed, told otherwise; 5: written past the limit.
        _exit(failed ? (told ? 3 : 4) : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells an ordinary exit from a death by signal, for which WEXITSTATUS would have no meaning.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // The half-written video of this encoding is removed.
    EXPECT_TRUE(Names(outDir.path()).empty());
}

TEST_F(CaptureEncode, FramesListedInAnyOrderComeOutInTimeOrder) {
    // 7 s of sound reaches past the last frame, 199 * 33 = 6567 ms after the first.
    MakeWav(work.file("@vyn-" + Stamp(1000) + ".wav"), 8000, 8, 1, 7.0);
    MakeFrames(work, "160x120", 200, 1000, 33, true);
    qorvtest::TempDir keep;
    // Set aside before the encode removes them: samples from the beginning, the middle and near
    // the end of the video.
    for (int k : {1, 100, 180}) {
        RunOk("cp",
              {work.file("vyn-" + Stamp(33u * k) + ".jpg"), keep.file(std::to_string(k) + ".jpg")});
    }
    CToWMV capture;
    capture.m_SizeIndex = 0;
    // The highest quality keeps the codec's own errors small, so that the differences measured
    // below come mainly from which frame is shown.
    capture.m_Quality = 100;
    capture.RebuildInputMediaType();
    const std::string out = outDir.file("o.wmv");
    ASSERT_EQ(Encode(capture, work, out), qorv::S_OK);
    EXPECT_EQ(Probe(out)["video"]["nb_read_frames"], "200");
    // Takes the output frame with the given number and counts the pixels that differ from a source
    // frame by more than the 15% tolerance. Frame 0 is the start frame, so later frame k is number
    // k. The comma in the select expression is escaped because a bare one would separate two
    // filters.
    auto errorOf = [&](int frame, int source) {
        const std::string decoded = keep.file("d" + std::to_string(frame) + ".png");
        RunOk("ffmpeg",
              {"-v", "error", "-y", "-i", out, "-vf",
               "select=eq(n\\," + std::to_string(frame) + ")", "-frames:v", "1", decoded});
        // compare prints its count on stderr and exits with 1 for pictures that differ, so the
        // text is read and the exit code is not checked.
        const auto r = RunProcess("compare", {"-metric", "AE", "-fuzz", "15%", decoded,
                                              keep.file(std::to_string(source) + ".jpg"), "null:"});
        return std::atof(r.err.c_str());
    };
    for (int k : {1, 100, 180}) {
        SCOPED_TRACE(k);
        const int other = k == 100 ? 180 : 100;
        // The right source must win by a clear margin: with 100 differing pixels against its own
        // source, a frame needs more than 150 against the other one.
        EXPECT_LT(errorOf(k, k) * 3 / 2, errorOf(k, other));
    }
}

namespace {

// FakeNow takes no argument, so its time lives in a global. It is atomic because the clock may be
// read from other threads than the test's.
std::atomic<std::uint64_t> g_now{0};
std::uint64_t FakeNow() {
    return g_now.load();
}

// `size` is the index given to qorv-wmv, while width and height are the picture it must produce;
// the three have to agree in each row.
struct RoadCase {
    uINT32 rate;
    std::uint16_t bits;
    std::uint16_t channels;
    int size;
    int width;
    int height;
};

class CaptureRoad : public CaptureEncode, public ::testing::WithParamInterface<RoadCase> {};

} // namespace

TEST_P(CaptureRoad, AToneThroughTheTapAndFramesBecomeOneVideo) {
    const RoadCase c = GetParam();
    // The device moves only when the test calls Pump, so the amount of sound played does not
    // depend on how fast the machine is. It is made before the first GetInstance.
    audiotest::ManualDeviceSeam seam;
    // The clock stands still at 40000, which becomes the stamp in the recording's name and later
    // the time of the first frame.
    g_now = 40000;
    qorv::platform::Clock::SetClockFunction(&FakeNow);
    std::mutex mutex;
    std::size_t wakes = 0;
    // The observer works on the local mutex and counter by reference. It has to be cleared before
    // they go out of scope, which is done after the device is deleted.
    qorv::QorvDirectSound::SetCaptureWakeObserverForTesting([&](uINT32) {
        std::lock_guard<std::mutex> lock(mutex);
        ++wakes;
    });
    qorv::QorvDirectSound *device = qorv::QorvDirectSound::GetInstance();
    std::vector<int> samples;
    // Four seconds of tone for three seconds of pumping, so the buffer does not run out before the
    // capture ends.
    for (int i = 0; i < 44100 * 4; ++i) {
        samples.push_back(static_cast<int>(16000 * std::sin(2 * M_PI * 440 * i / 44100.0)));
    }
    const auto pcm = audiotest::Pcm16(samples);
    const uINT32 num = device->GetUsefulSecondaryBuffer();
    ASSERT_TRUE(device->LoadPcmData(num, const_cast<qorv::uCHAR8 *>(pcm.data()),
                                    static_cast<uINT32>(pcm.size()), 44100, 16, 1));
    // Plain PCM. For 44100 Hz, 16 bits and 2 channels this gives 176400 bytes a second and a block
    // of 4 bytes; for 8000 Hz, 8 bits and 1 channel, 8000 and 1.
    qorv::WAVEFORMATEX format = {1,
                                 c.channels,
                                 c.rate,
                                 c.rate * c.channels * c.bits / 8u,
                                 static_cast<std::uint16_t>(c.channels * c.bits / 8),
                                 c.bits,
                                 0};
    std::wstring folder = Wide(work.path());
    ASSERT_EQ(device->startCapture(&folder[0], &format, nullptr), 0);
    uINT32 state = 0;
    // The comma expression asks for the status anew before each test of `state`. The wait ends at
    // state 1 or after 5000 sleeps of 1 ms; Play comes afterwards, so the recording holds the tone
    // from its start.
    for (int i = 0; i < 5000 && (device->getCaptureStatus(nullptr, &state), state != 1); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(state, 1u);
    ASSERT_TRUE(device->Play(num));
    for (std::size_t second = 1; second <= 3; ++second) {
        // 100 steps of 441 samples are 44100, one second of output. The loop below then waits for
        // as many wakes as seconds pumped before sending more.
        for (int step = 0; step < 100; ++step) {
            seam.Output()->Pump(441);
        }
        for (int i = 0; i < 5000; ++i) {
            std::lock_guard<std::mutex> lock(mutex);
            if (wakes >= second) {
                break;
            }
            // The mutex is released by hand during the sleep, or the observer could not count. It
            // must be locked again afterwards, because the guard unlocks it at the end of the
            // turn.
            mutex.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            mutex.lock();
        }
    }
    device->endCapture();
    qorv::QorvDirectSound::DeleteInstance();
    qorv::QorvDirectSound::SetCaptureWakeObserverForTesting(nullptr);
    qorv::platform::Clock::RestoreDefaultClock();
    // The capture leaves one file, stamped by the fake clock. The frames are added from the same
    // start, 40000, so sound and picture begin together.
    ASSERT_EQ(Names(work.path()), std::vector<std::string>{"@vyn-" + Stamp(40000) + ".wav"});

    MakeFrames(work, "640x480", 90, 40000, 33);
    const std::string out = outDir.file("road.wmv");
    const auto r = RunProcess(qorvtest::BinDir() + "/qorv-wmv",
                              {"--size", std::to_string(c.size), "--out", out, work.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto probe = Probe(out);
    EXPECT_EQ(probe["format"]["format_name"], "asf");
    EXPECT_NEAR(std::atof(probe["format"]["duration"].c_str()), 3.0, 0.1);
    EXPECT_EQ(probe["audio"]["codec_name"], "wmav2");
    EXPECT_EQ(probe["audio"]["sample_rate"], std::to_string(c.rate));
    EXPECT_EQ(probe["audio"]["channels"], std::to_string(c.channels));
    EXPECT_EQ(probe["video"]["codec_name"], "wmv2");
    EXPECT_EQ(probe["video"]["width"], std::to_string(c.width));
    EXPECT_EQ(probe["video"]["height"], std::to_string(c.height));
    EXPECT_EQ(probe["video"]["nb_read_frames"], "90");
    // Decodes the sound to mono and lets sox measure it; sox writes its statistics to stderr, so
    // they are read from there.
    const auto stat = RunProcess(
        "sh", {"-c", "ffmpeg -v error -i '" + out + "' -vn -ac 1 -f wav - | sox -t wav - -n stat"});
    ASSERT_EQ(stat.exitCode, 0) << stat.err;
    // A mistake in rate or channel count along the way would shift the pitch: samples played at
    // half their rate would give 220 Hz.
    EXPECT_NEAR(SoxField(stat.err, "Rough   frequency"), 440.0, 5.0) << stat.err;
    // The sound ends with the picture (90 frames 33 ms apart and a frame's time, 2.97 s): the
    // 3 s recorded lose their tail; decoded, the codec's priming frame (up to 64 ms) is lost
    // too, and the last codec frame rounds to the nearer end.
    EXPECT_NEAR(SoxField(stat.err, "Length (seconds)"), 2.97, 0.1) << stat.err;
    EXPECT_TRUE(Names(work.path()).empty());
}

// The rows cover all three picture sizes, and among them 8 and 16 bits, mono and stereo, and a
// recording at the source's 44100 Hz as well as two that need resampling.
INSTANTIATE_TEST_SUITE_P(CaptureEncode, CaptureRoad,
                         ::testing::Values(RoadCase{44100, 16, 2, 1, 320, 240},
                                           RoadCase{8000, 8, 1, 0, 160, 120},
                                           RoadCase{22050, 16, 2, 2, 640, 480}),
                         [](const ::testing::TestParamInfo<RoadCase> &info) {
                             // Gives names such as "44100Hz16bit2chSize1". Google Test wants them
                             // unique and without spaces or dashes.
                             const RoadCase &c = info.param;
                             return std::to_string(c.rate) + "Hz" + std::to_string(c.bits) + "bit" +
                                    std::to_string(c.channels) + "chSize" + std::to_string(c.size);
                         });
