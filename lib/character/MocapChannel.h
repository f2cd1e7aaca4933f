#pragma once
// MocapChannel: one of a character's two motion-capture playback channels, which alternate so
// that a new motion fades in over the one still playing.
#include <cstdint>

#include "character/ManData.h"
#include "foundation/QorvTimer.h"

namespace qorv {

class MotionCapture;

struct MocapChannel {
    std::int32_t start = 0;      //!< just started, not yet mixing
    std::int32_t playing = 0;    //!< the motion is sampled
    std::int32_t mixing = 0;     //!< this channel's pose goes into the output
    std::int32_t blendingIn = 0; //!< the blend-in runs
    MotionCapture *motion = nullptr;
    ManData sample; //!< the pose sampled this frame
    float duration = 0.0f;
    //! Seconds of the motion played, which run at `speed` times show time.
    float elapsed = 0.0f;
    float speed = 1.0f;
    float rootScale = 0.0f;
    float prevRootX = 0.0f, prevRootY = 0.0f, prevRootZ = 0.0f;
    float deltaX = 0.0f, deltaZ = 0.0f;
    QorvTimer timer;
    float startRootHeight = 0.0f;
    std::int32_t fromFrame = 0, toFrame = 0;
    std::uint8_t yDiff = 0;
    //! Rounds of the motion still to play, this one counted; 0 or less: for ever.
    std::int32_t roundsLeft = 1;

    //! Every value back to its start, the sample reset and the stopwatch restarted.
    void Reset();
};

} // namespace qorv
