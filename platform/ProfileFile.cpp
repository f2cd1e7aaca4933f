#include "platform/ProfileFile.h"
#include "platform/ReadOpen.h"

#include "platform/CodePage.h"
#include "platform/PathLayer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorv {
namespace platform {

namespace {

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r';
}

std::wstring TrimBlanks(const std::wstring &text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

wchar_t AsciiLower(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? c + (L'a' - L'A') : c;
}

bool EqualsAsciiIgnoringCase(const std::wstring &a, const std::wstring &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// UTF-16 is the file format's own width; wide text here holds code points.
std::wstring DecodeUtf16Le(const std::string &bytes) {
    std::wstring text;
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        unsigned int unit =
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        i += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < bytes.size()) {
            unsigned int next = static_cast<unsigned char>(bytes[i]) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                i += 2;
                text.push_back(
                    static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
                continue;
            }
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

std::string EncodeUtf16Le(const std::wstring &text) {
    std::string bytes;
    auto put = [&bytes](unsigned int unit) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
    };
    for (wchar_t c : text) {
        unsigned int value = static_cast<unsigned int>(c);
        if (value >= 0x10000 && value <= 0x10FFFF) {
            value -= 0x10000;
            put(0xD800 + (value >> 10));
            put(0xDC00 + (value & 0x3FF));
        } else {
            put(value > 0xFFFF ? 0xFFFD : value);
        }
    }
    return bytes;
}

std::wstring DecodeAs(ProfileFile::E_PROFILE_ENCODING encoding, const std::string &bytes) {
    std::wstring text;
    switch (encoding) {
    case ProfileFile::E_PROFILE_UTF16LE:
        return DecodeUtf16Le(bytes);
    case ProfileFile::E_PROFILE_CP932:
        CodePage::ToWide(CodePage::kShiftJis, bytes.data(), bytes.size(), text);
        return text;
    default:
        CodePage::ToWide(CodePage::kUtf8, bytes.data(), bytes.size(), text);
        return text;
    }
}

std::string EncodeAs(ProfileFile::E_PROFILE_ENCODING encoding, const std::wstring &text) {
    std::string bytes;
    switch (encoding) {
    case ProfileFile::E_PROFILE_UTF16LE:
        return EncodeUtf16Le(text);
    case ProfileFile::E_PROFILE_CP932:
        CodePage::FromWide(CodePage::kShiftJis, text.data(), text.size(), bytes);
        return bytes;
    default:
        CodePage::FromWide(CodePage::kUtf8, text.data(), text.size(), bytes);
        return bytes;
    }
}

// True when Shift-JIS holds every character of the text (no "?" substitution).
bool FitsCp932(const std::wstring &text) {
    std::string bytes;
    std::wstring back;
    return CodePage::FromWide(CodePage::kShiftJis, text.data(), text.size(), bytes) &&
           CodePage::ToWide(CodePage::kShiftJis, bytes.data(), bytes.size(), back) && back == text;
}

bool HasLineBreak(const std::wstring &text) {
    return text.find_first_of(L"\r\n") != std::wstring::npos;
}

// Reads the file at `path` when it is a regular file of at most `limit` bytes; `tooLarge` tells
// a larger one, of which nothing is kept.
bool ReadWholeFile(const std::string &path, std::string &bytes, bool &tooLarge,
                   std::size_t limit = ProfileFile::kSizeLimit) {
    tooLarge = false;
    bytes.clear();
    if (path.empty())
        return false;
    // The one open: a pipe at the name does not hold it, and only a regular file is read.
    ReadRefusal refusal = ReadRefusal::None;
    const int fd = OpenForReading(path, refusal);
    if (fd < 0)
        return false;
    // Read up to one byte past the bound, so a file that grows meanwhile is caught too.
    char buffer[65536];
    bool ok = true;
    while (bytes.size() <= limit) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    if (bytes.size() > limit) {
        tooLarge = true;
        bytes.clear();
        return false;
    }
    return ok;
}

} // namespace

ProfileFile::ProfileFile() {}

bool ProfileFile::Load(const std::wstring &path) {
    path_ = SystemPath(path);
    std::string bytes;
    found_ = ReadWholeFile(path_, bytes, tooLarge_);
    Parse(found_ ? bytes : std::string());
    return found_;
}

void ProfileFile::LoadBytes(const std::string &bytes) {
    path_.clear();
    found_ = false;
    Parse(bytes);
}

void ProfileFile::Parse(const std::string &bytes) {
    lines_.clear();
    std::size_t start = 0;
    std::size_t unit = 1;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        encoding_ = E_PROFILE_UTF16LE;
        start = 2;
        unit = 2;
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        encoding_ = E_PROFILE_UTF8_BOM;
        start = 3;
    } else if (CodePage::IsValidUtf8(bytes)) {
        encoding_ = E_PROFILE_UTF8;
    } else {
        encoding_ = E_PROFILE_CP932;
    }
    // Lines end at LF; a CR before it belongs to the line end. In Shift-JIS no trail byte is a
    // CR or LF, so cutting bytes is safe; UTF-16 is cut by units.
    auto isUnit = [&](std::size_t pos, char c) {
        return pos + unit <= bytes.size() && bytes[pos] == c && (unit == 1 || bytes[pos + 1] == 0);
    };
    std::size_t lineStart = start;
    std::size_t pos = start;
    while (pos < bytes.size()) {
        if (isUnit(pos, '\n')) {
            Line line;
            std::size_t rawEnd = pos;
            if (rawEnd >= lineStart + unit && isUnit(rawEnd - unit, '\r'))
                rawEnd -= unit;
            line.raw = bytes.substr(lineStart, rawEnd - lineStart);
            line.end = bytes.substr(rawEnd, pos + unit - rawEnd);
            lines_.push_back(line);
            pos += unit;
            lineStart = pos;
        } else {
            pos += unit;
        }
    }
    if (lineStart < bytes.size()) {
        Line line;
        line.raw = bytes.substr(lineStart);
        lines_.push_back(line);
    }
    for (Line &line : lines_)
        line.text = DecodeAs(encoding_, line.raw);
    BuildIndex();
}

void ProfileFile::BuildIndex() {
    sections_.clear();
    Section *current = nullptr;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::wstring text = TrimBlanks(lines_[i].text);
        if (text.empty() || text[0] == L';')
            continue;
        if (text[0] == L'[') {
            std::size_t close = text.find(L']');
            if (close != std::wstring::npos) {
                Section section;
                section.name = TrimBlanks(text.substr(1, close - 1));
                section.headerLine = i;
                section.lastKeyLine = i;
                sections_.push_back(section);
                current = &sections_.back();
                continue;
            }
        }
        std::size_t equals = text.find(L'=');
        if (!current || equals == std::wstring::npos)
            continue;
        Key key;
        key.name = TrimBlanks(text.substr(0, equals));
        key.value = TrimBlanks(text.substr(equals + 1));
        if (key.value.size() >= 2 && (key.value[0] == L'"' || key.value[0] == L'\'') &&
            key.value.back() == key.value[0])
            key.value = key.value.substr(1, key.value.size() - 2);
        current->keys.emplace_back(key, i);
        current->lastKeyLine = i;
    }
}

const ProfileFile::Section *ProfileFile::FindSection(const std::wstring &name) const {
    for (const Section &section : sections_)
        if (EqualsAsciiIgnoringCase(section.name, name))
            return &section;
    return nullptr;
}

const std::wstring *ProfileFile::Find(const std::wstring &section, const std::wstring &key) const {
    const Section *found = FindSection(section);
    if (!found)
        return nullptr;
    for (const auto &entry : found->keys)
        if (EqualsAsciiIgnoringCase(entry.first.name, key))
            return &entry.first.value;
    return nullptr;
}

std::wstring ProfileFile::GetString(const std::wstring &section, const std::wstring &key,
                                    const std::wstring &defaultValue) const {
    const std::wstring *value = Find(section, key);
    return value ? *value : defaultValue;
}

std::size_t ProfileFile::GetString(const std::wstring &section, const std::wstring &key,
                                   const std::wstring &defaultValue, std::wstring &result,
                                   std::size_t bufferSize) const {
    result.clear();
    if (bufferSize == 0)
        return 0;
    const std::wstring *value = Find(section, key);
    result = (value ? *value : defaultValue).substr(0, bufferSize - 1);
    return result.size();
}

int ProfileFile::GetInt(const std::wstring &section, const std::wstring &key,
                        int defaultValue) const {
    const std::wstring *value = Find(section, key);
    if (!value)
        return defaultValue;
    std::size_t i = 0;
    bool negative = false;
    if (i < value->size() && ((*value)[i] == L'-' || (*value)[i] == L'+')) {
        negative = (*value)[i] == L'-';
        ++i;
    }
    long long number = 0;
    for (; i < value->size() && (*value)[i] >= L'0' && (*value)[i] <= L'9'; ++i) {
        number = number * 10 + ((*value)[i] - L'0');
        if (number > static_cast<long long>(INT_MAX) + 1)
            number = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        number = -number;
    if (number > INT_MAX)
        number = INT_MAX;
    return static_cast<int>(number);
}

std::string ProfileFile::Encode(const std::wstring &text) const {
    return EncodeAs(encoding_, text);
}

std::string ProfileFile::LineEnd() const {
    for (const Line &line : lines_)
        if (!line.end.empty())
            return line.end;
    return Encode(L"\r\n");
}

bool ProfileFile::WriteString(const std::wstring &section, const std::wstring &key,
                              const std::wstring &value) {
    std::wstring sectionName = TrimBlanks(section);
    std::wstring keyName = TrimBlanks(key);
    if (sectionName.empty() || keyName.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value) || section.find(L']') != std::wstring::npos ||
        key.find(L'=') != std::wstring::npos || keyName[0] == L'[' || keyName[0] == L';')
        return false;

    // As the platform's writer, start from the file as it is now, not as it was loaded.
    if (!path_.empty()) {
        std::string bytes;
        found_ = ReadWholeFile(path_, bytes, tooLarge_);
        Parse(found_ ? bytes : std::string());
        if (tooLarge_)
            return false; // what it holds is not ours to replace with one line
    }
    E_PROFILE_ENCODING encoding = encoding_;
    std::vector<Line> lines = lines_;
    // A Shift-JIS file that must take a character it lacks becomes UTF-8 rather than lose it.
    if (encoding == E_PROFILE_CP932 &&
        !(FitsCp932(section) && FitsCp932(key) && FitsCp932(value))) {
        encoding = E_PROFILE_UTF8;
        for (Line &line : lines) {
            line.raw = EncodeAs(encoding, line.text);
            line.end = EncodeAs(encoding, DecodeAs(E_PROFILE_CP932, line.end));
        }
    }
    std::string lineEnd = LineEnd();
    if (encoding != encoding_)
        lineEnd = EncodeAs(encoding, DecodeAs(encoding_, lineEnd));
    auto makeLine = [&](const std::wstring &text) {
        Line line;
        line.text = text;
        line.raw = EncodeAs(encoding, text);
        line.end = lineEnd;
        return line;
    };

    const Section *found = FindSection(sectionName);
    std::size_t keyLine = 0;
    bool haveKey = false;
    if (found) {
        for (const auto &entry : found->keys)
            if (EqualsAsciiIgnoringCase(entry.first.name, keyName)) {
                keyLine = entry.second;
                haveKey = true;
                break;
            }
    }
    if (haveKey) {
        // Only the value changes; what stands before it stays as written.
        Line &line = lines[keyLine];
        std::size_t equals = line.text.find(L'=');
        line.text = line.text.substr(0, equals + 1) + value;
        line.raw = EncodeAs(encoding, line.text);
    } else if (found) {
        std::size_t after = found->lastKeyLine;
        if (lines[after].end.empty())
            lines[after].end = lineEnd;
        lines.insert(lines.begin() + after + 1, makeLine(keyName + L"=" + value));
    } else {
        if (!lines.empty() && lines.back().end.empty())
            lines.back().end = lineEnd;
        lines.push_back(makeLine(L"[" + sectionName + L"]"));
        lines.push_back(makeLine(keyName + L"=" + value));
    }

    if (!path_.empty() && !Save(encoding, lines))
        return false;
    encoding_ = encoding;
    lines_.swap(lines);
    BuildIndex();
    if (!path_.empty())
        found_ = true;
    return true;
}

std::string ProfileFile::Serialize(E_PROFILE_ENCODING encoding, const std::vector<Line> &lines) {
    std::string bytes;
    if (encoding == E_PROFILE_UTF16LE)
        bytes = "\xFF\xFE";
    else if (encoding == E_PROFILE_UTF8_BOM)
        bytes = "\xEF\xBB\xBF";
    for (const Line &line : lines) {
        bytes += line.raw;
        bytes += line.end;
    }
    return bytes;
}

std::string ProfileFile::Bytes() const {
    return Serialize(encoding_, lines_);
}

bool ProfileFile::Save(E_PROFILE_ENCODING encoding, const std::vector<Line> &lines) const {
    // Write through a link to the file it names, so the link stays.
    std::string target = path_;
    struct stat st;
    bool exists = false;
    if (lstat(target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char *real = realpath(target.c_str(), nullptr);
            if (real) {
                target = real;
                std::free(real);
            }
        }
        if (stat(target.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                return false;
            exists = true;
        }
    }
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // A new file gets the mode the umask allows, as any created file; an old one keeps its own.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%d.%d", static_cast<int>(getpid()), attempt);
        temp = folder + "." + name + suffix;
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    std::string bytes = Serialize(encoding, lines);
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(count);
    }
    if (ok && exists)
        ok = fchmod(fd, st.st_mode & 07777) == 0;
    if (ok)
        ok = fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

std::size_t GetProfileString(const std::wstring &path, const std::wstring &section,
                             const std::wstring &key, const std::wstring &defaultValue,
                             std::wstring &result, std::size_t bufferSize) {
    ProfileFile file;
    file.Load(path);
    return file.GetString(section, key, defaultValue, result, bufferSize);
}

int GetProfileInt(const std::wstring &path, const std::wstring &section, const std::wstring &key,
                  int defaultValue) {
    ProfileFile file;
    file.Load(path);
    return file.GetInt(section, key, defaultValue);
}

bool WriteProfileString(const std::wstring &path, const std::wstring &section,
                        const std::wstring &key, const std::wstring &value) {
    ProfileFile file;
    file.Load(path);
    return file.WriteString(section, key, value);
}

} // namespace platform
} // namespace qorv
