#include "qorvpl/core/ScriptFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <uchardet/uchardet.h>

#include "platform/CodePage.h"
#include "platform/MemoryPages.h"
#include "platform/ReadOpen.h"
#include "script/Utf8Check.h"

namespace qorvpl {

namespace fs = qorv::platform;

namespace {

constexpr std::size_t kBlockSize = 2048;
constexpr off_t kLargeFile = 1 << 20;

// Code pages as the detection reports them.
constexpr int kCpShiftJis = 932;
constexpr int kCpKorean = 949;
constexpr int kCpIso2022Kr = 50225;
constexpr int kCpUtf8 = 65001;
constexpr int kCpWestern = 1252; // the group of single-byte Western code pages
constexpr int kCpAscii = 20127;
constexpr int kCpIso2022Jp = 50220;
constexpr int kCpEucJp = 51932;
constexpr int kCpUtf16 = 1200;

// uchardet's names and what they stand for here.
const struct {
    const char *name;
    int codePage;
} kCharsetNames[] = {
    {"SHIFT_JIS", kCpShiftJis}, {"EUC-KR", kCpKorean},         {"ISO-2022-KR", kCpIso2022Kr},
    {"UTF-8", kCpUtf8},         {"ISO-8859-1", kCpWestern},    {"ISO-8859-2", kCpWestern},
    {"ASCII", kCpAscii},        {"ISO-2022-JP", kCpIso2022Jp}, {"EUC-JP", kCpEucJp},
};

int CodePageOfCharset(const std::string &name) {
    for (const auto &entry : kCharsetNames)
        if (name == entry.name)
            return entry.codePage;
    if (name.rfind("WINDOWS-125", 0) == 0 && name.size() == 12)
        return kCpWestern;
    if (name.rfind("UTF-16", 0) == 0)
        return kCpUtf16;
    return 0;
}

bool StartsWith(const std::string &bytes, const char *prefix) {
    return bytes.compare(0, std::strlen(prefix), prefix) == 0;
}

// CR LF and a CR alone become LF, in place: a long script is not copied again.
void ToLineFeeds(std::string &text) {
    std::size_t at = text.find('\r');
    if (at == std::string::npos)
        return;
    std::size_t kept = at;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] != '\r')
            text[kept++] = text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            text[kept++] = '\n';
    }
    text.resize(kept);
}

//! Whether CP932 holds every character of the text (a character it lacks comes out as "?",
//! never a trail byte there).
bool Cp932Holds(const std::wstring &text) {
    std::string bytes;
    fs::CodePage::FromWide(fs::CodePage::kShiftJis, text.data(), text.size(), bytes);
    return std::count(bytes.begin(), bytes.end(), '?') ==
           std::count(text.begin(), text.end(), L'?');
}

std::wstring Lower(std::wstring text) {
    for (wchar_t &c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

//! Whether the line is a header line: "//!" and then `word` among its words.
bool IsHeaderLine(const std::wstring &line, const wchar_t *word) {
    std::size_t at = line.find_first_not_of(L" \t");
    if (at == std::wstring::npos || line.compare(at, 3, L"//!") != 0)
        return false;
    return Lower(line).find(word, at + 3) != std::wstring::npos;
}

bool IsVersionLine(const std::wstring &line) {
    const std::wstring lower = Lower(line);
    const std::size_t qorv = lower.find(L"qorv");
    return IsHeaderLine(line, L"qorv") && qorv != std::wstring::npos &&
           lower.find(L"version", qorv) != std::wstring::npos;
}

//! The line of `text` that starts at `at`, without its line end.
std::wstring LineAt(const std::wstring &text, std::size_t at) {
    const std::size_t end = text.find_first_of(L"\r\n", at);
    return text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
}

std::wstring ErrorText(int error) {
    std::wstring wide;
    const char *text = std::strerror(error);
    fs::CodePage::ToWide(fs::CodePage::kUtf8, text, std::strlen(text), wide);
    return wide;
}

std::wstring WithCrLf(const std::wstring &text) {
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    for (wchar_t c : text) {
        if (c == L'\r')
            continue;
        if (c == L'\n')
            out += L'\r';
        out += c;
    }
    return out;
}

// Writes `bytes` beside `target` and renames the new file over it: a failure part-way leaves
// the old file as it was.
bool ReplaceFile(const std::string &target, const std::string &bytes, int &error) {
    // A link is followed: the file it names is replaced, the link stays.
    std::string real = target;
    if (char *resolved = realpath(target.c_str(), nullptr)) {
        real = resolved;
        free(resolved);
    }
    struct stat old {};
    const bool existed = stat(real.c_str(), &old) == 0;
    mode_t mode = 0;
    if (existed) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temporary = real + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = errno;
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    if (ok && fchmod(fd, mode) != 0)
        ok = false;
    if (ok && fsync(fd) != 0)
        ok = false;
    if (!ok)
        error = errno;
    if (close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && rename(temporary.c_str(), real.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename is durable once the folder is.
    std::string folder = real.substr(0, real.find_last_of('/') + 1);
    if (folder.empty())
        folder = ".";
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// Why the one open refused a script: the system's words where it has them.
std::wstring RefusalError(qorv::platform::ReadRefusal refusal) {
    switch (refusal) {
    case qorv::platform::ReadRefusal::Missing:
        return ErrorText(ENOENT);
    case qorv::platform::ReadRefusal::Folder:
        return ErrorText(EISDIR);
    case qorv::platform::ReadRefusal::Unreadable:
        return ErrorText(EACCES);
    default:
        break;
    }
    const char *text = qorv::platform::RefusalText(refusal);
    std::wstring wide;
    fs::CodePage::ToWide(fs::CodePage::kUtf8, text, std::strlen(text), wide);
    return wide;
}

// Through the one open: a regular file only, never waited for (a FIFO or a device is refused).
bool ReadWholeFile(const std::string &path, std::string &bytes, std::wstring &error) {
    qorv::platform::ReadRefusal refusal = qorv::platform::ReadRefusal::None;
    const int fd = qorv::platform::OpenForReading(path, refusal);
    if (fd < 0) {
        error = RefusalError(refusal);
        return false;
    }
    struct stat info {};
    fstat(fd, &info);
    bytes.clear();
    // One allocation for a regular file; a file still growing goes on past it.
    if (info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        // A long script fills large pages: far fewer page faults.
        if (info.st_size >= kLargeFile)
            fs::MemoryPages::PreferLargePages(bytes.data(), bytes.capacity());
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = ErrorText(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

} // namespace

std::wstring GetFileName(const std::wstring &path) {
    const std::size_t at = path.find_last_of(L"\\/");
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

std::wstring GetExtension(const std::wstring &path) {
    const std::size_t at = path.find_last_of(L'.');
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

std::wstring WithoutCarriageReturns(const std::wstring &text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
        if (c != L'\r')
            out += c;
    return out;
}

int ToForwardSlashes(std::wstring &path) {
    int turned = 0;
    for (wchar_t &c : path)
        if (c == L'\\') {
            c = L'/';
            ++turned;
        }
    return turned;
}

int ScriptKindOfExtension(const std::wstring &extension) {
    const std::wstring lower = Lower(extension);
    if (lower == L"qorv" || lower == L"qorv3")
        return kScriptKindScript;
    if (lower == L"txt" || lower == L"fis")
        return kScriptKindFil;
    return 0;
}

bool IsArchiveExtension(const std::wstring &extension) {
    return Lower(extension) == L"bom";
}

bool DetectCodePage(const char *block, std::size_t size, int &codePage, std::string &charset) {
    uchardet_t detector = uchardet_new();
    if (detector == nullptr)
        return false;
    const bool handled = uchardet_handle_data(detector, block, size) == 0;
    uchardet_data_end(detector);
    const char *name = uchardet_get_charset(detector);
    codePage = handled && name != nullptr ? CodePageOfCharset(name) : 0;
    charset = handled && name != nullptr ? name : "";
    uchardet_delete(detector);
    return true;
}

FileEncodingResult DetectFileEncoding(const std::string &bytes, const HeaderNamesUtf8 &namesUtf8) {
    std::string unused;
    return DetectFileEncoding(bytes, namesUtf8, unused);
}

FileEncodingResult DetectFileEncoding(const std::string &bytes, const HeaderNamesUtf8 &namesUtf8,
                                      std::string &unsupported) {
    unsupported.clear();
    if (bytes.empty())
        return FileEncodingResult::Ansi;
    // A byte-order mark decides at once: no later block may overrule it.
    if (StartsWith(bytes, "\xEF\xBB\xBF"))
        return FileEncodingResult::Utf8;
    // UTF-32's little-endian mark begins with UTF-16's: it is looked for first.
    for (const auto &mark : {std::make_pair(std::string("\xFF\xFE\0\0", 4), "UTF-32LE"),
                             std::make_pair(std::string("\0\0\xFE\xFF", 4), "UTF-32BE"),
                             std::make_pair(std::string("\xFF\xFE"), "UTF-16LE"),
                             std::make_pair(std::string("\xFE\xFF"), "UTF-16BE")}) {
        if (bytes.compare(0, mark.first.size(), mark.first) == 0) {
            unsupported = mark.second;
            return FileEncodingResult::Unsupported;
        }
    }
    for (std::size_t at = 0; at < bytes.size(); at += kBlockSize) {
        char block[kBlockSize + 1] = {};
        const std::size_t size = std::min(kBlockSize, bytes.size() - at);
        std::memcpy(block, bytes.data() + at, size);
        int codePage = 0;
        std::string charset;
        if (!DetectCodePage(block, size, codePage, charset))
            return FileEncodingResult::DetectFailed;
        switch (codePage) {
        case kCpShiftJis:
        case kCpKorean:
        case kCpIso2022Kr:
            return FileEncodingResult::Ansi;
        case kCpUtf8:
            return FileEncodingResult::Utf8;
        case kCpWestern:
        case kCpAscii:
            // Plain Western bytes are UTF-8 only when the script's header says so.
            return namesUtf8 && namesUtf8(block) ? FileEncodingResult::Utf8
                                                 : FileEncodingResult::Ansi;
        case kCpIso2022Jp:
        case kCpEucJp:
        case kCpUtf16:
            unsupported = charset;
            return FileEncodingResult::Unsupported;
        default:
            break; // this block tells nothing; the next one may
        }
    }
    return FileEncodingResult::Ansi;
}

ReadStatus ReadScriptUtf8(const std::wstring &path, const HeaderNamesUtf8 &namesUtf8,
                          std::string &text, int &fileEncoding, std::wstring &error) {
    std::string bytes;
    if (!ReadWholeFile(SystemPathOf(path), bytes, error))
        return ReadStatus::CannotOpen;
    std::string unsupported;
    const FileEncodingResult found = DetectFileEncoding(bytes, namesUtf8, unsupported);
    if (found == FileEncodingResult::DetectFailed)
        return ReadStatus::DetectFailed;
    if (found == FileEncodingResult::Unsupported) {
        error = fs::CodePage::FromUtf8(unsupported);
        return ReadStatus::Unsupported;
    }
    // A NUL or a stray control byte is told at its line and dropped: a NUL would end the text
    // there, for a script and a FIL text alike.
    qorv::TellUnreadableBytes(bytes, SystemPathOf(path));
    if (found == FileEncodingResult::Utf8) {
        if (StartsWith(bytes, "\xEF\xBB\xBF"))
            bytes.erase(0, 3);
        // Bytes that are not UTF-8 are told at their line and read as replacement characters.
        qorv::TellIllFormedUtf8(bytes);
        text = std::move(bytes);
        fileEncoding = kFileEncodingUtf8;
    } else {
        // The ANSI code page is CP932 here, never the locale's.
        fs::CodePage::ToUtf8(fs::CodePage::kShiftJis, bytes.data(), bytes.size(), text);
        fileEncoding = kFileEncodingAnsi;
    }
    ToLineFeeds(text);
    return ReadStatus::Read;
}

ReadStatus ReadScriptText(const std::wstring &path, const HeaderNamesUtf8 &namesUtf8,
                          std::wstring &text, int &fileEncoding, std::wstring &error) {
    std::string utf8;
    const ReadStatus status = ReadScriptUtf8(path, namesUtf8, utf8, fileEncoding, error);
    if (status == ReadStatus::Read)
        fs::CodePage::ToWide(fs::CodePage::kUtf8, utf8.data(), utf8.size(), text);
    return status;
}

bool BeginsWithScriptHeader(const std::wstring &text) {
    return qorv::BeginsWithScriptHeader(text.c_str()); // the engine's own reading of a header
}

int ScriptKindOfFile(const std::wstring &path, const std::wstring &name, std::wstring *refusal) {
    if (refusal != nullptr)
        refusal->clear();
    const int kind = ScriptKindOfExtension(GetExtension(GetFileName(name)));
    if (kind != 0)
        return kind;
    qorv::platform::ReadRefusal why = qorv::platform::ReadRefusal::None;
    const int fd = qorv::platform::OpenForReading(SystemPathOf(path), why);
    if (fd < 0) {
        if (refusal != nullptr)
            *refusal = RefusalError(why);
        return 0;
    }
    // The header is ASCII in every encoding a script may have: a byte a character will do.
    char block[1024];
    ssize_t n = 0;
    do
        n = read(fd, block, sizeof block);
    while (n < 0 && errno == EINTR);
    close(fd);
    std::string bytes(block, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (StartsWith(bytes, "\xEF\xBB\xBF"))
        bytes.erase(0, 3);
    std::wstring head;
    for (const char c : bytes)
        head += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return BeginsWithScriptHeader(head) ? kScriptKindScript : 0;
}

std::wstring WithEncodingInHeader(const std::wstring &text, int fileEncoding) {
    const std::wstring name = fileEncoding == kFileEncodingUtf8 ? L"UTF-8" : L"SHIFT-JIS";
    const std::wstring clause = L"encoding = \"" + name + L"\"";
    const std::size_t start = !text.empty() && text[0] == L'\xFEFF' ? 1 : 0;
    const std::wstring first = LineAt(text, start);
    std::wstring line;
    if (IsVersionLine(first)) {
        // The version as written; a clause after its comma gives way.
        line = first.substr(0, first.find(L',')) + L", " + clause;
    } else if (IsHeaderLine(first, L"encoding")) {
        line = L"//! " + clause;
    } else {
        // No header: a line of the encoding alone keeps the script's version as it was.
        return text.substr(0, start) + L"//! " + clause + L"\n" + text.substr(start);
    }
    return text.substr(0, start) + line + text.substr(start + first.size());
}

WriteStatus WriteExportedScript(const std::wstring &path, const std::wstring &text,
                                int &fileEncoding, const std::function<bool()> &askUtf8,
                                std::wstring &error) {
    // A FIL text kept in UTF-8 still converts to a script any host reads: Shift-JIS when it
    // holds every character.
    int encoding = kFileEncodingAnsi;
    if (!Cp932Holds(text)) {
        if (!askUtf8 || !askUtf8())
            return WriteStatus::Declined;
        encoding = kFileEncodingUtf8;
    }
    const WriteStatus status =
        WriteScriptText(path, WithEncodingInHeader(text, encoding), encoding, nullptr, error);
    if (status == WriteStatus::Written)
        fileEncoding = encoding;
    return status;
}

WriteStatus WriteScriptText(const std::wstring &path, const std::wstring &text, int &fileEncoding,
                            const std::function<bool()> &askUtf8, std::wstring &error) {
    const std::wstring lines = WithCrLf(text);
    std::string bytes;
    int encoding = fileEncoding;
    if (encoding != kFileEncodingUtf8 && !Cp932Holds(lines)) {
        // More "?" than the text had means something would be lost.
        if (!askUtf8 || !askUtf8())
            return WriteStatus::Declined;
        encoding = kFileEncodingUtf8;
    }
    fs::CodePage::FromWide(encoding == kFileEncodingUtf8 ? fs::CodePage::kUtf8
                                                         : fs::CodePage::kShiftJis,
                           lines.data(), lines.size(), bytes);
    int code = 0;
    if (!ReplaceFile(SystemPathOf(path), bytes, code)) {
        error = ErrorText(code);
        return WriteStatus::Failed;
    }
    fileEncoding = encoding;
    return WriteStatus::Written;
}

std::string SystemPathOf(const std::wstring &path) {
    std::string bytes;
    fs::CodePage::FromWide(fs::CodePage::kUtf8, path.data(), path.size(), bytes);
    return bytes;
}

} // namespace qorvpl
