#pragma once
// The property pages an object shows in its property frame.
#include "platform/component/Unknown.h"

namespace qorv {
namespace component {

class SpecifyPropertyPages : public Unknown {
public:
    static constexpr Guid IID =
        MakeGuid(0xEF76732F, 0xE783, 0x41D0, 0x81, 0xA0, 0x3B, 0x05, 0x11, 0x27, 0x27, 0x76);
    virtual int32_t GetPageCount(uint32_t *count) = 0;
    //! The class id of page `index`; E_INVALIDARG past the end.
    virtual int32_t GetPage(uint32_t index, Guid *clsid) = 0;

protected:
    ~SpecifyPropertyPages() = default;
};

} // namespace component
} // namespace qorv
