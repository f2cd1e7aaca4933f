/*
 * Finds the running program's folder through Linux's /proc, and hands out two paths fixed at build
 * time.
 */
#include "BinDir.h"

#include <climits>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace qorvtest {

std::string BinDir() {
    // Test programs are built into bin/ themselves.
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        throw std::runtime_error("cannot read /proc/self/exe");
    // readlink writes no terminating null, so the length must come from `n`.
    std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

std::string TestsDir() {
    return QORV_TESTS_DIR;
}

std::string Python() {
    return QORV_PYTHON3;
}

} // namespace qorvtest
