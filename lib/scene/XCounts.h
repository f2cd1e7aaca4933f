#pragma once
// The counts an X mesh file (text or binary) gives at the head of the templates the loader sets
// memory aside for, held to the bytes left after them: each count names records of a few
// numbers, and every number takes bytes of the file.
#include <string>

namespace qorv {

//! Whether `bytes`, an X file ("xof " and its format), give a count of vertices, normals,
//! texture coordinates, vertex colours, face materials or animation keys that needs more
//! numbers than the rest of the file holds. False for a compressed or unknown X form.
bool XCountsBeyondFile(const std::string &bytes);

} // namespace qorv
