#pragma once
// Named values that an object loads its properties from and saves them to.
#include "platform/component/Unknown.h"
#include "platform/component/Variant.h"
#include <string>

namespace qorv {
namespace component {

class PropertyBag : public Unknown {
public:
    static constexpr Guid IID =
        MakeGuid(0xD3CE8538, 0x0DC6, 0x4EB5, 0x8B, 0xFF, 0x70, 0xCE, 0xC0, 0xE6, 0x33, 0x3D);
    //! The value of `name` (names ignore case); E_INVALIDARG when the bag has none.
    virtual int32_t Read(const std::wstring &name, Variant *value) = 0;
    virtual int32_t Write(const std::wstring &name, const Variant &value) = 0;

protected:
    ~PropertyBag() = default;
};

} // namespace component
} // namespace qorv
