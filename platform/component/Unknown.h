#pragma once
// The base of every interface: reference counting and interface queries.
//
// Interfaces are plain abstract C++ classes, so a host and its modules must be built by the same
// compiler with the same standard library. Only PODs, Guid, std::wstring (wchar_t) and Variant
// cross a module boundary through them.
#include "platform/component/Guid.h"
#include "platform/component/Results.h"
#include <cstdint>

namespace qorv {
namespace component {

class Unknown {
public:
    static constexpr Guid IID =
        MakeGuid(0x8CB8BBF5, 0xC1F7, 0x4B73, 0x89, 0x8E, 0x9A, 0x6A, 0x9B, 0x2E, 0xFE, 0x49);

    //! Sets `*out` to the object's interface `iid` (with a reference taken), or null with
    //! E_NOINTERFACE.
    virtual int32_t QueryInterface(const Guid &iid, void **out) = 0;
    virtual uint32_t AddRef() = 0;
    //! Drops a reference; the object goes with the last one.
    virtual uint32_t Release() = 0;

protected:
    ~Unknown() = default;
};

} // namespace component
} // namespace qorv
