#pragma once
// The one way a file is opened for reading. A name is looked up once: the file is opened without
// waiting (a FIFO with no writer, a device or a socket open at once), asked what it is through
// the descriptor, and refused unless it is a regular file; every read after that goes through
// the same descriptor. A library that insists on a name is given DescriptorPath of it, which
// names the file already checked, not whatever stands at the old name by then.
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

namespace qorv {
namespace platform {

//! Why a file was not opened for reading.
enum class ReadRefusal {
    None,       //!< opened: a regular file
    Missing,    //!< nothing at the name (or a link to nothing, or a folder on the way missing)
    Folder,     //!< a folder where a file is expected
    NotAFile,   //!< a FIFO, a device or a socket
    Unreadable, //!< there, but this user may not read it
    Failed,     //!< any other failure of the system (too many open files, an I/O error)
    Address,    //!< a network address (http, https, ftp): its download, not a file, says why
                //!< it gave none
};

//! A file opened for reading by OpenForReading; closes its descriptor when it goes.
class ReadDescriptor {
public:
    ReadDescriptor() = default;
    //! Opens as OpenForReading does.
    explicit ReadDescriptor(const std::string &path);
    ~ReadDescriptor();
    ReadDescriptor(ReadDescriptor &&other) noexcept;
    ReadDescriptor &operator=(ReadDescriptor &&other) noexcept;
    ReadDescriptor(const ReadDescriptor &) = delete;
    ReadDescriptor &operator=(const ReadDescriptor &) = delete;

    //! The descriptor, -1 when refused.
    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    ReadRefusal Refusal() const { return m_refusal; }
    //! The size at the open (0 when refused).
    long long Size() const { return m_size; }
    //! The name by which a library opens this very file (DescriptorPath); empty when refused.
    std::string Path() const;
    //! Up to `count` bytes of the file from `at` into `to`, read at that offset (pread: the
    //! descriptor's own position, which copies of a held open share, is left alone); fewer
    //! only at the end of the file. How many were read, or -1 when the first read failed.
    long long ReadAt(long long at, void *to, std::size_t count) const;
    //! Gives the descriptor up to the caller, who closes it; -1 when refused.
    int Release();

private:
    int m_fd = -1;
    ReadRefusal m_refusal = ReadRefusal::Missing;
    long long m_size = 0;
};

//! What the file at a name is: a name that leads to another file since, or a file written
//! since, gives another.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileIdentity &other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs;
    }
};

//! The identity of the regular file at `path` (links followed), by a look at the name that
//! opens nothing; false for anything else or nothing there.
bool IdentityOf(const std::string &path, FileIdentity &id);

//! An open of a file held for the reads that follow it (those of one script line): while it
//! lives, OpenForReading of the same path gives a copy of this descriptor, at the start of the
//! file, instead of looking the name up again, as long as the name still leads to the file held
//! (device, inode, size and modification time as at the hold); a file changed or replaced since
//! is opened by its name as before. The copies share one position: a reader that keeps its copy
//! while another reads reads at its own offset (pread, as the movie and sound sources do), and
//! the streams (OpenReadStream, the engine's File) open the copy again by its descriptor's name.
class HeldOpen {
public:
    //! Opens `path` as OpenForReading does and holds it; holds nothing when it is refused.
    explicit HeldOpen(const std::string &path);
    ~HeldOpen();
    HeldOpen(const HeldOpen &) = delete;
    HeldOpen &operator=(const HeldOpen &) = delete;

    //! Whether the file is held (it opened as a regular file).
    bool IsHeld() const { return m_entry != nullptr; }
    //! The path held, as given.
    const std::string &Path() const { return m_path; }

    struct Entry;

private:
    std::string m_path;
    Entry *m_entry = nullptr;
};

//! Begins with "http://", "https://" or "ftp://", the scheme in any case: a network address,
//! which names no file on this machine.
bool IsAddress(const std::string &utf8Path);

//! Opens the file at `path` (links followed) for reading: O_RDONLY, O_NONBLOCK and O_CLOEXEC,
//! then fstat; anything but a regular file is closed again and refused, and a regular file's
//! descriptor is made blocking for its reads. The descriptor (the caller closes it), or -1 with
//! `refusal` set. Never waits for a writer or a device. An address (IsAddress) is never looked
//! up as a file: the engine reads one only as the file its download made, so one that comes
//! here gave none, and is refused as Address. A path held open (HeldOpen) is not looked up
//! again: its held open is given (a copy of its descriptor).
int OpenForReading(const std::string &path, ReadRefusal &refusal);

//! Opens `in` (mode `mode`, reading) on the file at `path` as OpenForReading checks it: the
//! stream reads that very file. False, the stream failed and `refusal` (when given) set, when
//! it is refused.
bool OpenReadStream(std::ifstream &in, const std::string &path, std::ios_base::openmode mode,
                    ReadRefusal *refusal = nullptr);

//! The file at `path` opened as OpenForReading checks it, as a stdio stream for reading ("rb");
//! null with `refusal` set. The caller closes it with fclose.
std::FILE *OpenReadStdio(const std::string &path, ReadRefusal &refusal);

//! "/proc/self/fd/N": the name under which the open file `fd` is opened again by a library
//! that takes a name only. Opening it gives the same file, whatever has been renamed since.
std::string DescriptorPath(int fd);

//! A short English cause ("a folder", "not a regular file", ...) for logs of layers that have
//! no message table; empty for None.
const char *RefusalText(ReadRefusal refusal);

//! For tests: a function called with the path just before each OpenForReading looks it up, so
//! that a test can put something else at the name between a check made earlier and the open,
//! or count the opens of a name. An open given by a hold (HeldOpen) looks nothing up and calls
//! nothing. Null (the default) calls nothing. Returns the one it replaces.
using BeforeReadOpenHook = void (*)(const std::string &path);
BeforeReadOpenHook SetBeforeReadOpenHook(BeforeReadOpenHook hook);

} // namespace platform
} // namespace qorv
