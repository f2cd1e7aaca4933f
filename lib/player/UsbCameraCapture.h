#pragma once
// The camera overlay: a slot drawn first in every rendered frame, before the scene. It shows
// nothing in this system; its fields are the place a camera feed would keep its state.
#include <cstdint>

#include "foundation/ExclusiveAccess.h"
#include "foundation/QorvTypes.h"
#include "scene/Draw2D.h"

namespace qorv {

class UsbCameraCapture {
public:
    UsbCameraCapture();
    virtual ~UsbCameraCapture();
    UsbCameraCapture(const UsbCameraCapture &) = delete;
    UsbCameraCapture &operator=(const UsbCameraCapture &) = delete;

    //! Draws nothing; false.
    bool Draw();

private:
    Draw2D m_picture;
    [[maybe_unused]] bool m_open = false;
    WSTRING m_deviceName;
    CSTRING m_deviceNameA;
    [[maybe_unused]] std::int32_t m_values[7] = {};
    [[maybe_unused]] bool m_capturing = false;
    [[maybe_unused]] std::int32_t m_width = 0;
    [[maybe_unused]] std::int32_t m_height = 0;
    //! Its own lock, never the engine's.
    ExclusiveAccess m_lock;
};

} // namespace qorv
