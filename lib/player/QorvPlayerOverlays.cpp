// The player's three overlays in a rendered frame: the camera overlay before the scene, the
// curtain and the watermark over the drawings. None exists without a device.
#include "QorvPlayer.h"
#include "player/CoverScreen.h"
#include "player/UsbCameraCapture.h"
#include "player/WaterMark.h"

namespace qorv {

void QorvPlayer::DrawUsbCameraCapture() {
    if (m_cameraOverlay != nullptr) {
        m_cameraOverlay->Draw();
    }
}

void QorvPlayer::DrawCoverScreen() {
    if (m_coverScreen != nullptr) {
        m_coverScreen->Draw();
    }
}

void QorvPlayer::DrawWatermark() {
    if (m_waterMark != nullptr) {
        m_waterMark->Draw();
    }
}

} // namespace qorv
