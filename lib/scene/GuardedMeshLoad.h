#pragma once
// qorv::LoadGuardedMesh: the one road by which a mesh file comes into the player. Irrlicht's mesh
// loaders never run on the file's bytes in this process: the mesh loader helper (qorv-meshload,
// beside the engine, started by the first load) loads it under limits and hands back the mesh form,
// which is read here with every count and index checked. A helper that crashes, runs past its time
// or memory, or answers nonsense is a failed load, and the next load starts a new one. Results are
// kept per file name and content for the life of the process (up to 32 MiB of mesh forms in all),
// so a file loaded twice is checked once.
#include <atomic>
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
//! worker, which LoadGuardedMesh then takes instead of loading the file. For an archive (".zip",
//! ".qrz") the model member its line's open finds, unpacked and loaded on the worker. Empty when
//! this player's file system answers names otherwise than the disk does (archives mounted as
//! folders): such a file is loaded in its line's frame. Call on the thread that drives the device.
LoadAhead::Work GuardedMeshRead(irr::scene::ISceneManager *sceneManager);

//! The bytes a load of the mesh file at `path` (found as `name`) reads, or for an archive what
//! its model member unpacks to; 0 past the largest mesh file, which a load refuses at a look at
//! its size. A file too small to be read ahead for itself adds what decoding the pictures it
//! names makes (GuardedMeshPictureWeight): it is loaded through the helper to learn them.
long long GuardedMeshWeight(const std::string &path, const std::string &name);

//! Whether `sceneManager`'s mesh cache holds the mesh of the disk file at `path` (a system
//! path), which LoadGuardedMesh then gives without reading the file: a play after the first
//! begins no read of it. Call on the thread that drives the device.
bool GuardedMeshHeld(irr::scene::ISceneManager *sceneManager, const std::string &path);

//! Whether meshes of `sceneManager` may be loaded ahead of their lines (GuardedMeshRead).
bool GuardedMeshReadsAhead(irr::scene::ISceneManager *sceneManager);
//! A file system for loads ahead on a worker: names answered as the player's answers them while
//! no archive answers plain names (ScenePathArchive mounted). Drop it; null when none is made.
irr::io::IFileSystem *NewGuardedMeshFileSystem();
//! Within a read ahead (LoadAhead::Work): loads the mesh `name` means to `fileSystem` (the
//! worker's own, with the archives its line's loads see mounted under the same names), builds
//! it (skinned meshes made by `sceneManager`'s factory) and gives both to the line's
//! LoadGuardedMesh of the same file or archive member, and decodes the picture files it names
//! (GiveGuardedPicture). Files that weigh less than LoadAhead::kLeastBytes (GuardedMeshWeight)
//! are left to their line. Ends soon once `cancelled` is set.
void GiveGuardedMesh(irr::io::IFileSystem *fileSystem, irr::scene::ISceneManager *sceneManager,
                     const irr::io::path &name, const std::atomic<bool> &cancelled);

//! The seconds a load may take before the helper is killed.
int GuardedMeshSeconds();

} // namespace qorv
