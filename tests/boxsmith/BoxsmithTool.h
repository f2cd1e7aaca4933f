#pragma once
// Helpers for the tests that run the built boxsmith program and the Python checks beside them.
#include "BinDir.h"
#include "RunProcess.h"

#include <string>
#include <vector>

namespace boxsmithtest {

//! Runs bin/boxsmith in folder.
inline qorvtest::ProcessResult RunBoxsmith(const std::string &folder) {
    qorvtest::ProcessOptions options;
    options.folder = folder;
    return qorvtest::RunProcess(qorvtest::BinDir() + "/boxsmith", {}, options);
}

//! Path of a script or fixture under tests/boxsmith/.
inline std::string SourcePath(const std::string &name) {
    return qorvtest::TestsDir() + "/boxsmith/" + name;
}

//! Runs one of the Python scripts under tests/boxsmith/ with the given arguments.
inline qorvtest::ProcessResult RunPython(const std::string &script,
                                         const std::vector<std::string> &args) {
    std::vector<std::string> all{SourcePath(script)};
    all.insert(all.end(), args.begin(), args.end());
    return qorvtest::RunProcess(qorvtest::Python(), all);
}

} // namespace boxsmithtest
