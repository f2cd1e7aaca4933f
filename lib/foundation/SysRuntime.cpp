/*
 * Provides C-runtime and system calls under Sys names, built on the standard library, POSIX and
 * the platform layer. Formatting runs through FormatNarrow and FormatWide, which build the whole
 * text first; CopyBounded then fits it into a fixed buffer for the SysFormatSafe pair. The random
 * state and the last error belong to each thread, and number parsing shares one C locale. The copy
 * functions ending in S check their arguments and return a code, whereas plain wrappers such as
 * SysStrcpy pass their pointers on unchecked.
 */
#include "foundation/SysRuntime.h"

#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"
#include "platform/ProgramFolder.h"
#include "platform/ReadOpen.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <stdlib.h>
#include <string>
#include <thread>

namespace qorv {

namespace {

// Numbers are read the same whatever locale a host (GTK, wxWidgets) has set.
locale_t CLocale() {
    // Created on first use, once even if several threads arrive together, and kept until the
    // program ends.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// The original platform's C-runtime generator: 15-bit results, one state per thread, seeded 1.
thread_local std::uint32_t t_randomState = 1;

// Each thread's last error, as the original platform keeps it.
thread_local uINT32 t_lastError = 0;

// Copies a formatted text into a bounded buffer after the rules of SysFormatSafeA/W.
template <typename Char>
int CopyBounded(Char *buffer, std::size_t size, std::size_t count, bool formatted,
                const std::basic_string<Char> &text) {
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    if (!formatted) {
        buffer[0] = 0;
        return -1;
    }
    const std::size_t length = text.size();
    // SYS_TRUNCATE asks for as much as fits beside the terminator; any other count is taken as
    // given and may exceed the buffer.
    const std::size_t limit = count == SYS_TRUNCATE ? size - 1 : count;
    if (length <= limit && length < size) {
        std::memcpy(buffer, text.data(), length * sizeof(Char));
        buffer[length] = 0;
        return static_cast<int>(length);
    }
    // The text is longer than `limit` here, so the copy cannot read past it. With size 4 and
    // SYS_TRUNCATE, "abcd" leaves "abc" and returns -1.
    if (limit < size) {
        std::memcpy(buffer, text.data(), limit * sizeof(Char));
        buffer[limit] = 0;
        return -1;
    }
    // The count allowed more than the buffer holds, so the result is emptied rather than cut: size
    // 4, count 10 and "abcdef" end here.
    buffer[0] = 0;
    return -1;
}

bool FormatNarrow(const CHAR8 *format, va_list args, CSTRING &text) {
    text.clear();
    if (format == nullptr) {
        return false;
    }
    char small[256];
    va_list copy;
    // vsnprintf uses up the list it is given, and a long text needs a second pass, so each pass
    // works on its own copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) {
        return false;
    }
    // `n` leaves out the terminator, so 255 characters still fit the small buffer and 256 do not.
    if (static_cast<std::size_t>(n) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(n));
        return true;
    }
    text.resize(static_cast<std::size_t>(n));
    va_copy(copy, args);
    // The extra one admits the terminating zero, which lands on the string's own terminator.
    std::vsnprintf(&text[0], text.size() + 1, format, copy);
    va_end(copy);
    return true;
}

bool FormatWide(const WCS16 *format, va_list args, WSTRING &text) {
    text.clear();
    if (format == nullptr) {
        return false;
    }
    // vswprintf cannot tell a short buffer from a bad argument; a memory stream grows as needed.
    wchar_t *data = nullptr;
    std::size_t length = 0;
    std::FILE *stream = open_wmemstream(&data, &length);
    if (stream == nullptr) {
        return false;
    }
    va_list copy;
    va_copy(copy, args);
    const int n = std::vfwprintf(stream, format, copy);
    va_end(copy);
    // The stream must be closed before `data` and `length` are read, as only a flush or close
    // brings them up to date.
    std::fclose(stream);
    if (n >= 0) {
        text.assign(data, length);
    }
    // The stream's buffer belongs to the caller and has to be freed after a failed format as well.
    std::free(data);
    return n >= 0;
}

} // namespace

void *SysLoadLibrary(const WCS16 *path) {
    if (path == nullptr || std::wcslen(path) < 2) {
        return nullptr;
    }
    return platform::DynamicLibrary::Open(
        platform::SystemPathIn(platform::ProgramFolder::Path(), path));
}

void *SysGetProcAddress(void *module, const CHAR8 *name) {
    return platform::DynamicLibrary::Symbol(module, name);
}

bool SysFreeLibrary(void *module) {
    return platform::DynamicLibrary::Close(module);
}

uINT32 SysTimeGetTime() {
    // The cast keeps the low 32 bits, so the value starts again from 0 after about 49.7 days.
    // Subtracting two readings as uINT32 still gives the right span across one such wrap.
    return static_cast<uINT32>(platform::Clock::NowMilliseconds());
}

uINT32 SysGetPerformanceMilliseconds() {
    return static_cast<uINT32>(platform::Clock::NowMilliseconds());
}

void SysSleep(uINT32 milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::int64_t SysTime(std::int64_t *result) {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    if (result != nullptr) {
        *result = now;
    }
    return now;
}

bool SysLocalTime(std::int64_t time, std::tm &result) {
    const std::time_t t = static_cast<std::time_t>(time);
    // Fills the caller's structure instead of a shared static one. When it returns false, `result`
    // must not be used.
    return localtime_r(&t, &result) != nullptr;
}

int SysAtoi(const CHAR8 *text) {
    if (text == nullptr) {
        return 0;
    }
    const long value = strtol_l(text, nullptr, 10, CLocale());
    // strtol limits itself to the range of long, which may be wider than int, so "3000000000" is
    // brought down to 2147483647 here.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

double SysAtof(const CHAR8 *text) {
    if (text == nullptr) {
        return 0.0;
    }
    // The decimal separator is a point in any locale, so "1,5" reads 1. A number too large for a
    // double gives infinity.
    return strtod_l(text, nullptr, CLocale());
}

// Affects the calling thread only; other threads continue their own sequences.
void SysSrand(unsigned int seed) {
    t_randomState = seed;
}

int SysRand() {
    // The unsigned arithmetic is meant to wrap at 32 bits. From state 1 the next state is 2745024,
    // and its upper half gives 41.
    t_randomState = t_randomState * 214013u + 2531011u;
    return static_cast<int>((t_randomState >> 16) & 0x7FFF);
}

float SysRandUnit() {
    // Both ends can occur, 0 and exactly 1, so an index scaled from this value needs an upper
    // limit.
    return static_cast<float>(SysRand() / 32767.0);
}

void SysSetLastError(uINT32 error) {
    t_lastError = error;
}

uINT32 SysGetLastError() {
    // The other functions here do not set this value when they fail; it holds what SysSetLastError
    // last stored on this thread.
    return t_lastError;
}

double SysLog10(double x) {
    return std::log10(x);
}
double SysPow(double x, double y) {
    return std::pow(x, y);
}
double SysFabs(double x) {
    return std::fabs(x);
}
float SysFabsF(float x) {
    return std::fabs(x);
}
float SysAtan2F(float y, float x) {
    return std::atan2(y, x);
}
float SysAcosF(float x) {
    // An argument outside -1 to 1 gives NaN, as it does for SysAsinF.
    return std::acos(x);
}
float SysAsinF(float x) {
    return std::asin(x);
}
float SysCosF(float x) {
    return std::cos(x);
}
float SysSinF(float x) {
    return std::sin(x);
}
float SysSqrtF(float x) {
    return std::sqrt(x);
}
float SysCeilF(float x) {
    return std::ceil(x);
}

std::FILE *SysFopen(const CHAR8 *path, const CHAR8 *mode) {
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    const std::string system = platform::SystemPathNarrow(path);
    // A mode with "+" also writes, so "r+" takes the plain fopen path below.
    if (mode[0] == 'r' && std::strchr(mode, '+') == nullptr) {
        // A read opens a regular file only, without waiting for a FIFO's writer.
        platform::ReadRefusal refusal = platform::ReadRefusal::Missing;
        return platform::OpenReadStdio(system, refusal);
    }
    return std::fopen(system.c_str(), mode);
}

int SysFclose(std::FILE *stream) {
    return stream == nullptr ? EOF : std::fclose(stream);
}

int SysFprintf(std::FILE *stream, const CHAR8 *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = SysVfprintf(stream, format, args);
    va_end(args);
    return n;
}

int SysVfprintf(std::FILE *stream, const CHAR8 *format, va_list args) {
    if (stream == nullptr || format == nullptr) {
        return -1;
    }
    return std::vfprintf(stream, format, args);
}

bool SysDeleteFileW(const WCS16 *path) {
    if (path == nullptr) {
        return false;
    }
    return platform::RemoveFile(platform::SystemPath(path));
}

CSTRING SysFormatA(const CHAR8 *format, ...) {
    va_list args;
    va_start(args, format);
    CSTRING text = SysVformatA(format, args);
    va_end(args);
    return text;
}

CSTRING SysVformatA(const CHAR8 *format, va_list args) {
    CSTRING text;
    // The success flag is dropped, so a failed format and an empty result look the same to the
    // caller.
    FormatNarrow(format, args, text);
    return text;
}

WSTRING SysFormatW(const WCS16 *format, ...) {
    va_list args;
    va_start(args, format);
    WSTRING text = SysVformatW(format, args);
    va_end(args);
    return text;
}

WSTRING SysVformatW(const WCS16 *format, va_list args) {
    WSTRING text;
    FormatWide(format, args, text);
    return text;
}

int SysVsnprintf(CHAR8 *buffer, std::size_t size, const CHAR8 *format, va_list args) {
    // A null buffer of size 0 is let through to measure: the result is the length needed without
    // the terminator. It can also reach or exceed `size`, which means the text was cut.
    if (format == nullptr || (buffer == nullptr && size != 0)) {
        return -1;
    }
    return std::vsnprintf(buffer, size, format, args);
}

int SysFormatSafeA(CHAR8 *buffer, std::size_t size, std::size_t count, const CHAR8 *format, ...) {
    va_list args;
    va_start(args, format);
    CSTRING text;
    const bool formatted = FormatNarrow(format, args, text);
    va_end(args);
    return CopyBounded(buffer, size, count, formatted, text);
}

int SysFormatSafeW(WCS16 *buffer, std::size_t size, std::size_t count, const WCS16 *format, ...) {
    va_list args;
    va_start(args, format);
    WSTRING text;
    const bool formatted = FormatWide(format, args, text);
    va_end(args);
    return CopyBounded(buffer, size, count, formatted, text);
}

std::size_t SysStrlen(const CHAR8 *text) {
    return std::strlen(text);
}
CHAR8 *SysStrcpy(CHAR8 *destination, const CHAR8 *source) {
    return std::strcpy(destination, source);
}
CHAR8 *SysStrcat(CHAR8 *destination, const CHAR8 *source) {
    return std::strcat(destination, source);
}
int SysStrcmp(const CHAR8 *a, const CHAR8 *b) {
    return std::strcmp(a, b);
}
const CHAR8 *SysStrstr(const CHAR8 *text, const CHAR8 *part) {
    return std::strstr(text, part);
}
std::size_t SysWcslen(const WCS16 *text) {
    return std::wcslen(text);
}
WCS16 *SysWcscpy(WCS16 *destination, const WCS16 *source) {
    return std::wcscpy(destination, source);
}
WCS16 *SysWcscat(WCS16 *destination, const WCS16 *source) {
    return std::wcscat(destination, source);
}
int SysWcscmp(const WCS16 *a, const WCS16 *b) {
    return std::wcscmp(a, b);
}
const WCS16 *SysWcsrchr(const WCS16 *text, WCS16 c) {
    return std::wcsrchr(text, c);
}
std::size_t SysWcsnlen(const WCS16 *text, std::size_t max) {
    return wcsnlen(text, max);
}
WCS16 *SysWcsdup(const WCS16 *text) {
    // The copy comes from malloc, so the caller releases it with free.
    return text == nullptr ? nullptr : wcsdup(text);
}

int SysWcscpyS(WCS16 *destination, std::size_t size, const WCS16 *source) {
    if (destination == nullptr || size == 0) {
        return SYS_EINVAL;
    }
    if (source == nullptr) {
        destination[0] = 0;
        return SYS_EINVAL;
    }
    const std::size_t length = std::wcslen(source);
    // The terminator needs a place as well: size 4 takes "abc" but not "abcd", which empties the
    // destination instead of being cut.
    if (length >= size) {
        destination[0] = 0;
        return SYS_ERANGE;
    }
    std::wmemcpy(destination, source, length + 1);
    return SYS_OK;
}

int SysWcscatS(WCS16 *destination, std::size_t size, const WCS16 *source) {
    if (destination == nullptr || size == 0) {
        return SYS_EINVAL;
    }
    // The bounded count detects a destination without a terminator, which shows as `used` equal to
    // `size`.
    const std::size_t used = wcsnlen(destination, size);
    if (source == nullptr || used == size) {
        destination[0] = 0;
        return SYS_EINVAL;
    }
    const std::size_t length = std::wcslen(source);
    if (used + length >= size) {
        // A failed append discards the text that was already there too.
        destination[0] = 0;
        return SYS_ERANGE;
    }
    std::wmemcpy(destination + used, source, length + 1);
    return SYS_OK;
}

int SysMemcpyS(void *destination, std::size_t size, const void *source, std::size_t count) {
    // Tested first, so that null pointers are accepted when there is nothing to copy.
    if (count == 0) {
        return SYS_OK;
    }
    if (destination == nullptr) {
        return SYS_EINVAL;
    }
    if (source == nullptr) {
        std::memset(destination, 0, size);
        return SYS_EINVAL;
    }
    if (count > size) {
        // Clearing the whole destination keeps old bytes from being mistaken for copied data.
        std::memset(destination, 0, size);
        return SYS_ERANGE;
    }
    // memmove allows the two ranges to overlap.
    std::memmove(destination, source, count);
    return SYS_OK;
}

void *SysMemset(void *destination, int value, std::size_t count) {
    return std::memset(destination, value, count);
}

void *SysMemcpy(void *destination, const void *source, std::size_t count) {
    return std::memcpy(destination, source, count);
}

bool SysIsspace(int c) {
    // Keeping only the low byte lets callers pass a negative char value.
    const unsigned char b = static_cast<unsigned char>(c);
    return b == ' ' || (b >= '\t' && b <= '\r');
}

bool SysIswspace(WCS16 c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x3000;
}

bool SysIswascii(WCS16 c) {
    // The lower bound matters where wchar_t is signed.
    return c >= 0 && c < 128;
}

} // namespace qorv
