#pragma once
// PCM read from its file a window at a time while it plays: a long uncompressed sound is never
// read whole, so opening it costs a look at its head and playing it keeps one window in memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/G711.h"
#include "platform/audio/PcmSource.h"

namespace qorv {
namespace platform {

class FilePcmSource : public PcmSource {
public:
    //! The most a window holds whatever its frames: a window keeps a few thousand frames.
    static constexpr std::uint64_t kMostWindowBytes = 4u * 1024 * 1024;

    //! A source over the `bytes` bytes of PCM at `offset` in the file at `path` (a system path),
    //! frames of `frameBytes` bytes, `windowBytes` read at a time. Null, with `error` set, when
    //! the file cannot be opened, the sizes make no frame, or the window its frames need would
    //! pass kMostWindowBytes (and `windowBytes`). Bytes the file no longer holds when they are
    //! read (a file cut meanwhile) read as silence. Companded samples (`coding`) are stored a
    //! byte each and given as 16-bit ones: `bytes` are stored ones, `frameBytes` given ones.
    static std::unique_ptr<FilePcmSource> Open(const std::string &path, std::uint64_t offset,
                                               std::uint64_t bytes, std::uint32_t frameBytes,
                                               std::size_t windowBytes, std::string &error,
                                               G711::Coding coding = G711::Coding::kLinear);
    ~FilePcmSource() override;
    FilePcmSource(const FilePcmSource &) = delete;
    FilePcmSource &operator=(const FilePcmSource &) = delete;

    std::uint64_t FrameCount() const override { return m_total; }
    std::uint64_t WindowFrames() const override { return m_windowFrames; }
    const std::uint8_t *Window(std::uint64_t first, std::uint64_t count, std::uint64_t &base,
                               std::uint64_t &limit) override;

private:
    FilePcmSource(int descriptor, std::uint64_t offset, std::uint64_t total,
                  std::uint32_t frameBytes, std::uint64_t windowFrames, G711::Coding coding);

    int m_descriptor;
    std::uint64_t m_offset;
    std::uint64_t m_total;
    std::uint32_t m_storedBytes; //!< a frame's bytes in the file
    G711::Coding m_coding;
    std::uint64_t m_windowFrames;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_base = 0;
    std::uint64_t m_held = 0;
};

} // namespace platform
} // namespace qorv
