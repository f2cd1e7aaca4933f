/*
 * Packs a script and the files it refers to into one archive. The script text is parsed for
 * commands that take a file, the paths found are looked up in the search folders, and the results
 * become entries that pair a file on disk with its name inside the archive. The entries are
 * finished in a fixed order: clashing names are numbered, names are escaped to ASCII when asked,
 * and then the script text is rewritten to the final names. Rewriting any earlier would leave the
 * script pointing at members that do not exist.
 */
#include "CollectContents.h"

#include <algorithm>
#include <cwchar>

#include "foundation/ConfigData.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/QorvException.h"
#include "foundation/StringHelpers.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "foundation/archive/UnZipServices.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

//! The commands whose file parameter is packed; the first row whose object word matches
//! decides a line.
struct ReferenceRow {
    const WCS16 *object;
    // Unused places are null, which Compare skips. Compare takes four candidates, so a fifth
    // command here needs a wider Compare as well.
    const WCS16 *commands[4];
    const WCS16 *key;
    bool imageOrArchiveOnly; //!< the value must have an image or archive extension
};

// The words must be spelled as in the command templates, or a script's file goes uncollected
// without a warning. The first row with the object word ends the lookup, so a further command goes
// into the object's existing row; a second "prop" row would never be reached.
const ReferenceRow kReferenceRows[] = {
    {L"character", {L"openmodel", L"talkfile", L"openmocap", L"openparts"}, L"filename", false},
    {L"set", {L"openmodel", nullptr, nullptr, nullptr}, L"filename", false},
    {L"prop", {L"openmodel", L"openimageplate", nullptr, nullptr}, L"filename", false},
    {L"movie", {L"open", L"playfile", nullptr, nullptr}, L"filename", false},
    {L"title", {L"on", nullptr, nullptr, nullptr}, L"bg", true},
    {L"sound", {L"open", L"playfile", nullptr, nullptr}, L"filename", false},
    {L"drawing", {L"setimage", nullptr, nullptr, nullptr}, L"filename", false},
};

//! One WARNING line for a referenced file that the archive will lack.
void WarnLeftOut(const WSTRING &reference, const char *reason, const WSTRING &tried) {
    Log(__FILE__, __LINE__)(3, "CollectContents: \"%s\" is left out of the archive (%s): %s",
                            SjisOf(reference).c_str(), reason, SjisOf(tried).c_str());
}

//! Why the writer would leave the file out; null when it will pack it. Checked here so that
//! nothing that blocks (a FIFO) or is missing reaches the writer unnoticed.
const char *WhyLeftOut(const WSTRING &path, const WSTRING &reference,
                       E_FILE_SEARCH_CONDITION condition) {
    UnZipFileInfo info;
    // An empty path counts as absent too. The reason then depends on the reference and on how the
    // search ended, not on the path.
    if (path.empty() || !UnZipStatFile(path, info)) {
        if (FileSearch::IsURL(reference.c_str()))
            return "not downloaded";
        return condition == E_FILE_SEARCH_NOT_FOUND ? "found nowhere" : "missing";
    }
    // Tested before readability, so that a folder or FIFO is ruled out by its file information
    // alone.
    if (!info.regular)
        return "not a regular file";
    if (!IsFileReadableW(path.c_str()))
        return "unreadable";
    if (info.size == 0)
        return "empty";
    return nullptr;
}

} // namespace

CollectContents::CollectContents() {
    QORV_TRY
    m_parser.SetUseConverter(false);
    // Without a store the folder stays empty, and ConvertPath then leaves out the comparison with
    // it.
    if (ConfigData *store = ConfigData::GetInstance())
        m_defaultDataFolder = store->GetDefaultDataFolderPathW();
    QORV_CATCH("CollectContents::CollectContents()")
}

CollectContents::~CollectContents() = default;

// Takes the ASCII setting from the configuration and hands over to the overload below; with no
// configuration store, names are escaped.
bool CollectContents::CompressContents(const WCS16 *scriptFileName, WCS16 *scriptData,
                                       const WCS16 **search, const WCS16 *zipFileName, bool all) {
    QORV_TRY
    ConfigData *store = ConfigData::GetInstance();
    const bool encode = store != nullptr ? store->GetFileNameToAsciiMakeBOM() : true;
    return CompressContents(scriptFileName, scriptData, search, zipFileName, all, encode);
    QORV_CATCH("CollectContents::CompressContents(const WCS16* scriptFileName, WCS16* scriptData, "
               "const WCS16** search, const WCS16* zipFileName, bool all)")
}

// A script that is null, does not parse or names no file still reaches CompressByZip, with no
// referenced files in the list: the result of CollectPathFromScript decides only whether
// ConvertPath runs.
bool CollectContents::CompressContents(const WCS16 *scriptFileName, WCS16 *scriptData,
                                       const WCS16 **search, const WCS16 *zipFileName, bool all,
                                       bool encode) {
    QORV_TRY
    VECTOR<WSTRING> references;
    VECTOR<FileEntryW> entries;
    if (CollectPathFromScript(scriptData, references))
        ConvertPath(search, references, entries, all);
    // Comes after ConvertPath has numbered clashing names and before CompressByZip, which reads
    // nameEscaped to decide whether the script must be rewritten.
    if (encode)
        ConvertAsciiString(entries);

    // A null or empty name falls back to Default.qorv3 and adds no copy of the script file, as
    // there is no file on disk to copy.
    const bool named = scriptFileName != nullptr && *scriptFileName != L'\0';
    WSTRING scriptPath = named ? scriptFileName : L"Default.qorv3";
    if (encode)
        scriptPath = EscapeNonAsciiW(scriptPath.c_str());
    WSTRING fileName, baseFolder;
    GetFileNameW(scriptPath.c_str(), fileName);
    GetBaseNameW(fileName.c_str(), baseFolder, false);
    // For "show.txt" the base is "show" and the member "show.qorv3"; the names differ, so the file
    // is added as "show.txt" too. For "show.qorv3" they are equal and the member alone is enough.
    const WSTRING scriptMember = baseFolder + L".qorv3";
    if (named && SysWcscmp(scriptMember.c_str(), fileName.c_str()) != 0) {
        // The script file under its own name, packed byte for byte beside the script member.
        FileEntryW copy;
        // The unescaped name, because this one has to be found on disk; the name inside the
        // archive comes from the escaped path.
        copy.filePath = scriptFileName;
        copy.internalFileName = fileName;
        copy.referencePath = scriptPath;
        entries.push_back(copy);
    }
    return CompressByZip(scriptMember.c_str(), scriptData, entries, zipFileName, baseFolder.c_str(),
                         encode);
    QORV_CATCH("CollectContents::CompressContents(const WCS16* scriptFileName, WCS16* scriptData, "
               "const WCS16** search, const WCS16* zipFileName, bool all, bool encode)")
}

// Returns true when at least one reference was found. The list is cleared first, so it is empty
// after a failed parse, and references keep the order of their first appearance.
bool CollectContents::CollectPathFromScript(WCS16 *scriptData, VECTOR<WSTRING> &contentsPath) {
    QORV_TRY
    contentsPath.clear();
    if (scriptData == nullptr)
        return false;
    const Doit *head = m_parser.ParseW(scriptData, true);
    if (head == nullptr)
        return false;
    for (const Doit *line = head; line != nullptr; line = line->next) {
        if (line->ObjectW() == nullptr)
            continue;
        for (const ReferenceRow &row : kReferenceRows) {
            if (SysWcscmp(line->ObjectW(), row.object) != 0)
                continue;
            WSTRING value;
            // The tests run left to right: CheckParameter fills value before the extension tests
            // read it. For title:on(bg=white) the value "white" has no image or archive extension,
            // so a plain background colour is not taken for a file.
            if (Compare(line->CommandW(), row.commands[0], row.commands[1], row.commands[2],
                        row.commands[3]) &&
                CheckParameter(line->Parameters(), value, row.key) &&
                (!row.imageOrArchiveOnly || IsImageFileW(value.c_str()) ||
                 IsArchiveFileW(value.c_str())))
                AddPathUniquely(value, contentsPath);
            break;
        }
    }
    return !contentsPath.empty();
    QORV_CATCH("CollectContents::CollectPathFromScript(WCS16* scriptData, std::vector<WSTRING>& "
               "contentsPath)")
}

// Takes the first slot with the key and ignores later duplicates. A null target means "filename";
// fileName is left untouched when nothing matches.
bool CollectContents::CheckParameter(const ParameterSlots &parameters, WSTRING &fileName,
                                     const WCS16 *target) {
    QORV_TRY
    const WCS16 *key = target != nullptr ? target : L"filename";
    for (const SParameter &slot : parameters) {
        if (slot.keyW != nullptr && slot.valueW != nullptr && SysWcscmp(slot.keyW, key) == 0) {
            fileName = slot.valueW;
            return true;
        }
    }
    return false;
    QORV_CATCH("CollectContents::CheckParameter(const ParameterSlots& parameters, WSTRING& "
               "fileName, const WCS16* target)")
}

// A null command or candidate matches nothing, which lets the short rows of kReferenceRows pass
// null for their unused places.
bool CollectContents::Compare(const WCS16 *a, const WCS16 *b, const WCS16 *c, const WCS16 *d,
                              const WCS16 *e) {
    QORV_TRY
    if (a == nullptr)
        return false;
    for (const WCS16 *candidate : {b, c, d, e}) {
        if (candidate != nullptr && SysWcscmp(a, candidate) == 0)
            return true;
    }
    return false;
    QORV_CATCH("CollectContents::Compare(const WCS16* a, const WCS16* b, const WCS16* c, const "
               "WCS16* d, const WCS16* e)")
}

// Compares the spelling used in the script, so "a/b.x" and "a\b.x" are two references. Both have
// to be kept, because CompressByZip looks for the spelling in the text.
bool CollectContents::AddPathUniquely(WSTRING &path, VECTOR<WSTRING> &pathList) {
    QORV_TRY
    if (std::find(pathList.begin(), pathList.end(), path) != pathList.end())
        return false;
    pathList.push_back(path);
    return true;
    QORV_CATCH("CollectContents::AddPathUniquely(WSTRING& path, std::vector<WSTRING>& pathList)")
}

// The result tells whether an entry was made, not whether its file can be packed: a file that
// draws a warning in the inner loop is still added to the list.
bool CollectContents::ConvertPath(const WCS16 **search, VECTOR<WSTRING> &input,
                                  VECTOR<FileEntryW> &entry, bool all) {
    QORV_TRY
    entry.clear();
    // Drops the folders of an earlier call on the same object. The search array is ended by a null
    // pointer, and a null array adds no folder.
    m_fileSearch.Clear();
    for (const WCS16 **folder = search; folder != nullptr && *folder != nullptr; ++folder)
        m_fileSearch.AddPathForSearch(*folder, false);

    for (const WSTRING &reference : input) {
        WSTRING extension;
        const bool hasExtension = GetExtensionW(reference.c_str(), extension);
        E_FILE_SEARCH_CONDITION condition = E_FILE_SEARCH_NONE;
        const WCS16 *found = m_fileSearch.GetContentPath(reference.c_str(), condition);
        // Empty when nothing was found. It then has no folder part, goes on below as a single
        // file, and WhyLeftOut turns it into a warning.
        const WSTRING resolved = found != nullptr ? found : L"";

        VECTOR<WSTRING> files;
        WSTRING folderPart;
        GetFolderOfPathW(resolved.c_str(), folderPart, false);
        // A model brings its whole folder. One found nowhere and without a folder part is
        // taken alone, never as a listing of the current folder; so is a downloaded one, whose
        // folder is the temporary folder and holds nothing of the model's.
        const bool listing = IsCGDataFileW(resolved.c_str()) && !folderPart.empty() &&
                             !FileSearch::IsURL(reference.c_str());
        if (listing) {
            // Also false for a folder that holds no regular file, so this reference adds no entry.
            if (!GetFileNameInFolder(resolved.c_str(), files)) {
                WarnLeftOut(reference, "model folder not listable", folderPart);
                continue;
            }
            // The listing holds regular files only: a model that is missing or something else
            // is not among them.
            if (std::find(files.begin(), files.end(), resolved) == files.end()) {
                // The loop below sees only listed files and would pass over an absent model
                // without a word.
                if (const char *reason = WhyLeftOut(resolved, reference, condition))
                    WarnLeftOut(reference, reason, resolved);
            }
        } else {
            files.push_back(resolved);
        }

        WSTRING referenceFolder;
        GetFolderOfPathW(reference.c_str(), referenceFolder, false);
        WSTRING referenceFileName;
        GetFileNameInFullPath(reference.c_str(), referenceFileName);
        for (const WSTRING &file : files) {
            // An empty data folder would be a prefix of every path: it then names none. What
            // comes from a data folder is installed with every engine.
            const WSTRING programDataFolder = m_fileSearch.GetProgramDataFolderPath();
            // Runs before the check further down, so an installed file that is skipped here gives
            // no warning there.
            if (!all && ((!m_defaultDataFolder.empty() &&
                          StartsWithW(file.c_str(), m_defaultDataFolder.c_str())) ||
                         (!programDataFolder.empty() &&
                          StartsWithW(file.c_str(), programDataFolder.c_str()))))
                continue;
            WSTRING fileName;
            GetFileNameInFullPath(file.c_str(), fileName);
            const bool absolute = condition == E_FILE_SEARCH_ABSOLUTE;
            // A relative "model\cat.x" keeps its folder, and a texture "skin.png" beside it
            // becomes "model/skin.png". A file found by absolute path gets its bare name, as the
            // folders of one machine mean nothing inside the archive.
            WSTRING member = absolute ? fileName : referenceFolder + fileName;
            ReplaceAllW(member, L"\\", L"/");

            FileEntryW made;
            made.filePath = file;
            made.internalFileName = member;
            made.referencePath = reference;
            made.foundByAbsolutePath = absolute;
            WSTRING memberFileName;
            GetFileNameInFullPath(member.c_str(), memberFileName);
            // Marks the file the script names, not its neighbours in the folder. CompressByZip
            // puts a marked entry's name in place of the reference, so a marked texture would take
            // the model's place in the script.
            made.isReferencedFile = hasExtension &&
                                    HasExtensionW(member.c_str(), extension.c_str()) &&
                                    memberFileName == referenceFileName;
            if (made.isReferencedFile || !listing) {
                if (const char *reason = WhyLeftOut(file, reference, condition))
                    WarnLeftOut(reference, reason, file);
            }
            // Must come before push_back: the list holds a copy, which a later change to made
            // would not reach.
            RenameSameName(entry, made);
            entry.push_back(made);
        }
    }
    return !entry.empty();
    QORV_CATCH("CollectContents::ConvertPath(const WCS16** search, std::vector<WSTRING>& input, "
               "std::vector<FileEntryW>& entry, bool all)")
}

// Returns paths that begin with the folder exactly as spelled in fileName. ConvertPath relies on
// this when it looks for the resolved model in the list by comparing strings.
bool CollectContents::GetFileNameInFolder(const WCS16 *fileName, VECTOR<WSTRING> &fileNameList) {
    QORV_TRY
    fileNameList.clear();
    if (fileName == nullptr)
        return false;
    WSTRING folder;
    GetFolderOfPathW(fileName, folder, false);
    // A name without a folder part would list the current folder: not done.
    if (folder.empty())
        return false;
    const std::string systemFolder = platform::SystemPath(folder);
    // Regular files only (links to them count): a FIFO or device would block or never end.
    VECTOR<std::string> names;
    if (!platform::ListRegularFiles(systemFolder, names))
        return false;
    // Byte order of the UTF-8 names: the same folder always gives the same archive.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        WSTRING wide;
        ConvertMultiByteToWide(name, wide, CODE_KIND_UTF8);
        fileNameList.push_back(folder + wide);
    }
    return !fileNameList.empty();
    QORV_CATCH("CollectContents::GetFileNameInFolder(const WCS16* fileName, "
               "std::vector<WSTRING>& fileNameList)")
}

bool CollectContents::GetFileNameInFullPath(const WCS16 *path, WSTRING &fileName) {
    if (path == nullptr || *path == L'\0')
        return false;
    // A "\" wins over a later "/".
    const WCS16 *cut = std::wcsrchr(path, L'\\');
    if (cut == nullptr)
        cut = std::wcsrchr(path, L'/');
    // "a\b/c.x" gives "b/c.x", and "a/c.x" gives "c.x". A path that ends in the separator gives an
    // empty name and still returns true.
    fileName = cut != nullptr ? cut + 1 : path;
    return true;
}

// Entries found by absolute path carry a bare file name, so two from different folders can meet.
// The others keep the folder part of their reference and are left alone.
bool CollectContents::RenameSameName(VECTOR<FileEntryW> &entryList, FileEntryW &entry) {
    QORV_TRY
    if (!entry.foundByAbsolutePath)
        return false;
    WSTRING base, extension;
    GetBaseNameW(entry.referencePath.c_str(), base, false);
    GetExtensionW(entry.referencePath.c_str(), extension);
    bool renamed = false;
    // Each change restarts the scan at the first entry, because the new name may clash with one
    // already passed. The first clash appends "(1)"; if a different file holds that name too, the
    // next pass tries "(2)". The same file under the same name is no clash.
    for (int n = 1;; ++n) {
        bool changed = false;
        for (const FileEntryW &earlier : entryList) {
            if (earlier.internalFileName == entry.internalFileName &&
                earlier.filePath != entry.filePath) {
                entry.internalFileName = base + SysFormatW(L"(%d)", n) + extension;
                changed = renamed = true;
                break;
            }
        }
        if (!changed)
            break;
    }
    return renamed;
    QORV_CATCH("CollectContents::RenameSameName(std::vector<FileEntryW>& entryList, FileEntryW& "
               "entry)")
}

// Changes the member names and leaves referencePath in the script's spelling, so that the text can
// still be searched for it. The result says whether the list has entries, not whether a name
// changed.
bool CollectContents::ConvertAsciiString(VECTOR<FileEntryW> &entryList) {
    QORV_TRY
    for (FileEntryW &entry : entryList) {
        const WSTRING escaped = EscapeNonAsciiW(entry.internalFileName.c_str());
        if (escaped != entry.internalFileName) {
            entry.internalFileName = escaped;
            entry.nameEscaped = true;
        }
    }
    return !entryList.empty();
    QORV_CATCH("CollectContents::ConvertAsciiString(std::vector<FileEntryW>& entryList)")
}

bool CollectContents::CompressByZip(const WCS16 *scriptFileName, WCS16 *scriptData,
                                    VECTOR<FileEntryW> &internalFileNameList,
                                    const WCS16 *zipFileName, const WCS16 *baseFolder,
                                    bool encode) {
    QORV_TRY
    WSTRING text = scriptData != nullptr ? scriptData : L"";
    for (const FileEntryW &entry : internalFileNameList) {
        // An entry with a relative reference and an unescaped name is passed over, since the
        // script can go on using its path. An absolute path has become a bare name, and an escaped
        // name differs from the script's, so these are replaced in the text.
        if (entry.isReferencedFile && (entry.foundByAbsolutePath || entry.nameEscaped))
            ReplaceAllW(text, entry.referencePath.c_str(), entry.internalFileName.c_str());
    }
    // Set while the text is still wide, so that the header goes through the conversion below with
    // the rest and agrees with the UTF-8 it produces.
    m_parser.SetScriptHeaderW(text, E_TYPE_ENCODE_UTF8);
    CSTRING utf8;
    ConvertWideToMultiByte(text, utf8, CODE_KIND_UTF8);
    VECTOR<uCHAR8> bytes(utf8.begin(), utf8.end());

    // Treats null and the empty string alike; for baseFolder it merely turns null into an empty
    // string.
    const auto orDefault = [](const WCS16 *given, const WCS16 *fallback) {
        return given != nullptr && *given != L'\0' ? given : fallback;
    };
    return m_unzip.CompressFileByZip(orDefault(scriptFileName, L"Default.qorv3"), bytes,
                                     internalFileNameList, orDefault(zipFileName, L"Default.bom"),
                                     orDefault(baseFolder, L""), encode);
    QORV_CATCH("CollectContents::CompressByZip(const WCS16* scriptFileName, WCS16* scriptData, "
               "std::vector<FileEntryW>& internalFileNameList, const WCS16* zipFileName, const "
               "WCS16* baseFolder, bool encode)")
}

} // namespace qorv
