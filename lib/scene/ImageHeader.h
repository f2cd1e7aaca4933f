#pragma once
// The picture size a PNG, JPEG or BMP file claims in its header, read before a loader trusts
// it: the engine's image loaders allocate whatever a header claims.
#include <cstdint>

namespace irr {
namespace io {
class IReadFile;
}
} // namespace irr

namespace qorv {

class ImageHeader {
public:
    //! Width and height from the header of the file (read from its start; the position is
    //! left where the reading ended). False for another format or a header cut short.
    static bool ReadClaimedSize(irr::io::IReadFile *file, std::uint32_t &width,
                                std::uint32_t &height);
    //! Whether a claimed size is small enough to load: each side at most 16384 pixels and at
    //! most 64 million pixels in all.
    static bool IsAcceptableSize(std::uint32_t width, std::uint32_t height);
};

} // namespace qorv
