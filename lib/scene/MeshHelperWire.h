#pragma once
// The talk between the player and its mesh loader helper over one stream socket. Every message
// is a kind byte, a 32-bit length and that many bytes. The player asks for a load; while the
// helper loads it asks the player whether files exist and for their bytes (a material library,
// an archive member), so that it sees the player's own file system: archives, names in any case.
// Pictures are never sent: the helper only learns under which name the player finds them.
#include <cstdint>
#include <cstring>
#include <string>

namespace qorv {
namespace meshwire {

// Player to helper.
const char kLoad = 'L';   //!< folder, name, disk-answers byte, bytes of the mesh file
const char kAnswer = 'A'; //!< found byte, the name the file system gives it, its bytes
// Helper to player.
const char kExists = 'E'; //!< name: does the file exist?
const char kOpen = 'O';   //!< name-only byte, name: the file's name and (unless name-only) bytes
const char kResult = 'R'; //!< status byte, then the mesh form or nothing

enum Status : std::uint8_t {
    kLoaded = 0,
    kNotAMesh = 1, //!< no loader made a mesh of it
    kTooLarge = 2, //!< the loader ran out of its memory limit
    kDamaged = 3,  //!< the loader said the file is damaged
    kEmpty = 4,    //!< the loader made a mesh without a single vertex (SMF does of any bytes)
    kBeyond = 5,   //!< a vertex can be drawn too far out (MeshWithinReach)
};

//! The helper's exit code after a load that ran out of memory.
const int kExitTooLarge = 3;
//! The descriptor of the socket in the helper.
const int kHelperSocket = 3;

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

} // namespace meshwire
} // namespace qorv
