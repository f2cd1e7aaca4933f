#pragma once
// The counts a mesh file (MD2, MD3, MS3D, B3D, 3DS, X) gives in its headers, held to the file's size
// before a loader multiplies them: each count names records the file must hold, so a count
// larger than the file has room for is a lie, whatever the loader would set aside for it.
#include <string>

namespace qorv {

//! Whether `bytes` are an MD2 or MD3 file whose header counts (frames, tags, surfaces,
//! vertices, triangles, texture coordinates, shaders) need more records than its bytes hold, an
//! MS3D whose lists or comments run past its end, a B3D or 3DS whose chunk lengths reach past
//! their parent, or an X file whose counts (XCounts.h) need more numbers than the rest of it
//! holds. False for any other file.
bool MeshCountsBeyondFile(const std::string &bytes);

} // namespace qorv
