/*
 * Draws pictures, fades and text flat on the screen through the Irrlicht driver that the
 * constructor takes from ConfigData. One texture is held at a time: CreateTexture replaces it,
 * while the two SetTexture methods only fill an empty place, and both Draw methods show it. Text
 * works on faces and fonts owned by the caller, in a fixed order: LoadFont opens a face,
 * AttachFont binds it to a font and refuses one that is not loaded, and DrawFont wraps and draws
 * with that font.
 */
#include "scene/Draw2D.h"

#include <algorithm>

#include "scene/IrrlichtHeaders.h"

#include "foundation/ConfigData.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "platform/PathLayer.h"
#include "scene/BytesReadFile.h"
#include "scene/CGUITTFace.h"
#include "scene/CGUITTFont.h"
#include "scene/GuardedImageLoader.h"

namespace qorv {
namespace {

constexpr int kLevelError = 1;
const CHAR8 *const kNoDriver = "Draw2D: The driver is NULL.";
const CHAR8 *const kNoTexture = "Draw2D: The texture (image) cannot be acquired.";
//! The corner picture scales with the screen's smaller side against this one.
constexpr double kReferenceSide = 375.0;

} // namespace

// A missing driver is logged but does not stop construction. The methods that use the driver test
// for it again and return false or 0.
Draw2D::Draw2D() {
    QORV_TRY
    ConfigData *config = ConfigData::GetInstance();
    if (config != nullptr) {
        m_driver = config->GetVideoDriver();
        m_environment = config->GetGUIEnvironment();
    }
    if (m_driver == nullptr) {
        Log(__FILE__, __LINE__)(kLevelError, "%s", kNoDriver);
    }
    QORV_CATCH("Draw2D::Draw2D()")
}

Draw2D::~Draw2D() = default;

// Asked of the driver at each call, so a changed screen size is seen at once; 0 stands for no
// driver.
uINT32 Draw2D::GetScreenSizeWidth() {
    QORV_TRY
    return m_driver != nullptr ? m_driver->getScreenSize().Width : 0;
    QORV_CATCH("Draw2D::GetScreenSizeWidth()")
}

uINT32 Draw2D::GetScreenSizeHeight() {
    QORV_TRY
    return m_driver != nullptr ? m_driver->getScreenSize().Height : 0;
    QORV_CATCH("Draw2D::GetScreenSizeHeight()")
}

bool Draw2D::CreateTexture(uINT32 width, uINT32 height, const CHAR8 *textureName) {
    QORV_TRY
    if (m_driver == nullptr || width == 0 || height == 0 || textureName == nullptr) {
        return false;
    }
    // The flags belong to the driver and steer how it creates textures, so they must be set before
    // addTexture. They are not put back, and textures created later are made under them too.
    m_driver->setTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT, true);
    m_driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
    irr::video::ITexture *texture = m_driver->addTexture(
        irr::core::dimension2d<irr::u32>(width, height), textureName, irr::video::ECF_A8R8G8B8);
    // A failed creation leaves the texture held so far in place.
    if (texture == nullptr) {
        return false;
    }
    // The old texture is not released: a movie plate may still show it.
    m_texture = texture;
    return true;
    QORV_CATCH("Draw2D::CreateTexture(uINT32 width, uINT32 height, const CHAR8* textureName)")
}

// Loads a picture into an empty place only: with a texture already held it returns false and
// changes nothing.
bool Draw2D::SetTextureFromFile(const CHAR8 *fileName, bool colorKey) {
    QORV_TRY
    if (fileName == nullptr || m_texture != nullptr || m_driver == nullptr) {
        return false;
    }
    ConfigData *config = ConfigData::GetInstance();
    // The name is appended as it is, with no separator added between the two parts. Without a
    // config it stands alone.
    const CSTRING path = CSTRING(config != nullptr ? config->GetExecutionPathA() : "") + fileName;
    // An unreadable file returns false without a log line from this method; only a file that is
    // readable but yields no texture is logged below.
    if (!IsFileReadableA(path.c_str())) {
        return false;
    }
    irr::video::ITexture *texture =
        LoadGuardedTexture(m_driver, irr::io::path(platform::SystemPathNarrow(path).c_str()));
    if (texture == nullptr) {
        Log(__FILE__, __LINE__)(kLevelError, "%s", kNoTexture);
        return false;
    }
    // The key colour is black. Irrlicht makes the texels of that colour transparent in the texture
    // itself, so black parts inside the picture vanish along with its background.
    if (colorKey) {
        m_driver->makeColorKeyTexture(texture, irr::video::SColor(0x00000000));
    }
    m_texture = texture;
    return true;
    QORV_CATCH("Draw2D::SetTextureFromFile(const CHAR8* fileName, bool colorKey)")
}

// The same rules as for a file, with the picture's bytes already in memory. The name may be null
// and is then passed on as empty.
bool Draw2D::SetTextureFromData(void *dataPointer, uLONG32 dataSize, const CHAR8 *fileName,
                                bool colorKey) {
    QORV_TRY
    if (dataPointer == nullptr || dataSize == 0 || m_texture != nullptr || m_driver == nullptr) {
        return false;
    }
    irr::video::ITexture *texture = nullptr;
    irr::io::IFileSystem *files =
        m_environment != nullptr ? m_environment->getFileSystem() : nullptr;
    // Irrlicht counts read bytes in signed 32 bits, so a size above the largest such value is not
    // loaded. It ends in the same log line and false as a failed load.
    if (files != nullptr && dataSize <= 0x7FFFFFFFu) {
        irr::io::IReadFile *file = BytesReadFile::Borrowing(
            dataPointer, dataSize, irr::io::path(fileName != nullptr ? fileName : ""));
        if (file != nullptr) {
            texture = LoadGuardedTexture(m_driver, file);
            // Gives up this method's own reference once loading is over, whether or not a texture
            // came of it.
            file->drop();
        }
    }
    if (texture == nullptr) {
        Log(__FILE__, __LINE__)(kLevelError, "%s", kNoTexture);
        return false;
    }
    if (colorKey) {
        m_driver->makeColorKeyTexture(texture, irr::video::SColor(0x00000000));
    }
    m_texture = texture;
    return true;
    QORV_CATCH("Draw2D::SetTextureFromData(void* dataPointer, uLONG32 dataSize, const CHAR8* "
               "fileName, bool colorKey)")
}

// Draws the held picture over the whole screen or in the top right corner, or a black fade of the
// given alpha. Alpha runs from 0 (invisible) to 255 (solid).
bool Draw2D::Draw(bool fullScreen, bool useTexture, uINT32 alpha, uINT32 sourceWidth,
                  uINT32 sourceHeight, uINT32 drawWidth, uINT32 drawHeight) {
    QORV_TRY
    if (m_driver == nullptr) {
        return false;
    }
    const irr::core::dimension2d<irr::u32> screen = m_driver->getScreenSize();
    const irr::s32 sw = static_cast<irr::s32>(screen.Width);
    const irr::s32 sh = static_cast<irr::s32>(screen.Height);
    // Asking for the texture while none is held falls through to the black rectangle and still
    // returns true.
    if (useTexture && m_texture != nullptr) {
        // White corners leave the picture's colours as they are, and the alpha goes into the top
        // eight bits: 128 gives 0x80FFFFFF. A value of 256 would be shifted out and come to 0.
        const irr::video::SColor corner(alpha << 24 | 0xFFFFFFu);
        const irr::video::SColor colors[4] = {corner, corner, corner, corner};
        // The size of the image as it was loaded; the driver may hold the texture itself in
        // another size.
        const irr::core::dimension2d<irr::u32> own = m_texture->getOriginalSize();
        if (fullScreen) {
            m_driver->draw2DImage(m_texture, irr::core::rect<irr::s32>(0, 0, sw, sh),
                                  irr::core::rect<irr::s32>(0, 0, static_cast<irr::s32>(own.Width),
                                                            static_cast<irr::s32>(own.Height)),
                                  nullptr, colors, true);
        } else {
            // On a 1280 x 720 screen the side is 720, the scale 1.92 and the margin 7.2 + 0.9 cut
            // to 8. A 100 x 50 picture is then drawn 192 x 96 with its top left corner at (1080,
            // 8).
            const irr::s32 side = std::min(sw, sh);
            const double scale = side / kReferenceSide;
            const irr::s32 margin = static_cast<irr::s32>(side * 0.01 + 0.9);
            // Zero means not given: the source falls back to the picture's own size and the drawn
            // size to the source, so the source must be settled first.
            const uINT32 sourceW = sourceWidth != 0 ? sourceWidth : own.Width;
            const uINT32 sourceH = sourceHeight != 0 ? sourceHeight : own.Height;
            const uINT32 drawW = drawWidth != 0 ? drawWidth : sourceW;
            const uINT32 drawH = drawHeight != 0 ? drawHeight : sourceH;
            const irr::s32 pw = static_cast<irr::s32>(drawW * scale);
            const irr::s32 ph = static_cast<irr::s32>(drawH * scale);
            irr::s32 x = sw - pw - margin;
            irr::s32 y = margin;
            ConfigData *config = ConfigData::GetInstance();
            if (config != nullptr) {
                // Positive adjustments move the picture away from the corner, to the left and
                // down. They are in screen pixels and are not scaled.
                x -= config->GetWaterMarkAdjustmentX();
                y += config->GetWaterMarkAdjustmentY();
            }
            m_driver->draw2DImage(m_texture, irr::core::rect<irr::s32>(x, y, x + pw, y + ph),
                                  irr::core::rect<irr::s32>(0, 0, static_cast<irr::s32>(sourceW),
                                                            static_cast<irr::s32>(sourceH)),
                                  nullptr, colors, true);
        }
    } else {
        // One pixel more to the left and the top on an odd side, so the fade covers it all.
        m_driver->draw2DRectangle(irr::video::SColor(alpha, 0, 0, 0),
                                  irr::core::rect<irr::s32>(-(sw % 2), -(sh % 2), sw, sh));
    }
    return true;
    QORV_CATCH("Draw2D::Draw(bool screenSize, uINT32 fade, bool texture)")
}

// Stretches the top left imageWidth x imageHeight part of the texture over the whole screen, so a
// texture larger than its picture shows the picture alone. It is drawn opaque, without alpha. With
// no texture nothing is drawn, yet the result is true.
bool Draw2D::Draw(uINT32 imageWidth, uINT32 imageHeight) {
    QORV_TRY
    if (m_driver == nullptr) {
        return false;
    }
    if (m_texture != nullptr) {
        const irr::core::dimension2d<irr::u32> screen = m_driver->getScreenSize();
        m_driver->draw2DImage(m_texture,
                              irr::core::rect<irr::s32>(0, 0, static_cast<irr::s32>(screen.Width),
                                                        static_cast<irr::s32>(screen.Height)),
                              irr::core::rect<irr::s32>(0, 0, static_cast<irr::s32>(imageWidth),
                                                        static_cast<irr::s32>(imageHeight)),
                              nullptr, nullptr, false);
    }
    return true;
    QORV_CATCH("Draw2D::Draw(uINT32 imageWidth, uINT32 imageHeight)")
}

// Refuses null arguments; otherwise the answer is the face's own.
bool Draw2D::LoadFont(irr::gui::CGUITTFace *face, const CHAR8 *file, uINT32 index) {
    QORV_TRY
    if (face == nullptr || file == nullptr) {
        return false;
    }
    return face->openFile(file, index);
    QORV_CATCH("Draw2D::LoadFont(LibFace* face, const CHAR8* file, uINT32 index)")
}

bool Draw2D::AttachFont(irr::gui::CGUITTFont *font, irr::gui::CGUITTFace *face, uINT32 size) {
    QORV_TRY
    if (font == nullptr || face == nullptr || !face->isLoaded()) {
        return false;
    }
    if (!font->bindFace(face, size)) {
        return false;
    }
    // Set only once the face is bound, so a refused size leaves the font's flag as it was.
    font->AntiAlias = true;
    return true;
    QORV_CATCH("Draw2D::AttachFont(LibFont* font, LibFace* face, uINT32 size)")
}

bool Draw2D::DrawFont(irr::gui::CGUITTFont *font, std::int32_t x, std::int32_t y, std::int32_t w,
                      std::int32_t h, const std::vector<uINT32> &colors, std::int32_t kerningW,
                      std::int32_t kerningH, bool transParency, WCS16 *text, std::int32_t align,
                      std::int32_t overtext, bool border, uINT32 borderWidth, uINT32 borderColor,
                      uINT32 borderMargin) {
    QORV_TRY
    if (font == nullptr) {
        return false;
    }
    // Irrlicht's rectangle takes corners, not a size: x 10 with w 100 ends at 110.
    const irr::core::rect<irr::s32> box(x, y, x + w, y + h);
    // An unknown alignment or overflow mode falls back to 0 rather than failing, so the text is
    // still drawn.
    if (align < 0 || align > 8) {
        align = 0; // center
    }
    if (overtext < 0 || overtext > 5) {
        overtext = 0; // clip
    }
    // Kerning and transparency are stored in the font, not passed with the text, so they are set
    // at every call; otherwise those of the previous text drawn with this font would apply.
    font->setKerningWidth(kerningW);
    font->setKerningHeight(kerningH);
    font->Transparency = transParency;
    // Wrapping comes before drawing and gets the same box and overflow mode, so that the lines are
    // broken for the box they are drawn in.
    font->wrapAsciiWords(text, box, overtext);
    font->drawWrappedStyled(text, box, colors, align, overtext, &box, border, borderWidth,
                            irr::video::SColor(borderColor), borderMargin);
    return true;
    QORV_CATCH("Draw2D::DrawFont(LibFont* font, sINT32 x, sINT32 y, sINT32 w, sINT32 h, uCHAR8 a, "
               "uCHAR8 r, uCHAR8 g, uCHAR8 b, sINT32 kerningW, sINT32 kerningH, bool "
               "transParency, WCS16* text, sINT32 align, sINT32 overtext, bool border, uINT32 "
               "borderWidth, uINT32 borderColor, uINT32 borderMargin)")
}

} // namespace qorv
