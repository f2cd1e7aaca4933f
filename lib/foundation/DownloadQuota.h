#pragma once
// The room on disk that the files downloaded for one owner (a player's data-file search) may take
// together, and the most one of them may take. A page names the URLs, so without a bound a
// server that never ends its body fills the viewer's disk (or memory, where the temporary folder
// is a RAM disk). No data file a show can play needs more than the readers take: a mesh or an
// archive member of 256 MiB is the most they read.
#include <atomic>
#include <cstdint>

namespace qorv {

class DownloadQuota {
public:
    //! The most bytes one downloaded file may have.
    static constexpr std::uint64_t kFileBytes = 256ull * 1024 * 1024;
    //! The most bytes the downloaded files of one owner may have together at any time.
    static constexpr std::uint64_t kTotalBytes = 1024ull * 1024 * 1024;

    explicit DownloadQuota(std::uint64_t total = kTotalBytes, std::uint64_t file = kFileBytes)
        : m_total(total), m_file(file) {}
    DownloadQuota(const DownloadQuota &) = delete;
    DownloadQuota &operator=(const DownloadQuota &) = delete;

    //! Takes `bytes` of the room; false (and nothing taken) when they do not fit. Any thread.
    bool Take(std::uint64_t bytes) {
        std::uint64_t used = m_used.load();
        do {
            if (bytes > m_total || used > m_total - bytes)
                return false;
        } while (!m_used.compare_exchange_weak(used, used + bytes));
        return true;
    }
    //! Gives back `bytes` taken before (a file deleted). Any thread.
    void Give(std::uint64_t bytes) { m_used.fetch_sub(bytes); }
    //! Bytes taken now.
    std::uint64_t Used() const { return m_used.load(); }
    std::uint64_t Total() const { return m_total; }
    //! The most bytes of one file.
    std::uint64_t File() const { return m_file; }

private:
    const std::uint64_t m_total;
    const std::uint64_t m_file;
    std::atomic<std::uint64_t> m_used{0};
};

} // namespace qorv
