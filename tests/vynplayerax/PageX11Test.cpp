// The control in a vynpage page: an <object> with its <param>s plays over the element, a
// page-given file URL reads nothing, a page's later put of TargetScript opens nothing, the page
// window closes while a box of the control is up, and a second control cannot play.
#include <gtest/gtest.h>

#include "AddressChecked.h"
#include "BenchSupport.h"
#include "ControlTree.h"
#include "PageX11Fixture.h"
#include "TempDir.h"
#include "WindowClose.h"
#include "PointerWait.h"
#include "OpenWatch.h"
#include "RunProcess.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>
#include <thread>
#include <vector>

namespace vynaxtest {
namespace {

using Clock = std::chrono::steady_clock;
using qorvtest::ProcessResult;

#if QORV_ADDRESS_CHECKED
constexpr double kSlow = 5.0;
#else
constexpr double kSlow = 1.0;
#endif

// The deadline of a wait for what playback shows: only a hung run meets it.
constexpr double kPlayWait = 20.0 * kSlow;

constexpr uint32_t kRed = 0xFF0000;
// The engine's window in the control, by its name.
const char *const kEngineWindow = "Vyn(Words-Into-Scenes)";
constexpr uint32_t kWhite = 0xFFFFFF;
// The object's box in the page (CSS pixels; the web view sits at the root's origin), and the
// render area 20 pixels inside it.
constexpr int kLeft = 40, kTop = 60;
constexpr int kRenderX = kLeft + 20, kRenderY = kTop + 20;

// A page with the control's <object>; `target` goes into its TargetScript parameter.
std::string Page(const std::string &title, const std::string &target,
                 const std::string &later = "") {
    return "<!DOCTYPE html>\n<html><head><title>" + title +
           "</title></head>\n<body style=\"margin:0; background:#ffffff\">\n"
           "<button id=\"put\" style=\"position:absolute; left:500px; top:10px; width:80px; "
           "height:30px\" onclick=\"doPut()\">put</button>\n"
           "<object id=\"player\" classid=\"clsid:{BE96B9C3-BAF7-4D25-A2DB-0ACACE28F09A}\"\n"
           "        style=\"position:absolute; left:" +
           std::to_string(kLeft) + "px; top:" + std::to_string(kTop) +
           "px; width:400px; height:320px\">\n"
           "  <param name=\"TargetScript\" value=\"" +
           target +
           "\">\n"
           "  <param name=\"PlayerSizeX\" value=\"200\">\n"
           "  <param name=\"PlayerSizeY\" value=\"150\"></object>\n"
           "<script>\nfunction doPut() {\n"
           "  vynControl('player').put('TargetScript', '" +
           later +
           "', function (ok, v) { document.title = 'put ' + ok; });\n}\n</script>\n"
           "</body></html>\n";
}

// A page titled `title` with two controls side by side, the first at kLeft and the second at
// 420, each 360 x 320 with a 200 x 150 picture, playing `first` and `second`.
std::string TwoControlsPage(const std::string &title, const std::string &first,
                            const std::string &second) {
    std::string objects;
    const std::pair<const char *, std::pair<int, const std::string *>> controls[] = {
        {"first", {kLeft, &first}}, {"second", {420, &second}}};
    for (const auto &control : controls)
        objects += std::string("<object id=\"") + control.first +
                   "\" classid=\"clsid:{BE96B9C3-BAF7-4D25-A2DB-0ACACE28F09A}\"\n"
                   "  style=\"position:absolute; left:" +
                   std::to_string(control.second.first) +
                   "px; top:60px; width:360px; height:320px\">\n"
                   "  <param name=\"TargetScript\" value=\"" +
                   *control.second.second +
                   "\">\n"
                   "  <param name=\"PlayerSizeX\" value=\"200\">\n"
                   "  <param name=\"PlayerSizeY\" value=\"150\"></object>\n";
    return "<!DOCTYPE html>\n<html><head><title>" + title +
           "</title></head>\n<body style=\"margin:0; background:#ffffff\">\n" + objects +
           "</body></html>\n";
}

class PageX11Test : public vyntest::PageX11Fixture {
protected:
    void Prepare() override {
        ASSERT_NO_FATAL_FAILURE(tree_.Register());
        // Red stays until the case has read it.
        www_.write("red.qorv3", "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nwait(time=60.0)\n");
        www_.write("other.qorv3", "cgenv: bgcolor(r=0.0, g=0.0, b=1.0)\nwait(time=1.0)\n");
    }
    std::map<std::string, std::string> Env() const override {
        std::map<std::string, std::string> env = tree_.Env();
        // Without scripted boxes the control shows its real ones (the variable left empty).
        env["QORVPL_DIALOGS"] = scriptedBoxes_ ? tree_.Dir().file("dialogs") : "";
        env["NO_AT_BRIDGE"] = "1";
        // The engine's temporary folders go in the tree: what the page leaves there is seen.
        env["TMPDIR"] = tree_.TemporaryFolder();
        return env;
    }
    void BeforeStart() override { tree_.Dir().write("dialogs/answers", ""); }

    bool WaitForPixel(int x, int y, uint32_t colour, double seconds) {
        const auto end = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        do {
            if (Pixel(x, y) == colour)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < end);
        return false;
    }
    //! Waits until the control's start overlay is mapped over the engine's window and shows its
    //! white at (x, y). White alone is not enough: the page's own background shows there until
    //! the control is made, and a click then reaches the page, not the control.
    bool WaitForOverlay(int x, int y, double seconds) {
        const auto end = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        do {
            const Window engine =
                vynaxbench::FindByName(display_, DefaultRootWindow(display_), kEngineWindow);
            if (engine && vynaxbench::OverlayMapped(display_, engine) && Pixel(x, y) == kWhite)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < end);
        return false;
    }
    void Click(int x, int y) {
        // Without --sync: a pointer already there would make xdotool wait for a move.
        ProcessResult r = Tool({"mousemove", std::to_string(x), std::to_string(y)});
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_TRUE(qorvtest::WaitForPointer(display_, x, y));
        r = Tool({"click", "1"});
        EXPECT_EQ(0, r.exitCode) << r.err;
    }
    std::string Boxes() const {
        std::ifstream in(tree_.Dir().file("dialogs/shown.log"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    //! Requests for `path` the server has seen.
    int RequestsFor(const std::string &path) const {
        int count = 0;
        for (const qorvtest::HttpTestServer::Request &request : server_->requestLog())
            if (request.path == path)
                ++count;
        return count;
    }

    ControlTree tree_;
    bool scriptedBoxes_ = true;
};

TEST_F(PageX11Test, TheObjectPlaysRedOverItsElementAndALaterPutOpensNothing) {
    www_.write("player.html",
               Page("player", server_->url("files/red.qorv3"), server_->url("files/other.qorv3")));
    auto page = Start("player.html");
    const pid_t pid = WaitForPage("^vynpage: player$");
    ASSERT_GT(pid, 0);
    // The overlay's white middle over the render area, the panel's white around it.
    ASSERT_TRUE(WaitForOverlay(kRenderX + 100, kRenderY + 75, 30 * kSlow));
    Click(kRenderX + 100, kRenderY + 75);
    EXPECT_TRUE(WaitForPixel(kRenderX + 5, kRenderY + 5, kRed, kPlayWait));
    EXPECT_TRUE(WaitForPixel(kRenderX + 100, kRenderY + 75, kRed, kPlayWait));
    // The render area is the parameters' 200 x 150.
    EXPECT_EQ(kRed, Pixel(kRenderX + 199, kRenderY + 149));
    EXPECT_NE(kRed, Pixel(kRenderX + 200, kRenderY + 75));
    EXPECT_NE(kRed, Pixel(kRenderX + 100, kRenderY + 150));
    EXPECT_EQ(1, RequestsFor("/files/red.qorv3"));

    // The page changes TargetScript: the property takes it, nothing is opened.
    Click(540, 25);
    // The put's answer has come back to the page: the put has been handled.
    ASSERT_EQ(0, Tool({"search", "--sync", "--name", "^vynpage: put true$"}).exitCode);
    EXPECT_EQ(0, RequestsFor("/files/other.qorv3"));
    EXPECT_EQ(1, RequestsFor("/files/red.qorv3"));
    Stop(pid, page);
    EXPECT_EQ("", Boxes());
}

// A click on the overlay while the script is still on its way is kept, with the overlay up:
// the script plays once it has come. The click used to hide the overlay and play nothing, with
// no way left to start but a reload.
TEST_F(PageX11Test, AClickBeforeTheScriptHasComePlaysItWhenItComes) {
    www_.write("held.html", Page("held", server_->url("gated/red.qorv3")));
    auto page = Start("held.html");
    const pid_t pid = WaitForPage("^vynpage: held$");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOverlay(kRenderX + 100, kRenderY + 75, 30 * kSlow));
    // The download is under way, and held until the gate opens.
    const auto asked = Clock::now() + std::chrono::seconds(int(30 * kSlow));
    while (Clock::now() < asked && RequestsFor("/gated/red.qorv3") == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(1, RequestsFor("/gated/red.qorv3"));
    Click(kRenderX + 100, kRenderY + 75);
    // The page's put button after it: once the put's answer is back, the window has handled
    // the overlay's click, which came first.
    Click(540, 25);
    ASSERT_EQ(0, Tool({"search", "--sync", "--name", "^vynpage: put true$"}).exitCode);
    EXPECT_EQ(kWhite, Pixel(kRenderX + 100, kRenderY + 75));
    www_.write("red.qorv3.open", "");
    EXPECT_TRUE(WaitForPixel(kRenderX + 5, kRenderY + 5, kRed, kPlayWait));
    EXPECT_TRUE(WaitForPixel(kRenderX + 100, kRenderY + 75, kRed, kPlayWait));
    Stop(pid, page);
    EXPECT_EQ("", Boxes());
}

TEST_F(PageX11Test, AFileUrlFromThePageReadsNothing) {
    www_.write("file.html", Page("file", "file:///etc/hostname"));
    auto page = Start("file.html");
    const pid_t pid = WaitForPage("^vynpage: file$");
    ASSERT_GT(pid, 0);
    const auto end = Clock::now() + std::chrono::seconds(int(30 * kSlow));
    while (Clock::now() < end && Boxes().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The buttons are disabled: the play button's face is its picture's grey.
    EXPECT_TRUE(WaitForPixel(kLeft + 22, kTop + 150 + 32, 0xA5A5A5, kPlayWait));
    Stop(pid, page);
    EXPECT_EQ("message\tnone\tVyn Player\tネットワークアドレスが正しく入力されていません。\n"
              "unanswered\n",
              Boxes());
    EXPECT_EQ(1, server_->requests()); // the page alone
}

// A page's script names a picture and a movie of the viewer's disk by absolute path and by a
// name that climbs out with "../": the control plays it from its address, refuses and tells
// each at its line, opens none of them, and the show goes on to its red.
TEST_F(PageX11Test, APagesScriptOpensNoLocalFileByAbsolutePathOrClimbingName) {
    qorvtest::TempDir local;
    const ProcessResult made = qorvtest::RunProcess(
        "ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i",
                   "testsrc=size=64x48:rate=10:duration=1", local.file("movie.avi")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const ProcessResult drawn =
        qorvtest::RunProcess("convert", {"-size", "2x2", "xc:green", local.file("picture.bmp")});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    std::string up;
    for (int i = 0; i < 12; ++i)
        up += "../";
    const std::string climbing = up + local.path().substr(1);
    www_.write("local.qorv3",
               "drawing:openbase(name=base)\n"
               "drawing:setimage(name=a,parent=base,filename=" + local.file("picture.bmp") + ")\n"
               "movie:open(name=m,filename=" + local.file("movie.avi") + ")\n"
               "drawing:setimage(name=b,parent=base,filename=" + climbing + "/picture.bmp)\n"
               "movie:open(name=n,filename=" + climbing + "/movie.avi)\n"
               "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nwait(time=60.0)\n");
    www_.write("local.html", Page("local", server_->url("files/local.qorv3")));
    tree_.WriteConfig("opengl", 3); // the log keeps warnings
    qorvtest::OpenWatch watch({local.path()});
    auto page = Start("local.html");
    const pid_t pid = WaitForPage("^vynpage: local$");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOverlay(kRenderX + 100, kRenderY + 75, 30 * kSlow));
    Click(kRenderX + 100, kRenderY + 75);
    EXPECT_TRUE(WaitForPixel(kRenderX + 100, kRenderY + 75, kRed, kPlayWait));
    Stop(pid, page);
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{});
    // Each name refused and told (the engine's log, in the tree's log folder; its line's place
    // is in the configured language).
    const std::string log = qorvtest::TempDir::read(tree_.Dir().file("log/VynPlayer.log"));
    for (const std::string &name :
         {local.file("picture.bmp"), local.file("movie.avi"), climbing + "/picture.bmp",
          climbing + "/movie.avi"})
        EXPECT_NE(log.find("A script from an address reads only what its address and the "
                           "installed data hold: the name '" +
                           name + "' is refused."),
                  std::string::npos)
            << name << "\n"
            << log;
    EXPECT_EQ("", Boxes());
}

// The fenced block of the page guide that begins with `start` (its first line included).
std::string GuideBlock(const std::string &start) {
    const std::string guide =
        qorvtest::TempDir::read(std::string(QORV_SOURCE_DIR) + "/docs/pages.md");
    const std::size_t at = guide.find(start);
    if (at == std::string::npos)
        return std::string();
    const std::size_t body = guide.find('\n', at) + 1;
    const std::size_t end = guide.find("```", body);
    return end == std::string::npos ? std::string() : guide.substr(body, end - body);
}

// Every place of `from` in `text` replaced by `to`.
std::string Replaced(std::string text, const std::string &from, const std::string &to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The guide's complete example, as it stands there, with its server's address made ours.
TEST_F(PageX11Test, TheGuidesExamplePagePlaysAndReadsItsProperty) {
    const std::string script = GuideBlock("```qorv");
    const std::string html = GuideBlock("```html\n<!DOCTYPE html>");
    ASSERT_NE(std::string::npos, script.find("bgcolor(r=0.0, g=0.0, b=1.0)")) << script;
    ASSERT_NE(std::string::npos, html.find("http://127.0.0.1:8000/show.qorv3")) << html;
    www_.write("show.qorv3", script);
    www_.write("page.html", Replaced(html, "http://127.0.0.1:8000/", server_->url("files/")));
    auto page = Start("page.html");
    const pid_t pid = WaitForPage("^vynpage: Our show$");
    ASSERT_GT(pid, 0);
    // The object's box at (40, 60), so the 320 x 240 render area at (60, 80).
    ASSERT_TRUE(WaitForOverlay(60 + 160, 80 + 120, 30 * kSlow));
    Click(60 + 160, 80 + 120);
    EXPECT_TRUE(WaitForPixel(60 + 5, 80 + 5, 0x0000FF, kPlayWait));
    EXPECT_TRUE(WaitForPixel(60 + 319, 80 + 239, 0x0000FF, kPlayWait));
    EXPECT_EQ(1, RequestsFor("/files/show.qorv3"));
    Click(540, 25);
    EXPECT_EQ(0, Tool({"search", "--sync", "--name", "^vynpage: width 320$"}).exitCode);
    Stop(pid, page);
    EXPECT_EQ("", Boxes());
}

TEST_F(PageX11Test, ClosingThePageWindowEndsItWhileTheControlsBoxIsUp) {
    scriptedBoxes_ = false;
    www_.write("close.html", Page("close", "file:///etc/hostname"));
    auto page = Start("close.html");
    ASSERT_GT(WaitForPage("^vynpage: close$"), 0);
    // The control's real box about the address.
    const ProcessResult box = Tool({"search", "--sync", "--name", "^Vyn Player$"});
    ASSERT_EQ(0, box.exitCode) << box.err;
    const ProcessResult frame = Tool({"search", "--name", "^vynpage: close$"});
    ASSERT_EQ(0, frame.exitCode) << frame.err;
    qorvtest::SendWindowClose(display_, std::stoul(frame.out.substr(0, frame.out.find('\n'))));
    // vynpage ends by itself, not by the process runner's time-out.
    const ProcessResult r = page.get();
    EXPECT_EQ(0, r.exitCode) << r.err;
}

// A page whose script comes from a server that sends one byte every 2 s closes as soon as one
// whose script has come: the download holds neither the page nor its end, and its cancel is
// no failure to show.
// Also a FIL script whose network converter sends one byte every 2 s: its exchange is cut.
TEST_F(PageX11Test, ClosingThePageWhileASlowServerSendsItsScriptEndsItAtOnce) {
    www_.write("convert.fis", "//!textfilter=\"Net\" network=\"" + server_->url("slow/convert") +
                                  "\"\nA: hello\n");
    const struct {
        const char *name;
        std::string path;
        std::string awaited; // the request under way when the page closes
    } cases[] = {{"served", "/files/red.qorv3", "/files/red.qorv3"},
                 {"slow", "/slow/red.qorv3", "/slow/red.qorv3"},
                 {"converter", "/files/convert.fis", "/slow/convert?CHECK=check"}};
    double seconds[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        www_.write(std::string(cases[i].name) + ".html",
                   Page(cases[i].name, server_->url(cases[i].path.substr(1))));
        auto page = Start(std::string(cases[i].name) + ".html");
        ASSERT_GT(WaitForPage(std::string("^vynpage: ") + cases[i].name + "$"), 0);
        const auto asked = Clock::now() + std::chrono::seconds(int(30 * kSlow));
        while (Clock::now() < asked && RequestsFor(cases[i].awaited) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(1, RequestsFor(cases[i].awaited));
        const ProcessResult frame =
            Tool({"search", "--name", std::string("^vynpage: ") + cases[i].name + "$"});
        ASSERT_EQ(0, frame.exitCode) << frame.err;
        const auto closing = Clock::now();
        qorvtest::SendWindowClose(display_, std::stoul(frame.out.substr(0, frame.out.find('\n'))));
        const ProcessResult r = page.get();
        seconds[i] = std::chrono::duration<double>(Clock::now() - closing).count();
        EXPECT_EQ(0, r.exitCode) << r.err;
    }
    EXPECT_LT(seconds[1], seconds[0] + 1.0 * kSlow) << "served: " << seconds[0];
    EXPECT_LT(seconds[2], seconds[0] + 1.0 * kSlow) << "served: " << seconds[0];
    EXPECT_EQ("", Boxes());
}

// A page whose script names sixty files that a server drips (a byte every 2 s, never done):
// once the viewer plays it, its lines wait for them one second in all, so the page closes as
// soon as one whose script names none (a line's own wait would add up to 12 s).
TEST_F(PageX11Test, ClosingThePageWhileSixtyDrippingFilesAreAwaitedEndsItAtOnce) {
    std::string drip = "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\n";
    for (int i = 0; i < 60; ++i)
        drip += "sound:open(name=s" + std::to_string(i) + ", filename=\"" +
                server_->url("slow/" + std::to_string(i) + ".wav") + "\")\n";
    www_.write("drip.qorv3", drip + "wait(time=60.0)\n");
    const char *const names[] = {"plain", "drip"};
    const std::string scripts[] = {"files/red.qorv3", "files/drip.qorv3"};
    double seconds[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        www_.write(std::string(names[i]) + ".html", Page(names[i], server_->url(scripts[i])));
        auto page = Start(std::string(names[i]) + ".html");
        ASSERT_GT(WaitForPage(std::string("^vynpage: ") + names[i] + "$"), 0);
        ASSERT_TRUE(WaitForOverlay(kRenderX + 100, kRenderY + 75, 30 * kSlow));
        Click(kRenderX + 100, kRenderY + 75);
        ASSERT_TRUE(WaitForPixel(kRenderX + 5, kRenderY + 5, kRed, kPlayWait));
        if (i == 1) {
            // The dripping lines run once the server has been asked for their first file.
            const auto asked = Clock::now() + std::chrono::seconds(int(30 * kSlow));
            while (Clock::now() < asked && RequestsFor("/slow/0.wav") == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_EQ(1, RequestsFor("/slow/0.wav"));
        }
        const ProcessResult frame =
            Tool({"search", "--name", std::string("^vynpage: ") + names[i] + "$"});
        ASSERT_EQ(0, frame.exitCode) << frame.err;
        const auto closing = Clock::now();
        qorvtest::SendWindowClose(display_, std::stoul(frame.out.substr(0, frame.out.find('\n'))));
        const ProcessResult r = page.get();
        seconds[i] = std::chrono::duration<double>(Clock::now() - closing).count();
        EXPECT_EQ(0, r.exitCode) << r.err;
    }
    // Lines that each waited their own 0.2 s would hold the page 12 s, the old wait of each line
    // 45 s: 3 s over the page without the files leaves a busy machine room for a slower end.
    EXPECT_LT(seconds[1], seconds[0] + 3.0 * kSlow) << "without the files: " << seconds[0];
}

TEST_F(PageX11Test, ASecondControlInTheProcessSaysItCannotPlay) {
    // Two controls in one page: the first makes the process's one player, the second cannot.
    www_.write("two.html", TwoControlsPage("two", server_->url("files/red.qorv3"),
                                           server_->url("files/other.qorv3")));
    auto page = Start("two.html");
    const pid_t pid = WaitForPage("^vynpage: two$");
    ASSERT_GT(pid, 0);
    const auto end = Clock::now() + std::chrono::seconds(int(30 * kSlow));
    while (Clock::now() < end && Boxes().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The second control's buttons are disabled: its play button's face is the picture's grey.
    EXPECT_TRUE(WaitForPixel(420 + 22, kTop + 150 + 32, 0xA5A5A5, kPlayWait));
    // The first plays as if it were alone.
    ASSERT_TRUE(WaitForOverlay(kRenderX + 100, kRenderY + 75, 30 * kSlow));
    Click(kRenderX + 100, kRenderY + 75);
    EXPECT_TRUE(WaitForPixel(kRenderX + 5, kRenderY + 5, kRed, kPlayWait));
    EXPECT_EQ(0, RequestsFor("/files/other.qorv3")); // the second opened nothing
    Stop(pid, page);
    EXPECT_EQ("message\tmain\tVyn Player\t"
              "このプロセスには既に別のプレイヤーがあるため、このプレイヤーでは再生できません。\n"
              "unanswered\n",
              Boxes());
}

namespace {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Holds(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// "Position: X,Y" and "Geometry: WxH" of xdotool's getwindowgeometry.
bool ReadGeometry(const std::string &text, ScreenRect &rect) {
    const std::size_t position = text.find("Position: ");
    const std::size_t geometry = text.find("Geometry: ");
    return position != std::string::npos && geometry != std::string::npos &&
           std::sscanf(text.c_str() + position, "Position: %d,%d", &rect.x, &rect.y) == 2 &&
           std::sscanf(text.c_str() + geometry, "Geometry: %dx%d", &rect.width, &rect.height) == 2;
}

} // namespace

// The control's real boxes on the X server: two at once (an address it refuses, and a second
// control that cannot play) stand neither over the middle of either control's picture nor one
// on the other, as the program's do.
TEST_F(PageX11Test, TheControlsBoxesStandOffThePictureAndOffEachOther) {
    scriptedBoxes_ = false;
    www_.write("boxes.html",
               TwoControlsPage("boxes", "file:///etc/hostname", server_->url("files/other.qorv3")));
    auto page = Start("boxes.html");
    const pid_t pid = WaitForPage("^vynpage: boxes$");
    ASSERT_GT(pid, 0);
    std::vector<std::string> boxes;
    const auto end = Clock::now() + std::chrono::seconds(int(30 * kSlow));
    while (Clock::now() < end && boxes.size() < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        boxes.clear();
        std::istringstream ids(Tool({"search", "--onlyvisible", "--name", "^Vyn Player$"}).out);
        for (std::string id; std::getline(ids, id);)
            if (!id.empty())
                boxes.push_back(id);
    }
    ASSERT_EQ(boxes.size(), 2u);
    // Laid out and moved as they map: read once nothing moves any more.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ScreenRect frame;
    const std::string frameId = Tool({"search", "--name", "^vynpage: boxes$"}).out;
    ASSERT_TRUE(ReadGeometry(Tool({"getwindowgeometry", frameId.substr(0, frameId.find('\n'))}).out,
                             frame));
    // The middle of each control's 200 x 150 picture, 20 pixels inside its object.
    const int middles[2][2] = {{frame.x + kLeft + 20 + 100, frame.y + kTop + 20 + 75},
                               {frame.x + 420 + 20 + 100, frame.y + kTop + 20 + 75}};
    std::vector<ScreenRect> rects;
    for (const std::string &id : boxes) {
        ScreenRect rect;
        ASSERT_TRUE(ReadGeometry(Tool({"getwindowgeometry", id}).out, rect)) << id;
        for (const auto &middle : middles)
            EXPECT_FALSE(rect.Holds(middle[0], middle[1]))
                << "a box at " << rect.x << "," << rect.y << " (" << rect.width << "x"
                << rect.height << ") over the picture's middle " << middle[0] << "," << middle[1]
                << " in the page at " << frame.x << "," << frame.y;
        rects.push_back(rect);
    }
    // Not one on the other: the later stands clear of the first, its title in sight.
    const bool apart =
        rects[0].y + rects[0].height <= rects[1].y || rects[1].y + rects[1].height <= rects[0].y ||
        rects[0].x + rects[0].width <= rects[1].x || rects[1].x + rects[1].width <= rects[0].x;
    EXPECT_TRUE(apart) << rects[0].x << "," << rects[0].y << " and " << rects[1].x << ","
                       << rects[1].y;
    Stop(pid, page);
}

// ---- Another X client's close messages and destruction ----

class PageWindowsTest : public PageX11Test {
protected:
    Window Frame(const std::string &title) {
        const ProcessResult r = Tool({"search", "--name", "^vynpage: " + title + "$"});
        return r.exitCode == 0 ? std::stoul(r.out.substr(0, r.out.find('\n'))) : 0;
    }
    //! The window of the object's box inside the page's window: the control's windows are in it.
    Window ObjectBox(Window frame) {
        for (Window each : qorvtest::WindowsInside(display_, frame)) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display_, each, &a) && a.x == kLeft && a.y == kTop &&
                a.width == 400 && a.height == 320)
                return each;
        }
        return 0;
    }
    //! Starts the page and waits until its control shows the overlay.
    std::future<ProcessResult> Open(const std::string &title, pid_t &pid) {
        www_.write(title + ".html", Page(title, server_->url("files/red.qorv3")));
        auto page = Start(title + ".html");
        pid = WaitForPage("^vynpage: " + title + "$");
        if (pid <= 0 && page.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            const ProcessResult r = page.get();
            ADD_FAILURE() << "vynpage ended with " << r.exitCode << ":\n" << r.err;
            return page;
        }
        EXPECT_TRUE(WaitForOverlay(kRenderX + 100, kRenderY + 75, 30 * kSlow));
        return page;
    }
    //! The page's own close: it ends with status 0 and leaves no temporary folder.
    void CloseAndCheck(Window frame, std::future<ProcessResult> &page) {
        qorvtest::SendWindowClose(display_, frame);
        const ProcessResult r = page.get();
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("X Window System error")) << r.err;
        EXPECT_TRUE(tree_.EngineFolders().empty());
    }
};

// A close message (WM_DELETE_WINDOW) to each of the control's windows: ignored, the control
// still plays, and the page's own close ends it.
TEST_F(PageWindowsTest, CloseMessagesToTheControlsWindowsAreIgnored) {
    pid_t pid = 0;
    auto page = Open("closes", pid);
    ASSERT_GT(pid, 0);
    const Window frame = Frame("closes");
    const Window box = ObjectBox(frame);
    ASSERT_NE(0u, box);
    const std::vector<Window> control = qorvtest::WindowsInside(display_, box);
    ASSERT_GE(control.size(), 4u);
    for (Window each : control)
        qorvtest::SendWindowClose(display_, each);
    Click(kRenderX + 100, kRenderY + 75);
    EXPECT_TRUE(WaitForPixel(kRenderX + 5, kRenderY + 5, kRed, kPlayWait));
    EXPECT_EQ(control, qorvtest::WindowsInside(display_, box));
    CloseAndCheck(frame, page);
}

// Another client destroys each of the page's top windows in turn, the page's window three
// times. The page's window gone, the page closes as its close button closes it, with status 0
// and no temporary folder left; the toolkit ended it with status 1 at its first X error
// before, leaving the folders. Another window gone, the page goes on and still plays.
TEST_F(PageWindowsTest, AWindowAnotherClientDestroysEndsThePageOrLeavesItPlaying) {
    // The page's window in the first three runs, then each other top window the first run
    // found.
    std::size_t others = 0;
    for (std::size_t run = 0; run < 3 + others; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string title = "gone" + std::to_string(run);
        pid_t pid = 0;
        auto page = Open(title, pid);
        ASSERT_GT(pid, 0);
        const Window frame = Frame(title);
        // The toolkit's group leader and hidden windows.
        const std::vector<Window> tops = qorvtest::TopWindowsOfClient(display_, frame);
        // The toolkit may add a passing window of its own (an input method's, say) in one run
        // and not another: each later run takes its turn among the windows it has itself.
        if (run == 0)
            others = tops.size();
        ASSERT_FALSE(tops.empty());
        const Window target = run < 3 ? frame : tops[(run - 3) % tops.size()];
        Click(kRenderX + 100, kRenderY + 75);
        ASSERT_TRUE(WaitForPixel(kRenderX + 5, kRenderY + 5, kRed, kPlayWait));
        XDestroyWindow(display_, target);
        XSync(display_, False);
        if (target != frame) {
            // Still there and playing: the next pause shows the overlay again.
            Click(kLeft + 20 + 9, kTop + 180 + 9);
            EXPECT_TRUE(WaitForPixel(kRenderX + 100, kRenderY + 75, kWhite, kPlayWait));
            CloseAndCheck(frame, page);
            continue;
        }
        ASSERT_EQ(std::future_status::ready, page.wait_for(std::chrono::seconds(int(20 * kSlow))));
        const ProcessResult r = page.get();
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("X Window System error")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("vynpage: the window was destroyed by another "
                                                "program; the page closes"))
            << r.err;
        EXPECT_TRUE(tree_.EngineFolders().empty());
    }
}

// Without a display vynpage says so and ends with its own status, before the toolkit could
// stop on an assertion of its own.
TEST(PageWithoutADisplay, SaysSoAndEnds) {
    const struct {
        const char *name;
        qorvtest::ProcessOptions options;
        const char *told;
    } cases[] = {
        {"unset", qorvtest::ProcessOptions{"", {}, {"DISPLAY", "WAYLAND_DISPLAY"}, "", 60000},
         "vynpage: no display: DISPLAY is not set"},
        {"no server",
         qorvtest::ProcessOptions{"", {{"DISPLAY", ":9731"}}, {"WAYLAND_DISPLAY"}, "", 60000},
         "vynpage: no display: the X server of DISPLAY cannot be opened"},
    };
    for (const auto &c : cases) {
        const qorvtest::ProcessResult r = qorvtest::RunProcess(
            qorvtest::BinDir() + "/vynpage", {"http://127.0.0.1:9/page.html"}, c.options);
        EXPECT_EQ(3, r.exitCode) << c.name << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.told)) << c.name << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("CRITICAL")) << c.name << r.err;
    }
}

} // namespace
} // namespace vynaxtest
