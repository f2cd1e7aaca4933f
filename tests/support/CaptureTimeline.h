#pragma once
// What a viewer of an encoded capture sees and hears, read from the file alone: each track's
// length from ffprobe's packet times, where speech starts from ffmpeg's silencedetect, and
// where a caption appears from the bottom band of the decoded frames.
#include <cstddef>
#include <string>
#include <vector>

#include "ProcessorStretch.h"

namespace qorvtest {

struct CaptureTimeline {
    double audioLength = 0.0; //!< seconds from the first audio packet to the end of the last
    double videoLength = 0.0; //!< seconds from the first frame to one frame after the last
    double videoStart = 0.0;  //!< the first frame's time
    std::vector<double> speechStarts;  //!< where a silence of 0.3 s or more ends (-40 dB)
    std::vector<double> silenceStarts; //!< where such a silence begins
    std::vector<double> captionStarts; //!< the first frame of each caption shown
    std::string error;                 //!< why the file could not be read; empty when it was
};

//! Reads `video`, whose frames last `frameSeconds`. A caption counts as shown while the bottom
//! fifth of the frame holds a pixel brighter than 200 of 255 (white caption text over a dark
//! scene).
CaptureTimeline ReadCaptureTimeline(const std::string &video, double frameSeconds);

//! The start in `starts` nearest to `at` (a huge number when there is none).
double Nearest(const std::vector<double> &starts, double at);

//! What the capture `video` (frames of `frameSeconds`) breaks of what is expected of it: tracks
//! equally long within one frame, `talks` captions, and each talk's first audible sample within
//! `lipSync` seconds of the frame that first shows its caption (under the address checker its
//! speech may come 2 s later still); prints the figures. A talk's speech is made when its talk
//! begins, on a thread of its own, so it comes as late as its making takes; on a busy machine
//! (`busy`, measured by a ProcessorStretch over the capture) that making takes `busy.stretch` times
//! as long and may wait for a core as long as `busy.longestWait`, so the speech may come that much
//! later: within `lipSync` × `busy.stretch` + `busy.longestWait` after its caption. On an idle
//! machine that is `lipSync`. Each fault is one line; none when the capture holds.
std::vector<std::string> SoundWithPictureFaults(const std::string &video, double frameSeconds,
                                                std::size_t talks, double lipSync,
                                                const BusyMachine &busy = {});

//! Expects SoundWithPictureFaults to find none.
void ExpectSoundWithPicture(const std::string &video, double frameSeconds, std::size_t talks,
                            double lipSync, const BusyMachine &busy = {});

} // namespace qorvtest
