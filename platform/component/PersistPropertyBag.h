#pragma once
// Property persistence through a property bag.
#include "platform/component/PropertyBag.h"

namespace qorv {
namespace component {

class PersistPropertyBag : public Unknown {
public:
    static constexpr Guid IID =
        MakeGuid(0x9ABE5B55, 0xED7E, 0x466B, 0xA4, 0xD7, 0x75, 0x0F, 0x4B, 0x92, 0xDD, 0x2A);
    virtual int32_t GetClassID(Guid *clsid) = 0;
    //! Starts from the initial values.
    virtual int32_t InitNew() = 0;
    //! Reads the properties the bag holds; the others keep their values.
    virtual int32_t Load(PropertyBag *bag) = 0;
    virtual int32_t Save(PropertyBag *bag, bool clearDirty) = 0;
    //! S_OK when changed since the last load or clearing save, else S_FALSE.
    virtual int32_t IsDirty() = 0;

protected:
    ~PersistPropertyBag() = default;
};

} // namespace component
} // namespace qorv
