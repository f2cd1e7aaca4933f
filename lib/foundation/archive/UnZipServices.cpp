/*
 * Free functions that forward to the configuration object, the log, the file helpers and the
 * platform layer, turning their results into UnZip types. They keep no state of their own. The two
 * removal functions first classify the path through UnZipPathKindOf, so one acts on folders and
 * the other on everything else.
 */
#include "foundation/archive/UnZipServices.h"

#include "foundation/ConfigData.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"

namespace qorv {

void UnZipLogErrorText(const CSTRING &text) {
    // Passing the text as an argument keeps a percent sign in it from being read as a format
    // directive.
    Log(__FILE__, __LINE__)(1, "%s", text.c_str());
}

bool UnZipConfiguredFolder(CSTRING &temporaryFolder, int &extractCount) {
    ConfigData *config = ConfigData::GetInstance();
    // On false both output arguments keep the caller's values.
    if (!config)
        return false;
    const CHAR8 *folder = config->GetTemporaryPathA();
    // A null path becomes an empty string, and the function still returns true, so callers must
    // handle an empty folder.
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

UnZipPathKind UnZipPathKindOf(const CSTRING &path) {
    switch (platform::EntryKind(platform::SystemPathNarrow(path))) {
    case platform::FileKind::Missing:
        return UnZipPathKind::Missing;
    case platform::FileKind::Folder:
        return UnZipPathKind::Folder;
    case platform::FileKind::File:
        return UnZipPathKind::File;
    // Leaves the switch for the final return, which also covers a value outside the listed kinds.
    case platform::FileKind::Other:
        break;
    }
    return UnZipPathKind::Other;
}

bool UnZipMakeFolder(const CSTRING &path) {
    return CreateFolderChain(path.c_str());
}

void UnZipRemoveFile(const CSTRING &path) {
    // Missing and Other paths also reach the delete call; no result is reported.
    if (UnZipPathKindOf(path) != UnZipPathKind::Folder)
        RemoveFileA(path.c_str());
}

void UnZipRemoveEmptyFolder(const CSTRING &path) {
    if (UnZipPathKindOf(path) != UnZipPathKind::Folder)
        return;
    // Fails, as wanted, when the folder is not empty.
    platform::RemoveEmptyFolder(platform::SystemPathNarrow(path));
}

bool UnZipStatFile(const WSTRING &path, UnZipFileInfo &info) {
    platform::FileFacts facts;
    // On failure info is left untouched, so read it only after true.
    if (!platform::QueryFile(platform::SystemPath(path), facts))
        return false;
    info.regular = facts.regular;
    info.size = facts.size;
    info.lastWrite = static_cast<std::time_t>(facts.lastWrite);
    info.ownerWritable = facts.ownerWritable;
    return true;
}

bool UnZipLocalTime(std::time_t time, std::tm &local) {
    return SysLocalTime(static_cast<std::int64_t>(time), local);
}

} // namespace qorv
