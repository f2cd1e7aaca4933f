#pragma once
// TEMPORARY: the motion-capture kind with only what the object registry calls (motion name, a
// load that fails); the motion-capture reader replaces this file.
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

private:
    std::string m_motionName;
};

} // namespace qorv
