#pragma once
// The mesh form: how the mesh loader helper hands a loaded mesh back to the player. Plain buffers
// (vertices, indices, bounding box), their materials with texture names instead of textures; for
// skinned meshes the joints with their matrices, keys, weights and attached buffers; for meshes
// animated by whole frames every keyframe's positions, normals and boxes with the format's loops
// or tags (scene/KeyframeMesh.h). The
// writer runs in the helper on a mesh Irrlicht loaded; the reader runs in the player on bytes it
// must not trust: every count is checked against the bytes left, every index against what it
// names, before anything is allocated or built.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "scene/IrrlichtHeaders.h"

namespace qorv {

//! Appends the form of `mesh` to `out`: static, skinned, or animated by whole frames (MD2, MD3
//! and the like, every keyframe). False, with `out` of no use, when its keyframes are too large.
bool WriteMeshForm(irr::scene::IAnimatedMesh *mesh, std::string &out);

//! Whether every number of the mesh that placing and drawing it reads is finite: vertex
//! positions, normals and texture coordinates, and for skinned meshes the joints' matrices, keys
//! and weights. A software renderer given a NaN corner may never finish its triangle.
bool MeshNumbersFinite(irr::scene::IAnimatedMesh *mesh);

//! The farthest from its origin a vertex may be drawn. Irrlicht's transforms overflow a float on
//! coordinates near its largest value (Burning's rasterizer then reads outside its frame); no real
//! model comes near this, nor does one scaled by the largest measure a script may write.
constexpr double kFarthestVertex = 1e9;

//! Why a mesh reaching past kFarthestVertex is refused, by the helper and the form reader alike.
extern const char kBeyondReach[];

//! Whether no vertex of the mesh can be drawn past kFarthestVertex from its origin: frame 0's
//! positions, and for skinned meshes whatever pose its joints' matrices, keys and weights give.
//! The numbers must be finite (MeshNumbersFinite). The form reader checks every keyframe too.
bool MeshWithinReach(irr::scene::IAnimatedMesh *mesh);

//! Sets each vertex normal and texture coordinate of frame 0 that is not a finite number to 0,
//! leaving positions and joints alone. Irrlicht's X loader leaves those a file does not give as
//! the heap held them, at times not a number; a zero there is harmless where a NaN corner is not.
void ClearUnsetVertexNumbers(irr::scene::IAnimatedMesh *mesh);

//! The deepest chain of joints a skinned mesh may have, a root counted. Irrlicht walks a
//! skeleton by recursion, one call a joint, each time it is built and each frame it is drawn, on
//! the thread that draws: a thousand levels take a few hundred KiB of any thread's stack, and no
//! body comes near.
constexpr std::size_t kMostJointDepth = 1024;

//! Whether the joints of `mesh` (when skinned) nest no deeper than kMostJointDepth.
bool JointsWithinDepth(irr::scene::IAnimatedMesh *mesh);

//! Why a skeleton deeper than kMostJointDepth is refused, by the helper and the form reader alike.
extern const std::string kJointsTooDeep;

//! Finds the texture of a name the form gives (the name the helper's loader asked for); may
//! give null.
using MeshFormTextures = std::function<irr::video::ITexture *(const irr::io::path &name)>;

//! Builds the mesh the form in `data` describes; null when the bytes are not a well-formed form
//! (`why` then says what is wrong). Skinned meshes come from `sceneManager`. The result holds
//! one reference. `cancelled` (when given) ends a read no longer wanted: null, soon.
irr::scene::IAnimatedMesh *ReadMeshForm(const void *data, std::size_t size,
                                        irr::scene::ISceneManager *sceneManager,
                                        const MeshFormTextures &textures, std::string *why,
                                        const std::atomic<bool> *cancelled = nullptr);

//! The texture names the materials of the form in `data` give, each once, in the order they
//! come; a skinned form's too, though no skinned mesh is made here. A form cut short gives the
//! names before the cut.
std::vector<std::string> MeshFormTextureNames(const void *data, std::size_t size);

} // namespace qorv
