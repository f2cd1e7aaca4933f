/*
 * Makes one Irrlicht device at the first call and returns the same pointer from then on, so a
 * caller must not drop it.
 */
#include "FuzzDevice.h"

#include "FuzzSupport.h"

namespace qorvfuzz {

irr::IrrlichtDevice *NullDevice() {
    static irr::IrrlichtDevice *device = [] {
        irr::SIrrlichtCreationParameters parameters;
        parameters.DriverType = irr::video::EDT_NULL;
        parameters.LoggingLevel = irr::ELL_NONE;
        irr::IrrlichtDevice *made = irr::createDeviceEx(parameters);
        if (made == nullptr)
            Fail("no NULL device");
        return made;
    }();
    return device;
}

} // namespace qorvfuzz
