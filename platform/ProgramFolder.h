#pragma once
// The folder of the running program: where the files that sit beside the program live
// (bin/ in the build tree, lib/qorv/ when installed).
#include <string>

namespace qorv {
namespace platform {

class ProgramFolder {
public:
    //! Absolute folder of the resolved /proc/self/exe, without a trailing "/"; empty when it
    //! cannot be read. Worked out once per process.
    static const std::string &Path();
};

} // namespace platform
} // namespace qorv
