#pragma once
// PCM that is made while it plays instead of held whole: a long compressed sound keeps only a
// window of its samples in memory. Read under the mixer's lock only.
#include <cstdint>

namespace qorv {
namespace platform {

class PcmSource {
public:
    virtual ~PcmSource() = default;

    //! The exact number of sample frames the source gives.
    virtual std::uint64_t FrameCount() const = 0;
    //! The most frames one window holds; Window never asks for more.
    virtual std::uint64_t WindowFrames() const = 0;
    //! Makes frames [first, first + count) readable in one piece and returns the bytes of frame
    //! `base`; `base` <= first and `limit` >= first + count bound the frames it holds. Frames
    //! the stream could not make (a damaged tail) read as silence. Null when the range is
    //! empty, past the end or larger than a window.
    virtual const std::uint8_t *Window(std::uint64_t first, std::uint64_t count,
                                       std::uint64_t &base, std::uint64_t &limit) = 0;
};

} // namespace platform
} // namespace qorv
