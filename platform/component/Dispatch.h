#pragma once
// Properties by name or number, with their type information.
#include "platform/component/Unknown.h"
#include "platform/component/Variant.h"
#include <string>

namespace qorv {
namespace component {

//! One member of a dispatch interface, as its type information describes it.
struct MemberDescription {
    std::wstring name;
    int32_t dispid = 0;
    Variant::E_VARIANT_TYPE type = Variant::E_VT_EMPTY;
    std::wstring helpString;
};

//! A member as a constant table row, the form controls keep their properties in.
struct PropertyRow {
    const wchar_t *name;
    int32_t dispid;
    Variant::E_VARIANT_TYPE type;
    const wchar_t *helpString;
};

class Dispatch : public Unknown {
public:
    static constexpr Guid IID =
        MakeGuid(0xECDA284B, 0xA9DD, 0x4360, 0x9E, 0x2E, 0x41, 0x8D, 0xC1, 0x11, 0x41, 0x53);
    enum E_INVOKE_KIND { E_INVOKE_PROPERTYGET, E_INVOKE_PROPERTYPUT };

    //! The number of members the type information lists.
    virtual int32_t GetMemberCount(uint32_t *count) = 0;
    //! Member `index` (0-based); E_INVALIDARG past the end.
    virtual int32_t GetMember(uint32_t index, MemberDescription *out) = 0;
    //! The DISPID of a name, in any case; DISP_E_UNKNOWNNAME for others.
    virtual int32_t GetIDOfName(const std::wstring &name, int32_t *dispid) = 0;
    //! Reads a property into `*value`, or writes it from `*value` (converted to the property's
    //! type; a value that does not convert gives the conversion's code and changes nothing).
    virtual int32_t Invoke(int32_t dispid, E_INVOKE_KIND kind, Variant *value) = 0;

protected:
    ~Dispatch() = default;
};

} // namespace component
} // namespace qorv
