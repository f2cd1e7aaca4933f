#pragma once
// The folder of the running program: where the files that sit beside the program live
// (bin/ in the build tree, lib/qorv/ when installed); and the engine's execution folder, where
// the files shipped beside the engine's code are read.
#include <string>

namespace qorv {
namespace platform {

class ProgramFolder {
public:
    //! Absolute folder of the resolved /proc/self/exe, without a trailing "/"; empty when it
    //! cannot be read. Worked out once per process.
    static const std::string &Path();

    //! Absolute folder of the file that holds the engine's code (the engine library, or the
    //! program when the engine is linked into it), without a trailing "/"; empty when it
    //! cannot be found. Worked out once per process.
    static const std::string &EngineFolder();

    //! The execution folder and what was made of the variable that can replace it.
    struct Execution {
        std::string folder;          //!< without a trailing "/"; empty when none is known
        std::string ignoredVariable; //!< the variable's text when it names no folder
    };
    //! `QORV_EXECUTION_FOLDER` when it names an existing folder (made absolute), else
    //! EngineFolder(). Never the current folder. Read afresh at every call.
    static Execution ExecutionFolder();
};

} // namespace platform
} // namespace qorv
