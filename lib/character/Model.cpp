/*
 * Opens a character file, plain or from an archive, finds its version and passes it to the reader
 * for that version. Open first releases the former model, then fills either the byte buffers
 * (archive) or the stream (plain file), and the line source is built on whichever of the two holds
 * the text. The meshes are held by references of the model's own, and Release gives them back
 * through the scene manager's mesh cache, so that cache must exist for both opening and releasing.
 * A failure after the name is stored ends in Release, which leaves kind at -1 and the name empty.
 */
#include "character/Model.h"

#include <cstring>
#include <vector>

#include "UnZip.h"
#include "character/ModelLineSource.h"
#include "foundation/DataFileOpen.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/QorvException.h"
#include "foundation/ReadCap.h"
#include "foundation/StringHelpers.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "platform/PathLayer.h"
#include "scene/SceneArchive.h"
#include "scene/SceneArchiveMount.h"

namespace qorv {

namespace {

const CHAR8 *Text(const CSTRING &text) {
    return text.c_str();
}

//! The member's bytes, or nothing when they cannot be read (logged by the archive). False, and
//! nothing read, for a member past the cap of character and model files.
bool CopyMember(SceneArchive &archive, std::size_t index, VECTOR<CHAR8> &bytes) {
    // The size comes from the member's entry, so a member past the cap is turned away before its
    // bytes are asked for.
    if (archive.Members()[index]->descriptor.uncompressedSize > ReadCapBytes(E_READ_KIND_MODEL))
        return false;
    const CHAR8 *data = nullptr;
    std::size_t size = 0;
    // A member that cannot be read leaves the buffer as it was and still gives true; false is kept
    // for the cap, which the caller reports differently.
    if (archive.MemberBytes(static_cast<irr::u32>(index), data, size))
        bytes.assign(data, data + size);
    return true;
}

} // namespace

Model::Model(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_MODEL);
    // Without a device the scene manager stays null, and Open then gives -1 before it touches any
    // file.
    if (argument.device)
        sceneManager = argument.device->getSceneManager();
}

Model::~Model() {
    if (characterFile.is_open())
        characterFile.close();
    if (modelFile.is_open())
        modelFile.close();
    characterData.clear();
    modelData.clear();
    ReleaseQuietly();
}

void Model::LogReleaseFailure() const {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MODEL, 0),
                            Log::GetMessageString(E_VYN_CLASS_MODEL, 0), Text(fileName));
}

void Model::LogBadNumber(const CSTRING &file, std::size_t line) {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MODEL, 7),
                            Log::GetMessageString(E_VYN_CLASS_MODEL, 7), file.c_str(),
                            static_cast<unsigned long>(line));
}

void Model::LogLongLine(const CSTRING &file, std::size_t line) {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MODEL, 8),
                            Log::GetMessageString(E_VYN_CLASS_MODEL, 8), file.c_str(),
                            static_cast<unsigned long>(line),
                            static_cast<unsigned long>(ModelLineSource::kMaxLine));
}

void Model::ReleaseQuietly() {
    // The same condition makes Release throw, so it is tested first and the destructor can call
    // this.
    if (!sceneManager || !sceneManager->getMeshCache()) {
        LogReleaseFailure();
        return;
    }
    Release();
}

void Model::Release() {
    // A model holds its files only while it reads them.
    characterFile.close();
    modelFile.close();
    irr::scene::IMeshCache *cache = sceneManager ? sceneManager->getMeshCache() : nullptr;
    // Thrown before any mesh is let go: the tables and the file name are still whole, and the
    // message can name the file.
    if (!cache) {
        LogReleaseFailure();
        throw QorvException(__FILE__, __LINE__,
                            SjisOf(L"モデルファイル[%s]の解放に失敗しました。").c_str(),
                            Text(fileName));
    }
    // Every mesh was grabbed when it loaded: removing it from the cache cannot free a mesh
    // that another model still holds.
    for (auto &entry : meshes) {
        // A part whose mesh did not load is kept as a null entry, so each pointer is tested.
        if (entry.second) {
            // The cache's reference goes first, while this model's own keeps the pointer valid;
            // drop then gives up that one. With no other holder the mesh is freed here.
            cache->removeMesh(entry.second);
            entry.second->drop();
        }
    }
    meshes.clear();
    for (auto &group : meshGroups) {
        for (irr::scene::IAnimatedMesh *mesh : group.second) {
            if (mesh) {
                cache->removeMesh(mesh);
                mesh->drop();
            }
        }
    }
    meshGroups.clear();
    if (skinnedMesh) {
        cache->removeMesh(skinnedMesh);
        skinnedMesh->drop();
        skinnedMesh = nullptr;
    }
    // The mount is shared, so this gives up the model's share and the archive lives on while
    // another owner holds it.
    m_mount.reset();
    kind = -1;
    fileName.clear();
}

std::int32_t Model::Open(const CHAR8 *name) {
    // Tested before Release, which would throw in this state; Open reports it as -1 instead.
    if (!sceneManager || !sceneManager->getMeshCache()) {
        LogReleaseFailure();
        return -1;
    }
    Release();
    if (!name) {
        Log(__FILE__, __LINE__)(1, "Model: The file name is NULL.");
        return -1;
    }
    fileName = name;
    m_meshesOnDisk = false;
    // Release leaves the buffers alone. Bytes left from an earlier archive would make the test
    // further down skip opening the new file, and CharacterLines would read the old text.
    characterData.clear();
    modelData.clear();
    archiveFolder.clear();
    // For a plain file the path to check is the name itself; for an archive ReadArchiveMembers
    // replaces it with the member's path, so the ".bm" test below looks at the character file in
    // both cases.
    CSTRING memberPath = fileName;

    if (IsArchiveFileA(name) && !ReadArchiveMembers(name, memberPath)) {
        Release();
        return -1;
    }

    if (!HasExtensionA(memberPath.c_str(), ".bm")) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MODEL, 1),
                                Log::GetMessageString(E_VYN_CLASS_MODEL, 1), Text(memberPath));
        Release();
        return -1;
    }
    // An empty buffer means no archive member gave the text, so it comes from the stream, after
    // the size check.
    if (characterData.empty()) {
        if (!WithinReadCap(name, E_READ_KIND_MODEL, "Model")) {
            Release();
            return -1;
        }
        characterFile.open(name, std::ios_base::in | std::ios_base::binary);
        if (!characterFile.is_open()) {
            // What is no file, or an address that gave none, was told by the open.
            if (characterFile.Refusal() == platform::ReadRefusal::Missing)
                Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MODEL, 2),
                                        Log::GetMessageString(E_VYN_CLASS_MODEL, 2), name);
            Release();
            return -1;
        }
    }
    if (!ScanVersion()) {
        characterFile.close();
        Release();
        return -1;
    }
    // Versions 0 to 2 share the older reader; 3 stands for "3.0" and has its own.
    return description.version == 3 ? ReadCharacterFile30() : ReadCharacterFile();
}

// Looks for both members in one pass over the list. Each flag is set before its copy, so the first
// match uses up the turn even when it is too large or unreadable, and a later member of that kind
// is not tried.
const ZipFileEntry *Model::CopyModelMembers(SceneArchive &archive, const CSTRING &memberFile,
                                            VECTOR<CHAR8> &characterData,
                                            VECTOR<CHAR8> &modelData) {
    const std::vector<const ZipFileEntry *> &members = archive.Members();
    bool haveCharacter = false;
    bool haveModel = false;
    const ZipFileEntry *tooLarge = nullptr;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ZipFileEntry &entry = *members[i];
        if (entry.fileNameA.empty())
            continue;
        if (!haveCharacter && EqualsIgnoreCaseA(entry.fileNameA.c_str(), memberFile.c_str())) {
            haveCharacter = true;
            if (!CopyMember(archive, i, characterData))
                tooLarge = &entry;
        } else if (!haveModel && HasExtensionA(entry.fileNameA.c_str(), ".bmo")) {
            haveModel = true;
            if (!CopyMember(archive, i, modelData) && tooLarge == nullptr)
                tooLarge = &entry;
        }
    }
    return tooLarge;
}

bool Model::ReadArchiveMembers(const CHAR8 *name, CSTRING &memberPath) {
    // The mount reads the member list once; the model members come from it, inflated once
    // and kept by the mount for the meshes' loads too.
    CSTRING member;
    // OpenModel reports the character member's path through `member`; a null mount means the
    // archive gave none, and the lines after this block find out which message fits.
    std::shared_ptr<SceneArchiveMount> mount =
        SceneArchiveMount::OpenModel(sceneManager->getFileSystem(), name, member);
    if (mount) {
        memberPath = member;
        GetFolderOfPathA(member.c_str(), archiveFolder, false);
        // CopyModelMembers is given the name without its folder; the folder is kept apart in
        // archiveFolder.
        CSTRING memberFile;
        GetFileNameA(member.c_str(), memberFile);
        if (const ZipFileEntry *tooLarge =
                CopyModelMembers(mount->Archive(), memberFile, characterData, modelData)) {
            // Named as the archive's other lines name a member: the archive, then the member.
            const CSTRING told = CSTRING(name) + ":" + tooLarge->storedNameA;
            // Called for its log line: CopyMember has already found this size past the same cap.
            WithinReadCap(tooLarge->descriptor.uncompressedSize, E_READ_KIND_MODEL, "Model",
                          told.c_str());
            return false;
        }
        // Only the character and model members are read here; the meshes load through
        // the mount.
        if (!characterData.empty() || !modelData.empty())
            m_mount = std::move(mount);
        // When both buffers are empty the mount was not kept and ends with this call, so MeshPath
        // would name files on disk.
        return true;
    }
    // A folder, a FIFO or an unreadable file at the archive's name is told as what it is.
    if (DataFileRefusal(name, "Model") != platform::ReadRefusal::None)
        return false;
    // The archive's name is no character file's: what failed is the archive itself.
    Log(__FILE__, __LINE__)(1,
                            "Model: the character archive [%s] is damaged or holds no character "
                            "file (.bm); the character is not read.",
                            name);
    return false;
}

std::unique_ptr<ModelLineSource> Model::CharacterLines() {
    if (!characterData.empty())
        return std::unique_ptr<ModelLineSource>(new ModelLineSource(characterData));
    return std::unique_ptr<ModelLineSource>(new ModelLineSource(characterFile));
}

// Takes the first line that is neither blank nor a comment. "Version 1.1 // old" is cut to
// "Version 1.1 ", the value "1.1" matches entry 1 and the result is 1. "Version 2.5", or "Version"
// with no value, matches nothing and gives 2.
std::int32_t Model::ReadVersion(ModelLineSource &lines) {
    CSTRING line;
    while (lines.Next(line)) {
        // A "#" counts as a comment in the first column alone, while "//" cuts a line at any
        // place.
        if (!line.empty() && line[0] == '#')
            continue;
        const std::size_t comment = line.find("//");
        if (comment != CSTRING::npos)
            line.resize(comment);
        if (line.empty())
            continue;
        // The first counting line decides, whatever it holds.
        const VECTOR<CSTRING> words = SplitWords(line.c_str());
        // The search ends here with -1 even if a proper "Version" line follows later.
        if (words.empty() || words[0] != "Version")
            return -1;
        const CSTRING value = words.size() > 1 ? words[1] : CSTRING();
        // The order is the meaning: the index found is the version number that Open and the
        // description use, so an entry must not be moved.
        static const CHAR8 *const kVersions[] = {"1.0", "1.1", "1.2", "3.0"};
        std::int32_t version = 2;
        for (std::int32_t i = 0; i < 4; ++i) {
            if (value == kVersions[i])
                version = i;
        }
        return version;
    }
    return -1;
}

bool Model::ScanVersion() {
    std::unique_ptr<ModelLineSource> lines = CharacterLines();
    const std::int32_t version = ReadVersion(*lines);
    // With -1 the description keeps the version it had, which is 2 in a new model, so such a file
    // goes to ReadCharacterFile.
    if (version >= 0)
        description.version = version;
    // ReadVersion gives -1 both for a missing version and for a line it could not read; the source
    // tells the two apart, and the second alone fails the scan.
    if (lines->TooLong()) {
        LogLongLine(fileName, lines->LineNumber() + 1);
        return false;
    }
    return true;
}

irr::io::path Model::MeshPath(const CSTRING &path) const {
    // A mounted archive is passed over when m_meshesOnDisk is set, because the mesh names are then
    // disk paths.
    return ModelMeshPath(m_mount && !m_meshesOnDisk ? &m_mount->Archive() : nullptr, path);
}

irr::io::path ModelMeshPath(const SceneArchive *archive, const CSTRING &path) {
    if (archive != nullptr) {
        const irr::io::path asked = archive->GetPrefix() + irr::io::path(path.c_str());
        const irr::s32 index = archive->FindMember(asked);
        // A name the archive does not hold comes back as asked, prefix included; an empty result
        // is left to disk paths that cannot be formed.
        if (index < 0)
            return asked;
        // The name is taken from the file list, not from the request, so requests that find the
        // same member give the same cache key.
        return archive->getFileList()->getFullFileName(static_cast<irr::u32>(index));
    }
    // The path is made full in wide characters, then turned into UTF-8, and ResolveCase comes last
    // because it takes the UTF-8 form.
    const WSTRING full = platform::FullPathW(platform::ToSlashSeparators(WideOfPath(path)));
    if (full.empty())
        return irr::io::path();
    CSTRING utf8;
    if (!ConvertWideToMultiByte(full, utf8, CODE_KIND_UTF8))
        return irr::io::path();
    return irr::io::path(platform::ResolveCase(utf8).c_str());
}

} // namespace qorv
