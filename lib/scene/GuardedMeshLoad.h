#pragma once
// qorv::LoadGuardedMesh: the one road by which a mesh file comes into the player. Irrlicht's mesh
// loaders never run on the file's bytes in this process: the mesh loader helper (qorv-meshload,
// beside the engine, started by the first load) loads it under limits and hands back the mesh form,
// which is read here with every count and index checked. A helper that crashes, runs past its time
// or memory, or answers nonsense is a failed load, and the next load starts a new one. Results are
// kept per file name and content for the life of the process, so a file loaded twice is checked
// once.
#include <string>

#include "foundation/LoadAhead.h"
#include "scene/IrrlichtHeaders.h"

namespace qorv {

//! The mesh `sceneManager`'s mesh cache holds under `name`, or else the file of that name (found
//! by the scene manager's file system: archives and names in any case included) loaded through
//! the helper and put into that cache under `name`. Null on failure, after one ERROR line in the
//! log naming the file and why. The result belongs to the cache, as getMesh's does.
//! Call on the thread that drives the device.
irr::scene::IAnimatedMesh *LoadGuardedMesh(irr::scene::ISceneManager *sceneManager,
                                           const irr::io::path &name);

//! The kind its reads ahead go by.
constexpr const char *kGuardedMeshRead = "mesh";
//! The read of a mesh file ahead of the line that loads it (LoadAhead): the helper's load on a
//! worker, which LoadGuardedMesh then takes instead of loading the file. Empty when this
//! player's file system answers names otherwise than the disk does (archives mounted as
//! folders): such a file is loaded in its line's frame. Call on the thread that drives the device.
LoadAhead::Work GuardedMeshRead(irr::scene::ISceneManager *sceneManager);

//! The bytes a load of the mesh file at `path` reads; 0 past the largest mesh file, which a
//! load refuses at a look at its size.
long long GuardedMeshWeight(const std::string &path, const std::string &name);

//! The seconds a load may take before the helper is killed.
int GuardedMeshSeconds();

} // namespace qorv
