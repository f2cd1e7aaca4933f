// libPlover.so as hosts see it: loaded with dlopen, called through fil_process, and its
// exception caught by type in another module.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "BinDir.h"
#include "FilProcess.h"
#include "PloverTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"

namespace {

// Compared with rfind(kHeader, 0), which looks at position 0 only and so tests for a prefix.
const std::wstring kHeader = L"//! QORV Version 3.0\n";

std::string PluginPath() {
    return qorvtest::BinDir() + "/plugins/filter/Plover/libPlover.so";
}

// Resolves symbolic links, so the folder that the keyword test looks for in an error message is
// spelled without them. A path that cannot be resolved comes back unchanged.
std::string RealPath(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

void CopyFile(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    out.close();
    // Tested after close, which flushes, so a write that fails at the very end is noticed too. A
    // failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_TRUE(in && out) << from << " -> " << to;
    // A new file from ofstream has no execute bit, and the copied host has to be started as a
    // program.
    chmod(to.c_str(), 0755);
}

// Loads the library afresh for each test and finds the entry point by name, as a host would,
// instead of linking to it.
class PluginAbi : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every function at load, so a missing dependency fails here and not in
        // the middle of a call; RTLD_LOCAL keeps the library's names out of later lookups.
        handle = dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        convert = reinterpret_cast<FilProcessFunction>(dlsym(handle, "fil_process"));
        ASSERT_NE(convert, nullptr);
    }
    void TearDown() override {
        // googletest runs TearDown even after a fatal failure in SetUp, so the handle can still be
        // null.
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    //! Both calls; the text the filling call wrote.
    std::wstring Both(const wchar_t *input, std::int32_t start, std::int32_t end) {
        // A null buffer with size 0 asks for the room needed, terminator included. The filling
        // call returns the length without it: a text of 10 characters gives 11 here and 10 below.
        const std::uint32_t size = convert(input, start, end, &staging, nullptr, 0);
        EXPECT_GE(size, 1u);
        std::vector<wchar_t> buffer(size, L'#');
        const std::uint32_t filled = convert(input, start, end, &staging, buffer.data(), size);
        EXPECT_EQ(filled, size - 1);
        // Holds only if the terminator sits right behind the text and no earlier null cuts it
        // short.
        EXPECT_EQ(std::wcslen(buffer.data()), filled);
        return std::wstring(buffer.data());
    }

    void *handle = nullptr;
    FilProcessFunction convert = nullptr;
    const std::wstring staging = L"<staging></staging>";
};

TEST_F(PluginAbi, SizingThenFilling) {
    const std::wstring text = Both(L"A: hi\nB: (bow)\n", 1, 2);
    EXPECT_EQ(text.rfind(kHeader, 0), 0u);
    EXPECT_NE(text.find(L"playfromhere()\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"end()\n"), std::wstring::npos);
}

TEST_F(PluginAbi, BufferOneShortGetsTheEmptyText) {
    const wchar_t *input = L"A: hi";
    const std::uint32_t size = convert(input, -1, 0, &staging, nullptr, 0);
    // Leaves the shortened buffer at least one place, which the terminator needs.
    ASSERT_GE(size, 2u);
    std::vector<wchar_t> buffer(size - 1, L'#');
    // One place too few gives no cut-off text: the call returns 0 and writes just the terminator,
    // so the # behind it survives.
    EXPECT_EQ(convert(input, -1, 0, &staging, buffer.data(), buffer.size()), 0u);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(buffer[1], L'#');
}

TEST_F(PluginAbi, SizeZeroLeavesTheBufferAlone) {
    wchar_t buffer[4] = {L'#', L'#', L'#', L'#'};
    convert(L"A: hi", -1, -1, &staging, nullptr, 0);
    // A real buffer with size 0 is not a sizing request: the result is 0, not the size, and the
    // buffer stays as it was.
    EXPECT_EQ(convert(L"A: hi", -1, -1, &staging, buffer, 0), 0u);
    EXPECT_EQ(buffer[0], L'#');
}

TEST_F(PluginAbi, NullInputIsTheEmptyText) {
    // Null must give the same whole script as an empty string, header and end mark included, and
    // not an empty result.
    EXPECT_EQ(Both(nullptr, -1, 0), Both(L"", -1, 0));
    const std::wstring empty = Both(nullptr, -1, 0);
    EXPECT_EQ(empty.rfind(kHeader, 0), 0u);
    EXPECT_NE(empty.find(L"end()\n"), std::wstring::npos);
}

// Hosts on several threads: calls are serialised, and a filling call whose sizing call was
// overtaken by another thread's still gets a text of its own size.
TEST_F(PluginAbi, CallsFromSeveralThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it; the names captured by
        // reference outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            // One line each; a range end of 0, 1 or 2 gives "end()", 3 none.
            const std::wstring input = std::wstring(static_cast<std::size_t>(t + 1), L'x');
            for (int i = 0; i < 25; ++i) {
                const std::uint32_t size = convert(input.c_str(), -1, t, &staging, nullptr, 0);
                std::vector<wchar_t> buffer(size, L'#');
                const std::uint32_t filled =
                    convert(input.c_str(), -1, t, &staging, buffer.data(), size);
                const std::wstring text(buffer.data());
                // Each thread has its own input length and range end, so a text that belongs to
                // another thread's call tends to show up as a wrong length or a wrong end mark.
                if (filled != size - 1 || text.size() != filled ||
                    (t <= 2) != (text.find(L"end()") != std::wstring::npos)) {
                    ++failures;
                }
            }
        });
    }
    // All threads have to finish before the count is read and before TearDown unloads the library
    // they call into.
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(PluginAbi, OnlyTheEntryPointIsVisible) {
    // A function of the converter that the library holds, but only for itself.
    const char *internal = "_ZN6plover15RandomGenerator4NextEv";
    // A null result alone would also fit a misspelt name; the last check of this test shows that
    // the library really holds the function.
    EXPECT_EQ(dlsym(handle, internal), nullptr);
    if (!qorvtest::HaveProgram("nm")) {
        // Skipping leaves the test here, so without nm only the lookup above has been checked.
        GTEST_SKIP() << "nm is not installed";
    }
    const auto result = qorvtest::RunProcess("nm", {"-D", "--defined-only", "-C", PluginPath()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    int entryPoints = 0;
    int exceptionSymbols = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        // "address type name"
        const std::string name = line.substr(line.find(' ', line.find(' ') + 1) + 1);
        if (name == "fil_process") {
            ++entryPoints;
        } else if (name.find("qorv::QorvException") != std::string::npos) {
            // The exception's symbols are let through because a host that catches it by type in
            // another module needs its type information to be visible.
            ++exceptionSymbols;
        } else {
            ADD_FAILURE() << "exported: " << line;
        }
    }
    EXPECT_EQ(entryPoints, 1);
    EXPECT_GT(exceptionSymbols, 0);

    // Run without -C, so that names stay mangled like the probe, and without -D, so that local
    // symbols are listed; a lower-case t marks a local function.
    const auto all = qorvtest::RunProcess("nm", {PluginPath()});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_NE(all.out.find(std::string(" t ") + internal), std::string::npos)
        << "the probe name must be a local symbol of the library";
}

std::string Converter() {
    return qorvtest::BinDir() + "/plover-convert";
}
std::string MinFil() {
    return qorvtest::TestsDir() + "/Plover/data/min.fil";
}

// Steps on by one character after each hit, so overlapping hits count as well: "aa" is found twice
// in "aaa".
std::size_t Count(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) {
        ++n;
    }
    return n;
}

TEST(PloverConvert, RangeOnAFiveLineText) {
    qorvtest::TempDir dir;
    const std::string in =
        dir.write("five.txt", "A: one\r\nB: two\r\nA: three\r\nB: four\r\nA: five\r\n");
    const std::string out = dir.file("out.qorv3");
    const auto result =
        qorvtest::RunProcess(Converter(), {"--plugin", PluginPath(), "--fil", MinFil(), "--in", in,
                                           "--range", "3", "3", "--out", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string script = qorvtest::TempDir::read(out);
    EXPECT_EQ(script.rfind("//! QORV Version 3.0", 0), 0u);
    // A range from 3 to 3 covers one line in the middle, so each mark must appear once, the start
    // before the end.
    EXPECT_EQ(Count(script, "playfromhere()"), 1u);
    EXPECT_EQ(Count(script, "end()"), 1u);
    EXPECT_LT(script.find("playfromhere()"), script.find("end()"));
}

// The shipped description's title with its ideographic-space backdrop and a Japanese title:
// the file is the Shift-JIS script the engine reads under a header without encoding (iconv
// gives back the UTF-8 of standard output), not UTF-8 that the engine would misread.
TEST(PloverConvert, TheFileIsShiftJisAsItsHeaderImplies) {
    qorvtest::TempDir dir;
    const std::string in = dir.write("ja.txt", "タイトル：部屋での会話\nA：こんにちは。\n");
    const std::string out = dir.file("out.qorv3");
    const std::string description = qorvtest::BinDir() + "/plugins/filter/Plover/defaultFil.fil";
    // The first run has no --out and prints UTF-8; the second differs only in writing the file, so
    // the two can be compared.
    const auto shown = qorvtest::RunProcess(
        Converter(), {"--plugin", PluginPath(), "--fil", description, "--in", in});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out.rfind("//! QORV Version 3.0\n", 0), 0u);
    EXPECT_NE(shown.out.find("text=\"\u3000\""), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(">部屋での会話<"), std::string::npos) << shown.out;
    const auto written = qorvtest::RunProcess(
        Converter(), {"--plugin", PluginPath(), "--fil", description, "--in", in, "--out", out});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const std::string bytes = qorvtest::TempDir::read(out);
    EXPECT_NE(bytes.find("text=\"\x81\x40\""), std::string::npos) << "U+3000 is 81 40";
    EXPECT_EQ(bytes.find("\xE3\x80\x80"), std::string::npos) << "no UTF-8 in the file";
    // Decoding the whole file and comparing it with the printed text catches any character lost or
    // changed on the way, not only the title's.
    const auto decoded = qorvtest::RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8", out});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(decoded.out, shown.out);
}

// The shipped staging casts A (sep30) with a man's voice and B (skin30) with a woman's, in the
// language of the spoken lines, right after the cast's model lines; a voice direction of the
// text comes later and still decides for its speaker.
TEST(PloverConvert, TheShippedStagingCastsVoicesInTheLanguageOfTheText) {
    const std::string description = qorvtest::BinDir() + "/plugins/filter/Plover/defaultFil.fil";
    // The two casting lines serve as anchors: the order checks below place each voice line after
    // its own character's casting.
    const std::string castA = "character: casting( name=A, model=sep30 )";
    const std::string castB = "character: casting( name=B, model=skin30 )";
    // Both voices are expected even where B has no line, as in the half-width case: the cast is
    // fixed and the language is chosen once for the whole text.
    const struct {
        const char *what;
        const char *text;
        const char *voiceA; //!< the line right after A's model lines, "" for none
        const char *voiceB;
        const char *later; //!< a line the body holds, "" for none
    } cases[] = {
        {"Japanese text", "タイトル：朝\nA：おはよう。\nB：おはようございます。\n",
         "character: setvoice( name=A, voicetype=man_ja )",
         "character: setvoice( name=B, voicetype=woman_ja )", ""},
        {"English text", "title: Morning\nA: Good morning.\nB: Morning to you.\n",
         "character: setvoice( name=A, voicetype=man_en )",
         "character: setvoice( name=B, voicetype=woman_en )", ""},
        {"one spoken line with kanji makes the text Japanese", "A: Hello.\nB: 行こう。\n",
         "character: setvoice( name=A, voicetype=man_ja )",
         "character: setvoice( name=B, voicetype=woman_ja )", ""},
        {"half-width katakana", "A: \xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85\n",
         "character: setvoice( name=A, voicetype=man_ja )",
         "character: setvoice( name=B, voicetype=woman_ja )", ""},
        {"a Japanese title alone does not make the spoken lines Japanese",
         "タイトル：朝\nA: Good morning.\n", "character: setvoice( name=A, voicetype=man_en )",
         "character: setvoice( name=B, voicetype=woman_en )", ""},
        {"a voice direction still decides",
         "A：（声の種類：日本語の女性）\nA：こんにちは。\nB：はい。\n",
         "character: setvoice( name=A, voicetype=man_ja )",
         "character: setvoice( name=B, voicetype=woman_ja )",
         "character: setvoice( name=A, voicetype=woman_ja )"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qorvtest::TempDir dir;
        const std::string in = dir.write("in.txt", c.text);
        const auto result = qorvtest::RunProcess(
            Converter(), {"--plugin", PluginPath(), "--fil", description, "--in", in});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string &script = result.out;
        const std::size_t a = script.find(castA);
        // ASSERT before comparing, because npos is the largest size and would make some of the
        // order checks below pass by accident.
        const std::size_t b = script.find(castB);
        ASSERT_NE(a, std::string::npos) << script;
        ASSERT_NE(b, std::string::npos) << script;
        // Each voice line follows its character's model lines (casting, then position).
        const std::size_t voiceA = script.find(c.voiceA);
        const std::size_t voiceB = script.find(c.voiceB);
        ASSERT_NE(voiceA, std::string::npos) << script;
        ASSERT_NE(voiceB, std::string::npos) << script;
        EXPECT_LT(a, voiceA);
        EXPECT_LT(voiceA, b);
        EXPECT_LT(b, voiceB);
        // Two voice lines come from the cast; a direction in the text adds a third. The count
        // rules out a second voice line for the same character.
        EXPECT_EQ(Count(script, "voicetype="), std::string(c.later).empty() ? 2u : 3u) << script;
        if (*c.later != '\0') {
            const std::size_t later = script.find(c.later);
            ASSERT_NE(later, std::string::npos) << script;
            EXPECT_LT(voiceB, later);
            // The direction has to come before A's first talk line, or A would start speaking with
            // the cast's voice.
            EXPECT_LT(later, script.find("character: talk( name=A"));
        }
    }
}

// Exit code 1 stands for calls that fail before any conversion; the tests below expect 2 for an
// exception from the plug-in and 3 for a length that does not fit.
TEST(PloverConvert, UsageAndInputErrors) {
    qorvtest::TempDir dir;
    const std::string in = dir.write("in.txt", "A: hi\n");
    const struct {
        const char *what;
        std::vector<std::string> args;
    } cases[] = {
        {"no arguments", {}},
        {"no plug-in", {"--fil", MinFil(), "--in", in}},
        {"bad range",
         {"--plugin", PluginPath(), "--fil", MinFil(), "--in", in, "--range", "x", "1"}},
        {"missing text", {"--plugin", PluginPath(), "--fil", MinFil(), "--in", dir.file("none")}},
        {"missing library", {"--plugin", dir.file("none.so"), "--fil", MinFil(), "--in", in}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qorvtest::RunProcess(Converter(), c.args).exitCode, 1) << c.what;
    }
}

// A copy of the host in a folder of its own: the plug-in looks for keyword.ini beside the host
// program, not beside itself, and its exception reaches the host by type.
TEST(PloverConvert, KeywordFailureReachesTheHostAsTheEngineException) {
    qorvtest::TempDir dir;
    // A Japanese folder name: the message travels as Shift-JIS and is shown as UTF-8.
    const std::string hostFolder =
        RealPath(dir.path()) + "/\xE3\x83\x9B\xE3\x82\xB9\xE3\x83\x88"; // ホスト
    const std::string pluginFolder = RealPath(dir.path()) + "/plugin";
    mkdir(hostFolder.c_str(), 0755);
    mkdir(pluginFolder.c_str(), 0755);
    CopyFile(Converter(), hostFolder + "/plover-convert");
    CopyFile(PluginPath(), pluginFolder + "/libPlover.so");
    // A complete keyword.ini beside the plug-in acts as a decoy: if the plug-in looked there, the
    // first run would succeed.
    dir.write("plugin/keyword.ini", plovertest::ShippedKeywordBytes());
    const std::string in = dir.write("in.txt", "A: hi\n");
    const std::vector<std::string> args = {
        "--plugin", pluginFolder + "/libPlover.so", "--fil", MinFil(), "--in", in};

    auto missing = qorvtest::RunProcess(hostFolder + "/plover-convert", args);
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
    // The message has to name the full path in the host's folder, which shows where the file was
    // looked for and that the Japanese folder name came through intact.
    EXPECT_NE(missing.err.find(hostFolder + "/keyword.ini"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("title"), std::string::npos) << missing.err;

    // dir.write takes names relative to the temporary folder, so the last part of the host's path
    // is cut out.
    const std::string hostName = hostFolder.substr(hostFolder.rfind('/') + 1);
    dir.write(hostName + "/keyword.ini", plovertest::SmallKeywordIni({{"set", nullptr}}));
    auto withoutSet = qorvtest::RunProcess(hostFolder + "/plover-convert", args);
    // The file is now found, so the same exit code has to come with another message, one that
    // names the keyword at fault.
    EXPECT_EQ(withoutSet.exitCode, 2) << withoutSet.err;
    EXPECT_NE(withoutSet.err.find("'set'"), std::string::npos) << withoutSet.err;

    // Same host, plug-in and arguments as before; only the file's content changed, so the two
    // failures above were due to keyword.ini alone.
    dir.write(hostName + "/keyword.ini", plovertest::ShippedKeywordBytes());
    auto loaded = qorvtest::RunProcess(hostFolder + "/plover-convert", args);
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_EQ(loaded.out.rfind("//! QORV Version 3.0", 0), 0u);
}

// Its output in the cases below is the text it received, a bar and the staging it received, which
// makes visible what the converter hands over.
std::string FakePlugin() {
    return qorvtest::BinDir() + "/plugins/test/libplover_fake_plugin.so";
}

TEST(PloverConvert, StagingTextAndLineEnds) {
    qorvtest::TempDir dir;
    // A carriage return goes only together with a line feed: "a\r\n" arrives as "a\n", while the
    // lone one in the last case stays. The staging runs from the first opening tag to the last
    // closing one with everything between; without a proper pair it is empty.
    const struct {
        const char *what;
        std::string description;
        std::string text;
        std::string out;
    } cases[] = {
        {"minimal description", qorvtest::TempDir::read(MinFil()), "a\r\nb\r\n",
         "a\nb\n|<staging></staging>"},
        {"first opening through last closing tag",
         "<filDescription><staging><talk>t</talk></staging><x/><staging>b</staging>"
         "</filDescription>",
         "x", "x|<staging><talk>t</talk></staging><x/><staging>b</staging>"},
        {"no closing tag", "<filDescription><staging>a</filDescription>", "x", "x|"},
        {"tags out of order", "</staging><staging>", "x", "x|"},
        {"Japanese text", "<staging>\xE5\x8F\xB0</staging>", "\xE3\x81\x82\r",
         "\xE3\x81\x82\r|<staging>\xE5\x8F\xB0</staging>"},
    };
    for (const auto &c : cases) {
        const std::string fil = dir.write("d.fil", c.description);
        const std::string in = dir.write("in.txt", c.text);
        const auto result =
            qorvtest::RunProcess(Converter(), {"--plugin", FakePlugin(), "--fil", fil, "--in", in});
        // Missing or misplaced tags are no error for the converter: these cases end with 0 as
        // well, just with nothing after the bar.
        EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.what;
    }
}

TEST(PloverConvert, PluginFailures) {
    qorvtest::TempDir dir;
    // The input text itself tells the fake plug-in which failure to play.
    const std::string mismatch = dir.write("mismatch.txt", "mismatch");
    const auto wrongLength = qorvtest::RunProcess(
        Converter(), {"--plugin", FakePlugin(), "--fil", MinFil(), "--in", mismatch});
    EXPECT_EQ(wrongLength.exitCode, 3) << wrongLength.err;
    // Standard output has to stay empty, so a caller that reads it gets no partial script along
    // with the error code.
    EXPECT_EQ(wrongLength.out, "");

    const std::string thrown = dir.write("throw.txt", "throw");
    const auto exception = qorvtest::RunProcess(
        Converter(), {"--plugin", FakePlugin(), "--fil", MinFil(), "--in", thrown});
    // The same code as for the keyword failures above: an exception from the plug-in ends in 2
    // whichever plug-in threw it.
    EXPECT_EQ(exception.exitCode, 2) << exception.err;
    // キーワードがありません, thrown as Shift-JIS, shown as UTF-8.
    EXPECT_NE(exception.err.find("\xE3\x82\xAD\xE3\x83\xBC\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89"
                                 "\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B"
                                 "\xE3\x82\x93"),
              std::string::npos)
        << exception.err;
}

} // namespace
