#include "scene/MeshCounts.h"

#include "scene/XCounts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qorv {

namespace {

//! A little-endian 32-bit field at `at`; -1 past the end (no count is negative in a sound file).
std::int64_t Field(const std::string &bytes, std::int64_t at) {
    if (at < 0 || at + 4 > static_cast<std::int64_t>(bytes.size())) {
        return -1;
    }
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

//! Whether `count` records of `each` bytes fit in the file (a negative count never does).
bool Fits(const std::string &bytes, std::int64_t count, std::int64_t each) {
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    return count >= 0 && count <= size && count * each <= size;
}

// MD3: a 108-byte header (frames at 76, tags at 80, surfaces at 84, the first surface at 100),
// tags of 112 bytes for every frame, and surfaces of a 108-byte header each (frames at 72,
// shaders at 76, vertices at 80, triangles at 84, the next surface at 104 from this one).
bool Md3Beyond(const std::string &bytes) {
    const std::int64_t frames = Field(bytes, 76), tags = Field(bytes, 80);
    const std::int64_t surfaces = Field(bytes, 84);
    if (!Fits(bytes, frames, 1) || !Fits(bytes, tags, 1) || !Fits(bytes, frames * tags, 112) ||
        !Fits(bytes, surfaces, 108)) {
        return true;
    }
    std::int64_t at = Field(bytes, 100);
    for (std::int64_t i = 0; i < surfaces; ++i) {
        const std::int64_t surfaceFrames = Field(bytes, at + 72), shaders = Field(bytes, at + 76);
        const std::int64_t vertices = Field(bytes, at + 80), triangles = Field(bytes, at + 84);
        const std::int64_t next = Field(bytes, at + 104);
        if (!Fits(bytes, surfaceFrames, 1) || !Fits(bytes, vertices, 8) ||
            !Fits(bytes, surfaceFrames * vertices, 8) || !Fits(bytes, triangles, 12) ||
            !Fits(bytes, shaders, 68) || next < 0) {
            return true;
        }
        at += next;
    }
    return false;
}

// MD2: a 68-byte header (frame size at 16, vertices at 24, texture coordinates at 28,
// triangles at 32, GL commands at 36, frames at 40); each frame a 40-byte head and 4 bytes a
// vertex.
bool Md2Beyond(const std::string &bytes) {
    const std::int64_t frameSize = Field(bytes, 16), vertices = Field(bytes, 24);
    const std::int64_t coordinates = Field(bytes, 28), triangles = Field(bytes, 32);
    const std::int64_t commands = Field(bytes, 36), frames = Field(bytes, 40);
    return frameSize < 0 || !Fits(bytes, vertices, 4) || !Fits(bytes, coordinates, 4) ||
           !Fits(bytes, triangles, 12) || !Fits(bytes, commands, 4) || !Fits(bytes, frames, 40) ||
           !Fits(bytes, frames * vertices, 4) || !Fits(bytes, frames, frameSize);
}

// B3D: chunks of a four-letter tag and a 32-bit length of what follows, nested: BB3D's
// children after its version, a NODE's after its name and 40 bytes of position, scale and
// rotation, a MESH's after its brush. The loader sets vertices aside from a chunk's length, so
// a length that reaches past its parent is a lie. Bytes after BB3D are not read.
bool B3dBeyond(const std::string &bytes) {
    const std::int64_t first = Field(bytes, 4);
    if (first < 0 || first > static_cast<std::int64_t>(bytes.size()) - 8) {
        return true;
    }
    std::vector<std::int64_t> ends{8 + first};
    std::int64_t at = 12;
    while (!ends.empty()) {
        if (at + 8 > ends.back()) {
            at = ends.back();
            ends.pop_back();
            continue;
        }
        const std::int64_t length = Field(bytes, at + 4);
        const std::int64_t body = at + 8;
        if (length < 0 || length > ends.back() - body) {
            return true;
        }
        std::int64_t children = -1;
        if (bytes.compare(at, 4, "MESH") == 0) {
            children = body + 4;
        } else if (bytes.compare(at, 4, "NODE") == 0) {
            const std::size_t nul = bytes.find('\0', static_cast<std::size_t>(body));
            children = nul == std::string::npos ? -1 : static_cast<std::int64_t>(nul) + 41;
        }
        if (children >= 0 && children <= body + length) {
            ends.push_back(body + length);
            at = children;
        } else {
            at = body + length;
        }
    }
    return false;
}

//! A little-endian 16-bit count at `at`; -1 past the end.
std::int64_t Field16(const std::string &bytes, std::int64_t at) {
    if (at < 0 || at + 2 > static_cast<std::int64_t>(bytes.size())) {
        return -1;
    }
    return static_cast<unsigned char>(bytes[static_cast<std::size_t>(at)]) |
           static_cast<unsigned char>(bytes[static_cast<std::size_t>(at + 1)]) << 8;
}

// MS3D: a 14-byte header, then vertices (15 bytes), triangles (70), groups (36 bytes and two a
// triangle), materials (361), 12 bytes of timing and joints (93 bytes and 16 a key), each list
// after its 16-bit count; then, from version 4, comments: three lists of a 32-bit count of
// (index, length, text), and a model comment. The loader walks the comments by their counts.
bool Ms3dBeyond(const std::string &bytes) {
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    std::int64_t at = 14;
    const auto list = [&](std::int64_t each) {
        const std::int64_t n = Field16(bytes, at);
        at = n < 0 ? size + 1 : at + 2 + n * each;
        return n;
    };
    list(15);
    list(70);
    for (std::int64_t i = 0, n = list(0); i < n && at <= size; ++i) {
        at += 36 + 2 * std::max<std::int64_t>(Field16(bytes, at + 33), 0);
    }
    list(361);
    at += 12;
    for (std::int64_t i = 0, n = list(0); i < n && at <= size; ++i) {
        at += 93 + 16 * (std::max<std::int64_t>(Field16(bytes, at + 89), 0) +
                         std::max<std::int64_t>(Field16(bytes, at + 91), 0));
    }
    if (at > size) {
        return true;
    }
    if (at + 4 > size || Field(bytes, at) != 1) {
        return false; // no comments, or a kind the loader skips
    }
    at += 4;
    for (int kind = 0; kind < 3; ++kind) {
        const std::int64_t n = Field(bytes, at);
        if (n < 0 || n > (size - at) / 8) {
            return true;
        }
        at += 4;
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t length = Field(bytes, at + 4);
            if (length < 0 || length > size - at - 8) {
                return true;
            }
            at += 8 + length;
        }
    }
    const std::int64_t model = Field(bytes, at);
    const std::int64_t length = Field(bytes, at + 4);
    return model > 0 && (length < 0 || length > size - at - 8);
}

// 3DS: chunks of a 16-bit id and a 32-bit length that counts their 6-byte head, nested: the
// main, editor, mesh, material and keyframer chunks hold chunks at once, an object after its
// name. The loader reads a chunk until its length is used up, past the file's end too (a 38-byte
// file held it for its whole time limit), so a length outside its parent is a lie.
bool TdsBeyond(const std::string &bytes) {
    const std::int64_t first = Field(bytes, 2);
    if (first < 6 || first > static_cast<std::int64_t>(bytes.size())) {
        return true;
    }
    std::vector<std::int64_t> ends{first};
    std::int64_t at = 6;
    while (!ends.empty()) {
        if (at + 6 > ends.back()) {
            at = ends.back();
            ends.pop_back();
            continue;
        }
        const std::int64_t id = Field16(bytes, at), length = Field(bytes, at + 2);
        if (length < 6 || length > ends.back() - at) {
            return true;
        }
        std::int64_t children = -1;
        if (id == 0x3D3D || id == 0x4100 || id == 0xAFFF || id == 0xB000) {
            children = at + 6;
        } else if (id == 0x4000) {
            const std::size_t nul = bytes.find('\0', static_cast<std::size_t>(at + 6));
            children = nul == std::string::npos ? -1 : static_cast<std::int64_t>(nul) + 1;
        }
        if (children >= 0 && children <= at + length) {
            ends.push_back(at + length);
            at = children;
        } else {
            at += length;
        }
    }
    return false;
}

} // namespace

bool MeshCountsBeyondFile(const std::string &bytes) {
    if (bytes.compare(0, 4, "IDP3") == 0) {
        return bytes.size() < 108 || Md3Beyond(bytes);
    }
    if (bytes.compare(0, 4, "IDP2") == 0) {
        return bytes.size() < 68 || Md2Beyond(bytes);
    }
    if (bytes.compare(0, 10, "MS3D000000") == 0) {
        return Ms3dBeyond(bytes);
    }
    if (bytes.size() >= 6 && bytes.compare(0, 2, "\x4d\x4d") == 0) {
        return TdsBeyond(bytes);
    }
    if (bytes.compare(0, 4, "BB3D") == 0) {
        return B3dBeyond(bytes);
    }
    if (bytes.compare(0, 4, "xof ") == 0) {
        return XCountsBeyondFile(bytes);
    }
    return false;
}

} // namespace qorv
