#include "platform/audio/FilePcmSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/ReadOpen.h"

namespace qorv {
namespace platform {

namespace {

// Frames kept before the one asked for, for readers just behind the play position.
const std::uint64_t kHistory = 1024;

} // namespace

std::unique_ptr<FilePcmSource> FilePcmSource::Open(const std::string &path, std::uint64_t offset,
                                                   std::uint64_t bytes, std::uint32_t frameBytes,
                                                   std::size_t windowBytes, std::string &error,
                                                   G711::Coding coding) {
    // A companded sample is one byte in the file for two given.
    const std::uint32_t storedBytes = coding == G711::Coding::kLinear ? frameBytes : frameBytes / 2;
    if (storedBytes == 0 || bytes / storedBytes == 0 ||
        (coding != G711::Coding::kLinear && frameBytes % 2 != 0)) {
        error = "no whole frame of PCM";
        return nullptr;
    }
    // The window holds the history and the frames asked for at once: frames as big as a
    // header may claim would make it gigabytes.
    const std::uint64_t windowFrames =
        std::max<std::uint64_t>(windowBytes / frameBytes, 2 * kHistory);
    if (windowFrames * frameBytes > std::max<std::uint64_t>(windowBytes, kMostWindowBytes)) {
        error = "frames of " + std::to_string(frameBytes) + " bytes are too big for a window";
        return nullptr;
    }
    ReadRefusal refusal = ReadRefusal::Missing;
    const int descriptor = OpenForReading(path, refusal);
    if (descriptor < 0) {
        error = RefusalText(refusal);
        return nullptr;
    }
    try {
        return std::unique_ptr<FilePcmSource>(new FilePcmSource(
            descriptor, offset, bytes / storedBytes, frameBytes, windowFrames, coding));
    } catch (...) {
        // No window: the file is not kept open for nothing.
        ::close(descriptor);
        throw;
    }
}

FilePcmSource::FilePcmSource(int descriptor, std::uint64_t offset, std::uint64_t total,
                             std::uint32_t frameBytes, std::uint64_t windowFrames,
                             G711::Coding coding)
    : m_descriptor(descriptor), m_offset(offset), m_total(total),
      m_storedBytes(coding == G711::Coding::kLinear ? frameBytes : frameBytes / 2),
      m_coding(coding), m_windowFrames(windowFrames),
      m_window(static_cast<std::size_t>(windowFrames * frameBytes)) {}

FilePcmSource::~FilePcmSource() {
    ::close(m_descriptor);
}

const std::uint8_t *FilePcmSource::Window(std::uint64_t first, std::uint64_t count,
                                          std::uint64_t &base, std::uint64_t &limit) {
    if (count == 0 || count > m_windowFrames || first >= m_total || count > m_total - first) {
        return nullptr;
    }
    if (first < m_base || first + count > m_base + m_held) {
        const std::uint64_t history = std::min(kHistory, m_windowFrames - count);
        m_base = first - std::min(history, first);
        m_held = std::min(m_windowFrames, m_total - m_base);
        // Stored samples are read to the window's front and expanded there.
        const std::size_t want = static_cast<std::size_t>(m_held * m_storedBytes);
        std::size_t have = 0;
        while (have < want) {
            const ssize_t got =
                ::pread(m_descriptor, m_window.data() + have, want - have,
                        static_cast<off_t>(m_offset + m_base * m_storedBytes + have));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            have += static_cast<std::size_t>(got);
        }
        // What the file no longer holds is silence, which no companded code stands for.
        const std::size_t scale = m_coding == G711::Coding::kLinear ? 1 : 2;
        G711::Expand(m_coding, m_window.data(), have, m_window.data());
        std::memset(m_window.data() + scale * have, 0, scale * (want - have));
    }
    base = m_base;
    limit = m_base + m_held;
    return m_window.data();
}

} // namespace platform
} // namespace qorv
