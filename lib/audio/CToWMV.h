#pragma once
// TEMPORARY: the capture object's settings at their defaults, as the player holds and hands
// them on; the capture encoder replaces this file.
#include <cstdint>

#include "foundation/QorvTypes.h"

namespace qorv {

class CToWMV {
public:
    CToWMV() = default;
    virtual ~CToWMV();

    //! Stores the owner of the capture dialogs.
    void SetDialogOwner(void *instance, std::uintptr_t parentWindow) {
        m_instance = instance;
        m_parentWindow = parentWindow;
    }

    std::uintptr_t m_parentWindow = 0; //!< parent window of the dialogs (X11 window id)
    void *m_instance = nullptr;        //!< module instance token of the dialogs
    WCS16 m_workFolder[260] = {};      //!< where frames and sound collect
    WCS16 m_outputFolder[260] = {};    //!< where the video and thumbnail go
    std::int32_t m_sizeIndex = 0;      //!< 0 160 x 120, 1 320 x 240, 2 640 x 480
    std::int64_t m_frameDuration = 0;  //!< 100 ns units
    std::int32_t m_quality = 0;
    std::uint32_t m_sampleRate = 0;
    std::uint16_t m_bits = 0;
    std::uint16_t m_channels = 0;
    bool m_autoMixer = false;
    std::uint32_t m_encoderState = 0; //!< 0 not encoded, 2 encoding, 3 done, 0xFF000001 failed
};

} // namespace qorv
