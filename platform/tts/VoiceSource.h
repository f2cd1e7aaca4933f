#pragma once
// Where the speech emulations find their voices and their samples: the synthesiser, or a fake
// one in the tests.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace qorv {
namespace platform {

//! One voice of a synthesiser.
struct SynthVoice {
    std::string name;       //!< the synthesiser's name for it, "English (America)"
    std::string identifier; //!< what selects it, "gmw/en-US"
    std::string language;   //!< its first language, "en-us"
};

//! One synthesis: plain UTF-8 text (no markup) with a voice and two values.
struct SynthRequest {
    std::string identifier; //!< the voice
    std::string text;
    int rate = 175; //!< words a minute
    int pitch = 50; //!< 0..100, 50 the voice's own
};

class VoiceSource {
public:
    virtual ~VoiceSource() = default;
    //! False when the synthesiser cannot be used at all (its data does not load).
    virtual bool Available() = 0;
    //! The voices, in the synthesiser's order; empty when not available.
    virtual std::vector<SynthVoice> Voices() = 0;
    //! Samples per second of what Synthesize gives (mono, 16-bit); 0 when not available.
    virtual unsigned SampleRate() = 0;
    //! Replaces `pcm` with the speech of the request: 16-bit mono samples in the machine's
    //! byte order, as a sound buffer takes them. False (and `pcm` empty) when the voice cannot
    //! be selected, synthesis fails, or `cancel` (may be null) was set on the way.
    virtual bool Synthesize(const SynthRequest &request, PcmBytes &pcm,
                            const std::atomic<bool> *cancel) = 0;
};

} // namespace platform
} // namespace qorv
