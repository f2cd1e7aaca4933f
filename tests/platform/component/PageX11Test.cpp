// vynpage with the test control: a page from a local server with a safe, an unsafe, an
// unregistered and (in its own page) a huge object, on a private X server.
#include "ComponentTestSupport.h"
#include "PageX11Fixture.h"
#include <chrono>
#include <thread>

using qorvtest::ProcessResult;

namespace vyntest {
namespace {

using Clock = std::chrono::steady_clock;

// Boxes in CSS pixels; the frame's web view sits at the root's origin.
const char *kPage = R"HTML(<!DOCTYPE html>
<html><head><title>objects</title></head>
<body style="margin:0; background:#ffffff">
<button style="position:absolute; left:10px; top:10px; width:80px; height:30px"
        onclick="doPut()">put</button>
<button style="position:absolute; left:110px; top:10px; width:80px; height:30px"
        onclick="window.scrollBy(0, 100)">scroll</button>
<object id="safe" classid="clsid:{CD8DDBF1-C6CE-4D78-8605-B5A081FC1F05}"
        style="position:absolute; left:50px; top:200px; width:200px; height:100px">
  <param name="Color" value="16711680"></object>
<object id="unsafe" classid="clsid:{9DE9BC6E-8000-4860-B661-08D6A32960A0}"
        style="position:absolute; left:300px; top:200px; width:200px; height:100px">
  <param name="Color" value="255"></object>
<object id="missing" classid="clsid:{00000000-1111-2222-3333-444444444444}"
        style="position:absolute; left:550px; top:200px; width:100px; height:100px">
  <param name="Color" value="255"></object>
<div style="position:absolute; left:0; top:0; width:10px; height:3000px"></div>
<script>
function doPut() {
  vynControl('safe').put('Color', '65280', function (ok, v) { window.safeResult = ok; });
  vynControl('unsafe').put('Color', '65280', function (ok, v) { window.unsafeResult = v; });
}
</script>
</body></html>
)HTML";

const char *kHugePage = R"HTML(<!DOCTYPE html>
<html><head><title>huge</title></head><body style="margin:0; background:#ffffff">
<object id="huge" classid="clsid:{CD8DDBF1-C6CE-4D78-8605-B5A081FC1F05}"
        style="position:absolute; left:40px; top:30px; width:100000px; height:100000px">
  <param name="Color" value="255"></object>
</body></html>
)HTML";

// Empty fields: an object without an id, parameters with an empty value or name, and a put of
// an empty value.
const char *kEmptyFieldsPage = R"HTML(<!DOCTYPE html>
<html><head><title>empty</title></head><body style="margin:0; background:#ffffff">
<button style="position:absolute; left:10px; top:10px; width:80px; height:30px"
        onclick="doPut()">put</button>
<object classid="clsid:{CD8DDBF1-C6CE-4D78-8605-B5A081FC1F05}"
        style="position:absolute; left:50px; top:200px; width:200px; height:100px">
  <param name="Note" value=""><param name="Color" value="16711680"></object>
<object id="named" classid="clsid:{CD8DDBF1-C6CE-4D78-8605-B5A081FC1F05}"
        style="position:absolute; left:300px; top:200px; width:200px; height:100px">
  <param name="" value="1"><param name="Color" value="255"></object>
<script>
function doPut() {
  vynControl('named').put('Color', '', function (ok, v) { document.title = 'put ' + ok + ' ' + v; });
}
</script>
</body></html>
)HTML";

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;

class PageX11Test : public PageX11Fixture {
protected:
    void Prepare() override {
        ASSERT_NO_FATAL_FAILURE(registry_.Register());
        www_.write("page.html", kPage);
        www_.write("huge.html", kHugePage);
        www_.write("empty.html", kEmptyFieldsPage);
    }
    std::map<std::string, std::string> Env() const override { return registry_.Env(); }

    bool WaitForPixel(int x, int y, uint32_t colour) {
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            if (Pixel(x, y) == colour)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    //! The first and last position of `colour` along a row (dx) or a column (dy).
    std::pair<int, int> Extent(int x, int y, int dx, int dy, int steps, uint32_t colour) {
        int first = -1, last = -1;
        for (int i = 0; i < steps; ++i) {
            if (Pixel(x + i * dx, y + i * dy) == colour) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        return {first, last};
    }
    void Click(int x, int y) {
        const ProcessResult r =
            Tool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
        EXPECT_EQ(0, r.exitCode) << r.err;
    }

    PrivateRegistry registry_;
};

TEST_F(PageX11Test, SafetyAnswersDecideParametersAndPageCalls) {
    auto page = Start("page.html");
    const pid_t pid = WaitForPage("^vynpage: objects$");
    ASSERT_GT(pid, 0);
    // The safe object shows its parameter's colour over its box (50,200 200x100), within 2 px.
    ASSERT_TRUE(WaitForPixel(150, 250, kRed)) << std::hex << Pixel(150, 250);
    const auto row = Extent(40, 250, 1, 0, 220, kRed);
    EXPECT_NEAR(50, 40 + row.first, 2);
    EXPECT_NEAR(249, 40 + row.second, 2);
    const auto column = Extent(150, 190, 0, 1, 120, kRed);
    EXPECT_NEAR(200, 190 + column.first, 2);
    EXPECT_NEAR(299, 190 + column.second, 2);
    // The unsafe one ignored its parameter: the control's default grey.
    EXPECT_TRUE(WaitForPixel(400, 250, 0x808080)) << std::hex << Pixel(400, 250);
    // The unregistered class id changed nothing.
    // The web view paints a moment after the controls appear.
    EXPECT_TRUE(WaitForPixel(600, 250, kWhite)) << std::hex << Pixel(600, 250);

    Click(50, 25); // put("Color", 65280) on both
    EXPECT_TRUE(WaitForPixel(150, 250, kGreen)) << std::hex << Pixel(150, 250);
    EXPECT_EQ(0x808080u, Pixel(400, 250));
    EXPECT_NE(kBlue, Pixel(400, 250));

    Click(150, 25); // scrollBy(0, 100)
    EXPECT_TRUE(WaitForPixel(150, 120, kGreen)) << std::hex << Pixel(150, 120);
    const auto scrolled = Extent(150, 90, 0, 1, 120, kGreen);
    EXPECT_NEAR(100, 90 + scrolled.first, 2);
    EXPECT_NEAR(199, 90 + scrolled.second, 2);
    // Where it was, the page shows again.
    EXPECT_TRUE(WaitForPixel(150, 250, kWhite)) << std::hex << Pixel(150, 250);

    const ProcessResult r = Stop(pid, page);
    EXPECT_NE(std::string::npos,
              r.err.find("vynpage: class {00000000-1111-2222-3333-444444444444} is not "
                         "registered; object skipped"))
        << r.err;
    EXPECT_NE(std::string::npos,
              r.err.find("class {9DE9BC6E-8000-4860-B661-08D6A32960A0} is not safe for "
                         "untrusted data; parameters ignored"))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find("page call put on \"unsafe\" refused: 0x80070005"))
        << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("page call put on \"safe\" refused")) << r.err;
}

TEST_F(PageX11Test, HugeObjectDoesNotEndTheHost) {
    auto page = Start("huge.html");
    const pid_t pid = WaitForPage("^vynpage: huge$");
    ASSERT_GT(pid, 0);
    // The child is clamped, not refused: the control covers the view from its corner on.
    EXPECT_TRUE(WaitForPixel(400, 300, kBlue)) << std::hex << Pixel(400, 300);
    EXPECT_TRUE(WaitForPixel(41, 31, kBlue)) << std::hex << Pixel(41, 31);
    EXPECT_TRUE(WaitForPixel(20, 20, kWhite)) << std::hex << Pixel(20, 20);
    Stop(pid, page);
}

TEST_F(PageX11Test, EmptyIdsAndValuesKeepTheOtherFieldsInPlace) {
    auto page = Start("empty.html");
    const pid_t pid = WaitForPage("^vynpage: empty$");
    ASSERT_GT(pid, 0);
    // The object without an id is made, placed over its box and given its colour after the
    // empty value; the named one gets its colour after a parameter with an empty name.
    EXPECT_TRUE(WaitForPixel(150, 250, kRed)) << std::hex << Pixel(150, 250);
    EXPECT_TRUE(WaitForPixel(400, 250, kBlue)) << std::hex << Pixel(400, 250);
    EXPECT_TRUE(WaitForPixel(45, 250, kWhite)) << std::hex << Pixel(45, 250);
    EXPECT_TRUE(WaitForPixel(255, 250, kWhite)) << std::hex << Pixel(255, 250);
    // A put of an empty text reaches the control, which refuses it, and the page hears back.
    Click(50, 25);
    EXPECT_EQ(0, Tool({"search", "--sync", "--name", "^vynpage: put false 0x80020005$"}).exitCode);
    EXPECT_EQ(kBlue, Pixel(400, 250));
    const ProcessResult r = Stop(pid, page);
    EXPECT_NE(std::string::npos, r.err.find("page call put on \"named\" refused: 0x80020005"))
        << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("skipped")) << r.err;
}

} // namespace
} // namespace vyntest
