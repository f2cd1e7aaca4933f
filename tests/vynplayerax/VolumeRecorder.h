#pragma once
// The calls of the player's volume call (qorv::QorvPlayer::setVolume) made in this process, the
// control's included: the test program defines that call itself and exports it, so that the
// control binds to it before the engine library, and passes each call on to the library's.
#include <cstdint>
#include <vector>

namespace vynaxtest {

struct VolumeCall {
    std::int32_t value;
    std::int32_t minimum;
    std::int32_t maximum;
    bool mute;
    bool result; //!< what the engine library answered
};

//! Every call so far, oldest first.
std::vector<VolumeCall> RecordedVolumeCalls();

} // namespace vynaxtest
