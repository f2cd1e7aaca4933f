#include "vynplayerax/ScriptOpening.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/CharsetDetector.h"
#include "platform/CodePage.h"
#include "platform/FileQueries.h"
#include "platform/Folders.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "script/Utf8Check.h"
#include "vynplayerax/ControlHttpAccess.h"
#include "vynplayerax/FilEngine.h"
#include "platform/ReadOpen.h"

namespace vynplayerax {

namespace {

namespace fs = qorv::platform;

// A temporary file that goes with its owner, on every path out.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string &path) : m_path(path) {}
    ~TemporaryFile() {
        if (!m_path.empty())
            fs::RemoveFile(m_path);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// The whole file; false when it cannot be opened or read.
bool ReadBytes(const std::string &path, std::string &bytes, int &error) {
    bytes.clear();
    // The one open: a FIFO or a device is refused at once, never waited for.
    qorv::platform::ReadRefusal refusal = qorv::platform::ReadRefusal::Missing;
    FILE *file = path.empty() ? nullptr : qorv::platform::OpenReadStdio(path, refusal);
    if (file == nullptr) {
        error = path.empty()                                             ? ENOENT
                : refusal == qorv::platform::ReadRefusal::Folder         ? EISDIR
                : refusal == qorv::platform::ReadRefusal::NotAFile       ? EINVAL
                                                                         : errno;
        return false;
    }
    char block[8192];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, got);
    const bool failed = std::ferror(file) != 0;
    error = failed ? errno : 0;
    std::fclose(file);
    return !failed;
}

bool StartsWith(const std::string &bytes, std::size_t at, const char *mark) {
    return bytes.compare(at, std::strlen(mark), mark) == 0;
}

} // namespace

ScriptOpening::ScriptOpening(PlaySession &session, FilEngine &filEngine)
    : m_session(session), m_filEngine(filEngine) {}

int ScriptOpening::KindOf(const std::wstring &url) {
    const std::size_t dot = url.rfind(L'.');
    const std::wstring extension = dot == std::wstring::npos ? url : url.substr(dot + 1);
    if (extension == L"qorv" || extension == L"qorv3")
        return SCRIPT_KIND_SCRIPT;
    if (extension == L"txt" || extension == L"fis")
        return SCRIPT_KIND_FIL;
    return 0;
}

std::wstring ScriptOpening::BaseOf(const std::wstring &url) {
    const std::size_t slash = url.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : url.substr(0, slash + 1);
}

E_SCRIPT_ENCODING ScriptOpening::DetectEncoding(const std::string &bytes) {
    // A byte-order mark that opens the file makes it UTF-8 at once: no later chunk overrules it.
    if (StartsWith(bytes, 0, "\xEF\xBB\xBF"))
        return SCRIPT_ENCODING_UTF8;
    enum { UNDECIDED, UTF16, UTF8 } state = UNDECIDED;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        if (StartsWith(bytes, at, "\xFE\xFF") || StartsWith(bytes, at, "\xFF\xFE")) {
            state = UTF16;
            continue;
        }
        if (StartsWith(bytes, at, "\xEF\xBB\xBF")) {
            state = UTF8;
            continue;
        }
        std::string name;
        const std::size_t size = std::min(kChunk, bytes.size() - at);
        if (!fs::CharsetDetector::Detect(bytes.data() + at, size, name))
            return SCRIPT_ENCODING_NO_DETECTOR;
        if (name == "SHIFT_JIS")
            return SCRIPT_ENCODING_ANSI;
        if (name == "UTF-8")
            return SCRIPT_ENCODING_UTF8;
        if (name == "EUC-JP" || name == "ISO-2022-JP")
            return SCRIPT_ENCODING_REFUSED;
    }
    if (state == UTF16)
        return SCRIPT_ENCODING_REFUSED;
    return state == UTF8 ? SCRIPT_ENCODING_UTF8 : SCRIPT_ENCODING_ANSI;
}

std::wstring ScriptOpening::DecodeScript(const std::string &bytes, E_SCRIPT_ENCODING encoding) {
    std::wstring text;
    if (encoding == SCRIPT_ENCODING_UTF8) {
        const std::size_t skip = StartsWith(bytes, 0, "\xEF\xBB\xBF") ? 3 : 0;
        fs::CodePage::ToWide(fs::CodePage::kUtf8, bytes.data() + skip, bytes.size() - skip, text);
    } else {
        fs::CodePage::ToWide(fs::CodePage::AnsiCodePage(), bytes.data(), bytes.size(), text);
    }
    // CR LF and a CR alone both end a line: each becomes one LF.
    std::wstring lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        lines += text[i] == L'\r' ? L'\n' : text[i];
    }
    return lines;
}

bool ScriptOpening::OpenTargetScript(const std::wstring &url,
                                     const std::function<void()> &stopPlayback) {
    if (!BeginTarget(url, stopPlayback))
        return true;
    ControlHttpAccess http;
    std::wstring failure;
    const std::wstring path = http.Download(url, failure);
    return FinishTarget(url, path, failure);
}

bool ScriptOpening::BeginTarget(const std::wstring &url,
                                const std::function<void()> &stopPlayback) {
    // Only what the control fetches is a target: a page must not make it read local files.
    if (!ControlHttpAccess::IsFetchable(url)) {
        qorvpl::ShowErrorMessage(qorvpl::STR_ERR_URL);
        return false;
    }
    if (stopPlayback)
        stopPlayback();
    m_session.state = PLAY_STATE_STOPPED;
    return true;
}

bool ScriptOpening::FinishTarget(const std::wstring &url, const std::wstring &path,
                                 const std::wstring &failure) {
    const TemporaryFile downloaded(fs::CodePage::ToUtf8(path));
    m_session.source = url;
    m_session.searchFolders[0] = BaseOf(url);
    const int kind = KindOf(url);
    if (kind == 0) {
        qorvpl::ShowErrorMessage(qorvpl::STR_ERR_FILE_OPEN);
        return false;
    }
    m_session.kind = kind;
    // A target that could not be had is said so, with why; it reads as nothing below.
    if (!failure.empty())
        qorvpl::ShowWarningText(
            qorvpl::CMessageTable::GetInstance().GetErrorText(qorvpl::STR_ERR_URL_OPEN) + L"\n" +
            failure);
    ReadScriptFile(fs::CodePage::FromUtf8(downloaded.path()));
    PrepareScript();
    return true;
}

void ScriptOpening::ReadScriptFile(const std::wstring &path) {
    const std::string file = fs::CodePage::ToUtf8(path);
    std::string bytes;
    int error = 0;
    if (!ReadBytes(file, bytes, error)) {
        m_session.loaded = 0;
        return;
    }
    const E_SCRIPT_ENCODING encoding = DetectEncoding(bytes);
    if (encoding == SCRIPT_ENCODING_NO_DETECTOR)
        return;
    if (encoding == SCRIPT_ENCODING_REFUSED) {
        m_session.loaded = 0;
        qorvpl::ShowErrorMessage(qorvpl::STR_ERR_ENCODE);
        return;
    }
    // The text is read from the file once more, as a text: a failure now is shown.
    if (!ReadBytes(file, bytes, error)) {
        qorvpl::ShowWarningMessage(L"%s", {fs::CodePage::FromUtf8(std::strerror(error))});
        return;
    }
    // A NUL or a stray control byte is told at its line and dropped: a NUL would end the text
    // there, for a script and a FIL text alike.
    qorv::TellUnreadableBytes(bytes, file);
    // Bytes that are not UTF-8 are told at their line and read as replacement characters.
    if (encoding == SCRIPT_ENCODING_UTF8)
        qorv::TellIllFormedUtf8(bytes);
    m_session.scriptText = DecodeScript(bytes, encoding);
    m_session.loaded = 1;
    // The script header makes a script of a file of any extension (a .txt is FIL text else).
    if (m_session.kind == SCRIPT_KIND_FIL &&
        qorv::BeginsWithScriptHeader(m_session.scriptText.c_str()))
        m_session.kind = SCRIPT_KIND_SCRIPT;
}

int ScriptOpening::PrepareScript() {
    m_session.playFromFil = 0;
    if (m_session.loaded == 0) {
        m_session.playText.clear();
        return 0;
    }
    if (m_session.kind == SCRIPT_KIND_SCRIPT) {
        m_session.playText = m_session.scriptText;
        return 1;
    }
    if (m_session.kind != SCRIPT_KIND_FIL)
        return 0;
    const TemporaryFile file(fs::CreateTemporaryFile("vyn"));
    if (file.path().empty())
        return 0;
    // UTF-8 both ways: no character of the script is lost on its way to the plug-ins.
    std::wstring text = m_session.scriptText;
    text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
    const std::string bytes = fs::CodePage::ToUtf8(text);
    FILE *out = std::fopen(file.path().c_str(), "wb");
    if (out == nullptr)
        return 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written)
        return 0;
    std::wstring converted;
    const bool ok =
        m_filEngine.ConvertFilScript(fs::CodePage::FromUtf8(file.path()), 0, m_session.filLimit,
                                     converted, m_session.searchFolders[1]);
    m_session.playText = converted;
    m_session.playFromFil = 1;
    return ok ? 1 : 0;
}

} // namespace vynplayerax
