#pragma once
// What an object claims about use from untrusted callers and data.
#include "platform/component/Unknown.h"

namespace qorv {
namespace component {

class ObjectSafety : public Unknown {
public:
    static constexpr Guid IID =
        MakeGuid(0xBDF99B7E, 0xD903, 0x401B, 0x90, 0xFF, 0x25, 0xBF, 0xA1, 0xA9, 0x18, 0x66);
    //! Safe for untrusted callers (scripts of a page).
    static constexpr uint32_t SAFE_FOR_UNTRUSTED_CALLER = 1;
    //! Safe for untrusted data (parameters of a page).
    static constexpr uint32_t SAFE_FOR_UNTRUSTED_DATA = 2;

    //! Both outs get the options for interface `iid`; E_POINTER, writing nothing, when either
    //! is null.
    virtual int32_t GetInterfaceSafetyOptions(const Guid &iid, uint32_t *supported,
                                              uint32_t *enabled) = 0;
    virtual int32_t SetInterfaceSafetyOptions(const Guid &iid, uint32_t mask, uint32_t options) = 0;

protected:
    ~ObjectSafety() = default;
};

} // namespace component
} // namespace qorv
