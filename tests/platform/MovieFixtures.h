#pragma once
// Movies made at run time with the ffmpeg command, and what ffprobe, ffmpeg's own decode and
// sox say about them, for the movie tests.
#include <cstdint>
#include <string>
#include <vector>

namespace movietest {

//! Runs a tool; its standard output (binary safe). A failure is a test failure with the tool's
//! error text, and an empty result.
std::string Tool(const std::string &program, const std::vector<std::string> &args);

//! ffmpeg -v error -y <args> <path>; false (with a test failure) when ffmpeg fails.
bool MakeMovie(const std::string &path, const std::vector<std::string> &args);

//! lavfi inputs: "-f lavfi -i testsrc2=…" and a 440 Hz sine of that many seconds.
std::vector<std::string> TestPicture(const std::string &size, const std::string &rate,
                                     double seconds);
std::vector<std::string> Sine440(double seconds, int rate = 44100);
//! A grey picture whose frame N has luma 16 + 3N.
std::vector<std::string> GreyRamp(const std::string &size, int rate, double seconds);

//! A 3 s movie at 30 fps: red, lime and blue for a second each; with a 440 Hz stereo PCM
//! track when `sound`. ffmpeg makes each size and sound once a process; later calls write the
//! same bytes.
bool MakeColourThirds(const std::string &path, const std::string &size, bool sound);

struct Rational {
    int num = 0;
    int den = 0;
};

//! ffprobe's view of a file's first video stream and its container.
struct ProbeInfo {
    int width = 0;
    int height = 0;
    Rational avgFrameRate;
    Rational realFrameRate;
    double videoStart = 0.0;    //!< seconds; NaN when not given
    double videoDuration = 0.0; //!< seconds; NaN when not given
    double audioStart = 0.0;    //!< NaN without audio
    double formatStart = 0.0;
    double formatDuration = 0.0;
};
ProbeInfo Probe(const std::string &path);

//! Every frame as ffmpeg decodes it, BGRA.
std::string DecodeBgra(const std::string &path);
//! The audio as 16-bit PCM at its own rate; `channels` > 0 converts to that many.
std::string DecodeS16(const std::string &path, int channels = 0);
//! sox's "Rough frequency" of channel 1 of a 16-bit raw file.
double RoughFrequency(const std::string &rawPath, int rate, int channels);

} // namespace movietest
