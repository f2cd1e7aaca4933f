// qorv_modeldump: opens character files as the player does (on Irrlicht's NULL driver) and
// prints each model canonically, for the model tests and by hand.
//
//   qorv_modeldump <character file or archive> ...
//
// Every model stays open until the end, so that later ones see the meshes earlier ones loaded.
// Exit status 0 when every Open gave 0.
#include <iostream>
#include <memory>
#include <vector>

#include <irrlicht.h>

#include "character/Model.h"
#include "qorv_modeldump_format.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        std::cerr << "usage: qorv_modeldump <character file> ...\n";
        return 2;
    }
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice *device = irr::createDeviceEx(parameters);
    if (!device) {
        std::cerr << "qorv_modeldump: no NULL device\n";
        return 2;
    }
    int status = 0;
    {
        qorv::QorvObjectArgument argument;
        argument.device = device;
        std::vector<std::unique_ptr<qorv::Model>> models;
        for (int i = 1; i < argc; ++i) {
            models.emplace_back(new qorv::Model(argument));
            const int result = models.back()->Open(argv[i]);
            if (result != 0)
                status = 1;
            qorvtest::DumpModel(*models.back(), result, std::cout);
        }
    }
    device->drop();
    return status;
}
