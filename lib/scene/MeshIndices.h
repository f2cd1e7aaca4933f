#pragma once
// The indices a mesh file gives, each held to the list it names before a loader reads through
// it: the loaders take a face's corner, a triangle's texture coordinate or a group's triangle on
// trust, and one past the end reads (or writes) whatever lies beyond the list.
#include <string>

namespace qorv {

//! Whether `text` ends with `end` (written in lower case), its ASCII letters compared without
//! case and other bytes as they are: how a mesh file's loader is chosen by its name.
bool EndsWithNoCase(const std::string &text, const char *end);

//! What is wrong with the first index of `bytes` (a mesh file named `name`) that names no entry
//! of its list, in words with the line (text files) or record (binary ones) that holds it:
//! "line 4: a face names vertex 9; the file has 3 vertices before it". Empty when every index
//! checked names an entry, and for formats not checked here. Read are OBJ faces (vertices,
//! texture coordinates, normals), MD2 triangles and frame normals, MS3D triangles, groups and
//! their materials, 3DS faces, material groups and texture coordinates, X faces, normals,
//! material lists and skin weights (text and binary), and LWO chunks (their lengths), polygons
//! (their points) and surface mappings (PTAG: polygon and tag).
std::string MeshIndexFault(const std::string &name, const std::string &bytes);

} // namespace qorv
