#include "character/ModelReadAhead.h"

#include <memory>
#include <vector>

#include "UnZip.h"
#include "character/Model.h"
#include "character/ModelLineSource.h"
#include "foundation/File.h"
#include "foundation/LogQuiet.h"
#include "foundation/PathHelpers.h"
#include "foundation/ReadCap.h"
#include "foundation/StringHelpers.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"
#include "scene/GuardedMeshLoad.h"
#include "scene/SceneArchive.h"
#include "scene/SceneArchiveMount.h"

namespace qorv {

namespace {

// The files of a model as Model::Open finds them: the character file's lines (an archive
// member's bytes, else the file), the first ".bmo" member of its archive, the mount its meshes
// load from.
struct ModelFiles {
    CSTRING name;   //!< as the line names it (the archive's for an archive)
    CSTRING member; //!< the character file's member, or the name
    CSTRING archiveFolder;
    VECTOR<CHAR8> characterData;
    VECTOR<CHAR8> modelData;
    std::shared_ptr<SceneArchiveMount> mount;
    File characterFile;

    // The character file's lines from its start.
    std::unique_ptr<ModelLineSource> CharacterLines() {
        if (!characterData.empty())
            return std::unique_ptr<ModelLineSource>(new ModelLineSource(characterData));
        characterFile.clear();
        characterFile.seekg(0);
        return std::unique_ptr<ModelLineSource>(new ModelLineSource(characterFile));
    }
};

// Whether the character or model file at the engine path `path` is within the cap of such files
// (its size unread: its line's open tells). Nothing is told here: the line refuses it.
bool WithinModelCap(const CHAR8 *path) {
    platform::FileFacts facts;
    return !platform::QueryFile(platform::SystemPathNarrow(path), facts) ||
           facts.size <= ReadCapBytes(E_READ_KIND_MODEL);
}

// As Model::ReadArchiveMembers: the character and model members of an archive, read from a
// mount on `fileSystem`. False when one is past the cap (the line refuses the model).
bool ReadModelMembers(irr::io::IFileSystem *fileSystem, ModelFiles &files) {
    // The line's own open tells what is wrong with the archive.
    LogQuiet quiet;
    CSTRING member;
    std::shared_ptr<SceneArchiveMount> mount =
        SceneArchiveMount::OpenModel(fileSystem, files.name.c_str(), member);
    if (!mount)
        return true;
    files.member = member;
    GetFolderOfPathA(member.c_str(), files.archiveFolder, false);
    CSTRING memberFile;
    GetFileNameA(member.c_str(), memberFile);
    if (Model::CopyModelMembers(mount->Archive(), memberFile, files.characterData,
                                files.modelData) != nullptr)
        return false;
    if (!files.characterData.empty() || !files.modelData.empty())
        files.mount = std::move(mount);
    return true;
}

// As Model::ReadLines30: the "model_" files of the MODEL section, after `folder`.
void MeshFiles30(ModelLineSource &lines, const CSTRING &folder, VECTOR<CSTRING> &paths) {
    Model::WalkLines30(lines, [&](Model::Section30 section, const CSTRING &, const CSTRING &key,
                                  const CSTRING &value) {
        if (section == Model::Section30::Model && StartsWithA(key.c_str(), "model_"))
            paths.push_back(JoinNarrowPath(folder, value));
        return true;
    });
}

// Key and value of a line as the 1.x readers take them: a missing word keeps the last one.
void TakeLineWords(const CSTRING &line, CSTRING &key, CSTRING &value) {
    const VECTOR<CSTRING> words = SplitWords(line.c_str());
    if (!words.empty())
        key = words[0];
    if (words.size() > 1)
        value = words[1];
}

// As Model::ReadCharacterFile and ReadModelFile1x: the mesh files of the model file a 1.x
// character file names; `onDisk` when they are named beside it on disk.
void MeshFiles1x(ModelFiles &files, VECTOR<CSTRING> &paths, bool &onDisk) {
    CSTRING key;
    CSTRING value;
    CSTRING modelFileName;
    bool haveModelFile = false;
    std::unique_ptr<ModelLineSource> lines = files.CharacterLines();
    CSTRING line;
    while (lines->Next(line)) {
        if (line.empty() || line[0] == '#')
            continue;
        TakeLineWords(line, key, value);
        if (key == "ModelFile") {
            modelFileName = value;
            haveModelFile = true;
        }
    }
    if (!haveModelFile)
        return;
    CSTRING folder;
    GetFolderOfPathA(files.name.c_str(), folder, false);
    File modelFile;
    if (!files.modelData.empty()) {
        lines.reset(new ModelLineSource(files.modelData));
        folder = files.archiveFolder;
    } else {
        const CSTRING modelPath = JoinNarrowPath(folder, modelFileName);
        if (!WithinModelCap(modelPath.c_str()))
            return;
        modelFile.open(modelPath.c_str(), std::ios_base::in | std::ios_base::binary);
        if (!modelFile.is_open())
            return;
        lines.reset(new ModelLineSource(modelFile));
        onDisk = true;
    }
    while (lines->Next(line)) {
        if (line.empty() || line[0] == '#')
            continue;
        TakeLineWords(line, key, value);
        if (key == "face_animation" || StartsWithA(key.c_str(), "type_") || key == "lip_sync" ||
            key == "eye_blink")
            continue;
        if (EndsWithA(value.c_str(), ".obj") || key == "X-file" || EndsWithA(value.c_str(), ".x"))
            paths.push_back(JoinNarrowPath(folder, value));
    }
}

// Loads ahead the big meshes of the model `name` names, on `fileSystem`.
void GiveModelMeshes(irr::io::IFileSystem *fileSystem, irr::scene::ISceneManager *sceneManager,
                     const std::string &name, const std::atomic<bool> &cancelled) {
    ModelFiles files;
    files.name = name;
    files.member = name;
    if (IsArchiveFileA(name.c_str()) && !ReadModelMembers(fileSystem, files))
        return;
    if (!HasExtensionA(files.member.c_str(), ".bm"))
        return;
    if (files.characterData.empty()) {
        if (!WithinModelCap(name.c_str()))
            return;
        files.characterFile.open(name.c_str(), std::ios_base::in | std::ios_base::binary);
        if (!files.characterFile.is_open())
            return;
    }
    VECTOR<CSTRING> paths;
    bool onDisk = false;
    if (Model::ReadVersion(*files.CharacterLines()) == 3) {
        CSTRING folder = files.archiveFolder;
        if (files.characterData.empty())
            GetFolderOfPathA(name.c_str(), folder, false);
        MeshFiles30(*files.CharacterLines(), folder, paths);
    } else {
        MeshFiles1x(files, paths, onDisk);
    }
    files.characterFile.close(); // named meshes known: not held while they load
    const SceneArchive *archive = files.mount && !onDisk ? &files.mount->Archive() : nullptr;
    for (const CSTRING &path : paths) {
        if (cancelled)
            return;
        GiveGuardedMesh(fileSystem, sceneManager, ModelMeshPath(archive, path), cancelled);
    }
}

} // namespace

LoadAhead::Work ModelRead(irr::scene::ISceneManager *sceneManager) {
    if (!GuardedMeshReadsAhead(sceneManager))
        return LoadAhead::Work();
    return [sceneManager](const std::string &, const std::string &name,
                          const std::atomic<bool> &cancelled) -> LoadAhead::Result {
        irr::io::IFileSystem *fileSystem = NewGuardedMeshFileSystem();
        if (fileSystem == nullptr)
            return nullptr;
        GiveModelMeshes(fileSystem, sceneManager, name, cancelled);
        fileSystem->drop();
        return nullptr;
    };
}

long long ModelWeight(const std::string &, const std::string &name) {
    if (IsArchiveFileA(name.c_str()))
        return LoadAhead::kLeastBytes; // its meshes are known once it is unpacked
    if (!HasExtensionA(name.c_str(), ".bm"))
        return 0;
    // What the read ahead would load: the meshes it names that are too big for a frame. A
    // model of small meshes is read in its line's frame, as every small file is.
    ModelFiles files;
    files.name = name;
    files.member = name;
    if (!WithinModelCap(name.c_str()))
        return 0; // refused by its line at a look at its size
    files.characterFile.open(name.c_str(), std::ios_base::in | std::ios_base::binary);
    if (!files.characterFile.is_open())
        return 0;
    VECTOR<CSTRING> paths;
    if (Model::ReadVersion(*files.CharacterLines()) == 3) {
        CSTRING folder;
        GetFolderOfPathA(name.c_str(), folder, false);
        MeshFiles30(*files.CharacterLines(), folder, paths);
    } else {
        bool onDisk = false;
        MeshFiles1x(files, paths, onDisk);
    }
    files.characterFile.close(); // not held while the meshes are weighed
    long long weight = 0;
    for (const CSTRING &path : paths) {
        const long long size = GuardedMeshWeight(platform::SystemPathNarrow(path), path);
        if (size >= LoadAhead::kLeastBytes)
            weight += size;
    }
    return weight;
}

} // namespace qorv
