// The hand-over between two starts of the player: two processes of qorvpl_instance_probe,
// which claims the single instance as the program does, on a socket folder of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "qorvpl/core/SingleInstance.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Probe() {
    return qorvtest::BinDir() + "/qorvpl_instance_probe";
}

//! A probe that keeps listening for `seconds`, its output in a file.
class Listener {
public:
    Listener(const qorvtest::TempDir &temp, const std::string &path, int seconds)
        : m_output(temp.file("listener.out")) {
        m_pid = fork();
        if (m_pid == 0) {
            std::FILE *out = std::freopen(m_output.c_str(), "w", stdout);
            (void)out;
            const std::string folder = temp.file("run");
            const std::string probe = Probe();
            const std::string time = std::to_string(seconds);
            execl(probe.c_str(), probe.c_str(), folder.c_str(), path.c_str(), time.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~Listener() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    //! Waits until the output holds `text`.
    bool Shows(const std::string &text, int ms) const {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        do {
            if (Output().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < until);
        return false;
    }
    std::string Output() const {
        try {
            return qorvtest::TempDir::read(m_output);
        } catch (...) {
            return std::string();
        }
    }

private:
    std::string m_output;
    pid_t m_pid = -1;
};

class Instance : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mkdir(m_temp.file("run").c_str(), 0700), 0); }
    qorvtest::ProcessResult Second(const std::string &path) {
        return qorvtest::RunProcess(Probe(), {m_temp.file("run"), path, "0"});
    }
    qorvtest::TempDir m_temp;
};

TEST_F(Instance, TheSecondStartsPathArrivesAndTheSecondEnds) {
    Listener first(m_temp, "/first.qorv3", 20);
    ASSERT_TRUE(first.Shows("listening\n", 5000));
    const std::string path = "/some folder/スクリプト b.fis";
    const qorvtest::ProcessResult second = Second(path);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "handed over\n");
    EXPECT_TRUE(first.Shows("received " + path + "\n", 5000)) << first.Output();
}

TEST_F(Instance, WithNoListenerTheSenderListensItself) {
    Listener only(m_temp, "/a.qorv3", 20);
    EXPECT_TRUE(only.Shows("listening\n", 5000)) << only.Output();
}

TEST_F(Instance, AStaleSocketIsRecovered) {
    // A socket bound by an instance that died: the file is there, no one listens.
    const std::string socketPath = m_temp.file("run/vynplayer.sock");
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(fd);
    struct stat info {};
    ASSERT_EQ(stat(socketPath.c_str(), &info), 0);

    Listener recovered(m_temp, "/a.qorv3", 20);
    ASSERT_TRUE(recovered.Shows("listening\n", 5000)) << recovered.Output();
    EXPECT_EQ(Second("/b.qorv3").exitCode, 0);
    EXPECT_TRUE(recovered.Shows("received /b.qorv3\n", 5000)) << recovered.Output();
}

TEST_F(Instance, APathOf2000CharactersIsRefusedAndNothingArrives) {
    Listener first(m_temp, "/first.qorv3", 20);
    ASSERT_TRUE(first.Shows("listening\n", 5000));
    const std::string longest = "/" + std::string(1998, 'x'); // 1999 characters: still sent
    const std::string tooLong = "/" + std::string(1999, 'x');
    const qorvtest::ProcessResult refused = Second(tooLong);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "too long\n");
    EXPECT_EQ(Second(longest).exitCode, 0);
    EXPECT_TRUE(first.Shows("received " + longest + "\n", 5000));
    EXPECT_EQ(first.Output(), "listening\nreceived " + longest + "\n");
}

TEST_F(Instance, OnlyTheSameUserMayHandOver) {
    const struct {
        uid_t peer, self;
        bool allowed;
    } cases[] = {
        {1000, 1000, true}, {1001, 1000, false}, {0, 1000, false}, {1000, 0, false}, {0, 0, true}};
    for (const auto &c : cases)
        EXPECT_EQ(qorvpl::SingleInstance::PeerAllowed(c.peer, c.self), c.allowed)
            << c.peer << " to " << c.self;
}

} // namespace
