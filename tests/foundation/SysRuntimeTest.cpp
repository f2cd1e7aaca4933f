/*
 * Exercises the runtime layer: random numbers and last error per thread, number parsing, character
 * classes, formatting, bounded copies, file names and the millisecond clock. Much of it fixes
 * results at the borders, such as the one character that no longer fits, or a value just past 32
 * bits. Worker threads are joined before their results are read. Two tests change state of the
 * whole process, one the locale and LOCPATH, the other the clock function, and each must undo that
 * or later tests would run under it.
 */
#include "foundation/SysRuntime.h"

#include "RunProcess.h"
#include "TempDir.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace qorv;

namespace {

// SysVsnprintf takes a va_list, which only a variadic function can build, so this wrapper makes
// one and ends it before returning.
int CallVsnprintf(CHAR8 *buffer, std::size_t size, const CHAR8 *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = SysVsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

// A failed stat for whatever reason counts as not existing.
bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

// The sequence for seed 1 is fixed, so a change to the generator shows here. A thread that never
// seeds must give the same numbers as one that seeds with 1.
TEST(Random, SeedOneGivesTheOriginalSequenceOnEveryThread) {
    const std::vector<int> expected = {41, 18467, 6334, 26500, 19169};
    auto draw = [] {
        std::vector<int> values;
        for (int i = 0; i < 5; ++i) {
            values.push_back(SysRand());
        }
        return values;
    };
    SysSrand(1);
    EXPECT_EQ(draw(), expected);

    std::vector<int> unseeded, seeded;
    // Joining at once keeps the captured vectors alive for the thread and makes its writes visible
    // to the checks below.
    std::thread([&] {
        unseeded = draw(); // a new thread starts seeded with 1
        SysSrand(1);
        seeded = draw();
    }).join();
    EXPECT_EQ(unseeded, expected);
    EXPECT_EQ(seeded, expected);
}

// The other thread seeds and draws between two draws of this one. With shared state the second
// draw would not be 18467, the next number after 41.
TEST(Random, EachThreadHasItsOwnState) {
    SysSrand(1);
    EXPECT_EQ(SysRand(), 41);
    std::thread([] {
        SysSrand(12345);
        SysRand();
    }).join();
    EXPECT_EQ(SysRand(), 18467);
}

TEST(LastError, EachThreadKeepsItsOwn) {
    qorv::SysSetLastError(160);
    EXPECT_EQ(qorv::SysGetLastError(), 160u);
    // Both start at values the thread must change, so a read that never happened cannot pass for a
    // correct one.
    qorv::uINT32 fresh = 1;
    qorv::uINT32 set = 0;
    std::thread([&] {
        fresh = qorv::SysGetLastError();
        qorv::SysSetLastError(5);
        set = qorv::SysGetLastError();
    }).join();
    EXPECT_EQ(fresh, 0u);
    EXPECT_EQ(set, 5u);
    EXPECT_EQ(qorv::SysGetLastError(), 160u);
    qorv::SysSetLastError(0);
    EXPECT_EQ(qorv::SysGetLastError(), 0u);
}

// Both ends of 0 to 32767 belong to the range. 200000 draws are about six per possible value, and
// the fixed seed makes the outcome the same on each run.
TEST(Random, RangeAndUnitValues) {
    SysSrand(7);
    int lowest = 32767, highest = 0;
    for (int i = 0; i < 200000; ++i) {
        const int r = SysRand();
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);

    SysSrand(1);
    // The unit value is the draw divided by 32767, not 32768, so 1.0 itself can come out. A caller
    // that scales it to an index has to allow for that.
    EXPECT_FLOAT_EQ(SysRandUnit(), static_cast<float>(41 / 32767.0));
    // 4028364353 makes the next raw value 32767: the unit value reaches 1.0.
    SysSrand(4028364353u);
    EXPECT_EQ(SysRandUnit(), 1.0f);
}

// Reading skips leading blanks and stops at the first character that does not fit, so "0x10" is 0
// and "3.9" is 3. Values beyond the int range stick at its ends instead of wrapping, and null
// reads as 0.
TEST(Runtime, AtoiReadsDecimalTextClamped) {
    const struct {
        const char *text;
        int value;
    } cases[] = {{"42", 42},
                 {"  -17xyz", -17},
                 {"+8", 8},
                 {"", 0},
                 {"abc", 0},
                 {"0x10", 0},
                 {"3.9", 3},
                 {"\t\n 5", 5},
                 {"2147483647", INT_MAX},
                 {"99999999999", INT_MAX},
                 {"-99999999999", INT_MIN}};
    for (const auto &c : cases) {
        EXPECT_EQ(SysAtoi(c.text), c.value) << c.text;
    }
    EXPECT_EQ(SysAtoi(nullptr), 0);
    EXPECT_EQ(SysAtof(nullptr), 0.0);
    EXPECT_DOUBLE_EQ(SysAtof(" 1.5e2x"), 150.0);
    EXPECT_DOUBLE_EQ(SysAtof("-0.25"), -0.25);
}

TEST(Runtime, NumbersIgnoreTheHostLocale) {
    // A German locale reads "1,5" as 1.5 and prints a comma; the engine must not.
    qorvtest::TempDir dir;
    // The German locale is built in the temporary directory, so the test does not depend on it
    // being installed.
    const qorvtest::ProcessResult made =
        qorvtest::RunProcess("localedef", {"-i", "de_DE", "-f", "UTF-8", dir.file("de_DE.UTF-8")});
    ASSERT_TRUE(made.exitCode == 0 || made.exitCode == 1) << made.err; // 1: warnings only
    const char *oldPath = std::getenv("LOCPATH");
    // The value is copied because setenv may invalidate the pointer from getenv. From here on the
    // pointer only tells whether the variable was set.
    const std::string saved = oldPath ? oldPath : "";
    // This must come before setlocale, which looks in this path for the locale just built.
    setenv("LOCPATH", dir.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    EXPECT_DOUBLE_EQ(std::strtod("1,5", nullptr), 1.5); // the locale is really in force

    EXPECT_DOUBLE_EQ(SysAtof("1.5"), 1.5);
    // The comma is no decimal point for the engine, so reading stops there and gives 1.
    EXPECT_DOUBLE_EQ(SysAtof("1,5"), 1.0);
    EXPECT_EQ(SysAtoi("1.234"), 1);
    EXPECT_FALSE(SysIsspace(0xA0));
    EXPECT_FALSE(SysIswspace(0x00A0));

    std::setlocale(LC_ALL, "C");
    // An unset variable is removed again, since an empty one is a different state.
    if (oldPath) {
        setenv("LOCPATH", saved.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
}

TEST(Runtime, CharacterClassesAreFixedSets) {
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        EXPECT_TRUE(SysIsspace(c)) << c;
        EXPECT_TRUE(SysIswspace(static_cast<WCS16>(c))) << c;
    }
    // -96 is the byte 0xA0 as a signed char, so neither form of it may count as a blank.
    for (int c : {int('a'), int('0'), 0, 0x85, 0xA0, -96, 0x1C}) {
        EXPECT_FALSE(SysIsspace(c)) << c;
    }
    EXPECT_TRUE(SysIsspace(' ' - 256)); // taken as unsigned char
    // The wide set adds the ideographic space but leaves out other Unicode spaces, such as those
    // in the next loop.
    EXPECT_TRUE(SysIswspace(0x3000));
    for (WCS16 c : {WCS16(0x00A0), WCS16(0x2003), WCS16(0x0085), WCS16(0x1680), WCS16('x')}) {
        EXPECT_FALSE(SysIswspace(c)) << static_cast<int>(c);
    }
    EXPECT_TRUE(SysIswascii(0));
    EXPECT_TRUE(SysIswascii(127));
    EXPECT_FALSE(SysIswascii(128));
    EXPECT_FALSE(SysIswascii(-1));
}

// The long texts show that the result grows with the output. In a wide format %ls takes wide text
// and %s narrow text, and a null format gives an empty result.
TEST(Runtime, FormattersReturnWholeTexts) {
    const std::string big(5000, 'q');
    EXPECT_EQ(SysFormatA("%s|%d", big.c_str(), 7), big + "|7");
    EXPECT_EQ(SysFormatA("%s", ""), "");
    EXPECT_EQ(SysFormatW(L"%ls=%d %s", L"\x8868\x793A", 3, "ab"), L"\x8868\x793A=3 ab");
    const std::wstring wideBig(3000, L'\x3042');
    EXPECT_EQ(SysFormatW(L"%ls!", wideBig.c_str()), wideBig + L"!");
    EXPECT_EQ(SysFormatW(nullptr), L"");
}

TEST(Runtime, VsnprintfAlwaysTerminates) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The return value is the length of the full text, not of what was stored: 11 characters were
    // needed, and 7 plus the terminator fit. A null buffer of size 0 can therefore be used to
    // measure.
    EXPECT_EQ(CallVsnprintf(buffer, sizeof buffer, "%s", "abcdefghijk"), 11); // >= size: cut
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(CallVsnprintf(buffer, sizeof buffer, "%d", 12), 2);
    EXPECT_STREQ(buffer, "12");
    EXPECT_EQ(CallVsnprintf(nullptr, 0, "%s", "abc"), 3);
}

// The count limits characters without the terminator. A text longer than the count is cut to it if
// that fits the buffer, and SYS_TRUNCATE cuts to the buffer; both cuts return -1. With count 8,
// "abcdefgh" needs 9 places in a buffer of 8, so the buffer is emptied instead.
TEST(Runtime, BoundedFormattingNeverOverflows) {
    const struct {
        std::size_t count;
        const char *text;
        int result;
        const char *written;
    } cases[] = {
        {SYS_TRUNCATE, "abc", 3, "abc"},
        {SYS_TRUNCATE, "abcdefghij", -1, "abcdefg"}, // cut to the buffer
        {3, "abcdefghij", -1, "abc"},                // cut to the count
        {3, "ab", 2, "ab"},
        {7, "abcdefg", 7, "abcdefg"},
        {8, "abcdefg", 7, "abcdefg"},
        {8, "abcdefgh", -1, ""}, // does not fit and may not be cut: emptied
        {20, "abcdefghij", -1, ""},
    };
    for (const auto &c : cases) {
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(SysFormatSafeA(buffer, sizeof buffer, c.count, "%s", c.text), c.result)
            << c.count << " " << c.text;
        EXPECT_STREQ(buffer, c.written) << c.count << " " << c.text;

        const std::wstring wideText(c.text, c.text + std::strlen(c.text));
        const std::wstring wideWritten(c.written, c.written + std::strlen(c.written));
        wchar_t wide[8];
        // The length counts wide characters, not bytes.
        std::wmemset(wide, L'x', 8);
        EXPECT_EQ(SysFormatSafeW(wide, 8, c.count, L"%ls", wideText.c_str()), c.result);
        EXPECT_EQ(std::wstring(wide), wideWritten);
    }
    EXPECT_EQ(SysFormatSafeA(nullptr, 8, SYS_TRUNCATE, "%d", 1), -1);
    char one[1] = {'x'};
    // With size 0 there is no room even for a terminator, so the byte must stay untouched.
    EXPECT_EQ(SysFormatSafeA(one, 0, SYS_TRUNCATE, "%d", 1), -1);
    EXPECT_EQ(one[0], 'x');
}

// Sizes include the terminator: "abc" just fits in 4 and "abcd" does not. A failed copy or append
// leaves an empty string rather than a cut one, so an append that overflows also loses the old
// text.
TEST(Runtime, BoundedCopiesEmptyTheDestinationOnOverflow) {
    wchar_t dest[4];
    EXPECT_EQ(SysWcscpyS(dest, 4, L"abc"), SYS_OK);
    EXPECT_EQ(std::wstring(dest), L"abc");
    EXPECT_EQ(SysWcscpyS(dest, 4, L"abcd"), SYS_ERANGE);
    EXPECT_EQ(dest[0], L'\0');
    EXPECT_EQ(SysWcscpyS(dest, 4, nullptr), SYS_EINVAL);
    EXPECT_EQ(SysWcscpyS(nullptr, 4, L"a"), SYS_EINVAL);

    EXPECT_EQ(SysWcscpyS(dest, 4, L"a"), SYS_OK);
    EXPECT_EQ(SysWcscatS(dest, 4, L"bc"), SYS_OK);
    EXPECT_EQ(std::wstring(dest), L"abc");
    EXPECT_EQ(SysWcscatS(dest, 4, L"d"), SYS_ERANGE);
    EXPECT_EQ(dest[0], L'\0');
    wchar_t full[2] = {L'x', L'y'}; // no terminator inside
    EXPECT_EQ(SysWcscatS(full, 2, L""), SYS_EINVAL);
    EXPECT_EQ(full[0], L'\0');

    unsigned char bytes[4] = {1, 2, 3, 4};
    const unsigned char source[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(SysMemcpyS(bytes, 4, source, 2), SYS_OK);
    EXPECT_EQ(bytes[1], 9);
    EXPECT_EQ(bytes[2], 3);
    // On overflow the whole destination is zeroed, not just partly filled.
    EXPECT_EQ(SysMemcpyS(bytes, 4, source, 6), SYS_ERANGE);
    for (unsigned char b : bytes) {
        EXPECT_EQ(b, 0);
    }
    EXPECT_EQ(SysMemcpyS(nullptr, 4, source, 1), SYS_EINVAL);
    // With nothing to copy, a null source is accepted.
    EXPECT_EQ(SysMemcpyS(bytes, 4, nullptr, 0), SYS_OK);
}

TEST(Runtime, StringForwards) {
    char text[16];
    EXPECT_EQ(SysStrcpy(text, "ab"), text);
    EXPECT_EQ(SysStrcat(text, "cd"), text);
    EXPECT_STREQ(text, "abcd");
    EXPECT_EQ(SysStrlen(text), 4u);
    EXPECT_LT(SysStrcmp("a", "b"), 0);
    EXPECT_EQ(SysStrstr(text, "cd"), text + 2);
    wchar_t wide[16];
    SysWcscpy(wide, L"x/y");
    SysWcscat(wide, L"/z");
    EXPECT_EQ(SysWcslen(wide), 5u);
    EXPECT_EQ(SysWcsrchr(wide, L'/'), wide + 3);
    EXPECT_EQ(SysWcsnlen(wide, 2), 2u);
    EXPECT_EQ(SysWcscmp(wide, L"x/y/z"), 0);
    // The copy belongs to the caller and is released with free.
    WCS16 *copy = SysWcsdup(wide);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::wstring(copy), L"x/y/z");
    std::free(copy);
    EXPECT_EQ(SysWcsdup(nullptr), nullptr);
}

TEST(Runtime, TimeIsSixtyFourBitsAndLocal) {
    std::int64_t stored = 0;
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t now = SysTime(&stored);
    EXPECT_EQ(now, stored);
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 5);
    EXPECT_EQ(SysTime(nullptr) >= now, true);

    // 2100-07-01: past 2038, kept whole.
    const std::int64_t later = 4118083200LL;
    std::tm local = {};
    ASSERT_TRUE(SysLocalTime(later, local));
    // tm_year counts from 1900 and tm_mon from 0, so 200 is 2100 and 6 is July.
    EXPECT_EQ(local.tm_year, 200);
    EXPECT_EQ(local.tm_mon, 6);
}

TEST(Runtime, FilesAreNamedByShiftJisAndWidePaths) {
    qorvtest::TempDir dir;
    // 表 is 0x95 0x5C in Shift-JIS: its second byte is no separator.
    const std::string sjis = dir.path() + "\\\x95\x5C.txt";
    std::FILE *f = SysFopen(sjis.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SysFprintf(f, "%s=%d", "n", 5), 3);
    EXPECT_EQ(SysFclose(f), 0);
    // The file is looked up under its UTF-8 name, which shows that the Shift-JIS name was
    // converted and the leading backslash became a separator.
    EXPECT_EQ(qorvtest::TempDir::read(dir.path() + "/\xE8\xA1\xA8.txt"), "n=5");

    // Here the yen sign U+00A5 stands where the separator belongs, and the delete must still find
    // the same file.
    const std::wstring wide =
        std::wstring(dir.path().begin(), dir.path().end()) + L"\x00A5\x8868.txt";
    EXPECT_TRUE(SysDeleteFileW(wide.c_str()));
    EXPECT_FALSE(Exists(dir.path() + "/\xE8\xA1\xA8.txt"));
    EXPECT_FALSE(SysDeleteFileW(wide.c_str()));
    EXPECT_FALSE(SysDeleteFileW(nullptr));
    EXPECT_EQ(SysFopen(nullptr, "r"), nullptr);
    EXPECT_EQ(SysFopen((dir.path() + "/missing").c_str(), "r"), nullptr);
}

namespace {
std::uint64_t FakeClock() {
    // This is just past 32 bits: cut to 32 bits, 0x100000005 becomes 5.
    return 0x100000000ULL + 5;
}
} // namespace

TEST(Clock, MillisecondsGrowWithTheSteadyClock) {
    const uINT32 a = SysTimeGetTime();
    const uINT32 p = SysGetPerformanceMilliseconds();
    SysSleep(50);
    const uINT32 b = SysTimeGetTime();
    const uINT32 q = SysGetPerformanceMilliseconds();
    // Unsigned subtraction gives the right span even if the counter wraps between the readings.
    // The upper limit is wide to allow for a busy machine.
    EXPECT_GE(b - a, 50u);
    EXPECT_LT(b - a, 5000u);
    EXPECT_GE(q - p, 50u);
    EXPECT_LE(p - a, 2u); // one clock behind both
    uINT32 last = SysTimeGetTime();
    for (int i = 0; i < 10000; ++i) {
        const uINT32 now = SysTimeGetTime();
        // A step back by 1 would give 4294967295 here, so this one limit catches both backward
        // steps and large jumps.
        EXPECT_LE(now - last, 1000u);
        last = now;
    }
}

TEST(Clock, BothReadingsGoThroughTheClockFunctionCutTo32Bits) {
    platform::Clock::SetClockFunction(&FakeClock);
    EXPECT_EQ(SysTimeGetTime(), 5u);
    EXPECT_EQ(SysGetPerformanceMilliseconds(), 5u);
    platform::Clock::RestoreDefaultClock();
    const uINT32 ours = SysTimeGetTime();
    // The steady clock is read second, so the difference cannot drop below zero and wrap.
    const uINT32 steady = static_cast<uINT32>(platform::Clock::SteadyMilliseconds());
    EXPECT_LE(steady - ours, 1u);
}
