#include "foundation/ReadCap.h"

#include "foundation/Log.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

constexpr std::uint64_t kMiB = 1024u * 1024u;

// Each cap is well above what a show of that kind holds and far below what would stall a frame
// or fill the memory: a sound is held whole (512 MiB is 50 minutes of CD sound), a motion file
// becomes a table of floats, a script becomes lines in several forms, a character or model file
// (a few KB: a line a part) is read in the frame of its line.
const std::uint64_t kCaps[] = {
    512 * kMiB, // sound
    64 * kMiB,  // motion
    16 * kMiB,  // script
    4 * kMiB,   // character and model files
};

const unsigned int kTooLarge = 3;

} // namespace

std::uint64_t ReadCapBytes(E_READ_KIND kind) {
    const int index = static_cast<int>(kind);
    return index >= 0 && index < static_cast<int>(sizeof kCaps / sizeof kCaps[0]) ? kCaps[index]
                                                                                  : 0;
}

bool WithinReadCap(const std::string &systemPath, E_READ_KIND kind, const CHAR8 *reader,
                   const CHAR8 *name) {
    platform::FileFacts facts;
    if (systemPath.empty() || !platform::QueryFile(systemPath, facts) || !facts.regular) {
        return true;
    }
    return WithinReadCap(facts.size, kind, reader, name);
}

bool WithinReadCap(std::uint64_t size, E_READ_KIND kind, const CHAR8 *reader, const CHAR8 *name) {
    if (size <= ReadCapBytes(kind)) {
        return true;
    }
    const std::string bytes = std::to_string(size);
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_FILESEARCH, kTooLarge),
                            Log::GetMessageString(E_VYN_CLASS_FILESEARCH, kTooLarge),
                            reader != nullptr ? reader : "", name != nullptr ? name : "",
                            bytes.c_str(), static_cast<unsigned>(ReadCapBytes(kind) / kMiB));
    return false;
}

bool WithinReadCap(const CHAR8 *path, E_READ_KIND kind, const CHAR8 *reader) {
    if (path == nullptr) {
        return true;
    }
    return WithinReadCap(platform::SystemPathNarrow(path), kind, reader, path);
}

} // namespace qorv
