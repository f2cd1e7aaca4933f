/*
 * Measures an encoded capture with ffprobe and ffmpeg, then judges whether its sound keeps up with
 * its picture. ReadCaptureTimeline runs three passes over the file: packet times, silences, and
 * the brightness of the bottom band. SoundWithPictureFaults pairs each caption start with the
 * nearest speech start and turns what is out of bounds into lines of text, which
 * ExpectSoundWithPicture reports as test failures. A failed pass ends the reading with `error`
 * set, so `error` must be checked before the figures are used.
 */
#include "CaptureTimeline.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "AddressChecked.h"
#include "RunProcess.h"

namespace qorvtest {

namespace {

// Speech is made on a thread of its own when its talk begins, so it comes as late as its making
// takes. Under the address checker that making is several times slower, and unevenly so: with
// the program on two cores a talk's speech came 86 to 225 ms after its caption there, once
// 1.4 s (at most 53 ms in a plain build, which holds the lip sync). The checked build holds what
// the checker can: tracks of one length, every caption, no speech early, none lost.
constexpr double kCheckedSpeechDelay = QORV_ADDRESS_CHECKED ? 2.0 : 0.0;

// The time range of one kind of packet. The limits start reversed, so the first packet sets all
// three. They are kept as minimum and maximum because packets may be stored in another order than
// they are shown.
struct Span {
    double first = std::numeric_limits<double>::max();
    double last = std::numeric_limits<double>::lowest(); //!< the latest packet time
    double end = std::numeric_limits<double>::lowest();  //!< the latest packet time + duration
    int packets = 0;
};

// Collects the pattern's first group from each match, in text order. The pattern must have a group
// that std::stod can read, as it throws otherwise.
std::vector<double> Numbers(const std::string &text, const std::regex &pattern) {
    std::vector<double> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        found.push_back(std::stod((*it)[1]));
    }
    return found;
}

} // namespace

CaptureTimeline ReadCaptureTimeline(const std::string &video, double frameSeconds) {
    CaptureTimeline timeline;
    // ffprobe prints the columns in its own order, not the order asked for here, so the kind is
    // read from the first field.
    const ProcessResult packets =
        RunProcess("ffprobe", {"-v", "error", "-show_entries",
                               "packet=stream_index,codec_type,pts_time,duration_time", "-of",
                               "csv=p=0", video});
    if (packets.exitCode != 0) {
        timeline.error = "ffprobe: " + packets.err;
        return timeline;
    }
    std::map<std::string, Span> spans;
    std::istringstream lines(packets.out);
    std::string line;
    while (std::getline(lines, line)) {
        // codec_type,stream_index,pts_time,duration_time (duration N/A for some video packets)
        std::vector<std::string> fields;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) {
            fields.push_back(cell);
        }
        // A packet without a time is not counted, so a track of only such packets is reported as
        // having none.
        if (fields.size() < 3 || fields[2] == "N/A") {
            continue;
        }
        Span &span = spans[fields[0]];
        const double at = std::stod(fields[2]);
        const double duration = fields.size() > 3 && fields[3] != "N/A" && !fields[3].empty()
                                    ? std::stod(fields[3])
                                    : 0.0;
        span.first = std::min(span.first, at);
        span.last = std::max(span.last, at);
        span.end = std::max(span.end, at + duration);
        ++span.packets;
    }
    // Looking up a missing kind creates an empty Span with 0 packets. Returning here keeps its
    // reversed limits out of the subtractions below.
    if (spans["audio"].packets == 0 || spans["video"].packets == 0) {
        timeline.error = "no audio or no video packets:\n" + packets.out.substr(0, 400);
        return timeline;
    }
    timeline.audioLength = spans["audio"].end - spans["audio"].first;
    // Video durations may be missing, so the last frame is given `frameSeconds` instead: frames
    // from 0 to 2.96 s at 0.04 s each make 3.00 s.
    timeline.videoLength = spans["video"].last + frameSeconds - spans["video"].first;
    timeline.videoStart = spans["video"].first;

    // silencedetect writes its findings to the log at info level, so a quieter `-v` would lose
    // them. They are read from `err`, not `out`.
    const ProcessResult silence =
        RunProcess("ffmpeg", {"-v", "info", "-nostats", "-i", video, "-map", "0:a:0", "-af",
                              "silencedetect=noise=-40dB:d=0.3", "-f", "null", "-"});
    if (silence.exitCode != 0) {
        timeline.error = "ffmpeg silencedetect: " + silence.err;
        return timeline;
    }
    timeline.speechStarts = Numbers(silence.err, std::regex("silence_end: ([-0-9.]+)"));
    timeline.silenceStarts = Numbers(silence.err, std::regex("silence_start: ([-0-9.]+)"));

    // Every decoded frame at its own time (no frames added or dropped for a constant rate).
    const ProcessResult band =
        RunProcess("ffmpeg", {"-v", "error", "-nostats", "-i", video, "-map", "0:v:0", "-fps_mode",
                              "passthrough", "-vf",
                              "crop=iw:ih/5:0:ih*4/5,signalstats,"
                              "metadata=print:key=lavfi.signalstats.YMAX:file=-",
                              "-f", "null", "-"});
    if (band.exitCode != 0) {
        timeline.error = "ffmpeg signalstats: " + band.err;
        return timeline;
    }
    // The time and the YMAX value stand on two successive lines, and `\s+` spans the line break
    // between them.
    const std::regex frame("pts_time:([-0-9.]+)\\s+lavfi\\.signalstats\\.YMAX=([0-9.]+)");
    // Only a change from dark to bright starts a caption. Peaks of 30, 235, 235, 30, 235 give two
    // starts, at the second and fifth frames; two captions with no dark frame between them count
    // as one.
    bool shown = false;
    for (std::sregex_iterator it(band.out.begin(), band.out.end(), frame), end; it != end; ++it) {
        const bool now = std::stod((*it)[2]) > 200.0;
        if (now && !shown) {
            timeline.captionStarts.push_back(std::stod((*it)[1]));
        }
        shown = now;
    }
    return timeline;
}

// The list need not be sorted. Of two starts equally near, the one earlier in the list wins.
double Nearest(const std::vector<double> &starts, double at) {
    double best = std::numeric_limits<double>::max();
    for (double start : starts) {
        if (std::fabs(start - at) < std::fabs(best - at)) {
            best = start;
        }
    }
    return best;
}

std::vector<std::string> SoundWithPictureFaults(const std::string &video, double frameSeconds,
                                                std::size_t talks, double lipSync,
                                                const BusyMachine &busy) {
    std::vector<std::string> faults;
    const CaptureTimeline file = ReadCaptureTimeline(video, frameSeconds);
    if (!file.error.empty()) {
        faults.push_back(file.error);
        return faults;
    }
    std::printf("sound %.3f s, picture %.3f s; work took %.2f times its processor time and "
                "waited at most %.0f ms for a core\n",
                file.audioLength, file.videoLength, busy.stretch, busy.longestWait * 1000.0);
    std::ostringstream fault;
    // The extra millisecond keeps rounding from failing tracks that are exactly one frame apart.
    if (std::fabs(file.audioLength - file.videoLength) > frameSeconds + 0.001) {
        fault << "sound " << file.audioLength << " s, picture " << file.videoLength
              << " s: more than a frame apart";
        faults.push_back(fault.str());
    }
    // With another number of captions than talks, the pairing below would mean little, so the
    // check stops here. A difference in track length does not stop it.
    if (file.captionStarts.size() != talks) {
        faults.push_back(std::to_string(file.captionStarts.size()) + " captions shown, " +
                         std::to_string(talks) + " talked");
        return faults;
    }
    // With `lipSync` 0.1, a stretch of 1.5 and a wait of 0.05 s, speech may come 0.2 s after its
    // caption, or 2.2 s under the address checker.
    const double latest = lipSync * busy.stretch + busy.longestWait + kCheckedSpeechDelay;
    for (double caption : file.captionStarts) {
        const double speech = Nearest(file.speechStarts, caption);
        std::printf("caption %.3f s, speech %.3f s (%+.0f ms)\n", caption, speech,
                    (speech - caption) * 1000.0);
        // Load can only delay speech, so the early side stays at plain `lipSync`. When no speech
        // was found, Nearest's huge number exceeds `latest` and the caption is reported.
        if (caption - speech > lipSync || speech - caption > latest) {
            std::ostringstream late;
            late << "the caption at " << caption << " s, its speech at " << speech
                 << " s: allowed from " << -lipSync << " s to +" << latest << " s";
            faults.push_back(late.str());
        }
    }
    return faults;
}

void ExpectSoundWithPicture(const std::string &video, double frameSeconds, std::size_t talks,
                            double lipSync, const BusyMachine &busy) {
    for (const std::string &fault :
         SoundWithPictureFaults(video, frameSeconds, talks, lipSync, busy)) {
        // ADD_FAILURE does not end the test, so one run shows every fault found.
        ADD_FAILURE() << fault;
    }
}

} // namespace qorvtest
