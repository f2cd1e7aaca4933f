/*
 * Builds small movies by running ffmpeg on its synthetic lavfi sources, and gets readings of them
 * from ffprobe, ffmpeg and sox for tests to compare with. The input builders return only argument
 * lists; a caller joins them with codec options and passes the result to MakeMovie, which adds the
 * output path. Probing and decoding go through Tool and its standard output, while the sox reading
 * is taken from standard error. A failed run is recorded as a test failure and then gives an
 * empty, false or zero result, so callers still have to check what they get.
 */
#include "MovieFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>

#include "RunProcess.h"

namespace movietest {

namespace {

// A field that is absent, empty or "N/A" gives NaN, which keeps an unknown time apart from a real
// 0.
double Seconds(const std::map<std::string, std::string> &fields, const std::string &key) {
    const auto found = fields.find(key);
    if (found == fields.end() || found->second.empty() || found->second == "N/A") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::strtod(found->second.c_str(), nullptr);
}

Rational RateOf(const std::string &text) {
    Rational rate;
    // "30000/1001" gives 30000 and 1001. Text that does not parse leaves both at 0, so check the
    // parts before dividing.
    std::sscanf(text.c_str(), "%d/%d", &rate.num, &rate.den);
    return rate;
}

} // namespace

std::string Tool(const std::string &program, const std::vector<std::string> &args) {
    qorvtest::ProcessOptions options;
    options.timeoutMs = 120000;
    const qorvtest::ProcessResult result = qorvtest::RunProcess(program, args, options);
    if (result.exitCode != 0) {
        ADD_FAILURE() << program << " failed (" << result.exitCode << "): " << result.err;
        return std::string();
    }
    return result.out;
}

bool MakeMovie(const std::string &path, const std::vector<std::string> &args) {
    std::vector<std::string> all = {"-v", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    // The path goes last because ffmpeg applies output options to the file that follows them.
    all.push_back(path);
    qorvtest::ProcessOptions options;
    options.timeoutMs = 120000;
    const qorvtest::ProcessResult result = qorvtest::RunProcess("ffmpeg", all, options);
    if (result.exitCode != 0) {
        ADD_FAILURE() << "ffmpeg could not make " << path << ": " << result.err;
        return false;
    }
    return true;
}

std::vector<std::string> TestPicture(const std::string &size, const std::string &rate,
                                     double seconds) {
    std::ostringstream source;
    source << "testsrc2=size=" << size << ":rate=" << rate << ":duration=" << seconds;
    return {"-f", "lavfi", "-i", source.str()};
}

std::vector<std::string> Sine440(double seconds, int rate) {
    std::ostringstream source;
    source << "sine=frequency=440:sample_rate=" << rate << ":duration=" << seconds;
    return {"-f", "lavfi", "-i", source.str()};
}

std::vector<std::string> GreyRamp(const std::string &size, int rate, double seconds) {
    std::ostringstream source;
    // Frame 59 has luma 193 and frame 79 has 253; frame 80 would need 256, more than eight bits
    // hold, so a ramp whose frames must be told apart has to stay within 80 frames.
    source << "nullsrc=s=" << size << ":r=" << rate << ":d=" << seconds
           << ",format=yuv420p,geq=lum='16+3*N':cb=128:cr=128";
    return {"-f", "lavfi", "-i", source.str()};
}

bool MakeColourThirds(const std::string &path, const std::string &size, bool sound) {
    // The movie is the same for the same size and sound, and ffmpeg takes about a third of a
    // processor second to make it: a process makes each once and writes its bytes after.
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    // Held while ffmpeg runs as well, so a second thread asking for the same movie waits and then
    // finds it made.
    const std::lock_guard<std::mutex> lock(mutex);
    const std::string key = size + (sound ? " with sound" : "");
    const auto found = made.find(key);
    if (found != made.end()) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(found->second.data(), static_cast<std::streamsize>(found->second.size()));
        out.close();
        // Checked after the close, since buffered bytes may reach the disk only then and a full
        // disk would otherwise go unseen.
        if (!out) {
            ADD_FAILURE() << "cannot write " << path;
            return false;
        }
        return true;
    }
    std::vector<std::string> args;
    // The colours become inputs 0, 1 and 2 in this order, which the concat filter joins by number.
    // The sound, if any, must be added after them, as it is mapped as input 3.
    for (const char *colour : {"red", "lime", "blue"}) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 std::string("color=c=") + colour + ":s=" + size + ":r=30:d=1"});
    }
    if (sound) {
        const std::vector<std::string> sine = Sine440(3.0);
        args.insert(args.end(), sine.begin(), sine.end());
    }
    args.insert(args.end(),
                {"-filter_complex", "[0:v][1:v][2:v]concat=n=3:v=1:a=0[v]", "-map", "[v]"});
    if (sound) {
        args.insert(args.end(), {"-map", "3:a", "-c:a", "pcm_s16le", "-ac", "2"});
    }
    args.insert(args.end(), {"-c:v", "mpeg4", "-q:v", "2"});
    // A failure stores nothing, so the next call for this kind runs ffmpeg again.
    if (!MakeMovie(path, args))
        return false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.is_open() || bytes.str().empty()) {
        ADD_FAILURE() << "cannot read back " << path;
        return false;
    }
    made[key] = bytes.str();
    return true;
}

ProbeInfo Probe(const std::string &path) {
    ProbeInfo info;
    const std::string out =
        Tool("ffprobe", {"-v", "error", "-show_entries",
                         "stream=codec_type,width,height,avg_frame_rate,r_frame_rate,start_time,"
                         "duration:format=start_time,duration",
                         "-of", "compact=nokey=0", path});
    // NaN stands for "no audio seen" and lets the loop below take the first audio stream that has
    // a start time. If ffprobe fails there are no lines to read, and the other fields keep their
    // defaults.
    info.audioStart = std::numeric_limits<double>::quiet_NaN();
    bool haveVideo = false;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        std::string part;
        // A line looks like "stream|codec_type=video|width=320": the first part is the kind and
        // the rest are key=value pairs, in whatever order they come.
        std::getline(parts, part, '|'); // "stream" or "format"
        const std::string kind = part;
        while (std::getline(parts, part, '|')) {
            const auto equals = part.find('=');
            if (equals != std::string::npos) {
                fields[part.substr(0, equals)] = part.substr(equals + 1);
            }
        }
        if (kind == "format") {
            info.formatStart = Seconds(fields, "start_time");
            info.formatDuration = Seconds(fields, "duration");
        } else if (fields["codec_type"] == "video" && !haveVideo) {
            haveVideo = true;
            info.width = std::atoi(fields["width"].c_str());
            info.height = std::atoi(fields["height"].c_str());
            info.avgFrameRate = RateOf(fields["avg_frame_rate"]);
            info.realFrameRate = RateOf(fields["r_frame_rate"]);
            info.videoStart = Seconds(fields, "start_time");
            info.videoDuration = Seconds(fields, "duration");
        } else if (fields["codec_type"] == "audio" && std::isnan(info.audioStart)) {
            info.audioStart = Seconds(fields, "start_time");
        }
    }
    return info;
}

std::string DecodeBgra(const std::string &path) {
    return Tool("ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
}

std::string DecodeS16(const std::string &path, int channels) {
    // Leaves the video out, so that only samples reach the raw output.
    std::vector<std::string> args = {"-v", "error", "-i", path, "-vn"};
    if (channels > 0) {
        args.push_back("-ac");
        args.push_back(std::to_string(channels));
    }
    args.insert(args.end(), {"-f", "s16le", "-"});
    return Tool("ffmpeg", args);
}

double RoughFrequency(const std::string &rawPath, int rate, int channels) {
    qorvtest::ProcessOptions options;
    options.timeoutMs = 60000;
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess("sox",
                             {"-t", "raw", "-r", std::to_string(rate), "-e", "signed", "-b", "16",
                              "-c", std::to_string(channels), rawPath, "-n", "remix", "1", "stat"},
                             options);
    // Has to match sox's own text, its three spaces included. The stat effect prints to standard
    // error, so the search is made there.
    const std::string key = "Rough   frequency:";
    const auto at = result.err.find(key);
    if (result.exitCode != 0 || at == std::string::npos) {
        ADD_FAILURE() << "sox stat failed: " << result.err;
        return 0.0;
    }
    // The number follows the key after some spaces, which strtod skips; it stops at the end of the
    // number.
    return std::strtod(result.err.c_str() + at + key.size(), nullptr);
}

} // namespace movietest
