#include "ChildTest.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "AddressChecked.h"
#include "RunProcess.h"

#if QORV_ADDRESS_CHECKED
#include <sanitizer/lsan_interface.h>

namespace {
// The process the program started as; a forked child keeps its copy but has an id of its own.
const pid_t g_program = getpid();
} // namespace

// A child forked by a test (to see that it ends, and in time) has the parent's heap without the
// parent's other threads, whose stacks held much of it: the leak checker's scan at the child's
// exit took a second or more (one hung) and counted the parent's blocks as the child's leaks.
// Only the program's own process is checked, at its exit, as before; a child that runs a
// program is checked by that program's own runtime. Asked once, at the exit, in each process.
extern "C" __attribute__((used)) int __lsan_is_turned_off() {
    return getpid() != g_program ? 1 : 0;
}
#endif

namespace qorvtest {

std::string SelfPath() {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string();
}

std::string CopyOfSelf(const TempDir &dir, const std::string &name) {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    if (!in)
        return std::string();
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string copy = dir.write(name, bytes);
    return chmod(copy.c_str(), 0755) == 0 ? copy : std::string();
}

void RunChildTest(const std::string &program, const std::string &test, const std::string &variable,
                  const std::map<std::string, std::string> &env) {
    ProcessOptions options;
    options.setEnv = env;
    options.setEnv[variable] = "1";
    const ProcessResult result = RunProcess(program, {"--gtest_filter=" + test}, options);
    EXPECT_EQ(result.exitCode, 0) << "the child " << program << " of " << test << ":\n"
                                  << result.out << result.err;
    EXPECT_NE(result.out.find("[       OK ] " + test), std::string::npos)
        << "the child did not run " << test << ":\n"
        << result.out << result.err;
}

ChildEnd AwaitChild(pid_t child, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::kPassed
                                                                 : ChildEnd::kFailed;
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return ChildEnd::kHung;
}

} // namespace qorvtest
