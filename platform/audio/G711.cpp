#include "platform/audio/G711.h"

namespace qorv {
namespace platform {

std::int16_t G711::MuLaw(std::uint8_t code) {
    // Codes are sent inverted; the segment doubles the step and the bias of 33 (in 14-bit
    // units, 132 here) is taken off again.
    const unsigned u = static_cast<std::uint8_t>(~code);
    const int magnitude = ((static_cast<int>(u & 0x0F) << 3) + 0x84) << ((u >> 4) & 7);
    return static_cast<std::int16_t>((u & 0x80) != 0 ? 0x84 - magnitude : magnitude - 0x84);
}

std::int16_t G711::ALaw(std::uint8_t code) {
    // Even bits are sent inverted; segment 0 is linear, the others double the step each. The
    // sign bit set is positive.
    const unsigned a = code ^ 0x55u;
    const unsigned segment = (a >> 4) & 7;
    const int step = static_cast<int>(a & 0x0F) << 4;
    const int magnitude = segment == 0 ? step + 8 : (step + 0x108) << (segment - 1);
    return static_cast<std::int16_t>((a & 0x80) != 0 ? magnitude : -magnitude);
}

void G711::Expand(Coding coding, const std::uint8_t *in, std::size_t count, std::uint8_t *out) {
    if (coding == Coding::kLinear) {
        return;
    }
    // From the last: in place, each code is read before its sample's bytes cover it.
    for (std::size_t i = count; i-- > 0;) {
        const std::uint8_t code = in[i];
        const std::uint16_t sample =
            static_cast<std::uint16_t>(coding == Coding::kMuLaw ? MuLaw(code) : ALaw(code));
        out[2 * i] = static_cast<std::uint8_t>(sample & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
}

void G711::Expand(Coding coding, PcmBytes &bytes) {
    if (coding == Coding::kLinear) {
        return;
    }
    const std::size_t count = bytes.size();
    bytes.resize(2 * count);
    Expand(coding, bytes.data(), count, bytes.data());
}

} // namespace platform
} // namespace qorv
