// The update check in the real program: its version file beside it says 240, the server's
// version files come from a private HTTP server on 127.0.0.1, the question is answered from a
// script, and a recording xdg-open stands first on PATH.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "ProgramRun.h"

namespace {

using qorvpltest::ProgramRun;

// The message table's built-in texts, as the scripted dialogs log them.
const char *const kUpdateText =
    "Vyn Playerの新しいバージョンがダウンロードできます。\\n今すぐ更新しますか？";
const char *const kToSite = "サイトへ";
const char *const kLater = "後で確認";

std::string VersionXml(const std::string &inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vynplayer>" + inner + "</vynplayer>\n";
}

class Update : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        m_server = std::make_unique<qorvtest::HttpTestServer>(
            qorvtest::HttpTestServer::Serving(m_files.path()));
        Copy();
        m_temp.write("prog/version.xml", VersionXml("<version>240</version>"));
    }
    void TearDown() override {
        ProgramRun::TearDown();
        m_server.reset();
    }

    //! The settings with the check on (or off) against `checkUrl`, and the online page on the
    //! test server.
    void CheckSettings(const std::string &checkUrl, int flag = 1) {
        Settings({"[VERSION_CHECK]", "CHECK_FLAG=" + std::to_string(flag), "CHECK_URL=" + checkUrl,
                  "[ONLINE]", "ONLINE_URL=" + m_server->url("")});
    }
    //! Starts the program and waits until the check has ended (by the engine's log).
    void RunCheck() {
        // The engine empties its log only once it starts, after the window shows.
        std::filesystem::remove(Copy().LogPath());
        StartAndWait();
        EXPECT_TRUE(WaitFor(
            [&] { return EngineLog().find("The update check ended") != std::string::npos; }, 20000))
            << EngineLog();
    }
    //! Waits a little for the opener, then its arguments.
    std::string RecordedSoon() {
        WaitFor([&] { return !Recorded().empty(); }, 3000);
        return Recorded();
    }
    //! The end of every case: no downloaded file left, an orderly exit.
    void Finish() {
        EXPECT_EQ(TemporaryVynFiles(), std::vector<std::string>{});
        EXPECT_EQ(Exit(), 0);
    }

    qorvtest::TempDir m_files;
    std::unique_ptr<qorvtest::HttpTestServer> m_server;
};

TEST_F(Update, ANewerVersionShowsTheServersQuestionAndOpensItsPage) {
    const std::string page = m_server->url("news/vyn-251.html");
    m_files.write("v251.xml", VersionXml("<version>251</version><caption>版 251 が出ました。\\n"
                                         "入手しますか？</caption><select_yes>入手する</select_yes>"
                                         "<select_no>あとで</select_no><url>" +
                                         page + "</url>"));
    CheckSettings(m_server->url("files/v251.xml"));
    Answers("Yes\n");
    RunCheck();
    EXPECT_EQ(Shown(), "choice\tmain\tVyn Player\t版 251 が出ました。\\n入手しますか？\t入手する\t"
                       "あとで\n");
    EXPECT_EQ(RecordedSoon(), page + "\n");
    Finish();
}

TEST_F(Update, WithoutAUrlTheDefaultDownloadPageOpens) {
    m_files.write("v251.xml", VersionXml("<version>251</version><caption>new</caption>"));
    CheckSettings(m_server->url("files/v251.xml"));
    Answers("Yes\n");
    RunCheck();
    EXPECT_EQ(RecordedSoon(), m_server->url("download/vyn.html") + "\n");
    Finish();
}

TEST_F(Update, AnEmptyCaptionAsksWithTheMessageTableTexts) {
    m_files.write("v251.xml", VersionXml("<version>251</version><caption></caption>"
                                         "<select_yes>ignored</select_yes>"));
    CheckSettings(m_server->url("files/v251.xml"));
    Answers("No\n");
    RunCheck();
    EXPECT_EQ(Shown(), std::string("choice\tmain\tVyn Player\t") + kUpdateText + "\t" + kToSite +
                           "\t" + kLater + "\n");
    EXPECT_EQ(RecordedSoon(), "");
    Finish();
}

TEST_F(Update, TheSameTensAskNothingAfterOneRequest) {
    m_files.write("v245.xml", VersionXml("<version>245</version><caption>new</caption>"));
    CheckSettings(m_server->url("files/v245.xml"));
    Answers("Yes\n");
    RunCheck();
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(m_server->requests(), 1);
    Finish();
}

TEST_F(Update, CheckFlagZeroMakesNoRequest) {
    m_files.write("v251.xml", VersionXml("<version>251</version>"));
    CheckSettings(m_server->url("files/v251.xml"), 0);
    Answers("Yes\n");
    StartAndWait();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(m_server->requests(), 0);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(EngineLog().find("The update check ended"), std::string::npos);
    Finish();
}

TEST_F(Update, NoServerFileShowsNeitherQuestionNorBox) {
    m_files.write("not-xml.xml", "version=251\n");
    const std::string stopped =
        "http://127.0.0.1:" + std::to_string(qorvtest::UnusedPort()) + "/files/v251.xml";
    for (const std::string &url :
         {stopped, m_server->url("status/404/v251.xml"), m_server->url("files/not-xml.xml")}) {
        SCOPED_TRACE(url);
        CheckSettings(url);
        Answers("Yes\n");
        RunCheck();
        EXPECT_EQ(Shown(), "");
        Finish();
    }
}

TEST_F(Update, AHostThatCannotBeFoundIsShownAsAWarning) {
    CheckSettings("http://nonexistent.invalid/version/version.xml");
    StartAndWait();
    const std::string prefix = "message\tmain\tVyn Player\t";
    EXPECT_TRUE(WaitFor([&] { return Shown().compare(0, prefix.size(), prefix) == 0; }, 20000))
        << Shown();
    EXPECT_NE(Shown().find("nonexistent.invalid"), std::string::npos) << Shown();
    EXPECT_EQ(Shown().find("choice"), std::string::npos) << Shown();
    Finish();
}

// The page comes from the server: only a web address reaches the opener, and it arrives as
// one argument that no shell ever reads.
TEST_F(Update, OnlyAWebPageFromTheServerReachesTheOpenerAsOneArgument) {
    const std::string touched = m_temp.file("p");
    const struct {
        std::string url;
        std::string recorded;
    } cases[] = {
        {"javascript:alert(1)", ""},
        {"http://x/;touch " + touched, "http://x/;touch " + touched + "\n"},
        {"http://x/$(touch " + touched + ")", "http://x/$(touch " + touched + ")\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        std::filesystem::remove(m_temp.file("recorded.txt"));
        std::filesystem::remove(m_temp.file("dialogs/shown.log"));
        m_files.write("v251.xml",
                      VersionXml("<version>251</version><caption>new</caption><url><![CDATA[" +
                                 c.url + "]]></url>"));
        CheckSettings(m_server->url("files/v251.xml"));
        Answers("Yes\n");
        RunCheck();
        EXPECT_NE(Shown().find("choice\tmain\tVyn Player\tnew"), std::string::npos) << Shown();
        EXPECT_EQ(RecordedSoon(), c.recorded);
        EXPECT_FALSE(std::filesystem::exists(touched));
        Finish();
    }
}

} // namespace
