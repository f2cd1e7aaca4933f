#pragma once
// TEMPORARY: the motion-capture kind with only what the object registry and the mocap command
// call (motion name, frame count, a load that fails); the motion-capture reader replaces this
// file.
#include <cstdint>
#include <string>

#include "foundation/QorvBase.h"

namespace qorv {

class MotionCapture : public QorvBase {
public:
    MotionCapture();
    ~MotionCapture() override;

    //! Reads a motion file; -1 on failure. None can be read yet (logged).
    std::int32_t Open(const CHAR8 *filePath);
    void SetMotionName(const CHAR8 *name) { m_motionName = name != nullptr ? name : ""; }
    const CHAR8 *GetMotionName() const { return m_motionName.c_str(); }

    //! The number of frames of the motion; 0 until one is read.
    std::int32_t getFramecount() const { return m_frameCount; }
    //! Stand-in only: the frame count a motion would have, for the mocap command's tests.
    void SetFramecount(std::int32_t frames) { m_frameCount = frames; }

private:
    std::string m_motionName;
    std::int32_t m_frameCount = 0;
};

} // namespace qorv
