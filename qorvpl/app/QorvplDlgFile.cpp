// The main window's side of script files: opening from files, archives, URLs, dropped files,
// the start path and a second start's hand-over; saving, writing the prepared script and
// content archives; New and the save question.
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/utils.h>

#include "CollectContents.h"
#include "QorvDialogs.h"
#include "QorvPlayer.h"
#include "UnZip.h"
#include "foundation/Log.h"
#include "platform/CodePage.h"
#include "platform/Folders.h"
#include "qorvpl/app/GuardedCommand.h"
#include "qorvpl/app/QorvplDlg.h"
#include "frontend/core/Exception.h"
#include "frontend/core/FolderPath.h"
#include "frontend/core/HttpAccess.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "qorvpl/core/ScriptFile.h"
#include "qorvpl/core/UrlHistory.h"
#include "qorvpl/ui/EditDlg.h"
#include "frontend/ui/QorvButton.h"
#include "frontend/ui/SldBack.h"
#include "qorvpl/ui/UrlDialog.h"

namespace qorvpl {

namespace {

// Extensions searched in an unpacked archive, in this order.
const wchar_t *const kArchiveScriptExtensions[] = {L".qorv3", L".qorv", L".fis", L".txt"};

const std::wstring &Text(E_MESSAGE_KEY key) {
    return CMessageTable::GetInstance().Text(key);
}

// A downloaded copy, deleted on every path out.
class DownloadedFile {
public:
    explicit DownloadedFile(const std::wstring &path) : m_path(path) {}
    ~DownloadedFile() { Remove(); }
    DownloadedFile(const DownloadedFile &) = delete;
    DownloadedFile &operator=(const DownloadedFile &) = delete;
    void Remove() {
        if (!m_path.empty())
            unlink(SystemPathOf(m_path).c_str());
        m_path.clear();
    }

private:
    std::wstring m_path;
};

} // namespace

FileStamp FileStamp::Of(const std::wstring &path) {
    FileStamp stamp;
    struct stat info {};
    if (stat(SystemPathOf(path).c_str(), &info) != 0)
        return stamp;
    stamp.valid = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.seconds = info.st_mtim.tv_sec;
    stamp.nanoseconds = info.st_mtim.tv_nsec;
    return stamp;
}

namespace {

// A file as the start path means it: one that exists and is not a folder (no wildcards).
bool IsExistingFile(const std::wstring &path) {
    struct stat info {};
    return !path.empty() && stat(SystemPathOf(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Nothing at all under the name: not a file, a folder or anything else.
// Why the system finds nothing at `path` (ENOENT when it does find something).
int StatError(const std::wstring &path) {
    struct stat info {};
    return stat(SystemPathOf(path).c_str(), &info) != 0 ? errno : ENOENT;
}

// Text as the engine's log writes it: in Shift-JIS, as the engine writes its own paths.
std::string LogText(const std::wstring &text) {
    std::string bytes;
    qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kShiftJis, text.data(),
                                       text.size(), bytes);
    return bytes;
}

bool IsFolder(const std::wstring &path) {
    struct stat info {};
    return stat(SystemPathOf(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder given as the script: the box and the log say so, with the system's words for it.
void TellFolder(const std::wstring &path) {
    const std::string reason = std::strerror(EISDIR);
    // The log line first: a box that waits for its answer must not hold it back.
    qorv::Log(__FILE__, __LINE__)(3, "qorvpl: '%s' cannot be played: %s.", LogText(path).c_str(),
                                  reason.c_str());
    ShowWarningText(CMessageTable::GetInstance().GetErrorText(STR_ERR_FILE_OPEN) + L"\n" + path +
                    L"\n" + qorv::platform::CodePage::FromUtf8(reason));
}

// A path that names nothing (or that the system refuses, as a name too long): the box and the
// log say so, with the system's words for it.
void TellMissing(const std::wstring &path, int error) {
    const std::string reason = std::strerror(error);
    qorv::Log(__FILE__, __LINE__)(3, "qorvpl: '%s' cannot be played: %s.", LogText(path).c_str(),
                                  reason.c_str());
    ShowWarningText(CMessageTable::GetInstance().GetErrorText(STR_ERR_FILE_OPEN) + L"\n" + path);
}

// A file that cannot be read (not a regular file, unreadable): the box and the log say why.
void TellCannotOpen(const std::wstring &path, const std::wstring &reason) {
    qorv::Log(__FILE__, __LINE__)(3, "qorvpl: '%s' cannot be played: %s.", LogText(path).c_str(),
                                  LogText(reason).c_str());
    ShowWarningText(reason);
}

// A file whose name names no kind and that does not begin with the script header.
void TellUnknownKind(const std::wstring &path) {
    qorv::Log(__FILE__, __LINE__)(3,
                                  "qorvpl: '%s' cannot be played: it does not begin with the "
                                  "script header, and its name is not that of a script or a FIL "
                                  "text.",
                                  LogText(path).c_str());
    ShowWarningText(CMessageTable::GetInstance().GetErrorText(STR_ERR_FILE_OPEN) + L"\n" + path);
}

// A file whose kind is not known: told as unreadable when it could not be read for its header.
void TellUnknownKind(const std::wstring &path, const std::wstring &refusal) {
    if (!refusal.empty()) {
        TellCannotOpen(path, refusal);
        return;
    }
    TellUnknownKind(path);
}

// A URL that gave no script: the box and the log say why, whatever the failure.
void TellUrlFailure(const std::wstring &url, const CHttpAccess &http) {
    const std::wstring reason =
        DownloadFailureText(http.LastFailure(), http.LastStatus(), http.LastFailureText());
    const std::string text = qorv::platform::CodePage::ToUtf8(http.LastFailureText());
    qorv::Log(__FILE__, __LINE__)(3,
                                  "qorvpl: '%s' cannot be played: the download failed "
                                  "(status %ld)%s%s.",
                                  LogText(url).c_str(), http.LastStatus(), text.empty() ? "" : ": ",
                                  text.c_str());
    ShowWarningText(CMessageTable::GetInstance().GetErrorText(STR_ERR_URL_OPEN) + L"\n" + url +
                    L"\n" + reason);
}

// Downloads the URL into a new temporary file; empty when it gives none, which is told.
std::wstring DownloadTelling(const std::wstring &url) {
    CHttpAccess http;
    std::wstring file;
    try {
        file = http.DownloadToTempFile(url);
    } catch (const Exception &) {
        // No server answered: the helper kept why, which is told as any other failure.
    }
    if (file.empty())
        TellUrlFailure(url, http);
    return file;
}

// Writes a text in `encoding`, asking before a CP932 file becomes UTF-8; a failure shows the
// system's text. An export's header names the encoding written.
WriteStatus WriteAsking(const std::wstring &path, const std::wstring &text, int &encoding,
                        bool exported = false) {
    std::wstring error;
    const auto askUtf8 = [] {
        return qorv::QorvDialogs::Get().AskQuestion(kBoxCaption, Text(STR_INFO_SAVE_UTF8), false,
                                                    qorv::DialogAnswer::Yes) ==
               qorv::DialogAnswer::Yes;
    };
    const WriteStatus status = exported ? WriteExportedScript(path, text, encoding, askUtf8, error)
                                        : WriteScriptText(path, text, encoding, askUtf8, error);
    if (status == WriteStatus::Failed)
        ShowWarningText(error);
    return status;
}

} // namespace

// ---- opening ----

void CqorvplDlg::SetOpenedKind(int kind) {
    m_state.scriptKind = kind;
    // The editor counts 1 for a script of the language and 0 for FIL text.
    const int editorKind = kind == kScriptKindScript ? 1 : 0;
    if (m_editor->ScriptKind() != editorKind)
        m_editor->ToggleScriptKind();
}

void CqorvplDlg::SetOpenedName(const std::wstring &name) {
    m_state.SetDisplayName(name);
    m_editor->SetFileName(name);
    m_editor->Refresh();
}

void CqorvplDlg::PrepareOpened(bool play) {
    m_state.fromFile = 1;
    // A quiet preparation: no notice about the default plug-in.
    m_state.scriptReady = PrepareScript(-1, -1, 1) ? 1 : 0;
    m_progress->Enable(m_state.scriptReady == 1);
    m_play->Enable(true);
    m_pause->Enable(true);
    m_stop->Enable(true);
    if (play && m_state.scriptReady == 1)
        OnPlay();
}

std::wstring CqorvplDlg::FindScriptInArchive(const std::wstring &path) {
    if (!IsArchiveExtension(GetExtension(path)) || m_player == nullptr)
        return std::wstring();
    qorv::UnZip *reader = m_player->getUnZipFunction();
    if (reader == nullptr)
        return std::wstring();
    // An archive with any member the reader refuses (a name leading outside, sizes it cannot
    // check) is refused whole: none of it is unpacked.
    std::string enginepath;
    qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kShiftJis, path.data(),
                                       path.size(), enginepath);
    std::vector<qorv::ZipFileEntry> entries;
    if (!reader->ListZipFileEntries(enginepath.c_str(), 1, entries))
        return std::wstring();
    for (const qorv::ZipFileEntry &entry : entries)
        if (!entry.refusedReason.empty())
            return std::wstring();
    // Plain ZIP records and the BOM kind.
    if (!reader->ExtractZipFile(path.c_str(), false, 1))
        return std::wstring();
    for (const wchar_t *extension : kArchiveScriptExtensions)
        if (const wchar_t *found = reader->FindFileFromExtractedByExtension(extension))
            return found;
    return std::wstring();
}

bool CqorvplDlg::ReadScriptFile(const std::wstring &path, int kind) {
    std::string text;
    std::wstring error;
    int encoding = m_fileEncoding;
    const auto namesUtf8 = [this](const char *block) {
        return m_player != nullptr &&
               m_player->getScriptEncoding(block) == qorv::E_TYPE_ENCODE_UTF8;
    };
    switch (ReadScriptUtf8(path, namesUtf8, text, encoding, error)) {
    case ReadStatus::CannotOpen:
        TellCannotOpen(path, error);
        m_state.fromFile = 0;
        return false;
    case ReadStatus::Unsupported:
        m_state.fromFile = 0;
        qorv::Log(__FILE__, __LINE__)(3,
                                      "qorvpl: '%s' cannot be played: it is written in %s; "
                                      "scripts and FIL texts are written in UTF-8 or Shift-JIS.",
                                      LogText(path).c_str(), LogText(error).c_str());
        ShowWarningText(CMessageTable::GetInstance().GetErrorText(STR_ERR_ENCODE) + L"\n" + path);
        return false;
    case ReadStatus::DetectFailed:
        return false;
    case ReadStatus::Read:
        break;
    }
    if (text.find_first_not_of(" \t\n") == std::string::npos) {
        // Empty, a byte-order mark alone or blank lines: nothing would play, without a word.
        qorv::Log(__FILE__, __LINE__)(3, "qorvpl: The script file '%s' holds nothing to play.",
                                      LogText(path).c_str());
        ShowWarningText(CMessageTable::GetInstance().GetErrorText(STR_ERR_NOT_SC) + L"\n" + path);
    }
    std::wstring wide = qorv::platform::CodePage::FromUtf8(text);
    // The script header makes a script of a file of any extension (a .txt is FIL text else).
    if (kind == kScriptKindFil && BeginsWithScriptHeader(wide))
        SetOpenedKind(kScriptKindScript);
    if (m_state.fromUrl == 0)
        m_state.SetSourcePath(path);
    m_state.SetSourceText(std::move(wide));
    // The editor takes the UTF-8 text itself and holds it for the play.
    m_editor->SetScriptUtf8(std::move(text), true);
    m_fileEncoding = encoding;
    m_readStamp = FileStamp::Of(path);
    return true;
}

bool CqorvplDlg::OpenFile(const std::wstring &path) {
    if (!IsExistingFile(path))
        return false;
    m_state.fromUrl = 0;
    std::wstring script = FindScriptInArchive(path);
    if (script.empty())
        script = path;
    std::wstring refusal;
    const int kind = ScriptKindOfFile(script, script, &refusal);
    if (kind == 0) {
        TellUnknownKind(script, refusal);
        return false;
    }
    SetOpenedKind(kind);
    if (!ReadScriptFile(script, kind))
        return false;
    SetOpenedName(GetFileName(script));
    PrepareOpened(true);
    return true;
}

bool CqorvplDlg::OpenDownloaded(const std::wstring &url, const std::wstring &file) {
    DownloadedFile copy(file);
    m_state.SetSourcePath(url);
    std::wstring refusal;
    const int kind = ScriptKindOfFile(file, url, &refusal);
    if (kind == 0) {
        TellUnknownKind(url, refusal);
        return false;
    }
    SetOpenedKind(kind);
    // Set before the read, so that the source stays the URL: data files are searched beside it.
    m_state.fromUrl = 1;
    if (!ReadScriptFile(file, kind))
        return false;
    SetOpenedName(url.substr(url.find_last_of(L'/') + 1));
    PrepareOpened(false);
    copy.Remove();
    if (m_state.scriptReady == 1)
        OnPlay();
    return true;
}

bool CqorvplDlg::OpenUrl(const std::wstring &url) {
    const std::wstring file = DownloadTelling(url);
    if (file.empty())
        return false;
    return OpenDownloaded(url, file);
}

void CqorvplDlg::TellAfterStart(const std::wstring &text) {
    std::wstring line = text;
    for (wchar_t &c : line)
        if (c == L'\n')
            c = L' ';
    qorv::Log(__FILE__, __LINE__)(3, "qorvpl: %s", LogText(line).c_str());
    CallAfter([text] { ShowWarningText(text); });
}

void CqorvplDlg::OpenStartPath(const std::wstring &path) {
    // A file that is there is opened or told: it is never tried as a URL.
    if (OpenFile(path) || IsExistingFile(path))
        return;
    if (path == m_startPath && !m_startCopy.empty())
        OpenDownloaded(path, std::exchange(m_startCopy, std::wstring()));
    else if (IsUrl(path))
        OpenUrl(path);
    else if (IsFolder(path))
        TellFolder(path);
    else
        // A mistyped path would otherwise leave an empty editor without a word; a path is
        // never tried as a URL.
        TellMissing(path, StatError(path));
}

void CqorvplDlg::OpenChosenFile(const std::wstring &path) {
    wxBusyCursor wait;
    StopPlay();
    m_state.fromUrl = 0;
    std::wstring script = FindScriptInArchive(path);
    if (script.empty())
        script = path;
    std::wstring refusal;
    const int kind = ScriptKindOfFile(script, script, &refusal);
    if (kind == 0) {
        if (!refusal.empty())
            TellCannotOpen(script, refusal);
        else
            ShowErrorMessage(STR_ERR_FILE_OPEN);
        return;
    }
    SetOpenedKind(kind);
    if (!ReadScriptFile(script, kind))
        return;
    SetOpenedName(GetFileName(script));
    m_state.SetFileOpenPath(GetFolderPath(path));
    PrepareOpened(true);
}

void CqorvplDlg::OnOpenScript() {
    if (!AskToSave())
        return;
    qorv::FileDialogRequest request;
    request.filter = Text(STR_FILTER_PLAYER);
    request.folder = m_state.GetFileOpenPath();
    std::wstring path;
    if (!qorv::QorvDialogs::Get().OpenFile(request, path))
        return;
    OpenChosenFile(path);
}

void CqorvplDlg::OpenDroppedFile(const std::wstring &path) {
    Guarded([&] {
        // A drop replaces the editor's text: unsaved edits are asked about first.
        if (AskToSave())
            OpenChosenFile(path);
    });
}

void CqorvplDlg::OnOpenUrl() {
    if (!AskToSave())
        return;
    const std::wstring history = m_settings.Locations().SettingsFolder() + L"/urllog.dat";
    CUrlDialog dialog(this, SystemPathOf(history));
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxBusyCursor wait;
    StopPlay();
    const std::wstring file = DownloadTelling(dialog.GetUrl());
    if (file.empty())
        return;
    OpenDownloaded(dialog.GetUrl(), file);
}

void CqorvplDlg::HandOver(const std::wstring &path) {
    if (m_initialised == 0) {
        // Opened once the set-up is done; a later hand-over replaces it.
        m_pendingHandOver = path;
        return;
    }
    if (m_state.playState == 1 || m_state.playState == 2) {
        wxBusyCursor wait;
        StopPlay();
    }
    Guarded([&] {
        // The hand-over replaces the editor's text: unsaved edits are asked about first.
        if (AskToSave())
            OpenStartPath(path);
    });
    if (IsIconized())
        Iconize(false);
    Raise();
}

void CqorvplDlg::RereadUnmodifiedFile() {
    const std::wstring &path = m_state.GetSourcePath();
    if (m_state.fromUrl == 1 || m_state.fromFile != 1 || m_editor->IsModified() || path.empty())
        return;
    // The editor holds the file as it was read; a file unchanged since needs no second read.
    const FileStamp now = FileStamp::Of(path);
    if (now.valid && now == m_readStamp)
        return;
    ReadScriptFile(path, m_state.scriptKind);
}

// ---- saving ----

bool CqorvplDlg::AskToSave() {
    if (m_editor == nullptr || !m_editor->IsModified())
        return true;
    switch (qorv::QorvDialogs::Get().AskQuestion(kBoxCaption, Text(STR_INFO_SAVE_ASS), true,
                                                 qorv::DialogAnswer::Yes)) {
    case qorv::DialogAnswer::Yes:
        return SaveCurrent();
    case qorv::DialogAnswer::No:
        return true;
    default:
        return false;
    }
}

bool CqorvplDlg::SaveCurrent() {
    if (m_state.fromFile == 1 && m_state.fromUrl == 0)
        return SaveScriptFile();
    return SaveScriptFileAs();
}

bool CqorvplDlg::SaveScriptFile() {
    wxBusyCursor wait;
    int kind = 0;
    const std::wstring text = WithoutCarriageReturns(m_editor->GetScript(kind));
    m_state.SetSourceText(text);
    if (WriteAsking(m_state.GetSourcePath(), text, m_fileEncoding) != WriteStatus::Written)
        return false;
    m_editor->MarkSaved();
    return true;
}

bool CqorvplDlg::SaveScriptFileAs() {
    const bool script = m_editor->ScriptKind() == 1;
    qorv::FileDialogRequest request;
    request.defaultExtension = script ? L"qorv" : L"txt";
    request.filter = Text(script ? STR_FILTER_QORV : STR_FILTER_FIL);
    request.folder = m_state.GetFileOpenPath();
    std::wstring path;
    if (!qorv::QorvDialogs::Get().SaveFile(request, path))
        return false;
    wxBusyCursor wait;
    int kind = 0;
    const std::wstring text = WithoutCarriageReturns(m_editor->GetScript(kind));
    m_state.SetSourceText(text);
    if (WriteAsking(path, text, m_fileEncoding) != WriteStatus::Written)
        return false;
    const std::wstring name = GetFileName(path);
    m_state.SetDisplayName(name);
    m_editor->SetFileName(name);
    m_state.SetFileOpenPath(GetFolderPath(path));
    m_state.SetSourcePath(path);
    m_editor->MarkSaved();
    m_state.fromFile = 1;
    m_state.fromUrl = 0;
    return true;
}

void CqorvplDlg::SaveScript() {
    Guarded([&] { SaveCurrent(); });
}

void CqorvplDlg::OnWriteScript() {
    qorv::FileDialogRequest request;
    request.defaultExtension = L"qorv";
    request.filter = Text(STR_FILTER_QORV);
    request.folder = m_state.GetFileOpenPath();
    std::wstring path;
    if (!qorv::QorvDialogs::Get().SaveFile(request, path))
        return;
    wxBusyCursor wait;
    // The export's own choice of UTF-8 does not change how the script file is saved.
    int encoding = m_fileEncoding;
    switch (WriteAsking(path, m_state.GetPlayText(), encoding, true)) {
    case WriteStatus::Written:
        ShowInformationMessage(Text(STR_INFO_OUTPUT_QORV));
        break;
    case WriteStatus::Failed:
        ShowErrorMessage(STR_ERR_OUTPUT_QORV);
        break;
    case WriteStatus::Declined:
        break;
    }
}

void CqorvplDlg::OnWriteArchive() {
    qorv::FileDialogRequest request;
    request.defaultExtension = L"bom";
    request.filter = Text(STR_FILTER_BOM);
    request.folder = m_state.GetFileOpenPath();
    std::wstring path;
    if (!qorv::QorvDialogs::Get().SaveFile(request, path))
        return;
    wxBusyCursor wait;
    qorv::CollectContents *collector =
        m_player != nullptr ? m_player->getCollectContentsFunction() : nullptr;
    const std::wstring &text = m_state.GetPlayText();
    std::vector<wchar_t> data(text.begin(), text.end());
    data.push_back(L'\0');
    const std::wstring &source = m_state.GetSourcePath();
    const bool packed =
        collector != nullptr &&
        collector->CompressContents(source.empty() ? nullptr : source.c_str(), data.data(),
                                    const_cast<const wchar_t **>(m_state.BuildSearchList()),
                                    path.c_str(), m_state.bomOutput != 0);
    if (packed)
        ShowInformationMessage(Text(STR_INFO_OUTPUT_BOM));
    else
        ShowErrorMessage(STR_ERR_OUTPUT_BOM);
}

void CqorvplDlg::OnNew() {
    wxBusyCursor wait;
    StopPlay();
    m_state.playState = 0;
    if (!AskToSave())
        return;
    m_editor->Reset();
    m_state.Reset();
    m_progress->Enable(m_state.scriptReady == 1);
    m_play->Enable(true);
    m_pause->Enable(true);
    m_stop->Enable(true);
}

bool CqorvplDlg::OnFileCommand(int id) {
    switch (id) {
    case ID_CMD_OPEN_SCRIPT:
        Guarded([&] { OnOpenScript(); });
        return true;
    case ID_CMD_OPEN_URL:
        Guarded([&] { OnOpenUrl(); });
        return true;
    case ID_CMD_NEW:
        Guarded([&] { OnNew(); });
        return true;
    case ID_CMD_SAVE:
        Guarded([&] { SaveCurrent(); });
        return true;
    case ID_CMD_SAVE_AS:
        Guarded([&] { SaveScriptFileAs(); });
        return true;
    case ID_CMD_WRITE_SCRIPT:
        Guarded([&] { OnWriteScript(); });
        return true;
    case ID_CMD_WRITE_ARCHIVE:
        Guarded([&] { OnWriteArchive(); });
        return true;
    default:
        return false;
    }
}

} // namespace qorvpl
