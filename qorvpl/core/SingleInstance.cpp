/*
 * Lets one process per folder listen on a Unix socket, while later ones pass it their path and
 * learn so from the returned role. Claim picks the folder, takes a file lock, then probes the
 * socket: a successful connect leads to HandOver, a refused or absent one to binding a listener
 * and starting a thread. That thread runs Listen, which gives each connection to Receive and so to
 * the onPath callback. The destructor wakes the thread through a pipe and joins it before closing
 * what it uses.
 */
#include "qorvpl/core/SingleInstance.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/OwnFile.h"
#include "platform/ThreadEntry.h"

namespace qorvpl {

namespace cp = qorv::platform;

namespace {

constexpr const char *kSocketName = "/vynplayer.sock";
constexpr const char *kLockName = "/vynplayer.lock";
// How long a listener waits for a connected sender's message.
constexpr int kReceiveTimeoutSeconds = 2;
// The most bytes a message of fewer than kPathLimit characters can take in UTF-8.
constexpr std::uint32_t kMessageByteLimit = SingleInstance::kPathLimit * 4;

class FileLock {
public:
    explicit FileLock(const std::string &path)
        : m_fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // flock waits until another holder lets go. If it fails, the descriptor is closed and set
        // to -1, so Held tests one value for both failures.
        if (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~FileLock() {
        if (m_fd >= 0) {
            flock(m_fd, LOCK_UN);
            close(m_fd);
        }
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool WriteAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        // A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
        // closed peer into an EPIPE error instead of a SIGPIPE that would end the process.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Whether the program at the other end of the connected socket `fd` runs as this user.
bool ListenerIsOurs(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           SingleInstance::PeerAllowed(peer.uid, geteuid());
}

// Reads errno, so it has to run before a close or another call that may change it.
std::string ErrorText(const std::string &what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

SingleInstance::SingleInstance(const std::string &folder) : m_folder(folder) {}

SingleInstance::~SingleInstance() {
    if (m_thread.joinable()) {
        const char wake = 1;
        if (write(m_wake[1], &wake, 1) < 0) {
            // The pipe cannot be full or closed here; the join below still ends the thread.
        }
        m_thread.join();
    }
    for (int fd : {m_wake[0], m_wake[1]})
        if (fd >= 0)
            close(fd);
    // m_listener is set only in a Claim that returns Listening, so an instance that handed over
    // its path leaves the listener's socket file alone.
    if (m_listener >= 0) {
        close(m_listener);
        unlink(m_socketPath.c_str());
    }
}

// Takes XDG_RUNTIME_DIR when no check leaves a reason against it, else a folder under /tmp named
// by the user id. note tells why the variable was passed over; error is set only when the /tmp
// folder fails too.
std::string SingleInstance::DefaultFolder(std::string &error, std::string &note) {
    note.clear();
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != 0) {
        // Another user's folder, or one others may enter, could hold someone else's socket.
        std::string reason;
        const int fd = runtime[0] == '/' ? cp::OpenTrustedFolder(runtime, reason) : -1;
        struct stat info {};
        if (runtime[0] != '/') {
            reason = "it is not an absolute path";
        } else if (fd >= 0 && fstat(fd, &info) != 0) {
            reason = std::strerror(errno);
        } else if (fd >= 0 && info.st_uid != geteuid()) {
            reason = "it belongs to another user";
        } else if (fd >= 0 && (info.st_mode & 077) != 0) {
            // Mode 0700 masked with 077 gives 0 and passes; 0750 gives 050 and ends here.
            reason = "other users may enter it";
        }
        if (fd >= 0) {
            close(fd);
        }
        if (reason.empty())
            return runtime;
        note = std::string("XDG_RUNTIME_DIR (") + runtime + ") is not used: " + reason + ".";
    }
    const std::string folder = "/tmp/vynplayer-" + std::to_string(geteuid());
    std::string reason;
    if (!cp::MakePrivateFolder(folder, reason)) {
        error = folder + ": " + reason;
        return std::string();
    }
    return folder;
}

SingleInstance::Role SingleInstance::HandOver(int connection, const std::wstring &path,
                                              std::string &error) const {
    // Only a listener of this user's gets the path.
    if (!ListenerIsOurs(connection)) {
        error = m_socketPath + ": the program listening there is another user's";
        return Role::Unavailable;
    }
    if (path.size() >= kPathLimit)
        return Role::TooLong;
    std::string text;
    cp::CodePage::FromWide(cp::CodePage::kUtf8, path.data(), path.size(), text);
    // The length goes lowest byte first, whatever the host's byte order: 300 is 0x012C, sent as 2C
    // 01 00 00.
    const std::uint32_t size = static_cast<std::uint32_t>(text.size());
    const char header[4] = {static_cast<char>(size & 0xFF), static_cast<char>(size >> 8 & 0xFF),
                            static_cast<char>(size >> 16 & 0xFF),
                            static_cast<char>(size >> 24 & 0xFF)};
    if (WriteAll(connection, header, sizeof header) &&
        WriteAll(connection, text.data(), text.size()))
        return Role::HandedOver;
    error = ErrorText("send");
    return Role::Unavailable;
}

SingleInstance::Role SingleInstance::Claim(const std::wstring &path,
                                           std::function<void(const std::wstring &)> onPath,
                                           std::string &error) {
    const std::string folder = m_folder.empty() ? DefaultFolder(error, m_note) : m_folder;
    if (folder.empty())
        return Role::Unavailable;
    m_socketPath = folder + kSocketName;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The size must stay below the array's, since the terminating zero is copied too: with Linux's
    // 108 bytes, 107 is the longest path.
    if (m_socketPath.size() >= sizeof address.sun_path) {
        error = m_socketPath + ": the path is too long for a socket";
        return Role::Unavailable;
    }
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    const auto *where = reinterpret_cast<const sockaddr *>(&address);

    // Held until Claim returns, so probing, unlinking and binding form one step among starters.
    // Without it a second starter could be refused between bind and listen and unlink the new
    // socket.
    const FileLock lock(folder + kLockName);
    if (!lock.Held()) {
        error = ErrorText(folder + kLockName);
        return Role::Unavailable;
    }
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        error = ErrorText("socket");
        return Role::Unavailable;
    }
    if (connect(probe, where, sizeof address) == 0) {
        const Role role = HandOver(probe, path, error);
        close(probe);
        return role;
    }
    const int refused = errno;
    close(probe);
    if (refused == ECONNREFUSED) {
        // A socket no one listens on: its instance died. The lock makes sure no one is
        // binding it right now.
        unlink(m_socketPath.c_str());
    } else if (refused != ENOENT) {
        errno = refused;
        error = ErrorText(m_socketPath);
        return Role::Unavailable;
    }

    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        error = ErrorText("socket");
        return Role::Unavailable;
    }
    if (bind(listener, where, sizeof address) != 0 || listen(listener, 8) != 0) {
        error = ErrorText(m_socketPath);
        close(listener);
        return Role::Unavailable;
    }
    if (pipe2(m_wake, O_CLOEXEC) != 0) {
        error = ErrorText("pipe");
        // m_listener is not set yet, so the destructor would not clean up: the socket and its file
        // are removed here, and -1 keeps the destructor from closing pipe ends.
        close(listener);
        unlink(m_socketPath.c_str());
        m_wake[0] = m_wake[1] = -1;
        return Role::Unavailable;
    }
    // Listen reads these members without a lock, so they are set before the thread starts.
    m_listener = listener;
    m_onPath = std::move(onPath);
    m_thread = qorv::platform::StartThread("the single instance listener", [this] { Listen(); });
    return Role::Listening;
}

void SingleInstance::Listen() {
    for (;;) {
        pollfd watched[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the listener, so a shutdown wins over a waiting connection.
        if (watched[1].revents != 0)
            return;
        if ((watched[0].revents & POLLIN) == 0)
            continue;
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Connections are served one after another and onPath runs on this thread, so the next
        // sender waits until it returns.
        Receive(connection);
        close(connection);
    }
}

void SingleInstance::Receive(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        !PeerAllowed(peer.uid, getuid()))
        return;
    // The limit applies to each recv: with a silent sender it fails after 2 seconds, ReadAll
    // returns false and the listener moves on.
    const timeval timeout{kReceiveTimeoutSeconds, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    unsigned char header[4] = {};
    if (!ReadAll(connection, reinterpret_cast<char *>(header), sizeof header))
        return;
    const std::uint32_t length =
        header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24;
    // Checked before the buffer is made, so the sender's number cannot ask for more than
    // kMessageByteLimit bytes.
    if (length == 0 || length > kMessageByteLimit)
        return;
    std::string text(length, '\0');
    if (!ReadAll(connection, text.data(), text.size()))
        return;
    std::wstring path;
    cp::CodePage::ToWide(cp::CodePage::kUtf8, text.data(), text.size(), path);
    // The byte limit allows four bytes a character, so ASCII text past kPathLimit can get through
    // it; the characters are counted here.
    if (path.empty() || path.size() >= kPathLimit || path.find(L'\0') != std::wstring::npos)
        return;
    if (m_onPath)
        m_onPath(path);
}

} // namespace qorvpl
