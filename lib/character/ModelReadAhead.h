#pragma once
// The read of a character model ahead of its line (LoadAhead): the character file (plain, or the
// ".bm" member of an archive) and the model file it names are read on a worker to learn which
// mesh files the model loads, and each big one is loaded there (GiveGuardedMesh), so that the
// line's Model::Open takes the meshes instead of loading them in its frame.
#include <string>

#include "foundation/LoadAhead.h"
#include "scene/IrrlichtHeaders.h"

namespace qorv {

//! The kind its reads go by (its meshes go by the mesh loader's own kind).
constexpr const char *kModelRead = "model";
//! The read of the model at a path ahead of its line; empty when this player's meshes cannot be
//! loaded ahead (GuardedMeshReadsAhead). Call on the thread that drives the device.
LoadAhead::Work ModelRead(irr::scene::ISceneManager *sceneManager);
//! What a model's read weighs: for a character file, the meshes it names that are too big for
//! a frame (0 when all are small: the line reads them in its frame); an archive's meshes are
//! known only once it is unpacked, so an archive is always read ahead; 0 for any other name.
long long ModelWeight(const std::string &path, const std::string &name);

} // namespace qorv
