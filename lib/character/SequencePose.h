#pragma once
// qorv::SequencePose: a named sequence of up to 1000 pose steps, held inside it.
#include <cstdint>

#include "character/SequeceData.h"
#include "foundation/QorvBase.h"

namespace qorv {

class SequencePose : public QorvBase {
public:
    static const std::int32_t kCapacity = 1000;

    //! No steps.
    SequencePose();
    ~SequencePose() override;

    //! Appends a step; a sequence of 1000 steps stays as it is.
    void Add(const CHAR8 *pose, float speed, std::int32_t type);
    std::int32_t GetCount() const { return count; }
    //! The step's pose name; "default" for an index outside the 1000 steps.
    const CHAR8 *GetPoseName(std::int32_t index) const;
    //! The step's speed; 1.0 outside the 1000 steps.
    float GetSpeed(std::int32_t index) const;
    //! The step's motion type; servo (0) outside the 1000 steps.
    std::int32_t GetType(std::int32_t index) const;

private:
    static bool Inside(std::int32_t index) { return index >= 0 && index < kCapacity; }

    std::int32_t count = 0;
    SequeceData steps[kCapacity];
};

} // namespace qorv
