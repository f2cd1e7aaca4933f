#include "player/CoverScreen.h"

#include "foundation/QorvException.h"

namespace qorv {

namespace {

const CHAR8 *const kPictureFile = "default.jpg";
constexpr uINT32 kDefaultSpeed = 4;

} // namespace

CoverScreen::CoverScreen() {
    QORV_TRY
    m_picture.SetTextureFromFile(kPictureFile, false);
    QORV_CATCH("CoverScreen::CoverScreen()")
}

// The texture belongs to the driver's cache, which the device empties when it closes.
CoverScreen::~CoverScreen() = default;

void CoverScreen::SetValid(bool valid) {
    m_used = valid;
}

bool CoverScreen::GetValid() const {
    return m_used;
}

void CoverScreen::FadeTrigger(E_FADE_DIRECTION flag, uINT32 speed) {
    QORV_TRY
    if (speed == 0) {
        speed = kDefaultSpeed;
    }
    m_state = flag;
    switch (flag) {
    case E_FADE_DIRECTION_UNCOVER:
        m_step = speed;
        m_alpha = 255;
        break;
    case E_FADE_DIRECTION_OFF:
        m_step = 0;
        m_alpha = 0;
        break;
    case E_FADE_DIRECTION_COVER:
        m_step = speed;
        m_alpha = 0;
        break;
    case E_FADE_DIRECTION_COVERED:
        m_step = 0;
        m_alpha = 255;
        break;
    default:
        break; // only the state changes
    }
    QORV_CATCH("CoverScreen::FadeTrigger( E_FADE_DIRECTION flag, uINT32 speed )")
}

bool CoverScreen::Draw() {
    QORV_TRY
    if (!m_used || m_state == E_FADE_DIRECTION_OFF) {
        return true;
    }
    // Without a picture the helper would black the frame out; the curtain then shows nothing.
    if (m_picture.GetTexture() != nullptr) {
        m_picture.Draw(true, true, static_cast<uINT32>(m_alpha), 0, 0, 0, 0);
    }
    if (m_state == E_FADE_DIRECTION_COVERED) {
        return true;
    }
    // Signed and wide: a u32 step times a negative state would wrap.
    const std::int64_t alpha =
        static_cast<std::int64_t>(m_alpha) + static_cast<std::int64_t>(m_state) * m_step;
    if (alpha > 255) {
        m_alpha = 255;
        m_state = E_FADE_DIRECTION_COVERED;
    } else if (alpha < 0) {
        m_alpha = 0;
        m_state = E_FADE_DIRECTION_OFF;
    } else {
        m_alpha = static_cast<std::int32_t>(alpha);
    }
    return true;
    QORV_CATCH("CoverScreen::Draw()")
}

} // namespace qorv
