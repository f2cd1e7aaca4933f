#pragma once
// The two companded codings of ITU G.711 (mu-law and A-law): 8-bit samples that stand for
// 14- and 13-bit linear ones, expanded to the 16-bit signed samples the mixer plays.
#include <cstddef>
#include <cstdint>

#include "platform/audio/AudioTypes.h"

namespace qorv {
namespace platform {

class G711 {
public:
    //! How stored samples stand for linear ones.
    enum class Coding { kLinear, kMuLaw, kALaw };

    //! The 16-bit linear sample a code stands for.
    static std::int16_t MuLaw(std::uint8_t code);
    static std::int16_t ALaw(std::uint8_t code);

    //! Expands `count` codes at `in` into `count` little-endian 16-bit samples at `out`, which
    //! may be `in` itself (the codes then at the front of room for twice their bytes).
    //! kLinear copies nothing.
    static void Expand(Coding coding, const std::uint8_t *in, std::size_t count, std::uint8_t *out);
    //! The codes of `bytes` replaced by their samples (twice the bytes); kLinear leaves them.
    static void Expand(Coding coding, PcmBytes &bytes);
};

} // namespace platform
} // namespace qorv
