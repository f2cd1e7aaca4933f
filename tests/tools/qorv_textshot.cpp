// Draws one text with the engine's TrueType font and writes the frame as a picture.
//
//   qorv-textshot --driver opengl|burning|software --size WxH --face FONT [--index N]
//                 --px PIXELS (--text-file FILE | --text UTF8) --out PICTURE
//                 [--position 0..8] [--mode 0..5]
//
// It makes a device on the display, hands its driver and GUI environment to the configuration
// store as the player does, draws the text white on black through the 2-D draw helper into
// the whole screen and prints the line count, each line's width and the text's bounds. The
// frame is read before the end of the scene (the back buffer for GL: its front buffer reads
// black under Mesa/Xvfb).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "FrameGrab.h"
#include "foundation/ConfigData.h"
#include "foundation/TextEncoding.h"
#include "scene/CGUITTFace.h"
#include "scene/CGUITTFont.h"
#include "scene/Draw2D.h"

#if defined(__SANITIZE_ADDRESS__)
// Mesa leaves its GL set-up unreachable from a driver it unloads at exit.
extern "C" const char *__lsan_default_options() {
    return "detect_leaks=0";
}
#endif

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qorv-textshot --driver opengl|burning|software --size WxH "
                         "--face FONT [--index N] --px PIXELS (--text-file FILE | --text UTF8) "
                         "--out PICTURE [--position 0..8] [--mode 0..5]\n");
    return 2;
}

bool DriverOf(const std::string &name, irr::video::E_DRIVER_TYPE &type) {
    const struct {
        const char *name;
        irr::video::E_DRIVER_TYPE type;
    } kDrivers[] = {{"opengl", irr::video::EDT_OPENGL},
                    {"burning", irr::video::EDT_BURNINGSVIDEO},
                    {"software", irr::video::EDT_SOFTWARE}};
    for (const auto &d : kDrivers) {
        if (name == d.name) {
            type = d.type;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    std::string driverName, sizeText, face, textFile, text, out;
    unsigned index = 0;
    int pixels = 0;
    int position = 0;
    int mode = 1;
    bool haveText = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--driver") {
            driverName = value;
        } else if (key == "--size") {
            sizeText = value;
        } else if (key == "--face") {
            face = value;
        } else if (key == "--index") {
            index = static_cast<unsigned>(std::atoi(value.c_str()));
        } else if (key == "--px") {
            pixels = std::atoi(value.c_str());
        } else if (key == "--text-file") {
            textFile = value;
        } else if (key == "--text") {
            text = value;
            haveText = true;
        } else if (key == "--out") {
            out = value;
        } else if (key == "--position") {
            position = std::atoi(value.c_str());
        } else if (key == "--mode") {
            mode = std::atoi(value.c_str());
        } else {
            return Usage();
        }
    }
    irr::video::E_DRIVER_TYPE type = irr::video::EDT_NULL;
    unsigned width = 0;
    unsigned height = 0;
    if (argc % 2 != 1 || !DriverOf(driverName, type) ||
        std::sscanf(sizeText.c_str(), "%ux%u", &width, &height) != 2 || width == 0 || height == 0 ||
        face.empty() || pixels <= 0 || out.empty() || (textFile.empty() == !haveText)) {
        return Usage();
    }
    if (!textFile.empty()) {
        std::ifstream in(textFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "qorv-textshot: cannot read %s\n", textFile.c_str());
            return 1;
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        text = bytes.str();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back(); // the file's own last line end
        }
    }
    std::wstring wide;
    if (!qorv::ConvertMultiByteToWide(text, wide, qorv::CODE_KIND_UTF8)) {
        std::fprintf(stderr, "qorv-textshot: the text is not UTF-8\n");
        return 1;
    }

    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = type;
    parameters.WindowSize = irr::core::dimension2d<irr::u32>(width, height);
    parameters.Bits = 32;
    parameters.LoggingLevel = irr::ELL_ERROR;
    irr::IrrlichtDevice *device = irr::createDeviceEx(parameters);
    if (device == nullptr) {
        std::fprintf(stderr, "qorv-textshot: no %s device\n", driverName.c_str());
        return 1;
    }
    int status = 0;
    {
        qorv::ConfigData *config = qorv::ConfigData::GetInstance();
        irr::video::IVideoDriver *driver = device->getVideoDriver();
        config->SetIrrlichtDevice(device);
        config->SetVideoDriver(driver);
        config->SetGUIEnvironment(device->getGUIEnvironment());
        qorv::Draw2D helper;
        irr::gui::CGUITTFace *ttFace = new irr::gui::CGUITTFace();
        irr::gui::CGUITTFont *font = new irr::gui::CGUITTFont(helper.GetEnvironment());
        if (!helper.LoadFont(ttFace, face.c_str(), index) ||
            !helper.AttachFont(font, ttFace, static_cast<unsigned>(pixels))) {
            std::fprintf(stderr, "qorv-textshot: cannot open face %u of %s\n", index, face.c_str());
            status = 1;
        } else {
            const irr::core::rect<irr::s32> box(0, 0, static_cast<irr::s32>(width),
                                                static_cast<irr::s32>(height));
            device->run();
            driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
            // The word wrap of the drawing rewrites the text first; measure what is drawn.
            helper.DrawFont(font, 0, 0, static_cast<int>(width), static_cast<int>(height),
                            {0xFFFFFFFFu}, 2, 2, true, wide.data(), position, mode, false, 0, 0, 0);
            const scenetest::Frame frame = scenetest::GrabDrawnFrame(driver);
            driver->endScene();
            const irr::u32 lines = font->getLineCount(wide.c_str(), box, mode);
            std::vector<irr::s32> widths(lines, 0);
            font->getLineBreaks(wide.c_str(), box, mode, widths.data(), lines);
            const irr::core::rect<irr::s32> bounds =
                font->getTextBounds(wide.c_str(), box, position, mode);
            std::printf("lines %u\nwidths", lines);
            for (irr::s32 w : widths) {
                std::printf(" %d", w);
            }
            std::printf("\nbounds %d %d %d %d\n", bounds.UpperLeftCorner.X,
                        bounds.UpperLeftCorner.Y, bounds.LowerRightCorner.X,
                        bounds.LowerRightCorner.Y);
            if (!scenetest::WriteFrame(driver, frame, out)) {
                std::fprintf(stderr, "qorv-textshot: cannot write %s\n", out.c_str());
                status = 1;
            }
        }
        font->drop();
        ttFace->drop();
        config->SetIrrlichtDevice(nullptr);
        config->SetVideoDriver(nullptr);
        config->SetGUIEnvironment(nullptr);
    }
    qorv::ConfigData::DeleteInstance();
    device->closeDevice();
    device->run();
    device->drop();
    return status;
}
