// The player's own FIL list: plug-ins loaded one by one or from a folder tree, found by name and
// asked to convert FIL text. Hosts call these on one thread; Draw never looks at the list.
#include "QorvPlayer.h"

#include <cwchar>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CaughtCall.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "platform/FolderListing.h"
#include "platform/PathLayer.h"
#include "platform/ReadOpen.h"
#include "script/FilProcess.h"

namespace qorv {

namespace {

const int kLevelError = 1;

void LogFailedDescription(const WCS16 *path, const CHAR8 *why) {
    Log(__FILE__, __LINE__)(kLevelError, "QorvPlayer: the FIL '%s' was not loaded: %s",
                            SjisOf(path).c_str(), why);
}

//! The entries of an engine folder (any separator, any case), in name order.
bool ListEngineFolder(const WSTRING &folder, std::vector<platform::FolderEntry> &entries) {
    const std::string system = folder.empty() ? std::string(".") : platform::SystemPath(folder);
    return platform::ListFolder(system, entries);
}

//! A text call's failure (told): 0 characters, and the host's buffer, when it gave one, holds an
//! empty text rather than what the call left half written.
uINT32 FailedText(const char *what, WCS16 *buffer, std::size_t size) {
    if (buffer != nullptr && size != 0) {
        buffer[0] = L'\0';
    }
    return Caught(what, 0u);
}

bool EndsWithSeparator(const WSTRING &text) {
    return !text.empty() && (text.back() == L'/' || text.back() == L'\\');
}

} // namespace

const WCS16 *QorvPlayer::loadFil(const WCS16 *path) try {
    if (path == nullptr) {
        return nullptr;
    }
    // Looked at through the one open: a FIFO, a device or a folder is told, never waited for.
    if (const platform::ReadDescriptor file(platform::SystemPath(WSTRING(path))); !file.IsOpen()) {
        LogFailedDescription(path, platform::RefusalText(file.Refusal()));
        return nullptr;
    }
    // The binding unloads its library when it goes, so a failed one is deleted at once.
    std::unique_ptr<FilProcess> fil(new FilProcess);
    bool loaded = false;
    try {
        loaded = fil->LoadFil(path);
    } catch (const QorvException &e) {
        // A description that is no XML: one broken file never ends a tree walk.
        LogFailedDescription(path, e.GetMessage());
    } catch (const std::exception &e) {
        LogFailedDescription(path, e.what());
    }
    if (!loaded) {
        return nullptr;
    }
    m_filList.push_back(fil.get());
    return fil.release()->GetFilName();
} catch (...) {
    return Caught(__func__, nullptr);
}

bool QorvPlayer::findFilFromPath(const WCS16 *folder) {
    if (folder == nullptr) {
        return false;
    }
    WSTRING base(folder);
    if (!base.empty() && !EndsWithSeparator(base)) {
        base += L'/';
    }
    // Not a folder (a wildcard pattern among them): nothing to load.
    std::vector<platform::FolderEntry> entries;
    if (!ListEngineFolder(base, entries)) {
        return false;
    }
    bool loaded = false;
    for (const platform::FolderEntry &entry : entries) {
        WSTRING name;
        ConvertMultiByteToWide(entry.name, name, CODE_KIND_UTF8);
        const WSTRING path = base + name;
        if (entry.kind == platform::FolderEntryKind::Folder) {
            // Linked folders are left out: a link back to a parent would never end.
            findFilFromPath(path.c_str());
        } else if (entry.kind == platform::FolderEntryKind::File &&
                   HasExtensionW(path.c_str(), L".fil") && loadFil(path.c_str()) != nullptr) {
            loaded = true;
        }
    }
    return loaded;
}

uINT32 QorvPlayer::loadFilFromPath(const WCS16 *folder, bool clearFirst) try {
    if (clearFirst) {
        removeFilAll();
    }
    findFilFromPath(folder);
    return getNumberOfLoadedFil();
} catch (...) {
    return Caught(__func__, getNumberOfLoadedFil());
}

uINT32 QorvPlayer::getNumberOfLoadedFil() const noexcept {
    return static_cast<uINT32>(m_filList.size());
}

const WCS16 *QorvPlayer::getFilName(uINT32 index) const try {
    if (index >= m_filList.size() || m_filList[index] == nullptr) {
        return nullptr;
    }
    return m_filList[index]->GetFilName();
} catch (...) {
    return Caught(__func__, nullptr);
}

FilProcess *QorvPlayer::getFilProcessByname(const WCS16 *name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (FilProcess *fil : m_filList) {
        if (fil != nullptr && std::wcscmp(fil->GetFilName(), name) == 0) {
            return fil;
        }
    }
    return nullptr;
}

bool QorvPlayer::getFilExist(const WCS16 *name) const try {
    return getFilProcessByname(name) != nullptr;
} catch (...) {
    return Caught(__func__, false);
}

const WCS16 *QorvPlayer::getFilPath(const WCS16 *name) const try {
    const FilProcess *fil = getFilProcessByname(name);
    return fil != nullptr ? fil->GetFilPath() : nullptr;
} catch (...) {
    return Caught(__func__, nullptr);
}

bool QorvPlayer::deleteFilProcessByname(const WCS16 *name) {
    const FilProcess *fil = getFilProcessByname(name);
    if (fil == nullptr) {
        return false;
    }
    for (auto it = m_filList.begin(); it != m_filList.end(); ++it) {
        if (*it == fil) {
            m_filList.erase(it);
            break;
        }
    }
    delete fil;
    return true;
}

bool QorvPlayer::removeFil(const WCS16 *name) try {
    return deleteFilProcessByname(name);
} catch (...) {
    return Caught(__func__, false);
}

void QorvPlayer::removeFilAll() try {
    // Emptied first, so that no entry can be reached while its library goes.
    std::vector<FilProcess *> list;
    list.swap(m_filList);
    for (FilProcess *fil : list) {
        delete fil;
    }
} catch (...) {
    Caught(__func__);
}

uINT32 QorvPlayer::filProcess(const WCS16 *input, const WCS16 *name, WCS16 *output,
                              std::size_t outputSize, std::int32_t rangeStart,
                              std::int32_t rangeEnd) try {
    FilProcess *fil = getFilProcessByname(name);
    if (fil == nullptr) {
        return 0;
    }
    // The binding hands the plug-in's unsigned result on in an int: the bits are unchanged.
    return static_cast<uINT32>(fil->GetQorvScript(input, rangeStart, rangeEnd, output, outputSize));
} catch (...) {
    return FailedText(__func__, output, outputSize);
}

uINT32 QorvPlayer::filProcessNoSetup(const WCS16 *input, const WCS16 *name, WCS16 *output,
                                     std::size_t outputSize, std::int32_t rangeStart,
                                     std::int32_t rangeEnd) try {
    FilProcess *fil = getFilProcessByname(name);
    if (fil == nullptr) {
        return 0;
    }
    return static_cast<uINT32>(
        fil->GetQorvScriptNoSetup(input, rangeStart, rangeEnd, output, outputSize));
} catch (...) {
    return FailedText(__func__, output, outputSize);
}

uINT32 QorvPlayer::getFilNameFromText(const WCS16 *text, WCS16 *buffer, std::size_t size) try {
    WSTRING name;
    FilProcess::GetTextFilter(text, name);
    if (buffer == nullptr || size == 0) {
        return static_cast<uINT32>(name.size() + 1);
    }
    const std::size_t copied = name.size() < size - 1 ? name.size() : size - 1;
    name.copy(buffer, copied);
    buffer[copied] = L'\0';
    return static_cast<uINT32>(copied);
} catch (...) {
    return FailedText(__func__, buffer, size);
}

const WCS16 *QorvPlayer::getFilTextWithoutFilter(const WCS16 *text) try {
    WSTRING name;
    return FilProcess::GetTextFilter(text, name);
} catch (...) {
    return Caught(__func__, nullptr);
}

} // namespace qorv
