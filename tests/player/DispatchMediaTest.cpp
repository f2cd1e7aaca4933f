// The dispatcher's drawing, title, super and sound words: short scripts through a player on the
// null driver (640x480, the clock at 16 ms a frame), checked on the drawings and sounds they
// made, and the conversions on lines of the real parser.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cwchar>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SecondsSince.h"
#include "FakeClock.h"
#include "DownloadTestSupport.h"
#include "HttpTestServer.h"
#include "DispatchTestSupport.h"
#include "PlayerLogSupport.h"
#include "ProcessorStretch.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "sound/QorvDirectSound.h"
#include "sound/Sound.h"
#include "foundation/TextEncoding.h"
#include "platform/Folders.h"
#include "player/CommandValues.h"
#include "scene/Drawing.h"
#include "script/Parser.h"

namespace {

using qorv::CommandValues;
using qorv::Drawing;
using qorv::QorvPlayer;
using qorv::QorvPlayerTestAccess;

//! How long a frame waits for the downloads its lines name (the player's 200 ms), in seconds:
//! a wait by the clock, which a busy machine does not stretch as it does the frame's work.
const double kDownloadBudget = 0.2;

//! A mono 8-bit WAVE file of `seconds` of silence at 8000 Hz.
void WriteWave(const std::string &path, int seconds) {
    const std::uint32_t data = 8000u * static_cast<std::uint32_t>(seconds);
    std::string wave = "RIFF";
    auto put32 = [&wave](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            wave += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    auto put16 = [&wave](std::uint32_t v) {
        wave += static_cast<char>(v & 0xFF);
        wave += static_cast<char>((v >> 8) & 0xFF);
    };
    put32(36 + data);
    wave += "WAVEfmt ";
    put32(16);
    put16(1);    // PCM
    put16(1);    // mono
    put32(8000); // rate
    put32(8000); // bytes a second
    put16(1);    // block
    put16(8);    // bits
    wave += "data";
    put32(data);
    wave += std::string(data, static_cast<char>(0x80));
    std::ofstream(path, std::ios::binary) << wave;
}

//! A 24-bit grey BMP of w x h pixels.
std::string Bmp(int w, int h) {
    const int rowBytes = (w * 3 + 3) & ~3;
    std::string out(static_cast<size_t>(54 + rowBytes * h), '\x80');
    auto put32 = [&out](int at, unsigned v) {
        for (int i = 0; i < 4; ++i) {
            out[static_cast<size_t>(at + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    std::fill(out.begin(), out.begin() + 54, '\0');
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<unsigned>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(w));
    put32(22, static_cast<unsigned>(h));
    out[26] = 1;
    out[28] = 24;
    put32(34, static_cast<unsigned>(rowBytes * h));
    return out;
}

class DispatchMedia : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        clock_.reset(new qorvtest::FakeClock(1000));
        player_.reset(qorv::createQorvplayer(640, 480, false));
        access_.reset(new QorvPlayerTestAccess(*player_));
        ASSERT_TRUE(access_->CanVideoEngineBeUsed());
    }
    void TearDown() override {
        access_.reset();
        player_.reset();
        clock_.reset();
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }
    //! Writes the script beside its files and plays it from there.
    bool Play(const std::wstring &body, const std::wstring &header = L"//! QORV Version 3.0\n") {
        std::wstring text = header + body;
        const std::string path = folder_.dir().file("script.qorv3");
        std::string utf8;
        qorv::ConvertWideToMultiByte(text, utf8, qorv::CODE_KIND_UTF8);
        std::ofstream(path, std::ios::binary) << utf8;
        return player_->playScript(&text[0], nullptr, false);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            qorvtest::FakeClock::Advance(16);
            player_->Draw();
        }
    }
    //! Frames until the line counter reaches `line` (at most `limit`); -1 when it does not.
    int FramesUntilLine(int line, int limit = 400) {
        for (int frame = 1; frame <= limit; ++frame) {
            Frames(1);
            if (player_->getLinenumber() >= line) {
                return frame;
            }
        }
        return -1;
    }
    //! Frames at the pace of real time (each 16 ms of show and of the wall clock, besides what
    //! the frame takes); the longest frame's seconds.
    double PacedFrames(int n) {
        double longest = 0;
        for (int i = 0; i < n; ++i) {
            const auto start = std::chrono::steady_clock::now();
            Frames(1);
            longest = std::max(
                longest,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return longest;
    }
    //! The script, written as UTF-16 text with `url` in place of each "URL".
    static std::wstring WithUrl(std::wstring body, const std::string &url) {
        const std::wstring wide(url.begin(), url.end());
        for (std::size_t at = body.find(L"URL"); at != std::wstring::npos;
             at = body.find(L"URL", at + wide.size())) {
            body.replace(at, 3, wide);
        }
        return body;
    }
    Drawing *DrawingNamed(const char *name) { return player_->getDrawingByname(name); }
    std::string File(const std::string &name) const { return folder_.dir().file(name); }

    playertest::FixtureFolder folder_;
    std::unique_ptr<qorvtest::FakeClock> clock_;
    std::unique_ptr<QorvPlayer> player_;
    std::unique_ptr<QorvPlayerTestAccess> access_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

TEST_F(DispatchMedia, OpenBaseColourAndLayer) {
    ASSERT_TRUE(Play(L"drawing:openbase(name=clear, color=transparent)\n"
                     L"drawing:openbase(name=red, color=#ff0000, layer=2, x=10pix, width=25)\n"
                     L"drawing:openbase(name=word, color=white)\n"));
    Frames(4);
    Drawing *clear = DrawingNamed("clear");
    Drawing *red = DrawingNamed("red");
    Drawing *word = DrawingNamed("word");
    ASSERT_TRUE(clear != nullptr && red != nullptr && word != nullptr);
    EXPECT_EQ(clear->GetAlpha(), -1);
    EXPECT_EQ(red->GetAlpha(), 255);
    EXPECT_EQ(red->GetColor(), 0xFF0000u);
    EXPECT_EQ(red->GetLayer(), 22);
    EXPECT_EQ(red->GetX().value, 10.0f);
    EXPECT_EQ(red->GetX().unit, qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PIXEL);
    EXPECT_EQ(red->GetWidth().unit, qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT);
    EXPECT_EQ(word->GetAlpha(), -1);
    EXPECT_EQ(word->GetColor(), 0u);
    // Made hidden: display shows it.
    EXPECT_EQ(red->GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_OFF);
}

TEST_F(DispatchMedia, SetTextAlphaTextAndKeywords) {
    ASSERT_TRUE(Play(L"drawing:settext(name=t, text=<b>hello</b>, basecolor=#000000, "
                     L"halftone=50%, align=topleft, overtext=flowreturn)\n"
                     L"drawing:settext(name=u, text=plain, basecolor=transparent, halftone=50%)\n"
                     L"drawing:display(name=t, switch=on)\n"));
    Frames(4);
    Drawing *t = DrawingNamed("t");
    Drawing *u = DrawingNamed("u");
    ASSERT_TRUE(t != nullptr && u != nullptr);
    EXPECT_EQ(t->GetAlpha(), 127);
    EXPECT_EQ(t->GetShownText(), L"hello");
    EXPECT_EQ(t->GetKindBits(), 8);
    EXPECT_EQ(t->GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_ON);
    EXPECT_EQ(u->GetAlpha(), -1);
    EXPECT_EQ(u->GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_OFF);
}

TEST_F(DispatchMedia, PositionTakesAStarAsWrittenAndKeepsDefaults) {
    ASSERT_TRUE(Play(L"drawing:openbase(name=a, x=10%, y=20%, layer=1)\n"
                     L"drawing:position(name=a, x=*)\n"
                     L"drawing:position(name=a, roll=30, layer=4)\n"));
    Frames(2);
    Drawing *a = DrawingNamed("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetX().value, 0.0f); // "*" counts as given
    EXPECT_EQ(a->GetY().value, 20.0f);
    Frames(1);
    EXPECT_EQ(a->GetRoll(), 30.0f);
    EXPECT_EQ(a->GetLayer(), 42);
    EXPECT_EQ(a->GetY().value, 20.0f);
}

TEST_F(DispatchMedia, MoveDurationsAndTheirWaits) {
    const struct {
        const wchar_t *move;
        int frames;
    } cases[] = {
        {L"drawing:move(name=a, x=50, speed=2, wait=yes)\n", 90},
        {L"drawing:move(name=a, x=50, speed=2s, wait=yes)\n", 120},
        {L"drawing:move(name=a, x=50, speed=0, wait=yes)\n", 1},
        {L"drawing:move(name=a, x=50, speed=2s)\ndrawing:wait_move(name=a)\n", 120},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Play(std::wstring(L"drawing:openbase(name=a)\n") + c.move + L"captionout()\n"));
        const int moveLine = std::wstring(c.move).find(L"wait_move") != std::wstring::npos ? 3 : 2;
        ASSERT_GT(FramesUntilLine(moveLine), 0);
        const int held = FramesUntilLine(moveLine + 1);
        EXPECT_NEAR(held, c.frames, 1) << std::string(c.move, c.move + 40);
        Drawing *a = DrawingNamed("a");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetX().value, 50.0f);
    }
}

TEST_F(DispatchMedia, MoveWithoutWaitDoesNotHold) {
    ASSERT_TRUE(Play(L"drawing:openbase(name=a)\n"
                     L"drawing:move(name=a, x=50, y=10, speed=2s)\n"
                     L"captionout()\n"));
    ASSERT_GT(FramesUntilLine(2), 0);
    EXPECT_EQ(FramesUntilLine(3), 1);
    Drawing *a = DrawingNamed("a");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsWaitingStateMove());
    // Height and width were left at their defaults: kept.
    EXPECT_EQ(a->GetWidth().value, 100.0f);
}

TEST_F(DispatchMedia, MissingObjectsStoreNoHandshake) {
    ASSERT_TRUE(Play(L"drawing:wait_move(name=nobody)\n"
                     L"sound:wait_play(name=nobody)\n"
                     L"sound:wait_fade(name=nobody)\n"
                     L"drawing:move(name=nobody, x=50, speed=2s, wait=yes)\n"
                     L"drawing:display(name=nobody)\n"
                     L"captionout()\n"));
    EXPECT_EQ(FramesUntilLine(6), 6);
    EXPECT_EQ(DrawingNamed("nobody"), nullptr);
    EXPECT_TRUE(access_->Sounds().empty());
}

TEST_F(DispatchMedia, TitleAndSuperOnAndOff) {
    ASSERT_TRUE(Play(L"title:off()\n"
                     L"super:off()\n"
                     L"title:on(bg=red, text=\"The title\")\n"
                     L"super:on(text=\"A super\", x=10, y=-10pix)\n"
                     L"title:off()\n"
                     L"super:off()\n"
                     L"title:on(bg=colorbar, text=again)\n"));
    Frames(2);
    // Off before on makes nothing.
    EXPECT_EQ(Drawing::GetInstanceTitle(access_->CaptionDrawing()), nullptr);
    EXPECT_EQ(Drawing::GetInstanceSuper(access_->CaptionDrawing()), nullptr);
    Frames(2);
    Drawing *title = Drawing::GetInstanceTitle(access_->CaptionDrawing());
    Drawing *super = Drawing::GetInstanceSuper(access_->CaptionDrawing());
    ASSERT_TRUE(title != nullptr && super != nullptr);
    EXPECT_EQ(title->GetColor(), 0xFF0000u);
    EXPECT_EQ(title->GetShownText(), L"The title");
    EXPECT_EQ(title->GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_ON);
    EXPECT_EQ(super->GetShownText(), L"A super");
    EXPECT_EQ(super->GetX().value, 10.0f);
    EXPECT_EQ(super->GetY().unit, qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PIXEL);
    EXPECT_EQ(super->GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_ON);
    Frames(2);
    EXPECT_EQ(title->GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_OFF);
    EXPECT_EQ(super->GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_OFF);
    Frames(1);
    EXPECT_EQ(Drawing::GetInstanceTitle(access_->CaptionDrawing()), title); // found again
    EXPECT_EQ(title->GetKindBits(), 9);
    EXPECT_EQ(title->GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_ON);
}

TEST_F(DispatchMedia, TitleBackgroundPictureIsSearchedFor) {
    const std::string bmp = Bmp(8, 8);
    std::ofstream(File("sky.bmp"), std::ios::binary) << bmp;
    ASSERT_TRUE(Play(L"title:on(bg=sky.bmp, text=x)\n"));
    Frames(2);
    Drawing *title = Drawing::GetInstanceTitle(access_->CaptionDrawing());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetKindBits(), 12);
    EXPECT_EQ(title->GetAlpha(), -1);
}

TEST_F(DispatchMedia, SetImageSearchesTheScriptFolder) {
    std::ofstream(File("pic.bmp"), std::ios::binary) << Bmp(4, 4);
    ASSERT_TRUE(Play(L"drawing:setimage(name=p, filename=pic.bmp, aspect=fit, align=bottom)\n"
                     L"drawing:setimage(name=q, filename=missing.bmp)\n"));
    Frames(3);
    Drawing *p = DrawingNamed("p");
    Drawing *q = DrawingNamed("q");
    ASSERT_TRUE(p != nullptr && q != nullptr);
    EXPECT_EQ(p->GetKindBits(), 4);
    EXPECT_NE(p->GetTexture(), nullptr);
    EXPECT_EQ(q->GetKindBits(), 0);
}

// A picture named by URL that takes 2 s to come: its download begins when the script is loaded,
// so a line 3 s into the show finds it there. A line that needs it sooner waits no more than
// the frame's budget and goes without it (one WARNING); a later line naming the same URL gets
// it. The server is asked once in either case, and no frame takes much longer than the budget.
TEST_F(DispatchMedia, PicturesNamedByUrlComeAheadOfTheirLines) {
    qorvtest::TempDir served;
    served.write("pic.bmp", Bmp(64, 64));
    const std::string tooLate = "The download did not end within 200 ms; the line plays without "
                                "the file. URL = ";
    const struct {
        const wchar_t *script;
        bool firstHasIt;
        double work; //!< the longest frame's seconds besides the download's 0.2 s, when idle
    } cases[] = {
        {L"wait(time=3.0)\n"
         L"drawing:setimage(name=p, filename=\"URL\")\n"
         L"drawing:setimage(name=q, filename=\"URL\")\n",
         true, 0.3},
        {L"drawing:setimage(name=p, filename=\"URL\")\n"
         L"wait(time=3.0)\n"
         L"drawing:setimage(name=q, filename=\"URL\")\n",
         false, 0.25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firstHasIt ? "named late" : "named at once");
        qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(served.path()));
        const std::string url = server.url("paced/2000/pic.bmp");
        ASSERT_TRUE(Play(WithUrl(c.script, url)));
        // 3 s of show and a little more.
        qorvtest::ProcessorStretch busy;
        const double longest = PacedFrames(200);
        const qorvtest::BusyMachine load = busy.Measured();
        ASSERT_GE(player_->getLinenumber(), 3);
        Drawing *p = DrawingNamed("p");
        Drawing *q = DrawingNamed("q");
        ASSERT_TRUE(p != nullptr && q != nullptr);
        EXPECT_EQ(c.firstHasIt, p->GetTexture() != nullptr);
        EXPECT_NE(q->GetTexture(), nullptr);
        EXPECT_LT(longest, kDownloadBudget + load.Bound(c.work));
        EXPECT_EQ(1, server.requests());
        const std::vector<std::string> lines = folder_.LogLines();
        EXPECT_EQ(c.firstHasIt ? 0 : 1, playertest::CountContaining(lines, tooLate + url));
        if (c.firstHasIt) {
            EXPECT_EQ(0, playertest::CountContaining(lines, "[WARNING"));
        }
    }
}

// A download that a server holds (one byte every 2 s for ever, or silence after half the file)
// ends when another script is loaded or the player is deleted: neither waits for the server,
// and no file of it stays.
TEST_F(DispatchMedia, LoadingAnotherScriptOrDeletingThePlayerEndsAHeldDownload) {
    qorvtest::HttpTestServer server;
    const std::string temp = qorv::platform::TemporaryFolder();
    const auto downloads = [&temp] {
        int count = 0;
        for (const std::string &name : qorvtest::Entries(temp)) {
            count += name.compare(0, 9, "download-") == 0;
        }
        return count;
    };
    const std::wstring script = L"wait(time=30.0)\ndrawing:setimage(name=p, filename=\"URL\")\n";
    int asked = 0;
    for (const char *held : {"slow/", "stall/"}) {
        for (const bool deleting : {false, true}) {
            SCOPED_TRACE(std::string(held) + (deleting ? " deleted" : " another script"));
            if (!player_) {
                player_.reset(qorv::createQorvplayer(640, 480, false));
                access_.reset(new QorvPlayerTestAccess(*player_));
            }
            const std::string url = server.url(held + std::to_string(asked) + ".bmp");
            ASSERT_TRUE(Play(WithUrl(script, url)));
            Frames(3);
            ++asked;
            for (int i = 0; i < 150 && server.requests() < asked; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ASSERT_EQ(asked, server.requests());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(1, downloads()); // the partial file's folder
            const auto start = std::chrono::steady_clock::now();
            if (deleting) {
                access_.reset();
                player_.reset();
            } else {
                ASSERT_TRUE(Play(L"captionout()\n"));
            }
            EXPECT_LT(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                1.0);
            EXPECT_EQ(0, downloads());
        }
    }
}

// The downloads of data files under the temporary folder (one sub-folder each).
int DownloadFolders() {
    int count = 0;
    for (const std::string &name : qorvtest::Entries(qorv::platform::TemporaryFolder())) {
        count += name.compare(0, 9, "download-") == 0;
    }
    return count;
}

using qorvtest::SecondsSince;

// Sixty lines naming files that a server drips (a byte every 2 s, never done): the frames wait
// for them one second in all, whatever the lines, a fifth of a second at most each, and every
// line goes on without its file. stop() ends the downloads at once and leaves no file; a start
// from the top begins them again.
TEST_F(DispatchMedia, SixtyDrippingFilesShareOneSecondOfTheWholePlay) {
    qorvtest::HttpTestServer server;
    std::wstring script;
    for (int i = 0; i < 60; ++i) {
        script +=
            WithUrl(L"drawing:setimage(name=p" + std::to_wstring(i) + L", filename=\"URL\")\n",
                    server.url("slow/" + std::to_string(i) + ".bmp"));
    }
    script += L"wait(time=30.0)\n";
    ASSERT_TRUE(Play(script));
    qorvtest::ProcessorStretch busy;
    const auto start = std::chrono::steady_clock::now();
    double longest = 0;
    for (int frame = 0; frame < 200 && player_->getLinenumber() < 61; ++frame) {
        const auto begun = std::chrono::steady_clock::now();
        Frames(1);
        longest = std::max(longest, SecondsSince(begun));
    }
    const double all = SecondsSince(start);
    ASSERT_EQ(61, player_->getLinenumber());
    // Each line's own wait (0.2 s) would add up to 12 s; the frames' other work is small, and
    // takes longer as the machine is busier.
    const qorvtest::BusyMachine load = busy.Measured();
    EXPECT_LT(longest, kDownloadBudget + load.Bound(0.25));
    EXPECT_LT(all, 1.0 + load.Bound(2.0));
    EXPECT_EQ(60, playertest::CountContaining(folder_.LogLines(),
                                              "the line plays without the file. URL = "));
    EXPECT_LE(server.requests(), 12); // the most downloads at once, all held
    const auto stopping = std::chrono::steady_clock::now();
    player_->stop();
    EXPECT_LT(SecondsSince(stopping), busy.Bound(1.0));
    EXPECT_EQ(0, DownloadFolders());
    const int asked = server.requests();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(asked, server.requests());
    ASSERT_TRUE(player_->playFromStart(false));
    Frames(1);
    for (int i = 0; i < 150 && server.requests() == asked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LT(asked, server.requests());
}

// A file by URL past the cap of one file (256 MiB): a body without end is cut as it comes, one
// announced as 2 GiB is not begun. Its file is deleted and the cut told once with its line; the
// line goes on without it.
TEST_F(DispatchMedia, AFileByUrlPastItsCapIsCutDeletedAndToldOnce) {
    qorvtest::HttpTestServer server;
    const std::string cut = "HttpFile: Script line 2: The file passed 256 MB, the most a file by "
                            "URL may have; the download is cut off and its file deleted. URL = ";
    for (const char *path : {"endless/e.bmp", "big/2147483648/b.bmp"}) {
        SCOPED_TRACE(path);
        const std::string url = server.url(path);
        ASSERT_TRUE(Play(WithUrl(L"drawing:setimage(name=p, filename=\"URL\")\n"
                                 L"wait(time=30.0)\n",
                                 url)));
        const auto start = std::chrono::steady_clock::now();
        while (SecondsSince(start) < 60 &&
               playertest::CountContaining(folder_.LogLines(), cut + url) == 0) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The worker deletes the file as it ends the transfer, just after telling the cut.
        for (int i = 0; i < 100 && DownloadFolders() != 0; ++i) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(1, playertest::CountContaining(folder_.LogLines(), cut + url));
        EXPECT_EQ(0, DownloadFolders());
        Drawing *p = DrawingNamed("p");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetTexture(), nullptr);
    }
}

// Movies play local files only: one named by URL is told with its line and not downloaded.
TEST_F(DispatchMedia, AMovieByUrlIsToldAndNotDownloaded) {
    qorvtest::HttpTestServer server;
    const std::string url = server.url("ok/m.mpg");
    ASSERT_TRUE(Play(WithUrl(L"movie:open(name=m, filename=\"URL\")\n"
                             L"movie:playfile(filename=\"URL\")\n",
                             url)));
    Frames(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(0, server.requests());
    const std::vector<std::string> lines = folder_.LogLines();
    for (const char *told : {"Script line 2: movie:open: Movies play local files only; a movie "
                             "named by URL is not downloaded. filename=",
                             "Script line 3: movie:playfile: Movies play local files only; a "
                             "movie named by URL is not downloaded. filename="}) {
        EXPECT_EQ(1, playertest::CountContaining(lines, told + url)) << told;
    }
}

TEST_F(DispatchMedia, SetCaptionFontNameInEitherEncoding) {
    // A font list in the execution folder names "見出しゴシック" for the test's Gothic file.
    const std::wstring name = L"\x898b\x51fa\x3057\x30b4\x30b7\x30c3\x30af";
    std::string utf8Name;
    qorv::ConvertWideToMultiByte(name, utf8Name, qorv::CODE_KIND_UTF8);
    std::ofstream(File("Fonts.xml"), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FontList>"
           "<FontInfo Useful=\"YES\" Name=\""
        << utf8Name << "\" File=\"ipag.ttf\" Page=\"0\" ID=\"7\"/></FontList>\n";
    folder_.Use("english"); // the store reads the list again
    player_.reset();
    player_.reset(qorv::createQorvplayer(640, 480, false));
    access_.reset(new QorvPlayerTestAccess(*player_));
    for (const wchar_t *header : {L"//! QORV Version 3.0, encoding=\"utf-8\"\n",
                                  L"//! QORV Version 3.0, encoding=\"shift-jis\"\n"}) {
        ASSERT_TRUE(Play(L"setcaption(font=" + name + L")\n", header));
        Frames(2);
        Drawing *caption = access_->CaptionDrawing();
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->GetFont().GetFontName(), name) << header;
        const std::string file = caption->GetFont().GetFontFilePath();
        EXPECT_EQ(file.substr(file.size() - 8), "ipag.ttf") << header;
        EXPECT_EQ(caption->GetFont().GetFontID(), 7) << header;
    }
}

TEST_F(DispatchMedia, CaptionOutAndSetCaptionThroughTheScript) {
    ASSERT_TRUE(Play(L"setcaption(switch=off, displaytime=3)\n"
                     L"captionout()\n"));
    Frames(1);
    Drawing *caption = access_->CaptionDrawing();
    ASSERT_NE(caption, nullptr);
    caption->SuperCaption("said", nullptr, true);
    EXPECT_EQ(caption->GetShownText(), L""); // switched off
    EXPECT_EQ(caption->GetTextAnalyzedByXmlW(), L"said");
    Frames(1);
    EXPECT_FALSE(caption->GetTextShown());
}

// --- Sounds ------------------------------------------------------------------------------------

using playertest::OneLine;

TEST(DispatchMediaValues, SoundLevelsAndFades) {
    const struct {
        const wchar_t *statement;
        int kind;
        float value;
    } levels[] = {
        {L"sound:level(name=s, level=-6dB)", 3, -6.0f},
        {L"sound:level(name=s, level=0.5)", 4, 0.5f},
        {L"sound:level(name=s, level=50%)", 4, 50.0f},
        {L"sound:level(name=s, level=off)", 1, 0.0f},
        {L"sound:level(name=s, level=bg)", 2, 0.0f},
        {L"sound:level(name=s, level=loud)", 0, 0.0f},
        {L"sound:level(name=s)", 0, 0.0f}, // template: on
        {L"sound:fade(name=s)", 1, 0.0f},  // template: off
    };
    for (const auto &c : levels) {
        OneLine line(c.statement);
        const qorv::ValueSoundLevel level = CommandValues::SoundLevel(line["level"]);
        EXPECT_EQ(level.kind, c.kind) << std::string(c.statement, c.statement + 30);
        EXPECT_FLOAT_EQ(level.value, c.value);
    }
    const struct {
        const wchar_t *statement;
        int kind;
        float value;
    } fades[] = {
        {L"sound:fade(name=s, speed=2s)", 1, 2.0f},
        {L"sound:fade(name=s, speed=2)", 0, 2.0f},
        {L"sound:fade(name=s)", 0, 1.0f},
    };
    for (const auto &c : fades) {
        OneLine line(c.statement);
        const qorv::ValueSoundFade fade = CommandValues::SoundFade(line["speed"]);
        EXPECT_EQ(fade.kind, c.kind) << std::string(c.statement, c.statement + 30);
        EXPECT_FLOAT_EQ(fade.value, c.value);
    }
}

TEST_F(DispatchMedia, SoundLevelsReachTheDevice) {
    WriteWave(File("beep.wav"), 1);
    const struct {
        const wchar_t *level;
        long volume; // hundredths of a decibel
    } cases[] = {{L"-6dB", -600}, {L"0.5", -602}, {L"off", -10000}, {L"on", 0}};
    for (const auto &c : cases) {
        ASSERT_TRUE(Play(L"sound:open(name=s, filename=beep.wav)\n"
                         L"sound:level(name=s, level=" +
                         std::wstring(c.level) + L")\n"));
        Frames(3);
        qorv::Sound *sound = player_->getSoundByname("s");
        ASSERT_NE(sound, nullptr);
        ASSERT_TRUE(sound->IsDataLoaded());
        EXPECT_NEAR(qorv::Sound::GetSoundController()->GetVolume(sound->GetBufferNumber()),
                    c.volume, 1)
            << std::string(c.level, c.level + std::wcslen(c.level));
    }
}

TEST_F(DispatchMedia, SoundFadeTimeAndSpeed) {
    WriteWave(File("long.wav"), 10);
    const struct {
        const wchar_t *speed;
        int frames;
    } cases[] = {{L"2s", 120}, {L"2", 90}};
    for (const auto &c : cases) {
        ASSERT_TRUE(Play(L"sound:open(name=s, filename=long.wav)\n"
                         L"sound:play(name=s)\n"
                         L"sound:fade(name=s, level=off, speed=" +
                         std::wstring(c.speed) +
                         L", wait=yes)\n"
                         L"captionout()\n"));
        ASSERT_GT(FramesUntilLine(3), 0);
        EXPECT_NEAR(FramesUntilLine(4), c.frames, 2)
            << std::string(c.speed, c.speed + std::wcslen(c.speed));
    }
}

TEST_F(DispatchMedia, SoundTimesAreSecondsAndStopAllNeedsNoSound) {
    WriteWave(File("long.wav"), 40);
    ASSERT_TRUE(Play(L"sound:open(name=s, filename=long.wav)\n"
                     L"sound:play(name=s, from=30f)\n"
                     L"sound:stop(name=all)\n"));
    Frames(2);
    qorv::Sound *sound = player_->getSoundByname("s");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetStartOffset(), 30u * 8000u);
    EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_PLAY);
    Frames(1);
    EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_STOP);
    EXPECT_EQ(player_->getSoundByname("all"), nullptr);
    EXPECT_EQ(access_->Sounds().size(), 1u);
}

TEST_F(DispatchMedia, PlayFileTwiceMakesOneSoundNamedByTheFileText) {
    WriteWave(File("beep.wav"), 1);
    ASSERT_TRUE(Play(L"sound:playfile(filename=beep.wav)\n"
                     L"sound:playfile(filename=beep.wav, wait=yes)\n"
                     L"captionout()\n"));
    Frames(1);
    ASSERT_EQ(access_->Sounds().size(), 1u);
    qorv::Sound *sound = access_->Sounds()[0];
    EXPECT_STREQ(sound->GetNameC(), "beep.wav");
    EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_PLAY);
    // The second line holds while the file plays (a second of real time).
    ASSERT_GT(FramesUntilLine(2), 0);
    EXPECT_EQ(access_->Sounds().size(), 1u);
    EXPECT_TRUE(sound->GetPlayFileAsync());
    EXPECT_EQ(FramesUntilLine(3, 10), -1);
}

// A sound is read by what it holds: a good WAVE named .txt, .snd or with no extension plays and
// holds its wait=yes line as long as it plays, without a word in the log.
TEST_F(DispatchMedia, AWaveWhateverItsNameIsPlayedAndWaitedFor) {
    for (const wchar_t *name : {L"beep.txt", L"beep.snd", L"beep"}) {
        const std::string narrow(name, name + std::wcslen(name));
        SCOPED_TRACE(narrow);
        WriteWave(File(narrow), 1);
        ASSERT_TRUE(Play(L"sound:playfile(filename=" + std::wstring(name) +
                         L", wait=yes)\n"
                         L"captionout()\n"));
        Frames(1);
        ASSERT_EQ(access_->Sounds().size(), 1u);
        qorv::Sound *sound = access_->Sounds()[0];
        EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_PLAY);
        EXPECT_TRUE(sound->GetPlayFileAsync());
        // The line holds while the file plays (a second).
        EXPECT_EQ(FramesUntilLine(2, 10), -1);
    }
    for (const std::string &line : folder_.LogLines()) {
        if (line.find("QorvDirectSound: No sound device") != std::string::npos) {
            continue; // a machine without a sound card plays silently
        }
        EXPECT_TRUE(line.find("[WARNING") == std::string::npos &&
                    line.find("[ERROR") == std::string::npos)
            << line;
    }
}

// The longest WAVE the sound cap lets through (500 MiB, near three-quarters of an hour of CD
// sound) costs its line no longer a frame than a short one: it plays from its file, and the
// player's memory does not take it in.
TEST_F(DispatchMedia, TheLongestWaveHoldsNoFrame) {
    const std::uint64_t size = 500ull * 1024 * 1024;
    const std::string path = File("long.wav");
    WriteWave(path, 1);
    {
        // The 1 s header made to claim a file of `size` bytes of 8-bit silence.
        std::FILE *file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        const std::uint32_t riff = static_cast<std::uint32_t>(size - 8);
        const std::uint32_t data = static_cast<std::uint32_t>(size - 44);
        std::fseek(file, 4, SEEK_SET);
        std::fwrite(&riff, 4, 1, file);
        std::fseek(file, 40, SEEK_SET);
        std::fwrite(&data, 4, 1, file);
        std::fclose(file);
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    }
    // A short sound first: the device opens for it, and is open for the long one.
    WriteWave(File("short.wav"), 1);
    ASSERT_TRUE(Play(L"sound:playfile(filename=short.wav)\n"
                     L"wait(time=0.05)\n"
                     L"sound:playfile(filename=long.wav)\n"
                     L"wait(time=0.2)\n"));
    Frames(2);
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    // Reading it whole took 0.5 to 12 s of wall time and most of a second of the thread's own
    // time. A frame beside many busy processes may wait for a processor longer than the frame
    // bound of 0.2 s, but its own time stays far under it.
    double longestWall = 0;
    double longestOwn = 0;
    qorvtest::ProcessorStretch busy;
    for (int i = 0; i < 20; ++i) {
        timespec own = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
        const auto start = std::chrono::steady_clock::now();
        Frames(1);
        timespec ownAfter = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ownAfter);
        longestWall = std::max(
            longestWall,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        longestOwn = std::max(longestOwn, static_cast<double>(ownAfter.tv_sec - own.tv_sec) +
                                              (ownAfter.tv_nsec - own.tv_nsec) / 1e9);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_LT(longestOwn, 0.1);
    EXPECT_LT(longestWall, busy.Bound(0.5));
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024); // KiB
    qorv::Sound *sound = player_->getSoundByname("long.wav");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_PLAY);
    EXPECT_EQ(qorv::Sound::GetSoundController()->GetMaxPosition(sound->GetBufferNumber()),
              size - 44);
    for (const std::string &line : folder_.LogLines()) {
        if (line.find("QorvDirectSound: No sound device") != std::string::npos) {
            continue; // a machine without a sound card plays silently
        }
        EXPECT_TRUE(line.find("[WARNING") == std::string::npos &&
                    line.find("[ERROR") == std::string::npos)
            << line;
    }
}

} // namespace
