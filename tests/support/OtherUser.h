#pragma once
// The second user of the tests that set two users against each other: uid and gid 65534
// (nobody) through setpriv, with no supplementary groups. Only root can become it; the tests
// skip otherwise. It runs shell commands (and Python) only, never a program of the build, whose
// folder it may not be able to enter.
#include <string>
#include <vector>

#include <sys/types.h>

#include "RunProcess.h"

namespace qorvtest {

//! The second user's id (its group has the same number).
constexpr uid_t kOtherUser = 65534;

//! The arguments of setpriv that run `command` with sh as the second user.
std::vector<std::string> OtherUserArgs(const std::string &command);

//! Runs the shell command `command` as the second user and waits for it.
ProcessResult AsOtherUser(const std::string &command);

} // namespace qorvtest
