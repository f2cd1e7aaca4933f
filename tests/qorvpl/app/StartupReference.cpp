// The reference of qorvpl_startup_bench: a bare Irrlicht program on X11 with the same driver
// and size as the player area, clearing its window to red until it is killed. Window title
// "Startup reference".
#include <irrlicht.h>

int main() {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_BURNINGSVIDEO;
    parameters.WindowSize = irr::core::dimension2d<irr::u32>(500, 375);
    irr::IrrlichtDevice *device = irr::createDeviceEx(parameters);
    if (device == nullptr)
        return 1;
    device->setWindowCaption(L"Startup reference");
    irr::video::IVideoDriver *driver = device->getVideoDriver();
    while (device->run()) {
        driver->beginScene(true, true, irr::video::SColor(255, 255, 0, 0));
        driver->endScene();
        device->sleep(5);
    }
    device->drop();
    return 0;
}
