#pragma once
// Where the speech emulations play what they synthesised: the engine's sound, so that speech
// goes through the mixer like any sound (master volume, capture), or a fake in the tests.
#include <cstdint>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace qorv {
namespace platform {

class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    //! Starts playing 16-bit mono samples (machine byte order) from the start, taking them
    //! over; false when it cannot play.
    virtual bool PlayPcm(PcmBytes &&pcm, unsigned rate) = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual bool Stop() = 0;
    //! True while playing (a paused output is not playing).
    virtual bool IsPlaying() const = 0;
    //! The loudness of the samples playing now, 0..32768, read before the level applies.
    virtual int SignalLevel() const = 0;
    //! The linear level, 0..1 (0 mutes), of what plays now and of what plays next.
    virtual bool SetLevel(double level) = 0;
};

} // namespace platform
} // namespace qorv
