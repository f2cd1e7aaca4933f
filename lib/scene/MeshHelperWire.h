#pragma once
// The talk between the player and its mesh loader helper over one stream socket. Every message
// is a kind byte, a 32-bit length and that many bytes. The player asks for a load; while the
// helper loads it asks the player whether files exist and for their bytes (a material library,
// an archive member), so that it sees the player's own file system: archives, names in any case.
// Pictures are never sent: the helper only learns under which name the player finds them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace qorv {
namespace meshwire {

// Player to helper.
//! folder, name, disk-answers byte, from-address byte (the player answers the names the file
//! gives, each, and refuses some), bytes of the mesh file
const char kLoad = 'L';
const char kAnswer = 'A'; //!< found byte, the name the file system gives it, its bytes
// Helper to player.
const char kExists = 'E'; //!< name: does the file exist?
const char kOpen = 'O';   //!< name-only byte, name: the file's name and (unless name-only) bytes
const char kResult = 'R'; //!< status byte, then the mesh form or nothing

enum Status : std::uint8_t {
    kLoaded = 0,
    kNotAMesh = 1,     //!< no loader made a mesh of it
    kTooLarge = 2,     //!< the loader ran out of its memory limit
    kDamaged = 3,      //!< the loader said the file is damaged
    kEmpty = 4,        //!< the loader made a mesh without a single vertex (SMF does of any bytes)
    kBeyond = 5,       //!< a vertex can be drawn too far out (MeshWithinReach)
    kFaceTooLarge = 6, //!< an OBJ face has more corners than a mesh buffer indexes
    kTooDeep = 7,      //!< its joints nest deeper than kMostJointDepth (scene/MeshForm.h)
    kStackSpent = 8,   //!< the loader's recursion ran through its whole stack (kLoaderStackBytes)
    kLineTooLong = 9,  //!< a text PLY line longer than its loader reads (scene/PlyForLoader.h)
    kBadIndex = 10, //!< an index names no entry of its list (scene/MeshIndices.h); its words follow
};

//! The stack the helper's loads run on, as a process's main thread has, out of the load's memory
//! (LoadMemoryBytes): the loaders read nested data by recursion, one call a level, so a file
//! nested deeper than this holds is refused (kStackSpent) rather than overrunning it.
const std::size_t kLoaderStackBytes = 8u << 20;

//! The most corners an OBJ face may have: a mesh buffer indexes no more vertices than this.
const std::size_t kMostFaceCorners = 65535;

//! The helper's exit code after a load that ran out of memory.
const int kExitTooLarge = 3;
//! The descriptor of the socket in the helper.
const int kHelperSocket = 3;

//! The processor time one load may take: `seconds` (the helper's start argument) and one more
//! second for each 4 MiB of the mesh file, so that a big file within its cap loads (a 150 MB
//! OBJ takes about 15 s) while a small one that spins is still stopped within `seconds`.
inline long LoadProcessorSeconds(long seconds, std::uint64_t meshBytes) {
    return seconds + static_cast<long>(meshBytes / (4u * 1024u * 1024u));
}

//! The memory one load may take beyond what the helper maps as it begins (its code, the mesh
//! file's bytes): a floor for the loaders' own tables and a small multiple of the file, so that
//! every format is held in proportion to its file whatever counts its headers give.
const std::uint64_t kLoadMemoryFloor = 64u * 1024u * 1024u;
const std::uint64_t kLoadMemoryTimes = 8;
inline std::uint64_t LoadMemoryBytes(std::uint64_t meshBytes) {
    return kLoadMemoryFloor + kLoadMemoryTimes * meshBytes;
}

//! Most bytes one message may hold.
const std::uint32_t kMaxMessage = 512u * 1024u * 1024u;

inline void PutText(std::string &out, const std::string &text) {
    const std::uint32_t size = static_cast<std::uint32_t>(text.size());
    out.append(reinterpret_cast<const char *>(&size), sizeof size);
    out += text;
}

//! Takes a length-prefixed text from `data` at `at`; false when it runs past `size`.
inline bool TakeText(const std::string &data, std::size_t &at, std::string &text) {
    std::uint32_t size = 0;
    if (data.size() - at < sizeof size)
        return false;
    std::memcpy(&size, data.data() + at, sizeof size);
    at += sizeof size;
    if (data.size() - at < size)
        return false;
    text.assign(data, at, size);
    at += size;
    return true;
}

//! Cuts messages out of what the socket gives, taking as much as has come in one read: a small
//! message costs one read instead of two. `receive(data, least, most, head)` reads at least
//! `least` and at most `most` bytes and gives how many, 0 on failure; `head` is set while a
//! message's head is awaited.
class MessageReader {
public:
    template <typename Receive> bool Next(char &kind, std::string &payload, Receive &&receive) {
        const std::size_t kHead = 5;
        if (m_end - m_at < kHead) {
            if (m_buffer.size() < kChunk)
                m_buffer.resize(kChunk);
            std::memmove(&m_buffer[0], m_buffer.data() + m_at, m_end - m_at);
            m_end -= m_at;
            m_at = 0;
            const std::size_t n = receive(&m_buffer[m_end], kHead - m_end, kChunk - m_end, true);
            if (n == 0)
                return false;
            m_end += n;
        }
        kind = m_buffer[m_at];
        std::uint32_t size = 0;
        std::memcpy(&size, m_buffer.data() + m_at + 1, sizeof size);
        m_at += kHead;
        if (size > kMaxMessage)
            return false;
        payload.resize(size);
        const std::size_t have = std::min<std::size_t>(size, m_end - m_at);
        if (have != 0)
            std::memcpy(&payload[0], m_buffer.data() + m_at, have);
        m_at += have;
        if (m_at == m_end)
            m_at = m_end = 0;
        const std::size_t rest = size - have;
        return rest == 0 || receive(&payload[have], rest, rest, false) == rest;
    }
    //! Forgets what was read ahead (a new helper starts a new stream).
    void Clear() { m_at = m_end = 0; }

private:
    static const std::size_t kChunk = 64 * 1024;
    std::string m_buffer;
    std::size_t m_at = 0, m_end = 0;
};

} // namespace meshwire
} // namespace qorv
