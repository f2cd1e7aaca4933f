// Failures of the staging description reader: texts that do not parse, exceptions during the
// walk, the messages they carry, external entities, and the exception reaching a host through
// the plug-in.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "BinDir.h"
#include "DescriptionDump.h"
#include "PloverTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XmlBoundsCases.h"
#include "description/BuiltInDefaults.h"
#include "description/FilDescription.h"
#include "entry/ConversionState.h"
#include "foundation/QorvException.h"
#include "platform/CodePage.h"

namespace {

using qorv::platform::CodePage;

const std::string kFreshDump = "letter -\n";

std::unique_ptr<plover::ConversionState> NewState() {
    auto state = std::make_unique<plover::ConversionState>();
    state->keywords = plovertest::ShippedKeywords();
    return state;
}

std::wstring FromShiftJis(const char *message) {
    std::wstring wide;
    CodePage::ToWide(CodePage::kShiftJis, message, std::strlen(message), wide);
    return wide;
}

std::string FileName(const char *path) {
    const std::string text = path;
    return text.substr(text.rfind('/') + 1);
}

//! The exception that reading `staging` raises; fails the test when none comes.
qorv::QorvException ReadFailure(plover::ConversionState &state, const std::wstring &staging,
                                const plover::ElementProbe &probe = plover::ElementProbe()) {
    try {
        plover::readFilDescription(state, staging, probe);
    } catch (const qorv::QorvException &e) {
        return e;
    }
    ADD_FAILURE() << "no exception for " << plovertest::Utf8(staging);
    return qorv::QorvException(__FILE__, __LINE__, "");
}

TEST(DescriptionParse, MalformedTextsLeaveTheStateUntouched) {
    const struct {
        const char *what;
        const char *staging;
    } cases[] = {
        {"unclosed tag", "<staging><setting>s</setting><talk>t</staging>"},
        {"empty text", ""},
        {"trailing junk", "<staging><setting>s</setting></staging>junk"},
        {"two roots", "<staging></staging><staging></staging>"},
        {"undefined entity", "<staging><setting>&nothing;</setting></staging>"},
    };
    for (const auto &c : cases) {
        auto state = NewState();
        const qorv::QorvException e = ReadFailure(*state, plovertest::Wide(c.staging));
        ASSERT_NE(e.GetMessage(), nullptr) << c.what;
        EXPECT_EQ(FromShiftJis(e.GetMessage()),
                  state->keywords.Get(plover::KeywordId::fail_create_xmlparser))
            << c.what;
        ASSERT_NE(e.GetTrail(), nullptr) << c.what;
        EXPECT_EQ(FileName(e.GetTrail()->file), "FilDescription.cpp") << c.what;
        EXPECT_EQ(e.GetTrail()->next, nullptr) << c.what;
        // Not even the cast's default letter.
        EXPECT_EQ(plovertest::DumpDescription(*state), kFreshDump) << c.what;
    }
}

TEST(DescriptionParse, KeywordMessagesAsShiftJis) {
    const std::wstring percent = plovertest::Wide("100% %s %d 失敗しました");
    const std::wstring japanese(100, L'\u3042'); // 200 bytes of Shift-JIS
    const std::wstring ascii(200, L'x');
    const struct {
        const char *what;
        std::wstring keyword;
        std::wstring message;
    } cases[] = {
        {"per-cent signs stay", percent, percent},
        {"cut at a character boundary", japanese, std::wstring(63, L'\u3042')},
        {"cut at 127 bytes", ascii, std::wstring(127, L'x')},
        {"an odd cut point", L"x" + japanese, L"x" + std::wstring(63, L'\u3042')},
        {"an empty keyword text", L"", L""},
    };
    for (const auto &c : cases) {
        auto state = NewState();
        state->keywords.Set(plover::KeywordId::fail_create_xmlparser, c.keyword);
        const qorv::QorvException e = ReadFailure(*state, L"<staging>");
        ASSERT_NE(e.GetMessage(), nullptr) << c.what;
        EXPECT_LE(std::strlen(e.GetMessage()), 127u) << c.what;
        EXPECT_EQ(FromShiftJis(e.GetMessage()), c.message) << c.what;
    }
}

// The walk fails at its second element: what the first stored stays, the cast keeps no
// default letter, and the message tells what failed.
const std::wstring kThreeElements =
    L"<staging><setting>s</setting><talk>t</talk><opening>o</opening></staging>";
const std::string kAfterFirst = "letter -\ntext setting: s\\n\n";

plover::ElementProbe FailAt(const std::wstring &name, std::function<void()> fail) {
    return [name, fail](const std::wstring &element) {
        if (element == name) {
            fail();
        }
    };
}

TEST(DescriptionWalkFailure, ShortageOfMemoryGivesTheAnalysisKeyword) {
    auto state = NewState();
    const qorv::QorvException e =
        ReadFailure(*state, kThreeElements, FailAt(L"talk", [] { throw std::bad_alloc(); }));
    ASSERT_NE(e.GetMessage(), nullptr);
    EXPECT_EQ(FromShiftJis(e.GetMessage()),
              state->keywords.Get(plover::KeywordId::fail_analyze_xml));
    EXPECT_EQ(FileName(e.GetTrail()->file), "FilDescription.cpp");
    EXPECT_EQ(plovertest::DumpDescription(*state), kAfterFirst);
}

TEST(DescriptionWalkFailure, OtherExceptionsGiveTheAnalysisKeyword) {
    auto state = NewState();
    state->keywords.Set(plover::KeywordId::fail_analyze_xml, L"analysis 50%");
    const qorv::QorvException e =
        ReadFailure(*state, kThreeElements, FailAt(L"talk", [] { throw 42; }));
    ASSERT_NE(e.GetMessage(), nullptr);
    EXPECT_STREQ(e.GetMessage(), "analysis 50%");
    EXPECT_EQ(plovertest::DumpDescription(*state), kAfterFirst);
}

TEST(DescriptionWalkFailure, StandardExceptionTextPassesThrough) {
    auto state = NewState();
    const qorv::QorvException e =
        ReadFailure(*state, kThreeElements,
                    FailAt(L"talk", [] { throw std::runtime_error("walk failed at 100% %s"); }));
    ASSERT_NE(e.GetMessage(), nullptr);
    EXPECT_STREQ(e.GetMessage(), "walk failed at 100% %s");
    EXPECT_EQ(FileName(e.GetTrail()->file), "FilDescription.cpp");
    EXPECT_EQ(plovertest::DumpDescription(*state), kAfterFirst);
}

TEST(DescriptionWalkFailure, EngineExceptionGetsTheReaderLocation) {
    auto state = NewState();
    const qorv::QorvException e = ReadFailure(*state, kThreeElements, FailAt(L"talk", [] {
        throw qorv::QorvException("Inner.cpp", 7, "inner failure");
    }));
    ASSERT_NE(e.GetMessage(), nullptr);
    EXPECT_STREQ(e.GetMessage(), "inner failure");
    const qorv::ExceptionLocation *first = e.GetTrail();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->file, "Inner.cpp");
    EXPECT_EQ(first->line, 7);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(FileName(first->next->file), "FilDescription.cpp");
    EXPECT_GT(first->next->line, 0);
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_EQ(plovertest::DumpDescription(*state), kAfterFirst);
}

TEST(DescriptionWalkFailure, ProbeSeesEveryHandledElementInOrder) {
    auto state = NewState();
    std::vector<std::wstring> seen;
    plover::readFilDescription(
        *state,
        L"<staging><x><talk>no</talk></x><numofchar>2</numofchar><!--c--><bgm>b</bgm>"
        L"<staging><tag>t</tag></staging><Talk>no</Talk></staging>",
        [&seen](const std::wstring &element) { seen.push_back(element); });
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"numofchar", L"bgm", L"tag"}));
}

} // namespace

// Xerces-C 3.2 as Debian builds it leaks the declaration of a document's external DTD subset,
// whatever the parser's settings; the leak is the library's, so the leak checker is told about
// it here, narrowly.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:xercesc_3_2::XMLScanner::scanProlog\n";
}

namespace {

// External entities and DTDs are never read: a local file's text cannot enter the script. A
// staging that declares an entity is refused whole, with the line that says where and why.
TEST(DescriptionParse, ExternalEntitiesAreNotRead) {
    qorvtest::TempDir dir;
    const std::string marker = dir.write("marker.txt", "MARKER-TEXT");
    const std::string dtd =
        dir.write("marker.dtd",
                  "<!ENTITY leak \"MARKER-DTD\"><!ENTITY % p SYSTEM \"file://" + marker + "\">");
    const struct {
        std::string staging;
        std::string refusal;
    } refused[] = {
        {"<!DOCTYPE staging [<!ENTITY leak SYSTEM \"file://" + marker +
             "\">]><staging><setting>&leak;</setting><opening>a &leak; b</opening>"
             "<talk>&leak;t</talk></staging>",
         "staging:1: the document declares the entity 'leak' (our formats declare no entities); "
         "it is not read."},
        {"<!DOCTYPE staging [\n<!ENTITY leak SYSTEM \"" + marker +
             "\">]><staging><setting>x&leak;</setting></staging>",
         "staging:2: the document declares the entity 'leak' (our formats declare no entities); "
         "it is not read."},
        {"<!DOCTYPE staging [<!ENTITY % ext SYSTEM \"file://" + dtd +
             "\"> %ext;]><staging><setting>x</setting></staging>",
         "staging:1: the document declares the parameter entity 'ext' (our formats declare no "
         "entities); it is not read."},
    };
    for (const auto &c : refused) {
        auto state = NewState();
        const std::string before = plovertest::DumpDescription(*state);
        const qorv::QorvException e = ReadFailure(*state, plovertest::Wide(c.staging));
        ASSERT_NE(e.GetMessage(), nullptr) << c.staging;
        EXPECT_EQ(std::string(e.GetMessage()), c.refusal);
        EXPECT_EQ(plovertest::DumpDescription(*state), before) << c.staging;
    }
    const struct {
        std::string staging;
        std::string dump;
    } cases[] = {
        // An external DTD is not loaded, so neither is what it declares or names.
        {"<!DOCTYPE staging SYSTEM \"file://" + dtd +
             "\"><staging><setting>x</setting><ending>e</ending></staging>",
         "letter B\ntext setting: x\\n\ntext ending: e\\n\n"},
        // What only the unread DTD declares stays undeclared: a validity error, passed over.
        {"<!DOCTYPE staging SYSTEM \"file://" + dtd +
             "\"><staging><setting>&leak;</setting><opening>o&leak;</opening></staging>",
         "letter B\ntext opening: o\\n\n"},
        // Predefined entities and character references are text, the text after them whole.
        {"<staging><setting>a &amp; b&#x21; c</setting></staging>",
         "letter B\ntext setting: a & b! c\\n\n"},
    };
    for (const auto &c : cases) {
        auto state = NewState();
        {
            // The walk alone: the built-in defaults would hide an empty setting.
            const plover::BuiltInDefaultsOff defaultsOff;
            plover::readFilDescription(*state, plovertest::Wide(c.staging));
        }
        const std::string dump = plovertest::DumpDescription(*state);
        EXPECT_EQ(dump, c.dump) << c.staging;
        EXPECT_EQ(dump.find("MARKER"), std::string::npos) << c.staging;
    }
}

// Every hostile case is refused by the converter's reader at once.
TEST(DescriptionParse, HostileStagingsAreRefusedAtOnce) {
    for (const qorvtest::XmlBoundsCase &c :
         qorvtest::XmlBoundsCases("staging", qorv::XmlBounds())) {
        if (c.encoded) {
            continue; // the staging comes as wide text, in no encoding of its own
        }
        const std::string document = qorvtest::WithoutDeclaration(c.document);
        // The staging arrives as wide text and is made UTF-8 once before the check.
        const double bound = qorvtest::RefusalSeconds(c) + 0.1;
        const qorvtest::ChildCost cost = qorvtest::CostInAChild(
            [&] {
                auto state = NewState();
                try {
                    plover::readFilDescription(*state, plovertest::Wide(document));
                } catch (const qorv::QorvException &e) {
                    const std::string told = e.GetMessage() != nullptr ? e.GetMessage() : "";
                    return told.find("staging:" + std::to_string(c.line) + ": the document " +
                                     c.why) != std::string::npos;
                }
                return false;
            },
            bound);
        EXPECT_TRUE(cost.passed) << c.name;
        EXPECT_LT(cost.cpuSeconds, bound) << c.name;
        EXPECT_LT(cost.peakKiB, static_cast<long>(c.document.size() * 10 / 1024) + 4096) << c.name;
    }
}

// Through the plug-in and a host in another module: the exception is caught by type.
std::string PluginPath() {
    return qorvtest::BinDir() + "/plugins/filter/Plover/libPlover.so";
}

TEST(DescriptionHost, MalformedStagingEndsTheConversion) {
    qorvtest::TempDir dir;
    const std::string fil =
        dir.write("broken.fil", "<filDescription><staging><talk>t</staging></filDescription>");
    const std::string in = dir.write("in.txt", "A: hi\n");
    const auto result = qorvtest::RunProcess(qorvtest::BinDir() + "/plover-convert",
                                             {"--plugin", PluginPath(), "--fil", fil, "--in", in});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(result.out, "");
    const std::wstring keyword =
        plovertest::ShippedKeywords().Get(plover::KeywordId::fail_create_xmlparser);
    ASSERT_FALSE(keyword.empty());
    EXPECT_EQ(result.err, "plover-convert: " + plovertest::Utf8(keyword) + "\n");
}

} // namespace
