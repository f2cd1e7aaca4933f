#include "scene/GuardedMeshLoad.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "UnZip.h"
#include "foundation/archive/ZipListing.h"
#include "foundation/FileSearch.h"
#include "foundation/HttpFile.h"
#include "foundation/LoadAhead.h"
#include "foundation/Log.h"
#include "foundation/LogQuiet.h"
#include "foundation/PathHelpers.h"
#include "foundation/archive/ZipRecords.h"
#include "platform/HelperProcess.h"
#include "platform/PathLayer.h"
#include "platform/ProgramFolder.h"
#include "scene/GuardedImageLoader.h"
#include "scene/MeshForm.h"
#include "scene/MeshHelperWire.h"
#include "scene/PlyForLoader.h"
#include "scene/SceneArchive.h"
#include "scene/SceneArchiveMount.h"
#include "scene/ScenePathArchive.h"

// Irrlicht's maker of a file system, which its headers leave out: a load ahead of its line
// needs one of its own, the device's being the drawing thread's.
namespace irr {
namespace io {
IFileSystem *createFileSystem();
} // namespace io
} // namespace irr

namespace qorv {

namespace {

//! The helper's processor time for one load: a loader that spins is stopped by this limit, and
//! only by it, so that a load's fate does not hang on how busy the machine is.
const int kSeconds = 5;
//! The wall-clock wait that stops a helper which used no processor time all along (one that
//! waits on nothing); a helper at work gets the same wait again, as often as it needs.
const int kWallSeconds = 6 * kSeconds;
//! The most a helper's standard error adds to the log line of its end.
const std::size_t kMostErrorBytes = 1500;
const long kHelperMemoryMb = 2048;
//! Largest mesh file, and largest file a loader may ask for beside it.
const long kMaxFileBytes = 256L * 1024 * 1024;
//! The most the mesh forms kept for the life of the process take together.
const std::size_t kKeptFormBytes = 32u << 20;

#if defined(__SANITIZE_ADDRESS__)
#define QORV_GUARD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QORV_GUARD_SANITIZED 1
#endif
#endif

//! Why a load ahead of its line ended: its line is gone. Never told, never kept.
const char kCancelled[] = "cancelled";

struct Outcome {
    bool loaded = false;
    std::string form; //!< the mesh form when loaded
    std::string why;  //!< else why not
};

// Two 64-bit sums taken eight bytes at a time, each word multiplied in and rotated so that every
// bit reaches every other, with the size: a key for the cache, not a secret. A collision would
// only give one checked file's mesh for another, never unchecked bytes.
std::string ContentKey(const std::string &name, const std::string &bytes) {
    std::uint64_t a = 0x9e3779b97f4a7c15ull;
    std::uint64_t b = 0xc2b2ae3d27d4eb4full;
    auto mix = [&a, &b](std::uint64_t word) {
        a = (a ^ word) * 0x100000001b3ull;
        a = (a << 31) | (a >> 33);
        b = (b + word) * 0xff51afd7ed558ccdull;
        b = (b << 27) | (b >> 37);
    };
    const char *data = bytes.data();
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        // A read ahead no longer wanted gives up here too (an empty key): the sum of a big
        // file takes a while.
        if ((at & ((4u << 20) - 1)) == 0 && LoadAhead::Cancelled())
            return std::string();
        std::uint64_t word;
        std::memcpy(&word, data + at, sizeof word);
        mix(word);
    }
    std::uint64_t last = 0;
    std::memcpy(&last, data + whole, bytes.size() - whole);
    mix(last);
    std::string key = name;
    key.push_back('\0');
    key.append(reinterpret_cast<const char *>(&a), sizeof a);
    key.append(reinterpret_cast<const char *>(&b), sizeof b);
    const std::uint64_t size = bytes.size();
    key.append(reinterpret_cast<const char *>(&size), sizeof size);
    return key;
}

// False, too, when a read ahead is no longer wanted (LoadAhead::Cancelled).
bool ReadFile(irr::io::IReadFile *file, std::string &bytes) {
    const long size = file->getSize();
    if (size < 0 || size > kMaxFileBytes)
        return false;
    // In pieces, the memory too, so that a read ahead of its line ends soon when it is not
    // wanted any more: memory touched for the first time is slow on a busy machine (a 24 MB
    // string made whole took 0.4-0.8 s there).
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(size));
    const long kPiece = 1L << 20;
    for (long at = 0; at < size; at += kPiece) {
        const long piece = std::min(kPiece, size - at);
        if (LoadAhead::Cancelled())
            return false;
        bytes.resize(static_cast<std::size_t>(at + piece));
        if (file->read(&bytes[at], static_cast<irr::u32>(piece)) != piece)
            return false;
    }
    return true;
}

// Whether a name without an archive prefix means to `fileSystem` what it means on disk (the case
// of its letters aside): it holds only the case-insensitive lookup and archives that answer
// prefixed names. The helper may then say itself that such a name is nowhere.
bool DiskAnswers(irr::io::IFileSystem *fileSystem) {
    for (irr::u32 i = 0; i < fileSystem->getFileArchiveCount(); ++i) {
        irr::io::IFileArchive *archive = fileSystem->getFileArchive(i);
        if (archive->getType() == ScenePathArchive::kType)
            continue;
        if (archive->getType() == SceneArchive::kType &&
            !static_cast<SceneArchive *>(archive)->GetRootNames())
            continue;
        return false;
    }
    return true;
}

SceneArchive *ArchiveOf(irr::io::IFileSystem *fileSystem, const irr::io::path &name,
                        irr::s32 &index);

class Helper {
public:
    //! `cancelled` (when given) ends the load soon once set: the helper is stopped and the
    //! outcome says "cancelled" (kCancelled), which is kept nowhere. With `fromAddress` (the
    //! mesh file came from an address) the names the file gives are held to what a script
    //! from an address may read (FileSearch::IsOffPage): one that is not is refused and told.
    Outcome Load(irr::io::IFileSystem *fileSystem, const std::string &name, std::string &bytes,
                 const std::atomic<bool> *cancelled, bool fromAddress) {
        Outcome outcome;
        m_cancelled = cancelled;
        m_fromAddress = fromAddress;
        m_meshName = name;
        m_meshFolder = name.compare(0, 1, "/") == 0 ? name.substr(0, name.rfind('/') + 1) : "";
        m_refused.clear();
        if (!m_process.Running() && !Start()) {
            outcome.why = "the mesh loader helper cannot be started";
            return outcome;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWallSeconds);
        double usedBefore = m_process.ProcessorSeconds();
        bool timedOut = false;
        bool idle = false;
        std::string request;
        char folder[4096];
        meshwire::PutText(request, ::getcwd(folder, sizeof folder) != nullptr ? folder : "");
        meshwire::PutText(request, name);
        request.push_back(DiskAnswers(fileSystem) ? 1 : 0);
        request.push_back(fromAddress ? 1 : 0);
        m_process.TakeErrors(0);
        bool ok = Send(meshwire::kLoad, request, bytes, deadline, timedOut);
        while (ok) {
            char kind = 0;
            std::string payload;
            bool waitingForHead = false;
            // A load ahead of its line waits in looks, to see whether it is still wanted.
            ok = Receive(kind, payload, deadline, NextLook(deadline), timedOut, waitingForHead);
            if (!ok && timedOut && waitingForHead && cancelled != nullptr &&
                std::chrono::steady_clock::now() < deadline) {
                if (cancelled->load()) {
                    Halt();
                    outcome.why = kCancelled;
                    return outcome;
                }
                timedOut = false;
                ok = true;
                continue;
            }
            if (!ok && timedOut && waitingForHead) {
                // Nothing of the reply has come: a helper still at work gets another wait (its
                // processor limit ends a spin); one that used no processor time is stopped.
                const double used = m_process.ProcessorSeconds();
                if (used > usedBefore) {
                    usedBefore = used;
                    timedOut = false;
                    deadline =
                        std::chrono::steady_clock::now() + std::chrono::seconds(kWallSeconds);
                    ok = true;
                    continue;
                }
                idle = true;
            }
            if (!ok)
                break;
            if (kind == meshwire::kResult && !payload.empty())
                return Result(std::move(payload));
            if (kind == meshwire::kExists || kind == meshwire::kOpen) {
                ok = Serve(fileSystem, kind, payload, deadline, timedOut);
                continue;
            }
            ok = false; // nonsense from the helper
        }
        const platform::HelperProcess::End end = m_process.Stop();
        if (end.signaled && end.signal == SIGXCPU)
            outcome.why = "took more than " +
                          std::to_string(meshwire::LoadProcessorSeconds(kSeconds, bytes.size())) +
                          " s of processor time";
        else if (idle)
            outcome.why = "the mesh loader helper used no processor time for " +
                          std::to_string(kWallSeconds) + " s";
        else if (timedOut)
            outcome.why = "the mesh loader helper took more than " + std::to_string(kWallSeconds) +
                          " s to take or give the data";
        else if (end.known && !end.signaled && end.exitCode == meshwire::kExitTooLarge)
            outcome.why = "too large";
        else if (end.known)
            outcome.why = "crashed";
        else
            outcome.why = "the mesh loader helper gave a malformed reply";
        outcome.why += LastWords();
        return outcome;
    }

private:
    bool Start() {
        m_reader.Clear();
        const std::string folder = platform::ProgramFolder::EngineFolder();
        std::vector<std::string> environment;
#ifdef QORV_GUARD_SANITIZED
        // Its memory limit where the address-space limit cannot be set; its reports would only
        // repeat the crash the player reports.
        const char *options = std::getenv("ASAN_OPTIONS");
        environment.push_back(
            std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") +
            ":detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=" +
            std::to_string(kHelperMemoryMb) +
            ":hard_rss_limit_mb=" + std::to_string(kHelperMemoryMb));
#endif
        return !folder.empty() &&
               m_process.Start(folder + "/qorv-meshload",
                               {std::to_string(kSeconds), std::to_string(kHelperMemoryMb)},
                               environment);
    }

    bool Send(char kind, const std::string &head, const std::string &tail,
              platform::HelperProcess::Deadline deadline, bool &timedOut) {
        const std::uint64_t total = head.size() + tail.size();
        if (total > meshwire::kMaxMessage)
            return false;
        std::uint32_t size = static_cast<std::uint32_t>(total);
        iovec pieces[] = {{&kind, 1},
                          {&size, sizeof size},
                          {const_cast<char *>(head.data()), head.size()},
                          {const_cast<char *>(tail.data()), tail.size()}};
        // A load ahead sees between looks whether it is still wanted: a helper that has not
        // begun to read (one just started, on a busy machine) keeps its socket full for long.
        for (;;) {
            if (Unwanted())
                return false;
            const platform::HelperProcess::Deadline look = NextLook(deadline);
            bool lookEnded = false;
            if (m_process.Write(pieces, 4, look, lookEnded))
                return true; // the pieces are used up as they go: the next look goes on
            if (!lookEnded || look >= deadline) {
                timedOut = lookEnded;
                return false;
            }
        }
    }

    // `waitingForHead` tells, on failure, that no byte of the message had come: the call may
    // then be made again.
    // The head is waited for until `headDeadline`, the rest until `deadline`.
    bool Receive(char &kind, std::string &payload, platform::HelperProcess::Deadline deadline,
                 platform::HelperProcess::Deadline headDeadline, bool &timedOut,
                 bool &waitingForHead) {
        // A message's head is waited for before it is read: the helper is still at work then.
        return m_reader.Next(
            kind, payload, [&](char *data, std::size_t least, std::size_t most, bool head) {
                waitingForHead = head;
                if (head || m_cancelled == nullptr)
                    return m_process.ReadSome(data, least, most, head ? headDeadline : deadline,
                                              timedOut, head);
                // A load ahead takes the rest of a reply as it comes, and looks between
                // whether it is still wanted.
                std::size_t got = 0;
                while (got < least && !Unwanted()) {
                    const platform::HelperProcess::Deadline look = NextLook(deadline);
                    bool lookEnded = false;
                    const std::size_t n =
                        m_process.ReadSome(data + got, 1, least - got, look, lookEnded, false);
                    if (n == 0 && lookEnded && look < deadline)
                        continue;
                    if (n == 0) {
                        timedOut = lookEnded;
                        break;
                    }
                    got += n;
                }
                return got;
            });
    }

    // Stops the helper when what it said is not wanted: its standard error file goes with it,
    // so a stopped helper holds no descriptor.
    void Halt() {
        m_process.Stop();
        m_process.DropErrors();
    }

    // What the helper wrote to its standard error before it ended (a sanitizer's report, a
    // library's complaint), as one piece of the log line: its lines joined by " | ". The file
    // is let go once read.
    std::string LastWords() {
        std::string text = m_process.TakeErrors(kMostErrorBytes);
        m_process.DropErrors();
        std::string joined;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(at, end - at);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (!line.empty())
                joined += (joined.empty() ? "" : " | ") + line;
            at = end + 1;
        }
        return joined.empty() ? std::string() : " (its last words: " + joined + ")";
    }

    // A file request of the loader, answered from this player's file system.
    bool Serve(irr::io::IFileSystem *fileSystem, char kind, const std::string &payload,
               platform::HelperProcess::Deadline deadline, bool &timedOut) {
        std::size_t at = kind == meshwire::kOpen ? 1 : 0;
        std::string name;
        if (payload.size() < at || !meshwire::TakeText(payload, at, name))
            return false;
        std::string answer(1, '\0');
        std::string bytes;
        if (Refused(fileSystem, name)) {
            meshwire::PutText(answer, name); // found nowhere: nothing of that name is opened
        } else if (kind == meshwire::kExists) {
            answer[0] = fileSystem->existFile(name.c_str()) ? 1 : 0;
            meshwire::PutText(answer, name);
        } else if (irr::io::IReadFile *file = fileSystem->createAndOpenFile(name.c_str())) {
            const bool nameOnly = payload[0] != 0;
            if (nameOnly || ReadFile(file, bytes)) {
                answer[0] = 1;
                meshwire::PutText(answer, file->getFileName().c_str());
            } else {
                bytes.clear();
            }
            file->drop();
        }
        return Send(meshwire::kAnswer, answer, answer[0] != 0 ? bytes : std::string(), deadline,
                    timedOut);
    }

    Outcome Result(std::string &&payload) {
        Outcome outcome;
        switch (static_cast<std::uint8_t>(payload[0])) {
        case meshwire::kLoaded:
            outcome.loaded = true;
            outcome.form = std::move(payload);
            outcome.form.erase(0, 1);
            break;
        case meshwire::kTooLarge:
            Halt();
            outcome.why = "too large";
            break;
        case meshwire::kDamaged:
            outcome.why = "damaged";
            break;
        case meshwire::kEmpty:
            outcome.why = "it holds nothing to draw";
            break;
        case meshwire::kBeyond:
            outcome.why = kBeyondReach;
            break;
        case meshwire::kFaceTooLarge:
            outcome.why =
                "a face has more than " + std::to_string(meshwire::kMostFaceCorners) + " corners";
            break;
        case meshwire::kTooDeep:
            outcome.why = kJointsTooDeep;
            break;
        case meshwire::kStackSpent:
            Halt(); // it ended after its answer
            outcome.why = "it nests deeper than the loader's " +
                          std::to_string(meshwire::kLoaderStackBytes >> 20) + " MiB stack holds";
            break;
        case meshwire::kLineTooLong:
            outcome.why = "a line is longer than the " + std::to_string(kPlyLongestLine) +
                          " bytes the PLY loader reads";
            break;
        case meshwire::kBadIndex:
            // The helper's words, held to a line of printable text.
            outcome.why = payload.substr(1, 240);
            for (char &c : outcome.why)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                    c = '?';
            if (outcome.why.empty())
                outcome.why = "an index names nothing in its list";
            break;
        default:
            outcome.why = "not a mesh the player reads";
            break;
        }
        return outcome;
    }

    //! How long a load ahead waits for the helper at most between two looks at its flag.
    static constexpr std::chrono::milliseconds kLook{50};

    bool Unwanted() const {
        return m_cancelled != nullptr && m_cancelled->load();
    }
    //! Until `deadline`, or for a load ahead until its next look.
    platform::HelperProcess::Deadline NextLook(platform::HelperProcess::Deadline deadline) const {
        return m_cancelled == nullptr
                   ? deadline
                   : std::min(deadline, std::chrono::steady_clock::now() + kLook);
    }

    // Whether the mesh file (one from an address) may not read `name`. It reads its own folder
    // (where its loader looks beside it) and its content archive. An absolute path or a name
    // that climbs out, as a script from an address may not name, is refused and told once a
    // load, as the file wrote it (the loader also tries it joined to the mesh's folder). A
    // relative name no archive holds is not looked for in the current folder.
    bool Refused(irr::io::IFileSystem *fileSystem, const std::string &name) {
        if (!m_fromAddress)
            return false;
        std::string written = name;
        const bool inFolder =
            !m_meshFolder.empty() && name.compare(0, m_meshFolder.size(), m_meshFolder) == 0;
        if (inFolder)
            written = name.substr(m_meshFolder.size());
        if (!OffPage(written)) {
            if (inFolder)
                return false;
            irr::s32 index = -1;
            return ArchiveOf(fileSystem, name.c_str(), index) == nullptr;
        }
        if (m_refused.insert(written).second) {
            std::string shown = written.substr(0, 240);
            for (char &c : shown)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    c = '?';
            Log(__FILE__, __LINE__)(3,
                                    "Mesh: [%s] names '%s': a model from an address reads only "
                                    "what its address and the installed data hold, and the name "
                                    "is refused.",
                                    m_meshName.c_str(), shown.c_str());
        }
        return true;
    }

    // The rule of a script from an address (FileSearch::IsOffPage), which looks at ASCII
    // separators, dots and a drive's colon only: each byte of the name stands for itself.
    static bool OffPage(const std::string &name) {
        WSTRING wide;
        for (const char c : name)
            wide.push_back(static_cast<WCS16>(static_cast<unsigned char>(c)));
        return FileSearch::IsOffPage(wide.c_str());
    }

    platform::HelperProcess m_process;
    meshwire::MessageReader m_reader;
    const std::atomic<bool> *m_cancelled = nullptr; //!< the load's own, while it runs
    bool m_fromAddress = false;                     //!< the load's own, while it runs
    std::string m_meshName;                         //!< the load's own, while it runs
    std::string m_meshFolder; //!< the folder of a mesh on disk ("/…/"), while it loads
    std::set<std::string> m_refused;                //!< the names told, while it runs
};

// A helper and the lock its loads take turns by.
struct HelperTurn {
    std::mutex lock;
    Helper helper;
};

// Never destroyed: a helper may still run when the process ends, and sees its socket close.
// The drawing thread's loads and the loads ahead of their lines each have a helper of their
// own: a frame never waits behind a load ahead, which may take seconds.
HelperTurn &FrameHelper() {
    static HelperTurn *turn = new HelperTurn;
    return *turn;
}
HelperTurn &AheadHelper() {
    static HelperTurn *turn = new HelperTurn;
    return *turn;
}

// Shared, so that a mesh read from a kept form does not copy it first; under OutcomesLock().
std::unordered_map<std::string, std::shared_ptr<const Outcome>> &Outcomes() {
    static auto *outcomes = new std::unordered_map<std::string, std::shared_ptr<const Outcome>>;
    return *outcomes;
}
std::mutex &OutcomesLock() {
    static std::mutex *lock = new std::mutex;
    return *lock;
}
std::shared_ptr<const Outcome> FindOutcome(const std::string &key) {
    std::lock_guard<std::mutex> hold(OutcomesLock());
    const auto known = Outcomes().find(key);
    return known != Outcomes().end() ? known->second : nullptr;
}

// Keeps `outcome` for loads of the same file to come while the forms kept stay within
// kKeptFormBytes: a big mesh's form, which its line holds while it needs it, is not kept for
// the life of the process.
std::shared_ptr<const Outcome> KeepOutcome(const std::string &key,
                                           std::shared_ptr<const Outcome> outcome) {
    static std::size_t kept = 0;
    std::lock_guard<std::mutex> hold(OutcomesLock());
    if (kept + outcome->form.size() > kKeptFormBytes)
        return outcome;
    const auto placed = Outcomes().emplace(key, std::move(outcome));
    if (placed.second)
        kept += placed.first->second->form.size();
    return placed.first->second;
}

// Takes `turn`'s lock; a load ahead (`cancelled` given) waits for it only while it is wanted.
bool TakeTurn(std::unique_lock<std::mutex> &hold, const std::atomic<bool> *cancelled) {
    if (cancelled == nullptr) {
        hold.lock();
        return true;
    }
    while (!hold.try_lock()) {
        if (cancelled->load())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The outcome kept for the file's name and bytes, loaded by the helper when there is none. A
// load ended by `cancelled` gives null and is not kept.
std::shared_ptr<const Outcome> KeptOutcome(irr::io::IFileSystem *fileSystem,
                                           const std::string &fileName, std::string &bytes,
                                           const std::atomic<bool> *cancelled, bool fromAddress) {
    // Any load on a worker (a weighing, too) is a load ahead: it ends with its read.
    if (cancelled == nullptr)
        cancelled = LoadAhead::CancelFlag();
    std::string key = ContentKey(fileName, bytes);
    if (key.empty())
        return nullptr;
    key.push_back(fromAddress ? 'A' : 'L'); // the names it gives are read otherwise
    if (std::shared_ptr<const Outcome> known = FindOutcome(key))
        return known;
    HelperTurn &turn = cancelled != nullptr ? AheadHelper() : FrameHelper();
    std::unique_lock<std::mutex> hold(turn.lock, std::defer_lock);
    if (!TakeTurn(hold, cancelled))
        return nullptr;
    // Loaded by the other helper meanwhile, or by the load this one waited behind.
    if (std::shared_ptr<const Outcome> known = FindOutcome(key))
        return known;
    Outcome outcome = turn.helper.Load(fileSystem, fileName, bytes, cancelled, fromAddress);
    if (cancelled != nullptr && cancelled->load())
        return nullptr;
    return KeepOutcome(key, std::make_shared<const Outcome>(std::move(outcome)));
}

// A texture a mesh built on a worker names: the worker may not use the driver, so the line puts
// the driver's texture of that name in its place (PutTextures) before anything draws the mesh.
class NamedTexture : public irr::video::ITexture {
public:
    explicit NamedTexture(const irr::io::path &name) : irr::video::ITexture(name) {}
    void *lock(irr::video::E_TEXTURE_LOCK_MODE, irr::u32) override { return nullptr; }
    void unlock() override {}
    const irr::core::dimension2d<irr::u32> &getOriginalSize() const override { return m_size; }
    const irr::core::dimension2d<irr::u32> &getSize() const override { return m_size; }
    irr::video::E_DRIVER_TYPE getDriverType() const override { return irr::video::EDT_NULL; }
    irr::video::ECOLOR_FORMAT getColorFormat() const override { return irr::video::ECF_A8R8G8B8; }
    irr::u32 getPitch() const override { return 0; }
    void regenerateMipMapLevels(void *) override {}

private:
    irr::core::dimension2d<irr::u32> m_size;
};

//! What a load ahead of its line hands the line's LoadGuardedMesh: the outcome, or why there
//! is none, and the mesh built from it (building a big one takes longer than a frame).
struct PreparedMesh {
    std::shared_ptr<const Outcome> outcome;
    std::string why;
    bool built = false;                        //!< the form was read: `mesh`, or `formWhy`
    irr::scene::IAnimatedMesh *mesh = nullptr; //!< one reference, the line's once taken
    std::string formWhy;
    std::vector<NamedTexture *> textures; //!< in the mesh's materials until the line's turn

    PreparedMesh() = default;
    PreparedMesh(const PreparedMesh &) = delete;
    PreparedMesh &operator=(const PreparedMesh &) = delete;
    ~PreparedMesh() {
        if (mesh != nullptr)
            mesh->drop();
        for (NamedTexture *texture : textures)
            texture->drop();
    }
};

// Builds the mesh of a loaded outcome on the worker, its textures only named.
void BuildAhead(irr::scene::ISceneManager *sceneManager, PreparedMesh &prepared) {
    if (prepared.outcome == nullptr || !prepared.outcome->loaded)
        return;
    const std::string &form = prepared.outcome->form;
    prepared.mesh = ReadMeshForm(
        form.data(), form.size(), sceneManager,
        [&prepared](const irr::io::path &name) -> irr::video::ITexture * {
            prepared.textures.push_back(new NamedTexture(name));
            return prepared.textures.back();
        },
        &prepared.formWhy, LoadAhead::CancelFlag());
    prepared.built = true;
}

// The driver's textures in place of the names in one buffer's material.
void PutTextures(irr::scene::IMesh *mesh, irr::video::IVideoDriver *driver) {
    for (irr::u32 b = 0; mesh != nullptr && b < mesh->getMeshBufferCount(); ++b) {
        irr::video::SMaterial &material = mesh->getMeshBuffer(b)->getMaterial();
        for (irr::u32 l = 0; l < irr::video::MATERIAL_MAX_TEXTURES; ++l) {
            irr::video::ITexture *&texture = material.TextureLayer[l].Texture;
            if (texture != nullptr)
                texture = MeshTexture(driver, texture->getName().getPath());
        }
    }
}

// The driver's textures in place of the names a mesh built ahead holds (BuildAhead): in each
// frame of a mesh of whole frames, else in the buffers of the mesh itself, which a skinned or
// keyframed mesh draws every frame with.
void PutTextures(irr::scene::IAnimatedMesh *mesh, irr::video::IVideoDriver *driver) {
    if (auto *plain = dynamic_cast<irr::scene::SAnimatedMesh *>(mesh)) {
        for (irr::u32 m = 0; m < plain->Meshes.size(); ++m)
            PutTextures(plain->Meshes[m], driver);
    } else {
        PutTextures(static_cast<irr::scene::IMesh *>(mesh), driver);
    }
}

void LogFailure(const irr::io::path &name, const std::string &why) {
    Log(__FILE__, __LINE__)(1, "Mesh: [%s] cannot be loaded: %s.", name.c_str(), why.c_str());
}

// The content archive of `fileSystem` that answers `name`, as the file system's own search
// finds it (its archives in order), with the member's index; null when the name means a file
// on disk or nothing.
SceneArchive *ArchiveOf(irr::io::IFileSystem *fileSystem, const irr::io::path &name,
                        irr::s32 &index) {
    for (irr::u32 i = 0; i < fileSystem->getFileArchiveCount(); ++i) {
        irr::io::IFileArchive *archive = fileSystem->getFileArchive(i);
        if (archive->getType() == SceneArchive::kType) {
            SceneArchive *scene = static_cast<SceneArchive *>(archive);
            index = scene->FindMember(name);
            if (index >= 0)
                return scene;
        } else if (archive->getType() != ScenePathArchive::kType ||
                   static_cast<ScenePathArchive *>(archive)->Find(name) >= 0) {
            return nullptr;
        }
    }
    return nullptr;
}

// The file `name` means to `fileSystem` loaded through the helper (or its kept outcome), or
// null and why not. `cancelled` (when given) ends it soon once set: null and kCancelled.
std::shared_ptr<const Outcome> ReadOutcome(irr::io::IFileSystem *fileSystem,
                                           const irr::io::path &name,
                                           const std::atomic<bool> *cancelled, std::string &why) {
    // A member is refused at a look at its listed size, before it is unpacked.
    irr::s32 index = -1;
    std::string archivePath;
    if (SceneArchive *archive = ArchiveOf(fileSystem, name, index)) {
        if (archive->getFileList()->getFileSize(static_cast<irr::u32>(index)) >
            static_cast<irr::u32>(kMaxFileBytes)) {
            why = "too large";
            return nullptr;
        }
        archivePath = platform::SystemPathNarrow(archive->GetArchivePath().c_str());
    }
    irr::io::IReadFile *file = fileSystem->createAndOpenFile(name);
    if (file == nullptr) {
        why = "there is no such file";
        return nullptr;
    }
    std::string bytes;
    const std::string fileName = file->getFileName().c_str();
    const bool read = ReadFile(file, bytes);
    const long size = file->getSize();
    file->drop();
    if (cancelled != nullptr && cancelled->load()) {
        why = kCancelled;
        return nullptr;
    }
    if (!read) {
        why = size > kMaxFileBytes ? "too large" : "it cannot be read";
        return nullptr;
    }
    if (cancelled != nullptr && cancelled->load()) {
        why = kCancelled;
        return nullptr;
    }
    // A file downloaded from an address (or a member of one) came from there, whatever script
    // named it.
    const bool fromAddress = HttpFile::IsDownloaded(archivePath.empty() ? fileName : archivePath);
    std::shared_ptr<const Outcome> kept =
        KeptOutcome(fileSystem, fileName, bytes, cancelled, fromAddress);
    if (kept == nullptr)
        why = kCancelled;
    return kept;
}

// Which read ahead a load of `name` takes: the file on disk (`path`, no member), or the member
// of an archive file (`path` and the member's stored name); its size goes to `size`. False
// when the name means nothing.
bool ReadIdentity(irr::io::IFileSystem *fileSystem, const irr::io::path &name, std::string &path,
                  std::string &member, long long &size) {
    irr::s32 index = -1;
    if (SceneArchive *archive = ArchiveOf(fileSystem, name, index)) {
        path = platform::SystemPathNarrow(archive->GetArchivePath().c_str());
        member = archive->Members()[static_cast<std::size_t>(index)]->storedNameA;
        size = archive->getFileList()->getFileSize(static_cast<irr::u32>(index));
        return !path.empty();
    }
    irr::io::IReadFile *file = fileSystem->createAndOpenFile(name);
    if (file == nullptr)
        return false;
    path = file->getFileName().c_str();
    member.clear();
    size = file->getSize();
    file->drop();
    return true;
}

// What the pictures the mesh file at `path` names decode to, of those read ahead with it
// (GiveGuardedPicture). The file is loaded through the helper to learn their names: a small
// file's load takes a few milliseconds, and its outcome is kept for the read or the line.
long long NamedPicturesWeight(const std::string &path) {
    irr::io::IFileSystem *fileSystem = NewGuardedMeshFileSystem();
    if (fileSystem == nullptr)
        return 0;
    std::string why;
    const std::shared_ptr<const Outcome> outcome =
        ReadOutcome(fileSystem, path.c_str(), nullptr, why);
    fileSystem->drop();
    if (outcome == nullptr || !outcome->loaded)
        return 0; // its line tells why
    long long weight = 0;
    for (const std::string &name : MeshFormTextureNames(outcome->form.data(), outcome->form.size()))
        weight += GuardedMeshPictureWeight(name);
    return weight;
}

} // namespace

long long GuardedMeshWeight(const std::string &path, const std::string &name) {
    if (IsArchiveFileA(name.c_str())) {
        // An archive of many members is listed on a worker too.
        if (!ZipListing::Quick(name.c_str(), ZIP_ACCEPT_BOM | ZIP_ACCEPT_QRZ))
            return LoadAhead::kLeastBytes;
        // What its model member unpacks to. The listing tells nothing here: the line tells
        // what is wrong with the archive when it opens it.
        LogQuiet quiet;
        const std::shared_ptr<const ZipListing> listing =
            ZipListing::Of(name.c_str(), ZIP_ACCEPT_BOM | ZIP_ACCEPT_QRZ);
        if (!listing)
            return 0;
        const std::vector<ZipFileEntry> &entries = listing->Entries();
        const std::ptrdiff_t found = UnZip::FindCGDataEntry(entries);
        if (found < 0)
            return 0;
        const long long size = entries[static_cast<std::size_t>(found)].descriptor.uncompressedSize;
        if (size > kMaxFileBytes)
            return 0;
        // A small mesh is worth reading ahead for the big pictures beside it.
        return size >= LoadAhead::kLeastBytes ? size : size + ArchivedPicturesWeight(name, entries);
    }
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || info.st_size > kMaxFileBytes)
        return 0;
    // A small mesh is worth reading ahead for the big pictures it names.
    const long long size = static_cast<long long>(info.st_size);
    return size >= LoadAhead::kLeastBytes ? size : size + NamedPicturesWeight(path);
}

bool GuardedMeshReadsAhead(irr::scene::ISceneManager *sceneManager) {
    return sceneManager != nullptr && DiskAnswers(sceneManager->getFileSystem());
}

irr::io::IFileSystem *NewGuardedMeshFileSystem() {
    irr::io::IFileSystem *fileSystem = irr::io::createFileSystem();
    if (fileSystem != nullptr)
        ScenePathArchive::Mount(fileSystem);
    return fileSystem;
}

void GiveGuardedMesh(irr::io::IFileSystem *fileSystem, irr::scene::ISceneManager *sceneManager,
                     const irr::io::path &name, const std::atomic<bool> &cancelled) {
    std::string path;
    std::string member;
    long long size = 0;
    if (fileSystem == nullptr || cancelled || name.empty() ||
        !ReadIdentity(fileSystem, name, path, member, size))
        return;
    // A small file counts the pictures it names too (on disk, its load is kept for the read),
    // a small member the pictures beside it. A read runs on a thread of its own: the archive
    // of a model's many parts is weighed once a read.
    thread_local std::unordered_map<std::string, long long> archivePictures;
    long long weight = size;
    if (member.empty()) {
        weight = GuardedMeshWeight(path, path);
    } else if (size < LoadAhead::kLeastBytes) {
        auto known = archivePictures.find(path);
        if (known == archivePictures.end())
            known = archivePictures.emplace(path, ArchivedPicturesWeight(path)).first;
        weight += known->second;
    }
    if (weight < LoadAhead::kLeastBytes)
        return;
    std::shared_ptr<PreparedMesh> prepared = std::make_shared<PreparedMesh>();
    prepared->outcome = ReadOutcome(fileSystem, name, &cancelled, prepared->why);
    if (prepared->outcome == nullptr && prepared->why == kCancelled)
        return;
    LoadAhead::Point("mesh-build");
    if (cancelled)
        return;
    BuildAhead(sceneManager, *prepared);
    if (cancelled)
        return;
    // The pictures it names are decoded here too: the line makes their textures.
    std::set<std::string> pictures;
    for (const NamedTexture *texture : prepared->textures)
        pictures.insert(texture->getName().getPath().c_str());
    LoadAhead::Give(kGuardedMeshRead, path, member, std::move(prepared));
    for (const std::string &picture : pictures)
        GiveGuardedPicture(picture, cancelled,
                           sceneManager != nullptr ? sceneManager->getVideoDriver() : nullptr,
                           fileSystem);
}

LoadAhead::Work GuardedMeshRead(irr::scene::ISceneManager *sceneManager) {
    // Names the loader asks for beside the file are answered as a disk-only file system
    // answers them (with the archive the mesh comes from), which is what this player's answers
    // only while no archive answers plain names; otherwise the file is read in its line's frame.
    if (!GuardedMeshReadsAhead(sceneManager))
        return LoadAhead::Work();
    return [sceneManager](const std::string &path, const std::string &name,
                          const std::atomic<bool> &cancelled) -> LoadAhead::Result {
        irr::io::IFileSystem *fileSystem = NewGuardedMeshFileSystem();
        if (fileSystem == nullptr)
            return nullptr;
        if (IsArchiveFileA(name.c_str())) {
            // The model member, as the line's open finds it, with the names its loader asks for
            // answered from the archive's root too, as while the line loads it.
            std::shared_ptr<SceneArchiveMount> mount;
            CSTRING member;
            {
                LogQuiet listing; // the line's own open tells what is wrong with the archive
                mount = SceneArchiveMount::OpenModel(fileSystem, name.c_str(), member);
            }
            if (mount != nullptr) {
                mount->Archive().SetRootNames(true);
                GiveGuardedMesh(fileSystem, sceneManager, mount->MemberPath(member.c_str()),
                                cancelled);
                mount->Archive().SetRootNames(false);
            }
        } else {
            GiveGuardedMesh(fileSystem, sceneManager, path.c_str(), cancelled);
        }
        fileSystem->drop();
        return nullptr;
    };
}

bool GuardedMeshHeld(irr::scene::ISceneManager *sceneManager, const std::string &path) {
    return sceneManager != nullptr && !path.empty() &&
           sceneManager->getMeshCache()->getMeshByName(irr::io::path(path.c_str())) != nullptr;
}

int GuardedMeshSeconds() {
    return kSeconds;
}

irr::scene::IAnimatedMesh *LoadGuardedMesh(irr::scene::ISceneManager *sceneManager,
                                           const irr::io::path &name) {
    if (sceneManager == nullptr || name.empty())
        return nullptr;
    irr::scene::IMeshCache *cache = sceneManager->getMeshCache();
    if (irr::scene::IAnimatedMesh *mesh = cache->getMeshByName(name))
        return mesh;
    irr::io::IFileSystem *fileSystem = sceneManager->getFileSystem();
    // Loaded ahead of the line when it is big (GuardedMeshRead, GiveGuardedMesh), else now.
    std::shared_ptr<PreparedMesh> prepared;
    std::string path;
    std::string member;
    long long size = 0;
    if (ReadIdentity(fileSystem, name, path, member, size))
        prepared = LoadAhead::Take<PreparedMesh>(kGuardedMeshRead, path, member);
    std::string why;
    std::shared_ptr<const Outcome> kept;
    if (prepared != nullptr) {
        kept = prepared->outcome;
        why = prepared->why;
    } else {
        kept = ReadOutcome(fileSystem, name, nullptr, why);
    }
    if (kept == nullptr) {
        LogFailure(name, why);
        return nullptr;
    }
    const Outcome &outcome = *kept;
    if (!outcome.loaded) {
        LogFailure(name, outcome.why);
        return nullptr;
    }
    irr::video::IVideoDriver *driver = sceneManager->getVideoDriver();
    irr::scene::IAnimatedMesh *mesh = nullptr;
    if (prepared != nullptr && prepared->built) {
        mesh = prepared->mesh;
        prepared->mesh = nullptr;
        why = prepared->formWhy;
        if (mesh != nullptr)
            PutTextures(mesh, driver);
    } else {
        mesh = ReadMeshForm(
            outcome.form.data(), outcome.form.size(), sceneManager,
            [driver](const irr::io::path &texture) -> irr::video::ITexture * {
                return MeshTexture(driver, texture);
            },
            &why);
    }
    if (mesh == nullptr) {
        // A well-formed reply whose later keyframes reach too far is no fault of the helper's.
        LogFailure(name, why == kBeyondReach || why == kJointsTooDeep
                             ? why
                             : "the mesh loader helper gave a malformed reply (" + why + ")");
        return nullptr;
    }
    cache->addMesh(name, mesh);
    mesh->drop();
    return mesh;
}

} // namespace qorv
