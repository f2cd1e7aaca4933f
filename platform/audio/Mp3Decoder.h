#pragma once
// MPEG audio to PCM through libmpg123: the whole stream decoded from memory in one call, or a
// long stream decoded a window at a time while it plays.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/PcmSource.h"

namespace qorv {
namespace platform {

class Mp3Decoder {
public:
    enum Result {
        MP3_OK = 0,
        MP3_E_OPEN,      //!< the decoder could not be made or opened on the data
        MP3_E_FORMAT,    //!< the output format could not be set
        MP3_E_DECODE,    //!< an error before the first sample
        MP3_E_EMPTY,     //!< nothing decoded
        MP3_E_TOO_LARGE, //!< the PCM would not fit in `limit` bytes
    };

    //! Decodes `size` bytes at `data` (a stream starting at a frame header) into signed 16-bit
    //! interleaved PCM at the stream's own rate and channel count, gapless. A stream cut short
    //! or damaged later on keeps what was decoded before the fault. The decoder writes into
    //! `pcm` itself, sized once from the stream's length where it tells one. The PCM is held to
    //! what the frames a scan counts can give, whatever a header claims; a stream whose frames
    //! give more than `limit` is refused (MP3_E_TOO_LARGE) before anything is decoded.
    //! `cancelled` (when given) ends a decode no longer wanted soon: MP3_E_DECODE, nothing kept.
    static Result DecodeAll(const std::uint8_t *data, std::size_t size, std::uint64_t limit,
                            PcmBytes &pcm, unsigned &rate, unsigned &channels,
                            const std::atomic<bool> *cancelled = nullptr);

    //! A source that decodes `size` bytes at `offset` of `file` a window of `windowBytes` at a
    //! time, the same samples DecodeAll gives. Made only for a stream whose exact length the
    //! decoder can tell and whose PCM would not fit in one window: null otherwise, with `file`
    //! untouched (decode it whole). On success the source owns the file's bytes. `cancelled`
    //! (when given) ends the scan of the frames that opening takes soon: null.
    static std::unique_ptr<PcmSource> OpenStream(PcmBytes &file, std::size_t offset,
                                                 std::size_t size, std::size_t windowBytes,
                                                 unsigned &rate, unsigned &channels,
                                                 const std::atomic<bool> *cancelled = nullptr);
};

} // namespace platform
} // namespace qorv
