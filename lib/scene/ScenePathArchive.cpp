#include "scene/ScenePathArchive.h"

#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "foundation/DataFileOpen.h"
#include "foundation/TextEncoding.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"
#include "platform/ReadOpen.h"
#include "scene/DescriptorReadFile.h"
#include "scene/SceneFileList.h"
#include "scene/SceneFileName.h"

namespace qorv {

const irr::io::E_FILE_ARCHIVE_TYPE ScenePathArchive::kType =
    static_cast<irr::io::E_FILE_ARCHIVE_TYPE>(MAKE_IRR_ID('Q', 'R', 'V', 'P'));

namespace {

bool ExistsAsWritten(const std::string &bytes) {
    struct stat st;
    return stat(bytes.c_str(), &st) == 0;
}

// What a folder is as long as its entries stay as they are: adding, removing or renaming an
// entry moves its modification time, a change of rights its change time.
struct FolderStamp {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified = {};
    struct timespec changed = {};

    bool operator==(const FolderStamp &other) const {
        return device == other.device && inode == other.inode &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

bool StampOf(const std::string &path, FolderStamp &stamp) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    stamp.path = path;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    return true;
}

// Names that found no file, for every device of the process (a mesh and its missing textures
// are looked up again on each load), each with the folders its search read. A miss holds while
// those folders are unchanged; it is not kept when a folder changed too lately for its time to
// tell a later change apart (file times move in coarse steps).
class MissCache {
public:
    static MissCache &Instance() {
        static MissCache *cache = new MissCache; // outlives every static destructor
        return *cache;
    }

    bool Holds(const std::string &request) {
        std::vector<FolderStamp> stamps;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const auto found = m_misses.find(request);
            if (found == m_misses.end())
                return false;
            stamps = found->second;
        }
        for (const FolderStamp &stamp : stamps) {
            FolderStamp now;
            if (!StampOf(stamp.path, now) || !(now == stamp))
                return false;
        }
        return true;
    }

    void Keep(const std::string &request, const std::vector<std::string> &folders) {
        if (folders.empty())
            return;
        struct timespec now;
        if (clock_gettime(CLOCK_REALTIME, &now) != 0)
            return;
        std::vector<FolderStamp> stamps(folders.size());
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (!StampOf(folders[i], stamps[i]) ||
                now.tv_sec - stamps[i].modified.tv_sec < kSettledSeconds)
                return;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_misses.size() >= kMostMisses)
            m_misses.clear();
        m_misses[request] = std::move(stamps);
    }

private:
    static constexpr long kSettledSeconds = 2; // above every file system's time step
    static constexpr std::size_t kMostMisses = 4096;
    std::mutex m_lock;
    std::unordered_map<std::string, std::vector<FolderStamp>> m_misses;
};

// The folder that holds a found path.
std::string ParentOf(const std::string &path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const std::size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool ScenePathArchive::Mount(irr::io::IFileSystem *fileSystem) {
    if (!fileSystem)
        return false;
    for (irr::u32 i = 0; i < fileSystem->getFileArchiveCount(); ++i)
        if (fileSystem->getFileArchive(i)->getType() == kType)
            return true;
    ScenePathArchive *archive = new ScenePathArchive(fileSystem);
    // addFileArchive keeps the reference given here; the file system drops it in the end.
    if (!fileSystem->addFileArchive(archive)) {
        archive->drop();
        return false;
    }
    return true;
}

ScenePathArchive::ScenePathArchive(irr::io::IFileSystem *fileSystem) : m_fileSystem(fileSystem) {
    m_list = new SceneFileList("", [this](const irr::io::path &name, bool isFolder) -> irr::s32 {
        return isFolder ? -1 : Find(name);
    });
}

ScenePathArchive::~ScenePathArchive() {
    m_list->drop();
}

irr::s32 ScenePathArchive::Find(const irr::io::path &name) {
    const std::string bytes(name.c_str(), name.size());
    if (bytes.empty() || ExistsAsWritten(bytes))
        return -1;
    // Each part as UTF-8 when it is valid UTF-8, else as CP932; relative to the current folder.
    WSTRING wide = DecodeSceneName(bytes);
    if (!platform::IsAbsolutePath(wide)) {
        const WSTRING folder = platform::CurrentFolderW();
        if (folder.empty())
            return -1;
        wide = folder + L"/" + wide;
    }
    // "." and ".." go by the text, as on the system the files were written for.
    wide = platform::NormalizeLexically(wide);
    CSTRING request;
    ConvertWideToMultiByte(wide, request, CODE_KIND_UTF8);

    std::lock_guard<std::mutex> guard(m_lock);
    const auto known = m_byRequest.find(request);
    if (known != m_byRequest.end())
        return static_cast<irr::s32>(known->second);
    if (MissCache::Instance().Holds(request))
        return -1;
    std::vector<std::string> listed;
    const std::string found = platform::SystemPath(wide, listed);
    if (found.empty())
        return -1;
    if (!platform::IsRegularFile(found)) {
        // A file may come later in one of the folders read, or in place of a folder found.
        if (ExistsAsWritten(found))
            listed.push_back(ParentOf(found));
        MissCache::Instance().Keep(request, listed);
        return -1;
    }
    irr::u32 index;
    const auto same = m_byFile.find(found);
    if (same != m_byFile.end()) {
        index = same->second;
    } else {
        index = m_list->getFileCount();
        m_list->addItem(irr::io::path(found.c_str()), 0, 0, false, index);
        m_byFile.emplace(found, index);
    }
    // Only what was found is kept: a name missing now may be written later.
    m_byRequest.emplace(request, index);
    return static_cast<irr::s32>(index);
}

irr::io::IReadFile *ScenePathArchive::createAndOpenFile(const irr::io::path &filename) {
    const std::string bytes(filename.c_str(), filename.size());
    if (!bytes.empty() && ExistsAsWritten(bytes)) {
        // The archives mounted after this one answer first, as they would before the disk.
        bool after = false;
        for (irr::u32 i = 0; i < m_fileSystem->getFileArchiveCount(); ++i) {
            irr::io::IFileArchive *archive = m_fileSystem->getFileArchive(i);
            if (after)
                if (irr::io::IReadFile *member = archive->createAndOpenFile(filename))
                    return member;
            after = after || archive == this;
        }
        // Opened here, once and only as a regular file; what is refused is an empty file, so
        // that the file system's own reader never opens the name (and waits on a FIFO).
        platform::ReadRefusal refusal = platform::ReadRefusal::Missing;
        std::FILE *file = platform::OpenReadStdio(bytes, refusal);
        if (file == nullptr && refusal == platform::ReadRefusal::Missing)
            return nullptr; // gone since: searched for as any missing name
        TellReadRefusal(refusal, "File", bytes);
        return new DescriptorReadFile(file, filename);
    }
    const irr::s32 index = Find(filename);
    return index < 0 ? nullptr : createAndOpenFile(static_cast<irr::u32>(index));
}

irr::io::IReadFile *ScenePathArchive::createAndOpenFile(irr::u32 index) {
    irr::io::path file;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (index >= m_list->getFileCount())
            return nullptr;
        file = m_list->getFullFileName(index);
    }
    // The file exists as written under this name: opened as such, above.
    return createAndOpenFile(file);
}

const irr::io::IFileList *ScenePathArchive::getFileList() const {
    return m_list;
}

} // namespace qorv
