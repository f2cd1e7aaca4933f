#include "scene/MeshIndices.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

namespace qorv {

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Plural(std::int64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// ---- OBJ -----------------------------------------------------------------------------------

// The loader reads a face's corner as up to three parts split by '/' (a fourth starts over at
// the vertex), keeping only the digits and minus signs of each, in a buffer of 16 bytes. A
// part's number is 1 for the first entry of its list, -1 for the last read so far; an empty
// part names nothing (a vertex must be named).
struct ObjLists {
    std::int64_t counts[3] = {0, 0, 0};
};

const char *const kObjOne[3] = {"vertex", "texture coordinate", "normal"};
const char *const kObjMany[3] = {"vertices", "texture coordinates", "normals"};

// The loader's reading of a part: an optional minus, then digits up to the first other byte.
std::int64_t ObjNumber(const std::string &part) {
    std::size_t at = 0;
    const bool negative = !part.empty() && part[0] == '-';
    at += negative ? 1 : 0;
    std::int64_t value = 0;
    for (; at < part.size() && part[at] >= '0' && part[at] <= '9'; ++at)
        value = value > INT_MAX ? value : value * 10 + (part[at] - '0');
    if (value > INT_MAX)
        value = INT_MAX;
    return negative ? -value : value;
}

std::string ObjCornerFault(const std::string &word, const ObjLists &lists) {
    std::string parts[3];
    int kind = 0;
    for (std::size_t i = 0; i <= word.size(); ++i) {
        const char c = i < word.size() ? word[i] : '\0';
        if ((c >= '0' && c <= '9') || c == '-') {
            parts[kind].push_back(c);
            if (parts[kind].size() > 15)
                return "a face's corner '" + word.substr(0, 40) + "' has an index too long to read";
        } else if (c == '/' || c == '\0') {
            if (kind == 0 || !parts[kind].empty()) {
                const std::int64_t value = ObjNumber(parts[kind]);
                const std::int64_t count = lists.counts[kind];
                if (value == 0 || value > count || value < -count)
                    return "a face names " + std::string(kObjOne[kind]) + " " +
                           std::to_string(value) + "; the file has " +
                           Plural(count, kObjOne[kind], kObjMany[kind]) + " before it";
            }
            parts[kind].clear();
            kind = (kind + 1) % 3;
        }
    }
    return std::string();
}

std::string ObjFault(const std::string &bytes) {
    ObjLists lists;
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    std::int64_t line = 1;
    while (at < size) {
        // The loader starts each line at its first word and ends it at either line end.
        while (at < size && Blank(bytes[at])) {
            line += bytes[at] == '\n' ? 1 : 0;
            ++at;
        }
        std::size_t end = at;
        while (end < size && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        if (at < end && bytes[at] == 'v' && at + 1 < end) {
            const char second = bytes[at + 1];
            lists.counts[0] += second == ' ' ? 1 : 0;
            lists.counts[1] += second == 't' ? 1 : 0;
            lists.counts[2] += second == 'n' ? 1 : 0;
        } else if (at < end && bytes[at] == 'f') {
            std::size_t w = at;
            while (w < end && !Blank(bytes[w]))
                ++w; // the "f" itself
            for (;;) {
                while (w < end && Blank(bytes[w]))
                    ++w;
                if (w >= end || bytes[w] == '#')
                    break;
                const std::size_t start = w;
                while (w < end && !Blank(bytes[w]))
                    ++w;
                const std::string fault = ObjCornerFault(bytes.substr(start, w - start), lists);
                if (!fault.empty())
                    return "line " + std::to_string(line) + ": " + fault;
            }
        }
        at = end;
    }
    return std::string();
}

// ---- Binary fields -------------------------------------------------------------------------

std::int64_t Little(const std::string &bytes, std::int64_t at, int width) {
    if (at < 0 || at + width > static_cast<std::int64_t>(bytes.size()))
        return -1;
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(at + i)]);
    return static_cast<std::int64_t>(value);
}

std::int64_t Big32(const std::string &bytes, std::int64_t at) {
    if (at < 0 || at + 4 > static_cast<std::int64_t>(bytes.size()))
        return -1;
    std::uint64_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(at + i)]);
    return static_cast<std::int64_t>(value);
}

// "RECORD names WHAT INDEX (counted from 0); the file has COUNT ONE/MANY".
std::string Names(const std::string &record, const char *what, std::int64_t index,
                  std::int64_t count, const char *one, const char *many) {
    return record + " names " + what + " " + std::to_string(index) +
           " (counted from 0); the file has " + Plural(count, one, many);
}

// ---- MD2 -----------------------------------------------------------------------------------

// Triangles of 12 bytes (three vertex indices, three texture coordinate indices, 16 bits each)
// at the offset at 52; frames at the offset at 56, each a 40-byte head and 4 bytes a vertex, the
// last its normal's index into the format's table of 162.
std::string Md2Fault(const std::string &bytes) {
    const std::int64_t frameSize = Little(bytes, 16, 4), vertices = Little(bytes, 24, 4);
    const std::int64_t coordinates = Little(bytes, 28, 4), triangles = Little(bytes, 32, 4);
    const std::int64_t frames = Little(bytes, 40, 4);
    const std::int64_t trianglesAt = Little(bytes, 52, 4), framesAt = Little(bytes, 56, 4);
    // Each record takes a byte at least: counts past the file are the count check's to refuse.
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    if (triangles > size || frames > size || vertices > size)
        return std::string();
    for (std::int64_t t = 0; t < triangles; ++t) {
        const std::int64_t at = trianglesAt + 12 * t;
        for (int corner = 0; corner < 3; ++corner) {
            const std::int64_t vertex = Little(bytes, at + 2 * corner, 2);
            const std::int64_t coordinate = Little(bytes, at + 6 + 2 * corner, 2);
            if (vertex < 0 || coordinate < 0)
                return std::string(); // past the end: the loader's own reading refuses it
            const std::string record = "triangle " + std::to_string(t);
            if (vertex >= vertices)
                return Names(record, "vertex", vertex, vertices, "vertex", "vertices");
            if (coordinate >= coordinates)
                return Names(record, "texture coordinate", coordinate, coordinates,
                             "texture coordinate", "texture coordinates");
        }
    }
    const std::int64_t kNormals = 162;
    for (std::int64_t f = 0; f < frames && frameSize > 0; ++f) {
        for (std::int64_t v = 0; v < vertices; ++v) {
            const std::int64_t normal = Little(bytes, framesAt + f * frameSize + 40 + 4 * v + 3, 1);
            if (normal < 0)
                return std::string();
            if (normal >= kNormals)
                return "frame " + std::to_string(f) + ", vertex " + std::to_string(v) +
                       " names normal " + std::to_string(normal) +
                       " (counted from 0); the format has " + std::to_string(kNormals);
        }
    }
    return std::string();
}

// ---- MS3D ----------------------------------------------------------------------------------

// After the 14-byte head: vertices (15 bytes each), triangles (70: flags, three 16-bit vertex
// indices, ...), groups (flags, a 32-byte name, a 16-bit count of 16-bit triangle indices, a
// material index, -1 for none) and materials, each list after its 16-bit count.
std::string Ms3dFault(const std::string &bytes) {
    std::int64_t at = 14;
    const std::int64_t vertices = Little(bytes, at, 2);
    if (vertices < 0)
        return std::string();
    at += 2 + 15 * vertices;
    const std::int64_t triangles = Little(bytes, at, 2);
    if (triangles < 0)
        return std::string();
    at += 2;
    for (std::int64_t t = 0; t < triangles; ++t, at += 70) {
        for (int corner = 0; corner < 3; ++corner) {
            const std::int64_t vertex = Little(bytes, at + 2 + 2 * corner, 2);
            if (vertex < 0)
                return std::string();
            if (vertex >= vertices)
                return Names("triangle " + std::to_string(t), "vertex", vertex, vertices, "vertex",
                             "vertices");
        }
    }
    const std::int64_t groups = Little(bytes, at, 2);
    if (groups < 0)
        return std::string();
    at += 2;
    std::vector<std::pair<std::int64_t, std::int64_t>> materialOf; // (group, material index)
    for (std::int64_t g = 0; g < groups; ++g) {
        const std::int64_t count = Little(bytes, at + 33, 2);
        if (count < 0)
            return std::string();
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t triangle = Little(bytes, at + 35 + 2 * i, 2);
            if (triangle < 0)
                return std::string();
            if (triangle >= triangles)
                return Names("group " + std::to_string(g), "triangle", triangle, triangles,
                             "triangle", "triangles");
        }
        at += 35 + 2 * count;
        const std::int64_t material = Little(bytes, at, 1);
        if (material < 0)
            return std::string();
        materialOf.emplace_back(g, material);
        at += 1;
    }
    const std::int64_t materials = Little(bytes, at, 2);
    if (materials < 0)
        return std::string();
    for (const auto &group : materialOf) {
        // 255 is -1, no material.
        if (group.second != 255 && group.second >= materials)
            return Names("group " + std::to_string(group.first), "material", group.second,
                         materials, "material", "materials");
    }
    return std::string();
}

// ---- 3DS -----------------------------------------------------------------------------------

// Chunks of a 16-bit id and a 32-bit length that counts their 6-byte head. An object's mesh
// (0x4100) holds its vertex list (0x4110: a 16-bit count, 12 bytes a vertex) and its face list
// (0x4120: a 16-bit count, four 16-bit words a face, three of them corners), the face list's
// own chunks after its faces: material groups (0x4130: a name, a 16-bit count of face indices).
// Its texture coordinates (0x4140: a 16-bit count, 8 bytes each) are read by a corner's vertex
// index, whatever their count: a list shorter than the vertices the faces use reads past it.
struct TdsMesh {
    std::int64_t vertices = 0;
    std::int64_t coordinates = -1; // no list
    std::int64_t facesAt = -1;
    std::int64_t faces = 0;
    std::vector<std::int64_t> groups; // where each material group's count stands
};

std::string TdsMeshFault(const std::string &bytes, const TdsMesh &mesh) {
    for (std::int64_t f = 0; f < mesh.faces; ++f) {
        for (int corner = 0; corner < 3; ++corner) {
            const std::int64_t vertex = Little(bytes, mesh.facesAt + 8 * f + 2 * corner, 2);
            if (vertex < 0)
                return std::string();
            if (vertex >= mesh.vertices)
                return Names("face " + std::to_string(f), "vertex", vertex, mesh.vertices,
                             "vertex in its object", "vertices in its object");
            if (mesh.coordinates >= 0 && vertex >= mesh.coordinates)
                return Names("face " + std::to_string(f), "vertex", vertex, mesh.coordinates,
                             "texture coordinate in its object",
                             "texture coordinates in its object");
        }
    }
    for (std::int64_t countAt : mesh.groups) {
        const std::int64_t count = Little(bytes, countAt, 2);
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t face = Little(bytes, countAt + 2 + 2 * i, 2);
            if (face < 0)
                return std::string();
            if (face >= mesh.faces)
                return Names("a material group", "face", face, mesh.faces, "face in its object",
                             "faces in its object");
        }
    }
    return std::string();
}

std::string TdsFault(const std::string &bytes) {
    // Walks the chunks between `at` and `end`; `mesh` is the mesh chunk being read, if any.
    struct Walker {
        const std::string &bytes;
        std::string Walk(std::int64_t at, std::int64_t end, TdsMesh *mesh, int depth) {
            while (at + 6 <= end && depth < 16) {
                const std::int64_t id = Little(bytes, at, 2), length = Little(bytes, at + 2, 4);
                if (length < 6 || length > end - at)
                    return std::string(); // the chunk check refuses it
                const std::int64_t body = at + 6, next = at + length;
                if (id == 0x4D4D || id == 0x3D3D) {
                    const std::string fault = Walk(body, next, nullptr, depth + 1);
                    if (!fault.empty())
                        return fault;
                } else if (id == 0x4000) {
                    const std::size_t nul = bytes.find('\0', static_cast<std::size_t>(body));
                    if (nul != std::string::npos && static_cast<std::int64_t>(nul) < next) {
                        const std::string fault =
                            Walk(static_cast<std::int64_t>(nul) + 1, next, nullptr, depth + 1);
                        if (!fault.empty())
                            return fault;
                    }
                } else if (id == 0x4100) {
                    TdsMesh inner;
                    std::string fault = Walk(body, next, &inner, depth + 1);
                    if (fault.empty())
                        fault = TdsMeshFault(bytes, inner);
                    if (!fault.empty())
                        return fault;
                } else if (id == 0x4110 && mesh != nullptr) {
                    mesh->vertices = std::max<std::int64_t>(Little(bytes, body, 2), 0);
                } else if (id == 0x4140 && mesh != nullptr) {
                    mesh->coordinates = std::max<std::int64_t>(Little(bytes, body, 2), 0);
                } else if (id == 0x4120 && mesh != nullptr) {
                    const std::int64_t faces = std::max<std::int64_t>(Little(bytes, body, 2), 0);
                    mesh->faces = faces;
                    mesh->facesAt = body + 2;
                    mesh->groups.clear();
                    std::int64_t sub = body + 2 + 8 * faces;
                    while (sub + 6 <= next) {
                        const std::int64_t subId = Little(bytes, sub, 2);
                        const std::int64_t subLength = Little(bytes, sub + 2, 4);
                        if (subLength < 6 || subLength > next - sub)
                            break;
                        if (subId == 0x4130) {
                            const std::size_t nul =
                                bytes.find('\0', static_cast<std::size_t>(sub + 6));
                            if (nul != std::string::npos &&
                                static_cast<std::int64_t>(nul) + 3 <= sub + subLength)
                                mesh->groups.push_back(static_cast<std::int64_t>(nul) + 1);
                        }
                        sub += subLength;
                    }
                }
                at = next;
            }
            return std::string();
        }
    };
    Walker walker{bytes};
    return walker.Walk(0, static_cast<std::int64_t>(bytes.size()), nullptr, 0);
}

// ---- X (text) ------------------------------------------------------------------------------

// A text X's numbers in order, blanks, commas, semicolons and comments between them.
class XNumbers {
public:
    XNumbers(const std::string &bytes, std::size_t at) : m_bytes(bytes), m_at(at) {}
    //! The next whole number; false at anything else.
    bool Next(std::int64_t &value) {
        Skip();
        const bool negative = m_at < m_bytes.size() && m_bytes[m_at] == '-';
        std::size_t at = m_at + (negative ? 1 : 0);
        const std::size_t start = at;
        value = 0;
        for (; at < m_bytes.size() && m_bytes[at] >= '0' && m_bytes[at] <= '9'; ++at)
            value = value > (INT64_MAX / 10 - 10) ? value : value * 10 + (m_bytes[at] - '0');
        if (at == start)
            return false;
        m_at = at;
        value = negative ? -value : value;
        return true;
    }
    //! Skips `count` numbers of any kind (whole or not).
    bool SkipNumbers(std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) {
            Skip();
            const std::size_t start = m_at;
            while (m_at < m_bytes.size() && !Separator(m_bytes[m_at]))
                ++m_at;
            if (m_at == start)
                return false;
        }
        return true;
    }
    //! Where reading stands.
    std::size_t At() const { return m_at; }
    //! Where the last number read stands, for a fault's words: "line N: ".
    std::string Place() const {
        std::int64_t line = 1;
        for (std::size_t i = 0; i < m_at && i < m_bytes.size(); ++i)
            line += m_bytes[i] == '\n' ? 1 : 0;
        return "line " + std::to_string(line) + ": ";
    }

private:
    static bool Separator(char c) { return Blank(c) || c == ',' || c == ';' || c == '}'; }
    void Skip() {
        while (m_at < m_bytes.size()) {
            const char c = m_bytes[m_at];
            if (c == '#' || (c == '/' && m_at + 1 < m_bytes.size() && m_bytes[m_at + 1] == '/')) {
                const std::size_t eol = m_bytes.find('\n', m_at);
                m_at = eol == std::string::npos ? m_bytes.size() : eol;
            } else if (Blank(c) || c == ',' || c == ';') {
                ++m_at;
            } else {
                return;
            }
        }
    }
    const std::string &m_bytes;
    std::size_t m_at;
};

// After "Mesh" and "MeshNormals" (their optional name and brace): a count, that many records of
// three numbers, then a count of faces, each a count of corners and that many indices into the
// list before.
// `count` and `faces` are set as they are read (-1 when they are not).
template <class Numbers>
std::string XFacesFault(Numbers &numbers, const char *what, const char *many, std::int64_t &count,
                        std::int64_t &faces) {
    count = -1;
    faces = -1;
    std::int64_t listed = 0, faceCount = 0;
    if (!numbers.Next(listed) || listed < 0 || !numbers.SkipNumbers(3 * listed) ||
        !numbers.Next(faceCount) || faceCount < 0)
        return std::string(); // the loader's own reading refuses it
    count = listed;
    faces = faceCount;
    for (std::int64_t f = 0; f < faces; ++f) {
        std::int64_t corners = 0;
        if (!numbers.Next(corners) || corners < 0)
            return std::string();
        for (std::int64_t c = 0; c < corners; ++c) {
            std::int64_t index = 0;
            if (!numbers.Next(index))
                return std::string();
            if (index < 0 || index >= count)
                return numbers.Place() + "face " + std::to_string(f) + " names " + what + " " +
                       std::to_string(index) + " (counted from 0); its list has " +
                       Plural(count, what, many);
        }
    }
    return std::string();
}

// A mesh's material list: a count the loader does not use, a count of face material indices,
// then the indices of the mesh's faces in order (the faces past those take the last one, the
// first 0), then the materials: Material objects and references to the file's materials. The
// loader takes each index on trust as the number of one of those materials.
template <class Numbers>
std::string XMaterialIndicesFault(Numbers &numbers, std::int64_t faces,
                                  const std::function<std::int64_t()> &materials) {
    std::int64_t declared = 0, given = 0;
    if (faces <= 0 || !numbers.Next(declared) || !numbers.Next(given) || given < 0)
        return std::string();
    // Each index with the reading as it stood there, to tell the place of one past the list.
    std::vector<std::pair<std::int64_t, Numbers>> indices;
    for (std::int64_t f = 0; f < faces && f < given; ++f) {
        std::int64_t index = 0;
        if (!numbers.Next(index))
            return std::string();
        indices.emplace_back(index, numbers);
    }
    if (indices.empty())
        indices.emplace_back(0, numbers);
    const std::int64_t count = materials();
    for (std::size_t f = 0; f < indices.size(); ++f)
        if (indices[f].first < 0 || indices[f].first >= count)
            return indices[f].second.Place() + "face " + std::to_string(f) + " names material " +
                   std::to_string(indices[f].first) + " (counted from 0); its material list has " +
                   Plural(count, "material", "materials");
    return std::string();
}

// A mesh's skin weights: after the joint's name, a count of weights and that many indices into
// the mesh's vertices, which the loader takes on trust.
template <class Numbers> std::string XSkinWeightsFault(Numbers &numbers, std::int64_t vertices) {
    std::int64_t weights = 0;
    if (vertices < 0 || !numbers.Next(weights) || weights < 0)
        return std::string();
    for (std::int64_t w = 0; w < weights; ++w) {
        std::int64_t index = 0;
        if (!numbers.Next(index))
            return std::string();
        if (index < 0 || index >= vertices)
            return numbers.Place() + "skin weight " + std::to_string(w) + " names vertex " +
                   std::to_string(index) + " (counted from 0); its mesh has " +
                   Plural(vertices, "vertex", "vertices");
    }
    return std::string();
}

bool XWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A text X read as the loader reads it: words, the delimiters { } ; , each alone, quoted
// strings whole, comments ("#" or "//" to the line's end) skipped.
class XWords {
public:
    XWords(const std::string &bytes, std::size_t at) : m_bytes(bytes), m_at(at) {}
    //! The next word, empty at the end.
    std::string Next() {
        for (;;) {
            while (m_at < m_bytes.size() && Blank(m_bytes[m_at]))
                ++m_at;
            if (m_at < m_bytes.size() &&
                (m_bytes[m_at] == '#' || m_bytes.compare(m_at, 2, "//") == 0)) {
                const std::size_t eol = m_bytes.find('\n', m_at);
                m_at = eol == std::string::npos ? m_bytes.size() : eol;
                continue;
            }
            break;
        }
        const std::size_t start = m_at;
        if (m_at >= m_bytes.size())
            return std::string();
        const char c = m_bytes[m_at];
        if (c == '{' || c == '}' || c == ';' || c == ',') {
            ++m_at;
        } else if (c == '"') {
            const std::size_t quote = m_bytes.find('"', m_at + 1);
            m_at = quote == std::string::npos ? m_bytes.size() : quote + 1;
        } else {
            while (m_at < m_bytes.size() && !Blank(m_bytes[m_at]) && m_bytes[m_at] != '{' &&
                   m_bytes[m_at] != '}' && m_bytes[m_at] != ';' && m_bytes[m_at] != ',')
                ++m_at;
        }
        return m_bytes.substr(start, m_at - start);
    }
    //! Past the object whose brace was the last word read: false at the file's end.
    bool SkipObject() {
        for (int depth = 1; depth > 0;) {
            const std::string word = Next();
            if (word.empty())
                return false;
            depth += word == "{" ? 1 : word == "}" ? -1 : 0;
        }
        return true;
    }
    std::size_t At() const { return m_at; }

private:
    const std::string &m_bytes;
    std::size_t m_at;
};

// The file's own materials (objects "Material NAME" outside any other) by name, each with where
// it ends, in order: a material list may name those read before it.
using XFileMaterials = std::unordered_map<std::string, std::vector<std::int64_t>>;

// How many of the file's materials named `name` end before `at`.
std::int64_t XMaterialsNamed(const XFileMaterials &file, const std::string &name, std::int64_t at) {
    const auto named = file.find(name);
    if (named == file.end())
        return 0;
    return std::upper_bound(named->second.begin(), named->second.end(), at) - named->second.begin();
}

XFileMaterials TextXFileMaterials(const std::string &bytes) {
    XFileMaterials materials;
    XWords words(bytes, 16);
    std::string before;
    for (std::string word = words.Next(); !word.empty(); word = words.Next()) {
        if (word == "Material" && before != "template") {
            const std::string name = words.Next();
            if ((name != "{" && words.Next() != "{") || !words.SkipObject())
                break;
            materials[name == "{" ? std::string() : name].push_back(
                static_cast<std::int64_t>(words.At()));
        } else if (word == "{" && !words.SkipObject()) {
            break; // inside another object: none of the file's own
        }
        before = word;
    }
    return materials;
}

// The materials of the material list whose numbers `at` follows: the Material objects in it and
// the file's materials it names ("{ NAME }"), read up to its closing brace.
std::int64_t TextXListMaterials(const std::string &bytes, std::size_t at,
                                const XFileMaterials &file) {
    XWords words(bytes, at);
    std::int64_t count = 0;
    for (std::string word = words.Next(); !word.empty() && word != "}"; word = words.Next()) {
        if (word == ";" || word == ",")
            continue;
        if (word == "{") {
            count += XMaterialsNamed(file, words.Next(), static_cast<std::int64_t>(at));
            words.Next(); // its closing brace
            continue;
        }
        count += word == "Material" ? 1 : 0;
        // The object's optional name, then its body.
        std::string next = words.Next();
        if (next != "{")
            next = words.Next();
        if (next != "{" || !words.SkipObject())
            break;
    }
    return count;
}

std::string TextXFault(const std::string &bytes) {
    std::int64_t vertices = -1, faces = -1;
    XFileMaterials fileMaterials;
    bool materialsRead = false;
    for (std::size_t at = 16; at < bytes.size();) {
        if (!XWordChar(bytes[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < bytes.size() && XWordChar(bytes[at]))
            ++at;
        const std::string word = bytes.substr(start, at - start);
        const bool mesh = word == "Mesh", normals = word == "MeshNormals";
        const bool materials = word == "MeshMaterialList", skin = word == "SkinWeights";
        if (!mesh && !normals && !materials && !skin)
            continue;
        // An optional name, then the brace; a template's declaration has none of its own.
        std::size_t brace = at;
        while (brace < bytes.size() && (Blank(bytes[brace]) || XWordChar(bytes[brace])))
            ++brace;
        if (brace >= bytes.size() || bytes[brace] != '{')
            continue;
        std::string fault;
        if (mesh || normals) {
            XNumbers numbers(bytes, brace + 1);
            std::int64_t count = 0, faceCount = 0;
            fault = XFacesFault(numbers, mesh ? "vertex" : "normal", mesh ? "vertices" : "normals",
                                count, faceCount);
            if (mesh) {
                vertices = count;
                faces = faceCount;
            }
        } else if (materials) {
            XNumbers numbers(bytes, brace + 1);
            fault = XMaterialIndicesFault(numbers, faces, [&]() {
                if (!materialsRead)
                    fileMaterials = TextXFileMaterials(bytes);
                materialsRead = true;
                return TextXListMaterials(bytes, numbers.At(), fileMaterials);
            });
        } else {
            // The joint's name, a quoted string, comes before the numbers.
            XWords words(bytes, brace + 1);
            const std::string joint = words.Next();
            if (joint.empty() || joint[0] != '"')
                continue;
            XNumbers numbers(bytes, words.At());
            fault = XSkinWeightsFault(numbers, vertices);
        }
        if (!fault.empty())
            return fault;
    }
    return std::string();
}

// ---- X (binary) ----------------------------------------------------------------------------

// A binary X: 16-bit tokens; a name and a string carry a 32-bit length, a list a 32-bit count
// of 32-bit integers or of floats of the file's width, an integer its four bytes, a GUID 16.
class BinaryXTokens {
public:
    BinaryXTokens(const std::string &bytes, std::int64_t floatBytes)
        : m_bytes(bytes), m_floatBytes(floatBytes) {}
    std::int64_t Size() const { return static_cast<std::int64_t>(m_bytes.size()); }
    int Token(std::int64_t at) const { return static_cast<int>(Little(m_bytes, at, 2)); }
    std::int64_t Word(std::int64_t at) const { return Little(m_bytes, at, 4); }
    std::int64_t FloatBytes() const { return m_floatBytes; }
    //! Where the token at `at` ends; -1 when it runs past the file.
    std::int64_t After(std::int64_t at) const {
        const int token = Token(at);
        std::int64_t end = at + 2;
        if (token == 0x01 || token == 0x02) {
            const std::int64_t length = Word(end);
            end = length < 0 ? -1 : end + 4 + length + (token == 0x02 ? 2 : 0);
        } else if (token == 0x03) {
            end += 4;
        } else if (token == 0x05) {
            end += 16;
        } else if (token == 0x06 || token == 0x07) {
            const std::int64_t count = Word(end);
            const std::int64_t each = token == 0x07 ? m_floatBytes : 4;
            end = count < 0 || count > (Size() - end) / each ? -1 : end + 4 + count * each;
        }
        return end > Size() ? -1 : end;
    }
    //! The text of the name token at `at`.
    std::string Name(std::int64_t at) const {
        const std::int64_t length = Word(at + 2);
        return length < 0 || at + 6 + length > Size()
                   ? std::string()
                   : m_bytes.substr(static_cast<std::size_t>(at + 6),
                                    static_cast<std::size_t>(length));
    }

private:
    const std::string &m_bytes;
    std::int64_t m_floatBytes;
};

// The numbers of a binary X's object in order, whatever lists hold them, as the loader reads
// them; the object's end or any other token ends them.
class BinaryXNumbers {
public:
    BinaryXNumbers(const BinaryXTokens &tokens, std::int64_t at) : m_tokens(tokens), m_at(at) {}
    //! The next number, which must be whole.
    bool Next(std::int64_t &value) {
        if (!Fill())
            return false;
        value = m_float ? -1 : m_tokens.Word(m_at);
        m_at += m_each;
        --m_left;
        return !m_float;
    }
    bool SkipNumbers(std::int64_t count) {
        while (count > 0) {
            if (!Fill())
                return false;
            const std::int64_t n = count < m_left ? count : m_left;
            m_at += n * m_each;
            m_left -= n;
            count -= n;
        }
        return true;
    }
    std::string Place() const { return "its Mesh: "; }
    //! Past the list (or integer) in hand.
    std::int64_t End() const { return m_at + m_left * m_each; }

private:
    // Opens the next list (or integer) while the one in hand is used up.
    bool Fill() {
        while (m_left == 0) {
            const int token = m_tokens.Token(m_at);
            if (token == 0x06 || token == 0x07) {
                if (m_tokens.After(m_at) < 0)
                    return false;
                m_left = m_tokens.Word(m_at + 2);
                m_float = token == 0x07;
                m_each = m_float ? m_tokens.FloatBytes() : 4;
                m_at += 6;
            } else if (token == 0x03) {
                m_left = 1;
                m_float = false;
                m_each = 4;
                m_at += 2;
            } else if (token == 0x13 || token == 0x14) {
                m_at += 2; // a comma or semicolon between numbers
            } else {
                return false;
            }
        }
        return true;
    }
    const BinaryXTokens &m_tokens;
    std::int64_t m_at;
    std::int64_t m_left = 0;
    std::int64_t m_each = 4;
    bool m_float = false;
};

// Past the object whose brace (0x0A) stands at `at`: -1 when it runs past the file.
std::int64_t BinaryXPastObject(const BinaryXTokens &tokens, std::int64_t at) {
    for (int depth = 0;;) {
        const int token = tokens.Token(at);
        const std::int64_t next = tokens.After(at);
        if (token < 0 || next < 0)
            return -1;
        depth += token == 0x0A ? 1 : token == 0x0B ? -1 : 0;
        at = next;
        if (depth == 0)
            return at;
    }
}

// As TextXFileMaterials, for a binary file: its own materials by name, with where each ends.
XFileMaterials BinaryXFileMaterials(const BinaryXTokens &tokens) {
    XFileMaterials materials;
    std::string before;
    for (std::int64_t at = 16; at + 2 <= tokens.Size();) {
        const int token = tokens.Token(at);
        const std::string name = token == 0x01 ? tokens.Name(at) : std::string();
        if (token == 0x0A) {
            at = BinaryXPastObject(tokens, at);
        } else if (name == "Material" && before != "template") {
            std::int64_t brace = tokens.After(at);
            std::string own;
            if (brace > 0 && tokens.Token(brace) == 0x01) {
                own = tokens.Name(brace);
                brace = tokens.After(brace);
            }
            at = brace > 0 && tokens.Token(brace) == 0x0A ? BinaryXPastObject(tokens, brace) : -1;
            if (at > 0)
                materials[own].push_back(at);
        } else {
            at = tokens.After(at);
        }
        if (at < 0)
            break;
        before = name;
    }
    return materials;
}

// As TextXListMaterials, for a binary file, from the token at `at`.
std::int64_t BinaryXListMaterials(const BinaryXTokens &tokens, std::int64_t at,
                                  const XFileMaterials &file) {
    std::int64_t count = 0;
    while (at > 0 && at + 2 <= tokens.Size()) {
        const int token = tokens.Token(at);
        if (token == 0x0B)
            break;
        if (token == 0x0A) {
            // A reference: "{ NAME }".
            const std::int64_t name = tokens.After(at);
            if (name < 0 || tokens.Token(name) != 0x01)
                break;
            count += XMaterialsNamed(file, tokens.Name(name), at);
            at = BinaryXPastObject(tokens, at);
        } else if (token == 0x01) {
            count += tokens.Name(at) == "Material" ? 1 : 0;
            std::int64_t brace = tokens.After(at);
            if (brace > 0 && tokens.Token(brace) == 0x01)
                brace = tokens.After(brace);
            if (brace < 0 || tokens.Token(brace) != 0x0A)
                break;
            at = BinaryXPastObject(tokens, brace);
        } else {
            at = tokens.After(at); // the numbers' separators
        }
    }
    return count;
}

std::string BinaryXFault(const std::string &bytes) {
    const BinaryXTokens tokens(bytes, bytes.compare(12, 4, "0064") == 0 ? 8 : 4);
    std::int64_t vertices = -1, faces = -1;
    XFileMaterials fileMaterials;
    bool materialsRead = false;
    for (std::int64_t at = 16; at + 2 <= tokens.Size();) {
        const std::int64_t next = tokens.After(at);
        if (next < 0)
            return std::string(); // the count check refuses it
        if (tokens.Token(at) == 0x01) {
            const std::string name = tokens.Name(at);
            const bool mesh = name == "Mesh", normals = name == "MeshNormals";
            const bool materials = name == "MeshMaterialList", skin = name == "SkinWeights";
            // An optional name of the object, then its brace.
            std::int64_t brace = next;
            if (tokens.Token(brace) == 0x01 && tokens.After(brace) > 0)
                brace = tokens.After(brace);
            std::string fault;
            if ((mesh || normals) && tokens.Token(brace) == 0x0A) {
                BinaryXNumbers numbers(tokens, brace + 2);
                std::int64_t count = 0, faceCount = 0;
                fault = XFacesFault(numbers, mesh ? "vertex" : "normal",
                                    mesh ? "vertices" : "normals", count, faceCount);
                if (mesh) {
                    vertices = count;
                    faces = faceCount;
                }
            } else if (materials && tokens.Token(brace) == 0x0A) {
                BinaryXNumbers numbers(tokens, brace + 2);
                fault = XMaterialIndicesFault(numbers, faces, [&]() {
                    if (!materialsRead)
                        fileMaterials = BinaryXFileMaterials(tokens);
                    materialsRead = true;
                    return BinaryXListMaterials(tokens, numbers.End(), fileMaterials);
                });
            } else if (skin && tokens.Token(brace) == 0x0A && tokens.Token(brace + 2) == 0x02 &&
                       tokens.After(brace + 2) > 0) {
                // The joint's name, a string, comes before the numbers.
                BinaryXNumbers numbers(tokens, tokens.After(brace + 2));
                fault = XSkinWeightsFault(numbers, vertices);
            }
            if (!fault.empty())
                return fault;
        }
        at = next;
    }
    return std::string();
}

// ---- LWO -----------------------------------------------------------------------------------

std::int64_t Big16(const std::string &bytes, std::int64_t at) {
    if (at < 0 || at + 2 > static_cast<std::int64_t>(bytes.size()))
        return -1;
    return static_cast<unsigned char>(bytes[static_cast<std::size_t>(at)]) << 8 |
           static_cast<unsigned char>(bytes[static_cast<std::size_t>(at + 1)]);
}

// An LWO's variable-length index: two bytes, or four when the first is 0xFF (the other three
// the index). Sets `value` and returns its width; 0 past `end`.
int LwoIndex(const std::string &bytes, std::int64_t at, std::int64_t end, std::int64_t &value) {
    if (at + 2 > end)
        return 0;
    value = Big16(bytes, at);
    if (value < 0xFF00)
        return 2;
    if (at + 4 > end)
        return 0;
    value = (value << 16 | Big16(bytes, at + 2)) & 0xFFFFFF;
    return 4;
}

// A FACE list's polygons (POLS: a 16-bit corner count, its low 10 bits, then the corners'
// indices) index the points of the point list (PNTS, 12 bytes a point) before them. The loader
// numbers the polygons of every FACE list as it reads them and the surface names of every TAGS
// list (each a NUL-ended, even-padded string); a SURF mapping (PTAG) then sets polygon N's
// surface to tag T. It takes all three on trust.
struct LwoLists {
    std::int64_t points = 0;
    std::int64_t polygons = 0;
    std::int64_t tags = 0;
};

std::string LwoPolygonsFault(const std::string &bytes, std::int64_t head, std::int64_t end,
                             LwoLists &lists) {
    std::int64_t at = head + 8;
    if (bytes.compare(static_cast<std::size_t>(at), 4, "FACE") != 0)
        return std::string();
    for (at += 4; at + 2 <= end; ++lists.polygons) {
        const std::int64_t corners = Big16(bytes, at) & 0x3FF;
        at += 2;
        for (std::int64_t c = 0; c < corners; ++c) {
            std::int64_t point = 0;
            const int width = LwoIndex(bytes, at, end, point);
            if (width == 0)
                return std::string(); // the loader's reading ends with the chunk
            if (point >= lists.points)
                return Names("the chunk POLS at byte " + std::to_string(head) + ", polygon " +
                                 std::to_string(lists.polygons) + ",",
                             "point", point, lists.points, "point before it", "points before it");
            at += width;
        }
    }
    return std::string();
}

void LwoCountTags(const std::string &bytes, std::int64_t at, std::int64_t end, LwoLists &lists) {
    while (at < end) {
        const std::size_t nul = bytes.find('\0', static_cast<std::size_t>(at));
        const std::int64_t stop = nul == std::string::npos
                                      ? end
                                      : std::min<std::int64_t>(end, static_cast<std::int64_t>(nul));
        const std::int64_t length = stop - at + 1;
        at += length + (length & 1);
        ++lists.tags;
    }
}

std::string LwoMappingFault(const std::string &bytes, std::int64_t head, std::int64_t end,
                            const LwoLists &lists) {
    std::int64_t at = head + 8;
    if (bytes.compare(static_cast<std::size_t>(at), 4, "SURF") != 0 || lists.polygons == 0)
        return std::string(); // the loader skips it
    const std::string record = "the chunk PTAG at byte " + std::to_string(head);
    for (at += 4; at < end;) {
        std::int64_t polygon = 0;
        const int width = LwoIndex(bytes, at, end, polygon);
        if (width == 0 || at + width + 2 > end)
            return record + " ends inside an entry";
        const std::int64_t tag = Big16(bytes, at + width);
        if (polygon >= lists.polygons)
            return Names(record, "polygon", polygon, lists.polygons, "polygon before it",
                         "polygons before it");
        if (tag >= lists.tags)
            return Names(record, "tag", tag, lists.tags, "tag before it", "tags before it");
        at += width + 2;
    }
    return std::string();
}

// An IFF form: "FORM", its length, its kind, then chunks of a tag and a 32-bit length (big
// endian), each padded to an even length. The loader takes a chunk's length on trust.
std::string LwoFault(const std::string &bytes) {
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    LwoLists lists;
    for (std::int64_t at = 12; at + 8 <= size;) {
        const std::int64_t length = Big32(bytes, at + 4);
        if (length > size - at - 8)
            return "the chunk " + bytes.substr(static_cast<std::size_t>(at), 4) + " at byte " +
                   std::to_string(at) + " claims " + std::to_string(length) +
                   " bytes; the file holds " + std::to_string(size - at - 8) + " after its head";
        const std::string tag = bytes.substr(static_cast<std::size_t>(at), 4);
        const std::int64_t body = at + 8, end = body + length;
        if (tag == "PNTS") {
            lists.points = length / 12;
        } else if (tag == "POLS") {
            const std::string fault = LwoPolygonsFault(bytes, at, end, lists);
            if (!fault.empty())
                return fault;
        } else if (tag == "TAGS") {
            LwoCountTags(bytes, body, end, lists);
        } else if (tag == "PTAG") {
            const std::string fault = LwoMappingFault(bytes, at, end, lists);
            if (!fault.empty())
                return fault;
        }
        at = end + (length & 1);
    }
    return std::string();
}

// Only printable ASCII of a file's bytes goes into a message.
std::string Printable(std::string text) {
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '?';
    return text;
}

} // namespace

bool EndsWithNoCase(const std::string &text, const char *end) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const std::size_t n = std::strlen(end);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (lower(text[text.size() - n + i]) != end[i])
            return false;
    }
    return true;
}

std::string MeshIndexFault(const std::string &name, const std::string &bytes) {
    std::string fault;
    if (EndsWithNoCase(name, ".obj"))
        fault = ObjFault(bytes);
    else if (bytes.compare(0, 4, "IDP2") == 0 && bytes.size() >= 68)
        fault = Md2Fault(bytes);
    else if (bytes.compare(0, 10, "MS3D000000") == 0)
        fault = Ms3dFault(bytes);
    else if (bytes.size() >= 6 && bytes.compare(0, 2, "\x4d\x4d") == 0)
        fault = TdsFault(bytes);
    else if (bytes.size() >= 16 && bytes.compare(0, 4, "xof ") == 0 &&
             bytes.compare(8, 4, "txt ") == 0)
        fault = TextXFault(bytes);
    else if (bytes.size() >= 16 && bytes.compare(0, 4, "xof ") == 0 &&
             bytes.compare(8, 4, "bin ") == 0)
        fault = BinaryXFault(bytes);
    else if (bytes.compare(0, 4, "FORM") == 0 && bytes.size() >= 12 &&
             bytes.compare(8, 3, "LWO") == 0)
        fault = LwoFault(bytes);
    return Printable(fault);
}

} // namespace qorv
