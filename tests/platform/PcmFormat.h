#pragma once
// The PCM format of a rate, sample width and channel count, with its derived fields.
#include <cstdint>

#include "platform/audio/AudioTypes.h"

namespace qorvtest {

inline qorv::platform::AudioFormat Pcm(std::uint32_t rate, std::uint16_t bits,
                                       std::uint16_t channels) {
    qorv::platform::AudioFormat f;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = f.blockAlign * rate;
    return f;
}

} // namespace qorvtest
