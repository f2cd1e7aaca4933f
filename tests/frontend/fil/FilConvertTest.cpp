// FIL-script conversion: segments, local plug-ins, nesting and network converters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "BinDir.h"
#include "ConfiguredLanguage.h"
#include "FilTestTree.h"
#include "RunProcess.h"
#include "HttpTestServer.h"
#include "frontend/core/FilEngine.h"

namespace {

using qorvpltest::ErrorBox;
using qorvpltest::FilTree;
using qorvpltest::ScriptedBoxes;
using qorvpltest::Utf8;
using qorvpltest::Wide;

//! What the echo fixture makes of a segment.
std::wstring Echoed(int start, int end, const std::wstring &text) {
    // The text goes last and brings its own line end, so two expected answers can be added
    // together with nothing between them. The range is printed as the plug-in received it, which
    // makes any change the engine made to the caller's numbers visible.
    return L"//! QORV Version 3.0\n// range " + std::to_wstring(start) + L" " +
           std::to_wstring(end) + L"\n// staging " + Wide(qorvpltest::kStaging) + L"\n// text " +
           text;
}

// gtest builds a new object of this class for each test, so the tree, the boxes and the engine
// start fresh. The members are destroyed in reverse order: the engine goes first, while the
// scripted boxes and the folders its libraries came from are still there.
class FilConvert : public ::testing::Test {
protected:
    void SetUp() override {
        // defaultFil and Echo run the same library and give the same answer, so the output can't
        // tell which of them converted a segment. The tests compare folders_ for that, and the two
        // therefore need folders of their own.
        tree_.Plugin(0, "default", "defaultFil", "echo");
        tree_.Plugin(0, "echo", "Echo", "echo");
        tree_.Plugin(1, "again", "Again", "again");
        tree_.Plugin(1, "ape", "Ape", "ape");
        tree_.Plugin(1, "throws", "Throws", "throws");
        tree_.Plugin(1, "grows", "Grows", "grows");
        tree_.Plugin(1, "zero", "Zero", "zero");
        tree_.Plugin(1, "stdthrows", "StdThrows", "stdthrows");
        // A fatal failure in SetUp keeps gtest from running the test body, so no test works on an
        // engine that found nothing.
        ASSERT_TRUE(engine_.SearchPluginsIn(tree_.RootW(0), tree_.RootW(1)));
        // Two plug-ins in the first root and six in the second. A fixture library that does not
        // load is left out of the list, and it shows here instead of as a puzzling failure in one
        // of the tests.
        ASSERT_EQ(engine_.Count(), 8);
    }
    // The folders a conversion reports end in a slash, while the tree's own Folder() gives none.
    // The slash is added here so that both can be compared as plain strings.
    std::wstring Folder(int root, const std::string &name) const {
        return tree_.Folder(root, name) + L"/";
    }
    // The defaults are a generous limit, no range (-1 for both ends) and a conversion that is not
    // quiet, so a test names just the arguments it is about.
    bool Convert(const std::wstring &text, int limit = 100, int start = -1, int end = -1,
                 bool quiet = false) {
        // A marker, so that a leftover can't pass for a result. No expected output contains it,
        // which also checks that the engine replaces the string it is given and does not append to
        // it.
        output_ = L"unchanged";
        // The list is emptied here, so the folders compared belong to this call alone when a test
        // converts several times.
        folders_.clear();
        return engine_.ConvertFilScript(text, 0, limit, start, end, quiet, output_, folders_);
    }

    // The order of these members matters: the scripted boxes must be in place before the engine
    // searches or converts, as both can show boxes.
    FilTree tree_;
    ScriptedBoxes boxes_{qorvpltest::Oks()};
    qorvpl::FilEngine engine_;
    std::wstring output_;
    std::vector<std::wstring> folders_;
};

// A text with every segment expected of it, in the order of the text.
struct ParseCase {
    const wchar_t *text;
    std::vector<qorvpl::FilSegment> segments;
};

qorvpl::FilSegment Segment(const std::wstring &name, const std::wstring &value,
                           const std::wstring &text, const std::wstring &network, int hasDirective,
                           int firstLine = 1) {
    qorvpl::FilSegment segment;
    segment.firstLine = firstLine;
    segment.filterName = name;
    segment.filterValue = value;
    segment.text = text;
    segment.networkAddress = network;
    segment.hasDirective = hasDirective;
    return segment;
}

// A directive line opens a segment and is not part of its text, and the last line gets a line end
// where it had none. Text before the first directive becomes a segment for defaultFil. An empty
// text still gives one segment, but with an empty name.
TEST_F(FilConvert, ParseTable) {
    const std::vector<ParseCase> cases = {
        {L"", {Segment(L"", L"", L"", L"", 0)}},
        {L"a\nb\n", {Segment(L"defaultFil", L"", L"a\nb\n", L"", 0)}},
        {L"a\n\nb", {Segment(L"defaultFil", L"", L"a\n\nb\n", L"", 0)}},
        {L"//!textfilter=\"Echo\"\nx\n", {Segment(L"Echo", L"Echo", L"x\n", L"", 1, 2)}},
        {L"  // ! text filter = 'Echo' \nx", {Segment(L"\t", L"Echo", L"x\n", L"", 1, 2)}},
        {L"\t//!textfilter= \"Two Words\"", {Segment(L"TwoWords", L"TwoWords", L"", L"", 1, 2)}},
        {L"say //!textfilter=\"A\"", {Segment(L"\t", L"sayA", L"", L"", 1, 2)}},
        {L"//!textfilter=\"\"\ny", {Segment(L"\t", L"", L"y\n", L"", 1, 2)}},
        {L"//!textfilter=Echo", {Segment(L"\t", L"Echo", L"", L"", 1, 2)}},
        {L"//!TextFilter=\"A\"\nx",
         {Segment(L"defaultFil", L"", L"//!TextFilter=\"A\"\nx\n", L"", 0)}},
        {L"//!textfilter=\"Net\" network=\"http://h/c v\" tail\nx",
         {Segment(L"Net", L"Netnetwork=http://h/cvtail", L"x\n", L"http://h/c v", 1, 2)}},
        {L"//!textfilter=\"N\" network=http://h/c\"d\"e",
         {Segment(L"N", L"Nnetwork=http://h/cde", L"", L"http://h/cd", 1, 2)}},
        {L"a\r\nb\r\n", {Segment(L"defaultFil", L"", L"a\n\nb\n", L"", 0)}},
        {L"pre\n//!textfilter=\"A\"\nx\n//!textfilter=\"B\"\ny",
         {Segment(L"defaultFil", L"", L"pre\n", L"", 0), Segment(L"A", L"A", L"x\n", L"", 1, 3),
          Segment(L"B", L"B", L"y\n", L"", 1, 5)}},
        {L"//!textfilter=\"A\"\n//!textfilter=\"B\"\nz\n",
         {Segment(L"A", L"A", L"", L"", 1, 2), Segment(L"B", L"B", L"z\n", L"", 1, 3)}},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(qorvpltest::Utf8(c.text));
        const std::vector<qorvpl::FilSegment> got = qorvpl::FilEngine::ParseFilScript(c.text);
        // Fatal, because the loop below indexes the expected segments by the number found; one
        // segment too many would read past their end.
        ASSERT_EQ(got.size(), c.segments.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The fields are compared one at a time, so a failure names the field and the index of
            // its segment.
            EXPECT_EQ(got[i].filterName, c.segments[i].filterName) << i;
            EXPECT_EQ(got[i].filterValue, c.segments[i].filterValue) << i;
            EXPECT_EQ(got[i].text, c.segments[i].text) << i;
            EXPECT_EQ(got[i].networkAddress, c.segments[i].networkAddress) << i;
            EXPECT_EQ(got[i].hasDirective, c.segments[i].hasDirective) << i;
            EXPECT_EQ(got[i].firstLine, c.segments[i].firstLine) << i;
        }
    }
}

// The range goes up only where the text opens without a directive: 2 and 5 arrive as 3 and 6. With
// a directive in front it passes unchanged, as the test for the unquoted name shows with 1 and 1.
TEST_F(FilConvert, WithoutDirectiveDefaultFilGetsTheRangeRaisedByOne) {
    EXPECT_TRUE(Convert(L"a\nb", 100, 2, 5));
    EXPECT_EQ(output_, Echoed(3, 6, L"a\nb\n"));
    EXPECT_EQ(folders_, std::vector<std::wstring>{Folder(0, "default")});
    // Each end is treated by itself. The 4 becomes 5, while -1 means no limit on that side and has
    // to stay -1; raised, it would turn into 0 and look like a line number.
    EXPECT_TRUE(Convert(L"a\nb", 100, -1, 4));
    EXPECT_EQ(output_, Echoed(-1, 5, L"a\nb\n"));
    EXPECT_TRUE(boxes_.Shown().empty());
}

// The first segment has no directive, so 1 and 2 become 2 and 3. The Echo segment has one and
// still gets 2 and 3: the raise is done once, neither undone for later segments nor repeated.
TEST_F(FilConvert, TheRaiseCarriesOnToLaterSegments) {
    EXPECT_TRUE(Convert(L"a\n//!textfilter=\"Echo\"\nb\n", 100, 1, 2));
    EXPECT_EQ(output_, Echoed(2, 3, L"a\n") + Echoed(2, 3, L"b\n"));
    EXPECT_EQ(folders_, (std::vector<std::wstring>{Folder(0, "default"), Folder(0, "echo")}));
}

// Both faults end with defaultFil converting the text, but each has a message of its own:
// STR_ERR_NOT_FIL5 for a name without double quotes, STR_ERR_NOT_FIL3 for a quoted name that no
// plug-in has.
TEST_F(FilConvert, UnquotedNameUsesDefaultFilWithANotice) {
    EXPECT_TRUE(Convert(L"//!textfilter=Echo\nx\n", 100, 1, 1));
    EXPECT_EQ(output_, Echoed(1, 1, L"x\n"));
    EXPECT_EQ(folders_, std::vector<std::wstring>{Folder(0, "default")});
    EXPECT_TRUE(Convert(L"//!textfilter=\"Nope\"\nx\n"));
    // The boxes add up over all conversions of one test, so this list holds the notices of both
    // calls above in their order.
    EXPECT_EQ(boxes_.Shown(), (std::vector<std::string>{ErrorBox(qorvpl::STR_ERR_NOT_FIL5),
                                                        ErrorBox(qorvpl::STR_ERR_NOT_FIL3)}));
    EXPECT_TRUE(Convert(L"//!textfilter=Echo\nx\n", 100, -1, -1, true));
    // Still the two from before: the quiet conversion added none.
    EXPECT_EQ(boxes_.Shown().size(), 2u);
}

// A staging the text names that is not there: the default staging converts the text, the log
// says so at once, and the box (in the configured language) goes to the notice handler, which
// the program shows once the show has started; a quiet conversion tells nothing.
TEST_F(FilConvert, AStagingNotFoundIsToldInTheLogAndHandedOnAsANotice) {
    struct Case {
        const char *language;
        const wchar_t *box;
    };
    const Case cases[] = {
        {"Japanese", L"指定された名称のFILプラグインがありません。\n「defaultFil」を使用します。"},
        {"English", L"There is no FIL plug-in of the name given.\n\"defaultFil\" is used."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // This lives for one pass of the loop. The quiet check below expects no such line in the
        // log, so the second language needs a log without the lines of the first.
        const qorvpltest::ConfiguredLanguage language(c.language);
        std::vector<std::wstring> notices;
        // The handler holds a reference to a vector that lives only for this pass, while the
        // engine lives on. That is why it is taken off again at the end of the loop body.
        engine_.SetNoticeHandler([&notices](const std::wstring &text) { notices.push_back(text); });
        // The quiet conversion has to come first. After a loud one the log would already contain
        // the line whose absence is checked here.
        EXPECT_TRUE(Convert(L"//!textfilter=\"Nope\"\nx\n", 100, -1, -1, true));
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(language.LogText().find("qorvpl: The staging"), std::string::npos);
        EXPECT_TRUE(Convert(L"//!textfilter=\"Nope\"\nx\n"));
        EXPECT_EQ(output_, Echoed(-1, -1, L"x\n"));
        EXPECT_EQ(folders_, std::vector<std::wstring>{Folder(0, "default")});
        EXPECT_EQ(notices, std::vector<std::wstring>{c.box});
        // With a handler set, the notice goes there in place of a box, not in addition to one.
        EXPECT_TRUE(boxes_.Shown().empty());
        const std::string log = language.LogText();
        EXPECT_NE(log.find("[WARNING]"), std::string::npos) << log;
        EXPECT_NE(log.find("qorvpl: The staging 'Nope' that the FIL text names is not there; the "
                           "default staging converts the text."),
                  std::string::npos)
            << log;
        EXPECT_TRUE(Convert(L"//!textfilter=Echo\nx\n"));
        EXPECT_NE(language.LogText().find("qorvpl: The staging Echo that the FIL text names "
                                          "stands without double quotes; the default staging "
                                          "converts the text."),
                  std::string::npos)
            << language.LogText();
        // One notice for the unknown name and one for the unquoted name; each conversion that is
        // not quiet hands on its own.
        EXPECT_EQ(notices.size(), 2u);
        // Removed before the vector it refers to goes out of scope. A later notice would otherwise
        // write into a destroyed object.
        engine_.SetNoticeHandler(nullptr);
    }
}

// Nothing is put between the answers, so the joined output contains the version line of each
// plug-in's answer. Naming defaultFil in a directive finds it like any other plug-in.
TEST_F(FilConvert, TwoSegmentsAreJoinedDirectly) {
    EXPECT_TRUE(Convert(L"//!textfilter=\"Echo\"\nx\n//!textfilter=\"defaultFil\"\ny\n"));
    EXPECT_EQ(output_, Echoed(-1, -1, L"x\n") + Echoed(-1, -1, L"y\n"));
    EXPECT_EQ(folders_, (std::vector<std::wstring>{Folder(0, "echo"), Folder(0, "default")}));
}

// The first directive is followed at once by another, so its segment has an empty text. It adds
// nothing to the output, and it is no error.
TEST_F(FilConvert, ASegmentWithoutLinesGivesNothing) {
    EXPECT_TRUE(Convert(L"//!textfilter=\"Echo\"\n//!textfilter=\"Echo\"\nx\n"));
    EXPECT_EQ(output_, Echoed(-1, -1, L"x\n"));
    // The folder is listed for the empty segment too, so there is one entry for each segment and
    // not for each answer.
    EXPECT_EQ(folders_, std::vector<std::wstring>(2, Folder(0, "echo")));
    EXPECT_TRUE(boxes_.Shown().empty());
}

// The answer of this plug-in is again a FIL text, with the number one lower, which the engine
// converts in turn. "again 3" runs through 3, 2, 1 and 0: four runs, hence four folders, and three
// nested conversions, which a limit of 3 just allows.
TEST_F(FilConvert, FilAgainRecursesUpToTheLimit) {
    const std::wstring text = L"//!textfilter=\"Again\"\nagain 3\n";
    EXPECT_TRUE(Convert(text, 3));
    EXPECT_EQ(output_, L"//! QORV Version 3.0\n// range -1 -1\n// staging " +
                           Wide(qorvpltest::kStaging) + L"\n// text again 0\n");
    EXPECT_EQ(folders_, std::vector<std::wstring>(4, Folder(1, "again")));
    // The same text needs three nested conversions, one more than this limit. With a limit of 0 a
    // single one is too many already.
    EXPECT_FALSE(Convert(text, 2));
    EXPECT_FALSE(Convert(L"//!textfilter=\"Again\"\nagain 1\n", 0));
    EXPECT_TRUE(boxes_.Shown().empty()); // exceeding the limit shows nothing
}

// The nested conversion parses a text of its own in the middle of the outer loop. If both shared
// one list of segments, "last" would be lost or replaced; here Echo still receives it after the
// two runs of Again.
TEST_F(FilConvert, ANestedConversionLeavesTheOuterSegmentsIntact) {
    EXPECT_TRUE(Convert(L"//!textfilter=\"Again\"\nagain 1\n//!textfilter=\"Echo\"\nlast\n"));
    EXPECT_EQ(output_, L"//! QORV Version 3.0\n// range -1 -1\n// staging " +
                           Wide(qorvpltest::kStaging) + L"\n// text again 0\n" +
                           Echoed(-1, -1, L"last\n"));
    EXPECT_EQ(folders_, (std::vector<std::wstring>{Folder(1, "again"), Folder(1, "again"),
                                                   Folder(0, "echo")}));
}

// The expected boxes come from a function, called at the comparison, after the conversion has run.
struct FailureCase {
    const wchar_t *text;
    std::function<std::vector<std::string>()> shown;
};

// Every failing segment follows one that converts. The output must keep the answer of the first
// and gain nothing from the second, and there must be exactly one box: a general message for a
// refused conversion, the exception's own text where the plug-in threw.
TEST_F(FilConvert, FailuresStopTheConversion) {
    const std::vector<FailureCase> cases = {
        {L"//!textfilter=\"Ape\"\nx\n",
         [] { return std::vector<std::string>{ErrorBox(qorvpl::STR_ERR_FIL2QORV)}; }},
        {L"//!textfilter=\"Grows\"\nx\n",
         [] { return std::vector<std::string>{ErrorBox(qorvpl::STR_ERR_FIL2QORV)}; }},
        {L"//!textfilter=\"Zero\"\nx\n",
         [] { return std::vector<std::string>{ErrorBox(qorvpl::STR_ERR_FIL2QORV)}; }},
        {L"//!textfilter=\"Throws\"\nx\n",
         [] {
             return std::vector<std::string>{
                 qorvpltest::Box(L"fixture: the staging cannot be read")};
         }},
        // Another exception leaves the plug-in as the engine's, with the same text.
        {L"//!textfilter=\"StdThrows\"\nx\n",
         [] { return std::vector<std::string>{qorvpltest::Box(L"fixture: out of words")}; }},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(qorvpltest::Utf8(c.text));
        // A recorder for this case alone. The fixture's own list would carry the boxes of earlier
        // cases into the comparison of the whole list.
        ScriptedBoxes boxes(qorvpltest::Oks());
        EXPECT_FALSE(Convert(std::wstring(L"//!textfilter=\"Echo\"\nfirst\n") + c.text));
        EXPECT_EQ(output_, Echoed(-1, -1, L"first\n"));
        EXPECT_EQ(boxes.Shown(), c.shown());
    }
}

TEST_F(FilConvert, WithoutDefaultFilTheNameDecidesTheMessage) {
    const qorvpltest::ConfiguredLanguage language("English");
    // A tree of its own, since the fixture's always contains defaultFil and would fall back to it.
    FilTree tree;
    tree.Plugin(0, "echo", "Echo", "echo");
    ScriptedBoxes boxes(qorvpltest::Oks());
    qorvpl::FilEngine engine;
    ASSERT_TRUE(engine.SearchPluginsIn(tree.RootW(0), L""));
    std::wstring output;
    std::vector<std::wstring> folders;
    // These conversions are quiet and the boxes come all the same. Quiet silences the notice that
    // defaultFil steps in, not a failure that leaves no script.
    EXPECT_FALSE(
        engine.ConvertFilScript(L"//!textfilter=Echo\nx", 0, 100, -1, -1, true, output, folders));
    EXPECT_FALSE(engine.ConvertFilScript(L"//!textfilter=\"Nope\"\nx", 0, 100, -1, -1, true, output,
                                         folders));
    EXPECT_FALSE(engine.ConvertFilScript(L"plain\n", 0, 100, -1, -1, true, output, folders));
    // The unquoted name has its own message. A text without a directive asks for defaultFil by
    // name and so gets the same message as the unknown quoted name.
    EXPECT_EQ(boxes.Shown(), (std::vector<std::string>{ErrorBox(qorvpl::STR_ERR_NOT_FIL4),
                                                       ErrorBox(qorvpl::STR_ERR_NOT_FIL2),
                                                       ErrorBox(qorvpl::STR_ERR_NOT_FIL2)}));
    // A folder is reported for a plug-in that was reached, and none of the three texts got that
    // far.
    EXPECT_TRUE(folders.empty());
    // Told in the log even by a quiet conversion: nothing plays.
    const std::string log = language.LogText();
    for (const char *told :
         {"qorvpl: The staging Echo that the FIL text names stands without double quotes; the "
          "text does not play: the default staging is not there either.",
          "qorvpl: The staging 'Nope' that the FIL text names is not there; the text does not "
          "play: the default staging is not there either.",
          "qorvpl: The staging 'defaultFil' that the FIL text names is not there; the text does "
          "not play: the default staging is not there either."})
        EXPECT_NE(log.find(told), std::string::npos) << told << "\n" << log;
}

TEST_F(FilConvert, NetworkConverters) {
    qorvtest::HttpTestServer server;
    // No installed plug-in is called Net: the address in the directive decides where the text
    // goes, and the name is merely sent along.
    const auto directive = [](const std::string &address) {
        return L"//!textfilter=\"Net\" network=\"" + Wide(address) + L"\"\nline one\n";
    };

    // Without a scheme: no request at all.
    EXPECT_FALSE(
        Convert(directive("127.0.0.1:" + std::to_string(server.port()) + "/converter/script")));
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(boxes_.Shown(), std::vector<std::string>{ErrorBox(qorvpl::STR_ERR_URL)});

    // A probe answered "no".
    EXPECT_FALSE(Convert(directive(server.url("converter/answer/no"))));
    // boxes_ collects over the whole test, so back() picks the box of the latest conversion.
    EXPECT_EQ(boxes_.Shown().back(), ErrorBox(qorvpl::STR_ERR_URL));

    // The converter's own error answer, shown as it came.
    EXPECT_FALSE(Convert(directive(server.url("converter/post/ERROR%20bad"))));
    EXPECT_EQ(boxes_.Shown().back(), qorvpltest::Box(L"ERROR bad"));

    // Success: the answer is the segment's script.
    const int before = server.requests();
    EXPECT_TRUE(Convert(directive(server.url("converter/script"))));
    // The 38 bytes are the length of the body checked below: "USE=FIL&" has 8, "UseName=Net&" 12,
    // "SCRIPT=" 7, and "line+one%0A" 11.
    EXPECT_EQ(output_, L"//! QORV Version 3.0\n// posted 38 bytes\n");
    // For a network converter the folder is the address up to and including its last slash:
    // ".../converter/script" gives ".../converter/".
    EXPECT_EQ(folders_, std::vector<std::wstring>{Wide(server.url("converter/"))});
    const std::vector<qorvtest::HttpTestServer::Request> log = server.requestLog();
    // Two requests for one conversion: a probe, then the POST with the text. The check is fatal
    // because back() below needs an entry.
    ASSERT_EQ(static_cast<int>(log.size()), before + 2);
    EXPECT_EQ(log.back().method, "POST");
    // The body is form-encoded, so the blank arrives as a plus sign and the line end as %0A.
    EXPECT_EQ(log.back().body, "USE=FIL&UseName=Net&SCRIPT=line+one%0A");

    // A converter nobody answers.
    EXPECT_FALSE(Convert(directive("http://127.0.0.1:" + std::to_string(qorvtest::UnusedPort()) +
                                   "/converter/script")));
    EXPECT_EQ(boxes_.Shown().back(), ErrorBox(qorvpl::STR_ERR_URL));
}

// ParseFilScript takes a carriage return for a line end of its own: "a\r\nb" would come out with
// an empty line after a, and every later line number would be off.
std::wstring WithoutCr(std::wstring text) {
    text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
    return text;
}

// The shipped defaultFil description through the real Plover library, found where the
// program finds it: under the program folder's plugins/filter.
class ShippedPlover {
public:
    ShippedPlover() {
        // Both checks are needed: the search also succeeds when the plug-in folders hold nothing
        // usable.
        found_ = engine_.SearchPluginsIn(Wide(qorvtest::BinDir()), L"") &&
                 engine_.FindFil(L"defaultFil") != nullptr;
    }
    bool Convert(const std::wstring &text) {
        folders_.clear();
        return engine_.ConvertFilScript(WithoutCr(text), 0, 100, -1, -1, true, output_, folders_);
    }
    // gtest's fatal assertions can't be used in a constructor, so the result is kept here and each
    // test asserts it before it converts.
    bool found_ = false;
    // Declared ahead of the engine, so the boxes are scripted by the time the constructor's body
    // starts the search.
    qorvpltest::ScriptedBoxes boxes_{qorvpltest::Oks()};
    qorvpl::FilEngine engine_;
    std::wstring output_;
    std::vector<std::wstring> folders_;
};

TEST_F(FilConvert, ShippedDefaultFilTurnsTheSampleIntoAScriptThatParses) {
    ShippedPlover plover;
    ASSERT_TRUE(plover.found_);
    // These local names hide the fixture's members of the same name. Without them the checks below
    // would look at the fixture's engine, whose defaultFil is the echo library.
    std::wstring &output_ = plover.output_;
    std::vector<std::wstring> &folders_ = plover.folders_;
    const auto Convert = [&plover](const std::wstring &text) { return plover.Convert(text); };
    const std::string input = qorvtest::TempDir::read(qorvtest::TestsDir() + "/data/fil/in.fis");
    ASSERT_TRUE(Convert(Wide(input)));
    // The version line is exactly 20 characters long, and the script has to start with it.
    EXPECT_EQ(output_.compare(0, 20, L"//! QORV Version 3.0"), 0);
    EXPECT_EQ(folders_,
              std::vector<std::wstring>{Wide(qorvtest::BinDir() + "/plugins/filter/Plover/")});
    EXPECT_TRUE(plover.boxes_.Shown().empty());

    qorvtest::TempDir dir;
    const std::string script = dir.write("out.qorv3", Utf8(output_));
    // The script is judged by a separate program that parses it. The output is searched for ERROR
    // as well as the exit code checked, so a message alone is enough to fail.
    const qorvtest::ProcessResult dump =
        qorvtest::RunProcess(qorvtest::BinDir() + "/qorv_parse_dump", {"--file", script});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_NE(dump.out.find("header version=3.0"), std::string::npos);
    EXPECT_EQ(dump.out.find("ERROR"), std::string::npos) << dump.out;

    // Every model and set the staging opens ships under Datafiles.
    const std::string text = Utf8(output_);
    const std::string key = "openmodel(";
    const std::string name = "filename=\"";
    int count = 0;
    // Each hit is followed to the next filename=" and from there to the closing quote; what lies
    // between is the path. The search then resumes one character after the hit, so several models
    // on one line are found too.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t from = text.find(name, at);
        ASSERT_NE(from, std::string::npos);
        const std::size_t to = text.find('"', from + name.size());
        ASSERT_NE(to, std::string::npos);
        ++count;
        const std::string file = qorvtest::BinDir() + "/Datafiles/" +
                                 text.substr(from + name.size(), to - from - name.size());
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    }
    // The loop proves nothing if it finds no match. The count makes sure that three files were
    // really looked up.
    EXPECT_EQ(count, 3);
}

TEST_F(FilConvert, ShippedDefaultFilMakesSpeakersAAndBTalk) {
    ShippedPlover plover;
    ASSERT_TRUE(plover.found_);
    std::wstring &output_ = plover.output_;
    const auto Convert = [&plover](const std::wstring &text) { return plover.Convert(text); };
    ASSERT_TRUE(Convert(L"A: おはよう\r\nB: おはよう、アキ\r\nA: 行こう\r\n"));
    // The text compared ends at the closing quote, so whatever arguments follow in the talk line
    // are left open.
    EXPECT_NE(output_.find(L"character: talk( name=A, text=\"おはよう\""), std::wstring::npos)
        << Utf8(output_);
    EXPECT_NE(output_.find(L"character: talk( name=B, text=\"おはよう、アキ\""),
              std::wstring::npos);
    EXPECT_NE(output_.find(L"character: talk( name=A, text=\"行こう\""), std::wstring::npos);
}

// The FIL line a mark names is the line of the text as written: a directive line before the
// lines (the editor writes one as the first line) counts, and so does each segment before.
TEST_F(FilConvert, ShippedDefaultFilMarksNameTheLinesOfTheWholeText) {
    ShippedPlover plover;
    ASSERT_TRUE(plover.found_);
    struct Case {
        const wchar_t *text;
        int lineOfA; // "A: one"
        int lineOfZ; // "Z: two", whose speaker is not cast
    };
    const Case cases[] = {
        {L"A: one\nZ: two\n", 1, 2},
        {L"//! textfilter=\"defaultFil\"\nA: one\nZ: two\n", 2, 3},
        {L"//!textfilter=\"defaultFil\"\n\nA: one\n\nZ: two\n", 3, 5},
        {L"//! textfilter=\"defaultFil\"\nA: one\n//! textfilter=\"defaultFil\"\nZ: two\n", 2, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        ASSERT_TRUE(plover.Convert(c.text));
        const std::wstring &script = plover.output_;
        // The mark of a cast speaker ends right after the number. The note for Z goes on with a
        // word after it, because that speaker has no model.
        const std::wstring markA = L"//@fil " + std::to_wstring(c.lineOfA) + L"\n";
        const std::wstring noteZ = L"//@fil " + std::to_wstring(c.lineOfZ) + L" speaker ";
        const std::size_t a = script.find(markA);
        ASSERT_NE(a, std::wstring::npos) << Utf8(script);
        // Searched from the mark onwards, so the line spoken must come after the mark that belongs
        // to it.
        EXPECT_NE(script.find(L"text=\"one\"", a), std::wstring::npos) << Utf8(script);
        EXPECT_NE(script.find(noteZ), std::wstring::npos) << Utf8(script);
    }
}

// The number of lines is added to the mark's own: 9 and 3 give 12, and the text grows by a digit.
// Blanks before the mark and a missing line end after it are accepted. The rest of the script
// stays as it is.
TEST(FilMarks, ShiftMovesTheFilLineOfEveryNumberedMark) {
    struct Case {
        const wchar_t *script;
        int lines;
        const wchar_t *shifted;
    };
    // A 0 is left alone because it stands for no line of the FIL text; notes about the staging
    // carry it. Marks with a letter after the number, with a blank after the slashes or in the
    // middle of a line don't count as marks.
    const Case cases[] = {
        {L"//@fil 1\nx()\n", 1, L"//@fil 2\nx()\n"},
        {L"  //@fil 9 speaker Z: two\r\n", 3, L"  //@fil 12 speaker Z: two\r\n"},
        {L"//@fil 0\n//@fil 0 staging 4 speed 9\n", 5, L"//@fil 0\n//@fil 0 staging 4 speed 9\n"},
        {L"//@fil 7", 2, L"//@fil 9"},
        {L"//@fil 7x\n// @fil 7\nsay //@fil 7\n", 2, L"//@fil 7x\n// @fil 7\nsay //@fil 7\n"},
        {L"//@fil 3\n", 0, L"//@fil 3\n"},
        {L"", 4, L""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.script));
        EXPECT_EQ(qorvpl::FilEngine::ShiftFilMarks(c.script, c.lines), c.shifted);
    }
}

// A staging of one's own with refused values, read by the real Plover library from a folder of
// its own, in the file's two kinds of line end.
const std::vector<std::string> kOwnStaging = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",               // 1
    "<!-- my own staging -->",                                  // 2
    "<filDescription>",                                         // 3
    "  <name>myStage</name>",                                   // 4
    "  <engine>libPlover.so</engine>",                          // 5
    "",                                                         // 6
    "  <staging>",                                              // 7
    "    <!-- one speaker,",                                    // 8
    "         one model -->",                                   // 9
    "    <numofchar>1</numofchar>",                             // 10
    "",                                                         // 11
    "    <model_for_char character=\"A\" japanesename=\"a\"",   // 12
    "                    englishname=\"a\" default=\"yes\"",    // 13
    "                    lipsync=\"0.8\"",                      // 14
    "                    speed=\"1e39\" pitch=\"1.0\"",         // 15
    "                    volume=\"-inf\">",                     // 16
    "      character: openmodel( model=m, filename=\"m.bm\" )", // 17
    "    </model_for_char>",                                    // 18
    "    <talk>character: talk( name=$1, text=\"$2\" )</talk>", // 19
    "  </staging>",                                             // 20
    "</filDescription>",                                        // 21
};

TEST(FilStagingNotes, ARefusedValueIsToldWithTheDescriptionsFileAndLine) {
    const std::string library = qorvtest::BinDir() + "/plugins/filter/Plover/libPlover.so";
    ASSERT_TRUE(std::filesystem::is_regular_file(library));
    // The line numbers told must be the same for both kinds of line end, so a carriage return must
    // not count as another line.
    for (const std::string end : {"\n", "\r\n"}) {
        std::string description;
        for (const std::string &line : kOwnStaging)
            description += line + end;
        qorvtest::TempDir root;
        // The file name contains double quotes, blanks and a percent sign on purpose: the notes
        // put the path between quotes and have to escape the first and the last of these.
        const std::string path =
            root.write("plugins/filter/Mine/my \"stage\" 100%.fil", description);
        // The engine looks for the converter library in the folder of the description, so the real
        // one is copied next to it.
        std::filesystem::copy_file(library, root.file("plugins/filter/Mine/libPlover.so"));
        qorvpltest::ScriptedBoxes boxes{qorvpltest::Oks()};
        qorvpl::FilEngine engine;
        ASSERT_TRUE(engine.SearchPluginsIn(Wide(root.path()), L""));
        ASSERT_NE(engine.FindFil(L"myStage"), nullptr);
        std::wstring output;
        std::vector<std::wstring> folders;
        ASSERT_TRUE(engine.ConvertFilScript(L"//! textfilter=\"myStage\"\nA: Hello.\n", 0, 100, -1,
                                            -1, true, output, folders));
        const std::string script = Utf8(output);
        const std::string read = Utf8(engine.FindFil(L"myStage")->GetDescription().path);
        // Compared as paths and not as strings, so a doubled slash makes no difference.
        EXPECT_EQ(std::filesystem::path(read), std::filesystem::path(path));
        std::string quoted = read;
        // The percent sign has to come first. The other way round, the %22 written for a quote
        // would have its own percent sign escaped and become %2522.
        for (const auto &escape : {std::make_pair("%", "%25"), std::make_pair("\"", "%22")}) {
            // After a replacement the search goes on three characters later, past the inserted
            // text; otherwise it would find the percent sign of %25 again without end.
            for (std::size_t at = quoted.find(escape.first); at != std::string::npos;
                 at = quoted.find(escape.first, at + 3))
                quoted.replace(at, 1, escape.second);
        }
        EXPECT_NE(script.find("//@fil 0 stagingfile 15 \"" + quoted + "\" speed 1e39\n"),
                  std::string::npos)
            << script;
        EXPECT_NE(script.find("//@fil 0 stagingfile 16 \"" + quoted + "\" volume -inf\n"),
                  std::string::npos)
            << script;
        // The short form of the note, which counts lines from the staging element and names no
        // file, must not be left in the finished script.
        EXPECT_EQ(script.find("//@fil 0 staging "), std::string::npos) << script;

        // The engine's parser tells the file and the line, as the program's log shows them.
        qorvtest::TempDir out;
        const qorvtest::ProcessResult dump =
            qorvtest::RunProcess(qorvtest::BinDir() + "/qorv_parse_dump",
                                 {"--file", "--fil", out.write("out.qorv3", script)});
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        for (const std::string told :
             {"line 15: speed: the value 1e39", "line 16: volume: the value -inf"}) {
            // The path is expected here as the engine read it, without the escapes, so the parser
            // has to undo %25 and %22.
            EXPECT_NE(dump.out.find("[WARNING] FIL staging description " + read + ", " + told +
                                    " cannot be used; the default is taken.\n"),
                      std::string::npos)
                << dump.out;
        }
    }
}

} // namespace
