// qorv-meshload: the player's mesh loader helper. Irrlicht's mesh loaders trust the files they
// read; here they run on outside bytes in a process of their own, under limits on memory and
// CPU time, and the player kills it when a load takes too long. It serves loads one after the
// other over the socket on descriptor 3 until the player closes it, and answers each with the
// mesh form (scene/MeshForm.h) or why no mesh came.
#include <dirent.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ThreadEntry.h"
#include "scene/IrrlichtHeaders.h"

#include "platform/FileQueries.h"
#include "platform/StreamIo.h"
#include "scene/BytesReadFile.h"
#include "scene/MeshForm.h"
#include "scene/MeshHelperWire.h"
#include "scene/MeshIndices.h"
#include "scene/MeshCounts.h"
#include "scene/MeshLoadCheck.h"
#include "scene/OctForLoader.h"
#include "scene/PlyForLoader.h"
#include "scene/SceneFileList.h"

namespace {

using namespace qorv;

const int kSocket = meshwire::kHelperSocket;

// Set while a message goes out: a fault then may have cut it, and no other reply can follow.
volatile sig_atomic_t g_sending = 0;

// The player waits for the helper with its own deadline; the helper waits for the player.
void Send(char kind, const std::string &payload) {
    const std::uint32_t size = static_cast<std::uint32_t>(payload.size());
    iovec pieces[] = {{&kind, 1},
                      {const_cast<std::uint32_t *>(&size), sizeof size},
                      {const_cast<char *>(payload.data()), payload.size()}};
    bool timedOut = false;
    g_sending = 1;
    if (!platform::SendAll(kSocket, pieces, 3, nullptr, timedOut))
        std::_Exit(0); // the player is gone
    g_sending = 0;
}

void Receive(char &kind, std::string &payload) {
    static meshwire::MessageReader reader;
    bool timedOut = false;
    if (!reader.Next(
            kind, payload, [&timedOut](char *data, std::size_t least, std::size_t most, bool) {
                return platform::ReceiveSome(kSocket, data, least, most, nullptr, timedOut, false);
            }))
        std::_Exit(0); // the player is gone, or talks nonsense
}

// Names are compared without case in ASCII only: bytes past it are left as they are.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The extensions of the pictures Irrlicht would decode: the helper learns their names only.
bool IsPictureName(const std::string &name) {
    static const char *const kPictures[] = {
        ".png", ".jpg", ".jpeg", ".bmp", ".tga",  ".gif", ".pcx", ".ppm",  ".pgm", ".pbm", ".psd",
        ".dds", ".wal", ".lmp",  ".rgb", ".rgba", ".sgi", ".int", ".inta", ".bw",  ".jfif"};
    for (const char *end : kPictures)
        if (EndsWithNoCase(name, end))
            return true;
    return false;
}

#if defined(__SANITIZE_ADDRESS__)
#define QORV_HELPER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QORV_HELPER_SANITIZED 1
#endif
#endif

// The address space this process maps now, in bytes; 0 when it cannot be told.
std::uint64_t MappedBytes() {
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// The address space the load in hand may reach (the soft limit); the hard limit, set at the
// start, is the most any load may have.
std::uint64_t g_loadSpace = 0;

void SetSpace(rlim_t bytes) {
#ifndef QORV_HELPER_SANITIZED
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? bytes : std::min(bytes, limit.rlim_max);
    ::setrlimit(RLIMIT_AS, &limit);
#else
    (void)bytes; // the sanitizer's allocator limit, set by the player, stands in
#endif
}

// Memory in proportion to the load's bytes: what the process maps as the load begins (its own
// code and the bytes it was sent) and LoadMemoryBytes of those bytes, whatever format they are
// and whatever counts they give. The loads' stack, mapped whole from the start, is the load's
// own: it is counted in those bytes, as a main thread's stack growing would be.
void HoldLoadTo(std::uint64_t meshBytes) {
    const std::uint64_t mapped = MappedBytes();
    g_loadSpace = mapped == 0
                      ? 0
                      : mapped + meshwire::LoadMemoryBytes(meshBytes) - meshwire::kLoaderStackBytes;
    SetSpace(g_loadSpace == 0 ? RLIM_INFINITY : static_cast<rlim_t>(g_loadSpace));
}

// The answer to a file request; false when the player has no such file. A file the loader asks
// for beside its mesh (a material library, an archive member) widens the load's memory as the
// mesh's own bytes did; the answer is taken in under the start's limit alone.
bool Ask(char kind, const std::string &payload, std::string &name, std::string &bytes) {
    Send(kind, payload);
    char answerKind = 0;
    std::string answer;
    SetSpace(RLIM_INFINITY);
    Receive(answerKind, answer);
    bool found = answerKind == meshwire::kAnswer && !answer.empty() && answer[0] != 0;
    std::size_t at = 1;
    found = found && meshwire::TakeText(answer, at, name);
    if (found)
        bytes.assign(answer, at, std::string::npos);
    answer.clear();
    answer.shrink_to_fit();
    if (g_loadSpace != 0) {
        if (found)
            g_loadSpace += bytes.size() + meshwire::LoadMemoryBytes(bytes.size()) -
                           meshwire::LoadMemoryBytes(0);
        SetSpace(static_cast<rlim_t>(g_loadSpace));
    }
    return found;
}

// While a mesh of a plain file loads, a name found on disk as written is what the player's file
// system finds too (its archives answer only prefixed names, or names the disk does not hold):
// such names are looked up here, saving a question to the player.
bool g_diskFirst = false;

bool OnDisk(const irr::io::path &name) {
    struct stat facts {};
    return g_diskFirst && ::stat(name.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

// While the player's file system answers names as the disk does (case aside), a name that no
// file takes in any case of its letters is nowhere, and the helper says so itself.
bool g_diskAnswers = false;

// While a mesh that came from an address loads, the player answers every name it gives (and
// refuses some): nothing is looked up here, and a name the player does not give opens to a
// stand-in (PlayerFiles::Refused), so that Irrlicht's own file system does not open it from
// disk in its stead.
bool g_fromAddress = false;

std::string Lowered(const char *text) {
    std::string lower;
    for (; *text != '\0'; ++text)
        lower.push_back(LowerAscii(*text));
    return lower;
}

// One folder's entries by their lowered names. A loader asks after many names in one folder (the
// same texture under several spellings), so each folder is listed once a load.
struct Listing {
    bool readable = false;
    bool pastAscii = false; // some entry has bytes past ASCII, which the player may match
    std::unordered_map<std::string, std::vector<std::string>> byLower;
};
std::unordered_map<std::string, Listing> g_listings;

const Listing &Listed(const std::string &folder) {
    const auto known = g_listings.find(folder);
    if (known != g_listings.end())
        return known->second;
    Listing &listing = g_listings[folder];
    if (DIR *entries = ::opendir(folder.empty() ? "/" : folder.c_str())) {
        listing.readable = true;
        while (const dirent *entry = ::readdir(entries)) {
            for (const char *c = entry->d_name; *c != '\0'; ++c)
                if (static_cast<unsigned char>(*c) >= 0x80)
                    listing.pastAscii = true;
            listing.byLower[Lowered(entry->d_name)].emplace_back(entry->d_name);
        }
        ::closedir(entries);
    }
    return listing;
}

// True only where the player can find nothing by `name`: some folder on its way holds no entry
// of that name in any case. A name the player may read otherwise (another separator, "..",
// bytes past ASCII, an archive prefix), or a folder with names past ASCII, is left to it.
bool NowhereInAnyCase(const std::string &name) {
    if (!g_diskAnswers || name.empty())
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\\' || c == ':')
            return false;
    if (Lowered(name.c_str()).find("qorvarc-") != std::string::npos)
        return false;
    std::string folder = name[0] == '/' ? "" : ".";
    std::size_t at = 0;
    while (at < name.size()) {
        std::size_t next = name.find('/', at);
        if (next == std::string::npos)
            next = name.size();
        const std::string part = name.substr(at, next - at);
        at = next + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return false;
        const Listing &listing = Listed(folder);
        if (!listing.readable || listing.pastAscii)
            return false;
        const auto same = listing.byLower.find(Lowered(part.c_str()));
        if (same == listing.byLower.end())
            return true;
        for (const std::string &entry : same->second)
            if (entry != part)
                return false; // another case: the player decides which it takes
        folder += "/" + part;
    }
    return false;
}

// Every name the loaders look for is looked for in the player's file system.
class PlayerFiles : public irr::io::IFileArchive {
public:
    PlayerFiles()
        : m_list(new SceneFileList("", [](const irr::io::path &name, bool isFolder) {
              if (isFolder)
                  return -1;
              if (OnDisk(name))
                  return 0;
              if (NowhereInAnyCase(name.c_str()))
                  return -1;
              std::string payload;
              meshwire::PutText(payload, name.c_str());
              std::string found, bytes;
              return Ask(meshwire::kExists, payload, found, bytes) ? 0 : -1;
          })) {}
    ~PlayerFiles() override { m_list->drop(); }

    irr::io::IReadFile *createAndOpenFile(const irr::io::path &filename) override {
        const std::string name = filename.c_str();
        const bool picture = IsPictureName(name);
        if (OnDisk(filename)) {
            // Named as the player's file system names a file on disk: its absolute path.
            std::string full, bytes;
            if (!platform::ReadRegularFile(name, !picture, full, bytes))
                return nullptr;
            return qorv::BytesReadFile::Owning(std::move(bytes), full.c_str());
        }
        if (NowhereInAnyCase(name))
            return nullptr;
        std::string payload(1, picture ? 1 : 0);
        meshwire::PutText(payload, name);
        std::string found, bytes;
        if (!Ask(meshwire::kOpen, payload, found, bytes))
            return g_fromAddress ? Refused() : nullptr;
        return qorv::BytesReadFile::Owning(std::move(bytes), found.c_str());
    }
    irr::io::IReadFile *createAndOpenFile(irr::u32) override { return nullptr; }
    //! What a name the player does not give opens to while a mesh from an address loads: zeros
    //! of no picture's name, which no loader takes for anything, and enough of them for each
    //! picture loader's look at a file's head or tail (TGA reads 26 bytes from its end).
    irr::io::IReadFile *Refused() {
        return qorv::BytesReadFile::Owning(std::string(1024, '\0'), "refused");
    }
    const irr::io::IFileList *getFileList() const override { return m_list; }
    irr::io::E_FILE_ARCHIVE_TYPE getType() const override {
        return static_cast<irr::io::E_FILE_ARCHIVE_TYPE>(MAKE_IRR_ID('Q', 'R', 'V', 'P'));
    }

private:
    SceneFileList *m_list;
};

// A picture is only a name here: it becomes a 1x1 image, so that the material keeps a texture
// of the name the player finds it under.
class NamedPicture : public irr::video::IImageLoader {
public:
    explicit NamedPicture(irr::video::IVideoDriver *driver) : m_driver(driver) {}
    bool isALoadableFileExtension(const irr::io::path &filename) const override {
        return IsPictureName(filename.c_str());
    }
    bool isALoadableFileFormat(irr::io::IReadFile *file) const override {
        return file != nullptr && IsPictureName(file->getFileName().c_str());
    }
    irr::video::IImage *loadImage(irr::io::IReadFile *) const override {
        return m_driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(1, 1));
    }

private:
    irr::video::IVideoDriver *m_driver;
};

// The CPU time this process may still use: what it used so far and `seconds` more. The limit is
// set again only when it changes (a load under a second usually leaves it as it was).
void AllowCpu(long seconds) {
    static rlim_t set = 0;
    static rlimit limit{};
    static const bool known = ::getrlimit(RLIMIT_CPU, &limit) == 0;
    rusage usage{};
    if (!known || ::getrusage(RUSAGE_SELF, &usage) != 0)
        return;
    const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
    rlim_t wanted = used + static_cast<rlim_t>(seconds);
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max)
        wanted = limit.rlim_max;
    if (wanted == set)
        return;
    limit.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_CPU, &limit) == 0)
        set = wanted;
}

void SetLimits(long addressSpaceMb) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
#ifndef QORV_HELPER_SANITIZED
    // The sanitizer reserves far more address space than this; there its own allocator limit
    // (set by the player) stands in.
    const rlim_t bytes = static_cast<rlim_t>(addressSpaceMb) * 1024 * 1024;
    const rlimit space{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &space);
#else
    (void)addressSpaceMb;
#endif
}

// Whether frame 0 of `mesh` has a vertex to draw.
bool HasVertices(irr::scene::IAnimatedMesh *mesh) {
    irr::scene::IMesh *frame = mesh->getMeshType() == irr::scene::EAMT_SKINNED
                                   ? static_cast<irr::scene::IMesh *>(mesh)
                                   : mesh->getMesh(0);
    for (irr::u32 i = 0; frame != nullptr && i < frame->getMeshBufferCount(); ++i)
        if (frame->getMeshBuffer(i)->getVertexCount() != 0)
            return true;
    return false;
}

// Whether an OBJ file (by its name, as the loaders are chosen) has a face of more corners than
// a mesh buffer indexes. The OBJ loader gathers a face's corners and its fan of triangles before
// it looks at them: a line of ten million indices cost hundreds of megabytes and was kept.
bool ObjFaceTooLarge(const std::string &name, const std::string &bytes) {
    if (!EndsWithNoCase(name, ".obj"))
        return false;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    while (at < size) {
        while (at < size && blank(bytes[at]))
            ++at;
        const bool face = at + 1 < size && bytes[at] == 'f' && blank(bytes[at + 1]);
        std::size_t corners = 0;
        bool inCorner = false;
        for (; at < size && bytes[at] != '\n'; ++at) {
            const bool isBlank = blank(bytes[at]);
            if (face && !isBlank && !inCorner && ++corners > meshwire::kMostFaceCorners + 1)
                return true; // the "f" itself is counted as the first word
            inCorner = !isBlank;
        }
        ++at;
    }
    return false;
}

std::uint8_t LoadOne(irr::IrrlichtDevice *device, const std::string &name, std::string &bytes,
                     std::string &form) {
    if (ObjFaceTooLarge(name, bytes))
        return meshwire::kFaceTooLarge;
    // Files the loaders take on trust are held to what they read right first.
    if (EndsWithNoCase(name, ".oct") && !OctSound(bytes))
        return meshwire::kDamaged;
    if (EndsWithNoCase(name, ".ply")) {
        const PlyReadiness ply = MakePlyReady(bytes);
        if (ply == PlyReadiness::kDamaged)
            return meshwire::kDamaged;
        if (ply == PlyReadiness::kLineTooLong)
            return meshwire::kLineTooLong;
    }
    // Counts the file has no room for are refused before a loader sets memory aside for them.
    if (qorv::MeshCountsBeyondFile(bytes))
        return meshwire::kDamaged;
    // So is a text X file cut short: its reader builds what it read of a cut list, and some cuts
    // (one among the corners) send it out of its arrays.
    if (MeshLoadCheck::TextXCutShort(bytes))
        return meshwire::kDamaged;
    // So is an index that names no entry of its list: the loaders read through it unchecked.
    const std::string indexFault = MeshIndexFault(name, bytes);
    if (!indexFault.empty()) {
        form += indexFault;
        return meshwire::kBadIndex;
    }
    irr::scene::ISceneManager *scene = device->getSceneManager();
    irr::io::IReadFile *file =
        qorv::BytesReadFile::Borrowing(bytes.data(), bytes.size(), name.c_str());
    if (file == nullptr)
        return meshwire::kNotAMesh;
    std::uint8_t status = meshwire::kNotAMesh;
    {
        MeshLoadCheck check(device);
        irr::scene::IAnimatedMesh *mesh = scene->getMesh(file);
        if (mesh != nullptr)
            ClearUnsetVertexNumbers(mesh);
        if (mesh != nullptr && (check.Damaged() || !MeshNumbersFinite(mesh))) {
            status = meshwire::kDamaged;
        } else if (mesh != nullptr && !JointsWithinDepth(mesh)) {
            status = meshwire::kTooDeep;
        } else if (mesh != nullptr && !MeshWithinReach(mesh)) {
            status = meshwire::kBeyond;
        } else if (mesh != nullptr && !HasVertices(mesh)) {
            status = meshwire::kEmpty;
        } else if (mesh != nullptr) {
            status = WriteMeshForm(mesh, form) ? meshwire::kLoaded : meshwire::kTooLarge;
        }
    }
    file->drop();
    return status;
}

// The processor seconds every load has, and more for a big file.
long g_seconds = 5;

// The stack the loads run on, below it a guard no frame may touch: a fault there is a recursion
// that ran through the whole stack, told to the player as such (kStackSpent) instead of a crash.
std::uintptr_t g_guardLow = 0, g_guardHigh = 0;
const std::size_t kGuardBytes = 1u << 20; // wider than any loader's frame, so none steps over it

void OnFault(int signal, siginfo_t *info, void *) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (at >= g_guardLow && at < g_guardHigh && g_sending == 0) {
        const char reply[] = {
            meshwire::kResult, 1, 0, 0, 0, static_cast<char>(meshwire::kStackSpent)};
        std::size_t sent = 0;
        while (sent < sizeof reply) {
            const ssize_t n = ::send(kSocket, reply + sent, sizeof reply - sent, MSG_NOSIGNAL);
            if (n <= 0 && errno != EINTR)
                break;
            sent += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        ::_exit(0); // the loader's state is not to be trusted now
    }
    // Any other fault is the crash it was: the default action ends the process as it returns.
    ::signal(signal, SIG_DFL);
}

// Faults of the loads' thread are handled on a stack of their own, the loads' being spent.
void HandleFaults() {
    static char faultStack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = faultStack;
    alternate.ss_size = sizeof faultStack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
    ::sigaction(SIGBUS, &action, nullptr);
}

// Serves loads until the player closes the socket (the process then ends).
void *ServeLoads(void *) {
    HandleFaults();
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice *device = irr::createDeviceEx(parameters);
    if (device == nullptr)
        std::_Exit(1);
    irr::io::IFileSystem *fileSystem = device->getFileSystem();
    PlayerFiles *files = new PlayerFiles();
    fileSystem->addFileArchive(files); // keeps the reference given here
    // Kept for the life of the helper whether or not the driver takes a reference of its own.
    NamedPicture *pictures = new NamedPicture(device->getVideoDriver());
    device->getVideoDriver()->addExternalImageLoader(pictures);

    for (;;) {
        char kind = 0;
        std::string payload;
        SetSpace(RLIM_INFINITY); // the next file comes in under the start's limit alone
        Receive(kind, payload);
        if (kind != meshwire::kLoad)
            std::_Exit(1);
        std::size_t at = 0;
        std::string folder, name;
        if (!meshwire::TakeText(payload, at, folder) || !meshwire::TakeText(payload, at, name) ||
            at >= payload.size())
            std::_Exit(1);
        const bool diskAnswers = payload[at++] != 0;
        if (at >= payload.size())
            std::_Exit(1);
        g_fromAddress = payload[at++] != 0;
        std::string bytes(payload, at);
        payload.clear();
        payload.shrink_to_fit();
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            // A folder that is gone leaves relative names unfound, as in the player.
        }
        g_diskFirst = name.compare(0, 8, "qorvarc-") != 0 && !g_fromAddress;
        g_diskAnswers = g_diskFirst && diskAnswers;
        g_listings.clear(); // folders may change between loads
        AllowCpu(meshwire::LoadProcessorSeconds(g_seconds, bytes.size()) + 1);
        HoldLoadTo(bytes.size());
        std::string reply(1, '\0');
        try {
            const std::uint8_t status = LoadOne(device, name, bytes, reply);
            reply[0] = static_cast<char>(status);
        } catch (const std::bad_alloc &) {
            Send(meshwire::kResult, std::string(1, static_cast<char>(meshwire::kTooLarge)));
            std::_Exit(meshwire::kExitTooLarge); // the loader's state is not to be trusted now
        } catch (...) {
            Send(meshwire::kResult, std::string(1, static_cast<char>(meshwire::kNotAMesh)));
            std::_Exit(0);
        }
        if (reply[0] != static_cast<char>(meshwire::kLoaded) &&
            reply[0] != static_cast<char>(meshwire::kBadIndex))
            reply.resize(1);
        Send(meshwire::kResult, reply);
        // Nothing is kept from one load to the next (the player's files may change in between),
        // cleared while the player reads the reply.
        device->getSceneManager()->getMeshCache()->clear();
        device->getVideoDriver()->removeAllTextures();
    }
}

} // namespace

int main(int argc, char **argv) {
    const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 5;
    const long addressSpaceMb = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 2048;
    g_seconds = seconds;
    SetLimits(addressSpaceMb > 0 ? addressSpaceMb : 2048);
    // One heap for both threads: a heap of the loads' thread's own would be set aside whole (64
    // MiB) at its first allocation and counted as mapped before each load, beyond its limit.
    ::mallopt(M_ARENA_MAX, 1);

    // The loads run on a thread of a stack the helper sets itself, whatever the process's
    // stack limit, with its guard known.
    const std::size_t size = kGuardBytes + meshwire::kLoaderStackBytes;
    void *stack = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED || ::mprotect(stack, kGuardBytes, PROT_NONE) != 0)
        return 1;
    g_guardLow = reinterpret_cast<std::uintptr_t>(stack);
    g_guardHigh = g_guardLow + kGuardBytes;
    pthread_attr_t attributes;
    pthread_t loads;
    if (::pthread_attr_init(&attributes) != 0 ||
        ::pthread_attr_setstack(&attributes, static_cast<char *>(stack) + kGuardBytes,
                                meshwire::kLoaderStackBytes) != 0 ||
        platform::StartPosixThread(&loads, &attributes, "the mesh loader", ServeLoads, nullptr) !=
            0)
        return 1;
    ::pthread_join(loads, nullptr);
    return 0;
}
