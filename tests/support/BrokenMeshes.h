#pragma once
// Small mesh files written by hand, each with one index that names no entry of its list (or a
// chunk that claims more than the file holds), and the words the player tells for it. Beside
// them the same files sound, which must load. Shared by the helper's tests and the player's.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qorvtest {

namespace brokenmesh {

inline void Put(std::string &out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

inline void PutFloat(std::string &out, float value) {
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

//! One triangle, corners (0,0,0), (1,0,0), (0,1,0).
const float kCorners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

//! An MD2 of three vertices, three texture coordinates, one triangle and one frame; the
//! triangle's corners at 80, its texture coordinates at 86, the frame's vertices from 132 (a
//! normal's index the fourth byte of each).
inline std::string Md2(std::uint16_t corner2 = 2, std::uint16_t coordinate2 = 2,
                       unsigned char normal1 = 4) {
    std::string out = "IDP2";
    const std::uint32_t header = 68, st = 68, tris = st + 12, frame = tris + 12, size = 40 + 12;
    for (std::uint32_t v : {8u, 64u, 64u, size, 0u, 3u, 3u, 1u, 0u, 1u, header, st, tris, frame,
                            frame + size, frame + size})
        Put(out, v, 4);
    for (int i = 0; i < 3; ++i) {
        Put(out, static_cast<std::uint32_t>(20 * i), 2);
        Put(out, static_cast<std::uint32_t>(10 * i), 2);
    }
    for (std::uint32_t v : {0u, 1u, static_cast<std::uint32_t>(corner2), 0u, 1u,
                            static_cast<std::uint32_t>(coordinate2)})
        Put(out, v, 2);
    for (float v : {1.0f / 255, 1.0f / 255, 1.0f / 255, 0.0f, 0.0f, 0.0f})
        PutFloat(out, v);
    out += std::string("frame", 5) + std::string(11, '\0');
    const unsigned char vertices[3][4] = {{0, 0, 0, 4}, {255, 0, 0, normal1}, {0, 255, 0, 4}};
    for (const auto &v : vertices)
        out.append(reinterpret_cast<const char *>(v), 4);
    return out;
}

//! An MS3D of three vertices, one triangle (its corners from 65), one group of that triangle
//! (its triangle index at 170, its material at 172) and no material, joint or comment.
inline std::string Ms3d(std::uint16_t corner2 = 2, std::uint16_t groupTriangle = 0,
                        unsigned char material = 0xFF) {
    std::string out = "MS3D000000";
    Put(out, 4, 4);
    Put(out, 3, 2);
    for (const auto &corner : kCorners) {
        out.push_back('\0'); // flags
        for (float v : corner)
            PutFloat(out, v);
        out.push_back('\xFF'); // no joint
        out.push_back('\x01'); // used once
    }
    Put(out, 1, 2);
    Put(out, 0, 2); // flags
    for (std::uint32_t v : {0u, 1u, static_cast<std::uint32_t>(corner2)})
        Put(out, v, 2);
    for (int i = 0; i < 9; ++i)
        PutFloat(out, i % 3 == 2 ? 1.0f : 0.0f); // the corners' normals
    out.append(24, '\0');                        // texture coordinates
    out.push_back('\x01');                       // smoothing group
    out.push_back('\0');                         // group
    Put(out, 1, 2);
    out.push_back('\0');
    out += std::string("g") + std::string(31, '\0');
    Put(out, 1, 2);
    Put(out, groupTriangle, 2);
    out.push_back(static_cast<char>(material));
    Put(out, 0, 2);       // materials
    out.append(12, '\0'); // frames per second, current time, frames
    Put(out, 0, 2);       // joints
    return out;
}

inline std::string TdsChunk(std::uint16_t id, const std::string &body) {
    std::string out;
    Put(out, id, 2);
    Put(out, static_cast<std::uint32_t>(body.size() + 6), 4);
    return out + body;
}

//! A 3DS of a material "m" and one object "a" of three vertices and one face, with a material
//! group of "m" holding that face.
//! With `coordinates` at least 0 the object has that many texture coordinates; `extra` more
//! vertices (all at the first corner) follow its three.
inline std::string Tds(std::uint16_t corner2 = 2, std::uint16_t groupFace = 0, int coordinates = -1,
                       std::uint16_t extra = 0) {
    std::string vertices;
    Put(vertices, 3u + extra, 2);
    for (const auto &corner : kCorners)
        for (float v : corner)
            PutFloat(vertices, v);
    vertices.append(12u * extra, '\0');
    std::string uv;
    Put(uv, static_cast<std::uint32_t>(coordinates < 0 ? 0 : coordinates), 2);
    for (int i = 0; i < 2 * coordinates; ++i)
        PutFloat(uv, 0.5f);
    std::string group("m\0", 2);
    Put(group, 1, 2);
    Put(group, groupFace, 2);
    std::string faces;
    Put(faces, 1, 2);
    for (std::uint32_t v : {0u, 1u, static_cast<std::uint32_t>(corner2), 0u})
        Put(faces, v, 2);
    faces += TdsChunk(0x4130, group);
    const std::string mesh = TdsChunk(0x4110, vertices) +
                             (coordinates < 0 ? std::string() : TdsChunk(0x4140, uv)) +
                             TdsChunk(0x4120, faces);
    const std::string object = std::string("a\0", 2) + TdsChunk(0x4100, mesh);
    std::string version;
    Put(version, 3, 4);
    const std::string material = TdsChunk(0xAFFF, TdsChunk(0xA000, std::string("m\0", 2)));
    return TdsChunk(0x4D4D, TdsChunk(0x0002, version) +
                                TdsChunk(0x3D3D, material + TdsChunk(0x4000, object)));
}

//! A text X of one triangle with its normals, `face` its face's record and `normalFace` its
//! normals' (line 9 and line 14).
inline std::string TextX(const std::string &face = "3;0,1,2;;",
                         const std::string &normalFace = "3;0,0,0;;") {
    return "xof 0303txt 0032\n// one triangle\nMesh tri {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n"
           " 0.0;1.0;0.0;;\n 1;\n " +
           face + "\n MeshNormals {\n  1;\n  0.0;0.0;1.0;;\n  1;\n  " + normalFace + "\n }\n}\n";
}

//! A binary X of one triangle: its three corners in a float list, then one integer list of its
//! face count (1), the face's corner count (3) and `corner2` as its last corner. With
//! `material` at least 0, a material list of one Material gives its face that index.
inline std::string BinaryX(std::uint32_t corner2 = 2, std::int64_t material = -1) {
    std::string out = "xof 0303bin 0032";
    Put(out, 0x01, 2); // the template's name
    Put(out, 4, 4);
    out += "Mesh";
    Put(out, 0x0A, 2); // its brace
    Put(out, 0x06, 2); // the vertex count
    Put(out, 1, 4);
    Put(out, 3, 4);
    Put(out, 0x07, 2); // the corners
    Put(out, 9, 4);
    for (const auto &corner : kCorners)
        for (float v : corner)
            PutFloat(out, v);
    Put(out, 0x06, 2); // the faces
    Put(out, 5, 4);
    for (std::uint32_t v : {1u, 3u, 0u, 1u, corner2})
        Put(out, v, 4);
    if (material >= 0) {
        for (const char *name : {"MeshMaterialList", "Material"}) {
            if (name[1] == 'a') {
                Put(out, 0x06, 2); // its count, the face indices' count, the index
                Put(out, 3, 4);
                for (std::uint32_t v : {1u, 1u, static_cast<std::uint32_t>(material)})
                    Put(out, v, 4);
            }
            Put(out, 0x01, 2);
            Put(out, static_cast<std::uint32_t>(std::strlen(name)), 4);
            out += name;
            Put(out, 0x0A, 2);
        }
        Put(out, 0x07, 2); // colour, power, specular and emissive colours
        Put(out, 11, 4);
        for (int i = 0; i < 11; ++i)
            PutFloat(out, 1.0f);
        Put(out, 0x0B, 2);
        Put(out, 0x0B, 2);
    }
    Put(out, 0x0B, 2); // the closing brace
    return out;
}

//! A text X of one triangle whose material list gives `index` for its face (line 12) and holds
//! one Material object, then `more`; `after` follows the mesh.
inline std::string MaterialX(const std::string &index, const std::string &more = "",
                             const std::string &after = "") {
    return "xof 0303txt 0032\nMesh tri {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n"
           " 1;\n 3;0,1,2;;\n MeshMaterialList {\n  1;\n  1;\n  " +
           index +
           ";;\n  Material {\n   1.0;1.0;1.0;1.0;;\n   0.0;\n   0.0;0.0;0.0;;\n"
           "   0.0;0.0;0.0;;\n  }\n" +
           more + " }\n}\n" + after;
}

//! A material of the file's own, "red", which a material list may name: "{red}".
inline std::string RedMaterial() {
    return "Material red {\n 1.0;0.0;0.0;1.0;;\n 0.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n}\n";
}

//! A text X of one triangle skinned to one joint, its three weights' vertex indices `indices`
//! (line 17).
inline std::string SkinX(const std::string &indices) {
    const std::string matrix =
        "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n";
    return "xof 0303txt 0032\nFrame bone {\n FrameTransformMatrix {\n  " + matrix +
           " }\n}\nMesh body {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n"
           " 3;0,1,2;;\n SkinWeights {\n  \"bone\";\n  3;\n  " +
           indices + ";\n  1.0,1.0,1.0;\n  " + matrix + " }\n}\n";
}

inline std::string Big(std::uint32_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    return out;
}

inline std::string LwoChunk(const char *tag, const std::string &body) {
    return tag + Big(static_cast<std::uint32_t>(body.size()), 4) + body +
           (body.size() % 2 != 0 ? std::string(1, '\0') : std::string());
}

//! An LWO2 of one surface tag "Default", three points and one triangle, its PTAG mapping
//! polygon `polygon` (an index of two bytes, or of four past 0xFEFF) to tag `tag`; the PTAG
//! starts at byte 92 (the POLS at 72). `cut` leaves off the tag's last byte; the triangle's last
//! corner is point `corner2`.
inline std::string LwoMapped(std::uint32_t polygon, std::uint16_t tag, bool cut = false,
                             std::uint32_t corner2 = 2) {
    std::string points;
    for (const auto &corner : kCorners)
        for (float v : corner) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            points += Big(bits, 4);
        }
    // An index of two bytes, or of four past 0xFEFF.
    const auto vx = [](std::uint32_t v) {
        return v < 0xFF00 ? Big(v, 2) : Big(0xFF000000u | v, 4);
    };
    const std::string faces = "FACE" + Big(3, 2) + Big(0, 2) + Big(1, 2) + vx(corner2);
    const std::string index = vx(polygon);
    const std::string body = LwoChunk("TAGS", std::string("Default\0", 8)) +
                             LwoChunk("PNTS", points) + LwoChunk("POLS", faces) +
                             LwoChunk("PTAG", "SURF" + index + Big(tag, cut ? 1 : 2));
    return "FORM" + Big(static_cast<std::uint32_t>(body.size() + 4), 4) + "LWO2" + body;
}

//! An LWO2 whose only chunk, a PTAG, claims `length` bytes and holds 4.
inline std::string Lwo(std::uint32_t length) {
    auto big = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF),
                           static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
    };
    return "FORM" + big(16) + "LWO2" + "PTAG" + big(length) + "FACE";
}

} // namespace brokenmesh

struct BrokenMesh {
    std::string name;
    std::string bytes;
    //! What the player tells after "cannot be loaded: ".
    std::string why;
};

inline const char *BoxVertices() {
    return "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
}

//! The broken meshes, one fault each.
inline std::vector<BrokenMesh> BrokenMeshes() {
    namespace b = brokenmesh;
    const std::string box = BoxVertices();
    const std::string vt = box + "vt 0 0\n";
    const std::string vn = box + "vn 0 0 1\n";
    return {
        {"zero.obj", box + "f 1 2 0\n",
         "line 4: a face names vertex 0; the file has 3 vertices before it"},
        {"past.obj", box + "f 1 2 99999\n",
         "line 4: a face names vertex 99999; the file has 3 vertices before it"},
        {"onepast.obj", box + "f 1 2 4\n",
         "line 4: a face names vertex 4; the file has 3 vertices before it"},
        {"negative.obj", box + "f -4 -5 -6\n",
         "line 4: a face names vertex -4; the file has 3 vertices before it"},
        {"normal.obj", vn + "f 1//1 2//5000000 3//1\n",
         "line 5: a face names normal 5000000; the file has 1 normal before it"},
        {"texture.obj", vt + "\r\nf 1/1 2/2 3/1\r\n",
         "line 6: a face names texture coordinate 2; the file has 1 texture coordinate before it"},
        {"ahead.obj", "f 1 2 3\n" + box,
         "line 1: a face names vertex 1; the file has 0 vertices before it"},
        {"long.obj", box + "f 1 2 3000000000000000000000\n",
         "line 4: a face's corner '3000000000000000000000' has an index too long to read"},
        {"vertex.md2", b::Md2(3),
         "triangle 0 names vertex 3 (counted from 0); the file has 3 vertices"},
        {"texture.md2", b::Md2(2, 7),
         "triangle 0 names texture coordinate 7 (counted from 0); the file has 3 texture "
         "coordinates"},
        {"normal.md2", b::Md2(2, 2, 200),
         "frame 0, vertex 1 names normal 200 (counted from 0); the format has 162"},
        {"vertex.ms3d", b::Ms3d(3),
         "triangle 0 names vertex 3 (counted from 0); the file has 3 vertices"},
        {"group.ms3d", b::Ms3d(2, 1),
         "group 0 names triangle 1 (counted from 0); the file has 1 triangle"},
        {"material.ms3d", b::Ms3d(2, 0, 0),
         "group 0 names material 0 (counted from 0); the file has 0 materials"},
        {"vertex.3ds", b::Tds(3),
         "face 0 names vertex 3 (counted from 0); the file has 3 vertices in its object"},
        {"group.3ds", b::Tds(2, 1),
         "a material group names face 1 (counted from 0); the file has 1 face in its object"},
        {"vertex.x", b::TextX("3;0,1,3;;"),
         "line 9: face 0 names vertex 3 (counted from 0); its list has 3 vertices"},
        {"normal.x", b::TextX("3;0,1,2;;", "3;0,0,1;;"),
         "line 14: face 0 names normal 1 (counted from 0); its list has 1 normal"},
        {"vertex-binary.x", b::BinaryX(3),
         "its Mesh: face 0 names vertex 3 (counted from 0); its list has 3 vertices"},
        {"material.x", b::MaterialX("1"),
         "line 12: face 0 names material 1 (counted from 0); its material list has 1 material"},
        {"material-far.x", b::MaterialX("1000000"),
         "line 12: face 0 names material 1000000 (counted from 0); its material list has 1 "
         "material"},
        {"material-binary.x", b::BinaryX(2, 1),
         "its Mesh: face 0 names material 1 (counted from 0); its material list has 1 "
         "material"},
        // A file's material counts in a list that names it only when it comes before the list.
        {"reference-after.x", b::MaterialX("1", "  {red}\n", b::RedMaterial()),
         "line 12: face 0 names material 1 (counted from 0); its material list has 1 material"},
        {"reference-unknown.x",
         "xof 0303txt 0032\n" + b::RedMaterial() + b::MaterialX("1", "  { blue }\n").substr(17),
         "line 18: face 0 names material 1 (counted from 0); its material list has 1 material"},
        {"skin.x", b::SkinX("0,1,3"),
         "line 17: skin weight 2 names vertex 3 (counted from 0); its mesh has 3 vertices"},
        {"skin-far.x", b::SkinX("0,100000000,2"),
         "line 17: skin weight 1 names vertex 100000000 (counted from 0); its mesh has 3 "
         "vertices"},
        {"uv.3ds", b::Tds(2, 0, 2),
         "face 0 names vertex 2 (counted from 0); the file has 2 texture coordinates in its "
         "object"},
        {"uv-far.3ds", b::Tds(60000, 0, 2, 60000),
         "face 0 names vertex 60000 (counted from 0); the file has 2 texture coordinates in its "
         "object"},
        {"polygon.lwo", b::LwoMapped(1, 0),
         "the chunk PTAG at byte 92 names polygon 1 (counted from 0); the file has 1 polygon "
         "before it"},
        {"polygon-far.lwo", b::LwoMapped(0xFFFFFF, 0),
         "the chunk PTAG at byte 92 names polygon 16777215 (counted from 0); the file has 1 "
         "polygon before it"},
        {"tag.lwo", b::LwoMapped(0, 1),
         "the chunk PTAG at byte 92 names tag 1 (counted from 0); the file has 1 tag before it"},
        {"tag-far.lwo", b::LwoMapped(0, 65535),
         "the chunk PTAG at byte 92 names tag 65535 (counted from 0); the file has 1 tag before "
         "it"},
        {"cut.lwo", b::LwoMapped(0, 0, true), "the chunk PTAG at byte 92 ends inside an entry"},
        {"point.lwo", b::LwoMapped(0, 0, false, 3),
         "the chunk POLS at byte 72, polygon 0, names point 3 (counted from 0); the file has 3 "
         "points before it"},
        {"point-far.lwo", b::LwoMapped(0, 0, false, 0x10000),
         "the chunk POLS at byte 72, polygon 0, names point 65536 (counted from 0); the file has "
         "3 points before it"},
        {"ptag.lwo", b::Lwo(0x80000000u),
         "the chunk PTAG at byte 12 claims 2147483648 bytes; the file holds 4 after its head"},
    };
}

//! The same files with every index in its list: each loads.
inline std::vector<BrokenMesh> SoundMeshes() {
    namespace b = brokenmesh;
    const std::string box = BoxVertices();
    return {
        {"sound.obj", box + "vt 0 0\nvn 0 0 1\nf 1/1/1 2//1 -1/1/1\n", ""},
        {"sound.md2", b::Md2(), ""},
        {"sound.ms3d", b::Ms3d(), ""},
        {"sound.3ds", b::Tds(), ""},
        {"sound.x", b::TextX(), ""},
        {"sound-binary.x", b::BinaryX(), ""},
        {"sound-material.x", b::MaterialX("0"), ""},
        {"sound-material-binary.x", b::BinaryX(2, 0), ""},
        {"sound-reference.x",
         "xof 0303txt 0032\n" + b::RedMaterial() + b::MaterialX("1", "  {red}\n").substr(17), ""},
        {"sound-skin.x", b::SkinX("0,1,2"), ""},
        {"sound-uv.3ds", b::Tds(2, 0, 3), ""},
        {"sound.lwo", b::LwoMapped(0, 0), ""},
    };
}

} // namespace qorvtest
