#pragma once
// The one value type that crosses a module boundary besides PODs, Guid and std::wstring.
#include "platform/component/Export.h"
#include <cstdint>
#include <string>

namespace qorv {
namespace component {

class VYN_COMPONENT_API Variant {
public:
    enum E_VARIANT_TYPE { E_VT_EMPTY, E_VT_TEXT, E_VT_UI4, E_VT_I4, E_VT_BOOL };

    Variant() = default;
    static Variant Text(const std::wstring &value);
    static Variant UI4(uint32_t value);
    static Variant I4(int32_t value);
    static Variant Bool(bool value);

    E_VARIANT_TYPE Type() const { return type_; }
    //! The held value; the accessors of other types give the empty text, 0 or false.
    const std::wstring &TextValue() const { return text_; }
    uint32_t UI4Value() const { return type_ == E_VT_UI4 ? static_cast<uint32_t>(number_) : 0; }
    int32_t I4Value() const { return type_ == E_VT_I4 ? static_cast<int32_t>(number_) : 0; }
    bool BoolValue() const { return type_ == E_VT_BOOL && number_ != 0; }

    //! The value as another type into `out`. Text becomes ui4 only from decimal digits ("-1",
    //! "", "12a" give DISP_E_TYPEMISMATCH; above 4294967295 gives DISP_E_OVERFLOW). `out` is
    //! left alone on failure.
    int32_t ChangeType(E_VARIANT_TYPE to, Variant *out) const;

    bool operator==(const Variant &other) const;
    bool operator!=(const Variant &other) const { return !(*this == other); }

private:
    E_VARIANT_TYPE type_ = E_VT_EMPTY;
    std::wstring text_;
    int64_t number_ = 0;
};

} // namespace component
} // namespace qorv
