/*
 * Keeps the player's settings in an ini file and copies the sample scripts to the user's folder.
 * LoadSettings creates a missing file, reads the keys with their defaults into a PlayerState, and
 * SaveSettings writes part of that state back. MakeSettingsFolder should run before LoadSettings,
 * since creating the file does not make its folder here, and the reason it stores explains a later
 * write failure. File creation and copying share m_homeTold, which limits the unwritable-folder
 * notice to one and also stops a running copy.
 */
#include "qorvpl/core/PlayerSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/FileQueries.h"
#include "platform/Folders.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"

#include "frontend/core/MessageBoxes.h"
#include "frontend/core/LogProblem.h"
#include "frontend/core/MessageTable.h"
#include "frontend/core/TextFormat.h"

namespace qorvpl {

namespace fs = qorv::platform;

namespace {

const std::size_t kSettingBuffer = 2048;

// The keys of the file, with their defaults, in the order they are read.
struct TextKey {
    const wchar_t *section;
    const wchar_t *key;
};

const TextKey kFileOpenPath{L"FILE", L"FILE_OPEN_PATH"};
const TextKey kSkinPath{L"SKIN", L"SKIN_PATH"};
const TextKey kStringPath{L"STRING", L"STRING_PATH"};
const TextKey kFontName{L"FONT", L"FONT_NAME"};
const TextKey kFontSize{L"FONT", L"FONT_SIZE"};
const TextKey kEditReturn{L"EDITOR", L"EDIT_RETURN"};
const TextKey kEditShow{L"EDITOR", L"EDIT_SHOW"};
const TextKey kQorvConvert{L"CONVERT", L"QORV_CONVERT"};
// The key text has to match what existing files hold; with another spelling their value would go
// unread and the default of 100 would apply.
const TextKey kFilLimit{L"CONVERT", L"FIL_RIMIT"};
const TextKey kSoundVolume{L"SOUND", L"SOUND_VOLUME"};
const TextKey kSoundMute{L"SOUND", L"SOUND_MUTE"};
const TextKey kCheckFlag{L"VERSION_CHECK", L"CHECK_FLAG"};
const TextKey kCheckUrl{L"VERSION_CHECK", L"CHECK_URL"};
const TextKey kOnlineUrl{L"ONLINE", L"ONLINE_URL"};
const TextKey kSampleCopy{L"SCRIPT", L"SAMPLE_COPY"};
const TextKey kBomOutput{L"BOM", L"OUTPUT"};

const wchar_t *const kDefaultSkinPath = L"Skin\\Default(500x375)";
const wchar_t *const kDefaultStringPath = L"menu.ini";

std::wstring ReadText(const fs::ProfileFile &file, const TextKey &key,
                      const std::wstring &defaultValue) {
    std::wstring value;
    file.GetString(key.section, key.key, defaultValue, value, kSettingBuffer);
    return value;
}

int ReadInt(const fs::ProfileFile &file, const TextKey &key, int defaultValue) {
    return file.GetInt(key.section, key.key, defaultValue);
}

// mkdir -p of a UTF-8 folder; false with the system's reason for the folder that could not be
// made.
bool MakeFolders(const std::string &folder, std::string &reason) {
    // An empty name is refused as "no such file or directory", so the caller has a reason to show.
    if (folder.empty()) {
        reason = std::strerror(ENOENT);
        return false;
    }
    if (fs::IsFolder(folder))
        return true;
    const std::size_t slash = folder.find_last_of('/');
    // Parents are made first: for "/home/a/b" the call for "/home/a" comes before b is made. The
    // test for slash > 0 keeps "/b" from recursing into an empty name. When a parent fails, its
    // reason is passed on unchanged.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash), reason))
        return false;
    // The second test accepts a folder that appeared in the meantime, for example one made by
    // another process.
    if (fs::MakeFolder(folder, reason) || fs::IsFolder(folder))
        return true;
    // Something that is no folder stands at the name: that, not its being there, is why.
    if (reason == std::strerror(EEXIST))
        reason = std::strerror(ENOTDIR);
    return false;
}

// A reason that holds for everything in the folder, not for one file: the disk is full, the
// folder is read-only or not ours to write.
bool HoldsForTheFolder(const std::string &reason) {
    for (const int code : {ENOSPC, EDQUOT, EROFS, EACCES, EPERM})
        if (reason == std::strerror(code))
            return true;
    return false;
}

// "/home/a/b.txt" gives "/home/a". A path without a slash comes back whole.
std::wstring FolderOf(const std::wstring &path) {
    const std::size_t slash = path.find_last_of(L'/');
    return slash == std::wstring::npos || slash == 0 ? path : path.substr(0, slash);
}

} // namespace

// The platform calls give UTF-8 paths, while the settings code builds on wide text and converts
// back at each file call.
SettingsLocations SettingsLocations::OfSystem() {
    SettingsLocations locations;
    locations.programFolder = fs::CodePage::FromUtf8(fs::ProgramFolder::Path());
    locations.appDataFolder = fs::CodePage::FromUtf8(fs::ApplicationDataFolder());
    locations.documentsFolder = fs::CodePage::FromUtf8(fs::DocumentsFolder());
    return locations;
}

PlayerSettings::PlayerSettings(const SettingsLocations &locations) : m_locations(locations) {}

// Keeps the reason for a failure in m_settingsFolderProblem, where CreateSettingsFile picks it up.
// The member is mutable because these methods are const.
bool PlayerSettings::MakeSettingsFolder() const {
    return MakeFolders(fs::CodePage::ToUtf8(m_locations.SettingsFolder()), m_settingsFolderProblem);
}

void PlayerSettings::SetNoticeHandler(std::function<void(const std::wstring &)> handler) {
    m_notice = std::move(handler);
}

void PlayerSettings::Notice(const std::wstring &text) const {
    if (m_notice)
        m_notice(text);
    else
        ShowWarningText(text);
}

// Besides giving the notice, this sets the flag that CopyFolder reads as its signal to stop.
void PlayerSettings::TellUnwritable(const std::wstring &folder, const std::string &reason) const {
    // One notice for a home that takes nothing, not one for each file.
    if (m_homeTold)
        return;
    m_homeTold = true;
    Notice(FormatText(CMessageTable::GetInstance().GetErrorText(STR_ERR_HOME_WRITE),
                      {folder, ReasonText(reason)}, kBoxTextMax));
}

std::wstring PlayerSettings::FullStringPath(const std::wstring &stringPath) const {
    // An empty value would leave the program without its texts: it names the default file.
    const std::wstring value = stringPath.empty() ? kDefaultStringPath : stringPath;
    // value cannot be empty here, since the default has replaced an empty path, so value[0]
    // exists. With the program folder "/opt/p", "menu.ini" becomes "/opt/p/menu.ini", while
    // "/x/menu.ini" and "C:\menu.ini" stay as they are.
    if (value[0] == L'/' || (value.size() > 1 && value[1] == L':'))
        return value;
    return m_locations.programFolder + L"/" + value;
}

bool PlayerSettings::CreateSettingsFile() const {
    const std::string target = fs::CodePage::ToUtf8(m_locations.SettingsPath());
    std::string error;
    if (fs::CopyRegularFile(fs::CodePage::ToUtf8(m_locations.programFolder + L"/VynPlayer.ini"),
                            target, true, error))
        return true;
    // UTF-16LE with its byte-order mark: "#VynPlayer.ini" and a line end.
    std::string bytes("\xFF\xFE", 2);
    // Adding a zero byte after each character gives UTF-16LE only because the text is pure ASCII.
    // The 16 characters and the mark make 34 bytes.
    for (const char c : std::string("#VynPlayer.ini\r\n")) {
        bytes += c;
        bytes += '\0';
    }
    if (fs::WriteWholeFile(target, bytes, error))
        return true;
    // A folder that could not be made is why its file cannot be written, not its absence.
    if (!m_settingsFolderProblem.empty() &&
        !fs::IsFolder(fs::CodePage::ToUtf8(m_locations.SettingsFolder())))
        error = m_settingsFolderProblem;
    TellUnwritable(m_locations.SettingsFolder(), error);
    return false;
}

void PlayerSettings::LoadSettings(PlayerState &state) const {
    // The result is not checked: if the file could not be created, the reads below fall back to
    // their defaults and the program can still start.
    if (!fs::PathExists(fs::CodePage::ToUtf8(m_locations.SettingsPath())))
        CreateSettingsFile();
    fs::ProfileFile file;
    file.Load(m_locations.SettingsPath());
    if (file.TooLarge())
        std::fprintf(stderr,
                     "qorvpl: the settings file %s is larger than %zu MiB: it is not read, and "
                     "the defaults are used.\n",
                     fs::CodePage::ToUtf8(m_locations.SettingsPath()).c_str(),
                     fs::ProfileFile::kSizeLimit >> 20);
    const std::wstring userFolder = m_locations.UserFolder();

    const std::wstring fileOpenPath = ReadText(file, kFileOpenPath, userFolder);
    const std::wstring skinPath = ReadText(file, kSkinPath, kDefaultSkinPath);
    const std::wstring stringPath = ReadText(file, kStringPath, kDefaultStringPath);
    const std::wstring fontName = ReadText(file, kFontName, L"Arial");
    state.fontSize = ReadInt(file, kFontSize, 8);
    state.editReturn = ReadInt(file, kEditReturn, 0);
    state.editShow = ReadInt(file, kEditShow, 1);
    state.qorvConvert = ReadInt(file, kQorvConvert, 1);
    state.filLimit = ReadInt(file, kFilLimit, 100);
    state.soundVolume = ReadInt(file, kSoundVolume, 50);
    state.soundMute = ReadInt(file, kSoundMute, 0);
    state.checkFlag = ReadInt(file, kCheckFlag, 1);
    // No update server or web site exists for these: empty makes no request.
    const std::wstring checkUrl = ReadText(file, kCheckUrl, L"");
    const std::wstring onlineUrl = ReadText(file, kOnlineUrl, L"");
    state.sampleCopy = ReadInt(file, kSampleCopy, 1);
    state.bomOutput = ReadInt(file, kBomOutput, 0);

    // The default passed to ReadText may not cover an entry that is present but empty, so an empty
    // path is replaced by the user folder here as well.
    state.SetFileOpenPath(fileOpenPath.empty() ? userFolder : fileOpenPath);
    state.SetSkinPath(skinPath);
    // Both forms are kept: SaveSettings writes the path as the file gave it, and the absolute form
    // is for use at run time. Saving the absolute one would tie the file to the present program
    // folder.
    state.SetStringPath(stringPath);
    state.SetStringPathFull(FullStringPath(stringPath));
    state.SetFontName(fontName);
    state.SetCheckUrl(checkUrl);
    state.SetOnlineUrl(onlineUrl);
}

// The file is loaded again first, so the writes start from its present content. The VERSION_CHECK
// keys, ONLINE_URL and SAMPLE_COPY are left out of the list and are not changed from the state.
void PlayerSettings::SaveSettings(const PlayerState &state) const {
    fs::ProfileFile file;
    file.Load(m_locations.SettingsPath());
    const std::pair<TextKey, std::wstring> values[] = {
        {kFileOpenPath, state.GetFileOpenPath()},
        {kSkinPath, state.GetSkinPath()},
        {kStringPath, state.GetStringPath()},
        {kFontName, state.GetFontName()},
        {kFontSize, std::to_wstring(state.fontSize)},
        {kEditReturn, std::to_wstring(state.editReturn)},
        {kEditShow, std::to_wstring(state.editShow)},
        {kQorvConvert, std::to_wstring(state.qorvConvert)},
        {kFilLimit, std::to_wstring(state.filLimit)},
        {kSoundVolume, std::to_wstring(state.soundVolume)},
        {kSoundMute, std::to_wstring(state.soundMute)},
        {kBomOutput, std::to_wstring(state.bomOutput)},
    };
    for (const auto &value : values)
        file.WriteString(value.first.section, value.first.key, value.second);
}

void PlayerSettings::CopySampleScripts(const PlayerState &state) const {
    // Only the value 1 starts the copy. Its result is dropped, because failed files and unwritable
    // folders have been reported along the way.
    if (state.sampleCopy == 1)
        CopyFolder(m_locations.SampleFolder(), m_locations.UserFolder());
}

bool PlayerSettings::CopyFolder(const std::wstring &source, const std::wstring &target) const {
    const std::string targetPath = fs::CodePage::ToUtf8(target);
    std::string reason;
    // Only a reason that affects the whole folder ends the copy here. If, say, a plain file stands
    // at the target's name, the loop still runs and each file reports its own failure.
    if (!fs::IsFolder(targetPath) && !MakeFolders(targetPath, reason) &&
        HoldsForTheFolder(reason)) {
        TellUnwritable(target, reason);
        return false;
    }
    // Any other failure shows with each file that cannot be copied.
    std::vector<std::string> names;
    // A source that can't be listed gives false without a notice.
    if (!fs::ListEntries(fs::CodePage::ToUtf8(source), names))
        return false;
    bool complete = true;
    for (const std::string &name : names) {
        const std::wstring from = source + L"/" + fs::CodePage::FromUtf8(name);
        const std::wstring to = target + L"/" + fs::CodePage::FromUtf8(name);
        switch (fs::EntryKind(fs::CodePage::ToUtf8(from))) {
        case fs::FileKind::Folder:
            // The call stands before "&& complete" so that it runs even after an earlier failure.
            // Swapped, one failed file would keep the remaining folders from being copied.
            complete = CopyFolder(from, to) && complete;
            // Checked after each entry, so a notice given deep in the tree ends the outer levels
            // too as the recursion returns.
            if (m_homeTold)
                return false; // nothing more goes in
            break;
        case fs::FileKind::File:
            // A file already at the target counts as done, so the user's edited scripts stay and
            // complete is unaffected.
            if (!fs::PathExists(fs::CodePage::ToUtf8(to)))
                complete = CopyOneFile(from, to) && complete;
            if (m_homeTold)
                return false; // nothing more goes in
            break;
        default: // links (a linked folder could lead anywhere) and special files
            break;
        }
    }
    return complete;
}

bool PlayerSettings::CopyOneFile(const std::wstring &source, const std::wstring &target) const {
    std::string error;
    if (fs::CopyRegularFile(fs::CodePage::ToUtf8(source), fs::CodePage::ToUtf8(target), true,
                            error))
        return true;
    // A cause shared by the folder gives the single notice, naming the target's folder, instead of
    // a message for each file.
    if (HoldsForTheFolder(error))
        TellUnwritable(FolderOf(target), error);
    else
        ShowErrorMessageFormat(STR_ERR_FILE_COPY, source, target);
    return false;
}

// Changes only the state and the receiver; the settings file follows when SaveSettings is called
// with this state.
void TakeOverSettings(const SettingsDialogResult &result, PlayerState &state,
                      SettingsReceiver &receiver) {
    receiver.ApplyEditorFont(result.fontFace, result.fontHeightTwips, result.wrapLines);
    state.SetSkinPath(result.skinFolder);
    state.SetFontName(result.fontFace);
    // Whole points are kept, so 165 twips become 8, while the editor has been given the exact
    // height above.
    state.fontSize = result.fontHeightTwips / 20;
    state.editReturn = result.wrapLines ? 1 : 0;
    state.qorvConvert = result.useConverter ? 1 : 0;
    // Passes on the 0 or 1 just stored, so the engine's switch and the value to be saved agree.
    receiver.setUseConverter(state.qorvConvert);
    state.bomOutput = result.bomOutput;
}

} // namespace qorvpl
