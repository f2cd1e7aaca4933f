/*
 * Builds tagged values and converts them between empty, text, unsigned, signed and boolean. The
 * factories fill only the field their type uses, text_ or number_, and leave the other at its
 * default, which conversion and comparison both count on. ChangeType reads the held field, checks
 * it against the target's range and builds the result through the same factories; text headed for
 * a number or boolean goes through ParseDecimal first.
 */
#include "platform/component/Variant.h"
#include "platform/component/Results.h"
#include <cwctype>
#include <limits>

namespace qorv {
namespace component {

Variant Variant::Text(const std::wstring &value) {
    Variant v;
    v.type_ = E_VT_TEXT;
    v.text_ = value;
    return v;
}

Variant Variant::UI4(uint32_t value) {
    Variant v;
    v.type_ = E_VT_UI4;
    v.number_ = value;
    return v;
}

Variant Variant::I4(int32_t value) {
    Variant v;
    v.type_ = E_VT_I4;
    v.number_ = value;
    return v;
}

Variant Variant::Bool(bool value) {
    Variant v;
    v.type_ = E_VT_BOOL;
    v.number_ = value ? 1 : 0;
    return v;
}

namespace {

// Decimal digits with an optional leading minus when `allowSign`; S_OK with the value, the
// overflow code when it does not fit 64 bits' worth of our ranges, else a type mismatch.
int32_t ParseDecimal(const std::wstring &text, bool allowSign, int64_t low, int64_t high,
                     int64_t *out) {
    // Without allowSign a minus is just a non-digit, so "-1" is a type mismatch for the unsigned
    // type, not an overflow.
    std::size_t i = 0;
    bool negative = false;
    if (allowSign && !text.empty() && text[0] == L'-') {
        negative = true;
        i = 1;
    }
    // Catches both the empty text and a lone "-".
    if (i == text.size())
        return DISP_E_TYPEMISMATCH;
    int64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c < L'0' || c > L'9')
            return DISP_E_TYPEMISMATCH;
        // Once the value passes 2^40 the sum stops growing, so it cannot overflow int64_t, but the
        // scan goes on: "99999999999999" is an overflow while "99999999999999x" is still a type
        // mismatch.
        if (!overflow) {
            value = value * 10 + (c - L'0');
            if (value > (int64_t(1) << 40))
                overflow = true;
        }
    }
    if (negative)
        value = -value;
    if (overflow || value < low || value > high)
        return DISP_E_OVERFLOW;
    *out = value;
    return S_OK;
}

std::wstring Lower(const std::wstring &text) {
    std::wstring out;
    for (wchar_t c : text)
        out.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
    return out;
}

} // namespace

int32_t Variant::ChangeType(E_VARIANT_TYPE to, Variant *out) const {
    if (!out)
        return E_POINTER;
    // Below this the source type differs from the target, so the default case under E_VT_TEXT sees
    // only the two integer types.
    if (to == type_) {
        *out = *this;
        return S_OK;
    }
    // The limits are held as int64_t so that signed and unsigned ranges compare without sign
    // conversion.
    const int64_t uiMax = std::numeric_limits<uint32_t>::max();
    const int64_t iMin = std::numeric_limits<int32_t>::min();
    const int64_t iMax = std::numeric_limits<int32_t>::max();
    switch (to) {
    case E_VT_EMPTY:
        *out = Variant();
        return S_OK;
    case E_VT_TEXT:
        switch (type_) {
        case E_VT_EMPTY:
            *out = Text(L"");
            return S_OK;
        case E_VT_BOOL:
            *out = Text(number_ ? L"true" : L"false");
            return S_OK;
        default:
            *out = Text(std::to_wstring(number_));
            return S_OK;
        }
    // True gives -1 as I4 and 4294967295 as UI4. An empty value gives 0, since its number_ was
    // never set. Integers are range-checked: I4 -1 to UI4 and UI4 3000000000 to I4 both overflow.
    case E_VT_UI4:
    case E_VT_I4: {
        const int64_t low = to == E_VT_UI4 ? 0 : iMin;
        const int64_t high = to == E_VT_UI4 ? uiMax : iMax;
        int64_t value = 0;
        if (type_ == E_VT_TEXT) {
            const int32_t result = ParseDecimal(text_, to == E_VT_I4, low, high, &value);
            if (result != S_OK)
                return result;
        } else if (type_ == E_VT_BOOL) {
            // A true boolean is all bits set, which only the signed type holds.
            value = number_ ? (to == E_VT_I4 ? -1 : uiMax) : 0;
        } else {
            value = number_;
            if (value < low || value > high)
                return DISP_E_OVERFLOW;
        }
        *out = to == E_VT_UI4 ? UI4(static_cast<uint32_t>(value)) : I4(static_cast<int32_t>(value));
        return S_OK;
    }
    // Text is matched against the two words in any letter case, then read as a number from the
    // lowest I4 to the highest UI4: "TRUE" and "-2" are true, "0" is false, "yes" is a mismatch.
    case E_VT_BOOL:
        if (type_ == E_VT_TEXT) {
            const std::wstring lower = Lower(text_);
            if (lower == L"true") {
                *out = Bool(true);
                return S_OK;
            }
            if (lower == L"false") {
                *out = Bool(false);
                return S_OK;
            }
            int64_t value = 0;
            const int32_t result = ParseDecimal(text_, true, iMin, uiMax, &value);
            if (result != S_OK)
                return result;
            *out = Bool(value != 0);
            return S_OK;
        }
        *out = Bool(number_ != 0);
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

// The type counts too: UI4 5 and I4 5 are unequal.
bool Variant::operator==(const Variant &other) const {
    return type_ == other.type_ && text_ == other.text_ && number_ == other.number_;
}

} // namespace component
} // namespace qorv
