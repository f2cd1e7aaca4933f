#include "player/QorvEventReceiver.h"

#include "foundation/Log.h"

namespace qorv {

QorvEventReceiver::~QorvEventReceiver() = default;

bool QorvEventReceiver::OnEvent(const irr::SEvent &event) {
    if (event.EventType == irr::EET_LOG_TEXT_EVENT) {
        // Taken here, or the device prints it to standard output, into a trace's lines. The
        // engine reports its own failures in its own lines; the 3-D library's complaints (the
        // NULL driver's colour-key locks among them) are notes, never the engine's errors.
        const irr::ELOG_LEVEL level = event.LogEvent.Level;
        const int ours = level == irr::ELL_ERROR || level == irr::ELL_WARNING ? 2
                         : level == irr::ELL_DEBUG                            ? 5
                                                                              : 4;
        Log(__FILE__, __LINE__)(ours, "Irrlicht: %s",
                                event.LogEvent.Text ? event.LogEvent.Text : "");
        return true;
    }
    m_button = E_EVENT_MOUSE_BUTTON_NONE;
    m_wheel = 0.0f;
    m_key = 0;
    if (event.EventType == irr::EET_MOUSE_INPUT_EVENT) {
        const irr::SEvent::SMouseInput &mouse = event.MouseInput;
        switch (mouse.Event) {
        case irr::EMIE_LMOUSE_PRESSED_DOWN:
            m_button = E_EVENT_MOUSE_BUTTON_LEFT_DOWN;
            break;
        case irr::EMIE_RMOUSE_PRESSED_DOWN:
            m_button = E_EVENT_MOUSE_BUTTON_RIGHT_DOWN;
            break;
        case irr::EMIE_MMOUSE_PRESSED_DOWN:
            m_button = E_EVENT_MOUSE_BUTTON_MIDDLE_DOWN;
            break;
        case irr::EMIE_LMOUSE_LEFT_UP:
            m_button = E_EVENT_MOUSE_BUTTON_LEFT_UP;
            break;
        case irr::EMIE_RMOUSE_LEFT_UP:
            m_button = E_EVENT_MOUSE_BUTTON_RIGHT_UP;
            break;
        case irr::EMIE_MMOUSE_LEFT_UP:
            m_button = E_EVENT_MOUSE_BUTTON_MIDDLE_UP;
            break;
        case irr::EMIE_MOUSE_MOVED:
            m_x = mouse.X;
            m_y = mouse.Y;
            break;
        case irr::EMIE_MOUSE_WHEEL:
            m_wheel = mouse.Wheel;
            break;
        default:
            break;
        }
    } else if (event.EventType == irr::EET_KEY_INPUT_EVENT) {
        // KEY_KEY_CODES_COUNT (255) is no key.
        if (event.KeyInput.PressedDown && event.KeyInput.Key != irr::KEY_KEY_CODES_COUNT) {
            m_key = event.KeyInput.Key;
        }
    }
    return false;
}

} // namespace qorv
