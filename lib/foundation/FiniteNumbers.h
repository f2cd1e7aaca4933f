#pragma once
// Numbers read from outside files (motions, models, configuration, descriptions) and what is
// computed from them. A value no float holds is damage in the file: its reader refuses it the
// way it refuses other damage, instead of letting an infinity or NaN reach a pose or a node.
// Header only: the converter plug-in, which links no engine, uses it too.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <locale.h>
#include <string>

namespace qorv {

//! True when `value` is a number a float holds: not NaN, not infinite, not past FLT_MAX.
inline bool IsFiniteFloat(double value) {
    return std::isfinite(value) && std::fabs(value) <= static_cast<double>(FLT_MAX);
}

//! Converts `value` into `out` when a float holds it; false (and `out` unchanged) otherwise.
inline bool ToFiniteFloat(double value, float &out) {
    if (!IsFiniteFloat(value))
        return false;
    out = static_cast<float>(value);
    return true;
}

//! Stores `value` in `target` when it is finite; false (and `target` keeps its last value)
//! when a computation from finite inputs overflowed or gave NaN.
inline bool KeepFinite(float &target, float value) {
    if (!std::isfinite(value))
        return false;
    target = value;
    return true;
}

//! True when the whole of `text` is one number, as strtod reads it in the C locale ("1e39",
//! "-inf", "nan"), that no float holds. Texts that are no number, or more than one, are false:
//! a reader that keeps texts leaves those to whoever reads them later.
inline bool IsNumberNoFloatHolds(const std::wstring &text) {
    std::string narrow;
    for (wchar_t c : text) {
        if (c <= 0 || c > 0x7E)
            return false;
        narrow += static_cast<char>(c);
    }
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const char *begin = narrow.c_str();
    char *end = nullptr;
    const double value = strtod_l(begin, &end, c);
    return end != begin && *end == '\0' && !IsFiniteFloat(value);
}

} // namespace qorv
