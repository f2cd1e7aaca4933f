#pragma once
// TEMPORARY: the sound kind and the sound statics that the player calls (start-up, shut-down,
// playback control, the frame, the master volume); the sound objects and the sound device
// replace this file.
#include "scene/QorvObject.h"

namespace qorv {

class Sound : public QorvObject {
public:
    //! A sound of class 8 (the kind the object registry makes); it plays nothing yet.
    explicit Sound(const QorvObjectArgument &argument);
    ~Sound() override;

    //! Opens the sound device; true.
    static bool InitSound();
    //! Closes the sound device; true.
    static bool EndSound();
    //! Would stop, pause or resume every sound; nothing plays yet.
    static void StopAll() {}
    static void PauseAll() {}
    static void ResumeAll() {}
    //! Would end and repeat playing buffers once a frame.
    static void Polling() {}
    //! False, changing nothing, when minimum exceeds maximum or value lies outside the range;
    //! otherwise stores the range and the value (the minimum when muted) and returns true.
    static bool SetMasterVolume(std::int32_t value, std::int32_t minimum, std::int32_t maximum,
                                bool mute);
    //! The stored master volume and its range (0 of 0..0 before the first setting).
    static std::int32_t GetMasterVolume();
    static std::int32_t GetMasterVolumeMinimum();
    static std::int32_t GetMasterVolumeMaximum();
};

} // namespace qorv
