#include "player/UsbCameraCapture.h"

#include "foundation/QorvException.h"

namespace qorv {

UsbCameraCapture::UsbCameraCapture() {
    QORV_TRY
    // Members start in their declared state; nothing reads them later.
    QORV_CATCH("UsbCameraCapture::UsbCameraCapture()")
}

UsbCameraCapture::~UsbCameraCapture() = default;

bool UsbCameraCapture::Draw() {
    QORV_TRY
    return false;
    QORV_CATCH("UsbCameraCapture::Draw()")
}

} // namespace qorv
