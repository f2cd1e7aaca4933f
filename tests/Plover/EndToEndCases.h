#pragma once
// The end-to-end cases under tests/Plover/cases, shared by the golden and the parser tests.
#include <string>
#include <vector>

#include "RunProcess.h"

namespace plovertest {

struct EndToEndCase {
    std::string name;
    std::string folder;                 //!< the case folder
    std::string description;            //!< the plug-in description in tests/Plover/data
    std::vector<std::string> arguments; //!< further plover-convert arguments
    std::string expected;               //!< expected.qorv3, UTF-8
};

//! The case folder names, sorted.
std::vector<std::string> CaseNames();
EndToEndCase LoadCase(const std::string &name);
//! plover-convert with the built plug-in, the case's description and input, and `arguments`.
qorvtest::ProcessResult ConvertCase(const EndToEndCase &c,
                                    const std::vector<std::string> &arguments);

} // namespace plovertest
