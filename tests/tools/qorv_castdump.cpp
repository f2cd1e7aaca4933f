// qorv_castdump: opens a character file as the player does, casts it on a new character (on
// Irrlicht's NULL driver) and prints the cast canonically, for the casting tests and by hand.
//
//   qorv_castdump <character file or archive> [--recast <character file or archive>]
//
// With --recast a second model is opened and cast on the same character, and the character is
// printed again. Exit status 0 when every Open gave 0.
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include <irrlicht.h>

#include "character/Model.h"
#include "qorv_castdump_format.h"

namespace {

std::unique_ptr<qorv::Model> OpenModel(const qorv::QorvObjectArgument &argument, const char *path,
                                       int &status) {
    std::unique_ptr<qorv::Model> model(new qorv::Model(argument));
    const int result = model->Open(path);
    std::cout << "file " << path << "\nresult " << result << "\n";
    if (result != 0)
        status = 1;
    return model;
}

} // namespace

int main(int argc, char **argv) {
    const char *first = nullptr;
    const char *recast = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--recast") == 0 && i + 1 < argc)
            recast = argv[++i];
        else if (!first && argv[i][0] != '-')
            first = argv[i];
        else
            first = nullptr, argc = 0;
    }
    if (!first) {
        std::cerr << "usage: qorv_castdump <character file> [--recast <character file>]\n";
        return 2;
    }
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice *device = irr::createDeviceEx(parameters);
    if (!device) {
        std::cerr << "qorv_castdump: no NULL device\n";
        return 2;
    }
    int status = 0;
    {
        qorv::QorvObjectArgument argument;
        argument.device = device;
        std::unique_ptr<qorv::Model> model = OpenModel(argument, first, status);
        std::unique_ptr<qorv::Model> second;
        qorvtest::CastCharacter character(argument);
        if (status == 0) {
            character.casting(model.get());
            character.initialize();
            qorvtest::DumpCast(character, std::cout);
            if (recast) {
                second = OpenModel(argument, recast, status);
                if (status == 0) {
                    character.casting(second.get());
                    qorvtest::DumpCast(character, std::cout);
                }
            }
        }
    }
    device->drop();
    return status;
}
