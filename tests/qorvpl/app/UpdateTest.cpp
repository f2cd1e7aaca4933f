// The update check in the real program: its version file beside it says 240, the server's
// version files come from a private HTTP server on 127.0.0.1, the question is answered from a
// script, and a recording xdg-open stands first on PATH.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestServer.h"
#include "ProgramSession.h"

namespace {

using qorvtest::ProgramRun;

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
        S().RecordOpener(0);
        S().Copy();
        Temp().write("prog/version.xml", VersionXml("<version>240</version>"));
    }
    void TearDown() override {
        ProgramRun::TearDown();
        m_server.reset();
    }

    //! The settings with the check on (or off) against `checkUrl`, and the online page on the
    //! test server.
    void CheckSettings(const std::string &checkUrl, int flag = 1) {
        S().Settings({"[VERSION_CHECK]", "CHECK_FLAG=" + std::to_string(flag),
                      "CHECK_URL=" + checkUrl, "[ONLINE]", "ONLINE_URL=" + m_server->url("")});
    }
    //! Starts the program and waits until the check has ended (by the engine's log).
    void RunCheck() {
        // The engine empties its log only once it starts, after the window shows.
        std::filesystem::remove(S().Copy().LogPath());
        StartAndWait();
        EXPECT_TRUE(S().WaitFor([&] {
            return S().EngineLog().find("The update check ended") != std::string::npos;
        })) << S().EngineLog();
    }
    //! The opener's arguments once they are `expected`. For none, the check's result line (which
    //! RunCheck waited for, written once the check is over) must say that it opened nothing.
    std::string RecordedAs(const std::string &expected) {
        if (expected.empty())
            EXPECT_EQ(S().EngineLog().find("The update check ended: opened."), std::string::npos)
                << S().EngineLog();
        else
            S().WaitFor([&] { return S().Recorded() == expected; });
        return S().Recorded();
    }
    //! The end of every case: no downloaded file left, an orderly exit.
    void Finish() {
        EXPECT_EQ(S().TemporaryVynFiles(), std::vector<std::string>{});
        EXPECT_EQ(S().Exit(), 0);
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
    S().Answers("Yes\n");
    RunCheck();
    EXPECT_EQ(S().Shown(),
              "choice\tmain\tVyn Player\t版 251 が出ました。\\n入手しますか？\t入手する\t"
              "あとで\n");
    EXPECT_EQ(RecordedAs(page + "\n"), page + "\n");
    Finish();
}

TEST_F(Update, WithoutAUrlTheDefaultDownloadPageOpens) {
    m_files.write("v251.xml", VersionXml("<version>251</version><caption>new</caption>"));
    CheckSettings(m_server->url("files/v251.xml"));
    S().Answers("Yes\n");
    RunCheck();
    const std::string page = m_server->url("download/vyn.html") + "\n";
    EXPECT_EQ(RecordedAs(page), page);
    Finish();
}

TEST_F(Update, AnEmptyCaptionAsksWithTheMessageTableTexts) {
    m_files.write("v251.xml", VersionXml("<version>251</version><caption></caption>"
                                         "<select_yes>ignored</select_yes>"));
    CheckSettings(m_server->url("files/v251.xml"));
    S().Answers("No\n");
    RunCheck();
    EXPECT_EQ(S().Shown(), std::string("choice\tmain\tVyn Player\t") + kUpdateText + "\t" +
                               kToSite + "\t" + kLater + "\n");
    EXPECT_EQ(RecordedAs(""), "");
    Finish();
}

TEST_F(Update, TheSameTensAskNothingAfterOneRequest) {
    m_files.write("v245.xml", VersionXml("<version>245</version><caption>new</caption>"));
    CheckSettings(m_server->url("files/v245.xml"));
    S().Answers("Yes\n");
    RunCheck();
    EXPECT_EQ(S().Shown(), "");
    EXPECT_EQ(m_server->requests(), 1);
    Finish();
}

TEST_F(Update, CheckFlagZeroMakesNoRequest) {
    m_files.write("v251.xml", VersionXml("<version>251</version>"));
    CheckSettings(m_server->url("files/v251.xml"), 0);
    S().Answers("Yes\n");
    // The start is over once the log says the check is off.
    StartAndWait();
    EXPECT_NE(S().EngineLog().find("The update check is off."), std::string::npos)
        << S().EngineLog();
    EXPECT_EQ(m_server->requests(), 0);
    EXPECT_EQ(S().Shown(), "");
    EXPECT_EQ(S().EngineLog().find("The update check ended"), std::string::npos);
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
        S().Answers("Yes\n");
        RunCheck();
        EXPECT_EQ(S().Shown(), "");
        Finish();
    }
}

TEST_F(Update, AHostThatCannotBeFoundIsShownAsAWarning) {
    CheckSettings("http://nonexistent.invalid/version/version.xml");
    StartAndWait();
    const std::string prefix = "message\tmain\tVyn Player\t";
    EXPECT_TRUE(S().WaitFor([&] { return S().Shown().compare(0, prefix.size(), prefix) == 0; }))
        << S().Shown();
    EXPECT_NE(S().Shown().find("nonexistent.invalid"), std::string::npos) << S().Shown();
    EXPECT_EQ(S().Shown().find("choice"), std::string::npos) << S().Shown();
    Finish();
}

// The page comes from the server: only a web address reaches the opener, and it arrives as
// one argument that no shell ever reads.
TEST_F(Update, OnlyAWebPageFromTheServerReachesTheOpenerAsOneArgument) {
    const std::string touched = Temp().file("p");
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
        std::filesystem::remove(S().RecordedPath());
        std::filesystem::remove(Temp().file("dialogs/shown.log"));
        m_files.write("v251.xml",
                      VersionXml("<version>251</version><caption>new</caption><url><![CDATA[" +
                                 c.url + "]]></url>"));
        CheckSettings(m_server->url("files/v251.xml"));
        S().Answers("Yes\n");
        RunCheck();
        EXPECT_NE(S().Shown().find("choice\tmain\tVyn Player\tnew"), std::string::npos)
            << S().Shown();
        EXPECT_EQ(RecordedAs(c.recorded), c.recorded);
        EXPECT_FALSE(std::filesystem::exists(touched));
        Finish();
    }
}

} // namespace
