#pragma once
// The engine's one set of operations on strings, formatting, files, numbers, random numbers,
// time, sleeping and plug-in libraries. Most are plain forwards to the C library.
//
// Formatting is bounded only: SysFormatA/W return a whole string, SysVsnprintf and
// SysFormatSafeA/W never write past the given size. Wide formats name wide strings with %ls
// (glibc reads %s in a wide format as narrow text). Rows of the message table with %#x take an
// unsigned int: callers that print a pointer cast it.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "foundation/QorvTypes.h"

namespace qorv {

// --- plug-in libraries ---

//! Loads a library: an absolute path as given, a relative one from the program folder (never
//! from the current folder, which stays unchanged). Null for null, a path shorter than two
//! characters, or a failed load.
void *SysLoadLibrary(const WCS16 *path);
//! An exported function of a loaded library, or null.
void *SysGetProcAddress(void *module, const CHAR8 *name);
//! Unloads a library; true on success.
bool SysFreeLibrary(void *module);

// --- time ---

//! Milliseconds of the engine's monotonic clock, cut to 32 bits.
uINT32 SysTimeGetTime();
//! The same clock as SysTimeGetTime.
uINT32 SysGetPerformanceMilliseconds();
//! Sleeps the calling thread for `milliseconds`.
void SysSleep(uINT32 milliseconds);
//! The current calendar time in seconds (64 bits), also stored through `result` when given.
std::int64_t SysTime(std::int64_t *result);
//! `time` as local broken-down time (year since 1900, month 0 to 11, ...); false when it cannot
//! be converted.
bool SysLocalTime(std::int64_t time, std::tm &result);

// --- numbers (C locale whatever the host set) ---

//! Decimal text to int (leading white space, sign, digits); 0 for null or no digits; clamped to
//! the int range.
int SysAtoi(const CHAR8 *text);
//! Text to double as strtod in the C locale; 0.0 for null or no number.
double SysAtof(const CHAR8 *text);

// --- random numbers: the original platform's generator, one state per thread, seeded 1 ---

//! Seeds the calling thread's generator.
void SysSrand(unsigned int seed);
//! The calling thread's next number, 0 to 32767.
int SysRand();
//! SysRand() / 32767.0 as a float, 0.0 to 1.0 (both included).
float SysRandUnit();

// --- last error: one value per thread, 0 in a new thread ---

//! Error number 160: the arguments were not acceptable.
const uINT32 kSysErrorBadArguments = 160;
//! Stores the calling thread's last error number.
void SysSetLastError(uINT32 error);
//! The calling thread's last error number.
uINT32 SysGetLastError();

// --- math ---

double SysLog10(double x);
double SysPow(double x, double y);
double SysFabs(double x);
float SysFabsF(float x);
float SysAtan2F(float y, float x);
float SysAcosF(float x);
float SysAsinF(float x);
float SysCosF(float x);
float SysSinF(float x);
float SysSqrtF(float x);
float SysCeilF(float x);

// --- files ---

//! Opens a stream by a Shift-JIS path ("\", "/" or yen as separators); null on failure.
std::FILE *SysFopen(const CHAR8 *path, const CHAR8 *mode);
int SysFclose(std::FILE *stream);
int SysFprintf(std::FILE *stream, const CHAR8 *format, ...) __attribute__((format(printf, 2, 3)));
int SysVfprintf(std::FILE *stream, const CHAR8 *format, va_list args);
//! Deletes a file by wide path; true on success.
bool SysDeleteFileW(const WCS16 *path);

// --- bounded formatting ---

//! The whole formatted text; empty when the format cannot be formatted.
CSTRING SysFormatA(const CHAR8 *format, ...) __attribute__((format(printf, 1, 2)));
CSTRING SysVformatA(const CHAR8 *format, va_list args);
//! The whole formatted wide text; empty when the format cannot be formatted.
WSTRING SysFormatW(const WCS16 *format, ...);
WSTRING SysVformatW(const WCS16 *format, va_list args);

//! vsnprintf: writes at most size - 1 characters and always a terminator (when size > 0);
//! returns the length of the whole text, so a result >= size means it was cut.
int SysVsnprintf(CHAR8 *buffer, std::size_t size, const CHAR8 *format, va_list args);

//! `count` value of SysFormatSafeA/W: cut the text to fit the buffer.
constexpr std::size_t SYS_TRUNCATE = static_cast<std::size_t>(-1);

//! Bounded formatting with the buffer's size and a count: writes at most `count` characters
//! (all that fit for SYS_TRUNCATE) and a terminator; returns the length written, or -1 when the
//! text was cut. When the text does not fit the buffer and `count` does not allow cutting, the
//! buffer is emptied and -1 returned. -1 also for a null buffer or size 0.
int SysFormatSafeA(CHAR8 *buffer, std::size_t size, std::size_t count, const CHAR8 *format, ...)
    __attribute__((format(printf, 4, 5)));
int SysFormatSafeW(WCS16 *buffer, std::size_t size, std::size_t count, const WCS16 *format, ...);

// --- strings ---

std::size_t SysStrlen(const CHAR8 *text);
CHAR8 *SysStrcpy(CHAR8 *destination, const CHAR8 *source);
CHAR8 *SysStrcat(CHAR8 *destination, const CHAR8 *source);
int SysStrcmp(const CHAR8 *a, const CHAR8 *b);
const CHAR8 *SysStrstr(const CHAR8 *text, const CHAR8 *part);
std::size_t SysWcslen(const WCS16 *text);
WCS16 *SysWcscpy(WCS16 *destination, const WCS16 *source);
WCS16 *SysWcscat(WCS16 *destination, const WCS16 *source);
int SysWcscmp(const WCS16 *a, const WCS16 *b);
const WCS16 *SysWcsrchr(const WCS16 *text, WCS16 c);
std::size_t SysWcsnlen(const WCS16 *text, std::size_t max);
//! A heap copy (free with std::free), or null.
WCS16 *SysWcsdup(const WCS16 *text);

//! Error results of the bounded copies.
enum : int { SYS_OK = 0, SYS_EINVAL = 22, SYS_ERANGE = 34 };

//! Copies `source` into `destination` of `size` characters. SYS_OK; SYS_EINVAL for a null
//! argument or size 0; SYS_ERANGE (destination emptied) when it does not fit.
int SysWcscpyS(WCS16 *destination, std::size_t size, const WCS16 *source);
//! Appends `source` to the text in `destination` of `size` characters; results as SysWcscpyS
//! (SYS_EINVAL and an emptied destination when it holds no terminator).
int SysWcscatS(WCS16 *destination, std::size_t size, const WCS16 *source);
//! Copies `count` bytes into `destination` of `size` bytes. SYS_OK; SYS_EINVAL for a null
//! argument; SYS_ERANGE (destination zeroed) when count > size.
int SysMemcpyS(void *destination, std::size_t size, const void *source, std::size_t count);
void *SysMemset(void *destination, int value, std::size_t count);
void *SysMemcpy(void *destination, const void *source, std::size_t count);

// --- character classes (fixed sets that no locale changes) ---

//! ASCII white space (space, \t, \n, \v, \f, \r); the value is taken as unsigned char.
bool SysIsspace(int c);
//! ASCII white space and U+3000 (ideographic space).
bool SysIswspace(WCS16 c);
//! True for 0 to 127.
bool SysIswascii(WCS16 c);

} // namespace qorv
