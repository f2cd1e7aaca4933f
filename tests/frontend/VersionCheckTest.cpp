// The update check without a window: versions, the version files, the server on 127.0.0.1 and
// the question through scripted dialogs.
#include "frontend/core/VersionCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "QorvplTestHelpers.h"
#include "TempDir.h"
#include "XmlBoundsCases.h"
#include "frontend/core/xml/QorvplXml.h"
#include "platform/FileQueries.h"
#include "platform/Folders.h"
#include "frontend/core/Exception.h"

using namespace qorvpl;
using qorvpltest::ScriptedBoxes;
using qorvpltest::Utf8;
using qorvpltest::Wide;
using qorvtest::HttpTestServer;
using qorvtest::TempDir;

namespace {

// The message table's built-in texts.
const char *const kUpdateText =
    "Vyn Playerの新しいバージョンがダウンロードできます。\\n今すぐ更新しますか？";
// Button captions expected when the version file brings no select_yes or select_no of its own.
const char *const kToSite = "サイトへ";
const char *const kLater = "後で確認";

// Names in the temporary folder that begin with "vyn", used to see whether a check left its
// download behind. The prefix is the only test, so a file of that name from elsewhere counts as
// well. A name shorter than three characters compares unequal and is skipped.
std::vector<std::string> TemporaryVynFiles() {
    std::vector<std::string> names, vyn;
    qorv::platform::ListEntries(qorv::platform::TemporaryFolder(), names);
    for (const std::string &name : names)
        if (name.compare(0, 3, "vyn") == 0)
            vyn.push_back(name);
    return vyn;
}

// The inner text is put in unescaped, so callers pass elements and must escape any character data
// themselves.
std::string VersionXml(const std::string &inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vynplayer>" + inner + "</vynplayer>\n";
}

// Every case has a server of its own on 127.0.0.1.
class VersionCheck : public ::testing::Test {
protected:
    // The server hands out the folder m_root under "files/". Tests write their files after it has
    // started, so what counts is the folder's content at the time of the request.
    void SetUp() override {
        m_server.reset(new HttpTestServer(HttpTestServer::Serving(m_root.path())));
        m_root.write("secret.txt", "SECRET");
    }
    void TearDown() override {
        // The server goes first; then leftover downloads are removed, so one failed test does not
        // make the next one fail its check for an empty list.
        m_server.reset();
        for (const std::string &name : TemporaryVynFiles())
            qorv::platform::RemoveFile(qorv::platform::TemporaryFolder() + name);
    }
    std::wstring Url(const std::string &path) const { return Wide(m_server->url(path)); }
    //! The paths the server was asked for.
    std::vector<std::string> Requested() const {
        std::vector<std::string> paths;
        for (const HttpTestServer::Request &request : m_server->requestLog())
            paths.push_back(request.path);
        return paths;
    }

    // Declared before the server that serves it, so the folder is destroyed after it.
    TempDir m_root;
    std::unique_ptr<HttpTestServer> m_server;
};

// Newer means that the server's number divided by ten is higher: 240 and 251 give 24 and 25, while
// 240 and 249 both give 24. A lower server version is not newer, and spaces around a number do no
// harm. A local version of 0, or one that is no number, is never older, though 9 against 10 is:
// the zero rule looks at the whole number, not at its tens.
TEST_F(VersionCheck, NewerOnlyWhenTheTensDiffer) {
    const struct {
        const wchar_t *local, *server;
        bool newer;
    } cases[] = {
        {L"240", L"251", true},   {L"240", L"250", true},  {L"240", L"245", false},
        {L"240", L"249", false},  {L"0", L"999", false},   {L"abc", L"300", false},
        {L"240", L"", false},     {L"251", L"240", false}, {L"240x", L"25z", false},
        {L" 240", L"251 ", true}, {L"9", L"10", true},     {L"240", L"-300", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsNewerVersion(c.local, c.server), c.newer)
            << Utf8(c.local) << " / " << Utf8(c.server);
}

// Scheme, host and port are kept as written, and path and query are replaced by the fixed page.
// Schemes match in either case; any tried scheme other than http and https, or a missing host,
// gives an empty page.
TEST_F(VersionCheck, TheDefaultDownloadPageTakesTheHostOfTheOnlinePage) {
    const struct {
        const wchar_t *online, *page;
    } cases[] = {
        {L"http://127.0.0.1:8080/", L"http://127.0.0.1:8080/download/vyn.html"},
        {L"https://example.org/a/b?c=1", L"https://example.org/download/vyn.html"},
        {L"HTTP://example.org", L"HTTP://example.org/download/vyn.html"},
        {L"ftp://example.org/", L""},
        {L"javascript:alert(1)", L""},
        {L"http:///x", L""},
        {L"", L""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DefaultDownloadPage(c.online), c.page) << Utf8(c.online);
}

TEST_F(VersionCheck, BackslashNPairsBecomeLineBreaks) {
    EXPECT_EQ(WithLineBreaks(L"a\\nb\\\\nc\\"), L"a\nb\\\nc\\");
}

TEST_F(VersionCheck, LocalFiles) {
    TempDir dir;
    dir.write("full.xml", VersionXml("<version> 240 </version>"));
    // The vynplayer element need not be the root, and the version need not be inside it: the first
    // version in document order, 7, is taken.
    dir.write("nested.xml",
              "<root><other><version>7</version></other><vynplayer/><version>8</version></root>");
    dir.write("empty.xml", VersionXml("<version></version>"));
    dir.write("other.xml", "<player><version>240</version></player>");
    // The closing tag of the root is missing, so this is not well-formed XML.
    dir.write("broken.xml", "<vynplayer><version>240</version>");
    const struct {
        const char *file;
        bool read;
        const wchar_t *version;
    } cases[] = {
        {"full.xml", true, L"240"}, {"nested.xml", true, L"7"},  {"empty.xml", true, L""},
        {"other.xml", false, L"-"}, {"broken.xml", false, L"-"}, {"missing.xml", false, L"-"},
    };
    for (const auto &c : cases) {
        // A marker that no file contains: it shows that a failed read leaves the caller's string
        // alone, while an empty version element is a success and sets it to empty.
        std::wstring version = L"-";
        EXPECT_EQ(ReadLocalVersion(Wide(dir.file(c.file)), version), c.read) << c.file;
        EXPECT_EQ(version, c.version) << c.file;
    }
}

TEST_F(VersionCheck, AnswersAndPages) {
    m_root.write("own.xml",
                 VersionXml("<version>251</version><caption>新版です\\n入手しますか"
                            "</caption><select_yes>入手</select_yes><select_no>今はしない"
                            "</select_no><url>http://dl.example/vyn</url>"));
    m_root.write("plain.xml", VersionXml("<version>251</version>"));
    // Answering Yes here asks the question but opens nothing: a refused address is not replaced by
    // the default page, though one is passed in.
    m_root.write("bad-url.xml",
                 VersionXml("<version>251</version><caption>c</caption><url>javascript:alert(1)"
                            "</url>"));
    // 245 has the same tens as the local 240, so its caption must never be shown.
    m_root.write("same.xml", VersionXml("<version>245</version><caption>c</caption>"));
    m_root.write("not-xml.xml", "version=251\n");
    m_root.write("no-root.xml", "<player><version>251</version></player>");
    // Never fetched: the opener below only records the address it is given, so nothing has to
    // listen on this port.
    const std::wstring defaultPage = L"http://127.0.0.1:1/download/vyn.html";
    // The logged question is one line of tab-separated fields, ending with the title, the text and
    // the captions for yes and no. Files without a question expect neither a log line nor an
    // opened page.
    const struct {
        const char *file;
        const char *answer;
        E_VERSION_CHECK result;
        std::string shown; // the logged question, empty for none
        const wchar_t *opened;
    } cases[] = {
        {"own.xml", "Yes", E_VERSION_CHECK::Opened,
         "choice\tnone\tVyn Player\t新版です\\n入手しますか\t入手\t今はしない",
         L"http://dl.example/vyn"},
        {"own.xml", "No", E_VERSION_CHECK::Postponed,
         "choice\tnone\tVyn Player\t新版です\\n入手しますか\t入手\t今はしない", L""},
        {"plain.xml", "Yes", E_VERSION_CHECK::Opened,
         std::string("choice\tnone\tVyn Player\t") + kUpdateText + "\t" + kToSite + "\t" + kLater,
         L"http://127.0.0.1:1/download/vyn.html"},
        {"bad-url.xml", "Yes", E_VERSION_CHECK::NotOpened,
         "choice\tnone\tVyn Player\tc\t" + std::string(kToSite) + "\t" + kLater, L""},
        {"same.xml", "Yes", E_VERSION_CHECK::NotNewer, "", L""},
        {"not-xml.xml", "Yes", E_VERSION_CHECK::NotVersionFile, "", L""},
        {"no-root.xml", "Yes", E_VERSION_CHECK::NotVersionFile, "", L""},
        {"missing.xml", "Yes", E_VERSION_CHECK::NoServerFile, "", L""},
    };
    for (const auto &c : cases) {
        // New for each case, so the answers and the log of one case do not reach the next.
        ScriptedBoxes boxes(std::string(c.answer) + "\n");
        std::vector<std::wstring> opened;
        CVerCheck check([&](const std::wstring &page) { opened.push_back(page); });
        EXPECT_EQ(check.Check(Url(std::string("files/") + c.file), L"240", defaultPage), c.result)
            << c.file;
        const std::vector<std::string> shown = boxes.Shown();
        if (c.shown.empty())
            EXPECT_TRUE(shown.empty()) << c.file << ": " << (shown.empty() ? "" : shown[0]);
        else
            EXPECT_EQ(shown, std::vector<std::string>{c.shown}) << c.file;
        const std::vector<std::wstring> expected =
            *c.opened ? std::vector<std::wstring>{c.opened} : std::vector<std::wstring>{};
        EXPECT_EQ(opened, expected) << c.file;
        // The downloaded copy has to be gone whatever the outcome, including refusals and files
        // that cannot be read.
        EXPECT_TRUE(TemporaryVynFiles().empty()) << c.file;
    }
}

TEST_F(VersionCheck, AMissingLocalFileCountsAs240AndOneWithoutVersionAsksNothing) {
    m_root.write("v251.xml", VersionXml("<version>251</version><caption>new</caption>"));
    m_root.write("v249.xml", VersionXml("<version>249</version><caption>new</caption>"));
    TempDir program;
    // The first two rows bracket the assumed version: 251 asks and 249 does not, which fits 240. A
    // file that can be read but gives no usable number is different from a missing one: it asks
    // nothing, even against 251.
    const struct {
        const char *local; // null: no local file
        const char *server;
        bool asks;
    } cases[] = {
        {nullptr, "v251.xml", true},
        {nullptr, "v249.xml", false},
        {"<vynplayer><version></version></vynplayer>", "v251.xml", false},
        {"<vynplayer/>", "v251.xml", false},
        {"<vynplayer><version>0</version></vynplayer>", "v251.xml", false},
        {"<vynplayer><version>abc</version></vynplayer>", "v251.xml", false},
        {"<vynplayer><version>230</version></vynplayer>", "v249.xml", true},
        {"not xml", "v251.xml", true}, // unreadable: 240 is assumed
    };
    for (const auto &c : cases) {
        // Each case starts without a local file, so a null entry does not meet the one written by
        // an earlier case.
        qorv::platform::RemoveFile(program.file("version.xml"));
        if (c.local != nullptr)
            program.write("version.xml", c.local);
        ScriptedBoxes boxes("No\n");
        bool opened = false;
        // Goes through the outer call, which finds version.xml in the program folder by itself.
        // The flag 1 lets the check run.
        RunVersionCheck(1, Url(std::string("files/") + c.server), L"", Wide(program.path()),
                        [&](const std::wstring &) { opened = true; });
        EXPECT_EQ(boxes.Shown().size(), c.asks ? 1u : 0u)
            << (c.local ? c.local : "(none)") << " / " << c.server;
        // The scripted answer is No, so the opener must not be called even where the question was
        // asked.
        EXPECT_FALSE(opened);
    }
}

TEST_F(VersionCheck, TheFlagAndAnEmptyUrlMakeNoRequest) {
    m_root.write("v251.xml", VersionXml("<version>251</version>"));
    TempDir program;
    ScriptedBoxes boxes;
    // The file on the server is newer, so only the flag keeps these two calls from asking. The
    // third call has the right flag but no address.
    RunVersionCheck(0, Url("files/v251.xml"), L"", Wide(program.path()), nullptr);
    RunVersionCheck(2, Url("files/v251.xml"), L"", Wide(program.path()), nullptr);
    RunVersionCheck(1, L"", L"", Wide(program.path()), nullptr);
    // Counted over all three calls: the check has to stop before the network, not merely before
    // the question.
    EXPECT_EQ(m_server->requests(), 0);
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(VersionCheck, ExternalEntitiesAndDtdsAreNeverFetched) {
    const std::string secret = m_server->url("files/secret.txt");
    // Offers a parser three addresses to fetch: the external DTD, a parameter entity that is used
    // at once, and a general entity used in the caption. The last names a file that the server
    // really has, so a fetch would succeed and put its text in the box.
    m_root.write("entity.xml", "<?xml version=\"1.0\"?>\n"
                               "<!DOCTYPE vynplayer SYSTEM \"" +
                                   m_server->url("files/outer.dtd") +
                                   "\" [\n"
                                   "  <!ENTITY secret SYSTEM \"" +
                                   secret +
                                   "\">\n"
                                   "  <!ENTITY % remote SYSTEM \"" +
                                   m_server->url("files/param.dtd") +
                                   "\">\n"
                                   "  %remote;\n"
                                   "]>\n"
                                   "<vynplayer><version>251</version><caption>[&secret;]</caption>"
                                   "</vynplayer>\n");
    ScriptedBoxes boxes("No\n");
    CVerCheck check(nullptr);
    // Refused for its declarations: no version file, nothing asked, nothing else fetched.
    EXPECT_EQ(check.Check(Url("files/entity.xml"), L"240", L""), E_VERSION_CHECK::NotVersionFile);
    // The request log must hold the version file and nothing more, which rules out all three
    // addresses at once.
    EXPECT_EQ(Requested(), std::vector<std::string>{"/files/entity.xml"});
    EXPECT_TRUE(boxes.Shown().empty());
}

// The version reader goes through the engine's XML reading: every hostile case is refused.
TEST_F(VersionCheck, HostileVersionFilesAreRefused) {
    // What the check lets through is read (and the XML module is loaded before the children).
    VersionFile file;
    // A plain file has to pass first, or a reader that refuses everything would pass the loop
    // below. The reference &#53; is the digit 5, so 2&#53;1 reads as 251, and &amp; becomes a
    // single ampersand.
    ASSERT_TRUE(ReadVersionFile(
        Wide(m_root.write("good.xml",
                          VersionXml("<version>2&#53;1</version><caption>a&amp;b</caption>"))),
        file));
    EXPECT_EQ(file.version, L"251");
    EXPECT_EQ(file.caption, L"a&b");
    // The documents are made for this root element and for the bounds the version reader itself
    // uses, so a change of kVersionFileBounds carries over to the cases.
    for (const qorvtest::XmlBoundsCase &c :
         qorvtest::XmlBoundsCases("vynplayer", kVersionFileBounds)) {
        const std::string path = m_root.write("hostile.xml", c.document);
        const double bound = qorvtest::RefusalSeconds(c);
        const qorvtest::ChildCost cost = qorvtest::CostInAChild(
            [&] {
                // The result is turned round: the child reports true when the file is refused.
                VersionFile file;
                return !ReadVersionFile(Wide(path), file);
            },
            bound);
        EXPECT_TRUE(cost.passed) << c.name;
        // Refusing is not enough; it has to happen within the processor time allowed for that
        // case, so a document cannot be expanded at length before it is turned down.
        EXPECT_LT(cost.cpuSeconds, bound) << c.name;
    }
}

TEST_F(VersionCheck, NoFileIsNoQuestionAndNoError) {
    ScriptedBoxes boxes;
    CVerCheck check(nullptr);
    // Nothing listens on this port, so the connection is refused. That, a 404 and an unsupported
    // scheme all end in the same quiet result.
    const std::wstring stopped =
        L"http://127.0.0.1:" + std::to_wstring(qorvtest::UnusedPort()) + L"/files/v.xml";
    EXPECT_EQ(check.Check(stopped, L"240", L""), E_VERSION_CHECK::NoServerFile);
    EXPECT_EQ(check.Check(Url("status/404/v.xml"), L"240", L""), E_VERSION_CHECK::NoServerFile);
    EXPECT_EQ(check.Check(L"gopher://127.0.0.1/v.xml", L"240", L""), E_VERSION_CHECK::NoServerFile);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(TemporaryVynFiles().empty());
    // A host that cannot be found is the transport's error, for the caller to show.
    EXPECT_THROW(check.Check(L"http://nonexistent.invalid/v.xml", L"240", L""), Exception);
    // Checked again because the exception leaves Check by another path, which must also leave no
    // temporary file.
    EXPECT_TRUE(TemporaryVynFiles().empty());
}

} // namespace
