// The control's FIL engine without a display: the plug-in search over two roots, conversions
// through fixture plug-ins and network converters, and the play text a FIL target gives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

#include "HttpTestServer.h"
#include "OpenTestSupport.h"
#include "ProcessorStretch.h"
#include "TempDir.h"
#include "foundation/QorvException.h"
#include "vynplayerax/ControlHttpAccess.h"
#include "vynplayerax/ConverterExchange.h"
#include "vynplayerax/FilEngine.h"
#include "vynplayerax/ScriptOpening.h"

namespace {

using qorvpltest::Description;
using qorvpltest::FilTree;
using qorvpltest::ScriptedBoxes;
using qorvpltest::Utf8;
using qorvpltest::Wide;
using vynaxtest::Box;

// Goes with a search that returns true but loads nothing. The other message goes with a search
// that returns false.
const wchar_t kNoPlugins[] = L"pluginsフォルダ内に、FILプラグインがありません。";
const wchar_t kSearchFailed[] = L"FILプラグインの検索に失敗しました。";

//! What the echo fixture makes of a segment (no start or end line).
std::wstring Echoed(const std::wstring &text) {
    // Adds no line end after the text, because a segment brings its own: Echoed(L"line\n") ends in
    // "// text line\n". Results of several segments can therefore be joined with a plain +.
    return L"//! QORV Version 3.0\n// range -1 -1\n// staging " + Wide(qorvpltest::kStaging) +
           L"\n// text " + text;
}

// Gives the candidates the engine knows, in the order of the candidates, so a comparison says what
// was loaded but nothing about the order of loading.
std::vector<std::wstring> Names(const vynplayerax::FilEngine &engine,
                                const std::vector<std::wstring> &candidates) {
    std::vector<std::wstring> names;
    for (const std::wstring &name : candidates)
        if (engine.FindFil(name) != nullptr)
            names.push_back(name);
    return names;
}

// ---- Search ---------------------------------------------------------------------------------

TEST(OpeningSearch, BothMessages) {
    {
        // Each half has its own boxes in its own block, so the second does not see the message of
        // the first.
        ScriptedBoxes boxes(qorvpltest::Oks());
        qorvtest::TempDir first, second;
        vynplayerax::FilEngine engine;
        // Neither root has a plugins folder, and that is what makes the search itself fail.
        EXPECT_FALSE(engine.SearchPlugins(Wide(first.path()), Wide(second.path())));
        EXPECT_EQ(std::vector<std::string>({Box(kSearchFailed)}), boxes.Shown());
    }
    {
        ScriptedBoxes boxes(qorvpltest::Oks());
        qorvtest::TempDir first, second;
        // One root with the folder is enough for the search to succeed, even when the only plug-in
        // folder holds no description.
        second.write("plugins/filter/empty/readme.txt", "no description here");
        vynplayerax::FilEngine engine;
        EXPECT_TRUE(engine.SearchPlugins(Wide(first.path()), Wide(second.path())));
        EXPECT_EQ(0, engine.Count());
        EXPECT_EQ(std::vector<std::string>({Box(kNoPlugins)}), boxes.Shown());
    }
}

TEST(OpeningSearch, OnlyWhatCannotBeUsedIsLeftOut) {
    ScriptedBoxes boxes(qorvpltest::Oks());
    FilTree tree;
    tree.Plugin(0, "a-echo", "Echo", "echo");
    // The upper-case ending must be found as well. The engine knows the plug-in by the name in its
    // description, Upper, not by its file or folder.
    tree.Add(0, "b-upper", "UPPER.FIL", Description("Upper", "libfil_echo.so"), "echo");
    // A broken description and a library without the entry cost their folders, silently.
    tree.Add(1, "broken", "broken.fil", "<filDescription><name>Broken");
    tree.Plugin(1, "noexport", "NoExport", "noexport");
    // A library that is none is reported; the folders after it still load.
    const std::string foreign =
        tree.Add(1, "c-foreign", "foreign.fil", Description("Foreign", "libforeign.so"));
    // Puts plain text in the library's place, so the description is good and only loading the
    // library can fail.
    tree.Root(1).write("plugins/filter/c-foreign/libforeign.so", "not a library");
    tree.Plugin(1, "d-again", "Again", "again");
    vynplayerax::FilEngine engine;
    EXPECT_TRUE(engine.SearchPlugins(tree.RootW(0), tree.RootW(1)));
    // Echo, Upper and Again out of six folders. Again sits behind the three bad ones in the second
    // root, so it shows that the search goes on after a failure.
    EXPECT_EQ(3, engine.Count());
    EXPECT_EQ(std::vector<std::wstring>({L"Echo", L"Upper", L"Again"}),
              Names(engine, {L"Echo", L"Upper", L"Broken", L"NoExport", L"Foreign", L"Again"}));
    // The only box of the whole search, with the full path of the library; the broken description
    // and the missing entry must add none.
    EXPECT_EQ(std::vector<std::string>({Box(L"「" + tree.Folder(1, "c-foreign") +
                                            L"/libforeign.so」の読み込みに失敗しました。")}),
              boxes.Shown());
}

TEST(OpeningSearch, LinkedFoldersAreNotFollowed) {
    ScriptedBoxes boxes(qorvpltest::Oks());
    FilTree tree;
    qorvtest::TempDir elsewhere;
    FilTree other;
    other.Plugin(0, "echo", "Echo", "echo");
    // Creates plugins/filter in the second root. Without it the link could not be made there, and
    // the search would fail instead of finding nothing.
    tree.Root(1).write("plugins/filter/.keep", "");
    // The target is a complete, working echo plug-in, so a count of 0 can only come from the link
    // not being followed.
    ASSERT_EQ(0, symlink(Utf8(other.Folder(0, "echo")).c_str(),
                         tree.Root(1).file("plugins/filter/linked").c_str()));
    vynplayerax::FilEngine engine;
    EXPECT_TRUE(engine.SearchPlugins(tree.RootW(0), tree.RootW(1)));
    EXPECT_EQ(0, engine.Count());
    EXPECT_EQ(std::vector<std::string>({Box(kNoPlugins)}), boxes.Shown());
}

// ---- Conversion -----------------------------------------------------------------------------

class OpeningConvert : public ::testing::Test {
protected:
    // Spreads five plug-ins over the two roots; the tests name them by their descriptions.
    // defaultFil takes the text that stands before any directive. The checks are fatal since a
    // missing plug-in would make later results misleading.
    void SetUp() override {
        tree_.Plugin(0, "default", "defaultFil", "echo");
        tree_.Plugin(0, "echo", "Echo", "echo");
        tree_.Plugin(1, "again", "Again", "again");
        tree_.Plugin(1, "ape", "Ape", "ape");
        tree_.Plugin(1, "throws", "Throws", "throws");
        ASSERT_TRUE(engine_.SearchPlugins(tree_.RootW(0), tree_.RootW(1)));
        ASSERT_EQ(5, engine_.Count());
        ASSERT_EQ(std::vector<std::string>(), boxes_.Shown());
    }
    // Runs after every test of this fixture and of those derived from it, so failed and throwing
    // conversions are also held to leaving no temporary file.
    void TearDown() override {
        EXPECT_EQ(std::vector<std::string>(), vynaxtest::LeftTemporaryFiles());
    }
    //! Converts `text` written to a file; `base_` and `output_` get the results.
    bool Convert(const std::wstring &text, int limit = 100) {
        const std::string path = dir_.write("script.fis", Utf8(text));
        // A marker the engine has to replace: tests that expect an empty output would fail if a
        // conversion left the caller's string alone.
        output_ = L"unchanged";
        base_ = L"";
        // The limit is what DepthLimits varies; the 0 before it is the same for every test here.
        return engine_.ConvertFilScript(Wide(path), 0, limit, output_, base_);
    }
    std::wstring Folder(int root, const std::string &name) const {
        // The base folder comes back with a slash at its end, which the tree's own paths lack.
        return tree_.Folder(root, name) + L"/";
    }

    FilTree tree_;
    qorvtest::TempDir dir_;
    ScriptedBoxes boxes_{qorvpltest::Oks()};
    // Declared after the tree and the boxes, so it is destroyed before them: the plug-in files are
    // still there and boxes are still caught while the engine goes away.
    vynplayerax::FilEngine engine_;
    std::wstring output_;
    std::wstring base_;
};

TEST_F(OpeningConvert, SegmentsGoThroughTheirPluginsAndTheLastOneGivesTheBase) {
    // "say hi" stands before any directive and goes to defaultFil; the directive line itself is in
    // neither segment. The base is Echo's folder, the last plug-in used, and not the default's.
    EXPECT_TRUE(Convert(L"say hi\n//!textfilter=\"Echo\"\nline\n"));
    EXPECT_EQ(Echoed(L"say hi\n") + Echoed(L"line\n"), output_);
    EXPECT_EQ(Folder(0, "echo"), base_);
    EXPECT_EQ(std::vector<std::string>(), boxes_.Shown());
}

TEST_F(OpeningConvert, DepthLimits) {
    struct Row {
        int limit;
        int count; // "again N" comes back as FIL text N times
        bool converted;
    };
    // A script converts while the count does not exceed the limit. With limit 1, "again 1" comes
    // back as "again 0" one level down and is echoed; "again 2" would need a second level and is
    // refused.
    const Row rows[] = {{0, 0, true},  {0, 1, false},    {1, 1, true},
                        {1, 2, false}, {100, 100, true}, {100, 101, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.limit) + " " + std::to_string(row.count));
        const bool converted = Convert(
            L"//!textfilter=\"Again\"\nagain " + std::to_wstring(row.count) + L"\n", row.limit);
        EXPECT_EQ(row.converted, converted);
        // The last level echoes "again 0" as the script; a failure at the limit says nothing.
        EXPECT_EQ(row.converted ? Echoed(L"again 0\n") : L"", output_);
        // Set in both outcomes: a conversion that runs into the limit still reports the folder of
        // the plug-in it was using.
        EXPECT_EQ(Folder(1, "again"), base_);
    }
    EXPECT_EQ(std::vector<std::string>(), boxes_.Shown());
}

TEST_F(OpeningConvert, AFailureKeepsWhatWasConverted) {
    // The missing plug-in ends the whole conversion. "three" is not converted although its plug-in
    // exists, and only the part before the failure stays in the output.
    EXPECT_FALSE(Convert(L"//!textfilter=\"Echo\"\none\n//!textfilter=\"Nope\"\ntwo\n"
                         L"//!textfilter=\"Echo\"\nthree\n"));
    EXPECT_EQ(Echoed(L"one\n"), output_);
    EXPECT_EQ(std::vector<std::string>({Box(L"FILプラグイン「Nope」が存在しません。")}),
              boxes_.Shown());
}

TEST_F(OpeningConvert, AnUnquotedNameMatchesNothingAndThereIsNoFallback) {
    EXPECT_FALSE(Convert(L"//!textfilter=Echo\nline\n"));
    EXPECT_EQ(L"", output_);
    // Without quotes the name runs to the end of the line and takes the line break with it, as the
    // box shows. defaultFil is loaded but does not step in for a name that is not found.
    EXPECT_EQ(std::vector<std::string>({Box(L"FILプラグイン「Echo\n」が存在しません。")}),
              boxes_.Shown());
}

TEST_F(OpeningConvert, ApescriptFailsEvenBesideTheScriptHeader) {
    // The Ape segment contains the script header itself, and its result is refused all the same.
    EXPECT_FALSE(Convert(L"//!textfilter=\"Echo\"\nok\n//!textfilter=\"Ape\"\n//! QORV\n"));
    EXPECT_EQ(Echoed(L"ok\n"), output_);
    // Output and base part ways here: the output keeps only what Echo made, while the base already
    // names the plug-in that failed.
    EXPECT_EQ(Folder(1, "ape"), base_);
    EXPECT_EQ(
        std::vector<std::string>({Box(L"FilスクリプトからQORVスクリプトの生成に失敗しました。")}),
        boxes_.Shown());
}

TEST_F(OpeningConvert, APluginsOwnExceptionPassesOn) {
    // The exception reaches the caller as it is, without a box; the fixture's TearDown still looks
    // for left files.
    EXPECT_THROW(Convert(L"//!textfilter=\"Throws\"\nline\n"), qorv::QorvException);
    EXPECT_EQ(std::vector<std::string>(), boxes_.Shown());
}

// The play text of a FIL target: every character survives the way to the plug-in and back,
// and no temporary file stays, whatever happened.
TEST_F(OpeningConvert, PrepareScriptKeepsEveryCharacterAndLeavesNoFile) {
    vynplayerax::PlaySession session;
    session.loaded = 1;
    session.kind = vynplayerax::SCRIPT_KIND_FIL;
    session.filLimit = 100;
    // Written with CR LF, but the play text expected below has LF alone, and the last character is
    // still followed by just one line break.
    session.scriptText = L"//!textfilter=\"Echo\"\r\n한국어 😀 ①\r\n";
    EXPECT_EQ(1, vynplayerax::ScriptOpening(session, engine_).PrepareScript());
    EXPECT_EQ(Echoed(L"한국어 😀 ①\n"), session.playText);
    // The base folder of the conversion is handed on as the second search folder of the session.
    EXPECT_EQ(Folder(0, "echo"), session.searchFolders[1]);
    EXPECT_EQ(std::vector<std::string>(), vynaxtest::LeftTemporaryFiles());

    // A failed conversion plays what it converted; the flag stays.
    session.scriptText = L"//!textfilter=\"Echo\"\na\n//!textfilter=\"Ape\"\nb\n";
    // 0 reports the failure, yet playText holds the converted first segment, so the return value
    // does not say whether there is something to play.
    EXPECT_EQ(0, vynplayerax::ScriptOpening(session, engine_).PrepareScript());
    EXPECT_EQ(Echoed(L"a\n"), session.playText);
    EXPECT_EQ(1, session.loaded);
    EXPECT_EQ(std::vector<std::string>(), vynaxtest::LeftTemporaryFiles());

    session.scriptText = L"//!textfilter=\"Throws\"\nx\n";
    EXPECT_THROW(vynplayerax::ScriptOpening(session, engine_).PrepareScript(), qorv::QorvException);
    EXPECT_EQ(std::vector<std::string>(), vynaxtest::LeftTemporaryFiles());

    // Not loaded: no play text; a plain script plays as read.
    session.loaded = 0;
    // The play text of the earlier conversion is still in the session, so the empty string below
    // shows that it is cleared and not just left unset.
    EXPECT_EQ(0, vynplayerax::ScriptOpening(session, engine_).PrepareScript());
    EXPECT_EQ(L"", session.playText);
    session.loaded = 1;
    // The same session as before, but a script of this kind needs no plug-in: no header or echo is
    // added, and the result is 1.
    session.kind = vynplayerax::SCRIPT_KIND_SCRIPT;
    session.scriptText = L"wait(time=1.0)\n";
    EXPECT_EQ(1, vynplayerax::ScriptOpening(session, engine_).PrepareScript());
    EXPECT_EQ(L"wait(time=1.0)\n", session.playText);
}

// ---- Network converters ---------------------------------------------------------------------

class OpeningNetwork : public OpeningConvert {
protected:
    std::wstring Url(const std::string &path) const { return Wide(server_.url(path)); }
    std::wstring Directive(const std::string &path) const {
        // No plug-in is called Net. With a network address the segment goes to that address, and
        // the name only returns in the "UseName=Net" line.
        return L"//!textfilter=\"Net\" network=\"" + Url(path) + L"\"\n";
    }
    qorvtest::HttpTestServer server_;
};

TEST_F(OpeningNetwork, ProbeAnswers) {
    struct Row {
        const char *probe;
        bool converted;
    };
    // The probe's answer is taken from the address. "ok" and "Okay" pass, so neither the case nor
    // an exact match matters; an empty answer counts as a refusal.
    const Row rows[] = {{"OK", true}, {"ok", true}, {"Okay", true}, {"NG", false}, {"", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.probe);
        // Boxes and requests add up over the rows, so each row compares with the counts taken
        // before it.
        const std::size_t before = boxes_.Shown().size();
        const int requests = server_.requests();
        const std::string address = std::string("converter/probe/") + row.probe + "/x";
        EXPECT_EQ(row.converted, Convert(Directive(address) + L"line\n"));
        if (row.converted) {
            EXPECT_EQ(L"//! QORV Version 3.0\n// USE=FIL\n// UseName=Net\nline\n", output_);
            // The base is the address up to and including its last slash:
            // ".../converter/probe/OK/x" gives ".../converter/probe/OK/".
            EXPECT_EQ(Url("converter/probe/") + Wide(row.probe) + L"/", base_);
            EXPECT_EQ(before, boxes_.Shown().size());
            // One request for the probe and one for the post.
            EXPECT_EQ(requests + 2, server_.requests());
        } else {
            EXPECT_EQ(L"", output_);
            // Fatal, because back() below needs at least one box.
            ASSERT_EQ(before + 1, boxes_.Shown().size());
            EXPECT_EQ(Box(L"有効なネットワークアドレスが指定されていません。"),
                      boxes_.Shown().back());
            EXPECT_EQ(requests + 1, server_.requests()); // no post
        }
    }
}

TEST_F(OpeningNetwork, ThePostCarriesTheSegmentAndEveryCharacter) {
    // A local segment and a network one share an output, joined in script order. The characters &
    // = + % have a meaning of their own in form data and must come back as plain text.
    EXPECT_TRUE(Convert(L"//!textfilter=\"Echo\"\nlocal\n" + Directive("converter/fields/c") +
                        L"한국어 😀 ①\n& = + %\n"));
    EXPECT_EQ(Echoed(L"local\n") +
                  L"//! QORV Version 3.0\n// USE=FIL\n// UseName=Net\n한국어 😀 ①\n& = + %\n",
              output_);
    EXPECT_EQ(Url("converter/fields/"), base_);
    const std::vector<qorvtest::HttpTestServer::Request> log = server_.requestLog();
    // Two requests in all, so the local segment asked the server nothing; also checked first
    // because both entries are read below.
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("GET", log[0].method);
    EXPECT_EQ("/converter/fields/c?CHECK=check", log[0].path);
    EXPECT_EQ("POST", log[1].method);
}

TEST_F(OpeningNetwork, AnErrorReplyIsShownAsItCame) {
    // The address holds the reply in escaped form, "%3A" for the colon and "%25" for the percent
    // sign. The box must show "100%" plainly, not decode it twice or take it as a format.
    EXPECT_FALSE(Convert(Directive("converter/post/error%3A%20100%25%20bad/x") + L"line\n"));
    EXPECT_EQ(L"", output_);
    EXPECT_EQ(std::vector<std::string>({Box(L"error: 100% bad")}), boxes_.Shown());
}

TEST_F(OpeningNetwork, AnAddressThatIsNoHttpUrlMakesNoRequest) {
    // Another scheme, a scheme with a host, and no scheme at all. Each is turned down with a
    // message of its own, not the one for an address that fails the probe.
    const std::wstring addresses[] = {L"file:///x", L"ftp://127.0.0.1/x", L"converter/fields/x"};
    for (const std::wstring &address : addresses) {
        SCOPED_TRACE(Utf8(address));
        const std::size_t before = boxes_.Shown().size();
        EXPECT_FALSE(Convert(L"//!textfilter=\"Net\" network=\"" + address + L"\"\nline\n"));
        ASSERT_EQ(before + 1, boxes_.Shown().size());
        EXPECT_EQ(Box(L"ネットワークアドレスが正しく入力されていません。"), boxes_.Shown().back());
    }
    // Stands after the loop, so it covers all three addresses.
    EXPECT_EQ(0, server_.requests());
}

// Deferred, as the player window converts: a network segment stops the conversion without a
// box and without a request; the window's exchange brings the answer, and converting again
// uses it where the conversion stopped, showing what a failure says only then.
TEST_F(OpeningNetwork, ADeferredExchangeIsLeftToTheWindowAndItsAnswerUsedOnTheNextPass) {
    engine_.SetDeferExchanges(true);
    const std::wstring text =
        L"//!textfilter=\"Echo\"\nlocal\n" + Directive("converter/fields/c") + L"net line\n";
    EXPECT_FALSE(Convert(text));
    // The local segment before the network one is already converted when the pass stops.
    EXPECT_EQ(Echoed(L"local\n"), output_);
    EXPECT_EQ(std::vector<std::string>(), boxes_.Shown());
    EXPECT_EQ(0, server_.requests());
    const vynplayerax::ConverterRequest *pending = engine_.PendingExchange();
    // Null would mean the engine has nothing waiting; the pointer is dereferenced next, so the
    // check is fatal.
    ASSERT_NE(nullptr, pending);
    // The request holds the address, the name and the segment's text without its directive line,
    // which is all the exchange needs to run apart from the engine.
    const vynplayerax::ConverterRequest expected{Url("converter/fields/c"), L"Net", L"net line\n"};
    EXPECT_TRUE(expected == *pending);

    vynplayerax::ConverterExchange exchange(*pending);
    // Called straight after the exchange is made and still gives the finished outcome, so it waits
    // for the converter.
    const vynplayerax::ConverterAnswer answer = exchange.Take();
    EXPECT_EQ(vynplayerax::CONVERTER_CONVERTED, answer.outcome);
    // The answer is filed together with the request it belongs to, so the next pass must be given
    // the same text to ask the same question.
    engine_.AddAnswer(exchange.Request(), answer);
    EXPECT_TRUE(Convert(text));
    EXPECT_EQ(nullptr, engine_.PendingExchange());
    EXPECT_EQ(Echoed(L"local\n") + L"//! QORV Version 3.0\n// USE=FIL\n// UseName=Net\nnet line\n",
              output_);
    EXPECT_EQ(Url("converter/fields/"), base_);
    EXPECT_EQ(2, server_.requests()); // one probe, one post: the second pass asked nobody
    EXPECT_EQ(std::vector<std::string>(), boxes_.Shown());
}

TEST_F(OpeningNetwork, EachAnswerOfADeferredExchangeIsToldOnTheNextPass) {
    engine_.SetDeferExchanges(true);
    // A port nobody listens on, so the connection fails and no converter ever answers.
    const std::string unreachable =
        "http://127.0.0.1:" + std::to_string(qorvtest::UnusedPort()) + "/c";
    struct Row {
        const char *name;
        std::wstring address;
        vynplayerax::E_CONVERTER_OUTCOME outcome;
        std::vector<std::string> boxes;
    };
    const Row rows[] = {
        {"not a converter",
         Url("converter/probe/NG/x"),
         vynplayerax::CONVERTER_NOT_CONVERTER,
         {Box(L"有効なネットワークアドレスが指定されていません。")}},
        {"an error reply",
         Url("converter/post/error%3A%20bad/x"),
         vynplayerax::CONVERTER_REFUSED,
         {Box(L"error: bad")}},
        {"nobody listens", Wide(unreachable), vynplayerax::CONVERTER_UNREACHABLE, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::wstring text = L"//!textfilter=\"Net\" network=\"" + row.address + L"\"\nl\n";
        const std::size_t before = boxes_.Shown().size();
        EXPECT_FALSE(Convert(text));
        // False alone could also mean an ordinary failure; a pending request shows that this pass
        // stopped for the exchange.
        ASSERT_NE(nullptr, engine_.PendingExchange());
        vynplayerax::ConverterExchange exchange(*engine_.PendingExchange());
        const vynplayerax::ConverterAnswer answer = exchange.Take();
        EXPECT_EQ(row.outcome, answer.outcome);
        engine_.AddAnswer(exchange.Request(), answer);
        // The outcome is known by now, but handing it to the engine must not show anything; the
        // box belongs to the pass below.
        EXPECT_EQ(before, boxes_.Shown().size());
        if (row.outcome == vynplayerax::CONVERTER_UNREACHABLE) {
            // As before the exchange moved: no box of the player programs' kind.
            EXPECT_THROW(Convert(text), vynplayerax::TransportFailure);
        } else {
            EXPECT_FALSE(Convert(text));
        }
        // Holds after the throwing row too: an answer once used leaves no request waiting, and the
        // next row starts with the same engine.
        EXPECT_EQ(nullptr, engine_.PendingExchange());
        const std::vector<std::string> all = boxes_.Shown();
        // Only the boxes added since this row began; for the unreachable converter that is none,
        // as the exception takes their place.
        EXPECT_EQ(row.boxes, std::vector<std::string>(all.begin() + before, all.end()));
    }
}

// An exchange the window's closing cancels ends at once, whatever the converter does, and its
// answer tells nothing.
TEST_F(OpeningNetwork, ClosingCancelsAnExchangeWithASlowConverterAtOnce) {
    vynplayerax::ConverterRequest request{Url("slow/c"), L"Net", L"l\n"};
    // Held by a pointer so that the test decides when the destructor runs and can time it alone.
    auto exchange = std::make_unique<vynplayerax::ConverterExchange>(request);
    qorvtest::ProcessorStretch busy; // the close's bound grows with the load
    // Gives the exchange time to get under way. That it is still not done afterwards shows that
    // the close below interrupts real waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(exchange->Done());
    const auto start = std::chrono::steady_clock::now();
    // Destroying the exchange is what cancels it. The clock stops only after the destructor
    // returns, so a close that waited for the slow converter would go over the bound.
    exchange.reset();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              busy.Bound(0.5));
    // Set before the exchange starts, so the call has to notice it by itself and report a cancel
    // instead of an unreachable converter.
    std::atomic<bool> cancelled{true};
    EXPECT_EQ(vynplayerax::CONVERTER_CANCELLED,
              vynplayerax::ExchangeWithConverter(request, &cancelled).outcome);
}

} // namespace
