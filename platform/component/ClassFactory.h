#pragma once
// Makes the objects of one class.
#include "platform/component/Unknown.h"

namespace qorv {
namespace component {

class ClassFactory : public Unknown {
public:
    static constexpr Guid IID =
        MakeGuid(0x0B7BEEF7, 0xC4C7, 0x4BEA, 0x9E, 0xCE, 0x5A, 0x4A, 0x42, 0x4F, 0x45, 0xF5);

    //! A new object's interface `iid`. No aggregation: a non-null `outer` gives
    //! CLASS_E_NOAGGREGATION.
    virtual int32_t CreateInstance(Unknown *outer, const Guid &iid, void **out) = 0;
    //! Keeps the module busy (DllCanUnloadNow answers S_FALSE) while locked.
    virtual int32_t LockServer(bool lock) = 0;

protected:
    ~ClassFactory() = default;
};

} // namespace component
} // namespace qorv
