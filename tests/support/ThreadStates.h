#pragma once
// This process's threads as the kernel sees them: lets a test wait until a thread sleeps in
// its wait, or until a thread has gone to sleep again, instead of guessing a time.
#include <set>
#include <string>

namespace qorvtest {

//! The ids of this process's threads (the names under /proc/self/task).
std::set<std::string> ThreadIds();
//! A thread's state letter ('S' while it sleeps in a wait, 'R' while it runs), 0 when gone.
char ThreadState(const std::string &id);
//! How often a thread has given up the processor of its own accord (each time it began to
//! sleep in a wait); -1 when it has gone.
long ThreadSleeps(const std::string &id);

} // namespace qorvtest
