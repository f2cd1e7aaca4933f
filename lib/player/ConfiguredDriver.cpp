#include "player/ConfiguredDriver.h"

#include "scene/IrrlichtHeaders.h"

#include "foundation/ConfigData.h"

namespace qorv {

bool ConfiguredDriverUsesOpenGL() {
    int driver = irr::video::EDT_OPENGL;
    try {
        // The store stays for the player: reading both files twice at start costs a second
        // parse and a second font lookup.
        if (const ConfigData *config = ConfigData::GetInstance())
            driver = config->GetDriverType();
    } catch (...) {
        // No store is left behind: the player reads the configuration again and reports what
        // is wrong with it.
    }
    // The two Windows drivers are replaced by OpenGL.
    return driver == irr::video::EDT_OPENGL || driver == irr::video::EDT_DIRECT3D8 ||
           driver == irr::video::EDT_DIRECT3D9;
}

bool ConfiguredLanguageIsEnglish() {
    try {
        if (const ConfigData *config = ConfigData::GetInstance())
            return config->GetLanguage() == E_LANGUAGE_ENGLISH;
    } catch (...) {
        // The player reads the configuration again and reports what is wrong with it.
    }
    return false;
}

} // namespace qorv
