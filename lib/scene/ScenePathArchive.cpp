#include "scene/ScenePathArchive.h"

#include <sys/stat.h>

#include "foundation/TextEncoding.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"
#include "scene/SceneFileList.h"
#include "scene/SceneFileName.h"

namespace qorv {

const irr::io::E_FILE_ARCHIVE_TYPE ScenePathArchive::kType =
    static_cast<irr::io::E_FILE_ARCHIVE_TYPE>(MAKE_IRR_ID('Q', 'R', 'V', 'P'));

namespace {

bool ExistsAsWritten(const std::string &bytes) {
    struct stat st;
    return stat(bytes.c_str(), &st) == 0;
}

} // namespace

bool ScenePathArchive::Mount(irr::io::IFileSystem *fileSystem) {
    if (!fileSystem)
        return false;
    for (irr::u32 i = 0; i < fileSystem->getFileArchiveCount(); ++i)
        if (fileSystem->getFileArchive(i)->getType() == kType)
            return true;
    ScenePathArchive *archive = new ScenePathArchive(fileSystem);
    // addFileArchive keeps the reference given here; the file system drops it in the end.
    if (!fileSystem->addFileArchive(archive)) {
        archive->drop();
        return false;
    }
    return true;
}

ScenePathArchive::ScenePathArchive(irr::io::IFileSystem *fileSystem) : m_fileSystem(fileSystem) {
    m_list = new SceneFileList("", [this](const irr::io::path &name, bool isFolder) -> irr::s32 {
        return isFolder ? -1 : Find(name);
    });
}

ScenePathArchive::~ScenePathArchive() {
    m_list->drop();
}

irr::s32 ScenePathArchive::Find(const irr::io::path &name) {
    const std::string bytes(name.c_str(), name.size());
    if (bytes.empty() || ExistsAsWritten(bytes))
        return -1;
    // Each part as UTF-8 when it is valid UTF-8, else as CP932; relative to the current folder.
    WSTRING wide = DecodeSceneName(bytes);
    if (!platform::IsAbsolutePath(wide)) {
        const WSTRING folder = platform::CurrentFolderW();
        if (folder.empty())
            return -1;
        wide = folder + L"/" + wide;
    }
    // "." and ".." go by the text, as on the system the files were written for.
    wide = platform::NormalizeLexically(wide);
    CSTRING request;
    ConvertWideToMultiByte(wide, request, CODE_KIND_UTF8);

    std::lock_guard<std::mutex> guard(m_lock);
    const auto known = m_byRequest.find(request);
    if (known != m_byRequest.end())
        return static_cast<irr::s32>(known->second);
    const std::string found = platform::SystemPath(wide);
    if (found.empty() || !platform::IsRegularFile(found))
        return -1;
    irr::u32 index;
    const auto same = m_byFile.find(found);
    if (same != m_byFile.end()) {
        index = same->second;
    } else {
        index = m_list->getFileCount();
        m_list->addItem(irr::io::path(found.c_str()), 0, 0, false, index);
        m_byFile.emplace(found, index);
    }
    // Only what was found is kept: a name missing now may be written later.
    m_byRequest.emplace(request, index);
    return static_cast<irr::s32>(index);
}

irr::io::IReadFile *ScenePathArchive::createAndOpenFile(const irr::io::path &filename) {
    const irr::s32 index = Find(filename);
    return index < 0 ? nullptr : createAndOpenFile(static_cast<irr::u32>(index));
}

irr::io::IReadFile *ScenePathArchive::createAndOpenFile(irr::u32 index) {
    irr::io::path file;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (index >= m_list->getFileCount())
            return nullptr;
        file = m_list->getFullFileName(index);
    }
    // The file exists as written under this name, so every archive, this one too, leaves it to
    // the file system's own reader.
    return m_fileSystem->createAndOpenFile(file);
}

const irr::io::IFileList *ScenePathArchive::getFileList() const {
    return m_list;
}

} // namespace qorv
