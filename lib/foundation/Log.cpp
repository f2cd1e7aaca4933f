#include "foundation/Log.h"

#include "foundation/MessageTable.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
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

// True when the last character of Shift-JIS text is a single-byte separator; the second byte
// of a double-byte character (表, ソ, 能 end in 0x5C) is not one.
bool EndsWithSeparator(const CSTRING &text) {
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

    std::lock_guard<std::mutex> lock(s_mutex);
    BuildFullPath();
    std::FILE *file = SysFopen(m_strFullPathA.c_str(), "a");
    if (file == nullptr) {
        return;
    }
    SysFprintf(file, "[%04d/%02d/%02d %02d:%02d:%02d] [%s] [%6d] [%6d] ", local.tm_year + 1900,
               local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
               LevelName[level], static_cast<int>(getpid()), static_cast<int>(gettid()));
    va_list args;
    va_start(args, format);
    SysVfprintf(file, format, args);
    va_end(args);
    SysFprintf(file, "\n");
    SysFclose(file);
}

void Log::SetLevel(int level) {
    m_level.store(level);
}

void Log::SetMode(E_LANGUAGE_SETTING mode) {
    m_OutputMode.store(mode == E_LANGUAGE_ENGLISH ? E_LANGUAGE_ENGLISH : E_LANGUAGE_JAPANESE);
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
    WSTRING wide;
    if (ConvertMultiByteToWide(m_strFullPathA, wide, CODE_KIND_ANSI)) {
        m_strFullPathW = wide;
    }
    return m_strFullPathW;
}

int Log::GetLevel(E_VYN_CLASS_ID id, unsigned int index) {
    return MessageTable::Level(id, index);
}

const CHAR8 *Log::GetMessageString(E_VYN_CLASS_ID id, unsigned int index) {
    return MessageTable::Text(id, index, m_OutputMode.load() == E_LANGUAGE_JAPANESE);
}

} // namespace qorv
