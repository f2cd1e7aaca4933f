// Runs one caption font in the current folder (its VynConfig.xml and Fonts.xml) on the null
// driver at 640x480 and prints what it became. fontconfig reads its configuration once a
// process, so each font folder a test needs gets a process of its own.
//
//   caption_font_probe chain               an unlisted name: the default file chain
//   caption_font_probe mend NAME1 NAME2 FILE2
//       listed NAME1, drawn; FILE2 deleted; then listed NAME2
//
// The log goes to VynPlayer.log in the current folder, every level.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <irrlicht.h>
#include <unistd.h>

#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "scene/CGUITTFace.h"
#include "scene/CGUITTFont.h"
#include "scene/Font.h"

namespace {

std::wstring Wide(const char *ascii) {
    return std::wstring(ascii, ascii + std::strlen(ascii));
}

//! Prints the font's state; `textures`: the glyph textures made since `start`.
void PrintState(const char *label, qorv::Font &font, bool ok, irr::video::IVideoDriver *driver,
                irr::u32 start) {
    irr::gui::CGUITTFont *tt = font.GetFontLibrary();
    irr::gui::CGUITTFace *face = font.GetFontFace();
    const char *family = "-";
    const char *style = "-";
    if (face != nullptr && face->getFace() != nullptr) {
        family = face->getFace()->family_name;
        style = face->getFace()->style_name;
    }
    const irr::core::rect<irr::s32> box(0, 0, 600, 400);
    std::printf("%s setfont=%d attached=%d family=%s style=%s lines=%u textures=%u\n", label,
                ok ? 1 : 0, tt != nullptr && tt->isAttached() ? 1 : 0, family, style,
                tt != nullptr ? tt->getLineCount(L"Hello", box, 1) : 0u,
                driver->getTextureCount() - start);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: caption_font_probe chain | mend NAME1 NAME2 FILE2\n");
        return 2;
    }
    char folder[4096];
    if (getcwd(folder, sizeof folder) == nullptr) {
        return 2;
    }
    // The folder it runs in is the engine's execution folder too (VynConfig.xml, Fonts.xml).
    setenv("QORV_EXECUTION_FOLDER", folder, 1);
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.WindowSize = irr::core::dimension2d<irr::u32>(640, 480);
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice *device = irr::createDeviceEx(parameters);
    if (device == nullptr) {
        return 3;
    }
    int status = 0;
    {
        qorv::ConfigData *config = qorv::ConfigData::GetInstance();
        // After the store, which sets the log up from its own configuration.
        qorv::Log::SetDir(folder);
        qorv::Log::SetLevel(5);
        qorv::Log::SetMode(config->GetLanguage());
        config->SetVideoDriver(device->getVideoDriver());
        config->SetGUIEnvironment(device->getGUIEnvironment());
        irr::video::IVideoDriver *driver = device->getVideoDriver();
        const irr::u32 start = driver->getTextureCount();
        qorv::Font font;
        std::wstring text = L"Hello";
        if (std::strcmp(argv[1], "chain") == 0) {
            font.SetFontName(L"No Such Listed Font");
            const bool ok = font.SetFont();
            font.Draw(0, 0, 600, 400, 255, 255, 255, 255, 0, 0, 0, text.data(), 1, 1, false, 0, 0);
            PrintState("chain", font, ok, driver, start);
        } else if (std::strcmp(argv[1], "mend") == 0 && argc == 5) {
            font.SetFontName(Wide(argv[2]).c_str());
            bool ok = font.SetFont();
            font.Draw(0, 0, 600, 400, 255, 255, 255, 255, 0, 0, 0, text.data(), 1, 1, false, 0, 0);
            PrintState("first", font, ok, driver, start);
            std::remove(argv[4]);
            font.SetFontName(Wide(argv[3]).c_str());
            ok = font.SetFont();
            font.Draw(0, 0, 600, 400, 255, 255, 255, 255, 0, 0, 0, text.data(), 1, 1, true, 2,
                      0xFF000000);
            PrintState("second", font, ok, driver, start);
        } else {
            status = 2;
        }
        config->SetVideoDriver(nullptr);
        config->SetGUIEnvironment(nullptr);
    }
    qorv::ConfigData::DeleteInstance();
    device->drop();
    return status;
}
