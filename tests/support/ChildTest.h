#pragma once
// A test that must run in a fresh process of its test program (nothing loaded yet, or without
// the modules beside the engine): the parent test runs the program again with only that test and
// a variable that lets it run; alone, the child test skips. Child tests are named InAChild…,
// which keeps them out of the test list.
#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>

#include "TempDir.h"

namespace qorvtest {

//! The path of this test program.
std::string SelfPath();
//! A copy of this test program, executable, as `name` in `dir`: away from the modules that lie
//! beside the build's programs. Empty when it cannot be made.
std::string CopyOfSelf(const TempDir &dir, const std::string &name);
//! Runs `program` with only the test `test` ("Suite.Name"), `variable` set to 1 and `env`; the
//! child must run it (not skip it) and pass.
void RunChildTest(const std::string &program, const std::string &test, const std::string &variable,
                  const std::map<std::string, std::string> &env = {});

//! How a forked child ended.
enum class ChildEnd { kPassed, kFailed, kHung };
//! Waits up to `limit` for the forked `child`: an exit with status 0 passes, any other end
//! fails; a child still running then is killed, reaped and counts as hung.
ChildEnd AwaitChild(pid_t child, std::chrono::milliseconds limit);

} // namespace qorvtest
