/*
 * Opens files for reading by name and hands back a descriptor only when fstat says it is a regular
 * file; other outcomes become a ReadRefusal. The descriptor, stream and stdio forms all go through
 * OpenForReading, which turns away addresses first, then tries a held descriptor, and only then
 * calls the hook and opens the name. HeldOpen objects put their entries in one process-wide list
 * behind a mutex, and OpenForReading searches that list by path. The identity of the name now is
 * compared with the one taken at the hold, so a replaced file falls back to a normal open.
 */
#include "platform/ReadOpen.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace qorv {
namespace platform {

namespace {

// Atomic, so a hook can be swapped while other threads open files; OpenForReading loads it once,
// so the pointer tested is the pointer called.
std::atomic<BeforeReadOpenHook> g_beforeOpen{nullptr};

ReadRefusal RefusalOfErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return ReadRefusal::Missing;
    case EACCES:
    case EPERM:
        return ReadRefusal::Unreadable;
    // A read-only open of a folder normally succeeds, so Folder usually comes from the fstat check
    // in OpenForReading instead.
    case EISDIR:
        return ReadRefusal::Folder;
    case ENXIO: // a socket, or a device with no driver behind it
    case ENODEV:
        return ReadRefusal::NotAFile;
    default:
        return ReadRefusal::Failed;
    }
}

FileIdentity IdentityOfStat(const struct stat &st) {
    FileIdentity id;
    id.device = static_cast<unsigned long long>(st.st_dev);
    id.inode = static_cast<unsigned long long>(st.st_ino);
    id.size = static_cast<long long>(st.st_size);
    // Seconds are widened before the multiplication and joined with the remainder: 2 s and 5 ns
    // give 2000000005.
    id.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

} // namespace

bool IdentityOf(const std::string &path, FileIdentity &id) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    id = IdentityOfStat(st);
    return true;
}

struct HeldOpen::Entry {
    std::string path;
    int fd = -1;
    FileIdentity file;
};

namespace {

// Every hold of every reader, by path; few at a time (a line's files).
std::mutex &HoldsLock() {
    // Allocated once and not destroyed, so a HeldOpen that ends during program exit can still lock
    // it; the list below is kept the same way.
    static std::mutex *lock = new std::mutex;
    return *lock;
}
std::vector<HeldOpen::Entry *> &Holds() {
    static auto *holds = new std::vector<HeldOpen::Entry *>;
    return *holds;
}

// A copy of the held open of `path`, at the start of the file, when the name still leads to the
// file held; -1 otherwise (the name is then opened as before).
int FromHold(const std::string &path) {
    // Held until the copy is made: the destructor of HeldOpen takes its entry out under this lock
    // before closing, so entry->fd cannot be closed or its number reused meanwhile.
    std::lock_guard<std::mutex> hold(HoldsLock());
    const std::vector<HeldOpen::Entry *> &holds = Holds();
    if (holds.empty())
        return -1;
    // The name is looked at once at most, however many holds share the path, and not at all when
    // none matches.
    bool looked = false;
    FileIdentity now;
    for (const HeldOpen::Entry *entry : holds) {
        // Paths are compared as text: "a.dat" and "./a.dat" do not share a hold.
        if (entry->path != path)
            continue;
        if (!looked) {
            // A look at the name, no open: a FIFO put there since is opened, and refused, below.
            if (!IdentityOf(path, now))
                return -1;
            looked = true;
        }
        // An older hold of the same path may be of a replaced file; a later entry can still match.
        if (!(now == entry->file))
            continue;
        const int copy = ::fcntl(entry->fd, F_DUPFD_CLOEXEC, 0);
        if (copy >= 0 && ::lseek(copy, 0, SEEK_SET) != 0) {
            ::close(copy);
            return -1;
        }
        return copy;
    }
    return -1;
}

} // namespace

HeldOpen::HeldOpen(const std::string &path) : m_path(path) {
    ReadRefusal refusal = ReadRefusal::Missing;
    // Must run before HoldsLock is taken here, since FromHold locks the same non-recursive mutex.
    // A second hold of a path may get a copy of the first one's descriptor, and each closes its
    // own.
    const int fd = OpenForReading(path, refusal);
    struct stat st;
    if (fd < 0)
        return;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    m_entry = new Entry{path, fd, IdentityOfStat(st)};
    std::lock_guard<std::mutex> hold(HoldsLock());
    Holds().push_back(m_entry);
}

HeldOpen::~HeldOpen() {
    if (m_entry == nullptr)
        return;
    {
        // Copies already given out stay usable after this, being descriptors of their own.
        std::lock_guard<std::mutex> hold(HoldsLock());
        std::vector<Entry *> &holds = Holds();
        holds.erase(std::remove(holds.begin(), holds.end(), m_entry), holds.end());
    }
    ::close(m_entry->fd);
    delete m_entry;
}

bool IsAddress(const std::string &utf8Path) {
    for (const char *scheme : {"http://", "https://", "ftp://"}) {
        const std::size_t length = std::strlen(scheme);
        if (utf8Path.size() >= length &&
            std::equal(scheme, scheme + length, utf8Path.begin(), [](char a, char b) {
                return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
            }))
            return true;
    }
    return false;
}

int OpenForReading(const std::string &path, ReadRefusal &refusal) {
    refusal = ReadRefusal::Missing;
    if (path.empty())
        return -1;
    if (IsAddress(path)) {
        refusal = ReadRefusal::Address;
        return -1;
    }
    const int held = FromHold(path);
    if (held >= 0) {
        refusal = ReadRefusal::None;
        return held;
    }
    if (const BeforeReadOpenHook hook = g_beforeOpen.load())
        hook(path);
    // Without waiting: a FIFO with no writer or a slow device opens at once and is then refused
    // by what fstat says of it. A folder opens too, and is refused the same way.
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        refusal = RefusalOfErrno(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        refusal = ReadRefusal::Failed;
    } else if (S_ISDIR(st.st_mode)) {
        refusal = ReadRefusal::Folder;
    } else if (!S_ISREG(st.st_mode)) {
        refusal = ReadRefusal::NotAFile;
    } else {
        // A regular file's reads never wait anyway; cleared so that no reader sees EAGAIN.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
            refusal = ReadRefusal::None;
            return fd;
        }
        refusal = ReadRefusal::Failed;
    }
    ::close(fd);
    return -1;
}

bool OpenReadStream(std::ifstream &in, const std::string &path, std::ios_base::openmode mode,
                    ReadRefusal *refusal) {
    const ReadDescriptor file(path);
    if (refusal != nullptr)
        *refusal = file.Refusal();
    if (!file.IsOpen()) {
        // The stream was never opened, so the failure is set by hand for callers that test only
        // the stream.
        in.setstate(std::ios_base::failbit);
        return false;
    }
    // The stream opens the checked file again by its descriptor's name, which cannot be
    // anything else by now; the checked descriptor closes when this returns.
    in.open(file.Path(), mode | std::ios_base::in);
    return in.is_open();
}

std::FILE *OpenReadStdio(const std::string &path, ReadRefusal &refusal) {
    const int fd = OpenForReading(path, refusal);
    if (fd < 0)
        return nullptr;
    // On success the stream owns fd and fclose closes it; on failure fd is still ours to close.
    std::FILE *stream = ::fdopen(fd, "rb");
    if (stream == nullptr) {
        ::close(fd);
        refusal = ReadRefusal::Failed;
    }
    return stream;
}

std::string DescriptorPath(int fd) {
    if (fd < 0)
        return std::string();
    // Room enough: 14 characters of prefix, at most 10 digits of a 32-bit int and the terminator
    // make 25.
    char name[40];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    return name;
}

const char *RefusalText(ReadRefusal refusal) {
    switch (refusal) {
    case ReadRefusal::None:
        return "";
    case ReadRefusal::Missing:
        return "not found";
    case ReadRefusal::Folder:
        return "a folder, not a file";
    case ReadRefusal::NotAFile:
        return "not a regular file (a pipe, a device or a socket)";
    case ReadRefusal::Unreadable:
        return "not readable by this user";
    case ReadRefusal::Address:
        return "an address whose download gave no file";
    case ReadRefusal::Failed:
        break;
    }
    return "cannot be opened";
}

BeforeReadOpenHook SetBeforeReadOpenHook(BeforeReadOpenHook hook) {
    return g_beforeOpen.exchange(hook);
}

ReadDescriptor::ReadDescriptor(const std::string &path) {
    m_fd = OpenForReading(path, m_refusal);
    struct stat st;
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0)
        m_size = static_cast<long long>(st.st_size);
}

ReadDescriptor::~ReadDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

ReadDescriptor::ReadDescriptor(ReadDescriptor &&other) noexcept
    : m_fd(other.m_fd), m_refusal(other.m_refusal), m_size(other.m_size) {
    other.m_fd = -1;
}

ReadDescriptor &ReadDescriptor::operator=(ReadDescriptor &&other) noexcept {
    // Without this test a self-move would close the descriptor and then lose it.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_refusal = other.m_refusal;
        m_size = other.m_size;
        other.m_fd = -1;
    }
    return *this;
}

std::string ReadDescriptor::Path() const {
    return DescriptorPath(m_fd);
}

// pread may give less than asked, so the loop goes on from where it stopped: 10 bytes wanted at
// 100 with 4 read continues with 6 at 104. At or past the end of the file the result is 0, not -1.
long long ReadDescriptor::ReadAt(long long at, void *to, std::size_t count) const {
    if (m_fd < 0 || at < 0)
        return -1;
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(m_fd, static_cast<char *>(to) + done, count - done,
                                    static_cast<off_t>(at + static_cast<long long>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        // An error after some bytes gives the count so far; the caller meets the error itself only
        // on a later read.
        if (got < 0)
            return done > 0 ? static_cast<long long>(done) : -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

// Afterwards the destructor closes nothing and Path and ReadAt act as when refused, while Refusal
// and Size keep their values.
int ReadDescriptor::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

} // namespace platform
} // namespace qorv
