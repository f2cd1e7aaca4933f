#pragma once
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qorvtest {

struct ProcessResult {
    //! Exit status; 128 + signal when killed by a signal; -1 when it could not start.
    int exitCode = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string folder;                        //!< working folder; empty = inherit
    std::map<std::string, std::string> setEnv; //!< variables set (or replaced) for the child
    std::vector<std::string> unsetEnv;         //!< variables removed for the child
    std::string input;                         //!< written to the child's standard input
    //! The child is killed after this: a guard against a hung tool, long enough for a heavy one
    //! (OCR, video encoding) on a machine busy with other work.
    int timeoutMs = 300000;
};

//! Runs program (searched on PATH when it has no "/") with arguments and collects its output.
ProcessResult RunProcess(const std::string &program, const std::vector<std::string> &args,
                         const ProcessOptions &options = {});

//! Starts program (searched on PATH when it has no "/") with arguments in the background, in
//! `options`' folder and environment (its input and time-out unused), standard output and
//! error appended to the file `output` (empty: /dev/null). Its pid, -1 when it could not start;
//! the caller waits for it.
pid_t StartProcess(const std::string &program, const std::vector<std::string> &args,
                   const ProcessOptions &options, const std::string &output = {});

//! Waits up to `ms` milliseconds for a started process (a child of this one) to end: its exit
//! code (128 + the signal when a signal ended it), or -1 while it still runs.
int WaitForExit(pid_t pid, int ms);

//! True when a program is found on PATH (or exists, when given with a "/").
bool HaveProgram(const std::string &program);

} // namespace qorvtest
