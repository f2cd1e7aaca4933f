// The TrueType font reader on one font file: opened, checked (a face whose tables lie is not
// bound), and a few letters laid out and rendered at two sizes. Whatever the tables say, a
// letter costs a bounded time (the run's time-out) and memory (its memory limit).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzDevice.h"
#include "FuzzSupport.h"
#include "scene/CGUITTFace.h"
#include "scene/CGUITTFont.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::string path = qorvfuzz::PrivateFolder() + "font.ttf";
    qorvfuzz::WriteFile(path, data, size);
    irr::gui::CGUITTFace *face = new irr::gui::CGUITTFace();
    if (face->openSystemFile(path, 0)) {
        for (const irr::u32 pixels : {12u, 48u}) {
            irr::gui::CGUITTFont *font =
                new irr::gui::CGUITTFont(qorvfuzz::NullDevice()->getGUIEnvironment());
            const bool bound = font->bindFace(face, pixels);
            if (bound && !face->distrust().empty())
                qorvfuzz::Fail("a face whose tables lie was bound", face->distrust());
            // Letters the face has, or not: a fallback is never asked for by a fuzzed face's
            // font alone (no installed font is opened for ASCII).
            if (bound)
                font->getDimension(L"Ag.1 W");
            font->drop();
        }
    }
    face->drop();
    return 0;
}
