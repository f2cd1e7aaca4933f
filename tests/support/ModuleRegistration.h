#pragma once
// A component module registered for a test with the build's vynreg, in the variables of the
// test's private registry (XDG_DATA_HOME), as a user would register an installed module.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BinDir.h"
#include "RunProcess.h"

namespace qorvtest {

//! Runs vynreg on `module` (with "-u" when `unregister`) in the variables `env`.
inline ProcessResult Vynreg(const std::map<std::string, std::string> &env,
                            const std::string &module, bool unregister) {
    ProcessOptions options;
    options.setEnv = env;
    std::vector<std::string> args;
    if (unregister)
        args.push_back("-u");
    args.push_back(module);
    return RunProcess(BinDir() + "/vynreg", args, options);
}

//! Registers `module`; the test fails unless vynreg answers S_OK.
inline void RegisterModule(const std::map<std::string, std::string> &env,
                           const std::string &module) {
    const ProcessResult r = Vynreg(env, module, false);
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    ASSERT_EQ("0x00000000\n", r.out);
}

} // namespace qorvtest
