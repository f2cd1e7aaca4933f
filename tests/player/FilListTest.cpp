// The player's own FIL list against copies of the stub converter in folder trees built by each
// test: loading in name order, duplicate names, failed loads, conversions, linked folders and
// the text-filter directive. NULL driver, no display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "BinDir.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "TempDir.h"
#include "foundation/TextEncoding.h"

namespace {

namespace fs = std::filesystem;
using qorv::QorvPlayer;
using qorv::QorvPlayerTestAccess;

std::string StubFolder() {
    return qorvtest::BinDir() + "/plugins/test/fil_stub";
}

std::wstring Wide(const std::string &utf8) {
    std::wstring wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

std::wstring WideOrEmpty(const wchar_t *text) {
    return text != nullptr ? std::wstring(text) : std::wstring(L"<null>");
}

//! A description naming the stub library beside it.
std::string Description(const std::string &name, const std::string &staging,
                        const std::string &engine = "libqorv_fil_stub.so") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<filDescription>\n  <name>" + name +
           "</name>\n  <engine>" + engine + "</engine>\n  " + staging + "\n</filDescription>\n";
}

//! What the stub writes for `lines` with no range (its comment rules).
std::wstring StubText(int stagingLength, const std::vector<std::wstring> &lines) {
    std::wstring text =
        L"//! QORV Version 3.0\n// staging " + std::to_wstring(stagingLength) + L"\n";
    for (const std::wstring &line : lines) {
        text += L"// " + line + L"\n";
    }
    return text;
}

// The staging element of stub.fil, tags included, is 104 characters long;
// "<staging><top/></staging>" is 25 and "<staging><o/></staging>" 23.
const int kStubStaging = 104;
const int kTopStaging = 25;

class FilList : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        player_.reset(qorv::createQorvplayer(160, 120, false));
        access_.reset(new QorvPlayerTestAccess(*player_));
        ASSERT_TRUE(access_->CanVideoEngineBeUsed());
    }
    void TearDown() override {
        access_.reset();
        player_.reset();
        unsetenv("QORV_FIL_STUB_CALLS");
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }

    //! Copies the built stub library into `folder` (made when missing).
    static void CopyLibrary(const std::string &folder,
                            const std::string &library = "libqorv_fil_stub.so") {
        fs::create_directories(folder);
        fs::copy_file(StubFolder() + "/" + library, folder + "/" + library,
                      fs::copy_options::overwrite_existing);
    }
    //! Copies stub.fil as `name` into `folder`, with the library beside it.
    static std::string CopyStub(const std::string &folder, const std::string &name) {
        CopyLibrary(folder);
        fs::copy_file(StubFolder() + "/stub.fil", folder + "/" + name);
        return folder + "/" + name;
    }
    //! Writes a description into `folder`, with the library beside it.
    static std::string WriteFil(const qorvtest::TempDir &dir, const std::string &relative,
                                const std::string &bytes) {
        const std::string path = dir.write(relative, bytes);
        CopyLibrary(fs::path(path).parent_path().string());
        return path;
    }

    //! The tree of three: a/b/deep.fil ("Stub", stub.fil itself), m/OTHER.FIL ("Other"),
    //! top.fil ("Stub" again, another staging text), with a file that is no description.
    void BuildTree() {
        CopyStub(tree_.file("a/b"), "deep.fil");
        WriteFil(tree_, "m/OTHER.FIL", Description("Other", "<staging><o/></staging>"));
        tree_.write("m/readme.txt", "not a description\n");
        WriteFil(tree_, "top.fil", Description("Stub", "<staging><top/></staging>"));
    }
    std::wstring Tree() const { return Wide(tree_.path()); }

    //! The whole output of a two-call conversion.
    std::wstring Convert(const std::wstring &input, const wchar_t *name, bool setup,
                         std::int32_t start = -1, std::int32_t end = -1) {
        auto call = [&](wchar_t *out, std::size_t size) {
            return setup ? player_->filProcess(input.c_str(), name, out, size, start, end)
                         : player_->filProcessNoSetup(input.c_str(), name, out, size, start, end);
        };
        const qorv::uINT32 size = call(nullptr, 0);
        if (size == 0) {
            return L"<none>";
        }
        std::vector<wchar_t> buffer(size, L'#');
        const qorv::uINT32 length = call(buffer.data(), buffer.size());
        EXPECT_EQ(length, size - 1);
        return std::wstring(buffer.data(), length);
    }

    playertest::FixtureFolder folder_;
    qorvtest::TempDir tree_;
    std::unique_ptr<QorvPlayer> player_;
    std::unique_ptr<QorvPlayerTestAccess> access_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

TEST_F(FilList, TreeLoadsInNameOrderAndCounts) {
    BuildTree();
    EXPECT_EQ(player_->loadFilFromPath(Tree().c_str(), true), 3u);
    ASSERT_EQ(player_->getNumberOfLoadedFil(), 3u);
    // "a" < "libqorv_fil_stub.so" < "m" < "top.fil", whatever order the disk lists.
    EXPECT_EQ(WideOrEmpty(player_->getFilName(0)), L"Stub");
    EXPECT_EQ(WideOrEmpty(player_->getFilName(1)), L"Other");
    EXPECT_EQ(WideOrEmpty(player_->getFilName(2)), L"Stub");
    EXPECT_EQ(player_->getFilName(3), nullptr);
    EXPECT_EQ(player_->getFilName(0xFFFFFFFFu), nullptr);

    EXPECT_EQ(WideOrEmpty(player_->getFilPath(L"Stub")), Tree() + L"/a/b/");
    EXPECT_EQ(WideOrEmpty(player_->getFilPath(L"Other")), Tree() + L"/m/");
    EXPECT_EQ(player_->getFilPath(L"stub"), nullptr); // names compare exactly
    EXPECT_EQ(player_->getFilPath(nullptr), nullptr);
    EXPECT_TRUE(player_->getFilExist(L"Other"));
    EXPECT_FALSE(player_->getFilExist(L"OTHER"));
    EXPECT_FALSE(player_->getFilExist(nullptr));

    // Without clearing, the same tree loads again after the first three.
    EXPECT_EQ(player_->loadFilFromPath(Tree().c_str(), false), 6u);
    EXPECT_EQ(WideOrEmpty(player_->getFilName(3)), L"Stub");
    EXPECT_EQ(WideOrEmpty(player_->getFilName(5)), L"Stub");
    // Clearing first leaves only the new ones.
    EXPECT_EQ(player_->loadFilFromPath(Tree().c_str(), true), 3u);
    // A sub-folder alone adds its own one; the answer is still the total.
    EXPECT_EQ(player_->loadFilFromPath(Wide(tree_.file("m/")).c_str(), false), 4u);
    EXPECT_EQ(player_->loadFilFromPath(nullptr, false), 4u);
    EXPECT_EQ(player_->loadFilFromPath(nullptr, true), 0u);
}

TEST_F(FilList, DuplicateNamesReachTheFirstLoaded) {
    BuildTree();
    ASSERT_EQ(player_->loadFilFromPath(Tree().c_str(), true), 3u);
    const std::wstring input = L"line one\nline two";

    EXPECT_EQ(access_->FilProcessByName(L"Stub"), access_->FilList()[0]);
    EXPECT_EQ(Convert(input, L"Stub", true), StubText(kStubStaging, {L"line one", L"line two"}));

    EXPECT_TRUE(player_->removeFil(L"Stub"));
    EXPECT_EQ(player_->getNumberOfLoadedFil(), 2u);
    EXPECT_EQ(WideOrEmpty(player_->getFilName(0)), L"Other");
    // The other "Stub" is reachable now.
    EXPECT_TRUE(player_->getFilExist(L"Stub"));
    EXPECT_EQ(WideOrEmpty(player_->getFilPath(L"Stub")), Tree() + L"/");
    EXPECT_EQ(Convert(input, L"Stub", true), StubText(kTopStaging, {L"line one", L"line two"}));

    EXPECT_TRUE(player_->removeFil(L"Stub"));
    EXPECT_FALSE(player_->getFilExist(L"Stub"));
    EXPECT_FALSE(player_->removeFil(L"Stub"));
    EXPECT_FALSE(player_->removeFil(nullptr));
    EXPECT_EQ(player_->getNumberOfLoadedFil(), 1u);
    EXPECT_EQ(WideOrEmpty(player_->getFilName(0)), L"Other");

    player_->removeFilAll();
    EXPECT_EQ(player_->getNumberOfLoadedFil(), 0u);
    EXPECT_EQ(player_->getFilName(0), nullptr);
    EXPECT_FALSE(access_->DeleteFilProcessByName(L"Other"));
}

TEST_F(FilList, FindReportsLoadsFromTheFolderItselfOnly) {
    BuildTree();
    // Only a/b holds a description: loaded, but not from "a" itself.
    EXPECT_FALSE(access_->FindFilFromPath(Wide(tree_.file("a")).c_str()));
    EXPECT_EQ(player_->getNumberOfLoadedFil(), 1u);
    EXPECT_TRUE(access_->FindFilFromPath(Wide(tree_.file("a/b/")).c_str()));
    EXPECT_EQ(player_->getNumberOfLoadedFil(), 2u);
    // ".fil" in any case; backslashes separate as well as slashes.
    EXPECT_TRUE(access_->FindFilFromPath((Tree() + L"\\m").c_str()));
    EXPECT_EQ(player_->getNumberOfLoadedFil(), 3u);
    EXPECT_EQ(WideOrEmpty(player_->getFilName(2)), L"Other");

    // Nothing to search: a null text, a missing folder, a pattern, a file.
    const std::vector<std::wstring> none = {Tree() + L"/missing", Tree() + L"/*.fil",
                                            Tree() + L"/top.fil", Tree() + L"/m/*.*"};
    EXPECT_FALSE(access_->FindFilFromPath(nullptr));
    for (const std::wstring &folder : none) {
        EXPECT_FALSE(access_->FindFilFromPath(folder.c_str()));
    }
    EXPECT_EQ(player_->getNumberOfLoadedFil(), 3u);
}

TEST_F(FilList, EmptyFolderTextSearchesTheCurrentFolder) {
    // The fixture folder is the current one.
    CopyStub(folder_.dir().path(), "here.fil");
    EXPECT_TRUE(access_->FindFilFromPath(L""));
    ASSERT_EQ(player_->getNumberOfLoadedFil(), 1u);
    EXPECT_EQ(WideOrEmpty(player_->getFilPath(L"Stub")), Wide(folder_.dir().path() + "/"));
    EXPECT_EQ(player_->loadFilFromPath(L"", false), 2u);
}

TEST_F(FilList, FailedLoadsLeaveTheListUnchanged) {
    const std::string good = CopyStub(tree_.path(), "good.fil");
    CopyLibrary(tree_.path(), "libqorv_fil_no_export.so");
    const std::string noExport = tree_.write(
        "noexport.fil", Description("NoExport", "<staging/>", "libqorv_fil_no_export.so"));
    const std::string broken = tree_.write("broken.fil", "<filDescription><name>Broken</name>\n");
    const std::string missingLibrary =
        tree_.write("missing.fil", Description("Missing", "<staging/>", "libnothing.so"));

    for (const std::string &path : {noExport, broken, missingLibrary}) {
        EXPECT_EQ(player_->loadFil(Wide(path).c_str()), nullptr) << path;
        EXPECT_EQ(player_->getNumberOfLoadedFil(), 0u) << path;
    }
    EXPECT_EQ(player_->loadFil(nullptr), nullptr);
    EXPECT_EQ(player_->loadFil(Wide(tree_.path()).c_str()), nullptr); // a folder
    EXPECT_EQ(player_->loadFil(Wide(tree_.file("none.fil")).c_str()), nullptr);
    EXPECT_EQ(player_->getNumberOfLoadedFil(), 0u);

    const wchar_t *name = player_->loadFil(Wide(good).c_str());
    EXPECT_EQ(WideOrEmpty(name), L"Stub");
    EXPECT_EQ(name, player_->getFilName(0)); // the binding's own text

    // The broken description ends neither the walk nor the load of the others.
    EXPECT_EQ(player_->loadFilFromPath(Tree().c_str(), true), 1u);
    EXPECT_EQ(WideOrEmpty(player_->getFilName(0)), L"Stub");

    const std::vector<std::string> lines = folder_.LogLines();
    EXPECT_GE(
        playertest::CountContaining(lines, "QorvPlayer: the FIL '" + broken + "' was not loaded"),
        2)
        << "the broken description is logged at each load";
}

// What is no regular file is told by name and cause at once: a FIFO with no writer is never
// waited for.
TEST_F(FilList, WhatIsNoFileIsToldAndNotWaitedFor) {
    const std::string fifo = tree_.file("pipe.fil");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char *cause;
    };
    const Case cases[] = {{fifo, "not a regular file"},
                          {tree_.path(), "a folder, not a file"},
                          {tree_.file("none.fil"), "not found"}};
    for (const Case &c : cases) {
        std::future<const wchar_t *> loaded = std::async(
            std::launch::async, [&] { return player_->loadFil(Wide(c.path).c_str()); });
        if (loaded.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << c.path << ": the load waits";
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            loaded.wait();
            if (writer >= 0)
                close(writer);
        }
        EXPECT_EQ(loaded.get(), nullptr) << c.path;
        EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), "QorvPlayer: the FIL '" + c.path +
                                                                      "' was not loaded: " +
                                                                      c.cause),
                  1)
            << c.path;
    }
    EXPECT_EQ(player_->getNumberOfLoadedFil(), 0u);
}

TEST_F(FilList, LinkedFoldersAreNotFollowed) {
    CopyStub(tree_.path(), "stub.fil");
    CopyStub(tree_.file("sub"), "again.fil");
    ASSERT_EQ(symlink("..", tree_.file("sub/loop").c_str()), 0);
    // A linked folder with a description of its own is left out too.
    qorvtest::TempDir elsewhere;
    CopyStub(elsewhere.path(), "far.fil");
    ASSERT_EQ(symlink(elsewhere.path().c_str(), tree_.file("far").c_str()), 0);
    // A link to a description file is an ordinary file.
    ASSERT_EQ(
        symlink((elsewhere.path() + "/far.fil").c_str(), tree_.file("sub/linked.fil").c_str()), 0);

    EXPECT_EQ(player_->loadFilFromPath(Tree().c_str(), true), 3u);
    EXPECT_EQ(WideOrEmpty(player_->getFilPath(L"Stub")), Tree() + L"/");
    EXPECT_EQ(player_->loadFilFromPath(Tree().c_str(), false), 6u);
    // Named directly, a linked folder is searched.
    EXPECT_TRUE(access_->FindFilFromPath(Wide(tree_.file("far")).c_str()));
    EXPECT_EQ(player_->getNumberOfLoadedFil(), 7u);
}

TEST_F(FilList, ConversionsThroughTheStub) {
    BuildTree();
    ASSERT_EQ(player_->loadFilFromPath(Tree().c_str(), true), 3u);
    const std::wstring input = L"first\nsecond";
    const std::wstring expected = L"//! QORV Version 3.0\n"
                                  L"// staging 104\n"
                                  L"// first\n"
                                  L"// second\n";
    // The sizing call: the length + 1.
    EXPECT_EQ(player_->filProcess(input.c_str(), L"Stub", nullptr, 0, -1, -1), expected.size() + 1);
    EXPECT_EQ(player_->filProcessNoSetup(input.c_str(), L"Stub", nullptr, 0, -1, -1),
              expected.size() + 1);
    // The filling call: the length and the text.
    std::vector<wchar_t> buffer(expected.size() + 1, L'#');
    EXPECT_EQ(player_->filProcess(input.c_str(), L"Stub", buffer.data(), buffer.size(), -1, -1),
              expected.size());
    EXPECT_EQ(std::wstring(buffer.data()), expected);
    EXPECT_EQ(Convert(input, L"Stub", false), expected);

    // The range reaches the plug-in in its order: start, end.
    EXPECT_EQ(Convert(input, L"Stub", true, 2, -1), L"//! QORV Version 3.0\n"
                                                    L"// staging 104\n"
                                                    L"// first\n"
                                                    L"playfromhere()\n"
                                                    L"// second\n");
    EXPECT_EQ(Convert(input, L"Stub", true, -1, 1), L"//! QORV Version 3.0\n"
                                                    L"// staging 104\n"
                                                    L"// first\n"
                                                    L"end()\n"
                                                    L"// second\n");
    EXPECT_EQ(Convert(input, L"Other", true), StubText(23, {L"first", L"second"}));
}

TEST_F(FilList, UnknownNamesCallNothing) {
    BuildTree();
    ASSERT_EQ(player_->loadFilFromPath(Tree().c_str(), true), 3u);
    const std::string calls = tree_.file("calls.txt");
    setenv("QORV_FIL_STUB_CALLS", calls.c_str(), 1);
    std::vector<wchar_t> buffer(64, L'#');
    for (const wchar_t *name : {L"Nope", L"stub", L""}) {
        EXPECT_EQ(player_->filProcess(L"x", name, nullptr, 0, -1, -1), 0u);
        EXPECT_EQ(player_->filProcess(L"x", name, buffer.data(), buffer.size(), -1, -1), 0u);
        EXPECT_EQ(player_->filProcessNoSetup(L"x", name, nullptr, 0, -1, -1), 0u);
    }
    EXPECT_EQ(player_->filProcess(L"x", nullptr, nullptr, 0, -1, -1), 0u);
    EXPECT_EQ(buffer[0], L'#');
    EXPECT_FALSE(fs::exists(calls));

    // The record works: a known name calls the plug-in once a call.
    EXPECT_GT(player_->filProcess(L"x", L"Stub", nullptr, 0, -1, -1), 0u);
    EXPECT_GT(player_->filProcessNoSetup(L"x", L"Other", buffer.data(), buffer.size(), -1, -1), 0u);
    EXPECT_EQ(qorvtest::TempDir::read(calls), "fil_process size\nfil_process fill\n");
}

// ---- the text-filter directive, with no plug-in loaded ----

struct NameRow {
    const char *label;
    const wchar_t *text;
    bool withBuffer;
    std::size_t size;
    qorv::uINT32 result;
    std::wstring stored; // what the buffer holds after the call
};

void PrintTo(const NameRow &row, std::ostream *out) {
    *out << row.label;
}

class FilNameFromText : public FilList, public ::testing::WithParamInterface<NameRow> {};

TEST_P(FilNameFromText, CopiesWithinTheSize) {
    const NameRow &row = GetParam();
    ASSERT_EQ(player_->getNumberOfLoadedFil(), 0u);
    // Guards beyond the size show any write past it.
    std::vector<wchar_t> buffer(row.size + 4, L'#');
    const qorv::uINT32 result =
        player_->getFilNameFromText(row.text, row.withBuffer ? buffer.data() : nullptr, row.size);
    EXPECT_EQ(result, row.result);
    if (row.withBuffer && row.size > 0) {
        EXPECT_EQ(std::wstring(buffer.data()), row.stored);
    }
    const std::size_t written = row.withBuffer && row.size > 0 ? row.stored.size() + 1 : 0;
    ASSERT_LE(written, row.size);
    for (std::size_t i = written; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], L'#') << "position " << i;
    }
}

const wchar_t kAbc[] = L"//!textfilter=\"abc\"\nline\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, FilNameFromText,
    ::testing::Values(NameRow{"NoBuffer", kAbc, false, 0, 4, L""},
                      NameRow{"NoBufferWithSize", kAbc, false, 10, 4, L""},
                      NameRow{"SizeZero", kAbc, true, 0, 4, L""},
                      NameRow{"SizeOne", kAbc, true, 1, 0, L""},
                      NameRow{"SizeThree", kAbc, true, 3, 2, L"ab"},
                      NameRow{"SizeFour", kAbc, true, 4, 3, L"abc"},
                      NameRow{"SizeTen", kAbc, true, 10, 3, L"abc"},
                      NameRow{"OneLine", L"//!textfilter=\"abc\"", true, 10, 3, L"abc"},
                      NameRow{"NoDirective", L"plain()\n", false, 0, 1, L""},
                      NameRow{"NoDirectiveBuffer", L"plain()\n", true, 5, 0, L""},
                      NameRow{"Null", nullptr, false, 0, 1, L""}),
    [](const ::testing::TestParamInfo<NameRow> &info) { return std::string(info.param.label); });

TEST_F(FilList, TextWithoutFilter) {
    const wchar_t *twoLines = L"//!textfilter=\"abc\"\nsecond()\n";
    EXPECT_EQ(player_->getFilTextWithoutFilter(twoLines), twoLines + 20);
    EXPECT_EQ(std::wstring(player_->getFilTextWithoutFilter(twoLines)), L"second()\n");
    const wchar_t *oneLine = L"//!textfilter=\"abc\"";
    EXPECT_EQ(player_->getFilTextWithoutFilter(oneLine), oneLine + std::wcslen(oneLine));
    const wchar_t *plain = L"plain()\nsecond()\n";
    EXPECT_EQ(player_->getFilTextWithoutFilter(plain), plain);
    EXPECT_EQ(player_->getFilTextWithoutFilter(nullptr), nullptr);
}

} // namespace
