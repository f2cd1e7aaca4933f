#pragma once
// 16-byte identifiers of classes, interfaces and type libraries, written "{8-4-4-4-12}".
#include "platform/component/Export.h"
#include <cstdint>
#include <string>

namespace qorv {
namespace component {

struct VYN_COMPONENT_API Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    //! "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
    std::string ToString() const;
    std::wstring ToWString() const;
    //! Reads the braced form (either case of hex digits); false, leaving `out` alone, otherwise.
    static bool Parse(const std::string &text, Guid *out);
    static bool Parse(const std::wstring &text, Guid *out);
    bool IsNull() const;
};

constexpr Guid MakeGuid(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t a, uint8_t b, uint8_t c,
                        uint8_t d, uint8_t e, uint8_t f, uint8_t g, uint8_t h) {
    return Guid{d1, d2, d3, {a, b, c, d, e, f, g, h}};
}

VYN_COMPONENT_API bool operator==(const Guid &a, const Guid &b);
inline bool operator!=(const Guid &a, const Guid &b) {
    return !(a == b);
}

} // namespace component
} // namespace qorv
