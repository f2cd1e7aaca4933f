/*
 * Gives the unzip code its access to the engine and the disk: settings, log, random numbers, path
 * kinds, folders and file facts. Each function is a thin adapter that keeps no state of its own.
 * Narrow paths come in as Shift-JIS and pass through SystemPathOf before std::filesystem sees
 * them, and both removal functions look at the path's kind first.
 */
#include "foundation/UnZipServices.h"

#include <sys/stat.h>

#include <filesystem>

#include "foundation/ConfigData.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "platform/PathLayer.h"

namespace qorv {
namespace {

std::filesystem::path SystemPathOf(const CSTRING &sjisPath) {
    return std::filesystem::path(platform::SystemPathSjis(sjisPath));
}

} // namespace

void UnZipLogErrorText(const CSTRING &text) {
    Log(__FILE__, __LINE__)(1, "%s", text.c_str());
}

bool UnZipConfiguredFolder(CSTRING &temporaryFolder, int &extractCount) {
    ConfigData *config = ConfigData::GetInstance();
    // Both outputs keep their old values when there is no configuration.
    if (!config)
        return false;
    const CHAR8 *folder = config->GetTemporaryPathA();
    temporaryFolder = folder ? folder : "";
    extractCount = config->GetExtractCount();
    return true;
}

int UnZipRandom() {
    return SysRand();
}

WSTRING UnZipSlashSeparators(const WSTRING &path) {
    return platform::ToSlashSeparators(path);
}

bool UnZipEqualsIgnoreCase(const WSTRING &a, const WSTRING &b) {
    return EqualsIgnoreCaseW(a.c_str(), b.c_str());
}

UnZipPathKind UnZipPathKindOf(const CSTRING &sjisPath) {
    std::error_code ec;
    // Links are not followed, so a link to a folder is Other and UnZipRemoveEmptyFolder leaves it
    // alone.
    const std::filesystem::file_status st =
        std::filesystem::symlink_status(SystemPathOf(sjisPath), ec);
    switch (st.type()) {
    case std::filesystem::file_type::not_found:
        return UnZipPathKind::Missing;
    case std::filesystem::file_type::directory:
        return UnZipPathKind::Folder;
    case std::filesystem::file_type::regular:
        return UnZipPathKind::File;
    default:
        // A lookup that fails for a reason other than absence matches no case above and counts as
        // Missing.
        return ec ? UnZipPathKind::Missing : UnZipPathKind::Other;
    }
}

bool UnZipMakeFolder(const CSTRING &sjisPath) {
    return CreateFolderChain(sjisPath.c_str());
}

void UnZipRemoveFile(const CSTRING &sjisPath) {
    // Anything but a folder goes on to RemoveFileA, a Missing path included.
    if (UnZipPathKindOf(sjisPath) != UnZipPathKind::Folder)
        RemoveFileA(sjisPath.c_str());
}

void UnZipRemoveEmptyFolder(const CSTRING &sjisPath) {
    if (UnZipPathKindOf(sjisPath) != UnZipPathKind::Folder)
        return;
    std::error_code ec;
    std::filesystem::remove(SystemPathOf(sjisPath), ec); // fails, as wanted, when not empty
}

bool UnZipStatFile(const WSTRING &path, UnZipFileInfo &info) {
    // Unlike UnZipPathKindOf this follows links, so the facts are those of the target; on failure
    // info stays untouched.
    struct stat st;
    if (::stat(platform::SystemPath(path).c_str(), &st) != 0)
        return false;
    info.regular = S_ISREG(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.lastWrite = st.st_mtime;
    info.ownerWritable = (st.st_mode & S_IWUSR) != 0;
    return true;
}

bool UnZipLocalTime(std::time_t time, std::tm &local) {
    return SysLocalTime(static_cast<std::int64_t>(time), local);
}

} // namespace qorv
