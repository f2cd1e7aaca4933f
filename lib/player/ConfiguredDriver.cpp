#include "player/ConfiguredDriver.h"

#include <irrlicht.h>

#include "foundation/ConfigData.h"

namespace qorv {

bool ConfiguredDriverUsesOpenGL() {
    int driver = irr::video::EDT_OPENGL;
    try {
        if (const ConfigData *config = ConfigData::GetInstance())
            driver = config->GetDriverType();
    } catch (...) {
        // The player reads the configuration again and reports what is wrong with it.
    }
    // Built again by the player, after the program has made the user's folders.
    ConfigData::DeleteInstance();
    // The two Windows drivers are replaced by OpenGL.
    return driver == irr::video::EDT_OPENGL || driver == irr::video::EDT_DIRECT3D8 ||
           driver == irr::video::EDT_DIRECT3D9;
}

} // namespace qorv
