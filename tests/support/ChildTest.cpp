#include "ChildTest.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "RunProcess.h"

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
