// The filter-selection dialog and the web dialog, in-process on a private Xvfb: the list, its
// pictures against ImageMagick's scaling, the modal buttons, and HTML read back by OCR.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include "BinDir.h"
#include "QorvplTestHelpers.h"
#include "TempDir.h"
#include "WxTestSupport.h"
#include "qorvpl/ui/IeDialog.h"
#include "qorvpl/ui/SelectDlg.h"

using namespace qorvpl;
using qorvpltest::Pump;
using qorvpltest::RunTool;

namespace {

// The web view under Xvfb: no compositing, since there is no GPU. Its caches and storage in
// folders of this process alone: web views of other tests running beside it (vynpage's too)
// would otherwise share the user's and wait on each other's locks.
qorvtest::TempDir g_webkitHome;
const bool g_webkit = [] {
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("XDG_CACHE_HOME", g_webkitHome.file("cache").c_str(), 1);
    setenv("XDG_DATA_HOME", g_webkitHome.file("data").c_str(), 1);
    // tesseract runs through RunTool: one OpenMP thread, as RunProcess gives its tools.
    setenv("OMP_THREAD_LIMIT", "1", 0);
    return true;
}();

::testing::Environment *const g_wx =
    ::testing::AddGlobalTestEnvironment(new qorvpltest::WxEnvironment);

FilDescriptionRecord Record(const std::string &folder, const wchar_t *name, const wchar_t *icon,
                            int onMenu = 1) {
    FilDescriptionRecord record;
    record.folder = qorvpltest::Wide(folder);
    record.name = name;
    record.caption = std::wstring(name) + L"の説明";
    record.icon = icon;
    record.description = L"<h1>" + std::wstring(name) + L"</h1>";
    record.OnMenu = onMenu;
    return record;
}

class PluginDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // A 200 x 150 picture with detail in it, and one already 100 x 75.
        ASSERT_EQ(RunTool({"convert", "-size", "200x150", "plasma:fractal", "-seed", "7",
                           dir.file("big.png")})
                      .exitCode,
                  0);
        ASSERT_EQ(RunTool({"convert", "-size", "100x75", "gradient:red-blue", "-depth", "8",
                           dir.file("exact.png")})
                      .exitCode,
                  0);
        dir.write("Icons/exact.png", qorvtest::TempDir::read(dir.file("exact.png")));
    }
    // The picture of a row as a PNG file.
    std::string RowPicture(CSelectDlg &dialog, long row, const std::string &name) {
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        EXPECT_TRUE(dialog.List()->GetItem(item));
        const std::string path = dir.file(name);
        EXPECT_GE(item.GetImage(), 0);
        if (item.GetImage() < 0)
            return path;
        const wxImage image = dialog.Pictures()->GetBitmap(item.GetImage()).ConvertToImage();
        EXPECT_EQ(image.GetSize(), wxSize(100, 75));
        EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
        return path;
    }
    static double Rmse(const std::string &a, const std::string &b) {
        const qorvpltest::ToolResult r =
            RunTool({"compare", "-metric", "RMSE", a, b, "null:"}, 20000, true);
        // "absolute (normalised)": the normalised value, 0 to 1.
        const std::size_t open = r.out.find('(');
        return open == std::string::npos ? 1.0 : std::stod(r.out.substr(open + 1));
    }

    qorvtest::TempDir dir;
};

} // namespace

TEST_F(PluginDialogs, ListsOnlyMenuPluginsWithTheirPictures) {
    CSelectDlg dialog(nullptr);
    dialog.SetDescriptions(
        {Record(dir.path(), L"大きい", L"big.png"), Record(dir.path(), L"hidden", L"big.png", 0),
         Record(dir.path(), L"exact", L"exact.png"), Record(dir.path(), L"missing", L"none.png"),
         Record(dir.path(), L"separators", L"icons\\EXACT.PNG")});
    dialog.Populate();
    ASSERT_EQ(dialog.List()->GetItemCount(), 4);
    EXPECT_EQ(dialog.List()->GetItemText(0, 1), wxString(L"大きい"));
    EXPECT_EQ(dialog.List()->GetItemText(0, 2), wxString(L"大きいの説明"));
    EXPECT_EQ(dialog.List()->GetItemText(1, 1), "exact");
    EXPECT_EQ(dialog.List()->GetItemText(2, 1), "missing");
    EXPECT_EQ(dialog.GetSize(), wxSize(455, 500));
    EXPECT_EQ(dialog.List()->GetRect(), wxRect(10, 10, 428, 415));
    EXPECT_EQ(dialog.DescriptionButton()->GetPosition(), wxPoint(85, 435));
    EXPECT_EQ(dialog.FindWindow(wxID_OK)->GetPosition(), wxPoint(185, 435));
    EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetPosition(), wxPoint(285, 435));
    EXPECT_EQ(dialog.List()->GetColumnWidth(0), 110);
    EXPECT_EQ(dialog.List()->GetColumnWidth(1), 90);
    EXPECT_EQ(dialog.List()->GetColumnWidth(2), 200);

    // A 200 x 150 icon is scaled as ImageMagick scales it, within a small error.
    ASSERT_EQ(RunTool({"convert", dir.file("big.png"), "-resize", "100x75!", dir.file("want.png")})
                  .exitCode,
              0);
    EXPECT_LT(Rmse(RowPicture(dialog, 0, "row0.png"), dir.file("want.png")), 0.03);
    // A 100 x 75 icon is shown unchanged.
    EXPECT_EQ(qorvpltest::DifferingPixels(RowPicture(dialog, 1, "row1.png"), dir.file("exact.png")),
              0);
    // A missing icon shows the program's default.jpg, scaled.
    ASSERT_EQ(RunTool({"convert", qorvtest::BinDir() + "/default.jpg", "-resize", "100x75!",
                       dir.file("default.png")})
                  .exitCode,
              0);
    EXPECT_LT(Rmse(RowPicture(dialog, 2, "row2.png"), dir.file("default.png")), 0.03);
    // "\" separators and another case still find the icon.
    EXPECT_EQ(qorvpltest::DifferingPixels(RowPicture(dialog, 3, "row3.png"), dir.file("exact.png")),
              0);
}

TEST_F(PluginDialogs, OkNeedsASelectedRow) {
    qorvpltest::ScriptedBoxes boxes("OK\nOK\n");
    CSelectDlg dialog(nullptr);
    dialog.SetDescriptions({Record(dir.path(), L"first", L""), Record(dir.path(), L"二番", L"")});
    bool stayed = false;
    dialog.CallAfter([&] {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.ProcessWindowEvent(ok);
        stayed = dialog.IsModal();
        dialog.List()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dialog.ProcessWindowEvent(ok);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialog.ChosenName(), L"二番");
    EXPECT_EQ(boxes.Shown(),
              (std::vector<std::string>{"message\tnone\tVyn Player\t演出名を選択してください。"}));

    dialog.CallAfter([&] {
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        dialog.ProcessWindowEvent(cancel);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(dialog.ChosenName().empty());
}

TEST_F(PluginDialogs, TheDescriptionButtonOpensTheDescriptionInTheWebDialog) {
    qorvpltest::ScriptedBoxes boxes("OK\n");
    CSelectDlg dialog(nullptr);
    FilDescriptionRecord record = Record(dir.path(), L"melody", L"");
    record.description = L"<h1>旋律</h1>";
    dialog.SetDescriptions({record});
    std::string title;
    std::wstring content;
    int isUrl = -1;
    // A timer fires inside the web dialog's own modal loop.
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        for (wxWindow *window : wxTopLevelWindows)
            if (auto *web = dynamic_cast<CIeDialog *>(window)) {
                title = std::string(web->GetTitle().utf8_str());
                isUrl = web->IsUrl();
                content = web->Content();
                web->EndModal(wxID_OK);
            }
    });
    dialog.CallAfter([&] {
        // Nothing selected: the same message, and no web dialog.
        wxCommandEvent description(wxEVT_BUTTON, CSelectDlg::kDescriptionId);
        dialog.ProcessWindowEvent(description);
        dialog.List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        timer.StartOnce(300);
        dialog.ProcessWindowEvent(description);
        dialog.EndModal(wxID_CANCEL);
    });
    dialog.ShowModal();
    EXPECT_EQ(title, "melody");
    EXPECT_EQ(isUrl, 0);
    EXPECT_EQ(content, L"<h1>旋律</h1>");
    EXPECT_EQ(boxes.Shown(),
              (std::vector<std::string>{"message\tnone\tVyn Player\t演出名を選択してください。"}));
}

namespace {

// The text tesseract reads in the web view once `loaded` is set: read again until it holds
// `expected`, since the web process paints some time after the load (longer on a busy machine).
std::string ReadBack(CIeDialog *web, bool &loaded, const std::string &shot,
                     const std::string &expected) {
    EXPECT_TRUE(qorvpltest::PumpUntil([&] { return loaded; }, 60000));
    std::string text = "no screenshot";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        Pump(200);
        const wxRect screen(web->Browser()->GetScreenPosition(), web->Browser()->GetSize());
        if (qorvpltest::ScreenCrop(screen, shot))
            text = RunTool({"tesseract", shot, "-", "--psm", "6"}, 60000).out;
    } while (text.find(expected) == std::string::npos && std::chrono::steady_clock::now() < until);
    return text;
}

} // namespace

TEST_F(PluginDialogs, TheWebDialogRendersHtmlText) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        GTEST_SKIP() << "no web view backend";
    auto *web = new CIeDialog(nullptr);
    ASSERT_NE(web->Browser(), nullptr);
    bool loaded = false;
    // An HTML text loads as "about:blank" too.
    web->Browser()->Bind(wxEVT_WEBVIEW_LOADED, [&](wxWebViewEvent &) { loaded = true; });
    web->SetContent(L"melody", 0,
                    L"<html><body style='background:white'><h1 style='font-size:48px;"
                    L"color:black'>MELODY PLUGIN</h1></body></html>");
    web->Show();
    const std::string ocr = ReadBack(web, loaded, dir.file("html.png"), "MELODY PLUGIN");
    EXPECT_NE(ocr.find("MELODY PLUGIN"), std::string::npos) << ocr;
    web->Destroy();
    Pump(100);
}

TEST_F(PluginDialogs, TheWebDialogShowsAFilePageAndKeepsItsButtonPlaced) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        GTEST_SKIP() << "no web view backend";
    dir.write("help/index.html",
              "<html><body style='background:white'><h1 style='font-size:48px;color:black'>"
              "HELP PAGE</h1></body></html>");
    auto *web = new CIeDialog(nullptr);
    bool loaded = false;
    ASSERT_NE(web->Browser(), nullptr);
    web->Browser()->Bind(wxEVT_WEBVIEW_LOADED, [&](wxWebViewEvent &event) {
        if (event.GetURL().StartsWith("file://"))
            loaded = true;
    });
    web->SetContent(L"help", 1, qorvpltest::Wide("file://" + dir.file("help/index.html")));
    web->Show();
    EXPECT_EQ(web->GetTitle(), "help");
    EXPECT_EQ(web->CloseButton()->GetLabel(), wxString(L"閉じる"));
    const std::string ocr = ReadBack(web, loaded, dir.file("page.png"), "HELP PAGE");
    EXPECT_NE(ocr.find("HELP PAGE"), std::string::npos) << ocr;

    web->SetClientSize(500, 400);
    ASSERT_TRUE(qorvpltest::PumpUntil([&] { return web->GetClientSize() == wxSize(500, 400); }));
    Pump(100);
    EXPECT_EQ(web->CloseButton()->GetPosition(), wxPoint(500 - 85, 400 - 35));
    EXPECT_EQ(web->Browser()->GetRect(), wxRect(10, 10, 480, 340));
    // OK ends a modeless dialog by destroying it.
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    web->ProcessWindowEvent(ok);
    Pump(100);
    EXPECT_TRUE(std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), web) ==
                wxTopLevelWindows.end());
}
