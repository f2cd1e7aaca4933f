#include "foundation/Log.h"

#include "foundation/MessageTable.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "platform/CodePage.h"
#include "platform/PathLayer.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <sys/types.h>
#include <unistd.h>

namespace qorv {

const CHAR8 *const Log::LevelName[6] = {"OFF    ", "ERROR  ", "INFO   ",
                                        "WARNING", "TRACE  ", "DEBUG  "};
const CHAR8 *const Log::LogFileName = "VynPlayer";
const CHAR8 *const Log::LogFileNameExt = ".log";

std::atomic<int> Log::m_level{0};
std::atomic<E_LANGUAGE_SETTING> Log::m_OutputMode{E_LANGUAGE_JAPANESE};
CSTRING Log::m_strDir;
CSTRING Log::m_strFullPathA = "VynPlayer.log";
WSTRING Log::m_strFullPathW;
std::mutex Log::s_mutex;

namespace {

// True when the last character of a narrow path is a separator; in Shift-JIS the second byte
// of a double-byte character (表, ソ, 能 end in 0x5C) is not one.
bool EndsWithSeparator(const CSTRING &text) {
    if (platform::IsUtf8Path(text)) {
        return text.back() == '/' || text.back() == '\\';
    }
    std::size_t i = 0;
    std::size_t last = 0;
    while (i < text.size()) {
        last = i;
        const unsigned char b = static_cast<unsigned char>(text[i]);
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        i += (lead && i + 1 < text.size()) ? 2 : 1;
    }
    return i - last == 1 && (text[last] == '/' || text[last] == '\\');
}

// The script line the player runs on this thread (0 outside a line).
thread_local int t_scriptLine = 0;
thread_local int t_filLine = 0;

// Messages of the player's class: the script line that asked for a file.
const unsigned int kAskingScriptLine = 45;
const unsigned int kFilScriptLine = 41; // "FIL line %d (script line %d)"

// ASCII letters in small case; other bytes (Shift-JIS among them) as they are.
CSTRING SmallAscii(CSTRING text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// `text` begun with the script line running on this thread, for an ERROR or WARNING line
// that does not name it already (as "script line 12", in any case, or its Japanese).
CSTRING WithScriptLine(int level, const CSTRING &text) {
    if (t_scriptLine <= 0 || (level != 1 && level != 3)) {
        return text;
    }
    char prefix[128];
    if (t_filLine > 0) {
        // A converted FIL text's line is told as every message about it tells it.
        const CHAR8 *place = Log::GetMessageString(E_VYN_CLASS_PARSER, kFilScriptLine);
        const int written = std::snprintf(prefix, sizeof prefix, place, t_filLine, t_scriptLine);
        if (place[0] == 0 || written < 0 || written + 2 >= static_cast<int>(sizeof prefix)) {
            return text;
        }
        std::strcat(prefix, ": ");
    }
    // A text that names the script line already (plainly or in the FIL form, which holds it)
    // is left as it is.
    const CHAR8 *format = Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kAskingScriptLine);
    char plain[128];
    if (format[0] == 0 || std::snprintf(plain, sizeof plain, format, t_scriptLine, "") < 0) {
        return text;
    }
    if (t_filLine <= 0) {
        std::strcpy(prefix, plain);
    }
    CSTRING place(plain);
    while (!place.empty() && (place.back() == ' ' || place.back() == ':')) {
        place.pop_back();
    }
    if (SmallAscii(text).find(SmallAscii(place)) != CSTRING::npos) {
        return text;
    }
    return text.find(prefix) != CSTRING::npos ? text : prefix + text;
}

// A text argument in the log's encoding. Script text reaches the log in the script's own
// encoding: text that is well-formed UTF-8 with anything beyond ASCII is taken as UTF-8 (as
// file names are) and converted, a character Shift-JIS lacks becoming "?".
CSTRING LogText(const CHAR8 *text) {
    CSTRING narrow(text);
    bool plain = true;
    for (const char c : narrow) {
        plain = plain && static_cast<unsigned char>(c) < 0x80;
    }
    if (plain || !platform::CodePage::IsValidUtf8(narrow)) {
        return narrow;
    }
    WSTRING wide;
    CSTRING sjis;
    if (!ConvertMultiByteToWide(narrow, wide, CODE_KIND_UTF8) ||
        !ConvertWideToMultiByte(wide, sjis, CODE_KIND_SJIS)) {
        return narrow;
    }
    return sjis;
}

// Appends one conversion `spec` of `value`, formatted by the C library.
template <typename T> void AppendOne(CSTRING &out, const CSTRING &spec, T value) {
    char small[256];
    const int size = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (size < 0) {
        return;
    }
    if (static_cast<std::size_t>(size) < sizeof small) {
        out.append(small, static_cast<std::size_t>(size));
        return;
    }
    CSTRING large(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(large.data(), large.size(), spec.c_str(), value);
    out.append(large.data(), static_cast<std::size_t>(size));
}

// One conversion of a format: its flags, width and precision (stars already taken from the
// arguments), its length modifier and its letter.
struct Conversion {
    CSTRING spec = "%";
    CSTRING length;
    char letter = 0;
};

// Reads the conversion that starts after the '%' at `format`; returns the position after it.
const CHAR8 *ReadConversion(const CHAR8 *format, Conversion &c, va_list &args) {
    while (*format != 0 && std::strchr("-+ #0'", *format) != nullptr) {
        c.spec += *format++;
    }
    for (int part = 0; part < 2; ++part) {
        if (part == 1) {
            if (*format != '.') {
                break;
            }
            c.spec += *format++;
        }
        if (*format == '*') {
            c.spec += std::to_string(va_arg(args, int));
            ++format;
        }
        while (*format >= '0' && *format <= '9') {
            c.spec += *format++;
        }
    }
    while (*format != 0 && std::strchr("hlLqjzt", *format) != nullptr) {
        c.length += *format++;
    }
    c.letter = *format;
    return *format == 0 ? format : format + 1;
}

// Appends the integer argument of conversion `c`, read with its length modifier.
void AppendInteger(CSTRING &out, const Conversion &c, va_list &args) {
    const CSTRING spec = c.spec + c.length + c.letter;
    const bool isSigned = c.letter == 'd' || c.letter == 'i';
    if (c.length == "l") {
        isSigned ? AppendOne(out, spec, va_arg(args, long))
                 : AppendOne(out, spec, va_arg(args, unsigned long));
    } else if (c.length == "ll" || c.length == "q" || c.length == "j") {
        isSigned ? AppendOne(out, spec, va_arg(args, long long))
                 : AppendOne(out, spec, va_arg(args, unsigned long long));
    } else if (c.length == "z" || c.length == "t") {
        isSigned ? AppendOne(out, spec, va_arg(args, ssize_t))
                 : AppendOne(out, spec, va_arg(args, std::size_t));
    } else {
        isSigned ? AppendOne(out, spec, va_arg(args, int))
                 : AppendOne(out, spec, va_arg(args, unsigned int));
    }
}

// Appends the argument of conversion `c`; text arguments in the log's encoding.
void AppendArgument(CSTRING &out, const Conversion &c, va_list &args) {
    const CSTRING spec = c.spec + c.length + c.letter;
    if (std::strchr("diuoxX", c.letter) != nullptr) {
        AppendInteger(out, c, args);
    } else if (c.letter == 'c') {
        AppendOne(out, c.spec + 'c', va_arg(args, int));
    } else if (c.letter == 's' && c.length == "l") {
        const WCS16 *wide = va_arg(args, const WCS16 *);
        AppendOne(out, c.spec + 's', SjisOf(wide).c_str());
    } else if (c.letter == 's') {
        const CHAR8 *text = va_arg(args, const CHAR8 *);
        AppendOne(out, spec, text == nullptr ? "(null)" : LogText(text).c_str());
    } else if (c.letter == 'p') {
        AppendOne(out, spec, va_arg(args, void *));
    } else if (c.letter == 'n') {
        va_arg(args, int *); // nothing is stored through a log line's arguments
    } else if (c.length == "L") {
        AppendOne(out, spec, va_arg(args, long double));
    } else if (c.letter != 0) {
        AppendOne(out, spec, va_arg(args, double));
    }
}

// The formatted text of one line, in Shift-JIS that decodes whole: each text argument is
// converted as LogText says, and what CP932 still cannot decode becomes "?".
CSTRING FormatLine(const CHAR8 *format, va_list &args) {
    CSTRING out;
    while (*format != 0) {
        const CHAR8 *percent = std::strchr(format, '%');
        if (percent == nullptr) {
            out += format;
            break;
        }
        out.append(format, static_cast<std::size_t>(percent - format));
        if (percent[1] == '%') {
            out += '%';
            format = percent + 2;
            continue;
        }
        Conversion conversion;
        format = ReadConversion(percent + 1, conversion, args);
        AppendArgument(out, conversion, args);
    }
    platform::CodePage::RepairSjis(out);
    return out;
}

} // namespace

Log::Log(const CHAR8 *file, int line) : m_file(file), m_line(line) {}

Log::Log(const Log &other) = default;

Log &Log::operator=(const Log &other) = default;

Log::~Log() {}

void Log::BuildFullPath() {
    m_strFullPathA = m_strDir + LogFileName + LogFileNameExt;
}

void Log::operator()(int level, const CHAR8 *format, ...) const {
    // Level 0 names no message; values beyond the level names are not written either.
    if (level < 1 || level > 5 || level > m_level.load() || format == nullptr) {
        return;
    }
    std::tm local = {};
    SysLocalTime(SysTime(nullptr), local);
    va_list args;
    va_start(args, format);
    const CSTRING text = WithScriptLine(level, FormatLine(format, args));
    va_end(args);

    std::lock_guard<std::mutex> lock(s_mutex);
    BuildFullPath();
    std::FILE *file = SysFopen(m_strFullPathA.c_str(), "a");
    if (file == nullptr) {
        return;
    }
    SysFprintf(file, "[%04d/%02d/%02d %02d:%02d:%02d] [%s] [%6d] [%6d] ", local.tm_year + 1900,
               local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
               LevelName[level], static_cast<int>(getpid()), static_cast<int>(gettid()));
    SysFprintf(file, "%s\n", text.c_str());
    SysFclose(file);
}

Log::ScriptLineScope::ScriptLineScope(int line, int filLine)
    : m_previous(t_scriptLine), m_previousFil(t_filLine) {
    t_scriptLine = line;
    t_filLine = filLine;
}

Log::ScriptLineScope::~ScriptLineScope() {
    t_scriptLine = m_previous;
    t_filLine = m_previousFil;
}

int Log::ScriptLineScope::Line() {
    return t_scriptLine;
}

void Log::SetLevel(int level) {
    m_level.store(level);
}

void Log::SetMode(E_LANGUAGE_SETTING mode) {
    m_OutputMode.store(mode == E_LANGUAGE_ENGLISH ? E_LANGUAGE_ENGLISH : E_LANGUAGE_JAPANESE);
}

bool Log::IsEnglish() {
    return m_OutputMode.load() == E_LANGUAGE_ENGLISH;
}

void Log::SetDir(CSTRING dir) {
    if (!dir.empty() && !EndsWithSeparator(dir)) {
        dir += '/';
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    m_strDir = std::move(dir);
}

void Log::Clear() {
    if (m_level.load() == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    BuildFullPath();
    std::FILE *file = SysFopen(m_strFullPathA.c_str(), "w");
    if (file != nullptr) {
        SysFclose(file);
    }
}

CSTRING Log::GetFilePathA() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return m_strFullPathA;
}

WSTRING Log::GetFilePathW() {
    std::lock_guard<std::mutex> lock(s_mutex);
    m_strFullPathW = WideOfPath(m_strFullPathA);
    return m_strFullPathW;
}

int Log::GetLevel(E_VYN_CLASS_ID id, unsigned int index) {
    return MessageTable::Level(id, index);
}

const CHAR8 *Log::GetMessageString(E_VYN_CLASS_ID id, unsigned int index) {
    return MessageTable::Text(id, index, m_OutputMode.load() == E_LANGUAGE_JAPANESE);
}

} // namespace qorv
