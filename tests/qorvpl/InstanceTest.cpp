// The hand-over between two starts of the player: two processes of qorvpl_instance_probe,
// which claims the single instance as the program does, on a socket folder of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BinDir.h"
#include "OtherUser.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "qorvpl/core/SingleInstance.h"

namespace {

using Clock = std::chrono::steady_clock;

// Listener and second start run this same program, so both ends of the hand-over go through
// SingleInstance.
std::string Probe() {
    return qorvtest::BinDir() + "/qorvpl_instance_probe";
}

//! A probe that keeps listening for `seconds`, its output in a file.
class Listener {
public:
    // Returns right after the fork, without waiting for the probe to claim the socket. A test must
    // therefore see "listening" through Shows before it starts a second probe, or the second might
    // claim first.
    Listener(const qorvtest::TempDir &temp, const std::string &path, int seconds)
        : m_output(temp.file("listener.out")) {
        m_pid = fork();
        if (m_pid == 0) {
            std::FILE *out = std::freopen(m_output.c_str(), "w", stdout);
            (void)out;
            // Must be the folder that Second passes, since the two processes meet only through the
            // socket in it.
            const std::string folder = temp.file("run");
            const std::string probe = Probe();
            const std::string time = std::to_string(seconds);
            execl(probe.c_str(), probe.c_str(), folder.c_str(), path.c_str(), time.c_str(),
                  static_cast<char *>(nullptr));
            // Reached only when execl fails. _exit ends the child without running the exit
            // handlers or flushing the buffers it copied from the test process.
            _exit(127);
        }
    }
    ~Listener() {
        // The check matters: after a failed fork m_pid is -1, and kill with -1 would signal every
        // process the user may signal. SIGKILL saves waiting out the probe's seconds, and waitpid
        // then reaps it.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    //! Waits until the output holds `text`.
    bool Shows(const std::string &text, int ms) const {
        // Looks before it sleeps, so text already there returns at once and even 0 ms gives one
        // look. The whole output is searched each time, so earlier lines match too.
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
            // The file may not exist until the child has opened it; an empty text lets Shows go on
            // polling.
            return std::string();
        }
    }

private:
    std::string m_output;
    pid_t m_pid = -1;
};

// Every test gets its own temporary folder, so a socket left by one test is not met by the next.
class Instance : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mkdir(m_temp.file("run").c_str(), 0700), 0); }
    // With 0 seconds, a probe that wrongly becomes the listener ends at once instead of holding up
    // the test.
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
    // The exit code alone proves little, because a probe that listened also exits with 0; the
    // printed text tells the two apart.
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
    // Closing the descriptor does not remove the socket's file, which is what leaves the stale
    // state. The stat below confirms it.
    close(fd);
    struct stat info {};
    ASSERT_EQ(stat(socketPath.c_str(), &info), 0);

    Listener recovered(m_temp, "/a.qorv3", 20);
    ASSERT_TRUE(recovered.Shows("listening\n", 5000)) << recovered.Output();
    // Hearing "listening" is not enough: a second start must reach the new socket through the same
    // path.
    EXPECT_EQ(Second("/b.qorv3").exitCode, 0);
    EXPECT_TRUE(recovered.Shows("received /b.qorv3\n", 5000)) << recovered.Output();
}

TEST_F(Instance, APathOf2000CharactersIsRefusedAndNothingArrives) {
    Listener first(m_temp, "/first.qorv3", 20);
    ASSERT_TRUE(first.Shows("listening\n", 5000));
    // The limit counts the slash: 1 + 1998 = 1999 is sent, 1 + 1999 = 2000 is refused.
    const std::string longest = "/" + std::string(1998, 'x'); // 1999 characters: still sent
    const std::string tooLong = "/" + std::string(1999, 'x');
    const qorvtest::ProcessResult refused = Second(tooLong);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "too long\n");
    EXPECT_EQ(Second(longest).exitCode, 0);
    EXPECT_TRUE(first.Shows("received " + longest + "\n", 5000));
    // Comparing the whole output would also reveal a shortened copy of the refused path.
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

// The folders of the single instance against a second user (65534 through setpriv): the
// second user owns folders and runs a listener; the code under test runs as root.
class InstanceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "two users need root to make the second";
        }
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char base[] = "/tmp/qorv-instancefolder-XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        m_base = base;
        // mkdtemp creates the folder with mode 0700, which would keep the second user from
        // reaching anything inside.
        ASSERT_EQ(chmod(m_base.c_str(), 0755), 0);
        const char *saved = std::getenv("XDG_RUNTIME_DIR");
        // Kept apart from the value so that TearDown can tell an unset variable from an empty one.
        m_hadRuntime = saved != nullptr;
        m_savedRuntime = saved != nullptr ? saved : "";
    }
    void TearDown() override {
        if (m_hadRuntime) {
            setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        // TearDown runs after a skipped SetUp too; m_base is then empty and there is nothing to
        // remove.
        if (!m_base.empty()) {
            qorvtest::RunProcess("rm", {"-rf", m_base});
        }
    }
    std::string Folder(const std::string &name, mode_t mode, bool theirs) const {
        const std::string path = m_base + "/" + name;
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        if (theirs) {
            EXPECT_EQ(chown(path.c_str(), qorvtest::kOtherUser, qorvtest::kOtherUser), 0);
        }
        // The mode is set separately because mkdir's is reduced by the umask, which could strip
        // the write bits from 0777 or 01777.
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    }

    std::string m_base;
    bool m_hadRuntime = false;
    std::string m_savedRuntime;
};

// XDG_RUNTIME_DIR is the user's own folder that no one else may enter, on a path no other user
// can change; any other is not used, and the note says why.
TEST_F(InstanceFolder, XdgRuntimeDirIsUsedOnlyWhenItIsTheUsersOwn) {
    const std::string own = Folder("own", 0700, false);
    const std::string wide = Folder("wide", 0755, false);
    const std::string open = Folder("open", 0777, false);
    const std::string theirs = Folder("theirs", 0777, true);
    // This folder is root's own with mode 0700, but the owner of its parent could rename or
    // replace it, so the whole path has to be checked.
    const std::string under = theirs + "/under";
    ASSERT_EQ(mkdir(under.c_str(), 0700), 0);
    const std::string link = m_base + "/link";
    ASSERT_EQ(symlink(theirs.c_str(), link.c_str()), 0);
    const std::string fallback = "/tmp/vynplayer-" + std::to_string(geteuid());
    const struct {
        std::string runtime;
        std::string reason; // empty: used
    } cases[] = {
        {own, ""},
        {wide, "other users may enter it"},
        {open, "the folder " + open + " may be written by other users and is not sticky"},
        {theirs, "the folder " + theirs + " belongs to another user"},
        {link, "the folder " + theirs + " belongs to another user"},
        {under, "the folder " + theirs + " belongs to another user"},
        {"run", "it is not an absolute path"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.runtime);
        setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        std::string error;
        std::string note;
        const std::string folder = qorvpl::SingleInstance::DefaultFolder(error, note);
        // An unsuitable folder is no error: the fallback is returned and only the note gives the
        // reason.
        EXPECT_EQ(error, "");
        EXPECT_EQ(folder, c.reason.empty() ? c.runtime : fallback);
        EXPECT_EQ(note, c.reason.empty() ? std::string()
                                         : "XDG_RUNTIME_DIR (" + c.runtime +
                                               ") is not used: " + c.reason + ".");
    }
}

// A socket where the second user listens: the first user's start hands nothing over to it and
// runs on its own.
TEST_F(InstanceFolder, APathIsHandedOnlyToAListenerOfTheSameUser) {
    // The sticky bit lets the second user create a socket here while the folder itself is still
    // accepted, so the refusal comes from the check of the listener.
    const std::string shared = Folder("shared", 01777, false);
    const std::string heard = shared + "/heard";
    // "ready" is written only after listen, so whoever reads it can connect. The script then
    // appends the repr of what it receives.
    const std::string listen =
        "exec " + qorvtest::Python() + " -c \"import socket\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        "s.bind('" + shared + "/vynplayer.sock')\n"
        "s.listen(1)\n"
        "open('" + heard + "', 'w').write('ready\\n')\n"
        "s.settimeout(20)\n"
        "c, _ = s.accept()\n"
        "c.settimeout(5)\n"
        "open('" + heard + "', 'a').write(repr(c.recv(4096)))\"";
    const pid_t listener = qorvtest::StartProcess("setpriv", qorvtest::OtherUserArgs(listen), {});
    ASSERT_GT(listener, 0);
    std::string text;
    // Polls for about five seconds at least; cat's complaint is dropped while the file does not
    // exist yet.
    for (int i = 0; i < 500 && text.find("ready") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = qorvtest::AsOtherUser("cat " + heard + " 2>/dev/null").out;
    }
    ASSERT_EQ(text, "ready\n");
    qorvpl::SingleInstance instance(shared);
    std::string error;
    EXPECT_EQ(instance.Claim(L"/home/secret/show.qorv3", nullptr, error),
              qorvpl::SingleInstance::Role::Unavailable);
    EXPECT_EQ(error, shared + "/vynplayer.sock: the program listening there is another user's");
    // Waiting comes before the read because the script appends its result last. Exit code 0 also
    // shows that a connection came, as accept would otherwise time out with an exception.
    EXPECT_EQ(qorvtest::WaitForExit(listener, 30000), 0);
    // b'' is the repr of no bytes: the connection was closed without the path being sent.
    EXPECT_EQ(qorvtest::TempDir::read(heard), "ready\nb''");
}

} // namespace
