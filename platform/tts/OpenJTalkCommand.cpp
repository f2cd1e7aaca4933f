/*
 * Turns text into WAVE bytes by running an external synthesiser as a child process and collecting
 * what it writes. Setters store values under one mutex; Options turns them into arguments, and Run
 * copies those before it spawns, so a later change affects the next run. Synthesize wraps Run with
 * two temporary files, one for the text going in and one for the sound coming out. Run feeds the
 * child's output to a line sink while it polls for the end and for a cancel. The small classes at
 * the top tie descriptors and files to scopes, so early returns need no cleanup code.
 */
#include "platform/tts/OpenJTalkCommand.h"

#include "platform/Folders.h"
#include "platform/ReadOpen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>

// Handed to posix_spawn as it stands, so the child inherits this process's environment.
extern char **environ;

namespace qorv {
namespace platform {

namespace {

// The longest pause between two looks at the cancel flag or at the child's state, in Run as well
// as in Kill.
const int kPollMs = 5;
const std::chrono::milliseconds kTermGrace(200);
// Bounds the memory a child without line feeds can take: 5000 such bytes reach the sink as pieces
// of 4096 and 904.
const std::size_t kLongestLine = 4096;

//! A number as the command reads it, independent of the locale: at most six significant
//! digits, no trailing zeros ("1", "-40", "0.5").
std::string Number(double value) {
    // Six significant digits with sign, point and exponent stay far below 32 characters, so the
    // error code of to_chars needs no look.
    char text[32];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    // to_chars writes no terminating zero; the returned pointer is the only mark of the end.
    return std::string(text, r.ptr);
}

//! Closes a descriptor once.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const { return m_fd; }
    void Close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            // The number may belong to another file as soon as it is closed, so forgetting it
            // keeps the destructor from closing a stranger's descriptor.
            m_fd = -1;
        }
    }

private:
    int m_fd;
};

//! Splits what the child writes into lines for the sink.
class LineSplitter {
public:
    // The sink is held by reference and must outlive the splitter.
    explicit LineSplitter(const OpenJTalkCommand::LineSink &sink) : m_sink(sink) {}
    void Add(const char *bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            // A line feed that arrives just as the buffer is full causes one Emit, not two, so no
            // empty line is invented. Empty lines the child really wrote are passed on.
            if (bytes[i] == '\n' || m_line.size() >= kLongestLine) {
                Emit();
                if (bytes[i] == '\n') {
                    continue;
                }
            }
            m_line.push_back(bytes[i]);
        }
    }
    // Hands over a last line that had no line feed; without this call it would be lost.
    void Finish() {
        if (!m_line.empty()) {
            Emit();
        }
    }

private:
    void Emit() {
        if (!m_line.empty() && m_line.back() == '\r') {
            m_line.pop_back();
        }
        // Calling an empty std::function throws, so a caller without interest in the lines may
        // pass one.
        if (m_sink) {
            m_sink(m_line);
        }
        m_line.clear();
    }
    const OpenJTalkCommand::LineSink &m_sink;
    std::string m_line;
};

//! Reads what the pipe holds now; false once it reached its end (or failed).
bool DrainPipe(int fd, LineSplitter &lines) {
    char buffer[4096];
    // The descriptor must be non-blocking: the loop reads until nothing is left, and a blocking
    // read would hold up the cancel check in Run.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            lines.Add(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An empty pipe that still has a writer gives EAGAIN, hence true; a read of 0 means that
        // all writers have closed, hence false.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

//! Waits for the child without a limit; its exit status, or -1 when a signal ended it.
int Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

//! True (and the status stored) when the child has ended.
bool Reaped(pid_t pid, int &exitStatus) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    // Zero means the child still runs. On an error exitStatus is not touched, so the caller's
    // starting value of -1 stands.
    return r < 0; // no such child any more: nothing left to wait for
}

//! True once the child has ended; it stays a zombie (its pid and group id cannot be reused)
//! until it is reaped.
bool Ended(pid_t pid) {
    // With WNOHANG a child that still runs also gives 0, so success alone proves nothing. The
    // zeroed si_pid is what tells the two cases apart.
    siginfo_t info = {};
    int r;
    do {
        r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    return r < 0 || info.si_pid == pid;
}

//! Ends the child's process group: SIGTERM, SIGKILL after the grace time, then the reap. The
//! group gets its SIGKILL while the child is not yet reaped, so the id still names that group.
void Kill(pid_t pid) {
    ::kill(-pid, SIGTERM);
    // The steady clock keeps the grace time right when the system time is changed.
    const auto until = std::chrono::steady_clock::now() + kTermGrace;
    while (!Ended(pid) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    ::kill(-pid, SIGKILL);
    // May wait without a limit because SIGKILL cannot be caught or ignored. The status is dropped,
    // so a cancelled run keeps its exit status of -1.
    Reap(pid);
}

//! A file of ours in the temporary folder: made new (never one that is already there) and
//! removed again when this goes away.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
    ~TemporaryFile() {
        // A file that was already there when Create failed is not ours and stays.
        if (m_made) {
            ::unlink(m_path.c_str());
        }
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const std::string &Path() const { return m_path; }

    //! Makes the file with these bytes; false (errno in `error`) when it exists or fails.
    bool Create(const std::string &bytes, int &error) {
        Descriptor fd(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.Get() < 0) {
            error = errno;
            return false;
        }
        // Set before the first write, so that a file left half written by a full disk is removed
        // too.
        m_made = true;
        std::size_t done = 0;
        // write may take fewer bytes than offered, so the loop goes on from what was taken. With
        // no bytes it does not run and the file stays empty, which is how the WAVE file's name is
        // claimed.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                error = errno;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    std::string m_path;
    bool m_made = false;
};

//! The whole file; false when it cannot be read.
bool ReadFile(const std::string &path, std::vector<unsigned char> &bytes) {
    ReadRefusal refusal = ReadRefusal::None;
    Descriptor fd(OpenForReading(path, refusal));
    if (fd.Get() < 0) {
        return false;
    }
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        // Appends, so the caller passes an empty vector. A read error midway leaves the part read
        // so far in it.
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

} // namespace

OpenJTalkCommand::OpenJTalkCommand(const std::string &command, const std::string &dictionary,
                                   const std::string &voiceFile)
    : m_command(command), m_dictionary(dictionary), m_voiceFile(voiceFile) {}

int OpenJTalkCommand::Check(std::string *missing) const {
    struct Probe {
        const std::string *path;
        mode_t kind;
        int access;
        int wrongKind;
    };
    // The order decides which fault is reported when several paths are wrong. Each row holds the
    // expected type, the access needed and the errno for a wrong type: a folder given as the voice
    // yields EISDIR. The dictionary needs X_OK as well, since files inside a folder cannot be
    // opened without it.
    const Probe probes[] = {
        {&m_command, S_IFREG, X_OK, EACCES},
        {&m_dictionary, S_IFDIR, R_OK | X_OK, ENOTDIR},
        {&m_voiceFile, S_IFREG, R_OK, EISDIR},
    };
    for (const Probe &probe : probes) {
        struct stat st;
        int error = 0;
        if (probe.path->empty()) {
            error = ENOENT;
        } else if (::stat(probe.path->c_str(), &st) != 0) {
            error = errno;
        } else if ((st.st_mode & S_IFMT) != probe.kind) {
            error = probe.wrongKind;
        } else if (::access(probe.path->c_str(), probe.access) != 0) {
            error = errno;
        }
        if (error != 0) {
            if (missing != nullptr) {
                *missing = *probe.path;
            }
            return error;
        }
    }
    return 0;
}

void OpenJTalkCommand::SetAlphaPitch(double alpha, double pitch) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_alpha = alpha;
    m_pitch = pitch;
}

void OpenJTalkCommand::SetSpeed(int speed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_speed = speed;
}

void OpenJTalkCommand::SetVolume(double volume) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_volume = volume;
}

void OpenJTalkCommand::SetIntonation(double intonation) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_intonation = intonation;
}

void OpenJTalkCommand::SetVoiceShape(bool hasHalfTone, double halfTone, bool hasAllPass,
                                     double allPass) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A missing shift becomes 0, which Options can add without asking. The all-pass constant needs
    // its flag, because 0 could also be a value that was given.
    m_halfTone = hasHalfTone ? halfTone : 0.0;
    m_hasAllPass = hasAllPass;
    m_allPass = hasAllPass ? allPass : 0.0;
}

double OpenJTalkCommand::GetAlpha() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_alpha;
}

std::vector<std::string> OpenJTalkCommand::Options() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Speed 100 gives "-r 1.25"; pitch 20 with a shift of 1.5 gives "-fm 5.5". The initial values
    // give "-r 1 -fm 0 -jf 1 -g 0".
    std::vector<std::string> options = {"-r",  Number(m_speed / 80.0),
                                        "-fm", Number(m_pitch - 16.0 + m_halfTone),
                                        "-jf", Number(m_intonation)};
    // The logarithm of 0 is minus infinity, so such a volume yields no option. Volume 2 gives 0
    // dB, volume 1 gives -6.0206.
    if (m_volume > 0.0) {
        options.push_back("-g");
        options.push_back(Number(20.0 * std::log10(m_volume / 2.0)));
    }
    if (m_hasAllPass) {
        options.push_back("-a");
        options.push_back(Number(m_allPass));
    }
    return options;
}

OpenJTalkCommand::Result OpenJTalkCommand::Synthesize(const std::string &text,
                                                      const std::atomic<bool> *cancel,
                                                      const LineSink &sink) {
    Result result;
    const std::string folder = TemporaryFolder();
    if (folder.empty()) {
        result.error = ENOENT;
        return result;
    }
    // The thread id keeps syntheses on different threads apart. The folder's name is joined
    // without a separator, so it must end in a slash.
    const std::string stem = folder + "opjtmp" + std::to_string(static_cast<long>(::gettid()));
    TemporaryFile textFile(stem + ".txt");
    TemporaryFile wavFile(stem + ".wav");
    if (!textFile.Create(text, result.error) || !wavFile.Create(std::string(), result.error)) {
        return result;
    }
    result = Run(textFile.Path(), wavFile.Path(), cancel, sink);
    // A cancelled or failed start leaves exitStatus at -1, so the file is read back after a clean
    // exit alone.
    if (result.exitStatus == 0 && !ReadFile(wavFile.Path(), result.wave)) {
        result.error = errno;
    }
    return result;
}

OpenJTalkCommand::Result OpenJTalkCommand::Run(const std::string &textFile,
                                               const std::string &wavFile,
                                               const std::atomic<bool> *cancel,
                                               const LineSink &sink) {
    Result result;
    std::vector<std::string> arguments = {m_command,   "-x",  m_dictionary, "-m",
                                          m_voiceFile, "-ow", wavFile};
    // Options locks m_mutex itself, and the mutex is not recursive, so this must stay outside the
    // locked block below.
    for (std::string &option : Options()) {
        arguments.push_back(std::move(option));
    }
    arguments.push_back(textFile);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastArguments = arguments;
    }
    // Comes after the arguments are recorded, so LastArguments also shows a run that was cancelled
    // before its start.
    if (cancel != nullptr && cancel->load()) {
        result.cancelled = true;
        return result;
    }

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    Descriptor reader(ends[0]);
    Descriptor writer(ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The child carries these actions out in the order they are added: the pipe must be copied to
    // 1 and 2 before everything from 3 up is closed. The copies do not inherit O_CLOEXEC, so they
    // survive the exec.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writer.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, writer.Get(), 2);
    // Descriptors that other threads open meanwhile without O_CLOEXEC must not leak either.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A blocked or ignored signal stays so across an exec. The empty mask and the default actions
    // make sure that the SIGTERM from Kill works whatever this thread has blocked.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Its own process group, so that a cancel also ends whatever it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);

    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        // These pointers lead into the strings of `arguments`, which must not change until the
        // spawn is done.
        argv.push_back(&argument[0]);
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns the error number itself rather than setting errno, and takes the command as a path
    // without searching PATH.
    const int spawned =
        ::posix_spawn(&pid, m_command.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While this process holds a write end, the pipe would never report its end.
    writer.Close();
    if (spawned != 0) {
        result.error = spawned;
        return result;
    }
    result.started = true;
    ::fcntl(reader.Get(), F_SETFL, ::fcntl(reader.Get(), F_GETFL) | O_NONBLOCK);

    LineSplitter lines(sink);
    bool open = true;
    // Both ways out, Kill and Reaped, leave no zombie. A new exit from this loop must do the same.
    for (;;) {
        if (cancel != nullptr && cancel->load()) {
            Kill(pid);
            result.cancelled = true;
            break;
        }
        if (open) {
            struct pollfd wait = {reader.Get(), POLLIN, 0};
            if (::poll(&wait, 1, kPollMs) > 0) {
                open = DrainPipe(reader.Get(), lines);
            }
        } else {
            // The child can close its output and run on. Polling a pipe at its end returns at
            // once, so the loop would spin without this sleep.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
        int status = -1;
        // The child's own end counts, not the pipe's: a process it started may still hold the
        // write end open.
        if (Reaped(pid, status)) {
            result.exitStatus = status;
            if (open) {
                DrainPipe(reader.Get(), lines); // what it wrote just before it ended
            }
            break;
        }
    }
    lines.Finish();
    return result;
}

int OpenJTalkCommand::Clear() {
    return 0;
}

std::vector<std::string> OpenJTalkCommand::LastArguments() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastArguments;
}

} // namespace platform
} // namespace qorv
