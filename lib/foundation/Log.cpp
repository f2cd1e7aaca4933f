#include "foundation/Log.h"

#include "foundation/LogQuiet.h"

#include "foundation/MessageTable.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "platform/CodePage.h"
#include "platform/OwnFile.h"
#include "platform/PathLayer.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <set>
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

// Messages of the player's class about the log itself.
const unsigned int kLogBoundReached = 49; // "... bound of %u MiB: only ERROR lines from here"
const unsigned int kLogLeftOut = 50;      // "%u lines were left out ..."
const unsigned int kLogRepeated = 51;     // "The line above was repeated %u more times."
const unsigned int kHeldLeftOut = 52;     // "%lu more lines of a read ahead were left out ..."

// Room kept below the bound for the lines that count what was left out.
const std::size_t kLogCountsRoom = 4096;

// The open log and what one play has written into it; guarded by Log::s_mutex.
struct LogState {
    int fd = -1;
    bool asked = false;      // opened or refused for this path: never asked again per line
    bool privateDir = false; // the folder must be the user's own
    CSTRING problem;         // "PATH: reason" while it cannot be written
    std::set<CSTRING> told;  // problems told on standard error already
    std::size_t limit = 16u << 20;
    std::size_t written = 0;
    bool bounded = false; // the bound line is written: only ERROR lines from here
    bool full = false;    // an ERROR line found no room: no line from here
    unsigned long leftOut = 0;
    CSTRING lastKey; // level and text of the last line written
    unsigned long repeats = 0;
};

// Never destroyed: a line written while the process ends (a static object's destructor) finds
// it still there.
LogState &TheLogState() {
    static LogState *const state = new LogState;
    return *state;
}

// Says once, on standard error, that the log at `path` cannot be written, and why; the
// program's user may never open the log to find out.
void TellProblem(LogState &state, const CSTRING &path, const CSTRING &reason) {
    state.problem = path + ": " + reason;
    if (state.told.insert(state.problem).second) {
        std::fprintf(stderr, "Vyn Player: the log %s cannot be written (%s); no log is kept.\n",
                     path.c_str(), reason.c_str());
        std::fflush(stderr);
    }
}

// "[date time] [LEVEL  ] [pid] [tid] " of a line written now.
CSTRING LineHead(int level) {
    std::tm local = {};
    SysLocalTime(SysTime(nullptr), local);
    char head[96];
    std::snprintf(head, sizeof head, "[%04d/%02d/%02d %02d:%02d:%02d] [%s] [%6d] [%6d] ",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, Log::LevelName[level], static_cast<int>(getpid()),
                  static_cast<int>(gettid()));
    return head;
}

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
// The innermost LogQuiet of this thread; null when lines are written.
thread_local LogQuiet *t_quiet = nullptr;
thread_local int t_filLine = 0;
// Whether that line is an interrupt script's.
thread_local bool t_interrupt = false;

// Messages of the player's class: the script line that asked for a file.
const unsigned int kAskingScriptLine = 45;
const unsigned int kAskingInterruptLine = 61;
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
    const CHAR8 *format = Log::GetMessageString(
        E_VYN_CLASS_QORVPLAYER, t_interrupt ? kAskingInterruptLine : kAskingScriptLine);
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

bool Log::Open(bool empty) {
    LogState &state = TheLogState();
    if (state.fd >= 0 && !empty) {
        return true;
    }
    if (state.fd >= 0) {
        close(state.fd);
        state.fd = -1;
    }
    if (state.asked && !empty) {
        return false;
    }
    state.asked = true;
    state.problem.clear();
    BuildFullPath();
    const CSTRING path = platform::SystemPathNarrow(m_strFullPathA);
    CSTRING reason;
    if (state.privateDir) {
        CSTRING folder = platform::SystemPathNarrow(m_strDir);
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        if (!platform::MakePrivateFolder(folder, reason)) {
            TellProblem(state, folder, reason);
            return false;
        }
    }
    state.fd = platform::OpenOwnFile(
        path, empty ? platform::OwnFileStart::EmptyUnlessShared : platform::OwnFileStart::Keep,
        reason);
    if (state.fd < 0) {
        TellProblem(state, path, reason);
        return false;
    }
    if (empty) {
        state.written = 0;
        state.bounded = false;
        state.full = false;
        state.leftOut = 0;
        state.lastKey.clear();
        state.repeats = 0;
    }
    return true;
}

void Log::WriteBounded(int level, const CSTRING &line) {
    LogState &state = TheLogState();
    if (state.fd < 0) {
        return;
    }
    // Lines below ERROR stop a sixteenth short of the bound, so that errors still find room;
    // the room for the counts is never used by a line.
    const std::size_t hard = state.limit - kLogCountsRoom;
    const std::size_t soft = state.limit - state.limit / 16;
    const std::size_t after = state.written + line.size();
    const bool fits = level == 0   ? after <= state.limit
                      : level == 1 ? after <= hard
                                   : !state.bounded && after <= soft;
    if (!fits && level != 0) {
        ++state.leftOut;
        state.full = state.full || level == 1;
        if (!state.bounded) {
            state.bounded = true;
            char text[512];
            std::snprintf(text, sizeof text,
                          GetMessageString(E_VYN_CLASS_QORVPLAYER, kLogBoundReached),
                          static_cast<unsigned int>(state.limit >> 20));
            WriteBounded(0, LineHead(2) + text + "\n");
        }
        return;
    }
    if (!fits) {
        return;
    }
    CSTRING reason;
    if (!platform::WriteAllBytes(state.fd, line.data(), line.size(), reason)) {
        close(state.fd);
        state.fd = -1;
        TellProblem(state, platform::SystemPathNarrow(m_strFullPathA), reason);
        return;
    }
    state.written = after;
}

void Log::WriteCounts(bool leftOut) {
    LogState &state = TheLogState();
    char text[512];
    if (state.repeats > 0) {
        std::snprintf(text, sizeof text, GetMessageString(E_VYN_CLASS_QORVPLAYER, kLogRepeated),
                      state.repeats);
        state.repeats = 0;
        WriteBounded(0, LineHead(2) + text + "\n");
    }
    if (leftOut && state.leftOut > 0) {
        std::snprintf(text, sizeof text, GetMessageString(E_VYN_CLASS_QORVPLAYER, kLogLeftOut),
                      state.leftOut, static_cast<unsigned int>(state.limit >> 20));
        state.leftOut = 0;
        WriteBounded(0, LineHead(2) + text + "\n");
    }
}

void Log::CloseLocked() {
    LogState &state = TheLogState();
    if (state.fd >= 0) {
        WriteCounts(true);
    }
    if (state.fd >= 0) {
        close(state.fd);
    }
    state.fd = -1;
    state.asked = false;
    state.lastKey.clear();
    state.repeats = 0;
}

void Log::operator()(int level, const CHAR8 *format, ...) const {
    // Level 0 names no message; values beyond the level names are not written either.
    if (level < 1 || level > 5 || level > m_level.load() || format == nullptr) {
        return;
    }
    if (t_quiet != nullptr) {
        if (t_quiet->m_lines.size() >= LogQuiet::kMostLines) {
            ++t_quiet->m_leftOut;
            return;
        }
        va_list held;
        va_start(held, format);
        t_quiet->m_lines.emplace_back(level, FormatLine(format, held));
        va_end(held);
        return;
    }
    LogState &state = TheLogState();
    {
        // A line the bound leaves out is only counted: a flood of them costs no formatting.
        std::lock_guard<std::mutex> lock(s_mutex);
        if (state.fd >= 0 && (state.full || (state.bounded && level != 1))) {
            ++state.leftOut;
            return;
        }
    }
    va_list args;
    va_start(args, format);
    const CSTRING text = WithScriptLine(level, FormatLine(format, args));
    va_end(args);

    std::lock_guard<std::mutex> lock(s_mutex);
    if (!Open(false)) {
        return;
    }
    // A line said again right after itself at the same script line (a loop of the script over
    // one mistake) is counted. Lines outside a script line are each written.
    CSTRING key;
    if (t_scriptLine > 0) {
        key = std::to_string(t_scriptLine) + ':' + std::to_string(t_filLine) + ':' +
              LevelName[level] + text;
    }
    if (!key.empty() && key == state.lastKey) {
        ++state.repeats;
        return;
    }
    WriteCounts(false);
    state.lastKey = std::move(key);
    WriteBounded(level, LineHead(level) + text + "\n");
}

bool LogQuiet::Holding() {
    return t_quiet != nullptr;
}

LogQuiet::LogQuiet() : m_previous(t_quiet) {
    t_quiet = this;
}

LogQuiet::~LogQuiet() {
    t_quiet = m_previous;
}

std::vector<LogQuiet::Line> LogQuiet::Take() {
    if (m_leftOut > 0) {
        char text[512];
        std::snprintf(text, sizeof text,
                      Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kHeldLeftOut), m_leftOut,
                      static_cast<unsigned int>(kMostLines));
        m_lines.emplace_back(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kHeldLeftOut), text);
        m_leftOut = 0;
    }
    return std::move(m_lines);
}

void LogQuiet::Tell(const std::vector<Line> &lines) {
    for (const Line &line : lines)
        Log(__FILE__, __LINE__)(line.first, "%s", line.second.c_str());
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

int Log::ScriptLineScope::FilLine() {
    return t_filLine;
}

Log::InterruptScope::InterruptScope(bool on) : m_previous(t_interrupt) {
    t_interrupt = on;
}

Log::InterruptScope::~InterruptScope() {
    t_interrupt = m_previous;
}

bool Log::InterruptScope::Active() {
    return t_interrupt;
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
    CloseLocked();
    m_strDir = std::move(dir);
    TheLogState().privateDir = false;
}

void Log::SetPrivateDir(CSTRING dir) {
    if (!dir.empty() && !EndsWithSeparator(dir)) {
        dir += '/';
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    CloseLocked();
    m_strDir = std::move(dir);
    TheLogState().privateDir = !m_strDir.empty();
}

void Log::Clear() {
    if (m_level.load() == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    Open(true);
}

void Log::SetSizeLimit(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(s_mutex);
    TheLogState().limit = bytes < (1u << 20) ? (1u << 20) : bytes;
}

void Log::WritePlayCounts() {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (TheLogState().fd >= 0) {
        WriteCounts(true);
    }
}

void Log::Close() {
    std::lock_guard<std::mutex> lock(s_mutex);
    CloseLocked();
}

CSTRING Log::GetProblem() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return TheLogState().problem;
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

namespace {

// Writes the counts of the last play when the process ends without closing its log. Made after
// the mutex and the message table, so that it goes before them.
struct ClosesAtExit {
    ClosesAtExit() : owner(getpid()) {
        MessageTable::Text(E_VYN_CLASS_QORVPLAYER, 0, true);
        TheLogState();
    }
    ~ClosesAtExit() {
        // A forked child's exit: the log is its parent's, which goes on writing it, and a thread
        // of the parent may have held its lock at the fork. Nothing is touched.
        if (getpid() != owner) {
            return;
        }
        Log::Close();
    }
    const pid_t owner;
} g_closesAtExit;

} // namespace

} // namespace qorv
