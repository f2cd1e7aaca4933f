#pragma once
// The tests' view into a player's private members. Not product API.
#include <irrlicht.h>

#include "QorvPlayer.h"

namespace qorv {

class QorvPlayerTestAccess {
public:
    explicit QorvPlayerTestAccess(QorvPlayer &player) : player_(player) {}

    irr::IrrlichtDevice *Device() const { return player_.m_device; }
    irr::video::IVideoDriver *VideoDriver() const { return player_.m_videoDriver; }
    std::uintptr_t ChildWindow() const { return player_.m_childWindow; }
    bool CanVideoEngineBeUsed() const { return player_.CanVideoEngineBeUsed(); }
    void SetBackground(uINT32 red, uINT32 green, uINT32 blue) {
        player_.m_backgroundRed = red;
        player_.m_backgroundGreen = green;
        player_.m_backgroundBlue = blue;
    }
    const CToWMV &Capture() const { return player_.m_capture; }

private:
    QorvPlayer &player_;
};

} // namespace qorv
