#pragma once
// Mesh files written as text for the tests that load meshes.
#include <string>

namespace qorvtest {

//! A skinned X of one joint and one triangle (corners (0,0,0), (1,0,0), (0,1,0)), the joint's
//! matrix scaling by `scale` (a number as X writes it), with `more` inside the mesh after its
//! face (texture coordinates, a material list).
std::string SkinnedTriangleX(const std::string &scale, const std::string &more = "");

//! What SkinnedTriangleX takes in `more` to draw its triangle with the picture file `picture`:
//! texture coordinates and one white material naming it.
std::string TriangleTextureX(const std::string &picture);

} // namespace qorvtest
