#include "scene/OctForLoader.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace qorv {

namespace {

// The records' sizes: a header of five counts, a vertex of seven floats, a face of four numbers
// and a plane, a texture of an index and a 64-byte name, a lightmap of an index and 128 x 128
// colours, a light of six floats and an intensity.
const std::uint64_t kHeader = 20, kVertex = 28, kFace = 32, kTexture = 68;
const std::uint64_t kLightmap = 4 + 128 * 128 * 3, kLight = 28;

std::uint32_t U32(const std::string &bytes, std::uint64_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Each index of the `count` records from `at` (every `size` bytes) names one of them, once.
bool EachOnce(const std::string &bytes, std::uint64_t at, std::uint32_t count, std::uint64_t size) {
    std::vector<bool> seen(count, false);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t index = U32(bytes, at + i * size);
        if (index >= count || seen[index])
            return false;
        seen[index] = true;
    }
    return true;
}

} // namespace

bool OctSound(const std::string &bytes) {
    if (bytes.size() < kHeader)
        return false;
    const std::uint32_t vertices = U32(bytes, 0), faces = U32(bytes, 4), textures = U32(bytes, 8);
    const std::uint32_t lightmaps = U32(bytes, 12), lights = U32(bytes, 16);
    const std::uint64_t facesAt = kHeader + kVertex * vertices;
    const std::uint64_t texturesAt = facesAt + kFace * faces;
    const std::uint64_t lightmapsAt = texturesAt + kTexture * textures;
    const std::uint64_t lightsAt = lightmapsAt + kLightmap * lightmaps;
    if (lightsAt + kLight * lights > bytes.size())
        return false;
    for (std::uint32_t i = 0; i < faces; ++i) {
        const std::uint64_t at = facesAt + kFace * i;
        const std::uint32_t first = U32(bytes, at), corners = U32(bytes, at + 4);
        // The loader takes a number as signed and -1 as none: any below picks no buffer.
        const auto texture = static_cast<std::int32_t>(U32(bytes, at + 8));
        const auto lightmap = static_cast<std::int32_t>(U32(bytes, at + 12));
        // Faces of fewer corners are passed over.
        if (corners >= 3 &&
            (std::uint64_t{first} + corners > vertices || texture < -1 || lightmap < -1))
            return false;
    }
    for (std::uint32_t i = 0; i < textures; ++i) {
        const char *name = bytes.data() + texturesAt + kTexture * i + 4;
        if (std::memchr(name, '\0', kTexture - 4) == nullptr)
            return false;
    }
    return EachOnce(bytes, texturesAt, textures, kTexture) &&
           EachOnce(bytes, lightmapsAt, lightmaps, kLightmap);
}

} // namespace qorv
