#include "character/MotionCapture.h"

#include "foundation/Log.h"

namespace qorv {

MotionCapture::MotionCapture() = default;

MotionCapture::~MotionCapture() = default;

std::int32_t MotionCapture::Open(const CHAR8 *filePath) {
    Log(__FILE__, __LINE__)(3, "MotionCapture: motion files cannot be read yet: '%s'",
                            filePath != nullptr ? filePath : "");
    return -1;
}

} // namespace qorv
