#pragma once
// The only picture loader a video driver uses. It claims every file, so that no loader of the
// engine's own runs on outside bytes, decodes it through the project's decoders (header first,
// size limits, damaged data refused) and writes one log line naming a refused file.
//
// A loader cannot stop the driver from trying the next one, so a refused file gives a 1x1
// placeholder instead of nothing; LoadGuardedTexture turns that back into a failed load.
#include <atomic>
#include <string>
#include <vector>

#include "foundation/LoadAhead.h"
#include "scene/IrrlichtHeaders.h"
#include "scene/PictureTiles.h"

namespace qorv {

class SceneArchive;
struct ZipFileEntry;

class GuardedImageLoader : public irr::video::IImageLoader {
public:
    //! `driver` makes the images; the loader lives as long as the driver that holds it.
    explicit GuardedImageLoader(irr::video::IVideoDriver *driver);

    bool isALoadableFileExtension(const irr::io::path &filename) const override;
    bool isALoadableFileFormat(irr::io::IReadFile *file) const override;
    irr::video::IImage *loadImage(irr::io::IReadFile *file) const override;

    //! Whether the last load of the file with this name (as the driver names it) was refused.
    static bool WasRefused(const irr::io::path &name);
    //! The size of the picture file last loaded under this name, as the file holds it; false
    //! when no picture of that name was loaded through this loader.
    static bool PictureSize(const irr::io::path &name, irr::core::dimension2du &size);

private:
    irr::video::IVideoDriver *m_driver;
};

//! The kind of the reads below (LoadAhead).
constexpr const char *kGuardedPictureRead = "picture";
//! The read of a picture file ahead of the line that shows it (LoadAhead): decoded on a worker
//! as the guarded loader decodes it, which the loader then takes instead of decoding the file.
LoadAhead::Work GuardedPictureRead(irr::scene::ISceneManager *sceneManager);
//! What decoding the picture file at `path` makes, in bytes, as its head tells it (a PNG's
//! pixels); -1 when it does not tell, 0 for a file the loader refuses at a look at its size.
long long GuardedPictureWeight(const std::string &path, const std::string &name);

//! Within a read ahead (a mesh's, for the pictures it names): the picture file at `path`
//! decoded as the guarded loader decodes it, shrunk to what one texture made in a frame holds
//! (ShrinkToOneTexture: a mesh cannot draw tiles), and given as that file's picture read ahead
//! (kGuardedPictureRead). With `driver`, its texture is then made under the name `path` by a
//! step of the read (LoadAhead::Then), one texture a frame, so that the line finds it made.
//! A name that is no file on disk is a member of the archive the mesh comes from, read through
//! `fileSystem` (the read's own, the archive mounted in it): decoded and shrunk alike, its
//! texture made by such a step under the name `path`. Files too small to be worth it
//! (GuardedMeshPictureWeight, ArchivedPicturesWeight) are left to the line, and so is a member
//! without `driver` and `fileSystem`; a file the same read gave already is not read again.
void GiveGuardedPicture(const std::string &path, const std::atomic<bool> &cancelled,
                        irr::video::IVideoDriver *driver = nullptr,
                        irr::io::IFileSystem *fileSystem = nullptr);
//! What decoding the picture file at `path` makes when a mesh names it, in bytes, as its head
//! tells it (its file's size when the head does not tell); 0 when GiveGuardedPicture leaves it
//! to the line.
long long GuardedMeshPictureWeight(const std::string &path);
//! What decoding the picture members of the archive file `archive` makes, in bytes, of those
//! worth reading ahead (each as GuardedArchivePictureWeight counts it): what a mesh in it may
//! name. Small members are unpacked as far as their heads; the count stops once it reaches
//! LoadAhead::kLeastBytes.
long long ArchivedPicturesWeight(const std::string &archive);
//! The same from the archive's members, listed already (UnZip::ListZipFileEntries). The heads of
//! at most 64 small members are read; past them a small member counts what it unpacks to.
long long ArchivedPicturesWeight(const std::string &archive,
                                 const std::vector<ZipFileEntry> &entries);

//! The kind of the reads below (LoadAhead).
constexpr const char *kGuardedArchivePictureRead = "archive picture";
//! The read of the picture member of an archive file ahead of the line that shows it
//! (LoadAhead): the member the line's mount would open, unpacked and decoded on a worker, which
//! the archive's LoadGuardedTexture then takes instead of unpacking and decoding it.
LoadAhead::Work GuardedArchivePictureRead(irr::scene::ISceneManager *sceneManager);
//! What reading the picture member of the archive `name` unpacks and decodes, in bytes; 0 for
//! a file that is no archive.
long long GuardedArchivePictureWeight(const std::string &path, const std::string &name);

//! The read of a GIF picture ahead of the line that shows it (LoadAhead, kGifCopyRead): its
//! BMP copy made as the data-file search makes it, which the search then takes, and the copy
//! decoded as a picture read ahead (kGuardedPictureRead), which the loader takes.
LoadAhead::Work GuardedGifRead(irr::scene::ISceneManager *sceneManager);
//! What making the BMP copy of the GIF picture `name` and decoding it takes, in bytes, as the
//! picture's head tells it; 0 for a name that gets no copy (no GIF, or read-only mode).
long long GuardedGifWeight(const std::string &path, const std::string &name);

//! The picture a line shows: the tiles a read ahead of the line made of a picture too big for a
//! frame to make its texture (PictureTiles), else the texture LoadGuardedTexture gives.
ShownPicture LoadGuardedPicture(irr::video::IVideoDriver *driver, const irr::io::path &path,
                                bool *refused = nullptr);
//! The same for the member of a mounted archive.
ShownPicture LoadGuardedPicture(irr::video::IVideoDriver *driver, SceneArchive &archive,
                                const irr::io::path &memberPath, bool *refused = nullptr);

//! Registers the guarded loader with the driver, ahead of every loader it has; once a driver.
void InstallGuardedImageLoader(irr::video::IVideoDriver *driver);

//! The driver's texture of the file, or null when it cannot be opened or the guarded loader
//! refused it (that load's placeholder is taken out of the driver again; `refused` is then
//! set, and the refusal has its log line already). Installs the loader on a driver without it.
irr::video::ITexture *LoadGuardedTexture(irr::video::IVideoDriver *driver,
                                         const irr::io::path &path, bool *refused = nullptr);
irr::video::ITexture *LoadGuardedTexture(irr::video::IVideoDriver *driver, irr::io::IReadFile *file,
                                         bool *refused = nullptr);
//! The same for the member of a mounted archive that `memberPath` names: the picture read
//! ahead of the line (GuardedArchivePictureRead) is taken when there is one, so the member is
//! neither unpacked nor decoded now.
irr::video::ITexture *LoadGuardedTexture(irr::video::IVideoDriver *driver, SceneArchive &archive,
                                         const irr::io::path &memberPath, bool *refused = nullptr);

//! The texture a mesh draws for a picture it names: the driver's of that name, else the file
//! loaded as the guarded loader loads it and shrunk to one texture's most (ShrinkToOneTexture).
//! A refused file gives the loader's placeholder, as the driver's own call would: the mesh still
//! draws. Installs the loader on a driver without it.
irr::video::ITexture *MeshTexture(irr::video::IVideoDriver *driver, const irr::io::path &name);

} // namespace qorv
