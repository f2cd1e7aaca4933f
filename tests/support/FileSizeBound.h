#pragma once
// A bound on the size of every file this process writes, for as long as it lives: a write past
// it fails as a full disk would fail it (EFBIG instead of ENOSPC), without the signal that would
// end the process. The bound and the signal's handling come back when it goes.
#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace qorvtest {

class FileSizeBound {
public:
    explicit FileSizeBound(std::size_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit bound = m_before;
        bound.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &bound) == 0;
    }
    ~FileSizeBound() {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeBound(const FileSizeBound &) = delete;
    FileSizeBound &operator=(const FileSizeBound &) = delete;

    //! Whether the bound holds.
    bool Set() const { return m_set; }

private:
    rlimit m_before{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_set = false;
};

} // namespace qorvtest
