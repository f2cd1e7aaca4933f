#pragma once
// Remembers the last input event of the player's device for the host to poll.
#include "scene/IrrlichtHeaders.h"

#include <cstdint>

#include "foundation/QorvTypes.h"

namespace qorv {

//! The last mouse button event.
enum E_EVENT_MOUSE_BUTTON : std::int32_t {
    E_EVENT_MOUSE_BUTTON_NONE = 0,
    E_EVENT_MOUSE_BUTTON_LEFT_DOWN = 1,
    E_EVENT_MOUSE_BUTTON_RIGHT_DOWN = 2,
    E_EVENT_MOUSE_BUTTON_MIDDLE_DOWN = 3,
    E_EVENT_MOUSE_BUTTON_LEFT_UP = 4,
    E_EVENT_MOUSE_BUTTON_RIGHT_UP = 5,
    E_EVENT_MOUSE_BUTTON_MIDDLE_UP = 6,
};

//! Irrlicht's key codes.
typedef irr::EKEY_CODE E_EVENT_KEY_CODE;

//! Each value describes only the very last event; the position stays until the next move.
class QorvEventReceiver : public irr::IEventReceiver {
public:
    QorvEventReceiver() = default;
    ~QorvEventReceiver() override;

    //! Records the event; never consumes it (false), except a log text, which goes to the
    //! engine's log.
    bool OnEvent(const irr::SEvent &event) override;

    std::int32_t GetMouseButton() const { return m_button; }
    std::int32_t GetMousePositionX() const { return m_x; }
    std::int32_t GetMousePositionY() const { return m_y; }
    FLOAT32 GetMouseWheel() const { return m_wheel; }
    std::int32_t GetKeyHit() const { return m_key; }

private:
    std::int32_t m_button = 0;
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
    FLOAT32 m_wheel = 0.0f;
    std::int32_t m_key = 0;
};

} // namespace qorv
