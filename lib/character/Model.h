#pragma once
// qorv::Model: a loaded character model: the description read from a character file (plain, or
// the ".bm" member of a ".zip" or ".qrz" archive), the meshes of its parts in the engine's mesh
// cache, and the names the characters cast from it read. The model is never drawn itself.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "scene/IrrlichtHeaders.h"

#include "character/ModelDescription.h"
#include "foundation/File.h"
#include "foundation/QorvTypes.h"
#include "scene/QorvObject.h"

namespace qorv {

class ModelLineSource;
class SceneArchive;
class SceneArchiveMount;
struct ZipFileEntry;

class Model : public QorvObject {
public:
    //! An empty model of class 3 (kind -1) on the argument's device's scene manager, if any.
    explicit Model(const QorvObjectArgument &argument);
    //! Closes the streams and gives the meshes back. Without a mesh cache it logs message 0
    //! instead of throwing, since a destructor must not throw.
    ~Model() override;

    //! Loads the character file `fileName` (".bm", or an archive holding one): 0 on success,
    //! -1 with a log line on failure. A model without a scene manager logs message 0 and
    //! gives -1. Exceptions of the archive or file layers pass through.
    std::int32_t Open(const CHAR8 *fileName);
    //! Gives the meshes back to the engine and lets go of the archive mount; kind -1 and no
    //! file name after. The description stays. Throws QorvException (after message 0) when
    //! there is no mesh cache.
    void Release();

    //! Reads a version 3.0 character file from the line source, then loads and places the
    //! meshes: 0, or -1 for a line longer than 1024 bytes (the model is then released).
    std::int32_t ReadCharacterFile30();
    //! Reads a character file of versions 1.0 to 1.2 with the model file it names, then loads
    //! the meshes: 0, or -1 with the model released (messages 4, 5, 6 of the model class).
    std::int32_t ReadCharacterFile();

    std::int32_t GetKind() const { return kind; }
    void SetKind(std::int32_t value) { kind = value; }

    //! The parts the model's own lines need and its files do not name (the skinned body, a
    //! part its face is animated by morphs of, a mesh an expression row counts on, and in the
    //! older form the mesh of a skinned model), space-separated: `model_` lines
    //! of a 3.0 file, part keys of the older model file. Empty when none is missing, or when a
    //! 3.0 file names no part at all (message 9 tells that one).
    CSTRING MissingParts() const;

    //! The engine's name of the mesh file `path` as a character file gives it (after the
    //! folder of the file): the archive member's full name for a model from an archive, else
    //! the file's full path with its spelling on disk. One name per file, so that the engine's
    //! cache holds each file once. Empty when the path cannot be formed.
    irr::io::path MeshPath(const CSTRING &path) const;

protected:
    irr::scene::ISceneManager *sceneManager = nullptr;

public:
    CSTRING fileName;      //!< the name given to Open (the archive's for an archive)
    CSTRING archiveFolder; //!< folder of the ".bm" member in its archive, ending in "/"

private:
    std::int32_t kind = -1; //!< -1 none, 0, 1, 2 separates kinds, 4 skinned mesh
    File characterFile;
    File modelFile;
    VECTOR<CHAR8> characterData;
    VECTOR<CHAR8> modelData;

public:
    //! Per part: the engine's cache held its mesh before this model asked (version 3.0).
    std::map<CSTRING, bool> meshPreloaded;
    std::map<CSTRING, VECTOR<bool>> meshGroupPreloaded;
    irr::scene::IAnimatedMesh *skinnedMesh = nullptr; //!< the "X-file" mesh of a 1.x model
    ModelDescription description;
    //! The mesh of each part with one file (null when it did not load). Held with a reference
    //! of this model's own until Release.
    std::map<CSTRING, irr::scene::IAnimatedMesh *> meshes;
    std::map<CSTRING, VECTOR<irr::scene::IAnimatedMesh *>> meshGroups;
    std::map<CSTRING, CSTRING> nodeNames; //!< joint word to bone name of the skinned mesh
    bool tPose = false;
    bool transparentAlphaChannel = false;

    //! The sections of a version 3.0 character file.
    enum class Section30 { None, Bone, Model, Animation };
    //! One line of a section: the line, and the key and value in force for it.
    using Line30 = std::function<bool(Section30 section, const CSTRING &line, const CSTRING &key,
                                      const CSTRING &value)>;
    //! Walks a 3.0 file's lines as its reader takes them: comments cut, blank and "#" lines
    //! skipped, section heads followed, a line of one word keeping the value of the last line
    //! of two. `take` gets each line inside a section and stops the walk with false; false
    //! when it did.
    static bool WalkLines30(ModelLineSource &lines, const Line30 &take);
    //! The version the first line of a character file that counts names: 0 to 3 for "1.0",
    //! "1.1", "1.2" and "3.0", 2 for any other value; -1 when that line is no "Version" line or
    //! there is none.
    static std::int32_t ReadVersion(ModelLineSource &lines);
    //! The character member (named `memberFile`, in any case) and the first ".bmo" member of
    //! `archive`, as an archived model is opened. A member past the cap of character and model
    //! files (E_READ_KIND_MODEL) is not read: the first such is returned (null when none).
    static const ZipFileEntry *CopyModelMembers(SceneArchive &archive, const CSTRING &memberFile,
                                                VECTOR<CHAR8> &characterData,
                                                VECTOR<CHAR8> &modelData);

private:
    //! An archive's character and model members (the character file's member named by
    //! `memberPath` on return); the mount is kept when it gave one of them. False, with the
    //! WARNING of a file too large, when one of them is past the cap of such files.
    bool ReadArchiveMembers(const CHAR8 *name, CSTRING &memberPath);
    //! The lines of the character file: the archive member's bytes, else the stream.
    std::unique_ptr<ModelLineSource> CharacterLines();
    //! Version scan of the character file; false for a stream line that is too long.
    bool ScanVersion();
    //! Reads the lines of a 3.0 file into the description; false for a line that is too long.
    bool ReadLines30(ModelLineSource &lines);
    //! One line of a 3.0 file's BONE, MODEL and ANIMATION sections, with the key and value in
    //! force for it; mesh files are named after `folder`.
    //! The bone and animation lines are false for a number no float holds.
    bool ReadBoneLine30(const CSTRING &line, const CSTRING &key, const CSTRING &value);
    void ReadModelLine30(const CSTRING &line, const CSTRING &key, const CSTRING &value,
                         const CSTRING &folder);
    bool ReadAnimationLine30(const CSTRING &key, const CSTRING &value);
    //! Loads the meshes named by the description, then moves them by their pivots.
    void LoadMeshes30();
    //! Loads the meshes and mesh groups the description names, each part's former mesh let go.
    void LoadMeshFiles30();
    //! The lines of a 1.x character file, and then of the model file it names; the key and
    //! value in force go from line to line. False for a line that is too long; the model file
    //! returns as ReadCharacterFile does.
    bool ReadCharacterLines1x(CSTRING &key, CSTRING &value, CSTRING &modelFileName,
                              bool &haveModelFile);
    std::int32_t ReadModelFile1x(const CSTRING &modelFileName, CSTRING &key, CSTRING &value);
    //! One line of a 1.x character file, with the key and value in force for it; false for a
    //! number no float holds.
    bool ReadCharacterLine1x(const CSTRING &line, const CSTRING &key, const CSTRING &value,
                             CSTRING &modelFileName, bool &haveModelFile);
    //! One line of a 1.x model file; mesh files are named after `folder`. False as above.
    bool ReadModelLine1x(const CSTRING &line, const CSTRING &key, const CSTRING &value,
                         const CSTRING &folder);
    //! Message 7: line `line` of `file` holds a number no float holds.
    static void LogBadNumber(const CSTRING &file, std::size_t line);
    //! The ERROR line of a character file whose line `line` is too long to read.
    static void LogLongLine(const CSTRING &file, std::size_t line);
    //! Loads the meshes a 1.x model file named, and the skinned mesh of its "X-file".
    void LoadMeshes1x();
    //! The engine's mesh for `path` with a reference of this model's own; whether the cache
    //! held it before goes to `preloaded`.
    irr::scene::IAnimatedMesh *LoadMesh(const CSTRING &path, bool &preloaded);
    //! Release without a throw: logs message 0 when there is no mesh cache.
    void ReleaseQuietly();
    //! Message 0 with the file name.
    void LogReleaseFailure() const;

    std::shared_ptr<SceneArchiveMount> m_mount; //!< the archive the meshes load from
    //! The meshes are named by paths on disk although an archive is mounted (an older character
    //! archive whose model file lies beside it).
    bool m_meshesOnDisk = false;
};

//! Model::MeshPath for a model whose meshes load from `archive` (null: from disk).
irr::io::path ModelMeshPath(const SceneArchive *archive, const CSTRING &path);

} // namespace qorv
